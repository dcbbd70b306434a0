// The utility's memory: its own relocatable-block heap with the registry of locked blocks, in
// which the saved games it works on are kept.
#pragma once

#include <cstdint>

// Sets up and releases the utility's heap.
void InitUtilityMemory();
void ReleaseUtilityMemory();
// A locked block of `size` bytes, registered so that it can be freed by its address; size 0
// answers null. Out of memory stops the program ("FATAL ERROR: OUT OF MEMORY\nREBOOT").
uint8_t* NewRegisteredBlock(int32_t size);
// Drops the block from the registry and frees it; an address that is not registered (null
// included) is left alone.
void FreeRegisteredBlock(uint8_t* address);
