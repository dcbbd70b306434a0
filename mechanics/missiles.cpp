#include "mechanics/missiles.h"

// STUB: does nothing
void ProcessMissileTimer(uint8_t*) {}
// STUB: does nothing
void ProcessExplosionTimer(uint8_t*) {}
// STUB: does nothing
void CreateExplosion(RN, int32_t, int32_t, int32_t, int32_t, ObjectWatch*) {}
// STUB: answers 0 (the missile flies on)
int32_t MissileImpact(int32_t, int32_t, int32_t, int32_t, RN, ObjectWatch*) {
    return 0;
}
// STUB: the main direction only; draws nothing for the second choice
int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    int dx = bx - ax, dy = by - ay;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (ady >= adx && dy != 0) return dy < 0 ? 0 : 2;
    return dx < 0 ? 3 : 1;
}
// STUB: positions 0-3 in plain order
void SelectPositionOrder(uint8_t* order, int32_t, int32_t, int32_t, int32_t, int32_t) {
    for (int i = 0; i < 4; ++i) order[i] = static_cast<uint8_t>(i);
}
