// The one global game-state record `d`, and the champion record it holds.
//
// Fields are grouped in the order of the game's original data segment, group by group. Each
// group's owner gives its fields their meaning; the groups that a file format or a graphics-file
// item fixes keep that layout byte for byte:
//  - the party block (four `Champion` records and the 128 bytes behind them, `PartyBlock`),
//    which saved games store as one run of 3328 bytes;
//  - the tables of graphics items 558 to 562, kept as the raw bytes of the item (after the
//    loader's byte swaps) and read at the byte offsets of the item.
// Both are packed little-endian records; the host must be little-endian (checked below).
// Pointer fields hold machine addresses; no file ever holds them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the in-memory records of the game are little-endian");

using RN = uint16_t;
constexpr RN kRNnul = 0xFFFF;

#pragma pack(push, 1)

// One champion skill: temporary experience and experience.
struct ChampionSkill {
    int16_t temporary;
    uint32_t experience;
};

// The 800-byte record of one party member (also the layout inside saved games).
struct Champion {
    char name[8];              // 0
    char title[20];            // 8
    uint8_t facing;            // 28
    uint8_t cell;              // 29
    uint8_t recruited30;       // 30: 1 when recruited
    uint8_t recruited31;       // 31: 2 when recruited
    uint8_t action;            // 32: attack type under way, 255 none
    uint8_t runeCount;         // 33
    uint8_t runes[4];          // 34
    uint8_t unused38[2];       // 38
    uint8_t turnToDirection;   // 40
    uint8_t turned;            // 41
    uint8_t poisonCount;       // 42
    uint8_t unused43;          // 43
    uint16_t actionTimer;      // 44: 0xFFFF none
    uint16_t damageTimer;      // 46: 0xFFFF none
    uint16_t flags;            // 48
    uint16_t wounds;           // 50
    uint16_t hp;               // 52
    uint16_t maxHP;            // 54
    uint16_t stamina;          // 56
    uint16_t maxStamina;       // 58
    uint16_t mana;             // 60
    uint16_t maxMana;          // 62
    int16_t word64;            // 64
    int16_t food;              // 66
    int16_t water;             // 68
    uint8_t attributes[7][3];  // 70: {maximum, current, minimum}
    uint8_t unused91;          // 91
    ChampionSkill skills[20];  // 92
    RN slots[30];              // 212
    uint16_t load;             // 272
    uint16_t shieldStrength;   // 274
    uint32_t designerValue;    // 276
    uint16_t championID;       // 280
    uint8_t unused282[54];     // 282
    uint8_t portrait[464];     // 336
};
static_assert(sizeof(Champion) == 800);
static_assert(offsetof(Champion, actionTimer) == 44);
static_assert(offsetof(Champion, attributes) == 70);
static_assert(offsetof(Champion, skills) == 92);
static_assert(offsetof(Champion, slots) == 212);
static_assert(offsetof(Champion, load) == 272);
static_assert(offsetof(Champion, designerValue) == 276);
static_assert(offsetof(Champion, championID) == 280);
static_assert(offsetof(Champion, portrait) == 336);

// The 128 bytes of `d` that follow the champions; saved with them as the party block.
struct PartyTrailer {
    int16_t MagicLight;              // 0
    uint8_t ViewEffectCount;         // 2
    uint8_t FootprintsShownCount;    // 3
    uint16_t PartyShield;            // 4
    int16_t FireShield;              // 6
    int16_t SpellShield;             // 8
    int8_t FootprintCount;           // 10: 0..24
    uint8_t AttackEffectCountdown;   // 11
    uint8_t FirstShownFootprint;     // 12
    uint8_t ShownFootprintsEnd;      // 13
    uint16_t Footprints[24];         // 14
    uint8_t FootprintStrengths[24];  // 62
    uint8_t PartyInvisibility;       // 86: raised by a spell, lowered by a timer
    uint8_t unused87[41];            // 87
};
static_assert(sizeof(PartyTrailer) == 128);
static_assert(offsetof(PartyTrailer, Footprints) == 14);
static_assert(offsetof(PartyTrailer, FootprintStrengths) == 62);
static_assert(offsetof(PartyTrailer, PartyInvisibility) == 86);

// The party block: saved as one run of bytes.
struct PartyBlock {
    Champion Champions[4];
    PartyTrailer Trailer;
};
constexpr size_t kPartyBlockBytes = 3328;
static_assert(sizeof(PartyBlock) == kPartyBlockBytes);

#pragma pack(pop)

// Room kept in `d` for the tables of graphics items 558 to 562. The graphics file's items must
// fit; the loader refuses a larger one.
constexpr size_t kItem558Bytes = 4726;  // view tables, to the end of the ornament scales at 4720
constexpr size_t kItem559Bytes = 3200;  // creature table, object information, direction steps
constexpr size_t kItem560Bytes = 1300;  // attack, action and spell tables
constexpr size_t kItem561Bytes = 2112;  // mouse-zone and key lists, dialog layout
constexpr size_t kItem562Bytes = 1900;  // interface table: sounds, palettes, rectangles

// Game tables of the item areas that the dungeon code and the champions read (byte offsets from
// the start of the item; docs/decisions.md). The loader copies the first four into the tables
// the dungeon code keeps (TextEscapeTables, DatabaseGameTables, NewGameExtraRecords).
// Item 559: the text escape strings, 32 x 8 bytes for wall texts, 32 x 8 for messages and
// 32 x 2 shared (576 bytes, zero-terminated strings).
constexpr int kItem559TextEscapeTables = 4;
// Item 559: the door-type table, 16 u16 (low byte resistance, high byte flags), swapped.
constexpr int kItem559DoorTypeTable = 3038;
// Item 559: the object tables of the champions' possessions: the eight food values (i16, by
// food icon 168 + i, swapped), the misc weights (one byte per misc kind, 56 kinds, in the
// hole before the clothing table), the clothing table (58 rows of 4 bytes: weight, armour,
// flags with bit 7 a shield and bits 0-2 the sharp-armour factor) and the weapon table (46 rows
// of 6 bytes: weight, class, strength bonus, kinetic energy, a word).
constexpr int kItem559FoodValues = 1378;
constexpr int kItem559MiscWeights = 1394;
constexpr int kMiscWeightCount = 56;
constexpr int kItem559ClothingTable = 0x5AA;
constexpr int kClothingEntryCount = 58;
constexpr int kItem559WeaponTable = 0x692;
constexpr int kWeaponEntryCount = 46;
// Item 562: the torch-icon table, 16 bytes by a lit torch's charges: icon 4 + the byte.
constexpr int kItem562TorchIconTable = 1190;
// Item 562: the records a new game adds to each of the 16 databases, one byte per type.
constexpr int kItem562NewGameExtraRecords = 1248;
// Item 562: the slot-box table, 46 entries {i16 x, i16 y, i16 shown icon}: boxes 0-7 the
// status-box hands, 8-37 the inventory slots, 38-45 the chest slots. The shown icon is the
// table of icons currently drawn in the slots.
constexpr int kItem562SlotBoxTable = 914;
constexpr int kSlotBoxCount = 46;
constexpr int kSlotBoxBytes = 6;
constexpr int kSlotBoxShownIcon = 4;  // byte offset of the shown icon in an entry

constexpr int kDiskTextCount = 26;
constexpr int kSkillLevelNameCount = 15;  // skill levels 2..16
constexpr int kInterfaceTextCount = 199;

struct GameState {
    // Start-up graphics scratch (title and picture sequences).
    uint8_t* StartupPicture;
    uint8_t* StartupWork;
    int16_t StartupCounter;
    int16_t StartupStep;

    // Key and zone lists in use (null: an absent list).
    const uint8_t* SecondaryKeyList;
    const uint8_t* PrimaryKeyList;
    const uint8_t* SecondaryZoneList;
    const uint8_t* PrimaryZoneList;

    // Disk texts.
    const char* DiskTexts[kDiskTextCount];

    // Dungeon pointers.
    uint8_t* DungeonHeader;
    uint8_t* LevelDescriptors;
    uint16_t* FirstColumnOfLevel;
    uint16_t* ColumnIndex;
    RN* SquareObjectList;
    uint8_t* MapBytes;
    int32_t TotalColumns;

    // Decompression scratch.
    uint8_t LowBitMasks[9];
    uint8_t HighBitMasks[9];
    int16_t CodeTableSize;
    int16_t DecoderWordA;
    int16_t DecoderWordB;

    // Graphics index and view buffers.
    uint8_t* GraphicsIndex;
    uint8_t* GraphicCache;
    uint8_t* ViewWorkBuffer;

    // Dialog zone lists, indexed by 4 * style + buttons - 1.
    const uint8_t* DialogZoneLists[8];

    // Attribute, direction and title texts.
    const char* AttributeNames[7];
    const char* DirectionNames[4];
    const char* SkillLevelNames[kSkillLevelNameCount];
    const char* InterfaceTexts[kInterfaceTextCount];

    // Message area.
    uint8_t* MessageFont;
    uint8_t* MessageScrollBuffer;  // 7 lines of 160 bytes
    int32_t MessageRowExpiry[4];
    void* MessageLines[3];

    // Random state.
    uint32_t RandomNumber;

    // Screen and view.
    uint8_t* ScreenBuffer;
    uint8_t* ViewportBuffer;

    // Combat times.
    int32_t LastPartyMoveTime;
    int32_t LastMonsterAttackTime;

    // Dungeon texts.
    int32_t* TextOffsets;
    int32_t TextWordCount;
    uint16_t* TextWords;

    // Level graphics.
    int16_t CurrentFloorSet;
    int16_t CurrentWallSet;
    int16_t LevelSetsLoaded;
    int16_t LoadAllGraphics;

    // Active groups: the table of `ActiveGroupCapacity` 16-byte slots.
    uint8_t* ActiveGroups;

    // Watchdog and timers.
    int32_t WatchdogTime;
    int16_t* timerHeap;
    uint8_t* timerEntries;  // 10-byte TimerEntry slots
    uint32_t Time;

    // Pointer.
    int16_t PointerY;
    int16_t PointerX;
    int16_t PointerDrawY;  // where the VBL handler draws the pointer
    int16_t PointerDrawX;
    int16_t PointerShown;  // enabled: the VBL step asks for a pointer update on every VBL
    int16_t PointerMoved;  // redraw request, read and cleared by the VBL handler
    int16_t MouseSwitches;
    int16_t SwitchActionBusy;
    int16_t PointerHideCount;
    int16_t PointerImageChange;
    int16_t PointerImageRebuilding;
    int16_t PointerLargeImage;
    int16_t PointerDrawn;
    int16_t PointerCarriesObject;
    int16_t PointerShowsObject;
    int16_t FormationDragActive;
    int16_t PointerLastDrawX;
    int16_t PointerLastDrawY;
    int16_t PointerWordRects[2][4];
    uint8_t PointerByteRects[2][4];
    int16_t ByteRectangleMode;  // blit rectangle form: 0 words, 1 bytes

    // Sound request.
    int16_t PendingSound;  // -1 none
    int16_t PendingSoundVolume;

    // Save names.
    const char* SaveFileName;
    const char* BackupFileName;
    const char* DriveNameText[2];
    int16_t GameKindFlags;

    // Dungeon image state.
    int16_t ImageActive;
    uint8_t* ImageCursor;
    int32_t ImageBytesLeft;
    uint16_t CompressedHeadWord;
    int16_t GameFileSlot;

    // Graphics-file busy state.
    int16_t GraphicsBusy[3];
    int16_t GraphicsBlockCache;  // -1 none

    // Game-file state.
    uint32_t GameIdentifier;
    uint8_t CarriedStateArea[132];
    uint8_t HeaderByte300;
    uint8_t HeaderFormat;
    int16_t HeaderWord376;
    int16_t DungeonIdentity;
    int16_t GameSavedFlag;
    int16_t LoadKind;
    uint32_t LoadTime;
    int16_t RestartAllowed;
    int16_t RestartChosen;

    // Spell and attack state.
    int16_t SpellCasterIndex;  // -1 none
    int16_t Word20264;         // damage of the last attack
    int16_t ActionChampion;
    int16_t ActionCount;
    int16_t ShowActionIcons;
    int16_t ActionAreaDirty;
    uint8_t ActionList[3];
    int16_t AttackTargetGroup;
    int16_t ClimbingDown;

    // Graphics items 558 to 562, raw item bytes.
    uint8_t Item560[kItem560Bytes];
    uint8_t Item561[kItem561Bytes];

    // Command queue state.
    int16_t ZonesDisabled;
    int16_t ParkedTapButtons;
    int16_t ParkedTapY;
    int16_t ParkedTapX;
    int16_t ParkedTapFlag;
    int16_t CommandQueueBusy;
    int16_t CommandWriteIndex;
    int16_t CommandReadIndex;
    const uint8_t* FrozenSavedLists[4];  // primary zone, secondary zone, primary key, secondary key

    // Hand and chest.
    RN objOpenChest;
    RN ChestSlots[8];
    int16_t EmptyHanded;
    RN HandObject;
    int16_t HandObjectIcon;
    uint8_t HandObjectImage[128];
    int16_t HandIconShown;
    uint8_t* HandIconBitmap;
    int16_t SlotIconPointerHidden;

    // Description state.
    int16_t DescriptionState;

    // Inventory.
    int16_t InventoryChampion;  // index + 1, 0 none
    int16_t PanelContent;
    int16_t PressHeld;

    // Leader and pending damage.
    int16_t LeaderIndex;  // -1 none
    int16_t PendingWounds[4];
    int16_t PendingDamage[4];

    // Class texts.
    const char* ClassNames[4];

    // Champions and the 128 bytes behind them.
    PartyBlock Party;

    // Active-group counts and timer counts.
    int16_t ActiveGroupCount;
    int16_t ActiveGroupCapacity;
    int16_t firstFreeTimer;
    int16_t timerCount;
    int16_t timerCapacity;

    // Pending actuator rotation.
    int16_t PendingActuatorRotation;  // the pending local effect's code, -1 none
    int16_t PendingRotationX;
    int16_t PendingRotationY;
    int16_t PendingRotationPosition;  // -1 any

    // Message scroll.
    int16_t MessageScrollStep;  // -1 idle, else 0..6
    int16_t MessageScrollAll;

    // VBL guard and palettes.
    int16_t VBLBusy;
    uint16_t MainPalette[16];
    uint16_t ViewPalette[16];
    uint16_t DarkPalette[16];

    // Main-step requests.
    int16_t ViewPaletteChange;
    int16_t ButtonFlashInverted;
    int16_t ButtonFlashPending;
    int16_t ButtonFlashRect[4];  // x1, x2, y1, y2, inclusive
    int16_t MouthReleased;
    int16_t PressingMouth;
    int16_t EyeReleased;
    int16_t PressingEye;
    int16_t PendingPartyLevel;  // -1 none
    int16_t ArrowPointerPending;
    int16_t HeldObjectPointerPending;
    int16_t ViewReady;
    int16_t RequestedPalette;
    int16_t CurrentPalette;
    int16_t TickDue;
    int16_t VBLsPerTick;
    int16_t VBLsThisTick;

    // Throw and movement delays.
    int16_t ThrowDirection;
    int16_t DropDelay;
    int16_t PartyMoveDelay;

    // Party.
    int16_t PartyLevel;
    int16_t PartyFacing;
    int16_t PartyY;
    int16_t PartyX;
    int16_t ChampionCount;
    int16_t LightPaletteIndex;
    int16_t PartyDead;
    int16_t GameWon;
    int16_t GameRunning;
    int16_t PartySleeping;
    int16_t MirrorCandidate;  // index + 1, 0 none
    int16_t StartMode;

    // View background.
    int16_t ViewBackgroundNeeded;

    // Tables of the current level.
    int16_t CurrentLevel;  // -1 none
    int16_t CurrentLevelWidth;
    int16_t CurrentLevelHeight;
    uint16_t* CurrentColumnIndex;
    uint8_t* CurrentLevelDescriptor;
    uint16_t* CurrentDoorTypeWords;
    uint8_t ReclaimStartLevel[16];

    // Further fields of their owners.
    int16_t DialogChoice;  // 99 while no button is chosen
    int16_t CreatureFreezeCountdown;
    int16_t DarknessLevel;
    int16_t SeeThroughWallCount;
    int16_t GameEnding;
    char NumberTextBuffer[16];

    // The view record: what the last frame drew that a tap can reach (render/view.h).
    uint8_t ViewClickRects[6][4];  // Rect8 x1, x2, y1, y2; x1 255 when empty; 5 the front
    RN ViewClickObjects[5];        // the object drawn on top of piles 0-4, kRNnul none
    int16_t FrontOrnamentIsAlcove;
    int16_t FrontOrnamentIsSpecial;
    int16_t FrontOrnamentIsFountain;
    int16_t SquareAheadKind;  // the square kind of the cell ahead
    int16_t IllegalWallGraphicWarned;

    // Items 559, 558 and 562.
    uint8_t Item559[kItem559Bytes];
    uint8_t Item558[kItem558Bytes];
    uint8_t Item562[kItem562Bytes];
};

extern GameState d;

// Shorthands for the champions of the party block.
inline Champion* ChampionAt(int index) {
    return &d.Party.Champions[index];
}

// Every byte of `d` to 0, as at program start.
void ClearGameState();

// Start values of a game (see game_state.cpp). Does not clear the record.
void InitializeGameGlobals();
void SetMouseZoneListPointers();

// The start-up texts that InitializeGameGlobals points `d` at.
extern const char* const kDiskTexts[kDiskTextCount];
extern const char* const kAttributeNames[7];
extern const char* const kDirectionNames[4];
extern const char* const kSkillLevelNames[kSkillLevelNameCount];
extern const char* const kClassNames[4];

// Indices of the disk texts used by the load and save code.
enum DiskTextIndex : int {
    DT_CANCEL = 0,
    DT_OK = 1,
    DT_SAVE_AND_QUIT = 3,
    DT_SAVE_AND_PLAY = 4,
    DT_LOAD_SAVED_GAME = 5,
    DT_LOADING_GAME = 9,
    DT_SAVING_GAME = 10,
    DT_SAVED_GAME_DAMAGED = 14,
    DT_NOT_SAME_GAME = 15,
    DT_UNABLE_TO_SAVE = 21,
    DT_CANT_FIND_SAVED_GAME = 22,
    DT_GAME_LOADED = 25,
};
