// The simulated vertical blank: one VBL every 17 ms of wall-clock time, paced by a credit
// and a target count against the platform's millisecond clock, the routine that waits for
// one VBL, and the pointer position sampled for the game (game/mouse_switches.h).
#pragma once

#include <cstdint>

constexpr uint64_t kMillisecondsPerVBL = 17;
constexpr int kVBLStepsPerTimerMessage = 10;

// Simulated VBLs since start.
extern uint32_t VBLCount;
// VBL steps per timer message are 10 times this (1 at start).
extern int32_t VBLMultiplier;
// Game time until which quick play runs; 0 is off. While nonzero every step is a VBL.
extern uint32_t QuickPlayUntil;
// Set by the game's start-up once its VBL handler may run.
extern bool VBLHandlerEnabled;

// The pacing state, all in milliseconds or counts of 17 ms periods.
struct VBLPacing {
    uint64_t reference;  // time up to which elapsed periods have been counted
    uint64_t credit;     // periods counted so far
    uint64_t target;     // VBLs produced so far against the credit
};
VBLPacing& VBLPacingState();

// One step of the clock; returns whether the step was a VBL.
bool TickVerticalBlank();

// Routine 81: returns at the first step that sees VBLCount changed since its first step.
void WaitOneVBL();

// The game point of the last left press, as the dispatcher stores it.
void SetLastTap(int32_t x, int32_t y);
void GetLastTap(int32_t* x, int32_t* y);

// The platform's millisecond clock.
uint64_t TickCount();
// Waits for nothing: returns its argument at once.
inline int SleepStub(int milliseconds) {
    return milliseconds;
}

// Back to the start state: counters and pacing 0, multiplier 1, quick play off, the VBL
// handler disabled, WaitOneVBL idle, last tap (0, 0). For tests.
void ResetVBLClock();
