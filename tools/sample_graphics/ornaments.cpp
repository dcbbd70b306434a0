// The wall font and the wall ornaments seen on the wall straight ahead (coordinate set 0, whose
// only place is the wall ahead at distance 1, as the mirror's): the switch, the alcove, the altar,
// the keyhole, the fountain, the button and the way out, graphics 122 + 2 n; the alcove's objects
// stand on its sill.
#include <string>

#include "tools/sample_graphics/sample_graphics.h"
#include "tools/sample_objects.h"

namespace {

constexpr uint8_t kClear = 10, kInk = 0;
constexpr int kWidth = 48, kHeight = 44;  // the place ahead: 88-135 x 34-77

void Box(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.At(x, y) = colour;
}

// A filled box with an outline.
void Framed(IndexedImage& image, int x0, int y0, int x1, int y1, uint8_t colour) {
    Box(image, x0, y0, x1, y1, kInk);
    Box(image, x0 + 1, y0 + 1, x1 - 1, y1 - 1, colour);
}

IndexedImage Ornament(int kind) {
    IndexedImage image = MakeImage(kWidth, kHeight, kClear);
    switch (kind) {
        case kWallOrnamentSwitch:  // a plate with a lever and its red knob
            Framed(image, 16, 8, 31, 35, 6);
            Box(image, 23, 12, 24, 26, 12);
            Framed(image, 20, 9, 27, 14, 1);
            break;
        case kWallOrnamentAlcove:  // a dark recess in a stone frame
        case kWallOrnamentAltar:   // the same, with a red altar cloth on the sill
            Framed(image, 2, 6, 45, 43, 8);
            Box(image, 6, 10, 41, 38, kInk);
            Box(image, 4, 39, 43, 42, kind == kWallOrnamentAltar ? 1 : 6);
            if (kind == kWallOrnamentAltar) Box(image, 21, 12, 26, 16, 15);  // a bone sign
            break;
        case kWallOrnamentKeyhole:  // a brass plate with a keyhole
            Framed(image, 17, 10, 30, 33, 13);
            Box(image, 22, 16, 25, 20, kInk);
            Box(image, 23, 21, 24, 27, kInk);
            break;
        case kWallOrnamentFountain:  // a stone head spouting water into a basin
            Framed(image, 16, 2, 31, 15, 8);
            Box(image, 20, 6, 21, 7, kInk);
            Box(image, 26, 6, 27, 7, kInk);
            Box(image, 22, 11, 25, 13, kInk);
            Box(image, 23, 14, 24, 33, 3);
            Framed(image, 6, 32, 41, 43, 8);
            Box(image, 9, 33, 38, 36, 3);
            break;
        case kWallOrnamentButton:  // a round red button on a plate
            Framed(image, 18, 14, 29, 27, 6);
            Framed(image, 21, 17, 26, 24, 1);
            break;
        case kWallOrnamentExit:  // an archway glowing green
            Framed(image, 4, 2, 43, 43, 8);
            Box(image, 9, 7, 38, 43, 14);
            Box(image, 14, 12, 33, 43, 2);
            break;
        default:
            break;
    }
    return image;
}

// The wall font (graphic 120): 8 x 8 cells side by side, the letters A-Z at codes 0-25, a blank
// at 26 and a full stop at 27, engraved in black. Stored, as it is read while a frame holds the
// memory a compressed item would need to be expanded.
IndexedImage WallFont() {
    IndexedImage font = MakeImage(288, 8, kClear);
    for (int c = 0; c < 26; ++c)
        DrawSampleText(font, std::string(1, static_cast<char>('A' + c)), 8 * c + 1, 1, 1, kInk);
    DrawSampleText(font, ".", 8 * 27 + 1, 1, 1, kInk);
    return font;
}

}  // namespace

void AddWallOrnamentGraphics(SampleGraphics& g) {
    g.items[120] = ImageItem(WallFont(), false);
    const int kinds[] = {kWallOrnamentSwitch,  kWallOrnamentAlcove,   kWallOrnamentAltar,
                         kWallOrnamentKeyhole, kWallOrnamentFountain, kWallOrnamentButton,
                         kWallOrnamentExit};
    for (int kind : kinds) {
        g.items[122 + 2 * kind] = ImageItem(Ornament(kind), true);
        g.viewTables[kViewWallOrnamentSetBytes + kind] = 0;  // coordinate set 0
    }
    // The alcove's objects stand on its sill (row 76 of the view).
    g.viewTables[kViewObjectPlacements + 10 * 6 + 9] = 76;
}
