/*
 * Brings a test up with the command dispatcher and the main step at their start, and gives it the
 * means to drive them. Zone and key lists go straight into item 561, commands go straight into the
 * queue, and one call runs the dispatcher until its work is drained. The base fixture is set up
 * first and torn down last, so the game's own resets run between the two.
 */
#include "tests/game/game_fixture.h"

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"

void GameCoreTest::SetUp() {
    RuntimeTest::SetUp();
    ResetCommandDispatcher();
    ResetMainStep();
    InitializeGameGlobals();
    BindGameRoutines();
}

void GameCoreTest::TearDown() {
    ResetCommandDispatcher();
    ResetMainStep();
    RuntimeTest::TearDown();
}

void WriteZoneList(int offset, const std::vector<ZonePlan>& zones) {
    uint8_t* p = d.Item561 + offset;
    for (const ZonePlan& z : zones) {
        WriteLE16(p + 0, z.command);
        WriteLE16(p + 2, static_cast<uint16_t>(z.xMin));
        WriteLE16(p + 4, static_cast<uint16_t>(z.xEnd));
        WriteLE16(p + 6, static_cast<uint16_t>(z.yMin));
        WriteLE16(p + 8, static_cast<uint16_t>(z.yEnd));
        WriteLE16(p + 10, z.buttons);
        p += kMouseZoneBytes;
    }
    // `p` now stands just past the last zone, so an empty plan writes the end record alone.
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
    // The write index names the newest entry, so it moves on before the slot is filled.
    d.CommandWriteIndex = static_cast<int16_t>((d.CommandWriteIndex + 1) % kCommandQueueSlots);
    CommandQueue[d.CommandWriteIndex] = {x, y, command};
}

int32_t Dispatch(int32_t minTicks) {
    CallRoutine1(kProcessCommandQueueRoutine, minTicks);
    DrainWorkItems();
    return ResultInt();
}
