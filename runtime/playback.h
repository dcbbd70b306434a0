// The playback reader: a record log read back and replayed.
#pragma once

#include <cstdint>

void SetPlayback(bool on);
bool PlaybackFileIsOpen();
extern int32_t OlderPlayfileVersion;
