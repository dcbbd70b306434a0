// Fuzz target: the image command decoder on arbitrary items, bounded by the item's length and
// by the limit of the destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/graphics_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // The first byte picks the limit (a multiple of 8), the rest is the item.
    int32_t limit = (data[0] + 1) * 64;
    std::vector<uint8_t> out(static_cast<size_t>(limit) + 8, 0x5A);
    std::vector<uint8_t> item(data + 1, data + size);  // exactly the item's bytes
    int32_t n =
        ExpandAtariGraphic(item.data(), out.data(), 0, 0, limit, static_cast<int32_t>(item.size()));
    if (n > limit) std::abort();
    for (size_t i = static_cast<size_t>(limit); i < out.size(); ++i)
        if (out[i] != 0x5A) std::abort();
    return 0;
}
