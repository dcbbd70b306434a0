/*
 * Awards experience, raises levels, launches missiles and times champions' actions. An award notes
 * the class's mastery, adds to the skill, and lets AwardToClass add to the class and call
 * GainLevel if the mastery has risen. A projectile spell pays its mana, picks its starting cell
 * and becomes a missile record with a timer that moves it. A champion's action delay is likewise a
 * timer, whose index is kept in the champion so that a further delay can extend it.
 */
#include "game/skills.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/message_area.h"
#include "game/status_boxes.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

namespace {

FILE* TimerTraceFile() {
    return TimerTrace ? TraceFile() : nullptr;
}

// Skills 0-3 are the classes themselves, and from 4 on each class has four skills: 4-7 give 0,
// 8-11 give 1, and 13 gives (13 - 4) / 4 = 2.
int32_t ClassOfSkill(int32_t skill) {
    return skill < 4 ? skill : (skill - 4) / 4;
}

// The experience multiplier of the current level (the top nibble of descriptor byte 13).
int32_t LevelExperienceMultiplier() {
    if (d.CurrentLevelDescriptor == nullptr) return 0;
    return d.CurrentLevelDescriptor[13] >> 4;
}

// Signed and wide, so that a difference such as Now() - 150 goes below zero early in a game and
// does not wrap to a huge time.
int64_t Now() {
    return static_cast<int64_t>(d.Time);
}

// Runs every script actuator on the experience hook's square with the award in the block;
// the scripts may move the award to another champion, skill or amount.
struct ExperienceHook {
    // Champion, skill and amount are pointers to AdjustSkills' own variables, so whatever the
    // scripts write back steers the rest of the award.
    DSAParameterBlock* block;
    int32_t* i;
    int32_t* skill;
    int32_t* amount;
    int32_t source;
};
void FillExperienceHook(void* data) {
    auto* h = static_cast<ExperienceHook*>(data);
    h->block->count = 9;
    h->block->values[0] = *h->i;
    h->block->values[1] = *h->skill;
    h->block->values[2] = *h->amount;
    h->block->values[3] = h->source;
    for (int k = 0; k < 5; ++k) h->block->values[4 + k] = AdjustSkillsParameters[k];
}
void ReadExperienceHook(void* data) {
    // Script results are forced into range: the champion to 0-3 and the skill to 0-19, where
    // adding 20 turns a negative remainder positive, so -3 becomes 17.
    auto* h = static_cast<ExperienceHook*>(data);
    *h->i = h->block->values[0] & 3;
    *h->skill = ((h->block->values[1] % 20) + 20) % 20;
    *h->amount = h->block->values[2] & 0xFFFFF;
}
void OfferExperienceHook(DSAParameterBlock* block, int32_t* i, int32_t* skill, int32_t* amount,
                         int32_t source) {
    Location where;
    if (!FindHookLocation(kExperienceHookKey, &where)) return;
    ExperienceHook h{block, i, skill, amount, source};
    RaiseHook(where, 0, false, FillExperienceHook, ReadExperienceHook, &h);
}

// The class's experience grows with the skill's; a rise of the class's mastery gains a level.
void AwardToClass(int32_t i, int32_t skill, uint32_t award, int32_t oldMastery) {
    Champion* c = ChampionAt(i);
    FILE* trace = TimerTraceFile();
    const int32_t cls = ClassOfSkill(skill);
    // A skill below 4 is the class itself and was already credited by the caller, so adding here
    // again would count the award twice.
    if (skill >= 4) {
        c->skills[cls].experience += award;
        if (trace) std::fprintf(trace, "skill[%02x]=%08x", cls, c->skills[cls].experience);
    }
    const int32_t now = DetermineMastery(i, cls + 0xC000);
    if (trace) std::fprintf(trace, "\n");
    // The old mastery must have been read before any experience was added. One award gains one
    // level at most, even if the mastery rises by more.
    if (now > oldMastery) {
        if (trace) std::fprintf(trace, " LevelUp");
        GainLevel(i, cls);
    }
}

}  // namespace

void AdjustSkills(int32_t i, int32_t skill, int32_t amount, int32_t source) {
    if (i < 0 || i >= d.ChampionCount || skill < 0 || skill >= kSkillCount) return;
    DSAParameterBlock block{};
    // The previous block is put back at the end, so an award made while another script is running
    // does not leave that script with the wrong parameters.
    DSAParameterBlock* const previousBlock = CurrentDSAParameters;
    CurrentDSAParameters = &block;
    FILE* trace = TimerTraceFile();
    if (trace)
        std::fprintf(trace, " AdjustSkills chidx=%02x skill=%02x by %02x ", i, skill, amount);
    // Skills 4-11 earn half when the last monster attack is over 150 ticks old. With an attack in
    // the last 25 ticks, skills from 4 on earn double: 10 on a level of multiplier 3 becomes 30,
    // then 60.
    if (skill >= 4 && skill <= 11 && d.LastMonsterAttackTime < Now() - 150) amount /= 2;
    const int32_t multiplier = LevelExperienceMultiplier();
    if (multiplier != 0) amount *= multiplier;
    const int32_t oldMastery = DetermineMastery(i, ClassOfSkill(skill) + 0xC000);
    if (skill >= 4 && d.LastMonsterAttackTime > Now() - 25) amount *= 2;
    OfferExperienceHook(&block, &i, &skill, &amount, source);
    // The champion is checked again because the hook may have named one of four places that the
    // party does not fill.
    if (amount != 0 && i < d.ChampionCount) {
        Champion* c = ChampionAt(i);
        const uint32_t award = static_cast<uint16_t>(amount);
        c->skills[skill].experience += award;
        if (trace) std::fprintf(trace, "skill[%02x]=%08x ", skill, c->skills[skill].experience);
        // The temporary part grows by an eighth of the award, kept between 1 and 100, so 60 adds 7
        // and 3 adds 1. Stopping at 32000 keeps the sum within 16 bits.
        if (c->skills[skill].temporary < 32000)
            c->skills[skill].temporary =
                static_cast<int16_t>(c->skills[skill].temporary + ClampValue(1, amount / 8, 100));
        AwardToClass(i, skill, award, oldMastery);
    }
    CurrentDSAParameters = previousBlock;
}

// The plain award: no level multiplier, combat bonus, script hook or temporary experience, but it
// can still gain a level.
void AddToSkill(int32_t i, int32_t skill, int32_t amount) {
    if (i < 0 || i >= d.ChampionCount || skill < 0 || skill >= kSkillCount) return;
    FILE* trace = TimerTraceFile();
    if (trace) std::fprintf(trace, " AddToSkill chidx=%02x skill=%02x by %02x ", i, skill, amount);
    const int32_t oldMastery = DetermineMastery(i, ClassOfSkill(skill) + 0xC000);
    if (amount < 1) return;
    Champion* c = ChampionAt(i);
    const uint32_t award = static_cast<uint16_t>(amount);
    c->skills[skill].experience += award;
    if (trace) std::fprintf(trace, "skill[%02x]=%08x ", skill, c->skills[skill].experience);
    AwardToClass(i, skill, award, oldMastery);
}

void GainLevel(int32_t i, int32_t cls) {
    if (i < 0 || i >= d.ChampionCount) return;
    Champion* c = ChampionAt(i);
    const int32_t a = DetermineMastery(i, cls + 0xC000);
    // These bits are drawn for any class, used or not. Moving or skipping a draw changes the
    // random numbers that follow.
    const int32_t b = static_cast<int32_t>(RandomBit());
    const int32_t bonus = static_cast<int32_t>(RandomBit()) + 1;
    const int32_t r = static_cast<int32_t>(RandomBit());
    // Outside class 2 the vitality point needs an odd mastery, while the fire resistance point
    // below needs an even one. At 5 only the first is possible, at 6 only the second.
    AddAttributeMaximum(c, kAttributeVitality, cls == 2 ? r : (r & a));
    AddAttributeMaximum(c, kAttributeAntiFire, static_cast<int32_t>(RandomBit()) & ~a & 1);
    int32_t s = 0;
    uint32_t h = static_cast<uint32_t>(a);
    // The mana of a priest or wizard: a further gain of up to three, never past 900.
    auto extraMana = [&]() {
        // The gain is also held to one less than the mastery, so a first level adds nothing and a
        // second at most 1.
        const int32_t extra = std::min(static_cast<int32_t>(Random0To3()), a - 1);
        SetMaximumMana(c, c->maxMana + extra > 900 ? 900 : c->maxMana + extra);
        AddAttributeMaximum(c, kAttributeAntiMagic, static_cast<int32_t>(RandomBelow(3)));
    };
    switch (cls) {
        case 0:
            s = c->maxStamina / 16;
            h = static_cast<uint32_t>(3 * a);
            AddAttributeMaximum(c, kAttributeStrength, bonus);
            AddAttributeMaximum(c, kAttributeDexterity, b);
            break;
        case 1:
            s = c->maxStamina / 21;
            h = static_cast<uint32_t>(2 * a);
            AddAttributeMaximum(c, kAttributeStrength, b);
            AddAttributeMaximum(c, kAttributeDexterity, bonus);
            break;
        case 2:
            s = c->maxStamina / 25;
            // One and a half times the mastery, rounded up: 5 gives 5 + 3 = 8. Class 3 rounds its
            // mana the other way, 5 + 2 = 7.
            h = static_cast<uint32_t>(a + (a + 1) / 2);
            AddMaximumMana(c, a);
            AddAttributeMaximum(c, kAttributeWisdom, b);
            extraMana();
            break;
        case 3:
            s = c->maxStamina / 32;
            h = static_cast<uint32_t>(a);
            if (c->maxMana + a / 2 + a > 900)
                SetMaximumMana(c, 900);
            else
                AddMaximumMana(c, a + a / 2);
            AddAttributeMaximum(c, kAttributeWisdom, bonus);
            extraMana();
            break;
        default:
            break;
    }
    h &= 0xFFFF;
    // Up to half of the base is added at random, so a base of 12 gives 12 to 18 more health, with
    // the maximum stopped at 999.
    const uint32_t hp = c->maxHP + h + RandomBelow(h / 2 + 1);
    SetMaximumHP(c, hp > 999 ? 999 : static_cast<int32_t>(hp));
    const int32_t gain =
        s == 0 ? 1 : s + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(s / 2))) + 1;
    SetMaximumStamina(c, c->maxStamina + gain > 9999 ? 9999 : c->maxStamina + gain);
    c->flags |= 0x0100;
    DrawChampionState(i);
    const int32_t colour = d.Item562[kItem562ChampionColours + i];
    // The ninth byte stays zero, so a name that fills all eight bytes is still terminated.
    char name[9] = {};
    std::memcpy(name, c->name, 8);
    QueueItem562Line();
    QueuePrintLine(colour, name);
    QueuePrintLine(colour, " JUST GAINED A ");
    QueuePrintLine(colour, cls >= 0 && cls < 4 && d.ClassNames[cls] ? d.ClassNames[cls] : "");
    QueuePrintLine(colour, " LEVEL");
}

// Returns the index of the missile's timer, or -1 when no missile could be allocated. The record
// and the timer point at each other, so code that removes one must deal with the other.
int32_t LaunchProjectile(RN payload, int32_t x, int32_t y, int32_t position, int32_t direction,
                         int32_t energy, int32_t attack, int32_t energyLoss, int32_t firstMove) {
    RN m = RNnul;
    if (AllocateMissile(&m) == RNnul || m == RNnul) return -1;
    uint8_t* record = RecordOfRN(m);
    if (record == nullptr) return -1;
    SetObjectPosition(m, position & 3);
    SetRecordWord(record, 1, payload);
    record[4] = static_cast<uint8_t>(energy);
    record[5] = static_cast<uint8_t>(attack);
    AddObjectToCell(m, RNnul, x, y);
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + 1, d.CurrentLevel);
    entry[4] = firstMove != 0 ? kTimerMissileImpactAtStart : kTimerMissileMove;
    entry[5] = 0;
    WriteLE16(entry + 6, m);
    // Packs the flight into one word: x in bits 0-4, y in 5-9, direction in 10-11 and energy loss
    // in 12-15. Square (5, 3), direction 2 and loss 4 give 0x4865.
    WriteLE16(entry + 8, static_cast<uint16_t>((x & 31) | (y & 31) << 5 | (direction & 3) << 10 |
                                               (energyLoss & 15) << 12));
    const uint16_t index = AddTimer(entry);
    SetRecordWord(record, 3, index);
    return index;
}

int32_t ChampionLaunchProjectile(int32_t champion, RN payload, int32_t energy, int32_t attack,
                                 int32_t energyLoss) {
    const Champion* c = ChampionAt(champion);
    const int32_t facing = c->facing & 3;
    // Picks one of two starting cells by the champion's side. Facing 0, cells 0 and 3 launch from
    // cell 0, and cells 1 and 2 from cell 1.
    const int32_t side = ((static_cast<int32_t>(c->cell) - facing + 1) >> 1) & 1;
    return LaunchProjectile(payload, d.PartyX, d.PartyY, (facing + side) & 3, facing, energy,
                            attack, energyLoss, 0);
}

int32_t CastProjectileSpell(int32_t i, RN spell, int32_t power, int32_t manaCost) {
    if (i < 0 || i >= d.ChampionCount) return 0;
    Champion* c = ChampionAt(i);
    if (c->mana < manaCost) return 0;
    AddCurrentMana(c, -manaCost);
    c->flags |= 0x0100;
    // More maximum mana means less energy lost per step. A maximum of 40 gives a loss of 5; power
    // 12 is below 4 * 5, so the spell flies with power 15 and loss 4.
    const int32_t h = std::min(8, c->maxMana / 8);
    int32_t loss = 10 - h;
    if (power < 4 * loss) {
        power += 3;
        loss -= 1;
    }
    return ChampionLaunchProjectile(i, spell, power, 90, loss);
}

void SetActionDelay(int32_t i, int32_t delay) {
    if (i < 0 || i >= d.ChampionCount) return;
    Champion* c = ChampionAt(i);
    int64_t t = Now() + delay;
    const bool pending =
        c->actionTimer != 0xFFFF && c->actionTimer < 0x8000 && c->actionTimer < d.timerCapacity;
    if (pending) {
        // A new delay stretches the pending one. At time 100 with 110 pending, a delay of 20 ends
        // at 120 + 5 = 125, and a delay of 6 at 110 + 3 = 113.
        const int64_t due = TimerTime(TimerEntryAddress(c->actionTimer));
        if (t >= due)
            t += (due - Now()) >> 1;
        else
            t = due + delay / 2;
        // The old timer goes before the new one is added, so the champion has a single action
        // timer and is not released early.
        DeleteTimer(c->actionTimer);
    } else {
        c->flags |= 0x8008;
        DrawChampionState(i);
    }
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, static_cast<uint32_t>(t), d.PartyLevel);
    entry[4] = kTimerActionDelay;
    entry[5] = static_cast<uint8_t>(i);
    entry[6] = 0;
    c->actionTimer = AddTimer(entry);
}
