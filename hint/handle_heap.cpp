/*
 * Carves one arena into size-tagged blocks and hands them out through handles, which are arena
 * offsets of slots holding the block's data offset. A new handle first takes a slot from the chain
 * of master blocks, then cuts its block from a zone's free list, and only then is the slot filled.
 * Disposal joins the block with free neighbours and clears the slot for reuse. Offset 0 serves as
 * null throughout, which works because a sentinel occupies the arena's first word.
 * PrepareHandleHeap has to run before InitHandleHeap, which reads the arena size and reporter it
 * stores. A small registry pairing data addresses with handles stands apart from the arena.
 */
#include "hint/handle_heap.h"

#include <cstring>

#include "runtime/bytes.h"
#include "runtime/helpers.h"

namespace {

constexpr uint32_t kFreeBit = 0x80000000u;
// A zero word at each end of the arena. It reads as an allocated block of size 0, which stops
// joining at the edges.
constexpr int32_t kSentinelBytes = 4;
constexpr int32_t kBlockOverhead = 18;  // header 14 bytes (with the prefix length) and trailing tag
constexpr uint8_t kMasterLocks = 255;
constexpr uint8_t kMasterMark = 128;
// Marks a slot that is in use but has no block. It differs from 0, which marks a slot free to be
// taken.
constexpr int32_t kEmptySlot = -1;
constexpr intptr_t kSystemFreeMemoryAnswer = 1000000;
constexpr int kSystemMemoryTag = 67;

// Block fields.
constexpr uint32_t kLockField = 4;
constexpr uint32_t kFlagsField = 5;
constexpr uint32_t kBackField = 6;  // master slot (allocated) or next master (master block)
constexpr uint32_t kAttributeField = 10;
constexpr uint32_t kPrefixField = 12;
// The links of a free block lie over the lock, flags, back and attribute fields, so listing a
// block destroys its allocated header.
constexpr uint32_t kPreviousFreeField = 4;
constexpr uint32_t kNextFreeField = 8;
// Master blocks keep their own counters from the attribute field onwards, so attribute and prefix
// reads make no sense on them.
constexpr uint32_t kSlotCountField = 10;
constexpr uint32_t kSlotsUsedField = 12;
constexpr uint32_t kNextFreeSlotField = 14;
constexpr uint32_t kSlotsField = 16;

// Arena words are read and written low half first.
uint32_t Word32(const HandleHeap* heap, uint32_t offset) {
    return ReadLE32(heap->arena + offset);
}
void SetWord32(HandleHeap* heap, uint32_t offset, uint32_t value) {
    WriteLE32(heap->arena + offset, value);
}
uint16_t Word16(const HandleHeap* heap, uint32_t offset) {
    return ReadLE16(heap->arena + offset);
}
void SetWord16(HandleHeap* heap, uint32_t offset, uint16_t value) {
    WriteLE16(heap->arena + offset, value);
}

uint32_t SizeOf(const HandleHeap* heap, uint32_t block) {
    return Word32(heap, block) & ~kFreeBit;
}
// The same tag goes at both ends so that a neighbour can find this block from either side: the one
// after it reads the word just before itself. The size must include both tags.
void SetBothTags(HandleHeap* heap, uint32_t block, uint32_t size, bool free) {
    const uint32_t tag = free ? (size | kFreeBit) : size;
    SetWord32(heap, block, tag);
    SetWord32(heap, block + size - 4, tag);
}

// The range is half open: the offset just past the last byte, where the closing sentinel sits, is
// outside.
bool InZone(const HeapZone& zone, uint32_t offset) {
    return offset >= zone.start && offset < zone.start + static_cast<uint32_t>(zone.size);
}

int ZoneHolding(const HandleHeap* heap, uint32_t offset) {
    for (int z = 0; z < heap->zoneCount; ++z) {
        if (InZone(heap->zones[z], offset)) return z;
    }
    return -1;
}

void Report(const HandleHeap* heap, HeapFailure failure, int32_t code, int32_t information,
            const char* text) {
    if (heap->report != nullptr) heap->report(failure, code, information, text);
}

// The free list.

void Unlink(HandleHeap* heap, HeapZone& zone, uint32_t block) {
    const uint32_t previous = Word32(heap, block + kPreviousFreeField);
    const uint32_t next = Word32(heap, block + kNextFreeField);
    if (previous == 0) {
        zone.freeHead = next;
    } else {
        SetWord32(heap, previous + kNextFreeField, next);
    }
    if (next != 0) SetWord32(heap, next + kPreviousFreeField, previous);
}

// Keeps the list sorted from largest to smallest, with a new block placed behind others of equal
// size. Allocation relies on this order: the head alone tells whether a request can fit. The
// zone's free byte count is left to the caller.
void MakeFreeBlock(HandleHeap* heap, HeapZone& zone, uint32_t block, uint32_t size) {
    SetBothTags(heap, block, size, true);
    uint32_t after = 0;  // the last listed block at least as large
    uint32_t at = zone.freeHead;
    while (at != 0 && SizeOf(heap, at) >= size) {
        after = at;
        at = Word32(heap, at + kNextFreeField);
    }
    SetWord32(heap, block + kPreviousFreeField, after);
    SetWord32(heap, block + kNextFreeField, at);
    if (after == 0) {
        zone.freeHead = block;
    } else {
        SetWord32(heap, after + kNextFreeField, block);
    }
    if (at != 0) SetWord32(heap, at + kPreviousFreeField, block);
}

// Finds a free block for `size` bytes and takes it out of the list; 0 when none.
uint32_t AllocateInZone(HandleHeap* heap, HeapZone& zone, uint32_t size, bool low) {
    uint32_t whole = 0;
    // The list shrinks in size as it goes, so the last match is the tightest fit, and the walk can
    // stop at the first block that is too small.
    for (uint32_t at = zone.freeHead; at != 0 && SizeOf(heap, at) >= size;
         at = Word32(heap, at + kNextFreeField)) {
        if (SizeOf(heap, at) - size < static_cast<uint32_t>(kHeapWholeBlockSlack)) whole = at;
    }
    uint32_t block = 0;
    if (whole != 0) {
        Unlink(heap, zone, whole);
        block = whole;
        // The caller gets the whole block, including the few bytes beyond the request. Using its
        // real size here keeps the tags and the free count right when it is released.
        size = SizeOf(heap, whole);
    } else {
        const uint32_t head = zone.freeHead;
        if (head == 0 || SizeOf(heap, head) < size) return 0;
        const uint32_t total = SizeOf(heap, head);
        Unlink(heap, zone, head);
        // Low requests are cut from the front and others from the back, so the two kinds gather at
        // opposite ends. Splitting a 4096-byte head at offset 4 for 100 bytes gives a low block at
        // 4 with the rest at 104, or a high block at 4000 with the rest at 4. The rest is 3996
        // bytes either way.
        if (low) {
            block = head;
            MakeFreeBlock(heap, zone, head + size, total - size);
        } else {
            block = head + total - size;
            MakeFreeBlock(heap, zone, head, total - size);
        }
    }
    // Only the bytes handed out are deducted, because a remainder put back on the list was already
    // counted as free.
    zone.freeBytes -= static_cast<int32_t>(size);
    SetBothTags(heap, block, size, false);
    return block;
}

// A zone accepts an attribute when its mask keeps all the zone bits set in it. The mask given by
// InitHandleHeap is the full one, so that zone accepts every attribute.
bool ZoneMatches(const HeapZone& zone, uint16_t attribute) {
    return (attribute & zone.zoneMask) == (attribute & kHeapZoneMask);
}

// The zone for a request: -1 when no zone accepts the attribute or none has room.
int ChooseZone(HandleHeap* heap, uint16_t attribute, uint32_t size) {
    // Bit 0 searches the zones from the first upwards, otherwise from the last downwards.
    // NewHandleFromRequest uses the same bit to pick the end of the zone to cut from.
    const bool forward = (attribute & 1) != 0;
    int firstMatch = -1;
    for (int i = 0; i < heap->zoneCount; ++i) {
        const int z = forward ? i : heap->zoneCount - 1 - i;
        const HeapZone& zone = heap->zones[z];
        if (!ZoneMatches(zone, attribute)) continue;
        if (firstMatch < 0) firstMatch = z;
        // The head is the largest free block, so no other block in the zone needs checking.
        if (zone.freeHead != 0 && SizeOf(heap, zone.freeHead) >= size) return z;
    }
    if (firstMatch < 0) {
        Report(heap, kHeapRaisedError, kHeapNoZone, attribute, nullptr);
        return -1;
    }
    // The first matching zone would be compacted; blocks never move, so the owner decides
    // what happens, and the allocation in that zone finds nothing.
    Report(heap, kHeapNoRoom, 0, static_cast<int32_t>(size), nullptr);
    return -1;
}

uint32_t AddMasterBlock(HandleHeap* heap, int16_t slots) {
    if (slots <= 0) return 0;
    // Sixteen bytes of header, four per slot and four for the trailing tag: 64 slots take 69 * 4 =
    // 276 bytes.
    const uint32_t size = static_cast<uint32_t>(slots + 5) * 4;
    const int z = ChooseZone(heap, kRegisteredBlockAttribute, size);
    if (z < 0) return 0;
    const uint32_t block = AllocateInZone(heap, heap->zones[z], size, false);
    if (block == 0) return 0;
    heap->arena[block + kLockField] = kMasterLocks;
    heap->arena[block + kFlagsField] = kMasterMark;
    SetWord32(heap, block + kBackField, 0);
    SetWord16(heap, block + kSlotCountField, static_cast<uint16_t>(slots));
    SetWord16(heap, block + kSlotsUsedField, 0);
    SetWord16(heap, block + kNextFreeSlotField, 0);
    // A zero slot means free, so the slots must be cleared before TakeMasterSlot scans them; the
    // arena bytes may hold old data.
    std::memset(heap->arena + block + kSlotsField, 0, static_cast<size_t>(slots) * 4);
    if (heap->firstMaster == 0) {
        heap->firstMaster = block;
    } else {
        // New master blocks join the end of the chain, so the slots of earlier ones are used up
        // first.
        uint32_t last = heap->firstMaster;
        while (Word32(heap, last + kBackField) != 0) last = Word32(heap, last + kBackField);
        SetWord32(heap, last + kBackField, block);
    }
    return block;
}

// Takes a free master slot: its handle and its master block, or 0.
Handle TakeMasterSlot(HandleHeap* heap, uint32_t* masterOut) {
    for (uint32_t m = heap->firstMaster; m != 0; m = Word32(heap, m + kBackField)) {
        const uint16_t count = Word16(heap, m + kSlotCountField);
        const uint16_t used = Word16(heap, m + kSlotsUsedField);
        if (used >= count) continue;
        // The scan starts at the remembered slot and wraps round, trying each slot at most once.
        // The remembered slot may itself be taken, since it is left pointing at the last one
        // handed out.
        uint16_t slot = Word16(heap, m + kNextFreeSlotField);
        for (uint16_t tried = 0; tried < count; ++tried, ++slot) {
            if (slot >= count) slot = 0;
            const uint32_t place = m + kSlotsField + 4u * slot;
            if (Word32(heap, place) == 0) {
                SetWord16(heap, m + kNextFreeSlotField, slot);
                // The use count goes up here but the slot word stays 0. The caller has to store a
                // data offset in it or take the count back, otherwise the slot could be handed out
                // twice.
                SetWord16(heap, m + kSlotsUsedField, static_cast<uint16_t>(used + 1));
                *masterOut = m;
                return place;
            }
        }
    }
    // With every master block full, the chain grows by moreMasters slots. A value of zero or less
    // makes this fail, which fixes the number of handles at what the first block holds.
    const uint32_t m = AddMasterBlock(heap, heap->moreMasters);
    if (m == 0) return 0;
    SetWord16(heap, m + kSlotsUsedField, 1);
    *masterOut = m;
    return m + kSlotsField;
}

void ReleaseBlock(HandleHeap* heap, uint32_t block) {
    const int z = ZoneHolding(heap, block);
    if (z < 0) return;
    HeapZone& zone = heap->zones[z];
    uint32_t size = SizeOf(heap, block);
    // Free neighbours were counted when they were released, so only this block's own size is
    // added.
    zone.freeBytes += static_cast<int32_t>(size);
    // The sentinels read as allocated sizes, so neither join runs past the zone.
    const uint32_t before = Word32(heap, block - 4);
    // The word before the block is its neighbour's trailing tag. Releasing 40 bytes at offset 100
    // with 60 free bytes before and 30 after moves the start to 40 and the size to 100, then to
    // 130. Each neighbour leaves the list before its size changes, as the merged block needs a new
    // place in the order.
    if ((before & kFreeBit) != 0) {
        const uint32_t previous = block - (before & ~kFreeBit);
        if (InZone(zone, previous)) {
            Unlink(heap, zone, previous);
            size += block - previous;
            block = previous;
        }
    }
    const uint32_t after = Word32(heap, block + size);
    if ((after & kFreeBit) != 0 && InZone(zone, block + size)) {
        Unlink(heap, zone, block + size);
        size += after & ~kFreeBit;
    }
    MakeFreeBlock(heap, zone, block, size);
}

void ReleaseMasterSlot(HandleHeap* heap, Handle handle) {
    const uint32_t m = MasterBlockOf(heap, handle);
    if (m == 0) return;
    SetWord32(heap, handle, 0);
    SetWord16(heap, m + kSlotsUsedField,
              static_cast<uint16_t>(Word16(heap, m + kSlotsUsedField) - 1));
    // Points the next search at the slot just freed, so it is the first one tried. A handle 24
    // bytes into the master block gives (24 - 16) / 4 = slot 2.
    SetWord16(heap, m + kNextFreeSlotField, static_cast<uint16_t>((handle - m - kSlotsField) / 4));
}

// The block behind a valid data offset, or 0 when it does not lie inside a zone.
uint32_t ValidBlockOfData(const HandleHeap* heap, uint32_t data) {
    const int z = ZoneHolding(heap, data);
    if (z < 0 || data < heap->zones[z].start + 14) return 0;
    const uint32_t block = BlockOfData(heap, data);
    if (block == 0 || !InZone(heap->zones[z], block)) return 0;
    const uint32_t size = Word32(heap, block);
    if ((size & kFreeBit) != 0 || size < static_cast<uint32_t>(kBlockOverhead)) return 0;
    if (block + size > heap->zones[z].start + static_cast<uint32_t>(heap->zones[z].size)) return 0;
    return block;
}

}  // namespace

// Clears the whole structure, including the arena pointer, so a live heap must go through
// FreeHandleHeap first.
void PrepareHandleHeap(HandleHeap* heap, int32_t arenaBytes, HeapFailureReporter report) {
    std::memset(heap, 0, sizeof *heap);
    heap->arenaBytes = arenaBytes;
    heap->report = report;
}

intptr_t AllocSystemMemory(int32_t size) {
    // A size of -1 is a query for free memory rather than a request, and gets a fixed number, not
    // an address.
    if (size == -1) return kSystemFreeMemoryAnswer;
    return reinterpret_cast<intptr_t>(AllocOrDie(static_cast<size_t>(size), kSystemMemoryTag));
}

void FreeSystemMemory(void* address) {
    FreeMemory(address);
}

// Returns 0 on every path, so failure shows through the reporter and, when there is no arena, a
// null arena pointer. It drops the old arena pointer without releasing it, so an existing heap
// must be freed beforehand.
int32_t InitHandleHeap(HandleHeap* heap, int16_t masters, int16_t moreMasters) {
    heap->firstMaster = 0;
    heap->zoneCount = 0;
    heap->arena = nullptr;
    // Rounding down to even keeps the closing sentinel on an even offset. An arena of 65537 bytes
    // uses 65536: the zone starts at 4 and is 65528 bytes long, and the closing sentinel sits at
    // 65532.
    const int32_t bytes = heap->arenaBytes & ~1;
    if (bytes < 2 * kSentinelBytes + kHeapWholeBlockSlack + 1) {
        Report(heap, kHeapNoArena, kHeapNoSystemMemory, 0, "ERR No system memory");
        return 0;
    }
    heap->arena = reinterpret_cast<uint8_t*>(AllocSystemMemory(heap->arenaBytes));
    if (heap->arena == nullptr) {
        Report(heap, kHeapNoArena, kHeapNoSystemMemory, 0, "ERR No system memory");
        return 0;
    }
    // The allocation is aligned, so the zone starts even at the arena's start.
    heap->zoneCount = 1;
    HeapZone& zone = heap->zones[0];
    zone.zoneMask = kHeapZoneMask;
    zone.start = 0;
    zone.size = bytes;
    SetWord32(heap, zone.start, 0);
    SetWord32(heap, zone.start + static_cast<uint32_t>(zone.size) - kSentinelBytes, 0);
    zone.start += kSentinelBytes;
    zone.size -= 2 * kSentinelBytes;
    zone.freeBytes = zone.size;
    zone.freeHead = 0;
    MakeFreeBlock(heap, zone, zone.start, static_cast<uint32_t>(zone.size));
    heap->moreMasters = moreMasters;
    // A failure here, including a count of zero or less, leaves the arena in place. The first new
    // handle then tries to add a master block of moreMasters slots.
    if (AddMasterBlock(heap, masters) == 0) {
        Report(heap, kHeapNoFirstMaster, kHeapNoSystemMemory, 0,
               "ERR Can't allocate first Handle block");
    }
    return 0;
}

// Every handle, data offset and locked pointer dies with the arena. The arena size and reporter
// stay, so InitHandleHeap can be called again without preparing the heap anew.
void FreeHandleHeap(HandleHeap* heap) {
    if (heap->arena != nullptr) FreeSystemMemory(heap->arena);
    heap->arena = nullptr;
    heap->zoneCount = 0;
    heap->firstMaster = 0;
}

// Returns 0 on failure. On the way it replaces request->size with the full block size, so a caller
// reusing the request must set the size again.
Handle NewHandleFromRequest(HandleHeap* heap, HandleRequest* request) {
    if (heap->arena == nullptr || request->size < 0) return 0;
    // Turning away sizes beyond the arena first also keeps the sum below from overflowing.
    if (request->size > heap->arenaBytes) {
        Report(heap, kHeapNoRoom, 0, request->size, nullptr);
        return 0;
    }
    uint32_t size = static_cast<uint32_t>(request->size) + request->prefixLength + kBlockOverhead;
    // Sizes stay even so that blocks stay on even offsets: 11 bytes without a prefix make 29,
    // rounded up to 30.
    size = (size + 1) & ~1u;
    request->size = static_cast<int32_t>(size);
    uint32_t master = 0;
    // The slot comes before the zone is chosen, because taking it may add a master block and use
    // up the very room a zone was chosen for.
    const Handle slot = TakeMasterSlot(heap, &master);
    if (slot == 0) return 0;
    const int z = ChooseZone(heap, request->attribute, size);
    const uint32_t block =
        z < 0 ? 0 : AllocateInZone(heap, heap->zones[z], size, (request->attribute & 1) != 0);
    if (block == 0) {
        // The slot word was never written and still reads as free, so undoing the count is enough
        // to give it back.
        SetWord16(heap, master + kSlotsUsedField,
                  static_cast<uint16_t>(Word16(heap, master + kSlotsUsedField) - 1));
        return 0;
    }
    // The prefix begins at offset 12, followed by its two-byte length and then the data. A prefix
    // of 6 bytes fills offsets 12 to 17, its length sits at 18 and the data starts at 20.
    const uint32_t data = block + 14 + request->prefixLength;
    SetWord32(heap, slot, data);
    heap->arena[block + kLockField] = 0;
    heap->arena[block + kFlagsField] = static_cast<uint8_t>(request->attribute & 7);
    SetWord16(heap, block + kAttributeField, request->attribute);
    SetWord32(heap, block + kBackField, slot);
    if (request->initialiser != nullptr && request->prefixLength != 0) {
        request->initialiser(heap->arena + block + kPrefixField);
    }
    SetWord16(heap, data - 2, request->prefixLength);
    return slot;
}

// The data is not cleared and may hold bytes left by earlier blocks.
Handle NewHandle(HandleHeap* heap, int32_t size, uint16_t attribute) {
    HandleRequest request = {size, attribute, 0, nullptr};
    return NewHandleFromRequest(heap, &request);
}

int32_t CheckHandle(HandleHeap* heap, Handle handle) {
    // The order matters: the slot is read only after the handle is known to lie on a real slot. An
    // empty handle gets its own code further down and is not reported.
    if (handle == 0 || heap->arena == nullptr || MasterBlockOf(heap, handle) == 0 ||
        Word32(heap, handle) == 0) {
        Report(heap, kHeapRaisedError, kHeapBadHandle, static_cast<int32_t>(handle), nullptr);
        return kHeapBadHandle;
    }
    const uint32_t data = Word32(heap, handle);
    if (static_cast<int32_t>(data) == kEmptySlot) return kHeapEmptyHandle;
    if (ValidBlockOfData(heap, data) == 0) {
        Report(heap, kHeapRaisedError, kHeapBadHandle, static_cast<int32_t>(handle), nullptr);
        return kHeapBadHandle;
    }
    return 0;
}

int32_t DisposeHandle(HandleHeap* heap, Handle handle) {
    const int32_t code = CheckHandle(heap, handle);
    if (code == 0) {
        // The block goes first because its offset is read from the slot, which is cleared
        // afterwards. An empty handle has no block and gives up only its slot.
        ReleaseBlock(heap, BlockOfData(heap, Word32(heap, handle)));
    } else if (code != kHeapEmptyHandle) {
        return code;
    }
    ReleaseMasterSlot(heap, handle);
    return 0;
}

// Each successful call adds one to the block's lock count, to be matched by one UnlockHandle.
uint8_t* LockHandle(HandleHeap* heap, Handle handle) {
    if (CheckHandle(heap, handle) != 0) return nullptr;
    const uint32_t data = Word32(heap, handle);
    const uint32_t block = BlockOfData(heap, data);
    ++heap->arena[block + kLockField];
    return heap->arena + data;
}

void UnlockHandle(HandleHeap* heap, Handle handle) {
    if (heap->arena == nullptr || handle == 0 || MasterBlockOf(heap, handle) == 0) return;
    // A free or empty slot holds 0 or -1, which lie in no zone, so unlocking such a handle changes
    // nothing and reports nothing.
    const uint32_t block = ValidBlockOfData(heap, Word32(heap, handle));
    if (block != 0) --heap->arena[block + kLockField];
}

uint32_t HandleDataOffset(const HandleHeap* heap, Handle handle) {
    if (heap->arena == nullptr || MasterBlockOf(heap, handle) == 0) return 0;
    const uint32_t data = Word32(heap, handle);
    return static_cast<int32_t>(data) == kEmptySlot ? 0 : data;
}

// Steps back over the prefix, whose length sits in the two bytes before the data: data at 122 with
// a 4-byte prefix belongs to the block at 104. Only the range is checked here; ValidBlockOfData
// does the rest.
uint32_t BlockOfData(const HandleHeap* heap, uint32_t dataOffset) {
    if (heap->arena == nullptr || dataOffset < 16 ||
        dataOffset > static_cast<uint32_t>(heap->arenaBytes)) {
        return 0;
    }
    const uint32_t prefix = Word16(heap, dataOffset - 2);
    if (dataOffset < prefix + 14) return 0;
    return dataOffset - prefix - 14;
}

// The raw tag is returned, so a free block gives a negative number because its top bit is set.
int32_t HeapBlockSize(const HandleHeap* heap, uint32_t block) {
    return static_cast<int32_t>(Word32(heap, block));
}

uint8_t HeapBlockLocks(const HandleHeap* heap, uint32_t block) {
    return heap->arena[block + kLockField];
}

uint8_t* HeapAddress(const HandleHeap* heap, uint32_t offset) {
    return offset == 0 || heap->arena == nullptr ? nullptr : heap->arena + offset;
}

// Addresses outside the arena give 0. So does the arena's first byte, but that belongs to the
// sentinel and never to a block.
uint32_t HeapOffset(const HandleHeap* heap, const void* address) {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    if (heap->arena == nullptr || p < heap->arena || p >= heap->arena + heap->arenaBytes) return 0;
    return static_cast<uint32_t>(p - heap->arena);
}

// Lists the first zone's blocks, largest first. The result counts them all even past the capacity,
// so a result above it means the array holds only part of the list.
int HeapFreeList(const HandleHeap* heap, uint32_t* blocks, int capacity) {
    int count = 0;
    if (heap->zoneCount == 0) return 0;
    for (uint32_t at = heap->zones[0].freeHead; at != 0; at = Word32(heap, at + kNextFreeField)) {
        if (count < capacity) blocks[count] = at;
        ++count;
    }
    return count;
}

uint32_t MasterBlockOf(const HandleHeap* heap, Handle handle) {
    if (heap->arena == nullptr) return 0;
    for (uint32_t m = heap->firstMaster; m != 0; m = Word32(heap, m + kBackField)) {
        const uint32_t first = m + kSlotsField;
        const uint32_t end = first + 4u * Word16(heap, m + kSlotCountField);
        // A handle must fall exactly on a slot: a master block at 1000 with four slots accepts
        // 1016, 1020, 1024 and 1028, but not 1018.
        if (handle >= first && handle < end && (handle - first) % 4 == 0) return m;
    }
    return 0;
}

uint16_t MasterSlotCount(const HandleHeap* heap, uint32_t master) {
    return Word16(heap, master + kSlotCountField);
}
uint16_t MasterSlotsInUse(const HandleHeap* heap, uint32_t master) {
    return Word16(heap, master + kSlotsUsedField);
}
uint16_t MasterNextFree(const HandleHeap* heap, uint32_t master) {
    return Word16(heap, master + kNextFreeSlotField);
}

// Stores the value as it is, -1 for an empty handle, without touching the use count or releasing
// any block the slot pointed to.
void SetMasterSlot(HandleHeap* heap, Handle handle, int32_t value) {
    if (MasterBlockOf(heap, handle) != 0) SetWord32(heap, handle, static_cast<uint32_t>(value));
}

void ClearBlockRegistry(BlockRegistry* registry) {
    std::memset(registry, 0, sizeof *registry);
}

bool AddToBlockRegistry(BlockRegistry* registry, uint8_t* data, Handle handle) {
    if (registry->count < 0 || registry->count >= kHeapRegistrySize) return false;
    registry->data[registry->count] = data;
    registry->handles[registry->count] = handle;
    ++registry->count;
    return true;
}

Handle DropFromBlockRegistry(BlockRegistry* registry, const uint8_t* data) {
    for (int i = 0; i < registry->count; ++i) {
        if (registry->data[i] != data) continue;
        const Handle handle = registry->handles[i];
        // The last entry fills the gap, so order is not kept: dropping A from A, B, C leaves C, B.
        // If an address was added twice, only the first entry goes.
        --registry->count;
        registry->data[i] = registry->data[registry->count];
        registry->handles[i] = registry->handles[registry->count];
        registry->data[registry->count] = nullptr;
        registry->handles[registry->count] = 0;
        return handle;
    }
    return 0;
}
