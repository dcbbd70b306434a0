/*
 * Keeps the dungeon's level maps in memory and answers questions about squares, levels and
 * directions on them. The reader fills the header, descriptors and square bytes, and
 * BuildLevelTables turns these into one pointer per column, so a square is found at column x plus
 * y. SetCurrentLevel caches one level's size, columns and door types; GetCellFlags and
 * FindOpenDirection read that cache, while GetSquareAddress takes any level. Rebuilding or freeing
 * the tables forgets the current level, so it has to be set again before cached reads give
 * squares.
 */
#include "dungeon/maps.h"

#include <cstring>

#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

uint32_t MapBytesSize = 0;
uint8_t*** LevelColumnTable = nullptr;

uint8_t** CurrentColumns = nullptr;
uint16_t CurrentDoorTypeWords[2] = {};

LevelOrnamentListsRecord LevelOrnamentLists = {};

// Direction 0 steps to a smaller y, 1 to a larger x, 2 to a larger y and 3 to a smaller x. The
// geometry functions can use these values before the graphics code fills the record.
DatabaseGameTablesRecord DatabaseGameTables = {
    {0, 1, 0, -1}, {-1, 0, 1, 0}, {}, {}, {}, {}, nullptr, 0};

namespace {

int levelCount = 0;
uint8_t** columnPointerBlock = nullptr;  // the column pointers of all levels

// Frees the tables at exit.
struct MapTablesOwner {
    ~MapTablesOwner() { FreeDungeonMaps(); }
} mapTablesOwner;

// No level is current: nothing may keep pointing into tables that are rebuilt or freed.
void ForgetCurrentLevel() {
    d.CurrentLevel = -1;
    d.CurrentLevelWidth = 0;
    d.CurrentLevelHeight = 0;
    CurrentColumns = nullptr;
    d.CurrentColumnIndex = nullptr;
    d.CurrentLevelDescriptor = nullptr;
}

}  // namespace

uint16_t DungeonHeaderWord(int n) {
    if (d.DungeonHeader == nullptr || n < 0 || n >= kDungeonHeaderSize / 2) return 0;
    return ReadLE16(d.DungeonHeader + 2 * n);
}

void SetDungeonHeaderWord(int n, uint16_t value) {
    if (d.DungeonHeader == nullptr || n < 0 || n >= kDungeonHeaderSize / 2) return;
    WriteLE16(d.DungeonHeader + 2 * n, value);
}

int NumberOfLevels() {
    return levelCount;
}

uint8_t* LevelDescriptorOf(int level) {
    if (d.LevelDescriptors == nullptr || level < 0 || level >= levelCount) return nullptr;
    return d.LevelDescriptors + kLevelDescriptorSize * level;
}

namespace {
// Descriptor bytes 8 and 9 pack the depth in bits 0-5, the width less one in bits 6-10 and the
// height less one in bits 11-15. For example, 0x1102 gives depth 2, width 4 + 1 = 5 and height 2 +
// 1 = 3.
uint16_t SizeWord(int level) {
    const uint8_t* ld = LevelDescriptorOf(level);
    return ld ? ReadLE16(ld + 8) : 0;
}
}  // namespace

int LevelWidth(int level) {
    return LevelDescriptorOf(level) ? ((SizeWord(level) >> 6) & 31) + 1 : 0;
}
int LevelHeight(int level) {
    return LevelDescriptorOf(level) ? ((SizeWord(level) >> 11) & 31) + 1 : 0;
}
int LevelDepth(int level) {
    return SizeWord(level) & 63;
}
int LevelXOffset(int level) {
    const uint8_t* ld = LevelDescriptorOf(level);
    return ld ? ld[6] : 0;
}
int LevelYOffset(int level) {
    const uint8_t* ld = LevelDescriptorOf(level);
    return ld ? ld[7] : 0;
}

void SetDungeonHeader(const uint8_t* header44) {
    if (d.DungeonHeader == nullptr)
        d.DungeonHeader = static_cast<uint8_t*>(AllocOrDie(kDungeonHeaderSize));
    std::memcpy(d.DungeonHeader, header44, kDungeonHeaderSize);
}

// Has to run before the descriptors are filled, as it replaces them with zeroed ones and drops the
// column tables built from the old ones. A count outside 0 to 64 is clamped, so 70 becomes 64.
void SetLevelCount(int levels) {
    if (levels < 0) levels = 0;
    if (levels > kMaxLevels) levels = kMaxLevels;
    FreeAndClear(d.LevelDescriptors);
    FreeAndClear(LevelColumnTable);
    FreeAndClear(columnPointerBlock);
    FreeAndClear(d.FirstColumnOfLevel);
    ForgetCurrentLevel();
    levelCount = levels;
    if (levels > 0) {
        d.LevelDescriptors = static_cast<uint8_t*>(AllocOrDie(kLevelDescriptorSize * levels));
        std::memset(d.LevelDescriptors, 0, kLevelDescriptorSize * levels);
    }
    if (d.DungeonHeader == nullptr) {
        d.DungeonHeader = static_cast<uint8_t*>(AllocOrDie(kDungeonHeaderSize));
        std::memset(d.DungeonHeader, 0, kDungeonHeaderSize);
    }
    uint16_t w2 = DungeonHeaderWord(2);
    SetDungeonHeaderWord(2, static_cast<uint16_t>((w2 & 0x00FF) | (levels << 8)));
}

// Frees the old square bytes, so column pointers into them must be dropped first, which
// SetLevelCount does, or rebuilt before a square is read. The caller fills the returned block but
// does not own it.
uint8_t* AllocateMapBytes(uint32_t size) {
    FreeAndClear(d.MapBytes);
    d.MapBytes = static_cast<uint8_t*>(AllocOrDie(size > 0 ? size : 1));
    std::memset(d.MapBytes, 0, size > 0 ? size : 1);
    MapBytesSize = size;
    return d.MapBytes;
}

bool BuildLevelTables(const char** problem) {
    static const char* const kOutside = "Dungeon map: a level lies outside the map bytes";
    static const char* const kTooMany = "Dungeon map: too many columns";
    FreeAndClear(LevelColumnTable);
    FreeAndClear(columnPointerBlock);
    FreeAndClear(d.FirstColumnOfLevel);
    ForgetCurrentLevel();
    d.TotalColumns = 0;
    if (levelCount == 0) return true;
    d.FirstColumnOfLevel = static_cast<uint16_t*>(AllocOrDie(sizeof(uint16_t) * levelCount));
    uint32_t columns = 0;
    for (int l = 0; l < levelCount; ++l) {
        d.FirstColumnOfLevel[l] = static_cast<uint16_t>(columns);
        columns += static_cast<uint32_t>(LevelWidth(l));
    }
    if (columns > 0xFFFF) {
        if (problem) *problem = kTooMany;
        return false;
    }
    d.TotalColumns = static_cast<uint16_t>(columns);
    LevelColumnTable = static_cast<uint8_t***>(AllocOrDie(sizeof(uint8_t**) * levelCount));
    columnPointerBlock = static_cast<uint8_t**>(AllocOrDie(sizeof(uint8_t*) * (columns + 1)));
    uint64_t start = 0;
    for (int l = 0; l < levelCount; ++l) {
        const uint8_t* ld = LevelDescriptorOf(l);
        uint16_t offset = ReadLE16(ld);
        if (l == 0) {
            start = offset;
        } else {
            uint16_t previous = ReadLE16(LevelDescriptorOf(l - 1));
            // The 16-bit cast takes the difference modulo 65536: offsets 65000 and then 200 differ
            // by 736, so the second level starts at 65736 and not at 200.
            start += static_cast<uint16_t>(offset - previous);
        }
        int w = LevelWidth(l), h = LevelHeight(l);
        // The bytes behind the squares must fit as well, because SetPartyLevel copies the ornament
        // lists from there.
        uint64_t trailing =
            static_cast<uint64_t>(ld[12] >> 4) + (ld[10] & 15) + (ld[11] & 15) + (ld[12] & 15);
        if (d.MapBytes == nullptr ||
            start + static_cast<uint64_t>(w) * h + trailing > MapBytesSize) {
            // With LevelColumnTable null again, SetCurrentLevel and IsSquareOnLevel refuse every
            // level, so a half-built table is not used.
            FreeAndClear(LevelColumnTable);
            FreeAndClear(columnPointerBlock);
            if (problem) *problem = kOutside;
            return false;
        }
        uint8_t** columnPointers = columnPointerBlock + d.FirstColumnOfLevel[l];
        LevelColumnTable[l] = columnPointers;
        for (int c = 0; c < w; ++c)
            columnPointers[c] = d.MapBytes + start + static_cast<size_t>(c) * h;
    }
    return true;
}

void FreeDungeonMaps() {
    FreeAndClear(d.DungeonHeader);
    FreeAndClear(d.LevelDescriptors);
    FreeAndClear(d.FirstColumnOfLevel);
    FreeAndClear(d.ColumnIndex);
    FreeAndClear(d.MapBytes);
    FreeAndClear(LevelColumnTable);
    FreeAndClear(columnPointerBlock);
    MapBytesSize = 0;
    d.TotalColumns = 0;
    levelCount = 0;
    ForgetCurrentLevel();
}

void SetCurrentLevel(int level) {
    if (LevelColumnTable == nullptr || level < 0 || level >= levelCount) return;
    // Already current. The number alone does not say so: `d` may have been cleared or restored
    // while the tables were rebuilt, so the column pointers must be this level's too.
    if (level == d.CurrentLevel && CurrentColumns == LevelColumnTable[level] &&
        d.CurrentLevelDescriptor == LevelDescriptorOf(level))
        return;
    d.CurrentLevel = static_cast<int16_t>(level);
    CurrentColumns = LevelColumnTable[level];
    d.CurrentLevelDescriptor = LevelDescriptorOf(level);
    d.CurrentLevelWidth = static_cast<int16_t>(LevelWidth(level));
    d.CurrentLevelHeight = static_cast<int16_t>(LevelHeight(level));
    uint8_t doors = d.CurrentLevelDescriptor[15];
    CurrentDoorTypeWords[0] = DatabaseGameTables.doorTypes[doors & 15];
    CurrentDoorTypeWords[1] = DatabaseGameTables.doorTypes[doors >> 4];
    d.CurrentDoorTypeWords = CurrentDoorTypeWords;
    d.CurrentColumnIndex = d.ColumnIndex ? d.ColumnIndex + d.FirstColumnOfLevel[level] : nullptr;
}

void RestoreCurrentLevel(int level) {
    if (level >= 0) {
        SetCurrentLevel(level);
        return;
    }
    ForgetCurrentLevel();
}

void SetPartyLevel(int level) {
    d.PartyLevel = static_cast<int16_t>(level);
    SetCurrentLevel(level);
    if (d.CurrentLevel != level) return;
    const uint8_t* ld = d.CurrentLevelDescriptor;
    // Columns lie one after another, so the end of the last column is the first byte after the
    // squares: with 3 columns of 4 squares it is at offset 12. The creature types come first
    // there, then the wall, floor and door ornaments.
    const uint8_t* e = CurrentColumns[d.CurrentLevelWidth - 1] + d.CurrentLevelHeight;
    int c = ld[12] >> 4, nw = ld[10] & 15, nf = ld[11] & 15, nd = ld[12] & 15;
    LevelOrnamentLists.wallCount = static_cast<uint8_t>(nw);
    std::memcpy(LevelOrnamentLists.wall, e + c, nw);
    // A count of four bits is at most 15, so the 0 fits in the 17 bytes. The floor and door lists
    // get no end mark, and bytes beyond the new ones stay from the level before.
    LevelOrnamentLists.wall[nw] = 0;
    std::memcpy(LevelOrnamentLists.floor, e + c + nw, nf);
    std::memcpy(LevelOrnamentLists.door, e + c + nw + nf, nd);
    LevelOrnamentLists.afterSquares = e;
}

namespace {
bool IsOpenFloorOrPit(uint8_t cell) {
    int t = SquareTypeOf(cell);
    return t == SquareFloor || t == SquarePit;
}
}  // namespace

// One step past an edge no square is stored, so a wall is made up: its type bits are 0, and one
// low bit is set if the map square beside it is floor or pit. That bit is 4 at x = -1, 1 at x = w,
// 2 at y = -1 and 8 at y = h. Corners and squares further out give 0.
uint8_t GetCellFlags(int x, int y) {
    if (CurrentColumns == nullptr || d.CurrentLevel < 0) return 0;
    int w = d.CurrentLevelWidth, h = d.CurrentLevelHeight;
    bool xInside = x >= 0 && x < w, yInside = y >= 0 && y < h;
    if (xInside && yInside) return CurrentColumns[x][y];
    if (yInside) {
        if (x == -1) return IsOpenFloorOrPit(CurrentColumns[0][y]) ? 4 : 0;
        if (x == w) return IsOpenFloorOrPit(CurrentColumns[w - 1][y]) ? 1 : 0;
    }
    if (xInside) {
        if (y == -1) return IsOpenFloorOrPit(CurrentColumns[x][0]) ? 2 : 0;
        if (y == h) return IsOpenFloorOrPit(CurrentColumns[x][h - 1]) ? 8 : 0;
    }
    return 0;
}

uint8_t* GetSquareAddress(int level, int x, int y) {
    // A square off the map (a script or a damaged file may name one) reads as a wall byte 0
    // and takes writes harmlessly.
    static uint8_t offMapSquare;
    if (!IsSquareOnLevel(level, x, y)) {
        offMapSquare = 0;
        return &offMapSquare;
    }
    return LevelColumnTable[level][x] + y;
}

uint8_t GetCellFlagsAtLocation(const Location& location) {
    return *GetSquareAddress(location.level, location.x, location.y);
}

uint8_t* GetLocationSquareAddress(const Location& location) {
    return GetSquareAddress(location.level, location.x, location.y);
}

bool IsSquareOnLevel(int level, int x, int y) {
    if (LevelColumnTable == nullptr || level < 0 || level >= levelCount) return false;
    return x >= 0 && y >= 0 && x < LevelWidth(level) && y < LevelHeight(level);
}

// Moves relative to a facing, with right being the next direction number. From (5, 5) with
// direction 1, forward 2 and right 1 the result is (7, 6). It may lie off the map, so the caller
// has to test it.
void StepPosition(int direction, int forward, int right, int16_t* x, int16_t* y) {
    const DatabaseGameTablesRecord& t = DatabaseGameTables;
    int ahead = direction & 3, r = (direction + 1) & 3;
    *x = static_cast<int16_t>(*x + forward * t.dx[ahead] + right * t.dx[r]);
    *y = static_cast<int16_t>(*y + forward * t.dy[ahead] + right * t.dy[r]);
}

// Tries directions 0 to 3 on the current level and answers the first with an open neighbour. If
// there is none it answers the party's facing, so the result alone does not prove a way out.
int FindOpenDirection(int x, int y) {
    for (int dir = 0; dir < 4; ++dir) {
        int nx = x + DatabaseGameTables.dx[dir], ny = y + DatabaseGameTables.dy[dir];
        if (nx < 0 || ny < 0 || nx > d.CurrentLevelWidth - 1 || ny > d.CurrentLevelHeight - 1)
            continue;
        uint8_t cell = GetCellFlags(nx, ny);
        int t = SquareTypeOf(cell);
        if (t == SquareWall || t == SquareStairs) continue;
        if (t == SquareFalseWall && (cell & 5) == 0) continue;
        return dir;
    }
    return d.PartyFacing;
}

// Levels have their own offsets, so the point is compared in dungeon-wide coordinates: x 3 on a
// level with x offset 10 is 13, which is x 5 on a level with offset 8. The lowest-numbered level
// at the wanted depth that covers the point wins. If there is none, x and y stay unchanged and the
// answer is -1.
int FindLevelAtDepth(int level, int delta, int16_t* x, int16_t* y) {
    if (d.PartyLevel == 255) return -1;
    if (LevelDescriptorOf(level) == nullptr) return -1;
    int ax = *x + LevelXOffset(level), ay = *y + LevelYOffset(level);
    int depth = LevelDepth(level) + delta;
    for (int i = 0; i < levelCount; ++i) {
        if (LevelDepth(i) != depth) continue;
        int ox = LevelXOffset(i), oy = LevelYOffset(i);
        if (ax >= ox && ax <= ox + LevelWidth(i) - 1 && ay >= oy && ay <= oy + LevelHeight(i) - 1) {
            *x = static_cast<int16_t>(ax - ox);
            *y = static_cast<int16_t>(ay - oy);
            return i;
        }
    }
    return -1;
}

int FindLevelBelowOrAbove(int direction, int16_t* level, int16_t* x, int16_t* y) {
    *x = d.PartyX;
    *y = d.PartyY;
    // Direction 4 looks one level deeper and any other value one level higher. If no level fits,
    // level gets -1 while x and y hold the party's position.
    int found = FindLevelAtDepth(d.PartyLevel, direction == 4 ? 1 : -1, x, y);
    *level = static_cast<int16_t>(found);
    return found;
}

// The word holds eight two-bit fields; n wraps at 8 and v at 4. Word 0 with n 3 and v 2 gives 2 <<
// 6 = 128.
uint16_t SetTwoBitField(uint16_t word, int n, int v) {
    int shift = 2 * (n & 7);
    return static_cast<uint16_t>((word & ~(3 << shift)) | ((v & 3) << shift));
}

uint16_t SetTwoBitField2(uint16_t word, int n, int v) {
    return SetTwoBitField(word, n, v);
}
