/*
 * Loads a saved game and the hint index, picks the topics for the party's square and fetches their
 * texts. The routines are state machines: calling another routine ends a step, and the next run
 * goes on from the stored state with that routine's result. ReadHintSaveGame fills slot 0, whose
 * globals ReadHintIndex needs for the party's position; LoadHintTopic then works on the topic list
 * made from it. Text requests pass through ReadHintText and ProcessHintFileRequest into
 * HintTextBuffer, which LoadHintTopic splits into answers.
 */
#include "hint/hint_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/save_format.h"
#include "game/commands.h"
#include "hint/file_requests.h"
#include "hint/hint_errors.h"
#include "hint/hint_files.h"
#include "hint/hint_input.h"
#include "hint/hint_memory.h"
#include "hint/hint_screen.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/routine_codes.h"

HintSaveSlot HintSaveSlots[2];
HintIndex HintIndexState;
// The extra byte holds the zero written after a text that fills the whole buffer.
uint8_t HintTextBuffer[kHintTextBufferBytes + 1];
int32_t HintTextLength = 0;
// A value above 0 asks the next index load for a text dump; it returns to -1 once the dump is
// written.
int16_t HintDumpSlot = -1;

namespace {

// Indexed by file number. Numbers 0 and 1 have no file, so HintFileName answers null for them as
// for numbers out of range.
constexpr const char* kHintFileNames[] = {nullptr, nullptr, "0hqvf.hct", "0hqvf.dat"};
constexpr const char* kSaveFileNames[4] = {"1QVFGAME.DAT", "1QVFGAME2.DAT", "1QVFGAME3.DAT",
                                           "1QVFGAME4.DAT"};
constexpr int32_t kSaveFormatNotSupported = 27182;
constexpr int32_t kBadCountKind = 31298;
// Byte offsets of big-endian words in the saved game's globals block.
constexpr int kGlobalsPartyX = 12;
constexpr int kGlobalsPartyY = 14;
constexpr int kGlobalsPartyLevel = 18;
constexpr int kGlobalsGroupCapacity = 46;

const Rect16 kTextScreenBox = {31, 290, 70, 150};

bool ReadBytes(int16_t request, void* buffer, int32_t count) {
    // An empty table counts as read without touching the request.
    if (count == 0) return true;
    if (SetRequestBuffer(request, buffer) != 0 || SetRequestCount(request, count) != 0) {
        return false;
    }
    return ReadRequest(request) == 0;
}

bool ReadWord(int16_t request, uint16_t* word) {
    uint8_t bytes[2];
    if (!ReadBytes(request, bytes, 2)) return false;
    *word = ReadBE16(bytes);
    return true;
}

// Accepts a negative request and one whose file was never opened, so error paths can call it at
// any stage.
void CloseAndFree(int16_t request) {
    if (request < 0) return;
    if (RequestSlot(request) >= 0) CloseRequest(request);
    FreeRequest(request);
}

bool Keyed() {
    // A key whose first byte is 0 counts as no key, and the hint file is then read as it stands.
    return HintIndexKey[0] != 0;
}

FILE* DumpFile() {
    return HintDumpSlot > 0 ? GetSlotFile(HintDumpSlot) : nullptr;
}

// The sum of the sizes of the texts below `number`.
int32_t TextOffset(int16_t number) {
    // The texts lie back to back from textBase. With a base of 1000 and sizes 300, 200 and 150,
    // text 2 starts at 1500.
    int32_t offset = HintIndexState.textBase;
    for (int16_t i = 0; i < number && i < HintIndexState.textCount; ++i) {
        offset += ReadBE16(HintIndexState.sizes + 2 * i);
    }
    return offset;
}

int32_t TextSize(int16_t number) {
    // An unknown text has length 0, which makes the expander stop before its first read.
    if (number < 0 || number >= HintIndexState.textCount) return 0;
    return ReadBE16(HintIndexState.sizes + 2 * number);
}

// Reads and expands one text into `output`; 0 or a failure number.
int32_t ReadTextInto(const HintTextRequest& request, uint8_t* output, int32_t capacity,
                     int32_t* written, uint8_t* table, uint8_t* stack) {
    // The failure numbers are 58 for a wrong kind, 86 for no free request, 88 for a failed open
    // and 89 for a failed seek. LoadHintTopic treats any of them as a disk error.
    if (request.kind != kHintTextRequestKind) return 58;
    const int16_t r = AllocRequest();
    if (r < 0) return 86;
    SetHintFileName(0, r, HintFileName(request.fileNumber), -1);
    if (OpenRequest(r) != 0) {
        CloseAndFree(r);
        return 88;
    }
    // Must come after the open, which supplies the slot, and before the compressed bytes are read.
    if (Keyed()) StartFileScrambling(RequestSlot(r), HintIndexKey, 8);
    if (SetRequestCount(r, request.offset) != 0 || SeekRequest(r) != 0) {
        CloseAndFree(r);
        return 89;
    }
    // A text without even one readable code comes back as -1; it is reported as success with 0
    // bytes written.
    const int32_t n = ExpandHintText(r, request.length, output, capacity, table, stack);
    *written = n < 0 ? 0 : n;
    CloseAndFree(r);
    return 0;
}

// Needs the size table, textCount and textBase in HintIndexState. It expands into buffers of its
// own, so HintTextBuffer keeps its contents.
void WriteTopicDump(FILE* file) {
    std::vector<uint8_t> work(kHintDumpWorkBytes);
    std::vector<uint8_t> text(kHintTextBufferBytes + 1);
    for (int16_t i = 0; i < HintIndexState.topicCount; ++i) {
        const uint8_t* entry = HintIndexState.topics + i * kHintTopicEntryBytes;
        // One byte longer than the name field, so the copy is always terminated.
        char name[kHintTopicNameBytes + 1] = {};
        std::memcpy(name, entry, kHintTopicNameBytes);
        // A topic entry starts with its name; the text number is the word at 22 and the number of
        // answers the word at 24.
        const int16_t number = static_cast<int16_t>(ReadBE16(entry + 22));
        const int16_t answers = static_cast<int16_t>(ReadBE16(entry + 24));
        std::fprintf(file, "\n%3d %-22s %4d %4d\n", i, name, number, answers);
        HintTextRequest request = {kHintTextRequestKind, kHintIndexFileNumber, TextOffset(number),
                                   TextSize(number), text.data()};
        int32_t written = 0;
        if (ReadTextInto(request, text.data(), kHintTextBufferBytes, &written, work.data(),
                         work.data() + kHintCodeTableBytes) != 0) {
            // A text that cannot be read leaves just its heading line in the dump.
            continue;
        }
        int32_t at = 0;
        // The answers are zero-terminated strings in a row: in "AB", 0, "CDE", 0 the second starts
        // at 3. The last may lack its zero when the expansion was cut at the capacity, and then
        // runs to the end of the written bytes.
        for (int16_t k = 0; k < answers && at < written; ++k) {
            const uint8_t* end = static_cast<const uint8_t*>(
                std::memchr(text.data() + at, 0, static_cast<size_t>(written - at)));
            const int32_t length =
                end != nullptr ? static_cast<int32_t>(end - (text.data() + at)) : written - at;
            WriteHintDumpAnswer(file, reinterpret_cast<const char*>(text.data() + at), length);
            at += length + 1;
        }
    }
}

void FreeIndexTables() {
    FreeHintMemory(20, HintIndexState.locations);
    FreeHintMemory(20, HintIndexState.topics);
    FreeHintMemory(20, HintIndexState.sizes);
    // Pointers and counts are cleared together, so loops over the counts and HintTopicEntry find
    // nothing afterwards.
    HintIndexState.locations = HintIndexState.topics = HintIndexState.sizes = nullptr;
    HintIndexState.locationCount = HintIndexState.topicCount = HintIndexState.textCount = 0;
    HintIndexState.textBase = 0;
    HintIndexState.loaded = false;
}

}  // namespace

const char* HintFileName(int number) {
    if (number < 0 || number > kHintPictureFileNumber) return nullptr;
    return kHintFileNames[number];
}

// Forgets the buffer pointers without freeing them; buffers still held must go through
// ReleaseSlotBuffers first.
void ClearHintSaveSlots() {
    for (HintSaveSlot& slot : HintSaveSlots) {
        slot.loaded = 0;
        std::memset(slot.header, 0, sizeof slot.header);
        std::memset(slot.globals, 0, sizeof slot.globals);
        slot.party = nullptr;
        slot.activeGroups = nullptr;
        slot.activeGroupBytes = 0;
    }
}

// Frees the two allocated blocks but leaves header and globals in place. A slot number other than
// 0 or 1 is ignored.
void ReleaseSlotBuffers(int slot) {
    if (slot < 0 || slot > 1) return;
    HintSaveSlot& s = HintSaveSlots[slot];
    FreeHintMemory(17, s.party);
    FreeHintMemory(17, s.activeGroups);
    s.party = nullptr;
    s.activeGroups = nullptr;
    s.activeGroupBytes = 0;
    s.loaded = 0;
}

void ClearHintIndex() {
    FreeIndexTables();
    HintIndexState.topicListCount = 0;
    HintIndexState.currentTopic = 0;
}

// Kinds 1 and 2 count the topics found for the square; kind 4 counts the answers of the current
// topic, or 0 when no valid topic is current.
int16_t GetHintCount(int kind) {
    switch (kind) {
        case 1:
        case 2:
            return HintIndexState.topicListCount;
        case 4: {
            // A position in the topic list, not a topic number: with the list 12, 5, position 1
            // means topic 5.
            const int16_t position = HintIndexState.currentTopic;
            if (position < 0 || position >= HintIndexState.topicListCount) return 0;
            const uint8_t* entry = HintTopicEntry(HintIndexState.topicList[position]);
            return entry == nullptr ? 0 : static_cast<int16_t>(ReadBE16(entry + 24));
        }
        default:
            ReportUnreachableHintCode(kBadCountKind);
            return 0;
    }
}

void SetCurrentTopic(int32_t, int16_t position) {
    // Stored unchecked; GetHintCount tests the range when it uses the position.
    HintIndexState.currentTopic = position;
}

const uint8_t* HintTopicEntry(int16_t topic) {
    if (HintIndexState.topics == nullptr || topic < 0 || topic >= HintIndexState.topicCount) {
        return nullptr;
    }
    // Points into the index table, so it is valid only until the index is freed.
    return HintIndexState.topics + topic * kHintTopicEntryBytes;
}

// Reads the blocks in file order: header, globals, active groups, party. The header supplies the
// key and checksum of the later blocks, and the globals give the size of the group block, so the
// order cannot change. Besides kHintSaveRead it answers -1 when the file opened but its content
// was refused, and -2 when it could not be opened; ChooseSave picks its message by this.
int32_t ReadHintSaveGame(int32_t tag, const char* name) {
    HintSaveSlot& slot = HintSaveSlots[0];
    const int16_t request = AllocRequest();
    bool opened = false;
    bool ok = false;
    if (request >= 0) {
        SetHintFileName(tag, request, name, -1);
        opened = OpenRequest(request) == 0;
    }
    // The blocks of the save read before are dropped even if the new file did not open.
    ReleaseSlotBuffers(0);
    if (opened) {
        int16_t fileSlot = RequestSlot(request);
        ok = ReadExtendedFeatures(fileSlot) >= 0;
        const SaveStream stream = FileSlotSaveStream(&fileSlot);
        // From here on `ok &&` skips the remaining reads once one has failed.
        ok = ok && ReadSaveHeaderBlock(stream, slot.header);
        // Block numbers for key and sum: 0 is the globals, 1 the active groups, 2 the party.
        auto key = [&](int b) { return ReadBE16(slot.header + kHeaderBlockKeys + 2 * b); };
        auto sum = [&](int b) { return ReadBE16(slot.header + kHeaderBlockSums + 2 * b); };
        ok = ok && ReadScrambledBlock(stream, slot.globals, kSaveGlobalsBytes, key(0), sum(0));
        if (ok) {
            // The low 12 bits of the word are the number of groups: 0x103C counts 60.
            slot.activeGroupBytes =
                kActiveGroupBytes * (ReadBE16(slot.globals + kGlobalsGroupCapacity) & 0xFFF);
            slot.activeGroups = static_cast<uint8_t*>(AllocHintMemory(17, slot.activeGroupBytes));
            slot.party = static_cast<uint8_t*>(AllocHintMemory(17, kHintPartyBlockBytes));
            if (slot.activeGroups == nullptr || slot.party == nullptr) {
                TAG009410(17, 0);
                ok = false;
            }
        }
        if (ok) {
            // Without groups there is no block to read, and the checksum in the header must then
            // be 0.
            ok = slot.activeGroupBytes == 0
                     ? sum(1) == 0
                     : ReadScrambledBlock(stream, slot.activeGroups, slot.activeGroupBytes, key(1),
                                          sum(1));
        }
        ok = ok && ReadScrambledBlock(stream, slot.party, kHintPartyBlockBytes, key(2), sum(2));
        if (ok && slot.header[kHeaderFormat] == 1) {
            ReportUnreachableHintCode(kSaveFormatNotSupported);
            ok = false;
        }
    }
    if (ok) {
        // Set only after all blocks were read and accepted, so a slot marked loaded has both
        // buffers.
        slot.loaded = 1;
        CloseAndFree(request);
        return kHintSaveRead;
    }
    ShowMessageBox("Cannot read SaveFile\nPerhaps not Utilized", "SAVE FILE ERROR", MB_FLAG_STOP);
    CloseAndFree(request);
    ReleaseSlotBuffers(0);
    return opened ? -1 : -2;
}

// The file starts with two format words and the position of the tables. There follow the
// locations, then the topics, both with count and entry size in front, then the text count, the
// text sizes and the texts. Success leaves the tables owned by the record's targets; failure frees
// them and clears those targets.
bool ReadHintIndexFile(int32_t tag, const HintIndexRecord& record) {
    const int16_t request = AllocRequest();
    if (request < 0) return false;
    uint8_t* locations = nullptr;
    uint8_t* topics = nullptr;
    uint8_t* sizes = nullptr;
    // The record may already point to the locations when a later step fails, so the targets are
    // set to null along with the freeing.
    auto fail = [&]() {
        CloseAndFree(request);
        FreeHintMemory(20, locations);
        FreeHintMemory(20, topics);
        FreeHintMemory(20, sizes);
        *record.locations = *record.topics = *record.sizes = nullptr;
        *record.locationCount = *record.topicCount = 0;
        return false;
    };
    SetHintFileName(tag, request, HintFileName(kHintIndexFileNumber), -1);
    if (OpenRequest(request) != 0) return fail();
    if (Keyed()) StartFileScrambling(RequestSlot(request), HintIndexKey, 8);
    uint16_t format = 0, second = 0, position = 0;
    // The `||` chain also fixes the reading order: format, second format, position.
    if (!ReadWord(request, &format) || !ReadWord(request, &second) || format != kHintIndexFormat ||
        second != kHintIndexSecondFormat || !ReadWord(request, &position)) {
        return fail();
    }
    // The position counts 16-bit words and its top bit is ignored: 0x8010 means byte 32.
    if (SetRequestCount(request, 2 * (position & 0x7FFF)) != 0 || SeekRequest(request) != 0) {
        return fail();
    }
    uint16_t count = 0, size = 0;
    // Entry sizes other than the format's and counts that do not fit are refused.
    if (!ReadWord(request, &count) || !ReadWord(request, &size) ||
        size != kHintLocationEntryBytes || count > 0x7FFF) {
        return fail();
    }
    locations = static_cast<uint8_t*>(AllocHintMemory(20, count * size));
    if (locations == nullptr || !ReadBytes(request, locations, count * size)) return fail();
    *record.locations = locations;
    *record.locationCount = static_cast<int16_t>(count);
    if (DumpFile() != nullptr) {
        // For a file read with a key the dump receives this notice instead of the contents.
        if (Keyed()) {
            std::fputs("Sorry.  The hint file is encrypted", DumpFile());
        } else {
            WriteHintDumpLocations(DumpFile(), locations, static_cast<int16_t>(count));
        }
    }
    uint16_t topicCount = 0, topicSize = 0;
    if (!ReadWord(request, &topicCount) || !ReadWord(request, &topicSize) ||
        topicSize != kHintTopicEntryBytes || topicCount > 0x7FFF) {
        return fail();
    }
    topics = static_cast<uint8_t*>(AllocHintMemory(20, topicCount * topicSize));
    if (topics == nullptr || !ReadBytes(request, topics, topicCount * topicSize)) return fail();
    uint16_t textCount = 0;
    if (!ReadWord(request, &textCount)) return fail();
    // The top bit of the text count is not part of the number.
    textCount &= 0x7FFF;
    sizes = static_cast<uint8_t*>(AllocHintMemory(20, 2 * textCount));
    if (sizes == nullptr || !ReadBytes(request, sizes, 2 * textCount)) return fail();
    // Every topic names a text of the file and has at least one answer; every location
    // entry names a topic.
    for (uint16_t i = 0; i < topicCount; ++i) {
        const uint8_t* entry = topics + i * kHintTopicEntryBytes;
        // The name must also have a zero inside its field, so it can be used as a C string.
        if (ReadBE16(entry + 22) >= textCount || ReadBE16(entry + 24) == 0 ||
            std::memchr(entry, 0, kHintTopicNameBytes) == nullptr) {
            return fail();
        }
    }
    for (uint16_t i = 0; i < count; ++i) {
        // Guarantees that the topic numbers CollectHintTopics copies into the list have an entry.
        if (ReadBE16(locations + i * kHintLocationEntryBytes + 4) >= topicCount) return fail();
    }
    // The reads have stopped just behind the size table, where the first text begins, so this
    // position becomes textBase.
    if (TellRequest(request) != 0) return fail();
    *record.topics = topics;
    *record.topicCount = static_cast<int16_t>(topicCount);
    *record.sizes = sizes;
    *record.textBase = GetRequestResult(request);
    // Not part of the record, but needed by TextOffset and TextSize, so it must be set before the
    // dump.
    HintIndexState.textCount = static_cast<int16_t>(textCount);
    // Closed before the dump, which opens the file anew for each text.
    CloseAndFree(request);
    if (DumpFile() != nullptr) {
        if (!Keyed()) WriteTopicDump(DumpFile());
        // The dump is written once; a later index load finds no slot and skips it.
        CloseGameFile(HintDumpSlot);
        HintDumpSlot = -1;
    }
    return true;
}

// A location entry holds x, y and level in its first three bytes and the topic number in the word
// at 4. An entry 255, 255, 3 applies to all squares of level 3, while 7, 12, 3 applies just to x
// 7, y 12 there. Topics keep the order of the file, and a topic named by two matching entries is
// listed twice.
void CollectHintTopics(int level, int x, int y) {
    HintIndexState.topicListCount = 0;
    for (int16_t i = 0; i < HintIndexState.locationCount; ++i) {
        const uint8_t* entry = HintIndexState.locations + i * kHintLocationEntryBytes;
        if (entry[2] != (level & 0xFF)) continue;
        const bool everywhere = entry[0] == 255 && entry[1] == 255;
        if (!everywhere && (entry[0] != (x & 0xFF) || entry[1] != (y & 0xFF))) continue;
        // The list holds 9 topics; further matches are left out.
        if (HintIndexState.topicListCount >= kHintTopicListSize) break;
        HintIndexState.topicList[HintIndexState.topicListCount++] =
            static_cast<int16_t>(ReadBE16(entry + 4));
    }
    // Set even when nothing matched: the index is loaded, the list is just empty.
    HintIndexState.loaded = true;
}

void WriteHintDumpAnswer(void* stream, const char* text, int32_t length) {
    FILE* file = static_cast<FILE*>(stream);
    // Lines of at most 60 characters, broken at the last blank within them while the text goes
    // on (the next line starts at that blank); each written without one leading blank.
    for (int32_t at = 0; at < length;) {
        int32_t take = length - at;
        if (take > kHintDumpLineLimit) {
            take = kHintDumpLineLimit;
            // A text of 70 characters with its last usable blank at 55 gives a line of 55 and,
            // without the leading blank, one of 14. Index 0 is not tried, because a break there
            // would take nothing and the loop would never advance. A stretch without blanks is cut
            // at the limit.
            for (int32_t i = kHintDumpLineLimit - 1; i > 0; --i) {
                if (text[at + i] == ' ') {
                    take = i;
                    break;
                }
            }
        }
        const int32_t skip = text[at] == ' ' ? 1 : 0;
        std::fprintf(file, "    %.*s\n", static_cast<int>(take - skip), text + at + skip);
        at += take;
    }
}

void WriteHintDumpLocations(void* stream, const uint8_t* entries, int16_t count) {
    FILE* file = static_cast<FILE*>(stream);
    std::vector<int16_t> order;
    auto key = [entries](int16_t i) {
        const uint8_t* e = entries + i * kHintLocationEntryBytes;
        // Sorts by level, then x, then y: level 2, x 5, y 7 gives 132359.
        return static_cast<uint32_t>(e[2]) * 65536u + e[0] * 256u + e[1];
    };
    for (int16_t i = 0; i < count; ++i) {
        // Entries with level, x and y all 0 are left out of the dump.
        if (key(i) > 0) order.push_back(i);
    }
    // A stable sort keeps entries for the same square in file order.
    std::stable_sort(order.begin(), order.end(),
                     [&key](int16_t a, int16_t b) { return key(a) < key(b); });
    for (int16_t i : order) {
        const uint8_t* e = entries + i * kHintLocationEntryBytes;
        std::fprintf(file, "(%3d,%3d,%3d)  %5d\n", e[2], e[0], e[1], ReadBE16(e + 4));
    }
}

// Routines.

namespace {

enum ProcessHintFileRequestState : int32_t {
    kFileRequestStart = 0,
    kFileRequestBoxShown = 1,
    kFileRequestChosen = 2,
    kFileRequestLocated = 3,
    kFileRequestBadSaveShown = 4,
    kFileRequestCommandRead = 5,
    kFileRequestHighlighted = 6,
    kFileRequestIndexLocated = 7,
};
// Shared by ChooseSave and the index branch of ProcessHintFileRequest. Both start from
// kFileRequestStart and must return to it before answering, or the other would resume in the
// middle.
int32_t fileRequestState = kFileRequestStart;
HintTextObject* badSaveText = nullptr;
// Points to one of the constant names; kept here because the file is read in a later run than the
// one that chooses it.
const char* chosenSave = nullptr;

// States of the routines that pass a call on: the first run calls, the second hands back the
// result.
enum RelayState : int32_t {
    kRelayStart = 0,
    kRelayDone = 1,
};
int32_t releaseState = kRelayStart;
int32_t selectState = kRelayStart;
int32_t readTextState = kRelayStart;

enum ReadHintIndexState : int32_t {
    kReadIndexStart = 0,
    kReadIndexRead = 1,
};
int32_t readIndexState = kReadIndexStart;
// Lets ReadHintIndexFile fill HintIndexState directly. It is static because its address travels as
// a routine argument and is used after the calling run has ended.
HintIndexRecord indexRecord = {&HintIndexState.locations,  &HintIndexState.topics,
                               &HintIndexState.sizes,      &HintIndexState.locationCount,
                               &HintIndexState.topicCount, &HintIndexState.textBase};

enum LoadHintTopicState : int32_t {
    kLoadTopicStart = 0,
    kLoadTopicRead = 1,
    kLoadTopicPrompted = 2,
};
int32_t loadTopicState = kLoadTopicStart;
// Static for the same reason: ReadHintText uses it after LoadHintTopic has returned.
HintTextRequest topicRequest;
HintTextObject* diskErrorText = nullptr;

void FreeBadSaveText() {
    FreeTextObject(0, badSaveText);
    badSaveText = nullptr;
}

// Runs from the dialog box through the choice and the file search to the read. Answers 1 when a
// save was read and 2 when the user cancelled; a bad save leads to a text screen with OK and
// Cancel.
void ChooseSave(const FrameWord* args) {
    const FrameWord tag = args[0];
    switch (fileRequestState) {
        case kFileRequestStart:
            ClearHintMenu();
            fileRequestState = kFileRequestBoxShown;
            CallRoutine9(kShowDialogBoxRoutine, 0, reinterpret_cast<FrameWord>("SELECT SAVE GAME"),
                         reinterpret_cast<FrameWord>("QVFGAME"),
                         reinterpret_cast<FrameWord>("QVFGAME2"),
                         reinterpret_cast<FrameWord>("QVFGAME3"),
                         reinterpret_cast<FrameWord>("QVFGAME4"), 1, 1, 0);
            return;
        case kFileRequestBoxShown:
            // The cursor is shown just while the dialog waits; the next state hides it again.
            ShowMouseCursor();
            fileRequestState = kFileRequestChosen;
            CallRoutine4(kWaitForDialogChoiceRoutine, 4, 1, 2, 1);
            return;
        case kFileRequestChosen: {
            HideMouseCursor(53);
            const int choice = ResultShort();
            // Choices 1 to 4 map to entries 0 to 3, so 3 gives "1QVFGAME3.DAT"; any other result
            // falls back to the first name.
            chosenSave = kSaveFileNames[choice >= 1 && choice <= 4 ? choice - 1 : 0];
            fileRequestState = kFileRequestLocated;
            CallRoutine3(kLocateHintFileRoutine, tag, reinterpret_cast<FrameWord>(chosenSave), 0);
            return;
        }
        case kFileRequestLocated: {
            const int32_t read = ReadHintSaveGame(static_cast<int32_t>(tag), chosenSave);
            if (read == kHintSaveRead) {
                fileRequestState = kFileRequestStart;
                ReturnInt(1);
                return;
            }
            FlipHintScreens(static_cast<int32_t>(tag));
            ClearHintMenu();
            AddMenuItem(static_cast<int32_t>(tag), 6, nullptr);
            AddMenuItem(static_cast<int32_t>(tag), 7, nullptr);
            FreeBadSaveText();
            // The value -1 means the file opened but was refused. Otherwise it was not found, and
            // the drive named depends on the number of floppy drives.
            const char* text = read == -1
                                   ? "Incorrect/or damaged saved game./Retry with a new saved game."
                               : CountFloppyDrives(static_cast<int32_t>(tag)) > 1
                                   ? "Please insert a saved game disk in drive B:"
                                   : "Please insert a saved game disk in drive A:";
            badSaveText = NewTextObjectWith(static_cast<int32_t>(tag), text, kTextScreenBox,
                                            kHintTextCentred);
            fileRequestState = kFileRequestBadSaveShown;
            CallRoutine2(kShowHintTextScreenRoutine, tag, reinterpret_cast<FrameWord>(badSaveText));
            return;
        }
        case kFileRequestBadSaveShown:
            fileRequestState = kFileRequestCommandRead;
            CallRoutine2(kGetHintMenuCommandRoutine, tag, 17);
            return;
        case kFileRequestCommandRead:
            fileRequestState = kFileRequestHighlighted;
            // Only the low byte of the result is passed on as the command.
            CallRoutine2(kHighlightHintChoiceRoutine, tag, ResultInt() & 0xFF);
            return;
        case kFileRequestHighlighted: {
            const int32_t command = ResultInt();
            if (command == 7) {
                FreeBadSaveText();
                fileRequestState = kFileRequestStart;
                ReturnInt(2);
                return;
            }
            if (command == 6) {
                // OK: choose a saved game again.
                FreeBadSaveText();
                fileRequestState = kFileRequestStart;
                // Neither a call nor an answer: with the state back at the start, the next run
                // shows the dialog again.
                return;
            }
            // Some other command: the two entries are added again only if none are left, so they
            // do not double, and the wait starts over.
            if (HintMouseEntryCount() == 0) {
                AddMenuItem(static_cast<int32_t>(tag), 6, nullptr);
                AddMenuItem(static_cast<int32_t>(tag), 7, nullptr);
            }
            fileRequestState = kFileRequestCommandRead;
            CallRoutine2(kGetHintMenuCommandRoutine, tag, 17);
            return;
        }
        default:
            fileRequestState = kFileRequestStart;
            ReturnInt(0);
            return;
    }
}

}  // namespace

// Central entry for the file work, with tag, request, sub-request and a record in args[4].
// Releasing and text reading finish in one run; the two select requests take several runs and keep
// their place in fileRequestState.
void ProcessHintFileRequest(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    const int32_t request = static_cast<int32_t>(args[1]);
    const int32_t sub = static_cast<int32_t>(args[2]);
    if (request == kHintReleaseSaveRequest) {
        ReleaseSlotBuffers(0);
        ReturnInt(1);
        return;
    }
    if (request == kHintReadTextRequest) {
        const auto* text = reinterpret_cast<const HintTextRequest*>(args[4]);
        if (text == nullptr) {
            ReturnInt(58);
            return;
        }
        uint8_t* table = static_cast<uint8_t*>(AllocHintMemory(tag, kHintCodeTableBytes));
        uint8_t* stack = static_cast<uint8_t*>(AllocHintMemory(tag, kHintDecodeStackBytes));
        // Also the answer when the work buffers cannot be allocated.
        int32_t answer = 86;
        if (table != nullptr && stack != nullptr) {
            int32_t written = 0;
            answer =
                ReadTextInto(*text, text->output, kHintTextBufferBytes, &written, table, stack);
            // The length and the closing zero are kept just for the shared buffer; a caller with
            // its own buffer gets neither.
            if (answer == 0 && text->output == HintTextBuffer) {
                HintTextLength = written;
                HintTextBuffer[written] = 0;
            }
        }
        FreeHintMemory(tag, table);
        FreeHintMemory(tag, stack);
        ReturnInt(answer);
        return;
    }
    if (request == kHintSelectRequest && sub == kHintChooseSaveSubRequest) {
        ChooseSave(args);
        return;
    }
    if (request == kHintSelectRequest && sub == kHintReadIndexSubRequest) {
        const auto* record = reinterpret_cast<const HintIndexRecord*>(args[4]);
        // The first run has the file located, with the prompt text for the disk; the second reads
        // it. The search result is not looked at, since a missing file makes the read fail and
        // answer 0.
        if (fileRequestState == kFileRequestStart) {
            fileRequestState = kFileRequestIndexLocated;
            CallRoutine3(kLocateHintFileRoutine, tag,
                         reinterpret_cast<FrameWord>(HintFileName(kHintIndexFileNumber)),
                         reinterpret_cast<FrameWord>(HintDiskPromptText()));
            return;
        }
        fileRequestState = kFileRequestStart;
        ReturnInt(record != nullptr && ReadHintIndexFile(tag, *record) ? 1 : 0);
        return;
    }
    ReturnInt(0);
}

// The result of the request is not passed on.
void ReleaseHintSaveSlot(const FrameWord* args) {
    if (releaseState == kRelayDone) {
        releaseState = kRelayStart;
        ReturnFromRoutine();
        return;
    }
    releaseState = kRelayDone;
    CallRoutine5(kProcessHintFileRequestRoutine, args[0], kHintReleaseSaveRequest, 0, 0, 0);
}

void SelectHintFile(const FrameWord* args) {
    if (selectState == kRelayDone) {
        selectState = kRelayStart;
        ReturnInt(ResultInt());
        return;
    }
    selectState = kRelayDone;
    // The arguments move up by one behind the request number, so args[3], the record, arrives as
    // args[4].
    CallRoutine5(kProcessHintFileRequestRoutine, args[0], kHintSelectRequest, args[1], args[2],
                 args[3]);
}

void ReadHintText(const FrameWord* args) {
    if (readTextState == kRelayDone) {
        readTextState = kRelayStart;
        ReturnInt(ResultInt());
        return;
    }
    // Set before the call so that the next run takes the finishing branch.
    readTextState = kRelayDone;
    CallRoutine5(kProcessHintFileRequestRoutine, args[0], kHintReadTextRequest, 0, 0, args[1]);
}

void ReadHintIndex(const FrameWord* args) {
    const FrameWord tag = args[0];
    if (readIndexState == kReadIndexStart) {
        // Frees the old tables first, because ReadHintIndexFile overwrites the pointers without
        // freeing. It also leaves an empty topic list if the load fails.
        ClearHintIndex();
        readIndexState = kReadIndexRead;
        CallRoutine4(kSelectHintFileRoutine, tag, kHintReadIndexSubRequest, 0,
                     reinterpret_cast<FrameWord>(&indexRecord));
        return;
    }
    readIndexState = kReadIndexStart;
    if (ResultInt() != 1) {
        SystemError(0, "Cannot read hqvf.hct");
        ReturnFromRoutine();
        return;
    }
    // The party's position comes from the save in slot 0, so a saved game must have been read
    // before this routine runs.
    const uint8_t* g = HintSaveSlots[0].globals;
    CollectHintTopics(ReadBE16(g + kGlobalsPartyLevel), ReadBE16(g + kGlobalsPartyX),
                      ReadBE16(g + kGlobalsPartyY));
    ReturnFromRoutine();
}

// Answer 0 loads the topic's text and returns its index entry. An answer from 1 up returns that
// string of the text already in HintTextBuffer, so the call with 0 for the same position must come
// first.
void LoadHintTopic(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    const int16_t position = static_cast<int16_t>(args[1]);
    const int32_t answer = static_cast<int32_t>(args[2]);
    if (position < 0 || position >= HintIndexState.topicListCount) {
        loadTopicState = kLoadTopicStart;
        TAG009410(tag, 7);
        ReturnPointer(nullptr);
        return;
    }
    const int16_t topic = HintIndexState.topicList[position];
    const uint8_t* entry = HintTopicEntry(topic);
    // Answers count from 1 up to the number in the entry; the last one is still allowed.
    if (entry == nullptr || ReadBE16(entry + 24) < answer) {
        loadTopicState = kLoadTopicStart;
        TAG009410(tag, 8);
        ReturnPointer(nullptr);
        return;
    }
    if (answer >= 1) {
        // The k-th string of the text; a text with fewer strings gives an empty one.
        int32_t at = 0;
        // Skips one string and its zero per round: in "Look up", 0, "Push", 0 answer 2 starts at
        // 8.
        for (int32_t k = 1; k < answer && at < HintTextLength; ++k) {
            while (at < HintTextLength && HintTextBuffer[at] != 0) ++at;
            ++at;
        }
        // At this index stands the closing zero, which makes the result an empty string.
        if (at > HintTextLength) at = HintTextLength;
        ReturnPointer(HintTextBuffer + at);
        return;
    }
    switch (loadTopicState) {
        case kLoadTopicRead:
            if (ResultInt() == 0) {
                loadTopicState = kLoadTopicStart;
                FreeTextObject(tag, diskErrorText);
                diskErrorText = nullptr;
                ReturnPointer(const_cast<uint8_t*>(entry));
                return;
            }
            // Frees the message of an earlier attempt; the prompt is followed by another read, as
            // often as the read fails.
            FreeTextObject(tag, diskErrorText);
            diskErrorText = NewTextObjectWith(tag, "Disk Error/Please Try Again", kTextScreenBox,
                                              kHintTextCentred);
            loadTopicState = kLoadTopicPrompted;
            CallRoutine2(kPromptHintDiskRoutine, tag, reinterpret_cast<FrameWord>(diskErrorText));
            return;
        case kLoadTopicStart:
        case kLoadTopicPrompted:
        default: {
            const int16_t number = static_cast<int16_t>(ReadBE16(entry + 22));
            // Emptied before the read, so a failed one does not leave the previous topic's answers
            // behind.
            HintTextLength = 0;
            HintTextBuffer[0] = 0;
            topicRequest = {kHintTextRequestKind, kHintIndexFileNumber, TextOffset(number),
                            TextSize(number), HintTextBuffer};
            loadTopicState = kLoadTopicRead;
            CallRoutine2(kReadHintTextRoutine, tag, reinterpret_cast<FrameWord>(&topicRequest));
            return;
        }
    }
}

// Puts the routines back to their first step and frees the two message texts they own; the loaded
// index and the save slots stay as they are.
void ResetHintIndexRoutines() {
    fileRequestState = kFileRequestStart;
    releaseState = selectState = readTextState = kRelayStart;
    readIndexState = kReadIndexStart;
    loadTopicState = kLoadTopicStart;
    FreeBadSaveText();
    FreeTextObject(0, diskErrorText);
    diskErrorText = nullptr;
    chosenSave = nullptr;
}
