// The "Extended Features" block that may open a dungeon file and opens every saved game: a
// 512-byte header (little-endian fields, guarded by hashes), the object indirect index, the
// designers' DSA list through the hashed stream, the game-information text and the slave-DSA
// table. Reading it installs the program-wide switches of dungeon/switches.h.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"  // MapBytesSize: 0 until a block or the dungeon header gives it

constexpr int kExtendedFeaturesHeaderSize = 512;
constexpr char kExtendedFeaturesSignature[] = " Extended Features ";  // 19 characters + zero
constexpr int kExtendedFeaturesSignatureSize = 20;

// Header offsets.
constexpr int kEFEntryCount = 20;
constexpr int kEFTypeHash = 24;
constexpr int kEFRecordHash = 28;
constexpr int kEFHeaderHash = 32;
constexpr int kEFFormatLetter = 36;
constexpr int kEFFlags = 37;
constexpr int kEFDSACount = 38;
constexpr int kEFReserved = 40;
constexpr int kEFGameInformationLength = 44;
constexpr int kEFMapBytesSize = 48;
constexpr int kEFGraphicsDigest = 52;
constexpr int kEFSpellFilterLocation = 60;
constexpr int kEFOptions = 64;
constexpr int kEFOverlayNumber = 68;
constexpr int kEFOverlayPlacement = 72;
constexpr int kEFExtraGraphicsDigest = 88;
constexpr int kEFHintIndexKey = 96;

// Flags byte.
constexpr uint8_t kEFFlagSlaveTable = 0x01;
constexpr uint8_t kEFFlagScrambled = 0x04;
constexpr uint8_t kEFFlagExtendedTexts = 0x08;
constexpr uint8_t kEFFlagRequestsRecording = 0x10;
constexpr uint8_t kEFFlagPortraitsConverted = 0x20;
constexpr uint8_t kEFFlagKXRulesAtStart = 0x40;
constexpr uint8_t kEFFlagTenByteActuators = 0x80;
// Options word.
constexpr uint32_t kEFOptionOverlay = 0x01;
constexpr uint32_t kEFOptionInvisibleMonsters = 0x02;
constexpr uint32_t kEFOptionExtendedMonsters = 0x04;
constexpr uint32_t kEFOptionKXRules = 0x08;

// Stop codes of a damaged block.
constexpr int32_t kExtendedFeaturesDamagedCode = 14937623;
constexpr int32_t kExtendedFeaturesNoMemoryCode = 4474316;
// A game-information text longer than this is taken for damage (designers write a few lines).
constexpr int32_t kMaxGameInformationLength = 1 << 20;

// Values a block installs (beside the switches of dungeon/switches.h).
extern uint8_t DungeonFormatLetter;  // '@', 'A' or 'B'
extern uint32_t SpellFilterLocation;
extern uint32_t GraphicsDigest[2];
extern uint32_t ExtraGraphicsDigest[2];
extern uint8_t HintIndexKey[8];
extern int32_t ExtendedFeaturesOverlayNumber;  // overlay number + 1; 0 = none
extern int32_t ExtendedFeaturesOverlayPlacement[4];
// The drawing code installs the overlay selector; the block calls it with number - 1 and the
// four placement values when it names an overlay.
using OverlaySelector = void (*)(int32_t overlay, const int32_t placement[4]);
extern OverlaySelector ExtendedFeaturesOverlaySelector;

// The designer's text of the dungeon.
extern char* GameInformation;
extern int32_t GameInformationLength;
constexpr char kNoGameInformation[] = "No game information was provided";

// 64 levels x 32 slots of DSA numbers, 0xFFFF = none.
constexpr int kSlaveDSALevels = 64;
constexpr int kSlaveDSASlots = 32;
extern uint16_t SlaveDSATable[kSlaveDSALevels][kSlaveDSASlots];

// Sets every value a block installs (and the switches) back to the state of a file without a
// block. ReadExtendedFeatures does this first, so nothing of an earlier file is inherited;
// KXRules, which the player may have chosen from the menu, is kept (a block sets it).
void ResetExtendedFeatures();

// Reads and checks the block at the slot's position. Answers the bytes it took, 0 when the file
// has no block (the position is then where it stood), or -1 when the block is damaged: the
// message has been shown and SystemError raised, and nothing more was read.
int32_t ReadExtendedFeatures(int16_t slot);

bool ReadDSAList(int16_t slot, int32_t count);
bool WriteDSAList(int16_t slot);
bool ReadGameInformation(int16_t slot, int32_t length);
int32_t WriteGameInformation(int16_t slot, int32_t length);
void ClearSlaveDSATable();
bool ReadSlaveDSATable(int16_t slot);
bool WriteSlaveDSATable(int16_t slot);

// Fills the 512-byte header from the program's current state as a save writes it (flags bits
// 0, 3, 5 and 7 always), with the index hashes and the header hash.
void BuildExtendedFeaturesHeader(uint8_t header[kExtendedFeaturesHeaderSize]);
// Writes the whole block (header, index, DSA list, game information, slave table).
bool WriteExtendedFeatures(int16_t slot);
