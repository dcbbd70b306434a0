#include "tests/game/game_fixture.h"

#include "game/commands.h"
#include "game/detail/neighbours.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"

// The test program's own versions of routines that later work builds: they record their calls.
void BurnTorches() {
    Calls().torchBurnTimes.push_back(d.Time);
}
void UpdateChampionsPerTick() {
    Calls().championUpdateTimes.push_back(d.Time);
}
int32_t PaintString(uint8_t*, int32_t, int32_t x, int32_t y, int32_t foreground, int32_t,
                    const char* text, int32_t, int32_t) {
    Calls().paintedX = x;
    Calls().paintedY = y;
    Calls().paintedColour = foreground;
    Calls().paintedText = text;
    return x;
}

NeighbourCalls& Calls() {
    static NeighbourCalls calls;
    return calls;
}

void GameCoreTest::SetUp() {
    RuntimeTest::SetUp();
    ResetCommandDispatcher();
    ResetMainStep();
    Calls() = NeighbourCalls{};
    InitializeGameGlobals();
    BindGameRoutines();
}

void GameCoreTest::TearDown() {
    ResetCommandDispatcher();
    ResetMainStep();
    RuntimeTest::TearDown();
}

void WriteZoneList(int offset, const std::vector<ZoneSpec>& zones) {
    uint8_t* p = d.Item561 + offset;
    for (const ZoneSpec& z : zones) {
        WriteLE16(p + 0, z.command);
        WriteLE16(p + 2, static_cast<uint16_t>(z.xMin));
        WriteLE16(p + 4, static_cast<uint16_t>(z.xEnd));
        WriteLE16(p + 6, static_cast<uint16_t>(z.yMin));
        WriteLE16(p + 8, static_cast<uint16_t>(z.yEnd));
        WriteLE16(p + 10, z.buttons);
        p += kMouseZoneBytes;
    }
    for (int i = 0; i < kMouseZoneBytes; ++i) p[i] = 0;
}

void WriteKeyList(int offset, const std::vector<std::pair<uint16_t, uint16_t>>& keys) {
    uint8_t* p = d.Item561 + offset;
    for (const auto& [command, key] : keys) {
        WriteLE16(p, command);
        WriteLE16(p + 2, key);
        p += kKeyCommandBytes;
    }
    WriteLE16(p, 0);
    WriteLE16(p + 2, 0);
}

void Enqueue(uint16_t command, int16_t x, int16_t y) {
    d.CommandWriteIndex = static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
    CommandQueue[d.CommandWriteIndex] = {x, y, command};
}

int32_t Dispatch(int32_t minTicks) {
    CallRoutine1(72, minTicks);
    DrainWorkItems();
    return ResultInt();
}
