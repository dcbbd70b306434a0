// Placeholders until the dump's printers are built (see docs/not-yet-built.md). Each is a
// weak definition, so the owner's own definition replaces it once it is built.
#include "dump/dump.h"

#define PLACEHOLDER __attribute__((weak))

