/*
 * Reads items from graphics.dat and turns image items into bitmaps of four interleaved bit planes.
 * LoadGraphicsIndex comes first, since item ranges, sizes and file offsets all derive from its
 * tables in graphicsIndex. ReadGraphic then fetches an item, either through a one-block cache when
 * it is stored plainly or through the LZW expander, and passes it to ExpandAtariGraphic unless the
 * caller wants the raw bytes. A successful OpenGraphicsFile is paired with ReleaseGraphicsFile,
 * which leaves the file open; CloseGraphicsFile really closes it and drops the index with it.
 */
#include "render/graphics_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/lzw.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"

GraphicsIndex graphicsIndex = {0,  nullptr, nullptr, nullptr, nullptr, 0,      0,
                               -1, 0,       -1,      nullptr, {0, 0},  {0, 0}, 0};
int16_t ViewBufferOverwritten = 0;
uint8_t* ViewBuffer = nullptr;

namespace {

const char kGraphicsFileName[] = "graphics.dat";

uint8_t fallbackBlockBuffer[kFileBlockBytes];

// graphicsIndex.cachedBlock describes what lies in the buffer returned here. Whoever replaces or
// overwrites that buffer must call InvalidateGraphicsBlockCache, or ReadGraphicsBytes would copy
// bytes of something else.
uint8_t* BlockBuffer() {
    return gameMemory.fileBlockBuffer != nullptr ? gameMemory.fileBlockBuffer : fallbackBlockBuffer;
}

// Slot 0 and negative slots count as no file.
bool FileIsOpen() {
    return graphicsIndex.openCount > 0 && graphicsIndex.fileSlot > 0;
}

bool ItemInRange(int32_t n) {
    return n >= 0 && n < graphicsIndex.itemCount;
}

// A work buffer of the heap for items that do not fit the view buffer.
uint8_t* HeapStage(int32_t bytes) {
    // The buffer is shared and only grows. A larger request may move it, so a pointer from an
    // earlier call must not be kept.
    static std::vector<uint8_t> stage;
    if (stage.size() < static_cast<size_t>(bytes)) stage.resize(static_cast<size_t>(bytes));
    return stage.data();
}

// Where an image item's expanded bytes wait for decoding: the view buffer when it holds them.
uint8_t* ImageStage(int32_t bytes) {
    if (ViewBuffer != nullptr && bytes <= kViewBufferBytes) {
        // The picture in the view buffer is lost from here on, and the flag records that.
        ViewBufferOverwritten = 1;
        return ViewBuffer;
    }
    return HeapStage(bytes);
}

// The last raw reads of whole items, so that ExpandAtariGraphic can bound an item that a caller
// read into its own buffer and hands over without its length.
struct RawRead {
    const uint8_t* bytes;
    int32_t length;
};
constexpr int kRawReadMemory = 16;
RawRead rawReads[kRawReadMemory];
int nextRawRead = 0;

void RememberRawRead(const uint8_t* bytes, int32_t length) {
    // A buffer that is read into again gets a new entry. The old one is cleared first, or the
    // search could find the length of the earlier item.
    for (RawRead& r : rawReads)
        if (r.bytes == bytes) r.bytes = nullptr;
    // The list is a ring of 16, so the 17th read replaces the oldest entry.
    rawReads[nextRawRead] = {bytes, length};
    nextRawRead = (nextRawRead + 1) % kRawReadMemory;
}

// Returns the number of bytes read, 0 on failure. The file position is left behind them, and
// LoadGraphicsIndex reads on from there.
int32_t ReadFileAt(int32_t offset, uint8_t* buffer, int32_t n) {
    if (!FileIsOpen() || n <= 0) return 0;
    if (SeekGameFile(offset, graphicsIndex.fileSlot, SEEK_SET) < 0) return 0;
    int32_t got = ReadGameFile(graphicsIndex.fileSlot, n, buffer);
    return got < 0 ? 0 : got;
}

// The pixel writer of the image decoder: keeps the 16-pixel group being filled in four plane
// words and writes it out when the stream leaves it.
struct PlanarWriter {
    uint8_t* destination;
    // A multiple of 16, because ExpandAtariGraphic cuts the bitmap to whole 8-byte groups; writing
    // out a full group therefore cannot pass the end.
    int32_t totalPixels;  // stream pixels the destination holds
    int32_t rowPixels;
    int32_t pixel = 0;
    uint16_t planes[4] = {0, 0, 0, 0};

    bool Full() const { return pixel >= totalPixels; }
    // A group is 8 bytes, one big-endian word for each plane. The words are cleared afterwards
    // because Put only sets bits.
    void FlushGroup(int32_t group) {
        uint8_t* g = destination + group * 8;
        WriteBE16(g, planes[0]);
        WriteBE16(g + 2, planes[1]);
        WriteBE16(g + 4, planes[2]);
        WriteBE16(g + 6, planes[3]);
        planes[0] = planes[1] = planes[2] = planes[3] = 0;
    }
    // Does not test for the end, so callers do. Pixel 18 is bit 0x8000 >> 2 = 0x2000 of group 1,
    // and colour 5 sets that bit in planes 0 and 2.
    void Put(int colour) {
        uint16_t bit = static_cast<uint16_t>(0x8000u >> (pixel & 15));
        if (colour & 1) planes[0] |= bit;
        if (colour & 2) planes[1] |= bit;
        if (colour & 4) planes[2] |= bit;
        if (colour & 8) planes[3] |= bit;
        ++pixel;
        // The pixel count has already moved on: after pixel 15 it is 16, and the group to write is
        // 0.
        if ((pixel & 15) == 0) FlushGroup((pixel >> 4) - 1);
    }
    void Run(int colour, int32_t n) {
        // Cuts the run at the end of the bitmap, so a count too large for the picture does no harm
        // to what follows it.
        if (n > totalPixels - pixel) n = totalPixels - pixel;
        // Fills up the group already begun, so that whole groups can be written directly. A run of
        // 40 from pixel 10 puts 6 pixels singly, then two groups of 16, then the last 2.
        while (n > 0 && (pixel & 15) != 0) {
            Put(colour);
            --n;
        }
        if (n >= 16) {
            uint16_t w[4];
            for (int k = 0; k < 4; ++k) w[k] = (colour >> k) & 1 ? 0xFFFF : 0;
            while (n >= 16) {
                uint8_t* g = destination + (pixel >> 4) * 8;
                WriteBE16(g, w[0]);
                WriteBE16(g + 2, w[1]);
                WriteBE16(g + 4, w[2]);
                WriteBE16(g + 6, w[3]);
                pixel += 16;
                n -= 16;
            }
        }
        while (n > 0) {
            Put(colour);
            --n;
        }
    }
    int PixelAbove() const {
        // A padded row has at least 16 pixels, so the pixel above lies in an earlier group that
        // has already been written to the destination and can be read back from there.
        int32_t q = pixel - rowPixels;
        if (q < 0) return 0;  // the first row has no row above
        const uint8_t* g = destination + (q >> 4) * 8;
        int shift = 15 - (q & 15);
        return ((ReadBE16(g) >> shift) & 1) | (((ReadBE16(g + 2) >> shift) & 1) << 1) |
               (((ReadBE16(g + 4) >> shift) & 1) << 2) | (((ReadBE16(g + 6) >> shift) & 1) << 3);
    }
    void Finish() {
        // A group begun but not filled is still only in the plane words; its missing pixels come
        // out as colour 0.
        if ((pixel & 15) != 0) {
            FlushGroup(pixel >> 4);
            pixel = (pixel + 15) & ~15;
        }
        // Groups that a short command stream never reached are colour 0.
        if (pixel < totalPixels) {
            // Two pixels share a byte, so 320 pixels left over are 160 bytes to clear.
            std::memset(destination + (pixel >> 4) * 8, 0,
                        static_cast<size_t>((totalPixels - pixel) >> 1));
            pixel = totalPixels;
        }
    }
};

}  // namespace

// Gives the host path of the open file for messages, or the plain file name when there is no path.
std::string GraphicsFileName() {
    const char* path = graphicsIndex.fileSlot > 0 ? GetSlotPath(graphicsIndex.fileSlot) : nullptr;
    return path != nullptr && path[0] != '\0' ? PlatformHostPath(path) : kGraphicsFileName;
}

void InvalidateGraphicsBlockCache() {
    graphicsIndex.cachedBlock = -1;
}

// These values are compared in OpenGraphicsFile. A digest of two zeros, or a signature of 0 or -1,
// turns that comparison off.
void SetStoredGraphicsIdentity(uint32_t first, uint32_t second, int32_t signature) {
    graphicsIndex.storedDigest[0] = first;
    graphicsIndex.storedDigest[1] = second;
    graphicsIndex.storedSignature = signature;
}

void OpenGraphicsFile() {
    // Closing every file slot (at the end of a game) closes this file too and sets its slot
    // back to -1; it is opened again on the next use, keeping the count of its users.
    if (graphicsIndex.openCount <= 0 || graphicsIndex.fileSlot <= 0) {
        static bool ownerRegistered = false;
        if (!ownerRegistered) {
            // The slot manager keeps the address of fileSlot, so registering it once is enough
            // however often the file is reopened.
            RegisterSlotOwner(&graphicsIndex.fileSlot);
            ownerRegistered = true;
        }
        int16_t slot = OpenGameFile(kGraphicsFileName, "rb");
        if (slot <= 0) {
            ShowMessageBox("Cannot find 'graphics.dat'", "", 1);
            ShowMessageBox(DirectorySearchHelp, "Help", 1);
            SystemError(2989, "");
            // The count is unchanged and no file is open, so callers test FileIsOpen afterwards.
            return;
        }
        graphicsIndex.fileSlot = slot;
        // A count of 1 means open with no user, so the first open goes from 0 to 2. After the slot
        // was closed from outside, the old count just rises by one.
        graphicsIndex.openCount =
            static_cast<int16_t>((graphicsIndex.openCount <= 0 ? 1 : graphicsIndex.openCount) + 1);
        graphicsIndex.cachedBlock = -1;
    } else {
        ++graphicsIndex.openCount;
    }
    uint32_t* computed = graphicsIndex.computedDigest;
    // Two zeros mean not yet computed. The digest is therefore taken once and kept until
    // CloseGraphicsFile clears it.
    if (computed[0] == 0 && computed[1] == 0) {
        ComputeFileDigest(graphicsIndex.fileSlot, &computed[0], &computed[1]);
        const uint32_t* stored = graphicsIndex.storedDigest;
        if ((stored[0] != 0 || stored[1] != 0) &&
            (stored[0] != computed[0] || stored[1] != computed[1])) {
            char text[80];
            std::snprintf(text, sizeof text, "Incorrect Graphics File signature\n%08x %08x",
                          computed[1], computed[0]);
            SystemError(15468, text);
            return;
        }
    }
    uint32_t both = computed[0] | computed[1];
    // Folds the digest into 16 bits by OR: if both is 0x12340056, the signature is 0x0056 | 0x1234
    // = 0x1276.
    int32_t signature = static_cast<int32_t>((both & 0xFFFF) | (both >> 16));
    int32_t stored = graphicsIndex.storedSignature;
    if (stored != 0 && stored != -1 && stored != signature) {
        char text[80];
        std::snprintf(text, sizeof text,
                      "Incorrect Graphics File signature\nActuatl Signature = %d", signature);
        SystemError(15468, text);
    }
}

void ReleaseGraphicsFile() {
    // The count does not fall below 1 here, so the file stays open for the next user.
    if (graphicsIndex.openCount <= 1) return;
    --graphicsIndex.openCount;
    if (graphicsIndex.openCount == 1 && FileIsOpen())
        SeekGameFile(0, graphicsIndex.fileSlot, SEEK_SET);
}

void CloseGraphicsFile() {
    if (graphicsIndex.openCount > 0 && graphicsIndex.fileSlot > 0)
        CloseGameFile(graphicsIndex.fileSlot);
    graphicsIndex.fileSlot = -1;
    graphicsIndex.openCount = 0;
    graphicsIndex.cachedBlock = -1;
    // Clearing the digest makes the next open compute it and check the file again.
    graphicsIndex.computedDigest[0] = graphicsIndex.computedDigest[1] = 0;
    FreeGraphicsIndex();
}

void FreeGraphicsIndex() {
    // Must come first, since it resets the entries of decodedSlot and needs itemCount to walk
    // them.
    ForgetDecodedGraphics();
    FreeAndClear(graphicsIndex.compressedSizes);
    FreeAndClear(graphicsIndex.expandedSizes);
    // Frees the array of pointers only, not the item bytes they lead to.
    FreeAndClear(graphicsIndex.itemData);
    FreeAndClear(graphicsIndex.decodedSlot);
    FreeAndClear(graphicsIndex.item0);
    graphicsIndex.itemCount = 0;
    graphicsIndex.fileLength = 0;
    graphicsIndex.indexLength = 0;
}

void LoadGraphicsIndex() {
    FreeGraphicsIndex();
    OpenGraphicsFile();
    if (!FileIsOpen()) return;
    uint8_t head[4];
    bool ok = ReadFileAt(0, head, 2) == 2;
    // Two index forms exist. If the first word is the mark, the count follows and all words are
    // little-endian; otherwise the first word is itself the count and all words are big-endian.
    bool little = ok && ReadLE16(head) == kLittleEndianIndexMark;
    uint32_t count = 0;
    if (ok && little) {
        ok = ReadGameFile(graphicsIndex.fileSlot, 2, head + 2) == 2;
        count = ReadLE16(head + 2);
    } else if (ok) {
        count = ReadBE16(head);
    }
    std::vector<uint8_t> table;
    if (ok && count > 0) {
        // The table holds all compressed sizes and then all expanded sizes, 2 bytes each. With 100
        // items, the expanded size of item 3 lies at byte 2 * 103 = 206.
        table.resize(4 * count);
        ok = ReadGameFile(graphicsIndex.fileSlot, static_cast<int32_t>(4 * count), table.data()) ==
             static_cast<int32_t>(4 * count);
    }
    if (!ok || count == 0) {
        ReleaseGraphicsFile();
        std::string detail =
            GraphicsFileName() + ": " +
            (count == 0 && ok ? std::string("its index lists no items")
                              : "its index of " + std::to_string(count) + " items is cut short");
        SetFatalStopDetail(detail.c_str());
        SystemError(42, "");
        return;
    }
    graphicsIndex.itemCount = static_cast<uint16_t>(count);
    // Item 0 begins right after the index. For 100 items that is offset 404 with the mark and 402
    // without it.
    graphicsIndex.indexLength = static_cast<int32_t>((little ? 4 : 2) + 4 * count);
    graphicsIndex.compressedSizes = static_cast<uint16_t*>(AllocOrDie(2 * count, 60));
    graphicsIndex.expandedSizes = static_cast<uint16_t*>(AllocOrDie(2 * count, 60));
    graphicsIndex.itemData = static_cast<uint8_t**>(AllocOrDie(sizeof(uint8_t*) * count, 60));
    graphicsIndex.decodedSlot = static_cast<int16_t*>(AllocOrDie(2 * count, 60));
    int32_t length = graphicsIndex.indexLength;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* c = table.data() + 2 * i;
        const uint8_t* e = table.data() + 2 * (count + i);
        graphicsIndex.compressedSizes[i] = little ? ReadLE16(c) : ReadBE16(c);
        graphicsIndex.expandedSizes[i] = little ? ReadLE16(e) : ReadBE16(e);
        graphicsIndex.itemData[i] = nullptr;
        graphicsIndex.decodedSlot[i] = -1;
        length += graphicsIndex.compressedSizes[i];
    }
    graphicsIndex.fileLength = length;
    graphicsIndex.cachedBlock = -1;

    // The file must hold every byte its index promises.
    FILE* file = GetSlotFile(graphicsIndex.fileSlot);
    long actual = -1;
    if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) actual = std::ftell(file);
    // Item 0 must have equal sizes because it is read below with ReadGraphicsBytes, which does not
    // expand anything.
    if (actual < length || graphicsIndex.compressedSizes[0] != graphicsIndex.expandedSizes[0]) {
        std::string detail = GraphicsFileName() + ": " +
                             (actual < length ? "its index promises " + std::to_string(length) +
                                                    " bytes, the file has " + std::to_string(actual)
                                              : std::string("item 0 is stored compressed"));
        ReleaseGraphicsFile();
        // The index goes before the error is raised, so no table describes a file that failed its
        // check.
        FreeGraphicsIndex();
        SetFatalStopDetail(detail.c_str());
        SystemError(42, "");
        return;
    }
    uint16_t size0 = graphicsIndex.expandedSizes[0];
    // An empty item 0 still gets one byte, so that item0 is not null; the read of 0 bytes below
    // then counts as a success.
    graphicsIndex.item0 = static_cast<uint8_t*>(AllocOrDie(size0 > 0 ? size0 : 1, 61));
    if (ReadGraphicsBytes(0, graphicsIndex.item0, size0) != size0) {
        std::string detail = GraphicsFileName() + ": item 0 cannot be read";
        ReleaseGraphicsFile();
        FreeGraphicsIndex();
        SetFatalStopDetail(detail.c_str());
        SystemError(42, "");
        return;
    }
    ReleaseGraphicsFile();
}

// Items lie one after another in index order, so the offset is the sum of the compressed sizes
// before n. With an index of 402 bytes and sizes 100 and 50, item 2 starts at 552. A number past
// the last item gives the end of the file.
int32_t GetGraphicsItemOffset(int32_t n) {
    int32_t offset = graphicsIndex.indexLength;
    for (int32_t i = 0; i < n && i < graphicsIndex.itemCount; ++i)
        offset += graphicsIndex.compressedSizes[i];
    return offset;
}

uint16_t GetGraphicsItemSize(int32_t n) {
    return ItemInRange(n) ? graphicsIndex.expandedSizes[n] : 0;
}

// Copies the bytes as they stand in the file, so a compressed item comes out still compressed.
// Returns the number copied, which is smaller than asked for when a block cannot be read.
int32_t ReadGraphicsBytes(int32_t n, uint8_t* destination, int32_t limit) {
    if (!ItemInRange(n) || !FileIsOpen() || limit <= 0) return 0;
    int32_t wanted = graphicsIndex.compressedSizes[n];
    if (limit < wanted) wanted = limit;
    int32_t offset = GetGraphicsItemOffset(n);
    int32_t end = offset + wanted;
    if (end > graphicsIndex.fileLength) end = graphicsIndex.fileLength;
    uint8_t* buffer = BlockBuffer();
    int32_t copied = 0;
    for (int32_t position = offset; position < end;) {
        int32_t block = position / kFileBlockBytes;
        int32_t blockStart = block * kFileBlockBytes;
        // The last block is usually shorter than the others, and only the bytes the index accounts
        // for are read.
        int32_t blockBytes = graphicsIndex.fileLength - blockStart;
        if (blockBytes > kFileBlockBytes) blockBytes = kFileBlockBytes;
        if (graphicsIndex.cachedBlock != block) {
            // A failed read may leave the buffer half overwritten, so the old block number is
            // dropped before the read and the new one set only after it.
            graphicsIndex.cachedBlock = -1;
            if (ReadFileAt(blockStart, buffer, blockBytes) != blockBytes) break;
            graphicsIndex.cachedBlock = static_cast<int16_t>(block);
        }
        // Takes what the block still has from this position. If blocks were 1000 bytes, an item of
        // 300 bytes at 1900 would take 100 from block 1 and 200 from block 2.
        int32_t take = blockStart + blockBytes - position;
        if (take > end - position) take = end - position;
        std::memcpy(destination + copied, buffer + (position - blockStart),
                    static_cast<size_t>(take));
        copied += take;
        position += take;
    }
    return copied;
}

// Returns the number of bytes the expander wrote, or a negative number on failure. Not more than
// the item's expanded size is written, even for a larger limit.
int32_t ExpandCompressedItem(int32_t n, uint8_t* destination, int32_t limit) {
    if (!ItemInRange(n) || !FileIsOpen()) return -1;
    int32_t expanded = graphicsIndex.expandedSizes[n];
    if (limit > expanded) limit = expanded;
    int32_t compressed = graphicsIndex.compressedSizes[n];
    // The decode stack of game memory is taken for the duration, as every expansion does.
    bool stack = gameMemory.arenaStart != nullptr;
    if (stack && AllocateGameMemory(kLzwDecodeStackBytes, 0) == nullptr) return -1;
    static std::vector<uint8_t> codes;
    // The buffer is kept between calls and only grows; the extra byte keeps it from being empty
    // for an item of size 0.
    if (codes.size() < static_cast<size_t>(compressed) + 1)
        codes.resize(static_cast<size_t>(compressed) + 1);
    int32_t got = ReadFileAt(GetGraphicsItemOffset(n), codes.data(), compressed);
    int32_t written = ExpandLzwRunLength(codes.data(), got, destination, limit);
    // A short result is padded with zeros and a failed one is cleared entirely, so no old bytes of
    // the destination remain within the limit.
    if (written >= 0 && written < limit)
        std::memset(destination + written, 0, static_cast<size_t>(limit - written));
    else if (written < 0)
        std::memset(destination, 0, static_cast<size_t>(limit));
    // Must give back the same number of bytes as was taken above, since no pointer is passed.
    if (stack) ReleaseGameMemory(kLzwDecodeStackBytes);
    ViewBufferOverwritten = 1;
    return written;
}

// With 0x8000 set in n the destination gets the item's own bytes and limit counts those; otherwise
// it gets the decoded bitmap and limit counts bitmap bytes.
bool ReadGraphic(int32_t n, uint8_t* destination, int32_t x, int32_t y, int32_t limit) {
    bool raw = (n & 0x8000) != 0;
    int32_t item = n & 0x7FFF;
    if (!ItemInRange(item) || limit <= 0) return false;
    OpenGraphicsFile();
    if (!FileIsOpen()) return false;
    int32_t expanded = graphicsIndex.expandedSizes[item];
    // Equal sizes in the index are the only sign that an item is stored without compression.
    bool stored = graphicsIndex.compressedSizes[item] == expanded;
    bool ok = true;
    if (raw) {
        int32_t want = limit < expanded ? limit : expanded;
        if (stored)
            ok = ReadGraphicsBytes(item, destination, limit) == want;
        else
            ok = ExpandCompressedItem(item, destination, limit) >= 0;
        RememberRawRead(destination, want);
    } else {
        // The whole item is staged whatever the limit is, because the limit bounds the bitmap and
        // not the command stream.
        uint8_t* stage = ImageStage(expanded);
        if (stored)
            ok = ReadGraphicsBytes(item, stage, expanded) == expanded;
        else
            ok = ExpandCompressedItem(item, stage, expanded) >= 0;
        if (ok) ExpandAtariGraphic(stage, destination, x, y, limit, expanded);
    }
    ReleaseGraphicsFile();
    return ok;
}

int32_t ExpandAtariGraphic(const uint8_t* item, uint8_t* destination, int32_t, int32_t,
                           int32_t limit, int32_t itemLength) {
    if (item == nullptr) return 0;
    // A negative length means the caller does not know it. It is then looked up by address: item
    // 0, the working set, the remembered raw reads, and failing those the general maximum.
    if (itemLength < 0) {
        itemLength = kMaxItemBytes;
        if (item == graphicsIndex.item0 && graphicsIndex.itemCount > 0) {
            itemLength = graphicsIndex.expandedSizes[0];
        } else {
            bool found = false;
            for (int32_t i = 0; i < graphicsIndex.itemCount && !found; ++i) {
                if (graphicsIndex.itemData != nullptr && graphicsIndex.itemData[i] == item) {
                    itemLength = graphicsIndex.expandedSizes[i];
                    found = true;
                }
            }
            for (int i = 0; i < kRawReadMemory && !found; ++i) {
                if (rawReads[i].bytes == item) {
                    itemLength = rawReads[i].length;
                    found = true;
                }
            }
        }
    }
    if (itemLength < 4) return 0;
    // Without a destination the picture goes to scratch buffer 1, and the limit is cut to what
    // that holds.
    if (destination == nullptr) {
        destination = GetScratchBuffer1();
        if (destination == nullptr) return 0;
        if (limit > kScratchBufferBytes) limit = kScratchBufferBytes;
    }
    int32_t width = ReadBE16(item);
    int32_t height = ReadBE16(item + 2);
    // A width of 100 gives 115 / 16 = 7 groups, or 56 bytes, the same row length GetGraphic uses
    // for its block.
    int32_t rowBytes = ((width + 15) / 16) * 8;
    int64_t bytes = static_cast<int64_t>(rowBytes) * height;
    if (bytes > limit) bytes = limit;
    // PlanarWriter writes 8 bytes at a time, so a limit that is no multiple of 8 is rounded down.
    bytes &= ~7;
    if (bytes <= 0) return 0;
    // Both sizes are doubled because one byte of the bitmap holds two pixels.
    PlanarWriter writer{destination, static_cast<int32_t>(bytes * 2), rowBytes * 2};
    int32_t pos = 4;
    while (!writer.Full() && pos < itemLength) {
        int command = item[pos++];
        // The low half of a command is a colour and the high half its kind. Kinds 0 to 7 are runs
        // of 1 to 8 pixels: 0x35 gives 4 pixels of colour 5.
        int colour = command & 15;
        int kind = command >> 4;
        if (kind <= 7) {
            writer.Run(colour, kind == 0 ? 1 : kind + 1);
            continue;
        }
        bool wide = kind >= 0xC;
        int countBytes = wide ? 2 : 1;
        if (pos + countBytes > itemLength) break;
        // Counts are stored one less than meant, so one byte covers 1 to 256 and two bytes cover 1
        // to 65536. The bytes 0x83 0x1F give 32 pixels of colour 3.
        int32_t count = (wide ? ReadBE16(item + pos) : item[pos]) + 1;
        pos += countBytes;
        switch (kind) {
            case 0x8:
            case 0xA:
            case 0xC:
            case 0xE:
                writer.Run(colour, count);
                break;
            case 0x9:
            case 0xD: {
                // Pixels come two to a byte, so an odd count takes its first pixel from the
                // command. The bytes 0x97 0x04 0x12 0x34 give 5 pixels: 7, 1, 2, 3, 4.
                if (count & 1) {
                    writer.Run(colour, 1);
                    --count;
                }
                int32_t pairs = count / 2;
                for (int32_t i = 0; i < pairs && !writer.Full() && pos < itemLength; ++i) {
                    uint8_t b = item[pos++];
                    writer.Run(b >> 4, 1);
                    writer.Run(b & 15, 1);
                }
                break;
            }
            default:  // 0xB, 0xF: copy from one padded row higher, then one pixel of colour c
                // Copies pixel by pixel through the destination, so a count longer than a row
                // picks up pixels this same command has just written. The bytes 0xB2 0x09 copy 10
                // pixels and then put one of colour 2.
                for (int32_t i = 0; i < count && !writer.Full(); ++i)
                    writer.Put(writer.PixelAbove());
                writer.Run(colour, 1);
                break;
        }
    }
    writer.Finish();
    // This is the size of the bitmap, not of what the commands filled; Finish has cleared any
    // remainder.
    return static_cast<int32_t>(bytes);
}
