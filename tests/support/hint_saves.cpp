#include "tests/support/hint_saves.h"

#include <cstring>

#include "dungeon/extended_features.h"
#include "dungeon/save_format.h"
#include "runtime/file_slots.h"

bool WriteHintTestSave(const std::string& name, int level, int x, int y, const uint8_t* hintKey) {
    int16_t slot = OpenGameFile(name.c_str(), "wb");
    if (slot < 0) return false;
    // The block is a plain one whatever an earlier test of this process has read (another
    // dungeon's graphics identity or overlay would send the hint program looking for files).
    ResetExtendedFeatures();
    if (hintKey != nullptr) std::memcpy(HintIndexKey, hintKey, sizeof HintIndexKey);
    bool ok = WriteExtendedFeatures(slot);
    ResetExtendedFeatures();
    SavedBlocks blocks{};
    BuildSaveHeader(blocks.header, false, 0);
    blocks.globals.partyLevel = static_cast<int16_t>(level);
    blocks.globals.partyX = static_cast<int16_t>(x);
    blocks.globals.partyY = static_cast<int16_t>(y);
    blocks.globals.activeGroupCapacity = 3;
    blocks.globals.timerCapacity = 2;
    blocks.globals.firstFreeTimer = 0;
    blocks.activeGroups.assign(3 * kActiveGroupBytes, 0);
    blocks.party.assign(3328, 0);
    blocks.timerEntries.assign(2 * kTimerEntryBytes, 0);
    blocks.timerHeap.assign(2 * 2, 0);
    ok = ok && WriteSavedBlocks(FileSlotSaveStream(&slot), &blocks);
    CloseGameFile(slot);
    return ok;
}
