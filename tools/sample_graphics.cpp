// The sample graphics file's items: simple generated pictures and game tables with plausible
// values, enough for the program to start, show its front end and draw with the font.
#include <cstdio>
#include <cstring>

#include "tools/graphics_writer.h"

namespace {

// A 5x6 font: each glyph six rows of five columns ('#' set).
struct Glyph {
    char c;
    const char* rows[6];
};
const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#####", "#...#", "#...#", "....."}},
    {'B', {"####.", "#...#", "####.", "#...#", "####.", "....."}},
    {'C', {".####", "#....", "#....", "#....", ".####", "....."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "####.", "....."}},
    {'E', {"#####", "#....", "####.", "#....", "#####", "....."}},
    {'F', {"#####", "#....", "####.", "#....", "#....", "....."}},
    {'G', {".####", "#....", "#..##", "#...#", ".###.", "....."}},
    {'H', {"#...#", "#...#", "#####", "#...#", "#...#", "....."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "#####", "....."}},
    {'J', {"....#", "....#", "....#", "#...#", ".###.", "....."}},
    {'K', {"#...#", "#..#.", "###..", "#..#.", "#...#", "....."}},
    {'L', {"#....", "#....", "#....", "#....", "#####", "....."}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#", "....."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "....."}},
    {'O', {".###.", "#...#", "#...#", "#...#", ".###.", "....."}},
    {'P', {"####.", "#...#", "####.", "#....", "#....", "....."}},
    {'Q', {".###.", "#...#", "#.#.#", "#..#.", ".##.#", "....."}},
    {'R', {"####.", "#...#", "####.", "#..#.", "#...#", "....."}},
    {'S', {".####", "#....", ".###.", "....#", "####.", "....."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "....."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", ".###.", "....."}},
    {'V', {"#...#", "#...#", "#...#", ".#.#.", "..#..", "....."}},
    {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#", "....."}},
    {'X', {"#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."}},
    {'Y', {"#...#", ".#.#.", "..#..", "..#..", "..#..", "....."}},
    {'Z', {"#####", "...#.", "..#..", ".#...", "#####", "....."}},
    {'0', {".###.", "#..##", "#.#.#", "##..#", ".###.", "....."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", ".###.", "....."}},
    {'2', {"####.", "....#", ".###.", "#....", "#####", "....."}},
    {'3', {"####.", "....#", ".###.", "....#", "####.", "....."}},
    {'4', {"#...#", "#...#", "#####", "....#", "....#", "....."}},
    {'5', {"#####", "#....", "####.", "....#", "####.", "....."}},
    {'6', {".###.", "#....", "####.", "#...#", ".###.", "....."}},
    {'7', {"#####", "....#", "...#.", "..#..", "..#..", "....."}},
    {'8', {".###.", "#...#", ".###.", "#...#", ".###.", "....."}},
    {'9', {".###.", "#...#", ".####", "....#", ".###.", "....."}},
    {'.', {".....", ".....", ".....", ".....", "..#..", "....."}},
    {',', {".....", ".....", ".....", "..#..", "..#..", ".#..."}},
    {':', {".....", "..#..", ".....", "..#..", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", ".....", "..#..", "....."}},
    {'?', {".###.", "....#", "..##.", ".....", "..#..", "....."}},
    {'-', {".....", ".....", ".###.", ".....", ".....", "....."}},
    {'\'', {"..#..", "..#..", ".....", ".....", ".....", "....."}},
    {'/', {"....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'(', {"...#.", "..#..", "..#..", "..#..", "...#.", "....."}},
    {')', {".#...", "..#..", "..#..", "..#..", ".#...", "....."}},
    {'+', {".....", "..#..", ".###.", "..#..", ".....", "....."}},
    {'=', {".....", ".###.", ".....", ".###.", ".....", "....."}},
};

Bytes MakeFont() {
    Bytes font(768, 0);
    for (const Glyph& g : kGlyphs) {
        for (int r = 0; r < 6; ++r) {
            uint8_t bits = 0;
            for (int col = 0; col < 5; ++col)
                if (g.rows[r][col] == '#') bits = static_cast<uint8_t>(bits | (0x10 >> col));
            font[128 * r + static_cast<uint8_t>(g.c)] = bits;
            // Lower-case letters share the capitals' glyphs.
            if (g.c >= 'A' && g.c <= 'Z') font[128 * r + g.c + 32] = bits;
        }
    }
    return font;
}

// A framed picture with horizontal bands, so that every command kind has work to do.
IndexedImage BandedPicture(int width, int height, uint8_t base) {
    IndexedImage image = MakeImage(width, height, base);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                image.At(x, y) = 15;
            else if ((y / 8) % 2 == 1)
                image.At(x, y) = static_cast<uint8_t>((base + 1 + (x / 16)) & 15);
        }
    return image;
}

GraphicsItemPlan Image(const IndexedImage& image, bool compress) {
    return GraphicsItemPlan{EncodeAtariImage(image), compress};
}

// A short square-wave beep in the game's nibble sound coding.
Bytes MakeSound(int samples, int period) {
    Bytes sound;
    sound.push_back(static_cast<uint8_t>(samples >> 8));
    sound.push_back(static_cast<uint8_t>(samples));
    std::vector<uint8_t> nibbles;
    for (int i = 0; i < samples; ++i) nibbles.push_back((i / period) % 2 ? 12 : 4);
    if (nibbles.size() % 2) nibbles.push_back(8);
    for (size_t i = 0; i < nibbles.size(); i += 2)
        sound.push_back(static_cast<uint8_t>((nibbles[i] << 4) | nibbles[i + 1]));
    return sound;
}

Bytes MakeTexts() {
    Bytes texts;
    for (int n = 0; n < 199; ++n) {
        char text[24];
        std::snprintf(text, sizeof text, "ITEM %d", n);
        size_t length = std::strlen(text);
        for (size_t i = 0; i < length; ++i)
            texts.push_back(static_cast<uint8_t>(i + 1 == length ? (text[i] | 0x80) : text[i]));
    }
    return texts;
}

const uint16_t kBasePalette[16] = {0x777, 0x700, 0x070, 0x007, 0x111, 0x222, 0x333, 0x444,
                                   0x555, 0x000, 0x001, 0x010, 0x100, 0x200, 0x020, 0x002};

uint16_t Darken(uint16_t colour, int steps) {
    int r = (colour >> 8) & 7, g = (colour >> 4) & 7, b = colour & 7;
    r = r > steps ? r - steps : 0;
    g = g > steps ? g - steps : 0;
    b = b > steps ? b - steps : 0;
    return static_cast<uint16_t>((r << 8) | (g << 4) | b);
}

Bytes MakeViewTables() {
    Bytes v(4300, 0);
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
    return v;
}

Bytes MakeCreatureTable() {
    Bytes c(3100, 0);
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
    // Object information: weight 1, plausible slot masks.
    for (int r = 0; r < 180; ++r) {
        c[1958 + 6 * r + 2] = 1;
        PutBE16(&c, 1958 + 6 * r + 4, 0x0001);
    }
    return c;
}

Bytes MakeSpellTables() {
    Bytes a(1240, 0);
    for (int s = 0; s < 25; ++s) {
        size_t at = 1026 + 8 * s;
        PutBE32(&a, at, 0x60000000u | static_cast<uint32_t>((0x66 + s % 6) << 16));
        a[at + 4] = static_cast<uint8_t>(1 + s % 4);
        a[at + 5] = 14;
        PutBE16(&a, at + 6, static_cast<uint16_t>(0x0C00 | 3));
    }
    return a;
}

// The dialog picture lies on the screen at x 47, y 33; its buttons' labels are centred at these
// points of the picture, by the number of buttons.
constexpr int kDialogX = 47, kDialogY = 33;
struct LabelPoint {
    int x, y;
};
const LabelPoint kDialogLabels[4][4] = {{{112, 114}},
                                        {{112, 77}, {112, 114}},
                                        {{112, 77}, {59, 114}, {166, 114}},
                                        {{59, 77}, {166, 77}, {59, 114}, {166, 114}}};
// A button box around a label point: 90 x 17 pixels.
constexpr int kButtonLeft = 45, kButtonRight = 44, kButtonAbove = 9, kButtonBelow = 6;

// The dialog picture: a framed panel with the four button boxes of the four-button layout.
IndexedImage DialogPicture() {
    IndexedImage image = MakeImage(224, 136, 4);
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 224; ++x)
            if (x < 2 || y < 2 || x > 221 || y > 133) image.At(x, y) = 8;
    for (const LabelPoint& p : kDialogLabels[3])
        for (int y = p.y - kButtonAbove; y <= p.y + kButtonBelow; ++y)
            for (int x = p.x - kButtonLeft; x <= p.x + kButtonRight; ++x)
                image.At(x, y) = y == p.y - kButtonAbove || y == p.y + kButtonBelow ||
                                         x == p.x - kButtonLeft || x == p.x + kButtonRight
                                     ? 8
                                     : 5;
    return image;
}

constexpr int kFirstDialogChoiceCommand = 210;
constexpr size_t kSamplePlayZoneList = 1740;

Bytes MakeZoneLists() {
    // 2004 bytes: the loader adds its three extra zones at 2004. The eight dialog zone lists
    // (two styles, one to four buttons) hold one zone per button, the button's box on the
    // screen, the dispatcher's command 209 + k for button k (210 to 213 set the dialog choice);
    // the other lists are empty.
    Bytes z(2004, 0);
    const int dialogLists[8] = {312, 276, 228, 168, 144, 108, 60, 0};
    for (int list = 0; list < 8; ++list) {
        int buttons = list % 4 + 1;
        for (int k = 0; k < buttons; ++k) {
            const LabelPoint& p = kDialogLabels[buttons - 1][k];
            size_t at = static_cast<size_t>(dialogLists[list] + 12 * k);
            PutBE16(&z, at, static_cast<uint16_t>(kFirstDialogChoiceCommand + k));
            PutBE16(&z, at + 2, static_cast<uint16_t>(kDialogX + p.x - kButtonLeft));
            PutBE16(&z, at + 4, static_cast<uint16_t>(kDialogX + p.x + kButtonRight));
            PutBE16(&z, at + 6, static_cast<uint16_t>(kDialogY + p.y - kButtonAbove));
            PutBE16(&z, at + 8, static_cast<uint16_t>(kDialogY + p.y + kButtonBelow));
            PutBE16(&z, at + 10, 2);
        }
    }
    // The movement arrows of the play screen, the first play-mode list (offset 1740): turn
    // left, forward, turn right above slide left, back, slide right.
    struct Arrow {
        uint16_t command, x1, x2, y1, y2;
    };
    const Arrow arrows[] = {{1, 234, 262, 125, 146}, {3, 263, 290, 125, 146},
                            {2, 291, 319, 125, 146}, {6, 234, 262, 147, 168},
                            {5, 263, 290, 147, 168}, {4, 291, 319, 147, 168}};
    // The step tables of the four moves (forward, right, back, left): right-steps at 368,
    // forward-steps at 376; then the flash rectangles of the four move arrows at 440.
    const int16_t rightSteps[4] = {0, 1, 0, -1};
    const int16_t forwardSteps[4] = {1, 0, -1, 0};
    for (int m = 0; m < 4; ++m) {
        PutBE16(&z, 368 + 2 * m, static_cast<uint16_t>(rightSteps[m]));
        PutBE16(&z, 376 + 2 * m, static_cast<uint16_t>(forwardSteps[m]));
    }
    const int moveArrows[4] = {1, 5, 4, 3};  // indexes into arrows[] of forward, right, back, left
    for (int m = 0; m < 4; ++m) {
        const Arrow& a = arrows[moveArrows[m]];
        const uint16_t rect[4] = {a.x1, static_cast<uint16_t>(a.x2 - 1), a.y1,
                                  static_cast<uint16_t>(a.y2 - 1)};
        for (int k = 0; k < 4; ++k) PutBE16(&z, 440 + 8 * m + 2 * k, rect[k]);
    }
    size_t at = kSamplePlayZoneList;
    for (const Arrow& a : arrows) {
        PutBE16(&z, at, a.command);
        PutBE16(&z, at + 2, a.x1);
        PutBE16(&z, at + 4, a.x2);
        PutBE16(&z, at + 6, a.y1);
        PutBE16(&z, at + 8, a.y2);
        PutBE16(&z, at + 10, 2);
        at += 12;
    }
    return z;
}

Bytes MakeInterfaceTable() {
    Bytes t(1840, 0);
    const char text[] = "YOU FEEL A STRANGE POWER";
    std::memcpy(&t[0], text, sizeof text);
    // The 22 sound records: the item, a priority, and the loud and audible ranges in squares.
    for (int s = 0; s < 22; ++s) {
        PutBE16(&t, 58 + 8 * s, static_cast<uint16_t>(s % 2 ? 535 : 534));
        t[58 + 8 * s + 4] = 1;
        t[58 + 8 * s + 6] = 1;
        t[58 + 8 * s + 7] = 10;
    }
    // Six view palettes, darker and darker, then two more palettes.
    for (int p = 0; p < 6; ++p)
        for (int i = 0; i < 16; ++i) PutBE16(&t, 1278 + 32 * p + 2 * i, Darken(kBasePalette[i], p));
    // The interface palette makes the dialog readable: a dark blue panel (4), light grey
    // buttons (5) under black labels (9), white frames (8).
    for (int i = 0; i < 16; ++i) {
        uint16_t colour = kBasePalette[i];
        if (i == 4) colour = 0x113;
        if (i == 5) colour = 0x666;
        if (i == 8) colour = 0x777;
        PutBE16(&t, 1470 + 2 * i, colour);
        PutBE16(&t, 1502 + 2 * i, kBasePalette[i]);
    }
    // The always-loaded graphics list: 70 items of the file.
    for (int i = 0; i < 70; ++i) PutBE16(&t, 1534 + 2 * i, static_cast<uint16_t>(6 + i));
    for (int i = 0; i < 4; ++i) t[444 + i] = static_cast<uint8_t>(7 + i);  // champion colours
    // The title's colour remap (the identity, in tenths).
    for (int i = 0; i < 16; ++i) t[1232 + i] = static_cast<uint8_t>(10 * i);
    // Rectangles {x1, x2, y1, y2} from 1730: the title's caption (picture rows 137-199) on the
    // screen, the part kept below the zoomed logo and where it goes, the three areas cleared
    // for a new game, and the entrance's background and two doors in the 256x161 composition
    // buffer.
    const uint16_t rects[][4] = {
        {0, 319, 80, 142}, {0, 319, 0, 56},    {0, 319, 120, 176},
        {0, 319, 0, 32},   {0, 319, 169, 199}, {224, 319, 33, 168},
        {0, 223, 0, 160},  {0, 127, 0, 160},   {128, 255, 0, 160},
    };
    for (size_t r = 0; r < sizeof rects / sizeof rects[0]; ++r)
        for (int k = 0; k < 4; ++k) PutBE16(&t, 1730 + 8 * r + 2 * k, rects[r][k]);
    return t;
}

}  // namespace

std::vector<GraphicsItemPlan> MakeSampleGraphicsItems() {
    std::vector<GraphicsItemPlan> items(563);
    for (int n = 0; n < 563; ++n) {
        IndexedImage small = BandedPicture(32, 16, static_cast<uint8_t>(n % 14 + 1));
        items[n] = Image(small, n % 2 == 0);
    }
    items[0] = Image(DialogPicture(), false);            // the dialog picture, stored
    items[1] = Image(BandedPicture(320, 200, 5), true);  // the title picture
    items[2] = Image(BandedPicture(128, 161, 6), true);  // left door
    items[3] = Image(BandedPicture(128, 161, 7), true);  // right door
    items[4] = Image(BandedPicture(320, 200, 8), true);  // the entrance picture
    items[5] = Image(BandedPicture(224, 136, 3), true);  // the picture of command 202
    items[534] = GraphicsItemPlan{MakeSound(1200, 20), true};
    items[535] = GraphicsItemPlan{MakeSound(600, 10), false};
    items[556] = GraphicsItemPlan{MakeTexts(), true};
    items[557] = GraphicsItemPlan{MakeFont(), false};
    items[558] = GraphicsItemPlan{MakeViewTables(), true};
    items[559] = GraphicsItemPlan{MakeCreatureTable(), true};
    items[560] = GraphicsItemPlan{MakeSpellTables(), false};
    items[561] = GraphicsItemPlan{MakeZoneLists(), true};
    items[562] = GraphicsItemPlan{MakeInterfaceTable(), true};
    return items;
}
