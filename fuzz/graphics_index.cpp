// Fuzz target: the graphics-file reader on arbitrary files: the index in either form, stored
// and compressed items read raw and decoded as images, through the block cache.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/game_memory.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"

namespace {

std::string Folder() {
    // The static initialiser runs once per process, so every input reuses one temporary folder and
    // the platform is started a single time.
    static std::string folder = [] {
        char pattern[] = "/tmp/qvf-fuzz-graphics-XXXXXX";
        std::string made = mkdtemp(pattern);
        PlatformStart(PlatformBackend::Headless);
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string folder = Folder();
    FILE* file = std::fopen((folder + "/graphics.dat").c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    HeadlessReset();
    ResetRoutineEngine();
    std::string programForm = folder + "/";
    // fopen above takes the path with slashes; SetDataFolder gets the same path with backslashes,
    // the last one included.
    for (char& c : programForm)
        if (c == '/') c = '\\';
    SetDataFolder(programForm.c_str());
    SetUpGameMemory();
    LoadGraphicsIndex();
    std::vector<uint8_t> buffer;
    // The cap of 64 keeps an input that claims a huge item count from taking too long.
    for (int n = 0; n < graphicsIndex.itemCount && n < 64; ++n) {
        int32_t expanded = GetGraphicsItemSize(n);
        // The extra byte keeps the buffer non-empty for an item of size 0, and the limit passed
        // below equals the buffer's size exactly.
        buffer.assign(static_cast<size_t>(expanded) + 1, 0);
        ReadGraphic(n | 0x8000, buffer.data(), 0, 0, expanded + 1);
        buffer.assign(32000, 0);
        ReadGraphic(n, buffer.data(), 0, 0, 32000);
    }
    // The last item goes through the cache, even when it lies beyond the 64 read above.
    if (graphicsIndex.itemCount > 0) GetGraphic(graphicsIndex.itemCount - 1);
    CloseGraphicsFile();
    CloseAllFileSlots();
    FreeAllGraphics();
    FreeGameMemory();
    return 0;
}
