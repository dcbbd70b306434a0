// The rune panel and spell casting: the spell caster, its tabs, and the panels redrawn with it.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Redraws the champion panels, the action area and the spell area.
void RedrawPanels();
// Decodes graphic 11 (the rune panel templates) at the start of play.
void LoadGraphic11();
// Draws the spell area's tabs with `champion` as the caster.
void DrawSpellCasterTabs(int32_t champion);
// Makes the champion (or nobody, -1) the spell caster.
void SelectSpellCaster(int32_t champion);
// Queues a magic-light timer (type 70) due after `delay` ticks at the party's level with the
// signed light-table index `value`, and recomputes the light level.
void QueueLightTimer(int32_t value, int32_t delay);

// Tables of graphics item 560 (docs/decisions.md): 25 spell definitions of 8 bytes (rune value,
// difficulty, skill, and the word of kind, subtype and delay), the six power multipliers and
// the 24 rune costs (symbol k at position n: entry 6n + k).
constexpr int kItem560SpellDefinitions = 1026;
constexpr int kSpellDefinitionCount = 25;
constexpr int kItem560PowerMultipliers = 1226;
constexpr int kItem560RuneCosts = 1232;
// The rune panel: its screen rectangle and its zone list (commands 101-108) and the flash
// rectangles of commands 101-107 in item 561.
constexpr int16_t kRunePanelRect[4] = {233, 319, 42, 73};
constexpr int kItem561RunePanelZones = 876;
constexpr int kItem561RuneFlashRects = 2052;
// The 14 words of a spell request (see BuildSpellRequest).
constexpr int kSpellRequestWords = 14;
// Answers of the core: cast, failed, needs a flask (the runes stay).
constexpr int32_t kSpellCast = 1;
constexpr int32_t kSpellFailed = 0;
constexpr int32_t kSpellNeedsFlask = 3;

// The definition for a rune string (runes 96.., zero-ended, at most four), or null.
const uint8_t* FindSpellDefinition(const uint8_t* runes);
// The request of the caster's runes.
void BuildSpellRequest(int32_t caster, int32_t* request);
// Runs the designer's spell filter on the request (when the dungeon has one).
void RunSpellFilter(int32_t* request);
// Casts: 1 cast, 0 failed, 3 needs an empty flask.
int32_t CastSpellCore(int32_t caster, int32_t* request);
// The cast button: the core's answer with 3 turned into 0; the runes are cleared unless 3.
int32_t CastSpell();
// The cast words of the scripts: the 14 words after the current block's count as a request.
void CastSpellForDSA(int32_t useFilter);
// Adds rune symbol k (0..5) of the caster's next position, paying its mana.
void AddRune(int32_t k);
// Takes the caster's last rune away (the mana is not given back).
void RemoveLastRune();
// A potion flask (potion kind 20) in the champion's hands, or RNnul.
RN FindEmptyFlask(int32_t champion);
// Drawing of the rune panel.
void PrepareRunePanelRow(int32_t mode);
void DrawRuneSymbols(int32_t row);
void DrawEnteredRunes(const Champion* champion);
// Prints an outcome text, '%' standing for the caster's name.
void PrintCasterMessage(const char* text, int32_t caster);
// kind 0 practice (with the skill's class), 1 meaningless, 10 flask.
void PrintSpellFailure(int32_t champion, int32_t kind, int32_t skill);
// Routines 64 (a tap in the rune panel) and 8 (a rune-panel command 101..108).
void SpellPanelClick(int32_t x, int32_t y);
void RunSpellPanelCommand(int32_t command);
void BindSpellRoutines();
