/*
 * Runs the timers that are due: ProcessDueTimers takes one entry after another from the queue,
 * makes the entry's level current, hands the entry to the handler for its type and goes back to
 * the party's level. Handlers rely on that current level, since entries give them only x and y. A
 * handler that is not finished changes the entry's time or step and adds it to the queue again, as
 * doors, placements and resurrections do. Wall and script messages go to a separate routine,
 * during which Dispatch keeps the entry and the running count. BindTimedEventRoutines has to come
 * first to make the dispatch callable as a routine.
 */
#include "mechanics/timed_events.h"

#include <initializer_list>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/champion_update.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "mechanics/creatures.h"
#include "mechanics/missiles.h"
#include "mechanics/move_object.h"
#include "mechanics/sensors.h"
#include "render/sound.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

namespace {

// The dispatch's own state, kept across its suspension while routine 10 runs.
struct DueTimerDispatchRecord {
    // Set before the message routine is called and cleared by EndDispatch; it tells
    // ProcessDueTimers to continue its count instead of starting a new one.
    bool resuming;
    int32_t handled;
    int32_t index;
    // Kept here and not on the stack, because the message routine gets a pointer to it and may
    // still use it after ProcessDueTimers has returned.
    uint8_t entry[kTimerEntrySize];
};
DueTimerDispatchRecord Dispatch;

constexpr int kChampionActionTimerError = 26060;
constexpr int kLauncherAction = 32;
constexpr int kMouseCallerDamageDisplay = 46;
constexpr uint16_t kFlagActing = 0x0008;
constexpr uint16_t kFlagRedrawDamage = 0x0080;
constexpr uint16_t kFlagRedrawShield = 0x1000;
constexpr uint16_t kFlagRedrawHands = 0x8000;
constexpr uint16_t kDoorOpensUpward = 0x0020;
constexpr uint8_t kCellBit04 = 0x04;
constexpr uint8_t kCellBit08 = 0x08;

uint16_t EntryWord(const uint8_t* entry, int at) {
    return ReadLE16(entry + at);
}
void SetEntryWord(uint8_t* entry, int at, uint16_t value) {
    WriteLE16(entry + at, value);
}
// Time plus n on the whole time-and-level word, as the queue keeps it.
void AddToEntryTime(uint8_t* entry, uint32_t n) {
    WriteLE32(entry, ReadLE32(entry) + n);
}

bool IsGroupName(RN rn) {
    return rn != RNeof && rn != RNnul && GetRecordType(rn) == DBMonsterGroup;
}
// Handlers run with the entry's level current, so equal coordinates alone would also match a party
// on another level.
bool PartyStandsOn(int x, int y) {
    return d.CurrentLevel == d.PartyLevel && d.PartyX == x && d.PartyY == y;
}
uint8_t* CurrentSquare(int x, int y) {
    return GetSquareAddress(d.CurrentLevel, x, y);
}
// Walks of square lists stop after this many steps, so a damaged list cannot loop for ever.
int32_t ListWalkLimit() {
    return ObjectIndirectIndex.entryCount + 1;
}
const uint8_t* SoundRecord(int32_t sound) {
    return d.Item562 + kSoundTableOffset + kSoundTableRecordBytes * sound;
}
bool IsSoundIndex(int32_t sound) {
    return sound >= 0 && sound < kSoundTableEntries;
}
int16_t MagicLightAmount(int n) {
    return static_cast<int16_t>(ReadLE16(d.Item562 + kMagicLightTableOffset + 2 * n));
}
bool IsPartyChampion(int c) {
    return c >= 0 && c < d.ChampionCount && c < 4;
}
// The state is the low three bits of the square's byte; the upper five are kept.
void SetDoorState(uint8_t* square, int state) {
    *square = static_cast<uint8_t>((*square & ~7) | (state & 7));
}

// The bones of a resurrection: a misc object at the position with the bones icon, the name in
// the entry, and a champion ID attached.
RN FindBones(const uint8_t* entry, int x, int y, int position, uint32_t* id) {
    RN bones = EntryWord(entry, 8);
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ListWalkLimit(); ++steps) {
        // TakeRNAttribute stands last, so only the bones that pass the other tests are asked for
        // their champion ID.
        if (GetObjectPosition(o) == position && GetRecordType(o) == DBMisc &&
            GetObjectIconNumber(o) == kBonesIcon && o == bones &&
            TakeRNAttribute(&KeyedStore, o, id))
            return o;
        o = GetNextObject(o);
    }
    return RNnul;
}
// Unlinked first, while the record that the list runs through is still in use, and only then
// freed.
void RemoveBones(RN bones, int x, int y) {
    RemoveObjectFromCell(bones, x, y);
    uint8_t* record = GetRecordAddress(bones);
    if (record != nullptr) FreeRecord(record);
}

// After a fall: the missile's flight timer and the cloud's timers follow it to where it went.
void FollowFallenObject(RN rn, int type) {
    const MoveDestinationRecord& to = LastMoveDestination;
    if (type == DBMissile) {
        const uint8_t* record = GetMissileRecord(rn);
        if (record == nullptr || d.timerEntries == nullptr) return;
        // Word 3 of a missile's record is the index of its timer, so the entry is reached without
        // a search.
        int index = RecordWord(record, 3);
        if (index >= d.timerCapacity) return;
        uint8_t* e = TimerEntryAddress(index);
        uint16_t packed = EntryWord(e, 8);
        // Bits 0-4 are x, 5-9 y and 10-11 the direction; the top four bits are kept. For x 3, y 5,
        // direction 2 the new part is 3 + 160 + 2048 = 2211.
        packed = static_cast<uint16_t>((packed & 0xF000) | (to.x & 31) | (to.y & 31) << 5 |
                                       (to.direction & 3) << 10);
        SetEntryWord(e, 8, packed);
        SetEntryWord(e, 6, rn);
        e[3] = static_cast<uint8_t>(to.level);
        SetObjectPosition(rn, to.position);
    } else if (type == DBCloud) {
        // A cloud's timers are found by its name in the entry. The loop does not stop at the first
        // match, as more than one timer may name the same cloud.
        for (int i = 0; d.timerEntries != nullptr && i < d.timerCount; ++i) {
            uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
            if ((e[4] != TT_REMOVE_OBJECT && e[4] != TT_CLOUD) || EntryWord(e, 8) != rn) continue;
            e[6] = static_cast<uint8_t>(to.x);
            e[7] = static_cast<uint8_t>(to.y);
            SetEntryWord(e, 8, rn);
            e[3] = static_cast<uint8_t>(to.level);
        }
        SetObjectPosition(rn, to.position);
    }
}

// Action 0 sets the bit and drops what is on the square, anything else clears it. With
// onlyWhenClear, setting a bit that is already set drops nothing.
void ProcessCellFlag08(uint8_t* entry, bool onlyWhenClear) {
    int x = entry[6], y = entry[7];
    uint8_t* square = CurrentSquare(x, y);
    // A toggle is turned into a plain action first: a set bit gives 1, to clear it, and a clear
    // bit gives 0, to set it.
    if (entry[9] == 2) entry[9] = (*square & kCellBit08) ? 1 : 0;
    if (entry[9] != 0) {
        *square = static_cast<uint8_t>(*square & ~kCellBit08);
        return;
    }
    bool wasClear = (*square & kCellBit08) == 0;
    *square = static_cast<uint8_t>(*square | kCellBit08);
    if (!onlyWhenClear || wasClear) DropSquareContents(x, y);
}

// A champion index of a timer entry names a party member, or the entry is ignored.
bool NamesPartyMember(int c) {
    return c >= 0 && c < d.ChampionCount && c < 4;
}

void ChampionShieldStep(const uint8_t* entry) {
    int c = entry[5];
    if (!NamesPartyMember(c)) return;
    Champion* champion = ChampionAt(c);
    // The entry carries the amount to take back, so when shields overlap, one of 10 ending out of
    // a strength of 30 leaves 20.
    champion->shieldStrength =
        static_cast<uint16_t>(champion->shieldStrength - EntryWord(entry, 6));
    champion->flags |= kFlagRedrawShield;
    DrawChampionState(c);
}

void PoisonStep(const uint8_t* entry) {
    int c = entry[5];
    if (!NamesPartyMember(c)) return;
    Champion* champion = ChampionAt(c);
    // The timer that has just fired is taken off the count before PoisonChampion goes on with the
    // strength from the entry.
    champion->poisonCount = static_cast<uint8_t>(champion->poisonCount - 1);
    PoisonChampion(c, static_cast<int16_t>(EntryWord(entry, 6)));
}

// Runs one entry of a type other than the wall and script messages.
void HandleTimerEntry(uint8_t* e) {
    int type = e[4];
    int x = e[6], y = e[7];
    // The creature types form one range and share MonsterAI, so they are taken out before the
    // switch. A type the switch does not know is a system error.
    if (type >= TT_29 && type <= TT_MONSTER_B3) {
        MonsterAI(x, y, type, e[8]);
        return;
    }
    switch (type) {
        case TT_DOOR_ANIMATE:
            ProcessDoorTimer(e);
            return;
        case TT_DOOR_DESTROY:
            ProcessDoorDestroyedTimer(e);
            return;
        case TT_FLOOR_MESSAGE:
            ProcessFloorMessageTimer(e);
            return;
        case TT_CELLFLAG_04:
            ProcessCellFlag04Timer(e);
            return;
        case TT_CELLFLAG_08:
            ProcessCellFlag08Timer(e);
            return;
        case TT_CELLFLAG_08_ONCE:
            ProcessCellFlag08OnceTimer(e);
            return;
        case TT_DOOR_MESSAGE:
            ProcessDoorRequestTimer(e);
            return;
        case TT_CHAMPION_ACTION:
            // May raise a system error for a bad index, hence the test for a stopping program
            // before the champion is touched again.
            ProcessChampionActionTimer(e[5]);
            // A stale index (its champion has left the party) is ignored here as well.
            if (ProgramStopping() || !IsPartyChampion(e[5])) return;
            // Byte 6 is the hand plus one, with 0 for no refill: a 2 refills hand 1.
            if (e[6] != 0) RefillHandWithWeapon(e[5], e[6] - 1);
            DrawChampionState(e[5]);
            return;
        case TT_DAMAGE_DISPLAY:
            ProcessDamageDisplayTimer(e[5]);
            return;
        case TT_RESURRECT:
            ProcessResurrectionTimer(e);
            return;
        case TT_DELAYED_SOUND:
            RequestSound(static_cast<int16_t>(EntryWord(e, 8)), x, y, 1);
            return;
        // Accepted and dropped; without a case of its own the type would end in the system error
        // below.
        case TT_22:
            return;
        case TT_REMOVE_OBJECT: {
            // Once the game is ending, objects stay where they are and the entry is simply used
            // up.
            if (d.GameEnding) return;
            RN rn = EntryWord(e, 8);
            RemoveObjectFromCell(rn, x, y);
            // The record and its index entry are both freed, so the entry can be used again.
            uint8_t* record = GetRecordAddress(rn);
            if (record != nullptr) FreeRecord(record);
            return;
        }
        case TT_CLOUD:
            ProcessExplosionTimer(e);
            return;
        case TT_MISSILE_LAUNCH:
        case TT_MISSILE:
            ProcessMissileTimer(e);
            return;
        case TT_HEARTBEAT:
            QueueHeartbeatTimer();
            return;
        case TT_PLACE:
        case TT_PLACE_AUDIBLE:
            ProcessPlacementTimer(e);
            return;
        case TT_GENERATOR_ENABLE:
            ReenableGenerator(e);
            return;
        case TT_LIGHT:
            // A light entry concerns the party, so its level is made current in place of the
            // entry's.
            SetCurrentLevel(d.PartyLevel);
            ProcessLightFadeTimer(e);
            ComputeLightLevel();
            return;
        case TT_INVISIBILITY:
            d.Party.Trailer.PartyInvisibility =
                static_cast<uint8_t>(d.Party.Trailer.PartyInvisibility - 1);
            return;
        case TT_CHAMPION_SHIELD:
            ChampionShieldStep(e);
            return;
        case TT_SEE_THROUGH_WALLS:
            d.SeeThroughWallCount = static_cast<int16_t>(d.SeeThroughWallCount - 1);
            return;
        case TT_PARTY_SHIELD:
            d.Party.Trailer.PartyShield =
                static_cast<uint16_t>(d.Party.Trailer.PartyShield - EntryWord(e, 6));
            MarkAllChampionsForRedraw();
            return;
        case TT_POISON:
            PoisonStep(e);
            return;
        case TT_SPELL_SHIELD:
            d.Party.Trailer.SpellShield =
                static_cast<int16_t>(d.Party.Trailer.SpellShield - EntryWord(e, 6));
            MarkAllChampionsForRedraw();
            return;
        case TT_FIRE_SHIELD:
            d.Party.Trailer.FireShield =
                static_cast<int16_t>(d.Party.Trailer.FireShield - EntryWord(e, 6));
            MarkAllChampionsForRedraw();
            return;
        case TT_FOOTPRINTS:
            d.Party.Trailer.FootprintsShownCount =
                static_cast<uint8_t>(d.Party.Trailer.FootprintsShownCount - 1);
            return;
        default:
            SystemError(0, "Illegal Timer Entry");
            return;
    }
}

// Every finished run has to leave through here: a flag left set would carry the old count into the
// next run.
void EndDispatch() {
    Dispatch.resuming = false;
    ReturnFromRoutine();
}

void ProcessDueTimersRoutine(const FrameWord*) {
    ProcessDueTimers();
}

void QueueHeartbeatHook() {
    QueueHeartbeatTimer();
}

}  // namespace

void ResetTimedEventDispatch() {
    Dispatch = {};
}

void ProcessDueTimers() {
    // A resumed run may find another level current after the message routine, and it keeps its
    // count, so that the limit below covers the whole run and not just the part since the last
    // message.
    if (Dispatch.resuming)
        SetCurrentLevel(d.PartyLevel);
    else
        Dispatch.handled = 0;
    while (IsTimerDue()) {
        // Stops timers that keep queueing work for the same moment, which would otherwise hold
        // this loop for ever.
        if (++Dispatch.handled > kDueTimerLimit) {
            SystemError(0,
                        "50000 timer events in 1/6 second.\nThat seems excessive.\nPlease "
                        "contact your friendly dungeon designer");
            EndDispatch();
            return;
        }
        GetNextTimer(Dispatch.entry, &Dispatch.index);
        uint8_t* e = Dispatch.entry;
        SetCurrentLevel(e[3]);
        if (e[4] == TT_WALL_MESSAGE || e[4] == TT_DSA) {
            // The sensors' routine takes the entry; the dispatch goes on when it returns (or at
            // once while no sensor routine is bound).
            Dispatch.resuming = true;
            if (LookupRoutine(kProcessWallMessageTimerRoutine) != nullptr) {
                CallRoutine2(kProcessWallMessageTimerRoutine, reinterpret_cast<FrameWord>(e),
                             Dispatch.index);
                // Leaves without EndDispatch: the run is only suspended, and the remaining due
                // timers are handled when it is entered again.
                return;
            }
        } else {
            HandleTimerEntry(e);
        }
        // After a system error the program is stopping: nothing more runs.
        if (ProgramStopping()) {
            EndDispatch();
            return;
        }
        // Restored after each entry, so the level of one timer does not leak into code that runs
        // after the dispatch.
        SetCurrentLevel(d.PartyLevel);
    }
    EndDispatch();
}

// Also gives the timer queue its hook for the heartbeat, so the queue can start one without
// calling this code directly.
void BindTimedEventRoutines() {
    BindRoutine(kProcessDueTimersRoutine, ProcessDueTimersRoutine);
    TimerQueueHooks.queueHeartbeatTimer = QueueHeartbeatHook;
}

// Distance is steps in x plus steps in y. With a loud range of 3 and an audible range of 10,
// distances 0-3 give 1, 4-9 give 0, and 10 or more give -1 for inaudible. Levels are not compared
// here; that is up to the caller.
int32_t SoundLoudness(int32_t sound, int32_t x, int32_t y) {
    const uint8_t* record = SoundRecord(sound);
    int16_t dx = static_cast<int16_t>(x - d.PartyX), dy = static_cast<int16_t>(y - d.PartyY);
    int16_t distance = static_cast<int16_t>((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy));
    if (distance >= record[kSoundAudibleRangeByte]) return -1;
    return distance <= record[kSoundLoudRangeByte] ? 1 : 0;
}

// Mode 0 plays at once, whatever the level; mode 1 plays at once but only on the party's level; a
// higher mode n waits n - 1 ticks, so 3 is due at the current time plus 2. The delayed entry comes
// back as mode 1, so level and distance are judged again when it sounds.
void RequestSound(int32_t sound, int32_t x, int32_t y, int32_t mode) {
    // A number outside the table (a script or a damaged saved game may give one) plays nothing.
    if (!IsSoundIndex(sound)) return;
    if (mode != 0 && d.CurrentLevel != d.PartyLevel) return;
    if (mode > 1) {
        uint8_t entry[kTimerEntrySize];
        InitTimerEntry(entry);
        SetTimerTimeAndLevel(entry, d.Time + static_cast<uint16_t>(mode) - 1, d.CurrentLevel);
        entry[4] = TT_DELAYED_SOUND;
        entry[5] = SoundRecord(sound)[kSoundPriorityByte];
        entry[6] = static_cast<uint8_t>(x);
        entry[7] = static_cast<uint8_t>(y);
        SetEntryWord(entry, 8, static_cast<uint16_t>(sound));
        AddTimer(entry);
        return;
    }
    int32_t loudness = SoundLoudness(sound, x, y);
    // The hook is asked even about a sound too far away to hear, and a return of 0 suppresses the
    // sound.
    if (CallSoundHook(sound, loudness, Location{d.CurrentLevel, x, y, 0}) == 0) return;
    if (loudness == -1) return;
    // Sound 0 becomes -1, sound 1 becomes -2: the added one keeps sound 0 negative like the rest.
    PlayNumberedSound(-(sound + 1), loudness, 0);
}

void PlayPendingSound() {
    PollSound();
}

// A firing heartbeat queues the next one through here, so one call keeps it going. WatchdogTime
// records when that next beat is due.
uint16_t QueueHeartbeatTimer() {
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    uint32_t due = d.Time + kHeartbeatInterval;
    SetTimerTimeAndLevel(entry, due, 0);
    entry[4] = TT_HEARTBEAT;
    d.WatchdogTime = static_cast<int32_t>(due);
    return AddTimer(entry);
}

// Moves a door one step towards open (byte 9 zero) or closed (nonzero) and adds the entry again
// until the end is reached. A closing door that meets the party or a creature backs off and tries
// again.
void ProcessDoorTimer(uint8_t* e) {
    int x = e[6], y = e[7];
    uint8_t* square = CurrentSquare(x, y);
    int state = *square & 7;
    if (state == kDoorDestroyed) return;
    // Done before any path adds the entry again, so the next step is never due in the same tick.
    // The blocked paths below add one more, which makes their retry two ticks later.
    AddToEntryTime(e, 1);
    bool closing = e[9] != 0;
    if (closing) {
        // An open door may still start to close above the party; it strikes at the next step, then
        // springs fully open. Without champions it neither strikes nor moves, but keeps waiting.
        if (PartyStandsOn(x, y) && state != kDoorOpen) {
            if (d.ChampionCount > 0) {
                SetDoorState(square, kDoorOpen);
                if (DamageAllCharacters(5, 4, 2) != 0) RequestSound(kSoundDoorHurtsParty, x, y, 1);
            }
            AddToEntryTime(e, 1);
            AddTimer(e);
            return;
        }
        RN group = GetMonsterAt(x, y);
        // Non-material creatures do not stop a door, which goes on closing through them.
        if (IsGroupName(group) && !IsNonMaterialMonster(group)) {
            const uint8_t* door = GetDoorRecordAt(x, y);
            bool upward = door != nullptr && (RecordWord(door, 1) & kDoorOpensUpward) != 0;
            // Only a door that opens upward leaves room beneath it: a creature of height 2 is
            // struck once the state is 2, whereas other doors strike from state 1.
            int height = upward ? GetMonsterVerticalSize(group) : 1;
            if (state >= height) {
                uint8_t* record = GetGroupRecord(group);
                if (record != nullptr && DamageMonsterGroup(record, x, y, 5, 1, 0, nullptr) != 2)
                    MonsterAI(x, y, -3, 0);
                square = CurrentSquare(x, y);
                // Backs off one step from the state before the blow, and not below 0, so the door
                // hits again if the creature stays.
                SetDoorState(square, state > 0 ? state - 1 : 0);
                RequestSound(kSoundDoorHitsCreature, x, y, 1);
                AddToEntryTime(e, 1);
                AddTimer(e);
                return;
            }
        }
    }
    int end = closing ? kDoorClosed : kDoorOpen;
    // The door is already where it was going: the entry is not added again and the movement ends.
    if (state == end) return;
    // A state beyond closed (6 or 7, never made by the game) closes as though it were closed.
    if (state > kDoorClosed) {
        if (closing) return;
        // One beyond closed, so the step below lands exactly on closed and the opening goes on
        // from there.
        state = kDoorClosed + 1;
    }
    state += closing ? 1 : -1;
    SetDoorState(square, state);
    RequestSound(kSoundDoorMoves, x, y, 1);
    if (state != end) AddTimer(e);
}

void ProcessDoorDestroyedTimer(uint8_t* e) {
    // Bit 1 is cleared and bits 0 and 2 are set, so the state becomes 5 whatever it was: both 4
    // and 2 give 5.
    uint8_t* square = CurrentSquare(e[6], e[7]);
    *square = static_cast<uint8_t>((*square & ~0x02) | 0x05);
}

// Turns a request into a movement of the door. A destroyed door, or one already in the state asked
// for, lets the entry lapse.
void ProcessDoorRequestTimer(uint8_t* e) {
    int state = *CurrentSquare(e[6], e[7]) & 7;
    if (state == kDoorDestroyed) return;
    if (e[9] == 2) {
        // Only a fully open door is toggled to closing; one that is closed or partly open is
        // toggled to opening.
        e[9] = state == kDoorOpen ? 1 : 0;
    } else if ((e[9] == 0 && state == kDoorOpen) || (e[9] != 0 && state == kDoorClosed)) {
        return;
    }
    // The time is left alone, so the new movement is already due and its first step follows in the
    // same run of the dispatch.
    e[4] = TT_DOOR_ANIMATE;
    AddTimer(e);
}

// Passes the message to the square's actuators first, then changes bit 04 of the square. Portraits
// answer only at the position in byte 8, scripted actuators at any position.
void ProcessCellFlag04Timer(uint8_t* e) {
    int x = e[6], y = e[7];
    int level = d.CurrentLevel;
    RN o = FirstObjectOnSquare(level, x, y);
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ListWalkLimit(); ++steps) {
        if (GetRecordType(o) == DBActuator) {
            const uint8_t* actuator = GetActuatorRecord(o);
            int kind = actuator != nullptr ? ActuatorType(actuator) : -1;
            if (kind == kActuatorTypePortrait && GetObjectPosition(o) == e[8])
                UpdatePortraitActuator(o, e);
            else if (kind == kActuatorTypeScripted)
                RunDSAOnSquareFlagMessage(o, e, level, x, y, GetObjectPosition(o));
        }
        o = GetNextObject(o);
    }
    uint8_t* square = CurrentSquare(x, y);
    // A toggle sets the bit when it is clear; otherwise action 0 sets it and any other action
    // clears it.
    bool set = e[9] == 2 ? (*square & kCellBit04) == 0 : e[9] == 0;
    if (set) {
        *square = static_cast<uint8_t>(*square | kCellBit04);
        TraceCellByteChange(x, y, "Set 0x04");
        return;
    }
    RN group = GetMonsterAt(x, y);
    // The bit is not cleared while the party or a non-material creature is on the square; the same
    // entry tries again a tick later.
    if (PartyStandsOn(x, y) || (IsGroupName(group) && IsNonMaterialMonster(group))) {
        AddToEntryTime(e, 1);
        AddTimer(e);
        return;
    }
    *square = static_cast<uint8_t>(*square & ~kCellBit04);
    TraceCellByteChange(x, y, "Clear 0x04");
}

void ProcessCellFlag08Timer(uint8_t* e) {
    ProcessCellFlag08(e, false);
}

void ProcessCellFlag08OnceTimer(uint8_t* e) {
    ProcessCellFlag08(e, true);
}

// Moves the party, then the creatures, then the loose objects from the square to itself, so that
// MoveObject applies to them what the square has now become.
void DropSquareContents(int32_t x, int32_t y) {
    if (PartyStandsOn(x, y)) {
        MoveObject(RNnul, x, y, x, y, nullptr, nullptr);
        UpdateSlotIcons();
    }
    RN group = GetMonsterAt(x, y);
    if (IsGroupName(group)) MoveObject(group, x, y, x, y, nullptr, nullptr);
    RN first = GetFirstMovableObjectAt(x, y);
    // Counted before anything moves: the number bounds the second walk, which could otherwise go
    // on through objects that the moves themselves add to a list.
    int32_t n = 0;
    RN o = first;
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < ListWalkLimit(); ++steps) {
        int type = GetRecordType(o);
        if (type == kNoDatabaseType) break;
        if (type > DBMonsterGroup) ++n;
        o = GetNextObject(o);
    }
    o = first;
    for (int32_t i = 0; i < n && o != RNeof && o != RNnul; ++i) {
        // Read before the move, which may link the object into another square's list.
        RN next = GetNextObject(o);
        int type = GetRecordType(o);
        if (type > DBMonsterGroup && type != kNoDatabaseType) {
            MoveObject(o, x, y, x, y, nullptr, nullptr);
            FollowFallenObject(o, type);
        }
        o = next;
    }
}

bool IsPlacementSquare(int32_t x, int32_t y) {
    if (!IsSquareOnLevel(d.CurrentLevel, x, y)) return false;
    int type = SquareTypeOf(GetCellFlags(x, y));
    return type == SquareFloor || type == SquarePit || type == SquareDoor ||
           type == SquareTeleporter;
}

// Places the object when neither the party nor a creature is on the square; otherwise the entry
// waits for kPlacementRetryDelay. The coordinates are held in locals, so a retry starts from the
// original square again even after a shift.
void ProcessPlacementTimer(uint8_t* e) {
    int a = e[6], b = e[7];
    RN rn = EntryWord(e, 8);
    bool firstAttempt = true;
    for (;;) {
        bool occupied = PartyStandsOn(a, b) || IsGroupName(GetMonsterAt(a, b));
        if (!occupied) break;
        if (firstAttempt) {
            firstAttempt = false;
            const uint8_t* group =
                GetRecordType(rn) == DBMonsterGroup ? GetGroupRecord(rn) : nullptr;
            // This creature has a chance of one in four to try a neighbouring square, once per
            // firing. If that square is unsuitable or also occupied, the entry waits like the
            // others.
            if (group != nullptr && (group[4] & 31) == kShiftingPlacementCreature &&
                Random0To3() == 0) {
                int na = a, nb = b;
                switch (Random0To3()) {
                    case 0:
                        --na;
                        break;
                    case 1:
                        ++na;
                        break;
                    case 2:
                        --nb;
                        break;
                    default:
                        ++nb;
                        break;
                }
                if (IsPlacementSquare(na, nb)) {
                    a = na;
                    b = nb;
                    continue;
                }
            }
        }
        AddToEntryTime(e, kPlacementRetryDelay);
        AddTimer(e);
        return;
    }
    if (e[4] == TT_PLACE_AUDIBLE) RequestSound(kSoundPlacement, a, b, 1);
    // A source x of -1 stands for no square, as the object is not on the map yet.
    MoveObject(rn, -1, 0, a, b, nullptr, nullptr);
}

void ProcessChampionActionTimer(int32_t c) {
    // An index equal to the champion count is let through on purpose and ignored below; only one
    // beyond it is an error.
    if (c < 0 || c > d.ChampionCount) {
        SystemErrorCode(kChampionActionTimerError);
        return;
    }
    // The place after the last champion: the timer of a champion that left the party (a
    // script moved an earlier one to the store) while it was pending.
    if (!IsPartyChampion(c)) return;
    Champion* champion = ChampionAt(c);
    // 0xFFFF means that no timer is pending.
    champion->actionTimer = 0xFFFF;
    champion->flags = static_cast<uint16_t>(champion->flags & ~kFlagActing);
    if (champion->action != 255) champion->word64 = 0;
    if (champion->hp != 0) {
        if (champion->action == kLauncherAction && champion->slots[0] == RNnul) {
            // With the launcher used and slot 0 empty, the first of these slots that holds fitting
            // ammunition, in this order, supplies the next shot.
            for (int slot : {12, 7, 8, 9}) {
                if (!CheckLauncherAmmo(c, 1, slot)) continue;
                RN ammo = RemovePossession(c, slot);
                PlacePossession(c, ammo, 0, 0);
                break;
            }
        }
        champion->flags |= kFlagRedrawHands;
        DrawChampionState(c);
    }
    // Reset last, because the tests above still need the action that has just ended.
    champion->action = 255;
}

void ProcessDamageDisplayTimer(int32_t c) {
    if (!NamesPartyMember(c)) return;
    Champion* champion = ChampionAt(c);
    champion->damageTimer = 0xFFFF;
    // A dead champion only has the timer forgotten; nothing is redrawn.
    if (champion->hp == 0) return;
    // InventoryChampion counts from one, so champion 0 is stored as 1. With that inventory open
    // the portrait is drawn directly, with the mouse cursor hidden around it.
    if (d.InventoryChampion == c + 1) {
        HideMouseCursor(kMouseCallerDamageDisplay);
        DrawChampionPortrait(c);
        ShowMouseCursor();
    } else {
        champion->flags |= kFlagRedrawDamage;
        DrawChampionState(c);
    }
}

// Runs in steps 2, 1, 0, held in bits 0-1 of byte 5, with the position in bits 2-3. Step 2 shows
// the explosion, step 1 uses up the bones, step 0 revives a party member. A champion in the store
// is revived in step 1 already.
void ProcessResurrectionTimer(uint8_t* e) {
    int step = e[5] & 3, position = (e[5] >> 2) & 3;
    int x = e[6], y = e[7];
    if (step == 2) {
        RN spell;
        MakeRN(&spell, kResurrectionSpell);
        CreateExplosion(spell, 0, x, y, position, nullptr);
        AddToEntryTime(e, 5);
        // Turns step 2 into step 1 and keeps the rest: 0x0E, step 2 at position 3, becomes 0x0D.
        e[5] = static_cast<uint8_t>((e[5] & 0xFC) ^ 1);
        AddTimer(e);
    } else if (step == 1) {
        uint32_t id = 0;
        RN bones = FindBones(e, x, y, position, &id);
        if (bones == RNnul) return;
        for (int c = 0; c < d.ChampionCount && c < 4; ++c) {
            if (ChampionAt(c)->championID != static_cast<uint16_t>(id)) continue;
            // The champion is alive already, so the bones stay and nothing more is queued.
            if (ChampionAt(c)->hp != 0) return;
            RemoveBones(bones, x, y);
            AddToEntryTime(e, 1);
            // The step becomes 0 and the position bits now hold the champion's index: champion 2
            // gives 8 in the low four bits. Step 0 reads it back through the variable named
            // position.
            e[5] = static_cast<uint8_t>((e[5] & 0xF0) | c << 2);
            AddTimer(e);
            return;
        }
        Champion stored{};
        uint8_t* buffer = reinterpret_cast<uint8_t*>(&stored);
        ClearPossessionSlots(buffer);
        // Looked at in place: a champion that is not dead stays in the store as it is.
        if (!LoadChampionFromStore(buffer, static_cast<int32_t>(id), 1)) return;
        if (static_cast<int16_t>(stored.hp) > 0) return;
        // Half the maximum, rounded down: 75 gives 37. The change is made in the local copy, so it
        // has to be saved to the store afterwards.
        SetCurrentHP(buffer, static_cast<int16_t>(stored.maxHP) / 2);
        SaveChampionToStore(buffer);
        RemoveBones(bones, x, y);
    } else if (step == 0) {
        ResurrectChampion(position);
    }
}

// The signed word is the step: a negative one takes light away, a positive one gives it back, and
// both move towards 0. From -3 the light loses the table differences 3 to 2, 2 to 1 and 1 to 0 in
// turn, which add up to entry 3 less entry 0.
void ProcessLightFadeTimer(uint8_t* e) {
    int16_t a = static_cast<int16_t>(EntryWord(e, 6));
    if (a == 0) return;
    int n = a < 0 ? -a : a;
    // A step beyond the table (only a damaged saved game holds one) changes nothing.
    if (n >= kMagicLightTableEntries) return;
    int16_t delta = static_cast<int16_t>(MagicLightAmount(n) - MagicLightAmount(n - 1));
    int16_t& light = d.Party.Trailer.MagicLight;
    light = static_cast<int16_t>(a > 0 ? light + delta : light - delta);
    int16_t next = static_cast<int16_t>(a > 0 ? a - 1 : a + 1);
    // The last step has been applied, so the chain ends here without another timer.
    if (next == 0) return;
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    // Timed from the current time and not from the old entry, so a step handled late delays those
    // after it.
    SetTimerTimeAndLevel(entry, d.Time + kLightStepInterval, d.PartyLevel);
    entry[4] = TT_LIGHT;
    entry[5] = 0;
    SetEntryWord(entry, 6, static_cast<uint16_t>(next));
    AddTimer(entry);
}
