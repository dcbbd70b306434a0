// Missiles and the creatures' reach: the position-order table of item 559.
#include "mechanics/missiles.h"

#include <cstring>

#include "tools/sample_graphics/sample_graphics.h"

// Positions 0 north-west, 1 north-east, 2 south-east, 3 south-west. Row 2d + s: the positions of
// a square as seen from its neighbour in direction d, nearest first; s picks which of the two
// near positions leads (the one on the side the looker stands on).
const uint8_t kSamplePositionOrders[kPositionOrderRows][4] = {
    {0, 1, 3, 2}, {1, 0, 2, 3},  // the looker to the north: west side, east side
    {1, 2, 0, 3}, {2, 1, 3, 0},  // to the east: north side, south side
    {3, 2, 0, 1}, {2, 3, 1, 0},  // to the south: west side, east side
    {0, 3, 1, 2}, {3, 0, 2, 1},  // to the west: north side, south side
};

void AddMissileGraphics(SampleGraphics& g) {
    std::memcpy(&g.creatureTables[kItem559PositionOrderTable], kSamplePositionOrders,
                sizeof kSamplePositionOrders);
}
