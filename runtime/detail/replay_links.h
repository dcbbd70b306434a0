// What the record log and the playback reader read and change in the rest of the program,
// gathered in one place so that the two stay independent of how the rest is laid out.
#pragma once

#include <cstdint>
#include <cstdio>

uint32_t& LinkTime();
uint32_t& LinkRandomNumber();
bool LinkGameRunning();
int32_t LinkSpeedIndex();
uint32_t LinkGraphicsDigest();
uint32_t LinkExtraGraphicsDigest();

void LinkSetVBLMultiplier(int32_t value);
void LinkSetQuickPlayUntil(int32_t value);
void LinkSetExtraTicks(int32_t value);
void LinkSetAutoEnlarge(int32_t value);
void LinkSetSoundOff(int32_t value);
void LinkSetKXRules(bool on);
bool LinkRepeatOption();
const char* LinkPlaybackFileName();

void LinkSetSmartDiscardTraceFile(FILE* file);
void LinkHideMouseCursor(int32_t reason);
void LinkShowMouseCursor();
void LinkReleaseMouseButtons();
// The resynchronisation of a replay: groups deactivated and reactivated, loose objects
// discarded, and (restart form only) the action area cleared.
void LinkResynchronise(bool restart);
