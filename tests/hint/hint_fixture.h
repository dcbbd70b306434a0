// A fixture for the hint program's readers: a fresh data folder, the hint program's heap,
// error handlers and ten file requests, as its start-up makes them.
#pragma once

#include <string>
#include <vector>

#include "hint/file_requests.h"
#include "hint/hint.h"
#include "hint/hint_errors.h"
#include "hint/hint_memory.h"
#include "tests/support/replay_folder.h"
#include "tools/graphics_writer.h"

class HintReaderTest : public ReplayFolderTest {
  protected:
    void SetUp() override {
        ReplayFolderTest::SetUp();
        ResetHintProgram();
        InitHintMemory();
        ResetIOErrorHandlers();
        InitIORequests(kHintRequestCount);
    }
    void TearDown() override {
        ResetHintProgram();
        ReplayFolderTest::TearDown();
    }
    void WriteBytes(const std::string& name, const Bytes& bytes) const {
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // A request with the file open (the name with its drive digit); -1 when it did not open.
    int16_t OpenFile(const char* nameWithDigit) {
        const int16_t request = AllocRequest();
        SetHintFileName(0, request, nameWithDigit, -1);
        if (OpenRequest(request) != 0) {
            FreeRequest(request);
            return -1;
        }
        return request;
    }
};
