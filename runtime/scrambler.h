// The file scrambler: a keystream table of 8192 bytes, built from a key by an RC4-family
// generator, combined by XOR with each byte of a file according to the byte's position.
// Scrambled saved games, scrambled dungeons and the enciphered hint index all use it; a file
// slot marked scrambled applies it on every read and write.
#pragma once

#include <cstdint>

constexpr int kScrambleTableSize = 8192;

struct ScrambleTableState {
    uint8_t table[kScrambleTableSize];  // T; T[0..255] is also the generator's state S
    uint8_t x;
    uint8_t y;
};

// The one program-wide table. It keeps the keying last built until it is built again.
extern ScrambleTableState ScrambleTable;

// The key of scrambled saved games and dungeons (one byte, the same for every writer and
// reader).
constexpr uint8_t kScrambledGameKey[1] = {0x5A};
constexpr int kScrambledGameKeyLength = 1;

// The constant that the second stage of StartFileScrambling mixes into its key schedule.
constexpr uint8_t kSecondStageConstant[5] = {0x3C, 0xA7, 0x19, 0xE2, 0x6D};
constexpr int kSecondStageConstantLength = 5;

// Rebuilds T, x and y from the key (keyLength 1 or more; a shorter key or no key builds
// from the single byte 0).
void BuildScrambleTable(const uint8_t* key, int keyLength);

// XORs the n bytes of the buffer with T[(position + k) mod 8192]; applying it twice with the
// same position restores the buffer. Nothing happens for n <= 0.
void ScrambleBuffer(void* buffer, int32_t n, int64_t position);

// The two-stage keying used by StartFileScrambling: the table from the key, then the
// second-stage constant scrambled at position 0, then the table from those five bytes.
void BuildTwoStageScrambleTable(const uint8_t* key, int keyLength);
