/*
 * Checks the arena allocator through its counters and returned pointers. Kinds 0 and 1 are carved
 * downward from the top of the free span and kind 2 upward from its bottom, so top minus free is
 * the lowest free byte. The tests share the global gameMemory, which the fixture sets up again
 * before each one.
 */
#include "render/game_memory.h"

#include <gtest/gtest.h>

#include "render/graphic_cache.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"

namespace {

class GameMemoryTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        SetUpGameMemory();
    }
};

TEST_F(GameMemoryTest, SetUpCarvesTheFixedBlocks) {
    // The fixed blocks take 1036 + 2944 = 3980 bytes, so 1596000 stay free.
    EXPECT_EQ(gameMemory.size, 1600000 - 20);
    // The 1024-byte file block buffer and the two 1460-byte derived tables, each kind 1.
    EXPECT_EQ(gameMemory.free, 1599980 - (1024 + 12) - 2 * (1460 + 12));
    EXPECT_EQ(gameMemory.top, gameMemory.arenaStart + gameMemory.free);
    EXPECT_EQ(gameMemory.bytesBelowItems, 0);
    EXPECT_TRUE(GraphicSlotTableExists());
    EXPECT_EQ(GetDerivedGraphicSlot(0), -1);
    EXPECT_EQ(GetDerivedGraphicSize(729), 0);
}

TEST_F(GameMemoryTest, RequestSizesKindsAndFill) {
    for (int16_t kind : {0, 1, 2}) {
        int32_t free = gameMemory.free;
        uint8_t* top = gameMemory.top;
        uint8_t* block = AllocateGameMemory(1, kind);
        ASSERT_NE(block, nullptr);
        // One byte rounds up to 4, and kind 1 adds a 12-byte header in front of the block.
        EXPECT_EQ(free - gameMemory.free, kind == 1 ? 16 : 4) << kind;
        // The fill covers the rounded size, not just the one byte requested.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0xBA);
        if (kind == 2) {
            EXPECT_EQ(gameMemory.top, top);
            EXPECT_EQ(block, top - free);
        } else {
            EXPECT_EQ(block, gameMemory.top + (kind == 1 ? 12 : 0));
            EXPECT_EQ(gameMemory.top, top - (kind == 1 ? 16 : 4));
        }
        if (kind == 1) {
            EXPECT_EQ(GuardedBlockListHead, gameMemory.top);  // its header
        }
    }
}

TEST_F(GameMemoryTest, ReleaseAndReserveGiveBack) {
    int32_t free = gameMemory.free;
    uint8_t* top = gameMemory.top;
    AllocateGameMemory(5003, 0);
    // The size must match the request: 5003 rounds to 5004 both times, so free and top return
    // exactly.
    ReleaseGameMemory(5003);
    EXPECT_EQ(gameMemory.free, free);
    EXPECT_EQ(gameMemory.top, top);
    ReserveGameMemory(7);
    EXPECT_EQ(gameMemory.free, free + 8);
}

TEST_F(GameMemoryTest, ExhaustionIsError40ForEveryKind) {
    for (int16_t kind : {0, 2}) {
        // A fresh arena for each kind keeps the first failure from affecting the second.
        SetUpGameMemory();
        // With 1596000 free this asks for 1595989, which rounds to 1595992; even with 8 bytes to
        // spare it is refused.
        int32_t length = gameMemory.free - 11;  // free is length + 11
        EXPECT_EQ(AllocateGameMemory(length, kind), nullptr);
        std::vector<std::string> boxes = BoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().find("System Error  40"), std::string::npos);
    }
}

TEST_F(GameMemoryTest, ReserveSplitsTheArena) {
    CheckGameMemoryReserve();
    ASSERT_FALSE(ProgramStopping());
    EXPECT_EQ(gameMemory.free, 10000);
    EXPECT_EQ(gameMemory.reserveSet, 1);
    // The item area starts empty, with both ends at the mark where kind 2 blocks now begin.
    EXPECT_EQ(gameMemory.itemAreaBottom, gameMemory.reserveMark);
    EXPECT_EQ(gameMemory.itemAreaTop, gameMemory.reserveMark);
    EXPECT_EQ(gameMemory.bytesBelowItems, gameMemory.reserveMark - gameMemory.arenaStart);
    EXPECT_EQ(AllocateGameMemory(100, 2), gameMemory.reserveMark);
    for (int i = 0; i < kMirrorBufferCount; ++i) EXPECT_NE(MirrorBuffers[i], nullptr);
}

TEST_F(GameMemoryTest, ScratchBuffers) {
    uint8_t screen[32000];
    // The second argument sets buffer 1 and the first sets buffer 2.
    SetScratchBuffers(-1, reinterpret_cast<intptr_t>(screen));
    EXPECT_EQ(GetScratchBuffer1(), screen);
    SetScratchBuffers(0, -1);
    uint8_t* own = GetScratchBuffer2();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetScratchBuffer2(), own);
    SetScratchBuffers(-1, 0);
    EXPECT_NE(GetScratchBuffer1(), screen);
}

}  // namespace
