// The simulated VBL clock, WaitOneVBL and the pointer sample.
#include "runtime/vbl.h"

#include "platform/platform.h"
#include "runtime/hooks.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "runtime/window.h"

uint32_t VBLCount = 0;
int32_t VBLMultiplier = 1;
uint32_t QuickPlayUntil = 0;
bool VBLHandlerEnabled = false;

namespace {

VBLPacing Pacing = {0, 0, 0};
int32_t LastTapX = 0;
int32_t LastTapY = 0;

// WaitOneVBL's own state.
// The steps of WaitOneVBL.
enum WaitOneVBLStep : int {
    kWaitOneVBLStart = 0,
    kWaitOneVBLWaiting = 1,  // after the first step: until VBLCount changes
};
int WaitState = kWaitOneVBLStart;
uint32_t WaitSavedCount = 0;

constexpr int64_t kPacingResetMilliseconds = 1000;
constexpr uint64_t kBacklogLimit = 10;
constexpr uint64_t kBacklogKept = 4;

// Turns elapsed time into whole periods and hands out at most one VBL per call. After 40 ms, k is
// 2 and reference moves on by 34, so the other 6 ms count towards the next period. The next two
// calls return true, then false until more time passes.
bool PacingSaysVBL() {
    const uint64_t now = TickCount();
    const int64_t elapsed = static_cast<int64_t>(now - Pacing.reference);
    // After a gap of a second or more, or a clock that went backwards, the missed time is dropped:
    // no credit is added and any backlog is cancelled.
    if (elapsed >= kPacingResetMilliseconds || elapsed < 0) {
        Pacing.reference = now;
        Pacing.target = Pacing.credit;
        return true;
    }
    const uint64_t k = static_cast<uint64_t>(elapsed) / kMillisecondsPerVBL;
    Pacing.reference += kMillisecondsPerVBL * k;
    Pacing.credit += k;
    if (Pacing.credit <= Pacing.target) return false;
    if (Pacing.credit - Pacing.target < kBacklogLimit) {
        Pacing.target += 1;
    } else {
        // A long backlog is cut instead of played out. With credit 12 and target 0 the target
        // becomes 8, leaving four VBLs to catch up.
        Pacing.target = Pacing.credit - kBacklogKept;
    }
    return true;
}

void SamplePointer() {
    int32_t x = 0;
    int32_t y = 0;
    GetLastTap(&x, &y);
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
    if (PlaybackFileIsOpen()) return;
    GameHook.pointerSampled(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

}  // namespace

VBLPacing& VBLPacingState() {
    return Pacing;
}

uint64_t TickCount() {
    return PlatformNowMs();
}

void SetLastTap(int32_t x, int32_t y) {
    LastTapX = x;
    LastTapY = y;
}

void GetLastTap(int32_t* x, int32_t* y) {
    *x = LastTapX;
    *y = LastTapY;
}

bool TickVerticalBlank() {
    const bool quick = QuickPlayUntil != 0;
    const bool isVBL = quick ? true : PacingSaysVBL();

    // In normal pacing the pointer is sampled on every step, even one that is not a VBL.
    if (!quick || VBLCount % 200 == 0) SamplePointer();
    if (!isVBL) return false;

    if (quick ? (VBLCount % 20 == 0) : (VBLCount % 2 == 0)) InvalidateWindow(false);
    // Counted before the work item and the handler, so the handler sees the new count.
    ++VBLCount;
    QueueWorkItem(WI_VBL);
    if (VBLHandlerEnabled) {
        GameHook.verticalBlank();
        InvalidateWindow(false);
    }
    return true;
}

void WaitOneVBL() {
    if (WaitState == kWaitOneVBLStart) {
        WaitState = kWaitOneVBLWaiting;
        WaitSavedCount = VBLCount;
        return;
    }
    if (VBLCount == WaitSavedCount) return;
    // Back to the start before returning, so the next wait records a fresh count.
    WaitState = kWaitOneVBLStart;
    ReturnFromRoutine();
}

void ResetVBLClock() {
    VBLCount = 0;
    VBLMultiplier = 1;
    QuickPlayUntil = 0;
    VBLHandlerEnabled = false;
    Pacing = {0, 0, 0};
    LastTapX = 0;
    LastTapY = 0;
    WaitState = kWaitOneVBLStart;
    WaitSavedCount = 0;
}
