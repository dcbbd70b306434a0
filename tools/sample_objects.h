// The objects and ornaments of the sample data: the object kinds the sample adventure places
// (with the icon, view graphic and slot classes the sample graphics file gives them) and the
// numbers of the wall and floor ornaments the sample's levels show. The sample graphics file
// writes its object information, object names and slot masks from this catalogue, and the
// adventure's description names objects and ornaments by the names given here.
#pragma once

#include <cstdint>
#include <string>

// The database types of items.
constexpr int kSampleWeapon = 5, kSampleClothing = 6, kSampleScroll = 7, kSamplePotion = 8,
              kSampleChest = 9, kSampleMisc = 10;

// Slot classes: the bits of an object's accepted-slot mask and of the slot masks.
enum SampleSlotClass : uint16_t {
    kSlotMouth = 1 << 0,
    kSlotHead = 1 << 1,
    kSlotNeck = 1 << 2,
    kSlotTorso = 1 << 3,
    kSlotLegs = 1 << 4,
    kSlotFeet = 1 << 5,
    kSlotPouch = 1 << 6,
    kSlotQuiverFirst = 1 << 7,  // the first quiver slot: any weapon that fits a quiver
    kSlotQuiver = 1 << 8,       // the other quiver slots: ammunition
    kSlotBackpack = 1 << 9,
    kSlotChest = 1 << 10,
};

struct SampleObjectKind {
    const char* name;   // the description's name
    const char* label;  // the name the game shows (an interface text at the base icon)
    int type;           // database type 5-10
    int kind;           // kind bits of the record (0 for scrolls)
    int baseIcon;
    int iconCount;  // icons the object shows from the base icon on (torches, compass, ...)
    int viewGraphic;
    uint16_t slots;
};

extern const SampleObjectKind kSampleObjectKinds[];
extern const int kSampleObjectKindCount;
// The kind of a name, or null.
const SampleObjectKind* FindSampleObjectKind(const std::string& name);
// The object-information index of an item (scroll 0, chest 1 + kind, potion 2 + kind, weapon
// 23 + kind, clothing 69 + kind, misc 127 + kind).
int SampleObjectInfoIndex(const SampleObjectKind& kind);
// The 38 slot masks, slots 0-37.
extern const uint16_t kSampleSlotMasks[38];

// Wall ornaments (numbers of the graphics file, graphic 121 + 2 n) and floor ornaments
// (graphic 247 + 6 n).
enum SampleWallOrnament : int {
    kWallOrnamentSwitch = 0,
    kWallOrnamentAlcove = 1,
    kWallOrnamentAltar = 2,  // an alcove; the altar of revival
    kWallOrnamentKeyhole = 3,
    kWallOrnamentFountain = 4,
    kWallOrnamentMirror = 5,
    kWallOrnamentButton = 6,
    kWallOrnamentExit = 7,  // the way out
    kSampleWallOrnamentCount = 8,
};
enum SampleFloorOrnament : int {
    kFloorOrnamentPad = 0,
    kFloorOrnamentPuddle = 1,
    kSampleFloorOrnamentCount = 2,
};
// The description's names of the ornaments ("switch", "alcove", ...); -1 for an unknown name.
int FindSampleWallOrnament(const std::string& name);
int FindSampleFloorOrnament(const std::string& name);
const char* SampleWallOrnamentName(int ornament);
const char* SampleFloorOrnamentName(int ornament);
