// The scenery of a view cell, drawn for the display programs into the view buffer (112 bytes a
// row, transparent colour 10 unless said otherwise): bitmaps and graphics at view rectangles,
// wall ornaments and texts, floor ornaments, doors and their buttons, ceiling holes and the
// teleporter field. A view rectangle is the 8-byte record of the view tables (d.Item558): a
// Rect8 (x1, x2, y1, y2), source byte width (0: nothing is drawn), source height, source x,
// source y. Nothing here draws outside the view buffer or reads outside its source: a
// rectangle that does not fit both is not drawn.
#pragma once

#include <cstdint>

#include "render/view_tables.h"

// `bitmap` holds `bitmapBytes` bytes.
void DrawViewBitmap(const uint8_t* bitmap, int32_t bitmapBytes, const uint8_t* viewRect);
void DrawViewGraphic(int32_t graphic, const uint8_t* viewRect);
void DrawMirroredViewGraphic(int32_t graphic, const uint8_t* viewRect);
// Mirrors the view work buffer (source byte width x source height of the rectangle) and draws it.
void MirrorAndDrawWork(const uint8_t* viewRect);
// Ornament `ornament` (1-based, 0 none; the level's wall-ornament count + 1 with a text RN draws
// the text) at wall position 0-12; answers 1 when a drawn ornament is an alcove.
int32_t DrawWallOrnament(int32_t ornament, int32_t position, uint16_t text, int32_t portrait,
                         int32_t textFirst);
// The floor ornament word (bit 15: also the footprints) at floor position 0-9.
void DrawFloorOrnament(int32_t ornament, int32_t position);
// Door button `button` (1-based, 0 none) in variant 0-3.
void DrawDoorButton(int32_t button, int32_t variant);
// Door record `doorIndex` in state 0-5, from the two graphics of its distance kind (by door
// style), `byteCount` bytes of which are composed in the work buffer with the ornament of
// `ornamentKind`; `firstRect` is the first of the door's ten view rectangles (75-83).
void DrawDoor(int32_t doorIndex, int32_t state, const uint16_t graphics[2], int32_t byteCount,
              int32_t ornamentKind, int32_t firstRect);
// The hole in the ceiling over view square code 3-11, under a pit of the level above (x, y).
void DrawCeilingPit(int32_t square, int32_t x, int32_t y);
// The teleporter field described by `field` (a view rectangle's bytes) at `destination`.
void DrawTeleporterField(const uint8_t* field, const uint8_t* destination);

// The rest of the scenery: placements and checks the programs and the contents share.
constexpr int kWallFontGraphic = 120;
constexpr int kWallTextLimit = 990;
constexpr int kFootprintsOrnament = 16;

// Draws the work buffer at the rectangle (door panels).
void DrawWorkRect(const uint8_t* viewRect);
// Door ornament n (1-17, 0 none) at distance kind 0-2, into the door in the work buffer.
void DrawDoorOrnament(int32_t ornament, int32_t kind);
// 1 when the 0-based wall-ornament index is one of the level's alcoves.
int32_t IsAlcoveOrnament(int32_t index);
// The bytes of the work buffer while a frame is drawn, else 0.
int32_t ViewWorkBufferBytes();
// A pointer to the view rectangle at `offset` of the view tables; null when it lies outside.
const uint8_t* ViewTableRect(int32_t offset);
// Whether the rectangle lies inside the destination and the source (of `sourceBytes`, 0 not
// known) holds what it reads from (sourceX, sourceY) at the given byte width.
bool ViewBlitFits(const uint8_t* rectangle, int32_t sourceX, int32_t sourceY,
                  int32_t sourceByteWidth, int32_t sourceBytes, int32_t destinationByteWidth,
                  int32_t destinationRows);
// The graphic and view rectangle that DrawCeilingPit uses for square 3-11; false outside.
bool CeilingPitPlacement(int32_t square, int32_t* graphic, int32_t* rectangle);
// Makes derived graphic k of `bytes` bytes unless it already holds that much; *fresh is set
// when the caller has to fill it. Null when it cannot be had.
uint8_t* DerivedGraphicOfSize(int32_t k, int32_t bytes, bool* fresh);
