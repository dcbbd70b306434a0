#include "render/lzw.h"

#include <algorithm>
#include <cstring>

namespace {

// The string table: every code's prefix code, last byte, first byte and length, so a code's
// string is written back to front in one walk.
struct LzwTable {
    uint16_t prefix[kLzwTableSize];
    uint8_t suffix[kLzwTableSize];
    uint8_t first[kLzwTableSize];
    uint16_t length[kLzwTableSize];
};

LzwTable* SharedTable() {
    static LzwTable table = [] {
        LzwTable t;
        for (int c = 0; c < 256; ++c) {
            t.prefix[c] = 0;
            t.suffix[c] = static_cast<uint8_t>(c);
            t.first[c] = static_cast<uint8_t>(c);
            t.length[c] = 1;
        }
        return t;
    }();
    return &table;
}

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

constexpr int32_t kStageBytes = 16384;

struct Output {
    bool runLength;
    RunLengthState state;
    uint8_t* out;
    int32_t pos = 0;
    int32_t limit;
    bool full = false;
    uint8_t stage[kStageBytes];
    int32_t stagePos = 0;

    void Flush() {
        if (stagePos == 0) return;
        if (runLength) {
            if (!RunLengthDecode(&state, stage, stagePos, out, &pos, limit)) full = true;
        } else {
            int32_t n = std::min(stagePos, limit - pos);
            std::memcpy(out + pos, stage, static_cast<size_t>(n));
            pos += n;
            if (pos >= limit) full = true;
        }
        stagePos = 0;
    }
};

int32_t Expand(const LzwSource& source, bool runLength, uint8_t* out, int32_t outLimit) {
    if (outLimit <= 0 || source.length <= 0 || source.bytes == nullptr) return 0;
    LzwTable* table = SharedTable();
    CodeReader reader;
    reader.in = source.bytes;
    reader.inBits = static_cast<int64_t>(source.length) * 8;
    Output* output = new Output;
    output->runLength = runLength;
    output->out = out;
    output->limit = outLimit;

    int width = kLzwMinWidth;
    int maxCode = (1 << width) - 1;
    int freeCode = kLzwFirstFreeCode;
    int oldCode = -1;
    bool corrupt = false;

    while (!output->full) {
        if (freeCode > maxCode && width < kLzwMaxWidth) {
            ++width;
            maxCode = width == kLzwMaxWidth ? kLzwTableSize : (1 << width) - 1;
            reader.DropGroup();
        }
        int code = reader.Next(width);
        if (code < 0) break;
        if (oldCode == -1) {
            if (code >= 256) {
                corrupt = true;
                break;
            }
        } else if (code == kLzwClearCode) {
            reader.DropGroup();
            width = kLzwMinWidth;
            maxCode = (1 << width) - 1;
            freeCode = kLzwFirstFreeCode;
            oldCode = -1;
            continue;
        } else if (code > freeCode || (code == freeCode && freeCode >= kLzwTableSize)) {
            corrupt = true;
            break;
        } else if (code == freeCode) {
            // A code not yet in the table: the previous string plus its own first byte.
            table->prefix[freeCode] = static_cast<uint16_t>(oldCode);
            table->suffix[freeCode] = table->first[oldCode];
            table->first[freeCode] = table->first[oldCode];
            table->length[freeCode] = static_cast<uint16_t>(table->length[oldCode] + 1);
            ++freeCode;
        } else if (freeCode < kLzwTableSize) {
            table->prefix[freeCode] = static_cast<uint16_t>(oldCode);
            table->suffix[freeCode] = table->first[code];
            table->first[freeCode] = table->first[oldCode];
            table->length[freeCode] = static_cast<uint16_t>(table->length[oldCode] + 1);
            ++freeCode;
        }
        int32_t length = table->length[code];
        if (output->stagePos + length > kStageBytes) output->Flush();
        if (output->full) break;
        uint8_t* end = output->stage + output->stagePos + length;
        int c = code;
        while (c >= 256) {
            *--end = table->suffix[c];
            c = table->prefix[c];
        }
        *--end = static_cast<uint8_t>(c);
        output->stagePos += length;
        oldCode = code;
    }
    output->Flush();
    int32_t written = output->pos;
    delete output;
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
        const uint8_t* at = static_cast<const uint8_t*>(std::memchr(in + i, kRunLengthEscape,
                                                                    static_cast<size_t>(n - i)));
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
