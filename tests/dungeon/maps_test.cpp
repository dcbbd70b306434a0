#include "dungeon/maps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dungeon/database.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

using Maps = DatabaseTest;

constexpr uint8_t kFloor = SquareFloor << 5;
constexpr uint8_t kPit = SquarePit << 5;
constexpr uint8_t kDoor = SquareDoor << 5;
constexpr uint8_t kWall = SquareWall << 5;
constexpr uint8_t kStairs = SquareStairs << 5;
constexpr uint8_t kFalseWall = SquareFalseWall << 5;

TEST_F(Maps, LevelsAreStoredColumnByColumn) {
    EXPECT_EQ(NumberOfLevels(), 3);
    EXPECT_EQ(DungeonHeaderWord(2) >> 8, 3);
    EXPECT_EQ(d.TotalColumns, 30);
    EXPECT_EQ(d.FirstColumnOfLevel[1], 10);
    EXPECT_EQ(d.FirstColumnOfLevel[2], 22);
    // Level 1 starts after level 0's 80 squares and the 15 creature types the fixture lists;
    // (x, y) is at x * height + y.
    EXPECT_EQ(GetSquareAddress(1, 3, 2), d.MapBytes + 80 + 15 + 3 * 6 + 2);
    Location at{1, 3, 2, 0};
    *GetLocationSquareAddress(at) = kPit;
    EXPECT_EQ(GetCellFlagsAtLocation(at), kPit);
    // Squares off the map (a script may name any) read as 0 and take writes harmlessly.
    for (Location off : {Location{1, 12, 0, 0}, Location{1, 0, -1, 0}, Location{3, 0, 0, 0},
                         Location{-1, 0, 0, 0}}) {
        *GetLocationSquareAddress(off) = 0xFF;
        EXPECT_EQ(GetCellFlagsAtLocation(off), 0);
    }
    EXPECT_EQ(GetCellFlagsAtLocation(at), kPit);
}

TEST_F(Maps, GetCellFlagsOneStepOutsideTheLevel) {
    SetCurrentLevel(0);  // 10 x 8
    struct Case {
        int x, y;
        uint8_t inside;  // the neighbour inside
        int ix, iy;
        uint8_t expected;
    };
    const Case cases[] = {
        {-1, 4, kFloor, 0, 4, 4}, {-1, 4, kDoor, 0, 4, 0},   {-1, 4, kPit, 0, 4, 4},
        {10, 2, kFloor, 9, 2, 1}, {3, -1, kPit, 3, 0, 2},    {3, 8, kPit, 3, 7, 8},
        {3, 8, kWall, 3, 7, 0},   {-1, -1, kFloor, 0, 0, 0}, {-2, 4, kFloor, 0, 4, 0},
        {10, 8, kFloor, 9, 7, 0},
    };
    for (const Case& c : cases) {
        SetTestSquare(0, c.ix, c.iy, c.inside);
        EXPECT_EQ(GetCellFlags(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    SetTestSquare(0, 5, 5, kDoor | 3);
    EXPECT_EQ(GetCellFlags(5, 5), kDoor | 3);
}

TEST_F(Maps, SetCurrentLevelTakesTheDoorTypesOnlyWhenTheLevelChanges) {
    for (int i = 0; i < 16; ++i) DatabaseGameTables.doorTypes[i] = static_cast<uint16_t>(0x100 + i);
    LevelDescriptorOf(1)[15] = 0x52;
    SetCurrentLevel(1);
    EXPECT_EQ(d.CurrentLevelWidth, 12);
    EXPECT_EQ(d.CurrentLevelHeight, 6);
    EXPECT_EQ(CurrentDoorTypeWords[0], 0x102);
    EXPECT_EQ(CurrentDoorTypeWords[1], 0x105);
    EXPECT_EQ(d.CurrentColumnIndex, d.ColumnIndex + 10);
    LevelDescriptorOf(1)[15] = 0x00;
    SetCurrentLevel(1);
    EXPECT_EQ(CurrentDoorTypeWords[0], 0x102);
    // A level that does not exist changes nothing.
    SetCurrentLevel(7);
    EXPECT_EQ(d.CurrentLevel, 1);
}

TEST_F(Maps, ALevelIsCurrentOnlyWhileItsTablesAre) {
    SetCurrentLevel(0);
    // Rebuilding the tables (another dungeon) leaves no level current...
    const char* problem = nullptr;
    ASSERT_TRUE(BuildLevelTables(&problem));
    EXPECT_EQ(d.CurrentLevel, -1);
    EXPECT_EQ(CurrentColumns, nullptr);
    EXPECT_EQ(GetCellFlags(0, 0), 0);
    // ...and when `d` is cleared (a new game), level 0 is not current although CurrentLevel
    // reads 0: it is made current for real.
    SetCurrentLevel(0);
    d.CurrentLevel = 0;
    d.CurrentLevelWidth = 0;
    d.CurrentLevelHeight = 0;
    d.CurrentColumnIndex = nullptr;
    d.CurrentLevelDescriptor = nullptr;
    SetTestSquare(0, 2, 3, kPit);
    SetCurrentLevel(0);
    EXPECT_EQ(CurrentColumns, LevelColumnTable[0]);
    EXPECT_EQ(d.CurrentLevelWidth, 10);
    EXPECT_EQ(d.CurrentColumnIndex, d.ColumnIndex);
    EXPECT_EQ(GetCellFlags(2, 3), kPit);
    FreeDungeonDatabase();
    EXPECT_EQ(CurrentColumns, nullptr);
    EXPECT_EQ(GetCellFlags(2, 3), 0);
}

TEST_F(Maps, FindOpenDirectionSkipsWallsStairsAndClosedFalseWalls) {
    SetCurrentLevel(0);
    for (int d = 0; d < 4; ++d)
        SetTestSquare(0, 4 + DatabaseGameTables.dx[d], 4 + DatabaseGameTables.dy[d], kWall);
    d.PartyFacing = 2;
    EXPECT_EQ(FindOpenDirection(4, 4), 2);
    SetTestSquare(0, 4, 3, kFalseWall);      // north, closed
    SetTestSquare(0, 5, 4, kStairs);         // east
    SetTestSquare(0, 4, 5, kFalseWall | 4);  // south, open
    EXPECT_EQ(FindOpenDirection(4, 4), 2);
    SetTestSquare(0, 4, 3, kFalseWall | 1);
    EXPECT_EQ(FindOpenDirection(4, 4), 0);
    // Neighbours outside the level never qualify.
    SetTestSquare(0, 1, 0, kWall);
    SetTestSquare(0, 0, 1, kWall);
    d.PartyFacing = 1;
    EXPECT_EQ(FindOpenDirection(0, 0), 1);
}

TEST_F(Maps, StepPositionMovesForwardAndRight) {
    int16_t x = 5, y = 5;
    StepPosition(1, 2, 1, &x, &y);  // east twice, then south once
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 6);
    StepPosition(0, -1, 0, &x, &y);
    EXPECT_EQ(y, 7);
}

TEST_F(Maps, FindLevelAtDepthPrefersTheLowerLevel) {
    int16_t x = 3, y = 2;
    EXPECT_EQ(FindLevelAtDepth(0, 1, &x, &y), 1);
    EXPECT_EQ(x, 3);
    // Level 2 lies at x offset 12: absolute x 13 is on it only.
    LevelDescriptorOf(0)[6] = 10;
    x = 3;
    y = 2;
    EXPECT_EQ(FindLevelAtDepth(0, 1, &x, &y), 2);
    EXPECT_EQ(x, 1);
    // Both levels covering the spot: the lower number wins.
    LevelDescriptorOf(0)[6] = 0;
    LevelDescriptorOf(2)[6] = 0;
    x = 3;
    y = 2;
    EXPECT_EQ(FindLevelAtDepth(0, 1, &x, &y), 1);
    x = 3;
    y = 2;
    EXPECT_EQ(FindLevelAtDepth(0, 5, &x, &y), -1);
    EXPECT_EQ(x, 3);
    d.PartyLevel = 255;
    EXPECT_EQ(FindLevelAtDepth(0, 1, &x, &y), -1);

    d.PartyLevel = 1;
    d.PartyX = 2;
    d.PartyY = 3;
    int16_t level = 0;
    EXPECT_EQ(FindLevelBelowOrAbove(5, &level, &x, &y), 0);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(FindLevelBelowOrAbove(4, &level, &x, &y), -1);
    EXPECT_EQ(level, -1);
}

TEST_F(Maps, PartyLevelOrnamentListsFollowTheSquares) {
    // One level of 2 x 2 with 1 creature type, 2 wall, 1 floor and 1 door ornament.
    ResetTestDatabase();
    uint8_t header[44] = {};
    SetDungeonHeader(header);
    SetLevelCount(1);
    uint8_t* ld = LevelDescriptorOf(0);
    WriteLE16(ld + 8, (1 << 6) | (1 << 11));
    ld[10] = 2;
    ld[11] = 1;
    ld[12] = 0x11;
    uint8_t* bytes = AllocateMapBytes(4 + 5);
    const uint8_t tail[] = {7, 21, 22, 31, 41};
    std::memcpy(bytes + 4, tail, 5);
    const char* problem = nullptr;
    ASSERT_TRUE(BuildLevelTables(&problem));
    SetPartyLevel(0);
    EXPECT_EQ(d.PartyLevel, 0);
    EXPECT_EQ(LevelOrnamentLists.wallCount, 2);
    EXPECT_EQ(LevelOrnamentLists.wall[0], 21);
    EXPECT_EQ(LevelOrnamentLists.wall[1], 22);
    EXPECT_EQ(LevelOrnamentLists.wall[2], 0);
    EXPECT_EQ(LevelOrnamentLists.floor[0], 31);
    EXPECT_EQ(LevelOrnamentLists.door[0], 41);
    EXPECT_EQ(LevelOrnamentLists.afterSquares, bytes + 4);

    // A descriptor whose squares and lists run past the map bytes is refused.
    ld[12] = 0x21;
    EXPECT_FALSE(BuildLevelTables(&problem));
    EXPECT_STREQ(problem, "Dungeon map: a level lies outside the map bytes");
}

TEST_F(Maps, LevelsBeyond64KBAreReachedThroughModuloOffsets) {
    // Levels start at 0, 40000 and 80000; the last one's 16-bit offset is 14464.
    ResetTestDatabase();
    uint8_t header[44] = {};
    SetDungeonHeader(header);
    SetLevelCount(3);
    const uint32_t starts[] = {0, 40000, 80000};
    for (int l = 0; l < 3; ++l) {
        WriteLE16(LevelDescriptorOf(l), static_cast<uint16_t>(starts[l] & 0xFFFF));
        WriteLE16(LevelDescriptorOf(l) + 8, (3 << 6) | (3 << 11));
    }
    uint8_t* bytes = AllocateMapBytes(80000 + 16);
    bytes[80000 + 2 * 4 + 1] = kPit;
    const char* problem = nullptr;
    ASSERT_TRUE(BuildLevelTables(&problem));
    SetCurrentLevel(2);
    EXPECT_EQ(GetCellFlags(2, 1), kPit);
    EXPECT_EQ(GetSquareAddress(2, 0, 0), bytes + 80000);
}

TEST(TwoBitFields, ReplaceOnePair) {
    EXPECT_EQ(SetTwoBitField(0xFFFF, 2, 0), 0xFFCF);
    EXPECT_EQ(SetTwoBitField(0x0000, 3, 7), 0x00C0);
    EXPECT_EQ(SetTwoBitField2(0x1234, 0, 1), 0x1235);
}

}  // namespace
