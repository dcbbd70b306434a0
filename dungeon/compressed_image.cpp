/*
 * Expands packed bytes by pulling bit codes out of big-endian words. ExpandPackedBytes drives the
 * loop and asks TakeStreamBits for each prefix bit and then its payload. TakeStreamBits refills
 * the shared reader through LoadWord, so the position carries over from one code to the next and a
 * code may straddle two words.
 */
#include "dungeon/compressed_image.h"

#include "runtime/bytes.h"

static bool LoadWord(PackedBitReader* reader) {
    if (reader->nextWord >= reader->wordCount) return false;
    reader->current = ReadBE16(reader->words + 2 * reader->nextWord);
    ++reader->nextWord;
    reader->bitsLeft = 16;
    return true;
}

bool TakeStreamBits(PackedBitReader* reader, int n, uint32_t* code) {
    uint32_t value = 0;
    while (n > 0) {
        if (reader->bitsLeft == 0 && !LoadWord(reader)) return false;
        int take = n < reader->bitsLeft ? n : reader->bitsLeft;
        // With 5 bits left and n = 8, the first pass takes the low 5 bits of this word and the
        // second the top 3 of the next.
        uint32_t bits = (reader->current >> (reader->bitsLeft - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        reader->bitsLeft -= take;
        n -= take;
    }
    *code = value;
    return true;
}

bool ExpandPackedBytes(const uint8_t* input, int32_t inputSize, uint8_t* output, uint32_t size) {
    if (inputSize < kCompressedDictionarySize) return false;
    const uint8_t* dictionary = input;
    // Halving drops an odd last byte, since the reader takes whole words.
    PackedBitReader reader{input + kCompressedDictionarySize,
                           (inputSize - kCompressedDictionarySize) / 2, 0, 0, 0};
    for (uint32_t out = 0; out < size; ++out) {
        uint32_t bit = 0, n = 0;
        if (!TakeStreamBits(&reader, 1, &bit)) return false;
        if (bit == 0) {
            if (!TakeStreamBits(&reader, 2, &n)) return false;
            output[out] = dictionary[n];
            continue;
        }
        if (!TakeStreamBits(&reader, 1, &bit)) return false;
        if (bit == 0) {
            if (!TakeStreamBits(&reader, 4, &n)) return false;
            output[out] = dictionary[4 + n];
        } else {
            if (!TakeStreamBits(&reader, 8, &n)) return false;
            output[out] = static_cast<uint8_t>(n);
        }
    }
    return true;
}
