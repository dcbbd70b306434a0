// The front end: the dialog box, the title and the entrance.
#include <cstddef>

#include "tools/sample_graphics/sample_graphics.h"

namespace {

// The dialog picture lies on the screen at x 47, y 33; its buttons' labels are centred at these
// points of the picture, by the number of buttons.
constexpr int kDialogX = 47, kDialogY = 33;
struct LabelPoint {
    int x, y;
};
const LabelPoint kDialogLabels[4][4] = {{{112, 114}},
                                        {{112, 77}, {112, 114}},
                                        {{112, 77}, {59, 114}, {166, 114}},
                                        {{59, 77}, {166, 77}, {59, 114}, {166, 114}}};
// A button box around a label point: 90 x 17 pixels.
constexpr int kButtonLeft = 45, kButtonRight = 44, kButtonAbove = 9, kButtonBelow = 6;

// The dialog picture: a framed panel with the four button boxes of the four-button layout.
IndexedImage DialogPicture() {
    IndexedImage image = MakeImage(224, 136, 4);
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 224; ++x)
            if (x < 2 || y < 2 || x > 221 || y > 133) image.At(x, y) = 8;
    for (const LabelPoint& p : kDialogLabels[3])
        for (int y = p.y - kButtonAbove; y <= p.y + kButtonBelow; ++y)
            for (int x = p.x - kButtonLeft; x <= p.x + kButtonRight; ++x)
                image.At(x, y) = y == p.y - kButtonAbove || y == p.y + kButtonBelow ||
                                         x == p.x - kButtonLeft || x == p.x + kButtonRight
                                     ? 8
                                     : 5;
    return image;
}

constexpr int kFirstDialogChoiceCommand = 210;

// The eight dialog zone lists (two styles, one to four buttons) hold one zone per button, the
// button's box on the screen, the dispatcher's command 209 + k for button k (210 to 213 set the
// dialog choice).
void WriteDialogZones(Bytes& z) {
    const int dialogLists[8] = {312, 276, 228, 168, 144, 108, 60, 0};
    for (int list = 0; list < 8; ++list) {
        int buttons = list % 4 + 1;
        for (int k = 0; k < buttons; ++k) {
            const LabelPoint& p = kDialogLabels[buttons - 1][k];
            size_t at = static_cast<size_t>(dialogLists[list] + 12 * k);
            PutBE16(&z, at, static_cast<uint16_t>(kFirstDialogChoiceCommand + k));
            PutBE16(&z, at + 2, static_cast<uint16_t>(kDialogX + p.x - kButtonLeft));
            PutBE16(&z, at + 4, static_cast<uint16_t>(kDialogX + p.x + kButtonRight));
            PutBE16(&z, at + 6, static_cast<uint16_t>(kDialogY + p.y - kButtonAbove));
            PutBE16(&z, at + 8, static_cast<uint16_t>(kDialogY + p.y + kButtonBelow));
            PutBE16(&z, at + 10, 2);
        }
    }
}

void WriteInterfacePalette(Bytes& t) {
    // The interface palette makes the dialog readable: a dark blue panel (4), light grey
    // buttons (5) under black labels (9), white frames (8).
    for (int i = 0; i < 16; ++i) {
        uint16_t colour = kSampleBasePalette[i];
        if (i == 4) colour = 0x113;
        if (i == 5) colour = 0x666;
        if (i == 8) colour = 0x777;
        PutBE16(&t, 1470 + 2 * i, colour);
        PutBE16(&t, 1502 + 2 * i, kSampleBasePalette[i]);
    }
}

void WriteTitleAndEntranceTables(Bytes& t) {
    // The title's colour remap (the identity, in tenths).
    for (int i = 0; i < 16; ++i) t[1232 + i] = static_cast<uint8_t>(10 * i);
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

}  // namespace

void AddFrontEndGraphics(SampleGraphics& g) {
    g.items[0] = ImageItem(DialogPicture(), false);            // the dialog picture, stored
    g.items[1] = ImageItem(BandedPicture(320, 200, 5), true);  // the title picture
    g.items[2] = ImageItem(BandedPicture(128, 161, 6), true);  // left door
    g.items[3] = ImageItem(BandedPicture(128, 161, 7), true);  // right door
    g.items[4] = ImageItem(BandedPicture(320, 200, 8), true);  // the entrance picture
    g.items[5] = ImageItem(BandedPicture(224, 136, 3), true);  // the picture of command 202
    WriteDialogZones(g.zoneLists);
    WriteInterfacePalette(g.interfaceTables);
    WriteTitleAndEntranceTables(g.interfaceTables);
}
