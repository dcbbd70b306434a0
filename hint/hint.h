// The hint program.
#pragma once

#include <cstdint>

void QueueHintClick(int32_t x, int32_t y, int32_t count);
