// Fuzzing DecodeText: the input gives the mode, the buffer size, the text record, the escape
// tables, the champions' names, a keyed text and the packed words.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dungeon/keyed_store.h"
#include "dungeon/records.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

// Byte 0-1 are the mode, 2 the buffer size, 3-4 the record's second word, 5 the party, 6 the
// flags; the rest is handed out in order through `take`. Flag bit 0 asks for escape tables, bit 1
// for names, bit 2 for a keyed text, and what remains becomes packed words.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = PlatformStart(PlatformBackend::Headless);
    (void)started;
    if (size < 8) return 0;
    const uint16_t mode = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const int bufferSize = data[2];  // 0-255
    uint8_t record[4] = {0xFE, 0xFF, data[3], data[4]};
    ClearGameState();
    d.ChampionCount = data[5] & 7;
    // Gives -2 to 5, so indices on both sides of the four champions occur.
    d.LeaderIndex = static_cast<int16_t>((data[5] >> 3) & 7) - 2;
    const size_t flags = data[6];
    size_t at = 7;
    // Copies no more than is left, so `at` never passes `size`; a short input leaves the rest of
    // the target as it was.
    auto take = [&](void* to, size_t n) {
        size_t k = n < size - at ? n : size - at;
        std::memcpy(to, data + at, k);
        at += k;
    };
    if (flags & 1) take(TextEscapeTables, sizeof TextEscapeTables);
    for (int c = 0; c < 4 && (flags & 2); ++c) take(ChampionAt(c)->name, 8);
    FreeDatabase(DBKeyedPage);
    KeyedStore.area = nullptr;
    AttachKeyedStore(&KeyedStore);
    if (flags & 4) {
        char keyed[120] = {};
        take(keyed, 100);
        StoreKeyedText(keyed, static_cast<uint32_t>(flags >> 3));
    }
    const size_t words = (size - at) / 2;
    // The extra word keeps the request nonzero when no packed words are left.
    d.TextWords = static_cast<uint16_t*>(AllocOrDie(words * 2 + 2));
    std::memcpy(d.TextWords, data + at, words * 2);
    d.TextWordCount = static_cast<int32_t>(words);
    const int texts = 1 + static_cast<int>(words % 5);
    d.TextOffsets = static_cast<int32_t*>(AllocOrDie(static_cast<size_t>(texts) * 4));
    // Offsets run from -1 to `words`, one step outside the table at either end: with 3 words and a
    // byte 7 of 4, the first is 4 % 5 - 1 = 3.
    for (int i = 0; i < texts; ++i)
        d.TextOffsets[i] = static_cast<int32_t>((i * 7 + data[7 % size]) % (words + 2)) - 1;
    TextOffsetCount = texts;
    std::vector<char> out(static_cast<size_t>(bufferSize) + 1);
    DecodeText(out.data(), record, mode, bufferSize);
    FreeTextTables();
    FreeDatabase(DBKeyedPage);
    KeyedStore.area = nullptr;
    TextTooLongReported = false;
    ResetRoutineEngine();
    HeadlessReset();
    return 0;
}
