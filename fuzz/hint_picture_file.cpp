// Fuzz target: the hint picture file "hqvf.dat" on arbitrary bytes, or the sample container
// damaged by (offset, value) pairs: the size table, the item reads and the pictures decoded
// into their bitmaps, which are never written past.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/hint_fuzz_support.h"
#include "hint/hint_files.h"
#include "tools/hint_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string folder = HintFuzzFolder("hint-picture-file");
    std::vector<uint8_t> file;
    if (data[0] < 0x80) {
        file.assign(data + 1, data + size);
    } else {
        static const std::vector<uint8_t> sample =
            BuildHintPictureFile(HintPictureItems(SampleHintPicturePlan()));
        file = sample;
        for (size_t i = 1; i + 2 < size; i += 3) {
            file[(static_cast<size_t>(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
        }
    }
    WriteHintFuzzFile(folder, "hqvf.dat", file);
    StartHintFuzzRun();
    HintPictureFile record{};
    if (OpenHintPictureFile("0hqvf.dat", &record, nullptr) == 0) {
        std::vector<uint8_t> bitmap(32768 + 16, 0xA5);
        ExpandHintPicture(bitmap.data(), 1, 32768, 320, 200);
        ExpandHintPicture(bitmap.data(), 2, 3456, 256, 27);
        for (size_t i = 32768; i < bitmap.size(); ++i) {
            if (bitmap[i] != 0xA5) std::abort();
        }
        std::vector<uint8_t> item(256);
        for (int32_t i = 0; i < HintItemCount() && i < 8; ++i) ReadHintItem(item.data(), i, 256);
        CloseHintPictureFile();
    }
    EndHintFuzzRun();
    return 0;
}
