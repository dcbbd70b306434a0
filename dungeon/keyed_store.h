// The keyed record store: small records of 32-bit words under 32-bit keys, kept in the 256-byte
// pages of database 11 so that they travel with the dungeon body; and the cell-attribute cache
// that reads the designer bytes of squares from it.
//
// Page p is words 64p .. 64p + 63 of the area (32-bit little-endian words in memory). Page 0:
// word 0 link RNeof with entry size 0, words 1-31 the free-list heads by entry size, words
// 32-63 the hash buckets. Every further page holds floor(63 / s) entries of one size s (its
// first word's high half): word 0 the next entry of its chain, word 1 the key, then the data.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

constexpr int kKeyedPageWords = 64;
constexpr int kKeyedPageBytes = 256;
constexpr int kKeyedBucketBase = 32;
constexpr int kKeyedMaxDataWords = 29;
constexpr uint32_t kKeyHashMultiplier = 0xBB40E62Du;

// Key families and keys used by the database itself.
constexpr uint32_t kKeyCellAttributes = 0x04000000u;  // + 16 x level + x / 2
constexpr uint32_t kKeyCellDefaults = 0x04800000u;
constexpr uint32_t kKeySquareMessageMerge = 0x05010000u;
constexpr uint32_t kKeyRNAttribute = 0x09000000u;         // + RN
constexpr uint32_t kKeyExtendedSquareBits = 0x02000000u;  // + 32 x level + n

struct KeyedRecordStore {
    uint8_t* area = nullptr;  // database 11's record array, or null
};
extern KeyedRecordStore KeyedStore;

void ConstructKeyedStore(KeyedRecordStore* store);
void DestroyKeyedStore(KeyedRecordStore* store);
// After a dungeon body is read: uses database 11's pages, or creates page 0 when it has none.
// Also forgets every cached cell attribute (another dungeon may have been loaded).
void AttachKeyedStore(KeyedRecordStore* store);
bool IsKeyedStoreAttached(const KeyedRecordStore* store);
// Checks the pages of a store read from a file: entry sizes, free lists and chains stay inside
// the area, hold entries of the right size and do not loop. False with a text for the first
// fault.
bool ValidateKeyedStore(const KeyedRecordStore* store, const char** problem);

// The chain head word of a key (0-based word index into the area), following a redirection.
uint32_t KeyedBucketWord(const KeyedRecordStore* store, uint32_t key);

// Stores n data words (0 .. 29) under the key, in front of any older record of the key. False
// (nothing stored) for a size out of range.
bool PutKeyedRecord(KeyedRecordStore* store, uint32_t key, const uint32_t* data, int n);
// Copies up to `capacity` words of the newest record of the key, removes it and answers its
// length in words; -1 when absent.
int TakeKeyedRecord(KeyedRecordStore* store, uint32_t key, uint32_t* destination, int capacity);
// Length and address of the newest record's data (valid until the next put, take or page
// growth); -1 when absent or without area. The data words are little-endian (ReadLE32).
int FindKeyedRecord(const KeyedRecordStore* store, uint32_t key, uint8_t** data);
void AddKeyedPage(KeyedRecordStore* store, int entrySize);
// A record's data word i, read from the address that FindKeyedRecord answered.
uint32_t KeyedDataWord(const uint8_t* data, int i);

// The forms the rest of the program calls, on the one store.
inline bool PutKeyedRecord(uint32_t key, const uint32_t* data, int n) {
    return PutKeyedRecord(&KeyedStore, key, data, n);
}
inline int TakeKeyedRecord(uint32_t key, uint32_t* destination, int capacity) {
    return TakeKeyedRecord(&KeyedStore, key, destination, capacity);
}
inline int FindKeyedRecord(uint32_t key, uint8_t** data) {
    return FindKeyedRecord(&KeyedStore, key, data);
}

// One word attached to an object.
void SetRNAttribute(KeyedRecordStore* store, RN rn, uint16_t value);
bool GetRNAttribute(const KeyedRecordStore* store, RN rn, uint32_t* word);
bool TakeRNAttribute(KeyedRecordStore* store, RN rn, uint32_t* word);
bool TestKeyedBit(int level, int n, int bit, int word);

// The designer bytes of squares, one level cached at a time.
struct CellAttributeCache {
    int32_t level = -1;
    uint8_t buffers[16][64] = {};
    uint8_t lengths[16] = {};
    uint8_t* defaults = nullptr;  // the 64 level defaults, read on first use
    ~CellAttributeCache();
};
extern CellAttributeCache CellAttributes;

// Forgets the cached level and the level defaults.
void ResetCellAttributeCache(CellAttributeCache* cache);
uint8_t GetCellAttribute(CellAttributeCache* cache, int level, int x, int y);
uint8_t GetLevelCellDefault(CellAttributeCache* cache, int level);
int LoadCellAttributeColumn(CellAttributeCache* cache, int level, int x);
