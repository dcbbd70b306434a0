// Placeholders until the utility is built (see docs/not-yet-built.md).
#include "utility/utility.h"

void QueueUtilityClick(int32_t, int32_t, int32_t) {}
