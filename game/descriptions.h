// Object descriptions: the lower panel of the inventory describing an object, its name, state,
// properties and weight, a scroll's parchment and the lines that scripts set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"

constexpr int kDescriptionLines = 8;
constexpr int kDescriptionOwnedTexts = 10;
constexpr int kDescriptionWorkBytes = 48;
constexpr int kScrollTextBytes = 1008;
constexpr int kScrollMaxLines = 9;

// Describes the object in the inventory's lower panel (byEye: through the eye); a chest is
// opened into the chest slots.
void DescribeObject(RN object, int32_t byEye);
// Prints a text word-wrapped at the description text position (a first character 12 resets
// the position to (108, 59)).
void PrintDescriptionText(const char* text, int32_t colour);
// Builds prefix, the names of the bits set in both mask and flags joined by ", " and " AND ",
// and suffix into out (kDescriptionWorkBytes); answers values[last bit], or -1 with out empty.
int32_t BuildFlagList(uint32_t mask, uint32_t flags, const char* const* names,
                      const int32_t* values, char* out, const char* prefix, const char* suffix);
// The parchment and up to 9 lines of a scroll's text.
void DrawScroll(const uint8_t* scrollRecord);
// One centred line of a scroll at y.
void PrintScrollLine(int32_t y, const char* text);
// The scripts' operation on description line 0-7: source -1 shows it, -2 hides it, else a
// packed location whose texts at its position set the line.
void SetDescriptionLine(int32_t source, int32_t line, int32_t colour);
// Bit 8 of the record's second word.
bool IsObjectCursed(const uint8_t* record);
// Replaces owned text `slot` (0..9) with a copy of text.
void SetOwnedString(int32_t slot, const char* text);
// Frees the ten owned texts.
void FreeDescriptionStrings();
// Tests: the text position of the description, its line flags and the lines the last
// description printed ("y:text", description lines and scroll lines alike).
int32_t DescriptionTextX();
int32_t DescriptionTextY();
uint32_t DescriptionLineFlags();
const std::vector<std::string>& DescriptionPrintedLines();
