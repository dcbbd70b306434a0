// Operations of later work that the load routine calls (see docs/not-yet-built.md). Each is a
// weak definition, so the owner's own definition replaces it once it is built; those whose
// whole behaviour is small are built here in full until their owners land.
#include <cstring>

#include "dungeon/load_game.h"
#include "game/game_state.h"
#include "runtime/helpers.h"

#define PLACEHOLDER __attribute__((weak))

namespace {
constexpr int kNewGameActiveGroups = 60;
int16_t pendingValues[2] = {0, 0};
int16_t pendingFlags[2] = {0, 0};
}  // namespace

PLACEHOLDER int16_t GameKind = 1;

PLACEHOLDER void InitObjectEvent(ObjectEventRecord* event) {
    std::memset(event, 0, sizeof *event);
    event->object = 0xFFFF;
}

PLACEHOLDER void CallObjectEventHook(ObjectEventRecord*) {}

PLACEHOLDER int16_t SetPendingRequest(int16_t value, int16_t flag) {
    pendingValues[0] = value;
    pendingValues[1] = flag;
    pendingFlags[0] = 1;
    pendingFlags[1] = 1;
    return 1;
}

PLACEHOLDER void RebaseMessageTimes(int32_t time) {
    for (int32_t& expiry : d.MessageRowExpiry)
        if (expiry != -1) expiry = expiry - static_cast<int32_t>(d.Time) + time;
}

PLACEHOLDER int32_t AllocateActiveGroups() {
    if (d.StartMode != 0) d.ActiveGroupCapacity = kNewGameActiveGroups;
    int32_t capacity = d.ActiveGroupCapacity > 0 ? d.ActiveGroupCapacity : 0;
    FreeAndClear(d.ActiveGroups);
    size_t bytes = static_cast<size_t>(capacity) * 16;
    d.ActiveGroups = static_cast<uint8_t*>(AllocOrDie(bytes > 0 ? bytes : 16, 0));
    std::memset(d.ActiveGroups, 0, bytes > 0 ? bytes : 16);
    for (int32_t i = 0; i < capacity; ++i) {
        d.ActiveGroups[16 * i] = 0xFF;
        d.ActiveGroups[16 * i + 1] = 0xFF;
    }
    return capacity;
}

PLACEHOLDER void ReleaseViewportOverlay(int32_t) {}

PLACEHOLDER void InitSaveDriveNames() {
    d.GameKindFlags = static_cast<int16_t>(d.GameKindFlags | (GameKind == 2 ? 2 : 1));
    d.DriveNameText[0] = "DRIVE.";
    d.DriveNameText[1] = "DRIVE.";
}
