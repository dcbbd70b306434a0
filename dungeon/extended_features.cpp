/*
 * Moves the block between a game file slot and the program-wide values. Reading and writing follow
 * one fixed order: header, index type bytes, index record words, DSA list, information text, slave
 * table. Several parts carry no length of their own, so counts and flags in the header decide what
 * is read next. Until the header's hash has matched, a mismatch means "no block" and the position
 * is put back; after that, a broken part is an error. The index and the DSA list are each checked
 * against a stored hash.
 */
#include "dungeon/extended_features.h"

#include <cstring>
#include <string>

#include "dungeon/hashed_stream.h"
#include "dungeon/object_index.h"
#include "dungeon/switches.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/record_log.h"
#include "runtime/scrambler.h"
#include "script/dsa_definitions.h"

uint8_t DungeonFormatLetter = '@';
uint32_t SpellFilterLocation = 0;
uint32_t GraphicsDigest[2] = {};
uint32_t ExtraGraphicsDigest[2] = {};
uint8_t HintIndexKey[8] = {};
int32_t ExtendedFeaturesOverlayNumber = 0;
int32_t ExtendedFeaturesOverlayPlacement[4] = {};
OverlaySelector ExtendedFeaturesOverlaySelector = nullptr;
char* GameInformation = nullptr;
int32_t GameInformationLength = 0;
// Slots are wider than the byte-sized numbers they hold, so the empty mark 0xFFFF cannot be
// mistaken for one of the DSAs 0 to 255.
uint16_t SlaveDSATable[kSlaveDSALevels][kSlaveDSASlots];

void ClearSlaveDSATable() {
    for (auto& level : SlaveDSATable)
        for (auto& slot : level) slot = 0xFFFF;
}

void ResetExtendedFeatures() {
    // KXRules is the player's choice as well (the menu sets it): only a block changes it.
    const bool kxRules = KXRules;
    ResetDungeonSwitches();
    KXRules = kxRules;
    DungeonFormatLetter = '@';
    // Zero stands for "not given yet", which lets the dungeon header supply the size when no block
    // does.
    MapBytesSize = 0;
    SpellFilterLocation = 0;
    GraphicsDigest[0] = GraphicsDigest[1] = 0;
    ExtraGraphicsDigest[0] = ExtraGraphicsDigest[1] = 0;
    std::memset(HintIndexKey, 0, sizeof HintIndexKey);
    ExtendedFeaturesOverlayNumber = 0;
    std::memset(ExtendedFeaturesOverlayPlacement, 0, sizeof ExtendedFeaturesOverlayPlacement);
    FreeIndirectIndex();
}

// A relative seek of zero moves nothing and answers where the slot stands; a negative answer means
// the position could not be had.
static int32_t CurrentPosition(int16_t slot) {
    return SeekGameFile(0, slot, 1);
}

// Ends a read whose header was already accepted. It answers -1 so that a caller can return its
// result directly; buffers must be freed before the call. The detail is set ahead of
// SystemErrorCode so that it is in place when the stop is raised.
static int32_t Damaged(int16_t slot) {
    // The stop names the file beside the box's own text.
    const char* path = GetSlotPath(slot);
    if (path != nullptr && path[0] != '\0')
        SetFatalStopDetail(
            (PlatformHostPath(path) + ": its Extended Features block is damaged").c_str());
    ShowMessageBox("Extended features damaged", "Error", MB_FLAG_OK);
    SystemErrorCode(kExtendedFeaturesDamagedCode);
    return -1;
}

// Puts the position back to the start, because the bytes already taken belong to whatever the
// caller reads next.
static int32_t NoBlock(int16_t slot, int32_t start) {
    SeekGameFile(start, slot, 0);
    return 0;
}

int32_t ReadExtendedFeatures(int16_t slot) {
    ResetExtendedFeatures();
    const int32_t start = CurrentPosition(slot);
    uint8_t header[kExtendedFeaturesHeaderSize];
    if (start < 0) return 0;
    // A file with fewer than 512 bytes left cannot hold a block, so this is not treated as damage.
    if (ReadGameFile(slot, kExtendedFeaturesHeaderSize, header) != kExtendedFeaturesHeaderSize)
        return NoBlock(slot, start);
    // The comparison covers 20 bytes, so the zero after the 19 characters must match too.
    if (std::memcmp(header, kExtendedFeaturesSignature, kExtendedFeaturesSignatureSize) != 0) {
        // Without a plain signature the header may still be scrambled, so it is unscrambled in
        // place and tested again. The scrambled flag must then be set as well, or the bytes are
        // taken as no block.
        BuildScrambleTable(kScrambledGameKey, kScrambledGameKeyLength);
        ScrambleBuffer(header, kExtendedFeaturesHeaderSize, 0);
        if (std::memcmp(header, kExtendedFeaturesSignature, kExtendedFeaturesSignatureSize) != 0 ||
            !(header[kEFFlags] & kEFFlagScrambled))
            return NoBlock(slot, start);
        // Only the header is unscrambled by hand. Nothing below calls ScrambleBuffer, so the mark
        // on the slot has to stand for the rest of the file.
        FileSlot* fileSlot = GetFileSlot(slot);
        if (fileSlot) fileSlot->scrambled = 1;
        ScrambledGame = true;
    }
    // The writer computed this hash while its own four bytes were zero, so they are saved and
    // zeroed before the header is hashed again.
    const uint32_t storedHash = ReadLE32(header + kEFHeaderHash);
    WriteLE32(header + kEFHeaderHash, 0);
    if (ComputeByteHash(header, kExtendedFeaturesHeaderSize) != storedHash)
        return NoBlock(slot, start);

    const uint32_t n = ReadLE32(header + kEFEntryCount);
    // The unsigned comparison also refuses counts such as 0xFFFFFFFF, and it must come before n is
    // used in allocation sizes and signed casts.
    if (n > static_cast<uint32_t>(kIndirectIndexHardLimit)) return Damaged(slot);
    // The extra bytes keep both requests above zero when the index is empty.
    uint8_t* types = static_cast<uint8_t*>(AllocOrDie(n + 1, 0));
    uint8_t* records = static_cast<uint8_t*>(AllocOrDie(2 * n + 2, 0));
    const bool complete =
        ReadGameFile(slot, static_cast<int32_t>(n), types) == static_cast<int32_t>(n) &&
        ReadGameFile(slot, static_cast<int32_t>(2 * n), records) == static_cast<int32_t>(2 * n);
    // Completeness is tested first, so unread memory is never hashed. For n = 0 both hashes are 0,
    // which is also what the writer stores for an empty index.
    if (!complete ||
        ComputeByteHash(types, static_cast<int32_t>(n)) != ReadLE32(header + kEFTypeHash) ||
        ComputeByteHash(records, static_cast<int32_t>(2 * n)) != ReadLE32(header + kEFRecordHash)) {
        FreeMemory(types);
        FreeMemory(records);
        return Damaged(slot);
    }
    DungeonFormatLetter = header[kEFFormatLetter];
    // A zero size leaves the value from the reset untouched.
    if (ReadLE32(header + kEFMapBytesSize) != 0) MapBytesSize = ReadLE32(header + kEFMapBytesSize);
    // The index is filled only after both hashes have matched. Record numbers are little-endian
    // pairs: entry 2 comes from bytes 4 and 5.
    if (n > 0 && SetIndirectIndexCount(static_cast<int32_t>(n))) {
        for (uint32_t i = 0; i < n; ++i) {
            ObjectIndirectIndex.entryType[i] = types[i];
            ObjectIndirectIndex.entryRecord[i] = ReadLE16(records + 2 * i);
        }
    }
    FreeMemory(types);
    FreeMemory(records);
    SpellFilterLocation = ReadLE32(header + kEFSpellFilterLocation);
    GraphicsDigest[0] = ReadLE32(header + kEFGraphicsDigest);
    GraphicsDigest[1] = ReadLE32(header + kEFGraphicsDigest + 4);
    ExtraGraphicsDigest[0] = ReadLE32(header + kEFExtraGraphicsDigest);
    ExtraGraphicsDigest[1] = ReadLE32(header + kEFExtraGraphicsDigest + 4);
    std::memcpy(HintIndexKey, header + kEFHintIndexKey, sizeof HintIndexKey);

    const uint8_t flags = header[kEFFlags];
    const uint32_t options = ReadLE32(header + kEFOptions);
    if (!ReadDSAList(slot, ReadLE16(header + kEFDSACount))) return -1;
    const uint32_t informationLength = ReadLE32(header + kEFGameInformationLength);
    // Checked unsigned and before the cast, so a huge length can neither turn negative nor reach
    // the allocation.
    if (informationLength > static_cast<uint32_t>(kMaxGameInformationLength)) return Damaged(slot);
    if (!ReadGameInformation(slot, static_cast<int32_t>(informationLength))) return Damaged(slot);
    // The file lists only filled slots, so the rest must be emptied beforehand. Without the flag
    // the whole table stays empty.
    ClearSlaveDSATable();
    if ((flags & kEFFlagSlaveTable) && !ReadSlaveDSATable(slot)) return Damaged(slot);

    // The switches are set after the last return that reports damage, so a block that fails
    // earlier does not get to set them here.
    KXRulesAtStart = flags & kEFFlagKXRulesAtStart;
    InvisibleMonsterOption = options & kEFOptionInvisibleMonsters;
    KXRules = options & kEFOptionKXRules;
    RecordTextLine(KXRules ? "#KXRules\n" : "#NoKXRules\n");
    ExtendedMonsterOptions = options & kEFOptionExtendedMonsters;
    DungeonRequestsRecording = flags & kEFFlagRequestsRecording;
    PortraitActuatorsConverted = flags & kEFFlagPortraitsConverted;
    ExtendedTexts = flags & kEFFlagExtendedTexts;
    TenByteActuators = flags & kEFFlagTenByteActuators;
    OverlayActive = options & kEFOptionOverlay;

    const int32_t overlay = static_cast<int32_t>(ReadLE32(header + kEFOverlayNumber));
    // The stored number is one above the overlay's own: 3 selects overlay 2. Zero and negative
    // values select nothing. The placement is kept even when no selector is installed.
    if (overlay > 0) {
        ExtendedFeaturesOverlayNumber = overlay;
        for (int i = 0; i < 4; ++i)
            ExtendedFeaturesOverlayPlacement[i] =
                static_cast<int32_t>(ReadLE32(header + kEFOverlayPlacement + 4 * i));
        if (ExtendedFeaturesOverlaySelector)
            ExtendedFeaturesOverlaySelector(overlay - 1, ExtendedFeaturesOverlayPlacement);
    }
    // Everything read since the start counts. Ten index entries with no DSAs, text or slave table
    // give 512 + 10 + 20 = 542.
    return CurrentPosition(slot) - start;
}

// Each entry is a DSA number followed by its definition, and one hash closes the list.
bool ReadDSAList(int16_t slot, int32_t count) {
    EmptyDSATable();
    // An empty list has no closing hash either, since WriteExtendedFeatures skips the list
    // entirely when the count is 0. The table has been emptied by then, so no DSAs of an earlier
    // file remain.
    if (count == 0) return true;
    StartHashedRead(slot);
    for (int32_t k = 0; k < count; ++k) {
        int32_t number = 0;
        if (!ReadHashedI32(&number)) {
            SystemError(0, "DSA list is cut short");
            return false;
        }
        // Numbers are unsigned here, so a negative one counts as above 255; the table lookup
        // refuses those first.
        const uint32_t i = static_cast<uint32_t>(number);
        if (i > 255) {
            GetDSA(i);
            return false;
        }
        if (GetDSA(i)) {
            SystemError(0, "Duplicate DSA");
            return false;
        }
        DSADefinition* definition = NewDSADefinition();
        // The definition enters the table before it is filled, so after a failed ReadDSA it can
        // still be reached from there.
        SetDSA(i, definition);
        if (!ReadDSA(definition)) return false;
    }
    // Restarting the stream hands back the hash of the list. The stored hash is read with plain
    // ReadGameFile because it is not part of what it covers.
    const uint32_t h = StartHashedRead(slot);
    uint8_t stored[4];
    if (ReadGameFile(slot, 4, stored) != 4 || ReadLE32(stored) != h) {
        SystemError(0, "Improper DSA checksum");
        return false;
    }
    GlobalDSATable.listRead = 1;
    return true;
}

bool WriteDSAList(int16_t slot) {
    StartHashedWrite(slot);
    bool ok = true;
    // Definitions go out in ascending number order, and the first failure ends the loop.
    for (int32_t i = 0; ok && i < kDSATableSize; ++i) {
        const DSADefinition* definition = GlobalDSATable.definitions[i];
        if (!definition) continue;
        ok = WriteHashedI32(i) && WriteDSA(definition);
    }
    uint8_t hash[4];
    // The hash must be collected before its own bytes are written, and those bypass the stream.
    WriteLE32(hash, StartHashedWrite(slot));
    ok = ok && WriteGameFile(slot, 4, hash) == 4;
    SaveDSABitmap();
    return ok;
}

bool ReadGameInformation(int16_t slot, int32_t length) {
    FreeAndClear(GameInformation);
    GameInformationLength = 0;
    if (length <= 0) {
        // The default text is copied to allocated memory so that the next read can free it like
        // any other. Its length is 32 without the zero, so a later save writes it out as an
        // ordinary text.
        GameInformation = static_cast<char*>(AllocOrDie(sizeof kNoGameInformation, 0));
        std::memcpy(GameInformation, kNoGameInformation, sizeof kNoGameInformation);
        GameInformationLength = static_cast<int32_t>(sizeof kNoGameInformation) - 1;
        return true;
    }
    GameInformation = static_cast<char*>(AllocOrDie(static_cast<size_t>(length) + 1, 0));
    const int32_t got = ReadGameFile(slot, length, GameInformation);
    // The text is ended after the bytes that arrived, so it stays a valid string even when the
    // read is short or fails and the answer is false.
    GameInformation[got > 0 ? got : 0] = 0;
    GameInformationLength = got > 0 ? got : 0;
    return got == length;
}

int32_t WriteGameInformation(int16_t slot, int32_t length) {
    if (length <= 0 || !GameInformation) return 0;
    // Never writes past the stored text. A caller that asked for more sees a smaller answer.
    if (length > GameInformationLength) length = GameInformationLength;
    // A failed write answers what was written, so that the save sees the failure.
    const int32_t written = WriteGameFile(slot, length, GameInformation);
    return written < 0 ? 0 : written;
}

bool ReadSlaveDSATable(int16_t slot) {
    for (;;) {
        uint8_t record[3];
        if (ReadGameFile(slot, 3, record) != 3) return false;  // no end record
        // Any level above 63 ends the table. This test must precede the slot check, or the end
        // record 255, 255, 255 would be refused.
        if (record[0] > 63) return true;
        if (record[1] >= kSlaveDSASlots) return false;  // beyond its level's row
        SlaveDSATable[record[0]][record[1]] = record[2];
    }
}

bool WriteSlaveDSATable(int16_t slot) {
    bool ok = true;
    for (int level = 0; level < kSlaveDSALevels; ++level) {
        for (int s = 0; s < kSlaveDSASlots; ++s) {
            // Skips empty slots and anything that does not fit the record's third byte. DSA 17 at
            // level 2, slot 5 is written as 2, 5, 17.
            if (SlaveDSATable[level][s] >= 256) continue;
            uint8_t record[3] = {static_cast<uint8_t>(level), static_cast<uint8_t>(s),
                                 static_cast<uint8_t>(SlaveDSATable[level][s])};
            ok = ok && WriteGameFile(slot, 3, record) == 3;
        }
    }
    uint8_t end[3] = {255, 255, 255};
    return ok && WriteGameFile(slot, 3, end) == 3;
}

// Lays the index out in file byte order, so that the hashes and the written data come from the
// same bytes. The caller frees both buffers, which exist even for an empty index.
static void IndexBytes(uint8_t** types, uint8_t** records, int32_t* n) {
    *n = ObjectIndirectIndex.entryCount > 0 ? ObjectIndirectIndex.entryCount : 0;
    *types = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(*n) + 1, 0));
    *records = static_cast<uint8_t*>(AllocOrDie(2 * static_cast<size_t>(*n) + 2, 0));
    for (int32_t i = 0; i < *n; ++i) {
        (*types)[i] = ObjectIndirectIndex.entryType[i];
        WriteLE16(*records + 2 * i, ObjectIndirectIndex.entryRecord[i]);
    }
}

void BuildExtendedFeaturesHeader(uint8_t header[kExtendedFeaturesHeaderSize]) {
    std::memset(header, 0, kExtendedFeaturesHeaderSize);
    std::memcpy(header, kExtendedFeaturesSignature, kExtendedFeaturesSignatureSize);
    uint8_t* types;
    uint8_t* records;
    int32_t n;
    IndexBytes(&types, &records, &n);
    WriteLE32(header + kEFEntryCount, static_cast<uint32_t>(n));
    WriteLE32(header + kEFMapBytesSize, MapBytesSize);
    WriteLE32(header + kEFTypeHash, ComputeByteHash(types, n));
    WriteLE32(header + kEFRecordHash, ComputeByteHash(records, 2 * n));
    FreeMemory(types);
    FreeMemory(records);
    header[kEFFormatLetter] = DungeonFormatLetter;
    WriteLE16(header + kEFDSACount, static_cast<uint16_t>(CountDSAs()));
    WriteLE32(header + kEFGraphicsDigest, GraphicsDigest[0]);
    WriteLE32(header + kEFGraphicsDigest + 4, GraphicsDigest[1]);
    WriteLE32(header + kEFExtraGraphicsDigest, ExtraGraphicsDigest[0]);
    WriteLE32(header + kEFExtraGraphicsDigest + 4, ExtraGraphicsDigest[1]);
    WriteLE32(header + kEFSpellFilterLocation, SpellFilterLocation);
    std::memcpy(header + kEFHintIndexKey, HintIndexKey, sizeof HintIndexKey);
    // These four bits describe the form a save is written in, whatever form the loaded file had.
    uint8_t flags = kEFFlagSlaveTable | kEFFlagExtendedTexts | kEFFlagPortraitsConverted |
                    kEFFlagTenByteActuators;
    if (ScrambledGame) flags |= kEFFlagScrambled;
    if (KXRulesAtStart) flags |= kEFFlagKXRulesAtStart;
    if (DungeonRequestsRecording) flags |= kEFFlagRequestsRecording;
    header[kEFFlags] = flags;
    uint32_t options = 0;
    if (InvisibleMonsterOption) options |= kEFOptionInvisibleMonsters;
    if (KXRules) options |= kEFOptionKXRules;
    if (ExtendedMonsterOptions) options |= kEFOptionExtendedMonsters;
    if (OverlayActive) options |= kEFOptionOverlay;
    WriteLE32(header + kEFOptions, options);
    WriteLE32(header + kEFOverlayNumber, static_cast<uint32_t>(ExtendedFeaturesOverlayNumber));
    for (int i = 0; i < 4; ++i)
        WriteLE32(header + kEFOverlayPlacement + 4 * i,
                  static_cast<uint32_t>(ExtendedFeaturesOverlayPlacement[i]));
    WriteLE32(header + kEFGameInformationLength,
              static_cast<uint32_t>(GameInformation ? GameInformationLength : 0));
    // This must remain the last step: the hash covers all 512 bytes, with its own field still zero
    // from the memset. A later change to any field would make the reader reject the header.
    WriteLE32(header + kEFHeaderHash, ComputeByteHash(header, kExtendedFeaturesHeaderSize));
}

bool WriteExtendedFeatures(int16_t slot) {
    uint8_t header[kExtendedFeaturesHeaderSize];
    BuildExtendedFeaturesHeader(header);
    uint8_t* types;
    uint8_t* records;
    int32_t n;
    // The index must not change between building the header and this second copy, or the hashes in
    // the header would not fit the bytes written.
    IndexBytes(&types, &records, &n);
    bool ok =
        WriteGameFile(slot, kExtendedFeaturesHeaderSize, header) == kExtendedFeaturesHeaderSize &&
        WriteGameFile(slot, n, types) == n && WriteGameFile(slot, 2 * n, records) == 2 * n;
    FreeMemory(types);
    FreeMemory(records);
    // The count in the header decides whether a list follows, as it does for the reader.
    if (ok && ReadLE16(header + kEFDSACount) != 0) ok = WriteDSAList(slot);
    const int32_t length = static_cast<int32_t>(ReadLE32(header + kEFGameInformationLength));
    // The header has already promised this length, so a shorter write counts as failure.
    ok = ok && WriteGameInformation(slot, length) == length;
    return ok && WriteSlaveDSATable(slot);
}
