/*
 * Builds the in-memory dungeon that the database tests share, entirely in global state, so each
 * new dungeon replaces the last. BuildTestDungeon resets what was there, writes the level
 * descriptors, lays out one map block holding every level's bytes, and only then builds the
 * tables, record databases, keyed store and timer queue on top. The object helpers draw records
 * from those databases, so they need a built dungeon first.
 */
#include "tests/support/database_fixture.h"

#include <cstring>

#include "dungeon/database.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/missiles.h"
#include "runtime/bytes.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {
// The creature types every fixture level allows (the most a level lists).
constexpr uint8_t kFixtureCreatureTypes[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 23};
}  // namespace

std::vector<FixtureLevel> DefaultFixtureLevels() {
    return {{10, 8, 0, 0, 0}, {12, 6, 1, 0, 0}, {8, 8, 1, 12, 0}};
}

void ResetTestDatabase() {
    FreeDungeonDatabase();
    AutoEnlarge = 0;
    std::memset(ReclaimStartLevel, 0, sizeof ReclaimStartLevel);
    TimerQueueHooks = {nullptr};
    squareMessageMerge = 0xFFFFFFFFu;
    d.timerCount = 0;
    d.timerCapacity = 0;
    d.firstFreeTimer = 0;
    d.PartyLevel = 0;
    d.PartyX = 0;
    d.PartyY = 0;
    d.PartyFacing = 0;
    DatabaseGameTables = {{0, 1, 0, -1}, {-1, 0, 1, 0}, {}, {}, {}, {}, nullptr, 0};
}

void BuildTestDungeon(const std::vector<FixtureLevel>& levels, int records) {
    ResetTestDatabase();
    uint8_t header[44] = {};
    SetDungeonHeader(header);
    SetLevelCount(static_cast<int>(levels.size()));
    uint32_t size = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        uint8_t* ld = LevelDescriptorOf(static_cast<int>(l));
        // Word 0 is where the level starts in the shared map block. Each level takes its squares
        // plus 15 creature bytes: with the default levels, level 0 takes 80 + 15, so level 1
        // starts at 95 and level 2 at 95 + 72 + 15 = 182. The offset must fit in 16 bits.
        WriteLE16(ld, static_cast<uint16_t>(size));
        ld[6] = static_cast<uint8_t>(levels[l].xOffset);
        ld[7] = static_cast<uint8_t>(levels[l].yOffset);
        // Depth takes the low 6 bits, width - 1 starts at bit 6 and height - 1 at bit 11. A 10x8
        // level at depth 0 gives 9 << 6 | 7 << 11 = 0x3A40. A width above 32 would spill into the
        // height bits.
        WriteLE16(ld + 8,
                  static_cast<uint16_t>((levels[l].depth & 63) | ((levels[l].width - 1) << 6) |
                                        ((levels[l].height - 1) << 11)));
        // The creature count sits in the upper four bits, so 15 (stored as 0xF0) is the largest
        // that fits.
        ld[12] = static_cast<uint8_t>(sizeof kFixtureCreatureTypes << 4);
        size += static_cast<uint32_t>(levels[l].width * levels[l].height);
        size += sizeof kFixtureCreatureTypes;
    }
    uint8_t* bytes = AllocateMapBytes(size);
    // This fills the creature bytes with floor as well; the loop below overwrites them behind each
    // level's squares.
    std::memset(bytes, SquareFloor << 5, size);
    for (size_t l = 0; l < levels.size(); ++l) {
        uint8_t* after = bytes + ReadLE16(LevelDescriptorOf(static_cast<int>(l))) +
                         levels[l].width * levels[l].height;
        std::memcpy(after, kFixtureCreatureTypes, sizeof kFixtureCreatureTypes);
    }
    const char* problem = nullptr;
    BuildLevelTables(&problem);
    AllocateColumnIndex();
    AllocateSquareObjectList(kSquareObjectListGrowth);
    ResetIndirectIndex();
    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        if (!TypeHasLinkWord(t)) continue;
        AllocateDatabase(t, records);
        SetRecordCount(t, records);
    }
    AttachKeyedStore(&KeyedStore);
    // The reset left the capacity at 0, so it has to be set before the queue is allocated.
    d.timerCapacity = 100;
    AllocateTimerQueue(true);
    SetCurrentLevel(0);
    std::memcpy(d.Item559 + kItem559PositionOrderTable, kSamplePositionOrders,
                sizeof kSamplePositionOrders);
}

void SetTestSquare(int level, int x, int y, uint8_t cell) {
    *GetSquareAddress(level, x, y) = cell;
}

RN NewTestObject(int type) {
    RN rn = RNnul;
    AllocateRecord(&rn, type, false);
    // Groups, chests and missiles start with an empty list of what they carry.
    if (rn != RNnul && (type == DBMonsterGroup || type == DBChest || type == DBMissile))
        WriteRN(GetRecordAddress(rn) + 2, RNeof);
    return rn;
}

RN PlaceTestObject(int type, int level, int x, int y) {
    RN rn = NewTestObject(type);
    // AddObjectToCell is given no level, so the target level must be current first; it stays
    // current after the return.
    SetCurrentLevel(level);
    AddObjectToCell(rn, RNeof, x, y, nullptr);
    return rn;
}

void DatabaseTest::SetUp() {
    RuntimeTest::SetUp();
    // A derived fixture may build again with other levels or more records, as ScriptTest does with
    // 30, because building starts with a reset.
    BuildTestDungeon(DefaultFixtureLevels());
}

void DatabaseTest::TearDown() {
    // The database goes first: the runtime reset clears d without freeing the blocks it points at.
    ResetTestDatabase();
    RuntimeTest::TearDown();
}
