#include "render/pointer.h"

// STUB: allocates nothing
void AllocatePointerBuffers() {}
// STUB: does nothing
void RestorePointerBackground() {}
// STUB: draws nothing
void DrawPointer() {}
// STUB: does nothing
void BuildPointerImage() {}
// STUB: does nothing
void BuildHeldObjectPointer(int32_t) {}
// STUB: does nothing; no event is recorded
void CancelChampionIconDrag() {}
// STUB: does nothing
void MoveChampionIcon(int32_t) {}
