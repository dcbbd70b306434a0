// Fuzzes the loader of the NXBCODE program image: header and section checks, the coded data
// area, the jump table and the relocations, all read from memory.
#include "dump/overlay_loader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/routines.h"

namespace {

const uint8_t* Input = nullptr;
size_t InputSize = 0;
size_t Position = 0;

void* Allocate(uint32_t size) {
    // A damaged header may ask for any size; a real machine would refuse the largest.
    if (size > (16u << 20)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
void Release(void* block) {
    std::free(block);
}
bool Seek(int16_t, int32_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) > InputSize) return false;
    Position = static_cast<size_t>(offset);
    return true;
}
bool Read(int16_t, int32_t length, void* buffer) {
    if (length < 0 || Position + static_cast<size_t>(length) > InputSize) return false;
    std::memcpy(buffer, Input + Position, static_cast<size_t>(length));
    Position += static_cast<size_t>(length);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        PlatformStart(PlatformBackend::Headless);
        return true;
    }();
    (void)started;
    HeadlessReset();
    ResetRoutineEngine();
    Input = data;
    InputSize = size;
    Position = 0;
    OverlayLoaderContext context;
    context.allocate = Allocate;
    context.release = Release;
    context.seek = Seek;
    context.read = Read;
    context.slot = 1;
    LoadOverlayImage(&context);
    ReleaseOverlayImage(&context);
    return 0;
}
