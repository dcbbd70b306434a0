#include "render/view_walls.h"

#include "game/game_state.h"
#include "render/graphic_cache.h"
#include "render/planar.h"
#include "render/view.h"

namespace {

constexpr int kRectByteWidth = 4;
constexpr int kRectHeight = 5;
constexpr int kRectSourceX = 6;
constexpr int kRectSourceY = 7;
constexpr int32_t kViewTransparent = 10;

// Bytes of the source bitmap a view rectangle names (byte width x height); 0 when the byte
// width is not a whole number of 16-pixel groups.
int32_t RectSourceBytes(const uint8_t* viewRect) {
    if (viewRect[kRectByteWidth] % 8 != 0) return 0;
    return viewRect[kRectByteWidth] * viewRect[kRectHeight];
}

}  // namespace

void DrawViewBitmap(const uint8_t* bitmap, int32_t bitmapBytes, const uint8_t* viewRect) {
    if (bitmap == nullptr || viewRect == nullptr || d.ViewportBuffer == nullptr) return;
    const int32_t byteWidth = viewRect[kRectByteWidth];
    if (byteWidth == 0) return;
    if (!BlitFits(viewRect, viewRect[kRectSourceX], viewRect[kRectSourceY], byteWidth, bitmapBytes,
                  kViewportByteWidth, kViewportBufferBytes))
        return;
    BlitBitmap(bitmap, d.ViewportBuffer, viewRect, viewRect[kRectSourceX], viewRect[kRectSourceY],
               byteWidth, kViewportByteWidth, kViewTransparent);
}

void DrawViewGraphic(int32_t graphic, const uint8_t* viewRect) {
    if (viewRect == nullptr || viewRect[kRectByteWidth] == 0) return;
    const uint8_t* bitmap = GetGraphic(graphic);
    DrawViewBitmap(bitmap, GetGraphicBitmapBytes(graphic), viewRect);
}

void DrawMirroredViewGraphic(int32_t graphic, const uint8_t* viewRect) {
    if (viewRect == nullptr || viewRect[kRectByteWidth] == 0 || d.ViewWorkBuffer == nullptr) return;
    const uint8_t* bitmap = GetGraphic(graphic);
    const int32_t bytes = RectSourceBytes(viewRect);
    if (bitmap == nullptr || bytes == 0 || bytes > GetGraphicBitmapBytes(graphic) ||
        bytes > kViewWorkBufferBytes)
        return;
    CopyMirroredBitmap(bitmap, d.ViewWorkBuffer, viewRect[kRectByteWidth], viewRect[kRectHeight]);
    DrawViewBitmap(d.ViewWorkBuffer, bytes, viewRect);
}

void MirrorAndDrawWork(const uint8_t* viewRect) {
    if (viewRect == nullptr || viewRect[kRectByteWidth] == 0 || d.ViewWorkBuffer == nullptr) return;
    const int32_t bytes = RectSourceBytes(viewRect);
    if (bytes == 0 || bytes > kViewWorkBufferBytes) return;
    MirrorBitmap(d.ViewWorkBuffer, viewRect[kRectByteWidth], viewRect[kRectHeight]);
    DrawViewBitmap(d.ViewWorkBuffer, bytes, viewRect);
}

// STUB: draws nothing; answers 0 (no alcove)
int32_t DrawWallOrnament(int32_t, int32_t, uint16_t, int32_t, int32_t) {
    return 0;
}
// STUB: draws nothing
void DrawFloorOrnament(int32_t, int32_t) {}
// STUB: draws nothing; ViewClickRects stay as they are
void DrawDoorButton(int32_t, int32_t) {}
// STUB: draws nothing
void DrawDoor(int32_t, int32_t, const uint16_t*, int32_t, int32_t, int32_t) {}
// STUB: draws nothing
void DrawCeilingPit(int32_t, int32_t, int32_t) {}
// STUB: draws nothing
void DrawTeleporterField(const uint8_t*, const uint8_t*) {}
