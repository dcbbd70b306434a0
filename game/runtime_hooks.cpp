// The game's routines and words that the runtime reaches through its hook tables.
#include "game/runtime_hooks.h"

#include "dungeon/extended_features.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/switches.h"
#include "game/action_area.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/mouse_switches.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/smart_discard.h"
#include "render/extra_graphics.h"
#include "render/graphics_file.h"
#include "render/portraits.h"
#include "render/sound.h"
#include "runtime/hooks.h"

namespace {

// A function and not a copied value, so the replay side gets the word as it stands at the moment
// of asking.
bool GameRunning() {
    return d.GameRunning != 0;
}
uint32_t ComputedGraphicsDigest() {
    return graphicsIndex.computedDigest[0];
}
// The overlay that a dungeon or saved game names in its Extended Features block.
void SelectExtendedFeaturesOverlay(int32_t overlay, const int32_t placement[4]) {
    SelectOverlay(overlay, placement[0], placement[1], placement[2], placement[3]);
}
// The digest routine fills two words, and only the first is passed on, as with the main graphics
// digest.
uint32_t ComputedExtraGraphicsDigest() {
    uint32_t first, second;
    ExtraGraphicsFileDigest(&first, &second);
    return first;
}
// Keeps the low eight bits of the value, unlike SetSoundOff below, which reduces any nonzero value
// to 1.
void SetAutoEnlarge(int32_t value) {
    AutoEnlarge = static_cast<uint8_t>(value);
}
void SetSoundOff(int32_t value) {
    SoundSilenced = static_cast<uint8_t>(value != 0);
}
void SetKXRules(bool on) {
    KXRules = on;
}
void ReleaseMouseButtons() {
    OnMouseSwitchAction(0, -1, -1);
}
// The groups are deactivated before those of the level are activated, so activation starts from
// none. On a restart an open action menu is dropped, and the area is marked dirty before it is
// drawn.
void Resynchronise(bool restart) {
    DeactivateAllGroups();
    ActivateLevelGroups();
    SmartDiscard(1);
    if (restart && d.ActionChampion != 0) {
        d.ActionChampion = 0;
        d.ActionAreaDirty = 1;
        DrawAttackOptions();
    }
}

}  // namespace

void BindGameHooks() {
    // Time and random number are bound by address, so the runtime shares the game's own words and
    // sees later changes. Copies would drift apart from the game after the first tick.
    GameHook.time = &d.Time;
    GameHook.randomNumber = &d.RandomNumber;
    GameHook.verticalBlank = DoVerticalBlank;
    GameHook.pointerSampled = SamplePointerPosition;
    GameHook.cellFlags = GetCellFlags;

    ReplayHook.gameRunning = GameRunning;
    ReplayHook.graphicsDigest = ComputedGraphicsDigest;
    ReplayHook.extraGraphicsDigest = ComputedExtraGraphicsDigest;

    ::ExtendedFeaturesOverlaySelector = SelectExtendedFeaturesOverlay;
    ReplayHook.setAutoEnlarge = SetAutoEnlarge;
    ReplayHook.setSoundOff = SetSoundOff;
    ReplayHook.setKXRules = SetKXRules;
    ReplayHook.setSmartDiscardTraceFile = SetSmartDiscardTraceFile;
    ReplayHook.hideMouseCursor = HideMouseCursor;
    ReplayHook.showMouseCursor = ShowMouseCursor;
    ReplayHook.releaseMouseButtons = ReleaseMouseButtons;
    ReplayHook.resynchronise = Resynchronise;
}
