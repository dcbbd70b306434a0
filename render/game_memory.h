// The game memory arena: one block taken at start-up from which every table, work bitmap and
// graphics item of a game is carved, and the pair of 32000-byte scratch screens that the
// drawing primitives fall back on.
#pragma once

#include <cstdint>

constexpr int32_t kGameMemoryGuard = static_cast<int32_t>(0xBADDADDE);
constexpr uint8_t kGameMemoryFill = 0xBA;
constexpr int32_t kKind1HeaderBytes = 12;
constexpr int32_t kGameMemoryReserveBytes = 10000;
constexpr int32_t kFileBlockBytes = 1024;
constexpr int32_t kScratchBufferBytes = 32000;

struct GameMemory {
    uint8_t* arenaStart;
    uint8_t* top;
    int32_t free;
    uint8_t* itemAreaBottom;
    uint8_t* itemAreaTop;
    int32_t bytesBelowItems;
    int16_t reserveSet;
    uint8_t* reserveMark;
    uint8_t* fileBlockBuffer;  // the graphics reader's 1024-byte block buffer
    int32_t size;              // bytes of the arena block
};

extern GameMemory gameMemory;
extern uint8_t* GuardedBlockListHead;  // header of the last kind-1 block

// The five mirror buffers that CheckGameMemoryReserve allocates (3264, 5112, 14208, 2176, 2176).
constexpr int kMirrorBufferCount = 5;
extern uint8_t* MirrorBuffers[kMirrorBufferCount];
extern const int32_t kMirrorBufferBytes[kMirrorBufferCount];

void SetUpGameMemory(int32_t unused = 0);
void InitGameMemory(uint8_t* block, int32_t size);
// Null only after SystemError(40) has stopped the program.
uint8_t* AllocateGameMemory(int32_t length, int16_t kind);
void ReleaseGameMemory(int32_t length);
void ReserveGameMemory(int32_t length);
void AllocateMirrorBuffers();
void CheckGameMemoryReserve();
// Frees the arena block (the exit clean-up; also used by tests).
void FreeGameMemory();

uint8_t* GetScratchBuffer1();
// Scratch buffer 1 as installed, without making one: null while none is installed.
uint8_t* InstalledScratchBuffer1();
uint8_t* GetScratchBuffer2();
// Each argument other than -1 replaces that active pointer; null means "own buffer on the
// next request".
void SetScratchBuffers(intptr_t buffer2, intptr_t buffer1, intptr_t unused = -1);
