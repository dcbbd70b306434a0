/*
 * Builds the extra graphics file in memory: each section's bytes become 9-bit codes, the codes are
 * packed into 32-bit words, and the result is appended behind a directory whose size is fixed
 * beforehand. MakeBmp4 stands apart from that path and only produces image bytes that a section
 * can carry. Multi-byte numbers are written in place by PutLE32, so a buffer must already have its
 * room before a field is set.
 */
#include "tools/extra_graphics_writer.h"

#include <cstring>

namespace extra_graphics_writer {

namespace {

void PutLE32(Bytes* b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

Bytes MakeBmp4(int width, int height, int (*pixel)(int x, int y)) {
    const int rowBytes = (width + 1) / 2;
    Bytes b(54 + 64 + static_cast<size_t>(rowBytes) * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLE32(&b, 2, static_cast<uint32_t>(b.size()));
    PutLE32(&b, 10, 54 + 64);
    PutLE32(&b, 14, 40);
    PutLE32(&b, 18, static_cast<uint32_t>(width));
    PutLE32(&b, 22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 4;
    PutLE32(&b, 46, 16);
    for (int y = 0; y < height; ++y) {
        // Row y = 0 lands in the last stored row, because the file runs bottom-up.
        uint8_t* row = &b[54 + 64 + static_cast<size_t>(rowBytes) * (height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            // The mask keeps a colour above 15 from spilling into the other pixel of the byte.
            const uint8_t c = static_cast<uint8_t>(pixel(x, y) & 15);
            row[x / 2] |= x % 2 == 0 ? static_cast<uint8_t>(c << 4) : c;
        }
    }
    return b;
}

Bytes PackCodes(const std::vector<std::pair<uint32_t, int>>& codes) {
    std::vector<uint32_t> words;
    uint32_t current = 0;
    int used = 0;  // bits of `current` filled
    for (auto [code, width] : codes) {
        const int left = 32 - used;
        if (width <= left) {
            current |= (code & ((1u << width) - 1)) << used;
            used += width;
        } else {
            // With 9-bit codes, three fill 27 bits and leave 5, so the fourth puts its top 5 bits
            // here and its low 4 bits at the bottom of the next word.
            const int low = width - left;
            current |= (code >> low) << used;
            words.push_back(current);
            current = code & ((1u << low) - 1);
            used = low;
        }
        // Emptying a full word at once keeps `used` below 32, so the shifts by `used` stay
        // defined.
        if (used == 32) {
            words.push_back(current);
            current = 0;
            used = 0;
        }
    }
    if (used > 0) words.push_back(current);
    Bytes out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) PutLE32(&out, 4 * i, words[i]);
    return out;
}

Bytes PackLiterals(const Bytes& data) {
    std::vector<std::pair<uint32_t, int>> codes;
    for (uint8_t b : data) codes.emplace_back(b, 9);
    return PackCodes(codes);
}

Bytes BuildExtraGraphicsFile(const std::vector<Section>& sections) {
    const size_t directory = 12 + 36 * sections.size();
    Bytes file(directory);
    std::memcpy(file.data(), "QVFg", 4);
    PutLE32(&file, 8, static_cast<uint32_t>(sections.size()));
    for (size_t i = 0; i < sections.size(); ++i) {
        Bytes packed = PackLiterals(sections[i].data);
        const size_t at = 12 + 36 * i;
        PutLE32(&file, at, static_cast<uint32_t>(sections[i].type));
        PutLE32(&file, at + 4, static_cast<uint32_t>(sections[i].id));
        PutLE32(&file, at + 8, static_cast<uint32_t>(packed.size()));
        PutLE32(&file, at + 12, static_cast<uint32_t>(sections[i].data.size()));
        // The size before the append is the offset of this section's data. With two sections the
        // directory ends at 84, the first offset; 10 bytes there pack to 90 bits, or 12 bytes, so
        // the second starts at 96.
        PutLE32(&file, at + 16, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

}  // namespace extra_graphics_writer
