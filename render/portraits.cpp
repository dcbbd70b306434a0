/*
 * Turns 16-colour bitmap sections into 32 x 29 planar portraits and loads the 256-colour viewport
 * overlay with the tables that mix it into the game picture. A portrait request looks in the cache
 * first; a miss reads a section, converts it, checks its size and caches the result or a drawn
 * default. The overlay side shares one global state: selecting an id loads pixels and palette into
 * it, and a separate call then fills the blend table from that palette and the stored percentage.
 */
#include "render/portraits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dungeon/switches.h"
#include "render/colour_tables.h"
#include "render/extra_graphics.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/playback.h"

namespace {

constexpr int kPortraitSectionType = 1;
constexpr int kPortraitMinimumBytes = 58;
constexpr int kBitmapErrorCode = 13276;
constexpr int kBmpHeaderBytes = 54;
constexpr int32_t kMaxBitmapSide = 4096;  // larger sides are refused as damage

struct PortraitNode {
    int32_t id;
    std::unique_ptr<PortraitNode> next;
    uint8_t portrait[kPortraitBytes];
};
std::unique_ptr<PortraitNode> cache;  // newest first

// The default portrait: a face-like oval of colour 8 on colour 0 with eyes of colour 15.
const uint8_t* DefaultPortrait() {
    static uint8_t picture[kPortraitBytes];
    static bool made = false;
    if (!made) {
        made = true;
        for (int y = 0; y < kPortraitHeight; ++y)
            for (int x = 0; x < kPortraitWidth; ++x) {
                const int dx = x - 16, dy = y - 14;
                // An ellipse centred on column 16, row 14 with half-axes 12 and 14: (28, 14) gives
                // 144 * 196 and is inside, (29, 14) gives 169 * 196 and is not.
                int colour = dx * dx * 196 + dy * dy * 144 <= 196 * 144 ? 8 : 0;
                if (y == 10 && (x == 11 || x == 12 || x == 19 || x == 20)) colour = 15;
                for (int k = 0; k < 4; ++k)
                    if (colour & (1 << k)) {
                        // A row is two groups of 16 pixels, each group four big-endian plane
                        // words. The eye pixel at x 19, y 10 is group 1, bit 12, so it sets 0x10
                        // in the first byte of the words at 160 + 8 + 2 * k.
                        uint8_t* word = picture + 16 * y + 8 * (x / 16) + 2 * k;
                        const int bit = 15 - x % 16;
                        word[bit >= 8 ? 0 : 1] |= static_cast<uint8_t>(1 << (bit % 8));
                    }
            }
    }
    return picture;
}

}  // namespace

// A running playback suppresses only the message box; a fatal error is still raised.
void ReportBitmapError(const char* fileName, const char* message, int32_t fatal) {
    if (!PlaybackFileIsOpen()) {
        char text[256];
        std::snprintf(text, sizeof text, "Bitmap file error - filename = %s\n%s", fileName,
                      message);
        ShowMessageBox(text, "Error", MB_FLAG_OK);
    }
    if (fatal) SystemError(kBitmapErrorCode, "");
}

bool ConvertPortraitBitmap(const uint8_t* bmp, int32_t size, BitmapDescriptor* out,
                           const char** problem) {
    *problem = nullptr;
    if (size < kBmpHeaderBytes || ReadLE16(bmp) != 0x4D42) {
        *problem = "That does not look like a bitmap file";
        return false;
    }
    if (ReadLE16(bmp + 28) != 4) {
        *problem = "That is not a 16-color bitmap";
        return false;
    }
    const int32_t width = static_cast<int32_t>(ReadLE32(bmp + 18));
    const int32_t height = static_cast<int32_t>(ReadLE32(bmp + 22));
    int32_t colours = static_cast<int32_t>(ReadLE32(bmp + 46));
    // The count serves only to find the pixels, which follow the palette's 4-byte entries.
    if (colours == 0) colours = 16;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        colours < 0 || colours > 16) {
        *problem = "Not enough pixel data";
        return false;
    }
    const int64_t rowBytes = (width + 1) / 2;
    // A 32 x 29 portrait with 16 colours has rows of 16 bytes and pixels from 54 + 64 = 118, so it
    // needs 118 + 464 = 582 bytes.
    const int64_t pixelsAt = kBmpHeaderBytes + 4 * static_cast<int64_t>(colours);
    if (pixelsAt + height * rowBytes > size) {
        *problem = "Not enough pixel data";
        return false;
    }
    // Output rows are whole groups of 8 bytes: width 32 gives 16, width 33 gives 24. *out is first
    // touched after the last check, so a refused bitmap leaves it as it was.
    const int32_t outRow = (width + 15) / 16 * 8;
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(outRow) * height, 0);
    for (int32_t r = 0; r < height; ++r) {
        // The file's last row is output row 0.
        const uint8_t* row = bmp + pixelsAt + (height - 1 - r) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t b = row[x / 2];
            const int colour = x % 2 == 0 ? b >> 4 : b & 15;
            const int bit = 15 - x % 16;
            for (int k = 0; k < 4; ++k)
                if (colour & (1 << k)) {
                    uint8_t* word =
                        &out->pixels[static_cast<size_t>(outRow) * r + 8 * (x / 16) + 2 * k];
                    word[bit >= 8 ? 0 : 1] |= static_cast<uint8_t>(1 << (bit % 8));
                }
        }
    }
    return true;
}

int32_t LoadPortraitBitmap(int32_t id, BitmapDescriptor* out, int32_t report, int32_t fatal) {
    int32_t size = 0;
    uint8_t* section =
        ReadExtraGraphicsSection(kPortraitSectionType, id, kPortraitMinimumBytes, &size, 1);
    if (section == nullptr) {
        if (report) {
            char name[32];
            std::snprintf(name, sizeof name, "Portrait[%d]", id);
            ReportBitmapError(name, "Cannot find portrait", fatal);
        }
        return 0;
    }
    const char* problem = nullptr;
    const bool ok = ConvertPortraitBitmap(section, size, out, &problem);
    // The section can go before the report, because problem points to a string literal and not
    // into it.
    FreeMemory(section);
    if (!ok && report) ReportBitmapError("", problem, fatal);
    return ok ? 1 : 0;
}

// Whatever a miss produces is cached under the id, the default included, so a missing or
// wrong-sized portrait is reported once and not on each call, until the cache is emptied.
const uint8_t* GetPortrait(int32_t id) {
    for (PortraitNode* n = cache.get(); n != nullptr; n = n->next.get())
        if (n->id == id) return n->portrait;
    auto node = std::make_unique<PortraitNode>();
    node->id = id;
    BitmapDescriptor bitmap;
    const uint8_t* source = DefaultPortrait();
    if (LoadPortraitBitmap(id, &bitmap, 1, 0)) {
        if (bitmap.width == kPortraitWidth && bitmap.height == kPortraitHeight) {
            source = bitmap.pixels.data();
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "Portrait[%03d]", id);
            ReportBitmapError(name, "Portrait bitmap not 32 by 29", 0);
        }
    }
    std::memcpy(node->portrait, source, kPortraitBytes);
    // Only the owning pointers move; the nodes stay in place, which keeps addresses handed out
    // earlier valid.
    node->next = std::move(cache);
    cache = std::move(node);
    return cache->portrait;
}

void FreePortraitCache() {
    // Freed node by node, so that a long list does not recurse.
    while (cache) cache = std::move(cache->next);
}

ViewportOverlayState ViewportOverlay;

namespace {

constexpr int kOverlaySectionType = 0;
constexpr int kViewportPaletteSection = 4;
constexpr int kViewportPaletteBytes = 1024;
// Cleared by the first message passed with clears set; after that all overlay messages stay silent
// until ResetViewportOverlay.
bool overlayMessages = true;

void OverlayMessage(const char* text, const char* caption, bool clears) {
    if (!overlayMessages) return;
    if (clears) overlayMessages = false;
    ShowMessageBox(text, caption, MB_FLAG_OK);
}

}  // namespace

int32_t LoadOverlay(int32_t id) {
    int32_t size = 0;
    uint8_t* section = ReadExtraGraphicsSection(kOverlaySectionType, id, kBmpHeaderBytes, &size, 1);
    if (section == nullptr) {
        OverlayMessage("Cannot find overlay", "error", true);
        return 0;
    }
    int64_t colours = static_cast<int32_t>(ReadLE32(section + 46));
    if (colours == 0) colours = 256;
    const int64_t width = static_cast<int32_t>(ReadLE32(section + 18));
    const int64_t height = static_cast<int32_t>(ReadLE32(section + 22));
    int32_t result = 0;
    if (colours < 0 || colours > 256 || width < 0 || height < 0) {
        OverlayMessage("Incomplete Overlay Bitmap", "Error", false);
    } else {
        const int64_t paletteBytes = 4 * colours;
        // Rows are rounded up to an even byte count, so width 223 takes 224 bytes. The product
        // fits 64 bits even for the largest sides.
        const int64_t pixelBytes = ((width + 1) / 2) * height * 2;
        if (size < kBmpHeaderBytes + paletteBytes + pixelBytes) {
            OverlayMessage("Incomplete Overlay Bitmap", "Error", false);
        } else if (pixelBytes > kOverlayPixelBytes) {
            OverlayMessage("Overlay too big", "error", true);
        } else {
            ViewportOverlayState& o = ViewportOverlay;
            // The buffers change only after the tests have passed, so a failed load keeps the
            // former picture. The blend table is merely cleared; BuildDisplayColourTable has to
            // fill it.
            o.pixels.assign(kOverlayPixelBytes, 0);
            o.palette.assign(kOverlayPaletteBytes, 0);
            o.blend.assign(kOverlayBlendEntries, 0);
            std::memcpy(o.pixels.data(), section + kBmpHeaderBytes + paletteBytes,
                        static_cast<size_t>(pixelBytes));
            std::memcpy(o.palette.data(), section + kBmpHeaderBytes,
                        static_cast<size_t>(paletteBytes));
            result = 1;
        }
    }
    FreeMemory(section);
    return result;
}

int32_t SelectOverlay(int32_t id, int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
    ViewportOverlayState& o = ViewportOverlay;
    // Id -1 converts to kNoOverlay, so selecting it while no overlay is in use loads nothing.
    if (static_cast<uint32_t>(id) != o.id) {
        if (LoadOverlay(id)) {
            o.id = static_cast<uint32_t>(id);
            OverlayActive = true;
        } else {
            OverlayActive = false;
        }
        o.changed = true;
    }
    // The answer reflects only the four values; a new id shows in changed alone.
    int32_t result = value4;
    if (value1 != o.values[0] || value2 != o.values[1] || value3 != o.values[2] ||
        value4 != o.values[3]) {
        o.changed = true;
        result = 1;
    }
    o.values[0] = value1;
    o.values[1] = value2;
    o.values[2] = value3;
    o.values[3] = value4;
    return result;
}

// Swapping with an empty temporary gives the memory back, which clear() does not promise.
// Resetting the id makes the next SelectOverlay of a real id load again.
void ReleaseViewportOverlay(int32_t) {
    ViewportOverlayState& o = ViewportOverlay;
    std::vector<uint8_t>().swap(o.pixels);
    std::vector<uint8_t>().swap(o.palette);
    std::vector<uint16_t>().swap(o.blend);
    o.id = kNoOverlay;
}

void InitViewportOverlay() {
    ViewportOverlay.id = kNoOverlay;
}

void FreeViewportOverlay() {
    ReleaseViewportOverlay(0);
}

void BuildDisplayColourTable(ViewportOverlayState* overlay, const uint16_t* palette) {
    if (overlay == nullptr || palette == nullptr) return;
    // A released or never loaded overlay has an empty palette, while the loop below reads all 1024
    // bytes.
    if (overlay->palette.size() < static_cast<size_t>(kOverlayPaletteBytes)) return;
    overlay->blend.resize(kOverlayBlendEntries);
    const int32_t p = std::clamp(overlay->values[1], 0, 100);
    int32_t game[16][3];
    for (int k = 0; k < 16; ++k) {
        const uint16_t w = palette[k];
        // Three 3-bit fields form a 9-bit index: 0x0777 becomes 7 * 64 + 7 * 8 + 7 = 511.
        const int index = ((w >> 8) & 7) * 64 + ((w >> 4) & 7) * 8 + (w & 7);
        game[k][0] = ColourChannels.red[index] * p;
        game[k][1] = ColourChannels.green[index] * p;
        game[k][2] = ColourChannels.blue[index] * p;
    }
    for (int o = 0; o < 256; ++o) {
        const uint8_t* bgr = overlay->palette.data() + 4 * o;
        for (int k = 0; k < 16; ++k) {
            // Dividing by 800 removes the percentage and cuts 8 bits to 5: overlay 255 and game
            // 100 at p 25 give (19125 + 2500) / 800 = 27. The weights add up to 100, so no field
            // exceeds 31.
            const int red = (bgr[2] * (100 - p) + game[k][0]) / 800;
            const int green = (bgr[1] * (100 - p) + game[k][1]) / 800;
            const int blue = (bgr[0] * (100 - p) + game[k][2]) / 800;
            overlay->blend[static_cast<size_t>(16 * o + k)] =
                static_cast<uint16_t>(red << 10 | green << 5 | blue);
        }
    }
}

// Mixes into the tables as they stand, so repeated calls add up: a channel at 0 mixed at 50
// percent with 255 becomes 128, then 192. A missing section changes nothing and requests no
// repaint.
int32_t BlendOverlayPalette(int32_t id, int32_t, int32_t, int32_t percent) {
    if (id < 0) {
        BuildColourTables();
    } else {
        int32_t size = 0;
        uint8_t* section =
            ReadExtraGraphicsSection(kViewportPaletteSection, id, kViewportPaletteBytes, &size, 0);
        if (section == nullptr) return 0;
        const int32_t p = std::clamp(percent, 0, 100);
        auto mix = [p](uint8_t* channel, int value) {
            *channel = static_cast<uint8_t>((p * value + (100 - p) * *channel + 50) / 100);
        };
        for (int i = 0; i < 512; ++i) {
            const int w = ReadLE16(section + 2 * i);
            // Five bits widen to eight by repeating their top three at the bottom: 31 becomes 255
            // and 16 becomes 132.
            mix(&ColourChannels.red[i], ((w >> 7) & 0xF8) | ((w >> 12) & 7));
            mix(&ColourChannels.green[i], ((w >> 2) & 0xF8) | ((w >> 7) & 7));
            mix(&ColourChannels.blue[i], ((w & 0x1F) << 3) | ((w & 0x1F) >> 2));
        }
        FreeMemory(section);
    }
    HostHook.requestFullRepaint();
    return 1;
}

void ResetViewportOverlay() {
    ReleaseViewportOverlay(0);
    ViewportOverlay = ViewportOverlayState{};
    overlayMessages = true;
}

namespace {

// The overlay lives for the run: no overlay before the program's entry, its buffers freed at
// exit.
struct OverlayLifetime {
    OverlayLifetime() { InitViewportOverlay(); }
    // Runs before ViewportOverlay itself is destroyed, because that object is defined earlier in
    // this file.
    ~OverlayLifetime() { FreeViewportOverlay(); }
} overlayLifetime;

}  // namespace
