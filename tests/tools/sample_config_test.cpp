// The sample data's config.txt: every line reads, and the keys tap the six movement arrows.
#include "tools/sample_config.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/config.h"
#include "tests/support/runtime_fixture.h"

using SampleConfigTest = RuntimeTest;

TEST_F(SampleConfigTest, EveryLineReadsAndEachKeyTapsAnArrow) {
    ClearKeyMappings();
    std::istringstream text(kSampleConfigText);
    std::string line;
    int lines = 0;
    while (std::getline(text, line)) {
        ++lines;
        EXPECT_TRUE(ParseConfigLine((line + "\n").c_str())) << line;
    }
    EXPECT_GT(lines, 10);
    struct Key {
        int32_t virtualKey;
        int32_t x, y;
    };
    // Up, W: forward; Down, S: back; Left, Q: turn left; Right, E: turn right; A, D: slide.
    const Key keys[] = {{0x26, 276, 135}, {0x57, 276, 135}, {0x28, 276, 157}, {0x53, 276, 157},
                        {0x25, 248, 135}, {0x51, 248, 135}, {0x27, 305, 135}, {0x45, 305, 135},
                        {0x41, 248, 157}, {0x44, 305, 157}};
    EXPECT_EQ(KeyMappingCount(), 10);
    for (const Key& k : keys) {
        EXPECT_EQ(FindKeyMapping(k.virtualKey, 1, KM_MSCAN_LEFT), k.x * 65536 + k.y)
            << std::hex << k.virtualKey;
    }
    ClearKeyMappings();
}
