// The database dump: its text routines, record and cell printers, the dungeon walk with its
// link targets and misc-item locations, the table sections and the dump file.
#include "dump/dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "dump/dump_printers.h"
#include "dump/dump_tables.h"
#include "dump/dump_walk.h"
#include "dungeon/dungeon_file.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "script/dsa_definitions.h"
#include "tests/support/replay_folder.h"
#include "tools/dungeon_writer.h"
#include "tools/sample_dungeon.h"

using namespace dungeon_writer;

namespace {

// Builds a record of `size` bytes with the words stored little-endian from the start and zeros
// behind them. `size` must be at least twice the number of words, since nothing checks the writes.
std::vector<uint8_t> Words(int size, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> r(static_cast<size_t>(size), 0);
    int i = 0;
    for (uint16_t w : words) WriteLE16(&r[2 * i++], w);
    return r;
}

// Everything one printer writes, as text.
std::string Capture(const std::function<void(FILE*)>& print) {
    // Some printers take the file as an argument and others write to the global DumpFile. Both are
    // pointed at one temporary file, so a test can capture either kind or a mixture of them.
    FILE* file = std::tmpfile();
    FILE* previous = DumpFile;
    DumpFile = file;
    print(file);
    DumpFile = previous;
    // C streams need a flush or a reposition between writing and reading; the rewind also brings
    // the read back to the first byte.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Entries of the walk dungeon's index.
constexpr RN kTeleporter = 1, kActuatorA = 2, kActuatorB = 3, kLooseMisc = 4, kChest = 5,
             kChestMisc = 6, kLostMisc = 7, kGroup = 8, kGroupMisc = 9, kActuatorD = 10;

// Two levels. Level 0 (4 x 3, offsets 10, 20): an active teleporter at (0, 0) to level 1
// (1, 1); a misc item at (1, 1); a chest holding a misc item at (2, 1); three creatures
// carrying a misc item at (3, 2). Level 1 (3 x 3): a wall at (0, 0) with a constant-pressure
// button and an empty-hand switch with a mirror graphic on its south face, both aimed at (1, 1),
// and a floor pad at (0, 2) aimed there too. Misc record 2 is free, record 3 nowhere.
DungeonPlan WalkDungeon() {
    DungeonPlan plan;
    plan.letter = 'B';
    LevelPlan top;
    top.width = 4;
    top.height = 3;
    top.xOffset = 10;
    top.yOffset = 20;
    top.squares.assign(12, 0x20);
    // 0xA8 is type 5 (teleporter) in the top three bits plus the active bit 0x08.
    top.squares[0] = 0xA8;
    top.settings[2] = 0x20;  // two creature types
    // One byte for each creature type announced in settings[2]. The level table test expects them
    // back as Cackler (2) and Stone_Golem (9).
    top.trailing = {2, 9};
    LevelPlan below;
    below.width = 3;
    below.height = 3;
    below.depth = 1;
    below.squares.assign(9, 0x20);
    below.squares[0] = 0x00;
    below.settings[0] = 1;  // one wall ornament
    // The single wall ornament, which the switch's graphic 1 refers to and the walk prints as a
    // mirror.
    below.trailing = {43};
    plan.levels = {top, below};
    // Entry n of the index has type entryTypes[n] and record entryRecords[n], so the constants
    // above depend on the order of both lists. Bits 4 and 5 carry the position: entry 2 is an
    // actuator at position 2 with record 0, and entry 10 shares that position with record 2.
    plan.block.entryTypes = {0, 1, 3 | (2 << 4), 3, 10, 9, 10, 10, 4, 10, 3 | (2 << 4)};
    plan.block.entryRecords = {0, 0, 0, 1, 0, 0, 1, 3, 0, 4, 2};
    // The second word packs the destination x 1 into bits 0-4 and y 1 into bits 5-9; the high byte
    // of the third is the destination level 1.
    plan.records[1] = {Words(6, {0xFFFE, static_cast<uint16_t>(1 | (1 << 5) | (3 << 13)), 0x0100})};
    // The target word holds x from bit 6 and y from bit 11, so (1, 1) is 0x0840. The button's
    // first word links to the switch, which puts both in one list; the action sits in bits 3-4 of
    // the third word, where 0x18 gives 3.
    plan.records[3] = {
        // Wall button, action 3 (constant pressure), aimed at (1, 1).
        Words(10, {kActuatorD, 1, 0x18, (1 << 6) | (1 << 11), 0}),
        // Floor pad, action 0, aimed at (1, 1).
        Words(10, {0xFFFE, 1, 0, (1 << 6) | (1 << 11), 0}),
        // Empty-hand switch, normally closed, graphic 1, aimed at (1, 1).
        Words(10, {0xFFFE, 2, 0x1020, (1 << 6) | (1 << 11), 0}),
    };
    // The second word is the head of the group's possessions. In the last word, 0x0040 holds 2 in
    // bits 5-6, one less than the number of creatures, so three are printed and the fourth hit
    // point word is left out.
    plan.records[4] = {Words(16, {0xFFFE, kGroupMisc, 0x0002, 10, 20, 30, 0, 0x0040})};
    plan.records[9] = {Words(8, {0xFFFE, kChestMisc, 0, 0})};
    // A first word of 0xFFFF marks record 2 as free, while 0xFFFE merely ends a list. Record 3 has
    // an index entry but no list leads to it, which is what makes it lost.
    plan.records[10] = {SimpleRecord(0xFFFE, 0), SimpleRecord(0xFFFE, 0), SimpleRecord(0xFFFF, 0),
                        SimpleRecord(0xFFFE, 0), SimpleRecord(0xFFFE, 0)};
    // Each row is level, x, y and index entry. The second switch and the items in the chest and
    // the group are absent because they are reached through links of other records.
    plan.objects = {{0, 0, 0, kTeleporter}, {0, 1, 1, kLooseMisc}, {0, 2, 1, kChest},
                    {0, 3, 2, kGroup},      {1, 0, 0, kActuatorA}, {1, 0, 2, kActuatorB}};
    // The last text is split into two literals because a hex escape takes in all hex digits that
    // follow: written together, \x03 and C would become one character. The byte 0x1E introduces an
    // escape and the 3 after it selects the table entry.
    plan.texts = {"A B", "",
                  "A\x1e\x03"
                  "C"};
    plan.extraListEntries = 5;
    return plan;
}

class DumpTest : public ReplayFolderTest {
  protected:
    // The game state and switches are globals shared by all tests, so each test starts by putting
    // back the values that the dump and the loader look at.
    void SetUp() override {
        ReplayFolderTest::SetUp();
        ResetExtendedFeatures();
        ResetDungeonSwitches();
        d.LeaderIndex = -1;
        d.HandObject = 0xFFFF;
        d.GameFileSlot = -1;
        // Escapes expand to nothing until a test fills in its own entry.
        std::memset(TextEscapeTables, 0, sizeof TextEscapeTables);
    }
    void TearDown() override {
        // File slots are closed and the tables released before the base class does its own
        // clean-up.
        CloseAllFileSlots();
        FreeDungeonFileTables();
        ResetDungeonSwitches();
        ResetRoutineEngine();
        ReplayFolderTest::TearDown();
    }
    // Goes through a real DUNGEON.DAT in the test folder, so the plan passes through the same
    // reader as a game's dungeon. Answers what ReadDungeon answered.
    bool Load(const DungeonPlan& plan) {
        std::vector<uint8_t> bytes = BuildDungeonFile(plan);
        {
            // The inner scope closes the stream, so the bytes are on disk before the file is
            // opened for reading.
            std::ofstream out(Folder() / "DUNGEON.DAT", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        d.GameFileSlot = OpenGameFile("DUNGEON.DAT", "rb");
        d.StartMode = 1;
        d.RestartChosen = 0;
        bool ok = ReadDungeon();
        CloseGameFile(d.GameFileSlot);
        d.GameFileSlot = -1;
        return ok;
    }
    // A missing file gives an empty string, so a caller that needs the dump to exist has to test
    // for that.
    std::string DumpFileText() const {
        std::ifstream in(Folder() / kAsciiDumpFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(DumpNames, MonsterTypeNames) {
    EXPECT_STREQ(GetMonsterTypeName(0), "Scorpion");
    EXPECT_STREQ(GetMonsterTypeName(23), "Lord_Qarven");
    EXPECT_STREQ(GetMonsterTypeName(26), "Pale_Lord");
    // 5 and 25 are gaps between named types; 27, -1 and 255 lie outside them on either side.
    for (int t : {5, 25, 27, -1, 255}) EXPECT_STREQ(GetMonsterTypeName(t), "Unrecognized_Type");
}

TEST_F(DumpTest, DecodesDungeonTextsWithEscapesAndBounds) {
    ASSERT_TRUE(Load(WalkDungeon()));
    // Table entries are eight bytes apart, so this fills entry 3, the one the third text selects.
    // The fourth byte copied is the terminator.
    std::memcpy(TextEscapeTables + kMessageEscapeTableOffset + 8 * 3, "XYZ", 4);
    char buffer[kDumpTextBufferSize];
    EXPECT_EQ(DecodeDungeonText(buffer, 0), 3);
    EXPECT_STREQ(buffer, "A B");
    DecodeDungeonText(buffer, 1);
    EXPECT_STREQ(buffer, "");
    DecodeDungeonText(buffer, 2);
    EXPECT_STREQ(buffer, "AXYZC");
    // A buffer too small keeps its end; a text number out of the table is empty.
    char small[3];
    // The size includes the terminator, which leaves two characters of AXYZC. The cut falls inside
    // the expansion of the escape, so the limit has to hold there too and not just for plain
    // characters.
    EXPECT_EQ(DecodeDungeonText(small, 2, sizeof small), 2);
    EXPECT_STREQ(small, "AX");
    DecodeDungeonText(buffer, 99);
    EXPECT_STREQ(buffer, "");
}

TEST(DumpPrinters, CellTypes) {
    struct Case {
        uint8_t cell;
        const char* text;
    };
    // The top three bits select the type and the low bits its state: 0x84 is type 4 with state 4.
    // For a false wall, bit 0 means passable, but 0xC4 shows that an invisible one is passable
    // even with bit 0 clear. 0xE0 is the one type without a name.
    const Case cases[] = {
        {0x00, " STONE "},
        {0x20, " OPEN "},
        {0x40, " PIT "},
        {0x60, " STAIRS "},
        {0x80, " DOOR Open"},
        {0x84, " DOOR Closed. Perhaps passable to monsters."},
        {0x87, " DOOR impassable"},
        {0xA8, " TELEPORTER Active "},
        {0xA0, " TELEPORTER Inactive "},
        {0xC1, " FALSEWALL Visible Passable "},
        {0xC0, " FALSEWALL Visible Impassable "},
        {0xC4, " FALSEWALL Invisible Passable "},
        {0xE0, "Roomtype =???\n"},
    };
    // The cast makes a failure show the cell as a number; a uint8_t would be printed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(Capture([&](FILE*) { PrintCellType(c.cell); }), c.text) << int(c.cell);
    // The highest of the four bits comes first and leading zeros are kept.
    EXPECT_EQ(Capture([](FILE*) { PrintBits(0x5, 4); }), "0101");
}

TEST(DumpLinks, GrowthFindAndLevelsThatDoNotFit) {
    LinkTargetList list;
    std::vector<int> capacities;
    for (int i = 0; i < 8; ++i) {
        AddLinkTarget(&list, kLinkActuator, 2, i, 3, 2, 5, 6);
        capacities.push_back(list.capacity);
    }
    // Each growth in these numbers equals the old capacity plus a third of it, rounded down, plus
    // one: 3 becomes 3 + 1 + 1 = 5, and 7 becomes 7 + 2 + 1 = 10. Pairs of equal values are
    // additions that found room.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 5, 5, 7, 7, 10}));
    AddLinkTarget(&list, kLinkTeleporter, 1, 31, 30, 2, 5, 6);
    AddLinkTarget(&list, kLinkTeleporter, 16, 0, 0, 2, 5, 6);  // does not fit: left out
    // Eight actuators and one teleporter; the refused link takes no entry.
    EXPECT_EQ(list.count, 9);
    int kind = 0, level = 0, x = 0, y = 0, found = 0, last = -1;
    // A search starts behind the index it is given, so -1 begins at the front and passing the last
    // hit continues from there. The values checked after the loop come from the ninth link, so the
    // final search, which finds nothing, must leave the outputs as they were.
    for (int i = FindLinkTarget(&list, -1, 2, 5, 6, &kind, &level, &x, &y); i >= 0;
         i = FindLinkTarget(&list, i, 2, 5, 6, &kind, &level, &x, &y)) {
        ++found;
        last = i;
    }
    EXPECT_EQ(found, 9);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(kind, kLinkTeleporter);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 30);
    // Level and x agree with the stored links and y alone differs, which must be enough to reject
    // them.
    EXPECT_EQ(FindLinkTarget(&list, -1, 2, 5, 7, &kind, &level, &x, &y), -1);
    ClearLinkTargets(&list);
    EXPECT_EQ(FindLinkTarget(&list, -1, 2, 5, 6, &kind, &level, &x, &y), -1);
}

TEST_F(DumpTest, DungeonWalkPrintsSquaresRecordsAndLinksInCollectOrder) {
    ASSERT_TRUE(Load(WalkDungeon()));
    MiscLocationTable table;
    InitMiscLocations(&table);
    // While this global points to a table, the walk also notes where it meets each misc item. It
    // is cleared afterwards because the table is local to the test.
    DumpMiscTable = &table;
    std::string text = Capture([](FILE*) { DumpDungeon(); });
    DumpMiscTable = nullptr;

    EXPECT_TRUE(Contains(text, "Dungeon NumLevel=2\nLevel 0 Width=04 Height=03\n"));
    // Coordinates are printed with the level's offsets, so square (0, 0) appears as (10,20). The
    // cell reads 0xb8 where the plan has 0xA8: bit 0x10 is added for a square that holds objects.
    EXPECT_TRUE(Contains(text,
                         "CF 00(10,20)0xb8= TELEPORTER Active \n"
                         "  OBJ 00(10,20)00 obj=0,01,0000\n"
                         "    TELEPORTER 0000 LK=eof        to 01(01,01) rotate 0 No Buzz "
                         "Everything\n"));
    EXPECT_TRUE(Contains(text,
                         "    MONSTER 0000 LK=eof        monstertype = 02 Cackler  number=3 "
                         "HP=0010,0020,0030possessions=<unknown>\n     "));
    EXPECT_TRUE(Contains(text, "      0x0009 <unknown>\n"));
    // 0x0006 is the chest's content word, the index entry of the misc item inside it.
    EXPECT_TRUE(Contains(text, "    Chest 0000 LK=eof       0x0006 0x0000 0x00 0x00<unknown>\n"));
    // The constant-pressure button: no graphic, then the target's (empty) effect.
    EXPECT_TRUE(Contains(text,
                         "    ACTUATOR[000a 0001 0018 0840] typ=01 val=000 Target=01(01,01)0 "
                         "OO=0 au=0 act=3 NO DL=00 \n"
                         "      Simple Pushbutton-ConstPressure so no action.  "));
    EXPECT_TRUE(Contains(text, "      Graphic=Mirror.  Operated by empty hand.\n"));
    EXPECT_TRUE(Contains(text, "      Pressure pad operated by anything.\n"));
    // Three links to level 1 (1, 1): the teleporter first, then the actuators by column, row and
    // list order.
    EXPECT_TRUE(Contains(text,
                         "CF 01(01,01)0x20= OPEN \n"
                         "  Destination of teleporter at 00(10,20)\n"
                         "  Target of actuator at 01(00,00)\n"
                         "  Target of actuator at 01(00,00)\n"
                         "  Target of actuator at 01(00,02)\n"));

    std::string locations = Capture([&](FILE*) { PrintMiscLocations(&table); });
    // Compares the whole list, so each of the five records must appear once and in record order.
    // An item in a chest or with a group gets the square of its holder: the chest at (2, 1) plus
    // the offsets (10, 20) gives (12,21).
    EXPECT_EQ(locations,
              "\n\nLocation of all Miscellaneous items in database\n"
              "  0  00(11,21) lying loose\n"
              "  1  00(12,21) in a chest\n"
              "  2  Unused entry...available\n"
              "  3  Unknown location.  Lost\n"
              "  4  00(13,22) in monster's possession\n");
    FreeMiscLocations(&table);
}

// The walk fills the table first and the two Record calls then overwrite single entries, so they
// have to come after it.
TEST_F(DumpTest, ChampionAndQueuedGroupItemsReplaceTheirSquarePlaces) {
    ASSERT_TRUE(Load(WalkDungeon()));
    MiscLocationTable table;
    InitMiscLocations(&table);
    DumpMiscTable = &table;
    // Run only to fill the table; the text is thrown away.
    Capture([](FILE*) { DumpDungeon(); });
    DumpMiscTable = nullptr;
    d.ChampionCount = 1;
    // Index 0 is a real entry, so an empty slot has to hold RNnul explicitly.
    for (RN& slot : ChampionAt(0)->slots) slot = RNnul;
    // The chest also still lies on its square in the loaded dungeon. The place noted for its item
    // must nevertheless change to the party's square, level 1 (2, 2), while the item put directly
    // in slot 5 is listed as a character's possession.
    ChampionAt(0)->slots[0] = kChest;
    ChampionAt(0)->slots[5] = kLostMisc;
    d.PartyLevel = 1;
    d.PartyX = 2;
    d.PartyY = 2;
    ASSERT_TRUE(SetTimerQueueCapacity(20));
    AllocateTimerQueue(true);
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, 40, 1);
    // Byte 4 is the timer type, bytes 6 and 7 the square, and the word at byte 8 the waiting
    // group. The level 1 comes from the call above, and together they give the expected 01(02,01).
    entry[4] = 60;
    entry[6] = 2;
    entry[7] = 1;
    WriteRN(entry + 8, kGroup);
    AddTimer(entry);
    const size_t boxes = BoxTexts().size();
    RecordChampionMiscItems(&table);
    EXPECT_EQ(BoxTexts().size(), boxes);  // the 28 empty slots are no objects
    RecordTimerGroupMiscItems(&table);
    std::string locations = Capture([&](FILE*) { PrintMiscLocations(&table); });
    EXPECT_TRUE(Contains(locations, "  1  01(02,02)\n"));
    EXPECT_TRUE(Contains(locations, "  3   In character's possession\n"));
    EXPECT_TRUE(Contains(locations, "  4  01(02,01) in timer queue monster's possession\n"));
    // A name that is no entry of the index is reported.
    ChampionAt(0)->slots[7] = 0x3FFE;
    RecordChampionMiscItems(&table);
    // Must stop the test on failure, because the next line reads the last box text. The count also
    // shows that the bad slot was reported exactly once.
    ASSERT_EQ(BoxTexts().size(), boxes + 1);
    EXPECT_EQ(BoxTexts().back(), "Illegal object Indirect Index");
    FreeMiscLocations(&table);
}

TEST_F(DumpTest, TablePrinters) {
    ASSERT_TRUE(Load(WalkDungeon()));
    uint8_t descriptor[26] = {};
    // 0x2041 combines 0x2000 (invincible), 0x0040 (non-material) and the size 1 in bits 0-1. The
    // later expectations cover two clear bits, which are printed in their negative form instead of
    // being left out.
    WriteLE16(descriptor + 2, 0x2041);
    std::string m = Capture([&](FILE* f) { PrintMonsterDescriptor(f, 4, descriptor); });
    EXPECT_TRUE(Contains(m, "\nMonster 4  Hellhound\n"));
    EXPECT_TRUE(Contains(m, "           bits 0-1 = 1 = Horizontal Size\n"));
    EXPECT_TRUE(Contains(m, "           0x0040 =     nonMaterial\n"));
    EXPECT_TRUE(Contains(m, "           0x2000 =     Invincible\n"));
    EXPECT_TRUE(Contains(m, "           0x0004 = Not Sees All Directions\n"));
    EXPECT_TRUE(Contains(m, "           0x0800 = Not Sees invisible\n"));

    std::string levels = Capture([](FILE* f) { PrintLevelInformation(f); });
    EXPECT_EQ(levels,
              "\n\nLevel information\nLevel 0\n  Width = 4, Height = 3\n"
              "  Experience Multiplier = 0\n  Monsters allowed = <Cackler><Stone_Golem>\n"
              "Level 1\n  Width = 3, Height = 3\n  Experience Multiplier = 0\n"
              "  Monsters allowed = \n\n\n");

    ASSERT_TRUE(SetTimerQueueCapacity(20));
    AllocateTimerQueue(true);
    d.Time = 3;
    // Added out of time order on purpose. A plain binary heap would store these as 5, 7, 6, so
    // printing in storage order would not match the ascending list expected below. x repeats the
    // time to tie each printed line to its entry.
    for (uint32_t t : {5u, 7u, 6u}) {
        uint8_t entry[kTimerEntrySize];
        InitTimerEntry(entry);
        SetTimerTimeAndLevel(entry, t, 0);
        entry[4] = 22;
        entry[6] = static_cast<uint8_t>(t);
        entry[7] = 0;
        AddTimer(entry);
    }
    std::string timers = Capture([](FILE* f) { PrintTimerQueue(f); });
    EXPECT_EQ(timers,
              "\n\nActive Timer Entries - Current time is 3 - Number of entries = 3\n\n"
              "level  x    y     time  function\n"
              " 0      5    0       5  22\n"
              " 0      6    0       6  22\n"
              " 0      7    0       7  22\n");

    // One hex digit for each colour part: 0x0765 is red 7, green 6, blue 5.
    d.MainPalette[1] = 0x0765;
    std::string palettes = Capture([](FILE* f) { PrintPalettes(f); });
    EXPECT_TRUE(Contains(palettes,
                         "\nPalette name = 'Palette11978'\n            R  G  B\n"
                         "Color  0    0  0  0\nColor  1    7  6  5\n"));
    EXPECT_TRUE(Contains(palettes, "Palette name = 'viewport palette number 5'"));

    // The attack table is stored by column with 44 bytes for each one. Attack 4 is thus at offset
    // 4 in the first column and at 6 * 44 + 4 = 268 in the seventh.
    d.Item560[kItem560AttackTypeTable + 4] = 12;             // Time of attack 4
    d.Item560[kItem560AttackTypeTable + 6 * 44 + 4] = 0x2A;  // its Probability
    std::string attacks = Capture([](FILE* f) { PrintAttackTable(f); });
    // The expected text runs on into the row number 05, which pins both the end of row 4 and the
    // blank line after it.
    EXPECT_TRUE(Contains(attacks, " 04" + std::string(19, ' ') +
                                      "12     00     0x00      0x00      00       "
                                      "0x00  0x2a\n\n 05"));

    std::string objects = Capture([](FILE* f) { PrintObjectTable(f); });
    // Type numbers start again with each category: index 22 is potion type 20 and the next index
    // is weapon type 0, so this pair checks the border between the two.
    EXPECT_TRUE(Contains(objects,
                         "Object Index  22 = Potion   Type  20  Object Type =   0 = unknown\n"
                         "Object Index  23 = Weapon   Type   0"));
    EXPECT_TRUE(Contains(objects, "Object Index 179 = Misc     Type  52"));
}

TEST_F(DumpTest, WritesTheDumpFileOfTheSampleDungeon) {
    ASSERT_TRUE(Load(SampleDungeonPlan()));
    WriteAsciiDump();
    std::string text = DumpFileText();
    ASSERT_FALSE(text.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // file begins with the hint.
    EXPECT_EQ(text.rfind("HINT DB3 = switch or actuator\n", 0), 0u);
    size_t legend = text.find("HINT num = number of monsters to generate\n\n\n");
    size_t levels = text.find("Level information");
    size_t dungeon = text.find("Dungeon NumLevel=3");
    size_t misc = text.find(
        "Location of all Miscellaneous items in database\n"
        "  0  00(14,19) lying loose\n");
    size_t monsters = text.find("\nMonster 26  Pale_Lord\n");
    size_t champions = text.find("TALON    120 101  42  35  58  36  30  37 30\n");
    size_t timers = text.find("Active Timer Entries");
    size_t palettes = text.find("viewport palette number 5");
    // A missing section gives npos, the largest size_t, which could satisfy the order tests below.
    // All positions are therefore confirmed before any are compared.
    for (size_t at : {legend, levels, dungeon, misc, monsters, champions, timers, palettes})
        ASSERT_NE(at, std::string::npos);
    // Each section is compared with the next one, which fixes the order of the whole file.
    EXPECT_LT(legend, levels);
    EXPECT_LT(levels, dungeon);
    EXPECT_LT(dungeon, misc);
    EXPECT_LT(misc, monsters);
    EXPECT_LT(monsters, champions);
    EXPECT_LT(champions, timers);
    EXPECT_LT(timers, palettes);
    // The scroll in the chest and the door with a button (passed east-west).
    EXPECT_TRUE(Contains(text,
                         "    Scroll - Text object = 002b\n    Text index 0006\n"
                         "    THE IRON KEY RESTS/ON THE ALTAR BELOW\n"));
    EXPECT_TRUE(
        Contains(text, "    DOOR 0001 LK=eof       0x0060 E/W w/Switch Type 0 opens=up  \n"));
}

TEST_F(DumpTest, WithoutADungeonTheDumpHasNoLevels) {
    // No dungeon is loaded here. The expected text runs from the level count through an empty misc
    // list straight to the first monster, so the monster section does not depend on a dungeon.
    WriteAsciiDump();
    std::string text = DumpFileText();
    EXPECT_TRUE(Contains(text,
                         "Dungeon NumLevel=0\n\n\nLocation of all Miscellaneous items in "
                         "database\n\nMonster 0  Scorpion\n"));
}

TEST_F(DumpTest, ScrambledDungeonIsRefusedWithoutAFile) {
    ASSERT_TRUE(Load(SampleDungeonPlan()));
    // The sample dungeon itself loads normally; setting the flag afterwards is enough to trigger
    // the refusal. The call goes to AsciiDump, where the other tests use WriteAsciiDump directly.
    ScrambledGame = true;
    AsciiDump();
    EXPECT_TRUE(ShownBox("This function is disabled\nfor encrypted dungeons."));
    EXPECT_FALSE(std::filesystem::exists(Folder() / kAsciiDumpFileName));
}

}  // namespace
