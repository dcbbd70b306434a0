// The menu bar: its five popups with every item and command identifier, the check marks and
// enabling set when a popup opens, and what each menu command does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// Menu-bar buttons; a popup is named by its button's command when it opens.
enum MenuButtonCommand : int32_t {
    IDB_TOOLS = 40042,
    IDB_FILE = 40012,
    IDB_MISC = 40007,
    IDB_SPEED = 40027,
    IDB_VOLUME = 40018,
};

// Menu items.
enum MenuItemCommand : int32_t {
    IDM_CLOSE = 1,  // Ctrl+Q
    IDM_ABOUT = 40003,
    IDM_GAME_VERSION = 40026,
    IDM_HIDE_TASK_BAR = 40041,
    IDM_OVERLAP_TEXT = 40043,
    IDM_EXIT = 40014,
    IDM_RECORD = 40011,
    IDM_PLAYBACK = 40015,
    IDM_KX_RULES = 40016,
    IDM_QUICK_PLAY = 40017,
    IDM_ITEMS_REMAINING = 40039,
    IDM_NON_QVF_ITEMS = 40040,
    IDM_GLACIAL = 40030,  // the seven speeds are 40030..40036 in speed-index order
    IDM_MOLASSES = 40031,
    IDM_VERY_SLOW = 40032,
    IDM_SLOW = 40033,
    IDM_NORMAL = 40034,
    IDM_FAST = 40035,
    IDM_QUICK = 40036,
    IDM_PLAYER_CLOCK = 40037,
    IDM_EXTRA_TICKS = 40038,
    IDM_VOLUME_FULL = 40021,  // the five volumes are 40021..40025 in volume-index order
    IDM_VOLUME_HALF = 40022,
    IDM_VOLUME_QUARTER = 40023,
    IDM_VOLUME_EIGHTH = 40024,
    IDM_VOLUME_OFF = 40025,
};

// Menu bar 102, in button order.
std::vector<PlatformMenuPopup> MenuBarDefinition();

// Everything the check marks and enabling depend on.
struct MenuState {
    bool taskBarHidden = false;
    bool overlappedText = false;
    bool kxRules = false;
    bool recordPlaybackAllowed = false;
    bool itemsRemainingEnabled = false;
    bool playbackRunning = false;
    bool recordRequested = false;
    uint32_t quickPlayUntil = 0;
    int32_t speedIndex = 4;
    bool playerClock = false;
    bool extraTicks = true;
    int32_t volumeIndex = 0;
};

struct MenuMark {
    int32_t id;
    bool enableCall;  // true: EnableMenuItem, false: CheckMenuItem
    bool on;
};

// The marks a popup sets when it opens, in the order they are made. Returns true when the
// message then gets default processing (the Spd and Vol popups and unknown buttons).
bool InitMenuPopupMarks(int32_t buttonCommand, const MenuState& state,
                        std::vector<MenuMark>* marks);

// What a WM_COMMAND identifier does.
enum class MenuAction {
    Default,        // not a menu item of ours: default processing
    Nothing,        // handled, nothing to do (identifier 0, Quick Play without a playback)
    Close,          // Ctrl+Q: deactivate, then close the window
    About,          // run the about box
    Exit,           // post the quit message
    ToggleTaskBar,  // task-bar-hidden flag
    ToggleOverlap,  // overlapped-text flag, then RequestFullRepaint
    GameVersion,    // UIM_GAMEVERSION
    Command,        // UIM_COMMAND {subcode, value}
};
struct MenuCommandResult {
    MenuAction action = MenuAction::Default;
    int32_t subcode = 0;
    int32_t value = 0;
};
MenuCommandResult TranslateMenuCommand(int32_t id, const MenuState& state);
