// Fuzz target: the saved-game reader (header fold, the five checked blocks, their byte swaps
// and the checks of the values they supply) on arbitrary bytes. The first byte chooses the form:
// even, the bytes are read as a saved game; odd, they fill the blocks of a save that is written
// with good sums first, so that the value checks see hostile values behind a valid header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dungeon/save_format.h"
#include "game/game_state.h"

namespace {

void ReadBack(MemorySaveBuffer* file) {
    SavedBlocks blocks;
    const char* problem = nullptr;
    if (ReadSavedBlocks(MemorySaveStream(file), &blocks, &problem)) {
        MemorySaveBuffer again;
        WriteSavedBlocks(MemorySaveStream(&again), &blocks);
    }
}

void Fill(std::vector<uint8_t>* bytes, size_t size, const uint8_t* data, size_t length,
          size_t* cursor) {
    bytes->assign(size, 0);
    for (size_t i = 0; i < size && length != 0; ++i) (*bytes)[i] = data[(*cursor)++ % length];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        MemorySaveBuffer file;
        file.bytes.assign(data + 1, data + size);
        ReadBack(&file);
        uint8_t header[kSaveHeaderBytes];
        MemorySaveBuffer headerOnly;
        headerOnly.bytes.assign(data + 1, data + size);
        ReadSaveHeaderBlock(MemorySaveStream(&headerOnly), header);
        return 0;
    }
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    uint8_t record[kSaveGlobalsBytes] = {};
    std::copy_n(rest, std::min<size_t>(length, kSaveGlobalsBytes), record);
    SavedBlocks blocks;
    DecodeSaveGlobals(record, &blocks.globals);
    std::fill(std::begin(blocks.header), std::end(blocks.header), 0);
    const int groups = std::clamp<int>(blocks.globals.activeGroupCapacity, 0, 600);
    const int timers = std::clamp<int>(blocks.globals.timerCapacity, 0, 600);
    size_t cursor = kSaveGlobalsBytes;
    Fill(&blocks.activeGroups, static_cast<size_t>(groups) * kActiveGroupBytes, rest, length,
         &cursor);
    Fill(&blocks.party, kPartyBlockBytes, rest, length, &cursor);
    Fill(&blocks.timerEntries, static_cast<size_t>(timers) * kTimerEntryBytes, rest, length,
         &cursor);
    Fill(&blocks.timerHeap, static_cast<size_t>(timers) * 2, rest, length, &cursor);
    MemorySaveBuffer file;
    WriteSavedBlocks(MemorySaveStream(&file), &blocks);
    ReadBack(&file);
    return 0;
}
