/*
 * Finds sections of QVFgraphics.dat by type and id, unpacks them, and holds the background
 * graphics in a container from which masks, sprites and made bitmaps are drawn into the view. A
 * lookup tries the container first and goes to the file only for an id it does not hold; items
 * made at run time join the same container, so later lookups treat them like loaded ones. Item
 * pointers handed out still belong to the container: enlarging that item or freeing the container
 * ends them. ResetExtraGraphicsFile clears the file state and the container together.
 */
#include "render/extra_graphics.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/switches.h"
#include "game/game_state.h"
#include "render/planar.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

namespace {

constexpr int kMissingFileError = 2989;
constexpr int kIdentityError = 15468;
const char* const kExtraFileName = "QVFgraphics.dat";

// What is known of the file between calls. A digest of two zeros means not worked out yet, and a
// slot of -1 means not open.
struct ExtraFileState {
    int16_t slot = -1;
    uint32_t digest[2] = {0, 0};
    int32_t storedSignature = 0;  // what the game carries; 0 none
    bool skipSignature = false;
    bool reportedMissing = false;
    bool messagesShown = false;  // the one-time message of the section reader
};
ExtraFileState extraFile;

// All callers share one flag, so after the first message every later one is dropped, whatever its
// text, until ResetExtraGraphicsFile clears the state.
void OneTimeMessage(const char* text, const char* caption) {
    if (extraFile.messagesShown) return;
    extraFile.messagesShown = true;
    ShowMessageBox(text, caption, MB_FLAG_OK);
}

// The reader of codes: consecutive 32-bit words, least significant bits first.
struct CodeReader {
    // The caller keeps these bytes alive; the reader neither copies nor frees them.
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
        // The whole code lies in the current word: its low bits are taken and the rest shifted
        // down for the next call.
        if (width <= left) {
            *code = current & ((1u << width) - 1);
            current = width == 32 ? 0 : current >> width;
            left -= width;
            return true;
        }
        // The bits left are the high part, the next word's low bits the low part.
        const int high = left, low = width - left;
        // A code across two words, for example width 9 with 5 bits left: the 5 bits become bits 8
        // to 4 of the code, the low 4 bits of the next word become bits 3 to 0, and 28 bits stay
        // for later calls.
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

// The names are indexed by section type, so their order must follow the type numbers; type 3, for
// one, is the background graphic that the container loads.
const char* ExtraSectionTypeName(int32_t type) {
    static const char* const kNames[kExtraSectionTypeCount] = {
        "Viewport Overlay",   "Portrait",         "Sound",
        "Background Graphic", "Viewport Palette", "Alternate Monster Graphic"};
    return type >= 0 && type < kExtraSectionTypeCount ? kNames[type] : "Unknown";
}

// Expands LZW data: codes below 256 are single bytes, and a higher code is an earlier string plus
// one byte, kept as prefix and suffix. The decoder rebuilds the table from the codes themselves.
// It answers true only when exactly unpackedSize bytes were written; on false, `out` may be partly
// filled.
bool UnpackExtraSection(const uint8_t* packed, int32_t packedSize, uint8_t* out,
                        int32_t unpackedSize) {
    // An empty section is a success that writes nothing; a negative size is a failure.
    if (unpackedSize <= 0) return unpackedSize == 0;
    if (packed == nullptr || packedSize < 0) return false;
    std::vector<uint16_t> prefix;
    std::vector<uint8_t> suffix;
    prefix.reserve(512);
    suffix.reserve(512);
    prefix.resize(512);
    suffix.resize(512);
    // Only whole 32-bit words are read, so up to 3 trailing bytes of the packed data are ignored.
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
        // The highest number of the current width is no string but the order to widen: 511 at 9
        // bits makes the codes 10 bits wide and doubles the table to 1024. `previous` is kept, so
        // the next string still makes its entry.
        if (code == tableSize - 1) {
            if (width >= kMaxExtraCodeWidth) return false;
            ++width;
            tableSize *= 2;
            prefix.resize(tableSize);
            suffix.resize(tableSize);
            continue;
        }
        // A code may name at most the entry about to be made, and that only when there is a
        // previous string to build it from. The first string code must therefore be a plain byte
        // below 256.
        if (code > nextFree || (code == nextFree && previous < 0)) return false;
        // The string of the code, last byte first, on the stack.
        int depth = 0;
        uint32_t c = code;
        // The code names the entry this very step will add. For the codes 65, 256 the second
        // stands for string 65 plus its own first byte: slot 0 is held back, 65 goes on top, and
        // the output is 65, 65 after the first 65.
        if (code == nextFree) {
            // The previous string and its own first byte: the byte is found below.
            c = static_cast<uint32_t>(previous);
            depth = 1;
        }
        // A string that would reach the stack's size stops the program.
        while (c >= 256) {
            if (depth >= kExtraStringStackBytes - 2) {
                ReportUnreachableCode(kExtraStringStackFault);
                return false;
            }
            // An entry's prefix is always a lower number than the entry, so this walk ends at a
            // plain byte.
            stack[depth++] = suffix[c];
            c = prefix[c];
        }
        if (depth >= kExtraStringStackBytes - 1) {
            ReportUnreachableCode(kExtraStringStackFault);
            return false;
        }
        stack[depth++] = static_cast<uint8_t>(c);
        const uint8_t first = static_cast<uint8_t>(c);
        if (code == nextFree) stack[0] = first;
        // The stack holds the string backwards, so it is written from the top down; a string
        // longer than the room left is cut at unpackedSize.
        for (int i = depth - 1; i >= 0 && written < unpackedSize; --i) out[written++] = stack[i];
        // Entries fill the whole table, the escape's number too (only a wider code reaches it);
        // a full table takes no more until an escape widens it.
        if (previous >= 0 && nextFree < tableSize) {
            prefix[nextFree] = static_cast<uint16_t>(previous);
            suffix[nextFree] = first;
            ++nextFree;
        }
        previous = static_cast<int32_t>(code);
    }
    return true;
}

// Answers the slot of the open file, placed at byte 0, or -1. A newly opened file is held against
// ExtraGraphicsDigest and the stored signature, where these are set, before its slot is given out.
int16_t OpenExtraGraphicsFile() {
    static bool ownerRegistered = false;
    if (!ownerRegistered) {
        // Closing every slot sets ours back to -1, so that a reused slot is never taken for it.
        RegisterSlotOwner(&extraFile.slot);
        ownerRegistered = true;
    }
    // The slot number alone is not enough: it must still have a file behind it. An open file is
    // only rewound, because the section reader expects the header next.
    if (extraFile.slot >= 0 && GetSlotFile(extraFile.slot) != nullptr) {
        SeekGameFile(0, extraFile.slot, SEEK_SET);
        return extraFile.slot;
    }
    extraFile.slot = OpenGameFile(kExtraFileName, "rb");
    if (extraFile.slot < 0) {
        // The two boxes appear once, though each later request tries to open the file again. The
        // system error is raised only when a digest is set.
        if (!extraFile.reportedMissing) {
            extraFile.reportedMissing = true;
            ShowMessageBox("Cannot find 'QVFgraphics.dat'", nullptr, MB_FLAG_OK);
            ShowMessageBox(DirectorySearchHelp, "Help", MB_FLAG_OK);
            if (ExtraGraphicsDigest[0] != 0 || ExtraGraphicsDigest[1] != 0)
                SystemError(kMissingFileError, "");
        }
        return -1;
    }
    const bool stored = ExtraGraphicsDigest[0] != 0 || ExtraGraphicsDigest[1] != 0;
    // The digest is worked out once and kept, so opening the file again does not repeat it.
    if (extraFile.digest[0] == 0 && extraFile.digest[1] == 0) {
        // With nothing to compare against, the digest is not computed and stays zero;
        // ExtraGraphicsSignature then answers 1.
        if (!stored && (extraFile.storedSignature == 0 || extraFile.skipSignature)) {
            SeekGameFile(0, extraFile.slot, SEEK_SET);
            return extraFile.slot;
        }
        ComputeFileDigest(extraFile.slot, &extraFile.digest[0], &extraFile.digest[1]);
    }
    if (stored && (ExtraGraphicsDigest[0] != extraFile.digest[0] ||
                   ExtraGraphicsDigest[1] != extraFile.digest[1])) {
        char text[96];
        std::snprintf(text, sizeof text, "Incorrect QVFGraphics File signature\n%08x %08x",
                      extraFile.digest[1], extraFile.digest[0]);
        SystemError(kIdentityError, text);
        return -1;
    }
    // The signature is folded from the digest, so this must come after ComputeFileDigest.
    const int32_t signature = ExtraGraphicsSignature();
    if (extraFile.storedSignature != 0 && !extraFile.skipSignature &&
        extraFile.storedSignature != signature) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "Incorrect QVFGraphics File signature\nActual Signature = %d", signature);
        SystemError(kIdentityError, text);
        return -1;
    }
    SeekGameFile(0, extraFile.slot, SEEK_SET);
    return extraFile.slot;
}

// Folds both digest words into 16 bits with OR. Digests 0x00120000 and 0x00000401 give 0x00120401,
// then 0x0401 | 0x0012 = 0x0413, that is 1043. A result of 0 becomes 1, because 0 means no
// signature is stored.
int32_t ExtraGraphicsSignature() {
    const uint32_t both = extraFile.digest[0] | extraFile.digest[1];
    const int32_t signature = static_cast<int32_t>((both & 0xFFFF) | (both >> 16));
    return signature == 0 ? 1 : signature;
}

// Takes effect at the next fresh opening of the file. Since ResetExtraGraphicsFile clears both
// values, a call made before a reset is lost.
void SetStoredExtraGraphicsSignature(int32_t signature, bool skip) {
    extraFile.storedSignature = signature;
    extraFile.skipSignature = skip;
}

void ResetExtraGraphicsFile() {
    if (extraFile.slot >= 0) CloseGameFile(extraFile.slot);
    // The struct is assigned in place, so the slot address given to RegisterSlotOwner stays valid.
    // The stored signature, the digest and the once-only flags all go back to their start values.
    extraFile = ExtraFileState{};
    FreeGraphicsContainer();
    ResetContainerMessages();
}

void ExtraGraphicsFileDigest(uint32_t* first, uint32_t* second) {
    *first = extraFile.digest[0];
    *second = extraFile.digest[1];
}

// Looks the section up in the table behind the file header and answers its unpacked bytes in a new
// buffer that the caller must free, or null. *outSize is 0 on every failure. Only an absent
// section is subject to reportMissing; a damaged one answers null without a message.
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
    // The entries follow the header directly and are read in sequence, so the first match wins.
    // The cap on the count keeps a damaged header from causing an endless scan.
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
    // The sizes were limited above, before they set the length of any allocation.
    std::vector<uint8_t> packed(static_cast<size_t>(packedSize));
    if (SeekGameFile(offset, slot, SEEK_SET) != offset ||
        ReadGameFile(slot, packedSize, packed.data()) != packedSize)
        return nullptr;
    // One byte more than the section, so that an empty section still asks for a block of nonzero
    // size. The extra byte is not counted in *outSize.
    uint8_t* out = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(unpackedSize) + 1));
    if (!UnpackExtraSection(packed.data(), packedSize, out, unpackedSize)) {
        FreeMemory(out);
        return nullptr;
    }
    if (outSize != nullptr) *outSize = unpackedSize;
    return out;
}

// ---------------------------------------------------------------------------------------
// The graphics container.

namespace {

constexpr int32_t kBackgroundGraphicSection = 3;
constexpr int32_t kViewDescriptorItem = 1;
constexpr int32_t kViewDescriptorMinimumBytes = 18;
constexpr int32_t kCustomProgramMinimumBytes = 338;
constexpr int32_t kContainerGrowth = 10;
constexpr int32_t kMaskHeaderBytes = 12;
constexpr int32_t kAffineRecordBytes = 48;
// More parts than this in one directory item are refused (a damaged count or opcode).
constexpr int32_t kMaxContainerParts = 4096;
constexpr int32_t kViewGroups = kViewportWidth / 16;

// The entry owns its data. An entry with null data is a remembered miss: the id is known, and the
// file is not asked for it again.
struct ContainerEntry {
    int32_t id;
    int32_t size;   // bytes
    uint8_t* data;  // null: the id could not be loaded
};
struct GraphicsContainerState {
    ContainerEntry* entries = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
GraphicsContainerState container;
// One flag for each kind of message, so each design error is shown once until
// ResetContainerMessages.
bool virtualMaskReported = false;
bool virtualAffineMaskReported = false;

int32_t IndexOf(int32_t id) {
    for (int32_t i = 0; i < container.count; ++i)
        if (container.entries[i].id == id) return i;
    return -1;
}

// Appends without looking for a duplicate, so callers must have checked IndexOf first. Growing may
// move the entry table, which ends references to entries, but not the data blocks they point to.
int32_t NewEntry(int32_t id, int32_t size, uint8_t* data) {
    if (container.count == container.capacity) {
        const int32_t capacity = container.capacity + kContainerGrowth;
        container.entries = static_cast<ContainerEntry*>(ReallocOrDie(
            container.entries, sizeof(ContainerEntry) * static_cast<size_t>(capacity)));
        std::memset(container.entries + container.capacity, 0,
                    sizeof(ContainerEntry) * kContainerGrowth);
        container.capacity = capacity;
    }
    container.entries[container.count] = ContainerEntry{id, size, data};
    return container.count++;
}

// The index of id, loaded from the file when the container does not hold it; -1 when it cannot
// be loaded (remembered as missing when `mark`) or is shorter than minimumSize.
int32_t FindItem(int32_t id, int32_t minimumSize, int32_t* outSize, int32_t reportMissing,
                 bool mark) {
    if (outSize != nullptr) *outSize = 0;
    int32_t i = IndexOf(id);
    if (i < 0) {
        int32_t size = 0;
        // Loaded with a minimum of 0, so a short item is kept as well. The caller's minimum is
        // tested below on each lookup, and a later caller with a lower one can still succeed.
        uint8_t* data =
            ReadExtraGraphicsSection(kBackgroundGraphicSection, id, 0, &size, reportMissing);
        if (data == nullptr) {
            // Without the mark, each further request for an absent id searches the file again;
            // with it, the null entry answers at once.
            if (mark) NewEntry(id, 0, nullptr);
            return -1;
        }
        i = NewEntry(id, size, data);
    }
    const ContainerEntry& e = container.entries[i];
    if (e.data == nullptr || e.size < minimumSize) return -1;
    if (outSize != nullptr) *outSize = e.size;
    return i;
}

const uint8_t* ItemData(int32_t id, int32_t minimumSize, int32_t* size, int32_t reportMissing) {
    const int32_t i = FindItem(id, minimumSize, size, reportMissing, true);
    return i < 0 ? nullptr : container.entries[i].data;
}

// Part `part` of a directory item of `size` bytes: its offset, or 0 when missing.
int32_t PartOffset(const uint8_t* data, int32_t size, int32_t part) {
    // A directory item is a 32-bit part count, that many 32-bit offsets from the item's start,
    // then the parts. The offset of part 1 lies at bytes 8 to 11, so the item needs at least 12
    // bytes. Offset 0 marks a part not present, which is why 0 can serve as the failure answer.
    if (data == nullptr || size < 4 || part < 0) return 0;
    const int32_t count = static_cast<int32_t>(ReadLE32(data));
    if (part >= count || 4 + 4 * static_cast<int64_t>(part) + 4 > size) return 0;
    const int32_t offset = static_cast<int32_t>(ReadLE32(data + 4 + 4 * part));
    return offset > 0 && offset < size ? offset : 0;
}

const uint8_t* PartOf(int32_t id, int32_t part, int32_t* bytes, int32_t reportMissing) {
    if (bytes != nullptr) *bytes = 0;
    int32_t size = 0;
    const uint8_t* data = ItemData(id, 4, &size, reportMissing);
    const int32_t offset = PartOffset(data, size, part);
    if (offset == 0) return nullptr;
    // No length is stored for a part, so this is the distance to the end of the whole item and may
    // include later parts. Callers check their own header's size against it.
    if (bytes != nullptr) *bytes = size - offset;
    return data + offset;
}

// Descriptor `descriptor` of item 1 and the bytes from it to the item's end, or null.
const uint8_t* ViewDescriptor(int32_t descriptor, int32_t* bytes) {
    *bytes = 0;
    int32_t size = 0;
    const uint8_t* data = ItemData(kViewDescriptorItem, 2, &size, 1);
    if (data == nullptr || descriptor < 0) return nullptr;
    // Unlike the directory items, this table uses 16-bit words: the count, then one offset for
    // each descriptor, that of descriptor 0 at byte 2.
    const int32_t count = ReadLE16(data);
    if (descriptor >= count || 2 + 2 * descriptor + 2 > size) return nullptr;
    const int32_t offset = ReadLE16(data + 2 + 2 * descriptor);
    // The offset must leave room for the nine words that GetViewDescriptorWord reads.
    if (offset == 0 || offset + kViewDescriptorMinimumBytes > size) return nullptr;
    *bytes = size - offset;
    return data + offset;
}

// A bitmap item: its width (a positive multiple of 16) and height, or false.
struct BitmapItem {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t byteWidth;
};
// An item is a 32-bit width followed by rows of 4 bits a pixel. `out` may already be partly filled
// when the answer is false.
bool BitmapOf(int32_t id, BitmapItem* out, int32_t reportMissing) {
    int32_t size = 0;
    const uint8_t* data = ItemData(id, 4, &size, reportMissing);
    if (data == nullptr) return false;
    const int32_t width = static_cast<int32_t>(ReadLE32(data));
    if (width <= 0 || width % 16 != 0) return false;
    out->pixels = data + 4;
    out->width = width;
    out->byteWidth = width / 2;
    // The height is not stored but follows from the size: 324 bytes at width 32 are 320 * 2 / 32 =
    // 20 rows. Bytes that do not fill a row are ignored.
    out->height = static_cast<int32_t>((static_cast<int64_t>(size) - 4) * 2 / width);
    return out->height > 0;
}

// Bit (x, y) of a one-plane mask of `width` pixels a row (rows of (width + 15) / 16 words).
int MaskBit(const uint8_t* rows, int32_t width, int32_t x, int32_t y) {
    // The leftmost pixel is the highest bit of a big-endian word. At width 32, pixel (17, 1) is in
    // word 1 * 2 + 1 = 3, at bit 14.
    const uint8_t* word = rows + 2 * (static_cast<int64_t>(y) * ((width + 15) / 16) + x / 16);
    return (ReadBE16(word) >> (15 - x % 16)) & 1;
}
void SetMaskBit(uint8_t* rows, int32_t width, int32_t x, int32_t y, int bit) {
    uint8_t* word = rows + 2 * (static_cast<int64_t>(y) * ((width + 15) / 16) + x / 16);
    const uint16_t m = static_cast<uint16_t>(0x8000u >> (x % 16));
    const uint16_t w = ReadBE16(word);
    WriteBE16(word, bit ? static_cast<uint16_t>(w | m) : static_cast<uint16_t>(w & ~m));
}

// A map from destination to source, in the order of the twelve 32-bit values of a record. a to f
// are in 1/32 pixels, the source origin and wrap sizes in whole pixels. The fields are 64 bits
// wide so that the products with pixel positions do not overflow.
struct Affine {
    int64_t a, b, c, d, e, f;
    int64_t sourceX, sourceY, wrapWidth, wrapHeight;
    int32_t width, height;  // of the destination
};
Affine AffineFrom(const int32_t p[12]) {
    return Affine{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]};
}

// The source position of destination pixel (j, i): a position reduced into the wrap size in
// 1/32 pixels (no wrap for a wrap size that is not positive, so nothing divides by zero).
int64_t Wrapped(int64_t value, int64_t wrap) {
    if (wrap <= 0) return value;
    const int64_t period = 32 * wrap;
    // The remainder of a negative value is negative in C++, so one period is added to bring it
    // into 0 to period - 1.
    value %= period;
    return value < 0 ? value + period : value;
}
// The 16 added is half a pixel, so positions round to the nearest one. With a = 16 and b = c = 0,
// pixel j = 3 gives 48 + 16 = 64, source column 2; a wrap width of 2 brings that back to column 0.
// The origin is added after the wrap, so the repeated area starts at sourceX, sourceY.
void SourceOf(const Affine& p, int32_t j, int32_t i, int64_t* x, int64_t* y) {
    const int64_t xx = Wrapped(p.a * j + p.b * i + p.c + 16, p.wrapWidth);
    const int64_t yy = Wrapped(p.d * j + p.e * i + p.f + 16, p.wrapHeight);
    // Rounded down, also for a negative position (which lies beyond the source).
    *x = p.sourceX + (xx >= 0 ? xx / 32 : -((-xx + 31) / 32));
    *y = p.sourceY + (yy >= 0 ? yy / 32 : -((-yy + 31) / 32));
}

// A new part of directory item `item` of `bytes` bytes at index `part` (the table widened when
// the part lies beyond it); null with the design message when the part exists already or the
// item cannot take it. The item is made empty when it is absent.
uint8_t* NewPart(int32_t item, int32_t part, int32_t bytes, const char* existsText,
                 bool* reported) {
    if (part < 0 || part >= kMaxContainerParts || bytes <= 0 || bytes > kMaxExtraSectionBytes)
        return nullptr;
    // An item of the file is loaded first, so a new part is added to the file's parts instead of
    // hiding them.
    int32_t i = FindItem(item, 0, nullptr, 0, false);
    if (i < 0) {
        i = IndexOf(item);
        uint8_t* data = static_cast<uint8_t*>(AllocOrDie(4));
        WriteLE32(data, 0);
        if (i < 0) {
            i = NewEntry(item, 4, data);
        } else {
            // An id remembered as missing gets its data now.
            container.entries[i].data = data;
            container.entries[i].size = 4;
        }
    }
    ContainerEntry& e = container.entries[i];
    // Items too short for a count, or whose table would pass their end, are no directories and are
    // left alone.
    if (e.size < 4) return nullptr;
    int32_t count = static_cast<int32_t>(ReadLE32(e.data));
    if (count < 0 || count > kMaxContainerParts || 4 + 4 * static_cast<int64_t>(count) > e.size)
        return nullptr;
    if (part >= count) {
        // The table grows to part + 1 entries: the parts move up, their offsets with them.
        const int32_t added = 4 * (part + 1 - count);
        if (static_cast<int64_t>(e.size) + added > kMaxExtraSectionBytes) return nullptr;
        e.data = static_cast<uint8_t*>(ReallocOrDie(e.data, static_cast<size_t>(e.size + added)));
        const int32_t tableEnd = 4 + 4 * count;
        // The parts move before the new table entries are cleared, as those lie where the parts
        // were. From count 1 to part 2, 8 bytes are added: data at byte 8 moves to 16, and an
        // offset of 8 becomes 16.
        std::memmove(e.data + tableEnd + added, e.data + tableEnd,
                     static_cast<size_t>(e.size - tableEnd));
        std::memset(e.data + tableEnd, 0, static_cast<size_t>(added));
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t offset = ReadLE32(e.data + 4 + 4 * k);
            // Offset 0 must stay 0, or a part not present would seem to exist.
            if (offset != 0) WriteLE32(e.data + 4 + 4 * k, offset + static_cast<uint32_t>(added));
        }
        e.size += added;
        count = part + 1;
        WriteLE32(e.data, static_cast<uint32_t>(count));
    }
    // An existing part is never overwritten. Programs that ask for the same part again get null,
    // and the box comes only the first time.
    if (ReadLE32(e.data + 4 + 4 * part) != 0) {
        if (!*reported) {
            *reported = true;
            ShowMessageBox(existsText, "Design Error", MB_FLAG_OK);
        }
        return nullptr;
    }
    if (static_cast<int64_t>(e.size) + bytes > kMaxExtraSectionBytes) return nullptr;
    const int32_t at = e.size;
    // The block may move here, so earlier pointers into this item are no longer valid; the
    // returned one lasts until the item grows again.
    e.data = static_cast<uint8_t*>(ReallocOrDie(e.data, static_cast<size_t>(e.size + bytes)));
    std::memset(e.data + at, 0, static_cast<size_t>(bytes));
    e.size += bytes;
    // The offset is entered only after the space exists and is zeroed.
    WriteLE32(e.data + 4 + 4 * part, static_cast<uint32_t>(at));
    return e.data + at;
}

}  // namespace

void InitGraphicsContainer() {
    // Forgets the table without freeing it, so it fits only a container that holds nothing.
    container = GraphicsContainerState{};
}

// Releases the data of each entry, then the table, and leaves an empty container that can be used
// again. Items from the file load anew on demand; made bitmaps and masks are gone and must be made
// again.
void FreeGraphicsContainer() {
    for (int32_t i = 0; i < container.count; ++i) FreeMemory(container.entries[i].data);
    FreeMemory(container.entries);
    container = GraphicsContainerState{};
}

void DestroyGraphicsContainer() {
    FreeGraphicsContainer();
}

void ResetContainerMessages() {
    virtualMaskReported = false;
    virtualAffineMaskReported = false;
}

// Does not remember a miss, so an absent id is searched for in the file at each call.
int32_t FindContainerItem(int32_t id, int32_t minimumSize, int32_t* outSize,
                          int32_t reportMissing) {
    return FindItem(id, minimumSize, outSize, reportMissing, false);
}

// Remembers a miss, which suits ids asked for often: the file is searched, and a message
// requested, only the first time.
int32_t FindContainerItemOrMark(int32_t id, int32_t minimumSize, int32_t* outSize,
                                int32_t reportMissing) {
    return FindItem(id, minimumSize, outSize, reportMissing, true);
}

// Makes a zeroed item and answers its index, or -1 when the size is out of range or the id already
// exists, be it in the container or in the file.
int32_t AddContainerItem(int32_t id, int32_t size) {
    if (size < 0 || size > kMaxExtraSectionBytes) return -1;
    if (FindItem(id, 0, nullptr, 0, false) >= 0) return -1;
    uint8_t* data = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(size) + 1));
    std::memset(data, 0, static_cast<size_t>(size) + 1);
    // The id may be remembered as missing; its entry is then reused, so that an id never has two
    // entries.
    const int32_t i = IndexOf(id);
    if (i >= 0) {
        container.entries[i].data = data;
        container.entries[i].size = size;
        return i;
    }
    return NewEntry(id, size, data);
}

// Any size is accepted, and the caller must check *size before reading. A miss is reported and
// remembered.
const uint8_t* GetContainerItemData(int32_t id, int32_t* size) {
    return ItemData(id, 0, size, 1);
}

// For parts that may well be absent: a miss gives null without a message.
const uint8_t* GetContainerPart(int32_t id, int32_t part, int32_t* bytes) {
    return PartOf(id, part, bytes, 0);
}

// Words 0 to 8 are the 18 bytes that ViewDescriptor has checked. The answer 0 can mean a stored 0
// as well as no such descriptor or word.
int32_t GetViewDescriptorWord(int32_t descriptor, int32_t k) {
    int32_t bytes;
    const uint8_t* v = ViewDescriptor(descriptor, &bytes);
    if (v == nullptr || k < 0 || k > 8) return 0;
    return ReadLE16(v + 2 * k);
}

int32_t GetViewDescriptorListEntry(int32_t descriptor, int32_t k) {
    int32_t bytes;
    const uint8_t* v = ViewDescriptor(descriptor, &bytes);
    if (v == nullptr || k < 0) return 0;
    const int64_t list = 2 * (10 + static_cast<int64_t>(ReadLE16(v + 18)));
    if (list + 2 > bytes) return 0;
    // The list starts with its length, then the entries. An index past the length or an entry cut
    // off by the item's end answers 0, the same as a stored 0.
    const int32_t count = ReadLE16(v + list);
    if (k >= count || list + 2 + 2 * static_cast<int64_t>(k) + 2 > bytes) return 0;
    return ReadLE16(v + list + 2 + 2 * k);
}

static_assert(std::endian::native == std::endian::little,
              "custom display programs are little-endian words used in place");

// Word 8 of the descriptor, at byte 16, is the id of the item with the programs. The minimum of
// 338 bytes is 169 words, room for the count word and 21 * 8 start words. The words are used in
// place and belong to the container, so the caller must not free them.
const uint16_t* GetCustomDisplayProgram(int32_t descriptor, int32_t* words) {
    if (words != nullptr) *words = 0;
    int32_t bytes;
    const uint8_t* v = ViewDescriptor(descriptor, &bytes);
    if (v == nullptr) return nullptr;
    int32_t size = 0;
    const uint8_t* data = ItemData(ReadLE16(v + 16), kCustomProgramMinimumBytes, &size, 1);
    if (data == nullptr) return nullptr;
    if (words != nullptr) *words = size / 2;
    return reinterpret_cast<const uint16_t*>(data);
}

// Copies the bitmap's pixels into the view where the mask has a 1 bit. The part starts with six
// words: source x and y, view x and y, width and height; the mask rows follow. If a check fails,
// nothing is drawn.
void MaskedBlitToView(int32_t item, int32_t part, int32_t bitmap) {
    int32_t bytes = 0;
    const uint8_t* mask = PartOf(item, part, &bytes, 1);
    if (mask == nullptr || bytes < kMaskHeaderBytes || d.ViewportBuffer == nullptr) return;
    const int32_t sx = static_cast<int16_t>(ReadLE16(mask));
    const int32_t sy = static_cast<int16_t>(ReadLE16(mask + 2));
    const int32_t dx = static_cast<int16_t>(ReadLE16(mask + 4));
    const int32_t dy = static_cast<int16_t>(ReadLE16(mask + 6));
    const int32_t width = ReadLE16(mask + 8);
    const int32_t height = ReadLE16(mask + 10);
    if (width % 16 != 0 || width == 0 || height == 0) return;
    const int32_t maskWords = width / 16;
    if (kMaskHeaderBytes + 2 * static_cast<int64_t>(maskWords) * height > bytes) return;
    BitmapItem b;
    if (!BitmapOf(bitmap, &b, 1)) return;
    // The whole source rectangle must lie in the bitmap, since the loops below do not check source
    // positions again.
    if (sx < 0 || sy < 0 || sx + width > b.width || sy + height > b.height) return;
    // Rows must fit the view completely, but columns may hang over the left or right edge and are
    // clipped in the loops.
    if (dx > kViewportWidth || dy < 0 || dy + height > kViewportHeight) return;
    const uint8_t* rows = mask + kMaskHeaderBytes;
    uint8_t* view = d.ViewportBuffer;
    // When both sides start on a 16-pixel boundary, the plane words of source and view line up and
    // can be merged whole; otherwise each pixel is moved by itself.
    const bool aligned = sx % 16 == 0 && dx % 16 == 0;
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t g = 0; g < maskWords; ++g) {
            const uint16_t m = ReadBE16(rows + 2 * (r * maskWords + g));
            if (m == 0) continue;
            const int32_t x0 = dx + 16 * g;
            if (aligned && x0 >= 0 && x0 < kViewportWidth) {
                // Whole plane words: destination = source AND mask OR destination AND NOT mask.
                const uint8_t* from = b.pixels + static_cast<int64_t>(sy + r) * b.byteWidth +
                                      8 * ((sx + 16 * g) / 16);
                uint8_t* to = view + (dy + r) * kViewportByteWidth + 8 * (x0 / 16);
                for (int k = 0; k < 4; ++k) {
                    const uint16_t w = static_cast<uint16_t>((ReadBE16(from + 2 * k) & m) |
                                                             (ReadBE16(to + 2 * k) & ~m));
                    WriteBE16(to + 2 * k, w);
                }
                continue;
            }
            for (int32_t k = 0; k < 16; ++k) {
                if (((m >> (15 - k)) & 1) == 0) continue;
                const int32_t x = x0 + k;
                // Also drops the groups outside the view that the word path above turned away.
                if (x < 0 || x >= kViewportWidth) continue;
                SetPlanarPixel(view, kViewportByteWidth, x, dy + r,
                               GetPlanarPixel(b.pixels, b.byteWidth, sx + 16 * g + k, sy + r));
            }
        }
    }
}

// The item holds a part count and part offsets, then a position count and byte pairs of x and y,
// then the sprites. A sprite is a width byte, a height byte and, for each 16 pixels of a row, 10
// bytes: a mask word and four plane words.
void DrawSpriteToView(int32_t item, int32_t part, int32_t position) {
    int32_t size = 0;
    const uint8_t* data = ItemData(item, 2, &size, 1);
    if (data == nullptr || d.ViewportBuffer == nullptr || part < 0 || position < 0) return;
    const int32_t parts = ReadLE16(data);
    const int64_t positionsAt = 2 + 2 * static_cast<int64_t>(parts);
    if (part >= parts || positionsAt + 2 > size) return;
    const int32_t positions = ReadLE16(data + positionsAt);
    // Positions are pairs of bytes, so each takes 2 bytes after the count word.
    const int64_t entryAt = positionsAt + 2 + 2 * static_cast<int64_t>(position);
    if (position >= positions || entryAt + 2 > size) return;
    const int32_t x = data[entryAt];
    const int32_t y = data[entryAt + 1];
    const int32_t offset = ReadLE16(data + 2 + 2 * part);
    if (offset == 0 || offset + 2 > size) return;
    const uint8_t* sprite = data + offset;
    const int32_t width = sprite[0];
    const int32_t height = sprite[1];
    const int32_t bytesLeft = size - offset - 2;
    if (width % 2 != 0) return;
    if ((height + y) * 28 + (x / 16) * 4 + width - 28 > 3808) return;
    // Width / 8 bytes of mask and width / 2 of colour for a row: at width 32, 4 + 16 = 20 bytes,
    // the two 10-byte groups read below.
    if (bytesLeft < (width / 8 + width / 2) * height) return;
    const int32_t groups = width / 16;
    const uint8_t* words = sprite + 2;
    for (int32_t row = 0; row < height; ++row) {
        if (y + row >= kViewportHeight) break;
        for (int32_t g = 0; g < groups; ++g) {
            const uint8_t* w = words + 10 * (static_cast<int64_t>(row) * groups + g);
            // Only whole 16-pixel steps count for x: a position of x = 37 starts in group 2, at
            // pixel 32.
            const int32_t group = x / 16 + g;
            if (group >= kViewGroups) continue;  // nothing is drawn past the view's right edge
            uint8_t* to = d.ViewportBuffer + (y + row) * kViewportByteWidth + 8 * group;
            const uint16_t m = ReadBE16(w);
            for (int k = 0; k < 4; ++k)
                WriteBE16(to + 2 * k, static_cast<uint16_t>((ReadBE16(w + 2 + 2 * k) & m) |
                                                            (ReadBE16(to + 2 * k) & ~m)));
        }
    }
}

// Makes bitmap item `target` as the image of `source` under the twelve-value record in the given
// part. The answer is the number of pixels worked out, which a caller can count against a limit,
// and 0 when it made no pixels.
int64_t CreateAffineBitmap(int32_t target, int32_t source, int32_t item, int32_t part) {
    int32_t bytes = 0;
    const uint8_t* record = PartOf(item, part, &bytes, 1);
    if (record == nullptr || bytes < kAffineRecordBytes) return 0;
    int32_t params[12];
    for (int k = 0; k < 12; ++k) params[k] = static_cast<int32_t>(ReadLE32(record + 4 * k));
    const Affine p = AffineFrom(params);
    if (p.width <= 0 || p.width % 16 != 0 || p.height < 0) return 0;
    if (static_cast<int64_t>(p.width) * p.height > kMaxMadePixels) return 0;
    const int64_t pixelBytes = static_cast<int64_t>(p.width) * p.height / 2;
    // A target that exists is kept as it is, so asking for the same bitmap again costs no new
    // pixels.
    if (FindItem(target, 0, nullptr, 0, false) >= 0) return 0;
    // A missing source holds no pixels: every position lies beyond it.
    BitmapItem s{nullptr, 0, 0, 0};
    // BitmapOf can set some fields and still refuse the item, so they are cleared again.
    if (!BitmapOf(source, &s, 1)) s = BitmapItem{nullptr, 0, 0, 0};
    // Copied first: the new entry may move the container's table, never the source's data.
    const int32_t i = AddContainerItem(target, static_cast<int32_t>(pixelBytes + 4));
    if (i < 0) return 0;
    uint8_t* out = container.entries[i].data;
    WriteLE32(out, static_cast<uint32_t>(p.width));
    for (int32_t row = 0; row < p.height; ++row)
        for (int32_t j = 0; j < p.width; ++j) {
            int64_t x, y;
            SourceOf(p, j, row, &x, &y);
            // Positions outside the source give colour 15 instead of a read beyond its pixels.
            const int colour = x >= 0 && y >= 0 && x < s.width && y < s.height
                                   ? GetPlanarPixel(s.pixels, s.byteWidth, static_cast<int32_t>(x),
                                                    static_cast<int32_t>(y))
                                   : 15;
            SetPlanarPixel(out + 4, p.width / 2, j, row, colour);
        }
    return static_cast<int64_t>(p.width) * p.height;
}

// Makes a mask part in the form MaskedBlitToView reads, its bits taken from another mask through
// the six affine values. Answers the number of pixels worked out, or 0 when the part exists
// already or cannot be made.
int64_t CreateVirtualMask(int32_t item, int32_t part, const int32_t header[6],
                          const int32_t affine[6], int32_t sourceItem, int32_t sourcePart) {
    const int32_t width = header[4], height = header[5];
    // Width and height are stored as 16-bit words, so larger values would be cut off in the
    // header.
    if (width <= 0 || width % 16 != 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return 0;
    if (static_cast<int64_t>(width) * height > kMaxMadePixels) return 0;
    const int64_t maskBytes = 2 * static_cast<int64_t>(height) * ((width + 15) / 16);
    uint8_t* mask = NewPart(item, part, static_cast<int32_t>(kMaskHeaderBytes + maskBytes),
                            "Creating a Virtual Mask\nthat already exists.", &virtualMaskReported);
    if (mask == nullptr) return 0;
    for (int k = 0; k < 6; ++k) WriteLE16(mask + 2 * k, static_cast<uint16_t>(header[k]));
    // The mask is filled as the one-plane affine image of the source mask (origin 0, 0, wrapped
    // at the source's size); positions beyond the source read as 1.
    int32_t sourceBytes = 0;
    // Looked up only after NewPart, which may move the data of this same item.
    const uint8_t* source = PartOf(sourceItem, sourcePart, &sourceBytes, 1);
    int32_t sw = 0, sh = 0;
    if (source != nullptr && sourceBytes >= kMaskHeaderBytes) {
        sw = ReadLE16(source + 8);
        sh = ReadLE16(source + 10);
        // A source whose rows do not fit its bytes is treated as absent: with sizes of 0 no
        // position lies inside it, and the new mask becomes all ones.
        if (kMaskHeaderBytes + 2 * static_cast<int64_t>(sh) * ((sw + 15) / 16) > sourceBytes)
            sw = sh = 0;
    }
    // The source may be a part of the same item, which NewPart may have moved: it is found
    // again after the new part was made.
    mask = const_cast<uint8_t*>(PartOf(item, part, nullptr, 0));
    if (mask == nullptr) return 0;
    const int32_t params[12] = {affine[0], affine[1], affine[2], affine[3], affine[4], affine[5],
                                0,         0,         sw,        sh,        width,     height};
    const Affine p = AffineFrom(params);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t j = 0; j < width; ++j) {
            int64_t x, y;
            SourceOf(p, j, row, &x, &y);
            const int bit = x >= 0 && y >= 0 && x < sw && y < sh
                                ? MaskBit(source + kMaskHeaderBytes, sw, static_cast<int32_t>(x),
                                          static_cast<int32_t>(y))
                                : 1;
            SetMaskBit(mask + kMaskHeaderBytes, width, j, row, bit);
        }
    return static_cast<int64_t>(width) * height;
}

// Stores the twelve values as a 48-byte record in the order CreateAffineBitmap reads them. They
// are not checked here but when a bitmap is made from them.
void CreateVirtualAffineMask(int32_t item, int32_t part, const int32_t params[12]) {
    uint8_t* record =
        NewPart(item, part, kAffineRecordBytes,
                "Creating a Virtual Affine Mask\nthat already exists.", &virtualAffineMaskReported);
    if (record == nullptr) return;
    for (int k = 0; k < 12; ++k) WriteLE32(record + 4 * k, static_cast<uint32_t>(params[k]));
}

namespace {

// The container lives for the run: built empty before the program's entry, freed at exit.
struct ContainerLifetime {
    ContainerLifetime() { InitGraphicsContainer(); }
    ~ContainerLifetime() { DestroyGraphicsContainer(); }
} containerLifetime;

}  // namespace
