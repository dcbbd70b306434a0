/*
 * Gives each render test a private temporary folder and a renderer with no open files, loaded
 * graphics or game memory left over. Set-up clears the shared state itself as well as tear-down,
 * so a test does not depend on how the one before it ended. The free functions supply shell
 * commands, file contents and repeatable sample data.
 */
#include "tests/render/render_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "render/level_graphics.h"
#include "render/palette.h"
#include "runtime/file_slots.h"

void RenderTest::SetUp() {
    RuntimeTest::SetUp();
    char pattern[] = "/tmp/qvf-render-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    folder_ = mkdtemp(pattern);
    CloseGraphicsFile();
    CloseAllFileSlots();
    FreeAllGraphics();
    FreeGameMemory();
    SetStoredGraphicsIdentity(0, 0, 0);
    ViewBuffer = nullptr;
    ViewBufferOverwritten = 0;
    // What a level's graphics leave behind: every test starts before any level is entered.
    std::memset(OrnamentGraphicTable, 0, sizeof OrnamentGraphicTable);
    std::memset(StairsGraphicTable, 0, sizeof StairsGraphicTable);
    std::memset(DoorGraphicTable, 0, sizeof DoorGraphicTable);
    AlcoveOrnamentPositions[0] = AlcoveOrnamentPositions[1] = AlcoveOrnamentPositions[2] = -1;
    WallOrnament2Position = MarkedOrnamentPosition = -1;
    ResetPaletteFade();
    dataFolder_ = folder_ + "/";
    // The data folder is passed with backslash separators, while folder_ keeps the slashes that
    // the host's file calls need.
    for (char& c : dataFolder_)
        if (c == '/') c = '\\';
    SetDataFolder(dataFolder_.c_str());
}

void RenderTest::TearDown() {
    CloseGraphicsFile();
    CloseAllFileSlots();
    FreeAllGraphics();
    FreeGameMemory();
    ViewBuffer = nullptr;
    SetDataFolder(nullptr);
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, so tear-down still
    // reaches the base class.
    std::filesystem::remove_all(folder_, ignored);
    RuntimeTest::TearDown();
}

void RenderTest::WriteGraphics(const Bytes& file) {
    // A failed ASSERT leaves only this helper; the calling test runs on unless it checks for the
    // failure.
    ASSERT_TRUE(WriteBytesToFile(folder_ + "/graphics.dat", file));
}

int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

Bytes ReadFileBytes(const std::string& path) {
    Bytes bytes;
    // A file that can't be opened gives the same empty result as an empty file.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

Bytes SampleText(size_t n, uint32_t seed) {
    static const char* words[] = {"dungeon ",         "torch ", "\x90",         "door ",
                                  "aaaaaaaaaaaa",     "x",      "\x90\x90\x90", "champion ",
                                  "\0\0\0\0\0\0\0\0", "key "};
    Bytes out;
    while (out.size() < n) {
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 10];
        // Word 8 is eight zero bytes, which a terminator search would measure as length 0, so its
        // length is given outright.
        size_t len = (seed >> 16) % 10 == 8 ? 8 : std::char_traits<char>::length(w);
        for (size_t i = 0; i < len && out.size() < n; ++i)
            out.push_back(static_cast<uint8_t>(w[i]));
        if (((seed >> 8) & 7) == 0) out.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return out;
}
