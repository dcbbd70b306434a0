#include "utility/utility_memory.h"

#include <cstring>

#include "runtime/helpers.h"

// STUB: nothing to set up while the blocks come from the program's allocator
void InitUtilityMemory() {}

// STUB: nothing to release while the blocks come from the program's allocator
void ReleaseUtilityMemory() {}

// STUB: the block comes from the program's allocator (AllocOrDie), zero-filled
uint8_t* NewRegisteredBlock(int32_t size) {
    if (size <= 0) return nullptr;
    auto* block = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(size), 0));
    std::memset(block, 0, static_cast<size_t>(size));
    return block;
}

// STUB: hands the block back to the program's allocator
void FreeRegisteredBlock(uint8_t* address) {
    if (address != nullptr) FreeMemory(address);
}
