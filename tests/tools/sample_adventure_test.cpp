// The adventure format and the sample adventure: the description parses, its faults are named
// with their file and line, and the dungeon the program loads from the compiled file holds, square
// by square, what the description says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "script/dsa_definitions.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"
#include "tests/support/replay_folder.h"
#include "tests/tools/dungeon_load_test.h"
#include "tools/adventure.h"
#include "tools/sample_dungeon.h"

using namespace adventure;

namespace {

using SampleAdventureTest = DungeonLoadTest;

// Gives at least four lower-case digits, so 0x2C becomes "002c". Door words of both sides pass
// through here and can be compared as text.
std::string Hex(int v) {
    char s[16];
    std::snprintf(s, sizeof s, "%04x", v);
    return s;
}

// Both the described and the loaded items are put into words here, so a difference between two
// strings comes from the data and not from the wording. Flags and charges appear when set or
// nonzero, while a potion's power is written even when it is 0.
std::string ItemWords(const ItemSpec& item, int position) {
    std::string s = std::string("item ") + item.kind->name + " at " + std::to_string(position);
    if (item.cursed) s += " cursed";
    if (item.poisoned) s += " poisoned";
    if (item.broken) s += " broken";
    if (item.lit) s += " lit";
    if (item.charges) s += " charges " + std::to_string(item.charges);
    if (item.kind->type == kSamplePotion) s += " power " + std::to_string(item.power);
    if (item.kind->type == kSampleScroll) s += " \"" + MessageText(item.text) + "\"";
    if (item.kind->type == kSampleChest) {
        // The word is written for an empty chest too. LoadedItemWords relies on this: it leaves
        // the contents empty and appends its own bracketed items after " holds". Contents are
        // worded at position 0, so the loaded ones must have position 0 to match.
        s += " holds";
        for (const ItemSpec& inner : item.contents) s += " [" + ItemWords(inner, 0) + "]";
    }
    return s;
}

// The common wording for actuators without a form of their own, used by Described and Loaded
// alike. Flags that are off add nothing, while numbers and the ornament are written even when zero
// or empty, so an unexpected value in a field shows up in the comparison.
std::string ActuatorWords(int type, int value, int position, int action, bool once,
                          bool normallyClosed, bool audible, int delay, const std::string& ornament,
                          int tx, int ty, int tside) {
    return "actuator " + std::to_string(type) + " value " + std::to_string(value) + " at " +
           std::to_string(position) + " action " + std::to_string(action) + (once ? " once" : "") +
           (normallyClosed ? " inverted" : "") + (audible ? " audible" : "") + " delay " +
           std::to_string(delay) + " ornament '" + ornament + "' target " + std::to_string(tx) +
           "," + std::to_string(ty) + "," + std::to_string(tside);
}

// What the description says lies on each square, as words.
std::map<std::pair<int, int>, std::vector<std::string>> Described(const Adventure& a, int l) {
    const Level& level = a.levels[static_cast<size_t>(l)];
    std::map<std::pair<int, int>, std::vector<std::string>> out;
    // Steps for sides 0 to 3, north, east, south and west, with y growing southwards. A mirror on
    // side 2 of the wall at 5,4 therefore puts its champion's text on 5,5.
    static const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
    for (int x = 0; x < level.width; ++x)
        for (int y = 0; y < level.height; ++y) {
            const Square& s = level.At(x, y);
            // Indexing makes an entry even for a square that stays empty. A mirror may add to a
            // neighbour's entry while this reference is in use; that is sound because inserting
            // into a std::map does not move its other elements.
            std::vector<std::string>& w = out[{x, y}];
            if (s.kind == kDoorSquare) w.push_back("door " + Hex(s.doorWord));
            if (s.kind == kTeleporterSquare)
                w.push_back("teleporter " + std::to_string(s.targetLevel) + " " +
                            std::to_string(s.targetX) + "," + std::to_string(s.targetY) +
                            " rotation " + std::to_string(s.rotation) +
                            (s.absoluteFacing ? " absolute" : "") + " scope " +
                            std::to_string(s.scope) + (s.audible ? " audible" : ""));
            for (const Thing& t : s.things) {
                const bool wall = s.kind == kWallSquare;
                // A negative number means no ornament. Wall and floor ornaments are numbered
                // separately, so the kind of square decides which list of names applies.
                const std::string ornament = t.ornament < 0 ? ""
                                             : wall         ? SampleWallOrnamentName(t.ornament)
                                                            : SampleFloorOrnamentName(t.ornament);
                switch (t.kind) {
                    case ThingKind::WallText:
                        w.push_back("text at " + std::to_string(t.side) + " shown " +
                                    MessageText(t.text));
                        break;
                    case ThingKind::Message:
                        w.push_back("text at 0 shown " + FloorMessageText(t.text));
                        break;
                    case ThingKind::Item:
                        w.push_back(ItemWords(t.item, t.item.position));
                        break;
                    // A bare ornament is expected in the dungeon as an actuator record too, so it
                    // shares the wording and its actuator type picks the branch.
                    case ThingKind::Ornament:
                    case ThingKind::Actuator:
                        // Generators and launchers go first because their records use the later
                        // words for other fields than a plain actuator does. Loaded makes the same
                        // split, and the two must stay in step.
                        if (t.actuatorType == kGenerator)
                            w.push_back("generator " + std::to_string(t.creature) + " count " +
                                        std::to_string(t.count) + (t.randomCount ? " random" : "") +
                                        " reenable " + std::to_string(t.reenable));
                        else if (t.actuatorType == kShotLauncher ||
                                 t.actuatorType == kSpellLauncher)
                            w.push_back("launcher " + std::to_string(t.actuatorType) + " value " +
                                        std::to_string(t.value) + " at " + std::to_string(t.side) +
                                        (t.once ? " once" : "") + " energy " +
                                        std::to_string(t.energy));
                        else
                            w.push_back(ActuatorWords(
                                t.actuatorType, t.value, t.side < 0 ? 0 : t.side, t.action, t.once,
                                t.normallyClosed, t.audible, t.delay, ornament, t.targetX,
                                t.targetY, t.targetSide));
                        break;
                    // One mirror yields several objects: a portrait actuator on the wall, a hidden
                    // text with the champion's data on the square it faces, and the carried items
                    // on the wall square at the mirror's side.
                    case ThingKind::Mirror: {
                        const adventure::Champion& ch =
                            a.champions[static_cast<size_t>(t.champion)];
                        w.push_back(ActuatorWords(kPortrait, ch.portrait, t.side, 0, false, false,
                                                  false, 0, ornament, 0, 0, 0));
                        out[{x + dx[t.side], y + dy[t.side]}].push_back("text at 0 hidden " +
                                                                        ChampionText(ch));
                        for (const ItemSpec& item : ch.carries)
                            w.push_back(ItemWords(item, t.side));
                        break;
                    }
                    case ThingKind::Script:
                        w.push_back("script " + std::to_string(t.value) + " at " +
                                    std::to_string(t.side < 0 ? 0 : t.side));
                        break;
                    case ThingKind::Group:
                        // A health of 0 in the description stands for the default of 20, so the
                        // wording gives 20, the value the loaded record must hold.
                        w.push_back("group " + std::to_string(t.creature) + " count " +
                                    std::to_string(t.count) + " facing " +
                                    std::to_string(t.facing) + " health " +
                                    std::to_string(t.health ? t.health : 20));
                        break;
                }
            }
        }
    return out;
}

// Unpacks a record's bits into an ItemSpec and lets ItemWords phrase it. The bit positions are
// spelled out here, apart from the writer's code, so that a field written to the wrong place is
// noticed.
std::string LoadedItemWords(RN rn) {
    const int type = GetRecordType(rn);
    const uint8_t* r = GetRecordAddress(rn);
    // The meaning of this word depends on the type: packed fields for weapons, clothing, misc
    // items and potions, the name of a text record for a scroll, and the first object inside for a
    // chest.
    const uint16_t w = ReadLE16(r + 2);
    int kind = 0;
    // A scroll matches none of these cases and keeps kind 0. For a potion, a word of 0x0328 gives
    // kind 3 here and power 40 below.
    if (type == kSampleWeapon || type == kSampleClothing || type == kSampleMisc) kind = w & 0x7F;
    if (type == kSamplePotion) kind = (w >> 8) & 0x7F;
    if (type == kSampleChest) kind = (ReadLE16(r + 4) >> 1) & 3;
    const SampleObjectKind* k = nullptr;
    for (int i = 0; i < kSampleObjectKindCount; ++i)
        if (kSampleObjectKinds[i].type == type && kSampleObjectKinds[i].kind == kind)
            k = &kSampleObjectKinds[i];
    // An unmatched record gets words that no described item has, so the caller's comparison fails
    // with a readable message, and ItemWords is not handed a null kind.
    if (k == nullptr) return "unknown item of type " + std::to_string(type);
    ItemSpec item;
    item.kind = k;
    // For example, 0x8D05 is a weapon of kind 5 that is cursed (bit 8), has 3 charges (bits 10 to
    // 13) and is lit (bit 15).
    if (type == kSampleWeapon) {
        item.cursed = w & 0x100;
        item.poisoned = w & 0x200;
        item.charges = (w >> 10) & 15;
        item.broken = w & 0x4000;
        item.lit = w & 0x8000;
    } else if (type == kSampleClothing) {
        // The charges start one bit lower than a weapon's, at bit 9, which puts the broken flag at
        // bit 13.
        item.cursed = w & 0x100;
        item.charges = (w >> 9) & 15;
        item.broken = w & 0x2000;
    } else if (type == kSampleMisc) {
        item.cursed = w & 0x100;
        // Two bits remain for the charges, so a misc item holds 0 to 3.
        item.charges = w >> 14;
    } else if (type == kSamplePotion) {
        item.power = w & 0xFF;
    }
    if (type == kSampleScroll) {
        char text[990];
        // The text is not in the scroll's own record: the word names a separate text record, which
        // is the one to decode.
        DecodeText(text, GetRecordAddress(w), 0x8002, sizeof text);
        item.text = text;
    }
    std::string s = ItemWords(item, GetObjectPosition(rn));  // a chest's " holds" without contents
    // The chest's word starts a chain that runs on through the record links to either end mark.
    // The recursion covers a chest within a chest.
    if (type == kSampleChest)
        for (RN in = w; in != RNeof && in != RNnul; in = RecordLink(GetRecordAddress(in)))
            s += " [" + LoadedItemWords(in) + "]";
    return s;
}

// What the loaded dungeon holds on a square, as the same words; items never come before the
// square's doors, texts, actuators and groups.
std::vector<std::string> Loaded(int l, int x, int y, bool* ordered) {
    std::vector<std::string> w;
    // The level's lists of creatures, wall ornaments and floor ornaments follow its last map byte
    // in that order, with their counts in the descriptor. With 2 creatures and 3 wall ornaments,
    // the wall list starts 2 bytes after the map and the floor list 5 bytes after it.
    const uint8_t* desc = LevelDescriptorOf(l);
    const int width = LevelWidth(l), height = LevelHeight(l);
    const uint8_t* after = GetSquareAddress(l, width - 1, height - 1) + 1;
    const uint8_t* wallList = after + (desc[12] >> 4);
    const uint8_t* floorList = wallList + (desc[10] & 15);
    const bool wall = SquareTypeOf(*GetSquareAddress(l, x, y)) == kWallSquare;
    bool itemsBegun = false;
    for (RN rn = FirstObjectOnSquare(l, x, y); rn != RNeof && rn != RNnul;
         rn = RecordLink(GetRecordAddress(rn))) {
        const int type = GetRecordType(rn);
        const uint8_t* r = GetRecordAddress(rn);
        // Types from DBMonsterGroup up begin the later part of the chain, and a lower type met
        // after that clears the flag. The flag is not set to true here, so the caller must do that
        // first.
        if (type >= DBMonsterGroup)
            itemsBegun = true;
        else if (itemsBegun)
            *ordered = false;
        const uint16_t w1 = ReadLE16(r + 2);
        if (type == DBDoor) {
            w.push_back("door " + Hex(w1));
        } else if (type == DBTeleporter) {
            // With w1 = 0x9443 the target is 3,2 (bits 0 to 4 and 5 to 9), the rotation 1 (bits 10
            // and 11), the facing absolute (bit 12), the scope 0 (bits 13 and 14) and the sound on
            // (bit 15). The target level is the high byte of the next word.
            w.push_back("teleporter " + std::to_string(ReadLE16(r + 4) >> 8) + " " +
                        std::to_string(w1 & 31) + "," + std::to_string((w1 >> 5) & 31) +
                        " rotation " + std::to_string((w1 >> 10) & 3) +
                        ((w1 & 0x1000) ? " absolute" : "") + " scope " +
                        std::to_string((w1 >> 13) & 3) + ((w1 & 0x8000) ? " audible" : ""));
        } else if (type == DBText) {
            char text[990];
            DecodeText(text, r, 0x8002, sizeof text);
            // Bit 0 tells a text the party can read from a hidden one, such as the champion data
            // in front of a mirror.
            w.push_back("text at " + std::to_string(GetObjectPosition(rn)) +
                        ((w1 & 1) ? " shown " : " hidden ") + text);
        } else if (type == DBActuator) {
            const uint16_t w2 = ReadLE16(r + 4), w3 = ReadLE16(r + 6);
            // The low seven bits are the actuator's type and the upper nine its value: 0x0286 is
            // type 6 with value 5.
            const int kind = w1 & 0x7F, value = w1 >> 7;
            if (kind == 47) {
                // A script actuator names its script through the level's slave table.
                w.push_back("script " + std::to_string(SlaveDSATable[l][value & 31]) + " at " +
                            std::to_string(GetObjectPosition(rn)));
                continue;
            }
            if (kind == kGenerator) {
                // The size code: c creatures (the generator makes a group of last index c - 1),
                // or with bit 3 set 1 to c & 7 at random.
                const int c = (w2 >> 7) & 15;
                // A size code of 3 reads as "count 3" and a code of 11 as "count 3 random".
                w.push_back("generator " + std::to_string(value) + " count " +
                            std::to_string(c & 7) + ((c & 8) ? " random" : "") + " reenable " +
                            std::to_string(w3 >> 8));
                continue;
            }
            if (kind == kShotLauncher || kind == kSpellLauncher) {
                // The energy takes bits 4 to 11 of w3, where a plain actuator has its target side,
                // x and the lowest bit of y. The general wording below would read it as a target.
                w.push_back("launcher " + std::to_string(kind) + " value " + std::to_string(value) +
                            " at " + std::to_string(GetObjectPosition(rn)) +
                            ((w2 & 4) ? " once" : "") + " energy " +
                            std::to_string((w3 >> 4) & 0xFF));
                continue;
            }
            // The record holds a place in the level's own ornament list, counted from 1, with 0
            // for none. Ordinal 2 on a wall looks up wallList[1], and the byte there is the
            // ornament's number in the sample's names.
            const int ordinal = w2 >> 12;
            std::string ornament;
            if (ordinal > 0)
                ornament = wall ? SampleWallOrnamentName(wallList[ordinal - 1])
                                : SampleFloorOrnamentName(floorList[ordinal - 1]);
            // The target is packed as side in bits 4 and 5, x in bits 6 to 10 and y in bits 11 to
            // 15: w3 = 0x29E0 means 7,5 side 2.
            w.push_back(ActuatorWords(kind, value, GetObjectPosition(rn), (w2 >> 3) & 3, w2 & 4,
                                      w2 & 0x20, w2 & 0x40, (w2 >> 7) & 15, ornament,
                                      (w3 >> 6) & 31, w3 >> 11, (w3 >> 4) & 3));
        } else if (type == DBMonsterGroup) {
            // The count is stored less one in the top three bits of byte 14, so 0x60 there means
            // four creatures.
            w.push_back("group " + std::to_string(r[4] & 31) + " count " +
                        std::to_string((r[14] >> 5) + 1) + " facing " + std::to_string(r[15] & 3) +
                        " health " + std::to_string(ReadLE16(r + 6)));
        } else {
            w.push_back(LoadedItemWords(rn));
        }
    }
    return w;
}

}  // namespace

// Checks the sample's coverage without loading a dungeon. The comparison test below can vouch only
// for kinds of things that the sample really contains, so a kind dropped from the adventure has to
// fail here.
TEST(SampleAdventure, DescriptionParsesWithEveryKindOfThing) {
    Adventure a;
    std::string error;
    ASSERT_TRUE(ParseSampleAdventure(&a, &error)) << error;
    EXPECT_EQ(a.levels.size(), 3u);
    EXPECT_EQ(a.champions.size(), 4u);
    // Every square kind, and every kind of thing and of item, is somewhere in the adventure.
    std::vector<bool> squareKinds(7), thingKinds(7), itemTypes(16), actuators(128);
    std::vector<bool> ornaments(kSampleWallOrnamentCount);
    for (const Level& level : a.levels)
        for (const Square& s : level.squares) {
            squareKinds[static_cast<size_t>(s.kind)] = true;
            for (const Thing& t : s.things) {
                thingKinds[static_cast<size_t>(t.kind)] = true;
                if (t.kind == ThingKind::Item)
                    itemTypes[static_cast<size_t>(t.item.kind->type)] = true;
                // Counts only things described as actuators; the portrait of a mirror and a bare
                // ornament do not mark a type here.
                if (t.kind == ThingKind::Actuator)
                    actuators[static_cast<size_t>(t.actuatorType)] = true;
                // Floor ornaments are left out because their numbers belong to another list and
                // would mark the wrong wall ornament.
                if (t.ornament >= 0 && s.kind == kWallSquare)
                    ornaments[static_cast<size_t>(t.ornament)] = true;
            }
        }
    for (int k :
         {kWallSquare, kFloorSquare, kPitSquare, kStairsSquare, kDoorSquare, kTeleporterSquare})
        EXPECT_TRUE(squareKinds[static_cast<size_t>(k)]) << "square kind " << k;
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(thingKinds[static_cast<size_t>(k)]) << "thing " << k;
    for (int t = kSampleWeapon; t <= kSampleMisc; ++t)
        EXPECT_TRUE(itemTypes[static_cast<size_t>(t)]) << "item type " << t;
    // The braces turn the constants into plain int, since a list in a range-for needs one common
    // element type.
    for (int k : {int{kSwitchKind}, int{kPadParty}, int{kPadPeople}, int{kKeyholeUsesUp},
                  int{kGenerator}, int{kEndGame}})
        EXPECT_TRUE(actuators[static_cast<size_t>(k)]) << "actuator " << k;
    for (int o = 0; o < kSampleWallOrnamentCount; ++o) {
        if (o == kWallOrnamentButton) continue;  // no wall button in the sample yet
        EXPECT_TRUE(ornaments[static_cast<size_t>(o)]) << SampleWallOrnamentName(o);
    }
}

// Takes the adventure along two paths, parsed directly and compiled then read back by the
// program's loader, and compares the results. Level data is compared field by field, and the
// things on a square as words from Described and Loaded.
TEST_F(SampleAdventureTest, LoadedDungeonHoldsWhatTheDescriptionSays) {
    Adventure a;
    std::string error;
    ASSERT_TRUE(ParseSampleAdventure(&a, &error)) << error;
    ASSERT_TRUE(WriteSampleDungeon(Folder().string()));
    ASSERT_TRUE(Load(kSampleDungeonFileName)) << DungeonReadProblem();
    ASSERT_EQ(NumberOfLevels(), static_cast<int>(a.levels.size()));
    EXPECT_EQ(d.PartyLevel, 0);
    EXPECT_EQ(d.PartyX, a.startX);
    EXPECT_EQ(d.PartyY, a.startY);
    EXPECT_EQ(d.PartyFacing, a.startFacing);
    int squaresWithThings = 0, squaresWithGraphics = 0;
    for (int l = 0; l < NumberOfLevels(); ++l) {
        const Level& level = a.levels[static_cast<size_t>(l)];
        // The sizes are asserted, not just expected, because the loops below use the described
        // size to index the loaded map.
        ASSERT_EQ(LevelWidth(l), level.width);
        ASSERT_EQ(LevelHeight(l), level.height);
        EXPECT_EQ(LevelXOffset(l), level.xOffset);
        EXPECT_EQ(LevelYOffset(l), level.yOffset);
        EXPECT_EQ(LevelDepth(l), level.depth);
        const uint8_t* desc = LevelDescriptorOf(l);
        EXPECT_EQ(desc[13] >> 4, level.experience);
        // Two four-bit numbers share a byte, the first in the low half: floor set 1 with wall set
        // 2 gives 0x21. The door types below are packed in the same way.
        EXPECT_EQ(desc[14], level.floorSet | (level.wallSet << 4));
        EXPECT_EQ(desc[15], level.doorTypes[0] | (level.doorTypes[1] << 4));
        // The creatures allowed on the level are those of its groups and generators.
        const uint8_t* after = GetSquareAddress(l, level.width - 1, level.height - 1) + 1;
        std::vector<int> allowed(after, after + (desc[12] >> 4));
        // Worked out once for the whole level, since a mirror on one square adds a text to the
        // square beside it.
        auto described = Described(a, l);
        for (int x = 0; x < level.width; ++x)
            for (int y = 0; y < level.height; ++y) {
                const Square& s = level.At(x, y);
                const uint8_t cell = *GetSquareAddress(l, x, y);
                // Bit 4 says that the square has objects. The description's cell does not carry
                // it, so it is masked out here and checked against the expected things further
                // down.
                EXPECT_EQ(cell & ~0x10, s.cell) << l << ": " << x << "," << y;
                EXPECT_EQ(GetCellAttribute(&CellAttributes, l, x, y), s.graphicSet)
                    << l << ": " << x << "," << y;
                if (s.graphicSet != 0) ++squaresWithGraphics;
                std::vector<std::string> want = described[{x, y}];
                // Loaded can only clear the flag, so it starts as true for each square.
                bool ordered = true;
                std::vector<std::string> have = Loaded(l, x, y, &ordered);
                EXPECT_TRUE(ordered) << l << ": " << x << "," << y;
                EXPECT_EQ((cell & 0x10) != 0, !want.empty()) << l << ": " << x << "," << y;
                // The chain's order need not be the description's, so both lists are sorted before
                // comparing. Duplicates still count, as the lists must be of equal length; the
                // order rule itself is covered by the flag above.
                std::sort(want.begin(), want.end());
                std::sort(have.begin(), have.end());
                EXPECT_EQ(have, want)
                    << "level " << l << " square " << x << "," << y << " '" << s.mark << "'";
                if (!want.empty()) ++squaresWithThings;
                for (const Thing& t : s.things) {
                    // Only groups and generators bring creatures with them; the creature number of
                    // another thing says nothing about the allowed list.
                    if (t.kind != ThingKind::Group && t.actuatorType != kGenerator) continue;
                    EXPECT_NE(std::find(allowed.begin(), allowed.end(), t.creature), allowed.end());
                }
            }
    }
    // Guards against a sample that has become nearly empty, for which the comparisons above would
    // pass without testing much.
    EXPECT_GT(squaresWithThings, 40);
    EXPECT_GE(squaresWithGraphics, 1);  // the designer bytes came through the keyed store
}

TEST(AdventureFormat, FaultsNameTheirFileAndLine) {
    const std::string main = "level a.txt\n";
    struct Case {
        const char* level;
        const char* message;
    };
    // Several cases sit just outside a rule: "WELCOME TO QARVENFALL" has 21 characters where 18
    // fit, "A/B/C/D/E" makes five lines where four fit, and "HELLO 2" has a digit, which is not
    // among the allowed characters.
    const Case cases[] = {
        {"map\n###\n#S#\n###\nend\nS floor\n    start up\n", "a.txt:7: start needs a facing"},
        {"map\n###\n#S#\n##\nend\n", "a.txt:4: every row of the map has the same width"},
        {"map\n###\n#Q#\n###\nend\n", "a.txt:0: the map mark 'Q' has no legend entry"},
        {"map\n###\n#S#\n###\nend\nS floor\n    start north\n    item spoon\n",
         "a.txt:8: unknown object 'spoon'"},
        {"map\n####\n#S>#\n####\nend\nS floor\n    start north\n",
         "a.txt:0: stairs at 2,1 have no stairs at the other end"},
        {"map\n####\n#SO#\n####\nend\nS floor\n    start north\n",
         "a.txt:0: a pit at 2,1 has no open square below"},
        {"map\n####\n#Sp#\n####\nend\nS floor\n    start north\np floor\n    pad party -> Z open\n",
         "a.txt:9: the target 'Z' is not one square of this level"},
        {"map\n###\n#S#\n###\nend\nS floor\n    start north\n    text north \"HELLO\"\n",
         "a.txt:8: text belongs on a wall square"},
        {"map\n###\n#S#\n###\nend\nS floor\n    start north\n    message \"HELLO 2\"\n",
         "a.txt:8: a text holds capitals, blanks, full stops and '/' line breaks"},
        {"map\n#w#\n#S#\n###\nend\nS floor\n    start north\nw wall\n"
         "    text south \"WELCOME TO QARVENFALL\"\n",
         "a.txt:9: a wall text holds at most 4 lines of at most 18 characters"},
        {"map\n#w#\n#S#\n###\nend\nS floor\n    start north\nw wall\n    text south "
         "\"A/B/C/D/E\"\n",
         "a.txt:9: a wall text holds at most 4 lines of at most 18 characters"},
        {"map\n###\n#S#\n###\nend\nS floor\n    start north\nX wall\n",
         "a.txt:8: the legend entry 'X' is not on the map"},
        {"map\n#m#\n#S#\n###\nend\nS floor\n    start north\nm wall\n    mirror south NOBODY\n",
         "a.txt:9: no champion named NOBODY"},
        {"map\n###\n#S#\n###\n", "a.txt:4: the map has no 'end'"},
        {"map\n\nend\n", "a.txt:3: a level has 1 to 32 columns and at most 32 rows"},
    };
    for (const Case& c : cases) {
        Adventure a;
        std::string error;
        // Takes the place of reading from disk: the main text names a.txt, and another name is
        // answered as a file that cannot be read.
        auto read = [&](const std::string& name, std::string* text) {
            if (name != "a.txt") return false;
            *text = c.level;
            return true;
        };
        EXPECT_FALSE(ParseAdventure(main, read, &a, &error)) << c.level;
        EXPECT_EQ(error, c.message) << c.level;
    }
}

// A door is seen face on by a party looking through it: the view takes (facing & 1) XOR bit 3 of
// the door square as face on. A | door (its leaf north-south) is passed east-west, a - door
// north-south.
TEST(AdventureFormat, DoorsAreSeenFaceOnFromTheirWayThrough) {
    // The | door is at 2,1 with open squares to its west and east, and the - door at 1,2 with open
    // squares to its north and south, so each has just one way through.
    const std::string level =
        "map\n#####\n#S|.#\n#-###\n#.###\n#####\nend\nS floor\n    start east\n";
    Adventure a;
    std::string error;
    auto read = [&](const std::string& name, std::string* text) {
        if (name != "a.txt") return false;
        *text = level;
        return true;
    };
    ASSERT_TRUE(ParseAdventure("level a.txt\n", read, &a, &error)) << error;
    const Level& l = a.levels[0];
    // Looking east or west makes facing & 1 equal to 1, so the | door needs bit 3 clear to be face
    // on; looking north or south makes it 0, so the - door needs the bit set.
    auto faceOn = [&](int x, int y, int facing) {
        return ((facing & 1) ^ ((l.At(x, y).cell >> 3) & 1)) == 1;
    };
    EXPECT_TRUE(faceOn(2, 1, 1));   // the | door, looking east
    EXPECT_FALSE(faceOn(2, 1, 0));  // and along it, looking north
    EXPECT_TRUE(faceOn(1, 2, 2));   // the - door, looking south
    EXPECT_FALSE(faceOn(1, 2, 1));
}

// Stairs likewise are seen face on from the way onto them: the first square beside them (north,
// east, south, west) that is neither wall nor stairs.
TEST(AdventureFormat, StairsAreSeenFaceOnFromTheirWayOnto) {
    Adventure a;
    std::string error;
    ASSERT_TRUE(ParseSampleAdventure(&a, &error)) << error;
    auto faceOn = [&](int level, int x, int y, int facing) {
        const Square& s = a.levels[static_cast<size_t>(level)].At(x, y);
        // The coordinates below are tied to the sample's maps. If a map changes and the stairs
        // move, this check reports the wrong square kind instead of leaving only a puzzling view
        // result.
        EXPECT_EQ(s.kind, kStairsSquare) << level << ": " << x << "," << y;
        return ((facing & 1) ^ ((s.cell >> 3) & 1)) == 1;
    };
    EXPECT_TRUE(faceOn(0, 1, 10, 2));   // the way down from the hall, its way in from the north
    EXPECT_FALSE(faceOn(0, 1, 10, 1));  // and passed by, looking east
    EXPECT_TRUE(faceOn(1, 3, 4, 0));    // open to the north and the east: the north counts
    EXPECT_TRUE(faceOn(1, 14, 6, 1));   // the way down from the lower halls, entered from the west
    EXPECT_FALSE(faceOn(1, 14, 6, 2));
}

TEST_F(SampleAdventureTest, TheSoundHookAnswersWithItsScript) {
    Adventure a;
    std::string error;
    ASSERT_TRUE(ParseSampleAdventure(&a, &error)) << error;
    ASSERT_EQ(a.hooks.size(), 1u);
    const adventure::Hook& h = a.hooks[0];
    EXPECT_EQ(h.number, 8);
    ASSERT_TRUE(WriteSampleDungeon(Folder().string()));
    ASSERT_TRUE(Load(kSampleDungeonFileName)) << DungeonReadProblem();
    // The engine is reset after the load and before the first script call, so the script starts on
    // the newly read dungeon.
    ResetDSAEngine();
    RN script = RNeof;
    // Walks the square's chain for the actuator that carries the script. There is no early exit,
    // so with several actuators the last one would be taken.
    for (RN rn = FirstObjectOnSquare(h.level, h.x, h.y); rn != RNeof && rn != RNnul;
         rn = RecordLink(GetRecordAddress(rn)))
        if (GetRecordType(rn) == DBActuator) script = rn;
    ASSERT_NE(script, RNeof);
    // Every sound comes to the script, which counts it and plays it: the game plays none.
    EXPECT_EQ(CallSoundHook(2, 1, Location{0, 3, 3, 0}), 0);
    EXPECT_EQ(CallSoundHook(2, -1, Location{0, 3, 3, 0}), 0);
    // The script keeps its count in the value of its own actuator record, so two calls must leave
    // 2 there. A result of 0 alone would not prove that the script ran.
    EXPECT_EQ(ActuatorValueA(GetRecordAddress(script)), 2);
    EmptyDSATable();
}

// Drives the script directly with a made-up message and looks at the timer queue for its answer.
// The timers are not run, so the door itself does not move during the test.
TEST_F(SampleAdventureTest, TheShortcutScriptOpensItsDoorOnce) {
    ASSERT_TRUE(WriteSampleDungeon(Folder().string()));
    ASSERT_TRUE(Load(kSampleDungeonFileName)) << DungeonReadProblem();
    ResetDSAEngine();
    RN script = RNeof;
    for (RN rn = FirstObjectOnSquare(0, 18, 8); rn != RNeof && rn != RNnul;
         rn = RecordLink(GetRecordAddress(rn)))
        if (GetRecordType(rn) == DBActuator) script = rn;
    ASSERT_NE(script, RNeof);
    // Counts the queued timers aimed at the door on 17,9. The heap holds entry numbers, not
    // entries, so each one is looked up before bytes 6 and 7, the target's x and y, are read.
    auto doorMessages = [] {
        int n = 0;
        for (int i = 0; i < d.timerCount; ++i) {
            const uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
            if (e[6] == 17 && e[7] == 9 && e[9] == 0) ++n;
        }
        return n;
    };
    // The message-type table of the game tables: doors take door messages.
    d.Item562[kItem562MessageTypeTable + 4] = 10;
    // The door stands closed until the script's message.
    EXPECT_EQ(*GetSquareAddress(0, 17, 9) & 0xE7, (SquareDoor << 5) | 4);
    // Loading may already have queued timers for this square, so the checks compare with this
    // count and not with zero.
    const int before = doorMessages();
    // Bytes 6 and 7 are the x and y of the message, as in a timer entry, and name the script's own
    // square 18,8. The other bytes stay zero.
    uint8_t message[10] = {};
    message[6] = 18;
    message[7] = 8;
    RunDSAOnFloorMessage(script, message, 0, 18, 8, 0);
    EXPECT_EQ(doorMessages(), before + 1);
    RunDSAOnFloorMessage(script, message, 0, 18, 8, 0);  // state 1 answers nothing
    EXPECT_EQ(doorMessages(), before + 1);
    EmptyDSATable();
}
