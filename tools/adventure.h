// Adventures described in text: a small format of our own in which a person reads and edits
// each level as a map. The description is parsed into an Adventure (what the text says, square
// by square) and compiled into a dungeon_writer::DungeonPlan (the records, lists and texts of a
// dungeon file). tools/sample_adventure/ holds the sample adventure in this format; its
// README.md describes the format.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/dungeon_writer.h"
#include "tools/sample_objects.h"

namespace adventure {

struct ItemSpec {
    const SampleObjectKind* kind = nullptr;
    int position = 0;  // floor corner 0-3 (north-west, north-east, south-east, south-west) or
                       // wall side 0-3 (north, east, south, west)
    bool cursed = false;
    bool poisoned = false;
    bool broken = false;
    bool lit = false;
    int charges = 0;
    int power = 0;                   // potions
    std::string text;                // scrolls
    std::vector<ItemSpec> contents;  // chests
};

enum class ThingKind {
    WallText,  // a text on a wall side
    Message,   // a text on a floor square, printed when the party steps on it
    Item,      // an item on the floor, on a wall side (an alcove) or carried by a champion
    Ornament,  // a wall or floor ornament shown by a disabled actuator
    Actuator,  // switches, key holes, pads, alcove sensors, generators, the way out
    Mirror,    // a champion's portrait on a wall side
    Group,     // a creature group
    Script,    // a script actuator running one of the adventure's scripts
};

// Actuator kinds the format writes.
enum ActuatorKind : int {
    kPadAny = 1,         // floor: anything; alcove: any object
    kPadPeople = 2,      // floor: the party or a creature; wall: a switch that wants an object
    kPadParty = 3,       // floor: the party; wall: a key hole that keeps the key
    kKeyholeUsesUp = 4,  // wall: a key hole that uses the key up
    kPadCreatures = 7,
    kGenerator = 6,
    kShotLauncher = 7,   // wall: launches a new object on a message to its side
    kSpellLauncher = 8,  // wall: launches a spell on a message to its side
    kEndGame = 18,
    kPortrait = 127,
};
constexpr int kSwitchKind = 1;  // wall: fires on a tap

struct Thing {
    ThingKind kind = ThingKind::Item;
    int side = -1;  // wall side 0-3; -1 on a floor square
    std::string text;
    ItemSpec item;
    int ornament = -1;     // wall (or floor) ornament number
    int actuatorType = 0;  // the record's kind
    int value = 0;         // icon, creature type or portrait
    int action = 0;        // 0 set, 1 clear, 2 toggle, 3 hold
    bool once = false;
    bool audible = false;
    bool normallyClosed = false;
    int delay = 0;
    bool hasTarget = false;
    char targetMark = 0;
    int targetX = 0, targetY = 0, targetSide = 0;
    int creature = 0;  // groups and generators
    int count = 1;     // members (a generator: the most it makes)
    bool randomCount = false;
    int facing = 0;
    int health = 0;
    int reenable = 0;   // a generator's re-enable delay byte
    int energy = 0;     // a launcher's kinetic energy
    int champion = -1;  // mirrors: index into Adventure::champions
    int line = 0;       // the line of the description
};

enum SquareKind : int {
    kWallSquare = 0,
    kFloorSquare = 1,
    kPitSquare = 2,
    kStairsSquare = 3,
    kDoorSquare = 4,
    kTeleporterSquare = 5,
    kFalseWallSquare = 6,
};

struct Square {
    char mark = '#';
    int kind = kWallSquare;
    uint8_t cell = 0;  // the square byte (without the objects bit)
    // Doors.
    uint16_t doorWord = 0;
    // Teleporters.
    int targetLevel = -1, targetX = 0, targetY = 0;
    std::string targetLevelName;
    char targetMark = 0;
    int rotation = 0;
    bool absoluteFacing = false;
    int scope = 3;
    bool audible = true;
    // The designer's graphic set of the square (1-255; 0 none): the view draws it with the
    // custom display program of that view descriptor of QVFgraphics.dat.
    int graphicSet = 0;
    std::vector<Thing> things;
};

struct Level {
    std::string name;
    std::string file;
    int width = 0, height = 0;
    int xOffset = 0, yOffset = 0, depth = 0;
    int wallSet = 0, floorSet = 0;
    int doorTypes[2] = {0, 1};
    int experience = 1;
    std::vector<std::string> rows;  // the map as written
    std::vector<Square> squares;    // x * height + y
    Square& At(int x, int y) { return squares[static_cast<size_t>(x * height + y)]; }
    const Square& At(int x, int y) const { return squares[static_cast<size_t>(x * height + y)]; }
};

struct Champion {
    std::string name;
    std::string title;
    char sex = 'M';
    int health = 0, stamina = 0, mana = 0;
    std::array<int, 7> attributes{};  // luck, strength, dexterity, wisdom, vitality,
                                      // anti-magic, anti-fire
    std::array<int, 16> skills{};     // the hidden skills: experience 125 << n (0: none)
    std::vector<ItemSpec> carries;
    // Its portrait: 0-23 the graphics file's portraits, 24 and up the extra graphics file's
    // (its number among the champions unless the description names one).
    int portrait = 0;
};

// A hook of the dungeon: the square (and side) whose scripts a game event consults.
struct Hook {
    int number = 0;  // 0-10: the hook's keyed record is 0x03000000 + number
    int level = 0, x = 0, y = 0, position = 0;
};

struct Adventure {
    std::string information;
    std::vector<Hook> hooks;
    // The scripts (state machines) that script actuators run, by their numbers.
    std::vector<dungeon_writer::DSAPlan> scripts;
    uint16_t seed = 0;
    std::vector<Level> levels;
    std::vector<Champion> champions;
    int startX = -1, startY = -1, startFacing = 0;
    int overlay = -1;  // the viewport overlay in use from the start (-1 none)
    std::array<int, 4> overlayPlacement{};
};

// The files of a description: the main file's text, and a reader of the level files it names
// (false when a file is missing).
using FileReader = std::function<bool(const std::string& name, std::string* text)>;

// Parses a description. False with a message naming the file and line of the first fault.
bool ParseAdventure(const std::string& mainText, const FileReader& readFile, Adventure* out,
                    std::string* error);
// The dungeon of an adventure.
dungeon_writer::DungeonPlan CompileAdventure(const Adventure& adventure);
// The portrait text of a champion (name, title, sex, statistics, attributes, skills).
std::string ChampionText(const Champion& champion);
// The message form of a description text: '/' becomes a line break.
std::string MessageText(const std::string& text);
// The text of a message printed when the party steps on its square: the message form after a
// line break, so that it starts a line of its own in the message area.
std::string FloorMessageText(const std::string& text);

}  // namespace adventure
