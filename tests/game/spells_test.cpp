#include "game/spells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/timer_queue.h"
#include "game/champions.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "game/status_boxes.h"
#include "render/game_memory.h"
#include "render/pointer.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"

namespace {

class SpellsTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        SetUpGameMemory();
        SetPartyLevel(0);
        SetCurrentLevel(0);
        d.PartyX = 4;
        d.PartyY = 4;
        d.Time = 0;
        d.SpellCasterIndex = -1;
        std::memset(d.Item560, 0, sizeof d.Item560);
        for (int i = 0; i < 24; ++i) d.Item560[kItem560RuneCosts + i] = static_cast<uint8_t>(i + 1);
        const uint8_t multipliers[6] = {8, 12, 16, 20, 24, 28};
        std::memcpy(d.Item560 + kItem560PowerMultipliers, multipliers, 6);
        for (int i = 0; i < 16; ++i)
            WriteLE16(d.Item562 + 756 + 2 * i, static_cast<uint16_t>(10 * i));
        while (PrintLineNode* n = TakePrintLineNode(&GlobalPrintLineQueue)) FreeMemory(n);
    }
    void TearDown() override {
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    // The rune panel's zone list: one symbol key, command 101, at x 233-246, y 52-61.
    static void WriteSymbolKeyZone() {
        const uint16_t keys[2][6] = {{101, 233, 247, 52, 62, 2}, {0, 0, 0, 0, 0, 0}};
        for (int z = 0; z < 2; ++z)
            for (int k = 0; k < 6; ++k)
                WriteLE16(d.Item561 + kItem561RunePanelZones + 12 * z + 2 * k, keys[z][k]);
    }
    // Vertical blanks, each with its work items, until no routine runs (at most 50).
    static void RunVerticalBlanksUntilDone() {
        for (int v = 0; v < 50 && RoutineStackDepth() > 0; ++v) {
            DoVerticalBlank();
            ++VBLCount;
            QueueWorkItem(WI_VBL);
            DrainWorkItems();
        }
    }
    Champion* AddCaster() {
        const int i = d.ChampionCount++;
        Champion* c = ChampionAt(i);
        std::memset(c, 0, sizeof *c);
        std::snprintf(c->name, sizeof c->name, "ZED");
        c->hp = c->maxHP = 100;
        c->mana = c->maxMana = 200;
        c->actionTimer = c->damageTimer = 0xFFFF;
        for (int a = 0; a < 7; ++a) c->attributes[a][0] = c->attributes[a][1] = 50;
        for (RN& s : c->slots) s = kRNnul;
        d.SpellCasterIndex = static_cast<int16_t>(i);
        return c;
    }
    // Definition i: runes (power 0 = any), difficulty, skill, kind, subtype, delay.
    static void Define(int i, uint32_t runes, int difficulty, int skill, int kind, int subtype,
                       int delay) {
        uint8_t* def = d.Item560 + kItem560SpellDefinitions + 8 * i;
        WriteLE32(def, runes);
        def[4] = static_cast<uint8_t>(difficulty);
        def[5] = static_cast<uint8_t>(skill);
        WriteLE16(def + 6, static_cast<uint16_t>(kind | subtype << 4 | delay << 10));
    }
    static std::string Lines() {
        std::string s;
        for (PrintLineNode* n = GlobalPrintLineQueue.head; n != nullptr; n = n->next) s += n->text;
        return s;
    }
};

TEST_F(SpellsTest, RunesCostTheirTableTimesThePowerAndTheFourthWraps) {
    Champion* c = AddCaster();
    AddRune(2);  // the power rune: entry 2 costs 3
    EXPECT_EQ(c->mana, 197);
    EXPECT_EQ(c->runes[0], 98);
    AddRune(1);  // entry 7 costs 8, times 16 / 8
    EXPECT_EQ(c->mana, 181);
    EXPECT_EQ(c->runes[1], 103);
    AddRune(0);  // entry 12 costs 13 x 2
    AddRune(5);  // entry 23 costs 24 x 2
    EXPECT_EQ(c->mana, 181 - 26 - 48);
    EXPECT_EQ(c->runeCount, 0);  // wrapped
    EXPECT_EQ(c->runes[3], 96 + 18 + 5);
    c->mana = 1;
    AddRune(4);  // too little mana: nothing
    EXPECT_EQ(c->runes[0], 98);
    RemoveLastRune();
    EXPECT_EQ(c->runeCount, 3);
    EXPECT_EQ(c->runes[3], 0);
}

TEST_F(SpellsTest, ATapOnASymbolKeyAddsOneRuneAndTheTapIsDone) {
    Champion* c = AddCaster();
    WriteSymbolKeyZone();
    CallRoutine2(kSpellPanelClickRoutine, 240, 57);
    DrainWorkItems();
    RunVerticalBlanksUntilDone();  // the game's VBL shows and ends the key's flash
    EXPECT_EQ(RoutineStackDepth(), 0) << RoutineName(TopRoutineCode());
    EXPECT_EQ(c->runes[0], 96);
    EXPECT_EQ(c->runes[1], 0);
    EXPECT_EQ(c->runeCount, 1);
    EXPECT_EQ(c->mana, 199);
}

TEST_F(SpellsTest, EveryTapOnASymbolKeyEndsWithItsFlashUndone) {
    Champion* c = AddCaster();
    WriteSymbolKeyZone();
    const uint16_t flash[4] = {234, 246, 53, 61};
    for (int k = 0; k < 4; ++k) WriteLE16(d.Item561 + kItem561RuneFlashRects + 2 * k, flash[k]);
    for (int tap = 1; tap <= 3; ++tap) {
        SCOPED_TRACE("tap " + std::to_string(tap));
        CallRoutine2(kSpellPanelClickRoutine, 240, 57);
        DrainWorkItems();
        RunVerticalBlanksUntilDone();
        ASSERT_EQ(RoutineStackDepth(), 0) << RoutineName(TopRoutineCode());
        EXPECT_EQ(c->runeCount, tap);
        EXPECT_EQ(d.ButtonFlashInverted, 0);
        EXPECT_EQ(d.ButtonFlashPending, 0);
    }
}

TEST_F(SpellsTest, TheRequestWordAndTheExperienceOfACast) {
    Champion* c = AddCaster();
    c->runes[0] = 96;
    c->runes[1] = 96 + 6 + 2;
    int32_t request[kSpellRequestWords];
    BuildSpellRequest(0, request);
    EXPECT_EQ(request[1], 1300);
    EXPECT_EQ(request[3], -1);
    // Power 3, difficulty 2: level 5 and E = 137 + r; the priest has mastery 5.
    Define(0, 0x00686E00u, 2, 2, 3, 2, 3);  // any power, two more runes
    c->runes[0] = 98;
    c->runes[1] = 104;
    c->runes[2] = 110;
    c->skills[2].experience = 4000;
    EXPECT_EQ(CastSpell(), 1);
    const uint32_t gained = c->skills[2].experience - 4000;
    EXPECT_GE(gained, 137u);
    EXPECT_LE(gained, 144u);
    EXPECT_EQ(c->runes[0], 0);
    EXPECT_EQ(d.Party.Trailer.ViewEffectCount, 1);
    // An unknown string mumbles.
    c->runes[0] = 98;
    c->runes[1] = 105;
    c->runes[2] = 0;
    EXPECT_EQ(CastSpell(), 0);
    EXPECT_NE(Lines().find("ZED MUMBLES A MEANINGLESS SPELL."), std::string::npos);
}

TEST_F(SpellsTest, APotionNeedsAnEmptyFlaskAndKeepsTheRunes) {
    Champion* c = AddCaster();
    Define(0, 0x61660000u, 1, 2, 1, 6, 2);
    c->runes[0] = 97;
    c->runes[1] = 102;
    c->skills[2].experience = 4000;
    EXPECT_EQ(CastSpell(), 0);
    EXPECT_NE(Lines().find("ZED NEEDS AN EMPTY FLASK IN HAND FOR POTION."), std::string::npos);
    EXPECT_EQ(c->runes[0], 97);
    EXPECT_EQ(+c->skills[2].experience, 4000u);
    // With a flask the potion is made: kind 6, power 2 x 40 + up to 15.
    RN flask = NewTestObject(8);
    SetRecordWord(GetRecordAddress(flask), 1, 20 << 8);
    c->slots[0] = flask;
    EXPECT_EQ(CastSpell(), 1);
    const uint16_t w = RecordWord(GetRecordAddress(flask), 1);
    EXPECT_EQ((w >> 8) & 0x7F, 6);
    EXPECT_GE(w & 0xFF, 80);
    EXPECT_LE(w & 0xFF, 95);
}

TEST_F(SpellsTest, LightAndTheDifficultSpellsOfAScript) {
    Champion* c = AddCaster();
    Define(0, 0x00670000u, 0, 3, 3, 0, 1);  // any power, one symbol: light
    c->skills[3].experience = 4000;
    c->runes[0] = 96;  // power 1
    c->runes[1] = 103;
    EXPECT_EQ(CastSpell(), 1);
    EXPECT_EQ(d.Party.Trailer.MagicLight, 30);
    bool found = false;
    for (int i = 0; i < d.timerCapacity; ++i) {
        const uint8_t* e = TimerEntryAddress(i);
        if (e[4] == 70) {
            found = true;
            EXPECT_EQ(TimerTime(e), 10000u);
            EXPECT_EQ(static_cast<int16_t>(ReadLE16(e + 6)), -3);
        }
    }
    EXPECT_TRUE(found);
    // A script's impossible facing, power or skill fails the cast without stopping the game.
    int32_t request[kSpellRequestWords];
    BuildSpellRequest(0, request);
    request[6] = 9;
    EXPECT_EQ(CastSpellCore(0, request), 0);
    BuildSpellRequest(0, request);
    request[8] = 40;
    EXPECT_EQ(CastSpellCore(0, request), 0);
    EXPECT_FALSE(ProgramStopping());
    // A prepared failure prints its message with the caster's name.
    BuildSpellRequest(0, request);
    request[0] = 6;
    EXPECT_EQ(CastSpellCore(0, request), 0);
    EXPECT_NE(Lines().find("ZED NEEDS MORE PRACTICE WITH THIS SPELL."), std::string::npos);
}

}  // namespace

// The caster tabs, a champion's action-area box and a formation icon's place are drawn by
// callers that leave the pointer shown (a recruit, a death, a champion leaving, an icon change
// in the open inventory): each erases a drawn pointer before it draws and shows it again after.
TEST_F(SpellsTest, DrawingsOfCallersThatLeaveThePointerShownEraseItFirst) {
    AddCaster();
    Champion* dead = AddCaster();
    dead->hp = 0;
    d.SpellCasterIndex = 0;
    d.ShowActionIcons = 1;
    AllocatePointerBuffers();
    const std::pair<const char*, void (*)()> draws[] = {
        {"caster tabs", [] { DrawSpellCasterTabs(0); }},
        {"action box", [] { DrawActionHandIcon(1); }},
        {"formation icon", [] { FillFormationRectangle(0); }},
    };
    for (const auto& [name, draw] : draws) {
        d.PointerHideCount = 0;
        d.PointerShown = 1;
        d.PointerDrawn = 1;  // drawn at the screen's top left corner
        Pointer.saveGroup = Pointer.saveRow = 0;
        const uint32_t restores = Pointer.restoreCount;
        draw();
        EXPECT_EQ(d.PointerDrawn, 0) << name;
        EXPECT_EQ(Pointer.restoreCount, restores + 1) << name;
        EXPECT_EQ(d.PointerHideCount, 0) << name;
        EXPECT_EQ(d.PointerShown, 1) << name;
    }
    ResetPointerState();
}
