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
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "tests/support/database_fixture.h"

namespace {

struct Place {
    int level, x, y;
    bool operator<(const Place& o) const {
        return std::tie(level, x, y) < std::tie(o.level, o.x, o.y);
    }
};

class RandomDatabase : public DatabaseTest {
  protected:
    std::mt19937 random{20261226};
    std::map<Place, std::vector<RN>> squares;  // the model: each square's chain in order
    std::set<RN> loose;                        // allocated, on no square
    std::set<int> queued;                      // queued timer slots

    int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    Place RandomPlace() {
        int level = Below(NumberOfLevels());
        return Place{level, Below(LevelWidth(level)), Below(LevelHeight(level))};
    }

    void CheckSquares() {
        const char* problem = nullptr;
        ASSERT_TRUE(ValidateDungeonDatabase(&problem)) << problem;
        std::set<RN> seen;
        int objectSquares = 0;
        for (int l = 0; l < NumberOfLevels(); ++l) {
            for (int x = 0; x < LevelWidth(l); ++x) {
                for (int y = 0; y < LevelHeight(l); ++y) {
                    auto it = squares.find(Place{l, x, y});
                    bool present = (*GetSquareAddress(l, x, y) & kObjectsPresentBit) != 0;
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
        for (int32_t i = objectSquares; i < SquareObjectListEntries(); ++i)
            ASSERT_EQ(SquareObjectList[i], RNnul);
        // Every used index entry is an object of the model, placed or loose.
        int used = 0;
        for (int32_t e = 1; e < ObjectIndirectIndex.entryCount; ++e) {
            if (ObjectIndirectIndex.entryRecord[e] == kFreeEntryRecord) continue;
            ++used;
            ASSERT_TRUE(seen.count(static_cast<RN>(e)) || loose.count(static_cast<RN>(e))) << e;
        }
        ASSERT_EQ(used, static_cast<int>(seen.size() + loose.size()));
    }

    void CheckTimers() {
        ASSERT_EQ(timerCount, queued.size());
        const char* problem = nullptr;
        ASSERT_TRUE(ValidateTimerQueue(&problem)) << problem;
    }
};

TEST_F(RandomDatabase, InvariantsHoldUnderRandomOperations) {
    const int types[] = {DBWeapon, DBClothing, DBPotion, DBMisc, DBMonsterGroup, DBCloud};
    squareMessageMerge = 0;
    for (int step = 0; step < 6000; ++step) {
        int op = Below(10);
        if (op < 3) {  // a new object on a square
            RN rn = NewTestObject(types[Below(6)]);
            ASSERT_NE(rn, RNnul);
            Place p = RandomPlace();
            SetCurrentLevel(p.level);
            AddObjectToCell(rn, RNeof, p.x, p.y);
            squares[p].push_back(rn);
        } else if (op < 5 && !squares.empty()) {  // an object off its square, maybe moved
            auto it = squares.begin();
            std::advance(it, Below(static_cast<int>(squares.size())));
            if (it->second.empty()) continue;
            size_t k = static_cast<size_t>(Below(static_cast<int>(it->second.size())));
            RN rn = it->second[k];
            SetCurrentLevel(it->first.level);
            RemoveObjectFromCell(rn, it->first.x, it->first.y);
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
            ASSERT_EQ(GetRecordType(*it), kNoDatabaseType);
            loose.erase(it);
        } else if (op < 9) {  // a timer
            uint8_t e[kTimerEntrySize];
            InitTimerEntry(e);
            SetTimerTimeAndLevel(e, d.Time + static_cast<uint32_t>(Below(40)), Below(3));
            e[4] = static_cast<uint8_t>(Below(2) ? 101 : 20 + Below(30));
            e[5] = static_cast<uint8_t>(Below(4));
            int index = AddTimer(e);
            ASSERT_TRUE(queued.insert(index).second);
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
                ASSERT_EQ(queued.erase(index), 1u);
                if (!first) {
                    ASSERT_LE(TimerTime(previous), TimerTime(out));
                    if (TimerTime(previous) == TimerTime(out) && previous[4] == 101) {
                        ASSERT_TRUE(out[4] != 101 || out[5] >= previous[5]);
                    }
                    if (TimerTime(previous) == TimerTime(out) && previous[4] != 101) {
                        ASSERT_NE(out[4], 101);
                    }
                }
                std::memcpy(previous, out, kTimerEntrySize);
                first = false;
            }
        }
        if (step % 250 == 0) {
            CheckSquares();
            CheckTimers();
        }
    }
    CheckSquares();
    CheckTimers();
    EXPECT_GT(RecordCountOfType(DBWeapon), 10);  // the databases grew on the way
}

}  // namespace
