#include "render/graphic_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dungeon/dungeon_file.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "host/title.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

class GraphicCacheTest : public RenderTest {
  protected:
    void Start(const std::vector<GraphicsItemPlan>& items) {
        WriteGraphics(BuildGraphicsFile(items, false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        ASSERT_FALSE(ProgramStopping());
    }
    static std::vector<GraphicsItemPlan> Pictures(int n) {
        std::vector<GraphicsItemPlan> items;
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

// A new index forgets the images decoded from the old one and the items read outside the
// working set.
TEST_F(GraphicCacheTest, ANewIndexForgetsDecodedImages) {
    Start(Pictures(4));
    GetGraphic(3);
    uint8_t* raw = GetGraphic(2 | 0x8000);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(ReadBE16(raw), 22);  // the width of picture 2
    std::vector<GraphicsItemPlan> other = Pictures(4);
    other[2] = {EncodeAtariImage(MakeImage(40, 2, 9)), false};
    other[3] = {EncodeAtariImage(MakeImage(16, 1, 7)), true};
    WriteGraphics(BuildGraphicsFile(other, false));
    CloseGraphicsFile();
    LoadGraphicsIndex();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(ReadBE16(GetGraphic(2 | 0x8000)), 40);
    EXPECT_EQ(GetPlanarPixel(GetGraphic(3), 8, 0, 0), 7);
    int used = 0;
    for (int slot = 0; slot < kGraphicSlotCount; ++slot)
        used += GetGraphicSlotBlock(slot) != nullptr;
    EXPECT_EQ(used, 1);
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
    // The recorded size outgrew the block made at 80 bytes: writers are bounded by the block.
    EXPECT_EQ(GetExpandedGraphicBytes(5), 80);
    EXPECT_EQ(GetExpandedGraphicBytes(6), 0);  // no slot: nothing may be written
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
    uint8_t* blank = GetGraphic(0);
    ASSERT_NE(blank, nullptr);  // a blank bitmap to finish the step with
    EXPECT_EQ(blank[0], 0);
    EXPECT_NE(BoxTexts().back().find("System Error  50903\nNo space for basic graphic"),
              std::string::npos);
}

// Graphic numbers from a bad file's tables stop the program with a clear text; the caller
// still gets a bitmap, never null.
TEST_F(GraphicCacheTest, GraphicsThatCannotBeHadStopWithABlank) {
    std::vector<GraphicsItemPlan> items = Pictures(2);
    items.push_back({Bytes{0x00, 0x10}, false});                    // two bytes: no image header
    items.push_back({Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00}, false});  // 65535 x 65535
    Start(items);
    struct Case {
        int32_t id;
        const char* text;
    } cases[] = {{7, "System Error  42\nGraphic File error\nNo graphic 7"},
                 {2, "System Error  42\nGraphic File error\nGraphic 2 is not an image"},
                 {3, "System Error  42\nGraphic File error\nGraphic 3 is too large"}};
    for (const Case& c : cases) {
        uint8_t* bitmap = GetGraphic(c.id);
        ASSERT_NE(bitmap, nullptr) << c.id;
        EXPECT_EQ(bitmap[31999], 0);
        EXPECT_NE(BoxTexts().back().find(c.text), std::string::npos) << BoxTexts().back();
    }
    EXPECT_NE(GetExpandedGraphic(600), nullptr);  // no slot
}

TEST_F(GraphicCacheTest, TextStringsSplitAtBit7) {
    std::vector<GraphicsItemPlan> items = Pictures(557);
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
    std::vector<GraphicsItemPlan> items = Pictures(557);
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
    EXPECT_EQ(d.Item559[676 + 6], 10);                  // the first creature's time per move
    EXPECT_EQ(ReadLE16(d.Item559 + 676 + 16), 0x06C0);  // bravery 12, experience 6
    // The entrance zones at 2004 and the rune panel's flash rectangles at 2052 in native order.
    EXPECT_EQ(ReadLE16(d.Item561 + 2004), 200);
    EXPECT_EQ(ReadLE16(d.Item561 + 2004 + 12 + 8), 93);
    EXPECT_EQ(ReadLE16(d.Item561 + 2004 + 36), 0);
    EXPECT_EQ(ReadLE16(d.Item561 + 2052 + 8), 247);      // the second symbol key's left edge
    EXPECT_EQ(ReadLE16(d.Item561 + 2052 + 48 + 6), 73);  // the back key's bottom line
    EXPECT_EQ(ReadLE16(d.Item561 + 4), 47 + 59 + 44);    // the first dialog zone's right edge
    // Palettes of item 562 and a spell's rune value and word.
    EXPECT_EQ(ReadLE16(d.Item562 + 1470), 0x000);
    EXPECT_EQ(ReadLE32(d.Item560 + 1026), 0x60660000u);
    EXPECT_EQ(ReadLE16(d.Item560 + 1026 + 6), 0x0C03);
    // Derived sizes: fixed ones, objects, creatures.
    EXPECT_EQ(GetDerivedGraphicSize(0), 15232);
    EXPECT_EQ(GetDerivedGraphicSize(104), ScaledGraphicSize(8, 16, 16));
    EXPECT_EQ(GetDerivedGraphicSize(105), ScaledGraphicSize(8, 16, 20));
    EXPECT_EQ(ReadLE16(d.Item558 + 832 + 2), 495);
    // The first creature (large, 96 x 88) has a front, a side and an attack view: two scaled
    // copies each.
    EXPECT_EQ(ReadLE16(d.Item558 + 832 + 12 + 2), 501);
    EXPECT_EQ(GetDerivedGraphicSize(495), ScaledGraphicSize(48, 88, 16));
    EXPECT_EQ(GetDerivedGraphicSize(438), ScaledGraphicSize(24, 48, 4));
    EXPECT_EQ(GetDerivedGraphicSize(494), 32 * 64);
    EXPECT_EQ(OrnamentGraphicTable[32].graphic, 241);
}

// The tables the dungeon code reads are copied out of items 559 and 562 after their swaps; the
// shown slot icons are read where the slot drawing keeps them, in the slot-box table.
TEST_F(GraphicCacheTest, DungeonTablesReachTheDungeonCode) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    Bytes& c = items[559].bytes;
    Bytes& t = items[562].bytes;
    std::memcpy(&c[kItem559TextEscapeTables + 8 * 3], "\x13\x07\x04", 4);     // wall 3: THE
    std::memcpy(&c[kItem559TextEscapeTables + 256 + 8 * 31], "ABCDEFGH", 8);  // message 31
    std::memcpy(&c[kItem559TextEscapeTables + 512 + 2 * 31], "?", 2);         // short 31
    PutBE16(&c, kItem559DoorTypeTable + 2 * 15, 0x0432);
    t[kItem562TorchIconTable + 15] = 2;
    t[kItem562NewGameExtraRecords + DBMissile] = 77;
    PutBE16(&t, kItem562SlotBoxTable + kSlotBoxBytes * 45 + kSlotBoxShownIcon, 0x0091);
    Start(items);
    LoadGameTables();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(0, std::memcmp(TextEscapeTables + kWallEscapeTableOffset + 24, "\x13\x07\x04", 4));
    EXPECT_EQ(0, std::memcmp(TextEscapeTables + kMessageEscapeTableOffset + 248, "ABCDEFGH", 8));
    EXPECT_EQ(0, std::memcmp(TextEscapeTables + kShortEscapeTableOffset + 62, "?", 2));
    EXPECT_EQ(DatabaseGameTables.doorTypes[15], 0x0432);
    EXPECT_EQ(ReadLE16(d.Item559 + kItem559DoorTypeTable + 30), 0x0432);  // swapped in place
    EXPECT_EQ(DatabaseGameTables.torchIcons[15], 2);
    EXPECT_EQ(NewGameExtraRecords[DBMissile], 77);
    EXPECT_EQ(GetShownSlotIcon(45), 0x0091);
    // The slot drawing writes the shown icon into the table; the getter reads it there.
    WriteLE16(d.Item562 + kItem562SlotBoxTable + kSlotBoxShownIcon, 30);
    EXPECT_EQ(GetShownSlotIcon(0), 30);
}

// The sample file gives the dungeon code plausible tables: escape strings of both forms, door
// types, torch icons that grow with the charges, and spare records of a new game (no keyed-store
// pages).
TEST_F(GraphicCacheTest, SampleDungeonTablesArePlausible) {
    Start(MakeSampleGraphicsItems());
    LoadGameTables();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_STREQ(reinterpret_cast<const char*>(TextEscapeTables + kMessageEscapeTableOffset),
                 "THE ");
    EXPECT_EQ(TextEscapeTables[kWallEscapeTableOffset], 'T' - 'A');
    EXPECT_EQ(TextEscapeTables[kShortEscapeTableOffset + 2 * 10], '!');
    for (int i = 0; i < 16; ++i) EXPECT_GT(DatabaseGameTables.doorTypes[i] & 0xFF, 0) << i;
    EXPECT_EQ(DatabaseGameTables.torchIcons[0], 0);
    EXPECT_EQ(DatabaseGameTables.torchIcons[15], 3);
    EXPECT_GT(NewGameExtraRecords[DBMisc], 0);
    EXPECT_GT(NewGameExtraRecords[DBMissile], 0);
    EXPECT_EQ(NewGameExtraRecords[DBKeyedPage], 0);
}

// The sample file holds every item that start-up and the front end read: the pictures 0-5 at
// the sizes their readers expect, the two sounds, the texts, the font and the tables.
TEST_F(GraphicCacheTest, SampleFileHoldsTheStartUpItems) {
    Start(MakeSampleGraphicsItems());
    ASSERT_GE(graphicsIndex.itemCount, 563);
    EXPECT_EQ(graphicsIndex.compressedSizes[0], graphicsIndex.expandedSizes[0]);  // stored
    // Each picture decodes to its size with three known pixels (corners and a detail).
    struct Pixel {
        int x, y, colour;
    };
    struct Picture {
        int item, width, height;
        Pixel pixels[3];
    } pictures[] = {
        {0, 224, 136, {{0, 0, 8}, {223, 135, 8}, {5, 12, 4}}},    // the dialog's frame, panel
        {1, 320, 200, {{0, 0, 0}, {319, 199, 0}, {17, 22, 8}}},   // the logo's gleaming top
        {2, 128, 161, {{0, 0, 4}, {127, 160, 9}, {8, 21, 0}}},    // a plank's edge, a rivet
        {3, 128, 161, {{0, 0, 9}, {127, 160, 6}, {8, 138, 0}}},   // the meeting edge, wood
        {4, 320, 200, {{0, 0, 8}, {319, 199, 5}, {285, 66, 1}}},  // stone, the floor, a flame
        {5, 320, 200, {{0, 0, 9}, {319, 199, 9}, {5, 12, 8}}},    // the page's border
    };
    for (const Picture& p : pictures) {
        int32_t bytes = ((p.width + 15) / 16) * 8 * p.height;
        std::vector<uint8_t> bitmap(static_cast<size_t>(bytes) + 8, 0xEE);
        ASSERT_TRUE(ReadGraphic(p.item, bitmap.data(), 0, 0, bytes)) << p.item;
        int byteWidth = ((p.width + 15) / 16) * 8;
        for (const Pixel& px : p.pixels)
            EXPECT_EQ(GetPlanarPixel(bitmap.data(), byteWidth, px.x, px.y), px.colour)
                << p.item << " at " << px.x << "," << px.y;
        EXPECT_EQ(bitmap[static_cast<size_t>(bytes)], 0xEE) << p.item;
    }
    for (int sound : {534, 535}) EXPECT_GT(GetGraphicsItemSize(sound), 100) << sound;
    EXPECT_EQ(GetGraphicsItemSize(557), 768);
    uint8_t font[768];
    ASSERT_TRUE(ReadGraphic(557 | 0x8000, font, 0, 0, sizeof font));
    EXPECT_EQ(font[static_cast<uint8_t>('A')], 0x0E);  // the top row of A: .###.
    LoadGameTables();
    LoadTextStrings();
    ASSERT_FALSE(ProgramStopping());
    // Object names at their icons; texts that name no object are placeholders.
    EXPECT_STREQ(d.InterfaceTexts[0], "COMPASS");
    EXPECT_STREQ(d.InterfaceTexts[195], "EMPTY FLASK");
    EXPECT_STREQ(d.InterfaceTexts[197], "ITEM 197");
    // The title's rectangles and remap table read in native order.
    EXPECT_EQ(ReadLE16(d.Item562 + 1730 + 2), 319);
    EXPECT_EQ(d.Item562[kTitleRemapOffset + 15], 150);
    // Each dialog zone list holds one zone per button, then the end record.
    EXPECT_EQ(ReadLE16(d.Item561 + 168 + 36), 213);  // button 4 sets the dialog choice 4
    EXPECT_EQ(ReadLE16(d.Item561 + 168 + 48), 0);
    // The second play-mode list (the one the inventory replaces): the six movement arrows,
    // turn left first, then the view.
    EXPECT_EQ(ReadLE16(d.Item561 + 1632), 1);
    EXPECT_EQ(ReadLE16(d.Item561 + 1632 + 5 * 12), 4);
    EXPECT_EQ(ReadLE16(d.Item561 + 1632 + 6 * 12), 80);  // then the view, a tap into it
    EXPECT_EQ(ReadLE16(d.Item561 + 1632 + 6 * 12 + 6), 33);
    EXPECT_EQ(ReadLE16(d.Item561 + 1632 + 7 * 12), 0);
    // The first: the champion bar's eight zones, then the rune panel and the action area.
    EXPECT_EQ(ReadLE16(d.Item561 + 1740), 21);
    EXPECT_EQ(ReadLE16(d.Item561 + 1740 + 8 * 12), 100);
    EXPECT_EQ(ReadLE16(d.Item561 + 1740 + 9 * 12), 111);
    EXPECT_EQ(ReadLE16(d.Item561 + 1740 + 10 * 12), 0);
    // The action menu's, the action icons' and the rune panel's lists, swapped.
    EXPECT_EQ(ReadLE16(d.Item561 + 984 + 12), 113);
    EXPECT_EQ(ReadLE16(d.Item561 + 1044 + 2), 233);
    EXPECT_EQ(ReadLE16(d.Item561 + 876 + 7 * 12), 108);
    // The attack names are the list GetListString reads.
    EXPECT_STREQ(GetListString(5), "FLIP");
}

TEST_F(GraphicCacheTest, TimePerMoveZeroIsRepaired) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    items[559].bytes[676 + 26 * 4 + 6] = 0;
    Start(items);
    LoadGameTables();
    EXPECT_EQ(d.Item559[676 + 26 * 4 + 6], 1);
    EXPECT_EQ(BoxTexts().back(), "Graphic File error\nMonster 'Time-per-move' == 0");
}

TEST_F(GraphicCacheTest, TableItemOfTheWrongSizeStops) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    items[562].bytes.resize(100);
    Start(items);
    LoadGameTables();
    EXPECT_TRUE(ProgramStopping());
}

// The view tables reach the ornament scales at 4720-4725: an item that long or longer loads
// (only the bytes the tables hold are kept), one that stops short of them is refused.
TEST_F(GraphicCacheTest, ViewTablesReachTheirLastRectangle) {
    struct Case {
        size_t bytes;
        bool loads;
    } cases[] = {{4726, true}, {4800, true}, {4725, false}};
    for (const Case& c : cases) {
        std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
        Bytes& v = items[558].bytes;
        v.resize(c.bytes, 0);
        if (c.bytes >= 4726) {
            const uint8_t rect[4] = {1, 222, 2, 133};
            std::memcpy(&v[4716], rect, 4);
            v[4725] = 30;
        }
        Start(items);
        LoadGameTables();
        EXPECT_EQ(ProgramStopping(), !c.loads) << c.bytes;
        if (c.loads) {
            auto viewByte = [](size_t at) { return at < sizeof d.Item558 ? d.Item558[at] : -1; };
            EXPECT_EQ(viewByte(4717), 222) << c.bytes;
            EXPECT_EQ(viewByte(4719), 133) << c.bytes;
            EXPECT_EQ(viewByte(4725), 30) << c.bytes;
        } else {
            EXPECT_NE(BoxTexts().back().find("Item 558 has 4725 bytes"), std::string::npos);
        }
        TearDown();
        SetUp();
    }
}

// The fatal stop of a table item that is too short names the file, the item and the bytes
// needed, on stderr, beside the box's own text.
TEST_F(GraphicCacheTest, AShortTableItemIsNamedWithTheBytesItNeeds) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    items[558].bytes.resize(100);
    Start(items);
    ::testing::internal::CaptureStderr();
    LoadGameTables();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ProgramStopping());
    EXPECT_NE(said.find("graphics.dat: item 558 has 100 bytes, at least 4726 needed"),
              std::string::npos)
        << said;
    EXPECT_NE(BoxTexts().back().find("Item 558 has 100 bytes"), std::string::npos);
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
