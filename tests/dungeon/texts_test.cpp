// Decoding of dungeon texts, their escapes and substitutions, and keyed texts.
#include "dungeon/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/keyed_store.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "tools/dungeon_writer.h"

namespace {

// Fixture for texts built in memory: SetMessages packs strings, SetTexts installs the packed
// words, and Decode sends one of them through DecodeText with a record made on the spot. Message
// boxes go to the headless log, which Boxes searches for an exact text.
class TextsTest : public ::testing::Test {
  protected:
    // The tested state is global, so leftovers of earlier tests are reset here. The leader is set
    // after ClearGameState so that the clearing cannot undo it. TextTooLongReported has to be
    // false, or the overflow report would stay silent, and the keyed store is emptied before it is
    // attached.
    void SetUp() override {
        PlatformStart(PlatformBackend::Headless);
        HeadlessReset();
        ClearGameState();
        d.LeaderIndex = -1;
        TextTooLongReported = false;
        std::memset(TextEscapeTables, 0, sizeof TextEscapeTables);
        FreeDatabase(DBKeyedPage);
        KeyedStore.area = nullptr;
        AttachKeyedStore(&KeyedStore);
    }
    void TearDown() override {
        FreeTextTables();
        FreeDatabase(DBKeyedPage);
        KeyedStore.area = nullptr;
    }
    // Installs texts given as packed words; answers nothing, texts are numbered in order.
    void SetTexts(const std::vector<std::vector<uint16_t>>& texts) {
        FreeTextTables();
        std::vector<uint16_t> all;
        std::vector<int32_t> offsets;
        for (const auto& t : texts) {
            // Offsets count words, not bytes: texts of 2 and 3 words get offsets 0 and 2, and the
            // word count becomes 5.
            offsets.push_back(static_cast<int32_t>(all.size()));
            all.insert(all.end(), t.begin(), t.end());
        }
        // The spare bytes here and in the offset table keep both sizes above zero when there are
        // no texts.
        d.TextWords = static_cast<uint16_t*>(AllocOrDie(all.size() * 2 + 2));
        // Words are stored high byte first on any host, so they cannot be read back as plain
        // uint16_t values.
        for (size_t i = 0; i < all.size(); ++i)
            WriteBE16(reinterpret_cast<uint8_t*>(d.TextWords) + 2 * i, all[i]);
        d.TextOffsets = static_cast<int32_t*>(AllocOrDie(offsets.size() * 4 + 4));
        for (size_t i = 0; i < offsets.size(); ++i) d.TextOffsets[i] = offsets[i];
        d.TextWordCount = static_cast<int32_t>(all.size());
        TextOffsetCount = static_cast<int32_t>(offsets.size());
    }
    void SetMessages(const std::vector<std::string>& texts) {
        std::vector<std::vector<uint16_t>> packed;
        for (const std::string& t : texts) packed.push_back(dungeon_writer::PackText(t));
        SetTexts(packed);
    }
    // Builds a four-byte text record: the link word, then the text number above three low bits, of
    // which bit 0 means visible. Visible text 5 gives 5 * 8 + 1 = 41.
    static std::vector<uint8_t> Record(int text, bool visible = true) {
        std::vector<uint8_t> r(4);
        WriteLE16(r.data(), 0xFFFE);
        WriteLE16(r.data() + 2, static_cast<uint16_t>((text << 3) | (visible ? 1 : 0)));
        return r;
    }
    // Returns the decoded text without its terminator. Mode 0 yields glyph codes in which 0 is the
    // letter A, so the end is marked by 0x81 and a C string would stop too early. A missing mark
    // returns a text that no test expects.
    std::string Decode(int text, uint16_t mode, int size = 200, int* result = nullptr) {
        char out[400] = {};
        std::vector<uint8_t> record = Record(text);
        int r = DecodeText(out, record.data(), mode, size);
        if (result) *result = r;
        if (mode != 0) return std::string(out);
        const void* end = std::memchr(out, 0x81, sizeof out);
        return end ? std::string(out, static_cast<const char*>(end) - out) : "<no end>";
    }
    // The name field is cleared first so that a shorter name leaves no old letters; names must fit
    // its 8 bytes.
    void SetChampion(int i, const char* name) {
        std::memset(ChampionAt(i)->name, 0, 8);
        std::memcpy(ChampionAt(i)->name, name, std::strlen(name));
    }
    int Boxes(const std::string& text) {
        int n = 0;
        for (const auto& box : HeadlessBoxLog()) n += box.text == text;
        return n;
    }
};

}  // namespace

TEST_F(TextsTest, HelloInBothForms) {
    // Each word holds three 5-bit codes below an unused top bit, with A as 0. 0x1C8B is 7, 4, 11
    // (HEL) and 0x2DDF is 11, 14, 31 (LO and the end code).
    SetTexts({{0x1C8B, 0x2DDF}});
    EXPECT_EQ(Decode(0, 2), "HELLO");
    EXPECT_EQ(Decode(0, 0), std::string("\x07\x04\x0b\x0b\x0e"));
    char out[20];
    std::vector<uint8_t> record = Record(0);
    ASSERT_EQ(DecodeText(out, record.data(), 0, sizeof out), 0);
    EXPECT_EQ(static_cast<uint8_t>(out[5]), 0x81);
}

TEST_F(TextsTest, InvisibleTextsAreEmptyUnlessAsked) {
    SetMessages({"HIDDEN"});
    char out[40];
    std::vector<uint8_t> record = Record(0, false);
    EXPECT_EQ(DecodeText(out, record.data(), 2, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // Bit 0x8000 added to mode 2 asks for the text even though the record is invisible.
    EXPECT_EQ(DecodeText(out, record.data(), 0x8002, sizeof out), 0);
    EXPECT_STREQ(out, "HIDDEN");
    EXPECT_EQ(DecodeText(out, record.data(), 0, sizeof out), 0);
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x81);
}

TEST_F(TextsTest, SeparatorsByMode) {
    SetMessages({"A\nB\n\nC"});
    EXPECT_EQ(Decode(0, 2), "A\nB\n\nC");
    // Mode 1 starts with a line break, turns a single break into a space and a double one into one
    // break.
    EXPECT_EQ(Decode(0, 1), "\nA B\nC");
    // In wall form every break becomes 0x80. The explicit length is needed because the first glyph
    // is a zero byte.
    EXPECT_EQ(Decode(0, 0), std::string("\x00\x80\x01\x80\x80\x02", 6));
}

TEST_F(TextsTest, EscapesPullStringsFromTheirTables) {
    // Code 0x1E picks an 8-byte slot, from the wall table in mode 0 and from the message table
    // otherwise. Code 0x1D picks a 2-byte slot from a table that both forms share. The cleared
    // rest of a slot ends its string.
    std::memcpy(TextEscapeTables + kWallEscapeTableOffset + 8 * 3, "\x01\x02", 2);
    std::memcpy(TextEscapeTables + kMessageEscapeTableOffset + 8 * 3, "SEVENCH", 7);
    std::memcpy(TextEscapeTables + kShortEscapeTableOffset + 2 * 4, "Z", 1);
    // The pieces are joined at run time because a hex escape takes in every hex digit after it:
    // "\x03B" would be the single character 0x3B.
    SetMessages({std::string("A\x1e") + '\x03' + "B\x1d" + '\x04'});
    EXPECT_EQ(Decode(0, 2), "ASEVENCHBZ");
    EXPECT_EQ(Decode(0, 0), std::string("\x00\x01\x02\x01Z", 5));
}

TEST_F(TextsTest, OverflowCutsTheTextAndReportsOnce) {
    SetMessages({"ABCDEFGHIJKLMNOP"});
    // With a size of 10 the text is cut after 6 characters, so 4 bytes of the given size stay
    // unused by letters.
    EXPECT_EQ(Decode(0, 2, 10), "ABCDEF");
    EXPECT_EQ(Decode(0, 2, 10), "ABCDEF");
    EXPECT_EQ(Boxes("Text Too Long"), 1);
}

TEST_F(TextsTest, TextsOutsideTheTablesAreEmpty) {
    SetTexts({{0x1C8B, 0x1C8B}});  // no end code: decoding stops at the last word
    EXPECT_EQ(Decode(0, 2), "HELHEL");
    EXPECT_EQ(Decode(5, 2), "");
    // Mode 1 still writes its leading line break when there is no text to follow.
    EXPECT_EQ(Decode(5, 1), "\n");
    // The text number is valid now but its offset is not, first past the two stored words and then
    // below zero.
    d.TextOffsets[0] = 1000;
    EXPECT_EQ(Decode(0, 2), "");
    d.TextOffsets[0] = -3;
    EXPECT_EQ(Decode(0, 2), "");
}

TEST_F(TextsTest, ChampionNameSubstitution) {
    SetMessages({".Q.A IS HERE", ".Q.C.", ".Q.F OK", ".Q.Z"});
    int result = 0;
    // A name that cannot be supplied gives -1, which sets this case apart from a text that is
    // merely empty.
    EXPECT_EQ(Decode(0, 2, 200, &result), "");
    EXPECT_EQ(result, -1);
    SetChampion(0, "HALK");
    SetChampion(1, "SONJA");
    d.ChampionCount = 2;
    d.LeaderIndex = 0;
    EXPECT_EQ(Decode(0, 2, 200, &result), "HALK IS HERE");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Decode(1, 2, 200, &result), "SONJA.");
    // This escape expands to nothing with two champions and the rest of the text follows; the
    // unknown letter Z below leaves its escape as written.
    EXPECT_EQ(Decode(2, 2, 200, &result), " OK");
    EXPECT_EQ(Decode(3, 2, 200, &result), ".Q.Z");
    EXPECT_EQ(result, 0);
    d.ChampionCount = 1;
    EXPECT_EQ(Decode(1, 2, 200, &result), "");
    EXPECT_EQ(result, -1);
    // Wall form: the name as glyphs.
    EXPECT_EQ(Decode(0, 0, 200, &result),
              std::string("\x07\x00\x0b\x0a\x1a\x08\x12\x1a\x07\x04\x11\x04", 12));
}

TEST_F(TextsTest, KeyedTextSubstitution) {
    SetMessages({"SEE .R.AAAB NOW", ".R.AAAZ", "X.R.AAAC"});
    int result = 0;
    // AAAB means key 1, which is not stored yet: decoding stops at the escape, keeps what came
    // before it and returns -1.
    EXPECT_EQ(Decode(0, 2, 200, &result), "SEE ");
    EXPECT_EQ(result, -1);
    StoreKeyedText("THE GATE", 1);
    EXPECT_EQ(Decode(0, 2, 200, &result), "SEE THE GATE NOW");
    EXPECT_EQ(result, 0);
    // AAAZ is not accepted as a key, so it counts as ordinary text and not as a failed lookup.
    EXPECT_EQ(Decode(1, 2, 200, &result), ".R.AAAZ");
    EXPECT_EQ(result, 0);
    // A wall text with only .R. escapes is left alone.
    EXPECT_EQ(Decode(2, 0, 200, &result), std::string("\x17\x1b\x11\x1b\x00\x00\x00\x02", 8));
    EXPECT_EQ(result, 0);
}

TEST_F(TextsTest, KeyedTextsAreCutAndShadowed) {
    // 0x10005 and 5 agree in their low 16 bits; looking up 5 has to return the text stored last.
    StoreKeyedText("FIRST", 0x10005);
    StoreKeyedText(std::string(150, 'Q').c_str(), 5);
    const char* characters = nullptr;
    // The result is the length, 99 after the cut from 150, and the characters are compared by that
    // length, not up to a zero.
    ASSERT_EQ(FindKeyedText(5, &characters), 99);
    EXPECT_EQ(std::string(characters, 99), std::string(99, 'Q'));
    StoreKeyedText("", 7);
    // An empty stored text has length 0, so only -1 means that the key is absent.
    EXPECT_EQ(FindKeyedText(7, &characters), 0);
    EXPECT_EQ(FindKeyedText(8, &characters), -1);
}

TEST_F(TextsTest, MeasurePackedText) {
    uint8_t words[6];
    WriteBE16(words, 0x1C8B);
    // 0x7C00 has 31 in its top field. The word with the end code is counted, hence 2, and the
    // given limit caps the result when no end code comes first.
    WriteBE16(words + 2, 0x7C00);  // end code in the first field
    WriteBE16(words + 4, 0x0000);
    EXPECT_EQ(MeasurePackedText(words, 3), 2);
    EXPECT_EQ(MeasurePackedText(words, 1), 1);
    // Here 31 sits in the lowest field, so all three fields of a word have to be looked at.
    WriteBE16(words, 0x001F);
    EXPECT_EQ(MeasurePackedText(words, 3), 1);
}
