// The sounds and their records.
#include <vector>

#include "tools/sample_graphics/sample_graphics.h"

namespace {

// A short square-wave beep in the game's nibble sound coding.
Bytes MakeSound(int samples, int period) {
    Bytes sound;
    sound.push_back(static_cast<uint8_t>(samples >> 8));
    sound.push_back(static_cast<uint8_t>(samples));
    std::vector<uint8_t> nibbles;
    for (int i = 0; i < samples; ++i) nibbles.push_back((i / period) % 2 ? 12 : 4);
    if (nibbles.size() % 2) nibbles.push_back(8);
    for (size_t i = 0; i < nibbles.size(); i += 2)
        sound.push_back(static_cast<uint8_t>((nibbles[i] << 4) | nibbles[i + 1]));
    return sound;
}

}  // namespace

void AddSoundGraphics(SampleGraphics& g) {
    g.items[534] = GraphicsItemPlan{MakeSound(1200, 20), true};
    g.items[535] = GraphicsItemPlan{MakeSound(600, 10), false};
    // The 22 sound records: the item, a priority, and the loud and audible ranges in squares.
    Bytes& t = g.interfaceTables;
    for (int s = 0; s < 22; ++s) {
        PutBE16(&t, 58 + 8 * s, static_cast<uint16_t>(s % 2 ? 535 : 534));
        t[58 + 8 * s + 4] = 1;
        t[58 + 8 * s + 6] = 1;
        t[58 + 8 * s + 7] = 10;
    }
}
