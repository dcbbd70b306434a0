// Spells: the spell records of item 560 and the rune panel's picture.
#include "tools/sample_graphics/sample_graphics.h"

void AddSpellGraphics(SampleGraphics& g) {
    Bytes& a = g.spellTables;
    for (int s = 0; s < 25; ++s) {
        size_t at = 1026 + 8 * s;
        PutBE32(&a, at, 0x60000000u | static_cast<uint32_t>((0x66 + s % 6) << 16));
        a[at + 4] = static_cast<uint8_t>(1 + s % 4);
        a[at + 5] = 14;
        PutBE16(&a, at + 6, static_cast<uint16_t>(0x0C00 | 3));
    }
    // The rune panel (graphic 9, screen 233-319 x 42-73, 48 bytes a row): a dark field with a
    // border, the caster's tabs, runes and entered runes are drawn over it.
    IndexedImage panel = MakeImage(96, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 87; ++x)
            if (x == 0 || y == 0 || x == 86 || y == 31) panel.At(x, y) = 12;
    g.items[9] = ImageItem(panel, true);
}
