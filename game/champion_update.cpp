#include "game/champion_update.h"

// STUB: does nothing
void UpdateChampionsPerTick() {}
// STUB: does nothing
void ComputeLightLevel() {}
// STUB: does nothing
void BurnTorches() {}
