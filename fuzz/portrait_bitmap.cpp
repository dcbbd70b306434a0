// Fuzzes the conversion of portrait sections (16-colour BMP images) into planar bitmaps.
#include <cstddef>
#include <cstdint>

#include "render/portraits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    BitmapDescriptor out;
    const char* problem = nullptr;
    ConvertPortraitBitmap(data, static_cast<int32_t>(size), &out, &problem);
    return 0;
}
