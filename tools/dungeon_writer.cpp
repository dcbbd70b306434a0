/*
 * Builds dungeon files in memory from a DungeonPlan. BuildDungeonFile joins the stages: an
 * optional features block, then the body, compressed if asked, and scrambling over the whole
 * result at the end. The block is little-endian and the body mostly big-endian, so records, which
 * plans hold in little-endian form, are swapped as they are written. Plans can come from
 * ParseDungeonDescription, which reads text commands, or from GenerateLargeDungeon. BuildDSAList
 * also serves callers that want the DSA stream alone.
 */
#include "tools/dungeon_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "runtime/scrambler.h"

namespace dungeon_writer {

// Bytes of a record by type, 0-15. FileRecordSize overrides types 3 and 7, whose size in the file
// depends on the plan.
const int kMemoryRecordSize[16] = {4, 6, 4, 10, 16, 4, 4, 6, 4, 8, 4, 256, 2, 2, 8, 4};

namespace {

void PutBE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void SetLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The block gates the other format options: without it, extended texts and ten-byte actuators are
// treated as off and the letter as '@', whatever the plan says.
bool HasBlock(const DungeonPlan& plan) {
    return plan.extendedFeatures;
}
bool UsesExtendedTexts(const DungeonPlan& plan) {
    return HasBlock(plan) && plan.extendedTexts;
}
bool UsesTenByteActuators(const DungeonPlan& plan) {
    return HasBlock(plan) && plan.tenByteActuators;
}
char Letter(const DungeonPlan& plan) {
    return HasBlock(plan) ? plan.letter : '@';
}

// Byte offsets of the 16-bit words that a record of the type holds big-endian in the file.
std::vector<int> SwappedWords(int type, int fileSize) {
    switch (type) {
        case 0:
        case 2:
        case 5:
        case 6:
        case 8:
        case 10:
        case 15:
            return {0, 2};
        case 1:
            return {0, 2, 4};
        case 7:
            // The four-byte form has no word at offset 4, so swapping there would run past the end
            // of the record.
            return fileSize == 4 ? std::vector<int>{0, 2} : std::vector<int>{0, 2, 4};
        case 3:
            return {0, 2, 4, 6};
        // Bytes 4 and 5 of this type are left in their stored order, so offset 4 is missing from
        // the list.
        case 4:
            return {0, 2, 6, 8, 10, 12, 14};
        case 9:
            return {0, 2, 4};
        case 14:
            return {0, 2, 6};
        // Type 11 is swapped separately in AppendRecordInFileOrder; types 12 and 13 go out as
        // stored.
        default:
            return {};
    }
}

void AppendRecordInFileOrder(std::vector<uint8_t>& out, int type, std::vector<uint8_t> record,
                             int fileSize) {
    // Short records are padded with zeros and long ones cut, which keeps the records of a type at
    // a fixed stride and the swaps below within bounds.
    record.resize(static_cast<size_t>(fileSize), 0);
    if (type == 11) {
        std::swap(record[0], record[1]);
        std::swap(record[2], record[3]);
        // These 256 bytes are two 16-bit words followed by 63 words of 32 bits, 4 + 63 * 4, and
        // each is reversed at its own width. BuildKeyedPages makes pages of the same shape.
        for (int w = 0; w < 63; ++w) {
            uint8_t* p = record.data() + 4 + 4 * w;
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
    } else {
        for (int offset : SwappedWords(type, fileSize))
            std::swap(record[offset], record[offset + 1]);
    }
    out.insert(out.end(), record.begin(), record.end());
}

struct PackedTexts {
    std::vector<uint16_t> words;
    std::vector<uint32_t> offsets;
};

// Offsets count 16-bit words, not bytes. If the first text packs into two words, the second has
// offset 2.
PackedTexts PackAll(const DungeonPlan& plan) {
    PackedTexts packed;
    for (const std::string& text : plan.texts) {
        packed.offsets.push_back(static_cast<uint32_t>(packed.words.size()));
        std::vector<uint16_t> w = PackText(text);
        packed.words.insert(packed.words.end(), w.begin(), w.end());
    }
    return packed;
}

}  // namespace

// Multiplies, adds the byte and adds 11, modulo 2^32, so the result depends on byte order and zero
// bytes still change it. With n of 0 it returns start. Passing one result as the next start hashes
// two buffers as if they were joined.
uint32_t FoldHash(const uint8_t* data, size_t n, uint32_t start) {
    uint32_t h = start;
    for (size_t i = 0; i < n; ++i) h = h * 0xBB40E62Du + data[i] + 11u;
    return h;
}

int FileRecordSize(const DungeonPlan& plan, int type) {
    // The two variable sizes hang on different settings: type 3 on the actuator option and type 7
    // on the letter. Changing one does not change the other.
    if (type == 3) return UsesTenByteActuators(plan) ? 10 : 8;
    if (type == 7) return Letter(plan) == 'B' ? 6 : 4;
    return kMemoryRecordSize[type];
}

// Packs three 5-bit codes to a word, the first in the highest bits, leaving the top bit clear.
// "HI" becomes codes 7, 8, 31 and the single word 0x1D1F. Characters without a code of their own,
// lowercase letters included, turn into a space.
std::vector<uint16_t> PackText(const std::string& text) {
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z')
            codes.push_back(static_cast<uint8_t>(c - 'A'));
        else if (c == ' ')
            codes.push_back(26);
        else if (c == '.')
            codes.push_back(27);
        else if (c == '\n')
            codes.push_back(28);
        else if ((c == 0x1D || c == 0x1E) && i + 1 < text.size()) {
            // Codes 29 and 30 are prefixes that take the next character's low five bits as their
            // argument. A prefix character at the very end has no argument and becomes a space
            // instead.
            codes.push_back(c == 0x1D ? 29 : 30);
            codes.push_back(static_cast<uint8_t>(text[++i] & 31));
        } else
            codes.push_back(26);
    }
    // At least one end code 31 is written, and more fill the last word. An empty text is thus
    // 0x7FFF, and "HEY" needs a second word for its end code.
    codes.push_back(31);
    while (codes.size() % 3) codes.push_back(31);
    std::vector<uint16_t> words;
    for (size_t i = 0; i < codes.size(); i += 3)
        words.push_back(
            static_cast<uint16_t>((codes[i] << 10) | (codes[i + 1] << 5) | codes[i + 2]));
    return words;
}

// The text's position goes above bit 2 and the visible flag into bit 0. With extended texts the
// position is the index, otherwise the word offset, so the preceding texts and the format options
// must be settled before the call. Text 1 after "HEY" gives 2 << 3 | 1 = 17 by offset, but 1 << 3
// | 1 = 9 by index.
uint16_t TextRecordWord1(const DungeonPlan& plan, int textIndex, bool visible) {
    uint32_t n = static_cast<uint32_t>(textIndex);
    if (!UsesExtendedTexts(plan)) {
        uint32_t offset = 0;
        for (int i = 0; i < textIndex && i < static_cast<int>(plan.texts.size()); ++i)
            offset += static_cast<uint32_t>(PackText(plan.texts[i]).size());
        n = offset;
    }
    return static_cast<uint16_t>((n << 3) | (visible ? 1 : 0));
}

std::vector<uint8_t> TextRecord(const DungeonPlan& plan, int textIndex, uint16_t link,
                                bool visible) {
    std::vector<uint8_t> r(4);
    // Stored little-endian like the other records in the plan; AppendRecordInFileOrder swaps both
    // words when the file is built.
    SetLE16(r.data(), link);
    SetLE16(r.data() + 2, TextRecordWord1(plan, textIndex, visible));
    return r;
}

std::vector<uint8_t> SimpleRecord(uint16_t link, uint16_t word1) {
    std::vector<uint8_t> r(4);
    SetLE16(r.data(), link);
    SetLE16(r.data() + 2, word1);
    return r;
}

// Lays out the body as a 44-byte header, 16 bytes a level, column counts, the object list, texts,
// records by type, map squares and the optional sum. The square flags, the column counts and the
// object list must agree, so they are all derived here from plan.objects.
std::vector<uint8_t> BuildDungeonBody(const DungeonPlan& plan) {
    std::vector<uint8_t> body;
    const int levels = static_cast<int>(plan.levels.size());

    // Squares with objects get bit 4; the list follows level, column, row order.
    std::vector<std::vector<uint8_t>> squares;
    for (const LevelPlan& level : plan.levels) {
        std::vector<uint8_t> s = level.squares;
        s.resize(static_cast<size_t>(level.width * level.height), 0);
        // Any object flag already in the plan is dropped; a stale one would be counted below
        // without an entry in the object list.
        for (uint8_t& cell : s) cell &= static_cast<uint8_t>(~0x10);
        squares.push_back(s);
    }
    std::vector<SquareObject> objects = plan.objects;
    // The list has to run in the order in which the squares are counted below. At most one object
    // per square is expected: two would set one flag but take two list entries, shifting the
    // entries of later squares.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const SquareObject& a, const SquareObject& b) {
                         if (a.level != b.level) return a.level < b.level;
                         if (a.x != b.x) return a.x < b.x;
                         return a.y < b.y;
                     });
    for (const SquareObject& o : objects)
        squares[o.level][static_cast<size_t>(o.x * plan.levels[o.level].height + o.y)] |= 0x10;

    // Holds, for each column, the number of flagged squares before it, which is where its entries
    // start in the object list. The count runs on across levels: three flagged squares in the
    // first column make the second start at 3.
    std::vector<uint16_t> columnIndex;
    uint16_t seen = 0;
    for (int l = 0; l < levels; ++l) {
        const LevelPlan& level = plan.levels[l];
        for (int x = 0; x < level.width; ++x) {
            columnIndex.push_back(seen);
            for (int y = 0; y < level.height; ++y)
                if (squares[l][static_cast<size_t>(x * level.height + y)] & 0x10) ++seen;
        }
    }

    std::vector<uint8_t> mapBytes;
    std::vector<uint32_t> levelOffsets;
    for (int l = 0; l < levels; ++l) {
        // A level's squares start here within the map bytes, after the earlier levels and their
        // trailing bytes.
        levelOffsets.push_back(static_cast<uint32_t>(mapBytes.size()));
        mapBytes.insert(mapBytes.end(), squares[l].begin(), squares[l].end());
        mapBytes.insert(mapBytes.end(), plan.levels[l].trailing.begin(),
                        plan.levels[l].trailing.end());
    }

    const bool extendedTexts = UsesExtendedTexts(plan);
    PackedTexts packed = PackAll(plan);
    // The header field has two meanings: the number of texts when they are extended, or the length
    // of the packed text in words.
    const uint16_t textField =
        static_cast<uint16_t>(extendedTexts ? plan.texts.size() : packed.words.size());
    const uint16_t listEntries = static_cast<uint16_t>(objects.size() + plan.extraListEntries);

    PutBE16(body, plan.seed);
    // Just the low 16 bits of the map size fit here; the features block can carry the full 32-bit
    // size.
    PutBE16(body, static_cast<uint16_t>(mapBytes.size()));
    body.push_back(static_cast<uint8_t>(levels));
    body.push_back(0);
    PutBE16(body, textField);
    PutBE16(body, plan.partyStart);
    PutBE16(body, listEntries);
    for (int t = 0; t < 16; ++t) PutBE16(body, static_cast<uint16_t>(plan.records[t].size()));

    for (int l = 0; l < levels; ++l) {
        const LevelPlan& level = plan.levels[l];
        PutBE16(body, static_cast<uint16_t>(levelOffsets[l]));
        for (int i = 0; i < 4; ++i) body.push_back(0);
        body.push_back(static_cast<uint8_t>(level.xOffset));
        body.push_back(static_cast<uint8_t>(level.yOffset));
        // Depth takes six bits, and width and height five each, stored less one so that 32 fits. A
        // 20 by 10 level at depth 3 gives 3 | 19 << 6 | 9 << 11 = 0x4CC3.
        PutBE16(body, static_cast<uint16_t>((level.depth & 63) | ((level.width - 1) << 6) |
                                            ((level.height - 1) << 11)));
        // The settings are three little-endian words in the plan, so each pair of bytes is swapped
        // for the file.
        for (int i = 0; i < 6; i += 2) {
            body.push_back(level.settings[i + 1]);
            body.push_back(level.settings[i]);
        }
    }
    for (uint16_t c : columnIndex) PutBE16(body, c);
    for (const SquareObject& o : objects) PutBE16(body, o.first);
    // Spare entries follow the used ones and are already counted in the header's list size.
    for (int i = 0; i < plan.extraListEntries; ++i) PutBE16(body, 0xFFFF);

    // One offset more than there are texts is written, the last being the total length, so a
    // text's end is the next entry. Unlike the words around it, this table is little-endian.
    if (extendedTexts) {
        for (uint32_t offset : packed.offsets) PutLE32(body, offset);
        PutLE32(body, static_cast<uint32_t>(packed.words.size()));
    }
    for (uint16_t w : packed.words) PutBE16(body, w);

    for (int t = 0; t < 16; ++t) {
        const int size = FileRecordSize(plan, t);
        for (const std::vector<uint8_t>& record : plan.records[t])
            AppendRecordInFileOrder(body, t, record, size);
    }
    body.insert(body.end(), mapBytes.begin(), mapBytes.end());
    // The sum covers the body bytes before it, modulo 65536. It is taken before compression and
    // leaves out the features block.
    if (plan.writeSum) {
        uint16_t sum = 0;
        for (uint8_t b : body) sum = static_cast<uint16_t>(sum + b);
        PutBE16(body, sum);
    }
    return body;
}

// Builds a hash table out of 64-word pages, with word indexes as links. In the first page, words
// 2-31 head the free lists by entry size and words 32-63 head the bucket chains. An entry is a
// link, its key and its data. Without records the result is that first page alone.
std::vector<std::vector<uint8_t>> BuildKeyedPages(const std::vector<KeyedRecordPlan>& records) {
    constexpr uint32_t kEndOfChain = 0xFFFE;  // RNeof
    std::vector<uint32_t> area(64, 0);
    area[0] = kEndOfChain;
    for (const KeyedRecordPlan& r : records) {
        // Entry sizes index the free-list heads, which must stay below word 32. With link and key
        // added, 29 data words give the largest size, 31; longer records are left out.
        if (r.words.size() > 29) continue;
        const uint32_t s = static_cast<uint32_t>(r.words.size()) + 2;
        if (area[s] == 0) {
            // A new page of entries of size s, all on the free list of its size.
            const uint32_t base = static_cast<uint32_t>(area.size());
            area.resize(area.size() + 64, 0);
            // The page's first word marks the chain end in its low half and the entry size in its
            // high half.
            area[base] = kEndOfChain | (s << 16);
            // 63 words remain after the page header. Size 3 gives 21 entries, at base + 1, base +
            // 4 and so on up to base + 61. Link 0 ends the list, since word 0 is never an entry.
            const uint32_t count = 63 / s;
            for (uint32_t k = 0; k < count; ++k)
                area[base + 1 + k * s] = k + 1 < count ? base + 1 + (k + 1) * s : 0;
            area[s] = base + 1;
        }
        const uint32_t e = area[s];
        // The free list's head must move on before the entry's link is reused for the bucket
        // chain, or the rest of the list would be lost.
        area[s] = area[e];
        // The top five bits of the product choose one of 32 buckets; key 1 gives 23, so word 55.
        // New entries go to the front of the chain, so a repeated key finds its latest record
        // first.
        const uint32_t bucket = 32 + ((r.key * 0xBB40E62Du) >> 27);
        area[e] = area[bucket];
        area[bucket] = e;
        area[e + 1] = r.key;
        for (size_t k = 0; k < r.words.size(); ++k) area[e + 2 + k] = r.words[k];
    }
    // Growth is by 64 words at a time, so the area divides evenly into pages of 256 little-endian
    // bytes.
    std::vector<std::vector<uint8_t>> pages(area.size() / 64);
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t w = 0; w < 64; ++w)
            for (int k = 0; k < 4; ++k)
                pages[p].push_back(static_cast<uint8_t>(area[64 * p + w] >> (8 * k)));
    return pages;
}

// Writes the definitions end to end, each with a fixed 100-byte head, then its states, actions and
// words, every list preceded by its count. The number of definitions is not in the stream, and the
// hash goes to streamHash, if given, for the caller to append.
std::vector<uint8_t> BuildDSAList(const std::vector<DSAPlan>& dsas, uint32_t* streamHash) {
    std::vector<uint8_t> out;
    for (const DSAPlan& dsa : dsas) {
        PutLE32(out, static_cast<uint32_t>(dsa.number));
        uint8_t name[80] = {};
        // The field is zeroed first, so a shorter name is padded. A name of 80 bytes or more fills
        // it and leaves no closing zero.
        std::memcpy(name, dsa.name.data(), std::min<size_t>(dsa.name.size(), 80));
        out.insert(out.end(), name, name + 80);
        PutLE16(out, dsa.storedState);
        out.push_back(dsa.localStateMode);
        out.push_back(dsa.reservedByte);
        PutLE32(out, static_cast<uint32_t>(dsa.stateCount));
        PutLE32(out, static_cast<uint32_t>(dsa.reservedWord));
        PutLE32(out, static_cast<uint32_t>(dsa.states.size()));
        for (const DSAStatePlan& state : dsa.states) {
            PutLE32(out, static_cast<uint32_t>(state.number));
            PutLE32(out, static_cast<uint32_t>(state.actions.size()));
            for (const DSAActionPlan& action : state.actions) {
                PutLE32(out, static_cast<uint32_t>(action.message));
                PutLE32(out, static_cast<uint32_t>(action.words.size()));
                for (uint16_t w : action.words) PutLE16(out, w);
            }
        }
    }
    if (streamHash) *streamHash = FoldHash(out.data(), out.size(), 0xFFFF);
    return out;
}

// Writes a 512-byte header, the entry types, their record numbers, the DSA list, the game
// information and the slave table, in that order. The header's counts, sizes and flags describe
// the parts after it, so a new part needs both a place in the order and a matching header field.
std::vector<uint8_t> BuildExtendedFeaturesBlock(const DungeonPlan& plan, uint32_t mapBytesSize) {
    const ExtendedFeaturesPlan& b = plan.block;
    std::vector<uint8_t> header(512, 0);
    // 20 bytes are the 19 characters and their closing zero, which reach exactly to the count at
    // offset 20.
    std::memcpy(header.data(), " Extended Features ", 20);
    const uint32_t n = static_cast<uint32_t>(b.entryTypes.size());
    std::vector<uint8_t> records;
    // Both tables must have the same length, so entry types without a record number get 0xFFFF.
    for (size_t i = 0; i < n; ++i)
        PutLE16(records, i < b.entryRecords.size() ? b.entryRecords[i] : 0xFFFF);
    SetLE32(&header[20], n);
    SetLE32(&header[24], FoldHash(b.entryTypes.data(), n, 0));
    SetLE32(&header[28], FoldHash(records.data(), records.size(), 0));
    header[36] = static_cast<uint8_t>(plan.letter);
    // The plan's own options override bits 0x08 and 0x80 in either direction. Bits 0x04 and 0x01
    // can be switched on here but are never cleared, so values given in the flags survive.
    uint8_t flags = b.flags;
    if (plan.extendedTexts)
        flags |= 0x08;
    else
        flags &= static_cast<uint8_t>(~0x08);
    if (plan.tenByteActuators)
        flags |= 0x80;
    else
        flags &= static_cast<uint8_t>(~0x80);
    if (plan.scrambled) flags |= 0x04;
    if (b.slaveTable) flags |= 0x01;
    header[37] = flags;
    SetLE16(&header[38], static_cast<uint16_t>(b.dsas.size()));
    SetLE32(&header[44], static_cast<uint32_t>(b.gameInformation.size()));
    SetLE32(&header[48], b.giveMapBytesSize ? mapBytesSize : 0);
    SetLE32(&header[52], b.graphicsDigest[0]);
    SetLE32(&header[56], b.graphicsDigest[1]);
    SetLE32(&header[60], b.spellFilterLocation);
    SetLE32(&header[64], b.options);
    SetLE32(&header[68], static_cast<uint32_t>(b.overlayNumber));
    for (int i = 0; i < 4; ++i)
        SetLE32(&header[72 + 4 * i], static_cast<uint32_t>(b.overlayPlacement[i]));
    SetLE32(&header[88], b.extraGraphicsDigest[0]);
    SetLE32(&header[92], b.extraGraphicsDigest[1]);
    std::memcpy(&header[96], b.hintIndexKey, 8);
    // The hash covers the header with its own four bytes still zero, so this has to stay the last
    // write to the header; a field changed afterwards would no longer match it.
    SetLE32(&header[32], FoldHash(header.data(), 512, 0));

    std::vector<uint8_t> block;
    block.reserve(header.size() + b.entryTypes.size() + records.size() + b.gameInformation.size());
    block.insert(block.end(), header.begin(), header.end());
    block.insert(block.end(), b.entryTypes.begin(), b.entryTypes.end());
    block.insert(block.end(), records.begin(), records.end());
    // Without definitions neither the list nor its hash is written, not even an empty list.
    if (!b.dsas.empty()) {
        uint32_t hash = 0;
        std::vector<uint8_t> list = BuildDSAList(b.dsas, &hash);
        block.insert(block.end(), list.begin(), list.end());
        PutLE32(block, hash);
    }
    block.insert(block.end(), b.gameInformation.begin(), b.gameInformation.end());
    if (b.slaveTable) {
        for (const SlavePlan& s : b.slaves) {
            block.push_back(s.level);
            block.push_back(s.slot);
            block.push_back(s.dsa);
        }
        // The table carries no count, so three bytes of 255 mark its end. A table without slaves
        // is just this marker.
        block.insert(block.end(), {255, 255, 255});
    }
    return block;
}

// Orders the byte values by how often they occur and keeps the first 20, so the commonest ones get
// the shortest codes in CompressDungeonBody.
std::array<uint8_t, 20> FrequentByteDictionary(const std::vector<uint8_t>& data) {
    std::array<std::pair<uint32_t, int>, 256> counts;
    for (int i = 0; i < 256; ++i) counts[i] = {0, i};
    for (uint8_t b : data) ++counts[b].first;
    // A stable sort leaves ties in order of byte value, which makes the result repeatable. Empty
    // data gives the values 0-19.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::array<uint8_t, 20> dictionary{};
    for (int i = 0; i < 20; ++i) dictionary[i] = static_cast<uint8_t>(counts[i].second);
    return dictionary;
}

// Writes a 28-byte head, namely a marker, the body size, headWord and the dictionary, then one
// variable-length code for each body byte. Codes run from the highest bit down through big-endian
// 16-bit words and may cross from one word into the next.
std::vector<uint8_t> CompressDungeonBody(const std::vector<uint8_t>& body,
                                         const std::array<uint8_t, 20>& dictionary,
                                         uint16_t headWord) {
    std::vector<uint8_t> out;
    PutBE16(out, 0x8104);
    const uint32_t size = static_cast<uint32_t>(body.size());
    PutBE16(out, static_cast<uint16_t>(size >> 16));
    PutBE16(out, static_cast<uint16_t>(size));
    PutBE16(out, headWord);
    out.insert(out.end(), dictionary.begin(), dictionary.end());
    uint32_t bits = 0;
    int count = 0;
    auto emit = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 16) {
                PutBE16(out, static_cast<uint16_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    for (uint8_t b : body) {
        int code = -1;
        // The first match is taken, so a value repeated in the dictionary gets its shorter code.
        for (int i = 0; i < 20; ++i)
            if (dictionary[i] == b) {
                code = i;
                break;
            }
        // The leading bits tell the lengths apart: 0 starts a 3-bit code for entries 0-3, 10 a
        // 6-bit code for entries 4-19, and 11 a 10-bit code holding the byte itself. Entry 6
        // becomes 100010, and an unlisted 0x41 becomes 1101000001.
        if (code >= 0 && code < 4)
            emit(static_cast<uint32_t>(code), 3);
        else if (code >= 4)
            emit(0x20u | static_cast<uint32_t>(code - 4), 6);
        else
            emit(0x300u | b, 10);
    }
    // Fills up the last word. The zeros could be read as codes for entry 0, so the size in the
    // head decides where the data ends.
    if (count > 0) emit(0, 16 - count);
    return out;
}

std::vector<uint8_t> BuildDungeonFile(const DungeonPlan& plan) {
    std::vector<uint8_t> body = BuildDungeonBody(plan);
    // This has to equal the map size inside the body. BuildDungeonBody resizes squares to width
    // times height, so the product is used here, not the length of the plan's vector.
    uint32_t mapBytes = 0;
    for (const LevelPlan& level : plan.levels)
        mapBytes += static_cast<uint32_t>(level.width * level.height + level.trailing.size());
    std::vector<uint8_t> file;
    if (HasBlock(plan)) file = BuildExtendedFeaturesBlock(plan, mapBytes);
    if (plan.compressed) {
        std::vector<uint8_t> packed =
            CompressDungeonBody(body, plan.dictionary, plan.compressedHeadWord);
        file.insert(file.end(), packed.begin(), packed.end());
    } else {
        file.insert(file.end(), body.begin(), body.end());
    }
    // Comes last because it covers the block and the body together, in their final form.
    if (plan.scrambled) {
        BuildScrambleTable(kScrambledGameKey, kScrambledGameKeyLength);
        ScrambleBuffer(file.data(), static_cast<int32_t>(file.size()), 0);
    }
    return file;
}

bool WriteDungeonFile(const std::string& path, const DungeonPlan& plan) {
    std::vector<uint8_t> bytes = BuildDungeonFile(plan);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close is tested first, so the file is closed even after a short write. Buffered data may
    // fail to reach the disk only then, so its result counts too; a failure can leave a partial
    // file behind.
    return std::fclose(f) == 0 && ok;
}

// Makes square levels with a wall along row 0 and fills the remaining squares with chains of up to
// four objects, level by level and column by column. Objects beyond the capacity of the levels are
// dropped.
DungeonPlan GenerateLargeDungeon(int levels, int side, int objects) {
    DungeonPlan plan;
    plan.letter = 'B';
    for (int l = 0; l < levels; ++l) {
        LevelPlan level;
        level.width = side;
        level.height = side;
        level.depth = l;
        level.squares.assign(static_cast<size_t>(side * side), 0x20);  // floor
        for (int x = 0; x < side; ++x) {
            level.squares[static_cast<size_t>(x * side)] = 0;  // a wall row
        }
        plan.levels.push_back(level);
    }
    // Objects: misc items, several to a square, each square's chain in record order.
    const int perSquare = 4;
    // Rounds up: 6 objects need (6 + 3) / 4 = 2 squares, the first with entries 1-4 and the second
    // with 5 and 6.
    int squaresUsed = (objects + perSquare - 1) / perSquare;
    const int capacity = levels * side * (side - 1);
    if (squaresUsed > capacity) squaresUsed = capacity;
    int made = 0;
    // Entry 0 is a placeholder, so object numbers start at 1 and match their index in both tables.
    plan.block.entryTypes.push_back(0);
    plan.block.entryRecords.push_back(0);
    for (int s = 0; s < squaresUsed && made < objects; ++s) {
        // A column has side - 1 usable squares because row 0 is wall. With a side of 32, square 31
        // falls in column 31 / 31 = 1 at row 1 + 0 = 1.
        const int level = s / (side * (side - 1));
        const int rest = s % (side * (side - 1));
        SquareObject o;
        o.level = level;
        o.x = rest / (side - 1);
        o.y = 1 + rest % (side - 1);
        o.first = static_cast<uint16_t>(made + 1);
        const int here = std::min(perSquare, objects - made);
        for (int k = 0; k < here; ++k) {
            const int rn = made + 1;
            // Item types in turn, so that no database holds more than its limit.
            static const int kItemTypes[4] = {5, 6, 8, 10};
            const int type = kItemTypes[made % 4];
            plan.block.entryTypes.push_back(static_cast<uint8_t>(type));
            // The record's index is read before the record is added, so it is the position the
            // push below will fill.
            plan.block.entryRecords.push_back(static_cast<uint16_t>(plan.records[type].size()));
            // The link names the next object on the square, and 0xFFFE closes the chain. With four
            // objects from entry 1, the links are 2, 3, 4, 0xFFFE.
            plan.records[type].push_back(SimpleRecord(
                k + 1 < here ? static_cast<uint16_t>(rn + 1) : 0xFFFE, static_cast<uint16_t>(k)));
            ++made;
        }
        plan.objects.push_back(o);
    }
    plan.extraListEntries = 5;
    plan.texts.push_back("HELLO");
    // The text has to be in the plan already, as the record's position field is worked out from
    // plan.texts.
    plan.records[2].push_back(TextRecord(plan, 0, 0xFFFF));
    return plan;
}

namespace {

// The whole token must be a number, in decimal, in hex with 0x or in octal with a leading 0.
bool ParseNumber(const std::string& token, long long* value) {
    if (token.empty()) return false;
    char* end = nullptr;
    *value = std::strtoll(token.c_str(), &end, 0);
    return end && *end == 0;
}

// Takes free text up to the end of the line. Leading spaces go, trailing ones stay, and a line
// with nothing but spaces gives an empty string.
std::string RestOfLine(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    size_t start = rest.find_first_not_of(' ');
    rest = start == std::string::npos ? "" : rest.substr(start);
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A backslash followed by n becomes a line break, which PackText stores as code 28; other
        // backslashes are kept as they are.
        if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += rest[i];
        }
    }
    return out;
}

}  // namespace

// Applies one command a line to the plan as it goes, so the order of lines matters: a level must
// come before the squares and objects on it, and a dsa before its states. On failure the plan
// keeps what earlier lines changed, and error may be null.
bool ParseDungeonDescription(const std::string& text, DungeonPlan* plan, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool entryZero = false;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        // In free text '#' is an ordinary character, but only if the keyword starts in the first
        // column; an indented text line is still cut at '#'.
        if (hash != std::string::npos && line.compare(0, 4, "text") != 0 &&
            line.compare(0, 4, "info") != 0)
            line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        // Commands with non-numeric arguments are handled up here, because the loop further down
        // rejects anything that is not a number.
        if (word == "text") {
            plan->texts.push_back(RestOfLine(in));
            continue;
        }
        if (word == "info") {
            plan->block.gameInformation = RestOfLine(in);
            continue;
        }
        std::vector<long long> n;
        std::string token, name;
        if (word == "letter") {
            std::string letter;
            in >> letter;
            if (letter != "@" && letter != "A" && letter != "B")
                return fail("the letter is @, A or B");
            // The letter resets the block, text and actuator options together. Lines such as
            // extended-texts must follow it to have an effect; placed earlier, they are
            // overwritten.
            plan->letter = letter[0];
            plan->extendedFeatures = letter != "@";
            plan->extendedTexts = plan->tenByteActuators = letter == "B";
            continue;
        }
        if (word == "dsa") {
            long long dsaNumber = 0, states = 0;
            std::string a, c;
            if (!(in >> a >> name >> c) || !ParseNumber(a, &dsaNumber) || !ParseNumber(c, &states))
                return fail("dsa needs a number, a name and a state count");
            DSAPlan dsa;
            dsa.number = static_cast<int32_t>(dsaNumber);
            dsa.name = name;
            // The count is taken as given and is not raised by later state lines, unlike in
            // AssembleDSAs.
            dsa.stateCount = static_cast<int32_t>(states);
            plan->block.dsas.push_back(dsa);
            continue;
        }
        while (in >> token) {
            long long v = 0;
            if (!ParseNumber(token, &v)) return fail("not a number: " + token);
            n.push_back(v);
        }
        // Both checks belong to the branch conditions, so a known command with too few numbers or
        // an unknown level drops to the final "cannot read" error. Numbers beyond those a command
        // uses are ignored.
        auto need = [&](size_t count) { return n.size() >= count; };
        auto levelOk = [&](long long l) {
            return l >= 0 && l < static_cast<long long>(plan->levels.size());
        };
        if (word == "block" && need(1)) {
            plan->extendedFeatures = n[0] != 0;
        } else if (word == "extended-texts" && need(1)) {
            plan->extendedTexts = n[0] != 0;
        } else if (word == "ten-byte-actuators" && need(1)) {
            plan->tenByteActuators = n[0] != 0;
        } else if (word == "compress" && need(1)) {
            plan->compressed = n[0] != 0;
        } else if (word == "dictionary" && need(20)) {
            for (int i = 0; i < 20; ++i) plan->dictionary[i] = static_cast<uint8_t>(n[i]);
        } else if (word == "scramble" && need(1)) {
            plan->scrambled = n[0] != 0;
        } else if (word == "sum" && need(1)) {
            plan->writeSum = n[0] != 0;
        } else if (word == "seed" && need(1)) {
            plan->seed = static_cast<uint16_t>(n[0]);
        } else if (word == "party" && need(3)) {
            // The three values are masked to five, five and two bits: party 3 4 1 gives 3 | 4 << 5
            // | 1 << 10 = 1155.
            plan->partyStart =
                static_cast<uint16_t>((n[0] & 31) | ((n[1] & 31) << 5) | ((n[2] & 3) << 10));
        } else if (word == "extra-entries" && need(1)) {
            plan->extraListEntries = static_cast<int>(n[0]);
        } else if (word == "level" && need(2)) {
            // These are the limits of the five-bit size fields that BuildDungeonBody writes, which
            // hold the side less one.
            if (n[0] < 1 || n[0] > 32 || n[1] < 1 || n[1] > 32)
                return fail("a level is 1-32 squares a side");
            LevelPlan level;
            level.width = static_cast<int>(n[0]);
            level.height = static_cast<int>(n[1]);
            if (need(5)) {
                level.xOffset = static_cast<int>(n[2]);
                level.yOffset = static_cast<int>(n[3]);
                level.depth = static_cast<int>(n[4]);
            }
            level.squares.assign(static_cast<size_t>(level.width * level.height), 0x20);
            plan->levels.push_back(level);
        } else if (word == "fill" && need(2) && levelOk(n[0])) {
            for (uint8_t& cell : plan->levels[n[0]].squares) cell = static_cast<uint8_t>(n[1]);
        } else if (word == "square" && need(4) && levelOk(n[0])) {
            LevelPlan& level = plan->levels[n[0]];
            if (n[1] < 0 || n[1] >= level.width || n[2] < 0 || n[2] >= level.height)
                return fail("the square lies outside its level");
            // Squares are stored column after column, so the column is multiplied by the height.
            level.squares[static_cast<size_t>(n[1] * level.height + n[2])] =
                static_cast<uint8_t>(n[3]);
        } else if (word == "trailing" && need(1) && levelOk(n[0])) {
            for (size_t i = 1; i < n.size(); ++i)
                plan->levels[n[0]].trailing.push_back(static_cast<uint8_t>(n[i]));
        } else if (word == "settings" && need(7) && levelOk(n[0])) {
            for (int i = 0; i < 6; ++i)
                plan->levels[n[0]].settings[i] = static_cast<uint8_t>(n[1 + i]);
        } else if (word == "record" && need(1)) {
            if (n[0] < 0 || n[0] > 15) return fail("record types are 0-15");
            std::vector<uint8_t> r;
            // The numbers are 16-bit words of the record. Missing ones need not be given, as the
            // record is padded with zeros when it is written.
            for (size_t i = 1; i < n.size(); ++i) PutLE16(r, static_cast<uint16_t>(n[i]));
            plan->records[n[0]].push_back(r);
        } else if (word == "entry" && need(2)) {
            // The first entry line adds the placeholder entry 0 ahead of its own, so the entry it
            // describes is number 1, as in GenerateLargeDungeon.
            if (!entryZero && plan->block.entryTypes.empty()) {
                plan->block.entryTypes.push_back(0);
                plan->block.entryRecords.push_back(0);
            }
            entryZero = true;
            plan->block.entryTypes.push_back(static_cast<uint8_t>(n[0]));
            plan->block.entryRecords.push_back(static_cast<uint16_t>(n[1]));
        } else if (word == "object" && need(4) && levelOk(n[0])) {
            const LevelPlan& level = plan->levels[n[0]];
            if (n[1] < 0 || n[1] >= level.width || n[2] < 0 || n[2] >= level.height)
                return fail("the square lies outside its level");
            plan->objects.push_back({static_cast<int>(n[0]), static_cast<int>(n[1]),
                                     static_cast<int>(n[2]), static_cast<uint16_t>(n[3])});
        } else if (word == "state" && need(1)) {
            if (plan->block.dsas.empty()) return fail("a state needs a dsa before it");
            plan->block.dsas.back().states.push_back({static_cast<int32_t>(n[0]), {}});
        } else if (word == "action" && need(1)) {
            if (plan->block.dsas.empty() || plan->block.dsas.back().states.empty())
                return fail("an action needs a state before it");
            DSAActionPlan action;
            action.message = static_cast<int32_t>(n[0]);
            for (size_t i = 1; i < n.size(); ++i)
                action.words.push_back(static_cast<uint16_t>(n[i]));
            plan->block.dsas.back().states.back().actions.push_back(action);
        } else if (word == "slave" && need(3)) {
            // A single slave line is enough to switch the table on, which also sets its flag in
            // the block header.
            plan->block.slaveTable = true;
            plan->block.slaves.push_back({static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]),
                                          static_cast<uint8_t>(n[2])});
        } else if (word == "flags" && need(1)) {
            plan->block.flags = static_cast<uint8_t>(n[0]);
        } else if (word == "options" && need(1)) {
            plan->block.options = static_cast<uint32_t>(n[0]);
        } else {
            return fail("cannot read \"" + word + "\" here");
        }
    }
    if (plan->levels.empty()) return fail("a dungeon needs at least one level");
    // The default dictionary depends on byte counts of the finished body, so it can be chosen only
    // after the last line is read. A dictionary with any nonzero value counts as given and is
    // kept.
    if (plan->compressed) {
        bool anyDictionary = false;
        for (uint8_t b : plan->dictionary) anyDictionary = anyDictionary || b != 0;
        if (!anyDictionary) plan->dictionary = FrequentByteDictionary(BuildDungeonBody(*plan));
    }
    return true;
}

}  // namespace dungeon_writer
