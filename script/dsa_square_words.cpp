/*
 * Carries out the script words that inspect and change dungeon squares: cell contents, eight flag
 * bits per square, square classes, clouds, thrown objects, party teleports and object moves.
 * ExecuteSquareWord picks the word by subcode; the word pops its operands from the script stack,
 * last pushed first, and gives up if DSARunEnded reports the run over, before it changes anything.
 * Locations arrive packed in one stack value. Cell contents travel through the script's local
 * variables, while the flag bits live in the keyed store and not in the map.
 */
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "mechanics/missiles.h"
#include "mechanics/move_object.h"
#include "mechanics/sensors.h"
#include "script/dsa_words.h"
#include "script/hooks.h"
#include "script/object_transfer.h"

namespace {

// Limit on links followed in an object list, so that a list which loops back on itself still ends
// the walk.
constexpr int kListSteps = 65536;
// Flag records are keyed by level and column: each holds eight words, one per flag, and bit y of a
// word belongs to the square at that y.
constexpr uint32_t kSquareFlagsKeyBase = 0x02000000u;
constexpr int kSquareFlagWords = 8;

int Bit(uint32_t v, int n) {
    return static_cast<int>((v >> n) & 1);
}
Location Unpack(int32_t packed) {
    return UnpackLocation(static_cast<uint32_t>(packed));
}
// Does no range check, so callers must have checked i. The mark 1 is what ReadLocalValue requires
// before it hands out a value.
void MarkLocal(int32_t i, int32_t v) {
    DSALocals* l = CurrentDSAContext->locals;
    l->values[i] = v;
    l->assigned[i] = 1;
}
// A variable whose mark is not 1 gives a warning and reads as 0, whatever its slot still contains.
int32_t ReadLocalValue(int32_t i) {
    DSALocals* l = CurrentDSAContext->locals;
    if (l->assigned[i] != 1) {
        WarnUnassignedVariable(i);
        return 0;
    }
    return l->values[i];
}

// The first object of a type on the square of a location, RNeof when none.
RN FirstOfType(const Location& l, int type) {
    RN o = FirstObjectOnSquare(l.level, l.x, l.y);
    for (int steps = 0; o != RNeof && o != RNnul && steps < kListSteps;
         ++steps, o = GetNextObject(o))
        if (GetRecordType(o) == type) return o;
    return RNeof;
}
// Returns the first match in list order, or RNeof. The kind is compared only after the object
// proves to be an actuator with a record, because other record types have no such field.
RN FirstActuatorOfKind(const Location& l, int kind) {
    RN o = FirstObjectOnSquare(l.level, l.x, l.y);
    for (int steps = 0; o != RNeof && o != RNnul && steps < kListSteps;
         ++steps, o = GetNextObject(o))
        if (GetRecordType(o) == DBActuator && RecordOfRN(o) != nullptr &&
            ActuatorType(RecordOfRN(o)) == kind)
            return o;
    return RNeof;
}

// Writes the square type, its flag bits and up to three extra values into count variables starting
// at i. CellStore takes the same layout back.
void CellFetch() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    const int32_t where = DSAPop();
    if (DSARunEnded()) return;
    // Both values are known to be non-negative when they are added, so the unsigned sum cannot
    // wrap. With i = 98, a count of 2 passes and 3 is refused.
    if (i < 0 || count < 0 || static_cast<uint32_t>(count) + static_cast<uint32_t>(i) > 100) return;
    int32_t v[100] = {};
    const Location l = Unpack(where);
    // The variables are zeroed first; a square outside the dungeon then ends the word.
    if (!IsLocationValid(l)) {
        for (int32_t k = 0; k < count; ++k) MarkLocal(i + k, 0);
        return;
    }
    {
        const uint8_t cell = *GetLocationSquareAddress(l);
        const int type = SquareTypeOf(cell);
        v[0] = type;
        int32_t bits = 0;
        switch (type) {
            case SquareWall:
                // The four low bits come out in reverse order: a cell with only bit 0 set gives 8,
                // and one with only bit 3 set gives 1. CellStore reverses them again.
                bits = Bit(cell, 3) | Bit(cell, 2) << 1 | Bit(cell, 1) << 2 | Bit(cell, 0) << 3;
                break;
            case SquareFloor:
                bits = Bit(cell, 3);
                break;
            case SquarePit:
                bits = Bit(cell, 0) | Bit(cell, 2) << 2 | Bit(cell, 3) << 3;
                break;
            case SquareStairs:
                bits = Bit(cell, 2) << 2 | Bit(cell, 3) << 3;
                break;
            case SquareDoor: {
                const uint8_t* door = GetDoorRecord(FirstOfType(l, DBDoor));
                // Without a door record the word still succeeds, reporting the type with all other
                // values 0.
                if (door == nullptr) break;
                const uint32_t f = RecordWord(door, 1);
                // Bit 2 of the cell becomes bit 0, and bits 5 to 8 of the door word become bits 1
                // to 4. A word of 0x1A0 with the cell bit clear gives 2 + 8 + 16 = 26.
                bits = Bit(cell, 2) | Bit(f, 5) << 1 | Bit(f, 6) << 2 | Bit(f, 7) << 3 |
                       Bit(f, 8) << 4;
                v[2] = cell & 7;
                v[3] = Bit(f, 0);
                v[4] = static_cast<int32_t>((f >> 1) & 15);
                break;
            }
            case SquareTeleporter: {
                const uint8_t* t = GetRecordAddress(FirstOfType(l, DBTeleporter));
                if (t == nullptr) break;
                const uint32_t w = RecordWord(t, 1);
                bits = Bit(cell, 2) << 2 | Bit(cell, 3) << 3;
                v[2] = static_cast<int32_t>((w >> 10) & 7);
                v[3] = static_cast<int32_t>((w >> 13) & 3);
                // The target is split over two words: x in bits 0-4 and y in bits 5-9 of word 1,
                // the level in the high byte of word 2. Low bits of 0x65 mean x 5, y 3.
                v[4] = PackLocation(Location{RecordWord(t, 2) >> 8, static_cast<int32_t>(w & 31),
                                             static_cast<int32_t>((w >> 5) & 31), 0});
                break;
            }
            case SquareFalseWall:
                bits = Bit(cell, 0) | Bit(cell, 2) << 2;
                break;
            default:
                bits = 0;
                break;
        }
        v[1] = bits;
    }
    TraceDSAText("{");
    for (int32_t k = 0; k < count; ++k) {
        // Only the door and teleporter squares fill values beyond the second.
        MarkLocal(i + k, k < 5 ? v[k] : 0);
        TraceDSAFormat(" %d", k < 5 ? v[k] : 0);
    }
    TraceDSAText("}");
}

// Replaces only the masked bits, so the square type and unrelated bits survive. Cell 0x4B with
// mask 7 and bits 5 becomes 0x4D.
uint8_t WithBits(uint8_t cell, uint8_t mask, uint8_t bits) {
    return static_cast<uint8_t>((cell & ~mask) | (bits & mask));
}

// Reverse of CellFetch for the fields a script may change. At most five variables are read, even
// when count is larger.
void CellStore() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    const int32_t where = DSAPop();
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    const Location l = Unpack(where);
    if (!IsLocationValid(l) || i < 0 || count < 1 || static_cast<int64_t>(count) + i > 100) return;
    int32_t v[5] = {};
    for (int32_t k = 0; k < count && k < 5; ++k) v[k] = ReadLocalValue(i + k);
    uint8_t* square = GetLocationSquareAddress(l);
    const uint8_t cell = *square;
    const int type = SquareTypeOf(cell);
    // The first value must name the type the square already has, so this word cannot turn one type
    // into another. A count of 1 passes the type alone and changes nothing.
    if (v[0] != type || count < 2) return;
    const uint32_t b = static_cast<uint32_t>(v[1]);
    switch (type) {
        case SquareWall:
            *square = WithBits(
                cell, 0x0F,
                static_cast<uint8_t>(Bit(b, 0) << 3 | Bit(b, 1) << 2 | Bit(b, 2) << 1 | Bit(b, 3)));
            break;
        case SquareFloor:
            *square = WithBits(cell, 0x08, static_cast<uint8_t>(Bit(b, 0) << 3));
            break;
        case SquarePit:
            *square = WithBits(cell, 0x0D,
                               static_cast<uint8_t>(Bit(b, 0) | Bit(b, 2) << 2 | Bit(b, 3) << 3));
            break;
        case SquareDoor: {
            uint8_t* door = GetDoorRecord(FirstOfType(l, DBDoor));
            if (door == nullptr) break;
            uint32_t f = RecordWord(door, 1);
            // Bits 5 to 8 are cleared and refilled from bits 1 to 4 of b. Bit 0 of b is ignored
            // here, as it only mirrors the door state held in the cell.
            f = (f & ~0x1E0u) | (static_cast<uint32_t>(Bit(b, 1)) << 5) |
                (static_cast<uint32_t>(Bit(b, 2)) << 6) | (static_cast<uint32_t>(Bit(b, 3)) << 7) |
                (static_cast<uint32_t>(Bit(b, 4)) << 8);
            if (count >= 3) {
                const int state = cell & 7;
                // Only the state changes 4 to 5 and 5 to 0 are accepted. Both tests use the state
                // read at the start, so one call cannot go from 4 through 5 to 0.
                if (state == 4 && v[2] == 5) *square = WithBits(cell, 7, 5);
                if (state == 5 && v[2] == 0) *square = WithBits(cell, 7, 0);
            }
            // The count decides which optional fields are written; a shorter call leaves the later
            // ones as they were.
            if (count >= 4) f = (f & ~1u) | (static_cast<uint32_t>(v[3]) & 1);
            if (count >= 5) f = (f & ~0x1Eu) | ((static_cast<uint32_t>(v[4]) & 15) << 1);
            SetRecordWord(door, 1, static_cast<uint16_t>(f));
            break;
        }
        case SquareTeleporter: {
            uint8_t* t = GetRecordAddress(FirstOfType(l, DBTeleporter));
            if (t == nullptr) break;
            *square = WithBits(cell, 0x0C, static_cast<uint8_t>(Bit(b, 2) << 2 | Bit(b, 3) << 3));
            uint32_t w = RecordWord(t, 1);
            // The second extra field occupies bits 10-12 and the third bits 13-14. The target
            // location that CellFetch reports as fifth value is not written back.
            if (count >= 3) w = (w & ~0x1C00u) | ((static_cast<uint32_t>(v[2]) & 7) << 10);
            if (count >= 4) w = (w & ~0x6000u) | ((static_cast<uint32_t>(v[3]) & 3) << 13);
            SetRecordWord(t, 1, static_cast<uint16_t>(w));
            break;
        }
        case SquareFalseWall:
            *square = WithBits(cell, 0x05, static_cast<uint8_t>(Bit(b, 0) | Bit(b, 2) << 2));
            break;
        default:
            break;
    }
}

// Level 2, column 7 gives base + 71. Keys of neighbouring levels stay apart as long as x is below
// 32.
uint32_t SquareFlagsKey(const Location& l) {
    return kSquareFlagsKeyBase + 32u * static_cast<uint32_t>(l.level) + static_cast<uint32_t>(l.x);
}

// Gathers bit y of each of the eight words into one number, word k supplying bit k. A missing or
// shorter record reads as 0.
void SquareFlagsFetch() {
    const Location l = Unpack(DSAPop());
    if (DSARunEnded()) return;
    uint8_t* data = nullptr;
    int32_t flags = 0;
    if (FindKeyedRecord(SquareFlagsKey(l), &data) >= kSquareFlagWords && data != nullptr)
        for (int k = 0; k < kSquareFlagWords; ++k)
            flags |= static_cast<int32_t>((KeyedDataWord(data, k) >> l.y) & 1) << k;
    DSAPush(flags);
}

// Takes the column's record out, changes one bit in each word and puts it back, so the other
// squares of the column keep their flags.
void SquareFlagsStore() {
    const Location l = Unpack(DSAPop());
    const int32_t flags = DSAPop();
    if (DSARunEnded()) return;
    uint32_t words[kSquareFlagWords] = {};
    const uint32_t key = SquareFlagsKey(l);
    uint32_t taken[kSquareFlagWords];
    const int n = TakeKeyedRecord(key, taken, kSquareFlagWords);
    // A record with fewer than eight words is dropped, and the column then starts from all zeros.
    if (n >= kSquareFlagWords) std::memcpy(words, taken, sizeof words);
    // Older entries under the key would come back once this one is taken.
    while (TakeKeyedRecord(key, taken, kSquareFlagWords) >= 0) {
    }
    for (int k = 0; k < kSquareFlagWords; ++k) {
        if ((flags >> k) & 1)
            words[k] |= 1u << l.y;
        else
            words[k] &= ~(1u << l.y);
    }
    PutKeyedRecord(key, words, kSquareFlagWords);
}

// Returns one bit for the kind of square (bits 0 to 24) joined with one for its occupant (bits 29
// to 31), for Counted to match. Invalid squares and walls are reported as unoccupied without a
// look for occupants.
uint32_t ClassifySquare(const Location& l) {
    constexpr uint32_t kNone = 1u << 31;
    if (!IsLocationValid(l)) return 1u | kNone;
    const uint8_t cell = *GetLocationSquareAddress(l);
    uint32_t kind = 0;
    switch (SquareTypeOf(cell)) {
        case SquareWall:
            return (1u << 1) | kNone;
        case SquareFloor:
            kind = 1u << 18;
            break;
        case SquarePit:
            // The order of the tests matters: when bit 0 of the cell is set, bit 3 no longer has a
            // say.
            kind = (cell & 1) ? 1u << 4 : ((cell & 8) ? 1u << 2 : 1u << 3);
            break;
        case SquareStairs:
            kind = (cell & 4) ? 1u << 23 : 1u << 24;
            break;
        case SquareDoor: {
            const int state = cell & 7;
            // States 0 to 5 map to bits 5 to 10. States 6 and 7 share bit 9 with state 4.
            kind = state <= 5 ? 1u << (5 + state) : 1u << 9;
            break;
        }
        case SquareTeleporter: {
            const uint8_t* t = GetRecordAddress(FirstOfType(l, DBTeleporter));
            if (t != nullptr) {
                // The base is indexed by the two-bit field, and a clear cell bit 3 adds one: field
                // 2 gives bit 13 or 14. Without a record the kind stays 0, which Counted never
                // matches.
                static const int kBase[4] = {11, 15, 13, 17};
                const int scope = (RecordWord(t, 1) >> 13) & 3;
                kind = 1u << (kBase[scope] + ((cell & 8) ? 0 : 1));
            }
            break;
        }
        case SquareFalseWall:
            kind = (cell & 4) ? 1u << 22 : ((cell & 1) ? 1u << 20 : 1u << 21);
            break;
        default:
            return 0;
    }
    uint32_t occupant = kNone;
    // The party is tested first, so its square is not reported as holding a monster.
    if (l.level == d.PartyLevel && l.x == d.PartyX && l.y == d.PartyY)
        occupant = 1u << 29;
    else if (GetMonsterAtLocation(l.level, l.x, l.y) != RNeof)
        occupant = 1u << 30;
    return kind | occupant;
}

// A mask needs a kind bit and an occupant bit. 0x00000002 alone never matches a wall; 0x80000002
// does.
bool Counted(uint32_t classes, uint32_t mask) {
    return (classes & mask & 0x01FFFFFFu) != 0 && (classes & mask & 0xE0000000u) != 0;
}

void TestSquares(bool neighbours) {
    const uint32_t mask = static_cast<uint32_t>(DSAPop());
    const Location l = Unpack(DSAPop());
    if (DSARunEnded()) return;
    int32_t bits = 0;
    if (!neighbours) {
        bits = Counted(ClassifySquare(l), mask) ? 1 : 0;
    } else {
        // Result bit k follows these tables: y - 1, x + 1, y + 1, x - 1. Matches above and below
        // the square give 1 + 4 = 5.
        static const int kDx[4] = {0, 1, 0, -1};
        static const int kDy[4] = {-1, 0, 1, 0};
        for (int k = 0; k < 4; ++k) {
            const Location n{l.level, l.x + kDx[k], l.y + kDy[k], l.position};
            if (Counted(ClassifySquare(n), mask)) bits |= 1 << k;
        }
    }
    DSAPush(bits);
}

void CreateCloud() {
    const int32_t value = DSAPop();
    const int32_t kind = DSAPop();
    const Location l = Unpack(DSAPop());
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    if (!IsLocationValid(l)) return;
    const bool explosion = kind == 0 || kind == 3 || kind == 4 || kind == 7 || kind == 40;
    if (!explosion && kind != 50) {
        TraceDSAText("Illegal cloud type");
        return;
    }
    // The creation calls get only x and y, so the target's level has to be current while they run,
    // and the earlier one is restored afterwards. Kind 50 uses neither value nor the position.
    const int previous = d.CurrentLevel;
    SetCurrentLevel(l.level);
    if (explosion)
        CreateExplosion(static_cast<RN>(kSpellRNBase + kind), value, l.x, l.y, l.position, nullptr);
    else
        PlaceTimedCloud(l.x, l.y);
    RestoreCurrentLevel(previous);
}

void Throw() {
    const int32_t step = DSAPop();
    const int32_t attack = DSAPop();
    const int32_t energy = DSAPop();
    const int32_t direction = DSAPop();
    const Location launch = Unpack(DSAPop());
    const Location source = Unpack(DSAPop());
    const int32_t what = DSAPop();
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    // Only the low 16 bits name the object, and the direction wraps to 0-3, so -1 becomes 3.
    LaunchScriptMissile(static_cast<RN>(what & 0xFFFF), launch, direction & 3, source, energy,
                        attack, step);
}

void TeleportParty() {
    const Location l = Unpack(DSAPop());
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    if (!IsLocationValid(l) || !IsSquareOnLevel(d.PartyLevel, d.PartyX, d.PartyY)) return;
    // A teleporter of the moment: objects and party, no sound, relative turn by the position.
    uint8_t teleporter[6] = {};
    // Same layout as a real teleporter's word 1, with 2 in bits 13-14. Target x 5, y 3, position 1
    // gives 0x4465.
    const uint32_t word = static_cast<uint32_t>(l.x & 31) | static_cast<uint32_t>(l.y & 31) << 5 |
                          static_cast<uint32_t>(l.position & 3) << 10 | 2u << 13;
    SetRecordWord(teleporter, 0, RNeof);
    SetRecordWord(teleporter, 1, static_cast<uint16_t>(word));
    SetRecordWord(teleporter, 2, static_cast<uint16_t>(l.level << 8));
    const int previous = d.CurrentLevel;
    // MoveObject receives bare coordinates for the party's square, so the party's own level must
    // be current during the call; the target level travels in the record.
    SetCurrentLevel(d.PartyLevel);
    MoveObject(RNnul, d.PartyX, d.PartyY, d.PartyX, d.PartyY, teleporter, nullptr);
    RestoreCurrentLevel(previous);
}

void Move() {
    int32_t v[10];
    // Filled from the end, so that v[0] is the operand pushed first and the array matches the
    // argument order of TransferObject.
    for (int k = 9; k >= 0; --k) v[k] = DSAPop();
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    const int32_t status =
        TransferObject(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    if (status != 0) TraceDSAFormat("  Move status=%d", status);
}

}  // namespace

void ExecuteSquareWord(int32_t s) {
    switch (s) {
        case 33: {
            const int32_t f = DSAPop();
            const Location l = Unpack(DSAPop());
            if (DSARunEnded() || !IsLocationValid(l)) return;
            uint8_t* square = GetLocationSquareAddress(l);
            // Squares other than pits are left alone. Any non-zero operand sets bit 0 of the cell.
            if (SquareTypeOf(*square) == SquarePit) *square = WithBits(*square, 1, f != 0 ? 1 : 0);
            return;
        }
        case 34: {
            // Here the location is on top and the delay below it, the opposite of word 33.
            const Location l = Unpack(DSAPop());
            const int32_t delay = DSAPop();
            if (DSARunEnded() || !IsLocationValid(l)) return;
            if (SquareTypeOf(*GetLocationSquareAddress(l)) == SquareWall) return;
            RN a = FirstActuatorOfKind(l, kActuatorTypeGenerator);
            // An actuator of kind 0 serves as fallback when the square has no generator.
            if (a == RNeof) a = FirstActuatorOfKind(l, 0);
            if (uint8_t* r = a != RNeof ? RecordOfRN(a) : nullptr)
                r[7] = static_cast<uint8_t>(delay);
            return;
        }
        case 44:
            SquareFlagsFetch();
            return;
        case 45:
            SquareFlagsStore();
            return;
        case 48: {
            const Location l = Unpack(DSAPop());
            if (DSARunEnded()) return;
            if (!IsLocationValid(l)) {
                // Four values are pushed on failure as well, so the script finds the same stack
                // depth either way.
                for (int k = 0; k < 4; ++k) DSAPush(-1);
                return;
            }
            const Location a = ToAbsoluteLocation(l);
            DSAPush(a.level);
            DSAPush(a.x);
            DSAPush(a.y);
            DSAPush(a.position);
            return;
        }
        case 57:
            CellFetch();
            return;
        case 58:
            CellStore();
            return;
        case 61:
            Throw();
            return;
        case 62:
            TeleportParty();
            return;
        case 68:
            CreateCloud();
            return;
        case 73:
            Move();
            return;
        case 100: {
            const Location l = Unpack(DSAPop());
            if (DSARunEnded()) return;
            const RN g = IsLocationValid(l) ? FindMonsterGeneratorAtLocation(l) : RNeof;
            const uint8_t* r = g != RNeof ? RecordOfRN(g) : nullptr;
            // -1 cannot be mistaken for a delay, since the stored byte reads as 0 to 255.
            DSAPush(r != nullptr ? r[7] : -1);
            return;
        }
        case 107:
        case 109:
            TestSquares(s == 107);
            return;
        case 112: {
            const int32_t level = DSAPop();
            if (DSARunEnded()) return;
            if (level < 0 || level >= NumberOfLevels()) {
                DSAPush(1);
                return;
            }
            // Takes the high four bits of byte 13, so 0x3A gives 3. A level number out of range
            // yields 1 instead.
            DSAPush((LevelDescriptorOf(level)[13] >> 4) & 15);
            return;
        }
        default:
            DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
            return;
    }
}
