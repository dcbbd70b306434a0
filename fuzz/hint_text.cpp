// Fuzz target: the hint text expander (9- to 12-bit LZW codes, then the 0x90 stage) on
// arbitrary compressed bytes read through a file request; the output never passes its buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/hint_fuzz_support.h"
#include "hint/hint_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string folder = HintFuzzFolder("hint-text");
    const int32_t capacity = ((data[0] << 8 | data[1]) % kHintTextBufferBytes) + 1;
    WriteHintFuzzFile(folder, "text.bin", std::vector<uint8_t>(data + 2, data + size));
    StartHintFuzzRun();
    const int16_t request = AllocRequest();
    SetHintFileName(0, request, "0text.bin", -1);
    if (OpenRequest(request) == 0) {
        std::vector<uint8_t> out(static_cast<size_t>(capacity) + 16, 0xA5);
        std::vector<uint8_t> table(kHintCodeTableBytes), stack(kHintDecodeStackBytes);
        const int32_t n = ExpandHintText(request, static_cast<int32_t>(size - 2), out.data(),
                                         capacity, table.data(), stack.data());
        if (n > capacity) std::abort();
        for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) {
            if (out[i] != 0xA5) std::abort();
        }
        CloseRequest(request);
    }
    FreeRequest(request);
    EndHintFuzzRun();
    return 0;
}
