// The graphics decoder as a whole process, for timing beside `compress -d`: reads a file made by
// `compress -b 12` (the three-byte header, then the 12-bit block-mode codes our items use),
// expands it with the program's LZW decoder into one buffer and writes the bytes to standard
// output.
//
//   bench_lzw_decode INPUT EXPANDED_BYTES > OUTPUT
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "render/lzw.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_lzw_decode INPUT EXPANDED_BYTES > OUTPUT\n");
        return 2;
    }
    const long long expanded = std::strtoll(argv[2], nullptr, 10);
    if (expanded < 1 || expanded > (1ll << 30)) {
        std::fprintf(stderr, "bench_lzw_decode: EXPANDED_BYTES must be 1 to 2^30\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    if (size < 3 || size > (1l << 30)) {
        std::fprintf(stderr, "bench_lzw_decode: %s is not a compressed file\n", argv[1]);
        return 1;
    }
    std::unique_ptr<uint8_t[]> codes(new uint8_t[static_cast<size_t>(size)]);
    const bool read =
        std::fread(codes.get(), 1, static_cast<size_t>(size), in) == static_cast<size_t>(size);
    std::fclose(in);
    // The header: the magic bytes, then block mode with 12-bit codes.
    if (!read || codes[0] != 0x1F || codes[1] != 0x9D || codes[2] != 0x8C) {
        std::fprintf(stderr, "bench_lzw_decode: %s is not made by compress -b 12\n", argv[1]);
        return 1;
    }
    // The output in large pages where the system offers them: 40 MB of small pages cost more
    // in page faults than the decoding itself.
    constexpr size_t kLargePage = size_t{2} << 20;
    const size_t outBytes =
        (static_cast<size_t>(expanded) + kLargePage - 1) / kLargePage * kLargePage;
    void* outMemory = std::aligned_alloc(kLargePage, outBytes);
    if (outMemory == nullptr) {
        std::fprintf(stderr, "bench_lzw_decode: out of memory\n");
        return 1;
    }
    ::madvise(outMemory, outBytes, MADV_HUGEPAGE);
    std::unique_ptr<uint8_t, decltype(&std::free)> out(static_cast<uint8_t*>(outMemory), std::free);
    const int32_t n = ExpandLzwOnly(codes.get() + 3, static_cast<int32_t>(size - 3), out.get(),
                                    static_cast<int32_t>(expanded));
    if (n < 0) {
        std::fprintf(stderr, "bench_lzw_decode: corrupt codes in %s\n", argv[1]);
        return 1;
    }
    if (std::fwrite(out.get(), 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n))
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
