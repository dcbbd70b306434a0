#include "game/action_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champions.h"
#include "game/combat.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "script/hooks.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"

namespace {

constexpr int kSwordSet = 5;

class ActionAreaTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        SetUpGameMemory();
        std::memset(&DatabaseGameTables, 0, sizeof DatabaseGameTables);
        SetPartyLevel(0);
        SetCurrentLevel(0);
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 8; ++y) SetTestSquare(0, x, y, 1 << 5);
        d.PartyX = 4;
        d.PartyY = 4;
        d.LeaderIndex = -1;
        d.Time = 1000;
        std::memset(d.Item560, 0, sizeof d.Item560);
        // Action set 5: attack 6 always, attack 9 at mastery 2 with charges, attack 5 at 3.
        uint8_t* set = d.Item560 + kItem560ActionSets + 8 * kSwordSet;
        set[0] = 6;
        set[1] = 9;
        set[2] = 5;
        set[4] = 0x80 | 2;
        set[5] = 3;
        // Attack 6 trains skill 6 with a delay of 8; attack 9 trains skill 7.
        d.Item560[kItem560AttackTable + kAttackSkill * kAttackTypeCount + 6] = 6;
        d.Item560[kItem560AttackTable + kAttackProbability * kAttackTypeCount + 6] = 8;
        d.Item560[kItem560AttackTable + kAttackSkill * kAttackTypeCount + 9] = 7;
        d.Item560[kItem560AttackTable + kAttackSkill * kAttackTypeCount + 5] = 6;
        // Zones: the close box and the three options, and the four action icons.
        WriteZoneList(kItem561ActionMenuZones, {{112, 285, 320, 77, 84, 2},
                                                {113, 234, 319, 86, 97, 2},
                                                {114, 234, 319, 98, 109, 2},
                                                {115, 234, 319, 110, 121, 2}});
        WriteZoneList(kItem561ActionIconZones,
                      {{116, 233, 253, 86, 121, 2}, {117, 255, 275, 86, 121, 2}});
        d.ActionChampion = 0;
        d.ShowActionIcons = 1;
        ResetHookCaches();
    }
    void TearDown() override {
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    Champion* AddChampion() {
        const int i = d.ChampionCount++;
        Champion* c = ChampionAt(i);
        std::memset(c, 0, sizeof *c);
        std::snprintf(c->name, sizeof c->name, "C%d", i);
        c->hp = c->maxHP = 100;
        c->stamina = c->maxStamina = 500;
        c->cell = static_cast<uint8_t>(i);
        c->actionTimer = c->damageTimer = 0xFFFF;
        for (RN& s : c->slots) s = kRNnul;
        return c;
    }
    // A weapon whose object information names action set 5; `charges` in word 1 bits 10-13.
    RN GiveSword(Champion* c, int charges) {
        RN w = NewTestObject(5);
        SetRecordWord(GetRecordAddress(w), 1, static_cast<uint16_t>(charges << 10));
        c->slots[1] = w;
        uint8_t* info =
            DatabaseGameTables.objectInfo + kObjectInfoEntryBytes * GetObjectInfoIndex(w);
        info[3] = kSwordSet;
        return w;
    }
    // Runs the routine on the stack to its end, one VBL at a time while it waits.
    static void RunToEnd() {
        DrainWorkItems();
        for (int v = 0; v < 100 && RoutineStackDepth() > 0; ++v) {
            ++VBLCount;
            QueueWorkItem(WI_VBL);
            DrainWorkItems();
        }
        ASSERT_EQ(RoutineStackDepth(), 0);
    }
    void Tap(int x, int y) {
        CallRoutine2(kActionMenuClickRoutine, x, y);
        RunToEnd();
    }
    void Refresh() {
        CallRoutine(kRefreshChampionsTaskRoutine);
        RunToEnd();
    }
};

TEST_F(ActionAreaTest, TheMenuOffersWhatMasteryAndChargesAllow) {
    Champion* c = AddChampion();
    GiveSword(c, 0);
    ShowActionMenu(0);
    EXPECT_EQ(d.ActionChampion, 1);
    EXPECT_EQ(d.ShowActionIcons, 0);
    EXPECT_EQ(d.ActionCount, 1);
    EXPECT_EQ(d.ActionList[1], 255);
    // With charges and mastery 2 in skill 7 (and class 0) the second action comes in; the third
    // needs mastery 3 in skill 6, so the list stays at two.
    CloseActionMenu();
    SetRecordWord(GetRecordAddress(c->slots[1]), 1, 3 << 10);
    c->skills[7].experience = 500;
    c->skills[0].experience = 500;
    ShowActionMenu(0);
    EXPECT_EQ(d.ActionCount, 2);
    EXPECT_EQ(d.ActionList[0], 6);
    EXPECT_EQ(d.ActionList[1], 9);
    EXPECT_EQ(d.ActionList[2], 255);
    // Without charges the third action closes up into the second line.
    CloseActionMenu();
    SetRecordWord(GetRecordAddress(c->slots[1]), 1, 0);
    c->skills[6].experience = 2000;
    ShowActionMenu(0);
    EXPECT_EQ(d.ActionCount, 2);
    EXPECT_EQ(d.ActionList[1], 5);
    // A busy or dead champion opens no menu.
    CloseActionMenu();
    c->flags |= 0x0008;
    ShowActionMenu(0);
    EXPECT_EQ(d.ActionChampion, 0);
}

TEST_F(ActionAreaTest, TapsOpenTheMenuPerformAnOptionAndClose) {
    Champion* c = AddChampion();
    GiveSword(c, 0);
    Tap(240, 100);  // the first champion's action icon
    ASSERT_EQ(d.ActionChampion, 1);
    Tap(240, 112);  // the third line of a one-option menu does nothing
    EXPECT_EQ(d.ActionChampion, 1);
    d.TickDue = 0;
    Tap(240, 90);  // the first option: a blow at nothing in front
    EXPECT_EQ(d.ActionChampion, 0);
    EXPECT_EQ(d.ActionAreaDirty, 1);
    EXPECT_EQ(c->action, 6);
    EXPECT_EQ(d.TickDue, 0);  // the blow found nobody: no success
    EXPECT_NE(c->actionTimer, 0xFFFF);
    EXPECT_EQ(TimerTime(TimerEntryAddress(c->actionTimer)), 1004u);
    // The close box.
    c->flags &= static_cast<uint16_t>(~0x0008);
    ShowActionMenu(0);
    Tap(300, 80);
    EXPECT_EQ(d.ActionChampion, 0);
}

TEST_F(ActionAreaTest, TheRefreshShowsTheDamageOnceAndTurnsChampions) {
    Champion* a = AddChampion();
    Champion* b = AddChampion();
    d.LeaderIndex = 0;
    a->turned = b->turned = 1;
    a->turnToDirection = b->turnToDirection = 2;
    d.Word20264 = 17;
    d.ActionAreaDirty = 1;
    Refresh();
    EXPECT_EQ(a->facing, 0);  // the leader is never turned
    EXPECT_EQ(b->facing, 2);
    EXPECT_EQ(a->turned, 0);
    EXPECT_EQ(b->turned, 0);
    EXPECT_EQ(d.Word20264, 0);
    EXPECT_EQ(d.ActionAreaDirty, 1);  // the next refresh draws the icons
    Refresh();
    EXPECT_EQ(d.ShowActionIcons, 1);
    EXPECT_EQ(d.ActionAreaDirty, 0);
    // Asleep, an open menu closes.
    GiveSword(b, 0);
    ShowActionMenu(1);
    d.PartySleeping = 1;
    Refresh();
    EXPECT_EQ(d.ActionChampion, 0);
}

TEST_F(ActionAreaTest, TheDamageNumberIsCentredAndTheMissesAreNamed) {
    // A font whose every glyph is a solid 5-pixel row: the leftmost ink pixel of the line is
    // where the text starts.
    std::vector<uint8_t> font(kFontBytes, 0x1F);
    uint8_t* const savedFont = FontBuffer;
    FontBuffer = font.data();
    auto firstInk = [](int y) {
        for (int x = 233; x < 320; ++x)
            if (GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, y) == 4) return x;
        return -1;
    };
    auto lastInk = [](int y) {
        for (int x = 319; x >= 233; --x)
            if (GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, y) == 4) return x;
        return -1;
    };
    // {value, first pixel, last pixel}: the digits centred on x 274 at 6 pixels a character.
    const int cases[][3] = {{17, 268, 268 + 6 + 4},
                            {5, 271, 275},
                            {41, 268, 278},
                            {-1, 242, 242 + 6 * 10 + 4},
                            {-2, 248, 248 + 6 * 8 + 4}};
    for (const auto& k : cases) {
        CallRoutine1(kDisplayAttackDamageRoutine, k[0]);
        RunToEnd();
        EXPECT_EQ(firstInk(99), k[1]) << k[0];
        EXPECT_EQ(lastInk(99), k[2]) << k[0];
    }
    FontBuffer = savedFont;
}

TEST_F(ActionAreaTest, OptionNamesWithoutAHookAreTheAttackNames) {
    EXPECT_STREQ(GetAttackOptionName("SWING", 0, 0, 1), "SWING");
}

}  // namespace
