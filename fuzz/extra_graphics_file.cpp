// Fuzz target: "QVFgraphics.dat" as a whole: the directory, every section it names read through
// its own reader (portraits, overlays, sounds, viewport palettes) and the "Background Graphic"
// sections used as container items by the custom display operations (view descriptors, custom
// programs, masked blits, sprites, affine bitmaps and virtual masks) on a view buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/platform.h"
#include "render/colour_tables.h"
#include "render/extra_graphics.h"
#include "render/portraits.h"
#include "render/sound.h"
#include "render/view.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

namespace {

// mkdtemp fills in the X's in place, so the pattern has to be a writable array. The folder is made
// once per process and its file is rewritten for each input.
std::string Folder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/qvf-fuzz-extra-XXXXXX";
        std::string made = mkdtemp(pattern);
        PlatformStart(PlatformBackend::Headless);
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 4 MiB are skipped to bound the time of a run.
    if (size > (1u << 22)) return 0;
    std::string folder = Folder();
    FILE* file = std::fopen((folder + "/QVFgraphics.dat").c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    HeadlessReset();
    ResetRoutineEngine();
    std::string programForm = folder + "/";
    // The data folder is passed with backslashes, while fopen above needs the slashes of the
    // host's path.
    for (char& c : programForm)
        if (c == '/') c = '\\';
    SetDataFolder(programForm.c_str());
    // The file has just been replaced, so whatever was kept from the previous input's file has to
    // go before anything is read.
    ResetExtraGraphicsFile();
    ResetViewportOverlay();
    FreePortraitCache();
    ResetSound();
    BuildColourTables();
    std::vector<uint8_t> view(kViewportBufferBytes, 0);
    // The view buffer is local to this call; the old pointer is put back before returning so that
    // `d` never keeps one to freed memory.
    uint8_t* savedView = d.ViewportBuffer;
    d.ViewportBuffer = view.data();

    // The directory's first entries, each section read as its type says.
    std::vector<int32_t> items;
    // The entry count is the little-endian word at byte 8, and 36-byte entries follow from byte
    // 12. A count that reads as negative runs no entries.
    const int32_t count = size >= 12 ? static_cast<int32_t>(ReadLE32(data + 8)) : 0;
    // Stops after 16 entries or at the first that does not fit wholly in the input, whatever the
    // count claims: with 100 bytes, entries end at 48 and 84, and the third would need 120, so two
    // are read.
    for (int32_t i = 0; i < count && i < 16 && 12 + 36 * static_cast<size_t>(i + 1) <= size; ++i) {
        const uint8_t* entry = data + 12 + 36 * i;
        const int32_t type = static_cast<int32_t>(ReadLE32(entry));
        const int32_t id = static_cast<int32_t>(ReadLE32(entry + 4));
        switch (type) {
            case 0:
                SelectOverlay(id, 0, 50, 0, 0);
                // The colour table is built only when the selection left a palette to build it
                // from.
                if (!ViewportOverlay.palette.empty()) {
                    static const uint16_t palette[16] = {0x777, 0x700, 0x070, 0x007};
                    BuildDisplayColourTable(&ViewportOverlay, palette);
                }
                break;
            case 1:
                GetPortrait(id);
                break;
            case 2:
                LoadExtraSound(id);
                break;
            case 3:
                // Only the id is kept; the sections are used after the loop, when all items are
                // known and can be paired.
                items.push_back(id);
                break;
            case 4:
                BlendOverlayPalette(id, 0, 0, 60);
                break;
            // Types without a reader of their own, negative ones included, go through the general
            // section reader, whose result is released here.
            default: {
                int32_t bytes = 0;
                FreeMemory(ReadExtraGraphicsSection(type, id, 0, &bytes, 1));
                break;
            }
        }
        // A reader may have asked the program to stop; the remaining entries are then skipped, but
        // the operations and cleanup below still run.
        if (ProgramStopping()) break;
    }
    // The custom operations on the items, with parts and positions from the data's last bytes.
    const uint8_t* tail = size >= 8 ? data + size - 8 : nullptr;
    // Gives 0-3 from one of the last eight bytes, so k must be 0-7; inputs under eight bytes give
    // 0 throughout.
    auto pick = [&](int k) { return tail != nullptr ? tail[k] % 4 : 0; };
    for (int32_t d0 = 0; d0 < 4; ++d0) {
        for (int k = 0; k <= 8; ++k) GetViewDescriptorWord(d0, k);
        GetViewDescriptorListEntry(d0, pick(0));
        int32_t words = 0;
        GetCustomDisplayProgram(d0, &words);
    }
    // Every item meets every item, itself included; the limit of 16 entries keeps this to 256
    // pairs.
    for (int32_t item : items) {
        for (int32_t other : items) {
            MaskedBlitToView(item, pick(1), other);
            DrawSpriteToView(item, pick(2), pick(3));
            CreateAffineBitmap(1000 + other, other, item, pick(4));
            // The last two values are 16, 32, 48 or 64 and 1 to 4, so neither is zero: a byte 7 of
            // 6 gives 16 * (1 + 2) = 48.
            const int32_t header[6] = {0, 0, pick(5), pick(6), 16 * (1 + pick(7)), 1 + pick(0)};
            const int32_t affine[6] = {32, pick(1) - 2, 0, pick(2) - 2, 32, 0};
            CreateVirtualMask(2000 + item, pick(3), header, affine, other, pick(4));
            const int32_t params[12] = {32, 0, 0, 0, 32, 0, 0, 0, pick(5), pick(6), 16, 2};
            CreateVirtualAffineMask(3000 + item, pick(7), params);
        }
        int32_t bytes = 0;
        GetContainerPart(item, pick(0), &bytes);
    }

    d.ViewportBuffer = savedView;
    // Repeats the resets from the start and closes the file slots, so the next input can rewrite
    // the file with nothing still open on it.
    ResetExtraGraphicsFile();
    ResetViewportOverlay();
    FreePortraitCache();
    ResetSound();
    CloseAllFileSlots();
    return 0;
}
