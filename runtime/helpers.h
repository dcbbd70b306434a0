// Run-time helpers every subsystem is written against: the game's random generator and
// the drawing generator, allocation that never returns null, memory and string helpers,
// 32-bit values in 16-bit-aligned storage, byte order, sound wrappers and game-data release.
#pragma once

#include <cstddef>
#include <cstdint>

// The game's generator; its state is d.RandomNumber.
extern uint32_t RandomDrawCount;
uint32_t Random24();
uint32_t RandomBelow(uint32_t n);  // 0 without a draw when n is 0
uint32_t RandomBit();              // bit 8 of the new state
uint32_t Random0To3();
// The drawing generator (12345 at start, never saved).
extern uint32_t DrawingSeed;
uint32_t DrawingRandom(uint32_t n);
uint32_t AdvanceGenerator(uint32_t state);  // state * 3141592621 + 11

// Allocation that never returns null; the tag only marks the caller.
void* AllocOrDie(size_t size, int tag = 0);
void* ReallocOrDie(void* block, size_t size, int tag = 0);
void FreeMemory(void* block);
template <typename T>
inline void FreeAndClear(T*& pointer) {
    FreeMemory(pointer);
    pointer = nullptr;
}

void MoveBlock(const void* source, void* destination, size_t n);
void ClearBytes(void* destination, size_t n);
uint8_t* FillBytesStrided(void* destination, uint16_t count, uint8_t value, int16_t stride);
uint16_t* FillWordsStrided(void* destination, uint16_t count, uint16_t value, int16_t strideBytes);
void AppendWords(uint8_t** cursor, const void* source, int n);
void AppendString(char* destination, const char* source);
int16_t CompareStrings(const char* a, const char* b);
void CopyStringN(char* destination, const char* source, int n);
int16_t StringLength(const char* text);
const char* FindCharacter(const char* text, char c);
const char* GetListString(int n);

// Growable text.
void NewText(char** text);
void AppendTextLine(char** text, const char* line);
void ShowTextDialog(char** text);
void FreeText(char** text);

// 32-bit values kept as two 16-bit halves, low half first.
void StoreIntAsWords(void* place, int32_t value);
int32_t LoadIntFromWords(const void* place);
int32_t LoadRecordLong(const void* record);

uint32_t SwapBytes32(uint32_t value);
void SwapMouseZoneList(void* list);

int Min(int a, int b);
int Max(int a, int b);
int16_t ClampValue(int low, int value, int high);
int GetTwoBitField(int value, int i);

inline int DoNothing(int v) { return v; }
inline void IgnoreValue(int) {}
inline int EmptyStub() { return 0; }
inline int ReturnThree() { return 3; }
constexpr int32_t kMemoryBudget = 1600000;
inline int32_t GetMemoryBudget() { return kMemoryBudget; }

// Sound: flag 2 asynchronous, 4 the image is a RIFF/WAVE image in memory.
bool PlaySoundImage(const void* image, uint32_t size, int flags);
void StopSound();

void SetPalette(const void* colours);  // 16 little-endian 0x0RGB words
void RequestRedraw();

void FreeGameData();

const char* TranslateText(const char* text);
void LoadTranslations();
void FreeTranslations();
