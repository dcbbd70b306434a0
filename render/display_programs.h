// The display-program engine: the stack machine that draws one view cell.
//
// A display program is a run of 16-bit words: a word below 60000 calls the program at that word
// index of the same array, 60000 returns, 60001-60363 are operations (constants, reads of the
// cell descriptors, arithmetic, tests, branches and drawing). The 102 built-in programs are
// chosen by cell and program type; a custom set's program block (word 0 a count n, the start
// of cell c, type t at word n + t + 8c) comes from the custom view graphics.
//
// Nothing a program holds reaches the drawing routines unchecked: cells, sides, positions,
// derived graphics, graphic numbers, door states and rectangles out of range stop the cell's run
// with a "Viewport Display Error" box, and a rectangle whose bytes do not fit its source and
// the view is not drawn.
#pragma once

#include <cstdint>

#include "render/view.h"

constexpr uint16_t kDisplayReturn = 60000;
constexpr uint16_t kFirstDisplayOpcode = 60001;
constexpr uint16_t kLastDisplayOpcode = 60363;
constexpr int kViewRectCount = 95;
constexpr int kViewRectBytes = 8;
constexpr int kStandardBitmapFirst = 1000;
constexpr int kStandardBitmapLast = 1023;
constexpr int kBuiltInProgramCount = 102;
constexpr int kProgramTypeCount = 8;
// The longest run a program may make (words read) before it is stopped as endless.
constexpr int32_t kDisplayRunWordLimit = 200000;
// The most pixels of made bitmaps and masks one run may work out before it is stopped as
// endless (four of the largest).
constexpr int64_t kDisplayRunMadePixelLimit = 4 << 20;
// The most boxes one run shows for errors it goes on after (an unknown standard bitmap or
// rectangle); later ones of the run are not shown, the fallback is still used.
constexpr int32_t kDisplayRunGoOnBoxes = 8;

// The byte offset of each view rectangle in the view tables (d.Item558); -1 for index 84.
extern const int16_t ViewRectOffsets[kViewRectCount];
// The square code of each view cell for the contents drawing, and its floor position.
extern const int8_t ViewSquareCode[kViewCellCount];
extern const int8_t FloorOrnamentPosition[kViewCellCount];

struct DisplayProgram {
    const uint16_t* words;
    int32_t wordCount;
};
// The built-in programs and the choice by cell (0-20) and program type (0-7).
extern const DisplayProgram BuiltInDisplayPrograms[kBuiltInProgramCount];
extern const uint8_t BuiltInProgramChoice[kViewCellCount][kProgramTypeCount];

// The two ring stacks: push lowers the index, then stores; pop loads, then raises it. They are
// never reset: values left by one run stay for the next.
struct DisplayStack {
    int16_t values[256];
    uint8_t index;
};
extern DisplayStack DisplayDataStack;
extern DisplayStack DisplayReturnStack;

enum DisplayRunResult : int32_t {
    kDisplayRunEnded = 0,    // the end marker was returned to
    kDisplayRunStopped = 1,  // an error ended the run
};

// Runs `program` (wordCount words) from word `start` for cell `cellIndex` of the 21 descriptors,
// the party facing `facing`.
DisplayRunResult RunDisplayProgram(const uint16_t* program, int32_t wordCount, int32_t start,
                                   const ViewportCellDescriptor* cells, int32_t cellIndex,
                                   int32_t facing);
// Runs the program of cell `cellIndex`: the custom set's block when its customSet is nonzero
// (nothing when the set has no block), else the built-in program of its program type.
DisplayRunResult RunViewCellProgram(const ViewportCellDescriptor* cells, int32_t cellIndex,
                                    int32_t facing);
// The start word of the program of (cell, type) in a custom block; -1 when the block has none.
int32_t CustomProgramStart(const uint16_t* block, int32_t wordCount, int32_t cell, int32_t type);

// Standard bitmap `index` (1000-1023; another index shows a box and answers 1018) and, when
// `bytes` is given, its size. 1001-1012 are the wall-set buffers of WallSetBitmaps, which
// DrawViewport exchanges with their mirrored copies for frames of odd square parity.
uint8_t* GetStandardBitmap(int32_t index, int32_t* bytes = nullptr);
// View rectangle `index` (0-94 but 84; another index shows a box and answers rectangle 2).
const uint8_t* GetViewRect(int32_t index);

// A "Viewport Display Error" box with the text, or with the format filled with the value.
void ReportViewportError(const char* text);
void ReportViewportErrorValue(const char* format, int32_t value);
