// The champions' update per tick, the light level and the burning of torches.
#pragma once

#include <cstdint>

// Every 64 ticks (16 while the party sleeps): the champions' food, water, regeneration and
// attribute recovery.
void UpdateChampionsPerTick();
// The party's light level from its torches, magic light and the level's own light.
void ComputeLightLevel();
// Every 512 ticks: burns down the torches in the champions' hands.
void BurnTorches();
// One darkening step of a palette colour 0x0RGB.
uint16_t DarkenColour(uint16_t colour);

// Item 562 offset of the light thresholds (6 i16, descending).
constexpr int kItem562LightThresholds = 744;
