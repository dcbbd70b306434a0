#include "script/hooks.h"

#include <cstring>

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
