/*
 * Draws what is on a square into the view buffer: items, creatures, missiles and clouds.
 * DrawSquareContents reads the corners to visit from the nibbles of its order argument; at each
 * one DrawCornerContents draws the items, then the creature group, then the missiles, and the
 * clouds follow once after the last corner. The shared variable square carries progress between
 * corners, so that a large creature is drawn once, at the right moment. Most pictures are fetched
 * as a Picture, scaled into a derived graphic or the work buffer, mirrored there if needed, then
 * clipped and drawn. The work buffer holds one picture at a time, so each must be drawn before the
 * next is made.
 */
#include "render/view_contents.h"

#include <algorithm>
#include <cstring>

#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "render/extra_graphics.h"
#include "render/graphic_cache.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/view.h"
#include "render/view_walls.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

namespace {

constexpr int kObjectPlacements = kViewObjectPlacements;
constexpr int kStackingSteps = kViewStackingSteps;
constexpr int kMemberOffsets = kViewMemberOffsets;
constexpr int kItemRemap20 = kViewItemRemap20;
constexpr int kItemRemap16 = kViewItemRemap16;
constexpr int kObjectGraphicBase = 360;
constexpr int kObjectGraphicRecordCount = 85;
// Corners 0 to 3 lie on the floor, 2 and 3 nearest the party; 4 stands for the alcove.
constexpr int kAlcoveCorner = 4;
constexpr int kViewWidth = 224, kViewRows = 136;
constexpr int kViewTransparent = 10;

// Creatures.
constexpr int kCreaturePlacements = kViewCreaturePlacements;
constexpr int kCreatureSetBytes = kViewCreatureSetStride;
constexpr int kCreatureRemap20 = kViewCreatureRemap20;
constexpr int kCreatureRemap16 = kViewCreatureRemap16;
constexpr int kCreatureFrontGraphic = 446;
// Marks a group that stands in the middle of its square, whether read from its active-group entry
// or forced in DrawGroupAtCorner.
constexpr int kCentredPosition = 255;
// Placements are unsigned bytes, so squares to the side are stored moved inwards and shifted back
// when drawn: a stored x of 40 on a left-hand square becomes -60.
constexpr int kLateralShift = 100;
// Graphic flag bits of a creature (descriptor word 4, or word 4 of an alternate section).
constexpr uint16_t kMirroredIdle = 0x0004, kHasSide = 0x0008, kHasBack = 0x0010,
                   kHasAttack = 0x0020, kMirroredAttackFront = 0x0100;
// The other six bits of a pose byte are two 3-bit offset indices, which DrawMember adds to the
// position.
constexpr uint8_t kPoseMirrored = 0x40, kPoseAttacking = 0x80;

// Missiles and clouds.
constexpr int kMissileGraphicBase = 316;
constexpr int kMissileDerivedBase = 282;
constexpr int kMissileRecordCount = 14;
constexpr int kMissileScales = kViewMissileScales;
constexpr int kOrnamentScales = kViewOrnamentScales;
constexpr int kMissileRow = 47;
constexpr uint16_t kShrinkWithEnergy = 0x0100;
constexpr int kExplosionRecords = kViewExplosionRecords;
constexpr int kCloudPlacements = kViewCloudPlacements;
constexpr int kCentredCloudPlacements = kViewCentredCloudPlacements;
constexpr int kCloudScales = kViewCloudScales;
constexpr int kCloudRecolour = kViewCloudRecolour;
constexpr int kCloudGraphicBase = 348;
constexpr int kFullViewCloudGraphic = 351;
constexpr int kCloudDerivedBase = 436;
constexpr int kFullViewCloudRect = kViewFullCloudRect;
constexpr int kFieldRecords = kViewFieldRecords;
constexpr int kFieldDestinations = kViewFieldDestinations;
constexpr int kCloudExplosion = 100;
constexpr int kCloudFluxcageKind = 50;
constexpr int kMissileTimerTypes[2] = {48, 49};

// Remap tables hold colour numbers times ten; entry c is 10c here, so scaling with this table
// keeps the colours.
const uint8_t kNeutralRemap[16] = {0,  10, 20,  30,  40,  50,  60,  70,
                                   80, 90, 100, 110, 120, 130, 140, 150};

const uint8_t* V() {
    return d.Item558;
}
// The scale of a cloud on square code `code` in 32nds: the table holds distances 3 and 2
// (codes 0-5); a nearer cloud is full size, as nearer items and creatures are, and one on the
// far row takes the scale of the square in front of it.
int32_t CloudScale(int32_t code) {
    if (code >= kViewCloudScaleBytes) return 32;
    // Codes -3 to -1 read entries 0 to 2; a lower code yields 0.
    if (code < 0) code += 3;
    return code < 0 ? 0 : d.Item558[kCloudScales + code];
}
// A byte of the view tables; 0 outside them.
int ViewByte(int32_t offset) {
    return offset >= 0 && offset < static_cast<int32_t>(kItem558Bytes) ? d.Item558[offset] : 0;
}
// Table words are little-endian and signed, so positions may be negative. Out-of-range offsets
// give 0 instead of reading past the table.
int ViewWord(int32_t offset) {
    if (offset < 0 || offset + 2 > static_cast<int32_t>(kItem558Bytes)) return 0;
    return static_cast<int16_t>(ReadLE16(d.Item558 + offset));
}
int32_t RowBytes(int32_t byteWidth) {
    // Rows are stored in groups of 16 pixels, 8 bytes each: a byte width of 13 (26 pixels) takes
    // 16 bytes.
    return (byteWidth + 7) & ~7;
}

// What the square being drawn has shown so far.
struct SquareState {
    int32_t stack = 0;           // items drawn (the stacking step of the next one)
    int32_t handled = 0;         // corners handled, the current one included
    uint32_t remaining = 0;      // corner nibbles still to come
    bool creatureDrawn = false;  // a creature of the square was drawn centred or as a pair
    int32_t x = 0, y = 0;        // the square
    int32_t lastCorner = 0;      // the absolute corner handled last
};
// Set afresh by DrawSquareContents for each square; DrawGroupAtCorner and DrawMissile read it, so
// they depend on that call.
SquareState square;

// Returns 0 for full size, 1 for 20/32 and 2 for half size. The near corners of a square are one
// class larger than its far corners in the middle rows: code 4 gives 1 at corner 2 and 2 at corner
// 0.
int32_t ScaleClass(int32_t code, int32_t corner) {
    if (code == 9) return 0;
    bool nearCorner = corner == 2 || corner == 3;
    if (code >= 6) return nearCorner ? 0 : 1;
    if (code >= 3) return nearCorner ? 1 : 2;
    return 2;
}

// Merges a drawn rectangle into the click rectangle of a pile.
void MergeClickRect(int32_t entry, int x1, int x2, int y1, int y2, uint16_t rn) {
    uint8_t* r = d.ViewClickRects[entry];
    if (r[0] == 255) {
        int height = y2 - y1 + 1;
        // Adjusts a low first item to an area about seven rows high. Rows 100 to 109 shrink to 103
        // to 109; rows 100 to 103 grow to 97 to 104. Heights of 14 and more keep their rectangle.
        if (height < 14) {
            y1 = y1 + height - 7;
            int half = height / 2;
            if (half < 4) y2 = y2 - half + 3;
        }
        // Growing may pass the edge of the view, so the rows are clamped before they are stored as
        // bytes.
        y1 = std::clamp(y1, 0, kViewRows - 1);
        y2 = std::clamp(y2, y1, kViewRows - 1);
        r[0] = static_cast<uint8_t>(x1);
        r[1] = static_cast<uint8_t>(x2);
        r[2] = static_cast<uint8_t>(y1);
        r[3] = static_cast<uint8_t>(y2);
    } else {
        // Later items only widen the area, without the height adjustment made for the first.
        r[0] = static_cast<uint8_t>(std::min<int>(r[0], x1));
        r[1] = static_cast<uint8_t>(std::max<int>(r[1], x2));
        r[2] = static_cast<uint8_t>(std::min<int>(r[2], y1));
        r[3] = static_cast<uint8_t>(std::max<int>(r[3], y2));
    }
    // The item drawn last, which lies on top, becomes the pile's object.
    d.ViewClickObjects[entry] = rn;
}

// A bitmap to draw: its pixels, bytes, byte width (pixel width / 2) and rows. A mirrored
// bitmap whose width is not a whole number of 16-pixel groups has the blank pixels of its last
// group at the left: `blankLeft` says so, and drawing starts after them.
struct Picture {
    const uint8_t* bits = nullptr;
    int32_t bytes = 0;
    int32_t byteWidth = 0;
    int32_t rows = 0;
    bool blankLeft = false;
};

// The blank pixels at the left of a row of `byteWidth` mirrored whole.
int32_t MirroredBlankPixels(int32_t byteWidth) {
    // With a byte width of 13 a stored row has 32 pixels, 26 of them in use, so 6 blank pixels end
    // up on the left.
    return 2 * RowBytes(byteWidth) - 2 * byteWidth;
}

bool Holds(const Picture& p) {
    // An empty Picture fails this test, which is how the helpers below report failure. The product
    // is taken in 64 bits so that it cannot overflow.
    return p.bits != nullptr && p.byteWidth > 0 && p.rows > 0 &&
           static_cast<int64_t>(RowBytes(p.byteWidth)) * p.rows <= p.bytes;
}

// Mirrors (and flips) a picture into the work buffer; an empty picture when it does not fit.
Picture InWork(const Picture& p, bool mirror, bool flip) {
    // An unchanged picture is passed through and still points at its own pixels, so it needs no
    // work buffer.
    if (!mirror && !flip) return p;
    Picture out;
    const int32_t rowBytes = RowBytes(p.byteWidth);
    const int32_t bytes = rowBytes * p.rows;
    uint8_t* work = d.ViewWorkBuffer;
    if (!Holds(p) || work == nullptr || bytes > ViewWorkBufferBytes()) return out;
    // A picture that is already in the work buffer, as ScaledInWork leaves it, is mirrored in
    // place rather than copied onto itself.
    if (p.bits != work) {
        if (mirror)
            CopyMirroredBitmap(p.bits, work, rowBytes, p.rows);
        else
            std::memmove(work, p.bits, static_cast<size_t>(bytes));
    } else if (mirror) {
        MirrorBitmap(work, rowBytes, p.rows);
    }
    if (flip) FlipBitmapVertically(work, rowBytes, p.rows);
    out = p;
    out.bits = work;
    out.bytes = bytes;
    // Mirroring moves the blank pixels to the other side, so mirroring twice brings them back to
    // the right. A vertical flip does not move them.
    out.blankLeft = p.blankLeft != mirror;
    return out;
}

// Scales a picture to the given byte width and rows into the work buffer.
Picture ScaledInWork(const Picture& p, int32_t byteWidth, int32_t rows, const uint8_t* remap) {
    Picture out;
    const int32_t bytes = RowBytes(byteWidth) * rows;
    // The source must not be in the work buffer, as the scaled rows would overwrite pixels still
    // to be read.
    if (!Holds(p) || byteWidth <= 0 || rows <= 0 || d.ViewWorkBuffer == nullptr ||
        bytes > ViewWorkBufferBytes() || p.bits == d.ViewWorkBuffer)
        return out;
    ScaleBitmap(p.bits, d.ViewWorkBuffer, 2 * p.byteWidth, p.rows, 2 * byteWidth, rows, remap);
    out.bits = d.ViewWorkBuffer;
    out.bytes = bytes;
    out.byteWidth = byteWidth;
    out.rows = rows;
    return out;
}

// Scaled once into derived graphic k (made on first use).
Picture ScaledDerived(int32_t k, const Picture& p, int32_t byteWidth, int32_t rows,
                      const uint8_t* remap, bool mirror) {
    Picture out;
    const int32_t bytes = RowBytes(byteWidth) * rows;
    if (byteWidth <= 0 || rows <= 0) return out;
    bool fresh = false;
    uint8_t* scaled = DerivedGraphicOfSize(k, bytes, &fresh);
    if (scaled == nullptr) return out;
    // The pixels are made only when the graphic is new. The number k must therefore stand for
    // everything that affects them: source, size, colours and mirroring. Two different pictures
    // under one number would show the wrong one.
    if (fresh) {
        if (!Holds(p)) {
            // Gives the unfilled graphic back; otherwise the next call would find it present and
            // draw whatever it contains.
            FreeGraphic(k | 0x8000);
            return out;
        }
        ScaleBitmap(p.bits, scaled, 2 * p.byteWidth, p.rows, 2 * byteWidth, rows, remap);
        if (mirror) MirrorBitmap(scaled, RowBytes(byteWidth), rows);
    }
    out.bits = scaled;
    out.bytes = bytes;
    out.byteWidth = byteWidth;
    out.rows = rows;
    out.blankLeft = mirror;
    return out;
}

// Draws a picture with its rectangle from x1 and y1 (pixels), clipped to the view.
void DrawClipped(const Picture& p, int x1, int y1, int transparent) {
    if (!Holds(p) || d.ViewportBuffer == nullptr) return;
    int x2 = x1 + 2 * p.byteWidth - 1, y2 = y1 + p.rows - 1;
    const int blank = p.blankLeft ? MirroredBlankPixels(p.byteWidth) : 0;
    int sourceX = blank, sourceY = 0;
    if (x1 < 0) {
        // Skips the columns left of the view in addition to the blank ones: x1 = -5 with 6 blank
        // pixels starts at source column 11.
        sourceX = blank - x1;
        x1 = 0;
    }
    if (y1 < 0) {
        sourceY = -y1;
        y1 = 0;
    }
    x2 = std::min(x2, kViewWidth - 1);
    y2 = std::min(y2, kViewRows - 1);
    // Catches pictures that lie wholly outside; past this point the coordinates are between 0 and
    // 223 and fit in bytes.
    if (x1 > x2 || y1 > y2) return;
    const uint8_t r[4] = {static_cast<uint8_t>(x1), static_cast<uint8_t>(x2),
                          static_cast<uint8_t>(y1), static_cast<uint8_t>(y2)};
    const int32_t rowBytes = RowBytes(p.byteWidth);
    if (!ViewBlitFits(r, sourceX, sourceY, rowBytes, p.bytes, kViewportByteWidth, kViewRows))
        return;
    BlitBitmap(p.bits, d.ViewportBuffer, r, sourceX, sourceY, rowBytes, kViewportByteWidth,
               transparent);
}

Picture GraphicPicture(int32_t graphic, int32_t byteWidth, int32_t rows) {
    Picture p;
    // Bit 15 is kept free of graphic numbers, as FreeGraphic is given numbers with that bit set.
    if (graphic < 0 || graphic > 0x7FFF) return p;
    p.bits = GetGraphic(graphic);
    // Fetching a graphic can bring the program to a stop, so its result is dropped here and
    // callers test ProgramStopping themselves.
    if (ProgramStopping()) return Picture{};
    p.bytes = GetGraphicBitmapBytes(graphic);
    p.byteWidth = byteWidth;
    p.rows = rows;
    return p;
}

// An item at view square code 0-9 and corner 0-4; at (px, py) instead of its placement when
// px is not negative (an item carried by a missile).
void DrawItem(uint16_t rn, int32_t code, int32_t corner, int32_t stack, int px, int py) {
    if (code < 0 || code > 9 || corner < 0 || corner > kAlcoveCorner) return;
    int info = GetObjectInfoIndex(rn);
    if (info < 0) return;
    // Byte 2 of the 6-byte object info entry selects the graphic record. The record holds the
    // graphic offset, derived offset, byte width, height, flags and placement set, in that order.
    int32_t g = d.Item559[kItem559ObjectInfo + 6 * info + 2];
    if (g >= kObjectGraphicRecordCount) {
        ShowMessageBox("ObjectDesc byte 2 is too large.\nGraphics file error??", "Graphic Error",
                       0);
        SystemError(23610, "");
        return;
    }
    const uint8_t* rec = V() + kViewObjectRecords + 6 * g;
    int32_t flags = rec[4], set = rec[5];
    // Objects with flag 0x10 have a second picture for the alcove, stored as the next graphic.
    bool alcove = corner == kAlcoveCorner && (flags & 0x10);
    int32_t graphic = kObjectGraphicBase + rec[0] + (alcove ? 1 : 0);
    int x = px, y = py;
    if (px < 0) {
        // Each set takes 100 bytes: ten codes of five corners with an {x, y} pair each. Set 1,
        // code 6, corner 2 is at 100 + 60 + 4 = 164 from the start.
        int32_t at = kObjectPlacements + 100 * set + 10 * code + 2 * corner;
        if (at + 2 > static_cast<int32_t>(kItem558Bytes)) return;
        x = V()[at];
        y = V()[at + 1];
        // A y of 0 means that the corner cannot be seen from here.
        if (y == 0) return;
    }
    // The alcove is scaled like a far corner, since its objects lie at the wall.
    int32_t scale = ScaleClass(code, corner == kAlcoveCorner ? 0 : corner);
    int lateral = (code + 3) % 3;
    // Objects with flag 1 are mirrored on the right: on right-hand squares (lateral 2) and at
    // corners 1 and 2 of the middle ones. Alcove objects are not mirrored.
    bool mirror =
        (flags & 1) && !alcove && (lateral == 2 || (lateral == 0 && (corner == 1 || corner == 2)));
    // The bitmap: the graphic itself, or its scaled (and mirrored) copy made once.
    int32_t bw = rec[2], height = rec[3];
    const uint8_t* source = GetGraphic(graphic);
    if (ProgramStopping()) return;
    int32_t sourceBytes = GetGraphicBitmapBytes(graphic);
    int32_t w = bw, rows = height;
    if (scale != 0) {
        // Class 1 is 20/32 and class 2 is half size: a byte width of 16 becomes 330 / 32 = 10, or
        // 8.
        w = scale == 1 ? (bw * 20 + 10) / 32 : bw / 2;
        rows = scale == 1 ? (height * 20 + 10) / 32 : height / 2;
        int32_t rowBytes = (w + 7) & ~7;
        int32_t bytes = rowBytes * rows;
        // Scale, mirroring and alcove picture each add their own amount, so an object's eight
        // possible copies have eight different numbers.
        int32_t k = (scale == 2 ? 104 : 105) + rec[1] + (mirror ? 2 : 0) + (alcove ? 4 : 0);
        bool fresh = false;
        uint8_t* scaled = DerivedGraphicOfSize(k, bytes, &fresh);
        if (scaled == nullptr || w <= 0 || rows <= 0) return;
        if (fresh) {
            if (((2 * bw + 15) / 16) * 8 * height > sourceBytes) return;
            ScaleBitmap(source, scaled, 2 * bw, height, 2 * w, rows,
                        V() + (scale == 1 ? kItemRemap20 : kItemRemap16));
            if (mirror) MirrorBitmap(scaled, rowBytes, rows);
        }
        source = scaled;
        sourceBytes = bytes;
    } else if (mirror) {
        // Unscaled mirrored items are not cached; they are made in the work buffer each time and
        // drawn before anything else uses it.
        int32_t rowBytes = (w + 7) & ~7;
        uint8_t* work = d.ViewWorkBuffer;
        if (work == nullptr || rowBytes * rows > ViewWorkBufferBytes() ||
            rowBytes * rows > sourceBytes)
            return;
        CopyMirroredBitmap(source, work, rowBytes, rows);
        source = work;
        sourceBytes = rowBytes * rows;
    }
    // Every further item of the square is shifted by the next stacking step.
    if (stack > 0) {
        // Stacking repeats after 16 steps. In the alcove, items from number 14 on cycle through
        // steps 2 to 13: 14 takes step 2, 25 takes 13 and 26 takes 2 again.
        int step = stack % 16;
        if (corner == kAlcoveCorner && stack > 13) step = 2 + (stack - 14) % 12;
        // A step is a pair of indices into the eight signed offsets of the scale class, so distant
        // piles can have a spread of their own.
        int i = V()[kStackingSteps + 2 * step], j = V()[kStackingSteps + 2 * step + 1];
        x += static_cast<int8_t>(V()[kMemberOffsets + 8 * scale + (i & 7)]);
        y += static_cast<int8_t>(V()[kMemberOffsets + 8 * scale + (j & 7)]);
    }
    // The x is the middle and y the bottom row: x = 100 with w = 10 covers columns 91 to 110. The
    // top row is computed from the unclamped y, so an item reaching below the view loses its
    // bottom rows and does not move up.
    int x1 = x - w + 1, x2 = x + w, y2 = std::min(y, kViewRows - 1), y1 = y - rows + 1;
    // A mirrored item starts after the blank pixels the mirroring moved to its left.
    const int blank = mirror ? MirroredBlankPixels(w) : 0;
    int sourceX = blank, sourceY = 0;
    if (x1 < 0) {
        sourceX = blank - x1;
        x1 = 0;
    }
    x2 = std::min(x2, kViewWidth - 1);
    if (y1 < 0) {
        sourceY = -y1;
        y1 = 0;
    }
    if (x1 > x2 || y1 > y2) return;
    uint8_t r[4] = {static_cast<uint8_t>(x1), static_cast<uint8_t>(x2), static_cast<uint8_t>(y1),
                    static_cast<uint8_t>(y2)};
    int32_t rowBytes = (w + 7) & ~7;
    if (!ViewBlitFits(r, sourceX, sourceY, rowBytes, sourceBytes, kViewportByteWidth, kViewRows))
        return;
    BlitBitmap(source, d.ViewportBuffer, r, sourceX, sourceY, rowBytes, kViewportByteWidth,
               kViewTransparent);
    // The piles within reach: the party's square and the near corners of the square ahead.
    if (stack >= 0) {
        if (code == 9 && corner <= 1) MergeClickRect(corner, x1, x2, y1, y2, rn);
        if (code == 6 && (corner == 2 || corner == 3)) MergeClickRect(corner, x1, x2, y1, y2, rn);
        if (code == 6 && corner == kAlcoveCorner) MergeClickRect(4, x1, x2, y1, y2, rn);
    }
}

// ---------------------------------------------------------------------------------------------
// Creatures.

// The alternate graphics of creature types 0-26, variants 1-3 (entry 3 type + variant).
struct AlternateCreatureEntry {
    // Section and scaled copies are loaded when first needed and belong to this entry until
    // FreeAlternateCreatureCache releases them.
    uint8_t* section = nullptr;
    int32_t sectionBytes = 0;
    int32_t state = -1;
    // Slot 2 * view + 0 or 1 holds a view at 16/32 or 20/32; the mirrored front counts as view 4,
    // which makes ten slots.
    uint8_t* scaled[kAlternateCreatureSlots] = {};
    int32_t scaledBytes[kAlternateCreatureSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
AlternateCreatureEntry alternates[kAlternateCreatureEntries];
// The largest index used is 3 * type + 3 for the last type; this keeps it inside the array.
static_assert(3 * (kMonsterDescriptorCount - 1) + 3 < kAlternateCreatureEntries);

// Where a creature's pictures come from: the descriptor's graphics or an alternate section.
struct CreatureLook {
    uint16_t flags = 0;
    int32_t frontWidth = 0, frontRows = 0, sideWidth = 0, sideRows = 0, attackWidth = 0,
            attackRows = 0;
    int32_t transparent = 0;
    // Descriptor graphics.
    int32_t base = 0, derivedBase = 0, set = 0;
    // An alternate section (null: the descriptor's graphics).
    AlternateCreatureEntry* alternate = nullptr;
};

enum CreatureView : int32_t { kFrontView = 0, kSideView = 1, kBackView = 2, kAttackView = 3 };

bool LookOfDescriptor(const uint8_t* group, CreatureLook* look) {
    const int32_t type = group[4] & 31;
    const uint8_t* descriptor = MonsterDescriptor(type);
    if (descriptor == nullptr) return false;
    const int32_t m = descriptor[0];
    // Checked before the record address is formed, since the index comes from the descriptor.
    if (m >= kMonsterDescriptorCount) return false;
    const uint8_t* rec = V() + kViewCreatureRecords + 12 * m;
    look->flags = ReadLE16(descriptor + 4);
    look->base = ReadLE16(rec);
    look->derivedBase = ReadLE16(rec + 2);
    look->frontWidth = rec[4];
    look->frontRows = rec[5];
    look->sideWidth = rec[6];
    look->sideRows = rec[7];
    look->attackWidth = rec[8];
    look->attackRows = rec[9];
    // One byte holds two values: 0x2A means transparent colour 10 and placement set 2.
    look->transparent = rec[10] & 15;
    look->set = rec[10] >> 4;
    return true;
}

bool LookOfAlternate(AlternateCreatureEntry* entry, CreatureLook* look) {
    const uint8_t* s = entry->section;
    // The minimum size covers the fixed part of the section, so the reads below stay within it.
    if (s == nullptr || entry->sectionBytes < kAlternateCreatureMinBytes) return false;
    look->alternate = entry;
    look->flags = ReadLE16(s + 4);
    look->frontWidth = s[30];
    look->frontRows = s[31];
    look->sideWidth = s[32];
    look->sideRows = s[33];
    look->attackWidth = s[34];
    look->attackRows = s[35];
    look->transparent = s[36] & 15;
    return true;
}

// The placement {x, y} of position p on square code `code`; false when it lies outside.
bool CreaturePlacement(const CreatureLook& look, int32_t code, int32_t p, int* x, int* y) {
    // Each set has eleven rows of five {x, y} pairs. Codes 10 and 11 use rows 9 and 10.
    const int32_t c = code >= 10 ? code - 1 : code;
    if (c < 0 || c > 10 || p < 0 || p > 4) return false;
    if (look.alternate != nullptr) {
        const uint8_t* s = look.alternate->section;
        *x = s[38 + 10 * c + 2 * p];
        *y = s[38 + 10 * c + 2 * p + 1];
        return true;
    }
    const int32_t at = kCreaturePlacements + kCreatureSetBytes * look.set + 10 * c + 2 * p;
    // The member offsets follow the placements, so a set number that reaches into them is refused.
    if (at + 2 > kMemberOffsets) return false;
    *x = V()[at];
    *y = V()[at + 1];
    return true;
}

// The unscaled picture of a view (the alternate section's graphic 0-3, or the descriptor's).
Picture UnscaledView(const CreatureLook& look, int32_t view, int32_t byteWidth, int32_t rows) {
    Picture p;
    if (look.alternate != nullptr) {
        const AlternateCreatureEntry& e = *look.alternate;
        if (byteWidth == 0) {
            SystemError(13108, "Alternate Zero Width");
            return p;
        }
        // Each view has a 32-bit offset, counted from the start of the graphics part. The sums are
        // made in 64 bits, so a huge offset fails the size test and does not wrap around.
        const uint32_t offset = ReadLE32(e.section + kAlternateCreatureOffsets + 4 * view);
        const int64_t start = kAlternateCreatureGraphics + static_cast<int64_t>(offset);
        const int64_t bytes = static_cast<int64_t>(RowBytes(byteWidth)) * rows;
        if (start + bytes > e.sectionBytes) return p;  // an offset beyond the section
        p.bits = e.section + start;
        p.bytes = static_cast<int32_t>(bytes);
        p.byteWidth = byteWidth;
        p.rows = rows;
        return p;
    }
    // Views are numbered front, side, back, attack, and a missing one leaves no gap. A creature
    // with a back but no side has its back at +1 and its attack at +2; with all four, the attack
    // is at +3.
    int32_t graphic = look.base + kCreatureFrontGraphic;
    if (view == kSideView) graphic += 1;
    if (view == kBackView) graphic += (look.flags & kHasSide) ? 2 : 1;
    if (view == kAttackView)
        graphic += 1 + ((look.flags & kHasSide) ? 1 : 0) + ((look.flags & kHasBack) ? 1 : 0);
    return GraphicPicture(graphic, byteWidth, rows);
}

// The derived graphic of a descriptor view scaled to 16/32 (si 0) or 20/32 (si 1); mirrored
// true asks for the mirrored front. -1 when the numbering has none.
int32_t CreatureDerived(const CreatureLook& look, int32_t view, bool mirrored, int32_t si) {
    // Each existing view takes two numbers, one for each scale. From D, a creature with side and
    // attack uses D and D + 1 for the front, D + 2 and D + 3 for the side, D + 4 and D + 5 for the
    // attack.
    int32_t next = look.derivedBase;
    if (view == kFrontView && !mirrored) return next + si;
    next += 2;
    const uint16_t b = look.flags;
    if (b & kHasSide) {
        if (view == kSideView) return next + si;
        next += 2;
    }
    if (b & kHasBack) {
        if (view == kBackView) return next + si;
        next += 2;
    }
    if (b & kHasAttack) {
        if (view == kAttackView) return next + si;
        next += 2;
    }
    // In that example next has reached D + 6, so the mirrored front gets D + 7 or D + 8. It has
    // numbers only if one of the two lowest flag bits is set.
    if (view == kFrontView && mirrored && (b & 3) != 0) return next + 1 + si;
    return -1;
}

// One member's picture: view, scale by the square code, mirroring; drawn at position p.
void DrawMember(const CreatureLook& look, int32_t code, int32_t p, int32_t relativeFacing,
                uint8_t pose) {
    const uint16_t b = look.flags;
    const bool odd = (relativeFacing & 1) != 0;
    int32_t view = kFrontView, bw = look.frontWidth, rows = look.frontRows;
    // Relative facing 0 means the creature looks the same way as the party and shows its back; 2
    // means it faces the party. The side view comes before the attack view, so a creature
    // attacking sideways still shows its side. The back view keeps the front's size.
    if ((b & kHasSide) && odd) {
        view = kSideView;
        bw = look.sideWidth;
        rows = look.sideRows;
    } else if ((b & kHasBack) && relativeFacing == 0) {
        view = kBackView;
    } else if ((b & kHasAttack) && (pose & kPoseAttacking)) {
        view = kAttackView;
        bw = look.attackWidth;
        rows = look.attackRows;
    }
    // The mirrored idle front is part of the cached picture, while mirrorAfter is applied to a
    // copy in the work buffer for each drawing.
    const bool mirroredFront = view == kFrontView && (b & kMirroredIdle) && (pose & kPoseMirrored);
    bool mirrorAfter = false;
    // One side picture serves both sideways facings, mirrored for relative facing 1.
    if (view == kSideView && relativeFacing == 1) mirrorAfter = true;
    if (view == kAttackView && (pose & kPoseMirrored)) mirrorAfter = true;
    if (view == kFrontView && (b & kMirroredAttackFront) && (pose & kPoseAttacking) && code >= 3 &&
        code <= 5)
        mirrorAfter = true;
    // Scale: 16/32 on codes 0-2, 20/32 on 3-5, unscaled nearer.
    const int32_t scaleClass = code <= 2 ? 2 : code <= 5 ? 1 : 0;
    int32_t transparent = look.transparent;
    Picture picture;
    if (scaleClass == 0) {
        picture = UnscaledView(look, view, bw, rows);
        if (ProgramStopping()) return;
        // Two mirrorings cancel out, so the picture is mirrored only when exactly one is wanted.
        picture = InWork(picture, mirroredFront != mirrorAfter, false);
    } else {
        const int32_t scale = scaleClass == 2 ? 16 : 20;
        const int32_t si = scaleClass == 2 ? 0 : 1;
        const uint8_t* remap = V() + (scaleClass == 2 ? kCreatureRemap16 : kCreatureRemap20);
        // Scaling recolours the picture, so the transparent colour has to go through the same
        // table. An entry of 120 makes it colour 12.
        transparent = remap[transparent & 15] / 10;
        if (look.alternate != nullptr && bw == 0) {
            SystemError(13108, "Alternate Zero Width");
            return;
        }
        // Half the scale is added before dividing: a byte width of 20 at 16/32 gives (320 + 8) /
        // 32 = 10.
        const int32_t sw = (scale * bw + scale / 2) / 32, sh = (scale * rows + scale / 2) / 32;
        if (sw <= 0 || sh <= 0) return;
        if (look.alternate != nullptr) {
            AlternateCreatureEntry& e = *look.alternate;
            const int32_t slot = 2 * (mirroredFront ? 4 : view) + si;
            const int32_t bytes = sh * ((2 * sw + 15) / 16) * 8;
            // The copy is made once and kept. If the source cannot be read, nothing is stored and
            // a later frame tries again.
            if (e.scaled[slot] == nullptr) {
                Picture source = UnscaledView(look, view, bw, rows);
                if (!Holds(source)) return;
                e.scaled[slot] = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(bytes)));
                e.scaledBytes[slot] = bytes;
                ScaleBitmap(source.bits, e.scaled[slot], 2 * bw, rows, 2 * sw, sh, remap);
                if (mirroredFront) MirrorBitmap(e.scaled[slot], RowBytes(sw), sh);
            }
            picture.bits = e.scaled[slot];
            picture.bytes = e.scaledBytes[slot];
            picture.byteWidth = sw;
            picture.rows = sh;
            picture.blankLeft = mirroredFront;
            picture = InWork(picture, mirrorAfter, false);
        } else {
            const int32_t k = CreatureDerived(look, view, mirroredFront, si);
            Picture source = UnscaledView(look, view, bw, rows);
            if (ProgramStopping()) return;
            // A view with a number is scaled once and kept; the mirrored front is stored mirrored,
            // so only mirrorAfter remains to be done.
            if (k >= 0) {
                picture = ScaledDerived(k, source, sw, sh, remap, mirroredFront);
                picture = InWork(picture, mirrorAfter, false);
            } else {
                // No number of its own (a mirrored front of a creature without one): made in
                // the work buffer each time.
                picture = ScaledInWork(source, sw, sh, remap);
                picture = InWork(picture, mirroredFront != mirrorAfter, false);
            }
        }
    }
    if (ProgramStopping() || !Holds(picture)) return;
    int x = 0, y = 0;
    if (!CreaturePlacement(look, code, p, &x, &y) || y == 0) return;
    // The low pose bits pick small signed offsets for x and y, so members can stand slightly off
    // their placement.
    x += static_cast<int8_t>(V()[kMemberOffsets + 8 * scaleClass + (pose & 7)]);
    y += static_cast<int8_t>(V()[kMemberOffsets + ((pose >> 3) & 7)]);
    const int lateral = (code + 3) % 3;
    if (lateral == 1) x -= kLateralShift;
    if (lateral == 2) x += kLateralShift;
    // Clamping y before the top row is computed moves a low creature up until its feet are on the
    // last row, where DrawItem would cut it off.
    DrawClipped(picture, x - picture.byteWidth + 1, std::min(y, kViewRows - 1) - picture.rows + 1,
                transparent);
}

// The member standing centred for a group drawn as one creature (1-based).
int32_t ChooseCentredMember(const uint8_t* group, const uint8_t* entry, int32_t facing) {
    const int32_t n = ((group[14] >> 5) & 3) + 1;
    // The first attacking member is preferred, so that an attack is visible even though one
    // creature stands for the group.
    for (int32_t m = 1; m <= n; ++m)
        if (entry[12 + m - 1] & kPoseAttacking) return m;
    // Without an attacker member 1 is shown. The exception is facing 2 with more than one member,
    // where member 2 is shown unless the group looks towards the party.
    if ((group[15] & 3) == ((facing - 2) & 3)) return 1;
    if (facing == 2 && n > 1) return 2;
    return 1;
}

void DrawGroupAtCorner(const uint8_t* group, const CreatureLook& look, int32_t facing, int32_t code,
                       int32_t c, int32_t mode) {
    // Once a centred creature or a pair has been drawn, the square's remaining corners must not
    // draw it again.
    if (group == nullptr || square.creatureDrawn) return;
    const int32_t type = group[4] & 31;
    // Here 2 means one creature filling the square, 1 a creature sharing it as one of a pair, and
    // other values one creature for each corner.
    int32_t t = MonsterDescriptorWord(type, 2) & 3;
    bool centred = false;
    if (IsGroupOptionBit4Set(group)) {
        t = 2;
        centred = true;
    }
    // The active-group entry of the group; an inactive group has an all-zero entry.
    uint8_t zero[kActiveGroupSlotBytes] = {};
    const uint8_t* entry = zero;
    const int32_t slot = group[5];
    // Active-group entries describe the party's level only; elsewhere, or with a slot out of
    // range, the zeroed entry is used.
    if (d.ActiveGroups != nullptr && d.CurrentLevel == d.PartyLevel && slot < d.ActiveGroupCapacity)
        entry = d.ActiveGroups + kActiveGroupSlotBytes * slot;
    const uint8_t positions = centred ? kCentredPosition : entry[3];
    const int32_t absolute = (c + facing) & 3;
    int32_t m = centred ? ChooseCentredMember(group, entry, facing)
                        : GetMonsterAtPosition(const_cast<uint8_t*>(group), absolute);
    // Pairs go on without a member at this corner, because a pair seen from front or back is drawn
    // at the last corner, wherever its members stand.
    if (m == 0 && t != 1) return;
    const int32_t shown = m == 0 ? 1 : m;  // member 1 when none stands at the corner
    // Facings are packed two bits to a member, with member 1 lowest.
    const int32_t memberFacing = (entry[2] >> (2 * (shown - 1))) & 3;
    const int32_t a = (facing - memberFacing) & 3;
    const int32_t k = square.handled;
    const uint32_t later = square.remaining;
    // True at the last far corner. Nibbles hold corner + 1, so a next nibble of 3 or 4 means that
    // near corners follow. For order 0x4321, corner 0 is not early (next is 2), corner 1 is (next
    // is 3), and corners 2 and 3 are not, since they are near and not the first handled.
    const bool early = !((c > 1 && k != 1) || (later != 0 && (later & 15) < 3));
    int32_t p = -1;
    int32_t secondCount = 0;
    if (t == 2 && positions != kCentredPosition) return;
    if (positions == kCentredPosition) {
        // A centred creature waits for the last corner so that it covers the items on the square.
        // In mode 1 it is left to another call.
        if (later != 0 || mode == 1) return;
        p = (t == 1 && (a & 1)) ? 3 : 4;
        square.creatureDrawn = true;
    } else if (t == 1) {
        if (!(early || later == 0 || m == 0)) return;
        if (early && mode != 2) {
            // Seen from the side, the pair stands one behind the other. The far member is drawn
            // now, at placement 2, before the near corners' items.
            if (m == 0 || (a & 1) == 0) return;
            p = 2;
        } else {
            if (mode == 1 || later != 0) return;
            // Seen from front or back, the pair stands side by side and is drawn together at the
            // last corner.
            if ((a & 1) == 0) {
                square.creatureDrawn = true;
                secondCount = (group[14] >> 5) & 3;
                const int32_t position = (positions >> (2 * (shown - 1))) & 3;
                // A member at either left-hand corner, absolute position facing or facing - 1,
                // takes placement 0 and one on the right placement 1. With facing 2 the left-hand
                // positions are 2 and 1.
                p = (position != facing && position != ((facing - 1) & 3)) ? 1 : 0;
            } else {
                if (m == 0) return;
                // The near member of a pair seen from the side uses the centre placement.
                p = 4;
            }
        }
    } else {
        p = c;
    }
    DrawMember(look, code, p, a, entry[12 + shown - 1]);
    // The partner takes the placement left free, with its own pose byte but the first member's
    // relative facing.
    if (secondCount != 0 && !ProgramStopping() && (p == 0 || p == 1)) {
        const int32_t other = 1 - (shown - 1);  // the other member of the pair, 0-based
        DrawMember(look, code, 1 - p, a, entry[12 + other]);
    }
}

// ---------------------------------------------------------------------------------------------
// Missiles and clouds.

// The missile's direction of flight: that of its move timer; the party's facing when the timer
// cannot be found.
int32_t MissileDirection(const uint8_t* missile, int32_t facing) {
    const int32_t index = RecordWord(missile, 3);
    // The stored index is tested against the table, and then the entry's type, since a missile's
    // timer may be absent or the entry may belong to another kind of event.
    if (d.timerEntries == nullptr || index < 0 || index >= d.timerCapacity) return facing;
    const uint8_t* timer = TimerEntryAddress(index);
    if (timer[4] != kMissileTimerTypes[0] && timer[4] != kMissileTimerTypes[1]) return facing;
    // The direction is in bits 10 and 11: 0x0C00 gives 3.
    return (ReadLE16(timer + 8) >> 10) & 3;
}

void DrawMissile(const uint8_t* missile, int32_t k, int32_t facing, int32_t code, int32_t corner) {
    // Records count from 1; the caller passes the negated result of GetMissileGraphicCode.
    if (k < 1 || k > kMissileRecordCount || code < 0 || code > 9) return;
    const uint8_t* rec = V() + kViewMissileRecords + 6 * (k - 1);
    const int32_t bw = rec[2], rows = rec[3];
    const uint16_t flags = static_cast<uint16_t>((rec[4] << 8) | rec[5]);
    const int32_t rotation = flags & 3;
    const bool shrink = (flags & kShrinkWithEnergy) != 0;
    const int32_t energy = missile[4];
    // The view: 0 front, 1 back, 2 side, by the direction of flight against the facing.
    const int32_t relative = (MissileDirection(missile, facing) - facing) & 3;
    int32_t view = 0;
    // Rotation 3 uses the front picture for any direction. Rotation 2 has no side picture, so
    // flight across the view falls back on the front one, mirrored for one of the two directions.
    if (rotation != 3) {
        if (relative == 0) view = 1;
        if ((relative & 1) && rotation != 2) view = 2;
    }
    const int32_t parity = (square.x & 1) ^ (square.y & 1);
    bool mirror = false, flip = false;
    if (view == 2 || ((relative & 1) && rotation == 2)) {
        mirror = relative == 3;
    } else if (rotation == 0) {
        // Neighbouring squares have opposite parity, so such a missile turns over with each square
        // it crosses.
        mirror = flip = parity != 0;
    } else if (rotation == 1 || rotation == 2) {
        mirror = corner == 1 || corner == 2;
    }
    // Scale: the scale byte of the row and half square; shrunk with the energy.
    const int32_t row = code / 3;
    // Each row of squares has two scales: corners 0 and 1 use the far one, corners 2 and 3 the
    // near one.
    int32_t scale = ViewByte(kMissileScales + 2 * row + corner / 2);
    if (code == 9 && (shrink || energy == 255)) scale = 32;
    // Energy 127 halves the scale. The floor of 96 stops the shrinking at three eighths, so a
    // scale of 32 does not fall below 12.
    if (shrink) scale = scale * std::max(96, energy + 1) / 256;
    scale = std::clamp(scale, 0, 32);
    Picture source = GraphicPicture(kMissileGraphicBase + rec[0] + view, bw, rows);
    if (ProgramStopping() || !Holds(source)) return;
    Picture picture = source;
    if (scale < 32) {
        const int32_t sw = (scale * bw + scale / 2) / 32, sh = (scale * rows + scale / 2) / 32;
        if (sw <= 0 || sh <= 0) return;
        int32_t j = -1;
        // Only the six tabulated scales have derived graphics. A missile that shrinks with its
        // energy can take too many sizes, so it is scaled in the work buffer each time.
        for (int32_t i = 0; i < 6 && !shrink; ++i)
            if (V()[kOrnamentScales + i] == scale) j = i;
        if (j >= 0)
            picture = ScaledDerived(kMissileDerivedBase + rec[1] + 6 * view + j, source, sw, sh,
                                    kNeutralRemap, false);
        else
            picture = ScaledInWork(source, sw, sh, kNeutralRemap);
    }
    picture = InWork(picture, mirror, flip);
    if (!Holds(picture)) return;
    const int32_t at = kObjectPlacements + 10 * code + 2 * corner;
    // The placement table supplies only the column and whether the corner is visible; missiles fly
    // centred on a fixed row.
    if (V()[at + 1] == 0) return;
    const int x = V()[at];
    DrawClipped(picture, x - picture.byteWidth + 1, kMissileRow - picture.rows / 2,
                kViewTransparent);
}

// The bitmap of a cloud kind at a size, for the view's clouds.
Picture CloudPicture(int32_t kind, int32_t size) {
    int32_t bw = 0, rows = 0, bytes = 0;
    const uint8_t* bits = CloudGraphic(kind, size, &bw, &rows, &bytes);
    Picture p;
    if (bits == nullptr) return p;
    p.bits = bits;
    p.bytes = bytes;
    p.byteWidth = bw;
    p.rows = rows;
    return p;
}

void DrawFullViewCloud(int32_t kind, int32_t recolour, uint16_t word) {
    // The word's size picks one of three patterns: below 0x2000 the first, below 0x8000 the
    // second, from there on the third.
    const int32_t strength = (word & 0x8000) ? 2 : word < 8192 ? 0 : 1;
    // Each kind has three consecutive graphics. Kind 3 has none of its own and borrows those of
    // kind 2 through recolour.
    const int32_t graphic = kFullViewCloudGraphic + 3 * (kind - recolour) + strength;
    const uint8_t* source = GetGraphic(graphic);
    if (ProgramStopping()) return;
    const int32_t sourceBytes = GetGraphicBitmapBytes(graphic);
    // The pattern repeats after 87 to 90 groups of 16 pixels from a random start, so the cloud
    // looks different from frame to frame.
    const int32_t period = 87 + static_cast<int32_t>(Random0To3());
    const int32_t first = static_cast<int32_t>(Random24() & 63);
    static_assert(kFullViewCloudRect + 4 <= static_cast<int>(kItem558Bytes));
    const uint8_t* r = V() + kFullViewCloudRect;  // a Rect8 only
    // The random length must lie within the graphic: 90 groups need 720 bytes.
    if (d.ViewportBuffer == nullptr || period * 8 > sourceBytes) return;
    if (r[0] > r[1] || r[2] > r[3] || r[1] >= kViewWidth || r[3] >= kViewRows) return;
    const int32_t groupsPerRow = (r[1] - r[0]) / 16 + 1;
    const int32_t temporaryBytes = groupsPerRow * 8 * (r[3] - r[2] + 1);
    if (!ViewBlitFits(r, 0, 0, groupsPerRow * 8, temporaryBytes, kViewportByteWidth, kViewRows))
        return;
    // The recolouring is done on a copy, so the fetched graphic keeps its colours for the other
    // kind that uses it.
    if (recolour) {
        // The pattern recoloured in the work buffer.
        const int32_t bytes = period * 8;
        if (d.ViewWorkBuffer == nullptr || bytes > ViewWorkBufferBytes()) return;
        std::memcpy(d.ViewWorkBuffer, source, static_cast<size_t>(bytes));
        for (int32_t x = 0; x < period * 16; ++x) {
            const int c = GetPlanarPixel(d.ViewWorkBuffer, bytes, x, 0);
            SetPlanarPixel(d.ViewWorkBuffer, bytes, x, 0, (V()[kCloudRecolour + c] / 10) & 15);
        }
        source = d.ViewWorkBuffer;
    }
    bool fresh = false;
    // Derived graphic 0 serves as scratch space for the masked drawing and is released straight
    // after it.
    uint8_t* temporary = DerivedGraphicOfSize(0, temporaryBytes, &fresh);
    if (temporary == nullptr) return;
    BlitThroughMask(source, d.ViewportBuffer, nullptr, temporary, r, period, first,
                    kViewportByteWidth, 128 + kViewTransparent, 0, 0);
    FreeGraphic(0 | 0x8000);
}

void DrawExplosion(int32_t code) {
    const uint8_t* rec = V() + kViewMissileRecords + 6 * 3;  // missile graphic record 4
    const int32_t bw = rec[2], rows = rec[3];
    // An explosion record is three words: x, y and size in 32nds. DrawClouds admits codes 0 to 6
    // here.
    const int32_t at = kExplosionRecords + 6 * code;
    const int x = ViewWord(at), y = ViewWord(at + 2), size = ViewWord(at + 4);
    Picture picture = GraphicPicture(kMissileGraphicBase + 1 + rec[0], bw, rows);
    if (ProgramStopping() || !Holds(picture)) return;
    // On the square ahead the picture is drawn at its own size.
    if (code != 6) {
        const int32_t sw = (size * bw + size / 2) / 32, sh = (size * rows + size / 2) / 32;
        if (sw <= 0 || sh <= 0) return;
        picture = ScaledInWork(picture, sw, sh, kNeutralRemap);
    }
    if (!Holds(picture)) return;
    DrawClipped(picture, x - picture.byteWidth + 1, y - picture.rows / 2, kViewTransparent);
}

}  // namespace

void DrawObjectInView(uint16_t rn, int32_t code, int32_t corner, int32_t stack) {
    // A negative px selects the placement table, and the 0 for py is then not used.
    DrawItem(rn, code, corner, stack, -1, 0);
}

// The group's own bit has an effect only while the option is on.
bool IsCreatureInvisible(const uint8_t* group) {
    return InvisibleMonsterOption && group != nullptr && (group[15] & 0x08) != 0;
}

void DrawCreature(const uint8_t* group, int32_t facing, int32_t code, int32_t corner,
                  int32_t mode) {
    // Callers may pass codes for squares that show no creatures; these are turned away before any
    // table is indexed.
    if (group == nullptr || code < 0 || code > 11 || corner < 0 || corner > 3) return;
    CreatureLook look;
    if (!LookOfDescriptor(group, &look)) return;
    DrawGroupAtCorner(group, look, facing & 3, code, corner, mode);
}

void DrawAlternateCreature(const uint8_t* group, int32_t facing, int32_t code, int32_t corner,
                           int32_t mode) {
    if (group == nullptr || code < 0 || code > 11 || corner < 0 || corner > 3) return;
    // This call loads the section if needed and also vouches for the index below: it returns null
    // for variant 0, for variants above 3 and for unknown types.
    if (GetAlternateCreatureGraphic(group) == nullptr) return;
    const int32_t index = 3 * (group[4] & 31) + ((group[4] >> 5) & 7);
    CreatureLook look;
    if (!LookOfAlternate(&alternates[index], &look)) return;
    DrawGroupAtCorner(group, look, facing & 3, code, corner, mode);
}

const uint8_t* GetAlternateCreatureGraphic(const uint8_t* group) {
    if (group == nullptr) return nullptr;
    const int32_t type = group[4] & 31, variant = (group[4] >> 5) & 7;
    // Variant 0 means the ordinary graphics, so null is a normal answer and sends the caller to
    // DrawCreature.
    if (variant == 0 || variant > 3 || type >= kMonsterDescriptorCount) return nullptr;
    AlternateCreatureEntry& e = alternates[3 * type + variant];
    if (e.section == nullptr) {
        int32_t size = 0;
        // Sections are numbered without the unused variant 0: type 2, variant 1 is entry 7 but
        // section 6. After a failed read the pointer stays null, so the next call tries again. The
        // cache keeps ownership of the result.
        e.section = ReadExtraGraphicsSection(kAlternateCreatureSection, 3 * type + variant - 1,
                                             kAlternateCreatureMinBytes, &size, 0);
        e.sectionBytes = e.section != nullptr ? size : 0;
    }
    return e.section;
}

// Pointers obtained from GetAlternateCreatureGraphic are invalid after this; the next use loads
// and scales again.
void FreeAlternateCreatureCache() {
    for (AlternateCreatureEntry& e : alternates) {
        FreeAndClear(e.section);
        e.sectionBytes = 0;
        e.state = -1;
        for (int i = 0; i < kAlternateCreatureSlots; ++i) {
            FreeAndClear(e.scaled[i]);
            e.scaledBytes[i] = -1;
        }
    }
}

void DrawCornerMissiles(uint16_t first, int32_t facing, int32_t code, int32_t corner) {
    if (code < 0 || code > 9 || corner < 0 || corner > 3) return;
    facing &= 3;
    // Objects store absolute positions, so the corner as seen is turned by the facing: corner 3
    // with facing 2 is position 1.
    const int32_t absolute = (corner + facing) & 3;
    int guard = 0;
    for (RN rn = first; rn != RNeof && rn != RNnul && guard++ < 65536; rn = GetNextObject(rn)) {
        if (GetRecordType(rn) != DBMissile || GetObjectPosition(rn) != absolute) continue;
        const uint8_t* missile = RecordOfRN(rn);
        if (missile == nullptr) continue;
        const uint16_t payload = RecordWord(missile, 1);
        const int32_t k = GetMissileGraphicCode(payload);
        // A negative code names a missile graphic. Otherwise the missile carries an object, drawn
        // as itself at the column of its corner and at the height of missiles.
        if (k < 0) {
            DrawMissile(missile, -k, facing, code, corner);
        } else {
            const int32_t at = kObjectPlacements + 10 * code + 2 * corner;
            DrawItem(payload, code, corner, -1, V()[at], kMissileRow);
        }
        if (ProgramStopping()) return;
    }
}

uint16_t DrawClouds(uint16_t first, int32_t facing, int32_t code, int32_t corner) {
    uint16_t cage = kRNnul;
    if (code < -3 || code > 11) return cage;
    facing &= 3;
    int guard = 0;
    for (RN rn = first; rn != RNeof && rn != RNnul && guard++ < 65536; rn = GetNextObject(rn)) {
        if (GetRecordType(rn) != DBCloud) continue;
        const uint8_t* cloud = RecordOfRN(rn);
        if (cloud == nullptr) continue;
        const uint16_t word = RecordWord(cloud, 1);
        const int32_t type = word & 127;
        const int32_t position = GetObjectPosition(rn);
        // Explosion types from 100 up belong to one corner and are drawn only if it is the one
        // passed in. Other clouds fill the square and ignore it.
        if (type >= kCloudExplosion && (code < 0 || code > 6 || position != corner)) continue;
        if (type == kCloudFluxcageKind) {
            // A fluxcage is only noted, and DrawSquareContents draws it after the clouds. Of
            // several, the last counts.
            if (code >= 1) cage = rn;
            continue;
        }
        if (type == kCloudExplosion) {
            DrawExplosion(code);
            if (ProgramStopping()) return cage;
            continue;
        }
        // Types not listed below use the picture of kind 1.
        int32_t kind = 1, recolour = 0;
        if (type == 0 || type == 2 || type == 101) kind = 0;
        if (type == 6 || type == 7) kind = 2;
        // Kind 3 has the shape of kind 2 in other colours.
        if (type == 40) kind = 3, recolour = 1;
        if (code == 9) {
            DrawFullViewCloud(kind, recolour, word);
            if (ProgramStopping()) return cage;
            continue;
        }
        // The high byte of the word is the cloud's strength: 127 halves a scale of 32 to 16.
        // Anything weaker than 47 counts as 47, so that scale does not go below 6.
        int32_t size = CloudScale(code) * std::max(48, (word >> 8) + 1) / 256;
        // Even sizes from 4 up match the numbering of derived graphics in CloudGraphic, which uses
        // size / 2.
        size = std::max(4, size) & ~1;
        Picture picture = CloudPicture(kind, size);
        if (ProgramStopping()) return cage;
        int x = 0, y = 0;
        if (type > kCloudExplosion) {
            // These types use a second group of explosion records, seven after the first.
            x = ViewWord(kExplosionRecords + 6 * (code + 7));
            y = ViewWord(kExplosionRecords + 6 * (code + 7) + 2);
        } else if (word & 0x80) {
            x = ViewWord(kCentredCloudPlacements + 4 * (code + 3));
            y = ViewWord(kCentredCloudPlacements + 4 * (code + 3) + 2);
        } else {
            const int side = (position == facing || position == ((facing - 1) & 3)) ? 0 : 1;
            x = ViewWord(kCloudPlacements + 8 * (code + 3) + 4 * side);
            y = ViewWord(kCloudPlacements + 8 * (code + 3) + 4 * side + 2);
        }
        // The cloud churns: flipped and mirrored at random every frame.
        const bool flip = RandomBit() != 0;
        const bool mirror = RandomBit() != 0;
        // The mirroring goes to the work buffer, so the cached cloud is unchanged for the next
        // frame.
        picture = InWork(picture, mirror, flip);
        if (!Holds(picture)) continue;
        DrawClipped(picture, x - picture.byteWidth + 1, y - picture.rows / 2, kViewTransparent);
    }
    return cage;
}

const uint8_t* CloudGraphic(int32_t kind, int32_t size, int32_t* byteWidth, int32_t* height,
                            int32_t* bytes) {
    *byteWidth = *height = *bytes = 0;
    if (kind < 0 || kind > 3) return nullptr;
    const int32_t s = std::clamp(size, 4, 32);
    const int32_t bw = V()[kViewCloudSizes + 2 * kind], rows = V()[kViewCloudSizes + 2 * kind + 1];
    const int32_t w = (s / 2 + s * bw) / 32, h = (s / 2 + s * rows) / 32;
    if (w <= 0 || h <= 0) return nullptr;
    // At full size the graphic itself serves, without a copy. Kind 3 cannot take this way, since
    // its colours still have to be changed.
    if (s >= 32 && kind != 3) {
        Picture p = GraphicPicture(kCloudGraphicBase + kind, bw, rows);
        if (!Holds(p)) return nullptr;
        *byteWidth = bw, *height = rows, *bytes = p.bytes;
        return p.bits;
    }
    Picture source = GraphicPicture(kCloudGraphicBase + std::min(kind, 2), bw, rows);
    if (ProgramStopping()) return nullptr;
    const uint8_t* remap = kind == 3 ? V() + kCloudRecolour : kNeutralRemap;
    // Sizes 4 to 30 use 14 numbers for each kind, so kinds do not collide: kind 1 at size 16 is
    // 436 + 14 + 8 = 458, and kind 2 starts at 466.
    Picture p = ScaledDerived(kCloudDerivedBase + 14 * kind + s / 2, source, w, h, remap, false);
    if (!Holds(p)) return nullptr;
    *byteWidth = w, *height = h, *bytes = p.bytes;
    return p.bits;
}

// The sign tells the two results apart: a negative value is a missile graphic record, counted from
// 1, and zero or more an object graphic record for DrawItem.
int32_t GetMissileGraphicCode(uint16_t rn) {
    // References from 0xFF80 up stand for effects and not for stored objects, so they are sorted
    // out before any record is looked up. A reference to a cloud record ends in the default case
    // as well.
    if (rn >= 0xFF80 || (rn != kRNnul && rn != RNeof && GetRecordType(rn) == DBCloud)) {
        switch (rn) {
            case 0xFF80:
                return -11;
            case 0xFF81:
                return -13;
            case 0xFF82:
                return -4;
            case 0xFF86:
            case 0xFF87:
                return -14;
            default:
                return -12;
        }
    }
    if (const uint8_t* row = GetObjectClassRow(rn)) {
        // A weapon can name a missile graphic of its own for flight; 0 means that it flies as its
        // ordinary picture.
        const int v = row[5] & 31;
        if (v != 0) return -v;
    }
    const int info = GetObjectInfoIndex(rn);
    if (info < 0) return 0;
    return d.Item559[kItem559ObjectInfo + 6 * info + 2];
}

namespace {

// One corner: the items lying there, then the group and the missiles of the corner.
void DrawCornerContents(uint16_t first, int32_t facing, int32_t code, int32_t corner,
                        int32_t absolute, int32_t mode, bool* cloudSeen) {
    const uint8_t* group = nullptr;
    bool missileSeen = false;
    int guard = 0;
    for (RN rn = first; rn != RNeof && rn != RNnul && guard++ < 65536; rn = GetNextObject(rn)) {
        int type = GetRecordType(rn);
        if (type == DBMonsterGroup) {
            const uint8_t* record = RecordOfRN(rn);
            // The group is only remembered during the walk and drawn after it, so it covers the
            // items at its corner wherever it stands in the list.
            if (record != nullptr && !IsCreatureInvisible(record)) group = record;
        } else if (type == DBMissile) {
            missileSeen = true;
        } else if (type == DBCloud) {
            *cloudSeen = true;
        } else if (type >= DBWeapon && type <= DBMisc) {
            // The stacking count runs on from corner to corner, so piles at different corners do
            // not repeat the same shifts.
            if (GetObjectPosition(rn) == absolute && code >= 0 && code <= 9)
                DrawObjectInView(rn, code, corner, square.stack++);
        }
        if (ProgramStopping()) return;
    }
    // The alcove holds items only, and the far row shows clouds only; both have set cloudSeen by
    // now, if there is a cloud.
    if (corner == kAlcoveCorner || code < 0) return;
    if (group != nullptr) {
        // This test also loads the alternate graphics; without them the descriptor's are used.
        if (GetAlternateCreatureGraphic(group) != nullptr)
            DrawAlternateCreature(group, facing, code, corner, mode);
        else
            DrawCreature(group, facing, code, corner, mode);
        if (ProgramStopping()) return;
    }
    // The counter goes from 10 to 16 and from 11 to 14. Neither result meets the condition again,
    // so this happens once until the counter is set again.
    if (missileSeen && code <= 9) {
        // The view counter set up with the colours moves on at the first corner with missiles.
        if (ViewCounter == 10 || ViewCounter == 11)
            ViewCounter =
                static_cast<int16_t>(ViewCounter + 6 > 16 ? ViewCounter + 3 : ViewCounter + 6);
        DrawCornerMissiles(first, facing, code, corner);
    }
}

}  // namespace

// The order argument lists corners as nibbles of corner + 1, lowest first: 0x4321 visits corners
// 0, 1, 2 and 3. An order of 0 means the alcove. Drawing follows this order, so far corners should
// come first.
void DrawSquareContents(uint16_t first, int32_t facing, int32_t x, int32_t y, int32_t code,
                        int32_t order) {
    if (first == RNeof || first == RNnul) return;
    facing &= 3;
    square = SquareState{};
    square.x = x;
    square.y = y;
    int32_t mode = 0;
    uint32_t list = static_cast<uint16_t>(order);
    // A lowest nibble with bit 3 set is a mode, not a corner, and allows one square to be drawn in
    // two calls. 0x218 is mode 1 with corners 0 and 1; 0x349 is mode 2 with corners 3 and 2. Mode
    // 1 holds back centred creatures and the fluxcage.
    if (list & 8) {
        mode = (list & 1) ? 2 : 1;
        list >>= 4;
    }
    bool cloudSeen = false;
    if (order == 0) {
        // The alcove: the objects on the wall side facing the party.
        square.handled = 1;
        square.lastCorner = (facing + 2) & 3;
        DrawCornerContents(first, facing, code, kAlcoveCorner, square.lastCorner, mode, &cloudSeen);
    }
    for (; order != 0 && list != 0 && !ProgramStopping(); list >>= 4) {
        int32_t corner = static_cast<int32_t>(list & 15) - 1;
        if (corner < 0 || corner > 3) continue;
        ++square.handled;
        // Must be set before the corner is drawn, because DrawGroupAtCorner decides from the
        // remaining nibbles whether its turn has come.
        square.remaining = list >> 4;
        square.lastCorner = (corner + facing) & 3;
        DrawCornerContents(first, facing, code, corner, square.lastCorner, mode, &cloudSeen);
    }
    if (!cloudSeen || ProgramStopping()) return;
    // Clouds come after every corner, so they lie over items and creatures alike.
    const uint16_t cage = DrawClouds(first, facing, code, square.lastCorner);
    if (cage == kRNnul || mode == 1 || d.GameWon != 0 || ProgramStopping()) return;
    // The fluxcage: a teleporter field from a copy of the square's field record, its pattern
    // one further on.
    const uint8_t* record = ViewTableRect(kFieldRecords + 8 * (code + 3));
    const uint8_t* destination = ViewTableRect(kFieldDestinations + 8 * code);
    if (record == nullptr || destination == nullptr) return;
    uint8_t field[kViewRectangleBytes];
    // The change is made to a copy, so the table's record stays as it is for real teleporters.
    std::memcpy(field, record, sizeof field);
    field[0] = static_cast<uint8_t>(field[0] + 1);
    DrawTeleporterField(field, destination);
}

// Returns the weapon's 6-byte row in the item tables, or null for anything that is not a weapon or
// has a kind beyond the table. GetMissileGraphicCode takes null to mean that the object has no
// missile graphic.
const uint8_t* GetObjectClassRow(uint16_t rn) {
    if (rn == kRNnul || GetRecordType(rn) != DBWeapon) return nullptr;
    const uint8_t* record = GetRecordAddress(rn);
    if (record == nullptr) return nullptr;
    const int kind = RecordWord(record, 1) & 0x7F;
    if (kind >= kWeaponEntryCount) return nullptr;
    return d.Item559 + kItem559WeaponTable + 6 * kind;
}
