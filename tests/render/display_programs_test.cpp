/*
 * Checks the stack machine that draws the view: programs are blocks of 16-bit words, where a word
 * below 60000 calls another word of the block, 60000 returns and higher words are operations on a
 * shared data stack. The first tests never run the engine; they walk the built-in programs over a
 * table of stack effects to prove that each path stays inside and ends at the expected depth. The
 * other tests run programs through two fixtures, one with hand-made bitmaps and cells whose values
 * reveal their origin, one with the sample graphics file loaded. Both point the global game state
 * at memory owned by the test and must detach it in teardown. Results are read from the global
 * data stack, the view's pixels and the message boxes shown since the last mark.
 */
#include "render/display_programs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "game/game_state.h"
#include "render/extra_graphics.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"
#include "tests/render/render_fixture.h"
#include "tools/extra_graphics_writer.h"
#include "tools/sample_extra_graphics.h"
#include "tools/sample_graphics/sample_graphics.h"

namespace {

// How each operation the built-in programs use moves the data stack: values popped, values
// pushed, inline operand words.
struct Effect {
    int pops;
    int pushes;
    int operands;
};

// The table is written by hand, apart from the engine, so the walk compares two independent
// descriptions. An operation missing here fails the walk as soon as a built-in program uses it, so
// a program that starts using a new operation needs an entry too.
std::map<uint16_t, Effect> BuiltInEffects() {
    std::map<uint16_t, Effect> e;
    // Both ends of the range are included, and each operation in it takes nothing and leaves one
    // value. Gaps between the ranges are deliberate holes, such as 60134 and 60138, which the
    // engine reports as unknown.
    auto constants = [&](int first, int last) {
        for (int op = first; op <= last; ++op) e[static_cast<uint16_t>(op)] = {0, 1, 0};
    };
    constants(60007, 60009);
    constants(60021, 60042);
    constants(60058, 60095);
    for (int op : {60131, 60132, 60133, 60135, 60136, 60137, 60139, 60140, 60141, 60142, 60143,
                   60144, 60145, 60146, 60147})
        e[static_cast<uint16_t>(op)] = {0, 1, 0};
    constants(60148, 60202);
    constants(60223, 60235);
    constants(60239, 60245);
    constants(60250, 60289);
    for (int op : {60291, 60293, 60294, 60295, 60296, 60297, 60298, 60301, 60363, 60013, 60236})
        e[static_cast<uint16_t>(op)] = {0, 1, 0};
    // Cell reads: x and y (two values), first object, kind data.
    for (int op = 60097; op <= 60113; ++op) e[static_cast<uint16_t>(op)] = {0, 2, 0};
    constants(60114, 60130);
    constants(60043, 60057);
    constants(60203, 60221);
    e[60015] = {1, 1, 0};
    e[60237] = {2, 1, 0};
    e[60011] = {1, 1, 0};
    e[60016] = {0, 1, 1};
    // The two conditional jumps take the tested value from the stack and 60249 takes none, but all
    // three are followed by one offset word. Without the operand count the walk would read that
    // offset as the next operation.
    e[60247] = {1, 0, 1};
    e[60248] = {1, 0, 1};
    e[60249] = {0, 0, 1};
    e[60001] = e[60010] = e[60017] = e[60018] = e[60019] = e[60020] = {2, 0, 0};
    e[60002] = e[60003] = {3, 0, 0};
    e[60004] = {2, 0, 0};
    e[60005] = {3, 0, 0};
    e[60006] = {5, 0, 0};
    e[60012] = {2, 0, 0};
    // The door operation takes four values and leaves one. That one value is why programs 90 to 98
    // are expected to end at depth 1.
    e[60096] = {4, 1, 0};
    e[60014] = {0, 0, 0};
    e[60238] = {0, 0, 0};
    e[60290] = {1, 0, 0};
    e[60292] = e[60300] = {8, 0, 0};
    e[60299] = {1, 1, 0};
    return e;
}

// Walks every path of a built-in program: jump targets inside the program, no value taken
// that the program did not push, and the data-stack depth at each 60000 that ends it.
void WalkProgram(int number, const DisplayProgram& program, const std::map<uint16_t, Effect>& fx,
                 std::set<int>* endDepths) {
    struct State {
        int pc;
        int depth;
    };
    // The walk keeps a worklist of places still to visit, starting at word 0 with an empty stack.
    // Depth counts only what the program itself pushed, not what already lay on the shared stack.
    std::vector<State> pending{{0, 0}};
    std::set<std::pair<int, int>> seen;
    while (!pending.empty()) {
        State s = pending.back();
        pending.pop_back();
        // A state is skipped only when both the word and the depth were seen before. The same word
        // reached with two different depths is walked twice, so an imbalance between two branches
        // that join again shows up at the end.
        if (!seen.insert({s.pc, s.depth}).second) continue;
        ASSERT_GE(s.pc, 0) << "program " << number;
        ASSERT_LT(s.pc, program.wordCount) << "program " << number << " runs past its end";
        const uint16_t w = program.words[s.pc];
        // The engine would accept a word below 60000 as a call, but this walk does not follow
        // calls, so a built-in program containing one is rejected here.
        ASSERT_GE(w, kDisplayReturn) << "program " << number << " calls word " << w;
        if (w == kDisplayReturn) {
            endDepths->insert(s.depth);
            continue;
        }
        auto it = fx.find(w);
        ASSERT_NE(it, fx.end()) << "program " << number << " uses " << w;
        const Effect& effect = it->second;
        const int depth = s.depth - effect.pops;
        ASSERT_GE(depth, 0) << "program " << number << " takes a value it did not push at word "
                            << s.pc;
        const int next = s.pc + 1 + effect.operands;
        // The operand must lie inside the block before the jump code below reads it. A next word
        // equal to the word count still passes here and fails as running past the end when that
        // state is taken from the list.
        ASSERT_LE(next, program.wordCount) << "program " << number;
        if (w >= 60247 && w <= 60249) {
            // The offset is signed and counts from the word after the operand. A jump at word 5
            // with offset -3 has its next word at 7 and so lands on word 4.
            const int target = next + static_cast<int16_t>(program.words[s.pc + 1]);
            ASSERT_GE(target, 0) << "program " << number;
            ASSERT_LT(target, program.wordCount) << "program " << number << " jumps outside";
            pending.push_back({target, depth});
            // A conditional jump can also fall through, so both ways are queued with the tested
            // value already taken off. 60249 always jumps, and the words behind it are visited
            // only if some other path reaches them.
            if (w != 60249) pending.push_back({next, depth});
        } else {
            pending.push_back({next, depth + effect.pushes});
        }
    }
}

TEST(BuiltInDisplayPrograms, EveryPathStaysInsideAndKeepsTheStackBalanced) {
    const std::map<uint16_t, Effect> fx = BuiltInEffects();
    for (int n = 0; n < kBuiltInProgramCount; ++n) {
        const DisplayProgram& program = BuiltInDisplayPrograms[n];
        ASSERT_GT(program.wordCount, 0);
        EXPECT_EQ(program.words[program.wordCount - 1], kDisplayReturn) << "program " << n;
        std::set<int> depths;
        WalkProgram(n, program, fx, &depths);
        // A fatal assertion inside WalkProgram leaves only that function, so the test has to look
        // for the failure itself. Otherwise it would compare an incomplete set of depths and
        // report a second, misleading error.
        if (HasFatalFailure()) return;
        // The wall straight ahead leaves 1023 on its see-through path; a door seen face on
        // leaves the 0 of its door operation.
        std::set<int> expected{0};
        // Program 13 must show both depths, one for each side of its see-through test. The
        // comparison below is exact, so a path that disappears fails just like one that leaves an
        // extra value.
        if (n == 13) expected = {0, 1};
        if (n >= 90 && n <= 98) expected = {1};
        EXPECT_EQ(depths, expected) << "program " << n;
    }
}

TEST(BuiltInDisplayPrograms, TheChoiceTableNamesEveryProgram) {
    std::set<int> named;
    for (int cell = 0; cell < kViewCellCount; ++cell)
        for (int type = 0; type < kProgramTypeCount; ++type) {
            ASSERT_LT(BuiltInProgramChoice[cell][type], kBuiltInProgramCount);
            named.insert(BuiltInProgramChoice[cell][type]);
        }
    // The set drops repeats, so several cells and types may share a program. Its size reaches the
    // program count only when no program is left without a cell and type that choose it.
    EXPECT_EQ(named.size(), static_cast<size_t>(kBuiltInProgramCount));
}

// The engine on hand-made tables: own view buffer, work buffer and wall bitmaps.
class DisplayProgramTest : public RenderTest {
  protected:
    // The base setup runs first, then the global state is pointed at buffers the fixture owns. The
    // vectors are sized before their addresses are taken; resizing one later in a test would leave
    // the engine with a dangling pointer.
    void SetUp() override {
        RenderTest::SetUp();
        view_.assign(kViewportBufferBytes, 0);
        work_.assign(kViewWorkBufferBytes, 0);
        d.ViewportBuffer = view_.data();
        d.ViewWorkBuffer = work_.data();
        d.ByteRectangleMode = 1;
        std::memset(d.Item558, 0, sizeof d.Item558);
        for (int i = 0; i < 15; ++i) {
            walls_[i].assign(static_cast<size_t>(kWallSetBitmapBytes[i]), 0);
            // Bitmap i is filled with colour i + 1, so a pixel's colour tells which bitmap was
            // drawn and 0 means untouched. The count is in groups of 8 bytes, each holding 16
            // pixels in four planes, which is why the byte size is divided by 8.
            FillBitmap(walls_[i].data(), static_cast<uint16_t>(i + 1),
                       static_cast<uint16_t>(kWallSetBitmapBytes[i] / 8));
            WallSetBitmaps[i] = walls_[i].data();
        }
        std::memset(level_, 0, sizeof level_);
        level_[10] = 2;  // two wall ornaments
        level_[11] = 1;  // one floor ornament
        d.CurrentLevelDescriptor = level_;
        for (int n = 0; n < kViewCellCount; ++n) {
            ViewportCellDescriptor& c = cells_[n];
            c = {};
            // Each field gets its own hundred plus the cell number, so one value on the stack
            // names both the field and the cell it came from: 714 can only be the custom set of
            // cell 14, and 507 the second kind value of cell 7.
            c.squareX = 100 + n;
            c.squareY = 200 + n;
            c.cellIndex = n;
            c.customSet = 700 + n;
            c.firstObject = static_cast<uint16_t>(300 + n);
            c.kindData[0] = 400 + n;
            c.kindData[1] = 500 + n;
            c.kindData[2] = 600 + n;
            c.wallTexts[0] = c.wallTexts[1] = c.wallTexts[2] = RNeof;
        }
        MarkBoxes();
    }
    // The globals point into members of this fixture, which are destroyed right after teardown.
    // They are set to null first so that a later test cannot draw from or into freed memory.
    void TearDown() override {
        for (uint8_t*& w : WallSetBitmaps) w = nullptr;
        d.ViewportBuffer = nullptr;
        d.ViewWorkBuffer = nullptr;
        d.CurrentLevelDescriptor = nullptr;
        RenderTest::TearDown();
    }
    // A view rectangle: x1, x2, y1, y2, source byte width, height, source x, source y.
    void SetRect(int index, std::vector<uint8_t> bytes) {
        // A fixed number of bytes is copied whatever the vector holds, so callers must pass all
        // eight values. The offset table turns a rectangle number into its place in the item.
        std::memcpy(d.Item558 + ViewRectOffsets[index], bytes.data(), kViewRectBytes);
    }
    // The defaults start at word 0 and run for cell 9. The last argument is fixed at 0 here; the
    // test of 60350 calls the engine directly because it needs another value.
    DisplayRunResult Run(const std::vector<uint16_t>& words, int32_t start = 0, int cell = 9) {
        return RunDisplayProgram(words.data(), static_cast<int32_t>(words.size()), start, cells_,
                                 cell, 0);
    }
    // The value `depth` places below the top of the data stack (0 = the top).
    static int16_t Top(int depth = 0) {
        // The stack grows downwards, so deeper values lie at higher indexes. The cast wraps the
        // sum at 256 as the 8-bit index itself does: with the index at 255, depth 1 is entry 0.
        // Values a program leaves stay readable after the run.
        return DisplayDataStack.values[static_cast<uint8_t>(DisplayDataStack.index + depth)];
    }
    // A row of the view is 112 bytes, which at four bits a pixel makes 224 pixels.
    int Pixel(int x, int y) const { return GetPlanarPixel(view_.data(), 112, x, y); }
    bool ViewIsBlank() const {
        for (uint8_t b : view_)
            if (b != 0) return false;
        return true;
    }
    // The box log only grows during a test, so the mark remembers its length and the readers
    // return what came after it. A test that expects several separate errors must mark again
    // before each run.
    void MarkBoxes() { mark_ = BoxTexts().size(); }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> all = BoxTexts();
        return {all.begin() + static_cast<long>(mark_), all.end()};
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> all = BoxCaptions();
        // The mark is taken from the list of texts but used on the list of captions, which works
        // as long as each box adds one entry to both.
        return {all.begin() + static_cast<long>(mark_), all.end()};
    }
    size_t mark_ = 0;
    std::vector<uint8_t> view_, work_;
    std::vector<uint8_t> walls_[15];
    uint8_t level_[16];
    ViewportCellDescriptor cells_[kViewCellCount];
};

TEST_F(DisplayProgramTest, StackOperations) {
    struct Case {
        std::vector<uint16_t> words;
        std::vector<int16_t> top;  // top first
    };
    // 60016 pushes the word that follows it. Pick and roll count from 1 at the top: with 33, 22,
    // 11 from the top down, pick 2 copies 22 and roll 3 moves 11 up. In the last case -32768 minus
    // 1 is -32769, which wraps to 32767.
    const std::vector<Case> cases = {
        {{60016, 7, 60016, 9, 60318}, {7, 9}},               // swap
        {{60016, 7, 60016, 9, 60319}, {7}},                  // drop
        {{60016, 7, 60016, 9, 60320}, {7, 9, 7}},            // over
        {{60016, 1, 60016, 2, 60016, 3, 60321}, {1, 3, 2}},  // rotate
        {{60016, 7, 60322}, {7, 7}},                         // dup
        {{60016, 5, 60009, 60323}, {0, 5}},                  // dup if nonzero: 0
        {{60016, 5, 60323}, {5, 5}},                         // 5
        {{60016, 11, 60016, 22, 60016, 33, 60016, 2, 60324}, {22, 33, 22, 11}},  // pick
        {{60016, 11, 60016, 22, 60016, 33, 60016, 3, 60325}, {11, 33, 22}},      // roll
        {{60016, 11, 60016, 22, 60016, 1, 60325}, {22, 11}},        // roll 1: nothing moves
        {{60016, 4, 60016, 5, 60353}, {5, 4, 5, 4}},                // two copies
        {{60016, 4, 60016, 5, 60016, 6, 60359}, {4}},               // drop two
        {{60016, 4, 60016, 5, 60357, 60016, 6, 60358}, {5, 6, 4}},  // through the return stack
        {{60016, static_cast<uint16_t>(-32768), 60016, 1, 60327}, {32767}},  // cut to 16 bits
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> words = c.words;
        words.push_back(kDisplayReturn);
        // The return stack is shared between runs, and 60357 and 60358 use it to park a data
        // value. The index has to be back where it was after the run, or the leftover would be
        // taken for a return address.
        const uint8_t returnIndex = DisplayReturnStack.index;
        ASSERT_EQ(Run(words), kDisplayRunEnded);
        EXPECT_EQ(DisplayReturnStack.index, returnIndex);
        // Only the listed values are compared. What lies deeper belongs to earlier runs, because
        // the data stack is not emptied between them.
        for (size_t i = 0; i < c.top.size(); ++i)
            EXPECT_EQ(Top(static_cast<int>(i)), c.top[i]) << "case " << &c - cases.data();
    }
}

TEST_F(DisplayProgramTest, ArithmeticAndTests) {
    struct Case {
        int16_t a, b;
        uint16_t op;
        int16_t result;
    };
    // The first value is pushed first, so subtraction and division work as a - b and a / b. 300 *
    // 300 is 90000, less 65536 gives 24464. Division rounds toward zero, so -7 / 2 is -3, and
    // -32768 / -1 wraps back to -32768. Shifts by 16 or more give 0.
    const std::vector<Case> cases = {
        {5, 3, 60326, 8},         {5, 3, 60327, 2},
        {300, 300, 60338, 24464}, {-7, 2, 60339, -3},
        {7, -2, 60339, -3},       {4, 4, 60340, 1},
        {4, 5, 60340, 0},         {5, 3, 60341, 1},
        {3, 5, 60341, 0},         {-1, 3, 60341, 0},
        {3, 5, 60342, 1},         {-1, 3, 60343, 1},
        {3, -1, 60343, 0},        {12, 10, 60348, 8},
        {12, 10, 60349, 14},      {3, 2, 60362, 12},
        {1, 15, 60362, -32768},   {1, 40, 60362, 0},
        {1, 16, 60362, 0},        {-32768, -1, 60339, -32768},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run({60016, static_cast<uint16_t>(c.a), 60016, static_cast<uint16_t>(c.b), c.op,
                       kDisplayReturn}),
                  kDisplayRunEnded);
        EXPECT_EQ(Top(), c.result) << c.a << " " << c.op << " " << c.b;
    }
    // Each row holds the answers for 0, -4 and 4. 60344 and 60347 are both true only for zero,
    // 60345 only for the negative value and 60346 only for the positive one.
    const std::vector<std::pair<uint16_t, std::vector<int16_t>>> tests = {
        {60344, {1, 0, 0}}, {60347, {1, 0, 0}}, {60345, {0, 1, 0}}, {60346, {0, 0, 1}}};
    for (const auto& [op, results] : tests) {
        const int16_t values[3] = {0, -4, 4};
        for (int i = 0; i < 3; ++i) {
            Run({60016, static_cast<uint16_t>(values[i]), op, kDisplayReturn});
            EXPECT_EQ(Top(), results[i]) << op << " of " << values[i];
        }
    }
    d.PartyLevel = 1;
    d.PartyX = 2;
    d.PartyY = 4;
    // The two calls differ only in the last argument. Their results fit the lowest bit of level,
    // x, y and that argument added up: 1 + 2 + 4 + 0 is 7 and gives 1, while 1 + 2 + 4 + 1 is 8
    // and gives 0.
    RunDisplayProgram(std::vector<uint16_t>{60350, kDisplayReturn}.data(), 2, 0, cells_, 9, 0);
    EXPECT_EQ(Top(), 1);
    RunDisplayProgram(std::vector<uint16_t>{60350, kDisplayReturn}.data(), 2, 0, cells_, 9, 1);
    EXPECT_EQ(Top(), 0);
}

TEST_F(DisplayProgramTest, ConstantsAndStairs) {
    // Entry i holds 900 + i, so the result shows which entry an operation reads: 60148 gives 907
    // and reads entry 7, and 60158 and 60160 share entry 0. The other operations push fixed
    // numbers and do not depend on this table.
    for (int i = 0; i < 18; ++i) StairsGraphicTable[i] = static_cast<uint16_t>(900 + i);
    const std::vector<std::pair<uint16_t, int16_t>> cases = {
        {60007, 2},    {60009, 0},    {60021, 37},   {60031, 47},   {60032, 26},   {60042, 36},
        {60058, 14},   {60069, 25},   {60070, 48},   {60081, 59},   {60082, 0},    {60095, 13},
        {60131, 4},    {60147, 19},   {60177, 9},    {60178, 10},   {60186, 60},   {60193, 67},
        {60194, 1019}, {60197, 1018}, {60202, 1020}, {60226, 75},   {60235, 84},   {60239, 74},
        {60245, 73},   {60250, 85},   {60257, 88},   {60258, 1000}, {60270, 1012}, {60278, 13345},
        {60286, 1042}, {60289, 33},   {60291, 1022}, {60296, -1},   {60297, 1023}, {60301, 94},
        {60363, 834},  {60158, 900},  {60160, 900},  {60148, 907},  {60157, 913},  {60167, 906},
        {60181, 914},  {60185, 917},
    };
    for (const auto& [op, value] : cases) {
        ASSERT_EQ(Run({op, kDisplayReturn}), kDisplayRunEnded) << op;
        EXPECT_EQ(Top(), value) << op;
    }
    // The stairs table is global, so the marker values are wiped before another test can draw with
    // them.
    std::memset(StairsGraphicTable, 0, sizeof StairsGraphicTable);
}

TEST_F(DisplayProgramTest, DescriptorReads) {
    // Operation, then the cells it reads.
    const std::vector<std::pair<int, std::vector<int>>> xy = {
        {60097, {4, 6, 5, -1, 7, 9, 8, -1, 12, 14, 13, 15, 17, 16, 18, 20, 19}}};
    for (int i = 0; i < 17; ++i) {
        const int cell = xy[0].second[static_cast<size_t>(i)];
        // The two -1 places stand for 60100 and 60104 here and for 60117 and 60121 in the
        // first-object reads below. Those codes are not operations, and the test of unknown
        // opcodes covers them.
        if (cell < 0) continue;
        Run({static_cast<uint16_t>(60097 + i), kDisplayReturn});
        // x is pushed before y, so y is on top. For 60097, which reads cell 4, that means 204 on
        // top and 104 below it.
        EXPECT_EQ(Top(1), 100 + cell) << 60097 + i;
        EXPECT_EQ(Top(0), 200 + cell) << 60097 + i;
        Run({static_cast<uint16_t>(60114 + i), kDisplayReturn});
        EXPECT_EQ(Top(), 300 + cell) << 60114 + i;
    }
    const int kind2[] = {4, 6, 5, 7, 9, 8, 12, 14, 13, 15, 17, 16, 18, 20, 19};
    for (int i = 0; i < 15; ++i) {
        Run({static_cast<uint16_t>(60043 + i), kDisplayReturn});
        EXPECT_EQ(Top(), 600 + kind2[i]) << 60043 + i;
    }
    const int kind1[] = {7, 9, 8, 12, 14, 13, 15, 17, 16, 20};
    for (int i = 0; i < 10; ++i) {
        Run({static_cast<uint16_t>(60203 + i), kDisplayReturn});
        EXPECT_EQ(Top(), 500 + kind1[i]) << 60203 + i;
    }
    const int kind0[] = {7, 9, 8, 12, 14, 13, 15, 17, 16};
    for (int i = 0; i < 9; ++i) {
        Run({static_cast<uint16_t>(60213 + i), kDisplayReturn});
        EXPECT_EQ(Top(), 400 + kind0[i]) << 60213 + i;
    }
    Run({60016, 12, 60015, 60302, 60305, 60016, 3, 60316, kDisplayReturn}, 0, 14);
    // The oldest value lies deepest. From there up: 60015 reads the first kind value of the named
    // cell 12, 60302 and 60305 read the custom set and index of the cell being drawn, 14, and
    // 60316 reads the custom set of the named cell 3.
    EXPECT_EQ(Top(3), 412);
    EXPECT_EQ(Top(2), 714);
    EXPECT_EQ(Top(1), 14);
    EXPECT_EQ(Top(0), 703);
    cells_[8].kindData[1] = 0;
    Run({60016, 8, 60016, 1, 60237, 60016, 8, 60016, 2, 60237, kDisplayReturn});
    // 60237 takes a cell and a side and reduces the kind value to 0 or 1: side 1 of cell 8 was
    // just set to 0, while side 2 still holds 608 and gives 1.
    EXPECT_EQ(Top(1), 0);
    EXPECT_EQ(Top(0), 1);
    d.SeeThroughWallCount = 3;
    Run({60013, kDisplayReturn});
    // The program sees only whether the effect is active, so a count of 3 still reads as 1. The
    // count is global and is put back to 0 for the next steps.
    EXPECT_EQ(Top(), 1);
    d.SeeThroughWallCount = 0;
    SetRect(94, {40, 60, 7, 9, 0, 0, 0, 0});
    Run({60294, 60295, kDisplayReturn});
    EXPECT_EQ(Top(1), 40);
    EXPECT_EQ(Top(0), 7);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplayProgramTest, DoorSwitchBitOfTheCellsDoor) {
    AllocateDatabase(DBDoor, 3);
    // The tested bit is 0x40 in the record's second word. Three records were allocated, so cell 7
    // names the last one, and cell 9's number 3000 must give 0 without reading beyond the table.
    WriteLE16(RecordAddress(DBDoor, 2) + 2, 0x40);
    cells_[7].kindData[1] = 2;
    cells_[8].kindData[1] = 1;
    cells_[9].kindData[1] = 3000;  // no such door
    Run({60016, 7, 60011, 60016, 8, 60011, 60016, 9, 60011, kDisplayReturn});
    EXPECT_EQ(Top(2), 1);
    EXPECT_EQ(Top(1), 0);
    EXPECT_EQ(Top(0), 0);
    FreeDatabase(DBDoor);
}

TEST_F(DisplayProgramTest, ReturnAloneLeavesBothStacksAsTheyWere) {
    const DisplayStack data = DisplayDataStack;
    const uint8_t returnIndex = DisplayReturnStack.index;
    EXPECT_EQ(Run({kDisplayReturn}), kDisplayRunEnded);
    // The whole stack is compared, stored values included, so a value written beyond the top would
    // be noticed even if the index came back unchanged.
    EXPECT_EQ(std::memcmp(&data, &DisplayDataStack, sizeof data), 0);
    EXPECT_EQ(DisplayReturnStack.index, returnIndex);
    EXPECT_TRUE(ViewIsBlank());
}

TEST_F(DisplayProgramTest, CallsJumpsAndLoops) {
    // 0: push 7; 2: call 4; 3: return (the end); 4: push 1; 5: return to 3.
    EXPECT_EQ(Run({60016, 7, 4, kDisplayReturn, 60008, kDisplayReturn}), kDisplayRunEnded);
    // The called block leaves its value on the same data stack, above the 7 pushed before the
    // call. Calls have no stack frame of their own.
    EXPECT_EQ(Top(0), 1);
    EXPECT_EQ(Top(1), 7);
    // A run may start inside a block; a return there ends it.
    EXPECT_EQ(Run({60016, 7, 4, kDisplayReturn, 60008, kDisplayReturn}, 4), kDisplayRunEnded);
    // Offset 0 goes on at the next word whether the jump is taken or not.
    for (uint16_t op : {60247, 60248})
        for (uint16_t v : {0, 1}) {
            Run({60016, v, op, 0, 60016, 42, kDisplayReturn});
            EXPECT_EQ(Top(), 42);
        }
    // Taken and not taken.
    Run({60009, 60247, 2, 60016, 5, 60016, 6, kDisplayReturn});
    EXPECT_EQ(Top(), 6);
    Run({60016, 9, 60009, 60248, 2, 60016, 5, kDisplayReturn});
    // 60248 jumps on a value other than zero, so here it takes the 0 and goes on to push 5. The 9
    // underneath must remain, which shows that the jump takes only one value.
    EXPECT_EQ(Top(0), 5);
    EXPECT_EQ(Top(1), 9);
    // A count from 3 down to 0 through a backward jump.
    EXPECT_EQ(Run({60016, 3, 60008, 60327, 60322, 60248, static_cast<uint16_t>(-5), 60016, 77,
                   kDisplayReturn}),
              kDisplayRunEnded);
    // The jump operand sits at word 6, so -5 counts from word 7 and returns to word 2. The passes
    // leave 2, 1 and 0; each time the copy is tested, and at 0 the jump is not taken, leaving that
    // 0 under the 77.
    EXPECT_EQ(Top(0), 77);
    EXPECT_EQ(Top(1), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplayProgramTest, UnknownOpcodesStopTheCell) {
    std::vector<uint16_t> unknown = {60100, 60104, 60117, 60121, 60134, 60138, 60222,
                                     60246, 60309, 60354, 60355, 60364, 65535};
    for (uint16_t op = 60328; op <= 60337; ++op) unknown.push_back(op);
    for (uint16_t op : unknown) {
        MarkBoxes();
        Run({60016, 1, op, 60016, 5, kDisplayReturn});
        ASSERT_EQ(Boxes().size(), 1u) << op;
        EXPECT_EQ(Boxes()[0], "Unknown display opcode\nCode = " + std::to_string(op) + ".");
        EXPECT_EQ(Captions()[0], "Viewport Display Error");
        // The 1 was pushed before the unknown code and the 5 would come after it, so a 1 on top
        // proves that the run stopped at the code instead of skipping it.
        EXPECT_EQ(Top(), 1) << "the run goes no further than " << op;
    }
}

TEST_F(DisplayProgramTest, ProgramsThatRunOffTheirBlockOrDivideByZeroStop) {
    struct Case {
        std::vector<uint16_t> words;
        int32_t start;
        std::string text;
    };
    // The reported word is where execution would have gone. With 60249 at word 0 the next word is
    // 2, so an offset of 100 gives 102 and -9 gives -7. A missing operand names its own place, a
    // division names the operation, and the last case jumps to itself until the engine gives up.
    const std::vector<Case> cases = {
        {{60016}, 0, "Display program runs past its end\nWord = 1."},
        {{60009, 60008}, 0, "Display program runs past its end\nWord = 2."},
        {{60249, 100, kDisplayReturn}, 0, "Display program runs past its end\nWord = 102."},
        {{60249, static_cast<uint16_t>(-9), kDisplayReturn},
         0,
         "Display program runs past its end\nWord = -7."},
        {{kDisplayReturn}, 3, "Display program runs past its end\nWord = 3."},
        {{50, kDisplayReturn}, 0, "Display program runs past its end\nWord = 50."},
        {{60008, 60009, 60339, kDisplayReturn}, 0, "Display program divides by zero\nWord = 2."},
        {{60249, static_cast<uint16_t>(-2)}, 0, "Display program does not end\nWord = 0."},
    };
    for (const Case& c : cases) {
        MarkBoxes();
        EXPECT_EQ(Run(c.words, c.start), kDisplayRunStopped);
        ASSERT_EQ(Boxes().size(), 1u) << c.text;
        EXPECT_EQ(Boxes()[0], c.text);
    }
}

TEST_F(DisplayProgramTest, DrawsAStandardBitmapAtAViewRectangle) {
    // Bitmap 1000 (slot 0, colour 1) at rectangle 0: 16 x 3 pixels at (32, 10).
    SetRect(0, {32, 47, 10, 12, 8, 3, 0, 0});
    ASSERT_EQ(Run({60258, 60082, 60001, kDisplayReturn}), kDisplayRunEnded);
    EXPECT_EQ(Pixel(32, 10), 1);
    EXPECT_EQ(Pixel(47, 12), 1);
    // x2 and y2 belong to the rectangle: 32 to 47 is 16 pixels and 10 to 12 is 3 rows. The first
    // pixel beyond each edge must still be 0.
    EXPECT_EQ(Pixel(48, 12), 0);
    EXPECT_EQ(Pixel(32, 13), 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplayProgramTest, RectangleIndex84FallsBackToRectangle2) {
    SetRect(2, {0, 15, 0, 1, 8, 2, 0, 0});
    ASSERT_EQ(Run({60258, 60016, 84, 60001, kDisplayReturn}), kDisplayRunEnded);
    ASSERT_EQ(Boxes().size(), 1u);
    // The error is reported but does not stop the run; drawing goes on with rectangle 2, as the
    // pixels below show.
    EXPECT_EQ(Boxes()[0], "Unknown Standard Rectangle Pointer\nValue = 84");
    EXPECT_EQ(Captions()[0], "Viewport Display Error");
    EXPECT_EQ(Pixel(0, 0), 1);
    EXPECT_EQ(Pixel(15, 1), 1);
    MarkBoxes();
    Run({60258, 60016, 95, 60001, kDisplayReturn});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Unknown Standard Rectangle Pointer\nValue = 95"});
}

TEST_F(DisplayProgramTest, UnknownStandardBitmapFallsBackTo1018) {
    // 1018 is slot 13 (colour 14).
    SetRect(0, {0, 15, 0, 0, 8, 1, 0, 0});
    Run({60016, 999, 60082, 60001, kDisplayReturn});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Unknown Standard Bitmap Pointer\nIndex = 999");
    EXPECT_EQ(Pixel(0, 0), 14);
}

// A loop drawing an unknown bitmap shows a few boxes, not one a turn, and still draws the
// fallback each turn; the next run shows its own boxes.
TEST_F(DisplayProgramTest, BoxesOfErrorsARunGoesOnAfterAreBounded) {
    SetRect(0, {0, 15, 0, 0, 8, 1, 0, 0});
    // 0: push 40; 2: draw bitmap 999 at rectangle 0; 6: count down; 9: back to 2 while not 0.
    const std::vector<uint16_t> loop = {60016,
                                        40,
                                        60016,
                                        999,
                                        60082,
                                        60001,
                                        60008,
                                        60327,
                                        60322,
                                        60248,
                                        static_cast<uint16_t>(-9),
                                        kDisplayReturn};
    // The jump at word 9 counts from word 11, so -9 leads to word 2. All 40 turns draw and the run
    // still counts as ended, because this error only replaces the bitmap and does not stop the
    // program.
    ASSERT_EQ(Run(loop), kDisplayRunEnded);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>(kDisplayRunGoOnBoxes,
                                                "Unknown Standard Bitmap Pointer\nIndex = 999"));
    EXPECT_EQ(Pixel(0, 0), 14);
    MarkBoxes();
    Run(loop);
    // The limit belongs to one run, so a second run of the same loop shows its full number of
    // boxes again.
    EXPECT_EQ(Boxes().size(), static_cast<size_t>(kDisplayRunGoOnBoxes));
}

TEST_F(DisplayProgramTest, RectanglesOutsideTheViewOrTheirSourceAreNotDrawn) {
    const std::vector<std::vector<uint8_t>> bad = {
        {200, 239, 0, 3, 8, 4, 0, 0},    // past the right edge
        {0, 15, 130, 140, 8, 11, 0, 0},  // past the bottom
        {0, 15, 0, 100, 8, 101, 0, 0},   // more rows than bitmap 1000 holds (392 bytes)
        {0, 31, 0, 1, 8, 2, 0, 0},       // wider than the source rows
        {0, 15, 0, 1, 8, 2, 4, 0},       // source x beyond the source row
        {0, 15, 0, 1, 5, 2, 0, 0},       // a source width of no whole group
        {20, 10, 0, 1, 8, 2, 0, 0},      // x2 left of x1
    };
    for (const auto& r : bad) {
        SetRect(0, r);
        // Each rectangle is tried both by the plain draw and by the mirrored draw, since the two
        // take different routes to the view. A refused rectangle is skipped without a box and the
        // program carries on to its end.
        ASSERT_EQ(Run({60258, 60082, 60001, 60258, 60082, 60017, kDisplayReturn}),
                  kDisplayRunEnded);
        EXPECT_TRUE(ViewIsBlank()) << int(r[0]) << "," << int(r[2]);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DisplayProgramTest, MirroredStandardBitmapThroughTheWorkBuffer) {
    // Bitmap 1000 with its left half colour 3 (slot 0 is 392 bytes: 8 bytes a row, 49 rows).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) SetPlanarPixel(walls_[0].data(), 8, x, y, 3);
    SetRect(0, {16, 31, 0, 1, 8, 2, 0, 0});
    Run({60258, 60082, 60017, kDisplayReturn});
    // Mirroring puts source column 15 at x 16 and column 0 at x 31. The colour changes between
    // source columns 7 and 8, which therefore lie at x 24 and x 23.
    EXPECT_EQ(Pixel(16, 0), 1);
    EXPECT_EQ(Pixel(31, 1), 3);
    EXPECT_EQ(Pixel(23, 0), 1);
    EXPECT_EQ(Pixel(24, 0), 3);
}

TEST_F(DisplayProgramTest, OutOfRangeValuesAreRefused) {
    struct Case {
        std::vector<uint16_t> words;
        int value;
    };
    const std::vector<Case> cases = {
        {{60016, 30, 60015}, 30},                         // cell 30
        {{60016, static_cast<uint16_t>(-1), 60316}, -1},  // cell -1
        {{60016, 4, 60016, 3, 60237}, 3},                 // side 3
        {{60016, 30, 60016, 0, 60016, 12, 60003}, 30},    // ornament of cell 30
        {{60016, 9, 60016, 5, 60016, 12, 60002}, 5},      // text of side 5
        {{60016, 9, 60016, 1, 60016, 13, 60003}, 13},     // wall position 13
        {{60016, 900, 60290}, 900},                       // derived graphic 900
        {{60016, 900, 60299}, 900},
        {{60016, 5000, 60082, 60019}, 5000},  // a graphic the file lacks
        {{60016, 5000, 60082, 60018}, 5000},
        {{60016, 1, 60016, 4, 60012}, 4},                                   // button variant 4
        {{60016, 0, 60016, 9, 60016, 0, 60016, 75, 60096}, 9},              // door state 9
        {{60016, 0, 60016, 4, 60016, 0, 60016, 2, 60096}, 2},               // door rectangle 2
        {{60016, 7, 60016, 4, 60016, 0, 60016, 75, 60096}, 7},              // door 7 of none
        {{60016, 0, 60016, 0, 60016, 0, 60016, 25, 60016, 50, 60006}, 25},  // contents, cell 25
    };
    for (const Case& c : cases) {
        MarkBoxes();
        std::vector<uint16_t> words = c.words;
        // Each case is followed by a push of 31. If that value is on top afterwards, the program
        // went on after the bad value instead of stopping.
        words.push_back(60016);
        words.push_back(31);
        words.push_back(kDisplayReturn);
        EXPECT_EQ(Run(words), kDisplayRunStopped) << c.value;
        ASSERT_EQ(Boxes().size(), 1u) << c.value;
        EXPECT_EQ(Boxes()[0],
                  "Display program value out of range\nValue = " + std::to_string(c.value) + ".");
        EXPECT_NE(Top(), 31);
    }
}

TEST_F(DisplayProgramTest, DoorOfAnotherDistanceKindStopsTheCell) {
    // The four values are the door, its state, its distance kind and the rectangle. Only the kind,
    // 3, is wrong here, and it gets its own message rather than the general one about values out
    // of range.
    Run({60016, 0, 60016, 4, 60016, 3, 60016, 75, 60096, 60016, 9, kDisplayReturn});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Illegal door graphic index"});
    EXPECT_NE(Top(), 9);
    MarkBoxes();
    // An open door (state 0) needs no record; the operation pushes 0.
    EXPECT_EQ(Run({60016, 55, 60016, 0, 60016, 1, 60016, 76, 60096, kDisplayReturn}),
              kDisplayRunEnded);
    EXPECT_EQ(Top(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// Each operation after a stack of mixed values (small, large, negative): none stops the
// program, and under the address sanitizer none reads or writes outside.
void RunEveryOperationOnArbitraryValues(const ViewportCellDescriptor* cells) {
    // The list mixes ordinary numbers with those next to limits: 20 and 21 around the last cell,
    // 94 and 95 around the last rectangle, 999 just below the bitmap numbers, and both ends of the
    // signed 16-bit range.
    const uint16_t values[] = {0,   1,   2,    3,    9,      20,     21,     84,     94,  95,  729,
                               730, 999, 1023, 1024, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 255, 256, 13};
    for (int op = kFirstDisplayOpcode; op <= kLastDisplayOpcode; ++op) {
        for (int shift = 0; shift < 3; ++shift) {
            std::vector<uint16_t> words;
            for (int i = 0; i < 16; ++i) {
                words.push_back(60016);
                // The list has 22 entries and the step of 7 shares no factor with it, so the 16
                // pushes are all different. The shift and the operation number move the starting
                // point, which puts other values on top each time.
                words.push_back(values[(i * 7 + shift * 5 + op) % (sizeof values / 2)]);
            }
            words.push_back(static_cast<uint16_t>(op));
            words.push_back(0);  // an operand, when the operation reads one
            words.push_back(kDisplayReturn);
            RunDisplayProgram(words.data(), static_cast<int32_t>(words.size()), 0, cells, 9, 0);
            // The result of the run is not checked, because refusing a value is a proper outcome.
            // What must not happen is that a bad value ends the whole program.
            ASSERT_FALSE(ProgramStopping()) << "operation " << op;
        }
    }
}

TEST_F(DisplayProgramTest, EveryOperationOnArbitraryValuesStaysInBounds) {
    RunEveryOperationOnArbitraryValues(cells_);
}

TEST_F(DisplayProgramTest, CustomBlockStarts) {
    // Count 2, then the start table: cell c, type t at 2 + t + 8c.
    std::vector<uint16_t> block(2 + 8 * kViewCellCount, 0);
    block[0] = 2;
    // Cell 5, type 3 lies at 2 + 3 + 8 * 5, which is word 45.
    block[2 + 3 + 8 * 5] = 1234;
    EXPECT_EQ(CustomProgramStart(block.data(), static_cast<int32_t>(block.size()), 5, 3), 1234);
    EXPECT_EQ(CustomProgramStart(block.data(), static_cast<int32_t>(block.size()), 21, 0), -1);
    // Cell and type must be checked separately, not only the final index: type 8 of cell 0 would
    // give word 10, which is inside the block but belongs to type 0 of cell 1.
    EXPECT_EQ(CustomProgramStart(block.data(), static_cast<int32_t>(block.size()), 0, 8), -1);
    EXPECT_EQ(CustomProgramStart(block.data(), static_cast<int32_t>(block.size()), 0, -1), -1);
    block[0] = 0xFFF0;  // the table lies past the block
    EXPECT_EQ(CustomProgramStart(block.data(), static_cast<int32_t>(block.size()), 0, 0), -1);
}

TEST_F(DisplayProgramTest, CellProgramsFollowTheChoiceTable) {
    // Cell 2, type 0 draws bitmap 1000 at rectangle 0; a kind with no program draws nothing.
    SetRect(0, {0, 15, 0, 0, 8, 1, 0, 0});
    // The fixture gives every cell a custom set, and a set other than 0 replaces the built-in
    // choice table. They are cleared so that the table decides.
    for (ViewportCellDescriptor& c : cells_) c.customSet = 0;
    cells_[2].programType = -1;
    EXPECT_EQ(RunViewCellProgram(cells_, 2, 0), kDisplayRunEnded);
    EXPECT_TRUE(ViewIsBlank());
    cells_[2].programType = 0;
    EXPECT_EQ(RunViewCellProgram(cells_, 2, 0), kDisplayRunEnded);
    EXPECT_EQ(Pixel(0, 0), 1);
    // A custom set without a program block (here: without the extra graphics file) draws
    // nothing; the missing file is reported.
    std::fill(view_.begin(), view_.end(), 0);
    ResetExtraGraphicsFile();
    cells_[2].customSet = 3;
    // The run still counts as ended: a missing program block leaves the cell undrawn but is no
    // error of a display program, so the rest of the view can go on.
    EXPECT_EQ(RunViewCellProgram(cells_, 2, 0), kDisplayRunEnded);
    EXPECT_TRUE(ViewIsBlank());
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), "Can't open QVFgraphics.dat");
    ResetExtraGraphicsFile();
}

// The built-in programs on the sample graphics file's tables.
class SampleDisplayProgramTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The graphics file has to be written before the index is loaded from it. If this setup
        // reports a fatal failure, the test framework skips the test body, so no test runs on
        // half-loaded tables.
        WriteGraphics(BuildGraphicsFile(MakeSampleGraphicsItems(), false));
        SetUpGameMemory();
        LoadGraphicsIndex();
        LoadGameTables();
        CheckGameMemoryReserve();
        ASSERT_FALSE(ProgramStopping());
        // Only the work buffer belongs to the fixture here. The view buffer comes with the rest of
        // the setup, so teardown detaches just the work buffer.
        work_.assign(kViewWorkBufferBytes, 0);
        d.ViewWorkBuffer = work_.data();
        d.ByteRectangleMode = 1;
        std::memset(level_, 0, sizeof level_);
        d.CurrentLevelDescriptor = level_;
        for (int i = 0; i < 18; ++i) StairsGraphicTable[i] = static_cast<uint16_t>(90 + i);
        for (int n = 0; n < kViewCellCount; ++n) {
            cells_[n] = {};
            cells_[n].cellIndex = n;
            // The cells hold no objects and no wall texts, so the programs can run over their
            // object and text operations without any dungeon records.
            cells_[n].firstObject = RNeof;
            for (uint16_t& t : cells_[n].wallTexts) t = RNeof;
        }
        MarkBoxes();
    }
    void TearDown() override {
        d.ViewWorkBuffer = nullptr;
        d.CurrentLevelDescriptor = nullptr;
        d.SeeThroughWallCount = 0;
        RenderTest::TearDown();
    }
    void MarkBoxes() { mark_ = BoxTexts().size(); }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> all = BoxTexts();
        return {all.begin() + static_cast<long>(mark_), all.end()};
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> all = BoxCaptions();
        return {all.begin() + static_cast<long>(mark_), all.end()};
    }
    size_t mark_ = 0;
    std::vector<uint8_t> work_;
    uint8_t level_[16];
    ViewportCellDescriptor cells_[kViewCellCount];
};

TEST_F(SampleDisplayProgramTest, EveryBuiltInProgramRunsToItsEnd) {
    for (int seeThrough = 0; seeThrough < 2; ++seeThrough) {
        // Both values are needed because some programs branch on see-through, and a single pass
        // would leave one of the branches unrun.
        d.SeeThroughWallCount = static_cast<int16_t>(seeThrough);
        for (int cell = 0; cell < kViewCellCount; ++cell)
            for (int type = 0; type < kProgramTypeCount; ++type) {
                cells_[cell].programType = type;
                EXPECT_EQ(RunViewCellProgram(cells_, cell, 0), kDisplayRunEnded)
                    << "cell " << cell << " type " << type;
            }
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(SampleDisplayProgramTest, TheWallAheadLeaves1023WhileSeeThroughIsActive) {
    cells_[17].programType = 0;
    const uint8_t before = DisplayDataStack.index;
    RunViewCellProgram(cells_, 17, 0);
    // The index is compared instead of the value on top, because old values stay in the stack's
    // memory and could look like a result.
    EXPECT_EQ(DisplayDataStack.index, before);
    d.SeeThroughWallCount = 1;
    RunViewCellProgram(cells_, 17, 0);
    // A push lowers the index, so one value left behind means one less, with the cast covering the
    // wrap from 0 to 255. The 1023 is the extra value that the path check allows for this wall.
    EXPECT_EQ(DisplayDataStack.index, static_cast<uint8_t>(before - 1));
    EXPECT_EQ(DisplayDataStack.values[DisplayDataStack.index], 1023);
    // The derived graphic the window was composed in is given back.
    EXPECT_EQ(GetDerivedGraphicSlot(1), -1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SampleDisplayProgramTest, EveryOperationOnArbitraryValuesStaysInBounds) {
    // With see-through active and real graphics loaded, operations reach drawing paths that the
    // hand-made tables cannot offer.
    d.SeeThroughWallCount = 1;
    RunEveryOperationOnArbitraryValues(cells_);
}

// The sample dungeon's graphic set 1 (QVFgraphics.dat of the sample data): the open floor
// straight ahead gets the rune through its mask; the set draws nothing in the other cells.
TEST_F(SampleDisplayProgramTest, TheSampleGraphicSetDrawsItsRuneOnTheFloorAhead) {
    // The state of the extra graphics file is reset before the new file is written and again at
    // the end, so neither an earlier failed opening nor this file carries over into another test.
    ResetExtraGraphicsFile();
    ASSERT_TRUE(WriteBytesToFile(
        folder_ + "/QVFgraphics.dat",
        extra_graphics_writer::BuildExtraGraphicsFile(SampleExtraGraphicsSections())));
    ASSERT_NE(d.ViewportBuffer, nullptr);
    // The view is cleared because the checks below take any pixel other than 0 as drawn by the
    // set.
    std::memset(d.ViewportBuffer, 0, kViewportBufferBytes);
    cells_[12].programType = cells_[17].programType = 1;
    cells_[12].customSet = cells_[17].customSet = kSampleRuneGraphicSet;
    EXPECT_EQ(RunViewCellProgram(cells_, 12, 0), kDisplayRunEnded);
    for (int i = 0; i < kViewportBufferBytes; ++i) ASSERT_EQ(d.ViewportBuffer[i], 0) << i;
    EXPECT_EQ(RunViewCellProgram(cells_, 17, 0), kDisplayRunEnded);
    int inside = 0, outside = 0;
    for (int y = 0; y < kViewportHeight; ++y)
        for (int x = 0; x < kViewportWidth; ++x) {
            const int colour = GetPlanarPixel(d.ViewportBuffer, 112, x, y);
            // The expected area is 48 by 16 pixels with its corner at (88, 100), centred across
            // the 224 columns of the view. Pixels of colour 0 are skipped because the mask leaves
            // parts of the area undrawn.
            const bool in = x >= 88 && x < 136 && y >= 100 && y < 116;
            if (colour == 0) continue;
            ++(in ? inside : outside);
            EXPECT_EQ(colour, 1) << x << "," << y;
        }
    // The area has 768 pixels and the rune covers only some of them, so the test asks for a
    // minimum. More than 60 rules out an almost empty mask without fixing the exact shape.
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(Boxes().empty());
    ResetExtraGraphicsFile();
}

}  // namespace
