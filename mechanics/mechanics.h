// Services of the dungeon mechanics that the rest of the program calls: object movement, the
// active creature groups and the time-sliced discard of surplus loose objects.
#pragma once

#include <cstdint>
#include <cstdio>

// Moves an object (or, with RNnul, the party) from one square to another; -1 as fromX means
// "from nowhere" and -1 as toX "to nowhere". Answers 0 when the move took place normally.
int16_t MoveObject(uint16_t rn, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t a,
                   int32_t b);
// Deactivates every group in use of the active-group table.
void DeactivateAllGroups();
// Activates every creature group of the current level and queues its first timer.
void ActivateLevelGroups();
// With 0 one step of the discard scan; with 1 the scan restarts from its first state.
void SmartDiscard(int32_t mode);
// The stream the discard writes its trace lines to, or null for none.
void SetSmartDiscardTraceFile(FILE* file);
