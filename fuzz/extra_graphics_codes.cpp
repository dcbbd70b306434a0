// Fuzzes the unpacker of "QVFgraphics.dat" sections: the first two bytes give the unpacked
// size, the rest are the packed code words.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "render/extra_graphics.h"
#include "runtime/routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // A string too long for the string stack stops the program through a message box.
    static const bool started = (PlatformStart(PlatformBackend::Headless), true);
    (void)started;
    HeadlessReset();
    ResetRoutineEngine();
    const int32_t unpacked = data[0] | (data[1] << 8);
    std::vector<uint8_t> out(static_cast<size_t>(unpacked));
    UnpackExtraSection(data + 2, static_cast<int32_t>(size - 2), out.data(), unpacked);
    return 0;
}
