/*
 * Carves one heap block into game tables and keeps two scratch screens beside it. SetUpGameMemory
 * obtains the block and InitGameMemory resets the bookkeeping, after which AllocateGameMemory
 * works from both ends: kind 2 takes the low end of the free span, other kinds lower `top`.
 * CheckGameMemoryReserve then leaves 10000 bytes free below `top` and gives the rest to the
 * graphics items. Pointers into the arena die with it, while the scratch screens have heap buffers
 * of their own.
 */
#include "render/game_memory.h"

#include <cstdlib>
#include <cstring>

#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

GameMemory gameMemory;
uint8_t* GuardedBlockListHead = nullptr;
uint8_t* MirrorBuffers[kMirrorBufferCount];
const int32_t kMirrorBufferBytes[kMirrorBufferCount] = {3264, 5112, 14208, 2176, 2176};

namespace {

uint8_t* arenaBlock = nullptr;

struct ArenaCleanup {
    ~ArenaCleanup() { FreeGameMemory(); }
} arenaCleanup;

int32_t RoundUp4(int32_t length) {
    return (length + 3) & ~3;
}

// The pair of scratch screens: the active pointers and the buffers owned here.
struct ScratchBufferPair {
    uint8_t* active1 = nullptr;
    uint8_t* active2 = nullptr;
    uint8_t* own1 = nullptr;
    uint8_t* own2 = nullptr;
    ~ScratchBufferPair() {
        std::free(own1);
        std::free(own2);
    }
} scratchBuffers;

// An installed pointer wins. Otherwise the own buffer is made once, zeroed only at that moment,
// and later returned with whatever was last drawn in it.
uint8_t* ScratchBuffer(uint8_t** active, uint8_t** own, int32_t failureCode) {
    if (*active == nullptr) {
        if (*own == nullptr) {
            *own = static_cast<uint8_t*>(std::malloc(kScratchBufferBytes));
            if (*own == nullptr) {
                ShowMessageBox("Cannot allocate memory", nullptr, 1);
                SystemError(failureCode, "");
                return nullptr;
            }
            std::memset(*own, 0, kScratchBufferBytes);
        }
        *active = *own;
    }
    return *active;
}

}  // namespace

void FreeGameMemory() {
    if (arenaBlock != nullptr) {
        std::free(arenaBlock);
        arenaBlock = nullptr;
    }
    // With arenaStart null, a later AllocateGameMemory stops with error 40 until the arena is set
    // up again.
    std::memset(&gameMemory, 0, sizeof gameMemory);
    GuardedBlockListHead = nullptr;
    for (uint8_t*& mirror : MirrorBuffers) mirror = nullptr;
}

void SetUpGameMemory(int32_t) {
    GuardedBlockListHead = nullptr;
    int32_t budget = GetMemoryBudget();
    if (arenaBlock != nullptr) {
        // Everything carved from the old block goes with it; the graphics tables that
        // point into it are released first.
        FreeAllGraphics();
        std::free(arenaBlock);
        arenaBlock = nullptr;
    }
    // Taken from the C heap (not AllocOrDie) so that FreeGameMemory can release it at exit
    // independently of the allocation helpers' own state.
    arenaBlock = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(budget - 20)));
    if (arenaBlock == nullptr) {
        ShowMessageBox("Cannot allocate memory", "Fatal error", 1);
        SystemError(0, "");
        return;
    }
    InitGameMemory(arenaBlock, budget - 20);
}

void InitGameMemory(uint8_t* block, int32_t size) {
    gameMemory.arenaStart = block;
    gameMemory.top = block + size;
    gameMemory.free = size;
    gameMemory.size = size;
    gameMemory.itemAreaBottom = nullptr;
    gameMemory.itemAreaTop = nullptr;
    gameMemory.reserveSet = 0;
    gameMemory.reserveMark = nullptr;
    GuardedBlockListHead = nullptr;
    for (uint8_t*& mirror : MirrorBuffers) mirror = nullptr;
    // The first block taken, so it lies at the very top: 1024 bytes and the 12-byte header lower
    // `top` by 1036. The list head must be null by now, because the header stores it as an offset
    // from the new arenaStart.
    gameMemory.fileBlockBuffer = AllocateGameMemory(kFileBlockBytes, 1);
    InvalidateGraphicsBlockCache();
    if (GraphicSlotTableExists()) FreeAllGraphics();
    CreateGraphicSlotTables();
    gameMemory.bytesBelowItems = 0;
}

uint8_t* AllocateGameMemory(int32_t length, int16_t kind) {
    if (length < 0) {
        SystemError(40, "");
        return nullptr;
    }
    length = RoundUp4(length);
    // Summed in 64 bits so that adding 12 cannot wrap. Room for the kind-1 header is asked of
    // every kind.
    if (gameMemory.arenaStart == nullptr ||
        static_cast<int64_t>(gameMemory.free) < static_cast<int64_t>(length) + 12) {
        SystemError(40, "");
        return nullptr;
    }
    uint8_t* block;
    if (kind == 2) {
        // `top` stays and only `free` shrinks, so the next kind-2 block starts right after this
        // one.
        block = gameMemory.top - gameMemory.free;
        gameMemory.free -= length;
    } else if (kind == 1) {
        gameMemory.top -= length + kKind1HeaderBytes;
        uint8_t* header = gameMemory.top;
        // The link is kept as the arena offset of the previous header (0xFFFFFFFF none).
        uint32_t link = GuardedBlockListHead == nullptr
                            ? 0xFFFFFFFFu
                            : static_cast<uint32_t>(GuardedBlockListHead - gameMemory.arenaStart);
        WriteLE32(header, link);
        WriteLE32(header + 4, static_cast<uint32_t>(length));
        WriteLE32(header + 8, static_cast<uint32_t>(kGameMemoryGuard));
        GuardedBlockListHead = header;
        block = header + kKind1HeaderBytes;
        gameMemory.free -= length + kKind1HeaderBytes;
    } else {
        gameMemory.top -= length;
        block = gameMemory.top;
        gameMemory.free -= length;
    }
    // A new block holds 0xBA bytes, not zeros; the caller has to fill it before reading.
    std::memset(block, kGameMemoryFill, static_cast<size_t>(length));
    return block;
}

// Undoes the newest headerless block taken from the top, so blocks go back in reverse order. The
// header and list link of a kind-1 block are not undone here.
void ReleaseGameMemory(int32_t length) {
    length = RoundUp4(length);
    gameMemory.free += length;
    gameMemory.top += length;
}

// Only `free` rises, which moves top - free down: space returns at the low end, the counterpart of
// kind 2.
void ReserveGameMemory(int32_t length) {
    gameMemory.free += (length + 1) & ~1;
}

void AllocateMirrorBuffers() {
    for (int i = 0; i < kMirrorBufferCount; ++i) {
        MirrorBuffers[i] = AllocateGameMemory(kMirrorBufferBytes[i], 1);
        if (MirrorBuffers[i] == nullptr) return;
    }
}

void CheckGameMemoryReserve() {
    AllocateMirrorBuffers();
    if (ProgramStopping()) return;
    // With `top` at offset 300000 the mark lies at 290000: the item area starts there empty and
    // can grow down by 290000 bytes, while later allocations share the 10000 above it.
    uint8_t* mark = gameMemory.top - kGameMemoryReserveBytes;
    gameMemory.reserveMark = mark;
    gameMemory.itemAreaBottom = mark;
    gameMemory.itemAreaTop = mark;
    gameMemory.reserveSet = 1;
    gameMemory.free = kGameMemoryReserveBytes;
    gameMemory.bytesBelowItems = static_cast<int32_t>(mark - gameMemory.arenaStart);
    if (gameMemory.bytesBelowItems < 0) {
        ShowMessageBox("Insufficient Memory Allocated", "Error", 1);
        SystemError(55251, "");
    }
}

uint8_t* GetScratchBuffer1() {
    return ScratchBuffer(&scratchBuffers.active1, &scratchBuffers.own1, 24529);
}

uint8_t* InstalledScratchBuffer1() {
    return scratchBuffers.active1;
}

uint8_t* GetScratchBuffer2() {
    return ScratchBuffer(&scratchBuffers.active2, &scratchBuffers.own2, 28627);
}

// An installed buffer is not owned here; the destructor frees only the two own buffers.
void SetScratchBuffers(intptr_t buffer2, intptr_t buffer1, intptr_t) {
    if (buffer2 != -1) scratchBuffers.active2 = reinterpret_cast<uint8_t*>(buffer2);
    if (buffer1 != -1) scratchBuffers.active1 = reinterpret_cast<uint8_t*>(buffer1);
}
