#include "render/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "host/config.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/render/render_fixture.h"
#include "tests/support/replay_folder.h"
#include "tools/graphics_writer.h"

namespace {

using Samples = std::vector<uint8_t>;

Samples Decode(const Bytes& stream, int32_t count) {
    Samples out(static_cast<size_t>(count), 0xEE);
    DecodeGameSound(stream.data(), static_cast<int32_t>(stream.size()), count, out.data());
    return out;
}

Samples Repeat(uint8_t value, size_t n) {
    return Samples(n, value);
}

Samples Concat(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SoundDecode, NibbleStreamCases) {
    struct Case {
        const char* what;
        Bytes stream;
        int32_t count;
        Samples expected;
    };
    const std::vector<Case> cases = {
        {"plain samples, high nibble first", {0x12, 0x30}, 3, {16, 32, 48}},
        {"run 0 A 1 repeats 17 + 3 times", {0x20, 0xA1}, 21, Repeat(32, 21)},
        {"a run is cut at the sample count", {0x20, 0xA1}, 10, Repeat(32, 10)},
        {"samples go on after a run", {0x20, 0xA1, 0x50}, 22, Concat(Repeat(32, 21), {80})},
        {"a short run repeats 3 times", {0x70, 0x01}, 5, {112, 112, 112, 112, 16}},
        {"a run before any sample repeats silence", {0x03}, 4, Repeat(128, 4)},
        {"a stream that ends early leaves silence", {0x1F}, 4, {16, 240, 128, 128}},
        {"a run cut by the end of the stream", {0x10, 0x88}, 3, {16, 128, 128}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.stream, c.count), c.expected) << c.what;
}

TEST(SoundDecode, HugeRunCountsStayBounded) {
    // Thirty continued run nibbles would overflow any counter; the run is cut at the count.
    Bytes stream = {0x40};
    for (int i = 0; i < 15; ++i) stream.push_back(0xFF);
    stream.push_back(0x77);
    EXPECT_EQ(Decode(stream, 300), Repeat(64, 300));
}

TEST(SoundVolume, TableRoundsHalvesAwayFromZero) {
    const uint8_t* one = SoundVolumeTable(1);
    for (int u = 0; u < 256; ++u) EXPECT_EQ(one[u], u);
    struct Case {
        int32_t divisor;
        int sample;
        int expected;
    };
    const Case cases[] = {
        {2, 200, 164},
        {2, 56, 92},
        {2, 129, 129},
        {2, 127, 127},
        {2, 0, 64},
        {18, 255, 135},
        {18, 0, 121},
        {4, 130, 129},
        {4, 126, 127},
        {4, 129, 128},
        {65535, 255, 128},
        {65535, 0, 128},
        // A divisor from a script may be negative: the result stays a sample.
        {-1, 0, 255},
        {-1, 255, 1},
        {-2, 200, 92},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundVolumeTable(c.divisor)[c.sample], c.expected)
            << "divisor " << c.divisor << " sample " << c.sample;
    // Built again for each change of divisor.
    EXPECT_EQ(SoundVolumeTable(2)[200], 164);
    EXPECT_EQ(SoundVolumeTable(1)[200], 200);
    EXPECT_EQ(SoundVolumeTable(2)[200], 164);
}

class SoundTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        ResetSound();
        VolumeIndex = 0;
        VBLMultiplier = 1;
        DirectXOption = 0;
    }
    void TearDown() override {
        ResetSound();
        VolumeIndex = 0;
        VBLMultiplier = 1;
        DirectXOption = 0;
        RenderTest::TearDown();
    }
    // A graphics file whose items 3 (compressed) and 4 are sounds, named by sound-table
    // records 0 and 1; record 2 names an item the file lacks.
    void StartWithSounds() {
        std::vector<GraphicsItemPlan> items;
        for (int i = 0; i < 3; ++i) items.push_back({EncodeAtariImage(MakeImage(16, 2, 1)), false});
        items.push_back({{0x00, 0x03, 0x12, 0x30}, true});
        items.push_back({{0x00, 0x0A, 0x20, 0xA1}, false});
        WriteGraphics(BuildGraphicsFile(items, false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        ASSERT_FALSE(ProgramStopping());
        SetSoundTableRecord(0, 3, 7);
        SetSoundTableRecord(1, 4, 0);
        SetSoundTableRecord(2, 999, 0);
    }
    static void SetSoundTableRecord(int k, uint16_t item, uint8_t byte3) {
        uint8_t* record = d.Item562 + kSoundTableOffset + kSoundTableRecordBytes * k;
        WriteLE16(record, item);
        record[3] = byte3;
    }
    static Samples HeldSamples() {
        const SoundPlayer& p = GameSoundPlayer;
        if (p.image == nullptr) return {};
        return Samples(p.image + kWaveHeaderBytes, p.image + p.imageBytes);
    }
    static std::vector<uint32_t> SoundLog() {
        std::vector<uint32_t> sizes;
        for (const HeadlessSoundRecord& r : HeadlessSoundLog()) sizes.push_back(r.size);
        return sizes;
    }
};

TEST_F(SoundTest, WaveImageHeader) {
    const Bytes stream = {0x12, 0x30};
    uint8_t* image = MakeGameSoundWave(stream.data(), 2, 3, 1);
    EXPECT_EQ(std::memcmp(image, "RIFF", 4), 0);
    EXPECT_EQ(ReadLE32(image + 4), 53u);
    EXPECT_EQ(std::memcmp(image + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(ReadLE32(image + 16), 18u);
    EXPECT_EQ(ReadLE16(image + 20), 1);
    EXPECT_EQ(ReadLE16(image + 22), 1);
    EXPECT_EQ(ReadLE32(image + 24), 6000u);
    EXPECT_EQ(ReadLE32(image + 28), 6000u);
    EXPECT_EQ(ReadLE16(image + 32), 1);
    EXPECT_EQ(ReadLE16(image + 34), 8);
    EXPECT_EQ(ReadLE16(image + 36), 0);
    EXPECT_EQ(std::memcmp(image + 38, "fact", 4), 0);
    EXPECT_EQ(ReadLE32(image + 42), 4u);
    EXPECT_EQ(ReadLE32(image + 46), 3u);
    EXPECT_EQ(std::memcmp(image + 50, "data", 4), 0);
    EXPECT_EQ(ReadLE32(image + 54), 3u);
    EXPECT_EQ(Samples(image + 58, image + 61), (Samples{16, 32, 48}));
    FreeMemory(image);
}

TEST_F(SoundTest, PlaysGameSoundsByVolumeAndDistance) {
    StartWithSounds();
    // Full volume, loud: as decoded.
    PlayGameSound(GetGraphic(3 | 0x8000), 7, 1);
    EXPECT_EQ(SoundLog(), (std::vector<uint32_t>{61}));
    EXPECT_EQ(HeldSamples(), (Samples{16, 32, 48}));
    EXPECT_EQ(GameSoundPlayer.value, 0);
    uint8_t* first = GameSoundPlayer.image;
    // Setting 1, not loud: divisor 2 x 18; the new image replaces the old one.
    VolumeIndex = 1;
    PlayGameSound(GetGraphic(3 | 0x8000), 7, 0);
    EXPECT_EQ(SoundLog(), (std::vector<uint32_t>{61, 61}));
    EXPECT_NE(GameSoundPlayer.image, first);
    EXPECT_EQ(HeldSamples(), (Samples{125, 125, 126}));
    EXPECT_EQ(GameSoundPlayer.value, 6);
    // DIRECTX keeps the samples as decoded at any setting.
    DirectXOption = 1;
    VolumeIndex = 3;
    PlayGameSound(GetGraphic(4 | 0x8000), 0, 0);
    EXPECT_EQ(HeldSamples(), Repeat(32, 10));
    EXPECT_EQ(GameSoundPlayer.value, 18);
    // No sound stops and frees the one playing.
    PlayGameSound(nullptr, 0, 0);
    EXPECT_EQ(SoundLog().back(), 0u);
    EXPECT_EQ(GameSoundPlayer.image, nullptr);
}

TEST_F(SoundTest, SilentSettingsMakeNoImage) {
    StartWithSounds();
    struct Case {
        const char* what;
        int32_t volume;
        uint8_t silenced;
        int32_t multiplier;
    };
    const Case cases[] = {
        {"volume Off", 4, 0, 1},
        {"sound-off switch", 0, 1, 1},
        {"fast play", 0, 0, 2},
    };
    for (const Case& c : cases) {
        VolumeIndex = c.volume;
        SoundSilenced = c.silenced;
        VBLMultiplier = c.multiplier;
        PlayGameSound(GetGraphic(3 | 0x8000), 0, 1);
        EXPECT_EQ(PlayNumberedSound(-1, 1, 0), 0) << c.what;
        EXPECT_TRUE(SoundLog().empty()) << c.what;
        EXPECT_EQ(GameSoundPlayer.image, nullptr) << c.what;
    }
}

TEST_F(SoundTest, BytesThatAreNoItemAreNotPlayed) {
    StartWithSounds();
    // A count far beyond the bytes: only an item of the graphics file is trusted.
    const uint8_t stray[4] = {0xFF, 0xFF, 0x12, 0x30};
    PlayGameSound(stray, 0, 1);
    EXPECT_TRUE(SoundLog().empty());
    EXPECT_EQ(GameSoundPlayer.image, nullptr);
}

// The title keeps its sounds as copies in game memory: each plays only its item's own bytes,
// whatever its count or the memory after it says.
TEST_F(SoundTest, CopiesInGameMemoryPlayOnlyTheirItemsBytes) {
    StartWithSounds();
    uint8_t* block = AllocateGameMemory(64, 0);
    std::memset(block, 0x77, 64);  // what lies beyond the copies
    const uint8_t bytes[4] = {0x00, 0x03, 0x12, 0x30};
    std::memcpy(block, bytes, 4);
    NoteSoundCopy(block, 4);
    PlayGameSound(block, 0, 1);
    EXPECT_EQ(HeldSamples(), (Samples{16, 32, 48}));
    // Twelve bytes that ask for 65535 samples: ten bytes of stream, twenty samples.
    uint8_t* twelve = block + 8;
    twelve[0] = 0xFF;
    twelve[1] = 0xFF;
    std::memset(twelve + 2, 0x11, 10);
    NoteSoundCopy(twelve, 12);
    PlayGameSound(twelve, 0, 1);
    ASSERT_EQ(GameSoundPlayer.imageBytes, 65535u + kWaveHeaderBytes);
    Samples held = HeldSamples();
    size_t decoded = 0;
    while (decoded < held.size() && held[decoded] == 16) ++decoded;
    EXPECT_EQ(decoded, 20u);
    EXPECT_EQ(std::count(held.begin(), held.end(), 128), 65535 - 20);
    // A one-byte copy has no count: nothing is played.
    uint8_t* one = block + 32;
    NoteSoundCopy(one, 1);
    const size_t played = SoundLog().size();
    PlayGameSound(one, 0, 1);
    EXPECT_EQ(SoundLog().size(), played);
    // Copies forgotten, or never noted, are not played.
    ForgetSoundCopies();
    PlayGameSound(block, 0, 1);
    PlayGameSound(block + 40, 0, 1);
    EXPECT_EQ(SoundLog().size(), played);
}

TEST_F(SoundTest, NumberedSoundsFromTheSoundTable) {
    StartWithSounds();
    // Record 0 with adjust 1: loud.
    EXPECT_EQ(PlayNumberedSound(-1, 1, 0), 0);
    EXPECT_EQ(HeldSamples(), (Samples{16, 32, 48}));
    // Record 1 with adjust 0: not loud (divisor 18 at full volume).
    EXPECT_EQ(PlayNumberedSound(-2, 0, 0), 0);
    EXPECT_EQ(HeldSamples(), Repeat(SoundVolumeTable(18)[32], 10));
    EXPECT_EQ(HeldSamples()[0], 123);
    // A record naming an item the file lacks leaves the playing sound alone.
    EXPECT_EQ(PlayNumberedSound(-3, 1, 0), 0);
    EXPECT_EQ(SoundLog().size(), 2u);
    EXPECT_NE(GameSoundPlayer.image, nullptr);
    // Numbers outside the table come back.
    EXPECT_EQ(PlayNumberedSound(-23, 1, 0), -23);
    EXPECT_EQ(PlayNumberedSound(-1000, 1, 0), -1000);
    EXPECT_EQ(SoundLog().size(), 2u);
}

TEST_F(SoundTest, MissingExtraSoundIsReportedOncePerRun) {
    StartWithSounds();
    EXPECT_EQ(PlayNumberedSound(0, 0, 0), 0);
    EXPECT_EQ(PlayNumberedSound(5, 2, 0), 0);
    int shown = 0;
    for (const HeadlessBoxRecord& box : HeadlessBoxLog())
        if (box.text == "Cannot find Sound") {
            ++shown;
            EXPECT_EQ(box.caption, "error");
        }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(SoundLog().empty());
    EXPECT_EQ(ExtraSound.sampleCount, -1);
}

// An extra sound section: a 44-byte header with the count at 40, the samples, and `extra`
// bytes more, all stored as running differences.
uint8_t* ExtraSection(int32_t count, const Samples& samples, int32_t* size) {
    Samples plain(kExtraSoundHeaderBytes, 0);
    std::memcpy(plain.data(), "RIFF", 4);
    WriteLE32(plain.data() + kExtraSoundCountOffset, static_cast<uint32_t>(count));
    plain.insert(plain.end(), samples.begin(), samples.end());
    *size = static_cast<int32_t>(plain.size());
    uint8_t* section = static_cast<uint8_t*>(AllocOrDie(plain.size()));
    section[0] = plain[0];
    for (size_t i = 1; i < plain.size(); ++i)
        section[i] = static_cast<uint8_t>(plain[i] - plain[i - 1]);
    return section;
}

TEST_F(SoundTest, ExtraSoundSectionsAreUndifferencedAndKept) {
    int32_t size = 0;
    uint8_t* section = ExtraSection(5, {10, 200, 128, 0, 255}, &size);
    ASSERT_EQ(InstallExtraSound(section, size), 1);
    ASSERT_EQ(ExtraSound.sampleCount, 5);
    EXPECT_EQ(Samples(ExtraSound.samples, ExtraSound.samples + 5), (Samples{10, 200, 128, 0, 255}));
    uint8_t* image = MakeExtraSoundWave(ExtraSound, 2);
    EXPECT_EQ(ReadLE32(image + 24), 11025u);
    EXPECT_EQ(ReadLE32(image + 54), 5u);
    EXPECT_EQ(Samples(image + 58, image + 63), (Samples{69, 164, 128, 64, 192}));
    FreeMemory(image);

    // A count beyond the samples, or below 0, is refused every time; the last sound stays.
    section = ExtraSection(6, {1, 2, 3, 4, 5}, &size);
    EXPECT_EQ(InstallExtraSound(section, size), 0);
    section = ExtraSection(-1, {1, 2, 3, 4, 5}, &size);
    EXPECT_EQ(InstallExtraSound(section, size), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Sound too short", "Sound too short"}));
    EXPECT_EQ(BoxCaptions()[0], "error");
    EXPECT_EQ(ExtraSound.sampleCount, 5);
    EXPECT_EQ(ExtraSound.samples[1], 200);

    // An empty sound is a sound of no samples.
    section = ExtraSection(0, {}, &size);
    EXPECT_EQ(InstallExtraSound(section, size), 1);
    EXPECT_EQ(ExtraSound.sampleCount, 0);
    FreeSoundRecord();
    EXPECT_EQ(ExtraSound.samples, nullptr);
    EXPECT_EQ(MakeExtraSoundWave(ExtraSound, 1), nullptr);
}

TEST_F(SoundTest, RefusedImageIsFreedAndNothingIsHeld) {
    StartWithSounds();
    PlayGameSound(GetGraphic(3 | 0x8000), 0, 1);
    ASSERT_NE(GameSoundPlayer.image, nullptr);
    // The player refuses an image of no bytes: the old sound is stopped and freed, and the
    // refused image is freed too (the address sanitizer sees any leak).
    uint8_t* refused = static_cast<uint8_t*>(AllocOrDie(kWaveHeaderBytes));
    SetPlayingSound(refused, 0, 9);
    EXPECT_EQ(SoundLog(), (std::vector<uint32_t>{61, 0}));
    EXPECT_EQ(GameSoundPlayer.image, nullptr);
    // With nothing held the next sound is stored and played.
    PlayGameSound(GetGraphic(4 | 0x8000), 0, 1);
    EXPECT_EQ(SoundLog().back(), 68u);
    EXPECT_EQ(PollSound(), 0);
}

class SoundPlaybackTest : public ReplayFolderTest {
  protected:
    void TearDown() override {
        SoundSilenced = 0;
        ReplayFolderTest::TearDown();
    }
    uint8_t SwitchAfter(const std::string& lines) {
        WriteFile("Playfile.log", "#QVFwin Version 9.6Plus10\n" + lines);
        SetPlayback(true);
        EXPECT_TRUE(PlaybackFileIsOpen());
        RecordedEvent event{};
        d.Time = 1;
        NextPlaybackEvent(&GlobalPlayback, &event);
        SetPlayback(false);
        return SoundSilenced;
    }
};

TEST_F(SoundPlaybackTest, OptionLinesSetTheSoundOffSwitch) {
    EXPECT_EQ(SwitchAfter("#NoSound\n"), 1);
    EXPECT_EQ(SwitchAfter("#Sound\n"), 0);
    EXPECT_EQ(SwitchAfter("#NoSound\n#Sound\n"), 0);
}

}  // namespace
