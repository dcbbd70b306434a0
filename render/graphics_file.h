// "graphics.dat": the container of every picture, interface text, game table and sound. An
// index of item sizes (big-endian, or little-endian behind the word 0x8001), then the items
// back to back, each stored as it is or compressed (LZW then run-length coding); images are
// in the Atari command coding and decode into four-plane bitmaps.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kLittleEndianIndexMark = 0x8001;
constexpr int32_t kReadWholeItem = 999999;
constexpr int32_t kLzwDecodeStackBytes = 5004;
constexpr int32_t kMaxItemBytes = 65535;

struct GraphicsIndex {
    uint16_t itemCount;
    uint16_t* compressedSizes;
    uint16_t* expandedSizes;
    uint8_t** itemData;    // expanded bytes in the working set; null when not loaded
    int16_t* decodedSlot;  // graphic-cache slot of the decoded image; -1 none
    int32_t fileLength;
    int32_t indexLength;  // bytes before item 0
    int16_t fileSlot;
    int16_t openCount;
    int16_t cachedBlock;  // number of the 1024-byte block in the block buffer; -1 none
    uint8_t* item0;       // item 0 as stored (the dialog box's background)
    uint32_t computedDigest[2];
    uint32_t storedDigest[2];
    int32_t storedSignature;
};

extern GraphicsIndex graphicsIndex;
extern int16_t ViewBufferOverwritten;

// The view buffer the reader uses as its work area (allocated by LoadGameTables).
extern uint8_t* ViewBuffer;
constexpr int32_t kViewBufferBytes = 15232;

void OpenGraphicsFile();
void ReleaseGraphicsFile();
void LoadGraphicsIndex();
// Frees the index tables and the item 0 buffer (part of FreeAllGraphics).
void FreeGraphicsIndex();
int32_t GetGraphicsItemOffset(int32_t n);
uint16_t GetGraphicsItemSize(int32_t n);
// Copies the first min(limit, compressed size) bytes of item n as stored; answers the bytes
// copied (0 for an item number out of range or a failed read).
int32_t ReadGraphicsBytes(int32_t n, uint8_t* destination, int32_t limit);
// Item n & 0x7FFF: with bit 15 its expanded bytes, else the decoded image. Never writes more
// than limit bytes into destination. Answers false when the item could not be read.
bool ReadGraphic(int32_t n, uint8_t* destination, int32_t x, int32_t y, int32_t limit);
// Expands compressed item n into destination (at most limit bytes); answers the bytes written,
// -1 when the codes are corrupt.
int32_t ExpandCompressedItem(int32_t n, uint8_t* destination, int32_t limit);
// Decodes an image item (u16 BE width, u16 BE height, command bytes) into a planar bitmap of
// the image's own width. itemLength bounds the command bytes; -1 looks the buffer up among the
// loaded items, item 0 and the last raw reads of ReadGraphic (or assumes the largest item
// size). A null destination is scratch buffer 1.
// Answers the bytes of bitmap written.
int32_t ExpandAtariGraphic(const uint8_t* item, uint8_t* destination, int32_t x, int32_t y,
                           int32_t limit, int32_t itemLength = -1);
// The block cache is forgotten (its buffer moved).
void InvalidateGraphicsBlockCache();
// The graphics file as fatal stops name it: the path it was opened from, or "graphics.dat".
std::string GraphicsFileName();
// The digest words and signature that a loaded game carries (0 when absent).
void SetStoredGraphicsIdentity(uint32_t first, uint32_t second, int32_t signature);
// Closes the file and forgets the index (tests, shutdown).
void CloseGraphicsFile();
