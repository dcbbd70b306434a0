// The utility's state block: every variable of the utility, set back to zero each time the
// utility starts.
#pragma once

#include <cstdint>

#include "utility/save_image.h"

constexpr int kUtilityPortraitBytes = 464;   // 32 x 29 pixels, four planes, 16 bytes a row
constexpr int kUtilityPortraitOffset = 336;  // within a champion record
constexpr int kChampionNameBytes = 8;
constexpr int kChampionTitleOffset = 8;
constexpr int kChampionTitleBytes = 20;

struct UtilityState {
    int16_t championCount;  // of image 0; 0 while none is loaded
    SaveImage* images;      // image 0 the loaded saved game, image 1 the new adventure
    uint8_t* imagesBlock;   // the heap block that holds them (heap blocks are 2-aligned)
    uint8_t* screen;        // the utility's 320x200 four-plane screen
    // The champion menu.
    int16_t currentChampion;  // -1 when none
    int16_t selectedSwatch;   // -1 when none
    int16_t cursorField;      // 0 name, 1 title
    int16_t cursorPosition;
    bool cursorDrawn;
    uint8_t portraits[4][kUtilityPortraitBytes];  // as displayed
    uint8_t* portraitPointers[4];                 // into image 0's champion records
    bool menuRunning;                             // keys reach the name editor
    // The one file slot a load or a save holds open (0 none).
    int16_t fileSlot;
    // The routines' steps and what they keep between steps.
    int32_t mainState;
    int32_t loadState;
    int32_t loadIndex;
    int32_t loadSlot;
    char loadName[kUtilityFileNameBytes];
    SaveImage work;
    int32_t saveState;
    int32_t saveIndex;
    int32_t saveSlotState;
    char* saveNameBuffer;
    int32_t loadSlotState;
    int32_t uniqueState;
    int32_t canMakeState;
    int32_t checkImageState;
    int32_t menuState;
    int32_t adventureStep;  // the new-adventure sequence inside the menu
    int32_t statsState;
    int16_t statsChampion;
    int32_t championMenuState;
    int32_t flashState;
    int32_t flashWaits;
    int32_t dialogState;
    int32_t waitState;
};

extern UtilityState Utility;

// Zero-fills the state block (the file slot it may hold is the caller's to close first).
void ClearUtilityState();
