// The extra graphics file of the sample data folder, "QVFgraphics.dat": the fourth champion's
// portrait, the overlay laid over the view, a sound, a viewport palette and the custom view
// graphics that squares of the sample dungeon name by their graphic set.
#pragma once

#include <string>
#include <vector>

#include "tools/extra_graphics_writer.h"

constexpr char kSampleExtraGraphicsFileName[] = "QVFgraphics.dat";
// The section ids the sample dungeon uses.
constexpr int kSamplePortraitId = 24;  // SELKA's portrait in tools/sample_adventure
constexpr int kSampleOverlayId = 0;
constexpr int kSampleSoundId = 0;
constexpr int kSamplePaletteId = 0;
constexpr int kSampleRuneGraphicSet = 1;  // the graphic set of the rune in the hall of mirrors

std::vector<extra_graphics_writer::Section> SampleExtraGraphicsSections();
// Writes `folder`/QVFgraphics.dat; false when it cannot be written.
bool WriteSampleExtraGraphics(const std::string& folder);
