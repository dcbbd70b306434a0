/*
 * Turns a tap on the view into one act on the party's own square or the one ahead. ClickViewport
 * picks the act from what stands in front, whether the hand holds something and which rectangle
 * contains the tap, then hands over to the pick-up, put-down, throw or wall routines. Taking,
 * putting down and throwing from the cursor first offer the object to the script hook, which can
 * cancel the act while nothing has moved yet. Two coordinate systems meet here: the click
 * rectangles count from the top of the view buffer, while the drop zones and the record log use
 * screen points.
 */
#include "game/viewport_actions.h"

#include <algorithm>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/possessions.h"
#include "game/skills.h"
#include "game/status_boxes.h"
#include "game/wall_actuators.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/timed_events.h"
#include "render/view.h"
#include "render/view_contents.h"
#include "runtime/helpers.h"
#include "runtime/record_log.h"
#include "script/hooks.h"

namespace {

constexpr int kCancelledEvent = 20;
constexpr int kPickUpEvent = 2;
constexpr int kThrowEvent = 5;
constexpr int kPutDownEvent = 7;
constexpr int kSoundDoorButton = 1;
constexpr int kSoundBareWall = 4;
constexpr int kSoundThrow = 16;
constexpr int kOpeningPosition = 4;
constexpr int kRemainsIcon = 147;
constexpr int kWaterskinIcon = 8;
constexpr int kFlaskIcon = 9;
constexpr int kEmptyFlaskIcon = 195;
constexpr int kWaterFlaskKind = 15;
constexpr int kThrowSkill = 10;
constexpr int kThrowBandTop = 47;
constexpr int kThrowBandBottom = 102;

int FrontX() {
    return d.PartyX + DatabaseGameTables.dx[d.PartyFacing & 3];
}
int FrontY() {
    return d.PartyY + DatabaseGameTables.dy[d.PartyFacing & 3];
}

void Record(int32_t x, int32_t y) {
    RecordEventWords(x, y, RC_VIEWPORT_CLICK);
}

// The centre of a view rectangle as a screen point.
void RecordViewRectCentre(const uint8_t* r) {
    // The view buffer starts 33 lines down the screen, so the offset is added back for the log: a
    // rectangle {10, 20, 30, 40} is recorded as (15, 68).
    Record((r[0] + r[1]) / 2, (r[2] + r[3]) / 2 + kViewportTop);
}

// Records the tap for reachable rectangle i: its centre, or the tap itself when the centre
// also lies in an earlier one of the six (a playback would hit that one instead).
void RecordReachable(int i, int32_t x, int32_t y) {
    const uint8_t* r = d.ViewClickRects[i];
    int32_t cx = (r[0] + r[1]) / 2, cy = (r[2] + r[3]) / 2;
    for (int j = 0; j < i; ++j) {
        if (PointInByteRect(d.ViewClickRects[j], cx, cy)) {
            Record(x, y);
            return;
        }
    }
    Record(cx, cy + kViewportTop);
}

const uint8_t* DropZone(int zone) {
    return d.Item561 + kItem561DropZones + 4 * zone;
}

// Drop zones first..last: records the centre and puts the object down; true when one held
// the tap.
bool DropInZones(int first, int last, int32_t x, int32_t y) {
    for (int z = first; z <= last; ++z) {
        const uint8_t* r = DropZone(z);
        if (!PointInByteRect(r, x, y)) continue;
        // No offset is added, because drop zones are already in screen coordinates.
        Record((r[0] + r[1]) / 2, (r[2] + r[3]) / 2);
        PutDownInCell(z);
        return true;
    }
    return false;
}

// The hook receives the event's address and refuses the act by changing its kind to 20, so the
// kind must be read again after the call.
bool Offer(RN object, int32_t kind, int32_t level, int32_t x, int32_t y, int32_t position) {
    ObjectEventRecord event{object, kind, level, x, y, position};
    CallObjectEventHook(&event);
    return event.kind != kCancelledEvent;
}

// The object in hand at a fountain: a waterskin or flask is filled, an empty flask becomes a
// water flask; false for any other object.
bool FillAtFountain() {
    RN o = d.HandObject;
    uint8_t* record = GetRecordAddress(o);
    if (record == nullptr) return false;
    int icon = GetObjectIconNumber(o);
    // Taken before the record changes, because the weight follows from the contents; the leader's
    // load is later corrected by the difference. With 3 before and 12 after, the load grows by 9.
    uint16_t before = GetObjectWeight(o);
    uint16_t w1 = RecordWord(record, 1);
    if (icon == kWaterskinIcon || icon == kFlaskIcon)
        SetRecordWord(record, 1, static_cast<uint16_t>(w1 | 0xC000));
    else if (icon == kEmptyFlaskIcon)
        SetRecordWord(record, 1, static_cast<uint16_t>((w1 & ~0x7F00) | (kWaterFlaskKind << 8)));
    else
        return false;
    UpdateSlotIcons();
    if (d.LeaderIndex >= 0 && d.LeaderIndex < 4) {
        Champion* leader = ChampionAt(d.LeaderIndex);
        leader->load = static_cast<uint16_t>(leader->load + GetObjectWeight(o) - before);
    }
    return true;
}

}  // namespace

bool PointInByteRect(const uint8_t* rect, int32_t x, int32_t y) {
    return rect[0] <= x && x <= rect[1] && rect[2] <= y && y <= rect[3];
}

void ClickViewport(int32_t x, int32_t y) {
    // Click rectangles are tested with vy; the throw band, the drop zones and the log take the
    // screen line y.
    int32_t vy = y - kViewportTop;
    int32_t frontView = d.SquareAheadKind;
    const uint8_t* front = d.ViewClickRects[kViewClickFront];
    bool holding = d.EmptyHanded == 0;
    if (frontView == kFrontViewDoor) {
        // With a door ahead and no leader the tap is only logged: nobody can press or throw.
        if (d.LeaderIndex == -1) {
            Record(x, y);
            return;
        }
        if (!holding) {
            const uint8_t* door = GetDoorRecordAt(FrontX(), FrontY());
            // Bit 6 of the door's word 1 must be set for the tap to work the door; otherwise the
            // tap goes on to the ordinary pick-up tests below.
            if (door != nullptr && (RecordWord(door, 1) & 0x40) != 0 &&
                PointInByteRect(front, x, vy)) {
                RecordViewRectCentre(front);
                d.TickDue = 1;
                RequestSound(kSoundDoorButton, d.PartyX, d.PartyY, 1);
                // The door is not moved here. A message is queued for the square ahead, due one
                // time unit from now.
                QueueTimerAtSquare(TT_DOOR_MESSAGE, FrontX(), FrontY(), 0, 2, d.Time + 1);
                return;
            }
        } else if (ThrowByTap(x, y) != 0) {
            return;
        }
    }
    if (!holding) {
        // The first rectangle that contains the tap wins, so where rectangles overlap the lower
        // index takes precedence. RecordReachable relies on this same order.
        for (int i = 0; i < kViewClickRectCount; ++i) {
            if (!PointInByteRect(d.ViewClickRects[i], x, vy)) continue;
            RecordReachable(i, x, y);
            if (i < kViewClickObjectCount)
                PickUpFromCell(i);
            else if (d.FrontOrnamentIsAlcove == 0)
                ClickFrontWall();
            return;
        }
        if (d.FrontOrnamentIsAlcove == 0 && frontView == 0) {
            uint8_t cell = GetCellFlags(FrontX(), FrontY());
            int type = SquareTypeOf(cell);
            // A false wall counts as a wall only while bits 0 and 2 of its cell byte are both
            // clear.
            bool wall = type == SquareWall || (type == SquareFalseWall && (cell & 0x05) == 0);
            // These limits are screen coordinates, so they are compared with y and not with vy.
            if (wall && x >= 33 && x <= 189 && y >= 44 && y <= 150)
                RequestSound(kSoundBareWall, d.PartyX, d.PartyY, 0);
        }
        Record(x, y);
        return;
    }
    if (frontView != 0) {
        // A throw is tried before a drop, so a point that lies in both the throw band and a drop
        // zone throws the object.
        if (ThrowByTap(x, y) != 0) return;
        if (!DropInZones(0, 3, x, y)) Record(x, y);
        return;
    }
    // With front view 0 only the party's own two floor positions accept a drop; the front
    // rectangle then stands for the wall or its opening.
    if (DropInZones(0, 1, x, y)) return;
    if (!PointInByteRect(front, x, vy)) {
        Record(x, y);
        return;
    }
    RecordViewRectCentre(front);
    if (d.FrontOrnamentIsAlcove != 0) {
        PutDownInCell(kOpeningPosition);
    } else if (d.FrontOrnamentIsFountain == 0) {
        ClickFrontWall();
    } else {
        // Filling comes before the wall's actuators run, so they meet the object with its new
        // contents and icon. Its answer is not needed: the wall is operated whether or not
        // anything was filled.
        FillAtFountain();
        ClickFrontWall();
    }
}

void PickUpFromCell(int32_t p) {
    if (d.LeaderIndex == -1 || p < 0 || p >= kViewClickObjectCount) return;
    // Positions 0 and 1 lie on the party's square, 2 and up on the square ahead.
    int32_t x = p >= 2 ? FrontX() : d.PartyX;
    int32_t y = p >= 2 ? FrontY() : d.PartyY;
    RN group = GetMonsterAt(x, y);
    if (group != RNnul && group != RNeof && !IsLevitatingMonster(group)) {
        uint8_t* record = GetGroupRecord(group);
        // Positions are relative to the view, so the facing is added to get the position on the
        // map: p 2 with facing 3 gives 5 & 3 = 1. A monster standing exactly there blocks the take
        // unless it levitates.
        if (record != nullptr && GetMonsterAtPosition(record, (p + d.PartyFacing) & 3) != 0) return;
    }
    RN o = d.ViewClickObjects[p];
    if (o == RNnul) {
        d.TickDue = 1;
        return;
    }
    if (!Offer(o, kPickUpEvent, d.CurrentLevel, x, y, p)) return;
    // The pair (-1, 0) takes the place of a square when one end of the move is not on the map:
    // here the destination, in PutDownInCell the source.
    MoveObject(o, x, y, -1, 0, 0, 0);
    ObjectToCursor(o, 1);
    d.TickDue = 1;
}

void PutDownInCell(int32_t p) {
    if (d.LeaderIndex == -1 || p < 0 || p > kOpeningPosition || d.EmptyHanded != 0) return;
    // The opening is handled as position 2 of the square ahead, the side that faces the party.
    // With facing 3 this makes q = 5 & 3 = 1, the same side ClickFrontWall works on.
    int32_t f = p == kOpeningPosition ? 2 : p;
    int32_t x = f >= 2 ? FrontX() : d.PartyX;
    int32_t y = f >= 2 ? FrontY() : d.PartyY;
    int32_t q = (d.PartyFacing + f) & 3;
    // Asked while the object is still in the hand, so a refusal leaves it there.
    if (!Offer(d.HandObject, kPutDownEvent, d.CurrentLevel, x, y, q)) return;
    RN o = RemoveObjectFromHand();
    if (o == RNnul) return;
    SetObjectPosition(o, q);
    MoveObject(o, -1, 0, x, y, 0, 0);
    // Remains laid on an altar of revival: a dead champion whose ID they carry comes back.
    if (p == kOpeningPosition && d.FrontOrnamentIsSpecial != 0 &&
        GetObjectIconNumber(o) == kRemainsIcon) {
        uint32_t id = 0;
        Champion found;
        // All three must hold: the object carries an ID, a champion with that ID is found, and
        // that champion's hp is 0.
        if (GetRNAttribute(&KeyedStore, o, &id) &&
            FindChampionByID(&found, static_cast<int32_t>(id)) && found.hp == 0) {
            uint8_t e[10];
            InitTimerEntry(e);
            SetTimerTimeAndLevel(e, d.Time, d.PartyLevel);
            e[4] = TT_RESURRECT;
            // The position goes above the two low bits, which hold 2: q 3 gives 14.
            e[5] = static_cast<uint8_t>(4 * q + 2);
            e[6] = static_cast<uint8_t>(x);
            e[7] = static_cast<uint8_t>(y);
            // The object's reference fills the last two bytes of the ten-byte entry.
            WriteRN(e + 8, o);
            AddTimer(e);
        }
    }
    d.TickDue = 1;
}

int32_t ThrowByTap(int32_t x, int32_t y) {
    if (y < kThrowBandTop || y > kThrowBandBottom) return 0;
    bool door = d.SquareAheadKind == kFrontViewDoor;
    // The log gets the right edge of the strip that was hit and the top line of the band. A tap at
    // (80, 70) is logged as (111, 47), which the same tests put in the same strip, so a playback
    // throws from the same side. The two outer strips do not count while a door is ahead.
    int32_t side, recordedX;
    if (x >= 32 && x <= 63 && !door) {
        side = 0, recordedX = 63;
    } else if (x >= 64 && x <= 111) {
        side = 0, recordedX = 111;
    } else if (x >= 112 && x <= 163) {
        side = 1, recordedX = 163;
    } else if (x >= 164 && x <= 191 && !door) {
        side = 1, recordedX = 191;
    } else {
        return 0;
    }
    return ThrowFromCursor(side, 1, recordedX, kThrowBandTop, RC_VIEWPORT_CLICK);
}

int32_t ThrowFromCursor(int32_t side, int32_t record, int32_t x, int32_t y, int32_t command) {
    if (d.LeaderIndex == -1) return 0;
    return ThrowObject(d.LeaderIndex, -1, side, -1, -1, -1, -1, record, x, y, command);
}

int32_t ThrowObject(int32_t c, int32_t hand, int32_t side, int32_t delay, int32_t energy,
                    int32_t damage, int32_t decay, int32_t record, int32_t x, int32_t y,
                    int32_t command) {
    if (c < 0 || c >= d.ChampionCount || c >= 4) return 0;
    Champion* champion = ChampionAt(c);
    RN o;
    int32_t distance;
    if (hand == -1) {
        if (d.EmptyHanded != 0) return 0;
        // For a throw the event's level field carries the side, and its coordinates and position
        // are 0.
        if (!Offer(d.HandObject, kThrowEvent, side, 0, 0, 0)) return 0;
        o = RemoveObjectFromHand();
        if (record != 0) RecordEventWords(x, y, command);
        // ThrowingDistance works on a champion's slot, so the thrown object sits in slot 1 during
        // the call and the slot's own object returns straight after.
        RN own = champion->slots[1];
        champion->slots[1] = o;
        distance = ThrowingDistance(c, 1);
        champion->slots[1] = own;
    } else {
        if (hand != 0 && hand != 1) return 0;
        if (champion->slots[hand] != RNnul && record != 0) RecordEventWords(x, y, command);
        // Must precede RemovePossession, while the object is still in its slot.
        distance = ThrowingDistance(c, hand);
        o = RemovePossession(c, hand);
    }
    if (o == RNnul) return 0;
    RequestSound(kSoundThrow, d.PartyX, d.PartyY, 1);
    DecrementStamina(c, ThrowStaminaCost(o));
    SetActionDelay(c, delay < 0 ? 4 : delay);
    // g is the experience for the throw and k the weapon's share of the energy. An object without
    // a weapon row keeps 8 and 1, a row with byte 1 above 12 gives 12 and 1, and otherwise byte 3
    // counts: 20 gives k 20 and g 17.
    int32_t g = 8, k = 1;
    // A weapon's row (none for other objects, nor for a kind beyond the weapon table).
    if (const uint8_t* row = GetObjectClassRow(o)) {
        if (row[1] > 12) {
            g = 12;
        } else {
            k = row[3];
            g = k / 4 + 12;
        }
    }
    // Experience is added before the mastery is read, so a level gained by this throw already
    // counts for it.
    AdjustSkills(c, kThrowSkill, g, 9);
    int32_t m = DetermineMastery(c, kThrowSkill);
    // With k 20, distance 11 and mastery 3 this is 15 + 31 + 3 = 49 plus a random 0 to 15. Both
    // random draws happen even when the caller supplies energy and damage, so the random sequence
    // does not depend on those arguments.
    int32_t computedEnergy =
        static_cast<int32_t>(RandomBelow(16)) + (k + distance) / 2 + (k + distance) + m;
    // With mastery 3 the raw value runs from 24 to 55, and the lower limit lifts it to at least
    // 40.
    int32_t computedDamage = ClampValue(40, static_cast<int>(Random24() & 31) + 8 * m, 200);
    if (energy < 0) energy = computedEnergy;
    if (damage < 0) damage = computedDamage;
    // A higher mastery slows the decay: mastery 3 gives 8, and from 6 on it stays at 5.
    if (decay < 0) decay = std::max(5, 11 - m);
    LaunchProjectile(o, d.PartyX, d.PartyY, (d.PartyFacing + side) & 3, d.PartyFacing, energy,
                     damage, decay, 0);
    d.DropDelay = 4;
    d.ThrowDirection = d.PartyFacing;
    DrawChampionState(c);
    return 1;
}

int32_t ThrowStaminaCost(RN rn) {
    return ThrowStaminaCostOfWeight(GetObjectWeight(rn));
}

int32_t ThrowStaminaCostOfWeight(int32_t weight) {
    int32_t h = weight / 2;
    // Even a weightless object costs 1; a weight of 14 costs 7.
    int32_t cost = std::clamp(h, 1, 10);
    for (int32_t n = h - 10; n > 0; n -= 10) cost = n / 2;
    return cost;
}
