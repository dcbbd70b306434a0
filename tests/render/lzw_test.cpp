#include "render/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/render/render_fixture.h"
#include "tools/graphics_writer.h"

namespace {

Bytes Expand(const Bytes& codes, size_t limit) {
    Bytes out(limit);
    int32_t n = ExpandLzwRunLength(codes.data(), static_cast<int32_t>(codes.size()), out.data(),
                                   static_cast<int32_t>(limit));
    EXPECT_GE(n, 0);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

Bytes RunLengthOnly(const Bytes& in, size_t limit) {
    Bytes out(limit);
    RunLengthState state;
    int32_t pos = 0;
    RunLengthDecode(&state, in.data(), static_cast<int32_t>(in.size()), out.data(), &pos,
                    static_cast<int32_t>(limit));
    out.resize(static_cast<size_t>(pos));
    return out;
}

TEST(RunLength, EscapesAndRepeats) {
    struct Case {
        Bytes in;
        Bytes out;
    } cases[] = {
        {{0x41, 0x90, 0x03}, {0x41, 0x41, 0x41}},
        {{0x41, 0x90, 0x00, 0x90, 0x02}, {0x41, 0x90, 0x41}},  // an escaped 0x90 is not repeated
        {{0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},              // a count of 1 adds nothing
        {{0x07, 0x90, 0xFF}, Bytes(255, 0x07)},
    };
    for (const Case& c : cases) EXPECT_EQ(RunLengthOnly(c.in, 1000), c.out);
}

TEST(RunLength, OutputIsBoundedByTheLimit) {
    Bytes out = RunLengthOnly({0x41, 0x90, 0xFF, 0x42}, 10);
    EXPECT_EQ(out, Bytes(10, 0x41));
}

TEST(RunLength, EncoderRoundTrips) {
    Bytes text = SampleText(20000, 7);
    EXPECT_EQ(RunLengthOnly(EncodeRunLength(text), text.size() + 10), text);
}

TEST(Lzw, OwnCodesRoundTripThroughBothStages) {
    for (size_t n : {1u, 2u, 300u, 5000u, 60000u}) {
        Bytes text = SampleText(n, static_cast<uint32_t>(n));
        EXPECT_EQ(Expand(CompressItem(text), n), text) << n;
    }
}

TEST(Lzw, TableFullWithAndWithoutClearCodes) {
    Bytes text = SampleText(200000, 99);
    for (bool clear : {true, false}) {
        Bytes codes = EncodeLzw(text, clear);
        Bytes out(text.size());
        int32_t n = ExpandLzwOnly(codes.data(), static_cast<int32_t>(codes.size()), out.data(),
                                  static_cast<int32_t>(out.size()));
        EXPECT_EQ(n, static_cast<int32_t>(text.size()));
        EXPECT_EQ(out, text) << clear;
    }
}

TEST(Lzw, CorruptCodesAreRefusedWithoutOverrun) {
    // The first code must be a literal; later, a code beyond the next free code is corrupt.
    Bytes first = {0xFF, 0xFF, 0x01};
    Bytes out(16, 0xEE);
    EXPECT_EQ(ExpandLzwRunLength(first.data(), 3, out.data(), 8), -1);
    EXPECT_EQ(out[8], 0xEE);
    Bytes garbage = SampleText(3000, 5);
    Bytes big(100);
    int32_t n =
        ExpandLzwRunLength(garbage.data(), static_cast<int32_t>(garbage.size()), big.data(), 100);
    EXPECT_LE(n, 100);
}

// The LZW stage writes straight into the caller's buffer: a limit anywhere, inside a long
// string or within a copy's width of the end, keeps exactly the bytes that fit and never writes
// past the limit; codes past the limit are still checked.
TEST(Lzw, ALimitInsideTheOutputKeepsWhatFitsAndStillChecksTheCodes) {
    Bytes text;
    for (int i = 0; i < 3000; ++i) text.push_back(static_cast<uint8_t>(i % 7 == 0 ? 'a' : 'b'));
    const Bytes tail = SampleText(5000, 21);
    text.insert(text.end(), tail.begin(), tail.end());
    const Bytes codes = EncodeLzw(text);
    const int32_t size = static_cast<int32_t>(text.size());
    for (int32_t limit : {1, 2, 15, 16, 17, 33, 100, 1000, size - 17, size - 1, size, size + 40}) {
        Bytes out(static_cast<size_t>(limit) + 32, 0xEE);
        const int32_t n =
            ExpandLzwOnly(codes.data(), static_cast<int32_t>(codes.size()), out.data(), limit);
        const int32_t kept = std::min(limit, size);
        ASSERT_EQ(n, kept) << limit;
        EXPECT_TRUE(std::equal(text.begin(), text.begin() + kept, out.begin())) << limit;
        for (size_t i = static_cast<size_t>(limit); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << limit << " " << i;
    }
    // A code beyond the next free code after the bytes that fit is still refused.
    Bytes bad = EncodeLzw(SampleText(40, 3));
    bad.insert(bad.end(), 8, 0xFF);
    Bytes whole(4000);
    ASSERT_EQ(ExpandLzwOnly(bad.data(), static_cast<int32_t>(bad.size()), whole.data(), 4000), -1);
    Bytes few(4);
    EXPECT_EQ(ExpandLzwOnly(bad.data(), static_cast<int32_t>(bad.size()), few.data(), 4), -1);
}

// The codes behind the three-byte header of compress (1F 9D, block mode and 12 bits) are a
// file that gzip decodes: our encoder agrees with an independent decoder.
TEST_F(RenderTest, GzipDecodesOurCodes) {
    if (RunCommand("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip";
    for (size_t n : {100u, 9000u, 150000u}) {
        Bytes text = SampleText(n, static_cast<uint32_t>(n + 1));
        Bytes file = {0x1F, 0x9D, 0x8C};
        Bytes codes = EncodeLzw(text);
        file.insert(file.end(), codes.begin(), codes.end());
        std::string in = folder_ + "/ours.Z", out = folder_ + "/ours.out";
        ASSERT_TRUE(WriteBytesToFile(in, file));
        ASSERT_EQ(RunCommand("gzip -dc < " + in + " > " + out), 0);
        EXPECT_EQ(ReadFileBytes(out), text) << n;
    }
}

// compress -b 12 output without its header decodes with our reader.
TEST_F(RenderTest, OurReaderDecodesCompressOutput) {
    if (RunCommand("command -v compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "no compress";
    for (size_t n : {50u, 7000u, 250000u}) {
        Bytes text = SampleText(n, static_cast<uint32_t>(3 * n));
        std::string in = folder_ + "/plain", out = folder_ + "/plain.Z";
        ASSERT_TRUE(WriteBytesToFile(in, text));
        ASSERT_EQ(RunCommand("compress -b 12 -c < " + in + " > " + out), 0);
        Bytes file = ReadFileBytes(out);
        ASSERT_GE(file.size(), 3u);
        ASSERT_EQ(file[0], 0x1F);
        ASSERT_EQ(file[1], 0x9D);
        ASSERT_EQ(file[2], 0x8C);
        Bytes decoded(n);
        int32_t got = ExpandLzwOnly(file.data() + 3, static_cast<int32_t>(file.size() - 3),
                                    decoded.data(), static_cast<int32_t>(n));
        EXPECT_EQ(got, static_cast<int32_t>(n));
        EXPECT_EQ(decoded, text) << n;
        // And through the run-length stage: compress the run-length coding of the text.
        ASSERT_TRUE(WriteBytesToFile(in, EncodeRunLength(text)));
        ASSERT_EQ(RunCommand("compress -b 12 -c < " + in + " > " + out), 0);
        file = ReadFileBytes(out);
        Bytes both(n);
        got = ExpandLzwRunLength(file.data() + 3, static_cast<int32_t>(file.size() - 3),
                                 both.data(), static_cast<int32_t>(n));
        EXPECT_EQ(both, text);
    }
}

// Text, then bytes that do not compress, then text again: compress clears its table when the
// ratio falls, so its output carries clear codes in the middle of groups of 12-bit codes.
TEST_F(RenderTest, OurReaderFollowsTheClearCodesOfCompress) {
    if (RunCommand("command -v compress >/dev/null 2>&1") != 0) GTEST_SKIP() << "no compress";
    Bytes text = SampleText(80000, 11);
    uint32_t state = 12345;
    for (int i = 0; i < 80000; ++i) {
        state = state * 1103515245u + 12345u;
        text.push_back(static_cast<uint8_t>(state >> 23));
    }
    Bytes tail = SampleText(80000, 13);
    text.insert(text.end(), tail.begin(), tail.end());
    std::string in = folder_ + "/mixed", out = folder_ + "/mixed.Z";
    ASSERT_TRUE(WriteBytesToFile(in, text));
    ASSERT_EQ(RunCommand("compress -b 12 -c < " + in + " > " + out), 0);
    Bytes file = ReadFileBytes(out);
    ASSERT_GE(file.size(), 3u);
    Bytes decoded(text.size());
    int32_t got = ExpandLzwOnly(file.data() + 3, static_cast<int32_t>(file.size() - 3),
                                decoded.data(), static_cast<int32_t>(decoded.size()));
    EXPECT_EQ(got, static_cast<int32_t>(text.size()));
    EXPECT_EQ(decoded, text);
    // And gzip decodes our own codes of the same bytes, clear codes included.
    Bytes ours = {0x1F, 0x9D, 0x8C};
    Bytes codes = EncodeLzw(text);
    ours.insert(ours.end(), codes.begin(), codes.end());
    ASSERT_TRUE(WriteBytesToFile(in + ".ours.Z", ours));
    ASSERT_EQ(RunCommand("gzip -dc < " + in + ".ours.Z > " + in + ".back"), 0);
    EXPECT_EQ(ReadFileBytes(in + ".back"), text);
}

}  // namespace
