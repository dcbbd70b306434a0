// Operations that the timed-event handlers call and that the sensors, missiles and clouds,
// the scripts and the champion code own but do not offer yet. Each has a weak placeholder in
// mechanics/not_yet_built.cpp (listed in docs/not-yet-built.md) that gives way to the owner's
// definition once it exists.
#pragma once

#include <cstdint>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"

// Sensors and actuators.
void ProcessFloorMessageTimer(uint8_t* entry);
void UpdatePortraitActuator(RN actuator, uint8_t* entry);
void ReenableGenerator(uint8_t* entry);

// Missiles, explosions and clouds.
void ProcessMissileTimer(uint8_t* entry);
void ProcessExplosionTimer(uint8_t* entry);
void CreateExplosion(RN spell, int32_t strength, int32_t x, int32_t y, int32_t position,
                     int32_t last);

// Scripts: a script actuator told of a square-bit message; the sound hook (0 when a script
// handled the sound).
void RunDSAOnSquareFlagMessage(RN actuator, uint8_t* entry, int32_t level, int32_t x, int32_t y,
                               int32_t position);
int32_t CallSoundHook(int32_t sound, int32_t loudness, const Location& location);

// Champions and panels (the champion code's own placeholders stand in for the first three).
void DrawChampionState(int32_t champion);
void MarkAllChampionsForRedraw();
void PlacePossession(int32_t champion, RN rn, int32_t slot, int32_t flag);
void DrawChampionPortrait(int32_t champion);
void PoisonChampion(int32_t champion, int32_t amount);
bool CheckLauncherAmmo(int32_t champion, int32_t handSlot, int32_t slot);
void RefillHandWithWeapon(int32_t champion, int32_t slot);
RN RemovePossession(int32_t champion, int32_t slot);

// Game-core operations whose placeholders game/not_yet_built.cpp already holds.
void ComputeLightLevel();
void UpdateSlotIcons();
