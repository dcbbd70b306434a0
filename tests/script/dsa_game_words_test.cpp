// The "&" words that reach the game: objects and monsters, champions and the party, texts,
// squares and their flags.
#include <gtest/gtest.h>

#include "dungeon/texts.h"
#include "runtime/helpers.h"
#include "tests/script/script_fixture.h"

namespace {

class GameWordsTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        d.MirrorCandidate = 0;
        for (int c = 0; c < 4; ++c) {
            Champion* ch = ChampionAt(c);
            ch->hp = 50;
            ch->maxHP = 60;
            ch->mana = 10;
            ch->maxMana = 20;
            ch->stamina = 30;
            ch->maxStamina = 40;
            ch->championID = static_cast<uint16_t>(20 + c);
            ch->designerValue = 0;
            d.PendingDamage[c] = 0;
        }
    }
    static int32_t At(int level, int x, int y, int position = 0) {
        return PackLocation(Location{level, x, y, position});
    }
};

}  // namespace

TEST_F(GameWordsTest, TypeCodesByDatabaseType) {
    RN potion = Item(DBPotion, 3 << 8 | 100);
    EXPECT_EQ(Eval({potion}, {8}), std::vector<int32_t>{80868});
    RN weapon = Item(DBWeapon, 0x0100 | 9);  // cursed, kind 9
    EXPECT_EQ(Eval({weapon}, {8}), std::vector<int32_t>{50009});
    EXPECT_EQ(Eval({-3}, {8}), std::vector<int32_t>{-1});
    EXPECT_EQ(Eval({0x7000}, {8}), std::vector<int32_t>{-1});
    // Item bits: charges of a weapon are bits 10-13; Set keeps the other bits.
    EXPECT_EQ(Eval({weapon}, {51}), std::vector<int32_t>{1});
    EXPECT_EQ(Eval({0x1F, weapon}, {54}), std::vector<int32_t>{});
    EXPECT_EQ(RecordWord(GetRecordAddress(weapon), 1), 0x3C00 | 0x0100 | 9);
    EXPECT_EQ(Eval({potion}, {55}), std::vector<int32_t>{0});  // potions have no broken bit
}

TEST_F(GameWordsTest, DeleteTakesOnlyItemsAndNothingFromAnEmptyHand) {
    RN scroll = PlaceTestObject(DBScroll, 0, 2, 2);
    RN misc = PlaceTestObject(DBMisc, 0, 2, 2);
    Eval({scroll, At(0, 2, 2)}, {9});
    Eval({0, -1}, {9});
    int n = 0;
    for (RN o = FirstObjectOnSquare(0, 2, 2); o != RNeof; o = GetNextObject(o)) ++n;
    EXPECT_EQ(n, 2);
    Eval({misc, At(0, 2, 2)}, {9});
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 2), scroll);
    EXPECT_EQ(GetNextObject(scroll), RNeof);
    // Slot codes: -(100 x (champion + 1) + slot); -2 .. -99 name nobody.
    RN held = Item(DBMisc, 0);
    ChampionAt(1)->slots[3] = held;
    Eval({0, -50}, {9});
    EXPECT_EQ(ChampionAt(1)->slots[3], held);
    Eval({0, -203}, {9});
    EXPECT_EQ(ChampionAt(1)->slots[3], RNnul);
    // A chest in the hand is never deleted (its contents would be lost).
    RN chest = NewTestObject(DBChest);
    d.HandObject = chest;
    Eval({0, -1}, {9});
    EXPECT_EQ(d.HandObject, chest);
}

TEST_F(GameWordsTest, AddCopiesAtAChosenPositionAndSetsTheObjectId) {
    RN model = Item(DBMisc, 5);
    const uint32_t draws = RandomDrawCount;
    Eval({0b1010, At(0, 4, 4), model}, {10});
    EXPECT_EQ(RandomDrawCount - draws, 1u);
    const RN copy = FirstObjectOnSquare(0, 4, 4);
    ASSERT_NE(copy, RNeof);
    EXPECT_NE(copy, model);
    EXPECT_EQ(objectId, copy);
    EXPECT_EQ(RecordWord(GetRecordAddress(copy), 1), 5);
    EXPECT_TRUE(GetObjectPosition(copy) == 1 || GetObjectPosition(copy) == 3);
    Eval({0, -1, model}, {10});
    EXPECT_NE(d.HandObject, RNnul);
    EXPECT_EQ(objectId, d.HandObject);
    // A full hand is checked before anything is made.
    Eval({0, -1, model}, {10});
    EXPECT_EQ(objectId, -1);
}

TEST_F(GameWordsTest, AddPutsOnlyItemsIntoTheHandASlotOrAGroup) {
    // An actuator or a group may be copied onto a square, never into someone's possessions.
    RN actuator = PlaceTestObject(DBActuator, 0, 1, 1);
    RN group = PlaceTestObject(DBMonsterGroup, 1, 2, 2);
    SetRecordWord(GetGroupRecord(group), 1, RNeof);
    for (RN model : {actuator, group}) {
        Eval({0, -1, model}, {10});
        EXPECT_EQ(d.HandObject, RNnul);
        EXPECT_EQ(objectId, 65534);
        Eval({0, -102, model}, {10});
        EXPECT_EQ(ChampionAt(0)->slots[2], RNnul);
        EXPECT_EQ(objectId, 65534);
        Eval({0, -1000 * group, model}, {10});
        EXPECT_EQ(ReadRN(GetGroupRecord(group) + 2), RNeof);
        EXPECT_EQ(objectId, 65534);
    }
    RN item = Item(DBWeapon, 3);
    Eval({0, -1000 * group, item}, {10});
    EXPECT_NE(ReadRN(GetGroupRecord(group) + 2), RNeof);
    EXPECT_EQ(objectId, ReadRN(GetGroupRecord(group) + 2));
    Eval({0, At(0, 5, 5), actuator}, {10});
    EXPECT_EQ(objectId, FirstObjectOnSquare(0, 5, 5));
}

TEST_F(GameWordsTest, MonsterWordsOnGroupsAndTheMoveHook) {
    RN group = PlaceTestObject(DBMonsterGroup, 0, 6, 6);
    uint8_t* g = GetGroupRecord(group);
    SetRecordWord(g, 1, RNeof);
    g[4] = 3;
    g[14] = 1 << 5;  // two members
    SetRecordWord(g, 3, 40);
    SetRecordWord(g, 4, 41);
    SetLocals(0, {0, 0, 7, 8});
    Eval({group, 0, 2}, {63});  // count 2 writes no hit points
    EXPECT_EQ(RecordWord(g, 3), 40);
    Eval({group, 0, 4}, {63});
    EXPECT_EQ(RecordWord(g, 3), 7);
    EXPECT_EQ(RecordWord(g, 4), 8);
    Eval({group, 10, 8}, {60});
    EXPECT_EQ(locals.values[10], 2);
    EXPECT_EQ(locals.values[11], 3);
    EXPECT_EQ(locals.values[12], 7);
    RN a = Item(DBMisc, 0), b = Item(DBWeapon, 0);
    SetRecordWord(g, 1, a);
    SetRecordWord(GetRecordAddress(a), 0, b);
    EXPECT_EQ(Eval({group, 0}, {77}), std::vector<int32_t>{a});
    EXPECT_EQ(Eval({group, 1}, {77}), std::vector<int32_t>{b});
    EXPECT_EQ(Eval({group, 2}, {77}), std::vector<int32_t>{-1});
    // MONL&D outside the move hook leaves its operand.
    EXPECT_EQ(Eval({5}, {105}), std::vector<int32_t>{5});
    Eval({0b0101}, {71});
    EXPECT_EQ(MonsterMoveForbidden[0], 1);
    EXPECT_EQ(MonsterMoveForbidden[1], 0);
    EXPECT_EQ(MonsterMoveForbidden[2], 1);
}

TEST_F(GameWordsTest, ChampionValuesAreClampedAndChecked) {
    // CHPOSS: champion 7 reads champion 0 and slot 40 reads slot 0; a negative one the hand.
    RN held = Item(DBMisc, 0);
    ChampionAt(0)->slots[0] = held;
    EXPECT_EQ(Eval({7, 40}, {46}), std::vector<int32_t>{held});
    EXPECT_EQ(Eval({-1, 3}, {46}), std::vector<int32_t>{-1});
    // Char!: food and water clamped; a negative champion, or the mirror's, changes nothing.
    SetLocals(0, {0, 5000, 50, 0, 1000, 0, 0, 0, -5, -2000});
    Eval({0, 0, 10}, {66});
    Champion* c = ChampionAt(0);
    EXPECT_EQ(c->food, 2048);
    EXPECT_EQ(c->water, -1023);
    EXPECT_EQ(c->mana, 20);
    EXPECT_EQ(c->stamina, 0);
    EXPECT_EQ(c->hp, 50);
    SetLocals(0, {0, 100});
    Eval({-1, 0, 2}, {66});
    d.MirrorCandidate = 2;
    Eval({1, 0, 2}, {66});
    EXPECT_NE(ChampionAt(1)->food, 100);
    d.MirrorCandidate = 0;
    // HP 0 leaves HP and makes the pending damage equal to it.
    SetLocals(0, {0, 0, 0});
    Eval({2, 0, 3}, {66});
    EXPECT_EQ(ChampionAt(2)->hp, 50);
    EXPECT_EQ(d.PendingDamage[2], 50);
    SetLocals(0, {0, 0, 99});
    d.PendingDamage[2] = 0;
    Eval({2, 0, 3}, {66});
    EXPECT_EQ(locals.values[2], 60);  // lowered to the maximum in the variable itself
    EXPECT_EQ(ChampionAt(2)->hp, 60);
    // Char@ of a champion outside the party reads zeros.
    Eval({3, 20, 3}, {65});
    EXPECT_EQ(locals.values[22], 0);
    Eval({0, 20, 3}, {65});
    EXPECT_EQ(locals.values[22], 50);
    // WhoHasTalent 0 with three champions; MASTERY and EXPERIENCE+ refuse negative numbers.
    EXPECT_EQ(Eval({0}, {117}), std::vector<int32_t>{7});
    ChampionAt(1)->designerValue = 6;
    EXPECT_EQ(Eval({4}, {117}), std::vector<int32_t>{2});
    EXPECT_EQ(Eval({-1, 0, 0}, {49}), std::vector<int32_t>{0});
    Eval({-1, 0, 100}, {113});
    Eval({0, -1, 100}, {113});
    // Party@ with count 20 writes 12 variables.
    locals = DSALocals{};
    Eval({30, 20}, {64});
    EXPECT_EQ(locals.assigned[41], 1);
    EXPECT_EQ(locals.assigned[42], 0);
    EXPECT_EQ(locals.values[30], 3);
}

TEST_F(GameWordsTest, CarriedObjectsAndWhereChampionsAre) {
    RN held = Item(DBMisc, 0);
    d.HandObject = held;
    d.LeaderIndex = 1;
    EXPECT_EQ(Eval({5, held}, {114}), std::vector<int32_t>{255 + 256});
    EXPECT_EQ(Eval({0, held}, {114}), std::vector<int32_t>{-1});
    EXPECT_EQ(Eval({-2, held}, {114}), std::vector<int32_t>{-1});
    EXPECT_EQ(Eval({21}, {116}), std::vector<int32_t>{1});
    const uint32_t stored[25] = {};
    PutKeyedRecord(0x08000009u, stored, 25);
    EXPECT_EQ(Eval({9}, {116}), std::vector<int32_t>{5});
    EXPECT_EQ(Eval({10}, {116}), std::vector<int32_t>{4});
}

TEST_F(GameWordsTest, CellWordsOnADoorAndTheirLimits) {
    RN door = PlaceTestObject(DBDoor, 0, 5, 5);
    SetRecordWord(GetDoorRecord(door), 1, (1 << 5) | (1 << 7) | 1 | (0b1010 << 1));
    SetTestSquare(0, 5, 5, (SquareDoor << 5) | 0x10 | 4 | 4);
    const int32_t at = At(0, 5, 5);
    Eval({at, 10, 5}, {57});
    EXPECT_EQ(std::vector<int32_t>(locals.values + 10, locals.values + 15),
              (std::vector<int32_t>{4, 1 + 2 + 8, 4, 1, 10}));
    // State 5 destroys the closed door; from there 0 opens it; 0 on a closed door does nothing.
    Eval({at, 10, 3}, {58});
    EXPECT_EQ(GetCellFlagsAtLocation(Location{0, 5, 5, 0}) & 7, 4);
    locals.values[12] = 5;
    Eval({at, 10, 3}, {58});
    EXPECT_EQ(GetCellFlagsAtLocation(Location{0, 5, 5, 0}) & 7, 5);
    locals.values[12] = 0;
    Eval({at, 10, 3}, {58});
    EXPECT_EQ(GetCellFlagsAtLocation(Location{0, 5, 5, 0}) & 7, 0);
    // A wrong type in variable i changes nothing.
    SetLocals(10, {1, 0, 5});
    Eval({at, 10, 3}, {58});
    EXPECT_EQ(GetCellFlagsAtLocation(Location{0, 5, 5, 0}), (SquareDoor << 5) | 0x10);
    // i 98 with count 3 reads nothing but still takes the location.
    locals.values[98] = 77;
    EXPECT_EQ(Eval({at, 98, 3}, {57}), std::vector<int32_t>{});
    EXPECT_EQ(locals.values[98], 77);
    // A wall with objects keeps its objects bit.
    SetTestSquare(0, 6, 5, 0x10);
    SetLocals(0, {0, 0b1111});
    Eval({At(0, 6, 5), 0, 2}, {58});
    EXPECT_EQ(GetCellFlagsAtLocation(Location{0, 6, 5, 0}), 0x1F);
}

TEST_F(GameWordsTest, NeighboursFlagsAndMultipliers) {
    // At the corner of level 0 the squares north and west lie outside.
    EXPECT_EQ(Eval({At(0, 0, 0), static_cast<int32_t>(0x80000001u)}, {107}),
              std::vector<int32_t>{0b1001});
    // The party's own square is a floor with the party on it.
    EXPECT_EQ(Eval({At(0, 0, 0), (1 << 18) | (1 << 29)}, {109}), std::vector<int32_t>{1});
    EXPECT_EQ(Eval({At(0, 3, 4)}, {44}), std::vector<int32_t>{0});
    Eval({0x81, At(0, 3, 4)}, {45});
    EXPECT_EQ(Eval({At(0, 3, 4)}, {44}), std::vector<int32_t>{0x81});
    EXPECT_TRUE(TestKeyedBit(0, 3, 4, 0));
    Eval({0x80, At(0, 3, 4)}, {45});
    EXPECT_EQ(Eval({At(0, 3, 4)}, {44}), std::vector<int32_t>{0x80});
    EXPECT_EQ(Eval({40}, {112}), std::vector<int32_t>{1});
    EXPECT_EQ(Eval({-1}, {112}), std::vector<int32_t>{1});
    EXPECT_EQ(Eval({At(0, 20, 20)}, {48}), (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST_F(GameWordsTest, TextRegistersStayInsideTheTextKeys) {
    DSAContext c{};
    c.locals = &locals;
    DSAContext* saved = CurrentDSAContext;
    CurrentDSAContext = &c;
    SetTextRegister(2, "HELLO", 5);
    DSAPush(2);
    DSAPush(0x10005);
    RunAmpersandWord(121);
    DSAPush(2);
    DSAPush(5);
    RunAmpersandWord(121);
    DSAPush(11);
    DSAPush(6);
    RunAmpersandWord(121);
    CurrentDSAContext = saved;
    for (char*& r : c.textRegisters) FreeAndClear(r);
    const char* text = nullptr;
    EXPECT_EQ(FindKeyedText(5, &text), 5);
    EXPECT_EQ(std::string(text, 5), "HELLO");
    EXPECT_EQ(FindKeyedText(6, &text), -1);
    uint8_t* data = nullptr;
    EXPECT_LT(FindKeyedRecord(0x0A010005u, &data), 0);
}

TEST_F(GameWordsTest, MemberWordsReachTheGroupAtALocation) {
    RN group = PlaceTestObject(DBMonsterGroup, 0, 6, 6);
    uint8_t* g = GetGroupRecord(group);
    SetRecordWord(g, 1, RNeof);
    g[4] = 3;
    g[5] = 0 | (1 << 2);  // members at positions 0 and 1
    g[14] = 1 << 5;       // two members
    SetRecordWord(g, 3, 40);
    SetRecordWord(g, 4, 41);
    SetCurrentLevel(1);
    Eval({At(0, 6, 6), 1}, {95});
    EXPECT_EQ((g[14] >> 5) & 3, 0);
    Eval({At(0, 20, 6), 1}, {95});  // no such square: nothing
    EXPECT_EQ(d.CurrentLevel, 1);
}

TEST_F(GameWordsTest, MoveTakesItsSourceFromTheDeepestFiveValues) {
    RN a = PlaceTestObject(DBScroll, 0, 2, 2);
    RN b = PlaceTestObject(DBScroll, 0, 2, 2);
    RN c = PlaceTestObject(DBScroll, 0, 2, 2);
    std::vector<RN> order;
    for (RN o = FirstObjectOnSquare(0, 2, 2); o != RNeof; o = GetNextObject(o)) order.push_back(o);
    (void)a, (void)b, (void)c;
    SetCurrentLevel(0);
    // Source: square, scrolls, its own position, the location, skip 1; destination: the hand.
    EXPECT_EQ(Eval({1, 1 << DBScroll, -1, At(0, 2, 2), 1, 2, 0, 0, 0, 0}, {73}),
              std::vector<int32_t>{});
    EXPECT_EQ(d.HandObject, order[1]);
    // A failed check changes nothing and leaves nothing on the stack.
    EXPECT_EQ(Eval({1, 1 << DBScroll, -1, At(0, 2, 2), 0, 2, 0, 0, 0, 0}, {73}),
              std::vector<int32_t>{});
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 2), order[0]);
}
