/*
 * Reads a saved-game file into separately allocated blocks of a SaveImage, writes such an image
 * back, and frees it. Reading goes through the Extended Features block, the header, five scrambled
 * blocks and the dungeon body, and each stage supplies sizes or keys that the next one needs.
 * Writing follows the same order but computes the checksums first, because the header that holds
 * them precedes the data. Reader carries the remaining byte count and the running body sum between
 * the read helpers. A failed read releases whatever had been allocated.
 */
#include "utility/save_image.h"

#include <cstring>

#include "dungeon/extended_features.h"
#include "dungeon/hashed_stream.h"
#include "dungeon/records.h"
#include "dungeon/switches.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "utility/utility_memory.h"

namespace {

constexpr int kMaxUtilityLevels = 64;
// These four are byte offsets of high-byte-first words in the dungeon header; the record counts
// are a run of such words, one for each type.
constexpr int kHeaderTextCount = 6;
constexpr int kHeaderListEntries = 10;
constexpr int kHeaderMapBytes = 2;
constexpr int kHeaderRecordCounts = 12;

// The reads of one file, with the bytes left in it, so that no count read from the file asks
// for more than the file holds.
struct Reader {
    int16_t slot;
    SaveStream stream;
    // Lowered only after a complete read. It has to be kept in step with the file position, since
    // the size checks before allocation rely on it.
    int64_t left;
    // Wraps at 16 bits and covers the dungeon body only.
    uint16_t sum;
    // Names the part that failed; ReadSaveImage hands it to its caller.
    const char* problem;
};

// The stream may deliver fewer bytes than asked, so it is read until n have arrived. A result of 0
// or less before that counts as failure, and the file position may then have moved although left
// has not.
bool ReadExact(Reader* r, uint8_t* buffer, int32_t n, const char* what) {
    if (n < 0 || n > r->left) {
        r->problem = what;
        return false;
    }
    int32_t done = 0;
    while (done < n) {
        const int32_t got = r->stream.read(r->stream.context, buffer + done, n - done);
        if (got <= 0) {
            r->problem = what;
            return false;
        }
        done += got;
    }
    r->left -= n;
    return true;
}

bool ReadSummed(Reader* r, uint8_t* buffer, int32_t n, const char* what) {
    if (!ReadExact(r, buffer, n, what)) return false;
    for (int32_t i = 0; i < n; ++i) r->sum = static_cast<uint16_t>(r->sum + buffer[i]);
    return true;
}

// A new block of n bytes read (and summed) from the file; null for n = 0.
bool ReadNewBlock(Reader* r, uint8_t** block, int32_t n, const char* what) {
    // Tested before allocating, so that a damaged count can't ask for a huge block. ReadExact
    // repeats the test for its other callers.
    if (n < 0 || n > r->left) {
        r->problem = what;
        return false;
    }
    *block = NewUtilityBlock(n);
    if (n > 0 && *block == nullptr) {
        r->problem = "memory";
        return false;
    }
    // If this read fails the block stays attached to the image, and FreeSaveImage releases it.
    return n == 0 || ReadSummed(r, *block, n, what);
}

// Repeats short writes until all n bytes are out. The bytes are added to the sum only after that,
// and a null sum leaves them uncounted.
bool WriteExact(const SaveStream& stream, const uint8_t* buffer, int32_t n, uint16_t* sum) {
    int32_t done = 0;
    while (done < n) {
        const int32_t put = stream.write(stream.context, buffer + done, n - done);
        if (put <= 0) return false;
        done += put;
    }
    if (sum != nullptr)
        for (int32_t i = 0; i < n; ++i) *sum = static_cast<uint16_t>(*sum + buffer[i]);
    return true;
}

// Finds the end by seeking there and then returns to the starting position. A failed seek gives 0,
// which makes the next non-empty read fail its size check.
int64_t BytesToEnd(int16_t slot) {
    const int32_t here = SeekGameFile(0, slot, 1);
    const int32_t end = SeekGameFile(0, slot, 2);
    SeekGameFile(here, slot, 0);
    return here < 0 || end < here ? 0 : end - here;
}

// The record size of a type as the body stores it.
int32_t FileRecordBytes(const SaveImage& image, int type) {
    // These two sizes depend on the features of the file the image came from, so the image's own
    // copies of those features are used.
    if (type == DBActuator) return image.tenByteActuators ? 10 : 8;
    if (type == DBScroll) return image.formatLetter >= 'B' ? 6 : 4;
    return RecordSizeOfType[type];
}

// The five blocks: their lengths from the globals.
void BlockLengths(const uint8_t* globals, int32_t lengths[kSaveBlockCount]) {
    const int32_t groups = ReadBE16(globals + kGlobalsGroupCapacity);
    const int32_t timers = ReadBE16(globals + kGlobalsTimerCapacity);
    lengths[0] = kSaveGlobalsBytes;
    lengths[1] = groups * kActiveGroupBytes;
    lengths[2] = kPartyRecordBytes;
    lengths[3] = timers * kTimerEntryBytes;
    lengths[4] = timers * 2;
}

// Reads the blocks in file order, with each count taken from a block already loaded. On failure
// the problem is set for the caller, which frees the partly filled image.
bool ReadDungeonBody(Reader* r, SaveImage* image) {
    r->sum = 0;
    if (!ReadNewBlock(r, &image->dungeonHeader, kDungeonHeaderBytes, "the dungeon header"))
        return false;
    const uint8_t* header = image->dungeonHeader;
    const int levels = header[4];
    // The level count sizes the next two allocations, so it is limited first. At most 64 levels of
    // 32 columns make 2048, which fits the 16-bit total.
    if (levels < 1 || levels > kMaxUtilityLevels) {
        r->problem = "the number of levels";
        return false;
    }
    if (!ReadNewBlock(r, &image->levelDescriptors, levels * kLevelDescriptorBytes,
                      "the level descriptors"))
        return false;
    // This table is not in the file; it is worked out from the descriptors.
    image->firstColumns = NewUtilityBlock(levels * 2);
    if (image->firstColumns == nullptr) {
        r->problem = "memory";
        return false;
    }
    int32_t total = 0;
    for (int l = 0; l < levels; ++l) {
        WriteBE16(image->firstColumns + 2 * l, static_cast<uint16_t>(total));
        // Bits 6 to 10 hold the level's column count less one, so 0x07C0 means 32 columns. Levels
        // of 32, 20 and 16 columns start at 0, 32 and 52 and total 68.
        total +=
            ((ReadBE16(image->levelDescriptors + kLevelDescriptorBytes * l + 8) >> 6) & 31) + 1;
    }
    image->totalColumns = static_cast<int16_t>(total);
    image->squareObjectListBytes = ReadBE16(header + kHeaderListEntries) * 2;
    if (!ReadNewBlock(r, &image->columnIndex, total * 2, "the column index") ||
        !ReadNewBlock(r, &image->squareObjectList, image->squareObjectListBytes,
                      "the square-object list"))
        return false;

    // Texts: plain words, or the offsets, a word count (little-endian) and the words.
    const int32_t texts = ReadBE16(header + kHeaderTextCount);
    if (!image->extendedTexts) {
        image->textBytes = texts * 2;
        if (!ReadNewBlock(r, &image->texts, image->textBytes, "the texts")) return false;
    } else {
        // Ten texts take 40 bytes of offsets, the word count lies at byte 40 and the words start
        // at byte 44. With 100 words the whole block is 244 bytes.
        const int32_t offsetBytes = texts * 4;
        if (offsetBytes + 4 > r->left) {
            r->problem = "the texts";
            return false;
        }
        // The offsets and the count are read first; the words follow in the same block.
        uint8_t* head = NewUtilityBlock(offsetBytes + 4);
        if (head == nullptr || !ReadSummed(r, head, offsetBytes + 4, "the texts")) {
            FreeRegisteredBlock(head);
            return false;
        }
        const uint32_t words = ReadLE32(head + offsetBytes);
        // Compared unsigned and before doubling, so a huge count can neither turn negative in the
        // cast nor overflow the size.
        if (words > static_cast<uint32_t>(r->left / 2)) {
            FreeRegisteredBlock(head);
            r->problem = "the texts";
            return false;
        }
        image->textBytes = offsetBytes + 4 + static_cast<int32_t>(words) * 2;
        image->texts = NewUtilityBlock(image->textBytes);
        if (image->texts == nullptr) {
            FreeRegisteredBlock(head);
            r->problem = "memory";
            return false;
        }
        std::memcpy(image->texts, head, static_cast<size_t>(offsetBytes) + 4);
        FreeRegisteredBlock(head);
        // The offsets and the count entered the sum when head was read, so only the words are
        // added here.
        if (!ReadSummed(r, image->texts + offsetBytes + 4, static_cast<int32_t>(words) * 2,
                        "the texts"))
            return false;
    }

    for (int t = 0; t < kUtilityDatabaseTypes; ++t) {
        const int32_t count = ReadBE16(header + kHeaderRecordCounts + 2 * t);
        image->recordBytes[t] = count * FileRecordBytes(*image, t);
        if (!ReadNewBlock(r, &image->records[t], image->recordBytes[t], "the records"))
            return false;
    }
    // A non-zero MapBytesSize replaces the header's own word, which can express no more than
    // 65535.
    image->mapBytesSize =
        MapBytesSize != 0 ? static_cast<int32_t>(MapBytesSize) : ReadBE16(header + kHeaderMapBytes);
    if (!ReadNewBlock(r, &image->mapBytes, image->mapBytesSize, "the map bytes")) return false;

    // The body ends with its sum; a file cut before it is damaged like one with a wrong sum.
    const uint16_t sum = r->sum;
    uint8_t stored[2];
    // Read without summing, because the stored sum does not include itself.
    if (!ReadExact(r, stored, 2, "the dungeon's sum")) return false;
    if (ReadBE16(stored) != sum) {
        r->problem = "the dungeon's sum";
        return false;
    }
    return true;
}

// Every block of the image in body order, with its length (for the writer).
struct BodyPiece {
    const uint8_t* bytes;
    int32_t length;
};

}  // namespace

// Offsets are stated for this game's saves, and every kind-dependent header access must pass
// through here; prequel fields lie slightly earlier.
int HeaderField(int16_t kind, int offset) {
    return kind == kPrequelSave ? offset - kPrequelHeaderShift : offset;
}

uint8_t* ImageChampion(SaveImage* image, int i) {
    return image->party + kChampionRecordBytes * i;
}
const uint8_t* ImageChampion(const SaveImage* image, int i) {
    return image->party + kChampionRecordBytes * i;
}

// Folds the first 128 words into h, descrambles the last 128 in place and compares their sum with
// h. Words 5, 3, 2, 1 fold as 0+5=5, 5^3=6, 6-2=4, 4^1=5. The second half stays changed even when
// the check fails.
bool CheckUtilitySaveHeader(uint8_t* header, int keyIndex) {
    uint16_t h = 0;
    for (int g = 0; g < 32; ++g) {
        h = static_cast<uint16_t>(h + ReadBE16(header + 8 * g));
        h = static_cast<uint16_t>(h ^ ReadBE16(header + 8 * g + 2));
        h = static_cast<uint16_t>(h - ReadBE16(header + 8 * g + 4));
        h = static_cast<uint16_t>(h ^ ReadBE16(header + 8 * g + 6));
    }
    DescrambleWords(header + 256, ReadBE16(header + 2 * keyIndex), 128);
    uint16_t sum = 0;
    for (int w = 128; w < 256; ++w) sum = static_cast<uint16_t>(sum + ReadBE16(header + 2 * w));
    return sum == h;
}

// Rebuilds the first half so that the reader's fold yields the sum of the second half. The sum
// must be taken while the second half is still plain. The former contents of the cleared words are
// lost from the image as well.
bool WriteUtilitySaveHeader(const SaveStream& stream, uint8_t* header, int keyIndex) {
    uint16_t sum = 0;
    for (int w = 128; w < 256; ++w) sum = static_cast<uint16_t>(sum + ReadBE16(header + 2 * w));
    std::memset(header, 0, 2 * kHeaderSumWord);
    WriteBE16(header + 2 * kHeaderSumWord, sum);
    const uint16_t key = ReadBE16(header + 2 * keyIndex);
    DescrambleWords(header + 256, key, 128);
    const bool ok = WriteExact(stream, header, kSaveHeaderBytes, nullptr);
    // Applying the same key again undoes the scrambling, so the header in memory is readable after
    // the write, even a failed one.
    DescrambleWords(header + 256, key, 128);
    return ok;
}

UtilityReadResult ReadSaveImage(int16_t slot, SaveImage* work, const char** problem) {
    // Clears the pointers without freeing them, so an image already in use must go through
    // FreeSaveImage first. The nulls also let fail run at any later point.
    std::memset(work, 0, sizeof *work);
    // The stream is built on this variable's address, so it must live as long as the stream is
    // used.
    int16_t slotVariable = slot;
    Reader r{slot, FileSlotSaveStream(&slotVariable), 0, 0, nullptr};
    auto fail = [&](const char* what) {
        FreeSaveImage(work);
        if (problem != nullptr) *problem = what;
        return kUtilityReadDamaged;
    };

    // The Extended Features block: kept as it stood, and what it says about the body.
    const int32_t start = SeekGameFile(0, slot, 1);
    const int32_t blockBytes = ReadExtendedFeatures(slot);
    if (blockBytes < 0) {
        if (problem != nullptr) *problem = "the Extended Features block";
        // No block has been allocated yet, so there is nothing to free; this outcome is kept apart
        // from a damaged file.
        return kUtilityReadStopped;
    }
    // Copied into the image because the body's layout depends on them, both now and when the image
    // is written later.
    work->formatLetter = DungeonFormatLetter;
    work->extendedTexts = ExtendedTexts;
    work->tenByteActuators = TenByteActuators;
    if (blockBytes > 0) {
        // ReadExtendedFeatures has already moved past the block, so the file goes back to its
        // start to fetch the raw bytes. That read ends where the save header begins.
        SeekGameFile(start, slot, 0);
        work->extendedFeatures = NewUtilityBlock(blockBytes);
        work->extendedFeaturesBytes = blockBytes;
        if (work->extendedFeatures == nullptr ||
            ReadGameFile(slot, blockBytes, work->extendedFeatures) != blockBytes)
            return fail("the Extended Features block");
    }
    r.left = BytesToEnd(slot);

    // The header: this game's key word first, then the prequel's.
    if (!ReadExact(&r, work->header, kSaveHeaderBytes, "the save header"))
        return fail("the save header");
    // The first check descrambles the header in place, so the second attempt needs the bytes as
    // they were in the file.
    uint8_t copy[kSaveHeaderBytes];
    std::memcpy(copy, work->header, sizeof copy);
    work->kind = kGameSave;
    work->keyIndex = kGameKeyWord;
    if (!CheckUtilitySaveHeader(work->header, kGameKeyWord)) {
        std::memcpy(work->header, copy, sizeof copy);
        work->kind = kPrequelSave;
        work->keyIndex = kPrequelKeyWord;
        if (!CheckUtilitySaveHeader(work->header, kPrequelKeyWord))
            return fail("the save header's check");
    }
    const uint8_t* keys = work->header + HeaderField(work->kind, kUtilityBlockKeys);
    const uint8_t* sums = work->header + HeaderField(work->kind, kUtilityBlockSums);
    // ReadScrambledBlock uses the stream directly, so the remaining count is checked and lowered
    // here. An empty block passes without a read, matching the writer, which leaves it out.
    auto readBlock = [&](int b, uint8_t* buffer, int32_t length) {
        if (length == 0) return true;
        if (length > r.left) return false;
        if (!ReadScrambledBlock(r.stream, buffer, length, ReadBE16(keys + 2 * b),
                                ReadBE16(sums + 2 * b)))
            return false;
        r.left -= length;
        return true;
    };
    if (!readBlock(0, work->globals, kSaveGlobalsBytes)) return fail("the globals");
    int32_t lengths[kSaveBlockCount];
    BlockLengths(work->globals, lengths);
    // Taken as signed, so 0xFFFF becomes -1 and is refused. The loop over names below relies on
    // the limit of four records.
    const int32_t champions = static_cast<int16_t>(ReadBE16(work->globals + kGlobalsChampionCount));
    if (champions < 0 || champions > 4) return fail("the champion count");
    // Tested before the three allocations; the party is not counted here, and readBlock checks its
    // length later.
    if (lengths[1] + lengths[3] + lengths[4] > r.left) return fail("the block sizes");
    work->activeGroups = NewUtilityBlock(lengths[1]);
    work->timers = NewUtilityBlock(lengths[3]);
    work->timerIndex = NewUtilityBlock(lengths[4]);
    if ((lengths[1] > 0 && work->activeGroups == nullptr) ||
        (lengths[3] > 0 && work->timers == nullptr) ||
        (lengths[4] > 0 && work->timerIndex == nullptr))
        return fail("memory");
    if (!readBlock(1, work->activeGroups, lengths[1])) return fail("the active groups");
    if (!readBlock(2, work->party, lengths[2])) return fail("the party");
    // What follows the first NUL of a name or a title is cleared.
    for (int i = 0; i < champions; ++i) {
        uint8_t* c = ImageChampion(work, i);
        for (int field = 0; field < 2; ++field) {
            uint8_t* text = c + (field == 0 ? 0 : 8);
            // The name takes bytes 0 to 7 and the title bytes 8 to 27. A three-letter name has
            // bytes 3 to 7 cleared, while one that fills its field has no NUL and stays as it is.
            const int n = field == 0 ? 8 : 20;
            int k = 0;
            while (k < n && text[k] != 0) ++k;
            for (; k < n; ++k) text[k] = 0;
        }
    }
    if (!readBlock(3, work->timers, lengths[3])) return fail("the timers");
    if (!readBlock(4, work->timerIndex, lengths[4])) return fail("the timer index");
    if (!ReadDungeonBody(&r, work)) return fail(r.problem);
    // The image's loaded field is still 0 here; setting it is left to the caller.
    return kUtilityReadLoaded;
}

// Changes the image as it goes: header byte, keys, sums and possibly the Extended Features flags.
// False means that a write failed; a sum mismatch is only reported through the mismatch argument.
bool WriteSaveImage(int16_t slot, SaveImage* image, BlockSumMismatch* mismatch) {
    if (mismatch != nullptr) *mismatch = BlockSumMismatch{-1, 0, 0, 0};
    int16_t slotVariable = slot;
    const SaveStream stream = FileSlotSaveStream(&slotVariable);
    uint8_t* header = image->header;
    header[HeaderField(image->kind, kUtilityHeaderByte300)] = 2;
    uint8_t* keys = header + HeaderField(image->kind, kUtilityBlockKeys);
    std::memset(keys, 0, 32);
    uint8_t* sums = header + HeaderField(image->kind, kUtilityBlockSums);
    int32_t lengths[kSaveBlockCount];
    BlockLengths(image->globals, lengths);
    uint8_t* blocks[kSaveBlockCount] = {image->globals, image->activeGroups, image->party,
                                        image->timers, image->timerIndex};
    // The sums go into the header, which is written before the blocks, so they must be ready by
    // now.
    for (int b = 0; b < kSaveBlockCount; ++b)
        WriteBE16(sums + 2 * b,
                  static_cast<uint16_t>(ComputeBlockChecksum(blocks[b], 0, lengths[b] / 2)));

    // The Extended Features block as it was read; the file is written plain.
    if (image->extendedFeatures != nullptr) {
        uint8_t* block = image->extendedFeatures;
        if (image->extendedFeaturesBytes >= kExtendedFeaturesHeaderSize &&
            (block[kEFFlags] & kEFFlagScrambled)) {
            block[kEFFlags] = static_cast<uint8_t>(block[kEFFlags] & ~kEFFlagScrambled);
            // The hash covers its own field, so that field is zeroed before hashing, and the flag
            // has to be changed earlier still. The size test above ensures that these fields lie
            // within the block.
            WriteLE32(block + kEFHeaderHash, 0);
            WriteLE32(block + kEFHeaderHash, ComputeByteHash(block, kExtendedFeaturesHeaderSize));
        }
        if (!WriteExact(stream, block, image->extendedFeaturesBytes, nullptr)) return false;
    }
    if (!WriteUtilitySaveHeader(stream, header, image->keyIndex)) return false;
    for (int b = 0; b < kSaveBlockCount; ++b) {
        if (lengths[b] < 2) continue;
        uint16_t written = 0;
        if (!WriteScrambledBlock(stream, blocks[b], lengths[b], 0, &written)) return false;
        // Compares the sum found while writing with the one already placed in the header. Only the
        // first differing block is recorded, and writing goes on.
        const uint16_t stored = ReadBE16(sums + 2 * b);
        if (written != stored && mismatch != nullptr && mismatch->block < 0)
            *mismatch = BlockSumMismatch{b, stored, written, 0};
    }

    const int levels = image->dungeonHeader != nullptr ? image->dungeonHeader[4] : 0;
    // The order must match ReadDungeonBody, with records and map bytes following. The first-column
    // table is left out because the reader derives it again.
    const BodyPiece pieces[] = {
        {image->dungeonHeader, kDungeonHeaderBytes},
        {image->levelDescriptors, levels * kLevelDescriptorBytes},
        {image->columnIndex, image->totalColumns * 2},
        {image->squareObjectList, image->squareObjectListBytes},
        {image->texts, image->textBytes},
    };
    uint16_t sum = 0;
    for (const BodyPiece& piece : pieces)
        if (piece.length > 0 && !WriteExact(stream, piece.bytes, piece.length, &sum)) return false;
    for (int t = 0; t < kUtilityDatabaseTypes; ++t)
        if (image->recordBytes[t] > 0 &&
            !WriteExact(stream, image->records[t], image->recordBytes[t], &sum))
            return false;
    if (image->mapBytesSize > 0 && !WriteExact(stream, image->mapBytes, image->mapBytesSize, &sum))
        return false;
    uint8_t stored[2];
    WriteBE16(stored, sum);
    return WriteExact(stream, stored, 2, nullptr);
}

// Also serves half-read images. Each pointer is nulled after release so that a second call can't
// free the same block twice; lengths and the header keep their old values.
void FreeSaveImage(SaveImage* image) {
    uint8_t** blocks[] = {&image->activeGroups,    &image->timers,
                          &image->timerIndex,      &image->texts,
                          &image->mapBytes,        &image->levelDescriptors,
                          &image->dungeonHeader,   &image->columnIndex,
                          &image->firstColumns,    &image->squareObjectList,
                          &image->extendedFeatures};
    for (uint8_t** block : blocks) {
        FreeRegisteredBlock(*block);
        *block = nullptr;
    }
    for (uint8_t*& records : image->records) {
        FreeRegisteredBlock(records);
        records = nullptr;
    }
    image->loaded = 0;
}
