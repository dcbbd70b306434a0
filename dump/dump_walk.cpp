// The database dump's driver and its walk over the dungeon.
#include "dump/dump_walk.h"

#include "dump/dump.h"
#include "dump/dump_tables.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"

// Writes the ASCII dump, with WriteAsciiDump opening the file and WriteAsciiDumpTo running the
// sections in order. The dungeon is walked twice: the first pass gathers the links of all levels,
// the second prints every square with its objects and the links that aim at it. Miscellaneous
// items are noted in a shared table that must be set up before the second pass. Items held by
// champions and by queued monster groups are added after it, and only then is the table printed
// and freed.
LinkTargetList DumpLinkTargets;
MiscLocationTable DumpMiscLocations;

namespace {
// Values of byte 4 of a timer entry that RecordTimerGroupMiscItems accepts.
constexpr int kPlaceTimer = 60;
constexpr int kPlaceAudibleTimer = 61;
constexpr int kPossessionSlots = 30;

// MiscLocationTable has no destructor of its own, so this object releases its storage at program
// exit. After a completed dump the table is already empty.
struct MiscTableOwner {
    ~MiscTableOwner() { FreeMiscLocations(&DumpMiscLocations); }
} miscTableOwner;

// Each misc item of the list starting at `first` is recorded at the given place.
void RecordListMiscItems(MiscLocationTable* table, RN first, int level, int x, int y, int place) {
    // Both RNeof and RNnul end the list, and the step limit ends one that loops. Every object is
    // handed on without a test of its type.
    int32_t steps = 0;
    const int32_t limit = DumpListLimit();
    for (RN o = first; o != RNeof && o != RNnul && steps < limit; o = GetNextObject(o), ++steps)
        RecordMiscLocation(table, o, level, x, y, place);
}
}  // namespace

LinkTargetList::~LinkTargetList() {
    FreeLinkTargets(this);
}

void AddLinkTarget(LinkTargetList* list, int kind, int level, int x, int y, int targetLevel,
                   int targetX, int targetY) {
    if (level < 0 || level > 15 || targetLevel < 0 || targetLevel > 15) return;
    if (list->count >= list->capacity) {
        // Grows by a third, and the + 1 gets it moving from zero: 0, 1, 2, 3, 5, 7, 10.
        int32_t capacity = list->capacity + list->capacity / 3 + 1;
        list->entries =
            static_cast<uint32_t*>(ReallocOrDie(list->entries, static_cast<size_t>(capacity) * 4));
        list->capacity = capacity;
    }
    // The levels were checked above and need no mask, while the coordinates are cut to 5 bits. A
    // teleporter at level 2 (3,4) leading to level 1 (5,6) packs to 0x121904A6.
    uint32_t entry =
        (static_cast<uint32_t>(kind & 15) << 28) | (static_cast<uint32_t>(level) << 24) |
        (static_cast<uint32_t>(x & 31) << 19) | (static_cast<uint32_t>(y & 31) << 14) |
        (static_cast<uint32_t>(targetLevel) << 10) | (static_cast<uint32_t>(targetX & 31) << 5) |
        static_cast<uint32_t>(targetY & 31);
    list->entries[list->count++] = entry;
}

int FindLinkTarget(const LinkTargetList* list, int after, int level, int x, int y, int* kind,
                   int* sourceLevel, int* sourceX, int* sourceY) {
    // The target is packed as in AddLinkTarget, so one comparison of the low 14 bits covers level,
    // x and y: level 1 (5,6) is 0x04A6.
    uint32_t target = (static_cast<uint32_t>(level & 15) << 10) |
                      (static_cast<uint32_t>(x & 31) << 5) | static_cast<uint32_t>(y & 31);
    for (int i = after + 1; i < list->count; ++i) {
        uint32_t e = list->entries[i];
        if ((e & 0x3FFF) != target) continue;
        // Each output may be null if the caller has no use for it. When nothing matches, they keep
        // their old values.
        if (kind) *kind = static_cast<int>(e >> 28);
        if (sourceLevel) *sourceLevel = static_cast<int>((e >> 24) & 15);
        if (sourceX) *sourceX = static_cast<int>((e >> 19) & 31);
        if (sourceY) *sourceY = static_cast<int>((e >> 14) & 31);
        return i;
    }
    return -1;
}

// Keeps the storage and its capacity, so the next dump can fill the list without allocating again.
void ClearLinkTargets(LinkTargetList* list) {
    list->count = 0;
}

void FreeLinkTargets(LinkTargetList* list) {
    FreeMemory(list->entries);
    list->entries = nullptr;
    list->count = 0;
    // The capacity has to drop to zero with the pointer: AddLinkTarget would otherwise see room
    // and write through null.
    list->capacity = 0;
}

void InitMiscLocations(MiscLocationTable* table) {
    // Releases what an earlier run left, so the table must be either value-initialised or
    // previously used, never raw memory.
    FreeMiscLocations(table);
    int32_t count = RecordCountOfType(DBMisc);
    if (count < 0) count = 0;
    // The extra 4 bytes keep the request above zero when there are no records.
    table->entries = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(count) * 4 + 4));
    table->count = count;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = table->entries + 4 * i;
        // A record whose link is RNnul counts as free. The others start as not found and stay so
        // unless one of the walks comes across them.
        e[0] = RecordLink(GetMiscRecordByIndex(i)) == RNnul ? kMiscFreeRecord : kMiscNotFound;
        e[1] = e[2] = e[3] = 0;
    }
}

void FreeMiscLocations(MiscLocationTable* table) {
    FreeMemory(table->entries);
    table->entries = nullptr;
    table->count = 0;
}

void RecordChampionMiscItems(MiscLocationTable* table) {
    int champions = d.ChampionCount;
    // Keeps the marks within 101-104, the range PrintMiscLocations recognises as a champion's.
    if (champions > 4) champions = 4;
    for (int c = 0; c < champions; ++c) {
        const Champion* champion = ChampionAt(c);
        for (int s = 0; s < kPossessionSlots; ++s) {
            RN rn = champion->slots[s];
            if (rn == RNnul) continue;  // an empty slot
            int type = GetRecordType(rn);
            if (type == DBMisc) {
                // The champion's mark takes the place of the level. PrintMiscLocations reads
                // neither the square nor the place code for such an entry.
                RecordMiscLocation(table, rn, kMiscCarriedByChampion + c, d.PartyX, d.PartyY,
                                   kMiscInCarriedChest);
            } else if (type == DBChest) {
                const uint8_t* chest = GetRecordAddress(rn);
                if (chest == nullptr) continue;
                // Word 1 of the chest record is the head of its contents. These are noted at the
                // party's own level and square, not under the champion's mark.
                RecordListMiscItems(table, RecordWord(chest, 1), d.PartyLevel, d.PartyX, d.PartyY,
                                    kMiscInCarriedChest);
            }
        }
    }
}

// Covers groups that are reached through a queued timer entry and not through the object list of a
// square. The entry supplies the position, and the group record the list of possessions.
void RecordTimerGroupMiscItems(MiscLocationTable* table) {
    if (d.timerEntries == nullptr || d.timerHeap == nullptr) return;
    for (int i = 0; i < d.timerCount; ++i) {
        int index = d.timerHeap[i];
        // An index outside the entry table is passed over before it is turned into an address.
        if (index < 0 || index >= d.timerCapacity) continue;
        const uint8_t* e = TimerEntryAddress(index);
        if (e[4] != kPlaceTimer && e[4] != kPlaceAudibleTimer) continue;
        // The entry holds the group's reference at byte 8, the level at byte 3, and x and y at
        // bytes 6 and 7.
        RN group = ReadRN(e + 8);
        if (GetRecordType(group) != DBMonsterGroup) continue;
        const uint8_t* record = GetRecordAddress(group);
        if (record == nullptr) continue;
        RecordListMiscItems(table, RecordWord(record, 1), e[3], e[6], e[7], kMiscWithQueuedGroup);
    }
}

void PrintMiscLocations(const MiscLocationTable* table) {
    DumpPrint("\n\nLocation of all Miscellaneous items in database\n");
    for (int32_t i = 0; i < table->count; ++i) {
        const uint8_t* e = table->entries + 4 * i;
        DumpPrint("%3d  ", i);
        int where = e[0];
        // Byte 0 is either a level or a mark, so the tests go by range: 0-99 is a level, 101-104 a
        // champion, 254 a free record and 255 an item not found. Any other value is reported as an
        // internal error.
        if (where <= 99) {
            PrintLevelPosition(where, e[1], e[2]);
            switch (e[3]) {
                case kMiscLoose:
                    DumpPrint(" lying loose\n");
                    break;
                case kMiscInChest:
                    DumpPrint(" in a chest\n");
                    break;
                case kMiscWithGroup:
                    DumpPrint(" in monster's possession\n");
                    break;
                case kMiscWithQueuedGroup:
                    DumpPrint(" in timer queue monster's possession\n");
                    break;
                default:
                    DumpPrint("\n");
                    break;
            }
        } else if (where >= 101 && where <= 104) {
            DumpPrint(" In character's possession\n");
        } else if (where == kMiscFreeRecord) {
            DumpPrint("Unused entry...available\n");
        } else if (where == kMiscNotFound) {
            DumpPrint("Unknown location.  Lost\n");
        } else {
            DumpPrint("Internal ASCII Dump error\n");
        }
    }
}

void CollectObjectLinkTarget(LinkTargetList* list, RN rn, int level, int x, int y) {
    const uint8_t* r = GetRecordAddress(rn);
    if (r == nullptr) return;
    int type = GetRecordType(rn);
    if (type == DBTeleporter) {
        uint16_t w1 = RecordWord(r, 1);
        // The target square is packed in word 1 with x in bits 0-4 and y in bits 5-9: 0x00C5 is
        // (5,6). The target level is a whole byte, and AddLinkTarget drops the link if it exceeds
        // 15.
        AddLinkTarget(list, kLinkTeleporter, level, x, y, r[5], w1 & 31, (w1 >> 5) & 31);
    } else if (type == DBActuator) {
        // An actuator with this bit set in word 2 adds no link.
        if (RecordWord(r, 2) & 0x800) return;
        uint16_t w3 = RecordWord(r, 3);
        // An actuator's target is on its own level, with x in bits 6-10 and y in bits 11-15 of
        // word 3: 0x3140 is (5,6).
        AddLinkTarget(list, kLinkActuator, level, x, y, level, (w3 >> 6) & 31, (w3 >> 11) & 31);
    }
}

void CollectLevelLinkTargets(LinkTargetList* list, int level) {
    SetCurrentLevel(level);
    // If the level did not become current, the sizes and squares read below would belong to
    // another one, so it is skipped.
    if (d.CurrentLevel != level) return;
    const int32_t limit = DumpListLimit();
    for (int x = 0; x < d.CurrentLevelWidth; ++x) {
        for (int y = 0; y < d.CurrentLevelHeight; ++y) {
            int32_t steps = 0;
            for (RN o = GetFirstObject(x, y); o != RNeof && o != RNnul && steps < limit;
                 o = GetNextObject(o), ++steps)
                CollectObjectLinkTarget(list, o, level, x, y);
        }
    }
}

// `list` must already hold the links of all levels, because those aimed at a square are printed
// along with it.
void DumpLevel(const LinkTargetList* list, int level) {
    SetCurrentLevel(level);
    if (d.CurrentLevel != level) return;
    DumpPrint("Level %1d Width=%02d Height=%02d\n", level, d.CurrentLevelWidth,
              d.CurrentLevelHeight);
    const int32_t limit = DumpListLimit();
    for (int x = 0; x < d.CurrentLevelWidth; ++x) {
        for (int y = 0; y < d.CurrentLevelHeight; ++y) {
            uint8_t cell = GetCellFlags(x, y);
            DumpPrint("CF ");
            PrintLevelPosition(level, x, y);
            DumpPrint("0x%02x=", cell);
            PrintCellType(cell);
            DumpPrint("\n");
            int32_t steps = 0;
            for (RN o = GetFirstObject(x, y); o != RNeof && steps < limit;
                 o = GetNextObject(o), ++steps) {
                int position = GetObjectPosition(o);
                // The check guards the array subscript; an object that fails it is shown with
                // index 0.
                int index = IsValidIndirectIndex(o) ? ObjectIndirectIndex.entryRecord[o] : 0;
                DumpPrint("  OBJ ");
                PrintLevelPosition(level, x, y);
                DumpPrint("%02d obj=%1d,%02d,%04d\n", position, position, GetRecordType(o), index);
                PrintRecord(o, cell, level, x, y);
                // Unlike the collecting pass, this one prints an RNnul entry before stopping, so
                // it shows in the dump. No next object is asked of it.
                if (o == RNnul) break;
            }
            int kind = 0, sourceLevel = 0, sourceX = 0, sourceY = 0;
            // A square can be the target of several links. The index of each hit is passed back as
            // the place to resume, until -1 ends the search.
            for (int i =
                     FindLinkTarget(list, -1, level, x, y, &kind, &sourceLevel, &sourceX, &sourceY);
                 i >= 0; i = FindLinkTarget(list, i, level, x, y, &kind, &sourceLevel, &sourceX,
                                            &sourceY)) {
                if (kind == kLinkTeleporter)
                    DumpPrint("  Destination of teleporter at ");
                else
                    DumpPrint("  Target of actuator at ");
                PrintLevelPosition(sourceLevel, sourceX, sourceY);
                DumpPrint("\n");
            }
        }
    }
}

void DumpDungeon() {
    int levels = NumberOfLevels();
    DumpPrint("Dungeon NumLevel=%d\n", levels);
    ClearLinkTargets(&DumpLinkTargets);
    // Collecting has to finish for all levels before any is printed: a square on level 0 may be
    // the target of a teleporter on level 5.
    for (int level = 0; level < levels; ++level) CollectLevelLinkTargets(&DumpLinkTargets, level);
    for (int level = 0; level < levels; ++level) DumpLevel(&DumpLinkTargets, level);
}

void WriteAsciiDumpTo(FILE* file) {
    // Some sections print through DumpFile and others take `file` directly. Both must be the same
    // stream for the sections to come out in order, and the earlier value is put back at the end.
    FILE* previous = DumpFile;
    DumpFile = file;
    // The walk makes each level current in turn, so the game's own level is kept here and restored
    // at the end.
    int16_t savedLevel = d.CurrentLevel;
    PrintDumpLegend();
    PrintLevelInformation(file);
    InitMiscLocations(&DumpMiscLocations);
    // Set once the table has storage and cleared before that is freed, so the record printers have
    // a valid table throughout the walk.
    DumpMiscTable = &DumpMiscLocations;
    DumpDungeon();
    RecordChampionMiscItems(&DumpMiscLocations);
    RecordTimerGroupMiscItems(&DumpMiscLocations);
    PrintMiscLocations(&DumpMiscLocations);
    DumpMiscTable = nullptr;
    FreeMiscLocations(&DumpMiscLocations);
    PrintMonsterDescriptors(file);
    PrintAttackTable(file);
    PrintClothingTable(file);
    PrintWeaponTable(file);
    PrintObjectTable(file);
    PrintChampionStatTable(file);
    PrintTimerQueue(file);
    PrintPalettes(file);
    RestoreCurrentLevel(savedLevel);
    DumpFile = previous;
}

void WriteAsciiDump() {
    int16_t slot = CreateGameFile(kAsciiDumpFileName, "w", true);
    // If the file cannot be created, no dump is written. Once there is a slot, it is closed below
    // even if it yields no stream.
    if (slot < 0) return;
    FILE* file = GetSlotFile(slot);
    if (file != nullptr) WriteAsciiDumpTo(file);
    CloseGameFile(slot);
}
