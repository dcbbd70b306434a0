#include "render/view_contents.h"

#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "game/game_state.h"

// STUB: draws nothing
void DrawSquareContents(uint16_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

const uint8_t* GetObjectClassRow(uint16_t rn) {
    if (rn == kRNnul || GetRecordType(rn) != DBWeapon) return nullptr;
    const uint8_t* record = GetRecordAddress(rn);
    if (record == nullptr) return nullptr;
    const int kind = RecordWord(record, 1) & 0x7F;
    if (kind >= kWeaponEntryCount) return nullptr;
    return d.Item559 + kItem559WeaponTable + 6 * kind;
}
