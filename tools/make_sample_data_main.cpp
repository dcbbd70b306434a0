// make_sample_data <folder>: writes the sample data folder: a graphics.dat of our own making,
// its extra graphics file, the hint program's hqvf.dat and hqvf.hct, a config.txt with keys for
// the movement arrows and, when the dungeon writer is built in, a small sample dungeon and the
// utility's new-adventure file of it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/graphics_writer.h"
#include "tools/hint_writer.h"
#include "tools/sample_config.h"
#include "tools/sample_extra_graphics.h"
#include "tools/sample_graphics/sample_graphics.h"

#if __has_include("tools/sample_dungeon.h")
#include "tools/sample_dungeon.h"
#include "tools/save_writer.h"
#define QVF_HAVE_SAMPLE_DUNGEON 1
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_data <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make_sample_data: cannot make %s\n", folder.c_str());
        return 1;
    }
    Bytes file = BuildGraphicsFile(MakeSampleGraphicsItems(), false);
    if (file.empty() || !WriteBytesToFile(folder + "/graphics.dat", file)) {
        std::fprintf(stderr, "make_sample_data: cannot write graphics.dat\n");
        return 1;
    }
    if (!WriteSampleExtraGraphics(folder)) {
        std::fprintf(stderr, "make_sample_data: cannot write QVFgraphics.dat\n");
        return 1;
    }
    if (!WriteSampleHintFiles(folder)) {
        std::fprintf(stderr, "make_sample_data: cannot write the hint files\n");
        return 1;
    }
    if (!WriteSampleConfig(folder)) {
        std::fprintf(stderr, "make_sample_data: cannot write config.txt\n");
        return 1;
    }
#ifdef QVF_HAVE_SAMPLE_DUNGEON
    if (!WriteSampleDungeon(folder)) {
        std::fprintf(stderr, "make_sample_data: cannot write the sample dungeon\n");
        return 1;
    }
    // The new-adventure file of the utility: the sample dungeon at its start, in saved-game form.
    if (!save_writer::WriteSaveFile(folder + "/mini.dat", save_writer::SampleNewAdventurePlan())) {
        std::fprintf(stderr, "make_sample_data: cannot write mini.dat\n");
        return 1;
    }
#endif
    return 0;
}
