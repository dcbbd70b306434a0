/*
 * Runs the end of the game as resumable step machines and checks how near the party is to winning.
 * Each machine stores its next step in a global, calls another routine and returns; on the next
 * entry it goes on from that step, so whatever must outlast a wait lives in e or q. AttemptFuse
 * either moves the lord out of reach or starts EndGameSequence, which sets GameWon, plays its
 * blasts and texts with EndGameTick between them, and ends by calling EndGame with 1. EndGame then
 * picks the hall of fame or the dead screen from GameWon. HowToWin stands apart and only walks the
 * dungeon and the champions' slots.
 */
#include "game/end_game.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/texts.h"
#include "game/champion_condition.h"
#include "game/champion_update.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/missiles.h"
#include "mechanics/smart_discard.h"
#include "mechanics/timed_events.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/options.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"

// The step at which the next entry of EndGame goes on. It must be set before the call of another
// routine, since EndGame returns straight after that call.
int32_t EndGameStep = kEndGameStart;
// Counts vertical blanks on the end picture, in the final wait and in the hall of fame; each of
// these waits sets its own start value first.
int32_t EndGameCounter = 0;

namespace {

constexpr int kDeathSound = 6;
constexpr int kDeathWaitVBLs = 240;
constexpr int kDeadScreenWaitVBLs = 300;
// The count is lowered before it is tested, so 900 gives 899 rounds of command handling: the first
// round runs at 899 and the offer ends when the count reaches 0.
constexpr int kRestartOfferPasses = 900;
constexpr int kRepeatVBLs = 2000;
constexpr int kDarkeningSteps = 8;
constexpr int kHallLineStep = 48;
constexpr int kRestartCommand = 215;
constexpr int kMasteryZeroError = 36169;
constexpr int kPointerHideEndGame = 50;
constexpr int kPointerHideOfferEnd = 33;
constexpr int kEndTextLimit = 51;

// State that must survive between entries of EndGame, whose locals are lost at each return. The
// picture pointers point into `pictures`, so they must be set again or cleared whenever that
// vector is refilled or emptied.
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
    // The main palette as it was before the darkening steps, which change the live one in place.
    // It is put back afterwards and is also the palette the hall of fame fades to.
    uint16_t savedPalette[16] = {};
    uint16_t deadPalette[16] = {};
    uint16_t restartPalette[16] = {};
    uint16_t fadeTarget[16] = {};  // a palette of the tables, copied for the fade
};
EndGameData e;

uint16_t Item562Word(int offset) {
    return ReadLE16(d.Item562 + offset);
}
// The four words are the first and last x, then the first and last y, both ends included, as the
// test in OnScreen shows.
void Item562Rect(int offset, int16_t rect[4]) {
    for (int k = 0; k < 4; ++k) rect[k] = static_cast<int16_t>(Item562Word(offset + 2 * k));
}
// A rectangle of 16-bit words that lies on the screen.
bool OnScreen(const int16_t rect[4]) {
    // Two pixels go to a byte of a screen row, hence the factor 2 for the x limit. A rectangle
    // with its ends swapped fails as well.
    return rect[0] >= 0 && rect[0] <= rect[1] && rect[1] < kScreenRowBytes * 2 && rect[2] >= 0 &&
           rect[2] <= rect[3] && rect[3] < kScreenHeight;
}
// Blits a picture of `bytes` bytes and `byteWidth` bytes a line only when the rectangle fits
// both the picture and the screen.
void BlitPicture(const uint8_t* picture, int32_t bytes, const int16_t rect[4], int32_t byteWidth,
                 int32_t transparent) {
    // The dead picture is loaded only for a final end and the frame only after a win, so a null
    // picture simply draws nothing.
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

// Stores the step to go on with and asks for a fade. The palette goes on as a bare address and the
// caller returns at once, so it must be memory that outlives the call, such as a member of e or d,
// never a local.
void FadeTo(int32_t next, const uint16_t* palette) {
    EndGameStep = next;
    CallRoutine1(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(palette));
}
// Copies the 16 colours out of the packed table into e.fadeTarget, which gives the fade native
// words at an address that stays valid after the return.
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
// Puts the step back to the start before returning to the caller; without that the next end of a
// game would enter in the middle of this one.
void Finish() {
    EndGameStep = kEndGameStart;
    ReturnFromRoutine();
}

// Lays the pictures one after another in a single buffer: dead picture and, after a win, the
// champion frame, both only when `final`, then the end picture in all the room that is left. The
// end picture stays packed here and is expanded onto the screen in step kEndGameEndPicture.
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
    // The size of the remaining room, not of the picture; it is the source limit handed to the
    // expansion later.
    e.endPictureBytes = left;
    ReleaseGraphicsFile();
}

// Draws one block per champion, each 48 lines below the last: the name lines start at y 14, 62,
// 110 and 158. A mastery below 1 raises a system error and leaves the page unfinished, which is
// why EndGame tests ProgramStopping afterwards.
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
        // One byte longer than the field and zeroed, so the copy is terminated even when the name
        // fills its field completely.
        char name[sizeof c->name + 1] = {};
        char title[sizeof c->title + 1] = {};
        std::memcpy(name, c->name, sizeof c->name);
        std::memcpy(title, c->title, sizeof c->title);
        int32_t y = kHallLineStep * i + 14;
        PaintEndScreenText(87, y, 9, name);
        int32_t x = 87 + 6 * static_cast<int32_t>(std::strlen(name));
        // Letters are 6 pixels wide, so after a name of 4 letters the title starts at 87 + 24 =
        // 111. A gap of 5 moves it to 116 unless the second character of the title is a comma,
        // semicolon or dash.
        if (title[0] == 0 || (title[1] != ',' && title[1] != ';' && title[1] != '-')) x += 5;
        PaintEndScreenText(x, y, 9, title);
        ++y;
        for (int cls = 0; cls < 4; ++cls) {
            int32_t m = DetermineMastery(i, cls + 0xC000, nullptr);
            // Level names start at mastery 2, so the index is m - 2. The cap keeps it within 0 to
            // 14; mastery 1 has no name and its line is left out without using up a row.
            if (m > 16) m = 16;
            if (m == 1) continue;
            if (m <= 0) {
                SystemError(kMasteryZeroError, "Mastery = 0");
                return;
            }
            const char* level = d.SkillLevelNames[m - 2];
            const char* className = d.ClassNames[cls];
            // At most 10 + 1 + 7 characters and the terminator, 19 bytes, because the precisions
            // in the format cut both names.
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

// Draws the dead picture and fades it in with every colour but 15 equal to the background. It
// serves both the first showing and the return from the end picture.
void DeadScreen() {
    std::memset(d.ScreenBuffer, 0, kScreenBytes);
    int16_t rect[4];
    Item562Rect(kDeadPictureRect, rect);
    BlitPicture(e.deadPicture, kDeadPictureBytes, rect, 40, -1);
    // With all 16 entries alike, a fade to this palette hides whatever is on the screen; later
    // steps use it to blank the picture before the next one is drawn.
    for (uint16_t& c : e.deadPalette) c = 0x002;
    std::memcpy(e.restartPalette, e.deadPalette, sizeof e.restartPalette);
    HostHook.requestFullRepaint();
    e.restartPalette[15] = 0x777;
    DisplayMode = kDisplayModeDeadScreen;
    FadeTo(kEndGameDeadScreenShown, e.restartPalette);
}

// Lights up the restart box that step kEndGameRestartBox has already drawn. Colours 1 and 4 were
// equal to the background until now, so box and text appear together in the fade begun here.
void OfferRestart() {
    int16_t rect[4];
    Item562Rect(kRestartTextRect, rect);
    FillScreenRect(rect, 0);
    PaintStringOnScreen(110, 154, 4, 0, "RESTART THIS GAME", 0);
    e.restartPalette[1] = 0x437;
    e.restartPalette[4] = 0x777;
    // Builds the one mouse zone that is active during the offer: x 103 to 217 and y 145 to 159
    // give the restart command. The zone is stored in item 561 because PrimaryZoneList keeps
    // pointing at it after this method returns.
    uint8_t* zone = d.Item561 + kRestartZoneList;
    WriteLE16(zone + kMouseZoneCommand, kRestartCommand);
    WriteLE16(zone + kMouseZoneXMin, 103);
    WriteLE16(zone + kMouseZoneXEnd, 217);
    WriteLE16(zone + kMouseZoneYMin, 145);
    WriteLE16(zone + kMouseZoneYEnd, 159);
    d.PrimaryZoneList = zone;
    // Drops input queued before the box could be seen, so an early click does not count as an
    // answer.
    FlushInputQueue();
    ShowMouseCursor();
    FadeTo(kEndGameOfferStart, e.restartPalette);
}

// Blanks the screen after the offer and branches: the end picture when nothing was chosen,
// otherwise the restart path.
void EndOfOffer() {
    HideMouseCursor(kPointerHideOfferEnd);
    HostHook.requestFullRepaint();
    if (d.RestartChosen == 0) {
        FadeTo(kEndGameEndPicture, e.deadPalette);
        return;
    }
    // Noted now for step kEndGameRestartFaded, which closes and reopens the log around the restart
    // only when one was open or queued.
    e.logWasOpen = GlobalRecordLog.slot >= 0 || GlobalRecordLog.queued >= 0;
    FadeTo(kEndGameRestartCleared, e.deadPalette);
}

// The end of the wait on the end picture; `byCount` when the REPEAT option's count ended it.
void EndOfPictureWait(bool final, bool byCount) {
    // With REPEAT the count leads on to the next game, even while a restart could be offered.
    if (d.RestartAllowed && final && !byCount) {
        // Tells kEndGameDeadScreenShown to skip its wait of 300 vertical blanks, so a player
        // coming back from the end picture gets the restart offer at once.
        e.firstShowing = 0;
        FadeTo(kEndGameDeadScreenAgain, e.deadPalette);
        return;
    }
    EndGameCounter = 0;
    WaitOneVBL(kEndGameFinalWait);
}

// The step is set before the call because a bound load routine brings control back at
// kEndGameRestartLoaded. When none is bound, the method does here what that step does for a failed
// load: discard, then the end picture.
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

// Turns capitals into the codes 1 to 26, so 'A' becomes 1 and 'Z' 26, and leaves other characters
// as they are. Text beyond 51 characters is cut. The background colour 12 is the one HallOfFame
// fills the screen with.
void PaintEndScreenText(int32_t x, int32_t y, int32_t colour, const char* text) {
    char copy[kEndTextLimit + 1] = {};
    for (int i = 0; i < kEndTextLimit && text[i] != 0; ++i) {
        char c = text[i];
        copy[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 1) : c;
    }
    PaintStringOnScreen(x, y, colour, 12, copy, 0);
}

// Drives the whole end of a game. `final` is 0 for an end that shows only the end picture. Later
// steps read it again, so each entry must pass the same value as the first.
void EndGame(int32_t final) {
    // The test relies on these two being the lowest and highest step values; a step added outside
    // them would be thrown back to the start.
    if (EndGameStep < kEndGameStart || EndGameStep > kEndGameHallOfFameWait)
        EndGameStep = kEndGameStart;
    // In this loop `continue` moves to the next step at once, while `return` follows a call whose
    // end brings control back to the stored step.
    for (;;) {
        switch (EndGameStep) {
            case kEndGameStart:
                e.firstShowing = 1;
                e.deadPicture = e.framePicture = nullptr;
                SetArrowPointer(0);
                HideMouseCursor(kPointerHideEndGame);
                // With no zones and no key lists, clicks and keys give no game commands until
                // OfferRestart installs its own zone.
                d.PrimaryZoneList = d.SecondaryZoneList = nullptr;
                d.SecondaryKeyList = d.PrimaryKeyList = nullptr;
                // Only a lost game has the death sound and the pause of 240 vertical blanks; a win
                // or a non-final end goes straight to the pictures.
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
                // A palette in use is darkened step by step from its present colours; otherwise a
                // single fade to the dark palette does the work.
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
                // One darkening per vertical blank: the step counter reaches 8 after the eighth, 8
                // > 7 holds, and the sequence moves on.
                WaitOneVBL(e.darkeningStep > kDarkeningSteps - 1 ? kEndGameDarkened
                                                                 : kEndGameDarkening);
                return;

            case kEndGameDarkened:
                // The darkening worked on MainPalette itself, so its original colours are put back
                // before anything else uses them.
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
                // The wait is for the first showing only. WaitVBLs sets the same step again, so
                // both ways lead to the restart box.
                if (e.firstShowing) {
                    WaitVBLs(kEndGameRestartBox, kDeadScreenWaitVBLs);
                    return;
                }
                continue;

            case kEndGameRestartBox: {
                // The winning sequence clears RestartAllowed before it calls this routine, and
                // then no restart is offered here.
                if (d.RestartAllowed == 0) {
                    FadeTo(kEndGameEndPicture, e.deadPalette);
                    return;
                }
                int16_t rect[4];
                Item562Rect(kRestartBoxRect, rect);
                // Colour 1 still equals the background, so the filled box stays unseen until the
                // fade in OfferRestart.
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
                // The start step sets the count and then shares the code of a normal pass, so the
                // first pass already uses up one.
                if (EndGameStep == kEndGameOfferStart) e.countdown = kRestartOfferPasses;
                --e.countdown;
                if (e.countdown <= 0 || d.RestartChosen) {
                    EndOfOffer();
                    return;
                }
                // Each pass first calls the command routine with the reset value, then calls it
                // afresh for the queued input in the next step.
                EndGameStep = kEndGameOfferDispatch;
                CallRoutine1(kProcessCommandQueueRoutine, kDispatcherReset);
                return;

            case kEndGameOfferDispatch:
                EndGameStep = kEndGameOfferCommands;
                CallRoutine1(kProcessCommandQueueRoutine, 0);
                return;

            case kEndGameOfferCommands:
                // Bit 0 of the result asks for another call. The step is left unchanged, so this
                // case runs again until the bit is clear.
                if (ResultInt() & 1) {
                    CallRoutine1(kProcessCommandQueueRoutine, 0);
                    return;
                }
                // A save asked for during the offer runs before the next pass. If no save routine
                // is bound, the pass goes on to its one-blank wait, which sets the step anew.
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
                // The log is closed before the clock goes back to 0 and is opened again in the
                // next step, so the restarted game is recorded from time 0 and not onto the old
                // run.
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
                // Goes into the reopened log before the load starts, so the resume comes ahead of
                // anything the loaded game records.
                RecordEventWords(&GlobalRecordLog, 256, 84, RC_RESUME_AT_PRISON);
                StartLoadGame();
                return;

            case kEndGameRestartLoaded: {
                SmartDiscard(1);
                int16_t r = ResultShort();
                HostHook.switchTracesOff();
                // A result of -1 means no game was loaded, and the end picture follows. With any
                // other result the menu routine runs if it is bound; if not, the loop goes
                // straight to the step already set.
                if (r == -1) {
                    FadeTo(kEndGameEndPicture, e.deadPalette);
                    return;
                }
                EndGameStep = kEndGamePlayMenuDone;
                if (CallRoutineIfBound(kRunPlayOrDumpMenuRoutine)) return;
                continue;
            }

            case kEndGamePlayMenuDone:
                // Clearing the choice lets a later death make a fresh offer; left set, it would
                // end that offer on its first pass. The picture buffer is freed with its pointers
                // cleared, and returning from here lets play go on.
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
                // A mouse button already down ends the wait at once, before the first blank.
                if (d.MouseSwitches != 0) {
                    EndOfPictureWait(final != 0, false);
                    return;
                }
                WaitOneVBL(kEndGamePictureWait);
                return;

            case kEndGamePictureWait:
                // Without REPEAT a key ends the wait. With it keys are ignored and the count does
                // so: it starts at 1 and grows by one per blank, so 2000 is met after 2000 blanks.
                // A mouse button works in both cases.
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

            // Both waits share this code because the step is left as it is between blanks. Only
            // REPEAT ends them, after 2000 blanks, by asking for a restart of the program's run;
            // without it the picture stays up.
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

// The fuse and the end sequence.

int32_t AttemptFuseStep = kAttemptFuseStart;
int32_t EndSequenceStep = kEndSequenceStart;
// Set once the closing view is due and cleared only by ResetEndGame.
int16_t EndingViewShown = 0;

namespace {

constexpr int kLordQarven = 23;
constexpr int kLordFirstForm = 25;
constexpr int kLordLastForm = 26;
constexpr int kFluxcageKind = 50;
constexpr RN kExplosionA = kSpellRNBase + 0;  // 0xFF80
constexpr RN kExplosionB = kSpellRNBase + 3;  // 0xFF83
constexpr int kSequenceWait = 500 / 16;       // D: 31 VBLs
constexpr int kMaxEndingTexts = 8;
constexpr int kEndingTextBytes = 200;
constexpr int kFuseSound = 17;

// State of the end sequence between its waits: the lord's square, the strength of the current
// blast, the flicker counters and the texts still to print.
struct EndSequenceData {
    int32_t targetX = 0, targetY = 0;
    int32_t strength = 0;
    int32_t flickerP = 0, flickerN = 0, flickerWaits = 0;
    int32_t letter = 0;
    int32_t textCount = 0;
    RN texts[kMaxEndingTexts] = {RNnul, RNnul, RNnul, RNnul, RNnul, RNnul, RNnul, RNnul};
};
EndSequenceData q;

bool OnLevel(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < d.CurrentLevelWidth && y < d.CurrentLevelHeight;
}
// The group record on (x, y) of the current level, or null.
uint8_t* GroupRecordAt(int32_t x, int32_t y) {
    if (!OnLevel(x, y)) return nullptr;
    RN group = GetMonsterAt(x, y);
    return group == RNnul || group == RNeof ? nullptr : GetRecordAddress(group);
}
bool HoldsGroup(int32_t x, int32_t y) {
    RN group = GetMonsterAt(x, y);
    return group != RNnul && group != RNeof;
}
// A fluxcage is a cloud whose low seven bits of the word at offset 2 equal 50. The guard ends the
// walk after 4096 objects, so a list that loops cannot hang the game.
bool HoldsFluxcage(int32_t x, int32_t y) {
    if (!OnLevel(x, y)) return false;
    int guard = 0;
    for (RN o = GetFirstObject(x, y); o != RNeof && o != RNnul && guard < 4096;
         o = GetNextObject(o), ++guard) {
        if (GetRecordType(o) != DBCloud) continue;
        const uint8_t* cloud = GetRecordAddress(o);
        if (cloud != nullptr && (ReadLE16(cloud + 2) & 0x7F) == kFluxcageKind) return true;
    }
    return false;
}
bool FloorOrPit(int32_t x, int32_t y) {
    int type = SquareTypeOf(GetCellFlags(x, y));
    return type == SquareFloor || type == SquarePit;
}
bool IsPartySquare(int32_t x, int32_t y) {
    return x == d.PartyX && y == d.PartyY && d.CurrentLevel == d.PartyLevel;
}
// The level test comes first, so the square, its group and the party are looked at only for
// coordinates inside the level.
bool FreeSquare(int32_t x, int32_t y) {
    return OnLevel(x, y) && FloorOrPit(x, y) && !HoldsGroup(x, y) && !IsPartySquare(x, y);
}
// The type is the low five bits of byte 4 and the upper three are kept: 0x57 (type 23) set to type
// 25 becomes 0x59. A null group is ignored, so callers need not check that the lord is still
// there.
void SetCreatureType(uint8_t* group, int type) {
    if (group != nullptr) group[4] = static_cast<uint8_t>((group[4] & 0xE0) | (type & 0x1F));
}

void FuseEnd() {
    AttemptFuseStep = kAttemptFuseStart;
    ReturnFromRoutine();
}

void AttemptFuseEntry(const FrameWord* args) {
    AttemptFuse(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]));
}
void EndGameSequenceEntry(const FrameWord*) {
    EndGameSequence();
}
void EndGameTickEntry(const FrameWord*) {
    EndGameTick();
}

// 1 while the due timers run, 0 otherwise; it keeps EndGameTick from running them twice when
// control comes back.
int32_t endGameTickStep = 0;

// Runs one game tick and then goes on at `next`. Changes made to the dungeon just before it are
// drawn during that tick.
void Tick(int32_t next) {
    EndSequenceStep = next;
    CallRoutine(kEndGameTickRoutine);
}
void Wait(int32_t next, int32_t vbls) {
    EndSequenceStep = next;
    CallRoutine1(kWaitVerticalBlanksRoutine, vbls);
}
void ExplodeAtTarget(RN spell, int32_t strength) {
    CreateExplosion(spell, strength, q.targetX, q.targetY, 255, nullptr);
}
// The text of the collected texts whose second decoded character is `letter`; false when none.
bool PrintEndingText(char letter) {
    for (int i = 0; i < q.textCount; ++i) {
        const uint8_t* record = GetRecordAddress(q.texts[i]);
        if (record == nullptr) continue;
        char text[kEndingTextBytes + 1] = {};
        DecodeText(text, record, 0x8001, kEndingTextBytes);
        // The second character is only a marker for the order of the texts. It is overwritten with
        // a line break and printing starts there, so neither it nor the first character is shown.
        if (text[0] == 0 || text[1] != letter) continue;
        HostHook.resetIOErrorHandlers();
        text[1] = '\n';
        PrintMessageText(15, text + 1);
        return true;
    }
    return false;
}

// The text that begins the item-562 group of the game tables, up to the table's end.
void PrintItem562Text() {
    char text[kItem562Bytes + 1] = {};
    // The length is bounded by the table's size and the zeroed buffer has one byte more, so the
    // string ends even if the table holds no zero byte.
    std::memcpy(text, d.Item562, strnlen(reinterpret_cast<const char*>(d.Item562), kItem562Bytes));
    PrintMessageText(0, text);
}

}  // namespace

// Fires the fuse at (x, y). If the lord stands there he tries to escape: first to a free
// neighbouring square, then two squares away. If no move succeeds he is caught and the end
// sequence starts.
void AttemptFuse(int32_t x, int32_t y) {
    if (AttemptFuseStep == kAttemptFuseSequenceDone) {
        FuseEnd();
        return;
    }
    if (!OnLevel(x, y)) {
        FuseEnd();
        return;
    }
    // The blast comes before the test for the lord, so a fuse fired at an empty square or another
    // creature is still seen.
    CreateExplosion(kExplosionB, 255, x, y, 255, nullptr);
    RN lord = GetMonsterAt(x, y);
    uint8_t* record = lord == RNnul || lord == RNeof ? nullptr : GetRecordAddress(lord);
    if (record == nullptr || (record[4] & 0x1F) != kLordQarven) {
        FuseEnd();
        return;
    }
    // Shuffles the four directions by swapping from the end: n = 3 draws from 0 to 3, n = 1 from 0
    // to 1. Every order is equally likely if the draws are even, so his way out cannot be
    // foretold.
    int order[4] = {0, 1, 2, 3};
    for (int n = 3; n >= 1; --n) {
        int k = static_cast<int>(RandomBelow(static_cast<uint32_t>(n + 1)));
        std::swap(order[n], order[k]);
    }
    // All directions are judged before any move. A fluxcage or wall next to him, or the level's
    // edge, closes a direction for both distances. Another group or the party there rules out only
    // the near square, so he can still pass over it to a free far one.
    bool blocked[4], nearFree[4], farFree[4];
    for (int dir = 0; dir < 4; ++dir) {
        int32_t dx = DatabaseGameTables.dx[dir], dy = DatabaseGameTables.dy[dir];
        int32_t x1 = x + dx, y1 = y + dy, x2 = x + 2 * dx, y2 = y + 2 * dy;
        int type1 = OnLevel(x1, y1) ? SquareTypeOf(GetCellFlags(x1, y1)) : SquareWall;
        blocked[dir] = HoldsFluxcage(x1, y1) || type1 == SquareWall || type1 == SquareFalseWall;
        nearFree[dir] = FreeSquare(x1, y1);
        farFree[dir] = FreeSquare(x2, y2) && !HoldsFluxcage(x2, y2);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int dir : order) {
            if (blocked[dir] || !(pass == 0 ? nearFree[dir] : farFree[dir])) continue;
            int32_t step = pass == 0 ? 1 : 2;
            int32_t tx = x + step * DatabaseGameTables.dx[dir];
            int32_t ty = y + step * DatabaseGameTables.dy[dir];
            // A result of 0 means he has moved, and his group needs a timer on its new square. Any
            // other result lets the search go on to the next direction.
            if (MoveObject(lord, x, y, tx, ty, 0, 0) == 0) {
                StartGroupTimer(tx, ty);
                FuseEnd();
                return;
            }
        }
    }
    AttemptFuseStep = kAttemptFuseSequenceDone;
    CallRoutine(kEndGameSequenceRoutine);
}

// One turn of the game without player input: due timers, view, sound, clock and messages. The step
// is set to 1 before the timers are called, so the return from them skips to the drawing; if no
// timer routine is bound, the drawing follows in the same entry.
void EndGameTick() {
    if (endGameTickStep == 0) {
        endGameTickStep = 1;
        if (CallRoutineIfBound(kProcessDueTimersRoutine)) return;
    }
    DrawViewport(d.PartyFacing, d.PartyX, d.PartyY);
    HostHook.paintGameScreen();
    PlayPendingSound();
    d.Time += 1;
    ScriptTimerSequence = 0;
    ServiceMessageArea();
    endGameTickStep = 0;
    ReturnFromRoutine();
}

// Plays the victory, alternating ticks that let the world move and be drawn with plain waits. It
// sets GameWon first, so the EndGame call at its end takes the winning branch.
void EndGameSequence() {
    for (;;) {
        // Looked up again on each turn of the loop, because the timers run between steps can move
        // or remove the group. An address kept from an earlier entry might be stale.
        uint8_t* lord = GroupRecordAt(q.targetX, q.targetY);
        switch (EndSequenceStep) {
            case kEndSequenceStart:
                d.GameWon = 1;
                ShowHideInventory(4);
                EndButtonFlash();
                d.Party.Trailer.MagicLight = 200;
                ComputeLightLevel();
                d.Party.Trailer.PartyShield = 100;
                d.Party.Trailer.SpellShield = 100;
                d.Party.Trailer.FireShield = 100;
                for (int i = 0; i < d.ChampionCount; ++i) ChampionAt(i)->flags |= 0xFF80;
                Tick(kEndSequenceHoldLord);
                return;

            case kEndSequenceHoldLord: {
                // The target is the square the party faces. The lookup at the top used the old
                // target, so it is repeated here.
                q.targetX = d.PartyX + DatabaseGameTables.dx[d.PartyFacing & 3];
                q.targetY = d.PartyY + DatabaseGameTables.dy[d.PartyFacing & 3];
                lord = GroupRecordAt(q.targetX, q.targetY);
                if (lord != nullptr) {
                    WriteLE16(lord + 6, 10000);
                    SetMonsterGroupPositions(lord, 255, d.CurrentLevel, 0);
                    // Every member faces the party.
                    SetMonsterGroupFacing(lord,
                                          static_cast<uint8_t>(((d.PartyFacing + 2) & 3) * 0x55),
                                          d.CurrentLevel, 0);
                }
                for (int k = 0; k < 2; ++k) {
                    int32_t x = k == 0 ? d.PartyX : q.targetX, y = k == 0 ? d.PartyY : q.targetY;
                    if (!OnLevel(x, y)) continue;
                    for (RN o = GetFirstObject(x, y); o != RNeof && o != RNnul;) {
                        // Read before the removal, which takes the object out of the list being
                        // walked.
                        RN next = GetNextObject(o);
                        const uint8_t* cloud =
                            GetRecordType(o) == DBCloud ? GetRecordAddress(o) : nullptr;
                        if (cloud != nullptr && (ReadLE16(cloud + 2) & 0x7F) == kFluxcageKind)
                            RemoveObjectFromCell(o, x, y);
                        o = next;
                    }
                }
                q.strength = 55;
                ExplodeAtTarget(kExplosionA, q.strength);
                Tick(kEndSequenceFirstBlasts);
                return;
            }

            case kEndSequenceFirstBlasts:
                Wait(kEndSequenceFirstBlastWaited, kSequenceWait);
                return;

            case kEndSequenceFirstBlastWaited:
                // The blasts grow by 40: 55, 95, 135, 175, 215 and 255 make six, and 295 ends the
                // series. The second series, with the other explosion, runs through the same
                // numbers.
                q.strength += 40;
                if (q.strength < 256) {
                    ExplodeAtTarget(kExplosionA, q.strength);
                    Tick(kEndSequenceFirstBlasts);
                    return;
                }
                RequestSound(kFuseSound, q.targetX, q.targetY, 1);
                SetCreatureType(lord, kLordFirstForm);
                Tick(kEndSequenceFirstForm);
                return;

            case kEndSequenceFirstForm:
                q.strength = 55;
                Wait(kEndSequenceSecondBlast, kSequenceWait);
                return;

            case kEndSequenceSecondBlast:
                ExplodeAtTarget(kExplosionB, q.strength);
                Tick(kEndSequenceSecondBlasts);
                return;

            case kEndSequenceSecondBlasts:
                Wait(kEndSequenceSecondBlastWaited, kSequenceWait);
                return;

            case kEndSequenceSecondBlastWaited:
                q.strength += 40;
                if (q.strength < 256) {
                    EndSequenceStep = kEndSequenceSecondBlast;
                    continue;
                }
                // Sets up three rounds of four changes of form. Each change is followed by
                // flickerP - 1 ticks with waits, so the rounds pause 2, 1 and 0 times and the
                // flicker speeds up.
                q.flickerP = 3;
                q.flickerN = 4;
                EndSequenceStep = kEndSequenceFlicker;
                continue;

            case kEndSequenceFlicker:
                RequestSound(kFuseSound, q.targetX, q.targetY, 1);
                // The count runs 4, 3, 2, 1, so the forms alternate 23, 25, 23, 25 and each round
                // ends in the first new form.
                SetCreatureType(lord, (q.flickerN & 1) ? kLordFirstForm : kLordQarven);
                q.flickerWaits = q.flickerP - 1;
                EndSequenceStep = kEndSequenceFlickerWaits;
                continue;

            case kEndSequenceFlickerWaits:
                if (q.flickerWaits > 0) {
                    --q.flickerWaits;
                    Tick(kEndSequenceFlickerTicked);
                    return;
                }
                if (--q.flickerN >= 1) {
                    EndSequenceStep = kEndSequenceFlicker;
                    continue;
                }
                if (--q.flickerP >= 1) {
                    q.flickerN = 4;
                    EndSequenceStep = kEndSequenceFlicker;
                    continue;
                }
                Tick(kEndSequenceFlickerDone);
                return;

            case kEndSequenceFlickerTicked:
                Wait(kEndSequenceFlickerWaits, kSequenceWait);
                return;

            case kEndSequenceFlickerDone:
                Wait(kEndSequenceLastBlastA, 25);
                return;

            case kEndSequenceLastBlastA:
                ExplodeAtTarget(kExplosionA, 255);
                Tick(kEndSequenceLastBlastATicked);
                return;

            case kEndSequenceLastBlastATicked:
                Wait(kEndSequenceLastBlastB, 50);
                return;

            case kEndSequenceLastBlastB:
                ExplodeAtTarget(kExplosionB, 255);
                Tick(kEndSequenceLastBlastBTicked);
                return;

            case kEndSequenceLastBlastBTicked:
                Wait(kEndSequenceLastForm, 50);
                return;

            case kEndSequenceLastForm:
                SetCreatureType(lord, kLordLastForm);
                Tick(kEndSequenceLastFormTicked);
                return;

            case kEndSequenceLastFormTicked:
                Wait(kEndSequenceEndingView, kSequenceWait);
                return;

            case kEndSequenceEndingView:
                EndingViewShown = 1;
                Tick(kEndSequenceEndingViewTicked);
                return;

            case kEndSequenceEndingViewTicked:
                Wait(kEndSequenceOthersDie, kSequenceWait);
                return;

            case kEndSequenceOthersDie:
                for (int32_t x = 0; x < d.CurrentLevelWidth; ++x)
                    for (int32_t y = 0; y < d.CurrentLevelHeight; ++y) {
                        // Clears the level of every group but the one on the target square. Each
                        // kill is counted while the group still exists, then the group is deleted.
                        if ((x == q.targetX && y == q.targetY) || !HoldsGroup(x, y)) continue;
                        uint8_t event[kMonsterEventBytes] = {};
                        InitMonsterEventRecord(event, 2, -1);
                        CountMonsterKill(x, y, event, -1);
                        DeleteMonster(x, y, nullptr);
                    }
                Tick(kEndSequenceOthersDead);
                return;

            case kEndSequenceOthersDead:
                Wait(kEndSequenceCollectTexts, kSequenceWait);
                return;

            // The closing texts lie on square (0, 0) of the current level. At most 8 are taken,
            // the size of q.texts.
            case kEndSequenceCollectTexts:
                q.textCount = 0;
                if (OnLevel(0, 0)) {
                    int guard = 0;
                    for (RN o = GetFirstObject(0, 0);
                         o != RNeof && o != RNnul && q.textCount < kMaxEndingTexts && guard < 4096;
                         o = GetNextObject(o), ++guard)
                        if (GetRecordType(o) == DBText) q.texts[q.textCount++] = o;
                }
                q.letter = 0;
                EndSequenceStep = kEndSequenceNextText;
                continue;

            case kEndSequenceNextText:
                // Prints the texts in the order of their marker letters, not of the list. The
                // first letter not found ends them: with markers A, B and D, the texts A and B
                // appear and then THE END.
                if (q.letter < q.textCount && PrintEndingText(static_cast<char>('A' + q.letter))) {
                    Tick(kEndSequenceTextTicked);
                    return;
                }
                PrintItem562Text();
                PrintMessageText(15, "THE END.");
                PrintItem562Text();
                Wait(kEndSequenceTheEnd, 600);
                return;

            case kEndSequenceTextTicked:
                ++q.letter;
                Wait(kEndSequenceNextText, 780);
                return;

            case kEndSequenceTheEnd:
                // Must be cleared before EndGame is called, since EndGame reads it to decide on an
                // offer of restart.
                d.RestartAllowed = 0;
                EndSequenceStep = kEndSequenceEnded;
                CallRoutine1(kEndGameRoutine, 1);
                return;

            case kEndSequenceEnded:
            default:
                EndSequenceStep = kEndSequenceStart;
                ReturnFromRoutine();
                return;
        }
    }
}

// How to Win: the important items still to find.

namespace {

// A place in absolute coordinates, level offsets included, where an important item may lie without
// being reported. The flags let a caller exclude places through the mask of IsAllowedItemPlace.
struct AllowedPlace {
    int8_t level, x, y, flags;
};
constexpr AllowedPlace kAllowedItemPlaces[38] = {
    {9, 31, 36, 0}, {7, 9, 26, 0},  {7, 14, 34, 0}, {5, 14, 25, 1}, {5, 15, 25, 1}, {5, 15, 26, 1},
    {5, 15, 27, 1}, {5, 15, 28, 1}, {5, 16, 24, 1}, {5, 16, 25, 1}, {5, 16, 26, 1}, {5, 16, 27, 1},
    {5, 16, 28, 1}, {5, 16, 29, 1}, {5, 17, 24, 1}, {5, 17, 25, 1}, {5, 17, 26, 1}, {5, 17, 28, 1},
    {5, 17, 29, 1}, {5, 18, 24, 1}, {5, 18, 25, 1}, {5, 18, 26, 1}, {5, 18, 27, 1}, {5, 18, 28, 1},
    {5, 19, 24, 1}, {5, 19, 27, 1}, {5, 20, 24, 1}, {5, 20, 25, 1}, {6, 21, 30, 0}, {6, 22, 29, 0},
    {6, 22, 30, 0}, {6, 22, 31, 0}, {6, 23, 30, 0}, {0, 17, 18, 0}, {0, 17, 19, 0}, {0, 17, 20, 0},
    {0, 17, 21, 0}, {0, 17, 40, 0},
};
constexpr int kQorviteKind = 47;
constexpr int kSlotCount = 30;
constexpr int kListGuard = 4096;  // objects followed in one list at most

const char* WinConditionsText =
    "1-All important items must be either in\n     your possession or stored in the\n     room "
    "around 05(17,26)\n2-You must be standing in front of the Ashmaw pit\n3-You must have four "
    "qorvite in your possession";

// The word at offset 2, used in two ways: as kind and flag bits for items, and as the first
// contained object for chests and groups.
uint16_t Word1(RN rn) {
    const uint8_t* r = GetRecordAddress(rn);
    return r == nullptr ? 0 : ReadLE16(r + 2);
}
std::string ObjectName(RN rn) {
    int icon = GetObjectIconNumber(rn);
    if (icon < 0 || icon >= kInterfaceTextCount || d.InterfaceTexts[icon] == nullptr) return "";
    return d.InterfaceTexts[icon];
}
bool IsQorvite(RN rn) {
    return GetRecordType(rn) == DBMisc && (Word1(rn) & 0x7F) == kQorviteKind;
}
bool Ends(RN rn) {
    return rn == RNeof || rn == RNnul;
}

// The description of an object by its record type; 0 when not listed, else 1 (an item), 2 (a
// group: list what it carries) or 3 (a chest: list its contents). `placed` applies the place
// test (level, x, y absolute) and the pass.
int Describe(std::string* text, RN object, int pass, bool placed, int level, int x, int y,
             bool listAll) {
    int type = GetRecordType(object);
    const uint16_t w = Word1(object);
    auto allowed = [&](int mask) {
        return placed && IsAllowedItemPlace(level, x, y, mask, listAll);
    };
    // Placed objects are split between the passes: pass 2 takes the groups and pass 1 everything
    // else, so no object is listed twice. Carried objects skip this test.
    if (placed && (type == DBMonsterGroup) != (pass == 2)) return 0;
    char buffer[16];
    switch (type) {
        case DBDoor:
        case DBTeleporter:
        case DBText:
        case DBActuator:
        case DBMissile:
        case DBCloud:
            return 0;
        case DBMonsterGroup: {
            const uint8_t* r = GetRecordAddress(object);
            int creature = r == nullptr ? 0 : r[4] & 0x1F;
            // The lord himself is not reported when he stands in the dungeon, and neither then are
            // the things he carries.
            if (allowed(2) || (placed && creature == kLordQarven)) return 0;
            *text = HostHook.monsterTypeName(creature);
            return placed ? 2 : 1;
        }
        case DBWeapon:
            // Weapons, clothing and misc items count only with bit 0x80 set in the word, potions
            // only with 0x8000. Scrolls and chests need no such mark.
            if (allowed(0) || !(w & 0x80) || (w & 0x7F) == 24 || (w & 0x7F) == 30) return 0;
            *text = ObjectName(object) + " ";
            return 1;
        case DBClothing:
            if (allowed(0) || !(w & 0x80)) return 0;
            *text = ObjectName(object);
            return 1;
        case DBScroll:
            if (allowed(0)) return 0;
            *text = "Scroll";
            return 1;
        case DBPotion:
            if (allowed(0) || !(w & 0x8000)) return 0;
            *text = ObjectName(object);
            return 1;
        case DBChest:
            if (allowed(0)) return 0;
            *text = " CHEST";
            // A carried chest gives 1 and not 3, so its contents are not listed; HowToWin opens
            // containers only one level deep.
            return placed ? 3 : 1;
        case DBMisc: {
            const uint8_t* r = GetRecordAddress(object);
            int kind = w & 0x7F;
            if (allowed(0) || !(w & 0x80) || kind == 25 || kind == 31 || kind == 32 || kind == 35 ||
                kind == 36 || r == nullptr || ReadRN(r) == RNnul)
                return 0;
            *text = ObjectName(object);
            return 1;
        }
        default:
            std::snprintf(buffer, sizeof buffer, " %04x", object);
            *text = buffer;
            return 1;
    }
}

}  // namespace

// A place counts when none of its flags is in `mask`: mask 0 accepts the whole table, mask 1 would
// leave out the places with flag 1. With `listAll` no place counts, so nothing is hidden because
// of where it lies.
bool IsAllowedItemPlace(int32_t level, int32_t x, int32_t y, int32_t mask, bool listAll) {
    if (listAll) return false;
    for (const AllowedPlace& p : kAllowedItemPlaces)
        if (p.level == level && p.x == x && p.y == y && (p.flags & mask) == 0) return true;
    return false;
}

int32_t DescribeImportantObject(int32_t pass, std::string* text, RN object, int32_t level,
                                int32_t x, int32_t y, bool listAll) {
    return Describe(text, object, pass, true, level, x, y, listAll);
}

int32_t DescribeCarriedObject(std::string* text, RN object) {
    return Describe(text, object, 0, false, 0, 0, 0, false);
}

// Mode 0 shows the conditions, tests them and lists the items still lying elsewhere, or
// congratulates when nothing is left to report. Any other mode gives a plain list that includes
// the allowed places. Scrambled games are refused at the start.
void HowToWin(int32_t mode) {
    if (ScrambledGame) {
        HostHook.refuseEncryptedDungeon();
        return;
    }
    const bool listAll = mode != 0;
    std::string lines;
    auto addLine = [&](const std::string& line) { lines += line + "\r\n"; };
    if (mode == 0) {
        ShowMessageBox(WinConditionsText, "How to Win", MB_FLAG_OK);
        // The pit test compares absolute position (20, 38) on level 0 with the party's
        // level-relative one, hence the subtracted offsets. The level count is checked first so
        // that level 0 exists when its offsets are read.
        if (!(d.PartyLevel == 0 && NumberOfLevels() > 0 && d.PartyX == 20 - LevelXOffset(0) &&
              d.PartyY == 38 - LevelYOffset(0)))
            addLine("You are not in front of Ashmaw Pit!");
    }
    int qorvite = 0;
    for (int i = 0; i < d.ChampionCount && i < 4; ++i)
        for (int s = 0; s < kSlotCount; ++s) {
            RN held = ChampionAt(i)->slots[s];
            if (Ends(held)) continue;
            qorvite += IsQorvite(held);
            // Qorvite in a chest held in a slot counts too. Chests inside that chest are not
            // opened.
            if (GetRecordType(held) != DBChest) continue;
            int guard = 0;
            for (RN o = static_cast<RN>(Word1(held)); !Ends(o) && guard < kListGuard;
                 o = GetNextObject(o), ++guard)
                qorvite += IsQorvite(o);
        }
    if (mode == 0 && qorvite != 4) addLine("You do not have the four Qorvite!");

    // The scan changes the current level to read each map, so the old one must be restored before
    // play goes on. Levels run from the highest number down, all loose objects first and then all
    // groups.
    const int saved = d.CurrentLevel;
    for (int pass = 1; pass <= 2; ++pass)
        for (int level = NumberOfLevels() - 1; level >= 0; --level) {
            SetCurrentLevel(level);
            for (int x = 0; x < d.CurrentLevelWidth; ++x)
                for (int y = 0; y < d.CurrentLevelHeight; ++y) {
                    // The table of allowed places and the printed positions use absolute
                    // coordinates, while the square lists are read with level-relative ones.
                    const int ax = x + LevelXOffset(level), ay = y + LevelYOffset(level);
                    int guard = 0;
                    for (RN o = GetFirstObject(x, y); !Ends(o) && guard < kListGuard;
                         o = GetNextObject(o), ++guard) {
                        std::string text;
                        int32_t r = DescribeImportantObject(pass, &text, o, level, ax, ay, listAll);
                        if (r == 0) continue;
                        char place[16] = {};
                        HostHook.formatLevelPosition(place, level, ax, ay);
                        char position[8];
                        std::snprintf(position, sizeof position, "%d", GetObjectPosition(o));
                        addLine(std::string(place) + position + " " + text);
                        // Groups and chests hold their contents as a list that starts at the word
                        // at offset 2. Each thing found is indented under its holder, without a
                        // test of the place.
                        if (r != 2 && r != 3) continue;
                        int inner = 0;
                        for (RN c = static_cast<RN>(Word1(o)); !Ends(c) && inner < kListGuard;
                             c = GetNextObject(c), ++inner) {
                            std::string carried;
                            if (DescribeCarriedObject(&carried, c) != 0) addLine("  " + carried);
                        }
                    }
                }
        }
    RestoreCurrentLevel(saved);
    if (!lines.empty()) {
        char* text = lines.data();
        HostHook.showTextDialog(&text);
    } else if (mode == 0) {
        ShowMessageBox("*** CONGRATULATIONS ****", "You Win", MB_FLAG_OK);
    }
}

// Must run before these routines are called by number; it is what ties the numbers used in this
// code to the methods.
void BindEndGameRoutines() {
    BindRoutine(kEndGameRoutine, EndGameEntry);
    BindRoutine(kAttemptFuseRoutine, AttemptFuseEntry);
    BindRoutine(kEndGameSequenceRoutine, EndGameSequenceEntry);
    BindRoutine(kEndGameTickRoutine, EndGameTickEntry);
}

// Sends every step variable back to its start and drops the pictures. Without it, a game begun
// while a sequence was waiting would resume that sequence in the middle.
void ResetEndGame() {
    EndGameStep = kEndGameStart;
    EndGameCounter = 0;
    e = EndGameData{};
    AttemptFuseStep = kAttemptFuseStart;
    EndSequenceStep = kEndSequenceStart;
    EndingViewShown = 0;
    q = EndSequenceData{};
    endGameTickStep = 0;
}
