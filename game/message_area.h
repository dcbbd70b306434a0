// The four-row message area at the bottom of the screen (lines 172 to 199, rows of 7 lines,
// 6-pixel characters) and the expansion of designer texts into it.
//
// A producer queues a whole line on the print-line queue (QueuePrintLine); the main step prints
// one queued line a pass with PrintMessageText, which breaks it into words, wraps it to the row
// width and queues the pieces on the message area's pending list; ServiceMessageArea paints the
// pending pieces into their rows, clears rows whose time is up and starts the VBL's one-line
// scroll when the bottom row is full.
#pragma once

#include <cstdint>

constexpr int kMessageRows = 4;
constexpr int kMessageAreaTop = 172;             // first screen line of row 0
constexpr int kMessageRowLines = 7;              // screen lines of one row
constexpr int kMessageBaseline = 177;            // baseline of row 0's text
constexpr int kMessageCharacterWidth = 6;        // pixels of one character
constexpr int kMessageRowWidth = 25;             // characters of a row (153 pixels / 6)
constexpr int kOverlappedRowWidth = 40;          // with the overlapped-text option (240 / 6)
constexpr int kMessageLastColumn = 52;           // the cursor's highest column
constexpr int kMessageWordLimit = 55;            // characters kept of one word
constexpr int kMessageDisplayTicks = 70;         // a row's display time
constexpr int kMessageSleepingTicks = 700;       // the same while the party sleeps
constexpr int kMessageScrollBufferBytes = 1120;  // 7 lines of 160 bytes
constexpr int kMessageFontItem = 557;
constexpr int32_t kBadEscapeCode = 109534;

// One pending piece of text: one allocation, freed when taken. Row -1 marks a scroll request.
struct MessagePiece {
    MessagePiece* next;
    int32_t row;
    int32_t column;  // characters
    int32_t colour;
    int32_t messageId;
    char text[1];  // NUL-terminated, allocated to its length
};

// The message area's own object: the pending list (appended at the tail, taken from the
// head) and the id of the message whose text was last painted in each row (-1 none).
struct MessageArea {
    MessagePiece* head = nullptr;
    MessagePiece* tail = nullptr;
    int32_t RowMessageId[kMessageRows] = {-1, -1, -1, -1};
    ~MessageArea();
};
extern MessageArea GameMessageArea;

// The cursor: the column (0..52) and row (-1..3) at which the next piece starts.
extern int16_t MessageColumn;
extern int16_t MessageRow;
// Each PrintMessageText call takes the next value as its message id.
extern int32_t MessageCounter;

// Cursor to column 0, row 0; the scroll buffer and the font from the game memory, the font
// read raw from graphics item 557; every row expiry to -1. At each main-menu and game start.
void InitializeMessageArea();

// Appends a copy of the text to the print-line queue.
void QueuePrintLine(int32_t colour, const char* text);
// Queues, in colour 0, the text that begins the item-562 group of the game tables.
void QueueItem562Line();

// Prints one line with word wrap, then services the area.
void PrintMessageText(int32_t colour, const char* text);
// Clears expired rows and paints pending pieces (once per tick and after every print).
void ServiceMessageArea();

// Keeps the rows' remaining display time in real time when the tick length changes.
void RescaleMessageTimes(int32_t oldVBLsPerTick, int32_t newVBLsPerTick);
// Re-expresses every row expiry relative to the time base `time` (after a load or a restart).
void RebaseMessageTimes(int32_t time);

// Empties the area at once: pending pieces freed, rows blank; the next line feed goes to row 0.
void ClearMessageArea();
// Frees every pending piece.
void ClearMessageLists();
// Column clamped to 0..52, row to 0..3.
void SetMessageCursor(int32_t column, int32_t row);

// Paints a text into the screen buffer (160 bytes a line) with the interface font. Text that
// would run past the right edge of the screen is cut there; a baseline outside the screen
// paints nothing.
void PaintStringOnScreen(int32_t x, int32_t y, int32_t foreground, int32_t background,
                         const char* text, int32_t translate);

// Expands the escapes of a designer or attack text ("@N" a new line, "@p" the name of the
// champion shown in the action area) and queues the result as one print line.
void PrintExpandedText(const char* text, int32_t colour, int32_t translate);

// The pending list emptied, every row free and unowned, the cursor at column 0, row 0 and the
// message counter at 0 (tests and a fresh start).
void ResetMessageArea();
