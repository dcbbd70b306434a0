// The front end: the dialog box, the title and the entrance.
#include <algorithm>
#include <cstddef>
#include <string>

#include "host/title.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

// The dialog picture lies on the screen at x 47, y 33 (in the game: in the view, at x 0). It is
// drawn in the three-button layout: a wide button above two half buttons, below a plain message
// area (rows 14-67). The dialog code reshapes it for the other layouts with three copies from fixed
// places of the picture, through rectangles of the dialog layout (item 561, bytes 336-367):
//  - one button: the picture from row 14 down (the blank message area, then the wide button)
//    is copied to rows 51-121, which blanks the upper row and lays the wide button over the
//    two halves;
//  - two buttons: a slice of the wide button's middle (from x 102, y 52) closes the gap between
//    the two halves;
//  - four buttons: the gap between the two halves (from x 102, y 99) splits the wide button.
constexpr int kDialogX = 47, kDialogY = 33;
struct Box {
    int x1, x2, y1, y2;  // inclusive
};
constexpr Box kWideUpper{14, 210, 68, 83}, kWideLower{14, 210, 105, 120};
constexpr Box kLeftUpper{14, 103, 68, 83}, kRightUpper{121, 210, 68, 83};
constexpr Box kLeftLower{14, 103, 105, 120}, kRightLower{121, 210, 105, 120};
// The buttons of each layout, in button order; the labels are centred in them.
const Box kDialogButtons[4][4] = {{kWideLower},
                                  {kWideUpper, kWideLower},
                                  {kWideUpper, kLeftLower, kRightLower},
                                  {kLeftUpper, kRightUpper, kLeftLower, kRightLower}};
// The four rectangles {x1, x2, y1, y2} of the dialog layout: the one-button block (the picture
// from (0, 14) goes to its origin), where the block is put back, the two-button slice and the
// four-button slice.
constexpr size_t kDialogLayoutOffset = 336;
constexpr Box kOneButtonBlock{0, 223, 0, 70}, kOneButtonTarget{0, 223, 51, 121};
constexpr Box kTwoButtonSlice{103, 121, 89, 121}, kFourButtonSlice{102, 122, 62, 84};

constexpr uint8_t kPanel = 4, kButtonFace = 5, kFrame = 8;

void DrawButton(IndexedImage& image, const Box& b) {
    for (int y = b.y1; y <= b.y2; ++y)
        for (int x = b.x1; x <= b.x2; ++x)
            image.At(x, y) =
                y == b.y1 || y == b.y2 || x == b.x1 || x == b.x2 ? kFrame : kButtonFace;
}

IndexedImage DialogPicture() {
    IndexedImage image = MakeImage(224, 136, kPanel);
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 224; ++x)
            if (x < 2 || y < 2 || x > 221 || y > 133) image.At(x, y) = kFrame;
    // A title rule above the message area.
    for (int x = 8; x < 216; ++x) image.At(x, 12) = kButtonFace;
    DrawButton(image, kWideUpper);
    DrawButton(image, kLeftLower);
    DrawButton(image, kRightLower);
    return image;
}

void WriteDialogLayout(Bytes& z) {
    const Box rects[4] = {kOneButtonBlock, kOneButtonTarget, kTwoButtonSlice, kFourButtonSlice};
    for (int r = 0; r < 4; ++r) {
        const int words[4] = {rects[r].x1, rects[r].x2, rects[r].y1, rects[r].y2};
        for (int k = 0; k < 4; ++k)
            PutBE16(&z, kDialogLayoutOffset + 8 * r + 2 * k, static_cast<uint16_t>(words[k]));
    }
}

constexpr int kFirstDialogChoiceCommand = 210;

// The eight dialog zone lists (two styles, one to four buttons) hold one zone per button, the
// button's box on the screen, the dispatcher's command 209 + k for button k (210 to 213 set the
// dialog choice). A box of style 1 (the front end's) is drawn on the screen at x 47; one of
// style 0 (the game's) is drawn into the view, which the play screen shows at x 0.
void WriteDialogZones(Bytes& z) {
    const int dialogLists[8] = {312, 276, 228, 168, 144, 108, 60, 0};
    constexpr int kViewX = 0;
    for (int list = 0; list < 8; ++list) {
        int buttons = list % 4 + 1;
        const int x = list < 4 ? kViewX : kDialogX;
        for (int k = 0; k < buttons; ++k) {
            const Box& b = kDialogButtons[buttons - 1][k];
            size_t at = static_cast<size_t>(dialogLists[list] + 12 * k);
            PutBE16(&z, at, static_cast<uint16_t>(kFirstDialogChoiceCommand + k));
            PutBE16(&z, at + 2, static_cast<uint16_t>(x + b.x1));
            PutBE16(&z, at + 4, static_cast<uint16_t>(x + b.x2));
            PutBE16(&z, at + 6, static_cast<uint16_t>(kDialogY + b.y1));
            PutBE16(&z, at + 8, static_cast<uint16_t>(kDialogY + b.y2));
            PutBE16(&z, at + 10, 2);
        }
    }
}

void WriteInterfacePalette(Bytes& t) {
    // The interface palette makes the dialog readable: a blue panel (4), light grey buttons
    // (5) under black labels (9), white frames (8). Colour 0 is black, as the game expects of
    // the colour it clears with: the empty parts of the screen and of the view band shown in
    // this palette (the sleeping party's view, the inventory's background). The blue is light
    // enough to read on black and to carry black: the action menu writes its options in 4 on
    // 0 and the champion's name in 0 on 4. Colour 15, the colour of the texts the party finds
    // in the dungeon and of the message "THE END.", is a light bone, to read on the black of
    // the message area. Colour 12 is the inventory's field, on which the champion's name, title
    // and figures are painted in colour 13: a warm stone under a light cream.
    for (int i = 0; i < 16; ++i) {
        uint16_t colour = kSampleBasePalette[i];
        if (i == 0) colour = 0x000;
        if (i == 4) colour = 0x237;
        if (i == 5) colour = 0x666;
        if (i == 8) colour = 0x777;
        if (i == 12) colour = 0x432;
        if (i == 13) colour = 0x776;
        if (i == 15) colour = 0x775;
        PutBE16(&t, 1470 + 2 * i, colour);
        PutBE16(&t, 1502 + 2 * i, kSampleBasePalette[i]);
    }
}

void WriteTitleAndEntranceTables(Bytes& t) {
    // The title's colour remap (the identity, in tenths).
    for (int i = 0; i < 16; ++i) t[kTitleRemapOffset + i] = static_cast<uint8_t>(10 * i);
    // Rectangles {x1, x2, y1, y2} from 1730: the title's caption (picture rows 137-199) on the
    // screen, the part kept below the zoomed logo and where it goes, the three areas cleared
    // for a new game, and the entrance's background and two doors in the 256x161 composition
    // buffer.
    const uint16_t rects[][4] = {
        {0, 319, 80, 142}, {0, 319, 0, 56},    {0, 319, 120, 176},
        {0, 319, 0, 32},   {0, 319, 169, 199}, {224, 319, 33, 168},
        {0, 223, 0, 160},  {0, 127, 0, 160},   {128, 255, 0, 160},
    };
    for (size_t r = 0; r < sizeof rects / sizeof rects[0]; ++r)
        for (int k = 0; k < 4; ++k) PutBE16(&t, 1730 + 8 * r + 2 * k, rects[r][k]);
}

// Fills a rectangle (inclusive) of an image.
void Fill(IndexedImage& image, int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = std::max(0, y1); y <= std::min(image.height - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(image.width - 1, x2); ++x)
            image.At(x, y) = colour;
}

// Stone blocks 20 x 10 pixels, every other row offset by half a block: a lit top and left
// edge, a shadowed bottom and right edge, mortar between.
void StoneBlocks(IndexedImage& image, int x1, int y1, int x2, int y2) {
    constexpr uint8_t kMortar = 4, kShadow = 5, kFace = 7, kLight = 8;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            int row = (y - y1) / 10, v = (y - y1) % 10;
            int u = (x - x1 + (row % 2) * 10) % 20;
            uint8_t c = kFace;
            if (v == 9 || u == 19)
                c = kMortar;
            else if (v == 0 || u == 0)
                c = kLight;
            else if (v == 8 || u == 18)
                c = kShadow;
            else if ((x * 7 + y * 13) % 29 == 0)
                c = kShadow;  // pits in the stone
            image.At(x, y) = c;
        }
}

void CentredText(IndexedImage& image, const std::string& text, int centreX, int y, int scale,
                 uint8_t colour, int shadow = -1) {
    int x = centreX - SampleTextWidth(text, scale) / 2;
    if (shadow >= 0) DrawSampleText(image, text, x + 1, y + 1, scale, static_cast<uint8_t>(shadow));
    DrawSampleText(image, text, x, y, scale, colour);
}

// The title, drawn for the title sequence's palettes: the logo (rows 0-79) in the gold
// colours 3-6 and 8 of the zoom palette, the line kept below it (rows 80-136, colour 0 shows
// through) in red 12, and the caption shown first (rows 137-199) in colour 15.
IndexedImage TitlePicture() {
    IndexedImage image = MakeImage(320, 200, 0);
    IndexedImage logo = MakeImage(320, 80, 0);
    const std::string name = "QARVENFALL";
    const int scale = 5, x = (320 - SampleTextWidth(name, scale)) / 2, y = 22;
    DrawSampleText(logo, name, x + 3, y + 3, scale, 4);  // the shadow
    DrawSampleText(logo, name, x, y, scale, 1);          // the letters, shaded below
    for (int py = 0; py < 80; ++py)
        for (int px = 0; px < 320; ++px) {
            uint8_t c = logo.At(px, py);
            if (c == 1) c = py < y + 8 ? 8 : py < y + 18 ? 5 : py < y + 25 ? 3 : 6;
            image.At(px, py) = c;
        }
    Fill(image, 40, 64, 279, 65, 3);
    Fill(image, 60, 68, 259, 68, 6);
    CentredText(image, "A DUNGEON OF OUR OWN", 160, 96, 2, 12);
    CentredText(image, "- THE SAMPLE ADVENTURE -", 160, 118, 1, 8);
    CentredText(image, "THE PROJECT'S OWN WRITERS", 160, 150, 1, 15);
    CentredText(image, "PRESENT", 160, 164, 2, 15);
    return image;
}

// The entrance: a wall of stone blocks, the name carved above the doorway, a torch.
IndexedImage EntrancePicture() {
    IndexedImage image = MakeImage(320, 200, 7);
    StoneBlocks(image, 0, 0, 319, 199);
    Fill(image, 0, 28, 259, 29, 9);  // the lintel over the doors
    Fill(image, 256, 28, 259, 192, 9);
    Fill(image, 0, 191, 259, 192, 9);
    Fill(image, 0, 193, 319, 199, 5);  // the floor
    Fill(image, 84, 6, 215, 24, 5);    // the name's plate
    Fill(image, 84, 6, 215, 6, 8);
    Fill(image, 84, 24, 215, 24, 4);
    CentredText(image, "QARVENFALL", 150, 10, 2, 0, 9);
    // A torch beside the doorway.
    Fill(image, 284, 90, 291, 93, 9);
    Fill(image, 286, 70, 289, 92, 4);
    Fill(image, 284, 58, 291, 69, 1);
    Fill(image, 286, 54, 289, 64, 0);
    return image;
}

// A wooden door of the entrance: planks, two iron bands with rivets, a ring on the meeting edge.
IndexedImage EntranceDoor(bool left) {
    constexpr uint8_t kGap = 4, kGrain = 5, kWood = 6, kIron = 8, kRivet = 0, kEdge = 9;
    IndexedImage image = MakeImage(128, 161, kWood);
    for (int y = 0; y < 161; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t c = kWood;
            if (x % 16 == 0)
                c = kGap;
            else if ((x * 5 + y * 3) % 37 == 0 || (x % 16 == 7 && y % 11 < 5))
                c = kGrain;
            image.At(x, y) = c;
        }
    for (int band : {18, 135})
        for (int y = band; y < band + 8; ++y)
            for (int x = 0; x < 128; ++x)
                image.At(x, y) = (y == band + 3 || y == band + 4) && x % 16 == 8 ? kRivet : kIron;
    const int meetX = left ? 127 : 0;
    Fill(image, meetX, 0, meetX, 160, kEdge);
    const int cx = left ? 110 : 17, cy = 80;
    for (int y = cy - 7; y <= cy + 7; ++y)
        for (int x = cx - 7; x <= cx + 7; ++x) {
            int r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (r2 >= 25 && r2 <= 49) image.At(x, y) = kIron;
        }
    Fill(image, cx - 1, cy - 9, cx + 1, cy - 6, kEdge);
    return image;
}

// The picture of command 202: a page that tells what the adventure is about.
// Item 5 covers the whole screen (the front end and the end of a game draw it at 0, 0 over the
// 320 x 200 screen).
IndexedImage StoryPicture() {
    IndexedImage image = MakeImage(320, 200, 8);
    Fill(image, 0, 0, 319, 1, 9);
    Fill(image, 0, 198, 319, 199, 9);
    Fill(image, 0, 0, 1, 199, 9);
    Fill(image, 318, 0, 319, 199, 9);
    const char* lines[] = {"THE HALL OF MIRRORS",   "",
                           "FOUR CHAMPIONS WAIT",   "BEHIND THE GLASS.",
                           "CHOOSE THEM, FIND THE", "KEYS AND LEAVE BY THE",
                           "WAY OUT IN THE DEEP."};
    int y = 48;
    for (const char* line : lines) {
        CentredText(image, line, 160, y, line == lines[0] ? 1 : 1, line == lines[0] ? 1 : 9);
        y += line == lines[0] ? 14 : 12;
    }
    return image;
}

}  // namespace

void AddFrontEndGraphics(SampleGraphics& g) {
    g.items[0] = ImageItem(DialogPicture(), false);  // the dialog picture, stored
    g.items[1] = ImageItem(TitlePicture(), true);
    g.items[2] = ImageItem(EntranceDoor(true), true);
    g.items[3] = ImageItem(EntranceDoor(false), true);
    g.items[4] = ImageItem(EntrancePicture(), true);
    g.items[5] = ImageItem(StoryPicture(), true);
    WriteDialogZones(g.zoneLists);
    WriteDialogLayout(g.zoneLists);
    // The entrance's three zones (commands 200-202) and the list's end.
    const uint16_t entrance[4][6] = {
        {200, 244, 298, 45, 58, 2}, {201, 244, 298, 76, 93, 2}, {202, 248, 293, 187, 199, 2}, {}};
    for (int z = 0; z < 4; ++z)
        for (int k = 0; k < 6; ++k)
            PutBE16(&g.zoneLists, kSampleEntranceZones + 12 * z + 2 * k, entrance[z][k]);
    WriteInterfacePalette(g.interfaceTables);
    WriteTitleAndEntranceTables(g.interfaceTables);
}
