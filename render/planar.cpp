/*
 * Draws into and transforms planar bitmaps, in which a group of 8 bytes holds 16 pixels as four
 * big-endian words, one for each colour bit, with the leftmost pixel in the top bit. Rows are
 * whole groups, so a row of n bytes spans 2n pixels. Fills, blits and text build a mask of the
 * pixels to change and merge the new planes with what the group held. Tiled and masked drawing
 * first assembles its groups in a temporary bitmap, then goes through BlitBitmap. Rectangles have
 * inclusive edges; those given by pointer are read in the layout d.ByteRectangleMode selects.
 */
#include "render/planar.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "game/main_step.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

// Entry x (0-15) has its first x bits set, so its complement keeps pixels x to 15. Entry 17 + x
// has x + 1 bits set and keeps pixels 0 to x. For pixels 4 to 7 the two give 0x0FFF & 0xFF00 =
// 0x0F00.
const uint16_t EdgeMaskTable[33] = {
    0x0000, 0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0,
    0xFFE0, 0xFFF0, 0xFFF8, 0xFFFC, 0xFFFE, 0x0000, 0x8000, 0xC000, 0xE000, 0xF000, 0xF800,
    0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFFF0, 0xFFF8, 0xFFFC, 0xFFFE, 0xFFFF};

namespace {

constexpr uint8_t ReverseByte(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r = static_cast<uint8_t>(r | (0x80 >> i));
    return r;
}

struct ReverseTable {
    uint8_t values[256];
    constexpr ReverseTable() : values() {
        for (int i = 0; i < 256; ++i) values[i] = ReverseByte(static_cast<uint8_t>(i));
    }
};
constexpr ReverseTable kReverse;

inline uint16_t LoadPlane(const uint8_t* group, int k) {
    return ReadBE16(group + 2 * k);
}
inline void StorePlane(uint8_t* group, int k, uint16_t v) {
    WriteBE16(group + 2 * k, v);
}

// Pixels of a group from x1 to x2 (both inside the group's 0..15).
inline uint16_t SpanMask(int from, int to) {
    return static_cast<uint16_t>(~EdgeMaskTable[from] & EdgeMaskTable[17 + to]);
}

inline uint16_t BitReverseWord(uint16_t w) {
    return static_cast<uint16_t>((kReverse.values[w & 0xFF] << 8) | kReverse.values[w >> 8]);
}

uint8_t* TextScreen() {
    return d.ScreenBuffer != nullptr ? d.ScreenBuffer : GetScreenBitmap();
}

}  // namespace

// Gives each byte with its bits in reverse order. Each macro level settles two more bits, taken in
// the order 0, 2, 1, 3, so entry 1 is 128 and entry 2 is 64.
const uint8_t BitReverseTable[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R6
#undef R4
#undef R2
};

uint8_t* FontBuffer = nullptr;

// Takes 4 bytes in byte mode and 8 otherwise, so a rectangle must be loaded in the mode it was
// stored in. Byte mode keeps only the low eight bits of an edge: -1 comes back as 255, while word
// mode restores it as -1.
void StoreRectangle(void* place, int x1, int x2, int y1, int y2) {
    uint8_t* p = static_cast<uint8_t*>(place);
    if (d.ByteRectangleMode != 0) {
        p[0] = static_cast<uint8_t>(x1);
        p[1] = static_cast<uint8_t>(x2);
        p[2] = static_cast<uint8_t>(y1);
        p[3] = static_cast<uint8_t>(y2);
    } else {
        WriteLE16(p, static_cast<uint16_t>(x1));
        WriteLE16(p + 2, static_cast<uint16_t>(x2));
        WriteLE16(p + 4, static_cast<uint16_t>(y1));
        WriteLE16(p + 6, static_cast<uint16_t>(y2));
    }
}

void LoadRectangle(const void* rectangle, int* x1, int* x2, int* y1, int* y2) {
    const uint8_t* p = static_cast<const uint8_t*>(rectangle);
    if (d.ByteRectangleMode != 0) {
        *x1 = p[0];
        *x2 = p[1];
        *y1 = p[2];
        *y2 = p[3];
    } else {
        *x1 = static_cast<int16_t>(ReadLE16(p));
        *x2 = static_cast<int16_t>(ReadLE16(p + 2));
        *y1 = static_cast<int16_t>(ReadLE16(p + 4));
        *y2 = static_cast<int16_t>(ReadLE16(p + 6));
    }
}

// For x = 20 the pixel is in group 1 at bit 15 - 4 = 11, and plane k supplies bit k of the colour.
// Nothing is checked, so x and y must lie inside the bitmap.
int GetPlanarPixel(const uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y) {
    const uint8_t* g = bitmap + y * byteWidth + (x >> 4) * 8;
    int shift = 15 - (x & 15);
    int c = 0;
    for (int k = 0; k < 4; ++k) c |= ((LoadPlane(g, k) >> shift) & 1) << k;
    return c;
}

void SetPlanarPixel(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int colour) {
    uint8_t* g = bitmap + y * byteWidth + (x >> 4) * 8;
    uint16_t bit = static_cast<uint16_t>(0x8000u >> (x & 15));
    for (int k = 0; k < 4; ++k) {
        uint16_t w = LoadPlane(g, k);
        w = static_cast<uint16_t>((colour >> k) & 1 ? w | bit : w & ~bit);
        StorePlane(g, k, w);
    }
}

// Tells beforehand whether a blit stays inside both bitmaps, which BlitBitmap does not check
// itself. An empty rectangle is refused here, while BlitBitmap accepts it as nothing to do.
bool BlitFits(const void* rectangle, int32_t sourceX, int32_t sourceY, int32_t sourceByteWidth,
              int32_t sourceBytes, int32_t destinationByteWidth, int32_t destinationBytes) {
    int x1, x2, y1, y2;
    LoadRectangle(rectangle, &x1, &x2, &y1, &y2);
    if (x1 < 0 || y1 < 0 || x2 < x1 || y2 < y1 || sourceX < 0 || sourceY < 0) return false;
    if (sourceByteWidth <= 0 || sourceByteWidth % 8 != 0 || destinationByteWidth <= 0 ||
        destinationByteWidth % 8 != 0)
        return false;
    const int64_t width = x2 - x1 + 1;
    const int64_t rows = y2 - y1 + 1;
    // A byte of row width stands for two pixels: a source row of 8 bytes has 16, so from sourceX 4
    // a width of 12 fits and 13 does not.
    if (x2 >= 2 * destinationByteWidth || sourceX + width > 2 * sourceByteWidth) return false;
    if (static_cast<int64_t>(y2 + 1) * destinationByteWidth > destinationBytes) return false;
    return (sourceY + rows) * sourceByteWidth <= sourceBytes;
}

// Builds each destination group from up to two neighbouring source groups, shifted into line. A
// negative transparent copies every pixel; 0 to 15 leaves the destination alone where the source
// has that colour. A null destination means scratch buffer 1. The answer is 0 when transparent is
// above 15 or there is no destination, otherwise 1, even for an empty rectangle.
int BlitBitmap(const uint8_t* source, uint8_t* destination, const void* rectangle, int32_t sourceX,
               int32_t sourceY, int32_t sourceByteWidth, int32_t destinationByteWidth,
               int32_t transparent) {
    if (transparent > 15) {
        ReportUnreachableCode(35984);
        return 0;
    }
    if (destination == nullptr) destination = GetScratchBuffer1();
    if (destination == nullptr) return 0;
    int x1, x2, y1, y2;
    LoadRectangle(rectangle, &x1, &x2, &y1, &y2);
    if (x2 < x1 || y2 < y1) return 1;
    const int width = x2 - x1 + 1;
    const int firstGroup = x1 >> 4;
    const int lastGroup = x2 >> 4;
    const uint16_t leftWrite = static_cast<uint16_t>(~EdgeMaskTable[x1 & 15]);
    const uint16_t rightWrite = EdgeMaskTable[17 + (x2 & 15)];
    const int sourceFirst = sourceX >> 4;
    const int sourceLast = (sourceX + width - 1) >> 4;
    // Source pixel of the leftmost pixel of destination group g: sourceX + 16 g - x1.
    const int shiftBase = sourceX - x1;
    uint16_t tMask[4];
    for (int k = 0; k < 4; ++k) tMask[k] = transparent >= 0 && (transparent >> k) & 1 ? 0xFFFF : 0;

    // What each destination group reads does not change from row to row: work it out once.
    struct GroupPlan {
        int32_t sourceOffset;  // byte offset of the high source group in a row
        int shift;
        bool haveHigh, haveLow;
        uint16_t edge;
    };
    auto planGroup = [&](int g) {
        GroupPlan p;
        // This is negative when the destination starts deeper in its group than the source does,
        // so the division below must round down. With x1 = 20 and sourceX = 0, group 1 gives pixel
        // -4, sg -1 and shift 12: only the low group exists, and it lands 4 pixels to the right.
        int pixel = shiftBase + 16 * g;
        int sg = pixel >= 0 ? pixel >> 4 : -((15 - pixel) >> 4);
        p.sourceOffset = sg * 8;
        p.shift = pixel - 16 * sg;
        // Groups outside the span being copied are not read and count as 0; the edge mask drops
        // the pixels they would have supplied.
        p.haveHigh = sg >= sourceFirst && sg <= sourceLast;
        p.haveLow = p.shift != 0 && sg + 1 >= sourceFirst && sg + 1 <= sourceLast;
        p.edge = 0xFFFF;
        if (g == firstGroup) p.edge &= leftWrite;
        if (g == lastGroup) p.edge &= rightWrite;
        return p;
    };
    constexpr int kPlannedGroups = 64;
    GroupPlan plans[kPlannedGroups];
    const int groups = lastGroup - firstGroup + 1;
    const bool planned = groups <= kPlannedGroups;
    if (planned)
        for (int g = firstGroup; g <= lastGroup; ++g) plans[g - firstGroup] = planGroup(g);

    for (int row = 0; row <= y2 - y1; ++row) {
        const uint8_t* s = source + (sourceY + row) * sourceByteWidth;
        uint8_t* out = destination + (y1 + row) * destinationByteWidth;
        for (int g = firstGroup; g <= lastGroup; ++g) {
            const GroupPlan local = planned ? plans[g - firstGroup] : planGroup(g);
            uint8_t* dg = out + g * 8;
            const uint8_t* high = s + local.sourceOffset;
            if (local.shift == 0 && local.haveHigh && transparent < 0 && local.edge == 0xFFFF) {
                std::memmove(dg, high, 8);  // a whole aligned group, nothing to mask
                continue;
            }
            uint16_t w[4];
            if (local.shift == 0) {
                for (int k = 0; k < 4; ++k) w[k] = local.haveHigh ? LoadPlane(high, k) : 0;
            } else {
                for (int k = 0; k < 4; ++k) {
                    uint32_t hi = local.haveHigh ? LoadPlane(high, k) : 0;
                    uint32_t lo = local.haveLow ? LoadPlane(high + 8, k) : 0;
                    // The two groups form one run of 32 pixels. The shift brings the first wanted
                    // pixel to the top bit, and the upper half is the group to store.
                    w[k] = static_cast<uint16_t>((((hi << 16) | lo) << local.shift) >> 16);
                }
            }
            uint16_t mask = local.edge;
            if (transparent >= 0) {
                // A bit is set where all four planes agree with the transparent colour; those
                // pixels then leave the mask.
                uint16_t same = static_cast<uint16_t>(~(w[0] ^ tMask[0]) & ~(w[1] ^ tMask[1]) &
                                                      ~(w[2] ^ tMask[2]) & ~(w[3] ^ tMask[3]));
                mask &= static_cast<uint16_t>(~same);
            }
            if (mask == 0) continue;
            if (mask == 0xFFFF) {
                for (int k = 0; k < 4; ++k) StorePlane(dg, k, w[k]);
            } else {
                for (int k = 0; k < 4; ++k)
                    StorePlane(dg, k,
                               static_cast<uint16_t>((LoadPlane(dg, k) & ~mask) | (w[k] & mask)));
            }
        }
    }
    return 1;
}

// Tiles the source into temporary, repeating every period groups from firstGroup on, then blits
// the result. Modes 0 and 10 cut the tiles with the mask and are themselves the transparent
// colour. Modes from 128 up ignore the mask and carry the transparent colour in their low seven
// bits, so 130 means 2. Negative modes copy every pixel. The temporary bitmap needs 8 bytes for
// each group of each row.
void BlitThroughMask(const uint8_t* source, uint8_t* destination, const uint8_t* mask,
                     uint8_t* temporary, const void* rectangle, int32_t period, int32_t firstGroup,
                     int32_t destinationByteWidth, int32_t mode, int32_t sourceX, int32_t sourceY) {
    if (mode >= 0 && mode < 128 && mode != 0 && mode != 10) {
        ReportUnreachableCode(36250);
        return;
    }
    int x1, x2, y1, y2;
    LoadRectangle(rectangle, &x1, &x2, &y1, &y2);
    if (x2 < x1 || y2 < y1 || period <= 0) return;
    int groupsPerRow = (x2 - x1) / 16 + 1;
    int total = (y2 - y1 + 1) * groupsPerRow;
    int index = firstGroup % period;
    if (index < 0) index += period;
    for (int i = 0; i < total; ++i) {
        const uint8_t* g = source + index * 8;
        uint8_t* t = temporary + i * 8;
        if (mode == 0 || mode == 10) {
            uint16_t m = LoadPlane(mask + i * 8, 0);  // the mask advances with the stored groups
            for (int k = 0; k < 4; ++k) {
                uint16_t v = LoadPlane(g, k);
                // Pixels outside the mask must get the colour the blit will skip. Mode 0 clears
                // all planes; mode 10 sets planes 1 and 3 instead, as 2 + 8 = 10.
                if (mode == 0 || k == 0 || k == 2)
                    v &= m;
                else
                    v |= static_cast<uint16_t>(~m);
                StorePlane(t, k, v);
            }
        } else {
            std::memcpy(t, g, 8);
        }
        // The index runs on from row to row: with a period of 4 and 3 groups a row, the second row
        // starts at group 3.
        if (++index == period) index = 0;
    }
    int transparent = mode == -1 ? -1 : mode >= 128 ? (mode & 0x7F) : mode;
    BlitBitmap(temporary, destination, rectangle, sourceX, sourceY, groupsPerRow * 8,
               destinationByteWidth, transparent);
}

// Picks the nearest source pixel for each destination pixel and maps its colour through remap,
// whose entries are ten times the colour wanted. Destination rows are padded to whole groups with
// colour 0. A mapped colour above 15 is reported only when a pixel uses it, and the groups stored
// until then remain.
void ScaleBitmap(const uint8_t* source, uint8_t* destination, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
                 const uint8_t* remap) {
    if (destinationWidth <= 0 || destinationHeight <= 0) return;
    // A source without pixels samples as colour 0 everywhere.
    const bool empty = sourceWidth <= 0 || sourceHeight <= 0;
    // Source pixels per destination pixel in units of 1/1024; being kept to 16 bits, the ratio
    // must stay below 64.
    uint32_t xstep = static_cast<uint16_t>((sourceWidth * 1024) / destinationWidth);
    uint32_t ystep = static_cast<uint16_t>((sourceHeight * 1024) / destinationHeight);
    int32_t sourceByteWidth = empty ? 0 : ((sourceWidth + 15) / 16) * 8;
    int32_t groups = (destinationWidth + 15) / 16;
    // Source column of every destination column, and the colour map.
    static thread_local std::vector<int32_t> columns;
    // The factor 64 turns the step into units of 1/65536, and the half step samples the middle of
    // each destination pixel. At equal sizes xstep is 1024 and column i gives exactly i; adding
    // 0x8000 instead of 0x7FFF would give i + 1. Enlarging 16 pixels to 32 makes xstep 512, and
    // column 31 gives 16, which is then limited to 15.
    columns.resize(static_cast<size_t>(groups) * 16);
    // Enlarging maps the last columns and rows one past the bitmap's edge: they take the edge.
    for (int32_t i = 0; i < groups * 16; ++i)
        columns[i] = std::min<int32_t>(
            static_cast<int32_t>((xstep * 32 + static_cast<uint32_t>(i) * xstep * 64 + 0x7FFF) >>
                                 16),
            empty ? 0 : sourceWidth - 1);
    uint8_t colourMap[16];
    for (int c = 0; c < 16; ++c) {
        int m = remap[c] / 10;
        colourMap[c] = static_cast<uint8_t>(m);
    }
    // Each source row is unpacked to one colour a byte before its destination row is written,
    // which keeps the in-place same-size call safe.
    static thread_local std::vector<uint8_t> rowColours;
    rowColours.assign(static_cast<size_t>(sourceByteWidth) * 2 + 16, 0);
    uint8_t* out = destination;
    for (int32_t j = 0; j < destinationHeight; ++j) {
        uint32_t sourceRow =
            std::min<uint32_t>((ystep * 32 + static_cast<uint32_t>(j) * ystep * 64 + 0x7FFF) >> 16,
                               static_cast<uint32_t>(empty ? 0 : sourceHeight - 1));
        const uint8_t* s = source + sourceRow * sourceByteWidth;
        for (int32_t g = 0; !empty && g < sourceByteWidth / 8; ++g) {
            uint16_t p0 = LoadPlane(s + 8 * g, 0), p1 = LoadPlane(s + 8 * g, 1);
            uint16_t p2 = LoadPlane(s + 8 * g, 2), p3 = LoadPlane(s + 8 * g, 3);
            uint8_t* c = rowColours.data() + 16 * g;
            for (int b = 0; b < 16; ++b) {
                int shift = 15 - b;
                c[b] =
                    static_cast<uint8_t>(((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) |
                                         (((p2 >> shift) & 1) << 2) | (((p3 >> shift) & 1) << 3));
            }
        }
        for (int32_t g = 0; g < groups; ++g) {
            uint16_t planes[4] = {0, 0, 0, 0};
            int lastPixel = destinationWidth - g * 16;
            if (lastPixel > 16) lastPixel = 16;
            for (int p = 0; p < lastPixel; ++p) {
                int32_t column = columns[g * 16 + p];
                int m = column < sourceByteWidth * 2 ? colourMap[rowColours[column]] : colourMap[0];
                if (m > 15) {
                    ReportUnreachableCode(34296);
                    return;
                }
                uint16_t bit = static_cast<uint16_t>(0x8000u >> p);
                if (m & 1) planes[0] |= bit;
                if (m & 2) planes[1] |= bit;
                if (m & 4) planes[2] |= bit;
                if (m & 8) planes[3] |= bit;
            }
            for (int k = 0; k < 4; ++k) StorePlane(out, k, planes[k]);
            out += 8;
        }
    }
}

// The low four bits are the colour; bit 15 asks for every second pixel only, the others keeping
// what they held. The edges are not clipped to the bitmap.
void FillPlanarRectangle(uint8_t* bitmap, const void* rectangle, uint16_t colour,
                         int32_t byteWidth) {
    int x1, x2, y1, y2;
    LoadRectangle(rectangle, &x1, &x2, &y1, &y2);
    if (x2 < x1 || y2 < y1) return;
    int firstGroup = x1 >> 4;
    int lastGroup = x2 >> 4;
    uint16_t planes[4];
    for (int k = 0; k < 4; ++k) planes[k] = (colour >> k) & 1 ? 0xFFFF : 0;
    for (int y = y1; y <= y2; ++y) {
        uint16_t pattern = 0xFFFF;
        // Even rows fill odd x and odd rows even x. The checkerboard is tied to the bitmap rather
        // than the rectangle, so adjoining fills line up.
        if (colour & 0x8000) pattern = (y & 1) == 0 ? 0x5555 : 0xAAAA;
        uint8_t* row = bitmap + y * byteWidth;
        for (int g = firstGroup; g <= lastGroup; ++g) {
            uint16_t mask = pattern;
            if (g == firstGroup) mask &= static_cast<uint16_t>(~EdgeMaskTable[x1 & 15]);
            if (g == lastGroup) mask &= EdgeMaskTable[17 + (x2 & 15)];
            uint8_t* group = row + g * 8;
            for (int k = 0; k < 4; ++k)
                StorePlane(
                    group, k,
                    static_cast<uint16_t>((LoadPlane(group, k) & ~mask) | (planes[k] & mask)));
        }
    }
}

// The size is in groups of 16 pixels, not bytes: 320 x 200 pixels take 20 * 200 = 4000.
void FillBitmap(uint8_t* bitmap, uint16_t colour, uint16_t groups) {
    uint8_t group[8];
    for (int k = 0; k < 4; ++k) StorePlane(group, k, (colour >> k) & 1 ? 0xFFFF : 0);
    for (int32_t i = 0; i < groups; ++i) std::memcpy(bitmap + i * 8, group, 8);
}

// Swaps groups from the outside in and reverses the pixels within each. The whole row takes part,
// so a bitmap whose width is not a multiple of 16 ends with its padding on the left.
void MirrorBitmap(uint8_t* bitmap, int32_t byteWidth, int32_t height) {
    int32_t n = byteWidth / 8;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap + y * byteWidth;
        for (int32_t k = 0; k < n / 2; ++k) {
            uint8_t* a = row + k * 8;
            uint8_t* b = row + (n - 1 - k) * 8;
            for (int p = 0; p < 4; ++p) {
                uint16_t wa = LoadPlane(a, p);
                uint16_t wb = LoadPlane(b, p);
                StorePlane(a, p, BitReverseWord(wb));
                StorePlane(b, p, BitReverseWord(wa));
            }
        }
        // An odd middle group has no partner: a row of 24 bytes swaps groups 0 and 2, then
        // reverses group 1 in place.
        if (n & 1) {
            uint8_t* m = row + (n / 2) * 8;
            for (int p = 0; p < 4; ++p) StorePlane(m, p, BitReverseWord(LoadPlane(m, p)));
        }
    }
}

void CopyMirroredBitmap(const uint8_t* source, uint8_t* destination, int32_t byteWidth,
                        int32_t height) {
    // The move allows overlapping bitmaps, including mirroring one onto itself.
    std::memmove(destination, source, static_cast<size_t>(byteWidth) * height);
    MirrorBitmap(destination, byteWidth, height);
}

// Exchanges rows from the outside in; the middle row of an odd height stays where it is.
void FlipBitmapVertically(uint8_t* bitmap, int32_t byteWidth, int32_t height) {
    std::vector<uint8_t> swap(static_cast<size_t>(byteWidth));
    for (int32_t i = 0; i < height / 2; ++i) {
        uint8_t* a = bitmap + i * byteWidth;
        uint8_t* b = bitmap + (height - 1 - i) * byteWidth;
        std::memcpy(swap.data(), a, swap.size());
        std::memcpy(a, b, swap.size());
        std::memcpy(b, swap.data(), swap.size());
    }
}

// Paints each character as a cell 5 pixels wide and 6 high, from row y - 4 to y + 1, and advances
// 6 pixels. Glyph pixels take the foreground and the rest of the cell the background, while the
// gap column keeps what it held. A colour outside 0-15 is reported and nothing is painted.
int32_t PaintString(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, int32_t foreground,
                    int32_t background, const char* text, int32_t maxCharacters,
                    int32_t translate) {
    if (foreground < 0 || foreground > 15) {
        ReportUnreachableCode(5974);
        return x;
    }
    if (background < 0 || background > 15) {
        ReportUnreachableCode(6062);
        return x;
    }
    if (text == nullptr) return x;
    if ((translate & 0xFF) != 0) text = TranslateText(text);
    if (text == nullptr || text[0] == 0 || maxCharacters <= 0) return x;
    // The message area's copy of the font (item 557) is the one that is filled; the buffer
    // SetTextDestination makes serves only while there is none.
    const uint8_t* font = d.MessageFont != nullptr ? d.MessageFont : FontBuffer;
    int32_t group = x >> 4;
    int p = x & 15;
    for (int32_t i = 0; i < maxCharacters && text[i] != 0; ++i) {
        // Only codes 1-127 have glyphs; a higher byte is painted as its low seven bits.
        int c = static_cast<uint8_t>(text[i]) & 0x7F;
        bool straddle = p >= 12;
        // The cell's first pixel is bit 31 - p of two groups joined in 32 bits. From p = 12 on,
        // its five pixels run into the second group, and only then is that group read and written.
        uint32_t cellMask = 0x1Fu << (27 - p);
        for (int r = 0; r < 6; ++r) {
            uint8_t* g = bitmap + (y - 4 + r) * byteWidth + group * 8;
            // The font holds row r of all 128 characters before row r + 1. Without a font the cell
            // is plain background.
            uint32_t glyph = font != nullptr ? (font[128 * r + c] & 0x1Fu) << (27 - p) : 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t v = static_cast<uint32_t>(LoadPlane(g, k)) << 16;
                if (straddle) v |= LoadPlane(g + 8, k);
                v &= ~cellMask;
                if ((foreground >> k) & 1) v |= glyph;
                if ((background >> k) & 1) v |= cellMask & ~glyph;
                StorePlane(g, k, static_cast<uint16_t>(v >> 16));
                if (straddle) StorePlane(g + 8, k, static_cast<uint16_t>(v));
            }
        }
        if (straddle) {
            // This is also an advance of 6, less the 16 pixels of the group left behind: p = 13
            // becomes 3.
            p -= 10;
            ++group;
        } else {
            p += 6;
            if (p >= 16) {
                p -= 16;
                ++group;
            }
        }
    }
    return p;
}

void SetTextDestination(uint8_t* bitmap) {
    d.ScreenBuffer = bitmap;
    // Made once and kept for later calls; it is zeroed so that its glyphs start out blank.
    if (FontBuffer == nullptr) {
        FontBuffer = static_cast<uint8_t*>(AllocOrDie(kFontBytes, 62));
        std::memset(FontBuffer, 0, kFontBytes);
    }
}

// Inverts colour bit 2 on the text screen, so colour 1 becomes 5 and 5 becomes 1. A second call
// with the same edges restores the picture.
void vblFlashButn(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    TraceTag("vblFlashButn");
    if (x2 < x1 || y2 < y1) return;
    uint8_t* screen = TextScreen();
    int firstGroup = x1 >> 4;
    int lastGroup = x2 >> 4;
    for (int32_t y = y1; y <= y2; ++y) {
        uint8_t* row = screen + y * kScreenRowBytes;
        for (int g = firstGroup; g <= lastGroup; ++g) {
            int from = g == firstGroup ? (x1 & 15) : 0;
            int to = g == lastGroup ? (x2 & 15) : 15;
            uint8_t* group = row + g * 8;
            StorePlane(group, 2, static_cast<uint16_t>(LoadPlane(group, 2) ^ SpanMask(from, to)));
        }
    }
}

// The bitmap is cleared first, so each early return leaves a blank icon. d.Item562 must already be
// loaded, since the sheet table is read from it.
void GetObjectIconBitmap(int32_t icon, uint8_t* bitmap) {
    std::memset(bitmap, 0, 128);
    constexpr int kIconSheetTable = 1218;  // item 562: 7 i16, the first icon of each sheet
    constexpr int kIconSheetGraphic = 42;
    constexpr int kSheetByteWidth = 128;
    int sheet = -1;
    // The scan keeps the last sheet whose first icon is not past the wanted one, which relies on
    // the table's entries rising.
    for (int s = 0; s < 7; ++s)
        if (static_cast<int16_t>(ReadLE16(d.Item562 + kIconSheetTable + 2 * s)) <= icon) sheet = s;
    if (sheet < 0 || icon < 0 || !HasImageGraphic(kIconSheetGraphic + sheet)) return;
    const int k = icon - static_cast<int16_t>(ReadLE16(d.Item562 + kIconSheetTable + 2 * sheet));
    const int row = k / 16, column = k % 16;
    const uint8_t* graphic = GetGraphic(kIconSheetGraphic + sheet);
    if (graphic == nullptr) return;
    const int32_t bytes = GetGraphicBitmapBytes(kIconSheetGraphic + sheet);
    for (int y = 0; y < 16; ++y) {
        // A sheet row holds 16 icons of 8 bytes: icon 35 of a sheet is at row 2, column 3, so its
        // top line starts at 32 * 128 + 24 = 4120.
        const int32_t at = (16 * row + y) * kSheetByteWidth + 8 * column;
        // Rows a short sheet does not hold stay blank.
        if (at + 8 > bytes) break;
        std::memcpy(bitmap + 8 * y, graphic + at, 8);
    }
}

void DrawObjectIcon(int32_t icon, int32_t x, int32_t y) {
    constexpr int32_t kIconBytes = 128;
    // When no memory is had, nothing is drawn or released; otherwise the release below must name
    // the same size.
    uint8_t* bitmap = AllocateGameMemory(kIconBytes, 0);
    if (bitmap == nullptr) return;
    GetObjectIconBitmap(icon, bitmap);
    Rect16 rect{static_cast<int16_t>(x), static_cast<int16_t>(x + 15), static_cast<int16_t>(y),
                static_cast<int16_t>(y + 15)};
    BlitToScreen(bitmap, &rect, kPlanarGroupBytes, -1);
    ReleaseGameMemory(kIconBytes);
}

// Hands the text back unchanged and records nothing.
const char* TraceTag(const char* text) {
    return text;
}
