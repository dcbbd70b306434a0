/*
 * Carries out the attack options that are not plain blows, all working on one parameter block p:
 * p[0] picks the champion, p[24] takes the number of the option's family and the entries after it
 * the family's values. RunPartyAttackHook may rewrite the block, so what is read from p after that
 * call can differ from what was stored before it. Steps taken before the hook, such as placing a
 * fluxcage or using up a potion-like object, stand whatever the script does. Lasting effects raise
 * a party value at once and queue a timer through QueuePartyTimer or QueueLightTimer.
 */
#include "game/action_families.h"

#include <algorithm>

#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "game/skills.h"
#include "game/spells.h"
#include "game/status_boxes.h"
#include "game/viewport_actions.h"
#include "mechanics/creatures.h"
#include "mechanics/missiles.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

namespace {

// Skills above 3 are grouped in fours under a base skill, found by DetermineMastery as (n - 4) /
// 4: 13 and 14 rest on base skill 2, and 11 rests on base skill 1.
constexpr int kSkillHeal = 13;
constexpr int kSkillWarCry = 14;
constexpr int kSkillShoot = 11;

// The index is read from p[0] at the time of the call, so a second call after the hook follows a
// champion that the script put there.
Champion* Acting(const int32_t* p) {
    return ChampionAt(p[0]);
}

// A timer of the party's level due after `delay` ticks, byte 5 zero, word 6 `value`.
void QueuePartyTimer(uint8_t type, int32_t delay, int32_t value) {
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + static_cast<uint32_t>(delay), d.PartyLevel);
    entry[4] = type;
    entry[5] = 0;
    // The value is cut to its low 16 bits here.
    WriteLE16(entry + 6, static_cast<uint16_t>(value));
    AddTimer(entry);
}

// The weapon-table row of a weapon object, or null.
const uint8_t* WeaponRow(RN object) {
    if (object == RNnul || GetRecordType(object) != 5) return nullptr;
    const uint8_t* record = RecordOfRN(object);
    if (record == nullptr) return nullptr;
    const int kind = RecordWord(record, 1) & 0x7F;
    // The bound keeps the row inside the table whatever kind the record holds. Rows are 6 bytes
    // long, so kind 3 starts 18 bytes into the table.
    if (kind >= kWeaponEntryCount) return nullptr;
    return d.Item559 + kItem559WeaponTable + 6 * kind;
}

// Null stands for a creature type beyond the descriptor table, and WarCryEtc then treats the
// square as having no group.
const uint8_t* GroupDescriptor(const uint8_t* group) {
    const int type = group[4] & 31;
    if (type >= kMonsterDescriptorCount) return nullptr;
    return DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type;
}

}  // namespace

// Succeeds when a random roll, raised by the champion's mastery, reaches the creature's
// resistance.
int32_t WarCryEtc(int32_t* p, PartyAttackHookRecord* hook, int32_t x, int32_t y, const char*) {
    p[24] = 1;
    const RN target = static_cast<RN>(d.AttackTargetGroup);
    uint8_t* group = target == RNeof ? nullptr : RecordOfRN(target);
    const uint8_t* descriptor = group == nullptr ? nullptr : GroupDescriptor(group);
    // Without a group the hook still runs, but p[25] to p[28] keep what the caller left in them
    // and no skill is adjusted.
    if (descriptor == nullptr) {
        RunPartyAttackHook(hook, p, 1);
        return 0;
    }
    int32_t mastery = 6, experience = 20;
    switch (p[1]) {
        case 8:
            mastery = 3, experience = 12;
            break;
        case 22:
            mastery = 12, experience = 45;
            break;
        case 37:
            mastery = 7, experience = 35;
            break;
        case 41:
            mastery = 6, experience = 30;
            break;
        default:
            break;
    }
    p[25] = mastery;
    p[26] = experience;
    p[25] += DetermineMastery(p[0], kSkillWarCry);
    // The roll lies from 0 to p[25] - 1. Type 8 with mastery 4 gives 3 + 4 = 7 and rolls of 0 to
    // 6, so a resistance of 7 cannot be beaten.
    p[27] = static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(std::max(0, p[25]))));
    p[28] = (ReadLE16(descriptor + 16) >> 4) & 15;
    RunPartyAttackHook(hook, p, 1);
    int32_t result = 0;
    // Roll and resistance are both read back from p, so a script can decide the outcome by
    // changing either. A resistance of 15 holds against any roll.
    if (p[27] >= p[28] && p[28] != 15) {
        // State 6 has to be tested before the low four bits are overwritten below, because a group
        // in that state needs its attack timers cleared and a new group timer started.
        if ((group[14] & 15) == 6) {
            uint8_t* active = nullptr;
            if (group[5] < d.ActiveGroupCapacity && d.ActiveGroups != nullptr)
                active = d.ActiveGroups + 16 * group[5];
            if (active != nullptr) ClearGroupAttackAndTimers(active, x, y);
            StartGroupTimer(x, y);
        }
        group[14] = static_cast<uint8_t>((group[14] & 0xF0) | 5);
        // A creature with no time per move keeps the longest countdown rather than dividing by 0.
        const int32_t timePerMove = descriptor[6];
        const int32_t bravery = std::clamp(p[28], 0, 15);
        // Lower bravery gives a longer countdown: bravery 4 with a time per move of 6 gives 12 * 4
        // / 6 = 8. The largest quotient is 64, so it fits the byte it is stored in.
        const int32_t countdown = timePerMove == 0 ? 255 : (16 - bravery) * 4 / timePerMove;
        if (group[5] < d.ActiveGroupCapacity && d.ActiveGroups != nullptr)
            d.ActiveGroups[16 * group[5] + 5] = static_cast<uint8_t>(countdown);
        result = 1;
    } else {
        // A failed cry still teaches, at half the experience: 45 becomes 22.
        p[26] /= 2;
    }
    AdjustSkills(p[0], kSkillWarCry, p[26], 2);
    return result;
}

// When the answer is false, neither the spell nor the energy has been written, so the caller must
// not use them.
bool SpellShotOf(int32_t type, RN* spell, int32_t* energy) {
    int n = 0;
    switch (type) {
        case 20:
            n = 0, *energy = 150;
            break;
        case 21:
            n = 3, *energy = 150;
            break;
        case 23:
            n = 2, *energy = 180;
            break;
        case 40:
            n = 0, *energy = 250;
            break;
        case 27: {
            *energy = 100 + static_cast<int32_t>(RandomBelow(128));
            // Of the six draws one gives spell 6, one spell 7, one spell 3, and the remaining
            // three give spell 0. The energy was drawn just before, from 100 to 227.
            const uint32_t r = RandomBelow(6);
            n = r == 0 ? 6 : r == 1 ? 7 : r == 2 ? 3 : 0;
            break;
        }
        default:
            return false;
    }
    MakeSpellRN(spell, n);
    return true;
}

int32_t ActionSpellShot(int32_t* p, PartyAttackHookRecord* hook, int32_t energy, RN spell,
                        int32_t needed, int32_t) {
    Champion* c = Acting(p);
    TurnChampionToPartyFacing(c);
    // A champion short of mana still casts, with energy cut in proportion and all the mana left as
    // the price. Energy 150, need 10 and mana 4 give 150 * 4 / 10 = 60, and the result is kept at
    // 2 or more.
    if (c->mana < needed) {
        energy = std::max(2, energy * c->mana / needed);
        needed = c->mana;
    }
    p[10] = needed;
    p[24] = 3;
    p[25] = energy;
    p[26] = spell;
    // A script that clears p[27] spares the charge of the object in the action hand.
    p[27] = 1;
    RunPartyAttackHook(hook, p, 1);
    // A script's missile that names no spell is taken as the first spell.
    RN missile = static_cast<RN>(p[26]);
    if (!IsSpellRN(missile)) MakeSpellRN(&missile, 0);
    const int32_t result = CastProjectileSpell(p[0], missile, std::clamp(p[25], 0, 255), p[10]);
    if (result == 0) p[8] /= 2;
    if (p[27] != 0) UseActionHandCharge(Acting(p));
    return result;
}

int32_t ActionShoot(int32_t* p, PartyAttackHookRecord* hook) {
    Champion* c = Acting(p);
    p[24] = 5;
    p[25] = 0;
    const RN ammunition = c->slots[0];
    const uint8_t* launcher = WeaponRow(c->slots[1]);
    const uint8_t* ammo = WeaponRow(ammunition);
    int32_t launcherClass = launcher == nullptr ? 0 : launcher[1];
    bool missing = ammo == nullptr || launcher == nullptr;
    // Launchers of class 16 to 31 need ammunition of class 10, and those of class 32 to 47 need
    // class 11. A launcher of another class accepts whatever weapon is in slot 0.
    if (!missing && launcherClass >= 16 && launcherClass < 32 && ammo[1] != 10) missing = true;
    if (!missing && launcherClass >= 32 && launcherClass < 48 && ammo[1] != 11) missing = true;
    // Nothing has left the hand yet, so a failed shot keeps the ammunition. The 0 still in p[25]
    // tells the hook that no missile flies.
    if (missing) {
        d.Word20264 = -2;
        p[8] = 0;
        RunPartyAttackHook(hook, p, 1);
        return 0;
    }
    // Both launcher ranges are brought down to 0 to 15, so class 35 becomes 3.
    if (launcherClass >= 16 && launcherClass < 32)
        launcherClass -= 16;
    else if (launcherClass >= 32 && launcherClass < 48)
        launcherClass -= 32;
    TurnChampionToPartyFacing(c);
    // The rows in ammo and launcher lie in the weapon table, so they can still be read once the
    // object has left slot 0. The object itself is held in ammunition until it is launched.
    RemovePossession(p[0], 0);
    RequestSound(16, d.PartyX, d.PartyY, 1);
    p[26] = ammo[3] + launcher[3];
    // The attack (the launcher's word plus the champion's shooting mastery, doubled) goes in
    // parameter 28; parameter 27 holds the reduced launcher class, the missile's energy loss.
    p[28] =
        (static_cast<int16_t>(ReadLE16(launcher + 4)) + DetermineMastery(p[0], kSkillShoot)) * 2;
    p[27] = launcherClass;
    p[25] = 1;
    RunPartyAttackHook(hook, p, 1);
    ChampionLaunchProjectile(p[0], ammunition, std::clamp(p[26], 0, 255), std::clamp(p[28], 0, 255),
                             std::clamp(p[27], 0, 15));
    return 1;
}

int32_t RaisePartyShield(Champion* c, bool spellShield, int32_t duration, bool useMana) {
    int32_t answer = 1;
    if (useMana) {
        if (c->mana == 0) return 0;
        if (c->mana >= 4) {
            // Four mana is the full price. With 1 to 3 the champion gives all of it, and the
            // shield still rises but for half the time, although the answer is 0.
            AddCurrentMana(c, -4);
        } else {
            SetCurrentMana(c, 0);
            duration /= 2;
            answer = 0;
        }
    }
    // Strength follows from the duration: 280 ticks give 280 / 32 = 8, and the halved 140 give 4.
    // When the shield already stands above 50, a gain of 8 shrinks to 2.
    int32_t strength = duration / 32;
    int16_t* shield = spellShield ? &d.Party.Trailer.SpellShield : &d.Party.Trailer.FireShield;
    if (*shield > 50) strength /= 4;
    *shield = static_cast<int16_t>(*shield + strength);
    // The timer carries the strength just added, after any quartering, and not the shield's total.
    QueuePartyTimer(spellShield ? kTimerSpellShield : kTimerFireShield, duration, strength);
    MarkAllChampionsForRedraw();
    return answer;
}

// p[25] says whether mana is spent and p[26] is the duration, both taken after the hook. A
// weakened shield counts as a failure here: no charge is used, and p[8] and p[9] are cut down.
int32_t ActionPartyShield(int32_t* p, PartyAttackHookRecord* hook, bool spellShield) {
    p[25] = 1;
    p[26] = 280;
    p[24] = 7;
    RunPartyAttackHook(hook, p, 1);
    if (RaisePartyShield(Acting(p), spellShield, std::max(0, p[26]), p[25] != 0)) {
        UseActionHandCharge(Acting(p));
    } else {
        p[8] /= 4;
        p[9] /= 2;
    }
    return 1;
}

void PlaceFluxcageAction(int32_t x, int32_t y, int32_t* p) {
    if (!IsOnMap(x, y)) return;
    const int type = SquareTypeOf(GetCellFlags(x, y));
    if (type == 0 || type == 3) return;
    if (PlaceTimedCloud(x, y) == RNnul) return;
    static const int8_t kAround[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    // Looks for Lord Qarven on the four squares beside the new cage, then counts the cages around
    // him. With the cage on (5, 5) and him on (5, 4), the squares counted are (5, 3), (6, 4), (5,
    // 5) and (4, 4).
    for (const auto& step : kAround) {
        const int32_t lx = x + step[0], ly = y + step[1];
        if (!IsOnMap(lx, ly) || FindLordQarven(lx, ly) == 0) continue;
        int count = 0;
        for (const auto& around : kAround)
            if (IsOnMap(lx + around[0], ly + around[1]) &&
                IsFluxcageOnSquare(lx + around[0], ly + around[1]))
                ++count;
        // The test is for exactly three cages. His square then replaces the target in p[2] and
        // p[3], and p[13] reports the capture to the caller.
        if (count == 3) {
            p[2] = lx;
            p[3] = ly;
            p[13] = 1;
        }
        return;
    }
}

int32_t ActionFluxcage(int32_t* p, PartyAttackHookRecord* hook) {
    TurnChampionToPartyFacing(Acting(p));
    // The cage is placed before the hook runs, so the script sees the new p[2], p[3] and p[13] but
    // cannot prevent the cage.
    PlaceFluxcageAction(p[2], p[3], p);
    p[24] = 8;
    RunPartyAttackHook(hook, p, 1);
    return 1;
}

int32_t ActionHeal(int32_t* p, PartyAttackHookRecord* hook) {
    Champion* c = Acting(p);
    int32_t missing = c->maxHP - c->hp;
    p[24] = 10;
    if (missing <= 0) {
        p[25] = 0;
        RunPartyAttackHook(hook, p, 1);
        return 0;
    }
    // Without mana the hook is skipped, yet the answer is 1, unlike the 0 given to a champion in
    // full health.
    if (c->mana == 0) return 1;
    p[25] = std::min(10, DetermineMastery(p[0], kSkillHeal));
    p[8] = 2;
    RunPartyAttackHook(hook, p, 1);
    c = Acting(p);
    int32_t mana = c->mana;
    // Each round heals first and pays 2 mana afterwards, so a last round may be underpaid. Missing
    // 25, strength 10 and mana 5 heal 10, 10 and 5; the mana runs 3, 1, -1 and is stored as 0, and
    // p[8] ends at 8.
    while (true) {
        const int32_t heal = std::min(missing, std::max(0, p[25]));
        AddCurrentHP(c, heal);
        p[8] += 2;
        mana -= 2;
        if (mana < 0) break;
        missing -= heal;
        if (missing <= 0) break;
        if (heal == 0) break;  // a script's strength of 0 would never end
    }
    SetCurrentMana(c, std::max(0, mana));
    c->flags |= 0x0100;
    return 1;
}

int32_t ActionLight(int32_t* p, PartyAttackHookRecord* hook) {
    p[24] = 14;
    p[25] = static_cast<int16_t>(ReadLE16(d.Item562 + kMagicLightTableOffset + 2 * 2));
    p[27] = 2500;
    p[26] = -2;
    RunPartyAttackHook(hook, p, 1);
    // The light added now and the timer's two values are separate parameters, so a script can
    // change one without the others.
    d.Party.Trailer.MagicLight = static_cast<int16_t>(d.Party.Trailer.MagicLight + p[25]);
    QueueLightTimer(p[26], p[27]);
    UseActionHandCharge(Acting(p));
    return 1;
}

int32_t ActionViewEffect(int32_t* p, PartyAttackHookRecord* hook) {
    const int32_t mastery = p[6] >= 0 && p[6] < kSkillCount ? DetermineMastery(p[0], p[6]) : 1;
    // Mastery 4 gives 5 plus a draw below 12, so 5 to 16 ticks. A skill number in p[6] outside the
    // table counts as mastery 1.
    const int32_t duration =
        5 + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(mastery + 8)));
    QueuePartyTimer(kTimerViewEffect, duration, 0);
    // This is a count and not a flag, so overlapping uses add up.
    ++d.Party.Trailer.ViewEffectCount;
    p[24] = 11;
    RunPartyAttackHook(hook, p, 1);
    UseActionHandCharge(Acting(p));
    return 1;
}

int32_t ActionEffectCountdown(int32_t* p, PartyAttackHookRecord* hook) {
    Champion* c = Acting(p);
    const RN hand = c->slots[1];
    int32_t amount = 70;
    bool usedUp = false;
    if (hand != RNnul && GetRecordType(hand) == 10 && RecordOfRN(hand) != nullptr) {
        const int kind = RecordWord(RecordOfRN(hand), 1) & 0x7F;
        if (kind == 42) amount = 30, usedUp = true;
        if (kind == 43) amount = 125, usedUp = true;
    }
    if (usedUp) {
        // The object leaves the slot before its record is freed, so that the slot does not name a
        // freed record.
        RemovePossession(p[0], 1);
        FreeRecord(RecordOfRN(hand));
    } else {
        UseActionHandCharge(c);
    }
    p[24] = 13;
    p[25] = d.Party.Trailer.AttackEffectCountdown;
    // The amount offered brings the countdown to 200 at most: at 180, an amount of 70 becomes 20.
    // A script may raise it further, up to the 255 that the byte can hold.
    p[26] = std::clamp(amount, 0, std::max(0, 200 - p[25]));
    RunPartyAttackHook(hook, p, 1);
    d.Party.Trailer.AttackEffectCountdown =
        static_cast<uint8_t>(std::clamp(d.Party.Trailer.AttackEffectCountdown + p[26], 0, 255));
    return 1;
}

int32_t ActionThrow(int32_t* p, PartyAttackHookRecord* hook) {
    Champion* c = Acting(p);
    TurnChampionToPartyFacing(c);
    const int32_t facing = d.PartyFacing & 3;
    // Which hand side the missile leaves from depends on the champion's cell relative to the
    // party's facing: with facing 0, cells 1 and 2 give side 1.
    const int32_t side = (c->cell == ((facing + 1) & 3) || c->cell == ((facing + 2) & 3)) ? 1 : 0;
    p[24] = 15;
    p[9] = -1;
    p[25] = side;
    p[26] = 0;
    p[27] = facing;
    p[28] = p[29] = p[30] = -1;
    RunPartyAttackHook(hook, p, 1);
    // A script that sets p[26] cancels the throw. The object stays in hand, though the champion
    // has already turned.
    if (p[26] != 0) return 0;
    const int32_t result = ThrowObject(p[0], 1, side, p[9], p[28], p[29], p[30], 0, 0, 0, 0);
    if (result != 0) {
        c = Acting(p);
        // After a throw the running action timer gets p[9] in its byte 6, capped at 255, or 2 when
        // p[9] is still negative. An actionTimer of 0xFFFF means that there is no timer to change.
        if (c->actionTimer != 0xFFFF && c->actionTimer < d.timerCapacity)
            TimerEntryAddress(c->actionTimer)[6] =
                static_cast<uint8_t>(p[9] < 0 ? 2 : std::min(p[9], 255));
        p[9] = 0;
    }
    return result;
}
