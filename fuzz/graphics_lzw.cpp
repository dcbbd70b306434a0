// Fuzz target: the LZW and run-length stages of compressed graphics items on arbitrary codes;
// the output never passes its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int32_t limit = (data[0] << 8 | data[1]) + 1;
    std::vector<uint8_t> out(static_cast<size_t>(limit) + 16, 0xA5);
    int32_t n = ExpandLzwRunLength(data + 2, static_cast<int32_t>(size - 2), out.data(), limit);
    if (n > limit) std::abort();
    n = ExpandLzwOnly(data + 2, static_cast<int32_t>(size - 2), out.data(), limit);
    if (n > limit) std::abort();
    for (size_t i = static_cast<size_t>(limit); i < out.size(); ++i)
        if (out[i] != 0xA5) std::abort();
    RunLengthState state;
    int32_t pos = 0;
    RunLengthDecode(&state, data, static_cast<int32_t>(size), out.data(), &pos, limit);
    if (pos > limit) std::abort();
    return 0;
}
