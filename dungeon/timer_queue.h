// Timer queue storage: a table of 10-byte timer entries and a binary min-heap of slot indices.
//
// TimerEntry (little-endian, unaligned): bytes 0-2 the 24-bit due tick, 3 the level, 4 the
// TimerType (0 a free slot), 5 byte5, 6 x, 7 y, 8 byte8, 9 byte9 (for square and door messages
// the action: 0 set, 1 clear, 2 toggle).
#pragma once

#include <cstdint>

constexpr int kTimerEntrySize = 10;
constexpr int32_t kTimerCapacityLimit = 5000;  // growth needed at this capacity stops the game
// The largest capacity: ordinary growth reaches 5202 (from 4152); the one growth past the limit
// completes (to 6515) while the program stops, and no growth goes further.
constexpr int32_t kTimerCapacityMax = (5202 * 5 + 50) / 4;
constexpr uint8_t kTimerDoorStep = 1;
constexpr uint8_t kTimerDoorDestroyed = 2;
constexpr uint8_t kTimerScript = 101;

// The queue's fields are `d`'s: d.timerEntries (d.timerCapacity entries of 10 bytes),
// d.timerHeap (d.timerCapacity slot indices; positions < d.timerCount are the heap),
// d.timerCount, d.timerCapacity and d.firstFreeTimer.
// Square and door messages for one square and tick are merged while this is nonzero.
extern uint32_t squareMessageMerge;

// The owner of the two arrays.
struct TimerQueueStorage {
    uint8_t* entries = nullptr;
    int16_t* heap = nullptr;
    int32_t capacity = 0;
    ~TimerQueueStorage();
};
extern TimerQueueStorage TimerQueue;

// What the queue needs of the dungeon mechanics: queueing the heartbeat timer of a new game.
struct TimerQueueHookTable {
    void (*queueHeartbeatTimer)();
};
extern TimerQueueHookTable TimerQueueHooks;

// Entry fields.
uint8_t* TimerEntryAddress(int index);
uint32_t TimerTime(const uint8_t* entry);  // 24 bits
void SetTimerTime(uint8_t* entry, uint32_t time);
uint32_t TimerTimeAndLevel(const uint8_t* entry);
void SetTimerTimeAndLevel(uint8_t* entry, uint32_t time, int level);

void InitTimerEntry(uint8_t* entry);  // bytes 5-9 := 0xCD
uint16_t AddTimer(uint8_t* entry);    // a merge may change the entry's byte9
void DeleteTimer(int index);          // nothing for a slot that is not queued
void GetNextTimer(uint8_t* out, int32_t* index);
bool IsTimerDue();
bool TimerPrecedes(const uint8_t* a, const uint8_t* b);
int FindTimerInHeap(int index);
void SiftTimer(int position);
void ResizeTimerQueue(TimerQueueStorage* queue, int32_t capacity);
void GrowTimerQueue(int32_t capacity);
// Sizes the arrays to timerCapacity after a dungeon or saved game was read; for a new game also
// empties the queue and queues the heartbeat.
void AllocateTimerQueue(bool newGame);
// Sets the capacity that a saved game gives (also below the arrays' size) before its entries
// are read into the table; false for a capacity out of range (1 .. kTimerCapacityMax).
bool SetTimerQueueCapacity(int32_t capacity);
// Checks a queue read from a file: count, first-free hint and every queued heap index in range,
// queued slots of nonzero type, each once, in heap order. False with a text.
bool ValidateTimerQueue(const char** problem);
void FreeTimerQueue();
void SwapTimerWord6(uint8_t* entry);
void SwapTimerWord8(uint8_t* entry);
