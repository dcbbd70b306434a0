// File requests: the table, the settings and commands, their error codes, and the drive digit.
#include "hint/file_requests.h"

#include <gtest/gtest.h>

#include "runtime/routines.h"
#include "tests/hint/hint_fixture.h"

namespace {

using FileRequestTest = HintReaderTest;

// Requests are handed out lowest free number first, which is why a freed number 3 comes back while
// its neighbours stay taken. Other tests use this to detect leaks: if AllocRequest answers 0,
// request 0 was free.
TEST_F(FileRequestTest, AllRequestsTakenAnswerMinusOneAndAFreedOneIsTakenAgain) {
    for (int i = 0; i < kHintRequestCount; ++i) EXPECT_EQ(AllocRequest(), i);
    EXPECT_EQ(AllocRequest(), -1);
    FreeRequest(3);
    EXPECT_EQ(AllocRequest(), 3);
    RequestView view{};
    EXPECT_TRUE(GetRequest(3, &view));
    EXPECT_EQ(view.slot, -1);
    EXPECT_EQ(view.flags, 0);
}

// The count field has two uses: a seek takes it as the file position and a read as the number of
// bytes. One count of 4 therefore seeks to byte 4 and then reads "4567", which leaves the position
// at 8.
TEST_F(FileRequestTest, ReadsSeeksAndTellsAnOpenFile) {
    WriteFile("data.bin", "0123456789");
    const int16_t r = OpenFile("0data.bin");
    ASSERT_GE(r, 0);
    char buffer[8] = {};
    SetRequestBuffer(r, buffer);
    SetRequestCount(r, 0);
    EXPECT_EQ(ReadRequest(r), 0);  // nothing to read succeeds
    SetRequestCount(r, 4);
    EXPECT_EQ(SeekRequest(r), 0);
    EXPECT_EQ(GetRequestResult(r), 4);
    EXPECT_EQ(ReadRequest(r), 0);
    EXPECT_EQ(std::string(buffer, 4), "4567");
    EXPECT_EQ(TellRequest(r), 0);
    EXPECT_EQ(GetRequestResult(r), 8);
    EXPECT_EQ(ReadRequest(r), kRequestShortRead);  // 2 bytes left
    RequestView view{};
    GetRequest(r, &view);
    EXPECT_EQ(view.error, kRequestShortRead);
    EXPECT_EQ(CloseRequest(r), 0);
    // Closing detaches the file, so a second close is answered with an error code, and the program
    // keeps running.
    EXPECT_EQ(CloseRequest(r), kRequestNoFile);
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(FileRequestTest, AFailedOpenIsAFailureAndTheNextReadFindsNoFile) {
    const int16_t r = AllocRequest();
    SetHintFileName(0, r, "0missing.bin", -1);
    EXPECT_EQ(OpenRequest(r), kRequestIOError);
    RequestView view{};
    GetRequest(r, &view);
    EXPECT_EQ(view.slot, -1);
    EXPECT_EQ(view.error, kRequestIOError);
    // The stored message is still a template; its %s has not been filled in.
    EXPECT_STREQ(view.message, "IO Error occured on %s in A:\\");
    char buffer[4];
    SetRequestBuffer(r, buffer);
    SetRequestCount(r, 4);
    // The later error replaces the one from the open, so a view shows the most recent failure.
    EXPECT_EQ(ReadRequest(r), kRequestNoFile);
    GetRequest(r, &view);
    EXPECT_EQ(view.error, kRequestNoFile);
    EXPECT_FALSE(ProgramStopping());
}

TEST_F(FileRequestTest, DriveSettingsAndTheDriveDigit) {
    const int16_t r = AllocRequest();
    // A refused drive leaves the mode and prefix at their initial values.
    EXPECT_EQ(SetRequestDrive(r, 34), kRequestBadSetting);
    RequestView view{};
    GetRequest(r, &view);
    EXPECT_EQ(view.mode, 0);
    EXPECT_EQ(view.drivePrefix[0], '\0');
    EXPECT_EQ(view.flags & (1 << 7), 0);
    EXPECT_NE(view.flags & (1 << 8), 0);

    // The leading 0 is the drive digit. It selects drive code 32 and the prefix A:\, and is cut
    // from the stored name.
    SetHintFileName(0, r, "0hqvf.hct", -1);
    GetRequest(r, &view);
    EXPECT_EQ(view.driveCode, 32);
    EXPECT_EQ(view.driveNumber, 1);
    EXPECT_EQ(view.mode, kFloppyMode);
    EXPECT_STREQ(view.name, "hqvf.hct");
    EXPECT_STREQ(view.drivePrefix, "A:\\");
    EXPECT_EQ(CountFloppyDrives(0), 1);
    EXPECT_EQ(SetRequestMode(r, 7), kRequestBadSetting);
}

// Unlike a missing file or a short read, this error also stops the program.
TEST_F(FileRequestTest, AReadWithoutABufferStops) {
    WriteFile("data.bin", "0123");
    const int16_t r = OpenFile("0data.bin");
    ASSERT_GE(r, 0);
    SetRequestCount(r, 2);
    EXPECT_EQ(ReadRequest(r), kRequestNotReady);
    EXPECT_TRUE(ProgramStopping());
}

// The handler stack: a handler that passes a code on reaches the one below it; a raise with
// flag 0 only clears the last error.
int32_t calls[2];
// Returning 0 marks the code as handled, and the raise then answers 0 too.
int32_t Lower(int32_t, int32_t, int32_t) {
    ++calls[0];
    return 0;
}
int32_t Upper(int32_t, int32_t, int32_t) {
    ++calls[1];
    return kHintErrorPassOn;
}

TEST_F(FileRequestTest, HandlersPassCodesOnAndFlagZeroClears) {
    calls[0] = calls[1] = 0;
    EXPECT_EQ(PushErrorHandler(1, 10, 20, Lower), 0);
    EXPECT_EQ(PushErrorHandler(1, 10, 20, Upper), 0);
    EXPECT_EQ(RaiseHintError(1, 15, 0), 0);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(RaiseHintError(0, 15, 0), 0);
    EXPECT_EQ(HintErrorHandlerCount(), 2);
    EXPECT_EQ(GetLastHintError(), 0);
    EXPECT_FALSE(ProgramStopping());
    // Two slots are already taken, so filling starts at 2. The new handlers cover codes 0 to 1 and
    // the first two 10 to 20, which leaves 99 to nobody.
    for (int i = 2; i < kHintErrorHandlerSlots; ++i) EXPECT_EQ(PushErrorHandler(1, 0, 1, Lower), 0);
    EXPECT_EQ(PushErrorHandler(1, 0, 1, Lower), kHintHandlerRefused);
    // A code no handler takes ends in the default handler, which stops the program.
    EXPECT_EQ(RaiseHintError(1, 99, 0), 99);
    EXPECT_EQ(GetLastHintError(), 99);
    EXPECT_TRUE(ProgramStopping());
}

}  // namespace
