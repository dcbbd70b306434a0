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
