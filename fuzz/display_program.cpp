// Fuzzes the display-program engine with a designer's program block: the input's words are the
// program (run from word 0 for the cell the first word names), and its bytes, repeated, are
// the view rectangles of the view tables and the values of the cell descriptors.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/game_state.h"
#include "platform/platform.h"
#include "render/display_programs.h"
#include "render/graphic_cache.h"
#include "render/view.h"

namespace {

// Bytes of d.Item558 before this index are left alone; those from it to the end are filled from
// the input.
constexpr int kRectAreaStart = 3236;

// These outlive a run because `d` and WallSetBitmaps hold raw pointers into them; resizing one
// would leave its pointer dangling.
std::vector<uint8_t> viewBuffer(kViewportBufferBytes);
std::vector<uint8_t> workBuffer(kViewWorkBufferBytes);
std::vector<uint8_t> walls[15];
uint8_t level[16];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        PlatformStart(PlatformBackend::Headless);
        // Done once per process: the wall bitmaps hold a constant pattern, and the input does not
        // alter them here.
        for (int i = 0; i < 15; ++i) {
            walls[i].assign(static_cast<size_t>(kWallSetBitmapBytes[i]), 0x5A);
            WallSetBitmaps[i] = walls[i].data();
        }
        return true;
    }();
    (void)started;
    if (size < 2) return 0;

    d.ViewportBuffer = viewBuffer.data();
    d.ViewWorkBuffer = workBuffer.data();
    d.ByteRectangleMode = 1;
    // The modulo repeats the input, so even two bytes fill the whole area by alternating.
    for (size_t i = kRectAreaStart; i < sizeof d.Item558; ++i)
        d.Item558[i] = data[(i - kRectAreaStart) % size];
    std::memcpy(level, data, size < sizeof level ? size : sizeof level);
    d.CurrentLevelDescriptor = level;
    d.SeeThroughWallCount = static_cast<int16_t>(data[0] & 1);

    ViewportCellDescriptor cells[kViewCellCount];
    for (int n = 0; n < kViewCellCount; ++n) {
        auto value = [&](int k) {
            // Taking the remainder by size - 1 keeps at + 1 inside the input, and is why inputs
            // under two bytes return early. With size 10, n = 1 and k = 2, 21 % 9 = 3 reads bytes
            // 3 and 4. The cast through int16_t makes FF FF into -1.
            const size_t at = static_cast<size_t>(n * 17 + k * 2) % (size - 1);
            return static_cast<int32_t>(static_cast<int16_t>(data[at] | data[at + 1] << 8));
        };
        cells[n] = {};
        cells[n].squareX = value(0);
        cells[n].squareY = value(1);
        cells[n].cellIndex = n;
        cells[n].customSet = value(2);
        cells[n].mirrorPortrait = value(3);
        cells[n].firstObject = static_cast<uint16_t>(value(4));
        for (int k = 0; k < 3; ++k) {
            cells[n].kindData[k] = value(5 + k);
            cells[n].wallTexts[k] = static_cast<uint16_t>(value(8 + k));
        }
    }

    // An odd last byte is dropped; at least one word exists, so words[0] below can be read.
    std::vector<uint16_t> words(size / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
    // Word 0 does double duty as the first program word and, reduced to a valid cell, the choice
    // of cell; its high byte also gives the last argument, 0-3.
    RunDisplayProgram(words.data(), static_cast<int32_t>(words.size()), 0, cells,
                      words[0] % kViewCellCount, data[1] & 3);

    d.ViewportBuffer = nullptr;
    d.ViewWorkBuffer = nullptr;
    d.CurrentLevelDescriptor = nullptr;
    HeadlessReset();
    return 0;
}
