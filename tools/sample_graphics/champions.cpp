// Champions: the champion colours of item 562.
#include "tools/sample_graphics/sample_graphics.h"

void AddChampionGraphics(SampleGraphics& g) {
    for (int i = 0; i < 4; ++i) g.interfaceTables[444 + i] = static_cast<uint8_t>(7 + i);
}
