// The saved-game format and its block primitives.
#include "dungeon/save_format.h"

#include <cstring>

#include "dungeon/dungeon_file.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"

namespace {

// The context is a pointer to the slot number, read again on each call, so the int16_t given to
// FileSlotSaveStream must outlive the stream.
int32_t SlotRead(void* context, void* buffer, int32_t n) {
    return ReadGameFile(*static_cast<int16_t*>(context), n, buffer);
}
int32_t SlotWrite(void* context, const void* buffer, int32_t n) {
    return WriteGameFile(*static_cast<int16_t*>(context), n, const_cast<void*>(buffer));
}
// Reads like a file: when fewer than n bytes are left it copies what there is and returns the
// smaller count, which ReadAll then treats as failure. With 10 bytes left, a request for 16
// returns 10. A negative n counts as zero. readPosition must not lie past the end of bytes,
// because left is an unsigned difference.
int32_t MemoryRead(void* context, void* buffer, int32_t n) {
    auto* memory = static_cast<MemorySaveBuffer*>(context);
    size_t left = memory->bytes.size() - memory->readPosition;
    size_t take = n < 0 ? 0 : (static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left);
    // Nothing is copied for a zero count, as an empty vector's data() may be null.
    if (take != 0) std::memcpy(buffer, memory->bytes.data() + memory->readPosition, take);
    memory->readPosition += take;
    return static_cast<int32_t>(take);
}
// Appends at the end whatever readPosition is, so a buffer that was just filled can be read back
// from its start without a rewind. n must not be negative, since bytes + n is the end of the
// copied range.
int32_t MemoryWrite(void* context, const void* buffer, int32_t n) {
    auto* memory = static_cast<MemorySaveBuffer*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    memory->bytes.insert(memory->bytes.end(), bytes, bytes + n);
    return n;
}

// Turns the yes-or-no result into the byte count the stream interface expects: all n bytes or 0,
// never a partial count.
int32_t GameFileRead(void*, void* buffer, int32_t n) {
    return ReadSaveBytes(buffer, n) ? n : 0;
}
int32_t GameFileWrite(void*, const void* buffer, int32_t n) {
    return WriteSaveBytes(buffer, n) ? n : 0;
}

// A short count is a failure and is not retried. An empty request succeeds without reaching the
// stream.
bool WriteAll(const SaveStream& stream, const void* buffer, int32_t n) {
    if (n == 0) return true;
    return stream.write(stream.context, buffer, n) == n;
}
bool ReadAll(const SaveStream& stream, void* buffer, int32_t n) {
    if (n == 0) return true;
    return stream.read(stream.context, buffer, n) == n;
}

void Swap16At(uint8_t* p) {
    uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}

// Timer types whose bytes 8 and 9 form one 16-bit value. For other types SwapTimerEntries leaves
// these two bytes in place. A type may be here and in TypeSwapsWord6 too, as 48 and 49 are.
bool TypeSwapsWord8(int type) {
    return type == 13 || type == 24 || type == 25 || type == 60 || type == 61 || type == 65 ||
           type == 48 || type == 49;
}
bool TypeSwapsWord6(int type) {
    return type == 48 || type == 49 || type == 70 || type == 72 || type == 74 || type == 75 ||
           type == 77 || type == 78;
}

}  // namespace

// The stream keeps the pointer, not the slot number behind it.
SaveStream FileSlotSaveStream(int16_t* slot) {
    return SaveStream{slot, SlotRead, SlotWrite};
}

// The context is null because both callbacks ignore it.
SaveStream GameFileSaveStream() {
    return SaveStream{nullptr, GameFileRead, GameFileWrite};
}

// The buffer is borrowed and must outlive the stream. Reads and writes through it share the one
// MemorySaveBuffer.
SaveStream MemorySaveStream(MemorySaveBuffer* buffer) {
    return SaveStream{buffer, MemoryRead, MemoryWrite};
}

// XORs n big-endian words with a running key. The key steps by n, n-1, n-2 and so on, so for n = 3
// the words meet key, key+3 and key+5. These steps depend only on key and n, so a second call with
// the same two values restores the block. The sum adds each word before and after the XOR and is
// therefore the same in both directions: key 5 and the single word 3 give 6 and the sum 5+3+6 =
// 14, and scrambling 6 back to 3 gives 14 again.
int32_t DescrambleWords(uint8_t* block, uint16_t key, int32_t n) {
    int32_t sum = static_cast<int16_t>(key);
    uint16_t k = key;
    for (int32_t i = 0; i < n; ++i) {
        int16_t w = static_cast<int16_t>(ReadBE16(block + 2 * i));
        int16_t transformed = static_cast<int16_t>(static_cast<uint16_t>(w) ^ k);
        WriteBE16(block + 2 * i, static_cast<uint16_t>(transformed));
        sum += static_cast<int32_t>(w) + static_cast<int32_t>(transformed);
        // The step depends on the total length, so a block must be descrambled in one call with
        // the n it was scrambled with, not in pieces.
        k = static_cast<uint16_t>(k + (n - i));
    }
    return sum;
}

// Gives the sum DescrambleWords would return but leaves the block untouched. The key steps here
// must stay identical to those there, or stored sums will not match on reading.
int32_t ComputeBlockChecksum(const uint8_t* block, uint16_t key, int32_t n) {
    int32_t sum = static_cast<int16_t>(key);
    uint16_t k = key;
    for (int32_t i = 0; i < n; ++i) {
        int16_t w = static_cast<int16_t>(ReadBE16(block + 2 * i));
        int16_t transformed = static_cast<int16_t>(static_cast<uint16_t>(w) ^ k);
        sum += static_cast<int32_t>(w) + static_cast<int32_t>(transformed);
        k = static_cast<uint16_t>(k + (n - i));
    }
    return sum;
}

// Scrambles the caller's block in place, writes it and scrambles again to restore it, also when
// the write failed. The block must therefore be writable and not in use elsewhere meanwhile. A
// length under 2 fails and leaves *sum unset. The last byte of an odd length is written as it is
// and is not part of the sum.
bool WriteScrambledBlock(const SaveStream& stream, uint8_t* block, int32_t length, uint16_t key,
                         uint16_t* sum) {
    if (length < 2) return false;
    *sum = static_cast<uint16_t>(DescrambleWords(block, key, length / 2));
    bool ok = WriteAll(stream, block, length);
    DescrambleWords(block, key, length / 2);
    return ok;
}

// The sum is taken while descrambling and equals the writer's, because it does not depend on
// direction. Only its low 16 bits are compared. On a mismatch the buffer already holds the
// descrambled bytes, so the caller must go by the result.
bool ReadScrambledBlock(const SaveStream& stream, uint8_t* buffer, int32_t length, uint16_t key,
                        uint16_t expectedSum) {
    if (length < 2) return false;
    if (!ReadAll(stream, buffer, length)) return false;
    return static_cast<uint16_t>(DescrambleWords(buffer, key, length / 2)) == expectedSum;
}

// Writes the header with its first half cleared up to the sum word and its second half, words 128
// to 255, scrambled. The clearing and the sum stay in the caller's header afterwards; only the
// scrambling is undone.
bool WriteSaveHeader(const SaveStream& stream, uint8_t* header) {
    uint16_t s = 0;
    // The sum covers the plain second half, so it must be taken before the scrambling below. The
    // reader adds up the same words after descrambling.
    for (int w = 128; w < 256; ++w) s = static_cast<uint16_t>(s + ReadBE16(header + 2 * w));
    std::memset(header, 0, 2 * kHeaderSumWord);
    WriteBE16(header + 2 * kHeaderSumWord, s);
    // The key is read after the clearing because the reader will take it from the stored bytes,
    // and both must see the same value.
    uint16_t key = ReadBE16(header + 2 * kHeaderKeyWord);
    DescrambleWords(header + 256, key, 128);
    bool ok = WriteAll(stream, header, kSaveHeaderBytes);
    DescrambleWords(header + 256, key, 128);
    return ok;
}

// Accepts a header when a hash over its first 128 words equals, in 16 bits, the sum of its
// descrambled last 128 words. On success the second half is left in plain form, still in file byte
// order.
bool ReadSaveHeaderBlock(const SaveStream& stream, uint8_t* buffer) {
    if (!ReadAll(stream, buffer, kSaveHeaderBytes)) return false;
    int32_t h = 0;
    for (int g = 0; g < 32; ++g) {
        int32_t a = static_cast<int16_t>(ReadBE16(buffer + 8 * g));
        int32_t b = static_cast<int16_t>(ReadBE16(buffer + 8 * g + 2));
        int32_t c = static_cast<int16_t>(ReadBE16(buffer + 8 * g + 4));
        int32_t e = static_cast<int16_t>(ReadBE16(buffer + 8 * g + 6));
        // Four words are folded in per round, as ((h + a) ^ b) - c) ^ e. A group of zeros leaves h
        // = 0 unchanged, so the words WriteSaveHeader clears add nothing at the start. The
        // arithmetic is unsigned so that it wraps instead of overflowing.
        h = static_cast<int32_t>(
            ((static_cast<uint32_t>(static_cast<uint32_t>(h) + static_cast<uint32_t>(a)) ^
              static_cast<uint32_t>(b)) -
             static_cast<uint32_t>(c)) ^
            static_cast<uint32_t>(e));
    }
    // The key is read from the bytes as stored, before any descrambling.
    uint16_t key = ReadBE16(buffer + 2 * kHeaderKeyWord);
    DescrambleWords(buffer + 256, key, 128);
    uint16_t sum = 0;
    for (int w = 128; w < 256; ++w) sum = static_cast<uint16_t>(sum + ReadBE16(buffer + 2 * w));
    return static_cast<uint16_t>(h) == sum;
}

// Reverses four bytes, so a second call undoes the first. The Swap functions below rely on this
// and serve both directions, to file order and back.
void SwapLongInPlace(uint8_t* value) {
    uint8_t t = value[0];
    value[0] = value[3];
    value[3] = t;
    t = value[1];
    value[1] = value[2];
    value[2] = t;
}

// Converts just the fields listed here. The save-and-play word and the command count are left as
// BuildSaveHeader wrote them. Code that reads the keys or sums must know which state the header is
// in: little-endian before this call, big-endian after it.
void SwapSaveHeader(uint8_t* header) {
    SwapLongInPlace(header + kHeaderGameIdentifier);
    for (int i = 0; i < kSaveBlockCount; ++i) {
        Swap16At(header + kHeaderBlockKeys + 2 * i);
        Swap16At(header + kHeaderBlockSums + 2 * i);
    }
    Swap16At(header + kHeaderWord376);
    Swap16At(header + kHeaderDungeonIdentity);
}

// The offsets mirror EncodeSaveGlobals: longs at 0, 4, 32 and 36, words from 8 to 30 and from 40
// to 46. A field added there needs its swap here.
void SwapSaveGlobals(uint8_t* record) {
    SwapLongInPlace(record + 0);
    SwapLongInPlace(record + 4);
    SwapLongInPlace(record + 32);
    SwapLongInPlace(record + 36);
    for (int offset = 8; offset <= 30; offset += 2) Swap16At(record + offset);
    for (int offset = 40; offset <= 46; offset += 2) Swap16At(record + offset);
}

// Only the first word of each entry is swapped; the remaining bytes keep their order.
void SwapActiveMonsterTable(uint8_t* table, int32_t capacity) {
    for (int32_t i = 0; i < capacity; ++i) Swap16At(table + kActiveGroupBytes * i);
}

// Ranges that are not named here are left as they are. Swapping a byte field, or missing a word,
// would corrupt the champion in both directions.
void SwapChampionRecord(uint8_t* champion) {
    for (int offset = 44; offset < 70; offset += 2) Swap16At(champion + offset);
    // Twenty 6-byte entries fill bytes 92 to 211, each a word followed directly by a long. The
    // long is not aligned to 4 bytes, which is why the swaps work on single bytes.
    for (int n = 0; n < 20; ++n) {
        Swap16At(champion + 92 + 6 * n);
        SwapLongInPlace(champion + 94 + 6 * n);
    }
    for (int offset = 212; offset < 272; offset += 2) Swap16At(champion + offset);
    Swap16At(champion + 272);
    Swap16At(champion + 274);
}

// The champions are stepped by sizeof(Champion), but the offsets after them are fixed numbers and
// do not follow a change of that size.
void SwapPartyBlock(uint8_t* block) {
    for (int c = 0; c < 4; ++c) SwapChampionRecord(block + sizeof(Champion) * c);
    Swap16At(block + 3200);
    for (int offset = 3214; offset < 3262; offset += 2) Swap16At(block + offset);
}

// Handles every slot up to the capacity, free ones included. The type is a single byte, so it
// reads the same in either byte order and picks the same swaps on the way back. Type 13 swaps the
// word at 8, type 70 the word at 6, type 48 both.
void SwapTimerEntries(uint8_t* entries, int32_t capacity) {
    for (int32_t i = 0; i < capacity; ++i) {
        uint8_t* entry = entries + kTimerEntryBytes * i;
        SwapLongInPlace(entry);
        int type = entry[4];
        if (TypeSwapsWord6(type)) Swap16At(entry + 6);
        if (TypeSwapsWord8(type)) Swap16At(entry + 8);
    }
}

void SwapTimerQueueIndex(uint8_t* heap, int32_t capacity) {
    for (int32_t i = 0; i < capacity; ++i) Swap16At(heap + 2 * i);
}

// Lays the globals out in little-endian memory order; SwapSaveGlobals makes file order of it.
// Clearing the record first keeps stray stack bytes out of the file and its checksum.
void EncodeSaveGlobals(const SaveGlobals& g, uint8_t* record) {
    std::memset(record, 0, kSaveGlobalsBytes);
    WriteLE32(record + 0, g.time);
    WriteLE32(record + 4, g.randomNumber);
    WriteLE16(record + 8, g.handObject);
    // The position in this list is the file offset: entry i goes to 10 + 2 * i, from championCount
    // at 10 to activeGroupCount at 30. DecodeSaveGlobals names the same offsets one by one, so
    // both must change together.
    const int16_t words[] = {g.championCount,  g.partyX,        g.partyY,           g.partyFacing,
                             g.partyLevel,     g.leaderIndex,   g.spellCasterIndex, g.timerCount,
                             g.firstFreeTimer, g.timerCapacity, g.activeGroupCount};
    for (int i = 0; i < 11; ++i) WriteLE16(record + 10 + 2 * i, static_cast<uint16_t>(words[i]));
    WriteLE32(record + 32, static_cast<uint32_t>(g.lastMonsterAttackTime));
    WriteLE32(record + 36, static_cast<uint32_t>(g.lastPartyMoveTime));
    WriteLE16(record + 40, static_cast<uint16_t>(g.partyMoveDelay));
    WriteLE16(record + 42, static_cast<uint16_t>(g.dropDelay));
    WriteLE16(record + 44, static_cast<uint16_t>(g.throwDirection));
    WriteLE16(record + 46, static_cast<uint16_t>(g.activeGroupCapacity));
}

void DecodeSaveGlobals(const uint8_t* record, SaveGlobals* g) {
    // Words are read as signed, so a stored 0xFFFF comes back as -1, which CheckSaveGlobals allows
    // for the leader and the spell caster.
    auto word = [record](int offset) { return static_cast<int16_t>(ReadLE16(record + offset)); };
    g->time = ReadLE32(record + 0);
    g->randomNumber = ReadLE32(record + 4);
    g->handObject = ReadLE16(record + 8);
    g->championCount = word(10);
    g->partyX = word(12);
    g->partyY = word(14);
    g->partyFacing = word(16);
    g->partyLevel = word(18);
    g->leaderIndex = word(20);
    g->spellCasterIndex = word(22);
    g->timerCount = word(24);
    g->firstFreeTimer = word(26);
    g->timerCapacity = word(28);
    g->activeGroupCount = word(30);
    g->lastMonsterAttackTime = static_cast<int32_t>(ReadLE32(record + 32));
    g->lastPartyMoveTime = static_cast<int32_t>(ReadLE32(record + 36));
    g->partyMoveDelay = word(40);
    g->dropDelay = word(42);
    g->throwDirection = word(44);
    g->activeGroupCapacity = word(46);
}

SaveGlobals CaptureSaveGlobals() {
    SaveGlobals g{};
    g.time = d.Time;
    g.randomNumber = d.RandomNumber;
    g.handObject = d.HandObject;
    g.championCount = d.ChampionCount;
    g.partyX = d.PartyX;
    g.partyY = d.PartyY;
    g.partyFacing = d.PartyFacing;
    g.partyLevel = d.PartyLevel;
    g.leaderIndex = d.LeaderIndex;
    g.spellCasterIndex = d.SpellCasterIndex;
    g.timerCount = d.timerCount;
    g.firstFreeTimer = d.firstFreeTimer;
    g.timerCapacity = d.timerCapacity;
    g.activeGroupCount = d.ActiveGroupCount;
    g.lastMonsterAttackTime = d.LastMonsterAttackTime;
    g.lastPartyMoveTime = d.LastPartyMoveTime;
    g.partyMoveDelay = d.PartyMoveDelay;
    g.dropDelay = d.DropDelay;
    g.throwDirection = d.ThrowDirection;
    g.activeGroupCapacity = d.ActiveGroupCapacity;
    return g;
}

// Reports the first failed check, or null through problem when all pass. Capacities are tested
// before the counts they bound. ReadSavedBlocks sizes its buffers from these numbers, so this must
// run first. The party position is only tested for negative values; CheckPartyPlacement compares
// it with the dungeon.
bool CheckSaveGlobals(const SaveGlobals& g, const char** problem) {
    const char* what = nullptr;
    if (g.timerCapacity < 1 || g.timerCapacity > kTimerCapacityMax)
        what = "timer capacity";
    else if (g.timerCount < 0 || g.timerCount > g.timerCapacity)
        what = "timer count";
    // Every slot from the first free one up may have been filled since the last growth: the
    // first free slot then equals the capacity.
    else if (g.firstFreeTimer < 0 || g.firstFreeTimer > g.timerCapacity)
        what = "first free timer";
    else if (g.activeGroupCapacity < 0 || g.activeGroupCapacity > kMaxActiveGroupCapacity)
        what = "active-group capacity";
    else if (g.activeGroupCount < 0 || g.activeGroupCount > g.activeGroupCapacity)
        what = "active groups in use";
    else if (g.championCount < 0 || g.championCount > 4)
        what = "champion count";
    else if (g.leaderIndex < -1 || g.leaderIndex >= g.championCount)
        what = "leader";
    else if (g.spellCasterIndex < -1 || g.spellCasterIndex >= g.championCount)
        what = "spell caster";
    else if (g.partyFacing < 0 || g.partyFacing > 3)
        what = "party facing";
    else if (g.throwDirection < 0 || g.throwDirection > 3)
        what = "throw direction";
    else if (g.partyLevel < 0 || g.partyX < 0 || g.partyY < 0)
        what = "party position";
    if (problem != nullptr) *problem = what;
    return what == nullptr;
}

// Checks the first count heap places: each must name a slot in range, with a type other than 0,
// and no slot may appear twice. The order of the heap is not checked. count must not exceed the
// length of heap.
bool CheckTimerHeap(const uint8_t* entries, const int16_t* heap, int32_t count, int32_t capacity,
                    const char** problem) {
    const char* what = nullptr;
    std::vector<uint8_t> seen(static_cast<size_t>(capacity > 0 ? capacity : 0), 0);
    for (int32_t p = 0; p < count && what == nullptr; ++p) {
        int16_t index = heap[p];
        // The range test comes first because the index is then used to address entries and seen.
        if (index < 0 || index >= capacity)
            what = "timer heap index";
        else if (entries[kTimerEntryBytes * index + 4] == 0)
            what = "timer heap names a free slot";
        else if (seen[index]++)
            what = "timer queued twice";
    }
    if (problem != nullptr) *problem = what;
    return what == nullptr;
}

// Compares the party with the loaded dungeon. The possessions come from d.Party and not from g, so
// dungeon and party must both be in place before the call. kRNnul stands for an empty hand or slot
// and passes.
bool CheckPartyPlacement(const SaveGlobals& g, const char** problem) {
    const char* what = nullptr;
    // The level is tested before it is passed on to IsSquareOnLevel.
    if (g.partyLevel < 0 || g.partyLevel >= NumberOfLevels())
        what = "party level";
    else if (!IsSquareOnLevel(g.partyLevel, g.partyX, g.partyY))
        what = "party position";
    else if (g.handObject != kRNnul && !IsValidIndirectIndex(g.handObject))
        what = "object in hand";
    // The break below leaves only the slot loop; the test of what ends this one. The limit of 4
    // keeps the index inside the party even if g has not been through CheckSaveGlobals.
    for (int c = 0; what == nullptr && c < g.championCount && c < 4; ++c) {
        for (RN slot : d.Party.Champions[c].slots) {
            if (slot != kRNnul && !IsValidIndirectIndex(slot)) {
                what = "possession";
                break;
            }
        }
    }
    if (problem != nullptr) *problem = what;
    return what == nullptr;
}

// Prepares the header in memory byte order. The block sums are not known yet; WriteSavedBlocks
// computes them just before writing.
void BuildSaveHeader(uint8_t* header, bool saveAndPlay, uint32_t commandCount) {
    // Bytes that no later line sets keep this fill value, so the order matters: fill first, then
    // the fields.
    std::memset(header, 0xBA, kSaveHeaderBytes);
    std::memset(header, 0, 256);
    WriteLE16(header + kHeaderSaveAndPlay, saveAndPlay ? 1 : 0);
    std::memcpy(header + kHeaderCarriedState, d.CarriedStateArea, kCarriedStateBytes);
    WriteLE32(header + kHeaderGameIdentifier, d.GameIdentifier);
    header[kHeaderFormat] = d.HeaderFormat;
    header[kHeaderByte300] = d.HeaderByte300;
    WriteLE16(header + kHeaderWord376, static_cast<uint16_t>(d.HeaderWord376));
    WriteLE16(header + kHeaderDungeonIdentity, static_cast<uint16_t>(d.DungeonIdentity));
    std::memset(header + kHeaderBlockKeys, 0, 2 * kSaveBlockCount);
    WriteLE32(header + kHeaderCommandCount, commandCount);
    std::memset(header + 326, 0, 344 - 326);
}

// Takes a full copy of the live state, so that WriteSavedBlocks can swap and scramble bytes
// without disturbing the running game. Tables are copied at full capacity, not just the part in
// use, because the reader derives block lengths from the capacities.
void CaptureSavedBlocks(SavedBlocks* blocks, const uint8_t* header) {
    std::memcpy(blocks->header, header, kSaveHeaderBytes);
    blocks->globals = CaptureSaveGlobals();
    size_t groups = static_cast<size_t>(d.ActiveGroupCapacity > 0 ? d.ActiveGroupCapacity : 0);
    size_t timers = static_cast<size_t>(d.timerCapacity > 0 ? d.timerCapacity : 0);
    const uint8_t* party = reinterpret_cast<const uint8_t*>(&d.Party);
    blocks->party.assign(party, party + kPartyBlockBytes);
    // A missing table still yields a zeroed block of full size, which keeps its length in step
    // with the capacity in the globals.
    blocks->activeGroups.assign(groups * kActiveGroupBytes, 0);
    if (d.ActiveGroups != nullptr && groups != 0)
        std::memcpy(blocks->activeGroups.data(), d.ActiveGroups, groups * kActiveGroupBytes);
    blocks->timerEntries.assign(timers * kTimerEntryBytes, 0);
    if (d.timerEntries != nullptr && timers != 0)
        std::memcpy(blocks->timerEntries.data(), d.timerEntries, timers * kTimerEntryBytes);
    blocks->timerHeap.assign(timers * 2, 0);
    if (d.timerHeap != nullptr && timers != 0)
        std::memcpy(blocks->timerHeap.data(), d.timerHeap, timers * 2);
}

// The header goes out first and holds the sums of the blocks behind it, so all blocks are brought
// to file order and summed before anything is written. The blocks are changed in place and
// returned to memory order on success and failure alike. The header keeps its new sums and what
// WriteSaveHeader did to its first half.
bool WriteSavedBlocks(const SaveStream& stream, SavedBlocks* blocks) {
    uint8_t globals[kSaveGlobalsBytes];
    EncodeSaveGlobals(blocks->globals, globals);
    int32_t groups = static_cast<int32_t>(blocks->activeGroups.size() / kActiveGroupBytes);
    int32_t timers = static_cast<int32_t>(blocks->timerEntries.size() / kTimerEntryBytes);
    // The index here also selects the block's key and sum in the header, and ReadSavedBlocks uses
    // the same numbers 0 to 4. The order of this list is the order in the file.
    uint8_t* data[kSaveBlockCount] = {globals, blocks->activeGroups.data(), blocks->party.data(),
                                      blocks->timerEntries.data(), blocks->timerHeap.data()};
    int32_t lengths[kSaveBlockCount] = {
        kSaveGlobalsBytes, groups * kActiveGroupBytes, static_cast<int32_t>(blocks->party.size()),
        timers * kTimerEntryBytes, static_cast<int32_t>(blocks->timerHeap.size())};
    // To file order.
    SwapSaveGlobals(globals);
    SwapActiveMonsterTable(data[1], groups);
    SwapPartyBlock(data[2]);
    SwapTimerEntries(data[3], timers);
    SwapTimerQueueIndex(data[4], timers);
    uint8_t* header = blocks->header;
    for (int b = 0; b < kSaveBlockCount; ++b) {
        // The header is still in memory order here, hence the little-endian read. After
        // SwapSaveHeader the same key is read big-endian: 0x1234 is stored as 34 12 now and as 12
        // 34 then.
        uint16_t key = ReadLE16(header + kHeaderBlockKeys + 2 * b);
        WriteLE16(header + kHeaderBlockSums + 2 * b,
                  static_cast<uint16_t>(ComputeBlockChecksum(data[b], key, lengths[b] / 2)));
    }
    SwapSaveHeader(header);
    bool ok = WriteSaveHeader(stream, header);
    for (int b = 0; b < kSaveBlockCount && ok; ++b) {
        uint16_t key = ReadBE16(header + kHeaderBlockKeys + 2 * b);
        // This sum is not kept, as the header already carries the value from ComputeBlockChecksum.
        uint16_t sum = 0;
        // A block of no bytes (no active groups) has nothing to write.
        if (lengths[b] >= 2) ok = WriteScrambledBlock(stream, data[b], lengths[b], key, &sum);
    }
    // Back to memory order.
    SwapSaveHeader(header);
    // The globals need no swap back, being a local encoded copy.
    SwapActiveMonsterTable(data[1], groups);
    SwapPartyBlock(data[2]);
    SwapTimerEntries(data[3], timers);
    SwapTimerQueueIndex(data[4], timers);
    return ok;
}

// Fills blocks only and leaves the game state alone, so a failed load can be dropped; blocks may
// then be partly filled. The globals must be read and checked before the rest, since their
// capacities give the lengths of the other blocks.
bool ReadSavedBlocks(const SaveStream& stream, SavedBlocks* blocks, const char** problem) {
    auto fail = [problem](const char* what) {
        if (problem != nullptr) *problem = what;
        return false;
    };
    uint8_t* header = blocks->header;
    if (!ReadSaveHeaderBlock(stream, header)) return fail("save header");
    // The key and sum lambdas read little-endian, so the header must be in memory order before
    // their first use.
    SwapSaveHeader(header);
    auto key = [header](int b) { return ReadLE16(header + kHeaderBlockKeys + 2 * b); };
    auto sum = [header](int b) { return ReadLE16(header + kHeaderBlockSums + 2 * b); };

    uint8_t globals[kSaveGlobalsBytes];
    if (!ReadScrambledBlock(stream, globals, kSaveGlobalsBytes, key(0), sum(0)))
        return fail("globals block");
    SwapSaveGlobals(globals);
    DecodeSaveGlobals(globals, &blocks->globals);
    const char* what = nullptr;
    if (!CheckSaveGlobals(blocks->globals, &what)) return fail(what);

    int32_t groups = blocks->globals.activeGroupCapacity;
    int32_t timers = blocks->globals.timerCapacity;
    blocks->activeGroups.assign(static_cast<size_t>(groups) * kActiveGroupBytes, 0);
    blocks->party.assign(kPartyBlockBytes, 0);
    blocks->timerEntries.assign(static_cast<size_t>(timers) * kTimerEntryBytes, 0);
    blocks->timerHeap.assign(static_cast<size_t>(timers) * 2, 0);
    // With no groups the writer wrote nothing, and ReadScrambledBlock would reject the zero
    // length. The timer blocks need no such test because CheckSaveGlobals demands a capacity of at
    // least 1.
    if (groups > 0 && !ReadScrambledBlock(stream, blocks->activeGroups.data(),
                                          groups * kActiveGroupBytes, key(1), sum(1)))
        return fail("active-group block");
    if (!ReadScrambledBlock(stream, blocks->party.data(), kPartyBlockBytes, key(2), sum(2)))
        return fail("party block");
    if (!ReadScrambledBlock(stream, blocks->timerEntries.data(), timers * kTimerEntryBytes, key(3),
                            sum(3)))
        return fail("timer block");
    if (!ReadScrambledBlock(stream, blocks->timerHeap.data(), timers * 2, key(4), sum(4)))
        return fail("timer heap block");
    // Swapping waits until the sums have been checked, because they were computed over bytes in
    // file order.
    SwapActiveMonsterTable(blocks->activeGroups.data(), groups);
    SwapPartyBlock(blocks->party.data());
    SwapTimerEntries(blocks->timerEntries.data(), timers);
    SwapTimerQueueIndex(blocks->timerHeap.data(), timers);

    std::vector<int16_t> heap(static_cast<size_t>(timers));
    for (int32_t i = 0; i < timers; ++i)
        heap[i] = static_cast<int16_t>(ReadLE16(blocks->timerHeap.data() + 2 * i));
    if (!CheckTimerHeap(blocks->timerEntries.data(), heap.data(), blocks->globals.timerCount,
                        timers, &what))
        return fail(what);
    const int32_t firstFree = blocks->globals.firstFreeTimer;
    // A first free slot equal to the capacity means that no slot is free, and there is no entry to
    // look at: with 100 timers, index 100 would lie past the end. Otherwise the slot named must
    // have type 0.
    if (firstFree < timers && blocks->timerEntries[kTimerEntryBytes * firstFree + 4] != 0)
        return fail("first free timer is in use");
    if (problem != nullptr) *problem = nullptr;
    return true;
}
