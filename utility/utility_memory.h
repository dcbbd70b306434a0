// The utility's memory: its own handle heap (a 236000-byte arena) with the registry of locked
// blocks, in which the saved games it works on are kept.
#pragma once

#include <cstdint>

#include "hint/handle_heap.h"

constexpr int32_t kUtilityArenaBytes = 236000;
// Refusal-box numbers of the heap's failures.
constexpr int32_t kUtilityHeapErrorNumber = 0x8788;
constexpr int32_t kUtilityNoArenaNumber = 0x7E96;
constexpr int32_t kUtilityNoFirstMasterNumber = 0x7F34;
constexpr int32_t kUtilityNoRoomNumber = 0x7904;
constexpr char kUtilityOutOfMemoryText[] = "FATAL ERROR: OUT OF MEMORY\nREBOOT";

extern HandleHeap UtilityHeap;
extern BlockRegistry UtilityRegistry;

// Clears the registry and sets the heap up with 100 master slots, 50 for each later block.
void InitUtilityMemory();
void ReleaseUtilityMemory();
// A locked, registered block of `size` bytes; size 0 answers null. When the heap has no room
// (or the registry is full) the program stops with the out-of-memory text and null is answered.
uint8_t* NewUtilityBlock(int32_t size);
// Drops the block from the registry, unlocks and disposes of it; an address that is not
// registered (null included) is left alone.
void FreeRegisteredBlock(uint8_t* address);
