/*
 * Resets the program's global state module by module, so that each test in the process starts from
 * the same point.
 */
#include "tests/support/program_state.h"

#include "dungeon/save_game.h"
#include "dungeon/switches.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/mirrors.h"
#include "game/party_movement.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/pointer.h"
#include "render/view.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "utility/utility_input.h"
#include "utility/utility_screen.h"
#include "utility/utility_state.h"

void ResetProgramState() {
    HeadlessReset();
    // ProgramTest counts its own clock from 0, so the backend has to start there too.
    HeadlessSetClock(0);
    ResetRoutineEngine();
    // Bindings made earlier are dropped, so fixtures bind their routines after this call.
    ResetRoutineBindings();
    ResetVBLClock();
    ResetDispatcher();
    ResetDiagnostics();
    ResetGenerators();
    ResetRecordLog();
    ResetPlaybackState();
    ResetCommandDispatcher();
    ResetMainStep();
    ResetFrontEnd();
    ResetSaveGame();
    ResetPartyMovement();
    ResetTimedEventDispatch();
    ResetSensors();
    ResetMirrors();
    ResetDungeonSwitches();
    CloseGraphicsFile();
    FreeAllGraphics();
    FreeGameMemory();
    CloseAllFileSlots();
    // Both search folders are forgotten here; a fixture sets its own after the reset.
    SetDataFolder(nullptr);
    SetProgramFolder(nullptr);
    ResetPointerState();
    ResetViewState();
    // Pointers held in d are lost at this step. Whoever owns such a block frees it before the
    // reset, as RuntimeTest does with d.ActiveGroups.
    ClearGameState();
    ClearUtilityState();
    ResetUtilityDialog();
    ResetUtilityInput();
}
