// The end-of-game screens: the dead picture (graphic 6), the hall of fame's frame (graphic 208),
// the rectangles of item 562 they are drawn at, the restart zone of item 561, and the letters
// of the font at codes 1-26, which the end screens' texts use.
#include <algorithm>

#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr int kFontItem = 557;
constexpr int kFontColumns = 128;  // glyph row r of code c is byte 128 r + c
constexpr int kFontRows = 6;

void PutRect(Bytes* t, size_t offset, int x1, int x2, int y1, int y2) {
    PutBE16(t, offset, static_cast<uint16_t>(x1));
    PutBE16(t, offset + 2, static_cast<uint16_t>(x2));
    PutBE16(t, offset + 4, static_cast<uint16_t>(y1));
    PutBE16(t, offset + 6, static_cast<uint16_t>(y2));
}

}  // namespace

void AddEndGameGraphics(SampleGraphics& g) {
    // The dead picture: 80 x 14 (560 bytes), a skull-grey band with a text.
    IndexedImage dead = MakeImage(80, 14, 0);
    for (int x = 0; x < 80; ++x) dead.At(x, 0) = dead.At(x, 13) = 15;
    DrawSampleText(dead, "DEAD", 28, 4, 1, 15);
    g.items[6] = ImageItem(dead, true);
    // The frame: 64 x 43 (1376 bytes), a border in colour 9 around a hole of colour 10.
    IndexedImage frame = MakeImage(64, 43, 10);
    for (int x = 0; x < 64; ++x) frame.At(x, 0) = frame.At(x, 42) = 9;
    for (int y = 0; y < 43; ++y) frame.At(0, y) = frame.At(63, y) = 9;
    g.items[208] = ImageItem(frame, true);

    Bytes& t = g.interfaceTables;
    PutRect(&t, 1690, 32, 63, 8, 36);       // the first champion's portrait
    PutRect(&t, 1698, 16, 79, 2, 44);       // its frame
    PutRect(&t, 1706, 104, 216, 146, 158);  // behind "RESTART THIS GAME"
    PutRect(&t, 1714, 100, 220, 143, 161);  // the box around it
    PutRect(&t, 1722, 112, 191, 80, 93);    // the dead picture
    // The restart zone list: one zone, which the end screen fills, and the list's end.
    Bytes& z = g.zoneLists;
    if (z.size() < 2004) z.resize(2004, 0);
    PutBE16(&z, 1980, 215);
    PutBE16(&z, 1990, 2);  // left button
    std::fill(z.begin() + 1992, z.begin() + 2004, 0);

    // The letters again at codes 1-26.
    Bytes& font = g.items[kFontItem].bytes;
    for (int r = 0; r < kFontRows; ++r)
        for (int c = 0; c < 26; ++c) {
            size_t from = static_cast<size_t>(kFontColumns * r + 'A' + c);
            size_t to = static_cast<size_t>(kFontColumns * r + 1 + c);
            if (from < font.size()) font[to] = font[from];
        }
}
