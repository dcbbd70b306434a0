// Release of the game's data, and the program's global objects.
#include "game/game_data.h"

#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/descriptions.h"
#include "game/game_state.h"
#include "render/graphic_cache.h"
#include "render/sound.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "script/dsa_definitions.h"

void FreeGameData() {
    FreeAllGraphics();
    FreeDescriptionStrings();
    EmptyDSATable();
    FreeAndClear(d.ActiveGroups);
    FreeTextTables();
    FreeAndClear(GameInformation);
    GameInformationLength = 0;
    FreeSquareObjectList();
    FreeIndirectIndex();
    PlayGameSound(nullptr, 0, 0);  // no sound: stops the one playing and frees its buffers
    StopSound();                   // the platform's own stop, whichever sound player is in use
    for (int type = 0; type < 16; ++type) FreeDatabase(type);
    CloseAllFileSlots();
    // The trace switches keep their values across games, and a switch is on only while the
    // trace file is open: tracing goes on in a new trace file, or stops when none opens.
    if (TimerTrace != 0 || AttackTrace != 0 || AITrace != 0) {
        if (!OpenTraceFile()) TimerTrace = AttackTrace = AITrace = 0;
    }
}

void ConstructGlobalObjects() {
    ConstructKeyedStore(&KeyedStore);
    ClearDSATable();
}

void DestroyGlobalObjects() {
    DestroyDSATable();
    DestroyKeyedStore(&KeyedStore);
}

namespace {

// Builds the global objects before the main entry and releases them at exit.
struct GlobalObjectsLifetime {
    GlobalObjectsLifetime() { ConstructGlobalObjects(); }
    ~GlobalObjectsLifetime() { DestroyGlobalObjects(); }
} globalObjectsLifetime;

}  // namespace
