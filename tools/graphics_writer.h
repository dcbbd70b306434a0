// Writer of graphics files in the game's container format, for tests and the sample data:
// LZW in block mode (the coding of Unix compress without its header) and the 0x90 run-length
// coding for compressed items, the Atari image command coding, and both index forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// 12-bit LZW codes, packed least significant bit first in groups of the code width. With
// clearWhenFull a clear code follows the code that fills the table.
Bytes EncodeLzw(const Bytes& input, bool clearWhenFull = true);
// The 0x90 run-length coding (runs of up to 255 of a byte; 0x90 itself escaped as 0x90 0x00).
Bytes EncodeRunLength(const Bytes& input);
// Run-length stage then LZW: the form of a compressed item.
Bytes CompressItem(const Bytes& expanded);

// An image: width x height colour indices (0-15), row by row.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};
IndexedImage MakeImage(int width, int height, uint8_t colour);
// The image item: u16 BE width, u16 BE height, then commands over rows padded to 16 pixels.
Bytes EncodeAtariImage(const IndexedImage& image);
// The planar bitmap the decoder should produce for an image (padding pixels colour 0).
Bytes PlanarFromImage(const IndexedImage& image);

struct GraphicsItemPlan {
    Bytes bytes;            // the expanded bytes
    bool compress = false;  // stored as compressed (kept stored when that would not differ)
};
// The whole file. Fails (empty result) when an item or its coding exceeds 65535 bytes.
Bytes BuildGraphicsFile(const std::vector<GraphicsItemPlan>& items, bool littleEndianIndex);
bool WriteBytesToFile(const std::string& path, const Bytes& bytes);

// Big-endian field helpers for building table items.
void PutBE16(Bytes* item, size_t offset, uint16_t value);
void PutBE32(Bytes* item, size_t offset, uint32_t value);
