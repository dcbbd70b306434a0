// Mirrors, name entry and the taps on the champion bars and the inventory's lower panel; the
// view of the sleeping party.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Mouse-zone lists of graphics item 561.
constexpr int kItem561MirrorPanelZones = 564;  // 160 resurrect, 161 reincarnate, 162 cancel
constexpr int kItem561ChestPanelZones = 612;   // 20 + slot box
constexpr int kItem561ChampionBarZones = 720;  // 16..19 leader, 20..27 hand boxes
// Interface-table bytes of graphics item 562.
constexpr int kItem562KeyboardCharacters = 407;  // + 1..5: the keys after "Z"
constexpr int kItem562NameCursorText = 416;
constexpr int kItem562PanelRect5 = 904;
constexpr int kItem562FormationRectangles = 376;

// The mirror's three choices.
constexpr int32_t kMirrorResurrect = 160;
constexpr int32_t kMirrorReincarnate = 161;
constexpr int32_t kMirrorCancel = 162;

// Routine 58: a tap at (x, y) in the inventory's lower panel (command 81).
void ClickPanel(int32_t x, int32_t y);
// Routine 61: the mirror choice `command` for the candidate.
void ConcludeMirrorChoice(int32_t command);
// Routine 59: the on-screen keyboard that types the name and title of `champion`.
void EnterChampionName(Champion* champion);
// A tap at (x, y) on champion bar `championIndex`.
void ClickChampionBar(int32_t championIndex, int32_t x, int32_t y);
// The message of a portrait actuator to square (x, y) of `level`.
void SendPortraitActuatorMessage(RN actuator, int32_t level, int32_t x, int32_t y);
// The view of the sleeping party.
void DrawWakeUpView();
// Binds routines 58, 59 and 61.
void BindMirrorRoutines();
// Tests: the three routines at their first step.
void ResetMirrors();
// The key of a tap on the name-entry keyboard at screen point (x, y): 0 for a gap or a tap
// outside the keys, 13 for Enter, else a character code.
int32_t NameKeyboardKey(int32_t x, int32_t y);
// Reincarnation of the candidate: skills cleared, attributes and statistics scaled down (unless
// KXRules), twelve random attribute points.
void ReincarnateChampion(Champion* champion);
