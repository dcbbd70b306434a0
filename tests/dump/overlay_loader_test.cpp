// The NXBCODE loader: sections, data expansion, jump table, relocations and its failures.
#include "dump/overlay_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "tests/support/replay_folder.h"

namespace {

// Builds a small big-endian overlay image in memory, loads it through callbacks that read a global
// byte vector, and checks the resulting block byte by byte. BuildImage fills in sections, table
// and check values. Context stores the result in the shared image and rewinds cursor, so a test
// must finish with one context before it makes the next. The plan's switches spoil one property at
// a time. The last test takes the other path, through a real file in the test folder.
void PutBE16(std::vector<uint8_t>& v, uint16_t w) {
    v.push_back(static_cast<uint8_t>(w >> 8));
    v.push_back(static_cast<uint8_t>(w));
}
void PutBE32(std::vector<uint8_t>& v, uint32_t w) {
    PutBE16(v, static_cast<uint16_t>(w >> 16));
    PutBE16(v, static_cast<uint16_t>(w));
}

// The defaults give an image that loads without a box; a test overrides one member to provoke one
// failure.
struct ImagePlan {
    // 0xFFF4 is -12 as a signed word. F lies at block offset 20, so 20 - 12 = 8 is the longword
    // that gets relocated.
    uint16_t relocation = 0xFFF4;  // F - 12: the value at data offset 8
    bool spoilCheck = false;
    size_t truncateBy = 0;
};

// Sections: an ignored kind 5, the jump table (two jumps to code offsets 0 and 4), the data
// (1111, 0000 x 4 zero bytes, 0001 0010) with one relocation, and 6 bytes of code.
std::vector<uint8_t> BuildImage(const ImagePlan& plan) {
    std::vector<uint8_t> jump;
    PutBE32(jump, 32);  // jump-table area
    PutBE32(jump, 20);  // data area
    PutBE32(jump, 0);
    PutBE32(jump, 8);       // jump-table offset from F
    PutBE32(jump, 0x1234);  // entry value
    PutBE32(jump, 6);       // code size
    // The fixed part of the section is 40 bytes, and the two four-byte jump targets follow it. The
    // zeros also reserve the words at 34 and 38 for the sums.
    jump.resize(40, 0);
    PutBE32(jump, 0);
    PutBE32(jump, 4);
    std::vector<uint8_t> data;
    PutBE16(data, 0);
    // The two lengths must match what follows: 10 bytes for the five packed words and 2 for the
    // single relocation word.
    PutBE32(data, 10);
    PutBE32(data, 2);
    for (uint16_t w : {0x1111, 0x0000, 0x0004, 0x0001, 0x0010}) PutBE16(data, w);
    PutBE16(data, plan.relocation);
    uint16_t byteSum = 0;
    for (uint8_t b : data) byteSum = static_cast<uint16_t>(byteSum + b);
    // The data section's byte sum must be stored before the word sum is taken, because that sum
    // covers offset 38 too. It skips only its own place at 34.
    WriteBE16(&jump[38], byteSum);
    uint16_t words = 0;
    for (size_t i = 0; i + 1 < jump.size(); i += 2)
        if (i != 34) words = static_cast<uint16_t>(words + ReadBE16(&jump[i]));
    WriteBE16(&jump[34], words);
    std::vector<uint8_t> code = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> other = {9, 9};

    const uint16_t count = 4;
    // The first section starts behind the 20-byte header and four 12-byte table entries, at 68.
    // The others follow without gaps at 70, 118 and 140, and the file ends at 146.
    uint32_t offset = 20 + 12 * count;
    std::vector<uint8_t> table;
    for (auto [kind, bytes] : {std::pair<uint16_t, const std::vector<uint8_t>*>{5, &other},
                               {16, &jump},
                               {17, &data},
                               {18, &code}}) {
        PutBE16(table, kind);
        PutBE16(table, 1);
        PutBE32(table, offset);
        PutBE32(table, static_cast<uint32_t>(bytes->size()));
        offset += static_cast<uint32_t>(bytes->size());
    }
    std::vector<uint8_t> header = {0x61, 0x60, 0, 0, 0, 2, 1, 0};
    header.resize(18, 0);
    PutBE16(header, count);
    uint32_t sum = 0;
    // The check weights header bytes 4 to 19 by their index and table bytes by their position plus
    // one, starting again after 256. Bytes 2 and 3 hold the result, so the sum begins behind them.
    // The section contents are not part of it.
    for (int i = 4; i < 20; ++i) sum += header[i] * static_cast<uint32_t>(i);
    for (size_t j = 0; j < table.size(); ++j)
        sum += table[j] * static_cast<uint32_t>((j % 256) + 1);
    WriteBE16(&header[2], static_cast<uint16_t>(sum + (plan.spoilCheck ? 1 : 0)));
    std::vector<uint8_t> file = header;
    for (const auto* part : {&table, &other, &jump, &data, &code})
        file.insert(file.end(), part->begin(), part->end());
    // Cutting happens last, so the table still claims the full sizes. With 3, the code section at
    // 140 keeps only half of its 6 bytes.
    file.resize(file.size() - plan.truncateBy);
    return file;
}

// The image as an in-memory file.
std::vector<uint8_t> image;
// Shared by the seek and read callbacks, which ignore their slot argument.
size_t cursor = 0;
bool MemorySeek(int16_t, int32_t offset) {
    // Seeking exactly to the end is allowed; a read of more than zero bytes there then fails.
    if (offset < 0 || static_cast<size_t>(offset) > image.size()) return false;
    cursor = static_cast<size_t>(offset);
    return true;
}
bool MemoryRead(int16_t, int32_t length, void* buffer) {
    // A read that would pass the end fails as a whole: nothing is copied and the cursor stays. A
    // negative length is refused before the cast to size_t could turn it into a huge one.
    if (length < 0 || cursor + static_cast<size_t>(length) > image.size()) return false;
    std::memcpy(buffer, image.data() + cursor, static_cast<size_t>(length));
    cursor += static_cast<size_t>(length);
    return true;
}
void* MemoryAllocate(uint32_t size) {
    return std::malloc(size);
}
void MemoryRelease(void* block) {
    std::free(block);
}

class OverlayLoaderTest : public ReplayFolderTest {
  protected:
    OverlayLoaderContext Context(const ImagePlan& plan) {
        image = BuildImage(plan);
        cursor = 0;
        OverlayLoaderContext c;
        c.allocate = MemoryAllocate;
        c.release = MemoryRelease;
        c.seek = MemorySeek;
        c.read = MemoryRead;
        return c;
    }
    bool BoxStarts(const std::string& start) const {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // It suits boxes whose text goes on with details a test doesn't pin down.
        for (const std::string& t : BoxTexts())
            if (t.rfind(start, 0) == 0) return true;
        return false;
    }
};

TEST_F(OverlayLoaderTest, LoadsDataJumpTableRelocationsAndCode) {
    OverlayLoaderContext c = Context({});
    ASSERT_TRUE(LoadOverlayImage(&c));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(c.blockSize, 70u);
    // F, the point that image offsets count from, lies behind the 20 bytes of data area.
    EXPECT_EQ(c.dataBase, 20u);
    EXPECT_EQ(c.jumpTableBase, 30u);
    EXPECT_EQ(c.entryValue, 0x1234u);
    const uint8_t* b = c.block;
    EXPECT_EQ(ReadBE16(b), 0x1111);
    // The packed words expand to 12 bytes: 1111, then the zero word and its 4 further zero bytes
    // at 2 to 7, then 0001 0010 at 8.
    EXPECT_EQ(ReadBE32(b + 2), 0u);
    EXPECT_EQ(ReadBE16(b + 6), 0u);
    EXPECT_EQ(ReadBE32(b + 8), 20u + 0x00010010u);  // relocated by F
    // Jump entries take 8 bytes each from F + 8 = 28. Bytes 2 and 3 hold 4EF9, the 68000's
    // absolute long jump, and the target follows as an offset into the block.
    EXPECT_EQ(b[28 + 2], 0x4E);
    EXPECT_EQ(b[28 + 3], 0xF9);
    EXPECT_EQ(ReadBE32(b + 28 + 4), 52u);  // the code area B = F + 32
    // The second jump goes to code offset 4: 52 + 4 = 56.
    EXPECT_EQ(ReadBE32(b + 36 + 4), 56u);
    EXPECT_EQ(std::memcmp(b + 52, "\1\2\3\4\5\6", 6), 0);
    ReleaseOverlayImage(&c);
    EXPECT_EQ(c.block, nullptr);
}

TEST_F(OverlayLoaderTest, FailedCheckIsReportedAndTheLoadGoesOn) {
    OverlayLoaderContext c = Context({.spoilCheck = true});
    EXPECT_TRUE(LoadOverlayImage(&c));
    EXPECT_TRUE(BoxStarts("You have encountered code at"));
    EXPECT_TRUE(ProgramStopping());
    ReleaseOverlayImage(&c);
    ResetRoutineEngine();
}

TEST_F(OverlayLoaderTest, RelocationOutsideTheBlockIsRefused) {
    // 0x7000 is 28672, which from F = 20 lands far past the 70-byte block. The longword keeps its
    // value and the load still succeeds.
    OverlayLoaderContext c = Context({.relocation = 0x7000});
    EXPECT_TRUE(LoadOverlayImage(&c));
    EXPECT_TRUE(BoxStarts("You have encountered code at"));
    EXPECT_EQ(ReadBE32(c.block + 8), 0x00010010u);  // left as read
    ReleaseOverlayImage(&c);
    ResetRoutineEngine();
}

TEST_F(OverlayLoaderTest, ShortFileIsALoaderReadError) {
    OverlayLoaderContext c = Context({.truncateBy = 3});
    EXPECT_FALSE(LoadOverlayImage(&c));
    EXPECT_TRUE(ShownBox("Loader Error\n0x00000004"));
    EXPECT_TRUE(BoxStarts("System Error  2989"));
    EXPECT_EQ(c.block, nullptr);
    ResetRoutineEngine();
}

// A damaged section size far beyond the file's end is a read error, read piece by piece: the
// loader never asks for the whole claimed size at once.
TEST_F(OverlayLoaderTest, SectionLargerThanTheFileIsALoaderReadError) {
    // The sizes are one megabyte, one near the top of the signed 32-bit range, and one that is
    // negative when taken as int32_t.
    for (uint32_t claimed : {0x00100000u, 0x7FFFFFF0u, 0xFFFFFFF0u}) {
        OverlayLoaderContext c = Context({});
        // Entry 1 starts at 20 + 12 and its size field lies 8 bytes in. The header check is not
        // recomputed, so it no longer matches either; the load goes on past that and ends at the
        // read error.
        WriteBE32(&image[20 + 12 * 1 + 8], claimed);  // the jump-table section's size
        EXPECT_FALSE(LoadOverlayImage(&c)) << claimed;
        EXPECT_TRUE(ShownBox("Loader Error\n0x00000004")) << claimed;
        EXPECT_EQ(c.block, nullptr);
        ResetRoutineEngine();
    }
}

TEST_F(OverlayLoaderTest, DriverNeedsTheFileAndNeverRunsTheImage) {
    // The folder holds no image yet, so the first run ends at opening the file. The second run
    // finds one and gets past loading.
    RunOverlayLoader();
    EXPECT_TRUE(ShownBox("System Error  0\nCannot open file NXBCODE"));
    ResetRoutineEngine();
    image = BuildImage({});
    std::ofstream(Folder() / kOverlayFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    RunOverlayLoader();
    EXPECT_TRUE(BoxStarts("You have encountered code at"));
    EXPECT_FALSE(BoxStarts("Loader Error"));
    ResetRoutineEngine();
}

}  // namespace
