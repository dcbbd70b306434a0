// The colour channel tables: 9-bit colour (red in bits 6-8, green 3-5, blue 0-2) to 8-bit
// intensities. Built before the program's entry and again by every game start; saved games
// keep them.
#pragma once

#include <cstdint>

struct ColourChannelTables {
    uint8_t red[512];
    uint8_t green[512];
    uint8_t blue[512];
};
extern ColourChannelTables ColourChannels;
void BuildColourTables();
