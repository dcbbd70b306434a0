#include "mechanics/smart_discard.h"

// STUB: does nothing; no object is discarded
void SmartDiscard(int32_t) {}
// STUB: builds no priorities; restarts the scan with SmartDiscard(1)
void InitSmartDiscardPriorities() {
    SmartDiscard(1);
}
// STUB: does nothing; the discard writes no trace
void SetSmartDiscardTraceFile(FILE*) {}
