// The input ring: queueing taps and keys, the keypad translation and reading.
#include "hint/input_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hint/hint.h"
#include "hint/hint_input.h"
#include "tests/support/runtime_fixture.h"

namespace {

int handlerCalls = 0;
bool UseHandlerEvent(const ButtonList*) {
    ++handlerCalls;
    return true;
}

class InputRingTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        handlerCalls = 0;
        PrepareInputRing(&ring, false, UseHandlerEvent);
        list = {7, 0, mouse, keys, nullptr};
        ASSERT_EQ(AddButtonList(&ring, &list), 0);
    }
    // The event is zeroed first, so a take from an empty ring shows command 0 even if the call
    // leaves the event untouched.
    InputEvent Take(int32_t* answer = nullptr) {
        InputEvent event{};
        const int32_t a = TakeRingEvent(&ring, &event);
        if (answer != nullptr) *answer = a;
        return event;
    }
    InputRing ring;
    // Order matters: the whole-screen entry comes last and catches the taps that the smaller ones
    // let through. The empty entry ends the array.
    MouseEntry mouse[4] = {{1, 0, {10, 20, 10, 20}, 1},
                           {2, 1, {30, 40, 10, 20}, 1},  // disabled
                           {3, 0, {0, 319, 0, 199}, 1},
                           {}};
    // The any-key entry stands behind the exact codes, and the array ends at the first empty
    // entry.
    KeyEntry keys[5] = {{4, 0, 0x4838}, {5, 0, 0x0038}, {6, 0, kAnyKey}, {}, {}};
    ButtonList list;
};

TEST_F(InputRingTest, FiveTapsQueueFourAndAreReadInOrder) {
    // The taps have x from 10 to 14, all inside the first entry. The fifth finds four events
    // waiting and is dropped, so 10 to 13 come back.
    for (int i = 0; i < 5; ++i) QueueRingClick(&ring, 10 + i, 15, 1);
    EXPECT_TRUE(RingFull(&ring));
    for (int i = 0; i < 4; ++i) {
        int32_t answer = 0;
        const InputEvent e = Take(&answer);
        // The answer packs the list index above the command: 7 * 256 + 1 = 1793. An empty ring
        // answers 0.
        EXPECT_EQ(answer, 7 * 256 + 1);
        EXPECT_EQ(e.listIndex, 7);
        EXPECT_EQ(e.x, 10 + i);
        EXPECT_EQ(e.y, 15);
    }
    int32_t answer = -1;
    EXPECT_EQ(Take(&answer).command, 0);
    EXPECT_EQ(answer, 0);
}

TEST_F(InputRingTest, TapsHitTheFirstEnabledEntryOfAnEnabledList) {
    QueueRingClick(&ring, 35, 15, 1);  // disabled entry: the whole-screen entry behind it wins
    EXPECT_EQ(Take().command, 3);
    QueueRingClick(&ring, 400, 15, 1);  // outside every entry
    QueueRingClick(&ring, 15, 15, 2);   // no button of the mask
    EXPECT_TRUE(RingEmpty(&ring));
    // The ring keeps the list's address, not a copy, so a flag set after registering takes effect
    // at once. The list must therefore outlive its use by the ring.
    list.flags = 1;
    QueueRingClick(&ring, 15, 15, 1);
    EXPECT_TRUE(RingEmpty(&ring));
    EXPECT_EQ(ring.readIndex, 1);  // reading an empty ring leaves the indexes alone
    Take();
    EXPECT_EQ(ring.readIndex, 1);
}

TEST_F(InputRingTest, KeysTranslateAndMatchExactBeforeAnyKey) {
    struct Case {
        int32_t key;
        uint16_t code;
    };
    // The high word is the scan code and the low word the character. The keypad 8 (scan 0x48)
    // keeps its scan code as the high byte, while the 8 of the top row (scan 0x09) becomes the
    // bare character. With no character, the scan code alone is moved up.
    const Case cases[] = {{0x00480038, 0x4838},
                          {0x00090038, 0x0038},
                          {0x003B0000, 0x3B00},
                          {0x00470037, 0x4737},
                          {0x00531234, 0x1234}};
    for (const Case& c : cases) EXPECT_EQ(TranslateGameKey(c.key), c.code) << c.key;
    QueueRingKey(&ring, 0x00480038);
    QueueRingKey(&ring, 0x00090038);
    QueueRingKey(&ring, 0x001E0061);
    InputEvent e = Take();
    EXPECT_EQ(e.command, 4);
    // An x of -1 tells a key event from a tap; y then carries the translated code.
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(e.y, 0x4838);
    EXPECT_EQ(Take().command, 5);
    EXPECT_EQ(Take().command, 6);  // any key
    keys[0] = {};
    QueueRingKey(&ring, 0x00480038);
    EXPECT_TRUE(RingEmpty(&ring));  // no key entries at all
}

TEST_F(InputRingTest, ATapWhileTheRingIsWrittenIsParkedAndReplayed) {
    // The flag is set by hand to imitate a write in progress. Clearing it does not queue the
    // parked tap; a take has to do that.
    ring.busy = true;
    QueueRingClick(&ring, 15, 15, 1);
    EXPECT_TRUE(RingEmpty(&ring));
    ring.busy = false;
    EXPECT_EQ(Take().command, 0);  // the parked tap is replayed after the take
    EXPECT_EQ(Take().command, 1);
}

TEST_F(InputRingTest, MaskByteHandlerAndListSlots) {
    InputRing high;
    PrepareInputRing(&high, true, UseHandlerEvent);
    // This ring was prepared with true and tests the high byte of the mask, so 0x100 answers to
    // button 1. The list's handler is just a non-null value that makes the ring call its own
    // handler.
    MouseEntry utilityEntries[2] = {{9, 0, {0, 319, 0, 199}, 0x100}, {}};
    ButtonList utilityList = {3, 0, utilityEntries, nullptr, reinterpret_cast<void*>(1)};
    AddButtonList(&high, &utilityList);
    QueueRingClick(&high, 5, 5, 1);
    InputEvent e{};
    EXPECT_EQ(TakeRingEvent(&high, &e), 3 * 256 + 9);
    EXPECT_EQ(handlerCalls, 1);
    // The whole mask is tested otherwise: 0x100 does not hold button 1.
    mouse[0].buttonMask = 0x100;
    QueueRingClick(&ring, 15, 15, 1);
    EXPECT_EQ(Take().command, 3);
    // The fixture's list already holds slot 0. Adding it again is not refused as a duplicate, so
    // slots 1 to 5 fill up and the seventh attempt gets -1.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(AddButtonList(&ring, &list), i);
    EXPECT_EQ(AddButtonList(&ring, &list), -1);
}

TEST_F(InputRingTest, TheHintProgramsRingStopsAtAListHandlerAndIgnoresTapsWithoutLists) {
    ResetWaitForHintCommand();
    QueueHintClick(100, 100, 1);
    EXPECT_TRUE(RingEmpty(&HintInputRing));
    InitHintInput(10);
    ASSERT_TRUE(AddHintMouseEntry({1, 0, {127, 194, 179, 192}, 1}));
    // The point lies in the entry's box, 127 to 194 across and 179 to 192 down, and gives 10 * 256
    // + 1 = 2561.
    QueueHintClick(130, 180, 1);
    InputEvent e{};
    EXPECT_EQ(TakeRingEvent(&HintInputRing, &e), 10 * 256 + 1);
    HintButtonList.handler = reinterpret_cast<void*>(1);
    QueueHintClick(130, 180, 1);
    EXPECT_EQ(TakeRingEvent(&HintInputRing, &e), 0);
    EXPECT_TRUE(ProgramStopping());
    // The hint program's list is global, so the handler must be cleared or it would stop later
    // tests as well.
    HintButtonList.handler = nullptr;
    ResetWaitForHintCommand();
}

}  // namespace
