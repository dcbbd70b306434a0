// The main step and the game's VBL handler, with the small waits and screen operations that
// the rest of the game uses.
#pragma once

#include <cstdint>

// Routine 76: runs the whole game, one tick at a time; returns when the party is dead or a
// restart is asked for.
void DoGameStep();
// The game's VBL handler; runs on every simulated VBL once EnableVerticalBlank was called.
void DoVerticalBlank();
void EnableVerticalBlank();
// Routine 75: flashes a button (inclusive rectangle) at the next VBL, then presents the screen.
void FlashButton(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
// Undoes a flash still shown, running simulated VBLs until one has passed.
void EndButtonFlash();
// Routine 82: returns after n VBLs (at once when n <= 0).
void WaitVerticalBlanks(int32_t n);
// Makes `level` the party's level with its creatures and graphics.
void EnterPartyLevel(int32_t level);
// Copies a graphic into the screen buffer (160 bytes a line) at the rectangle of 16-bit words,
// leaving out pixels of the transparent colour (-1: none).
void BlitToScreen(const uint8_t* graphic, const void* rect, int32_t sourceByteWidth,
                  int32_t transparentColour);

// The per-tick sequence number of script timers; 0 at every tick.
extern int32_t ScriptTimerSequence;
// The steps of DoGameStep, each named for what its step does or for the callee it follows.
enum DoGameStepState : int32_t {
    kDoGameStepTickStart = 0,      // a tick begins: mode, speed, level, then the timers
    kDoGameStepAfterRefresh = 4,   // after the champions' refresh: the per-tick updates
    kDoGameStepAfterTimers = 6,    // after the due timers: view, sounds, damage, time
    kDoGameStepAfterCommands = 7,  // after the command dispatcher
    kDoGameStepTakeInput = 8,      // between ticks: keys, then the command dispatcher
    kDoGameStepAfterSave = 9,      // after the commands and any save: the next tick if due
};
// The step DoGameStep runs next (a DoGameStepState).
extern int32_t GameStepState;
// Views offered for copying (one in three reaches the screen at fast VBL multipliers).
extern uint32_t ViewCopyCount;
// How often this run's main step has burnt the torches and run the per-tick champion update,
// with the game time of the last of each (diagnostics of the tick's work).
struct MainStepWorkCounts {
    uint32_t torchBurns;
    uint32_t lastTorchBurnTime;
    uint32_t championUpdates;
    uint32_t lastChampionUpdateTime;
};
extern MainStepWorkCounts MainStepWork;

// Binds the routine codes of the game core (72, 75, 76, 82) in the routine table.
void BindGameRoutines();

// Main-step and VBL-handler state back to the start of a run (tests).
void ResetMainStep();
