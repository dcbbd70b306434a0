/*
 * Runs single creature steps and their helpers on a small dungeon and compares the timers, record
 * bytes and slot bytes they leave with worked values. A test writes a few descriptor bytes, places
 * a group, calls `MonsterAI` or a helper directly, then reads the queue back as plain structs. The
 * clock stands at 1000 unless a test moves it, so an expected time is 1000 plus a delay. Group
 * records, active slots, descriptors, the timer queue and the random state are shared through
 * globals, which is why tests that loop must clear timers and take their group off the map before
 * the next round.
 */
#include "mechanics/monster_ai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "mechanics/missiles.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "script/hooks.h"
#include "tests/support/database_fixture.h"

namespace {

// Returns a pointer into the shared table, so a byte written through it stays in force until the
// next `SetUp` clears the table. The type is not range checked.
uint8_t* Descriptor(int type) {
    return DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type;
}

// A decoded copy of a queue entry, which stays readable after `ClearTimers`. `byte8` is kept raw:
// where a step queued the earlier of two times, it holds the ticks from that time to the later
// one.
struct QueuedTimer {
    int type;
    uint32_t time;
    int level;
    int x;
    int y;
    int byte8;
};

class MonsterAITest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::memset(DatabaseGameTables.monsterDescriptors, 0,
                    sizeof DatabaseGameTables.monsterDescriptors);
        // Byte 6 is the time per move. Giving each type 10 lets a test that does not care about
        // speed use any type; 255 there would mean a creature that does not move.
        for (int t = 0; t < kMonsterDescriptorCount; ++t) Descriptor(t)[6] = 10;
        d.StartMode = 1;
        AllocateActiveGroups();
        ResetTurnMemory();  // each test is a game of its own
        // The low byte of 1000 is 232. Slots store move times as that low byte, so tests can
        // subtract up to 100 ticks from it without going below zero.
        d.Time = 1000;
        d.PartyLevel = 0;
        // The party stands on (9, 7), so a group placed on (8, 7) is its western neighbour and
        // finds it to the east.
        d.PartyX = 9;
        d.PartyY = 7;
        d.PartyFacing = 3;
        d.ChampionCount = 0;
        d.CreatureFreezeCountdown = 0;
        d.GameEnding = 0;
        d.DarknessLevel = 0;
        d.Party.Trailer.PartyInvisibility = 0;
        d.Party.Trailer.FootprintCount = 0;
        // A fixed start makes each run draw the same numbers; tests that need a spread of outcomes
        // overwrite it inside their loops.
        d.RandomNumber = 12345;
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    void TearDown() override {
        // The slots allocated in `SetUp` are released here, before the base class takes down the
        // rest.
        FreeAndClear(d.ActiveGroups);
        d.ChampionCount = 0;
        DatabaseTest::TearDown();
    }

    // A group of `members` creatures of the type at (x, y) of the level, each with `hp`,
    // members standing at positions 0, 1, ... (a single member at the centre), facing `facing`.
    // On the party's level it is activated.
    RN Group(int level, int x, int y, int members, uint16_t hp, int type, int facing = 0) {
        // Record byte 5 has two meanings. It is first written as positions, two bits per member,
        // so four members give 0 | 1 << 2 | 2 << 4 | 3 << 6 = 0xE4, and 255 means one creature at
        // the centre. Activation then replaces it with the slot index and the positions are found
        // in slot byte 3.
        RN rn = PlaceTestObject(DBMonsterGroup, level, x, y);
        uint8_t* g = GetGroupRecord(rn);
        g[4] = static_cast<uint8_t>(type);
        g[5] = members == 1 ? 255 : 0;
        for (int m = 0; m < 4; ++m) {
            // Hit points lie in words 3 to 6, one per member; the words of absent members are
            // filled with 0xFFFF.
            SetRecordWord(g, 3 + m, m < members ? hp : 0xFFFF);
            if (m < members && members > 1) g[5] = static_cast<uint8_t>(g[5] | m << (2 * m));
        }
        // Bits 5 and 6 hold the member count less one, so two members give 0x20. The low four
        // bits, the fear state, become 0, which is why tests can simply OR a state in afterwards.
        g[14] = static_cast<uint8_t>((members - 1) << 5);
        g[15] = static_cast<uint8_t>(facing & 3);
        if (level == d.PartyLevel) ActivateGroup(rn, x, y);
        return rn;
    }
    // Valid just for an activated group: on another level byte 5 still holds positions, and this
    // would index the slots with them.
    uint8_t* SlotOf(RN rn) { return d.ActiveGroups + 16 * GetGroupRecord(rn)[5]; }
    int Fear(RN rn) { return GetGroupRecord(rn)[14] & 15; }
    // The creature timers in the queue (a hit's delayed sound is left out).
    std::vector<QueuedTimer> Timers() {
        // Entries come out in heap order, not sorted by time, so tests that expect several timers
        // look them up by type or fold them into a mask.
        std::vector<QueuedTimer> out;
        for (int i = 0; i < d.timerCount; ++i) {
            const uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
            if (e[4] < kTimerMonsterFirst || e[4] > kTimerMonsterLast) continue;
            out.push_back({e[4], TimerTime(e), e[3], e[6], e[7], e[8]});
        }
        return out;
    }
    // Empties the whole queue, including the entries that `Timers` filters out.
    void ClearTimers() {
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }
    // One champion in cell `cell` of the party's square.
    void OneChampion(int cell, uint16_t hp = 100) {
        // Builds the champion afresh on each call, with pending damage and wounds at 0, so that a
        // loop can tell from a nonzero value that the current round's blow landed.
        d.ChampionCount = 1;
        Champion* c = ChampionAt(0);
        std::memset(c, 0, sizeof *c);
        c->hp = hp;
        c->maxHP = hp;
        c->cell = static_cast<uint8_t>(cell);
        for (auto& a : c->attributes) a[0] = a[1] = a[2] = 30;
        for (RN& s : c->slots) s = RNnul;
        d.PendingDamage[0] = 0;
        d.PendingWounds[0] = 0;
    }
};

TEST_F(MonsterAITest, TheABRuleWakesAGroupEarlyAndCarriesTheRest) {
    uint8_t e[kTimerEntrySize];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, 100, 0);
    e[4] = kTimerMonsterGroup;
    e[6] = e[7] = 1;
    // The pose time 95 comes before the entry's 100, so the timer fires at 95 in its early form,
    // type 37 - 5 = 32, and byte 8 carries the remaining 5 ticks.
    QueueMonsterTimer(e, 95);
    ASSERT_EQ(Timers().size(), 1u);
    EXPECT_EQ(Timers()[0].type, 32);
    EXPECT_EQ(Timers()[0].byte8, 5);
    EXPECT_EQ(Timers()[0].time, 95u);
    ClearTimers();
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, 100, 0);
    e[4] = kTimerMonsterGroup;
    // Now the entry's own time 100 comes first: the type stays 37 and byte 8 carries the 110 - 100
    // = 10 ticks left until the pose time.
    QueueMonsterTimer(e, 110);
    EXPECT_EQ(Timers()[0].type, 37);
    EXPECT_EQ(Timers()[0].byte8, 10);
    EXPECT_EQ(Timers()[0].time, 100u);
    ClearTimers();
    // A member timer turns into its own early form; Set_Monster_Timer adds u to the entry for
    // an A timer and to the pose time otherwise.
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, 100, 0);
    e[4] = 40;
    int32_t pose = 103;
    // The 7 ticks go to the entry, making it 107, while the pose stays at 103. The pose is
    // earlier, so type 40 becomes 35, due at 103 with 107 - 103 = 4 in byte 8.
    Set_Monster_Timer(e, &pose, 7, true);
    EXPECT_EQ(Timers()[0].type, 35);
    EXPECT_EQ(Timers()[0].time, 103u);
    EXPECT_EQ(Timers()[0].byte8, 4);
    ClearTimers();
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, 100, 0);
    e[4] = 40;
    pose = 103;
    // The 7 ticks go to the pose, making it 110. The entry's 100 is earlier, so type 40 is kept
    // with 110 - 100 = 10 in byte 8.
    Set_Monster_Timer(e, &pose, 7, false);
    EXPECT_EQ(pose, 110);
    EXPECT_EQ(Timers()[0].type, 40);
    EXPECT_EQ(Timers()[0].byte8, 10);
}

TEST_F(MonsterAITest, OffThePartysLevelOnlyTheGroupTimerRunsAndMovesOneSquare) {
    struct Case {
        int tpm;
        int level;
        uint32_t wait;
    } cases[] = {{10, 1, 20}, {4, 2, 32}};
    for (const Case& c : cases) {
        Descriptor(3)[6] = static_cast<uint8_t>(c.tpm);
        RN rn = Group(c.level, 4, 3, 1, 20, 3);
        // `MonsterAI` and `GetMonsterAt` take no level, so the group's level has to be made
        // current before either is called.
        SetCurrentLevel(c.level);
        MonsterAI(4, 3, kTimerMonsterGroup, 0);
        std::vector<QueuedTimer> t = Timers();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].type, kTimerMonsterGroup);
        EXPECT_EQ(t[0].time, 1000u + c.wait);
        EXPECT_EQ(t[0].level, c.level);
        EXPECT_EQ(GetMonsterAt(t[0].x, t[0].y), rn);
        // The timer must name the square the group is really on. A distance of 0 is accepted too,
        // since the group may have stayed where it was.
        EXPECT_LE(ManhattanDistance(t[0].x, t[0].y, 4, 3), 1);
        ClearTimers();
        // A member timer other than member 0's is dropped without a step.
        MonsterAI(t[0].x, t[0].y, 39, 0);
        EXPECT_TRUE(Timers().empty());
        EXPECT_EQ(GetMonsterAt(t[0].x, t[0].y), rn);
        SetCurrentLevel(c.level);
        // The group has to leave its square before its record is freed, or the square's object
        // list would still name a freed record when the next case runs.
        RemoveObjectFromCell(rn, t[0].x, t[0].y);
        FreeRecord(GetGroupRecord(rn));
    }
    SetCurrentLevel(0);
}

TEST_F(MonsterAITest, FrozenCreaturesWaitFourTicksAndIgnoreDisturbances) {
    Group(0, 2, 2, 1, 20, 4);
    d.CreatureFreezeCountdown = 9;
    // The last argument comes back as byte 8 of the requeued timer, so a frozen step loses none of
    // what it was carrying.
    MonsterAI(2, 2, kTimerMonsterGroup, 3);
    std::vector<QueuedTimer> t = Timers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].type, kTimerMonsterGroup);
    EXPECT_EQ(t[0].time, 1004u);
    EXPECT_EQ(t[0].byte8, 3);
    ClearTimers();
    // A disturbance of a frozen group is dropped rather than put off: no timer is left behind to
    // act on it after the thaw.
    MonsterAI(2, 2, kMonsterAttackedByParty, 0);
    EXPECT_TRUE(Timers().empty());
    // An invincible creature is not frozen.
    Descriptor(4)[3] = 0x20;
    // Descriptor byte 3 is the high half of the attribute word at byte 2, so 0x20 here is the same
    // bit as 0x2000 in that word. The freeze countdown is still 9, so the attribute alone makes
    // the difference.
    MonsterAI(2, 2, kMonsterAttackedByParty, 0);
    ASSERT_EQ(Timers().size(), 1u);
    EXPECT_EQ(Timers()[0].type, kTimerMonster31);
}

TEST_F(MonsterAITest, DisturbancesBecomeTimersAfterTheirDelay) {
    RN rn = Group(0, 2, 2, 1, 20, 5);
    uint8_t* slot = SlotOf(rn);
    // Party's blow: function 31 one tick later.
    MonsterAI(2, 2, kMonsterAttackedByParty, 0);
    // A missile one tick after the last move: (10 + 2) / 4 - 1 = 2 ticks.
    slot[4] = static_cast<uint8_t>((d.Time & 0xFF) - 1);
    MonsterAI(2, 2, kMonsterDisturbedByMissile, 0);
    // An explosion long after the last move: at least one tick.
    slot[4] = static_cast<uint8_t>((d.Time & 0xFF) - 100);
    // The same sum gives (10 + 2) / 4 - 100 = -97, which must be raised to 1 and not used as a
    // time in the past.
    MonsterAI(2, 2, kMonsterDisturbedByExplosion, 0);
    std::vector<QueuedTimer> t = Timers();
    ASSERT_EQ(t.size(), 3u);
    // Indexed by timer type, with room for types up to 41; a type that was not queued keeps the
    // time 0 and fails its check.
    uint32_t due[42] = {};
    for (const QueuedTimer& q : t) due[q.type] = q.time;
    EXPECT_EQ(due[kTimerMonster31], 1001u);
    EXPECT_EQ(due[kTimerMonster30], 1002u);
    EXPECT_EQ(due[kTimerMonster29], 1001u);
}

TEST_F(MonsterAITest, AMemberAtZeroHitPointsDiesAndTheStepIsRetriedAtOnce) {
    RN rn = Group(0, 3, 3, 2, 20, 6);
    // Word 4 holds the hit points of member 1, since member m uses word 3 + m. One of two members
    // dies, so the count field drops from 1 to 0.
    SetRecordWord(GetGroupRecord(rn), 4, 0);
    MonsterAI(3, 3, kTimerMonsterGroup, 6);
    EXPECT_EQ((GetGroupRecord(rn)[14] >> 5) & 3, 0);
    bool retried = false;
    // The retry is searched for among all creature timers, so others queued beside it do not
    // matter. It must be due at the current tick and keep the 6 passed in byte 8.
    for (const QueuedTimer& q : Timers())
        if (q.type == kTimerMonsterGroup && q.time == 1000u && q.byte8 == 6) retried = true;
    EXPECT_TRUE(retried);
}

TEST_F(MonsterAITest, PossibleMoveRefusesWhatStopsACreature) {
    // A private descriptor, passed straight to the function, so the shared table plays no part.
    // Directions run 0 north, 1 east, 2 south, 3 west.
    uint8_t desc[26] = {};
    desc[6] = 10;
    // Floor to the east of (4, 4).
    EXPECT_TRUE(PossibleMove(desc, 4, 4, 1, false));
    EXPECT_TRUE(DirectionTried[1]);
    // Each row sets the square east of (4, 4). The top three bits of a cell are its kind and the
    // low bits its state: 0x08 opens a pit, 0x04 opens a false wall, and a door in state 4 is
    // closed while states 0 and 1 let a creature through.
    struct Case {
        uint8_t cell;
        uint16_t attributes;
        bool allowed;
        bool wall;
        bool door;
    } cases[] = {
        {SquareWall << 5, 0, false, true, false},
        {SquareStairs << 5, 0, false, true, false},
        {SquarePit << 5 | 0x08, 0, false, true, false},
        {SquarePit << 5 | 0x08, 0x0020, true, false, false},  // levitating
        {SquarePit << 5, 0, true, false, false},              // a closed pit
        {SquareFalseWall << 5, 0, false, true, false},
        {SquareFalseWall << 5 | 0x04, 0, true, false, false},
        {SquareDoor << 5 | 4, 0, false, false, true},
        {SquareDoor << 5 | 4, 0x0040, true, false, false},  // non-material
        {SquareDoor << 5 | 0, 0, true, false, false},
        {SquareDoor << 5 | 1, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SetTestSquare(0, 5, 4, c.cell);
        WriteLE16(desc + 2, c.attributes);
        // The rows share one `PossibleMoveResult`, so each call must clear the reasons of the call
        // before: after a wall row, the levitating row expects `wallOrOutside` to be false again.
        EXPECT_EQ(PossibleMove(desc, 4, 4, 1, false), c.allowed) << int(c.cell);
        EXPECT_EQ(PossibleMoveResult.wallOrOutside, c.wall) << int(c.cell);
        EXPECT_EQ(PossibleMoveResult.doorRefused, c.door) << int(c.cell);
    }
    // Back to bare floor and no attributes, so that each refusal below has just the one cause it
    // tests.
    SetTestSquare(0, 5, 4, SquareFloor << 5);
    WriteLE16(desc + 2, 0);
    // The party's square, another group, the map's edge, a forbidden direction, a creature
    // that never moves.
    d.PartyX = 5;
    d.PartyY = 4;
    EXPECT_FALSE(PossibleMove(desc, 4, 4, 1, false));
    EXPECT_TRUE(PossibleMoveResult.partyThere);
    d.PartyX = 9;
    RN other = Group(0, 5, 4, 1, 10, 1);
    EXPECT_FALSE(PossibleMove(desc, 4, 4, 1, false));
    EXPECT_EQ(PossibleMoveResult.groupThere, other);
    // A step west from x = 0 leads to x = -1, which is reported in the same way as a wall.
    EXPECT_FALSE(PossibleMove(desc, 0, 4, 3, false));
    EXPECT_TRUE(PossibleMoveResult.wallOrOutside);
    // The forbidden directions are global, so the entry is put back to 0 after use; left set, it
    // would refuse later moves south.
    MonsterMoveForbidden[2] = 1;
    EXPECT_FALSE(PossibleMove(desc, 4, 4, 2, false));
    MonsterMoveForbidden[2] = 0;
    desc[6] = 255;
    EXPECT_FALSE(PossibleMove(desc, 4, 4, 0, false));
    desc[6] = 10;
    // A fluxcage stops only an invincible creature, and blocks its jumps that way too.
    PlaceTimedCloud(4, 3);
    // The cage count and flags add up across calls, so they are zeroed before the first call that
    // may touch them.
    FluxcageCount = 0;
    FluxcageBlocked[0] = false;
    // Without attribute bit 0x2000 the cage on (4, 3) is ignored, and neither the count nor the
    // flag changes.
    EXPECT_TRUE(PossibleMove(desc, 4, 4, 0, false));
    WriteLE16(desc + 2, 0x2000);
    EXPECT_FALSE(PossibleMove(desc, 4, 4, 0, false));
    EXPECT_TRUE(FluxcageBlocked[0]);
    EXPECT_EQ(FluxcageCount, 1);
    // The jump north from (4, 5) lands on (4, 3). It is refused here with the direction flag still
    // set, and again once the flag is cleared.
    EXPECT_FALSE(TwoStepPossible(desc, 4, 5, 0));
    FluxcageBlocked[0] = false;
    EXPECT_FALSE(TwoStepPossible(desc, 4, 5, 0));  // the square two steps north is the cage
    EXPECT_TRUE(TwoStepPossible(desc, 4, 4, 2));
}

TEST_F(MonsterAITest, AMoveNotYetDueWaitsWithTheRestOfItsBudget) {
    // Hunting, the party out of sight, the remembered square three squares east: the group
    // follows with the time per move (8) as budget, 8 / 2 - 2 = 2 > 0 two ticks after a move.
    Descriptor(7)[6] = 8;
    // Two ticks after a move 8 / 2 - 2 = 2 is still positive, so the group waits; after four ticks
    // 8 / 2 - 4 = 0 and it moves.
    for (int since : {2, 4}) {
        RN rn = Group(0, 2, 2, 1, 20, 7, 1);
        GetGroupRecord(rn)[14] |= kFearHunting;
        uint8_t* slot = SlotOf(rn);
        // Slot bytes 6 and 7 are the remembered party square, here (5, 2), straight ahead of a
        // group facing east.
        slot[6] = 5;
        slot[7] = 2;
        slot[4] = static_cast<uint8_t>((d.Time & 0xFF) - since);
        MonsterAI(2, 2, kTimerMonsterGroup, 0);
        std::vector<QueuedTimer> t = Timers();
        ASSERT_EQ(t.size(), 1u);
        // An early timer of type 32 fires ahead of the real decision, which comes `byte8` ticks
        // later; adding them makes both forms comparable.
        const uint32_t decision = t[0].type == 32 ? t[0].time + t[0].byte8 : t[0].time;
        if (since == 2) {
            EXPECT_EQ(GetMonsterAt(2, 2), rn);
            EXPECT_GE(decision, 1001u);  // max(1, draw + 2 - 1): 1 to 4 ticks
            EXPECT_LE(decision, 1004u);
            RemoveObjectFromCell(rn, 2, 2);
        } else {
            EXPECT_EQ(GetMonsterAt(3, 2), rn);
            EXPECT_EQ(t[0].x, 3);
            EXPECT_EQ(slot[8], 2);
            // A completed move stamps the slot with the low byte of the clock, from which the next
            // wait is counted.
            EXPECT_EQ(slot[4], d.Time & 0xFF);
            RemoveObjectFromCell(rn, 3, 2);
        }
        // The slot index lives in the record, so the slot must be given up before the record is
        // freed.
        DeactivateGroup(GetGroupRecord(rn)[5]);
        FreeRecord(GetGroupRecord(rn));
        ClearTimers();
    }
}

TEST_F(MonsterAITest, AFrightenedGroupCalmsWhenItsCountdownEnds) {
    RN rn = Group(0, 2, 2, 1, 20, 8);
    GetGroupRecord(rn)[14] |= kFearFrightenedState;
    SlotOf(rn)[5] = 1;
    MonsterAI(2, 2, kTimerMonsterGroup, 0);
    EXPECT_EQ(Fear(rn), kFearWandering);
    ASSERT_EQ(Timers().size(), 1u);
    ClearTimers();
    // A countdown already at 0 wraps to 255 and the group goes on fleeing.
    SetRecordWord(GetGroupRecord(rn), 3, 20);
    GetGroupRecord(rn)[14] = static_cast<uint8_t>((GetGroupRecord(rn)[14] & 0xF0) | 5);
    // The first step must have left the group on its square, or the second call would find nobody
    // on (2, 2).
    RN now = GetMonsterAt(2, 2) == rn ? rn : RNeof;
    ASSERT_EQ(now, rn);
    SlotOf(rn)[5] = 0;
    MonsterAI(2, 2, kTimerMonsterGroup, 0);
    EXPECT_EQ(Fear(rn), kFearFrightenedState);
    // The byte is decremented before it is tested, so 0 becomes 255 and the test for zero fails.
    EXPECT_EQ(SlotOf(rn)[5], 255);
}

TEST_F(MonsterAITest, ABlowOfThePartyMakesACalmGroupFightMemberByMember) {
    RN rn = Group(0, 8, 7, 2, 20, 9, 1);
    uint8_t e[kTimerEntrySize];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, 1500, 0);
    e[4] = kTimerMonsterGroup;
    e[6] = 8;
    e[7] = 7;
    // A group timer far in the future. The blow must remove it when the members get timers of
    // their own, or the group would act twice over.
    AddTimer(e);
    MonsterAI(8, 7, kTimerMonster31, 0);
    EXPECT_EQ(Fear(rn), kFearFightingState);
    std::vector<QueuedTimer> t = Timers();
    ASSERT_EQ(t.size(), 2u);  // the old group timer is gone
    int members = 0;
    for (const QueuedTimer& q : t) {
        // Early member types 33 to 36 are folded onto 38 to 41 by adding 5. A leftover group timer
        // of type 32 would fold to 37 and fail the assertion.
        const int b = q.type >= 38 ? q.type : q.type + 5;
        ASSERT_GE(b, 38);
        members |= 1 << (b - 38);
        const uint32_t decision = q.type >= 38 ? q.time : q.time + q.byte8;
        EXPECT_GE(decision, 1001u);
        EXPECT_LE(decision, 1005u);
    }
    // Bits 0 and 1 together make 3: each of the two members has its own timer, and no member has
    // both.
    EXPECT_EQ(members, 3);
    EXPECT_EQ(SlotOf(rn)[6], 9);
    EXPECT_EQ(SlotOf(rn)[7], 7);
}

TEST_F(MonsterAITest, AnEarlyTimerThatSeesThePartyNextToItStartsTheFight) {
    Descriptor(10)[2] = 0x04 | 2;  // sees all directions, a whole square
    Descriptor(10)[14] = 3;        // sight 3
    RN rn = Group(0, 8, 7, 1, 20, 10);
    MonsterAI(8, 7, kTimerMonsterGroupA, 0);
    EXPECT_EQ(Fear(rn), kFearFightingState);
    ASSERT_EQ(Timers().size(), 1u);
    const int type = Timers()[0].type;
    // Either form of member 0's timer will do: 38, or its early form 33. The group timer has been
    // replaced even for a single creature.
    EXPECT_TRUE(type == 38 || type == 33);
    // Two squares away it starts hunting instead.
    GetGroupRecord(rn)[14] &= 0xF0;
    ClearTimers();
    // The party moves to (8, 5), two squares north: within the sight of 3 but too far for a fight.
    d.PartyX = 8;
    d.PartyY = 5;
    MonsterAI(8, 7, kTimerMonsterGroupA, 0);
    EXPECT_EQ(Fear(rn), kFearHunting);
    ASSERT_EQ(Timers().size(), 1u);
}

TEST_F(MonsterAITest, AFightingMemberFacingThePartyAttacksAChampion) {
    // A whole-square creature that sees all ways, next to the party on its west.
    Descriptor(11)[2] = 0x04 | 2;
    Descriptor(11)[14] = 3;
    Descriptor(11)[15] = 0x10;  // attack range 1
    Descriptor(11)[7] = 4;
    Descriptor(11)[10] = 60;  // attack power
    Descriptor(11)[12] = 20;
    int hits = 0, attacks = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Each round gets a different but repeatable random state, so the counts after the loop
        // are the same on each run.
        d.RandomNumber = seed * 7919;
        OneChampion(3);
        RN rn = Group(0, 8, 7, 1, 20, 11, 1);
        GetGroupRecord(rn)[14] |= kFearFightingState;
        // Cleared so that a value of 1000 proves an attack in this round and not in an earlier
        // one.
        d.LastMonsterAttackTime = 0;
        MonsterAI(8, 7, kTimerMonsterMemberB, 0);
        if (d.LastMonsterAttackTime == 1000) ++attacks;
        if (d.PendingDamage[0] > 0) ++hits;
        // Slot byte 12 + m belongs to member m, and its bit 0x80 marks the attack pose.
        EXPECT_TRUE(SlotOf(rn)[12] & 0x80);  // the attack pose
        std::vector<QueuedTimer> t = Timers();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_TRUE(t[0].type == 38 || t[0].type == 33);
        ClearTimers();
        DeleteMonster(8, 7, nullptr);
        // Cleared once more, so that anything the deletion may have queued cannot reach the next
        // round.
        ClearTimers();
    }
    // An attack is recorded whether or not it lands, so all 40 rounds count here, while the number
    // of hits depends on the draws.
    EXPECT_EQ(attacks, 40);
    EXPECT_GT(hits, 5);
    EXPECT_LT(hits, 40);  // some blows are dodged or miss
}

TEST_F(MonsterAITest, AnAttackPoseEndsAfterARestThatNeverWraps) {
    // The rest is a draw plus the duration less 1, so a draw of 0 gives -1. Taken as unsigned,
    // that would put the timer far in the future; the upper bound of 1010 catches it.
    Descriptor(12)[7] = 0;  // attack duration 0
    RN rn = Group(0, 8, 7, 1, 20, 12, 1);
    GetGroupRecord(rn)[14] |= kFearFightingState;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        d.RandomNumber = seed * 104729;
        // The step clears the pose, so it has to be set again for each seed.
        SlotOf(rn)[12] = 0x80;
        MonsterAI(8, 7, kTimerMonsterMemberB, 0);
        std::vector<QueuedTimer> t = Timers();
        ASSERT_EQ(t.size(), 1u);
        const uint32_t decision = t[0].type >= 38 ? t[0].time : t[0].time + t[0].byte8;
        EXPECT_GE(decision, 1000u);
        EXPECT_LE(decision, 1010u);
        EXPECT_EQ(SlotOf(rn)[12] & 0x80, 0);
        ClearTimers();
    }
}

TEST_F(MonsterAITest, AnAttackDurationOfOneRestsZeroToThreeTicks) {
    Descriptor(12)[7] = 1;  // attack duration 1: draw + 1 - 1
    RN rn = Group(0, 8, 7, 1, 20, 12, 1);
    GetGroupRecord(rn)[14] |= kFearFightingState;
    uint32_t least = 0xFFFFFFFF, most = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        d.RandomNumber = seed * 7919;
        SlotOf(rn)[12] = 0x80;
        MonsterAI(8, 7, kTimerMonsterMemberB, 0);
        std::vector<QueuedTimer> t = Timers();
        ASSERT_EQ(t.size(), 1u);
        const uint32_t decision = t[0].type >= 38 ? t[0].time : t[0].time + t[0].byte8;
        least = std::min(least, decision);
        most = std::max(most, decision);
        ClearTimers();
    }
    // The draw runs from 0 to 3 and the duration cancels the -1, so both ends, 1000 and 1003, must
    // turn up among the 40 seeds.
    EXPECT_EQ(least, 1000u);
    EXPECT_EQ(most, 1003u);
}

TEST_F(MonsterAITest, AGoneMembersAttackPoseEndsBeforeItsTimerIsDropped) {
    RN rn = Group(0, 8, 7, 1, 20, 12, 1);
    GetGroupRecord(rn)[14] |= kFearFightingState;
    SlotOf(rn)[13] = 0x80;  // what member 1 left behind
    // The group has one member, so this timer belongs to nobody. It is still served once because
    // the pose bit is set; the second call finds the bit clear and queues nothing.
    MonsterAI(8, 7, kTimerMonsterMemberB + 1, 0);
    std::vector<QueuedTimer> t = Timers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].type == kTimerMonsterMemberB + 1 || t[0].type == kTimerMonsterMemberA + 1);
    EXPECT_EQ(SlotOf(rn)[13] & 0x80, 0);
    ClearTimers();
    MonsterAI(8, 7, kTimerMonsterMemberB + 1, 0);
    EXPECT_TRUE(Timers().empty());
}

TEST_F(MonsterAITest, AThiefTakesWhatTheChampionHoldsAndMayRun) {
    Descriptor(2)[2] = 0x04 | 2;
    Descriptor(2)[14] = 3;
    Descriptor(2)[15] = 0x10;
    int stolen = 0;
    // The loop stops at the first theft, so the final count of 1 means that at least one of up to
    // 30 seeds led to one.
    for (uint32_t seed = 1; seed <= 30 && stolen == 0; ++seed) {
        d.RandomNumber = seed * 31337;
        OneChampion(3);
        ChampionAt(0)->attributes[0][1] = 0;  // no luck
        ChampionAt(0)->attributes[2][1] = 0;  // no dexterity
        RN coin = NewTestObject(DBMisc);
        ChampionAt(0)->slots[0] = coin;
        RN rn = Group(0, 8, 7, 1, 20, 2, 1);
        GetGroupRecord(rn)[14] |= kFearFightingState;
        MonsterAI(8, 7, kTimerMonsterMemberB, 0);
        if (ChampionAt(0)->slots[0] == RNnul) {
            ++stolen;
            // The possessions of a group start at record byte 2, so the stolen coin must be the
            // first thing there.
            EXPECT_EQ(ReadRN(GetGroupRecord(rn) + 2), coin);
        }
        ClearTimers();
        DeleteMonster(8, 7, nullptr);
        ClearTimers();
    }
    EXPECT_EQ(stolen, 1);
}

TEST_F(MonsterAITest, SmellAndTrailsGiveThePreferredDirection) {
    uint8_t desc[26] = {};
    // The low half of byte 15 is the smelling distance; its high half is the attack range that
    // other tests set with 0x10.
    WriteLE16(desc + 14, 4 << 8);  // smelling distance 4
    RN rn = Group(0, 7, 7, 1, 20, 13);
    (void)rn;
    // Normally an input worked out beforehand, set by hand here because the function is called
    // outside a step. The answer is a direction plus 1, which leaves 0 free for "none".
    AIPartyDirection = 1;
    EXPECT_EQ(GetPreferredDirection(desc, 7, 7), 2);  // (4 + 1) / 2 >= 2: east + 1
    SetTestSquare(0, 8, 7, SquareWall << 5);
    SetTestSquare(0, 8, 6, SquareWall << 5);
    EXPECT_EQ(GetPreferredDirection(desc, 7, 7), 0);  // walls stop the smell; no trail
    // A trail: the party went from (3, 3) to (3, 2); a fresh footprint is strong.
    PartyTrailer& trail = d.Party.Trailer;
    trail.FootprintCount = 2;
    // A footprint packs its square as x | y << 5, oldest first.
    trail.Footprints[0] = static_cast<uint16_t>(3 | 3 << 5);
    trail.Footprints[1] = static_cast<uint16_t>(3 | 2 << 5);
    trail.FootprintStrengths[0] = 40;
    trail.FootprintStrengths[1] = 40;
    // The bar is (15 - 4) x 2 = 22, which a strength of 40 beats for any draw.
    EXPECT_EQ(GetPreferredDirection(desc, 3, 3), 1);  // north + 1
    trail.FootprintStrengths[1] = 10;                 // (15 - 4) x 2 >= 10 + draw: too faint
    EXPECT_EQ(GetPreferredDirection(desc, 3, 3), 0);
    // The newest footprint leads nowhere, after the draw every footprint takes.
    const uint32_t draws = RandomDrawCount;
    EXPECT_EQ(GetPreferredDirection(desc, 3, 2), 0);
    // The draw must be taken even though it cannot change the answer, since skipping it would
    // shift the random numbers that follow.
    EXPECT_EQ(RandomDrawCount, draws + 1);
    trail.FootprintCount = 0;
    WriteLE16(desc + 14, 0);
    // The party is on the next square, but with a smelling distance of 0 and no footprints there
    // is nothing to follow.
    EXPECT_EQ(GetPreferredDirection(desc, 9, 6), 0);
}

TEST_F(MonsterAITest, ARandomMoveIntoThePartyStartsAFight) {
    // The group's only way out is the party's square.
    SetTestSquare(0, 7, 7, SquareWall << 5);
    SetTestSquare(0, 8, 6, SquareWall << 5);
    int fights = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        d.RandomNumber = seed * 6151;
        // Type 1 has no sight in its descriptor and the group faces west, away from the party, so
        // a fight comes from the random choice of direction.
        RN rn = Group(0, 8, 7, 1, 20, 1, 3);
        MonsterAI(8, 7, kTimerMonsterGroup, 0);
        // Whatever the seed, the group may not enter the party's square.
        EXPECT_EQ(GetMonsterAt(8, 7), rn);
        if (Fear(rn) == kFearFightingState) ++fights;
        ClearTimers();
        DeleteMonster(8, 7, nullptr);
        ClearTimers();
    }
    EXPECT_GT(fights, 0);
}

TEST_F(MonsterAITest, TurningMembersAndPairs) {
    RN rn = Group(0, 4, 4, 4, 20, 0, 0);
    const int slot = GetGroupRecord(rn)[5];
    uint8_t* s = SlotOf(rn);
    // Slot byte 2 holds the facings, two bits per member, so 0 turns all four members north at
    // once.
    s[2] = 0;  // all north
    TurnMember(slot, 1, 2, false);
    EXPECT_EQ(GetTwoBitField(s[2], 2), 1);
    // Facing away (south, seen from north) turns only a quarter.
    TurnMember(slot, 2, 0, false);
    // A half turn takes two steps, and the first may go either way: east or west.
    EXPECT_TRUE(GetTwoBitField(s[2], 0) == 1 || GetTwoBitField(s[2], 0) == 3);
    // A pair turns both members, once per tick for the slot.
    s[2] = 0;
    TurnMember(slot, 1, 2, true);
    EXPECT_EQ(GetTwoBitField(s[2], 2), 1);
    EXPECT_EQ(GetTwoBitField(s[2], 3), 1);
    // Members 2 and 3 have already turned as a pair at this tick, so the turn of members 0 and 1
    // in the same slot is ignored until the clock moves on.
    TurnMember(slot, 3, 0, true);
    EXPECT_EQ(GetTwoBitField(s[2], 0), 0);
    d.Time += 1;
    TurnMember(slot, 3, 0, true);
    EXPECT_EQ(GetTwoBitField(s[2], 0), 3);
    EXPECT_EQ(GetTwoBitField(s[2], 1), 3);
}

// The pair a slot turned in one game does not hold back the same slot's pair at the same tick of
// the next game.
TEST_F(MonsterAITest, ANewGameForgetsTheLastPairTurn) {
    RN rn = Group(0, 4, 4, 4, 20, 0, 0);
    const int slot = GetGroupRecord(rn)[5];
    uint8_t* s = SlotOf(rn);
    s[2] = 0;
    TurnMember(slot, 1, 0, true);
    ASSERT_EQ(GetTwoBitField(s[2], 0), 1);
    const uint32_t tick = d.Time;
    InitializeGameGlobals();
    // The tick is put back to its old value, since at a different time the turn would be allowed
    // even if the last one were still remembered.
    d.Time = tick;
    TurnMember(slot, 2, 0, true);
    EXPECT_EQ(GetTwoBitField(s[2], 0), 2);
    EXPECT_EQ(GetTwoBitField(s[2], 1), 2);
}

TEST_F(MonsterAITest, AStepRecordWatchesItsGroupLeave) {
    MonsterAIStepRecord record;
    InitAIStepRecord(&record);
    EXPECT_EQ(record.reportA, 0u);
    EXPECT_EQ(record.watch.watched, 0xFFFF);
    // With 0xFFFF no group is watched, so the location must not be touched: x stays -1, whereas
    // marking a watched group sets it to 0.
    MarkGroupGone(&record.watch);
    EXPECT_EQ(record.watch.location.level, -1);
    EXPECT_EQ(record.watch.location.x, -1);  // nothing tracked: left as it was
    record.watch.watched = 5;
    record.watch.location = Location{0, 3, 3, 0};
    MarkGroupGone(&record.watch);
    EXPECT_EQ(record.watch.location.level, -1);
    EXPECT_EQ(record.watch.location.x, 0);
}

}  // namespace

namespace {

TEST_F(MonsterAITest, ScriptsAddAndRemoveSingleMembers) {
    // A half-square creature takes new members only at positions 0 and 2 of the mask.
    Descriptor(4)[2] = 1;
    RN rn = Group(0, 5, 5, 2, 30, 4);
    uint8_t* g = GetGroupRecord(rn);
    SlotOf(rn)[3] = 2;  // member 0 at position 2, member 1 at 0
    const Location at{0, 5, 5, 0};
    // All four positions are offered, but two half-square creatures fill a square, so the count
    // field stays at 1, meaning two members.
    AddMonsterToGroup(at, 0x0F);
    EXPECT_EQ((g[14] >> 5) & 3, 1);  // full at two
    DeleteMonsterFromGroup(at, 1);
    EXPECT_EQ((g[14] >> 5) & 3, 0);
    AddMonsterToGroup(at, 0x0A);  // positions 1 and 3 only: none allowed
    EXPECT_EQ((g[14] >> 5) & 3, 0);
    // The mask allows positions 0 and 2. Member 0 stands at 2, so the newcomer gets 0 and the low
    // four bits of the position byte are 2 again.
    AddMonsterToGroup(at, 0x05);
    EXPECT_EQ((g[14] >> 5) & 3, 1);
    EXPECT_EQ(SlotOf(rn)[3] & 15, 2 | 0 << 2);
    EXPECT_EQ(RecordWord(g, 4), 30);
    // Removing the middle one of three fighters renumbers the timers of the others.
    RN three = Group(0, 2, 5, 3, 20, 0);
    uint8_t* t = GetGroupRecord(three);
    t[14] |= kFearFightingState;
    Descriptor(0)[16] = 0xF0;
    // One group timer and one for each of members 0 to 2, all queued by hand so that the
    // renumbering can be counted by type.
    for (int type : {37, 38, 39, 40}) {
        uint8_t e[kTimerEntrySize];
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, 1100, 0);
        e[4] = static_cast<uint8_t>(type);
        e[6] = 2;
        e[7] = 5;
        AddTimer(e);
    }
    EXPECT_EQ(DeleteMonsterFromGroup(Location{0, 2, 5, 0}, 1), 1);
    int types[42] = {};
    for (const QueuedTimer& q : Timers())
        if (q.x == 2) ++types[q.type];
    EXPECT_EQ(types[37], 1);
    EXPECT_EQ(types[38], 1);
    // The old 39 goes with member 1, and member 2 moves down to take that number, so its timer
    // changes from 40 to 39.
    EXPECT_EQ(types[39], 1);
    EXPECT_EQ(types[40], 0);
    // Two members are left, so there is no member 3; the call still answers 1.
    EXPECT_EQ(DeleteMonsterFromGroup(Location{0, 2, 5, 0}, 3), 1);  // no such member
}

TEST_F(MonsterAITest, ALoneCreatureAtTheCentreTakesANewMemberBesideIt) {
    RN rn = Group(0, 5, 5, 1, 30, 4);  // a quarter-square type, alone at the centre
    // The mask offers positions 0 and 3. The centre value 255 has 3 in its lowest two bits, so
    // position 3 counts as taken and the newcomer gets 0.
    AddMonsterToGroup(Location{0, 5, 5, 0}, 0x09);
    uint8_t* g = GetGroupRecord(rn);
    EXPECT_EQ((g[14] >> 5) & 3, 1);
    EXPECT_EQ(GetTwoBitField(SlotOf(rn)[3], 0), 3);  // the centre reads as position 3
    EXPECT_EQ(GetTwoBitField(SlotOf(rn)[3], 1), 0);
    EXPECT_EQ(RecordWord(g, 4), 30);
}

}  // namespace

namespace {

TEST_F(MonsterAITest, AnInvincibleCreatureJumpsUnlessFluxcagesAndWallsHoldItOnAllSides) {
    Descriptor(13)[2] = 0x04;   // sees all directions
    Descriptor(13)[3] = 0x20;   // invincible
    Descriptor(13)[14] = 8;     // sight 8
    Descriptor(13)[15] = 0x10;  // range 1
    d.PartyX = 2;
    d.PartyY = 6;
    // Walls one and two squares away on both sides rule out steps and jumps east and west, leaving
    // just north and south.
    for (int x : {0, 1, 3, 4}) SetTestSquare(0, x, 2, SquareWall << 5);
    const RN north = PlaceTimedCloud(2, 1);
    const RN south = PlaceTimedCloud(2, 3);
    ASSERT_NE(north, RNnul);
    ASSERT_NE(south, RNnul);
    RN rn = Group(0, 2, 2, 1, 20, 13, 1);
    GetGroupRecord(rn)[14] |= kFearHunting;
    MonsterAI(2, 2, kTimerMonsterGroup, 0);
    EXPECT_EQ(GetMonsterAt(2, 2), rn);
    // Held on all sides, the group still spends its step on a quarter turn from east to south,
    // where the party stands four squares off.
    EXPECT_EQ(GetTwoBitField(SlotOf(rn)[2], 0), 2);  // it turns toward the party
    std::vector<QueuedTimer> t = Timers();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].type == 37 || t[0].type == 32);
    ClearTimers();
    // A wall instead of the cage to the south: it jumps over it, two squares toward the party.
    RemoveObjectFromCell(south, 2, 3);
    FreeRecord(GetCloudRecord(south));
    SetTestSquare(0, 2, 3, SquareWall << 5);
    MonsterAI(2, 2, kTimerMonsterGroup, 0);
    // A wall stops a step but not a jump over it, so the landing square is (2, 4); a cage in the
    // same place had ruled out both.
    EXPECT_EQ(GetMonsterAt(2, 4), rn);
}

TEST_F(MonsterAITest, TypesWithoutADescriptorTakeNoStep) {
    RN rn = PlaceTestObject(DBMonsterGroup, 0, 6, 3);
    uint8_t* g = GetGroupRecord(rn);
    g[4] = 30;
    g[5] = 255;
    g[14] = 0;
    for (int m = 0; m < 4; ++m) SetRecordWord(g, 3 + m, m == 0 ? 10 : 0xFFFF);
    ActivateGroup(rn, 6, 3);
    // Such a type must be turned away before its descriptor is used, on a timer step and on a
    // disturbance alike, and the group stays on the map.
    MonsterAI(6, 3, kTimerMonsterGroup, 0);
    MonsterAI(6, 3, kMonsterAttackedByParty, 0);
    EXPECT_TRUE(Timers().empty());
    EXPECT_EQ(GetMonsterAt(6, 3), rn);
}

}  // namespace
