// The saved-game format: the 512-byte save header with its word transform and folded check,
// the five checked blocks that follow it (globals, active groups, party, timer entries, timer
// heap) with their sums and byte orders, and the checks of the values a saved game supplies.
//
// The file holds big-endian values; the swaps below convert a block in place between file
// order and memory order (the same call both ways).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSaveHeaderBytes = 512;
constexpr int kSaveGlobalsBytes = 128;
constexpr int kActiveGroupBytes = 16;
constexpr int kTimerEntryBytes = 10;
constexpr int kSaveBlockCount = 5;
constexpr int kMaxActiveGroupCapacity = 4096;  // more active groups than any level holds

// Save header byte offsets.
constexpr int kHeaderKeyWord = 29;  // word whose value keys the transform of words 128-255
constexpr int kHeaderSumWord = 127;
constexpr int kHeaderByte300 = 300;
constexpr int kHeaderFormat = 301;
constexpr int kHeaderSaveAndPlay = 306;  // little-endian
constexpr int kHeaderGameIdentifier = 308;
constexpr int kHeaderBlockKeys = 312;
constexpr int kHeaderCommandCount = 322;  // little-endian
constexpr int kHeaderBlockSums = 344;
constexpr int kHeaderWord376 = 376;
constexpr int kHeaderDungeonIdentity = 378;
constexpr int kHeaderCarriedState = 380;
constexpr int kCarriedStateBytes = 132;

// Where the saved bytes go and come from: a file slot, or memory (tests, the fuzz target).
struct SaveStream {
    void* context;
    int32_t (*read)(void* context, void* buffer, int32_t n);         // bytes read
    int32_t (*write)(void* context, const void* buffer, int32_t n);  // bytes written
};
SaveStream FileSlotSaveStream(int16_t* slot);
// The game file being read or written: ReadSaveBytes and WriteSaveBytes of the dungeon-file
// code (d.GameFileSlot, or the expanded image of a compressed body).
SaveStream GameFileSaveStream();
struct MemorySaveBuffer {
    std::vector<uint8_t> bytes;
    size_t readPosition = 0;
};
SaveStream MemorySaveStream(MemorySaveBuffer* buffer);

// The word transform of the checked blocks: XORs the n big-endian words with a key that grows
// by n, n - 1, ..., 1, and returns the block sum. The same call scrambles and descrambles.
int32_t DescrambleWords(uint8_t* block, uint16_t key, int32_t n);
int32_t ComputeBlockChecksum(const uint8_t* block, uint16_t key, int32_t n);
bool WriteScrambledBlock(const SaveStream& stream, uint8_t* block, int32_t length, uint16_t key,
                         uint16_t* sum);
bool ReadScrambledBlock(const SaveStream& stream, uint8_t* buffer, int32_t length, uint16_t key,
                        uint16_t expectedSum);
// Header in file byte order; words 0-127 are rewritten, words 128-255 are left as they were.
bool WriteSaveHeader(const SaveStream& stream, uint8_t* header);
// Reads 512 bytes and checks the fold; leaves words 128-255 descrambled.
bool ReadSaveHeaderBlock(const SaveStream& stream, uint8_t* buffer);

void SwapLongInPlace(uint8_t* value);
void SwapSaveHeader(uint8_t* header);
void SwapSaveGlobals(uint8_t* record);
void SwapActiveMonsterTable(uint8_t* table, int32_t capacity);
void SwapChampionRecord(uint8_t* champion);
void SwapPartyBlock(uint8_t* block);
void SwapTimerEntries(uint8_t* entries, int32_t capacity);
void SwapTimerQueueIndex(uint8_t* heap, int32_t capacity);

// Block 1, in memory order.
struct SaveGlobals {
    uint32_t time;
    uint32_t randomNumber;
    uint16_t handObject;
    int16_t championCount;
    int16_t partyX;
    int16_t partyY;
    int16_t partyFacing;
    int16_t partyLevel;
    int16_t leaderIndex;
    int16_t spellCasterIndex;
    int16_t timerCount;
    int16_t firstFreeTimer;
    int16_t timerCapacity;
    int16_t activeGroupCount;
    int32_t lastMonsterAttackTime;
    int32_t lastPartyMoveTime;
    int16_t partyMoveDelay;
    int16_t dropDelay;
    int16_t throwDirection;
    int16_t activeGroupCapacity;
};
void EncodeSaveGlobals(const SaveGlobals& globals, uint8_t* record);
void DecodeSaveGlobals(const uint8_t* record, SaveGlobals* globals);
SaveGlobals CaptureSaveGlobals();  // from `d`

// Checks of the values a saved game supplies. Each answers false, with a short description
// of what is wrong, for a value the game cannot run with.
bool CheckSaveGlobals(const SaveGlobals& globals, const char** problem);
bool CheckTimerHeap(const uint8_t* entries, const int16_t* heap, int32_t count, int32_t capacity,
                    const char** problem);
// Against the dungeon that was read: the party's level exists and its square lies on it, and
// the object in hand and the possessions of the party's champions (those of `d`, as installed
// from the party block) name entries of the object index.
bool CheckPartyPlacement(const SaveGlobals& globals, const char** problem);

// The header as this system writes it (plain, memory order): filler, identity fields, the
// carried state, the record log's command count.
void BuildSaveHeader(uint8_t* header, bool saveAndPlay, uint32_t commandCount);

// Everything the five blocks hold, in memory order.
struct SavedBlocks {
    uint8_t header[kSaveHeaderBytes];
    SaveGlobals globals;
    std::vector<uint8_t> activeGroups;  // capacity x 16
    std::vector<uint8_t> party;         // 3328
    std::vector<uint8_t> timerEntries;  // capacity x 10
    std::vector<uint8_t> timerHeap;     // capacity x 2, little-endian 16-bit
};
// Writes the header and the five blocks of `blocks` (its header in memory order; the block
// sums are filled in). The blocks are restored to memory order afterwards.
bool WriteSavedBlocks(const SaveStream& stream, SavedBlocks* blocks);
// Captures the blocks from `d` (the active-group table and the timer arrays it points at).
void CaptureSavedBlocks(SavedBlocks* blocks, const uint8_t* header);
// Reads and checks the header and the five blocks. False with a description on a short read,
// a failed check or a value the game cannot run with; nothing of `d` is changed.
bool ReadSavedBlocks(const SaveStream& stream, SavedBlocks* blocks, const char** problem);
