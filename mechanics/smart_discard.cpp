/*
 * Removes surplus weapons, clothing and misc items from the dungeon in small slices, one per call
 * of SmartDiscard(0). A state machine works on one database type at a time: it counts the records
 * by kind, walks the squares of the levels to put candidates into a heap, then takes objects from
 * the top until the type's total is below its limit or too many attempts fail, and turns to the
 * next type. The states share SmartDiscardState, so counts, scan position and heap survive between
 * calls. InitSmartDiscardPriorities has to run first: it fills the table that ComputePriority
 * reads and starts the machine.
 */
#include "mechanics/smart_discard.h"

#include <cstdarg>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "mechanics/move_object.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

SmartDiscardPriority SmartDiscardPriorities[kSmartDiscardPriorityEntries];
SmartDiscardStateRecord SmartDiscardState;

namespace {
constexpr int kWarningBoxFlags = 9;
// Larger than kSliceBudget, so returning it as the cost of a step ends the scan loop of
// SmartDiscard at once.
constexpr int32_t kScanComplete = 99999;
constexpr int32_t kSliceBudget = 50;
// A put-back that brings the run of failed attempts to this number makes the discard state give up
// on the current type.
constexpr int32_t kMissLimit = 501;
// Below its limit a type loses nothing; misc items have a higher limit of their own.
constexpr int32_t kMiscLimit = 32000;
constexpr int32_t kObjectLimit = 7000;
// Times kRandomRange this gives 1, so the random part of a priority runs from 0 to just under 1.
constexpr float kRandomScale = 0.00001f;
constexpr uint32_t kRandomRange = 100000;
constexpr uint16_t kImportantBit = 0x0080;  // word 1 of a weapon, clothing or misc item

struct KnownItem {
    const char* name;
    int baseIcon;
};
// Setting names tied to a base icon, by which InitSmartDiscardPriorities finds the
// object-information entry. DEFAULT is not an item and is handled apart.
constexpr KnownItem kKnownItems[] = {
    {"DRAGON STEAK", 175}, {"BOULDER", 128}, {"FOOT PLATE", 116}, {"LEG PLATE", 93},
    {"TORSO PLATE", 77},   {"ARMET", 100},   {"STONE CLUB", 48},  {"CLUB", 47},
    {"DAGGER", 32},        {"SWORD", 34},    {"ROCK", 54},        {"WOODEN SHIELD", 108},
    {"FALCHION", 33},
};

// Lines of the discard's own trace file.
void Trace(const char* format, ...) {
    FILE* f = SmartDiscardState.traceFile;
    if (f == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
}

// The object-information index of a kind of the current database type; -1 for another type.
int InfoIndexBase(int type) {
    switch (type) {
        case DBWeapon:
            return kSmartDiscardWeaponBase;
        case DBClothing:
            return kSmartDiscardClothingBase;
        case DBMisc:
            return kSmartDiscardMiscBase;
        default:
            return -1;
    }
}
// The low seven bits of word 1 are the kind. Clothing of kind 5 gives 69 + 5 = 74; the highest
// result, misc kind 127, is 254 and still fits the 8 bits of a packed candidate.
int InfoIndexOf(const uint8_t* record, int base) {
    return base + (RecordWord(record, 1) & 0x7F);
}

// Walks stop after this many objects, so a damaged square list cannot loop for ever.
int32_t WalkLimit() {
    return ObjectIndirectIndex.entryCount + 1;
}

// Counts up to kSliceBudget records of the current type a call. After the last record it empties
// the heap and resets the position, so the scan starts at the first square of level 0.
void CountStep() {
    SmartDiscardStateRecord& s = SmartDiscardState;
    for (int i = 0; i < kSliceBudget; ++i) {
        if (s.recordIndex >= RecordCountOfType(s.databaseType)) {
            s.heap.count = 0;
            s.scanLevel = s.scanX = s.scanY = 0;
            s.state = kSmartDiscardScan;
            Trace("switch to Scan Mode\n");
            return;
        }
        // The index moves on before the test below, so a record that ends the slice early is not
        // read again by the next call.
        const uint8_t* record = RecordAddress(s.databaseType, s.recordIndex++);
        if (ReadRN(record) == RNnul) return;
        const int base = InfoIndexBase(s.databaseType);
        switch (s.databaseType) {
            case DBWeapon:
                Trace("count WEAPON ");
                break;
            case DBClothing:
                Trace("count CLOTHING ");
                break;
            case DBMisc:
                Trace("count MISC ");
                break;
            default:
                ShowMessageBox("SmartDiscard Unknown DB Type", "Warning", kWarningBoxFlags);
                s.state = kSmartDiscardIdle;
                return;
        }
        const int index = InfoIndexOf(record, base);
        ++s.total;
        // A kind beyond the object-information table has no count of its own; it counts in the
        // total only and never becomes a candidate.
        if (index < kObjectInfoEntries) ++s.counts[index];
        Trace("index %02x count = %04x total=%04x\n", index,
              index < kObjectInfoEntries ? s.counts[index] : 0, s.total);
    }
}

// The total is what CountStep found, lowered by DiscardOneObject since, so a type over its limit
// shrinks by at most one a call until it drops below.
void DiscardStep() {
    SmartDiscardStateRecord& s = SmartDiscardState;
    const int32_t limit = s.databaseType == DBMisc ? kMiscLimit : kObjectLimit;
    if (s.total < limit) {
        s.state = kSmartDiscardNewDB;
        Trace("fewer than 7000. Set mode to NewDB\n");
        return;
    }
    DiscardOneObject();
    Trace("Discard an object\n");
}
}  // namespace

// Level 2, x 5, y 3, index 130 give 0x200000 + 0x14000 + 0x300 + 0x82 = 0x214382. Coordinates and
// level are cut to six bits, so values above 63 would not come back from UnpackDiscardCandidate.
uint32_t PackDiscardCandidate(int32_t level, int32_t x, int32_t y, int32_t index) {
    return static_cast<uint32_t>(index & 0xFF) | static_cast<uint32_t>(y & 63) << 8 |
           static_cast<uint32_t>(x & 63) << 14 | static_cast<uint32_t>(level & 63) << 20;
}

void UnpackDiscardCandidate(uint32_t candidate, int32_t* level, int32_t* x, int32_t* y,
                            int32_t* index) {
    *index = static_cast<int32_t>(candidate & 0xFF);
    *y = static_cast<int32_t>((candidate >> 8) & 63);
    *x = static_cast<int32_t>((candidate >> 14) & 63);
    *level = static_cast<int32_t>((candidate >> 20) & 63);
}

// Adds a random part, the kind's base, a bonus for distance and a share for the surplus. With keep
// 10, slope 0.5, base 1, level bonus 2 and a draw of 0.3, a kind counted 14 times and lying two
// levels away gets 0.3 + 1 + 2 + 4 * 0.5 = 5.3. Two calls for the same candidate usually differ,
// because each call makes a new draw.
float ComputePriority(uint32_t candidate) {
    int32_t level, x, y, index;
    UnpackDiscardCandidate(candidate, &level, &x, &y, &index);
    if (index >= kObjectInfoEntries) index = 0;  // never packed so; keeps the lookups in bounds
    const SmartDiscardPriority& e = SmartDiscardPriorities[index];
    // Single precision throughout, one operation a statement.
    const float random = static_cast<float>(RandomBelow(kRandomRange)) * kRandomScale;
    float p = random + e.base;
    Trace("ComputePriority for SmartDiscard priority = %f", static_cast<double>(p));
    // The bonus starts two levels away: a level directly above or below the party's gets none.
    const int32_t distance = level - d.PartyLevel;
    if (distance > 1 || distance < -1) {
        p = e.levelBonus + p;
        Trace(" add level=%f", static_cast<double>(p));
    }
    const int32_t count = SmartDiscardState.counts[index];
    if (count > e.keep) {
        const float surplus = static_cast<float>(count - e.keep) * e.slope;
        p = surplus + p;
        Trace(" add slope=%f", static_cast<double>(p));
    } else {
        p = -1.0f;
        Trace(" set to %f", -1.0);
    }
    // Comes last so that it overrides the sum: objects on the party's own level must stay, however
    // many there are.
    if (level == d.PartyLevel) p = -1.0f;
    Trace(" party level so %f", static_cast<double>(p));
    Trace("\n");
    return p;
}

// Moves a hole up from the end until a parent is not lower, then fills it. The new candidate's
// priority is drawn once and held, while the parents passed are drawn afresh, so the heap order
// holds only roughly. A full heap drops the candidate without notice.
void InsertDiscardCandidate(DiscardHeap* heap, uint32_t candidate) {
    if (heap->count >= kDiscardHeapCapacity) return;
    const float priority = ComputePriority(candidate);
    int32_t hole = heap->count++;
    while (hole != 0) {
        const int32_t parent = (hole - 1) / 2;
        if (!(ComputePriority(heap->slots[parent]) < priority)) break;
        heap->slots[hole] = heap->slots[parent];
        hole = parent;
    }
    heap->slots[hole] = candidate;
}

// Takes slot 0 and lets the hole sink to the bottom along the higher child, then puts the last
// candidate into the hole and lets it rise. Returns false, with the output untouched, when the
// heap is empty.
bool PopDiscardCandidate(DiscardHeap* heap, uint32_t* candidate) {
    if (heap->count <= 0) return false;
    *candidate = heap->slots[0];
    const int32_t last = heap->count - 1;
    int32_t hole = 0;
    while (2 * hole + 1 < heap->count) {
        const int32_t left = 2 * hole + 1;
        // A child without a sibling is the last slot, so moving it up closes the gap and nothing
        // is left to refill. With 4 candidates this happens when the hole reaches slot 1, whose
        // only child is slot 3.
        if (left + 1 >= heap->count) {
            heap->slots[hole] = heap->slots[left];
            --heap->count;
            return true;
        }
        const float leftPriority = ComputePriority(heap->slots[left]);
        const float rightPriority = ComputePriority(heap->slots[left + 1]);
        const int32_t child = leftPriority >= rightPriority ? left : left + 1;
        heap->slots[hole] = heap->slots[child];
        hole = child;
    }
    --heap->count;
    // The hole ended in the last slot, which the smaller count has already cut off.
    if (hole == last) return true;
    const uint32_t moved = heap->slots[last];
    const float priority = ComputePriority(moved);
    // The last candidate can come from another branch and outrank the parents of the hole, so it
    // has to rise like a new one.
    while (hole != 0) {
        const int32_t parent = (hole - 1) / 2;
        if (!(ComputePriority(heap->slots[parent]) < priority)) break;
        heap->slots[hole] = heap->slots[parent];
        hole = parent;
    }
    heap->slots[hole] = moved;
    return true;
}

// The position runs through y first, then x, then level. Moving to the next column or level is a
// step of its own, which visits no square.
int32_t SmartDiscardScanStep() {
    SmartDiscardStateRecord& s = SmartDiscardState;
    if (s.scanLevel >= NumberOfLevels()) {
        s.state = kSmartDiscardDiscard;
        s.misses = 0;
        Trace("switch to Discard Mode\n");
        return kScanComplete;
    }
    if (s.scanX >= LevelWidth(s.scanLevel)) {
        s.scanX = 0;
        ++s.scanLevel;
        Trace("set level to %02x\n", s.scanLevel);
        return 0;
    }
    if (s.scanY >= LevelHeight(s.scanLevel)) {
        s.scanY = 0;
        ++s.scanX;
        Trace("set X to %02x\n", s.scanX);
        return 0;
    }
    const int base = InfoIndexBase(s.databaseType);
    int32_t visited = 0;
    const int32_t limit = WalkLimit();
    for (RN o = FirstObjectOnSquare(s.scanLevel, s.scanX, s.scanY); o != RNeof && o != RNnul;
         o = GetNextObject(o)) {
        if (++visited > limit) break;
        const int type = GetRecordType(o);
        const uint8_t* record = GetRecordAddress(o);
        if (record == nullptr) break;
        // An actuator of nonzero type ends the walk, so items behind it in the list do not become
        // candidates.
        if (type == DBActuator && (RecordWord(record, 1) & 0x7F) != 0) break;
        if (type != s.databaseType || base < 0) continue;
        Trace(type == DBWeapon     ? "scan weapon item \n"
              : type == DBClothing ? "scan clothing item \n"
                                   : "scan misc item \n");
        const int index = InfoIndexOf(record, base);
        // Equal objects on one square make equal candidates, since a candidate names a kind and a
        // place and not an object.
        if ((RecordWord(record, 1) & kImportantBit) == 0 && index < kObjectInfoEntries)
            InsertDiscardCandidate(&s.heap,
                                   PackDiscardCandidate(s.scanLevel, s.scanX, s.scanY, index));
    }
    ++s.scanY;
    Trace("SmartDiscard set Y to %02x\n", s.scanY);
    return visited;
}

// Takes the top candidate, scores it again, and looks up an object of its kind on its square,
// because the list may have changed since the scan.
void DiscardOneObject() {
    SmartDiscardStateRecord& s = SmartDiscardState;
    uint32_t candidate = 0;
    if (!PopDiscardCandidate(&s.heap, &candidate)) {
        s.state = kSmartDiscardNewDB;
        return;
    }
    const float p = ComputePriority(candidate);
    // A candidate that must stay scores -1 and fails here, so it goes back into the heap as a
    // miss.
    if (p > 0.0f && p > ComputePriority(s.heap.slots[0])) {
        int32_t level, x, y, index;
        UnpackDiscardCandidate(candidate, &level, &x, &y, &index);
        const int base = InfoIndexBase(s.databaseType);
        if (base < 0) {
            ShowMessageBox("Unknown DB type in SD", "Warning", kWarningBoxFlags);
            s.state = kSmartDiscardIdle;
            return;
        }
        RN found = RNeof;
        int32_t visited = 0;
        const int32_t limit = WalkLimit();
        for (RN o = FirstObjectOnSquare(level, x, y); o != RNeof && o != RNnul;
             o = GetNextObject(o)) {
            if (++visited > limit) break;
            const uint8_t* record = GetRecordAddress(o);
            if (record == nullptr) break;
            // An important object is never taken, whatever lies where the candidate was.
            if (GetRecordType(o) == s.databaseType && InfoIndexOf(record, base) == index &&
                (RecordWord(record, 1) & kImportantBit) == 0) {
                found = o;
                break;
            }
        }
        // Nothing of that kind is left to take on the square: the candidate is dropped, not put
        // back, yet the attempt still counts as a miss.
        if (found == RNeof) {
            ++s.misses;
            --s.total;
            return;
        }
        // MoveObject gets coordinates but no level, so the candidate's level is made current for
        // the call and the old one restored afterwards.
        const int saved = d.CurrentLevel;
        SetCurrentLevel(level);
        MoveObject(found, x, y, -1, 0, nullptr, nullptr);
        if (uint8_t* record = RecordOfRN(found)) FreeRecord(record);
        RestoreCurrentLevel(saved);
        s.misses = 0;
        --s.total;
        return;
    }
    ++s.misses;
    InsertDiscardCandidate(&s.heap, candidate);
    if (s.misses >= kMissLimit) s.state = kSmartDiscardNewDB;
}

void SmartDiscard(int32_t initialise) {
    SmartDiscardStateRecord& s = SmartDiscardState;
    if (s.traceFile != nullptr && TraceFile() != nullptr) std::fputs("SmartDiscard ", TraceFile());
    if (initialise != 0) {
        Trace("Initialize\n");
        // The NewDB state turns to the next type before it starts, so beginning at misc items
        // makes weapons the first type counted.
        s.databaseType = DBMisc;
        s.state = kSmartDiscardNewDB;
        return;
    }
    switch (s.state) {
        case kSmartDiscardIdle:
            Trace("not active\n");
            TimerTraceLine("%s", "SmartDiscard - Not Active\n");
            return;
        case kSmartDiscardNewDB:
            TimerTraceLine("%s", "SmartDiscard - NewDB\n");
            switch (s.databaseType) {
                case DBWeapon:
                    s.databaseType = DBClothing;
                    break;
                case DBClothing:
                    s.databaseType = DBMisc;
                    break;
                case DBMisc:
                    s.databaseType = DBWeapon;
                    break;
                default:
                    ShowMessageBox("Illegal DB", "Warning", kWarningBoxFlags);
                    s.state = kSmartDiscardIdle;
                    return;
            }
            Trace("set DB to %d\n", s.databaseType);
            // The counts are compared with keep for the current type only, so they start from zero
            // with each new type.
            std::memset(s.counts, 0, sizeof s.counts);
            s.total = 0;
            s.recordIndex = 0;
            s.state = kSmartDiscardCount;
            return;
        case kSmartDiscardCount:
            TimerTraceLine("%s", "SmartDiscard - Mode Count\n");
            CountStep();
            return;
        case kSmartDiscardScan: {
            TimerTraceLine("%s", "SmartDiscard - ModeScan\n");
            // A square costs as many units as objects visited, so a long list may overrun the
            // slice, while empty squares cost nothing.
            int32_t budget = kSliceBudget;
            while (budget > 0) budget -= SmartDiscardScanStep();
            return;
        }
        case kSmartDiscardDiscard:
            TimerTraceLine("%s", "SmartDiscard - ModeDiscard\n");
            DiscardStep();
            return;
        default:
            ShowMessageBox("Unknown state in SmartDiscard", "Warning", kWarningBoxFlags);
            s.state = kSmartDiscardIdle;
            return;
    }
}

void InitSmartDiscardPriorities() {
    // A keep of -1 marks an entry as unfilled, for the DEFAULT setting to find. An entry left so
    // still passes the surplus test, as any count exceeds -1.
    for (SmartDiscardPriority& e : SmartDiscardPriorities) e.keep = -1;
    for (const SmartDiscardSetting* node = SmartDiscardSettings; node != nullptr;
         node = node->next) {
        const KnownItem* item = nullptr;
        for (const KnownItem& k : kKnownItems)
            if (std::strcmp(node->name, k.name) == 0) item = &k;
        const SmartDiscardPriority values = {node->keep, node->levelBonus, node->base, node->slope};
        if (item != nullptr) {
            int index = 0;
            for (int i = 0; i < kObjectInfoEntries; ++i) {
                // Entries are 6 bytes long and begin with the base icon as a signed word.
                if (static_cast<int16_t>(ReadLE16(DatabaseGameTables.objectInfo + 6 * i)) ==
                    item->baseIcon) {
                    index = i;
                    break;
                }
            }
            // Written over whatever is there, so a named setting wins over DEFAULT in either
            // order. Of two settings for one name the last one met stays, which is the one added
            // first.
            SmartDiscardPriorities[index] = values;
        } else if (std::strcmp(node->name, "DEFAULT") == 0) {
            for (SmartDiscardPriority& e : SmartDiscardPriorities)
                if (e.keep == -1) e = values;
        } else {
            ShowMessageBox(node->name, "Unknown SmartDiscard Object", kWarningBoxFlags);
        }
    }
    SmartDiscard(1);
}

void SetSmartDiscardTraceFile(FILE* file) {
    SmartDiscardState.traceFile = file;
}
