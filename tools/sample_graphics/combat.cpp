// The action area and the rune panel: the rectangles, attack table, attack names and action
// sets of item 560, the power multipliers and rune costs after the spells, and the zone lists
// of item 561 that the action area and the rune panel look taps up in.
#include <cstring>

#include "tools/sample_graphics/sample_graphics.h"

namespace {

// Rectangles of item 560: caster tabs, small and medium damage, one to three option panels.
constexpr uint16_t kRects[6][4] = {{233, 319, 42, 49}, {255, 296, 81, 117}, {244, 307, 81, 117},
                                   {233, 319, 77, 97}, {233, 319, 77, 109}, {233, 319, 77, 121}};

// Attack type: experience, skill, defence, stamina, strength needed, damage, delay. A fair fight:
// the blows of the sample weapons hurt the sample creatures in a few strikes.
struct Attack {
    const char* name;
    uint8_t time, skill, defense, energy, strength, damage, delay;
};
const Attack kAttacks[44] = {
    {"N", 0, 0, 0, 0, 0, 0, 0},           {"BLOCK", 8, 4, 15, 2, 0, 0, 6},
    {"CHOP", 10, 6, 0, 6, 15, 48, 10},    {"X", 0, 0, 0, 0, 0, 0, 0},
    {"BLOW", 6, 14, 0, 4, 0, 0, 8},       {"FLIP", 0, 0, 0, 1, 0, 0, 4},
    {"PUNCH", 8, 7, 0, 2, 1, 8, 6},       {"KICK", 10, 7, 0, 3, 2, 14, 8},
    {"CRY", 6, 14, 0, 3, 0, 0, 8},        {"STAB", 10, 6, 0, 3, 8, 30, 7},
    {"CLIMB", 0, 0, 0, 6, 0, 0, 10},      {"FREEZE", 12, 16, 0, 4, 0, 0, 10},
    {"HIT", 0, 0, 0, 0, 0, 0, 0},         {"BASH", 12, 6, 0, 8, 20, 40, 12},
    {"THRUST", 12, 6, 0, 5, 12, 44, 10},  {"JAB", 8, 6, 0, 3, 6, 24, 6},
    {"PARRY", 8, 4, 20, 3, 0, 10, 6},     {"HACK", 10, 6, 0, 5, 14, 42, 10},
    {"SWING", 10, 6, 0, 4, 10, 36, 8},    {"BERZERK", 14, 6, 0, 9, 20, 60, 14},
    {"FIRE", 14, 17, 0, 4, 0, 0, 12},     {"DISPEL", 14, 19, 0, 4, 0, 0, 12},
    {"CONFUSE", 10, 14, 0, 4, 0, 0, 10},  {"BOLT", 14, 18, 0, 4, 0, 0, 12},
    {"DISRUPT", 12, 6, 0, 5, 10, 40, 10}, {"MELEE", 12, 6, 0, 6, 14, 44, 10},
    {"X", 0, 0, 0, 0, 0, 0, 0},           {"INVOKE", 14, 17, 0, 4, 0, 0, 12},
    {"SLASH", 10, 6, 0, 4, 10, 36, 8},    {"CLEAVE", 12, 6, 0, 7, 18, 50, 12},
    {"CHOP", 10, 6, 0, 6, 15, 48, 10},    {"STUN", 10, 6, 0, 5, 10, 30, 9},
    {"SHOOT", 10, 11, 0, 3, 0, 0, 8},     {"SHIELD", 10, 15, 0, 4, 0, 0, 10},
    {"FIRESHLD", 10, 15, 0, 4, 0, 0, 10}, {"FLUX", 12, 17, 0, 5, 0, 0, 12},
    {"HEAL", 8, 13, 0, 2, 0, 0, 10},      {"CALM", 8, 14, 0, 3, 0, 0, 8},
    {"LIGHT", 8, 15, 0, 2, 0, 0, 8},      {"WINDOW", 8, 15, 0, 2, 0, 0, 8},
    {"SPIT", 12, 17, 0, 4, 0, 0, 10},     {"BRANDISH", 8, 14, 0, 3, 0, 0, 8},
    {"THROW", 6, 10, 0, 2, 0, 0, 4},      {"FUSE", 0, 0, 0, 0, 0, 0, 10},
};

// Action sets: 2 the empty hand (punch, kick, war cry), 3 a sword, 4 an axe, 5 a launcher,
// 6 a flask or dagger (throw), 7 a wand (light, heal when charged).
struct ActionSetPlan {
    uint8_t set, first, second, third, secondLevel, thirdLevel;
};
const ActionSetPlan kSets[] = {{2, 6, 7, 8, 1, 2},     {3, 18, 9, 14, 2, 3},
                               {4, 17, 2, 19, 2, 4},   {5, 32, 42, 255, 1, 0},
                               {6, 42, 15, 255, 1, 0}, {7, 38, 36, 255, 0x82, 0}};

// Zone lists of item 561.
struct Zone {
    uint16_t command, x1, x2, y1, y2;
};
void PutZones(Bytes* z, size_t at, const Zone* zones, size_t n) {
    for (size_t i = 0; i < n; ++i, at += 12) {
        PutBE16(z, at, zones[i].command);
        PutBE16(z, at + 2, zones[i].x1);
        PutBE16(z, at + 4, zones[i].x2);
        PutBE16(z, at + 6, zones[i].y1);
        PutBE16(z, at + 8, zones[i].y2);
        PutBE16(z, at + 10, 2);
    }
    for (int k = 0; k < 12; k += 2) PutBE16(z, at + k, 0);
}

}  // namespace

void AddCombatGraphics(SampleGraphics& g) {
    Bytes& a = g.spellTables;
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 4; ++k) PutBE16(&a, 8 * r + 2 * k, kRects[r][k]);
    size_t names = 372;
    for (int t = 0; t < 44; ++t) {
        const Attack& at = kAttacks[t];
        const uint8_t column[7] = {at.time,     at.skill,  at.defense, at.energy,
                                   at.strength, at.damage, at.delay};
        for (int c = 0; c < 7; ++c) a[64 + 44 * c + t] = column[c];
        const size_t n = std::strlen(at.name);
        if (names + n + 1 <= 672) {
            std::memcpy(a.data() + names, at.name, n);
            a[names + n] = 0;
            names += n + 1;
        }
    }
    for (const ActionSetPlan& s : kSets) {
        uint8_t* set = a.data() + 672 + 8 * s.set;
        set[0] = s.first;
        set[1] = s.second;
        set[2] = s.third;
        set[4] = s.secondLevel;
        set[5] = s.thirdLevel;
    }
    // Power multipliers (eighths) and rune costs, after the 25 spell definitions.
    const uint8_t multipliers[6] = {8, 12, 16, 20, 24, 28};
    for (int i = 0; i < 6; ++i) a[1226 + i] = multipliers[i];
    const uint8_t costs[24] = {1, 2, 3, 4, 5, 6, 2, 2, 3, 3, 4, 4,
                               1, 1, 2, 2, 3, 3, 2, 2, 2, 3, 3, 3};
    for (int i = 0; i < 24; ++i) a[1232 + i] = costs[i];

    Bytes& z = g.zoneLists;
    // The rune panel (876): six symbols, the back arrow and the cast button.
    const Zone runes[] = {{101, 233, 247, 52, 62}, {102, 247, 261, 52, 62}, {103, 261, 275, 52, 62},
                          {104, 275, 289, 52, 62}, {105, 289, 303, 52, 62}, {106, 303, 317, 52, 62},
                          {107, 305, 320, 63, 74}, {108, 234, 304, 63, 74}};
    PutZones(&z, 876, runes, 8);
    // The open action menu (984): the close box and the three options.
    const Zone menu[] = {{112, 285, 320, 77, 84},
                         {113, 234, 319, 86, 97},
                         {114, 234, 319, 98, 109},
                         {115, 234, 319, 110, 121}};
    PutZones(&z, 984, menu, 4);
    // The champions' action icons (1044).
    const Zone icons[] = {{116, 233, 254, 86, 121},
                          {117, 255, 276, 86, 121},
                          {118, 277, 298, 86, 121},
                          {119, 299, 320, 86, 121}};
    PutZones(&z, 1044, icons, 4);
    // The first play list's taps into the rune panel (command 100) and the action area (111),
    // after the eight zones of the champion bar at 1740 (AddChampionGraphics, which runs first):
    // they stay there while an inventory is open.
    const Zone play[] = {{100, 233, 320, 42, 74}, {111, 233, 320, 77, 122}};
    PutZones(&z, 1740 + 8 * 12, play, 2);
}
