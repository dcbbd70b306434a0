// Compiling an adventure into the records, lists and texts of a dungeon file.
#include <algorithm>

#include "tools/adventure.h"

namespace adventure {

namespace {

using dungeon_writer::DungeonPlan;
using dungeon_writer::LevelPlan;

// The mark that closes an object list. It fills the same 16 bits as an RN, so it can stand
// wherever a link or a list's first RN is expected.
constexpr uint16_t kEndOfList = 0xFFFE;
constexpr int kScriptActuator = 47;
// Steps to the neighbouring square, indexed by wall side: north, east, south, west. y grows
// southward, so side 0 is (0, -1).
const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};

// Writes v low byte first: 0x1234 at 2 gives r[2] = 0x34 and r[3] = 0x12. Both bytes must already
// lie inside the record, as nothing here grows it.
void Put16(std::vector<uint8_t>& r, size_t at, uint16_t v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Builds one plan from one adventure. The adventure is held by reference and must outlive the
// compiler. plan_ only grows during Run, so a second Run on the same compiler would add everything
// again.
class Compiler {
  public:
    explicit Compiler(const Adventure& a) : a_(a) {}
    DungeonPlan Run();

  private:
    // A new object: its index entry and its record; answers its RN. The link is written later.
    uint16_t NewObject(int type, int position, std::vector<uint8_t> record) {
        // The entry byte holds the type in its low four bits and the position above them: an
        // actuator (type 3) on side 2 gives 0x23. The record number is taken before the record is
        // appended, so it is the new record's own index within its type.
        plan_.block.entryTypes.push_back(static_cast<uint8_t>(type | (position << 4)));
        plan_.block.entryRecords.push_back(static_cast<uint16_t>(plan_.records[type].size()));
        plan_.records[type].push_back(std::move(record));
        return static_cast<uint16_t>(plan_.block.entryTypes.size() - 1);
    }
    // Goes from RN to record through the two parallel entry arrays. The reference holds only until
    // another record of the same type is appended, since that can move the vector's storage.
    std::vector<uint8_t>& RecordOf(uint16_t rn) {
        int type = plan_.block.entryTypes[rn] & 15;
        return plan_.records[type][plan_.block.entryRecords[rn]];
    }
    // Links objects into one list; answers its first RN (RNeof for none).
    uint16_t Chain(const std::vector<uint16_t>& rns) {
        // Each record's first word names the next object: {5, 9} puts 9 in object 5 and the end
        // mark in object 9. With a single link per record, an object can belong to only one list.
        for (size_t i = 0; i < rns.size(); ++i)
            Put16(RecordOf(rns[i]), 0, i + 1 < rns.size() ? rns[i + 1] : kEndOfList);
        return rns.empty() ? kEndOfList : rns.front();
    }
    int NewText(const std::string& text) {
        plan_.texts.push_back(text);
        return static_cast<int>(plan_.texts.size()) - 1;
    }
    // The text goes in first because the record is built from its number and from the texts
    // already in plan_.
    uint16_t TextObject(const std::string& text, int position, bool visible) {
        int n = NewText(text);
        return NewObject(2, position, dungeon_writer::TextRecord(plan_, n, kEndOfList, visible));
    }
    uint16_t Item(const ItemSpec& item, int position);
    // Finds or adds an ornament in the level's list and answers its place counted from 1, which
    // leaves 0 free for no ornament. A repeated number gets its earlier ordinal. The ordinal later
    // goes into a four-bit field, so a list can serve at most 15 different ornaments.
    int Ordinal(std::vector<int>& list, int ornament) {
        auto at = std::find(list.begin(), list.end(), ornament);
        if (at != list.end()) return static_cast<int>(at - list.begin()) + 1;
        list.push_back(ornament);
        return static_cast<int>(list.size());
    }

    const Adventure& a_;
    DungeonPlan plan_;
};

// Builds the record of one item and of whatever it holds. item.kind must be set. Word 0 is the
// link, closed here until Chain rewrites it; word 2 is packed by type.
uint16_t Compiler::Item(const ItemSpec& item, int position) {
    const SampleObjectKind& k = *item.kind;
    std::vector<uint8_t> r(static_cast<size_t>(dungeon_writer::kMemoryRecordSize[k.type]), 0);
    Put16(r, 0, kEndOfList);
    uint16_t w = 0;
    switch (k.type) {
        case kSampleWeapon:
            // Charges fill bits 10-13 unmasked, so they must be 0-15 or they run into the broken
            // and lit bits. Kind 5, cursed, with 3 charges gives 5 + 0x100 + 0xC00 = 0xD05.
            w = static_cast<uint16_t>(k.kind | (item.cursed << 8) | (item.poisoned << 9) |
                                      (item.charges << 10) | (item.broken << 14) |
                                      (item.lit << 15));
            break;
        case kSampleClothing:
            // Charges start one bit lower than in a weapon, as there is no poisoned flag; broken
            // follows at bit 13.
            w = static_cast<uint16_t>(k.kind | (item.cursed << 8) | (item.charges << 9) |
                                      (item.broken << 13));
            break;
        case kSamplePotion:
            // Power takes the low byte and must stay within 0-255, or it would alter the kind
            // above it.
            w = static_cast<uint16_t>(item.power | (k.kind << 8));
            break;
        case kSampleMisc:
            w = static_cast<uint16_t>(k.kind | (item.cursed << 8) | ((item.charges & 3) << 14));
            break;
        case kSampleScroll:
            // The word is the RN of a separate text object, which is in no square's list and is
            // reached only through the scroll.
            w = TextObject(MessageText(item.text), 0, true);
            break;
        case kSampleChest: {
            std::vector<uint16_t> inside;
            // Contents are compiled first, recursively, so a chest may hold chests and the RNs
            // exist before they are chained. An empty chest gets the end mark, not 0.
            for (const ItemSpec& c : item.contents) inside.push_back(Item(c, 0));
            w = Chain(inside);
            break;
        }
        default:
            break;
    }
    Put16(r, 2, w);
    return NewObject(k.type, position, r);
}

DungeonPlan Compiler::Run() {
    plan_.letter = 'B';
    plan_.seed = a_.seed;
    // x in bits 0-4, y in 5-9, facing from bit 10: x 3, y 5, facing 2 gives 3 + 160 + 2048 =
    // 0x8A3. The start must be set by now, since -1 would fill every bit.
    plan_.partyStart = static_cast<uint16_t>(a_.startX | (a_.startY << 5) | (a_.startFacing << 10));
    plan_.block.gameInformation = a_.information;
    // It must be pushed before any object, so that the first real RN is 1. The two entry arrays
    // always grow together.
    plan_.block.entryTypes.push_back(0);  // entry 0 names no object
    plan_.block.entryRecords.push_back(0xFFFF);

    for (size_t l = 0; l < a_.levels.size(); ++l) {
        const Level& level = a_.levels[l];
        LevelPlan lp;
        lp.width = level.width;
        lp.height = level.height;
        lp.xOffset = level.xOffset;
        lp.yOffset = level.yOffset;
        lp.depth = level.depth;
        lp.squares.assign(static_cast<size_t>(level.width * level.height), 0);
        // These lists start empty for each level, so ordinals and script slots count within a
        // level, not across the dungeon.
        std::vector<int> wallOrnaments, floorOrnaments, creatures;
        int scriptSlots = 0;
        // The lists of every square, filled in map order; mirrors add a hidden champion text
        // to the square in front of them, so the lists are built before they are chained.
        std::vector<std::vector<uint16_t>> lists(lp.squares.size());
        // Items are kept apart from the other objects so that they can be appended last, even when
        // a mirror adds a text to a square whose own things are already listed.
        std::vector<std::vector<uint16_t>> items(lp.squares.size());
        // Column by column, matching Level::At: with height 10, square (2, 3) is 23.
        auto index = [&](int x, int y) { return static_cast<size_t>(x * level.height + y); };
        for (int x = 0; x < level.width; ++x) {
            for (int y = 0; y < level.height; ++y) {
                const Square& s = level.At(x, y);
                // The byte is copied as it stands. Squares that hold something are told apart by
                // their entries in plan_.objects.
                lp.squares[index(x, y)] = s.cell;
                std::vector<uint16_t>& list = lists[index(x, y)];
                // The door or teleporter record goes in before any thing of the square, so it
                // heads the list unless a mirror has already put a champion text there.
                if (s.kind == kDoorSquare) {
                    std::vector<uint8_t> r(4, 0);
                    Put16(r, 0, kEndOfList);
                    Put16(r, 2, s.doorWord);
                    list.push_back(NewObject(0, 0, r));
                } else if (s.kind == kTeleporterSquare) {
                    std::vector<uint8_t> r(6, 0);
                    Put16(r, 0, kEndOfList);
                    // Target x 4, y 7, rotation 1, relative facing, scope 3 and audible give 4 +
                    // 0xE0 + 0x400 + 0x6000 + 0x8000 = 0xE4E4.
                    Put16(r, 2,
                          static_cast<uint16_t>(s.targetX | (s.targetY << 5) | (s.rotation << 10) |
                                                (s.absoluteFacing << 12) | (s.scope << 13) |
                                                (s.audible << 15)));
                    // The level sits in the high byte: level 2 is 0x0200. It must be a resolved
                    // number here, not the default -1.
                    Put16(r, 4, static_cast<uint16_t>(s.targetLevel << 8));
                    list.push_back(NewObject(1, 0, r));
                }
                // Texts, then actuators, then groups, then items.
                for (const Thing& t : s.things)
                    if (t.kind == ThingKind::WallText)
                        list.push_back(TextObject(MessageText(t.text), t.side, true));
                    else if (t.kind == ThingKind::Message)
                        list.push_back(TextObject(FloorMessageText(t.text), 0, true));
                // Actuators, ornaments and mirrors share one ten-byte record and differ in how its
                // words are filled.
                for (const Thing& t : s.things) {
                    if (t.kind != ThingKind::Actuator && t.kind != ThingKind::Ornament &&
                        t.kind != ThingKind::Mirror)
                        continue;
                    std::vector<uint8_t> r(10, 0);
                    Put16(r, 0, kEndOfList);
                    int type = t.kind == ThingKind::Mirror ? kPortrait : t.actuatorType;
                    int value = t.kind == ThingKind::Mirror
                                    ? a_.champions[static_cast<size_t>(t.champion)].portrait
                                    : t.value;
                    // A generator's value is its creature type, which must also be in the level's
                    // creature list even if no group of that type stands on the level.
                    if (t.actuatorType == kGenerator) {
                        value = t.creature;
                        if (std::find(creatures.begin(), creatures.end(), t.creature) ==
                            creatures.end())
                            creatures.push_back(t.creature);
                    }
                    // The kind has bits 0-6, so 127 is the largest that fits, and the value has
                    // the nine above: a mirror with portrait 5 gives 127 + 640 = 0x2FF.
                    Put16(r, 2, static_cast<uint16_t>(type | (value << 7)));
                    int ordinal = 0;
                    if (t.ornament >= 0)
                        ordinal = s.kind == kWallSquare ? Ordinal(wallOrnaments, t.ornament)
                                                        : Ordinal(floorOrnaments, t.ornament);
                    // Delay has bits 7-11 (0-31) and the ordinal the top four. Action toggle,
                    // audible, delay 3 and ordinal 1 give 0x10 + 0x40 + 0x180 + 0x1000 = 0x11D0.
                    uint16_t control = static_cast<uint16_t>(
                        (t.once << 2) | (t.action << 3) | (t.normallyClosed << 5) |
                        (t.audible << 6) | (t.delay << 7) | (ordinal << 12));
                    // Side 1 of square (3, 2) gives 16 + 192 + 4096 = 0x10D0.
                    uint16_t target = static_cast<uint16_t>((t.targetSide << 4) | (t.targetX << 6) |
                                                            (t.targetY << 11));
                    if (t.actuatorType == kGenerator) {
                        // The size code: n makes n creatures (the group's last index is
                        // n - 1); 8 + n makes 1 to n at random.
                        int c = t.randomCount ? (8 | t.count) : t.count;
                        // The word is rebuilt because the size code takes over the delay's bits
                        // and the action has no place. Up to 3 at random, firing once, without
                        // ornament: 4 + (11 << 7) = 0x584.
                        control = static_cast<uint16_t>((t.once << 2) | (t.audible << 6) |
                                                        (c << 7) | (ordinal << 12));
                        target = static_cast<uint16_t>(t.reenable << 8);
                    }
                    if (t.actuatorType == kShotLauncher || t.actuatorType == kSpellLauncher)
                        target = static_cast<uint16_t>(t.energy << 4);
                    Put16(r, 4, control);
                    Put16(r, 6, target);
                    // A floor square's side is -1, which shifted into the entry byte would set all
                    // its upper bits, so it becomes position 0.
                    list.push_back(NewObject(3, t.side < 0 ? 0 : t.side, r));
                    if (t.kind == ThingKind::Mirror) {
                        const Champion& ch = a_.champions[static_cast<size_t>(t.champion)];
                        // A mirror needs a side of 0-3 that faces a square inside the map, because
                        // the index is used directly.
                        int fx = x + kDx[t.side], fy = y + kDy[t.side];
                        lists[index(fx, fy)].push_back(TextObject(ChampionText(ch), 0, false));
                        for (const ItemSpec& item : ch.carries)
                            items[index(x, y)].push_back(Item(item, t.side));
                    }
                }
                // Script actuators: each takes the next slot of the level's row of the slave
                // table, which names its script.
                for (const Thing& t : s.things) {
                    // Slots run from 0 to 31 on each level, in map order. Past that, a script
                    // thing adds neither an object nor a table row.
                    if (t.kind != ThingKind::Script || scriptSlots >= 32) continue;
                    std::vector<uint8_t> r(10, 0);
                    Put16(r, 0, kEndOfList);
                    // The value field carries the slot, not the script number: slot 2 gives 47 +
                    // 256 = 0x12F. The slave row pushed below ties level and slot to the script.
                    Put16(r, 2, static_cast<uint16_t>(kScriptActuator | (scriptSlots << 7)));
                    plan_.block.slaveTable = true;
                    plan_.block.slaves.push_back({static_cast<uint8_t>(l),
                                                  static_cast<uint8_t>(scriptSlots),
                                                  static_cast<uint8_t>(t.value)});
                    ++scriptSlots;
                    list.push_back(NewObject(3, t.side < 0 ? 0 : t.side, r));
                }
                for (const Thing& t : s.things) {
                    if (t.kind != ThingKind::Group) continue;
                    if (std::find(creatures.begin(), creatures.end(), t.creature) ==
                        creatures.end())
                        creatures.push_back(t.creature);
                    std::vector<uint8_t> r(16, 0);
                    Put16(r, 0, kEndOfList);
                    Put16(r, 2, kEndOfList);
                    r[4] = static_cast<uint8_t>(t.creature);
                    uint8_t places = 0;
                    // Two bits per member, each holding that member's own number: three members
                    // give 0 + 4 + 32 = 0x24, four give 0xE4. A lone member is written as 0xFF
                    // instead.
                    for (int m = 0; m < t.count; ++m) places |= static_cast<uint8_t>(m << (2 * m));
                    r[5] = t.count == 1 ? 0xFF : places;
                    // All four health words are written, with 0 for absent members. A health of 0
                    // in the description counts as not given and becomes 20.
                    for (int m = 0; m < 4; ++m)
                        Put16(r, 6 + 2 * m,
                              static_cast<uint16_t>(m < t.count ? (t.health ? t.health : 20) : 0));
                    // The last member's index, not the count: four members give 3 << 5 = 0x60.
                    r[14] = static_cast<uint8_t>((t.count - 1) << 5);
                    r[15] = static_cast<uint8_t>(t.facing);
                    list.push_back(NewObject(4, 0, r));
                }
                for (const Thing& t : s.things)
                    if (t.kind == ThingKind::Item)
                        items[index(x, y)].push_back(Item(t.item, t.item.position));
            }
        }
        // Chaining waits for this second pass, when no square can gain another object. A square
        // without objects gets no entry.
        for (int x = 0; x < level.width; ++x)
            for (int y = 0; y < level.height; ++y) {
                std::vector<uint16_t> all = lists[index(x, y)];
                all.insert(all.end(), items[index(x, y)].begin(), items[index(x, y)].end());
                if (all.empty()) continue;
                plan_.objects.push_back({static_cast<int>(l), x, y, Chain(all)});
            }
        lp.settings[0] = static_cast<uint8_t>(wallOrnaments.size());
        lp.settings[1] = static_cast<uint8_t>(floorOrnaments.size());
        // The count shares its byte's upper half, so a level can name at most 15 creature types.
        lp.settings[2] = static_cast<uint8_t>(creatures.size() << 4);
        lp.settings[3] = static_cast<uint8_t>(level.experience << 4);
        lp.settings[4] = static_cast<uint8_t>(level.floorSet | (level.wallSet << 4));
        lp.settings[5] = static_cast<uint8_t>(level.doorTypes[0] | (level.doorTypes[1] << 4));
        // The three lists follow each other without separators, so their order and the counts in
        // settings[0] to settings[2] must agree. Ornament ordinals rely on this unsorted order.
        for (int c : creatures) lp.trailing.push_back(static_cast<uint8_t>(c));
        for (int o : wallOrnaments) lp.trailing.push_back(static_cast<uint8_t>(o));
        for (int o : floorOrnaments) lp.trailing.push_back(static_cast<uint8_t>(o));
        plan_.levels.push_back(lp);
    }
    // The graphic sets of the squares: the designer bytes of the keyed store, one record per
    // level and pair of columns, byte 2 y + (x & 1).
    std::vector<dungeon_writer::KeyedRecordPlan> keyed;
    for (size_t l = 0; l < a_.levels.size(); ++l) {
        const Level& level = a_.levels[l];
        // An odd width ends with a pair of one column: width 5 gives pairs 0, 1 and 2.
        for (int pair = 0; 2 * pair < level.width; ++pair) {
            std::vector<uint8_t> bytes(static_cast<size_t>(2 * level.height), 0);
            bool any = false;
            for (int x = 2 * pair; x < 2 * pair + 2 && x < level.width; ++x)
                for (int y = 0; y < level.height; ++y)
                    if (const int set = level.At(x, y).graphicSet) {
                        // Square (5, 3) belongs to pair 2 and lands in byte 2 * 3 + 1 = 7.
                        bytes[static_cast<size_t>(2 * y + (x & 1))] = static_cast<uint8_t>(set);
                        any = true;
                    }
            if (!any) continue;
            dungeon_writer::KeyedRecordPlan r;
            // Level 1, pair 2 has key 0x04000012. Sixteen keys per level keep levels apart up to a
            // width of 32.
            r.key = 0x04000000u + 16u * static_cast<uint32_t>(l) + static_cast<uint32_t>(pair);
            // Rounded up to whole words: height 5 gives 10 bytes and so 3 words, the last two
            // bytes staying 0.
            r.words.assign((bytes.size() + 3) / 4, 0);
            for (size_t k = 0; k < bytes.size(); ++k)
                r.words[k / 4] |= static_cast<uint32_t>(bytes[k]) << (8 * (k % 4));
            keyed.push_back(r);
        }
    }
    // The hooks: each keyed record holds the packed location of its square.
    for (const Hook& h : a_.hooks) {
        dungeon_writer::KeyedRecordPlan r;
        r.key = 0x03000000u + static_cast<uint32_t>(h.number);
        // Position 1, level 2, x 3, y 4 pack to 0x10000 + 0x800 + 0x60 + 4 = 0x10864. The masks
        // keep each number within its own bits.
        r.words.push_back(static_cast<uint32_t>(h.position & 3) << 16 |
                          static_cast<uint32_t>(h.level & 63) << 10 |
                          static_cast<uint32_t>(h.x & 31) << 5 | static_cast<uint32_t>(h.y & 31));
        keyed.push_back(r);
    }
    if (!keyed.empty()) plan_.records[11] = dungeon_writer::BuildKeyedPages(keyed);
    plan_.block.dsas = a_.scripts;
    plan_.extraListEntries = 50;
    if (a_.overlay >= 0) {
        // Stored one higher than in the adventure, so overlay 0 becomes 1. With no overlay the
        // plan's own defaults stay.
        plan_.block.overlayNumber = a_.overlay + 1;
        for (int i = 0; i < 4; ++i) plan_.block.overlayPlacement[i] = a_.overlayPlacement[i];
    }
    return plan_;
}

}  // namespace

DungeonPlan CompileAdventure(const Adventure& adventure) {
    return Compiler(adventure).Run();
}

}  // namespace adventure
