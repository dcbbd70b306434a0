/*
 * Runs the screen area where a champion's attack is chosen, carried out and its damage shown. A
 * click on a hand icon builds a menu from the action set of the object held; a click on an option
 * flashes it, runs the attack and sets d.TickDue from the result. A routine that needs another one
 * stores its state in Work, requests the call and returns; the engine later enters it again from
 * the top, where the state selects the continuation. d.ActionChampion is one-based, with 0 for no
 * open menu, and d.ActionAreaDirty asks the refresh task to redraw.
 */
#include "game/action_area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/combat.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "game/status_boxes.h"
#include "render/graphic_cache.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

namespace {

constexpr int kScreenBytesPerRow = 160;
constexpr int kMenuGraphic = 10;
constexpr int kDamageGraphic = 14;
constexpr int kEmptyHandActionSet = 2;
// The caller codes that the pointer's hide log notes.
constexpr int32_t kActionAreaHideCode = 68;
constexpr int32_t kDamageHideCode = 87;

// Backs the pointer that GetAttackOptionName returns, so a hooked name lasts only until the next
// hooked name overwrites it.
char HookText[80];

enum ActionMenuClickState : int32_t {
    kActionMenuClickStart = 0,
    kActionMenuClickAfterCloseFlash = 1,
    kActionMenuClickAfterOptionFlash = 2,
    kActionMenuClickAfterClose = 3,
    kActionMenuClickAfterOption = 4,
};
enum PerformActionState : int32_t {
    kPerformActionStart = 0,
    kPerformActionAfterAttack = 1,
};
enum RefreshChampionsState : int32_t {
    kRefreshChampionsStart = 0,
    kRefreshChampionsAfterDamage = 1,
};
enum DisplayAttackDamageState : int32_t {
    kDisplayAttackDamageStart = 0,
    kDisplayAttackDamageAfterWait = 1,
};
// Holds what must survive between two entries of a routine, since locals are gone by then. There
// is one state per routine, so starting a routine again before it has finished would be taken for
// its continuation.
struct ActionAreaWork {
    int32_t clickState = kActionMenuClickStart;
    int32_t clickCommand = 0;
    int32_t performState = kPerformActionStart;
    int32_t performType = 0;
    int32_t refreshState = kRefreshChampionsStart;
    int32_t damageState = kDisplayAttackDamageStart;
};
ActionAreaWork Work;

uint8_t* Screen() {
    return GetScreenBitmap();
}

void FillScreenRect(const int16_t* rect, uint16_t colour) {
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(Screen(), rect, colour, kScreenBytesPerRow);
}

// Rectangle n (0..5) of graphics item 560.
const int16_t* Item560Rect(int n) {
    return reinterpret_cast<const int16_t*>(d.Item560 + kItem560Rectangles + 8 * n);
}

// A set is eight bytes: bytes 0 to 2 are attack types, with 255 for an unused second or third
// option, and bytes 4 and 5 are the requirements of those two options.
const uint8_t* ActionSet(int32_t set) {
    if (set < 0 || set >= kActionSetCount) return nullptr;
    return d.Item560 + kItem560ActionSets + 8 * set;
}

// An object without a usable info entry gives set 0, which ShowActionMenu treats as having no
// menu.
int32_t ActionSetOf(RN object) {
    if (object == RNnul) return kEmptyHandActionSet;
    const int info = GetObjectInfoIndex(object);
    if (info < 0 || info >= kObjectInfoEntries) return 0;
    return DatabaseGameTables.objectInfo[kObjectInfoEntryBytes * info + 3];
}

const char* AttackName(int32_t type) {
    return type == 255 ? "" : GetListString(type);
}

}  // namespace

// Answers false only when the object in the hand has a charge field that reads zero. An empty
// hand, a missing record or another record type gives true, so nothing is withheld for lack of
// charges.
bool ActionHandHasCharges() {
    if (d.ActionChampion < 1 || d.ActionChampion > d.ChampionCount) return true;
    const RN hand = ChampionAt(d.ActionChampion - 1)->slots[1];
    const uint8_t* record = hand == RNnul ? nullptr : RecordOfRN(hand);
    if (record == nullptr) return true;
    const uint16_t w = RecordWord(record, 1);
    switch (GetRecordType(hand)) {
        // The charge field sits at a different place in each type's word. For type 5, a word of
        // 0x0C00 shifted right by 10 gives 3 charges.
        case 5:
            return ((w >> 10) & 15) != 0;
        case 6:
            return ((w >> 9) & 15) != 0;
        case 10:
            return ((w >> 14) & 3) != 0;
        default:
            return true;
    }
}

// Needs d.ActionChampion set beforehand, as both the mastery and the charge test use it. The first
// option is taken unconditionally; the others are appended without gaps, so if the second is
// refused the third moves to position 1 and the count is 2.
void BuildActionList(int32_t set) {
    const uint8_t* s = ActionSet(set);
    const int32_t champion = d.ActionChampion - 1;
    int count = 0;
    for (int k = 0; k < 3; ++k) d.ActionList[k] = 255;
    if (s == nullptr) {
        d.ActionCount = 0;
        return;
    }
    d.ActionList[0] = s[0];
    count = 1;
    for (int i = 1; i <= 2; ++i) {
        if (s[i] == 255) continue;
        const uint8_t level = s[i + 3];
        // The top bit asks for charges and the low seven bits give the least mastery: 0x83 needs a
        // charged object and mastery 3.
        if ((level & 0x80) != 0 && !ActionHandHasCharges()) continue;
        if (DetermineMastery(champion, AttackTableValue(kAttackSkill, s[i])) < (level & 0x7F))
            continue;
        d.ActionList[count++] = s[i];
    }
    d.ActionCount = static_cast<int16_t>(count);
}

void ShowActionMenu(int32_t champion) {
    if (champion < 0 || champion >= d.ChampionCount) return;
    Champion* c = ChampionAt(champion);
    if ((c->flags & 0x0008) != 0 || c->hp == 0) return;
    const int32_t set = ActionSetOf(c->slots[1]);
    // All refusals come before the first change of state, so a click on a champion who cannot act
    // leaves the area as it was.
    if (set == 0 || ActionSet(set) == nullptr) return;
    d.ActionChampion = static_cast<int16_t>(champion + 1);
    BuildActionList(set);
    d.ShowActionIcons = 0;
    c->flags |= 0x8000;
    DrawChampionState(champion);
    DrawAttackOptions();
}

// Returns 1 if a menu was open and 0 if not, which RefreshChampionsTask relies on. The area itself
// is only marked dirty here, not redrawn.
int32_t CloseActionMenu() {
    if (d.ActionChampion == 0) return 0;
    const int32_t champion = d.ActionChampion - 1;
    if (champion < d.ChampionCount) {
        ChampionAt(champion)->flags |= 0x8000;
        DrawChampionState(champion);
    }
    d.ActionChampion = 0;
    d.ActionAreaDirty = 1;
    return 1;
}

const char* GetAttackOptionName(const char* defaultName, int32_t champion, int32_t position,
                                int32_t optionCount) {
    const int32_t option = position >= 0 && position < 3 ? d.ActionList[position] : 255;
    // The third word starts at -1 and an unused option, 255, is passed as -1.
    const int32_t hookWords[kAttackOptionHookWords] = {champion, position, -1, optionCount,
                                                       static_cast<int8_t>(option)};
    if (!CallAttackOptionNameHook(hookWords)) return defaultName;
    const DSAParameterBlock* block = CurrentDSAParameters;
    // The hook answers with the number of a text in the keyed store; a number outside 0 to 65535,
    // or one without a record, keeps the default name.
    const int32_t n = block->values[2];
    if (n < 0 || n > 65535) return defaultName;
    uint8_t* data = nullptr;
    const int words =
        FindKeyedRecord(&KeyedStore, kAttackNameTextKey + static_cast<uint32_t>(n), &data);
    if (words < 1 || data == nullptr) return defaultName;
    // Records are counted in four-byte words. One byte stays free for the terminator, so a text of
    // 20 words is cut from 80 to 79 bytes.
    const size_t bytes = std::min<size_t>(static_cast<size_t>(words) * 4, sizeof HookText - 1);
    std::memcpy(HookText, data, bytes);
    HookText[bytes] = 0;
    return HookText;
}

void DrawAttackOptions() {
    HideMouseCursor(kActionAreaHideCode);
    FillScreenRect(kActionAreaRect, 0);
    if (d.ShowActionIcons) {
        for (int i = 0; i < d.ChampionCount && i < 4; ++i) DrawActionHandIcon(i);
    } else if (d.ActionChampion > 0 && d.ActionChampion <= d.ChampionCount) {
        int n = 3;
        const int16_t* panel = Item560Rect(5);
        // The second test must come last, because it overrides the first: with one option both
        // positions hold 255, and panel 3 with n = 1 wins. This depends on the list having no
        // gaps.
        if (d.ActionList[2] == 255) panel = Item560Rect(4), n = 2;
        if (d.ActionList[1] == 255) panel = Item560Rect(3), n = 1;
        if (HasImageGraphic(kMenuGraphic)) BlitToScreen(GetGraphic(kMenuGraphic), panel, 48, -1);
        const Champion* c = ChampionAt(d.ActionChampion - 1);
        // The ninth byte stays zero and ends a name that fills all eight characters.
        char name[9] = {};
        std::memcpy(name, c->name, 8);
        PaintPaddedText(Screen(), kScreenBytesPerRow, 235, 83, 0, 4, name, 7);
        for (int i = 0; i < 3; ++i) {
            const char* text = AttackName(d.ActionList[i]);
            if (i < n) text = GetAttackOptionName(text, d.ActionChampion - 1, i, n);
            PaintPaddedText(Screen(), kScreenBytesPerRow, 241, 93 + 12 * i, 4, 0, text, 12);
        }
    }
    d.ActionAreaDirty = 0;
    ShowMouseCursor();
}

// Entered once for the click and again after each routine it calls; x and y matter only on the
// first entry.
void ActionMenuClick(int32_t x, int32_t y) {
    switch (Work.clickState) {
        case kActionMenuClickAfterCloseFlash:
            Work.clickState = kActionMenuClickAfterClose;
            CallRoutine1(kPerformActionRoutine, -1);
            return;
        case kActionMenuClickAfterOptionFlash:
            Work.clickState = kActionMenuClickAfterOption;
            // Commands 113 to 115 become list positions 0 to 2.
            CallRoutine1(kPerformActionRoutine, Work.clickCommand - 113);
            return;
        case kActionMenuClickAfterOption:
            d.TickDue = static_cast<int16_t>(ResultInt() != 0);
            Work.clickState = kActionMenuClickStart;
            ReturnFromRoutine();
            return;
        case kActionMenuClickAfterClose:
            Work.clickState = kActionMenuClickStart;
            ReturnFromRoutine();
            return;
        default:
            break;
    }
    Work.clickState = kActionMenuClickStart;
    if (d.ActionChampion != 0) {
        const int command = ZoneLookup(d.Item561 + kItem561ActionMenuZones, x, y, 2);
        if (command == 112) {
            Work.clickState = kActionMenuClickAfterCloseFlash;
            CallRoutine4(kFlashButtonRoutine, 285, 319, 77, 83);
            return;
        }
        // The count check rejects rows without an option: with two options, command 115 gives 3
        // and is ignored.
        if (command >= 113 && command <= 115 && command - 112 <= d.ActionCount) {
            Work.clickCommand = command;
            const int k = command - 113;
            Work.clickState = kActionMenuClickAfterOptionFlash;
            // Rows are 12 pixels apart, as in DrawAttackOptions; the second option flashes from 98
            // to 108.
            CallRoutine4(kFlashButtonRoutine, 234, 318, 86 + 12 * k, 96 + 12 * k);
            return;
        }
    } else if (d.ShowActionIcons) {
        const int command = ZoneLookup(d.Item561 + kItem561ActionIconZones, x, y, 2);
        if (command >= 116 && command - 116 < d.ChampionCount) ShowActionMenu(command - 116);
    }
    ReturnFromRoutine();
}

// Takes a list position from 0 to 2, or -1 to close the menu. The menu stays open during the
// attack, because the second entry finds the champion through d.ActionChampion; if that was
// cleared meanwhile, the index is -1 and no action is stored.
void PerformAction(int32_t p) {
    if (Work.performState == kPerformActionAfterAttack) {
        const int32_t result = ResultInt();
        const int32_t champion = d.ActionChampion - 1;
        if (champion >= 0 && champion < 4)
            ChampionAt(champion)->action = static_cast<uint8_t>(Work.performType);
        CloseActionMenu();
        Work.performState = kPerformActionStart;
        ReturnInt(result);
        return;
    }
    // Every answer goes through the same result slot: 0 when nothing was done.
    if (d.ActionChampion == 0 || d.ActionChampion > d.ChampionCount || p < -1 || p > 2 ||
        (p >= 0 && d.ActionList[p] == 255)) {
        ReturnInt(0);
        return;
    }
    if (p == -1) {
        CloseActionMenu();
        ReturnInt(-1);
        return;
    }
    const int32_t champion = d.ActionChampion - 1;
    const int32_t type = d.ActionList[p];
    Champion* c = ChampionAt(champion);
    c->word64 = static_cast<int16_t>(AttackTableValue(kAttackDefense, type));
    c->flags |= 0x0100;
    Work.performType = type;
    Work.performState = kPerformActionAfterAttack;
    CallRoutine2(kChampionAttackRoutine, champion, type);
}

void RefreshChampionsTask() {
    if (Work.refreshState == kRefreshChampionsAfterDamage) {
        // The damage display leaves d.ActionAreaDirty set, so with the value cleared the next
        // refresh brings the icons back.
        d.Word20264 = 0;
        Work.refreshState = kRefreshChampionsStart;
        ReturnFromRoutine();
        return;
    }
    if (d.ChampionCount == 0) {
        ReturnFromRoutine();
        return;
    }
    if (d.PartySleeping || d.MirrorCandidate) {
        // The call comes first in the condition so that an open menu is closed in either case. The
        // task goes on to redraw only when there is a mirror candidate and no menu had to be
        // closed.
        if (CloseActionMenu() || d.MirrorCandidate == 0) {
            ReturnFromRoutine();
            return;
        }
    } else {
        for (int n = 0; n < d.ChampionCount && n < 4; ++n) {
            Champion* c = ChampionAt(n);
            // Turns a champion back to the stored direction, except the leader and the one whose
            // menu is open. The turned mark is cleared for all of them, those two included.
            if (n != d.LeaderIndex && n + 1 != d.ActionChampion && c->turned &&
                c->facing != c->turnToDirection) {
                c->facing = static_cast<uint8_t>(c->turnToDirection & 3);
                c->flags |= 0x0400;
                DrawChampionState(n);
            }
            c->turned = 0;
        }
    }
    // An open menu has priority over waiting damage, and damage over the icons.
    if (d.ActionAreaDirty) {
        if (d.ActionChampion != 0) {
            d.ShowActionIcons = 0;
            if (d.ActionChampion <= d.ChampionCount) {
                ChampionAt(d.ActionChampion - 1)->flags |= 0x8000;
                DrawChampionState(d.ActionChampion - 1);
            }
            DrawAttackOptions();
        } else if (d.Word20264 != 0) {
            Work.refreshState = kRefreshChampionsAfterDamage;
            CallRoutine1(kDisplayAttackDamageRoutine, d.Word20264);
            return;
        } else {
            d.ShowActionIcons = 1;
            DrawAttackOptions();
        }
    }
    ReturnFromRoutine();
}

// Draws the result, then waits 15 vertical blanks with the pointer still hidden; the second entry
// shows it again. Negative values are messages: -1 for out of reach, any other for missing
// ammunition.
void DisplayAttackDamage(int32_t v) {
    if (Work.damageState == kDisplayAttackDamageAfterWait) {
        ShowMouseCursor();
        Work.damageState = kDisplayAttackDamageStart;
        ReturnFromRoutine();
        return;
    }
    HideMouseCursor(kDamageHideCode);
    FillScreenRect(kActionAreaRect, 0);
    if (v < 0) {
        if (v == -1)
            PaintStringOnScreen(242, 100, 4, 0, "CAN'T REACH", 1);
        else
            PaintStringOnScreen(248, 100, 4, 0, "NEED AMMO", 1);
    } else {
        const bool picture = HasImageGraphic(kDamageGraphic);
        // The picture grows with the damage: up to 15 it is 42 pixels wide, from 16 to 40 it is
        // 64, and above 40 it is drawn unscaled.
        if (v > 40) {
            if (picture) BlitToScreen(GetGraphic(kDamageGraphic), Item560Rect(5), 48, -1);
        } else if (picture) {
            const bool medium = v >= 16;
            const int32_t k = medium ? 2 : 3;
            const int32_t width = medium ? 64 : 42;
            // A result of 0 means the slot has yet to be filled; otherwise the picture scaled
            // earlier is used again.
            const bool fresh = EnsureExpandedGraphic(k) == 0;
            uint8_t* scaled = GetExpandedGraphic(k);
            // Scaling is skipped unless the slot holds 37 rows of whole 16-pixel groups at 8 bytes
            // each: width 42 takes 3 groups, 24 bytes a row and 888 in all.
            if (fresh && !ProgramStopping() &&
                GetExpandedGraphicBytes(k) >= ((width + 15) / 16) * 8 * 37) {
                ScaleBitmap(GetGraphic(kDamageGraphic), scaled, 96, 45, width, 37,
                            d.Item560 + kItem560IconRemap);
            }
            if (!ProgramStopping())
                BlitToScreen(scaled, Item560Rect(medium ? 2 : 1), medium ? 32 : 24, -1);
        }
        char digits[8];
        // The cap keeps the number to five digits, which fit the buffer with their terminator.
        std::snprintf(digits, sizeof digits, "%d", v > 99999 ? 99999 : v);
        const int n = static_cast<int>(std::strlen(digits));
        // Moving left 3 pixels per digit keeps the number centred: one digit starts at 271, three
        // at 265.
        PaintStringOnScreen(274 - 3 * n, 100, 4, 0, digits, 0);
    }
    Work.damageState = kDisplayAttackDamageAfterWait;
    CallRoutine1(kWaitVerticalBlanksRoutine, 15);
}

namespace {
void ActionMenuClickEntry(const FrameWord* args) {
    ActionMenuClick(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]));
}
void PerformActionEntry(const FrameWord* args) {
    PerformAction(static_cast<int32_t>(args[0]));
}
void RefreshChampionsTaskEntry(const FrameWord*) {
    RefreshChampionsTask();
}
void DisplayAttackDamageEntry(const FrameWord* args) {
    DisplayAttackDamage(static_cast<int32_t>(args[0]));
}
}  // namespace

void BindActionAreaRoutines() {
    // Clearing the states stops a routine that was cut off halfway from resuming at an old
    // continuation.
    Work = ActionAreaWork{};
    BindRoutine(kActionMenuClickRoutine, ActionMenuClickEntry);
    BindRoutine(kPerformActionRoutine, PerformActionEntry);
    BindRoutine(kRefreshChampionsTaskRoutine, RefreshChampionsTaskEntry);
    BindRoutine(kDisplayAttackDamageRoutine, DisplayAttackDamageEntry);
}
