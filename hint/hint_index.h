// The data side of the hint program: the party's saved game, read far enough to know where
// the party stands; the hint index "hqvf.hct" (location table, topic table, text sizes) with
// the topics that match the party's square; reading and expanding a topic's text, which holds
// its answers one after another; and the dump of the whole index to "HINTDUMP.TXT".
#pragma once

#include <cstdint>

#include "runtime/routines.h"

constexpr int kHintLocationEntryBytes = 6;
constexpr int kHintTopicEntryBytes = 26;
constexpr int kHintTopicNameBytes = 22;
constexpr int kHintTopicListSize = 9;
constexpr int kHintPartyBlockBytes = 3328;
constexpr int kHintDumpLineLimit = 60;
constexpr int32_t kHintIndexFormat = 2;
constexpr int32_t kHintIndexSecondFormat = 13;
constexpr int32_t kHintDumpWorkBytes = 20012;

// Requests of routine 33.
enum HintFileRequest : int32_t {
    kHintReleaseSaveRequest = 2,
    kHintSelectRequest = 9,
    kHintReadTextRequest = 32,
};
constexpr int32_t kHintChooseSaveSubRequest = 501;
constexpr int32_t kHintReadIndexSubRequest = 2;
constexpr int32_t kHintSaveRead = 100;

// The file names of the hint program, with their drive digit.
constexpr int kHintIndexFileNumber = 2;    // "0hqvf.hct"
constexpr int kHintPictureFileNumber = 3;  // "0hqvf.dat"
const char* HintFileName(int number);

struct HintSaveSlot {
    uint16_t loaded;
    uint8_t header[512];
    uint8_t globals[128];  // file order (big-endian words)
    uint8_t* party;        // 3328 bytes
    uint8_t* activeGroups;
    int32_t activeGroupBytes;
};
extern HintSaveSlot HintSaveSlots[2];

struct HintIndexRecord {
    uint8_t** locations;
    uint8_t** topics;
    uint8_t** sizes;
    int16_t* locationCount;
    int16_t* topicCount;
    int32_t* textBase;
};

struct HintTextRequest {
    uint16_t kind;  // 12
    int16_t fileNumber;
    int32_t offset;
    int32_t length;
    uint8_t* output;
};
constexpr uint16_t kHintTextRequestKind = 12;

// The index in memory and the topic list of the party's square.
struct HintIndex {
    uint8_t* locations;
    uint8_t* topics;
    uint8_t* sizes;
    int16_t locationCount;
    int16_t topicCount;
    int16_t textCount;
    int32_t textBase;
    bool loaded;
    int16_t topicList[kHintTopicListSize];
    int16_t topicListCount;
    int16_t currentTopic;
};
extern HintIndex HintIndexState;
// The expanded text of the current topic and its length.
extern uint8_t HintTextBuffer[];
extern int32_t HintTextLength;
// The dump file's slot, -1 when none is open.
extern int16_t HintDumpSlot;

void ClearHintSaveSlots();
void ReleaseSlotBuffers(int slot);
void ClearHintIndex();  // forgets the tables (frees them)
int16_t GetHintCount(int kind);
void SetCurrentTopic(int32_t tag, int16_t position);
// The topic entry of a topic number (null when out of range), its name, text number and answers.
const uint8_t* HintTopicEntry(int16_t topic);

// Reads save slot 0 from the named file (with its drive digit): 100, -2 when the open failed,
// -1 when the save could not be read (the box has been shown).
int32_t ReadHintSaveGame(int32_t tag, const char* name);
// Reads the index through a file request into the record (and writes the dump when its file
// is open): true, or false with everything allocated freed.
bool ReadHintIndexFile(int32_t tag, const HintIndexRecord& record);
// Appends the topics of the location entries that match (level, x, y) to the topic list.
void CollectHintTopics(int level, int x, int y);
// One dump line set: writes an answer string cut into lines of at most 60 characters.
void WriteHintDumpAnswer(void* file, const char* text, int32_t length);
// The location part of the dump.
void WriteHintDumpLocations(void* file, const uint8_t* entries, int16_t count);

// Routines.
void ProcessHintFileRequest(const FrameWord* args);  // 33: tag, request, sub, -, record
void ReleaseHintSaveSlot(const FrameWord* args);     // 34: tag
void SelectHintFile(const FrameWord* args);          // 36: tag, sub, -, record
void ReadHintText(const FrameWord* args);            // 37: tag, text request
void LoadHintTopic(const FrameWord* args);           // 38: tag, position, answer
void ReadHintIndex(const FrameWord* args);           // 40: tag
void ResetHintIndexRoutines();
