// The display modes: what the screen shows, as the game tells the presentation through
// DisplayMode (host/presentation.h), which chooses the visible screen regions from it. The
// values are fixed; any other value shows the full screen centred, as kDisplayModeNone does.
#pragma once

#include <cstdint>

enum DisplayModeCode : int32_t {
    kDisplayModeNone = 0,                 // at start
    kDisplayModeTitle = 1,                // the title picture zooms in
    kDisplayModeDialogOnClearScreen = 2,  // the game dialog box on a cleared screen
    kDisplayModeDialogOverScreen = 3,     // the game dialog box over the current screen
    kDisplayModePlay = 4,                 // the dungeon view
    kDisplayModeDeadScreen = 5,           // the end-of-game screen of a dead party
    kDisplayModeTimedPicture = 6,         // a timed full-screen picture
    kDisplayModeHallOfFame = 7,           // the end-of-game screen of a won game
    kDisplayModeEntrance = 8,             // the entrance screen
    kDisplayModeInventory = 9,            // a champion's inventory
    kDisplayModeFrozen = 10,              // the game is frozen
    kDisplayModeSleep = 11,               // the party sleeps
    kDisplayModeUtility = 12,             // the new-adventure utility's whole screen
};
