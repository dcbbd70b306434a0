// The sample graphics file, made by area: every file of this folder adds the pictures and the
// table values of one area of the program (the front end, the font and texts, sounds, the play
// screen, the view, creatures, objects, spells, champions, ...) through one Add...Graphics
// routine. MakeSampleGraphicsItems starts from small placeholder pictures for every number,
// calls the areas in the order listed below, and then stores the five table items.
//
// A new area adds its own file here with one routine, declares it below and calls it from
// MakeSampleGraphicsItems. A table value goes into the table's bytes of SampleGraphics at the
// offset the program's reader names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/view_tables.h"
#include "tools/graphics_writer.h"

constexpr int kSampleGraphicsItemCount = 563;
constexpr int kSampleInterfaceTextCount = 199;  // item 556

// The table items and the sizes they are written with.
constexpr int kInterfaceTextsItem = 556;
constexpr int kViewTablesItem = 558;
constexpr int kCreatureTablesItem = 559;
constexpr int kSpellTablesItem = 560;
constexpr int kZoneListsItem = 561;
constexpr int kInterfaceTablesItem = 562;
constexpr size_t kSampleViewTablesBytes = kViewTablesBytes;  // every table the view reads
constexpr size_t kSampleCreatureTablesBytes = 3200;
constexpr size_t kSampleSpellTablesBytes = 1256;
// Item 561 holds the entrance zones at 2004 (AddFrontEndGraphics) and the rune panel's seven
// flash rectangles at 2052 (AddCombatGraphics).
constexpr size_t kSampleEntranceZones = 2004;
constexpr size_t kSampleRuneFlashRects = 2052;
constexpr size_t kSampleZoneListsBytes = kSampleRuneFlashRects + 7 * 8;
constexpr size_t kSampleInterfaceTablesBytes = 1840;

struct SampleGraphics {
    std::vector<GraphicsItemPlan> items;  // every item but the five tables
    Bytes viewTables;                     // item 558
    Bytes creatureTables;                 // item 559
    Bytes spellTables;                    // item 560
    Bytes zoneLists;                      // item 561
    Bytes interfaceTables;                // item 562
    // The interface texts of item 556 (object names at their icons); "ITEM n" unless an area
    // names text n.
    std::vector<std::string> interfaceTexts;
};

// Helpers shared by the areas.
GraphicsItemPlan ImageItem(const IndexedImage& image, bool compress);
// A framed picture with horizontal bands, so that every command kind has work to do.
IndexedImage BandedPicture(int width, int height, uint8_t base);
// The colours of the sample palette, and a colour `steps` levels darker.
extern const uint16_t kSampleBasePalette[16];
uint16_t DarkerColour(uint16_t colour, int steps);
// Draws a text with the sample font (5 x 6 glyphs, 6 pixels apart), each pixel a square of
// `scale` pixels, from its top left corner; SampleTextWidth is the width it covers.
void DrawSampleText(IndexedImage& image, const std::string& text, int x, int y, int scale,
                    uint8_t colour);
int SampleTextWidth(const std::string& text, int scale);
// Item 556: the texts back to back, the last character of each with bit 7 set.
Bytes PackInterfaceTexts(const std::vector<std::string>& texts);

// The areas, in the order MakeSampleGraphicsItems calls them.
// The dialog picture, the title and the entrance; the dialog zone lists and the dialog
// layout of item 561; the title and entrance rectangles, the title's remap and the interface
// palette of item 562.
void AddFrontEndGraphics(SampleGraphics& g);
// The interface texts (item 556), the font (item 557) and the message of item 562.
void AddTextGraphics(SampleGraphics& g);
// The two sounds (534, 535) and the sound records of item 562.
void AddSoundGraphics(SampleGraphics& g);
// The movement arrows of the play screen: their zones, step tables and flash rectangles.
void AddPlayScreenGraphics(SampleGraphics& g);
// The view tables of item 558 (objects, missiles, scales, clouds, creature sizes) and the view
// palettes and always-loaded graphics of item 562.
void AddViewGraphics(SampleGraphics& g);
// The creature descriptors and the direction steps of item 559.
void AddCreatureGraphics(SampleGraphics& g);
// The creature, missile and cloud pictures with their view tables, the descriptors' view bits,
// the teleporter and fluxcage fields.
void AddCreatureViewGraphics(SampleGraphics& g);
// The sample objects and ornaments (tools/sample_objects.h): object information and food
// values of item 559, object names, slot masks of item 562, alcove ornaments of item 558.
void AddObjectGraphics(SampleGraphics& g);
// The wall ornaments seen straight ahead (switch, alcove, altar, keyhole, fountain, button, way
// out) and the alcove's sill.
void AddWallOrnamentGraphics(SampleGraphics& g);
// The spell records of item 560.
void AddSpellGraphics(SampleGraphics& g);
// The action area and the rune panel: attack table, names, action sets, rune costs, zones.
void AddCombatGraphics(SampleGraphics& g);
// The champion colours of item 562.
void AddChampionGraphics(SampleGraphics& g);
// The message-type table of item 562 (the timer type of a sensor message by square type).
void AddSensorGraphics(SampleGraphics& g);
// The position-order table of item 559 (kSamplePositionOrders, which the test fixtures use
// too).
extern const uint8_t kSamplePositionOrders[8][4];
void AddMissileGraphics(SampleGraphics& g);
// The dungeon code's tables: the text escape strings and the door types of item 559, the torch
// icons and the records a new game adds of item 562.
void AddDungeonGraphics(SampleGraphics& g);

// The mouse pointer's two arrows and its shadow and recolouring tables of item 562.
void AddPointerGraphics(SampleGraphics& g);

// The end-of-game screens: the dead picture, the hall of fame's frame, their rectangles, the
// restart zone and the font's letters at codes 1-26.
void AddEndGameGraphics(SampleGraphics& g);

// The sample graphics file: every item the program reads, with generated pictures and
// plausible tables.
std::vector<GraphicsItemPlan> MakeSampleGraphicsItems();
