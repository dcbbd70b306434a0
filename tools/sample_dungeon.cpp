#include "tools/sample_dungeon.h"

#include <cstdint>
#include <vector>

using namespace dungeon_writer;

namespace {

constexpr uint8_t kWall = 0x00;
constexpr uint8_t kFloor = 0x20;
constexpr uint8_t kStairs = 0x60;
constexpr uint8_t kDoorClosedNS = 0x80 | 0x08 | 0x04;  // door, north-south, closed

// A level of walls around a floor, as column-major square bytes.
LevelSpec RoomLevel(int side, int depth, int xOffset, int yOffset) {
    LevelSpec level;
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

void SetSquare(LevelSpec& level, int x, int y, uint8_t value) {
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

DungeonSpec SampleDungeonSpec() {
    DungeonSpec spec;
    spec.letter = 'B';
    spec.seed = 0x5A17;
    spec.partyStart = 2 | (2 << 5) | (1 << 10);  // (2, 2) facing east

    LevelSpec top = RoomLevel(8, 0, 10, 10);
    SetSquare(top, 5, 3, kDoorClosedNS);
    SetSquare(top, 6, 6, kStairs | 0x04);  // stairs down
    LevelSpec below = RoomLevel(6, 1, 12, 12);
    SetSquare(below, 4, 4, kStairs);
    spec.levels = {top, below};

    spec.texts = {"WELCOME TO\nQARVENFALL", "THE STAIRS\nLEAD DOWN.",
                  "YOU HAVE FOUND\nTHE LOWER HALL."};
    // Index entries: 1 the wall text, 2 the door, 3 a torch, 4 an apple, 5 the scroll,
    // 6 the scroll's text, 7 a dagger, 8 the lower hall's text.
    spec.block.entryTypes = {0, 2 | (2 << 4), 0, 5, 10, 7, 2, 5, 2 | (1 << 4)};
    spec.block.entryRecords = {0, 0, 0, 0, 0, 0, 1, 1, 2};
    spec.records[2] = {TextRecord(spec, 0, 0xFFFE), TextRecord(spec, 1, 0xFFFE),
                       TextRecord(spec, 2, 0xFFFE)};
    spec.records[0] = {Words(4, {0xFFFE, 0})};
    spec.records[5] = {SimpleRecord(4, 2), SimpleRecord(0xFFFE, 8)};  // a torch, a dagger
    spec.records[10] = {SimpleRecord(5, 0)};                          // an apple
    spec.records[7] = {Words(6, {0xFFFE, 6, 1})};
    spec.objects = {
        {0, 3, 0, 1},  // the welcome text on the north wall
        {0, 5, 3, 2},  // the door
        {0, 3, 3, 3},  // the torch, the apple and the scroll
        {1, 2, 2, 7},  // the dagger
        {1, 0, 3, 8},  // the lower hall's text on the west wall
    };
    spec.extraListEntries = 5;
    spec.block.gameInformation = "A small sample dungeon made by the project's own writer.";
    return spec;
}

bool WriteSampleDungeon(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return WriteDungeonFile(path + kSampleDungeonFileName, SampleDungeonSpec());
}
