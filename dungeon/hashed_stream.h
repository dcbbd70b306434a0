// The damage-detecting hash of the Extended Features block, and the hashed stream through which
// the block's script definitions travel: every byte read or written through the stream is
// folded into one running hash, which the list writer stores after the list.
#pragma once

#include <cstdint>

constexpr uint32_t kHashMultiplier = 0xBB40E62D;
constexpr uint32_t kHashedStreamStart = 0xFFFF;

// Folds one byte into a hash: h * 0xBB40E62D + b + 11 (32 bits).
inline uint32_t FoldHashByte(uint32_t hash, uint8_t b) {
    return hash * kHashMultiplier + b + 11u;
}
// The hash of n bytes starting from 0 (the empty buffer gives 0).
uint32_t ComputeByteHash(const void* buffer, int32_t length);

// The stream's file slot and its running hash (program-wide).
extern int16_t HashedStreamSlot;
extern uint32_t HashedStreamHash;

// Select the stream's slot, answer the running hash and restart it at 0xFFFF.
uint32_t StartHashedWrite(int16_t slot);
uint32_t StartHashedRead(int16_t slot);

// Writing folds the bytes, then writes them with WriteGameFile and answers its result.
int32_t WriteHashedBytes(const void* data, int32_t n);
int32_t WriteHashedWords(const void* data, int32_t count);  // 2 * count bytes, memory order
int32_t WriteHashedLongs(const void* data, int32_t count);  // 4 * count bytes, memory order
int32_t WriteHashedBytes2(const void* data, int32_t n);
int32_t WriteHashedLongs2(const void* data, int32_t count);

// Reading reads with ReadGameFile, then folds the bytes of the buffer; answers n (0 when n <= 0).
// The "Checked" forms answer whether every byte arrived, for readers that must stop at the end of
// a damaged file.
int32_t ReadHashedBytes(void* buffer, int32_t n);
int32_t ReadHashedWords(void* buffer, int32_t count);
int32_t ReadHashedLongs(void* buffer, int32_t count);
int32_t ReadHashedBytes2(void* buffer, int32_t n);
int32_t ReadHashedLongs2(void* buffer, int32_t count);
bool ReadHashedBytesChecked(void* buffer, int32_t n);

// Values of fixed width through the stream (little-endian).
bool ReadHashedU8(uint8_t* value);
bool ReadHashedU16(uint16_t* value);
bool ReadHashedI32(int32_t* value);
bool WriteHashedU8(uint8_t value);
bool WriteHashedU16(uint16_t value);
bool WriteHashedI32(int32_t value);
