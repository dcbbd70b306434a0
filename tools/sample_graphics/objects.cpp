// Objects: the object information of item 559.
#include "tools/sample_graphics/sample_graphics.h"

void AddObjectGraphics(SampleGraphics& g) {
    Bytes& c = g.creatureTables;
    // Object information: weight 1, plausible slot masks.
    for (int r = 0; r < 180; ++r) {
        c[1958 + 6 * r + 2] = 1;
        PutBE16(&c, 1958 + 6 * r + 4, 0x0001);
    }
}
