/*
 * Pins the exact results of the low-level runtime helpers: random draws, string and memory
 * routines, values split into 16-bit halves, growable text, name lists and allocation. The draw
 * tests set d.RandomNumber directly, call a helper, then read back the state and RandomDrawCount;
 * they compare absolute counts, so each needs the count to be zero when it starts. The memory
 * tests surround the written bytes with known values, so a stray write shows as well as a missing
 * one. Running out of memory ends the process, so that case runs in a child process and is judged
 * by its exit code and stderr.
 */
#include "runtime/helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dungeon/keyed_store.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "script/dsa_definitions.h"
#include "tests/support/runtime_fixture.h"

namespace {

using HelpersTest = RuntimeTest;

// Each draw steps the state to state * 3141592621 + 11 modulo 2^32 and returns the new state
// shifted right by 8. From 0 the state becomes 11, which gives 0; from 11 it becomes 197780474,
// which gives 772579.
TEST_F(HelpersTest, GameGeneratorSequenceFromStateZero) {
    d.RandomNumber = 0;
    const uint32_t states[] = {11, 197780474, 298823421, 1190727812};
    const uint32_t values[] = {0, 772579, 1167278, 4651280};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Random24(), values[i]);
        EXPECT_EQ(d.RandomNumber, states[i]);
    }
    EXPECT_EQ(RandomDrawCount, 4u);
}

TEST_F(HelpersTest, SmallDrawsTakeTheirBitsFromTheNewState) {
    // After state 11 the next state is 197780474: bits 8.. are 772579 (odd, low bits 3).
    d.RandomNumber = 11;
    EXPECT_EQ(RandomBit(), 1u);
    d.RandomNumber = 11;
    EXPECT_EQ(Random0To3(), 3u);
    d.RandomNumber = 197780474;  // next 298823421: bits 8.. are 1167278 (low bits 2)
    EXPECT_EQ(RandomBit(), 0u);
    d.RandomNumber = 197780474;
    EXPECT_EQ(Random0To3(), 2u);
    EXPECT_EQ(RandomDrawCount, 4u);
}

TEST_F(HelpersTest, RandomBelowDrawsOnlyForAPositiveBound) {
    d.RandomNumber = 5;
    EXPECT_EQ(RandomBelow(0), 0u);
    EXPECT_EQ(RandomDrawCount, 0u);
    EXPECT_EQ(d.RandomNumber, 5u);
    // A bound of 1 can only give 0 but still uses up a draw, so the state moves on, unlike with a
    // bound of 0.
    EXPECT_EQ(RandomBelow(1), 0u);
    EXPECT_EQ(RandomDrawCount, 1u);
    d.RandomNumber = 11;  // next value 772579: low 16 bits 0xC9E3 = 51683
    EXPECT_EQ(RandomBelow(1000), 51683u % 1000);
    // The step written as a subtraction: 1153374675 is 2^32 minus the multiplier. From 0xFFFFFFFF,
    // which is -1 modulo 2^32, the result is 1153374675 + 11 = 1153374686.
    EXPECT_EQ(AdvanceGenerator(0xFFFFFFFF), static_cast<uint32_t>(11 - 1153374675u * 0xFFFFFFFFu));
}

TEST_F(HelpersTest, DrawingGeneratorStartsAt12345AndLeavesTheGameGeneratorAlone) {
    d.RandomNumber = 99;
    EXPECT_EQ(DrawingRandom(100), 52u);
    // One step of the same formula from 12345, kept in a seed of its own.
    EXPECT_EQ(DrawingSeed, 3701190672u);
    EXPECT_EQ(d.RandomNumber, 99u);
    EXPECT_EQ(RandomDrawCount, 0u);
}

// The arguments are lower bound, value, upper bound. The lower bound is tested first and its
// result is not checked against the upper one: with bounds 5 and 2, the value 3 gives 5, while 7
// passes the lower test and gives 2.
TEST_F(HelpersTest, ClampValueLowerBoundWins) {
    EXPECT_EQ(ClampValue(5, 3, 10), 5);
    EXPECT_EQ(ClampValue(5, 12, 10), 10);
    EXPECT_EQ(ClampValue(5, 3, 2), 5);
    EXPECT_EQ(ClampValue(5, 7, 2), 2);
    // The result is narrowed to 16 bits, so -40000 comes back as 25536.
    EXPECT_EQ(ClampValue(-40000, -50000, 0), static_cast<int16_t>(-40000));
    EXPECT_EQ(GetTwoBitField(0b11100100, 1), 1);
    // Field 15 is the top two bits; they come back as 3, without sign extension.
    EXPECT_EQ(GetTwoBitField(-1, 15), 3);
    EXPECT_EQ(Min(-1, 2), -1);
    EXPECT_EQ(Max(-1, 2), 2);
}

TEST_F(HelpersTest, StringHelpers) {
    EXPECT_EQ(CompareStrings("abc", "abc"), 0);
    // The result is the difference of the first bytes that differ, here the terminator against
    // 'c', not just a sign.
    EXPECT_EQ(CompareStrings("ab", "abc"), -'c');
    EXPECT_EQ(CompareStrings("\xF0", "a"), 0xF0 - 'a');  // bytes compare unsigned
    // Unlike strchr, a search for the terminator finds nothing.
    EXPECT_EQ(FindCharacter("hello", '\0'), nullptr);
    const char* text = "hello";
    EXPECT_EQ(FindCharacter(text, 'l'), text + 2);
    EXPECT_EQ(FindCharacter(text, 'z'), nullptr);
    EXPECT_EQ(StringLength("four"), 4);

    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    CopyStringN(buffer, "abcdef", 3);  // n runs out: no terminator
    EXPECT_EQ(std::string(buffer, 4), "abc#");
    CopyStringN(buffer, "xy", 5);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_EQ(buffer[3], '#');  // nothing written after the terminator
    AppendString(buffer, "zw");
    EXPECT_STREQ(buffer, "xyzw");
}

TEST_F(HelpersTest, StridedFillsAndWordCopies) {
    uint8_t bytes[16] = {};
    uint8_t* end = FillBytesStrided(bytes + 14, 3, 0xAA, -4);
    // The returned pointer is one stride beyond the last byte written: 14, 10 and 6 are filled, so
    // it stands at 2.
    EXPECT_EQ(end, bytes + 2);
    EXPECT_EQ(bytes[14], 0xAA);
    EXPECT_EQ(bytes[10], 0xAA);
    EXPECT_EQ(bytes[6], 0xAA);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[13], 0);

    uint8_t words[12] = {};
    // A stride of 5 bytes halves toward zero into two words (4 bytes).
    uint16_t* after = FillWordsStrided(words, 3, 0x1234, 5);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(after), words + 12);
    EXPECT_EQ(words[0], 0x34);
    EXPECT_EQ(words[1], 0x12);
    EXPECT_EQ(words[4], 0x34);
    EXPECT_EQ(words[8], 0x34);
    EXPECT_EQ(words[2], 0);
    // -3 halves toward zero into one word back.
    uint8_t back[6] = {};
    // Rounding down to two words back instead would put the third write four bytes before the
    // array.
    FillWordsStrided(back + 4, 3, 0xFFFF, -3);
    for (uint8_t b : back) EXPECT_EQ(b, 0xFF);

    const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    uint8_t target[8] = {};
    uint8_t* cursor = target;
    AppendWords(&cursor, source, 2);  // n + 1 words
    EXPECT_EQ(cursor, target + 6);
    EXPECT_EQ(std::memcmp(target, source, 6), 0);
    EXPECT_EQ(target[6], 0);

    uint8_t overlap[6] = {1, 2, 3, 4, 5, 6};
    // The source comes first and the target second. They overlap with the target higher, so a
    // plain forward copy would repeat 1, 2 over the whole array.
    MoveBlock(overlap, overlap + 2, 4);
    const uint8_t moved[6] = {1, 2, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(overlap, moved, 6), 0);
    ClearBytes(overlap, 3);
    EXPECT_EQ(overlap[2], 0);
    EXPECT_EQ(overlap[3], 2);
}

TEST_F(HelpersTest, IntsAndPointersInSixteenBitHalves) {
    uint8_t place[5] = {0xEE, 0, 0, 0, 0};
    StoreIntAsWords(place + 1, -2);  // unaligned on purpose
    // The low half is stored first, and each half low byte first.
    const uint8_t expected[5] = {0xEE, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(place, expected, 5), 0);
    EXPECT_EQ(LoadIntFromWords(place + 1), -2);
    StoreIntAsWords(place, 0x12345678);
    EXPECT_EQ(place[0], 0x78);
    EXPECT_EQ(place[2], 0x34);
    EXPECT_EQ(LoadRecordLong(place), 0x12345678);

    int a = 0, b = 0;
    uint8_t halves[4];
    StorePointerAsWords(halves, &a);
    EXPECT_EQ(LoadPointerFromWords(halves), &a);
    uint16_t words[2];
    StorePointerInWordArray(words, &b);
    EXPECT_EQ(LoadPointerFromWordArray(words), &b);
    int16_t shorts[2];
    StorePointerInShortArray(shorts, &b);
    EXPECT_EQ(LoadPointerFromWordArray(reinterpret_cast<uint16_t*>(shorts)), &b);
    EXPECT_EQ(PointerHandle(&a), PointerHandle(&a));
    EXPECT_NE(PointerHandle(&a), PointerHandle(&b));
    StorePointerAsWords(halves, nullptr);
    EXPECT_EQ(LoadIntFromWords(halves), 0);
    EXPECT_EQ(LoadPointerFromWords(halves), nullptr);
    // Kept before the release, because the lookup below must be made with the old handle.
    const uint32_t handleOfA = PointerHandle(&a);
    ReleasePointerHandle(&a);
    EXPECT_EQ(HandlePointer(handleOfA), nullptr);
    EXPECT_EQ(HandlePointer(0xFFFFFF), nullptr);
}

TEST_F(HelpersTest, ByteSwaps) {
    EXPECT_EQ(SwapBytes32(0x11223344), 0x44332211u);
    // Two zone records, then the end record (first word 0), then bytes never touched.
    uint8_t list[12 * 3 + 2] = {};
    // Counting from 1 keeps every word nonzero, so neither record can be taken for the end record.
    for (int i = 0; i < 24; ++i) list[i] = static_cast<uint8_t>(i + 1);
    list[36] = 0x12;
    list[37] = 0x34;
    SwapMouseZoneList(list);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[22], 24);
    EXPECT_EQ(list[23], 23);
    EXPECT_EQ(list[36], 0x12);
    // A list without its end record is swapped only within the size given.
    uint8_t unended[12];
    for (int i = 0; i < 12; ++i) unended[i] = 0x10 + i;
    // One 12-byte record does not fit in 11 bytes, so even its first word stays unswapped.
    SwapMouseZoneList(unended, 11);
    EXPECT_EQ(unended[0], 0x10);
}

TEST_F(HelpersTest, GrowableText) {
    char* text = nullptr;
    NewText(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    // The line break is written before a new line and only when the text is not empty, so the
    // first line gets none and appending an empty line leaves the text ending in a break.
    AppendTextLine(&text, "a");
    EXPECT_STREQ(text, "a");
    AppendTextLine(&text, "b");
    EXPECT_STREQ(text, "a\r\nb");
    AppendTextLine(&text, "");
    EXPECT_STREQ(text, "a\r\nb\r\n");
    FreeText(&text);
    EXPECT_EQ(text, nullptr);
}

TEST_F(HelpersTest, ListStringsCountTerminators) {
    const char names[] = "SWING\0CHOP\0\0THRUST";  // an empty name counts as a name
    // The size includes the literal's closing terminator; without it THRUST would be an
    // unterminated name, which reads as empty.
    SetAttackNameList(names, sizeof names);
    EXPECT_STREQ(GetListString(0), "SWING");
    EXPECT_STREQ(GetListString(1), "CHOP");
    EXPECT_STREQ(GetListString(2), "");
    EXPECT_STREQ(GetListString(3), "THRUST");
    EXPECT_STREQ(GetListString(0x100 + 1), "CHOP");  // low 8 bits
    EXPECT_STREQ(GetListString(255), "");
    EXPECT_STREQ(GetListString(4), "");  // past the end of the list
    EXPECT_STREQ(GetListString(40), "");
    const char unterminated[3] = {'A', 'B', 'C'};
    EXPECT_STREQ(GetListStringIn(unterminated, 3, 0), "");
    SetAttackNameList(nullptr, 0);
    EXPECT_STREQ(GetListString(0), "");
}

TEST_F(HelpersTest, AllocationNeverAnswersNull) {
    void* block = AllocOrDie(0);
    ASSERT_NE(block, nullptr);
    block = ReallocOrDie(block, 100, 7);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 100);
    FreeAndClear(block);
    EXPECT_EQ(block, nullptr);
    FreeMemory(nullptr);
    void* fresh = ReallocOrDie(nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    FreeMemory(fresh);
}

TEST_F(HelpersTest, TranslationsWithoutAFileLeaveTextsAsTheyAre) {
    EXPECT_STREQ(TranslateText("DUNGEON"), "DUNGEON");
    EXPECT_EQ(TranslateText(nullptr), nullptr);
    EXPECT_EQ(TranslationCount(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// Address sanitizer by default aborts on an impossible size instead of returning null, so the exit
// code expected below would not be reached.
#define QVF_HUGE_ALLOCATIONS_ABORT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVF_HUGE_ALLOCATIONS_ABORT 1
#endif
#endif

#ifndef QVF_HUGE_ALLOCATIONS_ABORT
// Writes the boxes shown so far to stderr as the process ends, for the death test to match.
void WriteBoxesAtExit() {
    for (const HeadlessBoxRecord& box : HeadlessBoxLog()) {
        std::fprintf(stderr, "[%s|%s]\n", box.caption.c_str(), box.text.c_str());
    }
}

TEST_F(HelpersTest, AllocationFailureShowsBothBoxesAndEndsTheProgram) {
    // The statement runs in a child process, so its box log is lost to this one and has to travel
    // through stderr. The atexit handler runs only because the program ends through a normal exit,
    // here with code 3.
    EXPECT_EXIT(
        {
            std::atexit(WriteBoxesAtExit);
            AllocOrDie(SIZE_MAX - 16);
        },
        ::testing::ExitedWithCode(3),
        "\\[Fatal error\\|Cannot allocate memory\\]\n\\[Error\\|System Error  "
        "55990\nSystemError\\]");
    EXPECT_EXIT(
        {
            std::atexit(WriteBoxesAtExit);
            void* block = AllocOrDie(8);
            ReallocOrDie(block, SIZE_MAX - 16);
        },
        ::testing::ExitedWithCode(3), "\\[Fatal error\\|Cannot allocate memory\\]");
}
#endif

TEST_F(HelpersTest, GlobalObjectCleanUpEmptiesTheDSATable) {
    ASSERT_TRUE(SetDSA(3, NewDSADefinition()));
    ASSERT_TRUE(SetDSA(200, NewDSADefinition()));
    EXPECT_EQ(CountDSAs(), 2);
    // Both entries must go, although their numbers are far apart; constructing again afterwards
    // must give an empty table, not bring them back.
    DestroyGlobalObjects();
    EXPECT_EQ(CountDSAs(), 0);
    ConstructGlobalObjects();
    EXPECT_EQ(CountDSAs(), 0);
    EXPECT_EQ(KeyedStore.area, nullptr);
}

}  // namespace
