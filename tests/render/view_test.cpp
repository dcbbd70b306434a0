#include "render/view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/planar.h"
#include "render/view_contents.h"
#include "render/view_walls.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tests/support/database_fixture.h"
#include "tools/dungeon_writer.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr uint8_t kWall = SquareWall << 5;
constexpr uint8_t kPit = SquarePit << 5;
constexpr uint8_t kDoor = SquareDoor << 5;
constexpr uint8_t kStairs = SquareStairs << 5;
constexpr uint8_t kFalseWall = SquareFalseWall << 5;

// A picture whose left half is colour `left` and right half colour `right`.
IndexedImage Halves(int width, int height, uint8_t left, uint8_t right) {
    IndexedImage image = MakeImage(width, height, left);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.At(x, y) = right;
    return image;
}

template <typename Table>
void PutRect(Table& v, int offset, std::initializer_list<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), &v[offset]);
}

// The sample graphics with a small dungeon of three levels: level 1 (12 x 6, depth 1) is
// current, level 0 above it.
class ViewTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels());
        std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
        Bytes& v = items[kViewTablesItem].bytes;
        v.resize(kItem558Bytes, 0);
        // Door panel graphic 108 (style 0, nearest kind): colour 3 left, 5 right.
        items[108] = ImageItem(Halves(32, 16, 3, 5), true);
        PutRect(v, 3332, {0, 31, 0, 15, 16, 16, 0, 0});  // rectangle 83
        // Door button 1: coordinate set 0; variant 3 full size, variant 0 half size.
        items[315] = ImageItem(MakeImage(16, 8, 6), false);
        v[3122] = 0;
        PutRect(v, 2152 + 18, {100, 115, 40, 47, 8, 8});
        PutRect(v, 2152, {100, 107, 40, 43, 8, 4});
        // Identity remaps for scaled wall ornaments and buttons.
        for (int i = 0; i < 16; ++i) v[3090 + i] = v[3106 + i] = static_cast<uint8_t>(10 * i);
        // Ceiling-hole graphics and their rectangles.
        for (int g = 63; g <= 68; ++g) items[g] = ImageItem(MakeImage(16, 4, 7), false);
        for (int k = 0; k < 9; ++k)
            PutRect(v, 4292 + 8 * k,
                    {static_cast<uint8_t>(16 * k), static_cast<uint8_t>(16 * k + 15), 0, 3, 8, 4, 0,
                     0});
        WriteGraphics(BuildGraphicsFile(items, false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        LoadGameTables();
        CheckGameMemoryReserve();
        ASSERT_FALSE(ProgramStopping());
        ResetViewState();
        d.CurrentLevelDescriptor = LevelDescriptorOf(1);
        SetCurrentLevel(1);
        // The work buffer of a frame; the graphics the tests draw are read into the heap.
        d.ViewWorkBuffer = work_;
        d.ByteRectangleMode = 1;  // the view draws with Rect8 rectangles
        std::memset(d.ViewportBuffer, 0, kViewportBufferBytes);
        ASSERT_FALSE(ProgramStopping());
    }
    void TearDown() override {
        ResetTestDatabase();
        RenderTest::TearDown();
    }
    uint8_t work_[kViewWorkBufferBytes];
    int Pixel(int x, int y) { return GetPlanarPixel(d.ViewportBuffer, kViewportByteWidth, x, y); }
    ViewportCellDescriptor Summary(int x, int y, int facing) {
        ViewportCellDescriptor cell{};
        cell.squareX = x;
        cell.squareY = y;
        cell.firstObject = RNeof;
        BuildCellSummary(&cell, facing);
        return cell;
    }
};

TEST_F(ViewTest, OrnamentHashFollowsTheSeed) {
    SetDungeonHeaderWord(0, 0);
    EXPECT_EQ(OrnamentHash(2000, 3000, 30), 14);
    EXPECT_EQ(OrnamentHash(2000, 3000, 30), 14);
    SetDungeonHeaderWord(0, 4);
    EXPECT_EQ(OrnamentHash(2000, 3000, 30), 15);
    // RandomOrnament: 0 unless allowed; the hash + 1 below the count, else 0.
    SetDungeonHeaderWord(0, 0);
    EXPECT_EQ(RandomOrnament(0, 30, 1, 1, 30), 0);
    int32_t h =
        OrnamentHash(1 + 32 * 2 + 2000,
                     d.CurrentLevelHeight + 64 * d.CurrentLevel + d.CurrentLevelWidth + 3000, 30);
    EXPECT_EQ(RandomOrnament(1, 30, 2, 1, 30), h + 1);
    EXPECT_EQ(RandomOrnament(1, h, 2, 1, 30), 0);
}

TEST_F(ViewTest, CellSummariesBySquareType) {
    SetTestSquare(1, 2, 2, kStairs | 8 | 4);
    ViewportCellDescriptor stairs = Summary(2, 2, 0);  // bit 3 against facing 0: face on
    EXPECT_EQ(stairs.squareKind, kViewStairsFront);
    EXPECT_EQ(stairs.programType, 7);
    EXPECT_EQ(stairs.kindData[0], 4);
    EXPECT_EQ(Summary(2, 2, 1).squareKind, kViewStairsSide);

    SetTestSquare(1, 3, 2, kPit);  // closed: plain floor
    EXPECT_EQ(Summary(3, 2, 0).squareKind, kViewFloor);
    SetTestSquare(1, 3, 2, kPit | 8 | 4);
    ViewportCellDescriptor pit = Summary(3, 2, 0);
    EXPECT_EQ(pit.squareKind, kViewPit);
    EXPECT_EQ(pit.kindData[0], 4);

    SetTestSquare(1, 4, 2, kDoor | 8 | 3);
    RN door = PlaceTestObject(DBDoor, 1, 4, 2);
    ViewportCellDescriptor front = Summary(4, 2, 0);
    EXPECT_EQ(front.squareKind, kViewDoorFront);
    EXPECT_EQ(front.kindData[0], 3);
    EXPECT_EQ(front.kindData[1], ObjectIndirectIndex.entryRecord[door]);
    EXPECT_EQ(Summary(4, 2, 1).squareKind, kViewDoorSide);

    SetTestSquare(1, 5, 2, kFalseWall | 4);
    EXPECT_EQ(Summary(5, 2, 0).squareKind, kViewFloor);
    SetTestSquare(1, 5, 2, kFalseWall);
    EXPECT_EQ(Summary(5, 2, 0).squareKind, kViewWall);

    // A square of type 7 (a corrupt dungeon) has no program and is never drawn.
    SetTestSquare(1, 6, 2, 7 << 5);
    ViewportCellDescriptor seven = Summary(6, 2, 0);
    EXPECT_EQ(seven.squareKind, kViewSquareType7);
    EXPECT_EQ(seven.programType, -1);
    EXPECT_EQ(ProgramTypeOfSquareKind(kViewSquareType7), -1);
}

TEST_F(ViewTest, WallSidesTakeTextsAndActuatorsAndWarnOnceOfAnIllegalGraphic) {
    SetTestSquare(1, 3, 3, kWall | 15);  // random ornaments allowed on every side
    uint8_t* level = LevelDescriptorOf(1);
    level[10] = 0xF2;  // 15 random wall ornaments, 2 on the level
    // Facing north, the wall's south side (position 2) faces the party: side 1.
    RN text = PlaceTestObject(DBText, 1, 3, 3);
    SetRecordWord(RecordOfRN(text), 1, 1);  // visible
    ObjectIndirectIndex.entryType[text] = static_cast<uint8_t>(DBText | (2 << kEntryPositionShift));
    ViewportCellDescriptor cell = Summary(3, 3, 0);
    EXPECT_EQ(cell.wallTexts[1], text);
    EXPECT_EQ(cell.kindData[1], 0);  // the text removes the random ornament

    // An actuator with graphic 9 on the west side (position 3: side 2) is above the count.
    RN actuator = PlaceTestObject(DBActuator, 1, 3, 3);
    ObjectIndirectIndex.entryType[actuator] =
        static_cast<uint8_t>(DBActuator | (3 << kEntryPositionShift));
    SetRecordWord(RecordOfRN(actuator), 1, 1);  // kind 1
    SetRecordWord(RecordOfRN(actuator), 2, static_cast<uint16_t>(9 << 12));
    size_t boxes = HeadlessBoxLog().size();
    cell = Summary(3, 3, 0);
    EXPECT_EQ(cell.kindData[2], 0);
    ASSERT_EQ(HeadlessBoxLog().size(), boxes + 1);
    EXPECT_EQ(HeadlessBoxLog().back().text, "Illegal Wall Graphic\nI will not warn you again!");
    Summary(3, 3, 0);
    EXPECT_EQ(HeadlessBoxLog().size(), boxes + 1);
    SetRecordWord(RecordOfRN(actuator), 2, static_cast<uint16_t>(2 << 12));
    EXPECT_EQ(Summary(3, 3, 0).kindData[2], 2);
}

TEST_F(ViewTest, AFrameLeavesTheGameGeneratorAsItWas) {
    d.PartyLevel = 1;
    d.RandomNumber = 0x12345678;
    RandomDrawCount = 77;
    DrawViewport(1, 2, 2);
    EXPECT_EQ(d.RandomNumber, 0x12345678u);
    EXPECT_EQ(RandomDrawCount, 77u);
    // The click record is reset: no pile and no front ornament.
    for (int i = 0; i < kViewClickRectCount; ++i) EXPECT_EQ(d.ViewClickRects[i][0], 255);
    EXPECT_EQ(d.SquareAheadKind, kViewFloor);
    // The cells run far to near along the facing.
    EXPECT_EQ(ViewCells[kViewCellAhead].squareX, 3);
    EXPECT_EQ(ViewCells[kViewCellAhead].squareY, 2);
    EXPECT_EQ(ViewCells[0].squareX, 6);
    EXPECT_EQ(ViewCells[0].squareY, 0);
}

TEST_F(ViewTest, CeilingPitsUnderAnOpenPitAbove) {
    const int graphics[9] = {64, 63, 63, 66, 65, 65, 68, 67, 67};
    const int rects[9] = {7, 8, 6, 4, 5, 3, 1, 2, 0};
    for (int square = 3; square <= 11; ++square) {
        int32_t g = 0, r = 0;
        ASSERT_TRUE(CeilingPitPlacement(square, &g, &r));
        EXPECT_EQ(g, graphics[square - 3]);
        EXPECT_EQ(r, rects[square - 3]);
    }
    int32_t g = 0, r = 0;
    EXPECT_FALSE(CeilingPitPlacement(2, &g, &r));
    EXPECT_FALSE(CeilingPitPlacement(12, &g, &r));

    // Level 1 lies below level 0 at the same offsets.
    SetTestSquare(0, 2, 2, kPit);  // closed: no hole
    DrawCeilingPit(6, 2, 2);       // graphic 66 at rectangle 4
    EXPECT_EQ(Pixel(16 * 4, 0), 0);
    SetTestSquare(0, 2, 2, kPit | 8);
    DrawCeilingPit(6, 2, 2);
    EXPECT_EQ(Pixel(16 * 4, 0), 7);
    EXPECT_EQ(Pixel(16 * 1, 0), 0);
}

TEST_F(ViewTest, DoorStates) {
    SetTestSquare(1, 4, 2, kDoor | 8 | 4);
    RN door = PlaceTestObject(DBDoor, 1, 4, 2);
    int index = ObjectIndirectIndex.entryRecord[door];
    const uint16_t graphics[2] = {108, 108};
    CurrentDoorTypeWords[0] = 0x0400;  // doors of style 0 are mirrored and flipped at random
    // The destroyed-door mask (ornament 16) with a placement that leaves the panel's left edge.
    OrnamentGraphicTable[15] = {301, 2};
    PutRect(d.Item558, 2176 + 36 + 12, {16, 31, 0, 15, 8, 16});
    DrawDoor(index, 0, graphics, 128, 2, 83);
    EXPECT_EQ(Pixel(0, 0), 0);  // open: nothing

    auto leftColourOverFrames = [&](int state, bool* sawMirrored, bool* sawPlain) {
        for (uint32_t seed = 1; seed <= 32; ++seed) {
            d.RandomNumber = seed * 0x9E3779B9u;
            std::memset(d.ViewportBuffer, 0, kViewportBufferBytes);
            DrawDoor(index, state, graphics, 256, 2, 83);
            int colour = Pixel(0, 0);
            ASSERT_TRUE(colour == 3 || colour == 5) << colour;
            (colour == 5 ? *sawMirrored : *sawPlain) = true;
        }
    };
    bool mirrored = false, plain = false;
    leftColourOverFrames(4, &mirrored, &plain);
    EXPECT_TRUE(mirrored);
    EXPECT_TRUE(plain);
    mirrored = plain = false;
    leftColourOverFrames(5, &mirrored, &plain);  // destroyed: never mirrored
    EXPECT_FALSE(mirrored);
    EXPECT_TRUE(plain);
    // A bad record index or rectangle draws nothing.
    std::memset(d.ViewportBuffer, 0, kViewportBufferBytes);
    DrawDoor(10000, 4, graphics, 128, 2, 83);
    DrawDoor(index, 4, graphics, 128, 2, 84);
    EXPECT_EQ(Pixel(0, 0), 0);
}

TEST_F(ViewTest, ADoorButtonIsClickableOnlyAtVariant3) {
    std::memset(d.ViewClickRects, 255, sizeof d.ViewClickRects);
    DrawDoorButton(1, 0);
    EXPECT_EQ(d.ViewClickRects[kViewClickFront][0], 255);
    EXPECT_EQ(Pixel(100, 40), 6);  // scaled once into its derived graphic
    EXPECT_GE(GetDerivedGraphicSlot(102), 0);
    DrawDoorButton(1, 3);
    const uint8_t expected[4] = {100, 115, 40, 47};
    EXPECT_EQ(std::memcmp(d.ViewClickRects[kViewClickFront], expected, 4), 0);
    EXPECT_EQ(Pixel(115, 47), 6);
}

TEST_F(ViewTest, ViewBlitsOutsideTheViewOrTheSourceAreRefused) {
    const uint8_t inside[8] = {0, 15, 0, 3, 8, 4, 0, 0};
    EXPECT_TRUE(ViewBlitFits(inside, 0, 0, 8, 32, 112, 136));
    EXPECT_FALSE(ViewBlitFits(inside, 0, 0, 8, 31, 112, 136));  // source too short
    EXPECT_FALSE(ViewBlitFits(inside, 1, 0, 8, 32, 112, 136));  // reads past the row
    const uint8_t wide[8] = {200, 230, 0, 3, 8, 4, 0, 0};
    EXPECT_FALSE(ViewBlitFits(wide, 0, 0, 8, 0, 112, 136));
    const uint8_t low[8] = {0, 15, 130, 140, 8, 4, 0, 0};
    EXPECT_FALSE(ViewBlitFits(low, 0, 0, 8, 0, 112, 136));
    const uint8_t reversed[8] = {15, 0, 0, 3, 8, 4, 0, 0};
    EXPECT_FALSE(ViewBlitFits(reversed, 0, 0, 8, 0, 112, 136));
    EXPECT_FALSE(ViewBlitFits(inside, 0, 0, 0, 0, 112, 136));
}

}  // namespace

namespace {

TEST_F(ViewTest, AClosedDoorAheadIsDrawnWithItsFrame) {
    d.PartyLevel = 1;
    d.CurrentFloorSet = d.CurrentWallSet = -1;
    LoadFloorAndCeiling(0);
    LoadWallSet(0);
    for (int i = 0; i < 2; ++i) {
        DoorGraphicTable[i][0] = 110;
        DoorGraphicTable[i][1] = 109;
        DoorGraphicTable[i][2] = 108;
    }
    PrepareViewportBackground();
    // The graphics a frame draws are in memory before it (the working set of a level).
    for (int g = 75; g <= 120; ++g) GetGraphic(g);
    GetGraphic(315);
    ASSERT_FALSE(ProgramStopping());
    // Facing east from (2, 2): the door square (3, 2) lies across the line of sight.
    SetTestSquare(1, 3, 2, kDoor | 4);
    PlaceTestObject(DBDoor, 1, 3, 2);
    DrawViewport(1, 2, 2);
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(ViewCells[kViewCellAhead].squareKind, kViewDoorFront);
    EXPECT_EQ(d.SquareAheadKind, kViewDoorFront);
    // The view buffer was shown and laid out again for the next frame: draw once more without
    // the background and look at this frame.
    ViewBufferOverwritten = 0;
    d.PartyLevel = 255;
    DrawViewport(1, 2, 2);
    EXPECT_EQ(Pixel(120, 60), 13);  // the door's planks
    EXPECT_EQ(Pixel(55, 60), 6);    // the left frame post
    EXPECT_EQ(Pixel(167, 60), 6);   // the right one, mirrored
}

}  // namespace

namespace {

TEST_F(ViewTest, AnItemOnThePartysSquareIsDrawnAndItsPileBecomesClickable) {
    RN item = PlaceTestObject(DBWeapon, 1, 2, 2);  // position 0
    int info = GetObjectInfoIndex(item);
    ASSERT_GE(info, 0);
    d.Item559[kItem559ObjectInfo + 6 * info + 2] = 3;  // object graphic record 3
    uint8_t* rec = d.Item558 + kViewObjectRecords + 6 * 3;
    rec[0] = 3, rec[2] = 8, rec[3] = 16, rec[4] = 0, rec[5] = 0;  // graphic 363, 16 x 16
    d.Item558[1156 + 10 * 9 + 0] = 60;  // square code 9, corner 0: x 60, bottom row 120
    d.Item558[1156 + 10 * 9 + 1] = 120;
    std::memset(d.ViewClickRects, 0, sizeof d.ViewClickRects);
    for (auto& r : d.ViewClickRects) r[0] = 255;
    for (RN& rn : d.ViewClickObjects) rn = kRNnul;
    GetGraphic(363);
    DrawSquareContents(GetFirstObject(2, 2), 0, 2, 2, 9, 33);
    ASSERT_FALSE(ProgramStopping());
    // The sample's lump of colour 4 (columns 2-13, rows 6-15 of its 16 x 16 picture), the picture
    // centred on x 60 (x 53-68) with its bottom row at 120.
    EXPECT_EQ(Pixel(56, 115), 4);
    EXPECT_EQ(Pixel(65, 119), 4);
    EXPECT_EQ(Pixel(56, 109), 0);
    EXPECT_EQ(d.ViewClickRects[0][0], 53);
    EXPECT_EQ(d.ViewClickRects[0][1], 68);
    EXPECT_EQ(d.ViewClickRects[0][3], 120);
    EXPECT_EQ(d.ViewClickObjects[0], item);
    // The same item seen on a square beside the party (code 10) is not drawn.
    std::memset(d.ViewportBuffer, 0, kViewportBufferBytes);
    DrawSquareContents(GetFirstObject(2, 2), 0, 2, 2, 10, 33);
    EXPECT_EQ(Pixel(56, 115), 0);
}

}  // namespace

namespace {

TEST_F(ViewTest, TheSampleViewShowsAnItemAtTheNearLeftOfThePartysSquare) {
    d.PartyLevel = 255;  // the frame stays in the view buffer
    d.CurrentFloorSet = d.CurrentWallSet = -1;
    LoadFloorAndCeiling(0);
    LoadWallSet(0);
    for (int g = 75; g <= 120; ++g) GetGraphic(g);
    for (int g = 360; g < 445; ++g) GetGraphic(g);
    RN item = PlaceTestObject(DBWeapon, 1, 2, 2);
    int info = GetObjectInfoIndex(item);
    ASSERT_GE(info, 0);
    d.Item559[kItem559ObjectInfo + 6 * info + 2] = 1;  // graphic 361: a lump of colour 2
    PrepareViewportBackground();
    DrawViewport(0, 2, 2);  // facing north: position 0 is the far left corner
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(d.ViewClickObjects[0], item);
    const uint8_t* r = d.ViewClickRects[0];
    ASSERT_NE(r[0], 255);
    EXPECT_EQ(Pixel((r[0] + r[1]) / 2, r[3] - 2), 2);
}

}  // namespace

namespace {

// The text ahead is drawn letter by letter with the wall font; A is the font's first glyph, so
// a text holding it is drawn whole (three cells for "ABA", centred on x 112, on the first line's
// row of the view tables).
TEST_F(ViewTest, AWallTextAheadIsDrawnWholeThroughItsLettersA) {
    const std::vector<uint16_t> words = dungeon_writer::PackText("ABA");
    d.TextWords = static_cast<uint16_t*>(AllocOrDie(2 * words.size()));
    for (size_t i = 0; i < words.size(); ++i)
        WriteBE16(reinterpret_cast<uint8_t*>(d.TextWords) + 2 * i, words[i]);
    d.TextOffsets = static_cast<int32_t*>(AllocOrDie(sizeof(int32_t)));
    d.TextOffsets[0] = 0;
    d.TextWordCount = static_cast<int32_t>(words.size());
    TextOffsetCount = 1;
    RN text = PlaceTestObject(DBText, 1, 3, 3);
    SetRecordWord(RecordOfRN(text), 1, 1);  // text 0, visible
    const int ornaments = LevelDescriptorOf(1)[10] & 15;
    GetGraphic(kWallFontGraphic);
    ASSERT_FALSE(ProgramStopping());
    // The sample font writes black on a wall of colour 7.
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 224; ++x) SetPlanarPixel(d.ViewportBuffer, kViewportByteWidth, x, y, 7);
    DrawWallOrnament(ornaments + 1, 12, text, 0, 0);
    FreeTextTables();
    ASSERT_FALSE(ProgramStopping());
    const int bottom = d.Item558[kViewNearTextRows];
    auto cell = [&](int x) {
        std::vector<int> pixels;
        for (int y = bottom - 7; y <= bottom; ++y)
            for (int i = 0; i < 8; ++i) pixels.push_back(Pixel(x + i, y));
        return pixels;
    };
    auto inked = [](const std::vector<int>& pixels) {
        for (int p : pixels)
            if (p != 7) return true;
        return false;
    };
    EXPECT_TRUE(inked(cell(100)));
    EXPECT_TRUE(inked(cell(108)));
    EXPECT_TRUE(inked(cell(116)));
    EXPECT_EQ(cell(100), cell(116));  // both A
    EXPECT_NE(cell(100), cell(108));
}

}  // namespace
