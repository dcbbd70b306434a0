#include "render/extra_graphics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/switches.h"
#include "render/portraits.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tests/support/runtime_fixture.h"
#include "tools/extra_graphics_writer.h"

namespace {

using extra_graphics_writer::PackCodes;

std::string Unpack(const Bytes& packed, int32_t size, bool* ok = nullptr) {
    std::string out(static_cast<size_t>(size), '\0');
    bool result = UnpackExtraSection(packed.data(), static_cast<int32_t>(packed.size()),
                                     reinterpret_cast<uint8_t*>(out.data()), size);
    if (ok != nullptr) *ok = result;
    return result ? out : std::string();
}

TEST(ExtraSectionCodes, RepeatsAndTheNextFreeCode) {
    EXPECT_EQ(Unpack(PackCodes({{0x41, 9}, {0x42, 9}, {256, 9}, {0x43, 9}, {258, 9}}), 8),
              "ABABCABC");
}

TEST(ExtraSectionCodes, TheEscapeWidensTheCodesAndOutputsNothing) {
    EXPECT_EQ(Unpack(PackCodes({{0x41, 9}, {511, 9}, {0x42, 10}, {256, 10}, {0x43, 10}}), 5),
              "ABABC");
}

// Three 9-bit codes fill bits 0-26 of the first word; the fourth (257, "BC") puts its high five
// bits in bits 27-31 of that word and its low four bits in bits 0-3 of the next.
TEST(ExtraSectionCodes, ACodeAcrossTwoWordsTakesItsHighPartFirst) {
    const uint32_t word0 = 0x41u | (0x42u << 9) | (0x43u << 18) | ((257u >> 4) << 27);
    const uint32_t word1 = 257u & 0xF;
    Bytes packed(8);
    for (int k = 0; k < 4; ++k) {
        packed[k] = static_cast<uint8_t>(word0 >> (8 * k));
        packed[4 + k] = static_cast<uint8_t>(word1 >> (8 * k));
    }
    EXPECT_EQ(packed, PackCodes({{0x41, 9}, {0x42, 9}, {0x43, 9}, {257, 9}}));
    EXPECT_EQ(Unpack(packed, 5), "ABCBC");
}

TEST(ExtraSectionCodes, DamagedStreamsAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int>> codes;
        int32_t size;
    };
    std::vector<std::pair<uint32_t, int>> escapes;
    for (int w = 9; w <= 17; ++w) escapes.emplace_back((1u << w) - 1, w);
    const Case cases[] = {
        {"a code beyond the next free one", {{0x41, 9}, {300, 9}}, 4},
        {"the next free code first", {{256, 9}}, 2},
        {"the input ends early", {{0x41, 9}, {0x42, 9}}, 40},
        {"a width past the maximum", escapes, 4},
    };
    for (const Case& c : cases) {
        bool ok = true;
        Unpack(PackCodes(c.codes), c.size, &ok);
        EXPECT_FALSE(ok) << c.what;
    }
    // A string of 1024 bytes does not fit the string stack.
    std::vector<std::pair<uint32_t, int>> growing{{0x41, 9}};
    uint32_t code = 256;
    for (int n = 0; n < 60; ++n) growing.emplace_back(code, n < 254 ? 9 : 10), ++code;
    bool ok = false;
    Unpack(PackCodes(growing), 1 + 60 * 61 / 2 + 60, &ok);
    EXPECT_TRUE(ok);  // strings up to 61 bytes
    uint8_t out[4];
    EXPECT_FALSE(UnpackExtraSection(nullptr, 4, out, 4));
    EXPECT_TRUE(UnpackExtraSection(nullptr, 0, out, 0));
}

class ExtraGraphicsFileTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ResetExtraGraphicsFile();
        ExtraGraphicsDigest[0] = ExtraGraphicsDigest[1] = 0;
        char pattern[] = "/tmp/qvf-extra-XXXXXX";
        folder = mkdtemp(pattern);
        std::string dataFolder = folder + "/";
        for (char& c : dataFolder)
            if (c == '/') c = '\\';
        SetDataFolder(dataFolder.c_str());
    }
    void TearDown() override {
        ResetExtraGraphicsFile();
        CloseAllFileSlots();
        ExtraGraphicsDigest[0] = ExtraGraphicsDigest[1] = 0;
        SetDataFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        RuntimeTest::TearDown();
    }
    void Write(const Bytes& file) {
        ASSERT_TRUE(WriteBytesToFile(folder + "/QVFgraphics.dat", file));
    }
    std::string folder;
};

TEST_F(ExtraGraphicsFileTest, SectionsAreFoundByTypeAndIdAndMinimumSize) {
    Write(extra_graphics_writer::BuildExtraGraphicsFile(
        {{2, 7, Bytes{1, 2, 3}}, {1, 7, Bytes(300, 0x55)}, {1, 8, Bytes{}}}));
    int32_t size = -1;
    uint8_t* s = ReadExtraGraphicsSection(1, 7, 58, &size, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(size, 300);
    EXPECT_EQ(s[0], 0x55);
    EXPECT_EQ(s[299], 0x55);
    FreeMemory(s);
    s = ReadExtraGraphicsSection(1, 8, 0, &size, 1);  // empty: a buffer of no bytes
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(size, 0);
    FreeMemory(s);
    EXPECT_EQ(ReadExtraGraphicsSection(1, 8, 1, &size, 1), nullptr);  // below the minimum
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(ReadExtraGraphicsSection(0, 7, 0, &size, 1), nullptr);
    EXPECT_EQ(ReadExtraGraphicsSection(0, 9, 0, &size, 1), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);  // once a run
    EXPECT_EQ(BoxTexts()[0],
              "Missing section in QVFgraphics.dat.\nSection id=7, Type=Viewport Overlay");
}

TEST_F(ExtraGraphicsFileTest, DamagedDirectoriesGiveNoSection) {
    Bytes file = extra_graphics_writer::BuildExtraGraphicsFile({{3, 1, Bytes(40, 9)}});
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = file;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
        return b;
    };
    const Bytes cases[] = {
        patched(12 + 8, 0xFFFFFFF0u),   // negative packed size
        patched(12 + 12, 0x80000000u),  // negative unpacked size
        patched(12 + 16, 0xFFFFFF00u),  // negative offset
        patched(12 + 16, 1000000),      // offset past the end
        patched(12 + 12, 4000),         // more unpacked bytes than the codes hold
        patched(8, 0x7FFFFFFF),         // a count far past the entries
    };
    for (const Bytes& b : cases) {
        ResetExtraGraphicsFile();
        Write(b);
        int32_t size = -1;
        uint8_t* s = ReadExtraGraphicsSection(3, 1, 0, &size, 0);
        if (&b == &cases[5]) {
            EXPECT_NE(s, nullptr);  // the entry is still found
            FreeMemory(s);
            continue;
        }
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(size, 0);
    }
    ResetExtraGraphicsFile();
    Bytes bad = file;
    bad[0] = 'X';
    Write(bad);
    int32_t size;
    EXPECT_EQ(ReadExtraGraphicsSection(3, 1, 0, &size, 0), nullptr);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "QVFgraphics.dat file starts badly");
}

TEST_F(ExtraGraphicsFileTest, AMissingFileIsReportedOnceAndAStoredDigestMustMatch) {
    int32_t size;
    EXPECT_EQ(ReadExtraGraphicsSection(2, 1, 0, &size, 0), nullptr);
    EXPECT_EQ(ReadExtraGraphicsSection(2, 1, 0, &size, 0), nullptr);
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Cannot find 'QVFgraphics.dat'");
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Cannot find 'QVFgraphics.dat'"), 1);
    EXPECT_FALSE(ProgramStopping());

    ResetExtraGraphicsFile();
    Write(extra_graphics_writer::BuildExtraGraphicsFile({{2, 1, Bytes{4, 5}}}));
    ExtraGraphicsDigest[0] = 1;
    ExtraGraphicsDigest[1] = 2;
    EXPECT_EQ(ReadExtraGraphicsSection(2, 1, 0, &size, 0), nullptr);
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(ExtraGraphicsFileTest, PortraitsAreConvertedCheckedAndKept) {
    using extra_graphics_writer::MakeBmp4;
    FreePortraitCache();
    Bytes bad = MakeBmp4(32, 29, [](int, int) { return 5; });
    bad[28] = 8;
    Write(extra_graphics_writer::BuildExtraGraphicsFile(
        {{1, 30, MakeBmp4(32, 29, [](int, int) { return 5; })},
         {1, 31, MakeBmp4(30, 29, [](int, int) { return 5; })},
         {1, 32, MakeBmp4(32, 29, [](int x, int y) { return x == 0 && y == 28 ? 1 : 0; })},
         {1, 33, bad}}));
    const uint8_t* p = GetPortrait(30);
    for (int g = 0; g < 58; ++g) {
        const uint8_t* group = p + 8 * g;
        EXPECT_EQ(ReadBE16(group + 0), 0xFFFF) << g;
        EXPECT_EQ(ReadBE16(group + 2), 0) << g;
        EXPECT_EQ(ReadBE16(group + 4), 0xFFFF) << g;
        EXPECT_EQ(ReadBE16(group + 6), 0) << g;
    }
    EXPECT_EQ(GetPortrait(30), p);  // from the cache
    EXPECT_TRUE(BoxTexts().empty());
    // The bottom-left pixel: the file's first row is the last output row, bit 15 the leftmost.
    const uint8_t* corner = GetPortrait(32);
    EXPECT_EQ(ReadBE16(corner + 16 * 28), 0x8000);
    EXPECT_EQ(ReadBE16(corner), 0);
    const uint8_t* narrow = GetPortrait(31);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "Bitmap file error - filename = Portrait[031]\nPortrait bitmap not 32 by 29");
    const uint8_t* wrongDepth = GetPortrait(33);
    EXPECT_EQ(BoxTexts().back(), "Bitmap file error - filename = \nThat is not a 16-color bitmap");
    EXPECT_EQ(std::memcmp(narrow, wrongDepth, kPortraitBytes), 0);  // both the default
    EXPECT_NE(std::memcmp(narrow, p, kPortraitBytes), 0);
    FreePortraitCache();
}

Bytes OverlaySection(size_t bytes) {
    Bytes b(bytes, 7);
    std::memset(b.data(), 0, 54);
    b[0] = 'B';
    b[1] = 'M';
    WriteLE32(b.data() + 18, 224);
    WriteLE32(b.data() + 22, 136);
    b[28] = 8;
    WriteLE32(b.data() + 46, 0);  // 256 colours
    return b;
}

TEST_F(ExtraGraphicsFileTest, OverlaysLoadWhenWholeAndSelectOnlyOnChange) {
    ResetViewportOverlay();
    Write(extra_graphics_writer::BuildExtraGraphicsFile(
        {{0, 1, OverlaySection(54 + 1024 + 30464)},
         {0, 2, OverlaySection(54 + 1024 + 30464 - 1)}}));
    EXPECT_EQ(LoadOverlay(1), 1);
    EXPECT_EQ(ViewportOverlay.pixels.size(), static_cast<size_t>(kOverlayPixelBytes));
    EXPECT_EQ(ViewportOverlay.pixels[0], 7);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(LoadOverlay(2), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Incomplete Overlay Bitmap");

    ResetViewportOverlay();
    EXPECT_EQ(SelectOverlay(1, 0, 60, 0, 5), 1);
    EXPECT_EQ(ViewportOverlay.id, 1u);
    EXPECT_TRUE(OverlayActive);
    ViewportOverlay.changed = false;
    ViewportOverlay.pixels[0] = 99;  // a reload would put 7 back
    EXPECT_EQ(SelectOverlay(1, 0, 60, 0, 5), 5);
    EXPECT_FALSE(ViewportOverlay.changed);
    EXPECT_EQ(ViewportOverlay.pixels[0], 99);
    EXPECT_EQ(SelectOverlay(3, 0, 60, 0, 5), 5);  // missing: the option goes off
    EXPECT_FALSE(OverlayActive);
    EXPECT_TRUE(ViewportOverlay.changed);
    ReleaseViewportOverlay(0);
    EXPECT_EQ(ViewportOverlay.id, kNoOverlay);
    EXPECT_TRUE(ViewportOverlay.pixels.empty());
    OverlayActive = false;
    ResetViewportOverlay();
}

// Sizes that do not fit the section are refused, never read past.
TEST(PortraitBitmap, DamagedHeadersAreRefused) {
    using extra_graphics_writer::MakeBmp4;
    const Bytes good = MakeBmp4(32, 29, [](int, int) { return 3; });
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
        return b;
    };
    struct Case {
        Bytes bmp;
        int32_t size;
        const char* problem;
    };
    const Case cases[] = {
        {patched(0, 0x4D43), static_cast<int32_t>(good.size()),
         "That does not look like a bitmap file"},
        {good, static_cast<int32_t>(good.size()) - 1, "Not enough pixel data"},
        {patched(18, 0xFFFFFFE0u), static_cast<int32_t>(good.size()), "Not enough pixel data"},
        {patched(22, 0x7FFFFFFF), static_cast<int32_t>(good.size()), "Not enough pixel data"},
        {patched(46, 1000), static_cast<int32_t>(good.size()), "Not enough pixel data"},
        {good, 20, "That does not look like a bitmap file"},
    };
    for (const Case& c : cases) {
        BitmapDescriptor out;
        const char* problem = nullptr;
        EXPECT_FALSE(ConvertPortraitBitmap(c.bmp.data(), c.size, &out, &problem));
        EXPECT_STREQ(problem, c.problem);
    }
    BitmapDescriptor out;
    const char* problem = nullptr;
    EXPECT_TRUE(
        ConvertPortraitBitmap(good.data(), static_cast<int32_t>(good.size()), &out, &problem));
}

}  // namespace
