/*
 * Keeps one global state block and zeroes it.
 */
#include "utility/utility_state.h"

#include <cstring>

UtilityState Utility;

void ClearUtilityState() {
    // Pointers are nulled, not freed; currentChampion becomes 0, not -1 (none).
    std::memset(&Utility, 0, sizeof Utility);
}
