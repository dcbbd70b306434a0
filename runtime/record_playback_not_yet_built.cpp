// Placeholders until the record log and the playback reader are built.
#include "runtime/playback.h"
#include "runtime/record_log.h"

int32_t RecordRequested = 0;
int32_t RecordOff = 0;
int32_t OlderPlayfileVersion = 0;

void SetRecording(bool) {}
bool RecordingActive() { return false; }
void RecordTextLine(const char*) {}
void DropQueuedRecordLines() {}
void RecordEvent(uint32_t, int32_t, int32_t, int32_t) {}
void SetPlayback(bool) {}
bool PlaybackFileIsOpen() { return false; }
