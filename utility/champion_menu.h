// The utility's champion menu: the four portraits in a row at the top, the statistics page of
// the chosen champion (enlarged portrait, name and title, class titles by experience, health,
// stamina and mana), a column of 16 colour swatches and six buttons; name editing; and the
// new-adventure sequence that its MAKE NEW ADVENTURE button runs.
#pragma once

#include <cstdint>

#include "hint/input_ring.h"
#include "render/planar.h"
#include "runtime/routines.h"

constexpr int32_t kRefusalRevertCode = 0x4616;
constexpr int32_t kRefusalLoadChampionsCode = 0x476a;
constexpr int32_t kRefusalSaveChampionsCode = 0x4872;
constexpr int kPortraitFrameRowBytes = 24;  // the built-in 48x41 frame image
constexpr int kPortraitFrameBytes = 984;
constexpr int kNameFieldPlaces = 7;
constexpr int kTitleFieldPlaces = 19;

extern const char* const ClassTitles[15];
extern const char* const ClassNames[4];
extern const uint8_t SwatchColours[16];
extern const Rect16 PortraitSlotRects[4];
extern const Rect16 NameFieldRect;
extern const Rect16 TitleFieldRect;
extern ButtonList ChampionMenuList;
extern uint8_t PortraitFrameImage[kPortraitFrameBytes];

// Draws the built-in portrait-frame image into PortraitFrameImage.
void BuildPortraitFrameImage();

// Routine 21 (no arguments): the menu loop; ends through QUIT or a refused command.
void RunUtilityChampionMenu(const FrameWord* args);
// Routine 26 (no arguments): draws the menu screen.
void ShowChampionMenu(const FrameWord* args);
// Routine 27 (champion index, 1): shows the champion's statistics page.
void ShowChampionStatsPage(const FrameWord* args);
// Routine 28 (0): fills the displayed portraits from image 0.
void LoadPartyPortraits(const FrameWord* args);

// Exchanges the displayed portraits with those in image 0.
void SwapPortraitBuffers();
// A key taken while the menu runs: edits the current champion's name.
void EditChampionName(int32_t key);
// Whether keys go to the name editor now: the menu waits for a command, no dialog is shown and
// a champion is shown.
bool ChampionMenuTakesKeys();

// The class title index of an experience (-1 below 500).
int ClassTitleIndex(uint32_t experience);

void DrawChampionSlot(int i, int frameColour);
void DrawChampionNameLabel(int i);
void DrawTextField(const char* text, const Rect16& field, int places);
void SetTextCursor(int field, int position);
void DrawEnlargedPortrait();
void DrawStatisticLine(const char* label, int32_t value, int y);
void SelectPaletteEntry(int i);
Rect16 PaletteEntryRectangle(int i);
