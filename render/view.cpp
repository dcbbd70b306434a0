/*
 * Builds each frame of the dungeon view and loads the images and colours it needs. DrawViewport
 * installs the view's own random state, turns each of the 21 cells into a descriptor with
 * BuildCellSummary, then hands the whole array to the cell programs, so that no program runs
 * before the last descriptor is filled. BuildCellSummary reads a square's flags and object list
 * and passes walls on to BuildWallSummary; both place random ornaments through one hash. The
 * buffer is refilled with ceiling and floor once a frame is done, which leaves the next frame
 * ready to mirror one of them. LoadFloorAndCeiling and LoadWallSet must have filled the shared
 * bitmaps for the level first.
 */
#include "render/view.h"

#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "game/party_movement.h"
#include "render/display_programs.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/view_walls.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"

// Index i pairs with the same index in kViewCellLateral and is also the drawing order, so later
// cells cover earlier ones. The order is not strictly by distance: cells 2 and 3 (three ahead, two
// aside) come before cells 4 to 6 (four ahead). Cell 14 is two squares straight ahead.
const int8_t kViewCellDistance[kViewCellCount] = {4, 4, 3, 3, 4, 4, 4, 3, 3, 3, 2,
                                                  2, 2, 2, 2, 1, 1, 1, 0, 0, 0};
const int8_t kViewCellLateral[kViewCellCount] = {-2, 2,  -2, 2, -1, 1, 0, -1, 1, 0, -2,
                                                 2,  -1, 1,  0, -1, 1, 0, -1, 1, 0};

ViewportCellDescriptor ViewCells[kViewCellCount];
uint32_t ViewRandomState = kViewRandomStart;
int32_t ViewParity = 0;
int16_t ForceWallSetReload = 0;
uint32_t ViewFrameCount = 0;
uint32_t ViewBackgroundCount = 0;
uint8_t LevelColourBytes[32];

namespace {

// Graphics of floor set f and wall set w.
constexpr int kFloorGraphicBase = 75;
constexpr int kCeilingGraphicBase = 76;
constexpr int kWallGraphicBase = 77;
// Set w starts at graphic 77 + 13w, so set 1 starts at 90.
constexpr int kWallGraphicsPerSet = 13;

// Wall graphic 77 + i + 13w goes into WallSetBitmaps[kWallBitmapOfGraphic[i]].
constexpr int kWallBitmapOfGraphic[kWallGraphicsPerSet] = {14, 12, 11, 10, 9, 8, 7,
                                                           6,  5,  4,  3,  2, 0};
// The mirrored copies of 78 and 89 and the view rectangles that give their sizes.
constexpr int kMirrored78 = 13;
// Bitmaps 1 and 13 are absent from the table above because LoadWallSet computes them from bitmaps
// 0 and 12 instead of reading them.
constexpr int kMirrored89 = 1;

// A first byte of 255 marks a click rectangle as empty; MergeClickRect tests for it to tell the
// first item of a pile from later ones. This has to run before any cell draws.
void ClearClickRecord() {
    std::memset(d.ViewClickRects, 0, sizeof d.ViewClickRects);
    for (auto& r : d.ViewClickRects) r[0] = 255;
    for (RN& rn : d.ViewClickObjects) rn = kRNnul;
}

uint8_t* DescriptorOfCurrentLevel() {
    return d.CurrentLevelDescriptor;
}

// The low nibble of byte 11 limits the graphics an actuator may choose (0 to 15). The high nibble
// is a separate count, used for random ornaments. Without a level the limit is 0, which rejects
// every nonzero graphic.
int32_t FloorOrnamentCount() {
    const uint8_t* l = DescriptorOfCurrentLevel();
    return l == nullptr ? 0 : l[11] & 15;
}

// Same layout as the floor count, in byte 10: low nibble for actuators, high nibble for the random
// ornaments of PlaceWallOrnaments.
int32_t WallOrnamentCount() {
    const uint8_t* l = DescriptorOfCurrentLevel();
    return l == nullptr ? 0 : l[10] & 15;
}

// The actuator's wall-graphic nibble: bits 12-15 of its control word (word 2, after the link and
// the kind-and-value word).
int32_t ActuatorGraphic(const uint8_t* record) {
    return RecordWord(record, 2) >> 12;
}

// The object after the square's doors, teleporters, texts and actuators (DB types 0-3); for
// each actuator its graphic replaces the floor ornament.
RN WalkFloorScenery(ViewportCellDescriptor* cell, RN rn, bool readActuators) {
    // Bounds the walk so that a list that loops back on itself ends; the square then counts as
    // empty.
    int guard = 0;
    while (rn != RNeof && rn != RNnul && guard++ < 65536) {
        int type = GetRecordType(rn);
        // Stops at the first object of a higher type, so scenery has to come before other objects
        // in the list for its graphics to be seen.
        if (type > DBActuator) break;
        if (readActuators && type == DBActuator) {
            const uint8_t* record = RecordOfRN(rn);
            if (record != nullptr) {
                int32_t g = ActuatorGraphic(record);
                // The last actuator wins, and it replaces a random ornament even when its own
                // graphic is 0 or above the limit, which leaves the floor bare.
                cell->kindData[2] = g > FloorOrnamentCount() ? 0 : g;
            }
        }
        rn = GetNextObject(rn);
    }
    return guard >= 65536 ? RNeof : rn;
}

// FindFootprint's result counts from 1, so n - 1 is the footprint's index; the shown ones run from
// FirstShownFootprint up to, but not including, ShownFootprintsEnd. Failing that, a bit stored for
// the square decides, once d.Time is above 0.
bool FootprintShown(int32_t x, int32_t y) {
    int32_t n = FindFootprint(x, y);
    const PartyTrailer& trail = d.Party.Trailer;
    if (n > 0 && n - 1 >= trail.FirstShownFootprint && n - 1 < trail.ShownFootprintsEnd)
        return true;
    return d.Time > 0 && TestKeyedBit(d.CurrentLevel, x, y, 0);
}

// The flag is set before the playback test, so a warning suppressed during playback is not shown
// later either.
void WarnIllegalWallGraphic() {
    if (d.IllegalWallGraphicWarned) return;
    d.IllegalWallGraphicWarned = 1;
    if (!PlaybackFileIsOpen())
        ShowMessageBox("Illegal Wall Graphic\nI will not warn you again!", "Warning", 0);
}

}  // namespace

// The product is cut to 16 bits before it is halved, and the sum again afterwards; both cuts are
// part of the result, so wider arithmetic would move ornaments. With seed 0, a = 1, b = 0 and
// modulus 30: 31417 / 2 = 15708, 15708 >> 2 = 3927, and 3927 % 30 = 27.
int32_t OrnamentHash(int32_t a, int32_t b, int32_t modulus) {
    uint16_t seed = d.DungeonHeader == nullptr ? 0 : ReadLE16(d.DungeonHeader);
    uint16_t product = static_cast<uint16_t>(static_cast<uint32_t>(a) * 31417u);
    uint16_t sum = static_cast<uint16_t>(seed + product / 2 + 11u * static_cast<uint32_t>(b));
    // A zero modulus would otherwise divide by zero.
    if (modulus == 0) return 0;
    return static_cast<int16_t>((sum >> 2) % modulus);
}

// The ratio of count to modulus sets how often ornaments appear: with count 6 and modulus 30,
// hashes 0 to 5 give ornaments 1 to 6 and hashes 6 to 29 give none. The level number and size
// enter the hash, so equal coordinates on different levels need not match.
int32_t RandomOrnament(int32_t allowed, int32_t count, int32_t x, int32_t y, int32_t modulus) {
    if (!allowed) return 0;
    int32_t h = OrnamentHash(
        y + 32 * x + 2000, d.CurrentLevelHeight + 64 * d.CurrentLevel + d.CurrentLevelWidth + 3000,
        modulus);
    return h < count ? h + 1 : 0;
}

int32_t ProgramTypeOfSquareKind(int32_t kind) {
    switch (kind & 0xFF) {
        case kViewWall:
            return 0;
        case kViewFloor:
            return 1;
        case kViewPit:
            return 2;
        case kViewTeleporter:
            return 3;
        case kViewDoorSide:
            return 4;
        case kViewDoorFront:
            return 5;
        case kViewStairsSide:
            return 6;
        case kViewStairsFront:
            return 7;
        default:
            return -1;
    }
}

void ResetViewCells() {
    for (ViewportCellDescriptor& cell : ViewCells) {
        std::memset(&cell, 0, sizeof cell);
        // Object references need the end mark RNeof, which the list walks and the text tests look
        // for, so zeroing the descriptor is not enough.
        cell.firstObject = RNeof;
        for (uint16_t& t : cell.wallTexts) t = RNeof;
    }
}

void PlaceWallOrnaments(ViewportCellDescriptor* cell, const int32_t allowed[3], int32_t facing,
                        int32_t x, int32_t y, int32_t falseWall) {
    const uint8_t* level = DescriptorOfCurrentLevel();
    // The high nibble of byte 10 counts the ornaments that chance may place.
    int32_t n = level == nullptr ? 0 : level[10] >> 4;
    bool outside = x < 0 || y < 0 || x >= d.CurrentLevelWidth || y >= d.CurrentLevelHeight;
    for (int k = 0; k < 3; ++k) {
        // Index k runs over the visible sides: k = 1 is the side towards the party, k = 0 and 2
        // are its neighbours. Facing 0 gives sides 1, 2 and 3. The side is multiplied into the
        // hashed y so that the sides of one square can differ.
        int32_t dir = (facing + k + 1) & 3;
        cell->kindData[k] = RandomOrnament(allowed[k], n, x, (y + 1) * (dir + 1), 30);
        // Alcoves are dropped on squares outside the level and on false walls. Ornaments are
        // stored plus 1, hence the - 1 for the lookup.
        if ((outside || falseWall) && cell->kindData[k] != 0 &&
            IsAlcoveOrnament(cell->kindData[k] - 1))
            cell->kindData[k] = 0;
    }
}

void BuildWallSummary(ViewportCellDescriptor* cell, int32_t facing, int32_t falseWall) {
    if (facing < 0 || facing > 3) {
        ReportUnreachableCode(42656);
        return;
    }
    cell->squareKind = kViewWall;
    cell->mirrorPortrait = 0;
    int32_t x = cell->squareX, y = cell->squareY;
    uint8_t b = GetCellFlags(x, y);
    int32_t allowed[3];
    // On a real wall, flag bit 3 - side permits a random ornament on that side: with facing 0, k =
    // 0, 1, 2 read bits 2, 1, 0. On a false wall bit 3 alone decides for all three.
    for (int k = 0; k < 3; ++k)
        allowed[k] = falseWall ? (b >> 3) & 1 : (b >> ((2 - k - facing) & 3)) & 1;
    PlaceWallOrnaments(cell, allowed, facing, x, y, falseWall);

    bool setByActuator[3] = {false, false, false};
    RN rn = GetFirstObject(x, y);
    int guard = 0;
    while (rn != RNeof && rn != RNnul && guard++ < 65536) {
        int type = GetRecordType(rn);
        if (type > DBActuator) break;
        // Turns an absolute side into the index k. With facing 1, an object at position 3 gives 2
        // - 1 = 1, the side towards the party. An object on the far side gives -1 and is skipped.
        int k = ((GetObjectPosition(rn) - facing) & 3) - 1;
        const uint8_t* record = RecordOfRN(rn);
        if (k >= 0 && record != nullptr) {
            if (type == DBText) {
                // Bit 0 of the text's word 1 makes it visible; if one side has several visible
                // texts, the last one is kept.
                if (RecordWord(record, 1) & 1) cell->wallTexts[k] = rn;
            } else if (type == DBActuator && ActuatorType(record) != kActuatorTypeScripted) {
                uint16_t control = RecordWord(record, 2);
                bool portrait = ActuatorType(record) == kActuatorTypePortrait;
                // A portrait actuator with control bit 0x0800 leaves the side's ornament alone. It
                // can still show the portrait, which bit 0x0400 suppresses separately.
                if (!(portrait && (control & 0x0800))) {
                    int32_t g = ActuatorGraphic(record);
                    setByActuator[k] = true;
                    if (g > WallOrnamentCount()) {
                        WarnIllegalWallGraphic();
                        g = 0;
                    }
                    cell->kindData[k] = g;
                }
                // Portraits appear on the side towards the party only. The stored number is plus 1
                // so that portrait 0 differs from no portrait.
                if (portrait && k == 1 && !(control & 0x0400))
                    cell->mirrorPortrait = (RecordWord(record, 1) >> 7) + 1;
            }
        }
        rn = GetNextObject(rn);
    }
    // A visible text removes the random ornament beneath it, but an ornament chosen by an actuator
    // stays. This needs the finished walk, since text and actuator may come in either order.
    for (int k = 0; k < 3; ++k)
        if (cell->wallTexts[k] != RNeof && !setByActuator[k]) cell->kindData[k] = 0;
    cell->firstObject = rn == RNnul ? RNeof : rn;
    // A false wall keeps its objects only while it shares the party's column or row.
    if (falseWall && x != d.PartyX && y != d.PartyY) cell->firstObject = RNeof;
}

void BuildCellSummary(ViewportCellDescriptor* cell, int32_t facing) {
    int32_t x = cell->squareX, y = cell->squareY;
    uint8_t b = GetCellFlags(x, y);
    // The top three bits are the square type and the low five are flags whose meaning depends on
    // it: 0x28 is type 1 with bit 3 set.
    int32_t t = b >> 5;
    cell->squareKind = t;
    cell->kindData[0] = cell->kindData[1] = cell->kindData[2] = 0;
    for (uint16_t& text : cell->wallTexts) text = RNeof;
    RN rn = GetFirstObject(x, y);
    // Compares the facing's axis with the square's orientation bit, giving 1 for a door or stairs
    // seen from the front. Opposite facings give the same result, so both sides look alike.
    int32_t o = (facing & 1) ^ ((b >> 3) & 1);
    bool walk = true, footprints = true;
    int32_t floorFlag = -1;  // >= 0: a random floor ornament is placed
    switch (t) {
        case 0:
            BuildWallSummary(cell, facing, 0);
            cell->programType = ProgramTypeOfSquareKind(cell->squareKind);
            return;
        case 6:
            // With bit 2 clear, a type 6 square is summarised as a wall; with it set, it goes on
            // as plain floor.
            if (!(b & 4)) {
                BuildWallSummary(cell, facing, 1);
                cell->programType = ProgramTypeOfSquareKind(cell->squareKind);
                return;
            }
            cell->squareKind = kViewFloor;
            floorFlag = (b >> 3) & 1;
            break;
        case 1:
            floorFlag = (b >> 3) & 1;
            break;
        case 2:
            // Without bit 3 the pit is drawn as ordinary floor. With it, footprints need bit 0 as
            // well.
            if (b & 8) {
                cell->kindData[0] = b & 4;
                footprints = (b & 1) != 0;
            } else {
                cell->squareKind = kViewFloor;
            }
            break;
        case 3:
            cell->squareKind = kViewStairsSide + o;
            cell->kindData[0] = b & 4;
            walk = false;
            footprints = false;
            break;
        case 4:
            if (o == 1) {
                cell->squareKind = kViewDoorFront;
                cell->kindData[0] = b & 7;
                RN door = GetDoorAt(x, y);
                // The index is checked before the entry table is read; without a valid door,
                // kindData[1] stays 0.
                if (door < ObjectIndirectIndex.entryCount && GetRecordType(door) == DBDoor)
                    cell->kindData[1] = ObjectIndirectIndex.entryRecord[door];
            } else {
                cell->squareKind = kViewDoorSide;
            }
            break;
        case 5:
            // Both bits 2 and 3 must be set for the field to show.
            cell->kindData[0] = (b & 12) == 12 ? 1 : 0;
            break;
        default:
            // A square of type 7 has no program: it is summarised but never drawn.
            cell->squareKind = kViewSquareType7;
            walk = false;
            break;
    }
    // Placed before the scenery walk, so that an actuator on the square can override the random
    // ornament.
    if (floorFlag >= 0)
        cell->kindData[2] = RandomOrnament(
            floorFlag, d.CurrentLevelDescriptor == nullptr ? 0 : d.CurrentLevelDescriptor[11] >> 4,
            x, y, 30);
    // The walk runs for every type that gets here, since it also finds the first object to draw;
    // the last argument only decides whether actuators set the floor ornament.
    rn = WalkFloorScenery(cell, rn, walk);
    // Bit 15 adds footprints to whatever ornament is in the low bits. It has to follow the walk,
    // which overwrites the whole value.
    if (footprints && FootprintShown(x, y)) cell->kindData[2] |= 0x8000;
    cell->firstObject = rn == RNnul ? RNeof : rn;
    cell->programType = ProgramTypeOfSquareKind(cell->squareKind);
}

// The three parts are 29, 37 and 70 rows of 112 bytes, 136 in all. The middle is cleared to 0
// because neither image covers it.
void PrepareViewportBackground() {
    if (d.ViewportBuffer == nullptr) return;
    ++ViewBackgroundCount;
    if (CeilingBitmap != nullptr) std::memcpy(d.ViewportBuffer, CeilingBitmap, kViewCeilingBytes);
    std::memset(d.ViewportBuffer + kViewCeilingBytes, 0, kViewMiddleBytes);
    if (FloorBitmap != nullptr)
        std::memcpy(d.ViewportBuffer + kViewCeilingBytes + kViewMiddleBytes, FloorBitmap,
                    kViewFloorBytes);
    ViewBufferOverwritten = 0;
}

void ClearScreenArea() {
    uint8_t* screen = d.ScreenBuffer;
    if (screen == nullptr) return;
    int16_t saved = d.ByteRectangleMode;
    // The rectangle consists of 16-bit words, so byte mode is switched off for the fill and
    // restored afterwards. Its order is x1, x2, y1, y2, and it must lie within 320 x 200.
    d.ByteRectangleMode = 0;
    const uint8_t* r = d.Item562 + kScreenAreaRect;
    int x1 = static_cast<int16_t>(ReadLE16(r)), x2 = static_cast<int16_t>(ReadLE16(r + 2));
    int y1 = static_cast<int16_t>(ReadLE16(r + 4)), y2 = static_cast<int16_t>(ReadLE16(r + 6));
    if (x1 >= 0 && x1 <= x2 && x2 < 320 && y1 >= 0 && y1 <= y2 && y2 < 200)
        FillPlanarRectangle(screen, r, 0, 160);
    d.ByteRectangleMode = saved;
}

void LoadFloorAndCeiling(int32_t set) {
    if (set == d.CurrentFloorSet) return;
    // Returning without recording the set lets a later call try again once the bitmaps exist.
    if (FloorBitmap == nullptr || CeilingBitmap == nullptr) return;
    ReadGraphic(kFloorGraphicBase + 2 * set, FloorBitmap, 0, 0, kViewFloorBytes);
    ReadGraphic(kCeilingGraphicBase + 2 * set, CeilingBitmap, 0, 0, kViewCeilingBytes);
    d.CurrentFloorSet = static_cast<int16_t>(set);
}

void LoadWallSet(int32_t set) {
    if (set == d.CurrentWallSet && !ForceWallSetReload) return;
    for (int i = 0; i < 15; ++i)
        if (WallSetBitmaps[i] == nullptr) return;
    // Cleared only after the buffer check, so a forced reload survives a call that could not load
    // anything.
    ForceWallSetReload = 0;
    for (int i = 0; i < kWallGraphicsPerSet; ++i) {
        int b = kWallBitmapOfGraphic[i];
        ReadGraphic(kWallGraphicBase + i + kWallGraphicsPerSet * set, WallSetBitmaps[b], 0, 0,
                    kWallSetBitmapBytes[b]);
    }
    auto mirror = [](int from, int to, int rect) {
        int32_t byteWidth = d.Item558[rect + 4], height = d.Item558[rect + 5];
        // Mirroring works on whole 8-byte groups, so other widths are refused, as is a size larger
        // than either bitmap.
        if (byteWidth == 0 || byteWidth % 8 != 0 ||
            byteWidth * height > kWallSetBitmapBytes[from] ||
            byteWidth * height > kWallSetBitmapBytes[to])
            return;
        CopyMirroredBitmap(WallSetBitmaps[from], WallSetBitmaps[to], byteWidth, height);
    };
    // Must follow the reads: bitmaps 12 and 0 are the sources and have just been replaced.
    mirror(12, kMirrored78, kViewMirrored78Rect);
    mirror(0, kMirrored89, kViewMirrored89Rect);
    d.CurrentWallSet = static_cast<int16_t>(set);
}

void SetLevelColour(int32_t colour, int32_t value) {
    if (colour < 0 || colour > 15 || value < 0 || value >= kViewSpecialColourRecords) return;
    // A colour record has 14 bytes: six big-endian palette words, then two bytes kept in
    // LevelColourBytes. The words are stored little-endian: colour 3 of palette 2 goes to offset
    // 1278 + 64 + 6 = 1348.
    const uint8_t* record = d.Item558 + kViewSpecialColours + 14 * value;
    for (int p = 0; p < 6; ++p)
        WriteLE16(d.Item562 + kViewPaletteTable + 32 * p + 2 * colour, ReadBE16(record + 2 * p));
    LevelColourBytes[colour] = record[12];
    LevelColourBytes[colour + 16] = record[13];
}

void DrawViewport(int32_t facing, int32_t x, int32_t y) {
    // Without the view buffer (the game tables were never loaded) there is nothing to draw.
    if (d.ViewportBuffer == nullptr) return;
    facing &= 3;
    ResetViewCells();
    // Random draws made for the picture must not change the game's sequence, so the generator and
    // its draw counter are saved here and restored at the end.
    uint32_t savedRandom = d.RandomNumber;
    uint32_t savedDraws = RandomDrawCount;
    d.RandomNumber = ViewRandomState;

    // With a multiplier other than 1 or 99, one time step in 16 is shown: time 16 is, time 17 is
    // not. A frame that is not shown is still drawn, but its background is not mirrored and no
    // palette is requested.
    bool shown = !(VBLMultiplier != 1 && VBLMultiplier != 99 && (d.Time & 15) != 0);
    ++ViewFrameCount;
    if (ViewBufferOverwritten) PrepareViewportBackground();
    int16_t savedMode = d.ByteRectangleMode;
    d.ByteRectangleMode = 1;
    ClearClickRecord();
    uint8_t* work = AllocateGameMemory(kViewWorkBufferBytes, 0);
    uint8_t* savedWork = d.ViewWorkBuffer;
    d.ViewWorkBuffer = work;

    ViewParity = (facing + x + y) & 1;
    uint8_t* buffer = d.ViewportBuffer;
    // One step or quarter turn changes the parity, and with it whether the floor (70 rows) or the
    // ceiling (29 rows) is mirrored, so the background changes as the party moves.
    if (shown) {
        if (ViewParity == 1)
            MirrorBitmap(buffer + kViewCeilingBytes + kViewMiddleBytes, kViewportByteWidth, 70);
        else
            MirrorBitmap(buffer, kViewportByteWidth, 29);
    }
    // Odd frames draw the mirrored walls: 88, 87 and 86 by their own mirrored copies, 85 and 84
    // by the mirrored copies of 84 and 85 (mirroring exchanges left and right).
    uint8_t* savedWalls[15];
    // Saves the pointers, not the pixels. They must be put back before returning, or later frames
    // and LoadWallSet would work on the mirror buffers.
    std::memcpy(savedWalls, WallSetBitmaps, sizeof savedWalls);
    if (ViewParity == 1) {
        bool mirrored = true;
        // The mirrored set is used only if every buffer exists; otherwise the frame keeps the
        // ordinary walls.
        for (uint8_t* m : MirrorBuffers) mirrored = mirrored && m != nullptr;
        if (mirrored) {
            WallSetBitmaps[2] = MirrorBuffers[0];
            WallSetBitmaps[3] = MirrorBuffers[1];
            WallSetBitmaps[4] = MirrorBuffers[2];
            WallSetBitmaps[5] = MirrorBuffers[4];
            WallSetBitmaps[6] = MirrorBuffers[3];
        }
    }
    d.FrontOrnamentIsAlcove = d.FrontOrnamentIsSpecial = d.FrontOrnamentIsFountain = 0;

    for (int32_t i = 0; i < kViewCellCount; ++i) {
        ViewportCellDescriptor& cell = ViewCells[i];
        int16_t cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
        StepPosition(facing, kViewCellDistance[i], kViewCellLateral[i], &cx, &cy);
        cell.squareX = cx;
        cell.squareY = cy;
        cell.customSet = GetCellAttribute(&CellAttributes, d.CurrentLevel, cx, cy);
        // A square without a graphic set of its own takes the level's default.
        if (cell.customSet == 0)
            cell.customSet = GetLevelCellDefault(&CellAttributes, d.CurrentLevel);
        BuildCellSummary(&cell, facing);
        cell.cellIndex = i;
        if (i == kViewCellAhead) d.SquareAheadKind = static_cast<int16_t>(cell.squareKind & 0xFF);
    }
    // Without a work buffer the cells are summarised but not drawn, and the cleanup below still
    // runs. The stop test is repeated for each cell, as a program may end the run.
    if (work != nullptr && !ProgramStopping())
        for (int32_t i = 0; i < kViewCellCount && !ProgramStopping(); ++i)
            RunViewCellProgram(ViewCells, i, facing);
    std::memcpy(WallSetBitmaps, savedWalls, sizeof savedWalls);

    ViewParity = 0;
    d.ViewReady = 1;
    d.ViewWorkBuffer = savedWork;
    if (work != nullptr) ReleaseGameMemory(kViewWorkBufferBytes);
    d.ByteRectangleMode = savedMode;

    if (shown) RequestPalette(d.PartyLevel != 255 ? 1 : 0);
    // Lays the background for the next frame now; that is why the start of a frame does so only
    // when ViewBufferOverwritten is set.
    if (d.PartyLevel != 255) PrepareViewportBackground();

    // The view's sequence carries on from frame to frame while the game's resumes where it was.
    ViewRandomState = d.RandomNumber;
    d.RandomNumber = savedRandom;
    RandomDrawCount = savedDraws;
}

void ResetViewState() {
    ViewRandomState = kViewRandomStart;
    ViewParity = 0;
    ForceWallSetReload = 0;
    ViewFrameCount = ViewBackgroundCount = 0;
    std::memset(LevelColourBytes, 0, sizeof LevelColourBytes);
    ResetViewCells();
}
