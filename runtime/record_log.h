// The record log: every player command the game performs, written as one text line with the
// game time and the state of the game's random generator, so that a playback can reproduce the
// game and notice the first divergence. Lines that arrive before the log file opens wait in a
// small queue.
#pragma once

#include <cstdint>

constexpr int kRecordQueueLines = 10;
constexpr int kRecordQueueLineLength = 40;  // 39 characters and the terminator
constexpr int kRecordLogNumbers = 100;      // Record000.log .. Record099.log

// Command codes of the special lines.
constexpr uint16_t kRecordCommandLimit = 0x2000;  // codes below are player commands
constexpr uint16_t RC_VIEWPORT_CLICK = 0x0050;
constexpr uint16_t RC_EYE_CLICK = 0x0047;
constexpr uint16_t RC_RESUME_AT_PRISON = 0x00C9;
constexpr uint16_t RC_END_OF_REPLAY = 0x00D7;
constexpr uint16_t RC_UNCHECKED = 0xFFFF;
constexpr uint16_t RC_SPEED = 0x2221;
constexpr uint16_t RC_ADVANCE_GENERATOR = 0x2222;
constexpr uint16_t RC_RESYNC = 0x2223;
constexpr uint16_t RC_RESYNC_RESTART = 0x2224;
constexpr uint16_t RC_GENERATOR_AT_START = 0x3333;
constexpr uint16_t RC_NAME_CHARACTER = 0x4444;
constexpr uint16_t RC_END_OF_PLAYBACK = 0x5555;
constexpr uint16_t RC_PROGRAM_IDENTITY = 0x6665;
constexpr uint16_t RC_GRAPHICS_IDENTITY = 0x6666;
constexpr uint16_t RC_GAME_FILE_IDENTITY = 0x6667;
constexpr uint16_t RC_GAME_SAVED = 0x6668;
constexpr uint16_t RC_GAME_LOADED = 0x6669;
constexpr uint16_t RC_EXTRA_GRAPHICS_IDENTITY = 0x666A;

struct RecordLog {
    int16_t slot = -1;    // file slot of the open log, -1 while none is open
    int16_t queued = -1;  // queued lines; -1: the queue is closed and lines are dropped
    char lines[kRecordQueueLines][kRecordQueueLineLength] = {};
    // Set once the identity line has been written: graphics, extra graphics, game, program.
    uint8_t graphicsWritten = 0;
    uint8_t extraGraphicsWritten = 0;
    uint8_t gameFileWritten = 0;
    uint8_t programWritten = 0;
    ~RecordLog();
};

struct RecordedEvent {
    uint16_t x;
    uint16_t y;
    uint16_t command;
};

extern RecordLog GlobalRecordLog;
extern int32_t RecordedCommandCount;  // events with a code below 0x2000; saved with the game
extern int32_t RecordRequested;       // the record-requested flag of the "&Record" menu item
extern int32_t RecordOff;             // the record-off flag

// Identity words of the files in use (the first digest value of each); 0 = unknown.
extern uint32_t GameFileDigest;  // the saved game or dungeon the load routine opened last
extern uint32_t ProgramDigest;   // never set by this program: stays 0

// The version text: the first line of every record log, which playback files must match.
extern const char* const VersionText;

void SetRecording(bool on);
bool RecordingActive();  // a log file is open
void OpenRecordLog(RecordLog* log);
void CloseRecordLog(RecordLog* log);
void DropQueuedRecordLines();
void RecordTextLine(RecordLog* log, const char* text);
void RecordTextLine(const char* text);  // to the global log
void RecordEvent(RecordLog* log, const RecordedEvent& event);
void RecordEventWords(RecordLog* log, int32_t x, int32_t y, int32_t command);
void RecordEventWords(int32_t x, int32_t y, int32_t command);  // to the global log
void RecordSpeedLine(RecordLog* log, int32_t speedIndex);
void RecordIdentityLine(RecordLog* log, uint32_t value, uint16_t code);
