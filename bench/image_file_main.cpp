// Writes an image-like file for the decoder benchmark: a run of 320 x 200 pictures of 16-colour
// pixels, one byte a pixel, made of banded backgrounds, framed boxes, discs and dithered
// texture, the kind of content the graphics file holds. The same size gives the same bytes.
//
//   bench_image_file OUTPUT [MEGABYTES]   (default 40)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Generator {
    uint32_t state = 20261226;
    uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

void DrawPicture(Generator* g, std::vector<uint8_t>* picture) {
    std::vector<uint8_t>& p = *picture;
    // Background: horizontal bands of two colours, dithered where they meet.
    const int band = 6 + g->Below(20);
    const int c0 = g->Below(16), c1 = g->Below(16);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int phase = (y % band) * 4 / band;
            const bool second = phase == 3 || (phase == 2 && ((x + y) & 1));
            p[y * kWidth + x] = static_cast<uint8_t>(second ? c1 : c0);
        }
    }
    // Framed boxes.
    for (int n = 3 + g->Below(6); n > 0; --n) {
        const int w = 10 + g->Below(120), h = 8 + g->Below(80);
        const int x0 = g->Below(kWidth - w), y0 = g->Below(kHeight - h);
        const int fill = g->Below(16), frame = g->Below(16);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                p[y * kWidth + x] = static_cast<uint8_t>(
                    (y == y0 || y == y0 + h - 1 || x == x0 || x == x0 + w - 1) ? frame : fill);
    }
    // Discs with a shaded edge.
    for (int n = 1 + g->Below(4); n > 0; --n) {
        const int r = 6 + g->Below(40);
        const int cx = g->Below(kWidth), cy = g->Below(kHeight);
        const int colour = g->Below(15);
        for (int y = cy - r; y <= cy + r; ++y) {
            if (y < 0 || y >= kHeight) continue;
            for (int x = cx - r; x <= cx + r; ++x) {
                if (x < 0 || x >= kWidth) continue;
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 <= r * r)
                    p[y * kWidth + x] = static_cast<uint8_t>(colour + (d2 * 4 > 3 * r * r));
            }
        }
    }
    // A patch of stone-like texture: a few colours in noisy clusters.
    const int tw = 20 + g->Below(100), th = 10 + g->Below(60);
    const int tx = g->Below(kWidth - tw), ty = g->Below(kHeight - th);
    const int base = g->Below(13);
    for (int y = ty; y < ty + th; ++y)
        for (int x = tx; x < tx + tw; ++x)
            if (g->Below(4) != 0) p[y * kWidth + x] = static_cast<uint8_t>(base + g->Below(3));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_image_file OUTPUT [MEGABYTES]\n");
        return 2;
    }
    const long megabytes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 40;
    if (megabytes < 1 || megabytes > 4096) {
        std::fprintf(stderr, "bench_image_file: MEGABYTES must be 1 to 4096\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const long total = megabytes * 1024 * 1024;
    Generator g;
    std::vector<uint8_t> picture(kWidth * kHeight);
    for (long written = 0; written < total;) {
        DrawPicture(&g, &picture);
        const long n = std::min<long>(static_cast<long>(picture.size()), total - written);
        if (std::fwrite(picture.data(), 1, static_cast<size_t>(n), file) !=
            static_cast<size_t>(n)) {
            std::perror(argv[1]);
            std::fclose(file);
            return 1;
        }
        written += n;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
