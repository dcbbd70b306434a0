// What the window shows while the title runs: the frames of an unattended run of the sample
// data, taken before the main menu, hold the title picture's colours, not one flat colour.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "tests/support/program_runner.h"

namespace fs = std::filesystem;

namespace {

// The distinct colours of the picture part of a PNG frame (its top 200 lines, above the
// status line); empty when it cannot be read.
std::set<uint32_t> DistinctColours(const fs::path& path) {
    std::set<uint32_t> colours;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return colours;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return colours;
    }
    const size_t end = std::min<size_t>(rgb.size(), size_t{3} * image.width * 200);
    for (size_t i = 0; i + 2 < end; i += 3)
        colours.insert((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return colours;
}

TEST(TitleFrames, TheTitleIsSeenBeforeTheMainMenu) {
    const fs::path folder = MakeTestFolder("qvf-title-frames");
    std::ofstream(folder / "script.txt") << "300 snapshot early\n"
                                            "800 snapshot middle\n"
                                            "1500 snapshot late\n"
                                            "1600 quit\n";
    auto environment = HeadlessSettings();
    environment["QVF_INPUT"] = "script.txt";
    environment["QVF_FRAMES"] = (folder / "frames").string();
    ProgramRunResult r =
        RunProgram(folder, environment, {std::string("DIRECTORY=") + QVF_SAMPLE_DATA_DIR + "/"});
    ASSERT_EQ(r.status, 0) << r.events << r.errors;
    size_t most = 0;
    for (const char* name : {"early.png", "middle.png", "late.png"}) {
        const std::set<uint32_t> colours = DistinctColours(folder / "frames" / name);
        ASSERT_FALSE(colours.empty()) << name << "\n" << r.events;
        most = std::max(most, colours.size());
    }
    // The title picture shows several of its colours at once in at least one frame.
    EXPECT_GE(most, 3u);
    fs::remove_all(folder);
}

}  // namespace
