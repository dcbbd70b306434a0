/*
 * Moves the current 16 colours toward a target palette one level a step, and passes palette and
 * view-counter requests on through shared globals. The fade is driven by repeated calls of one
 * routine, with a vertical blank between them. Its progress is kept in a single static record, so
 * only one fade can run at a time.
 */
#include "render/palette.h"

#include <cstring>

#include "game/game_state.h"
#include "game/main_step.h"
#include "runtime/hooks.h"

const uint16_t kInitialAtariPalette[16] = {0x777, 0x700, 0x070, 0x007, 0x111, 0x222, 0x333, 0x444,
                                           0x555, 0x000, 0x001, 0x010, 0x100, 0x200, 0x020, 0x002};
uint16_t CurrentAtariPalette[16] = {0x777, 0x700, 0x070, 0x007, 0x111, 0x222, 0x333, 0x444,
                                    0x555, 0x000, 0x001, 0x010, 0x100, 0x200, 0x020, 0x002};
uint16_t ViewRequestWords[2] = {0, 0};
int16_t ViewCounter = 0;

namespace {

struct FadeState {
    bool started = false;
    int steps = 0;
    uint16_t* palette = nullptr;
} fade;

int16_t primeCount = 0;
bool primePending = false;

uint16_t StepChannel(uint16_t current, uint16_t target, uint16_t unit, uint16_t mask) {
    // Bits outside mask are kept: 0x770 toward 0x700 with unit 0x010 becomes 0x760.
    uint16_t c = current & mask;
    uint16_t t = target & mask;
    if (c < t)
        c = static_cast<uint16_t>(c + unit);
    else if (c > t)
        c = static_cast<uint16_t>(c - unit);
    return static_cast<uint16_t>((current & ~mask) | c);
}

}  // namespace

void RequestPalette(int32_t n) {
    // 2 stands for the palette now in use.
    d.RequestedPalette = n == 2 ? d.CurrentPalette : static_cast<int16_t>(n);
    d.ViewReady = 1;
    DoVerticalBlank();
}

void PaletteFadeStep(const FrameWord* args) {
    const uint16_t* target = reinterpret_cast<const uint16_t*>(args[0]);
    // The first call only sets up and waits; colours change from the second on.
    if (!fade.started) {
        fade.palette = CurrentAtariPalette;
        fade.steps = 0;
        fade.started = true;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    HostHook.paintGameScreen();
    for (int i = 0; i < 16; ++i) {
        uint16_t colour = fade.palette[i];
        uint16_t goal = target != nullptr ? target[i] : colour;
        colour = StepChannel(colour, goal, 0x001, 0x007);
        colour = StepChannel(colour, goal, 0x010, 0x070);
        colour = StepChannel(colour, goal, 0x100, 0x700);
        fade.palette[i] = colour;
    }
    ++fade.steps;
    // Three-bit channels differ by at most 7, so eight steps reach the target, whose memory must
    // stay valid until then.
    if (fade.steps > kPaletteFadeSteps - 1) {
        fade.started = false;
        ReturnFromRoutine();
        return;
    }
    CallRoutine(kWaitOneVBLRoutine);
}

bool PaletteFadeRunning() {
    return fade.started;
}

void ResetPaletteFade() {
    fade = FadeState{};
    std::memcpy(CurrentAtariPalette, kInitialAtariPalette, sizeof CurrentAtariPalette);
}

void PrimeViewCounter() {
    // Once pending, later calls do nothing until ResetPrimeViewCounter.
    if (primeCount >= 5 || primePending) return;
    if ((ViewRequestWords[1] & 1) == 0) {
        ViewRequestWords[1] |= 1;
        ++primeCount;
    }
    ViewRequestWords[0] &= static_cast<uint16_t>(~1u);
    ViewCounter = 15;
    primePending = true;
}

void ResetPrimeViewCounter() {
    primeCount = 0;
    primePending = false;
}

void BindRenderRoutines() {
    BindRoutine(kPaletteFadeStepRoutine, PaletteFadeStep);
}
