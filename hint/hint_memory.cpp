/*
 * Provides two kinds of memory: registered blocks from a handle heap, locked so their address
 * stays fixed, and short-lived buffers straight from malloc. InitHintMemory has to run before
 * NewRegisteredBlock. Heap failures arrive at ReportHintHeapFailure, which turns them into hint
 * errors.
 */
#include "hint/hint_memory.h"

#include <cstdlib>
#include <cstring>

#include "hint/hint_errors.h"
#include "runtime/diagnostics.h"

HandleHeap HintHeap;
BlockRegistry HintRegistry;

namespace {

constexpr int32_t kRegisteredBlockLimit = 0xFFFF;
constexpr int32_t kRegisteredBlockTooLarge = 20442;
constexpr int32_t kNoRoomNumber = 15162;
constexpr int32_t kNoHandleFailure = 45;
constexpr int32_t kRegistryFullFailure = 98;
constexpr uint8_t kFreshByte = 0xCD;

void ReportHintHeapFailure(HeapFailure failure, int32_t code, int32_t information,
                           const char* text) {
    switch (failure) {
        case kHeapNoRoom:
            ReportUnreachableHintCode(kNoRoomNumber);
            return;
        case kHeapNoArena:
        case kHeapNoFirstMaster:
            // The detail text is set first so that it is in place when the error is raised.
            if (text != nullptr) SetFatalStopDetail(text);
            RaiseHintError(1, code, information);
            return;
        case kHeapRaisedError:
        default:
            RaiseHintError(1, code, information);
            return;
    }
}

}  // namespace

void InitHintMemory() {
    ClearBlockRegistry(&HintRegistry);
    // The failure handler is handed over before the heap is set up, so a failure during set-up can
    // reach it.
    PrepareHandleHeap(&HintHeap, kHintArenaBytes, ReportHintHeapFailure);
    InitHandleHeap(&HintHeap, 100, 50);
}

void ReleaseHintMemory() {
    FreeHandleHeap(&HintHeap);
    ClearBlockRegistry(&HintRegistry);
}

uint8_t* NewRegisteredBlock(int32_t tag, int32_t size) {
    // A size of 65535 passes and 65536 is refused.
    if (size > kRegisteredBlockLimit) {
        ReportUnreachableHintCode(kRegisteredBlockTooLarge);
        return nullptr;
    }
    const Handle handle = NewHandle(&HintHeap, size, kRegisteredBlockAttribute);
    if (handle == 0) {
        TAG009410(tag, kNoHandleFailure);
        return nullptr;
    }
    uint8_t* data = LockHandle(&HintHeap, handle);
    if (data == nullptr) return nullptr;
    // The registry keeps the handle beside the address. When it has no room, the block is unlocked
    // and disposed of before the error is reported.
    if (!AddToBlockRegistry(&HintRegistry, data, handle)) {
        UnlockHandle(&HintHeap, handle);
        DisposeHandle(&HintHeap, handle);
        TAG009410(tag, kRegistryFullFailure);
        return nullptr;
    }
    return data;
}

void* AllocHintMemory(int32_t, int32_t size) {
    if (size < 0) return nullptr;
    // A size of 5 becomes 8. A size of 0 stays 0, so 4 bytes are requested instead and none are
    // filled; malloc could otherwise answer null without having failed.
    const size_t bytes = (static_cast<size_t>(size) + 3) & ~static_cast<size_t>(3);
    void* block = std::malloc(bytes != 0 ? bytes : 4);
    if (block != nullptr) std::memset(block, kFreshByte, bytes);
    return block;
}

// Takes addresses from AllocHintMemory only, as registered blocks belong to the handle heap. Null
// is allowed.
void FreeHintMemory(int32_t, void* address) {
    std::free(address);
}
