// The hint picture file and the hint text expander.
#include "hint/hint_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "hint/hint_memory.h"
#include "runtime/routines.h"
#include "tests/hint/hint_fixture.h"
#include "tools/hint_writer.h"

namespace {

// 9-bit codes packed least significant bit first.
Bytes PackNineBitCodes(const std::vector<int>& codes) {
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += 9;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) out.push_back(static_cast<uint8_t>(bits));
    return out;
}

class HintFilesTest : public HintReaderTest {
  protected:
    // Expands the compressed bytes as the hint program reads a text; -2 when the file did not
    // open.
    int32_t Expand(const Bytes& compressed, Bytes* out, int32_t capacity = kHintTextBufferBytes) {
        WriteBytes("text.bin", compressed);
        const int16_t r = OpenFile("0text.bin");
        if (r < 0) return -2;
        out->assign(static_cast<size_t>(capacity) + 16, 0xEE);
        std::vector<uint8_t> table(kHintCodeTableBytes), stack(kHintDecodeStackBytes);
        const int32_t n = ExpandHintText(r, static_cast<int32_t>(compressed.size()), out->data(),
                                         capacity, table.data(), stack.data());
        CloseRequest(r);
        FreeRequest(r);
        return n;
    }
};

TEST_F(HintFilesTest, TheRunLengthStageRepeatsTheLastLiteralAndEscapesItself) {
    Bytes out;
    ASSERT_EQ(Expand(EncodeLzw({0x41, 0x90, 0x05}), &out), 5);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), Bytes(5, 0x41));
    ASSERT_EQ(Expand(EncodeLzw({0x42, 0x90, 0x00, 0x43}), &out), 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x42, 0x90, 0x43}));
    EXPECT_EQ(Expand({}, &out), -1);  // no code at all
}

TEST_F(HintFilesTest, OutputEqualsTheEncodersInputAcrossEveryCodeWidth) {
    // Varied bytes fill the table past 512, 1024 and 2048 entries (9 to 12 bits) and past
    // 4096, where the encoder clears it; a text of runs exercises the escape stage.
    Bytes varied;
    uint32_t seed = 12345;
    for (int i = 0; i < 2200; ++i) {
        seed = seed * 1103515245u + 12345u;
        varied.push_back(static_cast<uint8_t>(seed >> 16));
    }
    Bytes text = HintTextBytes({std::string(300, 'x') + "/tap the mirror", "\x90\x90 runs"});
    for (const Bytes& input : {varied, text}) {
        Bytes out;
        const Bytes compressed = CompressHintText(input);
        ASSERT_EQ(Expand(compressed, &out, 8000), static_cast<int32_t>(input.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(input.size())), input);
    }
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(HintFilesTest, TheOutputStopsAtItsBufferAndBadCodesStop) {
    Bytes out;
    EXPECT_EQ(Expand(CompressHintText(Bytes(5000, 'a')), &out), kHintTextBufferBytes);
    EXPECT_EQ(out[kHintTextBufferBytes], 0xEE);  // nothing written past the buffer
    // A clear code followed by the end of the input ends the text without an error.
    EXPECT_EQ(Expand(PackNineBitCodes({65, 256}), &out), 1);
    EXPECT_FALSE(ProgramStopping());
    // After a clear (the rest of its 9-byte chunk dropped) the next free entry is 256, so a
    // code 256 there repeats the last string and one more character, as any code naming the
    // entry about to be made does.
    EXPECT_EQ(Expand(PackNineBitCodes({65, 65, 65, 65, 65, 65, 65, 256, 256}), &out), 9);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), Bytes(9, 'A'));
    EXPECT_FALSE(ProgramStopping());
    // 259 names an entry beyond the next free one (258), the one after the entry about to be
    // made.
    EXPECT_EQ(Expand(PackNineBitCodes({65, 66, 259}), &out), 2);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(ShownBox("System Error  19115\nLZW Decode Error-Code too large"));
}

TEST_F(HintFilesTest, ContainerOffsetsSkipBothSizeTablesAndPicturesAreChecked) {
    const HintPicturePlan plan = SampleHintPicturePlan();
    std::vector<Bytes> items = HintPictureItems(plan);
    WriteBytes("hqvf.dat", BuildHintPictureFile(items));
    HintPictureFile file{};
    ASSERT_EQ(OpenHintPictureFile("0hqvf.dat", &file, nullptr), 0);
    EXPECT_EQ(file.lastItem, 3);
    EXPECT_EQ(file.offsets[0], 18);
    EXPECT_EQ(file.offsets[1], 18 + static_cast<int32_t>(items[0].size()));
    EXPECT_EQ(HintItemSize(3), 32);
    std::vector<uint8_t> font(3456);
    EXPECT_EQ(ExpandHintPicture(font.data(), 2, 3456, 256, 27), 0);
    EXPECT_EQ(font, PlanarFromImage(HintFontImage(plan.fontInk)));
    // A picture of another size than its bitmap is refused.
    EXPECT_EQ(ExpandHintPicture(font.data(), 1, 3456, 256, 27), kHintItemReadFailed);
    EXPECT_EQ(ReadHintItem(font.data(), 4, 3456), kHintItemSeekFailed);
    CloseHintPictureFile();
    // An empty container and a missing one fail to open.
    WriteBytes("empty.dat", {0, 0});
    EXPECT_EQ(OpenHintPictureFile("0empty.dat", &file, nullptr), kHintPictureOpenFailed);
    EXPECT_EQ(OpenHintPictureFile("0none.dat", &file, nullptr), kHintPictureOpenFailed);
    EXPECT_EQ(AllocRequest(), 0);  // every request was given back
}

}  // namespace
