// The extra graphics file "QVFgraphics.dat": its sections, read on demand.
#pragma once

#include <cstdint>

// The file: "QVFg", 4 unused bytes, an i32 section count, 36-byte entries {type, id, packed
// size, unpacked size, file offset, 16 unused bytes}, then the packed sections (little-endian).
constexpr int kExtraFileHeaderBytes = 12;
constexpr int kExtraSectionEntryBytes = 36;
constexpr int kExtraSectionTypeCount = 6;
// Sections are refused above these sizes (a damaged directory never asks for gigabytes).
constexpr int32_t kMaxExtraSectionBytes = 16 * 1024 * 1024;
constexpr int32_t kMaxExtraSectionCount = 65536;
// The packed form: codes from consecutive 32-bit little-endian words, least significant bits
// first; a code that does not fit in the bits left of a word takes them as its high part and
// the low bits of the next word as its low part. Codes start at 9 bits; the code one below the
// table's size widens the codes by one bit, at most to kMaxExtraCodeWidth.
constexpr int kMaxExtraCodeWidth = 16;
constexpr int kExtraStringStackBytes = 1024;
// The fatal stop of a string that would reach kExtraStringStackBytes (ReportUnreachableCode).
constexpr int32_t kExtraStringStackFault = 47522;
// Unpacks `packed` into exactly `unpackedSize` bytes of `out`; false when the codes are damaged
// (a code beyond the next free one, a width past the maximum) or end before the output is
// complete. A string of 1024 bytes or more stops the program (kExtraStringStackFault).
bool UnpackExtraSection(const uint8_t* packed, int32_t packedSize, uint8_t* out,
                        int32_t unpackedSize);
// The section type names as messages show them.
const char* ExtraSectionTypeName(int32_t type);
// Opens "QVFgraphics.dat" on first use, or rewinds it, and proves its identity against the
// digest a game carries; the file slot, -1 when it is missing.
int16_t OpenExtraGraphicsFile();
// The file closed, the container emptied, and the identity state and one-time messages back to
// the start of a run (tests).
void ResetExtraGraphicsFile();
// The digest of the file as computed (0, 0 until computed).
void ExtraGraphicsFileDigest(uint32_t* first, uint32_t* second);
// The signature of the computed digest: the OR of the low and high halves of (first OR second),
// 1 when that is 0.
int32_t ExtraGraphicsSignature();
// The signature a loaded game carries (0 none) and whether it is to be skipped; every later
// open of the file compares the file's signature with it.
void SetStoredExtraGraphicsSignature(int32_t signature, bool skip);

// A new buffer (AllocOrDie, owned by the caller) with the unpacked section of the given type
// and id, or null when the file, the section or at least minimumSize bytes of it are missing;
// *outSize gets the unpacked size (0 when null).
uint8_t* ReadExtraGraphicsSection(int32_t type, int32_t id, int32_t minimumSize, int32_t* outSize,
                                  int32_t reportMissing);

// The custom view graphics of a dungeon: items of the graphics container (loaded on demand from
// the file's "Background Graphic" sections), the view descriptors of item 1 and the operations
// of the custom display opcodes. Every operation checks the parts and sizes it is given: a
// missing or short item or part draws and changes nothing.

// The container: entries {id, size, data} that grow by ten; an id that cannot be loaded is
// kept as an entry without data, so that the file is not asked again. Built empty before the
// program's entry and freed at exit; emptied for every new game (FreeAllGraphics).
void InitGraphicsContainer();
void DestroyGraphicsContainer();
void FreeGraphicsContainer();
// The "Design Error" messages of the virtual masks shown again (tests).
void ResetContainerMessages();
// The entry index of item `id`, loaded from the file's "Background Graphic" section when the
// container lacks it; -1 when it cannot be loaded or holds fewer than minimumSize bytes. The
// second form also remembers an id that cannot be loaded as missing.
int32_t FindContainerItem(int32_t id, int32_t minimumSize, int32_t* outSize, int32_t reportMissing);
int32_t FindContainerItemOrMark(int32_t id, int32_t minimumSize, int32_t* outSize,
                                int32_t reportMissing);
// A new item of `size` zero bytes; -1 when the id exists (held or loadable).
int32_t AddContainerItem(int32_t id, int32_t size);

// Word k (0-8) of view descriptor `descriptor` of item 1; 0 when missing.
int32_t GetViewDescriptorWord(int32_t descriptor, int32_t k);
// Entry k of the list of view descriptor `descriptor`; 0 when missing.
int32_t GetViewDescriptorListEntry(int32_t descriptor, int32_t k);
// The custom display program block of view descriptor `descriptor` as little-endian words
// (*words of them), or null (*words 0) when it has none.
const uint16_t* GetCustomDisplayProgram(int32_t descriptor, int32_t* words);
// The data of container item `id` and its size in bytes, or null (*size 0) when missing.
const uint8_t* GetContainerItemData(int32_t id, int32_t* size);
// Part `part` of directory item `id` and the bytes from it to the item's end, or null (*bytes 0)
// when the part is missing or lies outside the item.
const uint8_t* GetContainerPart(int32_t id, int32_t part, int32_t* bytes);
// Draws bitmap item `bitmap` into the view buffer through mask part `part` of item `item`.
void MaskedBlitToView(int32_t item, int32_t part, int32_t bitmap);
// Draws sprite part `part` of sprite-list item `item` at its position entry `position`.
void DrawSpriteToView(int32_t item, int32_t part, int32_t position);
// The most pixels one made bitmap or mask may have (sixteen screens): each of its pixels is
// worked out one by one, so a larger one from designer data is refused.
constexpr int64_t kMaxMadePixels = 1 << 20;
// Makes bitmap item `target` (width word and 4 + width x height / 2 bytes) as the affine image
// of bitmap item `source` by the affine record in part `part` of item `item`; nothing when the
// target exists or can be loaded. Answers the number of pixels made (0 when none).
int64_t CreateAffineBitmap(int32_t target, int32_t source, int32_t item, int32_t part);
// Makes mask part `part` of item `item` with the header {source x, source y, destination x,
// destination y, width, height} and fills it as the affine image (coefficients a-f) of mask
// part `sourcePart` of item `sourceItem`. Answers the number of pixels made (0 when none).
int64_t CreateVirtualMask(int32_t item, int32_t part, const int32_t header[6],
                          const int32_t affine[6], int32_t sourceItem, int32_t sourcePart);
// Makes part `part` of item `item` holding the twelve affine parameters (a-f, source x, source
// y, source wrap width and height, destination width and height).
void CreateVirtualAffineMask(int32_t item, int32_t part, const int32_t params[12]);
