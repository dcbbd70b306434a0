// Placeholders until the hint program is built (see docs/not-yet-built.md).
#include "hint/hint.h"

void QueueHintClick(int32_t, int32_t, int32_t) {}
