#include "game/champion_condition.h"

#include "game/game_state.h"

namespace {
int CurrentStrength(int32_t champion) {
    int v = ChampionAt(champion)->attributes[1][1];
    return v > 240 ? 0 : v;
}
}  // namespace

// STUB: lowers stamina, kept at 0; the deficit hurts nobody
void DecrementStamina(int32_t champion, int32_t amount) {
    if (champion < 0 || champion >= 4) return;
    Champion* c = ChampionAt(champion);
    int v = c->stamina - amount;
    c->stamina = static_cast<uint16_t>(v < 0 ? 0 : v);
}
// STUB: 8 x strength + 100 rounded up to the kilogram; stamina, wounds and worn objects left out
int32_t MaxLoad(int32_t champion) {
    if (champion < 0 || champion >= 4) return 40;
    int v = 8 * CurrentStrength(champion) + 100 + 9;
    return v - v % 10;
}
// STUB: takes the damage from HP without defence; answers the damage dealt
int32_t DamageCharacter(int32_t champion, int32_t damage, int32_t, int32_t) {
    if (champion < 0 || champion >= d.ChampionCount || damage <= 0) return 0;
    Champion* c = ChampionAt(champion);
    if (c->hp == 0) return 0;
    int dealt = damage < c->hp ? damage : c->hp;
    c->hp = static_cast<uint16_t>(c->hp - dealt);
    return dealt;
}
// STUB: DamageCharacter on each living champion without a random spread; answers how many
// were hurt
int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType) {
    int hurt = 0;
    for (int i = 0; i < d.ChampionCount; ++i)
        if (DamageCharacter(i, damage, woundMask, attackType) != 0) ++hurt;
    return hurt;
}
// STUB: does nothing
void PoisonChampion(int32_t, int32_t) {}
// STUB: does nothing
void CancelPoison(int32_t) {}
// STUB: does nothing
void ApplyPendingDamage() {}
