/*
 * Keeps timed events in the order they are to run. Entries stay in numbered slots, where type byte
 * 0 marks a free one, and a binary heap of slot numbers has the earliest entry at its root.
 * AddTimer may merge a new entry with a queued one, otherwise stores it and sifts it into place;
 * IsTimerDue looks at the root and GetNextTimer copies it out and frees its slot. TimerQueue owns
 * both arrays and `d` holds copies of the pointers, so the two must change together.
 * AllocateTimerQueue has to run before entries are added.
 */
#include "dungeon/timer_queue.h"

#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

// Any value but 0 lets AddTimer merge entries of types 5 to 10.
uint32_t squareMessageMerge = 0xFFFFFFFFu;

TimerQueueStorage TimerQueue;
TimerQueueHookTable TimerQueueHooks = {nullptr};

namespace {
void ReleaseStorage(TimerQueueStorage* queue) {
    FreeMemory(queue->entries);
    FreeMemory(queue->heap);
    queue->entries = nullptr;
    queue->heap = nullptr;
    queue->capacity = 0;
    // Only the program's own queue is mirrored in `d`; releasing another storage must leave those
    // pointers alone.
    if (queue == &TimerQueue) {
        d.timerEntries = nullptr;
        d.timerHeap = nullptr;
    }
}
}  // namespace

TimerQueueStorage::~TimerQueueStorage() {
    ReleaseStorage(this);
}

namespace {

uint8_t TypeOf(int slot) {
    return TimerEntryAddress(slot)[4];
}

void Trace(const uint8_t* entry, int index, const char* label) {
    if (TimerTrace) TraceTimerEntry(entry, index, label);
}

bool SameSquare(const uint8_t* a, const uint8_t* b) {
    return a[6] == b[6] && a[7] == b[7];
}

// The live heap position of a slot, or -1 when it is not queued.
int QueuedPosition(int index) {
    // Looks at live positions only, because the heap array past timerCount still holds old slot
    // numbers.
    for (int p = 0; p < d.timerCount; ++p)
        if (d.timerHeap[p] == index) return p;
    return -1;
}

int SlotOf(const uint8_t* entry) {
    return static_cast<int>((entry - d.timerEntries) / kTimerEntrySize);
}

bool PrecedesSlot(int a, int b) {
    return TimerPrecedes(TimerEntryAddress(a), TimerEntryAddress(b));
}

}  // namespace

// The address holds only until the table grows, since growing may move it.
uint8_t* TimerEntryAddress(int index) {
    return d.timerEntries + kTimerEntrySize * index;
}

uint32_t TimerTime(const uint8_t* entry) {
    return static_cast<uint32_t>(entry[0]) | (static_cast<uint32_t>(entry[1]) << 8) |
           (static_cast<uint32_t>(entry[2]) << 16);
}

// Keeps the low 24 bits, lowest byte first: 0x012345 is stored as 45 23 01.
void SetTimerTime(uint8_t* entry, uint32_t time) {
    entry[0] = static_cast<uint8_t>(time);
    entry[1] = static_cast<uint8_t>(time >> 8);
    entry[2] = static_cast<uint8_t>(time >> 16);
}

// Puts the level above the 24-bit time, so that one comparison tests both. The heap order uses the
// time alone.
uint32_t TimerTimeAndLevel(const uint8_t* entry) {
    return TimerTime(entry) | (static_cast<uint32_t>(entry[3]) << 24);
}

void SetTimerTimeAndLevel(uint8_t* entry, uint32_t time, int level) {
    SetTimerTime(entry, time);
    entry[3] = static_cast<uint8_t>(level);
}

// Leaves bytes 0 to 4 alone: time, level and type are the caller's to set.
void InitTimerEntry(uint8_t* entry) {
    std::memset(entry + 5, 0xCD, 5);
}

// Both pointers must lie in the table, because the last tie is settled by slot number. The earlier
// time goes first. At equal times scripts come before all other types, ordered by rising byte 5;
// among the others the higher type wins, then the higher byte 5. So at one time type 10 runs
// before type 5.
bool TimerPrecedes(const uint8_t* a, const uint8_t* b) {
    uint32_t ta = TimerTime(a), tb = TimerTime(b);
    if (ta != tb) return ta < tb;
    int ia = SlotOf(a), ib = SlotOf(b);
    if (a[4] == kTimerScript) {
        if (b[4] != kTimerScript) return true;
        if (a[5] != b[5]) return a[5] < b[5];
        return ia <= ib;
    }
    if (b[4] == kTimerScript) return false;
    if (a[4] != b[4]) return a[4] > b[4];
    if (a[5] != b[5]) return a[5] > b[5];
    return ia <= ib;
}

// Restores the heap after the entry at `position` was put there or changed. The entry is held in
// `e` while parents or children shift into the gap, and is written once at the end. It can need to
// move in one direction only, so the way down is tried only if it did not rise.
void SiftTimer(int position) {
    int n = d.timerCount;
    if (n <= 1 || position < 0 || position >= n) return;
    int p = position;
    int e = d.timerHeap[p];
    bool moved = false;
    while (p > 0 && PrecedesSlot(e, d.timerHeap[(p - 1) / 2])) {
        d.timerHeap[p] = d.timerHeap[(p - 1) / 2];
        p = (p - 1) / 2;
        moved = true;
    }
    if (!moved) {
        // (n - 2) / 2 is the last position with a child: with 5 entries that is 1, whose children
        // are 3 and 4.
        while (p <= (n - 2) / 2) {
            int c = 2 * p + 1;
            if (c + 1 < n && PrecedesSlot(d.timerHeap[c + 1], d.timerHeap[c])) ++c;
            if (!PrecedesSlot(d.timerHeap[c], e)) break;
            d.timerHeap[p] = d.timerHeap[c];
            p = c;
        }
    }
    d.timerHeap[p] = static_cast<int16_t>(e);
}

// Searches the whole capacity and not just the live positions. The answer 0 stands both for the
// root and for a slot that was not found; QueuedPosition tells these apart.
int FindTimerInHeap(int index) {
    for (int p = 0; p < d.timerCapacity; ++p)
        if (d.timerHeap[p] == index) return p;
    return 0;
}

void DeleteTimer(int index) {
    if (index < 0 || index >= d.timerCapacity || TypeOf(index) == 0) return;
    int p = QueuedPosition(index);
    if (p < 0) return;  // not queued: nothing changes
    TimerEntryAddress(index)[4] = 0;
    if (index < d.firstFreeTimer) d.firstFreeTimer = static_cast<int16_t>(index);
    d.timerCount = static_cast<int16_t>(d.timerCount - 1);
    // When the deleted entry was the last in the heap there is no gap to fill.
    if (d.timerCount == 0 || p == d.timerCount) return;
    // The last entry fills the gap. It may come from another branch, so it can belong above or
    // below this position, and SiftTimer tries both.
    d.timerHeap[p] = d.timerHeap[d.timerCount];
    SiftTimer(p);
}

// Returns the slot that holds the event, which is an older entry's slot after a merge, and also 0
// when nothing could be stored. `entry` must not point into the table, which may move before the
// copy is made, and its byte 9 may be changed.
uint16_t AddTimer(uint8_t* entry) {
    if (static_cast<int>(d.timerCount) >= static_cast<int>(d.timerCapacity) - 5) {
        if (d.timerCapacity >= kTimerCapacityLimit) SystemError(45, "No empty Timer entries");
        // Grows by a quarter and a little more while five slots are still free: 100 becomes 550 /
        // 4 = 137.
        int32_t grown = (static_cast<int32_t>(d.timerCapacity) * 5 + 50) / 4;
        if (grown > kTimerCapacityMax) grown = kTimerCapacityMax;
        if (grown > d.timerCapacity) {
            // The old capacity is the index of the first new slot, which ResizeTimerQueue clears
            // and so leaves free.
            d.firstFreeTimer = d.timerCapacity;
            GrowTimerQueue(grown);
        }
        if (d.timerCount >= d.timerCapacity) return 0;  // the program is stopping: nothing fits
    }
    uint8_t type = entry[4];
    if (type >= 5 && type <= 10 && squareMessageMerge != 0) {
        uint32_t when = TimerTimeAndLevel(entry);
        for (int s = 0; s < d.timerCapacity; ++s) {
            uint8_t* q = TimerEntryAddress(s);
            // A queued entry for the same time, level and square takes over the new byte 9, and
            // nothing is added. If the queued one is of type 6, byte 8 must match as well.
            if (q[4] >= 5 && q[4] <= 10 && TimerTimeAndLevel(q) == when && SameSquare(q, entry) &&
                (q[4] != 6 || q[8] == entry[8])) {
                q[9] = entry[9];
                Trace(q, s, "Byte9");
                return static_cast<int16_t>(s);
            }
            if (q[4] == kTimerDoorStep && TimerTimeAndLevel(q) == when && SameSquare(q, entry)) {
                // A 2 in byte 9 is resolved against the pending door step, which it reverses: a
                // step with 1 turns it into 0, a step with 0 into 1. The step is then deleted and
                // the new entry queued in its place.
                if (entry[9] == 2) {
                    entry[9] = static_cast<uint8_t>(1 - q[9]);
                    Trace(entry, s, "Byte9");
                }
                Trace(q, s, "Delete");
                DeleteTimer(s);
                break;
            }
        }
    } else if (type == kTimerDoorStep) {
        uint32_t when = TimerTimeAndLevel(entry);
        for (int s = 0; s < d.timerCapacity; ++s) {
            uint8_t* q = TimerEntryAddress(s);
            if (TimerTimeAndLevel(q) != when || !SameSquare(q, entry)) continue;
            // The same meeting in the other order: the type 10 entry stays, its 2 becomes the
            // reverse of the new step, and the step is not queued.
            if (q[4] == 10) {
                if (q[9] == 2) {
                    q[9] = static_cast<uint8_t>(1 - entry[9]);
                    Trace(q, s, "byte9");
                } else {
                    Trace(q, s, "Unchanged");
                }
                return static_cast<int16_t>(s);
            }
            if (q[4] == kTimerDoorStep) {
                q[9] = entry[9];
                Trace(q, s, "Byte");
                return static_cast<int16_t>(s);
            }
        }
    } else if (type == kTimerDoorDestroyed) {
        // Removes door steps and type 10 entries for this square whatever their time, so the scan
        // goes on after a match. The new entry is queued afterwards.
        for (int s = 0; s < d.timerCapacity; ++s) {
            uint8_t* q = TimerEntryAddress(s);
            if ((q[4] == kTimerDoorStep || q[4] == 10) && q[3] == entry[3] &&
                SameSquare(q, entry)) {
                Trace(q, s, "Delete");
                DeleteTimer(s);
            }
        }
    }
    int i = d.firstFreeTimer;
    if (i < 0 || i >= d.timerCapacity || TypeOf(i) != 0) {
        // A damaged first-free hint (from a file): take the lowest free slot.
        for (i = 0; i < d.timerCapacity && TypeOf(i) != 0; ++i) {
        }
        if (i >= d.timerCapacity) return 0;
    }
    std::memcpy(TimerEntryAddress(i), entry, kTimerEntrySize);
    int f = i;
    // Moves the hint to the next free slot above; it equals the capacity when there is none.
    do {
        ++f;
    } while (f < d.timerCapacity && TypeOf(f) != 0);
    d.firstFreeTimer = static_cast<int16_t>(f);
    d.timerHeap[d.timerCount] = static_cast<int16_t>(i);
    d.timerCount = static_cast<int16_t>(d.timerCount + 1);
    SiftTimer(d.timerCount - 1);
    Trace(TimerEntryAddress(i), i, "create");
    return static_cast<int16_t>(i);
}

// Whether the heap's root names a slot of the table (a queue read from a file may not).
static bool RootIsUsable() {
    return d.timerCount > 0 && d.timerHeap[0] >= 0 && d.timerHeap[0] < d.timerCapacity;
}

// Takes the root even if its time is still ahead; IsTimerDue makes that test. With no usable root
// `index` is -1 and `out` is untouched. The copy comes first because DeleteTimer clears the type
// byte in the table.
void GetNextTimer(uint8_t* out, int32_t* index) {
    if (!RootIsUsable()) {
        *index = -1;
        return;
    }
    int i = d.timerHeap[0];
    std::memcpy(out, TimerEntryAddress(i), kTimerEntrySize);
    *index = i;
    Trace(out, i, "Process");
    DeleteTimer(i);
}

bool IsTimerDue() {
    if (!RootIsUsable()) return false;
    return TimerTime(TimerEntryAddress(d.timerHeap[0])) <= d.Time;
}

// Only grows; a smaller capacity changes nothing. Both arrays may move, so the pointers in `d` are
// renewed. New entries are zeroed, which marks them free.
void ResizeTimerQueue(TimerQueueStorage* queue, int32_t capacity) {
    if (queue->capacity >= capacity) return;
    queue->heap = static_cast<int16_t*>(
        ReallocOrDie(queue->heap, static_cast<size_t>(capacity) * sizeof(int16_t)));
    queue->entries = static_cast<uint8_t*>(
        ReallocOrDie(queue->entries, static_cast<size_t>(capacity) * kTimerEntrySize));
    std::memset(queue->entries + static_cast<size_t>(queue->capacity) * kTimerEntrySize, 0,
                static_cast<size_t>(capacity - queue->capacity) * kTimerEntrySize);
    for (int32_t p = queue->capacity; p < capacity; ++p) queue->heap[p] = 0;
    queue->capacity = capacity;
    if (queue == &TimerQueue) {
        d.timerHeap = queue->heap;
        d.timerEntries = queue->entries;
        d.timerCapacity = static_cast<int16_t>(capacity);
    }
}

void GrowTimerQueue(int32_t capacity) {
    ResizeTimerQueue(&TimerQueue, capacity);
}

void AllocateTimerQueue(bool newGame) {
    if (d.timerCapacity < 0) d.timerCapacity = 0;
    // When `d` asks for less than was allocated, only the recorded number shrinks, so that both
    // capacities agree; the arrays keep their size.
    if (TimerQueue.capacity > d.timerCapacity) TimerQueue.capacity = d.timerCapacity;
    ResizeTimerQueue(&TimerQueue, d.timerCapacity);
    // `d` may have been cleared since the arrays were made: its pointers name the owner's.
    d.timerHeap = TimerQueue.heap;
    d.timerEntries = TimerQueue.entries;
    // Without newGame the entries, count and first-free hint stay as they are.
    if (!newGame) return;
    for (int s = 0; s < d.timerCapacity; ++s) TimerEntryAddress(s)[4] = 0;
    d.timerCount = 0;
    d.firstFreeTimer = 0;
    // Comes last, when the queue is already empty and ready for entries.
    if (TimerQueueHooks.queueHeartbeatTimer) TimerQueueHooks.queueHeartbeatTimer();
}

// A capacity out of range is refused before anything changes.
bool SetTimerQueueCapacity(int32_t capacity) {
    if (capacity < 1 || capacity > kTimerCapacityMax) return false;
    d.timerCapacity = static_cast<int16_t>(capacity);
    AllocateTimerQueue(false);
    return true;
}

// Compares `d` with the owner, then checks each queued slot. `problem` may be null. A first free
// entry equal to the capacity is accepted, as it means no free slot.
bool ValidateTimerQueue(const char** problem) {
    static const char* const kCounts =
        "Timer queue: capacity, count or first free entry out of range";
    static const char* const kIndex = "Timer queue: a queued index is out of range or free";
    static const char* const kTwice = "Timer queue: an entry is queued twice";
    static const char* const kOrder = "Timer queue: the queue is out of order";
    if (d.timerCapacity < 0 || d.timerCapacity != TimerQueue.capacity ||
        d.timerEntries != TimerQueue.entries || d.timerHeap != TimerQueue.heap ||
        d.timerCount < 0 || d.timerCount > d.timerCapacity || d.firstFreeTimer < 0 ||
        d.firstFreeTimer > d.timerCapacity) {
        if (problem) *problem = kCounts;
        return false;
    }
    std::vector<uint8_t> seen(d.timerCapacity, 0);
    for (int p = 0; p < d.timerCount; ++p) {
        int i = d.timerHeap[p];
        if (i < 0 || i >= d.timerCapacity || TypeOf(i) == 0) {
            if (problem) *problem = kIndex;
            return false;
        }
        if (seen[i]) {
            if (problem) *problem = kTwice;
            return false;
        }
        seen[i] = 1;
        // The parent stands earlier in the heap, so its slot number has already passed the range
        // test.
        if (p > 0 && PrecedesSlot(i, d.timerHeap[(p - 1) / 2])) {
            if (problem) *problem = kOrder;
            return false;
        }
    }
    return true;
}

void FreeTimerQueue() {
    ReleaseStorage(&TimerQueue);
    d.timerCount = 0;
    d.timerCapacity = 0;
    d.firstFreeTimer = 0;
}

// Exchanges the two bytes of the word in place; a second call restores it.
void SwapTimerWord6(uint8_t* entry) {
    uint8_t t = entry[6];
    entry[6] = entry[7];
    entry[7] = t;
}

void SwapTimerWord8(uint8_t* entry) {
    uint8_t t = entry[8];
    entry[8] = entry[9];
    entry[9] = t;
}
