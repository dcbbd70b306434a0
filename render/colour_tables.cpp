// The colour channel tables.
#include "render/colour_tables.h"

ColourChannelTables ColourChannels;

void BuildColourTables() {
    for (int i = 0; i < 512; ++i) {
        const int r = (i >> 6) & 7, g = (i >> 3) & 7, b = i & 7;
        ColourChannels.red[i] = static_cast<uint8_t>(r * 36 | (r >> 1));
        ColourChannels.green[i] = static_cast<uint8_t>(g * 36 | (g >> 1));
        ColourChannels.blue[i] = static_cast<uint8_t>(b * 36 | (b >> 1));
    }
}

namespace {
// The tables hold their built values before anything runs.
struct ColourTablesInitialiser {
    ColourTablesInitialiser() { BuildColourTables(); }
} colourTablesInitialiser;
}  // namespace
