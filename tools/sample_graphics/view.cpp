// The view: the tables of item 558 and the view palettes.
#include <cstring>

#include "tools/sample_graphics/sample_graphics.h"

void AddViewGraphics(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    // Objects: 85 records {graphic offset, derived base, byteWidth, height, flags, set}, at both
    // places the loaders read them (the derived sizes at start-up, the working set per level).
    for (int at : {1642, 2666}) {
        for (int r = 0; r < 85; ++r) {
            v[at + 6 * r] = static_cast<uint8_t>(r);
            v[at + 6 * r + 1] = static_cast<uint8_t>(2 * r);
            v[at + 6 * r + 2] = 8;
            v[at + 6 * r + 3] = 16;
        }
    }
    // Missile graphics: 14 records, every one marked as not scaled (flags bit 0), at both
    // places; graphics 316 + 0, 2, 4, ... (rotation kind 3: one graphic each).
    for (int at : {1558, 2582}) {
        for (int r = 0; r < 14; ++r) {
            v[at + 6 * r] = static_cast<uint8_t>(2 * r);
            v[at + 6 * r + 1] = static_cast<uint8_t>(r);
            v[at + 6 * r + 2] = 16;
            v[at + 6 * r + 3] = 24;
            v[at + 6 * r + 4] = 1;
            v[at + 6 * r + 5] = 3;
        }
    }
    const uint8_t scales[6] = {16, 20, 24, 26, 28, 30};
    std::memcpy(&v[1750], scales, 6);
    const uint8_t clouds[8] = {16, 32, 24, 48, 32, 64, 48, 80};
    std::memcpy(&v[1550], clouds, 8);
    // Creatures: front, side and back byte widths and heights.
    for (int j = 0; j < 27; ++j) {
        uint8_t* rec = &v[832 + 12 * j];
        rec[4] = 32, rec[5] = 64, rec[6] = 32, rec[7] = 64, rec[8] = 32, rec[9] = 64;
    }
    PutBE16(&v, 3206, 0xFFFF);  // no marked ornament

    Bytes& t = g.interfaceTables;
    // Six view palettes, darker and darker.
    for (int p = 0; p < 6; ++p)
        for (int i = 0; i < 16; ++i)
            PutBE16(&t, 1278 + 32 * p + 2 * i, DarkerColour(kSampleBasePalette[i], p));
    // The always-loaded graphics list: 70 items of the file.
    for (int i = 0; i < 70; ++i) PutBE16(&t, 1534 + 2 * i, static_cast<uint16_t>(6 + i));
}
