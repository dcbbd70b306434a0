#include "mechanics/missiles.h"

#include <cstdio>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/game_state.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

int16_t MissileAttackType = 0;
int16_t MissilePoison = 0;
int16_t MissileDamageResult = 0;
int16_t SecondChoiceDirection = 0;

namespace {
constexpr int kCloudResurrectionDone = 101;
constexpr int kSoundExplosion = 5;
constexpr int kSoundSmallExplosion = 20;
constexpr int kSoundCloud = 13;
constexpr uint16_t kDescNonMaterial = 0x0040;

int CloudKind(const uint8_t* cloud) {
    return RecordWord(cloud, 1) & 0x7F;
}
int CloudStrength(const uint8_t* cloud) {
    return RecordWord(cloud, 1) >> 8;
}
void SetCloudKindAndStrength(uint8_t* cloud, int kind, int strength) {
    SetRecordWord(cloud, 1,
                  static_cast<uint16_t>((RecordWord(cloud, 1) & 0x80) | (kind & 0x7F) |
                                        (strength & 0xFF) << 8));
}
bool PartyOn(int32_t x, int32_t y) {
    return d.CurrentLevel == d.PartyLevel && d.PartyX == x && d.PartyY == y;
}
void QueueCloudTimer(uint32_t time, int32_t x, int32_t y, RN cloud, int type, int byte5) {
    uint8_t e[kTimerEntrySize];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, time, d.CurrentLevel);
    e[4] = static_cast<uint8_t>(type);
    e[5] = static_cast<uint8_t>(byte5);
    e[6] = static_cast<uint8_t>(x);
    e[7] = static_cast<uint8_t>(y);
    WriteRN(e + 8, cloud);
    AddTimer(e);
}
}  // namespace

void DeleteMissile(RN missile, uint8_t* listHead, int32_t x, int32_t y) {
    uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr) return;
    const RN payload = ReadRN(record + 2);
    WriteRN(record + 2, RNeof);
    const bool carriesObject = payload != RNeof && payload != RNnul && !IsSpellRN(payload) &&
                               IsValidIndirectIndex(payload) && GetRecordAddress(payload) &&
                               GetRecordType(payload) != DBCloud;
    if (carriesObject) {
        SetObjectPosition(payload, GetObjectPosition(missile));
        if (listHead == nullptr) {
            MoveObject(payload, -2, 0, x, y, 0, 0);
        } else {
            const RN head = ReadRN(listHead);
            if (head == RNeof || head == RNnul) {
                WriteRN(GetRecordAddress(payload), RNeof);
                WriteRN(listHead, payload);
            } else {
                AddObjectToCell(payload, head, -1, 0);
            }
        }
    }
    FreeRecord(record);
}

void DeleteMissileTimer(RN missile) {
    const uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr) return;
    const int timer = ReadLE16(record + 6);
    if (timer < d.timerCapacity && ReadLE16(TimerEntryAddress(timer) + 6) == missile)
        DeleteTimer(timer);
}

// STUB: does nothing
void ProcessMissileTimer(uint8_t*) {}
void ProcessExplosionTimer(uint8_t* entry) {
    const int32_t x = entry[6], y = entry[7];
    const RN rn = ReadRN(entry + 8);
    // A timer naming anything but a live cloud (a damaged or stale entry) does nothing.
    if (!IsValidIndirectIndex(rn) || GetRecordType(rn) != DBCloud) return;
    uint8_t* cloud = GetCloudRecord(rn);
    if (cloud == nullptr) return;
    int kind = CloudKind(cloud);
    int s = CloudStrength(cloud);
    int32_t damage;
    if (kind == kCloudPoison) {
        int32_t v = s / 32;
        if (v > 4) v = 4;
        v += static_cast<int32_t>(RandomBit());
        damage = v < 1 ? 1 : v;
    } else {
        damage =
            s / 2 + 1 + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(s / 2 + 1))) + 1;
    }
    bool goesOn = false;
    switch (kind) {
        case kCloudLightning:
            damage /= 2;
            if (damage == 0) break;
            [[fallthrough]];
        case kCloudFireball:
            if ((GetCellFlags(x, y) >> 5) == SquareDoor) BashDoor(x, y, damage, 1, 0);
            break;
        case kCloudDispell: {
            const RN group = GetMonsterAt(x, y);
            uint8_t* g = GetGroupRecord(group);
            if (g == nullptr) break;
            const int type = g[4] & 0x1F;
            if ((MonsterDescriptorWord(type, 2) & kDescNonMaterial) == 0) break;
            if (type == 19 && d.CurrentLevel == d.PartyLevel) {
                const int slot = g[5];
                const int last = (g[14] >> 5) & 3;
                for (int m = last; m >= 0; --m) {
                    if (d.ActiveGroups == nullptr || slot >= d.ActiveGroupCapacity) break;
                    if ((d.ActiveGroups[16 * slot + 12 + m] & 0x80) == 0) continue;
                    const int32_t e8 = damage / 8;
                    int32_t amount =
                        damage - e8 +
                        static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(2 * e8 + 1)));
                    amount += static_cast<int32_t>(Random0To3());
                    if (DamageMonster(g, m, x, y, amount, 1, 0, nullptr) == 2) break;
                }
            } else {
                DamageMonsterGroup(g, x, y, damage, 1, 0, nullptr);
            }
            break;
        }
        case kCloudPoison: {
            if (PartyOn(x, y)) {
                DamageAllCharacters(damage, 0, 0);
            } else {
                uint8_t* g = GetGroupRecord(GetMonsterAt(x, y));
                if (g != nullptr) {
                    const int32_t amount = ScaleDamageByResistance(g[4] & 0x1F, damage);
                    int32_t died = 0;
                    if (amount != 0) died = DamageMonsterGroup(g, x, y, amount, 1, 0, nullptr);
                    if (died != 2 && amount > 2) MonsterAI(x, y, -3, 0);
                }
            }
            if (s >= 6) {
                s -= 3;
                goesOn = true;
            }
            break;
        }
        case kCloudDeath:
            if (s >= 56) {
                s -= 40;
                goesOn = true;
            }
            break;
        case kCloudResurrection:
            kind = kCloudResurrectionDone;
            RequestSound(kSoundExplosion, x, y, 1);
            goesOn = true;
            break;
        default:
            break;
    }
    // The cloud may have gone with what the damage did to the square (a script, a death).
    cloud = GetCloudRecord(rn);
    if (cloud == nullptr || GetRecordType(rn) != DBCloud) return;
    if (goesOn) {
        SetCloudKindAndStrength(cloud, kind, s);
        SetTimerTimeAndLevel(entry, TimerTime(entry) + 1, entry[3]);
        AddTimer(entry);
        return;
    }
    RemoveObjectFromCell(rn, x, y);
    FreeRecord(cloud);
}

void CreateExplosion(RN spell, int32_t strength, int32_t x, int32_t y, int32_t position,
                     ObjectWatch* context) {
    if (x < 0) return;
    if (!IsSpellRN(spell)) return;
    RN rn = RNnul;
    AllocateCloud(&rn);
    uint8_t* cloud = GetCloudRecord(rn);
    if (rn == RNnul || cloud == nullptr) return;
    int32_t cx = x, cy = y, dx = x, dy = y;
    if (x >= 256) {
        cx = x / 256 - 1;
        cy = y / 256;
        dx = x & 255;
        dy = y & 255;
    }
    const int kind = SpellNumberOfRN(spell);
    SetRecordWord(cloud, 1,
                  static_cast<uint16_t>((position == 255 ? 0x80 : 0) | (kind & 0x7F) |
                                        (strength & 0xFF) << 8));
    if (position != 255) SetObjectPosition(rn, position & 3);
    if (kind == kCloudFireball || kind == kCloudPoisonBlob || kind == kCloudLightning)
        RequestSound(strength <= 80 ? kSoundSmallExplosion : kSoundExplosion, cx, cy, 1);
    else if (kind != kCloudDeath)
        RequestSound(kSoundCloud, cx, cy, 1);
    AddObjectToCell(rn, 0, cx, cy, context);
    QueueCloudTimer(d.Time + (kind == kCloudResurrection ? 5 : 1), cx, cy, rn, TT_CLOUD, 0);
    if (kind != kCloudFireball && kind != kCloudLightning) return;
    const int32_t u = strength / 2 + 1;
    int32_t damage = u + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(u)));
    if (kind == kCloudLightning) damage /= 2;
    if (damage == 0) return;
    if (PartyOn(dx, dy)) {
        if (TimerTrace && TraceFile() != nullptr)
            std::fprintf(TraceFile(), "Lightning or fireball - damage parameters w8=%d, w10=%d\n",
                         static_cast<int>(damage), 63);
        DamageAllCharacters(damage, 63, 1);
        return;
    }
    uint8_t* g = GetGroupRecord(GetMonsterAt(dx, dy));
    if (g == nullptr) return;
    const int type = g[4] & 0x1F;
    if (MonsterDescriptor(type) == nullptr) return;
    const int r = (MonsterDescriptorWord(type, 18) >> 4) & 15;
    if (r == 15) return;
    if (MonsterDescriptorWord(type, 2) & kDescNonMaterial) damage /= 4;
    damage -= static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(2 * r + 1)));
    if (damage > 0)
        MissileDamageResult =
            static_cast<int16_t>(DamageMonsterGroup(g, dx, dy, damage, 1, 0, context));
}
// STUB: answers 0 (the missile flies on)
int32_t MissileImpact(int32_t, int32_t, int32_t, int32_t, RN, ObjectWatch*) {
    return 0;
}
int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    if (ax == bx) {
        const int32_t main = ay > by ? 0 : 2;
        SecondChoiceDirection = static_cast<int16_t>((Random24() & 2) ? 1 : 3);
        return main;
    }
    if (ay == by) {
        const int32_t main = ax > bx ? 3 : 1;
        SecondChoiceDirection = static_cast<int16_t>((Random24() & 2) ? 0 : 2);
        return main;
    }
    int32_t e = 0;
    while (e < 3 && !IsInDirectionCone(e, ax, ay, bx, by)) ++e;
    int32_t neighbour = -1;
    if (IsInDirectionCone((e + 1) & 3, ax, ay, bx, by))
        neighbour = (e + 1) & 3;
    else if (e == 0 && IsInDirectionCone(3, ax, ay, bx, by))
        neighbour = 3;
    if (neighbour >= 0) {
        if (RandomBit()) {
            SecondChoiceDirection = static_cast<int16_t>(e);
            return neighbour;
        }
        SecondChoiceDirection = static_cast<int16_t>(neighbour);
        return e;
    }
    SecondChoiceDirection = static_cast<int16_t>((Random24() & 2) ? (e + 1) & 3 : (e + 3) & 3);
    return e;
}
// STUB: positions 0-3 in plain order
void SelectPositionOrder(uint8_t* order, int32_t, int32_t, int32_t, int32_t, int32_t) {
    for (int i = 0; i < 4; ++i) order[i] = static_cast<uint8_t>(i);
}
RN PlaceTimedCloud(int32_t x, int32_t y) {
    RN rn = RNnul;
    AllocateCloud(&rn);
    uint8_t* cloud = GetCloudRecord(rn);
    if (rn == RNnul || cloud == nullptr) return RNnul;
    SetRecordWord(cloud, 1, kCloudFluxcage);
    AddObjectToCell(rn, 0, x, y);
    QueueCloudTimer(d.Time + 100, x, y, rn, TT_REMOVE_OBJECT, 0);
    return rn;
}
// STUB: answers false (the door holds)
bool BashDoor(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}

bool IsInDirectionCone(int32_t direction, int32_t x, int32_t y, int32_t tx, int32_t ty) {
    int32_t forward, lateral;
    switch (direction & 3) {
        case 0:
            forward = y - ty;
            lateral = tx - x;
            break;
        case 1:
            forward = tx - x;
            lateral = ty - y;
            break;
        case 2:
            forward = ty - y;
            lateral = x - tx;
            break;
        default:
            forward = x - tx;
            lateral = y - ty;
            break;
    }
    if (lateral < 0) lateral = -lateral;
    return forward >= 0 && lateral <= forward + 1;
}
