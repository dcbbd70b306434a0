#include "mechanics/sensors.h"

#include "dungeon/object_index.h"

// STUB: links or unlinks the mover; no sensors run
void ObjectEntersOrLeavesCell(int32_t x, int32_t y, RN rn, int32_t, int32_t entering,
                              ObjectWatch* context) {
    if (rn == RNnul) return;
    if (entering != 0)
        AddObjectToCell(rn, 0, x, y, context);
    else
        RemoveObjectFromCell(rn, x, y, context);
}
// STUB: does nothing
void ProcessFloorMessageTimer(uint8_t*) {}
// STUB: does nothing
void UpdatePortraitActuator(RN, uint8_t*) {}
// STUB: does nothing
void ReenableGenerator(uint8_t*) {}
