// The extra graphics file "QVFgraphics.dat": its sections, read on demand.
#pragma once

#include <cstdint>

// A new buffer (AllocOrDie, owned by the caller) with the unpacked section of the given type
// and id, or null when the file, the section or at least minimumSize bytes of it are missing;
// *outSize gets the unpacked size (0 when null).
uint8_t* ReadExtraGraphicsSection(int32_t type, int32_t id, int32_t minimumSize, int32_t* outSize,
                                  int32_t reportMissing);
