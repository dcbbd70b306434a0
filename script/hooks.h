// Event hooks: game events offered to the dungeon's scripts, which may rewrite or cancel them.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"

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

// Clears an object event: object RNnul, every other word 0.
void InitObjectEvent(ObjectEventRecord* event);
// Runs the object-event hook's scripts on the event, which they may rewrite (kind 20 on return:
// cancelled); nothing when the hook is not set.
void CallObjectEventHook(ObjectEventRecord* event);
// The sound hook: 0 when a script handled the sound, else 1.
int32_t CallSoundHook(int32_t sound, int32_t loudness, const Location& location);
// The eat/drink hook (hook 1): the scripts on the hook's square see the 27 words of a
// consumption record, which they may change.
void CallEatDrinkHook(int32_t* words);
// The describe hook (hook 3) with its three parameter words.
void CallDescribeHook(int32_t a, int32_t b, int32_t c);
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
