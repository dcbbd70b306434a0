// A writer of dungeon files for tests, fuzz seeds, benchmarks and sample data: builds the
// bytes of a dungeon file from a small description (levels, squares, objects, texts, records),
// optionally with an Extended Features block and its DSA list, compressed with any dictionary,
// scrambled, and with format letter '@', 'A' or 'B'.
//
// The writer is written from the file format alone and shares no code with the program's
// reader, so that the reader's tests compare two independent views of the format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dungeon_writer {

struct LevelPlan {
    int width = 1;   // 1-32
    int height = 1;  // 1-32
    int xOffset = 0;
    int yOffset = 0;
    int depth = 0;
    // Descriptor bytes 10-15 (ornament and creature counts, multiplier, graphic sets, doors).
    std::array<uint8_t, 6> settings{};
    // Square bytes column by column (width * height); bit 4 is set by the writer for the
    // squares that get objects.
    std::vector<uint8_t> squares;
    // Bytes after the squares: creature types, wall, floor and door ornaments, as the
    // settings' counts say.
    std::vector<uint8_t> trailing;
};

// The first object of a square's list, in the form the file holds (file names for letter '@',
// memory RN values otherwise).
struct SquareObject {
    int level = 0;
    int x = 0;
    int y = 0;
    uint16_t first = 0xFFFE;
};

struct DSAActionPlan {
    int32_t message = 0;
    std::vector<uint16_t> words;
};
struct DSAStatePlan {
    int32_t number = 0;
    std::vector<DSAActionPlan> actions;
};
struct DSAPlan {
    int32_t number = 0;
    std::string name = "New DSA";
    uint16_t storedState = 0;
    uint8_t localStateMode = 1;
    uint8_t reservedByte = 0;
    int32_t stateCount = 0;
    int32_t reservedWord = 0;
    std::vector<DSAStatePlan> states;
};

struct SlavePlan {
    uint8_t level = 0;
    uint8_t slot = 0;
    uint8_t dsa = 0;
};

struct ExtendedFeaturesPlan {
    uint8_t flags = 0;  // bits 3 (extended texts) and 7 (ten-byte actuators) follow the body
    uint32_t options = 0;
    std::vector<uint8_t> entryTypes;  // the object indirect index
    std::vector<uint16_t> entryRecords;
    std::vector<DSAPlan> dsas;
    std::string gameInformation;
    bool slaveTable = false;
    std::vector<SlavePlan> slaves;
    bool giveMapBytesSize = true;  // write MapBytesSize in the header (else 0)
    uint32_t graphicsDigest[2] = {0, 0};
    uint32_t extraGraphicsDigest[2] = {0, 0};
    uint32_t spellFilterLocation = 0;
    int32_t overlayNumber = 0;  // overlay + 1; 0 none
    int32_t overlayPlacement[4] = {0, 0, 0, 0};
    uint8_t hintIndexKey[8] = {};
};

struct DungeonPlan {
    char letter = 'B';
    bool extendedFeatures = true;  // a block precedes the body (letters 'A' and 'B' need one)
    bool extendedTexts = true;
    bool tenByteActuators = true;
    bool compressed = false;
    std::array<uint8_t, 20> dictionary{};  // for the compressed form
    uint16_t compressedHeadWord = 0;
    bool scrambled = false;
    bool writeSum = true;
    uint16_t seed = 0;
    uint16_t partyStart = 0;  // bits 0-4 x, 5-9 y, 10-11 facing
    std::vector<LevelPlan> levels;
    std::vector<SquareObject> objects;  // any order; sorted by the writer
    int extraListEntries = 0;           // RNnul entries after the used ones
    // Texts in message form: 'A'-'Z', ' ', '.', '\n' (a separator); other characters are
    // written as the escape codes given by the two-byte sequence '\x1d' c or '\x1e' c.
    std::vector<std::string> texts;
    // Records of each type, each in memory byte order with the file's record size (actuators 8
    // or 10 bytes, scrolls 4 or 6, the others their memory size).
    std::array<std::vector<std::vector<uint8_t>>, 16> records;
    ExtendedFeaturesPlan block;
};

// Record sizes in memory, by type.
extern const int kMemoryRecordSize[16];
// The record size in the file for a plan.
int FileRecordSize(const DungeonPlan& plan, int type);

// Packs a message-form text into 16-bit words (ending with code 31, the last word padded with
// further end codes).
std::vector<uint16_t> PackText(const std::string& text);
// Word 1 of a text record naming text i of the plan (visible when asked): for extended texts
// the text number, for plain texts the text's word offset in the packed area.
uint16_t TextRecordWord1(const DungeonPlan& plan, int textIndex, bool visible = true);
// A text record (4 bytes, memory order).
std::vector<uint8_t> TextRecord(const DungeonPlan& plan, int textIndex, uint16_t link = 0xFFFE,
                                bool visible = true);
// A 4-byte record with a link and one more word, for the simple item types.
std::vector<uint8_t> SimpleRecord(uint16_t link, uint16_t word1);

// The file name of an object for letter '@'.
inline uint16_t FileName(int type, int recordIndex, int position = 0) {
    return static_cast<uint16_t>((recordIndex & 0x3FF) | (type << 10) | (position << 14));
}

// Keyed records of the store that travels in database 11 (key and up to 29 data words), laid
// out as the store's 256-byte pages in memory order: page 0 with the free lists and hash
// buckets, then one page of entries for each entry size used. For DungeonPlan::records[11].
struct KeyedRecordPlan {
    uint32_t key = 0;
    std::vector<uint32_t> words;
};
std::vector<std::vector<uint8_t>> BuildKeyedPages(const std::vector<KeyedRecordPlan>& records);

// The parts of the file.
std::vector<uint8_t> BuildDungeonBody(const DungeonPlan& plan);
std::vector<uint8_t> BuildExtendedFeaturesBlock(const DungeonPlan& plan, uint32_t mapBytesSize);
// The DSA list as it travels in the block: the stream bytes and the stream's hash.
std::vector<uint8_t> BuildDSAList(const std::vector<DSAPlan>& dsas, uint32_t* streamHash);
// The compressed form: 8-byte head, dictionary, code stream (its last word padded with 0 bits).
std::vector<uint8_t> CompressDungeonBody(const std::vector<uint8_t>& body,
                                         const std::array<uint8_t, 20>& dictionary,
                                         uint16_t headWord);
// A dictionary of the 20 most frequent byte values of the data.
std::array<uint8_t, 20> FrequentByteDictionary(const std::vector<uint8_t>& data);
// The hash of the block: h = h * 0xBB40E62D + b + 11 from `start`.
uint32_t FoldHash(const uint8_t* data, size_t n, uint32_t start);

// The whole file.
std::vector<uint8_t> BuildDungeonFile(const DungeonPlan& plan);
bool WriteDungeonFile(const std::string& path, const DungeonPlan& plan);

// Reads a description, one statement a line ('#' starts a comment; numbers are decimal or
// 0x-hexadecimal):
//   letter @|A|B        block 0|1          extended-texts 0|1   ten-byte-actuators 0|1
//   compress 0|1        dictionary n*20    scramble 0|1         sum 0|1
//   seed n              party x y facing   extra-entries n
//   level w h [xoffset yoffset depth]      (the squares start as floor, 0x20)
//   fill level value    square level x y value    trailing level bytes...
//   text words...       (the rest of the line; "\n" is a line separator)
//   record type words...                  (memory order, padded to the file's record size)
//   entry typebyte record                 (the next index entry; entry 0 is written first)
//   object level x y first                (the first object of a square's list)
//   dsa number name statecount            state number        action message words...
//   info text...        slave level slot dsa    flags n    options n
// False with a message naming the line for a statement it cannot read.
bool ParseDungeonDescription(const std::string& text, DungeonPlan* plan, std::string* error);

// A generated dungeon of `levels` levels of side x side squares with about `objects` objects
// (items spread over floor squares, four to a square), for benchmarks and fuzz seeds.
DungeonPlan GenerateLargeDungeon(int levels, int side, int objects);

}  // namespace dungeon_writer
