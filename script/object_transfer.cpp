/*
 * Moves one object from a source place to a destination by running the same two routines, Take and
 * Put, in up to three passes over one shared Transfer. The check pass resolves the object and
 * tests both ends without touching the dungeon, and the commit pass repeats the tests and makes
 * the change. A recheck stands between them when the hand takes part, since its events run
 * scripts. Take has to run before Put in each pass, because Put reads the object Take found, while
 * the committing Take relies on the destination that an earlier Put unpacked.
 */
#include "script/object_transfer.h"

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "game/possessions.h"
#include "mechanics/creatures.h"
#include "mechanics/move_object.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

namespace {

// A list walk follows at most this many links, and a search for a carried chest at most this
// many chests inside one another, so a damaged list cannot hold the program.
constexpr int kListSteps = 65536;
constexpr int kChestNesting = 16;

// The passes run in this order. The first two write nothing but the Transfer, and the recheck also
// leaves the position chosen by the first check alone.
enum Pass { kCheck, kRecheck, kCommit };

// The a, b and c words change meaning with the place. For a square source they are a type mask, a
// position mask and a packed location; for a champion, b is the champion and c the slot; for a
// group or chest, c is its object number.
struct Transfer {
    int32_t sourceType, sourceA, sourceB, sourceC, skip;
    int32_t destinationType, destinationA, destinationB, destinationC, destinationD;
    RN object = RNeof;
    // A timer queue entry number, found by Take while the cloud is still on its square and used by
    // CommitPutOnSquare to redirect that timer.
    int32_t cloudTimer = -1;
    int32_t position = 0;
    Location source{};
    Location destination{};
};

bool IsItemType(int type) {
    return type >= DBWeapon && type <= DBMisc;
}

// The range test comes before the narrowing cast, so a script value such as 0x10005 is refused
// instead of passing as object 5. *rn is left alone on failure.
bool AsRN(int32_t value, RN* rn) {
    if (value < 0 || value > 0xFFFF || !IsValidIndirectIndex(static_cast<RN>(value))) return false;
    *rn = static_cast<RN>(value);
    return true;
}

// The `skip`+1-th object of a list whose type bit is set in typeMask and, when positionMask is
// not negative, whose position bit is set in it; RNeof when none.
RN Select(RN first, int32_t typeMask, int32_t positionMask, int32_t skip) {
    // Counts only objects that passed both masks. With a list door, weapon A, weapon B, a mask for
    // weapons and skip 1, the door is ignored, A raises the count to 1, and B is returned. A
    // negative skip acts like 0.
    int32_t passed = 0;
    RN rn = first;
    for (int steps = 0; rn != RNeof && rn != RNnul && steps < kListSteps;
         ++steps, rn = GetNextObject(rn)) {
        const int type = GetRecordType(rn);
        // The bound on the type comes first so that the shift stays within the mask. The unsigned
        // cast lets a mask of -1 stand for all types.
        if (type >= kDatabaseTypeCount || ((static_cast<uint32_t>(typeMask) >> type) & 1) == 0)
            continue;
        if (positionMask >= 0 && ((positionMask >> GetObjectPosition(rn)) & 1) == 0) continue;
        if (passed++ < skip) continue;
        return rn;
    }
    return RNeof;
}

// Takes `rn` out of the list whose head word is at `head`; false when it is not there.
bool Unlink(uint8_t* head, RN rn) {
    RN previous = RNeof;
    RN o = ReadRN(head);
    for (int steps = 0; o != RNeof && o != RNnul && steps < kListSteps; ++steps) {
        // The successor is read before any link is rewritten. Removing B from A, B, C makes A
        // point to C and leaves B with an end marker, so B does not drag C along into its next
        // list.
        const RN next = GetNextObject(o);
        if (o == rn) {
            // Without a predecessor the object is the first one, and the link to change is the
            // head word of the square, group or chest itself, not word 0 of a record.
            if (previous == RNeof)
                WriteRN(head, next);
            else
                SetRecordWord(GetRecordAddress(previous), 0, next);
            SetRecordWord(GetRecordAddress(rn), 0, RNeof);
            return true;
        }
        previous = o;
        o = next;
    }
    return false;
}

void PushFront(uint8_t* head, RN rn) {
    // The old head goes into the object's link before the head is overwritten, or the rest of the
    // list would be lost. The object must already be out of its former list, because word 0 is its
    // only link.
    SetRecordWord(GetRecordAddress(rn), 0, ReadRN(head));
    WriteRN(head, rn);
}

int32_t CountList(RN first) {
    int32_t n = 0;
    // The cap on n also ends a circular list, which then counts as far over any chest's capacity.
    for (RN o = first; o != RNeof && o != RNnul && n < kListSteps; o = GetNextObject(o)) ++n;
    return n;
}

// The explosion timer (type 24 or 25) of a cloud, -1 when none names it.
int32_t FindCloudTimer(RN cloud) {
    if (d.timerEntries == nullptr) return -1;
    for (int i = 0; i < d.timerCount; ++i) {
        // Only entries in the heap are live. The answer is the entry number, not the place in the
        // heap, since TimerEntryAddress takes the former.
        const int index = d.timerHeap[i];
        const uint8_t* e = TimerEntryAddress(index);
        if (e == nullptr) continue;
        if ((e[4] == TT_REMOVE_OBJECT || e[4] == TT_CLOUD) && ReadRN(e + 8) == cloud) return index;
    }
    return -1;
}

// Searches depth first, comparing each object before descending into it. The nesting limit ends
// the recursion if chests contain one another in a circle.
bool ChestHolds(RN chest, RN target, int nesting) {
    if (nesting > kChestNesting) return false;
    const uint8_t* record = GetChestRecord(chest);
    if (record == nullptr) return false;
    RN o = ReadRN(record + 2);
    for (int steps = 0; o != RNeof && o != RNnul && steps < kListSteps;
         ++steps, o = GetNextObject(o)) {
        if (o == target) return true;
        if (GetRecordType(o) == DBChest && ChestHolds(o, target, nesting + 1)) return true;
    }
    return false;
}

// Serves two questions: whether a carried object is or contains a given chest, and whether the
// object being moved is or contains the chest it is meant for. The empty markers are sorted out
// first because they name no record.
bool HoldsOrIs(RN held, RN chest) {
    if (held == RNnul || held == RNeof) return false;
    if (held == chest) return true;
    return GetRecordType(held) == DBChest && ChestHolds(held, chest, 0);
}

// Whether a group moves within the party's level from a square of it to another: one move of
// the map then carries it, its timers following.
bool GroupMovesOnPartyLevel(const Transfer& t) {
    // Needs t.destination, which Put fills, so the answer means something only once the put check
    // has run.
    return GetRecordType(t.object) == DBMonsterGroup && t.sourceType == kTransferSquare &&
           t.destinationType == kTransferSquare && t.source.level == d.PartyLevel &&
           t.destination.level == d.PartyLevel;
}

bool IsChampion(int32_t c) {
    return c >= 0 && c < d.ChampionCount && c < 4;
}

// Looks the object up afresh in each pass, so t.object may change between passes. Answers 0, a
// positive code, or -1 when the committing removal does not yield the object just selected;
// TransferObject turns any nonzero answer of that pass into an internal error.
int32_t Take(Transfer& t, Pass pass) {
    switch (t.sourceType) {
        case kTransferSquare: {
            t.source = UnpackLocation(static_cast<uint32_t>(t.sourceC));
            if (!IsLocationValid(t.source)) return kTakeBadLocation;
            // With b equal to -1 the location's own position is used: position 2 gives the mask 1
            // << 2 = 4. Otherwise the low four bits are the mask, and a mask of 0 matches no
            // object, so the answer is kTakeNothingOnSquare.
            const int32_t positions = t.sourceB == -1 ? 1 << t.source.position : t.sourceB & 15;
            const RN rn = Select(FirstObjectOnSquare(t.source.level, t.source.x, t.source.y),
                                 t.sourceA, positions, t.skip);
            if (rn == RNeof) return kTakeNothingOnSquare;
            t.object = rn;
            // A cloud must have a timer, because the timer stores the cloud's square and has to be
            // rewritten along with the move.
            if (GetRecordType(rn) == DBCloud) {
                t.cloudTimer = FindCloudTimer(rn);
                if (t.cloudTimer < 0) return kTakeCloudWithoutTimer;
            }
            // A group that stays on the party's level is not lifted here; CommitPutOnSquare moves
            // it with one call from the old square to the new one.
            if (pass != kCommit || GroupMovesOnPartyLevel(t)) return 0;
            const int previous = d.CurrentLevel;
            // MoveObject gets x and y but no level, so the source level is made current around the
            // call. The destination x of -1 takes the object off the map.
            SetCurrentLevel(t.source.level);
            MoveObject(rn, t.source.x, t.source.y, -1, 0, nullptr, nullptr);
            RestoreCurrentLevel(previous);
            return 0;
        }
        case kTransferHand:
            if (d.HandObject == RNnul || d.HandObject == RNeof) return kTakeHandEmpty;
            t.object = d.HandObject;
            if (pass == kCommit && RemoveObjectFromHand() != t.object) return -1;
            return 0;
        case kTransferGroup: {
            RN group;
            if (!AsRN(t.sourceC, &group)) return kTakeBadGroup;
            if (GetRecordType(group) != DBMonsterGroup) return kTakeNotGroup;
            uint8_t* g = GetGroupRecord(group);
            if (g == nullptr) return kTakeBadGroup;
            // Possessions are chosen by type and skip alone; the -1 switches the position test
            // off.
            const RN rn = Select(ReadRN(g + 2), t.sourceA, -1, t.skip);
            if (rn == RNeof) return kTakeNothingInGroup;
            if (GetRecordType(rn) == DBCloud) return kTakeCloud;
            t.object = rn;
            if (pass == kCommit && !Unlink(g + 2, rn)) return -1;
            return 0;
        }
        case kTransferChampion: {
            // Both numbers come from a script and index arrays below, so they are tested first.
            // The slot names one object, hence the type mask and skip play no part here.
            if (!IsChampion(t.sourceB)) return kTakeBadChampion;
            if (t.sourceC < 0 || t.sourceC >= 30) return kTakeBadSlot;
            const RN rn = ChampionAt(t.sourceB)->slots[t.sourceC];
            if (rn == RNnul || rn == RNeof) return kTakeSlotEmpty;
            if (GetRecordType(rn) == DBCloud) return kTakeCloud;
            t.object = rn;
            if (pass == kCommit && RemovePossession(t.sourceB, t.sourceC) != rn) return -1;
            return 0;
        }
        case kTransferChest: {
            RN chest;
            if (!AsRN(t.sourceC, &chest)) return kTakeBadChest;
            if (GetRecordType(chest) != DBChest) return kTakeNotChest;
            if (IsChestCarried(chest)) return kTakeChestCarried;
            uint8_t* c = GetChestRecord(chest);
            if (c == nullptr) return kTakeBadChest;
            const RN rn = Select(ReadRN(c + 2), t.sourceA, -1, t.skip);
            if (rn == RNeof) return kTakeNothingInChest;
            if (GetRecordType(rn) == DBCloud) return kTakeCloud;
            t.object = rn;
            if (pass == kCommit && !Unlink(c + 2, rn)) return -1;
            return 0;
        }
        default:
            return kTakeBadType;
    }
}

// The n-th set bit (from bit 0) of a 4-bit mask.
int32_t NthSetBit(int32_t mask, uint32_t n) {
    // For mask 1010 in binary and n = 1, bit 1 uses up the count and bit 3 is returned. When n is
    // not below the number of set bits the answer is 0.
    for (int32_t bit = 0; bit < 4; ++bit)
        if ((mask >> bit) & 1) {
            if (n == 0) return bit;
            --n;
        }
    return 0;
}

// Runs with the destination level current and puts the previous level back at the end, so an early
// return added here would have to restore it as well.
void CommitPutOnSquare(Transfer& t) {
    const Location& to = t.destination;
    const int previous = d.CurrentLevel;
    SetCurrentLevel(to.level);
    const RN rn = t.object;
    const int type = GetRecordType(rn);
    const bool onPartyLevel = GroupMovesOnPartyLevel(t);
    // A group brought from elsewhere gets a new index byte: 255 when the low two bits of its
    // descriptor's byte 2 equal 2, else 216, also when it has no descriptor. A group moving within
    // the party's level keeps its own.
    if (type == DBMonsterGroup && !onPartyLevel) {
        uint8_t* g = GetGroupRecord(rn);
        const uint8_t* descriptor = g != nullptr ? MonsterDescriptor(g[4] & 31) : nullptr;
        if (g != nullptr)
            SetGroupIndex(g, descriptor != nullptr && (descriptor[2] & 3) == 2 ? 255 : 216);
    }
    // The timer's x, y and level are rewritten so that it goes off where the cloud now is.
    if (type == DBCloud && t.cloudTimer >= 0 && t.cloudTimer < d.timerCapacity) {
        uint8_t* e = TimerEntryAddress(t.cloudTimer);
        e[6] = static_cast<uint8_t>(to.x);
        e[7] = static_cast<uint8_t>(to.y);
        e[3] = static_cast<uint8_t>(to.level);
    }
    if (onPartyLevel) {
        const Location& from = t.source;
        // Monster timers find their group by square. Those of the old square are redirected only
        // after MoveObject answers 0; the level stays the same, so x and y suffice.
        if (MoveObject(rn, from.x, from.y, to.x, to.y, nullptr, nullptr) == 0) {
            for (int i = 0; d.timerEntries != nullptr && i < d.timerCount; ++i) {
                uint8_t* e = TimerEntryAddress(d.timerHeap[i]);
                if (e == nullptr || e[4] < kTimerMonsterFirst || e[4] > kTimerMonsterLast) continue;
                if (e[3] != d.CurrentLevel || e[6] != from.x || e[7] != from.y) continue;
                e[6] = static_cast<uint8_t>(to.x);
                e[7] = static_cast<uint8_t>(to.y);
            }
        }
    } else {
        MoveObject(rn, -1, 0, to.x, to.y, nullptr, nullptr);
        // Set after the move, once the object is on the square. The single move of a group on the
        // party's level does not use t.position.
        SetObjectPosition(rn, t.position);
    }
    // Word 3 of a missile names its timer, whose word at byte 8 holds x in bits 0-4 and y in bits
    // 5-9, the reverse of a packed location. The upper six bits are kept: 0xC821 sent to (3, 2)
    // becomes 0xC800 | 3 | 2 << 5 = 0xC843.
    if (type == DBMissile) {
        const uint8_t* missile = GetMissileRecord(rn);
        const int index = missile != nullptr ? RecordWord(missile, 3) : -1;
        if (index >= 0 && index < d.timerCapacity) {
            uint8_t* e = TimerEntryAddress(index);
            const uint16_t packed = ReadLE16(e + 8);
            WriteLE16(e + 8,
                      static_cast<uint16_t>((packed & ~0x3FFu) | (to.x & 31) | ((to.y & 31) << 5)));
            e[3] = static_cast<uint8_t>(to.level);
        }
    }
    RestoreCurrentLevel(previous);
}

// The tests run in a fixed order and the first that fails gives the code. During the checks the
// object is still at its source, so a move from the hand to the hand finds the hand full, and one
// from a slot to itself finds the slot occupied.
int32_t Put(Transfer& t, Pass pass) {
    const RN rn = t.object;
    const int type = GetRecordType(rn);
    switch (t.destinationType) {
        case kTransferSquare: {
            t.destination = UnpackLocation(static_cast<uint32_t>(t.destinationC));
            if (!IsLocationValid(t.destination)) return kPutBadLocation;
            if (t.destinationD != 0) return kPutBadExtra;
            // An empty mask means the location's own position. Otherwise one of the set bits is
            // drawn at random, in the check and again in the commit, whose draw is the one that
            // counts.
            const int32_t mask = t.destinationB & 15;
            if (mask == 0) {
                t.position = t.destination.position;
            } else if (pass != kRecheck) {
                const uint32_t bits = static_cast<uint32_t>(__builtin_popcount(mask));
                t.position = NthSetBit(mask, RandomBelow(bits));
            }
            if (pass == kCommit) CommitPutOnSquare(t);
            return 0;
        }
        case kTransferHand:
            if (d.HandObject != RNnul) return kPutHandFull;
            if (type == DBCloud) return kPutCloud;
            if (!IsItemType(type)) return kPutNotItem;
            if (pass == kCommit) ObjectToCursor(rn, 1);
            return 0;
        case kTransferGroup: {
            RN group;
            if (!AsRN(t.destinationC, &group)) return kPutBadGroup;
            if (type == DBCloud) return kPutCloud;
            if (GetRecordType(group) != DBMonsterGroup) return kPutNotGroup;
            if (t.destinationD != 0) return kPutBadExtra;
            if (!IsItemType(type)) return kPutNotItem;
            uint8_t* g = GetGroupRecord(group);
            if (g == nullptr) return kPutBadGroup;
            if (pass == kCommit) PushFront(g + 2, rn);
            return 0;
        }
        case kTransferChampion: {
            if (type == DBCloud) return kPutCloud;
            if (!IsChampion(t.destinationB)) return kPutBadChampion;
            if (t.destinationC < 0 || t.destinationC > 29) return kPutBadSlot;
            const RN held = ChampionAt(t.destinationB)->slots[t.destinationC];
            if (held != RNnul && held != RNeof) return kPutSlotOccupied;
            if (!IsItemType(type)) return kPutNotItem;
            if (!ObjectFitsSlot(rn, t.destinationC)) return kPutSlotRefuses;
            if (pass == kCommit) PlacePossession(t.destinationB, rn, t.destinationC, 1);
            return 0;
        }
        case kTransferChest: {
            if (type == DBCloud) return kPutCloud;
            RN chest;
            if (!AsRN(t.destinationC, &chest)) return kPutBadChest;
            if (GetRecordType(chest) != DBChest) return kPutNotChest;
            if (t.destinationD != 0) return kPutBadExtra;
            if (IsChestCarried(chest)) return kPutChestCarried;
            uint8_t* c = GetChestRecord(chest);
            if (c == nullptr) return kPutBadChest;
            // Seven objects let an eighth in and eight refuse. An object that already lies in a
            // full chest is still counted, so it cannot be moved to the front of that chest.
            if (CountList(ReadRN(c + 2)) > kChestCapacity - 1) return kPutChestFull;
            if (!IsItemType(type)) return kPutNotItem;
            // If chest A holds chest B, putting A into B would leave the two holding each other,
            // reachable from no square or slot.
            if (HoldsOrIs(rn, chest)) return kPutChestInItself;
            if (pass == kCommit) PushFront(c + 2, rn);
            return 0;
        }
        default:
            return kPutBadType;
    }
}

// The take's answer when the object checked is no longer where it was.
int32_t NotFoundCode(int32_t sourceType) {
    // Called only after a take has succeeded, so an unknown type has been refused before and the
    // default can stand for the chest.
    switch (sourceType) {
        case kTransferSquare:
            return kTakeNothingOnSquare;
        case kTransferHand:
            return kTakeHandEmpty;
        case kTransferGroup:
            return kTakeNothingInGroup;
        case kTransferChampion:
            return kTakeSlotEmpty;
        default:
            return kTakeNothingInChest;
    }
}

// Level, x, y and position stay 0. The record is dropped on return, so scripts influence the
// transfer through what they change in the game, which TransferObject then checks again.
void RaiseHandEvent(RN object, int32_t kind) {
    ObjectEventRecord event;
    InitObjectEvent(&event);
    event.object = object;
    event.kind = kind;
    CallObjectEventHook(&event);
}

}  // namespace

bool IsChestCarried(RN chest) {
    for (int c = 0; c < d.ChampionCount && c < 4; ++c)
        for (RN held : ChampionAt(c)->slots)
            if (HoldsOrIs(held, chest)) return true;
    return HoldsOrIs(d.HandObject, chest);
}

int32_t TransferObject(int32_t sourceType, int32_t sourceA, int32_t sourceB, int32_t sourceC,
                       int32_t skip, int32_t destinationType, int32_t destinationA,
                       int32_t destinationB, int32_t destinationC, int32_t destinationD) {
    Transfer t;
    t.sourceType = sourceType;
    t.sourceA = sourceA;
    t.sourceB = sourceB;
    t.sourceC = sourceC;
    t.skip = skip;
    t.destinationType = destinationType;
    t.destinationA = destinationA;
    t.destinationB = destinationB;
    t.destinationC = destinationC;
    t.destinationD = destinationD;
    int32_t code = Take(t, kCheck);
    if (code != 0) return code;
    code = Put(t, kCheck);
    if (code != 0) return code;
    // The hand's object events run scripts that may change what was checked: check again.
    if (sourceType == kTransferHand || destinationType == kTransferHand) {
        // At most one of the two events is raised: the take check needs a full hand and the put
        // check an empty one, so a transfer with the hand at both ends has already returned.
        if (sourceType == kTransferHand) RaiseHandEvent(t.object, 18);
        if (destinationType == kTransferHand) RaiseHandEvent(t.object, 19);
        const RN checked = t.object;
        code = Take(t, kRecheck);
        if (code != 0) return code;
        // A script may have put another matching object ahead of the checked one. Moving that one
        // would not fit the event already raised, so it counts as not found.
        if (t.object != checked) return NotFoundCode(sourceType);
        code = Put(t, kRecheck);
        if (code != 0) return code;
    }
    // Removal comes before insertion because a record has a single link word and cannot be in two
    // lists at once.
    if (Take(t, kCommit) != 0) {
        SystemErrorCode(kTransferTakeFailed);
        return kTransferTakeFailed;
    }
    if (Put(t, kCommit) != 0) {
        SystemErrorCode(kTransferPutFailed);
        return kTransferPutFailed;
    }
    return 0;
}
