// The title zoom, the entrance sequence with its doors, and the picture of command 202.
#include "host/title.h"

#include <cstring>

#include "dungeon/maps.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/config.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/screen.h"
#include "render/sound.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/vbl.h"

// Plays long screen sequences in short slices: a routine does one piece of work, stores the state
// to resume from, asks the dispatcher for a fade, a wait or another routine, and returns. The
// state therefore has to be set before the call, and whatever must outlive a slice is kept in
// file-level variables. The entrance sequence is the parent of the entrance screen and the door
// opening, and shares its buffers with them and with the timed picture. StartMode tells it whether
// to keep waiting, redraw or leave. Large buffers come from game memory and go back by byte count,
// so the counts must match what was taken.
int32_t SequenceSoundCount = 0;
int32_t DoorSoundCount = 0;

namespace {

constexpr int kTitleByteWidth = 160;
constexpr int kTitlePictureBytes = 32000;
constexpr int kEntranceSize = 5;

// Pixel rectangle whose right and bottom edges are included: x1 = 0, x2 = 15 is 16 pixels wide.
// The members stand in the order x1, x2, y1, y2, which the brace initialisers depend on.
struct Rect {
    int x1, x2, y1, y2;
};

// Reads four little-endian 16-bit numbers, 8 bytes in all, from Item562. The casts to int16_t keep
// the sign, so 0xFFFF becomes -1 and not 65535.
Rect TableRect(int offset) {
    const uint8_t* at = d.Item562 + offset;
    return Rect{static_cast<int16_t>(ReadLE16(at)), static_cast<int16_t>(ReadLE16(at + 2)),
                static_cast<int16_t>(ReadLE16(at + 4)), static_cast<int16_t>(ReadLE16(at + 6))};
}

// Gives a pointer into Item562 itself, not a copy, so that block has to stay in place while a fade
// uses the palette.
const uint16_t* TablePalette(int offset) {
    return reinterpret_cast<const uint16_t*>(d.Item562 + offset);
}

// A planar bitmap and its size in pixels.
struct Bitmap {
    // Not owned: a Bitmap is a short-lived description of memory that belongs to a buffer or the
    // screen.
    uint8_t* bits;
    // Sixteen pixels take four 2-byte plane words, 8 bytes, so a line holds byteWidth * 2 pixels;
    // 160 bytes are 320 pixels.
    int byteWidth;
    int height;
};

// BlitBitmap cut to both bitmaps: the rectangle lies in the destination, the source part
// starts at (sourceX, sourceY). Parts outside either bitmap are left out.
void SafeBlit(const Bitmap& source, const Bitmap& destination, Rect r, int sourceX, int sourceY,
              int transparent) {
    // Entrance buffers are null before they are allocated and after their release; drawing from or
    // to one then does nothing.
    if (source.bits == nullptr || destination.bits == nullptr) return;
    int sourceWidth = source.byteWidth * 2, destinationWidth = destination.byteWidth * 2;
    // A cut at the left or top edge moves the source start by the same amount, so the picture does
    // not shift: x1 = -8 with sourceX = 0 becomes x1 = 0 with sourceX = 8.
    if (r.x1 < 0) sourceX -= r.x1, r.x1 = 0;
    if (r.y1 < 0) sourceY -= r.y1, r.y1 = 0;
    // The reverse case: a source start before the bitmap moves the destination edge inward, so
    // sourceX = -4 raises x1 by 4.
    if (sourceX < 0) r.x1 -= sourceX, sourceX = 0;
    if (sourceY < 0) r.y1 -= sourceY, sourceY = 0;
    if (r.x2 > destinationWidth - 1) r.x2 = destinationWidth - 1;
    if (r.y2 > destination.height - 1) r.y2 = destination.height - 1;
    // The last source pixel read is sourceX + (x2 - x1). With a source 256 pixels wide, sourceX =
    // 16 and x1 = 0, x2 is lowered to at most 239.
    if (sourceX + (r.x2 - r.x1) > sourceWidth - 1) r.x2 = r.x1 + sourceWidth - 1 - sourceX;
    if (sourceY + (r.y2 - r.y1) > source.height - 1) r.y2 = r.y1 + source.height - 1 - sourceY;
    // Reached when the cuts leave nothing, for example when the rectangle lies wholly outside a
    // bitmap.
    if (r.x1 > r.x2 || r.y1 > r.y2) return;
    Rect16 rect{static_cast<int16_t>(r.x1), static_cast<int16_t>(r.x2), static_cast<int16_t>(r.y1),
                static_cast<int16_t>(r.y2)};
    // The mode is shared state that other drawing code may have changed, so it is set again before
    // the blit.
    d.ByteRectangleMode = 0;
    BlitBitmap(source.bits, destination.bits, &rect, sourceX, sourceY, source.byteWidth,
               destination.byteWidth, transparent);
}

// Asks for the screen address at each use and does not store it.
Bitmap Screen() {
    return Bitmap{GetScreenBitmap(), kScreenRowBytes, kScreenHeight};
}

// The counters go up before the sound is requested, so they count requests, whatever becomes of
// the sound.
void PlaySequenceSound(const uint8_t* sound, bool door) {
    ++SequenceSoundCount;
    if (door) ++DoorSoundCount;
    PlayGameSound(sound, 0, 1);
}

// ---- title ----
// The steps of the title zoom, each named for what its step does or for the fade or wait it
// follows.
enum TitleState : int32_t {
    // The numbers are not the running order. The states run 0, 1, 3, 6, 7, then 2 once for each
    // zoom copy, then 4, 8 and 5.
    kTitleStart = 0,
    kTitleDarkFaded = 1,    // after the fade to the dark title palette: draws the title
    kTitleZoomStep = 2,     // after a wait: draws the next zoom copy
    kTitleShown = 3,        // after the fade-in: makes the zoom copies
    kTitleZoomed = 4,       // after the last copy's wait: draws the kept part
    kTitleDone = 5,         // after the last wait
    kTitleCleared = 6,      // after the fade-out: clears and sets the zoom palette
    kTitleZoomPalette = 7,  // after the fade to the zoom palette
    kTitleFinalFaded = 8,   // after the fade to the final colours
};
int32_t titleState = kTitleStart;
// Points inside the allocated block, not at its start, so it cannot serve to find the block again;
// the release goes by size.
uint8_t* titleBlock = nullptr;  // the aligned title picture (320 x 200)
uint8_t* keptPart = nullptr;    // the picture's part kept for the end, 160 bytes a line
int keptHeight = 0;
// Pointers into the title block behind the kept part. They have no memory of their own and are
// stale once the block is released.
uint8_t* zoomCopies[kTitleZoomSteps];
int zoomStep = 0;
// Kept at file level because the fade receives its address and goes on reading it after the
// routine has returned.
uint16_t titlePalette[16];

// Stores the state first, because both paths re-enter ZoomTitlePicture: through the dispatcher
// after the fade or, with no fade routine bound, by a direct call that goes on at once.
void TitleFade(TitleState nextState) {
    titleState = nextState;
    if (!CallRoutine1IfBound(kPaletteFadeStepRoutine, reinterpret_cast<FrameWord>(titlePalette)))
        ZoomTitlePicture(nullptr);
}

// Works like TitleFade with a wait of the given number of vertical blanks; without a bound wait
// routine the next state runs immediately.
void TitleWait(TitleState nextState, int vbls) {
    titleState = nextState;
    if (!CallRoutine1IfBound(kWaitVerticalBlanksRoutine, vbls)) ZoomTitlePicture(nullptr);
}

// ---- entrance ----
enum EntranceState : int32_t {
    kEntranceStart = 0,
    kEntranceScreenShown = 1,  // after the entrance screen
    kEntranceVBLWaited = 2,    // after a VBL: the dispatcher runs
    kEntranceSoundWaited = 3,  // after the wait that follows the entrance sound
    kEntranceCommandsRun = 4,  // after the dispatcher
    kEntranceDoorsOpened = 5,  // after the doors opened
    kEntranceSaved = 6,        // after a save asked for on the entrance
};
int32_t entranceState = kEntranceStart;
// Frames 0 to 3 belong to the left door and 4 to 7 to the right door.
uint8_t* doorFrames[kDoorFrameCount];
// Buffer 0 keeps the background without doors; buffer 1 is rebuilt from it for each door step and
// then copied to the screen.
uint8_t* compositionBuffers[2];
uint8_t* rawItems[4];  // items 4, 5, 535 and 534
int32_t rawSizes[4];
// Running total of what the entrance took from game memory, with block sizes rounded up to
// multiples of 4. It is the amount handed back at the end.
int32_t entranceBytes = 0;
bool entranceAllocated = false;
// Stored column by column: square (x, y) is at 5 * x + y, so (1, 2) is entry 7.
uint8_t entranceMap[kEntranceSize * kEntranceSize];
uint8_t* entranceColumns[kEntranceSize];
uint8_t entranceDescriptor[16];

enum EntranceScreenState : int32_t {
    kEntranceScreenStart = 0,
    kEntranceScreenDarkFaded = 1,  // after the fade to dark
    kEntranceScreenFaded = 2,      // after the fade to the entrance palette
};
int32_t screenState = kEntranceScreenStart;

enum DoorState : int32_t {
    kDoorsStart = 0,
    kDoorsOpening = 1,  // after each VBL of the opening
};
// The door variables below carry one opening from slice to slice; kDoorsStart sets them afresh.
int32_t doorState = kDoorsStart;
int doorStep = 0;
int doorVBLs = 0;
Rect leftDoor = {0, 0, 0, 0};
Rect rightDoor = {0, 0, 0, 0};

enum TimedPictureState : int32_t {
    kPictureStart = 0,
    kPictureDarkFaded = 1,  // after the fade to dark
    kPictureFaded = 2,      // after the fade to the picture's palette
    kPictureWaiting = 3,    // after each VBL the picture is shown
};
int32_t pictureState = kPictureStart;
int16_t pictureCountdown = 0;

Bitmap Frame(int i) {
    return Bitmap{doorFrames[i], kDoorFrameByteWidth, kEntranceLines};
}
Bitmap Composition(int i) {
    return Bitmap{compositionBuffers[i], kCompositionByteWidth, kEntranceLines};
}

// Builds a 5 by 5 level in static arrays so that DrawViewport has something to draw on the
// entrance. The value 0x20 goes into the whole column x = 2 (entries 10 to 14) and into square (1,
// 2). The current-level globals are overwritten, so the level selected before is no longer
// current.
void MakeEntranceLevel() {
    std::memset(entranceMap, 0, sizeof entranceMap);
    for (int y = 0; y < kEntranceSize; ++y) entranceMap[2 * kEntranceSize + y] = 0x20;
    entranceMap[1 * kEntranceSize + 2] = 0x20;
    for (int x = 0; x < kEntranceSize; ++x) entranceColumns[x] = entranceMap + kEntranceSize * x;
    std::memset(entranceDescriptor, 0, sizeof entranceDescriptor);
    d.CurrentLevel = 255;
    d.CurrentLevelWidth = kEntranceSize;
    d.CurrentLevelHeight = kEntranceSize;
    CurrentColumns = entranceColumns;
    d.CurrentColumnIndex = nullptr;
    d.CurrentLevelDescriptor = entranceDescriptor;
}

// Can be called twice: the flag makes the second call do nothing. The byte count is used before it
// is cleared, and the pointers become null so that later drawing skips the missing buffers.
void ReleaseEntranceBuffers() {
    if (!entranceAllocated) return;
    // Kind-0 blocks come from the top of the arena; they go back in one piece.
    ReleaseGameMemory(entranceBytes);
    // The noted sound copies lay in the memory just released, so the notes must go too.
    ForgetSoundCopies();
    entranceAllocated = false;
    entranceBytes = 0;
    for (auto& f : doorFrames) f = nullptr;
    for (auto& c : compositionBuffers) c = nullptr;
    for (auto& r : rawItems) r = nullptr;
    d.StartupPicture = nullptr;
}

// Counts the rounded size, so a block of 5 bytes adds 8. A failed request adds nothing.
uint8_t* TakeBlock(int32_t bytes) {
    uint8_t* block = AllocateGameMemory(bytes, 0);
    if (block != nullptr) entranceBytes += (bytes + 3) & ~3;
    return block;
}

// Takes the frames, composition buffers and raw items in turn and stops with false at the first
// one that does not fit.
bool AllocateEntranceBuffers() {
    entranceBytes = 0;
    entranceAllocated = true;
    for (auto& f : doorFrames) {
        f = TakeBlock(kDoorFrameBytes);
        if (f == nullptr) return false;
        std::memset(f, 0, kDoorFrameBytes);
    }
    for (auto& c : compositionBuffers) {
        c = TakeBlock(kCompositionBufferBytes);
        if (c == nullptr) return false;
        std::memset(c, 0, kCompositionBufferBytes);
    }
    ReadGraphic(kRightDoorItem, doorFrames[4], 0, 0, kDoorFrameBytes);
    ReadGraphic(kLeftDoorItem, doorFrames[0], 0, 0, kDoorFrameBytes);
    const int items[4] = {kEntrancePictureItem, kTimedPictureItem, kDoorSoundItem,
                          kEntranceSoundItem};
    for (int i = 0; i < 4; ++i) {
        rawSizes[i] = LoadRawGraphicItem(items[i], &rawItems[i]);
        if (rawItems[i] == nullptr) return false;
        // Entries 2 and 3 are the two sounds; the pictures in 0 and 1 are not noted.
        if (i >= 2) NoteSoundCopy(rawItems[i], rawSizes[i]);
        // LoadRawGraphicItem allocates without TakeBlock, so its bytes have to be added here or
        // the release would give back too little.
        entranceBytes += (rawSizes[i] + 3) & ~3;
    }
    d.StartupPicture = rawItems[1];
    for (int k = 1; k <= 3; ++k)
        SafeBlit(Frame(0), Frame(k), Rect{0, 104 - 4 * k, 0, 160}, 0, 0, -1);
    // Frame 4 + k holds the right door moved 4 * k pixels to the right. ComposeDoorStep makes up
    // for this by reading from column 4 * (s % 4): step 5 takes frame 5 from column 4, which is
    // the door's first column.
    for (int k = 1; k <= 3; ++k)
        SafeBlit(Frame(4), Frame(4 + k), Rect{4 * k, 127, 0, 160}, 0, 0, -1);
    d.ByteRectangleMode = 0;
    return true;
}

// Composition buffer 2 onto the screen from line 30: the first 224 pixels of each line and
// the left 8 pixels of its next group.
void CompositionToScreen() {
    const uint8_t* source = compositionBuffers[1];
    uint8_t* screen = GetScreenBitmap();
    if (source == nullptr) return;
    for (int line = 0; line < kEntranceLines; ++line) {
        const uint8_t* from = source + line * kCompositionByteWidth;
        uint8_t* to = screen + (kEntranceFirstScreenLine + line) * kScreenRowBytes;
        // 112 bytes are 14 whole groups of 16 pixels.
        std::memcpy(to, from, 112);
        // The first byte of each plane word holds the left half of the group, so bytes 112, 114,
        // 116 and 118 give pixels 224 to 231. The other bytes are skipped, and the screen keeps
        // its own pixels from 232 on.
        for (int plane = 0; plane < 4; ++plane) to[112 + 2 * plane] = from[112 + 2 * plane];
    }
}

// Builds one picture in buffer 1: background, then the dungeon view, then the doors over it. It
// also moves the door rectangles for the next call, so it must be called once per step with s
// rising from 1. The door sound is requested at steps 1, 4, 7 and so on.
void ComposeDoorStep(int s) {
    if (s % 3 == 1) PlaySequenceSound(rawItems[2], true);
    if (compositionBuffers[0] != nullptr && compositionBuffers[1] != nullptr)
        std::memcpy(compositionBuffers[1], compositionBuffers[0], kCompositionBufferBytes);
    if (d.ViewportBuffer != nullptr) {
        // The view is 112 bytes, or 224 pixels, wide and 136 lines high.
        Bitmap view{d.ViewportBuffer, 112, 136};
        SafeBlit(view, Composition(1),
                 Rect{kEntranceViewRect[0], kEntranceViewRect[1], kEntranceViewRect[2],
                      kEntranceViewRect[3]},
                 0, 0, -1);
    }
    // The left door loses 4 pixels at its right edge per step; once x2 is negative, nothing of it
    // is left to draw.
    if (leftDoor.x2 >= 0) {
        SafeBlit(Frame(s % 4), Composition(1), leftDoor, 16 * (s / 4), 0, -1);
        leftDoor.x2 -= 4;
    }
    SafeBlit(Frame(4 + s % 4), Composition(1), rightDoor, 4 * (s % 4), 0, -1);
    // SafeBlit cuts its own copy, so this edge moves by exactly 4 each time: step 5 draws 16
    // pixels to the right of step 1. x2 stays put, so the visible part gets narrower.
    rightDoor.x1 += 4;
}

// The entrance goes on after the taps (and after a save asked for there).
void EntranceAfterTaps() {
    // Nothing has been chosen yet, so the loop goes on with one more vertical blank before the
    // commands are looked at again.
    if (d.StartMode == kStartModeWaiting) {
        entranceState = kEntranceVBLWaited;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    // The timed picture has overwritten the screen. Going back to kEntranceScreenShown redraws it
    // and also sets StartMode to waiting again.
    if (d.StartMode == kStartModePictureShown) {
        entranceState = kEntranceScreenShown;
        CallRoutine(kShowEntranceScreenRoutine);
        return;
    }
    // Any other StartMode leaves the entrance: recording and playback are switched off first, then
    // the sound gets 20 vertical blanks before the doors.
    SetRecordPlaybackAllowed(false);
    PlaySequenceSound(rawItems[3], false);
    entranceState = kEntranceSoundWaited;
    if (!CallRoutine1IfBound(kWaitVerticalBlanksRoutine, 20)) RunEntranceSequence(nullptr);
}

}  // namespace

// Widths and heights keep the 4 to 1 shape of the 320 by 80 source and are centred in the top 160
// lines. For n = 0 the size is 48 by 12, giving x 136 to 183 and y 74 to 85.
TitleZoomRect TitleZoomRectangle(int n) {
    int w = 48 + 16 * n, h = 12 + 4 * n;
    int x1 = (320 - w) / 2, y1 = (160 - h) / 2;
    return TitleZoomRect{x1, x1 + w - 1, y1, y1 + h - 1};
}

// Loads an item in its stored form, to be expanded or played later. Callers should test the block
// and not the result, since 0 is returned both for a failed allocation and for an empty item. The
// memory is the caller's to count and release.
int32_t LoadRawGraphicItem(int32_t item, uint8_t** block) {
    int32_t size = GetGraphicsItemSize(item);
    *block = AllocateGameMemory(size, 0);
    if (*block == nullptr) return 0;
    if (size > 0) ReadGraphic(item | 0x8000, *block, 0, 0, size);
    return size;
}

// Draws under colours that hide the drawing, then fades it in. The one block holds, in order, the
// 32000-byte picture, the kept part and the zoom copies.
void ZoomTitlePicture(const FrameWord*) {
    switch (titleState) {
        case kTitleStart: {
            d.ByteRectangleMode = 0;
            // With too little memory the title is skipped; the state is still kTitleStart, so a
            // later call can try again.
            if (gameMemory.free < kTitleMinimumFreeBytes) {
                ReturnFromRoutine();
                return;
            }
            uint8_t* block = AllocateGameMemory(kTitleBlockBytes, 0);
            if (block == nullptr) return;
            // Rounds up to a multiple of 256, moving by 1 to 256 bytes; an address already aligned
            // moves by the full 256. The room calculation below sets those bytes aside.
            titleBlock = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 256) &
                                                    ~static_cast<uintptr_t>(255));
            std::memset(titleBlock, 0, kTitlePictureBytes);
            ReadGraphic(kTitlePictureItem, titleBlock, 0, 0, kTitlePictureBytes);
            keptPart = titleBlock + kTitlePictureBytes;
            SetScratchBuffers(reinterpret_cast<intptr_t>(GetScreenBitmap()), 0);
            // With all 16 colours equal, the screen is one flat colour and the next drawing cannot
            // be seen while it is made.
            for (auto& c : titlePalette) c = 0x002;
            TitleFade(kTitleDarkFaded);
            return;
        }
        case kTitleDarkFaded: {
            std::memset(GetScreenBitmap(), 0, kScreenBytes);
            Bitmap title{titleBlock, kTitleByteWidth, 200};
            Rect r = TableRect(kTitleRectOffsets[0]);
            SafeBlit(title, Screen(), r, 0, 137, -1);
            // Only colour 15 departs from the background, so the fade brings out just the pixels
            // of that colour.
            titlePalette[15] = 0x777;
            DisplayMode = kDisplayModeTitle;
            TitleFade(kTitleShown);
            return;
        }
        case kTitleShown: {
            Bitmap title{titleBlock, kTitleByteWidth, 200};
            // The kept part: as many lines of 160 bytes as the second rectangle reaches down,
            // within what the block leaves beside the zoom copies.
            Rect kept = TableRect(kTitleRectOffsets[1]);
            int32_t zoomBytes = 0;
            for (int n = 0; n < kTitleZoomSteps; ++n) {
                TitleZoomRect z = TitleZoomRectangle(n);
                // Each line is rounded up to whole 16-pixel groups of 8 bytes: the first copy is
                // 48 pixels wide, so it takes 24 bytes a line and 288 bytes in all.
                zoomBytes += ((z.x2 - z.x1 + 1 + 15) / 16) * 8 * (z.y2 - z.y1 + 1);
            }
            int32_t room = kTitleBlockBytes - 256 - kTitlePictureBytes - zoomBytes;
            keptHeight = kept.y2 >= 0 ? kept.y2 + 1 : 0;
            // The zoom copies have priority: if both do not fit, the kept part loses lines at its
            // bottom.
            if (keptHeight * kTitleByteWidth > room) keptHeight = room / kTitleByteWidth;
            std::memset(keptPart, 0, static_cast<size_t>(keptHeight) * kTitleByteWidth);
            if (keptHeight > 0)
                SafeBlit(title, Bitmap{keptPart, kTitleByteWidth, keptHeight}, kept, 0, 80, -1);
            uint8_t* next = keptPart + keptHeight * kTitleByteWidth;
            const uint8_t* remap = d.Item562 + kTitleRemapOffset;
            for (int n = 0; n < kTitleZoomSteps; ++n) {
                TitleZoomRect z = TitleZoomRectangle(n);
                int w = z.x2 - z.x1 + 1, h = z.y2 - z.y1 + 1;
                zoomCopies[n] = next;
                // Scales the top 80 lines of the picture. This must happen before kTitleCleared
                // wipes the picture.
                ScaleBitmap(titleBlock, next, 320, 80, w, h, remap);
                next += ((w + 15) / 16) * 8 * h;
            }
            // Back to the background colour, so the title fades out while its pixels are still on
            // the screen.
            titlePalette[15] = 0x002;
            TitleFade(kTitleCleared);
            return;
        }
        case kTitleCleared:
            std::memset(titleBlock, 0, kTitlePictureBytes);
            std::memset(GetScreenBitmap(), 0, kScreenBytes);
            SetScratchBuffers(reinterpret_cast<intptr_t>(titleBlock), -1);
            SetScratchBuffers(reinterpret_cast<intptr_t>(GetScreenBitmap()), -1);
            titlePalette[3] = 0x541;
            titlePalette[4] = 0x421;
            titlePalette[5] = 0x651;
            titlePalette[6] = 0x531;
            titlePalette[8] = 0x772;
            titlePalette[15] = 0x700;
            // Colours 10 and 12 stay equal to the background, so anything drawn in them remains
            // hidden until the last fade.
            titlePalette[10] = 0x002;
            titlePalette[12] = 0x002;
            TitleFade(kTitleZoomPalette);
            return;
        case kTitleZoomPalette:
            zoomStep = 0;
            TitleWait(kTitleZoomStep, 2);
            return;
        case kTitleZoomStep: {
            PaintGameScreen();
            // This host shows one screen buffer, so every copy goes onto it (the larger copy
            // covers the smaller one before it).
            TitleZoomRect z = TitleZoomRectangle(zoomStep);
            int w = z.x2 - z.x1 + 1, h = z.y2 - z.y1 + 1;
            SafeBlit(Bitmap{zoomCopies[zoomStep], ((w + 15) / 16) * 8, h}, Screen(),
                     Rect{z.x1, z.x2, z.y1, z.y2}, 0, 0, -1);
            SetScratchBuffers(reinterpret_cast<intptr_t>(GetScreenBitmap()), -1);
            ++zoomStep;
            // Copies follow each other after 2 vertical blanks; the last one stays for 10.
            if (zoomStep < kTitleZoomSteps)
                TitleWait(kTitleZoomStep, 2);
            else
                TitleWait(kTitleZoomed, 10);
            return;
        }
        case kTitleZoomed: {
            Rect kept = TableRect(kTitleRectOffsets[1]);
            // The part was stored at the second rectangle's own position, so it is read from
            // (kept.x1, kept.y1). Colour 0 is transparent here, which leaves the zoomed picture
            // visible around it.
            if (keptHeight > 0)
                SafeBlit(Bitmap{keptPart, kTitleByteWidth, keptHeight}, Screen(),
                         TableRect(kTitleRectOffsets[2]), kept.x1, kept.y1, 0);
            titlePalette[10] = 0x000;
            titlePalette[12] = 0x700;
            TitleFade(kTitleFinalFaded);
            return;
        }
        case kTitleFinalFaded:
            TitleWait(kTitleDone, 20);
            return;
        default:
            // The full allocated size goes back, including the bytes lost to alignment.
            ReleaseGameMemory(kTitleBlockBytes);
            titleBlock = nullptr;
            keptPart = nullptr;
            titleState = kTitleStart;
            ReturnFromRoutine();
            return;
    }
}

// Loops between a vertical blank and the command queue until StartMode changes, then plays the
// sound, opens the doors and releases the buffers.
void RunEntranceSequence(const FrameWord*) {
    switch (entranceState) {
        case kEntranceStart:
            d.PrimaryZoneList = d.Item561 + kItem561EntranceZoneList;
            d.SecondaryZoneList = nullptr;
            d.PrimaryKeyList = nullptr;
            d.SecondaryKeyList = nullptr;
            if (!AllocateEntranceBuffers()) return;
            entranceState = kEntranceScreenShown;
            CallRoutine(kShowEntranceScreenRoutine);
            return;
        case kEntranceScreenShown:
            ShowMouseCursor();
            SetRecordPlaybackAllowed(true);
            // Drops input made before the screen was ready, including the click or key that ended
            // the timed picture.
            FlushInputQueue();
            d.StartMode = kStartModeWaiting;
            entranceState = kEntranceVBLWaited;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kEntranceVBLWaited:
            entranceState = kEntranceCommandsRun;
            CallRoutine1(kProcessCommandQueueRoutine, 0);
            return;
        case kEntranceCommandsRun:
            // Bit 0 of the result asks for another pass. The state stays the same, so the queue is
            // run again before saves or StartMode are looked at.
            if (ResultInt() & 1) {
                CallRoutine1(kProcessCommandQueueRoutine, 0);
                return;
            }
            if (SaveRequest) {
                entranceState = kEntranceSaved;
                if (CallRoutineIfBound(kSaveCurrentGameRoutine)) return;
            }
            EntranceAfterTaps();
            return;
        case kEntranceSaved:
            EntranceAfterTaps();
            return;
        case kEntranceSoundWaited:
            HideMouseCursor(33);
            entranceState = kEntranceDoorsOpened;
            // A StartMode of 0 skips the doors and falls through to the clean-up.
            if (d.StartMode != 0) {
                CallRoutine(kAnimateDoorOpeningRoutine);
                return;
            }
            [[fallthrough]];
        default:
            ReleaseEntranceBuffers();
            entranceState = kEntranceStart;
            ReturnFromRoutine();
            return;
    }
}

// Draws while the dark palette is set, then fades to the entrance colours. If no fade routine is
// bound, it falls through to the next state in the same call.
void ShowEntranceScreen(const FrameWord*) {
    switch (screenState) {
        case kEntranceScreenStart:
            d.PartyLevel = 255;
            d.ViewBackgroundNeeded = 1;
            MakeEntranceLevel();
            screenState = kEntranceScreenDarkFaded;
            if (CallRoutine1IfBound(kPaletteFadeStepRoutine,
                                    reinterpret_cast<FrameWord>(d.DarkPalette)))
                return;
            [[fallthrough]];
        case kEntranceScreenDarkFaded: {
            DisplayMode = kDisplayModeEntrance;
            if (rawItems[0] != nullptr)
                ExpandAtariGraphic(rawItems[0], GetScreenBitmap(), 0, 0, kScreenBytes, rawSizes[0]);
            DrawViewport(2, 2, 0);
            d.ViewReady = 0;
            d.ByteRectangleMode = 0;
            // Taken before the doors are drawn, so buffer 0 holds what lies behind them and each
            // door step can start from it.
            SafeBlit(Screen(), Composition(0), TableRect(kEntranceBackgroundRectOffset), 0,
                     kEntranceFirstScreenLine, -1);
            // The door rectangles are composition-buffer places; on the screen they lie 30
            // lines lower.
            Rect left = TableRect(kLeftDoorRectOffset), right = TableRect(kRightDoorRectOffset);
            left.y1 += kEntranceFirstScreenLine, left.y2 += kEntranceFirstScreenLine;
            right.y1 += kEntranceFirstScreenLine, right.y2 += kEntranceFirstScreenLine;
            SafeBlit(Frame(0), Screen(), left, 0, 0, -1);
            SafeBlit(Frame(4), Screen(), right, 0, 0, -1);
            screenState = kEntranceScreenFaded;
            if (CallRoutine1IfBound(
                    kPaletteFadeStepRoutine,
                    reinterpret_cast<FrameWord>(TablePalette(kEntrancePaletteOffset))))
                return;
            [[fallthrough]];
        }
        default:
            screenState = kEntranceScreenStart;
            ReturnFromRoutine();
            return;
    }
}

// Prepares a step ahead of time and shows it after 6 vertical blanks, so a full opening lasts 6 *
// kDoorSteps of them. The last picture is shown before the routine returns.
void AnimateDoorOpening(const FrameWord*) {
    switch (doorState) {
        case kDoorsStart:
            leftDoor = TableRect(kLeftDoorRectOffset);
            rightDoor = TableRect(kRightDoorRectOffset);
            doorStep = 1;
            ComposeDoorStep(doorStep);
            doorVBLs = 0;
            doorState = kDoorsOpening;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        default:
            ++doorVBLs;
            if (doorVBLs < 6) {
                CallRoutine(kWaitOneVBLRoutine);
                return;
            }
            CompositionToScreen();
            ++doorStep;
            if (doorStep > kDoorSteps) {
                doorState = kDoorsStart;
                ReturnFromRoutine();
                return;
            }
            ComposeDoorStep(doorStep);
            doorVBLs = 0;
            CallRoutine(kWaitOneVBLRoutine);
            return;
    }
}

// Shows the picture until a mouse button, a key or the countdown ends it. The cursor hidden here
// is shown again by the entrance sequence.
void ShowTimedPicture(const FrameWord*) {
    switch (pictureState) {
        case kPictureStart:
            HideMouseCursor(34);
            pictureState = kPictureDarkFaded;
            if (CallRoutine1IfBound(kPaletteFadeStepRoutine,
                                    reinterpret_cast<FrameWord>(d.DarkPalette)))
                return;
            [[fallthrough]];
        case kPictureDarkFaded:
            if (rawItems[1] != nullptr)
                ExpandAtariGraphic(rawItems[1], GetScreenBitmap(), 0, 0, kScreenBytes, rawSizes[1]);
            DisplayMode = kDisplayModeTimedPicture;
            pictureState = kPictureFaded;
            if (CallRoutine1IfBound(
                    kPaletteFadeStepRoutine,
                    reinterpret_cast<FrameWord>(TablePalette(kTimedPicturePaletteOffset))))
                return;
            [[fallthrough]];
        case kPictureFaded:
            pictureState = kPictureWaiting;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        default:
            // The count is not set when a picture starts. From 0 the first step gives -1, and with
            // 16-bit wrap-around it takes 65536 vertical blanks to reach 0; a later showing goes
            // on from where the last one stopped.
            pictureCountdown = static_cast<int16_t>(pictureCountdown - 1);
            if (pictureCountdown == 0 || d.MouseSwitches != 0 || KeyPending()) {
                // Tells EntranceAfterTaps to draw the entrance screen again.
                d.StartMode = kStartModePictureShown;
                pictureState = kPictureStart;
                ReturnFromRoutine();
                return;
            }
            CallRoutine(kWaitOneVBLRoutine);
            return;
    }
}

// Must run before the dispatcher is asked for one of these routines by number.
void BindTitleRoutines() {
    BindRoutine(kAnimateDoorOpeningRoutine, AnimateDoorOpening);
    BindRoutine(kRunEntranceSequenceRoutine, RunEntranceSequence);
    BindRoutine(kShowTimedPictureRoutine, ShowTimedPicture);
    BindRoutine(kZoomTitlePictureRoutine, ZoomTitlePicture);
    BindRoutine(kShowEntranceScreenRoutine, ShowEntranceScreen);
}

// Puts the state machines back to their start and clears the counters, but gives no memory back.
// With entranceAllocated false, a later ReleaseEntranceBuffers does nothing until buffers are
// allocated again.
void ResetTitleSequences() {
    titleState = kTitleStart;
    entranceState = kEntranceStart;
    screenState = kEntranceScreenStart;
    doorState = kDoorsStart;
    pictureState = kPictureStart;
    pictureCountdown = 0;
    entranceAllocated = false;
    entranceBytes = 0;
    SequenceSoundCount = 0;
    DoorSoundCount = 0;
}
