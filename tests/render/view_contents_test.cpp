// What stands on a square of the view: creature groups, missiles, clouds, the fluxcage and the
// alternate creature sections, drawn from the sample graphics with solid pictures in place of
// the skeleton's views and the full-view clouds.
#include "render/view_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "render/extra_graphics.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "render/view.h"
#include "render/view_walls.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tests/support/database_fixture.h"
#include "tools/extra_graphics_writer.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr int kLevel = 1;
constexpr int kSkeleton = 12;  // small, with side, back and attack views
// The skeleton's pictures: front colour 1 on the left half and 5 on the right, side 2 and 3,
// back 4, attack 6.
constexpr int kFrontLeft = 1, kFrontRight = 5, kSideLeft = 2, kSideRight = 3, kBack = 4,
              kAttack = 6;

IndexedImage Halves(int width, int height, uint8_t left, uint8_t right) {
    IndexedImage image = MakeImage(width, height, left);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.At(x, y) = right;
    return image;
}

class ViewContents : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        ResetExtraGraphicsFile();
        ExtraGraphicsDigest[0] = ExtraGraphicsDigest[1] = 0;
        BuildTestDungeon(DefaultFixtureLevels());
        std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
        const Bytes& v = items[kViewTablesItem].bytes;
        const int base = (v[832 + 12 * kSkeleton] << 8) | v[832 + 12 * kSkeleton + 1];
        bw_ = v[832 + 12 * kSkeleton + 4];
        rows_ = v[832 + 12 * kSkeleton + 5];
        items[446 + base] = ImageItem(Halves(2 * bw_, rows_, kFrontLeft, kFrontRight), true);
        items[447 + base] = ImageItem(Halves(2 * bw_, rows_, kSideLeft, kSideRight), true);
        items[448 + base] = ImageItem(MakeImage(2 * bw_, rows_, kBack), true);
        items[449 + base] = ImageItem(MakeImage(2 * bw_, rows_, kAttack), true);
        // Full-view clouds: kind k, strength class s in colour 1 + 3 k + s.
        for (int g = 351; g <= 359; ++g)
            items[g] = ImageItem(MakeImage(224, 8, static_cast<uint8_t>(1 + g - 351)), true);
        items[74] = ImageItem(MakeImage(224, 8, 7), true);  // the fluxcage's bars
        WriteGraphics(BuildGraphicsFile(items, false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        LoadGameTables();
        CheckGameMemoryReserve();
        ASSERT_FALSE(ProgramStopping());
        ResetViewState();
        d.CurrentLevelDescriptor = LevelDescriptorOf(kLevel);
        SetCurrentLevel(kLevel);
        d.PartyLevel = kLevel;
        d.ActiveGroupCapacity = 4;
        d.StartMode = 0;
        AllocateActiveGroups();
        d.ViewWorkBuffer = work_;
        d.ByteRectangleMode = 1;
        std::memset(d.ViewportBuffer, 0, kViewportBufferBytes);
        derivedBase_ = ReadLE16(d.Item558 + kViewCreatureRecords + 12 * kSkeleton + 2);
    }
    void TearDown() override {
        InvisibleMonsterOption = false;
        ExtendedMonsterOptions = false;
        d.GameWon = 0;
        ResetExtraGraphicsFile();
        ResetTestDatabase();
        RenderTest::TearDown();
    }
    int Pixel(int x, int y) { return GetPlanarPixel(d.ViewportBuffer, kViewportByteWidth, x, y); }
    int Count(int colour) {
        int n = 0;
        for (int y = 0; y < kViewportHeight; ++y)
            for (int x = 0; x < kViewportWidth; ++x) n += Pixel(x, y) == colour;
        return n;
    }
    // The colour of the leftmost pixel drawn (not 0), -1 when nothing was drawn.
    int LeftmostColour() {
        for (int x = 0; x < kViewportWidth; ++x)
            for (int y = 0; y < kViewportHeight; ++y)
                if (Pixel(x, y) != 0) return Pixel(x, y);
        return -1;
    }
    void Clear() { std::memset(d.ViewportBuffer, 0, kViewportBufferBytes); }
    RN Placed(int type, int x, int y, int position) {
        RN rn = PlaceTestObject(type, kLevel, x, y);
        ObjectIndirectIndex.entryType[rn] =
            static_cast<uint8_t>(type | (position << kEntryPositionShift));
        return rn;
    }
    // A group of `count` skeletons on (x, y) in active slot `slot`, facing `facing`.
    uint8_t* Group(int x, int y, int slot, int count, int facing, uint8_t positions) {
        RN rn = PlaceTestObject(DBMonsterGroup, kLevel, x, y);
        uint8_t* g = RecordOfRN(rn);
        g[4] = kSkeleton;
        g[5] = static_cast<uint8_t>(slot);
        for (int m = 0; m < 4; ++m) WriteLE16(g + 6 + 2 * m, m < count ? 20 : 0xFFFF);
        g[14] = static_cast<uint8_t>((count - 1) << 5);
        g[15] = static_cast<uint8_t>(facing);
        Slot(slot)[2] = static_cast<uint8_t>(facing * 0x55);
        Slot(slot)[3] = positions;
        return g;
    }
    uint8_t* Slot(int slot) { return d.ActiveGroups + kActiveGroupSlotBytes * slot; }
    // Draws the square (x, y) seen facing east from the west at code `code`.
    void Draw(int x, int y, int code, int order = 13345) {
        DrawSquareContents(GetFirstObject(x, y), 1, x, y, code, order);
        ASSERT_FALSE(ProgramStopping());
    }
    uint8_t work_[kViewWorkBufferBytes];
    int bw_ = 0, rows_ = 0, derivedBase_ = 0;
};

TEST_F(ViewContents, TheMembersFacingChoosesTheViewAndItsMirroring) {
    uint8_t* g = Group(2, 2, 0, 1, 3, 0x00);  // the member at position 0
    struct Case {
        int memberFacing;
        uint8_t pose;
        int leftmost;  // the colour seen at the figure's left edge
        const char* what;
    };
    const Case cases[] = {
        {3, 0x00, kFrontLeft, "facing the party: front"},
        {1, 0x00, kBack, "walking away: back"},
        {2, 0x00, kSideLeft, "walking to the party's right: side"},
        {0, 0x00, kSideRight, "walking to the party's left: the side view mirrored"},
        {3, 0x80, kAttack, "attacking: the attack view"},
        {3, 0x40, kFrontRight, "an idle member's mirrored front (descriptor bit 2)"},
    };
    for (const Case& c : cases) {
        Clear();
        Slot(0)[2] = static_cast<uint8_t>(c.memberFacing);
        Slot(0)[12] = c.pose;
        Draw(2, 2, 6);
        EXPECT_EQ(LeftmostColour(), c.leftmost) << c.what;
    }
    // Invisible: not drawn while the option is on.
    Slot(0)[2] = 3;
    Slot(0)[12] = 0;
    g[15] |= 0x08;
    Clear();
    Draw(2, 2, 6);
    EXPECT_EQ(LeftmostColour(), kFrontLeft);
    InvisibleMonsterOption = true;
    Clear();
    Draw(2, 2, 6);
    EXPECT_EQ(LeftmostColour(), -1);
}

TEST_F(ViewContents, AMirroredFigureStandsWhereItsUnmirroredSelfStands) {
    // Mirroring a picture whose width is not a whole number of 16-pixel groups moves the blank
    // pixels of its last group to the left: they must not be drawn (they are colour 0, not the
    // transparent colour), and the figure keeps its columns. Near, 20/32 and 16/32.
    Group(4, 2, 0, 1, 3, 0x00);
    const uint16_t background = 9;
    const uint8_t whole[4] = {0, kViewportWidth - 1, 0, kViewportHeight - 1};
    auto columns = [&]() {
        int first = -1, last = -1;
        for (int x = 0; x < kViewportWidth; ++x)
            for (int y = 0; y < kViewportHeight; ++y)
                if (Pixel(x, y) != background) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    auto leftmost = [&]() {
        for (int x = 0; x < kViewportWidth; ++x)
            for (int y = 0; y < kViewportHeight; ++y)
                if (Pixel(x, y) != background) return Pixel(x, y);
        return -1;
    };
    struct Case {
        int memberFacing;
        uint8_t pose;
        int leftmost;
        const char* what;
    };
    const Case cases[] = {
        {0, 0x00, kSideRight, "the side view mirrored"},
        {3, 0x40, kFrontRight, "the mirrored front"},
    };
    for (int code : {6, 3, 0}) {
        FillPlanarRectangle(d.ViewportBuffer, whole, background, kViewportByteWidth);
        Slot(0)[2] = 3;
        Slot(0)[12] = 0;
        Draw(4, 2, code);
        const auto unmirrored = columns();
        ASSERT_GE(unmirrored.first, 0) << code;
        for (const Case& c : cases) {
            FillPlanarRectangle(d.ViewportBuffer, whole, background, kViewportByteWidth);
            Slot(0)[2] = static_cast<uint8_t>(c.memberFacing);
            Slot(0)[12] = c.pose;
            Draw(4, 2, code);
            EXPECT_EQ(Count(0), 0) << c.what << " at code " << code;
            EXPECT_EQ(columns(), unmirrored) << c.what << " at code " << code;
            EXPECT_EQ(leftmost(), c.leftmost) << c.what << " at code " << code;
        }
    }
}

TEST_F(ViewContents, AMirroredItemIsTheMirrorImageOfItsUnmirroredSelf) {
    // An item of a right-hand square is mirrored when its graphic record allows it: the picture
    // drawn is the unmirrored one reflected about the middle of its rectangle, near and far.
    RN item = Placed(DBWeapon, 2, 2, 0);
    const int g = d.Item559[kItem559ObjectInfo + 6 * GetObjectInfoIndex(item) + 2];
    uint8_t* flags = d.Item558 + kViewObjectRecords + 6 * g + 4;
    const int set = d.Item558[kViewObjectRecords + 6 * g + 5];
    const uint16_t background = 9;
    const uint8_t whole[4] = {0, kViewportWidth - 1, 0, kViewportHeight - 1};
    for (int code : {8, 5, 2}) {
        const int x = d.Item558[1156 + 100 * set + 10 * code];
        ASSERT_NE(d.Item558[1156 + 100 * set + 10 * code + 1], 0) << code;
        std::vector<int> plain, mirrored;
        for (bool mirror : {false, true}) {
            *flags = static_cast<uint8_t>(mirror ? *flags | 1 : *flags & ~1);
            FillPlanarRectangle(d.ViewportBuffer, whole, background, kViewportByteWidth);
            DrawSquareContents(GetFirstObject(2, 2), 0, 2, 2, code, 13345);
            ASSERT_FALSE(ProgramStopping());
            std::vector<int>& seen = mirror ? mirrored : plain;
            for (int y = 0; y < kViewportHeight; ++y)
                for (int px = 0; px < kViewportWidth; ++px) seen.push_back(Pixel(px, y));
        }
        // The rectangle runs from x - w + 1 to x + w: column c mirrors to 2x + 1 - c.
        int differing = 0, drawn = 0;
        for (int y = 0; y < kViewportHeight; ++y)
            for (int c = 0; c < kViewportWidth; ++c) {
                const int m = 2 * x + 1 - c;
                const int a = plain[y * kViewportWidth + c];
                const int b =
                    m >= 0 && m < kViewportWidth ? mirrored[y * kViewportWidth + m] : background;
                drawn += a != background;
                differing += a != b;
            }
        EXPECT_GT(drawn, 0) << code;
        EXPECT_EQ(differing, 0) << "code " << code;
    }
}

TEST_F(ViewContents, FarCreaturesAreScaledOnceIntoTheirDerivedGraphics) {
    Group(4, 2, 0, 1, 3, 0x00);
    Draw(4, 2, 0);
    const int farPixels = Count(kFrontLeft) + Count(kFrontRight);
    EXPECT_GE(GetDerivedGraphicSlot(derivedBase_), 0);  // 16/32
    EXPECT_LT(GetDerivedGraphicSlot(derivedBase_ + 1), 0);
    Clear();
    Draw(4, 2, 3);
    const int middlePixels = Count(kFrontLeft) + Count(kFrontRight);
    EXPECT_GE(GetDerivedGraphicSlot(derivedBase_ + 1), 0);  // 20/32
    Clear();
    Draw(4, 2, 6);
    const int nearPixels = Count(kFrontLeft) + Count(kFrontRight);
    EXPECT_EQ(nearPixels, 2 * bw_ * rows_);
    EXPECT_GT(farPixels, 0);
    EXPECT_LT(farPixels, middlePixels);
    EXPECT_LT(middlePixels, nearPixels);
    // The far row and the squares beside the party show nothing of a group's corners there.
    Clear();
    Draw(4, 2, -1);
    EXPECT_EQ(LeftmostColour(), -1);
}

TEST_F(ViewContents, AGroupDrawnAsOneCreatureShowsItsAttackingMemberCentred) {
    ExtendedMonsterOptions = true;
    uint8_t* g = Group(2, 2, 0, 2, 3, 0x04);
    g[15] |= 0x10;       // one creature at the centre
    Slot(0)[13] = 0x80;  // the second member attacks
    Draw(2, 2, 6);
    EXPECT_EQ(Count(kAttack), 2 * bw_ * rows_);  // one member, once
    EXPECT_EQ(Count(kFrontLeft), 0);
}

TEST_F(ViewContents, AMediumPairFacingThePartyIsDrawnSideBySideAtTheLastCorner) {
    // Skeletons taken as half a square wide: two members, both facing the party.
    uint8_t* descriptor = const_cast<uint8_t*>(MonsterDescriptor(kSkeleton));
    descriptor[2] = static_cast<uint8_t>((descriptor[2] & ~3) | 1);
    Group(2, 2, 0, 2, 3, 0x04);  // members at positions 0 and 1
    Draw(2, 2, 6);
    EXPECT_EQ(Count(kFrontLeft) + Count(kFrontRight), 2 * 2 * bw_ * rows_);
    // Behind a door (mode 1) the pair is not drawn; in front of it (mode 2) it is.
    Clear();
    Draw(2, 2, 6, 536);
    EXPECT_EQ(LeftmostColour(), -1);
    Draw(2, 2, 6, 841);
    EXPECT_EQ(Count(kFrontLeft) + Count(kFrontRight), 2 * 2 * bw_ * rows_);
}

TEST_F(ViewContents, CornersAreDrawnInTheOrderOfTheirList) {
    // Two items at the same place of corners 0 and 3 (facing north): the list 13345 draws
    // corner 0 first, so corner 3's item lies on top.
    d.Item558[1156 + 10 * 6 + 2 * 3] = d.Item558[1156 + 10 * 6];
    d.Item558[1156 + 10 * 6 + 2 * 3 + 1] = d.Item558[1156 + 10 * 6 + 1];
    RN first = Placed(DBWeapon, 2, 2, 0);
    RN second = Placed(DBPotion, 2, 2, 3);
    d.Item559[kItem559ObjectInfo + 6 * GetObjectInfoIndex(first) + 2] = 1;   // colour 2
    d.Item559[kItem559ObjectInfo + 6 * GetObjectInfoIndex(second) + 2] = 2;  // colour 3
    GetGraphic(361);
    GetGraphic(362);
    DrawSquareContents(GetFirstObject(2, 2), 0, 2, 2, 6, 13345);
    const int x = d.Item558[1156 + 10 * 6], y = d.Item558[1156 + 10 * 6 + 1];
    EXPECT_EQ(Pixel(x, y - 3), 3);
    // Beside the party and in the far row items are never drawn.
    for (int code : {10, 11, -1, -3}) {
        Clear();
        DrawSquareContents(GetFirstObject(2, 2), 0, 2, 2, code, 13345);
        EXPECT_EQ(LeftmostColour(), -1) << code;
    }
}

TEST_F(ViewContents, ACloudOnThePartysSquareFillsTheViewByItsStrength) {
    const struct {
        int strength;
        int colour;
    } cases[] = {{0x10, 1 + 3 + 0}, {0x40, 1 + 3 + 1}, {0x80, 1 + 3 + 2}};
    RN cloud = Placed(DBCloud, 1, 2, 0);
    for (const auto& c : cases) {
        SetRecordWord(RecordOfRN(cloud), 1, static_cast<uint16_t>(1 | (c.strength << 8)));
        Clear();
        Draw(1, 2, 9, 33);
        EXPECT_EQ(Count(c.colour), kViewportWidth * kViewportHeight) << c.strength;
    }
}

TEST_F(ViewContents, TheFluxcageIsDrawnAsAFieldFromACopyOfItsRecord) {
    Placed(DBCloud, 2, 2, 0);
    SetRecordWord(RecordOfRN(GetFirstObject(2, 2)), 1, 50);
    const uint8_t record[8] = {0, 40, 138, 255, 0, 0, 0, 0};
    std::memcpy(d.Item558 + 3236 + 8 * 6, record, 8);
    std::memcpy(d.Item558 + 3236, record, 8);
    Draw(2, 2, 6);
    EXPECT_GT(Count(7), 0);                 // pattern 73 + 1
    EXPECT_EQ(d.Item558[3236 + 8 * 6], 0);  // the table keeps its pattern
    // Not on square code 0, not behind a door (mode 1), not during the end sequence.
    Clear();
    Draw(2, 2, 0);
    EXPECT_EQ(Count(7), 0);
    Draw(2, 2, 6, 536);
    EXPECT_EQ(Count(7), 0);
    d.GameWon = 1;
    Draw(2, 2, 6);
    EXPECT_EQ(Count(7), 0);
}

TEST_F(ViewContents, MissileGraphicCodesOfSpellsAndItems) {
    EXPECT_EQ(GetMissileGraphicCode(0xFF80), -11);
    EXPECT_EQ(GetMissileGraphicCode(0xFF81), -13);
    EXPECT_EQ(GetMissileGraphicCode(0xFF82), -4);
    EXPECT_EQ(GetMissileGraphicCode(0xFF86), -14);
    EXPECT_EQ(GetMissileGraphicCode(0xFF87), -14);
    EXPECT_EQ(GetMissileGraphicCode(0xFF83), -12);
    RN potion = Placed(DBPotion, 3, 2, 0);
    d.Item559[kItem559ObjectInfo + 6 * GetObjectInfoIndex(potion) + 2] = 9;
    EXPECT_EQ(GetMissileGraphicCode(potion), 9);
    // A flying fireball is drawn at the row of missiles; one carrying the potion as the item.
    RN missile = Placed(DBMissile, 2, 2, 0);
    SetRecordWord(RecordOfRN(missile), 1, 0xFF80);
    RecordOfRN(missile)[4] = 255;
    SetRecordWord(RecordOfRN(missile), 3, 0xFFFF);
    Draw(2, 2, 6);
    EXPECT_NE(LeftmostColour(), -1);
}

TEST_F(ViewContents, CloudGraphicsAreScaledOnceByKindAndSize) {
    int32_t bw = 0, rows = 0, bytes = 0;
    const uint8_t* full = CloudGraphic(1, 40, &bw, &rows, &bytes);
    EXPECT_EQ(full, GetGraphic(349));  // kinds 0-2 at full size: the graphic itself
    CloudGraphic(0, 10, &bw, &rows, &bytes);
    EXPECT_GE(GetDerivedGraphicSlot(436 + 5), 0);
    EXPECT_EQ(bw, (5 + 10 * d.Item558[1550]) / 32);
    CloudGraphic(3, 32, &bw, &rows, &bytes);  // the recoloured kind: always derived
    EXPECT_GE(GetDerivedGraphicSlot(494), 0);
    EXPECT_EQ(CloudGraphic(4, 32, &bw, &rows, &bytes), nullptr);
}

// The cloud scales hold square codes 0-5: a cloud nearer is drawn at full size, one on the far
// row at the scale of the square in front of it; neither reads the tables beside the scales.
TEST_F(ViewContents, CloudsOutsideTheScaleTableAreFullSizeNearAndScaledFar) {
    std::memset(d.Item558 + kViewStackingSteps, 8, kViewStackingStepBytes);
    std::memset(d.Item558 + kViewMissileScales, 8, kViewMissileScaleBytes);
    d.Item558[kViewCloudScales] = 16;
    RN cloud = Placed(DBCloud, 2, 2, 0);
    SetRecordWord(RecordOfRN(cloud), 1, static_cast<uint16_t>(3 | (0xFF << 8)));  // kind 1
    const int32_t kind1 = 436 + 14;                                               // + size / 2
    Draw(2, 2, 7);
    EXPECT_LT(GetDerivedGraphicSlot(kind1 + 4), 0);  // not scaled 8/32
    Draw(2, 2, -3);
    EXPECT_LT(GetDerivedGraphicSlot(kind1 + 4), 0);
    EXPECT_GE(GetDerivedGraphicSlot(kind1 + 8), 0);  // the scale of code 0
}

// An alternate section of the skeleton's variant 1: a front view of `bw` x 8 in colour 7 placed
// at (100, 100) on every code, its graphic `offset` bytes after byte 188.
Bytes AlternateSection(int bw, uint32_t offset) {
    Bytes s(188 + 64, 0);
    s[30] = static_cast<uint8_t>(bw);
    s[31] = 8;
    s[36] = 10;
    for (int c = 0; c <= 10; ++c)
        for (int p = 0; p < 5; ++p) {
            s[38 + 10 * c + 2 * p] = 100;
            s[38 + 10 * c + 2 * p + 1] = 100;
        }
    for (int k = 0; k < 4; ++k) s[148 + k] = static_cast<uint8_t>(offset >> (8 * k));
    const Bytes planar = PlanarFromImage(MakeImage(16, 8, 7));
    std::copy(planar.begin(), planar.end(), s.begin() + 188);
    return s;
}

TEST_F(ViewContents, AnAlternateSectionReplacesTheGraphicsOnlyWhenItsOffsetsFit) {
    ASSERT_TRUE(WriteBytesToFile(folder_ + "/QVFgraphics.dat",
                                 extra_graphics_writer::BuildExtraGraphicsFile(
                                     {{5, 3 * kSkeleton, AlternateSection(8, 0)},
                                      {5, 3 * kSkeleton + 1, AlternateSection(8, 1u << 31)}})));
    uint8_t* g = Group(2, 2, 0, 1, 3, 0x00);
    g[4] = static_cast<uint8_t>(kSkeleton | (1 << 5));
    ASSERT_NE(GetAlternateCreatureGraphic(g), nullptr);
    Draw(2, 2, 6);
    EXPECT_EQ(Count(7), 16 * 8);
    EXPECT_EQ(Pixel(100, 100), 7);
    EXPECT_EQ(Count(kFrontLeft), 0);
    // Variant 2's graphic lies beyond its section: nothing is drawn, nothing read outside.
    Clear();
    g[4] = static_cast<uint8_t>(kSkeleton | (2 << 5));
    Draw(2, 2, 6);
    EXPECT_EQ(LeftmostColour(), -1);
    // Variant 3 has no section: the descriptor's graphics.
    g[4] = static_cast<uint8_t>(kSkeleton | (3 << 5));
    EXPECT_EQ(GetAlternateCreatureGraphic(g), nullptr);
    Draw(2, 2, 6);
    EXPECT_EQ(LeftmostColour(), kFrontLeft);
    // Scaled once into the entry's slots; emptied with the graphics.
    g[4] = static_cast<uint8_t>(kSkeleton | (1 << 5));
    Clear();
    Draw(2, 2, 3);
    EXPECT_GT(Count(7), 0);
    FreeAlternateCreatureCache();
}

TEST_F(ViewContents, AnAlternateViewOfNoWidthStopsTheProgram) {
    ASSERT_TRUE(WriteBytesToFile(folder_ + "/QVFgraphics.dat",
                                 extra_graphics_writer::BuildExtraGraphicsFile(
                                     {{5, 3 * kSkeleton, AlternateSection(0, 0)}})));
    uint8_t* g = Group(2, 2, 0, 1, 3, 0x00);
    g[4] = static_cast<uint8_t>(kSkeleton | (1 << 5));
    // Near, and on the scaled rows, where the scaled width would come out as 0 too.
    for (int code : {6, 3, 0}) {
        ResetRoutineEngine();
        Clear();
        DrawSquareContents(GetFirstObject(2, 2), 1, 2, 2, code, 13345);
        EXPECT_TRUE(ProgramStopping()) << code;
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_NE(BoxTexts().back().find("System Error  13108\nAlternate Zero Width"),
                  std::string::npos)
            << code << ": " << BoxTexts().back();
        EXPECT_EQ(LeftmostColour(), -1) << code;
    }
}

TEST_F(ViewContents, TheLastCreatureTypesThirdVariantHasItsOwnCacheEntry) {
    // Type 26, variant 3: section 3 x 26 + 2, cache entry 3 x 26 + 3, the last one.
    constexpr int kLastType = kMonsterDescriptorCount - 1;
    ASSERT_TRUE(WriteBytesToFile(folder_ + "/QVFgraphics.dat",
                                 extra_graphics_writer::BuildExtraGraphicsFile(
                                     {{5, 3 * kLastType + 2, AlternateSection(8, 0)}})));
    uint8_t* g = Group(2, 2, 0, 1, 3, 0xFF);  // centred, whatever its size
    g[4] = static_cast<uint8_t>(kLastType | (3 << 5));
    ASSERT_NE(GetAlternateCreatureGraphic(g), nullptr);
    Draw(2, 2, 3);  // scaled into the entry's slots
    EXPECT_GT(Count(7), 0);
    Clear();
    Draw(2, 2, 6);
    EXPECT_EQ(Count(7), 16 * 8);
    FreeAlternateCreatureCache();
    EXPECT_NE(GetAlternateCreatureGraphic(g), nullptr);  // loaded again
    FreeAlternateCreatureCache();
}

}  // namespace
