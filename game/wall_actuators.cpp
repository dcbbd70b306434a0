/*
 * Operates the actuators on one side of a wall square with whatever the hand holds. ClickFrontWall
 * finds the square ahead and the side facing the party, and ProcessWallActuators walks that
 * square's object list, tests each actuator by its type, exchanges objects with the hand and
 * triggers targets. A rotation of the list is only noted during the walk, through
 * TriggerLocalEffect, and carried out by RotateActuatorList afterwards, because the walk depends
 * on the order of the list. Object exchanges are offered to the scripts first, which can refuse
 * them.
 */
#include "game/wall_actuators.h"

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champions.h"
#include "game/possessions.h"
#include "game/skills.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "script/hooks.h"

namespace {

constexpr int kSoundActuator = 1;
constexpr int kHoldMode = 3;
constexpr int kSetMessage = 0;
constexpr int kClearMessage = 1;
constexpr int kCancelledEvent = 20;
constexpr int kExperienceSkill = 8;
constexpr int kExperienceAmount = 300;
constexpr int kRotateSide = 2;

enum WallObjectEvent : int32_t {
    kTakenFromOpening = 12,
    kPutIntoOpening = 13,
    kPutIntoSwap = 14,
    kTakenFromSwap = 15,
    kTakenFromDispenser = 16,
    kKeyUsedUp = 17,
};

// Bounds each list walk by the size of the object index, so that a list whose links run in a
// circle still ends the loop.
int32_t ListWalkLimit() {
    return ObjectIndirectIndex.entryCount + 1;
}
bool IsObject(RN rn) {
    return rn != RNeof && rn != RNnul;
}
// The walks over actuators stop at the first such object, so they rely on actuators standing
// before items in a square's list. The no-type value is excluded on its own, as a plain comparison
// could let it pass.
bool IsItemOrAbove(RN rn) {
    int type = GetRecordType(rn);
    return type >= DBMonsterGroup && type != kNoDatabaseType;
}

// Offers an object event; true when the scripts let it happen.
bool OfferEvent(RN object, int32_t kind, int32_t x, int32_t y, int32_t position) {
    // The hook may rewrite the kind, so the answer is read from the event after the call.
    ObjectEventRecord event{object, kind, d.CurrentLevel, x, y, position};
    CallObjectEventHook(&event);
    return event.kind != kCancelledEvent;
}

int BaseIconOf(RN rn) {
    // An empty hand counts as icon 255, so for types 3, 4, 11 and 17 an actuator with value 255 is
    // matched by an empty hand.
    return IsObject(rn) ? GetObjectBaseIcon(rn) : 255;
}

// The first object of type 4 and up on the square, any position.
RN FirstItemOnSquare(int32_t x, int32_t y) {
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (IsItemOrAbove(o)) return o;
        o = GetNextObject(o);
    }
    return RNnul;
}

void PutAtEndOfSquare(RN rn, int32_t x, int32_t y, int32_t position) {
    // The position is set before linking, so the object is already on the right side when it joins
    // the list.
    SetObjectPosition(rn, position);
    AddObjectToCell(rn, 0, x, y);
}

}  // namespace

void ClickFrontWall() {
    int facing = d.PartyFacing & 3;
    int32_t x = d.PartyX + DatabaseGameTables.dx[facing];
    int32_t y = d.PartyY + DatabaseGameTables.dy[facing];
    // On the edge of the map the square ahead can lie outside it; then nothing is looked up and
    // TickDue keeps its value.
    if (x < 0 || y < 0 || x >= d.CurrentLevelWidth || y >= d.CurrentLevelHeight) return;
    // The wall side facing the party is opposite to its own facing: 3 gives 5 & 3 = 1. TickDue is
    // assigned, not merely raised, so a tap that fires nothing sets it to 0.
    d.TickDue = static_cast<int16_t>(ProcessWallActuators(x, y, (facing + 2) & 3));
}

RN FindObjectAtWall(int32_t x, int32_t y, int32_t position, int32_t baseIcon) {
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (IsItemOrAbove(o) && GetObjectBaseIcon(o) == baseIcon &&
            (position == -1 || GetObjectPosition(o) == position))
            return o;
        o = GetNextObject(o);
    }
    return RNnul;
}

int32_t ProcessWallActuators(int32_t x, int32_t y, int32_t side) {
    // A first pass counts the actuators of each side, so the second can tell how many still
    // follow. Types 11, 12, 16 and 17 act only as the last of their side: with three on it,
    // remaining runs 2, 1, 0 and just the third may act.
    int32_t counts[4] = {0, 0, 0, 0};
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (IsItemOrAbove(o)) break;
        if (GetRecordType(o) == DBActuator) ++counts[GetObjectPosition(o) & 3];
        o = GetNextObject(o);
    }
    int32_t answer = 0;
    RN h = d.EmptyHanded != 0 ? RNnul : d.HandObject;
    RN prev = GetFirstObject(x, y);
    bool recruited = false;
    o = prev;
    for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
        if (IsItemOrAbove(o)) break;
        // Read before the actuator is handled, since a key hole may be freed below and its link
        // would be gone.
        RN next = GetNextObject(o);
        RN current = o;
        if (GetRecordType(o) != DBActuator) {
            prev = o;
            o = next;
            continue;
        }
        uint8_t* a = GetActuatorRecord(o);
        int s = GetObjectPosition(o) & 3;
        // Counted down for each actuator, including those skipped below; otherwise the last one of
        // a side would not reach 0.
        int32_t remaining = --counts[s];
        int type = a != nullptr ? ActuatorType(a) : 0;
        // Without a leader only portraits work, which lets the first champion be recruited.
        bool skip = a == nullptr || type == 0 || s != side ||
                    (d.LeaderIndex == -1 && type != kActuatorTypePortrait);
        bool blocked = false;
        bool freed = false;
        int mode = skip ? 0 : (RecordWord(a, 2) >> 3) & 3;
        int nc = skip ? 0 : IsNormallyClosed(a) ? 1 : 0;
        // The value is the upper nine bits of word 1: 0x1A03 gives 52. Most types compare it with
        // the icon in hand.
        int value = skip ? 0 : RecordWord(a, 1) >> 7;
        int handIcon = BaseIconOf(h);
        if (!skip) {
            switch (type) {
                case 1:
                    // Type 1 has no condition and fires on a tap whatever is in hand, but hold
                    // mode needs a condition to follow and so is left out.
                    if (mode == kHoldMode) skip = true;
                    break;
                case 2:
                    // Fires with an object in hand when nc is 0, and with an empty hand when nc is
                    // 1.
                    blocked = nc != (d.EmptyHanded != 0 ? 1 : 0);
                    break;
                case 3:
                case 4:
                    // With nc 0 the icon must match the value; with nc 1 it must differ.
                    blocked = nc == (handIcon == value ? 1 : 0);
                    break;
                case 11:
                case 17:
                    if (remaining != 0) {
                        skip = true;
                        break;
                    }
                    blocked = nc == (handIcon == value ? 1 : 0);
                    if (!blocked && type == 11) TriggerLocalEffect(kRotateSide, x, y, s);
                    // A used-up key hole leaves the list (the first object of a square stays);
                    // it is freed once it has fired.
                    if (!blocked && type == 17 && current != GetFirstObject(x, y)) freed = true;
                    break;
                case 12:
                    if (remaining != 0) {
                        skip = true;
                        break;
                    }
                    // A dispenser needs an empty hand to receive its object.
                    blocked = d.EmptyHanded == 0;
                    if (!blocked) TriggerLocalEffect(kRotateSide, x, y, s);
                    break;
                case 13: {
                    if (h == RNnul) {
                        // An empty hand takes the matching object out of the opening. A refusal or
                        // an empty opening skips the actuator, so no rotation is noted and no
                        // target fires.
                        RN taken = FindObjectAtWall(x, y, s, value);
                        if (taken == RNnul || !OfferEvent(taken, kTakenFromOpening, x, y, s)) {
                            skip = true;
                            break;
                        }
                        ObjectToCursor(taken, 1);
                        RemoveObjectFromCell(taken, x, y);
                    } else {
                        // The opening accepts only the object its value names, and only while no
                        // such object lies there yet.
                        if (handIcon != value || FindObjectAtWall(x, y, s, value) != RNnul ||
                            !OfferEvent(h, kPutIntoOpening, x, y, s)) {
                            skip = true;
                            break;
                        }
                        RN put = RemoveObjectFromHand();
                        PutAtEndOfSquare(put, x, y, s);
                        // Keeps the local copy in step with the hand, as later actuators in the
                        // same walk test it.
                        h = RNnul;
                    }
                    TriggerLocalEffect(kRotateSide, x, y, s);
                    blocked = false;
                    break;
                }
                case 16: {
                    // An empty hand has nothing to swap, whatever icon the value names.
                    if (remaining != 0 || h == RNnul || handIcon != value) {
                        skip = true;
                        break;
                    }
                    // Looked up before the hand's object is put down, so the search cannot return
                    // that same object.
                    RN swap = FirstItemOnSquare(x, y);
                    if (swap == RNnul || !OfferEvent(h, kPutIntoSwap, x, y, s)) {
                        skip = true;
                        break;
                    }
                    RN put = RemoveObjectFromHand();
                    RemoveObjectFromCell(swap, x, y);
                    PutAtEndOfSquare(put, x, y, s);
                    // The exchange is already made here, so this event only informs the scripts
                    // and its answer is not used.
                    OfferEvent(swap, kTakenFromSwap, x, y, s);
                    ObjectToCursor(swap, 1);
                    break;
                }
                case kActuatorTypePortrait:
                    // At most one champion is recruited per tap, and only while bit 9 of the
                    // portrait's word 2 is clear. A portrait then skips the firing part, so it
                    // triggers no target.
                    if (!recruited && !((RecordWord(a, 2) >> 9) & 1)) {
                        RecruitChampion(value);
                        recruited = true;
                    }
                    skip = true;
                    break;
                default:
                    skip = true;
                    break;
            }
        }
        int action = mode;
        if (!skip) {
            if (mode == kHoldMode) {
                // In hold mode the actuator fires either way and the condition picks the message:
                // set when it is met, clear when it is not.
                action = blocked ? kClearMessage : kSetMessage;
                // For an opening the hand after the exchange decides: an object just taken fills
                // the hand and sends clear, one just put in leaves it empty and sends set.
                if (type == 13) action = d.EmptyHanded == 0 ? kClearMessage : kSetMessage;
            } else if (blocked) {
                skip = true;
            }
        }
        if (!skip) {
            answer = 1;
            if ((RecordWord(a, 2) >> 6) & 1) RequestSound(kSoundActuator, d.PartyX, d.PartyY, 1);
            if ((type == 4 || type == 11 || type == 17) && h != RNnul) {
                // A refusal lets the player keep the object, but the target below is still
                // triggered.
                if (OfferEvent(h, kKeyUsedUp, x, y, s)) {
                    RN key = RemoveObjectFromHand();
                    uint8_t* record = GetRecordAddress(key);
                    if (record != nullptr) FreeRecord(record);
                    h = RNnul;
                }
            } else if (type == 12 && d.EmptyHanded != 0) {
                if (OfferEvent(h, kTakenFromDispenser, x, y, s)) {
                    // The object is made only after the scripts agree, so the event carries RNnul.
                    // A value that is no shot code yields nothing, and the target fires all the
                    // same.
                    h = CreateShotObject(value);
                    if (h != RNnul) ObjectToCursor(h, 1);
                }
            }
            TriggerActuatorTarget(current, action, x, y, s);
        }
        if (freed) {
            // prev's link takes the key hole's link; the walk goes on from prev.
            uint8_t* p = GetRecordAddress(prev);
            // The key hole is unlinked only if prev still points at it; otherwise it stays in the
            // list. prev is deliberately left unchanged, so that a second key hole removed right
            // after is unlinked from the same object.
            if (p != nullptr && RecordLink(p) == current) {
                SetRecordLink(p, RecordLink(a));
                FreeRecord(a);
                o = next;
                continue;
            }
        }
        prev = current;
        o = next;
    }
    // Safe to reorder the list only now, with both walks done.
    RotateActuatorList();
    return answer;
}

int32_t QueueTimerAtSquare(int32_t type, int32_t x, int32_t y, int32_t byte8, int32_t byte9,
                           uint32_t time) {
    uint8_t e[10];
    InitTimerEntry(e);
    // Uses the current level, so the square must be on the level being processed.
    SetTimerTimeAndLevel(e, time, d.CurrentLevel);
    e[4] = static_cast<uint8_t>(type);
    e[5] = 0;
    e[6] = static_cast<uint8_t>(x);
    e[7] = static_cast<uint8_t>(y);
    e[8] = static_cast<uint8_t>(byte8);
    e[9] = static_cast<uint8_t>(byte9);
    return AddTimer(e);
}

void TriggerLocalEffect(int32_t code, int32_t x, int32_t y, int32_t position) {
    if (code == kLocalEffectExperience) {
        // Any position but -1 means somebody operated the actuator by hand or from a side, so the
        // leader alone gains; -1 shares among the party.
        GiveSkillExperience(kExperienceSkill, kExperienceAmount, position != -1);
        return;
    }
    // There is room for one pending effect, so a later call replaces one that has not been carried
    // out yet.
    d.PendingActuatorRotation = static_cast<int16_t>(code);
    d.PendingRotationX = static_cast<int16_t>(x);
    d.PendingRotationY = static_cast<int16_t>(y);
    d.PendingRotationPosition = static_cast<int16_t>(position);
}

void GiveSkillExperience(int32_t skill, int32_t amount, int32_t leaderOnly) {
    if (leaderOnly != 0) {
        if (d.LeaderIndex != -1) AdjustSkills(d.LeaderIndex, skill, amount, 7);
        return;
    }
    // No champions: nobody shares.
    if (d.ChampionCount <= 0) return;
    // Each living champion gets the amount divided by the whole party's count, the dead included:
    // 300 among four gives 75 each, and a dead champion's 75 goes to nobody.
    for (int i = 0; i < d.ChampionCount && i < 4; ++i)
        if (ChampionAt(i)->hp != 0) AdjustSkills(i, skill, amount / d.ChampionCount, 8);
}

RN CreateShotObject(int32_t code) {
    int type, kind;
    switch (code) {
        case 4:
        case 5:
        case 6:
        case 7:
            type = DBWeapon, kind = 2;
            break;
        case 32:
            type = DBWeapon, kind = 8;
            break;
        case 51:
            type = DBWeapon, kind = 27;
            break;
        case 52:
            type = DBWeapon, kind = 28;
            break;
        case 54:
            type = DBWeapon, kind = 30;
            break;
        case 55:
            type = DBWeapon, kind = 31;
            break;
        case 56:
            type = DBWeapon, kind = 32;
            break;
        case 128:
            type = DBMisc, kind = 25;
            break;
        default:
            return RNnul;
    }
    RN rn = RNnul;
    // rn starts as RNnul, so a failed allocation shows in the next test.
    AllocateRecord(&rn, type, false);
    if (rn == RNnul) return RNnul;
    uint8_t* record = GetRecordAddress(rn);
    if (record == nullptr) return RNnul;
    // The kind takes the low seven bits of word 1; the bits above it stay as the allocation left
    // them.
    SetRecordWord(record, 1, static_cast<uint16_t>((RecordWord(record, 1) & ~0x7F) | kind));
    return rn;
}
