// Presentation of the game screen: a full repaint of every visible region of the dungeon
// screen, and an unchanged frame (pack and hash only).
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/presentation.h"
#include "render/screen.h"

namespace {

uint16_t picture[kPresentationClientHeight][kPresentationClientWidth];
uint8_t planarScreen[kScreenBytes];

// The pitch counts pixels, since p points to 16-bit values, while memcpy needs bytes, hence 2 * w.
// Nothing is clipped: the rectangle must lie inside the picture.
void CopyIntoPicture(const uint16_t* p, int pitch, int x, int y, int w, int h) {
    for (int r = 0; r < h; ++r) std::memcpy(&picture[y + r][x], p + r * pitch, 2 * w);
}
void FillPicture() {
    std::memset(picture, 0, sizeof picture);
}
void Nothing() {}
const PresentationOutput kPictureOutput{CopyIntoPicture, FillPicture, Nothing};
const uint8_t* Screen() {
    return planarScreen;
}

void SetUpDungeonScreen() {
    ResetPresentation();
    uint32_t seed = 12345;
    for (uint8_t& b : planarScreen) {
        seed = seed * 1103515245u + 12345u;
        // The byte comes from bits 16 to 23 because the low bits of such a generator repeat after
        // short cycles.
        b = static_cast<uint8_t>(seed >> 16);
    }
    uint16_t palette[16];
    // The mask keeps three bits of each colour digit, so entries 8 to 15 repeat the greys of 0 to
    // 7: entry 9 gives 0x999 & 0x777 = 0x111.
    for (int c = 0; c < 16; ++c) palette[c] = static_cast<uint16_t>(c * 0x111 & 0x777);
    SetScreenPalette(palette);
    SetPresentationOutput(&kPictureOutput);
    PresentationSources sources;
    sources.planarScreen = Screen;
    SetPresentationSources(sources);
    DisplayMode = kDisplayModePlay;
    // This first paint stays outside the timing. Without it the first pass of the unchanged-frame
    // benchmark would have a new screen to present.
    PaintGameScreen();
}

void BM_PaintFullRepaint(benchmark::State& state) {
    SetUpDungeonScreen();
    for (auto _ : state) {
        // The request is repeated in each pass, since the screen bytes never change and a later
        // paint would otherwise find nothing to redraw.
        RequestFullRepaint();
        PaintGameScreen();
        benchmark::DoNotOptimize(picture[100][100]);
    }
    SetPresentationOutput(nullptr);
}
BENCHMARK(BM_PaintFullRepaint);

void BM_PaintUnchangedFrame(benchmark::State& state) {
    SetUpDungeonScreen();
    for (auto _ : state) {
        PaintGameScreen();
        benchmark::DoNotOptimize(picture[100][100]);
    }
    SetPresentationOutput(nullptr);
}
BENCHMARK(BM_PaintUnchangedFrame);

}  // namespace
