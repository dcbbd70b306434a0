#include "game/descriptions.h"

#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "game/possessions.h"

// STUB: opens a chest into the chest slots; no text or picture of any object is drawn
void DescribeObject(RN object, int32_t byEye) {
    if (GetRecordType(object) == DBChest) OpenChest(object, GetRecordAddress(object), byEye);
}
