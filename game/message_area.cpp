// The four-row message area and the expansion of designer texts.
#include "game/message_area.h"

#include <cstddef>
#include <cstring>

#include "game/commands.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/options.h"

MessageArea GameMessageArea;
int16_t MessageColumn = 0;
int16_t MessageRow = 0;
int32_t MessageCounter = 0;

namespace {

constexpr int32_t kNoExpiry = -1;
// Painted rows are 0 to 3, so a negative row can mark a scroll in the pending list, where it keeps
// its place between the text queued before it and the text queued after it.
constexpr int32_t kScrollRequestRow = -1;
constexpr int32_t kMessageHideCode = 21;
constexpr int32_t kPaintLengthLimit = 999;
constexpr size_t kExpandedTextStep = 20;
constexpr int kChampionNameBytes = 8;
// A text is painted 4 lines above to 1 line below its baseline.
constexpr int kGlyphLinesAbove = 4;
constexpr int kGlyphLinesBelow = 1;
// The pieces' blank continuation column after a wrap.
constexpr int16_t kWrapColumn = 2;

uint8_t* Screen() {
    return d.ScreenBuffer != nullptr ? d.ScreenBuffer : GetScreenBitmap();
}

int32_t Now() {
    return static_cast<int32_t>(d.Time);
}

// StartScroll makes this true and ClearMessageArea makes it false. While it holds,
// ServiceMessageArea neither clears rows nor paints pieces, so text queued behind a scroll waits
// until the rows have stopped moving.
bool ScrollRunning() {
    return d.MessageScrollStep >= 0 || d.MessageScrollAll != 0;
}

// One allocation holds the header and the text, with length + 1 making room for the NUL. The
// source text need not end at length, since PrintMessageText passes words from the middle of a
// line, and an empty text is valid for a scroll request. head and tail are null together, so a
// null tail means that the list is empty.
void AppendPiece(int32_t row, int32_t column, int32_t colour, int32_t id, const char* text,
                 size_t length) {
    auto* piece = static_cast<MessagePiece*>(AllocOrDie(offsetof(MessagePiece, text) + length + 1));
    piece->next = nullptr;
    piece->row = row;
    piece->column = column;
    piece->colour = colour;
    piece->messageId = id;
    std::memcpy(piece->text, text, length);
    piece->text[length] = '\0';
    MessageArea& area = GameMessageArea;
    if (area.tail != nullptr) {
        area.tail->next = piece;
    } else {
        area.head = piece;
    }
    area.tail = piece;
}

// A piece at the cursor; the cursor moves past it.
void QueuePiece(int32_t colour, int32_t id, const char* text, size_t length) {
    AppendPiece(MessageRow, MessageColumn, colour, id, text, length);
    MessageColumn = static_cast<int16_t>(MessageColumn + static_cast<int>(length));
}

// Moves the cursor down a row, or at the bottom row queues a scroll request and leaves the cursor
// there, so that the text queued next lands in the row the scroll frees. From row -1, as
// ClearMessageArea leaves it, the step leads to row 0.
void NewMessageLine(int32_t id) {
    if (MessageRow < kMessageRows - 1) {
        MessageRow = static_cast<int16_t>(MessageRow + 1);
    } else {
        AppendPiece(kScrollRequestRow, 0, 0, id, "", 0);
    }
}

// Unlinks the head and hands its ownership to the caller, who must free it. The tail is cleared
// with the last piece, otherwise AppendPiece would link new text to freed memory.
MessagePiece* TakePiece() {
    MessageArea& area = GameMessageArea;
    MessagePiece* piece = area.head;
    if (piece != nullptr) {
        area.head = piece->next;
        if (area.head == nullptr) area.tail = nullptr;
        piece->next = nullptr;
    }
    return piece;
}

// Fills one row with colour 0 across the whole screen width, the pointer hidden.
void ClearRow(int row) {
    d.ByteRectangleMode = 0;
    const int top = kMessageAreaTop + kMessageRowLines * row;
    Rect16 rectangle = {0, static_cast<int16_t>(kScreenWidth - 1), static_cast<int16_t>(top),
                        static_cast<int16_t>(top + kMessageRowLines - 1)};
    HideMouseCursor(kMessageHideCode);
    FillPlanarRectangle(Screen(), &rectangle, 0, kScreenRowBytes);
    ShowMouseCursor();
}

// Sets up a scroll and moves the rows' bookkeeping up at once, ahead of the pixels: row 1's expiry
// and message id become row 0's, and so on. The bottom row ends without an expiry but already
// belongs to the message that asked for the scroll.
void StartScroll(const MessagePiece& request) {
    if (d.MessageScrollBuffer != nullptr)
        std::memset(d.MessageScrollBuffer, 0, kMessageScrollBufferBytes);
    d.MessageScrollAll = 1;
    d.MessageScrollStep = 0;
    MessageArea& area = GameMessageArea;
    for (int i = 0; i < kMessageRows - 1; ++i) {
        d.MessageRowExpiry[i] = d.MessageRowExpiry[i + 1];
        area.RowMessageId[i] = area.RowMessageId[i + 1];
    }
    d.MessageRowExpiry[kMessageRows - 1] = kNoExpiry;
    area.RowMessageId[kMessageRows - 1] = request.messageId;
}

void PaintPiece(const MessagePiece& piece) {
    const int r = piece.row;
    HideMouseCursor(kMessageHideCode);
    PaintStringOnScreen(kMessageCharacterWidth * piece.column,
                        kMessageBaseline + kMessageRowLines * r, piece.colour, 0, piece.text, 0);
    ShowMouseCursor();
    GameMessageArea.RowMessageId[r] = piece.messageId;
    int32_t expiry = Now() + (d.PartySleeping ? kMessageSleepingTicks : kMessageDisplayTicks);
    // A row does not expire before the row above it. Painted at time 100 while awake, a row would
    // end at 170, but below a row that lasts until 800 it takes 800 as well.
    if (r > 0 && d.MessageRowExpiry[r - 1] != kNoExpiry && d.MessageRowExpiry[r - 1] >= expiry)
        expiry = d.MessageRowExpiry[r - 1];
    d.MessageRowExpiry[r] = expiry;
}

// The text buffer PrintExpandedText builds into; it grows in steps of 20 bytes.
struct ExpandedText {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};

// Capacity is rounded up to the next multiple of 20 above the length: the first character
// allocates 20 bytes and the 21st makes it 40. The data may move on growth, so no pointer into it
// may be kept across a call.
void AddCharacter(ExpandedText* text, char c) {
    if (text->length + 1 > text->capacity) {
        text->capacity = (text->length / kExpandedTextStep + 1) * kExpandedTextStep;
        text->data = static_cast<char*>(ReallocOrDie(text->data, text->capacity));
    }
    text->data[text->length++] = c;
}

void AddCharacters(ExpandedText* text, const char* characters, size_t count) {
    for (size_t i = 0; i < count; ++i) AddCharacter(text, characters[i]);
}

// The name of the champion whose action menu is open, or null.
const char* ActionChampionName(size_t* length) {
    // The action champion is numbered from 1, and a number outside 1 to 4 gives null with *length
    // left unset. The name fills up to 8 bytes and may have no NUL, so callers must use the
    // returned length.
    const int index = d.ActionChampion;
    if (index < 1 || index > 4) return nullptr;
    const char* name = ChampionAt(index - 1)->name;
    *length = strnlen(name, kChampionNameBytes);
    return name;
}

}  // namespace

MessageArea::~MessageArea() {
    while (head != nullptr) {
        MessagePiece* next = head->next;
        FreeMemory(head);
        head = next;
    }
    tail = nullptr;
}

void InitializeMessageArea() {
    MessageColumn = 0;
    MessageRow = 0;
    d.MessageScrollBuffer = AllocateGameMemory(kMessageScrollBufferBytes, 1);
    d.MessageFont = AllocateGameMemory(kFontBytes, 1);
    if (d.MessageFont != nullptr)
        ReadGraphic(kMessageFontItem | 0x8000, d.MessageFont, 0, 0, kFontBytes);
    for (int32_t& expiry : d.MessageRowExpiry) expiry = kNoExpiry;
}

void QueuePrintLine(int32_t colour, const char* text) {
    AppendPrintLineNode(&GlobalPrintLineQueue, colour, text);
}

void QueueItem562Line() {
    // The table comes from the graphics file: the text is taken only up to the table's end.
    const size_t length = strnlen(reinterpret_cast<const char*>(d.Item562), kItem562Bytes);
    char text[kItem562Bytes + 1];
    std::memcpy(text, d.Item562, length);
    text[length] = '\0';
    QueuePrintLine(0, text);
}

// Splits the text into spaces and words and queues them at the cursor, which carries over between
// calls: without a leading line feed, the text continues the row of the previous call. All pieces
// of one call share an id, by which ServiceMessageArea tells this message from newer ones.
void PrintMessageText(int32_t colour, const char* text) {
    const int width = OverlappedText != 0 ? kOverlappedRowWidth : kMessageRowWidth;
    MessageCounter = static_cast<int32_t>(static_cast<uint32_t>(MessageCounter) + 1);
    const int32_t id = MessageCounter;
    const char* p = text != nullptr ? text : "";
    while (*p != '\0') {
        if (*p == '\n') {
            // At column 0 of row 0 a line feed does nothing, so the first message after a start
            // does not leave an empty row above it.
            if (MessageColumn != 0 || MessageRow != 0) {
                MessageColumn = 0;
                NewMessageLine(id);
            }
            ++p;
        } else if (*p == ' ') {
            // A space that would start right at the row width is dropped, so a full row is not
            // followed by a stray blank.
            if (MessageColumn != width) QueuePiece(colour, id, " ", 1);
            ++p;
        } else {
            size_t length = 0;
            while (p[length] != '\0' && p[length] != ' ' && p[length] != '\n') ++length;
            const size_t kept = length < kMessageWordLimit ? length : kMessageWordLimit;
            // With a width of 25 and the cursor at 20, a word of 5 still fits, while one of 7 goes
            // to the next row at column 2. A word wraps once and is not split: if it is longer
            // than the rest of that row, it runs past the width.
            if (static_cast<int>(kept) + MessageColumn > width) {
                MessageColumn = kWrapColumn;
                NewMessageLine(id);
            }
            QueuePiece(colour, id, p, kept);
            p += length;
        }
    }
    ServiceMessageArea();
}

// Clears expired rows first, then paints from the head of the list until it is empty or a scroll
// starts. A row that expires during a scroll keeps its expiry and is cleared by a later call.
void ServiceMessageArea() {
    const bool scrolling = ScrollRunning();
    for (int r = 0; r < kMessageRows; ++r) {
        const int32_t expiry = d.MessageRowExpiry[r];
        if (expiry == kNoExpiry || expiry > Now()) continue;
        // Clearing lines that a scroll is moving would tear the moving rows.
        if (scrolling) break;
        ClearRow(r);
        d.MessageRowExpiry[r] = kNoExpiry;
    }
    MessageArea& area = GameMessageArea;
    while (!ScrollRunning() && area.head != nullptr) {
        MessagePiece* piece = area.head;
        if (piece->row < 0) {
            // The top row is kept while it still shows the newest pending message.
            if (d.MessageRowExpiry[0] != kNoExpiry && area.tail->messageId <= area.RowMessageId[0])
                break;
            StartScroll(*piece);
        } else if (piece->row < kMessageRows) {
            PaintPiece(*piece);
        }
        FreeMemory(TakePiece());
    }
}

void RescaleMessageTimes(int32_t oldVBLsPerTick, int32_t newVBLsPerTick) {
    // A tick length of -1 VBLs would divide by zero; no caller's speed gives one.
    if (oldVBLsPerTick == newVBLsPerTick || newVBLsPerTick == -1) return;
    const int64_t now = Now();
    for (int32_t& expiry : d.MessageRowExpiry) {
        if (expiry < 0) continue;
        // The formula counts a tick as its setting plus 1 VBLs, and adding newVBLsPerTick rounds a
        // positive result up. From 5 to 9, 7 ticks left are 42 VBLs, and (42 + 9) / 10 gives 5
        // ticks. The 64-bit values keep the product from overflowing.
        const int64_t remaining = expiry - now;
        const int64_t scaled =
            (remaining * (static_cast<int64_t>(oldVBLsPerTick) + 1) + newVBLsPerTick) /
            (static_cast<int64_t>(newVBLsPerTick) + 1);
        expiry = static_cast<int32_t>(now + scaled);
    }
}

// The remaining time is measured against d.Time, so this must run while d.Time still holds the old
// time. With d.Time at 1000, an expiry of 1050 rebased to 0 becomes 50.
void RebaseMessageTimes(int32_t time) {
    for (int32_t& expiry : d.MessageRowExpiry)
        if (expiry != kNoExpiry) expiry = expiry - Now() + time;
}

void ClearMessageArea() {
    ClearMessageLists();
    for (int32_t& id : GameMessageArea.RowMessageId) id = -1;
    // With row -1 even a line feed at column 0 counts as a move, and it leads to row 0. Text
    // printed next must start with a line feed, because a piece queued at row -1 would be taken
    // for a scroll request.
    MessageRow = -1;
    d.MessageScrollStep = -1;
    d.MessageScrollAll = 0;
    for (int r = 0; r < kMessageRows; ++r) ClearRow(r);
}

void ClearMessageLists() {
    while (MessagePiece* piece = TakePiece()) FreeMemory(piece);
}

void SetMessageCursor(int32_t column, int32_t row) {
    MessageColumn = ClampValue(0, column, kMessageLastColumn);
    MessageRow = ClampValue(0, row, kMessageRows - 1);
}

void PaintStringOnScreen(int32_t x, int32_t y, int32_t foreground, int32_t background,
                         const char* text, int32_t translate) {
    // The glyph's lines, from 4 above to 1 below the baseline, and at least one whole character
    // must fit on the screen, since PaintString is given no height to clip against. The length
    // limit then cuts the text at the right edge.
    if (y < kGlyphLinesAbove || y > kScreenHeight - 1 - kGlyphLinesBelow || x < 0 ||
        x > kScreenWidth - kMessageCharacterWidth)
        return;
    int32_t limit = (kScreenWidth - x) / kMessageCharacterWidth;
    if (limit > kPaintLengthLimit) limit = kPaintLengthLimit;
    PaintString(Screen(), kScreenRowBytes, x, y, foreground, background, text, limit, translate);
}

// Builds the line in a temporary buffer that starts with a line feed, so each expanded text opens
// a new row. An escape is set off by spaces, except in front when it follows a line feed: "A@NB"
// becomes "\nA \n B".
void PrintExpandedText(const char* text, int32_t colour, int32_t translate) {
    if (text == nullptr) text = "";
    if (translate != 0) text = TranslateText(text);
    if (text == nullptr) text = "";
    ExpandedText result;
    AddCharacter(&result, '\n');
    for (const char* p = text;; ++p) {
        if (*p != '@') {
            AddCharacter(&result, *p);
            if (*p == '\0') break;
            continue;
        }
        if (result.data[result.length - 1] != '\n') AddCharacter(&result, ' ');
        const char kind = p[1];
        if (kind == 'N') {
            AddCharacter(&result, '\n');
        } else if (kind == 'p') {
            size_t length = 0;
            if (const char* name = ActionChampionName(&length))
                AddCharacters(&result, name, length);
        } else {
            ReportUnreachableCode(kBadEscapeCode);
            AddCharacters(&result, "HUH???", 6);
        }
        AddCharacter(&result, ' ');
        // The loop would otherwise step over both the '@' and the NUL and go on reading behind the
        // text.
        if (kind == '\0') {
            // An escape cut off by the text's end: the text ends here.
            AddCharacter(&result, '\0');
            break;
        }
        ++p;
    }
    // The result holds its terminating NUL; more than the leading line feed means a line.
    if (result.length > 2) QueuePrintLine(colour, result.data);
    FreeMemory(result.data);
}

void ResetMessageArea() {
    ClearMessageLists();
    for (int32_t& id : GameMessageArea.RowMessageId) id = -1;
    MessageColumn = 0;
    MessageRow = 0;
    MessageCounter = 0;
}
