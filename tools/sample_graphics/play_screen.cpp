// The play screen's controls: the movement arrows.
#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr size_t kSamplePlayZoneList = 1632;

}  // namespace

void AddPlayScreenGraphics(SampleGraphics& g) {
    Bytes& z = g.zoneLists;
    // The movement arrows of the play screen, the second play-mode list (offset 1632, which the
    // inventory replaces by its own): turn left, forward, turn right above slide left, back,
    // slide right.
    struct Arrow {
        uint16_t command, x1, x2, y1, y2;
    };
    const Arrow arrows[] = {{1, 234, 262, 125, 146}, {3, 263, 290, 125, 146},
                            {2, 291, 319, 125, 146}, {6, 234, 262, 147, 168},
                            {5, 263, 290, 147, 168}, {4, 291, 319, 147, 168}};
    // The step tables of the four moves (forward, right, back, left): right-steps at 368,
    // forward-steps at 376; then the flash rectangles of the four move arrows at 440.
    const int16_t rightSteps[4] = {0, 1, 0, -1};
    const int16_t forwardSteps[4] = {1, 0, -1, 0};
    for (int m = 0; m < 4; ++m) {
        PutBE16(&z, 368 + 2 * m, static_cast<uint16_t>(rightSteps[m]));
        PutBE16(&z, 376 + 2 * m, static_cast<uint16_t>(forwardSteps[m]));
    }
    const int moveArrows[4] = {1, 5, 4, 3};  // indexes into arrows[] of forward, right, back, left
    for (int m = 0; m < 4; ++m) {
        const Arrow& a = arrows[moveArrows[m]];
        const uint16_t rect[4] = {a.x1, static_cast<uint16_t>(a.x2 - 1), a.y1,
                                  static_cast<uint16_t>(a.y2 - 1)};
        for (int k = 0; k < 4; ++k) PutBE16(&z, 440 + 8 * m + 2 * k, rect[k]);
    }
    // After the arrows, the view of the dungeon (screen x 0-223, y 33-168): command 80, a tap
    // into the dungeon.
    const Arrow zones[] = {
        arrows[0], arrows[1], arrows[2], arrows[3], arrows[4], arrows[5], {80, 0, 224, 33, 169}};
    size_t at = kSamplePlayZoneList;
    for (const Arrow& a : zones) {
        PutBE16(&z, at, a.command);
        PutBE16(&z, at + 2, a.x1);
        PutBE16(&z, at + 4, a.x2);
        PutBE16(&z, at + 6, a.y1);
        PutBE16(&z, at + 8, a.y2);
        PutBE16(&z, at + 10, 2);
        at += 12;
    }
}
