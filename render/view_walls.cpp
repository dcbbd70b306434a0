/*
 * Draws the fixed parts of the dungeon view: wall, floor and door ornaments, wall texts,
 * portraits, doors, buttons, ceiling holes and teleporter fields. A drawing call looks up a record
 * in d.Item558 for its rectangle and source size, fetches the graphic, scales it into a cached
 * derived graphic when the position is distant, and blits it to d.ViewportBuffer after a bounds
 * check. Mirroring and door building share d.ViewWorkBuffer, so its content lasts just until the
 * next such step. Fetching a graphic can stop the program, hence the ProgramStopping tests before
 * fetched pixels are used.
 */
#include "render/view_walls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/level_graphics.h"
#include "render/planar.h"
#include "render/portraits.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

namespace {

constexpr int kViewWidth = 224;
constexpr int kViewRows = 136;
constexpr int kWallOrnamentEntries = 33;   // first wall-ornament entry of the ornament table
constexpr int kFloorOrnamentEntries = 16;  // floor ornament n is entry 16 + n
constexpr int kDoorButtonGraphic = 314;
constexpr int kPortraitGraphic = 26;
// Indexed by square - 3 in groups of three. The second and third square of a group share a
// graphic, and DrawCeilingPit mirrors it for the third (squares 5, 8 and 11).
constexpr int kCeilingPitGraphics[9] = {64, 63, 63, 66, 65, 65, 68, 67, 67};
constexpr int kCeilingPitRects[9] = {7, 8, 6, 4, 5, 3, 1, 2, 0};
constexpr int kDoorAheadRect = 82;  // the door ahead at distance 1
// Door ornament numbers are one above their table entry, so 17 reads entry 16 and 16 reads entry
// 15.
constexpr int kSeeThroughOrnament = 17;
constexpr int kDestroyedDoorOrnament = 16;

// Offsets within an 8-byte view rectangle; bytes 0-3 are x1, x2, y1, y2, all inclusive.
constexpr int kRectByteWidth = 4;
constexpr int kRectHeight = 5;
constexpr int kRectSourceX = 6;
constexpr int kRectSourceY = 7;
// Pixels of this colour are skipped, so the view already drawn stays visible there.
constexpr int32_t kViewTransparent = 10;

// Bytes of the source bitmap a view rectangle names (byte width x height); 0 when the byte
// width is not a whole number of 16-pixel groups.
int32_t RectSourceBytes(const uint8_t* viewRect) {
    // A group of 16 pixels takes 8 bytes. Callers read the answer 0 as nothing to draw.
    if (viewRect[kRectByteWidth] % 8 != 0) return 0;
    return viewRect[kRectByteWidth] * viewRect[kRectHeight];
}

// Base of every kView offset. Callers add to it without a test, so the item must be loaded before
// anything here draws.
const uint8_t* V() {
    return d.Item558;
}

// Works for 6-byte placement records and 8-byte view rectangles alike, since both keep byte width
// and height at bytes 4 and 5.
int ByteWidthOf(const uint8_t* r) {
    return r[4];
}
int HeightOf(const uint8_t* r) {
    return r[5];
}

// A table of coordinate sets: `sets` sets of `stride` bytes of placement records from `offset`.
struct PlacementTable {
    // offset counts from the start of the item, and stride / 6 is the number of records in a set:
    // 78 / 6 = 13 wall positions, 18 / 6 = 3 door distances.
    int32_t offset, stride, sets;
};
constexpr PlacementTable kWallPlacements{kViewWallOrnamentPlacements, kViewWallOrnamentSetStride,
                                         kViewWallOrnamentSetCount};
constexpr PlacementTable kFloorPlacements{kViewFloorOrnamentPlacements, kViewFloorOrnamentSetStride,
                                          kViewFloorOrnamentSetCount};
constexpr PlacementTable kDoorOrnamentPlacements{
    kViewDoorOrnamentPlacements, kViewDoorOrnamentSetStride, kViewDoorOrnamentSetCount};
constexpr PlacementTable kButtonPlacements{kViewDoorButtonPlacements, kViewDoorButtonSetStride,
                                           kViewDoorButtonSetCount};

// The placement record `entry` of coordinate set `set`; null when the table holds no such
// record.
const uint8_t* Placement(const PlacementTable& table, int32_t set, int32_t entry) {
    // The test against the stride keeps an entry from running into the next set: for walls, entry
    // 12 ends at 6 * 13 = 78 and passes, while entry 13 would end at 84 and is refused.
    if (set < 0 || set >= table.sets || entry < 0 || kViewRecordBytes * (entry + 1) > table.stride)
        return nullptr;
    // Wall set 2, position 12: 2410 + 78 * 2 + 6 * 12 = 2638.
    int32_t at = table.offset + table.stride * set + kViewRecordBytes * entry;
    if (at + kViewRecordBytes > static_cast<int32_t>(kItem558Bytes)) return nullptr;
    return V() + at;
}

// The ornament-table entry (graphic id, coordinate set); false outside the table.
bool OrnamentEntry(int32_t index, uint16_t* graphic, uint16_t* set) {
    // The outputs stay untouched on failure, so callers must test the answer before using them.
    if (index < 0 || index >= kOrnamentGraphicEntries) return false;
    *graphic = OrnamentGraphicTable[index].graphic;
    *set = OrnamentGraphicTable[index].coordinateSet;
    return true;
}

// The bytes a bitmap of the given pixel width and rows takes.
int32_t BitmapBytes(int32_t width, int32_t rows) {
    // The width is rounded up to whole 16-pixel groups: 33 pixels by 10 rows take 3 * 8 * 10 = 240
    // bytes.
    return ((width + 15) / 16) * 8 * rows;
}

// Blits a bitmap into the view buffer through the checks of ViewBlitFits.
void ViewBlit(const uint8_t* source, int32_t sourceBytes, const uint8_t* rectangle, int32_t sourceX,
              int32_t sourceY, int32_t sourceByteWidth, int32_t transparent) {
    // A null source is accepted quietly, so callers can pass on a failed MirrorIntoWork without
    // testing it.
    if (source == nullptr || d.ViewportBuffer == nullptr) return;
    if (!ViewBlitFits(rectangle, sourceX, sourceY, sourceByteWidth, sourceBytes, kViewportByteWidth,
                      kViewRows))
        return;
    BlitBitmap(source, d.ViewportBuffer, rectangle, sourceX, sourceY, sourceByteWidth,
               kViewportByteWidth, transparent);
}

// A mirrored copy of `bytes` bytes of a bitmap in the work buffer; null when it does not fit.
uint8_t* MirrorIntoWork(const uint8_t* source, int32_t sourceBytes, int32_t byteWidth,
                        int32_t height) {
    uint8_t* work = d.ViewWorkBuffer;
    // A sourceBytes of 0 or less means the size is unknown and drops just that comparison. The
    // multiple of 8 is needed because mirroring works on whole 16-pixel groups.
    if (work == nullptr || source == nullptr || byteWidth <= 0 || height <= 0 ||
        byteWidth % 8 != 0 || byteWidth * height > ViewWorkBufferBytes() ||
        (sourceBytes > 0 && byteWidth * height > sourceBytes))
        return nullptr;
    CopyMirroredBitmap(source, work, byteWidth, height);
    // The caller gets the shared buffer itself, so it must blit before anything else is mirrored
    // or a door is built there.
    return work;
}

// A rectangle made of a placement's four bytes with y2 replaced.
struct RectCopy {
    uint8_t bytes[8];
};

void TraceDecoration(const uint8_t* r, int32_t sourceX, int32_t byteWidth) {
    FILE* trace = TraceFile();
    if (trace == nullptr) return;
    std::fputs("Drawing decoration\n", trace);
    std::fprintf(trace, "A3 -> %x,%x,%x,%x D4=%x srcByteWidth=%x\n", r[0], r[1], r[2], r[3],
                 static_cast<unsigned>(sourceX), static_cast<unsigned>(byteWidth));
}

// Draws the decoded wall text on the wall ahead with the wall font.
void DrawNearWallText(const uint8_t* text, int32_t length) {
    // The font is one wide bitmap of glyphs 8 pixels across, 144 bytes (288 pixels) a row, so
    // glyph g starts at x = 8g.
    uint8_t* font = GetGraphic(kWallFontGraphic);
    int32_t fontBytes = GetGraphicBitmapBytes(kWallFontGraphic);
    int32_t line = 0, at = 0;
    while (at < length && line < kViewNearTextRowCount) {
        // Any code of 128 or more ends a line. Two such codes in a row give an empty line that
        // still uses up a text row.
        int32_t end = at;
        while (end < length && text[end] < 128) ++end;
        int32_t n = std::min(end - at, 18);
        // Centres the line on x = 112: 5 characters start at 92 and end at 131. The limit of 18
        // characters gives 40 to 183, well inside the view.
        int32_t x = 112 - 4 * n;
        int32_t y2 = V()[kViewNearTextRows + line];
        for (int32_t i = 0; i < n; ++i, x += 8) {
            uint8_t r[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x + 7),
                            static_cast<uint8_t>(y2 - 7), static_cast<uint8_t>(y2)};
            // Skips a glyph whose coordinates would wrap when narrowed to bytes.
            if (x < 0 || y2 < 7) continue;
            ViewBlit(font, fontBytes, r, 8 * text[at + i], 0, 144, 10);
        }
        ++line;
        // The end code stops the text; other codes of 128 or more just step to the next line.
        if (end >= length || text[end] == kWallTextEnd) break;
        at = end + 1;
    }
}

// Decodes a wall text in wall form; its length up to the end code. The characters are glyph
// numbers, so a zero byte is the letter A and only the end code ends the text.
int32_t DecodeWallText(uint16_t rn, uint8_t* out, int32_t size) {
    // Filling with the end code first guarantees that the scan below finds an end, even if
    // decoding writes less than the buffer.
    std::memset(out, kWallTextEnd, static_cast<size_t>(size));
    const uint8_t* record = RecordOfRN(rn);
    // A record that is missing or not a text counts as an empty text, not as an error.
    if (record == nullptr || GetRecordType(rn) != DBText) return 0;
    DecodeText(reinterpret_cast<char*>(out), record, 0, size - 1);
    int32_t n = 0;
    while (n < size - 1 && out[n] != kWallTextEnd) ++n;
    return n;
}

int32_t CountLines(const uint8_t* text, int32_t length) {
    if (length == 0) return 0;
    int32_t lines = 1;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] >= 128 && i + 1 < length) ++lines;
    return lines;
}

}  // namespace

int32_t ViewWorkBufferBytes() {
    // Answering 0 for a missing buffer lets one size comparison in the callers cover both a null
    // and a too small buffer.
    return d.ViewWorkBuffer == nullptr ? 0 : kViewWorkBufferBytes;
}

const uint8_t* ViewTableRect(int32_t offset) {
    // Demands 8 bytes even when the caller reads just the four of a Rect8. The drawing routines
    // here take the null answer as nothing to draw.
    if (offset < 0 || offset + kViewRectangleBytes > static_cast<int32_t>(kItem558Bytes))
        return nullptr;
    return V() + offset;
}

// Checks a blit on both sides before any pixel moves. The rectangle must be ordered and lie inside
// the destination, and the last 16-pixel group read must lie inside the source row and the source
// bitmap.
bool ViewBlitFits(const uint8_t* r, int32_t sourceX, int32_t sourceY, int32_t sourceByteWidth,
                  int32_t sourceBytes, int32_t destinationByteWidth, int32_t destinationRows) {
    if (r == nullptr) return false;
    int x1 = r[0], x2 = r[1], y1 = r[2], y2 = r[3];
    // A byte holds two pixels, so a destination of 48 bytes a row takes x up to 95.
    if (x1 > x2 || y1 > y2 || x2 >= destinationByteWidth * 2 || y2 >= destinationRows) return false;
    if (sourceByteWidth <= 0 || sourceByteWidth % 8 != 0 || sourceX < 0 || sourceY < 0)
        return false;
    // The 16-pixel group holding the last source pixel. From sourceX 5 a width of 20 ends at pixel
    // 24, in group 1, so the row must have at least 16 bytes.
    int32_t lastGroup = (sourceX + (x2 - x1)) >> 4;
    if (lastGroup * 8 >= sourceByteWidth) return false;
    // One past the last byte read: the full rows above, then the groups up to and including the
    // last.
    int64_t end = static_cast<int64_t>(sourceY + (y2 - y1)) * sourceByteWidth + lastGroup * 8 + 8;
    // A size of 0 or less means unknown, which leaves just the geometry checked.
    return sourceBytes <= 0 || end <= sourceBytes;
}

void DrawViewBitmap(const uint8_t* bitmap, int32_t bitmapBytes, const uint8_t* viewRect) {
    if (bitmap == nullptr || viewRect == nullptr || d.ViewportBuffer == nullptr) return;
    const int32_t byteWidth = viewRect[kRectByteWidth];
    // A byte width of 0 marks a rectangle with nothing to draw.
    if (byteWidth == 0) return;
    if (!BlitFits(viewRect, viewRect[kRectSourceX], viewRect[kRectSourceY], byteWidth, bitmapBytes,
                  kViewportByteWidth, kViewportBufferBytes))
        return;
    BlitBitmap(bitmap, d.ViewportBuffer, viewRect, viewRect[kRectSourceX], viewRect[kRectSourceY],
               byteWidth, kViewportByteWidth, kViewTransparent);
}

void DrawViewGraphic(int32_t graphic, const uint8_t* viewRect) {
    // Tested before GetGraphic, so an empty rectangle does not load a graphic for nothing.
    if (viewRect == nullptr || viewRect[kRectByteWidth] == 0) return;
    const uint8_t* bitmap = GetGraphic(graphic);
    DrawViewBitmap(bitmap, GetGraphicBitmapBytes(graphic), viewRect);
}

void DrawMirroredViewGraphic(int32_t graphic, const uint8_t* viewRect) {
    if (viewRect == nullptr || viewRect[kRectByteWidth] == 0 || d.ViewWorkBuffer == nullptr) return;
    const uint8_t* bitmap = GetGraphic(graphic);
    // The whole source bitmap is mirrored, not just the part shown, so its full size must fit both
    // the graphic and the work buffer. The rectangle's source position then counts in the mirrored
    // copy, and the cached graphic stays as it was.
    const int32_t bytes = RectSourceBytes(viewRect);
    if (bitmap == nullptr || bytes == 0 || bytes > GetGraphicBitmapBytes(graphic) ||
        bytes > kViewWorkBufferBytes)
        return;
    CopyMirroredBitmap(bitmap, d.ViewWorkBuffer, viewRect[kRectByteWidth], viewRect[kRectHeight]);
    DrawViewBitmap(d.ViewWorkBuffer, bytes, viewRect);
}

// Mirrors in place what the work buffer already holds, so the caller must have put a bitmap of
// this rectangle's byte width and height there first.
void MirrorAndDrawWork(const uint8_t* viewRect) {
    if (viewRect == nullptr || viewRect[kRectByteWidth] == 0 || d.ViewWorkBuffer == nullptr) return;
    const int32_t bytes = RectSourceBytes(viewRect);
    if (bytes == 0 || bytes > kViewWorkBufferBytes) return;
    MirrorBitmap(d.ViewWorkBuffer, viewRect[kRectByteWidth], viewRect[kRectHeight]);
    DrawViewBitmap(d.ViewWorkBuffer, bytes, viewRect);
}

void DrawWorkRect(const uint8_t* rectangle) {
    if (rectangle == nullptr || ByteWidthOf(rectangle) == 0) return;
    // Limits the readable bytes to the buffer when the rectangle names a larger bitmap. A result
    // of 0 must return here, because ViewBlitFits would take it as an unknown size.
    int32_t bytes = std::min(ViewWorkBufferBytes(), ByteWidthOf(rectangle) * HeightOf(rectangle));
    if (bytes <= 0) return;
    ViewBlit(d.ViewWorkBuffer, bytes, rectangle, rectangle[6], rectangle[7], ByteWidthOf(rectangle),
             10);
}

int32_t IsAlcoveOrnament(int32_t index) {
    // Takes the table index (number - 1). No ornament gives -1, whose bit 15 is set, so it is
    // refused here.
    if (index & 0x8000) return 0;
    // Negative entries are empty places in the list.
    for (int16_t a : AlcoveOrnamentPositions)
        if (a >= 0 && a == index) return 1;
    return 0;
}

// Finds or makes derived graphic k with room for at least `bytes`. When *fresh comes back true the
// caller must fill in the pixels; otherwise they are those of an earlier draw.
uint8_t* DerivedGraphicOfSize(int32_t k, int32_t bytes, bool* fresh) {
    *fresh = false;
    if (k < 0 || k >= kDerivedGraphicCount || bytes <= 0) return nullptr;
    if (GetDerivedGraphicSlot(k) >= 0) {
        if (GetExpandedGraphicBytes(k) >= bytes) return GetExpandedGraphic(k);
        // The cached bitmap is too small for this use, so it is dropped and made again larger. Bit
        // 15 tells FreeGraphic that the number is a derived graphic.
        FreeGraphic(k | 0x8000);
    }
    // The recorded size is raised but not lowered, so a smaller request does not shrink what a
    // larger one needs.
    if (GetDerivedGraphicSize(k) < bytes) SetDerivedGraphicSize(k, bytes);
    if (EnsureExpandedGraphic(k) != 0 && GetDerivedGraphicSlot(k) < 0) return nullptr;
    if (ProgramStopping() || GetExpandedGraphicBytes(k) < bytes) return nullptr;
    *fresh = true;
    return GetExpandedGraphic(k);
}

// Draws wall ornament number a (1-based, 0 for none) at position 0-12 and answers 1 when it is an
// alcove. Positions 0-9 use scaled copies, 10 and 11 the full-size graphic g, and 12, the wall
// ahead, graphic g + 1. Position 12 also sets the click rectangle and the d.FrontOrnament flags.
int32_t DrawWallOrnament(int32_t a, int32_t position, uint16_t text, int32_t portrait,
                         int32_t textFirst) {
    const uint8_t* level = d.CurrentLevelDescriptor;
    // The level names one ornament index whose appearance depends on a text; RNeof as the text
    // means the wall stays bare.
    int32_t c = level == nullptr ? 0 : level[10] & 15;
    int32_t i = a - 1;
    bool textCall = i == c;
    if (textCall && text == RNeof) return 0;
    if (a <= 0 && portrait == 0) return 0;
    if (position < 0 || position > 12) return 0;
    int32_t result = 0;
    uint8_t decoded[kWallTextLimit + 1];
    int32_t textLength = 0;
    const uint8_t* rect = nullptr;  // the placement drawn at
    uint8_t adjusted[8];
    if (a > 0) {
        uint16_t g = 0, s = 0;
        if (!OrnamentEntry(kWallOrnamentEntries + i, &g, &s)) return 0;
        const uint8_t* p = Placement(kWallPlacements, s, position);
        if (p == nullptr) return 0;
        // Set before any loading, so the later early returns still report the alcove.
        result = IsAlcoveOrnament(i);
        if (textCall) textLength = DecodeWallText(text, decoded, sizeof decoded);
        const uint8_t* source = nullptr;
        int32_t sourceBytes = 0;
        int32_t sourceX = 0;
        int32_t byteWidth = ByteWidthOf(p);
        if (position <= 9) {
            int32_t id =
                (position == 0 || position == 1 || position == 5 || position == 6) ? g : g + 1;
            // The record that gives the unscaled source size: 11 for positions 1 and 6, 10 for 0
            // and 5, and 12 for the rest.
            int32_t fullEntry = (position == 1 || position == 6)   ? 11
                                : (position == 0 || position == 5) ? 10
                                                                   : 12;
            const uint8_t* f = Placement(kWallPlacements, s, fullEntry);
            const uint8_t* centre = Placement(kWallPlacements, s, 8);
            if (f == nullptr || centre == nullptr) return result;
            // Positions 7 and 9 show just part of the ornament, so the bitmap is scaled to the
            // full width of position 8 and cut when blitted.
            int32_t width =
                (position == 7 || position == 9) ? centre[1] - centre[0] + 1 : p[1] - p[0] + 1;
            int32_t base = V()[kViewWallDerivedBases + position];
            // Each ornament number moves on by four slots: ornament 3 with base 2 uses slot 14.
            // Positions with equal bases share one scaled bitmap.
            int32_t k = base + 4 * a;
            int32_t bytes = BitmapBytes(width, HeightOf(p));
            bool fresh = false;
            uint8_t* scaled = DerivedGraphicOfSize(k, bytes, &fresh);
            if (scaled == nullptr) return result;
            if (fresh) {
                uint8_t* original = GetGraphic(id);
                int32_t gw = 0, gh = 0;
                GetGraphicDimensions(id, &gw, &gh);
                // Takes the smaller of the recorded and the real size, so scaling does not read
                // beyond the graphic. The byte width is doubled to give pixels.
                int32_t sw = std::min<int32_t>(ByteWidthOf(f), ((gw + 15) / 16) * 8) * 2;
                int32_t sh = std::min<int32_t>(HeightOf(f), gh);
                const uint8_t* remap =
                    V() + (position <= 4 ? kViewWallRemapFar : kViewWallRemapNear);
                if (ProgramStopping()) return result;
                // If the source is too small the slot is cleared, since it will no longer count as
                // fresh and later draws would show whatever it held.
                if (sw > 0 && sh > 0 && BitmapBytes(sw, sh) <= GetGraphicBitmapBytes(id))
                    ScaleBitmap(original, scaled, sw, sh, width, HeightOf(p), remap);
                else
                    std::memset(scaled, 0, static_cast<size_t>(bytes));
            }
            source = scaled;
            sourceBytes = bytes;
            if (position == 1 || position == 6) {
                source = MirrorIntoWork(scaled, bytes, ByteWidthOf(p), HeightOf(p));
                sourceBytes = ByteWidthOf(p) * HeightOf(p);
                // Mirroring moves the padding of the last group to the left edge, and this skips
                // it: 20 pixels are padded to 32, and 15 - (19 & 15) = 12 columns are passed over.
                sourceX = 15 - ((p[1] - p[0]) & 15);
            } else if (position == 7) {
                // Shows the right-hand part: if position 8 is 64 pixels wide and this one 20,
                // reading starts at 63 - 19 = 44. Position 9 keeps 0 and shows the left-hand part.
                sourceX = (centre[1] - centre[0]) - (p[1] - p[0]);
            }
        } else if (position == 12) {
            if (textCall) {
                // Puts plain wall over the ornament's place before the letters go on top.
                if (textFirst) {
                    // The front wall behind the text, in the form this frame draws it.
                    int32_t wallGraphic = 86 + 13 * std::max<int32_t>(d.CurrentWallSet, 0);
                    int32_t gw = 0, gh = 0;
                    GetGraphicDimensions(wallGraphic, &gw, &gh);
                    // The frame has put the mirrored copy in its place on odd frames.
                    const uint8_t* wall = WallSetBitmaps[4];
                    ViewBlit(wall, kWallSetBitmapBytes[4], ViewTableRect(kViewWallTextBackRect), 94,
                             28, ((gw + 15) / 16) * 8, -1);
                }
                DrawNearWallText(decoded, textLength);
                // Leaves before the click rectangle and the front flags are set, so a text ahead
                // changes neither.
                return result;
            }
            // An empty rectangle (x1 > x2) is not made clickable.
            if (p[0] <= p[1]) std::memcpy(d.ViewClickRects[kViewClickFront], p, 4);
            d.FrontOrnamentIsAlcove = static_cast<int16_t>(result);
            // The marked positions are negative when the level has no such ornament.
            d.FrontOrnamentIsSpecial =
                static_cast<int16_t>(MarkedOrnamentPosition >= 0 && MarkedOrnamentPosition == i);
            d.FrontOrnamentIsFountain =
                static_cast<int16_t>(WallOrnament2Position >= 0 && WallOrnament2Position == i);
            source = GetGraphic(g + 1);
            sourceBytes = GetGraphicBitmapBytes(g + 1);
        } else {
            source = GetGraphic(g);
            sourceBytes = GetGraphicBitmapBytes(g);
            if (position == 11) {
                source = MirrorIntoWork(source, sourceBytes, ByteWidthOf(p), HeightOf(p));
                sourceBytes = ByteWidthOf(p) * HeightOf(p);
            }
        }
        if (ProgramStopping()) return result;
        rect = p;
        if (textCall && position != 12) {
            // An empty text takes the height of one line.
            int32_t n = std::max<int32_t>(1, CountLines(decoded, textLength));
            // Away from the wall ahead, a text is shown by its ornament, cut to its number of
            // lines. Four lines keep the full placement.
            if (n < 4) {
                std::memcpy(adjusted, p, 6);
                int32_t m = position <= 9 ? V()[kViewWallDerivedBases + position] : 0;
                // A base past the table keeps the placement's own height.
                if (m < kViewWallTextHeightBases) {
                    // Moves just the bottom edge, so the lower lines disappear: 2 lines at base 1
                    // read byte 3033 + 2 + 3 = 3038.
                    adjusted[3] = V()[kViewWallTextHeights + n + 3 * m];
                    rect = adjusted;
                }
            }
        }
        if (s == 7 && (position == 3 || position == 4)) {
            static const uint8_t kLeft[5] = {74, 149, 25, 75, 48};
            static const uint8_t kRight[5] = {139, 223, 25, 75, 48};
            // These two exact records of set 7 are read with 40 bytes a row instead of the 48 in
            // their fifth byte. Comparing all five bytes leaves any other placement with its own
            // width.
            if (std::memcmp(p, kLeft, 5) == 0 || std::memcmp(p, kRight, 5) == 0) byteWidth = 40;
        }
        TraceDecoration(rect, sourceX, byteWidth);
        ViewBlit(source, sourceBytes, rect, sourceX, 0, byteWidth, 10);
    } else if (FILE* trace = TraceFile()) {
        std::fputs("Drawing portrait without graphic\n", trace);
    }

    // Comes after the ornament, so the portrait covers it.
    if (position == 12 && portrait > 0) {
        int32_t p = portrait - 1;
        const uint8_t* r = ViewTableRect(kViewPortraitRect);
        // The first 24 portraits come from a sheet of 32 by 29 pixel cells, eight to a row: p = 10
        // is at x 64, y 29. Higher numbers are separate bitmaps of 16 * 29 = 464 bytes. Both use
        // colour 1 as transparent instead of 10.
        if (p <= 23) {
            uint8_t* sheet = GetGraphic(kPortraitGraphic);
            if (!ProgramStopping())
                ViewBlit(sheet, GetGraphicBitmapBytes(kPortraitGraphic), r, 32 * (p & 7),
                         29 * (p / 8), 128, 1);
        } else {
            ViewBlit(GetPortrait(p), 464, r, 0, 0, 16, 1);
        }
    }
    return result;
}

// The low 15 bits of the word are the ornament number and bit 15 adds footprints: 0x8003 draws
// ornament 3, then the footprints over it.
void DrawFloorOrnament(int32_t word, int32_t position) {
    if (word == 0 || position < 0 || position > 9) return;
    auto draw = [&](int32_t n) {
        uint16_t g = 0, s = 0;
        if (!OrnamentEntry(kFloorOrnamentEntries + n, &g, &s)) return;
        const uint8_t* p = Placement(kFloorPlacements, s, position);
        if (p == nullptr) return;
        int32_t id = g + V()[kViewFloorOrnamentOffsets + position];
        const uint8_t* source = GetGraphic(id);
        if (ProgramStopping()) return;
        int32_t bytes = GetGraphicBitmapBytes(id);
        // These positions reuse the graphic of their opposite side, mirrored.
        bool mirrored = position == 2 || position == 5 || position == 8;
        // Footprints also swap sides with the view parity, except at position 1, so a step changes
        // how they look.
        if (n == kFootprintsOrnament && ViewParity && position != 1) mirrored = !mirrored;
        if (mirrored) {
            // On failure this gives null, and ViewBlit then draws nothing.
            source = MirrorIntoWork(source, bytes, ByteWidthOf(p), HeightOf(p));
            bytes = ByteWidthOf(p) * HeightOf(p);
        }
        ViewBlit(source, bytes, p, 0, 0, ByteWidthOf(p), 10);
    };
    int32_t n = word & 0x7FFF;
    if (n != 0) draw(n);
    if (word & 0x8000) draw(kFootprintsOrnament);
}

// Draws onto the door panel in the work buffer, not into the view, so DrawDoor must have copied
// the panel there first. Kind 2 uses the full-size graphic; kinds 0 and 1 use scaled copies.
void DrawDoorOrnament(int32_t n, int32_t kind) {
    if (n <= 0 || kind < 0 || kind > 2 || d.ViewWorkBuffer == nullptr) return;
    uint16_t g = 0, s = 0;
    if (!OrnamentEntry(n - 1, &g, &s)) return;
    const uint8_t* p = Placement(kDoorOrnamentPlacements, s, kind);
    // Record 2 of a set gives the size of the unscaled graphic.
    const uint8_t* near = Placement(kDoorOrnamentPlacements, s, 2);
    if (p == nullptr || near == nullptr) return;
    const uint8_t* source;
    int32_t sourceBytes, sourceByteWidth = ByteWidthOf(p);
    // The row width of the panel in the work buffer: 96, 64 or 48 pixels. It must match the panel
    // copied there, or the ornament would be sheared.
    int32_t destinationByteWidth = kind == 2 ? 48 : kind == 1 ? 32 : 24;
    if (kind == 2) {
        source = GetGraphic(g);
        sourceBytes = GetGraphicBitmapBytes(g);
    } else {
        int32_t width = p[1] - p[0] + 1;
        int32_t bytes = BitmapBytes(width, HeightOf(p));
        bool fresh = false;
        // Two slots per ornament: number 1 uses 68 and 69, number 16 uses 98 and 99. The door
        // buttons begin above them at 102.
        uint8_t* scaled = DerivedGraphicOfSize(66 + 2 * n + kind, bytes, &fresh);
        if (scaled == nullptr) return;
        if (fresh) {
            uint8_t* original = GetGraphic(g);
            int32_t sw = ByteWidthOf(near) * 2, sh = HeightOf(near);
            const uint8_t* remap = V() + kViewDoorOrnamentRemaps[kind == 0 ? 0 : 1];
            if (ProgramStopping()) return;
            if (sw > 0 && sh > 0 && BitmapBytes(sw, sh) <= GetGraphicBitmapBytes(g))
                ScaleBitmap(original, scaled, sw, sh, width, HeightOf(p), remap);
            else
                std::memset(scaled, 0, static_cast<size_t>(bytes));
        }
        source = scaled;
        sourceBytes = bytes;
    }
    if (ProgramStopping()) return;
    if (!ViewBlitFits(p, 0, 0, sourceByteWidth, sourceBytes, destinationByteWidth,
                      ViewWorkBufferBytes() / destinationByteWidth))
        return;
    // Here colour 9 is transparent, not 10. Colour 10 pixels of the ornament are therefore copied
    // onto the panel and become holes when DrawWorkRect later skips colour 10.
    BlitBitmap(source, d.ViewWorkBuffer, p, 0, 0, sourceByteWidth, destinationByteWidth, 9);
}

// Variant 3 is the full-size button and becomes clickable; variants 0-2 use scaled copies.
void DrawDoorButton(int32_t n, int32_t v) {
    if (n <= 0 || v < 0 || v > 3) return;
    int32_t setByte = kViewDoorButtonSetByte + n - 1;
    // Button 3 would read byte 3124, the first byte of the door ornament table, so it is refused.
    if (setByte >= kViewDoorOrnamentSetBytes) return;
    int32_t c = V()[setByte];
    const uint8_t* p = Placement(kButtonPlacements, c, v);
    const uint8_t* full = Placement(kButtonPlacements, c, 3);
    if (p == nullptr || full == nullptr) return;
    int32_t graphic = kDoorButtonGraphic + n;
    const uint8_t* source;
    int32_t bytes;
    if (v == 3) {
        source = GetGraphic(graphic);
        bytes = GetGraphicBitmapBytes(graphic);
        if (p[0] <= p[1]) std::memcpy(d.ViewClickRects[kViewClickFront], p, 4);
    } else {
        int32_t width = p[1] - p[0] + 1;
        bytes = BitmapBytes(width, HeightOf(p));
        bool fresh = false;
        // Variants 0 and 1 share a slot: button 1 uses 102 for both and 103 for variant 2.
        uint8_t* scaled = DerivedGraphicOfSize(100 + 2 * n + (v == 0 ? 0 : v - 1), bytes, &fresh);
        if (scaled == nullptr) return;
        if (fresh) {
            uint8_t* original = GetGraphic(graphic);
            int32_t sw = ByteWidthOf(full) * 2, sh = HeightOf(full);
            const uint8_t* remap = V() + (v == 2 ? kViewWallRemapNear : kViewWallRemapFar);
            if (ProgramStopping()) return;
            if (sw > 0 && sh > 0 && BitmapBytes(sw, sh) <= GetGraphicBitmapBytes(graphic))
                ScaleBitmap(original, scaled, sw, sh, width, HeightOf(p), remap);
            else
                std::memset(scaled, 0, static_cast<size_t>(bytes));
        }
        source = scaled;
    }
    if (ProgramStopping()) return;
    ViewBlit(source, bytes, p, 0, 0, ByteWidthOf(p), 10);
}

// Builds the door in the work buffer and then copies it to the view. State 0 draws nothing, 1-3
// draw the parts of a partly open door, 4 the whole door and 5 the destroyed door.
void DrawDoor(int32_t doorIndex, int32_t state, const uint16_t graphics[2], int32_t byteCount,
              int32_t ornamentKind, int32_t firstRect) {
    // Rectangles 75-83 each start a run of ten, 80 bytes apart, from offset 3972 down.
    if (firstRect < 75 || firstRect > 83) return;
    // Run 82 starts at 3332 + 80 * (83 - 82) = 3412.
    const uint8_t* r = ViewTableRect(kViewDoorRects + kViewDoorRunBytes * (83 - firstRect));
    if (state == 0 || r == nullptr || d.ViewWorkBuffer == nullptr) return;
    if (doorIndex < 0 || doorIndex >= RecordCountOfType(DBDoor)) return;
    const uint8_t* door = RecordAddress(DBDoor, doorIndex);
    if (door == nullptr) return;
    uint16_t flags = RecordWord(door, 1);
    // Bit 0 picks the graphic and the door type word, bits 1-4 hold the ornament number, and bit 5
    // selects how the door parts are laid out.
    int style = flags & 1;
    int32_t id = graphics[style];
    const uint8_t* panel = GetGraphic(id);
    if (ProgramStopping()) return;
    int32_t count = std::min({byteCount, GetGraphicBitmapBytes(id), ViewWorkBufferBytes()});
    if (count <= 0) return;
    // Works on a copy, so ornaments and flips leave the cached graphic as it was.
    std::memcpy(d.ViewWorkBuffer, panel, static_cast<size_t>(count));
    DrawDoorOrnament((flags >> 1) & 15, ornamentKind);
    int32_t w = ByteWidthOf(r), h = HeightOf(r);
    bool sized = w > 0 && w % 8 == 0 && w * h <= ViewWorkBufferBytes();
    // Doors of such a type are flipped at random on each draw, so their surface seems to move. The
    // ornament is already on the panel and flips with it; a destroyed door is left still.
    if ((CurrentDoorTypeWords[style] & 0x0400) && state != 5 && sized) {
        if (RandomBit()) MirrorBitmap(d.ViewWorkBuffer, w, h);
        if (RandomBit()) FlipBitmapVertically(d.ViewWorkBuffer, w, h);
    }
    // Follows the random flips, so the see-through window keeps its place.
    if (firstRect == kDoorAheadRect && d.SeeThroughWallCount != 0)
        DrawDoorOrnament(kSeeThroughOrnament, 2);
    // Rectangle k of the same run of ten.
    auto rect = [&](int32_t k) { return ViewTableRect(static_cast<int32_t>(r - V()) + 8 * k); };
    if (state == 4) {
        DrawWorkRect(r);
    } else if (state == 5) {
        DrawDoorOrnament(kDestroyedDoorOrnament, ornamentKind);
        DrawWorkRect(r);
    } else if (state >= 1 && state <= 3) {
        // With bit 5 set one rectangle shows the whole door; otherwise two show its halves. State
        // 2 draws rectangle 2, or rectangles 5 and 8.
        if (flags & 0x20) {
            DrawWorkRect(rect(state));
        } else {
            DrawWorkRect(rect(state + 3));
            DrawWorkRect(rect(state + 6));
        }
    }
}

bool CeilingPitPlacement(int32_t square, int32_t* graphic, int32_t* rectangle) {
    // Squares below 3 or above 11 have no ceiling hole. Square 5 gives graphic 63 and rectangle 6.
    if (square < 3 || square > 11) return false;
    *graphic = kCeilingPitGraphics[square - 3];
    *rectangle = kCeilingPitRects[square - 3];
    return true;
}

void DrawCeilingPit(int32_t square, int32_t x, int32_t y) {
    int32_t graphic = 0, k = 0;
    if (!CeilingPitPlacement(square, &graphic, &k)) return;
    // Copies, because FindLevelAtDepth takes their addresses to turn the position into one on the
    // level above.
    int16_t ax = static_cast<int16_t>(x), ay = static_cast<int16_t>(y);
    int level = FindLevelAtDepth(d.CurrentLevel, -1, &ax, &ay);
    if (level < 0 || !IsSquareOnLevel(level, ax, ay)) return;
    uint8_t b = *GetSquareAddress(level, ax, ay);
    // The square above must have type 2 in its top three bits and bit 3 set: 0x48 passes, 0x40
    // does not.
    if ((b >> 5) != 2 || !(b & 8)) return;
    const uint8_t* r = ViewTableRect(kViewCeilingHoleRects + 8 * k);
    if (square == 5 || square == 8 || square == 11)
        DrawMirroredViewGraphic(graphic, r);
    else
        DrawViewGraphic(graphic, r);
}

// Blends a pattern over the view through an optional mask. Bytes of f: 0 pattern, 1 base period, 2
// mode, 3 mask number (255 for none, bit 7 for mirrored), 4 and 5 the mask's byte width and
// height, 6 the source x.
void DrawTeleporterField(const uint8_t* f, const uint8_t* r) {
    if (f == nullptr || r == nullptr || d.ViewportBuffer == nullptr) return;
    const uint8_t* mask = nullptr;
    if (f[3] != 255) {
        // A value of 0x82 means graphic 71, mirrored.
        int32_t id = 69 + (f[3] & 127);
        int32_t bytes = f[4] * f[5];
        const uint8_t* m = GetGraphic(id);
        if (ProgramStopping()) return;
        if (bytes <= 0 || bytes > ViewWorkBufferBytes() || bytes > GetGraphicBitmapBytes(id))
            return;
        std::memcpy(d.ViewWorkBuffer, m, static_cast<size_t>(bytes));
        if ((f[3] & 128) && f[4] % 8 == 0) MirrorBitmap(d.ViewWorkBuffer, f[4], f[5]);
        mask = d.ViewWorkBuffer;
    }
    int x1 = r[0], x2 = r[1], y1 = r[2], y2 = r[3];
    if (x1 > x2 || y1 > y2 || x2 >= kViewWidth || y2 >= kViewRows) return;
    // Both ends are inclusive: x 100 to 115 is 15 / 16 + 1 = 1 group.
    int32_t groupsPerRow = (x2 - x1) / 16 + 1;
    int32_t temporaryBytes = groupsPerRow * 8 * (y2 - y1 + 1);
    int32_t pattern = 73 + f[0];
    const uint8_t* source = GetGraphic(pattern);
    if (ProgramStopping()) return;
    // Period and starting point are drawn anew on each call, which makes the field shimmer.
    int32_t period = f[1] + static_cast<int32_t>(DrawingRandom(2));
    int32_t first = static_cast<int32_t>(DrawingRandom(32));
    // The pattern and the mask are read group by group up to the period.
    if (period <= 0 || period * 8 > GetGraphicBitmapBytes(pattern)) return;
    if (mask != nullptr && period * 8 > f[4] * f[5]) return;
    int32_t mode = f[2];
    // Modes 0, 10 and those from 128 up go on; 0 and 10 also need a mask.
    if (mode >= 0 && mode < 128 && mode != 0 && mode != 10) return;
    if (mask == nullptr && (mode == 0 || mode == 10)) return;
    if (!ViewBlitFits(r, f[6], 0, groupsPerRow * 8, temporaryBytes, kViewportByteWidth, kViewRows))
        return;
    bool fresh = false;
    // Slot 0 serves as scratch space. Wall ornaments start at slot 4, so it belongs to no
    // ornament, and freeing it after the blit makes fresh of no interest here.
    uint8_t* temporary = DerivedGraphicOfSize(0, temporaryBytes, &fresh);
    if (temporary == nullptr) return;
    BlitThroughMask(source, d.ViewportBuffer, mask, temporary, r, period, first, kViewportByteWidth,
                    mode, f[6], 0);
    FreeGraphic(0 | 0x8000);
}
