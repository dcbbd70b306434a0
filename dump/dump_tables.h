// The table sections of the database dump: creature descriptors, attacks, objects, levels,
// the built-in champion statistics, the timer queue and the palettes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/game_state.h"

// Offsets of the tables the dump prints inside the game-table items kept in `d`.
constexpr int kItem560AttackTypeTable = 64;  // seven 44-byte columns
constexpr int kAttackTypeCount = 44;
constexpr int kItem562ViewPalettes = 1278;  // six palettes of 16 colour words
constexpr int kSpecialColourRows = 13;

void PrintAttributeBit(FILE* file, const char* mask, const char* name, bool set);
void PrintMonsterDescriptor(FILE* file, int type, const uint8_t* descriptor);
void PrintMonsterDescriptors(FILE* file);
void PrintAttackTable(FILE* file);
void PrintObjectIndexLine(FILE* file, int index, int kind, int category);
void PrintObjectTable(FILE* file);
void PrintClothingTable(FILE* file);
void PrintWeaponTable(FILE* file);
void PrintLevelInfo(FILE* file, int level, const uint8_t* descriptor);
void PrintLevelInformation(FILE* file);
void PrintChampionStatTable(FILE* file);
void PrintTimerEntry(FILE* file, int index);
void PrintTimerQueue(FILE* file);
void PrintPalette(FILE* file, const uint16_t* words, const char* name);
void PrintPalettes(FILE* file);
