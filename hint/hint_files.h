// The hint program's two data readers: the container "hqvf.dat" (the hint program's layout
// words, background picture, font and palette, in the container layout of the graphics file)
// and the expander of the compressed hint texts (LZW with 9- to 12-bit codes, then the 0x90
// run-length stage), both reading through a file request.
#pragma once

#include <cstdint>

constexpr int32_t kHintCodeTableBytes = 15009;  // 5003 16-bit prefixes, 5003 suffix bytes
constexpr int32_t kHintDecodeStackBytes = 5003;
constexpr int32_t kHintTextBufferBytes = 2240;
constexpr int32_t kHintPictureOpenFailed = 1;
constexpr int32_t kHintItemSeekFailed = 66;
constexpr int32_t kHintItemReadFailed = 67;

struct HintPictureFile {
    int16_t request;   // the file request, -1 while none
    int16_t lastItem;  // n - 1
    int32_t* offsets;  // n + 1 offsets: item i, and after the last the end of the items
};

// Opens the container (a name with its drive digit); 0, or 1 when the open or a read failed
// or the file holds no items. `copy`, when not null, receives a copy of the raw size table
// (the caller frees it with FreeHintMemory).
int32_t OpenHintPictureFile(const char* name, HintPictureFile* record, uint8_t** copy);
void CloseHintPictureFile();
// The current container's item count (0 when none is open) and the stored size of item i.
int32_t HintItemCount();
int32_t HintItemSize(int32_t index);
// Reads item `index` into destination, which holds `capacity` bytes; 0 or a failure number.
int32_t ReadHintItem(uint8_t* destination, int32_t index, int32_t capacity);
// Decodes picture item `index` into a bitmap of `capacity` bytes; the picture must be
// width x height pixels. 0 or a failure number.
int32_t ExpandHintPicture(uint8_t* bitmap, int32_t index, int32_t capacity, int32_t width,
                          int32_t height);

// Expands `length` compressed bytes read from the request's current position into output
// (at most `capacity` bytes; the rest of a longer text is dropped). Answers the bytes written,
// or -1 when not even the first code could be read.
int32_t ExpandHintText(int16_t request, int32_t length, uint8_t* output, int32_t capacity,
                       uint8_t* table, uint8_t* stack);
