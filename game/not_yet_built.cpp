// Placeholders for routines of later work that the game core calls (see docs/not-yet-built.md).
// Each is a weak definition, so the owner's own definition replaces it once it is built.
#include "game/detail/neighbours.h"
#include "game/end_game.h"

#define PLACEHOLDER __attribute__((weak))

PLACEHOLDER void DrawViewport(int32_t, int32_t, int32_t) {}
PLACEHOLDER void PrepareViewportBackground() {}
PLACEHOLDER void RestorePointerBackground() {}
PLACEHOLDER void DrawPointer() {}
PLACEHOLDER void BuildPointerImage() {}
PLACEHOLDER void BuildHeldObjectPointer(int32_t) {}
PLACEHOLDER void CancelChampionIconDrag() {}
PLACEHOLDER void MoveChampionIcon(int32_t) {}

PLACEHOLDER void ClickChampionBar(int32_t, int32_t, int32_t) {}
PLACEHOLDER void ClickSlotBox(int32_t) {}
PLACEHOLDER void ShowHideInventory(int32_t) {}
PLACEHOLDER void ClickViewport(int32_t, int32_t) {}
PLACEHOLDER void TAG02076e() {}
PLACEHOLDER void DrawWakeUpView() {}
PLACEHOLDER void RedrawPanels() {}
PLACEHOLDER void ApplyPendingDamage() {}
PLACEHOLDER void BurnTorches() {}
PLACEHOLDER void UpdateChampionsPerTick() {}
PLACEHOLDER void ComputeLightLevel() {}
PLACEHOLDER void ReleaseEye() {}
PLACEHOLDER void ReleaseMouth() {}

PLACEHOLDER void HowToWin(int) {}

#include "game/action_area.h"
PLACEHOLDER void DrawAttackOptions() {}

// f1: champion operations that party movement and object movement call
// (game/detail/party_neighbours.h).
#include "game/detail/party_neighbours.h"
#include "game/game_state.h"

namespace {
int CurrentStrength(int32_t champion) {
    int v = ChampionAt(champion)->attributes[1][1];
    return v > 240 ? 0 : v;
}
}  // namespace

// Lowers stamina, kept at 0; the deficit hurts nobody yet.
PLACEHOLDER void DecrementStamina(int32_t champion, int32_t amount) {
    if (champion < 0 || champion >= 4) return;
    Champion* c = ChampionAt(champion);
    int v = c->stamina - amount;
    c->stamina = static_cast<uint16_t>(v < 0 ? 0 : v);
}
// 8 x strength + 100 brought up to the next whole kilogram (stamina, wounds and worn objects
// not counted yet).
PLACEHOLDER int32_t MaxLoad(int32_t champion) {
    if (champion < 0 || champion >= 4) return 40;
    int v = 8 * CurrentStrength(champion) + 100 + 9;
    return v - v % 10;
}
// Takes the damage from the champion's health, without defence; answers the damage dealt.
PLACEHOLDER int32_t DamageCharacter(int32_t champion, int32_t damage, int32_t, int32_t) {
    if (champion < 0 || champion >= d.ChampionCount || damage <= 0) return 0;
    Champion* c = ChampionAt(champion);
    if (c->hp == 0) return 0;
    int dealt = damage < c->hp ? damage : c->hp;
    c->hp = static_cast<uint16_t>(c->hp - dealt);
    return dealt;
}
PLACEHOLDER int32_t DamageAllCharacters(int32_t damage, int32_t woundMask, int32_t attackType) {
    int hurt = 0;
    for (int i = 0; i < d.ChampionCount; ++i)
        if (DamageCharacter(i, damage, woundMask, attackType) != 0) ++hurt;
    return hurt;
}
PLACEHOLDER void UpdateSlotIcons() {}

// f5: operations the champion code calls (game/detail/champion_neighbours.h).
#include "game/detail/champion_neighbours.h"

// Makes a living champion (or nobody, -1) the leader, facing with the party; the hand
// object's weight and the status boxes are left alone.
PLACEHOLDER void SetLeader(int32_t index) {
    if (index == d.LeaderIndex || index < -1 || index > 3) return;
    if (index != -1 && (index >= d.ChampionCount || ChampionAt(index)->hp == 0)) return;
    d.LeaderIndex = static_cast<int16_t>(index);
    if (index >= 0) ChampionAt(index)->facing = static_cast<uint8_t>(d.PartyFacing & 3);
}
// Puts the object into the slot (a chest slot for 30 or more); no load, effects or drawing.
PLACEHOLDER void PlacePossession(int32_t champion, RN rn, int32_t slot, int32_t) {
    if (rn == kRNnul || slot < 0 || slot > 37 || champion < 0 || champion > 3) return;
    if (slot >= 30)
        d.ChestSlots[slot - 30] = rn;
    else
        ChampionAt(champion)->slots[slot] = rn;
}
PLACEHOLDER int32_t CloseActionMenu() {
    return 0;
}
PLACEHOLDER void DrawActionHandIcon(int32_t) {}
PLACEHOLDER void DrawChampionState(int32_t) {}
PLACEHOLDER void MarkAllChampionsForRedraw() {}
PLACEHOLDER void DrawHandObjectName(RN) {}
PLACEHOLDER void DrawSpellCasterTabs(int32_t) {}
// Makes the champion (or nobody, -1) the spell caster; the rune panel is not drawn.
PLACEHOLDER void SelectSpellCaster(int32_t champion) {
    if (champion < -1 || champion > 3) return;
    d.SpellCasterIndex = static_cast<int16_t>(champion);
}
PLACEHOLDER void CancelPoison(int32_t) {}
// A blank portrait until the extra graphics file's portraits are read.
PLACEHOLDER const uint8_t* GetPortrait(int32_t) {
    static const uint8_t blank[464] = {};
    return blank;
}
