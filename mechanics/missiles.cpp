#include "mechanics/missiles.h"

#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/mechanics.h"
#include "runtime/bytes.h"

void DeleteMissile(RN missile, uint8_t* listHead, int32_t x, int32_t y) {
    uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr) return;
    const RN payload = ReadRN(record + 2);
    WriteRN(record + 2, RNeof);
    const bool carriesObject = payload != RNeof && payload != RNnul && !IsSpellRN(payload) &&
                               IsValidIndirectIndex(payload) && GetRecordAddress(payload) &&
                               GetRecordType(payload) != DBCloud;
    if (carriesObject) {
        SetObjectPosition(payload, GetObjectPosition(missile));
        if (listHead == nullptr) {
            MoveObject(payload, -2, 0, x, y, 0, 0);
        } else {
            const RN head = ReadRN(listHead);
            if (head == RNeof || head == RNnul) {
                WriteRN(GetRecordAddress(payload), RNeof);
                WriteRN(listHead, payload);
            } else {
                AddObjectToCell(payload, head, -1, 0);
            }
        }
    }
    FreeRecord(record);
}

void DeleteMissileTimer(RN missile) {
    const uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr) return;
    const int timer = ReadLE16(record + 6);
    if (timer < d.timerCapacity && ReadLE16(TimerEntryAddress(timer) + 6) == missile)
        DeleteTimer(timer);
}

// STUB: does nothing
void ProcessMissileTimer(uint8_t*) {}
// STUB: does nothing
void ProcessExplosionTimer(uint8_t*) {}
// STUB: does nothing
void CreateExplosion(RN, int32_t, int32_t, int32_t, int32_t, ObjectWatch*) {}
// STUB: answers 0 (the missile flies on)
int32_t MissileImpact(int32_t, int32_t, int32_t, int32_t, RN, ObjectWatch*) {
    return 0;
}
// STUB: the main direction only; draws nothing for the second choice
int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    int dx = bx - ax, dy = by - ay;
    int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (ady >= adx && dy != 0) return dy < 0 ? 0 : 2;
    return dx < 0 ? 3 : 1;
}
// STUB: positions 0-3 in plain order
void SelectPositionOrder(uint8_t* order, int32_t, int32_t, int32_t, int32_t, int32_t) {
    for (int i = 0; i < 4; ++i) order[i] = static_cast<uint8_t>(i);
}
// STUB: answers RNnul (no cloud is placed)
RN PlaceTimedCloud(int32_t, int32_t) {
    return RNnul;
}
// STUB: answers false (the door holds)
bool BashDoor(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}

bool IsInDirectionCone(int32_t direction, int32_t x, int32_t y, int32_t tx, int32_t ty) {
    int32_t forward, lateral;
    switch (direction & 3) {
        case 0:
            forward = y - ty;
            lateral = tx - x;
            break;
        case 1:
            forward = tx - x;
            lateral = ty - y;
            break;
        case 2:
            forward = ty - y;
            lateral = x - tx;
            break;
        default:
            forward = x - tx;
            lateral = y - ty;
            break;
    }
    if (lateral < 0) lateral = -lateral;
    return forward >= 0 && lateral <= forward + 1;
}
