// The title zoom and the entrance sequence: the memory the title needs, the zoom rectangles,
// the taps on the entrance, the sounds and the doors, and the picture of command 202.
#include "host/title.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dungeon/maps.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/sound.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"
#include "tools/graphics_writer.h"

namespace {

class TitleTest : public GameRoutinesTest {
  protected:
    void SetUp() override {
        GameRoutinesTest::SetUp();
        view.assign(15232, 0);
        d.ViewportBuffer = view.data();
        savedLevel = d.CurrentLevel;
        savedColumns = CurrentColumns;
    }
    void TearDown() override {
        ResetFrontEnd();
        ResetCommandDispatcher();
        ResetMainStep();
        d.ViewportBuffer = nullptr;
        if (!folder.empty()) {
            CloseGraphicsFile();
            CloseAllFileSlots();
            SetDataFolder(nullptr);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        ResetSound();
        gameMemory = GameMemory{};
        d.CurrentLevel = savedLevel;
        CurrentColumns = savedColumns;
        RuntimeTest::TearDown();
    }

    // An arena with exactly `freeBytes` free once its own tables are set up.
    void Arena(int32_t freeBytes) {
        arena.assign(static_cast<size_t>(freeBytes), 0);
        InitGameMemory(arena.data(), freeBytes);
        int32_t overhead = freeBytes - gameMemory.free;
        arena.assign(static_cast<size_t>(freeBytes + overhead), 0);
        InitGameMemory(arena.data(), freeBytes + overhead);
        ASSERT_EQ(gameMemory.free, freeBytes);
    }

    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }

    // Runs VBLs until nothing is under way; answers how many were needed.
    int RunToEnd(int limit) {
        int n = 0;
        while (RoutineStackDepth() > 0 && n < limit) {
            Vbl();
            ++n;
        }
        return n;
    }

    void WriteEntranceZones() {
        uint8_t* p = d.Item561 + kItem561EntranceZoneList;
        const uint16_t zones[3][5] = {
            {200, 244, 298, 45, 58}, {201, 244, 298, 76, 93}, {202, 248, 293, 187, 199}};
        for (const auto& z : zones) {
            for (int i = 0; i < 5; ++i) WriteLE16(p + 2 * i, z[i]);
            WriteLE16(p + 10, 3);
            p += kMouseZoneBytes;
        }
        std::memset(p, 0, kMouseZoneBytes);
    }

    // Sounds handed to the platform's player so far (stops left out).
    static size_t PlayedSounds() {
        size_t n = 0;
        for (const HeadlessSoundRecord& r : HeadlessSoundLog()) n += r.size != 0;
        return n;
    }

    void Tap(int x, int y) {
        QueueClick(x, y, 2);
        QueueButtonRelease();
    }

    // A graphics file of 536 items whose last two are the entrance and door sounds (its index
    // is read once the arena is set up).
    void WriteSoundItems(const Bytes& entrance, const Bytes& door) {
        char pattern[] = "/tmp/qvf-title-XXXXXX";
        folder = mkdtemp(pattern);
        std::vector<GraphicsItemPlan> items(kEntranceSoundItem,
                                            GraphicsItemPlan{Bytes{0, 0}, false});
        items.push_back({entrance, true});
        items.push_back({door, false});
        ASSERT_TRUE(WriteBytesToFile(folder + "/graphics.dat", BuildGraphicsFile(items, false)));
        SetDataFolder(ProgramForm(folder).c_str());
    }

    std::string folder;
    std::vector<uint8_t> view;
    std::vector<uint8_t> arena;
    int16_t savedLevel = -1;
    uint8_t** savedColumns = nullptr;
};

TEST(TitleZoom, EighteenCentredStepsFrom48x12To320x80) {
    for (int n = 0; n < kTitleZoomSteps; ++n) {
        TitleZoomRect r = TitleZoomRectangle(n);
        EXPECT_EQ(r.x2 - r.x1 + 1, 48 + 16 * n);
        EXPECT_EQ(r.y2 - r.y1 + 1, 12 + 4 * n);
        EXPECT_EQ(r.x1 + r.x2, 319) << n;  // centre 159.5
        EXPECT_EQ(r.y1 + r.y2, 159) << n;  // centre 79.5
    }
    TitleZoomRect last = TitleZoomRectangle(17);
    EXPECT_EQ(last.x1, 0);
    EXPECT_EQ(last.x2, 319);
    EXPECT_EQ(last.y1, 40);
    EXPECT_EQ(last.y2, 119);
}

TEST_F(TitleTest, TitleRunsWithExactly138060FreeBytesAndIsSkippedWithOneFewer) {
    Arena(kTitleMinimumFreeBytes - 1);
    DisplayMode = kDisplayModeNone;
    StartRoutine(kZoomTitlePictureRoutine);
    DrainWorkItems();
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(DisplayMode, kDisplayModeNone);
    EXPECT_EQ(gameMemory.free, kTitleMinimumFreeBytes - 1);

    Arena(kTitleMinimumFreeBytes);
    StartRoutine(kZoomTitlePictureRoutine);
    DrainWorkItems();
    EXPECT_GE(RoutineStackDepth(), 2);  // the title under way, in its first fade
    EXPECT_LT(gameMemory.free, kTitleMinimumFreeBytes - kTitleBlockBytes + 1);
    int vbls = RunToEnd(2000);
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(DisplayMode, kDisplayModeTitle);
    // 17 waits of 2 VBLs between the copies, 10 after them and 20 at the end, besides fades.
    EXPECT_GE(vbls, 2 * 18 + 10 + 20);
    EXPECT_EQ(gameMemory.free, kTitleMinimumFreeBytes);
}

TEST_F(TitleTest, EnterOpensTheDoorsWithElevenDoorSoundsAndResumeDoesNot) {
    WriteEntranceZones();
    // The entrance sound plays three samples; the door sound's twelve bytes ask for 65535
    // samples, of which its ten stream bytes give twenty.
    WriteSoundItems({0x00, 0x03, 0x12, 0x30},
                    {0xFF, 0xFF, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11});
    VolumeIndex = 0;  // audible
    for (int command : {200, 201}) {
        Arena(200000);
        ResetTitleSequences();
        LoadGraphicsIndex();
        ASSERT_FALSE(ProgramStopping());
        const size_t soundsBefore = PlayedSounds();
        StartRoutine(kRunEntranceSequenceRoutine);
        for (int i = 0; i < 30; ++i) Vbl();
        ASSERT_EQ(d.StartMode, kStartModeWaiting);
        EXPECT_EQ(d.PartyLevel, 255);
        EXPECT_EQ(GetCellFlags(2, 4), 0x20);  // the entrance corridor is the current level
        EXPECT_EQ(GetCellFlags(1, 2), 0x20);
        EXPECT_EQ(GetCellFlags(3, 2), 0);
        EXPECT_EQ(gameMemory.free,
                  200000 - kDoorFrameCount * kDoorFrameBytes - 2 * kCompositionBufferBytes -
                      24);  // and the four raw items (2, 2, 4 and 12 bytes, in words)
        Tap(250, command == 200 ? 50 : 80);
        RunToEnd(5000);
        EXPECT_EQ(RoutineStackDepth(), 0);
        EXPECT_EQ(d.StartMode, command == 200 ? 1 : 0);
        EXPECT_EQ(DoorSoundCount, command == 200 ? 11 : 0);
        EXPECT_EQ(SequenceSoundCount, command == 200 ? 12 : 1);
        // The platform's player was asked for each of them.
        EXPECT_EQ(PlayedSounds() - soundsBefore, command == 200 ? 12u : 1u);
        // Each sound is read only as far as its own item: the rest is silence.
        ASSERT_NE(GameSoundPlayer.image, nullptr);
        const uint8_t* held = GameSoundPlayer.image + kWaveHeaderBytes;
        const int32_t count = static_cast<int32_t>(GameSoundPlayer.imageBytes) - kWaveHeaderBytes;
        int32_t sounding = 0;
        for (int32_t i = 0; i < count; ++i) sounding += held[i] != 128;
        EXPECT_EQ(count, command == 200 ? 65535 : 3);
        EXPECT_EQ(sounding, command == 200 ? 20 : 3);
        EXPECT_EQ(gameMemory.free, 200000);  // everything taken is given back
    }
}

TEST_F(TitleTest, PictureOfCommand202EndsOnAPressAndTheEntranceIsShownAgain) {
    WriteEntranceZones();
    Arena(200000);
    StartRoutine(kRunEntranceSequenceRoutine);
    for (int i = 0; i < 30; ++i) Vbl();
    DisplayMode = kDisplayModeNone;
    Tap(260, 190);
    for (int i = 0; i < 60; ++i) Vbl();
    EXPECT_EQ(DisplayMode, kDisplayModeTimedPicture);  // the picture is shown and waits
    d.MouseSwitches = 2;
    Vbl();
    d.MouseSwitches = 0;
    for (int i = 0; i < 60; ++i) Vbl();
    EXPECT_EQ(DisplayMode, kDisplayModeEntrance);  // the entrance again
    EXPECT_EQ(d.StartMode, kStartModeWaiting);
    Tap(250, 80);
    RunToEnd(5000);
    EXPECT_EQ(RoutineStackDepth(), 0);
    EXPECT_EQ(d.StartMode, 0);
}

}  // namespace
