// The compact coded form of a dungeon body: an 8-byte head (0x8104, the expanded size, a word
// kept for the save header), a 20-byte dictionary of frequent byte values and a stream of bit
// codes in big-endian words, most significant bit first:
//   0 nn       -> d[nn]          (n = 0-3)
//   10 nnnn    -> d[4 + nnnn]    (n = 0-15)
//   11 bbbbbbbb -> the byte b
#pragma once

#include <cstdint>

constexpr uint16_t kCompressedSignature = 0x8104;
constexpr int kCompressedDungeonHeadSize = 8;
constexpr int kCompressedDictionarySize = 20;
constexpr uint32_t kMaxExpandedSize = 65535;

// The bit reader: shifts the next n bits (1-16) of the stream into `code`, loading the next
// big-endian word when the current one runs out. False when the stream has ended.
struct PackedBitReader {
    const uint8_t* words;
    int32_t wordCount;
    int32_t nextWord;
    uint16_t current;
    int bitsLeft;
};
bool TakeStreamBits(PackedBitReader* reader, int n, uint32_t* code);

// Expands `input` (the dictionary followed by the code stream, `inputSize` bytes) into exactly
// `size` bytes of `output`. False when the input is too short for the dictionary or the stream
// ends before `size` bytes came out; the output is then incomplete.
bool ExpandPackedBytes(const uint8_t* input, int32_t inputSize, uint8_t* output, uint32_t size);
