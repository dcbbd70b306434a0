// The menu bar, its check marks and enabling, and the translation of menu commands.
#include "host/menus.h"

#include "host/dispatcher.h"

// Builds a new list at each call. The command beside each title is the one InitMenuPopupMarks
// switches on, and the item identifiers are those TranslateMenuCommand takes. The "-" entries
// carry identifier 0, which is translated to Nothing.
std::vector<PlatformMenuPopup> MenuBarDefinition() {
    return {
        {"Tools",
         IDB_TOOLS,
         {{"About", IDM_ABOUT},
          {"&Game Version", IDM_GAME_VERSION},
          {"&Hide Task Bar", IDM_HIDE_TASK_BAR},
          {"&Overlap Text", IDM_OVERLAP_TEXT}}},
        {"File", IDB_FILE, {{"Exit", IDM_EXIT}}},
        {"Misc",
         IDB_MISC,
         {{"&Record", IDM_RECORD},
          {"&Playback", IDM_PLAYBACK},
          {"&KX Rules", IDM_KX_RULES},
          {"&Quick Play", IDM_QUICK_PLAY},
          {"-", 0},
          {"&Items Remaining", IDM_ITEMS_REMAINING},
          {"&Non-QVF items", IDM_NON_QVF_ITEMS}}},
        {"Spd",
         IDB_SPEED,
         {{"&Glacial", IDM_GLACIAL},
          {"&Molasses", IDM_MOLASSES},
          {"&Very Slow", IDM_VERY_SLOW},
          {"Slow", IDM_SLOW},
          {"&Normal", IDM_NORMAL},
          {"&Fast", IDM_FAST},
          {"&Quick", IDM_QUICK},
          {"-", 0},
          {"&Player Clock", IDM_PLAYER_CLOCK},
          {"&Extra Ticks", IDM_EXTRA_TICKS}}},
        {"Vol",
         IDB_VOLUME,
         {{"&Full", IDM_VOLUME_FULL},
          {"&Half", IDM_VOLUME_HALF},
          {"&Quarter", IDM_VOLUME_QUARTER},
          {"&Eighth", IDM_VOLUME_EIGHTH},
          {"&Off", IDM_VOLUME_OFF}}},
    };
}

namespace {

// Appends a check mark or its removal; an item that is off gets a mark too, so a check left from
// an earlier opening goes away.
void Check(std::vector<MenuMark>* marks, int32_t id, bool on) {
    marks->push_back({id, false, on});
}
void Enable(std::vector<MenuMark>* marks, int32_t id, bool on) {
    marks->push_back({id, true, on});
}

// Appends nine marks. Record, Playback and Quick Play each get two, one for enabling and one for
// the check.
void MiscMarks(const MenuState& s, std::vector<MenuMark>* marks) {
    Check(marks, IDM_KX_RULES, s.kxRules);
    Enable(marks, IDM_PLAYBACK, s.recordPlaybackAllowed);
    Enable(marks, IDM_RECORD, s.recordPlaybackAllowed);
    Enable(marks, IDM_ITEMS_REMAINING, s.itemsRemainingEnabled);
    Enable(marks, IDM_NON_QVF_ITEMS, s.itemsRemainingEnabled);
    Check(marks, IDM_PLAYBACK, s.playbackRunning);
    Check(marks, IDM_RECORD, s.recordRequested);
    // Quick Play can be chosen only while a playback runs, the same condition TranslateMenuCommand
    // tests before it gives a command.
    Enable(marks, IDM_QUICK_PLAY, s.playbackRunning);
    Check(marks, IDM_QUICK_PLAY, s.quickPlayUntil != 0);
}

void VolumeMarks(const MenuState& s, std::vector<MenuMark>* marks) {
    // Relies on the five volume identifiers being consecutive: index 2 checks 40021 + 2 = 40023,
    // Quarter, and unchecks the other four. An index outside 0 to 4 unchecks all five.
    for (int i = 0; i < 5; ++i) Check(marks, IDM_VOLUME_FULL + i, s.volumeIndex == i);
}

}  // namespace

// Marks are appended to the caller's list, which is not cleared first.
bool InitMenuPopupMarks(int32_t buttonCommand, const MenuState& state,
                        std::vector<MenuMark>* marks) {
    switch (buttonCommand) {
        case IDB_TOOLS:
            Check(marks, IDM_HIDE_TASK_BAR, state.taskBarHidden);
            Check(marks, IDM_OVERLAP_TEXT, state.overlappedText);
            MiscMarks(state, marks);
            return false;
        case IDB_MISC:
            MiscMarks(state, marks);
            return false;
        case IDB_SPEED:
            // The speeds work like the volumes: index 4 checks 40030 + 4 = 40034, Normal.
            for (int i = 0; i < 7; ++i) Check(marks, IDM_GLACIAL + i, state.speedIndex == i);
            Check(marks, IDM_PLAYER_CLOCK, state.playerClock);
            Check(marks, IDM_EXTRA_TICKS, state.extraTicks);
            VolumeMarks(state, marks);
            return true;
        case IDB_VOLUME:
            VolumeMarks(state, marks);
            return true;
        // The File popup ends here as well, with no marks added.
        default:
            return true;
    }
}

// Only describes what the command does; neither the state nor the menu is changed here, so the
// caller has to carry out the result.
MenuCommandResult TranslateMenuCommand(int32_t id, const MenuState& state) {
    auto command = [](int32_t subcode, int32_t value) {
        return MenuCommandResult{MenuAction::Command, subcode, value};
    };
    // The identifier's distance from the first speed is the speed index: Quick gives 40036 - 40030
    // = 6. Player Clock, 40037, lies just past the range, so a speed added at the end would
    // collide with it.
    if (id >= IDM_GLACIAL && id <= IDM_QUICK) return command(UIC_GAME_SPEED, id - IDM_GLACIAL);
    // Likewise Off gives 40025 - 40021 = 4, and Game Version follows directly at 40026.
    if (id >= IDM_VOLUME_FULL && id <= IDM_VOLUME_OFF) {
        return command(UIC_VOLUME, id - IDM_VOLUME_FULL);
    }
    switch (id) {
        case 0:
            return {MenuAction::Nothing, 0, 0};
        case IDM_CLOSE:
            return {MenuAction::Close, 0, 0};
        case IDM_ABOUT:
            return {MenuAction::About, 0, 0};
        case IDM_EXIT:
            return {MenuAction::Exit, 0, 0};
        case IDM_HIDE_TASK_BAR:
            return {MenuAction::ToggleTaskBar, 0, 0};
        case IDM_OVERLAP_TEXT:
            return {MenuAction::ToggleOverlap, 0, 0};
        case IDM_GAME_VERSION:
            return {MenuAction::GameVersion, 0, 0};
        case IDM_RECORD:
            // The value is the state wanted next, the opposite of the present one: 0 when a
            // recording is already requested, otherwise 1. Playback and Quick Play follow the same
            // pattern.
            return command(UIC_RECORD, state.recordRequested ? 0 : 1);
        case IDM_PLAYBACK:
            return command(UIC_PLAYBACK, state.playbackRunning ? 0 : 1);
        case IDM_KX_RULES:
            // Unlike Record, this command carries no wanted state: the value is 0 whether or not
            // the rules are on.
            return command(UIC_KX_RULES, 0);
        case IDM_QUICK_PLAY:
            // Without a playback the command is swallowed as Nothing instead of going on to
            // default processing.
            if (!state.playbackRunning) return {MenuAction::Nothing, 0, 0};
            return command(UIC_QUICK_PLAY, state.quickPlayUntil != 0 ? 0 : 1);
        case IDM_ITEMS_REMAINING:
            return command(UIC_ITEMS_REMAINING, 0);
        case IDM_NON_QVF_ITEMS:
            return command(UIC_NON_QVF_ITEMS, 0);
        case IDM_PLAYER_CLOCK:
            return command(UIC_PLAYER_CLOCK, 0);
        case IDM_EXTRA_TICKS:
            return command(UIC_EXTRA_TICKS, 0);
        default:
            return {MenuAction::Default, 0, 0};
    }
}
