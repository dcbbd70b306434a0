// A writer of saved-game files for tests, fuzz seeds and sample data: an optional Extended
// Features block and the dungeon body of a dungeon plan (tools/dungeon_writer.h), with the
// 512-byte save header and the five checked blocks between them. It writes saves of this game
// (header keyed by word 29) and of the prequel (keyed by word 10, its progress fields, keys and
// sums two bytes earlier), with any block keys.
//
// Like the dungeon writer it is written from the file format alone and shares no code with the
// program's reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/dungeon_writer.h"

namespace save_writer {

constexpr int kChampionBytes = 800;
constexpr int kPartyBytes = 3328;

// One champion, as the record fields are named; written big-endian where the file says so.
struct ChampionPlan {
    std::string name;   // up to 7 letters
    std::string title;  // up to 19
    uint8_t facing = 0;
    uint8_t cell = 0;
    uint16_t flags = 0;  // bit 4: gender
    uint16_t hp = 0, maxHP = 0, stamina = 0, maxStamina = 0, mana = 0, maxMana = 0;
    int16_t food = 0, water = 0;
    uint16_t wounds = 0;
    std::array<std::array<uint8_t, 3>, 7> attributes{};  // {maximum, current, minimum}
    std::array<uint16_t, 20> skillWords{};
    std::array<uint32_t, 20> experience{};
    std::array<uint16_t, 30> slots{};  // used when slotsGiven, else every slot empty
    bool slotsGiven = false;
    uint16_t load = 0;
    uint16_t championID = 0;
    uint8_t portraitColour = 0;  // every portrait pixel in this colour
};
// The record in file form.
std::array<uint8_t, kChampionBytes> ChampionRecord(const ChampionPlan& plan);

struct SavePlan {
    dungeon_writer::DungeonPlan dungeon;
    bool prequel = false;    // header keyed by word 10
    uint16_t headerKey = 0;  // the value of the key word (words 0-126 are 0 when it is 0)
    std::array<uint16_t, 5> blockKeys{};
    uint8_t progressByte = 1;  // header 300 (298 prequel)
    uint8_t format = 2;        // header 301 (299)
    // Big-endian at 376, 378 and 308; a prequel save has them low byte first at 374, 376, 306.
    uint16_t word376 = 1;
    uint16_t word378 = 13;
    uint32_t gameIdentifier = 0x12345678;
    // Globals.
    uint32_t time = 0;
    uint32_t randomNumber = 0x1234;
    int16_t partyX = 0, partyY = 0, partyFacing = 0, partyLevel = 0;
    int16_t leader = -1, caster = -1;
    int16_t timerCapacity = 100;
    int16_t activeGroupCapacity = 60;
    std::vector<ChampionPlan> champions;  // at most 4
    bool bodySum = true;                  // the body's trailing sum
    bool corruptBlockSum = false;         // store a wrong sum for the party block
};

std::vector<uint8_t> BuildSaveFile(const SavePlan& plan);
bool WriteSaveFile(const std::string& path, const SavePlan& plan);

// The plan of "mini.dat" for the sample data: the sample dungeon at its start, no champions.
SavePlan SampleNewAdventurePlan();
// A finished game of the sample dungeon with a party of four.
SavePlan SampleFinishedSavePlan();

}  // namespace save_writer
