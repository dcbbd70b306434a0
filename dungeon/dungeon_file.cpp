/*
 * Reads a dungeon body from a dungeon file or saved game into the in-memory tables, and writes
 * such a body back. ReadDungeon takes the parts in file order through ReadSaveBytes, which draws
 * on either an expanded image or the open file slot. Sizes found in earlier parts govern the later
 * ones, so the order of reads is fixed. One running 16-bit byte sum covers the whole body and is
 * compared with the stored sum behind it. Most words are big-endian in the file, and the Swap
 * functions turn them after a read and before a write.
 */
#include "dungeon/dungeon_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/compressed_image.h"
#include "dungeon/database.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/older_formats.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/record_log.h"
#include "script/dsa_definitions.h"

// Records to add to each database type when a new game starts. An entry is one byte, which is
// where the 255 in LargestStoredCount comes from.
uint8_t NewGameExtraRecords[16] = {};
// Length of the block in front of the dungeon body, 0 when there is none. Seeks to the body of a
// new game start from it.
int32_t ExtendedFeaturesSize = 0;

// Text of the latest failure. ReadDungeon clears it first, so it is empty after a successful read.
// The pointer that DungeonReadProblem returns goes stale when the string changes.
static std::string Problem;
const char* DungeonReadProblem() {
    return Problem.c_str();
}

// Sizes recorded when the tables were first made, checked on a restart.
static int32_t RecordedColumnIndexSize = 0;
static int32_t RecordedListSize = 0;
static int32_t RecordedTextOffsetSize = 0;

// Gives all n bytes or fails. Zero bytes succeed without touching the source, and a negative count
// fails. A request larger than the image's rest leaves the cursor where it was.
bool ReadSaveBytes(void* buffer, int32_t n) {
    if (n <= 0) return n == 0;
    if (d.ImageActive) {
        if (d.ImageBytesLeft < n) return false;
        std::memcpy(buffer, d.ImageCursor, static_cast<size_t>(n));
        d.ImageCursor += n;
        d.ImageBytesLeft -= n;
        return true;
    }
    return ReadGameFile(d.GameFileSlot, n, buffer) == n;
}

// Only the low 16 bits are kept, so a sum past 65535 simply wraps. The bytes FF FF 03 give 0x0201.
static uint16_t ByteSum(const void* buffer, int32_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    uint32_t s = 0;
    for (int32_t i = 0; i < n; ++i) s += b[i];
    return static_cast<uint16_t>(s);
}

// Adds up the bytes as they lie in the file, so a caller must swap them only after this call. For
// WriteSummedBlock the swap comes before.
bool ReadSummedBlock(void* buffer, uint16_t* sum, int32_t n) {
    if (!ReadSaveBytes(buffer, n)) return false;
    *sum = static_cast<uint16_t>(*sum + ByteSum(buffer, n));
    return true;
}

bool WriteSaveBytes(const void* buffer, int32_t n) {
    if (n <= 0) return n == 0;
    return WriteGameFile(d.GameFileSlot, n, const_cast<void*>(buffer)) == n;
}

bool WriteSummedBlock(const void* buffer, uint16_t* sum, int32_t n) {
    if (!WriteSaveBytes(buffer, n)) return false;
    *sum = static_cast<uint16_t>(*sum + ByteSum(buffer, n));
    return true;
}

static void Swap16At(uint8_t* p) {
    const uint8_t t = p[0];
    p[0] = p[1];
    p[1] = t;
}

void SwapDungeonHeader(uint8_t* header) {
    SwapWordsInPlace(header, kDungeonHeaderSize / 2);
}

// Only the words at these five offsets are turned; the other bytes keep their file order. Swapping
// twice restores the input, so reading and writing share this function.
void SwapLevelDescriptors(uint8_t* descriptors, int levels) {
    for (int l = 0; l < levels; ++l) {
        uint8_t* p = descriptors + kLevelDescriptorSize * l;
        for (int offset : {0, 8, 10, 12, 14}) Swap16At(p + offset);
    }
}

void SwapColumnIndex() {
    if (d.ColumnIndex) SwapWordsInPlace(d.ColumnIndex, d.TotalColumns);
}

void SwapSquareObjectList(int32_t n) {
    if (!d.SquareObjectList) return;
    // A count above the list's real length is cut down, so the swap cannot run past the end.
    if (n > SquareObjectListEntries()) n = SquareObjectListEntries();
    if (n > 0) SwapWordsInPlace(d.SquareObjectList, static_cast<uint32_t>(n));
}

// Offsets of the 16-bit words each record type holds big-endian in files.
static int SwappedWordOffsets(int type, int recordSize, int offsets[8]) {
    static const int kWords01[] = {0, 2};
    static const int kWords012[] = {0, 2, 4};
    static const int kWords0123[] = {0, 2, 4, 6};
    static const int kGroup[] = {0, 2, 6, 8, 10, 12, 14};
    static const int kMissile[] = {0, 2, 6};
    const int* list = nullptr;
    int n = 0;
    switch (type) {
        case 0:
        case 2:
        case 5:
        case 6:
        case 8:
        case 10:
        case 15:
            list = kWords01;
            n = 2;
            break;
        case 1:
        case 9:
            list = kWords012;
            n = 3;
            break;
        case 7:
            list = kWords012;
            // A 4-byte record of this type has two words. A third swap, at offset 4, would reach
            // into the next record.
            n = recordSize == 4 ? 2 : 3;
            break;
        case 3:
            list = kWords0123;
            n = 4;
            break;
        case 4:
            list = kGroup;
            n = 7;
            break;
        case 14:
            list = kMissile;
            n = 3;
            break;
        // A type without a list gives 0 offsets, and its records then pass through unswapped.
        default:
            break;
    }
    for (int i = 0; i < n; ++i) offsets[i] = list[i];
    return n;
}

void SwapRecordsOfType(uint8_t* records, int type, int32_t count, int recordSize) {
    if (!records) return;
    if (type == DBKeyedPage) {
        for (int32_t r = 0; r < count; ++r) {
            uint8_t* p = records + static_cast<size_t>(r) * kKeyedPageBytes;
            Swap16At(p);
            Swap16At(p + 2);
            // Two 16-bit words are followed by 63 values of 32 bits, which are reversed whole: 12
            // 34 56 78 becomes 78 56 34 12. The swaps cover 4 + 4 * 63 = 256 bytes.
            for (int w = 0; w < 63; ++w) {
                uint8_t* q = p + 4 + 4 * w;
                std::swap(q[0], q[3]);
                std::swap(q[1], q[2]);
            }
        }
        return;
    }
    int offsets[8];
    const int n = SwappedWordOffsets(type, recordSize, offsets);
    for (int32_t r = 0; r < count; ++r) {
        uint8_t* p = records + static_cast<size_t>(r) * recordSize;
        for (int i = 0; i < n; ++i) Swap16At(p + offsets[i]);
    }
}

void SwapDatabaseRecords(int type) {
    SwapRecordsOfType(ObjectDatabase.records[type], type, ObjectDatabase.count[type],
                      RecordSizeOfType[type]);
}

// Spreads 8-byte records to 10 bytes in place; the buffer must already hold 10 * count bytes. It
// works from the last record down because each one moves up: record 1 lands on bytes 10-17, and
// going forwards that would overwrite record 2, which starts at byte 16. The two added bytes
// become zero.
void WidenActuators(uint8_t* records, int32_t count) {
    for (int32_t k = count - 1; k >= 0; --k) {
        std::memmove(records + 10 * static_cast<size_t>(k), records + 8 * static_cast<size_t>(k),
                     8);
        records[10 * k + 8] = 0;
        records[10 * k + 9] = 0;
    }
}

namespace {

// Temporary blocks of one read, freed on every way out.
struct ReadScratch {
    uint8_t* image = nullptr;
    uint8_t* packed = nullptr;
    uint8_t* plainTexts = nullptr;
    ~ReadScratch() {
        FreeMemory(image);
        FreeMemory(packed);
        FreeMemory(plainTexts);
        // The cursor points into the image just freed, so image reading is switched off along with
        // it.
        if (d.ImageActive) {
            d.ImageActive = 0;
            d.ImageCursor = nullptr;
            d.ImageBytesLeft = 0;
        }
    }
};

// Notes the reason without showing anything, while Damaged also puts up a box. Both return false
// so that a caller can return their result directly.
bool Fail(const char* text) {
    Problem = text;
    return false;
}

// A check of the file's contents that failed: a box that says what is wrong, then failure.
bool Damaged(const char* text) {
    Problem = text;
    std::string message = "The dungeon file is damaged:\n";
    message += text;
    ShowMessageBox(message.c_str(), "Error", MB_FLAG_OK);
    return false;
}

// Bytes that a read can still deliver (the image's rest, or the file's rest).
int64_t BytesLeft() {
    // For a file the end is found by seeking to it, after which the old position is restored, so
    // callers may ask between two reads. A negative position, or an end before it, counts as
    // nothing left.
    if (d.ImageActive) return d.ImageBytesLeft;
    const int32_t here = SeekGameFile(0, d.GameFileSlot, 1);
    const int32_t end = SeekGameFile(0, d.GameFileSlot, 2);
    SeekGameFile(here, d.GameFileSlot, 0);
    if (here < 0 || end < here) return 0;
    return static_cast<int64_t>(end) - here;
}

void ApplyRecordingRequest() {
    if (GlobalRecordLog.slot < 0 && GlobalRecordLog.queued <= 0) return;
    // RecordOption opens the log even under NoRecordOption, but not under RecordOff.
    // RecordRequested outweighs both, and as it is set below, later calls keep the log open.
    const bool open = (DungeonRequestsRecording && !NoRecordOption && !RecordOff) ||
                      (RecordOption && !RecordOff) || RecordRequested;
    if (open) {
        RecordRequested = 1;
        OpenRecordLog(&GlobalRecordLog);
    } else {
        CloseRecordLog(&GlobalRecordLog);
    }
}

// Reads the compressed body that follows the block into an expanded image.
bool ExpandCompressedBody(const uint8_t head[8], ReadScratch* scratch) {
    const uint32_t size = ReadBE32(head + 2);
    if (size < 1 || size > kMaxExpandedSize)
        return Damaged("the expanded size lies outside 1-65535");
    d.CompressedHeadWord = ReadBE16(head + 6);
    const int16_t slot = d.GameFileSlot;
    const int32_t fileLength = SeekGameFile(0, slot, 2);
    // The compressed bytes start right after the head, behind the block when there is one.
    const int32_t start = ExtendedFeaturesSize + kCompressedDungeonHeadSize;
    const int64_t length = static_cast<int64_t>(fileLength) - start;
    if (fileLength < 0 || length < kCompressedDictionarySize)
        return Damaged("the compressed body is too short");
    if (SeekGameFile(start, slot, 0) != start) return Fail("cannot seek in the dungeon file");
    scratch->packed = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(length), 0));
    if (ReadGameFile(slot, static_cast<int32_t>(length), scratch->packed) != length)
        return Fail("the compressed body is cut short");
    scratch->image = static_cast<uint8_t*>(AllocOrDie(size, 0));
    if (!ExpandPackedBytes(scratch->packed, static_cast<int32_t>(length), scratch->image, size))
        return Damaged("the compressed body ends before its expanded size");
    FreeAndClear(scratch->packed);
    // From here ReadSaveBytes and BytesLeft serve the image, so the rest of ReadDungeon runs the
    // same for packed and plain bodies.
    d.ImageActive = 1;
    d.ImageCursor = scratch->image;
    d.ImageBytesLeft = static_cast<int32_t>(size);
    return true;
}

// Allocates room for `count` records but reads only `fileCount`; the difference is what a new game
// adds at the end. Older formats store some records shorter than they are in memory, so these are
// read tightly packed and then spread out within the same table.
bool ReadRecordsOfType(int t, int32_t fileCount, int32_t count, uint16_t* sum) {
    int fileSize = RecordSizeOfType[t];
    if (t == DBActuator && !TenByteActuators) fileSize = 8;
    if (t == DBScroll && DungeonFormatLetter < 'B') fileSize = 4;
    // The product is formed in 64 bits and tested before the allocation, so a count that the
    // source cannot fill is refused early.
    if (static_cast<int64_t>(fileCount) * fileSize > BytesLeft())
        return Fail("the records are cut short");
    AllocateDatabase(t, count);
    if (fileCount == 0) return true;
    uint8_t* records = ObjectDatabase.records[t];
    if (!ReadSummedBlock(records, sum, fileCount * fileSize))
        return Fail("the records are cut short");
    if (t == DBScroll && fileSize == 4) {
        // Runs backwards for the same reason as WidenActuators: record 2 moves from byte 8 to byte
        // 12. The copy in `r` is needed because source and target can overlap, as with record 1,
        // which goes from bytes 4-7 to 6-9. The words are swapped here, hence the early return
        // past the general swap.
        for (int32_t k = fileCount - 1; k >= 0; --k) {
            uint8_t r[4];
            std::memcpy(r, records + 4 * k, 4);
            Swap16At(r);
            Swap16At(r + 2);
            std::memcpy(records + 6 * k, r, 4);
            records[6 * k + 4] = 0;
            records[6 * k + 5] = 0;
        }
        return true;
    }
    if (t == DBActuator && fileSize == 8) WidenActuators(records, fileCount);
    SwapRecordsOfType(records, t, fileCount, RecordSizeOfType[t]);
    // Comes after the swap, so each record is handed over with its words already in memory order.
    if (t == DBActuator && fileSize == 8)
        for (int32_t k = 0; k < fileCount; ++k) WidenActuatorRecord(records + 10 * k);
    return true;
}

// The largest record count a body may hold, before and after a new game's additions: a
// database grows by one step only while it is below its limit, and a new game adds up to 255
// records to it, so a game started from a body within this count saves counts within it too.
// Keyed-store pages grow without a limit of their own (their 16-bit count bounds them).
int32_t LargestStoredCount(int type) {
    if (type == DBKeyedPage) return 0xFFFF;
    return DatabaseGrowthLimit(type) + kDatabaseGrowthStep + 255;
}

// Checks the text tables: every offset inside the words, every text ended inside them. Plain
// texts are checked after indexing too, so that a text a save writes in the extended form can
// always be read back.
bool CheckTexts(int32_t texts) {
    const uint8_t* words = reinterpret_cast<const uint8_t*>(d.TextWords);
    for (int32_t i = 0; i < texts; ++i) {
        const int32_t offset = d.TextOffsets[i];
        if (offset < 0 || offset >= d.TextWordCount)
            return Damaged("a text offset lies outside the texts");
        const int32_t limit = d.TextWordCount - offset;
        const int32_t m = MeasurePackedText(words + 2 * offset, limit);
        // A packed word holds three 5-bit codes, at bits 10, 5 and 0. The end code may stand in
        // any of them, so all three are tested in the last measured word.
        const uint16_t last = ReadBE16(words + 2 * (offset + m - 1));
        if (((last >> 10) & 31) != kTextCodeEnd && ((last >> 5) & 31) != kTextCodeEnd &&
            (last & 31) != kTextCodeEnd)
            return Damaged("a text has no end");
    }
    return true;
}

// The '@' conversion of every square's list, in list order.
bool ConvertSquareLists(int levels) {
    RN* list = d.SquareObjectList;
    const int32_t entries = SquareObjectListEntries();
    for (int l = 0; l < levels; ++l) {
        const int width = LevelWidth(l), height = LevelHeight(l);
        for (int x = 0; x < width; ++x) {
            // The column index gives the list entry of the column's first square that has objects.
            // Each further such square takes the next entry, so squares without the flag must not
            // advance the position: with a start of 40 and objects at y = 2 and y = 5, entries 40
            // and 41 are used.
            int32_t position = d.ColumnIndex[d.FirstColumnOfLevel[l] + x];
            for (int y = 0; y < height; ++y) {
                if (!(*GetSquareAddress(l, x, y) & kObjectsPresentBit)) continue;
                if (position >= entries)
                    return Damaged("the column index points past the object list");
                uint8_t* link = reinterpret_cast<uint8_t*>(list + position);
                if (!IndexObjectChain(link, false, l, x + LevelXOffset(l), y + LevelYOffset(l)))
                    return Fail("an object list could not be converted");
                ++position;
            }
        }
    }
    return true;
}

}  // namespace

// Texts and records go into the global tables while reading, but the header, maps, column index
// and object list are held locally and installed only after the sum check. A false return can
// therefore leave old and new tables mixed, and the database must not be used then.
bool ReadDungeon() {
    Problem.clear();
    ReadScratch scratch;
    d.ImageActive = 0;
    uint16_t sum = 0;
    const bool newGame = d.StartMode != 0;
    const bool restart = d.RestartChosen != 0;
    const int16_t slot = d.GameFileSlot;

    if (newGame) {
        ExtendedFeaturesSize = ReadExtendedFeatures(slot);
        if (ExtendedFeaturesSize < 0) {
            ExtendedFeaturesSize = 0;
            return Fail("the Extended Features block is damaged");
        }
        uint8_t head[kCompressedDungeonHeadSize];
        if (ReadGameFile(slot, kCompressedDungeonHeadSize, head) != kCompressedDungeonHeadSize)
            return Fail("the dungeon file is too short");
        // Without the signature these 8 bytes already belong to the dungeon header, so the
        // position goes back to the end of the block and they are read again as part of the sum.
        if (ReadBE16(head) == kCompressedSignature) {
            if (!ExpandCompressedBody(head, &scratch)) return false;
        } else if (SeekGameFile(ExtendedFeaturesSize, slot, 0) != ExtendedFeaturesSize) {
            return Fail("cannot seek in the dungeon file");
        }
    }
    ApplyRecordingRequest();

    uint8_t header[kDungeonHeaderSize];
    if (!ReadSummedBlock(header, &sum, kDungeonHeaderSize)) return Fail("the header is cut short");
    // The level count is a single byte and must be taken before the swap, which would move it to
    // offset 5.
    const int levels = header[4];
    SwapDungeonHeader(header);
    auto headerWord = [&](int n) { return ReadLE16(header + 2 * n); };
    auto setHeaderWord = [&](int n, uint32_t v) {
        WriteLE16(header + 2 * n, static_cast<uint16_t>(v));
    };
    if (levels < 1 || levels > kMaxLevels) return Damaged("the number of levels lies outside 1-64");

    if (newGame) {
        // Bits 0-4 hold x, bits 5-9 y and bits 10-11 the facing: 0x0865 gives x = 5, y = 3, facing
        // 2.
        const uint16_t start = headerWord(4);
        d.PartyX = static_cast<int16_t>(start & 31);
        d.PartyY = static_cast<int16_t>((start >> 5) & 31);
        d.PartyFacing = static_cast<int16_t>((start >> 10) & 3);
        d.PartyLevel = 0;
    }
    // A MapBytesSize that is already set takes precedence over the header's 16-bit word, which
    // cannot express more than 65535. The word is then zeroed.
    uint32_t mapSize = MapBytesSize;
    if (mapSize == 0)
        mapSize = headerWord(1);
    else
        setHeaderWord(1, 0);

    uint8_t descriptors[kMaxLevels * kLevelDescriptorSize];
    if (!ReadSummedBlock(descriptors, &sum, levels * kLevelDescriptorSize))
        return Fail("the level descriptors are cut short");
    SwapLevelDescriptors(descriptors, levels);
    // Bits 6-10 of the word at offset 8 hold a level's width less one, so 0x07C0 stands for 32
    // columns. The total is needed now, to size the column index, long before BuildLevelTables
    // works out its own.
    int32_t totalColumns = 0;
    for (int l = 0; l < levels; ++l)
        totalColumns += ((ReadLE16(descriptors + kLevelDescriptorSize * l + 8) >> 6) & 31) + 1;

    // `fileEntries` is what the file holds and governs the reads; `entries` adds a new game's
    // spare ones and is what goes into the header and the table.
    const int32_t fileEntries = headerWord(5);
    int32_t entries = fileEntries;
    if (newGame) entries += kNewGameListEntries;
    if (entries > 0xFFFF) return Damaged("the object list is too long for a new game");
    setHeaderWord(5, static_cast<uint32_t>(entries));
    // In the extended form this word counts the texts, at most 16383. In the plain form it is the
    // length of the texts in words, and the header gets the real count only after they are
    // indexed.
    const uint16_t textField = headerWord(3);
    if (ExtendedTexts && (textField & 0xC000)) return Damaged("too many texts");

    if (restart && (RecordedColumnIndexSize < totalColumns * 2 || RecordedListSize < entries * 2 ||
                    (ExtendedTexts && RecordedTextOffsetSize < (textField & 0x3FFF) * 4))) {
        ShowMessageBox(
            "Something is very wrong.  The size\nof some basic database has gotten\nlarger since "
            "we saved that game.\nYou can run it by exiting and 'Resuming'\nfrom that savegame.",
            "Error", MB_FLAG_OK);
        SystemErrorCode(kRestartTooLargeCode);
        return Fail("the restarted game needs larger tables");
    }
    if (!restart) {
        RecordedColumnIndexSize = totalColumns * 2;
        RecordedListSize = entries * 2;
        RecordedTextOffsetSize = (textField & 0x3FFF) * 4;
    }

    std::vector<uint8_t> columnBytes(static_cast<size_t>(totalColumns) * 2);
    if (!ReadSummedBlock(columnBytes.data(), &sum, totalColumns * 2))
        return Fail("the column index is cut short");
    if (static_cast<int64_t>(fileEntries) * 2 > BytesLeft())
        return Fail("the object list is cut short");
    // A new game's spare entries keep the value 0xFFFF, since only the entries from the file are
    // overwritten and swapped.
    std::vector<uint8_t> listBytes(static_cast<size_t>(entries) * 2, 0xFF);
    if (!ReadSummedBlock(listBytes.data(), &sum, fileEntries * 2))
        return Fail("the object list is cut short");
    SwapWordsInPlace(columnBytes.data(), static_cast<uint32_t>(totalColumns));
    SwapWordsInPlace(listBytes.data(), static_cast<uint32_t>(fileEntries));
    // An index equal to `entries` passes, because a last column without objects can point just
    // behind the list. ConvertSquareLists is stricter for squares that do have objects.
    for (int32_t c = 0; c < totalColumns; ++c)
        if (ReadLE16(&columnBytes[2 * c]) > entries)
            return Damaged("the column index points past the object list");

    FreeTextTables();
    TextOffsetCount = 0;
    int32_t plainWords = 0;
    if (!ExtendedTexts) {
        plainWords = textField;
        scratch.plainTexts =
            static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(plainWords) * 2 + 2, 40));
        if (!ReadSummedBlock(scratch.plainTexts, &sum, plainWords * 2))
            return Fail("the texts are cut short");
    } else {
        const int32_t texts = textField & 0x3FFF;
        uint8_t* offsetBytes =
            static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(texts) * 4 + 4, 39));
        d.TextOffsets = reinterpret_cast<int32_t*>(offsetBytes);
        if (!ReadSummedBlock(offsetBytes, &sum, texts * 4)) return Fail("the texts are cut short");
        // The offsets and the total behind them are little-endian in the file, unlike the words
        // around them, so they are decoded and not swapped.
        for (int32_t i = 0; i < texts; ++i)
            d.TextOffsets[i] = static_cast<int32_t>(ReadLE32(offsetBytes + 4 * i));
        uint8_t total[4];
        if (!ReadSummedBlock(total, &sum, 4)) return Fail("the texts are cut short");
        const uint32_t words = ReadLE32(total);
        // Compared in 64 bits before the allocation. Once it passes, words * 2 also fits the
        // signed 32-bit length of the read.
        if (static_cast<int64_t>(words) * 2 > BytesLeft()) return Fail("the texts are cut short");
        d.TextWords = static_cast<uint16_t*>(AllocOrDie(static_cast<size_t>(words) * 2 + 2, 41));
        if (!ReadSummedBlock(d.TextWords, &sum, static_cast<int32_t>(words) * 2))
            return Fail("the texts are cut short");
        d.TextWordCount = static_cast<int32_t>(words);
        TextOffsetCount = texts;
        if (!CheckTexts(texts)) return false;
    }

    // A new game's queue holds 100 entries plus one per group, missile and cloud.
    if (newGame) SetTimerQueueCapacity(kNewGameTimerCapacity);
    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        const int32_t fileCount = headerWord(6 + t);
        int32_t count = fileCount;
        // The keyed store's pages are made by the store itself, never added empty.
        if (newGame && t != DBKeyedPage) count += NewGameExtraRecords[t];
        if (fileCount > LargestStoredCount(t))
            return Damaged("a record count is beyond its database's limit");
        // With the records a new game adds the count must still be one a save can hold.
        if (count > LargestStoredCount(t))
            return Damaged("a record count leaves no room for a new game's records");
        setHeaderWord(6 + t, static_cast<uint32_t>(count));
        if (!ReadRecordsOfType(t, fileCount, count, &sum)) return false;
        // `count` includes the added records. From a base of 100, 30 groups, 10 missiles and 5
        // clouds bring the capacity to 145. The queue is allocated after the loop, when the
        // capacity is final.
        if (newGame && (t == DBMonsterGroup || t == DBMissile || t == DBCloud))
            ResizeTimerQueue(&TimerQueue, TimerQueue.capacity + count);
    }
    if (newGame) AllocateTimerQueue(true);

    uint16_t textCount = textField;
    if (!ExtendedTexts) {
        IndexDungeonTexts(scratch.plainTexts, plainWords, &textCount);
        if (!CheckTexts(TextOffsetCount)) return false;
    }
    setHeaderWord(3, textCount);

    if (mapSize > static_cast<uint32_t>(BytesLeft())) return Fail("the map bytes are cut short");
    std::vector<uint8_t> mapBytes(mapSize);
    if (!ReadSummedBlock(mapBytes.data(), &sum, static_cast<int32_t>(mapSize)))
        return Fail("the map bytes are cut short");
    uint8_t stored[2];
    // Read without summing, as the stored sum does not cover itself.
    if (ReadSaveBytes(stored, 2) && ReadBE16(stored) != sum)
        return Fail("the dungeon's sum is wrong");

    // Install the tables.
    SetDungeonHeader(header);
    SetLevelCount(levels);
    std::memcpy(d.LevelDescriptors, descriptors,
                static_cast<size_t>(levels) * kLevelDescriptorSize);
    uint8_t* map = AllocateMapBytes(mapSize);
    if (mapSize > 0) std::memcpy(map, mapBytes.data(), mapSize);
    const char* problem = nullptr;
    // Takes no tables as arguments, so the header, level count, descriptors and map bytes have to
    // be installed first.
    if (!BuildLevelTables(&problem)) return Damaged(problem ? problem : "bad level descriptors");
    // The local column index was read for `totalColumns` entries. A different count here would
    // mean that its entries do not line up with the levels.
    if (d.TotalColumns != totalColumns) return Damaged("the columns do not match the levels");
    uint16_t* columns = AllocateColumnIndex();
    for (int32_t c = 0; c < totalColumns; ++c) columns[c] = ReadLE16(&columnBytes[2 * c]);
    RN* list = AllocateSquareObjectList(entries);
    for (int32_t i = 0; i < entries; ++i) list[i] = ReadLE16(&listBytes[2 * i]);

    // Nothing more is read from the image. Clearing the pointer with the block keeps the
    // ReadScratch destructor from freeing it a second time.
    if (scratch.image) {
        d.ImageActive = 0;
        d.ImageCursor = nullptr;
        d.ImageBytesLeft = 0;
        FreeAndClear(scratch.image);
    }

    // Old formats climb one step at a time: '@' becomes 'A' here, and the next block takes that on
    // to 'B'. The conversion walks the maps, the column index and the object list, so it cannot
    // run before they are installed.
    if (DungeonFormatLetter == '@') {
        BeginObjectNameConversion();
        // The steps stop at the first failure, yet EndObjectNameConversion is called either way to
        // close what was begun.
        bool ok = ConvertSquareLists(levels) && IndexTimerObjects() && IndexChampionPossessions();
        if (ok && d.HandObject != RNnul)
            ok = IndexObjectChain(reinterpret_cast<uint8_t*>(&d.HandObject), false, 0,
                                  kLocationHand, 0);
        EndObjectNameConversion();
        // ConvertSquareLists may have left a more exact text in Problem. The general one is used
        // only when no step gave a reason.
        if (!ok) return Problem.empty() ? Fail("the objects could not be converted") : false;
        DungeonFormatLetter = 'A';
    }
    if (DungeonFormatLetter < 'B') {
        UpgradeScrollTexts();
        DungeonFormatLetter = 'B';
    }
    // The upgrades above come first, so the store is attached and the checks below run on data in
    // its final format.
    AttachKeyedStore(&KeyedStore);

    if (!ValidateKeyedStore(&KeyedStore, &problem))
        return Damaged(problem ? problem : "keyed store");
    if (!ValidateIndirectIndex(&problem)) return Damaged(problem ? problem : "object index");
    if (!ValidateSquareObjectLists(&problem)) return Damaged(problem ? problem : "object lists");
    return true;
}

// Writes the parts in the order ReadDungeon takes them, unpacked and with the texts in the
// extended form. Tables that need swapping are copied to a buffer first, so the live ones keep
// their memory order. The first failed write ends it with false and leaves the file incomplete.
bool WriteDungeonBody() {
    uint16_t sum = 0;
    const int levels = NumberOfLevels();
    uint8_t header[kDungeonHeaderSize];
    std::memcpy(header, d.DungeonHeader, kDungeonHeaderSize);
    SwapDungeonHeader(header);
    if (!WriteSummedBlock(header, &sum, kDungeonHeaderSize)) return false;

    std::vector<uint8_t> buffer(static_cast<size_t>(levels) * kLevelDescriptorSize);
    std::memcpy(buffer.data(), d.LevelDescriptors, buffer.size());
    SwapLevelDescriptors(buffer.data(), levels);
    if (!WriteSummedBlock(buffer.data(), &sum, static_cast<int32_t>(buffer.size()))) return false;

    buffer.assign(static_cast<size_t>(d.TotalColumns) * 2, 0);
    for (int c = 0; c < d.TotalColumns; ++c) WriteBE16(&buffer[2 * c], d.ColumnIndex[c]);
    if (!WriteSummedBlock(buffer.data(), &sum, static_cast<int32_t>(buffer.size()))) return false;

    const int32_t entries = SquareObjectListEntries();
    buffer.assign(static_cast<size_t>(entries) * 2, 0);
    for (int32_t i = 0; i < entries; ++i) WriteBE16(&buffer[2 * i], d.SquareObjectList[i]);
    if (!WriteSummedBlock(buffer.data(), &sum, static_cast<int32_t>(buffer.size()))) return false;

    // The offsets and the total word count go out as one little-endian block: with 3 texts the
    // offsets fill bytes 0-11 and the total bytes 12-15. A header count above TextOffsetCount is
    // padded with zero offsets.
    const int32_t texts = DungeonHeaderWord(3);
    buffer.assign(static_cast<size_t>(texts) * 4 + 4, 0);
    for (int32_t i = 0; i < texts; ++i)
        WriteLE32(&buffer[4 * i],
                  static_cast<uint32_t>(i < TextOffsetCount ? d.TextOffsets[i] : 0));
    WriteLE32(&buffer[4 * texts], static_cast<uint32_t>(d.TextWordCount));
    if (!WriteSummedBlock(buffer.data(), &sum, static_cast<int32_t>(buffer.size()))) return false;
    // The text words are kept in file order in memory, which is why CheckTexts reads them
    // big-endian and no swap is done here.
    if (!WriteSummedBlock(d.TextWords, &sum, d.TextWordCount * 2)) return false;

    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        const int32_t count = ObjectDatabase.count[t];
        // An empty database leaves no trace in the stream. A reader knows the counts only from the
        // header written first, so its words from 6 on must agree with ObjectDatabase.count by
        // then.
        if (count <= 0 || !ObjectDatabase.records[t]) continue;
        const int size = RecordSizeOfType[t];
        buffer.assign(ObjectDatabase.records[t],
                      ObjectDatabase.records[t] + static_cast<size_t>(count) * size);
        SwapRecordsOfType(buffer.data(), t, count, size);
        if (!WriteSummedBlock(buffer.data(), &sum, static_cast<int32_t>(buffer.size())))
            return false;
    }
    if (!WriteSummedBlock(d.MapBytes, &sum, static_cast<int32_t>(MapBytesSize))) return false;
    uint8_t stored[2];
    WriteBE16(stored, sum);
    return WriteSaveBytes(stored, 2);
}

// Goes beyond FreeDungeonDatabase to what belongs to the file as well: the texts, the DSA table
// and the game information, whose length is reset along with its pointer.
void FreeDungeonFileTables() {
    FreeDungeonDatabase();
    FreeTextTables();
    EmptyDSATable();
    FreeAndClear(GameInformation);
    GameInformationLength = 0;
}
