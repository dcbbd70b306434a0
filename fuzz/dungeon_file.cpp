// Fuzzing ReadDungeon on plain, compressed and Extended Features inputs.
//
// The first input byte chooses the form: below 0x40 the rest of the input is the whole dungeon
// file; otherwise a well-formed dungeon made by the tools' writer (plain, compressed, with a
// block and DSAs, scrambled or of letter '@', by the byte's value) is damaged by the rest of the
// input: pairs of (offset, value) bytes overwrite the file, so the reader's deeper checks are
// reached without a seed corpus.
#include "dungeon/dungeon_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"
#include "runtime/routines.h"
#include "script/dsa_definitions.h"
#include "tools/dungeon_writer.h"

using namespace dungeon_writer;

namespace {

// The first call makes the folder, starts the platform and sets the data folder, so it must come
// before OpenGameFile is given a bare file name. The process id keeps fuzzers running side by side
// from overwriting each other's file.
std::string Folder() {
    static std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() /
                         ("qvf-fuzz-dungeon-" + std::to_string(getpid())))
                            .string();
        std::filesystem::create_directories(f);
        PlatformStart(PlatformBackend::Headless);
        SetDataFolder((f + "/").c_str());
        return f;
    }();
    return folder;
}

// Writes the words low byte first and leaves the remaining bytes zero: size 4 with {0xFFFE, 1}
// gives FE FF 01 00.
std::vector<uint8_t> Record(int size, std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> r(std::max(static_cast<size_t>(size), 2 * words.size()), 0);
    int i = 0;
    for (uint16_t w : words) {
        r[2 * i] = static_cast<uint8_t>(w);
        r[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        ++i;
    }
    // The buffer was made large enough for all the words, so surplus ones are cut only here. The
    // '@' form relies on this: its type 7 record has size 4 but is given three words, and the
    // third is dropped.
    r.resize(static_cast<size_t>(size));
    return r;
}

// Both low bits set select letter '@', which turns off the extended features, ten-byte actuators
// and scrambling whatever the other bits say. Otherwise bit 2 asks for ten-byte actuators and bit
// 4 for scrambling; bit 3 compresses either form. So 0x4C is a compressed 'B' dungeon with
// ten-byte actuators, and 0x5F a compressed '@' one.
DungeonPlan BaseDungeon(uint8_t form) {
    DungeonPlan plan;
    const bool old = (form & 3) == 3;
    plan.letter = old ? '@' : 'B';
    plan.extendedFeatures = !old;
    plan.extendedTexts = !old;
    plan.tenByteActuators = !old && (form & 4);
    plan.compressed = form & 8;
    plan.scrambled = !old && (form & 16);
    LevelPlan level;
    level.width = 5;
    level.height = 4;
    level.squares.assign(20, 0x20);
    plan.levels = {level, level};
    plan.texts = {"HELLO", ".Q.A IS .R.AAAB"};
    plan.records[2] = {TextRecord(plan, 0, 0xFFFE), TextRecord(plan, 1, 0xFFFF)};
    plan.records[3] = {Record(plan.tenByteActuators ? 10 : 8, {0xFFFE, 47, 0xC005, 0x8003})};
    plan.records[10] = {Record(4, {0xFFFE, 1})};
    plan.records[4] = {Record(16, {0xFFFE, 0xFFFE})};
    plan.records[7] = {Record(old ? 4 : 6, {0xFFFE, static_cast<uint16_t>(old ? 1 : 2), 1})};
    plan.records[14] = {Record(8, {0xFFFE, 0xFF83})};
    // Both branches place the same five records. The '@' form names each by type and index, the
    // other by its position in entryTypes and entryRecords: object value 2 finds type 10, record
    // 0, just as FileName(10, 0) does. Reordering those two lists therefore changes what the
    // objects refer to.
    if (old) {
        plan.objects = {{0, 1, 1, FileName(2, 0)},
                        {0, 2, 2, FileName(10, 0)},
                        {1, 3, 1, FileName(4, 0)},
                        {1, 0, 0, FileName(3, 0)},
                        {1, 4, 3, FileName(14, 0)}};
    } else {
        plan.block.entryTypes = {0, 2, 10, 4, 3, 14, 7, 2};
        plan.block.entryRecords = {0, 0, 0, 0, 0, 0, 0, 1};
        plan.objects = {{0, 1, 1, 1}, {0, 2, 2, 2}, {1, 3, 1, 3}, {1, 0, 0, 4}, {1, 4, 3, 5}};
        DSAPlan dsa;
        dsa.number = 3;
        dsa.stateCount = 2;
        dsa.states = {{1, {{0, {0x0043, 0x1234}}, {2, {}}}}};
        plan.block.dsas = {dsa};
        plan.block.gameInformation = "INFO";
        plan.block.slaveTable = true;
        plan.block.slaves = {{1, 2, 3}};
    }
    plan.extraListEntries = 5;
    // This comes last because the dictionary is computed from the finished body; a field set after
    // it would not be reflected in the byte frequencies.
    if (plan.compressed) plan.dictionary = FrequentByteDictionary(BuildDungeonBody(plan));
    return plan;
}

// Runs whether or not the file opened or loaded, so that a read that failed halfway leaves no open
// slot or table for the next input.
void ReleaseEverything() {
    CloseAllFileSlots();
    FreeDungeonFileTables();
    ResetRoutineEngine();
    HeadlessReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string folder = Folder();
    std::vector<uint8_t> file;
    if (data[0] < 0x40) {
        file.assign(data + 1, data + size);
    } else {
        file = BuildDungeonFile(BaseDungeon(data[0]));
        // Each step takes three bytes: a big-endian offset, wrapped to the file's size, and the
        // new value. On a 200-byte file 01 02 FF sets byte 258 % 200 = 58 to FF. Leftover bytes
        // that make no full triple are ignored here.
        for (size_t i = 1; i + 2 < size && !file.empty(); i += 3) {
            const size_t offset = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) % file.size();
            file[offset] = data[i + 2];
        }
        // Some input lengths, such as 10, also shorten the file by 0-9 bytes to reach the handling
        // of truncated data; a last byte of 25 removes 5. The size test keeps the file from
        // becoming empty.
        if (size % 7 == 3 && file.size() > 10) file.resize(file.size() - (data[size - 1] % 10));
    }
    {
        // The enclosing block closes the stream, so the data is flushed before the file is opened
        // for reading.
        std::ofstream out(folder + "/FUZZ.DAT", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    // Must precede the assignments below, which set the fields the reader is to start from.
    ClearGameState();
    d.HandObject = 0xFFFF;
    d.LeaderIndex = -1;
    d.GameFileSlot = OpenGameFile("FUZZ.DAT", "rb");
    if (d.GameFileSlot >= 0) {
        d.StartMode = 1;
        if (ReadDungeon()) {
            // Decode every text of a dungeon that loaded.
            char out[300];
            for (int i = 0; i < RecordCountOfType(DBText); ++i) {
                DecodeText(out, RecordAddress(DBText, i), 0, sizeof out);
                DecodeText(out, RecordAddress(DBText, i), 0x8001, sizeof out);
            }
        }
    }
    ReleaseEverything();
    return 0;
}
