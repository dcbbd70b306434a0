/*
 * Runs the periodic upkeep of the party. UpdateChampionsPerTick fades the footprint trail, hands
 * the living champions to UpdateOne for mana, hunger, stamina, health and attribute recovery, and
 * then redraws their states. BurnTorches takes a charge from the torches in hand and calls
 * ComputeLightLevel, which turns the charges left and the magic light into a palette index. They
 * share the game state d and read the phase of an update from the bits of d.Time, so they count on
 * being called at the right ticks.
 */
#include "game/champion_update.h"

#include <cstdio>
#include <initializer_list>

#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/game_state.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

namespace {

int16_t InterfaceWord(int offset) {
    return static_cast<int16_t>(ReadLE16(d.Item562 + offset));
}

// Mana is paid for in stamina first, so the hunger loop and the health test further down see the
// lowered stamina. T is the clock threshold from UpdateChampionsPerTick: the higher the attribute,
// the more updates pass it.
void UpdateOne(int i, uint32_t T) {
    Champion* c = ChampionAt(i);
    if (c->mana < c->maxMana) {
        const int32_t w = DetermineMastery(i, 3), p = DetermineMastery(i, 2);
        // With mastery levels 2 and 2 and wisdom 40 the limit is 44, so T = 0, 16 and 32 pass:
        // three of its eight values.
        if (static_cast<int32_t>(T) < w + p + GetAttributeCurrent(c, kAttributeWisdom)) {
            int32_t gain = c->maxMana / 40;
            if (d.PartySleeping) gain *= 2;
            gain += 1;
            // A point of mana costs 16 minus both mastery levels, at least 7: with levels 2 and 2,
            // a gain of 3 costs 36 stamina.
            const int32_t cost = gain * (16 - w - p > 7 ? 16 - w - p : 7);
            if (TimerTrace && TraceFile() != nullptr)
                std::fprintf(TraceFile(),
                             "10sUpdate name=%s, mana=%d, maxMana=%d, manaAdjust=%d, stamina=%d, "
                             "staminaAdjust=%d\n",
                             c->name, c->mana, c->maxMana, gain, c->stamina, cost);
            DecrementStamina(i, cost);
            const int32_t room = c->maxMana - c->mana;
            c->mana = static_cast<uint16_t>(c->mana + (gain < room ? gain : room));
        }
    }
    if (c->mana > c->maxMana) c->mana = static_cast<uint16_t>(c->mana - 1);
    for (int s = 0; s < kSkillCount; ++s)
        if (c->skills[s].temporary > 0) --c->skills[s].temporary;

    // k is the number of rounds the loop below may run: 4, plus 2 for each halving of the maximum
    // that stamina lies under. Stamina 150 of 800 is below 400 and 200 but not 100, so k = 8.
    int k = 4;
    for (uint32_t h = c->maxStamina >> 1; c->stamina < h; h >>= 1) k += 2;
    int32_t t = ClampValue(1, (c->maxStamina >> 8) - 1, 6);
    if (d.PartySleeping) t *= 2;
    const int16_t since = static_cast<int16_t>(static_cast<uint16_t>(d.Time) -
                                               static_cast<uint16_t>(d.LastPartyMoveTime));
    if (since > 80) ++t;
    if (since > 250) ++t;
    int32_t gain = 0;
    // gain is counted as a loss, so a negative sum restores stamina. With t = 2 and food and water
    // plentiful, four rounds restore 16 for 8 food and 4 water. The first round runs even at full
    // stamina, so hunger still grows.
    do {
        if (c->food < -512) {
            // Starvation costs stamina in the last four rounds alone; the extra rounds of an
            // exhausted champion add no loss.
            if (k <= 4) {
                gain += t;
                c->food = static_cast<int16_t>(c->food - 2);
            }
        } else {
            if (c->food >= 0) gain -= t;
            c->food = static_cast<int16_t>(c->food - (k <= 4 ? 2 : k / 2));
        }
        if (c->water < -512) {
            if (k <= 4) {
                gain += t;
                c->water = static_cast<int16_t>(c->water - 1);
            }
        } else {
            if (c->water >= 0) gain -= t;
            c->water = static_cast<int16_t>(c->water - (k <= 4 ? 1 : k / 2));
        }
        --k;
    } while (k != 0 && c->stamina < c->maxStamina + gain);
    DecrementStamina(i, gain);
    if (c->food < -1024) c->food = -1024;
    if (c->water < -1024) c->water = -1024;

    if (c->hp < c->maxHP && c->stamina >= c->maxStamina / 4 &&
        static_cast<int32_t>(T) < GetAttributeCurrent(c, kAttributeVitality) + 12) {
        int32_t hpGain = (c->maxHP >> 7) + 1;
        if (d.PartySleeping) hpGain *= 2;
        if (c->slots[10] != kRNnul && GetObjectIconNumber(c->slots[10]) == 121)
            hpGain = hpGain + hpGain / 2 + 1;
        const int32_t room = c->maxHP - c->hp;
        c->hp = static_cast<uint16_t>(c->hp + (hpGain < room ? hpGain : room));
    }
    if ((d.Time & 255) == 0 || (d.PartySleeping && (d.Time & 63) == 0)) {
        for (int a = 0; a < kAttributeCount; ++a) {
            const int current = GetAttributeCurrent(c, a), maximum = GetAttributeMaximum(c, a);
            // Below the maximum an attribute climbs by 1; above it the step is the quotient, so
            // 120 over a maximum of 50 falls by 2. A maximum of 0 divides by 1 instead.
            if (current < maximum)
                SetAttributeCurrent(c, a, current + 1);
            else if (current > maximum)
                SetAttributeCurrent(c, a, current - current / (maximum == 0 ? 1 : maximum));
        }
    }
    if (!d.PartySleeping && c->facing != (d.PartyFacing & 3) &&
        d.LastMonsterAttackTime < static_cast<int32_t>(d.Time) - 60) {
        c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
        c->turned = 0;
        c->flags |= 0x0400;
    }
    c->flags |= 0x0100;
    if (d.InventoryChampion == i + 1 && (d.PressingMouth || d.PressingEye || d.PanelContent == 0))
        c->flags |= 0x0800;
}

}  // namespace

void UpdateChampionsPerTick() {
    if (d.ChampionCount == 0) return;
    PartyTrailer& trail = d.Party.Trailer;
    const int n = trail.FootprintCount;
    for (int e = 0; e <= n - 2 && e < 24; ++e) {
        if (trail.FootprintStrengths[e] > 0) --trail.FootprintStrengths[e];
        if (e == 0 && trail.FootprintStrengths[0] == 0) {
            RemoveFootprint(0);
            break;
        }
    }
    // Reverses bits 6 to 8 of the clock: ticks 64, 128, 192 and 256 give T = 64, 32, 96 and 16,
    // which spreads the low thresholds over the 512-tick cycle.
    const uint32_t T =
        16 * (4 * ((d.Time >> 6) & 1) + 2 * ((d.Time >> 7) & 1) + ((d.Time >> 8) & 1));
    for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
        if (ChampionAt(i)->hp == 0 || d.MirrorCandidate == i + 1) continue;
        UpdateOne(i, T);
    }
    DrawAllChampionStates();
}

void ComputeLightLevel() {
    const uint8_t* descriptor = d.CurrentLevelDescriptor;
    if (descriptor != nullptr && (descriptor[13] >> 4) == 0) {
        d.LightPaletteIndex = 0;
        d.ViewPaletteChange = 1;
        return;
    }
    int v[8] = {};
    for (int c = 0; c < 4; ++c) {
        for (int h = 0; h < 2; ++h) {
            if (c >= d.ChampionCount) continue;
            const RN object = ChampionAt(c)->slots[h == 0 ? 1 : 0];
            const int base = GetObjectBaseIcon(object);
            if (base < 4 || base > 7) continue;
            const uint8_t* record = GetRecordAddress(object);
            if (record != nullptr) v[2 * c + h] = (RecordWord(record, 1) >> 10) & 15;
        }
    }
    // Puts the four largest charges in front, in falling order; place 4 keeps one of the rest.
    for (int p = 0; p < 4; ++p)
        for (int k = p + 1; k < 8; ++k)
            if (v[k] > v[p]) {
                const int t = v[k];
                v[k] = v[p];
                v[p] = t;
            }
    int32_t sum = 0;
    int s = 6;
    for (int p = 0; p < 5; ++p) {
        if (v[p] == 0) continue;
        const int32_t L = InterfaceWord(kItem562LightByCharge + 2 * v[p]);
        // s drops by one per torch, so the next counts half: two torches worth 60 add 60 + 30.
        sum += (static_cast<uint32_t>(L << s) & 0xFFFF) >> 6;
        s = s > 0 ? s - 1 : 0;
    }
    const int16_t total = static_cast<int16_t>(sum + d.Party.Trailer.MagicLight);
    if (total > 0) {
        int index = 0;
        // The count stops at the last of the six thresholds: the index stays within 0-5.
        while (index < 5 && InterfaceWord(kItem562LightThresholds + 2 * index) > total) ++index;
        d.LightPaletteIndex = static_cast<int16_t>(index);
    } else {
        d.LightPaletteIndex = 5;
    }
    d.ViewPaletteChange = 1;
}

void BurnTorches() {
    int n = d.ChampionCount;
    // The candidate was added last by RecruitChampion, so lowering n leaves out its torches.
    if (d.MirrorCandidate) --n;
    for (int c = 0; c < n && c < 4; ++c) {
        for (int slot : {1, 0}) {
            const RN object = ChampionAt(c)->slots[slot];
            const int icon = GetObjectIconNumber(object);
            if (icon < 4 || icon > 7) continue;
            uint8_t* record = GetRecordAddress(object);
            if (record == nullptr) continue;
            const uint16_t w1 = RecordWord(record, 1);
            const int charges = (w1 >> 10) & 15;
            if (charges == 0) continue;
            SetRecordWord(record, 1, static_cast<uint16_t>((w1 & ~0x3C00) | ((charges - 1) << 10)));
            if (charges - 1 == 0) SetWord1Bit7(record, 0);
        }
    }
    ComputeLightLevel();
    UpdateSlotIcons();
}

uint16_t DarkenColour(uint16_t colour) {
    // Testing the low three bits of a channel before subtracting prevents a borrow from its
    // neighbour: 0x0740 becomes 0x0630.
    for (int shift : {0, 4, 8})
        if ((colour >> shift) & 7) colour = static_cast<uint16_t>(colour - (1 << shift));
    return colour;
}
