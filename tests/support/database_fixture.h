// A fixture that builds a small in-memory dungeon: levels of floor squares, record databases
// of a few free records each, an empty object index, an empty square-object list with its
// column index, an attached keyed store and an empty timer queue of 100 slots.
#pragma once

#include <cstdint>
#include <vector>

#include "dungeon/object_index.h"
#include "tests/support/runtime_fixture.h"

struct FixtureLevel {
    int width;
    int height;
    int depth;
    int xOffset;
    int yOffset;
};

// Three levels: 0 is 10x8 at depth 0; 1 is 12x6 at depth 1; 2 is 8x8 at depth 1 beside it.
std::vector<FixtureLevel> DefaultFixtureLevels();

// Frees the whole database and sets its globals to their start state.
void ResetTestDatabase();
// Builds a dungeon of the given levels (all squares floor, each allowing creature types 0-13
// and 23), `records` free records in every
// database with link words, and the rest as described above. Level 0 becomes current.
void BuildTestDungeon(const std::vector<FixtureLevel>& levels, int records = 10);
// A square byte of any level.
void SetTestSquare(int level, int x, int y, uint8_t cell);
// A new object of the type (AllocateRecord), not placed anywhere.
RN NewTestObject(int type);
// Places a new object of the type on a square of the level (made current on the way).
RN PlaceTestObject(int type, int level, int x, int y);

class DatabaseTest : public RuntimeTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};
