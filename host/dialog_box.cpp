// The game dialog box: routine 5 draws it into the view buffer and onto the screen, routine
// 62 waits for a button, animates the pressed button and answers the choice.
#include "host/dialog_box.h"

#include <cstring>
#include <string>

#include "game/commands.h"
#include "game/game_state.h"
#include "host/dispatcher.h"
#include "host/presentation.h"
#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"

namespace {

// The picture is 224 pixels wide at four bits a pixel, so a line takes 112 bytes. The screen
// rectangle below is inclusive and has exactly the picture's size: 270 - 47 + 1 = 224 columns and
// 168 - 33 + 1 = 136 rows. A change to one of these sizes has to be made in the others too.
constexpr int kDialogByteWidth = 112;
constexpr int kDialogScreenX1 = 47;
constexpr int kDialogScreenX2 = 270;
constexpr int kDialogScreenY1 = 33;
constexpr int kDialogScreenY2 = 168;
constexpr int kEnterKey = 13;

// The steps of both routines, each named for the callee it follows.
enum ShowDialogState : int32_t {
    // A step is stored before the routine calls another one and returns; the next entry switches
    // on it to carry on where it stopped. The state therefore has to be set before the call, not
    // after it.
    kShowDialogStart = 0,
    kShowDialogVBLWaited = 1,  // after the VBL that sets the palette
    kShowDialogDarkFaded = 2,  // after the fade to dark
    kShowDialogFaded = 3,      // after the fade back to the screen palette
};
enum WaitChoiceState : int32_t {
    kWaitChoiceStart = 0,
    kWaitChoiceVBLWaited = 1,     // after a VBL: looks for the choice
    kWaitChoiceAreaSaved = 2,     // after the VBL that follows the choice: the raised frame
    kWaitChoiceRaisedShown = 3,   // after the raised frame's wait: the pressed frame
    kWaitChoicePressedShown = 4,  // after the pressed frame's wait
    kWaitChoiceCommandsRun = 5,   // after the dispatcher
    kWaitChoiceSaved = 6,         // after a save asked for while the box waits
};

// Both states live outside the routines because these return in the middle of their work. There is
// one of each, so a second dialog cannot run its steps while the first is unfinished.
int32_t showState = kShowDialogStart;
int32_t waitState = kWaitChoiceStart;
// Scratch space for PaintMessage; the next split message overwrites both lines.
char lineBuffer1[kDialogLineBufferBytes];
char lineBuffer2[kDialogLineBufferBytes];
// The game's input lists while the dialog's own are in force, in the order primary zones,
// secondary zones, primary keys, secondary keys. FinishWait relies on the same order.
const uint8_t* savedLists[4] = {nullptr, nullptr, nullptr, nullptr};
DialogFrameArea savedArea = {0, 0, 0, 0};
// True from a successful save until FinishWait. It says two things at once: savedArea and the view
// buffer hold pixels to put back, and the mouse cursor is still hidden and is owed one
// ShowMouseCursor.
bool areaSaved = false;
int32_t frameRect[4] = {0, 0, 0, 0};  // R: x1, x2, y1, y2

uint8_t* ViewBitmap() {
    return d.ViewportBuffer;
}

// The view buffer reaches the screen at the dialog's place (x 47..270, y 33..168).
void BlitToScreenFromView(const uint8_t* view, const void* rect) {
    d.ByteRectangleMode = 0;
    BlitBitmap(view, GetScreenBitmap(), rect, 0, 0, kDialogByteWidth, kScreenRowBytes, -1);
}

// Both ends are inclusive. The fields are int so that sums and differences can be checked before
// they are narrowed to the 16-bit Rect16.
struct Rect {
    int x1, x2, y1, y2;
};

// The four values are little-endian 16-bit words in the order x1, x2, y1, y2. The signed cast
// keeps a negative coordinate negative, so that RectInside refuses it instead of seeing a large
// positive number.
Rect ReadRect16(const uint8_t* at) {
    return Rect{static_cast<int16_t>(ReadLE16(at)), static_cast<int16_t>(ReadLE16(at + 2)),
                static_cast<int16_t>(ReadLE16(at + 4)), static_cast<int16_t>(ReadLE16(at + 6))};
}

// Besides the bounds this demands ordered ends, so an inverted rectangle is refused as well.
bool RectInside(const Rect& r, int width, int height) {
    return r.x1 >= 0 && r.x1 <= r.x2 && r.x2 < width && r.y1 >= 0 && r.y1 <= r.y2 && r.y2 < height;
}

// Copies a part of the view buffer (from sourceX, sourceY) into `destination` at `r` when
// both the source part and the rectangle lie inside their bitmaps.
void CopyViewPart(uint8_t* destination, int destinationByteWidth, int destinationHeight,
                  const Rect& r, int sourceX, int sourceY, const uint8_t* source,
                  int sourceByteWidth, int sourceHeight) {
    // A byte holds two pixels' worth of the four planes, hence the doubled byte width: 112 bytes
    // give a limit of 224 pixels.
    if (!RectInside(r, destinationByteWidth * 2, destinationHeight)) return;
    // The source part takes its size from the destination rectangle. If either part would leave
    // its bitmap the whole copy is dropped; nothing is clipped.
    Rect from{sourceX, sourceX + (r.x2 - r.x1), sourceY, sourceY + (r.y2 - r.y1)};
    if (!RectInside(from, sourceByteWidth * 2, sourceHeight)) return;
    Rect16 rect{static_cast<int16_t>(r.x1), static_cast<int16_t>(r.x2), static_cast<int16_t>(r.y1),
                static_cast<int16_t>(r.y2)};
    d.ByteRectangleMode = 0;
    BlitBitmap(source, destination, &rect, sourceX, sourceY, sourceByteWidth, destinationByteWidth,
               -1);
}

// Paints a text into a bitmap, leaving out what would not fit.
void PaintInside(uint8_t* bitmap, int byteWidth, int height, int x, int y, int foreground,
                 int background, const char* text) {
    // Across, the text loses whole glyphs at either end; down, it is all or nothing, painted only
    // when rows y - 4 to y + 1 are inside the bitmap.
    if (bitmap == nullptr || text == nullptr) return;
    int length = static_cast<int>(std::strlen(text));
    int skip = 0;
    if (x < 0) {
        // Rounded up, so that a glyph cut by the left edge is skipped whole. With x = -7 the sum
        // is 12 / 6 = 2 glyphs, and x becomes 5, where the third glyph would have stood.
        skip = (-x + 5) / 6;
        x += 6 * skip;
    }
    if (skip >= length || y < 4 || y + 1 >= height) return;
    // Glyph i covers x + 6i .. x + 6i + 4 (a cell that crosses a group boundary writes both
    // groups, both then inside the line): as many glyphs as end inside the line.
    int room = x + 5 <= byteWidth * 2 ? (byteWidth * 2 - 5 - x) / 6 + 1 : 0;
    // Worked example for the room: at x = 200 in a 224-pixel line, (224 - 5 - 200) / 6 + 1 = 4
    // glyphs, the last covering 218 to 222. The test before the division matters because a small
    // negative quotient would truncate to 0 and still yield one glyph.
    int count = length - skip;
    if (count > room) count = room;
    if (count <= 0) return;
    PaintString(bitmap, byteWidth, x, y, foreground, background, text + skip, count, 0);
}

// Paints one message centred and moves *y to the next free line, 8 rows for each line painted. A
// null text leaves *y alone, so the second message then takes the first one's place.
void PaintMessage(const char* text, int colour, int* y) {
    if (text == nullptr) return;
    uint8_t* view = ViewBitmap();
    if (SplitLongLine(text, lineBuffer1, lineBuffer2)) {
        // Colour 11 marks the first message. Split in two it starts at 21 instead of 29, so its
        // lines stand at 21 and 29 and the second message starts at 37, just as after an unsplit
        // first message.
        if (colour == 11) *y = 21;
        // Glyphs are 6 pixels apart, so 3 pixels a character is half the text's width: 20
        // characters start at 113 - 60 = 53.
        PaintInside(view, kDialogByteWidth, kDialogPictureHeight,
                    113 - 3 * static_cast<int>(std::strlen(lineBuffer1)), *y, colour, 5,
                    lineBuffer1);
        *y += 8;
        PaintInside(view, kDialogByteWidth, kDialogPictureHeight,
                    113 - 3 * static_cast<int>(std::strlen(lineBuffer2)), *y, colour, 5,
                    lineBuffer2);
    } else {
        PaintInside(view, kDialogByteWidth, kDialogPictureHeight,
                    113 - 3 * static_cast<int>(std::strlen(text)), *y, colour, 5, text);
    }
    *y += 8;
}

void DecodeDialogPicture() {
    uint8_t* view = ViewBitmap();
    if (view == nullptr) return;
    SetScratchBuffers(reinterpret_cast<intptr_t>(GetScreenBitmap()),
                      reinterpret_cast<intptr_t>(GetScreenBitmap()));
    // Item 0 is expanded from memory when it is already loaded and read through ReadGraphic
    // otherwise. Either way it replaces what the view buffer held.
    if (graphicsIndex.item0 != nullptr)
        ExpandAtariGraphic(graphicsIndex.item0, view, 0, 0, kViewBufferBytes);
    else
        ReadGraphic(0, view, 0, 0, kViewBufferBytes);
    // Painted after the decoding, which would otherwise cover it.
    PaintInside(view, kDialogByteWidth, kDialogPictureHeight, 192, 7, 2, 1, "V2.0");
}

void DrawButtonsAndTexts(const FrameWord* args, int buttons) {
    const char* text1 = reinterpret_cast<const char*>(args[0]);
    const char* text2 = reinterpret_cast<const char*>(args[1]);
    const char* label[4];
    for (int i = 0; i < 4; ++i) label[i] = reinterpret_cast<const char*>(args[2 + i]);
    // This comes before the view buffer test, so a requested clear happens even when there is no
    // buffer to draw the dialog in.
    if (args[7] != 0) std::memset(GetScreenBitmap(), 0, kScreenBytes);
    d.ByteRectangleMode = 0;
    uint8_t* view = ViewBitmap();
    if (view == nullptr) return;
    const uint8_t* layout = d.Item561;
    switch (buttons) {
        case 1: {
            Rect first = ReadRect16(layout + kDialogOneButtonRect);
            Rect target = ReadRect16(layout + kDialogOneButtonTargetRect);
            // The width x2 + 1 is rounded up to whole 16-pixel groups of 8 bytes: x2 = 100 gives
            // 116 / 16 = 7 groups, 56 bytes a line.
            int byteWidth = ((first.x2 + 1 + 15) / 16) * 8;
            if (RectInside(first, kDialogPictureWidth, kDialogPictureHeight) &&
                byteWidth * (first.y2 + 1) <= kDialogOneButtonBlockBytes &&
                RectInside(target, kDialogPictureWidth, kDialogPictureHeight) &&
                gameMemory.free >= kDialogOneButtonBlockBytes + 12) {
                uint8_t* block = AllocateGameMemory(kDialogOneButtonBlockBytes, 0);
                if (block == nullptr) return;
                // The graphic is lifted from the view buffer at (0, 14) into the block at the
                // position of the first rectangle, not at the block's origin.
                CopyViewPart(block, byteWidth, first.y2 + 1, first, 0, 14, view, kDialogByteWidth,
                             kDialogPictureHeight);
                Rect16 rect{static_cast<int16_t>(target.x1), static_cast<int16_t>(target.x2),
                            static_cast<int16_t>(target.y1), static_cast<int16_t>(target.y2)};
                // BlitIntoViewBuffer reads from the block's origin, so the target may be no wider
                // or taller than the block's filled size; otherwise the blit would read past it.
                if (target.x2 - target.x1 <= first.x2 && target.y2 - target.y1 <= first.y2)
                    BlitIntoViewBuffer(block, &rect, byteWidth, -1);
                // The size must equal the one allocated above. It is released whether or not the
                // blit took place.
                ReleaseGameMemory(kDialogOneButtonBlockBytes);
            }
            DrawCenteredLabel(view, label[0], 112, 114);
            break;
        }
        // The button graphic is copied within the view buffer before the labels are painted, so
        // the labels end up on top of it.
        case 2:
            CopyViewPart(view, kDialogByteWidth, kDialogPictureHeight,
                         ReadRect16(layout + kDialogTwoButtonRect), 102, 52, view, kDialogByteWidth,
                         kDialogPictureHeight);
            DrawCenteredLabel(view, label[0], 112, 77);
            DrawCenteredLabel(view, label[1], 112, 114);
            break;
        // Three buttons need no graphic moved: the labels go straight onto the decoded picture,
        // one above and two below.
        case 3:
            DrawCenteredLabel(view, label[0], 112, 77);
            DrawCenteredLabel(view, label[1], 59, 114);
            DrawCenteredLabel(view, label[2], 166, 114);
            break;
        // CountButtons answers 1 to 4, so this is the four-button layout, in two rows of two.
        default:
            CopyViewPart(view, kDialogByteWidth, kDialogPictureHeight,
                         ReadRect16(layout + kDialogFourButtonRect), 102, 99, view,
                         kDialogByteWidth, kDialogPictureHeight);
            DrawCenteredLabel(view, label[0], 59, 77);
            DrawCenteredLabel(view, label[1], 166, 77);
            DrawCenteredLabel(view, label[2], 59, 114);
            DrawCenteredLabel(view, label[3], 166, 114);
            break;
    }
    int y = 29;
    PaintMessage(text1, 11, &y);
    PaintMessage(text2, 9, &y);
}

// The first label counts even when it is null. The number of labels given, not their positions,
// picks the layout, so a gap among labels 2 to 4 would select a layout with an unlabelled button.
int CountButtons(const FrameWord* args) {
    int buttons = 1;
    if (args[3] != 0) ++buttons;
    if (args[4] != 0) ++buttons;
    if (args[5] != 0) ++buttons;
    return buttons;
}

// The step goes back to the start before the return, so the next dialog begins afresh. The
// background flag is set because the dialog picture has replaced the view buffer's contents.
void FinishShow() {
    showState = kShowDialogStart;
    d.ViewBackgroundNeeded = 1;
    ReturnFromRoutine();
}

// Step 8: the display mode, then the fade back to the screen palette when asked for.
void ShowDisplayStep(const FrameWord* args) {
    DisplayMode = args[7] != 0 ? kDisplayModeDialogOnClearScreen : kDisplayModeDialogOverScreen;
    // The step is stored first, since the fade may run over several entries. When no fade routine
    // is bound the call answers false and the dialog finishes at once; FinishShow then resets the
    // step.
    if (args[8] != 0) {
        showState = kShowDialogFaded;
        if (CallRoutine1IfBound(kPaletteFadeStepRoutine,
                                reinterpret_cast<FrameWord>(d.MainPalette)))
            return;
    }
    FinishShow();
}

void ShowDrawStep(const FrameWord* args) {
    DrawButtonsAndTexts(args, CountButtons(args));
    // With drawNow the picture is copied to the screen here and the display step follows directly.
    // Otherwise a palette is requested and the display step waits for the next VBL.
    if (args[6] != 0) {
        // The cursor is hidden around the copy so that its image and the new pixels do not get
        // mixed up. The hide and show calls must stay paired.
        HideMouseCursor(43);
        Rect16 rect{kDialogScreenX1, kDialogScreenX2, kDialogScreenY1, kDialogScreenY2};
        if (ViewBitmap() != nullptr) BlitToScreenFromView(ViewBitmap(), &rect);
        ShowMouseCursor();
        ShowDisplayStep(args);
        return;
    }
    RequestPalette(0);
    showState = kShowDialogVBLWaited;
    CallRoutine(kWaitOneVBLRoutine);
}

// A line is a filled rectangle with inclusive ends, one pixel thick for the frames. Clipping is
// needed because a frame reaches beyond its zone and may cross the screen edge; a line wholly
// outside draws nothing.
void ClippedLine(uint8_t* screen, int x1, int x2, int y1, int y2, int colour) {
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > kScreenWidth - 1) x2 = kScreenWidth - 1;
    if (y2 > kScreenHeight - 1) y2 = kScreenHeight - 1;
    if (x1 > x2 || y1 > y2) return;
    Rect16 rect{static_cast<int16_t>(x1), static_cast<int16_t>(x2), static_cast<int16_t>(y1),
                static_cast<int16_t>(y2)};
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(screen, &rect, static_cast<uint16_t>(colour), kScreenRowBytes);
}

// The saved area is kept in whole 16-pixel groups of the screen, 160 bytes a line, at the
// start of the view buffer.
bool SaveFrameArea(const DialogFrameArea& area) {
    uint8_t* view = ViewBitmap();
    int rows = area.y2 - area.y1 + 1;
    // The rows are packed from the top of the view buffer at the screen's row size, not the
    // dialog's 112 bytes, so the picture there is lost. An area too tall for the buffer is refused
    // before anything is copied.
    if (view == nullptr || rows * kScreenRowBytes > kViewBufferBytes) return false;
    // Planar pixels share 16-pixel groups of 8 bytes, so whole groups are copied. For x 50 to 100,
    // first is 24 and last is 56: 32 bytes a row, covering pixels 48 to 111. The area must already
    // be cut to the screen, as the copy checks nothing.
    int first = (area.x1 / 16) * 8, last = (area.x2 / 16) * 8 + 8;
    const uint8_t* screen = GetScreenBitmap();
    for (int r = 0; r < rows; ++r)
        std::memcpy(view + r * kScreenRowBytes + first,
                    screen + (area.y1 + r) * kScreenRowBytes + first,
                    static_cast<size_t>(last - first));
    return true;
}

// Must use the same offsets as SaveFrameArea, and the view buffer must not be written between the
// two. Whole groups come back, so other drawing done in them meanwhile is undone too.
void RestoreFrameArea(const DialogFrameArea& area) {
    const uint8_t* view = ViewBitmap();
    if (view == nullptr) return;
    int rows = area.y2 - area.y1 + 1;
    int first = (area.x1 / 16) * 8, last = (area.x2 / 16) * 8 + 8;
    uint8_t* screen = GetScreenBitmap();
    for (int r = 0; r < rows; ++r)
        std::memcpy(screen + (area.y1 + r) * kScreenRowBytes + first,
                    view + r * kScreenRowBytes + first, static_cast<size_t>(last - first));
}

// Colour 5 on the top and left edges and colour 0 on the bottom and right ones make the button
// look raised.
void DrawRaisedFrame() {
    uint8_t* s = GetScreenBitmap();
    int x1 = frameRect[0], x2 = frameRect[1], y1 = frameRect[2], y2 = frameRect[3];
    ClippedLine(s, x1, x2, y1, y1, 5);
    ClippedLine(s, x1, x1, y1, y2 - 1, 5);
    ClippedLine(s, x1 - 2, x2, y2 - 1, y2 - 1, 0);
    ClippedLine(s, x2, x2, y1, y2, 0);
}

// Drawn over the raised frame without restoring first. Its outermost lines are at x2 + 3 and y2 +
// 2; moving a line further out means widening DialogFrameAreaOf, or traces would stay on the
// screen.
void DrawPressedFrame() {
    uint8_t* s = GetScreenBitmap();
    int x1 = frameRect[0], x2 = frameRect[1], y1 = frameRect[2], y2 = frameRect[3];
    ClippedLine(s, x1, x2 - 2, y1 + 1, y1 + 1, 5);
    ClippedLine(s, x1 + 1, x1 + 1, y1, y2 - 1, 5);
    ClippedLine(s, x2 - 1, x2 - 1, y1, y2, 0);
    ClippedLine(s, x1 + 1, x2, y2 - 2, y2 - 2, 0);
    ClippedLine(s, x1 - 1, x2 + 2, y2 + 2, y2 + 2, 13);
    ClippedLine(s, x2 + 3, x2 + 3, y1, y2 + 2, 13);
}

// An unattended run logs every game dialog, so that its events file shows what the player
// was asked.
void LogDialog(const FrameWord* args) {
    static const char* const kNames[6] = {"text",    "text2",   "button1",
                                          "button2", "button3", "button4"};
    std::string line = "game-dialog";
    for (int i = 0; i < 6; ++i) {
        const char* text = reinterpret_cast<const char*>(args[i]);
        if (text != nullptr) line += std::string(" ") + kNames[i] + "=" + PlatformQuoteText(text);
    }
    PlatformLogEvent(line);
}

// The pixels go back before the cursor is shown, otherwise the restore would paint over it. Input
// still queued is flushed so that it does not reach the game after the dialog, and the step is
// reset before the answer is returned.
void FinishWait() {
    if (areaSaved) RestoreFrameArea(savedArea);
    if (areaSaved) ShowMouseCursor();
    areaSaved = false;
    d.PrimaryZoneList = savedLists[0];
    d.SecondaryZoneList = savedLists[1];
    d.PrimaryKeyList = savedLists[2];
    d.SecondaryKeyList = savedLists[3];
    FlushInputQueue();
    waitState = kWaitChoiceStart;
    PlatformLogEvent("game-dialog choice=" + std::to_string(d.DialogChoice));
    ReturnShort(d.DialogChoice);
}

// A button was chosen: note its frame and save what the frame will cover.
void StartButtonAnimation(const FrameWord* args) {
    d.ByteRectangleMode = 0;
    areaSaved = false;
    int buttons = static_cast<int>(args[0]);
    const uint8_t* list = d.PrimaryZoneList;
    int choice = d.DialogChoice;
    // The choice is an index into the zone list, so it has to lie within both the button count and
    // the four possible buttons. Without a usable zone the animation is skipped, but the choice is
    // still answered.
    if (list != nullptr && choice >= 1 && choice <= buttons && choice <= 4) {
        const uint8_t* zone = list + kMouseZoneBytes * (choice - 1);
        int xMin = static_cast<int16_t>(ReadLE16(zone + kMouseZoneXMin));
        int xEnd = static_cast<int16_t>(ReadLE16(zone + kMouseZoneXEnd));
        int yMin = static_cast<int16_t>(ReadLE16(zone + kMouseZoneYMin));
        int yEnd = static_cast<int16_t>(ReadLE16(zone + kMouseZoneYEnd));
        // The frame stands a little outside the zone: x 100 to 150 and y 60 to 80 give a frame of
        // 97 to 153 by 57 to 84. It is left unclipped, because ClippedLine cuts each line.
        frameRect[0] = xMin - 3;
        frameRect[1] = xEnd + 3;
        frameRect[2] = yMin - 3;
        frameRect[3] = yEnd + 4;
        if (DialogFrameAreaOf(xMin, xEnd, yMin, yEnd, &savedArea)) {
            // Hidden before the save, or the cursor's image would be stored with the screen pixels
            // and painted back later.
            HideMouseCursor(41);
            d.ViewBackgroundNeeded = 1;
            areaSaved = SaveFrameArea(savedArea);
            // FinishWait shows the cursor only for a saved area, so a failed save has to undo the
            // hiding here.
            if (!areaSaved) ShowMouseCursor();
        }
    }
    if (!areaSaved) {
        FinishWait();
        return;
    }
    waitState = kWaitChoiceAreaSaved;
    CallRoutine(kWaitOneVBLRoutine);
}

}  // namespace

bool SplitLongLine(const char* text, char* line1, char* line2) {
    if (text == nullptr) return false;
    size_t length = std::strlen(text);
    if (length < static_cast<size_t>(kDialogSplitLength)) return false;
    // Leaves one byte of the 56 for the terminating zero.
    if (length > kDialogLineBufferBytes - 1) length = kDialogLineBufferBytes - 1;
    std::memcpy(line1, text, length);
    line1[length] = 0;
    // The search starts at the middle and runs right only. In a 40-character text with blanks at
    // 15 and 23 it starts at 20 and stops at 23: line1 gets 23 characters, line2 the 16 after the
    // blank.
    size_t split = length / 2;
    while (split < length && line1[split] != ' ') ++split;
    // With no blank from the middle on, split reaches the end: line1 keeps the whole text and
    // line2 stays empty, yet the answer is still true.
    line2[0] = 0;
    if (split < length) {
        std::memcpy(line2, line1 + split + 1, length - split - 1);
        line2[length - split - 1] = 0;
    }
    line1[split] = 0;
    return true;
}

// A three-letter label centred on 112 starts at 112 - 9 = 103.
void DrawCenteredLabel(uint8_t* bitmap, const char* text, int32_t centreX, int32_t y) {
    if (text == nullptr) return;
    PaintInside(bitmap, kDialogByteWidth, kDialogPictureHeight,
                centreX - 3 * static_cast<int32_t>(std::strlen(text)), y, 9, 5, text);
}

void BlitIntoViewBuffer(const uint8_t* bitmap, const void* rectangle, int32_t sourceByteWidth,
                        int32_t transparentColour) {
    if (ViewBitmap() == nullptr) return;
    d.ByteRectangleMode = 0;
    BlitBitmap(bitmap, ViewBitmap(), rectangle, 0, 0, sourceByteWidth, kDialogByteWidth,
               transparentColour);
}

bool DialogFrameAreaOf(int32_t xMin, int32_t xEnd, int32_t yMin, int32_t yEnd,
                       DialogFrameArea* area) {
    // R grown from the zone; the frame lines reach from R.x1 - 2 to R.x2 + 3 and from R.y1 to
    // R.y2 + 2. The area saved covers them all (and the row below, as the box always did).
    int32_t x1 = xMin - 3 - 2, x2 = xEnd + 3 + 3, y1 = yMin - 3, y2 = yEnd + 4 + 3;
    // A zone of x 100 to 150 and y 60 to 80 gives an area of 95 to 156 by 57 to 87 before the cut.
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > kScreenWidth - 1) x2 = kScreenWidth - 1;
    if (y2 > kScreenHeight - 1) y2 = kScreenHeight - 1;
    // After the cut, inverted ends mean that nothing of the area is on the screen; *area is then
    // left unwritten.
    if (x1 > x2 || y1 > y2) return false;
    *area = DialogFrameArea{x1, x2, y1, y2};
    return true;
}

// Runs as a chain of steps: fade to dark if asked for, draw, wait for a VBL unless drawn at once,
// set the display mode, fade back. Each entry needs the same args, because later steps read them
// again.
void ShowDialogBox(const FrameWord* args) {
    switch (showState) {
        case kShowDialogStart:
            // Logging and decoding belong to the start step alone, so they happen once for a
            // dialog however often the routine is entered.
            LogDialog(args);
            DecodeDialogPicture();
            // The fade to dark comes before any drawing. With no fade routine bound, the drawing
            // follows in the same entry.
            if (args[8] != 0) {
                showState = kShowDialogDarkFaded;
                if (CallRoutine1IfBound(kPaletteFadeStepRoutine,
                                        reinterpret_cast<FrameWord>(d.DarkPalette)))
                    return;
            }
            ShowDrawStep(args);
            return;
        case kShowDialogDarkFaded:
            ShowDrawStep(args);
            return;
        case kShowDialogVBLWaited:
            ShowDisplayStep(args);
            return;
        default:
            FinishShow();
            return;
    }
}

// Loops through the dispatcher, an optional save and a VBL until DialogChoice is set, then
// animates the button and finishes. DialogChoice may be set from outside while the routine waits,
// which is why it is tested after each VBL.
void WaitForDialogChoice(const FrameWord* args) {
    switch (waitState) {
        case kWaitChoiceStart: {
            savedLists[0] = d.PrimaryZoneList;
            savedLists[1] = d.SecondaryZoneList;
            savedLists[2] = d.PrimaryKeyList;
            savedLists[3] = d.SecondaryKeyList;
            // Only the dialog's own zones stay active, so the game's zones and keys cannot respond
            // while the box waits.
            d.SecondaryZoneList = nullptr;
            d.PrimaryKeyList = nullptr;
            d.SecondaryKeyList = nullptr;
            int buttons = static_cast<int>(args[0]);
            int style = static_cast<int>(args[1]);
            // The table holds two styles of four button counts: style 1 with three buttons is
            // entry 4 + 3 - 1 = 6. An entry outside 0 to 7 gives no zones.
            int entry = 4 * style + buttons - 1;
            d.PrimaryZoneList = entry >= 0 && entry < 8 ? d.DialogZoneLists[entry] : nullptr;
            d.DialogChoice = kNoDialogChoice;
            waitState = kWaitChoiceCommandsRun;
            CallRoutine1(kProcessCommandQueueRoutine, 0);
            return;
        }
        case kWaitChoiceCommandsRun:
            // As long as bit 0 of the dispatcher's result is set it is run again at once, and
            // neither a save nor the VBL wait comes in between.
            if (ResultInt() & 1) {
                CallRoutine1(kProcessCommandQueueRoutine, 0);
                return;
            }
            if (SaveRequest) {
                waitState = kWaitChoiceSaved;
                // When no save routine is bound, the wait goes on directly with the VBL.
                if (CallRoutineIfBound(kSaveCurrentGameRoutine)) return;
            }
            waitState = kWaitChoiceVBLWaited;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kWaitChoiceSaved:
            waitState = kWaitChoiceVBLWaited;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kWaitChoiceVBLWaited: {
            // A scripted answer of an unattended run chooses a button as a tap would.
            int scripted = 0;
            // The script is consulted only while no choice exists, so no answer is used up on a
            // choice already made. An answer outside the button range is taken but has no effect.
            if (d.DialogChoice == kNoDialogChoice && PlatformTakeScriptedDialogAnswer(&scripted) &&
                scripted >= 1 && scripted <= args[0]) {
                d.DialogChoice = static_cast<int16_t>(scripted);
            }
        }
            // Enter answers only a one-button dialog. TakeKey removes the pending key whatever it
            // is, so other keys are dropped here, one for each VBL.
            if (args[0] == 1 && d.DialogChoice == kNoDialogChoice && KeyPending()) {
                if (TakeKey() == kEnterKey) d.DialogChoice = 1;
            }
            if (d.DialogChoice == kNoDialogChoice) {
                waitState = kWaitChoiceCommandsRun;
                CallRoutine1(kProcessCommandQueueRoutine, 0);
                return;
            }
            StartButtonAnimation(args);
            return;
        // The raised and then the pressed frame each stay for 5 vertical blanks before FinishWait
        // restores the screen.
        case kWaitChoiceAreaSaved:
            DrawRaisedFrame();
            waitState = kWaitChoiceRaisedShown;
            CallRoutine1(kWaitVerticalBlanksRoutine, 5);
            return;
        case kWaitChoiceRaisedShown:
            DrawPressedFrame();
            waitState = kWaitChoicePressedShown;
            CallRoutine1(kWaitVerticalBlanksRoutine, 5);
            return;
        default:
            FinishWait();
            return;
    }
}

// Only forgets the state: it neither restores the screen or the input lists nor shows the cursor,
// as FinishWait does.
void ResetDialogBox() {
    showState = kShowDialogStart;
    waitState = kWaitChoiceStart;
    areaSaved = false;
    for (auto& list : savedLists) list = nullptr;
}
