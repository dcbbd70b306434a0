#include "game/skills.h"

#include "dungeon/object_index.h"
#include "dungeon/square_objects.h"

// STUB: gives no experience
void AdjustSkills(int32_t, int32_t, int32_t, int32_t) {}
// STUB: sets no delay
void SetActionDelay(int32_t, int32_t) {}
// STUB: no missile flies: an object is laid at its position on (x, y), a spell is dropped;
// answers -1
int32_t LaunchProjectile(RN thing, int32_t x, int32_t y, int32_t position, int32_t, int32_t,
                         int32_t, int32_t, int32_t) {
    if (thing == RNnul || IsSpellRN(thing) || !IsValidIndirectIndex(thing)) return -1;
    SetObjectPosition(thing, position & 3);
    AddObjectToCell(thing, 0, x, y);
    return -1;
}
