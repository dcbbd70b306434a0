// The routine-code table: every code in use with its routine's name and argument count, and
// the entry each code is bound to.
#include "runtime/routines.h"
#include "runtime/vbl.h"

namespace {

struct RoutineCodeInfo {
    const char* name;  // null: the code names no routine
    int argumentCount;
};

constexpr RoutineCodeInfo kRoutineCodes[kRoutineCodeLimit] = {
    {nullptr, 0},                     // 0
    {"RunMainMenu", 0},               // 1
    {"PlayGame", 0},                  // 2
    {"UtilityMain", 0},               // 3
    {"HintMain", 0},                  // 4
    {"ShowDialogBox", 9},             // 5
    {"AnimateDoorOpening", 0},        // 6
    {nullptr, 0},                     // 7
    {"RunSpellPanelCommand", 1},      // 8
    {"SelectGameFile", 3},            // 9
    {"ProcessWallMessageTimer", 2},   // 10
    {"RunEntranceSequence", 0},       // 11
    {"EatOrDrink", 0},                // 12
    {"TurnParty", 1},                 // 13
    {"EndGameSequence", 0},           // 14
    {"WaitForButton", 1},             // 15
    {"ShowUtilityDialog", 4},         // 16
    {"ChooseSaveSlot", 2},            // 17
    {"CheckUniqueNames", 0},          // 18
    {"ChooseLoadSlot", 1},            // 19
    {"LoadSavedGame", 1},             // 20
    {"RunUtilityChampionMenu", 0},    // 21
    {"CanMakeNewAdventure", 0},       // 22
    {"CheckPrisonSave", 1},           // 23
    {"SAVEGAME", 1},                  // 24
    {"FlashRectangle", 1},            // 25
    {"ShowChampionMenu", 0},          // 26
    {"ShowChampionStatsPage", 2},     // 27
    {"LoadPartyPortraits", 1},        // 28
    {"DrawWrappedHintText", 2},       // 29
    {"HintWaitTicks", 3},             // 30
    {"FadeHintPalette", 5},           // 31
    {"StartHintSystem", 1},           // 32
    {"ProcessHintFileRequest", 5},    // 33
    {"ReleaseHintSaveSlot", 1},       // 34
    {"LocateHintFile", 3},            // 35
    {"SelectHintFile", 4},            // 36
    {"ReadHintText", 2},              // 37
    {"LoadHintTopic", 3},             // 38
    {"ShowHintAnswer", 4},            // 39
    {"ReadHintIndex", 1},             // 40
    {"RunHintTopicMenu", 1},          // 41
    {"StepHintAnswers", 3},           // 42
    {"GetHintMenuCommand", 2},        // 43
    {"DrawHintMenuItems", 2},         // 44
    {"HighlightHintChoice", 2},       // 45
    {"RunHintScreen", 1},             // 46
    {"ProcessHintScreenRequest", 3},  // 47
    {"PromptHintDisk", 2},            // 48
    {"ShowHintTextScreen", 2},        // 49
    {"RunHintFade", 2},               // 50
    {"StopHintSystem", 1},            // 51
    {"HintLeaveRequest", 2},          // 52
    {"HintPause", 2},                 // 53
    {"ShowHintRecord", 3},            // 54
    {"ShowHintMessage", 2},           // 55
    {"WaitForHintCommand", 1},        // 56
    {"RunPlayOrDumpMenu", 0},         // 57
    {"ClickPanel", 2},                // 58
    {"EnterChampionName", 1},         // 59
    {"EndGameTick", 0},               // 60
    {"ConcludeMirrorChoice", 1},      // 61
    {"WaitForDialogChoice", 4},       // 62
    {"LoadGame", 0},                  // 63
    {"SpellPanelClick", 2},           // 64
    {"MoveParty", 1},                 // 65
    {"ProcessDueTimers", 0},          // 66
    {nullptr, 0},                     // 67
    {"ActionMenuClick", 2},           // 68
    {"ClickEye", 0},                  // 69
    {"ShowTimedPicture", 0},          // 70
    {"SaveCurrentGame", 0},           // 71
    {"ProcessCommandQueue", 1},       // 72
    {"ChampionAttack", 2},            // 73
    {nullptr, 0},                     // 74
    {"FlashButton", 4},               // 75
    {"DoGameStep", 0},                // 76
    {"ZoomTitlePicture", 0},          // 77
    {"PaletteFadeStep", 1},           // 78
    {"StartGame", 0},                 // 79
    {"EndGame", 1},                   // 80
    {"WaitOneVBL", 0},                // 81
    {"WaitVerticalBlanks", 1},        // 82
    {"RefreshChampionsTask", 0},      // 83
    {"ShowEntranceScreen", 0},        // 84
    {"AttemptFuse", 2},               // 85
    {"PerformAction", 1},             // 86
    {"DisplayAttackDamage", 1},       // 87
};

void WaitOneVBLEntry(const FrameWord*) {
    WaitOneVBL();
}

RoutineEntry Bindings[kRoutineCodeLimit];

void BindEngineRoutines() {
    Bindings[kWaitOneVBLCode] = WaitOneVBLEntry;
}

// Binds the engine's own routines before any other code looks at the table.
struct EngineBindings {
    EngineBindings() { BindEngineRoutines(); }
} engineBindings;

}  // namespace

bool IsRoutineCodeInUse(int code) {
    return code > 0 && code < kRoutineCodeLimit && kRoutineCodes[code].name != nullptr;
}

RoutineEntry LookupRoutine(int code) {
    if (!IsRoutineCodeInUse(code)) return nullptr;
    return Bindings[code];
}

void BindRoutine(int code, RoutineEntry entry) {
    if (!IsRoutineCodeInUse(code)) return;
    Bindings[code] = entry;
}

const char* RoutineName(int code) {
    return IsRoutineCodeInUse(code) ? kRoutineCodes[code].name : "";
}

int RoutineArgumentCount(int code) {
    return IsRoutineCodeInUse(code) ? kRoutineCodes[code].argumentCount : 0;
}

void ResetRoutineBindings() {
    for (RoutineEntry& e : Bindings) e = nullptr;
    BindEngineRoutines();
}
