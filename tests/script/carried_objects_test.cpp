// Searching what a champion or an object carries: object names, counts of a base icon across
// slots and chests, the hand of the leader, and damaged chest lists.
#include <gtest/gtest.h>

#include <vector>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"
#include "tests/support/database_fixture.h"

namespace {

constexpr int kIcon = 7;

class CarriedObjectsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        ResetDSAEngine();
        context = DSAContext{};
        context.setNewState = -1;
        context.objectId = -1;
        context.delay = -1;
        CurrentDSAContext = &context;
        // Misc kind 0 and weapon kind 0 share the base icon; misc kind 1 has another.
        WriteLE16(DatabaseGameTables.objectInfo + 6 * 127, kIcon);
        WriteLE16(DatabaseGameTables.objectInfo + 6 * 128, kIcon + 1);
        WriteLE16(DatabaseGameTables.objectInfo + 6 * 23, kIcon);
        for (int i = 0; i < 4; ++i)
            for (RN& s : ChampionAt(i)->slots) s = RNnul;
        d.HandObject = RNnul;
        d.LeaderIndex = 0;
    }
    void TearDown() override {
        CurrentDSAContext = nullptr;
        ResetDSAEngine();
        DatabaseTest::TearDown();
    }
    RN Item(int type, int kind) {
        RN rn = NewTestObject(type);
        SetRecordWord(GetRecordAddress(rn), 0, RNeof);
        SetRecordWord(GetRecordAddress(rn), 1, static_cast<uint16_t>(kind));
        return rn;
    }
    // A chest holding `contents` in list order.
    RN Chest(const std::vector<RN>& contents) {
        RN chest = NewTestObject(DBChest);
        uint8_t* r = GetChestRecord(chest);
        SetRecordWord(r, 0, RNeof);
        SetRecordWord(r, 1, contents.empty() ? RNeof : contents[0]);
        for (size_t i = 0; i < contents.size(); ++i)
            SetRecordWord(GetRecordAddress(contents[i]), 0,
                          i + 1 < contents.size() ? contents[i + 1] : RNeof);
        return chest;
    }
    // Runs the search on a stack holding 0 and answers (result, top).
    std::pair<bool, int32_t> Search(int32_t owner, int32_t target) {
        context.depth = 0;
        DSAPush(0);
        bool found = SearchCarriedObjects(owner, target, MatchCarriedObject);
        EXPECT_EQ(context.depth, 1);
        return {found, context.stack[0]};
    }
    DSAContext context{};
};

TEST_F(CarriedObjectsTest, ObjectNamesAndIconCounts) {
    RN coin = Item(DBMisc, 0);
    RN sword = Item(DBWeapon, 0);
    RN gem = Item(DBMisc, 1);
    RN deep = Item(DBMisc, 0);
    RN inner = Chest({deep});
    RN outer = Chest({gem, inner, coin});
    RN lone = Item(DBMisc, 0);
    Champion* c = ChampionAt(1);
    c->slots[2] = sword;
    c->slots[5] = outer;
    ChampionAt(0)->slots[0] = lone;

    struct Case {
        int32_t owner;
        int32_t target;
        bool found;
        int32_t top;
    };
    const Case cases[] = {
        // An object name: the hit gives true and raises the top by one.
        {coin, coin, true, 1},
        {coin, sword, false, 0},
        {outer, deep, true, 1},  // found two chests down
        {RNnul, coin, false, 0},
        // A champion owner (one's complement): the top becomes the slot holding it.
        {~1, sword, true, 2},
        {~1, deep, true, 5},
        {~1, lone, false, 0},
        {~4, sword, false, 0},  // no fifth champion
        // A negative target counts base icons across slots and nested chests.
        {~1, -kIcon, false, 3},
        {~1, -(kIcon + 1), false, 1},
        {outer, -kIcon, false, 2},
        {~2, -kIcon, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << k.owner << " target " << k.target);
        auto [found, top] = Search(k.owner, k.target);
        EXPECT_EQ(found, k.found);
        EXPECT_EQ(top, k.top);
    }
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(CarriedObjectsTest, LeaderHandIsSearchedAfterTheSlots) {
    RN coin = Item(DBMisc, 0);
    RN held = Item(DBMisc, 0);
    ChampionAt(0)->slots[29] = coin;
    d.HandObject = held;
    EXPECT_EQ(Search(~0, held), std::make_pair(true, 255));
    EXPECT_EQ(Search(~0, -kIcon), std::make_pair(false, 2));
    // Only the leader's search looks at the hand.
    d.LeaderIndex = 1;
    EXPECT_EQ(Search(~0, held), std::make_pair(false, 0));
    EXPECT_EQ(Search(~0, -kIcon), std::make_pair(false, 1));
    // Icon 0 is asked for as -1.
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 127, 0);
    EXPECT_EQ(Search(~0, -1), std::make_pair(false, 1));
}

TEST_F(CarriedObjectsTest, DamagedChestListsEndTheSearch) {
    // A chest inside itself, searched from a slot: the search ends without a hit.
    RN coin = Item(DBMisc, 0);
    RN chest = Chest({coin});
    SetRecordWord(GetRecordAddress(coin), 0, chest);
    ChampionAt(0)->slots[0] = chest;
    RN missing = Item(DBMisc, 1);
    auto [found, top] = Search(~0, missing);
    EXPECT_FALSE(found);
    EXPECT_EQ(top, 0);
    auto [counted, count] = Search(chest, -kIcon);
    EXPECT_FALSE(counted);
    EXPECT_GT(count, 0);
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(CarriedObjectsTest, ObjectOfAnotherKindIsRefused) {
    RN actuator = NewTestObject(DBActuator);
    RN chest = Chest({actuator});
    EXPECT_EQ(Search(chest, -kIcon), std::make_pair(false, 0));
    EXPECT_TRUE(ProgramStopping());
}

}  // namespace
