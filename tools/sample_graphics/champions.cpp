// Champions: the status boxes, the inventory and its panels, the slot icons and the tables of
// items 559, 561 and 562 the champions' code reads.
#include <cstring>
#include <vector>

#include "tools/sample_graphics/sample_graphics.h"
#include "tools/sample_objects.h"

namespace {

// Item 562 offsets (the readers' constants in game/).
constexpr size_t kDropOrder = 244;
constexpr size_t kBarPositions = 304;
constexpr size_t kBarMasks = 328;
constexpr size_t kFormationRects = 376;
constexpr size_t kShieldFactors = 418;
constexpr size_t kEyeRect = 424;
constexpr size_t kMouthRect = 432;
constexpr size_t kChampionColours = 444;
constexpr size_t kMirrorRect = 736;
constexpr size_t kLightThresholds = 744;
constexpr size_t kLightByCharge = 756;
constexpr size_t kPanelRects = 864;
constexpr size_t kSlotBoxes = 914;
constexpr size_t kTorchIcons = 1190;
constexpr size_t kHandNameRect = 1206;
constexpr size_t kIconSheets = 1218;
constexpr size_t kArrowsRect = 1802;
constexpr size_t kControlRectA = 1810;
constexpr size_t kControlRectB = 1818;
// Item 559 offsets.
constexpr size_t kMiscWeights = 1394;
constexpr size_t kClothingTable = 1450;
constexpr size_t kWeaponTable = 1682;
// Item 561: the mirror panel's zones, the inventory zone list and the first zone list of play.
constexpr size_t kMirrorPanelZones = 564;
constexpr size_t kInventoryZones = 1176;
constexpr size_t kPlayZonesFirst = 1740;
constexpr size_t kSleepZones = 1140;  // the zone list of a sleeping party

// The inventory's two buttons in its top line (picture x, x end, the zones' screen lines 33-40):
// save the game (command 140) and sleep (145).
struct InventoryButton {
    const char* label;
    int x1, x2;
    uint16_t command;
};
const InventoryButton kInventoryButtons[2] = {{"SAVE", 160, 188, 140}, {"SLEEP", 189, 223, 145}};

void PutRect(Bytes* item, size_t at, int x1, int x2, int y1, int y2) {
    PutBE16(item, at, static_cast<uint16_t>(x1));
    PutBE16(item, at + 2, static_cast<uint16_t>(x2));
    PutBE16(item, at + 4, static_cast<uint16_t>(y1));
    PutBE16(item, at + 6, static_cast<uint16_t>(y2));
}

// A picture of one colour with a border.
IndexedImage Framed(int width, int height, uint8_t fill, uint8_t border) {
    IndexedImage image = MakeImage(width, height, fill);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) image.At(x, y) = border;
    return image;
}

// The inventory, 224 x 136 over the view: a field of colour 12 in a grey frame (the game draws the
// champion's name and title, the slot boxes, the eye, the mouth and the lower panel on it; its
// texts have colour 12 behind them, and it covers the mirror rectangle with colour 12 while a
// candidate is shown, so the field is of that colour too) and the SAVE and SLEEP buttons at the
// right of the top line.
IndexedImage InventoryPicture() {
    IndexedImage image = Framed(224, 136, 12, 8);
    for (const InventoryButton& b : kInventoryButtons) {
        for (int y = 0; y < 8; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                image.At(x, y) = (y == 0 || y == 7 || x == b.x1 || x == b.x2 - 1) ? 8 : 0;
        DrawSampleText(image, b.label, b.x1 + (b.x2 - b.x1 - SampleTextWidth(b.label, 1)) / 2, 1, 1,
                       5);
    }
    return image;
}

// An icon sheet: 16 icons a row, two rows; icon n is a square of its own colour with a mark
// that tells neighbouring numbers apart.
IndexedImage IconSheet(int first) {
    IndexedImage image = MakeImage(256, 32, 0);
    for (int k = 0; k < 32; ++k) {
        const int n = first + k, x0 = 16 * (k % 16), y0 = 16 * (k / 16);
        const uint8_t colour = static_cast<uint8_t>(n % 13 + 2);
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x) image.At(x0 + x, y0 + y) = colour;
        for (int b = 0; b < 8; ++b)
            if ((n >> b) & 1) image.At(x0 + 4 + b, y0 + 7) = 15;
    }
    return image;
}

struct Zone {
    uint16_t command;
    int x1, x2, y1, y2;  // xEnd and yEnd exclusive
};
void PutZones(Bytes* z, size_t at, const Zone* zones, int n) {
    for (int k = 0; k < n; ++k, at += 12) {
        PutBE16(z, at, zones[k].command);
        PutBE16(z, at + 2, static_cast<uint16_t>(zones[k].x1));
        PutBE16(z, at + 4, static_cast<uint16_t>(zones[k].x2));
        PutBE16(z, at + 6, static_cast<uint16_t>(zones[k].y1));
        PutBE16(z, at + 8, static_cast<uint16_t>(zones[k].y2));
        PutBE16(z, at + 10, 2);
    }
    for (int b = 0; b < 12; ++b) (*z)[at + b] = 0;
}

}  // namespace

void AddChampionGraphics(SampleGraphics& g) {
    Bytes& t = g.interfaceTables;
    // The champions' colours read on the black of the message area: green, white, red and
    // light grey.
    const uint8_t colours[4] = {2, 8, 1, 5};
    for (int i = 0; i < 4; ++i) t[kChampionColours + i] = colours[i];

    // Drop order: the hands, the worn slots, then the rest.
    for (int k = 0; k < 30; ++k) PutBE16(&t, kDropOrder + 2 * k, static_cast<uint16_t>(k));
    const uint8_t shieldFactors[6] = {5, 5, 4, 6, 3, 1};
    for (int p = 0; p < 6; ++p) t[kShieldFactors + p] = shieldFactors[p];

    // Status boxes 69 pixels apart: hands at x0 + 4 and x0 + 24, y 10; bars 4 pixels wide at
    // x0 + 46, 53 and 60, lines 2 to 26.
    for (int c = 0; c < 4; ++c) {
        const int x0 = 69 * c;
        for (int b = 0; b < 3; ++b) {
            const int x = x0 + 46 + 7 * b, group = x / 16;
            uint16_t first = 0, second = 0;
            for (int p = x; p < x + 4; ++p) {
                if (p / 16 == group)
                    first = static_cast<uint16_t>(first | (0x8000 >> (p % 16)));
                else
                    second = static_cast<uint16_t>(second | (0x8000 >> (p % 16)));
            }
            PutBE16(&t, kBarPositions + 2 * (3 * c + b), static_cast<uint16_t>(8 * group));
            PutBE16(&t, kBarMasks + 4 * (3 * c + b), first);
            PutBE16(&t, kBarMasks + 4 * (3 * c + b) + 2, second);
        }
        for (int h = 0; h < 2; ++h) {
            const size_t at = kSlotBoxes + 6 * static_cast<size_t>(2 * c + h);
            PutBE16(&t, at, static_cast<uint16_t>(x0 + 4 + 20 * h));
            PutBE16(&t, at + 2, 10);
            PutBE16(&t, at + 4, 255);
        }
    }
    // The inventory's slots in the viewport: the body, the neck, pouches and quiver on the
    // left, the backpack in two rows at the top right, the chest slots in the lower panel. The
    // body's three columns end above row 112, where HEALTH, STAMINA and MANA and their figures
    // stand (a box's frame covers its row - 1 to row + 16, and the boxes are drawn after them).
    const int body[13][2] = {{6, 48},  {62, 46}, {34, 10}, {34, 27}, {34, 44}, {34, 61}, {6, 82},
                             {62, 80}, {34, 78}, {34, 95}, {6, 31},  {6, 65},  {62, 63}};
    auto putBox = [&](int box, int x, int y) {
        const size_t at = kSlotBoxes + 6 * static_cast<size_t>(box);
        PutBE16(&t, at, static_cast<uint16_t>(x));
        PutBE16(&t, at + 2, static_cast<uint16_t>(y));
        PutBE16(&t, at + 4, 255);
    };
    for (int s = 0; s < 13; ++s) putBox(8 + s, body[s][0], body[s][1]);
    for (int s = 13; s < 30; ++s) putBox(8 + s, 72 + 17 * ((s - 13) % 9), 10 + 17 * ((s - 13) / 9));
    for (int k = 0; k < 8; ++k) putBox(38 + k, 86 + 17 * k, 56);
    PutRect(&t, kEyeRect, 11, 28, 12, 29);
    PutRect(&t, kMouthRect, 55, 72, 12, 29);
    // The lower panel and its parts.
    PutRect(&t, kPanelRects + 0, 120, 215, 102, 108);  // poisoned label
    PutRect(&t, kPanelRects + 8, 82, 111, 68, 75);     // food label
    PutRect(&t, kPanelRects + 16, 82, 111, 91, 98);    // water label
    PutRect(&t, kPanelRects + 24, 82, 101, 54, 73);    // a described object's frame
    PutRect(&t, kPanelRects + 32, 200, 215, 54, 61);   // the description mark
    PutRect(&t, kPanelRects + 40, 80, 223, 50, 111);   // the whole lower panel
    PutRect(&t, kMirrorRect, 80, 223, 10, 44);
    // Formation icons to the right of the view, by cell relative to the facing.
    PutRect(&t, kFormationRects + 0, 240, 258, 50, 63);
    PutRect(&t, kFormationRects + 8, 260, 278, 50, 63);
    PutRect(&t, kFormationRects + 16, 260, 278, 65, 78);
    PutRect(&t, kFormationRects + 24, 240, 258, 65, 78);
    PutRect(&t, kHandNameRect, 233, 319, 33, 39);
    PutRect(&t, kArrowsRect, 234, 319, 125, 168);
    PutRect(&t, kControlRectA, 233, 319, 80, 121);
    PutRect(&t, kControlRectB, 233, 319, 42, 48);

    // Light: thresholds from bright to dark, a torch's light by its charges.
    const int16_t thresholds[6] = {90, 70, 50, 30, 15, 1};
    for (int k = 0; k < 6; ++k)
        PutBE16(&t, kLightThresholds + 2 * k, static_cast<uint16_t>(thresholds[k]));
    for (int c = 0; c < 16; ++c)
        PutBE16(&t, kLightByCharge + 2 * c, static_cast<uint16_t>(c == 0 ? 0 : 20 + 5 * c));
    // A lit torch shows icon 4 + 0..3 by its charges.
    for (int c = 0; c < 16; ++c)
        t[kTorchIcons + c] = static_cast<uint8_t>(c == 0 ? 3 : c < 6 ? 2 : c < 11 ? 1 : 0);
    for (int s = 0; s < 7; ++s) PutBE16(&t, kIconSheets + 2 * s, static_cast<uint16_t>(32 * s));

    // Weights (tenths of kilograms) of the catalogue's objects.
    Bytes& c = g.creatureTables;
    for (int i = 0; i < kSampleObjectKindCount; ++i) {
        const SampleObjectKind& k = kSampleObjectKinds[i];
        const uint8_t weight = static_cast<uint8_t>(k.type == kSampleWeapon ? 10 + 2 * (k.kind % 12)
                                                    : k.type == kSampleClothing ? 8 + 3 * k.kind
                                                                                : 2);
        if (k.type == kSampleWeapon && k.kind < 46) c[kWeaponTable + 6 * k.kind] = weight;
        if (k.type == kSampleClothing && k.kind < 58) c[kClothingTable + 4 * k.kind] = weight;
        if (k.type == kSampleMisc && k.kind < 56)
            c[kMiscWeights + k.kind] = k.kind == 1 ? 3 : weight;
    }
    // The weapons' classes and kinetic energy (bytes 1 and 3 of their rows): the bow shoots
    // arrows (launcher class 16, ammunition class 10), the sling rocks (32 and 11), the dagger is
    // made for throwing (class 1); the energy is what the object carries in flight.
    struct WeaponValues {
        const char* name;
        uint8_t objectClass, energy;
    };
    const WeaponValues weapons[] = {{"torch", 0, 4},   {"dagger", 1, 10}, {"sword", 0, 12},
                                    {"axe", 0, 14},    {"club", 0, 8},    {"bow", 16, 10},
                                    {"arrow", 10, 12}, {"sling", 32, 8},  {"rock", 11, 8}};
    for (const WeaponValues& w : weapons)
        if (const SampleObjectKind* k = FindSampleObjectKind(w.name)) {
            c[kWeaponTable + 6 * static_cast<size_t>(k->kind) + 1] = w.objectClass;
            c[kWeaponTable + 6 * static_cast<size_t>(k->kind) + 3] = w.energy;
        }
    c[kClothingTable + 4 * 5 + 2] = 0x80;  // the shield
    c[kClothingTable + 4 * 5 + 1] = 20;

    // Pictures.
    for (int s = 0; s < 7; ++s) g.items[42 + s] = ImageItem(IconSheet(32 * s), true);
    IndexedImage frame = MakeImage(32, 18, 12);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (x == 0 || y == 0 || x == 17 || y == 17) frame.At(x, y) = 1;
    g.items[33] = ImageItem(frame, true);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (x == 0 || y == 0 || x == 17 || y == 17) frame.At(x, y) = 8;
    g.items[34] = ImageItem(frame, true);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            if (x == 0 || y == 0 || x == 17 || y == 17) frame.At(x, y) = 15;
    g.items[35] = ImageItem(frame, true);
    g.items[8] = ImageItem(Framed(80, 29, 0, 8), true);  // a dead champion's box
    const uint8_t shieldColours[3] = {9, 8, 14};         // 37 party, 38 fire, 39 magic
    for (int k = 0; k < 3; ++k)
        g.items[37 + k] = ImageItem(Framed(80, 29, 10, shieldColours[k]), true);
    IndexedImage formation = MakeImage(80, 14, 12);
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 9; ++k)
            formation.At(19 * f + 5 + (f % 2 ? k : 4), 2 + (f % 2 ? 6 : k)) = 0;
    g.items[28] = ImageItem(formation, true);
    g.items[15] = ImageItem(Framed(48, 7, 8, 10), true);   // damage splash of a status box
    g.items[16] = ImageItem(Framed(32, 29, 8, 10), true);  // damage splash over a portrait
    g.items[17] = ImageItem(InventoryPicture(), true);
    g.items[20] = ImageItem(Framed(144, 62, 12, 1), true);  // the food and water panel
    g.items[30] = ImageItem(Framed(48, 8, 14, 12), true);   // the water label
    g.items[31] = ImageItem(Framed(48, 8, 5, 12), true);    // the food label
    g.items[32] = ImageItem(Framed(96, 7, 2, 12), true);    // poisoned
    // The mirror panel (drawn at view 80, 50: screen 80, 83): the two choices side by side at
    // its foot and the cancel box in its upper right corner.
    IndexedImage mirrorPanel = Framed(144, 62, 3, 1);
    const struct {
        int x, y, width, height;
        const char* label;
    } mirrorButtons[3] = {
        {3, 38, 68, 20, "RESURRECT"}, {73, 38, 68, 20, "REINCARNATE"}, {124, 3, 17, 15, "X"}};
    for (const auto& b : mirrorButtons) {
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                mirrorPanel.At(b.x + x, b.y + y) =
                    (x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1) ? 15 : 1;
        DrawSampleText(mirrorPanel, b.label, b.x + (b.width - SampleTextWidth(b.label, 1)) / 2,
                       b.y + (b.height - 6) / 2, 1, 15);
    }
    g.items[40] = ImageItem(mirrorPanel, true);
    g.items[13] = ImageItem(BandedPicture(96, 44, 4), true);  // the movement arrows

    // The inventory's zones: the possession slot boxes (commands 28-57), the eye (71), the mouth
    // (70), the save (140) and sleep (145) buttons and the lower panel (81), in screen
    // coordinates (the viewport lies at screen line 33). The first zone list of play: the action
    // hands (slot boxes 1, 3, 5, 7: commands 21-27) and the status boxes (7-10), which open an
    // inventory. The mirror panel's choices: resurrect (160), reincarnate (161), cancel (162).
    // Every list ends before the next list of item 561 begins (564 + 4 x 12 <= 612, 1140 + 2 x
    // 12 <= 1176, 1176 + 36 x 12 <= 1632, 1740 + 11 x 12 <= 2004, with the two zones
    // AddCombatGraphics puts after these).
    Bytes& z = g.zoneLists;
    std::vector<Zone> inventory;
    for (int box = 8; box < 38; ++box) {
        const size_t at = kSlotBoxes + 6 * static_cast<size_t>(box);
        const int x = (t[at] << 8) | t[at + 1], y = (t[at + 2] << 8) | t[at + 3];
        inventory.push_back({static_cast<uint16_t>(20 + box), x, x + 16, y + 33, y + 49});
    }
    inventory.push_back({71, 12, 28, 46, 62});
    inventory.push_back({70, 56, 72, 46, 62});
    std::vector<Zone> play;
    for (int ch = 0; ch < 4; ++ch)
        play.push_back({static_cast<uint16_t>(21 + 2 * ch), 69 * ch + 24, 69 * ch + 40, 10, 26});
    // The status boxes open an inventory (a tap on the open one closes it); they are in the
    // first list of play, which stays in force while an inventory is shown.
    for (int ch = 0; ch < 4; ++ch)
        play.push_back({static_cast<uint16_t>(7 + ch), 69 * ch, 69 * ch + 67, 0, 29});
    for (const InventoryButton& b : kInventoryButtons)
        inventory.push_back({b.command, b.x1, b.x2, 33, 41});
    inventory.push_back({81, 80, 224, 83, 145});
    PutZones(&z, kInventoryZones, inventory.data(), static_cast<int>(inventory.size()));
    PutZones(&z, kPlayZonesFirst, play.data(), static_cast<int>(play.size()));
    // Asleep, a tap anywhere wakes the party (command 146).
    const Zone wake = {146, 0, 320, 0, 200};
    PutZones(&z, kSleepZones, &wake, 1);
    std::vector<Zone> mirror;
    for (int k = 0; k < 3; ++k) {
        const auto& b = mirrorButtons[k];
        mirror.push_back({static_cast<uint16_t>(160 + k), 80 + b.x, 80 + b.x + b.width, 83 + b.y,
                          83 + b.y + b.height});
    }
    PutZones(&z, kMirrorPanelZones, mirror.data(), static_cast<int>(mirror.size()));
}
