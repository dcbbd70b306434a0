#include "script/hooks.h"

#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/square_objects.h"

namespace {
DSAParameterBlock DefaultDSAParameters;
}  // namespace

DSAParameterBlock* CurrentDSAParameters = &DefaultDSAParameters;

void InitObjectEvent(ObjectEventRecord* event) {
    std::memset(event, 0, sizeof *event);
    event->object = 0xFFFF;
}
// STUB: does nothing; no script sees the event
void CallObjectEventHook(ObjectEventRecord*) {}
// STUB: answers 1: no script handled the sound
int32_t CallSoundHook(int32_t, int32_t, const Location&) {
    return 1;
}
// STUB: does nothing; no script sees the consumption record
void CallEatDrinkHook(int32_t*) {}
// STUB: does nothing; no script sees the description
void CallDescribeHook(int32_t, int32_t, int32_t) {}

int32_t PackLocation(const Location& l) {
    return static_cast<int32_t>((static_cast<uint32_t>(l.position) << 16) |
                                (static_cast<uint32_t>(l.level) << 10) |
                                (static_cast<uint32_t>(l.x) << 5) | static_cast<uint32_t>(l.y));
}

Location UnpackLocation(uint32_t packed) {
    Location l;
    l.y = static_cast<int32_t>(packed & 31);
    l.x = static_cast<int32_t>((packed >> 5) & 31);
    l.level = static_cast<int32_t>((packed >> 10) & 63);
    l.position = static_cast<int32_t>((packed >> 16) & 3);
    return l;
}

RN FindFirstHookActuator(uint32_t key, Location* where) {
    where->level = -1;
    uint8_t* data = nullptr;
    if (FindKeyedRecord(&KeyedStore, key, &data) < 1 || data == nullptr) return RNeof;
    *where = UnpackLocation(KeyedDataWord(data, 0));
    if (where->level >= NumberOfLevels() || !IsSquareOnLevel(where->level, where->x, where->y)) {
        where->level = -1;
        return RNeof;
    }
    RN rn = FirstObjectOnSquare(where->level, where->x, where->y);
    for (int32_t steps = 0; rn != RNeof && rn != RNnul && steps < 65536;
         ++steps, rn = GetNextObject(rn)) {
        if (GetRecordType(rn) != 3) continue;
        const uint8_t* actuator = RecordOfRN(rn);
        if (actuator != nullptr && ActuatorType(actuator) == kActuatorTypeScripted) return rn;
    }
    return RNeof;
}

int32_t AdjustSkillsParameters[5];
