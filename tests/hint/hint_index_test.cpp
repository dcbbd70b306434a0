// The saved game, the hint index with the topics of the party's square, the topic texts and
// the hint dump.
#include "hint/hint_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "runtime/window.h"
#include "tests/hint/hint_fixture.h"
#include "tests/support/hint_saves.h"
#include "tests/support/runtime_fixture.h"
#include "tools/hint_writer.h"

namespace {

// The tests' caller borrows a code that nothing here binds.
constexpr RoutineCode kCallerCode = kPerformActionRoutine;
// These globals carry a call into Caller and its result back out, since a routine gets no other
// link to the test that starts it.
int callerState = 0;
int callerCode = 0;
FrameWord callerArgs[3] = {};
void* callerResult = nullptr;
bool callerDone = false;

// Runs in two steps, because a called routine finishes only in later work items. The first entry
// moves the state to 1 and makes the call. The second, reached when that routine has returned,
// collects the pointer result, resets the state for the next call and returns.
void Caller(const FrameWord*) {
    if (callerState == 0) {
        callerState = 1;
        CallRoutine3(callerCode, callerArgs[0], callerArgs[1], callerArgs[2]);
        return;
    }
    callerResult = ResultPointer();
    callerDone = true;
    callerState = 0;
    ReturnFromRoutine();
}

// A location is x, y, level and topic, with 255 for x and y meaning the whole level. For a party
// at (3, 4) on level 1 the first two entries match, giving topics 0 and 1. The others miss by
// level or by swapped coordinates, so topic 2 must not appear. A -1 in a topic leaves its text
// number or answer count to the writer.
HintIndexPlan TwoTopics() {
    HintIndexPlan plan;
    plan.topics = {{"STAIRS", {"first answer", "second answer", "third"}, -1, -1},
                   {"DOOR", {"the iron key"}, -1, -1},
                   {"ELSEWHERE", {"not here"}, -1, -1}};
    plan.locations = {{3, 4, 1, 0}, {255, 255, 1, 1}, {3, 4, 2, 2}, {4, 3, 1, 2}, {255, 255, 3, 2}};
    return plan;
}

class HintIndexTest : public HintReaderTest {
  protected:
    void SetUp() override {
        HintReaderTest::SetUp();
        BindHintRoutines();
        BindRoutine(kCallerCode, Caller);
        // A test that ended early may have left the caller halfway through a call, so its state is
        // cleared before each test.
        callerState = 0;
        callerDone = false;
        callerResult = nullptr;
        ResetExtendedFeatures();
    }
    void TearDown() override {
        ResetExtendedFeatures();
        HintReaderTest::TearDown();
    }
    // Runs a hint routine to its end; its pointer result.
    void* Call(int code, FrameWord a = 0, FrameWord b = 0, FrameWord c = 0) {
        callerCode = code;
        callerArgs[0] = a;
        callerArgs[1] = b;
        callerArgs[2] = c;
        callerDone = false;
        StartRoutine(kCallerCode);
        // The limit of 100 rounds turns a routine that never returns into a failed expectation
        // instead of a hang. A program stop ends the loop as well.
        for (int i = 0; i < 100 && !callerDone && !ProgramStopping(); ++i) DrainWorkItems();
        EXPECT_TRUE(callerDone);
        return callerResult;
    }
    void WriteIndex(const HintIndexPlan& plan) { WriteBytes("hqvf.hct", BuildHintIndexFile(plan)); }
    std::vector<int16_t> Topics() const {
        return std::vector<int16_t>(HintIndexState.topicList,
                                    HintIndexState.topicList + HintIndexState.topicListCount);
    }
    std::string Dump() {
        std::ifstream in(Folder() / "HINTDUMP.TXT");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(HintIndexTest, ThePartysSquareAndItsLevelChooseTheTopics) {
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4));
    WriteIndex(TwoTopics());
    ASSERT_EQ(ReadHintSaveGame(0, "1QVFGAME.DAT"), kHintSaveRead);
    EXPECT_EQ(HintSaveSlots[0].loaded, 1);
    Call(kReadHintIndexRoutine, 0);
    EXPECT_EQ(Topics(), (std::vector<int16_t>{0, 1}));
    EXPECT_TRUE(HintIndexState.loaded);
    EXPECT_EQ(AllocRequest(), 0);  // every request was given back
    // Gives back the request that the leak check itself took.
    FreeRequest(0);

    // Answer 0 reads the topic's text and answers its entry; answer k its k-th string.
    SetCurrentTopic(0, 0);
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 0, 0)), "STAIRS");
    // STAIRS has three answers, so the count is 3 and the valid answer numbers are 1 to 3.
    EXPECT_EQ(GetHintCount(4), 3);
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 0, 2)), "second answer");
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 0, 3)), "third");
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 1, 0)), "DOOR");
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 1, 1)), "the iron key");
    EXPECT_FALSE(ProgramStopping());
}

// DOOR is pointed at text 0, which belongs to STAIRS, so its first answer comes out as that of
// STAIRS.
TEST_F(HintIndexTest, ATopicWithTextNumberZeroStartsAtTheTextBase) {
    HintIndexPlan plan = TwoTopics();
    plan.topics[1].textNumber = 0;
    plan.topics[1].answerCount = 2;
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4));
    WriteIndex(plan);
    ASSERT_EQ(ReadHintSaveGame(0, "1QVFGAME.DAT"), kHintSaveRead);
    Call(kReadHintIndexRoutine, 0);
    // Answer 0 has to be asked for first, because that call loads the text the numbered answers
    // are taken from.
    Call(kLoadHintTopicRoutine, 0, 1, 0);
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 1, 1)), "first answer");
}

TEST_F(HintIndexTest, MoreThanNineMatchingTopicsKeepTheFirstNine) {
    HintIndexPlan plan = TwoTopics();
    plan.locations.clear();
    // Twelve entries match the whole of level 1 and cycle through topics 0, 1 and 2. Duplicates
    // are kept, so the nine that fit are three full cycles.
    for (int i = 0; i < 12; ++i)
        plan.locations.push_back({255, 255, 1, static_cast<uint16_t>(i % 3)});
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4));
    WriteIndex(plan);
    ASSERT_EQ(ReadHintSaveGame(0, "1QVFGAME.DAT"), kHintSaveRead);
    Call(kReadHintIndexRoutine, 0);
    EXPECT_EQ(Topics(), (std::vector<int16_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

// A case spoils one number of an otherwise good plan. A refusal must answer false, leave no
// locations behind and return its requests, without stopping the program.
TEST_F(HintIndexTest, IndexesWithWrongFormatsSizesOrNumbersAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(HintIndexPlan*);
    };
    const Case cases[] = {
        {"format 3", [](HintIndexPlan* p) { p->format = 3; }},
        {"second format 12", [](HintIndexPlan* p) { p->secondFormat = 12; }},
        {"location entries of 8", [](HintIndexPlan* p) { p->locationEntryBytes = 8; }},
        {"topic entries of 24", [](HintIndexPlan* p) { p->topicEntryBytes = 24; }},
        {"a text number past the texts", [](HintIndexPlan* p) { p->topics[1].textNumber = 3; }},
        {"a topic without answers", [](HintIndexPlan* p) { p->topics[0].answerCount = 0; }},
        {"a location naming no topic", [](HintIndexPlan* p) { p->locations[0].topic = 3; }},
    };
    // The record gathers the addresses of the index's fields, and the reader stores its results
    // through them.
    HintIndexRecord record = {&HintIndexState.locations,  &HintIndexState.topics,
                              &HintIndexState.sizes,      &HintIndexState.locationCount,
                              &HintIndexState.topicCount, &HintIndexState.textBase};
    for (const Case& c : cases) {
        // The plan is rebuilt for each case, so the damage of one does not carry into the next.
        HintIndexPlan plan = TwoTopics();
        c.spoil(&plan);
        WriteIndex(plan);
        EXPECT_FALSE(ReadHintIndexFile(0, record)) << c.what;
        EXPECT_EQ(HintIndexState.locations, nullptr) << c.what;
        EXPECT_EQ(AllocRequest(), 0) << c.what;
        FreeRequest(0);
    }
    // The unspoiled plan reads through the same record, which shows that the refusals came from
    // the spoiled numbers.
    WriteIndex(TwoTopics());
    EXPECT_TRUE(ReadHintIndexFile(0, record));
    ClearHintIndex();
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(HintIndexTest, SaveFailuresShowTheBoxAndLeaveTheProgramRunning) {
    // No save exists yet. A missing file answers -2, while the damaged one further down answers
    // -1.
    EXPECT_EQ(ReadHintSaveGame(0, "1QVFGAME.DAT"), -2);
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4));
    {
        // Opening for both input and output keeps the existing contents. The inner scope closes
        // the stream, so the changed byte is in the file before it is read.
        std::fstream file(Folder() / "QVFGAME.DAT",
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekp(size - 3328 - 40);  // a byte of the party block
        file.put('\x5A');
    }
    EXPECT_EQ(ReadHintSaveGame(0, "1QVFGAME.DAT"), -1);
    EXPECT_EQ(HintSaveSlots[0].loaded, 0);
    EXPECT_EQ(HintSaveSlots[0].party, nullptr);
    // One box for each failed read.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], "Cannot read SaveFile\nPerhaps not Utilized");
    EXPECT_FALSE(QuitWasPosted());
    EXPECT_FALSE(ProgramStopping());
    EXPECT_EQ(AllocRequest(), 0);
}

// Locations are printed as level, x, y and topic, sorted in that order, and the entry on level 0
// gets no line. Answers are cut into lines of at most 60 characters, indented by four.
TEST_F(HintIndexTest, TheDumpSortsTheLocationsAndWrapsTheAnswers) {
    HintIndexPlan plan;
    std::string letters(130, 'q');
    // 50 letters, a space and 19 letters make 70 characters. The line breaks at the space, which
    // is dropped, giving lines of 50 and 19.
    std::string blank70 = std::string(50, 'a') + " " + std::string(19, 'b');
    plan.topics = {{"LONG", {letters, blank70}, -1, -1}, {"SHORT", {" lead", "x"}, -1, 1}};
    plan.locations = {{5, 7, 2, 0}, {9, 9, 1, 1}, {0, 0, 0, 1}, {3, 4, 1, 0}};
    WriteIndex(plan);
    // The dump is written while the index is read, so its file must be open before that.
    HintDumpSlot = CreateGameFile("HINTDUMP.TXT", "w", true);
    ASSERT_GT(HintDumpSlot, 0);
    HintIndexRecord record = {&HintIndexState.locations,  &HintIndexState.topics,
                              &HintIndexState.sizes,      &HintIndexState.locationCount,
                              &HintIndexState.topicCount, &HintIndexState.textBase};
    ASSERT_TRUE(ReadHintIndexFile(0, record));
    EXPECT_EQ(HintDumpSlot, -1);  // closed once the index is read
    // The 130 letters have no space to break at and split into 60, 60 and 10. SHORT claims one
    // answer, so its "x" is left out, and the leading space of " lead" is dropped.
    const std::string expected =
        "(  1,  3,  4)      0\n"
        "(  1,  9,  9)      1\n"
        "(  2,  5,  7)      0\n"
        "\n  0 LONG                      0    2\n"
        "    " +
        std::string(60, 'q') + "\n" + "    " + std::string(60, 'q') + "\n" + "    " +
        std::string(10, 'q') + "\n" + "    " + std::string(50, 'a') + "\n" + "    " +
        std::string(19, 'b') + "\n" +
        "\n  1 SHORT                     1    1\n"
        "    lead\n";
    EXPECT_EQ(Dump(), expected);
}

// Reading the save is what supplies the key, so the same index file is refused before that step
// and accepted after it.
TEST_F(HintIndexTest, AnEncipheredIndexIsReadWithTheSavesKeyAndNotDumped) {
    const uint8_t key[8] = {7, 1, 2, 3, 4, 5, 6, 8};
    ASSERT_TRUE(WriteHintTestSave("QVFGAME.DAT", 1, 3, 4, key));
    HintIndexPlan plan = TwoTopics();
    plan.key.assign(key, key + 8);
    WriteIndex(plan);
    // Without the key the index does not read.
    HintIndexRecord record = {&HintIndexState.locations,  &HintIndexState.topics,
                              &HintIndexState.sizes,      &HintIndexState.locationCount,
                              &HintIndexState.topicCount, &HintIndexState.textBase};
    EXPECT_FALSE(ReadHintIndexFile(0, record));
    ASSERT_EQ(ReadHintSaveGame(0, "1QVFGAME.DAT"), kHintSaveRead);
    EXPECT_EQ(HintIndexKey[0], 7);
    HintDumpSlot = CreateGameFile("HINTDUMP.TXT", "w", true);
    Call(kReadHintIndexRoutine, 0);
    EXPECT_EQ(Topics(), (std::vector<int16_t>{0, 1}));
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 0, 0)), "STAIRS");
    EXPECT_STREQ(static_cast<const char*>(Call(kLoadHintTopicRoutine, 0, 0, 1)), "first answer");
    // With an enciphered index the open dump file receives this notice alone, though topics and
    // answers are still available.
    EXPECT_EQ(Dump(), "Sorry.  The hint file is encrypted");
}

}  // namespace
