// The headless backend: its event script, the order and timing of window events on the
// virtual clock, box answers, the events file, frames, file paths and the one-instance lock.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// The tag keeps the tests of one process apart and the process id keeps parallel runs apart. A
// folder left over under the same name is removed first, so a test starts with an empty one.
// Removing the folder at the end is left to the caller.
fs::path MakeTempFolder(const char* tag) {
    fs::path folder = fs::temp_directory_path() /
                      ("qvf-platform-" + std::string(tag) + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Reads in binary so that line ends can be compared byte for byte. A file that cannot be opened
// gives an empty string, which shows up as a failed comparison in the caller.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The platform layer is a set of free functions over state that lasts for the whole process, so
// the fixture resets it both before and after a test.
class Headless : public ::testing::Test {
  protected:
    // The reset comes before the start so that a script, clock or box log from an earlier test
    // cannot leak in. A failed assertion here makes the test framework skip the test body, but
    // TearDown still runs.
    void SetUp() override {
        HeadlessReset();
        ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
        HeadlessUseVirtualClock(true);
        PlatformWindowSettings plan;
        ASSERT_TRUE(PlatformCreateWindow(plan));
    }
    // Puts back what a test may have set: the events file, the game time source and the frames
    // folder. It does so whether or not the test set them, because a body that stops at a failed
    // assertion never reaches its own cleanup.
    void TearDown() override {
        PlatformCloseEventsFile();
        PlatformSetGameTimeSource(nullptr);
        PlatformSetFramesFolder("");
        PlatformStop();
        HeadlessReset();
    }
    // Takes events until the quit message; the kinds and the clock at each.
    std::vector<std::pair<WindowEvent, uint64_t>> Drain(int limit = 1000) {
        // The limit stops a run that never quits from hanging the test. The clock is read after an
        // event is taken, so the stored time is the one at which it was delivered.
        std::vector<std::pair<WindowEvent, uint64_t>> out;
        WindowEvent e;
        while (limit-- > 0 && PlatformNextEvent(&e)) out.push_back({e, PlatformNowMs()});
        // When PlatformNextEvent returns false it has still filled in the event, and that is the
        // quit message with its status in a. If the limit ran out instead, this holds the last
        // ordinary event, so tests check its kind.
        lastQuit = e;
        return out;
    }
    WindowEvent lastQuit;
};

}  // namespace

TEST(HeadlessScript, ParsesEveryEventForm) {
    struct Case {
        const char* line;
        WindowEventKind kind;
        int32_t a, b;
        bool ctrl;
    };
    // The rows also cover the spelling rules: "LUP 0x10 20" shows that event names ignore case and
    // that numbers may be hexadecimal, giving a = 16. Fields that a form does not use must stay 0,
    // as b does for char and menu.
    const Case cases[] = {
        {"100 ldown 10 20", WindowEventKind::LButtonDown, 10, 20, false},
        {"100 LUP 0x10 20", WindowEventKind::LButtonUp, 16, 20, false},
        {"0 rdown 1 2", WindowEventKind::RButtonDown, 1, 2, false},
        {"0 rup 1 2", WindowEventKind::RButtonUp, 1, 2, false},
        {"0 move 641 400", WindowEventKind::MouseMove, 641, 400, false},
        {"5 key 0x26 0x48", WindowEventKind::KeyDown, 0x26, 0x48, false},
        {"5 key 0x51 0x10 ctrl", WindowEventKind::KeyDown, 0x51, 0x10, true},
        {"5 char 'a'", WindowEventKind::Char, 'a', 0, false},
        {"5 char '#'  # a quoted hash is a character", WindowEventKind::Char, '#', 0, false},
        {"5 char 3", WindowEventKind::Char, 3, 0, false},
        {"7 menu 40014", WindowEventKind::MenuCommand, 40014, 0, false},
        {"7 focus 0", WindowEventKind::FocusLost, 0, 0, false},
        {"7 focus 1", WindowEventKind::FocusGained, 0, 0, false},
        {"7 close", WindowEventKind::Close, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh vector for each line lets the size check below count the entries of that line
        // alone.
        std::vector<HeadlessScriptEntry> entries;
        std::string error;
        ASSERT_TRUE(HeadlessParseScriptLine(c.line, &entries, &error)) << c.line << ": " << error;
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0].action, ScriptAction::Event) << c.line;
        EXPECT_EQ(entries[0].event.kind, c.kind) << c.line;
        EXPECT_EQ(entries[0].event.a, c.a) << c.line;
        EXPECT_EQ(entries[0].event.b, c.b) << c.line;
        EXPECT_EQ(entries[0].event.ctrl, c.ctrl) << c.line;
    }
}

TEST(HeadlessScript, ParsesAnswersSnapshotsClicksAndComments) {
    std::vector<HeadlessScriptEntry> entries;
    std::string error;
    // A blank or comment line is a success that adds no entry, so callers cannot take "true" to
    // mean that entries[0] exists.
    ASSERT_TRUE(HeadlessParseScriptLine("   # only a comment", &entries, &error));
    ASSERT_TRUE(HeadlessParseScriptLine("", &entries, &error));
    EXPECT_TRUE(entries.empty());

    // One click line becomes two entries, press then release, with the same time and position.
    ASSERT_TRUE(HeadlessParseScriptLine("250 click 190 220", &entries, &error));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event.kind, WindowEventKind::LButtonDown);
    EXPECT_EQ(entries[1].event.kind, WindowEventKind::LButtonUp);
    EXPECT_EQ(entries[1].event.a, 190);
    EXPECT_EQ(entries[1].timeMs, 250u);

    // Answers are stored as button numbers: OK and YES are 1, NO and CANCEL are 2, and the digits
    // stand for themselves. Upper and lower case are treated alike.
    const std::pair<const char*, int> answers[] = {{"0 answer OK", 1}, {"0 answer yes", 1},
                                                   {"0 answer No", 2}, {"0 answer CANCEL", 2},
                                                   {"0 answer 3", 3},  {"0 answer 4", 4}};
    for (const auto& [line, value] : answers) {
        // Without the clear, entries[0] could still be the entry of the line before.
        entries.clear();
        ASSERT_TRUE(HeadlessParseScriptLine(line, &entries, &error)) << line;
        EXPECT_EQ(entries[0].action, ScriptAction::Answer);
        EXPECT_EQ(entries[0].answer, value) << line;
    }
    entries.clear();
    ASSERT_TRUE(HeadlessParseScriptLine("900 snapshot game-screen_1", &entries, &error));
    EXPECT_EQ(entries[0].action, ScriptAction::Snapshot);
    EXPECT_EQ(entries[0].name, "game-screen_1");
    entries.clear();
    // The exit status of a quit line travels in the answer field, which box answers use as well.
    ASSERT_TRUE(HeadlessParseScriptLine("900 quit 7", &entries, &error));
    EXPECT_EQ(entries[0].action, ScriptAction::Quit);
    EXPECT_EQ(entries[0].answer, 7);
}

// A refused line must give both false and a message, since the message is what tells a script's
// writer what to mend.
TEST(HeadlessScript, RefusesBadLines) {
    const char* bad[] = {
        "ldown 10 20",             // no time
        "-5 ldown 1 2",            // negative time
        "10",                      // no event
        "10 jump 1 2",             // unknown event
        "10 ldown 1",              // missing y
        "10 ldown 1 2 3",          // extra value
        "10 ldown 70000 2",        // outside 16 bits
        "10 key 300 1",            // key code above 255
        "10 key 0x41 0x1e shift",  // unknown modifier
        "10 char 'ab'",            // not one character
        "10 answer MAYBE",         // unknown answer
        "10 answer 5",             // no fifth button
        "10 snapshot ../escape",   // a path, not a name
        "10 menu 12x",             // not a number
        "99999999999999999999999 menu 1",
    };
    for (const char* line : bad) {
        std::vector<HeadlessScriptEntry> entries;
        std::string error;
        EXPECT_FALSE(HeadlessParseScriptLine(line, &entries, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    std::string error;
    EXPECT_FALSE(HeadlessLoadScriptText("0 menu 40014\n\n10 ldown 1\n", &error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

// Script entries are ordered by time, and those with equal times keep their file order: 'a' at 100
// overtakes the two lines above it, while 'b' stays ahead of 'c'. With a 50 ms timer the clock
// stands at 50, 100, 150 and so on, so events due at 120 wait for 150 and the quit due at 260
// comes after T300.
TEST_F(Headless, VirtualClockRunsFiftyMillisecondsPerTimerAndDeliversScriptInOrder) {
    std::string error;
    ASSERT_TRUE(
        HeadlessLoadScriptText("120 char 'b'\n"
                               "120 char 'c'\n"
                               "100 char 'a'\n"
                               "260 quit\n",
                               &error))
        << error;
    PlatformSetTimer(50);
    auto events = Drain();
    std::vector<std::string> seen;
    for (const auto& [e, now] : events) {
        if (e.kind == WindowEventKind::Timer) {
            // The label joins the kind and the delivery time, so one list comparison checks order
            // and timing together.
            seen.push_back("T" + std::to_string(now));
        } else if (e.kind == WindowEventKind::Char) {
            seen.push_back(std::string(1, static_cast<char>(e.a)) + std::to_string(now));
        }
    }
    // An event is delivered at the first message boundary at or after its time.
    const std::vector<std::string> expected = {"T50",  "T100", "a100", "T150", "b150",
                                               "c150", "T200", "T250", "T300"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(lastQuit.kind, WindowEventKind::Quit);
    EXPECT_EQ(lastQuit.a, 0);
    // Once the quit message is taken, it stays taken.
    WindowEvent e;
    EXPECT_FALSE(PlatformNextEvent(&e));
}

// The order for one clock step is input, erase, paint, then timer. The timer comes last because
// reaching it moves the virtual clock on, which must not happen while work is still pending.
TEST_F(Headless, PaintComesAfterInputAndEraseBeforePaint) {
    PlatformSetTimer(50);
    PlatformInvalidate(true);
    // Queued after the invalidation yet delivered before it, which shows that the kind of event
    // decides and not the order of the calls.
    HeadlessQueueEvent(WindowEvent{WindowEventKind::Char, 'x', 0, false});
    WindowEvent e;
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Char);
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::EraseBackground);
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Paint);
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Timer);
    // Two invalidations before a paint give one paint.
    PlatformInvalidate(false);
    // This second call merges with the first. The timer right after the single paint proves that
    // no second paint is waiting, and that no erase was sent, since neither call asked for one.
    PlatformInvalidate(false);
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Paint);
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Timer);
}

TEST_F(Headless, ExitTimeEndsTheRunWithStatusZero) {
    PlatformSetTimer(50);
    PlatformSetExitAfterMs(600000);  // ten minutes of clock
    // 600000 / 50 gives 12000 events, well above Drain's default limit of 1000. The larger limit
    // makes sure that the loop ends through the quit message.
    auto events = Drain(100000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.size(), 12000u);  // one timer message per 50 ms
    // The timer message that falls exactly on the exit time is still delivered before the quit.
    EXPECT_EQ(events.back().second, 600000u);
    EXPECT_EQ(lastQuit.a, 0);
}

// With the virtual clock nothing outside can wake the loop, so having no timer and no script would
// mean waiting for ever. The first request for an event must return the quit message instead.
TEST_F(Headless, WithoutTimerOrScriptTheRunEndsInsteadOfWaiting) {
    auto events = Drain();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(lastQuit.kind, WindowEventKind::Quit);
}

TEST_F(Headless, BoxesTakeScriptAnswersInOrderElseTheirDefault) {
    std::string error;
    // Answers are used up one by one: the first box takes YES (1), the second NO (2). The third
    // finds nothing due at time 0 and falls back to its default, leaving the 500 ms answer in
    // place.
    ASSERT_TRUE(HeadlessLoadScriptText("0 answer YES\n0 answer NO\n500 answer YES\n", &error));
    // Answers due now are used in file order; the one at 500 ms is not due yet.
    EXPECT_EQ(PlatformMessageBox("Save?", "Question", 2), 1);
    EXPECT_EQ(PlatformMessageBox("Really?", "Question", 2), 2);
    EXPECT_EQ(PlatformMessageBox("Again?", "Question", 2), 2);  // default No
    EXPECT_EQ(PlatformMessageBox("Note", "Warning", 1), 1);     // default OK
    // Moving the clock to 500 makes the remaining answer due, so the next box gives 1 although its
    // default is 2.
    HeadlessSetClock(500);
    EXPECT_EQ(PlatformMessageBox("Later?", "Question", 2), 1);
    const auto& log = HeadlessBoxLog();
    // Boxes answered by default are logged as well as scripted ones. The log is in call order, so
    // index 2 is the third box.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2].text, "Again?");
    EXPECT_EQ(log[2].answer, 2);
    EXPECT_EQ(log[3].caption, "Warning");
    // An answer already used by a box is not delivered again by the event loop.
    PlatformSetTimer(50);
    WindowEvent e;
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::Timer);
    // The script is used up by now, so this box gets its default.
    EXPECT_EQ(PlatformMessageBox("After", "Question", 2), 2);
}

TEST_F(Headless, EventsFileLinesCarryClockGameTimeAndVisibleEscapes) {
    fs::path folder = MakeTempFolder("events");
    ASSERT_TRUE(PlatformSetEventsFile((folder / "events.txt").string()));
    HeadlessSetClock(1250);
    // No game time source is set yet, so this line must come out without a t= field, while the
    // later ones carry t=37. The newline in the text is written as \n, which keeps one event on
    // one line.
    PlatformMessageBox("System Error  41\nCannot open GRAPHICS.DAT", "Error", 0);
    PlatformSetGameTimeSource([]() -> int64_t { return 37; });
    // The text holds quotes and backslashes, which must both be escaped in the file so that the
    // end of a quoted field stays unambiguous.
    PlatformNoteFatalStop("SystemError", 41, "a \"quoted\" C:\\path");
    static const uint8_t wave[4] = {'R', 'I', 'F', 'F'};
    PlatformPlayWave(wave, sizeof wave);
    PlatformNoteFileCreated("logs\\Record000.log");
    // The file is closed before it is read back, so that no line is still held in a buffer.
    PlatformCloseEventsFile();
    // The fatal stop is remembered apart from the events file and can still be asked for after the
    // file is closed.
    EXPECT_TRUE(PlatformFatalStopSeen());
    EXPECT_EQ(ReadAll(folder / "events.txt"),
              "1250 box caption=\"Error\" text=\"System Error  41\\nCannot open GRAPHICS.DAT\" "
              "answer=OK default\n"
              "1250 t=37 SystemError code=41 text=\"a \\\"quoted\\\" C:\\\\path\"\n"
              "1250 t=37 sound size=4\n"
              "1250 t=37 file \"logs\\\\Record000.log\"\n");
    fs::remove_all(folder);
}

TEST_F(Headless, GreyedMenuItemsAreNotDelivered) {
    PlatformSetMenuBar({{"Misc", 40007, {{"&Quick Play", 40017}, {"-", 0}, {"&KX Rules", 40016}}}});
    // Static because the hook is a lambda without captures and could not reach a local variable.
    // The separate assignment below sets it back to 0 when the test is repeated in one process.
    static int opened = 0;
    opened = 0;
    // The hook runs before the item's state is looked at, as opening a real popup would. For 40017
    // it greys the item just in time, so that command is dropped and the first event delivered is
    // 40016.
    PlatformSetMenuPopupHook([](int32_t button) {
        ++opened;
        EXPECT_EQ(button, 40007);
        PlatformEnableMenuItem(40017, false);
    });
    std::string error;
    ASSERT_TRUE(HeadlessLoadScriptText("0 menu 40017\n0 menu 40016\n0 menu 1\n", &error));
    WindowEvent e;
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.kind, WindowEventKind::MenuCommand);
    EXPECT_EQ(e.a, 40016);
    // An identifier that no popup holds (an accelerator's command) goes through as it is.
    ASSERT_TRUE(PlatformNextEvent(&e));
    EXPECT_EQ(e.a, 1);
    // The hook ran for 40017 and 40016, which sit in the popup of button 40007, but not for 1,
    // which belongs to no popup.
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(PlatformMenuItemEnabled(40017));
    // Asking about an unknown identifier is allowed and gives false.
    EXPECT_FALSE(PlatformMenuItemChecked(99999));
}

TEST_F(Headless, FramesAreWrittenAsPngWithTheWindowPicture) {
    fs::path folder = MakeTempFolder("frames");
    // Pixels are 15-bit with five bits per colour: red, green, blue and white. A full five-bit
    // value of 31 must come out as 255 in the PNG.
    const uint16_t pixels[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
    PlatformBlit(pixels, 2, 238, 292, 2, 2);  // the bottom-right corner
    // The first blit ends exactly at the last pixel, (239, 293). Of this one just the top-left red
    // pixel lies inside the 240 by 294 window, and it replaces the white one there.
    PlatformBlit(pixels, 2, 239, 293, 2, 2);  // partly outside: clipped, not written outside
    PlatformSetFramesFolder(folder.string());
    std::string path = PlatformSnapshot("../../x");
    EXPECT_EQ(path, (folder / "x.png").string());  // the name cannot leave the folder
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The simplified libpng interface needs a zeroed structure with its version set before reading
    // begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_stdio(&image, file));
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 294u);
    // The format must be chosen after the header is read and before the buffer is sized, because
    // PNG_IMAGE_SIZE depends on it. Here it gives 240 * 294 * 3 = 211680 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    std::fclose(file);
    // Rows are packed without padding, three bytes to a pixel. For (239, 293) the index is (293 *
    // 240 + 239) * 3 = 211677, the last pixel in the buffer.
    auto at = [&](int x, int y) {
        size_t i = (static_cast<size_t>(y) * 240 + x) * 3;
        return std::tuple<int, int, int>(rgb[i], rgb[i + 1], rgb[i + 2]);
    };
    EXPECT_EQ(at(238, 292), std::make_tuple(255, 0, 0));
    EXPECT_EQ(at(239, 292), std::make_tuple(0, 255, 0));
    EXPECT_EQ(at(238, 293), std::make_tuple(0, 0, 255));
    EXPECT_EQ(at(239, 293), std::make_tuple(255, 0, 0));  // the clipped second blit
    EXPECT_EQ(at(0, 0), std::make_tuple(0, 0, 0));
    EXPECT_FALSE(PlatformSnapshot("").empty());  // a numbered name
    fs::remove_all(folder);
}

TEST_F(Headless, StatusLineTextIsDrawnOpaque) {
    // Lays down a colour that is neither text nor background, so any pixel the text leaves
    // untouched can be recognised.
    PlatformFillRect(0, 250, 60, 8, 0x1234);
    PlatformDrawText(0, 250, " 12, 34", 0x7C00, 0x7FFF);
    int w = 0, h = 0;
    const auto& frame = PlatformFramePixels(&w, &h);
    bool red = false;
    // The seven characters, the leading space included, cover 42 pixels at 6 each. Every pixel of
    // that 42 by 8 area must be text or background colour, with none of the fill showing through.
    for (int x = 0; x < 42; ++x) {
        for (int y = 250; y < 258; ++y) {
            uint16_t p = frame[static_cast<size_t>(y) * w + x];
            EXPECT_TRUE(p == 0x7C00 || p == 0x7FFF) << x << "," << y;
            red = red || p == 0x7C00;
        }
    }
    // Without this check an empty white box would pass the loop.
    EXPECT_TRUE(red);
    // Column 50 is inside the 60-pixel fill but past the text's 42, so the fill must still be
    // there: the background ends with the text.
    EXPECT_EQ(frame[static_cast<size_t>(250) * w + 50], 0x1234);  // beyond the text
}

// Among names that differ only in case (none exact) the smallest in byte order is taken,
// whatever order the folder lists them in.
TEST(PlatformFiles, CaseBlindMatchTakesTheSmallestName) {
    fs::path folder = MakeTempFolder("case");
    // These names are separate files just on a file system that tells case apart. The test depends
    // on that.
    for (const char* name : {"Graphics.dat", "graphics.DAT", "GRAPHICS.dat", "GRAPHICS.DAT",
                             "gRAPHICS.DAT", "Graphics.Dat", "GraphicS.dat"})
        std::ofstream(folder / name) << name;
    std::string program = folder.string();
    // The platform calls take paths with backslashes, so the host folder is rewritten before names
    // are added to it.
    for (char& c : program) {
        if (c == '/') c = '\\';
    }
    // No file is spelled exactly "graphics.dat", so the byte order decides. Capitals sort before
    // small letters, which puts GRAPHICS.DAT ahead of GRAPHICS.dat and the rest.
    EXPECT_EQ(PlatformHostPath(program + "\\graphics.dat"), (folder / "GRAPHICS.DAT").string());
    // An exact match still wins.
    EXPECT_EQ(PlatformHostPath(program + "\\Graphics.Dat"), (folder / "Graphics.Dat").string());
}

TEST(PlatformFiles, FindsFilesRegardlessOfCaseAndReportsCreation) {
    fs::path folder = MakeTempFolder("files");
    fs::create_directories(folder / "Data");
    { std::ofstream(folder / "Data" / "GRAPHICS.DAT") << "g"; }
    std::string program = folder.string();
    for (char& c : program) {
        if (c == '/') c = '\\';
    }
    // Case is ignored in folder names as well as in the file name: data finds Data.
    EXPECT_EQ(PlatformHostPath(program + "\\data\\graphics.dat"),
              (folder / "Data" / "GRAPHICS.DAT").string());
    // A missing file keeps its given name in the matching folder.
    EXPECT_EQ(PlatformHostPath(program + "\\DATA\\New.sav"),
              (folder / "Data" / "New.sav").string());
    EXPECT_GT(PlatformLastWriteTime(program + "\\data\\Graphics.dat"), 116444736000000000ULL);
    // A missing file is reported as time 0 and not as an error.
    EXPECT_EQ(PlatformLastWriteTime(program + "\\data\\none.dat"), 0u);

    // The events file must be open before the files below are made, or their creation would not be
    // recorded.
    ASSERT_TRUE(PlatformSetEventsFile((folder / "events.txt").string()));
    FILE* made = PlatformOpenFile(program + "\\DATA\\new.sav", "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    // The file exists by now, so opening it to append must not be noted as a second creation.
    // Neither must the failed read of missing.dat below.
    FILE* again = PlatformOpenFile(program + "\\DATA\\new.sav", "ab");
    ASSERT_NE(again, nullptr);
    std::fclose(again);
    EXPECT_EQ(PlatformOpenFile(program + "\\data\\missing.dat", "rb"), nullptr);
    PlatformCloseEventsFile();
    std::string events = ReadAll(folder / "events.txt");
    EXPECT_NE(events.find("file "), std::string::npos);
    // The first and the last match are at the same place, so there is exactly one "file " entry.
    EXPECT_EQ(events.find("file "), events.rfind("file "));  // once, for the creation only

    // Renaming onto an existing file is refused, and the target is matched without regard to case:
    // data\graphics.dat counts as the existing GRAPHICS.DAT. The source survives, which the next
    // rename relies on.
    EXPECT_FALSE(PlatformRenameFile(program + "\\data\\new.sav", program + "\\data\\graphics.dat"));
    EXPECT_TRUE(PlatformRenameFile(program + "\\data\\new.sav", program + "\\data\\old.sav"));
    // The file was named old.sav, so deleting it as OLD.SAV shows that deletion ignores case too.
    EXPECT_TRUE(PlatformDeleteFile(program + "\\data\\OLD.SAV"));
    EXPECT_FALSE(fs::exists(folder / "Data" / "old.sav"));

    std::string own = PlatformProgramFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), '\\');  // absolute
    // The trailing separator lets callers append a file name directly.
    EXPECT_EQ(own.back(), '\\');
    fs::remove_all(folder);
}

TEST(PlatformInstance, SecondStartFindsTheFirstAndAsksItForward) {
    fs::path folder = MakeTempFolder("lock");
    // This test does not use the fixture, so it has to reset, start and stop the backend itself.
    HeadlessReset();
    ASSERT_TRUE(PlatformStart(PlatformBackend::Headless));
    ASSERT_EQ(PlatformAcquireInstanceLock("QVFWINCE2002", folder.string()),
              InstanceLockResult::Acquired);
    // A real second process is needed to stand for a second start, as the lock is meant to work
    // between processes.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning from here would let it carry on with the
    // remaining tests and run the parent's exit handlers. Its exit status carries the result of
    // both calls back.
    if (child == 0) {
        // The second start: the lock is taken, so it signals the first and ends.
        InstanceLockResult r = PlatformAcquireInstanceLock("QVFWINCE2002", folder.string());
        bool signalled = PlatformSignalRunningInstance("QVFWINCE2002", folder.string());
        ::_exit(r == InstanceLockResult::AlreadyRunning && signalled ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child first makes sure that its signal has been sent before the parent asks
    // for an event.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    WindowEvent e;
    ASSERT_TRUE(PlatformNextEvent(&e));
    // The second start's signal reaches the first one as an ordinary event in its loop.
    EXPECT_EQ(e.kind, WindowEventKind::RaiseRequest);
    PlatformReleaseInstanceLock();
    // Released: the next start gets the lock.
    EXPECT_EQ(PlatformAcquireInstanceLock("QVFWINCE2002", folder.string()),
              InstanceLockResult::Acquired);
    PlatformReleaseInstanceLock();
    // A lock folder that does not exist gives Failed, which is kept distinct from AlreadyRunning
    // so that a caller does not mistake it for another running instance.
    EXPECT_EQ(PlatformAcquireInstanceLock("x", (folder / "missing").string()),
              InstanceLockResult::Failed);
    PlatformStop();
    fs::remove_all(folder);
}
