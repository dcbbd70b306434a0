// The command queue and its dispatcher: taps, keys and button releases turned into game
// commands, one command performed per dispatcher call; sleep, wake, freeze and unfreeze; and
// the nesting pointer-hiding pair that brackets every write to the screen.
#pragma once

#include <cstdint>

// One queued command: the tap's game coordinates and the command code.
struct CommandQueueEntry {
    int16_t x;
    int16_t y;
    uint16_t command;
};
constexpr int kCommandQueueSlots = 8;
extern CommandQueueEntry CommandQueue[kCommandQueueSlots];

// A mouse zone of item 561: 12 bytes, little-endian in memory; xEnd and yEnd are exclusive.
constexpr int kMouseZoneBytes = 12;
constexpr int kMouseZoneCommand = 0;  // u16, 0 ends a list
constexpr int kMouseZoneXMin = 2;
constexpr int kMouseZoneXEnd = 4;
constexpr int kMouseZoneYMin = 6;
constexpr int kMouseZoneYEnd = 8;
constexpr int kMouseZoneButtons = 10;  // bit 1 left, bit 0 right
// A key command of item 561: 4 bytes, u16 command (0 ends a list), u16 key code.
constexpr int kKeyCommandBytes = 4;

// Item-561 byte offsets of the lists the dispatcher puts in force.
constexpr int kFrozenKeyList = 488;
constexpr int kSleepKeyList = 496;
constexpr int kPlayKeyListSecond = 508;
constexpr int kPlayKeyListFirst = 536;
constexpr int kFrozenZoneList = 1104;
constexpr int kSleepZoneList = 1140;
constexpr int kPlayZoneListSecond = 1632;
constexpr int kPlayZoneListFirst = 1740;

// Command codes with a meaning of their own here.
constexpr int kCommandButtonRelease = 2781;
constexpr int kCommandNameEntryTap = 2782;
constexpr int kCommandTextRegion = 216;
constexpr int kCommandUnfreeze = 148;
constexpr int32_t kDispatcherReset = -999887;

extern uint8_t GameFrozen;   // set by command 147, cleared by command 148
extern uint8_t SaveRequest;  // set by command 140; cleared at the start of every dispatcher call
extern int32_t LastCommandTime;  // game time at which the last command finished; 0 none
extern uint8_t PointerHideLog[32];

void QueueClick(int32_t x, int32_t y, int32_t buttons);
int ZoneLookup(const uint8_t* list, int32_t x, int32_t y, int32_t buttons);
void QueueButtonRelease();
void QueueKeyCommand(int32_t key);
void ReplayParkedTap();
void FlushInputQueue();
bool CommandQueueIsEmpty();
int PendingCommandCount();

// Routine 72. Returns (ReturnInt) the dispatcher result: bit 0 set when a release was taken.
void ProcessCommandQueue(int32_t minTicks);

// The wake command; also called when a sleeping party is hurt.
void ResumeDungeonView();

// The lists of normal play, put in force at game start and on waking.
void SetPlayLists();

void HideMouseCursor(int32_t callerCode);
void ShowMouseCursor();

// The dispatcher's own state back to its start (a new run of the program object; tests).
void ResetCommandDispatcher();
