#include "game/end_game.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/champion_condition.h"
#include "game/champion_update.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "mechanics/smart_discard.h"
#include "mechanics/timed_events.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/hooks.h"
#include "runtime/options.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"

int32_t EndGameStep = kEndGameStart;
int32_t EndGameCounter = 0;

namespace {

constexpr int kDeathSound = 6;
constexpr int kDeathWaitVBLs = 240;
constexpr int kDeadScreenWaitVBLs = 300;
constexpr int kRestartOfferPasses = 900;
constexpr int kRepeatVBLs = 2000;
constexpr int kDarkeningSteps = 8;
constexpr int kHallLineStep = 48;
constexpr int kRestartCommand = 215;
constexpr int kMasteryZeroError = 36169;
constexpr int kPointerHideEndGame = 50;
constexpr int kPointerHideOfferEnd = 33;
constexpr int kEndTextLimit = 51;

struct EndGameData {
    int16_t firstShowing = 1;
    uint8_t logWasOpen = 0;
    int32_t darkeningStep = 0;
    int32_t countdown = 0;
    std::vector<uint8_t> pictures;  // dead picture, frame picture, end picture
    const uint8_t* deadPicture = nullptr;
    const uint8_t* framePicture = nullptr;
    const uint8_t* endPicture = nullptr;
    int32_t endPictureBytes = 0;
    uint16_t savedPalette[16] = {};
    uint16_t deadPalette[16] = {};
    uint16_t restartPalette[16] = {};
    uint16_t fadeTarget[16] = {};  // a palette of the tables, copied for the fade
};
EndGameData e;

uint16_t Item562Word(int offset) {
    return ReadLE16(d.Item562 + offset);
}
void Item562Rect(int offset, int16_t rect[4]) {
    for (int k = 0; k < 4; ++k) rect[k] = static_cast<int16_t>(Item562Word(offset + 2 * k));
}
// A rectangle of 16-bit words that lies on the screen.
bool OnScreen(const int16_t rect[4]) {
    return rect[0] >= 0 && rect[0] <= rect[1] && rect[1] < kScreenRowBytes * 2 && rect[2] >= 0 &&
           rect[2] <= rect[3] && rect[3] < kScreenHeight;
}
// Blits a picture of `bytes` bytes and `byteWidth` bytes a line only when the rectangle fits
// both the picture and the screen.
void BlitPicture(const uint8_t* picture, int32_t bytes, const int16_t rect[4], int32_t byteWidth,
                 int32_t transparent) {
    if (picture == nullptr) return;
    d.ByteRectangleMode = 0;
    if (!OnScreen(rect) || !BlitFits(rect, 0, 0, byteWidth, bytes, kScreenRowBytes, kScreenBytes))
        return;
    BlitToScreen(picture, rect, byteWidth, transparent);
}
void FillScreenRect(const int16_t rect[4], uint16_t colour) {
    d.ByteRectangleMode = 0;
    if (OnScreen(rect)) FillPlanarRectangle(d.ScreenBuffer, rect, colour, kScreenRowBytes);
}

void FadeTo(int32_t next, const uint16_t* palette) {
    EndGameStep = next;
    CallRoutine1(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(palette));
}
void FadeToTable(int32_t next, int offset) {
    for (int i = 0; i < 16; ++i) e.fadeTarget[i] = Item562Word(offset + 2 * i);
    FadeTo(next, e.fadeTarget);
}
void WaitOneVBL(int32_t next) {
    EndGameStep = next;
    CallRoutine(kWaitOneVBLRoutine);
}
void WaitVBLs(int32_t next, int32_t n) {
    EndGameStep = next;
    CallRoutine1(kWaitVerticalBlanksRoutine, n);
}
void Finish() {
    EndGameStep = kEndGameStart;
    ReturnFromRoutine();
}

void ReadPictures(bool final) {
    e.pictures.assign(kEndPictureBufferBytes, 0);
    e.deadPicture = e.framePicture = nullptr;
    OpenGraphicsFile();
    uint8_t* p = e.pictures.data();
    int32_t left = kEndPictureBufferBytes;
    if (final) {
        e.deadPicture = p;
        ReadGraphic(kEndGameDeadPicture, p, 0, 0, kDeadPictureBytes);
        p += kDeadPictureBytes;
        left -= kDeadPictureBytes;
        if (d.GameWon) {
            e.framePicture = p;
            ReadGraphic(kEndGameFramePicture, p, 0, 0, kHallFrameBytes);
            p += kHallFrameBytes;
            left -= kHallFrameBytes;
        }
    }
    ReadGraphic(kEndGamePicture | 0x8000, p, 0, 0, left);
    e.endPicture = p;
    e.endPictureBytes = left;
    ReleaseGraphicsFile();
}

void HallOfFame() {
    FillBitmap(d.ScreenBuffer, 12, kScreenBytes / 8);
    // The rectangles move down champion by champion; the table keeps its own values.
    int16_t portraitRect[4], frameRect[4];
    Item562Rect(kHallPortraitRect, portraitRect);
    Item562Rect(kHallFrameRect, frameRect);
    for (int i = 0; i < d.ChampionCount; ++i) {
        const Champion* c = ChampionAt(i);
        BlitPicture(e.framePicture, kHallFrameBytes, frameRect, 32, 10);
        BlitPicture(c->portrait, sizeof c->portrait, portraitRect, 16, 1);
        char name[sizeof c->name + 1] = {};
        char title[sizeof c->title + 1] = {};
        std::memcpy(name, c->name, sizeof c->name);
        std::memcpy(title, c->title, sizeof c->title);
        int32_t y = kHallLineStep * i + 14;
        PaintEndScreenText(87, y, 9, name);
        int32_t x = 87 + 6 * static_cast<int32_t>(std::strlen(name));
        if (title[0] == 0 || (title[1] != ',' && title[1] != ';' && title[1] != '-')) x += 5;
        PaintEndScreenText(x, y, 9, title);
        ++y;
        for (int cls = 0; cls < 4; ++cls) {
            int32_t m = DetermineMastery(i, cls + 0xC000, nullptr);
            if (m > 16) m = 16;
            if (m == 1) continue;
            if (m <= 0) {
                SystemError(kMasteryZeroError, "Mastery = 0");
                return;
            }
            const char* level = d.SkillLevelNames[m - 2];
            const char* className = d.ClassNames[cls];
            char line[24];
            std::snprintf(line, sizeof line, "%.10s %.7s", level != nullptr ? level : "",
                          className != nullptr ? className : "");
            y += 8;
            PaintEndScreenText(105, y, 13, line);
        }
        for (int16_t* r : {portraitRect, frameRect}) {
            r[2] = static_cast<int16_t>(r[2] + kHallLineStep);
            r[3] = static_cast<int16_t>(r[3] + kHallLineStep);
        }
    }
}

void DeadScreen() {
    std::memset(d.ScreenBuffer, 0, kScreenBytes);
    int16_t rect[4];
    Item562Rect(kDeadPictureRect, rect);
    BlitPicture(e.deadPicture, kDeadPictureBytes, rect, 40, -1);
    for (uint16_t& c : e.deadPalette) c = 0x002;
    std::memcpy(e.restartPalette, e.deadPalette, sizeof e.restartPalette);
    HostHook.requestFullRepaint();
    e.restartPalette[15] = 0x777;
    DisplayMode = kDisplayModeDeadScreen;
    FadeTo(kEndGameDeadScreenShown, e.restartPalette);
}

void OfferRestart() {
    int16_t rect[4];
    Item562Rect(kRestartTextRect, rect);
    FillScreenRect(rect, 0);
    PaintStringOnScreen(110, 154, 4, 0, "RESTART THIS GAME", 0);
    e.restartPalette[1] = 0x437;
    e.restartPalette[4] = 0x777;
    uint8_t* zone = d.Item561 + kRestartZoneList;
    WriteLE16(zone + kMouseZoneCommand, kRestartCommand);
    WriteLE16(zone + kMouseZoneXMin, 103);
    WriteLE16(zone + kMouseZoneXEnd, 217);
    WriteLE16(zone + kMouseZoneYMin, 145);
    WriteLE16(zone + kMouseZoneYEnd, 159);
    d.PrimaryZoneList = zone;
    FlushInputQueue();
    ShowMouseCursor();
    FadeTo(kEndGameOfferStart, e.restartPalette);
}

void EndOfOffer() {
    HideMouseCursor(kPointerHideOfferEnd);
    HostHook.requestFullRepaint();
    if (d.RestartChosen == 0) {
        FadeTo(kEndGameEndPicture, e.deadPalette);
        return;
    }
    e.logWasOpen = GlobalRecordLog.slot >= 0 || GlobalRecordLog.queued >= 0;
    FadeTo(kEndGameRestartCleared, e.deadPalette);
}

// The end of the wait on the end picture; `byCount` when the REPEAT option's count ended it.
void EndOfPictureWait(bool final, bool byCount) {
    // With REPEAT the count leads on to the next game, even while a restart could be offered.
    if (d.RestartAllowed && final && !byCount) {
        e.firstShowing = 0;
        FadeTo(kEndGameDeadScreenAgain, e.deadPalette);
        return;
    }
    EndGameCounter = 0;
    WaitOneVBL(kEndGameFinalWait);
}

void StartLoadGame() {
    EndGameStep = kEndGameRestartLoaded;
    if (CallRoutineIfBound(kLoadGameRoutine)) return;
    // No load routine: no game is loaded.
    SmartDiscard(1);
    FadeTo(kEndGameEndPicture, e.deadPalette);
}

void EndGameEntry(const FrameWord* args) {
    EndGame(static_cast<int32_t>(args[0]));
}

}  // namespace

void PaintEndScreenText(int32_t x, int32_t y, int32_t colour, const char* text) {
    char copy[kEndTextLimit + 1] = {};
    for (int i = 0; i < kEndTextLimit && text[i] != 0; ++i) {
        char c = text[i];
        copy[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 1) : c;
    }
    PaintStringOnScreen(x, y, colour, 12, copy, 0);
}

void EndGame(int32_t final) {
    if (EndGameStep < kEndGameStart || EndGameStep > kEndGameHallOfFameWait)
        EndGameStep = kEndGameStart;
    for (;;) {
        switch (EndGameStep) {
            case kEndGameStart:
                e.firstShowing = 1;
                e.deadPicture = e.framePicture = nullptr;
                SetArrowPointer(0);
                HideMouseCursor(kPointerHideEndGame);
                d.PrimaryZoneList = d.SecondaryZoneList = nullptr;
                d.SecondaryKeyList = d.PrimaryKeyList = nullptr;
                if (final != 0 && d.GameWon == 0) {
                    RequestSound(kDeathSound, d.PartyX, d.PartyY, 0);
                    WaitVBLs(kEndGamePictures, kDeathWaitVBLs);
                    return;
                }
                EndGameStep = kEndGamePictures;
                continue;

            case kEndGamePictures:
                ReadPictures(final != 0);
                if (ProgramStopping()) return;
                if (d.CurrentPalette != 0) {
                    std::memcpy(e.savedPalette, d.MainPalette, sizeof e.savedPalette);
                    e.darkeningStep = 0;
                    WaitOneVBL(kEndGameDarkening);
                    return;
                }
                FadeTo(kEndGameScreen, d.DarkPalette);
                return;

            case kEndGameDarkening:
                for (int i = 0; i < 16; ++i) {
                    d.ViewPalette[i] = DarkenColour(d.ViewPalette[i]);
                    d.MainPalette[i] = DarkenColour(d.MainPalette[i]);
                }
                ++e.darkeningStep;
                WaitOneVBL(e.darkeningStep > kDarkeningSteps - 1 ? kEndGameDarkened
                                                                 : kEndGameDarkening);
                return;

            case kEndGameDarkened:
                std::memcpy(d.MainPalette, e.savedPalette, sizeof e.savedPalette);
                EndGameStep = kEndGameScreen;
                continue;

            case kEndGameScreen:
                if (final == 0) {
                    EndGameStep = kEndGameEndPicture;
                    continue;
                }
                if (d.GameWon) {
                    HallOfFame();
                    if (ProgramStopping()) return;
                    d.CurrentPalette = 0;
                    DisplayMode = kDisplayModeHallOfFame;
                    FadeTo(kEndGameHallOfFameShown, e.savedPalette);
                    return;
                }
                DeadScreen();
                return;

            case kEndGameDeadScreenShown:
                EndGameStep = kEndGameRestartBox;
                if (e.firstShowing) {
                    WaitVBLs(kEndGameRestartBox, kDeadScreenWaitVBLs);
                    return;
                }
                continue;

            case kEndGameRestartBox: {
                if (d.RestartAllowed == 0) {
                    FadeTo(kEndGameEndPicture, e.deadPalette);
                    return;
                }
                int16_t rect[4];
                Item562Rect(kRestartBoxRect, rect);
                FillScreenRect(rect, 1);
                HostHook.requestFullRepaint();
                WaitOneVBL(kEndGameOffer);
                return;
            }

            case kEndGameOffer:
                OfferRestart();
                return;

            case kEndGameOfferStart:
            case kEndGameOfferPass:
                if (EndGameStep == kEndGameOfferStart) e.countdown = kRestartOfferPasses;
                --e.countdown;
                if (e.countdown <= 0 || d.RestartChosen) {
                    EndOfOffer();
                    return;
                }
                EndGameStep = kEndGameOfferDispatch;
                CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
                return;

            case kEndGameOfferDispatch:
                EndGameStep = kEndGameOfferCommands;
                CallRoutine1(kProcessCommandQueueRoutine, 0);
                return;

            case kEndGameOfferCommands:
                if (ResultInt() & 1) {
                    CallRoutine1(kProcessCommandQueueRoutine, 0);
                    return;
                }
                if (SaveRequest) {
                    EndGameStep = kEndGameOfferSaved;
                    if (CallRoutineIfBound(kSaveCurrentGameRoutine)) return;
                }
                WaitOneVBL(kEndGameOfferPass);
                return;

            case kEndGameOfferSaved:
                WaitOneVBL(kEndGameOfferPass);
                return;

            case kEndGameRestartCleared:
                std::memset(d.ScreenBuffer, 0, kScreenBytes);
                FadeToTable(kEndGameRestartFaded, kEndViewPalette0);
                return;

            case kEndGameRestartFaded:
                for (int i = 0; i < 16; ++i)
                    d.ViewPalette[i] = Item562Word(kEndViewPalette0 + 2 * i);
                d.StartMode = 0;
                if (e.logWasOpen) {
                    CloseRecordLog(&GlobalRecordLog);
                    RebaseMessageTimes(0);
                    d.Time = 0;
                    ScriptTimerSequence = 0;
                    EndGameStep = kEndGameLogReopened;
                    CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
                    return;
                }
                StartLoadGame();
                return;

            case kEndGameLogReopened:
                OpenRecordLog(&GlobalRecordLog);
                RecordEventWords(&GlobalRecordLog, 256, 84, RC_RESUME_AT_PRISON);
                StartLoadGame();
                return;

            case kEndGameRestartLoaded: {
                SmartDiscard(1);
                int16_t r = ResultShort();
                HostHook.switchTracesOff();
                if (r == -1) {
                    FadeTo(kEndGameEndPicture, e.deadPalette);
                    return;
                }
                EndGameStep = kEndGamePlayMenuDone;
                if (CallRoutineIfBound(kRunPlayOrDumpMenuRoutine)) return;
                continue;
            }

            case kEndGamePlayMenuDone:
                d.RestartChosen = 0;
                ShowMouseCursor();
                FlushInputQueue();
                e.pictures.clear();
                e.deadPicture = e.framePicture = e.endPicture = nullptr;
                Finish();
                return;

            case kEndGameEndPicture:
                if (e.endPicture != nullptr)
                    ExpandAtariGraphic(e.endPicture, d.ScreenBuffer, 0, 0, kScreenBytes,
                                       e.endPictureBytes);
                FadeToTable(kEndGameEndPictureShown, kEndPicturePalette);
                return;

            case kEndGameEndPictureShown:
                EndGameCounter = 1;
                if (d.MouseSwitches != 0) {
                    EndOfPictureWait(final != 0, false);
                    return;
                }
                WaitOneVBL(kEndGamePictureWait);
                return;

            case kEndGamePictureWait:
                if (!RepeatOption) {
                    if (HostHook.keyPending()) {
                        EndOfPictureWait(final != 0, false);
                        return;
                    }
                } else if (EndGameCounter >= kRepeatVBLs) {
                    EndOfPictureWait(final != 0, true);
                    return;
                }
                ++EndGameCounter;
                if (d.MouseSwitches != 0) {
                    EndOfPictureWait(final != 0, false);
                    return;
                }
                WaitOneVBL(kEndGamePictureWait);
                return;

            case kEndGameDeadScreenAgain:
                ShowMouseCursor();
                HideMouseCursor(kPointerHideEndGame);
                DeadScreen();
                return;

            case kEndGameHallOfFameShown:
                EndGameCounter = 0;
                WaitOneVBL(kEndGameHallOfFameWait);
                return;

            case kEndGameFinalWait:
            case kEndGameHallOfFameWait:
                ++EndGameCounter;
                if (RepeatOption && EndGameCounter >= kRepeatVBLs) {
                    RestartRequest = 1;
                    e.pictures.clear();
                    e.deadPicture = e.framePicture = e.endPicture = nullptr;
                    Finish();
                    return;
                }
                CallRoutine(kWaitOneVBLRoutine);
                return;

            default:
                EndGameStep = kEndGameStart;
                continue;
        }
    }
}

void BindEndGameRoutines() {
    BindRoutine(kEndGameRoutine, EndGameEntry);
}

void ResetEndGame() {
    EndGameStep = kEndGameStart;
    EndGameCounter = 0;
    e = EndGameData{};
}

// STUB: does nothing
void HowToWin(int32_t) {}
