#include "mechanics/smart_discard.h"

// STUB: does nothing; no object is discarded
void SmartDiscard(int32_t) {}
// STUB: does nothing; the discard writes no trace
void SetSmartDiscardTraceFile(FILE*) {}
