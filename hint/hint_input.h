// The hint program's input: its one button list (id 10, room for 12 mouse and 12 key
// entries, filled by the menu code), its input ring, and routine 56 that hands the next event
// to the menus one VBL at a time.
#pragma once

#include <cstdint>

#include "hint/input_ring.h"
#include "runtime/routines.h"

constexpr uint8_t kHintListId = 10;
constexpr int kHintMenuEntries = 12;

extern InputRing HintInputRing;
extern ButtonList HintButtonList;

// Empties the list's arrays and registers the list; a full set of lists is the fatal hint
// error with the tag.
void InitHintInput(int32_t tag);
// Empties both arrays of the hint program's list.
void ClearHintMenu();
// Appends a mouse or key entry; false when the array is full.
bool AddHintMouseEntry(const MouseEntry& entry);
bool AddHintKeyEntry(const KeyEntry& entry);
int HintMouseEntryCount();
const MouseEntry* HintMouseEntryAt(int index);
// Discards pending keys and empties the ring.
void ResetHintInput();
void QueueHintKey(int32_t key);
// Takes the hint program's list out of force and empties its ring (the program has ended).
void EndHintInput();

// Routine 56 (argument: the InputEvent to fill). Answers list id × 256 + command, or 0.
void WaitForHintCommand(const FrameWord* args);
// Back to the start state. For tests and a fresh start of the hint program.
void ResetWaitForHintCommand();
