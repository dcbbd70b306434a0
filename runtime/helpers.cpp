// The generators, allocation, memory and string helpers, growable text, 32-bit values in
// 16-bit storage, byte swaps, sound wrappers, game-data release and translations.
#include "runtime/helpers.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/hooks.h"
#include "runtime/window.h"

// Goes up by one with each draw from the game's generator, since all of those pass through
// DrawGame. DrawingRandom does not count here.
uint32_t RandomDrawCount = 0;
// Must start at the same value as kDrawingSeedStart, or ResetGenerators would not bring back the
// sequence of a fresh start.
uint32_t DrawingSeed = 12345;

namespace {

constexpr uint32_t kGeneratorMultiplier = 3141592621u;
constexpr uint32_t kGeneratorIncrement = 11;
constexpr uint32_t kDrawingSeedStart = 12345;
constexpr int32_t kAllocationFailureCode = 55990;
constexpr int kFatalStopExitStatus = 3;  // the program's exit status after a fatal stop
constexpr int kTranslationLineBuffer = 199;

// The state lives behind GameHook, which must point at it before the first draw. Each call
// advances it once, so an added or removed draw changes every later random result of the game.
uint32_t DrawGame() {
    uint32_t& state = *GameHook.randomNumber;
    state = AdvanceGenerator(state);
    ++RandomDrawCount;
    return state;
}

[[noreturn]] void StopForMemory() {
    ShowMessageBox("Cannot allocate memory", "Fatal error", 1);
    SystemError(kAllocationFailureCode, nullptr);
    // Reached only if SystemError returns; it keeps the promise of [[noreturn]], on which the
    // allocators rely to never hand out null.
    std::exit(kFatalStopExitStatus);
}

// Borrowed from the caller of SetAttackNameList, neither copied nor freed here, so the list must
// stay in place while names are looked up.
const char* AttackNames = nullptr;
size_t AttackNamesSize = 0;

char* FileSearchBuffer = nullptr;

// Both texts are separate heap blocks owned by the table and freed in FreeTranslations.
struct TranslationPair {
    char* name;
    char* value;
};
TranslationPair* TranslationTable = nullptr;
int32_t TranslationTableCount = 0;

// The pointer table behind 32-bit pointer fields. Handle 0 is null.
std::vector<const void*> HandleTable{nullptr};
// Numbers of released handles, taken again before HandleTable grows.
std::vector<uint32_t> FreeHandles;
// The inverse of HandleTable: for each pointer with a handle, the table entry at that handle is
// the pointer. Both must be changed together.
std::unordered_map<const void*, uint32_t> HandleOf;

char* CopyToBlock(const char* begin, size_t length) {
    char* block = static_cast<char*>(AllocOrDie(length + 1));
    std::memcpy(block, begin, length);
    block[length] = '\0';
    return block;
}

}  // namespace

// The game's generator and the drawing generator.

uint32_t AdvanceGenerator(uint32_t state) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. State 0 gives 11, and
    // state 1 gives 3141592632.
    return state * kGeneratorMultiplier + kGeneratorIncrement;
}

// Drops the low 8 bits, whose sequence repeats after few draws in a generator of this kind. The
// result is 0 to 16777215.
uint32_t Random24() {
    return DrawGame() >> 8;
}

uint32_t RandomBelow(uint32_t n) {
    if (n == 0) return 0;
    // Only 16 bits take part, so the result stays below 65536 even for a larger n. With a new
    // state of 0x12345678 and n = 10, the bits are 0x3456 = 13398, which gives 8.
    return (Random24() & 0xFFFF) % n;
}

uint32_t RandomBit() {
    return (DrawGame() >> 8) & 1;
}

uint32_t Random0To3() {
    return (DrawGame() >> 8) & 3;
}

// Has a seed of its own, so that drawing on the screen does not shift the sequence of game draws.
uint32_t DrawingRandom(uint32_t n) {
    if (n == 0) return 0;
    DrawingSeed = AdvanceGenerator(DrawingSeed);
    return (DrawingSeed >> 7) % n;
}

// The game's own state behind GameHook is not changed; only its draw count and the drawing seed go
// back.
void ResetGenerators() {
    RandomDrawCount = 0;
    DrawingSeed = kDrawingSeedStart;
}

// Allocation.

void* AllocOrDie(size_t size, int) {
    // malloc(0) may answer null, which would look like a lack of memory, so at least one byte is
    // asked for.
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) StopForMemory();
    return block;
}

// The block may move, so the caller must replace its old pointer with the result. A null block
// acts as a new allocation.
void* ReallocOrDie(void* block, size_t size, int) {
    void* resized = std::realloc(block, size != 0 ? size : 1);
    if (resized == nullptr) StopForMemory();
    return resized;
}

void FreeMemory(void* block) {
    std::free(block);
}

// Memory and strings.

void MoveBlock(const void* source, void* destination, size_t n) {
    if (n != 0) std::memmove(destination, source, n);
}

void ClearBytes(void* destination, size_t n) {
    if (n != 0) std::memset(destination, 0, n);
}

// The stride is in bytes and may be negative. The result points one stride past the last byte
// filled, so that a further fill can go on from there.
uint8_t* FillBytesStrided(void* destination, uint16_t count, uint8_t value, int16_t stride) {
    uint8_t* p = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
        *p = value;
        p += stride;
    }
    return p;
}

uint16_t* FillWordsStrided(void* destination, uint16_t count, uint16_t value, int16_t strideBytes) {
    uint8_t* p = static_cast<uint8_t*>(destination);
    // A stride of 5 becomes 4 and -3 becomes -2; a stride of 1 becomes 0, so that every write
    // lands on the same word.
    const int step = (strideBytes / 2) * 2;  // whole words, halved toward zero
    for (uint32_t i = 0; i < count; ++i) {
        WriteLE16(p, value);
        p += step;
    }
    return reinterpret_cast<uint16_t*>(p);
}

void AppendWords(uint8_t** cursor, const void* source, int n) {
    if (n < 0) return;
    // n is the index of the last word, not the count: 0 copies one word, 3 copies four words or 8
    // bytes. The cursor then moves past them.
    const size_t bytes = 2 * (static_cast<size_t>(n) + 1);
    std::memmove(*cursor, source, bytes);
    *cursor += bytes;
}

void AppendString(char* destination, const char* source) {
    std::strcat(destination, source);
}

// Compares bytes as unsigned, so characters from 128 up sort after ASCII. The difference lies
// within -255 to 255 and fits the result.
int16_t CompareStrings(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int16_t>(static_cast<int>(*x) - static_cast<int>(*y));
}

// Writes no terminator when the source has n or more characters, and does not pad a shorter one.
void CopyStringN(char* destination, const char* source, int n) {
    for (int i = 0; i < n; ++i) {
        destination[i] = source[i];
        if (source[i] == '\0') return;
    }
}

int16_t StringLength(const char* text) {
    return static_cast<int16_t>(std::strlen(text));
}

const char* FindCharacter(const char* text, char c) {
    // strchr would find the terminator itself for '\0'; here that search finds nothing.
    if (c == '\0') return nullptr;
    return std::strchr(text, c);
}

const char* GetListStringIn(const char* list, size_t size, int n) {
    // Keeps the low 8 bits, so 256 asks for text 0 and -1 becomes 255, the empty text. In a 4-byte
    // list "A\0B\0", text 1 starts at offset 2, and text 2 would start at 4, past the end, so it
    // is empty.
    n &= 0xFF;
    if (n == 255 || list == nullptr) return "";
    size_t at = 0;
    for (int skipped = 0; skipped < n; ++skipped) {
        while (at < size && list[at] != '\0') ++at;
        if (at >= size) return "";
        ++at;  // past the terminator
    }
    if (at >= size) return "";
    // The text must end inside the list.
    if (std::memchr(list + at, '\0', size - at) == nullptr) return "";
    return list + at;
}

void SetAttackNameList(const char* list, size_t size) {
    AttackNames = list;
    AttackNamesSize = size;
}

const char* GetListString(int n) {
    return GetListStringIn(AttackNames, AttackNamesSize, n);
}

// Growable text.

void NewText(char** text) {
    *text = static_cast<char*>(AllocOrDie(1));
    (*text)[0] = '\0';
}

// Puts "\r\n" before every line but the first: "ab" and then "cd" give "ab\r\ncd". The line must
// not point into the text itself, as the reallocation may move that.
void AppendTextLine(char** text, const char* line) {
    if (*text == nullptr) NewText(text);
    const size_t oldLength = std::strlen(*text);
    const size_t lineLength = std::strlen(line);
    *text = static_cast<char*>(ReallocOrDie(*text, oldLength + lineLength + 5));
    char* end = *text + oldLength;
    if (oldLength != 0) {
        *end++ = '\r';
        *end++ = '\n';
    }
    std::memcpy(end, line, lineLength + 1);
}

void FreeText(char** text) {
    FreeAndClear(*text);
}

// 32-bit values kept as two 16-bit halves.

void StoreIntAsWords(void* place, int32_t value) {
    uint8_t* p = static_cast<uint8_t*>(place);
    // Made unsigned before the shift, so no sign bits are drawn in: -2 is stored as 0xFFFE and
    // then 0xFFFF.
    WriteLE16(p, static_cast<uint16_t>(static_cast<uint32_t>(value)));
    WriteLE16(p + 2, static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16));
}

int32_t LoadIntFromWords(const void* place) {
    const uint8_t* p = static_cast<const uint8_t*>(place);
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLE16(p)) |
                                (static_cast<uint32_t>(ReadLE16(p + 2)) << 16));
}

int32_t LoadRecordLong(const void* record) {
    return LoadIntFromWords(record);
}

// A pointer keeps one handle until it is released, so two fields that hold the same pointer hold
// equal values.
uint32_t PointerHandle(const void* pointer) {
    if (pointer == nullptr) return 0;
    auto found = HandleOf.find(pointer);
    if (found != HandleOf.end()) return found->second;
    uint32_t handle;
    if (!FreeHandles.empty()) {
        handle = FreeHandles.back();
        FreeHandles.pop_back();
        HandleTable[handle] = pointer;
    } else {
        handle = static_cast<uint32_t>(HandleTable.size());
        HandleTable.push_back(pointer);
    }
    HandleOf.emplace(pointer, handle);
    return handle;
}

void* HandlePointer(uint32_t handle) {
    if (handle == 0 || handle >= HandleTable.size()) return nullptr;
    return const_cast<void*>(HandleTable[handle]);
}

// Release a pointer when its block is freed, or a new block at the same address would inherit the
// handle. Fields still holding the handle load null at first, but another pointer once the number
// is reused.
void ReleasePointerHandle(const void* pointer) {
    auto found = HandleOf.find(pointer);
    if (found == HandleOf.end()) return;
    HandleTable[found->second] = nullptr;
    FreeHandles.push_back(found->second);
    HandleOf.erase(found);
}

void StorePointerAsWords(void* place, const void* pointer) {
    StoreIntAsWords(place, static_cast<int32_t>(PointerHandle(pointer)));
}

void* LoadPointerFromWords(const void* place) {
    return HandlePointer(static_cast<uint32_t>(LoadIntFromWords(place)));
}

void* LoadPointerFromWordArray(const uint16_t* words) {
    const uint32_t handle =
        static_cast<uint32_t>(words[0]) | (static_cast<uint32_t>(words[1]) << 16);
    return HandlePointer(handle);
}

void StorePointerInWordArray(uint16_t* words, const void* pointer) {
    const uint32_t handle = PointerHandle(pointer);
    words[0] = static_cast<uint16_t>(handle);
    words[1] = static_cast<uint16_t>(handle >> 16);
}

void StorePointerInShortArray(int16_t* shorts, const void* pointer) {
    const uint32_t handle = PointerHandle(pointer);
    shorts[0] = static_cast<int16_t>(handle & 0xFFFF);
    shorts[1] = static_cast<int16_t>(handle >> 16);
}

// Byte order.

uint32_t SwapBytes32(uint32_t value) {
    // 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

void SwapMouseZoneList(void* list, size_t sizeBytes) {
    constexpr size_t kRecordBytes = 12;
    uint8_t* p = static_cast<uint8_t*>(list);
    for (size_t at = 0; at + kRecordBytes <= sizeBytes; at += kRecordBytes) {
        // A first word of zero ends the list. The test works before the swap because zero reads
        // the same in either byte order.
        if (p[at] == 0 && p[at + 1] == 0) return;
        SwapWordsInPlace(p + at, kRecordBytes / 2);
    }
}

void SwapMouseZoneList(void* list) {
    // With no real limit on the size, only the zero record stops the walk, so the list must have
    // one.
    SwapMouseZoneList(list, SIZE_MAX);
}

// Small values.

int Min(int a, int b) {
    return a < b ? a : b;
}
int Max(int a, int b) {
    return a > b ? a : b;
}

int16_t ClampValue(int low, int value, int high) {
    if (value <= low) return static_cast<int16_t>(low);
    return static_cast<int16_t>(value < high ? value : high);
}

int GetTwoBitField(int value, int i) {
    // Field 0 is the lowest pair of bits. For the value 39 (binary 100111), field 1 is 39 >> 2 =
    // 9, and 9 & 3 = 1.
    return (value >> (2 * i)) & 3;
}

// Sound and the screen.

bool PlaySoundImage(const void* image, uint32_t size, int flags) {
    // Only an image in memory (flag 4) is played; the other flags are not looked at.
    if (image == nullptr || (flags & 4) == 0) return false;
    return PlatformPlayWave(image, size);
}

void StopSound() {
    PlatformStopSound();
}

void RequestRedraw() {
    InvalidateWindow(false);
}

char* GetFileSearchBuffer() {
    return FileSearchBuffer;
}
void SetFileSearchBuffer(char* buffer) {
    FileSearchBuffer = buffer;
}

// Translations.

const char* TranslateText(const char* text) {
    if (text == nullptr) return text;
    // The match is exact, and the first of several equal names wins. Without a match the caller
    // gets its own pointer back; a translated text is valid only until FreeTranslations.
    for (int32_t i = 0; i < TranslationTableCount; ++i) {
        if (std::strcmp(TranslationTable[i].name, text) == 0) return TranslationTable[i].value;
    }
    return text;
}

void LoadTranslations() {
    // The old pairs go first, so loading again replaces them, and a missing file leaves the table
    // empty.
    FreeTranslations();
    const int16_t slot = OpenGameFile("Translation.txt", "r");
    if (slot < 0) return;
    char line[kTranslationLineBuffer];
    while (GetsGameFile(line, sizeof line, slot) != nullptr) {
        const char* quotes[4];
        int found = 0;
        for (const char* p = line; *p != '\0' && found < 4; ++p) {
            if (*p == '"') quotes[found++] = p;
        }
        // A line such as "Yes" "Oui" gives the name Yes and the value Oui; text outside the first
        // two quoted parts is ignored. Any line with fewer than four quotes, even a blank one,
        // brings the warning and is skipped.
        if (found < 4) {
            ShowMessageBox("Bad Translation Line", "Warning", 1);
            continue;
        }
        TranslationTable = static_cast<TranslationPair*>(
            ReallocOrDie(TranslationTable, sizeof(TranslationPair) * (TranslationTableCount + 1)));
        TranslationPair& pair = TranslationTable[TranslationTableCount++];
        pair.name = CopyToBlock(quotes[0] + 1, quotes[1] - quotes[0] - 1);
        pair.value = CopyToBlock(quotes[2] + 1, quotes[3] - quotes[2] - 1);
    }
    CloseGameFile(slot);
}

void FreeTranslations() {
    for (int32_t i = 0; i < TranslationTableCount; ++i) {
        FreeMemory(TranslationTable[i].name);
        FreeMemory(TranslationTable[i].value);
    }
    // The pointer and the count are cleared together, so that TranslateText does not walk a freed
    // table and the next load starts afresh.
    FreeAndClear(TranslationTable);
    TranslationTableCount = 0;
}

int32_t TranslationCount() {
    return TranslationTableCount;
}
