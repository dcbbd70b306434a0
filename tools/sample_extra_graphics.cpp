#include "tools/sample_extra_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using extra_graphics_writer::MakeBmp4;
using extra_graphics_writer::Section;

constexpr int kPortraitSection = 1;
constexpr int kOverlaySection = 0;
constexpr int kSoundSection = 2;
constexpr int kPaletteSection = 4;

void PutLE16(Bytes* b, size_t at, uint16_t v) {
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutLE32(Bytes* b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A face on blue in the sample palette: hair of dark red, skin of light grey, black eyes and a
// red mouth.
int PortraitPixel(int x, int y) {
    const int dx = x - 16, dy = y - 15;
    const bool face = dx * dx * 144 + dy * dy * 100 <= 144 * 100;
    if (!face) return 3;
    if (y < 8) return 13;
    if (y == 12 && (x == 12 || x == 13 || x == 19 || x == 20)) return 9;
    if (y == 21 && x >= 13 && x <= 19) return 1;
    return 8;
}

// The overlay: an 8-bit BMP of 224 x 136 whose colour index grows with the distance from the
// view's centre; its palette runs from black to a dark blue, so that the view's edges take on
// a blue mist.
Bytes OverlayBitmap() {
    constexpr int kWidth = 224, kHeight = 136, kColours = 256;
    Bytes b(54 + 4 * kColours + kWidth * kHeight, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLE32(&b, 2, static_cast<uint32_t>(b.size()));
    PutLE32(&b, 10, 54 + 4 * kColours);
    PutLE32(&b, 14, 40);
    PutLE32(&b, 18, kWidth);
    PutLE32(&b, 22, kHeight);
    PutLE16(&b, 26, 1);
    PutLE16(&b, 28, 8);
    PutLE32(&b, 46, 0);  // all 256 colours
    for (int i = 0; i < kColours; ++i) {
        b[54 + 4 * i + 0] = static_cast<uint8_t>(i);      // blue
        b[54 + 4 * i + 1] = static_cast<uint8_t>(i / 3);  // green
        b[54 + 4 * i + 2] = static_cast<uint8_t>(i / 4);  // red
    }
    const size_t pixels = 54 + 4 * kColours;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x - 111.5) / 112.0, dy = (y - 67.5) / 68.0;
            const double r = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
            // Rows are stored bottom-up.
            b[pixels + static_cast<size_t>(kHeight - 1 - y) * kWidth + x] =
                static_cast<uint8_t>(std::lround(255.0 * r * r));
        }
    return b;
}

// A sound: a 44-byte WAVE header (8-bit mono, 11025 samples a second, the sample count at 40)
// and a short falling chime, all stored as running differences.
Bytes SoundSection() {
    constexpr int kSamples = 2205;  // 0.2 s
    Bytes plain(44 + kSamples, 0);
    std::memcpy(plain.data(), "RIFF", 4);
    PutLE32(&plain, 4, static_cast<uint32_t>(36 + kSamples));
    std::memcpy(plain.data() + 8, "WAVEfmt ", 8);
    PutLE32(&plain, 16, 16);
    PutLE16(&plain, 20, 1);
    PutLE16(&plain, 22, 1);
    PutLE32(&plain, 24, 11025);
    PutLE32(&plain, 28, 11025);
    PutLE16(&plain, 32, 1);
    PutLE16(&plain, 34, 8);
    std::memcpy(plain.data() + 36, "data", 4);
    PutLE32(&plain, 40, kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double t = i / 11025.0;
        const double level = 90.0 * (1.0 - static_cast<double>(i) / kSamples);
        plain[44 + static_cast<size_t>(i)] = static_cast<uint8_t>(
            128 + std::lround(level * std::sin(2 * 3.14159265358979 * (880.0 - 800.0 * t) * t)));
    }
    Bytes stored(plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        stored[i] = static_cast<uint8_t>(plain[i] - (i == 0 ? 0 : plain[i - 1]));
    return stored;
}

// A viewport palette: every 9-bit colour as RGB555, warmed towards red.
Bytes PaletteSection() {
    Bytes b(1024, 0);
    for (int i = 0; i < 512; ++i) {
        const int r = (i >> 6) & 7, g = (i >> 3) & 7, bl = i & 7;
        const int red = std::min(31, r * 4 + 3), green = g * 4, blue = bl * 3;
        PutLE16(&b, 2 * static_cast<size_t>(i),
                static_cast<uint16_t>(red << 10 | green << 5 | blue));
    }
    return b;
}

// The custom view graphic of graphic set 1: a rune on the floor of the square ahead.
constexpr int kBackgroundSection = 3;
constexpr int kViewDescriptorItem = 1;
constexpr int kRuneProgramItem = 2;
constexpr int kRuneBitmapItem = 3;
constexpr int kRuneMaskItem = 4;
constexpr int kRuneWidth = 48, kRuneHeight = 16;
constexpr int kRuneX = 88, kRuneY = 100;  // in the view
constexpr int kRuneColour = 1;
constexpr int kCellAhead = 17;
constexpr int kOpenFloorType = 1;

bool RunePixel(int x, int y) {
    const double dx = std::abs(x - 23.5) / 24.0, dy = std::abs(y - 7.5) / 8.0;
    const double r = dx + dy;
    return (r > 0.78 && r <= 1.0) || (std::abs(x - 23.5) < 1.0 && dy < 0.6) ||
           (std::abs(y - 7.5) < 1.0 && dx < 0.4);
}

void PutBE16(Bytes* b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v >> 8));
    b->push_back(static_cast<uint8_t>(v));
}
void AddLE16(Bytes* b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void AddLE32(Bytes* b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Item 1: view descriptor 1 names the program item; its block and its list are empty.
Bytes ViewDescriptors() {
    Bytes b;
    AddLE16(&b, 2);  // descriptors 0 (none) and 1
    AddLE16(&b, 0);
    AddLE16(&b, 6);
    for (int k = 0; k < 8; ++k) AddLE16(&b, 0);
    AddLE16(&b, kRuneProgramItem);
    AddLE16(&b, 0);  // no block
    AddLE16(&b, 0);  // an empty list
    return b;
}

// Item 2: the program block. Word 0 is the table's start n (1), the start of the program of
// cell c and type t is word n + t + 8 c; every cell but the open floor straight ahead returns
// at once, that one blits the rune through its mask.
Bytes RuneProgram() {
    constexpr int kTable = 1, kReturn = kTable + 8 * 21, kRune = kReturn + 1;
    std::vector<uint16_t> words(static_cast<size_t>(kRune), 0);
    words[0] = kTable;
    for (int i = 0; i < 8 * 21; ++i) words[static_cast<size_t>(kTable + i)] = kReturn;
    words[static_cast<size_t>(kTable + kOpenFloorType + 8 * kCellAhead)] = kRune;
    words[static_cast<size_t>(kReturn)] = 60000;
    // Push the bitmap item, the mask item and the part (constants 60082 + n push n), blit.
    for (uint16_t w : {uint16_t(60082 + kRuneBitmapItem), uint16_t(60082 + kRuneMaskItem),
                       uint16_t(60082), uint16_t(60306), uint16_t(60000)})
        words.push_back(w);
    Bytes b;
    for (uint16_t w : words) AddLE16(&b, w);
    return b;
}

// Item 3: the rune as a bitmap item (the width word, then planar rows).
Bytes RuneBitmap() {
    Bytes b;
    AddLE32(&b, kRuneWidth);
    for (int y = 0; y < kRuneHeight; ++y)
        for (int g = 0; g < kRuneWidth / 16; ++g)
            for (int plane = 0; plane < 4; ++plane) {
                uint16_t w = 0;
                for (int k = 0; k < 16; ++k)
                    if (RunePixel(16 * g + k, y) && ((kRuneColour >> plane) & 1))
                        w |= static_cast<uint16_t>(0x8000u >> k);
                PutBE16(&b, w);
            }
    return b;
}

// Item 4: a directory of one mask part: where the rune goes and which of its pixels are drawn.
Bytes RuneMask() {
    Bytes b;
    AddLE32(&b, 1);
    AddLE32(&b, 8);
    for (int v : {0, 0, kRuneX, kRuneY, kRuneWidth, kRuneHeight})
        AddLE16(&b, static_cast<uint16_t>(v));
    for (int y = 0; y < kRuneHeight; ++y)
        for (int g = 0; g < kRuneWidth / 16; ++g) {
            uint16_t w = 0;
            for (int k = 0; k < 16; ++k)
                if (RunePixel(16 * g + k, y)) w |= static_cast<uint16_t>(0x8000u >> k);
            PutBE16(&b, w);
        }
    return b;
}

}  // namespace

std::vector<Section> SampleExtraGraphicsSections() {
    std::vector<Section> sections;
    sections.push_back({kPortraitSection, kSamplePortraitId, MakeBmp4(32, 29, PortraitPixel)});
    sections.push_back({kOverlaySection, kSampleOverlayId, OverlayBitmap()});
    sections.push_back({kSoundSection, kSampleSoundId, SoundSection()});
    sections.push_back({kPaletteSection, kSamplePaletteId, PaletteSection()});
    sections.push_back({kBackgroundSection, kViewDescriptorItem, ViewDescriptors()});
    sections.push_back({kBackgroundSection, kRuneProgramItem, RuneProgram()});
    sections.push_back({kBackgroundSection, kRuneBitmapItem, RuneBitmap()});
    sections.push_back({kBackgroundSection, kRuneMaskItem, RuneMask()});
    return sections;
}

bool WriteSampleExtraGraphics(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return WriteBytesToFile(
        path + kSampleExtraGraphicsFileName,
        extra_graphics_writer::BuildExtraGraphicsFile(SampleExtraGraphicsSections()));
}
