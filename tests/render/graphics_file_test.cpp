/*
 * Checks how graphics.dat is read and how its images are decoded. The first group feeds hand-made
 * command streams to ExpandAtariGraphic and reads the planar result back pixel by pixel. The
 * second group writes small graphics files, opens or indexes them, and inspects the shared
 * graphicsIndex, the bytes read and the message boxes raised on failure. A file has to be written
 * before it is opened or indexed, and a failed check shows up as a box text together with
 * ProgramStopping. Many output buffers are filled with 0xEE so that a write past the limit is
 * visible.
 */
#include "render/graphics_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/game_memory.h"
#include "render/planar.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tools/graphics_writer.h"

namespace {

// Looks for the text as a substring of each box, so a test can check for one error without
// depending on how many boxes appeared or in which order.
bool AnyBoxContains(const std::string& text) {
    for (const std::string& box : BoxTexts())
        if (box.find(text) != std::string::npos) return true;
    return false;
}

// Decodes an image item given as bytes; the pixels of its planar bitmap, row by row over the
// padded width.
std::vector<int> DecodePixels(const Bytes& item, int width, int height) {
    // Rows are padded to a multiple of 16 pixels, and 16 pixels in four planes take 8 bytes. A
    // width of 20 gives 35 / 16 = 2 groups, so 16 bytes and 32 pixels a row.
    int byteWidth = (width + 15) / 16 * 8;
    // Eight spare bytes follow the bitmap, and the first of them serves as the guard checked after
    // decoding.
    Bytes bitmap(static_cast<size_t>(byteWidth) * height + 8, 0xEE);
    ExpandAtariGraphic(item.data(), bitmap.data(), 0, 0, byteWidth * height,
                       static_cast<int32_t>(item.size()));
    EXPECT_EQ(bitmap[static_cast<size_t>(byteWidth) * height], 0xEE);  // nothing past the end
    std::vector<int> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < byteWidth * 2; ++x)
            pixels.push_back(GetPlanarPixel(bitmap.data(), byteWidth, x, y));
    return pixels;
}

// Puts the four-byte header in front of the commands: width, then height, each with the high byte
// first. A width of 320 is stored as 0x01 0x40.
Bytes ImageItem(int width, int height, std::initializer_list<uint8_t> commands) {
    Bytes item = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                  static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
    item.insert(item.end(), commands);
    return item;
}

TEST(ImageCommands, VectorsOfTheCoding) {
    // The low digit of the command is a colour and the next byte is the pixel count less one. A
    // count byte of 2 means three pixels, an odd number, so colour 5 from the command comes first
    // and the packed byte supplies 10 and 11.
    auto p = DecodePixels(ImageItem(16, 1, {0x95, 0x02, 0xAB}), 16, 1);
    EXPECT_EQ((std::vector<int>(p.begin(), p.begin() + 4)), (std::vector<int>{5, 10, 11, 0}));
    // A count byte of 3 means four pixels, an even number. The two packed bytes supply them all
    // and colour 5 from the command is not drawn.
    p = DecodePixels(ImageItem(16, 1, {0x95, 0x03, 0xAB, 0xCD}), 16, 1);
    EXPECT_EQ((std::vector<int>(p.begin(), p.begin() + 5)), (std::vector<int>{10, 11, 12, 13, 0}));
    // Short runs fit in one byte: the high digit is the length less one and the low digit is the
    // colour. 0x0F is one pixel of 15, and 0x71 is eight pixels of 1.
    p = DecodePixels(ImageItem(16, 1, {0x0F, 0x71}), 16, 1);
    EXPECT_EQ(p[0], 15);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(p[i], 1);
    EXPECT_EQ(p[9], 0);
    // 9 pixels then a run of 32 on a 16x2 image: cut at the end, the rest colour 0.
    p = DecodePixels(ImageItem(16, 2, {0x83, 0x08, 0x80, 0x1F, 0x07}), 16, 2);
    // The commands ask for 9 + 32 = 41 pixels where 32 fit, so the second run is cut and the final
    // 0x07 draws nothing.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p[i], 3);
    for (int i = 9; i < 32; ++i) EXPECT_EQ(p[i], 0);
}

TEST(ImageCommands, FullScreenRunAndRowCopy) {
    Bytes bitmap(32000, 0);
    // 0xC5 takes a two-byte count, high byte first. 0xF9FF is 63999, so the run is 64000 pixels
    // long, exactly 320 x 200. The item is 4 + 3 = 7 bytes, the length passed below.
    Bytes item = ImageItem(320, 200, {0xC5, 0xF9, 0xFF});
    EXPECT_EQ(ExpandAtariGraphic(item.data(), bitmap.data(), 0, 0, 32000, 7), 32000);
    for (int y = 0; y < 200; y += 37)
        for (int x = 0; x < 320; x += 13) EXPECT_EQ(GetPlanarPixel(bitmap.data(), 160, x, y), 5);
    // Row 1 holds 0..15; row 2 copies four pixels from row 1 then writes colour 7.
    Bytes rows =
        ImageItem(16, 2, {0x90, 0x0F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xB7, 0x03});
    auto p = DecodePixels(rows, 16, 2);
    // The command 0xB7 0x03 copies 3 + 1 = 4 pixels from the row above and then adds one pixel of
    // its own colour, which is why pixel 20 is 7 and pixel 21 is still 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[16 + i], i);
    EXPECT_EQ(p[20], 7);
    EXPECT_EQ(p[21], 0);
}

TEST(ImageCommands, RunsCrossPaddedRows) {
    // 20 pixels wide: 32 stream pixels a row; a run of 40 fills row 1 and 8 pixels of row 2.
    auto p = DecodePixels(ImageItem(20, 2, {0x86, 0x27}), 20, 2);
    // The count byte 0x27 is 39, giving 40 pixels. The run counts the padding pixels too, so 32 of
    // them end row 1 and the other 8 start row 2.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 6) << i;
    for (int i = 40; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
}

TEST(ImageCommands, TruncatedOrHostileItemsStayInBounds) {
    // Count bytes missing, copy in the first row, a giant run on a tiny limit.
    for (Bytes item : {ImageItem(16, 1, {0x85}), ImageItem(16, 1, {0xC5, 0x01}),
                       ImageItem(16, 2, {0xF3, 0xFF, 0xFF}),
                       ImageItem(16, 1, {0xD1, 0xFF, 0xFF, 0x12}), Bytes{0x00, 0x10}}) {
        Bytes bitmap(24, 0xEE);
        // The limit of 16 bytes leaves 8 guard bytes in the 24-byte buffer. Passing the item's
        // real length is what lets the decoder notice a missing count, missing pixel bytes or an
        // incomplete header.
        ExpandAtariGraphic(item.data(), bitmap.data(), 0, 0, 16, static_cast<int32_t>(item.size()));
        for (size_t i = 16; i < 24; ++i) EXPECT_EQ(bitmap[i], 0xEE);
    }
    Bytes big = ImageItem(320, 200, {0xC5, 0xF9, 0xFF});
    Bytes small(64, 0xEE);
    // The header promises 32000 bytes but the limit is 56, so the limit wins and the return value
    // is the number of bytes kept.
    EXPECT_EQ(ExpandAtariGraphic(big.data(), small.data(), 0, 0, 56, 7), 56);
    EXPECT_EQ(small[56], 0xEE);
}

TEST(ImageCommands, WriterImagesDecodeToTheirPlanarForm) {
    IndexedImage image = MakeImage(37, 23, 3);
    // Rows with y % 3 equal to 1 become all zero while the others change from pixel to pixel, so
    // the writer meets both long runs and varied pixels.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            image.At(x, y) = static_cast<uint8_t>((x * x + y * 3) % 16 * (y % 3 != 1));
    Bytes item = EncodeAtariImage(image);
    Bytes expected = PlanarFromImage(image);
    Bytes bitmap(expected.size());
    ExpandAtariGraphic(item.data(), bitmap.data(), 0, 0, static_cast<int32_t>(bitmap.size()),
                       static_cast<int32_t>(item.size()));
    // Whole bitmaps are compared, so the padding from 37 to 48 pixels a row has to match as well.
    EXPECT_EQ(bitmap, expected);
}

class GraphicsFileTest : public RenderTest {};

TEST_F(GraphicsFileTest, LittleEndianIndexWithCompressItems) {
    if (RunCommand("command -v compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "no compress";
    std::vector<Bytes> expanded = {EncodeAtariImage(MakeImage(32, 4, 2)), SampleText(3000, 1),
                                   SampleText(40000, 2), Bytes{1, 2, 3}};
    std::vector<Bytes> stored;
    for (size_t i = 0; i < expanded.size(); ++i) {
        // Items 0 and 3 are stored as they are, so their two sizes in the index are equal. The
        // others are run-length coded first and then compressed, the reverse of the order in which
        // the reader undoes them.
        if (i == 0 || i == 3) {
            stored.push_back(expanded[i]);
            continue;
        }
        std::string in = folder_ + "/item", out = folder_ + "/item.Z";
        ASSERT_TRUE(WriteBytesToFile(in, EncodeRunLength(expanded[i])));
        ASSERT_EQ(RunCommand("compress -b 12 -c < " + in + " > " + out), 0);
        Bytes z = ReadFileBytes(out);
        // The index describes the item, so the three-byte header that compress writes is dropped
        // and only the codes are stored.
        stored.emplace_back(z.begin() + 3, z.end());
    }
    // The word 0x8001, low byte first, marks this form of the index, and the item count follows in
    // the same byte order.
    Bytes file = {0x01, 0x80, static_cast<uint8_t>(expanded.size()), 0};
    // The stored sizes of all items come first, then all expanded sizes, then the data. Sizes are
    // unsigned 16-bit words: 40000 is written as 0x40 0x9C.
    for (const Bytes& s : stored)
        file.insert(file.end(),
                    {static_cast<uint8_t>(s.size()), static_cast<uint8_t>(s.size() >> 8)});
    for (const Bytes& e : expanded)
        file.insert(file.end(),
                    {static_cast<uint8_t>(e.size()), static_cast<uint8_t>(e.size() >> 8)});
    for (const Bytes& s : stored) file.insert(file.end(), s.begin(), s.end());
    WriteGraphics(file);
    LoadGraphicsIndex();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(graphicsIndex.itemCount, 4);
    EXPECT_EQ(graphicsIndex.indexLength, 4 + 16);
    EXPECT_EQ(graphicsIndex.fileLength, static_cast<int32_t>(file.size()));
    EXPECT_EQ(Bytes(graphicsIndex.item0, graphicsIndex.item0 + expanded[0].size()), expanded[0]);
    // Adding 0x8000 to the item number asks for the expanded bytes as they are, without decoding
    // them as an image.
    for (int n = 1; n < 4; ++n) {
        Bytes out(expanded[n].size() + 4, 0xEE);
        ASSERT_TRUE(
            ReadGraphic(n | 0x8000, out.data(), 0, 0, static_cast<int32_t>(expanded[n].size())));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + expanded[n].size()), expanded[n]) << n;
        EXPECT_EQ(out[expanded[n].size()], 0xEE);
    }
}

TEST_F(GraphicsFileTest, BigEndianIndexStoredAndCompressedItemsHonourTheLimit) {
    Bytes text = SampleText(5000, 3);
    WriteGraphics(BuildGraphicsFile({{EncodeAtariImage(MakeImage(16, 1, 1)), false},
                                     {text, true},
                                     {SampleText(700, 4), false},
                                     {EncodeAtariImage(MakeImage(320, 200, 9)), true}},
                                    false));
    LoadGraphicsIndex();
    ASSERT_FALSE(ProgramStopping());
    // This form has no marker word: two bytes of count, then two sizes of two bytes for each of
    // the four items.
    EXPECT_EQ(graphicsIndex.indexLength, 2 + 16);
    EXPECT_NE(graphicsIndex.compressedSizes[1], graphicsIndex.expandedSizes[1]);
    EXPECT_EQ(graphicsIndex.compressedSizes[2], graphicsIndex.expandedSizes[2]);
    Bytes out(200, 0xEE);
    // A limit below the expanded size of 5000 is not an error: the read succeeds and delivers the
    // first 100 bytes.
    ASSERT_TRUE(ReadGraphic(1 | 0x8000, out.data(), 0, 0, 100));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 100), Bytes(text.begin(), text.begin() + 100));
    EXPECT_EQ(out[100], 0xEE);
    out.assign(200, 0xEE);
    EXPECT_EQ(ReadGraphicsBytes(2, out.data(), 50), 50);
    EXPECT_EQ(out[50], 0xEE);
    // A compressed full-screen image decodes into a bitmap of exactly the limit.
    Bytes screen(32008, 0xEE);
    ASSERT_TRUE(ReadGraphic(3, screen.data(), 0, 0, 32000));
    EXPECT_EQ(GetPlanarPixel(screen.data(), 160, 319, 199), 9);
    EXPECT_EQ(screen[32000], 0xEE);
    // Each read opens and releases the file itself, so the count is back at its resting value of
    // 1.
    EXPECT_EQ(graphicsIndex.openCount, 1);
    // Out-of-range numbers read nothing.
    EXPECT_FALSE(ReadGraphic(9, out.data(), 0, 0, 10));
}

TEST_F(GraphicsFileTest, IndexFormsAndBrokenIndexes) {
    // 0x80 0x01 is a big-endian count of 32769 items, which this short file cannot hold.
    WriteGraphics({0x80, 0x01, 0, 0, 0, 0});
    // The sizes alone would need 4 x 32769 = 131076 bytes, so the count is refused against a file
    // of six bytes.
    LoadGraphicsIndex();
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(AnyBoxContains("System Error  42"));
}

TEST_F(GraphicsFileTest, EmptyIndexAndShortFileStop) {
    WriteGraphics({0x00, 0x00});
    LoadGraphicsIndex();
    EXPECT_TRUE(AnyBoxContains("System Error  42"));
}

TEST_F(GraphicsFileTest, SizesBeyondTheFileStop) {
    Bytes file = BuildGraphicsFile({{Bytes(10, 1), false}, {Bytes(10, 2), false}}, false);
    file.resize(file.size() - 3);
    WriteGraphics(file);
    LoadGraphicsIndex();
    EXPECT_TRUE(AnyBoxContains("System Error  42"));
    // The count is zero after the failure, so no item number is valid any more.
    EXPECT_EQ(graphicsIndex.itemCount, 0);
}

TEST_F(GraphicsFileTest, MissingFileGivesTheBoxesAndError2989) {
    // No graphics file has been written in this test, so the open itself fails.
    OpenGraphicsFile();
    std::vector<std::string> texts = BoxTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Cannot find 'graphics.dat'");
    EXPECT_EQ(BoxCaptions()[1], "Help");
    EXPECT_NE(texts[2].find("System Error  2989"), std::string::npos);
    EXPECT_TRUE(ProgramStopping());
    uint8_t byte = 0;
    EXPECT_FALSE(ReadGraphic(0 | 0x8000, &byte, 0, 0, 1));
}

TEST_F(GraphicsFileTest, OpenIsCountedAndDoesNotRewind) {
    WriteGraphics(BuildGraphicsFile({{Bytes(3000, 1), false}, {Bytes(10, 2), false}}, false));
    OpenGraphicsFile();
    // One open leaves the count at 2, so a count of 1 means that no caller is using the file.
    EXPECT_EQ(graphicsIndex.openCount, 2);
    FILE* file = GetSlotFile(graphicsIndex.fileSlot);
    // Moves the shared file position by hand, so that a rewind by a later open or release can be
    // seen.
    std::fseek(file, 77, SEEK_SET);
    OpenGraphicsFile();
    EXPECT_EQ(graphicsIndex.openCount, 3);
    EXPECT_EQ(std::ftell(file), 77);
    ReleaseGraphicsFile();
    EXPECT_EQ(std::ftell(file), 77);
    // This release brings the count down to 1, and only then is the file rewound; the one before
    // it left the position at 77.
    ReleaseGraphicsFile();
    EXPECT_EQ(graphicsIndex.openCount, 1);
    EXPECT_EQ(std::ftell(file), 0);
}

// The end of a game closes every file slot: the next use opens graphics.dat again, and the
// index, the digest and the count of users carry on.
TEST_F(GraphicsFileTest, ClosingEverySlotReopensOnTheNextUse) {
    WriteGraphics(BuildGraphicsFile({{Bytes(3000, 1), false}, {Bytes(10, 2), true}}, false));
    LoadGraphicsIndex();
    ASSERT_FALSE(ProgramStopping());
    uint32_t digest = graphicsIndex.computedDigest[0];
    CloseAllFileSlots();
    EXPECT_EQ(graphicsIndex.fileSlot, -1);
    Bytes out(10, 0);
    ASSERT_TRUE(ReadGraphic(1 | 0x8000, out.data(), 0, 0, 10));
    EXPECT_EQ(out, Bytes(10, 2));
    EXPECT_EQ(graphicsIndex.openCount, 1);
    EXPECT_EQ(graphicsIndex.computedDigest[0], digest);
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(GraphicsFileTest, StoredDigestMismatchStopsWith15468) {
    WriteGraphics(BuildGraphicsFile({{Bytes(10, 1), false}}, false));
    SetStoredGraphicsIdentity(0x12345678, 0x9abcdef0, 0);
    OpenGraphicsFile();
    // The expected text is built after the open because the digest is computed there. The second
    // half is printed before the first.
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "System Error  15468\nIncorrect Graphics File signature\n%08x %08x",
                  graphicsIndex.computedDigest[1], graphicsIndex.computedDigest[0]);
    EXPECT_TRUE(AnyBoxContains(expected));
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(GraphicsFileTest, MatchingIdentityAndSignatureCheck) {
    WriteGraphics(BuildGraphicsFile({{Bytes(10, 1), false}}, false));
    OpenGraphicsFile();
    uint32_t first = graphicsIndex.computedDigest[0], second = graphicsIndex.computedDigest[1];
    EXPECT_TRUE(first != 0 || second != 0);
    // Releasing and closing ends this use of the file, so the next open starts again with the
    // stored identity in place.
    ReleaseGraphicsFile();
    CloseGraphicsFile();
    uint32_t both = first | second;
    // The signature is the OR of the two 16-bit halves. If both were 0x12345678, it would be
    // 0x5678 | 0x1234 = 0x567C.
    int32_t signature = static_cast<int32_t>((both & 0xFFFF) | (both >> 16));
    SetStoredGraphicsIdentity(first, second, signature);
    OpenGraphicsFile();
    EXPECT_FALSE(ProgramStopping());
    // A signature that differs is checked on every open.
    graphicsIndex.storedSignature = signature ^ 1;
    OpenGraphicsFile();
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "Incorrect Graphics File signature\nActuatl Signature = %d", signature);
    EXPECT_TRUE(AnyBoxContains(expected));
}

}  // namespace

namespace {

// An item read raw into a buffer of its own size is decoded without its length being passed:
// the reader remembers the read, so a short command stream is not read past its end.
TEST_F(GraphicsFileTest, RawReadItemsDecodeWithinTheirLength) {
    Bytes shortImage = {0x00, 0x40, 0x00, 0x40, 0x83, 0x08};  // 64x64, one run of 9 pixels
    WriteGraphics(BuildGraphicsFile({{Bytes(8, 0), false}, {shortImage, false}}, false));
    LoadGraphicsIndex();
    std::vector<uint8_t> item(shortImage.size());
    ASSERT_TRUE(ReadGraphic(1 | 0x8000, item.data(), 0, 0, static_cast<int32_t>(item.size())));
    // A 64-pixel row takes 32 bytes, so the bitmap is 2048 bytes. The six-byte item covers just 9
    // pixels of it and the rest must come out as colour 0.
    Bytes bitmap(32 * 64, 0xEE);
    EXPECT_EQ(ExpandAtariGraphic(item.data(), bitmap.data(), 0, 0, 32 * 64), 32 * 64);
    EXPECT_EQ(GetPlanarPixel(bitmap.data(), 32, 8, 0), 3);
    EXPECT_EQ(GetPlanarPixel(bitmap.data(), 32, 9, 0), 0);
    EXPECT_EQ(GetPlanarPixel(bitmap.data(), 32, 63, 63), 0);
}

}  // namespace
