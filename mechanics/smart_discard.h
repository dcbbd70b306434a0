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

// The per-kind priorities by object-information index (keep -1: no setting filled it).
constexpr int kSmartDiscardPriorityEntries = 199;
struct SmartDiscardPriority {
    int32_t keep;
    float levelBonus;
    float base;
    float slope;
};
extern SmartDiscardPriority SmartDiscardPriorities[kSmartDiscardPriorityEntries];

// Object-information index = kind + the base of its database type.
constexpr int kSmartDiscardWeaponBase = 23;
constexpr int kSmartDiscardClothingBase = 69;
constexpr int kSmartDiscardMiscBase = 127;
constexpr int kSmartDiscardCounts = 180;

// The candidates: a binary heap (children of slot i at 2i + 1 and 2i + 2), highest priority at
// slot 0; priorities are computed afresh at every comparison.
constexpr int32_t kDiscardHeapCapacity = 1050;
struct DiscardHeap {
    int32_t count;
    uint32_t slots[kDiscardHeapCapacity];
};

enum SmartDiscardMode : int32_t {
    kSmartDiscardIdle = 0,
    kSmartDiscardNewDB = 1,
    kSmartDiscardCount = 2,
    kSmartDiscardScan = 3,
    kSmartDiscardDiscard = 4,
};
struct SmartDiscardStateRecord {
    int32_t state;         // a SmartDiscardMode
    int32_t databaseType;  // 5 weapons, 6 clothing, 10 misc items
    int32_t recordIndex;   // the next record to count
    int32_t counts[kSmartDiscardCounts];
    int32_t total;
    int32_t scanLevel;
    int32_t scanX;
    int32_t scanY;
    int32_t misses;  // removal attempts in a row that put their candidate back
    DiscardHeap heap;
    FILE* traceFile;
};
extern SmartDiscardStateRecord SmartDiscardState;

// A candidate: bits 0-7 object-information index, 8-13 y, 14-19 x, 20-25 level.
uint32_t PackDiscardCandidate(int32_t level, int32_t x, int32_t y, int32_t index);
void UnpackDiscardCandidate(uint32_t candidate, int32_t* level, int32_t* x, int32_t* y,
                            int32_t* index);
// The candidate's priority (one draw of the generator); -1 for one that must stay.
float ComputePriority(uint32_t candidate);
void InsertDiscardCandidate(DiscardHeap* heap, uint32_t candidate);
bool PopDiscardCandidate(DiscardHeap* heap, uint32_t* candidate);
// One square of the scan: the objects visited, 0 after moving to the next column or level,
// 99999 when the scan is complete.
int32_t SmartDiscardScanStep();
// One removal attempt of the discard state.
void DiscardOneObject();
