// The hint program's memory: its own handle heap (a 300000-byte arena), its registry of locked
// blocks and its plain allocations for short-lived buffers.
#pragma once

#include <cstdint>

#include "hint/handle_heap.h"

constexpr int32_t kHintArenaBytes = 300000;

extern HandleHeap HintHeap;
extern BlockRegistry HintRegistry;

// Clears the registry and sets the heap up with 100 master slots, 50 for each later block.
void InitHintMemory();
void ReleaseHintMemory();
// A locked block of `size` bytes kept for the rest of the run; null only after a fatal stop.
uint8_t* NewRegisteredBlock(int32_t tag, int32_t size);
// `size` rounded up to a multiple of 4, every byte 0xCD; null when the system has no memory.
void* AllocHintMemory(int32_t tag, int32_t size);
void FreeHintMemory(int32_t tag, void* address);
