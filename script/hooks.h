// Event hooks: game events offered to the dungeon's scripts, which may rewrite or cancel them.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"

// An object event offered to the scripts: object, kind, level, x, y, position.
struct ObjectEventRecord {
    int32_t object;
    int32_t kind;
    int32_t level;
    int32_t x;
    int32_t y;
    int32_t position;
};
// Clears an object event: object RNnul, every other word 0.
void InitObjectEvent(ObjectEventRecord* event);
// Runs the object-event hook's scripts on the event, which they may rewrite (kind 20 on return:
// cancelled); nothing when the hook is not set.
void CallObjectEventHook(ObjectEventRecord* event);
// The sound hook: 0 when a script handled the sound, else 1.
int32_t CallSoundHook(int32_t sound, int32_t loudness, const Location& location);
