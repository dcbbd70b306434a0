// The save routine (routine 71): asks whether to save and play on, save and quit or cancel,
// lets the player choose one of the four saved-game files, keeps the previous file as its
// backup, writes the Extended Features block, the save header, the five checked blocks and the
// dungeon body, and logs the new file's identity in the record log. Also the small operations
// of the disk dialogs: the drive name in prompt texts and the pending-request record.
#pragma once

#include <cstdint>

#include "runtime/routines.h"

constexpr int kSaveHeaderBufferBytes = 512;
constexpr int16_t kSaveResultUnset = 0x0FF0;
constexpr int kDriveNameBytes = 6;  // "DRIVE."

// The texts of the save dialogs that the disk-text table does not hold.
constexpr char kReadyToSaveText[] = "READY TO SAVE GAME";
constexpr char kSavesDisabledText[] = "SAVES ARE DISABLED";
constexpr char kSaveGlobalsErrorText[] = "Error saving global variables";

// Routine 71: no arguments, no result.
void SaveCurrentGame(const FrameWord* args);

// Writes the whole saved game into the open slot (at its start): the Extended Features block,
// the header and the five blocks, the DSA variables and colour tables into the keyed store,
// and the dungeon body. saveAndPlay goes into header bytes 306-307. False when a write fell
// short. The object in hand is the caller's to take out of the leader's load.
bool WriteSavedGame(int16_t slot, bool saveAndPlay);

// out receives the template with its first "~" replaced by a drive-name text; a template
// without "~" gives an empty text. out must hold strlen(template) + kDriveNameBytes + 1 bytes.
void SubstituteDriveName(char* out, const char* textTemplate, int mode);
// Sets the game-kind flag of `d` from GameKind and both drive-name texts to "DRIVE.".
void InitSaveDriveNames();
// The program-wide game kind (1 from the start).
extern int16_t GameKind;

// The pending-request record of the host shell: two 16-bit values and two request flags.
struct PendingRequestRecord {
    int16_t value;
    int16_t flag;
    int16_t requested[2];
};
extern PendingRequestRecord PendingRequest;
// Stores the two values and raises both request flags; always answers 1.
int16_t SetPendingRequest(int16_t value, int16_t flag);

// Binds routine 71.
void BindSaveGameRoutines();
// The routine back to its start (tests).
void ResetSaveGame();
