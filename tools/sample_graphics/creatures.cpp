// Creatures: the descriptors of item 559.
#include "tools/sample_graphics/sample_graphics.h"

void AddCreatureGraphics(SampleGraphics& g) {
    Bytes& c = g.creatureTables;
    for (int m = 0; m < 27; ++m) {
        size_t at = 676 + 26 * m;
        c[at] = static_cast<uint8_t>(m);
        PutBE16(&c, at + 2, 0x0001);  // half a square
        c[at + 6] = 12;               // time per move
        c[at + 7] = 6;
        c[at + 8] = 20;
        c[at + 9] = 4;
        c[at + 10] = 15;
        c[at + 12] = 30;
        PutBE16(&c, at + 14, 0x0304);  // sight 4, smell 3
        PutBE16(&c, at + 16, 0x0250);  // bravery 5, experience 2
        PutBE16(&c, at + 20, 0x0321);
    }
    // Direction steps: y at 3070, x at 3078 (north, east, south, west).
    const int16_t dy[4] = {-1, 0, 1, 0}, dx[4] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i) {
        PutBE16(&c, 3070 + 2 * i, static_cast<uint16_t>(dy[i]));
        PutBE16(&c, 3078 + 2 * i, static_cast<uint16_t>(dx[i]));
    }
}
