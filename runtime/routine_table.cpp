// The routine-code table: every code in use with its routine's name and argument count, and
// the entry each code is bound to.
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"

namespace {

// One row of the code table. A null name is what marks a code as unused for the lookups below, so
// a row for a real routine must have one.
struct RoutineCodeInfo {
    RoutineCode code;  // kNoRoutine: the code names no routine
    const char* name;  // null: the code names no routine
    int argumentCount;
};

// Each entry takes its enumerator and its name from one word, so the two cannot differ.
#define ROUTINE(name, argumentCount) \
    { k##name##Routine, #name, argumentCount }
// Fills the place of an unused code. Leaving such a row out would shift every later routine one
// place down, away from its code.
#define NO_ROUTINE \
    { kNoRoutine, nullptr, 0 }

// The index is the routine code, so the order of the rows matters and a new routine belongs at the
// index of its enumerator. The argument count is only reported by RoutineArgumentCount; neither
// binding nor calling checks it, so it has to be kept in step with the routine by hand.
constexpr RoutineCodeInfo kRoutineCodes[kRoutineCodeLimit] = {
    NO_ROUTINE,                            // 0
    ROUTINE(RunMainMenu, 0),               // 1
    ROUTINE(PlayGame, 0),                  // 2
    ROUTINE(UtilityMain, 0),               // 3
    ROUTINE(HintMain, 0),                  // 4
    ROUTINE(ShowDialogBox, 9),             // 5
    ROUTINE(AnimateDoorOpening, 0),        // 6
    NO_ROUTINE,                            // 7
    ROUTINE(RunSpellPanelCommand, 1),      // 8
    ROUTINE(SelectGameFile, 3),            // 9
    ROUTINE(ProcessWallMessageTimer, 2),   // 10
    ROUTINE(RunEntranceSequence, 0),       // 11
    ROUTINE(EatOrDrink, 0),                // 12
    ROUTINE(TurnParty, 1),                 // 13
    ROUTINE(EndGameSequence, 0),           // 14
    ROUTINE(WaitForButton, 1),             // 15
    ROUTINE(ShowUtilityDialog, 4),         // 16
    ROUTINE(ChooseSaveSlot, 2),            // 17
    ROUTINE(CheckUniqueNames, 0),          // 18
    ROUTINE(ChooseLoadSlot, 1),            // 19
    ROUTINE(LoadSavedGame, 1),             // 20
    ROUTINE(RunUtilityChampionMenu, 0),    // 21
    ROUTINE(CanMakeNewAdventure, 0),       // 22
    ROUTINE(CheckPrisonSave, 1),           // 23
    ROUTINE(SAVEGAME, 1),                  // 24
    ROUTINE(FlashRectangle, 1),            // 25
    ROUTINE(ShowChampionMenu, 0),          // 26
    ROUTINE(ShowChampionStatsPage, 2),     // 27
    ROUTINE(LoadPartyPortraits, 1),        // 28
    ROUTINE(DrawWrappedHintText, 2),       // 29
    ROUTINE(HintWaitTicks, 3),             // 30
    ROUTINE(FadeHintPalette, 5),           // 31
    ROUTINE(StartHintSystem, 1),           // 32
    ROUTINE(ProcessHintFileRequest, 5),    // 33
    ROUTINE(ReleaseHintSaveSlot, 1),       // 34
    ROUTINE(LocateHintFile, 3),            // 35
    ROUTINE(SelectHintFile, 4),            // 36
    ROUTINE(ReadHintText, 2),              // 37
    ROUTINE(LoadHintTopic, 3),             // 38
    ROUTINE(ShowHintAnswer, 4),            // 39
    ROUTINE(ReadHintIndex, 1),             // 40
    ROUTINE(RunHintTopicMenu, 1),          // 41
    ROUTINE(StepHintAnswers, 3),           // 42
    ROUTINE(GetHintMenuCommand, 2),        // 43
    ROUTINE(DrawHintMenuItems, 2),         // 44
    ROUTINE(HighlightHintChoice, 2),       // 45
    ROUTINE(RunHintScreen, 1),             // 46
    ROUTINE(ProcessHintScreenRequest, 3),  // 47
    ROUTINE(PromptHintDisk, 2),            // 48
    ROUTINE(ShowHintTextScreen, 2),        // 49
    ROUTINE(RunHintFade, 2),               // 50
    ROUTINE(StopHintSystem, 1),            // 51
    ROUTINE(HintLeaveRequest, 2),          // 52
    ROUTINE(HintPause, 2),                 // 53
    ROUTINE(ShowHintRecord, 3),            // 54
    ROUTINE(ShowHintMessage, 2),           // 55
    ROUTINE(WaitForHintCommand, 1),        // 56
    ROUTINE(RunPlayOrDumpMenu, 0),         // 57
    ROUTINE(ClickPanel, 2),                // 58
    ROUTINE(EnterChampionName, 1),         // 59
    ROUTINE(EndGameTick, 0),               // 60
    ROUTINE(ConcludeMirrorChoice, 1),      // 61
    ROUTINE(WaitForDialogChoice, 4),       // 62
    ROUTINE(LoadGame, 0),                  // 63
    ROUTINE(SpellPanelClick, 2),           // 64
    ROUTINE(MoveParty, 1),                 // 65
    ROUTINE(ProcessDueTimers, 0),          // 66
    NO_ROUTINE,                            // 67
    ROUTINE(ActionMenuClick, 2),           // 68
    ROUTINE(ClickEye, 0),                  // 69
    ROUTINE(ShowTimedPicture, 0),          // 70
    ROUTINE(SaveCurrentGame, 0),           // 71
    ROUTINE(ProcessCommandQueue, 1),       // 72
    ROUTINE(ChampionAttack, 2),            // 73
    NO_ROUTINE,                            // 74
    ROUTINE(FlashButton, 4),               // 75
    ROUTINE(DoGameStep, 0),                // 76
    ROUTINE(ZoomTitlePicture, 0),          // 77
    ROUTINE(PaletteFadeStep, 1),           // 78
    ROUTINE(StartGame, 0),                 // 79
    ROUTINE(EndGame, 1),                   // 80
    ROUTINE(WaitOneVBL, 0),                // 81
    ROUTINE(WaitVerticalBlanks, 1),        // 82
    ROUTINE(RefreshChampionsTask, 0),      // 83
    ROUTINE(ShowEntranceScreen, 0),        // 84
    ROUTINE(AttemptFuse, 2),               // 85
    ROUTINE(PerformAction, 1),             // 86
    ROUTINE(DisplayAttackDamage, 1),       // 87
};

#undef ROUTINE
#undef NO_ROUTINE

// Every entry sits at its own code: an enumerator whose value moved, or an entry out of its
// place, stops the build.
constexpr bool EntriesSitAtTheirCodes() {
    // Runs in the compiler. If rows 12 and 13 were exchanged, the row at 12 would carry code 13
    // and the answer would be false.
    for (int code = 0; code < kRoutineCodeLimit; ++code) {
        const RoutineCodeInfo& e = kRoutineCodes[code];
        // A nameless row must hold kNoRoutine and a named row must hold its own index.
        if (e.name == nullptr ? e.code != kNoRoutine : e.code != code) return false;
    }
    return true;
}
static_assert(EntriesSitAtTheirCodes(), "a routine-table entry is not at its enumerator's code");

// Gives WaitOneVBL the signature of a RoutineEntry. The routine takes no arguments, so the frame's
// words are ignored.
void WaitOneVBLEntry(const FrameWord*) {
    WaitOneVBL();
}

// Starts out all null, before any constructor runs. A null entry at a code in use is a normal
// state: the routine exists in the table but nothing has been bound to it yet.
RoutineEntry Bindings[kRoutineCodeLimit];

// Used both at start-up and by ResetRoutineBindings, so a routine added here is present after
// either.
void BindEngineRoutines() {
    Bindings[kWaitOneVBLRoutine] = WaitOneVBLEntry;
}

// Binds the engine's own routines before any other code looks at the table.
struct EngineBindings {
    // Writes only the engine's own entries, so a binding made earlier by a static constructor
    // elsewhere is kept.
    EngineBindings() { BindEngineRoutines(); }
} engineBindings;

}  // namespace

// The range is tested before the table is read, which lets the other functions pass in any
// integer. Code 67 is in range but has no name, so it is not in use.
bool IsRoutineCodeInUse(int code) {
    return code > 0 && code < kRoutineCodeLimit && kRoutineCodes[code].name != nullptr;
}

// Null covers two cases: the code names no routine, or its routine is not bound. RunTopRoutine and
// the IfBound calls treat both alike.
RoutineEntry LookupRoutine(int code) {
    if (!IsRoutineCodeInUse(code)) return nullptr;
    return Bindings[code];
}

// The last binding wins, and this can replace the engine's own entry too. A refused code gives no
// sign; test it with IsRoutineCodeInUse where that matters.
void BindRoutine(int code, RoutineEntry entry) {
    if (!IsRoutineCodeInUse(code)) return;
    Bindings[code] = entry;
}

// Never returns null, so the result can go straight into a message. Code 13 gives "TurnParty"
// whether or not it is bound.
const char* RoutineName(int code) {
    return IsRoutineCodeInUse(code) ? kRoutineCodes[code].name : "";
}

// A result of 0 does not show that a code is unused: code 12 names a routine that takes no
// arguments.
int RoutineArgumentCount(int code) {
    return IsRoutineCodeInUse(code) ? kRoutineCodes[code].argumentCount : 0;
}

// Clearing comes first; the other way round the engine's entry would be erased as well. Bindings
// made by other folders are lost and must be made again.
void ResetRoutineBindings() {
    for (RoutineEntry& e : Bindings) e = nullptr;
    BindEngineRoutines();
}
