/*
 * Keeps pictures from the graphics file ready as decoded bitmaps, so that a graphic is expanded on
 * first use and answered from memory afterwards. A slot table owns the heap blocks, and two maps
 * lead into it: graphicsIndex.decodedSlot for file items and derivedSlots for derived graphics,
 * with -1 for no block. GetGraphic takes an item's bytes from ItemBytes, makes a block, enters it
 * in table and map and has ExpandAtariGraphic fill it. For a derived graphic the size is set
 * first, then EnsureExpandedGraphic makes the block. CreateGraphicSlotTables and the graphics
 * index must come before this.
 */
#include "render/graphic_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/message_area.h"
#include "render/extra_graphics.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/portraits.h"
#include "render/sound.h"
#include "render/view_contents.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

OrnamentGraphic OrnamentGraphicTable[kOrnamentGraphicEntries];
uint8_t* CeilingBitmap = nullptr;
uint8_t* FloorBitmap = nullptr;
uint8_t* WallSetBitmaps[15];
const int32_t kWallSetBitmapBytes[15] = {392, 392, 3264, 5112, 14208, 2176, 2176, 144,
                                         256, 688, 704,  1560, 1504,  1504, 1968};
uint8_t* ViewBufferRow29 = nullptr;
uint8_t* ViewBufferRow66 = nullptr;
uint8_t* ViewTableBlocks[2];
uint8_t* InterfaceBlock1674[2];
uint8_t* TextWorkBuffer = nullptr;

namespace {

uint8_t** slotTable = nullptr;     // 1275 blocks; null when free
uint8_t* derivedSlots = nullptr;   // 730 i16 in game memory
uint8_t* derivedSizes = nullptr;   // 730 u16 in game memory
std::vector<uint8_t*> looseItems;  // items read outside the working set, by number

// Block layout: total size (4 bytes), 6 zero bytes, graphic number (2), bitmap from offset 12,
// then the total size again (4). The 12 bytes in front and 4 behind make up
// kExpandedBlockOverhead.
constexpr int kBlockNumberOffset = 10;
constexpr int kBlockBitmapOffset = 12;

// What a caller draws from or into after a graphic could not be had (the program is stopping).
uint8_t blankBitmap[kScratchBufferBytes];

// All callers share this one buffer. It is cleared on each call, so a picture drawn into it
// earlier does not show up later; it must not be freed.
uint8_t* Blank() {
    std::memset(blankBitmap, 0, sizeof blankBitmap);
    return blankBitmap;
}

bool DerivedInRange(int32_t k) {
    return k >= 0 && k < kDerivedGraphicCount;
}

// Gives -1 both when the table is full and when there is none.
int32_t FirstFreeSlot() {
    if (slotTable == nullptr) return -1;
    for (int32_t s = 0; s < kGraphicSlotCount; ++s)
        if (slotTable[s] == nullptr) return s;
    return -1;
}

// Writes only the header and the closing size; filling the bitmap is left to the caller. A bitmap
// of 32000 bytes makes a block of 32016, with the closing size at offset 32012.
uint8_t* NewBlock(int32_t bitmapBytes, uint16_t number) {
    int32_t size = bitmapBytes + kExpandedBlockOverhead;
    uint8_t* block = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(size), 63));
    WriteLE32(block, static_cast<uint32_t>(size));
    std::memset(block + 4, 0, 6);
    block[kBlockNumberOffset] = static_cast<uint8_t>(number);
    block[kBlockNumberOffset + 1] = static_cast<uint8_t>(number >> 8);
    WriteLE32(block + size - 4, static_cast<uint32_t>(size));
    return block;
}

// The expanded bytes of an item: from the working set, else read once into the heap.
uint8_t* ItemBytes(int32_t item) {
    if (item < 0 || item >= graphicsIndex.itemCount) return nullptr;
    if (graphicsIndex.itemData[item] != nullptr) return graphicsIndex.itemData[item];
    // Growing the list moves only the pointers, so item addresses handed out earlier stay valid.
    if (looseItems.size() < graphicsIndex.itemCount) looseItems.resize(graphicsIndex.itemCount);
    if (looseItems[item] == nullptr) {
        int32_t size = graphicsIndex.expandedSizes[item];
        uint8_t* bytes = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(size) + 4, 64));
        std::memset(bytes, 0, static_cast<size_t>(size) + 4);
        // The 0x8000 mark asks ReadGraphic for the item's own bytes instead of a decoded picture.
        // A failed read is not remembered, so the next call tries again.
        if (!ReadGraphic(item | 0x8000, bytes, 0, 0, size)) {
            FreeMemory(bytes);
            return nullptr;
        }
        looseItems[item] = bytes;
    }
    return looseItems[item];
}

void FreeLooseItems() {
    for (uint8_t*& bytes : looseItems) FreeAndClear(bytes);
    looseItems.clear();
}

}  // namespace

bool GraphicSlotTableExists() {
    return slotTable != nullptr;
}

void CreateGraphicSlotTables() {
    slotTable = static_cast<uint8_t**>(AllocOrDie(sizeof(uint8_t*) * kGraphicSlotCount, 65));
    std::memset(slotTable, 0, sizeof(uint8_t*) * kGraphicSlotCount);
    // The derived tables come from game memory, the slot table from the heap. If game memory has
    // no room, the null pointers stay and the size and slot accessors fall back to their "nothing
    // there" answers.
    derivedSlots = AllocateGameMemory(2 * kDerivedGraphicCount, 1);
    derivedSizes = AllocateGameMemory(2 * kDerivedGraphicCount, 1);
    if (derivedSlots == nullptr || derivedSizes == nullptr) return;
    for (int k = 0; k < kDerivedGraphicCount; ++k) {
        // 0xFFFF reads back as -1 through the int16_t cast, which means no slot.
        WriteLE16(derivedSlots + 2 * k, 0xFFFF);
        WriteLE16(derivedSizes + 2 * k, 0);
    }
}

void FreeAllGraphics() {
    if (slotTable != nullptr) {
        for (int s = 0; s < kGraphicSlotCount; ++s) FreeAndClear(slotTable[s]);
        FreeAndClear(slotTable);
    }
    // The derived tables lie in game memory, so their pointers are only dropped here, not freed.
    derivedSlots = nullptr;
    derivedSizes = nullptr;
    FreeLooseItems();
    // This calls ForgetDecodedGraphics, which finds no slot table any more and leaves early; the
    // blocks were freed above.
    FreeGraphicsIndex();
    ReleaseViewportOverlay(0);
    FreeSoundRecord();
    FreeAlternateCreatureCache();
    FreeGraphicsContainer();
    ClearMessageLists();
}

void ForgetDecodedGraphics() {
    FreeLooseItems();
    if (slotTable == nullptr) return;
    // The top bit of the stored number marks a derived graphic, whose block stays. Graphic 300
    // (0x012C) has high byte 0x01 and is freed; derived graphic 5 (0x8005) has 0x80 and is kept.
    for (int s = 0; s < kGraphicSlotCount; ++s)
        if (slotTable[s] != nullptr && (slotTable[s][kBlockNumberOffset + 1] & 0x80) == 0)
            FreeAndClear(slotTable[s]);
    if (graphicsIndex.decodedSlot != nullptr)
        for (int32_t i = 0; i < graphicsIndex.itemCount; ++i) graphicsIndex.decodedSlot[i] = -1;
}

uint8_t* GetGraphicSlotBlock(int32_t slot) {
    // Slot -1 gives null here, so callers can pass an entry of either map without testing it
    // first.
    if (slotTable == nullptr || slot < 0 || slot >= kGraphicSlotCount) return nullptr;
    return slotTable[slot];
}

bool HasImageGraphic(int32_t id) {
    if (slotTable == nullptr || id < 0 || id >= graphicsIndex.itemCount) return false;
    const int16_t slot = graphicsIndex.decodedSlot[id];
    if (slot >= 0 && slotTable[slot] != nullptr) return true;
    // Asking may read the item into the heap, where a later GetGraphic finds it. Four bytes is the
    // least an image can have: its width and height words.
    return ItemBytes(id) != nullptr && graphicsIndex.expandedSizes[id] >= 4;
}

uint8_t* GetGraphic(int32_t id, int32_t minimumByteWidth, int32_t minimumHeight) {
    // With 0x8000 set the caller gets the expanded item bytes, not a bitmap, and null if they
    // cannot be had.
    if (id & 0x8000) return ItemBytes(id & 0x7FFF);
    if (slotTable == nullptr) return nullptr;
    if (id < 0 || id >= graphicsIndex.itemCount) {
        char text[64];
        std::snprintf(text, sizeof text, "Graphic File error\nNo graphic %d", id);
        std::string detail = GraphicsFileName() + ": it has " +
                             std::to_string(graphicsIndex.itemCount) + " items, no graphic " +
                             std::to_string(id);
        SetFatalStopDetail(detail.c_str());
        SystemError(42, text);
        return Blank();
    }
    int16_t slot = graphicsIndex.decodedSlot[id];
    // The two minimums count only when a graphic is first decoded; a block that already exists is
    // returned as it is.
    if (slot >= 0 && slotTable[slot] != nullptr) return slotTable[slot] + kBlockBitmapOffset;
    uint8_t* item = ItemBytes(id);
    int32_t length = graphicsIndex.expandedSizes[id];
    if (item == nullptr || length < 4) {
        char text[64];
        std::snprintf(text, sizeof text, "Graphic File error\nGraphic %d is not an image", id);
        std::string detail = GraphicsFileName() + ": graphic " + std::to_string(id) +
                             " is not an image (" + std::to_string(length) +
                             " bytes, at least 4 needed)";
        SetFatalStopDetail(detail.c_str());
        SystemError(42, text);
        return Blank();
    }
    int32_t width = ReadBE16(item);
    int32_t height = ReadBE16(item + 2);
    // Rows are padded to 16 pixels at 4 bits each: a width of 100 becomes 112 pixels, or 56 bytes.
    int32_t byteWidth = ((width + 15) & ~15) / 2;
    int32_t rows = height;
    // Extra rows only lengthen the block. A 16 x 10 image with minimumHeight 20 gets 8 * 20 = 160
    // bytes, of which the decoder fills the first 80.
    if (byteWidth < minimumByteWidth || height < minimumHeight)
        rows = std::max(height, minimumHeight);
    // The size comes from the file and the caller, so it is multiplied in 64 bits and bounded
    // before anything is allocated.
    if (static_cast<int64_t>(byteWidth) * rows > kMaxImageBitmapBytes) {
        char text[64];
        std::snprintf(text, sizeof text, "Graphic File error\nGraphic %d is too large", id);
        std::string detail = GraphicsFileName() + ": graphic " + std::to_string(id) + " is " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, more than an image may have";
        SetFatalStopDetail(detail.c_str());
        SystemError(42, text);
        return Blank();
    }
    int32_t free = FirstFreeSlot();
    if (free < 0) {
        SystemError(50903, "No space for basic graphic");
        return Blank();
    }
    uint8_t* block = NewBlock(byteWidth * rows, static_cast<uint16_t>(id));
    slotTable[free] = block;
    graphicsIndex.decodedSlot[id] = static_cast<int16_t>(free);
    // The limit equals the bitmap space of the block, so the decoder cannot write into the closing
    // size.
    ExpandAtariGraphic(item, block + kBlockBitmapOffset, 0, 0, byteWidth * rows, length);
    return block + kBlockBitmapOffset;
}

namespace {

// Takes the size from the block header, so it tells what was really allocated and not what
// derivedSizes says.
int32_t BlockBitmapBytes(int32_t slot) {
    const uint8_t* block = GetGraphicSlotBlock(slot);
    if (block == nullptr) return 0;
    return static_cast<int32_t>(ReadLE32(block)) - kExpandedBlockOverhead;
}

}  // namespace

int32_t GetGraphicBitmapBytes(int32_t id) {
    if (slotTable == nullptr || graphicsIndex.decodedSlot == nullptr || id < 0 ||
        id >= graphicsIndex.itemCount)
        return 0;
    return BlockBitmapBytes(graphicsIndex.decodedSlot[id]);
}

// The width is the one stored in the item, without the padding to 16 pixels that the bitmap rows
// have.
void GetGraphicDimensions(int32_t id, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (id < 0 || id >= graphicsIndex.itemCount || graphicsIndex.expandedSizes[id] < 4) return;
    const uint8_t* item = ItemBytes(id);
    if (item == nullptr) return;
    *width = ReadBE16(item);
    *height = ReadBE16(item + 2);
}

// Takes a file item's number, or a derived number with 0x8000 set. A file item that is not decoded
// gives -1, while a derived graphic without a block gives 0 and loses its recorded size.
int32_t FreeGraphic(int32_t id) {
    if (slotTable == nullptr) return -1;
    int32_t slot;
    if (id & 0x8000) {
        int32_t k = id & 0x7FFF;
        if (!DerivedInRange(k) || derivedSlots == nullptr) return -1;
        slot = static_cast<int16_t>(ReadLE16(derivedSlots + 2 * k));
        if (slot < 0) {
            WriteLE16(derivedSizes + 2 * k, 0);
            return 0;
        }
        WriteLE16(derivedSlots + 2 * k, 0xFFFF);
        // Derived graphics 0 to 3 keep their size when their block goes, so EnsureExpandedGraphic
        // can make it again without a new SetDerivedGraphicSize.
        if (k > 3) WriteLE16(derivedSizes + 2 * k, 0);
    } else {
        if (id < 0 || id >= graphicsIndex.itemCount) return -1;
        slot = graphicsIndex.decodedSlot[id];
        if (slot < 0) return -1;
        graphicsIndex.decodedSlot[id] = -1;
    }
    if (slot < kGraphicSlotCount) FreeAndClear(slotTable[slot]);
    return 0;
}

// Returns 0 only when it has made a new block, which the caller must then draw. A block that
// exists, a bad number and a full table all give 1.
int32_t EnsureExpandedGraphic(int32_t k) {
    if (!DerivedInRange(k) || derivedSlots == nullptr) return 1;
    if (static_cast<int16_t>(ReadLE16(derivedSlots + 2 * k)) >= 0) return 1;
    int32_t free = FirstFreeSlot();
    if (free < 0) {
        SystemError(27774, "No space for ExpandedGraphic");
        return 1;
    }
    // The size must have been set before; a size of 0 gives a block with no room for a bitmap.
    slotTable[free] = NewBlock(ReadLE16(derivedSizes + 2 * k), static_cast<uint16_t>(k | 0x8000));
    WriteLE16(derivedSlots + 2 * k, static_cast<uint16_t>(free));
    return 0;
}

uint8_t* GetExpandedGraphic(int32_t k) {
    int32_t slot = GetDerivedGraphicSlot(k);
    uint8_t* block = GetGraphicSlotBlock(slot);
    return block != nullptr ? block + kBlockBitmapOffset : Blank();
}

int32_t GetExpandedGraphicBytes(int32_t k) {
    return BlockBitmapBytes(GetDerivedGraphicSlot(k));
}

// Sizes are kept in 16 bits, so they must lie in 0 to 65535. For a graphic that already has a
// block the larger size is recorded: 800 followed by 600 stays 800. No block is resized here.
void SetDerivedGraphicSize(int32_t k, int32_t size) {
    if (!DerivedInRange(k) || derivedSizes == nullptr) return;
    int32_t old = ReadLE16(derivedSizes + 2 * k);
    if (old != 0 && static_cast<int16_t>(ReadLE16(derivedSlots + 2 * k)) >= 0) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "Doubly defined graphic size\nGraphic=0x%x, oldSize=0x%x, newSize=0x%x", k,
                      old, size);
        ShowMessageBox(text, "Warning", 1);
        size = std::max(old, size);
    }
    WriteLE16(derivedSizes + 2 * k, static_cast<uint16_t>(size));
}

// Changes only the map: no block is made or freed. Setting -1 also clears the size, except for
// graphics 0 to 3.
void SetDerivedGraphicSlot(int32_t k, int32_t slot) {
    if (!DerivedInRange(k) || derivedSlots == nullptr) return;
    if (slot != -1 && static_cast<int16_t>(ReadLE16(derivedSlots + 2 * k)) >= 0) {
        char text[80];
        std::snprintf(text, sizeof text, "Doubly defined graphic Index\nGraphic=0x%x", k);
        ShowMessageBox(text, "Warning", 1);
    }
    WriteLE16(derivedSlots + 2 * k, static_cast<uint16_t>(slot));
    if (slot == -1 && k > 3) WriteLE16(derivedSizes + 2 * k, 0);
}

int32_t GetDerivedGraphicSize(int32_t k) {
    return DerivedInRange(k) && derivedSizes != nullptr ? ReadLE16(derivedSizes + 2 * k) : 0;
}

int32_t GetDerivedGraphicSlot(int32_t k) {
    return DerivedInRange(k) && derivedSlots != nullptr
               ? static_cast<int16_t>(ReadLE16(derivedSlots + 2 * k))
               : -1;
}

// The scale counts in 32nds, and the width is rounded up to whole 8-byte groups of 16 pixels. For
// 56 bytes by 50 rows at scale 20 the width is 1130 / 32 = 35, rounded to 40, the height is 1010 /
// 32 = 31, and the result is 1240.
int32_t ScaledGraphicSize(int32_t byteWidth, int32_t height, int32_t scale) {
    int32_t width = (scale * byteWidth + scale / 2) / 32;
    width = (width + 7) & ~7;
    return width * ((scale * height + scale / 2) / 32);
}
