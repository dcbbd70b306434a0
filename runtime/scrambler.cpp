/*
 * Turns a key into an 8192-byte table and XORs buffers with it by file position, so pieces of a
 * file can be processed separately and in any order. The table is one shared global:
 * ScrambleBuffer uses whichever key was built last, so a build must come before it. The two-stage
 * build runs both steps itself, scrambling a constant with the first table and taking the result
 * as the second key.
 */
#include "runtime/scrambler.h"

ScrambleTableState ScrambleTable;

namespace {

// Exchange by three XORs. Stored scrambled files depend on this form: when a and b are the
// same index the byte becomes 0.
inline void XorExchange(uint8_t* s, int a, int b) {
    s[a] ^= s[b];
    s[b] ^= s[a];
    s[a] ^= s[b];
}

}  // namespace

void BuildScrambleTable(const uint8_t* key, int keyLength) {
    static const uint8_t kZeroKey[1] = {0};
    if (key == nullptr || keyLength < 1) {
        key = kZeroKey;
        keyLength = 1;
    }
    uint8_t* t = ScrambleTable.table;
    for (int i = 0; i < kScrambleTableSize; ++i) t[i] = static_cast<uint8_t>(i & 0xFF);
    ScrambleTable.x = 0;
    ScrambleTable.y = 0;

    // Key schedule over S = T[0..255].
    uint8_t* s = t;
    int j = 0;
    int k = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + key[k]) & 0xFF;
        XorExchange(s, i, j);
        k = (k + 1) % keyLength;
    }

    // Output: T[256..8191] ^= the generator's bytes.
    int x = 0;
    int y = 0;
    // The exchanges go on changing S in T[0..255] while output goes only to T[256] and up. The
    // first 256 table bytes are therefore S as it stands after 7936 steps.
    for (int i = 256; i < kScrambleTableSize; ++i) {
        x = (x + 1) & 0xFF;
        y = (y + s[x]) & 0xFF;
        XorExchange(s, x, y);
        t[i] ^= s[(s[x] + s[y]) & 0xFF];
    }
    ScrambleTable.x = static_cast<uint8_t>(x);
    ScrambleTable.y = static_cast<uint8_t>(y);
}

void ScrambleBuffer(void* buffer, int32_t n, int64_t position) {
    if (buffer == nullptr || n <= 0) return;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    int64_t q = position % kScrambleTableSize;
    // C++ gives a negative remainder for a negative position: -1 stays -1 here and becomes index
    // 8191.
    if (q < 0) q += kScrambleTableSize;
    int index = static_cast<int>(q);
    for (int32_t i = 0; i < n; ++i) {
        bytes[i] ^= ScrambleTable.table[index];
        index = (index + 1) & (kScrambleTableSize - 1);
    }
}

void BuildTwoStageScrambleTable(const uint8_t* key, int keyLength) {
    BuildScrambleTable(key, keyLength);
    uint8_t mixed[kSecondStageConstantLength];
    for (int i = 0; i < kSecondStageConstantLength; ++i) mixed[i] = kSecondStageConstant[i];
    ScrambleBuffer(mixed, kSecondStageConstantLength, 0);
    BuildScrambleTable(mixed, kSecondStageConstantLength);
}
