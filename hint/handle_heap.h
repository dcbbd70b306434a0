// The relocatable-block heap of the side programs: one system allocation (the arena) carved
// into boundary-tagged blocks, each reached through a handle, the place of a master slot that
// holds the block's data address. Blocks never move; free blocks sit in a list ordered by size
// and a released block merges with its free neighbours.
//
// Each program owns its own heap (the hint program's arena holds 300000 bytes, the utility's
// 236000) and says through its failure reporter what a failure does. Every 32-bit value inside
// the arena (sizes, links, master slots) is an offset from the arena's start, written low half
// first; offset 0 (the leading sentinel) stands for null.
#pragma once

#include <cstdint>

// Error codes of the heap.
constexpr int32_t kHeapBadHandle = 0x10D0002;
constexpr int32_t kHeapEmptyHandle = 0x10D0003;  // returned, never raised
constexpr int32_t kHeapNoZone = 0x10D0005;
constexpr int32_t kHeapNoSystemMemory = 0x10D000B;

// Attribute bits: bit 0 places a block at the low end; bits 3-10 must be accepted by a zone.
constexpr uint16_t kHeapZoneMask = 0x7F8;
constexpr uint16_t kRegisteredBlockAttribute = 0x400;  // also master blocks
constexpr uint16_t kRequestTableAttribute = 0x401;
constexpr uint16_t kFileBufferAttribute = 0x81;

constexpr int32_t kHeapMasterBlockOverhead = 20;  // a master block of n slots has 4n + 20 bytes
constexpr int32_t kHeapWholeBlockSlack = 35;      // a split never leaves fewer spare bytes
constexpr int kHeapRegistrySize = 100;

// A handle: the arena offset of a master slot; 0 is no handle.
using Handle = uint32_t;

// What went wrong, for the owner's reporter.
enum HeapFailure : int32_t {
    kHeapRaisedError = 0,    // a bad handle (kHeapBadHandle) or no zone (kHeapNoZone)
    kHeapNoArena = 1,        // the arena could not be had
    kHeapNoFirstMaster = 2,  // the first master block could not be made
    kHeapNoRoom = 3,         // no free block is large enough (there is no compaction)
};
// Called for each failure with its error code, the information (the handle or the attribute)
// and a text (null when none). The heap then goes on with the failed request's answer.
using HeapFailureReporter = void (*)(HeapFailure failure, int32_t code, int32_t information,
                                     const char* text);

struct HeapZone {
    uint32_t start;     // first usable byte, after the leading sentinel
    int32_t size;       // usable bytes
    uint32_t freeHead;  // largest free block, 0 when none
    int32_t freeBytes;  // sum of the sizes of the free blocks
    uint16_t zoneMask;
};

struct HandleHeap {
    HeapZone zones[1];
    int16_t zoneCount;
    uint8_t* arena;        // the system allocation, null before set-up
    int32_t arenaBytes;    // size of the system allocation
    uint32_t firstMaster;  // head of the chain of master blocks, 0 before set-up
    int16_t moreMasters;   // slot count of every master block added after the first
    HeapFailureReporter report;
};

// A heap of `arenaBytes` with its reporter, not set up yet.
void PrepareHandleHeap(HandleHeap* heap, int32_t arenaBytes, HeapFailureReporter report);

// The system allocation of both heaps and the program-image loader. A size of -1 asks for the
// free memory and answers 1000000; any other size is allocated (or the program stops).
intptr_t AllocSystemMemory(int32_t size);
void FreeSystemMemory(void* address);

// Takes the arena and makes the first master block of `masters` slots; later master blocks
// have `moreMasters` slots. Returns 0 (a failure is reported first).
int32_t InitHandleHeap(HandleHeap* heap, int16_t masters, int16_t moreMasters);
void FreeHandleHeap(HandleHeap* heap);

struct HandleRequest {
    int32_t size;  // requested size; overwritten with the block size
    uint16_t attribute;
    uint16_t prefixLength;
    void (*initialiser)(uint8_t* prefix);  // null: none
};
Handle NewHandleFromRequest(HandleHeap* heap, HandleRequest* request);
Handle NewHandle(HandleHeap* heap, int32_t size, uint16_t attribute);
int32_t DisposeHandle(HandleHeap* heap, Handle handle);
// The block's data, its lock count raised by 1; null when the handle is bad or empty.
uint8_t* LockHandle(HandleHeap* heap, Handle handle);
void UnlockHandle(HandleHeap* heap, Handle handle);
// 0, kHeapEmptyHandle for a slot marked empty, or kHeapBadHandle (reported).
int32_t CheckHandle(HandleHeap* heap, Handle handle);

// What the tests and the owners read: the data offset a handle holds (0 when none), the
// block's size and lock count, the block that holds a data offset, and the arena's bytes.
uint32_t HandleDataOffset(const HandleHeap* heap, Handle handle);
uint32_t BlockOfData(const HandleHeap* heap, uint32_t dataOffset);
int32_t HeapBlockSize(const HandleHeap* heap, uint32_t block);  // bit 31 kept (free blocks)
uint8_t HeapBlockLocks(const HandleHeap* heap, uint32_t block);
uint8_t* HeapAddress(const HandleHeap* heap, uint32_t offset);
uint32_t HeapOffset(const HandleHeap* heap, const void* address);  // 0 when outside the arena
// The free list from the largest block down: its block offsets, at most `capacity`; the count.
int HeapFreeList(const HandleHeap* heap, uint32_t* blocks, int capacity);
// The master block whose slots hold a handle (0 when none), and its slot count, slots in use and
// next-free hint.
uint32_t MasterBlockOf(const HandleHeap* heap, Handle handle);
uint16_t MasterSlotCount(const HandleHeap* heap, uint32_t master);
uint16_t MasterSlotsInUse(const HandleHeap* heap, uint32_t master);
uint16_t MasterNextFree(const HandleHeap* heap, uint32_t master);
void SetMasterSlot(HandleHeap* heap, Handle handle, int32_t value);  // marks an empty handle

// The registry of locked blocks each program keeps (100 entries).
struct BlockRegistry {
    uint8_t* data[kHeapRegistrySize];
    Handle handles[kHeapRegistrySize];
    int16_t count;
};
void ClearBlockRegistry(BlockRegistry* registry);
// False (and nothing stored) when the registry is full.
bool AddToBlockRegistry(BlockRegistry* registry, uint8_t* data, Handle handle);
// Drops the entry of that data address and answers its handle; 0 when it is not registered.
Handle DropFromBlockRegistry(BlockRegistry* registry, const uint8_t* data);
