// The utility's reader and writer of saved games. A saved game is kept as one SaveImage: the
// save header, the five checked blocks and the whole dungeon body, all in file form (big-endian)
// and never built into the game's database. The body is kept in the form it was read in (the
// texts, the record sizes and the map bytes as the file's Extended Features block says), and
// so is that block, so that an image written back loads like the file it came from.
#pragma once

#include <cstdint>

#include "dungeon/save_format.h"

constexpr int kUtilityFileNameBytes = 32;
constexpr int kPartyRecordBytes = 3328;
constexpr int kChampionRecordBytes = 800;
constexpr int kDungeonHeaderBytes = 44;
constexpr int kLevelDescriptorBytes = 16;
constexpr int kUtilityDatabaseTypes = 16;

// The two kinds of saved game, told apart by the header word that keys the header's check.
constexpr int16_t kPrequelSave = 1;  // Thornvault: key word 10
constexpr int16_t kGameSave = 2;     // this game and "mini.dat": key word 29
constexpr int kPrequelKeyWord = 10;
constexpr int kGameKeyWord = 29;

// Globals block fields (big-endian u16).
constexpr int kGlobalsChampionCount = 10;
constexpr int kGlobalsPartyFacing = 16;
constexpr int kGlobalsTimerCapacity = 28;
constexpr int kGlobalsGroupCapacity = 46;

// Header fields of a save of this game; a prequel save has each 2 bytes earlier, and its game
// id and words low byte first.
constexpr int kUtilityHeaderByte300 = 300;  // set to 2 by the writer
constexpr int kUtilityHeaderProgress = 301;
constexpr int kUtilityGameIdentifier = 308;  // u32, big-endian
constexpr int kUtilityBlockKeys = 312;
constexpr int kUtilityBlockSums = 344;
constexpr int kUtilityHeaderWord376 = 376;  // big-endian
constexpr int kUtilityHeaderWord378 = 378;  // big-endian
constexpr int kPrequelHeaderShift = 2;

struct SaveImage {
    int16_t loaded;
    int16_t kind;
    char fileName[kUtilityFileNameBytes];
    int16_t keyIndex;
    uint8_t header[kSaveHeaderBytes];  // words 128-255 descrambled
    uint8_t globals[kSaveGlobalsBytes];
    // The Extended Features block as it stood in the file (null when the file had none), and
    // what it says about the body.
    uint8_t* extendedFeatures;
    int32_t extendedFeaturesBytes;
    uint8_t formatLetter;  // '@' without a block
    bool extendedTexts;
    bool tenByteActuators;
    // The dungeon body.
    uint8_t* texts;  // plain: n x 2; extended: n x 4 offsets, the word count, the words
    int32_t textBytes;
    uint8_t* mapBytes;
    int32_t mapBytesSize;
    uint8_t* levelDescriptors;
    uint8_t* dungeonHeader;
    uint8_t* columnIndex;
    uint8_t* firstColumns;  // u16 big-endian per level
    int16_t totalColumns;
    uint8_t* squareObjectList;
    int32_t squareObjectListBytes;
    uint8_t* records[kUtilityDatabaseTypes];
    int32_t recordBytes[kUtilityDatabaseTypes];
    uint8_t party[kPartyRecordBytes];
    uint8_t* activeGroups;
    uint8_t* timers;
    uint8_t* timerIndex;
};

// Byte offset of a header field in an image of the given kind.
int HeaderField(int16_t kind, int offset);
// Champion i's record inside the party block.
uint8_t* ImageChampion(SaveImage* image, int i);
const uint8_t* ImageChampion(const SaveImage* image, int i);

// The header's fold of words 0-127 against the sum of words 128-255, descrambled in place with
// the key in word `keyIndex`. The words stay descrambled.
bool CheckUtilitySaveHeader(uint8_t* header, int keyIndex);
// Word 127 = the sum of words 128-255, words 0-126 = 0; writes the 512 bytes with words
// 128-255 scrambled by the key word, and restores them.
bool WriteUtilitySaveHeader(const SaveStream& stream, uint8_t* header, int keyIndex);

// Why a read stopped.
enum UtilityReadResult : int32_t {
    kUtilityReadLoaded = 0,
    kUtilityReadDamaged = 1,  // a short read, a failed check or a count the file cannot hold
    kUtilityReadStopped = 2,  // the Extended Features block was damaged: the program stops
};
// Reads the saved game in the open slot, from its current position, into `work` (zero-filled
// first). On any failure the blocks read so far are freed; `problem` names the fault.
UtilityReadResult ReadSaveImage(int16_t slot, SaveImage* work, const char** problem);

// Writes the image into the open slot as a plain saved game: its Extended Features block (when
// it had one), the header with byte 300 (298) set to 2, every block key 0 and the block sums
// recomputed, the five blocks and the body with its sum. `mismatch` (when not null) receives
// the first block whose written sum differed from the stored one. False when a write
// fell short. The image is left as it was, but for the header's byte, keys and sums.
struct BlockSumMismatch {
    int32_t block;  // -1 when every written sum matched
    uint16_t stored;
    uint16_t written;
    uint16_t key;
};
bool WriteSaveImage(int16_t slot, SaveImage* image, BlockSumMismatch* mismatch);

// Frees every block of the image and clears its pointers and the loaded flag.
void FreeSaveImage(SaveImage* image);
