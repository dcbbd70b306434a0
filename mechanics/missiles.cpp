/*
 * Moves missiles across the map, works out what they do to whatever they meet, and ages the clouds
 * they leave behind. The timer queue drives it: each missile tick tests for impacts, moves the
 * missile half a square and queues the next tick, while each cloud tick applies its effect and
 * then either requeues the cloud or frees it. An impact computes damage, applies it to a champion,
 * creature or door, may create an explosion, and then ends the missile. Results beyond the return
 * value go through the four globals below, so callers must read them before the next impact or
 * direction choice.
 */
#include "mechanics/missiles.h"

#include <cstdio>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/game_state.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "mechanics/creatures.h"
#include "mechanics/move_object.h"
#include "mechanics/timed_events.h"
#include "render/view_contents.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

// MissileAttackType and MissilePoison are rewritten by every ComputeMissileDamage call, even one
// that ends early with 0.
int16_t MissileAttackType = 0;
int16_t MissilePoison = 0;
// Cleared at the start of MissileImpact. CreateExplosion also writes it, but only when its blast
// damages a group, so otherwise the result of the direct hit stands.
int16_t MissileDamageResult = 0;
int16_t SecondChoiceDirection = 0;

namespace {
// The kind a resurrection cloud takes on after its first tick. The timer's switch has no case for
// it, so the following tick removes the cloud.
constexpr int kCloudResurrectionDone = 101;
constexpr int kSpellPoisonBolt = 6;
// A spell travels as a reference made of this base plus its number, so a missile's payload can be
// compared directly with these constants and needs no record of its own.
constexpr RN kFireballRN = kSpellRNBase + kCloudFireball;
constexpr RN kPoisonBlobRN = kSpellRNBase + kCloudPoisonBlob;
constexpr RN kLightningRN = kSpellRNBase + kCloudLightning;
constexpr RN kDispellRN = kSpellRNBase + kCloudDispell;
constexpr RN kOpenDoorRN = kSpellRNBase + 4;
constexpr RN kPoisonBoltRN = kSpellRNBase + kSpellPoisonBolt;
constexpr RN kPoisonCloudRN = kSpellRNBase + kCloudPoison;
// Missile record bytes.
constexpr int kMissileEnergy = 4;
constexpr int kMissileAttack = 5;
// Impact targets besides the square types of walls, false walls and stairs.
constexpr int32_t kTargetParty = -2;
// The two negative targets cannot collide with square types, which MissileImpact takes in the same
// parameter.
constexpr int32_t kTargetGroup = -1;
constexpr int32_t kTargetDoor = SquareDoor;
// Attack types of a missile's damage.
constexpr int16_t kAttackFire = 1;
constexpr int16_t kAttackSharp = 3;
constexpr int16_t kAttackMagic = 5;
constexpr int16_t kAttackLightning = 7;
// Potion kinds that burst into an explosion.
constexpr int kPotionPoisonCloud = 3;
constexpr int kPotionFireball = 19;
// The creature type that fire heals, up to this many hit points.
constexpr int kFireFeedingCreatureType = 11;
constexpr int32_t kMaxHealedHitPoints = 1000;
constexpr uint16_t kAttrAbsorbsDaggers = 0x0400;
// Door record flags (word 1), the door type's flag, a toggle request.
constexpr uint16_t kDoorOpensToSpell = 0x0040;
constexpr uint16_t kDoorBurns = 0x0080;
constexpr uint16_t kDoorBashes = 0x0100;
constexpr uint16_t kDoorTypeLetsThrough = 0x0200;
constexpr int kDoorToggle = 2;
// Sounds of a missile that does not explode.
constexpr int kSoundWeaponHit = 0;
constexpr int kSoundThingHit = 4;
constexpr int kSoundExplosion = 5;
constexpr int kSoundSmallExplosion = 20;
constexpr int kSoundCloud = 13;
constexpr uint16_t kDescNonMaterial = 0x0040;

// Word 1 of a cloud packs the kind in bits 0-6, the centred flag in bit 7 and the strength in the
// high byte.
int CloudKind(const uint8_t* cloud) {
    return RecordWord(cloud, 1) & 0x7F;
}
int CloudStrength(const uint8_t* cloud) {
    return RecordWord(cloud, 1) >> 8;
}
// Keeps bit 7, so a centred cloud stays centred as it ages.
void SetCloudKindAndStrength(uint8_t* cloud, int kind, int strength) {
    SetRecordWord(cloud, 1,
                  static_cast<uint16_t>((RecordWord(cloud, 1) & 0x80) | (kind & 0x7F) |
                                        (strength & 0xFF) << 8));
}
// Coordinates here belong to the current level, so they match the party's only while that level is
// also the party's.
bool PartyOn(int32_t x, int32_t y) {
    return d.CurrentLevel == d.PartyLevel && d.PartyX == x && d.PartyY == y;
}
// The door is not changed at once: the request falls due one tick later, on the level current now.
void QueueDoorToggle(int32_t x, int32_t y) {
    uint8_t e[kTimerEntrySize];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, d.Time + 1, d.CurrentLevel);
    e[4] = TT_DOOR_MESSAGE;
    e[6] = static_cast<uint8_t>(x);
    e[7] = static_cast<uint8_t>(y);
    e[9] = kDoorToggle;
    AddTimer(e);
}
// The layout must match what ProcessExplosionTimer reads back for TT_CLOUD: the square in bytes 6
// and 7 and the cloud reference at byte 8.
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

// Works by detaching the payload first and freeing the record last. The queued move timer is not
// touched, and its index is lost with the record, so DeleteMissileTimer has to run before this if
// the entry must go too.
void DeleteMissile(RN missile, uint8_t* listHead, int32_t x, int32_t y) {
    uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr) return;
    const RN payload = ReadRN(record + 2);
    WriteRN(record + 2, RNeof);
    // Spells and clouds simply vanish with the missile; a payload that does not resolve to a
    // record is dropped in the same way.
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
                // In an empty list the payload becomes the only element, so its own link must be
                // ended before the head points at it.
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
    // The index is checked against the capacity before the entry is read, and the entry must name
    // this missile, because a queue slot can hold some other event.
    if (timer < d.timerCapacity && ReadLE16(TimerEntryAddress(timer) + 6) == missile)
        DeleteTimer(timer);
}

// Runs one half-square step: impacts on the present square, loss of energy, the move, then the
// next tick. Every early return leaves nothing queued.
void ProcessMissileTimer(uint8_t* timerEntry) {
    uint8_t e[kTimerEntrySize];
    // Works on a copy, which is later edited and queued again, so the step does not depend on the
    // caller's entry staying unchanged through the calls below.
    std::memcpy(e, timerEntry, sizeof e);
    const RN m = ReadLE16(e + 6);
    // An entry that names anything but a live missile (a damaged or stale entry) does nothing.
    if (!IsValidIndirectIndex(m) || GetRecordType(m) != DBMissile) return;
    uint8_t* record = GetMissileRecord(m);
    if (record == nullptr) return;
    // Bits 0-4 hold x, 5-9 y, 10-11 the direction and 12-15 the loss per tick. For example 0x2465
    // is x 5, y 3, direction 1, loss 2.
    const uint16_t packed = ReadLE16(e + 8);
    const int32_t x = packed & 31, y = (packed >> 5) & 31;
    const int direction = (packed >> 10) & 3;
    const int loss = packed >> 12;
    // The first tick skips both the impact tests and the loss, so a missile neither strikes what
    // stands on its starting square nor weakens there. From the next tick on it is an ordinary
    // missile.
    if (e[4] == TT_MISSILE_LAUNCH) {
        e[4] = TT_MISSILE;
    } else {
        if (PartyOn(x, y) && MissileImpact(-2, x, y, GetObjectPosition(m), m, nullptr) != 0) return;
        if (GetGroupRecord(GetMonsterAt(x, y)) != nullptr &&
            MissileImpact(-1, x, y, GetObjectPosition(m), m, nullptr) != 0)
            return;
        // A missile with no more energy than the loss drops here, and its payload lands on this
        // square. Past this test the subtraction below leaves at least 1.
        if (loss >= record[kMissileEnergy]) {
            RemoveObjectFromCell(m, x, y);
            DeleteMissile(m, nullptr, x, y);
            return;
        }
        record[kMissileEnergy] = static_cast<uint8_t>(record[kMissileEnergy] - loss);
        // The attack value may run out before the energy does, so it stops at 0 instead of
        // wrapping round its byte.
        record[kMissileAttack] =
            static_cast<uint8_t>(record[kMissileAttack] > loss ? record[kMissileAttack] - loss : 0);
    }
    const int p = GetObjectPosition(m);
    // Positions run clockwise round the square, and the two in front are direction and direction +
    // 1. Facing 0, a missile at 0 or 1 leaves the square now, while one at 2 or 3 first crosses to
    // the front half.
    const bool leaving = p == direction || p == ((direction + 1) & 3);
    const int32_t nx = x + DatabaseGameTables.dx[direction];
    const int32_t ny = y + DatabaseGameTables.dy[direction];
    if (leaving) {
        const uint8_t next = GetCellFlags(nx, ny);
        const int type = next >> 5;
        // A false wall stops the missile only with bits 0 and 2 both clear, and stairs only when
        // it is already on stairs. The impact is reported on the present square, since the missile
        // has not entered the next one.
        const bool blocked = type == SquareWall || (type == SquareFalseWall && (next & 5) == 0) ||
                             (type == SquareStairs && (GetCellFlags(x, y) >> 5) == SquareStairs);
        if (blocked && MissileImpact(type, x, y, p, m, nullptr) != 0) return;
    }
    // Gives the position one half-square ahead, on the same side of the flight path. Facing 0,
    // position 3 becomes 0 and 2 becomes 1; on leaving, 0 becomes 3 and 1 becomes 2 of the next
    // square.
    const int turned = ((direction ^ p) & 1) ? (p + 1) & 3 : (p + 3) & 3;
    int level = e[3];
    if (leaving) {
        SetObjectPosition(m, turned);
        MoveObject(m, x, y, nx, ny, nullptr, nullptr);
        // The move can end somewhere other than (nx, ny), so square, direction, position and level
        // are all taken from where it really ended. Only the loss bits are carried over from the
        // old entry.
        WriteLE16(e + 8, static_cast<uint16_t>(
                             (LastMoveDestination.x & 31) | (LastMoveDestination.y & 31) << 5 |
                             (LastMoveDestination.direction & 3) << 10 | (packed & 0xF000)));
        SetObjectPosition(m, LastMoveDestination.position);
        level = LastMoveDestination.level;
    } else {
        // The door is tested only while crossing from the back half of its square to the front, so
        // it acts as a barrier through the middle.
        if ((GetCellFlags(x, y) >> 5) == SquareDoor &&
            MissileImpact(kTargetDoor, x, y, p, m, nullptr) != 0)
            return;
        SetObjectPosition(m, turned);
        RemoveObjectFromCell(m, x, y);
        AddObjectToCell(m, 0, x, y);
    }
    // The move may have ended the missile (a script on its way); nothing is queued for it then.
    record = GetMissileRecord(m);
    if (record == nullptr || GetRecordType(m) != DBMissile) return;
    SetTimerTimeAndLevel(e, TimerTime(e) + 1, level);
    WriteLE16(e + 6, m);
    // The record must keep the index of its newest entry, as DeleteMissileTimer finds the timer
    // through it.
    SetRecordWord(record, 3, AddTimer(e));
}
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
        // Poison does little per tick: strength 100 gives 3 or 4, strength 20 gives 1, and the
        // largest result is 5.
        int32_t v = s / 32;
        if (v > 4) v = 4;
        v += static_cast<int32_t>(RandomBit());
        damage = v < 1 ? 1 : v;
    } else {
        // Other kinds roll from about half their strength to all of it: strength 100 gives 52 to
        // 102.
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
            // CreateExplosion already hurt the party or creatures when the blast appeared, so this
            // tick only tries to burn a door.
            if ((GetCellFlags(x, y) >> 5) == SquareDoor) BashDoor(x, y, damage, 1, 0);
            break;
        case kCloudDispell: {
            const RN group = GetMonsterAt(x, y);
            uint8_t* g = GetGroupRecord(group);
            if (g == nullptr) break;
            const int type = g[4] & 0x1F;
            // Only non-material creatures are affected; against others the cloud just ends.
            if ((MonsterDescriptorWord(type, 2) & kDescNonMaterial) == 0) break;
            if (type == 19 && d.CurrentLevel == d.PartyLevel) {
                const int slot = g[5];
                // This is the index of the last member, one less than their number.
                const int last = (g[14] >> 5) & 3;
                for (int m = last; m >= 0; --m) {
                    if (d.ActiveGroups == nullptr || slot >= d.ActiveGroupCapacity) break;
                    // On the party's level, type 19 is damaged member by member, and only members
                    // with this bit set in their active-group byte are hit.
                    if ((d.ActiveGroups[16 * slot + 12 + m] & 0x80) == 0) continue;
                    const int32_t e8 = damage / 8;
                    // Spreads the damage by an eighth either way and then adds up to 3: 80 becomes
                    // 70 to 93.
                    int32_t amount =
                        damage - e8 +
                        static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(2 * e8 + 1)));
                    amount += static_cast<int32_t>(Random0To3());
                    // A result of 2 means the whole group is gone, so its record must not be used
                    // for another member.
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
                    // The group reacts only if it survived and took more than 2 points, so thin
                    // poison does not disturb it.
                    if (died != 2 && amount > 2) MonsterAI(x, y, -3, 0);
                }
            }
            // Poison loses 3 a tick until it is below 6. A cloud of strength 20 acts at 20, 17,
            // 14, 11, 8 and 5, then is removed.
            if (s >= 6) {
                s -= 3;
                goesOn = true;
            }
            break;
        }
        case kCloudDeath:
            // Strength 100 drops to 60 and then 20, and the cloud goes on the tick that finds it
            // below 56.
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
        // The aged kind and strength must be stored before requeueing, since the next tick reads
        // them from the record and not from the timer.
        SetCloudKindAndStrength(cloud, kind, s);
        SetTimerTimeAndLevel(entry, TimerTime(entry) + 1, entry[3]);
        AddTimer(entry);
        return;
    }
    // The cloud is unlinked from its square before its record is freed, so the square's list does
    // not point at a freed record.
    RemoveObjectFromCell(rn, x, y);
    FreeRecord(cloud);
}

// Places the cloud, queues its first tick and, for fireball and lightning, deals the blast at
// once. Without a free cloud record nothing happens, damage included.
void CreateExplosion(RN spell, int32_t strength, int32_t x, int32_t y, int32_t position,
                     ObjectWatch* context) {
    if (x < 0) return;
    if (!IsSpellRN(spell)) return;
    RN rn = RNnul;
    AllocateCloud(&rn);
    uint8_t* cloud = GetCloudRecord(rn);
    if (rn == RNnul || cloud == nullptr) return;
    int32_t cx = x, cy = y, dx = x, dy = y;
    // The cloud can lie on another square than the one it hurts. The high byte of x is the cloud's
    // column plus one, so even column 0 gives 256 or more: x 0x0106 and y 0x0403 put the cloud on
    // (0, 4) and the damage on (6, 3).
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
    // The remaining kinds act, if at all, through their timer.
    if (kind != kCloudFireball && kind != kCloudLightning) return;
    // Strength 100 gives 51 to 101, and half of that for lightning. Lightning of strength 0 halves
    // 1 to 0 and harms nobody.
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
    // A resistance of 15 is full immunity. Lower values take off a random 0 to twice the
    // resistance, so 5 removes 0 to 10, which can cancel the damage entirely.
    const int r = (MonsterDescriptorWord(type, 18) >> 4) & 15;
    if (r == 15) return;
    if (MonsterDescriptorWord(type, 2) & kDescNonMaterial) damage /= 4;
    damage -= static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(2 * r + 1)));
    if (damage > 0)
        MissileDamageResult =
            static_cast<int16_t>(DamageMonsterGroup(g, dx, dy, damage, 1, 0, context));
}
// Turns the payload into a base value, adds the missile's energy, rolls, and lessens the result by
// how far the attack value has worn down. Each call rolls anew, so a caller should keep the result
// rather than ask twice.
int32_t ComputeMissileDamage(RN missile, RN thing) {
    MissileAttackType = kAttackSharp;
    MissilePoison = 0;
    const uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr) return 0;
    const int32_t ke = record[kMissileEnergy];
    int32_t a;
    if (IsSpellRN(thing) || GetRecordType(thing) == DBCloud) {
        // A carried cloud record counts as a fireball, whatever its own kind.
        const int spell = IsSpellRN(thing) ? SpellNumberOfRN(thing) : kCloudFireball;
        if (spell == kCloudPoisonBlob) {
            // The same roll feeds both effects: the poison is 10 to 25, and the damage base adds a
            // further 0 to 31 to it.
            const int32_t r = static_cast<int32_t>(Random24() & 15);
            MissilePoison = static_cast<int16_t>(r + 10);
            a = r + static_cast<int32_t>(RandomBelow(32));
        } else if (spell >= kCloudDispell) {
            MissileAttackType = kAttackMagic;
            // Spells from 3 upward do no direct damage, except that the poison bolt reports 1 and
            // puts its energy into MissilePoison. That 1 matters in MissileImpact, where a
            // creature takes the poison only if the scaled damage is not 0.
            if (spell != kSpellPoisonBolt) return 0;
            MissilePoison = static_cast<int16_t>(ke);
            return 1;
        } else {
            MissileAttackType = kAttackFire;
            // Fire gives a base of 10 to 40, and lightning five times as much, 50 to 200.
            a = static_cast<int32_t>(RandomBelow(16));
            a += static_cast<int32_t>(RandomBelow(16)) + 10;
            if (spell == kCloudLightning) {
                MissileAttackType = kAttackLightning;
                a *= 5;
            }
        }
    } else {
        int32_t b;
        if (GetRecordType(thing) == DBWeapon) {
            const uint8_t* row = GetObjectClassRow(thing);
            b = row != nullptr ? row[3] : 0;
            MissileAttackType = kAttackSharp;
        } else {
            b = static_cast<int32_t>(Random0To3());
        }
        // Weight counts for all solid payloads, so a heavy object hurts even though only weapons
        // have a table value.
        a = b + GetObjectWeight(thing) / 2;
    }
    // With base 20 and energy 100, n is 8 and m rolls 8 to 15.
    const int32_t n = (a + ke) / 16 + 1;
    int32_t m = static_cast<int32_t>(Random0To3()) + n;
    m += static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(n / 2 + 1)));
    // The deduction runs from 1 at attack 255 to 32 at 0, but at least half of m remains. With m
    // 14, attack 255 gives 13, while attack 160 deducts 12 and so gives 7.
    const int32_t reduced = m - (32 - record[kMissileAttack] / 8);
    return m / 2 > reduced ? m / 2 : reduced;
}

// Works in three stages: identify the payload, settle the hit on the target, then explode or sound
// and remove the missile. Every answer of 0 is given before anything is damaged or freed, so the
// caller can let the missile fly on. The missile's timer entry is left to the caller.
int32_t MissileImpact(int32_t target, int32_t x, int32_t y, int32_t position, RN missile,
                      ObjectWatch* context) {
    MissileDamageResult = 0;
    uint8_t* record = GetMissileRecord(missile);
    if (record == nullptr || GetRecordType(missile) != DBMissile) return 0;
    // The square of the party or creature hit, and the missile's own square.
    int32_t tx = x, ty = y, mx = x, my = y;
    if (x >= 256) {
        tx = x & 255;
        ty = y & 255;
        mx = x / 256 - 1;
        my = y / 256;
    }
    const RN thing = ReadRN(record + 2);
    const bool spell = IsSpellRN(thing);
    RN explosion = RNnul;  // the explosion a potion turns into
    int32_t potionValue = 0;
    if (!spell && GetRecordType(thing) == DBPotion) {
        const uint8_t* potion = GetPotionRecord(thing);
        const int kind = potion != nullptr ? (RecordWord(potion, 1) >> 8) & 0x7F : -1;
        // Just these two potion kinds burst; any other potion hits like a plain object and lands
        // on the square.
        if (kind == kPotionPoisonCloud || kind == kPotionFireball) {
            explosion = kind == kPotionPoisonCloud ? kPoisonCloudRN : kFireballRN;
            potionValue = RecordWord(potion, 1) & 0xFF;
        }
    }
    // Poison blob and poison bolt are the spells that strike without leaving a cloud.
    const bool exploding =
        explosion != RNnul || (spell && thing != kPoisonBlobRN && thing != kPoisonBoltRN);
    int32_t champion = -1;
    int32_t damage = 0;
    uint8_t* absorbList = nullptr;
    switch (target) {
        case kTargetParty:
            champion = ChampionAtPosition(position);
            // No champion stands at that position, so the missile passes.
            if (champion < 0) return 0;
            damage = ComputeMissileDamage(missile, thing);
            break;
        case kTargetGroup: {
            uint8_t* g = GetGroupRecord(GetMonsterAt(tx, ty));
            if (g == nullptr) return 0;
            // The lookup counts members from 1, with 0 for none. A group with the option bit set
            // is hit wherever the missile flies, as its first member.
            int32_t member = GetMonsterAtPosition(g, position) - 1;
            if (member < 0 && IsGroupOptionBit4Set(g)) member = 0;
            const int type = g[4] & 0x1F;
            if (member < 0 || MonsterDescriptor(type) == nullptr) return 0;
            const uint16_t attributes = MonsterDescriptorWord(type, 2);
            if ((explosion != RNnul ? explosion : thing) == kFireballRN &&
                type == kFireFeedingCreatureType) {
                // Fire feeds this creature: the member heals and nothing explodes.
                const int32_t hp = RecordWord(g, 3 + member);
                const int32_t healed = hp + ComputeMissileDamage(missile, thing);
                // Healing stops at the cap: 980 plus 40 gives 1000. A member already at 1000 or
                // more is left as it is.
                if (hp < kMaxHealedHitPoints)
                    SetRecordWord(g, 3 + member,
                                  static_cast<uint16_t>(
                                      healed < kMaxHealedHitPoints ? healed : kMaxHealedHitPoints));
                // The payload must be replaced once the potion is freed; a spell reference makes
                // DeleteMissile drop nothing.
                if (explosion != RNnul) {
                    FreeRecord(GetPotionRecord(thing));
                    WriteRN(record + 2, explosion);
                }
                RemoveObjectFromCell(missile, mx, my);
                DeleteMissile(missile, nullptr, mx, my);
                return 1;
            }
            // Everything but the dispell spell flies straight through a non-material creature.
            if ((attributes & kDescNonMaterial) && thing != kDispellRN) return 0;
            // A defence of 0 in the creature table counts as 1.
            const int defence = MonsterDescriptor(type)[8] != 0 ? MonsterDescriptor(type)[8] : 1;
            // Defence 64 leaves damage unchanged, lower defence raises it and higher lowers it: 20
            // against 40 gives 32. The product is held in 16 bits, which damage below 1024 fits.
            damage = static_cast<uint16_t>(ComputeMissileDamage(missile, thing) * 64) / defence;
            int32_t r = 0;
            if (damage != 0) {
                r = DamageMonster(g, member, tx, ty,
                                  damage + ScaleDamageByResistance(type, MissilePoison), 1, 0,
                                  context);
                if (r != 2) MonsterAI(tx, ty, -2, 0);
                MissileDamageResult = static_cast<int16_t>(r);
            }
            // One of the listed weapons stays in the creature's own list instead of falling to the
            // floor, but only if the hit killed no one, which also means the group record is still
            // there to hold it.
            if (!exploding && r == 0 && (attributes & kAttrAbsorbsDaggers) &&
                GetRecordType(thing) == DBWeapon) {
                const uint8_t* weapon = GetWeaponRecord(thing);
                const int kind = weapon != nullptr ? RecordWord(weapon, 1) & 0x7F : -1;
                if (kind == 8 || kind == 27 || kind == 28 || kind == 31 || kind == 32)
                    absorbList = g + 2;
            }
            break;
        }
        case kTargetDoor: {
            const int state = GetCellFlags(tx, ty) & 7;
            if (state == kDoorDestroyed) return 0;
            const uint8_t* door = GetDoorRecordAt(tx, ty);
            // The spell is used up on the door even when the door does not answer to it.
            if (thing == kOpenDoorRN) {
                if (door != nullptr && (RecordWord(door, 1) & kDoorOpensToSpell))
                    QueueDoorToggle(tx, ty);
                break;
            }
            // In these two states the door is out of the way.
            if (state == 0 || state == 1) return 0;
            const int kind = door != nullptr ? RecordWord(door, 1) & 1 : 0;
            if (CurrentDoorTypeWords[kind] & kDoorTypeLetsThrough) {
                if (spell) {
                    // Through such a door the spells numbered 3 and up pass, while fireball,
                    // poison blob and lightning still strike it.
                    if (SpellNumberOfRN(thing) >= kCloudDispell) return 0;
                } else if (static_cast<int32_t>(RandomBelow(128)) < record[kMissileEnergy]) {
                    const int info = GetObjectInfoIndex(thing);
                    if (info >= 0 && info < kObjectInfoEntries &&
                        (ReadLE16(DatabaseGameTables.objectInfo + 6 * info + 4) & 0x0100) &&
                        !IsMiscIcon176To191(thing))
                        return 0;
                }
            }
            // The added 1 keeps the divisor above 0. Damage 9 gives v 10 and a force of 10 to 19.
            const int32_t v = ComputeMissileDamage(missile, thing) + 1;
            BashDoor(tx, ty, v + static_cast<int32_t>(Random24() % static_cast<uint32_t>(v)), 0, 0);
            break;
        }
        default:
            break;
    }
    // Poison needs a hit that really did damage, and even then takes hold only half the time.
    if (champion >= 0 && DamageCharacter(champion, damage, 0x000C, MissileAttackType) != 0 &&
        MissilePoison != 0 && RandomBit() != 0)
        PoisonChampion(champion, MissilePoison);
    if (exploding) {
        const RN kind = explosion != RNnul ? explosion : thing;
        // A potion bursts with its own power, however far it flew, but a spell only with the
        // energy it has left.
        int32_t strength = explosion != RNnul ? potionValue : record[kMissileEnergy];
        if (kind == kLightningRN) strength /= 2;
        // x and y go on still packed, so that CreateExplosion can tell the missile's square from
        // the target's.
        if (kind != kLightningRN || strength != 0)
            CreateExplosion(kind, strength, x, y,
                            kind == kPoisonCloudRN ? 255
                            : champion >= 0        ? champion
                                                   : position,
                            context);
    } else {
        const int sound = GetRecordType(thing) == DBWeapon ? kSoundWeaponHit
                          : thing == kPoisonBoltRN         ? kSoundCloud
                                                           : kSoundThingHit;
        RequestSound(sound, mx, my, 1);
    }
    // The damage may have taken the missile off the map already (a script, a death).
    record = GetMissileRecord(missile);
    if (record == nullptr || GetRecordType(missile) != DBMissile) return 1;
    // The potion is consumed by its burst, so the missile must stop referring to it before
    // DeleteMissile looks for something to drop.
    if (explosion != RNnul) {
        if (uint8_t* potion = GetPotionRecord(thing)) FreeRecord(potion);
        WriteRN(record + 2, explosion);
    }
    RemoveObjectFromCell(missile, mx, my);
    DeleteMissile(missile, absorbList, mx, my);
    return target == kTargetGroup && MissileDamageResult == 2 ? 2 : 1;
}
// Returns the main direction and leaves another, worth trying when the first is barred, in
// SecondChoiceDirection. Direction 0 is towards smaller y, 1 towards larger x, and so on round.
int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    if (ax == bx) {
        const int32_t main = ay > by ? 0 : 2;
        // On a straight line both sideways directions are equally good, so one is drawn: 1 or 3
        // here, 0 or 2 in the case below. Two equal squares also end here, with 2 as the answer.
        SecondChoiceDirection = static_cast<int16_t>((Random24() & 2) + 1);
        return main;
    }
    if (ay == by) {
        const int32_t main = ax > bx ? 3 : 1;
        SecondChoiceDirection = static_cast<int16_t>(Random24() & 2);
        return main;
    }
    int32_t e = 0;
    while (e < 3 && !IsInDirectionCone(e, ax, ay, bx, by)) ++e;
    // Neighbouring cones overlap near the diagonals. From (5, 5) to (7, 3) both 0 and 1 fit, so a
    // coin decides which is the main direction and the other becomes the second choice.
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
    // With a single fitting cone the second choice is one of the two directions at right angles:
    // main direction 1 gives 0 or 2.
    SecondChoiceDirection =
        static_cast<int16_t>((e + 1 + static_cast<int32_t>(Random24() & 2)) & 3);
    return e;
}
void SelectPositionOrder(uint8_t* order, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t side) {
    // This call also overwrites SecondChoiceDirection, and near a diagonal it may choose
    // differently each time, so the order can vary between calls with the same squares.
    const int32_t direction = DirectionToSquare(ax, ay, bx, by);
    // Picks one of the two rows of the direction. For even directions sides 1 and 2 take the
    // second row, for odd ones sides 2 and 3: direction 1 with side 2 gives row 3.
    const int32_t k = (direction & 1) == 0 ? side + 1 : side;
    const int32_t row = 2 * direction + ((k / 2) & 1);
    std::memcpy(order, d.Item559 + kItem559PositionOrderTable + 4 * row, 4);
}
RN PlaceTimedCloud(int32_t x, int32_t y) {
    RN rn = RNnul;
    AllocateCloud(&rn);
    uint8_t* cloud = GetCloudRecord(rn);
    if (rn == RNnul || cloud == nullptr) return RNnul;
    SetRecordWord(cloud, 1, kCloudFluxcage);
    AddObjectToCell(rn, 0, x, y);
    // Queued as an object removal and not as TT_CLOUD, so the cloud does not age.
    QueueCloudTimer(d.Time + 100, x, y, rn, TT_REMOVE_OBJECT, 0);
    return rn;
}
// The tests run from the door's record to its present state, and any failure leaves the square
// untouched. A force equal to the door type's strength is enough to break it.
bool BashDoor(int32_t x, int32_t y, int32_t force, int32_t byFire, int32_t delay) {
    const uint8_t* door = GetDoorRecordAt(x, y);
    if (door == nullptr) return false;
    const uint16_t flags = RecordWord(door, 1);
    if ((flags & (byFire != 0 ? kDoorBurns : kDoorBashes)) == 0) return false;
    if (force < (CurrentDoorTypeWords[flags & 1] & 0xFF)) return false;
    uint8_t* square = GetSquareAddress(d.CurrentLevel, x, y);
    // Only a fully closed door can break, so one that is partly open withstands any force.
    if ((*square & 7) != kDoorClosed) return false;
    // With a delay, true means only that the breaking is queued; the square still shows a closed
    // door until the timer runs.
    if (delay != 0) {
        uint8_t e[kTimerEntrySize];
        InitTimerEntry(e);
        SetTimerTimeAndLevel(e, d.Time + static_cast<uint32_t>(delay), d.CurrentLevel);
        e[4] = TT_DOOR_DESTROY;
        e[6] = static_cast<uint8_t>(x);
        e[7] = static_cast<uint8_t>(y);
        AddTimer(e);
    } else {
        *square = static_cast<uint8_t>((*square & 0xF8) | kDoorDestroyed);
    }
    return true;
}

// Measures the steps ahead and the steps aside for the given facing. From (5, 5) facing 0, square
// (7, 4) is 1 ahead and 2 aside and lies inside, while (8, 4) does not. The viewer's own square
// counts as inside for each direction.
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
