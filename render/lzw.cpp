#include "render/lzw.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The code reader: the input is taken in groups of as many bytes as the current code width;
// a width change or a clear code drops the rest of the current group. Codes are read straight
// from the input bytes; a code is taken only when all its bits are there.
struct CodeReader {
    const uint8_t* in;
    int64_t inBits;
    int64_t bitPos = 0;
    int64_t groupEnd = 0;  // bit after the current group (groups are width bytes)

    int Next(int width) {
        if (bitPos + width > groupEnd) {
            bitPos = groupEnd;
            groupEnd = bitPos + 8 * width;
        }
        if (bitPos + width > inBits) return -1;
        int64_t byte = bitPos >> 3;
        uint32_t bits = in[byte];
        if ((byte + 1) * 8 < inBits) bits |= static_cast<uint32_t>(in[byte + 1]) << 8;
        if ((byte + 2) * 8 < inBits) bits |= static_cast<uint32_t>(in[byte + 2]) << 16;
        int code = static_cast<int>((bits >> (bitPos & 7)) & ((1u << width) - 1));
        bitPos += width;
        return code;
    }
    void DropGroup() { bitPos = groupEnd; }
};

// Every string of the table is a run of the output already written: the string of a new
// entry is the previous code's output plus the byte that follows it, so an entry is its
// offset in the output and its length, and decoding a code is one copy.
struct StringTable {
    int32_t offset[kLzwTableSize];
    uint16_t length[kLzwTableSize];
};

constexpr int32_t kCopySlack = 16;

// Expands the LZW codes into `lzw` (the run-length input); answers its length, and sets
// *corrupt at a code that cannot be (the output up to it stays).
int32_t ExpandCodes(const LzwSource& source, std::vector<uint8_t>* lzw, int32_t cap,
                    bool* corrupt) {
    *corrupt = false;
    static thread_local StringTable table;
    CodeReader reader;
    reader.in = source.bytes;
    reader.inBits = static_cast<int64_t>(source.length) * 8;
    if (lzw->size() < 4096 + kCopySlack) lzw->resize(4096 + kCopySlack);
    uint8_t* out = lzw->data();
    int32_t pos = 0;
    int width = kLzwMinWidth;
    int maxCode = (1 << width) - 1;
    int freeCode = kLzwFirstFreeCode;
    int oldCode = -1;
    int32_t oldStart = 0;
    for (;;) {
        if (freeCode > maxCode && width < kLzwMaxWidth) {
            ++width;
            maxCode = width == kLzwMaxWidth ? kLzwTableSize : (1 << width) - 1;
            reader.DropGroup();
        }
        int code = reader.Next(width);
        if (code < 0) break;
        int32_t length;
        if (oldCode == -1) {
            if (code >= 256) {
                *corrupt = true;
                break;
            }
            length = 1;
        } else if (code == kLzwClearCode) {
            reader.DropGroup();
            width = kLzwMinWidth;
            maxCode = (1 << width) - 1;
            freeCode = kLzwFirstFreeCode;
            oldCode = -1;
            continue;
        } else if (code > freeCode || (code == freeCode && freeCode >= kLzwTableSize)) {
            *corrupt = true;
            break;
        } else {
            int32_t oldLength = oldCode < 256 ? 1 : table.length[oldCode];
            if (freeCode < kLzwTableSize) {
                table.offset[freeCode] = oldStart;
                table.length[freeCode] = static_cast<uint16_t>(oldLength + 1);
                ++freeCode;
            }
            length = code < 256 ? 1 : table.length[code];
        }
        if (pos + length > cap) break;
        if (static_cast<size_t>(pos + length + kCopySlack) > lzw->size()) {
            lzw->resize(
                std::max<size_t>(lzw->size() * 2, static_cast<size_t>(pos + length + kCopySlack)));
            out = lzw->data();
        }
        if (code < 256) {
            out[pos] = static_cast<uint8_t>(code);
        } else {
            const uint8_t* from = out + table.offset[code];
            uint8_t* to = out + pos;
            if (length <= kCopySlack && from + length <= to) {
                std::memmove(to, from, kCopySlack);
            } else {
                // Also the code just entered: its last byte is its own first byte.
                for (int32_t i = 0; i < length; ++i) to[i] = from[i];
            }
        }
        oldStart = pos;
        pos += length;
        oldCode = code;
    }
    return pos;
}

int32_t Expand(const LzwSource& source, bool runLength, uint8_t* out, int32_t outLimit) {
    if (outLimit <= 0 || source.length <= 0 || source.bytes == nullptr) return 0;
    static thread_local std::vector<uint8_t> lzw;
    // A stream of run-length no-ops could be endless; no real item needs this much.
    int32_t cap = outLimit > (1 << 26) ? (1 << 30) : 16 * outLimit + 65536;
    bool corrupt;
    int32_t n = ExpandCodes(source, &lzw, cap, &corrupt);
    int32_t written;
    if (!runLength) {
        written = std::min(n, outLimit);
        std::memcpy(out, lzw.data(), static_cast<size_t>(written));
    } else {
        RunLengthState state;
        written = 0;
        RunLengthDecode(&state, lzw.data(), n, out, &written, outLimit);
    }
    return corrupt ? -1 : written;
}

}  // namespace

bool RunLengthDecode(RunLengthState* state, const uint8_t* in, int32_t n, uint8_t* out,
                     int32_t* outPos, int32_t outLimit) {
    int32_t pos = *outPos;
    uint8_t previous = state->previous;
    bool escape = state->escape;
    int32_t i = 0;
    while (i < n && pos < outLimit) {
        if (escape) {
            escape = false;
            uint8_t b = in[i++];
            if (b == 0) {
                out[pos++] = kRunLengthEscape;
            } else {
                int32_t copies = std::min<int32_t>(b - 1, outLimit - pos);
                std::memset(out + pos, previous, static_cast<size_t>(copies));
                pos += copies;
            }
            continue;
        }
        // A span of plain bytes up to the next escape is copied at once.
        const uint8_t* at = static_cast<const uint8_t*>(
            std::memchr(in + i, kRunLengthEscape, static_cast<size_t>(n - i)));
        int32_t end = at != nullptr ? static_cast<int32_t>(at - in) : n;
        int32_t span = std::min(end - i, outLimit - pos);
        if (span > 0) {
            std::memcpy(out + pos, in + i, static_cast<size_t>(span));
            pos += span;
            i += span;
            previous = in[i - 1];
        }
        if (i == end && at != nullptr) {
            escape = true;
            ++i;
        }
    }
    state->previous = previous;
    state->escape = escape;
    *outPos = pos;
    return pos < outLimit;
}

int32_t ExpandLzwRunLength(const LzwSource& source, uint8_t* out, int32_t outLimit) {
    return Expand(source, true, out, outLimit);
}

int32_t ExpandLzwOnly(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outLimit) {
    LzwSource source;
    source.bytes = in;
    source.length = inLength;
    return Expand(source, false, out, outLimit);
}
