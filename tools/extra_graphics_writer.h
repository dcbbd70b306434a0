// Writers of "QVFgraphics.dat": the packed code stream and the file with its section directory.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/graphics_writer.h"

namespace extra_graphics_writer {

// Packs codes of the given widths into 32-bit little-endian words, least significant bits
// first; a code that does not fit in a word's last bits puts its high part there and its low
// part in the low bits of the next word.
Bytes PackCodes(const std::vector<std::pair<uint32_t, int>>& codes);
// The packed form of `data`: every byte a literal code of 9 bits.
Bytes PackLiterals(const Bytes& data);

// A 16-colour BMP image as the portrait sections hold it: the 54-byte header, 16 palette
// entries, then bottom-up rows of (width + 1) / 2 bytes, high nibble first; pixel(x, y) gives
// the colour of each pixel (y 0 the top row).
Bytes MakeBmp4(int width, int height, int (*pixel)(int x, int y));

struct Section {
    int32_t type;
    int32_t id;
    Bytes data;  // unpacked
};
// The whole file: header, directory and the packed sections in order.
Bytes BuildExtraGraphicsFile(const std::vector<Section>& sections);

}  // namespace extra_graphics_writer
