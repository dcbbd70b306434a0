// Benchmarks of the graphics decoding and the blitter: LZW + run-length expansion of a
// typical item (output bytes per second), BlitBitmap and ScaleBitmap over a full view.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/game_state.h"
#include "render/display_programs.h"
#include "render/graphic_cache.h"
#include "render/lzw.h"
#include "render/planar.h"
#include "tools/graphics_writer.h"

namespace {

// An item like the game's: an image command stream of a banded, framed picture followed by
// table-like bytes, about 40 KB expanded.
Bytes TypicalItem() {
    IndexedImage image = MakeImage(320, 200, 4);
    // The pattern has cells 7 pixels wide and 5 high, coloured by the exclusive or of column and
    // row: at (21, 5) it is 3 ^ 1 = 2.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            image.At(x, y) = static_cast<uint8_t>(((x / 7) ^ (y / 5)) % 16);
    Bytes item = EncodeAtariImage(image);
    // The tail only fills up to 40000 bytes, so an encoded picture that is already longer gets
    // none. Its bytes rise in uneven steps: 0, 4, 9, 13.
    for (int i = 0; item.size() < 40000; ++i) item.push_back(static_cast<uint8_t>((i * 37) >> 3));
    return item;
}

void BM_ExpandLzwRunLength(benchmark::State& state) {
    Bytes expanded = TypicalItem();
    Bytes codes = CompressItem(expanded);
    Bytes out(expanded.size());
    for (auto _ : state) {
        int32_t n = ExpandLzwRunLength(codes.data(), static_cast<int32_t>(codes.size()), out.data(),
                                       static_cast<int32_t>(out.size()));
        benchmark::DoNotOptimize(n);
    }
    // Throughput counts expanded bytes, not the code bytes read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(expanded.size()));
    state.counters["ratio"] = static_cast<double>(expanded.size()) / codes.size();
}
BENCHMARK(BM_ExpandLzwRunLength);

// The factor 13 is odd, so all 256 byte values appear before the sequence repeats. Different seeds
// make source and destination differ in every byte.
Bytes ViewPattern(int seed) {
    Bytes b(kViewportByteWidth * 136);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
    return b;
}

void BM_BlitFullView(benchmark::State& state) {
    Bytes source = ViewPattern(1), destination = ViewPattern(2);
    d.ByteRectangleMode = 0;
    uint8_t rect[8];
    // The bounds are inclusive: 0 to 223 and 0 to 135 cover 224 x 136 pixels.
    StoreRectangle(rect, 0, 223, 0, 135);
    int transparent = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BlitBitmap(source.data(), destination.data(), rect, 0, 0, kViewportByteWidth,
                   kViewportByteWidth, transparent);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BlitFullView)->Arg(-1)->Arg(10);

void BM_BlitFullViewShifted(benchmark::State& state) {
    Bytes source = ViewPattern(1), destination = ViewPattern(2);
    d.ByteRectangleMode = 0;
    uint8_t rect[8];
    // The destination starts at x 3 while the source starts at 0, so pixels do not line up within
    // the planar words and must be shifted. The copy is 3 to 219, or 217 pixels wide.
    StoreRectangle(rect, 3, 219, 0, 135);
    for (auto _ : state) {
        BlitBitmap(source.data(), destination.data(), rect, 0, 0, kViewportByteWidth,
                   kViewportByteWidth, 10);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitFullViewShifted);

void BM_ScaleFullView(benchmark::State& state) {
    Bytes source = ViewPattern(3), destination(kViewportByteWidth * 136);
    uint8_t remap[16];
    // The table reverses the colours and stores each result times ten: colour 0 maps to 150 and
    // colour 15 to 0.
    for (int i = 0; i < 16; ++i) remap[i] = static_cast<uint8_t>(10 * (15 - i));
    int width = static_cast<int>(state.range(0));
    // The height follows the 224 x 136 proportions: width 224 gives 136, a same-size pass, and
    // width 112 gives 68.
    int height = width * 136 / 224;
    for (auto _ : state) {
        ScaleBitmap(source.data(), destination.data(), 224, 136, width, height, remap);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleFullView)->Arg(224)->Arg(112);

// The 21 display programs of one frame (the interpreter and the wall bitmaps it draws): walls
// to the sides, open floor ahead, every wall rectangle 16 pixels wide.
void BM_DisplayProgramsOneFrame(benchmark::State& state) {
    std::vector<uint8_t> view(kViewportBufferBytes), work(kViewWorkBufferBytes);
    std::vector<uint8_t> walls[15];
    for (int i = 0; i < 15; ++i) {
        walls[i].assign(static_cast<size_t>(kWallSetBitmapBytes[i]), static_cast<uint8_t>(i));
        // The global table points into vectors local to this function, so its entries must be
        // cleared before they go out of scope.
        WallSetBitmaps[i] = walls[i].data();
    }
    d.ViewportBuffer = view.data();
    d.ViewWorkBuffer = work.data();
    // The mode is global and the blit benchmarks set it to 0, so it is set here to suit the
    // one-byte coordinates stored below.
    d.ByteRectangleMode = 1;
    for (int r = 0; r < kViewRectCount; ++r) {
        // A negative offset means the rectangle has no place in the item; using it would write
        // before the start of the array.
        if (ViewRectOffsets[r] < 0) continue;
        // Left and right are inclusive, so 2 * r to 2 * r + 15 spans 16 pixels: rectangle 3 covers
        // 6 to 21.
        const uint8_t rect[8] = {
            static_cast<uint8_t>(2 * r), static_cast<uint8_t>(2 * r + 15), 10, 20, 8, 11, 0, 0};
        std::copy(rect, rect + 8, d.Item558 + ViewRectOffsets[r]);
    }
    ViewportCellDescriptor cells[kViewCellCount] = {};
    for (int n = 0; n < kViewCellCount; ++n) {
        cells[n].cellIndex = n;
        cells[n].programType = n % 3 == 0 ? 1 : 0;
        // 0xFFFE stands for no object and no text, so that a frame measures only the programs and
        // their walls.
        cells[n].firstObject = 0xFFFE;
        for (uint16_t& t : cells[n].wallTexts) t = 0xFFFE;
    }
    for (auto _ : state) {
        for (int n = 0; n < kViewCellCount; ++n) RunViewCellProgram(cells, n, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // The globals are reset because the buffers behind them are freed when this function returns.
    for (uint8_t*& w : WallSetBitmaps) w = nullptr;
    d.ViewportBuffer = nullptr;
    d.ViewWorkBuffer = nullptr;
}
BENCHMARK(BM_DisplayProgramsOneFrame);

}  // namespace
