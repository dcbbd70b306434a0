// The record log's and the playback reader's view of the rest of the program.
#include "runtime/detail/replay_links.h"

#include "dungeon/records.h"
#include "dungeon/switches.h"
#include "game/action_area.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "host/config.h"
#include "host/shell.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/smart_discard.h"
#include "render/graphics_file.h"
#include "render/sound.h"
#include "runtime/vbl.h"

uint32_t& LinkTime() {
    return d.Time;
}
uint32_t& LinkRandomNumber() {
    return d.RandomNumber;
}
bool LinkGameRunning() {
    return d.GameRunning != 0;
}
int32_t LinkSpeedIndex() {
    return GameSpeedIndex;
}
uint32_t LinkGraphicsDigest() {
    return graphicsIndex.computedDigest[0];
}
// STUB: answers 0: the extra graphics file is not read yet, so its identity is unknown
uint32_t LinkExtraGraphicsDigest() {
    return 0;
}

void LinkSetVBLMultiplier(int32_t value) {
    VBLMultiplier = value;
}
void LinkSetQuickPlayUntil(int32_t value) {
    QuickPlayUntil = static_cast<uint32_t>(value);
}
void LinkSetExtraTicks(int32_t value) {
    ExtraTicks = value;
}
void LinkSetAutoEnlarge(int32_t value) {
    AutoEnlarge = static_cast<uint8_t>(value);
}
void LinkSetSoundOff(int32_t value) {
    SoundSilenced = static_cast<uint8_t>(value != 0);
}
void LinkSetKXRules(bool on) {
    KXRules = on;
}
bool LinkRepeatOption() {
    return RepeatOption != 0;
}
const char* LinkPlaybackFileName() {
    return PlaybackFileName;
}

void LinkSetSmartDiscardTraceFile(FILE* file) {
    SetSmartDiscardTraceFile(file);
}
void LinkHideMouseCursor(int32_t reason) {
    HideMouseCursor(reason);
}
void LinkShowMouseCursor() {
    ShowMouseCursor();
}
void LinkReleaseMouseButtons() {
    OnMouseSwitchAction(0, -1, -1);
}
void LinkResynchronise(bool restart) {
    DeactivateAllGroups();
    ActivateLevelGroups();
    SmartDiscard(1);
    if (restart && d.ActionChampion != 0) {
        d.ActionChampion = 0;
        d.ActionAreaDirty = 1;
        DrawAttackOptions();
    }
}
