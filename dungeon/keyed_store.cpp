/*
 * Stores small word records by key in one growing array of 256-byte pages, and caches square
 * attribute bytes read from it. Links between entries are word indexes, not addresses, so they
 * stay valid when the array moves or is copied out. A put takes an entry from the free list of its
 * size, adding a page if that list is empty, and hooks it at the head of the key's hash chain; a
 * take moves it back to the free list. The store borrows database 11's array, so AreaOf checks the
 * pointer before use, and attaching also resets the cell cache.
 */
#include "dungeon/keyed_store.h"

#include <cstring>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

KeyedRecordStore KeyedStore;
CellAttributeCache CellAttributes;

CellAttributeCache::~CellAttributeCache() {
    FreeAndClear(defaults);
}

namespace {

// The area, or null when database 11 no longer is the store's area (freed or replaced).
uint8_t* AreaOf(const KeyedRecordStore* store) {
    if (store->area == nullptr || store->area != ObjectDatabase.records[DBKeyedPage] ||
        ObjectDatabase.count[DBKeyedPage] <= 0)
        return nullptr;
    return store->area;
}

uint32_t TotalWords() {
    // Callers come here once the record count is known to be positive, so the cast does not meet a
    // negative count.
    return static_cast<uint32_t>(ObjectDatabase.count[DBKeyedPage]) * 64u;
}

uint32_t Word(const uint8_t* area, uint32_t i) {
    return ReadLE32(area + 4 * static_cast<size_t>(i));
}
void SetWord(uint8_t* area, uint32_t i, uint32_t v) {
    WriteLE32(area + 4 * static_cast<size_t>(i), v);
}

uint32_t KeyHash(uint32_t key) {
    // The product wraps modulo 2^32. BucketWordOf uses its high bits, because those depend on all
    // the lower bits of the key.
    return key * kKeyHashMultiplier;
}

// The entry size of the page that holds word i.
int EntrySizeAt(const uint8_t* area, uint32_t i) {
    // Clearing the low six bits gives the page's first word: word 200 belongs to the page that
    // starts at word 192.
    return static_cast<int>(Word(area, i & ~63u) >> 16);
}

// Whether i is the first word of an entry of a page (not page 0) whose size is sane.
bool IsEntryIndex(const uint8_t* area, uint32_t i) {
    if (i < 64 || i >= TotalWords()) return false;
    int s = EntrySizeAt(area, i);
    if (s < 2 || s > 31) return false;
    // For a page's first word this wraps to a huge value, which the test for a word number of at
    // least 1 rejects. With entry size 5 on page 1, word 120 (offset 55) is an entry, while word
    // 125 (offset 60) is not, since 60 + 5 runs past the 63 usable words.
    uint32_t offset = (i & 63u) - 1;
    return (i & 63u) >= 1 && offset % static_cast<uint32_t>(s) == 0 &&
           offset + static_cast<uint32_t>(s) <= 63;
}

uint32_t BucketWordOf(const uint8_t* area, uint32_t key) {
    uint32_t h = KeyHash(key);
    // The top five bits pick the bucket and the next six a slot of a second-level table, if the
    // bucket has one. A hash of 0x98600000 gives bucket 19, word 51; if that redirects to base
    // 128, the head is word 131.
    uint32_t b = kKeyedBucketBase + (h >> 27);
    uint32_t w = Word(area, b);
    if (w & 0x80000000u) {
        // A table in page 0 would overlay the directory itself: like one past the area, it is
        // damage, and the bucket word itself is used.
        uint32_t base = w & 0x7FFFFFFFu;
        uint32_t redirected = base + ((h >> 21) & 63u);
        if (base < kKeyedPageWords || redirected >= TotalWords()) return b;
        return redirected;
    }
    return b;
}

// Walks the key's chain; answers the entry and the word that points at it, or 0.
uint32_t FindEntry(const uint8_t* area, uint32_t key, uint32_t* pointing) {
    // A head word and an entry's first word both hold the index of the next entry, so one variable
    // can stand for either. That lets a caller unlink the found entry by writing to the pointing
    // word, without a case for the first entry.
    uint32_t at = BucketWordOf(area, key);
    uint32_t limit = TotalWords();
    // A chain cannot have more entries than the area has words, so this bound ends the walk if
    // damaged links form a loop.
    for (uint32_t steps = 0; steps < limit; ++steps) {
        uint32_t e = Word(area, at);
        // A link that names no entry ends the search as the end of the chain does: the key counts
        // as absent.
        if (e == 0 || !IsEntryIndex(area, e)) return 0;
        if (Word(area, e + 1) == key) {
            if (pointing) *pointing = at;
            return e;
        }
        at = e;
    }
    return 0;
}

}  // namespace

void ConstructKeyedStore(KeyedRecordStore* store) {
    store->area = nullptr;
}
// Nothing is freed, because the area is the record array of database 11 and the store only holds
// its address.
void DestroyKeyedStore(KeyedRecordStore*) {}

void AttachKeyedStore(KeyedRecordStore* store) {
    ResetCellAttributeCache(&CellAttributes);
    if (ObjectDatabase.count[DBKeyedPage] > 0 && ObjectDatabase.records[DBKeyedPage] != nullptr) {
        store->area = ObjectDatabase.records[DBKeyedPage];
        return;
    }
    FreeDatabase(DBKeyedPage);
    uint8_t* page = static_cast<uint8_t*>(AllocOrDie(kKeyedPageBytes, 85));
    std::memset(page, 0, kKeyedPageBytes);
    // The zeros in the rest of page 0 are empty free lists and empty buckets: index 0 is this very
    // word and can never be an entry.
    SetWord(page, 0, RNeof);
    SetDatabasePointer(DBKeyedPage, page);
    SetRecordCount(DBKeyedPage, 1);
    store->area = page;
}

bool IsKeyedStoreAttached(const KeyedRecordStore* store) {
    return AreaOf(store) != nullptr;
}

bool ValidateKeyedStore(const KeyedRecordStore* store, const char** problem) {
    static const char* const kPage = "Keyed records: a page has a bad entry size";
    static const char* const kList = "Keyed records: a free list is damaged";
    static const char* const kChain = "Keyed records: a record chain is damaged";
    const uint8_t* area = AreaOf(store);
    // Without an area there is nothing to check, which counts as valid.
    if (area == nullptr) return true;
    uint32_t pages = static_cast<uint32_t>(ObjectDatabase.count[DBKeyedPage]);
    for (uint32_t p = 1; p < pages; ++p) {
        int s = static_cast<int>(Word(area, 64 * p) >> 16);
        if (s < 2 || s > 31) {
            if (problem) *problem = kPage;
            return false;
        }
    }
    // One table serves the free lists and the chains together. It therefore finds loops, and also
    // an entry that is on two lists or is both free and in use.
    std::vector<uint8_t> seen(TotalWords(), 0);
    for (uint32_t s = 1; s < 32; ++s) {
        uint32_t e = Word(area, s);
        while (e != 0) {
            // The size must match the list, since PutKeyedRecord writes s words into the entry it
            // takes and would run over the neighbour of a shorter one.
            if (!IsEntryIndex(area, e) || EntrySizeAt(area, e) != static_cast<int>(s) || seen[e]) {
                if (problem) *problem = kList;
                return false;
            }
            seen[e] = 1;
            e = Word(area, e);
        }
    }
    for (uint32_t b = kKeyedBucketBase; b < 64; ++b) {
        uint32_t w = Word(area, b);
        std::vector<uint32_t> heads;
        bool table = (w & 0x80000000u) != 0;
        if (table) {
            uint32_t base = w & 0x7FFFFFFFu;
            // The whole table of 64 heads must fit here, whereas BucketWordOf checks only the slot
            // it needs.
            if (base < kKeyedPageWords || base + 64 > TotalWords()) {
                if (problem) *problem = kChain;
                return false;
            }
            for (uint32_t k = 0; k < 64; ++k) heads.push_back(base + k);
        } else {
            heads.push_back(b);
        }
        for (uint32_t head : heads) {
            uint32_t e = Word(area, head);
            // A second-level table may share words with other data (a page's first word):
            // only its slots that name entries are chain heads.
            if (table && !IsEntryIndex(area, e)) continue;
            while (e != 0) {
                if (!IsEntryIndex(area, e) || seen[e]) {
                    if (problem) *problem = kChain;
                    return false;
                }
                seen[e] = 1;
                e = Word(area, e);
            }
        }
    }
    return true;
}

uint32_t KeyedBucketWord(const KeyedRecordStore* store, uint32_t key) {
    const uint8_t* area = AreaOf(store);
    return area ? BucketWordOf(area, key) : kKeyedBucketBase + (KeyHash(key) >> 27);
}

void AddKeyedPage(KeyedRecordStore* store, int entrySize) {
    // A size counts the link and key words too, so 2 is a record without data, and 31 is the last
    // size with a free-list head in page 0.
    if (entrySize < 2 || entrySize > 31) return;
    if (AreaOf(store) == nullptr) AttachKeyedStore(store);
    uint32_t p = static_cast<uint32_t>(ObjectDatabase.count[DBKeyedPage]);
    // The array may move, so addresses from FindKeyedRecord end here. The store and the database
    // must both get the new pointer below, or AreaOf would treat the store as detached.
    uint8_t* area = static_cast<uint8_t*>(
        ReallocOrDie(store->area, static_cast<size_t>(p + 1) * kKeyedPageBytes, 86));
    uint32_t base = 64 * p;
    std::memset(area + static_cast<size_t>(base) * 4, 0, kKeyedPageBytes);
    SetWord(area, base, RNeof | (static_cast<uint32_t>(entrySize) << 16));
    // Size 10 gives 6 entries, at words 1, 11, 21, 31, 41 and 51 of the page; the last three words
    // stay unused. Each entry links to the following one and the last to the old head.
    int count = 63 / entrySize;
    uint32_t oldHead = Word(area, static_cast<uint32_t>(entrySize));
    for (int k = 0; k < count; ++k) {
        uint32_t e = base + 1 + static_cast<uint32_t>(k * entrySize);
        uint32_t next = k + 1 < count ? e + static_cast<uint32_t>(entrySize) : oldHead;
        SetWord(area, e, next);
    }
    SetWord(area, static_cast<uint32_t>(entrySize), base + 1);
    store->area = area;
    SetDatabasePointer(DBKeyedPage, area);
    // The count is raised before the old head is tested, because IsEntryIndex measures against it.
    SetRecordCount(DBKeyedPage, static_cast<int32_t>(p + 1));
    // A damaged old head (from a file) must not be followed: end the list with the new page.
    if (!IsEntryIndex(area, oldHead) && oldHead != 0)
        SetWord(area, base + 1 + static_cast<uint32_t>((count - 1) * entrySize), 0);
}

bool PutKeyedRecord(KeyedRecordStore* store, uint32_t key, const uint32_t* data, int n) {
    if (n < 0 || n > kKeyedMaxDataWords) return false;
    if (AreaOf(store) == nullptr) AttachKeyedStore(store);
    uint32_t s = static_cast<uint32_t>(n) + 2;
    uint32_t e = Word(store->area, s);
    if (e == 0 || !IsEntryIndex(store->area, e) ||
        EntrySizeAt(store->area, e) != static_cast<int>(s)) {
        // The head is cleared first so that the new page's list ends in 0. A head that names an
        // entry of another size would pass the test in AddKeyedPage and stay linked.
        SetWord(store->area, s, 0);
        AddKeyedPage(store, static_cast<int>(s));
        e = Word(store->area, s);
    }
    // Read again here, since AddKeyedPage may have moved the array.
    uint8_t* area = store->area;
    // The free list must move on before the entry's link is overwritten with the chain's old head.
    SetWord(area, s, Word(area, e));
    uint32_t c = BucketWordOf(area, key);
    SetWord(area, e, Word(area, c));
    SetWord(area, c, e);
    SetWord(area, e + 1, key);
    for (int k = 0; k < n; ++k) SetWord(area, e + 2 + static_cast<uint32_t>(k), data[k]);
    return true;
}

int TakeKeyedRecord(KeyedRecordStore* store, uint32_t key, uint32_t* destination, int capacity) {
    uint8_t* area = AreaOf(store);
    if (area == nullptr) return -1;
    uint32_t pointing = 0;
    uint32_t e = FindEntry(area, key, &pointing);
    if (e == 0) return -1;
    uint32_t s = static_cast<uint32_t>(EntrySizeAt(area, e));
    // The length is not stored: a record of n words always gets an entry of n + 2, so the page's
    // entry size tells it.
    int n = static_cast<int>(s) - 2;
    // A small capacity shortens only the copy. The full length is still answered and the whole
    // record is removed.
    int copy = capacity < n ? capacity : n;
    for (int k = 0; k < copy; ++k) destination[k] = Word(area, e + 2 + static_cast<uint32_t>(k));
    SetWord(area, pointing, Word(area, e));
    SetWord(area, e, Word(area, s));
    SetWord(area, s, e);
    return n;
}

int FindKeyedRecord(const KeyedRecordStore* store, uint32_t key, uint8_t** data) {
    uint8_t* area = AreaOf(store);
    if (area == nullptr) return -1;
    uint32_t e = FindEntry(area, key, nullptr);
    if (e == 0) return -1;
    if (data) *data = area + 4 * static_cast<size_t>(e + 2);
    return EntrySizeAt(area, e) - 2;
}

uint32_t KeyedDataWord(const uint8_t* data, int i) {
    return ReadLE32(data + 4 * i);
}

void SetRNAttribute(KeyedRecordStore* store, RN rn, uint16_t value) {
    uint32_t word = value;
    // This adds a record and replaces none, so an older value of the same object shows again once
    // the newer one is taken.
    PutKeyedRecord(store, kKeyRNAttribute + rn, &word, 1);
}

bool GetRNAttribute(const KeyedRecordStore* store, RN rn, uint32_t* word) {
    uint8_t* data = nullptr;
    if (FindKeyedRecord(store, kKeyRNAttribute + rn, &data) != 1) return false;
    *word = KeyedDataWord(data, 0);
    return true;
}

bool TakeRNAttribute(KeyedRecordStore* store, RN rn, uint32_t* word) {
    uint32_t value = 0;
    if (TakeKeyedRecord(store, kKeyRNAttribute + rn, &value, 1) != 1) return false;
    *word = value;
    return true;
}

bool TestKeyedBit(int level, int n, int bit, int word) {
    uint8_t* data = nullptr;
    int length = FindKeyedRecord(
        &KeyedStore,
        kKeyExtendedSquareBits + 32u * static_cast<uint32_t>(level) + static_cast<uint32_t>(n),
        &data);
    // Records shorter than 8 words count as having no bits, and so does an absent one, whose
    // length is -1. For level 2 and n 5 the key is 0x02000045.
    if (length < 8 || word < 0 || word >= length || bit < 0 || bit > 31) return false;
    return (KeyedDataWord(data, word) >> bit) & 1u;
}

void ResetCellAttributeCache(CellAttributeCache* cache) {
    cache->level = -1;
    // 255 marks a column as not read yet; real lengths stop at 64. The level of -1 makes the next
    // load start over.
    std::memset(cache->lengths, 255, sizeof cache->lengths);
    FreeAndClear(cache->defaults);
}

int LoadCellAttributeColumn(CellAttributeCache* cache, int level, int x) {
    if (cache->level != level) {
        cache->level = level;
        std::memset(cache->lengths, 255, sizeof cache->lengths);
    }
    // One record serves two neighbouring columns: x 6 and x 7 both use buffer 3.
    int i = (x / 2) & 15;
    if (cache->lengths[i] == 255) {
        uint8_t* data = nullptr;
        int n = FindKeyedRecord(
            &KeyedStore,
            kKeyCellAttributes + 16u * static_cast<uint32_t>(level) + static_cast<uint32_t>(i),
            &data);
        // The length goes from words to bytes and is cut to the buffer's 64. An absent record is
        // kept as length 0, so it is not looked up again while this level stays cached.
        int length = n < 0 ? 0 : (4 * n < 64 ? 4 * n : 64);
        cache->lengths[i] = static_cast<uint8_t>(length);
        if (length > 0) std::memcpy(cache->buffers[i], data, static_cast<size_t>(length));
    }
    return i;
}

uint8_t GetCellAttribute(CellAttributeCache* cache, int level, int x, int y) {
    // The level is checked before its width and height are asked for.
    if (level < 0 || x < 0 || y < 0 || level >= NumberOfLevels()) return 0;
    if (x >= LevelWidth(level) || y >= LevelHeight(level)) return 0;
    int i = LoadCellAttributeColumn(cache, level, x);
    // The bytes of the two columns alternate by row: x 7, y 3 is byte 7 of buffer 3. Bytes past
    // the end of a short record read as 0.
    int k = 2 * y + (x & 1);
    return k < cache->lengths[i] ? cache->buffers[i][k] : 0;
}

uint8_t GetLevelCellDefault(CellAttributeCache* cache, int level) {
    if (!IsKeyedStoreAttached(&KeyedStore)) return 0;
    if (cache->defaults == nullptr) {
        // The table is zeroed and kept even when the store has no such record, so the search runs
        // once until the cache is reset.
        cache->defaults = static_cast<uint8_t*>(AllocOrDie(64, 98));
        std::memset(cache->defaults, 0, 64);
        uint8_t* data = nullptr;
        int n = FindKeyedRecord(&KeyedStore, kKeyCellDefaults, &data);
        if (n > 0) std::memcpy(cache->defaults, data, static_cast<size_t>(4 * n < 64 ? 4 * n : 64));
    }
    if (level < 0 || level >= 64) return 0;
    return cache->defaults[level];
}
