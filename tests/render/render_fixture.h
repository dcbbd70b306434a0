// A fixture for the rendering tests: the run-time fixture plus a fresh temporary data folder,
// the graphics file closed and forgotten, and no game memory.
#pragma once

#include <string>

#include "tests/support/runtime_fixture.h"
#include "tools/graphics_writer.h"

class RenderTest : public RuntimeTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes graphics.dat into the data folder.
    void WriteGraphics(const Bytes& file);
    std::string folder_;
    std::string dataFolder_;
};

// Runs a shell command; its exit status.
int RunCommand(const std::string& command);
Bytes ReadFileBytes(const std::string& path);
// Bytes of a pseudo-random text with repeats (deterministic).
Bytes SampleText(size_t n, uint32_t seed);
