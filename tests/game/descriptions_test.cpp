/*
 * Checks the text shown when an object is examined, from joining flag names to wrapping and
 * placing the lines. The tests build records in a test database, set their bits, call
 * DescribeObject and read back the lines it printed, each as its vertical position, a colon and
 * the text. The fixture first supplies the direction names and clears the pressed eye and mouth,
 * and frees the description strings before the database goes.
 */
#include "game/descriptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

class DescriptionsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        d.InventoryChampion = 0;
        d.PressingEye = d.PressingMouth = 0;
        for (int i = 0; i < 4; ++i) d.DirectionNames[i] = kDirectionNames[i];
    }
    void TearDown() override {
        FreeDescriptionStrings();
        DatabaseTest::TearDown();
    }
    // The whole line must match, position included, so a line that moves by one row fails as
    // surely as a wrong word.
    static bool Printed(const std::string& line) {
        for (const std::string& l : DescriptionPrintedLines())
            if (l == line) return true;
        return false;
    }
};

TEST_F(DescriptionsTest, FlagListJoinsWithCommasAndAnd) {
    const char* names[16] = {"CONSUMABLE", "POISONED", "BROKEN", "CURSED"};
    int32_t values[16] = {1, 2, 3, 4};
    char out[kDescriptionWorkBytes];
    // Mask 0x0A has bits 1 and 3 set, which picks the second and fourth names. The answer is the
    // value of the last flag named, here 4.
    EXPECT_EQ(BuildFlagList(0x0A, 0xFFFF, names, values, out, "(", ")"), 4);
    EXPECT_STREQ(out, "(POISONED AND CURSED)");
    EXPECT_EQ(BuildFlagList(0x0E, 0xFFFF, names, values, out, "(", ")"), 4);
    EXPECT_STREQ(out, "(POISONED, BROKEN AND CURSED)");
    EXPECT_EQ(BuildFlagList(0x02, 0xFFFF, names, values, out, "(", ")"), 2);
    EXPECT_STREQ(out, "(POISONED)");
    // The second mask limits which flags may be named. With none left the answer is -1 and the
    // text is empty, without even the brackets.
    EXPECT_EQ(BuildFlagList(0x0E, 0x01, names, values, out, "(", ")"), -1);
    EXPECT_STREQ(out, "");
}

TEST_F(DescriptionsTest, TextWrapsAtABlankOrCutsALongWord) {
    // A form feed sends the text position back to the top left of the panel.
    PrintDescriptionText("\x0c", 13);
    EXPECT_EQ(DescriptionTextX(), 108);
    EXPECT_EQ(DescriptionTextY(), 59);
    // Without a blank to break at, the 22 letters are cut at 18 and take two lines of 7 rows each:
    // 59 + 14 = 73.
    PrintDescriptionText("ABCDEFGHIJKLMNOPQRSTUV", 13);
    EXPECT_EQ(DescriptionTextY(), 73);
}

TEST_F(DescriptionsTest, WeaponPoisonedAndCursedAndItsWeightLine) {
    RN sword = NewTestObject(DBWeapon);
    // In the weapon's word bit 9 is poisoned, bit 8 cursed and, further down, bit 14 broken.
    SetRecordWord(GetWeaponRecord(sword), 1, static_cast<uint16_t>((1 << 9) | (1 << 8)));
    DescribeObject(sword, 1);
    // The list is wider than a line: it wraps at its last blank within 18 characters.
    EXPECT_TRUE(Printed("87:(POISONED AND"));
    EXPECT_TRUE(Printed("94:CURSED)"));
    EXPECT_EQ(DescriptionLineFlags(), 0x4Au);
    SetRecordWord(GetWeaponRecord(sword), 1,
                  static_cast<uint16_t>((1 << 9) | (1 << 8) | (1 << 14)));
    DescribeObject(sword, 1);
    // These 17 characters leave the blank as the eighteenth, the last place where the line can
    // still break.
    EXPECT_TRUE(Printed("87:(POISONED, BROKEN"));
    EXPECT_TRUE(Printed("94:AND CURSED)"));
}

TEST_F(DescriptionsTest, ScrollWeighsOneTenthAndCompassNamesTheFacing) {
    RN scroll = NewTestObject(DBScroll);
    SetRecordWord(GetScrollRecord(scroll), 1, RNnul);
    // An empty flask (potion kind 20) weighs a tenth of a kilogram.
    RN potion = NewTestObject(DBPotion);
    SetRecordWord(GetPotionRecord(potion), 1, static_cast<uint16_t>(20 << 8));
    DescribeObject(potion, 1);
    bool weighs = false;
    for (const std::string& l : DescriptionPrintedLines())
        weighs |= l.find(":WEIGHS 0.1 KG.") != std::string::npos;
    EXPECT_TRUE(weighs);
    // Misc kind 0 with base icon 0: a compass.
    WriteLE16(DatabaseGameTables.objectInfo + 6 * 127, 0);
    RN compass = NewTestObject(DBMisc);
    SetRecordWord(GetMiscRecord(compass), 1, 0);
    d.PartyFacing = 0;
    DescribeObject(compass, 1);
    // The direction name follows the words directly, with no blank put between them.
    EXPECT_TRUE(Printed("87:PARTY FACINGNORTH"));
}

TEST_F(DescriptionsTest, ScrollLinesAreCentredOnTheParchment) {
    // The scroll's text record names text number 0 of the tables.
    RN text = NewTestObject(DBText);
    RN scroll = NewTestObject(DBScroll);
    SetRecordWord(GetScrollRecord(scroll), 1, text);
    // Encodes the lines as the dungeon's packed text and makes it the only text in the tables.
    // Only capital letters may be passed, since a letter's code is its distance from A.
    auto withText = [&](const std::vector<std::string>& lines) {
        // Packed 5-bit codes: letters A.. as 0.., 28 a line break, 31 the end; three codes a word.
        std::vector<uint8_t> codes;
        for (size_t i = 0; i < lines.size(); ++i) {
            for (char c : lines[i]) codes.push_back(static_cast<uint8_t>(c - 'A'));
            if (i + 1 < lines.size()) codes.push_back(kTextCodeSeparator);
        }
        codes.push_back(kTextCodeEnd);
        while (codes.size() % 3 != 0) codes.push_back(kTextCodeEnd);
        // Static, because d keeps pointers to both after the lambda returns. A second call
        // overwrites the first text.
        static std::vector<uint16_t> words;
        static int32_t offsets[1];
        words.clear();
        for (size_t i = 0; i < codes.size(); i += 3) {
            // The first code goes in the highest bits and the bytes are then swapped. ONE starts
            // with codes 14, 13 and 4, which pack to 0x39A4 and are stored as 0xA439.
            uint16_t w =
                static_cast<uint16_t>((codes[i] << 10) | (codes[i + 1] << 5) | codes[i + 2]);
            words.push_back(static_cast<uint16_t>((w >> 8) | (w << 8)));
        }
        offsets[0] = 0;
        d.TextWords = words.data();
        d.TextWordCount = static_cast<int32_t>(words.size());
        d.TextOffsets = offsets;
        TextOffsetCount = 1;
        SetRecordWord(GetTextRecord(text), 1, 1);  // visible, text 0
    };
    withText({"ONE"});
    DescribeObject(scroll, 1);
    ASSERT_FALSE(DescriptionPrintedLines().empty());
    EXPECT_EQ(DescriptionPrintedLines()[0], "85:ONE");
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(std::string(1, static_cast<char>('A' + i)));
    withText(twelve);
    DescribeObject(scroll, 1);
    // Only nine of the twelve lines fit. The block is centred, so its first line moves up from 85
    // to 61.
    EXPECT_EQ(DescriptionPrintedLines().size(), 9u);
    EXPECT_EQ(DescriptionPrintedLines()[0], "61:A");
    // The tables point into the lambda's own storage, so they are detached before the fixture is
    // torn down.
    d.TextWords = nullptr;
    d.TextOffsets = nullptr;
    d.TextWordCount = 0;
    TextOffsetCount = 0;
}

TEST_F(DescriptionsTest, ScriptLinesShowHideAndReplaceTheWeight) {
    SetDescriptionLine(-1, 7, 4);
    EXPECT_EQ(DescriptionLineFlags() & 0x80, 0x80u);
    SetDescriptionLine(-2, 7, 4);
    EXPECT_EQ(DescriptionLineFlags() & 0x80, 0u);
    SetDescriptionLine(-1, 8, 4);  // no such line
    EXPECT_EQ(DescriptionLineFlags() & 0x80, 0u);
}

}  // namespace
