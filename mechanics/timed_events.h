// Timed events: the dispatch of due timer entries (routine 66), the handlers of the simple
// timer types (doors, square bits, falling contents, placements, champion timers,
// resurrection, heartbeat, light and the spell counters) and sounds placed in the dungeon.
//
// A handler gets the dispatch's copy of the 10-byte entry (dungeon/timer_queue.h); one that
// goes on later adds to the entry's whole time-and-level word and queues the same bytes again.
#pragma once

#include <cstdint>

// Timer types handled or passed on by the dispatch.
enum TimerType : uint8_t {
    TT_DOOR_ANIMATE = 1,
    TT_DOOR_DESTROY = 2,
    TT_FLOOR_MESSAGE = 5,
    TT_WALL_MESSAGE = 6,
    TT_CELLFLAG_04 = 7,
    TT_CELLFLAG_08 = 8,
    TT_CELLFLAG_08_ONCE = 9,
    TT_DOOR_MESSAGE = 10,
    TT_CHAMPION_ACTION = 11,
    TT_DAMAGE_DISPLAY = 12,
    TT_RESURRECT = 13,
    TT_DELAYED_SOUND = 20,
    TT_22 = 22,
    TT_REMOVE_OBJECT = 24,
    TT_CLOUD = 25,
    TT_29 = 29,
    TT_MONSTER_B3 = 41,  // the last of the creature types 29-41
    TT_MISSILE_LAUNCH = 48,
    TT_MISSILE = 49,
    TT_HEARTBEAT = 53,
    TT_PLACE = 60,
    TT_PLACE_AUDIBLE = 61,
    TT_GENERATOR_ENABLE = 65,
    TT_LIGHT = 70,
    TT_INVISIBILITY = 71,
    TT_CHAMPION_SHIELD = 72,
    TT_SEE_THROUGH_WALLS = 73,
    TT_PARTY_SHIELD = 74,
    TT_POISON = 75,
    TT_SPELL_SHIELD = 77,
    TT_FIRE_SHIELD = 78,
    TT_FOOTPRINTS = 79,
    TT_DSA = 101,
};

// Entries one call of the dispatch may run before the program stops.
constexpr int32_t kDueTimerLimit = 50000;
constexpr uint32_t kHeartbeatInterval = 300;
constexpr uint32_t kLightStepInterval = 4;
constexpr uint32_t kPlacementRetryDelay = 5;
// The magic-light table of the game tables: 16 signed 16-bit light amounts (graphics item 562).
constexpr int32_t kMagicLightTableOffset = 756;
constexpr int32_t kMagicLightTableEntries = 16;
// Sound-table bytes read here (records of render/sound.h's table).
constexpr int kSoundPlaybackByte = 3;
constexpr int kSoundPriorityByte = 4;
constexpr int kSoundLoudRangeByte = 6;
constexpr int kSoundAudibleRangeByte = 7;
// Sounds this code requests.
constexpr int kSoundDoorMoves = 2;
constexpr int kSoundDoorHitsCreature = 4;
constexpr int kSoundPlacement = 17;
constexpr int kSoundDoorHurtsParty = 18;
// Door states in bits 0-2 of a door square's byte.
constexpr int kDoorOpen = 0;
constexpr int kDoorClosed = 4;
constexpr int kDoorDestroyed = 5;
// The creature type whose placements may shift to a neighbouring square.
constexpr int kShiftingPlacementCreature = 23;
// The bones object that a resurrection looks for.
constexpr int kBonesIcon = 147;
constexpr int kResurrectionSpell = 0xFFE4;

// Routine 66: every due entry in queue order, each handed to its type's handler.
void ProcessDueTimers();
// Binds routine 66.
void BindTimedEventRoutines();
// Tests: forgets a suspended dispatch (resume flag and count cleared).
void ResetTimedEventDispatch();

// A sound of the sound table (0-21) at (x, y) of the current level; mode 0 anywhere, 1 only on
// the party's level, n > 1 delayed by n - 1 ticks.
void RequestSound(int32_t sound, int32_t x, int32_t y, int32_t mode);
// How loud a sound at (x, y) is for the party: 1 loud, 0 faint, -1 out of hearing.
int32_t SoundLoudness(int32_t sound, int32_t x, int32_t y);
// Polls the sound player once per main step.
void PlayPendingSound();
// Queues the heartbeat at Time + 300 on level 0 and moves the watchdog deadline there.
uint16_t QueueHeartbeatTimer();

void ProcessDoorTimer(uint8_t* entry);
void ProcessDoorDestroyedTimer(uint8_t* entry);
void ProcessDoorRequestTimer(uint8_t* entry);
void ProcessCellFlag04Timer(uint8_t* entry);
void ProcessCellFlag08Timer(uint8_t* entry);
void ProcessCellFlag08OnceTimer(uint8_t* entry);
void ProcessPlacementTimer(uint8_t* entry);
void ProcessResurrectionTimer(uint8_t* entry);
void ProcessLightFadeTimer(uint8_t* entry);
void ProcessChampionActionTimer(int32_t champion);
void ProcessDamageDisplayTimer(int32_t champion);

// The party, a group and the movable objects on (x, y) of the current level fall or move on.
void DropSquareContents(int32_t x, int32_t y);
// Floor, pit, door or teleporter squares of the current level.
bool IsPlacementSquare(int32_t x, int32_t y);
