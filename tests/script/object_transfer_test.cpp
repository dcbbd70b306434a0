// Object transfer: choosing among matching objects, the check codes of takes and puts, the
// draws of a masked square put, chest capacity and nesting, and the hand's events.
#include "script/object_transfer.h"

#include <gtest/gtest.h>

#include "dungeon/timer_queue.h"
#include "mechanics/creatures.h"
#include "mechanics/move_object.h"
#include "runtime/helpers.h"
#include "tests/script/script_fixture.h"

namespace {

// Calls TransferObject with plain numbers and checks both the returned code and where the object
// lies afterwards. The first five arguments describe the take (source kind, type mask, position
// mask or champion, place, skip); the other five describe the put. Kinds are numbered alike on
// both sides: 1 square, 2 hand, 3 group, 4 champion slot, 5 chest. A result of 0 means the object
// moved, while kTake and kPut codes name the check that stopped it. Within a test the calls build
// on each other, since later ones use the objects and lists that earlier ones left.
class ObjectTransferTest : public ScriptTest {
  protected:
    static int32_t At(int level, int x, int y, int position = 0) {
        return PackLocation(Location{level, x, y, position});
    }
    // A chest holding n new misc items.
    RN ChestOf(int n) {
        RN chest = NewTestObject(DBChest);
        uint8_t* c = GetChestRecord(chest);
        // Word 0 links the chest to the next object and word 1 starts its contents; both must end
        // in RNeof before items are linked in.
        SetRecordWord(c, 0, RNeof);
        SetRecordWord(c, 1, RNeof);
        for (int i = 0; i < n; ++i) {
            RN o = Item(DBMisc, 0);
            // The new item takes over the old first item before it becomes the first itself. In
            // the other order it would link to itself and a walk over the contents would not end.
            SetRecordWord(GetRecordAddress(o), 0, RecordWord(c, 1));
            SetRecordWord(c, 1, o);
        }
        return chest;
    }
    static int Count(RN first) {
        int n = 0;
        // Both RNeof and RNnul count as an end, so an empty list gives 0 with either value.
        for (RN o = first; o != RNeof && o != RNnul; o = GetNextObject(o)) ++n;
        return n;
    }
    // A type mask has one bit for each database type, at the position of the type's number.
    static constexpr int32_t kScrolls = 1 << DBScroll;
    static constexpr int32_t kAll = 0xFFFF;
};

}  // namespace

TEST_F(ObjectTransferTest, SkipPassesOverMatchingObjectsInListOrder) {
    RN a = PlaceTestObject(DBScroll, 0, 2, 2);
    RN b = PlaceTestObject(DBScroll, 0, 2, 2);
    RN c = PlaceTestObject(DBScroll, 0, 2, 2);
    PlaceTestObject(DBMisc, 0, 2, 2);
    std::vector<RN> order;
    for (RN o = FirstObjectOnSquare(0, 2, 2); o != RNeof; o = GetNextObject(o)) order.push_back(o);
    ASSERT_EQ(order.size(), 4u);
    // The list is read rather than assumed. Skip counts matching objects only, so this expects
    // scrolls in the first two places: with the misc item ahead of them, skip 1 would pick a later
    // entry than order[1].
    const RN middle = order[1];
    EXPECT_EQ(TransferObject(1, kScrolls, -1, At(0, 2, 2), 1, 1, 0, 0, At(0, 4, 4, 2), 0), 0);
    EXPECT_EQ(FirstObjectOnSquare(0, 4, 4), middle);
    EXPECT_EQ(GetObjectPosition(middle), 2);
    // Two scrolls and the misc item remain, so the next call, with skip 2, passes over both
    // scrolls and finds nothing.
    EXPECT_EQ(Count(FirstObjectOnSquare(0, 2, 2)), 3);
    (void)a, (void)b, (void)c;
    // Skip beyond the matches, a position mask that matches nothing, a bad location.
    EXPECT_EQ(TransferObject(1, kScrolls, -1, At(0, 2, 2), 2, 2, 0, 0, 0, 0), kTakeNothingOnSquare);
    // Position masks use bit 1 << position: 0b1000 admits position 3 alone.
    EXPECT_EQ(TransferObject(1, kAll, 0b1000, At(0, 2, 2), 0, 2, 0, 0, 0, 0), kTakeNothingOnSquare);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 20, 2), 0, 2, 0, 0, 0, 0), kTakeBadLocation);
    EXPECT_EQ(TransferObject(6, 0, 0, 0, 0, 2, 0, 0, 0, 0), kTakeBadType);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 7, 0, 0, 0, 0), kPutBadType);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 1, 0, 0, At(0, 3, 3), 1), kPutBadExtra);
}

TEST_F(ObjectTransferTest, AMaskedSquarePutDrawsInBothPasses) {
    RN o = PlaceTestObject(DBMisc, 0, 2, 2);
    const uint32_t before = RandomDrawCount;
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 1, 0, 0b1010, At(0, 5, 5), 0), 0);
    // Mask 0b1010 offers positions 1 and 3. One is drawn when the put is checked and again when it
    // is carried out, hence two draws for one object; a change in that number would shift later
    // random results.
    EXPECT_EQ(RandomDrawCount - before, 2u);
    EXPECT_TRUE(GetObjectPosition(o) == 1 || GetObjectPosition(o) == 3);
    // Mask 0 keeps the location's own position and draws nothing.
    const uint32_t again = RandomDrawCount;
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 5, 5, GetObjectPosition(o)), 0, 1, 0, 0,
                             At(0, 6, 6, 3), 0),
              0);
    EXPECT_EQ(RandomDrawCount, again);
    EXPECT_EQ(FirstObjectOnSquare(0, 6, 6), o);
    EXPECT_EQ(GetObjectPosition(o), 3);
}

TEST_F(ObjectTransferTest, ChestsHoldEightAndNeverThemselves) {
    RN full = ChestOf(8);
    RN seven = ChestOf(7);
    RN o = PlaceTestObject(DBMisc, 0, 3, 3);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 3, 3), 0, 5, 0, 0, full, 0), kPutChestFull);
    // The put is checked before the take is carried out, so a refused object stays on its square.
    EXPECT_EQ(FirstObjectOnSquare(0, 3, 3), o);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 3, 3), 0, 5, 0, 0, seven, 0), 0);
    // Byte offset 2 is word 1, the start of the contents; the added object goes in front of the
    // seven already there.
    EXPECT_EQ(ReadRN(GetChestRecord(seven) + 2), o);
    EXPECT_EQ(Count(ReadRN(GetChestRecord(seven) + 2)), 8);
    // A chest into itself, or into a chest it holds.
    RN outer = ChestOf(0);
    RN inner = ChestOf(0);
    SetCurrentLevel(0);
    MoveObject(outer, -1, 0, 4, 4, nullptr, nullptr);
    EXPECT_EQ(TransferObject(1, 1 << DBChest, -1, At(0, 4, 4), 0, 5, 0, 0, outer, 0),
              kPutChestInItself);
    // Nests inner in outer by hand. The refusal below therefore has to come from following the
    // contents of the moved chest, not just from comparing it with the destination.
    SetRecordWord(GetChestRecord(outer), 1, inner);
    SetRecordWord(GetRecordAddress(inner), 0, RNeof);
    EXPECT_EQ(TransferObject(1, 1 << DBChest, -1, At(0, 4, 4), 0, 5, 0, 0, inner, 0),
              kPutChestInItself);
    // A carried chest neither gives nor takes.
    ChampionAt(1)->slots[5] = outer;
    // Only outer is in the slot; inner counts as carried because the chest around it is.
    EXPECT_TRUE(IsChestCarried(inner));
    EXPECT_EQ(TransferObject(5, kAll, 0, inner, 0, 2, 0, 0, 0, 0), kTakeChestCarried);
    EXPECT_EQ(TransferObject(5, kAll, 0, seven, 0, 5, 0, 0, inner, 0), kPutChestCarried);
    EXPECT_EQ(TransferObject(5, kAll, 0, 0xFFFF, 0, 2, 0, 0, 0, 0), kTakeBadChest);
    EXPECT_EQ(TransferObject(5, kAll, 0, o, 0, 2, 0, 0, 0, 0), kTakeNotChest);
}

TEST_F(ObjectTransferTest, HandSlotsAndGroupsTakeOnlyItems) {
    RN o = PlaceTestObject(DBMisc, 0, 2, 2);
    RN held = Item(DBWeapon, 0);
    d.HandObject = held;
    // The hand is full: nothing is taken from the square.
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 2, 0, 0, 0, 0), kPutHandFull);
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 2), o);
    // The hand must be empty from here on, or the puts into it would stop at kPutHandFull before
    // reaching the checks meant below.
    d.HandObject = RNnul;
    RN door = PlaceTestObject(DBDoor, 0, 3, 2);
    EXPECT_EQ(TransferObject(1, 1 << DBDoor, -1, At(0, 3, 2), 0, 2, 0, 0, 0, 0), kPutNotItem);
    EXPECT_EQ(FirstObjectOnSquare(0, 3, 2), door);
    // Champion numbers and slots, negative ones too.
    EXPECT_EQ(TransferObject(4, 0, -1, 0, 0, 2, 0, 0, 0, 0), kTakeBadChampion);
    EXPECT_EQ(TransferObject(4, 0, 3, 0, 0, 2, 0, 0, 0, 0), kTakeBadChampion);
    EXPECT_EQ(TransferObject(4, 0, 0, -1, 0, 2, 0, 0, 0, 0), kTakeBadSlot);
    EXPECT_EQ(TransferObject(4, 0, 0, 30, 0, 2, 0, 0, 0, 0), kTakeBadSlot);
    EXPECT_EQ(TransferObject(4, 0, 0, 4, 0, 2, 0, 0, 0, 0), kTakeSlotEmpty);
    // For a put into a slot the eighth argument is the champion and the ninth the slot.
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 4, 0, -2, 0, 0), kPutBadChampion);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 4, 0, 0, 30, 0), kPutBadSlot);
    ChampionAt(0)->slots[1] = held;
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 4, 0, 0, 1, 0), kPutSlotOccupied);
    ChampionAt(0)->slots[1] = RNnul;
    // A group's possessions: the new object goes first.
    RN group = PlaceTestObject(DBMonsterGroup, 0, 6, 6);
    // An empty possession list has to end in RNeof, since the put links the new object in front of
    // whatever this word holds.
    SetRecordWord(GetGroupRecord(group), 1, RNeof);
    EXPECT_EQ(TransferObject(1, 1 << DBDoor, -1, At(0, 3, 2), 0, 3, 0, 0, group, 0), kPutNotItem);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 3, 0, 0, o, 0), kPutNotGroup);
    EXPECT_EQ(TransferObject(1, kAll, -1, At(0, 2, 2), 0, 3, 0, 0, group, 0), 0);
    EXPECT_EQ(ReadRN(GetGroupRecord(group) + 2), o);
    EXPECT_EQ(TransferObject(3, kAll, 0, group, 0, 2, 0, 0, 0, 0), 0);
    EXPECT_EQ(d.HandObject, o);
    EXPECT_EQ(ReadRN(GetGroupRecord(group) + 2), RNeof);
    EXPECT_EQ(TransferObject(3, kAll, 0, group, 0, 2, 0, 0, 0, 0), kTakeNothingInGroup);
}
TEST_F(ObjectTransferTest, AHandEmptiedByItsEventNeverMovesTheParty) {
    // The object event's script throws the hand's object away (kind 18: the script takes it):
    // the check is made again and the transfer stops.
    Hook(kObjectEventHookKey, Location{0, 8, 1, 0});
    // Location code -1 names the hand, so &DEL empties it in the middle of the transfer, after the
    // hand was found full.
    Script(0, 8, 1, R"(
        dsa 1 Drop
        state 0
        on S0  6 0 &PARAM@ V@1 18 &= V!9 0 -1 &DEL
    )");
    RN held = Item(DBMisc, 0);
    d.HandObject = held;
    // The party stands away from the destination (5, 5), so being moved there by mistake would
    // show.
    d.PartyX = 1;
    d.PartyY = 1;
    SetCurrentLevel(0);
    const int32_t code = TransferObject(2, 0, 0, 0, 0, 1, 0, 0, At(0, 5, 5), 0);
    EXPECT_EQ(code, kTakeHandEmpty);
    EXPECT_EQ(d.PartyX, 1);
    EXPECT_EQ(d.PartyY, 1);
    EXPECT_EQ(FirstObjectOnSquare(0, 5, 5), RNeof);
}

TEST_F(ObjectTransferTest, AGroupMovedOnThePartyLevelTakesItsTimersAlong) {
    std::memset(DatabaseGameTables.monsterDescriptors, 0,
                sizeof DatabaseGameTables.monsterDescriptors);
    d.StartMode = 1;
    AllocateActiveGroups();
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    SetCurrentLevel(0);
    // Makes a group of one: bits 5 and 6 of byte 14 hold the number of members less one, and words
    // 3 to 6 the hit points.
    auto group = [](int level, int x, int y) {
        RN rn = PlaceTestObject(DBMonsterGroup, level, x, y);
        uint8_t* g = GetGroupRecord(rn);
        g[4] = 0;
        g[5] = 0;
        SetRecordWord(g, 1, RNeof);
        SetRecordWord(g, 3, 10);
        for (int m = 1; m < 4; ++m) SetRecordWord(g, 3 + m, 0xFFFF);
        g[14] = 0;
        g[15] = 0;
        return rn;
    };
    auto timer = [](int type, int level, int x, int y) {
        uint8_t e[kTimerEntrySize];
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, 500, level);
        e[4] = static_cast<uint8_t>(type);
        e[6] = static_cast<uint8_t>(x);
        e[7] = static_cast<uint8_t>(y);
        return AddTimer(e);
    };
    RN rn = group(0, 2, 2);
    SetCurrentLevel(0);
    ActivateGroup(rn, 2, 2);
    // While a group is active, byte 5 of its record holds its active slot instead of its members'
    // positions.
    const int slot = GetGroupRecord(rn)[5];
    // The first two timers match the group's level and square and take both ends of the monster
    // type range. Each of the next three differs in one respect: square, level or type.
    const int own = timer(kTimerMonsterFirst, 0, 2, 2);
    const int last = timer(kTimerMonsterLast, 0, 2, 2);
    const int elsewhere = timer(kTimerMonsterFirst, 0, 3, 2);
    const int otherLevel = timer(kTimerMonsterFirst, 1, 2, 2);
    const int notMonster = timer(kTimerMonsterLast + 1, 0, 2, 2);
    EXPECT_EQ(TransferObject(1, 1 << DBMonsterGroup, -1, At(0, 2, 2), 0, 1, 0, 0, At(0, 4, 5), 0),
              0);
    EXPECT_EQ(GetMonsterAtLocation(0, 2, 2), RNeof);
    EXPECT_EQ(GetMonsterAtLocation(0, 4, 5), rn);
    EXPECT_EQ(GetGroupRecord(rn)[5], slot);  // still active, in its own slot
    for (int index : {own, last}) {
        EXPECT_EQ(TimerEntryAddress(index)[6], 4) << index;
        EXPECT_EQ(TimerEntryAddress(index)[7], 5) << index;
    }
    for (int index : {elsewhere, otherLevel, notMonster}) {
        // Joins x and y into one number, 4 * 32 + 5 = 133, so that the check fails only if both
        // became the new square; the timer at (3, 2) gives 98.
        EXPECT_NE(TimerEntryAddress(index)[6] * 32 + TimerEntryAddress(index)[7], 4 * 32 + 5)
            << index;
    }

    // Onto another level: placed there, positions byte 216, or 255 for a large creature.
    EXPECT_EQ(TransferObject(1, 1 << DBMonsterGroup, -1, At(0, 4, 5), 0, 1, 0, 0, At(1, 6, 3), 0),
              0);
    EXPECT_EQ(GetMonsterAtLocation(0, 4, 5), RNeof);
    EXPECT_EQ(GetMonsterAtLocation(1, 6, 3), rn);
    // Off the party's level the group is no longer active, so byte 5 holds positions again, two
    // bits per member from the lowest: 216 = 0 + (2 << 2) + (1 << 4) + (3 << 6), that is positions
    // 0, 2, 1 and 3.
    EXPECT_EQ(GetGroupRecord(rn)[5], 216);
    // Byte 2 of descriptor 3 makes creature type 3 a large one. It has to be set before the
    // transfer, which chooses the positions byte by it.
    DatabaseGameTables.monsterDescriptors[kMonsterDescriptorSize * 3 + 2] = 2;
    RN large = group(1, 7, 4);
    // The helper writes type 0, so the large type is set after it returns.
    GetGroupRecord(large)[4] = 3;
    EXPECT_EQ(TransferObject(1, 1 << DBMonsterGroup, -1, At(1, 7, 4), 0, 1, 0, 0, At(2, 1, 1), 0),
              0);
    EXPECT_EQ(GetMonsterAtLocation(2, 1, 1), large);
    EXPECT_EQ(GetGroupRecord(large)[5], 255);
    FreeAndClear(d.ActiveGroups);
}
