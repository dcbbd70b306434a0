/*
 * Feeds the object in hand to the champion whose inventory is open, as a routine that may take
 * several entries. Start works out the effects as words in Work, lets a script change them, then
 * applies them. If chewing is asked for, ChewStep draws a picture, notes the next state and calls
 * the waiting routine, and EatOrDrink resumes from that state. AfterChewing deals with the object,
 * the sound and the pointer, and Finish sets the state back for the next call. BindEatingRoutines
 * must have run first.
 */
#include "game/eating.h"

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/inventory.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "mechanics/timed_events.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "script/hooks.h"

namespace {

constexpr int kEatHideCode = 6;
// The most wound draws a script may ask for: more than enough to clear every wound bit.
constexpr int32_t kMostWoundDraws = 16;

enum EatOrDrinkState : int32_t {
    kEatOrDrinkStart = 0,
    kEatOrDrinkChewBack = 1,
    kEatOrDrinkChewOpen = 2,
};

// The routine's working values, kept from its start to its end.
struct EatingWork {
    int32_t state = kEatOrDrinkStart;
    // The effects, shared with the script hook. Word 0 lets the meal go ahead; 5 and 6 are food
    // and water; 9 to 12, 25 and 26 attributes 1 to 6; 13 cures poison; 14 is stamina; 15 and 16
    // shield strength and duration; 17 mana; 18 health; 19 wound draws; 20 changes the container;
    // 21 uses up the object; 22 asks for chewing; 23 is the sound, negative for none.
    int32_t words[kConsumptionWords] = {};
    int32_t chews = 0;
    int32_t champion = -1;
    RN object = kRNnul;
    int32_t weightBefore = 0;
};
EatingWork Work;

int32_t Clamp(int32_t low, int32_t v, int32_t high) {
    return v < low ? low : v > high ? high : v;
}

void Finish();

// Steps 16 to 19 after the effects (and any chewing).
void AfterChewing(bool chewed) {
    int32_t* w = Work.words;
    const RN o = Work.object;
    uint8_t* record = GetRecordAddress(o);
    if (!chewed && w[20] != 0 && record != nullptr) {
        const uint16_t w1 = RecordWord(record, 1);
        const int icon = GetObjectIconNumber(o);
        if (GetRecordType(o) == DBPotion) {
            SetRecordWord(record, 1, static_cast<uint16_t>((w1 & 0x80FF) | (20 << 8)));
        } else if (icon == 8 || icon == 9) {
            // An empty container (a script may mark one as changed) keeps 0 charges.
            const int charges = w1 >> 14;
            if (charges > 0)
                SetRecordWord(record, 1,
                              static_cast<uint16_t>((w1 & 0x3FFF) | ((charges - 1) << 14)));
        }
        UpdateSlotIcons();
        if (d.LeaderIndex >= 0 && d.LeaderIndex < 4) {
            Champion* leader = ChampionAt(d.LeaderIndex);
            // The object in hand counts towards the leader's load, so the load moves by the change
            // in weight: a load of 100 with the object going from 12 to 9 becomes 97.
            leader->load =
                static_cast<uint16_t>(leader->load + GetObjectWeight(o) - Work.weightBefore);
            leader->flags |= 0x0200;
        }
    }
    bool freeIt = false;
    if (w[21] != 0) {
        if (d.HandObject != kRNnul) {
            ObjectEventRecord event;
            InitObjectEvent(&event);
            event.object = o;
            event.kind = 8;
            CallObjectEventHook(&event);
        }
        RemoveObjectFromHand();
        freeIt = true;
    }
    if (w[23] >= 0) RequestSound(w[23], d.PartyX, d.PartyY, 0);
    const int c = Work.champion;
    if (c >= 0 && c < 4) {
        ChampionAt(c)->flags |= 0x0100;
        if (d.PanelContent == 0) ChampionAt(c)->flags |= 0x0800;
        DrawChampionState(c);
    }
    // Balances the hide in Start. The pair nests, so each way past that hide must come through
    // here once.
    ShowMouseCursor();
    // Freed last, because the hand must no longer hold the object when its record goes.
    if (freeIt && record != nullptr) FreeRecord(record);
    Finish();
}

void Finish() {
    Work.state = kEatOrDrinkStart;
    ReturnFromRoutine();
}

void ChewStep(int icon, int32_t next) {
    DrawObjectIcon(icon, 56, 46);
    // Set before the wait is called, because EatOrDrink is entered from the top again afterwards
    // and knows its place only by this.
    Work.state = next;
    CallRoutine1(kWaitVerticalBlanksRoutine, 8);
}

void Start() {
    int32_t* w = Work.words;
    if (d.HandObject == kRNnul) {
        PressMouth();
        Finish();
        return;
    }
    InitConsumptionRecord(w);
    w[24] = PackLocation({d.PartyLevel, d.PartyX, d.PartyY, d.PartyFacing});
    if (d.MirrorCandidate != 0) return Finish();
    // Feeding needs the inventory whose mouth was tapped.
    if (d.InventoryChampion < 1 || d.InventoryChampion > 4) return Finish();
    const RN o = d.HandObject;
    const int type = GetRecordType(o);
    uint8_t* record = GetRecordAddress(o);
    if (record == nullptr) return Finish();
    const int info = GetObjectInfoIndex(o);
    const uint16_t mask =
        info >= 0 && info < kObjectInfoEntries
            ? ReadLE16(DatabaseGameTables.objectInfo + kObjectInfoEntryBytes * info + 4)
            : 0;
    // Chests and scrolls without the consumable bit end here. Other objects go on with word 0
    // still 0, so a script can allow them.
    if (mask & 1)
        w[0] = 1;
    else if (type == DBChest || type == DBScroll)
        return Finish();
    w[2] = type;
    w[4] = o;
    const int icon = GetObjectIconNumber(o);
    if (type != DBScroll) w[3] = icon;
    Work.object = o;
    Work.weightBefore = GetObjectWeight(o);
    const int c = d.InventoryChampion - 1;
    Work.champion = c;
    w[1] = c;
    Champion* ch = ChampionAt(c);
    const uint16_t w1 = RecordWord(record, 1);
    if (icon == 8 || icon == 9) {
        // An empty container still counts as a meal, but by default gives no water, makes no sound
        // and loses no charge.
        if ((w1 >> 14) == 0) {
            w[6] = 0;
            w[20] = 0;
        } else {
            w[6] = 800;
            w[23] = 8;
            w[20] = 1;
        }
        w[21] = 0;
        w[0] = 1;
    }
    if (type == DBPotion) {
        w[21] = 0;
        w[23] = 8;
        const int p = w1 & 0xFF, k = (w1 >> 8) & 0x7F;
        w[8] = p;
        w[7] = k;
        const int s = p / 25 + 8;
        // Over the range of p, s runs from 8 to 18 and a from 7 down to 2, so the divisions by a
        // never meet zero. With p = 100, s is 12, and a is 411 / 44 = 9, halved to 4.
        const int a = ((511 - p) / ((p + 1) / 8 + 32)) / 2;
        switch (k) {
            case 6:
                w[10] = s;
                break;
            case 7:
                w[9] = p / 35 + 5;
                break;
            case 8:
                w[11] = s;
                break;
            case 9:
                w[12] = s;
                break;
            case 10:
                w[13] = 1;
                break;
            case 11: {
                const int room = ch->maxStamina - ch->stamina, part = ch->maxStamina / a;
                w[14] = room < part ? room : part;
                break;
            }
            case 12: {
                // With p = 100, t is 18 and lasts 324 ticks; if the shield strength is already
                // above 50, t is 4 and lasts 16.
                int t = s + s / 2;
                if (ch->shieldStrength > 50) t /= 4;
                w[15] = t;
                w[16] = t * t;
                break;
            }
            case 13: {
                int v = ch->mana + 2 * (s - 4);
                if (v > 900) v = 900;
                // Half of what exceeds the larger of current and maximum mana is lost: 30 of 40
                // with a gain of 16 reaches 46, loses 3 and ends at 43.
                if (v > ch->maxMana)
                    v -= (v - (ch->mana > ch->maxMana ? ch->mana : ch->maxMana)) / 2;
                w[17] = v - ch->mana;
                break;
            }
            case 14: {
                const int h = ch->hp + ch->maxHP / a;
                w[18] = (h < ch->maxHP ? h : ch->maxHP) - ch->hp;
                w[19] = p / 42 > 1 ? p / 42 : 1;
                break;
            }
            case 15:
                w[6] = 1600;
                break;
            default:
                break;
        }
        if (k >= 6 && k <= 15) w[0] = 1;
        w[20] = 1;
    }
    if (icon >= 168 && icon <= 175) {
        w[5] = static_cast<int16_t>(ReadLE16(d.Item559 + kItem559FoodValues + 2 * (icon - 168)));
        w[21] = 1;
        w[0] = 1;
        w[22] = 1;
        w[23] = 8;
    }
    // The script may change the words. What follows takes its amounts from them, but the champion
    // and the object stay those chosen above.
    CallEatDrinkHook(w);
    if (w[0] == 0) return Finish();

    HideMouseCursor(kEatHideCode);
    const int attributeWords[6] = {9, 10, 11, 12, 25, 26};
    for (int a = 1; a <= 6; ++a) AdjustAttribute(ch, a, w[attributeWords[a - 1]]);
    if (w[13] != 0) CancelPoison(c);
    DecrementStamina(c, -w[14]);
    if (w[15] != 0) {
        ch->shieldStrength = static_cast<uint16_t>(ch->shieldStrength + w[15]);
        uint8_t entry[kTimerEntrySize];
        InitTimerEntry(entry);
        SetTimerTimeAndLevel(entry, d.Time + static_cast<uint32_t>(w[16]), d.PartyLevel);
        entry[4] = TT_CHAMPION_SHIELD;
        entry[5] = static_cast<uint8_t>(c);
        WriteLE16(entry + 6, static_cast<uint16_t>(w[15]));
        AddTimer(entry);
        ch->flags |= 0x1000;
    }
    SetCurrentMana(ch, Clamp(0, ch->mana + w[17], 900));
    const int32_t h = ch->hp + w[18];
    // A script can make the change negative, so a meal may kill. The code carries on afterwards,
    // since the pointer is still hidden and the object still has to be dealt with.
    if (h <= 0) {
        KillChampion(c);
    } else {
        SetCurrentHP(ch, h);
        const int32_t draws = Clamp(0, w[19], kMostWoundDraws);
        if (draws > 0 && ch->wounds != 0) {
            // A draw can only clear wound bits, not add them. If the asked draws cleared none, up
            // to nine more follow until one does.
            const uint16_t before = ch->wounds;
            for (int n = 0; n < draws; ++n)
                ch->wounds = static_cast<uint16_t>(ch->wounds & (Random24() & 0xFFFF));
            for (int pass = 0; pass < 9 && ch->wounds == before; ++pass)
                ch->wounds = static_cast<uint16_t>(ch->wounds & (Random24() & 0xFFFF));
        }
    }
    ch->flags |= 0x2200;
    ch->water = static_cast<int16_t>(Clamp(-1023, ch->water + w[6], 2048));
    ch->food = static_cast<int16_t>(Clamp(-1023, ch->food + w[5], 2048));
    if (ch->stamina > ch->maxStamina) SetCurrentStamina(ch, ch->maxStamina);
    if (ch->hp > ch->maxHP) SetCurrentHP(ch, ch->maxHP);
    if (w[22] != 0) {
        // The effects are already applied at this point; only the sound and the removal of the
        // object wait for the chewing.
        Work.chews = 0;
        ChewStep(206, kEatOrDrinkChewOpen);
        return;
    }
    AfterChewing(false);
}

void EatOrDrinkEntry(const FrameWord*) {
    EatOrDrink();
}

}  // namespace

void InitConsumptionRecord(int32_t* r) {
    for (int i = 0; i < kConsumptionWords; ++i) r[i] = 0;
    // These words start at -1 because 0 is a real value for some of them, such as the champion
    // index or the sound.
    r[1] = r[2] = r[3] = r[4] = r[7] = r[8] = r[23] = r[24] = -1;
}

void AdjustAttribute(Champion* c, int32_t attribute, int32_t delta) {
    if (delta == 0 || attribute < 1 || attribute > 6) return;
    const int current = GetAttributeCurrent(c, attribute);
    int change;
    if (delta > 0) {
        int r = delta;
        // Gains shrink when the attribute is already high: 12 becomes 7 above 120 and 4 above 150.
        // The result is then held to a ceiling of 170.
        if (current > 120) {
            r = delta / 2;
            if (current > 150) r /= 2;
            r += 1;
        }
        change = 170 - current < r ? 170 - current : r;
    } else {
        // A loss stops at the minimum: 40 with a minimum of 30 and a delta of -20 falls by only
        // 10.
        const int low = GetAttributeMinimum(c, attribute) - current;
        change = low > delta ? low : delta;
    }
    AddAttributeCurrent(c, attribute, change);
}

void EatOrDrink() {
    switch (Work.state) {
        case kEatOrDrinkChewOpen:
            ChewStep(205, kEatOrDrinkChewBack);
            return;
        case kEatOrDrinkChewBack:
            // The pictures run 206, 205, 206, 205, with a wait of 8 blanks after each, and the
            // second arrival here ends the meal.
            if (++Work.chews >= 2) {
                AfterChewing(true);
                return;
            }
            ChewStep(206, kEatOrDrinkChewOpen);
            return;
        case kEatOrDrinkStart:
        default:
            Start();
            return;
    }
}

void BindEatingRoutines() {
    // Drops the state of a meal left half done, so the first call after binding begins at Start.
    Work = EatingWork{};
    BindRoutine(kEatOrDrinkRoutine, EatOrDrinkEntry);
}
