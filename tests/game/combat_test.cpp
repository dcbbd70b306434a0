/*
 * Checks the combat rules against exact numbers: experience, delays, stamina, mana, damage and
 * printed lines. The fixture puts the party on (4,4) facing north with one working row in the
 * attack table; a test then adds champions, sometimes places a creature in front, and either calls
 * a rule directly or runs a whole attack as a routine. All of this shares the state d and its one
 * random generator, so a test that needs a known outcome sets the seed just before the blow. One
 * test recomputes the blow draw by draw in a model that must keep step with the rules.
 */
#include "game/combat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/action_families.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/game_state.h"
#include "game/skills.h"
#include "mechanics/creatures.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"

namespace {

// Row numbers in the attack table. SetUp fills the blow's row with working values and leaves the
// coin's row at zero.
constexpr int kBlowType = 6;
constexpr int kCoinType = 5;

class CombatTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        std::memset(&DatabaseGameTables, 0, sizeof DatabaseGameTables);
        // Direction steps: north, east, south, west.
        const int16_t dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        // Direction 0 steps by (0,-1), so with the party on (4,4) facing north the square in front
        // is (4,3), where the tests put their creature.
        std::memcpy(DatabaseGameTables.dx, dx, sizeof dx);
        std::memcpy(DatabaseGameTables.dy, dy, sizeof dy);
        SetPartyLevel(0);
        SetCurrentLevel(0);
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 8; ++y) SetTestSquare(0, x, y, 1 << 5);
        d.PartyX = 4;
        d.PartyY = 4;
        d.PartyFacing = 0;
        d.LeaderIndex = -1;
        // With the last monster attack at 0, a test starts 1000 ticks after any fighting, which
        // halves the experience of a skill such as the swing.
        d.Time = 1000;
        d.LastMonsterAttackTime = 0;
        d.HandObject = kRNnul;
        std::memset(d.Item560, 0, sizeof d.Item560);
        // The blow: skill 6 (swing), 10 experience, stamina 4, strength 20, damage 40, delay 8.
        SetAttack(kBlowType, 10, 6, 0, 4, 20, 40, 8);
        SetAttack(kCoinType, 0, 0, 0, 0, 0, 0, 0);
        ResetCombat();
    }
    void TearDown() override {
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    // The table is stored column by column, one byte per attack type, so a value lies at column *
    // kAttackTypeCount + type. The order in values is the order of the columns. The first, passed
    // as time, is the experience: the blow's 10 comes back as an award in the tests below. Values
    // above 255 lose their high bits.
    static void SetAttack(int type, int time, int skill, int defense, int energy, int strength,
                          int damage, int delay) {
        const int values[7] = {time, skill, defense, energy, strength, damage, delay};
        for (int c = 0; c < 7; ++c)
            d.Item560[kItem560AttackTable + c * kAttackTypeCount + type] =
                static_cast<uint8_t>(values[c]);
    }
    // Champions are numbered in the order they are added, and that index is what Attack and the
    // rules take. Health 100, stamina 500, mana 40 and attributes of 60 are the base for the
    // numbers expected below.
    Champion* AddChampion(int cell) {
        const int i = d.ChampionCount++;
        Champion* c = ChampionAt(i);
        std::memset(c, 0, sizeof *c);
        std::snprintf(c->name, sizeof c->name, "C%d", i);
        c->hp = c->maxHP = 100;
        c->stamina = c->maxStamina = 500;
        c->mana = c->maxMana = 40;
        c->cell = static_cast<uint8_t>(cell);
        c->facing = 0;
        // 0xFFFF stands for no timer. The zero left by memset would be a timer index, and DelayEnd
        // would read a timer that the champion does not own.
        c->actionTimer = c->damageTimer = 0xFFFF;
        for (int a = 0; a < 7; ++a) c->attributes[a][0] = c->attributes[a][1] = 60;
        for (RN& s : c->slots) s = kRNnul;
        return c;
    }
    // A group of one creature of type 0 on (x, y), its member at every position.
    RN PlaceGroup(int x, int y) {
        RN g = PlaceTestObject(4, 0, x, y);
        uint8_t* r = GetRecordAddress(g);
        r[4] = 0;
        r[5] = 255;
        r[14] = 0;
        // The creature is of type 0, so its descriptor is the first in the table. The armour of
        // 20, the 30 in byte 12 and experience class 2 are repeated as constants in the
        // draw-by-draw test and must change together with it.
        uint8_t* desc = DatabaseGameTables.monsterDescriptors;
        desc[6] = 4;   // time per move
        desc[8] = 20;  // armour
        desc[12] = 30;
        WriteLE16(desc + 16, 0x0250);  // experience class 2, bravery 5
        // A strong creature, active on the party's level as the game keeps it there.
        SetRecordWord(r, 3, 5000);
        // The group has one creature, so only the first of the four health words holds a real
        // value.
        for (int m = 1; m < 4; ++m) SetRecordWord(r, 3 + m, 0xFFFF);
        // The active group table is allocated once; a second group placed in the same test goes
        // into the existing one.
        if (d.ActiveGroups == nullptr) {
            d.StartMode = 1;
            AllocateActiveGroups();
        }
        ActivateGroup(g, x, y);
        return g;
    }
    // The attack goes through the routine call, so the queued work is drained before the result is
    // read.
    int32_t Attack(int champion, int type) {
        CallRoutine2(kChampionAttackRoutine, champion, type);
        DrainWorkItems();
        return ResultInt();
    }
    // The tick at which the champion may act again, or 0 when no delay is running.
    static uint32_t DelayEnd(const Champion* c) {
        return c->actionTimer == 0xFFFF ? 0 : TimerTime(TimerEntryAddress(c->actionTimer));
    }
};

// The award depends on how recent the last monster attack is. After 200 ticks 10 becomes 5, and
// the level doubles it to 10. After 20 ticks 10 is doubled for combat and again for the level,
// adding 40 to make 50.
TEST_F(CombatTest, AdjustSkillsScalesByCombatAndTheLevel) {
    Champion* c = AddChampion(0);
    d.CurrentLevelDescriptor[13] = 0x20;  // multiplier 2
    d.LastMonsterAttackTime = 800;        // 200 quiet ticks: halved, doubled by the level
    AdjustSkills(0, 4, 10, 3);
    EXPECT_EQ(uint32_t{c->skills[4].experience}, 10u);
    EXPECT_EQ(uint32_t{c->skills[0].experience}, 10u);  // the class follows
    d.LastMonsterAttackTime = 980;                      // 20 ticks after an attack
    AdjustSkills(0, 4, 10, 3);
    EXPECT_EQ(uint32_t{c->skills[4].experience}, 50u);
    // A 16-bit award: 70000 adds 4464, and the temporary experience grows by 100.
    d.CurrentLevelDescriptor[13] = 0;
    // The award is cut to 16 bits, 70000 - 65536 = 4464. Skill 1 is itself a class, and the attack
    // 20 ticks ago does not double its award.
    AdjustSkills(0, 1, 70000, 3);
    EXPECT_EQ(uint32_t{c->skills[1].experience}, 4464u);
    EXPECT_EQ(c->skills[1].temporary, 100);
    AdjustSkills(0, 1, 0, 3);
    EXPECT_EQ(uint32_t{c->skills[1].experience}, 4464u);
}

// One point takes the experience from 1999 to 2000, which is just enough for the next mastery. The
// mana limit stops at 900 however much was rolled, while the health gain is random and so is
// checked as a range of 4 to 6.
TEST_F(CombatTest, GainLevelCapsTheWizardsManaAndQueuesTheMessage) {
    Champion* c = AddChampion(0);
    c->maxMana = 895;
    c->skills[3].experience = 1999;  // mastery 3; one more point makes 4
    const int hp = c->maxHP;
    AddToSkill(0, 3, 1);
    EXPECT_EQ(c->maxMana, 900);
    EXPECT_GE(c->maxHP, hp + 4);
    EXPECT_LE(c->maxHP, hp + 6);
    ASSERT_NE(GlobalPrintLineQueue.head, nullptr);
    // The message is queued in coloured pieces, one node each. Joining them with bars lets the
    // search check where one piece ends as well as the words.
    std::string lines;
    for (PrintLineNode* n = GlobalPrintLineQueue.head; n != nullptr; n = n->next)
        lines += n->text, lines += '|';
    EXPECT_NE(lines.find("C0| JUST GAINED A |"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" LEVEL|"), std::string::npos);
}

TEST_F(CombatTest, ActionDelaysCombine) {
    Champion* c = AddChampion(0);
    d.Time = 100;
    SetActionDelay(0, 10);
    EXPECT_EQ(DelayEnd(c), 110u);
    EXPECT_NE(c->flags & 0x0008, 0);  // busy
    d.Time = 104;
    SetActionDelay(0, 10);
    // A new delay adds half of what is left of the old one: at 104 six ticks remain until 110, so
    // the end is 104 + 10 + 3 = 117. The old timer is replaced, which keeps the count at 1.
    EXPECT_EQ(DelayEnd(c), 117u);
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerEntryAddress(c->actionTimer)[4], kTimerActionDelay);
}

TEST_F(CombatTest, ProjectileSpellsPayAndLaunch) {
    Champion* c = AddChampion(1);
    RN spell;
    MakeSpellRN(&spell, 0);
    c->mana = 3;
    // A cost of 5 with 3 mana refuses the cast, and the mana must stay untouched.
    EXPECT_EQ(CastProjectileSpell(0, spell, 20, 5), 0);
    EXPECT_EQ(c->mana, 3);
    c->mana = 40;
    const int32_t timer = CastProjectileSpell(0, spell, 20, 5);
    ASSERT_GE(timer, 0);
    EXPECT_EQ(c->mana, 35);
    const uint8_t* entry = TimerEntryAddress(timer);
    EXPECT_EQ(entry[4], kTimerMissileMove);
    // The word at byte 8 of the timer entry carries the loss in its top four bits, and bytes 6 and
    // 7 name the missile.
    const uint16_t word = ReadLE16(entry + 8);
    EXPECT_EQ(word >> 12, 5);  // h = 5, loss 5; 20 is not below 20
    const RN missile = ReadLE16(entry + 6);
    const uint8_t* m = RecordOfRN(missile);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(RecordWord(m, 1), spell);
    EXPECT_EQ(m[4], 20);
    EXPECT_EQ(m[5], 90);
    EXPECT_EQ(GetObjectPosition(missile), 1);  // cell 1 facing north: the right front cell
}

// Swinging at an empty square still costs the champion: the delay and the experience are cut, the
// stamina is not.
TEST_F(CombatTest, ABlowWithNothingInFrontCostsFullStaminaHalfTheRest) {
    Champion* c = AddChampion(0);
    d.RandomNumber = 12345;
    EXPECT_EQ(Attack(0, kBlowType), 0);
    EXPECT_EQ(DelayEnd(c), 1004u);                        // half of 8
    EXPECT_EQ(uint32_t{c->skills[6].experience}, 2u);     // 10 / 2, halved again without combat
    EXPECT_TRUE(c->stamina == 496 || c->stamina == 495);  // 4 + RandomBit
}

TEST_F(CombatTest, ABackRowChampionBehindAFrontOneCannotReach) {
    AddChampion(0);
    AddChampion(3);  // behind champion 0 (facing north, cell 3 is behind cell 0)
    PlaceGroup(4, 3);
    // Set to 0 first, so that the -1 after a blow that cannot reach is known to come from this
    // attack.
    d.Word20264 = 0;
    EXPECT_EQ(Attack(1, kBlowType), 0);
    EXPECT_EQ(d.Word20264, -1);
    // With the front cell empty the blow goes out.
    ChampionAt(0)->hp = 0;
    d.Word20264 = 0;
    EXPECT_EQ(Attack(1, kBlowType), 1);
    EXPECT_GE(d.Word20264, 0);
}

TEST_F(CombatTest, AFixedGeneratorReproducesTheBlow) {
    AddChampion(0);
    PlaceGroup(4, 3);
    // Runs one blow from a given seed and returns its outcome with the number of draws it used.
    // The draw counter runs on between blows, so only the difference is comparable, and the old
    // action timer is dropped so that no delay carries over.
    auto blow = [&](uint32_t seed) {
        d.RandomNumber = seed;
        ChampionAt(0)->actionTimer = 0xFFFF;
        const uint32_t before = RandomDrawCount;
        Attack(0, kBlowType);
        return std::make_pair(static_cast<int>(d.Word20264), RandomDrawCount - before);
    };
    const auto first = blow(777);
    const auto again = blow(777);
    EXPECT_EQ(first, again);
    EXPECT_GT(first.second, 5u);
    bool differs = false;
    // Guards against a blow that ignores the seed; it stops at the first seed with another
    // outcome.
    for (uint32_t seed = 1; seed < 40 && !differs; ++seed) differs = blow(seed) != first;
    EXPECT_TRUE(differs);
}

// The blow's draws one by one, in the order the damage rules give them, from a copy of the
// generator: the quickness (dexterity + random 8, its two limits), the hit roll, the luck test
// when the roll fails, the force (the throwing distance, its share, the armour roll, the
// blow's roll), the small-blow rolls, the spread, the mastery bonus and the stamina cost.
struct BlowModel {
    uint32_t state;
    // One step of the generator. The low eight bits of the state are dropped, as the rules' own
    // draws do, and the whole state is kept for the next step.
    uint32_t Next() {
        state = AdvanceGenerator(state);
        return state >> 8;
    }
    // A range of 0 gives 0 without a draw. The spread relies on this: a force of 1 halves to 0,
    // and drawing there would put every later number out of step.
    int32_t Below(int32_t n) { return n == 0 ? 0 : static_cast<int32_t>((Next() & 0xFFFF) % n); }
    int32_t Four() { return static_cast<int32_t>(Next() & 3); }
    int32_t Bit() { return static_cast<int32_t>(Next() & 1); }
};

TEST_F(CombatTest, ABlowDrawsItsRandomNumbersInTheRulesOrder) {
    Champion* c = AddChampion(0);
    const RN group = PlaceGroup(4, 3);
    d.AttackTargetGroup = static_cast<int16_t>(group);
    d.CurrentLevelDescriptor[13] = 0x30;  // level difficulty 3
    const int32_t armour = 20, quicknessNeeded = 30, experienceClass = 2;
    const int32_t strengthRequired = 20, damageFactor = 40;
    PartyAttackHookRecord hook{};
    hook.location.level = -1;
    int hits = 0, misses = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // The group stays alive and the champion's luck as it was.
        SetRecordWord(GetRecordAddress(group), 3, 5000);
        c->attributes[kAttributeLuck][0] = 60;
        // The blow's parameters go in and out through this array: type, target square, group and
        // skill are set here, and damage, stamina and experience are read back from 25, 26 and 27.
        int32_t p[kPartyAttackParameters] = {};
        p[1] = kBlowType;
        p[2] = 4;
        p[3] = 3;
        p[4] = group;
        p[6] = 6;
        p[28] = 1;
        const int32_t mastery = DetermineMastery(0, 6);
        BlowModel m{seed};
        const int32_t q = 60 + m.Below(8);
        // With dexterity 60 the quickness is 30 to 33, so the limits of 1 to 8 and 93 to 100
        // cannot bite. They must still be drawn, or the rest of the sequence shifts.
        const int32_t low = m.Below(8) + 1, high = 100 - m.Below(8);
        const int32_t quickness = std::clamp(q / 2, low, high);
        // Gives 17 to 48. A quickness of 31 wins when the draw is 13 or less; otherwise, and only
        // then, one more draw gives a chance in four.
        const int32_t required = quicknessNeeded + m.Below(32) + 3 - 16;
        bool lands = quickness > required || m.Four() == 0;
        if (!lands) {
            const int32_t needed = 75 - strengthRequired;
            // The draw from 100 happens only when the bit is 1. If that fails, a draw from the
            // luck of 60 must exceed 55, which leaves 4 values in 60.
            lands = m.Bit() == 1 && m.Below(100) > needed;
            if (!lands) lands = m.Below(60) > needed;
        }
        int32_t damage = 0, stamina = 0, experience = 0;
        if (lands) {
            // The generator's state is lent to the real ThrowingDistance and taken back
            // afterwards, so the model need not know how many numbers it uses.
            d.RandomNumber = m.state;  // the throwing distance draws its own numbers
            const int32_t t = ThrowingDistance(0, 1);
            m.state = d.RandomNumber;
            int32_t d6 = 0, d7 = 0;
            if (t != 0) {
                const int32_t l = t + m.Below(t / 2 + 1);
                const int32_t d4 = m.Below(32) + armour + 3;
                // The armour is drawn before the blow's own roll. With l = 40, a roll of 10 and d4
                // = 30 the force is 40 * 40 / 32 + 10 - 30 = 30.
                d7 = damageFactor * l / 32 + m.Below(32) - d4;
                d6 = d7;
            }
            if (t == 0 || d6 < 2) {
                const int32_t l4 = m.Four();
                // A weak blow can still turn into a miss here, in one case of four, and then pays
                // the stamina of a miss.
                if (l4 == 0) lands = false;
                if (lands) {
                    d6 += m.Below(16);
                    if (d6 > 0 || m.Bit() == 1) {
                        d7 = l4 + m.Four();
                        if (m.Four() == 0) d7 += std::max(0, d6 + m.Below(16));
                    } else {
                        d7 = l4;
                    }
                }
            }
            if (lands) {
                // A force of 30 halves to 15; draws of 5 and 1 make 21, a draw of 9 makes 30, and
                // 30 / 4 + 2 + 1 gives 10 damage. The experience is then 10 * 2 / 16 + 3 = 4.
                d7 /= 2;
                d7 += m.Below(d7) + m.Four();
                if (d7 != 0) d7 += m.Below(d7);
                d7 = d7 / 4 + m.Four() + 1;
                if (m.Below(64) < mastery) d7 += 10;
                damage = std::max(0, d7);
                experience = damage * experienceClass / 16 + 3;
                stamina = m.Four() + 4;
            }
        }
        if (!lands) stamina = m.Bit() + 2;
        (lands ? hits : misses) += 1;

        // The real blow starts again from the same seed as the model.
        d.RandomNumber = seed;
        const int32_t answer = DeterminePhysicalAttackDamage(p, &hook, 0, strengthRequired,
                                                             damageFactor, false, nullptr);
        EXPECT_EQ(answer, damage) << "seed " << seed;
        EXPECT_EQ(p[25], damage) << "seed " << seed;
        EXPECT_EQ(p[26], stamina) << "seed " << seed;
        if (lands) {
            EXPECT_EQ(p[27], experience) << "seed " << seed;
        }
    }
    // The seeds cover blows that land and blows that miss.
    EXPECT_GT(hits, 5);
    EXPECT_GT(misses, 5);
}

TEST_F(CombatTest, TheCoinPrintsItsSide) {
    AddChampion(0);
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        d.RandomNumber = seed;
        // The side is decided by the second number drawn in the attack, so the generator is
        // advanced twice before its bit is read.
        const bool heads = (AdvanceGenerator(AdvanceGenerator(seed)) >> 8) & 1;
        ChampionAt(0)->actionTimer = 0xFFFF;
        while (PrintLineNode* n = TakePrintLineNode(&GlobalPrintLineQueue)) FreeMemory(n);
        Attack(0, kCoinType);
        ASSERT_NE(GlobalPrintLineQueue.head, nullptr);
        EXPECT_STREQ(GlobalPrintLineQueue.head->text,
                     heads ? "\nIT COMES UP HEADS" : "\nIT COMES UP TAILS");
        EXPECT_EQ(GlobalPrintLineQueue.head->colour, 4);
    }
}

TEST_F(CombatTest, AShieldWithTwoManaAndAHealWithFive) {
    Champion* c = AddChampion(0);
    c->mana = 2;
    // With too little mana the shield is still raised, but the answer is 0, all the mana goes and
    // the 280 ticks are halved: 1000 + 140 = 1140.
    EXPECT_EQ(RaisePartyShield(c, true, 280, true), 0);
    EXPECT_EQ(c->mana, 0);
    EXPECT_EQ(d.Party.Trailer.SpellShield, 4);
    ASSERT_EQ(d.timerCount, 1);
    uint8_t entry[kTimerEntrySize];
    int32_t index;
    GetNextTimer(entry, &index);
    EXPECT_EQ(entry[4], kTimerSpellShield);
    EXPECT_EQ(TimerTime(entry), 1140u);
    EXPECT_EQ(ReadLE16(entry + 6), 4);

    SetAttack(36, 0, 13, 0, 0, 0, 0, 0);
    c->mana = 5;
    c->hp = 80;
    c->skills[13].experience = 1000;  // mastery 3 (1000 with the class's 1000)
    c->skills[2].experience = 1000;
    Attack(0, 36);
    // At mastery 3 the 5 mana buy 9 points of health and are used up, though 11 are still missing.
    EXPECT_EQ(c->hp, 89);
    EXPECT_EQ(c->mana, 0);
}

}  // namespace
