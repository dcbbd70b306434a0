#include "render/extra_graphics.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/switches.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

namespace {

constexpr int kMissingFileError = 2989;
constexpr int kIdentityError = 15468;
const char* const kExtraFileName = "QVFgraphics.dat";

struct ExtraFileState {
    int16_t slot = -1;
    uint32_t digest[2] = {0, 0};
    bool reportedMissing = false;
    bool messagesShown = false;  // the one-time message of the section reader
};
ExtraFileState x;

void OneTimeMessage(const char* text, const char* caption) {
    if (x.messagesShown) return;
    x.messagesShown = true;
    ShowMessageBox(text, caption, MB_FLAG_OK);
}

// The reader of codes: consecutive 32-bit words, least significant bits first.
struct CodeReader {
    const uint8_t* data;
    int32_t words;
    int32_t next = 0;  // the next word to load
    uint32_t current = 0;
    int left = 0;  // bits of `current` not yet taken
    bool Read(int width, uint32_t* code) {
        if (left == 0) {
            if (next >= words) return false;
            current = ReadLE32(data + 4 * next++);
            left = 32;
        }
        if (width <= left) {
            *code = current & ((1u << width) - 1);
            current = width == 32 ? 0 : current >> width;
            left -= width;
            return true;
        }
        // The bits left are the high part, the next word's low bits the low part.
        const int high = left, low = width - left;
        const uint32_t highBits = current & ((1u << high) - 1);
        if (next >= words) return false;
        current = ReadLE32(data + 4 * next++);
        *code = (highBits << low) | (current & ((1u << low) - 1));
        current >>= low;
        left = 32 - low;
        return true;
    }
};

}  // namespace

const char* ExtraSectionTypeName(int32_t type) {
    static const char* const kNames[kExtraSectionTypeCount] = {
        "Viewport Overlay",   "Portrait",         "Sound",
        "Background Graphic", "Viewport Palette", "Alternate Monster Graphic"};
    return type >= 0 && type < kExtraSectionTypeCount ? kNames[type] : "Unknown";
}

bool UnpackExtraSection(const uint8_t* packed, int32_t packedSize, uint8_t* out,
                        int32_t unpackedSize) {
    if (unpackedSize <= 0) return unpackedSize == 0;
    if (packed == nullptr || packedSize < 0) return false;
    std::vector<uint16_t> prefix;
    std::vector<uint8_t> suffix;
    prefix.reserve(512);
    suffix.reserve(512);
    prefix.resize(512);
    suffix.resize(512);
    CodeReader reader{packed, packedSize / 4};
    int width = 9;
    uint32_t tableSize = 512;
    uint32_t nextFree = 256;
    int32_t previous = -1;
    uint8_t stack[kExtraStringStackBytes];
    int32_t written = 0;
    while (written < unpackedSize) {
        uint32_t code;
        if (!reader.Read(width, &code)) return false;
        if (code == tableSize - 1) {
            if (width >= kMaxExtraCodeWidth) return false;
            ++width;
            tableSize *= 2;
            prefix.resize(tableSize);
            suffix.resize(tableSize);
            continue;
        }
        if (code > nextFree || (code == nextFree && previous < 0)) return false;
        // The string of the code, last byte first, on the stack.
        int depth = 0;
        uint32_t c = code;
        if (code == nextFree) {
            // The previous string and its own first byte: the byte is found below.
            c = static_cast<uint32_t>(previous);
            depth = 1;
        }
        while (c >= 256) {
            if (depth >= kExtraStringStackBytes - 1) return false;
            stack[depth++] = suffix[c];
            c = prefix[c];
        }
        if (depth >= kExtraStringStackBytes) return false;
        stack[depth++] = static_cast<uint8_t>(c);
        const uint8_t first = static_cast<uint8_t>(c);
        if (code == nextFree) stack[0] = first;
        for (int i = depth - 1; i >= 0 && written < unpackedSize; --i) out[written++] = stack[i];
        if (previous >= 0 && nextFree < tableSize - 1) {
            prefix[nextFree] = static_cast<uint16_t>(previous);
            suffix[nextFree] = first;
            ++nextFree;
        }
        previous = static_cast<int32_t>(code);
    }
    return true;
}

int16_t OpenExtraGraphicsFile() {
    if (x.slot >= 0 && GetSlotFile(x.slot) != nullptr) {
        SeekGameFile(0, x.slot, SEEK_SET);
        return x.slot;
    }
    x.slot = OpenGameFile(kExtraFileName, "rb");
    if (x.slot < 0) {
        if (!x.reportedMissing) {
            x.reportedMissing = true;
            ShowMessageBox("Cannot find 'QVFgraphics.dat'", nullptr, MB_FLAG_OK);
            ShowMessageBox(DirectorySearchHelp, "Help", MB_FLAG_OK);
            if (ExtraGraphicsDigest[0] != 0 || ExtraGraphicsDigest[1] != 0)
                SystemError(kMissingFileError, "");
        }
        return -1;
    }
    const bool stored = ExtraGraphicsDigest[0] != 0 || ExtraGraphicsDigest[1] != 0;
    if (x.digest[0] == 0 && x.digest[1] == 0) {
        if (!stored) {
            SeekGameFile(0, x.slot, SEEK_SET);
            return x.slot;
        }
        ComputeFileDigest(x.slot, &x.digest[0], &x.digest[1]);
    }
    if (stored &&
        (ExtraGraphicsDigest[0] != x.digest[0] || ExtraGraphicsDigest[1] != x.digest[1])) {
        char text[96];
        std::snprintf(text, sizeof text, "Incorrect QVFGraphics File signature\n%08x %08x",
                      x.digest[1], x.digest[0]);
        SystemError(kIdentityError, text);
        return -1;
    }
    SeekGameFile(0, x.slot, SEEK_SET);
    return x.slot;
}

void ResetExtraGraphicsFile() {
    if (x.slot >= 0) CloseGameFile(x.slot);
    x = ExtraFileState{};
}

void ExtraGraphicsFileDigest(uint32_t* first, uint32_t* second) {
    *first = x.digest[0];
    *second = x.digest[1];
}

uint8_t* ReadExtraGraphicsSection(int32_t type, int32_t id, int32_t minimumSize, int32_t* outSize,
                                  int32_t reportMissing) {
    if (outSize != nullptr) *outSize = 0;
    const int16_t slot = OpenExtraGraphicsFile();
    if (ProgramStopping()) return nullptr;
    if (slot < 0) {
        OneTimeMessage("Can't open QVFgraphics.dat", "error");
        OverlayActive = false;
        return nullptr;
    }
    uint8_t header[kExtraFileHeaderBytes];
    if (ReadGameFile(slot, kExtraFileHeaderBytes, header) != kExtraFileHeaderBytes ||
        std::memcmp(header, "QVFg", 4) != 0) {
        OneTimeMessage("QVFgraphics.dat file starts badly", "error");
        return nullptr;
    }
    const int32_t count = static_cast<int32_t>(ReadLE32(header + 8));
    bool found = false;
    int32_t packedSize = 0, unpackedSize = 0, offset = 0;
    for (int32_t i = 0; i < count && i < kMaxExtraSectionCount && !found; ++i) {
        uint8_t entry[kExtraSectionEntryBytes];
        if (ReadGameFile(slot, kExtraSectionEntryBytes, entry) != kExtraSectionEntryBytes) break;
        if (static_cast<int32_t>(ReadLE32(entry)) != type ||
            static_cast<int32_t>(ReadLE32(entry + 4)) != id)
            continue;
        found = true;
        packedSize = static_cast<int32_t>(ReadLE32(entry + 8));
        unpackedSize = static_cast<int32_t>(ReadLE32(entry + 12));
        offset = static_cast<int32_t>(ReadLE32(entry + 16));
    }
    if (!found) {
        if (reportMissing) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "Missing section in QVFgraphics.dat.\nSection id=%d, Type=%s", id,
                          ExtraSectionTypeName(type));
            OneTimeMessage(text, "error");
        }
        return nullptr;
    }
    // A damaged entry is a missing section: no size or offset outside the file is trusted.
    if (packedSize < 0 || unpackedSize < 0 || offset < 0 || unpackedSize > kMaxExtraSectionBytes ||
        packedSize > kMaxExtraSectionBytes || unpackedSize < minimumSize)
        return nullptr;
    std::vector<uint8_t> packed(static_cast<size_t>(packedSize));
    if (SeekGameFile(offset, slot, SEEK_SET) != offset ||
        ReadGameFile(slot, packedSize, packed.data()) != packedSize)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(unpackedSize) + 1));
    if (!UnpackExtraSection(packed.data(), packedSize, out, unpackedSize)) {
        FreeMemory(out);
        return nullptr;
    }
    if (outSize != nullptr) *outSize = unpackedSize;
    return out;
}

// STUB: 0 (the container holds no view descriptors yet)
int32_t GetViewDescriptorWord(int32_t, int32_t) {
    return 0;
}
// STUB: 0 (the container holds no view descriptors yet)
int32_t GetViewDescriptorListEntry(int32_t, int32_t) {
    return 0;
}
// STUB: no custom display programs (null, *words 0)
const uint16_t* GetCustomDisplayProgram(int32_t, int32_t* words) {
    if (words != nullptr) *words = 0;
    return nullptr;
}
// STUB: no container items (null, *size 0)
const uint8_t* GetContainerItemData(int32_t, int32_t* size) {
    if (size != nullptr) *size = 0;
    return nullptr;
}
// STUB: no container parts (null, *bytes 0)
const uint8_t* GetContainerPart(int32_t, int32_t, int32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    return nullptr;
}
// STUB: draws nothing
void MaskedBlitToView(int32_t, int32_t, int32_t) {}
// STUB: draws nothing
void DrawSpriteToView(int32_t, int32_t, int32_t) {}
// STUB: makes nothing
void CreateAffineBitmap(int32_t, int32_t, int32_t, int32_t) {}
// STUB: makes nothing
void CreateVirtualMask(int32_t, int32_t, const int32_t*, const int32_t*, int32_t, int32_t) {}
// STUB: makes nothing
void CreateVirtualAffineMask(int32_t, int32_t, const int32_t*) {}
