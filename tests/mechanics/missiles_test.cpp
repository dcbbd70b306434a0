#include "mechanics/missiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tests/support/database_fixture.h"

namespace {

using Missiles = DatabaseTest;

// A missile carrying `payload`, not on any square, at position 3.
RN Missile(RN payload) {
    RN missile = NewTestObject(DBMissile);
    WriteRN(GetMissileRecord(missile) + 2, payload);
    SetObjectPosition(missile, 3);
    return missile;
}

// Ending a missile: its object goes to the square at the missile's position, or to the end of a
// given list; a spell goes nowhere; the record is freed either way.
TEST_F(Missiles, DeleteMissileHandsOnWhatItCarries) {
    RN dagger = NewTestObject(DBWeapon);
    RN missile = Missile(dagger);
    DeleteMissile(missile, nullptr, 2, 5);
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 5), dagger);
    EXPECT_EQ(GetObjectPosition(dagger), 3);
    EXPECT_EQ(GetRecordType(missile), kNoDatabaseType);

    uint8_t head[2];
    WriteRN(head, RNeof);
    RN first = NewTestObject(DBWeapon);
    DeleteMissile(Missile(first), head, 0, 0);
    EXPECT_EQ(ReadRN(head), first);
    RN second = NewTestObject(DBMisc);
    DeleteMissile(Missile(second), head, 0, 0);
    EXPECT_EQ(GetNextObject(first), second);
    EXPECT_EQ(GetNextObject(second), RNeof);

    RN spell = Missile(0xFF82);
    DeleteMissile(spell, nullptr, 4, 4);
    EXPECT_EQ(FirstObjectOnSquare(0, 4, 4), RNeof);
}

// Only the missile's own timer is deleted: a record whose timer index names another entry
// leaves that entry queued.
TEST_F(Missiles, DeleteMissileTimerTakesOnlyTheMissilesOwnTimer) {
    RN missile = Missile(RNeof);
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    entry[4] = 48;
    WriteLE16(entry + 6, missile);
    const int own = AddTimer(entry);
    WriteLE16(entry + 6, 0x0123);
    const int other = AddTimer(entry);
    WriteLE16(GetMissileRecord(missile) + 6, static_cast<uint16_t>(other));
    DeleteMissileTimer(missile);
    EXPECT_EQ(d.timerCount, 2);
    WriteLE16(GetMissileRecord(missile) + 6, static_cast<uint16_t>(own));
    DeleteMissileTimer(missile);
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(ReadLE16(TimerEntryAddress(other) + 6), 0x0123);
}

// A flying missile on level 0: the fixture keeps the party on level 1 unless a test brings it
// here, so that groups keep their positions in their records.
class MissileFlight : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::memset(DatabaseGameTables.monsterDescriptors, 0,
                    sizeof DatabaseGameTables.monsterDescriptors);
        const int16_t dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        std::memcpy(DatabaseGameTables.dx, dx, sizeof dx);
        std::memcpy(DatabaseGameTables.dy, dy, sizeof dy);
        // Weapon kind 0 weighs 4 and has kinetic energy 10; kind 8 (an arrow) weighs 1.
        d.Item559[kItem559WeaponTable + 0] = 4;
        d.Item559[kItem559WeaponTable + 3] = 10;
        d.Item559[kItem559WeaponTable + 6 * 8] = 1;
        d.Time = 100;
        d.PartyLevel = 1;
        d.PartyX = 0;
        d.PartyY = 0;
        d.ChampionCount = 0;
        CurrentDoorTypeWords[0] = 0x0010;  // resistance 16
        CurrentDoorTypeWords[1] = 0x0210;  // resistance 16, lets objects and later spells through
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    // A missile carrying `thing` on (x, y) at `position`, flying in `direction`, with its move
    // timer of `type` queued for the current tick.
    RN Launch(RN thing, int x, int y, int position, int direction, int energy, int loss,
              int type = TT_MISSILE, int attack = 255) {
        RN m = NewTestObject(DBMissile);
        uint8_t* r = GetMissileRecord(m);
        WriteRN(r + 2, thing);
        r[4] = static_cast<uint8_t>(energy);
        r[5] = static_cast<uint8_t>(attack);
        SetObjectPosition(m, position);
        AddObjectToCell(m, RNeof, x, y);
        uint8_t e[kTimerEntrySize];
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, d.Time, 0);
        e[4] = static_cast<uint8_t>(type);
        WriteLE16(e + 6, m);
        WriteLE16(e + 8, static_cast<uint16_t>(x | y << 5 | direction << 10 | loss << 12));
        SetRecordWord(r, 3, AddTimer(e));
        return m;
    }
    // Runs the missile's due timer; false when none was queued.
    bool Step() {
        if (d.timerCount == 0) return false;
        uint8_t e[kTimerEntrySize];
        int32_t index = 0;
        GetNextTimer(e, &index);
        if (e[4] == TT_MISSILE || e[4] == TT_MISSILE_LAUNCH) ProcessMissileTimer(e);
        ++d.Time;
        return true;
    }
    static RN Weapon(int kind) {
        RN w = NewTestObject(DBWeapon);
        SetRecordWord(GetWeaponRecord(w), 1, static_cast<uint16_t>(kind));
        return w;
    }
    static bool Gone(RN rn) { return GetRecordType(rn) == kNoDatabaseType; }
    static RN FirstOfType(int x, int y, int type) {
        for (RN o = GetFirstObject(x, y); o != RNeof; o = GetNextObject(o))
            if (GetRecordType(o) == type) return o;
        return RNeof;
    }
    // A group of creature type 0 with `members` members on (x, y), all at position 0..3 in turn,
    // each with `hp` hit points.
    uint8_t* Group(int x, int y, int members, int hp, int type = 0) {
        RN rn = PlaceTestObject(DBMonsterGroup, 0, x, y);
        uint8_t* g = GetGroupRecord(rn);
        g[4] = static_cast<uint8_t>(type);
        g[5] = 0xE4;  // member i at position i
        g[14] = static_cast<uint8_t>((members - 1) << 5);
        for (int m = 0; m < 4; ++m)
            SetRecordWord(g, 3 + m, m < members ? static_cast<uint16_t>(hp) : 0xFFFF);
        DatabaseGameTables.monsterDescriptors[kMonsterDescriptorSize * type + 6] = 10;
        DatabaseGameTables.monsterDescriptors[kMonsterDescriptorSize * type + 8] = 64;
        return g;
    }
    void Champion(int cell, uint16_t hp) {
        ::Champion* c = ChampionAt(d.ChampionCount++);
        c->hp = hp;
        c->maxHP = hp;
        c->cell = static_cast<uint8_t>(cell);
        for (RN& slot : c->slots) slot = RNnul;
    }
};

// A missile flies a half square a tick: from the back half to the front half of its square,
// then into the next square's back half, each step queued one tick later with its energy and
// attack lowered by the loss.
TEST_F(MissileFlight, AMissileCrossesEachSquareInTwoSteps) {
    RN dagger = Weapon(0);
    RN m = Launch(dagger, 2, 2, 0, 1, 50, 2, TT_MISSILE, 100);  // west half, flying east
    ASSERT_TRUE(Step());
    EXPECT_EQ(GetObjectPosition(m), 1);  // the front half of the same square
    EXPECT_EQ(FirstOfType(2, 2, DBMissile), m);
    EXPECT_EQ(GetMissileRecord(m)[4], 48);
    EXPECT_EQ(GetMissileRecord(m)[5], 98);
    ASSERT_EQ(d.timerCount, 1);
    const uint8_t* e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(RecordWord(GetMissileRecord(m), 3), d.timerHeap[0]);
    EXPECT_EQ(TimerTime(e), 101u);
    EXPECT_EQ(ReadLE16(e + 8), 2 | 2 << 5 | 1 << 10 | 2 << 12);
    ASSERT_TRUE(Step());
    EXPECT_EQ(FirstOfType(2, 2, DBMissile), RNeof);
    EXPECT_EQ(FirstOfType(3, 2, DBMissile), m);
    EXPECT_EQ(GetObjectPosition(m), 0);
    e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(ReadLE16(e + 8), 3 | 2 << 5 | 1 << 10 | 2 << 12);
    EXPECT_EQ(e[4], TT_MISSILE);
}

// Energy 5 and a loss of 5: the missile ends on its first normal step and its dagger drops where
// it flew, at the missile's position; a first move (type 48) loses nothing.
TEST_F(MissileFlight, AMissileOutOfEnergyDropsWhatItCarries) {
    RN dagger = Weapon(0);
    RN m = Launch(dagger, 4, 4, 3, 0, 5, 5, TT_MISSILE_LAUNCH);  // the back half
    ASSERT_TRUE(Step());
    EXPECT_EQ(GetMissileRecord(m)[4], 5);
    EXPECT_EQ(TimerEntryAddress(d.timerHeap[0])[4], TT_MISSILE);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(d.timerCount, 0);
    EXPECT_EQ(FirstOfType(4, 4, DBWeapon), dagger);
    EXPECT_EQ(GetObjectPosition(dagger), 0);
}

// A first move never hits on the launch square: the party standing there is passed; a normal
// step onto the party's square hits the champion at the missile's position.
TEST_F(MissileFlight, AFirstMoveSparesThePartyOnItsStartingSquare) {
    d.PartyLevel = 0;
    d.PartyX = 5;
    d.PartyY = 5;
    Champion(1, 100);
    Launch(Weapon(0), 5, 5, 0, 0, 100, 0, TT_MISSILE_LAUNCH);
    ASSERT_TRUE(Step());
    EXPECT_EQ(d.PendingDamage[0], 0);
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    RN m = Launch(Weapon(0), 5, 5, 1, 0, 100, 0, TT_MISSILE);
    ASSERT_TRUE(Step());
    EXPECT_GT(d.PendingDamage[0], 0);
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(d.timerCount, 0);
}

// Walls end a missile: a thrown dagger drops in front of the wall; a fireball bursts into a
// cloud of its energy there; a lightning bolt's cloud has half its energy, and none comes of a
// bolt of energy 1.
TEST_F(MissileFlight, AWallStopsAMissileAndSpellsBurstIntoClouds) {
    SetTestSquare(0, 6, 2, SquareWall << 5);
    RN dagger = Weapon(0);
    RN m = Launch(dagger, 5, 2, 1, 1, 100, 0);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(FirstOfType(5, 2, DBWeapon), dagger);
    const struct {
        RN spell;
        int energy;
        int cloudStrength;  // -1 none
    } cases[] = {{0xFF80, 90, 90}, {0xFF82, 100, 50}, {0xFF82, 1, -1}};
    for (const auto& c : cases) {
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
        RN cloud = FirstOfType(5, 3, DBCloud);
        if (cloud != RNeof) {
            RemoveObjectFromCell(cloud, 5, 3);
            FreeRecord(GetCloudRecord(cloud));
        }
        SetTestSquare(0, 6, 3, SquareWall << 5);
        m = Launch(c.spell, 5, 3, 2, 1, c.energy, 0);
        ASSERT_TRUE(Step());
        EXPECT_TRUE(Gone(m));
        cloud = FirstOfType(5, 3, DBCloud);
        if (c.cloudStrength < 0) {
            EXPECT_EQ(cloud, RNeof) << c.energy;
        } else {
            ASSERT_NE(cloud, RNeof) << c.energy;
            EXPECT_EQ(RecordWord(GetCloudRecord(cloud), 1) >> 8, c.cloudStrength);
            EXPECT_EQ(RecordWord(GetCloudRecord(cloud), 1) & 0x7F, c.spell & 0x7F);
        }
    }
}

// A dagger hurts the member at the missile's position: damage × 64 / defence (defence 64 here,
// and a defence of 0 counts as 1 instead of dividing by zero).
TEST_F(MissileFlight, AMissileHurtsTheMemberAtItsPosition) {
    uint8_t* g = Group(3, 3, 4, 500);
    RN m = Launch(Weapon(0), 3, 3, 2, 0, 60, 0);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(RecordWord(g, 3), 500);
    EXPECT_LT(RecordWord(g, 5), 500);
    EXPECT_EQ(RecordWord(g, 6), 500);
    DatabaseGameTables.monsterDescriptors[8] = 0;
    const uint16_t before = RecordWord(g, 6);
    Launch(Weapon(0), 3, 3, 3, 0, 60, 0);
    ASSERT_TRUE(Step());
    EXPECT_LT(RecordWord(g, 6), before);
}

// An arrow that leaves the creature alive ends in its possessions when the creature absorbs
// such weapons; a dagger (kind 0) falls to the floor.
TEST_F(MissileFlight, AnAbsorbingCreatureKeepsTheArrow) {
    uint8_t* g = Group(3, 3, 1, 5000);
    WriteLE16(DatabaseGameTables.monsterDescriptors + 2, 0x0400);
    RN arrow = Weapon(8);
    Launch(arrow, 3, 3, 0, 0, 40, 0);
    ASSERT_TRUE(Step());
    EXPECT_EQ(ReadRN(g + 2), arrow);
    EXPECT_EQ(FirstOfType(3, 3, DBWeapon), RNeof);
    RN dagger = Weapon(0);
    Launch(dagger, 3, 3, 0, 0, 40, 0);
    ASSERT_TRUE(Step());
    EXPECT_EQ(FirstOfType(3, 3, DBWeapon), dagger);
    EXPECT_EQ(GetNextObject(arrow), RNeof);
}

// Fire feeds creature type 11: the member heals by the damage, to at most 1000, and no cloud
// comes of it. A non-material creature lets a dagger fly on.
TEST_F(MissileFlight, FireHealsTypeElevenAndObjectsPassTheNonMaterial) {
    uint8_t* g = Group(3, 3, 1, 990, 11);
    RN m = Launch(0xFF80, 3, 3, 0, 0, 200, 0);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(RecordWord(g, 3), 1000);
    EXPECT_EQ(FirstOfType(3, 3, DBCloud), RNeof);

    uint8_t* ghost = Group(6, 6, 1, 100, 2);
    WriteLE16(DatabaseGameTables.monsterDescriptors + 2 * kMonsterDescriptorSize + 2, 0x0040);
    m = Launch(Weapon(0), 6, 6, 3, 0, 100, 0);
    ASSERT_TRUE(Step());
    EXPECT_FALSE(Gone(m));
    EXPECT_EQ(RecordWord(ghost, 3), 100);
}

// A closed door on the missile's square: a strong enough blow breaks a bashable door; a door
// type that lets things through lets a dispell pass; the opening spell toggles a door that
// answers to it.
TEST_F(MissileFlight, DoorsAreBashedPassedOrToggled) {
    SetTestSquare(0, 2, 5, SquareDoor << 5 | 4);
    RN door = PlaceTestObject(DBDoor, 0, 2, 5);
    SetRecordWord(GetDoorRecord(door), 1, 0x0100);  // bashable, kind 0
    RN m = Launch(Weapon(0), 2, 5, 3, 0, 255, 0);   // the back half of the door square
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(GetCellFlags(2, 5) & 7, 5);

    SetTestSquare(0, 3, 5, SquareDoor << 5 | 4);
    door = PlaceTestObject(DBDoor, 0, 3, 5);
    SetRecordWord(GetDoorRecord(door), 1, 0x0041);  // kind 1, answers the opening spell
    m = Launch(0xFF83, 3, 5, 3, 0, 100, 0);
    ASSERT_TRUE(Step());
    EXPECT_FALSE(Gone(m));  // the dispell passes through
    EXPECT_EQ(GetObjectPosition(m), 0);
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    m = Launch(0xFF84, 3, 5, 3, 0, 100, 0);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    bool toggle = false;
    for (int i = 0; i < d.timerCount; ++i) {
        const uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
        if (e[4] == TT_DOOR_MESSAGE && e[6] == 3 && e[7] == 5 && e[9] == 2 &&
            TimerTime(e) == d.Time)
            toggle = true;
    }
    EXPECT_TRUE(toggle);
}

// A door type that lets objects through lets a fast object pass when its object information
// allows it (word 2 bit 8); without that bit the object strikes the door.
TEST_F(MissileFlight, AFastObjectPassesADoorThatLetsObjectsThrough) {
    SetTestSquare(0, 4, 5, SquareDoor << 5 | 4);
    RN door = PlaceTestObject(DBDoor, 0, 4, 5);
    SetRecordWord(GetDoorRecord(door), 1, 0x0001);  // kind 1: lets things through; not bashable
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 23 + 4, 0x0100);  // weapon kind 0 may pass
    RN m = Launch(Weapon(0), 4, 5, 3, 0, 255, 0);
    ASSERT_TRUE(Step());
    EXPECT_FALSE(Gone(m));
    while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 23 + 4, 0);
    m = Launch(Weapon(0), 4, 5, 2, 0, 255, 0);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Gone(m));
    EXPECT_EQ(GetCellFlags(4, 5) & 7, 4);  // the door holds
}

// A fire potion thrown against a wall bursts into a fireball of its own strength; the potion is
// used up with the missile. Only a lightning bolt's halved strength can come to nothing: a fire
// potion of strength 0 still bursts into a fireball cloud (of strength 0).
TEST_F(MissileFlight, AFirePotionBurstsIntoAFireballOfItsStrengthEvenOfNone) {
    for (int strength : {80, 0}) {
        SCOPED_TRACE("strength " + std::to_string(strength));
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
        SetTestSquare(0, 6, 4, SquareWall << 5);
        RN potion = NewTestObject(DBPotion);
        SetRecordWord(GetPotionRecord(potion), 1, static_cast<uint16_t>(19 << 8 | strength));
        RN m = Launch(potion, 5, 4, 2, 1, 30, 0);
        ASSERT_TRUE(Step());
        EXPECT_TRUE(Gone(m));
        EXPECT_TRUE(Gone(potion));
        const RN cloud = FirstOfType(5, 4, DBCloud);
        ASSERT_NE(cloud, RNeof);
        EXPECT_EQ(RecordWord(GetCloudRecord(cloud), 1) & 0x7F, 0);
        EXPECT_EQ(RecordWord(GetCloudRecord(cloud), 1) >> 8, strength);
        EXPECT_EQ(FirstOfType(5, 4, DBPotion), RNeof);
        RemoveObjectFromCell(cloud, 5, 4);
        FreeRecord(GetCloudRecord(cloud));
    }
}

TEST_F(MissileFlight, BashDoorNeedsTheRightFlagEnoughForceAndAClosedDoor) {
    SetTestSquare(0, 1, 1, SquareDoor << 5 | 4);
    RN door = PlaceTestObject(DBDoor, 0, 1, 1);
    uint8_t* r = GetDoorRecord(door);
    SetRecordWord(r, 1, 0x0080);  // burns, cannot be bashed
    EXPECT_FALSE(BashDoor(1, 1, 100, 0, 0));
    EXPECT_FALSE(BashDoor(1, 1, 15, 1, 0));  // below the resistance of 16
    EXPECT_TRUE(BashDoor(1, 1, 16, 1, 0));
    EXPECT_EQ(GetCellFlags(1, 1) & 7, 5);
    EXPECT_FALSE(BashDoor(1, 1, 100, 1, 0));  // already destroyed
    SetTestSquare(0, 1, 1, SquareDoor << 5 | kObjectsPresentBit | 2);
    SetRecordWord(r, 1, 0x0100);
    EXPECT_FALSE(BashDoor(1, 1, 100, 0, 0));  // half open
    SetTestSquare(0, 1, 1, SquareDoor << 5 | kObjectsPresentBit | 4);
    EXPECT_TRUE(BashDoor(1, 1, 100, 0, 7));  // breaks 7 ticks later
    EXPECT_EQ(GetCellFlags(1, 1) & 7, 4);
    ASSERT_EQ(d.timerCount, 1);
    const uint8_t* e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(e[4], TT_DOOR_DESTROY);
    EXPECT_EQ(TimerTime(e), d.Time + 7);
    EXPECT_FALSE(BashDoor(2, 2, 100, 0, 0));  // no door there
}

// The attack type and poison a missile's damage leaves, and the draw order of a thrown
// object's damage: a = kinetic energy of its class + weight / 2, n = (a + energy) / 16 + 1,
// m = Random0To3 + n + RandomBelow(n / 2 + 1), answer max(m / 2, m - (32 - attack / 8)).
TEST_F(MissileFlight, MissileDamageFollowsItsFormula) {
    const struct {
        RN thing;
        int type;
        int poison;  // -1: the energy
        int result;  // -1: any
    } spells[] = {{0xFF80, 1, 0, -1}, {0xFF82, 7, 0, -1}, {0xFF83, 5, 0, 0}, {0xFF86, 5, -1, 1}};
    for (const auto& s : spells) {
        RN m = Launch(s.thing, 1, 1, 0, 0, 77, 0);
        const int32_t r = ComputeMissileDamage(m, s.thing);
        EXPECT_EQ(MissileAttackType, s.type) << std::hex << s.thing;
        EXPECT_EQ(MissilePoison, s.poison < 0 ? 77 : s.poison) << std::hex << s.thing;
        if (s.result >= 0) {
            EXPECT_EQ(r, s.result) << std::hex << s.thing;
        }
    }
    RN m = Launch(0xFF81, 1, 1, 0, 0, 77, 0);
    ComputeMissileDamage(m, 0xFF81);
    EXPECT_GE(MissilePoison, 10);
    EXPECT_LE(MissilePoison, 25);

    RN dagger = Weapon(0);
    for (const int attack : {255, 40, 0}) {
        m = Launch(dagger, 1, 1, 0, 0, 60, 0, TT_MISSILE, attack);
        const uint32_t state = d.RandomNumber;
        const int32_t r = ComputeMissileDamage(m, dagger);
        EXPECT_EQ(MissileAttackType, 3);
        const uint32_t after = d.RandomNumber;
        d.RandomNumber = state;
        const int32_t n = (10 + 4 / 2 + 60) / 16 + 1;
        int32_t mm = static_cast<int32_t>(Random0To3()) + n;
        mm += static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(n / 2 + 1)));
        EXPECT_EQ(r, std::max(mm / 2, mm - (32 - attack / 8))) << attack;
        EXPECT_EQ(d.RandomNumber, after);
    }
}

// The position-order rows: the positions of a square as seen from its neighbour, the near two
// first, led by the one on the looker's side.
TEST_F(MissileFlight, SelectPositionOrderPicksTheRowOfTheDirectionAndSide) {
    const struct {
        int bx, by, side;
        uint8_t order[4];
    } cases[] = {
        {5, 4, 0, {0, 1, 3, 2}}, {5, 4, 2, {1, 0, 2, 3}}, {6, 5, 0, {1, 2, 0, 3}},
        {6, 5, 3, {2, 1, 3, 0}}, {5, 6, 3, {3, 2, 0, 1}}, {5, 6, 1, {2, 3, 1, 0}},
        {4, 5, 1, {0, 3, 1, 2}}, {4, 5, 2, {3, 0, 2, 1}},
    };
    for (const auto& c : cases) {
        uint8_t order[4] = {};
        SelectPositionOrder(order, 5, 5, c.bx, c.by, c.side);
        EXPECT_EQ(std::memcmp(order, c.order, 4), 0) << c.bx << "," << c.by << " " << c.side;
    }
}

}  // namespace
