#include "game/champion_condition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_update.h"
#include "game/champions.h"
#include "game/eating.h"
#include "game/game_state.h"
#include "game/inventory.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "mechanics/timed_events.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"

namespace {

// Object-information entries used here (index -> icon, slot mask).
void SetObjectInfo(int index, int icon, uint16_t slots) {
    uint8_t* e = DatabaseGameTables.objectInfo + kObjectInfoEntryBytes * index;
    WriteLE16(e, static_cast<uint16_t>(icon));
    WriteLE16(e + 4, slots);
}

class ChampionConditionTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        std::memset(&DatabaseGameTables, 0, sizeof DatabaseGameTables);
        d.PartyX = 4;
        d.PartyY = 4;
        d.PartyLevel = 0;
        d.LeaderIndex = -1;
        d.HandObject = kRNnul;
        d.HandIconShown = -1;
        d.EmptyHanded = 1;
        d.objOpenChest = kRNnul;
        for (RN& s : d.ChestSlots) s = kRNnul;
        // The drop order: slots in plain order.
        for (int k = 0; k < 30; ++k) WriteLE16(d.Item562 + kItem562DropOrder + 2 * k, k);
        // Every slot accepts every object.
        for (int s = 0; s < 38; ++s) WriteLE16(d.Item562 + kItem562SlotMasks + 2 * s, 0xFFFF);
    }
    void TearDown() override {
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    Champion* AddChampion(uint16_t hp = 100) {
        const int i = d.ChampionCount++;
        Champion* c = ChampionAt(i);
        std::memset(c, 0, sizeof *c);
        std::snprintf(c->name, sizeof c->name, "C%d", i);
        c->hp = hp;
        c->maxHP = 100;
        c->stamina = c->maxStamina = 500;
        c->cell = static_cast<uint8_t>(i);
        c->actionTimer = c->damageTimer = 0xFFFF;
        c->championID = static_cast<uint16_t>(100 + i);
        for (int a = 0; a < 7; ++a) c->attributes[a][0] = c->attributes[a][1] = 40;
        for (int a = 0; a < 7; ++a) c->attributes[a][2] = 10;
        for (RN& s : c->slots) s = kRNnul;
        return c;
    }
    // A weapon or clothing record of a kind (its word 1).
    RN NewItem(int type, uint16_t word1) {
        RN rn = NewTestObject(type);
        SetRecordWord(GetRecordAddress(rn), 1, word1);
        return rn;
    }
};

TEST_F(ChampionConditionTest, ScalingStaminaLoadAndMastery) {
    Champion* c = AddChampion();
    c->attributes[kAttributeVitality][1] = 42;
    EXPECT_EQ(Tag016426(c, kAttributeVitality, 100), 100);
    c->attributes[kAttributeVitality][1] = 160;
    EXPECT_EQ(Tag016426(c, kAttributeVitality, 100), 12);

    EXPECT_EQ(MaxLoad(0), 420);  // strength 40, full stamina
    c->stamina = 20;
    DecrementStamina(0, 25);
    EXPECT_EQ(+c->stamina, 0);
    EXPECT_EQ(d.PendingDamage[0], 2);

    // ChampionMoveDelay against a maximum load of 420.
    c->stamina = 500;
    const int loads[4][2] = {{262, 2}, {263, 3}, {420, 4}, {630, 6}};
    for (const auto& k : loads) {
        c->load = static_cast<uint16_t>(k[0]);
        EXPECT_EQ(ChampionMoveDelay(0), k[1]) << k[0];
    }

    const uint32_t experience[3][2] = {{499, 1}, {500, 2}, {1000, 3}};
    for (const auto& k : experience) {
        c->skills[1].experience = k[0];
        EXPECT_EQ(DetermineMastery(0, 1), static_cast<int32_t>(k[1])) << k[0];
    }
    // Experience is 32 bits: a value past 16 bits still counts in full.
    c->skills[1].experience = 500u << 16;
    EXPECT_EQ(DetermineMastery(0, 1), 18);
    // A hidden skill of 1000 whose class has nothing reads as 500.
    c->skills[5].experience = 1000;
    c->skills[0].experience = 0;
    EXPECT_EQ(DetermineMastery(0, 5), 2);
    d.PartySleeping = 1;
    EXPECT_EQ(DetermineMastery(0, 1), 1);
    d.PartySleeping = 0;
}

TEST_F(ChampionConditionTest, PendingDamageKillsInTheNextStepAndLeavesBones) {
    Champion* c = AddChampion(10);
    RN sword = NewItem(DBWeapon, 0);
    RN shield = NewItem(DBClothing, 0);
    PlacePossession(0, shield, 3, 0);
    PlacePossession(0, sword, 1, 0);
    d.PendingDamage[0] = 10;
    ApplyPendingDamage();
    EXPECT_EQ(+c->hp, 0);
    EXPECT_EQ(d.PartyDead, 1);
    EXPECT_EQ(+c->slots[1], kRNnul);
    EXPECT_EQ(+c->slots[3], kRNnul);
    // On the party's square in drop order (slot 1 before slot 3), then the bones.
    RN first = GetFirstObject(4, 4);
    ASSERT_EQ(first, sword);
    RN second = RecordLink(GetRecordAddress(first));
    ASSERT_EQ(second, shield);
    RN bones = RecordLink(GetRecordAddress(second));
    ASSERT_EQ(GetRecordType(bones), DBMisc);
    const uint16_t w1 = RecordWord(GetRecordAddress(bones), 1);
    EXPECT_EQ(w1 & 0x7F, 5);
    EXPECT_EQ(w1 >> 14, 0);  // the bones of champion 0
    uint32_t id = 0;
    ASSERT_TRUE(GetRNAttribute(&KeyedStore, bones, &id));
    EXPECT_EQ(id & 0xFFFF, 100u);

    // Pending damage 9 on 10 HP leaves 1; a second living champion keeps the party alive.
    d.PartyDead = 0;
    Champion* b = AddChampion(10);
    Champion* a = AddChampion(10);
    d.PendingDamage[1] = 9;
    d.PendingDamage[2] = 10;
    ApplyPendingDamage();
    EXPECT_EQ(+b->hp, 1);
    EXPECT_EQ(+a->hp, 0);
    EXPECT_EQ(d.PartyDead, 0);
    EXPECT_NE(b->damageTimer, 0xFFFF);  // the splash is cleared by a timer
}

TEST_F(ChampionConditionTest, PoisonHurtsAndQueuesTheNextStrength) {
    Champion* c = AddChampion();
    PoisonChampion(0, 1);
    EXPECT_EQ(d.PendingDamage[0], 1);
    EXPECT_EQ(d.timerCount, 0);
    PoisonChampion(0, 3);
    EXPECT_EQ(d.PendingDamage[0], 2);
    ASSERT_EQ(d.timerCount, 1);
    const uint8_t* e = TimerEntryAddress(d.timerHeap[0]);
    EXPECT_EQ(e[4], TT_POISON);
    EXPECT_EQ(e[5], 0);
    EXPECT_EQ(ReadLE16(e + 6), 2);
    EXPECT_EQ(+c->poisonCount, 1);
    // A strength of 0 or less (a script's) hurts once and queues nothing.
    PoisonChampion(0, 0);
    EXPECT_EQ(d.timerCount, 1);
    CancelPoison(0);
    EXPECT_EQ(d.timerCount, 0);
    EXPECT_EQ(+c->poisonCount, 0);
}

TEST_F(ChampionConditionTest, DamageIsRefusedForNobodyTheCandidateAndTheDead) {
    AddChampion();
    AddChampion(0);
    EXPECT_EQ(DamageCharacter(-1, 10, 0, 0), 0);
    EXPECT_EQ(DamageCharacter(1, 10, 0, 0), 0);
    d.MirrorCandidate = 1;
    EXPECT_EQ(DamageCharacter(0, 10, 0, 0), 0);
    d.MirrorCandidate = 0;
    EXPECT_EQ(DamageCharacter(0, 0, 0, 0), 0);
    EXPECT_EQ(DamageCharacter(0, 7, 0, 0), 7);
    EXPECT_EQ(DamageCharacter(0, 3, 0, 0), 3);
    EXPECT_EQ(d.PendingDamage[0], 10);  // two hits, one splash
    EXPECT_EQ(DamageAllCharacters(0, 0, 2), 0);
    EXPECT_EQ(DamageAllCharacters(-20, 0, 2), 0);
}

TEST_F(ChampionConditionTest, CursedItemsAndWeights) {
    Champion* c = AddChampion();
    // A cursed sword (weapon kind 3, weight 33) lowers luck in slot 0, not in slot 13.
    d.Item559[kItem559WeaponTable + 6 * 3] = 33;
    RN sword = NewItem(DBWeapon, 3 | 0x0100);
    PlacePossession(0, sword, 0, 0);
    EXPECT_EQ(GetAttributeCurrent(c, kAttributeLuck), 37);
    EXPECT_EQ(GetAttributeMaximum(c, kAttributeLuck), 37);
    EXPECT_EQ(GetAttributeMinimum(c, kAttributeLuck), 7);
    EXPECT_EQ(+c->load, 33);
    EXPECT_EQ(RemovePossession(0, 0), sword);
    EXPECT_EQ(GetAttributeCurrent(c, kAttributeLuck), 40);
    PlacePossession(0, sword, 13, 0);
    EXPECT_EQ(GetAttributeCurrent(c, kAttributeLuck), 40);
    EXPECT_EQ(+c->load, 33);

    RN scroll = NewTestObject(DBScroll);
    RN potion = NewItem(DBPotion, 20 << 8);
    RN full = NewItem(DBPotion, 14 << 8);
    EXPECT_EQ(GetObjectWeight(scroll), 1);
    EXPECT_EQ(GetObjectWeight(potion), 1);
    EXPECT_EQ(GetObjectWeight(full), 3);
    EXPECT_EQ(GetObjectWeight(kRNnul), 0);
    // A chest weighs its base (50 without the keyed record) and what it holds.
    RN chest = NewTestObject(DBChest);
    SetRecordWord(GetRecordAddress(chest), 1, scroll);
    SetRecordLink(GetRecordAddress(scroll), full);
    SetRecordLink(GetRecordAddress(full), RNeof);
    EXPECT_EQ(GetObjectWeight(chest), 54);
    const uint32_t base = 70;
    ASSERT_TRUE(PutKeyedRecord(kKeyChestBaseWeight, &base, 1));
    EXPECT_EQ(GetObjectWeight(chest), 74);
    // A waterskin (misc kind 1) weighs 2 more per charge.
    d.Item559[kItem559MiscWeights + 1] = 3;
    RN skin = NewItem(DBMisc, 1 | 3 << 14);
    EXPECT_EQ(GetObjectWeight(skin), 9);
}

// After a throw the emptied hand takes the first weapon of the quiver and pouch slots (12, 7, 8,
// 9); empty slots and other objects are passed over without a word.
TEST_F(ChampionConditionTest, AThrowingHandIsRefilledFromTheFirstSlotWithAWeapon) {
    Champion* c = AddChampion();
    RefillHandWithWeapon(0, 1);  // nothing anywhere
    EXPECT_EQ(c->slots[1], kRNnul);
    RN scroll = NewTestObject(DBScroll);
    RN dagger = NewItem(DBWeapon, 2);
    RN sword = NewItem(DBWeapon, 3);
    PlacePossession(0, scroll, 12, 0);
    PlacePossession(0, dagger, 8, 0);
    PlacePossession(0, sword, 9, 0);
    RefillHandWithWeapon(0, 1);
    EXPECT_EQ(c->slots[1], dagger);
    EXPECT_EQ(c->slots[8], kRNnul);
    EXPECT_EQ(c->slots[12], scroll);
    RefillHandWithWeapon(0, 1);  // the hand holds one already
    EXPECT_EQ(c->slots[9], sword);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
}

TEST_F(ChampionConditionTest, ChestsOpenIntoEightSlotsAndRepackInOrder) {
    AddChampion();
    RN chest = NewTestObject(DBChest);
    RN items[10];
    for (RN& o : items) o = NewTestObject(DBScroll);
    for (int k = 0; k < 9; ++k) SetRecordLink(GetRecordAddress(items[k]), items[k + 1]);
    SetRecordLink(GetRecordAddress(items[9]), RNeof);
    SetRecordWord(GetRecordAddress(chest), 1, items[0]);
    OpenChest(chest, GetRecordAddress(chest), 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d.ChestSlots[k], items[k]) << k;
    // Ten objects: the two beyond the eighth stay in the chest's list.
    EXPECT_EQ(RecordWord(GetRecordAddress(chest), 1), items[8]);
    d.ChestSlots[2] = kRNnul;
    RepackChest();
    EXPECT_EQ(d.objOpenChest, kRNnul);
    RN o = RecordWord(GetRecordAddress(chest), 1);
    const int order[9] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
    for (int k : order) {
        ASSERT_EQ(o, items[k]) << k;
        o = RecordLink(GetRecordAddress(o));
    }
    EXPECT_EQ(o, RNeof);
}

TEST_F(ChampionConditionTest, SlotTapsNeedAnOpenInventoryAndChest) {
    Champion* c = AddChampion();
    d.LeaderIndex = 0;
    RN sword = NewItem(DBWeapon, 0);
    SetObjectInfo(23, 40, 0x0002);  // weapon kind 0 fits the slots of mask bit 1 only
    WriteLE16(d.Item562 + kItem562SlotMasks + 2 * 2, 0x0004);
    c->slots[13] = sword;
    ClickSlotBox(8 + 13);  // no inventory open: nothing
    EXPECT_EQ(d.HandObject, kRNnul);
    d.InventoryChampion = 1;
    ClickSlotBox(38);  // no chest open: nothing
    EXPECT_EQ(d.HandObject, kRNnul);
    ClickSlotBox(8 + 13);
    EXPECT_EQ(d.HandObject, sword);
    EXPECT_EQ(+c->slots[13], kRNnul);
    ClickSlotBox(8 + 2);  // does not fit slot 2
    EXPECT_EQ(d.HandObject, sword);
    ClickSlotBox(8 + 1);
    EXPECT_EQ(+c->slots[1], sword);
    EXPECT_EQ(d.HandObject, kRNnul);
    ClickSlotBox(46);  // beyond the boxes
    SetLeader(1);      // no such champion
    EXPECT_EQ(d.LeaderIndex, 0);
}

TEST_F(ChampionConditionTest, NumbersAndBars) {
    EXPECT_STREQ(NumberToText(263 / 10, true, 3), " 26");
    EXPECT_STREQ(NumberToText(3, false, 1), "3");
    EXPECT_STREQ(NumberToText(12345, false, 3), "9999");
    EXPECT_STREQ(NumberToText(-77, true, 3), "  0");
    EXPECT_STREQ(NumberToText(0, false, 3), "0");
    EXPECT_EQ(DarkenColour(0x777), 0x666);
    EXPECT_EQ(DarkenColour(0x700), 0x600);
    EXPECT_EQ(DarkenColour(0x000), 0x000);
}

TEST_F(ChampionConditionTest, PerTickUpdate) {
    Champion* c = AddChampion();
    const uint32_t thresholds[8] = {0, 64, 32, 96, 16, 80, 48, 112};
    // Mana regains only when T < mastery + mastery + wisdom: wisdom 0 and masteries 1 each
    // regain only at T 0 and T 1? T < 2 holds only at T 0.
    c->attributes[kAttributeWisdom][1] = 0;
    for (int k = 0; k < 8; ++k) {
        d.Time = 64u * k;
        c->mana = 0;
        c->maxMana = 40;
        c->stamina = c->maxStamina;
        c->food = c->water = 100;
        UpdateChampionsPerTick();
        EXPECT_EQ(c->mana != 0, thresholds[k] < 2) << k;
    }
    // Full stamina, food and water 0: one pass.
    c->maxMana = c->mana = 0;
    c->food = c->water = 0;
    c->stamina = c->maxStamina;
    d.Time = 64;
    d.LastPartyMoveTime = 64;
    UpdateChampionsPerTick();
    EXPECT_EQ(c->food, -2);
    EXPECT_EQ(c->water, -1);
    EXPECT_EQ(+c->stamina, 500);
    c->food = c->water = -600;
    UpdateChampionsPerTick();
    EXPECT_EQ(c->food, -608);
    EXPECT_EQ(c->water, -604);
    // HP: 1000 maximum regains 8, 13 with icon 121 at the neck.
    c->maxHP = 1000;
    c->hp = 500;
    c->attributes[kAttributeVitality][1] = 200;
    c->stamina = c->maxStamina;
    c->food = c->water = 100;
    UpdateChampionsPerTick();
    EXPECT_EQ(+c->hp, 508);
    SetObjectInfo(127 + 2, 121, 0xFFFF);
    c->slots[10] = NewItem(DBMisc, 2);
    UpdateChampionsPerTick();
    EXPECT_EQ(+c->hp, 521);
}

TEST_F(ChampionConditionTest, LightIndexStaysInRange) {
    AddChampion();
    d.CurrentLevelDescriptor = nullptr;
    for (int k = 0; k < 6; ++k) WriteLE16(d.Item562 + kItem562LightThresholds + 2 * k, 1000);
    d.Party.Trailer.MagicLight = 10;
    ComputeLightLevel();
    EXPECT_EQ(d.LightPaletteIndex, 5);
    d.Party.Trailer.MagicLight = -5;
    ComputeLightLevel();
    EXPECT_EQ(d.LightPaletteIndex, 5);
    for (int k = 0; k < 6; ++k) WriteLE16(d.Item562 + kItem562LightThresholds + 2 * k, 60 - 10 * k);
    d.Party.Trailer.MagicLight = 35;
    ComputeLightLevel();
    EXPECT_EQ(d.LightPaletteIndex, 3);
}

TEST_F(ChampionConditionTest, PotionsAndAttributeCaps) {
    Champion* c = AddChampion();
    const int strengths[4][2] = {{160, 162}, {130, 133}, {100, 105}, {175, 170}};
    for (const auto& k : strengths) {
        c->attributes[kAttributeStrength][0] = 200;
        c->attributes[kAttributeStrength][1] = static_cast<uint8_t>(k[0]);
        AdjustAttribute(c, kAttributeStrength, 0 / 35 + 5);
        EXPECT_EQ(GetAttributeCurrent(c, kAttributeStrength), k[1]) << k[0];
    }
}

}  // namespace

namespace {

class PanelDrawingTest : public ChampionConditionTest {
  protected:
    void SetUp() override {
        ChampionConditionTest::SetUp();
        viewport.assign(kViewportByteWidth * 136, 0);
        d.ViewportBuffer = viewport.data();
        std::memset(GetScreenBitmap(), 0, kScreenBytes);
    }
    void TearDown() override {
        d.ViewportBuffer = nullptr;
        ChampionConditionTest::TearDown();
    }
    int GetShownSlotIconOfBox(int box) {
        return static_cast<int16_t>(
            ReadLE16(d.Item562 + kItem562SlotBoxTable + kSlotBoxBytes * box + kSlotBoxShownIcon));
    }
    int ViewPixel(int x, int y) {
        return GetPlanarPixel(d.ViewportBuffer, kViewportByteWidth, x, y);
    }
    std::vector<uint8_t> viewport;
};

TEST_F(PanelDrawingTest, BarsGrowFromTheBottomAndManaAboveItsMaximumIsFull) {
    Champion* c = AddChampion();
    // Champion 0's bars: health at byte 0, stamina at byte 16, mana at byte 32 of line 2, every
    // pixel of the first group.
    for (int b = 0; b < 3; ++b) {
        WriteLE16(d.Item562 + kItem562BarPositions + 2 * b, static_cast<uint16_t>(16 * b));
        WriteLE16(d.Item562 + kItem562BarMasks + 4 * b, 0xFFFF);
        WriteLE16(d.Item562 + kItem562BarMasks + 4 * b + 2, 0);
    }
    auto height = [](int bar) {
        int h = 0;
        for (int row = 0; row < 25; ++row)
            if (GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, 32 * bar, 26 - row) == 7) ++h;
        return h;
    };
    c->hp = 1;  // ceil(25 / 100) = 1
    c->stamina = 250;
    c->mana = 50;
    c->maxMana = 40;
    DrawChampionBars(0);
    EXPECT_EQ(height(0), 1);
    EXPECT_EQ(height(1), 13);  // ceil(12.5)
    EXPECT_EQ(height(2), 25);
    EXPECT_EQ(GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, 0, 2), 12);  // top row unfilled
    c->hp = 0;
    c->mana = 0;
    DrawChampionBars(0);
    EXPECT_EQ(height(0), 0);
    EXPECT_EQ(height(2), 0);
}

TEST_F(PanelDrawingTest, FoodBarsLoadLineAndWoundedSlots) {
    Champion* c = AddChampion();
    d.InventoryChampion = 1;
    const int cases[4][3] = {{-512, 11, 16}, {-513, 8, 15}, {2048, 5, 95}, {-1023, 8, 0}};
    for (const auto& k : cases) {
        std::fill(viewport.begin(), viewport.end(), 0);
        DrawFoodWaterBar(k[0], 69, 5);
        EXPECT_EQ(ViewPixel(113, 69), k[1]) << k[0];
        EXPECT_EQ(ViewPixel(113 + k[2], 69), k[1]) << k[0];  // w + 1 pixels wide
        EXPECT_EQ(ViewPixel(114 + k[2], 69), 0) << k[0];
    }
    // The load line: 26.3 of 42 kg is above 5/8 of the maximum, in colour 11.
    char text[32];
    EXPECT_EQ(LoadLineColour(263, 420), 11);
    FormatLoadText(263, 420, text);
    EXPECT_STREQ(text, " 26.3/ 42 KG");
    EXPECT_EQ(LoadLineColour(262, 420), 13);
    EXPECT_EQ(LoadLineColour(421, 420), 8);
    std::vector<uint8_t> font(kFontBytes, 0x1F);
    FontBuffer = font.data();
    c->load = 263;
    c->flags = 0x0200;
    DrawChampionState(0);
    int elevens = 0, others = 0;
    for (int y = 120; y < 136; ++y)
        for (int x = 148; x < 220; ++x) {
            const int p = ViewPixel(x, y);
            if (p == 11) ++elevens;
            if (p == 13 || p == 8) ++others;
        }
    EXPECT_GT(elevens, 0);
    EXPECT_EQ(others, 0);
    FontBuffer = nullptr;
    // An empty wounded slot 2 shows icon 217.
    c->wounds = 1 << 2;
    DrawSlotBox(0, 2);
    EXPECT_EQ(GetShownSlotIconOfBox(8 + 2), 217);
    c->wounds = 0;
    DrawSlotBox(0, 2);
    EXPECT_EQ(GetShownSlotIconOfBox(8 + 2), 216);
    DrawSlotBox(0, 11);
    EXPECT_EQ(GetShownSlotIconOfBox(8 + 11), 209);
    DrawSlotBox(0, 20);
    EXPECT_EQ(GetShownSlotIconOfBox(8 + 20), 204);
}

}  // namespace

namespace {

class EatingTest : public ChampionConditionTest {
  protected:
    // Feeds the object in hand to champion 0 through routine 12.
    void Eat(RN object) {
        d.HandObject = object;
        d.EmptyHanded = 0;
        d.InventoryChampion = 1;
        CallRoutine(kEatOrDrinkRoutine);
        DrainWorkItems();
    }
};

TEST_F(EatingTest, HealingPotionsHealByPowerAndDrawForWounds) {
    Champion* c = AddChampion();
    SetObjectInfo(2 + 14, 50, 1);  // potion kind 14: fits the mouth
    SetObjectInfo(2 + 20, 51, 1);
    const int powers[2][3] = {{0, 7, 1}, {255, 2, 6}};
    for (const auto& k : powers) {
        c->maxHP = 140;
        c->hp = 10;
        c->wounds = 0x3F;
        RN potion = NewItem(DBPotion, static_cast<uint16_t>(14 << 8 | k[0]));
        const uint32_t draws = RandomDrawCount;
        Eat(potion);
        EXPECT_EQ(+c->hp, 10 + 140 / k[1]) << k[0];
        EXPECT_GE(RandomDrawCount - draws, static_cast<uint32_t>(k[2])) << k[0];
        EXPECT_LE(RandomDrawCount - draws, static_cast<uint32_t>(k[2] + 9)) << k[0];
        // The potion stays in hand as an empty flask.
        EXPECT_EQ(d.HandObject, potion);
        EXPECT_EQ((RecordWord(GetRecordAddress(potion), 1) >> 8) & 0x7F, 20);
    }
}

TEST_F(EatingTest, StrengthPotionsAndWaterskins) {
    Champion* c = AddChampion();
    SetObjectInfo(2 + 7, 52, 1);
    c->attributes[kAttributeStrength][0] = 200;
    c->attributes[kAttributeStrength][1] = 160;
    Eat(NewItem(DBPotion, 7 << 8));
    EXPECT_EQ(GetAttributeCurrent(c, kAttributeStrength), 162);
    // A waterskin (misc kind 1, icon 8 and 9) of 3 charges gives 800 water a drink.
    SetObjectInfo(127 + 1, 8, 1);
    RN skin = NewItem(DBMisc, 1 | 3 << 14);
    c->water = 1500;
    for (int k = 2; k >= 0; --k) {
        Eat(skin);
        EXPECT_EQ(RecordWord(GetRecordAddress(skin), 1) >> 14, k);
    }
    EXPECT_EQ(c->water, 2048);
    // An empty one still counts as drunk but gives nothing and keeps its 0 charges.
    c->water = 0;
    Eat(skin);
    EXPECT_EQ(c->water, 0);
    EXPECT_EQ(RecordWord(GetRecordAddress(skin), 1) >> 14, 0);
    // Nothing happens while a mirror offers a champion.
    d.MirrorCandidate = 2;
    c->attributes[kAttributeStrength][1] = 100;
    Eat(NewItem(DBPotion, 7 << 8));
    EXPECT_EQ(GetAttributeCurrent(c, kAttributeStrength), 100);
}

}  // namespace

namespace {

TEST_F(PanelDrawingTest, InventoryOpensSwitchesAndClosesAndTheEyeTapEndsAtOnce) {
    AddChampion();
    AddChampion();
    AddChampion(0);
    ShowHideInventory(2);  // dead: never opens
    EXPECT_EQ(d.InventoryChampion, 0);
    ShowHideInventory(0);
    EXPECT_EQ(d.InventoryChampion, 1);
    EXPECT_EQ(d.SecondaryZoneList, d.Item561 + kItem561InventoryZoneList);
    EXPECT_EQ(d.PanelContent, 0);  // the food and water panel
    ShowHideInventory(1);          // another champion's box switches
    EXPECT_EQ(d.InventoryChampion, 2);
    d.PressingEye = 1;  // while a press is held nothing changes
    ShowHideInventory(1);
    EXPECT_EQ(d.InventoryChampion, 2);
    d.PressingEye = 0;
    ShowHideInventory(1);  // a second tap closes
    EXPECT_EQ(d.InventoryChampion, 0);

    // A quick tap on the eye, released before the routine runs, shows nothing.
    ShowHideInventory(0);
    d.MouseSwitches = 0;
    CallRoutine(kClickEyeRoutine);
    DrainWorkItems();
    EXPECT_EQ(d.PressingEye, 0);
    EXPECT_EQ(d.PressHeld, 0);
    // An eye already pressed ends the routine at once.
    d.PressingEye = 1;
    CallRoutine(kClickEyeRoutine);
    DrainWorkItems();
    EXPECT_EQ(RoutineStackDepth(), 0);
}

}  // namespace

namespace {

TEST_F(ChampionConditionTest, TorchesLightTheLevelAndBurnDown) {
    AddChampion();
    AddChampion();
    SetObjectInfo(23 + 2, 4, 0xFFFF);  // weapon kind 2: a torch (base icon 4)
    for (int k = 0; k < 16; ++k) {
        WriteLE16(d.Item562 + kItem562LightByCharge + 2 * k, static_cast<uint16_t>(4 * k));
        DatabaseGameTables.torchIcons[k] = static_cast<uint8_t>(k == 0 ? 3 : 0);
    }
    const int16_t thresholds[6] = {90, 70, 50, 30, 15, 1};
    for (int k = 0; k < 6; ++k)
        WriteLE16(d.Item562 + kItem562LightThresholds + 2 * k,
                  static_cast<uint16_t>(thresholds[k]));
    uint8_t descriptor[16] = {};
    descriptor[13] = 0x10;  // a dark level (experience multiplier 1)
    d.CurrentLevelDescriptor = descriptor;
    RN bright = NewItem(DBWeapon, 2 | 15 << 10);
    RN dim = NewItem(DBWeapon, 2 | 8 << 10);
    PlacePossession(0, bright, 1, 0);  // lit on entering the hand
    EXPECT_NE(RecordWord(GetRecordAddress(bright), 1) & 0x8000, 0);
    EXPECT_EQ(d.LightPaletteIndex, 2);  // 60: two thresholds (90, 70) lie above
    PlacePossession(1, dim, 0, 0);
    EXPECT_EQ(d.LightPaletteIndex, 1);  // 60 + 32 / 2 = 76
    // Burning: the 8-charge torch runs out after 8 burns and loses its important flag.
    SetRecordWord(GetRecordAddress(dim), 1,
                  static_cast<uint16_t>(RecordWord(GetRecordAddress(dim), 1) | 0x0080));
    for (int k = 0; k < 8; ++k) BurnTorches();
    EXPECT_EQ((RecordWord(GetRecordAddress(dim), 1) >> 10) & 15, 0);
    EXPECT_EQ(RecordWord(GetRecordAddress(dim), 1) & 0x0080, 0);
    EXPECT_EQ((RecordWord(GetRecordAddress(bright), 1) >> 10) & 15, 7);
    EXPECT_EQ(d.LightPaletteIndex, 4);  // 28: only the brighter torch is left
    // Out of the hand it goes out; a lit level ignores the torches.
    EXPECT_EQ(RemovePossession(0, 1), bright);
    EXPECT_EQ(RecordWord(GetRecordAddress(bright), 1) & 0x8000, 0);
    EXPECT_EQ(d.LightPaletteIndex, 5);
    descriptor[13] = 0;
    ComputeLightLevel();
    EXPECT_EQ(d.LightPaletteIndex, 0);
    d.CurrentLevelDescriptor = nullptr;
}

}  // namespace
