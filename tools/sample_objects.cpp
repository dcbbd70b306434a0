/*
 * Holds the fixed catalogue of sample items and ornaments and the lookups over it. A caller turns
 * a name into a table row or an ornament number, and SampleObjectInfoIndex derives from a row the
 * position of the item's object information. The lookups are linear and compare names exactly,
 * including case. All of it is constant data with static storage, so returned pointers stay valid
 * for the whole run and nobody frees them.
 */
#include "tools/sample_objects.h"

namespace {

// Small items go into the backpack, a chest or a pouch; rows add kSlotMouth where the mouth slot
// takes the item as well.
constexpr uint16_t kCarried = kSlotBackpack | kSlotChest | kSlotPouch;
// Shots carry both quiver classes and so fit each quiver slot, while a sword, with
// kSlotQuiverFirst alone, fits just slot 12 of the quiver.
constexpr uint16_t kAmmunition = kSlotQuiverFirst | kSlotQuiver | kSlotBackpack | kSlotChest;

}  // namespace

// Columns follow SampleObjectKind: name, label, type, kind, base icon, icon count, view graphic,
// slots. Type and kind together choose the object-information index, so two rows with the same
// pair would share one entry. View graphics may be shared, as the potions share 15. If a name
// occurred twice, FindSampleObjectKind would reach just the first row.
const SampleObjectKind kSampleObjectKinds[] = {
    // Weapons: a torch (icons 4-7 as it burns), blades, a club, launchers and their shots.
    {"torch", "TORCH", kSampleWeapon, 2, 4, 4, 0, kSlotBackpack},
    {"dagger", "DAGGER", kSampleWeapon, 8, 32, 1, 1, kSlotQuiverFirst | kSlotBackpack | kSlotChest},
    {"sword", "SWORD", kSampleWeapon, 10, 34, 1, 2, kSlotQuiverFirst | kSlotBackpack},
    {"axe", "AXE", kSampleWeapon, 18, 40, 1, 3, kSlotBackpack},
    {"club", "CLUB", kSampleWeapon, 23, 45, 1, 4, kSlotQuiverFirst | kSlotBackpack},
    {"bow", "BOW", kSampleWeapon, 25, 47, 1, 5, kSlotQuiverFirst | kSlotBackpack},
    {"arrow", "ARROW", kSampleWeapon, 27, 51, 1, 6, kAmmunition},
    {"sling", "SLING", kSampleWeapon, 29, 53, 1, 7, kSlotQuiverFirst | kSlotBackpack | kSlotChest},
    {"rock", "ROCK", kSampleWeapon, 30, 54, 1, 8, kAmmunition},
    // Armour.
    {"cloak", "CLOAK", kSampleClothing, 0, 82, 1, 9, kSlotNeck | kSlotTorso | kSlotBackpack},
    {"leather-jerkin", "LEATHER JERKIN", kSampleClothing, 1, 83, 1, 10, kSlotTorso | kSlotBackpack},
    {"leather-pants", "LEATHER PANTS", kSampleClothing, 2, 84, 1, 11, kSlotLegs | kSlotBackpack},
    {"sandals", "SANDALS", kSampleClothing, 3, 85, 1, 12, kSlotFeet | kSlotBackpack | kSlotChest},
    {"helmet", "HELMET", kSampleClothing, 4, 86, 1, 13, kSlotHead | kSlotBackpack},
    {"shield", "SHIELD", kSampleClothing, 5, 87, 1, 14, kSlotBackpack},
    // Potions (kinds 6-15 have an effect), the water flask and the empty flask.
    {"dexterity-potion", "DEXTERITY POTION", kSamplePotion, 6, 148, 1, 15, kSlotMouth | kCarried},
    {"strength-potion", "STRENGTH POTION", kSamplePotion, 7, 149, 1, 15, kSlotMouth | kCarried},
    {"wisdom-potion", "WISDOM POTION", kSamplePotion, 8, 150, 1, 15, kSlotMouth | kCarried},
    {"vitality-potion", "VITALITY POTION", kSamplePotion, 9, 151, 1, 15, kSlotMouth | kCarried},
    {"antidote", "ANTIDOTE", kSamplePotion, 10, 152, 1, 15, kSlotMouth | kCarried},
    {"stamina-potion", "STAMINA POTION", kSamplePotion, 11, 153, 1, 15, kSlotMouth | kCarried},
    {"shield-potion", "SHIELD POTION", kSamplePotion, 12, 154, 1, 15, kSlotMouth | kCarried},
    {"mana-potion", "MANA POTION", kSamplePotion, 13, 155, 1, 15, kSlotMouth | kCarried},
    {"healing-potion", "HEALING POTION", kSamplePotion, 14, 156, 1, 15, kSlotMouth | kCarried},
    {"water-flask", "WATER FLASK", kSamplePotion, 15, 163, 1, 16, kSlotMouth | kCarried},
    {"empty-flask", "EMPTY FLASK", kSamplePotion, 20, 195, 1, 16, kCarried},
    // A scroll (icon 30 open, 31 rolled) and a chest (144 shut, 145 open).
    {"scroll", "SCROLL", kSampleScroll, 0, 30, 2, 17, kCarried},
    {"chest", "CHEST", kSampleChest, 0, 144, 2, 18, kSlotBackpack},
    // Misc items: the compass (icons 0-3 by facing), a waterskin (8 empty, 9 full), coins,
    // keys and food (icons 168-175).
    {"compass", "COMPASS", kSampleMisc, 0, 0, 4, 19, kCarried},
    {"waterskin", "WATERSKIN", kSampleMisc, 1, 8, 2, 20, kSlotMouth | kCarried},
    {"copper-coin", "COPPER COIN", kSampleMisc, 5, 128, 1, 21, kCarried},
    {"silver-coin", "SILVER COIN", kSampleMisc, 6, 129, 1, 21, kCarried},
    {"gold-coin", "GOLD COIN", kSampleMisc, 7, 130, 1, 21, kCarried},
    {"iron-key", "IRON KEY", kSampleMisc, 9, 176, 1, 22, kCarried},
    {"gold-key", "GOLD KEY", kSampleMisc, 10, 177, 1, 22, kCarried},
    {"apple", "APPLE", kSampleMisc, 29, 168, 1, 23, kSlotMouth | kCarried},
    {"bread", "BREAD", kSampleMisc, 30, 169, 1, 24, kSlotMouth | kCarried},
    {"cheese", "CHEESE", kSampleMisc, 31, 170, 1, 25, kSlotMouth | kCarried},
    {"drumstick", "DRUMSTICK", kSampleMisc, 32, 171, 1, 26, kSlotMouth | kCarried},
};
// Counted from the initialiser, so a new row needs no second edit. The header declares the array
// without a bound, so code outside needs this number to walk it.
const int kSampleObjectKindCount = sizeof kSampleObjectKinds / sizeof kSampleObjectKinds[0];

// Compares the description's name, not the label: "iron-key" is found, "IRON KEY" is not. The
// result points at the table row itself, not at a copy.
const SampleObjectKind* FindSampleObjectKind(const std::string& name) {
    for (const SampleObjectKind& k : kSampleObjectKinds)
        if (name == k.name) return &k;
    return nullptr;
}

// Gives each type its own run of numbers, offset by the kind. The runs must not overlap: the empty
// flask, potion kind 20, gets 22, and the weapons start right after it at 23.
int SampleObjectInfoIndex(const SampleObjectKind& kind) {
    switch (kind.type) {
        case kSampleScroll:
            // Scrolls share a single entry, so the kind is ignored.
            return 0;
        case kSampleChest:
            return 1 + kind.kind;
        case kSamplePotion:
            return 2 + kind.kind;
        case kSampleWeapon:
            return 23 + kind.kind;
        case kSampleClothing:
            return 69 + kind.kind;
        default:
            // Misc items come here, as does a type not listed above. The compass, kind 0, gets 127
            // and the drumstick, kind 32, gets 159.
            return 127 + kind.kind;
    }
}

// Hands hold anything; body slots take their class; 6 and 11 are pouches; 7-9 and 12 the
// quiver (12 the first); 13-29 the backpack; 30-37 a chest's slots.
const uint16_t kSampleSlotMasks[38] = {
    0xFFFF,
    0xFFFF,
    kSlotHead,
    kSlotTorso,
    kSlotLegs,
    kSlotFeet,
    kSlotPouch,
    kSlotQuiver,
    kSlotQuiver,
    kSlotQuiver,
    kSlotNeck,
    kSlotPouch,
    kSlotQuiverFirst | kSlotQuiver,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotBackpack,
    kSlotChest,
    kSlotChest,
    kSlotChest,
    kSlotChest,
    kSlotChest,
    kSlotChest,
    kSlotChest,
    kSlotChest,
};

namespace {

// Indexed by the SampleWallOrnament values, so the order must follow that enum. Raising the count
// without adding a name would leave a null pointer at the end, which the string comparison in
// FindSampleWallOrnament cannot take.
const char* const kWallOrnamentNames[kSampleWallOrnamentCount] = {
    "switch", "alcove", "altar", "keyhole", "fountain", "mirror", "button", "exit"};
// Paired in the same way with SampleFloorOrnament: pad is 0, puddle is 1.
const char* const kFloorOrnamentNames[kSampleFloorOrnamentCount] = {"pad", "puddle"};

}  // namespace

// The loop index is the ornament number itself, so "keyhole" gives 3.
int FindSampleWallOrnament(const std::string& name) {
    for (int i = 0; i < kSampleWallOrnamentCount; ++i)
        if (name == kWallOrnamentNames[i]) return i;
    return -1;
}

// Searches the floor names alone, so a wall name such as "altar" gives -1 here.
int FindSampleFloorOrnament(const std::string& name) {
    for (int i = 0; i < kSampleFloorOrnamentCount; ++i)
        if (name == kFloorOrnamentNames[i]) return i;
    return -1;
}

const char* SampleWallOrnamentName(int ornament) {
    // The range test comes before the indexing, so the -1 of a failed search does not read outside
    // the array.
    return ornament >= 0 && ornament < kSampleWallOrnamentCount ? kWallOrnamentNames[ornament] : "";
}

const char* SampleFloorOrnamentName(int ornament) {
    // Floor numbers have their own, smaller range: 2 is already outside it, although it is a valid
    // wall number.
    return ornament >= 0 && ornament < kSampleFloorOrnamentCount ? kFloorOrnamentNames[ornament]
                                                                 : "";
}
