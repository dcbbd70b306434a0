/*
 * Checks how the program's settings get from config.txt and the command line into global state:
 * key mappings, the data folder, screen regions, discard settings and the option variables. The
 * tests climb from single tokens and numbers through single lines to whole files, and then do the
 * same for command lines. Because the parsers write to globals, the fixture resets them around
 * each test, while several calls within one test build on each other. Message boxes go to the
 * headless platform's log, where a test can read their text. Files come from fixture folders or
 * from a scratch folder that is deleted afterwards.
 */
#include "host/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/presentation.h"
#include "mechanics/smart_discard.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"

namespace fs = std::filesystem;

namespace {

// Puts the shared settings back before and after each test, so the order in which tests run does
// not matter. A test that needs a file calls UseFixture or UseConfigText before ReadConfigFile,
// since both work by moving the program folder.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformStart(PlatformBackend::Headless);
        HeadlessReset();
        ResetRoutineEngine();
        CloseAllFileSlots();
        ResetConfiguration();
        ResetPresentation();
        FreeSmartDiscardSettings();
        // This folder supplies no config.txt. A test that picks no other folder therefore gets the
        // missing-file path and cannot pick up a stray file.
        SetProgramFolder(ProgramForm(fs::path(QVF_TEST_DATA_DIR) / "config" / "none").c_str());
    }
    void TearDown() override {
        // Slots are closed before the scratch folder is removed, so no open file is left inside
        // it.
        CloseAllFileSlots();
        ResetConfiguration();
        ResetPresentation();
        FreeSmartDiscardSettings();
        ResetVBLClock();
        std::error_code ignored;
        // The path is empty unless UseConfigText ran. The error code keeps a failed removal from
        // throwing out of TearDown.
        if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
    }
    void UseFixture(const char* name) {
        SetProgramFolder(ProgramForm(fs::path(QVF_TEST_DATA_DIR) / "config" / name).c_str());
    }
    // A scratch program folder with the given config.txt.
    void UseConfigText(const std::string& text) {
        std::random_device device;
        // A random number and the process id together keep test processes running side by side out
        // of each other's folders.
        scratch_ = fs::temp_directory_path() /
                   ("qvf-config-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        fs::create_directories(scratch_);
        // Binary mode writes the line ends exactly as the test gives them. The temporary stream
        // closes at the end of the statement, so the text is on disk before it is read.
        std::ofstream(scratch_ / "config.txt", std::ios::binary) << text;
        SetProgramFolder(ProgramForm(scratch_).c_str());
    }
    // Answers 0 both when nothing is mapped and when the code is mapped to 0; KeyMappingCount
    // tells these apart.
    static int32_t Key(int32_t code, int32_t context, int32_t kind) {
        return FindKeyMapping(code, context, kind);
    }
    fs::path scratch_;
};

int SettingCount() {
    int n = 0;
    for (const SmartDiscardSetting* s = SmartDiscardSettings; s != nullptr; s = s->next) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Tokens

TEST_F(ConfigTest, TokensSkipBlanksStopAtLineEndsAndKeepQuotedText) {
    const char* line = " \tone\ttwo \"three and four\" five\n six";
    int position = 0;
    EXPECT_STREQ(NextConfigToken(line, &position), "one");
    // The position stops on the character that ended the token, here the tab at index 5, and the
    // next call skips it as a blank.
    EXPECT_EQ(position, 5);
    EXPECT_STREQ(NextConfigToken(line, &position), "two");
    EXPECT_STREQ(NextConfigToken(line, &position), "three and four");
    EXPECT_EQ(line[position], '"');  // the closing quote is not stepped over
    // The caller has to step over the closing quote. Otherwise the next read would start on a
    // quote, which opens quoted text.
    position++;
    EXPECT_STREQ(NextConfigToken(line, &position), "five");
    EXPECT_STREQ(NextConfigToken(line, &position), "");  // never past the line feed
    EXPECT_EQ(line[position], '\n');

    // Out-of-range positions and no line read nothing.
    position = 1000;
    EXPECT_STREQ(NextConfigToken("abc", &position), "");
    // A negative position is treated as the start of the line, while one past the end reads as
    // empty.
    position = -4;
    EXPECT_STREQ(NextConfigToken("abc", &position), "abc");
    EXPECT_STREQ(NextConfigToken(nullptr, &position), "");
}

TEST_F(ConfigTest, LongTokensKeep198CharactersAndTheLastOneWins) {
    // The line has 197 + 5 = 202 characters. From the 198th on, b, c, d, e and f overwrite one
    // another in the last place, so f remains, and the position still moves past the whole token
    // to 202.
    std::string line(197, 'a');
    line += "bcdef";
    int position = 0;
    std::string token = NextConfigToken(line.c_str(), &position);
    ASSERT_EQ(token.size(), 198u);
    EXPECT_EQ(token.substr(0, 197), std::string(197, 'a'));
    EXPECT_EQ(token.back(), 'f');
    EXPECT_EQ(position, static_cast<int>(line.size()));
}

TEST_F(ConfigTest, HexAndRangedNumbers) {
    struct Case {
        const char* text;
        int32_t hex;
    };
    // FFFFFFFF fills all 32 bits and so reads as -1 in a signed number. Text without a hexadecimal
    // digit gives 0, which a caller cannot tell from a real 0.
    for (const Case& c : {Case{"1b", 0x1b}, Case{"10A", 0x10A}, Case{"0x20", 0x20},
                          Case{"FFFFFFFF", -1}, Case{"zz", 0}, Case{"", 0}}) {
        int position = 0;
        EXPECT_EQ(ReadHexToken(c.text, &position), c.hex) << c.text;
    }

    struct Ranged {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Decimal first; hexadecimal only when no decimal digit reads.
    for (const Ranged& c : {Ranged{"17", true, 17}, Ranged{"10A", true, 10},
                            Ranged{"A0", false, 99}, Ranged{"1F", true, 1}, Ranged{"-1", false, 99},
                            Ranged{"", false, 99}, Ranged{"99999999999999", false, 99}}) {
        int position = 0;
        int32_t out = 99;
        EXPECT_EQ(ReadNumberInRange(c.text, &position, &out, 0, 100), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    int position = 0;
    int32_t out = 0;
    // The same digits as above, now with a limit of 200: 160 is in range and is stored.
    EXPECT_TRUE(ReadNumberInRange("a0", &position, &out, 0, 200));
    EXPECT_EQ(out, 0xA0);
}

TEST_F(ConfigTest, CopyTextRangeIsInclusive) {
    const char* text = "folder\\name";
    // The end pointer names the last character to copy, here the backslash at index 6, which makes
    // seven characters. The copy belongs to the caller and is released with FreeMemory.
    char* copy = CopyTextRange(text, text + 6);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "folder\\");
    FreeMemory(copy);
    // The end must lie beyond the start, so a range of a single character also gives null.
    EXPECT_EQ(CopyTextRange(text + 3, text + 3), nullptr);
    EXPECT_EQ(CopyTextRange(text + 4, text + 3), nullptr);
}

// ---------------------------------------------------------------------------------------
// Lines of config.txt

TEST_F(ConfigTest, KeyScanAndPointerLines) {
    // The numbers are context, code and result, in hexadecimal. A mapping answers just for its own
    // context and kind, as the two lookups of 0 show.
    EXPECT_TRUE(ParseConfigLine("key 1 1b 1c\n"));
    EXPECT_EQ(Key(0x1b, 1, KM_KEY), 0x1c);
    EXPECT_EQ(Key(0x1b, 2, KM_KEY), 0);
    EXPECT_EQ(Key(0x1b, 1, KM_SCAN), 0);

    EXPECT_TRUE(ParseConfigLine("SCAN 2 48 5\n"));
    EXPECT_EQ(Key(0x48, 2, KM_SCAN), 5);

    EXPECT_TRUE(ParseConfigLine("MSCAN 1 26 10A 64 L\n"));
    // A pointer mapping packs x into the high word and y into the low one: 10A is 266 and 64 is
    // 100, so the result is 266 * 65536 + 100 = 17432676.
    EXPECT_EQ(Key(0x26, 1, KM_MSCAN_LEFT), 266 * 65536 + 100);
    EXPECT_TRUE(ParseConfigLine("Mscan 1 27 10 20 r\n"));
    // Without a side letter the mapping counts as the right button.
    EXPECT_TRUE(ParseConfigLine("MSCAN 1 28 10 20\n"));
    EXPECT_EQ(Key(0x27, 1, KM_MSCAN_RIGHT), 0x10 * 65536 + 0x20);
    EXPECT_EQ(Key(0x28, 1, KM_MSCAN_RIGHT), 0x10 * 65536 + 0x20);
    EXPECT_EQ(Key(0x27, 1, KM_MSCAN_LEFT), 0);

    // The first mapping of a code wins; a mapping to 0 maps nothing.
    EXPECT_TRUE(ParseConfigLine("KEY 1 1b 99\n"));
    EXPECT_EQ(Key(0x1b, 1, KM_KEY), 0x1c);
    EXPECT_TRUE(ParseConfigLine("KEY 1 41 0\n"));
    EXPECT_TRUE(ParseConfigLine("KEY 1 41 42\n"));
    EXPECT_EQ(Key(0x41, 1, KM_KEY), 0);
    // Eight lines have been accepted so far. The second mappings of 1b and 41 are stored and
    // counted too, although a lookup stops at the first.
    EXPECT_EQ(KeyMappingCount(), 8);
    ASSERT_NE(KeyMappingAt(0), nullptr);
    EXPECT_EQ(KeyMappingAt(0)->code, 0x1b);
    EXPECT_EQ(KeyMappingAt(8), nullptr);

    // A number that is not hexadecimal reads as 0; huge pointer points do not overflow.
    EXPECT_TRUE(ParseConfigLine("KEY 1 zz 7\n"));
    EXPECT_EQ(Key(0, 1, KM_KEY), 7);
    EXPECT_TRUE(ParseConfigLine("MSCAN 1 29 FFFFFFFF FFFFFFFF L\n"));
    ClearKeyMappings();
    EXPECT_EQ(KeyMappingCount(), 0);
    EXPECT_EQ(Key(0x26, 1, KM_MSCAN_LEFT), 0);
}

TEST_F(ConfigTest, SkippedIgnoredAndBadLines) {
    struct Case {
        const char* line;
        bool good;
    };
    for (const Case& c :
         {Case{"; comment\n", true}, Case{"  ;  comment\n", true}, Case{"\n", true}, Case{"", true},
          Case{" \t \n", true}, Case{"PLACE 1 2 3\n", true}, Case{"place\n", true},
          Case{"FOO 1\n", false}, Case{"  ;comment\n", false}, Case{"KEYS 1 2 3\n", false},
          Case{"CEDISPLAY\n", false}}) {
        EXPECT_EQ(ParseConfigLine(c.line), c.good) << c.line;
    }
    EXPECT_EQ(KeyMappingCount(), 0);
}

TEST_F(ConfigTest, DirectoryLineKeepsTheFolderAsWritten) {
    // The folder is stored without adding a closing backslash, unlike DIRECTORY on the command
    // line. Quotes let it contain a blank.
    EXPECT_TRUE(ParseConfigLine("DIRECTORY \\Temp\\Games\n"));
    EXPECT_STREQ(DataFolder(), "\\Temp\\Games");
    EXPECT_TRUE(ParseConfigLine("directory \"\\My Games\\\"\n"));
    EXPECT_STREQ(DataFolder(), "\\My Games\\");
}

// A bare DIRECTORY line sets the data folder to the empty text, with no box: files are then
// found from the current folder first.
TEST_F(ConfigTest, BareDirectoryLineSearchesTheCurrentFolderFirst) {
    UseConfigText("DIRECTORY\n");
    // Both folders get a probe.dat, and the text that comes back shows which was tried first.
    std::ofstream(scratch_ / "probe.dat", std::ios::binary) << "program";
    const fs::path current = scratch_ / "current";
    fs::create_directories(current);
    std::ofstream(current / "probe.dat", std::ios::binary) << "current";
    const fs::path before = fs::current_path();
    fs::current_path(current);
    ReadConfigFile();
    // Eight zeroed bytes hold the seven that are read plus a terminator. If the file does not
    // open, the text stays empty and the last check fails cleanly.
    char text[8] = {};
    int16_t slot = OpenGameFile("probe.dat", "rb");
    if (slot >= 0) {
        ReadGameFile(slot, 7, text);
        CloseGameFile(slot);
    }
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before TearDown deletes the folder it pointed into.
    fs::current_path(before);
    EXPECT_TRUE(HeadlessBoxLog().empty());
    EXPECT_STREQ(DataFolder(), "");
    EXPECT_STREQ(text, "current");
}

TEST_F(ConfigTest, DisplayRegionLinesGoThroughTheRegionTable) {
    EXPECT_TRUE(ParseConfigLine("CEDISPLAY VIEWPORT 0 33 0 60 224 136 0 0 1 17\n"));
    // Differs from the accepted line just in its last number, so the values are checked as well as
    // the region's name. END, an unknown name and too few numbers are refused too.
    EXPECT_FALSE(ParseConfigLine("CEDISPLAY VIEWPORT 0 33 0 60 224 136 0 0 1 18\n"));
    EXPECT_FALSE(ParseConfigLine("CEDISPLAY END 0 0 0 0 0 0 0 0 0 0\n"));
    EXPECT_FALSE(ParseConfigLine("CEDISPLAY NOWHERE 0 0 0 0 0 0 0 0 0 0\n"));
    EXPECT_FALSE(ParseConfigLine("CEDISPLAY VIEWPORT 0 33 0 60\n"));
}

// ---------------------------------------------------------------------------------------
// The whole file

TEST_F(ConfigTest, EveryKeywordOfAFile) {
    UseFixture("full");
    ReadConfigFile();
    EXPECT_TRUE(HeadlessBoxLog().empty());
    EXPECT_EQ(Key(0x1b, 1, KM_KEY), 0x1c);
    EXPECT_EQ(Key(0x48, 2, KM_SCAN), 5);
    EXPECT_EQ(Key(0x26, 1, KM_MSCAN_LEFT), (266 << 16) + 100);
    EXPECT_EQ(Key(0x27, 1, KM_MSCAN_RIGHT), (0x10 << 16) + 0x20);
    EXPECT_EQ(KeyMappingCount(), 5);
    EXPECT_STREQ(DataFolder(), "\\some\\folder\\");
    const ScreenRegion* viewport = nullptr;
    // The loop takes references, so the pointer refers to the table entry itself and stays valid
    // after the loop.
    for (const ScreenRegion& region : ScreenLayout) {
        if (region.id == static_cast<uint8_t>(RegionId::VIEWPORT)) viewport = &region;
    }
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->dstY, 60);
    EXPECT_EQ(viewport->depth, 5);
    // The file is closed afterwards.
    for (int16_t slot = 0; slot < kFileSlotCount; ++slot) EXPECT_EQ(GetSlotFile(slot), nullptr);
}

TEST_F(ConfigTest, OnlyTheFirstBadLineIsReportedWithItsNumber) {
    UseFixture("bad_line");
    ReadConfigFile();
    const auto& boxes = HeadlessBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // The report counts lines from 1 and shows the line without its line end. The bad line does
    // not cost the file its mappings.
    EXPECT_EQ(boxes[0].text, "Line number = 3\nFOO 1");
    EXPECT_EQ(boxes[0].caption, "Bad Config Line");
    EXPECT_EQ(Key(0x1b, 1, KM_KEY), 0x1c);
}

TEST_F(ConfigTest, WindowsLineEndsReadLikePlainOnes) {
    UseFixture("crlf");
    ReadConfigFile();
    EXPECT_EQ(Key(0x41, 1, KM_KEY), 0x42);
    EXPECT_STREQ(DataFolder(), "\\crlf\\");
    ASSERT_EQ(HeadlessBoxLog().size(), 1u);
    // The carriage return is absent from the report, just as it is from the folder name above.
    EXPECT_EQ(HeadlessBoxLog()[0].text, "Line number = 4\nCEDISPLAY END 0 0 0 0 0 0 0 0 0 0");
}

TEST_F(ConfigTest, MissingFileWarnsAndLeavesNoMappings) {
    ReadConfigFile();
    const auto& boxes = HeadlessBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot find config.txt");
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(KeyMappingCount(), 0);
    EXPECT_EQ(SettingCount(), kBuiltInSmartDiscardLineCount);  // fed before the file is looked for
}

TEST_F(ConfigTest, LongLinesArriveInPiecesAndReportsAreCut) {
    // 499 characters make the first piece; the rest of the line is the second line.
    UseConfigText("PLACE " + std::string(493, 'p') + std::string(150, 'x') + "\nFOO\n");
    ReadConfigFile();
    ASSERT_EQ(HeadlessBoxLog().size(), 1u);
    EXPECT_EQ(HeadlessBoxLog()[0].text, "Line number = 2\n" + std::string(100, 'x'));
}

TEST_F(ConfigTest, ConfigIsFoundInTheCommandLineDataFolder) {
    // The program folder has no config.txt in this test, so finding the file proves that the
    // folder from the command line is searched.
    ApplyCommandLineOption("DIRECTORY", (fs::path(QVF_TEST_DATA_DIR) / "config" / "full").c_str());
    ReadConfigFile();
    EXPECT_TRUE(HeadlessBoxLog().empty());
    EXPECT_EQ(Key(0x1b, 1, KM_KEY), 0x1c);
    EXPECT_STREQ(DataFolder(), "\\some\\folder\\");  // the file's DIRECTORY replaces it
}

// ---------------------------------------------------------------------------------------
// SmartDiscard lines

TEST_F(ConfigTest, BuiltInSmartDiscardLinesAreKeptNewestFirst) {
    UseFixture("full");
    ReadConfigFile();
    ASSERT_EQ(SettingCount(), 14);
    // New settings go to the front of the list, so the built-in line read last comes first and
    // DEFAULT, read first, ends up at the tail.
    const SmartDiscardSetting* s = SmartDiscardSettings;
    EXPECT_STREQ(s->name, "DRAGON STEAK");
    EXPECT_EQ(s->keep, 150);
    EXPECT_FLOAT_EQ(s->levelBonus, 0.0f);
    EXPECT_FLOAT_EQ(s->base, 20.0f);
    EXPECT_FLOAT_EQ(s->slope, 0.0f);
    s = s->next;
    EXPECT_STREQ(s->name, "BOULDER");
    EXPECT_EQ(s->keep, 20);
    EXPECT_FLOAT_EQ(s->base, 70.0f);
    std::vector<std::string> names;
    for (s = SmartDiscardSettings; s != nullptr; s = s->next) names.push_back(s->name);
    const std::vector<std::string> expected = {
        "DRAGON STEAK", "BOULDER",    "FOOT PLATE",    "LEG PLATE", "TORSO PLATE",
        "ARMET",        "STONE CLUB", "CLUB",          "FALCHION",  "DAGGER",
        "SWORD",        "ROCK",       "WOODEN SHIELD", "DEFAULT"};
    EXPECT_EQ(names, expected);
    s = SmartDiscardSettings;
    while (s->next != nullptr) s = s->next;
    // The four numbers of a line are keep, levelBonus, base and slope, in that order. The name was
    // written in small letters and is stored in capitals.
    EXPECT_EQ(s->keep, 30);  // "default 30 50 20.0 1.0"
    EXPECT_FLOAT_EQ(s->levelBonus, 50.0f);
    EXPECT_FLOAT_EQ(s->slope, 1.0f);
}

TEST_F(ConfigTest, SmartDiscardLineForms) {
    struct Case {
        const char* line;
        int result;
        const char* name;  // null: nothing added
    };
    // The words before the numbers form the name, and text after the fourth number is ignored. The
    // result is 0 for success and 1 for a refused line, the reverse of ParseConfigLine's true and
    // false.
    for (const Case& c : {
             Case{"STONE CLUB 10 50 20.0 1.0", 0, "STONE CLUB"},
             Case{"A B C D 1 2 3 4", 0, "A B C D"},
             Case{"ROCK 10 50 20.0 1.0 EXTRA", 0, "ROCK"},
             Case{"ROCK 10 50 20.0", 1, nullptr},
             Case{"ROCK X 50 20.0 1.0", 1, nullptr},
             Case{"ROCK 10 50 FAST 1.0", 1, nullptr},
             Case{"A VERY LONG NAME HERE 1 2 3 4", 1, nullptr},  // more than 15 characters
             Case{"", 1, nullptr},
         }) {
        // Emptying the list for each case lets a null head prove that a refused line added
        // nothing.
        FreeSmartDiscardSettings();
        EXPECT_EQ(ParseSmartDiscardLine(c.line), c.result) << c.line;
        if (c.name == nullptr) {
            EXPECT_EQ(SmartDiscardSettings, nullptr) << c.line;
        } else {
            ASSERT_NE(SmartDiscardSettings, nullptr) << c.line;
            EXPECT_STREQ(SmartDiscardSettings->name, c.name);
        }
    }
    // Ten words of name never overrun the name.
    std::string longName;
    for (int i = 0; i < 9; ++i) longName += std::string(150, 'N') + " ";
    EXPECT_EQ(ParseSmartDiscardLine((longName + "1 2 3 4").c_str()), 1);
}

// ---------------------------------------------------------------------------------------
// Command line

TEST_F(ConfigTest, CommandLineOfDungeonRepeatAndSize) {
    ParseCommandLineText("x DUNGEON=\"my dungeon.dat\" REPEAT SIZE=large");
    EXPECT_STREQ(DungeonFileName, "my dungeon.dat");
    EXPECT_EQ(RepeatOption, 1);
    EXPECT_EQ(DisplayScale, 2);

    // RepeatOption is still 1 from the first command line; without the reset the next check would
    // pass whatever the parser did.
    ResetConfiguration();
    // The first token is skipped whatever it is, quoted ones to their closing quote.
    ParseCommandLineText("\"\\Program Files\\qvf.exe\" REPEAT");
    EXPECT_EQ(RepeatOption, 1);
    ResetConfiguration();
    // A lone REPEAT stands in the program name's place, so it sets nothing.
    ParseCommandLineText("REPEAT");
    EXPECT_EQ(RepeatOption, 0);
    // These three have no result to compare: an empty line, an unclosed quote and a null pointer
    // must simply return.
    ParseCommandLineText("");
    ParseCommandLineText("\"unclosed");
    ParseCommandLineText(nullptr);
}

TEST_F(ConfigTest, CommandLineFolders) {
    ParseCommandLineText("qvf DIRECTORY=\\Temp\\Games");
    // A closing backslash is added when it is missing and not doubled when it is there, so a file
    // name can be appended directly.
    EXPECT_STREQ(DataFolder(), "\\Temp\\Games\\");
    ParseCommandLineText("qvf directory=\\Temp\\Games\\");
    EXPECT_STREQ(DataFolder(), "\\Temp\\Games\\");
    ParseCommandLineText("qvf DIRECTORY=\"\\My Games\" SIZE=verylarge");
    EXPECT_STREQ(DataFolder(), "\\My Games\\");
    EXPECT_EQ(DisplayScale, 3);
    // Unquoted, the value ends at the space and the rest reads as further options.
    ParseCommandLineText("qvf DIRECTORY=\\My Games REPEAT");
    EXPECT_STREQ(DataFolder(), "\\My\\");
    EXPECT_EQ(RepeatOption, 1);
}

TEST_F(ConfigTest, CommandLineOptionsOneByOne) {
    // Option variables keep their values from one call to the next. The later checks for 300 and 4
    // rely on this to show that bad values leave earlier ones alone.
    ParseCommandLineText("qvf HEIGHT=300 WIDTH=400 X=5 Y=-6 QUICK=1234 VBLMULTIPLIER=4");
    EXPECT_EQ(WindowHeight, 300);
    EXPECT_EQ(WindowWidth, 400);
    EXPECT_EQ(WindowX, 5);
    EXPECT_EQ(WindowY, -6);
    EXPECT_EQ(QuickPlayUntil, 1234u);
    EXPECT_EQ(VBLMultiplier, 4);

    // Values that do not read, or that the clock cannot use, change nothing.
    ParseCommandLineText(
        "qvf HEIGHT=tall VBLMULTIPLIER=0 VBLMULTIPLIER=-2 VBLMULTIPLIER=5000 "
        "VBLMULTIPLIER=99999999999 SIZE=huge");
    EXPECT_EQ(WindowHeight, 300);
    EXPECT_EQ(VBLMultiplier, 4);
    EXPECT_EQ(DisplayScale, 1);
    ParseCommandLineText("qvf size=ExtraLarge");
    EXPECT_EQ(DisplayScale, 4);
    ParseCommandLineText("qvf SIZE=small");
    EXPECT_EQ(DisplayScale, 1);

    ParseCommandLineText("qvf PLAY=game7.log RECORD DIRECTX");
    EXPECT_STREQ(PlaybackFileName, "game7.log");
    EXPECT_EQ(PlayOption, 1);
    EXPECT_EQ(ExtraTicks, 0);
    EXPECT_EQ(RecordOption, 1);
    EXPECT_EQ(DirectXOption, 1);
    // RECORD and NORECORD each clear the other, so the one given last decides.
    ParseCommandLineText("qvf NORECORD");
    EXPECT_EQ(NoRecordOption, 1);
    EXPECT_EQ(RecordOption, 0);
    ParseCommandLineText("qvf RECORD");
    EXPECT_EQ(NoRecordOption, 0);
    EXPECT_EQ(RecordOption, 1);
}

TEST_F(ConfigTest, SpacesAroundTheEqualsSignSetNothing) {
    // The equals sign must touch both the name and the value. Spaced out, the parts read as
    // separate options without values, and the defaults stay.
    ParseCommandLineText("qvf DUNGEON = other.dat PLAY = p.log DIRECTORY = \\x SIZE = LARGE");
    EXPECT_STREQ(DungeonFileName, "dungeon.dat");
    EXPECT_STREQ(PlaybackFileName, "Playfile.log");
    EXPECT_EQ(PlayOption, 0);
    EXPECT_EQ(DataFolder(), nullptr);
    EXPECT_EQ(DisplayScale, 1);
}

TEST_F(ConfigTest, FileNamesKeepTheirFirst79Characters) {
    std::string name(79, 'd');
    ParseCommandLineText(("qvf DUNGEON=" + name + "xyz").c_str());
    EXPECT_EQ(std::string(DungeonFileName), name);
    std::string huge(5000, 'q');
    // The quoted value is cut to 79 characters. The same text follows as a bare option, which is
    // unknown and must be passed over despite its length.
    ParseCommandLineText(("qvf PLAY=\"" + huge + "\" " + huge).c_str());
    EXPECT_EQ(std::strlen(PlaybackFileName), 79u);
}

TEST_F(ConfigTest, ApplyAnswersWhetherTheOptionStoresAValue) {
    struct Case {
        const char* name;
        const char* value;
        bool result;
    };
    // The result tells whether the option is one that takes a value, not whether the value was
    // usable: HEIGHT=x answers true although x is no number. SIZE is different and answers false
    // for a size it does not know.
    for (const Case& c :
         {Case{"REPEAT", "", true}, Case{"repeat", "", true}, Case{"HEIGHT", "x", true},
          Case{"SIZE", "LARGE", true}, Case{"SIZE", "HUGE", false}, Case{"RECORD", "", false},
          Case{"NORECORD", "", false}, Case{"DIRECTX", "", false}, Case{"FOO", "1", false},
          Case{"", "", false}}) {
        EXPECT_EQ(ApplyCommandLineOption(c.name, c.value), c.result) << c.name << "=" << c.value;
    }
    EXPECT_FALSE(ApplyCommandLineOption(nullptr, nullptr));
}

TEST_F(ConfigTest, ProgramArgumentsAreOneOptionEach) {
    // The arguments are already split, so a blank inside one needs no quotes, and quotes around a
    // value are still removed. The lone equals sign and the unknown word are passed over.
    const char* argv[] = {"/opt/qvf/qvf", "DUNGEON=my dungeon.dat",
                          "size=LARGE",   "PLAY=\"quoted.log\"",
                          "REPEAT",       "=",
                          "odd"};
    ParseCommandLine(7, argv);
    EXPECT_STREQ(DungeonFileName, "my dungeon.dat");
    EXPECT_EQ(DisplayScale, 2);
    EXPECT_STREQ(PlaybackFileName, "quoted.log");
    EXPECT_EQ(RepeatOption, 1);
    // The program folder is absolute and ends where a name can be appended.
    ASSERT_NE(ProgramFolder(), nullptr);
    std::string folder = ProgramFolder();
    EXPECT_EQ(folder.front(), '\\');
    EXPECT_EQ(folder.back(), '\\');
}

TEST_F(ConfigTest, RecordAndPlaybackWindow) {
    // The scratch folder becomes the program folder, so nothing here depends on the fixture data.
    UseConfigText("");
    ResetRecordLog();
    // Without a request to record, the queue opens for lines that come before the log.
    SetRecordPlaybackAllowed(true);
    EXPECT_EQ(RecordPlaybackAllowed, 1);
    // A count of 0 is an open, empty queue; -1 further down is a closed one.
    EXPECT_EQ(GlobalRecordLog.queued, 0);
    EXPECT_FALSE(RecordingActive());
    SetRecordPlaybackAllowed(false);
    EXPECT_EQ(RecordPlaybackAllowed, 0);

    // With the record-off flag the queue stays closed.
    ResetRecordLog();
    RecordOff = 1;
    SetRecordPlaybackAllowed(true);
    EXPECT_EQ(GlobalRecordLog.queued, -1);
    // The flag is global and would also hold back the recording started below.
    RecordOff = 0;

    // RECORD on the command line starts the log.
    ParseCommandLineText("qvf RECORD");
    SetRecordPlaybackAllowed(true);
    EXPECT_TRUE(RecordingActive());
    // Recording is stopped before the log is reset and before TearDown removes the scratch folder.
    SetRecording(false);
    ResetRecordLog();
}
