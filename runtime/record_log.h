// The record log: every player command written with the game time and the generator state.
#pragma once

#include <cstdint>

void SetRecording(bool on);
bool RecordingActive();
void RecordTextLine(const char* text);
void DropQueuedRecordLines();
void RecordEvent(uint32_t randomState, int32_t x, int32_t y, int32_t command);

extern int32_t RecordRequested;  // the record-requested flag of the "&Record" menu item
extern int32_t RecordOff;        // the record-off flag
