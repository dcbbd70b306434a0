// The action area and the rune panel: the rectangles, colour remap, attack table, attack names
// and action sets of item 560, the power multipliers and rune costs after the spells, the zone
// lists and rune flash rectangles of item 561 that the action area and the rune panel look taps
// up in, the action sets of the sample objects, and the pictures: the action menu (10), the
// damage burst (14), the rune panel (9) and its row backgrounds (11).
#include <cmath>
#include <cstring>

#include "tools/sample_graphics/sample_graphics.h"
#include "tools/sample_objects.h"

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
// 6 a flask or dagger (throw), 7 a wand (light, heal when charged), 8 a club (swing, hack),
// 9 a stone or an arrow (throw).
struct ActionSetPlan {
    uint8_t set, first, second, third, secondLevel, thirdLevel;
};
const ActionSetPlan kSets[] = {{2, 6, 7, 8, 1, 2},     {3, 18, 9, 14, 2, 3},
                               {4, 17, 2, 19, 2, 4},   {5, 32, 42, 255, 1, 0},
                               {6, 42, 15, 255, 1, 0}, {7, 38, 36, 255, 0x82, 0},
                               {8, 18, 17, 255, 2, 0}, {9, 42, 255, 255, 0, 0}};

// The action set of each sample object that offers actions (byte 3 of its object information).
struct ObjectActions {
    const char* name;
    uint8_t set;
};
const ObjectActions kObjectActions[] = {
    {"torch", 8}, {"dagger", 6}, {"sword", 3}, {"axe", 4},  {"club", 8},
    {"bow", 5},   {"sling", 5},  {"arrow", 9}, {"rock", 9}, {"empty-flask", 9},
};
constexpr size_t kObjectInfoOffset = 1958;  // item 559: 6-byte entries

// Colours of the interface palette (the action area) and of the view palettes (the rune panel).
constexpr uint8_t kPaper = 0, kRed = 1, kBlue = 4, kSilver = 5, kWhite = 8, kBlack = 9,
                  kDarkRed = 13;
constexpr uint8_t kRuneField = 0, kRuneFrame = 8, kRuneLight = 5;

void Frame(IndexedImage& image, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int x = x1; x <= x2; ++x) image.At(x, y1) = image.At(x, y2) = colour;
    for (int y = y1; y <= y2; ++y) image.At(x1, y) = image.At(x2, y) = colour;
}

void Fill(IndexedImage& image, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) image.At(x, y) = colour;
}

// The open action menu, 96 x 45 (screen 233-319 x 77-121; the one- and two-option panels show
// its top 21 and 33 lines): a blue title bar for the champion's name (written in colour 0) with
// the close box at its right (285-319), then three option lines (86-96, 98-108, 110-120) in
// colour 0 (black), framed in blue, each with a pointer mark before the option's name (written
// in the blue).
IndexedImage ActionMenuPicture() {
    IndexedImage m = MakeImage(96, 45, kPaper);
    Fill(m, 0, 0, 86, 8, kBlue);
    Fill(m, 53, 1, 85, 7, kSilver);
    Frame(m, 52, 0, 86, 8, kWhite);
    for (int k = 0; k < 5; ++k) {  // the close box's cross
        m.At(67 + k, 2 + k) = kBlack;
        m.At(71 - k, 2 + k) = kBlack;
    }
    for (int i = 0; i < 3; ++i) {
        const int top = 9 + 12 * i;
        Frame(m, 0, top - 1, 86, top + 11, kBlue);
        for (int k = 0; k < 3; ++k)  // a small pointer at x 236-238
            for (int y = top + 4 - k; y <= top + 4 + k; ++y) m.At(5 - k, y) = kBlue;
    }
    return m;
}

// The damage burst, 96 x 45 (the large picture; scaled to 64 x 37 and 42 x 37 for smaller
// blows): a red star with a dark red edge and a black outline around a centre in colour 0
// (black), where the number is painted in the blue (centred on screen x 274, baseline 100:
// picture point 41, 22).
IndexedImage DamagePicture() {
    IndexedImage p = MakeImage(96, 45, kPaper);
    const double cx = 41.0, cy = 22.0;
    auto radius = [](double angle) {
        // Twelve points: the outline swings between the inner and outer radius.
        const double t = std::fmod(angle / (2 * M_PI) * 12.0 + 12.0, 1.0);
        const double s = t < 0.5 ? t * 2 : 2 - t * 2;
        return 0.55 + 0.45 * s;
    };
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 87; ++x) {
            const double dx = (x - cx) / 43.0, dy = (y - cy) / 22.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double edge = radius(std::atan2(dy, dx));
            if (r <= edge * 0.48)
                p.At(x, y) = kPaper;
            else if (r <= edge * 0.55)
                p.At(x, y) = kBlack;
            else if (r <= edge * 0.86)
                p.At(x, y) = kRed;
            else if (r <= edge * 0.94)
                p.At(x, y) = kDarkRed;
            else if (r <= edge)
                p.At(x, y) = kBlack;
        }
    return p;
}

// The rune panel, 96 x 32 (screen 233-319 x 42-73): a dark field with a grey frame and a line
// under the tabs; the rows of symbols (51-61) and of entered runes (63-73) are drawn over it from
// the row backgrounds of graphic 11.
IndexedImage RunePanelPicture() {
    IndexedImage panel = MakeImage(96, 32, kRuneField);
    Frame(panel, 0, 0, 86, 31, kRuneFrame);
    for (int x = 0; x <= 86; ++x) panel.At(x, 8) = kRuneFrame;
    return panel;
}

// The rows' backgrounds, 96 x 36 (x 0 at screen x 224): lines 12-23 the row of the six symbols,
// one grey-framed key a symbol (screen 233-245 + 14 k, lines 51-61); lines 24-35 the row of
// entered runes, the cast bar (234-303) and the back key with its arrow (305-318, 63-73).
IndexedImage RuneRowsPicture() {
    IndexedImage rows = MakeImage(96, 36, kRuneField);
    for (int k = 0; k < 6; ++k) Frame(rows, 9 + 14 * k, 13, 21 + 14 * k, 23, kRuneFrame);
    Frame(rows, 10, 25, 79, 35, kRuneFrame);
    for (int x = 65; x <= 76; x += 4) rows.At(x, 33) = rows.At(x + 1, 33) = kRuneLight;
    Frame(rows, 81, 25, 94, 35, kRuneFrame);
    for (int k = 0; k < 4; ++k)  // the back arrow: a point at the left and its shaft
        for (int y = 30 - k; y <= 30 + k; ++y) rows.At(84 + k, y) = kRuneLight;
    for (int x = 88; x <= 91; ++x) rows.At(x, 30) = kRuneLight;
    return rows;
}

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
    g.items[9] = ImageItem(RunePanelPicture(), true);
    g.items[10] = ImageItem(ActionMenuPicture(), true);
    g.items[11] = ImageItem(RuneRowsPicture(), true);
    g.items[14] = ImageItem(DamagePicture(), true);

    Bytes& a = g.spellTables;
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 4; ++k) PutBE16(&a, 8 * r + 2 * k, kRects[r][k]);
    // The colour remap of the action icons and the scaled damage pictures: every colour stays.
    for (int i = 0; i < 16; ++i) a[48 + i] = static_cast<uint8_t>(i);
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
    // The flash rectangles of the six symbol keys and the back key (commands 101-107), after the
    // entrance zones.
    for (int k = 0; k < 7; ++k) {
        const uint16_t r[4] = {static_cast<uint16_t>(k < 6 ? 233 + 14 * k : 305),
                               static_cast<uint16_t>(k < 6 ? 245 + 14 * k : 318),
                               static_cast<uint16_t>(k < 6 ? 51 : 63),
                               static_cast<uint16_t>(k < 6 ? 61 : 73)};
        for (int i = 0; i < 4; ++i) PutBE16(&z, kSampleRuneFlashRects + 8 * k + 2 * i, r[i]);
    }

    // The objects that offer actions.
    Bytes& c = g.creatureTables;
    for (const ObjectActions& o : kObjectActions)
        if (const SampleObjectKind* kind = FindSampleObjectKind(o.name))
            c[kObjectInfoOffset + 6 * static_cast<size_t>(SampleObjectInfoIndex(*kind)) + 3] =
                o.set;
}
