// The DSA engine: runs the state machines of script actuators. A run has a context (data
// stack, text registers, SETNEWSTATE, OBJECTID, %DELAY) and nested executions, each with its
// running action; command words and "&" words work on the current ones.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "script/dsa_definitions.h"

constexpr int kDSAStackSize = 100;
constexpr int kDSALocalCount = 100;
constexpr int kDSATextRegisters = 10;
// Bounds that keep a script from holding the program: operations of one run, runs and
// operations of one game tick, and the nesting of calls within a run.
constexpr int32_t kDSARunOperationBudget = 1000000;
constexpr int32_t kDSATickOperationBudget = 4000000;
constexpr int32_t kDSATickRunBudget = 20000;
constexpr int32_t kDSAMaxNesting = 64;
// Forced warnings shown in one game tick once the counted ones are spent; later ones of the
// tick are written to the trace only.
constexpr int32_t kDSATickForcedWarnings = 10;
// The runaway check: more than this many operations within six ticks, or at more than this
// rate per six ticks, shows the last warning once.
constexpr int32_t kDSARunawayOperations = 50000;
constexpr uint32_t kDSATimerKeyBase = 0x01000000;
constexpr uint32_t kDSADeferralHookKey = 0x03000005;
constexpr int kDSATimerType = 101;
constexpr int kDSAMaxTimerWords = 29;

// The local variables of a run: an assigned byte per variable (0 never written, 1 assigned,
// 2 not supplied), then the variables. Whoever starts a run supplies the block.
struct DSALocals {
    uint8_t assigned[kDSALocalCount];
    int32_t values[kDSALocalCount];
};
static_assert(sizeof(DSALocals) == 500);

struct DSAContext {
    int32_t textRegisterCount;  // 0, or 10 once a register was set
    char* textRegisters[kDSATextRegisters];
    int32_t setNewState;
    int32_t objectId;
    int32_t stack[kDSAStackSize];
    int32_t depth;
    DSALocals* locals;
    uint8_t filter;
    uint8_t trace;
    int32_t delay;  // %DELAY
    // The run was ended (a fatal stack stop, the operation budget, nesting too deep).
    bool ended;
    int32_t operations;
};

struct RunningAction {
    int32_t nextState;
    const uint16_t* words;
    int32_t wordsLeft;
    RN masterActuator;  // kept by name: the database may grow during a run
    DSADefinition* masterDefinition;
    int32_t state;
    int32_t message;
    Location masterLocation;
    Location dsaLocation;
    int32_t jumpState;
    int32_t jumpMessage;
    int32_t depth;
    RN actuator;
    DSADefinition* definition;
    bool overrun;  // a command asked for more words than the action holds
};

extern DSAContext* CurrentDSAContext;
extern RunningAction* CurrentRunningAction;
// Executor globals of the program's run.
extern int32_t DSAOperationCounter;  // -1 at program start
extern uint32_t DSAGuardStartTime;
extern uint8_t DSAGuardOff;
extern uint8_t DSAUnassignedWarningsSuppressed;
extern int32_t DSAWarningCountdown;  // 3 at program start
extern uint8_t DSAOverrideFlag;
extern int32_t DSAOverridePosition;
// Sets the globals above (and the per-tick budget and the deferral location) to their
// program-start values.
void ResetDSAEngine();

extern const char* const DSAMessageNames[12];
// The name of a message for traces: "S0" .. "T3", "M<n>" for other numbers.
const char* DSAMessageName(int32_t message);

bool IsLocationValid(const Location& location);
Location ToAbsoluteLocation(const Location& location);

// A script actuator told of a square-bit message of the timer entry, at (x, y) of `level`.
void RunDSAOnSquareFlagMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                               int32_t position);
// Runs one message of `entry` (laid out as a timer entry: bytes 6-7 master x and y, byte 8 the
// position and byte 9 the action of the message) on a script actuator, with the DSA location
// (level, x, y, position); filter 1 when a hook runs it.
void RunDSA(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y, int32_t position,
            int32_t filter, DSALocals* locals);
// Runs a script actuator as a filter on the current parameter block (RunDSA with filter 1):
// *busy (when given) is 1 while it runs.
void RunFilterDSA(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                  int32_t position, uint8_t* busy, DSALocals* locals);
// A script actuator told of a floor message of the timer entry, at (x, y) of `level`.
void RunDSAOnFloorMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                          int32_t position);
// Runs the rows of a state machine from (state, message); answers the resulting state.
int32_t ExecuteDSA(RN actuator, RN masterActuator, DSADefinition* masterDefinition,
                   DSADefinition* definition, int32_t state, int32_t message,
                   const Location& masterLocation, const Location& dsaLocation, int32_t depth,
                   int32_t filter);
int32_t GetDSAState(RN masterActuator, const DSADefinition* definition);
void SetDSAState(RN masterActuator, DSADefinition* definition, int32_t state);

// Sends `action` to square (x, y) of `level` as the timer its square type takes (the message-type
// table), due `delay` ticks from now; the position is kept for wall and false-wall squares only.
// A square that takes no messages gets the illegal-target warning and nothing is queued.
void SendMessageToCell(int32_t delay, int32_t action, int32_t level, int32_t x, int32_t y,
                       int32_t position);

// Searches what `owner` carries for `target` with MatchCarriedObject. The owner is an object
// name or the one's complement of a champion index 0-3: a champion's 30 slots are searched in
// order (a hit puts the slot index over the top of the data stack), then, for the leader, the
// object in hand (a hit puts 255 there). An object searches itself and, for a chest, each object
// inside it; nesting of chests is bounded.
bool SearchCarriedObjects(int32_t owner, int32_t target, bool (*match)(RN rn, int32_t target));
// A target of 0 or more is an object name: true on that object, the top of the stack raised by
// 1. A negative target is a base icon (-target, 0 for -1): each such object raises the top by 1
// and the search goes on, so the top ends as a count.
bool MatchCarriedObject(RN rn, int32_t target);

// The data stack of the current context. A failed check stops the program (SystemError) and
// ends the run; a pop then answers 0.
void DSAPush(int32_t value);
int32_t DSAPop();
void DSAPick(int32_t n);
void DSAPoke(int32_t n);
void DSARoll(int32_t n);
void DSAMinusRoll(int32_t n);
void DSAPushLocation(const Location& location);

void SetTextRegister(int32_t i, const char* text, int32_t length);
const char* GetTextRegister(int32_t i);

// The word the running action reads next (command or extension word); past the end of the
// action it answers 0 and marks the action as overrun.
uint16_t NextDSAWord();
// Sets the running action's next state from the signed field of `word` that starts at bit
// `low` and runs `width` bits; the escape value reads the offset from the next word.
void SetDSANextState(uint16_t word, int low, int width, int32_t escape);
Location GetMessageTarget(int32_t type, RunningAction* action, bool wide);
// The master actuator's record (null when its name no longer names an actuator).
uint8_t* MasterActuatorRecord();

// Warnings: the first three unforced warnings of a program's run are shown.
void DSAWarning(const char* text, int32_t force);
void WarnFilterModifying();
// True when no script runs or the running one was ended; the words stop at once then.
bool DSARunEnded();
// A word that changes the dungeon warns when it runs inside a filter.
void WarnIfFilterModifies();
void WarnUnassignedVariable(int32_t i);
// "text\nDSA at level(x,y)\nRow=state;Col=message" into a 300-byte buffer of the caller.
const char* FormatDSALocation(const char* text, char* buffer);
void TraceDSAText(const char* text);
void TraceDSAFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// " ( ... 3 4 5)" of the current stack into a buffer of at least 100 bytes.
const char* FormatDSAStack(char* buffer, int size);
void TraceDSAStack();
int32_t IdentityValue(int32_t value);

// The command words, each called with the word pointer at its command word.
void DSACmdMessage(bool wide);
void DSACmdOverride();
void DSACmdNoop();
void DSACmdCopyTeleporter(bool wide);
void DSACmdGosub();
void DSACmdLoad();
void DSACmdFetch();
void DSACmdEqual();
void DSACmdQuestion();
void DSACmdJump();
void DSACmdStore();
void DSACmdCase();
void DSACmdFetchLocal();
void DSACmdStoreLocal();
void DSACmdFetchGlobal();
void DSACmdStoreGlobal();
