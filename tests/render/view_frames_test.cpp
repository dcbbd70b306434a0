// Golden frames of the view: scenes of the sample graphics drawn by DrawViewport, compared by a
// hash of their colours with tests/render/golden/view_frames.txt. The pictures are kept beside
// it as PNG files for people to look at; QVF_UPDATE_GOLDENS=1 (scripts/update-replay-goldens)
// rewrites both.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/planar.h"
#include "render/screen.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tests/support/database_fixture.h"
#include "tools/graphics_writer.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kWall = SquareWall << 5;
constexpr uint8_t kDoor = SquareDoor << 5;
constexpr uint8_t kStairs = SquareStairs << 5;
constexpr uint8_t kFloor = SquareFloor << 5;
constexpr int kLevel = 1;  // 12 x 6
constexpr int kFirstViewLine = 33;

fs::path GoldenFolder() {
    return fs::path(QVF_SOURCE_DIR) / "tests" / "render" / "golden";
}

uint64_t Fnv64(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Hex64(uint64_t v) {
    char s[20];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

// Writes the 224 x 136 colours as a PNG twice the size, in the colours of view palette 0.
void WritePng(const fs::path& path, const std::vector<uint8_t>& colours, const uint8_t* palette) {
    FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2 * kViewportWidth, 2 * kViewportHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(6 * kViewportWidth));
    for (int y = 0; y < 2 * kViewportHeight; ++y) {
        for (int x = 0; x < 2 * kViewportWidth; ++x) {
            const uint16_t c = ReadLE16(palette + 2 * colours[(y / 2) * kViewportWidth + x / 2]);
            row[3 * x] = static_cast<uint8_t>(((c >> 8) & 7) * 255 / 7);
            row[3 * x + 1] = static_cast<uint8_t>(((c >> 4) & 7) * 255 / 7);
            row[3 * x + 2] = static_cast<uint8_t>((c & 7) * 255 / 7);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The sample graphics over a corridor of level 1 running east along row 2 from (1, 2).
class ViewFrames : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels());
        WriteGraphics(BuildGraphicsFile(MakeSampleGraphicsItems(), false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        LoadGameTables();
        CheckGameMemoryReserve();
        ASSERT_FALSE(ProgramStopping());
        ResetViewState();
        d.CurrentLevelDescriptor = LevelDescriptorOf(kLevel);
        SetCurrentLevel(kLevel);
        d.PartyLevel = kLevel;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
                if (y != 2 || x == 0 || x == 11) SetTestSquare(kLevel, x, y, kWall);
        d.CurrentFloorSet = d.CurrentWallSet = -1;
        LoadFloorAndCeiling(0);
        LoadWallSet(0);
        for (int i = 0; i < 2; ++i) {
            DoorGraphicTable[i][0] = 110;
            DoorGraphicTable[i][1] = 109;
            DoorGraphicTable[i][2] = 108;
        }
        for (int e = 0; e < kStairsGraphicEntries; ++e)
            StairsGraphicTable[e] = static_cast<uint16_t>(107 - e);  // wall set 0
        // The graphics of a level's working set are in memory before a frame.
        for (int g = 49; g <= 120; ++g) GetGraphic(g);
        for (int g = 315; g <= 532; ++g) GetGraphic(g);
        ASSERT_FALSE(ProgramStopping());
        d.ActiveGroupCapacity = 4;
        d.StartMode = 0;
        AllocateActiveGroups();
        PrepareViewportBackground();
        golden_ = ReadGolden();
    }
    void TearDown() override {
        ResetTestDatabase();
        RenderTest::TearDown();
    }
    static std::map<std::string, std::string> ReadGolden() {
        std::map<std::string, std::string> frames;
        std::ifstream in(GoldenFolder() / "view_frames.txt");
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string kind, name, hash;
            if (words >> kind >> name >> hash && kind == "frame") frames[name] = hash;
        }
        return frames;
    }
    // An item of type `type` on (x, y) at position `position`.
    RN Item(int type, int x, int y, int position) {
        RN rn = PlaceTestObject(type, kLevel, x, y);
        ObjectIndirectIndex.entryType[rn] =
            static_cast<uint8_t>(type | (position << kEntryPositionShift));
        return rn;
    }
    // A group of `count` creatures of `type` on (x, y) in active slot `slot`, every member facing
    // `facing` at the positions `positions`.
    RN Group(int type, int count, int x, int y, int slot, int facing, uint8_t positions) {
        RN rn = PlaceTestObject(DBMonsterGroup, kLevel, x, y);
        uint8_t* g = RecordOfRN(rn);
        g[4] = static_cast<uint8_t>(type);
        g[5] = static_cast<uint8_t>(slot);
        for (int m = 0; m < 4; ++m) WriteLE16(g + 6 + 2 * m, m < count ? 50 : 0xFFFF);
        g[14] = static_cast<uint8_t>((count - 1) << 5);
        g[15] = static_cast<uint8_t>(facing);
        uint8_t* entry = d.ActiveGroups + kActiveGroupSlotBytes * slot;
        WriteLE16(entry, static_cast<uint16_t>(ObjectIndirectIndex.entryRecord[rn]));
        entry[2] = static_cast<uint8_t>(facing * 0x55);
        entry[3] = positions;
        std::memset(entry + 12, 0, 4);
        ++d.ActiveGroupCount;
        return rn;
    }
    RN Cloud(int type, int strength, int x, int y, int position) {
        RN rn = Item(DBCloud, x, y, position);
        SetRecordWord(RecordOfRN(rn), 1, static_cast<uint16_t>(type | (strength << 8)));
        return rn;
    }
    // Draws the view from (1, 2) facing east and compares it with its golden hash.
    void Check(const std::string& name) {
        DrawViewport(1, 1, 2);
        ASSERT_FALSE(ProgramStopping());
        const uint8_t* screen = GetScreenBitmap();
        ASSERT_NE(screen, nullptr);
        std::vector<uint8_t> colours(static_cast<size_t>(kViewportWidth) * kViewportHeight);
        for (int y = 0; y < kViewportHeight; ++y)
            for (int x = 0; x < kViewportWidth; ++x)
                colours[y * kViewportWidth + x] = static_cast<uint8_t>(GetPlanarPixel(
                    screen + kScreenRowBytes * (kFirstViewLine + y), kScreenRowBytes, x, 0));
        const std::string hash = Hex64(Fnv64(colours));
        if (getenv("QVF_UPDATE_GOLDENS") != nullptr) {
            fs::create_directories(GoldenFolder());
            WritePng(GoldenFolder() / (name + ".png"), colours, d.Item562 + kViewPaletteTable);
            std::map<std::string, std::string> frames = ReadGolden();
            frames[name] = hash;
            std::ofstream out(GoldenFolder() / "view_frames.txt");
            out << "# The golden frames of tests/render/view_frames_test.cpp (FNV-1a of the "
                   "view's\n"
                   "# colours) and their pictures beside this file. Rewritten by\n"
                   "# scripts/update-replay-goldens; review the pictures.\n";
            for (const auto& [n, h] : frames) out << "frame " << n << " " << h << "\n";
            return;
        }
        ASSERT_TRUE(golden_.count(name))
            << "no golden frame " << name << ": run scripts/update-replay-goldens";
        EXPECT_EQ(hash, golden_[name])
            << name << " differs from tests/render/golden/" << name
            << ".png: run scripts/update-replay-goldens if the view changed on purpose";
    }
    std::map<std::string, std::string> golden_;
};

TEST_F(ViewFrames, Corridor) {
    Check("corridor");
}

TEST_F(ViewFrames, DoorAhead) {
    SetTestSquare(kLevel, 3, 2, kDoor | 4);  // closed, across the line of sight
    PlaceTestObject(DBDoor, kLevel, 3, 2);
    Check("door");
}

TEST_F(ViewFrames, StairsFaceOn) {
    // Stairs down on the square ahead, stairs up two squares on and beside them (their way runs
    // east-west: bit 3 clear, seen face on from the corridor).
    SetTestSquare(kLevel, 2, 2, kStairs);
    SetTestSquare(kLevel, 4, 2, kStairs | 4);
    SetTestSquare(kLevel, 3, 1, kFloor);
    SetTestSquare(kLevel, 3, 3, kStairs | 4);
    SetTestSquare(kLevel, 4, 1, kStairs);
    Check("stairs-face-on");
}

TEST_F(ViewFrames, StairsSeenFromTheSide) {
    // Stairs whose way runs north-south beside the corridor: up on the left next to the party
    // and two squares on, down on the right one square on.
    SetTestSquare(kLevel, 1, 1, kStairs | 8 | 4);
    SetTestSquare(kLevel, 3, 1, kStairs | 8 | 4);
    SetTestSquare(kLevel, 2, 3, kStairs | 8);
    Check("stairs-side");
}

TEST_F(ViewFrames, Pits) {
    // Open pits on the square ahead, beside the corridor two squares on (left) and, invisible,
    // on the right one square on.
    constexpr uint8_t kPit = SquarePit << 5;
    SetTestSquare(kLevel, 2, 2, kPit | 8);
    SetTestSquare(kLevel, 3, 1, kPit | 8);
    SetTestSquare(kLevel, 2, 3, kPit | 8 | 4);
    Check("pits");
}

TEST_F(ViewFrames, Creatures) {
    // Two skeletons on the square ahead, a hellhound behind them and a golem further on, all
    // facing the party (west).
    Group(12, 2, 2, 2, 0, 3, 0x09);  // members at positions 1 and 2
    Group(4, 1, 3, 2, 1, 3, 0x00);
    Group(9, 1, 4, 2, 2, 3, 0xFF);
    Check("creatures");
}

TEST_F(ViewFrames, CreaturesSeenFromTheSideAndBehind) {
    // A mummy walking south on the square ahead, a wraith turning its back further on.
    Group(10, 1, 2, 2, 0, 2, 0x00);
    Group(8, 1, 3, 2, 1, 1, 0x00);
    Check("creatures-side-back");
}

TEST_F(ViewFrames, ObjectsInSight) {
    Item(DBWeapon, 1, 2, 0);
    Item(DBPotion, 1, 2, 1);
    Item(DBMisc, 2, 2, 3);
    Item(DBWeapon, 2, 2, 2);
    Item(DBWeapon, 3, 2, 0);
    Item(DBClothing, 4, 2, 1);
    Check("objects");
}

TEST_F(ViewFrames, CloudsMissileAndFluxcage) {
    Cloud(7, 200, 3, 2, 0);   // poison
    Cloud(50, 255, 2, 2, 0);  // a fluxcage on the square ahead
    RN missile = Item(DBMissile, 2, 2, 0);
    uint8_t* m = RecordOfRN(missile);
    SetRecordWord(m, 1, 0xFF80);  // a fireball
    m[4] = 200;
    SetRecordWord(m, 3, 0xFFFF);  // no timer: it flies away from the party
    Check("clouds");
}

TEST_F(ViewFrames, ACloudOnThePartysSquareFillsTheView) {
    Cloud(1, 255, 1, 2, 0);
    Check("cloud-on-party");
}

}  // namespace
