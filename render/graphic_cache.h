// What stays in memory of the graphics file: the working set of expanded items (packed below
// the reserve mark of game memory), the decoded images (one block per graphic in up to 1275
// slots) and the derived graphics 0-729 (scaled and mirrored copies the view draws once), and
// the game tables and interface texts read at start-up.
#pragma once

#include <cstdint>

#include "render/view_tables.h"

constexpr int kGraphicSlotCount = 1275;
constexpr int kDerivedGraphicCount = 730;
constexpr int kExpandedBlockOverhead = 16;
constexpr int kOrnamentGraphicEntries = 49;
constexpr int32_t kTextItemLimit = 2786;
constexpr int kInterfaceTexts = 199;
constexpr int32_t kWorkingSetHeadroom = 19576;
// The largest decoded image accepted (a whole screen is 32000 bytes).
constexpr int32_t kMaxImageBitmapBytes = 8 * 1024 * 1024;

// Minimum sizes of the table items: every offset the loader swaps lies inside.
constexpr int32_t kItem558MinBytes = kViewTablesBytes;  // every view table the program reads
constexpr int32_t kItem559MinBytes = 3086;
constexpr int32_t kItem560MinBytes = 1226;
constexpr int32_t kItem561MinBytes = 2004;
constexpr int32_t kItem562MinBytes = 1826;
constexpr int32_t kItem561ExtraZonesOffset = 2004;
constexpr int32_t kItem559MonsterDescriptors = 676;
constexpr int32_t kItem559ObjectInfo = 1958;
constexpr int32_t kItem559DirectionY = 3070;
constexpr int32_t kItem559DirectionX = 3078;
constexpr int32_t kItem561ExtraZonesBytes = 48;

struct OrnamentGraphic {
    uint16_t graphic;
    uint16_t coordinateSet;
};
extern OrnamentGraphic OrnamentGraphicTable[kOrnamentGraphicEntries];

// The view's fixed bitmaps (allocated by LoadGameTables).
extern uint8_t* CeilingBitmap;
extern uint8_t* FloorBitmap;
extern uint8_t* WallSetBitmaps[15];
extern const int32_t kWallSetBitmapBytes[15];
extern uint8_t* ViewBufferRow29;
extern uint8_t* ViewBufferRow66;
// Pointers the loader keeps for the view: view-table blocks at 1518 and 1502, and item 562's
// 16-byte block at 1674 (twice).
extern uint8_t* ViewTableBlocks[2];
extern uint8_t* InterfaceBlock1674[2];
// The 128-byte buffer LoadTextStrings gives the game record.
extern uint8_t* TextWorkBuffer;

bool GraphicSlotTableExists();
void CreateGraphicSlotTables();
void FreeAllGraphics();
// Frees the decoded images and the items read outside the working set: they belong to the
// index being freed (FreeGraphicsIndex calls it).
void ForgetDecodedGraphics();

// A graphic that cannot be had (a number the file lacks, an item too short to be an image, all
// slots used) stops the program; the caller then gets a blank bitmap of a whole screen's size
// to finish its step with, never null (null only without a slot table).
uint8_t* GetGraphic(int32_t id, int32_t minimumByteWidth = 0, int32_t minimumHeight = 0);
// Whether the graphics file holds graphic `id` as an image (GetGraphic of it cannot stop the
// program): the panels draw the pictures the file holds and leave out the others.
bool HasImageGraphic(int32_t id);
// Bytes of the decoded bitmap of graphic `id` (after GetGraphic); 0 when it is not decoded.
int32_t GetGraphicBitmapBytes(int32_t id);
int32_t FreeGraphic(int32_t id);
// The pixel width and rows a graphic item names (0, 0 when the file lacks it).
void GetGraphicDimensions(int32_t id, int32_t* width, int32_t* height);
int32_t EnsureExpandedGraphic(int32_t k);
// The bitmap of derived graphic k; the blank bitmap when k has no slot.
uint8_t* GetExpandedGraphic(int32_t k);
// Bytes of the bitmap of derived graphic k; 0 when k has no slot.
int32_t GetExpandedGraphicBytes(int32_t k);
void SetDerivedGraphicSize(int32_t k, int32_t size);
void SetDerivedGraphicSlot(int32_t k, int32_t slot);
int32_t GetDerivedGraphicSize(int32_t k);
int32_t GetDerivedGraphicSlot(int32_t k);
int32_t ScaledGraphicSize(int32_t byteWidth, int32_t height, int32_t scale);
// The slot's block (header included), or null.
uint8_t* GetGraphicSlotBlock(int32_t slot);

void LoadGameTables();
void LoadTextStrings();
void LoadGraphicsItems(uint16_t* list, int32_t count);
