// The loader of "NXBCODE", a program image of the game's Atari edition: header and section
// checks, the data area expanded from its coded form, the jump table built and the
// relocations applied. No path of the program runs the loaded image.
//
// Addresses that the image keeps in 32-bit fields (jump targets, relocated values) are kept as
// offsets from the start of the loaded block: a host pointer does not fit there.
#pragma once

#include <cstdint>

constexpr char kOverlayFileName[] = "NXBCODE";
constexpr int kOverlayHeaderSize = 20;
constexpr int kOverlaySectionEntrySize = 12;
constexpr int kOverlayMaxSections = 100;
constexpr int kOverlayDescriptorSize = 40;
constexpr uint16_t kOverlayJumpTableKind = 16;
constexpr uint16_t kOverlayDataKind = 17;
constexpr uint16_t kOverlayCodeKind = 18;
constexpr int kOverlayJumpEntrySize = 8;
// The code the unreachable-code report names for every failed check of the image.
constexpr int32_t kOverlayCheckFailedCode = 0x4E5842;
// The fatal stop after a loader error box.
constexpr int32_t kOverlayLoaderErrorCode = 2989;
// Loader error codes of the box.
constexpr uint32_t kOverlayAllocateError = 1;
constexpr uint32_t kOverlaySeekError = 3;
constexpr uint32_t kOverlayReadError = 4;

struct OverlayLoaderContext {
    void* (*allocate)(uint32_t size);  // null when there is no memory
    void (*release)(void* block);
    bool (*seek)(int16_t slot, int32_t offset);
    bool (*read)(int16_t slot, int32_t length, void* buffer);
    int16_t slot = -1;
    // Results.
    uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    uint32_t dataBase = 0;       // F, as an offset into the block
    uint32_t jumpTableBase = 0;  // F + the jump-table offset + 2
    uint32_t entryValue = 0;
};

// The file operations of the program (file slots, the allocator).
void UseProgramOverlayOperations(OverlayLoaderContext* context);

// Loads the image from the open slot of the context. False after a loader error (its box and
// the fatal stop shown) or when a section the image needs is missing or does not fit; failed
// checks show the unreachable-code report and the load goes on.
bool LoadOverlayImage(OverlayLoaderContext* context);
// Frees the block of a loaded image.
void ReleaseOverlayImage(OverlayLoaderContext* context);
// The driver: opens "NXBCODE" ("Cannot open file NXBCODE" when it cannot), loads it and stops
// with the unreachable-code report, as the image is never run.
void RunOverlayLoader();
