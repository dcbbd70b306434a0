// The action area: each champion's action icon, the action menu of one champion with the
// attacks that the object in its action hand offers, the chosen action, and the damage shown
// after a blow.
#pragma once

#include <cstdint>

// The action area of the screen (x1, x2, y1, y2, inclusive).
constexpr int16_t kActionAreaRect[4] = {233, 319, 77, 121};
// Mouse-zone lists of graphics item 561 (docs/decisions.md): the open menu's close box and
// options (commands 112-115) and the champions' action icons (commands 116-119).
constexpr int kItem561ActionMenuZones = 984;
constexpr int kItem561ActionIconZones = 1044;
// Keyed record of the attack-option name hook; the texts it names are keyed 0x0A000000 + n.
constexpr uint32_t kAttackNameHookKey = 0x0300000Au;
constexpr uint32_t kAttackNameTextKey = 0x0A000000u;

// Opens the action menu of champion 0..3 (nothing for a busy or dead champion or an object
// without actions).
void ShowActionMenu(int32_t champion);
// Fills ActionList and ActionCount from action set `actionSet` for the ActionChampion.
void BuildActionList(int32_t actionSet);
// Whether the object in the ActionChampion's action hand has charges (other objects count as
// having them).
bool ActionHandHasCharges();
// Closes an open action menu; answers 1 when one was open, else 0.
int32_t CloseActionMenu();
// Draws the action area: the champions' action icons, or the open menu.
void DrawAttackOptions();
// The text shown for option `position` of `optionCount` (the hook's text, else defaultName).
const char* GetAttackOptionName(const char* defaultName, int32_t champion, int32_t position,
                                int32_t optionCount);

// Routines 68 (a tap in the action area), 86 (an option performed, -1 closes), 83 (the
// per-tick champion refresh) and 87 (the damage shown).
void ActionMenuClick(int32_t x, int32_t y);
void PerformAction(int32_t position);
void RefreshChampionsTask();
void DisplayAttackDamage(int32_t value);
void BindActionAreaRoutines();
