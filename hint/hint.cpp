#include "hint/hint.h"

// STUB: does nothing; the hint program has no region table in force
void QueueHintClick(int32_t, int32_t, int32_t) {}
