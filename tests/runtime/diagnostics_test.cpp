/*
 * Exercises error boxes, the print-line queue, trace files and text translation against a headless
 * platform that records message boxes instead of showing them. The first group calls the reporting
 * functions and then reads the recorded texts, captions, flags and stop signs. The second group
 * runs in a temporary folder of its own, because trace files take numbered names and the expected
 * numbers hold only if the folder starts empty. Trace switches are globals that share one file
 * slot, so those tests turn switches on, cause output, turn them off to close the file, and only
 * then read it back.
 */
#include "runtime/diagnostics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "dungeon/maps.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/mouse_switches.h"
#include "host/dispatcher.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"

namespace {

using DiagnosticsTest = RuntimeTest;

TEST_F(DiagnosticsTest, MissingGraphicsFileShowsTheErrorAndTheHelpBox) {
    SystemError(41, "");
    // The count is asserted before indexing, so a missing box ends the test here instead of
    // reading past the end of the list.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "System Error  41\nCannot open GRAPHICS.DAT");
    EXPECT_EQ(BoxCaptions()[0], "Error");
    // Bit 2 asks for a Yes/No box. An error report leaves it clear, since there is nothing to
    // choose.
    EXPECT_EQ(HeadlessBoxLog()[0].flags & 2, 0);
    EXPECT_EQ(BoxCaptions()[1], "Help");
    const std::string help = BoxTexts()[1];
    EXPECT_EQ(help, DirectorySearchHelp);
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(help.rfind("QVFWin looks in three places for files:\n 1) The default directory\n", 0),
              0u);
    EXPECT_NE(help.find("\n\n.The default directory can be spcified in two ways:\n"
                        " 1) The command line   directory=\"c:\\My Games\\KX\\\"\n"
                        " 2) The config.txt file   directory \"c:\\My Games\\KX\\\"\n\n"),
              std::string::npos);
    EXPECT_NE(help.find("specified.  So new files will go\n"), std::string::npos);
    const std::string last = "\ncase they will go into the QVFWin.exe directory";
    // Guards the subtraction below: the sizes are unsigned, so a help text shorter than the ending
    // would wrap to a huge start position and make substr throw.
    ASSERT_GT(help.size(), last.size());
    EXPECT_EQ(help.substr(help.size() - last.size()), last);
    EXPECT_NE(help.back(), '\n');
    // A system error leaves three separate marks: the program's own stopping state, a posted quit,
    // and the platform's fatal stop.
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(QuitWasPosted());
    EXPECT_TRUE(PlatformFatalStopSeen());
}

TEST_F(DiagnosticsTest, SystemErrorTextsByCode) {
    struct Case {
        int32_t code;
        const char* text;
        bool viaCode;
        const char* expected;
        size_t boxes;
    };
    // A null or empty text selects the built-in wording for the code, and a code without one falls
    // back to "SystemError". SystemErrorCode uses the low 16 bits as a signed number: 0x10029
    // becomes 0x0029, which is 41, and 0x1FFFF becomes 0xFFFF, which is -1. Code 41 also brings
    // the help box, hence its two boxes.
    const Case cases[] = {
        {141, nullptr, false, "System Error  141\nToo many files open", 1},
        {5, "own text", false, "System Error  5\nown text", 1},
        {-12, "", false, "System Error  -12\nSystemError", 1},
        {0x10029, nullptr, true, "System Error  41\nCannot open GRAPHICS.DAT", 2},
        {0x1FFFF, nullptr, true, "System Error  -1\nSystemError", 1},
    };
    for (const Case& c : cases) {
        // Clears the recorded boxes, so that index 0 and the count belong to this case and not to
        // the one before.
        HeadlessReset();
        if (c.viaCode) {
            SystemErrorCode(c.code);
        } else {
            SystemError(c.code, c.text);
        }
        ASSERT_EQ(BoxTexts().size(), c.boxes) << c.expected;
        EXPECT_EQ(BoxTexts()[0], c.expected);
    }
}

TEST_F(DiagnosticsTest, LongSystemErrorTextIsCutToTheBuffer) {
    SystemError(1, std::string(400, 'x').c_str());
    ASSERT_EQ(BoxTexts().size(), 1u);
    // The heading "System Error  1" and its line break take 16 characters, so 283 of the 400 x's
    // remain. One more byte for the terminator makes 300.
    EXPECT_EQ(BoxTexts()[0].size(), 299u);
}

TEST_F(DiagnosticsTest, HangIfZeroLooksAtTheLow16BitsOnly) {
    HangIfZero(1);
    HangIfZero(0x10001);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(ProgramStopping());
    // 0x30000 is not zero as a whole, but its low 16 bits are, so it counts as zero. 0x10001 above
    // passes because its low half is 1.
    HangIfZero(0x30000);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "System Error  0\nHangIfZero");
    EXPECT_TRUE(ProgramStopping());
}

TEST_F(DiagnosticsTest, UnreachableCodeNamesTheCodeInSixHexDigits) {
    // 132354 is 0x20502, which the message pads with a leading zero to 0x020502.
    ReportUnreachableCode(132354);
    ASSERT_EQ(BoxTexts().size(), 1u);
    const std::string text = BoxTexts()[0];
    EXPECT_EQ(text.rfind("You have encountered code at\nrelative address 0x020502 that I\n"
                         "thought was unused.  I guess I\nwas wrong.  Please let me know\n"
                         "about it and the circumstances in\nwhich it happened.\n",
                         0),
              0u);
    EXPECT_EQ(BoxCaptions()[0], "Error");
    EXPECT_TRUE(ProgramStopping());
    EXPECT_TRUE(QuitWasPosted());
}

TEST_F(DiagnosticsTest, MessageBoxFlagsAndAnswers) {
    // The headless platform hands back queued answers in place of a user's click, so each answer
    // must be queued before the box that consumes it.
    HeadlessQueueBoxAnswer(1);
    EXPECT_EQ(ShowMessageBox("Sure?", "Ask", 14), 1);
    HeadlessQueueBoxAnswer(2);
    EXPECT_EQ(ShowMessageBox("Sure?", "Ask", 14), 2);
    EXPECT_EQ(ShowMessageBox("Done", nullptr, 1), 0);  // OK gives 0
    // An empty caption is kept as it is, while the null caption in the call before is replaced by
    // "Error".
    EXPECT_EQ(ShowMessageBox("Plain", "", 4), 0);
    const auto& log = HeadlessBoxLog();
    ASSERT_EQ(log.size(), 4u);
    // The request was 14, which is 8 + 4 + 2. The 4 is dropped when 8 is present, leaving 10. The
    // last box asks for 4 alone and keeps it.
    EXPECT_EQ(log[0].flags, 2 | 8);  // Yes/No with the exclamation icon, no stop icon
    EXPECT_EQ(log[2].caption, "Error");
    EXPECT_EQ(log[3].caption, "");
    EXPECT_EQ(log[3].flags, 4);
    EXPECT_EQ(UIGateValue(), 1);  // the gate is open again
}

TEST_F(DiagnosticsTest, ShowPrintLineShowsItsText) {
    ShowPrintLine("bad block");
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "PRINTLINE\nbad block");
    EXPECT_EQ(BoxCaptions()[0], "Error");
    // Unlike SystemError, a print line only informs: the program goes on running.
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(DiagnosticsTest, PrintLineQueueIsFirstInFirstOut) {
    PrintLineQueue queue;
    // Taking from an empty queue gives null, both before the first append and after the last node
    // is gone.
    EXPECT_EQ(TakePrintLineNode(&queue), nullptr);
    AppendPrintLineNode(&queue, 1, "first");
    AppendPrintLineNode(&queue, -2, "");
    AppendPrintLineNode(&queue, 15, "third line of text");
    const std::pair<int, std::string> expected[] = {
        {1, "first"}, {-2, ""}, {15, "third line of text"}};
    for (const auto& [colour, text] : expected) {
        PrintLineNode* node = TakePrintLineNode(&queue);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->colour, colour);
        EXPECT_EQ(node->text, text);
        // A node that has been taken no longer belongs to the queue, so the caller frees it.
        FreeMemory(node);
    }
    EXPECT_EQ(TakePrintLineNode(&queue), nullptr);
    AppendPrintLineNode(&queue, 3, "left for the queue's clean-up");
}

TEST_F(DiagnosticsTest, IndentationAndSmallFormatters) {
    // Null stands for no indentation. Going deeper from null stays null, so a caller can pass the
    // result on without checking it.
    EXPECT_EQ(TraceIndentStart(0), nullptr);
    const char* indent = TraceIndentStart(1);
    EXPECT_STREQ(indent, "  ");
    EXPECT_STREQ(TraceIndentDeeper(indent), "    ");
    EXPECT_EQ(TraceIndentDeeper(nullptr), nullptr);
    // Starting from 2 spaces, thirty steps of two would give 62. The indentation stops at 38,
    // reached after 18 steps, and the other 12 leave it unchanged.
    for (int i = 0; i < 30; ++i) indent = TraceIndentDeeper(indent);
    EXPECT_EQ(std::string(indent), std::string(38, ' '));  // never deeper than the text
    // The names have the same width of six characters, including the one for unknown actions,
    // which keeps the columns of a trace line aligned.
    EXPECT_STREQ(MessageActionName(0), "Set   ");
    EXPECT_STREQ(MessageActionName(1), "Clear ");
    EXPECT_STREQ(MessageActionName(2), "Toggle");
    EXPECT_STREQ(MessageActionName(3), "??????");
    EXPECT_STREQ(MessageActionName(-1), "??????");
}

// Trace files in a fresh folder that is both the data folder and the program's folder.
class TraceFileTest : public RuntimeTest {
  protected:
    void SetUp() override {
        // The base set-up runs first, and the folders are pointed at the temporary one afterwards,
        // so that its own preparation cannot replace them.
        RuntimeTest::SetUp();
        std::random_device device;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvf-trace-" + std::to_string(device()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        // The final separator is required: folder text is put directly in front of the file name,
        // with nothing added between them.
        const std::string program = folder_.string() + "/";
        SetDataFolder(program.c_str());
        SetProgramFolder(program.c_str());
    }
    void TearDown() override {
        // The base tear-down comes before the folder is removed. The error_code form of remove_all
        // keeps a failed removal from throwing out of the test.
        RuntimeTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Binary mode keeps line endings as they were written. A file that cannot be opened reads as
    // an empty string, so a comparison with expected text fails rather than crashes.
    std::string Read(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path folder_;
};

TEST_F(TraceFileTest, NextTraceFileTakesTheFirstFreeNumber) {
    for (int n = 0; n < 5; ++n) {
        // The temporary stream is closed at the end of the statement, so the file exists before
        // the next name is made. Numbers 000 to 004 are taken and 005 is the first one free.
        std::ofstream(folder_ / ("TRACE00" + std::to_string(n) + ".txt")) << "old";
    }
    ASSERT_TRUE(OpenTraceFile());
    EXPECT_GE(TraceFileSlot, 1);
    EXPECT_NE(TraceFile(), nullptr);
    CloseTraceFile();
    EXPECT_EQ(TraceFileSlot, -1);
    // Checked by existence alone, since nothing was traced between opening and closing.
    EXPECT_TRUE(std::filesystem::exists(folder_ / "TRACE005.txt"));
}

TEST_F(TraceFileTest, TracesFolderIsUsedFirstWhenItExists) {
    // The subfolder must exist beforehand. Its numbering is separate and starts at TRACE000.
    std::filesystem::create_directories(folder_ / "traces");
    ASSERT_TRUE(OpenTraceFile());
    CloseTraceFile();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "traces" / "TRACE000.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "TRACE000.txt"));
}

TEST_F(TraceFileTest, HundredTakenNamesEverywhereRefuseWithABox) {
    // Takes the names TRACE000 to TRACE099. Data and program folder are the same here and there is
    // no traces subfolder, so no place is left to try.
    for (int n = 0; n < 100; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "TRACE%03d.txt", n);
        std::ofstream(folder_ / name) << "";
    }
    EXPECT_FALSE(OpenTraceFile());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Too many Trace files");
    EXPECT_EQ(BoxCaptions()[0], "");
    // A switch turned on then stays off.
    SetTraceSwitch(&TimerTrace, true);
    EXPECT_EQ(TimerTrace, 0);
}

TEST_F(TraceFileTest, UnwritableFoldersRefuseWithTheNameInTheBox) {
    SetDataFolder((folder_.string() + "/missing/").c_str());
    SetProgramFolder((folder_.string() + "/missing/").c_str());
    // In a folder that does not exist, the first number looks free, but creating the file fails.
    // The box therefore names TRACE000.txt and does not complain of too many files.
    EXPECT_FALSE(OpenTraceFile());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Cannot open file TRACE000.txt for Trace");
}

TEST_F(TraceFileTest, SwitchesShareOneFileOpenWhileAnyIsOn) {
    SetTraceSwitch(&TimerTrace, true);
    ASSERT_EQ(TimerTrace, 1);
    // The slot is remembered to show that a second switch joins the open file instead of opening
    // another.
    const int16_t slot = TraceFileSlot;
    SetTraceSwitch(&AITrace, true);
    EXPECT_EQ(TraceFileSlot, slot);
    SetTraceSwitch(&TimerTrace, false);
    EXPECT_EQ(TraceFileSlot, slot);   // AITrace still on
    SetTraceSwitch(&DSATrace, true);  // never touches the file
    EXPECT_EQ(DSATrace, 1);
    SetTraceSwitch(&AITrace, false);
    EXPECT_EQ(TraceFileSlot, -1);
    EXPECT_EQ(DSATrace, 1);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "TRACE000.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "TRACE001.txt"));

    // Through the menu commands: attack off while timer on keeps the file; timer off closes it.
    HandleUIMessage(UIMessage{UIM_COMMAND, UIC_TIMER_TRACE, 0});
    HandleUIMessage(UIMessage{UIM_COMMAND, UIC_ATTACK_TRACE, 0});
    EXPECT_EQ(AttackTrace, 1);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "TRACE001.txt"));
    HandleUIMessage(UIMessage{UIM_COMMAND, UIC_ATTACK_TRACE, 0});
    EXPECT_NE(TraceFileSlot, -1);
    HandleUIMessage(UIMessage{UIM_COMMAND, UIC_TIMER_TRACE, 0});
    EXPECT_EQ(TraceFileSlot, -1);
    // The OR of the three switches is 0 only if each of them is 0.
    EXPECT_EQ(TimerTrace | AttackTrace | AITrace, 0);
}

TEST_F(TraceFileTest, TimerTraceLineFormats) {
    // Time and random number are printed in each timer line, so fixed values make the expected
    // text exact.
    d.Time = 0x10;
    d.RandomNumber = 0xDEADBEEF;
    SetTraceSwitch(&TimerTrace, true);
    ASSERT_NE(TraceFile(), nullptr);
    // Type 7 at level 2, due at time 0x30, square (3, 4), clear.
    const uint8_t cellFlag[10] = {0x30, 0x00, 0x00, 0x02, 7, 0xCD, 3, 4, 0xCD, 1};
    TraceTimerEntry(cellFlag, 5, "Process");
    // Type 6: a wall message, bit 2 toggled.
    const uint8_t wall[10] = {0x12, 0x00, 0x00, 0x01, 6, 0, 10, 11, 2, 2};
    TraceTimerEntry(wall, 0x1AB, "AddTimerWithALongName");
    // Any other type: no tail. A due time before Time gives a wrapped delay.
    const uint8_t other[10] = {0x00, 0x00, 0x00, 0x00, 25, 1, 2, 3, 4, 5};
    TraceTimerEntry(other, 0, "x");
    TraceCellByteChange("Open door", 0x1f, 2, 0x84);
    // A 2 by 3 level made current by hand: the line reads the square's byte.
    uint8_t column0[3] = {0, 0, 0};
    uint8_t column1[3] = {0x20, 0x21, 0x34};
    uint8_t* columns[2] = {column0, column1};
    // The replacement columns live on this function's stack, so the old pointer and sizes must be
    // put back before the test ends.
    uint8_t** savedColumns = CurrentColumns;
    const int16_t savedWidth = d.CurrentLevelWidth, savedHeight = d.CurrentLevelHeight;
    CurrentColumns = columns;
    d.CurrentLevelWidth = 2;
    d.CurrentLevelHeight = 3;
    // This overload takes the coordinates first and looks the value up: column 1, row 2 holds
    // 0x34.
    TraceCellByteChange(1, 2, "Pad");
    CurrentColumns = savedColumns;
    d.CurrentLevelWidth = savedWidth;
    d.CurrentLevelHeight = savedHeight;
    // The variable is written directly, so the file stays open and the missing line can be due
    // only to the switch.
    TimerTrace = 0;
    TraceCellByteChange("not written", 0, 0, 0);
    TimerTrace = 1;
    // Turning off the last switch closes the file, which puts buffered text on disk before it is
    // read.
    SetTraceSwitch(&TimerTrace, false);
    // The procedure name is padded or cut to 14 characters: "AddTimerWithALongName" becomes
    // "AddTimerWithAL".
    EXPECT_EQ(Read("TRACE000.txt"),
              "000010 timer Process        005 02 DLY=0020 07 cd 03 04 cd 01 deadbeef"
              " Clear  CELLFLAG 0x04 at 03,04\n"
              "000010 timer AddTimerWithAL 1ab 01 DLY=0002 06 00 0a 0b 02 02 deadbeef"
              " Toggle  0x04 in DB at 01(0a,0b)02\n"
              "000010 timer x              000 00 DLY=fffffff0 19 01 02 03 04 05 deadbeef\n"
              "Open door in 1f,02 - new value = 84\n"
              "Pad in 01,02 - new value = 34\n");
}

TEST_F(TraceFileTest, TracingGoesOnInANewFileWhenAGameReleasesItsFiles) {
    SetTraceSwitch(&TimerTrace, true);
    SetTraceSwitch(&AttackTrace, true);
    ASSERT_EQ(TraceFileSlot >= 0, true);
    FreeGameData();  // closes every file slot
    EXPECT_EQ(TimerTrace, 1);
    EXPECT_EQ(AttackTrace, 1);
    ASSERT_NE(TraceFile(), nullptr);
    // Written after the release, so it must land in the second file, TRACE001, and be the only
    // line there.
    TraceCellByteChange("after", 1, 2, 3);
    SetTraceSwitch(&TimerTrace, false);
    SetTraceSwitch(&AttackTrace, false);
    EXPECT_EQ(TraceFileSlot, -1);
    EXPECT_EQ(Read("TRACE001.txt"), "after in 01,02 - new value = 03\n");

    // When no new file can be made the switches go off with the old one.
    SetTraceSwitch(&AITrace, true);
    ASSERT_EQ(AITrace, 1);
    // The open trace file is unaffected by the change of folders. Only the attempt to open its
    // successor fails.
    SetDataFolder((folder_.string() + "/missing/").c_str());
    SetProgramFolder((folder_.string() + "/missing/").c_str());
    FreeGameData();
    EXPECT_EQ(AITrace, 0);
    EXPECT_EQ(TraceFileSlot, -1);
    EXPECT_FALSE(BoxTexts().empty());
}

TEST_F(TraceFileTest, MouseSwitchTraceLine) {
    SetTraceSwitch(&TimerTrace, true);
    OnMouseSwitchAction(2, 10, 10);
    SetTraceSwitch(&TimerTrace, false);
    EXPECT_EQ(Read("TRACE000.txt"), " Set MouseSwitches to 0x02 in OnMouseSwitchAction\n");
}

TEST_F(TraceFileTest, TranslationFileFillsTheTableAndWarnsOfBadLines) {
    // A usable line has two quoted parts, and text around or between them is ignored. The third
    // line therefore translates "A B" to nothing, which still counts as an entry. The second line
    // has no quotes and causes the warning.
    std::ofstream(folder_ / "translation.txt", std::ios::binary) << "\"QUIT\" = \"BEENDEN\"\n"
                                                                 << "no quotes here\n"
                                                                 << "  \"A B\"x\"\"  trailing\n";
    LoadTranslations();
    EXPECT_EQ(TranslationCount(), 2);
    EXPECT_STREQ(TranslateText("QUIT"), "BEENDEN");
    EXPECT_STREQ(TranslateText("A B"), "");
    // A text without an entry comes back unchanged, which is also what happens to "QUIT" once the
    // table is freed.
    EXPECT_STREQ(TranslateText("quit"), "quit");  // exact match only
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Bad Translation Line");
    EXPECT_EQ(BoxCaptions()[0], "Warning");
    FreeTranslations();
    EXPECT_EQ(TranslationCount(), 0);
    EXPECT_STREQ(TranslateText("QUIT"), "QUIT");
}

}  // namespace
