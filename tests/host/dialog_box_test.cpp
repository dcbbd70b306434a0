// The game dialog box: splitting of long texts, where the message lines go, the choice by a
// tap or by Enter, the pressed-button animation and what it restores.
#include "host/dialog_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/commands.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "host/config.h"
#include "host/dispatcher.h"
#include "host/front_end.h"
#include "host/presentation.h"
#include "render/game_memory.h"
#include "render/graphics_file.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/screen.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "tests/support/runtime_fixture.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

// The test caller borrows a code that nothing in these tests binds.
constexpr RoutineCode kCallerCode = kPerformActionRoutine;

// These globals carry the request into DialogCaller and its outcome back out, since the routine
// engine re-enters the caller as a plain function with no locals kept between runs.
int callerButtons = 0;
int callerStyle = 0;
int callerState = 0;
int16_t callerResult = 0;
bool callerDone = false;

// Runs in two passes. The first records state 1 and calls the waiting routine; when that routine
// returns, the engine enters this function again, and the second pass reads the result and leaves
// the stack.
void DialogCaller(const FrameWord*) {
    if (callerState == 0) {
        // The state has to change before the function ends, otherwise the next entry would open a
        // second wait instead of reading the result.
        callerState = 1;
        CallRoutine4(kWaitForDialogChoiceRoutine, callerButtons, callerStyle, 0, 0);
        return;
    }
    // The result is copied before this routine returns itself, so that the test can read it after
    // the stack has emptied.
    callerResult = ResultShort();
    callerDone = true;
    callerState = 0;
    ReturnFromRoutine();
}

// One clickable rectangle with the command it gives; WriteZones turns it into the little-endian
// record that the game's zone lists use.
struct Zone {
    uint16_t command;
    int16_t xMin, xEnd, yMin, yEnd;
};

// Overwrites zone list number entry in place. The number is 4 * style + buttons - 1, so the list
// for four buttons in style 1 is 4 + 4 - 1 = 7. Commands count up from 210, and button 1 comes
// first.
void WriteZones(int entry, const std::vector<Zone>& zones) {
    uint8_t* p = const_cast<uint8_t*>(d.DialogZoneLists[entry]);
    for (const Zone& z : zones) {
        WriteLE16(p, z.command);
        WriteLE16(p + 2, static_cast<uint16_t>(z.xMin));
        WriteLE16(p + 4, static_cast<uint16_t>(z.xEnd));
        WriteLE16(p + 6, static_cast<uint16_t>(z.yMin));
        WriteLE16(p + 8, static_cast<uint16_t>(z.yEnd));
        WriteLE16(p + 10, 3);
        p += kMouseZoneBytes;
    }
    // An all-zero record follows the last zone, so the list needs room for one record more than
    // zones.size().
    std::memset(p, 0, kMouseZoneBytes);
}

// Gives the dialog routines a view to draw in, memory to allocate from and a caller routine to
// return to. Tests drive the box by hand, one VBL at a time.
class DialogBoxTest : public GameRoutinesTest {
  protected:
    void SetUp() override {
        GameRoutinesTest::SetUp();
        BindRoutine(kCallerCode, DialogCaller);
        // The view has rows of 112 bytes, which is 224 pixels at 4 bits each, so 15232 bytes make
        // 15232 / 112 = 136 rows.
        view.assign(15232, 0);
        d.ViewportBuffer = view.data();
        arena.assign(64000, 0);
        InitGameMemory(arena.data(), static_cast<int32_t>(arena.size()));
        callerState = 0;
        callerDone = false;
        callerResult = 0;
        // The lists the dialog must put back.
        d.PrimaryZoneList = d.Item561 + 1740;
        // The four pointers get different offsets, so a list put back into the wrong variable
        // shows up in the comparison as well as one that is not put back.
        d.SecondaryZoneList = d.Item561 + 1632;
        d.PrimaryKeyList = d.Item561 + 536;
        d.SecondaryKeyList = d.Item561 + 508;
    }
    void TearDown() override {
        ClearKeyMappings();
        // The globals let go of the view and the arena here, because both vectors are freed with
        // the fixture after this method.
        d.ViewportBuffer = nullptr;
        gameMemory = GameMemory{};
        RuntimeTest::TearDown();
    }

    // Plays one vertical blank. The counter goes up before the work item is drained, so the
    // routine that the drain runs already sees the new count.
    void Vbl() {
        ++VBLCount;
        QueueWorkItem(WI_VBL);
        DrainWorkItems();
    }

    // Starts the caller with callerState at 0 and lets three VBLs pass, so the box is waiting for
    // input when the test goes on. A test that opens a second box must reset callerState and
    // callerDone first.
    void StartWaiting(int buttons, int style) {
        callerButtons = buttons;
        callerStyle = style;
        StartRoutine(kCallerCode);
        DrainWorkItems();
        for (int i = 0; i < 3; ++i) Vbl();
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_FALSE(callerDone);
    }

    // Queues a press and its release without running anything; the VBLs that follow let the dialog
    // see them. The 2 is the left button.
    void Tap(int x, int y) {
        QueueClick(x, y, 2);
        QueueButtonRelease();
    }

    std::vector<uint8_t> view;
    std::vector<uint8_t> arena;
};

// The limit lies between 29 and 30 characters: 29 stay unsplit, while 16 + 1 + 13 = 30 are split.
// The last case has 34 characters, so the middle is 17; the blank at index 13 is passed over and
// the one at index 20 divides the lines.
TEST(SplitLongLine, SplitsAtTheFirstBlankAfterTheMiddle) {
    struct Case {
        std::string text;
        bool split;
        std::string line1, line2;
    };
    const Case cases[] = {
        {std::string(29, 'A'), false, "", ""},
        {std::string(16, 'A') + " " + std::string(13, 'B'), true, std::string(16, 'A'),
         std::string(13, 'B')},
        // A blank before the middle does not count: the whole text stays on line 1.
        {"AAAA " + std::string(25, 'B'), true, "AAAA " + std::string(25, 'B'), ""},
        {"THE GAME FILE CANNOT BE FOUND HERE", true, "THE GAME FILE CANNOT", "BE FOUND HERE"},
    };
    for (const Case& c : cases) {
        // Both buffers start as empty strings, so the unsplit case also checks that a false result
        // leaves no text in them.
        char line1[kDialogLineBufferBytes] = "";
        char line2[kDialogLineBufferBytes] = "";
        EXPECT_EQ(SplitLongLine(c.text.c_str(), line1, line2), c.split) << c.text;
        EXPECT_EQ(std::string(line1), c.line1) << c.text;
        EXPECT_EQ(std::string(line2), c.line2) << c.text;
    }
}

TEST(SplitLongLine, OverlongTextStaysInsideTheLineBuffers) {
    char buffers[3][kDialogLineBufferBytes];
    std::memset(buffers, 0x55, sizeof buffers);
    std::string text = std::string(40, 'A') + " " + std::string(60, 'B');
    ASSERT_TRUE(SplitLongLine(text.c_str(), buffers[0], buffers[1]));
    EXPECT_EQ(std::string(buffers[0]), std::string(40, 'A'));
    EXPECT_EQ(std::string(buffers[1]), std::string(14, 'B'));  // cut at 55 characters
    for (uint8_t b : std::vector<uint8_t>(buffers[2], buffers[2] + kDialogLineBufferBytes))
        EXPECT_EQ(b, 0x55);
}

// The area may be larger than the lines it has to cover, hence the inequalities, but it must be
// clipped to the screen.
TEST(DialogFrameArea, CoversEveryFrameLineAndStaysOnTheScreen) {
    DialogFrameArea area{};
    ASSERT_TRUE(DialogFrameAreaOf(100, 140, 50, 60, &area));
    // R = (97, 143, 47, 64); the lines reach x 95..146 and y 47..66.
    EXPECT_LE(area.x1, 95);
    EXPECT_GE(area.x2, 146);
    EXPECT_LE(area.y1, 47);
    EXPECT_GE(area.y2, 66);
    // The first rectangle's lines reach 5 pixels to the left and 6 below. Here that would give x
    // -5 and y 205, so both sides are clipped, to 0 and 199.
    ASSERT_TRUE(DialogFrameAreaOf(0, 30, 190, 199, &area));
    EXPECT_EQ(area.x1, 0);
    EXPECT_EQ(area.y2, 199);
    // A rectangle entirely beyond the right edge has nothing left after clipping and is reported
    // by false.
    EXPECT_FALSE(DialogFrameAreaOf(400, 420, 10, 20, &area));
}

TEST_F(DialogBoxTest, MessageLinesStartAt29AndMoveUpForASplitFirstText) {
    // Shows one box of style 1 with a single button and runs it until the routine stack is empty.
    // The texts are passed as raw pointers, so they must stay alive until then.
    auto runBox = [&](const char* text1, const char* text2) {
        // The view is wiped between boxes, as cells left by the previous one would satisfy the
        // probes.
        std::fill(view.begin(), view.end(), 0);
        static const char* label = "OK";
        CallRoutine9(kShowDialogBoxRoutine, reinterpret_cast<FrameWord>(text1),
                     reinterpret_cast<FrameWord>(text2), reinterpret_cast<FrameWord>(label), 0, 0,
                     0, 1, 0, 0);
        DrainWorkItems();
        // The loop is bounded so that a box which never finishes fails the assertion below instead
        // of hanging the test.
        for (int i = 0; i < 5 && RoutineStackDepth() > 0; ++i) Vbl();
        ASSERT_EQ(RoutineStackDepth(), 0);
    };
    // Without a font the painted cells show their background colour 5, rows y - 4 .. y + 1.
    runBox(nullptr, "AB");
    // A line at y 29 paints rows 25 to 30, so rows 25 and 30 are its ends and row 24 must stay
    // untouched.
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 110, 25), 5);
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 110, 30), 5);
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 110, 24), 0);
    runBox("CD", "AB");
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 110, 25), 5);  // text1
    // The second text stands 8 rows below the first: 29 + 8 = 37, which paints rows 33 to 38 and
    // leaves row 32 between the lines free.
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 110, 33), 5);  // text2 at 37
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 110, 32), 0);
    // These 30 characters are just long enough to be split. The second half keeps the usual y 29
    // and the first half moves up by 8 to y 21.
    std::string longText = std::string(16, 'A') + " " + std::string(13, 'B');
    runBox(longText.c_str(), nullptr);
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 113, 17), 5);  // line 1 at 21
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 113, 25), 5);  // line 2 at 29
    EXPECT_EQ(DisplayMode, kDisplayModeDialogOverScreen);
    // "V2.0" at x 192, y 7: the four cells (background colour 1) end at x 214, inside the
    // 224-pixel picture.
    for (int glyph = 0; glyph < 4; ++glyph)
        for (int x = 192 + 6 * glyph; x < 197 + 6 * glyph; ++x)
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, x, 5), 1) << "glyph " << glyph << " x " << x;
    // The last cell starts at 192 + 18 = 210 and paints five columns, so x 215 is the first one
    // that must stay empty.
    EXPECT_EQ(GetPlanarPixel(view.data(), 112, 215, 5), 0);
}

TEST_F(DialogBoxTest, TapChoosesAButtonAnimatesItFor10VBLsAndRestoresEverything) {
    const std::vector<Zone> zones = {{210, 2, 50, 100, 112},
                                     {211, 99, 139, 100, 112},
                                     {212, 60, 100, 150, 162},
                                     {213, 160, 200, 150, 162}};
    // Entry 7 belongs to four buttons in style 1, the box that StartWaiting opens below.
    WriteZones(7, zones);
    const uint8_t* lists[4] = {d.PrimaryZoneList, d.SecondaryZoneList, d.PrimaryKeyList,
                               d.SecondaryKeyList};
    std::mt19937 random(7);
    uint8_t* screen = GetScreenBitmap();
    // Random pixels make an incomplete restore visible, which a blank screen could hide. The fixed
    // seed keeps a failure repeatable.
    for (int i = 0; i < kScreenBytes; ++i) screen[i] = static_cast<uint8_t>(random());
    // The second round runs on the state the first one left, so anything the first box failed to
    // put back would disturb it.
    for (int button : {2, 1}) {
        callerState = 0;
        callerDone = false;
        StartWaiting(4, 1);
        // The snapshot is taken while the dialog already waits, so a difference from it can come
        // only from the choice that follows.
        std::vector<uint8_t> before(screen, screen + kScreenBytes);
        const Zone& z = zones[button - 1];
        Tap(z.xMin + 1, z.yMin + 1);
        int changedVBLs = 0;
        for (int i = 0; i < 40 && !callerDone; ++i) {
            Vbl();
            // The VBL on which the caller finishes is left out of the count, because by then the
            // button must be back in its unpressed look.
            if (!callerDone && std::memcmp(screen, before.data(), kScreenBytes) != 0) ++changedVBLs;
        }
        ASSERT_TRUE(callerDone);
        // The result is the button's number counted from 1, not the command in its zone: command
        // 211 gives 2.
        EXPECT_EQ(callerResult, button);
        EXPECT_EQ(changedVBLs, 10);
        EXPECT_EQ(std::memcmp(screen, before.data(), kScreenBytes), 0) << "button " << button;
        EXPECT_EQ(d.PrimaryZoneList, lists[0]);
        EXPECT_EQ(d.SecondaryZoneList, lists[1]);
        EXPECT_EQ(d.PrimaryKeyList, lists[2]);
        EXPECT_EQ(d.SecondaryKeyList, lists[3]);
    }
}

// With one button Enter chooses it and other keys are thrown away. With two buttons the dialog
// leaves the ring alone, so the key is still there after the wait.
TEST_F(DialogBoxTest, EnterChoosesTheOnlyButtonAndStaysInTheRingWithMoreButtons) {
    AddKeyMapping(13, 13, 1, KM_KEY);
    AddKeyMapping('x', 'x', 1, KM_KEY);
    // Entries 0 and 1 are the lists of style 0 for one button and for two.
    WriteZones(0, {{210, 100, 140, 150, 160}});
    WriteZones(1, {{210, 100, 140, 100, 110}, {211, 100, 140, 150, 160}});

    StartWaiting(2, 0);
    HandleUIMessage(UIMessage{UIM_CHAR, 13, 0});
    for (int i = 0; i < 20; ++i) Vbl();
    EXPECT_FALSE(callerDone);
    EXPECT_TRUE(KeyPending());
    // The point (120, 155) lies in the second zone, x 100 to 140 and y 150 to 160, so the result
    // is 2.
    Tap(120, 155);
    for (int i = 0; i < 40 && !callerDone; ++i) Vbl();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 2);
    while (KeyPending()) TakeKey();

    // The ring was emptied just above, since the Enter left in it would choose the single button
    // of the next box at once.
    callerState = 0;
    callerDone = false;
    StartWaiting(1, 0);
    HandleUIMessage(UIMessage{UIM_CHAR, 'x', 0});
    for (int i = 0; i < 5; ++i) Vbl();
    EXPECT_FALSE(callerDone);
    EXPECT_FALSE(KeyPending());  // another key is taken and dropped
    HandleUIMessage(UIMessage{UIM_CHAR, 13, 0});
    for (int i = 0; i < 40 && !callerDone; ++i) Vbl();
    ASSERT_TRUE(callerDone);
    EXPECT_EQ(callerResult, 1);
}

}  // namespace

// The sample graphics file's dialog picture and its layout rectangles give each number of
// buttons its own look: one wide button below, two wide buttons, a wide button above two
// halves, four halves; the message area stays plain.
TEST_F(DialogBoxTest, SampleDialogPictureShowsEachButtonLayout) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    // The picture is a copy that this test owns, because graphicsIndex.item0 needs a writable
    // pointer and refers to it for as long as boxes are drawn.
    Bytes picture = items[0].bytes;
    uint8_t* savedItem0 = graphicsIndex.item0;
    graphicsIndex.item0 = picture.data();
    const Bytes& layout = items[561].bytes;
    // Converts the layout rectangles from the file's big-endian words to the little-endian words
    // the game reads. The bound adds 8 bytes so that the four words of the last rectangle are
    // included.
    for (int at = kDialogOneButtonRect; at < kDialogFourButtonRect + 8; at += 2)
        WriteLE16(const_cast<uint8_t*>(d.Item561) + at, ReadBE16(&layout[static_cast<size_t>(at)]));
    constexpr int kPanel = 4, kFace = 5, kFrame = 8;
    // Probes above the labels' rows: the left, middle and right of each row, and the two
    // columns where half buttons have their inner edges.
    struct Row {
        int left, middle, right, innerEdges;
    };
    struct Layout {
        int buttons;
        Row upper, lower;
    };
    // With three buttons the upper row shows button face at all probes, being one wide button. The
    // lower row has plain panel at x 112, between the halves, and frame colour at their inner
    // edges.
    const Layout layouts[] = {
        {1, {kPanel, kPanel, kPanel, kPanel}, {kFace, kFace, kFace, kFace}},
        {2, {kFace, kFace, kFace, kFace}, {kFace, kFace, kFace, kFace}},
        {3, {kFace, kFace, kFace, kFace}, {kFace, kPanel, kFace, kFrame}},
        {4, {kFace, kPanel, kFace, kFrame}, {kFace, kPanel, kFace, kFrame}},
    };
    static const char* const labels[4] = {"A", "B", "C", "D"};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::to_string(l.buttons) + " buttons");
        std::fill(view.begin(), view.end(), 0);
        FrameWord label[4] = {};
        // Labels not set stay 0. No button count is passed, so the number of labels present
        // decides which layout is drawn.
        for (int k = 0; k < l.buttons; ++k) label[k] = reinterpret_cast<FrameWord>(labels[k]);
        CallRoutine9(kShowDialogBoxRoutine, 0, 0, label[0], label[1], label[2], label[3], 1, 0, 0);
        DrainWorkItems();
        for (int i = 0; i < 5 && RoutineStackDepth() > 0; ++i) Vbl();
        ASSERT_EQ(RoutineStackDepth(), 0);
        for (int row = 0; row < 2; ++row) {
            const Row& want = row == 0 ? l.upper : l.lower;
            const int y = row == 0 ? 70 : 107;
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, 30, y), want.left) << y;
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, 112, y), want.middle) << y;
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, 190, y), want.right) << y;
            // The inner edges lie 9 pixels to either side of the centre: 112 - 9 = 103 and 112 + 9
            // = 121.
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, 103, y), want.innerEdges) << y;
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, 121, y), want.innerEdges) << y;
        }
        for (int y : {20, 55, 64, 90, 100})
            EXPECT_EQ(GetPlanarPixel(view.data(), 112, 60, y), kPanel) << y;
        EXPECT_EQ(GetPlanarPixel(view.data(), 112, 0, 60), kFrame);
    }
    // The picture is freed when the test ends, so the global index must not keep pointing at it.
    graphicsIndex.item0 = savedItem0;
}

// Each zone of the sample's dialog zone lists lies on its button where the box is shown: a box
// of style 1 (the front end's) is drawn onto the screen at once, one of style 0 (the game's,
// the save and its choice of game file) goes into the view, which the play screen shows at its
// place (x 0, y 33).
TEST_F(DialogBoxTest, SampleDialogZonesLieOnTheButtonsWhereEachStyleShowsTheBox) {
    std::vector<GraphicsItemPlan> items = MakeSampleGraphicsItems();
    Bytes picture = items[0].bytes;
    uint8_t* savedItem0 = graphicsIndex.item0;
    graphicsIndex.item0 = picture.data();
    const Bytes& tables = items[561].bytes;
    for (int at = kDialogOneButtonRect; at < kDialogFourButtonRect + 8; at += 2)
        WriteLE16(const_cast<uint8_t*>(d.Item561) + at, ReadBE16(&tables[static_cast<size_t>(at)]));
    // Byte offsets of the lists in item 561, indexed by 4 * style + buttons - 1. The gaps show one
    // closing record per list: for four buttons in style 0 it is 228 - 168 = 60 bytes, or five
    // records of 12.
    const int lists[8] = {312, 276, 228, 168, 144, 108, 60, 0};
    constexpr int kFace = 5;
    static const char* const labels[4] = {"A", "B", "C", "D"};
    for (int style = 0; style < 2; ++style)
        for (int buttons = 1; buttons <= 4; ++buttons) {
            SCOPED_TRACE("style " + std::to_string(style) + ", " + std::to_string(buttons) +
                         " buttons");
            std::vector<Zone> zones;
            for (int k = 0; k < buttons; ++k) {
                // Example: style 1 with three buttons takes lists[6] = 60, so its third zone
                // starts at 60 + 24 = 84.
                const size_t at = static_cast<size_t>(lists[4 * style + buttons - 1] + 12 * k);
                zones.push_back({ReadBE16(&tables[at]),
                                 static_cast<int16_t>(ReadBE16(&tables[at + 2])),
                                 static_cast<int16_t>(ReadBE16(&tables[at + 4])),
                                 static_cast<int16_t>(ReadBE16(&tables[at + 6])),
                                 static_cast<int16_t>(ReadBE16(&tables[at + 8]))});
            }
            // Button pixels from the previous box would let a misplaced zone pass, so the screen
            // starts blank for each combination.
            std::memset(GetScreenBitmap(), 0, kScreenBytes);
            FrameWord label[4] = {};
            for (int k = 0; k < buttons; ++k) label[k] = reinterpret_cast<FrameWord>(labels[k]);
            CallRoutine9(kShowDialogBoxRoutine, 0, 0, label[0], label[1], label[2], label[3], style,
                         0, 0);
            DrainWorkItems();
            // A box of style 0 needs these VBLs to get from the view to the screen, where both
            // styles are probed.
            for (int i = 0; i < 5 && RoutineStackDepth() > 0; ++i) Vbl();
            ASSERT_EQ(RoutineStackDepth(), 0);
            for (int k = 0; k < buttons; ++k) {
                const Zone& z = zones[static_cast<size_t>(k)];
                EXPECT_EQ(z.command, 210 + k);
                // The row above the label, from one end of the zone to the other.
                int off = 0;
                // The probe keeps 2 pixels away from the zone's ends and top, clear of the
                // button's edge lines. Misses are counted so that a shifted zone gives one
                // failure, not one per pixel.
                for (int x = z.xMin + 2; x <= z.xEnd - 2; ++x)
                    if (GetPlanarPixel(GetScreenBitmap(), kScreenRowBytes, x, z.yMin + 2) != kFace)
                        ++off;
                EXPECT_EQ(off, 0) << "button " << k + 1 << " at x " << z.xMin << "-" << z.xEnd;
            }
        }
    graphicsIndex.item0 = savedItem0;
}
