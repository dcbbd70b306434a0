// Party movement, stairs, facing and footprints.
#include "game/party_movement.h"

#include <cstdio>
#include <cstdlib>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/square_objects.h"
#include "game/champion_condition.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/status_boxes.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/missiles.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/options.h"
#include "runtime/routines.h"

namespace {

// The steps of TurnParty and MoveParty.
enum TurnStep : int32_t {
    kTurnStateStart = 0,
    kTurnStateLeft = 2,   // after the left turn button's flash
    kTurnStateRight = 3,  // after the right turn button's flash
};
enum MoveStep : int32_t {
    kMoveStateStart = 0,
    kMoveStateFlashed = 1,  // after the movement button's flash
};

constexpr int kBumpDamage = 1;
constexpr int kBumpWoundMask = 24;
constexpr int kAttackPhysical = 2;
constexpr int kSoundBump = 18;
constexpr int kHandSlot = 5;  // the possession slot whose object may speed a step
constexpr int kSpeedyIcon = 194;
constexpr uint16_t kWoundSlowing = 0x20;

// Both routines run more than once per turn or move, so the step they have reached lives here
// between runs. It must be back at its start value on completion, or the next command would skip
// its button flash.
int32_t TurnState = kTurnStateStart;
int32_t MoveState = kMoveStateStart;

// Writes nothing unless timer tracing is on and a trace file exists. With no arguments the text
// goes through fputs, so a percent sign in it is printed as it stands.
template <typename... Args>
void Trace(const char* format, Args... args) {
    if (!TimerTrace || TraceFile() == nullptr) return;
    if constexpr (sizeof...(Args) == 0)
        std::fputs(format, TraceFile());  // a plain text
    else
        std::fprintf(TraceFile(), format, args...);
}

void TracePartyPosition() {
    Trace("%02x(%02x,%02x)\n", d.PartyLevel & 0xFF, d.PartyX & 0xFF, d.PartyY & 0xFF);
}

// The cast to signed lets a table entry hold a negative step, which ReadLE16 alone would give as a
// large positive number.
int16_t Item561Word(int offset) {
    return static_cast<int16_t>(ReadLE16(d.Item561 + offset));
}

// Runs the flash of a button as a callee; the caller is run again when it is over.
void StartFlash(int x1, int x2, int y1, int y2) {
    CallRoutine4(kFlashButtonRoutine, x1, x2, y1, y2);
}

// The first run picks the side, starts the flash and returns without ReturnFromRoutine, so the
// routine stays active. The second run ignores `direction` and turns by TurnState.
void TurnPartyStep(int direction) {
    if (TurnState == kTurnStateStart) {
        if (ExtraTicks != 0) d.TickDue = 1;
        if (direction == kCommandTurnLeft) {
            TurnState = kTurnStateLeft;
            StartFlash(234, 261, 125, 145);
        } else {
            TurnState = kTurnStateRight;
            StartFlash(291, 318, 125, 145);
        }
        return;
    }
    uint8_t cell = GetCellFlags(d.PartyX, d.PartyY);
    // On stairs either turn button takes the stairway instead of turning; bit 2 of the cell says
    // whether it leads up.
    if (SquareTypeOf(cell) == SquareStairs) {
        TraverseStairway((cell >> 2) & 1, 1);
    } else {
        // A left turn is 3 quarter turns to the right, which keeps the sum positive: facing 0
        // becomes 3.
        int turn = TurnState == kTurnStateRight ? 1 : 3;
        // The party leaves its square with the old facing and enters it again with the new one, so
        // the square's objects are told of both. The facing has to change between the two calls.
        ObjectEntersOrLeavesCell(d.PartyX, d.PartyY, kRNnul, 1, 0, nullptr);
        SetPartyFacing((d.PartyFacing + turn) & 3);
        ObjectEntersOrLeavesCell(d.PartyX, d.PartyY, kRNnul, 1, 1, nullptr);
    }
    TurnState = kTurnStateStart;
    ReturnFromRoutine();
}

bool Blocks(int type, uint8_t cell) {
    if (type == SquareWall) return true;
    if (type == SquareDoor) {
        // Door states 0, 1 and 5 let the party through; the others block. A false wall lets it
        // through when either bit 2 or bit 0 is set.
        int state = cell & 7;
        return state != 0 && state != 1 && state != 5;
    }
    if (type == SquareFalseWall) return (cell & 4) == 0 && (cell & 1) == 0;
    return false;
}

// Drops the queued commands and makes the next tick wait for its VBLs.
void RefuseMove() {
    FlushInputQueue();
    d.TickDue = 0;
}

// The move itself, after the flash (or at once for the level commands).
void PerformMove(int command) {
    // m is 0 forward, 1 right, 2 backward, 3 left, 4 down and 5 up. For 0 to 3 it also counts
    // quarter turns from the party's facing and indexes the step tables.
    int m = command == kCommandLevelDown ? 4 : command == kCommandLevelUp ? 5 : command - 3;
    uint8_t c0 = GetCellFlags(d.PartyX, d.PartyY);
    bool onStairs = SquareTypeOf(c0) == SquareStairs;
    // Stepping backward while on stairs takes them, whatever lies behind the party. The other
    // directions are handled as ordinary steps.
    if (onStairs && m == 2) {
        Trace("Before TraverseStairway party is at ");
        TracePartyPosition();
        TraverseStairway((c0 >> 2) & 1, 1);
        Trace("After TraverseStairway party is at ");
        TracePartyPosition();
        return;
    }
    int16_t x = d.PartyX, y = d.PartyY;
    uint8_t c = 0;
    int t;
    if (m < 4) {
        StepPosition(d.PartyFacing, Item561Word(kItem561ForwardSteps + 2 * m),
                     Item561Word(kItem561RightSteps + 2 * m), &x, &y);
        c = GetCellFlags(x, y);
        t = SquareTypeOf(c);
    } else {
        int16_t level = -1;
        FindLevelBelowOrAbove(m, &level, &x, &y);
        if (level < 0) {
            t = 0;
        } else {
            // Going down needs a pit under the party, so its own square is read. Going up needs a
            // pit in the level above, so that level's square is read directly. A creature at the
            // destination cancels the move without flushing the queue.
            c = m == 5 ? *GetSquareAddress(level, x, y) : GetCellFlags(d.PartyX, d.PartyY);
            t = SquareTypeOf(c);
            if (t == SquarePit && GetMonsterAtLocation(level, x, y) != RNeof) return;
            if (t != SquarePit) t = 0;
        }
    }
    if (t == SquareStairs && m < 4) {
        // The party leaves its square first and is then put on the stairs' coordinates, because
        // TraverseStairway looks for the next level from PartyX and PartyY.
        MoveObject(kRNnul, d.PartyX, d.PartyY, -1, 0, 0, 0);
        d.PartyX = x;
        d.PartyY = y;
        TraverseStairway((c >> 2) & 1, 1);
        return;
    }
    if (t == SquarePit && m >= 4) {
        // m - 4 gives 0 for down and 1 for up. The second argument is 0, so the party keeps its
        // facing, unlike on stairs.
        TraverseStairway(m - 4, 0);
        return;
    }
    bool blocked = Blocks(t, c);
    // A party without champions takes no bump damage and is not stopped by a creature, since that
    // check is further down this chain.
    if (d.ChampionCount == 0) {
        if (m >= 4) return;
        if (blocked) {
            RefuseMove();
            return;
        }
    } else if (blocked) {
        // The two searches use neighbouring directions to find the two champions nearest the
        // obstacle. With facing 1 and a forward step they are 3 and 0. If both find the same
        // champion, it is hurt only once, and the sound is played only if damage was dealt.
        int c1 = ChampionNearestSquare(x, y, (m + d.PartyFacing + 2) & 3);
        bool hurt = c1 >= 0 && DamageCharacter(c1, kBumpDamage, kBumpWoundMask, kAttackPhysical);
        int c2 = ChampionNearestSquare(x, y, (m + d.PartyFacing + 3) & 3);
        if (c2 != c1 && c2 >= 0 &&
            DamageCharacter(c2, kBumpDamage, kBumpWoundMask, kAttackPhysical) != 0)
            hurt = true;
        if (hurt) RequestSound(kSoundBump, d.PartyX, d.PartyY, 0);
        RefuseMove();
        return;
    } else if (GetMonsterAt(x, y) != RNeof) {
        // A creature in the way gets its MonsterAI run at once, and the party stays where it is.
        MonsterAI(x, y, -1, 0);
        RefuseMove();
        return;
    }
    if (onStairs)
        MoveObject(kRNnul, -1, 0, x, y, 0, 0);
    else
        MoveObject(kRNnul, d.PartyX, d.PartyY, x, y, 0, 0);
    // The slowest living champion sets the pace of the whole party, and the delay is never below
    // 1.
    int delay = 1;
    for (int i = 0; i < d.ChampionCount; ++i) {
        if (ChampionAt(i)->hp == 0) continue;
        int own = ChampionMoveDelay(i);
        if (own > delay) delay = own;
    }
    d.PartyMoveDelay = static_cast<int16_t>(delay);
    d.DropDelay = 0;
}

// Stamina is spent in the first run, before the square ahead is examined, so a refused move costs
// it too. Level commands have no button to flash and go on to PerformMove in the same run.
void MovePartyStep(int command) {
    if (MoveState == kMoveStateStart) {
        static const char* const kMoveNames[4] = {"forward", "right", "backward", "left"};
        bool levelCommand = command == kCommandLevelDown || command == kCommandLevelUp;
        if (!levelCommand && (command < 3 || command > 6)) {
            ReturnFromRoutine();
            return;
        }
        int m = levelCommand ? 4 : command - 3;
        Trace("MoveParty ");
        Trace("%s from ", levelCommand ? "????" : kMoveNames[m]);
        TracePartyPosition();
        if (ExtraTicks != 0) d.TickDue = 1;
        for (int i = 0; i < d.ChampionCount; ++i)
            DecrementStamina(i, ChampionAt(i)->load * 3 / MaxLoad(i) + 1);
        if (!levelCommand) {
            int r = kItem561ArrowRects + 8 * m;
            MoveState = kMoveStateFlashed;
            StartFlash(ReadLE16(d.Item561 + r), ReadLE16(d.Item561 + r + 2),
                       ReadLE16(d.Item561 + r + 4), ReadLE16(d.Item561 + r + 6));
            return;
        }
    }
    PerformMove(command);
    MoveState = kMoveStateStart;
    ReturnFromRoutine();
}

void TurnPartyEntry(const FrameWord* args) {
    TurnParty(static_cast<int32_t>(args[0]));
}

void MovePartyEntry(const FrameWord* args) {
    MoveParty(static_cast<int32_t>(args[0]));
}

}  // namespace

void TurnParty(int32_t direction) {
    TurnPartyStep(direction);
}

void MoveParty(int32_t command) {
    MovePartyStep(command);
}

// Only the coordinates change at once. The new level is left in PendingPartyLevel, and PartyLevel
// keeps its old value when this returns.
void TraverseStairway(int32_t up, int32_t turn) {
    int16_t x = d.PartyX, y = d.PartyY;
    // A stairway that leads to no level leaves the party where it stands.
    int level = FindLevelAtDepth(d.PartyLevel, up != 0 ? -1 : 1, &x, &y);
    if (level < 0) return;
    MoveObject(kRNnul, d.PartyX, d.PartyY, -1, 0, 0, 0);
    d.PendingPartyLevel = static_cast<int16_t>(level);
    d.PartyX = x;
    d.PartyY = y;
    // The new level is made current just long enough for FindOpenDirection to read the squares
    // around the arrival point; afterwards the party's own level is current again.
    SetCurrentLevel(level);
    if (turn != 0) SetPartyFacing(FindOpenDirection(d.PartyX, d.PartyY));
    SetCurrentLevel(d.PartyLevel);
}

void SetPartyFacing(int32_t facing) {
    int old = d.PartyFacing;
    facing &= 3;
    d.PartyFacing = static_cast<int16_t>(facing);
    if (facing != old) {
        for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
            Champion* c = ChampionAt(i);
            // Champions keep their places relative to the party, so cell and facing turn by the
            // same amount. From facing 3 to 0, cell 1 gives 1 + 0 - 3 = -2, and -2 & 3 = 2, one
            // quarter turn on.
            c->cell = static_cast<uint8_t>((c->cell + facing - old) & 3);
            c->facing = static_cast<uint8_t>((c->facing + facing - old + 4) & 3);
        }
    }
    UpdateSlotIcons();
}

int32_t ChampionAtPosition(int32_t cell) {
    for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
        const Champion* c = ChampionAt(i);
        // The first champion whose cell matches decides the answer; a dead one gives -1, the same
        // as an empty position.
        if (c->cell == cell) return c->hp == 0 ? -1 : i;
    }
    return -1;
}

int32_t ChampionNearestSquare(int32_t x, int32_t y, int32_t direction) {
    if (d.ChampionCount == 0) return -1;
    // Only the party's own square and its four direct neighbours qualify; a diagonal square has
    // distance 2 and gives -1.
    if (std::abs(x - d.PartyX) + std::abs(y - d.PartyY) > 1) return -1;
    uint8_t order[4];
    SelectPositionOrder(order, d.PartyX, d.PartyY, x, y, direction);  // the party's positions
    for (int k = 0; k < 4; ++k) {
        int c = ChampionAtPosition(order[k] & 3);
        if (c >= 0) return c;
    }
    return -1;
}

int32_t ChampionMoveDelay(int32_t champion) {
    const Champion* c = ChampionAt(champion);
    int max = MaxLoad(champion);
    int load = c->load;
    int delay, penalty;
    if (load < max) {
        // The step slows once the load passes five eighths of the maximum. With a maximum of 500,
        // a load of 312 gives 2 and 313 gives 3.
        delay = load * 8 > max * 5 ? 3 : 2;
        penalty = 1;
    } else {
        // At the full load the delay is 4, plus 1 for each further quarter of the maximum: 625 of
        // 500 gives 4 + 500 / 500 = 5. The slowing wound also costs 2 here instead of 1.
        delay = 4 + static_cast<uint16_t>((load - max) * 4) / max;
        penalty = 2;
    }
    if ((c->wounds & kWoundSlowing) != 0) delay += penalty;
    RN worn = c->slots[kHandSlot];
    if (worn != RNnul && worn != RNeof && GetObjectIconNumber(worn) == kSpeedyIcon) delay -= 1;
    return delay;
}

// `index` counts from 0, and one outside the trail is ignored. Later entries move down one place
// in both arrays, which must stay in step.
void RemoveFootprint(int32_t index) {
    PartyTrailer& trail = d.Party.Trailer;
    int count = trail.FootprintCount;
    if (count > kMaxFootprints) count = kMaxFootprints;
    if (index < 0 || index >= count) return;
    --count;
    for (int j = index; j < count; ++j) {
        trail.Footprints[j] = trail.Footprints[j + 1];
        trail.FootprintStrengths[j] = trail.FootprintStrengths[j + 1];
    }
    trail.FootprintCount = static_cast<int8_t>(count);
    // The shown range follows the entries it pointed at: with first 2 and end 5, removing index 1
    // leaves 1 and 4. Removing the first shown entry itself leaves the start alone, as its
    // successor moves into that place.
    if (trail.FirstShownFootprint > index) --trail.FirstShownFootprint;
    if (trail.ShownFootprintsEnd > index) --trail.ShownFootprintsEnd;
}

void UpdateFootprintStrengths(int32_t value) {
    PartyTrailer& trail = d.Party.Trailer;
    int n = trail.FootprintCount;
    if (n > kMaxFootprints) n = kMaxFootprints;
    if (n <= 1) return;
    value &= 0xFFFF;
    int s = trail.FootprintStrengths[n - 1];
    int v;
    // With bit 15 set, the low bits are a minimum: 0x8064 raises a newest strength of 40 to 100
    // and leaves 120 alone. Without it, the value is added to the newest strength, up to the
    // limit.
    if ((value & 0x8000) != 0) {
        v = value & 0x7FFF;
        if (s > v) v = s;
        if (v > 255) v = 255;
    } else {
        v = s + value;
        if (v > kFootprintStrengthLimit) v = kFootprintStrengthLimit;
    }
    // Entries from 1 up all receive the one strength worked out from the newest; entry 0 keeps its
    // own.
    for (int i = n - 1; i >= 1; --i) trail.FootprintStrengths[i] = static_cast<uint8_t>(v);
}

int32_t FindFootprint(int32_t x, int32_t y) {
    const PartyTrailer& trail = d.Party.Trailer;
    // A footprint packs x into bits 0 to 4, y into 5 to 9 and the level into 10 to 15: x 3, y 2,
    // level 1 gives 3 + 64 + 1024 = 1091. The level is the current one, which can differ from the
    // party's.
    uint16_t key = static_cast<uint16_t>((x & 31) | (y & 31) << 5 | (d.CurrentLevel & 63) << 10);
    int count = trail.FootprintCount;
    if (count > kMaxFootprints) count = kMaxFootprints;
    for (int i = count - 1; i >= 0; --i)
        if (trail.Footprints[i] == key) return i + 1;
    return 0;
}

void BindPartyMovementRoutines() {
    BindRoutine(kTurnPartyRoutine, TurnPartyEntry);
    BindRoutine(kMovePartyRoutine, MovePartyEntry);
}

void ResetPartyMovement() {
    TurnState = kTurnStateStart;
    MoveState = kMoveStateStart;
}
