#include "render/extra_graphics.h"

// STUB: finds no section (null, *outSize 0), so LoadExtraSound shows "Cannot find Sound" once and
// the scripts' extra sounds stay silent
uint8_t* ReadExtraGraphicsSection(int32_t, int32_t, int32_t, int32_t* outSize, int32_t) {
    if (outSize != nullptr) *outSize = 0;
    return nullptr;
}

// STUB: 0 (the container holds no view descriptors yet)
int32_t GetViewDescriptorWord(int32_t, int32_t) {
    return 0;
}
// STUB: 0 (the container holds no view descriptors yet)
int32_t GetViewDescriptorListEntry(int32_t, int32_t) {
    return 0;
}
// STUB: no custom display programs (null, *words 0)
const uint16_t* GetCustomDisplayProgram(int32_t, int32_t* words) {
    if (words != nullptr) *words = 0;
    return nullptr;
}
// STUB: no container items (null, *size 0)
const uint8_t* GetContainerItemData(int32_t, int32_t* size) {
    if (size != nullptr) *size = 0;
    return nullptr;
}
// STUB: no container parts (null, *bytes 0)
const uint8_t* GetContainerPart(int32_t, int32_t, int32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    return nullptr;
}
// STUB: draws nothing
void MaskedBlitToView(int32_t, int32_t, int32_t) {}
// STUB: draws nothing
void DrawSpriteToView(int32_t, int32_t, int32_t) {}
// STUB: makes nothing
void CreateAffineBitmap(int32_t, int32_t, int32_t, int32_t) {}
// STUB: makes nothing
void CreateVirtualMask(int32_t, int32_t, const int32_t*, const int32_t*, int32_t, int32_t) {}
// STUB: makes nothing
void CreateVirtualAffineMask(int32_t, int32_t, const int32_t*) {}
