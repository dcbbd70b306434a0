// The record log's and the playback reader's view of the rest of the program: the runtime's
// own state directly, the game's through the replay hooks.
#include "runtime/detail/replay_links.h"

#include "runtime/hooks.h"
#include "runtime/options.h"
#include "runtime/vbl.h"

// Gives a reference to the game's own clock, so a caller can set the time as well as read it.
// GameHook.time must point at it before the first call.
uint32_t& LinkTime() {
    return *GameHook.time;
}
uint32_t& LinkRandomNumber() {
    return *GameHook.randomNumber;
}
// The hook must be installed before this is called; the same holds for the other functions here
// that go through ReplayHook.
bool LinkGameRunning() {
    return ReplayHook.gameRunning();
}
int32_t LinkSpeedIndex() {
    return GameSpeedIndex;
}
uint32_t LinkGraphicsDigest() {
    return ReplayHook.graphicsDigest();
}
uint32_t LinkExtraGraphicsDigest() {
    return ReplayHook.extraGraphicsDigest();
}

void LinkSetVBLMultiplier(int32_t value) {
    VBLMultiplier = value;
}
// The conversion wraps a negative value to a very large one: -1 becomes 4294967295.
void LinkSetQuickPlayUntil(int32_t value) {
    QuickPlayUntil = static_cast<uint32_t>(value);
}
void LinkSetExtraTicks(int32_t value) {
    ExtraTicks = value;
}
void LinkSetAutoEnlarge(int32_t value) {
    ReplayHook.setAutoEnlarge(value);
}
void LinkSetSoundOff(int32_t value) {
    ReplayHook.setSoundOff(value);
}
void LinkSetKXRules(bool on) {
    ReplayHook.setKXRules(on);
}
// Any nonzero option value counts as on.
bool LinkRepeatOption() {
    return RepeatOption != 0;
}
const char* LinkPlaybackFileName() {
    return PlaybackFileName;
}

void LinkSetSmartDiscardTraceFile(FILE* file) {
    ReplayHook.setSmartDiscardTraceFile(file);
}
void LinkHideMouseCursor(int32_t reason) {
    ReplayHook.hideMouseCursor(reason);
}
void LinkShowMouseCursor() {
    ReplayHook.showMouseCursor();
}
void LinkReleaseMouseButtons() {
    ReplayHook.releaseMouseButtons();
}
void LinkResynchronise(bool restart) {
    ReplayHook.resynchronise(restart);
}
