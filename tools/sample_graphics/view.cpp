// The view: the tables of item 558 and the view palettes.
#include "render/view.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "render/display_programs.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

// The sample view: a corridor seen through planes 0 (the eye) to 4, plane d a square's width
// further than plane d - 1. A wall face on plane d spans half-width kHalfWidth[d] around the
// centre column 112 and rows kTop[d] to kBottom[d]. Front faces are flat-shaded lighter the
// nearer they are, side faces a shade darker, and every face is outlined in colour 0.
constexpr int kHalfWidth[5] = {112, 80, 48, 32, 24};
constexpr int kTop[5] = {0, 12, 32, 43, 48};
constexpr int kBottom[5] = {135, 116, 96, 85, 80};
constexpr uint8_t kEdge = 0;
constexpr uint8_t kClear = 10;               // the view's transparent colour
constexpr uint8_t kFront[4] = {7, 7, 7, 6};  // by plane
constexpr uint8_t kSide[4] = {6, 6, 6, 4};   // side faces from plane d to d + 1
constexpr uint8_t kFloor = 11, kFloorLine = 14, kCeiling = 4, kCeilingLine = 3;
constexpr uint8_t kMortar = 9;

// A front face: its colour, a mortar line every 8 rows and its outline.
void FrontFace(IndexedImage& image, int x0, int x1, int rows, uint8_t colour) {
    for (int y = 0; y < rows; ++y)
        for (int x = x0; x <= x1; ++x) {
            bool edge = y == 0 || y == rows - 1 || x == x0 || x == x1;
            image.At(x, y) = edge ? kEdge : (y % 8 == 7 ? kMortar : colour);
        }
}

// A side face between columns x0 and x1: full height (0 to rows - 1) at the near column, the
// far plane's rows (farTop to farBottom, counted from the near top) at the far column. `nearLeft`
// puts the near column at x0 (a wall on the right of the corridor).
void SideFace(IndexedImage& image, int x0, int x1, int rows, int farTop, int farBottom,
              bool nearLeft, uint8_t colour) {
    int width = x1 - x0;
    for (int x = x0; x <= x1; ++x) {
        int far = nearLeft ? x - x0 : x1 - x;  // 0 at the near column
        int top = farTop * far / (width == 0 ? 1 : width);
        int bottom = rows - 1 - (rows - 1 - farBottom) * far / (width == 0 ? 1 : width);
        for (int y = top; y <= bottom; ++y) {
            bool edge = y == top || y == bottom || x == x0 || x == x1;
            image.At(x, y) = edge ? kEdge : colour;
        }
    }
}

// The strip of the walls of plane d: the right wall's side face, a front face and the left
// wall's side face side by side, the strip symmetric so that its mirror image reads the same.
IndexedImage WallStrip(int d, int imageWidth, int frontWidth) {
    int side = kHalfWidth[d] - kHalfWidth[d + 1];
    int rows = kBottom[d] - kTop[d] + 1;
    IndexedImage image = MakeImage(imageWidth, rows, kClear);
    int farTop = kTop[d + 1] - kTop[d], farBottom = kBottom[d + 1] - kTop[d];
    SideFace(image, 0, side - 1, rows, farTop, farBottom, false, kSide[d]);
    FrontFace(image, side, side + frontWidth - 1, rows, kFront[d]);
    SideFace(image, side + frontWidth, 2 * side + frontWidth - 1, rows, farTop, farBottom, true,
             kSide[d]);
    return image;
}

// The side walls of the party's own square: from the eye's plane to plane 1.
IndexedImage NearSideWall(bool left) {
    IndexedImage image = MakeImage(32, 136, kClear);
    SideFace(image, 0, 31, 136, kTop[1], kBottom[1], left, kSide[0]);
    return image;
}

void PutViewRect(Bytes& v, int offset, int x1, int x2, int y1, int y2, int byteWidth, int height,
                 int sourceX, int sourceY) {
    const int values[8] = {x1, x2, y1, y2, byteWidth, height, sourceX, sourceY};
    for (int i = 0; i < 8; ++i) v[offset + i] = static_cast<uint8_t>(values[i]);
}

// Floor and ceiling: flat shades with the lines where the planes meet them and the corridor's
// edges running to the far plane.
IndexedImage FloorPicture() {
    IndexedImage image = MakeImage(224, 70, kFloor);
    for (int d = 1; d <= 4; ++d)
        for (int x = 112 - kHalfWidth[d]; x <= 111 + kHalfWidth[d]; ++x)
            image.At(x, kBottom[d] - 66) = kFloorLine;
    for (int y = 0; y < 70; ++y) {
        // Row 66 + y lies between planes; the corridor's edge runs through their corners.
        int row = 66 + y;
        for (int d = 0; d < 4; ++d) {
            if (row > kBottom[d] || row < kBottom[d + 1]) continue;
            int span = kBottom[d] - kBottom[d + 1];
            int half = kHalfWidth[d + 1] +
                       (kHalfWidth[d] - kHalfWidth[d + 1]) * (row - kBottom[d + 1]) / span;
            if (112 - half >= 0) image.At(112 - half, y) = kFloorLine;
            if (111 + half < 224) image.At(111 + half, y) = kFloorLine;
        }
    }
    return image;
}

IndexedImage CeilingPicture() {
    IndexedImage image = MakeImage(224, 29, kCeiling);
    for (int x = 112 - kHalfWidth[1]; x <= 111 + kHalfWidth[1]; ++x)
        image.At(x, kTop[1]) = kCeilingLine;
    for (int y = 0; y < kTop[1]; ++y) {
        int half = kHalfWidth[1] + (kHalfWidth[0] - kHalfWidth[1]) * (kTop[1] - y) / kTop[1];
        image.At(112 - half < 0 ? 0 : 112 - half, y) = kCeilingLine;
        image.At(111 + half > 223 ? 223 : 111 + half, y) = kCeilingLine;
    }
    return image;
}

// Floor set 0, ceiling, and wall set 0 (graphics 77-89), with the view rectangles that the
// built-in display programs draw the walls at.
void AddWallsFloorAndCeiling(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    g.items[75] = ImageItem(FloorPicture(), true);
    g.items[76] = ImageItem(CeilingPicture(), true);
    // Plane 3 (cells 7-9, bitmaps 1001-1003): side 8 | front 101 | side 8, 117 of 128 columns
    // (the mirrored copy is moved back by 11 columns).
    g.items[88] = ImageItem(WallStrip(3, 128, 101), true);
    PutViewRect(v, 4180, 16, 87, 43, 85, 64, 43, 45, 0);             // 1: left of ahead
    PutViewRect(v, 4172, 80, 143, 43, 85, 64, 43, 8, 0);             // 2: ahead
    PutViewRect(v, 4188, 136, 207, 43, 85, 64, 43, 0, 0);            // 3: right of ahead
    PutViewRect(v, kViewMirrorRects[0], 0, 116, 0, 42, 0, 0, 0, 0);  // the mirrored strip's place
    // Plane 2 (cells 12-14): side 16 | front 104 | side 16, 136 of 144 columns.
    g.items[87] = ImageItem(WallStrip(2, 144, 104), true);
    PutViewRect(v, 4204, 0, 79, 32, 96, 72, 65, 56, 0);
    PutViewRect(v, 4196, 64, 159, 32, 96, 72, 65, 16, 0);
    PutViewRect(v, 4212, 144, 223, 32, 96, 72, 65, 0, 0);
    PutViewRect(v, kViewMirrorRects[1], 0, 135, 0, 64, 0, 0, 0, 0);
    // Plane 1 (cells 15-17): side 32 | front 160 | side 32, the whole 224 columns.
    // Stored: the text on the wall ahead reads this graphic's size while a frame holds the
    // memory a compressed item would need to be expanded.
    g.items[86] = ImageItem(WallStrip(1, 224, 160), false);
    PutViewRect(v, 4228, 0, 63, 12, 116, 112, 105, 160, 0);
    PutViewRect(v, 4220, 32, 191, 12, 116, 112, 105, 32, 0);
    PutViewRect(v, 4236, 160, 223, 12, 116, 112, 105, 0, 0);
    // The party's square (cells 18, 19): the left wall 85 and its mirror image 84.
    g.items[85] = ImageItem(NearSideWall(false), true);
    g.items[84] = ImageItem(NearSideWall(true), true);
    PutViewRect(v, 4252, 0, 31, 0, 135, 16, 136, 0, 0);
    PutViewRect(v, 4260, 192, 223, 0, 135, 16, 136, 0, 0);
    // Two squares aside at distance 3 (cells 2, 3): the edge of a front face, 89 and its mirror.
    IndexedImage far = MakeImage(16, 43, kClear);
    FrontFace(far, 0, 15, 43, kFront[3]);
    g.items[89] = ImageItem(far, true);
    PutViewRect(v, 4276, 0, 15, 43, 85, 8, 43, 0, 0);
    PutViewRect(v, 4268, 208, 223, 43, 85, 8, 43, 0, 0);
    // The frame pieces 77-83 of this set are not drawn by the sample; small placeholders fit
    // their buffers.
    for (int n = 77; n <= 83; ++n) g.items[n] = ImageItem(MakeImage(16, 8, kClear), false);
    // (AddDoors draws the frame posts 78-80.)
}

// The stairs, built as solid boxes in the corridor's space: u across (a unit is half a square,
// 0 the line of the eye, square l spanning 2l - 1 to 2l + 1), z along (a square a unit, plane d
// at z = d) and h up (0 the floor, 1 the ceiling, the eye at 0.5). Between two planes the
// sizes shrink as one over the depth, the depth running evenly from plane to plane.
struct ViewPoint {
    double x, y;
};

double BetweenPlanes(double nearSize, double farSize, double f) {
    return 1 / (1 / nearSize + (1 / farSize - 1 / nearSize) * f);
}

ViewPoint Project(double u, double z, double h) {
    const int d = std::clamp(static_cast<int>(z), 0, 3);
    const double f = z - d;
    const double half = BetweenPlanes(kHalfWidth[d], kHalfWidth[d + 1], f);
    const double rows =
        BetweenPlanes(kBottom[d] - kTop[d] + 1, kBottom[d + 1] - kTop[d + 1] + 1, f);
    const double horizon =
        (kBottom[d] + kTop[d]) / 2.0 +
        ((kBottom[d + 1] + kTop[d + 1]) / 2.0 - (kBottom[d] + kTop[d]) / 2.0) * f;
    return {112 + u * half, horizon + (0.5 - h) * rows};
}

using ViewQuad = std::array<ViewPoint, 4>;

// True when the pixel centre (x, y) lies inside the convex quadrilateral.
bool Inside(const ViewQuad& q, double x, double y) {
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const ViewPoint& a = q[i];
        const ViewPoint& b = q[(i + 1) % 4];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s == 0) continue;
        if (sign == 0) sign = s;
        if (s != sign) return false;
    }
    return true;
}

// Paints a face in `colour` with its outline in `edgeColour`; only inside `clip` when one is
// given (what lies below the floor shows through the opening of a stairwell only).
void PaintFace(IndexedImage& canvas, const ViewQuad& q, uint8_t colour, const ViewQuad* clip,
               uint8_t edgeColour = kEdge) {
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            if (!Inside(q, cx, cy) || (clip != nullptr && !Inside(*clip, cx, cy))) continue;
            // A pixel with a neighbour outside the face is its edge.
            const bool edge = !Inside(q, cx - 1, cy) || !Inside(q, cx + 1, cy) ||
                              !Inside(q, cx, cy - 1) || !Inside(q, cx, cy + 1);
            canvas.At(x, y) = edge ? edgeColour : colour;
        }
}

struct StairsBox {
    double u0, u1, z0, z1, h0, h1;
};

constexpr uint8_t kStepFront = 7, kStepTop = 8, kStepSide = 6, kDeep = 9;

// The faces of a box that the eye sees: a side facing the line of the eye, the top when it lies
// below the eye, and the front.
void PaintBox(IndexedImage& canvas, const StairsBox& b, const ViewQuad* clip) {
    auto P = [](double u, double z, double h) { return Project(u, z, h); };
    if (b.u1 < 0)
        PaintFace(
            canvas,
            {P(b.u1, b.z0, b.h0), P(b.u1, b.z1, b.h0), P(b.u1, b.z1, b.h1), P(b.u1, b.z0, b.h1)},
            kStepSide, clip);
    if (b.u0 > 0)
        PaintFace(
            canvas,
            {P(b.u0, b.z0, b.h0), P(b.u0, b.z1, b.h0), P(b.u0, b.z1, b.h1), P(b.u0, b.z0, b.h1)},
            kStepSide, clip);
    if (b.h1 < 0.5)
        PaintFace(
            canvas,
            {P(b.u0, b.z0, b.h1), P(b.u1, b.z0, b.h1), P(b.u1, b.z1, b.h1), P(b.u0, b.z1, b.h1)},
            kStepTop, clip);
    PaintFace(canvas,
              {P(b.u0, b.z0, b.h0), P(b.u1, b.z0, b.h0), P(b.u1, b.z0, b.h1), P(b.u0, b.z0, b.h1)},
              kStepFront, clip);
}

// The opening of a shaft in the floor (h = 0, going down) or in the ceiling (h = 1, going up)
// of the square at distance k and lateral l: dark, with the shaft's far wall and the side walls
// the eye sees through it, in `walls`. `bothSides` lets a centre square show both side walls.
ViewQuad PaintShaft(IndexedImage& canvas, int k, int l, double h, bool bothSides, uint8_t walls) {
    const double left = 2 * l - 1, right = 2 * l + 1, end = h == 0 ? -2 : 3;
    const ViewQuad opening = {Project(left, k, h), Project(right, k, h), Project(right, k + 1, h),
                              Project(left, k + 1, h)};
    PaintFace(canvas, opening, kDeep, nullptr);
    PaintFace(canvas,
              {Project(left, k + 1, end), Project(right, k + 1, end), Project(right, k + 1, h),
               Project(left, k + 1, h)},
              walls, &opening);
    auto sideWall = [&](double u) {
        PaintFace(
            canvas,
            {Project(u, k, end), Project(u, k + 1, end), Project(u, k + 1, h), Project(u, k, h)},
            walls, &opening);
    };
    if (left < 0) sideWall(left);
    if (right > 0 && (bothSides || left >= 0)) sideWall(right);
    return opening;
}

constexpr int kSteps = 4;

// Stairs on the square at distance k and lateral l. Face on, the steps climb (or go down)
// away from the party; seen from the side (only on the left squares: the right ones are their
// mirror images) they climb (go down) away from the corridor.
IndexedImage PaintStairs(int k, int l, bool up, bool faceOn) {
    IndexedImage canvas = MakeImage(kViewportWidth, kViewportHeight, kClear);
    const double left = 2 * l - 1, right = 2 * l + 1;
    const ViewQuad opening = {Project(left, k, 0), Project(right, k, 0), Project(right, k + 1, 0),
                              Project(left, k + 1, 0)};
    if (!up) PaintShaft(canvas, k, l, 0, faceOn, kDeep);  // a dark stairwell
    // Far (or outer) steps first: the nearer ones stand in front of them.
    for (int i = kSteps - 1; i >= 0; --i) {
        const double a = static_cast<double>(i) / kSteps, b = static_cast<double>(i + 1) / kSteps;
        StairsBox box{};
        if (faceOn)
            box = {left, right, k + a, k + b, 0, 0};
        else
            box = {right - 2 * b, right - 2 * a, static_cast<double>(k), k + 1.0, 0, 0};
        if (up)
            box.h1 = b;
        else
            box.h0 = -2, box.h1 = -0.2 * b;  // shallow enough to show through the opening
        PaintBox(canvas, box, up ? nullptr : &opening);
    }
    return canvas;
}

// Puts the part of a view-sized picture that is not transparent into graphic `graphic`, in
// whole 16-pixel groups, and the view rectangle at view-table offset `rect` where it is drawn;
// `mirrored`, when not negative, is the offset of the rectangle of its mirror image on the other
// side of the view.
// The part is that of `shape` when one is given (two pictures drawn at one rectangle).
void PutViewPicture(SampleGraphics& g, const IndexedImage& canvas, int graphic, int rect,
                    int mirrored, const IndexedImage* shape = nullptr) {
    const IndexedImage& part = shape != nullptr ? *shape : canvas;
    int x1 = canvas.width, x2 = -1, y1 = canvas.height, y2 = -1;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (part.pixels[static_cast<size_t>(y) * canvas.width + x] != kClear) {
                x1 = std::min(x1, x), x2 = std::max(x2, x);
                y1 = std::min(y1, y), y2 = std::max(y2, y);
            }
    const int a = x1 & ~15, width = ((x2 + 1 - a) + 15) & ~15, height = y2 - y1 + 1;
    IndexedImage image = MakeImage(width, height, kClear);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.At(x, y) = canvas.pixels[static_cast<size_t>(y1 + y) * canvas.width + a + x];
    g.items[graphic] = ImageItem(image, true);
    PutViewRect(g.viewTables, rect, a, a + width - 1, y1, y2, width / 2, height, 0, 0);
    if (mirrored >= 0)
        PutViewRect(g.viewTables, mirrored, kViewportWidth - a - width, kViewportWidth - 1 - a, y1,
                    y2, width / 2, height, 0, 0);
}

// Wall set 0's stairs graphics 90-107: entry e of the level's stairs table is graphic 107 - e.
// The display programs draw entries 0-6 (up) and 7-13 (down) seen face on at distance 3, 2, 1
// and on the party's square, 14-17 seen from the side; a right square shows its left
// neighbour's picture mirrored.
void AddStairs(SampleGraphics& g) {
    struct Stairs {
        int entry, k, l;
        bool up, faceOn;
        int rect, mirrored;
    };
    const Stairs stairs[] = {
        {0, 3, -1, true, true, 37, 39},    {1, 3, 0, true, true, 38, -1},
        {2, 2, -1, true, true, 40, 42},    {3, 2, 0, true, true, 41, -1},
        {4, 1, -1, true, true, 43, 45},    {5, 1, 0, true, true, 44, -1},
        {7, 3, -1, false, true, 26, 28},   {8, 3, 0, false, true, 27, -1},
        {9, 2, -1, false, true, 29, 31},   {10, 2, 0, false, true, 30, -1},
        {11, 1, -1, false, true, 32, 34},  {12, 1, 0, false, true, 33, -1},
        {14, 2, -1, true, false, 60, 61},  {15, 1, -1, true, false, 62, 63},
        {16, 1, -1, false, false, 64, 65}, {17, 0, -1, true, false, 66, 67},
    };
    for (const Stairs& s : stairs)
        PutViewPicture(g, PaintStairs(s.k, s.l, s.up, s.faceOn), 107 - s.entry,
                       ViewRectOffsets[s.rect], s.mirrored < 0 ? -1 : ViewRectOffsets[s.mirrored]);
    // The party's own stairs square (entries 6 and 13) shows no stairs: the steps lie under
    // the party. Small transparent pictures fill their places.
    for (int entry : {6, 13}) {
        g.items[107 - entry] = ImageItem(MakeImage(16, 8, kClear), false);
        const int rects[2][2] = {{46, 47}, {35, 36}};
        for (int rect : rects[entry == 6 ? 0 : 1])
            PutViewRect(g.viewTables, ViewRectOffsets[rect], 0, 15, 0, 7, 8, 8, 0, 0);
    }
}

// Pits, wall set 0's floor graphics 49-62 and the holes in the ceiling under a pit of the level
// above, 63-68: dark shafts. A visible pit is seen from distance 3 (49, 50), 2
// (51, 52), 1 (53, 54) and on the party's row (55, 56), left or centre; an invisible one only
// from distance 2 on, as a faint outline (57-62). Right squares show the left ones mirrored.
void AddPits(SampleGraphics& g) {
    struct Pit {
        int graphic, k, l, rect, mirrored;
    };
    const Pit pits[] = {
        {49, 3, -1, 14, 16}, {50, 3, 0, 15, -1}, {51, 2, -1, 17, 19}, {52, 2, 0, 18, -1},
        {53, 1, -1, 20, 22}, {54, 1, 0, 21, -1}, {55, 0, -1, 23, 25}, {56, 0, 0, 24, -1},
    };
    for (const Pit& p : pits) {
        IndexedImage canvas = MakeImage(kViewportWidth, kViewportHeight, kClear);
        PaintShaft(canvas, p.k, p.l, 0, true, kDeep);
        const int mirrored = p.mirrored < 0 ? -1 : ViewRectOffsets[p.mirrored];
        PutViewPicture(g, canvas, p.graphic, ViewRectOffsets[p.rect], mirrored);
        if (p.k == 3) continue;
        // The invisible pit: its outline in the floor's line colour, at the same place.
        IndexedImage faint = MakeImage(kViewportWidth, kViewportHeight, kClear);
        const double left = 2 * p.l - 1, right = 2 * p.l + 1;
        PaintFace(faint,
                  {Project(left, p.k, 0), Project(right, p.k, 0), Project(right, p.k + 1, 0),
                   Project(left, p.k + 1, 0)},
                  kClear, nullptr, kFloorLine);
        PutViewPicture(g, faint, p.graphic + 6, ViewRectOffsets[p.rect], mirrored, &canvas);
    }
    // The ceiling holes by square code 3-11 (distance 2, 1, the party's row; centre, left,
    // right): graphic 64, 63, 63, 66, 65, 65, 68, 67, 67 at the rectangles 7, 8, 6, 4, 5, 3, 1,
    // 2, 0 of the nine at kViewCeilingHoleRects, the right ones mirrored.
    struct Hole {
        int graphic, k, l, rect, mirrored;
    };
    const Hole holes[] = {{64, 2, 0, 7, -1}, {63, 2, -1, 8, 6}, {66, 1, 0, 4, -1},
                          {65, 1, -1, 5, 3}, {68, 0, 0, 1, -1}, {67, 0, -1, 2, 0}};
    for (const Hole& h : holes) {
        IndexedImage canvas = MakeImage(kViewportWidth, kViewportHeight, kClear);
        PaintShaft(canvas, h.k, h.l, 1, true, kDeep);
        PutViewPicture(g, canvas, h.graphic, kViewCeilingHoleRects + 8 * h.rect,
                       h.mirrored < 0 ? -1 : kViewCeilingHoleRects + 8 * h.mirrored);
    }
}

// A door panel: planks of colour 13 between darker seams, an outline and an iron band.
IndexedImage DoorPanel(int width, int height) {
    IndexedImage image = MakeImage(width, height, 13);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                image.At(x, y) = kEdge;
            else if (x % (width / 6) == 0)
                image.At(x, y) = 12;
            else if (y == height / 4 || y == 3 * height / 4)
                image.At(x, y) = 7;
        }
    return image;
}

// A door frame post: colour 6 with an outline, `width` columns of a 16-column bitmap.
IndexedImage FramePost(int width, int height) {
    IndexedImage image = MakeImage(16, height, kClear);
    FrontFace(image, 0, width - 1, height, 6);
    return image;
}

// The doors of both styles seen face on at distances 1-3 (the built-in programs of cells 17,
// 14 and 9), their frames, and the button of a door with a switch.
void AddDoors(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    struct Door {
        int graphic;  // of style 0; style 1 is 3 further on
        int width, height;
        int rect;  // the first of the door's ten rectangles
        int x1, y1;
    };
    const Door doors[3] = {
        {110, 96, 88, 3412, 64, 28}, {109, 64, 61, 3652, 80, 36}, {108, 48, 41, 3892, 88, 45}};
    for (const Door& door : doors) {
        g.items[door.graphic] = ImageItem(DoorPanel(door.width, door.height), true);
        g.items[door.graphic + 3] = ImageItem(DoorPanel(door.width, door.height), true);
        int x2 = door.x1 + door.width - 1, y2 = door.y1 + door.height - 1;
        int bw = door.width / 2, step = door.height / 4, slide = door.width / 8;
        PutViewRect(v, door.rect, door.x1, x2, door.y1, y2, bw, door.height, 0, 0);  // closed
        for (int k = 1; k <= 3; ++k) {
            // Opening upwards: the lower part of the panel at the top of the opening.
            PutViewRect(v, door.rect + 8 * k, door.x1, x2, door.y1, y2 - step * k, bw, door.height,
                        0, step * k);
            // Opening sideways: the halves slide apart.
            int middle = door.x1 + door.width / 2;
            PutViewRect(v, door.rect + 8 * (k + 3), door.x1, middle - 1 - slide * k, door.y1, y2,
                        bw, door.height, slide * k, 0);
            PutViewRect(v, door.rect + 8 * (k + 6), middle + slide * k, x2, door.y1, y2, bw,
                        door.height, door.width / 2, 0);
        }
    }
    // Frame posts: distance 1 wall graphic 78 (its mirrored copy on the right), distance 2 79
    // and distance 3 80, both mirrored in the work buffer for the right post.
    g.items[78] = ImageItem(FramePost(16, 94), true);
    PutViewRect(v, 4116, 48, 63, 22, 115, 8, 94, 0, 0);    // 88: left
    PutViewRect(v, 4108, 160, 175, 22, 115, 8, 94, 0, 0);  // 87: right, mirrored 78
    g.items[79] = ImageItem(FramePost(16, 65), true);
    PutViewRect(v, 4132, 64, 79, 32, 96, 8, 65, 0, 0);    // 90: left
    PutViewRect(v, 4124, 144, 159, 32, 96, 8, 65, 0, 0);  // 89: right
    g.items[80] = ImageItem(FramePost(8, 43), true);
    PutViewRect(v, 4148, 80, 87, 43, 85, 8, 43, 0, 0);    // 92: left
    PutViewRect(v, 4140, 136, 143, 43, 85, 8, 43, 8, 0);  // 91: right
    // The button (graphic 315, coordinate set 0): full size at distance 1, scaled further off.
    IndexedImage button = MakeImage(16, 8, kClear);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            button.At(x, y) = (x == 0 || y == 0 || x == 7 || y == 7) ? kEdge : 1;
    g.items[315] = ImageItem(button, false);
    v[kViewDoorButtonSetByte] = 0;
    const int buttons[4][6] = {{138, 139, 62, 63, 8, 2},
                               {141, 142, 62, 63, 8, 2},
                               {149, 152, 60, 63, 8, 4},
                               {164, 171, 58, 65, 8, 8}};
    for (int variant = 0; variant < 4; ++variant)
        for (int i = 0; i < 6; ++i)
            v[kViewDoorButtonPlacements + kViewRecordBytes * variant + i] =
                static_cast<uint8_t>(buttons[variant][i]);
    // Identity remaps for the scaled buttons and ornaments.
    for (int i = 0; i < 16; ++i)
        for (int table : {kViewDoorOrnamentRemaps[0], kViewDoorOrnamentRemaps[1],
                          kViewWallRemapNear, kViewWallRemapFar})
            v[table + i] = static_cast<uint8_t>(10 * i);
}

// Items seen lying in the view: object graphic r (360 + r) is a 16 x 16 outlined lump in a colour
// of its own; coordinate set 0 places the four corners of every square in sight.
void AddItemsInView(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    for (int r = 0; r < 85; ++r) {
        IndexedImage image = MakeImage(16, 16, kClear);
        uint8_t colour = static_cast<uint8_t>(1 + r % 8);
        for (int y = 6; y < 16; ++y)
            for (int x = 2; x < 14; ++x) {
                bool edge = y == 6 || y == 15 || x == 2 || x == 13;
                image.At(x, y) = edge ? kEdge : colour;
            }
        g.items[360 + r] = ImageItem(image, r % 2 == 0);
    }
    // Corner r of square code c: 0 and 1 the far half of the square, 2 and 3 the near half,
    // 0 and 3 its left half, 1 and 2 its right half.
    for (int code = 0; code <= 9; ++code) {
        int d = 3 - code / 3, lateral = code == 9 ? 0
                                                  : (code % 3 == 0   ? 0
                                                     : code % 3 == 1 ? -1
                                                                     : 1);
        for (int corner = 0; corner < 4; ++corner) {
            bool nearHalf = corner >= 2;
            int y = nearHalf ? (kBottom[d + 1] + 3 * kBottom[d]) / 4
                             : (3 * kBottom[d + 1] + kBottom[d]) / 4;
            int half = (nearHalf ? 3 * kHalfWidth[d] + kHalfWidth[d + 1]
                                 : kHalfWidth[d] + 3 * kHalfWidth[d + 1]) /
                       4;
            bool left = corner == 0 || corner == 3;
            int x = 112 + 2 * lateral * half + (left ? -half / 2 : half / 2);
            int at = kViewObjectPlacements + 10 * code + 2 * corner;
            v[at] = static_cast<uint8_t>(std::clamp(x, 0, 223));
            v[at + 1] = static_cast<uint8_t>(x < 0 || x > 223 ? 0 : y);
        }
    }
    // The alcove ahead: in the middle of the wall straight ahead.
    v[kViewObjectPlacements + 10 * 6 + 8] = 112;
    v[kViewObjectPlacements + 10 * 6 + 9] = 80;
    // Remaps of the items scaled 20/32 and 16/32: the colours as they are.
    for (int i = 0; i < 16; ++i)
        v[kViewItemRemap20 + i] = v[kViewItemRemap16 + i] = static_cast<uint8_t>(10 * i);
}

// The mirror (wall ornament 5, graphics 131 at the side and 132 ahead, coordinate set 0): a
// framed glass on the wall ahead at distance 1, with the champion's portrait inside it; the
// other places of set 0 stay empty, so a mirror shows only on the wall right ahead.
void AddMirror(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    constexpr int kMirrorOrnament = 5, kAheadEntry = 12;
    IndexedImage mirror = MakeImage(48, 44, kClear);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool edge = x == 0 || y == 0 || x == 47 || y == 43;
            const bool frame = x < 5 || y < 5 || x > 42 || y > 38;
            mirror.At(x, y) = edge ? kEdge : frame ? 8 : 3;
        }
    g.items[121 + 2 * kMirrorOrnament] = ImageItem(mirror, true);
    g.items[122 + 2 * kMirrorOrnament] = ImageItem(mirror, true);
    v[kViewWallOrnamentSetBytes + kMirrorOrnament] = 0;
    const uint8_t ahead[6] = {88, 135, 34, 77, 24, 44};
    std::memcpy(&v[kViewWallOrnamentPlacements + kViewRecordBytes * kAheadEntry], ahead, 6);
    const uint8_t portrait[4] = {96, 127, 41, 69};  // a Rect8: 32 x 29 pixels
    std::memcpy(&v[kViewPortraitRect], portrait, sizeof portrait);
}

}  // namespace

void AddViewGraphics(SampleGraphics& g) {
    AddItemsInView(g);
    AddWallsFloorAndCeiling(g);
    AddDoors(g);
    AddStairs(g);
    AddPits(g);
    Bytes& v = g.viewTables;
    // Objects: 85 records {graphic offset, derived base, byteWidth, height, flags, set}, read for
    // their derived sizes at start-up and for the working set of each level.
    for (int r = 0; r < kViewObjectRecordCount; ++r) {
        uint8_t* rec = &v[kViewObjectRecords + kViewRecordBytes * r];
        rec[0] = static_cast<uint8_t>(r);
        rec[1] = static_cast<uint8_t>(2 * r);
        rec[2] = 8;
        rec[3] = 16;
    }
    // The text on the wall ahead: lines 1-4 ten rows apart from row 64, all on the wall; before
    // it is drawn, the wall behind it (the front face of graphic 86 from its column 94 and row
    // 28, drawn ahead at columns 32-191 from row 12) is painted back over columns 64-160, rows
    // 40-100, where its lines lie, with no edge of the face inside.
    for (int line = 0; line < kViewNearTextRowCount; ++line)
        v[kViewNearTextRows + line] = static_cast<uint8_t>(64 + 10 * line);
    const uint8_t textBack[4] = {64, 160, 40, 100};
    std::memcpy(&v[kViewWallTextBackRect], textBack, sizeof textBack);
    const uint8_t scales[kViewOrnamentScaleCount] = {16, 20, 24, 26, 28, 30};
    std::memcpy(&v[kViewOrnamentScales], scales, sizeof scales);
    // (Missiles, clouds and creatures: tools/sample_graphics/creature_views.cpp.)
    PutBE16(&v, kViewMarkedOrnamentWord, 0xFFFF);  // no marked ornament
    AddMirror(g);

    Bytes& t = g.interfaceTables;
    // Six view palettes for the light levels, darker and darker (a step every second one): the
    // view's own colours, black for colour 0 (the unlit middle band and the outlines), stone
    // greys for the walls, a slate blue ceiling (also the ink of the rune panel, which shows the
    // view's colours), a green floor, brown doors, bone for skeletons.
    const uint16_t kViewBase[16] = {0x000, 0x700, 0x070, 0x007, 0x335, 0x565, 0x444, 0x655,
                                    0x555, 0x000, 0x001, 0x131, 0x420, 0x630, 0x252, 0x775};
    for (int p = 0; p < 6; ++p)
        for (int i = 0; i < 16; ++i)
            PutBE16(&t, 1278 + 32 * p + 2 * i, DarkerColour(kViewBase[i], p / 2));
    // The always-loaded graphics list: 70 items of the file.
    for (int i = 0; i < 70; ++i) PutBE16(&t, 1534 + 2 * i, static_cast<uint16_t>(6 + i));
}
