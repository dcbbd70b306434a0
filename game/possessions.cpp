#include "game/possessions.h"

#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"

// STUB: weighs scrolls (1) and potions (1 for the empty flask, else 3); every other object weighs 0
uint16_t GetObjectWeight(RN object) {
    if (object == kRNnul) return 0;
    const int type = GetRecordType(object);
    if (type == 7) return 1;
    if (type == 8) {
        const uint8_t* potion = GetRecordAddress(object);
        if (potion == nullptr) return 0;
        return ((RecordWord(potion, 1) >> 8) & 0x7F) == 20 ? 1 : 3;
    }
    return 0;
}
// STUB: puts the object into the slot (a chest slot for 30 or more); no load, effects or drawing
void PlacePossession(int32_t champion, RN rn, int32_t slot, int32_t) {
    if (rn == kRNnul || slot < 0 || slot > 37 || champion < 0 || champion > 3) return;
    if (slot >= 30)
        d.ChestSlots[slot - 30] = rn;
    else
        ChampionAt(champion)->slots[slot] = rn;
}
// STUB: takes the object out of the slot; no effects are undone
RN RemovePossession(int32_t champion, int32_t slot) {
    if (champion < 0 || champion >= 4 || slot < 0 || slot >= 30) return kRNnul;
    Champion* c = ChampionAt(champion);
    RN rn = c->slots[slot];
    c->slots[slot] = kRNnul;
    return rn;
}
// STUB: the object becomes the hand's; no pointer, name or load change
void ObjectToCursor(RN rn, int32_t) {
    if (rn == kRNnul) return;
    d.HandObject = rn;
    d.EmptyHanded = 0;
}
// STUB: the hand is emptied and its object answered; no pointer, name or load change
RN RemoveObjectFromHand() {
    RN rn = d.HandObject;
    d.HandObject = kRNnul;
    d.EmptyHanded = 1;
    return rn;
}
// STUB: answers false
bool CheckLauncherAmmo(int32_t, int32_t, int32_t) {
    return false;
}
// STUB: does nothing
void RefillHandWithWeapon(int32_t, int32_t) {}
// STUB: a living champion or -1 becomes LeaderIndex, facing with the party; no load or drawing
void SetLeader(int32_t index) {
    if (index == d.LeaderIndex || index < -1 || index > 3) return;
    if (index != -1 && (index >= d.ChampionCount || ChampionAt(index)->hp == 0)) return;
    d.LeaderIndex = static_cast<int16_t>(index);
    if (index >= 0) ChampionAt(index)->facing = static_cast<uint8_t>(d.PartyFacing & 3);
}
// STUB: does nothing
void ClickSlotBox(int32_t) {}
// STUB: does nothing
void TAG0138ec() {}
