// Fuzzing the keyed record store on pages that a file brought in: the input is a few control
// bytes and then the pages of database 11 as they would be read. Whatever the pages hold, the
// check, the finds, takes and puts, the keyed bits and the cell attributes must stay inside the
// area and end.
#include "dungeon/keyed_store.h"

#include <cstdint>
#include <cstring>

#include "dungeon/database.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/routines.h"

namespace {

constexpr size_t kControlBytes = 8;
constexpr int kMaxPages = 24;

// A one-level dungeon of 32 x 32 squares, so that the cell attributes have a level to read.
void BuildOneLevel() {
    uint8_t header[kDungeonHeaderSize] = {};
    SetDungeonHeader(header);
    SetLevelCount(1);
    WriteLE16(LevelDescriptorOf(0) + 8, static_cast<uint16_t>((31 << 6) | (31 << 11)));
    AllocateMapBytes(32 * 32);
    BuildLevelTables(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = PlatformStart(PlatformBackend::Headless);
    (void)started;
    if (size < kControlBytes) return 0;
    const uint8_t* control = data;
    const uint8_t* pageBytes = data + kControlBytes;
    size_t pageLength = size - kControlBytes;
    int pages = static_cast<int>(pageLength / kKeyedPageBytes);
    if (pages > kMaxPages) pages = kMaxPages;

    FreeDungeonDatabase();
    BuildOneLevel();
    if (control[0] & 1) {
        // A well-formed store of records of several sizes, then damaged by the input's bytes
        // (XOR), so that the walks meet plausible chains with faults in them.
        AttachKeyedStore(&KeyedStore);
        uint32_t filler[kKeyedMaxDataWords] = {};
        for (size_t k = 0; k < pageLength && k < 64; ++k)
            PutKeyedRecord(0x04000000u + static_cast<uint32_t>(pageBytes[k] & 31), filler,
                           pageBytes[k] % (kKeyedMaxDataWords + 1));
        uint8_t* area = ObjectDatabase.records[DBKeyedPage];
        size_t areaBytes = static_cast<size_t>(RecordCountOfType(DBKeyedPage)) * kKeyedPageBytes;
        for (size_t k = 64; k < pageLength && k - 64 < areaBytes; ++k) area[k - 64] ^= pageBytes[k];
    } else {
        if (pages > 0) {
            AllocateDatabase(DBKeyedPage, pages);
            SetRecordCount(DBKeyedPage, pages);
            std::memcpy(ObjectDatabase.records[DBKeyedPage], pageBytes,
                        static_cast<size_t>(pages) * kKeyedPageBytes);
        }
        AttachKeyedStore(&KeyedStore);
    }
    const char* problem = nullptr;
    ValidateKeyedStore(&KeyedStore, &problem);

    // Keys from the control bytes and from the pages themselves (so that chains are hit).
    const uint32_t seed = ReadLE32(control);
    uint32_t keys[8];
    for (int k = 0; k < 8; ++k) {
        size_t at = (static_cast<size_t>(control[4 + (k & 3)]) * 4 + 4 * k) % (pageLength + 1);
        keys[k] = at + 4 <= pageLength ? ReadLE32(pageBytes + at) : seed + static_cast<uint32_t>(k);
    }
    uint32_t words[kKeyedMaxDataWords] = {};
    for (int k = 0; k < kKeyedMaxDataWords; ++k) words[k] = seed ^ static_cast<uint32_t>(k);
    uint32_t out[kKeyedMaxDataWords + 2];
    const int rounds = 1 + (control[4] & 31);
    for (int r = 0; r < rounds; ++r) {
        uint32_t key = keys[r & 7];
        uint8_t* found = nullptr;
        int n = FindKeyedRecord(key, &found);
        if (n > 0) (void)KeyedDataWord(found, n - 1);
        switch ((control[5] >> (r & 7)) & 3) {
            case 0:
                PutKeyedRecord(key, words, (control[6] + r) % (kKeyedMaxDataWords + 1));
                break;
            case 1:
                TakeKeyedRecord(key, out, (control[7] + r) % (kKeyedMaxDataWords + 2));
                break;
            case 2:
                (void)TestKeyedBit(0, r & 31, (seed >> r) & 31, r & 15);
                break;
            default:
                (void)GetCellAttribute(&CellAttributes, 0, (seed + r) & 31, (seed >> 8) & 31);
                (void)GetLevelCellDefault(&CellAttributes, r & 63);
                break;
        }
    }
    ValidateKeyedStore(&KeyedStore, &problem);
    FreeDungeonDatabase();
    ResetRoutineEngine();
    HeadlessReset();
    return 0;
}
