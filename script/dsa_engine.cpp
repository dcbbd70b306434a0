/*
 * Interprets the designers' state machines: a message arriving at a scripted actuator selects a
 * definition and a state, and the command words stored under that message run until they end, jump
 * or are cut off. RunDSA builds the context, checks the budgets and stores the resulting state;
 * ExecuteDSA walks the states; RunCommand hands each word to a DSACmd handler. Handlers read
 * operands through NextDSAWord and exchange values on the context's data stack. CurrentDSAContext
 * and CurrentRunningAction are globals that runs and nested calls save and restore, so handlers
 * work only while an action is current. Messages to other squares leave through the timer queue.
 */
#include "script/dsa_engine.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dungeon/extended_features.h"
#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"
#include "runtime/diagnostics.h"
#include "runtime/playback.h"
#include "script/dsa_words.h"
#include "script/hooks.h"

DSAContext* CurrentDSAContext = nullptr;
RunningAction* CurrentRunningAction = nullptr;
// -1 means that no counting window is open; the next RunDSA then starts one at the current time
// with the count at 0.
int32_t DSAOperationCounter = -1;
uint32_t DSAGuardStartTime = 0;
// Becomes 1 once the last runaway warning is due; RunDSA then skips the runaway check until
// ResetDSAEngine clears this.
uint8_t DSAGuardOff = 0;
uint8_t DSAUnassignedWarningsSuppressed = 0;
// DSAWarning counts down before it tests, so a start of 3 lets three unforced warnings through (2,
// 1, 0) and the fourth reaches -1 and is dropped. Forced warnings use up the count too.
int32_t DSAWarningCountdown = 3;
// One-shot: OVERRIDE sets it, and the next GetMessageTarget applies it and clears it, whichever
// command asks for that target.
uint8_t DSAOverrideFlag = 0;
int32_t DSAOverridePosition = 0;

// Indexed by action + 3 * position, with actions 0 set, 1 clear, 2 toggle: message 7 is action 1
// at position 2, "C2".
const char* const DSAMessageNames[12] = {"S0", "C0", "T0", "S1", "C1", "T1",
                                         "S2", "C2", "T2", "S3", "C3", "T3"};

namespace {

// Runs and operations of the current tick, across runs.
uint32_t tickBudgetTime = 0;
// These counts go back to 0 when RunDSA sees a new time value, so runs started inside other runs
// share one allowance.
int32_t tickOperations = 0;
int32_t tickRuns = 0;
int32_t tickForcedWarnings = 0;

// An empty context for the services when no run is under way.
DSAContext idleContext;
// Stands in for the current action when a warning is formatted with no run under way.
RunningAction idleAction;

// Never returns null. The idle context has no locals, so code that touches locals must test that
// pointer first.
DSAContext* Context() {
    if (CurrentDSAContext == nullptr) {
        idleContext.locals = nullptr;
        return &idleContext;
    }
    return CurrentDSAContext;
}

// Only raises a flag. The command under way still runs to its own return, with pushes ignored and
// pops giving 0; the loops of ExecuteDSA stop at their next test.
void EndRun() {
    Context()->ended = true;
}

// Null when the current run is not traced, even if the trace file is open; warnings bypass this
// and go to TraceFile directly.
FILE* TraceOut() {
    return Context()->trace ? TraceFile() : nullptr;
}

// Finds the definition through the level's table of slots and warns with one of two texts when it
// fails. The slot is bits 7-11 of record word 1: for 0x1280 the shift gives 37 and the mask 5. Any
// table entry above 255 means no definition, and a level out of range is treated the same way.
DSADefinition* SlaveDefinition(int32_t level, const uint8_t* actuator, const char* badIndex,
                               const char* missing) {
    int slot = (RecordWord(actuator, 1) >> 7) & 31;
    uint32_t entry = 0xFFFF;
    if (level >= 0 && level < kSlaveDSALevels) entry = SlaveDSATable[level][slot];
    if (entry > 255) {
        DSAWarning(badIndex, 0);
        return nullptr;
    }
    DSADefinition* definition = GetDSA(entry);
    if (definition == nullptr) DSAWarning(missing, 0);
    return definition;
}

// The index of the type-47 actuator `pairs` places after `actuator` in its square's list.
RN FollowingScriptActuator(RN actuator, int32_t pairs) {
    // With pairs 0 the actuator itself is the answer. Other objects and other actuator types are
    // stepped over without being counted, and the step limit ends a list whose links form a loop.
    RN rn = actuator;
    for (int32_t steps = 0; pairs > 0 && steps < 65536; ++steps) {
        rn = GetNextObject(rn);
        if (rn == RNeof || rn == RNnul) return RNeof;
        if (GetRecordType(rn) != DBActuator) continue;
        const uint8_t* a = RecordOfRN(rn);
        if (a != nullptr && ActuatorType(a) == kActuatorTypeScripted) --pairs;
    }
    return pairs == 0 ? rn : RNeof;
}

void TraceLocation(const Location& where) {
    Location a = ToAbsoluteLocation(where);
    TraceDSAFormat("%d(%d,%d)%d", a.level, a.x, a.y, a.position);
}

}  // namespace

// Not for use during a run: it clears the current context and action, which the command handlers
// dereference.
void ResetDSAEngine() {
    DSAOperationCounter = -1;
    DSAGuardStartTime = 0;
    DSAGuardOff = 0;
    DSAUnassignedWarningsSuppressed = 0;
    DSAWarningCountdown = 3;
    DSAOverrideFlag = 0;
    DSAOverridePosition = 0;
    tickBudgetTime = 0;
    tickOperations = 0;
    tickRuns = 0;
    tickForcedWarnings = 0;
    CurrentDSAContext = nullptr;
    CurrentRunningAction = nullptr;
    ResetHookCaches();
}

const char* DSAMessageName(int32_t message) {
    // Shared by all calls, so a name outside 0-11, such as "M40", lasts only until the next such
    // call.
    static char other[16];
    if (message >= 0 && message < 12) return DSAMessageNames[message];
    std::snprintf(other, sizeof other, "M%d", message);
    return other;
}

bool IsLocationValid(const Location& l) {
    // The level is tested first because the width and height lookups below take it as their index.
    if (l.level < 0 || l.level >= NumberOfLevels()) return false;
    if (l.x < 0 || l.y < 0) return false;
    return l.x < LevelWidth(l.level) && l.y < LevelHeight(l.level);
}

// Adds the level's map offset to x and y; an unknown level leaves them unchanged. The result is
// for traces: square lookups and message sending here take the level's own coordinates.
Location ToAbsoluteLocation(const Location& l) {
    Location a = l;
    if (l.level >= 0 && l.level < NumberOfLevels()) {
        a.x += LevelXOffset(l.level);
        a.y += LevelYOffset(l.level);
    }
    return a;
}

// Warnings and traces.

const char* FormatDSALocation(const char* text, char* buffer) {
    const RunningAction* a = CurrentRunningAction != nullptr ? CurrentRunningAction : &idleAction;
    // The caller's buffer must hold 300 bytes; longer text is cut. Before RunDSA knows the
    // location, the level prints as -1.
    std::snprintf(buffer, 300, "%s\nDSA at %d(%d,%d)\nRow=%d;Col=%d", text, a->masterLocation.level,
                  a->masterLocation.x, a->masterLocation.y, a->state, a->message);
    return buffer;
}

// Unforced warnings stop for good when the countdown runs out. Forced ones ignore it, but show
// only a limited number of boxes per tick; beyond that they go to the trace file alone.
void DSAWarning(const char* text, int32_t force) {
    if (DSAWarningCountdown > -1) --DSAWarningCountdown;
    if (force == 0 && DSAWarningCountdown < 0) return;
    // A script that loops over a missing global would otherwise ask for an OK a million times.
    const bool shown = force == 0 || ++tickForcedWarnings <= kDSATickForcedWarnings;
    FILE* f = TraceFile();
    if (!shown && f == nullptr) return;
    char buffer[300];
    FormatDSALocation(text, buffer);
    if (f != nullptr) std::fprintf(f, "%s\n", buffer);
    if (shown) ShowMessageBox(buffer, "Warning", MB_FLAG_OK);
}

void WarnFilterModifying() {
    DSAWarning("Filter Modifying Dungeon", 0);
}

// Also true when no run exists, so a caller needs no separate test for a null context.
bool DSARunEnded() {
    return CurrentDSAContext == nullptr || CurrentDSAContext->ended;
}

void WarnIfFilterModifies() {
    if (CurrentDSAContext != nullptr && CurrentDSAContext->filter) WarnFilterModifying();
}

void WarnUnassignedVariable(int32_t i) {
    DSAContext* c = Context();
    // Sets the value but not the assigned mark, so the next read of the same variable asks again
    // unless the user has turned the question off.
    if (c->locals != nullptr && i >= 0 && i < kDSALocalCount) c->locals->values[i] = 0;
    if (DSAUnassignedWarningsSuppressed) return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "DSA variable[%d] used without\nhaving been assigned a value.\nShould Future "
                  "warnings be supressed?",
                  i);
    if (FILE* f = TraceFile()) std::fprintf(f, "%s\n", text);
    // A playback cannot answer the question; it goes on as if No had been answered.
    if (PlaybackFileIsOpen()) return;
    // A result of 1 is taken as Yes and silences the question for every variable until
    // ResetDSAEngine.
    if (ShowMessageBox(text, "DSA programming Error", MB_FLAG_YESNO) == 1)
        DSAUnassignedWarningsSuppressed = 1;
}

void TraceDSAText(const char* text) {
    if (FILE* f = TraceOut()) std::fputs(text, f);
}

void TraceDSAFormat(const char* format, ...) {
    FILE* f = TraceOut();
    if (f == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
}

// Shows at most the top seven values, deepest first, with dots when there are more: at depth 9 it
// prints stack[2] to stack[8].
const char* FormatDSAStack(char* buffer, int size) {
    const DSAContext* c = Context();
    int used = std::snprintf(buffer, static_cast<size_t>(size), " (");
    if (c->depth > 7)
        used += std::snprintf(buffer + used, static_cast<size_t>(size - used), " ... ");
    int shown = c->depth < 7 ? c->depth : 7;
    // snprintf returns the length it wanted, not what it wrote, so used can pass size; the loop
    // stops then, before size - used turns negative.
    for (int k = 0; k < shown && used < size; ++k) {
        int32_t v = c->stack[c->depth - shown + k];
        used += std::snprintf(buffer + used, static_cast<size_t>(size - used),
                              k == 0 ? "%d" : " %d", v);
    }
    if (used < size) std::snprintf(buffer + used, static_cast<size_t>(size - used), ")");
    return buffer;
}

void TraceDSAStack() {
    if (TraceOut() == nullptr) return;
    char buffer[128];
    TraceDSAText(FormatDSAStack(buffer, sizeof buffer));
}

int32_t IdentityValue(int32_t value) {
    return value;
}

// The data stack.

namespace {
// Reports the error and ends the whole run, including the calling levels, since they share one
// context.
void StackStop(int32_t code, bool withText) {
    char buffer[300];
    SystemError(code, withText ? FormatDSALocation("DSA stack underflow", buffer) : "");
    EndRun();
}
}  // namespace

// A full stack ends the run instead of overwriting; once the run has ended, pushes do nothing.
void DSAPush(int32_t value) {
    DSAContext* c = Context();
    if (c->ended) return;
    if (c->depth >= kDSAStackSize) {
        StackStop(56534, false);
        return;
    }
    c->stack[c->depth++] = value;
}

// Returns 0 both for an empty stack and after the run has ended, so a handler that acts on the
// value must test the ended flag to tell this from a real 0.
int32_t DSAPop() {
    DSAContext* c = Context();
    if (c->ended) return 0;
    if (c->depth <= 0) {
        StackStop(56535, true);
        return 0;
    }
    return c->stack[--c->depth];
}

// Copies the value n places below the top, 0 being the top itself: with 5 8 3 and n = 2 it pushes
// 5.
void DSAPick(int32_t n) {
    DSAContext* c = Context();
    if (c->ended) return;
    // For n = -1 the unsigned sum wraps to 0 and the depth test passes, so the separate test for
    // negative n is needed.
    if (static_cast<uint32_t>(c->depth) < static_cast<uint32_t>(n) + 1 || n < 0) {
        StackStop(56539, true);
        return;
    }
    DSAPush(c->stack[c->depth - 1 - n]);
}

// Takes the new value off first and then counts from 1 at the new top: with 5 8 3 9 and n = 2 the
// 9 comes off and replaces the 8, leaving 5 9 3. With n = 0 the value is simply dropped.
void DSAPoke(int32_t n) {
    DSAContext* c = Context();
    int32_t v = DSAPop();
    if (c->ended) return;
    if (n < 0 || c->depth < n) {
        StackStop(56539, true);
        return;
    }
    if (n > 0) c->stack[c->depth - n] = v;
}

// Brings the value n places down to the top and closes the gap: 5 8 3 with n = 2 becomes 8 3 5. It
// needs n + 1 values on the stack.
void DSARoll(int32_t n) {
    DSAContext* c = Context();
    if (c->ended) return;
    if (n < 0 || c->depth <= n) {
        StackStop(56538, true);
        return;
    }
    int32_t* top = &c->stack[c->depth - 1];
    int32_t v = top[-n];
    std::memmove(top - n, top - n + 1, sizeof(int32_t) * static_cast<size_t>(n));
    *top = v;
}

// The inverse of DSARoll: the top goes n places down and the values between move up, so 5 8 3 with
// n = 2 becomes 3 5 8.
void DSAMinusRoll(int32_t n) {
    DSAContext* c = Context();
    if (c->ended) return;
    if (n < 0 || c->depth <= n) {
        StackStop(56538, true);
        return;
    }
    int32_t* top = &c->stack[c->depth - 1];
    int32_t v = *top;
    std::memmove(top - n + 1, top - n, sizeof(int32_t) * static_cast<size_t>(n));
    top[-n] = v;
}

// A location takes one stack cell in packed form, the form that GetMessageTarget and FETCH unpack
// again.
void DSAPushLocation(const Location& location) {
    DSAPush(PackLocation(location));
}

// Carried objects.

namespace {
// A search follows at most this many objects and this many chests inside one another, so a
// damaged list (a chest inside itself, a loop of links) cannot hold the program.
constexpr int kCarriedObjectVisits = 4096;
constexpr int kCarriedChestNesting = 16;

// Keeps the depth unchanged. On an empty stack the pop ends the run and the push then does
// nothing.
void ReplaceStackTop(int32_t value) {
    DSAPop();
    DSAPush(value);
}

// Searches depth first and tests an object before its contents, so a chest can match as well as
// what lies in it. The visit count is shared by the whole search, not restarted for each slot or
// chest.
bool SearchObject(RN rn, int32_t target, bool (*match)(RN, int32_t), int nesting, int* visits) {
    if (rn == RNnul) return false;
    if (++*visits > kCarriedObjectVisits) return false;
    if (match(rn, target)) return true;
    switch (GetRecordType(rn)) {
        case DBWeapon:
        case DBClothing:
        case DBScroll:
        case DBPotion:
        case DBMisc:
            return false;
        case DBChest: {
            if (nesting >= kCarriedChestNesting) return false;
            const uint8_t* chest = GetChestRecord(rn);
            if (chest == nullptr) return false;
            for (RN o = ReadRN(chest + 2); o != RNeof && o != RNnul; o = GetNextObject(o)) {
                // This test is what ends a looped list: past the limit the inner call just returns
                // false, and without it the loop would keep following links.
                if (*visits >= kCarriedObjectVisits) return false;
                if (SearchObject(o, target, match, nesting + 1, visits)) return true;
            }
            return false;
        }
        default:
            ReportUnreachableCode(56682);
            return false;
    }
}
}  // namespace

// A negative owner is a champion stored as its complement: -1 is champion 0, -4 is champion 3, and
// -5 is refused. Other owners are objects, searched together with their contents. A hit on a
// champion replaces the stack top with the slot, 0-29, or 255 for the leader's hand; a hit on an
// object leaves the top as the match function left it.
bool SearchCarriedObjects(int32_t owner, int32_t target, bool (*match)(RN rn, int32_t target)) {
    int visits = 0;
    if (owner < 0) {
        const int32_t champion = ~owner;
        if (champion > 3) return false;
        const Champion* c = ChampionAt(champion);
        for (int slot = 0; slot < 30; ++slot) {
            if (SearchObject(c->slots[slot], target, match, 0, &visits)) {
                ReplaceStackTop(slot);
                return true;
            }
        }
        if (champion == d.LeaderIndex && SearchObject(d.HandObject, target, match, 0, &visits)) {
            ReplaceStackTop(255);
            return true;
        }
        return false;
    }
    if (owner > 0xFFFF) return false;
    return SearchObject(static_cast<RN>(owner), target, match, 0, &visits);
}

// Expects a counter on top of the stack. A target of 0 or more is one exact object: it counts and
// stops the search. A negative target is an icon (-1 for icon 0, -5 for icon 5): each hit counts
// but false is returned, so the search goes on and totals them.
bool MatchCarriedObject(RN rn, int32_t target) {
    if (target >= 0) {
        if (rn != target) return false;
        DSAPush(DSAPop() + 1);
        return true;
    }
    const int32_t icon = target == -1 ? 0 : -target;
    if (GetObjectBaseIcon(rn) == icon) DSAPush(DSAPop() + 1);
    return false;
}

// Text registers.

void SetTextRegister(int32_t i, const char* text, int32_t length) {
    DSAContext* c = Context();
    if (i < 0 || i > 9 || length < 0) return;
    // The registers are set up on first use. They must be null before the realloc below, which
    // then acts as a plain allocation.
    if (c->textRegisterCount == 0) {
        for (char*& r : c->textRegisters) r = nullptr;
        c->textRegisterCount = kDSATextRegisters;
    }
    char* r =
        static_cast<char*>(std::realloc(c->textRegisters[i], static_cast<size_t>(length) + 1));
    if (r == nullptr) std::abort();
    // The length excludes the terminator, which is added here, so the text need not end in one. It
    // must not be this register's own string, since realloc may already have moved that.
    std::memcpy(r, text, static_cast<size_t>(length));
    r[length] = '\0';
    c->textRegisters[i] = r;
}

// An unset register or a bad index reads as an empty string, never null. The pointer lasts until
// the register is set again or the run ends.
const char* GetTextRegister(int32_t i) {
    const DSAContext* c = Context();
    if (i < 0 || i > 9 || c->textRegisterCount == 0 || c->textRegisters[i] == nullptr) return "";
    return c->textRegisters[i];
}

namespace {
void DestroyDSAContext(DSAContext* c) {
    // A count of 0 means that no register was ever set, so there is nothing to free.
    if (c->textRegisterCount == 0) return;
    for (char*& r : c->textRegisters) {
        std::free(r);
        r = nullptr;
    }
    c->textRegisterCount = 0;
}
}  // namespace

// Words of the running action.

uint16_t NextDSAWord() {
    RunningAction* a = CurrentRunningAction;
    if (a == nullptr || a->wordsLeft <= 0) {
        // The caller goes on with 0 as its operand; ExecuteDSA sees the flag after the command and
        // abandons the action. Handlers with lasting effects can test it earlier.
        if (a != nullptr) a->overrun = true;
        return 0;
    }
    --a->wordsLeft;
    return *a->words++;
}

void SetDSANextState(uint16_t word, int low, int width, int32_t escape) {
    // The field is a signed offset from the current state: in state 5 the word 0xF000 with low 12
    // and width 4 gives 15 - 16 = -1, so state 4 is next. The lowest value, -8 for that width, can
    // be the escape for a full offset word.
    uint32_t raw = (static_cast<uint32_t>(word) >> low) & ((1u << width) - 1);
    int32_t field = static_cast<int32_t>(raw);
    if (raw & (1u << (width - 1))) field -= 1 << width;
    RunningAction* a = CurrentRunningAction;
    if (field == escape && escape != 0) {
        // The offset word is taken from the stream here, so where a handler calls this among its
        // other reads fixes the operand order and must not change. The word is unsigned and can
        // only move forward.
        a->nextState = a->state + NextDSAWord();
    } else {
        a->nextState = a->state + field;
    }
}

// Looks the record up and tests its type on each call instead of keeping a pointer, as commands
// can change the dungeon during a run. Callers use 0 when it is null.
uint8_t* MasterActuatorRecord() {
    RunningAction* a = CurrentRunningAction;
    if (a == nullptr || a->masterActuator == RNnul || a->masterActuator == RNeof) return nullptr;
    if (GetRecordType(a->masterActuator) != DBActuator) return nullptr;
    return RecordOfRN(a->masterActuator);
}

// Types 0 and 1 take the packed location from the master actuator's values, type 2 from the words
// that follow (low word first when wide), and type 3 from the stack.
Location GetMessageTarget(int32_t type, RunningAction*, bool wide) {
    uint32_t packed = 0;
    const uint8_t* master = MasterActuatorRecord();
    switch (type) {
        case 0:
            packed = master != nullptr ? static_cast<uint32_t>(ActuatorValueA(master)) : 0;
            break;
        case 1:
            packed = master != nullptr ? static_cast<uint32_t>(ActuatorValueB(master)) : 0;
            break;
        case 2:
            packed = NextDSAWord();
            if (wide) packed |= static_cast<uint32_t>(NextDSAWord()) << 16;
            break;
        default:
            packed = static_cast<uint32_t>(DSAPop());
            break;
    }
    Location l = UnpackLocation(packed);
    if (DSAOverrideFlag) l.position = DSAOverridePosition;
    // Cleared even when the caller has no use for the position, so one override never reaches a
    // second target.
    DSAOverrideFlag = 0;
    return l;
}

// Local-state modes.

int32_t GetDSAState(RN masterActuator, const DSADefinition* definition) {
    // The stored state of mode 1 belongs to the definition, so all actuators that use that
    // definition share it; modes 0 and 2 keep the state in the actuator's own record. Mode 3 falls
    // to the warning and reads as 0.
    switch (definition->localStateMode) {
        case 0: {
            const uint8_t* a = RecordOfRN(masterActuator);
            return a != nullptr ? (RecordWord(a, 1) >> 12) & 15 : 0;
        }
        case 1:
            return definition->storedState;
        case 2: {
            const uint8_t* a = RecordOfRN(masterActuator);
            return a != nullptr ? ActuatorValueB(a) : 0;
        }
        default:
            DSAWarning("Illegal DSA LocalState", 0);
            return 0;
    }
}

void SetDSAState(RN masterActuator, DSADefinition* definition, int32_t state) {
    switch (definition->localStateMode) {
        case 0: {
            uint8_t* a = RecordOfRN(masterActuator);
            if (a == nullptr) return;
            uint16_t w = RecordWord(a, 1);
            // The low 12 bits must survive, as they hold the slot that SlaveDefinition reads:
            // 0x1280 with state 3 becomes 0x3280. Only four bits are stored, so state 17 would
            // come back as 1.
            SetRecordWord(
                a, 1,
                static_cast<uint16_t>((w & 0x0FFF) | ((static_cast<uint32_t>(state) & 15) << 12)));
            return;
        }
        case 1:
            definition->storedState = static_cast<uint16_t>(state);
            return;
        case 2: {
            uint8_t* a = RecordOfRN(masterActuator);
            if (a != nullptr) SetActuatorValueB(a, state);
            return;
        }
        default:
            DSAWarning("Illegal DSA LocalState", 0);
            return;
    }
}

// Runs.

void RunDSAOnSquareFlagMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                               int32_t position) {
    // Locals are cleared for each message, so variables do not last from one run to the next.
    DSALocals locals;
    std::memset(locals.assigned, 0, sizeof locals.assigned);
    std::memset(locals.values, 0, sizeof locals.values);
    RunDSA(actuator, entry, level, x, y, position, 0, &locals);
}

// The caller supplies the locals and can thus pass values in and read them back afterwards. The
// busy byte is 1 exactly while the run lasts, which shows a filter that is already active. Filter
// mode also makes WarnIfFilterModifies speak up.
void RunFilterDSA(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                  int32_t position, uint8_t* busy, DSALocals* locals) {
    if (busy != nullptr) *busy = 1;
    RunDSA(actuator, entry, level, x, y, position, 1, locals);
    if (busy != nullptr) *busy = 0;
}

void RunDSAOnFloorMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                          int32_t position) {
    DSALocals locals;
    std::memset(locals.assigned, 0, sizeof locals.assigned);
    std::memset(locals.values, 0, sizeof locals.values);
    RunDSA(actuator, entry, level, x, y, position, 0, &locals);
}

// Runs can start inside other runs, so the current context and action are saved on entry and put
// back at the single exit; an early return would leave the globals pointing at dead stack
// variables. Nothing executes unless the record is an actuator and both definition lookups
// succeed.
void RunDSA(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y, int32_t position,
            int32_t filter, DSALocals* locals) {
    RunningAction* savedAction = CurrentRunningAction;
    // Gives warnings raised before ExecuteDSA an action to report on; -1 marks its level and jump
    // fields as unset.
    RunningAction blank{};
    blank.masterLocation.level = -1;
    blank.dsaLocation.level = -1;
    blank.actuator = RNnul;
    blank.masterActuator = RNnul;
    blank.jumpState = -1;
    blank.jumpMessage = -1;
    CurrentRunningAction = &blank;
    DSAContext* savedContext = CurrentDSAContext;
    DSAContext context{};
    DSALocals ownLocals{};
    context.setNewState = -1;
    context.objectId = -1;
    context.delay = -1;
    context.locals = locals != nullptr ? locals : &ownLocals;
    CurrentDSAContext = &context;

    const uint32_t now = d.Time;
    // A clock that has gone backwards also opens a new window, because the elapsed time below is
    // an unsigned difference.
    if (DSAOperationCounter == -1 || now < DSAGuardStartTime) {
        DSAGuardStartTime = now;
        DSAOperationCounter = 0;
    }
    if (now != tickBudgetTime) {
        tickBudgetTime = now;
        tickOperations = 0;
        tickRuns = 0;
        tickForcedWarnings = 0;
    }

    const uint8_t* record = nullptr;
    if (GetRecordType(actuator) == DBActuator) record = RecordOfRN(actuator);
    DSADefinition* slave = nullptr;
    DSADefinition* master = nullptr;
    // The run counts even when it is then refused. Because the warning tests for exactly one run
    // over the limit, it comes at most once a tick.
    if (++tickRuns > kDSATickRunBudget || tickOperations > kDSATickOperationBudget) {
        // Scripts have had their share of this tick; the message is dropped.
        if (tickRuns == kDSATickRunBudget + 1 && !PlaybackFileIsOpen())
            DSAWarning("Excessive DSA operations", 0);
    } else if (record != nullptr && entry != nullptr) {
        slave = SlaveDefinition(level, record, "Undefined Slave DSA Level Index",
                                "Undefined Slave DSA");
    }
    if (slave != nullptr) {
        // Bytes 6 and 7 of the entry are the x and y that SendMessageToCell puts into a timer, and
        // bytes 8 and 9 are the position and action used below.
        Location masterLocation{level, entry[6], entry[7], GetObjectPosition(actuator)};
        blank.masterLocation = masterLocation;
        if (slave->localStateMode == 3) DSAWarning("Slave DSA Not Implemented", 0);
        // Uses the same table lookup as the slave. The state is read and stored through the
        // master, while the first action's words come from the slave.
        if (CheckIndirectIndex(actuator))
            master = SlaveDefinition(level, record, "Undefined Master DSA Level Index",
                                     "Undefined Master DSA");
        if (master != nullptr) {
            Location dsaLocation{level, x, y, position};
            int32_t state = GetDSAState(actuator, master);
            // Drops an override that an earlier run set but never used.
            DSAOverrideFlag = 0;
            context.depth = 0;
            context.setNewState = -1;
            context.trace = (TimerTrace && DSATrace) ? 1 : 0;
            int32_t message = entry[9] + 3 * entry[8];
            TraceDSAFormat("DSA %s State %d MSG %d\n", slave->name, state, message);
            int32_t before = DSAOperationCounter;
            int32_t result = ExecuteDSA(actuator, actuator, master, slave, state, message,
                                        masterLocation, dsaLocation, 0, filter);
            int32_t executed = DSAOperationCounter - before;
            if (context.trace) {
                TraceDSAStack();
                TraceDSAFormat("[%d]\n", executed);
            } else if (TimerTrace) {
                if (FILE* f = TraceFile())
                    std::fprintf(f, "DSA %s State %d MSG %d [%d]\n", slave->name, result, message,
                                 executed);
            }
            // A state that was set explicitly in the context during the run wins over the one the
            // commands led to.
            int32_t newState = context.setNewState >= 0 ? context.setNewState : result;
            // The run may have removed or changed the actuator, so it is checked again before its
            // record is written.
            if (GetRecordType(actuator) == DBActuator && RecordOfRN(actuator) != nullptr)
                SetDSAState(actuator, master, newState);
            // The window is judged once it holds more than the runaway number of operations. It is
            // a runaway if under 6 ticks have passed or the average exceeds that number per 6
            // ticks: after 12 ticks the count must be over twice the number. Otherwise a new
            // window starts. The products are 64-bit so that they cannot overflow.
            if (!DSAGuardOff && DSAOperationCounter > kDSARunawayOperations) {
                uint64_t elapsed = static_cast<uint64_t>(now - DSAGuardStartTime);
                if (now < DSAGuardStartTime + 6 ||
                    elapsed * static_cast<uint64_t>(kDSARunawayOperations) <
                        static_cast<uint64_t>(DSAOperationCounter) * 6) {
                    if (!PlaybackFileIsOpen()) {
                        const char* text = "Excessive DSA operations.\nThis is the LAST warning.";
                        if (FILE* f = TraceFile()) std::fprintf(f, "%s\n", text);
                        ShowMessageBox(text, "Warning", MB_FLAG_OK);
                    }
                    DSAGuardOff = 1;
                }
                DSAGuardStartTime = now;
                DSAOperationCounter = 0;
            }
        }
    }
    CurrentDSAContext = savedContext;
    DestroyDSAContext(&context);
    CurrentRunningAction = savedAction;
}

namespace {
// Selects the handler by the low six bits but does not consume the word: the handler reads it
// again with NextDSAWord for its upper bits. A code without a handler would leave the reading
// position unmoved, which is why ExecuteDSA rejects those first.
void RunCommand(uint16_t word) {
    static const char* const names[21] = {
        nullptr,      "  MESSAGE ", "  OVERRIDE ", "  NOOP ",  "  COPYTELEPORTER ",
        "  GOSUB ",   "  LOAD ",    "  FETCH ",    "  EQUAL ", "  QUESTION ",
        nullptr,      "  &",        "  JUMP ",     "  STORE ", "  COPYTELEPORTER ",
        "  MESSAGE ", "  CASE ",    "  V",         "  V",      "  GV",
        "  GV"};
    int code = word & 63;
    if (code < 21 && names[code] != nullptr) TraceDSAText(names[code]);
    switch (code) {
        case 1:
            DSACmdMessage(false);
            break;
        case 2:
            DSACmdOverride();
            break;
        case 3:
            DSACmdNoop();
            break;
        case 4:
            DSACmdCopyTeleporter(false);
            break;
        case 5:
            DSACmdGosub();
            break;
        case 6:
            DSACmdLoad();
            break;
        case 7:
            DSACmdFetch();
            break;
        case 8:
            DSACmdEqual();
            break;
        case 9:
            DSACmdQuestion();
            break;
        case 11:
            EX_AMPERSAND(CurrentRunningAction);
            break;
        case 12:
            DSACmdJump();
            break;
        case 13:
            DSACmdStore();
            break;
        case 14:
            DSACmdCopyTeleporter(true);
            break;
        case 15:
            DSACmdMessage(true);
            break;
        case 16:
            DSACmdCase();
            break;
        case 17:
            DSACmdFetchLocal();
            break;
        case 18:
            DSACmdStoreLocal();
            break;
        case 19:
            DSACmdFetchGlobal();
            break;
        case 20:
            DSACmdStoreGlobal();
            break;
        default:
            break;
    }
}
}  // namespace

// Runs one state and message, follows jumps, and returns the next state for the caller to store or
// ignore. The first command that yields a state of 0 or more settles the result; later commands
// and states reached by jumps do not change it. Called for the outer run and again for each nested
// call, all on the same stack and locals.
int32_t ExecuteDSA(RN actuator, RN masterActuator, DSADefinition* masterDefinition,
                   DSADefinition* definition, int32_t state, int32_t message,
                   const Location& masterLocation, const Location& dsaLocation, int32_t depth,
                   int32_t filter) {
    DSAContext* c = Context();
    RunningAction* saved = CurrentRunningAction;
    RunningAction a{};
    a.masterActuator = masterActuator;
    a.masterDefinition = masterDefinition;
    a.definition = definition;
    a.state = state;
    a.message = message;
    a.masterLocation = masterLocation;
    a.dsaLocation = dsaLocation;
    a.jumpState = -1;
    a.jumpMessage = -1;
    a.depth = depth;
    a.actuator = actuator;
    CurrentRunningAction = &a;
    c->filter = static_cast<uint8_t>(filter != 0);
    int32_t result = -1;
    if (c->trace) {
        Location abs = ToAbsoluteLocation(dsaLocation);
        TraceDSAFormat("(%d)Execute DSA at %d(%d,%d) master at %d(%d,%d) state=%d,msg=%d\n", depth,
                       abs.level, abs.x, abs.y, masterLocation.level, masterLocation.x,
                       masterLocation.y, state, message);
    }
    // An unknown command or an overrun returns this, the state the call started in, whatever jumps
    // came between.
    const int32_t calledState = state;
    bool returnCalled = false;
    while (!c->ended && !returnCalled) {
        DSAState* row = state >= 0 ? GetDSAStateRecord(definition, state) : nullptr;
        if (row == nullptr) {
            // A state that is not defined ends the call. If it was the first one, the machine
            // stays in that state.
            if (result == -1) result = state;
            break;
        }
        a.state = state;
        a.message = message;
        a.words = GetActionWords(row, message);
        a.wordsLeft = a.words != nullptr ? GetActionWordCount(row, message) : 0;
        // An action with no words, or whose commands name no next state, keeps the machine where
        // it is.
        a.nextState = state;
        a.jumpState = -1;
        a.jumpMessage = -1;
        while (a.wordsLeft > 0 && !c->ended) {
            ++DSAOperationCounter;
            ++tickOperations;
            // The count belongs to the context, so nested calls draw on the same budget and ending
            // the context stops every level. It is also what ends a machine that jumps in a
            // circle.
            if (++c->operations > kDSARunOperationBudget) {
                if (!PlaybackFileIsOpen()) DSAWarning("Excessive DSA operations", 0);
                c->ended = true;
                break;
            }
            uint16_t word = *a.words;
            int code = word & 63;
            if (code == 0 || code == 10 || code > 20) {
                DSAWarning("Unknown DSA command code", 0);
                result = calledState;
                returnCalled = true;
                break;
            }
            RunCommand(word);
            if (a.overrun) {
                DSAWarning("DSA command runs past the end of its action", 0);
                result = calledState;
                returnCalled = true;
                break;
            }
            if (c->trace) {
                TraceDSAStack();
                TraceDSAText("\n");
            }
            // A jump leaves the rest of the action unread; the check after the loop still takes
            // the next state from the jumping command.
            if (a.jumpState >= 0) break;
            if (result == -1 && a.nextState >= 0) result = a.nextState;
        }
        if (returnCalled || c->ended) break;
        if (a.nextState >= 0 && result == -1) result = a.nextState;
        // Jumps continue in this loop rather than by recursion, so a long chain of them does not
        // deepen the C++ stack.
        state = a.jumpState;
        message = a.jumpMessage;
        a.jumpState = -1;
        a.jumpMessage = -1;
        if (state < 0) break;
    }
    TraceDSAFormat("(%d)RETURN", depth);
    CurrentRunningAction = saved;
    return result;
}

// Nested execution for GOSUB, QUESTION's call and G*.
namespace {
void CallNested(int32_t state, int32_t message) {
    RunningAction* a = CurrentRunningAction;
    DSAContext* c = Context();
    // Limits recursion before the C++ stack can run out; going over ends the whole run, not just
    // this call.
    if (a->depth + 1 > kDSAMaxNesting) {
        DSAWarning("DSA calls nested too deeply", 0);
        c->ended = true;
        return;
    }
    // The called state is looked up in the master definition. The returned state is discarded, so
    // a call cannot change the caller's next state; it hands back values through the shared stack
    // and locals.
    ExecuteDSA(a->actuator, a->masterActuator, a->masterDefinition, a->masterDefinition, state,
               message, a->masterLocation, a->dsaLocation, a->depth + 1, c->filter);
}
}  // namespace

// The command words.

void DSACmdMessage(bool wide) {
    uint16_t w = NextDSAWord();
    // Operand words follow in a fixed order: long next state, then delay, then target. The command
    // word holds the action in bits 6-7, the delay source in 8-9, the target type in 10-11 and the
    // next state in 12-15.
    SetDSANextState(w, 12, 4, -8);
    int32_t delay = 0;
    const uint8_t* master = MasterActuatorRecord();
    switch ((w >> 8) & 3) {
        case 1:
            delay = master != nullptr ? ActuatorValueA(master) : 0;
            break;
        case 2:
            delay = master != nullptr ? ActuatorValueB(master) : 0;
            break;
        case 3:
            delay = NextDSAWord();
            break;
        default:
            break;
    }
    Location t = GetMessageTarget((w >> 10) & 3, CurrentRunningAction, wide);
    int action = (w >> 6) & 3;
    // Tested only after all operands are read, so that the next command starts at the right word.
    if (action == 0) {
        TraceDSAText("No Message");
        return;
    }
    static const char* const names[4] = {"", "SET", "CLEAR", "TOGGLE"};
    TraceDSAText(names[action]);
    Location abs = ToAbsoluteLocation(t);
    TraceDSAFormat(" delay=%d, %d(%d,%d)%d\n", delay, abs.level, abs.x, abs.y, abs.position);
    // After an overrun the target was built from zeros and must not receive a message.
    if (CurrentRunningAction->overrun) return;
    SendMessageToCell(delay, action - 1, t.level, t.x, t.y, t.position);
}

void DSACmdOverride() {
    uint16_t w = NextDSAWord();
    if (((w >> 6) & 7) != 1) {
        DSAWarning("Illegal DSA override command", 0);
        return;
    }
    int32_t position = (w >> 9) & 7;
    // Position 7 means that the real one is in the next word, which comes before any long
    // next-state word, the reverse of the order in MESSAGE.
    if (position == 7) position = NextDSAWord();
    if (position > 3) {
        // A side is 0-3; another value names no side and is refused.
        DSAWarning("Illegal DSA override command", 0);
    } else {
        DSAOverrideFlag = 1;
        DSAOverridePosition = position;
    }
    SetDSANextState(w, 12, 4, -8);
}

void DSACmdNoop() {
    // Changing the state is its whole effect. The field is signed: 0xFFC3 >> 6 is 1023, read as
    // -1, which leads to the state before this one.
    SetDSANextState(NextDSAWord(), 6, 10, -512);
}

void DSACmdCopyTeleporter(bool wide) {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 10, 6, -32);
    // The source is read before the destination, so when both come from the stack the source is
    // the top value. Both are read before any check, to keep the following words in step.
    Location from = GetMessageTarget((w >> 6) & 3, CurrentRunningAction, wide);
    Location to = GetMessageTarget((w >> 8) & 3, CurrentRunningAction, wide);
    if (!IsSquareOnLevel(from.level, from.x, from.y) || !IsSquareOnLevel(to.level, to.x, to.y))
        return;
    RN source = GetTeleporterOnSquare(from.level, from.x, from.y);
    RN target = GetTeleporterOnSquare(to.level, to.x, to.y);
    if (source == RNeof || target == RNeof) return;
    uint8_t* s = GetTeleporterRecord(source);
    uint8_t* t = GetTeleporterRecord(target);
    if (s == nullptr || t == nullptr) return;
    // Copies four bytes and leaves the target record's first two as they were. The square's own
    // byte is copied as well, so the two squares match.
    std::memmove(t + 2, s + 2, 4);
    *GetSquareAddress(to.level, to.x, to.y) = *GetSquareAddress(from.level, from.x, from.y);
}

namespace {
// State and message of GOSUB and JUMP.
void ReadCallTarget(uint16_t w, int32_t* state, int32_t* message) {
    // Word order is long next state, long state, message. States 0-62 fit in bits 6-11 and 63
    // announces a word; bit 12 announces a message word, without which the message is 0.
    SetDSANextState(w, 13, 3, -4);
    *state = (w >> 6) & 63;
    if (*state == 63) *state = NextDSAWord();
    *message = (w & 0x1000) ? NextDSAWord() : 0;
}
}  // namespace

void DSACmdGosub() {
    int32_t state, message;
    ReadCallTarget(NextDSAWord(), &state, &message);
    // With operands cut short the state and message are zeros, and calling them would run the
    // wrong action.
    if (CurrentRunningAction->overrun) return;
    TraceDSAFormat("%d%s\n", state, DSAMessageName(message));
    CallNested(state, message);
}

void DSACmdJump() {
    int32_t state, message;
    ReadCallTarget(NextDSAWord(), &state, &message);
    if (CurrentRunningAction->overrun) return;
    TraceDSAFormat(" Jump %d%s", state, DSAMessageName(message));
    // Only noted here; ExecuteDSA makes the switch once this handler returns. States read from the
    // stream are never negative, which leaves -1 free to mean no jump.
    CurrentRunningAction->jumpState = state;
    CurrentRunningAction->jumpMessage = message;
}

void DSACmdQuestion() {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 6, 4, -2);
    int32_t value = DSAPop();
    int trueAction = (w >> 11) & 3, falseAction = (w >> 14) & 3;
    // The operands of both branches are always read, whichever is taken, so that the words after
    // this command stay in step.
    int32_t trueState = trueAction != 0 ? NextDSAWord() : 0;
    int32_t trueMessage = (w & 0x0400) ? NextDSAWord() : 0;
    int32_t falseState = falseAction != 0 ? NextDSAWord() : 0;
    int32_t falseMessage = (w & 0x2000) ? NextDSAWord() : 0;
    // If the stack was empty, the value is a made-up 0 and must not select the false branch.
    if (CurrentRunningAction->overrun || CurrentDSAContext == nullptr || Context()->ended) return;
    TraceDSAText(value != 0 ? "(true)" : "(false)");
    int action = value != 0 ? trueAction : falseAction;
    int32_t state = value != 0 ? trueState : falseState;
    int32_t message = value != 0 ? trueMessage : falseMessage;
    // Actions 0 and 3 both do nothing, though 3 still has a state word in the stream.
    if (action == 1) {
        TraceDSAFormat(" Jump %d%s", state, DSAMessageName(message));
        CurrentRunningAction->jumpState = state;
        CurrentRunningAction->jumpMessage = message;
    } else if (action == 2) {
        TraceDSAFormat(" GoSub %d,%d\n", state, message);
        CallNested(state, message);
    } else {
        TraceDSAText(" Do Nothing");
    }
}

void DSACmdCase() {
    SetDSANextState(NextDSAWord(), 6, 10, -512);
    int32_t v = DSAPop();
    RunningAction* a = CurrentRunningAction;
    uint32_t n = NextDSAWord();
    if (a->overrun) return;
    // The whole table, four words per entry, must lie inside the action, because the search reads
    // it directly and not through NextDSAWord.
    if (static_cast<int64_t>(n) * 4 > a->wordsLeft) {
        a->overrun = true;
        return;
    }
    const uint16_t* entries = a->words;
    uint32_t lo = 0, count = n;
    // Binary search, so the keys must be in ascending signed order. With keys 10, 20, 30 and value
    // 30 it tests 20, moves lo to 2 and finds 30.
    while (count > 0) {
        uint32_t mid = count / 2;
        const uint16_t* e = entries + 4 * (lo + mid);
        int32_t key =
            static_cast<int32_t>(static_cast<uint32_t>(e[0]) | (static_cast<uint32_t>(e[1]) << 16));
        if (key == v) {
            // The state is split across two words: 0x0207 and 0x0001 give message 7 and state 0x02
            // + 0x100 = 258.
            int32_t message = e[2] & 0xFF;
            int32_t state = (e[2] >> 8) | ((e[3] & 0xFF) << 8);
            TraceDSAFormat(" Jump %d%s", state, DSAMessageName(message));
            a->jumpState = state;
            a->jumpMessage = message;
            break;
        }
        if (key > v) {
            count = mid;
        } else {
            lo += mid + 1;
            count -= mid + 1;
        }
    }
    // Steps over the table whether or not a key matched; without a match the action goes on with
    // the command after it.
    a->words += 4 * n;
    a->wordsLeft -= static_cast<int32_t>(4 * n);
}

void DSACmdLoad() {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 11, 5, -16);
    int source = (w >> 6) & 31;
    RunningAction* a = CurrentRunningAction;
    // Parameters A-Z are spread over scripted actuators in pairs, value A for even numbers and
    // value B for odd ones: D is 3, so it is value B of the next scripted actuator after this one.
    if (source <= 25) {
        TraceDSAFormat("Parameter %c = ", 'A' + source);
        RN rn = FollowingScriptActuator(a->actuator, source / 2);
        const uint8_t* r = rn != RNeof ? RecordOfRN(rn) : nullptr;
        if (r == nullptr) {
            TraceDSAText("Missing = 0");
            // Still pushes a value, so the stack depth does not depend on how many actuators the
            // square holds.
            DSAPush(0);
            return;
        }
        int32_t v = (source & 1) ? ActuatorValueB(r) : ActuatorValueA(r);
        TraceDSAFormat("%d", v);
        DSAPush(v);
        return;
    }
    switch (source) {
        case 26: {
            // One word, taken as 0-65535; a negative number needs the two-word form of source 30.
            int32_t v = NextDSAWord();
            TraceDSAFormat("INTEGER %d ", v);
            DSAPush(v);
            break;
        }
        case 27: {
            uint16_t v = NextDSAWord();
            TraceDSAText("ABSLOCATION ");
            TraceLocation(UnpackLocation(v));
            DSAPush(v);
            break;
        }
        case 28:
            TraceDSAText("DOLLAR ");
            DSAPushLocation(a->masterLocation);
            break;
        case 30: {
            uint32_t lo = NextDSAWord();
            uint32_t hi = NextDSAWord();
            int32_t v = static_cast<int32_t>(lo | (hi << 16));
            TraceDSAFormat("BigInteger %d ", v);
            DSAPush(v);
            break;
        }
        default:
            DSAWarning("Illegal DSA load command", 0);
            break;
    }
}

void DSACmdStore() {
    RunningAction* a = CurrentRunningAction;
    // Reads the command word without consuming it, which works because ExecuteDSA runs a command
    // only while words are left.
    uint16_t w = *a->words;
    int parameter = (w >> 6) & 31;
    if (parameter > 25) {
        NextDSAWord();
        DSAWarning("Illegal DSA store command", 0);
        return;
    }
    NextDSAWord();
    TraceDSAFormat("Parameter %c = ", 'A' + parameter);
    RN rn = FollowingScriptActuator(a->actuator, parameter / 2);
    uint8_t* r = rn != RNeof ? RecordOfRN(rn) : nullptr;
    // Popped before the record is tested, so the depth is the same whether or not the parameter
    // exists.
    int32_t v = DSAPop();
    if (r == nullptr) {
        TraceDSAText("Missing = 0");
    } else {
        if (parameter & 1) {
            SetActuatorValueB(r, v);
        } else {
            SetActuatorValueA(r, v);
        }
        TraceDSAFormat("%d", v);
    }
    SetDSANextState(w, 11, 5, -16);
}

void DSACmdEqual() {
    uint16_t w = NextDSAWord();
    // The two values are replaced by a single 1 or 0.
    int32_t x = DSAPop();
    int32_t y = DSAPop();
    int32_t f = x == y ? 1 : 0;
    TraceDSAFormat("(%d,%d) --> %d", x, y, f);
    DSAPush(f);
    SetDSANextState(w, 6, 10, -512);
}

// Finds an object on a square by type and position. From the top down, the stack holds the type
// mask, the position mask, the location and the number of matches to skip. It pushes the object,
// or -1 if there is none.
void DSACmdFetch() {
    uint16_t w = NextDSAWord();
    uint32_t typeMask = static_cast<uint32_t>(DSAPop());
    int32_t positionMask = DSAPop();
    Location l = UnpackLocation(static_cast<uint32_t>(DSAPop()));
    int32_t skip = DSAPop();
    if (Context()->ended) return;
    if (!IsLocationValid(l)) {
        DSAWarning("Illegal location in DSA FETCH", 0);
        return;
    }
    // A mask of -1 means only the location's own position: position 2 gives mask 4.
    if (positionMask == -1) positionMask = 1 << l.position;
    RN found = RNeof;
    RN rn = FirstObjectOnSquare(l.level, l.x, l.y);
    // The step limit ends the search when the square's list is a loop.
    for (int32_t steps = 0; rn != RNeof && rn != RNnul && steps < 65536;
         ++steps, rn = GetNextObject(rn)) {
        int type = GetRecordType(rn);
        // The type must be tested to be 0-31 before it is used as a shift count.
        if (!((positionMask >> GetObjectPosition(rn)) & 1) || type < 0 || type > 31 ||
            !((typeMask >> type) & 1))
            continue;
        // Only objects that passed both masks use up the skip count, so a skip of 1 gives the
        // second match.
        if (skip-- > 0) continue;
        found = rn;
        break;
    }
    int32_t v = found == RNeof ? -1 : found;
    TraceDSAFormat("%d", v);
    DSAPush(v);
    SetDSANextState(w, 6, 10, -512);
}

void DSACmdFetchLocal() {
    uint16_t w = NextDSAWord();
    // An escape of 0 means there is no long form: the new state can lie only -4 to +3 from the
    // current one.
    SetDSANextState(w, 13, 3, 0);
    int i = (w >> 6) & 127;
    DSALocals* l = Context()->locals;
    // Seven bits can name up to 127, so the index needs its own check against the number of
    // locals.
    if (i >= kDSALocalCount || l == nullptr) {
        DSAWarning("DSA variable index out of range", 0);
        DSAPush(0);
        return;
    }
    if (l->assigned[i] != 1) WarnUnassignedVariable(i);
    TraceDSAFormat("%d@", i);
    DSAPush(l->assigned[i] == 1 ? l->values[i] : 0);
}

void DSACmdStoreLocal() {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 13, 3, 0);
    int i = (w >> 6) & 127;
    int32_t v = DSAPop();
    DSALocals* l = Context()->locals;
    if (i >= kDSALocalCount || l == nullptr) {
        DSAWarning("DSA variable index out of range", 0);
        return;
    }
    // After a stack underflow the popped 0 must not be stored or marked as assigned.
    if (Context()->ended) return;
    l->values[i] = v;
    l->assigned[i] = 1;
    TraceDSAFormat("%d!", i);
}

void DSACmdFetchGlobal() {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 13, 3, 0);
    int i = (w >> 6) & 127;
    if (i >= DSAGlobalVariableCount || DSAGlobalVariables == nullptr) {
        // Forced, so it is still reported after the ordinary warnings have run out, within the
        // limit per tick.
        DSAWarning("Gloal fetch from non-existent variable", 1);
        // A value is pushed even on failure, so the commands that follow find the depth they
        // expect.
        DSAPush(static_cast<int32_t>(0xCDCDCDCDu));
        return;
    }
    TraceDSAFormat("%d@", i);
    DSAPush(static_cast<int32_t>(DSAGlobalVariables[i]));
}

void DSACmdStoreGlobal() {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 13, 3, 0);
    int i = (w >> 6) & 127;
    // Taken off the stack before the index is checked, so a bad index changes the depth just as a
    // good one does.
    int32_t v = DSAPop();
    if (i >= DSAGlobalVariableCount || DSAGlobalVariables == nullptr) {
        DSAWarning("Global Store to non-existent variable", 1);
        return;
    }
    // Unlike locals, globals are not cleared when a run starts, so the value stays for later runs
    // and other machines.
    DSAGlobalVariables[i] = static_cast<uint32_t>(v);
    TraceDSAFormat("%d!", i);
}

// Queues a timer instead of running anything directly, so a message a machine sends to itself does
// not recurse, even with delay 0.
void SendMessageToCell(int32_t delay, int32_t action, int32_t level, int32_t x, int32_t y,
                       int32_t position) {
    if (!IsSquareOnLevel(level, x, y)) {
        WarnIllegalActuatorTarget(-1, -1, x, y);
        return;
    }
    int squareType = SquareTypeOf(*GetSquareAddress(level, x, y));
    // Only walls and false walls keep the side. On other squares a toggle aimed at position 2
    // arrives as message 2, "T0", and not as 8, "T2".
    if (squareType != SquareWall && squareType != SquareFalseWall) position = 0;
    // The table gives the timer type for each square type, read as a signed byte; 0 means that
    // this kind of square takes no messages.
    int type = static_cast<int8_t>(d.Item562[kItem562MessageTypeTable + squareType]);
    if (type == 0) {
        WarnIllegalActuatorTarget(-1, -1, x, y);
        return;
    }
    uint8_t e[10];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, d.Time + static_cast<uint32_t>(delay), level);
    e[4] = static_cast<uint8_t>(type);
    e[5] = 0;
    e[6] = static_cast<uint8_t>(x);
    // Coordinates, position and action are cut to one byte each in the entry; the square check
    // above has already refused coordinates outside the level.
    e[7] = static_cast<uint8_t>(y);
    e[8] = static_cast<uint8_t>(position);
    e[9] = static_cast<uint8_t>(action);
    AddTimer(e);
}
