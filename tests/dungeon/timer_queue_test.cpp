/*
 * Exercises the timer queue: entries of ten bytes sit in numbered slots, and a heap of slot
 * numbers keeps the next one due at the front. AddTimer may store an entry, merge it into a queued
 * one or delete others first, and it returns the slot that holds the result. GetNextTimer takes
 * entries out in order once they are due. The game state `d` carries the pointers, counts and
 * capacity that the queue code uses, while TimerQueue owns the arrays, so the two have to agree.
 */
#include "dungeon/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "tests/support/database_fixture.h"

namespace {

using TimerQueueTest = DatabaseTest;

// Wraps the raw bytes so that an entry can be returned and passed by value.
struct Entry {
    uint8_t bytes[kTimerEntrySize];
};

// Time and level share bytes 0 to 3, the type is byte 4, and the square is in bytes 6 and 7.
// InitTimerEntry has to run first because it fills bytes 5 to 9, which are then overwritten.
Entry MakeEntry(uint32_t time, int type, int byte5 = 0, int x = 0, int y = 0, int level = 0,
                int byte8 = 0, int byte9 = 0) {
    Entry e;
    InitTimerEntry(e.bytes);
    SetTimerTimeAndLevel(e.bytes, time, level);
    e.bytes[4] = static_cast<uint8_t>(type);
    e.bytes[5] = static_cast<uint8_t>(byte5);
    e.bytes[6] = static_cast<uint8_t>(x);
    e.bytes[7] = static_cast<uint8_t>(y);
    e.bytes[8] = static_cast<uint8_t>(byte8);
    e.bytes[9] = static_cast<uint8_t>(byte9);
    return e;
}

// Takes a copy, so changes that AddTimer makes to the entry are lost to the caller. Tests that
// need to see them call AddTimer directly.
uint16_t Add(Entry e) {
    return AddTimer(e.bytes);
}

// Slot indices in the order GetNextTimer yields them.
std::vector<int> Drain() {
    std::vector<int> order;
    // This is the largest time that fits in 24 bits, so every queued entry is due and the loop
    // empties the queue. The clock stays there afterwards.
    d.Time = 0xFFFFFF;
    while (IsTimerDue()) {
        uint8_t out[kTimerEntrySize];
        int32_t index = -1;
        GetNextTimer(out, &index);
        order.push_back(index);
    }
    return order;
}

TEST_F(TimerQueueTest, InitTimerEntryFillsTheParameterBytes) {
    uint8_t e[kTimerEntrySize] = {};
    InitTimerEntry(e);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i], 0);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(e[i], 0xCD);
}

TEST_F(TimerQueueTest, ScriptTimersFirstThenHigherTypesAndParameters) {
    uint16_t a = Add(MakeEntry(50, 101, 3));
    uint16_t b = Add(MakeEntry(50, 101, 1));
    uint16_t c = Add(MakeEntry(50, 37));
    uint16_t early = Add(MakeEntry(49, 6));
    // Time decides first. At time 50 the two entries of type 101 precede type 37, and between them
    // the lower byte 5 wins, the reverse of the rule for the types below.
    EXPECT_EQ(Drain(), (std::vector<int>{early, b, a, c}));

    // (Square messages of different squares, so that none merges.)
    uint16_t six = Add(MakeEntry(60, 6, 2, 1));
    uint16_t seven = Add(MakeEntry(60, 7, 0, 2));
    uint16_t sixHigh = Add(MakeEntry(60, 6, 5, 3));
    uint16_t twinA = Add(MakeEntry(60, 3, 1));
    uint16_t twinB = Add(MakeEntry(60, 3, 1));
    // Type 7 precedes 6, and of the two sixes byte 5 decides, 5 before 2. The twins are equal in
    // all of this and leave in the order they were added.
    EXPECT_EQ(Drain(), (std::vector<int>{seven, sixHigh, six, twinA, twinB}));
    // The level byte takes no part in the order.
    uint16_t late = Add(MakeEntry(70, 3, 0, 0, 0, 0));
    // If the level byte were compared along with the time, 200 would push this earlier entry
    // behind the other one.
    uint16_t levelHigh = Add(MakeEntry(69, 3, 0, 0, 0, 200));
    EXPECT_EQ(Drain(), (std::vector<int>{levelHigh, late}));
    // An entry precedes itself, so the comparison counts equality as being in order.
    EXPECT_TRUE(TimerPrecedes(TimerEntryAddress(late), TimerEntryAddress(late)));
}

TEST_F(TimerQueueTest, GrowthRunsUpToTheLimitThenStops) {
    std::vector<int> capacities;
    for (int i = 0; i < 6000 && !QuitWasPosted(); ++i) {
        // The time differs for each entry, and the coordinates are spread over squares and levels,
        // so nothing merges and each call needs a slot.
        Add(MakeEntry(static_cast<uint32_t>(i), 37, 0, i & 31, (i >> 5) & 31, i >> 10));
        if (capacities.empty() || capacities.back() != d.timerCapacity)
            capacities.push_back(d.timerCapacity);
    }
    // The listed sizes fit a growth of a quarter plus 12, rounded: 100 + 25 + 12 = 137, then 137 +
    // 34.25 + 12 gives 183.
    const std::vector<int> expected = {100,  137,  183,  241,  313,  403,  516,  657,  833,
                                       1053, 1328, 1672, 2102, 2640, 3312, 4152, 5202, 6515};
    EXPECT_EQ(capacities, expected);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "System Error  45\nNo empty Timer entries");
    // After the failed request the game state and the queue's owner must still agree on the size.
    EXPECT_EQ(d.timerCapacity, TimerQueue.capacity);
}

TEST_F(TimerQueueTest, WithFiveFreeSlotsTheNextEntryGoesToTheFirstNewSlot) {
    for (int i = 0; i < 95; ++i) Add(MakeEntry(10, 37, 0, i % 20, i / 20));
    EXPECT_EQ(d.timerCapacity, 100);
    // Slots 95 to 99 are still free, yet the array grows first and the entry lands in slot 100.
    uint16_t index = Add(MakeEntry(10, 37, 0, 30, 30));
    EXPECT_EQ(d.timerCapacity, 137);
    EXPECT_EQ(index, 100);
    EXPECT_EQ(TimerEntryAddress(120)[4], 0);  // new slots are zero
}

TEST_F(TimerQueueTest, ADoorStepMergesIntoAQueuedDoorRequest) {
    uint16_t request = Add(MakeEntry(100, 10, 0, 4, 5, 1, 0, 2));
    Entry step = MakeEntry(100, kTimerDoorStep, 0, 4, 5, 1, 0, 1);
    // No second entry is stored: the call returns the request's slot. The request was a toggle
    // (2), and the step's action 1 turns it into the opposite, 0.
    EXPECT_EQ(AddTimer(step.bytes), request);
    EXPECT_EQ(TimerEntryAddress(request)[9], 0);
    EXPECT_EQ(d.timerCount, 1);
    // A request that is not a toggle stays as it is.
    EXPECT_EQ(AddTimer(step.bytes), request);
    EXPECT_EQ(TimerEntryAddress(request)[9], 0);
    // Another tick or another level: no merge.
    Add(MakeEntry(100, kTimerDoorStep, 0, 4, 5, 2, 0, 1));
    EXPECT_EQ(d.timerCount, 2);
    // A door step merges into a door step: it takes the new action.
    uint16_t queued = Add(MakeEntry(200, kTimerDoorStep, 0, 1, 1, 0, 0, 0));
    EXPECT_EQ(Add(MakeEntry(200, kTimerDoorStep, 0, 1, 1, 0, 0, 1)), queued);
    EXPECT_EQ(TimerEntryAddress(queued)[9], 1);
}

TEST_F(TimerQueueTest, SquareMessagesMergeWhileTheOptionIsOn) {
    uint16_t seven = Add(MakeEntry(30, 7, 0, 2, 3, 0, 0, 0));
    // Types 5 and 7 differ but still merge. The older entry keeps its slot and takes over the
    // newer action.
    EXPECT_EQ(Add(MakeEntry(30, 5, 0, 2, 3, 0, 0, 1)), seven);
    EXPECT_EQ(TimerEntryAddress(seven)[9], 1);
    EXPECT_EQ(d.timerCount, 1);
    // Wall messages merge only with the same byte8.
    uint16_t wall = Add(MakeEntry(40, 6, 0, 2, 3, 0, 2, 0));
    EXPECT_NE(Add(MakeEntry(40, 6, 0, 2, 3, 0, 3, 1)), wall);
    EXPECT_EQ(Add(MakeEntry(40, 8, 0, 2, 3, 0, 2, 2)), wall);
    EXPECT_EQ(d.timerCount, 3);

    squareMessageMerge = 0;
    // The same message merged above; with the option off it gets an entry of its own.
    Add(MakeEntry(30, 5, 0, 2, 3, 0, 0, 1));
    EXPECT_EQ(d.timerCount, 4);
}

TEST_F(TimerQueueTest, ASquareMessageReplacesADoorStepOfTheSameTick) {
    uint16_t step = Add(MakeEntry(30, kTimerDoorStep, 0, 2, 3, 0, 0, 1));
    Entry toggle = MakeEntry(30, 9, 0, 2, 3, 0, 0, 2);
    // AddTimer is called on the local entry because it rewrites the action in the caller's bytes.
    uint16_t index = AddTimer(toggle.bytes);
    EXPECT_EQ(toggle.bytes[9], 0);  // the toggle became the opposite of the step's action
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(index, step);  // the freed slot is reused
    EXPECT_EQ(TimerEntryAddress(index)[4], 9);
}

TEST_F(TimerQueueTest, ADestroyedDoorDeletesItsStepsAndRequestsAtAnyTime) {
    // One entry is due before the destruction and one long after it; both must go, since only the
    // square and level count. The entries for another level and of type 5 have to stay.
    Add(MakeEntry(30, kTimerDoorStep, 0, 2, 3, 1));
    Add(MakeEntry(99, 10, 0, 2, 3, 1));
    uint16_t otherLevel = Add(MakeEntry(30, kTimerDoorStep, 0, 2, 3, 2));
    uint16_t otherType = Add(MakeEntry(30, 5, 0, 2, 3, 1));
    uint16_t destroyed = Add(MakeEntry(31, kTimerDoorDestroyed, 0, 2, 3, 1));
    std::vector<int> left = Drain();
    // Sorted because only the set of survivors matters here, not the order in which they come due.
    std::sort(left.begin(), left.end());
    std::vector<int> expected = {otherLevel, otherType, destroyed};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST_F(TimerQueueTest, DeletingAndTheDueTest) {
    EXPECT_FALSE(IsTimerDue());
    d.Time = 10;
    uint16_t a = Add(MakeEntry(10, 3));
    uint16_t b = Add(MakeEntry(12, 3));
    uint16_t c = Add(MakeEntry(11, 3));
    // An entry is due as soon as its time equals the clock, not one tick later.
    EXPECT_TRUE(IsTimerDue());
    // The entry at the last heap position: the heap only shortens.
    int last = d.timerHeap[d.timerCount - 1];
    int16_t before[2] = {d.timerHeap[0], d.timerHeap[1]};
    DeleteTimer(last);
    EXPECT_EQ(d.timerCount, 2);
    EXPECT_EQ(d.timerHeap[0], before[0]);
    EXPECT_EQ(d.timerHeap[1], before[1]);
    // An index that is not queued changes nothing.
    DeleteTimer(last);
    DeleteTimer(90);
    DeleteTimer(-3);
    DeleteTimer(5000);
    EXPECT_EQ(d.timerCount, 2);
    // The failed deletions must not disturb the free-slot hint, which still names the slot freed
    // first.
    EXPECT_EQ(d.firstFreeTimer, last);
    // Moving an entry's time in place and sifting it.
    uint8_t* e = TimerEntryAddress(a);
    SetTimerTime(e, 20);
    // Changing the time in place breaks the heap order until the entry is sifted. SiftTimer wants
    // a heap position, so the slot number is looked up first.
    SiftTimer(FindTimerInHeap(a));
    // At 15 the entry moved to 20 is not due, so only the one left of b and c comes out.
    d.Time = 15;
    std::vector<int> order;
    while (IsTimerDue()) {
        uint8_t out[kTimerEntrySize];
        int32_t index;
        GetNextTimer(out, &index);
        order.push_back(index);
    }
    std::vector<int> expected;
    for (int i : {static_cast<int>(b), static_cast<int>(c)})
        if (i != last) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsTimerDue());
    EXPECT_EQ(d.timerCount, 1);
}

TEST_F(TimerQueueTest, ValidationOfAQueueFromAFile) {
    Add(MakeEntry(5, 3));
    Add(MakeEntry(6, 3));
    const char* problem = nullptr;
    EXPECT_TRUE(ValidateTimerQueue(&problem));
    // Slot 0 now appears twice in the heap and slot 1 not at all.
    d.timerHeap[1] = d.timerHeap[0];
    EXPECT_FALSE(ValidateTimerQueue(&problem));
    d.timerHeap[1] = 77;  // a free slot
    EXPECT_FALSE(ValidateTimerQueue(&problem));
    d.timerHeap[1] = 1;
    d.timerHeap[0] = 1;
    // Both slots are in use and appear once, but time 6 now stands above time 5.
    d.timerHeap[1] = 0;  // out of order
    EXPECT_FALSE(ValidateTimerQueue(&problem));
    EXPECT_FALSE(SetTimerQueueCapacity(0));
    EXPECT_FALSE(SetTimerQueueCapacity(70000));
    d.timerHeap[0] = 0;
    d.timerHeap[1] = 1;
    // A valid queue is needed here, or the failures below could have another cause than the field
    // being changed.
    ASSERT_TRUE(ValidateTimerQueue(&problem));
    // Counts that a file may bring in, each out of range.
    struct Case {
        int16_t count, firstFree;
    };
    for (Case c : {Case{-1, 2}, Case{101, 2}, Case{2, -7}, Case{2, 101}}) {
        d.timerCount = c.count;
        d.firstFreeTimer = c.firstFree;
        EXPECT_FALSE(ValidateTimerQueue(&problem)) << c.count << " " << c.firstFree;
    }
    d.timerCount = 2;
    d.firstFreeTimer = 2;
    // The capacity in the game state must match the arrays that TimerQueue owns, even though both
    // entries would fit in 90.
    d.timerCapacity = 90;  // not the arrays' size
    EXPECT_FALSE(ValidateTimerQueue(&problem));
    d.timerCapacity = 100;
    // A damaged first-free hint: the entry goes to the lowest free slot.
    d.firstFreeTimer = -7;
    EXPECT_EQ(Add(MakeEntry(7, 3)), 2);
    EXPECT_EQ(d.firstFreeTimer, 3);
    EXPECT_TRUE(ValidateTimerQueue(&problem));
}

TEST_F(TimerQueueTest, TheArraysSurviveAClearedGameState) {
    Add(MakeEntry(5, 3));
    // Starting a game clears `d`, pointers and capacity included; the arrays stay owned.
    d.timerEntries = nullptr;
    d.timerHeap = nullptr;
    d.timerCount = 0;
    d.firstFreeTimer = 0;
    d.timerCapacity = 100;
    // The call has to put the owned arrays back into `d` and empty them, so that the old entry in
    // slot 0 is gone and the next one gets that slot.
    AllocateTimerQueue(true);
    EXPECT_EQ(d.timerEntries, TimerQueue.entries);
    EXPECT_EQ(d.timerHeap, TimerQueue.heap);
    EXPECT_EQ(d.timerCount, 0);
    EXPECT_EQ(TimerEntryAddress(0)[4], 0);
    EXPECT_EQ(Add(MakeEntry(9, 3)), 0);
    const char* problem = nullptr;
    EXPECT_TRUE(ValidateTimerQueue(&problem)) << problem;
}

TEST_F(TimerQueueTest, ANewGameEmptiesTheQueueAndQueuesTheHeartbeat) {
    Add(MakeEntry(5, 3));
    // Static storage lets the hook count without capturing anything; the value outlives a run of
    // the test, so it is reset.
    static int heartbeats;
    heartbeats = 0;
    TimerQueueHooks.queueHeartbeatTimer = [] {
        ++heartbeats;
        uint8_t e[kTimerEntrySize];
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, d.Time + 300, 0);
        e[4] = 53;
        AddTimer(e);
    };
    // The hook has to run after the queue is emptied, or its own entry would be lost; it therefore
    // ends up alone in slot 0.
    AllocateTimerQueue(true);
    EXPECT_EQ(heartbeats, 1);
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerEntryAddress(0)[4], 53);
    // A saved game's smaller capacity lowers the queue's own capacity.
    ASSERT_TRUE(SetTimerQueueCapacity(60));
    EXPECT_EQ(TimerQueue.capacity, 60);
    EXPECT_EQ(d.timerCapacity, 60);
}

TEST_F(TimerQueueTest, WordSwapsOfSavedGames) {
    // Each byte holds its own position, so the results show which bytes changed places: 6 with 7,
    // and 8 with 9.
    uint8_t e[kTimerEntrySize] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SwapTimerWord6(e);
    SwapTimerWord8(e);
    EXPECT_EQ(e[6], 7);
    EXPECT_EQ(e[7], 6);
    EXPECT_EQ(e[8], 9);
    EXPECT_EQ(e[9], 8);
}

}  // namespace
