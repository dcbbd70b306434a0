/*
 * Works out what a champion's body and skills are worth and turns blows and poison into lost hit
 * points, wounds and death. Damage takes two steps: DamageCharacter adds to PendingDamage and
 * PendingWounds, and ApplyPendingDamage later takes the sums off the champion, draws the splash or
 * calls KillChampion. Several blows between two runs therefore count as one, and hp stays as it
 * was until then. The figures build on one another: stamina limits MaxLoad, load and mastery shape
 * ThrowingDistance, and that feeds the defence from Tag01680a which DamageCharacter uses. A
 * sleeping party has lower quickness and defence, and a mastery of 1.
 */
#include "game/champion_condition.h"

#include <cstdarg>
#include <cstdio>

#include "dungeon/keyed_store.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/timer_queue.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/main_step.h"
#include "game/possessions.h"
#include "game/spells.h"
#include "game/status_boxes.h"
#include "mechanics/mechanics.h"
#include "mechanics/timed_events.h"
#include "render/graphic_cache.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "render/view_contents.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

namespace {

// Champion i's box starts at x = 69 * i, so at 0, 69, 138 and 207.
constexpr int kStatusBoxPitch = 69;
constexpr int kSplashHideCode = 46;

// A trace line to the trace file: with a prefix (the attack traces), or without one while the
// timer trace is on.
void TraceWith(const char* prefix, const char* format, ...) {
    FILE* file = TraceFile();
    if (file == nullptr) return;
    // A null prefix prints nothing, so callers can hand on their own prefix unchecked. The prefix
    // is not printed by itself: formats start with %s and take it again as an argument.
    if (prefix == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
bool ValidChampion(int32_t i) {
    return i >= 0 && i < 4 && i < d.ChampionCount;
}
// MirrorCandidate holds the champion's index plus 1, with 0 for none, so a value of 3 means
// champion 2.
bool IsMirrorCandidate(int32_t i) {
    return d.MirrorCandidate != 0 && d.MirrorCandidate == i + 1;
}
// Answers -1 for a pointer to none of the four champions, and callers must allow for it.
int ChampionIndexOf(const Champion* c) {
    for (int i = 0; i < 4; ++i)
        if (ChampionAt(i) == c) return i;
    return -1;
}
// Keeps sums in signed 16 bits: 40000 becomes -25536. The tests for damage of 0 or less come after
// this cut and depend on it.
int16_t S16(int32_t v) {
    return static_cast<int16_t>(v);
}

int32_t CurrentAttribute(const Champion* c, int attribute) {
    return GetAttributeCurrent(c, attribute);
}

}  // namespace

// Scales value by (170 - attribute) / 128, so a higher attribute lets less through. An attribute
// of 42 leaves the value as it is, and 106 halves it.
int32_t Tag016426(const Champion* champion, int32_t attribute, int32_t value) {
    const int32_t D = 170 - CurrentAttribute(champion, attribute);
    int32_t answer;
    // From an attribute of 155 upwards a flat eighth is used. Above 170 D is negative, and the
    // unsigned product below would make a huge factor of it.
    if (D < 16)
        answer = S16(value) >> 3;
    else
        answer = S16(static_cast<int32_t>(
            (static_cast<uint32_t>(static_cast<uint16_t>(value)) * static_cast<uint16_t>(D)) >> 7));
    TimerTraceLine("Tag016426(chIdx=%d,attrNum=%d,P3=%d) = %d\n", ChampionIndexOf(champion),
                   attribute, value, answer);
    return answer;
}

// Gives the champion two chances, and the second one moves the champion's luck.
bool IsCharacterLucky(Champion* champion, int32_t luckNeeded, const char* prefix) {
    TraceWith(prefix, "%sEnter IsCharacterLucky (%s , (luckNeeded=%d))\n", prefix, champion->name,
              luckNeeded);
    // The first chance leaves luck alone. With luckNeeded 60, the draws 61 to 99 succeed in the
    // half of the cases where the bit is 1. The second random number is not drawn when the bit is
    // 0.
    if (RandomBit() == 1 && static_cast<int32_t>(RandomBelow(100)) > luckNeeded) {
        TraceWith(prefix, "%sReturning 1\n", prefix);
        return true;
    }
    const int32_t luck = CurrentAttribute(champion, kAttributeLuck);
    const int32_t a =
        luck != 0 ? static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(luck))) : 0;
    const bool result = a > luckNeeded;
    // Success costs 2 points of luck and failure earns 2, within the attribute's minimum and
    // maximum, so good and bad luck tend to even out. ClampValue takes the low limit, the value
    // and the high limit in that order.
    SetAttributeCurrent(
        champion, kAttributeLuck,
        ClampValue(GetAttributeMinimum(champion, kAttributeLuck), luck + (result ? -2 : 2),
                   GetAttributeMaximum(champion, kAttributeLuck)));
    TraceWith(prefix, "%sReturning result=%s\n", prefix, result ? "true" : "false");
    return result;
}

// Dexterity plus a small draw, less a share for the load carried. Dexterity 50 and draw 4 give 54;
// load 200 of 400 takes off 200 * 27 / 400 = 13; the remaining 41 is halved to 20.
int32_t DetermineQuickness(Champion* champion, const char* prefix) {
    const int32_t dexterity = CurrentAttribute(champion, kAttributeDexterity);
    const int32_t r = static_cast<int32_t>(RandomBelow(8));
    int32_t q = dexterity + r;
    TraceWith(prefix, "%sEntering function to determine character's Quickness\n", prefix);
    TraceWith(prefix, "%squickness = (Dexterity=%d) + (random(8)=%d) --> %d\n", prefix, dexterity,
              r, q);
    TraceWith(prefix, "%sAbout to compute Maximum load\n", prefix);
    const int index = ChampionIndexOf(champion);
    const uint32_t m = static_cast<uint32_t>(index >= 0 ? MaxLoad(index) : 40);
    // A full load costs about half the quickness, and twice the maximum load about all of it,
    // after which the low limit below decides.
    const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(champion->load) *
                                           static_cast<uint32_t>(q / 2) / (m == 0 ? 1 : m));
    q -= e;
    TraceWith(prefix, "%sLoading effect=(quickness/2)*(load=%d)/(maxload=%d)-->%d\n", prefix,
              champion->load, m, e);
    TraceWith(prefix, "%sSubtract loading effect from quickness -->%d\n", prefix, q);
    if (d.PartySleeping) {
        q /= 2;
        TraceWith(prefix, "%sSleeping.  Divide quickness by 2 --> %d\n", prefix, q);
    }
    // The limits are drawn too, 1 to 8 and 93 to 100, so that even a champion at either end has no
    // fixed value.
    const int32_t low = static_cast<int32_t>(RandomBelow(8)) + 1;
    TraceWith(prefix, "%sLow Limit = random(8) + 1 --> %d\n", prefix, low);
    const int32_t high = 100 - static_cast<int32_t>(RandomBelow(8));
    TraceWith(prefix, "%sHigh Limit = 100-random(8) --> %d\n", prefix, high);
    const int32_t answer = ClampValue(low, q / 2, high);
    TraceWith(prefix, "%sFinal quickness = %d\n", prefix, answer);
    return answer;
}

// Also serves as the strength behind a shield, through Tag01680a. The steps array is for the trace
// alone and gets at most four entries.
int32_t ThrowingDistance(int32_t i, int32_t hand) {
    if (i < 0 || i >= 4 || hand < 0 || hand > 1) return 0;
    Champion* c = ChampionAt(i);
    int32_t steps[8];
    int n = 0;
    int32_t v = CurrentAttribute(c, kAttributeStrength) + static_cast<int32_t>(Random24() & 15);
    steps[n++] = v;
    const RN object = c->slots[hand];
    const int32_t w = GetObjectWeight(object);
    // An object up to m adds weight - 12, one up to h adds half its excess over m, and a heavier
    // one takes off twice its excess over h. A maximum load of 400 gives m = 25 and h = 31: weight
    // 20 adds 8, 29 adds 2, and 35 takes off 8.
    const int32_t m = MaxLoad(i) / 16;
    if (w <= m) {
        v = v + w - 12;
    } else {
        const int32_t h = m + (m - 12) / 2;
        if (w <= h)
            v = v + (w - m) / 2;
        else
            v = v + 2 * (h - w);
    }
    steps[n++] = v;
    const uint8_t* row = GetObjectClassRow(object);
    if (row != nullptr) {
        v += row[2];
        const int klass = row[1];
        int32_t bonus = 0;
        // The ranges overlap: class 2 collects the mastery of skill 4 and of skill 10. The sum is
        // doubled when it is added.
        if (klass == 0 || klass == 2) bonus = DetermineMastery(i, 4);
        if (klass >= 1 && klass <= 15) bonus += DetermineMastery(i, 10);
        if (klass >= 16 && klass <= 111) bonus += DetermineMastery(i, 11);
        v += 2 * bonus;
        steps[n++] = v;
    }
    v = AdjustForStamina(c, v);
    // Wound bits 0 and 1 are the hands, numbered like the slots, so only a wound of the throwing
    // hand halves the value.
    if (c->wounds & (1 << hand)) v /= 2;
    steps[n++] = v;
    const int32_t answer = ClampValue(0, v / 2, 100);
    if (TimerTrace && TraceFile() != nullptr) {
        for (int k = 0; k < n; ++k) std::fprintf(TraceFile(), k + 1 < n ? "%d " : "%d\n", steps[k]);
        std::fprintf(TraceFile(), "ThrowingDistance char=%d hand=%d value=%d\n", i, hand, answer);
    }
    return answer;
}

// Answers the defence, 0 to 100, of body part 0 to 5. The top bit of partWord is a flag that is
// handed to Tag009470 and also halves the random part from vitality.
int32_t Tag01680a(int32_t i, int32_t partWord) {
    if (i < 0 || i >= 4) return 0;
    const bool flag = (partWord & 0x8000) != 0;
    const int part = partWord & 0x7FFF;
    if (part > 5) return 0;
    Champion* c = ChampionAt(i);
    const int factor = d.Item562[kItem562ShieldFactors + part];
    int32_t shields = 0;
    for (int h = 0; h < 2; ++h) {
        const uint8_t* row = GetClothingRow(c->slots[h]);
        // A hand counts here when its object has bit 7 set in byte 2 of its clothing row.
        if (row == nullptr || (row[2] & 0x80) == 0) continue;
        const int32_t t = S16((ThrowingDistance(i, h) + Tag009470(row, flag)) * factor);
        // Such an object helps the struck hand twice as much as another part: a product of 320
        // gives 20 there and 10 elsewhere.
        shields += h == part ? t >> 4 : t >> 5;
    }
    TimerTraceLine("  Tag01680a D6W = %d\n", shields);
    const int32_t vitality = CurrentAttribute(c, kAttributeVitality);
    // The 1 added keeps the divisor above zero when vitality is below 8. Vitality 40 gives a draw
    // of 0 to 5.
    int32_t dw =
        static_cast<int32_t>((Random24() & 0xFFFF) % static_cast<uint32_t>(vitality / 8 + 1));
    if (flag) dw /= 2;
    TimerTraceLine("  Tag01680a D7W=%d,word64=%d,shieldStrength=%d,PartyShield=%d,D6W=%d\n", dw,
                   c->word64, c->shieldStrength, d.Party.Trailer.PartyShield, shields);
    dw = S16(c->shieldStrength + c->word64 + d.Party.Trailer.PartyShield + dw + shields);
    TimerTraceLine("  Tag01680a D7W = %d\n", dw);
    // Parts above 1 are covered by the clothing in the slot of the same number. Parts 0 and 1 are
    // hands, whose objects were already counted in the loop above.
    if (part > 1) {
        const uint8_t* row = GetClothingRow(c->slots[part]);
        if (row != nullptr) {
            dw = S16(dw + Tag009470(row, flag));
            TimerTraceLine("  Tag01680a D7W + Tag009470() = %d\n", dw);
        }
    }
    // An existing wound on the part takes off 8 plus a small draw, before sleep and the final
    // halving are applied.
    if (c->wounds & (1 << part)) dw = S16(dw - static_cast<int32_t>(Random0To3()) - 8);
    if (d.PartySleeping) dw = S16(dw) >> 1;
    const int32_t answer = ClampValue(0, S16(dw) >> 1, 100);
    TimerTraceLine("Tag01680a(chIdx=%d,possession=%d) returns %d\n", i, part, answer);
    return answer;
}

// A negative amount gives stamina back, up to the maximum. A shortfall becomes damage at half its
// size: stamina 5 less 25 is -20, so stamina stops at 0 and 10 damage follows.
void DecrementStamina(int32_t i, int32_t amount) {
    if (i < 0 || i >= 4) return;
    Champion* c = ChampionAt(i);
    const int32_t s = c->stamina - amount;
    if (s <= 0) {
        c->stamina = 0;
        // Attack type 0 means that no armour or shield softens this damage.
        DamageCharacter(i, -(s / 2), 0, 0);
    } else {
        c->stamina = static_cast<uint16_t>(s < c->maxStamina ? s : c->maxStamina);
    }
    c->flags |= 0x0300;
}

// From half the maximum stamina upwards the value is unchanged, and below that it sinks evenly
// towards half. With maximum 100, stamina 25 and value 80, the result is 40 + 40 * 25 / 50 = 60.
int32_t AdjustForStamina(const Champion* c, int32_t value) {
    const uint32_t half = c->maxStamina / 2u;
    if (c->stamina >= half) return value;
    const int32_t h = value / 2;
    if (half == 0) return h;
    return h + static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(h)) * c->stamina /
                                    half);
}

int32_t MaxLoad(int32_t i) {
    if (i < 0 || i >= 4) return 40;
    const Champion* c = ChampionAt(i);
    int32_t v = AdjustForStamina(c, 8 * CurrentAttribute(c, kAttributeStrength) + 100);
    // Any wound costs an eighth of the load, but one with bit 4 set costs a quarter instead. The
    // two cuts are not added together.
    if (c->wounds != 0) v = (c->wounds & (1 << 4)) ? v - (v >> 2) : v - (v >> 3);
    if (c->slots[5] != kRNnul && GetObjectIconNumber(c->slots[5]) == 119) v += v >> 4;
    // Adding 9 and dropping the last digit rounds up to a multiple of ten. Strength 50 in full
    // stamina gives 500, a bit 4 wound leaves 375, and that becomes 380.
    v += 9;
    v -= static_cast<uint16_t>(v) % 10;
    // The maximum is divided by: it never falls below the least a champion can carry.
    return v < 40 ? 40 : v;
}

int32_t DetermineMastery(int32_t i, int32_t skill, const char* prefix) {
    if (i < 0 || i >= 4) return 1;
    const Champion* c = ChampionAt(i);
    TraceWith(prefix, "%sEnter DetermineMastery(hero=%s, skill=%d)\n", prefix, c->name, skill);
    // The sleep test comes before the flags and objects are looked at, so no bonus applies while
    // the party sleeps.
    if (d.PartySleeping) {
        TraceWith(prefix, "%sParty sleeping. Report mastery=1.\n", prefix);
        return 1;
    }
    // Bit 0x8000 of the skill leaves out temporary experience, and bit 0x4000 leaves out the
    // bonuses of objects held or worn. Both must be masked off before the number is used as an
    // index.
    const bool leaveTemporary = (skill & 0x8000) != 0;
    const bool leaveObjects = (skill & 0x4000) != 0;
    const int n = skill & 0x3FFF;
    TraceWith(prefix, "%sExtract two flags from skill number.\n", prefix);
    TraceWith(prefix, "%sflag8000 = skill&0x8000 --> %d\n", prefix, skill & 0x8000);
    TraceWith(prefix, "%sflag4000 = skill&0x4000 --> %d\n", prefix, skill & 0x4000);
    TraceWith(prefix, "%sSkillNumber = %d\n", prefix, n);
    if (n >= kSkillCount) return 1;
    auto experienceOf = [&](int k) {
        // The sum is taken in 64 bits so that it cannot overflow, and a total below zero counts as
        // none.
        int64_t e = c->skills[k].experience;
        if (!leaveTemporary) e += c->skills[k].temporary;
        return e < 0 ? int64_t{0} : e;
    };
    int64_t e = experienceOf(n);
    // A skill above 3 is averaged with its base skill, so training either raises it. Skill 11 uses
    // base skill 1: experience 3000 and 1000 give 2000.
    if (n > 3) e = (e + experienceOf((n - 4) / 4)) >> 1;
    int32_t mastery = 1;
    // Mastery grows by one with each doubling of experience from 500: 499 gives 1, and 2000 passes
    // through 1000 and 500 to 250 and gives 4. The loop uses e up.
    while (e >= 500) {
        e >>= 1;
        ++mastery;
    }
    TraceWith(prefix, "%sMastery = log2(Experience=%d) --> %d\n", prefix, static_cast<int32_t>(e),
              mastery);
    if (!leaveObjects) {
        const int hand = GetObjectIconNumber(c->slots[1]);
        const int neck = GetObjectIconNumber(c->slots[10]);
        if (hand == 27) {
            ++mastery;
            TraceWith(prefix, "%sflag4000==0 and Runestaff_a so increment mastery->%d\n", prefix,
                      mastery);
        }
        if (hand == 28) {
            mastery += 2;
            TraceWith(prefix, "%sflag4000==0 and Runestaff_b so add 2 to mastery -->%d\n", prefix,
                      mastery);
        }
        if (n == 3 && neck == 124) {
            ++mastery;
            TraceWith(prefix,
                      "%sflag4000==0 and skill==3 and wearing PendantFeral so Increment mastery "
                      "-->%d\n",
                      prefix, mastery);
        }
        // Either object gives the bonus, and having both still adds one point.
        if (n == 13 && (neck == 120 || hand == 66)) {
            ++mastery;
            TraceWith(prefix,
                      "%sflag4000==0 and skill==13 and wearing GemOfAges or using SceptreOfLyf so "
                      "increment mastery --> %d\n",
                      prefix, mastery);
        }
        if (n == 14 && neck == 122) {
            ++mastery;
            TraceWith(prefix,
                      "%sflag4000==0 and skill==14 and wearing Moonstone so increment mastery --> "
                      "%d\n",
                      prefix, mastery);
        }
        if (n == 15 && neck == 121) {
            ++mastery;
            TraceWith(prefix,
                      "%sflag4000==0 and skill=15 and wearing EkkhardCross so increment mastery "
                      "--> %d\n",
                      prefix, mastery);
        }
    }
    TraceWith(prefix, "%sMastery of skill %d is %d\n", prefix, n, mastery);
    return mastery;
}

// Answers the damage added to the pending sum, or 0 when the champion takes none. The hit points
// are not touched here, so a caller cannot tell from hp whether the blow will kill.
int32_t DamageCharacter(int32_t i, int32_t damage, int32_t woundMask, int32_t attackType) {
    if (i == -1 || !ValidChampion(i) || IsMirrorCandidate(i) || d.GameWon || damage <= 0) return 0;
    Champion* c = ChampionAt(i);
    TimerTraceLine("Damage character %d.  HP=%d, Basic damage = %d\n", i, c->hp, damage);
    if (c->hp == 0) return 0;
    damage = S16(damage);
    if (damage <= 0) return 0;
    // Type 0 skips defence, wounds and waking the party. DecrementStamina and PoisonChampion use
    // it for harm that comes from within.
    if (attackType != 0) {
        uint16_t sum = 0, count = 0;
        for (int part = 0; part < 6; ++part) {
            if ((woundMask & (1 << part)) == 0) continue;
            // The defence is the average over the parts named in woundMask, so a blow at several
            // parts meets mixed armour. Attack type 4 sets the flag of Tag01680a.
            sum = static_cast<uint16_t>(sum + Tag01680a(i, part | (attackType == 4 ? 0x8000 : 0)));
            ++count;
        }
        int32_t defence = count != 0 ? sum / count : 0;
        bool scaleByDefence = true;
        switch (attackType) {
            case 6: {
                // Wisdom is the guard against type 6: 51 leaves the damage as it is, and 115 or
                // more stops it altogether. Armour plays no part.
                const int32_t D = 115 - CurrentAttribute(c, kAttributeWisdom);
                if (D <= 0) return 0;
                damage = S16((damage * D) >> 6);
                scaleByDefence = false;
                break;
            }
            case 5:
                // Type 5 is reduced by anti-magic and then by the party's spell shield, and armour
                // is skipped. Type 1 below is treated alike with anti-fire and the fire shield,
                // but armour still counts afterwards.
                damage =
                    S16(Tag016426(c, kAttributeAntiMagic, damage) - d.Party.Trailer.SpellShield);
                scaleByDefence = false;
                break;
            case 1:
                damage = S16(Tag016426(c, kAttributeAntiFire, damage) - d.Party.Trailer.FireShield);
                break;
            case 2:
                defence >>= 1;
                break;
            default:
                break;
        }
        if (scaleByDefence) {
            if (damage <= 0) return 0;
            // A defence of 66 leaves the damage unchanged, 0 about doubles it, and the highest,
            // 100, leaves 30/64 of it.
            damage = S16((damage * (130 - defence)) >> 6);
        }
        if (damage <= 0) return 0;
        int16_t g =
            S16(Tag016426(c, kAttributeVitality, static_cast<int32_t>(RandomBelow(128)) + 10));
        // Damage gets one wound draw for each doubling of g that it still exceeds: damage 100 with
        // g at 20 passes 20, 40 and 80, so three draws. A draw picks one of eight bits and wounds
        // only if woundMask has it.
        while (damage > g) {
            d.PendingWounds[i] = S16(d.PendingWounds[i] | (woundMask & (1 << RandomBelow(8))));
            g = S16(2 * g);
            // Doubling in 16 bits can end at 0, and further doubling would not change that, so the
            // loop would not finish.
            if (g == 0) break;
        }
        if (d.PartySleeping) ResumeDungeonView();
    }
    d.PendingDamage[i] = S16(d.PendingDamage[i] + damage);
    TimerTraceLine("Damage character %d incremented by %d = %d\n", i, damage, d.PendingDamage[i]);
    return damage;
}

int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType) {
    TimerTraceLine("DamageAllCharacters basic damage = %d\n", damage);
    // A damage of 0 or less hurts nobody (and makes no draws, whose range would be negative).
    if (damage <= 0) return 0;
    const int32_t e = damage / 8;
    int32_t count = 0;
    for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
        // Each champion gets a separate roll around the basic damage: 40 gives e = 5 and so 34
        // plus a draw below 12, which is 34 to 45.
        int32_t amount =
            damage - e - 1 + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(2 * e + 2)));
        if (amount < 1) amount = 1;
        if (DamageCharacter(i, amount, woundMask, attackType) != 0) ++count;
    }
    return count;
}

void PoisonChampion(int32_t i, int32_t amount) {
    if (i == -1 || !ValidChampion(i) || IsMirrorCandidate(i)) return;
    Champion* c = ChampionAt(i);
    // The dose hurts at once for a 64th of its strength, with 1 as the least: strength 200 does 3
    // damage.
    DamageCharacter(i, amount / 64 > 1 ? amount / 64 : 1, 0, 0);
    c->flags |= 0x0100;
    if (d.InventoryChampion == i + 1 && d.PanelContent == 0) c->flags |= 0x0800;
    // A strength of 1 is the last; one of 0 or less (a script's) ends at once rather than
    // counting down through every negative value.
    if (amount > 1) {
        // Every dose above 1 queues a timer of its own, due in 36 ticks with the strength less 1,
        // so several poisonings run side by side. Byte 5 holds the champion's index, which
        // CancelPoison looks for.
        c->poisonCount = static_cast<uint8_t>(c->poisonCount + 1);
        uint8_t entry[kTimerEntrySize];
        InitTimerEntry(entry);
        SetTimerTimeAndLevel(entry, d.Time + 36, d.PartyLevel);
        entry[4] = TT_POISON;
        entry[5] = static_cast<uint8_t>(i);
        WriteLE16(entry + 6, static_cast<uint16_t>(amount - 1));
        AddTimer(entry);
    }
    DrawChampionState(i);
}

void CancelPoison(int32_t i) {
    if (i < 0 || i >= 4) return;
    // The scan does not stop at the first match, because a champion may have a timer for each
    // dose.
    for (int k = 0; k < d.timerCapacity; ++k) {
        const uint8_t* entry = TimerEntryAddress(k);
        if (entry != nullptr && entry[4] == TT_POISON && entry[5] == i) DeleteTimer(k);
    }
    ChampionAt(i)->poisonCount = 0;
}

namespace {

// The damage splash of champion i with the number dmg.
void DrawDamageSplash(int i, int32_t dmg) {
    uint8_t* screen = GetScreenBitmap();
    if (screen == nullptr) return;
    const int x0 = kStatusBoxPitch * i;
    const bool inventory = d.InventoryChampion == i + 1;
    // The champion whose inventory is open gets a different picture in a taller area, and the
    // number is placed to suit it.
    const int graphic = inventory ? 16 : 15;
    const int byteWidth = inventory ? 16 : 24;
    const Rect16 r =
        inventory ? Rect16{S16(x0 + 7), S16(x0 + 38), 0, 28} : Rect16{S16(x0), S16(x0 + 47), 0, 6};
    const uint8_t* bitmap = HasImageGraphic(graphic) ? GetGraphic(graphic) : nullptr;
    // A picture that is absent or does not fit is left out, and the number is still drawn.
    if (bitmap != nullptr &&
        BlitFits(&r, 0, 0, byteWidth, GetGraphicBitmapBytes(graphic), kScreenRowBytes, 32000))
        BlitToScreen(bitmap, &r, byteWidth, 10);
    int x;
    if (inventory)
        x = x0 + (dmg < 10 ? 21 : dmg < 100 ? 18 : 15);
    else
        x = x0 + (dmg < 10 ? 19 : dmg < 100 ? 16 : 13);
    const int y = inventory ? 16 : 5;
    PaintString(screen, kScreenRowBytes, x, y, 15, 8, NumberToText(dmg, false, 3), 999, 0);
}

// The type-12 timer that clears the splash 5 ticks from now.
void ScheduleSplashClear(int i) {
    Champion* c = ChampionAt(i);
    const int index = c->damageTimer;
    uint8_t* entry =
        index != 0xFFFF && index < d.timerCapacity ? TimerEntryAddress(index) : nullptr;
    // An index that names no splash timer of this champion (a damaged saved game) is replaced.
    if (entry != nullptr && entry[4] == TT_DAMAGE_DISPLAY && entry[5] == i) {
        SetTimerTimeAndLevel(entry, d.Time + 5, d.PartyLevel);
        // Changing the time can put the entry out of order in the timer heap, so it has to be
        // sifted after the new time is set. Moving the old timer also keeps a second hit from
        // being cleared early.
        const int position = FindTimerInHeap(index);
        if (position >= 0) SiftTimer(position);
        return;
    }
    uint8_t fresh[kTimerEntrySize];
    InitTimerEntry(fresh);
    SetTimerTimeAndLevel(fresh, d.Time + 5, d.PartyLevel);
    fresh[4] = TT_DAMAGE_DISPLAY;
    fresh[5] = static_cast<uint8_t>(i);
    c->damageTimer = AddTimer(fresh);
}

}  // namespace

void ApplyPendingDamage() {
    for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
        Champion* c = ChampionAt(i);
        const int16_t woundsAdded = d.PendingWounds[i];
        // Wounds are taken over before the damage is looked at, so they count even when no damage
        // is pending.
        c->wounds = static_cast<uint16_t>(c->wounds | static_cast<uint16_t>(woundsAdded));
        d.PendingWounds[i] = 0;
        const int32_t dmg = d.PendingDamage[i];
        if (dmg == 0) continue;
        // The sum is cleared before the checks below, so damage to a dead champion or the mirror
        // candidate is dropped and not kept for a later run.
        d.PendingDamage[i] = 0;
        if (IsMirrorCandidate(i) || c->hp == 0) continue;
        const int32_t n = c->hp - dmg;
        // Damage equal to the hit points kills. A death skips the splash, as KillChampion does its
        // own drawing.
        if (n <= 0) {
            KillChampion(i);
            continue;
        }
        TimerTraceLine(" Character %d HP goes from %d to %d\n", i, c->hp, n);
        c->hp = static_cast<uint16_t>(n);
        c->flags |= 0x0100;
        if (woundsAdded != 0) c->flags |= 0x2000;
        // The cursor is hidden while the splash and status box are drawn. No path between here and
        // ShowMouseCursor leaves the loop body, which keeps the two calls paired.
        HideMouseCursor(kSplashHideCode);
        DrawDamageSplash(i, dmg);
        ScheduleSplashClear(i);
        DrawChampionState(i);
        ShowMouseCursor();
    }
}

void DropAllPossessions(int32_t i) {
    if (i < 0 || i >= 4) return;
    Champion* c = ChampionAt(i);
    for (int k = 0; k < kPossessionSlotCount; ++k) {
        const int slot = static_cast<int16_t>(ReadLE16(d.Item562 + kItem562DropOrder + 2 * k));
        // A drop order naming no champion slot drops nothing there.
        if (slot < 0 || slot >= kPossessionSlotCount) continue;
        // The object is taken from the champion before MoveObject puts it on the party's square,
        // so it is not in two places. It lands in the champion's own cell of that square.
        const RN o = RemovePossession(i, slot);
        if (o == kRNnul) continue;
        SetObjectPosition(o, c->cell & 3);
        MoveObject(o, -1, 0, d.PartyX, d.PartyY, 0, 0);
    }
    // Slots the drop order does not name are emptied the same way, so nothing stays behind.
    for (int slot = 0; slot < kPossessionSlotCount; ++slot) {
        const RN o = RemovePossession(i, slot);
        if (o == kRNnul) continue;
        SetObjectPosition(o, c->cell & 3);
        MoveObject(o, -1, 0, d.PartyX, d.PartyY, 0, 0);
    }
}

void KillChampion(int32_t i) {
    if (i < 0 || i >= 4) return;
    Champion* c = ChampionAt(i);
    // The zero must be set first, as the search for a living champion further down goes by hp and
    // would otherwise pick this one.
    c->hp = 0;
    c->flags |= 0x1000;
    // The open inventory is closed before the possessions it shows are taken away.
    if (d.InventoryChampion == i + 1) ReleasePressAndCloseInventory(i);
    DropAllPossessions(i);
    RN bones = kRNnul;
    // When no record can be had, the champion still dies and leaves no bones.
    if (AllocateMisc(&bones) != kRNnul && bones != kRNnul) {
        uint8_t* record = GetRecordAddress(bones);
        if (record != nullptr) {
            // The charges of the bones hold the index of their champion, whose name the hand
            // shows for them.
            uint16_t w1 =
                static_cast<uint16_t>((RecordWord(record, 1) & 0x3F80) | 5 | ((i & 3) << 14));
            SetRecordWord(record, 1, w1);
            SetImportantFlag(record, 1);
            SetObjectPosition(bones, c->cell & 3);
            MoveObject(bones, -1, 0, d.PartyX, d.PartyY, 0, 0);
            // Ties the bones to the champion's ID in the keyed store, beyond the index held in the
            // record.
            SetRNAttribute(&KeyedStore, bones, c->championID);
        }
    }
    c->runeCount = 0;
    c->runes[0] = 0;
    c->turned = 0;
    c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
    // This is the champion's place as seen from the party's facing: cell 1 with facing 3 gives 2.
    // FormationDragActive holds such a place plus 1.
    const int r = (c->cell - d.PartyFacing) & 3;
    if (d.FormationDragActive == r + 1) CancelChampionIconDrag();
    if (c->poisonCount != 0) CancelPoison(i);
    FillFormationRectangle(r);
    DrawChampionState(i);
    // Looks for the first living champion who is not just a mirror candidate, to take over the
    // dead one's duties.
    int j = -1;
    for (int k = 0; k < d.ChampionCount && k < 4; ++k)
        if (ChampionAt(k)->hp != 0 && !IsMirrorCandidate(k)) {
            j = k;
            break;
        }
    // With nobody left the party is dead, and the leader and spell caster are left as they were.
    if (j == -1) {
        d.PartyDead = 1;
        return;
    }
    if (i == d.LeaderIndex) SetLeader(j);
    // A dead spell caster hands over to j. Otherwise the caster stays and the tabs are redrawn to
    // show the death.
    if (i == d.SpellCasterIndex)
        SelectSpellCaster(j);
    else
        DrawSpellCasterTabs(d.SpellCasterIndex);
}
