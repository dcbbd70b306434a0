#include "game/game_state.h"

#include <cstdlib>
#include <cstring>

#include "game/action_area.h"
#include "game/commands.h"
#include "game/runtime_hooks.h"
#include "mechanics/monster_ai.h"
#include "render/colour_tables.h"
#include "render/palette.h"
#include "render/screen.h"
#include "runtime/vbl.h"
#include "script/hooks.h"

GameState d;

namespace {

void DestroyGameState() {}

// The static construction of `d`: the record is zero-initialised before any code of the program
// runs (so every byte is 0, RN fields included, whatever order the start-up takes), an exit
// clean-up with nothing to release is registered, and the runtime's hooks into the game are
// bound (the runtime's clock and generator words are those of `d` from then on).
struct GameStateConstruction {
    GameStateConstruction() {
        std::atexit(DestroyGameState);
        BindGameHooks();
    }
};
GameStateConstruction constructGameState;

// Item-561 byte offsets of the dialog zone lists, by 4 * style + buttons - 1.
constexpr uint16_t kDialogZoneListOffsets[8] = {312, 276, 228, 168, 144, 108, 60, 0};

constexpr uint8_t kLowBitMasks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};
constexpr uint8_t kHighBitMasks[9] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00};

}  // namespace

const char* const kDiskTexts[kDiskTextCount] = {
    "CANCEL",
    "OK",
    "FORMAT FLOPPY",
    "SAVE AND QUIT",
    "SAVE AND PLAY",
    "LOAD SAVED GAME",
    "THERE IS NO DISK IN ~!",
    "FORMAT DISK ANYWAY?",
    "FORMATTING DISK . . .",
    "LOADING GAME . . .",
    "SAVING GAME . . .",
    "PUT A BLANK DISK IN ~",
    "PUT THE QARVENFALL DISK IN ~",
    "PUT THE GAME SAVE DISK IN ~",
    "SAVED GAME DAMAGED!",
    "THAT'S NOT THE SAME GAME",
    "THAT DISK IS UNREADABLE",
    "THAT DISK IS WRITE-PROTECTED!",
    "THAT'S A GAME SAVE DISK!",
    "THAT'S THE QARVENFALL DISK!",
    "UNABLE TO FORMAT DISK!",
    "UNABLE TO SAVE GAME!",
    "CAN'T FIND SAVED GAME!",
    "THAT'S NOT THE MASTER DISK!",
    "CAN'T MODIFY QARVENFALL DISK!",
    "GAME LOADED, READY TO PLAY.",
};

const char* const kAttributeNames[7] = {"L",        "STRENGTH",   "DEXTERITY", "WISDOM",
                                        "VITALITY", "ANTI-MAGIC", "ANTI-FIRE"};

const char* const kDirectionNames[4] = {"NORTH", "EAST", "SOUTH", "WEST"};

const char* const kSkillLevelNames[kSkillLevelNameCount] = {
    "NEOPHYTE", "NOVICE",   "APPRENTICE", "JOURNEYMAN", "CRAFTSMAN",
    "ARTISAN",  "ADEPT",    "EXPERT",     "` MASTER",   "a MASTER",
    "b MASTER", "c MASTER", "d MASTER",   "e MASTER",   "ARCHMASTER"};

const char* const kClassNames[4] = {"FIGHTER", "NINJA", "PRIEST", "WIZARD"};

void ClearGameState() {
    std::memset(&d, 0, sizeof d);
}

void SetMouseZoneListPointers() {
    for (int k = 0; k < 8; ++k) d.DialogZoneLists[k] = d.Item561 + kDialogZoneListOffsets[k];
}

void InitializeGameGlobals() {
    ResetHookCaches();
    ResetTurnMemory();
    // 1. Texts.
    for (int i = 0; i < kDiskTextCount; ++i) d.DiskTexts[i] = kDiskTexts[i];
    for (int i = 0; i < 7; ++i) d.AttributeNames[i] = kAttributeNames[i];
    for (int i = 0; i < 4; ++i) d.DirectionNames[i] = kDirectionNames[i];
    for (int i = 0; i < kSkillLevelNameCount; ++i) d.SkillLevelNames[i] = kSkillLevelNames[i];
    for (int i = 0; i < 4; ++i) d.ClassNames[i] = kClassNames[i];

    // 2. Random state: the C library generator only seeds the game's own.
    std::srand(static_cast<unsigned>(TickCount() & 0xFFFFFFFFu));
    d.RandomNumber = static_cast<uint32_t>(std::rand());

    // 3. No open chest.
    d.objOpenChest = kRNnul;

    // 4. The dialog box's zone lists.
    SetMouseZoneListPointers();

    // 5. The pointer starts hidden once.
    d.MouseSwitches = 0;
    d.PointerHideCount = 0;
    HideMouseCursor(50);

    // Plain start values.
    d.ScreenBuffer = GetScreenBitmap();
    d.Time = 0;
    d.TickDue = 1;
    d.PendingPartyLevel = -1;
    d.CurrentLevel = -1;
    d.LeaderIndex = -1;
    d.SpellCasterIndex = -1;
    d.DescriptionState = 0;
    d.CommandQueueBusy = 1;
    d.CommandWriteIndex = 7;
    d.CommandReadIndex = 0;
    d.MessageScrollStep = -1;
    d.LastMonsterAttackTime = -200;
    d.GameWon = 0;
    d.ActiveGroupCount = 0;
    d.PendingActuatorRotation = -1;
    d.PendingSound = -1;
    d.PendingSoundVolume = 0;
    d.ByteRectangleMode = 0;
    const int16_t wordRects[2][4] = {{0, 18, 0, 13}, {2, 20, 2, 15}};
    const uint8_t byteRects[2][4] = {{0, 15, 0, 15}, {2, 17, 2, 17}};
    std::memcpy(d.PointerWordRects, wordRects, sizeof wordRects);
    std::memcpy(d.PointerByteRects, byteRects, sizeof byteRects);
    d.PointerImageRebuilding = 1;
    d.PointerLargeImage = 0;
    d.GraphicsBusy[0] = d.GraphicsBusy[1] = d.GraphicsBusy[2] = 0;
    d.GraphicsBlockCache = -1;
    d.LoadAllGraphics = 1;
    d.ViewBackgroundNeeded = 1;
    d.CurrentFloorSet = -1;
    d.CurrentWallSet = -1;
    d.LevelSetsLoaded = 1;
    ResetPrimeViewCounter();

    // 6. The decompression scratch, last, then the presentation's colour tables.
    std::memcpy(d.LowBitMasks, kLowBitMasks, sizeof kLowBitMasks);
    std::memcpy(d.HighBitMasks, kHighBitMasks, sizeof kHighBitMasks);
    d.CodeTableSize = 4096;
    d.DecoderWordA = 0;
    d.DecoderWordB = 0;
    BuildColourTables();
}
