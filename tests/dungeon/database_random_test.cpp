// Thousands of random placements, removals, allocations, frees and timer operations against a
// simple model, with the database's invariants checked along the way.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "dungeon/database.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

// Drives the dungeon database, timer queue and keyed store with seeded random operations and
// repeats each one on plain standard containers. For squares, a map holds the expected chain of
// each place and a set holds objects that are on no square; another set holds queued timer slots.
// Full comparisons run at intervals and at the end, while timer order is checked as entries come
// out. The keyed test uses its own model, a stack of records per key. Each change must reach both
// sides, or the next comparison fails.
struct Place {
    int level, x, y;
    // Orders by level, then x, then y, which std::map needs for its keys.
    bool operator<(const Place& o) const {
        return std::tie(level, x, y) < std::tie(o.level, o.x, o.y);
    }
};

class RandomDatabase : public DatabaseTest {
  protected:
    // The constant seed makes a failing step repeatable: std::mt19937 yields the same sequence
    // with every standard library.
    std::mt19937 random{20261226};
    std::map<Place, std::vector<RN>> squares;  // the model: each square's chain in order
    std::set<RN> loose;                        // allocated, on no square
    std::set<int> queued;                      // queued timer slots

    // Gives 0 to n - 1. n must be above zero, so callers test that a container has elements before
    // drawing an index into it.
    int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    Place RandomPlace() {
        int level = Below(NumberOfLevels());
        // The level is drawn first because it bounds x and y. A braced list is evaluated left to
        // right, so x is drawn before y and the sequence stays repeatable.
        return Place{level, Below(LevelWidth(level)), Below(LevelHeight(level))};
    }

    // Compares both directions: what the database holds must be in the model, and the counts must
    // agree. The assertions leave only this function, not the calling test.
    void CheckSquares() {
        const char* problem = nullptr;
        ASSERT_TRUE(ValidateDungeonDatabase(&problem)) << problem;
        // Shared by all squares, so an object linked from two places fails, and so does a chain
        // that loops back, which ends the walk.
        std::set<RN> seen;
        int objectSquares = 0;
        for (int l = 0; l < NumberOfLevels(); ++l) {
            for (int x = 0; x < LevelWidth(l); ++x) {
                for (int y = 0; y < LevelHeight(l); ++y) {
                    auto it = squares.find(Place{l, x, y});
                    bool present = (*GetSquareAddress(l, x, y) & kObjectsPresentBit) != 0;
                    // A place whose last object was removed stays in the map with an empty chain,
                    // so finding the key doesn't mean that objects are there.
                    bool modelled = it != squares.end() && !it->second.empty();
                    ASSERT_EQ(present, modelled) << l << " " << x << " " << y;
                    if (!present) continue;
                    ++objectSquares;
                    std::vector<RN> chain;
                    for (RN o = FirstObjectOnSquare(l, x, y); o != RNeof; o = GetNextObject(o)) {
                        ASSERT_TRUE(seen.insert(o).second) << "object listed twice: " << o;
                        chain.push_back(o);
                    }
                    ASSERT_EQ(chain, it->second);
                }
            }
        }
        // The list has one entry per square with objects, however long its chain. The used entries
        // stand first and the rest must be RNnul.
        for (int32_t i = objectSquares; i < SquareObjectListEntries(); ++i)
            ASSERT_EQ(d.SquareObjectList[i], RNnul);
        // Every used index entry is an object of the model, placed or loose.
        int used = 0;
        for (int32_t e = 1; e < ObjectIndirectIndex.entryCount; ++e) {
            if (ObjectIndirectIndex.entryRecord[e] == kFreeEntryRecord) continue;
            ++used;
            ASSERT_TRUE(seen.count(static_cast<RN>(e)) || loose.count(static_cast<RN>(e))) << e;
        }
        // With every used entry known to the model, equal counts also prove that no object of the
        // model has lost its entry.
        ASSERT_EQ(used, static_cast<int>(seen.size() + loose.size()));
    }

    void CheckTimers() {
        ASSERT_EQ(d.timerCount, queued.size());
        const char* problem = nullptr;
        ASSERT_TRUE(ValidateTimerQueue(&problem)) << problem;
    }
};

TEST_F(RandomDatabase, InvariantsHoldUnderRandomOperations) {
    const int types[] = {DBWeapon, DBClothing, DBPotion, DBMisc, DBMonsterGroup, DBCloud};
    squareMessageMerge = 0;
    for (int step = 0; step < 6000; ++step) {
        // Out of ten: 0 to 2 place, 3 and 4 remove, 5 allocates, 6 frees, 7 and 8 add a timer, 9
        // ticks. When there is nothing to remove or free, the draw falls through to the next
        // branch, so 3 or 4 then allocates and 6 adds a timer.
        int op = Below(10);
        if (op < 3) {  // a new object on a square
            RN rn = NewTestObject(types[Below(6)]);
            ASSERT_NE(rn, RNnul);
            Place p = RandomPlace();
            // The cell functions take only x and y, so the level must be made current first.
            SetCurrentLevel(p.level);
            AddObjectToCell(rn, RNeof, p.x, p.y);
            // The object is added with RNeof as its follower, and the model expects it at the end
            // of the chain.
            squares[p].push_back(rn);
        } else if (op < 5 && !squares.empty()) {  // an object off its square, maybe moved
            auto it = squares.begin();
            std::advance(it, Below(static_cast<int>(squares.size())));
            // An emptied place can be drawn. The step then ends without an operation and without
            // the periodic check below.
            if (it->second.empty()) continue;
            size_t k = static_cast<size_t>(Below(static_cast<int>(it->second.size())));
            RN rn = it->second[k];
            SetCurrentLevel(it->first.level);
            RemoveObjectFromCell(rn, it->first.x, it->first.y);
            // Erased before the new place is chosen: if that is the same square, the object must
            // move to the end of the chain and not appear twice.
            it->second.erase(it->second.begin() + static_cast<long>(k));
            if (Below(2)) {
                Place p = RandomPlace();
                SetCurrentLevel(p.level);
                AddObjectToCell(rn, RNeof, p.x, p.y);
                squares[p].push_back(rn);
            } else {
                loose.insert(rn);
            }
        } else if (op < 6) {  // an object that is never placed
            RN rn = NewTestObject(types[Below(6)]);
            ASSERT_NE(rn, RNnul);
            loose.insert(rn);
        } else if (op < 7 && !loose.empty()) {  // freed
            auto it = loose.begin();
            std::advance(it, Below(static_cast<int>(loose.size())));
            FreeRecord(GetRecordAddress(*it));
            // The handle is asked after the free, so this proves the index entry was released
            // along with the record.
            ASSERT_EQ(GetRecordType(*it), kNoDatabaseType);
            loose.erase(it);
        } else if (op < 9) {  // a timer
            uint8_t e[kTimerEntrySize];
            InitTimerEntry(e);
            // Times from now to 39 ticks ahead and four values of e[5] make equal times common,
            // which the ordering checks below depend on.
            SetTimerTimeAndLevel(e, d.Time + static_cast<uint32_t>(Below(40)), Below(3));
            e[4] = static_cast<uint8_t>(Below(2) ? 101 : 20 + Below(30));
            e[5] = static_cast<uint8_t>(Below(4));
            int index = AddTimer(e);
            // A slot handed out while the model still has it queued would fail here. Slots may be
            // used again once their timer has left.
            ASSERT_TRUE(queued.insert(index).second);
            // About one addition in four is followed by a deletion of a random queued timer,
            // perhaps the one just added.
            if (!queued.empty() && Below(4) == 0) {
                auto it = queued.begin();
                std::advance(it, Below(static_cast<int>(queued.size())));
                DeleteTimer(*it);
                queued.erase(it);
            }
        } else {  // a tick: every due timer in order
            d.Time += 1;
            uint8_t previous[kTimerEntrySize] = {};
            bool first = true;
            while (IsTimerDue()) {
                uint8_t out[kTimerEntrySize];
                int32_t index = -1;
                GetNextTimer(out, &index);
                // Exactly one must be erased, so a slot returned twice, or one deleted earlier, is
                // caught.
                ASSERT_EQ(queued.erase(index), 1u);
                if (!first) {
                    ASSERT_LE(TimerTime(previous), TimerTime(out));
                    // At equal times the entries with 101 come first, by rising e[5]. For example
                    // (101, 2), (30, 0), (101, 1) must come out as (101, 1), (101, 2), (30, 0).
                    // The order among the others is left open.
                    if (TimerTime(previous) == TimerTime(out) && previous[4] == 101) {
                        ASSERT_TRUE(out[4] != 101 || out[5] >= previous[5]);
                    }
                    if (TimerTime(previous) == TimerTime(out) && previous[4] != 101) {
                        ASSERT_NE(out[4], 101);
                    }
                }
                // Only entries from the same tick are compared, since first is set anew for each.
                std::memcpy(previous, out, kTimerEntrySize);
                first = false;
            }
        }
        // A full comparison walks every square and index entry, so it runs on every 250th step
        // only.
        if (step % 250 == 0) {
            CheckSquares();
            CheckTimers();
        }
    }
    CheckSquares();
    CheckTimers();
    EXPECT_GT(RecordCountOfType(DBWeapon), 10);  // the databases grew on the way
}

TEST_F(RandomDatabase, KeyedRecordsBehaveLikeStacksPerKey) {
    // The model: per key its records, newest last.
    std::map<uint32_t, std::vector<std::vector<uint32_t>>> model;
    // Few keys for many steps, so records pile up under the same key. Some keys differ only in
    // their low bits and must still stay apart.
    const uint32_t keys[] = {0x01000000u, 0x01000007u, 0x05070000u, 0x09000001u,
                             0x09000102u, 0x0A000003u, 0x04000012u, 0x08030005u};
    int pages = RecordCountOfType(DBKeyedPage);
    for (int step = 0; step < 4000; ++step) {
        uint32_t key = keys[Below(8)];
        std::vector<std::vector<uint32_t>>& records = model[key];
        int op = Below(3);
        if (op == 0) {
            // Lengths run from 0 to the maximum. An empty record is a real one: it is reported as
            // 0 words, while -1 means the key has none.
            std::vector<uint32_t> data(static_cast<size_t>(Below(kKeyedMaxDataWords + 1)));
            for (uint32_t& w : data) w = static_cast<uint32_t>(random());
            ASSERT_TRUE(PutKeyedRecord(key, data.data(), static_cast<int>(data.size())));
            records.push_back(data);
        } else if (op == 1) {
            uint32_t out[kKeyedMaxDataWords] = {};
            int capacity = Below(kKeyedMaxDataWords + 1);
            // The result is the record's full length even if the buffer is shorter, and the record
            // is removed all the same. With 5 words and a capacity of 3, n is 5 and only the first
            // 3 are compared.
            int n = TakeKeyedRecord(key, out, capacity);
            if (records.empty()) {
                ASSERT_EQ(n, -1);
                continue;
            }
            const std::vector<uint32_t>& newest = records.back();
            ASSERT_EQ(n, static_cast<int>(newest.size()));
            for (int k = 0; k < n && k < capacity; ++k) ASSERT_EQ(out[k], newest[k]) << k;
            records.pop_back();
        } else {
            uint8_t* data = nullptr;
            // Finding leaves the record in place, so the model isn't popped and a later take must
            // return the same data.
            int n = FindKeyedRecord(key, &data);
            if (records.empty()) {
                ASSERT_EQ(n, -1);
                continue;
            }
            ASSERT_EQ(n, static_cast<int>(records.back().size()));
            for (int k = 0; k < n; ++k) ASSERT_EQ(KeyedDataWord(data, k), records.back()[k]);
        }
        ASSERT_GE(RecordCountOfType(DBKeyedPage), pages);  // pages never go away
        pages = RecordCountOfType(DBKeyedPage);
        if (step % 500 == 0) {
            const char* problem = nullptr;
            ASSERT_TRUE(ValidateKeyedStore(&KeyedStore, &problem)) << problem;
        }
    }
    const char* problem = nullptr;
    ASSERT_TRUE(ValidateKeyedStore(&KeyedStore, &problem)) << problem;
    // Every entry of every page is either on its size's free list or holds a live record.
    size_t live = 0;
    for (const auto& [key, records] : model) live += records.size();
    size_t entries = 0, free = 0;
    const uint8_t* area = ObjectDatabase.records[DBKeyedPage];
    // Page 0 holds the list heads, so entries start on page 1. A page has 64 words and the first
    // carries the entry size in its upper half, leaving 63: size 4 gives 15 entries.
    for (int p = 1; p < RecordCountOfType(DBKeyedPage); ++p) {
        int s = static_cast<int>(ReadLE32(area + 256 * p) >> 16);
        entries += static_cast<size_t>(63 / s);
    }
    // Word s of page 0 is the head for size s. Links are word numbers counted from the start of
    // the whole area, hence 4 * e, and 0 ends a list.
    for (uint32_t s = 2; s < 32; ++s)
        for (uint32_t e = ReadLE32(area + 4 * s); e != 0; e = ReadLE32(area + 4 * e)) ++free;
    EXPECT_EQ(entries, live + free);
}

}  // namespace
