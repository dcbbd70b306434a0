/*
 * Checks the numbered file slots through which files are opened, created, read, written,
 * scrambled, digested and closed. Each test works in a temporary root with a data and a program
 * folder, and starts with slots closed and no data folder set, so the first open gets slot 1.
 * Lookups try the data folder before the program folder, while creating, deleting and renaming use
 * just the first folder in force. Slots are reused after closing, so several tests check that
 * nothing keeps an old number or an old scrambling state.
 */
#include "runtime/file_slots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/scrambler.h"
#include "tests/support/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

// Reads a file directly from disk, past the slot layer, so stored bytes can be compared with what
// the slots report. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the two folders apart so a test can tell which one served a file. Slots are closed both
// before and after a test, because the slot table outlives the fixture object.
class FileSlotsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device device;
        root_ = fs::temp_directory_path() /
                ("qvf-slots-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "data");
        fs::create_directories(root_ / "program");
        PlatformStart(PlatformBackend::Headless);
        HeadlessReset();
        ResetRoutineEngine();
        CloseAllFileSlots();
        SetDataFolder(nullptr);
        SetProgramFolder(ProgramForm(root_ / "program").c_str());
    }
    void TearDown() override {
        CloseAllFileSlots();
        SetDataFolder(nullptr);
        ResetRoutineEngine();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Opt-in: without this call the program folder is the first and only folder.
    void UseDataFolder() { SetDataFolder(ProgramForm(root_ / "data").c_str()); }
    void Write(const std::string& folder, const std::string& name, const std::string& text) {
        std::ofstream(root_ / folder / name, std::ios::binary) << text;
    }
    // Does a single read of at most 256 bytes. End of file and a failed read, such as from slot
    // -1, both come out as an empty string.
    std::string ReadSlot(int16_t slot) {
        char buffer[256];
        int32_t n = ReadGameFile(slot, sizeof buffer, buffer);
        return n > 0 ? std::string(buffer, n) : std::string();
    }
    fs::path root_;
};

}  // namespace

TEST_F(FileSlotsTest, WithoutDirectoryOnlyTheProgramFolderIsUsed) {
    Write("program", "a.txt", "program");
    Write("data", "b.txt", "data");
    int16_t slot = OpenGameFile("a.txt", "rb");
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(ReadSlot(slot), "program");
    EXPECT_EQ(std::string(GetSlotPath(slot)), ProgramForm(root_ / "program") + "a.txt");
    // The file exists in the data folder, but that folder has not been set, so the lookup fails.
    EXPECT_EQ(OpenGameFile("b.txt", "rb"), -1);

    int16_t created = CreateGameFile("new.txt", "wb", false);
    ASSERT_GT(created, 0);
    // A slot keeps a path only for a file that was opened. A created one has none, though its file
    // is on disk.
    EXPECT_EQ(GetSlotPath(created), nullptr);
    CloseGameFile(created);
    EXPECT_TRUE(fs::exists(root_ / "program" / "new.txt"));
}

TEST_F(FileSlotsTest, DataFolderWinsAndNewFilesGoThere) {
    UseDataFolder();
    Write("program", "both.txt", "program");
    Write("data", "both.txt", "data");
    Write("program", "only.txt", "program only");
    int16_t both = OpenGameFile("both.txt", "rb");
    // The same name exists in both folders, and the content shows which copy was chosen. The next
    // open falls back to the program folder because the data folder lacks the name.
    EXPECT_EQ(ReadSlot(both), "data");
    int16_t only = OpenGameFile("only.txt", "rb");
    EXPECT_EQ(ReadSlot(only), "program only");
    EXPECT_EQ(std::string(DataFolder()), ProgramForm(root_ / "data"));

    int16_t created = CreateGameFile("made.txt", "wb", false);
    ASSERT_GT(created, 0);
    CloseGameFile(created);
    EXPECT_TRUE(fs::exists(root_ / "data" / "made.txt"));
    EXPECT_FALSE(fs::exists(root_ / "program" / "made.txt"));
}

TEST_F(FileSlotsTest, FolderTextIsUsedExactlyAndNamesAreFoundInAnyCase) {
    // Without a final separator the folder's last name runs into the file name.
    std::string folder = ProgramForm(root_ / "data");
    // ProgramForm ends a folder with a separator. Without it, the folder text ending in "data" and
    // the name "x.txt" join to "datax.txt", a file beside the folder.
    folder.pop_back();
    SetDataFolder(folder.c_str());
    std::ofstream(root_ / "datax.txt", std::ios::binary) << "joined";
    EXPECT_EQ(ReadSlot(OpenGameFile("x.txt", "rb")), "joined");

    Write("program", "GRAPHICS.DAT", "upper");
    EXPECT_EQ(ReadSlot(OpenGameFile("graphics.dat", "rb")), "upper");
    // An empty name is refused; otherwise the joined path would be the folder itself.
    EXPECT_EQ(OpenGameFile("", "rb"), -1);
}

TEST_F(FileSlotsTest, SixSlotsThenTooManyFilesOpen) {
    Write("program", "f.txt", "x");
    // Slots are handed out in order from 1 to 6, and the same file may be open in several of them
    // at once.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(OpenGameFile("f.txt", "rb"), i);
    EXPECT_EQ(OpenGameFile("f.txt", "rb"), -1);
    EXPECT_EQ(CreateGameFile("g.txt", "wb", true), -1);
    const auto& boxes = HeadlessBoxLog();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "System Error  141\nToo many files open");
    EXPECT_EQ(boxes[1].text, "System Error  141\nToo many files open");
    // The lack of a slot is noticed before the file is made, so a refused creation leaves nothing
    // on disk.
    EXPECT_FALSE(fs::exists(root_ / "program" / "g.txt"));

    // A closed slot is handed out again; slot 0 never is.
    EXPECT_EQ(CloseGameFile(4), 0);
    // Closing a slot that is already free reports -1 and does no harm to the others.
    EXPECT_EQ(CloseGameFile(4), -1);
    ResetRoutineEngine();
    EXPECT_EQ(OpenGameFile("f.txt", "rb"), 4);
}

TEST_F(FileSlotsTest, FreeAndOutOfRangeSlotsHaveNoFile) {
    char buffer[4] = {1, 2, 3, 4};
    // Covers a negative number, the reserved 0, a free slot inside the range, the first number
    // past the end, and one far outside.
    for (int16_t slot : {int16_t{-1}, int16_t{0}, int16_t{3}, int16_t{7}, int16_t{300}}) {
        EXPECT_EQ(ReadGameFile(slot, 4, buffer), -1) << slot;
        EXPECT_EQ(WriteGameFile(slot, 4, buffer), -1) << slot;
        EXPECT_EQ(SeekGameFile(0, slot, 0), -1) << slot;
        EXPECT_EQ(GetsGameFile(buffer, 4, slot), nullptr) << slot;
        EXPECT_EQ(GetSlotFile(slot), nullptr) << slot;
        EXPECT_EQ(GetSlotPath(slot), nullptr) << slot;
        EXPECT_EQ(GetFileSlot(slot), nullptr) << slot;
        EXPECT_EQ(CloseGameFile(slot), -1) << slot;
        EXPECT_EQ(GetSlotLastWriteTime(slot), 0u) << slot;
    }
    // A refused read leaves the caller's buffer untouched, and none of these calls raises an error
    // box.
    EXPECT_EQ(buffer[0], 1);
    EXPECT_TRUE(HeadlessBoxLog().empty());
}

TEST_F(FileSlotsTest, CreateFailureStopsOnlyWhenAsked) {
    SetDataFolder(ProgramForm(root_ / "missing" / "deeper").c_str());
    // The last argument decides whether a failure shows a system error. The result is -1 either
    // way, so callers passing false must check it.
    EXPECT_EQ(CreateGameFile("x.dat", "wb", false), -1);
    EXPECT_TRUE(HeadlessBoxLog().empty());
    EXPECT_EQ(CreateGameFile("x.dat", "wb", true), -1);
    ASSERT_EQ(HeadlessBoxLog().size(), 1u);
    EXPECT_EQ(HeadlessBoxLog()[0].text, "System Error  0\nCannot create x.dat");
    // No other folder is tried for a new file.
    EXPECT_FALSE(fs::exists(root_ / "program" / "x.dat"));
}

TEST_F(FileSlotsTest, ScrambledWritesKeepTheCallersBufferAndReadBackPlain) {
    const uint8_t key[] = {0x42, 0x24};
    BuildScrambleTable(key, 2);
    std::vector<uint8_t> plain(9000);
    // The cast keeps the low byte, so the values wrap: index 20 gives 260, stored as 4.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 13);

    int16_t out = CreateGameFile("s.dat", "wb", false);
    ASSERT_GT(out, 0);
    // Set before the first write, so that the whole file is scrambled from position 0.
    GetFileSlot(out)->scrambled = 1;
    std::vector<uint8_t> buffer = plain;
    EXPECT_EQ(WriteGameFile(out, 5000, buffer.data()), 5000);
    // The second write continues at file position 5000, and the table position must continue with
    // it. Starting again at 0 would garble the bytes from there on.
    EXPECT_EQ(WriteGameFile(out, 4000, buffer.data() + 5000), 4000);
    // The caller's data is unchanged after both writes, so it can be used again or written
    // elsewhere.
    EXPECT_EQ(buffer, plain);
    CloseGameFile(out);

    // Stored bytes are the plain bytes XOR the table by position.
    std::string stored = ReadAll(root_ / "program" / "s.dat");
    ASSERT_EQ(stored.size(), plain.size());
    for (size_t i : {size_t{0}, size_t{8191}, size_t{8192}, size_t{8999}}) {
        // The table repeats after kScrambleTableSize bytes, so the remainder of the position picks
        // the byte. The chosen indexes cover the start, the end and two neighbours around 8192.
        EXPECT_EQ(static_cast<uint8_t>(stored[i]),
                  plain[i] ^ ScrambleTable.table[i % kScrambleTableSize]);
    }

    // The piece size must not affect the result. With pieces of 7, 1285 reads give 8995 bytes, the
    // next gives the last 5, and the one after that ends the loop.
    for (int piece : {1, 7, 1000, 9000}) {
        int16_t in = OpenGameFile("s.dat", "rb");
        ASSERT_GT(in, 0);
        EXPECT_EQ(GetFileSlot(in)->scrambled, 0);  // a slot taken again starts unscrambled
        GetFileSlot(in)->scrambled = 1;
        std::vector<uint8_t> read(plain.size() + 10);
        size_t at = 0;
        for (;;) {
            int32_t n = ReadGameFile(in, piece, read.data() + at);
            if (n <= 0) break;
            at += n;
        }
        read.resize(at);
        EXPECT_EQ(read, plain) << "pieces of " << piece;
        CloseGameFile(in);
    }
}

TEST_F(FileSlotsTest, StartFileScramblingUsesTheTwoStageKeying) {
    const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // XOR with zero leaves the other operand, so a file of zero bytes reads back as the table
    // itself.
    Write("program", "h.dat", std::string(16, '\0'));
    int16_t slot = OpenGameFile("h.dat", "rb");
    StartFileScrambling(slot, key, 8);
    EXPECT_EQ(GetFileSlot(slot)->scrambled, 1);
    uint8_t read[16];
    ASSERT_EQ(ReadGameFile(slot, 16, read), 16);
    // The table is shared, so it is rebuilt from the same key to get the expected bytes
    // independently of StartFileScrambling.
    BuildTwoStageScrambleTable(key, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(read[i], ScrambleTable.table[i]);
}

TEST_F(FileSlotsTest, SeekLinesAndLastWriteTime) {
    // The lines take 5, 4 and 14 bytes, 23 in total, which is the position expected at the end.
    Write("program", "t.txt", "one\r\ntwo\nthree-is-long\n");
    int16_t slot = OpenGameFile("t.txt", "r");
    char line[8];
    ASSERT_NE(GetsGameFile(line, sizeof line, slot), nullptr);
    // The carriage return is dropped from the returned line but still counts in the file position,
    // which is 5 and not 4.
    EXPECT_STREQ(line, "one\n");
    EXPECT_EQ(SeekGameFile(0, slot, 1), 5);
    ASSERT_NE(GetsGameFile(line, sizeof line, slot), nullptr);
    EXPECT_STREQ(line, "two\n");
    ASSERT_NE(GetsGameFile(line, sizeof line, slot), nullptr);
    EXPECT_STREQ(line, "three-i");  // at most size - 1 characters
    // The last argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
    // The result is the new position, so an offset of 0 from origin 1 simply asks where the file
    // stands. Another origin, or a target before the start, gives -1.
    EXPECT_EQ(SeekGameFile(0, slot, 2), 23);
    EXPECT_EQ(GetsGameFile(line, sizeof line, slot), nullptr);
    EXPECT_EQ(SeekGameFile(2, slot, 0), 2);
    EXPECT_EQ(SeekGameFile(0, slot, 3), -1);
    EXPECT_EQ(SeekGameFile(-100, slot, 0), -1);

    uint64_t time = GetSlotLastWriteTime(slot);
    EXPECT_NE(time, 0u);
    EXPECT_EQ(time, PlatformLastWriteTime(ProgramForm(root_ / "program") + "t.txt"));
    int16_t created = CreateGameFile("c.txt", "w", false);
    // A created file reports 0 as its time, just as a free slot does.
    EXPECT_EQ(GetSlotLastWriteTime(created), 0u);
}

TEST_F(FileSlotsTest, DeleteAndRenameWorkInTheFirstFolder) {
    UseDataFolder();
    Write("data", "old.sav", "saved");
    Write("program", "old.sav", "program copy");
    // Both folders hold old.sav. Only the copy in the data folder is renamed, and the program's
    // copy stays.
    RenameGameFile("old.sav", "old.bak");
    EXPECT_EQ(ReadAll(root_ / "data" / "old.bak"), "saved");
    EXPECT_FALSE(fs::exists(root_ / "data" / "old.sav"));
    EXPECT_TRUE(fs::exists(root_ / "program" / "old.sav"));

    DeleteGameFile("old.bak");
    EXPECT_FALSE(fs::exists(root_ / "data" / "old.bak"));
    DeleteFileInFirstFolder("old.sav");  // not in the first folder: nothing happens
    EXPECT_TRUE(fs::exists(root_ / "program" / "old.sav"));
}

TEST_F(FileSlotsTest, OwnersForgetClosedSlots) {
    Write("program", "f.txt", "x");
    // Registration keeps the addresses of these variables. They are static because nothing
    // unregisters them, and addresses of locals would dangle once the test returned.
    static int16_t ownerA = -1;
    static int32_t ownerB = -1;
    RegisterSlotOwner(&ownerA);
    RegisterSlotOwner32(&ownerB);
    ownerA = OpenGameFile("f.txt", "rb");
    ownerB = OpenGameFile("f.txt", "rb");
    int16_t other = OpenGameFile("f.txt", "rb");
    // Closing slot 3 must leave the owners of 1 and 2 alone: an owner is reset only when the
    // number it holds is closed.
    CloseGameFile(other);
    EXPECT_EQ(ownerA, 1);
    EXPECT_EQ(ownerB, 2);
    CloseGameFile(1);
    EXPECT_EQ(ownerA, -1);
    EXPECT_EQ(ownerB, 2);
    CloseAllFileSlots();
    EXPECT_EQ(ownerB, -1);
    EXPECT_EQ(GetSlotFile(2), nullptr);
}

TEST_F(FileSlotsTest, DigestIsMd5OfTheRestOfTheFileAndRewinds) {
    Write("program", "abc.bin", "abc");
    int16_t slot = OpenGameFile("abc.bin", "rb");
    uint32_t first = 0, second = 0;
    ComputeFileDigest(slot, &first, &second);
    // MD5("abc") = 90 01 50 98 3c d2 4f b0 ...
    EXPECT_EQ(first, 0x98500190u);
    EXPECT_EQ(second, 0xb04fd23cu);
    EXPECT_EQ(SeekGameFile(0, slot, 1), 0);

    // From the current position on; MD5("bc") = 53 60 af 35 ...
    SeekGameFile(1, slot, 0);
    ComputeFileDigest(slot, &first, &second);
    EXPECT_EQ(first, 0x35af6053u);
    // The file is left at position 0, not at 1 where the digest began, so a caller that needs the
    // old position must seek back.
    EXPECT_EQ(SeekGameFile(0, slot, 1), 0);

    // Many 1000-byte pieces, straight from the stream even when the slot is scrambled:
    // MD5 of a million 'a' = 77 07 d6 ae 4e 02 7c 70 ...
    Write("program", "million.bin", std::string(1000000, 'a'));
    int16_t big = OpenGameFile("million.bin", "rb");
    GetFileSlot(big)->scrambled = 1;
    ComputeFileDigest(big, &first, &second);
    EXPECT_EQ(first, 0xaed60777u);
    EXPECT_EQ(second, 0x707c024eu);

    uint32_t a = 5, b = 6;
    ComputeFileDigest(6, &a, &b);  // a free slot changes nothing
    EXPECT_EQ(a, 5u);
    EXPECT_EQ(b, 6u);
}

TEST_F(FileSlotsTest, TimerTraceNamesEveryOpenedPath) {
    Write("program", "f.txt", "x");
    ASSERT_TRUE(OpenTraceFile());
    // Set only after the trace file is open, and by hand, so opening that file adds no line of its
    // own.
    TimerTrace = 1;
    int16_t slot = OpenGameFile("f.txt", "rb");
    EXPECT_EQ(OpenGameFile("absent.txt", "rb"), -1);
    TimerTrace = 0;
    CloseGameFile(slot);
    CloseTraceFile();
    // Only the successful open is listed, with its full path. The failed one leaves no line.
    EXPECT_EQ(ReadAll(root_ / "program" / "TRACE000.txt"),
              "Opened " + ProgramForm(root_ / "program") + "f.txt\n");
}

TEST_F(FileSlotsTest, TheRecordLogAndThePlaybackForgetTheirSlotsWhenAllClose) {
    Write("program", "f.txt", "x");
    GlobalRecordLog.slot = OpenGameFile("f.txt", "rb");
    GlobalPlayback.slot = OpenGameFile("f.txt", "rb");
    ASSERT_EQ(GlobalRecordLog.slot, 1);
    ASSERT_EQ(GlobalPlayback.slot, 2);
    CloseAllFileSlots();  // as when a game's data is freed
    EXPECT_EQ(GlobalRecordLog.slot, -1);
    EXPECT_EQ(GlobalPlayback.slot, -1);
    EXPECT_FALSE(RecordingActive());
    EXPECT_FALSE(PlaybackFileIsOpen());

    // A file that takes the slot again is not written by the log.
    int16_t save = CreateGameFile("save.dat", "wb", false);
    // The new file gets slot 1, the number the record log held before. Had the log kept it, the
    // event below would end up inside save.dat.
    ASSERT_EQ(save, 1);
    RecordEvent(&GlobalRecordLog, RecordedEvent{5, 6, 7});
    CloseGameFile(save);
    EXPECT_EQ(ReadAll(root_ / "program" / "save.dat"), "");
}
