#include "script/dsa_engine.h"

// STUB: does nothing; no script runs
void RunDSAOnSquareFlagMessage(RN, uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
// STUB: does nothing; no script runs
void RunDSA(RN, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*) {}
// STUB: does nothing; no script runs
void RunDSAOnFloorMessage(RN, uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
