// Start-up loading of the game tables (graphics items 558-562), the interface texts (item 556)
// and the working set of expanded items.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dungeon/dungeon_file.h"
#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/texts.h"
#include "game/combat.h"
#include "game/game_state.h"
#include "game/spells.h"
#include "mechanics/smart_discard.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

namespace {

// Both ends are byte offsets and the last one is included: 0 to 263 is 264 bytes, so 132 words.
void SwapRange(uint8_t* item, int32_t first, int32_t lastInclusive) {
    SwapWordsInPlace(item + first, static_cast<uint32_t>((lastInclusive - first + 1) / 2));
}

void SwapWordAt(uint8_t* item, int32_t offset) {
    SwapWordsInPlace(item + offset, 1);
}

// A list of records of `recordBytes` ended by one whose first word is 0, never past `size`.
void SwapTerminatedList(uint8_t* item, int32_t offset, int32_t recordBytes, int32_t size) {
    for (int32_t at = offset; at + recordBytes <= size; at += recordBytes) {
        // Tested before the swap, which works because a zero word reads the same in either byte
        // order.
        if (item[at] == 0 && item[at + 1] == 0) return;
        SwapWordsInPlace(item + at, static_cast<uint32_t>(recordBytes / 2));
    }
}

// Reads table item n raw into its group of `d`; a longer item gives the group's bytes. Answers
// the bytes kept, or -1 (after a fatal error) when the item does not reach every offset the
// program reads.
int32_t ReadTableItem(int32_t n, uint8_t* group, size_t groupBytes, int32_t minimum) {
    // The minimum protects the fixed offsets used later: a shorter item stops the program here
    // instead of being read as zeros. The detail text is set before SystemError, which stops with
    // it.
    int32_t size = GetGraphicsItemSize(n);
    if (n >= graphicsIndex.itemCount || size < minimum) {
        char text[96];
        std::snprintf(text, sizeof text, "Graphic File error\nItem %d has %d bytes", n, size);
        std::string detail = GraphicsFileName() + ": " +
                             (n >= graphicsIndex.itemCount
                                  ? "it has " + std::to_string(graphicsIndex.itemCount) +
                                        " items, no item " + std::to_string(n)
                                  : "item " + std::to_string(n) + " has " + std::to_string(size) +
                                        " bytes, at least " + std::to_string(minimum) + " needed");
        SetFatalStopDetail(detail.c_str());
        SystemError(42, text);
        return -1;
    }
    int32_t kept = std::min(size, static_cast<int32_t>(groupBytes));
    // Bytes of the group beyond a short item stay zero, which the list swaps of item 561 rely on
    // to end.
    std::memset(group, 0, groupBytes);
    if (!ReadGraphic(n | 0x8000, group, 0, 0, kept)) {
        SystemError(42, "");
        return -1;
    }
    return kept;
}

// Writes one 12-byte zone already in little-endian order, so it must not go through the swaps
// afterwards. Both x values come before both y values.
void WriteZone(uint8_t* p, int command, int x1, int x2, int y1, int y2, int buttons) {
    WriteLE16(p, static_cast<uint16_t>(command));
    WriteLE16(p + 2, static_cast<uint16_t>(x1));
    WriteLE16(p + 4, static_cast<uint16_t>(x2));
    WriteLE16(p + 6, static_cast<uint16_t>(y1));
    WriteLE16(p + 8, static_cast<uint16_t>(y2));
    WriteLE16(p + 10, static_cast<uint16_t>(buttons));
}

// Fills two neighbouring derived entries, k at scale 16 and k + 1 at scale 20; the numbering in
// LoadGameTables counts on this pairing.
void SetScaledPair(int32_t k, int32_t byteWidth, int32_t height) {
    SetDerivedGraphicSize(k, ScaledGraphicSize(byteWidth, height, 16));
    SetDerivedGraphicSize(k + 1, ScaledGraphicSize(byteWidth, height, 20));
}

// The dungeon code's copies of its tables in items 559 and 562 (after the swaps).
static_assert(kItem559TextEscapeTables + kTextEscapeTablesSize <= kItem559DoorTypeTable &&
              kItem559DoorTypeTable + 32 <= kItem559MinBytes);
static_assert(kItem562NewGameExtraRecords + 16 <= kItem562MinBytes &&
              kItem562SlotBoxTable + kSlotBoxCount * kSlotBoxBytes <= kItem562TorchIconTable);

// Must run after the swaps of item 559, since the words are read as little-endian.
void CopyDungeonTablesOf559(const uint8_t* c) {
    std::memcpy(TextEscapeTables, c + kItem559TextEscapeTables, kTextEscapeTablesSize);
    for (int i = 0; i < 16; ++i)
        DatabaseGameTables.doorTypes[i] = ReadLE16(c + kItem559DoorTypeTable + 2 * i);
}

void CopyDungeonTablesOf562(const uint8_t* t) {
    std::memcpy(DatabaseGameTables.torchIcons, t + kItem562TorchIconTable,
                sizeof DatabaseGameTables.torchIcons);
    std::memcpy(NewGameExtraRecords, t + kItem562NewGameExtraRecords, sizeof NewGameExtraRecords);
    // The shown icons stay in the slot-box table, where the slot drawing keeps them current.
    DatabaseGameTables.shownSlotIcons = t + kItem562SlotBoxTable + kSlotBoxShownIcon;
    DatabaseGameTables.shownSlotIconCount = kSlotBoxCount;
}

// Byte offsets in item 561 where the zone lists begin. A list must end before the next swapped
// area, or its words would be swapped twice: the one at 312 has 24 bytes, one zone and its end
// record, before the separate range at 336.
constexpr int32_t kZoneListOffsets[21] = {0,    60,   108,  144,  168,  228,  276,
                                          312,  564,  612,  720,  876,  984,  1044,
                                          1104, 1140, 1176, 1632, 1740, 1980, 2004};
constexpr int32_t kKeyListOffsets[4] = {488, 496, 508, 536};

}  // namespace

// Each table is read raw, brought to native word order once, and only then copied or used for
// derived sizes. The order matters: steps 8 to 12 use item 558, and step 12 also needs the swapped
// creature descriptors of step 5. A failed read leaves at once with the later tables unset.
void LoadGameTables() {
    // 1. The view's fixed bitmaps and the view buffer.
    CeilingBitmap = AllocateGameMemory(3248, 1);
    FloorBitmap = AllocateGameMemory(7840, 1);
    for (int i = 0; i < 15; ++i) WallSetBitmaps[i] = AllocateGameMemory(kWallSetBitmapBytes[i], 1);
    ViewBuffer = AllocateGameMemory(kViewBufferBytes, 1);
    if (ViewBuffer == nullptr) return;
    // A row of the view is 112 bytes, so 29 rows make 3248 and 66 rows make 7392.
    ViewBufferRow29 = ViewBuffer + 3248;
    ViewBufferRow66 = ViewBuffer + 7392;
    d.ViewportBuffer = ViewBuffer;

    // 2. The view tables.
    uint8_t* v = d.Item558;
    if (ReadTableItem(558, v, sizeof d.Item558, kItem558MinBytes) < 0) return;
    SwapRange(v, 0, 263);
    // Only the first word of each record is swapped; the bytes from offset 4 on are single sizes,
    // and the word at offset 2 is written in step 12.
    for (int j = 0; j < kViewCreatureRecordCount; ++j)
        SwapWordAt(v, kViewCreatureRecords + kViewCreatureRecordBytes * j);
    SwapWordAt(v, kViewMarkedOrnamentWord);

    // 3. The interface block: mouse-zone and key lists.
    uint8_t* z = d.Item561;
    int32_t size561 = ReadTableItem(561, z, sizeof d.Item561, kItem561MinBytes);
    if (size561 < 0) return;
    // When the item is shorter than the extra-zones offset, the lists may still be scanned up to
    // it: the zero bytes there end them.
    int32_t zoneLimit = std::max<int32_t>(size561, kItem561ExtraZonesOffset);
    for (int32_t offset : kZoneListOffsets) {
        // An item that stops exactly here has no extra list to swap; the defaults written below
        // take its place.
        if (offset == kItem561ExtraZonesOffset && size561 == kItem561ExtraZonesOffset) continue;
        SwapTerminatedList(z, offset, 12, offset == kItem561ExtraZonesOffset ? size561 : zoneLimit);
    }
    for (int32_t offset : kKeyListOffsets) SwapTerminatedList(z, offset, 4, size561);
    SwapRange(z, 336, 471);
    // The rune panel's flash rectangles after the entrance zones, when the item holds them.
    if (size561 >= kItem561RuneFlashRects + 56)
        SwapRange(z, kItem561RuneFlashRects, kItem561RuneFlashRects + 55);
    // Three default zones, commands 200 to 202, and an all-zero record that ends the list. An item
    // with bytes beyond this offset keeps its own zones.
    if (size561 == kItem561ExtraZonesOffset) {
        uint8_t* extra = z + kItem561ExtraZonesOffset;
        WriteZone(extra, 200, 244, 298, 45, 58, 2);
        WriteZone(extra + 12, 201, 244, 298, 76, 93, 2);
        WriteZone(extra + 24, 202, 248, 293, 187, 199, 2);
        WriteZone(extra + 36, 0, 0, 0, 0, 0, 0);
    }

    // 4. Attack, action and spell tables. (Words 0-7 are swapped with the others here.)
    uint8_t* a = d.Item560;
    if (ReadTableItem(560, a, sizeof d.Item560, kItem560MinBytes) < 0) return;
    SwapRange(a, 0, 47);
    SetAttackNameList(reinterpret_cast<const char*>(a + kItem560AttackNames), 300);
    // Each 8-byte spell record holds a 32-bit value, two single bytes and a word. Bytes 01 02 03
    // 04 become 04 03 02 01, bytes 4 and 5 stay, and bytes 6 and 7 change places.
    for (int s = 0; s < 25; ++s) {
        uint8_t* spell = a + 1026 + 8 * s;
        std::swap(spell[0], spell[3]);
        std::swap(spell[1], spell[2]);
        std::swap(spell[6], spell[7]);
    }

    // 5. Creature table and object information.
    uint8_t* c = d.Item559;
    if (ReadTableItem(559, c, sizeof d.Item559, kItem559MinBytes) < 0) return;
    SwapRange(c, 580, 667);
    SwapRange(c, 1378, 1393);
    SwapRange(c, 3070, 3085);
    SwapRange(c, kItem559DoorTypeTable, kItem559DoorTypeTable + 31);
    // 27 records of 26 bytes fill 676 to 1377, right up to the range swapped above at 1378. Only
    // the listed offsets are words; swapping the whole record would mix up its single-byte fields.
    for (int m = 0; m < 27; ++m) {
        uint8_t* descriptor = c + 676 + 26 * m;
        for (int offset : {2, 4, 14, 16, 18, 20}) SwapWordAt(descriptor, offset);
    }
    for (int r = 0; r < 46; ++r) SwapWordAt(c, 1682 + 6 * r + 4);
    // In each 6-byte record the words are at 0 and 4; bytes 2 and 3 are left as they are. The 46
    // records before these end exactly at 1958.
    for (int r = 0; r < 180; ++r) {
        SwapWordAt(c, 1958 + 6 * r);
        SwapWordAt(c, 1958 + 6 * r + 4);
    }
    for (int m = 0; m < 27; ++m) {
        uint8_t* descriptor = c + 676 + 26 * m;
        // A zero here is replaced by 1 in memory only, after a warning for each such creature;
        // loading goes on.
        if (descriptor[6] == 0) {
            ShowMessageBox("Graphic File error\nMonster 'Time-per-move' == 0", "Warning", 1);
            descriptor[6] = 1;
        }
    }

    // The database's copies: direction steps, object information, creature descriptors.
    for (int i = 0; i < 4; ++i) {
        DatabaseGameTables.dy[i] = static_cast<int16_t>(ReadLE16(c + kItem559DirectionY + 2 * i));
        DatabaseGameTables.dx[i] = static_cast<int16_t>(ReadLE16(c + kItem559DirectionX + 2 * i));
    }
    std::memcpy(DatabaseGameTables.objectInfo, c + kItem559ObjectInfo,
                sizeof DatabaseGameTables.objectInfo);
    std::memcpy(DatabaseGameTables.monsterDescriptors, c + kItem559MonsterDescriptors,
                sizeof DatabaseGameTables.monsterDescriptors);
    CopyDungeonTablesOf559(c);

    // 6. Sound table, palettes, message types and the always-loaded graphics list.
    uint8_t* t = d.Item562;
    if (ReadTableItem(562, t, sizeof d.Item562, kItem562MinBytes) < 0) return;
    // The ranges leave gaps on purpose: what lies between them, such as bytes 1674 to 1689, keeps
    // its file order. A range that overlapped another would undo its swap.
    SwapRange(t, 34, 57);
    for (int s = 0; s < 22; ++s) SwapWordAt(t, 58 + 8 * s);
    SwapRange(t, 244, 407);
    SwapRange(t, 424, 439);
    SwapRange(t, 736, 863);
    SwapRange(t, 864, 911);
    SwapRange(t, 914, 1189);
    SwapRange(t, 1206, 1213);
    SwapRange(t, 1218, 1231);
    SwapRange(t, 1276, 1277);
    SwapRange(t, 1278, 1469);
    SwapRange(t, 1470, 1501);
    SwapRange(t, 1502, 1533);
    SwapRange(t, 1534, 1673);
    SwapRange(t, 1690, 1690 + 17 * 8 - 1);
    CopyDungeonTablesOf562(t);

    // 7. Fixed derived sizes and ornament entries.
    SetDerivedGraphicSize(0, 15232);
    SetDerivedGraphicSize(1, 4560);
    SetDerivedGraphicSize(2, 1184);
    SetDerivedGraphicSize(3, 888);
    SetDerivedGraphicSize(98, 984);
    SetDerivedGraphicSize(100, 984);
    SetDerivedGraphicSize(99, 1952);
    SetDerivedGraphicSize(101, 1952);
    OrnamentGraphicTable[15] = {301, 1};
    OrnamentGraphicTable[16] = {302, 1};
    OrnamentGraphicTable[32] = {241, 1};

    // 8. Objects seen at the two far distances.
    for (int r = 0; r < kViewObjectRecordCount; ++r) {
        const uint8_t* rec = v + kViewObjectRecords + kViewRecordBytes * r;
        int g = rec[1], w = rec[2], h = rec[3], flags = rec[4];
        SetScaledPair(g + 104, w, h);
        int next = g + 106;
        if (flags & 1) {
            SetScaledPair(g + 106, w, h);
            next = g + 108;
        }
        if (flags & 0x10) {
            SetDerivedGraphicSize(next, GetDerivedGraphicSize(next - 2));
            SetDerivedGraphicSize(next + 1, GetDerivedGraphicSize(next - 1));
        }
    }

    // 9. Ornaments at the six scales of the view tables.
    for (int r = 0; r < kViewMissileRecordCount; ++r) {
        const uint8_t* rec = v + kViewMissileRecords + kViewRecordBytes * r;
        // The low two bits of byte 5 decide how many blocks of entries are sized: one for 3, two
        // for 2, three for 0 and 1. With g = 0 and kind 2, the blocks start at 282 and 288.
        int g = rec[1], w = rec[2], h = rec[3], flags = rec[4], kind = rec[5] & 3;
        if (flags & 1) continue;
        for (int j = 0; j < kViewOrnamentScaleCount; ++j) {
            int size = ScaledGraphicSize(w, h, v[kViewOrnamentScales + j]);
            SetDerivedGraphicSize(282 + g + j, size);
            if (kind != 3) SetDerivedGraphicSize(288 + g + j, size);
            if (kind != 3 && kind != 2) SetDerivedGraphicSize(294 + g + j, size);
        }
    }

    // 10. Pointers kept for the view.
    ViewTableBlocks[0] = v + kViewItemRemap16;
    ViewTableBlocks[1] = v + kViewItemRemap20;
    // Both entries start out at the same 16 bytes, which no swap above touches.
    InterfaceBlock1674[0] = t + 1674;
    InterfaceBlock1674[1] = t + 1674;

    // 11. Clouds.
    for (int p = 0; p < 4; ++p) {
        // Four kinds with 14 scales, 4 to 30 in steps of 2, fill entries 438 to 493. The last kind
        // also gets its unscaled size at 494, just before the creatures begin.
        int w = v[kViewCloudSizes + 2 * p], h = v[kViewCloudSizes + 2 * p + 1];
        for (int s = 0; s < 14; ++s)
            SetDerivedGraphicSize(438 + 14 * p + s, ScaledGraphicSize(w, h, 4 + 2 * s));
        if (p == 3) SetDerivedGraphicSize(494, w * h);
    }

    // 12. Creatures.
    int next = 495;
    for (int j = 0; j < 27; ++j) {
        uint8_t* rec = v + kViewCreatureRecords + 12 * j;
        int b = c[676 + 26 * j + 4];  // low byte of the native-order pose word
        // Records where this creature's entries begin, replacing the word read from the file. With
        // b = 0x29 it uses 2 + 2 + 2 + 3 = 9 entries: if it starts at 495, the next creature
        // starts at 504.
        WriteLE16(rec + 2, static_cast<uint16_t>(next));
        int fw = rec[4], fh = rec[5], sw = rec[6], sh = rec[7], bw = rec[8], bh = rec[9];
        SetScaledPair(next, fw, fh);
        next += 2;
        if (b & 0x08) {
            SetScaledPair(next, sw, sh);
            next += 2;
        }
        if (b & 0x10) {
            SetScaledPair(next, fw, fh);
            next += 2;
        }
        if (b & 0x20) {
            SetScaledPair(next, bw, bh);
            next += 2;
        }
        // Up to three further groups of three entries: one at full size, then the scaled pair.
        for (int i = 0; i < (b & 3); ++i) {
            SetDerivedGraphicSize(next, fw * fh);
            SetScaledPair(next + 1, fw, fh);
            next += 3;
        }
    }
}

void LoadTextStrings() {
    int32_t size = GetGraphicsItemSize(556);
    // The upper limit keeps the item within the raw block, which is always kTextItemLimit bytes
    // long.
    if (graphicsIndex.itemCount <= 556 || size > kTextItemLimit) {
        char text[96];
        std::snprintf(text, sizeof text, "Graphic File error\nItem 556 has %d bytes", size);
        std::string detail =
            GraphicsFileName() + ": " +
            (graphicsIndex.itemCount <= 556
                 ? "it has " + std::to_string(graphicsIndex.itemCount) + " items, no item 556"
                 : "item 556 (the texts) has " + std::to_string(size) + " bytes, at most " +
                       std::to_string(kTextItemLimit) + " allowed");
        SetFatalStopDetail(detail.c_str());
        SystemError(42, text);
        return;
    }
    // The copy block is taken first so that the raw block is the newest and is given back in
    // order; the free count ends as if the raw block had come first.
    uint8_t* texts = AllocateGameMemory(size + kInterfaceTexts, 1);
    // Kind 0 has no header, so releasing the same length later restores `top` and `free` exactly.
    uint8_t* raw = AllocateGameMemory(kTextItemLimit, 0);
    if (texts == nullptr || raw == nullptr) return;
    bool ok = ReadGraphic(556 | 0x8000, raw, 0, 0, kTextItemLimit);
    int32_t out = 0;
    int32_t in = 0;
    int n = 0;
    static const char empty[] = "";
    // The high bit marks a text's last character: bytes 4F CB become "OK" and a zero. A failed
    // read skips the loop and leaves every text empty.
    for (; n < kInterfaceTexts && ok && in < size; ++n) {
        d.InterfaceTexts[n] = reinterpret_cast<const char*>(texts + out);
        while (in < size) {
            uint8_t b = raw[in++];
            texts[out++] = static_cast<uint8_t>(b & 0x7F);
            if (b & 0x80) break;
        }
        texts[out++] = 0;
    }
    // A short item leaves the remaining texts empty.
    for (; n < kInterfaceTexts; ++n) d.InterfaceTexts[n] = empty;
    // Given back before the next allocation, because only the newest block can be released; the
    // decoded texts no longer need it.
    ReleaseGameMemory(kTextItemLimit);
    TextWorkBuffer = AllocateGameMemory(128, 1);
    InitSmartDiscardPriorities();
}

// Makes the item area hold exactly the listed items. Blocks lie downward from itemAreaTop, each
// with its data padded to an even size and then a 2-byte trailer: the item number, or the negated
// padded size of a hole. CheckGameMemoryReserve must have run first.
void LoadGraphicsItems(uint16_t* list, int32_t count) {
    if (!gameMemory.reserveSet || count < 0) {
        SystemErrorCode(44);
        return;
    }
    // 1. Sorted, without repeats and without numbers the file does not have.
    std::vector<uint16_t> items(list, list + count);
    // Sorting brings repeats together, which std::unique needs. The work is done on a copy, so the
    // caller's list keeps its order.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](uint16_t n) { return n >= graphicsIndex.itemCount; }),
                items.end());
    std::vector<bool> listed(graphicsIndex.itemCount, false);
    std::vector<bool> present(graphicsIndex.itemCount, false);
    int64_t needed = 0;
    for (uint16_t n : items) {
        listed[n] = true;
        // An item of 101 bytes counts as 102 and its trailer, 104 in all.
        needed += ((graphicsIndex.expandedSizes[n] + 1) & ~1) + 2;
    }
    // 2. Room.
    uint8_t* top = gameMemory.itemAreaTop;
    // Checked before anything is released, so this stop leaves the present items as they were.
    if (top - gameMemory.arenaStart - needed < kWorkingSetHeadroom) {
        SystemErrorCode(44);
        return;
    }
    // 3. Derived graphics all go.
    for (int k = 0; k < kDerivedGraphicCount; ++k)
        if (GetDerivedGraphicSlot(k) >= 0) FreeGraphic(k | 0x8000);
    // 4. Release what is not listed.
    for (uint8_t* p = top; p > gameMemory.itemAreaBottom;) {
        int16_t trailer = static_cast<int16_t>(ReadLE16(p - 2));
        // Gives the step to the next block below, for an item and a hole alike.
        int32_t padded = trailer < 0 ? -trailer : (graphicsIndex.expandedSizes[trailer] + 1) & ~1;
        if (trailer >= 0) {
            if (!listed[trailer]) {
                FreeGraphic(trailer);
                graphicsIndex.itemData[trailer] = nullptr;
                // The hole keeps its size in the trailer, so the walk in step 6 can still cross
                // it: a dropped item of 101 bytes leaves -102.
                WriteLE16(p - 2, static_cast<uint16_t>(-padded));
            } else {
                present[trailer] = true;
            }
        }
        p -= 2 + padded;
    }
    // 5. The room below the items.
    int64_t extra = needed - (top - gameMemory.itemAreaBottom);
    if (extra > 0 && extra > gameMemory.bytesBelowItems) {
        SystemErrorCode(43);
        return;
    }
    gameMemory.bytesBelowItems -= static_cast<int32_t>(extra);
    // 6. Compaction: kept blocks move up against each other.
    uint8_t* cursor = top;
    for (uint8_t* p = top; p > gameMemory.itemAreaBottom;) {
        int16_t trailer = static_cast<int16_t>(ReadLE16(p - 2));
        int32_t padded = trailer < 0 ? -trailer : (graphicsIndex.expandedSizes[trailer] + 1) & ~1;
        uint8_t* start = p - 2 - padded;
        if (trailer >= 0) {
            // The walk runs from the top down and blocks only move up, so a move never overwrites
            // a block not yet visited. Source and destination may overlap, hence memmove. Below a
            // hole of 50 bytes, blocks rise by 52.
            uint8_t* destination = cursor - 2 - padded;
            if (destination != start)
                std::memmove(destination, start, static_cast<size_t>(padded) + 2);
            // Set for unmoved blocks as well, so each kept item's pointer matches its place after
            // the pass.
            graphicsIndex.itemData[trailer] = destination;
            cursor = destination;
        }
        p = start;
    }
    // 7. Load what is missing, below the last block.
    bool opened = false;
    for (uint16_t n : items) {
        if (present[n]) continue;
        // The file is opened at the first missing item only; a set that is already complete never
        // touches it.
        if (!opened) {
            SetPendingRequest(0, 0);
            OpenGraphicsFile();
            opened = true;
        }
        int32_t size = graphicsIndex.expandedSizes[n];
        int32_t padded = (size + 1) & ~1;
        uint8_t* bytes = cursor - 2 - padded;
        WriteLE16(cursor - 2, n);
        // Equal sizes mean the item is stored unpacked and can be read straight into place.
        if (graphicsIndex.compressedSizes[n] == size)
            ReadGraphicsBytes(n, bytes, size);
        else
            ExpandCompressedItem(n, bytes, size);
        if (padded != size) bytes[size] = 0;
        graphicsIndex.itemData[n] = bytes;
        cursor = bytes;
    }
    if (opened) ReleaseGraphicsFile();
    // 8. The new bottom of the items.
    gameMemory.itemAreaBottom = cursor;
    gameMemory.reserveMark = cursor;
}
