/*
 * Tests for champion records: parsing the text of a mirror, recruiting from it into the party,
 * resurrecting, and moving champions between the party and a keyed store. The parser tests work on
 * plain records, while the fixtures build a small dungeon, put texts and objects on its squares
 * and call the game functions on the shared state in d. A recruit's data comes from the text on
 * the party's square, its starting objects from the wall square ahead, and its portrait from a
 * sheet in a graphics file written for the test. Base fixtures must be set up first and torn down
 * last.
 */
#include "game/champions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "tests/game/game_fixture.h"
#include "tests/support/database_fixture.h"
#include "tools/dungeon_writer.h"
#include "tools/graphics_writer.h"

namespace {

// Numbers are written with letters as hexadecimal digits, A for 0 to P for 15. The fifth line
// holds health, stamina and mana in four letters each: AADM is 0x003C, or 60, and ACCG is 0x0226.
// The next line holds seven attributes in two letters each, so CI is 0x28. The last line gives one
// letter to each of the skills 4 to 19.
const char kHaldor[] = "HALDOR\nTHE STEADFAST\n\nM\nAADMACCGAAAA\nCIDHCNBODCCDCI\nDCCCAAAAAABAAAAA";
const char kIswen[] = "ISWEN\nOF THE MARSH\n\nF\nAACMABPKAABO\nCNCICNDCCICOCI\nAAAABCBBAAAADCCD";

// A text of the form the mirrors carry, with the given parts.
std::string PortraitText(const std::string& name, const std::string& title,
                         const std::string& tail =
                             "M\nAADMACCGAAAA\nCIDHCNBODCCDCI\nDCCCAAAAAA"
                             "BAAAAA") {
    // The title may take two lines, so a one-line title is followed by an empty second one.
    // Without it the M or F line would be read as more title.
    return name + "\n" + title + "\n\n" + tail;
}

// The two samples cover both the M and the F form. The flag 0x10 is set for M and clear for F.
TEST(PortraitText, ReadsTheSampleMirrorsChampions) {
    Champion c{};
    ReincarnationFactorsRecord f{};
    ASSERT_TRUE(ParsePortraitText(&c, kHaldor, &f));
    EXPECT_STREQ(c.name, "HALDOR");
    EXPECT_STREQ(c.title, "THE STEADFAST");
    EXPECT_EQ(+c.flags & 0x10, 0x10);
    EXPECT_EQ(+c.hp, 60);
    EXPECT_EQ(+c.maxHP, 60);
    EXPECT_EQ(+c.stamina, 0x226);
    EXPECT_EQ(+c.maxStamina, 0x226);
    EXPECT_EQ(+c.mana, 0);
    const int attributes[7] = {0x28, 0x37, 0x2D, 0x1E, 0x32, 0x23, 0x28};
    for (int a = 0; a < 7; ++a) {
        EXPECT_EQ(GetAttributeMaximum(&c, a), attributes[a]) << a;
        EXPECT_EQ(GetAttributeCurrent(&c, a), attributes[a]) << a;
        // The text carries no minimums. The parser supplies them: 10 for attribute 0 and 30 for
        // the other six.
        EXPECT_EQ(GetAttributeMinimum(&c, a), a == 0 ? 10 : 30) << a;
    }
    // A skill letter with value n above 0 gives 125 << n experience, and A gives 0. D is 3, so
    // 1000; C is 2, so 500; B is 1, so 250.
    EXPECT_EQ(+c.skills[4].experience, 1000u);
    EXPECT_EQ(+c.skills[5].experience, 500u);
    EXPECT_EQ(+c.skills[14].experience, 250u);
    // Each of the skills 0 to 3 is the sum of its four detailed skills. Here the letters DCCC give
    // 1000 + 500 + 500 + 500.
    EXPECT_EQ(+c.skills[0].experience, 2500u);  // fighter: skills 4..7
    EXPECT_EQ(+c.skills[1].experience, 0u);
    EXPECT_EQ(+c.skills[2].experience, 250u);  // priest: skills 12..15
    EXPECT_EQ(+c.skills[3].experience, 0u);
    EXPECT_EQ(f.attributeFactor, 2);
    EXPECT_EQ(f.statisticsFactor, 8);
    EXPECT_EQ(+c.designerValue, 0u);

    Champion w{};
    ASSERT_TRUE(ParsePortraitText(&w, kIswen, &f));
    EXPECT_STREQ(w.name, "ISWEN");
    EXPECT_EQ(+w.flags & 0x10, 0);
    EXPECT_EQ(+w.hp, 0x2C);
    EXPECT_EQ(+w.mana, 0x1E);
}

// The built-in text goes through the same parser as a mirror's text, so it must obey the same
// limits. Skills 4 to 19 get 500 each, which makes 4 * 500 = 2000 for each of the skills 0 to 3.
TEST(PortraitText, TheBuiltInTextMakesTheBogusChampion) {
    Champion c{};
    ReincarnationFactorsRecord f{};
    ASSERT_TRUE(ParsePortraitText(&c, kBogusPortraitText, &f));
    EXPECT_STREQ(c.name, "BOGUS");
    EXPECT_STREQ(c.title, "ILLEGAL HERO");
    EXPECT_EQ(+c.hp, 17);
    EXPECT_EQ(+c.stamina, 17);
    EXPECT_EQ(+c.mana, 17);
    for (int a = 0; a < 7; ++a) EXPECT_EQ(GetAttributeCurrent(&c, a), 1);
    for (int s = 4; s < 20; ++s) EXPECT_EQ(+c.skills[s].experience, 500u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(+c.skills[s].experience, 2000u);
}

// Pairs on both sides of a limit pin it down: a name of 7 characters passes and 8 fails, a title
// of 19 passes and 20 fails. The numbers are bounded too, as 0x03E7 (999) health is accepted while
// 0x2710 (10000) stamina and 0x0385 (901) mana are refused. The numbers and attributes must be
// complete, but the text may end right after them.
TEST(PortraitText, NamesTitlesAndFieldLimits) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {PortraitText("SEVENAB", "T"), true},
        {PortraitText("EIGHTABC", "T"), false},
        {PortraitText("N", "NINETEEN CHARACTERS"), true},
        {PortraitText("N", "TWENTY CHARACTERS AB"), false},
        {PortraitText("N", "T", "X\nAADMACCGAAAA\nCIDHCNBODCCDCI\nDCCCAAAAAABAAAAA"), false},
        {PortraitText("N", "T", "M\nADPPAAAAAAAA\nCIDHCNBODCCDCI\n"), false},  // HP 1023
        {PortraitText("N", "T", "M\nADOHAAAAAAAA\nCIDHCNBODCCDCI\n"), true},   // HP 999
        {PortraitText("N", "T", "M\nAAAACHBAAAAA\nCIDHCNBODCCDCI\n"), false},  // stamina 10000
        {PortraitText("N", "T", "M\nAAAAAAAAADIF\nCIDHCNBODCCDCI\n"), false},  // mana 901
        {PortraitText("N", "T", "M\nAA1AAAAAAAAA\nCIDHCNBODCCDCI\n"), false},
        {PortraitText("N", "T", "M\nAAAA"), false},                  // text ends
        {PortraitText("N", "T", "M\nAAAAAAAAAAAA\nCIDHCN"), false},  // attributes end
        {PortraitText("N", "T", "M\nAAAAAAAAAAAA\nCIDHCNBODCCDC"), false},
        {PortraitText("N", "T", "M\nAAAAAAAAAAAA\nCIDHCNBODCCDCI"), true},  // skills may be absent
    };
    for (const Case& c : cases) {
        Champion ch{};
        // A marker that no case uses as its name, so a parser that wrote the name before finding
        // the error further on would be caught.
        std::memset(ch.name, 'Z', sizeof ch.name);
        ReincarnationFactorsRecord f{};
        EXPECT_EQ(ParsePortraitText(&ch, c.text.c_str(), &f), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(ch.name[0], 'Z') << "a failed parse changes nothing";
        }
    }
}

// The two title lines are joined with nothing between them. The null third argument shows that a
// caller without use for the factors may leave them out.
TEST(PortraitText, TitleOverTwoLinesIsJoined) {
    Champion c{};
    ASSERT_TRUE(ParsePortraitText(
        &c, "ANA\nTHE\nBOLD\nF\nAADMACCGAAAA\nCIDHCNBODCCDCI\nDCCCAAAAAABAAAAA", nullptr));
    EXPECT_STREQ(c.title, "THEBOLD");
    EXPECT_EQ(+c.flags & 0x10, 0);
}

TEST(PortraitText, AttributeCapSkillLettersFactorsAndDesignerValue) {
    Champion c{};
    ReincarnationFactorsRecord f{};
    // PP is 0xFF and PO is 0xFE, and both are cut to 224. In the last line the first 16 characters
    // are skills: C, D, A, a space, B and Z, then ten times A. Z counts as 25, so skill letters
    // aren't held to hexadecimal digits. After them come Q for the attribute factor, D for the
    // statistics factor, one more letter, and eight letters of designer value, AAAABAAA or 0x1000.
    ASSERT_TRUE(ParsePortraitText(
        &c, "N\nT\n\nM\nAADMACCGAAAA\nPPAAAAAAAAAAPO\nCDA BZAAAAAAAAAAQDEAAAABAAA", &f));
    EXPECT_EQ(GetAttributeMaximum(&c, 0), 224);
    EXPECT_EQ(GetAttributeCurrent(&c, 0), 224);
    EXPECT_EQ(GetAttributeMaximum(&c, 6), 224);  // 0xFE
    EXPECT_EQ(+c.skills[4].experience, 500u);
    EXPECT_EQ(+c.skills[5].experience, 1000u);
    EXPECT_EQ(+c.skills[6].experience, 0u);
    EXPECT_EQ(+c.skills[7].experience, 0u);  // a space
    EXPECT_EQ(+c.skills[8].experience, 250u);
    EXPECT_EQ(+c.skills[9].experience, 125u << 25);
    EXPECT_EQ(f.attributeFactor, 16);  // 'Q': 16 is the largest factor kept
    EXPECT_EQ(f.statisticsFactor, 3);
    EXPECT_EQ(+c.designerValue, 0x1000u);

    struct Case {
        const char* tail;
        int attributeFactor, statisticsFactor;
        uint32_t designerValue;
    };
    // Each tail follows 16 skill letters. Its first letter is the attribute factor and its second
    // the statistics factor. An absent factor, or one above 16 such as Z (25), falls back to 2 or
    // 8 respectively. The designer value starts at the fourth letter, and a character that is no
    // letter, as in AB1, turns the whole value into 0xFFFFFFFF.
    const Case cases[] = {
        {"", 2, 8, 0},
        {"CD", 2, 3, 0},
        {"ZZZ", 2, 8, 0},
        {"AAA"
         "AAAAAAAB",
         0, 0, 0x00000001},
        {"AAA"
         "AAAAPPPP",
         0, 0, 0xFFFFFFFF},  // low 16 bits sign-extended
        {"AAA"
         "AAAABAAA",
         0, 0, 0x00001000},
        {"AAA"
         "AAAAAAAAB",
         0, 0, 0},  // letters after the eighth are not read
        {"AAA"
         "AB",
         0, 0, 16},  // a text ending after one letter: its value times 16
        {"AAA"
         "AB1",
         0, 0, 0xFFFFFFFF},
    };
    for (const Case& k : cases) {
        std::string text =
            std::string("N\nT\n\nM\nAADMACCGAAAA\nCIDHCNBODCCDCI\nAAAAAAAAAAAAAAAA") + k.tail;
        Champion ch{};
        ReincarnationFactorsRecord rf{};
        ASSERT_TRUE(ParsePortraitText(&ch, text.c_str(), &rf)) << k.tail;
        EXPECT_EQ(rf.attributeFactor, k.attributeFactor) << k.tail;
        EXPECT_EQ(rf.statisticsFactor, k.statisticsFactor) << k.tail;
        EXPECT_EQ(+ch.designerValue, k.designerValue) << k.tail;
    }
}

// An attribute has three bytes, in the order maximum, current, minimum. The limit of 240 applies
// on reading only: the setters and adders store plain bytes, so 240 + 20 = 260 is kept as 4, and 0
// - 1 as 255. Maximum health wraps in the same way at 16 bits.
TEST(ChampionAccessors, BytesAbove240ReadAsZeroAndAddsWrap) {
    Champion c{};
    SetAttributeMaximum(&c, 2, 241);
    SetAttributeCurrent(&c, 2, 240);
    EXPECT_EQ(GetAttributeMaximum(&c, 2), 0);
    EXPECT_EQ(GetAttributeCurrent(&c, 2), 240);
    AddAttributeCurrent(&c, 2, 20);
    EXPECT_EQ(+c.attributes[2][1], 4);
    AddAttributeMinimum(&c, 2, -1);
    EXPECT_EQ(+c.attributes[2][2], 255);
    SetMaximumHP(&c, 10);
    AddMaximumHP(&c, -11);
    EXPECT_EQ(+c.maxHP, 0xFFFF);
    // The flag is bit 7 of the record's second little-endian word: 0x0201 becomes 0x0281 when set
    // and returns to 0x0201 when cleared, with the other bits left as they were.
    uint8_t record[4] = {0, 0, 0x01, 0x02};
    SetImportantFlag(record, 1);
    EXPECT_EQ(ReadLE16(record + 2), 0x0281);
    SetImportantFlag(record, 0);
    EXPECT_EQ(ReadLE16(record + 2), 0x0201);
}

// Gives each test an empty party on (4, 4) of level 0, facing north, with nothing in hand. Tests
// build on that with the helpers below, which write straight into the shared state.
class ChampionsTest : public GameCoreTest {
  protected:
    void SetUp() override {
        GameCoreTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 20);
        // Directions run clockwise from north: 0 is y - 1, 1 is x + 1, 2 is y + 1 and 3 is x - 1.
        // With facing 0 the square ahead of the party is therefore (4, 3).
        const int16_t dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        for (int i = 0; i < 4; ++i) {
            DatabaseGameTables.dx[i] = dx[i];
            DatabaseGameTables.dy[i] = dy[i];
        }
        // With no object information set, no object fits a special slot until a test writes the
        // masks it needs.
        std::memset(DatabaseGameTables.objectInfo, 0, sizeof DatabaseGameTables.objectInfo);
        d.ChampionCount = 0;
        d.LeaderIndex = -1;
        d.SpellCasterIndex = -1;
        d.EmptyHanded = 1;
        d.HandObject = kRNnul;
        d.MirrorCandidate = 0;
        d.InventoryChampion = 0;
        d.PartyLevel = 0;
        d.PartyX = 4;
        d.PartyY = 4;
        d.PartyFacing = 0;
    }
    void TearDown() override {
        FreeTextTables();
        ResetTestDatabase();
        GameCoreTest::TearDown();
    }
    // Installs message-form texts, numbered in order.
    void SetTexts(const std::vector<std::string>& texts) {
        // Frees the tables of an earlier call first, so a test may install texts more than once.
        // Offsets count 16-bit words from the start of the joined texts, not bytes.
        FreeTextTables();
        std::vector<uint16_t> all;
        std::vector<int32_t> offsets;
        for (const std::string& t : texts) {
            offsets.push_back(static_cast<int32_t>(all.size()));
            std::vector<uint16_t> packed = dungeon_writer::PackText(t);
            all.insert(all.end(), packed.begin(), packed.end());
        }
        // The extra word, like the extra entry for the offsets below, keeps the size above zero
        // for an empty list.
        d.TextWords = static_cast<uint16_t*>(AllocOrDie(all.size() * 2 + 2));
        // The words are stored big-endian, whatever the host's byte order, so they are written
        // byte by byte through WriteBE16 rather than assigned.
        for (size_t i = 0; i < all.size(); ++i)
            WriteBE16(reinterpret_cast<uint8_t*>(d.TextWords) + 2 * i, all[i]);
        d.TextOffsets = static_cast<int32_t*>(AllocOrDie(offsets.size() * 4 + 4));
        for (size_t i = 0; i < offsets.size(); ++i) d.TextOffsets[i] = offsets[i];
        d.TextWordCount = static_cast<int32_t>(all.size());
        TextOffsetCount = static_cast<int32_t>(offsets.size());
    }
    // A hidden text object (text n) on a square of level 0, after the objects already there.
    RN PlaceText(int n, int x, int y) {
        RN rn = PlaceTestObject(DBText, 0, x, y);
        // The text number sits above the three low bits of the word, which stay 0 here. Text 2,
        // for example, gives 16.
        SetRecordWord(GetRecordAddress(rn), 1, static_cast<uint16_t>(n << 3));
        return rn;
    }
    // The position is the side of the square the object lies on, in the same 0 to 3 numbering as
    // directions. word1 carries the kind for the clothing used below: 0 and 1 select different
    // object information.
    RN PlaceItem(int type, int x, int y, int position, uint16_t word1 = 0) {
        RN rn = PlaceTestObject(type, 0, x, y);
        SetRecordWord(GetRecordAddress(rn), 1, word1);
        SetObjectPosition(rn, position);
        return rn;
    }
    // Appends to the party without any check, so a test must not go beyond four members. Pass hp 0
    // for a dead one. The slots are cleared after the zero fill because an empty slot holds
    // kRNnul.
    Champion* AddMember(const char* name, uint16_t id, uint8_t cell, uint16_t hp = 50) {
        Champion* c = ChampionAt(d.ChampionCount++);
        std::memset(c, 0, sizeof *c);
        std::strcpy(c->name, name);
        c->championID = id;
        c->cell = cell;
        c->hp = hp;
        c->maxHP = 100;
        ClearPossessionSlots(c);
        return c;
    }
    // The ID a recruit tries first: y in the low five bits, x in the next five, the level above.
    // At (4, 4) on level 0 this is 4 + 128 = 132.
    static uint16_t PackedPosition() {
        return static_cast<uint16_t>(d.PartyY | d.PartyX << 5 | d.PartyLevel << 10);
    }
};

TEST_F(ChampionsTest, RecruitingReadsTheTextOnThePartysSquare) {
    SetTexts({kHaldor});
    PlaceText(0, 4, 4);
    // Fixes the generator's start, so the food and water amounts can be recomputed further down
    // from the same seed.
    d.RandomNumber = 99;
    RecruitChampion(0);
    ASSERT_EQ(d.ChampionCount, 1);
    EXPECT_EQ(d.MirrorCandidate, 1);
    EXPECT_EQ(d.LeaderIndex, 0);
    EXPECT_EQ(d.ActionAreaDirty, 1);
    const Champion* c = ChampionAt(0);
    EXPECT_STREQ(c->name, "HALDOR");
    EXPECT_EQ(+c->hp, 60);
    EXPECT_EQ(+c->championID, PackedPosition());
    EXPECT_EQ(+c->action, 255);
    EXPECT_EQ(+c->recruited30, 1);
    EXPECT_EQ(+c->recruited31, 2);
    EXPECT_EQ(+c->actionTimer, 0xFFFF);
    EXPECT_EQ(+c->damageTimer, 0xFFFF);
    EXPECT_EQ(+c->flags, 0x0010);  // the formation icon was drawn
    EXPECT_EQ(+c->cell, 0);
    EXPECT_EQ(+c->facing, 0);
    // Food, then water, from two draws of the game's generator.
    d.RandomNumber = 99;
    // Two statements keep the order of the draws fixed. Each amount lies between 1500 and 1755.
    const int food = 1500 + (Random24() & 255);
    const int water = 1500 + (Random24() & 255);
    EXPECT_EQ(+c->food, food);
    EXPECT_EQ(+c->water, water);
    for (RN slot : c->slots) EXPECT_EQ(slot, kRNnul);
}

TEST_F(ChampionsTest, SecondRecruitOnTheSameSquareGetsTheNextIDAndLeavesTheLeader) {
    SetTexts({kHaldor});
    PlaceText(0, 4, 4);
    RecruitChampion(0);
    // Cleared so that the 2 expected below can come only from the second recruit. MirrorCandidate
    // counts from 1, so champion 1 is stored as 2.
    d.MirrorCandidate = 0;
    RecruitChampion(1);
    ASSERT_EQ(d.ChampionCount, 2);
    EXPECT_EQ(d.LeaderIndex, 0);
    EXPECT_EQ(d.MirrorCandidate, 2);
    EXPECT_EQ(+ChampionAt(1)->championID, PackedPosition() + 1);
    EXPECT_EQ(+ChampionAt(1)->cell, 1);  // cell 0 holds the first champion
}

// IDs must be unique across the party and the store, because the store finds a champion by ID
// alone. With 132 already stored, the recruit gets 133.
TEST_F(ChampionsTest, ChampionIDsSkipStoredChampions) {
    Champion stored{};
    stored.championID = PackedPosition();
    SaveChampionToStore(&stored);
    EXPECT_TRUE(IsChampionIDInUse(PackedPosition()));
    RecruitChampion(0);
    ASSERT_EQ(d.ChampionCount, 1);
    EXPECT_EQ(+ChampionAt(0)->championID, PackedPosition() + 1);
}

// The search begins at the cell numbered like the party's facing and wraps after 3. Facing 2, it
// finds cells 2 and 3 held by the living and takes 0.
TEST_F(ChampionsTest, RecruitFacingSouthTakesTheFirstFreeCellClockwise) {
    AddMember("A", 1, 2);
    AddMember("B", 2, 3);
    AddMember("DEAD", 3, 0, 0);  // a dead champion's cell counts as free
    d.PartyFacing = 2;
    RecruitChampion(0);
    ASSERT_EQ(d.ChampionCount, 4);
    EXPECT_EQ(+ChampionAt(3)->cell, 0);
    EXPECT_EQ(+ChampionAt(3)->facing, 2);
    EXPECT_EQ(+ChampionAt(3)->turnToDirection, 2);
}

TEST_F(ChampionsTest, FailingOrMissingTextsMakeTheBogusChampion) {
    RecruitChampion(0);  // no text on the square
    ASSERT_EQ(d.ChampionCount, 1);
    EXPECT_STREQ(ChampionAt(0)->name, "BOGUS");
    EXPECT_EQ(+ChampionAt(0)->hp, 17);

    SetTexts({PortraitText("EIGHTABC", "T")});
    PlaceText(0, 4, 4);
    // Zeroed so that the 2 and 8 below must have been written by this recruit, as the defaults of
    // the built-in text.
    ReincarnationFactors = {0, 0};
    RecruitChampion(0);
    ASSERT_EQ(d.ChampionCount, 2);
    EXPECT_STREQ(ChampionAt(1)->name, "BOGUS");
    EXPECT_STREQ(ChampionAt(1)->title, "ILLEGAL HERO");
    EXPECT_EQ(ReincarnationFactors.attributeFactor, 2);
    EXPECT_EQ(ReincarnationFactors.statisticsFactor, 8);
}

// AAAA in the health field is 0, which the parser accepts but recruiting refuses. A refusal leaves
// the count, the candidate and the leader untouched.
TEST_F(ChampionsTest, NothingIsRecruitedWithZeroHealthAnObjectInHandOrAFullParty) {
    SetTexts({PortraitText("NOBODY", "T", "M\nAAAAACCGAAAA\nCIDHCNBODCCDCI\n")});
    PlaceText(0, 4, 4);
    RecruitChampion(0);
    EXPECT_EQ(d.ChampionCount, 0);
    EXPECT_EQ(d.MirrorCandidate, 0);
    EXPECT_EQ(d.LeaderIndex, -1);

    d.EmptyHanded = 0;
    RecruitChampion(0);
    EXPECT_EQ(d.ChampionCount, 0);

    d.EmptyHanded = 1;
    for (int i = 0; i < 4; ++i) AddMember("M", static_cast<uint16_t>(i + 1), i);
    const uint32_t random = d.RandomNumber;
    RecruitChampion(0);
    EXPECT_EQ(d.ChampionCount, 4);
    // An unchanged generator state shows that the refused call made no food or water draw.
    EXPECT_EQ(d.RandomNumber, random);
}

TEST_F(ChampionsTest, TheMirrorsWallObjectsFacingThePartyGoIntoSlots) {
    // Object information: weapons (23 + kind) fit the hands, clothing kind 0 (69) the feet's
    // slot 4, clothing kind 1 (70) the neck, misc kind 0 (127) nothing special.
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 23 + 4, 0x0003);
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 69 + 4, 0x0010);
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 70 + 4, 0x0400);
    const uint16_t masks[30] = {1, 2, 4, 8, 0x10, 0x20, 0, 0, 0, 0, 0x400, 0x800};
    for (int s = 0; s < 30; ++s) WriteLE16(d.Item562 + kItem562SlotMasks + 2 * s, masks[s]);
    SetTexts({kIswen});
    PlaceText(0, 4, 4);
    // The wall square (4, 3) ahead of the party facing north; its south side (2) faces us.
    const RN sword = PlaceItem(DBWeapon, 4, 3, 2);
    const RN behind = PlaceItem(DBWeapon, 4, 3, 0);
    const RN boots = PlaceItem(DBClothing, 4, 3, 2, 0);
    const RN amulet = PlaceItem(DBClothing, 4, 3, 2, 1);
    const RN potion = PlaceItem(DBPotion, 4, 3, 2);
    const RN dagger = PlaceItem(DBWeapon, 4, 3, 2);
    const RN apple = PlaceItem(DBMisc, 4, 3, 2);
    RecruitChampion(1);
    ASSERT_EQ(d.ChampionCount, 1);
    const Champion* c = ChampionAt(0);
    // The weapon mask 0x0003 covers slots 0 and 1, but a recruit's weapon goes to 1. The potion
    // takes slot 11, so the apple, which fits nothing special, goes on to the backpack.
    EXPECT_EQ(+c->slots[1], sword);
    EXPECT_EQ(+c->slots[4], boots);
    EXPECT_EQ(+c->slots[10], amulet);
    EXPECT_EQ(+c->slots[11], potion);
    EXPECT_EQ(+c->slots[13], dagger);  // the action hand is taken: into the backpack
    EXPECT_EQ(+c->slots[14], apple);
    for (RN slot : c->slots) EXPECT_NE(slot, behind);
    // The objects stay on the wall while the champion is a candidate.
    int onWall = 0;
    for (RN rn = GetFirstObject(4, 3); rn != RNeof; rn = GetNextObject(rn)) ++onWall;
    // Seven are the six given to the champion and the one facing away.
    EXPECT_EQ(onWall, 7);
}

// RecruitSlotFor only chooses a slot; the caller has to fill it, as the assignments to c.slots do
// here. The backpack counter moves on each time a backpack slot is handed out.
TEST_F(ChampionsTest, RecruitSlotChoice) {
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 69 + 4, 0x0004);   // clothing kind 0: slot 2
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 127 + 4, 0x0400);  // misc kind 0: the neck
    WriteLE16(d.Item562 + kItem562SlotMasks + 2 * 2, 0x0004);
    WriteLE16(d.Item562 + kItem562SlotMasks + 2 * 10, 0x0400);
    Champion c{};
    ClearPossessionSlots(&c);
    const RN cloak = NewTestObject(DBClothing);
    const RN charm = NewTestObject(DBMisc);
    const RN scroll = NewTestObject(DBScroll);
    int32_t backpack = 13;
    EXPECT_EQ(RecruitSlotFor(&c, cloak, &backpack), 2);
    c.slots[2] = cloak;
    EXPECT_EQ(RecruitSlotFor(&c, cloak, &backpack), 13);  // its slot taken, no neck fit
    EXPECT_EQ(RecruitSlotFor(&c, charm, &backpack), 10);
    EXPECT_EQ(RecruitSlotFor(&c, scroll, &backpack), 11);
    c.slots[11] = scroll;
    EXPECT_EQ(RecruitSlotFor(&c, scroll, &backpack), 14);
    // Slot 29 is the last. It is handed out once and the counter becomes 30; from then on the
    // answer is -1 and the counter stays.
    backpack = 29;
    EXPECT_EQ(RecruitSlotFor(&c, scroll, &backpack), 29);
    EXPECT_EQ(RecruitSlotFor(&c, scroll, &backpack), -1);
    EXPECT_EQ(backpack, 30);
}

TEST_F(ChampionsTest, ResurrectionLowersTheMaximumAndFindsAFreeCell) {
    struct Case {
        uint16_t maxHP, newMax, hp;
    };
    // The expected maximums fit a loss of 1/64 plus 1 with a floor of 25: 100 - 1 - 1 = 98, 640 -
    // 10 - 1 = 629, and 25 stays 25. Current health becomes half of the new maximum, rounded down.
    for (const Case& k : {Case{100, 98, 49}, Case{25, 25, 12}, Case{640, 629, 314}}) {
        d.ChampionCount = 0;
        AddMember("LIVE", 1, 1);
        Champion* dead = AddMember("DEAD", 2, 1, 0);
        // The dead champion shares cell 1 with the living one and looks another way, so both cell
        // and facing have to be set anew. The cell becomes 0 although the party faces 2: this
        // search takes the lowest free cell, unlike recruiting.
        dead->maxHP = k.maxHP;
        dead->facing = 3;
        d.PartyFacing = 2;
        ResurrectChampion(1);
        EXPECT_EQ(+dead->maxHP, k.newMax) << k.maxHP;
        EXPECT_EQ(+dead->hp, k.hp) << k.maxHP;
        EXPECT_EQ(+dead->cell, 0);
        EXPECT_EQ(+dead->facing, 2);
        EXPECT_EQ(+dead->flags & 0xFF80, 0);  // the whole box was drawn
    }
    ResurrectChampion(5);  // outside the party: nothing
}

TEST_F(ChampionsTest, TheStoreKeepsWholeRecordsUnderTheirIDs) {
    Champion c{};
    // A varying byte pattern fills the whole record, so a lost or misplaced chunk shows up in the
    // comparisons.
    for (size_t i = 0; i < sizeof c; ++i)
        reinterpret_cast<uint8_t*>(&c)[i] = static_cast<uint8_t>(i * 7 + 3);
    std::strcpy(c.name, "KEPT");
    c.championID = 0x1234;
    SaveChampionToStore(&c);
    SaveChampionToStore(&c);  // a second save replaces the chunks
    uint8_t* value = GetStoredValue(0x1234);
    ASSERT_NE(value, nullptr);
    // The value found under an ID is the first chunk alone, 100 bytes of the 800 in a record.
    EXPECT_EQ(std::memcmp(value, &c, 100), 0);
    EXPECT_EQ(GetStoredValue(0x1235), nullptr);

    Champion out{};
    // The last argument tells whether the entry stays: 1 copies it, 0 also removes it.
    // FindChampionByID leaves it in place, which is why the load with 0 after it still succeeds.
    ASSERT_TRUE(LoadChampionFromStore(&out, 0x1234, 1));
    EXPECT_EQ(std::memcmp(&out, &c, sizeof c), 0);
    Champion found{};
    ASSERT_TRUE(FindChampionByID(&found, 0x1234));
    EXPECT_EQ(std::memcmp(&found, &c, sizeof c), 0);
    ASSERT_TRUE(LoadChampionFromStore(&out, 0x1234, 0));
    EXPECT_FALSE(LoadChampionFromStore(&out, 0x1234, 1));  // taken
    EXPECT_FALSE(IsChampionIDInUse(0x1234));
    // An ID is 16 bits wide, so numbers outside that range find nothing.
    EXPECT_FALSE(LoadChampionFromStore(&out, 0x1234 | 0x10000, 1));
    EXPECT_FALSE(LoadChampionFromStore(&out, -1, 1));
}

TEST_F(ChampionsTest, DamagedStoreEntriesAreRefused) {
    Champion c{};
    c.championID = 77;
    SaveChampionToStore(&c);
    // A short chunk 5.
    uint32_t words[25] = {};
    // A key is made of 0x08000000, the chunk number from bit 16 up, and the ID in the low 16 bits.
    // Taking a chunk removes it, so it can be put back one word short under the same key.
    ASSERT_EQ(TakeKeyedRecord(0x08000000u | 5u << 16 | 77, words, 25), 25);
    ASSERT_TRUE(PutKeyedRecord(0x08000000u | 5u << 16 | 77, words, 24));
    Champion out{};
    out.championID = 1;
    EXPECT_FALSE(LoadChampionFromStore(&out, 77, 1));
    // The ID set before the call is still there, so a failed load doesn't leave a half-filled
    // record behind.
    EXPECT_EQ(+out.championID, 1);
    // A record whose own ID differs from its key.
    Champion other{};
    other.championID = 78;
    SaveChampionToStore(&other);
    uint32_t chunk2[25];
    ASSERT_EQ(TakeKeyedRecord(0x08000000u | 2u << 16 | 78, chunk2, 25), 25);
    // Chunks are 100 bytes, so byte 280 falls in chunk 2 at byte 80, which is word 20.
    chunk2[20] = 79;  // bytes 280-283: the ID
    ASSERT_TRUE(PutKeyedRecord(0x08000000u | 2u << 16 | 78, chunk2, 25));
    EXPECT_FALSE(LoadChampionFromStore(&out, 78, 1));
    EXPECT_FALSE(FindChampionByID(&out, 78));
}

// The first argument is the party index of the champion to move out, the second the ID of one to
// bring in. Exactly one of them must name somebody, and the result is 1 only when a move was made.
TEST_F(ChampionsTest, ChangePartyMemberMovesChampionsOutAndBackIn) {
    AddMember("FIRST", 10, 0);
    EXPECT_EQ(ChangePartyMember(0, -1), 0);  // the last champion stays
    EXPECT_EQ(d.ChampionCount, 1);
    Champion* second = AddMember("SECOND", 11, 1);
    // An unusual value to follow: it shows that the complete record moves down from index 1 to
    // index 0, not just the name.
    second->attributes[1][1] = 42;
    d.LeaderIndex = 1;
    d.SpellCasterIndex = 1;
    // InventoryChampion counts from 1, with 0 for none, while the leader and spell caster are
    // plain indices. After the move down, 2 becomes 1 and the other two go from 1 to 0.
    d.InventoryChampion = 2;
    ChampionAt(0)->runeCount = 2;
    ChampionAt(0)->poisonCount = 0;

    EXPECT_EQ(ChangePartyMember(0, -1), 1);
    ASSERT_EQ(d.ChampionCount, 1);
    EXPECT_STREQ(ChampionAt(0)->name, "SECOND");
    EXPECT_EQ(+ChampionAt(0)->attributes[1][1], 42);
    EXPECT_EQ(d.LeaderIndex, 0);
    EXPECT_EQ(d.SpellCasterIndex, 0);
    EXPECT_EQ(d.InventoryChampion, 1);
    EXPECT_EQ(+ChampionAt(0)->flags & 0xFF80, 0);  // every box was drawn
    Champion stored{};
    ASSERT_TRUE(FindChampionByID(&stored, 10));
    EXPECT_STREQ(stored.name, "FIRST");
    EXPECT_EQ(+stored.runeCount, 0);  // detached on the way out

    EXPECT_EQ(ChangePartyMember(0, 10), 0);   // a member and a stored ID
    EXPECT_EQ(ChangePartyMember(-1, -1), 0);  // neither
    EXPECT_EQ(ChangePartyMember(5, 99), 0);   // nobody stored under 99
    // An index outside the party counts as naming no member, so 5 works like -1 here. Bringing a
    // champion in also removes it from the store, or the same ID would exist twice.
    EXPECT_EQ(ChangePartyMember(5, 10), 1);
    ASSERT_EQ(d.ChampionCount, 2);
    EXPECT_STREQ(ChampionAt(1)->name, "FIRST");
    EXPECT_EQ(+ChampionAt(1)->cell, 0);  // the lowest cell nobody holds
    EXPECT_EQ(GetStoredValue(10), nullptr);
    EXPECT_EQ(ChangePartyMember(-1, 10), 0);  // taken out of the store
}

// Indices are adjusted for the gap left by A: B drops to 0 and C to 1. B is dead, so leadership
// passes to C, and the spell caster follows C from 2 to 1.
TEST_F(ChampionsTest, MovingTheLeaderOutHandsLeadershipToTheNextLivingMember) {
    AddMember("A", 1, 0);
    AddMember("B", 2, 1, 0);  // dead
    AddMember("C", 3, 2);
    d.LeaderIndex = 0;
    d.SpellCasterIndex = 2;
    EXPECT_EQ(ChangePartyMember(0, -1), 1);
    ASSERT_EQ(d.ChampionCount, 2);
    EXPECT_STREQ(ChampionAt(0)->name, "B");
    EXPECT_STREQ(ChampionAt(1)->name, "C");
    EXPECT_EQ(d.LeaderIndex, 1);
    EXPECT_EQ(d.SpellCasterIndex, 1);
    // A full party takes nobody in.
    Champion extra{};
    extra.championID = 50;
    SaveChampionToStore(&extra);
    AddMember("D", 4, 3);
    AddMember("E", 5, 0);
    // B, C, D and E fill the party. The refused champion must remain in the store, otherwise it
    // would be lost.
    EXPECT_EQ(ChangePartyMember(-1, 50), 0);
    EXPECT_NE(GetStoredValue(50), nullptr);
}

// These overloads take a raw 800-byte record, so the fixed offsets are part of the contract:
// health at 52, the 30 slots from 212 to 271, and the ID at 280. Checking bytes 212 and 270 covers
// the first and last slot.
TEST_F(ChampionsTest, ByteRecordFormsWorkOnTheSameRecords) {
    uint8_t record[800] = {};
    ClearPossessionSlots(record);
    EXPECT_EQ(ReadLE16(record + 212), kRNnul);
    EXPECT_EQ(ReadLE16(record + 270), kRNnul);
    SetCurrentHP(record, 33);
    EXPECT_EQ(ReadLE16(record + 52), 33);
    WriteLE16(record + 280, 900);
    SaveChampionToStore(record);
    uint8_t out[800] = {};
    ASSERT_TRUE(LoadChampionFromStore(out, 900, 0));
    EXPECT_EQ(std::memcmp(out, record, 800), 0);
}

// Portraits 0..23 come from the 256-pixel-wide sheet of graphic 26.
class ChampionPortraitTest : public ChampionsTest {
  protected:
    // Each test gets its own temporary folder. The game's data folder is handed over with
    // backslashes, while folder_ keeps its slashes for the standard library calls.
    void SetUp() override {
        ChampionsTest::SetUp();
        char pattern[] = "/tmp/qvf-champions-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::string data = folder_ + "/";
        for (char& c : data)
            if (c == '/') c = '\\';
        SetDataFolder(data.c_str());
    }
    // The files are closed before their folder is deleted, and the base fixture goes last. The
    // error code keeps a failed removal from throwing during teardown.
    void TearDown() override {
        CloseGraphicsFile();
        CloseAllFileSlots();
        FreeAllGraphics();
        FreeGameMemory();
        SetDataFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        ChampionsTest::TearDown();
    }
    // Yields colours 0 to 15, as four bit planes can hold. Neighbouring pixels differ by 3 across
    // and 5 down, so a copy that is off by one pixel doesn't match.
    static uint8_t SheetColour(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5) % 16); }
    // Graphics are found by number, so 26 small fillers come before the sheet to make it item 26.
    // The file must be written before the index is loaded from it.
    void LoadSheet(int width, int height) {
        std::vector<GraphicsItemPlan> items(27);
        for (int i = 0; i < 26; ++i) items[i] = {EncodeAtariImage(MakeImage(16, 2, 1)), false};
        IndexedImage sheet = MakeImage(width, height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) sheet.pixels[y * width + x] = SheetColour(x, y);
        items[26] = {EncodeAtariImage(sheet), true};
        ASSERT_TRUE(WriteBytesToFile(folder_ + "/graphics.dat", BuildGraphicsFile(items, false)));
        SetUpGameMemory();
        LoadGraphicsIndex();
    }
    std::string folder_;
};

// A portrait is 32 by 29 pixels, so the sheet of 256 by 87 holds 8 columns and 3 rows. Number 9
// starts at (32, 29). The rectangle gives left, right, top and bottom, with both ends included.
TEST_F(ChampionPortraitTest, TheSheetsPortraitIsCopiedThroughThePortraitRectangle) {
    LoadSheet(256, 87);
    const uint8_t rect[4] = {0, 31, 0, 28};
    std::memcpy(d.Item562 + kItem562PortraitRect, rect, 4);
    RecruitChampion(9);  // column 1, row 1 of the sheet
    ASSERT_EQ(d.ChampionCount, 1);
    int wrong = 0;
    // A portrait row takes 16 bytes: 32 pixels in four planes of four bytes each.
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 32; ++x)
            wrong +=
                GetPlanarPixel(ChampionAt(0)->portrait, 16, x, y) != SheetColour(32 + x, 29 + y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(d.ByteRectangleMode, 0);

    // A rectangle outside the portrait falls back to the whole portrait.
    const uint8_t bad[4] = {0, 200, 0, 28};
    std::memcpy(d.Item562 + kItem562PortraitRect, bad, 4);
    RecruitChampion(23);
    ASSERT_EQ(d.ChampionCount, 2);
    EXPECT_EQ(GetPlanarPixel(ChampionAt(1)->portrait, 16, 31, 28),
              SheetColour(7 * 32 + 31, 58 + 28));
}

// Portrait 23 would need pixels up to (255, 86), which a sheet of 128 by 40 doesn't have. The
// recruit still joins, with a zeroed portrait.
TEST_F(ChampionPortraitTest, ASheetTooSmallLeavesThePortraitBlank) {
    LoadSheet(128, 40);
    RecruitChampion(23);
    ASSERT_EQ(d.ChampionCount, 1);
    for (uint8_t b : ChampionAt(0)->portrait) ASSERT_EQ(b, 0);
}

}  // namespace
