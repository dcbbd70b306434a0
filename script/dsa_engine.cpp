#include "script/dsa_engine.h"

#include "dungeon/maps.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"

// STUB: does nothing; no script runs
void RunDSAOnSquareFlagMessage(RN, uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
// STUB: does nothing; no script runs
void RunDSA(RN, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*) {}
// STUB: does nothing; no script runs
void RunDSAOnFloorMessage(RN, uint8_t*, int32_t, int32_t, int32_t, int32_t) {}

void SendMessageToCell(int32_t delay, int32_t action, int32_t level, int32_t x, int32_t y,
                       int32_t position) {
    if (!IsSquareOnLevel(level, x, y)) {
        WarnIllegalActuatorTarget(-1, -1, x, y);
        return;
    }
    int squareType = SquareTypeOf(*GetSquareAddress(level, x, y));
    if (squareType != SquareWall && squareType != SquareFalseWall) position = 0;
    int type = static_cast<int8_t>(d.Item562[kItem562MessageTypeTable + squareType]);
    if (type == 0) {
        WarnIllegalActuatorTarget(-1, -1, x, y);
        return;
    }
    uint8_t e[10];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, d.Time + static_cast<uint32_t>(delay), level);
    e[4] = static_cast<uint8_t>(type);
    e[5] = 0;
    e[6] = static_cast<uint8_t>(x);
    e[7] = static_cast<uint8_t>(y);
    e[8] = static_cast<uint8_t>(position);
    e[9] = static_cast<uint8_t>(action);
    AddTimer(e);
}
