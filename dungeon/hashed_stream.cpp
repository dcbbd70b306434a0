/*
 * Keeps one slot and one running hash for the whole program, so only one hashed transfer can be
 * under way at a time. A transfer begins with a start call, passes its bytes through the read or
 * write functions, and ends with another start call, which hands back the hash. ComputeByteHash
 * uses the same folding step but leaves the stream alone.
 */
#include "dungeon/hashed_stream.h"

#include <cstring>

#include "runtime/bytes.h"
#include "runtime/file_slots.h"

int16_t HashedStreamSlot = -1;
uint32_t HashedStreamHash = kHashedStreamStart;

// Starts from 0, unlike the stream. The single byte 5 gives 16, and a single zero byte gives 11,
// so it differs from an empty buffer.
uint32_t ComputeByteHash(const void* buffer, int32_t length) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) h = FoldHashByte(h, b[i]);
    return h;
}

static void FoldBytes(const void* data, int32_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < n; ++i) HashedStreamHash = FoldHashByte(HashedStreamHash, b[i]);
}

uint32_t StartHashedWrite(int16_t slot) {
    HashedStreamSlot = slot;
    // The old hash is taken before the restart. At the start of a transfer the answer is left over
    // from earlier use and can be ignored.
    uint32_t h = HashedStreamHash;
    HashedStreamHash = kHashedStreamStart;
    return h;
}

// Both directions share the same state, so starting a read also ends a write in progress.
uint32_t StartHashedRead(int16_t slot) {
    return StartHashedWrite(slot);
}

int32_t WriteHashedBytes(const void* data, int32_t n) {
    if (n <= 0) return 0;
    // The bytes are folded whether or not the write succeeds, so only the answer shows a failure.
    FoldBytes(data, n);
    return WriteGameFile(HashedStreamSlot, n, const_cast<void*>(data));
}
int32_t WriteHashedWords(const void* data, int32_t count) {
    return WriteHashedBytes(data, 2 * count);
}
int32_t WriteHashedLongs(const void* data, int32_t count) {
    return WriteHashedBytes(data, 4 * count);
}
int32_t WriteHashedBytes2(const void* data, int32_t n) {
    return WriteHashedBytes(data, n);
}
int32_t WriteHashedLongs2(const void* data, int32_t count) {
    return WriteHashedLongs(data, count);
}

// Reads n bytes; the bytes that did not arrive are zero, so the fold never sees stale memory.
static int32_t ReadAndFold(void* buffer, int32_t n) {
    if (n <= 0) return 0;
    int32_t got = ReadGameFile(HashedStreamSlot, n, buffer);
    // A failed read counts as no bytes, so the whole buffer is zeroed.
    if (got < 0) got = 0;
    if (got < n) std::memset(static_cast<uint8_t*>(buffer) + got, 0, n - got);
    // All n bytes are folded, including the zeros put in for missing ones.
    FoldBytes(buffer, n);
    return got;
}

int32_t ReadHashedBytes(void* buffer, int32_t n) {
    if (n <= 0) return 0;
    ReadAndFold(buffer, n);
    // A short read does not show in this answer; callers that need to know use
    // ReadHashedBytesChecked.
    return n;
}
int32_t ReadHashedWords(void* buffer, int32_t count) {
    return ReadHashedBytes(buffer, 2 * count);
}
int32_t ReadHashedLongs(void* buffer, int32_t count) {
    return ReadHashedBytes(buffer, 4 * count);
}
int32_t ReadHashedBytes2(void* buffer, int32_t n) {
    return ReadHashedBytes(buffer, n);
}
int32_t ReadHashedLongs2(void* buffer, int32_t count) {
    return ReadHashedLongs(buffer, count);
}

bool ReadHashedBytesChecked(void* buffer, int32_t n) {
    // Asking for nothing succeeds and leaves the hash unchanged.
    if (n <= 0) return true;
    return ReadAndFold(buffer, n) == n;
}

bool ReadHashedU8(uint8_t* value) {
    return ReadHashedBytesChecked(value, 1);
}
bool ReadHashedU16(uint16_t* value) {
    uint8_t b[2];
    // The value is set even on failure: if only the byte 0x34 arrives, it becomes 0x0034 and the
    // answer is false.
    bool ok = ReadHashedBytesChecked(b, 2);
    *value = ReadLE16(b);
    return ok;
}
bool ReadHashedI32(int32_t* value) {
    uint8_t b[4];
    bool ok = ReadHashedBytesChecked(b, 4);
    *value = static_cast<int32_t>(ReadLE32(b));
    return ok;
}
bool WriteHashedU8(uint8_t value) {
    return WriteHashedBytes(&value, 1) == 1;
}
bool WriteHashedU16(uint16_t value) {
    uint8_t b[2];
    WriteLE16(b, value);
    return WriteHashedBytes(b, 2) == 2;
}
bool WriteHashedI32(int32_t value) {
    uint8_t b[4];
    // The cast keeps the bit pattern, so -1 travels as four 0xFF bytes and ReadHashedI32 restores
    // it.
    WriteLE32(b, static_cast<uint32_t>(value));
    return WriteHashedBytes(b, 4) == 4;
}
