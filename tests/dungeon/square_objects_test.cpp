/*
 * Checks the object lists of map squares on a small three-level map. One array, sorted by level,
 * column and row, holds the first object of each occupied square; a column index counts the
 * occupied squares before each column; further objects hang from the first through the link at the
 * start of their records. Placing and removing an object has to keep the array, the index, the
 * square's object bit and the links in step, and the tests compare them afterwards. Lookups given
 * only x and y use the current level, so several tests set it first.
 */
#include "dungeon/square_objects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "tests/support/database_fixture.h"

namespace {

using SquareObjectList = DatabaseTest;

// Copies the whole array, free entries included, so a later comparison covers the tail as well and
// is not affected by entries shifting in place.
std::vector<RN> ListCopy() {
    return std::vector<RN>(d.SquareObjectList, d.SquareObjectList + SquareObjectListEntries());
}
std::vector<uint16_t> ColumnIndexCopy() {
    return std::vector<uint16_t>(d.ColumnIndex, d.ColumnIndex + d.TotalColumns);
}

TEST_F(SquareObjectList, AddingToAnEmptySquareShiftsLaterColumnsOfAllLevels) {
    // These two weapons lie before and after the tested square in level order, so the new entry
    // has to go between them and push the second one back.
    RN before = PlaceTestObject(DBWeapon, 0, 7, 1);
    RN after = PlaceTestObject(DBWeapon, 2, 0, 0);
    const std::vector<RN> list = ListCopy();
    const std::vector<uint16_t> index = ColumnIndexCopy();
    const uint8_t cell = *GetSquareAddress(1, 4, 2);

    RN rn = PlaceTestObject(DBPotion, 1, 4, 2);
    EXPECT_EQ(*GetSquareAddress(1, 4, 2), cell | kObjectsPresentBit);
    // Level 0 has 10 columns, so column 4 of level 1 is number 14 when counted over all levels.
    // Its own start stays; columns from 15 on, those of level 2 included, have one more occupied
    // square before them.
    for (int c = 0; c < d.TotalColumns; ++c)
        EXPECT_EQ(d.ColumnIndex[c], index[c] + (c > 10 + 4 ? 1 : 0)) << c;
    EXPECT_EQ(d.SquareObjectList[0], before);
    EXPECT_EQ(d.SquareObjectList[1], rn);
    EXPECT_EQ(d.SquareObjectList[2], after);
    EXPECT_EQ(GetFirstObject(4, 2), rn);
    EXPECT_EQ(FirstObjectOnSquare(2, 0, 0), after);

    // Taking the only object away must undo the placement exactly: the list closes up, the later
    // columns drop by one and the square loses its object bit.
    RemoveObjectFromCell(rn, 4, 2);
    EXPECT_EQ(ListCopy(), list);
    EXPECT_EQ(ColumnIndexCopy(), index);
    EXPECT_EQ(*GetSquareAddress(1, 4, 2), cell);
    EXPECT_EQ(ReadRN(GetRecordAddress(rn)), RNeof);
}

TEST_F(SquareObjectList, TheLastColumnOfTheLastLevelShiftsNothing) {
    const std::vector<uint16_t> index = ColumnIndexCopy();
    // An index entry counts only squares of earlier columns, so a new square in the final column
    // changes no entry, not even its own.
    PlaceTestObject(DBWeapon, 2, 7, 7);
    EXPECT_EQ(ColumnIndexCopy(), index);
    SetCurrentLevel(2);
    EXPECT_NE(GetFirstObject(7, 7), RNeof);
}

TEST_F(SquareObjectList, ObjectsAreAppendedAndUnlinkedAnywhereInTheChain) {
    RN a = PlaceTestObject(DBWeapon, 0, 3, 3);
    RN b = PlaceTestObject(DBMisc, 0, 3, 3);
    RN c = PlaceTestObject(DBPotion, 0, 3, 3);
    EXPECT_EQ(GetFirstObject(3, 3), a);
    EXPECT_EQ(GetNextObject(a), b);
    EXPECT_EQ(GetNextObject(b), c);
    EXPECT_EQ(GetNextObject(c), RNeof);
    // The position is 0 because this is the only occupied square; -1 stands both for a square
    // without objects and for coordinates off the map.
    EXPECT_EQ(SquareObjectIndex(3, 3), 0);
    EXPECT_EQ(SquareObjectIndex(3, 4), -1);
    EXPECT_EQ(SquareObjectIndex(-1, 4), -1);

    // The middle of the chain goes first, then its head. Removing the head has to move the next
    // object into the square's list entry.
    RemoveObjectFromCell(b, 3, 3);
    EXPECT_EQ(GetNextObject(a), c);
    RemoveObjectFromCell(a, 3, 3);
    EXPECT_EQ(GetFirstObject(3, 3), c);
    // An object that is not on the square: the square stays, the object's link becomes RNeof.
    WriteRN(GetRecordAddress(b), 0x1234);
    RemoveObjectFromCell(b, 3, 3);
    EXPECT_EQ(GetFirstObject(3, 3), c);
    EXPECT_EQ(GetNextObject(b), RNeof);
    RemoveObjectFromCell(b, 5, 5);  // a square without objects
    EXPECT_EQ(GetNextObject(b), RNeof);
}

TEST_F(SquareObjectList, TheListGrowsByFiftyWhenFewerThanFiveEntriesAreFree) {
    AllocateSquareObjectList(20);
    // Twelve objects fill row 0 and three go to row 1, each on its own square, because only the
    // first object of a square takes a list entry.
    for (int i = 0; i < 15; ++i) PlaceTestObject(DBMisc, 1, i % 12, i / 12);
    EXPECT_EQ(SquareObjectListEntries(), 20);  // 5 free entries remain: no growth yet
    EXPECT_EQ(DungeonHeaderWord(5), 20);
    // Only 5 free: placing needs none, but the next placement sees 4.
    PlaceTestObject(DBMisc, 1, 5, 5);
    EXPECT_EQ(SquareObjectListEntries(), 20);
    // 16 entries are in use, so 20 - 16 = 4 are free, which is below five: the list grows to 20 +
    // 50 = 70, and the header word has to follow.
    PlaceTestObject(DBMisc, 1, 6, 5);
    EXPECT_EQ(SquareObjectListEntries(), 70);
    EXPECT_EQ(DungeonHeaderWord(5), 70);
    // Unused entries hold RNnul, and the 17 used ones stay packed at the front without a gap.
    for (int i = 17; i < 70; ++i) EXPECT_EQ(d.SquareObjectList[i], RNnul) << i;
    for (int i = 0; i < 17; ++i) EXPECT_NE(d.SquareObjectList[i], RNnul) << i;
}

TEST_F(SquareObjectList, WatchedObjectsAndChainsOffTheMap) {
    RN group = NewTestObject(DBMonsterGroup);
    // The nines differ from the results expected below, so a field that was not written would
    // show.
    ObjectWatch watch{group, {9, 9, 9, 9}};
    SetCurrentLevel(1);
    AddObjectToCell(group, RNeof, 2, 4, &watch);
    EXPECT_EQ(watch.location.level, 1);
    EXPECT_EQ(watch.location.x, 2);
    EXPECT_EQ(watch.location.y, 4);
    RemoveObjectFromCell(group, 2, 4, &watch);
    EXPECT_EQ(watch.location.level, -1);

    // x < 0: appended to the chain that starts at the head (a group's possessions).
    RN first = NewTestObject(DBWeapon);
    RN second = NewTestObject(DBWeapon);
    watch.watched = second;
    // The watch starts with a plausible level; joining a chain that lies on no square has to reset
    // it to -1.
    watch.location = {5, 5, 5, 5};
    AddObjectToCell(second, first, -1, 0, &watch);
    EXPECT_EQ(GetNextObject(first), second);
    EXPECT_EQ(watch.location.level, -1);
    AddObjectToCell(RNeof, first, 1, 1);  // nothing to place
    EXPECT_EQ(GetFirstObject(1, 1), RNeof);
}

TEST_F(SquareObjectList, FindObjectSquareAndTheFirstObjectOfAKind) {
    RN door = PlaceTestObject(DBDoor, 1, 11, 5);  // the level's last column, last row
    RN group = PlaceTestObject(DBMonsterGroup, 1, 11, 5);
    RN tele = PlaceTestObject(DBTeleporter, 2, 3, 7);
    FoundSquareRecord* found = FindObjectSquare(door);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->found, 1);
    EXPECT_EQ(found->level, 1);
    EXPECT_EQ(found->x, 11);
    EXPECT_EQ(found->y, 5);
    found = FindObjectSquare(tele);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->level, 2);
    EXPECT_EQ(found->y, 7);
    EXPECT_EQ(FindObjectSquare(group), nullptr);  // not first on its square

    SetCurrentLevel(1);
    EXPECT_EQ(GetDoorAt(11, 5), door);
    // The door comes first on this square, so these lookups have to step past it along the chain
    // to reach the group.
    EXPECT_EQ(GetMonsterAt(11, 5), group);
    EXPECT_EQ(GetFirstMovableObjectAt(11, 5), group);
    EXPECT_EQ(GetMonsterAtLocation(1, 11, 5), group);
    EXPECT_EQ(GetDoorRecordAt(11, 5), GetRecordAddress(door));
    EXPECT_EQ(GetTeleporterOnSquare(2, 3, 7), tele);
    EXPECT_EQ(GetTeleporterRecordAtLocation(Location{2, 3, 7, 0}), GetRecordAddress(tele));
    // The search starts behind the given object, so passing the group itself finds nothing more.
    EXPECT_EQ(GetNextGroupInList(door), group);
    EXPECT_EQ(GetNextGroupInList(group), RNeof);
    // Columns of level 1 end at 11 and the last level is 2, so both places are off the map.
    EXPECT_EQ(FirstObjectOnSquare(1, 12, 5), RNeof);
    EXPECT_EQ(FirstObjectOnSquare(5, 0, 0), RNeof);

    // A generator on a wall square is not found.
    RN generator = PlaceTestObject(DBActuator, 0, 2, 2);
    WriteLE16(GetRecordAddress(generator) + 2, 6);
    EXPECT_EQ(FindMonsterGeneratorAtLocation(Location{0, 2, 2, 0}), generator);
    // The object bit is kept and only the square's kind, in the top three bits, changes. The
    // generator is still listed, so the wall alone makes the search fail.
    SetTestSquare(0, 2, 2, (SquareWall << 5) | kObjectsPresentBit);
    EXPECT_EQ(FindMonsterGeneratorAtLocation(Location{0, 2, 2, 0}), RNeof);

    Location at{1, 11, 5, 0};
    // The current level differs from the object's level on purpose: the removal has to work on
    // level 1 and leave level 0 current.
    SetCurrentLevel(0);
    RemoveObjectFromLocation(door, at);
    EXPECT_EQ(d.CurrentLevel, 0);
    EXPECT_EQ(FirstObjectAtLocation(at), group);
}

TEST_F(SquareObjectList, ValidationFindsDamagedListsAndLoops) {
    RN a = PlaceTestObject(DBWeapon, 0, 1, 1);
    RN b = PlaceTestObject(DBWeapon, 0, 1, 1);
    const char* problem = nullptr;
    EXPECT_TRUE(ValidateSquareObjectLists(&problem));
    WriteRN(GetRecordAddress(b), a);  // a loop
    EXPECT_FALSE(ValidateSquareObjectLists(&problem));
    EXPECT_STREQ(problem, "Square objects: an object list loops");
    WriteRN(GetRecordAddress(b), 900);  // a name without an entry
    EXPECT_FALSE(ValidateSquareObjectLists(&problem));
    // The chain is repaired before the index is damaged, so the next failure can only come from
    // column 5.
    WriteRN(GetRecordAddress(b), RNeof);
    d.ColumnIndex[5] = 9;
    EXPECT_FALSE(ValidateSquareObjectLists(&problem));
    RebuildColumnIndex();
    EXPECT_TRUE(ValidateSquareObjectLists(&problem));
    // A chest whose contents loop.
    RN chest = PlaceTestObject(DBChest, 0, 2, 2);
    RN inside = NewTestObject(DBMisc);
    // The word after the link starts the chest's contents. The chain on the square is intact, so
    // the validator has to follow contents too.
    WriteRN(GetRecordAddress(chest) + 2, inside);
    WriteRN(GetRecordAddress(inside), inside);
    EXPECT_FALSE(ValidateSquareObjectLists(&problem));
}

TEST_F(SquareObjectList, PlacementsWriteTraceLinesWhileTheTimerTraceIsOn) {
    std::random_device device;
    // The random number and the process id keep the folders of simultaneous runs apart.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qvf-h5-trace-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string program = folder.string() + "/";
    SetDataFolder(program.c_str());
    SetProgramFolder(program.c_str());
    ASSERT_TRUE(OpenTraceFile());
    TimerTrace = 1;
    RN rn = NewTestObject(DBWeapon);
    SetObjectPosition(rn, 2);
    SetCurrentLevel(1);
    AddObjectToCell(rn, RNeof, 4, 2);
    RemoveObjectFromCell(rn, 4, 2);
    TimerTrace = 0;
    // With the trace off this placement must add no line, so three moves leave two lines in the
    // file.
    AddObjectToCell(rn, RNeof, 4, 2);
    CloseTraceFile();
    std::ifstream in(folder / "TRACE000.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The digits give level, x and y; the final 2 of the first line is the position set above,
    // which the removal line leaves out.
    EXPECT_EQ(text.str(), "Added 0001 to 01(04,02)2\nRemoved 0001 from 01(04,02)\n");
    CloseAllFileSlots();
    // The folder settings are global and would otherwise still name a deleted folder in later
    // tests.
    SetDataFolder(nullptr);
    SetProgramFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
