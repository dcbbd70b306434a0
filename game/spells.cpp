/*
 * Turns taps on the rune panel into entered runes, paid for in mana, and a finished sequence into
 * a spell's effect. A tap goes from SpellPanelClick through the routine dispatcher to
 * RunSpellPanelCommand, which adds a rune, removes one or calls CastSpell. CastSpell packs the
 * cast into a request of words, lets a script filter change it and hands it to CastSpellCore;
 * scripts reach the same core through CastSpellForDSA. The steps share d.SpellCasterIndex, the
 * champion's runes and the resume states in Work. BindSpellRoutines must run before taps are
 * dispatched, and LoadGraphic11 before the panel rows are drawn with their background.
 */
#include "game/spells.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/action_area.h"
#include "game/action_families.h"
#include "game/champion_condition.h"
#include "game/champion_update.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/main_step.h"
#include "game/message_area.h"
#include "game/mirrors.h"
#include "game/possessions.h"
#include "game/skills.h"
#include "game/status_boxes.h"
#include "mechanics/mechanics.h"
#include "mechanics/timed_events.h"
#include "render/graphic_cache.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/display_modes.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

// While the party sleeps just the wake-up view and its palette are set up, and the panels are left
// alone.
void RedrawPanels() {
    if (d.PartySleeping) {
        DrawWakeUpView();
        RequestPalette(0);
        return;
    }
    const int caster = d.SpellCasterIndex;
    // SelectSpellCaster returns at once for the caster already shown, so the index is cleared
    // first to force a full redraw, panel picture included. A caster who is dead by now is refused
    // there and the index stays -1.
    d.SpellCasterIndex = -1;
    SelectSpellCaster(caster);
    if (d.ActionChampion == 0) d.ShowActionIcons = 1;
    DrawAttackOptions();
    if (d.InventoryChampion != 0) {
        const int champion = d.InventoryChampion - 1;
        // InventoryChampion is one-based with 0 for none. It is cleared before the call so that
        // ShowHideInventory starts from a state with no inventory open.
        d.InventoryChampion = 0;
        DisplayMode = kDisplayModePlay;
        ShowHideInventory(champion);
    } else {
        PrepareViewportBackground();
        DrawPanelGraphic13();
    }
    UpdatePointerForHand();
}
// Queues a type 70 timer and recomputes the light at once, so callers change MagicLight before
// calling. The value may be negative: its low 16 bits are stored and keep the sign for a signed
// reader.
void QueueLightTimer(int32_t value, int32_t delay) {
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + static_cast<uint32_t>(delay), d.PartyLevel);
    entry[4] = 70;
    entry[5] = 0;
    WriteLE16(entry + 6, static_cast<uint16_t>(value));
    AddTimer(entry);
    ComputeLightLevel();
}

namespace {

// A row is 48 bytes for 96 pixels, which is 4 bits a pixel. The template's 36 lines are three rows
// of 12 lines, and the work bitmap holds one such row of 576 bytes.
constexpr int kTemplateByteWidth = 48;
constexpr int kTemplateLines = 36;
constexpr int kRowBitmapBytes = kTemplateByteWidth * 12;
constexpr int kRunePanelGraphic = 9;
constexpr int kRuneTemplateGraphic = 11;
constexpr int32_t kRunesHideCode = 64;

uint8_t RunePanelTemplates[kTemplateByteWidth * kTemplateLines];
// Holds one row at a time, so a prepared row must be copied to the screen before the next is
// prepared.
uint8_t RunePanelWorkBitmap[kRowBitmapBytes];

// Points at which RunSpellPanelCommand resumes. A cast goes from start to the cast flash and back;
// a rune or a removal goes from start to the flash, then the vertical blank, then back.
enum SpellPanelCommandState : int32_t {
    kSpellCommandStart = 0,
    kSpellCommandAfterCastFlash = 1,
    kSpellCommandAfterRuneVBL = 3,
    kSpellCommandAfterRuneFlash = 5,
};
// SpellPanelClick: the tap is done once the command it started has returned.
enum SpellPanelClickState : int32_t {
    kSpellPanelClickStart = 0,
    kSpellPanelClickAfterCommand = 1,
};
// What must outlive a return to the dispatcher: a routine that calls another one returns and is
// entered again later, when its locals are gone. Both states must be back at start before a
// routine finishes, or the next tap would be taken for a resumption.
struct SpellWork {
    int32_t clickState = kSpellPanelClickStart;
    int32_t commandState = kSpellCommandStart;
    int32_t command = 0;
};
SpellWork Work;

// Answers null when no caster is chosen (-1) or the index lies outside the party, so callers test
// the pointer instead of the index.
Champion* Caster() {
    const int c = d.SpellCasterIndex;
    return c >= 0 && c < d.ChampionCount && c < 4 ? ChampionAt(c) : nullptr;
}

// Copies lines 1..11 of the work bitmap to screen lines y .. y + 10 at x 224..319.
void CopyRowToScreen(int32_t y) {
    const int16_t rect[4] = {224, 319, static_cast<int16_t>(y), static_cast<int16_t>(y + 10)};
    d.ByteRectangleMode = 0;
    BlitBitmap(RunePanelWorkBitmap, GetScreenBitmap(), rect, 0, 1, kTemplateByteWidth,
               kScreenRowBytes, -1);
}

// Rune codes are painted as characters of the text font. At most six are copied into the
// zero-filled buffer, so the text is terminated, and a zero rune ends it early.
void PaintRuneText(uint8_t* bitmap, int32_t byteWidth, int32_t x, int32_t y, const uint8_t* runes,
                   int32_t n) {
    char text[8] = {};
    for (int i = 0; i < n && i < 6; ++i) text[i] = static_cast<char>(runes[i]);
    PaintPaddedText(bitmap, byteWidth, x, y, 4, 0, text, static_cast<int32_t>(std::strlen(text)));
}

// Counts up to the first zero rune. The runeCount field cannot serve here because it wraps: with
// four runes entered it is 0, while this answers 4.
int32_t RuneCount(const Champion* c) {
    int n = 0;
    while (n < 4 && c->runes[n] != 0) ++n;
    return n;
}

// A definition is 8 bytes: the packed runes in bytes 0..3, the difficulty in byte 4, the skill in
// byte 5, and a word at 6 with the kind in bits 0..3, the subtype in bits 4..9 and the action
// delay in bits 10..15.
const uint8_t* SpellDefinition(int i) {
    return d.Item560 + kItem560SpellDefinitions + 8 * i;
}

// A timer of the party's level after `delay` ticks, byte 5 zero, word 6 `value`.
void QueueSpellTimer(uint8_t type, int32_t delay, int32_t value) {
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + static_cast<uint32_t>(delay), d.PartyLevel);
    entry[4] = type;
    entry[5] = 0;
    WriteLE16(entry + 6, static_cast<uint16_t>(value));
    AddTimer(entry);
}

// An index outside the table's 16 entries gives no light. The spells here reach at most 13, from 2
// * 6 + 1.
int16_t LightAmount(int32_t index) {
    if (index < 0 || index > 15) return 0;
    return static_cast<int16_t>(ReadLE16(d.Item562 + kMagicLightTableOffset + 2 * index));
}

}  // namespace

void LoadGraphic11() {
    // Zeroed first, so a missing or short graphic leaves blank rows instead of old contents; the
    // copy is also cut to the buffer's size.
    std::memset(RunePanelTemplates, 0, sizeof RunePanelTemplates);
    if (!HasImageGraphic(kRuneTemplateGraphic)) return;
    const uint8_t* g = GetGraphic(kRuneTemplateGraphic);
    const int32_t bytes = GetGraphicBitmapBytes(kRuneTemplateGraphic);
    if (g != nullptr && bytes > 0)
        std::memcpy(RunePanelTemplates, g,
                    static_cast<size_t>(std::min<int32_t>(bytes, sizeof RunePanelTemplates)));
}

void PrepareRunePanelRow(int32_t mode) {
    const Champion* c = Caster();
    if (c == nullptr) return;
    const int line = mode == 2 ? 12 : 24;
    std::memcpy(RunePanelWorkBitmap, RunePanelTemplates + kTemplateByteWidth * line,
                kRowBitmapBytes);
    if (mode == 2) {
        // The symbols on offer follow the number of runes entered, six codes to a step. With two
        // runes entered, the fourth symbol is 96 + 6 * 2 + 3 = 111.
        const int r = c->runeCount & 3;
        for (int i = 0; i < 6; ++i) {
            const uint8_t symbol = static_cast<uint8_t>(96 + 6 * r + i);
            PaintRuneText(RunePanelWorkBitmap, kTemplateByteWidth, 15 + 14 * i, 8, &symbol, 1);
        }
    } else {
        for (int i = 0; i < 4 && c->runes[i] != 0; ++i)
            PaintRuneText(RunePanelWorkBitmap, kTemplateByteWidth, 17 + 9 * i, 8, &c->runes[i], 1);
    }
}

void DrawRuneSymbols(int32_t row) {
    for (int i = 0; i < 6; ++i) {
        const uint8_t symbol = static_cast<uint8_t>(96 + 6 * (row & 3) + i);
        PaintRuneText(GetScreenBitmap(), kScreenRowBytes, 239 + 14 * i, 58, &symbol, 1);
    }
}

void DrawEnteredRunes(const Champion* c) {
    for (int i = 0; i < 4; ++i) {
        // Places past the last rune are painted with a space, which wipes a rune just removed or
        // the rest of a cleared sequence.
        const uint8_t rune = i < RuneCount(c) ? c->runes[i] : ' ';
        PaintRuneText(GetScreenBitmap(), kScreenRowBytes, 241 + 9 * i, 70, &rune, 1);
    }
}

void DrawSpellCasterTabs(int32_t caster) {
    if (caster < 0 || caster > 3) return;
    // Callers other than SelectSpellCaster draw the tabs with the pointer shown (a recruit, a
    // death, a champion leaving): the tabs hide it themselves.
    HideMouseCursor(kRunesHideCode);
    // The item begins with the rectangle of the whole tab strip, which is cleared before the tabs
    // are drawn again.
    const int16_t* tabRect = reinterpret_cast<const int16_t*>(d.Item560);
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(GetScreenBitmap(), tabRect, 0, kScreenRowBytes);
    // Left edges by caster and champion. The caster's tab is 45 pixels wide to hold the name and
    // the others are 12, so the next tab starts 47 or 14 pixels further on: for caster 1 that is
    // 233, 247, 294, 308. A dead champion gets no tab, but its gap stays.
    static const int16_t kLeft[4][4] = {
        {233, 280, 294, 308}, {233, 247, 294, 308}, {233, 247, 261, 308}, {233, 247, 261, 275}};
    for (int n = 0; n < 4 && n < d.ChampionCount; ++n) {
        const int16_t x = kLeft[caster][n];
        if (n == caster) {
            vblFlashButn(x, x + 44, 42, 49);
            // The name field may fill all 8 bytes without a terminator, so it is copied into a
            // zeroed buffer of 9.
            char name[9] = {};
            std::memcpy(name, ChampionAt(n)->name, 8);
            PaintPaddedText(GetScreenBitmap(), kScreenRowBytes, x + 2, 48, 0, 4, name,
                            static_cast<int32_t>(std::strlen(name)));
        } else if (ChampionAt(n)->hp != 0) {
            vblFlashButn(x, x + 11, 42, 48);
        }
    }
    ShowMouseCursor();
}

// Makes champion n the caster and redraws tabs and rows. The present caster, a dead champion and
// an index outside the party are refused without drawing.
void SelectSpellCaster(int32_t n) {
    if (n == d.SpellCasterIndex) return;
    if (n >= 0 && (n >= d.ChampionCount || ChampionAt(n)->hp == 0)) return;
    if (n < -1 || n > 3) return;
    if (n == -1) {
        // Nobody to show while a caster is shown is a state the game never reaches.
        ReportUnreachableCode(112556);
        return;
    }
    HideMouseCursor(kRunesHideCode);
    // The panel's picture is blitted only when it holds every row of the panel's rectangle.
    constexpr int32_t kRunePanelBytes = 48 * (kRunePanelRect[3] - kRunePanelRect[2] + 1);
    // The panel's background is needed just when no caster was shown; a change from one champion
    // to another redraws the tabs and the two rows over it.
    if (d.SpellCasterIndex == -1 && HasImageGraphic(kRunePanelGraphic) &&
        GetGraphicBitmapBytes(kRunePanelGraphic) >= kRunePanelBytes)
        BlitToScreen(GetGraphic(kRunePanelGraphic), kRunePanelRect, 48, -1);
    // Must be set before the rows are prepared, because PrepareRunePanelRow finds its champion
    // through this index.
    d.SpellCasterIndex = static_cast<int16_t>(n);
    PrepareRunePanelRow(2);
    DrawSpellCasterTabs(n);
    CopyRowToScreen(51);
    PrepareRunePanelRow(3);
    CopyRowToScreen(63);
    ShowMouseCursor();
}

// Enters symbol k (0..5) of the current step. Mana is paid now and not at the cast, and with too
// little mana nothing changes.
void AddRune(int32_t k) {
    Champion* c = Caster();
    if (c == nullptr || k < 0 || k > 5) return;
    const int count = c->runeCount & 3;
    int32_t cost = d.Item560[kItem560RuneCosts + 6 * count + k];
    // The first rune sets the power and costs its table value; later ones are scaled in eighths by
    // that power. A table cost of 5 with a multiplier of 12 gives 60 / 8 = 7, rounded down. A
    // first rune outside the six powers counts as 8, which leaves the cost as it is.
    if (count != 0) {
        const int power = c->runes[0] - 96;
        const int multiplier =
            power >= 0 && power < 6 ? d.Item560[kItem560PowerMultipliers + power] : 8;
        cost = cost * multiplier / 8;
    }
    if (c->mana < cost) return;
    AddCurrentMana(c, -cost);
    c->flags |= 0x0100;
    c->runes[count] = static_cast<uint8_t>(96 + 6 * count + k);
    // Ends the sequence after the new rune. This matters when four runes were already entered:
    // runeCount is then 0, the new rune replaces the first, and the zero drops the three old ones
    // behind it.
    if (count + 1 < 4) c->runes[count + 1] = 0;
    c->runeCount = static_cast<uint8_t>((count + 1) % 4);
    HideMouseCursor(kRunesHideCode);
    DrawRuneSymbols(c->runeCount);
    DrawEnteredRunes(c);
    DrawChampionState(d.SpellCasterIndex);
    ShowMouseCursor();
}

// Takes back the last rune; its mana is not returned. The test for an empty sequence is needed
// because runeCount 0 means either no runes or four.
void RemoveLastRune() {
    Champion* c = Caster();
    if (c == nullptr || c->runes[0] == 0) return;
    // Adding 3 modulo 4 steps back by one: 2 becomes 1, and the wrapped 0 of a full sequence
    // becomes 3, the index of the fourth rune.
    c->runeCount = static_cast<uint8_t>((c->runeCount + 3) % 4);
    c->runes[c->runeCount] = 0;
    HideMouseCursor(kRunesHideCode);
    DrawRuneSymbols(c->runeCount);
    DrawEnteredRunes(c);
    ShowMouseCursor();
}

// Needs at least two runes and answers the first match in table order, or null.
const uint8_t* FindSpellDefinition(const uint8_t* runes) {
    int n = 0;
    while (n < 4 && runes[n] != 0) ++n;
    if (n < 2) return nullptr;
    uint32_t v = 0;
    // The first rune goes into the top byte, so runes 97 and 104 give 0x61680000.
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(runes[i]) << (24 - 8 * i);
    for (int i = 0; i < kSpellDefinitionCount; ++i) {
        const uint8_t* def = SpellDefinition(i);
        const uint32_t value = ReadLE32(def);
        // A definition whose top byte is zero leaves the power open: 0x00680000 matches 104 as the
        // second rune at each power. With a top byte set, the power rune must match too.
        if ((value >> 24) != 0 ? v == value : (v & 0xFFFFFF) == value) return def;
    }
    return nullptr;
}

// In the request, -1 means that the core takes its own value. Word 0 is the outcome, 1 the runes,
// 2 the caster, 3 the action delay, 4 the subtype, 5 the party's location, 6 the facing, 7 the
// difficulty, 8 the skill and 9 the kind. The array must hold kSpellRequestWords words.
void BuildSpellRequest(int32_t caster, int32_t* request) {
    for (int i = 0; i < kSpellRequestWords; ++i) request[i] = -1;
    request[0] = 0;
    request[2] = caster;
    request[5] = PackLocation(Location{d.PartyLevel, d.PartyX, d.PartyY, 0});
    request[6] = d.PartyFacing;
    // The runes become a decimal number with a digit 1..6 for each step. Runes 97 and 104 give
    // digits 2 and 3, so the word is 2300; the trailing zeros stand for steps not entered.
    int32_t word = 0;
    if (caster >= 0 && caster < d.ChampionCount && caster < 4) {
        const Champion* c = ChampionAt(caster);
        static const int32_t kPlace[4] = {1000, 100, 10, 1};
        for (int n = 0; n < 4 && c->runes[n] != 0; ++n)
            word += (c->runes[n] - 6 * n - 95) * kPlace[n];
    }
    request[1] = word;
}

namespace {
// Hands the request to the filter's scripts as their parameters; ReadSpellFilter copies all the
// words back, so a script can change the whole request.
void FillSpellFilter(void* data) {
    CurrentDSAParameters->count = kSpellRequestWords;
    std::memcpy(CurrentDSAParameters->values, data, sizeof(int32_t) * kSpellRequestWords);
}
void ReadSpellFilter(void* data) {
    std::memcpy(data, CurrentDSAParameters->values, sizeof(int32_t) * kSpellRequestWords);
}
}  // namespace

// Offers the request to the scripts at the filter's location. The top bit of SpellFilterLocation
// says that a filter is set; without it the request stays as built.
void RunSpellFilter(int32_t* request) {
    const uint32_t location = static_cast<uint32_t>(SpellFilterLocation);
    if ((location & 0x80000000u) == 0) return;
    DSAParameterBlock block{};
    // A cast may itself come from a script that has parameters of its own, so the current block is
    // saved here and put back once the hook has run.
    DSAParameterBlock* const previous = CurrentDSAParameters;
    CurrentDSAParameters = &block;
    const Location where = UnpackLocation(location & 0x7FFFFFFFu);
    RaiseHook(where, 0, false, FillSpellFilter, ReadSpellFilter, request);
    CurrentDSAParameters = previous;
}

// Replaces the first percent sign of the text with the caster's name. The text is passed as an
// argument and never as the format, so the sign is not read as a conversion. A line too long for
// the buffer is cut.
void PrintCasterMessage(const char* text, int32_t caster) {
    char line[160];
    const char* mark = std::strchr(text, '%');
    if (mark == nullptr) {
        std::snprintf(line, sizeof line, "\n%s", text);
    } else {
        char name[9] = {};
        if (caster >= 0 && caster < d.ChampionCount && caster < 4)
            std::memcpy(name, ChampionAt(caster)->name, 8);
        std::snprintf(line, sizeof line, "\n%.*s%s%s", static_cast<int>(mark - text), text, name,
                      mark + 1);
    }
    QueuePrintLine(4, line);
}

void PrintSpellFailure(int32_t champion, int32_t kind, int32_t skill) {
    char name[9] = {};
    if (champion >= 0 && champion < d.ChampionCount && champion < 4)
        std::memcpy(name, ChampionAt(champion)->name, 8);
    char line[160];
    switch (kind) {
        case 0: {
            // Skills 0..3 are the classes themselves and the later ones belong to them in fours:
            // skill 9 gives (9 - 4) / 4 = 1.
            const int cls = skill < 4 ? skill : (skill - 4) / 4;
            const char* className =
                cls >= 0 && cls < 4 && d.ClassNames[cls] ? d.ClassNames[cls] : "";
            std::snprintf(line, sizeof line, "\n%s NEEDS MORE PRACTICE WITH THIS %s SPELL.", name,
                          className);
            break;
        }
        case 1:
            std::snprintf(line, sizeof line, "\n%s MUMBLES A MEANINGLESS SPELL.", name);
            break;
        case 10:
            std::snprintf(line, sizeof line, "\n%s NEEDS AN EMPTY FLASK IN HAND FOR POTION.", name);
            break;
        default:
            std::snprintf(line, sizeof line, "\n%sUNKNOWN SPELL ERROR", name);
            break;
    }
    QueuePrintLine(4, line);
}

// Looks in the first two slots, the hands, for a potion record (type 8) whose kind, bits 8..14 of
// word 1, is 20. The champion index is not checked, so the caller must pass a valid one.
RN FindEmptyFlask(int32_t champion) {
    const Champion* c = ChampionAt(champion);
    for (int slot = 0; slot < 2; ++slot) {
        const RN o = c->slots[slot];
        if (o == RNnul || GetRecordType(o) != 8) continue;
        const uint8_t* potion = RecordOfRN(o);
        if (potion != nullptr && ((RecordWord(potion, 1) >> 8) & 0x7F) == 20) return o;
    }
    return RNnul;
}

// Settles the request's outcome, finds the definition, tests the caster's mastery, applies the
// effect by kind, and last awards experience and sets the action delay. Request words other than
// -1 take the place of the definition's values.
int32_t CastSpellCore(int32_t caster, int32_t* request) {
    static const char* const kOutcomes[8] = {"",
                                             "",
                                             "THAT IS A DIFFICULT SPELL.  STUDY IT.",
                                             "THE SPELL FIZZLES.",
                                             "THE SPELL FIZZLES AND DIES.",
                                             "THIS SPELL IS TOO DIFFICULT.",
                                             "% NEEDS MORE PRACTICE WITH THIS SPELL.",
                                             "THIS SPELL REQUIRES A COMPONENT."};
    if (request[2] != -1) caster = request[2];
    // An outcome of 1..7 means that a filter has ended the cast. Outcome 1 is silent and the
    // others print their line; a delay is set just when the request names one, and no experience
    // is awarded.
    if (request[0] >= 1 && request[0] <= 7) {
        if (request[0] != 1) PrintCasterMessage(kOutcomes[request[0]], caster);
        if (request[3] != -1 && caster >= 0 && caster < d.ChampionCount)
            SetActionDelay(caster, request[3]);
        return kSpellFailed;
    }
    if (caster < 0 || caster >= d.ChampionCount || caster > 3 || ChampionAt(caster)->hp == 0)
        return kSpellFailed;
    Champion* c = ChampionAt(caster);
    const int32_t facing = request[6] == -1 ? d.PartyFacing : request[6];
    // A script's facing outside 0..3 is refused as a failed cast rather than ending the program.
    if (facing < 0 || facing > 3) return kSpellFailed;
    uint8_t runes[5] = {};
    if (request[1] != -1) {
        int32_t word = request[1];
        // Reverses the packing of BuildSpellRequest: 2300 gives digits 2, 3, 0, 0 and so runes 97
        // and 104. The first digit outside 1..6 ends the sequence, and a negative word gives no
        // runes, which ends as a meaningless spell.
        const int32_t digits[4] = {word / 1000 % 10, word / 100 % 10, word / 10 % 10, word % 10};
        for (int n = 0; n < 4; ++n) {
            if (digits[n] <= 0 || digits[n] > 6 || word < 0) break;
            runes[n] = static_cast<uint8_t>(95 + 6 * n + digits[n]);
        }
    } else {
        for (int n = 0; n < 4 && c->runes[n] != 0; ++n) runes[n] = c->runes[n];
    }
    const uint8_t* def = FindSpellDefinition(runes);
    if (def == nullptr) {
        if (request[3] != -1) SetActionDelay(caster, request[3]);
        PrintSpellFailure(caster, 1, 0);
        return kSpellFailed;
    }
    const int32_t power = runes[0] - 95;
    // A power rune outside 1..6 cannot be entered; from a script it fails the cast.
    if (power < 1 || power > 6) return kSpellFailed;
    const uint16_t word = ReadLE16(def + 6);
    const int32_t difficulty = request[7] != -1 ? request[7] : def[4];
    const int32_t subtype = request[4] != -1 ? request[4] : (word >> 4) & 63;
    const int32_t r = static_cast<int32_t>(Random24() & 7);
    const int32_t level = power + def[4];
    // With power 3 and difficulty 2 the level is 5 and the experience is (2 * 2 + 2 * 5) * 8 + 25
    // = 137, plus a random 0..7.
    const int32_t experience =
        static_cast<int16_t>(((power - 1) * difficulty + 2 * level) * 8 + level * level + r);
    const int32_t skill = request[8] != -1 ? request[8] : def[5];
    // A skill outside 0..19 names nothing the caster has: the cast fails.
    if (skill < 0 || skill >= kSkillCount) return kSpellFailed;
    const int32_t mastery = DetermineMastery(caster, skill);
    // Each level the mastery falls short costs one trial, and one lost trial fails the spell. A
    // trial is lost when a roll of 0..127 exceeds wisdom + 15, capped at 115: wisdom 45 loses on
    // 61..127, and even the highest wisdom still loses on 116..127.
    if (mastery < level) {
        const int32_t missing = level - mastery;
        for (int k = 0; k < missing; ++k) {
            const int32_t wisdom = GetAttributeCurrent(c, kAttributeWisdom);
            if (static_cast<int32_t>(Random24() & 127) > std::min(wisdom + 15, 115)) {
                // A failed attempt still teaches, halved for each missing level: 137 with two
                // missing gives 34. The shift is held to 31 because a larger one is undefined for
                // a 32-bit value.
                AdjustSkills(caster, skill, experience >> std::min(missing, 31), 4);
                PrintSpellFailure(caster, 0, skill);
                return kSpellFailed;
            }
        }
    }
    const int32_t kind = request[9] != -1 ? request[9] : word & 15;
    const int32_t p = power;
    if (kind == 1) {
        const RN flask = FindEmptyFlask(caster);
        // Returns before experience and delay, with a result of its own by which CastSpell knows
        // to keep the runes.
        if (flask == RNnul) {
            PrintSpellFailure(caster, 10, 0);
            return kSpellNeedsFlask;
        }
        uint8_t* potion = RecordOfRN(flask);
        // The flask's record is turned into the potion in place, which can change its weight. The
        // weight is taken beforehand so that the load can be corrected by the difference.
        const uint16_t before = GetObjectWeight(flask);
        const uint16_t w = RecordWord(potion, 1);
        // Keeps the top bit of the word, puts the new kind in bits 8..14 and the strength in the
        // low byte. Power 3 gives 120..135, and power 6 at most 240 + 15 = 255, which still fits.
        SetRecordWord(
            potion, 1,
            static_cast<uint16_t>((w & 0x8000) | (subtype & 0x7F) << 8 |
                                  ((p * 40 + static_cast<int32_t>(RandomBelow(16))) & 0xFF)));
        c->load = static_cast<uint16_t>(c->load + GetObjectWeight(flask) - before);
        UpdateSlotIcons();
        if (d.InventoryChampion == caster + 1) {
            c->flags |= 0x0200;
            DrawChampionState(caster);
        }
    } else if (kind == 2) {
        // The missile leaves in the champion's own facing, so the champion is turned to the
        // party's facing before the launch.
        if (c->facing != (d.PartyFacing & 3)) {
            c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
            c->flags |= 0x0400;
        }
        const int32_t m = subtype == 4 ? 2 * mastery : mastery;
        RN missile = RNnul;
        MakeSpellRN(&missile, subtype & 63);
        // Energy grows with mastery and power: mastery 3 and power 2 give 5 * 4 * 2 = 40, within
        // limits of 21 and 255. The mana cost is 0 because the runes were paid for as they were
        // entered.
        CastProjectileSpell(caster, missile, ClampValue(21, (m + 2) * (p + 2) * 2, 255), 0);
    } else if (kind == 3) {
        const int32_t q = p + 1;
        switch (subtype) {
            case 0: {
                const int index = 2 * p + 1;
                // The light is raised now, and the timer carries the negated table index. Power 2
                // uses index 5 and queues -5 after 5904 + 2048 * 3 = 12048 ticks.
                d.Party.Trailer.MagicLight =
                    static_cast<int16_t>(d.Party.Trailer.MagicLight + LightAmount(index));
                QueueLightTimer(-index, 5904 + 2048 * q);
                break;
            }
            case 1: {
                const int index = p + 1;
                // The reverse of the light spells: light is taken away, and the timer after 98
                // ticks carries a positive index.
                d.Party.Trailer.MagicLight =
                    static_cast<int16_t>(d.Party.Trailer.MagicLight - LightAmount(index));
                QueueLightTimer(index, 98);
                break;
            }
            case 2:
                ++d.Party.Trailer.ViewEffectCount;
                QueueSpellTimer(73, 4 * q * q, 0);
                break;
            case 3:
                ++d.Party.Trailer.PartyInvisibility;
                QueueSpellTimer(71, 4 * q, 0);
                break;
            case 4: {
                // Above a shield of 50 a further cast adds a quarter as much: at power 3 it is 4
                // instead of 16. The timer carries the amount added, since it cannot be worked out
                // from the power alone later.
                const int32_t strength = d.Party.Trailer.PartyShield > 50 ? q : 4 * q;
                d.Party.Trailer.PartyShield =
                    static_cast<uint16_t>(d.Party.Trailer.PartyShield + strength);
                MarkAllChampionsForRedraw();
                QueueSpellTimer(74, 16 * q * q, strength);
                break;
            }
            case 5: {
                const int index = p + 2;
                d.Party.Trailer.MagicLight =
                    static_cast<int16_t>(d.Party.Trailer.MagicLight + LightAmount(index));
                QueueLightTimer(-index, 3616 + 512 * q);
                break;
            }
            case 6:
                ++d.Party.Trailer.FootprintsShownCount;
                d.Party.Trailer.FirstShownFootprint =
                    static_cast<uint8_t>(d.Party.Trailer.FootprintCount);
                // At power 1 or 2 both marks start at the present footprint count; from power 3
                // the end mark is 0 instead.
                d.Party.Trailer.ShownFootprintsEnd =
                    static_cast<uint8_t>(p <= 2 ? d.Party.Trailer.FootprintCount : 0);
                QueueSpellTimer(79, 16 * q * q, 0);
                break;
            case 7: {
                RN object = RNnul;
                // With no free record nothing is conjured, but the break leaves just this switch,
                // so the cast still earns experience and costs its delay.
                if (AllocateMisc(&object) == RNnul || object == RNnul) break;
                uint8_t* misc = RecordOfRN(object);
                SetRecordWord(misc, 1, 51);
                // The object goes to the first empty hand, or to the party's square when both are
                // full.
                if (c->slots[0] == RNnul) {
                    PlacePossession(caster, object, 0, 0);
                    DrawChampionState(caster);
                } else if (c->slots[1] == RNnul) {
                    PlacePossession(caster, object, 1, 0);
                    DrawChampionState(caster);
                } else {
                    MoveObject(object, -1, 0, d.PartyX, d.PartyY, 0, 0);
                }
                break;
            }
            case 8:
                RaisePartyShield(c, false, 16 * q * q + 100, false);
                break;
            default:
                // A script's subtype the game has no effect for: nothing happens.
                break;
        }
    }
    // Reached by each completed cast, also for a kind or subtype without an effect here. The
    // source is 5, where a failed attempt uses 4.
    AdjustSkills(caster, skill, experience, 5);
    SetActionDelay(caster, request[3] != -1 ? request[3] : word >> 10);
    return kSpellCast;
}

// Casts the runes of the panel's caster. They are cleared after a success and after a failure, so
// another attempt must be entered and paid for again.
int32_t CastSpell() {
    HideMouseCursor(kRunesHideCode);
    EndButtonFlash();
    int32_t request[kSpellRequestWords];
    BuildSpellRequest(d.SpellCasterIndex, request);
    RunSpellFilter(request);
    int32_t result = CastSpellCore(d.SpellCasterIndex, request);
    if (result == kSpellNeedsFlask) {
        // A missing flask keeps the runes, so the player can take one in hand and cast again; the
        // answer 0 also leaves TickDue clear in RunSpellPanelCommand.
        result = 0;
    } else if (Champion* c = Caster()) {
        c->runes[0] = 0;
        c->runeCount = 0;
        DrawRuneSymbols(0);
        DrawEnteredRunes(c);
    }
    ShowMouseCursor();
    return result;
}

// Casts from a script's parameters. Words the script did not give become -1, so the core falls
// back to champion 0, that champion's entered runes and the definition's values.
void CastSpellForDSA(int32_t useFilter) {
    int32_t request[kSpellRequestWords];
    // The parameters are copied before the filter runs, because RunSpellFilter puts another block
    // in place of the current one.
    const int32_t count = std::clamp(CurrentDSAParameters->count, 0, kSpellRequestWords);
    for (int i = 0; i < kSpellRequestWords; ++i)
        request[i] = i < count ? CurrentDSAParameters->values[i] : -1;
    const int level = d.CurrentLevel;
    // The core works with the party's coordinates, so the current level must be the party's during
    // the cast; the script's level is restored afterwards.
    SetCurrentLevel(d.PartyLevel);
    if (useFilter) RunSpellFilter(request);
    CastSpellCore(0, request);
    RestoreCurrentLevel(level);
}

void SpellPanelClick(int32_t x, int32_t y) {
    // Entered again after the command it started: the tap is finished here and its coordinates are
    // not looked at a second time.
    if (Work.clickState == kSpellPanelClickAfterCommand) {
        Work.clickState = kSpellPanelClickStart;
        ReturnFromRoutine();
        return;
    }
    if (y > 48) {
        // Zones 101..106 are the six symbols, 107 removes the last rune and 108 casts. The state
        // is set before the call, so that the next entry ends the tap.
        const int command = ZoneLookup(d.Item561 + kItem561RunePanelZones, x, y, 2);
        if (command >= 101 && command <= 108) {
            Work.clickState = kSpellPanelClickAfterCommand;
            CallRoutine1(kRunSpellPanelCommandRoutine, command);
            return;
        }
        ReturnFromRoutine();
        return;
    }
    int tab = -1;
    // These x values name champions 0..3 directly, without regard to where the tabs now stand.
    if (x >= 512 && x <= 515) {
        tab = x - 512;
    } else {
        // Inclusive x ranges of the tabs by caster, following the layout in DrawSpellCasterTabs.
        // The caster's own entry is -1, so a tap on the wide tab selects nobody.
        static const int16_t kTabs[4][4][2] = {{{-1, -1}, {280, 291}, {294, 305}, {308, 319}},
                                               {{233, 244}, {-1, -1}, {294, 305}, {308, 319}},
                                               {{233, 244}, {247, 258}, {-1, -1}, {308, 319}},
                                               {{0, 244}, {247, 258}, {261, 272}, {-1, -1}}};
        const int caster = d.SpellCasterIndex;
        if (caster >= 0 && caster <= 3)
            for (int t = 0; t < 4; ++t)
                if (x >= kTabs[caster][t][0] && x <= kTabs[caster][t][1]) tab = t;
    }
    if (tab >= 0 && tab < d.ChampionCount) SelectSpellCaster(tab);
    ReturnFromRoutine();
}

// Runs one command in steps, because the button flash and the wait are routines of their own. Each
// step stores its successor in Work before calling, and the last sets the state back to start
// before it returns.
void RunSpellPanelCommand(int32_t command) {
    switch (Work.commandState) {
        case kSpellCommandAfterCastFlash:
            d.TickDue = static_cast<int16_t>(CastSpell() != 0);
            Work.commandState = kSpellCommandStart;
            ReturnFromRoutine();
            return;
        case kSpellCommandAfterRuneFlash:
            Work.commandState = kSpellCommandAfterRuneVBL;
            // One vertical blank passes before the flash is ended, so that the pressed button can
            // be seen.
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kSpellCommandAfterRuneVBL:
            EndButtonFlash();
            // Uses the command stored at the start. 101..106 become symbols 0..5 for AddRune.
            if (Work.command == 107)
                RemoveLastRune();
            else
                AddRune(Work.command - 101);
            Work.commandState = kSpellCommandStart;
            ReturnFromRoutine();
            return;
        default:
            break;
    }
    Work.command = command;
    const Champion* c = Caster();
    if (command == 108) {
        // Without a caster or a first rune there is nothing to cast, so no button flashes and the
        // command ends.
        if (c == nullptr || c->runes[0] == 0) {
            ReturnFromRoutine();
            return;
        }
        Work.commandState = kSpellCommandAfterCastFlash;
        CallRoutine4(kFlashButtonRoutine, 234, 303, 63, 73);
        return;
    }
    if (command < 101 || command > 107 || c == nullptr) {
        ReturnFromRoutine();
        return;
    }
    // Each command from 101 has a rectangle of four 16-bit words, 8 bytes: command 103 reads at
    // offset 16.
    const uint8_t* r = d.Item561 + kItem561RuneFlashRects + 8 * (command - 101);
    Work.commandState = kSpellCommandAfterRuneFlash;
    CallRoutine4(kFlashButtonRoutine, ReadLE16(r), ReadLE16(r + 2), ReadLE16(r + 4),
                 ReadLE16(r + 6));
}

namespace {
// Adapters that unpack the dispatcher's argument words in the order in which the calls pass them.
void SpellPanelClickEntry(const FrameWord* args) {
    SpellPanelClick(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]));
}
void RunSpellPanelCommandEntry(const FrameWord* args) {
    RunSpellPanelCommand(static_cast<int32_t>(args[0]));
}
}  // namespace

void BindSpellRoutines() {
    // Clears the resume states along with the binding, so that a command left half done is not
    // resumed by the next tap.
    Work = SpellWork{};
    BindRoutine(kSpellPanelClickRoutine, SpellPanelClickEntry);
    BindRoutine(kRunSpellPanelCommandRoutine, RunSpellPanelCommandEntry);
}
