/*
 * Checks that LoadLevelGraphics turns a level descriptor and the tables of item 558 into loaded
 * items, graphic number tables and derived sizes. The fixture patches item 558, writes a sample
 * graphics file, loads the index and game tables, and then describes one small level through the
 * global state. The first test follows those inputs to the resulting tables, and the second puts
 * out-of-range values into the same inputs.
 */
#include "render/level_graphics.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/maps.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

class LevelGraphicsTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
        // A wall ornament with coordinate set 1 whose entries 0, 2, 5 and 7 have sizes.
        Bytes& v = items[558].bytes;
        v[kViewWallOrnamentSetBytes + 3] = 1;
        // Each placement entry is 6 bytes, with the width in bytes at offset 4 and the height at
        // offset 5. Entry 2 gets 8 x 3 = 24 by 10.
        for (int e = 0; e < 8; ++e) {
            v[kViewWallOrnamentPlacements + kViewWallOrnamentSetStride + 6 * e + 4] =
                static_cast<uint8_t>(8 * (e + 1));
            v[kViewWallOrnamentPlacements + kViewWallOrnamentSetStride + 6 * e + 5] = 10;
        }
        // Only ornament 3 is in the level's list below, so the other two alcove entries should
        // find no position.
        v[kViewAlcoveOrnaments] = 3;
        v[kViewAlcoveOrnaments + 1] = 250;
        v[kViewAlcoveOrnaments + 2] = 251;
        WriteGraphics(BuildGraphicsFile(items, false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        LoadGameTables();
        CheckGameMemoryReserve();
        ASSERT_FALSE(ProgramStopping());
        std::memset(descriptor_, 0, sizeof descriptor_);
        descriptor_[10] = 1;     // one wall ornament
        descriptor_[14] = 0x20;  // wall set 2, floor set 0
        descriptor_[15] = 0x31;  // door styles 1 and 3
        d.CurrentLevelDescriptor = descriptor_;
        std::memset(&LevelOrnamentLists, 0, sizeof LevelOrnamentLists);
        LevelOrnamentLists.wall[0] = 3;
        d.LoadAllGraphics = 1;
    }
    void TearDown() override {
        // The descriptor is a member of the fixture, so the global pointer must be cleared before
        // the fixture goes away.
        d.CurrentLevelDescriptor = nullptr;
        RenderTest::TearDown();
    }
    uint8_t descriptor_[16];
};

TEST_F(LevelGraphicsTest, FirstLevelLoadsTheWorkingSetAndTables) {
    int32_t free = gameMemory.free;
    uint8_t* top = gameMemory.top;
    LoadLevelGraphics();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(gameMemory.free, free);  // every kind-0 block was given back
    EXPECT_EQ(gameMemory.top, top);
    EXPECT_EQ(d.LoadAllGraphics, 0);
    EXPECT_EQ(ViewBufferOverwritten, 1);
    for (int n : {6, 40, 533, 555, 315, 90, 532, 360})
        EXPECT_NE(graphicsIndex.itemData[n], nullptr) << n;
    // Each door style has three graphics from 108 on, so 120 is the first of style 4, which this
    // level does not use.
    EXPECT_EQ(graphicsIndex.itemData[120], nullptr);
    EXPECT_LT(gameMemory.itemAreaBottom, gameMemory.itemAreaTop);
    // A wall set has 18 stairs graphics, so set 2 starts at 90 + 2 x 18 = 126. The table runs
    // backwards: entry 17 holds the first graphic and entry 0 the last.
    EXPECT_EQ(StairsGraphicTable[17], 90 + 36);
    EXPECT_EQ(StairsGraphicTable[0], 90 + 36 + 17);
    // Door graphics are also listed backwards. Style 1 starts at 108 + 3 = 111, held in entry 2;
    // style 3 ends at 108 + 9 + 2 = 119, held in entry 0.
    EXPECT_EQ(DoorGraphicTable[0][2], 108 + 3);
    EXPECT_EQ(DoorGraphicTable[1][0], 110 + 9);
    // Ornament 3 has two graphics to itself, starting at 121 + 2 x 3 = 127.
    EXPECT_EQ(OrnamentGraphicTable[33].graphic, 121 + 6);
    EXPECT_EQ(OrnamentGraphicTable[33].coordinateSet, 1);
    EXPECT_EQ(AlcoveOrnamentPositions[0], 0);
    EXPECT_EQ(AlcoveOrnamentPositions[1], -1);
    // Sizes 4 to 7 come from entries 0, 2, 5 and 7 of coordinate set 1, as width in bytes times
    // height.
    EXPECT_EQ(GetDerivedGraphicSize(4), 8 * 10);
    EXPECT_EQ(GetDerivedGraphicSize(5), 24 * 10);
    EXPECT_EQ(GetDerivedGraphicSize(6), 48 * 10);
    EXPECT_EQ(GetDerivedGraphicSize(7), 64 * 10);
    // An image of the working set decodes from its item bytes.
    EXPECT_NE(GetGraphic(40), nullptr);
}

TEST_F(LevelGraphicsTest, HostileTableValuesStayInside) {
    // Coordinate sets far past the view tables and huge mirror sizes are refused quietly.
    d.Item558[kViewWallOrnamentSetBytes + 3] = 255;
    d.Item558[kViewDoorButtonSetByte] = 255;
    d.Item558[kViewMirrorViewRects[0] + 4] = 255;
    d.Item558[kViewMirrorViewRects[0] + 5] = 255;
    descriptor_[12] = 0xFF;  // 15 creature types, 15 door ornaments
    descriptor_[11] = 0x0F;
    static const uint8_t creatures[16] = {200, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    LevelOrnamentLists.afterSquares = creatures;
    LoadLevelGraphics();
    // A refused coordinate set leaves a derived size of 0 instead of one read from beyond the
    // table.
    EXPECT_EQ(GetDerivedGraphicSize(4), 0);
    EXPECT_EQ(OrnamentGraphicTable[32].graphic, 241);  // the footprints entry is kept
    LevelOrnamentLists.afterSquares = nullptr;
}

}  // namespace
