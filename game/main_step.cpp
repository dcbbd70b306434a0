// The main step (routine 76), the game's VBL handler, and the waits and screen operations.
#include "game/main_step.h"

#include <cstring>

#include "dungeon/maps.h"
#include "game/action_area.h"
#include "game/champion_condition.h"
#include "game/champion_update.h"
#include "game/combat.h"
#include "game/commands.h"
#include "game/eating.h"
#include "game/end_game.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/message_area.h"
#include "game/spells.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/smart_discard.h"
#include "mechanics/timed_events.h"
#include "render/level_graphics.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "render/view.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/options.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "runtime/window.h"

int32_t ScriptTimerSequence = 0;
// The step at which the next DoGameStep call resumes.
int32_t GameStepState = kDoGameStepTickStart;
// Advances only while VBLMultiplier is neither 1 nor 99, where it picks which views reach the
// screen.
uint32_t ViewCopyCount = 0;
MainStepWorkCounts MainStepWork = {};
uint8_t RestartRequest = 0;

namespace {

constexpr int kViewScreenFirstLine = 33;
constexpr int kViewLines = 136;
constexpr int kViewByteWidth = 112;
constexpr int kMessageAreaFirstLine = 172;
constexpr int kMessageScrollLines = 7;
// The view palettes in the item-562 group: 16 colour words each, palette 0 first.
constexpr int kViewPaletteTableOffset = 1278;
constexpr int kViewPaletteCount = 6;

// Steps of the busy VBL wait after which a clock that has not moved counts as stopped.
constexpr int kStuckClockSteps = 100000;

// The steps of FlashButton and WaitVerticalBlanks.
enum FlashStep : int32_t {
    kFlashButtonStart = 0,
    kFlashButtonFlashed = 1,  // after the VBL that showed the flash
};
enum WaitVBLStep : int32_t {
    kWaitVBLStart = 0,
    kWaitVBLCounting = 1,  // after each VBL waited for
};

int32_t FlashButtonState = kFlashButtonStart;
int32_t WaitVBLState = kWaitVBLStart;
int32_t WaitVBLCount = 0;

// Returns false when the command routine is not bound, which lets the main step carry on to its
// next state at once.
bool StartDispatcher() {
    return CallRoutine1IfBound(kProcessCommandQueueRoutine, 1);
}

// Takes at most one message from the queue per call. The node belongs to this function once taken
// and is freed after printing.
void PrintOneLine() {
    PrintLineNode* node = TakePrintLineNode(&GlobalPrintLineQueue);
    if (node == nullptr) return;
    PrintMessageText(node->colour, node->text);
    FreeMemory(node);
}

// The new level is entered before the party is placed at PartyX, PartyY, so the placement acts on
// that level. Setting the request to -1 marks it as done, and input queued beforehand is
// discarded.
void LevelChange() {
    EnterPartyLevel(d.PendingPartyLevel);
    MoveObject(kRNnul, -1, 0, d.PartyX, d.PartyY, 0, 0);
    d.PendingPartyLevel = -1;
    FlushInputQueue();
}

int16_t SpeedVBLsPerTick() {
    int index = GameSpeedIndex;
    // An index outside 0 to 6 falls back to entry 4 instead of reading past the table.
    if (index < 0 || index > 6) index = 4;
    return static_cast<int16_t>(SpeedTable[index]);
}

// Whether the pointer drawn at (x, y) reaches into the view.
bool PointerReachesView(int x, int y) {
    if (x >= 224) return d.PointerCarriesObject && y > 23 && y <= 28 && x < 232;
    if (!d.PointerCarriesObject) return y >= 16;
    if (d.PointerShowsObject) return y > 23;
    return y >= 16;
}

// Takes the pointer off the screen when the message scroll, view copy or button flash is about to
// write where it was last drawn. Otherwise its pixels would be scrolled along, or its saved
// background would go stale. Setting redraw has it drawn again afterwards.
void CheckPointerOverlap(bool* redraw, int x, int y) {
    if (!d.PointerDrawn) return;
    bool scrolling = d.MessageScrollStep >= 0 || d.MessageScrollAll;
    bool erase = *redraw || (scrolling && y >= 151) ||
                 (d.ViewReady && y < 169 && PointerReachesView(x, y)) ||
                 (d.ButtonFlashPending && x >= 192);
    if (erase) {
        RestorePointerBackground();
        *redraw = true;
    }
}

// Moves the message area up one line per VBL and brings in the new text from MessageScrollBuffer
// at the bottom. The step runs from 0 to 6, and -1 means no scroll is under way.
void ScrollMessageArea(uint8_t* screen) {
    int s = d.MessageScrollStep;
    if (s >= 0) {
        // Lines 173 .. 199 - s move up one line.
        std::memmove(screen + kMessageAreaFirstLine * kScreenRowBytes,
                     screen + (kMessageAreaFirstLine + 1) * kScreenRowBytes,
                     static_cast<size_t>(27 - s) * kScreenRowBytes);
        s += 1;
        d.MessageScrollStep = static_cast<int16_t>(s >= kMessageScrollLines ? -1 : s);
        if (d.MessageScrollBuffer != nullptr) {
            std::memcpy(screen + (kScreenHeight - s) * kScreenRowBytes, d.MessageScrollBuffer,
                        static_cast<size_t>(s) * kScreenRowBytes);
        }
        RequestRedraw();
    }
    // A request to show the whole text at once waits until no stepwise scroll is running, then
    // copies the seven lines in one go.
    if (d.MessageScrollStep == -1 && d.MessageScrollAll) {
        d.MessageScrollAll = 0;
        if (d.MessageScrollBuffer != nullptr) {
            std::memcpy(screen + (kScreenHeight - kMessageScrollLines) * kScreenRowBytes,
                        d.MessageScrollBuffer,
                        static_cast<size_t>(kMessageScrollLines) * kScreenRowBytes);
        }
        RequestRedraw();
    }
}

void CopyViewToScreen(uint8_t* screen) {
    if (!d.ViewReady) return;
    // The view is marked as taken even when the copy below is skipped, so a skipped view is not
    // retried at the next VBL.
    d.ViewReady = 0;
    if (d.ViewPaletteChange) {
        d.ViewPaletteChange = 0;
        int index = d.LightPaletteIndex;
        if (index >= 0 && index < kViewPaletteCount) {
            // Each palette is 16 two-byte words, so index 2 starts at 1278 + 64 = 1342.
            const uint8_t* palette = d.Item562 + kViewPaletteTableOffset + 32 * index;
            std::memcpy(d.ViewPalette, palette, sizeof d.ViewPalette);
        }
    }
    // At multipliers other than 1 and 99 just one view in three is copied, at counts 0, 3, 6 and
    // so on, which saves drawing time.
    bool copy = VBLMultiplier == 1 || ViewCopyCount % 3 == 0 || VBLMultiplier == 99;
    if (VBLMultiplier != 1 && VBLMultiplier != 99) ++ViewCopyCount;
    if (!copy || d.ViewportBuffer == nullptr) return;
    for (int line = 0; line < kViewLines; ++line) {
        std::memcpy(screen + (kViewScreenFirstLine + line) * kScreenRowBytes,
                    d.ViewportBuffer + line * kViewByteWidth, kViewByteWidth);
    }
    RequestRedraw();
}

// Raises TickDue once enough VBLs have passed since the tick began; DoGameStep reads the flag
// between commands.
void CountVBLIntoTick() {
    d.VBLsThisTick = static_cast<int16_t>(d.VBLsThisTick + 1);
    if (d.VBLsThisTick >= d.VBLsPerTick) d.TickDue = 1;
    // During quick play each VBL makes a tick due. When the target time is reached, the multiplier
    // drops back to 1, and this last VBL still counts as due.
    if (QuickPlayUntil != 0) {
        d.TickDue = 1;
        if (d.Time >= QuickPlayUntil) {
            QuickPlayUntil = 0;
            VBLMultiplier = 1;
        }
    }
    // Under the player clock, a waiting command can end the tick early once more than 10 VBLs have
    // gone by, but not while a playback file is open.
    if (PlayerClock && d.VBLsThisTick > 10 && !CommandQueueIsEmpty() && !PlaybackFileIsOpen())
        d.TickDue = 1;
}

void DoGameStepEntry(const FrameWord*) {
    DoGameStep();
}
void ProcessCommandQueueEntry(const FrameWord* args) {
    ProcessCommandQueue(static_cast<int32_t>(args[0]));
}
void FlashButtonEntry(const FrameWord* args) {
    FlashButton(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]),
                static_cast<int32_t>(args[2]), static_cast<int32_t>(args[3]));
}
void WaitVerticalBlanksEntry(const FrameWord* args) {
    WaitVerticalBlanks(static_cast<int32_t>(args[0]));
}

}  // namespace

// Runs the game tick as a resumable state machine. Each case stores the next state before it
// starts a routine or gives up control; a started routine makes it return, and an unbound one
// makes it loop straight into that state. One pass covers timers, view, clock and champions, then
// input is taken repeatedly until TickDue ends the tick.
void DoGameStep() {
    for (;;) {
        switch (GameStepState) {
            case kDoGameStepTickStart:
                // While the party is awake, a display mode other than play or inventory is left
                // here, with a full repaint.
                if (DisplayMode != kDisplayModePlay && DisplayMode != kDisplayModeInventory &&
                    !d.PartySleeping) {
                    DisplayMode = kDisplayModePlay;
                    HostHook.requestFullRepaint();
                    InvalidateWindow(true);
                }
                if (!d.PartySleeping) {
                    int16_t v = SpeedVBLsPerTick();
                    // Message times are converted from the old tick length to the new one, so this
                    // has to come before VBLsPerTick is overwritten.
                    RescaleMessageTimes(d.VBLsPerTick, v);
                    d.VBLsPerTick = v;
                }
                d.VBLsThisTick = 0;
                if (d.PendingPartyLevel != -1) LevelChange();
                GameStepState = kDoGameStepAfterTimers;
                if (CallRoutineIfBound(kProcessDueTimersRoutine)) return;
                break;

            case kDoGameStepAfterTimers:
                if (RestartRequest) {
                    // The state is reset first, so a later call begins with a fresh tick and not
                    // in the middle of this one.
                    GameStepState = kDoGameStepTickStart;
                    ReturnFromRoutine();
                    return;
                }
                if (d.PendingPartyLevel != -1) {
                    // A timer moved the party: the new level's timers run in the same tick.
                    LevelChange();
                    GameStepState = kDoGameStepAfterTimers;
                    if (CallRoutineIfBound(kProcessDueTimersRoutine)) return;
                    break;
                }
                // With the inventory open or the party asleep the viewport is not drawn, and
                // pending pointer changes wait for a tick that draws it.
                if (d.InventoryChampion == 0 && !d.PartySleeping) {
                    DrawViewport(d.PartyFacing, d.PartyX, d.PartyY);
                    if (d.HeldObjectPointerPending) {
                        d.HeldObjectPointerPending = 0;
                        HideMouseCursor(19);
                        BuildHeldObjectPointer(d.HandObjectIcon);
                        ShowMouseCursor();
                    }
                    if (d.ArrowPointerPending) {
                        d.ArrowPointerPending = 0;
                        d.PointerImageRebuilding = 1;
                        HideMouseCursor(20);
                        ShowMouseCursor();
                    }
                }
                EndButtonFlash();
                // EndButtonFlash can leave its wait because the program is stopping, so that is
                // tested again before going on.
                if (ProgramStopping()) return;
                PlayPendingSound();
                ApplyPendingDamage();
                if (d.PartyDead) {
                    GameStepState = kDoGameStepTickStart;
                    ReturnFromRoutine();
                    return;
                }
                // The clock moves after the due timers have run, so they see the old time and the
                // periodic work below sees the new one.
                d.Time += 1;
                ScriptTimerSequence = 0;
                ServiceMessageArea();
                SmartDiscard(0);
                if (d.Time % 512 == 0) {
                    BurnTorches();
                    MainStepWork.torchBurns += 1;
                    MainStepWork.lastTorchBurnTime = d.Time;
                }
                if (d.Party.Trailer.AttackEffectCountdown != 0)
                    d.Party.Trailer.AttackEffectCountdown--;
                GameStepState = kDoGameStepAfterRefresh;
                if (CallRoutineIfBound(kRefreshChampionsTaskRoutine)) return;
                break;

            case kDoGameStepAfterRefresh:
                // Champions are updated every 16 ticks asleep and every 64 awake: at time 80 a
                // sleeping party is updated and a waking one is not.
                if (d.Time % (d.PartySleeping ? 16u : 64u) == 0) {
                    UpdateChampionsPerTick();
                    MainStepWork.championUpdates += 1;
                    MainStepWork.lastChampionUpdateTime = d.Time;
                }
                if (d.PartyMoveDelay != 0) d.PartyMoveDelay--;
                if (d.DropDelay != 0) d.DropDelay--;
                // The watchdog holds a tick count: compared unsigned, as the clock is.
                if (static_cast<uint32_t>(d.WatchdogTime) < d.Time) {
                    SystemError(60, "Watchdog Timer failure");
                    return;
                }
                // VBLsThisTick was zeroed when the tick began, so VBLs spent on the work above
                // still count, and a slow tick becomes due again at the next VBL.
                d.TickDue = 0;
                PrintOneLine();
                GameStepState = kDoGameStepTakeInput;
                return;

            case kDoGameStepTakeInput:
                if (HostHook.keyPending()) {
                    // One key is queued per pass; control then goes back to the caller before the
                    // commands are run.
                    QueueKeyCommand(HostHook.takeKey());
                    PrintOneLine();
                    GameStepState = kDoGameStepTakeInput;
                    return;
                }
                GameStepState = kDoGameStepAfterCommands;
                if (StartDispatcher()) return;
                break;

            case kDoGameStepAfterCommands: {
                // Releases are handled once the command routine has finished, so a press has
                // completed its drawing before its panel is replaced.
                if (d.EyeReleased) {
                    d.PressingEye = 0;
                    d.EyeReleased = 0;
                    ReleaseEye();
                }
                if (d.MouthReleased) {
                    d.PressingMouth = 0;
                    d.MouthReleased = 0;
                    ReleaseMouth();
                }
                // ResultInt means something here only if the command routine is bound. While its
                // low bit is set the routine is run again before saving or ending the tick.
                bool dispatcherRan = LookupRoutine(kProcessCommandQueueRoutine) != nullptr;
                if (dispatcherRan && (ResultInt() & 1) != 0) {
                    GameStepState = kDoGameStepAfterCommands;
                    CallRoutine1(kProcessCommandQueueRoutine, 1);
                    return;
                }
                GameStepState = kDoGameStepAfterSave;
                if (SaveRequest && CallRoutineIfBound(kSaveCurrentGameRoutine)) return;
                break;
            }

            case kDoGameStepAfterSave:
                // With a tick due this can be left out, since the next tick calls EndButtonFlash
                // itself.
                if (d.TickDue == 0) {
                    EndButtonFlash();
                    if (ProgramStopping()) return;
                }
                if (d.TickDue != 0 && d.GameRunning != 0) {
                    GameStepState = kDoGameStepTickStart;
                    break;
                }
                PrintOneLine();
                GameStepState = kDoGameStepTakeInput;
                return;

            default:
                ReportUnreachableCode(kDoGameStepRoutine);
                return;
        }
    }
}

// Per-VBL screen work. The order matters: the pointer comes off first, then messages and view are
// written, the button is inverted, and the pointer is drawn again on top.
void DoVerticalBlank() {
    if (d.ViewReady) d.CurrentPalette = d.RequestedPalette;
    // Guards against re-entry while an earlier call is still drawing. The palette request above is
    // honoured even then.
    if (d.VBLBusy) return;
    d.VBLBusy = 1;
    CheckScreenUnderPointer("vertical blank");
    uint8_t* screen = GetScreenBitmap();
    PrimeViewCounter();  // once a game: it does nothing while its request is pending

    // With a playback file open, the draw position is left alone and does not follow the live
    // pointer.
    if (!PlaybackFileIsOpen()) {
        d.PointerDrawX = d.PointerX;
        d.PointerDrawY = d.PointerY;
    }
    if (d.FormationDragActive && (d.PointerX < 274 || d.PointerY > 28)) CancelChampionIconDrag();

    bool redraw = d.PointerMoved != 0;
    d.PointerMoved = 0;
    // A new image is accepted straight away only if the pointer has not moved since it was last
    // drawn; otherwise it is built at the end of this VBL.
    if (d.PointerImageChange && !d.PointerImageRebuilding && d.PointerDrawX == d.PointerLastDrawX &&
        d.PointerDrawY == d.PointerLastDrawY) {
        d.PointerImageChange = 0;
        redraw = true;
    }
    CheckPointerOverlap(&redraw, d.PointerLastDrawX, d.PointerLastDrawY);
    // A hidden pointer is never drawn: whoever hid it is writing to the screen under it.
    if (d.PointerShown == 0) redraw = false;
    // In the top 16 lines the pointer is clear of the message area and the view, so it can be
    // drawn before those slower copies.
    if (redraw && d.PointerY >= 0 && d.PointerY <= 15) {
        DrawPointer();
        redraw = false;
    }

    ScrollMessageArea(screen);
    CopyViewToScreen(screen);

    if (d.ButtonFlashPending) {
        d.ButtonFlashPending = 0;
        // Each request toggles between 0 and -1, so a second one inverts the button back to
        // normal.
        d.ButtonFlashInverted = static_cast<int16_t>(d.ButtonFlashInverted ? 0 : -1);
        vblFlashButn(d.ButtonFlashRect[0], d.ButtonFlashRect[1], d.ButtonFlashRect[2],
                     d.ButtonFlashRect[3]);
    }
    if (redraw) DrawPointer();
    if (d.PointerImageChange) {
        d.PointerImageChange = 0;
        // Marking the pointer as moved makes the next VBL draw the image built here.
        d.PointerMoved = 1;
        d.PointerImageRebuilding = 0;
        BuildPointerImage();
    }

    CountVBLIntoTick();
    NoteScreenAfterVerticalBlank();
    d.VBLBusy = 0;
}

void EnableVerticalBlank() {
    VBLHandlerEnabled = true;
}

// Leaves the button inverted when it returns; EndButtonFlash restores it later. The rectangle is
// stored on the first call, since the flash itself is drawn in the next VBL.
void FlashButton(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
    if (FlashButtonState == kFlashButtonStart) {
        d.ButtonFlashRect[0] = static_cast<int16_t>(x1);
        d.ButtonFlashRect[1] = static_cast<int16_t>(x2);
        d.ButtonFlashRect[2] = static_cast<int16_t>(y1);
        d.ButtonFlashRect[3] = static_cast<int16_t>(y2);
        d.ButtonFlashPending = 1;
        FlashButtonState = kFlashButtonFlashed;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    HostHook.paintGameScreen();
    FlashButtonState = kFlashButtonStart;
    ReturnFromRoutine();
}

// Restores an inverted button by requesting a second flash and waiting for the VBL that performs
// it. It returns at once if nothing is inverted, and must not be called while a flash is still
// pending.
void EndButtonFlash() {
    if (d.ButtonFlashPending) {
        ReportUnreachableCode(104412);
        return;
    }
    if (d.ButtonFlashInverted == 0) return;
    d.ButtonFlashPending = 1;
    const uint32_t c = VBLCount;
    uint64_t clock = TickCount();
    int stuckSteps = 0;
    // The loop drives the VBLs itself through TickVerticalBlank, and sleeps between steps only at
    // normal speed.
    while (VBLCount == c && !ProgramStopping()) {
        if (VBLMultiplier == 1) SleepStub(20);
        TickVerticalBlank();
        const uint64_t now = TickCount();
        if (now != clock) {
            clock = now;
            stuckSteps = 0;
        } else if (++stuckSteps >= kStuckClockSteps) {
            // A clock that does not move (a virtual clock between its events) would keep the
            // wait from ever ending: the VBL that restores the button runs at once instead.
            DoVerticalBlank();
            break;
        }
    }
}

// Returns to the caller after n VBLs, being entered again after each one. With n = 2 the count is
// 0, 1 and 2 over three calls; with n = 0 it ends on the first without waiting.
void WaitVerticalBlanks(int32_t n) {
    if (WaitVBLState == kWaitVBLStart)
        WaitVBLCount = 0;
    else
        WaitVBLCount += 1;
    if (WaitVBLCount < n) {
        WaitVBLState = kWaitVBLCounting;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    WaitVBLState = kWaitVBLStart;
    ReturnFromRoutine();
}

// Groups are deactivated while the old level is still current and activated after the switch.
// Reversing the two would apply them to the wrong level.
void EnterPartyLevel(int32_t level) {
    DeactivateAllGroups();
    SetPartyLevel(level);
    LoadLevelGraphics();
    ActivateLevelGroups();
    ComputeLightLevel();
}

void BlitToScreen(const uint8_t* graphic, const void* rect, int32_t sourceByteWidth,
                  int32_t transparentColour) {
    d.ByteRectangleMode = 0;
    BlitBitmap(graphic, GetScreenBitmap(), rect, 0, 0, sourceByteWidth, kScreenRowBytes,
               transparentColour);
}

// Binds the four routines defined here and those of the other game modules. Until this has run,
// CallRoutineIfBound finds no commands to process.
void BindGameRoutines() {
    BindRoutine(kProcessCommandQueueRoutine, ProcessCommandQueueEntry);
    BindRoutine(kFlashButtonRoutine, FlashButtonEntry);
    BindRoutine(kDoGameStepRoutine, DoGameStepEntry);
    BindRoutine(kWaitVerticalBlanksRoutine, WaitVerticalBlanksEntry);
    BindInventoryRoutines();
    BindEatingRoutines();
    BindCombatRoutines();
    BindActionAreaRoutines();
    BindEndGameRoutines();
    BindSpellRoutines();
}

// Puts the step variables back to their starting values so that a new game does not resume a
// half-finished wait or flash. The eye's step is reset separately, by BindInventoryRoutines.
void ResetMainStep() {
    GameStepState = kDoGameStepTickStart;
    ScriptTimerSequence = 0;
    ViewCopyCount = 0;
    MainStepWork = {};
    RestartRequest = 0;
    FlashButtonState = kFlashButtonStart;
    WaitVBLState = kWaitVBLStart;
    WaitVBLCount = 0;
}
