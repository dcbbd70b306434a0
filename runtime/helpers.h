// Run-time helpers every subsystem is written against: the game's random generator and
// the drawing generator, allocation that never returns null, memory and string helpers,
// 32-bit values in 16-bit-aligned storage, byte order and sound wrappers.
#pragma once

#include <cstddef>
#include <cstdint>

// The game's generator; its state is d.RandomNumber (GameHook.randomNumber).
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
// The n-th text (n taken as its low 8 bits) of the zero-separated attack-name list of the
// game tables; 255, or a list too short for n, gives an empty text.
const char* GetListString(int n);
// The same over any zero-separated list of `size` bytes.
const char* GetListStringIn(const char* list, size_t size, int n);
// Installs the attack-name list that GetListString reads (the game tables' copy in `d`).
void SetAttackNameList(const char* list, size_t size);

// Growable text.
void NewText(char** text);
void AppendTextLine(char** text, const char* line);
void FreeText(char** text);

// 32-bit values kept as two 16-bit halves, low half first.
void StoreIntAsWords(void* place, int32_t value);
int32_t LoadIntFromWords(const void* place);
int32_t LoadRecordLong(const void* record);
// Pointers kept in 32 bits: the halves hold a handle of the pointer table (0 is null), as
// a pointer of this host does not fit. Loading answers the pointer the handle stands for.
void StorePointerAsWords(void* place, const void* pointer);
void* LoadPointerFromWords(const void* place);
void* LoadPointerFromWordArray(const uint16_t* words);
void StorePointerInWordArray(uint16_t* words, const void* pointer);
void StorePointerInShortArray(int16_t* shorts, const void* pointer);
uint32_t PointerHandle(const void* pointer);  // makes a handle on first use
void* HandlePointer(uint32_t handle);         // null for 0 or an unknown handle
void ReleasePointerHandle(const void* pointer);

uint32_t SwapBytes32(uint32_t value);
void SwapMouseZoneList(void* list);
// The same, never touching more than `sizeBytes` bytes of the list.
void SwapMouseZoneList(void* list, size_t sizeBytes);

int Min(int a, int b);
int Max(int a, int b);
int16_t ClampValue(int low, int value, int high);
int GetTwoBitField(int value, int i);

template <typename T>
inline T* PassPointer(T* p) {
    return p;
}
template <typename T>
inline T* PassHeapBlock(T* p) {
    return p;
}
inline int32_t PassValueIn(int32_t v) {
    return v;
}
inline int32_t PassValueOut(int32_t v) {
    return v;
}
inline int DoNothing(int v) {
    return v;
}
inline void IgnoreValue(int) {}
inline int EmptyStub() {
    return 0;
}
inline int ReturnThree() {
    return 3;
}
constexpr int32_t kMemoryBudget = 1600000;
inline int32_t GetMemoryBudget() {
    return kMemoryBudget;
}

// Sound: flag 2 asynchronous, 4 the image is a RIFF/WAVE image in memory.
bool PlaySoundImage(const void* image, uint32_t size, int flags);
void StopSound();

void RequestRedraw();

// The buffer the hint program's directory search writes its found name into (null at start).
char* GetFileSearchBuffer();
void SetFileSearchBuffer(char* buffer);

const char* TranslateText(const char* text);
void LoadTranslations();
void FreeTranslations();
int32_t TranslationCount();

// The generators back to their start (draw count 0, drawing seed 12345). For tests.
void ResetGenerators();
