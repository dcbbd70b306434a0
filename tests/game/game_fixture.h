// A fixture for the game core: the run-time core at rest, the game state set up for a game,
// the game's routine codes bound, and small tables of zones and keys in item 561.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/runtime_fixture.h"

class GameCoreTest : public RuntimeTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// Writes a zone list {command, xMin, xEnd, yMin, yEnd, buttons}... ended by a zero record at
// an item-561 offset.
struct ZonePlan {
    uint16_t command;
    int16_t xMin, xEnd, yMin, yEnd;
    uint16_t buttons;
};
void WriteZoneList(int offset, const std::vector<ZonePlan>& zones);
// Writes a key list {command, key code}... ended by a zero entry.
void WriteKeyList(int offset, const std::vector<std::pair<uint16_t, uint16_t>>& keys);
// Appends a command to the queue as a producer would.
void Enqueue(uint16_t command, int16_t x = 0, int16_t y = 0);
// Runs the dispatcher (routine 72) once to its return and answers its result.
int32_t Dispatch(int32_t minTicks);
