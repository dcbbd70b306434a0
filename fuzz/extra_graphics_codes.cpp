// Fuzzes the unpacker of "QVFgraphics.dat" sections: the first two bytes give the unpacked
// size, the rest are the packed code words.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/extra_graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t unpacked = data[0] | (data[1] << 8);
    std::vector<uint8_t> out(static_cast<size_t>(unpacked));
    UnpackExtraSection(data + 2, static_cast<int32_t>(size - 2), out.data(), unpacked);
    return 0;
}
