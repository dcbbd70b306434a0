// Definitions of the designers' state machines (DSAs) and the table of the 256 of them: a
// definition is a named list of states, each state up to 12 actions keyed by message, each
// action a list of 16-bit command words. Definitions travel through the hashed stream of the
// Extended Features block.
#pragma once

#include <cstdint>

constexpr int kDSATableSize = 256;
constexpr int kDSANameLength = 80;
constexpr int32_t kMaxDSAActions = 12;
// Limits a stored definition must keep so that a damaged file cannot make us allocate without
// bound; designers' machines stay far below them.
constexpr int32_t kMaxDSAStates = 65535;
constexpr int32_t kMaxDSAActionWords = 65535;

struct DSAAction {
    int32_t message;  // 0-11; -1 until read
    int32_t wordCount;
    uint16_t* words;  // owned
};

struct DSAState {
    int32_t actionCount;
    DSAAction** actions;  // owned, actionCount entries
};

struct DSADefinition {
    char name[kDSANameLength];  // always terminated inside its 80 bytes
    uint16_t storedState;
    uint8_t localStateMode;  // 0 nibble, 1 stored state, 2 actuator value B, 3 slave
    uint8_t reservedByte;
    int32_t stateCount;
    int32_t reservedWord;
    DSAState** states;  // owned, stateCount entries, null = state not defined
};

struct DSATable {
    DSADefinition* definitions[kDSATableSize];
    uint32_t bitSet[8];
    uint8_t bitSetCopy[32];
    uint8_t listRead;
    int32_t loadMode;
};

extern DSATable GlobalDSATable;

void ClearDSATable();
void DestroyDSATable();
void EmptyDSATable();
// i >= 256: SystemError "DSA index > 255" and false.
bool SetDSA(uint32_t i, DSADefinition* definition);
DSADefinition* GetDSA(uint32_t i);
// Number of table slots that hold a definition.
int32_t CountDSAs();

// A new definition in its initial state ("New DSA", mode 1); free it with FreeDSADefinition
// unless the table owns it.
DSADefinition* NewDSADefinition();
void InitDSA(DSADefinition* definition);
void FreeDSADefinition(DSADefinition* definition);
void FreeDSAStates(DSADefinition* definition);

// Reads and writes the file form through the hashed stream (its slot must be selected).
// A damaged definition gives SystemError with code 0 and its text, and false; nothing more of
// it is read.
bool ReadDSA(DSADefinition* definition);
bool WriteDSA(const DSADefinition* definition);

// Carry of the 256-bit set through the keyed record store (key 0x05070000, 8 words).
constexpr uint32_t kDSABitmapKey = 0x05070000;
void LoadDSABitmap();
void SaveDSABitmap();

// For the executor.
DSAState* GetDSAStateRecord(DSADefinition* definition, int32_t state);
uint16_t* GetActionWords(DSAState* state, int32_t message);
int32_t GetActionWordCount(DSAState* state, int32_t message);

// Helpers for building definitions in code (tools and tests).
DSAState* AddDSAState(DSADefinition* definition, int32_t stateNumber);
DSAAction* AddDSAAction(DSAState* state, int32_t message, const uint16_t* words, int32_t count);
