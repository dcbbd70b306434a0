// The dungeon code's tables: the text escape strings and the door types of item 559, the torch
// icons and the records a new game adds of item 562.
#include <cstring>

#include "game/game_state.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr int kEscapeEntries = 32;

// A wall text's escape strings are wall-font glyph numbers ('A' is glyph 0, so a wall string
// holds no A: the zero byte ends it), a message's are characters.
void PutEscapeString(Bytes* item, size_t at, const char* text, bool wall) {
    for (int i = 0; i < 7 && text[i] != 0; ++i) {
        const char c = text[i];
        (*item)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(!wall      ? c
                                                                    : c == ' ' ? 26
                                                                    : c == '.' ? 27
                                                                               : c - 'A');
    }
}

}  // namespace

void AddDungeonGraphics(SampleGraphics& g) {
    Bytes& c = g.creatureTables;
    Bytes& t = g.interfaceTables;

    // Escape strings: frequent words (the wall form without A), then digits and signs.
    const char* const wallWords[] = {"THE ",  "OF ",   "TO ",   "IS ",    "YOU ",   "DOOR ",
                                     "KEY ",  "ON ",   "HERE ", "THERE ", "BEYOND", "TOMB ",
                                     "LORD ", "GOLD ", "FIRE ", "WORDS "};
    const char* const messageWords[] = {"THE ",  "YOU ",   "AND ",   "OF ",  "TO ",   "IS ",
                                        "DOOR ", "KEY ",   "HAS ",   "ARE ", "WITH ", "THAT ",
                                        "GATE ", "STAIRS", "CHEST ", "GOLD "};
    const char shortSigns[] = "0123456789!?,'-:()";
    const size_t escapes = static_cast<size_t>(kItem559TextEscapeTables);
    for (int e = 0; e < 16; ++e) {
        PutEscapeString(&c, escapes + 8 * static_cast<size_t>(e), wallWords[e], true);
        PutEscapeString(&c, escapes + 8 * (kEscapeEntries + static_cast<size_t>(e)),
                        messageWords[e], false);
    }
    for (size_t e = 0; e < std::strlen(shortSigns); ++e)
        c[escapes + 16 * kEscapeEntries + 2 * e] = static_cast<uint8_t>(shortSigns[e]);

    // Door types: low byte the resistance, high byte flags (bit 1: objects and the later
    // spells pass, as through a portcullis; bit 2 read by the view).
    const uint16_t doorTypes[16] = {0x0028, 0x003C, 0x0050, 0x0064, 0x0078, 0x00A0, 0x00C8, 0x00FF,
                                    0x0214, 0x0228, 0x0432, 0x0650, 0x0040, 0x005A, 0x00B4, 0x00F0};
    for (int i = 0; i < 16; ++i)
        PutBE16(&c, static_cast<size_t>(kItem559DoorTypeTable + 2 * i), doorTypes[i]);

    // A lit torch's icon (4 + the byte) by charges: a larger flame the more it has left.
    const uint8_t torchIcons[16] = {0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
    std::memcpy(&t[kItem562TorchIconTable], torchIcons, sizeof torchIcons);

    // Spare records of a new game, by database type: groups, items, missiles and clouds that
    // play creates; never keyed-store pages.
    const uint8_t extra[16] = {0, 0, 0, 0, 10, 20, 20, 0, 20, 0, 20, 0, 0, 0, 60, 50};
    std::memcpy(&t[kItem562NewGameExtraRecords], extra, sizeof extra);
}
