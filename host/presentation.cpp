// Presentation of the game screen through the screen regions: the layout table, the visible
// list, conversion of the planar screen into 15-bit colour with change hashing, and the copy
// into the window that leaves out whatever a region in front covers.
#include "host/presentation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dungeon/switches.h"
#include "game/game_state.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/palette.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/vbl.h"

ScreenRegion ScreenLayout[kLayoutEntryCount];
uint8_t VisibleRegionList[kVisibleListSize] = {kRegionEndEntry};

// The change hash reads a group's eight bytes in one load, and the pair table stores two
// pixels in one word, both laid out for little-endian hosts.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int32_t kBadCopyModeError = 62453;
constexpr int kDibPixels = kScreenWidth * kScreenHeight;

// The built-in layout: srcX, srcY, width, height, dstX, dstY, copyMode, paletteSelect,
// overlay, id, depth.
constexpr ScreenRegion kBuiltInLayout[kLayoutEntryCount] = {
    {0, 0, 240, 200, 0, 0, 0, 0, 0, 0, 0},          // HFULL_VCENTER
    {40, 0, 240, 200, 0, 0, 0, 0, 0, 1, 1},         // HCENTER_VFULL
    {80, 0, 240, 200, 0, 0, 0, 0, 0, 2, 2},         // PRISON_DOOR
    {0, 0, 64, 29, 0, 0, 1, 0, 0, 3, 6},            // PORTRAIT_A
    {69, 0, 64, 29, 60, 0, 1, 0, 0, 4, 5},          // PORTRAIT_B
    {138, 0, 64, 29, 120, 0, 1, 0, 0, 5, 4},        // PORTRAIT_C
    {207, 0, 64, 29, 180, 0, 1, 0, 0, 6, 3},        // PORTRAIT_D
    {0, 33, 224, 136, 8, 29, 0, 1, 1, 7, 7},        // VIEWPORT
    {233, 32, 87, 43, 0, 169, 0, 1, 0, 8, 8},       // SPELL_CONTROLS
    {233, 77, 87, 45, 102, 167, 0, 0, 0, 9, 9},     // ATTACK_CONTROLS
    {233, 124, 29, 22, 153, 212, 0, 0, 0, 10, 10},  // TURN_LEFT
    {262, 124, 28, 22, 182, 212, 0, 0, 0, 11, 11},  // MOVE_FORWARD
    {290, 124, 30, 22, 210, 212, 0, 0, 0, 12, 12},  // TURN_RIGHT
    {233, 146, 29, 23, 153, 234, 0, 0, 0, 14, 14},  // SLIDE_LEFT
    {262, 146, 28, 23, 182, 234, 0, 0, 0, 13, 13},  // MOVE_BACKWARD
    {290, 146, 30, 23, 210, 234, 0, 0, 0, 15, 15},  // SLIDE_RIGHT
    {0, 169, 153, 30, 0, 212, 0, 0, 0, 16, 16},     // SCROLLING_TEXT
    {0, 169, 240, 30, 0, 180, 0, 0, 0, 18, 16},     // OVERLAPPEDTEXT
    {275, 0, 52, 33, 195, 169, 1, 1, 0, 17, 17},    // MARCHING_ORDER
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 0},             // END
    {0, 0, 240, 200, 0, 0, 0, 0, 0, 20, 0},         // UTILITY_LEFT
    {240, 0, 80, 67, 0, 200, 0, 0, 0, 21, 0},       // UTILITY_RIGHT_TOP
    {240, 67, 80, 67, 80, 200, 0, 0, 0, 22, 0},     // UTILITY_RIGHT_MIDDLE
    {240, 134, 80, 66, 160, 200, 0, 0, 0, 23, 0},   // UTILITY_RIGHT_BOTTOM
};

constexpr const char* kRegionNames[kRegionCount] = {
    "HFULL_VCENTER", "HCENTER_VFULL",  "PRISON_DOOR",    "PORTRAIT_A",     "PORTRAIT_B",
    "PORTRAIT_C",    "PORTRAIT_D",     "VIEWPORT",       "SPELL_CONTROLS", "ATTACK_CONTROLS",
    "TURN_LEFT",     "MOVE_FORWARD",   "TURN_RIGHT",     "MOVE_BACKWARD",  "SLIDE_LEFT",
    "SLIDE_RIGHT",   "SCROLLING_TEXT", "MARCHING_ORDER", "OVERLAPPEDTEXT", "END",
};

// Source column of each column of a squeezed portrait row.
constexpr uint8_t kSqueezeSource[kSqueezedWidth] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 46, 47, 48, 49, 50, 53, 54, 55, 56, 57, 60, 61, 62, 63, 58, 59,
};

struct PresentationState {
    uint16_t lastPalette[2][16];
    bool dirty[2];
    int32_t lastMode;
    bool fullRepaint;
    bool planeTablesBuilt;
    bool drewSomething;
};
PresentationState state;

uint32_t planeTables[4][256];
uint16_t displayPalette[16];
// The display colours of two pixels, the left one in the low half (the program runs on
// little-endian hosts only, see game/game_state.h).
uint32_t pairTable[256];
bool pairTableValid = false;
// The converted picture of one region, `dibPitch` pixels a row.
uint16_t dib[kDibPixels];
int dibPitch = kScreenWidth;

PresentationSources sources;
const PresentationOutput* output = nullptr;

// The part of a region that lies inside the 320x200 screen. Layout values that reach past
// the screen's right or bottom edge (the built-in marching order does) are cut there, so
// nothing is ever read outside the screen.
int EffectiveWidth(const ScreenRegion& r) {
    if (r.srcX < 0 || r.srcX >= kScreenWidth || r.width <= 0) return 0;
    return r.width < kScreenWidth - r.srcX ? r.width : kScreenWidth - r.srcX;
}
int EffectiveHeight(const ScreenRegion& r) {
    if (r.srcY < 0 || r.srcY >= kScreenHeight || r.height <= 0) return 0;
    return r.height < kScreenHeight - r.srcY ? r.height : kScreenHeight - r.srcY;
}

bool IsTextRegion(const ScreenRegion& r) {
    return r.id == static_cast<uint8_t>(RegionId::SCROLLING_TEXT) ||
           r.id == static_cast<uint8_t>(RegionId::OVERLAPPEDTEXT);
}

int VisibleCount() {
    int n = 0;
    while (n < kVisibleListSize - 1 && VisibleRegionList[n] != kRegionEndEntry &&
           VisibleRegionList[n] < kLayoutEntryCount)
        ++n;
    return n;
}

char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameNameCaseBlind(const char* a, const char* b) {
    while (*a != 0 && UpperCase(*a) == UpperCase(*b)) {
        ++a;
        ++b;
    }
    return *a == 0 && *b == 0;
}

void BuildPlaneTables() {
    for (int p = 0; p < 4; ++p) {
        for (int v = 0; v < 256; ++v) {
            uint32_t entry = 0;
            for (int k = 0; k < 8; ++k)
                if (v & (1 << k)) entry |= static_cast<uint32_t>(1u << p) << (4 * (7 - k));
            planeTables[p][v] = entry;
        }
    }
    state.planeTablesBuilt = true;
}

bool CopyPaletteIfChanged(uint16_t* last, const uint16_t* palette) {
    bool changed = false;
    for (int i = 0; i < 16; ++i) {
        if (last[i] != palette[i]) {
            changed = true;
            last[i] = palette[i];
        }
    }
    return changed;
}

// The columns of a region in the screen's 16-pixel groups: the first group, how many, and
// the pixel offset of the region's first column inside the first group.
struct GroupSpan {
    int first;
    int count;
    int offset;
};
GroupSpan SpanOf(const ScreenRegion& r, int width) {
    const int first = r.srcX >> 4;
    return {first, ((r.srcX + width - 1) >> 4) - first + 1, r.srcX & 15};
}

// The bits of pixels a to b (0 to 15) of a group in all four planes, as a little-endian load
// of the group's eight bytes sees them: byte 2p holds pixels 0-7 of plane p (bit 7 the
// leftmost), byte 2p + 1 pixels 8-15.
uint64_t GroupMask(int a, int b) {
    const uint32_t bigEndian = (0xFFFFu >> a) & (0xFFFFu << (15 - b));
    const uint64_t plane = ((bigEndian >> 8) & 0xFF) | ((bigEndian & 0xFF) << 8);
    return plane * 0x0001000100010001ull;
}

// The change check of a region: the plane bytes of its pixels, each row's groups masked to the
// region's columns, are compared with a copy taken when the region was last converted. A
// region never converted compares with zeros, so a region of colour 0 counts as unchanged.
struct RegionCopy {
    ScreenRegion taken;  // the geometry the copy was taken with (srcX, srcY, width, height)
    bool valid;
    int32_t groups;  // per row
    uint64_t bytes[kScreenBytes / 8];
};
RegionCopy regionCopies[kLayoutEntryCount];
// The screen as a presentation that found nothing changed saw it, and which regions' copies
// agree with it over their rectangles (those that presentation checked): while the screen
// equals it, those regions are unchanged without a look. It is taken only at such a quiet
// frame, so that frames that change all the time never pay for it.
uint8_t lastScreen[kScreenBytes];
bool lastScreenValid = false;
bool copyMatchesLastScreen[kLayoutEntryCount];
int64_t copiesTaken = 0;

// The groups of one region's rows, and the masks of the first and last group.
struct RegionGroups {
    int width, height;
    GroupSpan span;
    uint64_t firstMask, lastMask;
};
RegionGroups GroupsOf(const ScreenRegion& r) {
    RegionGroups g{};
    g.width = EffectiveWidth(r);
    g.height = EffectiveHeight(r);
    if (g.width == 0 || g.height == 0) return g;
    g.span = SpanOf(r, g.width);
    const int lastPixel = (g.span.offset + g.width - 1) - 16 * (g.span.count - 1);
    g.firstMask = GroupMask(g.span.offset, g.span.count == 1 ? lastPixel : 15);
    g.lastMask = g.span.count == 1 ? g.firstMask : GroupMask(0, lastPixel);
    return g;
}

bool SameGeometry(const ScreenRegion& a, const ScreenRegion& b) {
    return a.srcX == b.srcX && a.srcY == b.srcY && a.width == b.width && a.height == b.height;
}

// Eight bytes at p, as a little-endian word.
inline uint64_t Load64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Two groups at once (the compilers turn this into one 16-byte operation).
typedef uint64_t GroupPair __attribute__((vector_size(16)));
inline GroupPair LoadPair(const void* p) {
    GroupPair v;
    std::memcpy(&v, p, 16);
    return v;
}

const uint8_t* FirstGroupOf(const uint8_t* screen, const ScreenRegion& r, const RegionGroups& g) {
    return screen + g.span.first * 8 + r.srcY * kScreenRowBytes;
}

// True when the region's masked plane bytes differ from its copy (or, with no copy, from 0).
bool RegionChanged(const uint8_t* screen, const ScreenRegion& r, const RegionGroups& g) {
    const RegionCopy& copy = regionCopies[&r - ScreenLayout];
    if (copy.valid && !SameGeometry(copy.taken, r)) return true;
    if (g.width == 0 || g.height == 0) return copy.valid && copy.groups != 0;
    const int count = g.span.count;
    const int last = count - 1;
    const uint8_t* row = FirstGroupOf(screen, r, g);
    if (copy.valid) {
        // The copy holds the rows' whole groups: when they are all the same, so are the
        // region's columns. Only a difference needs the masks. A changed region is mostly
        // seen within its first rows, so the rows are taken eight at a time.
        const uint64_t* old = copy.bytes;
        const int pairs = count / 2;
        bool differs = false;
        for (int y = 0; y < g.height && !differs; y += 8) {
            GroupPair diff = {0, 0};
            uint64_t odd = 0;
            const int end = std::min(g.height, y + 8);
            for (int k = y; k < end; ++k, row += kScreenRowBytes, old += count) {
                for (int i = 0; i < pairs; ++i)
                    diff |= LoadPair(row + 16 * i) ^ LoadPair(old + 2 * i);
                if (count & 1) odd |= Load64(row + 8 * last) ^ old[last];
            }
            differs = (diff[0] | diff[1] | odd) != 0;
        }
        if (!differs) return false;
        if (g.firstMask == ~uint64_t{0} && g.lastMask == ~uint64_t{0}) return true;
        row = FirstGroupOf(screen, r, g);
    }
    static constexpr uint64_t kZeros[kScreenRowBytes / 8] = {};
    const uint64_t* old = copy.valid ? copy.bytes : kZeros;
    for (int y = 0; y < g.height; ++y, row += kScreenRowBytes) {
        uint64_t diff = ((Load64(row) ^ old[0]) & g.firstMask) |
                        ((Load64(row + 8 * last) ^ old[last]) & g.lastMask);
        for (int i = 1; i < last; ++i) diff |= Load64(row + 8 * i) ^ old[i];
        if (diff != 0) return true;
        if (copy.valid) old += count;
    }
    return false;
}

// Takes the copy that the next change check compares with: the whole groups of its rows.
void TakeRegionCopy(const uint8_t* screen, const ScreenRegion& r, const RegionGroups& g) {
    RegionCopy& copy = regionCopies[&r - ScreenLayout];
    ++copiesTaken;
    copy.taken = r;
    copy.valid = true;
    copy.groups = (g.width == 0 || g.height == 0) ? 0 : g.span.count;
    if (copy.groups == 0) return;
    const uint8_t* row = FirstGroupOf(screen, r, g);
    uint64_t* to = copy.bytes;
    const int count = copy.groups;
    for (int y = 0; y < g.height; ++y, row += kScreenRowBytes, to += count) {
        int i = 0;
        for (; i + 2 <= count; i += 2) {
            const GroupPair pair = LoadPair(row + 8 * i);
            std::memcpy(to + i, &pair, 16);
        }
        if (i < count) to[i] = Load64(row + 8 * i);
    }
}

void Blit(int sx, int sy, int x, int y, int w, int h) {
    // Keep to the window's client area.
    if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        h += y;
        y = 0;
    }
    if (x + w > kPresentationClientWidth) w = kPresentationClientWidth - x;
    if (y + h > kPresentationClientHeight) h = kPresentationClientHeight - y;
    if (w < 1 || h < 1) return;
    const uint16_t* pixels = dib + sy * dibPitch + sx;
    if (output != nullptr && output->blit != nullptr)
        output->blit(pixels, dibPitch, x, y, w, h);
    else
        PlatformBlit(pixels, dibPitch, x, y, w, h);
    state.drewSomething = true;
}

void FillWindowBlack() {
    if (output != nullptr && output->fillBlack != nullptr)
        output->fillBlack();
    else
        PlatformFillRect(0, 0, kPresentationClientWidth, kPresentationClientHeight, 0);
    state.drewSomething = true;
}

// Copies w x h pixels at (sx, sy) of the picture to (x, y) of the window, leaving out every
// part that a region at list position k or later covers.
void BlitUncovered(int sx, int sy, int x, int y, int w, int h, int k) {
    if (w < 1 || h < 1) return;
    const int count = VisibleCount();
    for (int j = k; j < count; ++j) {
        const ScreenRegion& c = ScreenLayout[VisibleRegionList[j]];
        const int cw = EffectiveWidth(c);
        const int ch = EffectiveHeight(c);
        if (cw == 0 || ch == 0) continue;
        const int cx1 = c.dstX, cx2 = c.dstX + cw - 1;
        const int cy1 = c.dstY, cy2 = c.dstY + ch - 1;
        if (cx2 < x || cx1 > x + w - 1 || cy2 < y || cy1 > y + h - 1) continue;
        // Left of the covering region, all rows.
        if (cx1 > x) BlitUncovered(sx, sy, x, y, cx1 - x, h, j + 1);
        // Right of it, all rows.
        if (cx2 < x + w - 1)
            BlitUncovered(sx + (cx2 + 1 - x), sy, cx2 + 1, y, x + w - 1 - cx2, h, j + 1);
        const int mx1 = x > cx1 ? x : cx1;
        const int mx2 = (x + w - 1) < cx2 ? (x + w - 1) : cx2;
        // Below it, within its columns.
        if (cy2 < y + h - 1)
            BlitUncovered(sx + (mx1 - x), sy + (cy2 + 1 - y), mx1, cy2 + 1, mx2 - mx1 + 1,
                          y + h - 1 - cy2, j + 1);
        // Above it, within its columns.
        if (cy1 > y) BlitUncovered(sx + (mx1 - x), sy, mx1, y, mx2 - mx1 + 1, cy1 - y, j + 1);
        return;
    }
    Blit(sx, sy, x, y, w, h);
}

// The colour indices of a group's 16 pixels as eight nibble pairs, pixel 2j in the low nibble
// of byte j, from one load of the group's eight bytes.
inline uint64_t GroupNibbles(const uint8_t* group) {
    const uint64_t v = Load64(group);
    const uint32_t *t0 = planeTables[0], *t1 = planeTables[1], *t2 = planeTables[2],
                   *t3 = planeTables[3];
    const uint32_t left =
        t0[v & 0xFF] | t1[(v >> 16) & 0xFF] | t2[(v >> 32) & 0xFF] | t3[(v >> 48) & 0xFF];
    const uint32_t right =
        t0[(v >> 8) & 0xFF] | t1[(v >> 24) & 0xFF] | t2[(v >> 40) & 0xFF] | t3[v >> 56];
    return left | static_cast<uint64_t>(right) << 32;
}

// Converts `count` groups of each of `rows` screen rows into display colours (`pitch` pixels a
// row of out), two pixels a lookup.
void ConvertRowsByPairs(const uint8_t* screenRow, int rows, int count, uint16_t* out, int pitch) {
    for (int y = 0; y < rows; ++y, screenRow += kScreenRowBytes) {
        const uint8_t* group = screenRow;
        uint16_t* to = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int g = 0; g < count; ++g, group += 8, to += 16) {
            const uint64_t c = GroupNibbles(group);
            for (int k = 0; k < 4; ++k) {
                const uint64_t four = pairTable[(c >> (16 * k)) & 0xFF] |
                                      static_cast<uint64_t>(pairTable[(c >> (16 * k + 8)) & 0xFF])
                                          << 32;
                std::memcpy(to + 4 * k, &four, 8);
            }
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QVF_PRESENTATION_SSSE3 1
// All ones in the bytes of the pixels whose bit of one plane is set.
__attribute__((target("ssse3"))) inline __m128i PixelsOfPlane(__m128i planes, __m128i spread,
                                                              __m128i bitOfPixel) {
    const __m128i bits = _mm_and_si128(_mm_shuffle_epi8(planes, spread), bitOfPixel);
    return _mm_cmpeq_epi8(bits, bitOfPixel);
}

// The same sixteen pixels at a time with byte shuffles: each plane's two bytes are spread over
// the sixteen pixels, each pixel's bit of it picked out, and the indices looked up in the
// palette's low and high bytes.
__attribute__((target("ssse3"))) void ConvertRowsByShuffles(const uint8_t* screenRow, int rows,
                                                            int count, uint16_t* out, int pitch) {
    uint8_t low[16], high[16];
    for (int c = 0; c < 16; ++c) {
        low[c] = static_cast<uint8_t>(displayPalette[c]);
        high[c] = static_cast<uint8_t>(displayPalette[c] >> 8);
    }
    const __m128i paletteLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i paletteHigh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    // Pixel x of a group is bit 7 - (x & 7) of the plane's byte x / 8.
    const __m128i bitOfPixel =
        _mm_setr_epi8(static_cast<char>(0x80), 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                      static_cast<char>(0x80), 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i spread1 = _mm_setr_epi8(2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m128i spread2 = _mm_setr_epi8(4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5);
    const __m128i spread3 = _mm_setr_epi8(6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7);
    auto plane = [bitOfPixel](__m128i planes, __m128i spread) {
        return PixelsOfPlane(planes, spread, bitOfPixel);
    };
    for (int y = 0; y < rows; ++y, screenRow += kScreenRowBytes) {
        const uint8_t* group = screenRow;
        uint16_t* to = out + static_cast<ptrdiff_t>(y) * pitch;
        for (int g = 0; g < count; ++g, group += 8, to += 16) {
            const __m128i planes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(group));
            const __m128i indices =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(plane(planes, spread0), _mm_set1_epi8(1)),
                                          _mm_and_si128(plane(planes, spread1), _mm_set1_epi8(2))),
                             _mm_or_si128(_mm_and_si128(plane(planes, spread2), _mm_set1_epi8(4)),
                                          _mm_and_si128(plane(planes, spread3), _mm_set1_epi8(8))));
            const __m128i lo = _mm_shuffle_epi8(paletteLow, indices);
            const __m128i hi = _mm_shuffle_epi8(paletteHigh, indices);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(lo, hi));
        }
    }
}

bool CanShuffleBytes() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
const bool canShuffleBytes = CanShuffleBytes();
#endif

bool shuffleAllowed = true;

void ConvertRows(const uint8_t* screenRow, int rows, int count, uint16_t* out, int pitch) {
#ifdef QVF_PRESENTATION_SSSE3
    if (canShuffleBytes && shuffleAllowed) {
        ConvertRowsByShuffles(screenRow, rows, count, out, pitch);
        return;
    }
#endif
    ConvertRowsByPairs(screenRow, rows, count, out, pitch);
}

void ConvertRegion(const uint8_t* screen, bool screenUnchanged, int n, const uint16_t* palette,
                   bool forced, const ViewportOverlayView* overlay) {
    const ScreenRegion& r = ScreenLayout[VisibleRegionList[n]];
    const int entry = VisibleRegionList[n];
    bool overlayChanged = false;
    if (overlay != nullptr && overlay->changed != nullptr) {
        overlayChanged = *overlay->changed;
        *overlay->changed = false;
    }
    const bool known = screenUnchanged && copyMatchesLastScreen[entry] &&
                       SameGeometry(regionCopies[entry].taken, r);
    const RegionGroups groups = GroupsOf(r);
    if (!forced && !overlayChanged && (known || !RegionChanged(screen, r, groups))) return;
    TakeRegionCopy(screen, r, groups);
    uint16_t rgb[16];
    BuildRGB555Palette(palette, rgb);
    if (!pairTableValid || std::memcmp(rgb, displayPalette, sizeof rgb) != 0) {
        std::memcpy(displayPalette, rgb, sizeof rgb);
        for (int b = 0; b < 256; ++b)
            pairTable[b] = displayPalette[b & 15] | static_cast<uint32_t>(displayPalette[b >> 4])
                                                        << 16;
        pairTableValid = true;
    }

    const int width = EffectiveWidth(r);
    const int height = EffectiveHeight(r);
    if (width == 0 || height == 0) return;
    // Whole groups are converted; the region's first column lies `offset` pixels into the
    // picture's rows. The squeeze reads 64 columns from there.
    const GroupSpan span = SpanOf(r, width);
    dibPitch = 16 * span.count;
    if (r.copyMode == 1 && dibPitch < span.offset + 64) dibPitch = span.offset + 64;
    const bool blend =
        overlay != nullptr && overlay->indices != nullptr && overlay->blendTable != nullptr;
    if (blend && overlay->buildBlendTable != nullptr) overlay->buildBlendTable(palette);
    // The overlay lies over the region's first rows; the rest are converted as they are.
    const int blendRows = blend ? std::min(height, kOverlayHeight) : 0;
    ConvertRows(screen + (r.srcY + blendRows) * kScreenRowBytes + span.first * 8,
                height - blendRows, span.count, dib + blendRows * dibPitch, dibPitch);
    for (int y = 0; y < blendRows; ++y) {
        const uint8_t* group = screen + (r.srcY + y) * kScreenRowBytes + span.first * 8;
        uint16_t* out = dib + y * dibPitch;
        // The overlay's rows are stored bottom row first; it covers 224 columns.
        const uint8_t* o = overlay->indices + (kOverlayHeight - 1 - y) * kOverlayWidth;
        for (int g = 0; g < span.count; ++g, group += 8, out += 16) {
            const uint64_t colours = GroupNibbles(group);
            for (int k = 0; k < 16; ++k) {
                const int colour = static_cast<int>((colours >> (4 * k)) & 15);
                const int x = 16 * g + k - span.offset;  // column in the region
                out[k] = (x >= 0 && x < kOverlayWidth) ? overlay->blendTable[colour + 16 * o[x]]
                                                       : displayPalette[colour];
            }
        }
    }

    int imageWidth;
    if (r.copyMode == 0) {
        imageWidth = width;
    } else if (r.copyMode == 1) {
        for (int y = 0; y < height; ++y) SqueezePortraitColumns(dib + y * dibPitch + span.offset);
        imageWidth = SqueezedImageWidth(width);
    } else {
        SystemError(kBadCopyModeError, nullptr);
        return;
    }
    BlitUncovered(span.offset, 0, r.dstX, r.dstY, imageWidth, height, n + 1);
}

}  // namespace

void ResetPresentation() {
    std::memcpy(ScreenLayout, kBuiltInLayout, sizeof ScreenLayout);
    for (RegionCopy& copy : regionCopies) copy.valid = false;
    lastScreenValid = false;
    std::memset(VisibleRegionList, kRegionEndEntry, sizeof VisibleRegionList);
    const bool built = state.planeTablesBuilt;
    state = PresentationState{};
    state.planeTablesBuilt = built;
    DisplayMode = kDisplayModeNone;
}

namespace {
// The layout table holds the built-in layout before anything runs.
struct LayoutInitialiser {
    LayoutInitialiser() {
        ResetPresentation();
        BuildColourTables();
    }
} layoutInitialiser;
}  // namespace

void SetPresentationSources(const PresentationSources& newSources) {
    sources = newSources;
}
void SetPresentationOutput(const PresentationOutput* newOutput) {
    output = newOutput;
}
void AllowShuffleConversion(bool allowed) {
    shuffleAllowed = allowed;
}

void SetPalette(const void* colours) {
    const uint8_t* p = static_cast<const uint8_t*>(colours);
    uint16_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = ReadLE16(p + 2 * i);
    SetScreenPalette(palette);
}

// The screen palette is the current palette that the fades step (render/palette.h).
void SetScreenPalette(const uint16_t* colours) {
    if (colours != CurrentAtariPalette)
        std::memmove(CurrentAtariPalette, colours, sizeof CurrentAtariPalette);
}
const uint16_t* GetScreenPalette() {
    return CurrentAtariPalette;
}

void RequestFullRepaint() {
    state.fullRepaint = true;
}

uint16_t AtariColourToRGB555(uint16_t c) {
    // A 3-bit channel c gives c x 31 / 7 (integer division).
    static constexpr uint8_t kLevels[8] = {0, 4, 8, 13, 17, 22, 26, 31};
    return static_cast<uint16_t>(kLevels[(c >> 8) & 7] * 1024 + kLevels[(c >> 4) & 7] * 32 +
                                 kLevels[c & 7]);
}

void BuildRGB555Palette(const uint16_t* atariPalette, uint16_t* out) {
    for (int i = 0; i < 16; ++i) out[i] = AtariColourToRGB555(atariPalette[i]);
}

void SqueezePortraitColumns(uint16_t* row) {
    // Columns 0 to 43, 58 and 59 stay; the rest close up (see kSqueezeSource).
    std::memmove(row + 44, row + 46, 5 * sizeof *row);
    std::memmove(row + 49, row + 53, 5 * sizeof *row);
    std::memmove(row + 54, row + 60, 4 * sizeof *row);
}

int SqueezedImageWidth(int width) {
    int n = 0;
    while (n < kSqueezedWidth && kSqueezeSource[n] < width) ++n;
    return n;
}

bool SetDisplayRegion(const char* name, const DisplayRegionValues& v) {
    if (name == nullptr) return false;
    int id = -1;
    for (int i = 0; i < kRegionEndEntry; ++i)
        if (SameNameCaseBlind(name, kRegionNames[i])) id = i;
    if (id < 0) return false;
    auto inRange = [](int32_t value, int32_t low, int32_t high) {
        return value >= low && value <= high;
    };
    if (!inRange(v.srcX, 0, 319) || !inRange(v.srcY, 0, 199) || !inRange(v.dstX, 0, 4096) ||
        !inRange(v.dstY, 0, 4096) || !inRange(v.width, 0, 320) || !inRange(v.height, 0, 200) ||
        !inRange(v.copyMode, 0, 1) || !inRange(v.paletteSelect, 0, 1) ||
        !inRange(v.overlay, 0, 1) || !inRange(v.depth, 0, 17))
        return false;
    for (ScreenRegion& r : ScreenLayout) {
        if (r.id != id) continue;
        r.srcX = static_cast<int16_t>(v.srcX);
        r.srcY = static_cast<int16_t>(v.srcY);
        r.dstX = static_cast<int16_t>(v.dstX);
        r.dstY = static_cast<int16_t>(v.dstY);
        r.width = static_cast<int16_t>(v.width);
        r.height = static_cast<int16_t>(v.height);
        r.copyMode = static_cast<int16_t>(v.copyMode);
        r.paletteSelect = static_cast<int16_t>(v.paletteSelect);
        r.overlay = static_cast<int16_t>(v.overlay);
        r.depth = static_cast<uint8_t>(v.depth);
        return true;
    }
    return false;
}

void SelectVisibleRegions(uint8_t* list) {
    using R = RegionId;
    static constexpr R kGameSet[13] = {
        R::PORTRAIT_A,     R::PORTRAIT_B,      R::PORTRAIT_C,  R::PORTRAIT_D,   R::VIEWPORT,
        R::SPELL_CONTROLS, R::ATTACK_CONTROLS, R::TURN_LEFT,   R::MOVE_FORWARD, R::TURN_RIGHT,
        R::SLIDE_LEFT,     R::MOVE_BACKWARD,   R::SLIDE_RIGHT,
    };
    int n = 0;
    switch (DisplayMode) {
        case kDisplayModeTitle:
        case kDisplayModeDialogOnClearScreen:
        case kDisplayModeDeadScreen:
        case kDisplayModeTimedPicture:
            list[n++] = static_cast<uint8_t>(R::HCENTER_VFULL);
            break;
        case kDisplayModeDialogOverScreen:
        case kDisplayModePlay:
        case kDisplayModeInventory:
        case kDisplayModeSleep:
            for (R id : kGameSet) list[n++] = static_cast<uint8_t>(id);
            list[n++] =
                static_cast<uint8_t>(OverlappedText != 0 ? R::OVERLAPPEDTEXT : R::SCROLLING_TEXT);
            list[n++] = static_cast<uint8_t>(R::MARCHING_ORDER);
            break;
        case kDisplayModeEntrance:
            list[n++] = static_cast<uint8_t>(R::PRISON_DOOR);
            break;
        case kDisplayModeUtility:
            list[n++] = static_cast<uint8_t>(R::UTILITY_LEFT);
            list[n++] = static_cast<uint8_t>(R::UTILITY_RIGHT_TOP);
            list[n++] = static_cast<uint8_t>(R::UTILITY_RIGHT_MIDDLE);
            list[n++] = static_cast<uint8_t>(R::UTILITY_RIGHT_BOTTOM);
            break;
        default:
            list[n++] = static_cast<uint8_t>(R::HFULL_VCENTER);
            break;
    }
    list[n] = kRegionEndEntry;
    // Ids to table entry numbers: the first entry that carries the id.
    uint8_t entryOfId[256];
    for (int i = 0; i < n; ++i) entryOfId[list[i]] = kRegionEndEntry + 1;
    for (int e = kLayoutEntryCount - 1; e >= 0; --e)
        entryOfId[ScreenLayout[e].id] = static_cast<uint8_t>(e);
    for (int i = 0; i < n; ++i) {
        if (entryOfId[list[i]] != kRegionEndEntry + 1) list[i] = entryOfId[list[i]];
    }
}

void SortRegionsByDepth() {
    const int count = VisibleCount();
    for (int i = 1; i < count; ++i) {
        const uint8_t entry = VisibleRegionList[i];
        int j = i;
        while (j > 0 && ScreenLayout[VisibleRegionList[j - 1]].depth < ScreenLayout[entry].depth) {
            VisibleRegionList[j] = VisibleRegionList[j - 1];
            --j;
        }
        VisibleRegionList[j] = entry;
    }
}

void SwapTextRegionOrder() {
    int t = 0, m = 0;
    int end = 0;
    while (end < kRegionCount && ScreenLayout[end].id != kRegionEndEntry) ++end;
    for (int i = 0; i < end; ++i) {
        const ScreenRegion& r = ScreenLayout[i];
        if (IsTextRegion(r)) t = r.depth;
        if (r.depth > m) m = r.depth;
    }
    for (int i = 0; i < end; ++i) {
        ScreenRegion& r = ScreenLayout[i];
        // Depths stay within a byte: a region already at the front (or back) stays there.
        if (t != 0) {
            r.depth = IsTextRegion(r) ? 0 : static_cast<uint8_t>(r.depth < 255 ? r.depth + 1 : 255);
        } else {
            r.depth = IsTextRegion(r) ? static_cast<uint8_t>(m)
                                      : static_cast<uint8_t>(r.depth > 0 ? r.depth - 1 : 0);
        }
    }
    SortRegionsByDepth();
    RequestFullRepaint();
}

void MapWindowPointToGame(int32_t x, int32_t y, int32_t* gameX, int32_t* gameY) {
    for (int n = VisibleCount() - 1; n >= 0; --n) {
        const ScreenRegion& r = ScreenLayout[VisibleRegionList[n]];
        if (x >= r.dstX && x < r.dstX + EffectiveWidth(r) && y >= r.dstY &&
            y < r.dstY + EffectiveHeight(r)) {
            *gameX = r.srcX + x - r.dstX;
            *gameY = r.srcY + y - r.dstY;
            return;
        }
    }
    *gameX = 0;
    *gameY = 200;
}

bool IsPortraitHandPoint(int32_t gameX, int32_t gameY) {
    for (int e = 3; e <= 6; ++e) {
        const ScreenRegion& r = ScreenLayout[e];
        if (gameX >= r.srcX + 40 && gameX <= r.srcX + 59 && gameY >= r.srcY &&
            gameY <= r.srcY + r.height - 1)
            return true;
    }
    return false;
}

bool IsTextRegionPoint(int32_t gameX, int32_t gameY) {
    for (int n = VisibleCount() - 1; n >= 0; --n) {
        const ScreenRegion& r = ScreenLayout[VisibleRegionList[n]];
        if (gameX >= r.srcX && gameX < r.srcX + EffectiveWidth(r) && gameY >= r.srcY &&
            gameY < r.srcY + EffectiveHeight(r))
            return IsTextRegion(r);
    }
    return false;
}

// The planar bitmap shown: scratch buffer 1, or the screen bitmap while none is installed (the
// title draws on the screen with scratch buffer 1 set to none).
static const uint8_t* PresentedScreen() {
    const uint8_t* installed = InstalledScratchBuffer1();
    return installed != nullptr ? installed : GetScreenBitmap();
}

void PaintGameScreen() {
    if (!state.planeTablesBuilt) BuildPlaneTables();
    SelectVisibleRegions(VisibleRegionList);
    SortRegionsByDepth();

    // In fast play the screen is shown only on every 16th tick.
    if (VBLMultiplier != 1 && VBLMultiplier != 99 && d.Time % 16 != 0) return;

    uint16_t mainPalette[16], viewPalette[16];
    const uint16_t* palettes[2] = {CurrentAtariPalette, CurrentAtariPalette};
    if (d.CurrentPalette != 0) {
        std::memcpy(mainPalette, d.MainPalette, sizeof mainPalette);
        std::memcpy(viewPalette, d.ViewPalette, sizeof viewPalette);
        SetScreenPalette(mainPalette);
        palettes[0] = mainPalette;
        palettes[1] = viewPalette;
    }
    const bool modeChanged = DisplayMode != state.lastMode;
    for (int i = 0; i < 2; ++i) {
        const bool changed = CopyPaletteIfChanged(state.lastPalette[i], palettes[i]);
        state.dirty[i] = changed || state.fullRepaint || modeChanged;
    }
    state.drewSomething = false;
    if (modeChanged) FillWindowBlack();
    state.fullRepaint = false;
    state.lastMode = DisplayMode;

    const uint8_t* screen =
        sources.planarScreen != nullptr ? sources.planarScreen() : PresentedScreen();
    if (screen == nullptr) return;
    const ViewportOverlayView* overlay =
        (OverlayActive && DisplayMode == kDisplayModePlay && sources.viewportOverlay != nullptr)
            ? sources.viewportOverlay()
            : nullptr;
    const bool screenUnchanged =
        lastScreenValid && std::memcmp(screen, lastScreen, sizeof lastScreen) == 0;
    lastScreenValid = screenUnchanged;
    const int64_t copiesBefore = copiesTaken;
    const int count = VisibleCount();
    for (int n = 0; n < count; ++n) {
        const ScreenRegion& r = ScreenLayout[VisibleRegionList[n]];
        const int select = r.paletteSelect != 0 ? 1 : 0;
        ConvertRegion(screen, screenUnchanged, n, state.lastPalette[select], state.dirty[select],
                      r.overlay != 0 ? overlay : nullptr);
    }
    if (!screenUnchanged && copiesTaken == copiesBefore) {
        // A quiet frame: every visible region's copy agrees with the screen.
        std::memcpy(lastScreen, screen, sizeof lastScreen);
        lastScreenValid = true;
        for (bool& matches : copyMatchesLastScreen) matches = false;
        for (int n = 0; n < count; ++n) copyMatchesLastScreen[VisibleRegionList[n]] = true;
    }
    if (state.drewSomething) {
        if (output != nullptr && output->present != nullptr)
            output->present();
        else
            PlatformPresent();
    }
}
