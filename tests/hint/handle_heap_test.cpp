// The handle heap: placements, the whole-block rule, merging, master slots and the hint
// program's failures.
#include "hint/handle_heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hint/hint_errors.h"
#include "hint/hint_memory.h"
#include "runtime/routines.h"
#include "tests/support/runtime_fixture.h"

namespace {

constexpr uint32_t kZoneStart = 4;
// Eight of the 300000 bytes lie outside the blocks: four before the first block and four after the
// last.
constexpr int32_t kZoneBytes = 300000 - 8;
// The first master block ends where the zone's blocks end. Its 420 bytes are 20 of overhead plus
// 100 slots of 4 bytes.
constexpr uint32_t kFirstMaster = kZoneStart + kZoneBytes - 420;

std::vector<HeapFailure> Failures;
// Only records the failure, so a test can go on after it and check the whole sequence at the end.
void NoteFailure(HeapFailure failure, int32_t, int32_t, const char*) {
    Failures.push_back(failure);
}

class HandleHeapTest : public ::testing::Test {
  protected:
    // Failures is a global and would otherwise carry entries over from an earlier test. The two
    // last arguments of InitHandleHeap are the slot counts of the first master block and of those
    // added later.
    void SetUp() override {
        Failures.clear();
        PrepareHandleHeap(&heap, 300000, NoteFailure);
        InitHandleHeap(&heap, 100, 50);
    }
    void TearDown() override { FreeHandleHeap(&heap); }
    uint32_t BlockOf(Handle h) { return BlockOfData(&heap, HandleDataOffset(&heap, h)); }
    std::vector<uint32_t> FreeList() {
        uint32_t blocks[64];
        const int n = HeapFreeList(&heap, blocks, 64);
        // HeapFreeList may report more blocks than the array has room for, so the copy is limited
        // to 64.
        return std::vector<uint32_t>(blocks, blocks + std::min(n, 64));
    }
    HandleHeap heap;
};

TEST_F(HandleHeapTest, FreshHeapHasTheMasterBlockAtTheTopAndOneFreeBlockBelow) {
    EXPECT_EQ(heap.zones[0].freeBytes, 299572);
    EXPECT_EQ(heap.firstMaster, kFirstMaster);
    EXPECT_EQ(HeapBlockSize(&heap, kFirstMaster), 420);
    EXPECT_EQ(MasterSlotCount(&heap, kFirstMaster), 100);
    EXPECT_EQ(FreeList(), std::vector<uint32_t>{kZoneStart});
    // A free block's size has its top bit set. The rest is 299992 - 420 = 299572, the whole zone
    // below the master block.
    EXPECT_EQ(HeapBlockSize(&heap, kZoneStart), static_cast<int32_t>(0x80000000u | 299572u));
}

// Bit 0 of the attribute picks the end of the free block that is used. A block takes 18 bytes more
// than its data, so 1024 becomes 1042, and the data begins 14 bytes into it.
TEST_F(HandleHeapTest, LowAttributeTakesTheLowEndAndHighTheHighEnd) {
    const Handle low = NewHandle(&heap, 1024, 0x401);
    const Handle high = NewHandle(&heap, 1024, 0x400);
    ASSERT_NE(low, 0u);
    ASSERT_NE(high, 0u);
    EXPECT_EQ(BlockOf(low), kZoneStart);
    EXPECT_EQ(HeapBlockSize(&heap, kZoneStart), 1042);
    EXPECT_EQ(BlockOf(high), kFirstMaster - 1042);
    EXPECT_EQ(heap.zones[0].freeBytes, 299572 - 2 * 1042);
    EXPECT_EQ(FreeList(), std::vector<uint32_t>{kZoneStart + 1042});
    EXPECT_EQ(HandleDataOffset(&heap, low), kZoneStart + 14);
    // Odd sizes round up to even blocks.
    const Handle odd = NewHandle(&heap, 7, 0x401);
    // 7 + 18 = 25, rounded up to 26.
    EXPECT_EQ(HeapBlockSize(&heap, BlockOf(odd)), 26);
}

TEST_F(HandleHeapTest, SpareBytesBelow35TakeTheWholeBlockOtherwiseTheLargestIsSplit) {
    const Handle a = NewHandle(&heap, 982, 0x401);     // block 1000
    const Handle hole = NewHandle(&heap, 182, 0x401);  // block 200
    const Handle c = NewHandle(&heap, 982, 0x401);
    ASSERT_NE(c, 0u);
    // The block is looked up before the handle is disposed of, since a released handle no longer
    // leads to it.
    const uint32_t holeBlock = BlockOf(hole);
    DisposeHandle(&heap, hole);
    ASSERT_EQ(FreeList().size(), 2u);
    // 36 spare bytes: the largest block is split instead of the hole.
    const Handle split = NewHandle(&heap, 146, 0x401);
    // The request needs 146 + 18 = 164 bytes, and 200 - 164 leaves 36. The new block comes from
    // the low end of the large free block, right after 1000 + 200 + 1000 bytes.
    EXPECT_EQ(BlockOf(split), kZoneStart + 2200);
    EXPECT_EQ(HeapBlockSize(&heap, holeBlock), static_cast<int32_t>(0x80000000u | 200u));
    // 34 spare bytes: the hole is taken whole.
    const int32_t before = heap.zones[0].freeBytes;
    const Handle whole = NewHandle(&heap, 148, 0x401);
    EXPECT_EQ(BlockOf(whole), holeBlock);
    EXPECT_EQ(HeapBlockSize(&heap, holeBlock), 200);
    // The request needs only 166 bytes, but the free count drops by the full 200 because the 34
    // spare bytes go with the block.
    EXPECT_EQ(heap.zones[0].freeBytes, before - 200);
    EXPECT_EQ(FreeList().size(), 1u);
    EXPECT_NE(a, 0u);
}

TEST_F(HandleHeapTest, ABlockFreedBetweenTwoFreeBlocksMergesWithBoth) {
    const Handle a = NewHandle(&heap, 82, 0x401);   // 100 at 4
    const Handle b = NewHandle(&heap, 182, 0x401);  // 200 at 104
    const Handle c = NewHandle(&heap, 282, 0x401);  // 300 at 304
    const Handle d = NewHandle(&heap, 382, 0x401);  // 400 at 604: keeps c off the big block
    ASSERT_NE(d, 0u);
    EXPECT_EQ(DisposeHandle(&heap, a), 0);
    EXPECT_EQ(DisposeHandle(&heap, c), 0);
    // The list runs from the highest offset to the lowest: the large block, then c, then a.
    EXPECT_EQ(FreeList(), (std::vector<uint32_t>{kZoneStart + 1000, kZoneStart + 300, kZoneStart}));
    const int32_t freeBefore = heap.zones[0].freeBytes;
    EXPECT_EQ(DisposeHandle(&heap, b), 0);
    EXPECT_EQ(FreeList(), (std::vector<uint32_t>{kZoneStart + 1000, kZoneStart}));
    EXPECT_EQ(HeapBlockSize(&heap, kZoneStart), static_cast<int32_t>(0x80000000u | 600u));
    // The merged block is 100 + 200 + 300 bytes, but the free count grows by b's 200 only, because
    // a and c were counted when they were freed.
    EXPECT_EQ(heap.zones[0].freeBytes, freeBefore + 200);
    // Freeing the last one gives the heap back as it started.
    DisposeHandle(&heap, d);
    EXPECT_EQ(FreeList(), std::vector<uint32_t>{kZoneStart});
    EXPECT_EQ(heap.zones[0].freeBytes, 299572);
}

TEST_F(HandleHeapTest, AReleasedSlotIsTakenAgainAndFullMasterBlocksGrowTheChain) {
    const Handle first = NewHandle(&heap, 10, 0x400);
    const Handle second = NewHandle(&heap, 10, 0x400);
    // A handle is the offset of its master slot, and slots are 4 bytes wide, so neighbouring
    // handles differ by 4.
    EXPECT_EQ(second, first + 4);
    DisposeHandle(&heap, first);
    EXPECT_EQ(MasterNextFree(&heap, kFirstMaster), 0);
    EXPECT_EQ(NewHandle(&heap, 10, 0x400), first);
    // Two slots are in use already, so 98 more fill the first master block. The next handle then
    // forces a second block of 50 slots, 20 + 50 * 4 = 220 bytes.
    for (int i = 2; i < 100; ++i) ASSERT_NE(NewHandle(&heap, 10, 0x400), 0u);
    EXPECT_EQ(MasterSlotsInUse(&heap, kFirstMaster), 100);
    const Handle more = NewHandle(&heap, 10, 0x400);
    const uint32_t added = MasterBlockOf(&heap, more);
    ASSERT_NE(added, 0u);
    EXPECT_NE(added, kFirstMaster);
    EXPECT_EQ(MasterSlotCount(&heap, added), 50);
    EXPECT_EQ(MasterSlotsInUse(&heap, added), 1);
    EXPECT_EQ(HeapBlockSize(&heap, added), 220);
}

TEST_F(HandleHeapTest, LocksEmptyHandlesAndBadHandles) {
    const Handle h = NewHandle(&heap, 64, 0x400);
    uint8_t* data = LockHandle(&heap, h);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(HeapOffset(&heap, data), HandleDataOffset(&heap, h));
    EXPECT_EQ(HeapBlockLocks(&heap, BlockOf(h)), 1);
    UnlockHandle(&heap, h);
    EXPECT_EQ(HeapBlockLocks(&heap, BlockOf(h)), 0);

    const Handle empty = NewHandle(&heap, 64, 0x400);
    const int32_t freeBytes = heap.zones[0].freeBytes;
    const uint32_t block = BlockOf(empty);
    // A slot holding -1 makes the handle empty, which is a valid state: checking, locking or
    // disposing of it reports no failure. Its data block is no longer reachable through the slot,
    // so it stays allocated.
    SetMasterSlot(&heap, empty, -1);
    EXPECT_EQ(CheckHandle(&heap, empty), kHeapEmptyHandle);
    EXPECT_EQ(LockHandle(&heap, empty), nullptr);
    EXPECT_EQ(DisposeHandle(&heap, empty), 0);
    EXPECT_EQ(heap.zones[0].freeBytes, freeBytes);  // only the slot was released
    EXPECT_EQ(HeapBlockSize(&heap, block), 82);
    EXPECT_TRUE(Failures.empty());

    // A null handle, a free slot and an address outside every master block are bad.
    EXPECT_EQ(CheckHandle(&heap, 0), kHeapBadHandle);
    EXPECT_EQ(CheckHandle(&heap, empty), kHeapBadHandle);
    EXPECT_EQ(CheckHandle(&heap, 1234567), kHeapBadHandle);
    EXPECT_EQ(LockHandle(&heap, 6), nullptr);
    EXPECT_EQ(DisposeHandle(&heap, 0), kHeapBadHandle);
    // The three checks, the lock and the dispose each report once.
    EXPECT_EQ(Failures.size(), 5u);
}

TEST_F(HandleHeapTest, ARequestLargerThanAnyFreeBlockFails) {
    EXPECT_NE(NewHandle(&heap, 200000, 0x400), 0u);
    // After the first block of 200018 bytes only 99554 remain free.
    EXPECT_EQ(NewHandle(&heap, 200000, 0x400), 0u);
    // Adding the 18 bytes of overhead to this size gives 2147483650, more than a signed 32-bit
    // number holds. The request must still fail for lack of room and not wrap to a small size.
    EXPECT_EQ(NewHandle(&heap, 0x7FFFFFF0, 0x400), 0u);
    EXPECT_EQ(Failures, (std::vector<HeapFailure>{kHeapNoRoom, kHeapNoRoom}));
    EXPECT_EQ(MasterSlotsInUse(&heap, kFirstMaster), 1);  // the taken slots were given back
}

// The array only supplies distinct addresses. Entry i is registered with size 10 + i, so dropping
// entry 3 answers 13, and a second drop answers 0 because the address is gone. The freed place can
// be used again.
TEST(BlockRegistryTest, RefusesTheHundredAndFirstEntryAndDropsByAddress) {
    BlockRegistry registry;
    ClearBlockRegistry(&registry);
    uint8_t bytes[101];
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(AddToBlockRegistry(&registry, &bytes[i], 10u + i));
    EXPECT_FALSE(AddToBlockRegistry(&registry, &bytes[100], 999));
    EXPECT_EQ(registry.count, 100);
    EXPECT_EQ(DropFromBlockRegistry(&registry, &bytes[3]), 13u);
    EXPECT_EQ(DropFromBlockRegistry(&registry, &bytes[3]), 0u);
    EXPECT_EQ(registry.count, 99);
    EXPECT_TRUE(AddToBlockRegistry(&registry, &bytes[100], 999));
}

// The hint program's instance: its failures stop the program.
class HintMemoryTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ResetIOErrorHandlers();
        ResetHintStartCount();
        InitHintMemory();
    }
    void TearDown() override {
        ReleaseHintMemory();
        RuntimeTest::TearDown();
    }
    // Searches every box shown so far, so a test with several failures can look for each text in
    // turn.
    bool BoxSays(const std::string& text) {
        for (const std::string& box : BoxTexts()) {
            if (box.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(HintMemoryTest, RegisteredBlocksAreLockedAndTheirLimitsStop) {
    uint8_t* block = NewRegisteredBlock(5, 3456);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HintRegistry.count, 1);
    // The registry hands out a plain pointer, so the expected lock count is 1 as soon as the block
    // is made. The pointer is turned back into a heap offset to find that block.
    EXPECT_EQ(HeapBlockLocks(&HintHeap, BlockOfData(&HintHeap, HeapOffset(&HintHeap, block))), 1);
    EXPECT_FALSE(ProgramStopping());

    // 65536 is one more than 16 bits can hold. The failure code appears in the box in hexadecimal.
    EXPECT_EQ(NewRegisteredBlock(5, 65536), nullptr);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(BoxSays("0x4FDA"));
}

TEST_F(HintMemoryTest, TheHundredAndFirstRegistrationStops) {
    for (int i = 0; i < 100; ++i) ASSERT_NE(NewRegisteredBlock(5, 16), nullptr);
    EXPECT_FALSE(ProgramStopping());
    const int32_t freeBytes = HintHeap.zones[0].freeBytes;
    EXPECT_EQ(NewRegisteredBlock(5, 16), nullptr);
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(BoxSays("Sorry about that"));
    EXPECT_EQ(HintRegistry.count, 100);
    // The refused block was given back; the master block of 50 slots its handle needed stays.
    EXPECT_EQ(HintHeap.zones[0].freeBytes, freeBytes - 220);
}

TEST_F(HintMemoryTest, NoRoomAndBadHandlesStopTheProgram) {
    // The request exceeds the 299572 bytes a fresh heap has free, even before its overhead is
    // added.
    EXPECT_EQ(NewHandle(&HintHeap, 299600, 0x400), 0u);
    EXPECT_TRUE(BoxSays("0x3B3A"));  // 15162
    EXPECT_EQ(LockHandle(&HintHeap, 0), nullptr);
    EXPECT_TRUE(BoxSays("0x1840"));  // the default handler, 6208
}

TEST_F(HintMemoryTest, PlainAllocationsAreFilledAndRoundedUp) {
    auto* bytes = static_cast<uint8_t*>(AllocHintMemory(9, 6));
    ASSERT_NE(bytes, nullptr);
    // Only 6 bytes were asked for, yet 8 carry the fill value, which shows the rounding.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], 0xCD);
    FreeHintMemory(9, bytes);
}

}  // namespace
