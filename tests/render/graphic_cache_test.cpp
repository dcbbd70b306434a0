#include "render/graphic_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tools/graphics_writer.h"

namespace {

class GraphicCacheTest : public RenderTest {
  protected:
    void Start(const std::vector<GraphicsItemSpec>& items) {
        WriteGraphics(BuildGraphicsFile(items, false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        ASSERT_FALSE(ProgramStopping());
    }
    static std::vector<GraphicsItemSpec> Pictures(int n) {
        std::vector<GraphicsItemSpec> items;
        for (int i = 0; i < n; ++i) {
            IndexedImage image = MakeImage(20 + i, 3 + i % 4, static_cast<uint8_t>(i % 16));
            items.push_back({EncodeAtariImage(image), i % 2 == 1});
        }
        return items;
    }
};

TEST(ScaledSize, Examples) {
    EXPECT_EQ(ScaledGraphicSize(48, 29, 16), 336);
    EXPECT_EQ(ScaledGraphicSize(48, 29, 20), 576);
    EXPECT_EQ(ScaledGraphicSize(8, 16, 32), 128);
}

TEST_F(GraphicCacheTest, DecodesOnceAndFreesBySlot) {
    Start(Pictures(6));
    uint8_t* first = GetGraphic(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetGraphic(3), first);
    EXPECT_EQ(graphicsIndex.decodedSlot[3], 0);
    EXPECT_EQ(GetPlanarPixel(first, 16, 0, 0), 3);
    uint8_t* block = GetGraphicSlotBlock(0);
    EXPECT_EQ(static_cast<int32_t>(ReadLE32(block)), 16 * 6 + 16);  // 23 px wide, 6 rows
    EXPECT_EQ(ReadLE16(block + 10), 3);
    EXPECT_EQ(FreeGraphic(3), 0);
    EXPECT_EQ(graphicsIndex.decodedSlot[3], -1);
    EXPECT_EQ(FreeGraphic(3), -1);
    EXPECT_EQ(GetGraphicSlotBlock(0), nullptr);
    // The minimum height raises the rows of a small image.
    GetGraphic(2, 48, 32);
    EXPECT_EQ(static_cast<int32_t>(ReadLE32(GetGraphicSlotBlock(0))), 16 * 32 + 16);
}

TEST_F(GraphicCacheTest, DerivedGraphics) {
    Start(Pictures(2));
    SetDerivedGraphicSize(5, 80);
    EXPECT_EQ(EnsureExpandedGraphic(5), 0);
    EXPECT_EQ(EnsureExpandedGraphic(5), 1);
    int32_t slot = GetDerivedGraphicSlot(5);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ReadLE16(GetGraphicSlotBlock(slot) + 10), 0x8005);
    EXPECT_EQ(GetExpandedGraphic(5), GetGraphicSlotBlock(slot) + 12);
    SetDerivedGraphicSize(5, 100);
    EXPECT_EQ(GetDerivedGraphicSize(5), 100);
    SetDerivedGraphicSize(5, 60);
    EXPECT_EQ(GetDerivedGraphicSize(5), 100);
    int warnings = 0;
    for (const std::string& text : BoxTexts())
        if (text.rfind("Doubly defined graphic size\nGraphic=0x5, oldSize=0x50, newSize=0x64", 0) ==
            0)
            ++warnings;
    EXPECT_EQ(warnings, 1);
    SetDerivedGraphicSlot(5, 7);
    EXPECT_EQ(BoxTexts().back(), "Doubly defined graphic Index\nGraphic=0x5");
    SetDerivedGraphicSlot(5, slot);
    FreeGraphic(5 | 0x8000);
    EXPECT_EQ(GetDerivedGraphicSlot(5), -1);
    EXPECT_EQ(GetDerivedGraphicSize(5), 0);
    // Derived graphics 0-3 keep their size when freed.
    SetDerivedGraphicSize(2, 1184);
    EnsureExpandedGraphic(2);
    FreeGraphic(2 | 0x8000);
    EXPECT_EQ(GetDerivedGraphicSize(2), 1184);
}

TEST_F(GraphicCacheTest, AllSlotsUsedIsFatal) {
    Start(Pictures(2));
    for (int k = 0; k < kGraphicSlotCount; ++k) {
        SetDerivedGraphicSize(k % kDerivedGraphicCount, 8);
        if (k < kDerivedGraphicCount) EnsureExpandedGraphic(k);
    }
    for (int i = 0; GetGraphicSlotBlock(kGraphicSlotCount - 1) == nullptr && i < 2000; ++i) {
        // Fill the rest of the slots with decoded graphics freed from their item.
        GetGraphic(i % 2);
        graphicsIndex.decodedSlot[i % 2] = -1;
    }
    EXPECT_EQ(GetGraphic(0), nullptr);
    EXPECT_NE(BoxTexts().back().find("System Error  50903\nNo space for basic graphic"),
              std::string::npos);
}

TEST_F(GraphicCacheTest, TextStringsSplitAtBit7) {
    std::vector<GraphicsItemSpec> items = Pictures(557);
    items[556] = {Bytes{0x41, 0x42, 0xC3, 0x44, 0xC5}, true};
    Start(items);
    int32_t free = gameMemory.free;
    LoadTextStrings();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_STREQ(d.InterfaceTexts[0], "ABC");
    EXPECT_STREQ(d.InterfaceTexts[1], "DE");
    EXPECT_STREQ(d.InterfaceTexts[2], "");
    EXPECT_STREQ(d.InterfaceTexts[198], "");
    // Kept: one kind-1 block of item size + 199 and the 128-byte buffer.
    EXPECT_EQ(free - gameMemory.free, (5 + 199 + 3) / 4 * 4 + 12 + 128 + 12);
}

TEST_F(GraphicCacheTest, TextItemTooLongStops) {
    std::vector<GraphicsItemSpec> items = Pictures(557);
    items[556] = {Bytes(2787, 0x41), true};
    Start(items);
    LoadTextStrings();
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(GraphicCacheTest, SampleTablesLoadWithTheirSwaps) {
    Start(MakeSampleGraphicsItems());
    LoadGameTables();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(d.ViewportBuffer, ViewBuffer);
    EXPECT_EQ(ViewBufferRow66, ViewBuffer + 7392);
    // Direction steps in native order.
    EXPECT_EQ(static_cast<int16_t>(ReadLE16(d.Item559 + 3070)), -1);
    EXPECT_EQ(static_cast<int16_t>(ReadLE16(d.Item559 + 3078 + 2)), 1);
    // The descriptor's time per move, and its swapped words.
    EXPECT_EQ(d.Item559[676 + 6], 12);
    EXPECT_EQ(ReadLE16(d.Item559 + 676 + 16), 0x0250);
    // The extra zones of a 2004-byte item 561 in native order.
    EXPECT_EQ(ReadLE16(d.Item561 + 2004), 200);
    EXPECT_EQ(ReadLE16(d.Item561 + 2004 + 12 + 8), 93);
    EXPECT_EQ(ReadLE16(d.Item561 + 2004 + 36), 0);
    EXPECT_EQ(ReadLE16(d.Item561 + 4), 320);
    // Palettes of item 562 and a spell's rune value and word.
    EXPECT_EQ(ReadLE16(d.Item562 + 1470), 0x777);
    EXPECT_EQ(ReadLE32(d.Item560 + 1026), 0x60660000u);
    EXPECT_EQ(ReadLE16(d.Item560 + 1026 + 6), 0x0C03);
    // Derived sizes: fixed ones, objects, creatures.
    EXPECT_EQ(GetDerivedGraphicSize(0), 15232);
    EXPECT_EQ(GetDerivedGraphicSize(104), ScaledGraphicSize(8, 16, 16));
    EXPECT_EQ(GetDerivedGraphicSize(105), ScaledGraphicSize(8, 16, 20));
    EXPECT_EQ(ReadLE16(d.Item558 + 832 + 2), 495);
    EXPECT_EQ(ReadLE16(d.Item558 + 832 + 12 + 2), 497);
    EXPECT_EQ(GetDerivedGraphicSize(495), ScaledGraphicSize(32, 64, 16));
    EXPECT_EQ(GetDerivedGraphicSize(438), ScaledGraphicSize(16, 32, 4));
    EXPECT_EQ(GetDerivedGraphicSize(494), 48 * 80);
    EXPECT_EQ(OrnamentGraphicTable[32].graphic, 241);
}

TEST_F(GraphicCacheTest, TimePerMoveZeroIsRepaired) {
    std::vector<GraphicsItemSpec> items = MakeSampleGraphicsItems();
    items[559].bytes[676 + 26 * 4 + 6] = 0;
    Start(items);
    LoadGameTables();
    EXPECT_EQ(d.Item559[676 + 26 * 4 + 6], 1);
    EXPECT_EQ(BoxTexts().back(), "Graphic File error\nMonster 'Time-per-move' == 0");
}

TEST_F(GraphicCacheTest, TableItemOfTheWrongSizeStops) {
    std::vector<GraphicsItemSpec> items = MakeSampleGraphicsItems();
    items[562].bytes.resize(100);
    Start(items);
    LoadGameTables();
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(GraphicCacheTest, WorkingSetLoadsKeepsAndCompacts) {
    Start(Pictures(12));
    CheckGameMemoryReserve();
    uint8_t* top = gameMemory.itemAreaTop;
    uint16_t first[] = {4, 2, 9, 2};
    LoadGraphicsItems(first, 4);
    ASSERT_FALSE(ProgramStopping());
    auto padded = [](int n) { return ((graphicsIndex.expandedSizes[n] + 1) & ~1) + 2; };
    EXPECT_EQ(gameMemory.itemAreaBottom, top - padded(2) - padded(4) - padded(9));
    EXPECT_EQ(gameMemory.reserveMark, gameMemory.itemAreaBottom);
    EXPECT_EQ(graphicsIndex.itemData[2], top - padded(2));
    for (int n : {2, 4, 9}) {
        Bytes raw(graphicsIndex.expandedSizes[n]);
        ReadGraphic(n | 0x8000, raw.data(), 0, 0, static_cast<int32_t>(raw.size()));
        EXPECT_EQ(0, std::memcmp(graphicsIndex.itemData[n], raw.data(), raw.size())) << n;
    }
    uint8_t* decoded = GetGraphic(9);
    ASSERT_NE(decoded, nullptr);
    // Dropping 2 moves 4 and 9 up; 9's decoded image is kept, 2's item is gone.
    uint16_t second[] = {9, 4, 7};
    LoadGraphicsItems(second, 3);
    EXPECT_EQ(graphicsIndex.itemData[2], nullptr);
    EXPECT_EQ(graphicsIndex.itemData[4], top - padded(4));
    EXPECT_EQ(graphicsIndex.itemData[9], top - padded(4) - padded(9));
    EXPECT_EQ(gameMemory.itemAreaBottom, top - padded(4) - padded(9) - padded(7));
    EXPECT_EQ(GetGraphic(9), decoded);
    Bytes raw(graphicsIndex.expandedSizes[9]);
    ReadGraphic(9 | 0x8000, raw.data(), 0, 0, static_cast<int32_t>(raw.size()));
    EXPECT_EQ(0, std::memcmp(graphicsIndex.itemData[9], raw.data(), raw.size()));
}

}  // namespace
