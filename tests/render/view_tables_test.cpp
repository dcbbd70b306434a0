/*
 * Checks the byte layout of the view tables from their offset and size constants alone; no
 * graphics item is loaded. One test turns each listed table and each view rectangle into a byte
 * range, sorts the ranges by offset and compares neighbours, so a clash or an overrun is reported
 * with the names of the tables concerned. The other test ties offset constants that point at
 * single rectangles to entries of ViewRectOffsets. A table that is not in the list of ranges takes
 * no part in the overlap check, so a new one has to be added there.
 */
#include "render/view_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "render/display_programs.h"
#include "render/graphic_cache.h"

namespace {

// A half-open range of bytes, from offset up to but not including offset + bytes. The name serves
// only the failure messages.
struct Extent {
    std::string name;
    int offset;
    int bytes;
};

// Every table of the view tables the program reads, with the bytes it reads from it.
std::vector<Extent> TablesOfTheItem() {
    // The order here is free, since the test sorts the list. Tables made of sets are entered as
    // count times stride, so any bytes between two sets count as taken too.
    std::vector<Extent> tables = {
        {"explosions", kViewExplosionRecords, kViewExplosionRecordCount * kViewRecordBytes},
        {"cloud placements", kViewCloudPlacements, kViewCloudPlacementBytes},
        {"centred clouds", kViewCentredCloudPlacements, kViewCentredCloudPlacementBytes},
        {"creature placements", kViewCreaturePlacements,
         kViewCreatureSetCount * kViewCreatureSetStride},
        {"member offsets", kViewMemberOffsets, kViewMemberOffsetBytes},
        {"creature remap 20", kViewCreatureRemap20, kViewRemapBytes},
        {"creature remap 16", kViewCreatureRemap16, kViewRemapBytes},
        {"special colours", kViewSpecialColours,
         kViewSpecialColourRecords * kViewSpecialColourBytes},
        {"creature records", kViewCreatureRecords,
         kViewCreatureRecordCount * kViewCreatureRecordBytes},
        {"object placements", kViewObjectPlacements,
         kViewObjectPlacementSetCount * kViewObjectPlacementSetStride},
        {"stacking steps", kViewStackingSteps, kViewStackingStepBytes},
        {"cloud scales", kViewCloudScales, kViewCloudScaleBytes},
        {"missile scales", kViewMissileScales, kViewMissileScaleBytes},
        {"item remap 20", kViewItemRemap20, kViewRemapBytes},
        {"item remap 16", kViewItemRemap16, kViewRemapBytes},
        {"cloud recolour", kViewCloudRecolour, kViewRemapBytes},
        {"cloud sizes", kViewCloudSizes, kViewCloudSizeBytes},
        {"missile records", kViewMissileRecords, kViewMissileRecordCount * kViewRecordBytes},
        {"object records", kViewObjectRecords, kViewObjectRecordCount * kViewRecordBytes},
        {"door buttons", kViewDoorButtonPlacements,
         kViewDoorButtonSetCount * kViewDoorButtonSetStride},
        {"door ornaments", kViewDoorOrnamentPlacements,
         kViewDoorOrnamentSetCount * kViewDoorOrnamentSetStride},
        {"floor ornaments", kViewFloorOrnamentPlacements,
         kViewFloorOrnamentSetCount * kViewFloorOrnamentSetStride},
        {"wall ornaments", kViewWallOrnamentPlacements,
         kViewWallOrnamentSetCount * kViewWallOrnamentSetStride},
        // Read at + lines (1-3) + 3 base (0-3).
        {"wall text heights", kViewWallTextHeights + 1, 3 * kViewWallTextHeightBases},
        {"near text rows", kViewNearTextRows, kViewNearTextRowCount},
        {"text back rectangle", kViewWallTextBackRect, kViewRect8Bytes},
        {"door ornament remap", kViewDoorOrnamentRemaps[0], kViewRemapBytes},
        {"far door ornament remap", kViewDoorOrnamentRemaps[1], kViewRemapBytes},
        {"wall remap near", kViewWallRemapNear, kViewRemapBytes},
        {"wall remap far", kViewWallRemapFar, kViewRemapBytes},
        {"button sets", kViewDoorButtonSetByte, kViewDoorButtonCount},
        {"door ornament sets", kViewDoorOrnamentSetBytes, kViewDoorOrnamentCount},
        {"floor ornament sets", kViewFloorOrnamentSetBytes, kViewFloorOrnamentCount},
        {"wall ornament sets", kViewWallOrnamentSetBytes, kViewWallOrnamentCount},
        {"marked ornament", kViewMarkedOrnamentWord, 2},
        {"alcove ornaments", kViewAlcoveOrnaments, 3},
        {"floor ornament offsets", kViewFloorOrnamentOffsets, kViewPositionBytes},
        {"wall derived bases", kViewWallDerivedBases, kViewPositionBytes},
        {"mirror 1", kViewMirrorRects[0], kViewRect8Bytes},
        {"mirror 2", kViewMirrorRects[1], kViewRect8Bytes},
        {"ceiling holes", kViewCeilingHoleRects, kViewCeilingHoleCount * kViewRectangleBytes},
        {"portrait", kViewPortraitRect, kViewRect8Bytes},
        {"see-through target", kViewSeeThroughTarget, kViewRect8Bytes},
        {"cloud on the party", kViewFullCloudRect, kViewRect8Bytes},
        {"ornament scales", kViewOrnamentScales, kViewOrnamentScaleCount},
    };
    // The view rectangles: eight bytes each; 93 and 94 are read as Rect8 only, and 75-83 each
    // start a run of ten for the doors.
    for (int i = 0; i < kViewRectCount; ++i) {
        // A negative offset marks an index without a rectangle; pushed into the list, it would
        // fail the check for offsets below 0.
        if (ViewRectOffsets[i] < 0) continue;
        int bytes = i == 93 || i == 94 ? kViewRect8Bytes : kViewRectangleBytes;
        // Replaces the size chosen just above. With the whole run counted, another table placed on
        // a later rectangle of the run shows up as an overlap.
        if (i >= 75 && i <= 83) bytes = kViewDoorRunBytes;
        tables.push_back({"rectangle " + std::to_string(i), ViewRectOffsets[i], bytes});
    }
    return tables;
}

TEST(ViewTables, NoTwoTablesShareAByteAndAllLieInTheItem) {
    std::vector<Extent> tables = TablesOfTheItem();
    // Once sorted, neighbours are enough: if every range ends at or before the start of the next,
    // no two ranges can meet.
    std::sort(tables.begin(), tables.end(),
              [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_GE(tables[i].offset, 0) << tables[i].name;
        // An empty range could sit at the start of another table and still pass the overlap check,
        // so sizes must be positive.
        EXPECT_GT(tables[i].bytes, 0) << tables[i].name;
        // The end is exclusive, so a table may finish exactly at kViewTablesBytes.
        EXPECT_LE(tables[i].offset + tables[i].bytes, kViewTablesBytes) << tables[i].name;
        if (i > 0) {
            // Touching is allowed: 8 bytes at offset 0 followed by a table at 8 pass, while one at
            // 7 fails. A long table that covers several later ones is reported against the first
            // of them only.
            EXPECT_LE(tables[i - 1].offset + tables[i - 1].bytes, tables[i].offset)
                << tables[i - 1].name << " runs into " << tables[i].name;
        }
    }
    // The minimum size must match the bound used above exactly, while the full item may be longer
    // than the tables.
    EXPECT_EQ(kItem558MinBytes, kViewTablesBytes);
    EXPECT_GE(static_cast<int>(kItem558Bytes), kViewTablesBytes);
}

// Offsets that name view rectangles by their places name them exactly.
TEST(ViewTables, RectanglesReadByPlaceAreViewRectangles) {
    // Only the exact start of a rectangle counts; an offset pointing into the middle of one is
    // refused.
    auto isRectangle = [](int offset) {
        for (int i = 0; i < kViewRectCount; ++i)
            if (ViewRectOffsets[i] == offset) return true;
        return false;
    };
    // These three are pinned to a fixed index, whereas the offsets in the loop below may match any
    // entry.
    EXPECT_EQ(kViewDoorRects, ViewRectOffsets[83]);
    EXPECT_EQ(kViewMirrored78Rect, ViewRectOffsets[87]);
    EXPECT_EQ(kViewMirrored89Rect, ViewRectOffsets[0]);
    for (int offset : kViewMirrorViewRects) EXPECT_TRUE(isRectangle(offset)) << offset;
    // The fluxcage's field and where it goes, for square codes 1-11.
    for (int code = 1; code <= 11; ++code) {
        // The field records start three rectangles later than the destinations do relative to
        // their bases: code 1 reads rectangle 4 after kViewFieldRecords but rectangle 1 after
        // kViewFieldDestinations, and code 11 reads 14 and 11.
        EXPECT_TRUE(isRectangle(kViewFieldRecords + kViewRectangleBytes * (code + 3))) << code;
        EXPECT_TRUE(isRectangle(kViewFieldDestinations + kViewRectangleBytes * code)) << code;
    }
}

}  // namespace
