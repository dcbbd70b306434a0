// The mouse pointer: the two arrows and the two colour tables of item 562 the pointer is
// built from.
#include <cstring>

#include "tools/sample_graphics/sample_graphics.h"

namespace {

// Item 562 offsets (the readers' constants in render/).
constexpr size_t kShadowRemap = 448;
constexpr size_t kRecolourRemap = 464;
constexpr size_t kLeaderArrow = 480;
constexpr size_t kPlainArrow = 608;

constexpr uint8_t kTransparent = 12;
constexpr uint8_t kOutline = 0;  // black in the interface and the view palettes
constexpr uint8_t kBody = 8;     // white in the interface palette, light grey in the view's

// An arrow from its picture: '#' outline, '+' body, anything else transparent.
Bytes Arrow(const char* const rows[16]) {
    IndexedImage image = MakeImage(16, 16, kTransparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 && rows[y][x] != 0; ++x)
            image.At(x, y) = rows[y][x] == '#'   ? kOutline
                             : rows[y][x] == '+' ? kBody
                                                 : kTransparent;
    return PlanarFromImage(image);
}

// The arrow with a leader, over the view and the status boxes: drawn at any shift.
const char* const kLeaderArrowRows[16] = {
    "#",        "##",       "#+#",       "#++#",       "#+++#",       "#++++#",
    "#+++++#",  "#++++++#", "#+++++++#", "#++++++++#", "#+++++#####", "#++#++#",
    "#+# #++#", "##  #++#", "#    #++#", "      ##",
};
// The other arrow: it fits within ten columns, so that a shift of up to six keeps it in its
// first 16-pixel group.
const char* const kPlainArrowRows[16] = {
    "#",        "##",   "#+#", "#++#", "#+++#", "#++++#", "#+++++#", "#++++++#",
    "#+++####", "#++#", "#+#", "##",   "#",     "",       "",        "",
};

}  // namespace

void AddPointerGraphics(SampleGraphics& g) {
    Bytes& t = g.interfaceTables;
    const Bytes leader = Arrow(kLeaderArrowRows);
    const Bytes plain = Arrow(kPlainArrowRows);
    std::memcpy(&t[kLeaderArrow], leader.data(), 128);
    std::memcpy(&t[kPlainArrow], plain.data(), 128);
    // The shadow under an object in hand: the icon's black ground stays clear, the rest is
    // black. The pointer's transparent colour stays transparent in both tables.
    // Both tables hold ten times the new colour.
    for (int c = 0; c < 16; ++c)
        t[kShadowRemap + c] = 10 * (c == 0 || c == kTransparent ? kTransparent : kOutline);
    // The interface colours in the nearest colours of the view's palette, for the part of the
    // pointer drawn over the view.
    const uint8_t recolour[16] = {0, 1, 2, 3, 4, 8, 6, 6, 15, 9, 10, 11, 12, 13, 14, 10};
    for (int c = 0; c < 16; ++c) t[kRecolourRemap + c] = static_cast<uint8_t>(10 * recolour[c]);
}
