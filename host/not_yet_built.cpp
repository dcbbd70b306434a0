// Placeholders for operations of later work that the front end calls (see
// docs/not-yet-built.md). Each is a weak definition, so the owner's own definition replaces it
// once it is built.
#include "game/game_state.h"
#include "host/front_end.h"
#include "host/title.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/planar.h"

#define PLACEHOLDER __attribute__((weak))

PLACEHOLDER void AllocatePointerBuffers() {}
PLACEHOLDER void LoadGraphic11() {}
PLACEHOLDER void DrawPanelGraphic13() {}
PLACEHOLDER void TAG0138ec() {}
