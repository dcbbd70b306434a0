// The playback reader: a record log, possibly shortened, read back so that the game replays
// the recorded commands at the recorded ticks. The generator state recorded with every event
// is checked against the game's own.
#pragma once

#include <cstdint>

#include "runtime/record_log.h"

struct PlaybackState {
    int32_t pendingTime = -1;  // -1 none; 0x7FFFFFFF after an end-of-replay line
    int32_t x = 0;
    int32_t y = 0;
    int32_t command = 0;
    int32_t lastEventTime = 0;
    int32_t drawCountAtLastEvent = 0;
    int32_t randomValue = 0;
    uint8_t atEndOfFile = 0;
    uint8_t stopRequested = 0;
    int16_t slot = -1;
    ~PlaybackState();
};

// A growing table of fixed-width entries of 32-bit values, appended to while a shortened
// playback file is read.
struct PlaybackTable {
    int32_t width = 0;
    int32_t* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    ~PlaybackTable();
};

constexpr int32_t kNeverDueTime = 0x7FFFFFFF;
constexpr int kPlaybackLineLength = 79;
constexpr int kPlaybackFirstLineLength = 198;

extern PlaybackState GlobalPlayback;
extern PlaybackTable PlaybackTableA;  // {table B index, random value}
extern PlaybackTable PlaybackTableB;  // {time delta, table C index}
extern PlaybackTable PlaybackTableC;  // {x, y, command}
extern uint8_t ReplayedEyeClick;
extern uint8_t GameFileCheck;
extern int32_t OlderPlayfileVersion;

void SetPlayback(bool on);
void OpenPlayfile(PlaybackState* state);
void ClosePlayfile(PlaybackState* state);
bool PlaybackFileIsOpen(const PlaybackState* state);
bool PlaybackFileIsOpen();  // about the one global state
bool IsPlaybackOpen();
void RequestPlaybackEnd(PlaybackState* state);
void SetPendingPlaybackTime(PlaybackState* state);
bool NextPlaybackEvent(PlaybackState* state, RecordedEvent* event);

// Table primitives (also used by tests).
void ResetPlaybackTable(PlaybackTable* table, int32_t width);
int32_t AppendPlaybackEntry(PlaybackTable* table, const int32_t* values);
const int32_t* PlaybackEntry(const PlaybackTable* table, int32_t index);  // null if none

// Back to the start state (closes files, empties tables, warn-once flags set). For tests.
void ResetPlaybackState();
void ResetRecordLog();
