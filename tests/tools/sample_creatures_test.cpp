// The sample creatures the party meets make a fair fight: their blows hurt a champion of the
// sample adventure, but no blow takes half of the weakest champion's hit points.
#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr int kDescriptorsOffset = 676;

class SampleCreaturesTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        SampleGraphics g;
        g.creatureTables.assign(kSampleCreatureTablesBytes, 0);
        g.interfaceTables.assign(kSampleInterfaceTablesBytes, 0);
        AddCreatureGraphics(g);
        // The descriptors as the loader leaves them: their words in native order.
        std::memcpy(DatabaseGameTables.monsterDescriptors, &g.creatureTables[kDescriptorsOffset],
                    sizeof DatabaseGameTables.monsterDescriptors);
        for (int t = 0; t < kMonsterDescriptorCount; ++t)
            for (int w : {2, 4, 14, 16, 18, 20}) {
                uint8_t* p = DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * t + w;
                const uint8_t hi = p[0];
                p[0] = p[1];
                p[1] = hi;
            }
        std::memcpy(d.Item562, g.interfaceTables.data(), g.interfaceTables.size());
        // The deep: experience multiplier 3.
        LevelDescriptorOf(0)[13] = 3 << 4;
        SetCurrentLevel(0);
        d.PartyLevel = 0;
        d.PartyX = 9;
        d.PartyY = 5;
        d.ChampionCount = 1;
        d.PartySleeping = 0;
    }
    void TearDown() override {
        d.ChampionCount = 0;
        DatabaseTest::TearDown();
    }
    // The weakest fighter of the sample: ISWEN, 60 hit points.
    void Iswen() {
        Champion* c = ChampionAt(0);
        std::memset(c, 0, sizeof *c);
        c->hp = c->maxHP = 60;
        c->cell = 0;
        const uint8_t attributes[7] = {45, 35, 44, 58, 38, 50, 40};
        for (int a = 0; a < 7; ++a)
            c->attributes[a][0] = c->attributes[a][1] = c->attributes[a][2] = attributes[a];
        for (RN& s : c->slots) s = 0xFFFF;
        d.PendingDamage[0] = 0;
    }
};

TEST_F(SampleCreaturesTest, GnawersAndSkeletonsHurtButDoNotSlayAtOneBlow) {
    for (int type : {17, 12}) {
        RN rn = PlaceTestObject(DBMonsterGroup, 0, 9, 6);
        uint8_t* group = GetGroupRecord(rn);
        group[4] = static_cast<uint8_t>(type);
        int hits = 0, total = 0, strongest = 0;
        d.RandomNumber = 4242;
        for (int blow = 0; blow < 2000; ++blow) {
            Iswen();
            const int dealt = MonsterAttackChampion(group, 0);
            if (dealt > 0) ++hits;
            total += dealt;
            strongest = dealt > strongest ? dealt : strongest;
        }
        EXPECT_GT(hits, 400) << type;        // most blows that land hurt
        EXPECT_LT(hits, 1800) << type;       // and some are dodged or miss
        EXPECT_LT(total / 2000, 8) << type;  // a few hit points a blow on average
        EXPECT_LT(strongest, 30) << type;    // never half of the weakest champion
        // A blow that armour and wounds count against (sharp teeth and blades).
        EXPECT_EQ(DatabaseGameTables.monsterDescriptors[kMonsterDescriptorSize * type + 24], 4)
            << type;
        RemoveObjectFromCell(rn, 9, 6);
        FreeRecord(group);
    }
}

TEST_F(SampleCreaturesTest, AGnawersBiteCountsTheChampionsDefence) {
    RN rn = PlaceTestObject(DBMonsterGroup, 0, 9, 6);
    uint8_t* group = GetGroupRecord(rn);
    group[4] = 17;
    int totals[2] = {};
    for (int shielded = 0; shielded < 2; ++shielded) {
        d.RandomNumber = 777;
        for (int blow = 0; blow < 2000; ++blow) {
            Iswen();
            ChampionAt(0)->shieldStrength = shielded ? 80 : 0;  // 40 more defence on every part
            totals[shielded] += MonsterAttackChampion(group, 0);
        }
    }
    EXPECT_LT(totals[1], totals[0] * 85 / 100);
    RemoveObjectFromCell(rn, 9, 6);
    FreeRecord(group);
}

}  // namespace
