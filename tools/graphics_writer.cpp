/*
 * Encodes graphics items and assembles them, behind an index of sizes, into one file image. An
 * item marked for compression goes through run-length coding and then LZW, where CodeWriter
 * shadows the decoder's state so that both change code width at the same point. Images have a
 * coding of their own, which EncodeAtariImage produces as ordinary item bytes before the file is
 * built. The encoders work purely in memory, and only WriteBytesToFile touches the disk.
 */
#include "tools/graphics_writer.h"

#include <cstdio>
#include <unordered_map>

namespace {

constexpr int kClear = 256;
constexpr int kFirstFree = 257;
constexpr int kTable = 4096;

// At 12 bits the result is 4096, one above the largest code, so a full table does not count as
// outgrowing the width.
int MaxCode(int width) {
    return width == 12 ? kTable : (1 << width) - 1;
}

// Packs codes into groups of `width` bytes, tracking the decoder's table size so that every
// code is written at the width the decoder will read it with.
struct CodeWriter {
    Bytes out;
    // Eight codes of the widest size, 12 bits, take exactly 12 bytes.
    uint8_t group[12] = {};
    int bits = 0;
    int width = 9;
    // Runs one behind `next` in EncodeLzw while the table fills, because a decoder can complete an
    // entry only when the following code arrives.
    int decoderFree = kFirstFree;
    bool decoderFirst = true;

    // A whole group is padded with zeros to eight codes; otherwise only the bytes in use go out.
    // Two 9-bit codes give 9 bytes in the first case and 3 in the second.
    void FlushGroup(bool whole) {
        if (bits == 0) return;
        int bytes = whole ? width : (bits + 7) / 8;
        out.insert(out.end(), group, group + bytes);
        for (uint8_t& b : group) b = 0;
        bits = 0;
    }
    void Emit(int code) {
        // The width must change before the code is written, and the old group must be padded out
        // first, since the decoder reads whole groups. Without a clear code, the 257th code is the
        // first of 10 bits: decoderFree has then reached 512, above 511.
        if (decoderFree > MaxCode(width) && width < 12) {
            FlushGroup(true);
            ++width;
        }
        for (int i = 0; i < width; ++i, ++bits)
            if (code & (1 << i))
                group[bits >> 3] = static_cast<uint8_t>(group[bits >> 3] | (1 << (bits & 7)));
        if (bits == width * 8) FlushGroup(true);
        // The clear code itself still goes out at the old width; the reset to 9 bits applies from
        // the next code.
        if (code == kClear) {
            FlushGroup(true);
            width = 9;
            decoderFree = kFirstFree;
            decoderFirst = true;
            return;
        }
        if (decoderFirst)
            decoderFirst = false;
        else if (decoderFree < kTable)
            ++decoderFree;
    }
};

}  // namespace

// `ent` holds the code of the longest string matched so far and is emitted only when the next byte
// breaks the match. Four bytes of 65 give the codes 65, 257, 65: the second code stands for the
// pair added after the first.
Bytes EncodeLzw(const Bytes& input, bool clearWhenFull) {
    CodeWriter writer;
    if (input.empty()) return {};
    std::unordered_map<uint32_t, uint16_t> table;
    int next = kFirstFree;
    uint32_t ent = input[0];
    for (size_t i = 1; i < input.size(); ++i) {
        uint8_t c = input[i];
        uint32_t key = (ent << 8) | c;
        auto found = table.find(key);
        if (found != table.end()) {
            ent = found->second;
            continue;
        }
        writer.Emit(static_cast<int>(ent));
        if (next < kTable) table[key] = static_cast<uint16_t>(next++);
        // `ent` becomes the single byte `c` right after this, so no code of the discarded table is
        // used later. Without clearing, the full table stays in use unchanged.
        if (clearWhenFull && next == kTable) {
            writer.Emit(kClear);
            table.clear();
            next = kFirstFree;
        }
        ent = c;
    }
    writer.Emit(static_cast<int>(ent));
    writer.FlushGroup(false);
    return writer.out;
}

Bytes EncodeRunLength(const Bytes& input) {
    Bytes out;
    size_t i = 0;
    while (i < input.size()) {
        uint8_t b = input[i];
        // The marker byte is escaped one at a time and never enters a run, so a zero after 0x90 is
        // unambiguous.
        if (b == 0x90) {
            out.push_back(0x90);
            out.push_back(0x00);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < input.size() && input[i + run] == b && run < 255) ++run;
        // The count includes the byte itself. 300 equal bytes become one run of 255 and one of 45,
        // three bytes each; runs of one or two are shorter as they are.
        if (run >= 3) {
            out.push_back(b);
            out.push_back(0x90);
            out.push_back(static_cast<uint8_t>(run));
        } else {
            for (size_t k = 0; k < run; ++k) out.push_back(b);
        }
        i += run;
    }
    return out;
}

Bytes CompressItem(const Bytes& expanded) {
    return EncodeLzw(EncodeRunLength(expanded));
}

IndexedImage MakeImage(int width, int height, uint8_t colour) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, colour);
    return image;
}

namespace {

// The colour must be 0-15, as it shares a byte with the command bits. Lengths are stored less one:
// 5 pixels of colour 3 give 0x43, 200 give 0x83 0xC7, and 300 give 0xC3 0x01 0x2B. Longer runs are
// cut at 65536 so that the length less one fits 16 bits.
void EmitRun(Bytes* out, int colour, long length) {
    while (length > 0) {
        long m = length < 65536 ? length : 65536;
        if (m == 1) {
            out->push_back(static_cast<uint8_t>(colour));
        } else if (m <= 8) {
            out->push_back(static_cast<uint8_t>(((m - 1) << 4) | colour));
        } else if (m <= 256) {
            out->push_back(static_cast<uint8_t>(0x80 | colour));
            out->push_back(static_cast<uint8_t>(m - 1));
        } else {
            out->push_back(static_cast<uint8_t>(0xC0 | colour));
            out->push_back(static_cast<uint8_t>((m - 1) >> 8));
            out->push_back(static_cast<uint8_t>(m - 1));
        }
        length -= m;
    }
}

}  // namespace

Bytes EncodeAtariImage(const IndexedImage& image) {
    Bytes out;
    out.push_back(static_cast<uint8_t>(image.width >> 8));
    out.push_back(static_cast<uint8_t>(image.width));
    out.push_back(static_cast<uint8_t>(image.height >> 8));
    out.push_back(static_cast<uint8_t>(image.height));
    long padded = (image.width + 15) / 16 * 16;
    long total = padded * image.height;
    auto pixel = [&](long p) -> int {
        long x = p % padded, y = p / padded;
        return x < image.width ? image.pixels[static_cast<size_t>(y * image.width + x)] : 0;
    };
    long p = 0;
    while (p < total) {
        int c = pixel(p);
        long run = 1;
        while (p + run < total && pixel(p + run) == c) ++run;
        long match = 0;
        // Matching against the row above needs a row above, so the first row is coded by runs
        // alone.
        if (p >= padded)
            while (p + match < total && match < 65536 &&
                   pixel(p + match) == pixel(p + match - padded))
                ++match;
        if (match >= 6 && match > run) {
            // The copy command also carries the colour of the pixel after the copied stretch. A
            // match that reaches the end of the image therefore gives up its last pixel: 40
            // matching pixels become a copy of 39 plus one colour.
            long n = p + match < total ? match : match - 1;
            int last = pixel(p + n);
            if (n <= 256) {
                out.push_back(static_cast<uint8_t>(0xB0 | last));
                out.push_back(static_cast<uint8_t>(n - 1));
            } else {
                out.push_back(static_cast<uint8_t>(0xF0 | last));
                out.push_back(static_cast<uint8_t>((n - 1) >> 8));
                out.push_back(static_cast<uint8_t>(n - 1));
            }
            p += n + 1;
            continue;
        }
        EmitRun(&out, c, run);
        p += run;
    }
    return out;
}

Bytes PlanarFromImage(const IndexedImage& image) {
    int groups = (image.width + 15) / 16;
    Bytes out(static_cast<size_t>(groups) * 8 * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            int c = image.pixels[static_cast<size_t>(y) * image.width + x];
            // Each 16 pixels take four big-endian words, one per colour bit, with the leftmost
            // pixel in the top bit. Colour 5 at x = 18, y = 0 sets 0x20 in bytes 8 and 12.
            size_t g = static_cast<size_t>(y) * groups * 8 + static_cast<size_t>(x / 16) * 8;
            int bit = 15 - (x & 15);
            for (int k = 0; k < 4; ++k)
                if (c & (1 << k)) {
                    size_t at = g + 2 * k + (bit >= 8 ? 0 : 1);
                    out[at] = static_cast<uint8_t>(out[at] | (1 << (bit & 7)));
                }
        }
    return out;
}

Bytes BuildGraphicsFile(const std::vector<GraphicsItemPlan>& items, bool littleEndianIndex) {
    std::vector<Bytes> stored;
    std::vector<uint16_t> compressed, expanded;
    for (const GraphicsItemPlan& item : items) {
        if (item.bytes.size() > 65535) return {};
        Bytes body = item.bytes;
        if (item.compress) {
            Bytes coded = CompressItem(item.bytes);
            // The index has no compression flag, only the two sizes, so a coding of equal length
            // is dropped in favour of the plain bytes. A coding over 65535 bytes is dropped too.
            if (coded.size() != item.bytes.size() && coded.size() <= 65535) body = coded;
        }
        compressed.push_back(static_cast<uint16_t>(body.size()));
        expanded.push_back(static_cast<uint16_t>(item.bytes.size()));
        stored.push_back(std::move(body));
    }
    Bytes file;
    auto put16 = [&](uint16_t v) {
        if (littleEndianIndex) {
            file.push_back(static_cast<uint8_t>(v));
            file.push_back(static_cast<uint8_t>(v >> 8));
        } else {
            file.push_back(static_cast<uint8_t>(v >> 8));
            file.push_back(static_cast<uint8_t>(v));
        }
    };
    if (littleEndianIndex) put16(0x8001);
    put16(static_cast<uint16_t>(items.size()));
    for (uint16_t v : compressed) put16(v);
    for (uint16_t v : expanded) put16(v);
    // No offsets are stored, so the bodies must follow in index order: an item's position is the
    // index length plus the stored sizes before it.
    for (const Bytes& body : stored) file.insert(file.end(), body.begin(), body.end());
    return file;
}

bool WriteBytesToFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that it happens even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return std::fclose(file) == 0 && ok;
}

void PutBE16(Bytes* item, size_t offset, uint16_t value) {
    (*item)[offset] = static_cast<uint8_t>(value >> 8);
    (*item)[offset + 1] = static_cast<uint8_t>(value);
}

// The high half goes first; the item must already hold four bytes from `offset`.
void PutBE32(Bytes* item, size_t offset, uint32_t value) {
    PutBE16(item, offset, static_cast<uint16_t>(value >> 16));
    PutBE16(item, offset + 2, static_cast<uint16_t>(value));
}
