/*
 * Carries out the object words of a DSA script: deleting, creating and copying dungeon objects,
 * and reading or changing the fields of items, missiles and monster groups. ExecuteObjectWord
 * picks a handler by subcode; the handler pops its operands from the current context's data stack
 * and gives results back on that stack, in the run's local variables or in OBJECTID. A failed pop
 * answers 0 and ends the run, so handlers pop first and test DSARunEnded before they touch a
 * record. Objects are passed by name (RN), which must pass an index check before its record is
 * looked up.
 */
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "mechanics/creatures.h"
#include "mechanics/move_object.h"
#include "render/view_contents.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "script/dsa_words.h"
#include "script/hooks.h"

namespace {

// Limit on walks along object chains. A name fits in 16 bits, so a chain without a loop cannot
// have more than 65536 links, and a looped one still ends.
constexpr int kListSteps = 65536;
// Chains of possessions copied with a group are bounded, so a damaged chain cannot hold the
// program.
constexpr int kCopyChainLimit = 256;

// The range is tested before the cast, because narrowing would turn 65541 into the unrelated name
// 5. *rn is written only on success.
bool AsValidRN(int32_t v, RN* rn) {
    if (v < 0 || v > 0xFFFF || !IsValidIndirectIndex(static_cast<RN>(v))) return false;
    *rn = static_cast<RN>(v);
    return true;
}
// An RN through the index check with its message for a name outside the index.
bool AsCheckedRN(int32_t v, RN* rn) {
    // A number that does not fit 16 bits fails here silently; the message is for names that fit
    // but fail the index check.
    if (v < 0 || v > 0xFFFF) return false;
    if (!CheckIndirectIndex(static_cast<RN>(v))) return false;
    *rn = static_cast<RN>(v);
    return true;
}
// The fixed limit of 4 holds beside ChampionCount because the result guards an index into the
// champions.
bool IsPartyMember(int32_t c) {
    return c >= 0 && c < d.ChampionCount && c < 4;
}
int Bit(uint32_t v, int n) {
    return static_cast<int>((v >> n) & 1);
}
// Does no range check: the caller must ensure that i is 0 to 99. Value and mark are set together,
// since ReadLocalValue ignores a value whose mark is not 1.
void MarkLocal(int32_t i, int32_t v) {
    DSALocals* l = CurrentDSAContext->locals;
    l->values[i] = v;
    l->assigned[i] = 1;
}
int32_t ReadLocalValue(int32_t i) {
    DSALocals* l = CurrentDSAContext->locals;
    // Both other marks, 0 (never written) and 2 (not supplied), give the warning and the value 0.
    if (l->assigned[i] != 1) {
        WarnUnassignedVariable(i);
        return 0;
    }
    return l->values[i];
}
// True when all of i to i+count-1 are valid locals: 98 with 2 passes, 99 with 2 does not. The
// 64-bit sum keeps a huge i from wrapping into range.
bool LocalsInRange(int32_t i, int32_t count) {
    return i >= 0 && count >= 0 && static_cast<int64_t>(i) + count <= kDSALocalCount;
}

// Counts the links of one chain only; a chest inside a chest counts as one object. An empty chain
// gives 0.
int32_t CountChain(RN first) {
    int32_t n = 0;
    for (RN o = first; o != RNeof && o != RNnul && n < kListSteps; o = GetNextObject(o)) ++n;
    return n;
}

// Packs an object's kind into one number, type * 10000 plus a value drawn from its record, and
// answers -1 when there is no record.
int32_t TypeCode(RN rn) {
    const int type = GetRecordType(rn);
    const uint8_t* r = GetRecordAddress(rn);
    if (r == nullptr) return -1;
    const uint32_t w1 = RecordWord(r, 1);
    int32_t value = 0;
    switch (type) {
        case DBDoor:
            // Reorders the door word: bits 6, 8, 7 and 5 become bits 0 to 3, the field in bits 1-4
            // moves to bits 4-7, and bit 0 becomes bit 8. A word of 0x46 gives 1 + (3 << 4) = 49.
            value = Bit(w1, 6) | Bit(w1, 8) << 1 | Bit(w1, 7) << 2 | Bit(w1, 5) << 3 |
                    static_cast<int32_t>((w1 >> 1) & 15) << 4 | Bit(w1, 0) << 8;
            break;
        case DBTeleporter:
            value = static_cast<int32_t>((w1 >> 10) & 63);
            break;
        case DBText:
            value = Bit(w1, 0);
            break;
        case DBActuator: {
            const uint32_t w2 = RecordWord(r, 2);
            // The low two bits hold two flags of word 2, the rest the actuator's type: type 5 with
            // only bit 2 of word 2 set gives 5 * 4 + 2 = 22.
            value = static_cast<int32_t>(w1 & 127) * 4 + 2 * Bit(w2, 2) + Bit(w2, 6);
            break;
        }
        case DBMonsterGroup:
            // Byte 4 is shared: the low five bits are used here, and the upper three are a
            // separate field that MonsterFetch and MonsterStore handle.
            value = r[4] & 31;
            break;
        case DBWeapon:
        case DBClothing:
        case DBMisc:
        case DBCloud:
            value = static_cast<int32_t>(w1 & 127);
            break;
        case DBPotion:
            value = static_cast<int32_t>(w1 & 0x7FFF);
            break;
        case DBChest:
            value = CountChain(static_cast<RN>(w1));
            break;
        // Types without a case, a scroll for example, answer type * 10000 alone.
        default:
            value = 0;
            break;
    }
    return type * 10000 + value;
}

// Frees an object taken out of the dungeon, with a scroll's text.
void FreeObject(RN rn) {
    // The object must already be out of every list, hand and slot, because its record is given up
    // here.
    uint8_t* r = GetRecordAddress(rn);
    if (r == nullptr) return;
    if (GetRecordType(rn) == DBScroll) {
        uint8_t* text = GetRecordAddress(static_cast<RN>(RecordWord(r, 1)));
        // The type is checked as well, so that a scroll whose word 1 names some other kind of
        // object does not free that object.
        if (text != nullptr && GetRecordType(static_cast<RN>(RecordWord(r, 1))) == DBText)
            FreeRecord(text);
    }
    FreeRecord(r);
}
// Relies on the order of the type numbers: whatever lies from DBWeapon to DBMisc passes. Passing
// does not mean the object can be copied; CopyObjectRN decides that.
bool IsItemType(int type) {
    return type >= DBWeapon && type <= DBMisc;
}
bool IsDeletable(RN rn) {
    const int type = GetRecordType(rn);
    return type == DBWeapon || type == DBClothing || type == DBScroll || type == DBPotion ||
           type == DBMisc;
}

// Takes the place from the top of the stack and the object name below it. The place is -1 for the
// hand, below -1 a champion's slot, otherwise a packed location; the name matters only for a
// location.
void Delete() {
    const int32_t where = DSAPop();
    const int32_t name = DSAPop();
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    RN removed = RNnul;
    if (where == -1) {
        if (d.HandObject == RNnul) return;
        // A chest (whose contents would be lost) or any other non-item is never deleted.
        if (!IsDeletable(d.HandObject)) {
            DSAWarning("Illegal object in DSA &DEL", 0);
            return;
        }
        ObjectEventRecord event;
        InitObjectEvent(&event);
        event.object = d.HandObject;
        event.kind = 10;
        CallObjectEventHook(&event);
        // The event hook may run scripts that empty or change the hand, so both tests are repeated
        // before anything is removed.
        if (d.HandObject == RNnul || !IsDeletable(d.HandObject)) return;
        removed = RemoveObjectFromHand();
    } else if (where < -1) {
        // A slot is coded as -(100 * (champion + 1) + slot): -205 gives v = 205, champion 1, slot
        // 5. Values -2 to -99 give champion -1 and are refused. The 64-bit negation keeps the
        // lowest 32-bit number from overflowing.
        const int64_t v = -static_cast<int64_t>(where);
        const int64_t c = v / 100 - 1;
        const int64_t s = v % 100;
        if (c < 0 || c > 3 || !IsPartyMember(static_cast<int32_t>(c)) || s > 29) return;
        const RN held = ChampionAt(static_cast<int>(c))->slots[s];
        if (held == RNnul || held == RNeof) return;
        if (!IsDeletable(held)) {
            DSAWarning("Illegal object in DSA &DEL", 0);
            return;
        }
        removed = RemovePossession(static_cast<int32_t>(c), static_cast<int32_t>(s));
        DrawChampionState(static_cast<int32_t>(c));
    } else {
        const Location l = UnpackLocation(static_cast<uint32_t>(where));
        if (!IsLocationValid(l)) {
            DSAWarning("Illegal location in DSA &DEL", 0);
            return;
        }
        // The name is looked for in the square's own list, so an object that lies elsewhere is
        // left alone.
        RN o = FirstObjectOnSquare(l.level, l.x, l.y);
        for (int steps = 0; o != RNeof && o != RNnul && steps < kListSteps;
             ++steps, o = GetNextObject(o))
            if (o == name) break;
        // A walk that finds nothing can end on RNeof or RNnul, and a name equal to that marker
        // would then seem to be found; hence the two extra tests.
        if (o != name || name == RNeof || name == RNnul) return;
        const int type = GetRecordType(o);
        if (type != DBWeapon && type != DBClothing && type != DBPotion && type != DBMisc) return;
        const int previous = d.CurrentLevel;
        // MoveObject is given x and y but no level, so the location's level is made current for
        // the call and the old one restored after it. The target x of -1 takes the object off the
        // map.
        SetCurrentLevel(l.level);
        MoveObject(o, l.x, l.y, -1, 0, nullptr, nullptr);
        RestoreCurrentLevel(previous);
        removed = o;
    }
    // Reached only after the object has been unlinked from hand, slot or square, so no list still
    // leads to the freed record.
    if (removed != RNnul && removed != RNeof) FreeObject(removed);
}

RN CopyObjectRN(RN rn);

// Builds a new chain in the order of the old one. An object that cannot be copied is skipped, so
// the result can be shorter, or RNeof when nothing was copied.
RN CopyPossessions(RN first) {
    RN head = RNeof;
    RN last = RNeof;
    int n = 0;
    for (RN o = first; o != RNeof && o != RNnul && n < kCopyChainLimit; o = GetNextObject(o), ++n) {
        const RN copy = CopyObjectRN(o);
        if (copy == RNeof) continue;
        if (last == RNeof)
            head = copy;
        else
            SetRecordWord(GetRecordAddress(last), 0, copy);
        last = copy;
    }
    return head;
}

// Allocates a record of the type and copies bytes firstByte to lastByte, both included. Failure is
// always RNeof, even where the allocator answers RNnul, so callers need only one test.
RN NewRecordLike(int type, RN from, int firstByte, int lastByte) {
    RN out = RNnul;
    if (AllocateRecord(&out, type, false) == RNnul || out == RNnul) return RNeof;
    // Both addresses are looked up after the allocation, because the database may grow during a
    // run.
    uint8_t* to = GetRecordAddress(out);
    const uint8_t* source = GetRecordAddress(from);
    if (to == nullptr || source == nullptr) return RNeof;
    std::memcpy(to + firstByte, source + firstByte, static_cast<size_t>(lastByte - firstByte + 1));
    // Word 0 links to the next object. Ending it here keeps the copy out of the source's list and
    // lets it close any chain it is appended to.
    SetRecordWord(to, 0, RNeof);
    return out;
}

// The copy belongs to no square, hand or chain yet; the caller must place it or free it. RNeof
// means no copy was made.
RN CopyObjectRN(RN rn) {
    const int type = GetRecordType(rn);
    switch (type) {
        case DBActuator:
            return NewRecordLike(DBActuator, rn, 2, 9);
        case DBWeapon:
        case DBClothing:
        case DBPotion:
        case DBMisc:
            return NewRecordLike(type, rn, 2, 3);
        case DBMonsterGroup: {
            GrowActiveGroupTable();
            const int freeSlots = d.ActiveGroupCapacity - d.ActiveGroupCount;
            // When the current level is the party's, more than five free active-group entries are
            // required: capacity 60 with 55 in use is refused. The table is given its chance to
            // grow first.
            if (freeSlots <= 5 && d.PartyLevel == d.CurrentLevel) return RNeof;
            const RN copy = NewRecordLike(DBMonsterGroup, rn, 2, 15);
            if (copy == RNeof) return RNeof;
            uint8_t* g = GetGroupRecord(copy);
            const uint8_t* old = GetGroupRecord(rn);
            // The copied bytes still name the source's possessions. They are replaced by a chain
            // of copies, otherwise both groups would own the same objects.
            WriteRN(g + 2, CopyPossessions(ReadRN(old + 2)));
            const uint8_t* descriptor = MonsterDescriptor(g[4] & 31);
            SetGroupIndex(g, descriptor != nullptr && (descriptor[2] & 3) == 2 ? 255 : 216);
            return copy;
        }
        default:
            TraceDSAText(" &ADD of unimplemented type ");
            return RNeof;
    }
}

// Pops the object name, then the place, then the position mask. Places are coded as for Delete,
// with one more: -1000 and below names a monster group. A full or invalid place ends the word with
// OBJECTID unchanged.
void Add() {
    const int32_t name = DSAPop();
    const int32_t where = DSAPop();
    const int32_t positions = DSAPop();
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    DSAContext* c = CurrentDSAContext;
    int32_t champion = -1, slot = -1;
    RN group = RNnul;
    Location l{};
    // The place is checked before the copy is made, so a refusal leaves no unplaced record behind.
    if (where >= 0) {
        l = UnpackLocation(static_cast<uint32_t>(where));
        if (!IsLocationValid(l)) return;
    } else if (where == -1) {
        if (d.HandObject != RNnul) return;
    } else if (where > -1000) {
        const int32_t v = -where;
        champion = v / 100 - 1;
        slot = v % 100;
        if (!IsPartyMember(champion) || slot > 29) return;
        const RN held = ChampionAt(champion)->slots[slot];
        if (held != RNnul && held != RNeof) return;
    } else {
        // The group's name is the number divided by -1000, so -5000 means name 5. The result can
        // exceed 16 bits and is compared with 0xFFFF before it is narrowed.
        const int64_t g = static_cast<int64_t>(where) / -1000;
        if (g > 0xFFFF || !IsValidIndirectIndex(static_cast<RN>(g)) ||
            GetRecordType(static_cast<RN>(g)) != DBMonsterGroup) {
            TraceDSAText(" illegal monster in &ADD to monster");
            return;
        }
        group = static_cast<RN>(g);
    }
    RN source;
    if (!AsValidRN(name, &source)) {
        TraceDSAText(" illegal object in &ADD ");
        return;
    }
    // Only items go into the hand, a slot or a group's possessions; an actuator or a group is
    // copied onto a square only.
    if (where < 0 && !IsItemType(GetRecordType(source))) {
        TraceDSAText(" illegal object in &ADD ");
        c->objectId = 65534;
        return;
    }
    const RN made = CopyObjectRN(source);
    // OBJECTID tells the script the outcome: the new object's name, or 65534 when no copy could be
    // made.
    c->objectId = made == RNeof ? 65534 : made;
    if (made == RNeof) return;
    if (where == -1) {
        ObjectEventRecord event;
        InitObjectEvent(&event);
        event.object = made;
        event.kind = 11;
        CallObjectEventHook(&event);
        if (d.HandObject == RNnul) {
            ObjectToCursor(made, 1);
        } else {
            // The event's scripts filled the hand meanwhile: the copy is not kept.
            FreeObject(made);
            c->objectId = 65534;
        }
    } else if (where < -1 && where > -1000) {
        PlacePossession(champion, made, slot, -1000);
        DrawChampionState(champion);
    } else if (group != RNnul) {
        uint8_t* g = GetGroupRecord(group);
        RN o = ReadRN(g + 2);
        if (o == RNeof || o == RNnul) {
            WriteRN(g + 2, made);
        } else {
            // Walks to the last possession and appends there. The new object's own link is already
            // RNeof, so the chain stays closed.
            for (int steps = 0; steps < kListSteps; ++steps) {
                const RN next = GetNextObject(o);
                if (next == RNeof || next == RNnul) break;
                o = next;
            }
            SetRecordWord(GetRecordAddress(o), 0, made);
        }
    } else {
        // The low four bits say which positions are allowed, and one of them is drawn at random. A
        // mask of 10 allows 1 and 3: n = 0 picks 1, while n = 1 skips bit 1 and picks 3. An empty
        // mask gives position 0 without drawing a number.
        const int32_t mask = positions & 15;
        int32_t position = 0;
        if (mask != 0) {
            uint32_t n = RandomBelow(static_cast<uint32_t>(__builtin_popcount(mask)));
            for (int32_t bit = 0; bit < 4; ++bit)
                if ((mask >> bit) & 1) {
                    if (n == 0) {
                        position = bit;
                        break;
                    }
                    --n;
                }
        }
        const int previous = d.CurrentLevel;
        SetCurrentLevel(l.level);
        // The source x of -1 says that the object comes from nowhere on the map.
        MoveObject(made, -1, 0, l.x, l.y, nullptr, nullptr);
        RestoreCurrentLevel(previous);
        SetObjectPosition(made, position);
    }
}

// Pops the target's name first, then the source's. Both must have the same type, and only
// actuators are changed.
void Copy() {
    const int32_t to = DSAPop();
    const int32_t from = DSAPop();
    if (DSARunEnded()) return;
    RN a, b;
    if (!AsCheckedRN(from, &a) || !AsCheckedRN(to, &b)) return;
    if (GetRecordType(a) != GetRecordType(b)) return;
    WarnIfFilterModifies();
    if (GetRecordType(a) != DBActuator) return;
    uint8_t* target = GetRecordAddress(b);
    const uint8_t* source = GetRecordAddress(a);
    // Bytes 2 to 9 are overwritten; the link in bytes 0-1 stays, so the target keeps its place in
    // its square's list. Copying a record onto itself is skipped because memcpy does not allow
    // overlap.
    if (target != nullptr && source != nullptr && target != source)
        std::memcpy(target + 2, source + 2, 8);
}

// The item bit fields: low bit, width, by type (width 0: the type has no such field).
struct BitField {
    // Lowest bit of the field, counted within word 1 of the record.
    int low;
    int width;
};
// Both subcodes of a fetch and store pair give the same field, and the default serves 74 and 75.
// Subcode 53 or 54 on clothing, for example, means bits 9 to 12.
BitField ItemField(int32_t subcode, int type) {
    switch (subcode) {
        case 51:
        case 52:
            return type == DBWeapon || type == DBClothing || type == DBMisc ? BitField{8, 1}
                                                                            : BitField{0, 0};
        case 53:
        case 54:
            switch (type) {
                case DBWeapon:
                    return {10, 4};
                case DBClothing:
                    return {9, 4};
                case DBPotion:
                    return {0, 8};
                case DBMisc:
                    return {14, 2};
                default:
                    return {0, 0};
            }
        case 55:
        case 56:
            return type == DBWeapon ? BitField{14, 1}
                                    : (type == DBClothing ? BitField{13, 1} : BitField{0, 0});
        default:
            return type == DBWeapon ? BitField{9, 1} : BitField{0, 0};
    }
}

// Handles fetch and store alike. A store pops the name and then the value below it; a fetch pops
// only the name and pushes one number.
void ItemBits(int32_t s) {
    const bool set = s == 52 || s == 54 || s == 56 || s == 75;
    const int32_t name = DSAPop();
    const int32_t value = set ? DSAPop() : 0;
    if (DSARunEnded()) return;
    RN rn = RNnul;
    const bool valid = AsValidRN(name, &rn) && CheckIndirectIndex(rn);
    const BitField f = valid ? ItemField(s, GetRecordType(rn)) : BitField{0, 0};
    uint8_t* r = valid ? GetRecordAddress(rn) : nullptr;
    if (f.width == 0 || r == nullptr) {
        // A fetch that finds no such field still pushes 0, so the script's stack depth does not
        // depend on the object.
        if (!set) DSAPush(0);
        return;
    }
    const uint32_t w1 = RecordWord(r, 1);
    // For a field of width 4 at bit 10 this is 15 << 10 = 0x3C00.
    const uint32_t mask = ((1u << f.width) - 1) << f.low;
    if (!set) {
        DSAPush(static_cast<int32_t>((w1 & mask) >> f.low));
        return;
    }
    // A one-bit field is set by any nonzero value; without this, storing 2 would clear it. Wider
    // fields keep only the low bits, so 17 in a four-bit field becomes 1.
    uint32_t v = f.width == 1 ? (value != 0 ? 1u : 0u) : static_cast<uint32_t>(value);
    SetRecordWord(r, 1, static_cast<uint16_t>((w1 & ~mask) | ((v << f.low) & mask)));
}

// The missile's move timer entry, or null.
uint8_t* MissileTimer(const uint8_t* missile) {
    const int index = RecordWord(missile, 3);
    // The index comes from the record, so it is checked against the timer table before use.
    if (d.timerEntries == nullptr || index >= d.timerCapacity) return nullptr;
    return TimerEntryAddress(index);
}

// Pushes word 1, energy, attack and direction, with direction on top. Pushing the missile's name
// next gives the operand order MissileInfoStore expects.
void MissileInfoFetch() {
    const int32_t name = DSAPop();
    if (DSARunEnded()) return;
    RN rn;
    uint8_t* m = nullptr;
    if (AsCheckedRN(name, &rn) && GetRecordType(rn) == DBMissile) m = GetMissileRecord(rn);
    if (m == nullptr) {
        // Four values are pushed on failure too, so the script can drop the same number either
        // way.
        for (int k = 0; k < 4; ++k) DSAPush(-1);
        return;
    }
    const uint8_t* e = MissileTimer(m);
    DSAPush(RecordWord(m, 1));
    DSAPush(m[4]);
    DSAPush(m[5]);
    // The direction is kept in bits 10-11 of the timer entry's word at byte 8, not in the
    // missile's record; without an entry it is -1.
    DSAPush(e != nullptr ? (ReadLE16(e + 8) >> 10) & 3 : -1);
}

void MissileInfoStore() {
    const int32_t name = DSAPop();
    const int32_t direction = DSAPop();
    const int32_t attack = DSAPop();
    const int32_t energy = DSAPop();
    if (DSARunEnded()) return;
    RN rn;
    if (!AsCheckedRN(name, &rn) || GetRecordType(rn) != DBMissile) return;
    uint8_t* m = GetMissileRecord(rn);
    if (m == nullptr) return;
    m[4] = static_cast<uint8_t>(energy);
    m[5] = static_cast<uint8_t>(attack);
    // Without a timer entry, energy and attack are still stored and the direction is dropped. Only
    // its low two bits count, so 5 is stored as 1.
    if (uint8_t* e = MissileTimer(m))
        WriteLE16(e + 8,
                  static_cast<uint16_t>((ReadLE16(e + 8) & ~0x0C00u) | ((direction & 3) << 10)));
}

// Pops the count, the first local and the group's name, then writes up to eight values into
// consecutive locals.
void MonsterFetch() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    const int32_t name = DSAPop();
    if (DSARunEnded()) return;
    // These defaults are written even when the name is no group, so a script can recognise failure
    // by -1 in the second value.
    int32_t v[8] = {0, -1, 0, 0, 0, 0, 0, 0};
    RN rn;
    if (AsValidRN(name, &rn)) {
        if (GetRecordType(rn) != DBMonsterGroup) {
            TraceDSAText("Not a monster");
        } else if (const uint8_t* g = GetGroupRecord(rn)) {
            // The record holds the number of members less one, so 0 to 3 becomes 1 to 4.
            v[0] = ((g[14] >> 5) & 3) + 1;
            v[1] = g[4] & 31;
            for (int k = 0; k < 4; ++k) v[2 + k] = RecordWord(g, 3 + k);
            int32_t bits = IsCreatureInvisible(g) ? 1 : 0;
            if (ExtendedMonsterOptions) {
                if (IsGroupOptionBit4Set(g)) bits |= 2;
                if (IsGroupOptionBit5Set(g)) bits |= 4;
                if (g[15] & 0x40) bits |= 8;
            }
            v[6] = bits;
            v[7] = (g[4] >> 5) & 7;
        }
    }
    const int32_t n = count < 8 ? count : 8;
    TraceDSAText("{");
    for (int32_t k = 0; k < n; ++k) {
        // Stops at the end of the locals and keeps what was written: starting at 97 with a count
        // of 8 fills 97, 98 and 99. MonsterStore refuses such a range as a whole.
        if (i < 0 || i + k >= kDSALocalCount) break;
        MarkLocal(i + k, v[k]);
        TraceDSAFormat("% d", v[k]);
    }
    TraceDSAText("}");
}

// The counterpart of MonsterFetch with the same operands and value order. The first two values,
// member count and type, are read but never written to the group.
void MonsterStore() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    const int32_t name = DSAPop();
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    const int32_t n = count < 8 ? count : 8;
    if (n > 0 && !LocalsInRange(i, n)) {
        DSAWarning("DSA variable index out of range", 0);
        TraceDSAText("}");
        return;
    }
    int32_t v[8] = {};
    for (int32_t k = 0; k < n; ++k) {
        // An unassigned local gives a warning and counts as 0, and that 0 goes into the record.
        v[k] = ReadLocalValue(i + k);
        TraceDSAFormat("% d", v[k]);
    }
    TraceDSAText("}");
    RN rn;
    if (!AsValidRN(name, &rn)) return;
    if (GetRecordType(rn) != DBMonsterGroup) {
        TraceDSAText("Not a Monster");
        return;
    }
    uint8_t* g = GetGroupRecord(rn);
    if (g == nullptr) return;
    // Values 2 to 5 go to words 3 to 6, as far as the count reaches: a count of 5 writes three
    // words, and 2 or less writes none.
    const int32_t members = (count - 2 < 4 ? count - 2 : 4);
    for (int32_t k = 0; k < members; ++k) SetRecordWord(g, 3 + k, static_cast<uint16_t>(v[2 + k]));
    // The four option bits go to bits 3-6 of byte 15, so a value of 9 sets 0x48; the other bits of
    // the byte are kept.
    if (count > 6) g[15] = static_cast<uint8_t>((g[15] & ~0x78) | ((v[6] & 15) << 3));
    if (count > 7) g[4] = static_cast<uint8_t>((g[4] & 0x1F) | ((v[7] & 7) << 5));
}

// Pushes the name of the n-th possession, counted from 0, or -1 when the chain is shorter or the
// name is no group. A negative n gives the first one.
void MonsterPossession() {
    const int32_t n = DSAPop();
    const int32_t name = DSAPop();
    if (DSARunEnded()) return;
    RN rn;
    if (!AsValidRN(name, &rn) || GetRecordType(rn) != DBMonsterGroup) {
        DSAPush(-1);
        return;
    }
    const uint8_t* g = GetGroupRecord(rn);
    RN o = g != nullptr ? ReadRN(g + 2) : RNeof;
    for (int32_t k = 0; k < n && o != RNeof && o != RNnul && k < kListSteps; ++k)
        o = GetNextObject(o);
    DSAPush(o == RNeof || o == RNnul ? -1 : o);
}

void MonsterLocationAndDistance() {
    if (!MonsterHookActive) return;
    const int32_t i = DSAPop();
    if (DSARunEnded()) return;
    // The unsigned comparison refuses negative numbers as well; 98 is the limit because local i +
    // 1 is written too.
    if (static_cast<uint32_t>(i) > 98) return;
    const DSAParameterBlock* b = CurrentDSAParameters;
    const int32_t level = b->values[0], x = b->values[1], y = b->values[2];
    const int32_t packed = PackLocation(Location{level & 63, x & 31, y & 31, 0});
    const int32_t dy = y - b->values[6];
    const int32_t dx = x - b->values[5];
    // Steps along x and y together, less one: from (3, 4) to (5, 7) is 2 + 3 - 1 = 4. Neighbouring
    // squares give 0 and the same square -1.
    const int32_t steps = (dy < 0 ? -dy : dy) + (dx < 0 ? -dx : dx) - 1;
    MarkLocal(i, packed);
    MarkLocal(i + 1, steps);
    TraceDSAFormat("{%d %d}", packed, steps);
}

}  // namespace

void ExecuteObjectWord(int32_t s) {
    switch (s) {
        case 8: {
            const int32_t name = DSAPop();
            if (DSARunEnded()) return;
            RN rn;
            DSAPush(AsValidRN(name, &rn) ? TypeCode(rn) : -1);
            return;
        }
        case 9:
            Delete();
            return;
        case 10:
            Add();
            return;
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 74:
        case 75:
            ItemBits(s);
            return;
        case 60:
            MonsterFetch();
            return;
        case 63:
            MonsterStore();
            return;
        case 71: {
            const int32_t flags = DSAPop();
            if (DSARunEnded()) return;
            // The low four bits each set one entry to 0 or 1: 5 sets entries 0 and 2 and clears 1
            // and 3.
            for (int k = 0; k < 4; ++k)
                MonsterMoveForbidden[k] = static_cast<uint8_t>(Bit(flags, k));
            return;
        }
        case 76:
            Copy();
            return;
        case 77:
            MonsterPossession();
            return;
        case 95:
        // The value is on top of the stack and the packed location below it; 95 removes from the
        // group there and 96 adds to it.
        case 96: {
            const int32_t value = DSAPop();
            const int32_t where = DSAPop();
            if (DSARunEnded()) return;
            WarnIfFilterModifies();
            const Location l = UnpackLocation(static_cast<uint32_t>(where));
            if (!IsLocationValid(l)) return;
            if (s == 95)
                DeleteMonsterFromGroup(l, value);
            else
                AddMonsterToGroup(l, value);
            return;
        }
        case 101:
            MissileInfoFetch();
            return;
        case 102:
            MissileInfoStore();
            return;
        case 105:
            MonsterLocationAndDistance();
            return;
        // An unknown subcode pops nothing, so the stack is as it was before the word.
        default:
            DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
            return;
    }
}
