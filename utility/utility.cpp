#include "utility/utility.h"

// STUB: does nothing; the utility has no button list in force
void QueueUtilityClick(int32_t, int32_t, int32_t) {}
