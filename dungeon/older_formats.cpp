/*
 * Turns the object links of an older dungeon body into entry numbers of `ObjectIndirectIndex`, in
 * place. IndexObjectChain does this link by link and calls itself for contents; IndexTimerObjects
 * and IndexChampionPossessions feed it the links held by timers and champions. They share
 * `KnownEntries`, which shows that a record was met before, so the calls belong between
 * BeginObjectNameConversion and EndObjectNameConversion. The remaining functions convert scroll
 * and text records. The record databases must be loaded before any of this runs.
 */
#include "dungeon/older_formats.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/records.h"
#include "dungeon/texts.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

// Entry of each (type, record index) of a file name (indices 0-1023), 0 = none yet.
static std::vector<uint16_t> KnownEntries;

static uint16_t& KnownEntry(int type, int recordIndex) {
    return KnownEntries[static_cast<size_t>(type) * 1024 + static_cast<size_t>(recordIndex)];
}

// Walks down from the last entry so that, when two entries name one record, the lower number is
// written last and wins. Entry 0 is left out because 0 means none yet, and records from 1024 up
// because a 10-bit file index cannot name them.
void BeginObjectNameConversion() {
    KnownEntries.assign(16 * 1024, 0);
    for (int32_t e = ObjectIndirectIndex.entryCount - 1; e >= 1; --e) {
        const uint16_t record = ObjectIndirectIndex.entryRecord[e];
        if (record == kFreeEntryRecord || record >= 1024) continue;
        KnownEntry(ObjectIndirectIndex.entryType[e] & kEntryTypeMask, record) =
            static_cast<uint16_t>(e);
    }
}

void EndObjectNameConversion() {
    std::vector<uint16_t>().swap(KnownEntries);
}

static bool StopWith(const char* text, int32_t code) {
    ShowMessageBox(text, "Sorry", MB_FLAG_OK);
    SystemErrorCode(code);
    return false;
}

bool IndexObjectChain(uint8_t* link, bool allowShared, int level, int x, int y) {
    if (KnownEntries.empty()) BeginObjectNameConversion();
    // Every step either ends the chain or takes a new record, so a chain visits each record at
    // most once; the bound guards against a record linking back into its own chain.
    for (int64_t steps = 0;; ++steps) {
        const RN v = ReadRN(link);
        if (v == RNeof) return true;
        // RNeof had to be tested first, since it too lies above kSpellRNBase.
        if (v == RNnul || v >= kSpellRNBase) return StopWith("Illegal object", kIllegalObjectCode);
        // Type, position and index share the 16 bits: 0x5403 gives type 5, position 1, record 3.
        const int t = (v >> 10) & 15;
        const int p = (v >> 14) & 3;
        const int i = v & 0x3FF;
        if (i >= RecordCountOfType(t) || !TypeHasLinkWord(t)) {
            char text[80];
            std::snprintf(text, sizeof text, "Illegal object at %d(%02d,%02d)", level, x, y);
            ShowMessageBox(text, "Sorry", MB_FLAG_OK);
            WriteRN(link, RNeof);
            return true;
        }
        uint16_t& known = KnownEntry(t, i);
        if (known != 0) {
            if (!allowShared) return StopWith("Duplicated Object", kDuplicatedObjectCode);
            // The position bits of this name are dropped: the entry keeps the position it already
            // has.
            WriteRN(link, known);
            return true;  // an entry made before has its chain converted already
        }
        // Entry 0 must exist before the first append, or a real object would get number 0, which
        // the table reads as none yet.
        if (ObjectIndirectIndex.entryCount == 0) ResetIndirectIndex();
        const RN entry = AppendIndirectEntry(static_cast<uint8_t>(t | (p << kEntryPositionShift)),
                                             static_cast<uint16_t>(i));
        if (entry == RNnul) return StopWith("Object Indirect Index Overflow", 2285029);
        // Noted before the contents are converted, so that contents leading back to this record
        // count as already met instead of recursing without end.
        known = entry;
        WriteRN(link, entry);
        uint8_t* record = RecordAddress(t, i);
        if (t == DBMonsterGroup || t == DBChest) {
            if (ReadRN(record + 2) != RNeof && !IndexObjectChain(record + 2, false, level, x, y))
                return false;
        } else if (t == DBMissile) {
            const RN payload = ReadRN(record + 2);
            // A missile may carry a spell, which has no record; its name stays as it is, because
            // IndexObjectChain would stop on it.
            if (payload != RNeof && payload < kSpellRNBase &&
                !IndexObjectChain(record + 2, true, level, x, y))
                return false;
        }
        link = record;
        (void)steps;
    }
}

// Byte 4 of a timer entry is its type and decides where the object link lies. There is no square
// to report, so a location constant is passed as x: a bad link in a type 24 timer shows as
// 0(-1,00).
bool IndexTimerObjects() {
    if (!d.timerEntries) return true;
    for (int slot = 0; slot < d.timerCapacity; ++slot) {
        uint8_t* entry = TimerEntryAddress(slot);
        switch (entry[4]) {
            case 24:
            case 25:
                if (!IndexObjectChain(entry + 8, false, 0, kLocationMissileTimers, 0)) return false;
                break;
            case 48:
            case 49:
                if (!IndexObjectChain(entry + 6, true, 0, kLocationObjectTimers, 0)) return false;
                break;
            case 60:
            case 61:
                if (!IndexObjectChain(entry + 8, false, 0, kLocationDSATimers, 0)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

bool IndexChampionPossessions() {
    const int count = d.ChampionCount < 0 ? 0 : (d.ChampionCount > 4 ? 4 : d.ChampionCount);
    for (int c = 0; c < count; ++c) {
        for (int s = 0; s < 30; ++s) {
            uint8_t* slot = reinterpret_cast<uint8_t*>(&ChampionAt(c)->slots[s]);
            // An empty slot holds RNnul, which IndexObjectChain would treat as an illegal object.
            if (ReadRN(slot) == RNnul) continue;
            if (!IndexObjectChain(slot, false, 0, kLocationPossessions, 0)) return false;
        }
    }
    return true;
}

// Prefers the lowest entry of this type whose record is free, even over a lower free entry, then
// the lowest free entry, then a new one at the end. The type byte is written without position
// bits, so the position becomes 0. At a count of 65180 one more entry can still be added.
int32_t AllocIndirectEntry(int type, int recordIndex) {
    const int32_t count = ObjectIndirectIndex.entryCount;
    int32_t taken = -1;
    if (count > 1) {
        int32_t lowestDead = -1;
        const int records = RecordCountOfType(type);
        for (int32_t e = 1; e < count; ++e) {
            const uint16_t record = ObjectIndirectIndex.entryRecord[e];
            if (record == kFreeEntryRecord) {
                if (lowestDead < 0) lowestDead = e;
                continue;
            }
            if ((ObjectIndirectIndex.entryType[e] & kEntryTypeMask) == type && record < records &&
                RecordLink(RecordAddress(type, record)) == RNnul) {
                taken = e;
                break;
            }
        }
        if (taken < 0) taken = lowestDead;
    }
    if (taken >= 0) {
        SetIndirectEntry(static_cast<RN>(taken), static_cast<uint8_t>(type),
                         static_cast<uint16_t>(recordIndex));
        return taken;
    }
    if (count > kMaxAllocIndirectEntries) return -1;
    if (count == 0) ResetIndirectIndex();
    const RN entry =
        AppendIndirectEntry(static_cast<uint8_t>(type), static_cast<uint16_t>(recordIndex));
    return entry == RNnul ? -1 : entry;
}

void UpgradeScrollTexts() {
    const int scrolls = RecordCountOfType(DBScroll);
    const int texts = RecordCountOfType(DBText);
    for (int k = 0; k < scrolls; ++k) {
        uint8_t* scroll = RecordAddress(DBScroll, k);
        const uint16_t old = ReadLE16(scroll + 2);
        // A scroll whose text record does not exist names no text, rather than an entry that
        // points outside the text database.
        const bool exists = (old & 0x3FF) < texts;
        const int32_t r = exists ? AllocIndirectEntry(DBText, old & 0x3FF) : -1;
        WriteRN(scroll + 2, r < 0 ? RNnul : static_cast<RN>(r));
        if (exists && r < 0) CheckIndirectIndex(RNnul);  // the index is full
        uint16_t word2 = ReadLE16(scroll + 4);
        // Bit 0 tells whether the upper six bits of the old word were clear: 5 sets it, while
        // 0x0405 names the same text 5 but clears it.
        word2 = static_cast<uint16_t>((word2 & ~1u) | (old < 1024 ? 1u : 0u));
        WriteLE16(scroll + 4, word2);
    }
}

// Appends the text of each live text record to `d.TextWords` and replaces the record's offset with
// the text's number, so two records sharing a text get a copy each. A word of 0x0053 means offset
// 10 with low bits 3; as the third text (n = 2) it becomes 0x0013.
bool IndexDungeonTexts(const uint8_t* area, int32_t words, uint16_t* textCount) {
    FreeAndClear(d.TextOffsets);
    FreeAndClear(d.TextWords);
    d.TextWordCount = 0;
    TextOffsetCount = 0;
    int32_t total = 0;
    int32_t n = 0;
    const int records = RecordCountOfType(DBText);
    for (int j = 0; j < records; ++j) {
        uint8_t* record = RecordAddress(DBText, j);
        if (RecordLink(record) == RNnul) continue;
        const uint16_t a = ReadLE16(record + 2);
        const int32_t o = a >> 3;
        // Text numbers have 13 bits; a text past them cannot be named.
        if (o >= words || n >= 8192) {
            ShowMessageBox("A Text Record has an illegal text index", "Warning", MB_FLAG_OK);
            WriteLE16(record + 2, static_cast<uint16_t>(a & 7));
            continue;
        }
        const int32_t m = MeasurePackedText(area + 2 * o, words - o);
        d.TextOffsets = static_cast<int32_t*>(
            ReallocOrDie(d.TextOffsets, static_cast<size_t>((n + 100) / 100) * 400, 55));
        d.TextWords = static_cast<uint16_t*>(
            ReallocOrDie(d.TextWords, static_cast<size_t>((total + m + 199) / 200) * 400, 56));
        d.TextOffsets[n] = total;
        std::memcpy(reinterpret_cast<uint8_t*>(d.TextWords) + 2 * total, area + 2 * o,
                    static_cast<size_t>(m) * 2);
        total += m;
        WriteLE16(record + 2, static_cast<uint16_t>((n << 3) | (a & 7)));
        ++n;
    }
    d.TextWordCount = total;
    TextOffsetCount = n;
    *textCount = static_cast<uint16_t>(n);
    return true;
}
