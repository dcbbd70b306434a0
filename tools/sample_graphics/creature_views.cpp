// Creatures, missiles and clouds as the view draws them: the creature pictures (graphics
// 446-532: front, side, attack and for the upright kinds a back view), their graphic records
// and placements in item 558 with the view bits of the descriptors, the missile and explosion
// pictures (316-334), the cloud pictures (348-359), their sizes, scales and places, and the
// fields of teleporters and fluxcages (73, 74).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/sample_graphics/sample_graphics.h"

namespace {

constexpr uint8_t kClear = 10, kInk = 0;
// View palette colours (tools/sample_graphics/view.cpp): 1 red, 2 green, 3 blue, 5 pale green,
// 6 grey, 8 light grey, 12 brown, 13 orange-brown, 14 green, 15 bone.
constexpr uint8_t kRed = 1, kGreen = 2, kBlue = 3, kPale = 5, kGrey = 6, kLight = 8, kBrown = 12,
                  kRust = 13, kLeaf = 14, kBone = 15;

// The sample view's planes (tools/sample_graphics/view.cpp).
constexpr int kHalfWidth[5] = {112, 80, 48, 32, 24};
constexpr int kTop[5] = {0, 12, 32, 43, 48};
constexpr int kBottom[5] = {135, 116, 96, 85, 80};

struct Canvas {
    IndexedImage image;
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.At(x, y) = c;
    }
    void Ellipse(int cx, int cy, int rx, int ry, uint8_t c) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const double dx = (x - cx) / (rx + 0.5), dy = (y - cy) / (ry + 0.5);
                if (dx * dx + dy * dy <= 1.0) Put(x, y, c);
            }
    }
    void Box(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Put(x, y, c);
    }
    void Line(int x0, int y0, int x1, int y1, int thick, uint8_t c) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            Box(x - thick / 2, y - thick / 2, x + (thick - 1) / 2, y + (thick - 1) / 2, c);
        }
    }
    // Every clear pixel next to the figure becomes the outline.
    void Outline() {
        IndexedImage copy = image;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                if (copy.At(x, y) != kClear) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height &&
                            copy.At(nx, ny) != kClear && copy.At(nx, ny) != kInk)
                            near = true;
                    }
                if (near) image.At(x, y) = kInk;
            }
    }
};

enum Plan { kUpright, kBeast, kFloater, kSerpent, kHeap };
enum View { kFront, kSide, kBack, kAttack };

struct Look {
    Plan plan;
    uint8_t body, head, detail;
    bool back;    // draws a back view of its own
    int feature;  // a distinguishing detail of the plan
};

// The creatures' looks by type; size from the descriptor (0 small, 1 medium, 2 large).
// Upright features: 0 plain, 1 ribs (skeleton), 2 wrappings, 3 hood, 4 horns, 5 helmet and
// shield, 6 staff, 7 antennae, 8 no legs (floats), 9 crown.
const Look kLooks[27] = {
    {kBeast, kRust, kRust, kRed, false, 2},      // scorpion: claws and a raised tail
    {kFloater, kLeaf, kLeaf, kRed, false, 0},    // ooze fiend
    {kUpright, kBrown, kPale, kRed, true, 4},    // cackler
    {kFloater, kPale, kBone, kBlue, false, 1},   // flying eye
    {kBeast, kRed, kRed, kBone, false, 1},       // hellhound
    {kUpright, kBrown, kPale, kRed, true, 4},    // (unused)
    {kFloater, kLight, kBone, kInk, false, 2},   // wailer
    {kHeap, kGrey, kGrey, kLight, false, 0},     // stone heap
    {kUpright, kBlue, kInk, kRed, true, 8},      // wraith
    {kUpright, kGrey, kGrey, kRed, true, 0},     // stone golem
    {kUpright, kBone, kBone, kBrown, true, 2},   // mummy
    {kFloater, kRed, kRust, kBone, false, 3},    // dark flame
    {kUpright, kBone, kBone, kInk, true, 1},     // skeleton
    {kSerpent, kBlue, kBlue, kBone, false, 1},   // sky serpent
    {kUpright, kBlue, kPale, kRed, true, 6},     // hexmage
    {kSerpent, kBrown, kBrown, kRed, false, 0},  // worm
    {kUpright, kGreen, kLeaf, kRed, true, 7},    // insect man
    {kBeast, kGrey, kGrey, kRed, false, 0},      // gnawer
    {kUpright, kLight, kGrey, kBlue, true, 5},   // dread knight
    {kUpright, kRed, kRust, kBone, true, 4},     // void imp
    {kFloater, kBlue, kBlue, kBone, false, 4},   // water elemental
    {kUpright, kBrown, kRust, kBone, true, 0},   // cave ape
    {kUpright, kRed, kRed, kBone, true, 4},      // demon
    {kUpright, kInk, kPale, kRed, true, 9},      // Lord Qarven
    {kSerpent, kGreen, kGreen, kRed, false, 2},  // dragon
    {kUpright, kBrown, kPale, kRed, true, 4},    // (unused)
    {kUpright, kBone, kLight, kBlue, true, 9},   // the pale lord
};

void DrawUpright(Canvas& c, const Look& k, View v, int w, int h) {
    const int cx = w / 2;
    const int headR = std::max(3, w / 9);
    const bool side = v == kSide, attack = v == kAttack, back = v == kBack;
    const int headX = side ? cx + w / 12 : cx;
    const int headY = headR + 2;
    const int torsoTop = headY + headR, torsoBottom = h * 62 / 100;
    const int half = side ? w / 8 : w / 5;
    const bool floats = k.feature == 8;
    // Legs, then the torso, the arms and the head.
    if (!floats) {
        if (side) {
            c.Line(cx, torsoBottom, cx - w / 8, h - 2, std::max(2, w / 12), k.body);
            c.Line(cx, torsoBottom, cx + w / 8, h - 2, std::max(2, w / 12), k.body);
        } else {
            c.Box(cx - half + 1, torsoBottom, cx - 2, h - 2, k.body);
            c.Box(cx + 2, torsoBottom, cx + half - 1, h - 2, k.body);
        }
    } else {
        for (int y = torsoBottom; y < h - 4; ++y) {
            const int spread = half + (y - torsoBottom) / 3;
            c.Box(cx - spread, y, cx + spread, y, k.body);
        }
    }
    c.Box(cx - half, torsoTop, cx + half, torsoBottom, k.body);
    const int arm = std::max(2, w / 14);
    if (attack) {
        c.Line(cx - half, torsoTop + 2, cx - w * 2 / 5, 2, arm, k.body);
        c.Line(cx + half, torsoTop + 2, cx + w * 2 / 5, 2, arm, k.body);
    } else if (side) {
        c.Line(cx, torsoTop + 2, cx + w * 3 / 10, torsoTop + h / 5, arm, k.body);
    } else {
        c.Line(cx - half, torsoTop + 2, cx - half - w / 10, torsoBottom, arm, k.body);
        c.Line(cx + half, torsoTop + 2, cx + half + w / 10, torsoBottom, arm, k.body);
    }
    c.Ellipse(headX, headY, headR, headR, k.head);
    // Features.
    switch (k.feature) {
        case 1:  // ribs
            for (int y = torsoTop + 3; y < torsoBottom - 2; y += 3)
                c.Box(cx - half + 2, y, cx + half - 2, y, kInk);
            if (!side) c.Box(cx, torsoTop, cx, torsoBottom, kInk);
            break;
        case 2:  // wrappings
            for (int y = torsoTop + 2; y < h - 2; y += 4)
                c.Line(cx - half, y, cx + half, y + 2, 1, k.detail);
            break;
        case 3:  // hood
            c.Ellipse(headX, headY - 1, headR + 2, headR + 1, k.body);
            break;
        case 4:  // horns
            c.Line(headX - headR, headY - headR + 1, headX - headR - 3, 0, 2, kBone);
            c.Line(headX + headR, headY - headR + 1, headX + headR + 3, 0, 2, kBone);
            break;
        case 5:  // helmet with a plume and a shield
            c.Box(headX - headR, headY - headR, headX + headR, headY, kLight);
            c.Box(headX - 1, 0, headX + 1, headY - headR, kRed);
            if (!back)
                c.Ellipse(side ? cx + w / 5 : cx - half - 2, (torsoTop + torsoBottom) / 2, w / 9,
                          h / 8, kBlue);
            break;
        case 6:  // staff with a gem
            c.Line(cx + half + w / 8, 4, cx + half + w / 8, h - 2, 2, kBrown);
            c.Ellipse(cx + half + w / 8, 4, 3, 3, kRed);
            break;
        case 7:  // antennae
            c.Line(headX - 2, headY - headR, headX - headR - 4, 0, 1, k.body);
            c.Line(headX + 2, headY - headR, headX + headR + 4, 0, 1, k.body);
            break;
        case 9:  // crown and cape
            c.Box(headX - headR, 0, headX + headR, 2, kRust);
            if (!side) c.Box(cx - half - 2, torsoTop, cx - half, h - 4, kRed);
            if (!side) c.Box(cx + half, torsoTop, cx + half + 2, h - 4, kRed);
            break;
        default:
            break;
    }
    // The face: eyes (one in profile), a mouth open in attack; nothing from behind.
    if (!back) {
        if (side) {
            c.Put(headX + headR / 2, headY - 1, k.detail);
            c.Put(headX + headR / 2 + 1, headY - 1, k.detail);
        } else {
            c.Box(headX - headR / 2 - 1, headY - 1, headX - headR / 2, headY, k.detail);
            c.Box(headX + headR / 2, headY - 1, headX + headR / 2 + 1, headY, k.detail);
            if (attack) c.Box(headX - 1, headY + headR / 2, headX + 1, headY + headR - 1, kRed);
        }
    }
}

void DrawBeast(Canvas& c, const Look& k, View v, int w, int h) {
    const int ground = h - 2;
    if (v == kSide) {
        // A long body, four legs, the head to the right and a tail.
        const int bodyY = ground - h / 3;
        c.Ellipse(w / 2, bodyY, w * 3 / 10, h / 7, k.body);
        for (int i = 0; i < 4; ++i) {
            const int x = w / 4 + i * w / 6;
            c.Box(x, bodyY, x + 1, ground, k.body);
        }
        c.Ellipse(w * 4 / 5, bodyY - h / 10, w / 9, h / 10, k.head);
        c.Put(w * 4 / 5 + 2, bodyY - h / 10 - 1, k.detail);
        if (k.feature == 2)
            c.Line(w / 5, bodyY, w / 10, bodyY - h / 3, 2, k.body);
        else
            c.Line(w / 5, bodyY, 2, bodyY - h / 10, 1, k.body);
        return;
    }
    // Face on (or from behind): the body behind the head, the front legs, ears.
    const int bodyY = ground - h / 4;
    c.Ellipse(w / 2, bodyY, w * 3 / 10, h / 6, k.body);
    c.Box(w / 2 - w / 5, bodyY, w / 2 - w / 5 + 2, ground, k.body);
    c.Box(w / 2 + w / 5 - 2, bodyY, w / 2 + w / 5, ground, k.body);
    if (v == kBack) {
        c.Line(w / 2, bodyY - h / 8, w / 2, bodyY - h / 2, 2, k.body);  // the tail
        return;
    }
    const int headY = bodyY - h / 6;
    c.Ellipse(w / 2, headY, w / 6, h / 8, k.head);
    c.Ellipse(w / 2 - w / 7, headY - h / 8, 2, 3, k.head);
    c.Ellipse(w / 2 + w / 7, headY - h / 8, 2, 3, k.head);
    c.Box(w / 2 - w / 12, headY - 2, w / 2 - w / 12 + 1, headY - 1, k.detail);
    c.Box(w / 2 + w / 12 - 1, headY - 2, w / 2 + w / 12, headY - 1, k.detail);
    if (k.feature == 2) {
        c.Ellipse(w / 2 - w * 2 / 5, bodyY - h / 8, w / 12, h / 12, k.body);  // claws
        c.Ellipse(w / 2 + w * 2 / 5, bodyY - h / 8, w / 12, h / 12, k.body);
        c.Line(w / 2, bodyY, w / 2, 2, 2, k.body);  // the tail over the back
    }
    if (v == kAttack) c.Box(w / 2 - w / 12, headY + 2, w / 2 + w / 12, headY + h / 14, kRed);
}

void DrawFloater(Canvas& c, const Look& k, View v, int w, int h) {
    const int cx = w / 2, cy = h * 2 / 5;
    if (k.feature == 3) {  // a flame: a teardrop of fire
        for (int y = 2; y < h - 4; ++y) {
            const int r = (y * (w / 3)) / h + 1 + ((y / 3) % 2);
            c.Box(cx - r, y, cx + r, y, y < h / 3 ? kRust : k.body);
        }
        if (v != kBack) c.Box(cx - 3, h / 2, cx + 3, h / 2 + 2, kBone);
        return;
    }
    c.Ellipse(cx, cy, w * 2 / 5, h * 3 / 10, k.body);
    if (k.feature == 4)  // water: waves below
        for (int y = cy + h / 4; y < h - 2; y += 3)
            c.Line(cx - w / 3, y, cx + w / 3, y + 1, 2, k.body);
    if (k.feature == 2)  // a wailer's trailing wisps
        for (int i = -1; i <= 1; ++i) c.Line(cx + i * w / 6, cy, cx + i * w / 4, h - 2, 2, k.body);
    if (v == kBack) return;
    if (k.feature == 1) {  // the one big eye
        const int ex = v == kSide ? cx + w / 4 : cx;
        c.Ellipse(ex, cy, w / 6, h / 8, k.head);
        c.Ellipse(ex, cy, w / 14, h / 14, k.detail);
    } else {
        c.Box(cx - w / 6, cy - 2, cx - w / 6 + 2, cy, k.detail);
        if (v != kSide) c.Box(cx + w / 6 - 2, cy - 2, cx + w / 6, cy, k.detail);
    }
    if (v == kAttack) c.Ellipse(cx, cy + h / 6, w / 8, h / 14, kRed);
}

void DrawSerpent(Canvas& c, const Look& k, View v, int w, int h) {
    // A coiled body rising into a head.
    c.Ellipse(w / 2, h - h / 8, w * 2 / 5, h / 9, k.body);
    const int headX = v == kSide ? w * 3 / 4 : w / 2;
    c.Line(w / 2, h - h / 6, headX, h / 4, std::max(3, w / 8), k.body);
    c.Ellipse(headX, h / 5, w / 7, h / 9, k.head);
    if (k.feature == 2) {  // a dragon's wings
        c.Line(w / 2, h / 2, 2, h / 6, 3, k.body);
        c.Line(w / 2, h / 2, w - 3, h / 6, 3, k.body);
    }
    if (v == kBack) return;
    c.Put(headX - 2, h / 5 - 1, k.detail);
    if (v != kSide) c.Put(headX + 2, h / 5 - 1, k.detail);
    if (v == kAttack) c.Box(headX - 2, h / 5 + 3, headX + 2, h / 5 + 5, kRed);
}

void DrawHeap(Canvas& c, const Look& k, View v, int w, int h) {
    c.Ellipse(w / 2, h - h / 4, w * 2 / 5, h / 4, k.body);
    c.Ellipse(w / 3, h - h / 2, w / 6, h / 7, k.detail);
    c.Ellipse(w * 2 / 3, h - h / 2 + 2, w / 7, h / 8, k.body);
    if (v != kBack) c.Box(w / 2 - 4, h - h / 3, w / 2 + 4, h - h / 3 + 1, kRed);
    if (v == kAttack) c.Line(w / 2, h - h / 3, w - 2, h / 3, 3, k.body);
}

IndexedImage CreaturePicture(const Look& k, View v, int w, int h) {
    Canvas c{MakeImage(w, h, kClear)};
    switch (k.plan) {
        case kUpright:
            DrawUpright(c, k, v, w, h);
            break;
        case kBeast:
            DrawBeast(c, k, v, w, h);
            break;
        case kFloater:
            DrawFloater(c, k, v, w, h);
            break;
        case kSerpent:
            DrawSerpent(c, k, v, w, h);
            break;
        case kHeap:
            DrawHeap(c, k, v, w, h);
            break;
    }
    c.Outline();
    return c.image;
}

// Square code c (0-8, and 9, 10 for the squares beside the party) at depth plane d, lateral -1,
// 0, 1; the x of a point at fraction f (0 left, 1 right) across the square and the floor row at
// fraction g (0 far, 1 near) of its depth.
struct SquareGeometry {
    int nearPlane, lateral;
};
SquareGeometry GeometryOf(int c) {
    if (c >= 9) return {0, c == 9 ? -1 : 1};
    return {2 - c / 3, c % 3 == 0 ? 0 : c % 3 == 1 ? -1 : 1};
}
int FloorRow(const SquareGeometry& s, double g) {
    const int far = kBottom[s.nearPlane + 1], near = kBottom[s.nearPlane];
    return static_cast<int>(far + (near - far) * g);
}
int AcrossX(const SquareGeometry& s, double f, double g) {
    const double half =
        kHalfWidth[s.nearPlane + 1] + (kHalfWidth[s.nearPlane] - kHalfWidth[s.nearPlane + 1]) * g;
    return static_cast<int>(112 + 2 * half * s.lateral + (f - 0.5) * 2 * half);
}
int MiddleRow(const SquareGeometry& s) {
    const int p = s.nearPlane;
    return (kTop[p + 1] + kBottom[p + 1] + kTop[p] + kBottom[p]) / 4;
}
// A stored x: left squares keep x + 100, right ones x - 100.
uint8_t StoredX(int x, int lateral) {
    return static_cast<uint8_t>(std::clamp(x - 100 * lateral, 0, 255));
}

// Placements of the three coordinate sets: 0 small creatures (four corners and the centre),
// 1 medium (0 left, 1 right, 2 far, 3 centre, 4 near), 2 large (the centre).
void AddCreaturePlacements(Bytes& v) {
    for (int set = 0; set < 3; ++set)
        for (int c = 0; c <= 10; ++c) {
            const SquareGeometry s = GeometryOf(c);
            // Corner r: 0 far left, 1 far right, 2 near right, 3 near left.
            const double fx[5][3] = {{0.28, 0.25, 0.5},
                                     {0.72, 0.75, 0.5},
                                     {0.72, 0.5, 0.5},
                                     {0.28, 0.5, 0.5},
                                     {0.5, 0.5, 0.5}};
            const double gy[5][3] = {{0.25, 0.5, 0.5},
                                     {0.25, 0.5, 0.5},
                                     {0.75, 0.2, 0.5},
                                     {0.75, 0.5, 0.5},
                                     {0.5, 0.8, 0.5}};
            for (int p = 0; p < 5; ++p) {
                const int at =
                    kViewCreaturePlacements + kViewCreatureSetStride * set + 10 * c + 2 * p;
                const double g = gy[p][set];
                v[at] = StoredX(AcrossX(s, fx[p][set], g), s.lateral);
                v[at + 1] = static_cast<uint8_t>(FloorRow(s, g));
            }
        }
    // Member offsets: x by scale class and pose bits 0-2 (a 3-bit signed value), y by bits 3-5.
    for (int sc = 0; sc < 3; ++sc)
        for (int i = 0; i < 8; ++i) {
            const int value = i < 4 ? i : i - 8;
            v[kViewMemberOffsets + 8 * sc + i] =
                static_cast<uint8_t>(static_cast<int8_t>(value * (3 - sc) / 2));
        }
    // Scaled creatures keep their colours.
    for (int i = 0; i < 16; ++i)
        v[kViewCreatureRemap20 + i] = v[kViewCreatureRemap16 + i] = static_cast<uint8_t>(10 * i);
}

void AddCreaturePictures(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    Bytes& c = g.creatureTables;
    const int sizes[3][2] = {{16, 44}, {24, 64}, {48, 88}};  // byte width, rows by size class
    int next = 0;                                            // graphic 446 + next
    int firstOfLook[27];
    for (int m = 0; m < 27; ++m) {
        const Look& k = kLooks[m];
        const size_t at = 676 + 26 * static_cast<size_t>(m);
        const int size = c[at + 3] & 3;  // the attribute word's low byte (big-endian)
        const int bw = sizes[size][0], rows = sizes[size][1];
        // The unused types share the cackler's pictures.
        const bool shared = m == 5 || m == 25;
        const int base = shared ? firstOfLook[2] : next;
        firstOfLook[m] = base;
        if (!shared) {
            const View views[4] = {kFront, kSide, kBack, kAttack};
            for (View view : views) {
                if (view == kBack && !k.back) continue;
                g.items[446 + next] = ImageItem(CreaturePicture(k, view, 2 * bw, rows), true);
                ++next;
            }
        }
        // The view bits of the descriptor: a side, a back (upright kinds) and an attack view.
        const uint16_t bits = static_cast<uint16_t>(0x0008 | 0x0020 | (k.back ? 0x0010 : 0));
        c[at + 5] = static_cast<uint8_t>(c[at + 5] | bits);
        const size_t record =
            kViewCreatureRecords + kViewCreatureRecordBytes * static_cast<size_t>(m);
        uint8_t* rec = &v[record];
        PutBE16(&v, record, static_cast<uint16_t>(base));
        rec[4] = rec[6] = rec[8] = static_cast<uint8_t>(bw);
        rec[5] = rec[7] = rec[9] = static_cast<uint8_t>(rows);
        rec[10] = static_cast<uint8_t>(kClear | (size << 4));
        rec[11] = 0;
    }
    AddCreaturePlacements(v);
}

// Missiles: records 1-14 at 1558 {graphic offset, derived base, byte width, height, flag word}.
// 1 an arrow (three views, cached), 2 a dagger (tumbling, cached), 4 the explosion's record (its
// second graphic is the explosion), 11 the fireball, 13 lightning; the others are orbs.
IndexedImage MissilePicture(int kind, int view, int w, int h) {
    Canvas c{MakeImage(w, h, kClear)};
    const int cx = w / 2, cy = h / 2;
    switch (kind) {
        case 1:  // arrow: a point face on, a shaft from the side
            if (view == 2) {
                c.Line(2, cy, w - 4, cy, 1, kBrown);
                c.Line(w - 6, cy - 2, w - 2, cy, 1, kLight);
                c.Line(w - 6, cy + 2, w - 2, cy, 1, kLight);
                c.Line(2, cy - 2, 5, cy, 1, kRed);
            } else {
                c.Ellipse(cx, cy, 2, 2, view == 0 ? kLight : kRed);
            }
            break;
        case 2:  // dagger: a blade and a hilt
            c.Line(cx, 2, cx, h - 6, 2, kLight);
            c.Box(cx - 3, h - 6, cx + 3, h - 5, kBrown);
            break;
        case 4:  // the explosion and the missile that makes it
            if (view == 1) {
                for (int r = w / 2 - 1; r > 0; r -= 4)
                    c.Ellipse(cx, cy, r, r * h / w, r % 8 < 4 ? kRust : kRed);
            } else {
                c.Ellipse(cx, cy, w / 4, h / 4, kRust);
            }
            break;
        case 11:  // fireball
            c.Ellipse(cx, cy, w / 2 - 2, h / 2 - 2, kRed);
            c.Ellipse(cx, cy, w / 3, h / 3, kRust);
            c.Ellipse(cx, cy, w / 6, h / 6, kBone);
            break;
        case 13:  // lightning: a zigzag
            c.Line(cx + 4, 1, cx - 3, cy, 2, kBlue);
            c.Line(cx - 3, cy, cx + 3, cy, 2, kBlue);
            c.Line(cx + 3, cy, cx - 4, h - 2, 2, kBone);
            break;
        default:  // an orb
            c.Ellipse(cx, cy, w / 3, h / 3, static_cast<uint8_t>(1 + kind % 5));
            c.Ellipse(cx - 1, cy - 1, w / 8, h / 8, kBone);
            break;
    }
    c.Outline();
    return c.image;
}

void AddMissilePictures(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    struct Missile {
        int offset, derived, bw, rows, flags;
    };
    // Flag word: bit 8 shrinks with the energy (not cached), bits 0-1 the rotation kind.
    const Missile records[14] = {
        {0, 0, 8, 16, 0x0001},  {3, 18, 8, 16, 0x0000},  {6, 0, 8, 16, 0x0103},
        {7, 0, 16, 32, 0x0102}, {9, 0, 8, 16, 0x0103},   {10, 0, 8, 16, 0x0103},
        {11, 0, 8, 16, 0x0103}, {12, 0, 8, 16, 0x0103},  {13, 0, 8, 16, 0x0103},
        {14, 0, 8, 16, 0x0103}, {15, 0, 16, 32, 0x0103}, {16, 0, 8, 16, 0x0103},
        {17, 0, 8, 24, 0x0103}, {18, 0, 8, 16, 0x0103},
    };
    for (int r = 0; r < kViewMissileRecordCount; ++r) {
        const Missile& m = records[r];
        uint8_t* rec = &v[kViewMissileRecords + kViewRecordBytes * r];
        rec[0] = static_cast<uint8_t>(m.offset);
        rec[1] = static_cast<uint8_t>(m.derived);
        rec[2] = static_cast<uint8_t>(m.bw);
        rec[3] = static_cast<uint8_t>(m.rows);
        rec[4] = static_cast<uint8_t>(m.flags >> 8);
        rec[5] = static_cast<uint8_t>(m.flags & 0xFF);
    }
    for (int r = 0; r < 14; ++r) {
        const Missile& m = records[r];
        const int kind = m.flags & 3;
        const int views = kind == 3 ? 1 : kind == 2 ? 2 : 3;
        for (int view = 0; view < views; ++view)
            g.items[316 + m.offset + view] =
                ImageItem(MissilePicture(r + 1, view, 2 * m.bw, m.rows), true);
    }
    // Scales: missiles by row and half square (32nds; the cached scales are the six ornament
    // scales).
    const uint8_t missileScales[8] = {16, 16, 20, 20, 24, 28, 30, 32};
    std::memcpy(&v[kViewMissileScales], missileScales, kViewMissileScaleBytes);
    // The explosion's places: records 0-6 by square code, 7-13 for the kinds from 101 on.
    for (int k = 0; k < 14; ++k) {
        const int code = k % 7;
        const SquareGeometry s = GeometryOf(code);
        const int size = code <= 2 ? 16 : code <= 5 ? 20 : 32;
        PutBE16(&v, kViewExplosionRecords + 6 * k, static_cast<uint16_t>(AcrossX(s, 0.5, 0.5)));
        PutBE16(&v, kViewExplosionRecords + 6 * k + 2, static_cast<uint16_t>(MiddleRow(s)));
        PutBE16(&v, kViewExplosionRecords + 6 * k + 4, static_cast<uint16_t>(size));
    }
}

// Clouds: kinds 0 (fire) 1 (smoke) 2 (poison) as pictures 348-350, the full-view patterns
// 351-359 (kind by strength), the recolouring of kind 3 (poison turned blue).
void AddCloudPictures(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    const uint8_t colours[3][2] = {{kRust, kRed}, {kLight, kGrey}, {kGreen, kLeaf}};
    const int cloudSizes[3][2] = {{24, 48}, {24, 48}, {32, 64}};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int kind = 0; kind < 3; ++kind) {
        const int w = 2 * cloudSizes[kind][0], h = cloudSizes[kind][1];
        Canvas c{MakeImage(w, h, kClear)};
        for (int puff = 0; puff < 9; ++puff) {
            const int px = w / 4 + static_cast<int>(next() % static_cast<uint32_t>(w / 2));
            const int py = h / 4 + static_cast<int>(next() % static_cast<uint32_t>(h / 2));
            c.Ellipse(px, py, w / 6, h / 6, colours[kind][puff % 2]);
        }
        g.items[348 + kind] = ImageItem(c.image, true);
        // Full view: sparse, thicker, dense, one pattern row of 224 pixels by 8 rows each.
        for (int strength = 0; strength < 3; ++strength) {
            IndexedImage pattern = MakeImage(224, 8, kClear);
            const uint32_t every = strength == 0 ? 9 : strength == 1 ? 5 : 3;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 224; ++x)
                    if (next() % every == 0) pattern.At(x, y) = colours[kind][(x / 3 + y) % 2];
            g.items[351 + 3 * kind + strength] = ImageItem(pattern, true);
        }
    }
    const uint8_t sizes[8] = {24, 48, 24, 48, 32, 64, 32, 64};
    std::memcpy(&v[kViewCloudSizes], sizes, kViewCloudSizeBytes);
    for (int i = 0; i < 16; ++i) v[kViewCloudRecolour + i] = static_cast<uint8_t>(10 * i);
    v[kViewCloudRecolour + kGreen] = 10 * kBlue;
    v[kViewCloudRecolour + kLeaf] = 10 * 15;
    // Scale bytes by square code 0-5 (32nds).
    const uint8_t cloudScales[6] = {16, 16, 16, 22, 22, 22};
    std::memcpy(&v[kViewCloudScales], cloudScales, kViewCloudScaleBytes);
    // Places: by square code and side, and centred.
    for (int code = -3; code <= 11; ++code) {
        SquareGeometry s = code >= 0 && code <= 8 ? GeometryOf(code) : SquareGeometry{0, 0};
        if (code < 0) s = {3, code == -3 ? 0 : code == -2 ? -1 : 1};
        if (code >= 9) s = {0, code == 9 ? 0 : code == 10 ? -1 : 1};
        for (int side = 0; side < 2; ++side) {
            const int at = kViewCloudPlacements + 8 * (code + 3) + 4 * side;
            PutBE16(&v, at, static_cast<uint16_t>(AcrossX(s, side == 0 ? 0.3 : 0.7, 0.5)));
            PutBE16(&v, at + 2, static_cast<uint16_t>(MiddleRow(s)));
        }
        PutBE16(&v, kViewCentredCloudPlacements + 4 * (code + 3),
                static_cast<uint16_t>(AcrossX(s, 0.5, 0.5)));
        PutBE16(&v, kViewCentredCloudPlacements + 4 * (code + 3) + 2,
                static_cast<uint16_t>(MiddleRow(s)));
    }
    // The whole view, for a cloud on the party's square.
    const uint8_t whole[4] = {0, 223, 0, 135};
    std::memcpy(&v[kViewFullCloudRect], whole, 4);
}

// Teleporter fields (pattern 73) and fluxcages (pattern 74, the next one): a field record for
// every square code 0-11 at 3236 + 8 code {pattern, period, mode (138: no mask, colour 10 clear),
// mask 255 none, mask size, source x}.
void AddFields(SampleGraphics& g) {
    Bytes& v = g.viewTables;
    IndexedImage sparkle = MakeImage(224, 8, kClear);
    IndexedImage bars = MakeImage(224, 8, kClear);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 224; ++x) {
            if ((x * 7 + y * 13) % 23 == 0) sparkle.At(x, y) = (x + y) % 2 ? kBlue : kBone;
            if (x % 12 < 2 || y == 0) bars.At(x, y) = x % 12 == 0 ? kBone : kRust;
        }
    g.items[73] = ImageItem(sparkle, true);
    g.items[74] = ImageItem(bars, true);
    for (int code = 0; code <= 11; ++code) {
        const uint8_t field[8] = {0, 40, 138, 255, 0, 0, 0, 0};
        std::memcpy(&v[kViewFieldRecords + kViewRectangleBytes * (code + 3)], field, 8);
    }
}

}  // namespace

void AddCreatureViewGraphics(SampleGraphics& g) {
    AddCreaturePictures(g);
    AddMissilePictures(g);
    AddCloudPictures(g);
    AddFields(g);
}
