/*
 * Prepares the graphics a dungeon level needs, working from the level's descriptor bytes and the
 * view tables in Item558. LoadLevelGraphics first loads the floor and wall sets and builds
 * mirrored copies of the walls. It then fills the number tables for stairs, doors and ornaments,
 * resets the sizes of derived graphics and picks two level colours. Along the way it collects item
 * numbers in a list, which is handed to the loader only when LoadAllGraphics is set. The helpers
 * above it check each size or rectangle against its buffer before anything is copied.
 */
#include "render/level_graphics.h"

#include <vector>

#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "render/view.h"
#include "runtime/bytes.h"

uint16_t StairsGraphicTable[kStairsGraphicEntries];
uint16_t DoorGraphicTable[2][3];
int16_t AlcoveOrnamentPositions[3] = {-1, -1, -1};
int16_t WallOrnament2Position = -1;
int16_t MarkedOrnamentPosition = -1;
uint8_t* MirroredSources[5];

namespace {

constexpr int32_t kViewTableBytes = static_cast<int32_t>(kItem558Bytes);

// Byte width and height of entry e of coordinate set `set` of a placement table (`count` sets
// of `stride` bytes from `table`); 0 for a set the table does not hold.
int32_t CoordinateSetSize(int32_t table, int32_t stride, int32_t count, int32_t set, int entry) {
    if (set < 0 || set >= count) return 0;
    int32_t at = table + stride * set + kViewRecordBytes * entry;
    if (at < 0 || at + kViewRecordBytes > kViewTableBytes) return 0;
    // Bytes 4 and 5 of a record are its width in bytes and its height, so 8 and 20 give 160 bytes.
    return d.Item558[at + 4] * d.Item558[at + 5];
}

// Frees the cached graphic k before giving it a new size, because a copy made for the previous
// level's ornament may have other dimensions.
void RedefineDerived(int32_t k, int32_t size) {
    FreeGraphic(k | 0x8000);
    SetDerivedGraphicSize(k, size);
}

// Mirrors a wall bitmap into a buffer, only when the view table's size fits both.
bool MirrorInto(const uint8_t* source, int32_t sourceBytes, uint8_t* destination,
                int32_t destinationBytes, int viewRect) {
    // Four planes store 16 pixels in 8 bytes, so a width that is not a multiple of 8 is refused. A
    // false result means the destination was not touched, and callers skip the blit that would
    // follow.
    int32_t byteWidth = d.Item558[viewRect + 4];
    int32_t height = d.Item558[viewRect + 5];
    if (source == nullptr || destination == nullptr || byteWidth % 8 != 0 ||
        byteWidth * height > sourceBytes || byteWidth * height > destinationBytes)
        return false;
    CopyMirroredBitmap(source, destination, byteWidth, height);
    return true;
}

// The blit of a mirrored work bitmap into its mirror buffer, when the rectangle fits both.
void BlitMirror(const uint8_t* work, uint8_t* mirror, int32_t mirrorBytes, int rectOffset,
                int32_t sourceX, int32_t byteWidth) {
    // The rectangle holds left, right, top and bottom, both ends inclusive. A byte covers two
    // pixels in four planes, so a 64-byte row has 128 columns; with sourceX 11 the rectangle may
    // span at most 117 of them.
    const uint8_t* r = d.Item558 + rectOffset;
    int32_t rows = mirrorBytes / byteWidth;
    int32_t workRows = kMirrorWorkBytes / byteWidth;
    if (r[1] < r[0] || r[3] < r[2] || r[1] >= byteWidth * 2 || r[3] >= rows ||
        sourceX + (r[1] - r[0]) >= byteWidth * 2 || r[3] - r[2] >= workRows)
        return;
    BlitBitmap(work, mirror, r, sourceX, 0, byteWidth, byteWidth, -1);
}

}  // namespace

void LoadLevelGraphics() {
    const uint8_t* descriptor = d.CurrentLevelDescriptor;
    // Leaving here keeps LoadAllGraphics set, so a later call still does the full load.
    if (descriptor == nullptr || graphicsIndex.itemCount == 0) return;
    const uint8_t* v = d.Item558;
    int floorSet = descriptor[14] & 15;
    int wallSet = descriptor[14] >> 4;
    bool full = d.LoadAllGraphics != 0;
    // Worked out once, before the set loaders run, because the same answer decides both the
    // opening of the file and its release near the end.
    bool changed = full || floorSet != d.CurrentFloorSet || wallSet != d.CurrentWallSet;
    if (changed) {
        SetPendingRequest(0, 0);
        OpenGraphicsFile();
    }

    // 2. The list block; the list itself is kept apart, as the full list can pass 563 words.
    uint8_t* listBlock = AllocateGameMemory(2 * kLevelListWords, 0);
    if (listBlock == nullptr) return;
    std::vector<uint16_t> list;
    for (int i = 0; i < kAlwaysLoadedCount; ++i)
        list.push_back(ReadLE16(d.Item562 + kAlwaysLoadedListOffset + 2 * i));
    auto range = [&](int first, int last) {
        for (int n = first; n <= last; ++n) list.push_back(static_cast<uint16_t>(n));
    };

    // 3. Floor, ceiling and walls of the level's sets.
    LoadFloorAndCeiling(floorSet);
    LoadWallSet(wallSet);

    // 4. The mirrored walls.
    uint8_t* work = AllocateGameMemory(kMirrorWorkBytes, 0);
    if (work == nullptr) return;
    d.ViewWorkBuffer = work;
    d.ByteRectangleMode = 1;
    if (MirrorBuffers[0] != nullptr) {
        // The first two walls are mirrored in the work block and then blitted, since they start at
        // a source column (11 and 8) rather than 0. The fill comes first so that parts outside the
        // rectangle hold no old pixels.
        if (MirrorInto(WallSetBitmaps[2], kWallSetBitmapBytes[2], work, kMirrorWorkBytes,
                       kViewMirrorViewRects[0])) {
            FillBitmap(MirrorBuffers[0], 10, 408);
            BlitMirror(work, MirrorBuffers[0], kMirrorBufferBytes[0], kViewMirrorRects[0], 11, 64);
        }
        if (MirrorInto(WallSetBitmaps[3], kWallSetBitmapBytes[3], work, kMirrorWorkBytes,
                       kViewMirrorViewRects[1])) {
            FillBitmap(MirrorBuffers[1], 10, 639);
            BlitMirror(work, MirrorBuffers[1], kMirrorBufferBytes[1], kViewMirrorRects[1], 8, 72);
        }
    }
    ReleaseGameMemory(kMirrorWorkBytes);
    d.ViewWorkBuffer = nullptr;
    // These three need no column shift and are mirrored straight into their buffers; the last two
    // share one view rectangle for their size.
    if (MirrorBuffers[2] != nullptr) {
        MirrorInto(WallSetBitmaps[4], kWallSetBitmapBytes[4], MirrorBuffers[2],
                   kMirrorBufferBytes[2], kViewMirrorViewRects[2]);
        MirrorInto(WallSetBitmaps[5], kWallSetBitmapBytes[5], MirrorBuffers[3],
                   kMirrorBufferBytes[3], kViewMirrorViewRects[3]);
        MirrorInto(WallSetBitmaps[6], kWallSetBitmapBytes[6], MirrorBuffers[4],
                   kMirrorBufferBytes[4], kViewMirrorViewRects[3]);
    }
    for (int i = 0; i < 5; ++i) MirroredSources[i] = WallSetBitmaps[2 + i];

    // 5. Stairs.
    list.push_back(40);
    list.push_back(26);
    list.push_back(27);
    uint16_t stairs = static_cast<uint16_t>(90 + 18 * wallSet);
    // The table is filled backwards: wall set 0 puts 90 in the last entry and rising numbers
    // towards entry 0.
    for (int i = 0; i < kStairsGraphicEntries; ++i)
        StairsGraphicTable[kStairsGraphicEntries - 1 - i] = static_cast<uint16_t>(stairs + i);
    range(533, 555);

    // 6. Objects; 7. missiles; 8. fixed items.
    for (int r = 0; r < kViewObjectRecordCount; ++r) {
        const uint8_t* rec = v + kViewObjectRecords + kViewRecordBytes * r;
        list.push_back(static_cast<uint16_t>(rec[0] + 360));
        // Bit 4 of byte 4 marks an object with a second image, stored right after the first.
        if (rec[4] & 0x10) list.push_back(static_cast<uint16_t>(rec[0] + 361));
    }
    for (int r = 0; r < kViewMissileRecordCount; ++r) {
        const uint8_t* rec = v + kViewMissileRecords + kViewRecordBytes * r;
        uint16_t g = static_cast<uint16_t>(rec[0] + 316);
        // The low two bits choose how many consecutive images are listed: 3 gives one, 2 gives
        // two, 0 and 1 give three. With rec[0] of 4 and low bits 0, that is 320, 321 and 322.
        int low = rec[5] & 3;
        list.push_back(g);
        if (low != 3) list.push_back(static_cast<uint16_t>(g + 1));
        if (low == 0 || low == 1) list.push_back(static_cast<uint16_t>(g + 2));
    }
    range(348, 359);

    // 9. Doors of the level's two styles.
    for (int i = 0; i < 2; ++i) {
        // The low half of byte 15 is the first style and the high half the second. Each style owns
        // three numbers, the lowest at index 2: 0x21 gives 111 to 113, then 114 to 116.
        int s = i == 0 ? descriptor[15] & 15 : descriptor[15] >> 4;
        DoorGraphicTable[i][2] = static_cast<uint16_t>(108 + 3 * s);
        DoorGraphicTable[i][1] = static_cast<uint16_t>(109 + 3 * s);
        DoorGraphicTable[i][0] = static_cast<uint16_t>(110 + 3 * s);
    }

    // 10. Wall ornaments.
    AlcoveOrnamentPositions[0] = AlcoveOrnamentPositions[1] = AlcoveOrnamentPositions[2] = -1;
    // Cleared for each level, so a level without such an ornament does not inherit the last one's
    // position.
    WallOrnament2Position = MarkedOrnamentPosition = -1;
    int wallCount = descriptor[10] & 15;
    int alcoves = 0;
    // The bound is inclusive, unlike the floor and door loops: a count of 0 still sets up position
    // 0, and 15 sets up sixteen.
    for (int p = 0; p <= wallCount; ++p) {
        int a = LevelOrnamentLists.wall[p];
        int c = v[kViewWallOrnamentSetBytes + a];
        // Each wall ornament has two images, so ornament 3 starts at 127.
        OrnamentGraphicTable[33 + p] = {static_cast<uint16_t>(121 + 2 * a),
                                        static_cast<uint16_t>(c)};
        for (int k = 0; k < 3; ++k) {
            if (a != v[kViewAlcoveOrnaments + k]) continue;
            if (alcoves < 3) AlcoveOrnamentPositions[alcoves++] = static_cast<int16_t>(p);
            // Reached only for an ornament that is also in the alcove list; if it occurs twice,
            // the later position stays.
            if (a == 2) WallOrnament2Position = static_cast<int16_t>(p);
            break;
        }
        if (a == static_cast<int16_t>(ReadLE16(v + kViewMarkedOrnamentWord)))
            MarkedOrnamentPosition = static_cast<int16_t>(p);
        // Four placements per ornament get a derived graphic. Position 0 uses numbers 4 to 7 and
        // position 15 uses 64 to 67, just below the door ornaments' 68.
        const int entries[4] = {0, 2, 5, 7};
        for (int e = 0; e < 4; ++e)
            RedefineDerived(
                4 * p + 4 + e,
                CoordinateSetSize(kViewWallOrnamentPlacements, kViewWallOrnamentSetStride,
                                  kViewWallOrnamentSetCount, c, entries[e]));
    }

    // 11. Floor ornaments (entries 17-31).
    int floorCount = descriptor[11] & 15;
    for (int j = 0; j < floorCount && j < 15; ++j) {
        int a = LevelOrnamentLists.floor[j];
        // The set byte is sign-extended here, so 0xFF is stored as 0xFFFF, whereas wall and door
        // sets stay between 0 and 255.
        int16_t c = static_cast<int8_t>(v[kViewFloorOrnamentSetBytes + a]);
        OrnamentGraphicTable[17 + j] = {static_cast<uint16_t>(247 + 6 * a),
                                        static_cast<uint16_t>(c)};
    }

    // 12. Door ornaments (entries 0-14).
    int doorCount = descriptor[12] & 15;
    for (int k = 0; k < doorCount && k < 15; ++k) {
        int a = LevelOrnamentLists.door[k];
        int c = v[kViewDoorOrnamentSetBytes + a];
        OrnamentGraphicTable[k] = {static_cast<uint16_t>(303 + a), static_cast<uint16_t>(c)};
        for (int e = 0; e < 2; ++e)
            RedefineDerived(68 + 2 * k + e, CoordinateSetSize(kViewDoorOrnamentPlacements,
                                                              kViewDoorOrnamentSetStride,
                                                              kViewDoorOrnamentSetCount, c, e));
    }

    // 13. Door buttons.
    list.push_back(315);
    // The sizes of variants 1 and 3 of the button's coordinate set.
    for (int e = 0; e < 2; ++e)
        RedefineDerived(
            102 + e,
            CoordinateSetSize(kViewDoorButtonPlacements, kViewDoorButtonSetStride,
                              kViewDoorButtonSetCount, v[kViewDoorButtonSetByte], 1 + 2 * e));

    // 14. Level colours.
    SetLevelColour(9, 8);
    // Both defaults are set before the creature loop, which may replace them.
    SetLevelColour(10, 12);
    int creatureCount = descriptor[12] >> 4;
    for (int i = 0; i < creatureCount && LevelOrnamentLists.afterSquares != nullptr; ++i) {
        int type = LevelOrnamentLists.afterSquares[i];
        // Skipped before its record is read, so the type never indexes past record 26.
        if (type >= 27) continue;
        int colours = v[kViewCreatureRecords + kViewCreatureRecordBytes * type + 11];
        // A half byte of 0 asks for no change; otherwise the value is one less. 0x5A sets colour 9
        // to 9 and colour 10 to 4, and the last creature to ask wins.
        if (colours & 15) SetLevelColour(9, (colours & 15) - 1);
        if (colours >> 4) SetLevelColour(10, (colours >> 4) - 1);
    }

    // 15. The first level of a game loads the working set.
    if (full) {
        // Whole ranges are added, so later levels can choose other ornaments from them. Repeats
        // are not filtered: 315 is already in the list.
        range(90, 107);
        range(108, 119);
        range(121, 246);
        range(247, 300);
        range(301, 315);
        range(446, 532);
        LoadGraphicsItems(list.data(), static_cast<int32_t>(list.size()));
    }

    // 16.
    if (changed) ReleaseGraphicsFile();
    // Releases name only a size, so the blocks go back in reverse order, the mirror work block
    // before this one.
    ReleaseGameMemory(2 * kLevelListWords);
    ViewBufferOverwritten = 1;
    // Later calls then reopen the file only when the floor or wall set changes.
    d.LoadAllGraphics = 0;
}
