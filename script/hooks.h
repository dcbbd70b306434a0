// Event hooks: game events offered to the dungeon's scripts, which may rewrite or cancel them.
// A hook is a keyed record 0x03000000 + n whose first word names a square; the script
// actuators (type 47) there run as filters on a parameter block that the raiser fills and
// reads back.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "script/dsa_engine.h"

constexpr uint32_t kHookKeyBase = 0x03000000u;
constexpr uint32_t kMonsterAttackHookKey = 0x03000000u;
constexpr uint32_t kEatDrinkHookKey = 0x03000001u;
constexpr uint32_t kMonsterMoveHookKey = 0x03000002u;
constexpr uint32_t kDescribeHookKey = 0x03000003u;
constexpr uint32_t kMonsterKilledHookKey = 0x03000007u;
constexpr uint32_t kSoundHookKey = 0x03000008u;
constexpr uint32_t kObjectEventHookKey = 0x03000009u;
constexpr uint32_t kAttackOptionHookKey = 0x0300000Au;
// Word counts of the blocks the raisers hand over.
constexpr int32_t kMonsterAttackHookWords = 19;
constexpr int32_t kEatDrinkHookWords = 27;
constexpr int32_t kMonsterMoveHookStartWords = 7;
constexpr int32_t kMonsterMoveHookEndWords = 9;
constexpr int32_t kDescribeHookWords = 3;
constexpr int32_t kMonsterKilledHookWords = 8;
constexpr int32_t kSoundHookWords = 9;
constexpr int32_t kObjectEventHookWords = 6;
constexpr int32_t kAttackOptionHookWords = 5;
// The kind a script writes into an object event to cancel it.
constexpr int32_t kObjectEventCancelled = 20;

// An object event offered to the scripts: object, kind, level, x, y, position.
struct ObjectEventRecord {
    int32_t object;
    int32_t kind;
    int32_t level;
    int32_t x;
    int32_t y;
    int32_t position;
};
// The parameter block that hooks hand to scripts and read back: a count n, then n values.
constexpr int kDSAParameterValues = 100;
struct DSAParameterBlock {
    int32_t count;
    int32_t values[kDSAParameterValues];
};
// The current block (a default block at program start); a raiser may swap in its own block and
// put the previous pointer back afterwards.
extern DSAParameterBlock* CurrentDSAParameters;

// The square a hook's keyed record names (bits 0-17 of its first word); false when the record
// is missing or names no square of the dungeon.
bool FindHookLocation(uint32_t key, Location* where);
// Runs the script actuators on the square of `where` in list order (only the first when
// firstOnly) as filters on the current block, each with message `action` and a fresh set of
// locals (or `locals` when given, whose assigned bytes the caller clears), the hook's level
// current meanwhile. Before each run `fill` writes the block, after it `read` takes the values
// back (either may be null). `busy` (may be null) is 1 while a script runs. Answers the number
// of scripts run.
using HookStep = void (*)(void* data);
int32_t RaiseHook(const Location& where, int32_t action, bool firstOnly, HookStep fill,
                  HookStep read, void* data, DSALocals* locals = nullptr, uint8_t* busy = nullptr);

// Clears an object event: object RNnul, every other word 0.
void InitObjectEvent(ObjectEventRecord* event);
// Runs the object-event hook's scripts on the event, which they may rewrite (kind 20 on return:
// cancelled); nothing when the hook is not set.
void CallObjectEventHook(ObjectEventRecord* event);
// The sound hook: 0 when a script handled the sound, 1 when no script is there, 2 while a
// script of the sound hook runs (the sound then plays as usual).
int32_t CallSoundHook(int32_t sound, int32_t loudness, const Location& location);
// The eat/drink hook: the scripts on the hook's square see the 27 words of a consumption record
// in the current block and may change them; the words are read back.
void CallEatDrinkHook(int32_t* words);
// The describe hook with its three parameter words in the current block, where the raiser reads
// what the scripts left.
void CallDescribeHook(int32_t a, int32_t b, int32_t c);
// The monster-attack hook: the 19 words of one creature attack in a block of its own, read back.
void CallMonsterAttackHook(int32_t* words);
// The monster-killed hook: the 8 words of a monster event record (32-bit little-endian words)
// in a block of its own, read back into the record.
void CallMonsterKilledHook(uint8_t* record);
// The attack-option name hook: the first script of its square with the 5 words in the current
// block; false (block untouched) when there is no such script. The actuator is looked up once
// and kept until the hook caches are reset.
bool CallAttackOptionNameHook(const int32_t* words);

// The monster-move hook: one entry per level and one general entry, filled on first use.
struct MonsterMoveHookEntry {
    Location location;
    uint16_t radius;
    uint16_t state;  // 0xFFFE not looked up, 0xFFFF no hook, else the party-level-only bit
    RN actuator;     // the first script actuator of the hook square, RNeof when none
};
constexpr int kMonsterMoveHookLevels = 64;
constexpr uint16_t kMonsterHookNotLookedUp = 0xFFFE;
constexpr uint16_t kMonsterHookNone = 0xFFFF;
// The entry of a level (the general entry for a level outside 0-63).
MonsterMoveHookEntry* FindMonsterMoveHook(int32_t level);
// Whether a group at (x, y) of the current level sets off the hook: a script is there, the
// party-level-only bit is clear or the party is on the current level, and the group is within
// the radius of the party.
bool MonsterMoveHookApplies(const MonsterMoveHookEntry* entry, int32_t x, int32_t y);
// The opening run of a group's step: the 7 words (current level, x, y, group, party level, x,
// y) with message S0. `event` is the step's 10-byte event record and `locals` its locals, whose
// assigned bytes are cleared here; both are kept for the closing run.
void CallMonsterMoveHook(MonsterMoveHookEntry* entry, int32_t x, int32_t y, RN group,
                         uint8_t* event, DSALocals* locals);
// The closing run, only when the opening one ran (hookRan): sets bit 0x00080000 of *reportB when
// the group's location changed, then runs the first script with the 9 words (level, x, y after
// the step, the group, party level, x, y, report words A and B) and message C0.
void CallMonsterMovedHook(const MonsterMoveHookEntry* entry, bool hookRan, const Location& before,
                          const Location& after, RN group, int32_t reportA, int32_t* reportB,
                          uint8_t* event, DSALocals* locals);
// 1 while a script of the monster-move hook runs (the scripts' MONL&D word acts only then).
extern uint8_t MonsterHookActive;
// The creature-blocking switches set by the scripts' MONBLK word, one per direction 0-3:
// nonzero forbids creatures to move that way; the creature handler clears them at each step.
extern uint8_t MonsterMoveForbidden[4];

// Forgets the looked-up hooks (the monster-move cache, the attack-option actuator and the
// location of the deferred words): at program start and whenever a game is loaded.
void ResetHookCaches();

// A location packed into one word: position << 16 | level << 10 | x << 5 | y.
int32_t PackLocation(const Location& location);
// The location of a packed word: y bits 0-4, x bits 5-9, level bits 10-15, position 16-17.
Location UnpackLocation(uint32_t packed);
// The first script actuator (type 47) on the square of the hook whose keyed record is `key`
// (its first word a packed location); RNeof when the record or such an actuator is missing.
// The location goes to *where (level -1 when the record is missing).
RN FindFirstHookActuator(uint32_t key, Location* where);
// The five words that the scripts' SETADJUSTSKILLSPARAMETERS! word last stored, in the order
// pushed; AdjustSkills hands them to the experience hook as its words 5 to 9.
extern int32_t AdjustSkillsParameters[5];
