// The end of the game: the end-of-game screens with the restart offer, and the list of
// important items still to find.
#pragma once

#include <cstdint>
#include <string>

#include "dungeon/object_index.h"

// The "&Items Remaining" (mode 0: checks and explains) and "&Non-QVF items" (mode 1: lists
// every important item wherever it lies) checks.
void HowToWin(int32_t mode);
// True when (level, x, y), absolute, is a place where important items may be left and its flags
// have no bit in common with mask; always false with listAll.
bool IsAllowedItemPlace(int32_t level, int32_t x, int32_t y, int32_t mask, bool listAll);
// 0 when the object on (level, x, y) is not listed in this pass (1 items, 2 creature groups),
// else 1 (an item), 2 (a group: list what it carries) or 3 (a chest: list its contents), with
// its description in *text.
int32_t DescribeImportantObject(int32_t pass, std::string* text, RN object, int32_t level,
                                int32_t x, int32_t y, bool listAll);
// The same for an object carried by a group or lying in a chest, without a place test.
int32_t DescribeCarriedObject(std::string* text, RN object);

// Set when the player asked for a restart; the main step then returns.
extern uint8_t RestartRequest;

// Routine 80: the end-of-game screens. `final` is nonzero when the party died or won, 0 after
// a save and quit. Returns only after a chosen restart has been loaded, or with the REPEAT
// option after 2000 VBLs of a final wait (RestartRequest set); otherwise the last screen stays.
void EndGame(int32_t final);
// Paints a text of at most 51 characters on the screen with its letters A-Z as font codes 1-26.
void PaintEndScreenText(int32_t x, int32_t y, int32_t colour, const char* text);

// The steps of EndGame, each named for what it does or for the callee it follows.
enum EndGameState : int32_t {
    kEndGameStart = 0,             // pointer, lists, the death sound and its wait
    kEndGamePictures = 1,          // reads the pictures, starts the darkening
    kEndGameDarkening = 2,         // one darkening step a VBL
    kEndGameDarkened = 3,          // the main palette back
    kEndGameScreen = 4,            // the hall of fame, the dead screen or the end picture
    kEndGameHallOfFameShown = 5,   // after the fade to the hall of fame
    kEndGameDeadScreenShown = 6,   // after the fade to the dead screen
    kEndGameRestartBox = 7,        // the restart box, or the end picture
    kEndGameOfferStart = 8,        // the countdown of the offer starts
    kEndGameOfferPass = 9,         // one pass of the offer
    kEndGameRestartCleared = 10,   // after the fade to the dark colour: screen cleared
    kEndGameRestartFaded = 11,     // after the fade to view palette 0: the log, then the load
    kEndGameEndPicture = 12,       // draws the end picture
    kEndGameEndPictureShown = 13,  // after the fade to the end picture
    kEndGameDeadScreenAgain = 14,  // the dead screen again, offering the restart at once
    kEndGameOfferCommands = 15,    // after a dispatcher call
    kEndGameRestartLoaded = 16,    // after LoadGame
    kEndGameLogReopened = 17,      // after the dispatcher reset of a restart: a new log
    kEndGamePlayMenuDone = 18,     // after the play-or-dump menu: the game goes on
    kEndGamePictureWait = 19,      // waits for a key or a tap on the end picture
    kEndGameFinalWait = 20,        // the final wait after the end picture
    kEndGameOffer = 21,            // draws the offer
    kEndGameOfferDispatch = 22,    // after the dispatcher reset: one dispatcher call
    kEndGameOfferSaved = 23,       // after a save during the offer
    kEndGameHallOfFameWait = 24,   // the final wait after the hall of fame
};
// The step EndGame runs next, and the VBL counter of its waits (tests).
extern int32_t EndGameStep;
extern int32_t EndGameCounter;

// Item-562 offsets of the end screens' tables (16-bit words in memory order).
constexpr int kEndViewPalette0 = 1278;         // faded to before a restarted game is loaded
constexpr int kEndPicturePalette = 1502;       // the end picture's palette
constexpr int kHallPortraitRect = 1690;        // the first champion's portrait
constexpr int kHallFrameRect = 1698;           // the first champion's frame
constexpr int kRestartTextRect = 1706;         // cleared behind "RESTART THIS GAME"
constexpr int kRestartBoxRect = 1714;          // filled with colour 1 around it
constexpr int kDeadPictureRect = 1722;         // the dead picture on the dead screen
constexpr int kRestartZoneList = 1980;         // item 561: the restart zone (command 215)
constexpr int kDeadPictureBytes = 560;         // graphic 6, 40 bytes a line
constexpr int kHallFrameBytes = 1376;          // graphic 208, 32 bytes a line
constexpr int kEndPictureBufferBytes = 14208;  // the three pictures together
constexpr int kEndGameDeadPicture = 6;
constexpr int kEndGameFramePicture = 208;
constexpr int kEndGamePicture = 5;

// Routine 85: the Fuse action on (x, y) of the current level. Lord Qarven escapes to a free
// square one or two steps away unless fluxcages or walls hold him; then routine 14 runs.
void AttemptFuse(int32_t x, int32_t y);
// Routine 14: the closing animation, the ending texts of square (0, 0), then EndGame(1).
void EndGameSequence();
// Routine 60: one game tick without the party's commands.
void EndGameTick();

enum AttemptFuseState : int32_t {
    kAttemptFuseStart = 0,
    kAttemptFuseSequenceDone = 3,  // after routine 14
};
enum EndSequenceState : int32_t {
    kEndSequenceStart = 0,              // the party's state, then a tick
    kEndSequenceHoldLord = 1,           // the Lord held, the fluxcages gone, the first blast
    kEndSequenceFirstBlasts = 2,        // after a tick of the first blasts
    kEndSequenceFirstBlastWaited = 3,   // after its wait: the next, or the first form
    kEndSequenceFirstForm = 4,          // after the first form's tick
    kEndSequenceSecondBlast = 5,        // a blast of the second kind
    kEndSequenceSecondBlasts = 6,       // after its tick
    kEndSequenceSecondBlastWaited = 7,  // after its wait: the next, or the flicker
    kEndSequenceFlicker = 8,            // one change of form
    kEndSequenceFlickerWaits = 9,       // the ticks and waits between the changes
    kEndSequenceFlickerTicked = 10,     // after a tick of the flicker
    kEndSequenceFlickerDone = 11,       // after the flicker's last tick
    kEndSequenceLastBlastA = 12,        // after 25 VBLs
    kEndSequenceLastBlastATicked = 13,
    kEndSequenceLastBlastB = 14,  // after 50 VBLs
    kEndSequenceLastBlastBTicked = 15,
    kEndSequenceLastForm = 16,  // after 50 VBLs: the last form
    kEndSequenceLastFormTicked = 17,
    kEndSequenceEndingView = 18,  // the ending view
    kEndSequenceEndingViewTicked = 19,
    kEndSequenceOthersDie = 20,  // every other group of the level dies
    kEndSequenceOthersDead = 21,
    kEndSequenceCollectTexts = 22,  // the texts of square (0, 0)
    kEndSequenceNextText = 23,      // the text of the next letter, or "THE END."
    kEndSequenceTextTicked = 24,
    kEndSequenceTheEnd = 25,  // after 600 VBLs: EndGame(1)
    kEndSequenceEnded = 26,   // after EndGame
};
extern int32_t AttemptFuseStep;
extern int32_t EndSequenceStep;
// Set by the end sequence once the Lord has taken his last form (the ending view).
extern int16_t EndingViewShown;

// Routines 80, 85, 14 and 60 bound in the routine table.
void BindEndGameRoutines();
// The routine's state back to its start (tests).
void ResetEndGame();
