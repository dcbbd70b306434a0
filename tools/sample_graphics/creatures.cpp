// Creatures: the 27 descriptors of item 559 (26 bytes each at 676), their attack sounds and the
// direction steps of the creature moves.
#include "mechanics/monster_ai.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr size_t kDescriptorsOffset = 676;
constexpr size_t kDescriptorBytes = 26;
constexpr size_t kAttackSoundsOffset = 0x29C;  // sounds of attack sound ordinals 1-8
// Attack types of the champions' damage: 1 fire, 3 blunt, 4 sharp (armour against cuts),
// 5 magic (anti-magic), 6 psychic (wisdom), 7 lightning.
constexpr int kFire = 1, kBlunt = 3, kSharp = 4, kMagic = 5, kPsychic = 6, kLightning = 7;

// Attribute bits of a descriptor.
constexpr uint16_t kSeesAll = 0x0004, kRandomTarget = 0x0010, kLevitating = 0x0020,
                   kNonMaterial = 0x0040, kSeesInvisible = 0x0800, kSeesInDark = 0x1000,
                   kInvincible = 0x2000;

struct Creature {
    const char* name;  // as the dump names the type
    int size;          // 0 a quarter square (four to a square), 1 half, 2 the whole square
    uint16_t attributes;
    int timePerMove, attackRest;
    int defence, health, attack, poison, dexterity;
    int sight, smell, range;
    int bravery, experience;
    int explosionResistance, resistance;
    int sound;       // attack sound ordinal 0-8
    int attackType;  // the damage's kind: armour and wounds count for all but fire's shield
};

// Plausible creatures from weak to strong; types 5 and 25 are not used by the sample.
const Creature kCreatures[27] = {
    {"Scorpion", 2, 0, 10, 6, 55, 150, 100, 80, 30, 3, 2, 1, 12, 6, 5, 6, 1, kSharp},
    {"Ooze_Fiend", 1, 0, 18, 8, 40, 60, 30, 40, 20, 2, 4, 1, 15, 3, 8, 4, 2, kBlunt},
    {"Cackler", 0, kRandomTarget, 8, 4, 25, 20, 15, 0, 40, 7, 6, 1, 6, 2, 3, 2, 3, kBlunt},
    {"Flying_Eye", 1, kSeesAll | kLevitating, 14, 6, 30, 40, 40, 0, 35, 6, 0, 3, 10, 4, 5, 5, 4,
     kMagic},
    {"Hellhound", 1, kSeesInDark, 6, 4, 45, 70, 60, 0, 50, 4, 6, 1, 12, 5, 12, 8, 1, kSharp},
    {"", 0, 0, 12, 6, 20, 20, 15, 0, 30, 3, 3, 1, 5, 2, 2, 2, 0, kBlunt},
    {"Wailer", 1, kLevitating | kNonMaterial, 20, 8, 60, 60, 45, 0, 35, 5, 0, 2, 15, 6, 15, 15, 5,
     kPsychic},
    {"Stone_Heap", 2, 0, 24, 10, 90, 200, 80, 0, 15, 2, 3, 1, 15, 7, 12, 10, 6, kBlunt},
    {"Wraith", 0, kLevitating | kNonMaterial, 16, 6, 40, 40, 35, 0, 40, 4, 0, 1, 15, 5, 15, 10, 5,
     kPsychic},
    {"Stone_Golem", 2, 0, 22, 10, 100, 220, 110, 0, 20, 3, 0, 1, 15, 9, 13, 12, 6, kBlunt},
    {"Mummy", 0, 0, 16, 8, 35, 40, 15, 0, 30, 3, 2, 1, 15, 4, 4, 3, 2, kBlunt},
    {"Dark_Flame", 1, kLevitating | kNonMaterial, 12, 6, 50, 50, 60, 0, 45, 4, 0, 2, 15, 7, 15, 12,
     4, kFire},
    {"Skeleton", 0, 0, 12, 16, 45, 35, 4, 0, 20, 4, 2, 1, 15, 4, 5, 4, 7, kSharp},
    {"Sky_Serpent", 2, kLevitating, 12, 6, 60, 120, 80, 0, 45, 5, 3, 3, 12, 8, 10, 8, 4,
     kLightning},
    {"Hexmage", 0, kRandomTarget, 14, 8, 35, 50, 40, 0, 45, 5, 2, 4, 8, 7, 6, 8, 3, kMagic},
    {"Worm", 1, 0, 14, 6, 40, 70, 50, 60, 25, 2, 4, 1, 10, 4, 4, 3, 2, kSharp},
    {"Insect_Man", 0, 0, 10, 5, 40, 35, 40, 0, 50, 4, 3, 1, 9, 4, 4, 3, 3, kSharp},
    {"Gnawer", 0, 0, 8, 24, 20, 8, 0, 0, 10, 3, 5, 1, 5, 2, 2, 1, 8, kSharp},
    {"Dread_Knight", 0, 0, 12, 6, 70, 80, 70, 0, 50, 4, 2, 1, 14, 7, 8, 6, 7, kSharp},
    {"Void_Imp", 0, kLevitating | kNonMaterial, 10, 5, 40, 30, 40, 0, 55, 5, 0, 2, 11, 5, 10, 10, 3,
     kMagic},
    {"Water_Elemental", 2, kNonMaterial, 16, 8, 60, 120, 70, 0, 30, 3, 0, 1, 15, 8, 15, 10, 2,
     kBlunt},
    {"Cave_Ape", 1, 0, 10, 5, 45, 90, 70, 0, 35, 3, 4, 1, 10, 5, 4, 3, 1, kBlunt},
    {"Demon", 2, kSeesInvisible | kSeesInDark, 12, 6, 80, 180, 110, 0, 55, 5, 3, 3, 15, 10, 14, 12,
     6, kSharp},
    {"Lord_Qarven", 2, kSeesInvisible | kSeesInDark | kInvincible, 8, 5, 110, 250, 130, 0, 80, 6, 6,
     4, 15, 15, 15, 15, 6, kMagic},
    {"Dragon", 2, kSeesInDark, 14, 8, 100, 255, 140, 0, 60, 6, 5, 3, 15, 12, 14, 12, 6, kFire},
    {"", 0, 0, 12, 6, 20, 20, 15, 0, 30, 3, 3, 1, 5, 2, 2, 2, 0, kBlunt},
    {"Pale_Lord", 2, kNonMaterial | kInvincible | kSeesInvisible, 10, 6, 120, 255, 150, 0, 70, 6, 6,
     4, 15, 15, 15, 15, 5, kPsychic},
};

}  // namespace

void AddCreatureGraphics(SampleGraphics& g) {
    Bytes& c = g.creatureTables;
    for (int m = 0; m < 27; ++m) {
        const Creature& k = kCreatures[m];
        size_t at = kDescriptorsOffset + kDescriptorBytes * static_cast<size_t>(m);
        const int vertical = k.size == 2 ? 2 : 1;
        c[at] = static_cast<uint8_t>(m);
        c[at + 1] = static_cast<uint8_t>(k.sound);
        PutBE16(&c, at + 2, static_cast<uint16_t>(k.size | k.attributes | (vertical << 7)));
        PutBE16(&c, at + 4, 0x0004);  // an idle member may be drawn mirrored
        c[at + 6] = static_cast<uint8_t>(k.timePerMove);
        c[at + 7] = static_cast<uint8_t>(k.attackRest);
        c[at + 8] = static_cast<uint8_t>(k.defence);
        c[at + 9] = static_cast<uint8_t>(k.health);
        c[at + 10] = static_cast<uint8_t>(k.attack);
        c[at + 11] = static_cast<uint8_t>(k.poison);
        c[at + 12] = static_cast<uint8_t>(k.dexterity);
        PutBE16(&c, at + 14, static_cast<uint16_t>(k.sight | (k.smell << 8) | (k.range << 12)));
        PutBE16(&c, at + 16, static_cast<uint16_t>((k.bravery << 4) | (k.experience << 8)));
        PutBE16(&c, at + 18,
                static_cast<uint16_t>((k.explosionResistance << 4) | (k.resistance << 8)));
        PutBE16(&c, at + 20, 0x0321);  // rest 1, idle pose delay 2, attack pose delay 3
        // Wounds: the nibbles choose entry 0-3 of the wound table (a hit's low four random
        // bits up to 4: the feet, to 7 the legs, to 10 the torso, else the head). The attack
        // type makes the champion's armour on the wounded part count and lets hits wound.
        c[at + 22] = 0xFA;
        c[at + 23] = 0x74;
        c[at + 24] = static_cast<uint8_t>(k.attackType);
    }
    // The wound table of item 562: feet, legs, torso, head.
    const uint8_t wounds[4] = {0x20, 0x10, 0x08, 0x04};
    for (int i = 0; i < 4; ++i)
        g.interfaceTables[static_cast<size_t>(kItem562WoundTable + i)] = wounds[i];
    // Attack sounds: the sound records of item 562 (the two sounds of the sample file).
    for (int s = 0; s < 8; ++s)
        c[kAttackSoundsOffset + static_cast<size_t>(s)] = static_cast<uint8_t>(s % 2);
    // Direction steps: y at 3070, x at 3078 (north, east, south, west).
    const int16_t dy[4] = {-1, 0, 1, 0}, dx[4] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i) {
        PutBE16(&c, 3070 + 2 * i, static_cast<uint16_t>(dy[i]));
        PutBE16(&c, 3078 + 2 * i, static_cast<uint16_t>(dx[i]));
    }
}
