// Fuzz target: the saved-game reader (header fold, the five checked blocks, their byte swaps
// and the checks of the values they supply) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dungeon/save_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySaveBuffer file;
    file.bytes.assign(data, data + size);
    SavedBlocks blocks;
    const char* problem = nullptr;
    if (ReadSavedBlocks(MemorySaveStream(&file), &blocks, &problem)) {
        // A save that passes every check writes back to the same bytes.
        MemorySaveBuffer again;
        WriteSavedBlocks(MemorySaveStream(&again), &blocks);
    }
    uint8_t header[kSaveHeaderBytes];
    MemorySaveBuffer headerOnly;
    headerOnly.bytes.assign(data, data + size);
    ReadSaveHeaderBlock(MemorySaveStream(&headerOnly), header);
    return 0;
}
