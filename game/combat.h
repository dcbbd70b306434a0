// Combat: the champion's action (routine 73) with the party-attack hook and its parameter
// block, the blow against a creature and its damage, and the square tests of the attack code.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "game/game_state.h"

// Tables of graphics item 560 (byte offsets; docs/decisions.md).
constexpr int kItem560Rectangles = 0;     // six Rect16: caster tabs, small, medium, 1-3 options
constexpr int kItem560IconRemap = 48;     // 16 bytes
constexpr int kItem560AttackTable = 64;   // seven 44-byte columns by attack type
constexpr int kItem560AttackNames = 372;  // 300 bytes of zero-terminated names
constexpr int kItem560ActionSets = 672;   // 8-byte action sets
constexpr int kActionSetCount = 44;
constexpr int kAttackTypeCount = 44;
enum AttackColumn : int {
    kAttackTime = 0,              // experience gained
    kAttackSkill = 1,             // skill trained
    kAttackDefense = 2,           // signed: word64 while the action runs
    kAttackEnergy = 3,            // stamina cost
    kAttackStrengthRequired = 4,  // the blow's strength test
    kAttackDamage = 5,            // the blow's damage factor
    kAttackProbability = 6,       // action delay in ticks
};
// A column of the attack table for attack type 0..43 (0 for any other type).
int32_t AttackTableValue(int32_t column, int32_t attackType);

// Keyed record of the party-attack hook.
constexpr uint32_t kPartyAttackHookKey = 0x03000004u;
// Words of the party-attack parameter block after its count word (parameters 0 to 30).
constexpr int kPartyAttackParameters = 31;
constexpr int32_t kPartyAttackBlockCount = 124;

// The party-attack hook: its square (level -1 without a hook), the message its script sees
// (time 0 with the level in the top byte, x, y, byte 8 zero, byte 9 the phase) and its actuator.
struct PartyAttackHookRecord {
    Location location;
    uint8_t message[10];
    RN actuator;
};

// Sets the current parameter block to count 124 with parameters 0 to 30 cleared, looks the
// hook up anew, and answers the address of parameter 0.
int32_t* StartPartyAttackHook(PartyAttackHookRecord* hook);
// Runs the hook's script with the block in phase 0, 1 or 2 (nothing without a hook).
void RunPartyAttackHook(PartyAttackHookRecord* hook, int32_t* params, int32_t phase);
// The once-per-run box of a script's illegal champion index.
void ReportPartyAttackError(bool* shownFlag, const char* detail);
// Phase 1 of a blow and the application of its result.
void ApplyPhysicalAttackResult(int32_t* params, PartyAttackHookRecord* hook, const char* trace);
// A blow at the group in front: 1 when a blow was struck (its damage in Word20264), else 0.
int32_t AttackWithPhysicalForce(int32_t* params, PartyAttackHookRecord* hook, const char* trace);
// The damage a blow deals to member `member` (after the script), 0 on a miss.
int32_t DeterminePhysicalAttackDamage(int32_t* params, PartyAttackHookRecord* hook, int32_t member,
                                      int32_t strengthRequired, int32_t damageFactor,
                                      bool vorpalOrDisrupt, const char* trace);
// The member of the group on (x, y) that a champion in `cell` strikes: index + 1, or 0.
int32_t GetAttackedMember(int32_t x, int32_t y, int32_t partyX, int32_t partyY, int32_t cell);

// Square tests on the current level.
bool IsFluxcageOnSquare(int32_t x, int32_t y);
RN FindLordQarven(int32_t x, int32_t y);  // RN 0 when none
bool IsOnMap(int32_t x, int32_t y);
bool IsWallOrFalseWall(int32_t x, int32_t y);
bool IsFloorOrPit(int32_t x, int32_t y);
bool IsSquareOccupied(int32_t x, int32_t y);

// One charge less on the object in the champion's action hand; the slot icons are redrawn.
void UseActionHandCharge(Champion* champion);
// The champion faces as the party does.
void TurnChampionToPartyFacing(Champion* champion);

// Routine 73: one action of a champion (arguments: champion, attack type).
void ChampionAttack(int32_t champion, int32_t attackType);
void BindCombatRoutines();
// The routine's state and the once-per-run box back to their start (tests, a new program run).
void ResetCombat();
