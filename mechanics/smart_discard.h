// SmartDiscard: keeps the number of loose objects in the dungeon in bounds.
#pragma once

#include <cstdint>
#include <cstdio>

// With 0 one step of the discard scan; with 1 the scan restarts from its first state.
void SmartDiscard(int32_t mode);
// Builds the per-object discard priorities from the settings list, then restarts the scan
// (SmartDiscard(1)). Called once at start-up, after the interface texts are loaded.
void InitSmartDiscardPriorities();
// The stream the discard writes its trace lines to, or null for none.
void SetSmartDiscardTraceFile(FILE* file);

// One per-kind setting; the list takes new nodes at its head, so a walk meets the newest
// first.
constexpr int kSmartDiscardNameSize = 16;  // up to 15 characters and the terminator
struct SmartDiscardSetting {
    SmartDiscardSetting* next;
    char name[kSmartDiscardNameSize];
    int32_t keep;
    float levelBonus;
    float base;
    float slope;
};
extern SmartDiscardSetting* SmartDiscardSettings;

// Returns 0 when the setting is taken, 1 when it is refused (a name longer than 15
// characters).
int AddSmartDiscardSetting(const char* name, int keep, float levelBonus, float base, float slope);
// Frees every node of the settings list (also done at program exit).
void FreeSmartDiscardSettings();
