#include "mechanics/timed_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champions.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "mechanics/move_object.h"
#include "render/sound.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tests/support/database_fixture.h"

namespace {

constexpr uint8_t kDoorSquare = SquareDoor << 5;
constexpr uint8_t kClosedPit = SquarePit << 5;

class TimedEventsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        ResetTimedEventDispatch();
        BindTimedEventRoutines();
        d.PendingPartyLevel = -1;
        d.Time = 1000;
        d.PartyLevel = 0;
        d.PartyX = 9;
        d.PartyY = 7;
        LastMoveDestination = {};
        // Remove the heartbeat the new queue got, so each test sees only its own entries.
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
    }

    // A fresh entry of the type on the level, due at `time`.
    static std::vector<uint8_t> Entry(int type, uint32_t time, int level = 0, int x = 0, int y = 0,
                                      int byte8 = 0, int byte9 = 0, int byte5 = 0) {
        std::vector<uint8_t> e(kTimerEntrySize);
        InitTimerEntry(e.data());
        SetTimerTimeAndLevel(e.data(), time, level);
        e[4] = static_cast<uint8_t>(type);
        e[5] = static_cast<uint8_t>(byte5);
        e[6] = static_cast<uint8_t>(x);
        e[7] = static_cast<uint8_t>(y);
        e[8] = static_cast<uint8_t>(byte8);
        e[9] = static_cast<uint8_t>(byte9);
        return e;
    }
    static void Queue(std::vector<uint8_t> e) { AddTimer(e.data()); }

    // One call of routine 66, run to its end.
    static void Dispatch() {
        CallRoutine(kProcessDueTimersRoutine);
        DrainWorkItems();
    }
    // Ticks the clock forward, dispatching every tick.
    static void RunTicks(int n) {
        for (int i = 0; i < n; ++i) {
            Dispatch();
            d.Time += 1;
        }
    }

    // The queued entries, earliest first (the queue is left as it was).
    static std::vector<std::vector<uint8_t>> QueuedEntries() {
        std::vector<std::vector<uint8_t>> all;
        for (int i = 0; i < d.timerCount; ++i) {
            const uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
            all.emplace_back(e, e + kTimerEntrySize);
        }
        return all;
    }
    static int CountQueued(int type) {
        int n = 0;
        for (const auto& e : QueuedEntries()) n += e[4] == type;
        return n;
    }

    static int DoorState(int x, int y) { return *GetSquareAddress(0, x, y) & 7; }

    static void AddChampion(uint16_t hp) {
        Champion* c = ChampionAt(d.ChampionCount++);
        std::memset(c, 0, sizeof *c);
        c->hp = hp;
        c->maxHP = hp;
        c->action = 255;
        c->actionTimer = 0xFFFF;
        c->damageTimer = 0xFFFF;
        for (RN& slot : c->slots) slot = RNnul;
    }

    // A group of creature type 0 with the given descriptor attribute word, placed on (x, y).
    static RN PlaceGroup(int x, int y, uint16_t attributes) {
        WriteLE16(DatabaseGameTables.monsterDescriptors + 2, attributes);
        RN group = PlaceTestObject(DBMonsterGroup, 0, x, y);
        GetGroupRecord(group)[4] = 0;
        return group;
    }

    // The sound table's record of a sound: priority, loud and audible range.
    static void SetSound(int sound, uint8_t priority, uint8_t loud, uint8_t audible) {
        uint8_t* r = d.Item562 + kSoundTableOffset + kSoundTableRecordBytes * sound;
        r[kSoundPriorityByte] = priority;
        r[kSoundLoudRangeByte] = loud;
        r[kSoundAudibleRangeByte] = audible;
    }
};

TEST_F(TimedEventsTest, DispatchRunsOnlyDueEntriesAndRestoresThePartyLevel) {
    d.Party.Trailer.PartyInvisibility = 5;
    d.SeeThroughWallCount = 5;
    Queue(Entry(TT_INVISIBILITY, 999, 1));
    Queue(Entry(TT_INVISIBILITY, 1000, 2));
    Queue(Entry(TT_SEE_THROUGH_WALLS, 1001));
    Dispatch();
    EXPECT_EQ(d.Party.Trailer.PartyInvisibility, 3);
    EXPECT_EQ(d.SeeThroughWallCount, 5);
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(d.CurrentLevel, 0);
    EXPECT_EQ(TopRoutineCode(), kNoRoutine);
    d.Time = 1001;
    Dispatch();
    EXPECT_EQ(d.SeeThroughWallCount, 4);
    EXPECT_EQ(d.timerCount, 0);
}

// The sensors' routine 10 takes wall-message and script entries; the dispatch waits for it.
std::vector<int> WallMessageTypes;
void FakeWallMessageRoutine(const FrameWord* args) {
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(args[0]);
    WallMessageTypes.push_back(entry[4]);
    RuntimeTest::Step("wall " + std::to_string(entry[6]) + " index " + std::to_string(args[1]));
    SetCurrentLevel(2);
    ReturnFromRoutine();
}

TEST_F(TimedEventsTest, WallAndScriptMessagesSuspendTheDispatch) {
    WallMessageTypes.clear();
    BindRoutine(kProcessWallMessageTimerRoutine, FakeWallMessageRoutine);
    d.Party.Trailer.PartyInvisibility = 3;
    Queue(Entry(TT_WALL_MESSAGE, 1000, 1, 4));
    Queue(Entry(TT_DSA, 1000, 1, 5));
    Queue(Entry(TT_INVISIBILITY, 1000, 1));
    Dispatch();
    // Script timers come first at equal times.
    EXPECT_EQ(WallMessageTypes, (std::vector<int>{TT_DSA, TT_WALL_MESSAGE}));
    ASSERT_EQ(Steps().size(), 2u);
    EXPECT_EQ(Steps()[0].rfind("wall 5 index ", 0), 0u);
    EXPECT_EQ(d.Party.Trailer.PartyInvisibility, 2);  // the loop went on after each return
    EXPECT_EQ(d.timerCount, 0);
    EXPECT_EQ(d.CurrentLevel, 0);
    EXPECT_EQ(TopRoutineCode(), kNoRoutine);
    // A new call starts a new count: the suspension left nothing behind.
    Queue(Entry(TT_INVISIBILITY, 1000));
    Dispatch();
    EXPECT_EQ(d.Party.Trailer.PartyInvisibility, 1);
}

TEST_F(TimedEventsTest, TimedObjectRemovalAndPoison) {
    AddChampion(30);
    ChampionAt(0)->poisonCount = 2;
    RN cloud = PlaceTestObject(DBCloud, 0, 3, 3);
    auto remove = Entry(TT_REMOVE_OBJECT, 1000, 0, 3, 3);
    WriteLE16(remove.data() + 8, cloud);
    d.GameEnding = 1;
    Queue(remove);
    Dispatch();
    EXPECT_EQ(GetFirstObject(3, 3), cloud);  // nothing while the game ends
    d.GameEnding = 0;
    Queue(remove);
    Queue(Entry(TT_POISON, 1000));
    Dispatch();
    EXPECT_EQ(GetFirstObject(3, 3), RNeof);
    EXPECT_EQ(GetRecordType(cloud), 16);  // record and index entry both freed
    EXPECT_EQ(ChampionAt(0)->poisonCount, 1);
    // An entry for a place beyond the party (its champion has left) changes nobody.
    ChampionAt(1)->poisonCount = 4;
    ChampionAt(1)->shieldStrength = 9;
    Queue(Entry(TT_POISON, 1000, 0, 0, 0, 0, 0, 1));
    Queue(Entry(TT_CHAMPION_SHIELD, 1000, 0, 0, 0, 0, 0, 1));
    Dispatch();
    EXPECT_EQ(ChampionAt(1)->poisonCount, 4);
    EXPECT_EQ(ChampionAt(1)->shieldStrength, 9);
}

TEST_F(TimedEventsTest, CountersAndShieldsWearOff) {
    AddChampion(50);
    ChampionAt(0)->shieldStrength = 30;
    d.Party.Trailer.PartyShield = 40;
    d.Party.Trailer.SpellShield = 20;
    d.Party.Trailer.FireShield = 25;
    d.Party.Trailer.FootprintsShownCount = 2;
    auto amount = [](int type, uint16_t a, int champion = 0) {
        auto e = Entry(type, 1000, 0, 0, 0, 0, 0, champion);
        WriteLE16(e.data() + 6, a);
        return e;
    };
    Queue(amount(TT_CHAMPION_SHIELD, 10));
    Queue(amount(TT_PARTY_SHIELD, 15));
    Queue(amount(TT_SPELL_SHIELD, 5));
    Queue(amount(TT_FIRE_SHIELD, 7));
    Queue(Entry(TT_FOOTPRINTS, 1000));
    Queue(Entry(TT_22, 1000));
    Dispatch();
    EXPECT_EQ(ChampionAt(0)->shieldStrength, 20);
    EXPECT_EQ(ChampionAt(0)->flags & 0xFF80, 0);  // the box was redrawn
    EXPECT_EQ(d.Party.Trailer.PartyShield, 25);
    EXPECT_EQ(d.Party.Trailer.SpellShield, 15);
    EXPECT_EQ(d.Party.Trailer.FireShield, 18);
    EXPECT_EQ(d.Party.Trailer.FootprintsShownCount, 1);
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(TimedEventsTest, IllegalTypeStopsTheProgram) {
    Queue(Entry(3, 1000));
    Dispatch();
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "System Error  0\nIllegal Timer Entry");
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(TimedEventsTest, MoreThan50000EntriesInOneCallStopTheProgram) {
    // A square-bit clear that waits for the party re-queues itself one tick later; with the
    // entry far behind the clock it is due again at once, every time.
    d.Time = 60000;
    d.PartyX = 2;
    d.PartyY = 2;
    Queue(Entry(TT_CELLFLAG_04, 0, 0, 2, 2, 0, 1));
    Dispatch();
    EXPECT_TRUE(ProgramStopping());
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(),
              "System Error  0\n50000 timer events in 1/6 second.\nThat seems excessive.\nPlease "
              "contact your "
              "friendly dungeon designer");
    // The 50001st entry was not run: the one still queued is due at tick 50000.
    ASSERT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerTime(TimerEntryAddress(d.timerHeap[0])), 50000u);
}

TEST_F(TimedEventsTest, HeartbeatRequeuesItselfAndMovesTheWatchdog) {
    AllocateTimerQueue(true);  // a new game's queue gets its heartbeat through the hook
    ASSERT_EQ(d.timerCount, 1);
    EXPECT_EQ(d.WatchdogTime, 1300);
    d.Time = 1300;
    Dispatch();
    ASSERT_EQ(CountQueued(TT_HEARTBEAT), 1);
    EXPECT_EQ(TimerTime(QueuedEntries()[0].data()), 1600u);
    EXPECT_EQ(d.WatchdogTime, 1600);
}

TEST_F(TimedEventsTest, DoorClosesStepByStepAndOpensAgain) {
    SetTestSquare(0, 3, 3, kDoorSquare | 0);
    Queue(Entry(TT_DOOR_ANIMATE, 1000, 0, 3, 3, 0, 1));
    std::vector<int> states;
    for (int i = 0; i < 6; ++i) {
        Dispatch();
        states.push_back(DoorState(3, 3));
        d.Time += 1;
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 4, 4}));
    EXPECT_EQ(d.timerCount, 0);
    // A request to close the closed door queues nothing; a toggle opens it.
    Queue(Entry(TT_DOOR_MESSAGE, d.Time, 0, 3, 3, 0, 1));
    Dispatch();
    EXPECT_EQ(d.timerCount, 0);
    Queue(Entry(TT_DOOR_MESSAGE, d.Time, 0, 3, 3, 0, 2));
    Dispatch();  // the animation runs in the same call
    EXPECT_EQ(DoorState(3, 3), 3);
    EXPECT_EQ(CountQueued(TT_DOOR_ANIMATE), 1);
    RunTicks(4);
    EXPECT_EQ(DoorState(3, 3), 0);
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(TimedEventsTest, DoorClosingOnThePartySpringsOpenAndHurts) {
    AddChampion(50);
    AddChampion(50);
    d.PartyX = 3;
    d.PartyY = 3;
    SetTestSquare(0, 3, 3, kDoorSquare | 2);
    Queue(Entry(TT_DOOR_ANIMATE, 1000, 0, 3, 3, 0, 1));
    Dispatch();
    EXPECT_EQ(DoorState(3, 3), 0);
    // 5 each, spread and reduced by the defence, waiting for the main step.
    const int16_t hurt = d.PendingDamage[0];
    EXPECT_GT(d.PendingDamage[0], 0);
    EXPECT_GT(d.PendingDamage[1], 0);
    ASSERT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerTime(QueuedEntries()[0].data()), 1002u);
    // From 0 the door closes again while the party stands in it.
    d.Time = 1002;
    Dispatch();
    EXPECT_EQ(DoorState(3, 3), 1);
    EXPECT_EQ(d.PendingDamage[0], hurt);
}

TEST_F(TimedEventsTest, DoorAndCreatures) {
    struct Case {
        const char* what;
        uint16_t doorFlags;
        uint16_t attributes;
        std::vector<int> states;  // after each tick, closing from open
    };
    // A hit drops the door one step and waits two ticks.
    const Case cases[] = {
        {"sideways door hits at state 1", 0, 0, {1, 0, 0, 1}},
        {"upward door over a creature of height 2", 0x20, 2 << 7, {1, 2, 1, 1, 2}},
        {"non-material creature", 0, 1 << 6, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SetTestSquare(0, 4, 4, kDoorSquare);
        RN door = PlaceTestObject(DBDoor, 0, 4, 4);
        SetRecordWord(GetDoorRecord(door), 1, c.doorFlags);
        RN group = PlaceGroup(4, 4, c.attributes);
        while (d.timerCount > 0) DeleteTimer(d.timerHeap[0]);
        Queue(Entry(TT_DOOR_ANIMATE, d.Time, 0, 4, 4, 0, 1));
        std::vector<int> states;
        for (size_t i = 0; i < c.states.size(); ++i) {
            Dispatch();
            states.push_back(DoorState(4, 4));
            d.Time += 1;
        }
        EXPECT_EQ(states, c.states) << c.what;
        RemoveObjectFromCell(group, 4, 4);
        RemoveObjectFromCell(door, 4, 4);
    }
}

TEST_F(TimedEventsTest, DestroyedDoorsStayDestroyed) {
    SetTestSquare(0, 5, 5, kDoorSquare | 0x08 | 3);
    Queue(Entry(TT_DOOR_DESTROY, 1000, 0, 5, 5));
    Dispatch();
    EXPECT_EQ(*GetSquareAddress(0, 5, 5), kDoorSquare | 0x08 | 5);
    Queue(Entry(TT_DOOR_MESSAGE, 1000, 0, 5, 5, 0, 2));
    Queue(Entry(TT_DOOR_ANIMATE, 1000, 0, 5, 5, 0, 1));
    Dispatch();
    EXPECT_EQ(DoorState(5, 5), 5);
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(TimedEventsTest, SquareBit04ClearWaitsWhileThePartyStandsThere) {
    SetTestSquare(0, 2, 2, (SquareFloor << 5) | 0x04);
    d.PartyX = 2;
    d.PartyY = 2;
    Queue(Entry(TT_CELLFLAG_04, 1000, 0, 2, 2, 0, 2));  // toggle of a set bit: clear
    RunTicks(3);
    EXPECT_NE(*GetSquareAddress(0, 2, 2) & 0x04, 0);
    EXPECT_EQ(CountQueued(TT_CELLFLAG_04), 1);
    d.PartyX = 9;
    RunTicks(1);
    EXPECT_EQ(*GetSquareAddress(0, 2, 2) & 0x04, 0);
    EXPECT_EQ(d.timerCount, 0);
    Queue(Entry(TT_CELLFLAG_04, d.Time, 0, 2, 2, 0, 2));  // toggle of a clear bit: set
    Dispatch();
    EXPECT_NE(*GetSquareAddress(0, 2, 2) & 0x04, 0);
}

TEST_F(TimedEventsTest, OpeningAPitDropsItsItemsAndMissileTimersFollowTheirMissiles) {
    SetTestSquare(0, 2, 2, kClosedPit);
    RN item = PlaceTestObject(DBWeapon, 0, 2, 2);
    RN missile = PlaceTestObject(DBMissile, 0, 2, 2);
    SetObjectPosition(missile, 1);
    // The missile's flight timer, naming another square and level (energy lost per step 3).
    auto flight = Entry(TT_MISSILE, 1005, 2);
    WriteLE16(flight.data() + 6, 0);
    WriteLE16(flight.data() + 8, static_cast<uint16_t>(7 | 6 << 5 | 1 << 10 | 3 << 12));
    uint16_t flightIndex = AddTimer(flight.data());
    SetRecordWord(GetMissileRecord(missile), 3, flightIndex);
    SetCurrentLevel(0);
    Queue(Entry(TT_CELLFLAG_08, 1000, 0, 2, 2, 0, 0));
    Dispatch();
    EXPECT_NE(*GetSquareAddress(0, 2, 2) & 0x08, 0);
    EXPECT_EQ(FirstObjectOnSquare(1, 2, 2), item);
    // The flying missile stays over the pit; its timer now names where it is.
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 2), missile);
    const uint8_t* e = TimerEntryAddress(flightIndex);
    EXPECT_EQ(e[3], LastMoveDestination.level);
    EXPECT_EQ(LastMoveDestination.level, 0);
    EXPECT_EQ(ReadLE16(e + 6), missile);
    EXPECT_EQ(ReadLE16(e + 8), 2 | 2 << 5 | (LastMoveDestination.direction & 3) << 10 | 3 << 12);
    // Toggling closes the pit again; closing drops nothing.
    Queue(Entry(TT_CELLFLAG_08_ONCE, 1000, 0, 2, 2, 0, 2));
    Dispatch();
    EXPECT_EQ(*GetSquareAddress(0, 2, 2) & 0x08, 0);
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 2), missile);
}

TEST_F(TimedEventsTest, PlacementWaitsForAFreeSquare) {
    RN item = NewTestObject(DBWeapon);
    d.PartyX = 6;
    d.PartyY = 1;
    auto e = Entry(TT_PLACE, 1000, 0, 6, 1);
    WriteLE16(e.data() + 8, item);
    Queue(e);
    RunTicks(11);
    EXPECT_EQ(GetFirstObject(6, 1), RNeof);
    ASSERT_EQ(CountQueued(TT_PLACE), 1);
    EXPECT_EQ(TimerTime(QueuedEntries()[0].data()), 1015u);
    d.PartyX = 9;
    d.Time = 1015;
    Dispatch();
    EXPECT_EQ(GetFirstObject(6, 1), item);
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(TimedEventsTest, ACreatureOfType23MayShiftItsPlacementToANeighbour) {
    // A state whose first draw is 0 and whose second picks x + 1.
    uint32_t seed = 1;
    for (;; ++seed) {
        d.RandomNumber = seed;
        if (Random0To3() == 0 && Random0To3() == 1) break;
    }
    RN group = NewTestObject(DBMonsterGroup);
    GetGroupRecord(group)[4] = 23;
    d.PartyX = 6;
    d.PartyY = 1;
    auto e = Entry(TT_PLACE_AUDIBLE, 1000, 0, 6, 1);
    WriteLE16(e.data() + 8, group);
    Queue(e);
    d.RandomNumber = seed;
    uint32_t draws = RandomDrawCount;
    Dispatch();
    EXPECT_EQ(RandomDrawCount - draws, 2u);
    EXPECT_EQ(GetMonsterAt(7, 1), group);
    // Only the group timer of the group that entered the map is queued.
    ASSERT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerEntryAddress(d.timerHeap[0])[4], kTimerMonsterGroup);
    // Any other creature waits without drawing.
    RN other = NewTestObject(DBMonsterGroup);
    GetGroupRecord(other)[4] = 3;
    WriteLE16(e.data() + 8, other);
    Queue(e);
    draws = RandomDrawCount;
    Dispatch();
    EXPECT_EQ(RandomDrawCount, draws);
    EXPECT_EQ(CountQueued(TT_PLACE_AUDIBLE), 1);
}

TEST_F(TimedEventsTest, ChampionActionEnds) {
    AddChampion(40);
    Champion* c = ChampionAt(0);
    c->action = 12;
    c->actionTimer = 7;
    c->flags = 0x0008;
    c->word64 = 9;
    Queue(Entry(TT_CHAMPION_ACTION, 1000));
    Dispatch();
    EXPECT_EQ(c->action, 255);
    EXPECT_EQ(c->actionTimer, 0xFFFF);
    EXPECT_EQ(c->word64, 0);
    EXPECT_EQ(c->flags, 0);  // the action hand was redrawn
    EXPECT_FALSE(ProgramStopping());
    // The index of the place after the last champion: a champion that left the party while
    // its timer was pending. The timer is stale and changes nothing.
    Champion* next = ChampionAt(1);
    next->action = 12;
    next->flags = 0x0008;
    Queue(Entry(TT_CHAMPION_ACTION, 1000, 0, 0, 0, 0, 1, 1));
    Dispatch();
    EXPECT_FALSE(ProgramStopping());
    EXPECT_EQ(next->action, 12);
    EXPECT_EQ(next->flags, 0x0008);
    // An index above the champion count.
    Queue(Entry(TT_CHAMPION_ACTION, 1000, 0, 0, 0, 0, 0, 2));
    Dispatch();
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(TimedEventsTest, DamageDisplayEnds) {
    AddChampion(40);
    AddChampion(0);
    ChampionAt(0)->damageTimer = 3;
    ChampionAt(1)->damageTimer = 4;
    Queue(Entry(TT_DAMAGE_DISPLAY, 1000, 0, 0, 0, 0, 0, 0));
    Queue(Entry(TT_DAMAGE_DISPLAY, 1000, 0, 0, 0, 0, 0, 1));
    Dispatch();
    EXPECT_EQ(ChampionAt(0)->damageTimer, 0xFFFF);
    EXPECT_EQ(ChampionAt(0)->flags, 0);  // the name was redrawn over the splash
    EXPECT_EQ(ChampionAt(1)->damageTimer, 0xFFFF);
    EXPECT_EQ(ChampionAt(1)->flags, 0);  // a dead champion is not redrawn
}

TEST_F(TimedEventsTest, ResurrectionBeginsWithAnExplosionAndWaitsFiveTicks) {
    Queue(Entry(TT_RESURRECT, 1000, 0, 3, 4, 0, 0, 2 | 1 << 2));
    Dispatch();
    ASSERT_EQ(CountQueued(TT_RESURRECT), 1);
    auto queued = QueuedEntries();
    auto e = queued[0][4] == TT_RESURRECT ? queued[0] : queued[1];
    EXPECT_EQ(TimerTime(e.data()), 1005u);
    EXPECT_EQ(e[5], 1 | 1 << 2);
}

// Step 1 of a resurrection whose bones belong to a champion of the store: a dead champion is
// brought back to half its maximum HP and stays in the store; one that is not dead stays in
// the store as it was, and so do its bones.
TEST_F(TimedEventsTest, ResurrectionOfAStoredChampionKeepsItInTheStore) {
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 127, kBonesIcon);  // misc kind 0: bones
    for (uint16_t hp : {0, 30}) {
        SCOPED_TRACE(hp);
        const uint16_t id = static_cast<uint16_t>(700 + hp);
        Champion stored{};
        for (RN& slot : stored.slots) slot = RNnul;
        stored.championID = id;
        stored.hp = hp;
        stored.maxHP = 81;
        std::memcpy(stored.name, "ORLA", 5);
        SaveChampionToStore(&stored);
        const RN bones = PlaceTestObject(DBMisc, 0, 3, 4);
        SetRNAttribute(&KeyedStore, bones, id);
        Queue(Entry(TT_RESURRECT, 1000, 0, 3, 4, bones & 0xFF, bones >> 8, 1));
        Dispatch();
        Champion back{};
        ASSERT_TRUE(LoadChampionFromStore(&back, id, 1)) << "the champion left the store";
        EXPECT_STREQ(back.name, "ORLA");
        EXPECT_EQ(back.hp, hp == 0 ? 40 : 30);
        EXPECT_EQ(GetFirstObject(3, 4) == bones, hp != 0);
        if (hp != 0) RemoveObjectFromCell(bones, 3, 4);
    }
}

TEST_F(TimedEventsTest, LightFadesInStepsFourTicksApart) {
    const int16_t table[4] = {0, 10, 25, 45};
    for (int i = 0; i < 4; ++i)
        WriteLE16(d.Item562 + kMagicLightTableOffset + 2 * i, static_cast<uint16_t>(table[i]));
    d.Party.Trailer.MagicLight = 100;
    auto e = Entry(TT_LIGHT, 1000);
    WriteLE16(e.data() + 6, static_cast<uint16_t>(-3));
    Queue(e);
    std::vector<int> light;
    for (int i = 0; i < 13; ++i) {
        Dispatch();
        if (i % 4 == 0) light.push_back(d.Party.Trailer.MagicLight);
        d.Time += 1;
    }
    EXPECT_EQ(light, (std::vector<int>{80, 65, 55, 55}));
    EXPECT_EQ(d.timerCount, 0);
}

TEST_F(TimedEventsTest, SoundLoudnessByDistance) {
    SetSound(2, 0, 2, 5);
    d.PartyX = 0;
    d.PartyY = 0;
    EXPECT_EQ(SoundLoudness(2, 1, 1), 1);  // at the loud range: loud
    EXPECT_EQ(SoundLoudness(2, 2, 2), 0);
    EXPECT_EQ(SoundLoudness(2, 4, 1), -1);  // at the audible range: silent
}

TEST_F(TimedEventsTest, DelayedSoundIsQueuedWithItsPriority) {
    SetSound(7, 9, 2, 5);
    RequestSound(7, 3, 4, 3);
    ASSERT_EQ(d.timerCount, 1);
    auto e = QueuedEntries()[0];
    EXPECT_EQ(TimerTime(e.data()), 1002u);
    EXPECT_EQ(e[3], 0);
    EXPECT_EQ(e[4], TT_DELAYED_SOUND);
    EXPECT_EQ(e[5], 9);
    EXPECT_EQ(e[6], 3);
    EXPECT_EQ(e[7], 4);
    EXPECT_EQ(ReadLE16(e.data() + 8), 7);
    // Away from the party's level, or a number beyond the table: nothing.
    SetCurrentLevel(1);
    RequestSound(7, 3, 4, 3);
    SetCurrentLevel(0);
    RequestSound(22, 3, 4, 3);
    RequestSound(-1, 3, 4, 3);
    EXPECT_EQ(d.timerCount, 1);
    d.Time = 1002;
    Dispatch();
    EXPECT_EQ(d.timerCount, 0);
}

}  // namespace
