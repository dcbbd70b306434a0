/*
 * Turns movement on a square and timed messages to it into actions of the actuators and texts
 * there. Movement goes from ObjectEntersOrLeavesCell to PressurePadOperated; timed messages go
 * through the floor and wall timer handlers to gates, counters, generators, launchers and scripts.
 * Pads, gates and counters end in TriggerActuatorTarget, which runs a local effect or queues a new
 * timer at the target square, so one actuator can drive another. Wall messages run as a resumable
 * routine whose progress is kept in WallMessage between entries. A requested rotation of a
 * square's actuators waits until the walk over its objects is done.
 */
#include "mechanics/sensors.h"

#include <cstdio>
#include <cstring>

#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/skills.h"
#include "game/wall_actuators.h"
#include "mechanics/creatures.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

namespace {

// The steps of routine 10.
enum WallMessageState : int32_t {
    kWallMessageStart = 0,
    kWallMessageNextObject = 1,
    kWallMessageAfterWait = 2,
};

// Kept outside the routine because calling another routine makes ProcessWallMessageTimer return
// and be entered again; the state says where to go on and `handled` from which object.
struct WallMessageProgress {
    int32_t state = kWallMessageStart;
    RN handled = RNnul;  // the object handled last
};
WallMessageProgress WallMessage;
// Limits the illegal target warning to one until ResetSensors clears it.
bool IllegalTargetWarned = false;

constexpr int kTextMessageForm = 2;  // the message form of DecodeText
constexpr int kEndGameWaitVBLs = 300;
constexpr int kSoundActuator = 1;
constexpr int kSoundGenerator = 17;
constexpr int kLauncherAttack = 100;
constexpr int kMessageTextBytes = 1000;
// Added to a timer's 16-bit index to form the key under which a script timer's parameters are
// stored.
constexpr uint32_t kScriptTimerKeyBase = 0x01000000;
constexpr int kChestIcon = 144;
// These three values serve both as an actuator's action mode and as the action byte e[9] of a
// message, so a mode can be passed on unchanged.
constexpr int kSetMessage = 0;
constexpr int kClearMessage = 1;
constexpr int kToggleMessage = 2;
// Not passed on as an action by the code here: pads, gates and counters in this mode send Set or
// Clear according to their state.
constexpr int kHoldMode = 3;

// Bounds each walk along a square's or chest's object list, so that a list linked in a circle
// still ends.
int32_t ListWalkLimit() {
    return ObjectIndirectIndex.entryCount + 1;
}
// A list can end in either of two markers, so both are tested.
bool IsObject(RN rn) {
    return rn != RNeof && rn != RNnul;
}

// Fields of an actuator record.
int Kind(const uint8_t* a) {
    // Word 1 packs the kind in its low 7 bits and the value in the 9 bits above: 0x0286 gives kind
    // 6 and value 5.
    return RecordWord(a, 1) & 0x7F;
}
int Value(const uint8_t* a) {
    return RecordWord(a, 1) >> 7;
}
void SetKind(uint8_t* a, int kind) {
    // Changes the low 7 bits only. A kind of 0 disables an actuator while its value and its other
    // words stay readable.
    SetRecordWord(a, 1, static_cast<uint16_t>((RecordWord(a, 1) & ~0x7F) | (kind & 0x7F)));
}
void SetValue(uint8_t* a, int value) {
    // Keeps the kind; a value wider than 9 bits loses its upper bits.
    SetRecordWord(a, 1, static_cast<uint16_t>((RecordWord(a, 1) & 0x7F) | ((value & 0x1FF) << 7)));
}
bool OnceOnly(const uint8_t* a) {
    return (RecordWord(a, 2) >> 2) & 1;
}
int ActionMode(const uint8_t* a) {
    return (RecordWord(a, 2) >> 3) & 3;
}
int NormallyClosed(const uint8_t* a) {
    return (RecordWord(a, 2) >> 5) & 1;
}
bool Audible(const uint8_t* a) {
    return (RecordWord(a, 2) >> 6) & 1;
}
int Delay(const uint8_t* a) {
    return (RecordWord(a, 2) >> 7) & 15;
}
bool LocalAction(const uint8_t* a) {
    return (RecordWord(a, 2) >> 11) & 1;
}
int TargetPosition(const uint8_t* a) {
    return (RecordWord(a, 3) >> 4) & 3;
}
int TargetX(const uint8_t* a) {
    return (RecordWord(a, 3) >> 6) & 31;
}
int TargetY(const uint8_t* a) {
    return (RecordWord(a, 3) >> 11) & 31;
}
int LocalCode(const uint8_t* a) {
    // Shares bits 4 to 15 of word 3 with the target position, x and y; LocalAction decides which
    // reading holds.
    return (RecordWord(a, 3) >> 4) & 0xFFF;
}

FILE* Trace() {
    // Returns null when tracing is off, so each caller tests the result before it writes.
    return TimerTrace ? TraceFile() : nullptr;
}

bool IsItemType(int type) {
    return type >= DBWeapon && type <= 13;
}

void PrintTextMessage(const uint8_t* text, uint16_t mode) {
    char buffer[kMessageTextBytes];
    buffer[0] = 0;
    DecodeText(buffer, text, mode, sizeof buffer);
    // A text that decodes to nothing queues no line.
    if (buffer[0] != 0) QueuePrintLine(15, buffer);
}

bool PartyStandsOn(int32_t x, int32_t y) {
    return d.CurrentLevel == d.PartyLevel && d.PartyX == x && d.PartyY == y;
}

// An object's base icon, or a chest's that holds one of `icon`.
bool ObjectIsOrHolds(RN rn, int32_t icon) {
    if (!IsObject(rn)) return false;
    int base = GetObjectBaseIcon(rn);
    if (base == icon) return true;
    // A chest is opened only if both its icon and its record type say so. Its contents are
    // compared by icon alone, so a chest inside a chest is not searched.
    if (base != kChestIcon || GetRecordType(rn) != DBChest) return false;
    const uint8_t* chest = GetChestRecord(rn);
    if (chest == nullptr) return false;
    RN o = RecordWord(chest, 1);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (GetObjectBaseIcon(o) == icon) return true;
        o = GetNextObject(o);
    }
    return false;
}

// The floor kinds of a pad: -1 no effect, else pressed.
int FloorPadTest(int kind, int value, int32_t entering, int32_t partyFlag, RN mover,
                 int32_t anyItem, int32_t anyGroup, int32_t sameIcon, int32_t moverType) {
    // The party has no record, so its mover type is -1. The party flags, which describe what else
    // is on the square, make most kinds act only on the first arrival and the last departure.
    bool party = moverType == -1;
    bool group = moverType == DBMonsterGroup;
    switch (kind) {
        case 1:
            if (!(party || group || IsItemType(moverType))) return -1;
            // With an item or group already there, or the party flag set, the pad's state does not
            // change, so this arrival or departure is ignored.
            if (partyFlag != 0 || anyItem || anyGroup) return -1;
            return entering != 0;
        case 2:
            if (!(party || group) || partyFlag != 0 || anyGroup) return -1;
            return entering != 0;
        case 3:
            if (!party || d.ChampionCount < 1) return -1;
            if (value == 0) {
                if (partyFlag != 0) return -1;
                return entering != 0;
            }
            // Values 1 to 4 stand for facings 0 to 3: with value 3 the pad is pressed only while
            // the party faces 2. The party flag is not tested here, unlike for value 0.
            return entering != 0 && d.PartyFacing == value - 1;
        case 4:
            // A second object with the same base icon keeps the pad as it is, so only the first
            // one on and the last one off count.
            if (GetObjectBaseIcon(mover) != value || sameIcon) return -1;
            return entering != 0;
        case 7:
            if (!group || anyGroup) return -1;
            return entering != 0;
        case 8:
            if (!party) return -1;
            // Gives pressed or released from possession alone, on entering and on leaving alike.
            return PartyPossessesObject(value) ? 1 : 0;
        case 9:
            // Only the party stepping on the pad (not turning on it) is tested; the pad is
            // pressed when its number is 20 or less.
            if (!party || entering == 0 || partyFlag != 0) return -1;
            return value <= 20;
        default:
            return -1;
    }
}

// The alcove kinds of a wall square's actuator.
int AlcoveTest(int kind, int value, int32_t entering, RN mover, int32_t anyItem, int32_t sameIcon,
               int32_t otherIcon) {
    // Returns -1 for no effect, else 1 on entering and 0 on leaving. Kind 1 takes an object of any
    // icon, kind 2 only the icon in `value`, and kind 3 any icon but that one.
    int icon = GetObjectBaseIcon(mover);
    switch (kind) {
        case 1:
            if (anyItem) return -1;
            return entering != 0;
        case 2:
            if (icon != value || sameIcon) return -1;
            return entering != 0;
        case 3:
            if (icon == value || otherIcon) return -1;
            return entering != 0;
        default:
            return -1;
    }
}

// Sets, clears or inverts bit 0 of a text's word 1 by the message's action; true when the text
// turned visible.
bool ApplyTextAction(uint8_t* text, int action, bool oddClears) {
    // The result is true only for a change from hidden to visible, so setting a text that is
    // already visible does not print it again. With `oddClears`, actions beyond the three named
    // ones set the bit when even and clear it when odd: 4 shows, 5 hides. Without it they leave
    // the bit alone.
    uint16_t w = RecordWord(text, 1);
    bool was = w & 1;
    bool now = was;
    if (action == kSetMessage)
        now = true;
    else if (action == kClearMessage)
        now = false;
    else if (action == kToggleMessage)
        now = !was;
    else if (oddClears)
        now = (action & 1) == 0;
    SetRecordWord(text, 1, static_cast<uint16_t>((w & ~1) | (now ? 1 : 0)));
    return !was && now;
}

void RunGenerator(RN rn, uint8_t* a, int32_t x, int32_t y) {
    uint16_t w2 = RecordWord(a, 2), w3 = RecordWord(a, 3);
    int type = Value(a);
    // A creature type beyond the descriptor table makes no group (and draws nothing).
    if (type < kMonsterDescriptorCount) {
        int c = (w2 >> 7) & 15;
        // With bit 3 set the low three bits are a random bound, else the count is one less than
        // the field: c = 3 gives 2, c = 10 draws below 2. The result is then held within 0 to 3,
        // so c = 0 gives 0 and not -1.
        int32_t count = (c & 8) != 0 ? static_cast<int32_t>(RandomBelow(c & 7)) : c - 1;
        if (count < 0) count = 0;
        if (count > 3) count = 3;
        int health = (w3 >> 4) & 15;
        // A health field of 0 falls back on the upper four bits of byte 13 of the level's
        // descriptor.
        if (health == 0 && d.CurrentLevelDescriptor != nullptr)
            health = d.CurrentLevelDescriptor[13] >> 4;
        int32_t facing = static_cast<int32_t>(Random0To3());
        CreateMonsterGroup(type, health, count, facing, x, y, NormallyClosed(a), w3 & 1);
    }
    if (Audible(a)) RequestSound(kSoundGenerator, x, y, 1);
    // Kind 0 with no timer queued means that the generator stays off.
    if (OnceOnly(a)) {
        SetKind(a, 0);
        return;
    }
    int delay = (w3 >> 8) & 0xFF;
    // Without a delay the kind is kept, and the next message runs the generator again.
    if (delay == 0) return;
    // Disabled until the timer queued below reaches ReenableGenerator, so messages in between
    // create nothing.
    SetKind(a, 0);
    // Delays below 128 are plain ticks; larger ones go in steps of 64 that join on smoothly: 127
    // gives 127, 128 gives 128, 129 gives 192 and 255 gives 8256.
    uint32_t ticks = delay < 128 ? static_cast<uint32_t>(delay) : (delay - 126u) * 64u;
    uint8_t e[10];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, d.Time + ticks, d.CurrentLevel);
    e[4] = TT_GENERATOR_ENABLE;
    e[5] = 0;
    e[6] = static_cast<uint8_t>(x);
    e[7] = static_cast<uint8_t>(y);
    // Names the generator itself, since the square can hold several actuators and
    // ReenableGenerator must find this one.
    WriteRN(e + 8, rn);
    AddTimer(e);
}

// The low four bits of the value are the gate's inputs and the next four the pattern they must
// match; the message's side picks the input to change. With value 0x31, a Set from side 1 turns
// inputs 1 into 3, which equals pattern 3, so the gate counts as pressed.
void RunGate(RN rn, uint8_t* a, const uint8_t* e, int32_t x, int32_t y) {
    int v = Value(a);
    int old = v & 15;
    int bit = 1 << (e[8] & 3);
    int action = e[9];
    bool bitBefore = (old & bit) != 0;
    int inputs = old;
    if (action == kSetMessage)
        inputs |= bit;
    else if (action == kClearMessage)
        inputs &= ~bit;
    else if (action == kToggleMessage)
        inputs ^= bit;
    // The new inputs are stored before any decision to stay silent, so a message that sends
    // nothing on still counts for later ones.
    SetValue(a, (v & ~15) | inputs);
    int pattern = (v >> 4) & 15;
    bool was = old == pattern, now = inputs == pattern;
    int t = (now ? 1 : 0) ^ NormallyClosed(a);
    if (FILE* f = Trace())
        std::fprintf(f, "Actuator5 %03x %02x(%02x,%02x) new value = %03x, %s, %s\n",
                     RecordIndexOfAddress(a, DBActuator), d.CurrentLevel, x, y, Value(a),
                     now ? "Pressed" : "Released", t ? "Closed" : "Open");
    // In dungeons of other formats than '@', the low three bits of word 3 choose which messages
    // may go on: all, those that change an input, those that change the match, those that change
    // an input but not the match, only Set, only Clear, an input turning on, or an input turning
    // off.
    if (DungeonFormatLetter != '@') {
        bool changed = inputs != old;
        bool goes = true;
        switch (RecordWord(a, 3) & 7) {
            case 0:
                goes = true;
                break;
            case 1:
                goes = changed;
                break;
            case 2:
                goes = was != now;
                break;
            case 3:
                goes = changed && was == now;
                break;
            case 4:
                goes = action == kSetMessage;
                break;
            case 5:
                goes = action == kClearMessage;
                break;
            case 6:
                goes = changed && !bitBefore;
                break;
            default:
                goes = changed && (inputs & bit) == 0;
                break;
        }
        if (!goes) return;
    }
    int mode = ActionMode(a);
    // Sends Set (0) when t is 1 and Clear (1) when t is 0; the other modes send their action only
    // when t is 1.
    if (mode == kHoldMode)
        TriggerActuatorTarget(rn, t ^ 1, x, y, GetObjectPosition(rn));
    else if (t == 1)
        TriggerActuatorTarget(rn, mode, x, y, GetObjectPosition(rn));
}

void TraceCounter(const uint8_t* a, int32_t x, int32_t y) {
    if (FILE* f = Trace())
        std::fprintf(f, "Actuator6(counter) %03x %02x(%02x,%02x) ",
                     RecordIndexOfAddress(a, DBActuator), d.CurrentLevel, x, y);
}

// Takes the first object of DB type above 3 at position s or s + 1 of the wall square.
RN TakeLauncherObject(int32_t x, int32_t y, int s) {
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        int type = GetRecordType(o);
        int p = GetObjectPosition(o);
        // Side 3 pairs with position 0 through the mask. The object leaves the square at once, so
        // a second call finds the next one.
        if (type > DBActuator && type != kNoDatabaseType && (p == s || p == ((s + 1) & 3))) {
            RemoveObjectFromCell(o, x, y);
            return o;
        }
        o = GetNextObject(o);
    }
    return RNnul;
}

void WallMessageRoutine(const FrameWord* args) {
    // The frame word carries the timer entry's address, so the entry must stay in place until the
    // routine has ended.
    ProcessWallMessageTimer(reinterpret_cast<uint8_t*>(args[0]), static_cast<int32_t>(args[1]));
}

void FinishWallMessage() {
    // The list is reordered only now, after the walk. Progress is cleared before the return so
    // that the next message starts from its first object.
    RotateActuatorList();
    WallMessage = {};
    ReturnFromRoutine();
}

}  // namespace

void ResetSensors() {
    // Progress left from an interrupted message would make the next one resume after an object of
    // the old square.
    WallMessage = {};
    IllegalTargetWarned = false;
}

void BindSensorRoutines() {
    BindRoutine(kProcessWallMessageTimerRoutine, WallMessageRoutine);
}

// Takes a null `rn` as the party, which is never linked into the square's list. A leaving object
// is unlinked before the others are counted and an entering one is linked after, so the flags
// describe only what else is there.
void ObjectEntersOrLeavesCell(int32_t x, int32_t y, RN rn, int32_t partyFlag, int32_t entering,
                              ObjectWatch* context) {
    bool party = rn == RNnul;
    int moverType = party ? -1 : GetRecordType(rn);
    int moverIcon = party ? 255 : GetObjectBaseIcon(rn);
    if (!party && entering == 0) RemoveObjectFromCell(rn, x, y, context);
    int squareType = SquareTypeOf(GetCellFlags(x, y));
    // A position of -1 selects the floor rules for the whole square. Squares of type 0 use the
    // alcove rules, where only objects and actuators at the mover's own position count.
    int32_t position = squareType != 0 ? -1 : (party ? 0 : GetObjectPosition(rn));
    int32_t anyItem = 0, anyGroup = 0, sameIcon = 0, otherIcon = 0;
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        int type = GetRecordType(o);
        if (position == -1) {
            if (type == DBMonsterGroup) {
                anyGroup = 1;
            } else if (type == DBText) {
                // Floor texts are printed when the party arrives, not when it leaves or when the
                // party flag is set.
                if (party && entering != 0 && partyFlag == 0) {
                    const uint8_t* text = GetTextRecord(o);
                    if (text != nullptr) PrintTextMessage(text, kTextMessageForm);
                }
            } else if (IsItemType(type)) {
                anyItem = 1;
                if (GetObjectBaseIcon(o) == moverIcon)
                    sameIcon = 1;
                else
                    otherIcon = 1;
            }
        } else if (type > DBMonsterGroup && type != kNoDatabaseType &&
                   GetObjectPosition(o) == position) {
            anyItem = 1;
            if (GetObjectBaseIcon(o) == moverIcon)
                sameIcon = 1;
            else
                otherIcon = 1;
        }
        o = GetNextObject(o);
    }
    if (!party && entering != 0) AddObjectToCell(rn, 0, x, y, context);
    // The second walk starts after the mover is linked in or out, so whatever an actuator sets off
    // finds the list in its new state.
    o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        // Read before the actuator runs, so the walk does not depend on what the operation does to
        // the current object's link.
        RN next = GetNextObject(o);
        if (GetRecordType(o) == DBActuator)
            PressurePadOperated(o, x, y, entering, partyFlag, rn, position, anyItem, anyGroup,
                                sameIcon, otherIcon, moverType);
        o = next;
    }
    RotateActuatorList();
}

void PressurePadOperated(RN actuator, int32_t x, int32_t y, int32_t entering, int32_t partyFlag,
                         RN mover, int32_t position, int32_t anyItem, int32_t anyGroup,
                         int32_t sameIcon, int32_t otherIcon, int32_t moverType) {
    uint8_t* a = GetActuatorRecord(actuator);
    if (a == nullptr) return;
    if (FILE* f = Trace()) {
        std::fprintf(f, "Object %04x stepped %s pressure pad %04x ", mover,
                     entering != 0 ? "On" : "Off", actuator);
        std::fprintf(f, "%02x(%02x,%02x)\n", d.CurrentLevel, x, y);
    }
    int pressed;
    if (position == -1) {
        pressed = FloorPadTest(Kind(a), Value(a), entering, partyFlag, mover, anyItem, anyGroup,
                               sameIcon, moverType);
    } else {
        if (GetObjectPosition(actuator) != position) return;
        pressed = AlcoveTest(Kind(a), Value(a), entering, mover, anyItem, sameIcon, otherIcon);
    }
    if (pressed < 0) return;
    // A normally closed pad works the other way round: released (0) becomes state 1, so it acts
    // when the mover steps off.
    int state = pressed ^ NormallyClosed(a);
    int action;
    // Hold mode answers both states, Set for 1 and Clear for 0; the other modes send their action
    // only in state 1.
    if (ActionMode(a) == kHoldMode) {
        action = state == 1 ? kSetMessage : kClearMessage;
    } else {
        if (state == 0) return;
        action = ActionMode(a);
    }
    if (Audible(a)) RequestSound(kSoundActuator, x, y, 1);
    TriggerActuatorTarget(actuator, action, x, y, -1);
}

// The position is used only by a local effect; a remote target takes its position from the
// actuator record.
void TriggerActuatorTarget(RN actuator, int32_t action, int32_t x, int32_t y, int32_t position) {
    uint8_t* a = GetActuatorRecord(actuator);
    if (a == nullptr) return;
    // Disabling touches only the kind bits, so the target, delay and local code read below are
    // still intact.
    if (OnceOnly(a)) SetKind(a, 0);
    if (LocalAction(a)) {
        TriggerLocalEffect(LocalCode(a), x, y, position);
        return;
    }
    int tx = TargetX(a), ty = TargetY(a);
    // A target outside the level takes no message.
    if (!IsSquareOnLevel(d.CurrentLevel, tx, ty)) {
        WarnIllegalActuatorTarget(x, y, tx, ty);
        return;
    }
    int squareType = SquareTypeOf(GetCellFlags(tx, ty));
    // The timer type follows from the kind of the target square; an entry of 0 means that such
    // squares take no message.
    int type = static_cast<int8_t>(d.Item562[kItem562MessageTypeTable + squareType]);
    if (type == 0) {
        WarnIllegalActuatorTarget(x, y, tx, ty);
        return;
    }
    // Only square types 0 and 6 are given a position; the others get 0.
    int p = (squareType == 0 || squareType == 6) ? TargetPosition(a) : 0;
    QueueTimerAtSquare(type & 0xFF, tx, ty, p, action, d.Time + static_cast<uint32_t>(Delay(a)));
}

void WarnIllegalActuatorTarget(int32_t sourceX, int32_t sourceY, int32_t targetX, int32_t targetY) {
    if (IllegalTargetWarned) return;
    // Set before the playback test, so a warning held back during playback also uses up the single
    // one.
    IllegalTargetWarned = true;
    if (PlaybackFileIsOpen()) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Illegal Actuator Target.\nSource = %d(%02d,%02d)\nDestination = "
                  "(%02d,%02d)No great harm but the designer\nprobably meant something else.",
                  d.CurrentLevel, sourceX, sourceY, targetX, targetY);
    ShowMessageBox(text, "Warning", 1);
}

// Moves the first matching actuator behind the last one, so A, B, C at one position become B, C, A
// and another one comes to the front. Position -1 matches all positions.
void RotateActuatorList() {
    int mode = d.PendingActuatorRotation;
    int x = d.PendingRotationX, y = d.PendingRotationY, position = d.PendingRotationPosition;
    // Cleared before anything can return, so a request is used up even when it has no effect.
    d.PendingActuatorRotation = -1;
    if (mode != 1 && mode != 2) return;
    if (!IsSquareOnLevel(d.CurrentLevel, x, y)) return;
    auto matches = [position](RN o) {
        return GetRecordType(o) == DBActuator &&
               (position == -1 || GetObjectPosition(o) == position);
    };
    RN first = RNnul;
    RN o = GetFirstObject(x, y);
    // One step count runs through all three walks, which bounds them together.
    int32_t steps = 0;
    for (; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (matches(o)) {
            first = o;
            break;
        }
        o = GetNextObject(o);
    }
    if (first == RNnul) return;
    RN last = RNnul;
    o = GetNextObject(first);
    for (; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (matches(o)) {
            last = o;
            break;
        }
        o = GetNextObject(o);
    }
    // A single matching actuator has nothing to change places with.
    if (last == RNnul) return;
    o = GetNextObject(last);
    // This last search ends at the first object that is not an actuator, so matching ones beyond
    // it are not reached.
    for (; IsObject(o) && GetRecordType(o) == DBActuator && steps < ListWalkLimit(); ++steps) {
        if (matches(o)) last = o;
        o = GetNextObject(o);
    }
    RemoveObjectFromCell(first, x, y);
    uint8_t* f = GetRecordAddress(first);
    uint8_t* l = GetRecordAddress(last);
    if (f == nullptr || l == nullptr) return;
    // Linked in by hand because the place directly behind `last` matters; its old successor must
    // be copied before its link is overwritten.
    SetRecordLink(f, RecordLink(l));
    SetRecordLink(l, first);
}

bool PartyPossessesObject(int32_t icon) {
    for (int c = 0; c < d.ChampionCount && c < 4; ++c) {
        const Champion* ch = ChampionAt(c);
        // What a champion without hit points carries does not count.
        if (ch->hp == 0) continue;
        for (RN slot : ch->slots)
            if (ObjectIsOrHolds(slot, icon)) return true;
    }
    return ObjectIsOrHolds(d.HandObject, icon);
}

void ProcessFloorMessageTimer(uint8_t* e) {
    int32_t x = e[6], y = e[7];
    int action = e[9];
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        int type = GetRecordType(o);
        if (type == DBText) {
            uint8_t* text = GetTextRecord(o);
            // Prints only when the message has just made the text visible and the party is
            // standing there to see it.
            if (text != nullptr && ApplyTextAction(text, action, false) && PartyStandsOn(x, y))
                PrintTextMessage(text, kDecodeEvenInvisible | kTextMessageForm);
        } else if (type == DBActuator) {
            uint8_t* a = GetActuatorRecord(o);
            int kind = a != nullptr ? Kind(a) : 0;
            if (kind == kActuatorTypeScripted) {
                RunDSAOnFloorMessage(o, e, d.CurrentLevel, x, y, GetObjectPosition(o));
            } else if (kind == 48) {
                TraceCounter(a, x, y);
                UpdateCounterActuator(e, o);
            } else if (kind == kActuatorTypeGenerator) {
                RunGenerator(o, a, x, y);
            }
        }
        o = GetNextObject(o);
    }
}

void ReenableGenerator(uint8_t* e) {
    // The entry names the actuator by the reference that RunGenerator stored; if it is no longer
    // on the square, nothing happens.
    RN wanted = ReadRN(e + 8);
    RN o = GetFirstObject(e[6], e[7]);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (o == wanted && GetRecordType(o) == DBActuator) {
            uint8_t* a = GetActuatorRecord(o);
            // Only the generator that asked for it; an actuator given another kind since then
            // stays as it is.
            if (a != nullptr && Kind(a) == 0)
                SetRecordWord(a, 1, static_cast<uint16_t>(RecordWord(a, 1) | 6));
            return;
        }
        o = GetNextObject(o);
    }
}

void UpdateCounterActuator(uint8_t* e, RN actuator) {
    uint8_t* a = GetActuatorRecord(actuator);
    if (a == nullptr) return;
    FILE* f = Trace();
    int v = Value(a);
    // Zero is final: a counter that has run out ignores later messages, Set included.
    if (v == 0) {
        if (f) std::fputs("Value is zero so no action\n", f);
        return;
    }
    const char* what;
    int before = v;
    // Only Set counts up; every other action counts down.
    if (e[9] == kSetMessage) {
        if (v < kCounterMaximum) {
            v += 1;
            what = "Increment";
        } else {
            what = "Max value so no increment";
        }
    } else {
        v -= 1;
        what = "Decrement";
    }
    SetValue(a, v);
    if (f) std::fprintf(f, "%s newVal= %03x\n", what, v);
    int nc = NormallyClosed(a);
    int mode = ActionMode(a);
    int action;
    if (mode == kHoldMode) {
        // The value stays the same only when Set meets the maximum, and then hold mode sends
        // nothing.
        if (v == before) return;
        // A counter that is not normally closed sends Set on reaching 0 and Clear at any other new
        // value; a normally closed one sends the opposite.
        action = (((v == 0) ? 1 : 0) ^ nc ^ 1) == 0 ? kSetMessage : kClearMessage;
        if (f) std::fprintf(f, " ConstPressure %s\n", action == kSetMessage ? "Set" : "Clear");
    } else {
        // Outside hold mode only the step to 0 triggers: from 2, one Clear gives 1 and is silent,
        // the next gives 0 and sends the action.
        if (v != 0) return;
        if (f) std::fprintf(f, " Pressed %s\n", nc ? "NC" : "NO");
        action = mode;
    }
    TriggerActuatorTarget(actuator, action, TargetX(a), TargetY(a), TargetPosition(a));
}

// Shoots from the neighbouring square on side s, in direction s. Kinds 8 and 10 make spells, 14
// and 15 take objects lying in the wall square, and the others create the object; 9, 10 and 15
// shoot two.
void LaunchFromActuator(RN actuator, uint8_t* e) {
    uint8_t* a = GetActuatorRecord(actuator);
    if (a == nullptr) return;
    int s = e[8] & 3;
    int32_t x = e[6], y = e[7];
    int32_t sx = x + DatabaseGameTables.dx[s], sy = y + DatabaseGameTables.dy[s];
    int c = (s + 2) & 3;
    int kind = Kind(a);
    bool twin = kind == 9 || kind == 10 || kind == 15;
    RN first = RNnul, second = RNnul;
    if (kind == 8 || kind == 10) {
        MakeSpellRN(&first, Value(a));
        second = first;
    } else if (kind == 14 || kind == 15) {
        first = TakeLauncherObject(x, y, s);
        if (first == RNnul) return;
        if (twin) {
            second = TakeLauncherObject(x, y, s);
            // With only one object to be had, a double launcher shoots like a single one.
            if (second == RNnul) twin = false;
        }
    } else {
        first = CreateShotObject(Value(a));
        if (first == RNnul) return;
        if (twin) {
            second = CreateShotObject(Value(a));
            if (second == RNnul) twin = false;
        }
    }
    // A single shot starts at random from one of two adjoining positions, while a pair fills both:
    // for s = 1 these are 3 and 0.
    if (!twin) c = (c + static_cast<int>(RandomBit())) & 3;
    int energy = (RecordWord(a, 3) >> 4) & 0xFF;
    LaunchProjectile(first, sx, sy, c, s, energy, kLauncherAttack, 0, 1);
    if (twin) LaunchProjectile(second, sx, sy, (c + 1) & 3, s, energy, kLauncherAttack, 0, 1);
}

// Keeps a three-bit state in bits 9 to 11 of word 2. Each of the three actions has its own six-bit
// program, and Toggle's lies in the low bits of word 2, where other actuators keep their once-only
// flag and action mode.
void UpdatePortraitActuator(RN actuator, uint8_t* e) {
    uint8_t* a = GetActuatorRecord(actuator);
    if (a == nullptr) return;
    uint16_t w2 = RecordWord(a, 2), w3 = RecordWord(a, 3);
    int state = (w2 >> 9) & 7;
    int action = e[9];
    if (FILE* f = Trace()) std::fprintf(f, "Portrait State %d MSG %d\n", state, action);
    int program;
    if (action == kSetMessage)
        program = (w3 >> 6) & 63;
    else if (action == kClearMessage)
        program = w3 & 63;
    else if (action == kToggleMessage)
        program = w2 & 63;
    else
        return;
    for (int i = 0; i < 3; ++i) {
        int bit = 1 << i;
        // Two program bits per state bit: 0 keeps, 1 clears, 2 sets, 3 inverts. Program 0x1B on
        // state 5 inverts bit 0, sets bit 1 and clears bit 2, which gives 2.
        switch ((program >> (2 * i)) & 3) {
            case 1:
                state &= ~bit;
                break;
            case 2:
                state |= bit;
                break;
            case 3:
                state ^= bit;
                break;
            default:
                break;
        }
    }
    SetRecordWord(a, 2, static_cast<uint16_t>((w2 & ~(7 << 9)) | (state << 9)));
}

// Can be entered several times for one message. The state is set before each call of another
// routine; a true result means that this function must return at once, and on the next entry the
// switch picks up from there.
void ProcessWallMessageTimer(uint8_t* e, int32_t index) {
    int32_t x = e[6], y = e[7];
    RN o;
    switch (WallMessage.state) {
        case kWallMessageAfterWait:
            WallMessage.state = kWallMessageNextObject;
            if (CallRoutine1IfBound(kEndGameRoutine, 1)) return;
            o = GetNextObject(WallMessage.handled);
            break;
        case kWallMessageNextObject:
            o = GetNextObject(WallMessage.handled);
            break;
        default:
            // A script timer brings parameters stored under its index. They are moved to the
            // current parameters once, and the entry then becomes an ordinary wall message.
            if (e[4] == TT_DSA) {
                uint32_t words[kDSAParameterValues];
                uint32_t key =
                    kScriptTimerKeyBase + static_cast<uint16_t>(static_cast<int16_t>(index));
                // A missing record counts as no parameters, and the count is held to the size of
                // the array.
                int n = TakeKeyedRecord(key, words, kDSAParameterValues);
                if (n < 0) n = 0;
                if (n > kDSAParameterValues) n = kDSAParameterValues;
                CurrentDSAParameters->count = n;
                for (int i = 0; i < n; ++i)
                    CurrentDSAParameters->values[i] = static_cast<int32_t>(words[i]);
                e[4] = TT_WALL_MESSAGE;
            }
            o = GetFirstObject(x, y);
            break;
    }
    int side = e[8];
    int action = e[9];
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        // Noted before the object is handled, since a resumed run continues with the object after
        // it.
        WallMessage.handled = o;
        int type = GetRecordType(o);
        bool atSide = GetObjectPosition(o) == side;
        if (type == DBText) {
            uint8_t* text = GetTextRecord(o);
            // Texts, portraits and launchers react only at the side the message names. Gates,
            // counters and scripts react wherever they sit; a gate reads the side as its input
            // number.
            if (text != nullptr && atSide) ApplyTextAction(text, action, true);
        } else if (type == DBActuator) {
            uint8_t* a = GetActuatorRecord(o);
            int kind = a != nullptr ? Kind(a) : 0;
            switch (kind) {
                case kActuatorTypePortrait:
                    if (atSide) UpdatePortraitActuator(o, e);
                    break;
                case kActuatorTypeScripted: {
                    DSALocals locals{};
                    RunDSA(o, e, d.CurrentLevel, x, y, GetObjectPosition(o), 0, &locals);
                    break;
                }
                case 5:
                    RunGate(o, a, e, x, y);
                    break;
                case 6:
                case 48:
                    TraceCounter(a, x, y);
                    UpdateCounterActuator(e, o);
                    break;
                case 7:
                case 8:
                case 9:
                case 10:
                case 14:
                case 15:
                    if (!atSide) break;
                    if (FILE* f = Trace())
                        std::fprintf(f, "Actuator5 %03x (%02x,%02x) ",
                                     RecordIndexOfAddress(a, DBActuator), x, y);
                    LaunchFromActuator(o, e);
                    if (OnceOnly(a)) SetKind(a, 0);
                    break;
                case 18:
                    d.GameSavedFlag = 0;
                    d.GameEnding = 1;
                    // The wait and the ending are two separate calls. If the wait is not bound,
                    // the code goes straight on to the ending, and if that is not bound either,
                    // the walk continues.
                    WallMessage.state = kWallMessageAfterWait;
                    if (CallRoutine1IfBound(kWaitVerticalBlanksRoutine, kEndGameWaitVBLs)) return;
                    WallMessage.state = kWallMessageNextObject;
                    if (CallRoutine1IfBound(kEndGameRoutine, 1)) return;
                    break;
                default:
                    break;
            }
        }
        if (ProgramStopping()) break;
        o = GetNextObject(o);
    }
    FinishWallMessage();
}

// A `thing` of 0 takes the first item lying at `other`; otherwise it must be one of the listed
// spell references. Returns 1 only for a reference that is neither, and 0 in every other case,
// even when nothing was launched.
int32_t LaunchScriptMissile(RN thing, const Location& from, int32_t direction,
                            const Location& other, int32_t energy, int32_t attack,
                            int32_t stepLoss) {
    // Tested before an item is taken, so a bad starting square does not cost the item at `other`.
    if (!IsSquareOnLevel(from.level, from.x, from.y)) return 0;
    if (thing == 0) {
        if (!IsSquareOnLevel(other.level, other.x, other.y)) return 0;
        RN o = FirstObjectAtLocation(other);
        RN found = RNnul;
        for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
            int type = GetRecordType(o);
            if (type >= DBWeapon && type <= DBMisc && GetObjectPosition(o) == other.position) {
                found = o;
                break;
            }
            o = GetNextObject(o);
        }
        if (found == RNnul) return 0;
        RemoveObjectFromLocation(found, other);
        thing = found;
    } else {
        bool spell = (thing >= 0xFF80 && thing <= 0xFF84) || thing == 0xFF86 || thing == 0xFF87 ||
                     thing == 0xFFA8;
        if (!spell) return 1;
    }
    // The launch names no level of its own, so the starting level is made current for it and the
    // previous one restored afterwards.
    int saved = d.CurrentLevel;
    SetCurrentLevel(from.level);
    LaunchProjectile(thing, from.x, from.y, from.position & 3, direction & 3, energy, attack,
                     stepLoss, 0);
    RestoreCurrentLevel(saved);
    return 0;
}
