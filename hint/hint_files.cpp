/*
 * Reads the items of the picture container and expands pictures and compressed texts, all through
 * file requests. OpenHintPictureFile turns the stored size table into file offsets and makes the
 * caller's record current; the item functions work on that record until CloseHintPictureFile, so
 * the record must live that long. ExpandHintText does not need the container: it takes codes from
 * GetHintCode, rebuilds their strings in the caller's table and stack, and sends the bytes through
 * RunLength and Put to the output.
 */
#include "hint/hint_files.h"

#include <cstring>

#include "hint/file_requests.h"
#include "hint/hint_errors.h"
#include "hint/hint_memory.h"
#include "render/graphics_file.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"

namespace {

// Borrowed from the caller of the last successful open; the offsets it points to are freed on
// close.
HintPictureFile* current = nullptr;

constexpr int32_t kNoBufferNumber = 44784;
constexpr int32_t kCodeTooLargeCode = 30884;
constexpr int32_t kCodeBeyondFreeCode = 19115;
constexpr int kClearCode = 256;
constexpr int kFirstFreeCode = 257;
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;
constexpr int kTableLimit = 4096;
constexpr uint8_t kEscape = 0x90;
constexpr uint8_t kLowMasks[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

bool ReadBytes(int16_t request, void* buffer, int32_t count) {
    if (SetRequestBuffer(request, buffer) != 0 || SetRequestCount(request, count) != 0) {
        return false;
    }
    return ReadRequest(request) == 0;
}

// The expander's state.
struct Expander {
    int16_t request;
    int32_t remaining;  // compressed bytes not read yet
    int width;
    // Largest code of the current width, 511 at 9 bits. At 12 bits it is 4096, which freeCode
    // never exceeds, so the width stops growing.
    int maxCode;
    int freeCode;
    bool clear;
    // One group of codes: as many bytes as a code has bits, which makes eight codes.
    uint8_t chunk[kMaxWidth];
    int32_t bitPosition;
    // One past the last bit position at which a whole code still fits in the chunk.
    int32_t bitSize;
    bool escape;
    uint8_t lastLiteral;
    uint8_t* output;
    int32_t written;
    int32_t capacity;
    bool failed;
};

void Put(Expander& e, uint8_t b) {
    if (e.written < e.capacity) e.output[e.written] = b;
    if (e.written < e.capacity) ++e.written;
}

// The count after the escape byte includes the literal already written: 0x41 0x90 0x04 gives four
// 0x41 in all, so the loop adds three. A count of 0 stands for the byte 0x90 itself and leaves
// lastLiteral alone.
void RunLength(Expander& e, uint8_t b) {
    if (!e.escape) {
        if (b == kEscape) {
            e.escape = true;
        } else {
            Put(e, b);
            e.lastLiteral = b;
        }
        return;
    }
    e.escape = false;
    if (b == 0) {
        Put(e, kEscape);
        return;
    }
    for (int i = 1; i < b && e.written < e.capacity; ++i) Put(e, e.lastLiteral);
}

int GetHintCode(Expander& e) {
    // A change of width or a clear also forces a new chunk, and the unread codes of the old one
    // are dropped, since codes of one chunk share one width.
    if (e.clear || e.bitPosition >= e.bitSize || e.freeCode > e.maxCode) {
        if (e.freeCode > e.maxCode && e.width < kMaxWidth) {
            ++e.width;
            e.maxCode = e.width == kMaxWidth ? kTableLimit : (1 << e.width) - 1;
        }
        // Tested after the widening so that a clear wins and the next chunk is read with 9 bits.
        if (e.clear) {
            e.width = kMinWidth;
            e.maxCode = (1 << kMinWidth) - 1;
            e.clear = false;
        }
        int32_t bytes = e.width;
        if (bytes > e.remaining) bytes = e.remaining;
        if (bytes <= 0) return -1;
        if (!ReadBytes(e.request, e.chunk, bytes)) {
            SystemError(0, "Error decompressing file");
            e.failed = true;
            return -1;
        }
        e.remaining -= bytes;
        e.bitPosition = 0;
        // Nine bytes at width 9 give 72 - 9 + 1 = 64, so codes may start at bits 0 to 63. A last
        // chunk of two bytes gives 8 and yields one code.
        e.bitSize = bytes * 8 - e.width + 1;
        if (e.bitSize <= 0) return -1;  // a last chunk too short for one more code
    }
    int32_t byte = e.bitPosition >> 3;
    int shift = e.bitPosition & 7;
    int bits = e.width;
    // Codes are packed low bits first. The second 9-bit code starts at bit 9: seven bits come from
    // byte 1 and the two high ones from byte 2.
    int code = e.chunk[byte++] >> shift;
    int have = 8 - shift;
    bits -= have;
    // A code can span three bytes, or take a whole second byte as a 10-bit code at bit 30 does.
    if (bits >= 8) {
        code |= e.chunk[byte++] << have;
        have += 8;
        bits -= 8;
    }
    if (bits > 0) code |= (e.chunk[byte] & kLowMasks[bits]) << have;
    e.bitPosition += e.width;
    return code & ((1 << e.width) - 1);
}

}  // namespace

int32_t OpenHintPictureFile(const char* name, HintPictureFile* record, uint8_t** copy) {
    record->request = -1;
    record->lastItem = -1;
    record->offsets = nullptr;
    if (copy != nullptr) *copy = nullptr;
    const int16_t request = AllocRequest();
    if (request < 0) return kHintPictureOpenFailed;
    SetHintFileName(0, request, name, -1);
    uint8_t countBytes[2];
    uint8_t* sizes = nullptr;
    int32_t n = 0;
    bool ok = OpenRequest(request) == 0 && ReadBytes(request, countBytes, 2);
    if (ok) {
        n = ReadBE16(countBytes);
        ok = n > 0;  // a container without items is refused
    }
    int32_t* offsets = nullptr;
    if (ok) {
        offsets = static_cast<int32_t*>(AllocHintMemory(14, (n + 1) * 4));
        ok = offsets != nullptr;
    }
    if (ok) {
        // The 2 * n bytes of sizes are read into the front of the larger offset array, so they
        // need no buffer of their own.
        sizes = reinterpret_cast<uint8_t*>(offsets);
        ok = ReadBytes(request, sizes, 2 * n);
    }
    if (!ok) {
        // The request has a file slot only if the open succeeded; the request itself is freed
        // either way.
        if (RequestSlot(request) >= 0) CloseRequest(request);
        FreeRequest(request);
        FreeHintMemory(14, offsets);
        return kHintPictureOpenFailed;
    }
    if (copy != nullptr) {
        *copy = static_cast<uint8_t*>(AllocHintMemory(14, 2 * n));
        if (*copy != nullptr) std::memcpy(*copy, sizes, static_cast<size_t>(2 * n));
    }
    // The sizes become offsets in place, last first, so no size is overwritten before it is read.
    for (int32_t i = n - 1; i >= 0; --i) offsets[i + 1] = ReadBE16(sizes + 2 * i);
    // The items start after the count word and 4 bytes per item. Three items of 10, 20 and 30
    // bytes start at 14, 24 and 44, and the end offset is 74.
    int32_t at = 4 * n + 2;
    for (int32_t i = 0; i < n; ++i) {
        // The size must be taken first, because the next round overwrites offsets[i + 1] with an
        // offset.
        const int32_t size = offsets[i + 1];
        offsets[i] = at;
        at += size;
    }
    offsets[n] = at;
    record->request = request;
    record->lastItem = static_cast<int16_t>(n - 1);
    record->offsets = offsets;
    current = record;
    return 0;
}

void CloseHintPictureFile() {
    if (current == nullptr) return;
    if (current->request >= 0) {
        if (RequestSlot(current->request) >= 0) CloseRequest(current->request);
        FreeRequest(current->request);
    }
    FreeHintMemory(14, current->offsets);
    current->offsets = nullptr;
    current->request = -1;
    current->lastItem = -1;
    current = nullptr;
}

int32_t HintItemCount() {
    return current == nullptr || current->offsets == nullptr ? 0 : current->lastItem + 1;
}

// The extra end offset lets the last item be measured like the others. Without an open container
// the count is 0, so any index answers -1.
int32_t HintItemSize(int32_t index) {
    if (index < 0 || index >= HintItemCount()) return -1;
    return current->offsets[index + 1] - current->offsets[index];
}

int32_t ReadHintItem(uint8_t* destination, int32_t index, int32_t capacity) {
    const int32_t size = HintItemSize(index);
    if (size < 0) return kHintItemSeekFailed;
    // SeekRequest takes its target from the request's count field, which ReadBytes later sets
    // again to the byte count.
    if (SetRequestCount(current->request, current->offsets[index]) != 0 ||
        SeekRequest(current->request) != 0) {
        return kHintItemSeekFailed;
    }
    if (size > capacity) return kHintItemReadFailed;
    if (size == 0) return 0;
    return ReadBytes(current->request, destination, size) ? 0 : kHintItemReadFailed;
}

int32_t ExpandHintPicture(uint8_t* bitmap, int32_t index, int32_t capacity, int32_t width,
                          int32_t height) {
    const int32_t size = HintItemSize(index);
    if (size < 0) return kHintItemSeekFailed;
    uint8_t* buffer = static_cast<uint8_t*>(AllocHintMemory(19, size));
    if (buffer == nullptr) {
        ReportUnreachableHintCode(kNoBufferNumber);
        return kHintItemReadFailed;
    }
    int32_t code = ReadHintItem(buffer, index, size);
    if (code == 0) {
        // The picture must have the size its bitmap is made for.
        const int32_t rowBytes = ((width + 15) / 16) * 8;
        // A row takes 8 bytes per 16 pixels, rounded up: 320 pixels give 160 bytes, 321 give 168.
        // The size test stands first so that the two dimension words are read only when the item
        // holds them.
        if (size < 4 || ReadBE16(buffer) != width || ReadBE16(buffer + 2) != height ||
            rowBytes * height > capacity) {
            code = kHintItemReadFailed;
        } else {
            ExpandAtariGraphic(buffer, bitmap, 0, 0, rowBytes * height, size);
        }
    }
    FreeHintMemory(19, buffer);
    return code;
}

int32_t ExpandHintText(int16_t request, int32_t length, uint8_t* output, int32_t capacity,
                       uint8_t* table, uint8_t* stack) {
    Expander e{};
    e.request = request;
    e.remaining = length;
    e.width = kMinWidth;
    e.maxCode = (1 << kMinWidth) - 1;
    e.output = output;
    e.capacity = capacity < 0 ? 0 : capacity;
    // The caller's table holds 5003 little-endian prefix words, then the suffix bytes. Codes 0 to
    // 255 stand for themselves.
    uint8_t* suffix = table + 2 * 5003;
    auto prefixOf = [&](int code) { return static_cast<int>(ReadLE16(table + 2 * code)); };
    auto setPrefix = [&](int code, int value) {
        WriteLE16(table + 2 * code, static_cast<uint16_t>(value));
    };
    for (int c = 0; c < 256; ++c) {
        setPrefix(c, 0);
        suffix[c] = static_cast<uint8_t>(c);
    }
    e.freeCode = kFirstFreeCode;
    int oldCode = GetHintCode(e);
    if (oldCode < 0) return -1;
    // The first code has no string before it to build on, so it must be a plain byte.
    if (oldCode > 255) {
        SystemError(kCodeBeyondFreeCode, "LZW Decode Error-Code too large");
        return e.written;
    }
    uint8_t lastChar = static_cast<uint8_t>(oldCode);
    RunLength(e, lastChar);
    for (;;) {
        int code = GetHintCode(e);
        if (code < 0) break;
        if (code > e.maxCode) {
            SystemError(kCodeTooLargeCode, "LZW Decode Error- Code too large");
            return e.written;
        }
        if (code == kClearCode) {
            for (int c = 0; c < 256; ++c) setPrefix(c, 0);
            e.clear = true;
            // One below the first free code: the entry made after a clear joins strings from both
            // sides of it and goes into slot 256, so real entries start again at 257.
            e.freeCode = kClearCode;
            code = GetHintCode(e);
            if (code < 0) break;
        }
        const int readCode = code;
        int32_t top = 0;
        if (code >= e.freeCode) {
            // Only the entry about to be made may be named before it exists.
            if (code > e.freeCode || e.freeCode >= kTableLimit) {
                SystemError(kCodeBeyondFreeCode, "LZW Decode Error-Code too large");
                return e.written;
            }
            // The code names the entry this round will make: the previous string plus its own
            // first byte. Codes 97 and 257 at the start give "a", then "aa".
            stack[top++] = lastChar;
            code = oldCode;
        }
        // The chain runs from the last byte of the string to the first, so the bytes are stacked
        // and popped in reverse. The limit keeps one place for the first byte pushed after the
        // loop.
        while (code > 255) {
            if (top >= kHintDecodeStackBytes - 1) {
                SystemError(kCodeBeyondFreeCode, "LZW Decode Error-Code too large");
                return e.written;
            }
            stack[top++] = suffix[code];
            code = prefixOf(code);
        }
        lastChar = suffix[code];
        stack[top++] = lastChar;
        while (top > 0) RunLength(e, stack[--top]);
        // The new entry is the previous string plus the first byte of this one. A full table stays
        // as it is until a clear code.
        if (e.freeCode < kTableLimit) {
            setPrefix(e.freeCode, oldCode);
            suffix[e.freeCode] = lastChar;
            ++e.freeCode;
        }
        // The code as read is kept, because the walk has reduced `code` to a plain byte.
        oldCode = readCode;
    }
    return e.written;
}
