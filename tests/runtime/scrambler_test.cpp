#include "runtime/scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A second, plainly written form of the table build: an exchange of an index with itself
// zeroes the byte (as the three-XOR exchange does), any other exchange swaps through a
// temporary. With selfZeroes false it is the ordinary RC4 exchange.
std::vector<uint8_t> ReferenceTable(const std::vector<uint8_t>& key, bool selfZeroes = true) {
    std::vector<uint8_t> t(kScrambleTableSize);
    for (int i = 0; i < kScrambleTableSize; ++i) t[i] = static_cast<uint8_t>(i % 256);
    auto exchange = [&](int a, int b) {
        if (a == b) {
            if (selfZeroes) t[a] = 0;
        } else {
            uint8_t temporary = t[a];
            t[a] = t[b];
            t[b] = temporary;
        }
    };
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + t[i] + key[i % key.size()]) % 256;
        exchange(i, j);
    }
    int x = 0, y = 0;
    for (int i = 256; i < kScrambleTableSize; ++i) {
        x = (x + 1) % 256;
        y = (y + t[x]) % 256;
        exchange(x, y);
        t[i] = static_cast<uint8_t>(t[i] ^ t[(t[x] + t[y]) % 256]);
    }
    return t;
}

std::vector<uint8_t> CurrentTable() {
    return std::vector<uint8_t>(ScrambleTable.table, ScrambleTable.table + kScrambleTableSize);
}

}  // namespace

TEST(Scrambler, TableMatchesTheKeyScheduleForSeveralKeys) {
    const std::vector<std::vector<uint8_t>> keys = {
        {0x00}, {0x5A}, {0xFF, 0x01}, {1, 2, 3, 4, 5, 6, 7, 8}, {0x3C, 0xA7, 0x19, 0xE2, 0x6D}};
    for (const auto& key : keys) {
        BuildScrambleTable(key.data(), static_cast<int>(key.size()));
        EXPECT_EQ(CurrentTable(), ReferenceTable(key)) << "key length " << key.size();
    }
}

TEST(Scrambler, ExchangeOfAnIndexWithItselfZeroesTheByte) {
    // Key 0: the first two schedule steps give j = 0 and then j = 1, exchanging S[0] and
    // S[1] with themselves; S[1] becomes 0, which the ordinary exchange would keep as 1.
    const std::vector<uint8_t> key = {0x00};
    BuildScrambleTable(key.data(), 1);
    EXPECT_EQ(CurrentTable(), ReferenceTable(key, true));
    EXPECT_NE(CurrentTable(), ReferenceTable(key, false));
    // The schedule loses values: S is no longer a permutation of 0..255.
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 256; ++i) ++seen[ScrambleTable.table[i]];
    EXPECT_NE(std::count(seen.begin(), seen.end(), 0), 0);
}

TEST(Scrambler, ScramblingTwiceRestoresAndPositionsWrapAt8192) {
    const uint8_t key[] = {0x12, 0x34, 0x56};
    BuildScrambleTable(key, 3);
    std::vector<uint8_t> plain(512);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);

    std::vector<uint8_t> a = plain;
    ScrambleBuffer(a.data(), 512, 0);
    EXPECT_NE(a, plain);
    std::vector<uint8_t> b = plain;
    ScrambleBuffer(b.data(), 512, 8192);
    EXPECT_EQ(a, b);  // position 8192 scrambles like position 0
    ScrambleBuffer(a.data(), 512, 0);
    EXPECT_EQ(a, plain);

    // A run across position 8191 goes on with T[0].
    uint8_t run[4] = {0, 0, 0, 0};
    ScrambleBuffer(run, 4, 8190);
    EXPECT_EQ(run[0], ScrambleTable.table[8190]);
    EXPECT_EQ(run[1], ScrambleTable.table[8191]);
    EXPECT_EQ(run[2], ScrambleTable.table[0]);
    EXPECT_EQ(run[3], ScrambleTable.table[1]);

    // Nothing happens for n <= 0.
    uint8_t untouched[2] = {9, 9};
    ScrambleBuffer(untouched, 0, 0);
    ScrambleBuffer(untouched, -5, 0);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(untouched[1], 9);
}

TEST(Scrambler, PiecesOfAnySizeDescrambleLikeTheWhole) {
    const uint8_t key[] = {0x77};
    BuildScrambleTable(key, 1);
    std::vector<uint8_t> plain(9000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i ^ (i >> 8));
    std::vector<uint8_t> stored = plain;
    ScrambleBuffer(stored.data(), static_cast<int32_t>(stored.size()), 0);

    for (int piece : {1, 3, 1000, 4097, 8192}) {
        std::vector<uint8_t> read = stored;
        for (size_t at = 0; at < read.size(); at += piece) {
            int n = static_cast<int>(std::min<size_t>(piece, read.size() - at));
            ScrambleBuffer(read.data() + at, n, static_cast<int64_t>(at));
        }
        EXPECT_EQ(read, plain) << "pieces of " << piece;
    }
}

TEST(Scrambler, TwoStageKeyingBuildsFromTheScrambledConstant) {
    const uint8_t key[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    BuildTwoStageScrambleTable(key, 8);
    std::vector<uint8_t> twoStage = CurrentTable();

    std::vector<uint8_t> first = ReferenceTable(std::vector<uint8_t>(key, key + 8));
    std::vector<uint8_t> mixed(kSecondStageConstant, kSecondStageConstant + 5);
    for (int i = 0; i < 5; ++i) mixed[i] ^= first[i];
    EXPECT_EQ(twoStage, ReferenceTable(mixed));
}

TEST(Scrambler, FixedTableBytesOfKnownKeys) {
    // Bytes worked out apart from the code: the start of T (the generator's final state),
    // the start of the output part and its last bytes, and the indices left behind.
    struct Case {
        std::vector<uint8_t> key;
        uint8_t head[8];
        uint8_t output[8];
        uint8_t tail[8];
        uint8_t y;
    };
    const Case cases[] = {
        {{0x5A},
         {0x64, 0xE4, 0x3D, 0xE5, 0x0E, 0x00, 0xA1, 0xDE},
         {0xA5, 0xE5, 0x82, 0x40, 0x60, 0x1C, 0x13, 0xCC},
         {0x9B, 0xA8, 0x37, 0xCF, 0x41, 0x42, 0x87, 0x14},
         118},
        {{0x00},
         {0x45, 0xC4, 0xCE, 0xF1, 0xAE, 0xE5, 0x2F, 0x0F},
         {0xDE, 0x19, 0x8B, 0x42, 0xA7, 0x32, 0x5B, 0x3D},
         {0x43, 0xB5, 0xE2, 0x25, 0x61, 0x4F, 0x06, 0xFF},
         44},
        {{1, 2, 3, 4, 5, 6, 7, 8},
         {0x6B, 0xA9, 0x07, 0x3C, 0xBF, 0x5B, 0x71, 0x00},
         {0x97, 0xAA, 0x88, 0x18, 0xF4, 0xAA, 0xBF, 0x66},
         {0x6F, 0x1E, 0xB4, 0x3F, 0xFD, 0xDA, 0x50, 0x15},
         63},
    };
    for (const Case& c : cases) {
        BuildScrambleTable(c.key.data(), static_cast<int>(c.key.size()));
        const uint8_t* t = ScrambleTable.table;
        EXPECT_EQ(std::vector<uint8_t>(t, t + 8), std::vector<uint8_t>(c.head, c.head + 8))
            << "key length " << c.key.size();
        EXPECT_EQ(std::vector<uint8_t>(t + 256, t + 264),
                  std::vector<uint8_t>(c.output, c.output + 8));
        EXPECT_EQ(std::vector<uint8_t>(t + 8184, t + 8192),
                  std::vector<uint8_t>(c.tail, c.tail + 8));
        EXPECT_EQ(ScrambleTable.x, 0);  // 7936 output steps bring x round to 0
        EXPECT_EQ(ScrambleTable.y, c.y);
    }

    // The two-stage keying of the key 1..8 with the built-in second-stage constant.
    const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8};
    BuildTwoStageScrambleTable(key, 8);
    const std::vector<uint8_t> expected = {0x00, 0x22, 0x83, 0xFF, 0x63, 0x00, 0x18, 0x1E};
    EXPECT_EQ(std::vector<uint8_t>(ScrambleTable.table, ScrambleTable.table + 8), expected);
}
