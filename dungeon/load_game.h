// The load routine (routine 63): a new game from the dungeon file or a resumed game from one
// of the saved-game files (with the fall-backs to its backup and to "DUNGEON.NXB"), the
// keyed-store records that carry further state, and the repairs of old or inconsistent
// dungeon data made after every read.
#pragma once

#include <cstdint>

#include "runtime/routines.h"

constexpr int32_t kLoadDamagedCode = 2989;
constexpr int32_t kDungeonMissingCode = 50;
constexpr int32_t kReplayRandomErrorCode = 31677;
constexpr int kLoadBufferBytes = 740;
constexpr int kPromptBytes = 64;
constexpr int kMaxDSAGlobalRecords = 999;

// Keyed records read after the dungeon.
constexpr uint32_t kKeyDSAGlobals = 0x05040000u;      // + n, 16 words each
constexpr uint32_t kKeyColourChannels = 0x07000000u;  // 24 records of 16 words
constexpr uint32_t kKeySavesDisabled = 0x05050000u;
constexpr uint32_t kKeyGraphicsIdentitySkip = 0x05030000u;
constexpr uint32_t kKeyGraphicsIdentity = 0x05020000u;  // + 0, 1, 2

// The DSA global variables that the dungeon carries (kept in the keyed store as well).
extern uint32_t* DSAGlobalVariables;
extern int32_t DSAGlobalVariableCount;
// Set when the dungeon asks that the game cannot be saved.
extern int16_t SavesDisabled;
// Identity values of the graphics files that the dungeon carries (0 none).
extern uint32_t ExtraGraphicsIdentity;  // QVFgraphics.dat
extern uint32_t GraphicsIdentity;       // graphics.dat
extern uint32_t ThirdGraphicsIdentity;

// Routine 63: answers 1 when a game is ready, -1 when no saved game was chosen.
void LoadGame(const FrameWord* args);

// The repairs made after every read.
void FixOversizedGroups();
void FixGroupSize(uint16_t group);
void ConvertUnknownSquares();
void ResetPortraitActuators();
void SetActuatorControlBit8(uint8_t* actuator, int bit);
// The identity of an old saved game's dungeon (header byte 301 = 1).
int16_t DungeonIdentityOf(int levels, uint16_t ornamentSeed);

// The routine and the once-per-run boxes back to their start (tests).
void ResetLoadGame();

// ---------------------------------------------------------------------------------------
// The save routine's pending request and save prompts (built with it), which the load and
// the level graphics call.

int16_t SetPendingRequest(int16_t value, int16_t flag);
// Sets the two drive-name texts of the save prompts and the game-kind flag.
void InitSaveDriveNames();
// The game kind the save prompts follow (1 at start).
extern int16_t GameKind;
