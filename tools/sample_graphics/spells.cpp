// Spells: the spell records of item 560.
#include "tools/sample_graphics/sample_graphics.h"

void AddSpellGraphics(SampleGraphics& g) {
    Bytes& a = g.spellTables;
    for (int s = 0; s < 25; ++s) {
        size_t at = 1026 + 8 * s;
        // Byte 1 cycles through 0x66 to 0x6B and byte 4 through 1 to 4, so record 12 repeats
        // record 0 exactly.
        PutBE32(&a, at, 0x60000000u | static_cast<uint32_t>((0x66 + s % 6) << 16));
        a[at + 4] = static_cast<uint8_t>(1 + s % 4);
        a[at + 5] = 14;
        PutBE16(&a, at + 6, static_cast<uint16_t>(0x0C00 | 3));
    }
}
