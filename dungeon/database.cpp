/*
 * Treats the separate parts of the dungeon database as one: a single call frees them all, and a
 * single check runs through them in a fixed order and stops at the first fault.
 */
#include "dungeon/database.h"

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"

void FreeDungeonDatabase() {
    FreeAllDatabases();
    FreeIndirectIndex();
    FreeSquareObjectList();
    FreeDungeonMaps();
    KeyedStore.area = nullptr;
    ResetCellAttributeCache(&CellAttributes);
    FreeTimerQueue();
}

bool ValidateDungeonDatabase(const char** problem) {
    return ValidateIndirectIndex(problem) && ValidateSquareObjectLists(problem) &&
           ValidateKeyedStore(&KeyedStore, problem) && ValidateTimerQueue(problem);
}
