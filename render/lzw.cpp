#include "render/lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The code reader: the input is taken in groups of as many bytes as the current code width;
// a width change or a clear code drops the rest of the current group. Codes are read straight
// from the input bytes; a code is taken only when all its bits are there.
struct CodeReader {
    const uint8_t* in;
    int64_t inBytes;
    int64_t inBits;
    int64_t bitPos = 0;
    int64_t groupEnd = 0;  // bit after the current group (groups are width bytes)

    int Next(int width) {
        if (bitPos + width > groupEnd) {
            bitPos = groupEnd;
            groupEnd = bitPos + 8 * width;
        }
        if (bitPos + width > inBits) return -1;
        const int64_t byte = bitPos >> 3;
        uint32_t bits;
        if (byte + 4 <= inBytes) {
            std::memcpy(&bits, in + byte, 4);  // little-endian: the first byte is the low one
        } else {
            bits = in[byte];
            if (byte + 1 < inBytes) bits |= static_cast<uint32_t>(in[byte + 1]) << 8;
            if (byte + 2 < inBytes) bits |= static_cast<uint32_t>(in[byte + 2]) << 16;
        }
        const int code = static_cast<int>((bits >> (bitPos & 7)) & ((1u << width) - 1));
        bitPos += width;
        return code;
    }
    void DropGroup() { bitPos = groupEnd; }
};

// Every string of the table is a run of the output already written: the string of a new
// entry is the previous code's output plus the byte that follows it, so an entry is its
// offset in the output and its length, and decoding a code is one copy.
struct StringEntry {
    int32_t offset;
    int32_t length;
};

// Bytes that a short copy may write past the end of its string (they are overwritten by the
// strings that follow, and never written past the end of the buffer).
constexpr int32_t kCopySlack = 16;

// The run-length stage's input: kept from item to item, so that expanding many items costs
// no allocation (and no clearing) once it is large enough.
struct Scratch {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
};
thread_local Scratch runLengthInput;

// Where the LZW stage writes: straight into the caller's buffer (which never grows), or into
// the scratch buffer of the run-length stage, which grows as needed.
struct CodeOutput {
    uint8_t* data = nullptr;
    int32_t size = 0;
    Scratch* scratch = nullptr;

    // Makes room for `need` bytes; false when the buffer cannot hold them.
    bool Reserve(int32_t need, int32_t cap) {
        if (need <= size) return true;
        if (scratch == nullptr) return false;
        int64_t grown = std::max<int64_t>(2 * static_cast<int64_t>(size), need);
        grown = std::min<int64_t>(grown, static_cast<int64_t>(cap) + kCopySlack);
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[static_cast<size_t>(grown)]);
        if (size > 0) std::memcpy(bigger.get(), data, static_cast<size_t>(size));
        scratch->bytes = std::move(bigger);
        scratch->size = static_cast<int32_t>(grown);
        data = scratch->bytes.get();
        size = scratch->size;
        return true;
    }
};

// Copies the string of `length` bytes at `from` to `to` (from < to): a forward copy, so that
// the string of the code just entered, whose last byte is its own first byte, comes out right.
// `room` is the number of bytes that may be written at `to`.
inline void CopyString(uint8_t* to, const uint8_t* from, int32_t length, int64_t room) {
    const int64_t distance = to - from;
    if (distance >= kCopySlack && length + kCopySlack <= room) {
        // Whole 16-byte blocks; each reads only bytes that are final by then.
        for (int32_t i = 0; i < length; i += kCopySlack) std::memcpy(to + i, from + i, kCopySlack);
        return;
    }
    for (int32_t i = 0; i < length; ++i) to[i] = from[i];
}

// Expands the LZW codes into *output; answers the length of the expansion, which may pass
// the output's size when the output cannot grow (the bytes past it are dropped, but the codes
// are still read up to `cap` bytes so that corrupt codes are noticed), and sets *corrupt at a
// code that cannot be (the output up to it stays).
int32_t ExpandCodes(const LzwSource& source, CodeOutput* output, int32_t cap, bool* corrupt) {
    *corrupt = false;
    StringEntry table[kLzwTableSize];
    CodeReader reader;
    reader.in = source.bytes;
    reader.inBytes = source.length;
    reader.inBits = static_cast<int64_t>(source.length) * 8;
    int32_t pos = 0;
    bool full = false;  // the output holds no more: codes are only checked from here on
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
        const int code = reader.Next(width);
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
            const int32_t oldLength = oldCode < 256 ? 1 : table[oldCode].length;
            if (freeCode < kLzwTableSize) {
                table[freeCode].offset = oldStart;
                table[freeCode].length = oldLength + 1;
                ++freeCode;
            }
            length = code < 256 ? 1 : table[code].length;
        }
        if (pos + length > cap) break;
        if (!full && !output->Reserve(pos + length + kCopySlack, cap)) {
            if (!output->Reserve(pos + length, cap)) {
                // The caller's buffer ends inside this string: the part that fits is kept.
                const int32_t fits = output->size - pos;
                if (code < 256) {
                    if (fits > 0) output->data[pos] = static_cast<uint8_t>(code);
                } else {
                    CopyString(output->data + pos, output->data + table[code].offset, fits, fits);
                }
                full = true;
            }
        }
        if (!full) {
            uint8_t* out = output->data;
            if (code < 256) {
                out[pos] = static_cast<uint8_t>(code);
            } else {
                CopyString(out + pos, out + table[code].offset, length, output->size - pos);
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
    // A stream of run-length no-ops could be endless; no real item needs this much.
    const int32_t cap = outLimit > (1 << 26) ? (1 << 30) : 16 * outLimit + 65536;
    bool corrupt;
    int32_t written;
    if (!runLength) {
        CodeOutput direct;
        direct.data = out;
        direct.size = outLimit;
        written = std::min(ExpandCodes(source, &direct, cap, &corrupt), outLimit);
    } else {
        // The run-length stage needs the LZW stage's whole output (its strings refer back to
        // it); a well-formed item's is at most about twice the expanded size.
        const int32_t expected = std::min<int32_t>(cap, 2 * outLimit + 4096) + kCopySlack;
        if (runLengthInput.size < expected) {
            runLengthInput.bytes.reset(new uint8_t[static_cast<size_t>(expected)]);
            runLengthInput.size = expected;
        }
        CodeOutput scratch;
        scratch.scratch = &runLengthInput;
        scratch.data = runLengthInput.bytes.get();
        scratch.size = runLengthInput.size;
        const int32_t n = ExpandCodes(source, &scratch, cap, &corrupt);
        RunLengthState state;
        written = 0;
        RunLengthDecode(&state, scratch.data, n, out, &written, outLimit);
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
