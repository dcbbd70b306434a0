/*
 * Checks the saved-game format from single words up to whole files. BuildSaveHeader and
 * CaptureSavedBlocks turn the global state `d` into a SavedBlocks, WriteSavedBlocks sends that to
 * a stream, and ReadSavedBlocks fills a second SavedBlocks to compare. `d` holds pointers into
 * arrays owned by the test, so FillSavedState must run before a capture and ClearGameState before
 * those arrays go away. Bytes altered after writing must fail the sums; values altered between
 * capture and write carry good sums and must fail the value checks.
 */
#include "dungeon/save_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "tests/support/database_fixture.h"
#include "tests/support/replay_folder.h"

namespace {

// The running key starts at the given key and grows by the number of words left. With key 0 and
// two words, word 0 is XORed with 0 and stays 1, then the key becomes 2 and word 1 turns into 2 ^
// 2 = 0. The returned sum takes in the words before and after: (1 + 2) + (1 + 0) = 4.
TEST(SaveFormat, DescrambleWordsOfTwoWords) {
    uint8_t block[4] = {0, 1, 0, 2};
    EXPECT_EQ(DescrambleWords(block, 0, 2), 4);
    EXPECT_EQ(ReadBE16(block), 1);
    EXPECT_EQ(ReadBE16(block + 2), 0);
}

// XOR with the same key sequence undoes itself, so one routine both scrambles and descrambles. The
// sum must be the same in both directions, or a reader could not confirm what the writer stored.
TEST(SaveFormat, DescrambleWordsTwiceRestoresWithTheSameSum) {
    std::mt19937 random(7);
    uint8_t block[300], original[300];
    for (uint8_t& b : block) b = static_cast<uint8_t>(random());
    std::memcpy(original, block, sizeof block);
    for (uint16_t key : {uint16_t{0}, uint16_t{0x1234}, uint16_t{0xFFFF}}) {
        const int32_t check = ComputeBlockChecksum(block, key, 150);
        const int32_t first = DescrambleWords(block, key, 150);
        // Key 0 leaves the first word as it is, but the running key has moved on by the second, so
        // even that key must change the block.
        EXPECT_NE(std::memcmp(block, original, sizeof block), 0);
        const int32_t second = DescrambleWords(block, key, 150);
        EXPECT_EQ(first, second);
        EXPECT_EQ(static_cast<uint16_t>(first), static_cast<uint16_t>(check));
        EXPECT_EQ(std::memcmp(block, original, sizeof block), 0);
    }
}

// A header as written: plain words 128-255 with known values.
void MakePlainHeader(uint8_t* header) {
    std::memset(header, 0, kSaveHeaderBytes);
    // The values wrap at 16 bits: word 128 is 128 * 257 + 3 = 32899, while word 255 is 65538,
    // stored as 2. The sum in the header test is therefore taken over words of very different
    // sizes.
    for (int w = 128; w < 256; ++w) WriteBE16(header + 2 * w, static_cast<uint16_t>(w * 257 + 3));
}

// The first half of the header guards the second. Word 127 must equal the 16-bit sum of the plain
// words 128-255 XORed with a fold of words 0-126. The writer leaves words 0-126 at zero, which
// makes the fold 0 and word 127 the bare sum.
TEST(SaveFormat, WrittenHeaderLayoutAndFold) {
    uint8_t header[kSaveHeaderBytes];
    MakePlainHeader(header);
    uint8_t plain[kSaveHeaderBytes];
    // WriteSaveHeader takes a header it may change, so the expected values come from a separate
    // copy.
    std::memcpy(plain, header, sizeof plain);
    MemorySaveBuffer file;
    ASSERT_TRUE(WriteSaveHeader(MemorySaveStream(&file), header));
    ASSERT_EQ(file.bytes.size(), 512u);
    const uint8_t* stored = file.bytes.data();
    for (int w = 0; w < 127; ++w) ASSERT_EQ(ReadBE16(stored + 2 * w), 0) << w;
    uint16_t sum = 0;
    for (int w = 128; w < 256; ++w) sum = static_cast<uint16_t>(sum + ReadBE16(plain + 2 * w));
    EXPECT_EQ(ReadBE16(stored + 254), sum);
    // The key grows by 128, then 127, then 126 as the words left run down: 0, 128, 255, 381.
    const uint16_t keys[] = {0, 128, 255, 381};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadBE16(stored + 256 + 2 * i),
                  static_cast<uint16_t>(ReadBE16(plain + 256 + 2 * i) ^ keys[i]));
    }
    EXPECT_EQ(std::memcmp(header + 256, plain + 256, 256), 0);  // restored after writing

    uint8_t read[kSaveHeaderBytes];
    MemorySaveBuffer again{file.bytes};
    ASSERT_TRUE(ReadSaveHeaderBlock(MemorySaveStream(&again), read));
    EXPECT_EQ(std::memcmp(read + 256, plain + 256, 256), 0);

    MemorySaveBuffer damaged{file.bytes};
    // Byte 11 is the low byte of big-endian word 5. The fold is no longer 0, so word 127 does not
    // match although the second half is intact.
    damaged.bytes[11] ^= 0x40;  // word 5
    EXPECT_FALSE(ReadSaveHeaderBlock(MemorySaveStream(&damaged), read));
    MemorySaveBuffer changed{file.bytes};
    // Byte 400 is the high byte of word 200. Flipping its lowest bit moves the plain sum by 256
    // while the first half stays as written.
    changed.bytes[400] ^= 1;
    EXPECT_FALSE(ReadSaveHeaderBlock(MemorySaveStream(&changed), read));
    MemorySaveBuffer shortFile{std::vector<uint8_t>(file.bytes.begin(), file.bytes.end() - 1)};
    EXPECT_FALSE(ReadSaveHeaderBlock(MemorySaveStream(&shortFile), read));
}

// A reader that insisted on zeros in words 0-126 would pass the test above but refuse headers that
// are valid by the fold rule. This one is valid with words that are not zero.
TEST(SaveFormat, FoldAcceptsOtherWordsWhenWord127Balances) {
    uint8_t header[kSaveHeaderBytes];
    MakePlainHeader(header);
    MemorySaveBuffer file;
    ASSERT_TRUE(WriteSaveHeader(MemorySaveStream(&file), header));
    uint8_t* stored = file.bytes.data();
    // Words 0-3 = 5, 1, 2, 9: h = ((0 + 5) ^ 1) - 2) ^ 9 = 11 after the first group; the other
    // groups are 0 up to word 127, which must then be the sum XORed with 11.
    const uint16_t first[] = {5, 1, 2, 9};
    for (int i = 0; i < 4; ++i) WriteBE16(stored + 2 * i, first[i]);
    // Word 127 still holds the bare sum here, because the writer left the words before it at zero
    // and the second half has not been touched since.
    const uint16_t sum = ReadBE16(stored + 254);
    WriteBE16(stored + 254, static_cast<uint16_t>(sum ^ 11));
    uint8_t read[kSaveHeaderBytes];
    EXPECT_TRUE(ReadSaveHeaderBlock(MemorySaveStream(&file), read));
}

// A game state with everything the blocks hold set to varied values.
constexpr int kTimers = 137;
constexpr int kGroups = 60;
// The memory behind the timer and active-group pointers of `d`. `d` does not own it, so an
// instance must live as long as `d` points at it. With 10 bytes an entry and 2 a heap index, 137
// timers take 1370 and 274 bytes, the sizes that return in the file offsets below.
struct SavedArrays {
    uint8_t entries[kTimers * kTimerEntryBytes];
    int16_t heap[kTimers];
    uint8_t groups[kGroups * kActiveGroupBytes];
};

// Leaves `d` valid by the reader's own checks, so that a test can spoil one value and know what
// caused the refusal. The random generators have fixed seeds, which makes a failure repeatable.
void FillSavedState(SavedArrays* arrays) {
    uint8_t* entries = arrays->entries;
    int16_t* heap = arrays->heap;
    uint8_t* groups = arrays->groups;
    ClearGameState();
    std::mt19937 random(42);
    auto* party = reinterpret_cast<uint8_t*>(&d.Party);
    for (size_t i = 0; i < kPartyBlockBytes; ++i) party[i] = static_cast<uint8_t>(random());
    // Set after the random fill. Its four bytes differ, so a wrong byte order in a 32-bit skill
    // value cannot go unnoticed.
    d.Party.Champions[2].skills[19].experience = 0x01020304;
    for (int i = 0; i < kGroups * kActiveGroupBytes; ++i)
        groups[i] = static_cast<uint8_t>(random());
    std::memset(entries, 0, sizeof arrays->entries);
    const uint8_t types[] = {13, 48, 70, 1, 24, 49, 78, 5, 65, 60};
    for (int i = 0; i < 20; ++i) {
        uint8_t* e = entries + kTimerEntryBytes * i;
        // The low 24 bits are the time and the top byte is the level, here 7. Entry 0 lies in
        // memory as 56 34 12 07 and in the file as 07 12 34 56.
        WriteLE32(e, static_cast<uint32_t>(0x123456 + i) | (7u << 24));
        e[4] = types[i % 10];
        for (int b = 5; b < 10; ++b) e[b] = static_cast<uint8_t>(random());
    }
    // The first 20 heap places name slots 19 down to 0, once each. The rest hold 0x4242, far above
    // the last slot 136, so a reader that checked places beyond the timer count would refuse a
    // good save.
    for (int i = 0; i < kTimers; ++i) heap[i] = static_cast<int16_t>(i < 20 ? 19 - i : 0x4242);
    d.Time = 0x00ABCDEF;
    d.RandomNumber = 0xDEADBEEF;
    d.HandObject = 0x1234;
    d.ChampionCount = 4;
    d.PartyX = 10;
    d.PartyY = 11;
    d.PartyFacing = 2;
    d.PartyLevel = 3;
    d.LeaderIndex = 1;
    d.SpellCasterIndex = 3;
    d.timerCount = 20;
    d.firstFreeTimer = 20;
    d.timerCapacity = kTimers;
    d.timerEntries = entries;
    d.timerHeap = heap;
    d.ActiveGroups = groups;
    d.ActiveGroupCapacity = kGroups;
    d.ActiveGroupCount = 5;
    // A negative time shows whether the sign survives the trip through the file.
    d.LastMonsterAttackTime = -200;
    d.LastPartyMoveTime = 77;
    d.PartyMoveDelay = 1;
    d.DropDelay = 2;
    d.ThrowDirection = 3;
    d.GameIdentifier = 0x11223344;
    d.HeaderFormat = 2;
    d.HeaderByte300 = 1;
    d.DungeonIdentity = 13;
    for (int i = 0; i < kCarriedStateBytes; ++i) d.CarriedStateArea[i] = static_cast<uint8_t>(i);
}

class SavedGameTest : public ::testing::Test {
  protected:
    SavedArrays arrays;
    uint8_t* entries = arrays.entries;
    int16_t* heap = arrays.heap;
    uint8_t* groups = arrays.groups;

    void SetUp() override { FillSavedState(&arrays); }
    void TearDown() override { ClearGameState(); }  // `d` points at this fixture's arrays

    // Captures `d` and writes it to memory. `blocks` stays with the caller, so a test can compare
    // what was written with what is read. The check is an EXPECT because a gtest ASSERT cannot be
    // used in a function that returns a value.
    MemorySaveBuffer Write(SavedBlocks* blocks) {
        uint8_t header[kSaveHeaderBytes];
        BuildSaveHeader(header, true, 321);
        CaptureSavedBlocks(blocks, header);
        MemorySaveBuffer file;
        EXPECT_TRUE(WriteSavedBlocks(MemorySaveStream(&file), blocks));
        return file;
    }
};

TEST_F(SavedGameTest, FullStateWrittenAndReadBackIsIdentical) {
    SavedBlocks written;
    MemorySaveBuffer file = Write(&written);
    // Header, globals, active groups, party, timer entries and timer heap follow one another
    // without gaps: 512 + 128 + 960 + 3328 + 1370 + 274 = 6572 bytes.
    EXPECT_EQ(file.bytes.size(), 512u + 128 + kGroups * 16 + 3328 + 1370 + 274);

    SavedBlocks read;
    const char* problem = "not set";
    ASSERT_TRUE(ReadSavedBlocks(MemorySaveStream(&file), &read, &problem)) << problem;
    // It started as "not set", so a successful read must itself clear the pointer.
    EXPECT_EQ(problem, nullptr);
    EXPECT_EQ(std::memcmp(read.party.data(), &d.Party, kPartyBlockBytes), 0);
    EXPECT_EQ(std::memcmp(read.timerEntries.data(), entries, sizeof arrays.entries), 0);
    // Compares the full capacity of 137 places, so the filler beyond the 20 queued timers has to
    // be kept as well.
    EXPECT_EQ(std::memcmp(read.timerHeap.data(), heap, sizeof arrays.heap), 0);
    EXPECT_EQ(std::memcmp(read.activeGroups.data(), groups, sizeof arrays.groups), 0);
    EXPECT_EQ(std::memcmp(&read.globals, &written.globals, sizeof read.globals), 0);
    EXPECT_EQ(read.globals.time, 0x00ABCDEFu);
    EXPECT_EQ(read.globals.randomNumber, 0xDEADBEEFu);
    EXPECT_EQ(read.globals.lastMonsterAttackTime, -200);
    EXPECT_EQ(ReadLE32(read.header + kHeaderGameIdentifier), 0x11223344u);
    EXPECT_EQ(ReadLE32(read.header + kHeaderCommandCount), 321u);
    EXPECT_EQ(read.header[kHeaderCarriedState + 131], 131);
    // The writer hands its blocks back in memory order.
    EXPECT_EQ(std::memcmp(written.party.data(), &d.Party, kPartyBlockBytes), 0);
}

TEST_F(SavedGameTest, BlocksAreBigEndianInTheFile) {
    SavedBlocks written;
    MemorySaveBuffer file = Write(&written);
    // The first word of a block is XORed with its key, 0: plain file order shows through.
    const uint8_t* globals = file.bytes.data() + 512;
    EXPECT_EQ(globals[0], 0x00);  // Time 0x00ABCDEF, high byte first
    EXPECT_EQ(globals[1], 0xAB);
    // The blocks before the timers end at 512 + 128 + 960 + 3328 = 4928.
    const uint8_t* timers = file.bytes.data() + 512 + 128 + kGroups * 16 + 3328;
    EXPECT_EQ(timers[0], 7);  // the level byte first, then the time
    EXPECT_EQ(timers[1], 0x12);
}

// The blocks' sums count a word both as stored and as plain. Take the second word of the two-word
// example, key 2: flipping bit 1 turns the pair 2 and 0 into 0 and 2, and the total stays the
// same. Where the key bit is clear, both halves of the pair move together and the sum shows it.
TEST_F(SavedGameTest, DamagedBlockIsRefused) {
    SavedBlocks written;
    MemorySaveBuffer file = Write(&written);
    // The first word of every block, whose key is 0 (a bit flip where the running key has a
    // set bit leaves the format's sum unchanged, so later words are not a fair probe).
    const size_t groupsAt = 512 + 128, partyAt = groupsAt + kGroups * 16, timersAt = partyAt + 3328;
    // One offset in each block, at 512, 641, 1600, 4929 and 6298. The even ones hit the high byte
    // of a first word, the odd ones the low byte.
    const size_t offsets[] = {512, groupsAt + 1, partyAt, timersAt + 1, timersAt + 1370};
    for (size_t offset : offsets) {
        MemorySaveBuffer damaged{file.bytes};
        damaged.bytes[offset] ^= 0x10;
        SavedBlocks read;
        const char* problem = nullptr;
        EXPECT_FALSE(ReadSavedBlocks(MemorySaveStream(&damaged), &read, &problem)) << offset;
        EXPECT_NE(problem, nullptr);
    }
    // The last heap word is missing. The null argument below also shows that a caller may do
    // without the problem text.
    MemorySaveBuffer truncated{std::vector<uint8_t>(file.bytes.begin(), file.bytes.end() - 2)};
    SavedBlocks read;
    EXPECT_FALSE(ReadSavedBlocks(MemorySaveStream(&truncated), &read, nullptr));
}

// Each case spoils one field of a valid capture. The change comes before WriteSavedBlocks, so the
// sums are computed over the bad value and cannot be the reason for the refusal. Several values
// sit just past a limit: 5 champions, facing 4, first free timer 138 with a capacity of 137, 61
// groups in use out of 60.
TEST_F(SavedGameTest, HostileValuesAreRefusedEvenWithGoodSums) {
    struct Case {
        const char* name;
        void (*change)(SaveGlobals*);
    } cases[] = {
        {"champion count", [](SaveGlobals* g) { g->championCount = 5; }},
        {"leader", [](SaveGlobals* g) { g->leaderIndex = 4; }},
        {"spell caster", [](SaveGlobals* g) { g->spellCasterIndex = -2; }},
        {"timer capacity", [](SaveGlobals* g) { g->timerCapacity = 0; }},
        {"timer capacity", [](SaveGlobals* g) { g->timerCapacity = 30000; }},
        {"timer count", [](SaveGlobals* g) { g->timerCount = 200; }},
        {"first free timer", [](SaveGlobals* g) { g->firstFreeTimer = 138; }},
        {"first free timer", [](SaveGlobals* g) { g->firstFreeTimer = -1; }},
        {"first free timer is in use", [](SaveGlobals* g) { g->firstFreeTimer = 3; }},
        {"active groups in use", [](SaveGlobals* g) { g->activeGroupCount = 61; }},
        {"active-group capacity", [](SaveGlobals* g) { g->activeGroupCapacity = -1; }},
        {"party facing", [](SaveGlobals* g) { g->partyFacing = 4; }},
        {"party position", [](SaveGlobals* g) { g->partyX = -1; }},
    };
    for (const Case& c : cases) {
        SavedBlocks blocks;
        uint8_t header[kSaveHeaderBytes];
        BuildSaveHeader(header, false, 0);
        CaptureSavedBlocks(&blocks, header);
        c.change(&blocks.globals);
        MemorySaveBuffer file;
        ASSERT_TRUE(WriteSavedBlocks(MemorySaveStream(&file), &blocks));
        SavedBlocks read;
        const char* problem = nullptr;
        EXPECT_FALSE(ReadSavedBlocks(MemorySaveStream(&file), &read, &problem)) << c.name;
        ASSERT_NE(problem, nullptr);
        // The text must name the spoiled field; a refusal for some other reason would not prove
        // the check.
        EXPECT_STREQ(problem, c.name);
    }
}

TEST_F(SavedGameTest, FirstFreeTimerAtTheCapacityIsAccepted) {
    // The slots above the last growth all taken, as the queue leaves them before it grows again.
    SavedBlocks blocks;
    uint8_t header[kSaveHeaderBytes];
    BuildSaveHeader(header, false, 0);
    CaptureSavedBlocks(&blocks, header);
    // The highest slot is 136, so 137 means that no free slot is known. It is the largest value
    // accepted: 138 is refused in the test above. Slots 20 to 136 are in fact still empty here,
    // which the reader lets pass.
    blocks.globals.firstFreeTimer = kTimers;
    MemorySaveBuffer file;
    ASSERT_TRUE(WriteSavedBlocks(MemorySaveStream(&file), &blocks));
    SavedBlocks read;
    const char* problem = nullptr;
    EXPECT_TRUE(ReadSavedBlocks(MemorySaveStream(&file), &read, &problem)) << problem;
    EXPECT_EQ(read.globals.firstFreeTimer, kTimers);
}

TEST_F(SavedGameTest, BadHeapIsRefused) {
    const char* problem = nullptr;
    // The first index outside the 137 slots.
    heap[3] = 137;
    EXPECT_FALSE(CheckTimerHeap(entries, heap, 20, kTimers, &problem));
    EXPECT_STREQ(problem, "timer heap index");
    heap[3] = 25;  // a free slot
    EXPECT_FALSE(CheckTimerHeap(entries, heap, 20, kTimers, &problem));
    // heap[4] is 15, so slot 15 is now queued twice and slot 16 not at all. The count is still 20
    // and each index is valid alone, so it takes a comparison between places to see it.
    heap[3] = heap[4];
    EXPECT_FALSE(CheckTimerHeap(entries, heap, 20, kTimers, &problem));
    EXPECT_STREQ(problem, "timer queued twice");
}

// Has the replay folder but not the arrays of SavedGameTest, so its test fills and clears the
// state itself.
class SavedGameFileTest : public ReplayFolderTest {};

TEST_F(SavedGameFileTest, BlocksGoThroughTheGameFile) {
    SavedArrays arrays;
    FillSavedState(&arrays);
    uint8_t header[kSaveHeaderBytes];
    BuildSaveHeader(header, false, 9);
    SavedBlocks written;
    CaptureSavedBlocks(&written, header);
    // GameFileSaveStream takes no slot and works through d.GameFileSlot, so the slot must be
    // stored there before the stream is used. This must also follow FillSavedState, which clears
    // `d`.
    d.GameFileSlot = CreateGameFile("QVFGAME.DAT", "wb", false);
    ASSERT_GT(d.GameFileSlot, 0);
    ASSERT_TRUE(WriteSavedBlocks(GameFileSaveStream(), &written));
    CloseGameFile(d.GameFileSlot);
    d.GameFileSlot = OpenGameFile("QVFGAME.DAT", "rb");
    ASSERT_GT(d.GameFileSlot, 0);
    SavedBlocks read;
    const char* problem = nullptr;
    ASSERT_TRUE(ReadSavedBlocks(GameFileSaveStream(), &read, &problem)) << problem;
    CloseGameFile(d.GameFileSlot);
    EXPECT_EQ(read.party, written.party);
    EXPECT_EQ(read.timerEntries, written.timerEntries);
    EXPECT_EQ(read.globals.timerCapacity, kTimers);
    ClearGameState();  // `d` points at this test's arrays
}

using PartyPlacementTest = DatabaseTest;

// Coordinates count from 0, so on the 10x8 level (9, 7) is the last square, while x = 10 or y = 8
// is already outside. With three levels, 3 and -1 are reported as a bad level, not as a bad
// position.
TEST_F(PartyPlacementTest, PartyMustStandOnASquareOfAnExistingLevel) {
    BuildTestDungeon(DefaultFixtureLevels());  // 10x8, 12x6 and 8x8
    struct Case {
        int level, x, y;
        const char* problem;
    } cases[] = {
        {0, 0, 0, nullptr},           {0, 9, 7, nullptr},           {1, 11, 5, nullptr},
        {2, 7, 7, nullptr},           {0, 10, 0, "party position"}, {0, 0, 8, "party position"},
        {1, 11, 6, "party position"}, {2, 8, 0, "party position"},  {3, 0, 0, "party level"},
        {-1, 0, 0, "party level"},    {1, -1, 2, "party position"},
    };
    for (const Case& c : cases) {
        SaveGlobals g{};
        // The zero from `g{}` would be index entry 0 and not an empty hand. The champion count may
        // stay 0, which leaves no possessions to check.
        g.handObject = kRNnul;
        g.partyLevel = static_cast<int16_t>(c.level);
        g.partyX = static_cast<int16_t>(c.x);
        g.partyY = static_cast<int16_t>(c.y);
        const char* problem = "not set";
        EXPECT_EQ(CheckPartyPlacement(g, &problem), c.problem == nullptr)
            << c.level << " " << c.x << "," << c.y;
        if (c.problem == nullptr)
            EXPECT_EQ(problem, nullptr);
        else
            EXPECT_STREQ(problem, c.problem);
    }
    ResetTestDatabase();
    SaveGlobals g{};
    EXPECT_FALSE(CheckPartyPlacement(g, nullptr));  // no dungeon read: no level to stand on
}

TEST_F(PartyPlacementTest, HandAndPossessionsMustNameObjectsOfTheDungeon) {
    BuildTestDungeon(DefaultFixtureLevels());
    const RN object = NewTestObject(5);
    // Slots left at zero would name entry 0 and be refused, hiding the cases that follow.
    for (Champion& c : d.Party.Champions)
        for (RN& slot : c.slots) slot = kRNnul;
    SaveGlobals g{};
    g.handObject = object;
    g.championCount = 2;
    const char* problem = "not set";
    EXPECT_TRUE(CheckPartyPlacement(g, &problem));
    g.handObject = static_cast<RN>(object + 40);
    EXPECT_FALSE(CheckPartyPlacement(g, &problem));
    EXPECT_STREQ(problem, "object in hand");
    g.handObject = kRNnul;
    d.Party.Champions[1].slots[29] = object;
    EXPECT_TRUE(CheckPartyPlacement(g, &problem));
    d.Party.Champions[1].slots[29] = 0;  // entry 0 names no object
    EXPECT_FALSE(CheckPartyPlacement(g, &problem));
    EXPECT_STREQ(problem, "possession");
    // The bad slot of champion 1 is still there; with a count of 1 the check ends after champion
    // 0.
    g.championCount = 1;  // the slots of a champion not in the party are not read
    EXPECT_TRUE(CheckPartyPlacement(g, &problem));
}

// A capacity of 0 is valid, unlike -1 above. The file is shorter by 60 * 16 = 960 bytes, and the
// party must still be found right behind the globals.
TEST_F(SavedGameTest, SaveWithoutActiveGroupsSkipsTheEmptyBlock) {
    d.ActiveGroupCapacity = 0;
    d.ActiveGroupCount = 0;
    SavedBlocks written;
    MemorySaveBuffer file = Write(&written);
    EXPECT_EQ(file.bytes.size(), 512u + 128 + 3328 + 1370 + 274);
    SavedBlocks read;
    const char* problem = nullptr;
    ASSERT_TRUE(ReadSavedBlocks(MemorySaveStream(&file), &read, &problem)) << problem;
    EXPECT_TRUE(read.activeGroups.empty());
    EXPECT_EQ(std::memcmp(read.party.data(), &d.Party, kPartyBlockBytes), 0);
}

}  // namespace
