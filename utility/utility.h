// The new-adventure utility.
#pragma once

#include <cstdint>

void QueueUtilityClick(int32_t x, int32_t y, int32_t count);
