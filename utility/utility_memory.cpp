#include "utility/utility_memory.h"

#include "runtime/diagnostics.h"
#include "utility/utility.h"

HandleHeap UtilityHeap;
BlockRegistry UtilityRegistry;

namespace {

// Every failure shows the refusal box with its number, and the request goes on as failed.
void ReportUtilityHeapFailure(HeapFailure failure, int32_t, int32_t, const char*) {
    switch (failure) {
        case kHeapNoArena:
            ShowRefusalBox(kUtilityNoArenaNumber);
            return;
        case kHeapNoFirstMaster:
            ShowRefusalBox(kUtilityNoFirstMasterNumber);
            return;
        case kHeapNoRoom:
            ShowRefusalBox(kUtilityNoRoomNumber);
            return;
        case kHeapRaisedError:
        default:
            ShowRefusalBox(kUtilityHeapErrorNumber);
            return;
    }
}

void OutOfMemory() {
    SystemError(0, kUtilityOutOfMemoryText);
}

}  // namespace

void InitUtilityMemory() {
    ClearBlockRegistry(&UtilityRegistry);
    PrepareHandleHeap(&UtilityHeap, kUtilityArenaBytes, ReportUtilityHeapFailure);
    InitHandleHeap(&UtilityHeap, 100, 50);
}

void ReleaseUtilityMemory() {
    FreeHandleHeap(&UtilityHeap);
    ClearBlockRegistry(&UtilityRegistry);
}

uint8_t* NewUtilityBlock(int32_t size) {
    if (size <= 0) return nullptr;
    if (UtilityHeap.arena == nullptr) {
        OutOfMemory();
        return nullptr;
    }
    const Handle handle = NewHandle(&UtilityHeap, size, kRegisteredBlockAttribute);
    uint8_t* data = handle != 0 ? LockHandle(&UtilityHeap, handle) : nullptr;
    if (data == nullptr) {
        OutOfMemory();
        return nullptr;
    }
    // A registry of 100 entries holds every block two images and a load need; a 101st block
    // is taken for the heap running out.
    if (!AddToBlockRegistry(&UtilityRegistry, data, handle)) {
        UnlockHandle(&UtilityHeap, handle);
        DisposeHandle(&UtilityHeap, handle);
        OutOfMemory();
        return nullptr;
    }
    return data;
}

void FreeRegisteredBlock(uint8_t* address) {
    if (address == nullptr) return;
    const Handle handle = DropFromBlockRegistry(&UtilityRegistry, address);
    if (handle == 0) return;
    UnlockHandle(&UtilityHeap, handle);
    DisposeHandle(&UtilityHeap, handle);
}
