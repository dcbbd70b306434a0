/*
 * Moves objects between champions' slots, the eight chest slots and the hand, and keeps loads,
 * attribute bonuses, light and redraw flags in step with what is carried. PlacePossession and
 * RemovePossession mirror one another, and a tap in ClickSlotBox swaps hand and slot by emptying
 * both before filling either. The object in hand weighs on the leader, so picking it up, putting
 * it down and changing the leader move that weight too. While a chest is open its first eight
 * objects live in d.ChestSlots, unlinked from the chest, until RepackChest joins them again.
 */
#include "game/possessions.h"

#include <cstdarg>
#include <cstdio>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/action_area.h"
#include "game/champion_update.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/inventory.h"
#include "game/spells.h"
#include "game/status_boxes.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/view.h"
#include "render/view_contents.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "script/hooks.h"

namespace {

constexpr int kHandHideCode = 12;
constexpr int kSlotClickHideCode = 13;
constexpr int kChestSlotCount = 8;

bool IsScrollIcon(int icon) {
    return icon == 30 || icon == 31;
}

// Reads a signed little-endian word at a byte offset of item 562, so a stored 0xFFFF comes back as
// -1.
int16_t InterfaceWord(int offset) {
    return static_cast<int16_t>(ReadLE16(d.Item562 + offset));
}

// Misc charges: bits 14-15 of word 1.
void SetMiscCharges(RN object, int charges) {
    // The mask keeps the low 14 bits, which include the object's kind. Setting charges to 1 on a
    // word of 0x0005 gives 0x4005.
    uint8_t* record = GetRecordAddress(object);
    if (record == nullptr) return;
    SetRecordWord(record, 1,
                  static_cast<uint16_t>((RecordWord(record, 1) & 0x3FFF) | ((charges & 3) << 14)));
}

// The bit argument is a mask such as 0x8000, not a bit number. An object without a record is left
// alone.
void SetRecordBit(RN object, int word, uint16_t bit, bool on) {
    uint8_t* record = GetRecordAddress(object);
    if (record == nullptr) return;
    const uint16_t w = RecordWord(record, word);
    SetRecordWord(record, word,
                  on ? static_cast<uint16_t>(w | bit) : static_cast<uint16_t>(w & ~bit));
}

// Shifts the whole range of the attribute, not just its present value. Calling it with the negated
// amount is how an object's bonus is taken back.
void AddAttribute(Champion* c, int attribute, int amount) {
    AddAttributeMaximum(c, attribute, amount);
    AddAttributeCurrent(c, attribute, amount);
    AddAttributeMinimum(c, attribute, amount);
}

// Slots 30-37 lead to the shared chest slots, whichever champion is given. There is no range check
// here, so callers must have limited the slot to 0-37.
RN* SlotPlace(int32_t c, int32_t slot) {
    if (slot >= 30) return &d.ChestSlots[slot - 30];
    return &ChampionAt(c)->slots[slot];
}

void AddLoad(Champion* c, int32_t weight) {
    c->load = static_cast<uint16_t>(c->load + weight);
    c->flags |= 0x0200;
}

uint16_t GetObjectWeightWithin(RN object, int32_t depth);

}  // namespace

// The row is found from the low seven bits of word 1, four bytes to a row. A kind past the end of
// the table gives null, which the weight routine turns into 0.
const uint8_t* GetClothingRow(RN object) {
    if (object == kRNnul || GetRecordType(object) != DBClothing) return nullptr;
    const uint8_t* record = GetRecordAddress(object);
    if (record == nullptr) return nullptr;
    const int kind = RecordWord(record, 1) & 0x7F;
    if (kind >= kClothingEntryCount) return nullptr;
    return d.Item559 + kItem559ClothingTable + 4 * kind;
}

uint16_t GetObjectWeight(RN object) {
    return GetObjectWeightWithin(object, 0);
}

namespace {
uint16_t GetObjectWeightWithin(RN object, int32_t depth) {
    if (object == kRNnul) return 0;
    const int type = GetRecordType(object);
    const uint8_t* record = GetRecordAddress(object);
    if (record == nullptr) return 0;
    switch (type) {
        case DBWeapon: {
            const uint8_t* row = GetObjectClassRow(object);
            return row != nullptr ? row[0] : 0;
        }
        case DBClothing: {
            const uint8_t* row = GetClothingRow(object);
            return row != nullptr ? row[0] : 0;
        }
        case DBScroll:
            return 1;
        case DBPotion:
            // The potion's kind sits in bits 8-14 of word 1. A word of 0x1400 is kind 20 and
            // weighs 1, while other kinds weigh 3.
            return ((RecordWord(record, 1) >> 8) & 0x7F) == 20 ? 1 : 3;
        case DBChest: {
            uint8_t* base = nullptr;
            // 50 is the base weight when the keyed store has no record to replace it. The contents
            // are added on top, so a closed chest with an ordinary potion and a scroll weighs 50 +
            // 3 + 1 = 54.
            uint32_t weight = 50;
            if (FindKeyedRecord(kKeyChestBaseWeight, &base) >= 1 && base != nullptr)
                weight = KeyedDataWord(base, 0) & 0xFFFF;
            // A chest inside a chest is weighed too, but a list that leads back into a chest
            // being weighed (damaged data) stops after a bounded depth and length.
            if (depth < 8) {
                // Word 1 of the chest heads its list. While the chest is open that list lacks the
                // objects shown in the chest slots, so the weight found then is too small for
                // correcting a load.
                RN o = RecordWord(record, 1);
                for (int n = 0; n < 1024 && o != kRNnul && o != RNeof; ++n) {
                    weight += GetObjectWeightWithin(o, depth + 1);
                    const uint8_t* next = GetRecordAddress(o);
                    if (next == nullptr) break;
                    o = RecordLink(next);
                }
            }
            return static_cast<uint16_t>(weight);
        }
        case DBMisc: {
            const uint16_t w1 = RecordWord(record, 1);
            const int kind = w1 & 0x7F;
            // A kind beyond the weight table counts as 0. Kind 1 grows by 2 for each charge, so
            // three charges add 6.
            int weight = kind < kMiscWeightCount ? d.Item559[kItem559MiscWeights + kind] : 0;
            if (kind == 1) weight += 2 * (w1 >> 14);
            return static_cast<uint16_t>(weight);
        }
        default:
            return 0;
    }
}
}  // namespace

bool ObjectFitsSlot(RN object, int32_t slot) {
    if (slot < 0 || slot > 37) return false;
    const int info = GetObjectInfoIndex(object);
    if (info < 0 || info >= kObjectInfoEntries) return false;
    // The object's word lists the slot groups it accepts and the slot's word the groups it belongs
    // to. One shared bit is enough: 0x0006 against 0x0002 fits, against 0x0001 it does not.
    const uint16_t accepted =
        ReadLE16(DatabaseGameTables.objectInfo + kObjectInfoEntryBytes * info + 4);
    const uint16_t mask = ReadLE16(d.Item562 + kItem562SlotMasks + 2 * slot);
    return (accepted & mask) != 0;
}

// The first matching case decides, so an object gives one attribute bonus or one mana bonus and
// not both. Removal must pass the same slot and icon as placement did, with sign -1, or the bonus
// will not cancel. Chest slots have no effect on the champion.
void AdjustStatsForPossession(Champion* c, int32_t slot, int32_t icon, int32_t sign, RN object) {
    if (slot < 0 || slot >= 30) return;
    int attribute = -1, amount = 0, mana = 0;
    const int type = GetRecordType(object);
    const uint8_t* record = GetRecordAddress(object);
    const bool cursed = record != nullptr && (type == DBWeapon || type == DBClothing) &&
                        (RecordWord(record, 1) & 0x0100) != 0;
    // The curse is tested first and replaces whatever bonus the object would give: in slots 0-12
    // it costs 3 luck, and removal gives the 3 back. In slots 13-29 the curse does nothing.
    if (cursed && slot <= 12) {
        attribute = kAttributeLuck;
        amount = -3;
    } else if (icon == 137) {
        // Icon 137 is tested before the slot cases, so its 10 luck counts in any of the slots 0-29
        // and not just when worn or held.
        attribute = kAttributeLuck;
        amount = 10;
    } else if (slot == 1) {
        switch (icon) {
            case 45:
                attribute = kAttributeStrength;
                amount = 5;
                break;
            case 20:
            case 21:
            case 22:
            case 40:
                mana = 4;
                break;
            case 38:
                mana = 1;
                break;
            case 41:
                mana = 2;
                break;
            case 58:
                mana = 2;
                break;
            case 59:
                mana = 1;
                break;
            case 60:
                mana = 6;
                break;
            case 61:
                mana = 4;
                break;
            case 62:
                mana = 10;
                break;
            case 63:
                mana = 8;
                break;
            case 64:
                mana = 16;
                break;
            case 65:
                mana = 7;
                break;
            case 66:
                mana = 5;
                break;
            default:
                break;
        }
    } else if (slot == 2) {
        if (icon == 104) attribute = kAttributeWisdom, amount = 10;
        if (icon == 140) attribute = kAttributeDexterity, amount = 10;
    } else if (slot == 3) {
        if (icon == 141) attribute = kAttributeAntiFire, amount = 12;
        if (icon == 81) attribute = kAttributeDexterity, amount = 8;
    } else if (slot == 4) {
        if (icon == 142) attribute = kAttributeStrength, amount = 10;
    } else if (slot == 10) {
        if (icon == 10 || icon == 11) attribute = kAttributeAntiMagic, amount = 15;
        if (icon == 81) attribute = kAttributeDexterity, amount = 8;
        if (icon == 122) mana = 3;
    }
    if (attribute >= 0) {
        AddAttribute(c, attribute, amount * sign);
    } else if (mana != 0) {
        // Mana bonuses move the maximum. Icon 64 in slot 1 takes a maximum of 20 to 36, and
        // removing it asks for 20 again.
        SetMaximumMana(c, c->maxMana + mana * sign);
    } else {
        return;
    }
    c->flags |= 0x0900;
}

// The slot must already be empty, since its content is overwritten without a look and a former
// object would be lost with its weight still in the load. The last parameter is not used.
void PlacePossession(int32_t ci, RN object, int32_t slot, int32_t) {
    if (object == kRNnul || ci < 0 || ci >= 4 || slot < 0 || slot > 37) return;
    Champion* c = ChampionAt(ci);
    if (slot >= 30)
        TimerTraceLine("Place object %04x in Chest location %d\n", object, slot - 30);
    else
        TimerTraceLine("Place object %04x on %s at location %d\n", object, c->name, slot);
    *SlotPlace(ci, slot) = object;
    AddLoad(c, GetObjectWeight(object));
    // The icon is read before any charge or state bit changes, so the stat bonus and the tests
    // below go by the object as it was put in.
    const int icon = GetObjectIconNumber(object);
    const bool inventoryShown = d.InventoryChampion == ci + 1;
    AdjustStatsForPossession(c, slot, icon, 1, object);
    // Slots 0 and 1 are the hands. Only slot 1 affects the action menu, which is closed when it
    // belongs to this champion; d.ActionChampion and d.InventoryChampion count champions from 1.
    if (slot == 0 || slot == 1) {
        if (slot == 1) {
            c->flags |= 0x8000;
            if (d.ActionChampion == ci + 1) CloseActionMenu();
            if (IsScrollIcon(icon)) {
                SetRecordBit(object, 2, 1, true);
                UpdateSlotIcons();
            }
        }
        if (icon == 4) {
            // The bit must be written before the light is computed and the icons are refreshed, so
            // that both see the object in its new state.
            SetRecordBit(object, 1, 0x8000, true);
            ComputeLightLevel();
            UpdateSlotIcons();
        } else if (inventoryShown && slot == 1 && (icon == 144 || IsScrollIcon(icon))) {
            c->flags |= 0x0800;
        }
    }
    if (slot == 10) {
        if (icon == 12 || icon == 13) {
            SetMiscCharges(object, 1);
            // The amount added here is the same word that RemovePossession subtracts, so putting
            // the object on and taking it off leaves MagicLight where it was. Icons 10 and 11 gain
            // the charge but no light.
            d.Party.Trailer.MagicLight =
                static_cast<int16_t>(d.Party.Trailer.MagicLight + InterfaceWord(kItem562NeckLight));
            ComputeLightLevel();
        } else if (icon == 10 || icon == 11) {
            SetMiscCharges(object, 1);
        }
    }
    DrawSlotBox(ci, slot);
    if (inventoryShown) c->flags |= 0x4000;
}

// Undoes PlacePossession and hands the object to the caller, who must put it somewhere, because
// nothing refers to it from the slot any more. An empty slot or a bad index returns RNnul and
// changes nothing.
RN RemovePossession(int32_t ci, int32_t slot) {
    if (ci < 0 || ci >= 4 || slot < 0 || slot > 37) return kRNnul;
    Champion* c = ChampionAt(ci);
    RN* place = SlotPlace(ci, slot);
    const RN object = *place;
    if (object == kRNnul) return kRNnul;
    if (slot >= 30)
        TimerTraceLine("Remove object %04x from chest index %d belonging to %s\n", object, slot,
                       c->name);
    else
        TimerTraceLine("Remove object %04x from backpack index %d belonging to %s\n", object, slot,
                       c->name);
    *place = kRNnul;
    const bool inventoryShown = d.InventoryChampion == ci + 1;
    // Taken while charges and state bits still stand as they did in the slot, before the lines
    // below clear them.
    const int icon = GetObjectIconNumber(object);
    AdjustStatsForPossession(c, slot, icon, -1, object);
    if (slot == 10) {
        if (icon == 12 || icon == 13) {
            SetMiscCharges(object, 0);
            d.Party.Trailer.MagicLight =
                static_cast<int16_t>(d.Party.Trailer.MagicLight - InterfaceWord(kItem562NeckLight));
            ComputeLightLevel();
        } else if (icon == 10 || icon == 11) {
            SetMiscCharges(object, 0);
        }
    }
    DrawSlotBox(ci, slot);
    if (inventoryShown) c->flags |= 0x4000;
    if (slot == 0 || slot == 1) {
        if (slot == 1) {
            c->flags |= 0x8000;
            if (d.ActionChampion == ci + 1) CloseActionMenu();
            if (IsScrollIcon(icon)) SetRecordBit(object, 2, 1, false);
        }
        // Placement sets the bit only for icon 4, but removal clears it for icons 4 to 7, so an
        // object whose icon has changed within that range while held is still put out.
        if (icon >= 4 && icon <= 7) {
            SetRecordBit(object, 1, 0x8000, false);
            ComputeLightLevel();
            UpdateSlotIcons();
        }
        if (inventoryShown && slot == 1) {
            if (icon == 144) {
                // Taking the open chest out of slot 1 must close it first, or its objects would
                // stay behind in the chest slots.
                RepackChest();
                TimerTraceLine("%06x RemovePossession calling Repack Chest\n", d.Time);
                c->flags |= 0x0800;
            } else if (IsScrollIcon(icon)) {
                c->flags |= 0x0800;
            }
        }
    }
    // The weight is measured last on purpose. A chest repacked just above has its contents linked
    // again, so the full weight leaves the load and not just that of a nearly empty chest.
    c->load = static_cast<uint16_t>(c->load - GetObjectWeight(object));
    c->flags |= 0x0200;
    return object;
}

// Replaces the hand object without looking at the old one, so the hand must be emptied first
// unless the same object is being shown again. With no leader the weight goes nowhere until
// SetLeader adds it.
void ObjectToCursor(RN object, int32_t deferPointer) {
    if (object == kRNnul) return;
    d.EmptyHanded = 0;
    TimerTraceLine(" Clear EmptyHanded in ObjectToCursor\n");
    d.HandObject = object;
    d.HandIconShown = static_cast<int16_t>(GetObjectIconNumber(object));
    GetObjectIconBitmap(d.HandIconShown, d.HandObjectImage);
    d.HandIconBitmap = d.HandObjectImage;
    // The pointer is hidden while the hand's image and name change and shown again afterwards.
    // Both calls must stay paired on any path added between them.
    HideMouseCursor(kHandHideCode);
    DrawHandObjectName(object);
    if (deferPointer)
        d.HeldObjectPointerPending = 1;
    else
        BuildHeldObjectPointer(d.HandIconShown);
    ShowMouseCursor();
    if (d.LeaderIndex >= 0 && d.LeaderIndex < 4) {
        AddLoad(ChampionAt(d.LeaderIndex), GetObjectWeight(object));
        DrawChampionState(d.LeaderIndex);
    }
}

RN RemoveObjectFromHand() {
    d.EmptyHanded = 1;
    TimerTraceLine(" Set EmptyHanded in RemoveObjectFromHand\n");
    const RN object = d.HandObject;
    if (object == kRNnul) return kRNnul;
    // The hand is cleared before the pointer is updated, so that the update finds it empty. The
    // local copy is still needed for the weight taken off the leader.
    d.HandObject = kRNnul;
    d.HandIconShown = -1;
    HideMouseCursor(kHandHideCode);
    ClearScreenArea();
    UpdatePointerForHand();
    ShowMouseCursor();
    if (d.LeaderIndex >= 0 && d.LeaderIndex < 4) {
        Champion* leader = ChampionAt(d.LeaderIndex);
        leader->load = static_cast<uint16_t>(leader->load - GetObjectWeight(object));
        leader->flags |= 0x0200;
        DrawChampionState(d.LeaderIndex);
    }
    return object;
}

void TAG0138ec() {
    // A nonzero StartMode raises event 6 and starts with an empty hand. Otherwise an object kept
    // in hand is announced with event 9 and shown again, with its pointer left for later.
    if (d.StartMode != 0) {
        ObjectEventRecord event;
        InitObjectEvent(&event);
        event.kind = 6;
        CallObjectEventHook(&event);
        d.HandObject = kRNnul;
        d.HandIconShown = -1;
        d.EmptyHanded = 1;
        TimerTraceLine(" Set EmptyHanded in TAG0138ec-B\n");
        return;
    }
    if (d.HandObject == kRNnul) {
        TimerTraceLine(" Set EmptyHanded in TAG0138ec-A\n");
        d.EmptyHanded = 1;
        d.HandIconShown = -1;
        UpdatePointerForHand();
    } else {
        ObjectEventRecord event;
        InitObjectEvent(&event);
        event.kind = 9;
        event.object = d.HandObject;
        CallObjectEventHook(&event);
        ObjectToCursor(d.HandObject, 1);
    }
    // Keeps the low seven flag bits, drops pending requests and sets a fresh group of them: 0x0A45
    // becomes 0x9445.
    for (int i = 0; i < d.ChampionCount && i < 4; ++i)
        ChampionAt(i)->flags = static_cast<uint16_t>((ChampionAt(i)->flags & 0x007F) | 0x9400);
    DrawAllChampionStates();
    if (d.SpellCasterIndex != -1) {
        const int caster = d.SpellCasterIndex;
        // The index is cleared first so that SelectSpellCaster meets the caster as a change and
        // not as the one already selected.
        d.SpellCasterIndex = -1;
        SelectSpellCaster(caster);
    }
}

void ClickSlotBox(int32_t box) {
    int c, slot;
    if (box < 0 || box > 45) return;
    // Boxes 0-7 are the two hands of four champions, so box 5 is slot 1 of champion 2. From box 8
    // on, the slot is the box less 8, so box 38 is the first chest slot.
    if (box < 8) {
        if (d.MirrorCandidate != 0) return;
        c = box / 2;
        slot = box % 2;
        if (c >= d.ChampionCount || d.InventoryChampion == c + 1 || ChampionAt(c)->hp == 0) return;
    } else {
        // A slot box of the inventory (or of the chest) with no inventory open, or a chest box
        // with no chest open (a command read from a log may name one), is not tapped.
        if (d.InventoryChampion < 1 || d.InventoryChampion > 4) return;
        c = d.InventoryChampion - 1;
        slot = box - 8;
        if (slot >= 30 && d.objOpenChest == kRNnul) return;
    }
    // Both objects are noted before anything moves, because the calls below clear the places they
    // came from. The fit is tested before the event is raised, so a refused object causes no
    // event.
    const RN hand = d.HandObject;
    const RN inSlot = *SlotPlace(c, slot);
    if (hand == kRNnul && inSlot == kRNnul) return;
    if (hand != kRNnul && !ObjectFitsSlot(hand, slot)) return;
    ObjectEventRecord event;
    InitObjectEvent(&event);
    event.object = hand;
    event.kind = 3;
    event.level = c;
    event.x = slot;
    CallObjectEventHook(&event);
    // A hook that changes the event's kind to 20 cancels the tap while hand and slot are still
    // untouched.
    if (event.kind == 20) return;
    HideMouseCursor(kSlotClickHideCode);
    // The order makes the swap work: empty the hand, empty the slot, take up the slot's object,
    // then place the old hand object. ObjectToCursor and PlacePossession both overwrite their
    // target, so an earlier call would lose an object.
    if (hand != kRNnul) RemoveObjectFromHand();
    if (inSlot != kRNnul) {
        RemovePossession(c, slot);
        ObjectEventRecord taken;
        InitObjectEvent(&taken);
        taken.object = inSlot;
        taken.kind = 4;
        taken.level = c;
        taken.x = slot;
        CallObjectEventHook(&taken);
        ObjectToCursor(inSlot, 0);
    }
    if (hand != kRNnul) PlacePossession(c, hand, slot, 0);
    ShowMouseCursor();
    DrawChampionState(c);
}

// A different chest that is still open must be repacked beforehand. Its objects are held only in
// the chest slots, which are overwritten here.
void OpenChest(RN chest, uint8_t* chestRecord, int32_t byEye) {
    if (chest == d.objOpenChest || chestRecord == nullptr) return;
    d.objOpenChest = chest;
    if (!byEye) DrawIconInBox(9, 145);
    DrawPanelGraphic(25, 5, 144, -1);
    RN o = RecordWord(chestRecord, 1);
    int k = 0;
    for (; k < kChestSlotCount && o != kRNnul && o != RNeof; ++k) {
        const uint8_t* record = GetRecordAddress(o);
        if (record == nullptr) break;
        d.ChestSlots[k] = o;
        DrawIconInBox(38 + k, GetObjectIconNumber(o));
        o = RecordLink(record);
    }
    // A chest holding more than 8 objects keeps the rest in its list, behind nothing: the
    // extra objects stay linked to the chest and come back when it is repacked.
    const RN rest = (o != kRNnul && o != RNeof) ? o : RNeof;
    for (int j = k; j < kChestSlotCount; ++j) {
        d.ChestSlots[j] = kRNnul;
        DrawIconInBox(38 + j, 255);
    }
    // The links are cut only after the walk, which needs them to find the next object. Each shown
    // object then stands alone and can be moved without dragging the others along.
    for (int j = 0; j < k; ++j) SetRecordLink(GetRecordAddress(d.ChestSlots[j]), RNeof);
    // With ten objects in the chest, eight go to the slots and the chest's word now heads a list
    // of the last two.
    SetRecordWord(chestRecord, 1, rest);
}

void RepackChest() {
    if (d.objOpenChest == kRNnul) {
        TimerTraceLine("%06x Skipping Repack Chest because d.objOpenChest==RNnul\n", d.Time);
        return;
    }
    TimerTraceLine("%06x Repacking Chest Contents\n", d.Time);
    uint8_t* chest = GetRecordAddress(d.objOpenChest);
    // Marked closed before the list is rebuilt, so a second call returns at once and cannot link
    // the same objects twice.
    d.objOpenChest = kRNnul;
    if (chest == nullptr) return;
    // The rest must be saved before the head is overwritten. If nothing is put back, the end mark
    // written next leaves a properly empty chest.
    const RN rest = RecordWord(chest, 1);
    SetRecordWord(chest, 1, RNeof);
    RN tail = kRNnul;
    for (int k = 0; k < kChestSlotCount; ++k) {
        const RN o = d.ChestSlots[k];
        // Gaps close up: objects in slots 0, 3 and 5 become a list of three in that order. The
        // tail remembers where the next one is linked.
        if (o == kRNnul) continue;
        uint8_t* record = GetRecordAddress(o);
        if (record == nullptr) continue;
        if (tail == kRNnul) {
            SetRecordLink(record, RNeof);
            SetRecordWord(chest, 1, o);
            TimerTraceLine("Added %04x to %02x(%02x,%02x)%01x\n", o, d.CurrentLevel, -1, 0, 0);
        } else {
            SetRecordLink(record, RNeof);
            SetRecordLink(GetRecordAddress(tail), o);
        }
        tail = o;
    }
    // Objects beyond the eighth, kept in the list while the chest was open, follow.
    if (rest != RNeof && rest != kRNnul) {
        if (tail == kRNnul)
            SetRecordWord(chest, 1, rest);
        else
            SetRecordLink(GetRecordAddress(tail), rest);
    }
}

bool CheckLauncherAmmo(int32_t c, int32_t launcherSlot, int32_t ammoSlot) {
    if (c < 0 || c >= 4 || launcherSlot < 0 || launcherSlot >= 30 || ammoSlot < 0 || ammoSlot >= 30)
        return false;
    const Champion* champion = ChampionAt(c);
    const uint8_t* launcher = GetObjectClassRow(champion->slots[launcherSlot]);
    const uint8_t* ammo = GetObjectClassRow(champion->slots[ammoSlot]);
    if (launcher == nullptr || ammo == nullptr) return false;
    // Byte 1 of the class row pairs launcher and ammunition: 16-31 needs 10, and 32-47 needs 11. A
    // launcher of 20 accepts ammunition of 10 but not 11.
    if (launcher[1] >= 16 && launcher[1] <= 31) return ammo[1] == 10;
    if (launcher[1] >= 32 && launcher[1] <= 47) return ammo[1] == 11;
    return false;
}

int32_t MoveWeaponToSlot(int32_t c, Champion* champion, int32_t from, int32_t to) {
    if (champion == nullptr || from < 0 || from >= 30 || to < 0 || to >= 30) return 0;
    // An empty slot holds no weapon: it is not an object to look up.
    if (champion->slots[from] == kRNnul || GetRecordType(champion->slots[from]) != DBWeapon)
        return 0;
    // Removal runs before placement, so load and bonuses are taken off for the old slot and
    // applied for the new one. The target must be empty, which RefillHandWithWeapon checks.
    PlacePossession(c, RemovePossession(c, from), to, 0);
    return 1;
}

void RefillHandWithWeapon(int32_t c, int32_t hand) {
    if (c < 0 || c >= 4 || hand < 0 || hand >= 30) return;
    Champion* champion = ChampionAt(c);
    if (champion->slots[hand] != kRNnul) return;
    // Slots are tried in this order and the first weapon wins. With weapons in 7 and 9 and none in
    // 12, the one in 7 moves.
    const int order[4] = {12, 7, 8, 9};
    for (int slot : order)
        if (MoveWeaponToSlot(c, champion, slot, hand)) return;
}

void SetLeader(int32_t index) {
    if (index < -1 || index > 3 || index == d.LeaderIndex) return;
    if (index != -1 && (index >= d.ChampionCount || ChampionAt(index)->hp == 0)) return;
    // Weighed once, so the old leader loses exactly what the new one gains. An empty hand weighs
    // 0.
    const uint16_t handWeight = GetObjectWeight(d.HandObject);
    if (d.LeaderIndex >= 0 && d.LeaderIndex < 4) {
        const int old = d.LeaderIndex;
        Champion* c = ChampionAt(old);
        c->flags |= 0x0280;
        c->load = static_cast<uint16_t>(c->load - handWeight);
        // Cleared before drawing, so the former leader is already drawn as an ordinary champion.
        d.LeaderIndex = -1;
        DrawChampionState(old);
    }
    if (index == -1) {
        d.LeaderIndex = -1;
        return;
    }
    d.LeaderIndex = static_cast<int16_t>(index);
    Champion* c = ChampionAt(index);
    c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
    c->load = static_cast<uint16_t>(c->load + handWeight);
    // A champion who is still the mirror candidate takes on the leadership and the load, but is
    // not flagged or drawn here.
    if (d.MirrorCandidate != index + 1) {
        c->flags |= 0x0680;
        DrawChampionState(index);
    }
}
