#include "render/extra_graphics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/switches.h"
#include "game/game_state.h"
#include "render/colour_tables.h"
#include "render/display_programs.h"
#include "render/planar.h"
#include "render/portraits.h"
#include "render/sound.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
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

// The table's last entry (511 at 9 bits) is made like any other; an escape that follows reaches
// it as a 10-bit code.
TEST(ExtraSectionCodes, TheLastEntryOfATableIsReachedAfterTheEscape) {
    std::vector<std::pair<uint32_t, int>> codes{{'A', 9}};
    for (int k = 0; k < 255; ++k) codes.emplace_back('C', 9);  // entries 256-510
    codes.emplace_back('B', 9);                                // entry 511: "CB"
    codes.emplace_back(511, 9);                                // the escape
    codes.emplace_back(511, 10);
    const std::string out = Unpack(PackCodes(codes), 1 + 255 + 1 + 2);
    EXPECT_EQ(out.substr(out.size() - 4), "CBCB");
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
        UseFolder();
    }
    void UseFolder() {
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

// A chain of codes each naming the next free entry ("A", "AA", "AAA", ...), with the escapes
// that widen the codes as the table fills, up to a string of `longest` bytes.
std::vector<std::pair<uint32_t, int>> GrowingChain(int longest, int32_t* total) {
    std::vector<std::pair<uint32_t, int>> codes{{0x41, 9}};
    *total = 1;
    int width = 9;
    uint32_t next = 256;
    for (int length = 2; length <= longest; ++length) {
        if (next == (1u << width) - 1) codes.emplace_back(next, width), ++width;
        codes.emplace_back(next++, width);
        *total += length;
    }
    return codes;
}

// Strings up to 1023 bytes fit the string stack; one that would reach 1024 bytes stops the
// program.
TEST_F(ExtraGraphicsFileTest, AStringThatWouldFillTheStringStackStops) {
    int32_t total = 0;
    Bytes packed = PackCodes(GrowingChain(1023, &total));
    std::vector<uint8_t> out(static_cast<size_t>(total));
    EXPECT_TRUE(
        UnpackExtraSection(packed.data(), static_cast<int32_t>(packed.size()), out.data(), total));
    EXPECT_EQ(out.back(), 'A');
    EXPECT_FALSE(ProgramStopping());
    packed = PackCodes(GrowingChain(1024, &total));
    out.assign(static_cast<size_t>(total), 0);
    EXPECT_FALSE(
        UnpackExtraSection(packed.data(), static_cast<int32_t>(packed.size()), out.data(), total));
    EXPECT_TRUE(ProgramStopping());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("thought was unused"), std::string::npos);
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

// ---------------------------------------------------------------------------------------
// The container and the custom display operations, on items written into a file.

Bytes LE32s(std::initializer_list<int32_t> values) {
    Bytes b;
    for (int32_t v : values)
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return b;
}
void Append(Bytes* to, const Bytes& more) {
    to->insert(to->end(), more.begin(), more.end());
}
void PutLE16At(Bytes* b, size_t at, uint16_t v) {
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A bitmap item: the width word, then planar rows; colour(x, y) gives each pixel.
Bytes BitmapItem(int width, int height, int (*colour)(int x, int y)) {
    Bytes b = LE32s({width});
    Bytes pixels(static_cast<size_t>(width / 2) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPlanarPixel(pixels.data(), width / 2, x, y, colour(x, y));
    Append(&b, pixels);
    return b;
}
// A mask part: the header, then rows of all-ones (or the given word) mask words.
Bytes MaskPart(int sx, int sy, int dx, int dy, int width, int height, uint16_t word = 0xFFFF) {
    Bytes b(12, 0);
    const int values[6] = {sx, sy, dx, dy, width, height};
    for (int k = 0; k < 6; ++k) PutLE16At(&b, 2 * k, static_cast<uint16_t>(values[k]));
    for (int i = 0; i < height * (width / 16); ++i) {
        b.push_back(static_cast<uint8_t>(word >> 8));
        b.push_back(static_cast<uint8_t>(word));
    }
    return b;
}
// A directory item of the given parts (an empty part is a zero offset).
Bytes DirectoryItem(const std::vector<Bytes>& parts) {
    Bytes b = LE32s({static_cast<int32_t>(parts.size())});
    size_t at = 4 + 4 * parts.size();
    Bytes table, data;
    for (const Bytes& part : parts) {
        Append(&table, LE32s({part.empty() ? 0 : static_cast<int32_t>(at + data.size())}));
        Append(&data, part);
    }
    Append(&b, table);
    Append(&b, data);
    return b;
}

class CustomGraphicsTest : public ExtraGraphicsFileTest {
  protected:
    void SetUp() override {
        ExtraGraphicsFileTest::SetUp();
        view_.assign(kViewportBufferBytes, 0);
        savedView_ = d.ViewportBuffer;
        d.ViewportBuffer = view_.data();
    }
    void TearDown() override {
        d.ViewportBuffer = savedView_;
        ExtraGraphicsFileTest::TearDown();
    }
    void WriteItems(const std::vector<std::pair<int32_t, Bytes>>& items) {
        std::vector<extra_graphics_writer::Section> sections;
        for (const auto& [id, data] : items) sections.push_back({3, id, data});
        Write(extra_graphics_writer::BuildExtraGraphicsFile(sections));
    }
    int ViewPixel(int x, int y) { return GetPlanarPixel(view_.data(), kViewportByteWidth, x, y); }
    std::vector<uint8_t> view_;
    uint8_t* savedView_ = nullptr;
};

TEST_F(CustomGraphicsTest, MaskedBlitCopiesTheMaskedPixelsAtAnyAlignment) {
    auto columns = [](int x, int) { return x % 16; };
    WriteItems({{10, BitmapItem(48, 4, columns)},
                {11, DirectoryItem({MaskPart(3, 0, 16, 5, 16, 2),           // unaligned source
                                    MaskPart(16, 1, 32, 7, 16, 1, 0xF000),  // whole words
                                    MaskPart(0, 0, -8, 9, 16, 1),           // partly left of 0
                                    MaskPart(40, 0, 0, 0, 16, 1),           // past the bitmap
                                    MaskPart(0, 0, 0, 130, 16, 7)})}});     // below the view
    MaskedBlitToView(11, 0, 10);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(ViewPixel(16 + k, 5), (3 + k) % 16) << k;
        EXPECT_EQ(ViewPixel(16 + k, 6), (3 + k) % 16) << k;
    }
    EXPECT_EQ(ViewPixel(15, 5), 0);
    EXPECT_EQ(ViewPixel(32, 5), 0);
    MaskedBlitToView(11, 1, 10);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ViewPixel(32 + k, 7), k < 4 ? k : 0) << k;
    MaskedBlitToView(11, 2, 10);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ViewPixel(k, 9), 8 + k) << k;
    const std::vector<uint8_t> before = view_;
    MaskedBlitToView(11, 3, 10);
    MaskedBlitToView(11, 4, 10);
    MaskedBlitToView(11, 9, 10);  // no such part
    MaskedBlitToView(11, 0, 77);  // no such bitmap
    EXPECT_EQ(view_, before);
}

TEST_F(CustomGraphicsTest, PartsAndDescriptorsAreCheckedAgainstTheirItems) {
    Bytes descriptors(2 + 2 * 3, 0);
    PutLE16At(&descriptors, 0, 3);
    PutLE16At(&descriptors, 2 + 2 * 2, static_cast<uint16_t>(descriptors.size()));
    // Descriptor 2: words 0-7, program item 12, a block of 2 words, then the list {5, 6}.
    for (int k = 0; k < 8; ++k) Append(&descriptors, {static_cast<uint8_t>(100 + k), 0});
    Append(&descriptors, {12, 0, 2, 0, 0, 0, 0, 0, 2, 0, 5, 0, 6, 0});
    Bytes program(338, 0);
    program[0] = 1;
    Bytes damaged = DirectoryItem({MaskPart(0, 0, 0, 0, 16, 1)});
    Bytes pastEnd = damaged;
    WriteLE32(pastEnd.data() + 4, 500);  // an offset outside the item
    WriteItems({{1, descriptors}, {12, program}, {13, Bytes(337, 0)}, {14, pastEnd}});

    EXPECT_EQ(GetViewDescriptorWord(2, 0), 100);
    EXPECT_EQ(GetViewDescriptorWord(2, 7), 107);
    EXPECT_EQ(GetViewDescriptorWord(2, 8), 12);
    EXPECT_EQ(GetViewDescriptorWord(2, 9), 0);  // words 0-8 only
    EXPECT_EQ(GetViewDescriptorWord(1, 0), 0);  // offset 0
    EXPECT_EQ(GetViewDescriptorWord(3, 0), 0);  // beyond the count
    EXPECT_EQ(GetViewDescriptorListEntry(2, 0), 5);
    EXPECT_EQ(GetViewDescriptorListEntry(2, 1), 6);
    EXPECT_EQ(GetViewDescriptorListEntry(2, 2), 0);
    int32_t words = 0;
    const uint16_t* p = GetCustomDisplayProgram(2, &words);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(words, 169);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(GetCustomDisplayProgram(1, &words), nullptr);
    EXPECT_EQ(words, 0);

    int32_t bytes = -1;
    EXPECT_EQ(GetContainerPart(14, 0, &bytes), nullptr);
    EXPECT_EQ(GetContainerPart(14, 1, &bytes), nullptr);  // beyond the count: 60352 pushes 1
    EXPECT_EQ(GetContainerPart(12, 0, &bytes), nullptr);  // count 1, offset 0
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(GetContainerPart(14, -1, &bytes), nullptr);
    EXPECT_EQ(GetContainerItemData(40, &bytes), nullptr);
}

TEST_F(CustomGraphicsTest, AnIdThatCannotBeLoadedIsNotAskedForAgain) {
    WriteItems({{5, Bytes(8, 1)}});
    int32_t size = 0;
    EXPECT_EQ(FindContainerItem(6, 0, &size, 0), -1);
    EXPECT_EQ(FindContainerItemOrMark(6, 0, &size, 0), -1);
    EXPECT_GE(FindContainerItem(5, 8, &size, 0), 0);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(FindContainerItem(5, 9, &size, 0), -1);  // below the minimum
    // The file gains item 6: the marked id stays missing; AddContainerItem may make it.
    WriteItems({{5, Bytes(8, 1)}, {6, Bytes(4, 2)}});
    CloseAllFileSlots();
    EXPECT_EQ(FindContainerItem(6, 0, &size, 0), -1);
    EXPECT_EQ(AddContainerItem(5, 10), -1);
    const int32_t i = AddContainerItem(6, 10);
    EXPECT_GE(i, 0);
    EXPECT_EQ(FindContainerItem(6, 10, &size, 0), i);
    // Growing past the first ten entries keeps every entry.
    for (int32_t id = 100; id < 125; ++id) EXPECT_GE(AddContainerItem(id, id - 100), 0);
    EXPECT_EQ(FindContainerItem(6, 10, &size, 0), i);
    EXPECT_GE(FindContainerItem(124, 24, &size, 0), 0);
    FreeGraphicsContainer();
    EXPECT_EQ(FindContainerItem(124, 0, &size, 0), -1);
}

TEST_F(CustomGraphicsTest, AVirtualMaskWidensTheTableAndIsAffineImageOfItsSource) {
    // Item 20: one mask part of 16 x 2, left half set.
    WriteItems({{20, DirectoryItem({MaskPart(0, 0, 0, 0, 16, 2, 0xFF00)})}});
    int32_t size = 0;
    const int32_t header[6] = {1, 2, 3, 4, 32, 2};
    const int32_t identity[6] = {32, 0, 0, 0, 32, 0};
    CreateVirtualMask(20, 3, header, identity, 20, 0);
    const uint8_t* item = GetContainerItemData(20, &size);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ReadLE32(item), 4u);
    EXPECT_EQ(ReadLE32(item + 4), 8u + 12u);  // the first part moved up by 12 bytes
    EXPECT_EQ(ReadLE32(item + 8), 0u);
    EXPECT_EQ(ReadLE32(item + 12), 0u);
    EXPECT_EQ(static_cast<int32_t>(ReadLE32(item + 16)), 20 + 12 + 4);  // at the old end
    EXPECT_EQ(size, 20 + 12 + 4 + 12 + 8);
    int32_t bytes = 0;
    const uint8_t* first = GetContainerPart(20, 0, &bytes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ReadBE16(first + 12), 0xFF00);  // the old part is intact
    const uint8_t* mask = GetContainerPart(20, 3, &bytes);
    ASSERT_NE(mask, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ReadLE16(mask + 2 * k), header[k]);
    // Wrapped at the source's 16 columns, the left half set in both words of each row.
    EXPECT_EQ(ReadBE16(mask + 12), 0xFF00);
    EXPECT_EQ(ReadBE16(mask + 14), 0xFF00);
    EXPECT_EQ(ReadBE16(mask + 16), 0xFF00);

    // A second creation of the part: one design message a run, nothing changes.
    CreateVirtualMask(20, 3, header, identity, 20, 0);
    CreateVirtualMask(20, 3, header, identity, 20, 0);
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(
        std::count(boxes.begin(), boxes.end(), "Creating a Virtual Mask\nthat already exists."), 1);
    GetContainerItemData(20, &bytes);
    EXPECT_EQ(bytes, size);
    // A mask of an item that does not exist starts an empty item; a missing source reads 1.
    CreateVirtualMask(21, 0, header, identity, 99, 0);
    mask = GetContainerPart(21, 0, &bytes);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(ReadBE16(mask + 12), 0xFFFF);
    // Parts past the limit and negative ones are refused.
    CreateVirtualMask(21, -1, header, identity, 20, 0);
    CreateVirtualMask(21, 1 << 20, header, identity, 20, 0);
    GetContainerItemData(21, &bytes);
    EXPECT_EQ(bytes, 4 + 4 + 12 + 8);
}

// Every pixel of a made mask or bitmap is worked out one by one: designer data cannot make one
// larger than sixteen screens, and a display program that makes more than four of the largest
// is stopped as endless, so a view frame cannot hang on them.
TEST_F(CustomGraphicsTest, MadeMasksAndBitmapsAreBoundedInSizeAndPerRun) {
    const int32_t identity[6] = {32, 0, 0, 0, 32, 0};
    const int32_t tooLarge[6] = {0, 0, 0, 0, 1040, 1024};
    EXPECT_EQ(CreateVirtualMask(40, 0, tooLarge, identity, 99, 0), 0);
    int32_t bytes = 0;
    EXPECT_EQ(GetContainerPart(40, 0, &bytes), nullptr);
    const int32_t record[12] = {32, 0, 0, 0, 32, 0, 0, 0, 0, 0, 1040, 1024};
    CreateVirtualAffineMask(41, 0, record);
    EXPECT_EQ(CreateAffineBitmap(42, 99, 41, 0), 0);
    EXPECT_EQ(GetContainerItemData(42, &bytes), nullptr);

    // Six masks of 1024 x 1024 (the largest), each of a new item: the fifth passes the run's
    // allowance and the sixth is never made.
    std::vector<uint16_t> words;
    auto push = [&](int32_t v) {
        words.push_back(60016);
        words.push_back(static_cast<uint16_t>(v));
    };
    for (int k = 0; k < 6; ++k) {
        push(99);  // no source: every position reads 1
        push(0);
        for (int32_t v : {0, 0, 0, 0, 1024, 1024}) push(v);
        for (int32_t v : identity) push(v);
        push(50 + k);
        push(0);
        words.push_back(60351);
    }
    words.push_back(kDisplayReturn);
    ViewportCellDescriptor cells[kViewCellCount] = {};
    const size_t before = BoxTexts().size();
    EXPECT_EQ(RunDisplayProgram(words.data(), static_cast<int32_t>(words.size()), 0, cells, 9, 0),
              kDisplayRunStopped);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().rfind("Display program does not end", 0), 0u) << boxes.back();
    for (int k = 0; k < 5; ++k) EXPECT_NE(GetContainerPart(50 + k, 0, &bytes), nullptr) << k;
    EXPECT_EQ(GetContainerPart(55, 0, &bytes), nullptr);
}

TEST_F(CustomGraphicsTest, AffineBitmapsAndRecordsAreMadeOnce) {
    auto diagonal = [](int x, int y) { return (x + 2 * y) % 16; };
    WriteItems({{30, BitmapItem(16, 8, diagonal)}});
    // Record: the source mirrored left to right and read from row 1 on, 32 x 4, wrapped at
    // the source's size; then one with no wrap size reading past the source.
    const int32_t mirror[12] = {-32, 0, 15 * 32, 0, 32, 32, 0, 0, 16, 8, 32, 4};
    const int32_t beyond[12] = {32, 0, 0, 0, 32, 0, 8, 0, 0, 0, 16, 1};
    CreateVirtualAffineMask(31, 0, mirror);
    CreateVirtualAffineMask(31, 1, beyond);
    CreateVirtualAffineMask(31, 1, mirror);
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(),
                         "Creating a Virtual Affine Mask\nthat already exists."),
              1);
    int32_t bytes = 0;
    const uint8_t* record = GetContainerPart(31, 1, &bytes);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(bytes, 48);
    EXPECT_EQ(static_cast<int32_t>(ReadLE32(record + 24)), 8);

    CreateAffineBitmap(32, 30, 31, 0);
    int32_t size = 0;
    const uint8_t* made = GetContainerItemData(32, &size);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(size, 4 + 32 * 4 / 2);  // the width word and the pixels: 60360 gives 32 x 4
    EXPECT_EQ(ReadLE32(made), 32u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(GetPlanarPixel(made + 4, 16, x, y), diagonal(15 - x % 16, y + 1)) << x << y;
    CreateAffineBitmap(33, 30, 31, 1);
    made = GetContainerItemData(33, &size);
    ASSERT_NE(made, nullptr);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(GetPlanarPixel(made + 4, 8, x, 0), x < 8 ? diagonal(8 + x, 0) : 15) << x;
    // A missing source reads as colour 15 everywhere; a record of height 0 makes the width word
    // alone.
    CreateAffineBitmap(34, 99, 31, 1);
    made = GetContainerItemData(34, &size);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(size, 4 + 8);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(GetPlanarPixel(made + 4, 8, x, 0), 15) << x;
    const int32_t flat[12] = {32, 0, 0, 0, 32, 0, 0, 0, 16, 8, 16, 0};
    CreateVirtualAffineMask(31, 2, flat);
    CreateAffineBitmap(35, 30, 31, 2);
    made = GetContainerItemData(35, &size);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(ReadLE32(made), 16u);
    // An existing target is left alone.
    made = GetContainerItemData(33, &size);
    const std::vector<uint8_t> before(made, made + size);
    CreateAffineBitmap(33, 30, 31, 0);
    made = GetContainerItemData(33, &size);
    EXPECT_EQ(std::vector<uint8_t>(made, made + size), before);
}

TEST_F(CustomGraphicsTest, SpritesAreMaskedIntoTheViewAtTheirPositions) {
    // One sprite part of 16 x 2 (mask 0xF0F0, plane 0 all ones) and positions (16, 3), (210, 0).
    Bytes item(2 + 2 + 2 + 4, 0);
    PutLE16At(&item, 0, 1);
    PutLE16At(&item, 2, static_cast<uint16_t>(item.size()));
    PutLE16At(&item, 4, 2);
    item[6] = 16;
    item[7] = 3;
    item[8] = 210;
    item[9] = 0;
    Append(&item, {16, 2});
    for (int row = 0; row < 2; ++row) Append(&item, {0xF0, 0xF0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    Bytes shortItem = item;
    shortItem.resize(shortItem.size() - 1);
    WriteItems({{40, item}, {41, shortItem}});
    DrawSpriteToView(40, 0, 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(ViewPixel(16 + k, 3), (k / 4) % 2 == 0 ? 1 : 0) << k;
        EXPECT_EQ(ViewPixel(16 + k, 4), (k / 4) % 2 == 0 ? 1 : 0) << k;
    }
    EXPECT_EQ(ViewPixel(16, 5), 0);
    DrawSpriteToView(40, 0, 1);  // x 210 is drawn at group 13
    EXPECT_EQ(ViewPixel(208, 0), 1);
    const std::vector<uint8_t> before = view_;
    DrawSpriteToView(40, 0, 2);  // no such position
    DrawSpriteToView(40, 1, 0);  // no such part
    DrawSpriteToView(41, 0, 0);  // the pixels end early
    EXPECT_EQ(view_, before);
}

TEST_F(ExtraGraphicsFileTest, TheStoredSignatureMustMatchTheFile) {
    const Bytes file = extra_graphics_writer::BuildExtraGraphicsFile({{2, 1, Bytes{4, 5}}});
    Write(file);
    ASSERT_GE(OpenExtraGraphicsFile(), 0);
    uint32_t first = 0, second = 0;
    ExtraGraphicsFileDigest(&first, &second);
    EXPECT_EQ(first, 0u);  // nothing to prove: the digest is not computed
    EXPECT_EQ(ReplayHook.extraGraphicsDigest(), 0u);

    ResetExtraGraphicsFile();
    SetStoredExtraGraphicsSignature(7, false);
    const int16_t slot = OpenExtraGraphicsFile();
    ExtraGraphicsFileDigest(&first, &second);
    const uint32_t both = first | second;
    int32_t expected = static_cast<int32_t>((both & 0xFFFF) | (both >> 16));
    if (expected == 0) expected = 1;
    EXPECT_EQ(ExtraGraphicsSignature(), expected);
    EXPECT_EQ(ReplayHook.extraGraphicsDigest(), first);
    EXPECT_NE(first, 0u);
    ASSERT_NE(expected, 7);  // the file written above has another signature
    {
        EXPECT_LT(slot, 0);
        EXPECT_TRUE(ProgramStopping());
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts().back(),
                  "System Error  15468\nIncorrect QVFGraphics File signature\nActual Signature = " +
                      std::to_string(expected));
    }
    for (bool skip : {false, true}) {
        RuntimeTest::TearDown();
        RuntimeTest::SetUp();
        UseFolder();
        ResetExtraGraphicsFile();
        SetStoredExtraGraphicsSignature(skip ? expected + 1 : expected, skip);
        EXPECT_GE(OpenExtraGraphicsFile(), 0) << skip;
        EXPECT_FALSE(ProgramStopping()) << skip;
    }
    SetStoredExtraGraphicsSignature(0, false);
}

// A "Sound" section: the 44-byte header with the sample count at 40 and the samples, all stored
// as running differences.
Bytes SoundSection(int32_t count, const Bytes& samples) {
    Bytes plain(44, 0);
    WriteLE32(plain.data() + 40, static_cast<uint32_t>(count));
    Append(&plain, samples);
    Bytes stored(plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        stored[i] = static_cast<uint8_t>(plain[i] - (i == 0 ? 0 : plain[i - 1]));
    return stored;
}

TEST_F(ExtraGraphicsFileTest, ExtraSoundsUndoTheirDifferencesAndRefuseBadCounts) {
    ResetSound();
    Write(extra_graphics_writer::BuildExtraGraphicsFile(
        {{2, 0, SoundSection(4, {128, 200, 10, 128})},
         {2, 1, SoundSection(5, {1, 2, 3, 4})},  // one sample more than it holds
         {2, 2, SoundSection(-1, {1, 2})},
         {2, 3, Bytes(43, 0)}}));
    ASSERT_EQ(LoadExtraSound(0), 1);
    ASSERT_EQ(ExtraSound.sampleCount, 4);
    EXPECT_EQ(Bytes(ExtraSound.samples, ExtraSound.samples + 4), (Bytes{128, 200, 10, 128}));
    for (int32_t n : {1, 2}) {
        EXPECT_EQ(LoadExtraSound(n), 0) << n;
        EXPECT_EQ(BoxTexts().back(), "Sound too short") << n;
    }
    EXPECT_EQ(ExtraSound.sampleCount, 4);  // the last good sound stays
    EXPECT_EQ(LoadExtraSound(3), 0);       // below the 44-byte minimum: missing
    EXPECT_EQ(LoadExtraSound(9), 0);
    const std::vector<std::string> boxes = BoxTexts();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Cannot find Sound"), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Sound too short"), 2);
    ResetSound();
}

TEST_F(ExtraGraphicsFileTest, PaletteSectionsMixIntoTheChannelTables) {
    BuildColourTables();
    const ColourChannelTables defaults = ColourChannels;
    Bytes palette(1024);
    for (int i = 0; i < 512; ++i) WriteLE16(palette.data() + 2 * i, 0x7C00);  // pure red
    Write(extra_graphics_writer::BuildExtraGraphicsFile({{4, 2, palette}, {4, 3, Bytes(1023, 0)}}));
    EXPECT_EQ(BlendOverlayPalette(2, 0, 0, 0), 1);
    EXPECT_EQ(std::memcmp(&ColourChannels, &defaults, sizeof defaults), 0);
    EXPECT_EQ(BlendOverlayPalette(2, 0, 0, 100), 1);
    for (int i = 0; i < 512; i += 37) {
        EXPECT_EQ(ColourChannels.red[i], 255) << i;
        EXPECT_EQ(ColourChannels.green[i], 0) << i;
        EXPECT_EQ(ColourChannels.blue[i], 0) << i;
    }
    BuildColourTables();
    EXPECT_EQ(BlendOverlayPalette(2, 0, 0, 50), 1);
    EXPECT_EQ(ColourChannels.red[0], (50 * 255 + 50) / 100);
    EXPECT_EQ(ColourChannels.blue[7], (50 * 255 + 50) / 100);
    EXPECT_EQ(BlendOverlayPalette(3, 0, 0, 100), 0);  // shorter than 1024 bytes
    EXPECT_EQ(BlendOverlayPalette(9, 0, 0, 100), 0);
    EXPECT_EQ(BlendOverlayPalette(-1, 0, 0, 0), 1);
    EXPECT_EQ(std::memcmp(&ColourChannels, &defaults, sizeof defaults), 0);
}

TEST(OverlayColours, TheBlendTableMixesEachGameColourWithEachOverlayColour) {
    BuildColourTables();
    ViewportOverlayState overlay;
    overlay.palette.assign(kOverlayPaletteBytes, 0);
    overlay.palette[4 * 1 + 2] = 255;  // overlay colour 1: red
    overlay.palette[4 * 2 + 0] = 200;  // overlay colour 2: blue 200
    uint16_t palette[16] = {};
    palette[3] = 0x0777;  // white
    palette[4] = 0x0070;  // green
    overlay.values[1] = 75;
    BuildDisplayColourTable(&overlay, palette);
    ASSERT_EQ(overlay.blend.size(), static_cast<size_t>(kOverlayBlendEntries));
    auto rgb = [](int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); };
    EXPECT_EQ(overlay.blend[16 * 0 + 3], rgb(255 * 75 / 800, 255 * 75 / 800, 255 * 75 / 800));
    EXPECT_EQ(overlay.blend[16 * 1 + 3],
              rgb((255 * 25 + 255 * 75) / 800, 255 * 75 / 800, 255 * 75 / 800));
    EXPECT_EQ(overlay.blend[16 * 2 + 4], rgb(0, 255 * 75 / 800, 200 * 25 / 800));
    // 100 shows the game picture alone; a percentage past 100 counts as 100.
    overlay.values[1] = 250;
    BuildDisplayColourTable(&overlay, palette);
    EXPECT_EQ(overlay.blend[16 * 1 + 4], rgb(0, 31, 0));
}

}  // namespace
