#include "render/view_contents.h"

#include <algorithm>

#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "game/game_state.h"
#include "render/graphic_cache.h"
#include "render/planar.h"
#include "render/view.h"
#include "render/view_walls.h"
#include "runtime/diagnostics.h"
#include "runtime/routines.h"

namespace {

constexpr int kObjectPlacements = 1156;  // + 100 set + 10 code + 2 corner: {x, y}
constexpr int kStackingSteps = 1456;     // 16 pairs of member-offset indices
constexpr int kMemberOffsets = 594;      // signed bytes
constexpr int kItemRemap20 = 1502;       // remap of items scaled 20/32
constexpr int kItemRemap16 = 1518;       // and 16/32
constexpr int kObjectGraphicBase = 360;
constexpr int kObjectGraphicRecordCount = 85;
constexpr int kAlcoveCorner = 4;
constexpr int kViewWidth = 224, kViewRows = 136;

// The items drawn on the square so far (the stacking step of the next one).
int32_t squareStack = 0;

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
        if (height < 14) {
            y1 = y1 + height - 7;
            int half = height / 2;
            if (half < 4) y2 = y2 - half + 3;
        }
        y1 = std::clamp(y1, 0, kViewRows - 1);
        y2 = std::clamp(y2, y1, kViewRows - 1);
        r[0] = static_cast<uint8_t>(x1);
        r[1] = static_cast<uint8_t>(x2);
        r[2] = static_cast<uint8_t>(y1);
        r[3] = static_cast<uint8_t>(y2);
    } else {
        r[0] = static_cast<uint8_t>(std::min<int>(r[0], x1));
        r[1] = static_cast<uint8_t>(std::max<int>(r[1], x2));
        r[2] = static_cast<uint8_t>(std::min<int>(r[2], y1));
        r[3] = static_cast<uint8_t>(std::max<int>(r[3], y2));
    }
    d.ViewClickObjects[entry] = rn;
}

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
            if (record != nullptr && !IsCreatureInvisible(record)) group = record;
        } else if (type == DBMissile) {
            missileSeen = true;
        } else if (type == DBCloud) {
            *cloudSeen = true;
        } else if (type >= DBWeapon && type <= DBMisc) {
            if (GetObjectPosition(rn) == absolute && code >= 0 && code <= 9)
                DrawObjectInView(rn, code, corner, squareStack++);
        }
        if (ProgramStopping()) return;
    }
    if (corner == kAlcoveCorner || code < 0) return;
    if (group != nullptr) DrawCreature(group, facing, code, corner, mode);
    if (missileSeen && code <= 9) DrawCornerMissiles(first, facing, code, corner);
}

}  // namespace

void DrawSquareContents(uint16_t first, int32_t facing, int32_t x, int32_t y, int32_t square,
                        int32_t order) {
    if (first == RNeof || first == RNnul) return;
    facing &= 3;
    squareStack = 0;
    int32_t mode = 0;
    uint32_t list = static_cast<uint16_t>(order);
    if (list & 8) {
        mode = (list & 1) ? 2 : 1;
        list >>= 4;
    }
    bool cloudSeen = false;
    if (order == 0) {
        // The alcove: the objects on the wall side facing the party.
        DrawCornerContents(first, facing, square, kAlcoveCorner, (facing + 2) & 3, mode,
                           &cloudSeen);
        return;
    }
    for (; list != 0 && !ProgramStopping(); list >>= 4) {
        int32_t corner = static_cast<int32_t>(list & 15) - 1;
        if (corner < 0 || corner > 3) continue;
        DrawCornerContents(first, facing, square, corner, (corner + facing) & 3, mode, &cloudSeen);
    }
    if (cloudSeen) DrawClouds(first, facing, square, 0);
    (void)x;
    (void)y;
}

void DrawObjectInView(uint16_t rn, int32_t code, int32_t corner, int32_t stack) {
    if (code < 0 || code > 9 || corner < 0 || corner > kAlcoveCorner) return;
    int info = GetObjectInfoIndex(rn);
    if (info < 0) return;
    int32_t g = d.Item559[kItem559ObjectInfo + 6 * info + 2];
    if (g >= kObjectGraphicRecordCount) {
        ShowMessageBox("ObjectDesc byte 2 is too large.\nGraphics file error??", "Graphic Error",
                       0);
        SystemError(23610, "");
        return;
    }
    const uint8_t* rec = d.Item558 + kViewObjectRecords + 6 * g;
    int32_t flags = rec[4], set = rec[5];
    bool alcove = corner == kAlcoveCorner && (flags & 0x10);
    int32_t graphic = kObjectGraphicBase + rec[0] + (alcove ? 1 : 0);
    int32_t at = kObjectPlacements + 100 * set + 10 * code + 2 * corner;
    if (at + 2 > static_cast<int32_t>(kItem558Bytes)) return;
    int x = d.Item558[at], y = d.Item558[at + 1];
    if (y == 0) return;
    int32_t scale = ScaleClass(code, corner == kAlcoveCorner ? 0 : corner);
    int lateral = (code + 3) % 3;
    bool mirror =
        (flags & 1) && !alcove && (lateral == 2 || (lateral == 0 && (corner == 1 || corner == 2)));
    // The bitmap: the graphic itself, or its scaled (and mirrored) copy made once.
    int32_t bw = rec[2], height = rec[3];
    const uint8_t* source = GetGraphic(graphic);
    if (ProgramStopping()) return;
    int32_t sourceBytes = GetGraphicBitmapBytes(graphic);
    int32_t w = bw, rows = height;
    if (scale != 0) {
        w = scale == 1 ? (bw * 20 + 10) / 32 : bw / 2;
        rows = scale == 1 ? (height * 20 + 10) / 32 : height / 2;
        int32_t rowBytes = (w + 7) & ~7;
        int32_t bytes = rowBytes * rows;
        int32_t k = (scale == 2 ? 104 : 105) + rec[1] + (mirror ? 2 : 0) + (alcove ? 4 : 0);
        bool fresh = false;
        uint8_t* scaled = DerivedGraphicOfSize(k, bytes, &fresh);
        if (scaled == nullptr || w <= 0 || rows <= 0) return;
        if (fresh) {
            if (((2 * bw + 15) / 16) * 8 * height > sourceBytes) return;
            ScaleBitmap(source, scaled, 2 * bw, height, 2 * w, rows,
                        d.Item558 + (scale == 1 ? kItemRemap20 : kItemRemap16));
            if (mirror) MirrorBitmap(scaled, rowBytes, rows);
        }
        source = scaled;
        sourceBytes = bytes;
    } else if (mirror) {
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
        int step = stack % 16;
        if (corner == kAlcoveCorner && stack > 13) step = 2 + (stack - 14) % 12;
        int i = d.Item558[kStackingSteps + 2 * step], j = d.Item558[kStackingSteps + 2 * step + 1];
        x += static_cast<int8_t>(d.Item558[kMemberOffsets + 8 * scale + (i & 7)]);
        y += static_cast<int8_t>(d.Item558[kMemberOffsets + 8 * scale + (j & 7)]);
    }
    int x1 = x - w + 1, x2 = x + w, y2 = std::min(y, kViewRows - 1), y1 = y - rows + 1;
    int sourceX = 0, sourceY = 0;
    if (x1 < 0) {
        sourceX = -x1;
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
    BlitBitmap(source, d.ViewportBuffer, r, sourceX, sourceY, rowBytes, kViewportByteWidth, 10);
    // The piles within reach: the party's square and the near corners of the square ahead.
    if (stack >= 0) {
        if (code == 9 && corner <= 1) MergeClickRect(corner, x1, x2, y1, y2, rn);
        if (code == 6 && (corner == 2 || corner == 3)) MergeClickRect(corner, x1, x2, y1, y2, rn);
        if (code == 6 && corner == kAlcoveCorner) MergeClickRect(4, x1, x2, y1, y2, rn);
    }
}

bool IsCreatureInvisible(const uint8_t* group) {
    return InvisibleMonsterOption && group != nullptr && (group[15] & 0x08) != 0;
}

// STUB: draws nothing; the group is not shown
void DrawCreature(const uint8_t*, int32_t, int32_t, int32_t, int32_t) {}

// STUB: draws nothing; flying missiles are not shown
void DrawCornerMissiles(uint16_t, int32_t, int32_t, int32_t) {}

// STUB: draws nothing; answers RNnul (no fluxcage)
uint16_t DrawClouds(uint16_t, int32_t, int32_t, int32_t) {
    return kRNnul;
}

const uint8_t* GetObjectClassRow(uint16_t rn) {
    if (rn == kRNnul || GetRecordType(rn) != DBWeapon) return nullptr;
    const uint8_t* record = GetRecordAddress(rn);
    if (record == nullptr) return nullptr;
    const int kind = RecordWord(record, 1) & 0x7F;
    if (kind >= kWeaponEntryCount) return nullptr;
    return d.Item559 + kItem559WeaponTable + 6 * kind;
}
