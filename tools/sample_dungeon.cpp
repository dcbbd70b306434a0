#include "tools/sample_dungeon.h"

#include <cstdint>
#include <vector>

using namespace dungeon_writer;

namespace {

constexpr uint8_t kWall = 0x00;
constexpr uint8_t kFloor = 0x20;
constexpr uint8_t kStairs = 0x60;
constexpr uint8_t kStairsUp = 0x04;  // stairs lead up when bit 2 is set, else down
constexpr uint8_t kDoorClosedNS = 0x80 | 0x08 | 0x04;  // door, north-south, closed
constexpr uint16_t kDoorWithButton = 0x0040 | 0x0020;  // a button beside it, opens upward
constexpr uint16_t kPortraitActuator = 127;            // a mirror; bits 7-15 the portrait
constexpr int kStartX = 2;
constexpr int kStartY = 1;

// A level of walls around a floor, as column-major square bytes.
LevelPlan RoomLevel(int side, int depth, int xOffset, int yOffset) {
    LevelPlan level;
    level.width = side;
    level.height = side;
    level.depth = depth;
    level.xOffset = xOffset;
    level.yOffset = yOffset;
    level.squares.assign(static_cast<size_t>(side * side), kWall);
    for (int x = 1; x < side - 1; ++x)
        for (int y = 1; y < side - 1; ++y)
            level.squares[static_cast<size_t>(x * side + y)] = kFloor;
    return level;
}

void SetSquare(LevelPlan& level, int x, int y, uint8_t value) {
    level.squares[static_cast<size_t>(x * level.height + y)] = value;
}

std::vector<uint8_t> Words(int size, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    int i = 0;
    for (uint16_t w : words) {
        r[2 * i] = static_cast<uint8_t>(w);
        r[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        ++i;
    }
    return r;
}

}  // namespace

DungeonPlan SampleDungeonPlan() {
    DungeonPlan plan;
    plan.letter = 'B';
    plan.seed = 0x5A17;
    // The party starts in front of the first mirror, facing it (north).
    plan.partyStart = kStartX | (kStartY << 5) | (0 << 10);

    // The upper hall: a wall line at x = 5 with a door that has a button beside it (a tap on the
    // button opens it); the stairs down lie beyond it. The stairs of both levels are at the same
    // absolute square (16, 16).
    LevelPlan top = RoomLevel(8, 0, 10, 10);
    for (int y = 1; y < 7; ++y) SetSquare(top, 5, y, kWall);
    SetSquare(top, 5, 3, kDoorClosedNS);
    SetSquare(top, 6, 6, kStairs);  // bit 2 clear: down
    LevelPlan below = RoomLevel(6, 1, 12, 12);
    SetSquare(below, 4, 4, kStairs | kStairsUp);
    plan.levels = {top, below};

    plan.texts = {"WELCOME TO\nQARVENFALL", "THE STAIRS\nLEAD DOWN.",
                  "YOU HAVE FOUND\nTHE LOWER HALL.",
                  // Champions of the two mirrors: name, title (two lines), sex, then health,
                  // stamina and mana (4 letters each, 'A' = 0 .. 'P' = 15), the seven
                  // attributes (2 letters each) and the sixteen hidden skills.
                  "HALDOR\nTHE STEADFAST\n\nM\nAADMACCGAAAA\nCIDHCNBODCCDCI\nDCCCAAAAAABAAAAA",
                  "ISWEN\nOF THE MARSH\n\nF\nAACMABPKAABO\nCNCICNDCCICOCI\nAAAABCBBAAAADCCD"};
    // Index entries: 1 the wall text, 2 the door, 3 a torch, 4 an apple, 5 the scroll,
    // 6 the scroll's text, 7 a dagger, 8 the lower hall's text, 9 and 10 the two mirrors (on
    // the south sides of their wall squares), 11 and 12 their champions' texts (hidden, on the
    // floor squares in front of the mirrors, where recruiting looks for them), 13 a sword
    // that the second mirror's champion brings (on the mirror's wall side).
    plan.block.entryTypes = {
        0, 2 | (2 << 4), 0, 5, 10, 7, 2, 5, 2 | (1 << 4), 3 | (2 << 4), 3 | (2 << 4), 2,
        2, 5 | (2 << 4)};
    plan.block.entryRecords = {0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 1, 3, 4, 2};
    plan.records[2] = {TextRecord(plan, 0, 0xFFFE), TextRecord(plan, 1, 0xFFFE),
                       TextRecord(plan, 2, 0xFFFE), TextRecord(plan, 3, 0xFFFE, false),
                       TextRecord(plan, 4, 0xFFFE, false)};
    plan.records[0] = {Words(4, {0xFFFE, kDoorWithButton})};
    // A torch, a dagger and the sword the second champion brings.
    plan.records[5] = {SimpleRecord(4, 2), SimpleRecord(0xFFFE, 8), SimpleRecord(0xFFFE, 10)};
    plan.records[10] = {SimpleRecord(5, 0)};  // an apple
    plan.records[7] = {Words(6, {0xFFFE, 6, 1})};
    // The mirrors: champion portraits 0 and 1.
    plan.records[3] = {Words(10, {0xFFFE, static_cast<uint16_t>(kPortraitActuator | (0 << 7))}),
                       Words(10, {13, static_cast<uint16_t>(kPortraitActuator | (1 << 7))})};
    plan.objects = {
        {0, 3, 0, 1},               // the welcome text on the north wall
        {0, 5, 3, 2},               // the door
        {0, 3, 3, 3},               // the torch, the apple and the scroll
        {1, 2, 2, 7},               // the dagger
        {1, 0, 3, 8},               // the lower hall's text on the west wall
        {0, kStartX, 0, 9},         // the first mirror
        {0, kStartX, kStartY, 11},  // its champion's text
        {0, 4, 0, 10},              // the second mirror, and the sword on its wall
        {0, 4, 1, 12},              // its champion's text
    };
    plan.extraListEntries = 5;
    plan.block.gameInformation = "A small sample dungeon made by the project's own writer.";
    return plan;
}

bool WriteSampleDungeon(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return WriteDungeonFile(path + kSampleDungeonFileName, SampleDungeonPlan());
}
