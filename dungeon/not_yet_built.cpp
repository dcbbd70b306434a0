// Operations of later work that the load routine calls (see docs/not-yet-built.md). Each is a
// weak definition, so the owner's own definition replaces it once it is built; those whose
// whole behaviour is small are built here in full until their owners land.
#include <cstring>

#include "dungeon/detail/save_neighbours.h"
#include "dungeon/load_game.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "runtime/helpers.h"

#define PLACEHOLDER __attribute__((weak))

namespace {
constexpr int kNewGameActiveGroups = 60;
}  // namespace

PLACEHOLDER void InitObjectEvent(ObjectEventRecord* event) {
    std::memset(event, 0, sizeof *event);
    event->object = 0xFFFF;
}

PLACEHOLDER void CallObjectEventHook(ObjectEventRecord*) {}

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

// The weight rule of the possessions code for the objects that need no game table: scrolls
// and potions; every other object weighs 0 until that code is built.
PLACEHOLDER uint16_t GetObjectWeight(RN object) {
    if (object == kRNnul) return 0;
    const int type = GetRecordType(object);
    if (type == 7) return 1;
    if (type == 8) {
        const uint8_t* potion = GetRecordAddress(object);
        if (potion == nullptr) return 0;
        return ((RecordWord(potion, 1) >> 8) & 0x7F) == 20 ? 1 : 3;
    }
    return 0;
}
