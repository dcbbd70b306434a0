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

// The message area's buffers and font, built here in full until the message area lands: the
// scroll buffer and the font from game memory, the font read raw from graphics item 557, and
// every row free. (The message area's cursor is the message area's own.)
PLACEHOLDER void InitializeMessageArea() {
    d.MessageScrollBuffer = AllocateGameMemory(1120, 1);
    d.MessageFont = AllocateGameMemory(kFontBytes, 1);
    if (d.MessageFont != nullptr) ReadGraphic(557 | 0x8000, d.MessageFont, 0, 0, kFontBytes);
    for (int32_t& expiry : d.MessageRowExpiry) expiry = -1;
}
PLACEHOLDER void AllocatePointerBuffers() {}
PLACEHOLDER void LoadGraphic11() {}
PLACEHOLDER void DrawPanelGraphic13() {}
PLACEHOLDER void TAG0138ec() {}
