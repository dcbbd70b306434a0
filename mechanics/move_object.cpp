// Object movement.
#include "mechanics/move_object.h"

#include <cstdio>
#include <cstdlib>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/game_state.h"
#include "game/party_movement.h"
#include "mechanics/creatures.h"
#include "mechanics/missiles.h"
#include "mechanics/sensors.h"
#include "mechanics/timed_events.h"
#include "render/level_graphics.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"

// Resolves where a mover ends up before touching any square list. MoveObject first lets
// HitCrossedMissiles test the missiles in its way, then loops over the destination, changing x, y
// and the current level together until the mover rests. Only then does it fill
// LastMoveDestination, unlink the mover at the source and link it at the final square. Most
// helpers work on the current level, so the level is switched around single steps and put back
// before each return. A group that cannot enter its square is handed to SchedulePlacement, which
// queues a timer.
MoveDestinationRecord LastMoveDestination;
bool InfiniteTeleportShown = false;

namespace {

// Group record bytes.
constexpr int kGroupPositions = 5;  // member positions, or the active slot while active
constexpr int kGroupFear = 14;      // bits 0-3 fear state, bits 5-6 members - 1
constexpr int kGroupFlags = 15;     // bits 0-1 facing while inactive
constexpr int kFearFighting = 6;
constexpr int kAllCentred = 255;
constexpr int kActiveGroupBytes = 16;
// Restarts of a square's missile scan after hits, beyond which the scan gives up (a hit that
// leaves its missile on the square would otherwise be met again and again).
constexpr int kMissileScanLimit = 1000;

constexpr int kFallDamage = 20;
constexpr int kFallWoundMask = 0x30;  // legs and feet
constexpr int kAttackPhysical = 2;
constexpr int kSoundFall = 6;
constexpr int kSoundTeleport = 17;

// The two-bit field holds the count less one, so it spans 1 to 4 members. A byte of 0x46 gives
// (0x46 >> 5) & 3 = 2, hence 3 members, while its low four bits are the fear state 6.
int MemberCount(const uint8_t* group) {
    return ((group[kGroupFear] >> 5) & 3) + 1;
}

// Horizontal size of the group's creature type (descriptor attribute bits 0-1).
int CreatureHorizontalSize(const uint8_t* group) {
    int type = group[4] & 31;
    // A type beyond the descriptor table is treated as size 0 instead of reading past the table's
    // end.
    if (type >= kMonsterDescriptorCount) return 0;
    return ReadLE16(DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type + 2) & 3;
}

// Compares against d.CurrentLevel, so the caller must have selected the level of (x, y) first.
// MoveObject asks about the source after restoring its level, and about the destination after
// selecting finalLevel.
bool PartyStandsOn(int x, int y) {
    return d.CurrentLevel == d.PartyLevel && d.PartyX == x && d.PartyY == y;
}

// The missile's move timer entry, or null when its record names no slot of the table.
uint8_t* MissileTimerEntry(RN missile) {
    const uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr || d.timerEntries == nullptr) return nullptr;
    int index = RecordWord(record, 3);
    if (index >= d.timerCapacity) return nullptr;
    return TimerEntryAddress(index);
}

// Both callers read the word after CountMonsterKill has been handed the event, so a value stored
// there during the count still decides about the items.
bool ItemsAllowed(const uint8_t* event) {
    return MonsterEventSuppressWord(event) < 2;
}

// One line of the timer trace, written only while the switch is on.
template <typename... Args>
void TraceLine(const char* format, Args... args) {
    if (!TimerTrace || TraceFile() == nullptr) return;
    std::fprintf(TraceFile(), format, args...);
}

// Scans one square for missiles at the occupied positions; true when a hit destroyed the mover.
bool ScanSquareForMissiles(int x, int y, const int occupant[4], int kind, int moverX, int moverY,
                           ObjectWatch* context) {
    // occupant is indexed by position on the scanned square and holds the mover's own position
    // plus one, 0 meaning nobody. The two can differ, because HitCrossedMissiles shifts entries to
    // model a step.
    RN object = GetFirstObject(x, y);
    int restarts = 0;
    while (object != RNeof && object != RNnul) {
        if (GetRecordType(object) == DBMissile) {
            uint8_t* entry = MissileTimerEntry(object);
            // A missile whose timer entry is still of the first-move type is passed over. One
            // without a usable timer entry is tested like any other.
            bool firstMove = entry != nullptr && entry[4] == kTimerMissileFirstMove;
            int p = GetObjectPosition(object);
            if (!firstMove && occupant[p] != 0) {
                const uint8_t* record = GetMissileRecord(object);
                // Read before the impact, so that DeleteTimer does not depend on what the
                // missile's record holds after the hit.
                int timerIndex = RecordWord(record, 3);
                int hit = MissileImpact(kind, moverX, moverY, occupant[p] - 1, object, context);
                if (hit != 0) {
                    DeleteTimer(timerIndex);
                    if (hit == 2) return true;
                    if (++restarts > kMissileScanLimit) return false;
                    // After a hit the next link of this object can no longer be relied on, so the
                    // walk starts again from the head of the list. The 1001st hit ends the scan
                    // with false, meaning the mover survives.
                    object = GetFirstObject(x, y);
                    continue;
                }
            }
        }
        object = GetNextObject(object);
    }
    return false;
}

}  // namespace

// Word 1 packs six fields: x in bits 0-4, y in 5-9, rotation in 10-11, absolute in 12, scope in
// 13-14 and audible in 15. For example 0x3443 reads as x 3, y 2, rotation 1, absolute, scope 1,
// silent.
int TeleporterTargetX(const uint8_t* t) {
    return RecordWord(t, 1) & 31;
}
int TeleporterTargetY(const uint8_t* t) {
    return (RecordWord(t, 1) >> 5) & 31;
}
int TeleporterRotation(const uint8_t* t) {
    return (RecordWord(t, 1) >> 10) & 3;
}
bool TeleporterAbsolute(const uint8_t* t) {
    return (RecordWord(t, 1) >> 12) & 1;
}
int TeleporterScope(const uint8_t* t) {
    return (RecordWord(t, 1) >> 13) & 3;
}
bool TeleporterAudible(const uint8_t* t) {
    return (RecordWord(t, 1) >> 15) & 1;
}
int TeleporterTargetLevel(const uint8_t* t) {
    return RecordWord(t, 2) >> 8;
}

// MoveObject lets flying movers pass over open pits and links or unlinks them directly, without
// ObjectEntersOrLeavesCell.
bool IsFlyingObject(RN rn) {
    int type = GetRecordType(rn);
    if (type == DBMissile) return true;
    return type == DBMonsterGroup && IsLevitatingMonster(rn);
}

bool HasLevelBelow(int level, int x, int y) {
    // FindLevelAtDepth takes the coordinates by pointer and may rewrite them for the level below,
    // so it works on copies here and the caller's square is unaffected.
    int16_t bx = static_cast<int16_t>(x), by = static_cast<int16_t>(y);
    return FindLevelAtDepth(level, 1, &bx, &by) >= 0;
}

// Turns the group's facings and, where needed, its member positions. The result feeds MoveObject's
// n: 1 for a plain rotation, or the group's active slot plus 2 when it was fighting on the party's
// level. Slot 3 thus gives 5, and MoveObject recovers the slot as n - 2.
int32_t RotateGroupAfterTeleport(const uint8_t* teleporter, RN group, int level, bool inactive) {
    uint8_t* g = GetGroupRecord(group);
    if (g == nullptr) return 1;
    int rot = TeleporterRotation(teleporter);
    bool absolute = TeleporterAbsolute(teleporter);
    uint8_t facings;
    if (inactive) {
        // An inactive group stores a single facing, which is copied into all four two-bit fields
        // so that both kinds share the loop below. Facing 2 becomes 0xAA.
        int f = g[kGroupFlags] & 3;
        facings = static_cast<uint8_t>(f | f << 2 | f << 4 | f << 6);
    } else {
        facings = GetMonsterGroupFacing(g, level, 0);
    }
    int old0 = facings & 3;
    // The new facing of member 0, which an inactive group stores for the whole group. Old facing 3
    // with a relative rotation of 2 gives (3 + 2) & 3 = 1.
    int f0 = absolute ? rot : (old0 + rot) & 3;
    uint8_t positions = inactive ? g[kGroupPositions] : GetMonsterGroupPositions(g, level, 0);
    if (positions != kAllCentred) {
        int shift;
        // Creatures of nonzero size move round the square by as much as member 0 really turns;
        // those of size 0 move only for a relative rotation. With old facing 1 and an absolute
        // rotation of 3, the first kind shifts by 2, while the second keeps its places and just
        // turns.
        if (CreatureHorizontalSize(g) != 0)
            shift = (f0 - old0) & 3;
        else
            shift = absolute ? 0 : rot;
        int members = MemberCount(g);
        for (int i = 0; i < members; ++i) {
            int f = (facings >> (2 * i)) & 3;
            // Member i's old facing is read before its field is overwritten, and the other fields
            // are untouched, so the members can be updated in place. The sum can reach 6 and is
            // not masked here, so the wrap is left to SetTwoBitField.
            facings = static_cast<uint8_t>(SetTwoBitField(facings, i, absolute ? rot : f + rot));
            if (shift != 0) {
                int p = (positions >> (2 * i)) & 3;
                positions = static_cast<uint8_t>(SetTwoBitField(positions, i, p + shift));
            }
        }
        if (inactive) {
            g[kGroupFlags] = static_cast<uint8_t>((g[kGroupFlags] & ~3) | f0);
            SetGroupIndex(g, positions);
        } else {
            SetMonsterGroupFacing(g, facings, level, 0);
            SetMonsterGroupPositions(g, positions, level, 0);
        }
    } else if (inactive) {
        g[kGroupFlags] = static_cast<uint8_t>((g[kGroupFlags] & ~3) | f0);
    } else {
        // A group that fills its square has no member positions, and its member facings are
        // stored back as they were.
        SetMonsterGroupFacing(g, facings, level, 0);
    }
    if (level == d.PartyLevel && (g[kGroupFear] & 15) == kFearFighting)
        return g[kGroupPositions] + 2;
    return 1;
}

// A relative teleporter turns both the flight direction and the missile's place on the square; an
// absolute one sets the direction and leaves the place alone. With rotation 2, direction 3 becomes
// 1 and position 1 becomes 3. The direction goes only into LastMoveDestination, not into the timer
// entry, so the caller must take it from there.
void RotateMissileAfterTeleport(const uint8_t* teleporter, RN missile) {
    int rot = TeleporterRotation(teleporter);
    int direction = LastMoveDestination.direction;
    if (TeleporterAbsolute(teleporter)) {
        direction = rot;
    } else {
        direction = (direction + rot) & 3;
        SetObjectPosition(missile, (GetObjectPosition(missile) + rot) & 3);
    }
    LastMoveDestination.direction = static_cast<int16_t>(direction);
}

// Queues rn to enter the square kPlacementDelay ticks from now, or discards it when too many wait
// there already. The count covers entries of the same type only, so audible and silent placements
// have separate limits.
void SchedulePlacement(RN rn, int x, int y, int level, bool audible) {
    int type = audible ? kTimerPlacementAudible : kTimerPlacement;
    int waiting = 0;
    for (int i = 0; d.timerEntries != nullptr && i < d.timerCapacity; ++i) {
        const uint8_t* e = TimerEntryAddress(i);
        if (e[4] == type && e[6] == x && e[7] == y && e[3] == static_cast<uint8_t>(level))
            ++waiting;
    }
    // The comparison is strict: with 30 waiting the object is still queued, and with 31 it is
    // dropped.
    if (waiting > kPlacementQueueLimit) {
        uint8_t* record = GetRecordAddress(rn);
        // A group with option bit 5 set, or whose word 1 is not RNeof, is queued whatever the
        // count. Anything else has its record freed, so rn must not be used after this call.
        bool keep = GetRecordType(rn) == DBMonsterGroup && record != nullptr &&
                    (IsGroupOptionBit5Set(record) || RecordWord(record, 1) != RNeof);
        if (!keep) {
            if (record != nullptr) FreeRecord(record);
            return;
        }
    }
    uint8_t entry[kTimerEntrySize] = {};
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + kPlacementDelay, level);
    // Type, x and y go into the same bytes that the counting loop above compares, so each
    // placement queued here counts towards the limit for the next. Bytes 8 and 9 carry the object
    // itself.
    entry[4] = static_cast<uint8_t>(type);
    entry[5] = 0;
    entry[6] = static_cast<uint8_t>(x);
    entry[7] = static_cast<uint8_t>(y);
    WriteLE16(entry + 8, rn);
    AddTimer(entry);
}

// Tests the mover against missiles on the square it leaves and, for a step to a neighbouring
// square, on the near side of the square it enters. It must run before the move, while the mover's
// positions still describe the source. True means the mover was destroyed.
bool HitCrossedMissiles(int fromX, int fromY, int toX, int toY, RN mover, ObjectWatch* context) {
    int occupant[4] = {0, 0, 0, 0};
    int kind;
    if (mover == RNnul) {
        for (int p = 0; p < 4; ++p)
            if (ChampionAtPosition(p) >= 0) occupant[p] = p + 1;
        kind = -2;
    } else if (GetRecordType(mover) == DBMonsterGroup) {
        uint8_t* g = GetGroupRecord(mover);
        if (g == nullptr) return false;
        if ((RecordWord(g, 3) | RecordWord(g, 4) | RecordWord(g, 5) | RecordWord(g, 6)) == 0)
            return false;
        for (int p = 0; p < 4; ++p)
            if (GetMonsterAtPosition(g, p) != 0) occupant[p] = p + 1;
        kind = -1;
    } else {
        return false;
    }
    int dest[4] = {0, 0, 0, 0};
    bool destinationScan = false;
    // Leaving the map, staying put or jumping further than one square leaves destinationScan
    // false, so only the source square is scanned.
    if (toX >= 0 && std::abs(fromX - toX) + std::abs(fromY - toY) == 1) {
        int m = DirectionToSquare(fromX, fromY, toX, toY);
        // The leading pair, positions m and m + 1, lands on the near side of the destination, m +
        // 3 and m + 2. For m = 0, position 0 goes to 3 and position 1 to 2. This must be taken
        // before occupant is altered below, or rear members would count as having crossed too.
        dest[(m + 3) & 3] = occupant[m];
        dest[(m + 2) & 3] = occupant[(m + 1) & 3];
        destinationScan = dest[(m + 3) & 3] != 0 || dest[(m + 2) & 3] != 0;
        // A rear member passes through the front place of its column if that is empty. For m = 0,
        // a lone creature at position 3 is then also tested at position 0, and the destination is
        // not scanned.
        if (occupant[m] == 0) occupant[m] = occupant[(m + 3) & 3];
        if (occupant[(m + 1) & 3] == 0) occupant[(m + 1) & 3] = occupant[(m + 2) & 3];
    }
    if (ScanSquareForMissiles(fromX, fromY, occupant, kind, fromX, fromY, context)) return true;
    if (!destinationScan) return false;
    // Both squares are packed into the mover coordinates, source in the low byte and destination
    // above it. Column + 1 keeps the upper part nonzero even for column 0. A step from (5,7) to
    // (6,7) passes 1797 and 1799.
    return ScanSquareForMissiles(toX, toY, dest, kind, fromX | (toX + 1) << 8, fromY | toY << 8,
                                 context);
}

int16_t MoveObject(RN rn, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                   const uint8_t* teleporter, ObjectWatch* context) {
    const int srcLevel = d.CurrentLevel;
    const bool isParty = rn == RNnul;
    const int type = isParty ? -1 : GetRecordType(rn);
    const bool isGroup = type == DBMonsterGroup;
    const bool isMissile = type == DBMissile;
    const bool flying = !isParty && IsFlyingObject(rn);
    // For a group this means it is leaving a square on the party's level, where it is held as an
    // active group; its facings and positions are then reached through the active-group calls and
    // not through its record.
    const bool partyLevelMove = srcLevel == d.PartyLevel && fromX >= 0;
    const int entryPosition = isParty ? 0 : GetObjectPosition(rn);
    const int entryFacing = d.PartyFacing;
    if (!isParty && (type < 0 || type >= kNoDatabaseType)) return 1;  // names no object
    // A destination off the level is refused; nothing moves.
    if (toX >= 0 && !IsSquareOnLevel(srcLevel, toX, toY)) return 1;

    if (fromX >= 0 && (isParty || (isGroup && d.CurrentLevel == d.PartyLevel))) {
        if (HitCrossedMissiles(fromX, fromY, toX, toY, rn, context)) return 1;
    }

    int16_t x = static_cast<int16_t>(toX), y = static_cast<int16_t>(toY);
    bool sameSquare = false;
    int finalLevel = srcLevel;
    int32_t rotationResult = 0;
    bool audibleTeleport = false;
    if (toX >= 0) {
        const bool viewVisible = d.InventoryChampion == 0 && d.PartySleeping == 0;
        if (isParty) {
            d.PartyX = x;
            d.PartyY = y;
        }
        if (isMissile) {
            const uint8_t* entry = MissileTimerEntry(rn);
            // The flight direction sits in bits 10-11 of the word at byte 8, so 0x0C45 gives 3. It
            // is loaded before the loop because each teleporter passed turns it further.
            if (entry != nullptr)
                LastMoveDestination.direction =
                    static_cast<int16_t>((ReadLE16(entry + 8) >> 10) & 3);
        }
        bool groupDied = false;
        bool rested = false;
        // Each pass looks at one square. Following a teleporter, pit or stairs ends in continue,
        // so the new square is examined in turn; rested ends the chain, and a group killed by a
        // fall breaks out.
        for (int pass = 0; pass < kMoveFollowLimit && !rested; ++pass) {
            uint8_t cell = GetCellFlags(x, y);
            int squareType = SquareTypeOf(cell);
            // The caller's teleporter applies on the first pass only; later passes go by the
            // squares themselves.
            bool given = pass == 0 && teleporter != nullptr;
            if (given || (squareType == SquareTeleporter && (cell & 8) != 0)) {
                const uint8_t* t = given ? teleporter : GetTeleporterRecordAt(x, y);
                if (t == nullptr) {
                    rested = true;
                    break;
                }
                int scope = TeleporterScope(t);
                // Scope 0 admits items and missiles, 1 groups, 2 the party as well as items and
                // missiles, and 3 everything. A mover that is not admitted rests on the teleporter
                // square.
                bool admitted = isParty ? scope >= 2 : isGroup ? (scope & 1) != 0 : scope != 1;
                if (!admitted) {
                    rested = true;
                    break;
                }
                int tx = TeleporterTargetX(t), ty = TeleporterTargetY(t);
                int tl = TeleporterTargetLevel(t);
                // A target that lies on no level is a design error: the mover stays here.
                if (!IsSquareOnLevel(tl, tx, ty)) {
                    rested = true;
                    break;
                }
                // A teleporter aimed at its own square still applies its rotation below, but ends
                // the loop; otherwise it would spin until kMoveFollowLimit.
                if (tx == x && ty == y && tl == d.CurrentLevel) rested = true;
                TraceLine("Teleporting object %04x from %02x(%02x,%02x)", static_cast<int>(rn),
                          static_cast<int>(d.CurrentLevel), static_cast<int>(x),
                          static_cast<int>(y));
                TraceLine(" to %02x(%02x,%02x)\n", tl, tx, ty);
                x = static_cast<int16_t>(tx);
                y = static_cast<int16_t>(ty);
                SetCurrentLevel(tl);
                audibleTeleport = TeleporterAudible(t);
                int rot = TeleporterRotation(t);
                if (isParty) {
                    d.PartyX = x;
                    d.PartyY = y;
                    if (audibleTeleport) RequestSound(kSoundTeleport, x, y, 0);
                    SetPartyFacing(TeleporterAbsolute(t) ? rot : (d.PartyFacing + rot) & 3);
                } else if (isGroup) {
                    if (audibleTeleport) RequestSound(kSoundTeleport, x, y, 1);
                    // The source level is passed, not the target's, because an active group stays
                    // in its slot until the loop is over. A later teleporter in the chain replaces
                    // the result.
                    rotationResult = RotateGroupAfterTeleport(t, rn, srcLevel, !partyLevelMove);
                } else if (isMissile) {
                    RotateMissileAfterTeleport(t, rn);
                } else if (!TeleporterAbsolute(t) && fromX != -1) {
                    SetObjectPosition(rn, (GetObjectPosition(rn) + rot) & 3);
                }
                continue;
            }
            // Without a level below, an open pit acts as floor and the mover rests on it.
            if (squareType == SquarePit && (cell & 8) != 0 && (cell & 1) == 0 && !flying &&
                HasLevelBelow(d.CurrentLevel, x, y)) {
                // Drawn before x, y and the level change, so the view shows the pit square and not
                // the landing place.
                if (isParty && viewVisible && d.ClimbingDown == 0) {
                    LoadLevelGraphics();
                    DrawViewport(d.PartyFacing, x, y);
                }
                TraceLine("Object %04x falls from %02x(%02x,%02x)", static_cast<int>(rn),
                          static_cast<int>(d.CurrentLevel), static_cast<int>(x),
                          static_cast<int>(y));
                int below = FindLevelAtDepth(d.CurrentLevel, 1, &x, &y);
                TraceLine("to %02x(%02x,%02x)\n", below, static_cast<int>(x), static_cast<int>(y));
                SetCurrentLevel(below);
                if (isParty) {
                    d.PartyX = x;
                    d.PartyY = y;
                    if (d.ChampionCount > 0) {
                        if (d.ClimbingDown != 0) {
                            for (int i = 0; i < d.ChampionCount; ++i) {
                                const Champion* c = ChampionAt(i);
                                if (c->hp == 0) continue;
                                // Climbing down costs stamina by load instead of fall damage. A
                                // load of 300 against a maximum of 500 costs 7500 / 500 + 1 = 16,
                                // and the + 1 means that carrying nothing still costs a point.
                                // Champions with no hit points are skipped.
                                uint16_t product = static_cast<uint16_t>(25 * c->load);
                                DecrementStamina(i, product / MaxLoad(i) + 1);
                            }
                        } else if (DamageAllCharacters(kFallDamage, kFallWoundMask,
                                                       kAttackPhysical) != 0) {
                            RequestSound(kSoundFall, x, y, 0);
                        }
                    }
                    // Cleared after the first pit, so a second pit directly below it is an
                    // ordinary fall with damage.
                    d.ClimbingDown = 0;
                } else if (isGroup) {
                    // The group is still linked at its source square, so the damage is applied
                    // with that level current; the level below is selected again for the rest of
                    // the chain.
                    RestoreCurrentLevel(srcLevel);
                    int died = DamageMonsterGroup(GetGroupRecord(rn), fromX, fromY, kFallDamage, 0,
                                                  !partyLevelMove, context);
                    SetCurrentLevel(below);
                    // A result of 2 ends the whole group, which is disposed of after the loop. A
                    // result of 1 leaves survivors, and the items of the dead drop where the group
                    // lands.
                    if (died == 2) {
                        groupDied = true;
                        break;
                    }
                    if (died == 1) DropQueuedDeathItems(rn, x, y);
                }
                continue;
            }
            if (squareType == SquareStairs && !isParty && !isGroup && !isMissile) {
                // With bit 2 clear the item goes down to the matching square of the level below;
                // with it set, or with no level below, it stays on this level. Either way it is
                // then pushed off the stairs through the open side.
                if ((cell & 4) == 0) {
                    int16_t bx = x, by = y;
                    int below = FindLevelAtDepth(d.CurrentLevel, 1, &bx, &by);
                    if (below >= 0) {
                        x = bx;
                        y = by;
                        SetCurrentLevel(below);
                    }
                }
                int direction = FindOpenDirection(x, y);
                int nx = x + DatabaseGameTables.dx[direction & 3];
                int ny = y + DatabaseGameTables.dy[direction & 3];
                if (!IsSquareOnLevel(d.CurrentLevel, nx, ny)) {
                    rested = true;
                    break;
                }
                x = static_cast<int16_t>(nx);
                y = static_cast<int16_t>(ny);
                int back = (direction + 2) & 3;
                // Puts the item on the side of the new square nearest the stairs, keeping its
                // column. For direction 2, back is 0: positions 1 and 2 end at 1, positions 0 and
                // 3 at 0.
                int r = (GetObjectPosition(rn) - back) & 3;
                SetObjectPosition(rn, (r == 1 || r == 2 ? back + 1 : back) & 3);
                continue;
            }
            rested = true;
        }
        // The move still goes through, and the mover is placed on whichever square the last pass
        // reached.
        if (!rested && !groupDied && !InfiniteTeleportShown) {
            InfiniteTeleportShown = true;
            char text[80];
            std::snprintf(text, sizeof text, "Infinite teleportation %d(%d,%d)",
                          static_cast<int>(d.CurrentLevel), static_cast<int>(x),
                          static_cast<int>(y));
            ShowMessageBox(text, "Design Error", 0);
        }
        finalLevel = d.CurrentLevel;

        if (isGroup && (groupDied || !IsMonsterTypeAllowedOnLevel(rn, finalLevel, 99))) {
            uint8_t event[kMonsterEventBytes] = {};
            InitMonsterEventRecord(event, kMonsterEventDeath, -1);
            // The order matters: items drop while the final level is current and the group's
            // record still exists, and only then is the source level restored and the group
            // deleted from the square it never left.
            if (context != nullptr) MarkGroupGone(context);
            DropQueuedDeathItems(rn, x, y);
            if (fromX >= 0) CountMonsterKill(fromX, fromY, event, srcLevel);
            DropMonsterPossessions(x, y, rn, 2, fromX >= 0 ? srcLevel : -1, ItemsAllowed(event));
            RestoreCurrentLevel(srcLevel);
            if (fromX >= 0) DeleteMonster(fromX, fromY, context);
            return 1;
        }

        // Set before any unlinking or linking, so code run by those steps already sees the final
        // square. The refusals and deaths that return earlier leave these four fields as the
        // previous move set them.
        LastMoveDestination.x = x;
        LastMoveDestination.y = y;
        LastMoveDestination.level = static_cast<int16_t>(finalLevel);
        LastMoveDestination.position = static_cast<int16_t>(isParty ? 0 : GetObjectPosition(rn));

        sameSquare = finalLevel == srcLevel && x == fromX && y == fromY;
        if (sameSquare) {
            // A mover back where it began, with the same facing or position, ends here with no
            // relinking and no sensors. A missile is never treated as unchanged, and a party that
            // was merely turned goes on with sameSquare set.
            bool unchanged = isParty ? d.PartyFacing == entryFacing
                                     : !isMissile && GetObjectPosition(rn) == entryPosition;
            if (unchanged) {
                RestoreCurrentLevel(srcLevel);
                return 0;
            }
        }

        if (isParty && d.ChampionCount > 0 && !sameSquare) {
            PartyTrailer& trail = d.Party.Trailer;
            if (trail.FootprintCount < 0) trail.FootprintCount = 0;
            int count = trail.FootprintCount;
            // Makes room by dropping the oldest footprint at index 0, so count is a valid index
            // for the new one.
            while (count >= kMaxFootprints) {
                RemoveFootprint(0);
                --count;
            }
            // The older footprints are updated for the elapsed time before the new one is added,
            // so that time does not touch it.
            if (count != 0)
                UpdateFootprintStrengths(
                    static_cast<uint16_t>(static_cast<int32_t>(d.Time) - d.LastPartyMoveTime));
            d.LastPartyMoveTime = static_cast<int32_t>(d.Time);
            trail.FootprintCount = static_cast<int8_t>(count + 1);
            if (trail.FootprintsShownCount != 0)
                trail.ShownFootprintsEnd = static_cast<uint8_t>(count + 1);
            // Five bits each for x and y and six for the level: square (3,4) on level 2 is stored
            // as 3 + 128 + 2048 = 2179.
            trail.Footprints[count] =
                static_cast<uint16_t>((x & 31) | (y & 31) << 5 | (finalLevel & 63) << 10);
            trail.FootprintStrengths[count] = 0;
            UpdateFootprintStrengths(0x8018);
        }
        RestoreCurrentLevel(srcLevel);
    }

    // Leaving comes before entering, with the source level current again, so the mover is never
    // linked into two squares at once.
    if (fromX >= 0) {
        if (isParty)
            ObjectEntersOrLeavesCell(fromX, fromY, rn, sameSquare ? 1 : 0, 0, context);
        else if (flying)
            RemoveObjectFromCell(rn, fromX, fromY, context);
        else
            ObjectEntersOrLeavesCell(fromX, fromY, rn, PartyStandsOn(fromX, fromY) ? 1 : 0, 0,
                                     context);
    }
    if (toX < 0) return 0;

    SetCurrentLevel(finalLevel);
    if (isParty) {
        // A group on the arrival square is counted as crushed, drops its possessions and is
        // deleted before the party enters.
        RN crushed = GetMonsterAt(x, y);
        if (crushed != RNeof && crushed != RNnul) {
            uint8_t event[kMonsterEventBytes] = {};
            InitMonsterEventRecord(event, kMonsterEventCrushed, -1);
            CountMonsterKill(x, y, event, -1);
            DropMonsterPossessions(x, y, crushed, 1, d.CurrentLevel, ItemsAllowed(event));
            DeleteMonster(x, y, context);
        }
        if (finalLevel == srcLevel) {
            ObjectEntersOrLeavesCell(x, y, rn, sameSquare ? 1 : 0, 1, context);
        } else {
            // A change of level is only recorded: d.PartyLevel stays as it is, and the step of
            // entering the new square does not run here.
            RestoreCurrentLevel(srcLevel);
            d.PendingPartyLevel = static_cast<int16_t>(finalLevel);
        }
        RestoreCurrentLevel(srcLevel);
        return 0;
    }
    if (isGroup) {
        uint8_t* g = GetGroupRecord(rn);
        // Read before DeactivateGroup, since this byte is the active slot only while the group is
        // active.
        int slot = g != nullptr ? g[kGroupPositions] : 0;
        RN other = GetMonsterAt(x, y);
        bool occupied = PartyStandsOn(x, y) || (other != RNeof && other != RNnul && other != rn);
        // The group has already left its source square, so until the queued placement fires it
        // stands on no square at all.
        if (occupied) {
            RestoreCurrentLevel(srcLevel);
            if (fromX >= 0) DeleteMonsterTimers(fromX, fromY);
            if (partyLevelMove) DeactivateGroup(slot);
            SchedulePlacement(rn, x, y, finalLevel, audibleTeleport);
            return 1;
        }
        // n is the group's activation result. It is 1 when the group leaves the party's level;
        // otherwise it builds on the rotation result, which stays 0 if no teleporter was passed.
        int32_t n;
        if (partyLevelMove && finalLevel != d.PartyLevel) {
            DeactivateGroup(slot);
            n = 1;
        } else if (finalLevel == d.PartyLevel && !partyLevelMove) {
            ActivateGroup(rn, x, y);
            n = rotationResult + 1;
        } else {
            n = rotationResult;
        }
        if (flying)
            AddObjectToCell(rn, 0, x, y, context);
        else
            ObjectEntersOrLeavesCell(x, y, rn, 0, 1, context);
        if (n != 0 || fromX < 0) StartGroupTimer(x, y);
        RestoreCurrentLevel(srcLevel);
        // The timers belong to the source square, so they are handled after its level is restored.
        // An n of 0 leaves them alone, so an ordinary step neither starts nor deletes a timer
        // here.
        if (fromX >= 0) {
            if (n > 1 && d.ActiveGroups != nullptr && n - 2 < d.ActiveGroupCapacity)
                ClearGroupAttackAndTimers(d.ActiveGroups + kActiveGroupBytes * (n - 2), fromX,
                                          fromY);
            else if (n == 1)
                DeleteMonsterTimers(fromX, fromY);
        }
        return static_cast<int16_t>(n);
    }
    // A missile is linked without running sensors; items and other objects go through
    // ObjectEntersOrLeavesCell.
    if (isMissile)
        AddObjectToCell(rn, 0, x, y, nullptr);
    else
        ObjectEntersOrLeavesCell(x, y, rn, PartyStandsOn(x, y) ? 1 : 0, 1, context);
    RestoreCurrentLevel(srcLevel);
    return 0;
}

int16_t MoveObject(uint16_t rn, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int32_t a,
                   int32_t b) {
    // The plain form: no teleporter and no creature step (its callers pass 0 and 0).
    (void)a;
    (void)b;
    return MoveObject(rn, fromX, fromY, toX, toY, static_cast<const uint8_t*>(nullptr),
                      static_cast<ObjectWatch*>(nullptr));
}
