/*
 * Builds the bytes of a saved game from a SavePlan and writes them to disk. BuildSaveFile takes
 * the dungeon bytes from the dungeon writer, fills five blocks in clear form, runs Transform over
 * each and hands the sums to Header, so the header can be made only once the blocks are final. The
 * file is then joined from the optional feature block, the header, the five blocks and the dungeon
 * body. The two sample functions just fill plans for BuildSaveFile or WriteSaveFile to use.
 */
#include "tools/save_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/bytes.h"
#include "tools/sample_dungeon.h"

namespace save_writer {

namespace {

// Stores the low 16 bits of v and drops the rest, which lets PutBE32 pass its whole value for the
// lower half.
void PutBE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
// High half first: 0x00C0FFEE becomes the bytes 00 C0 FF EE.
void PutBE32(uint8_t* p, uint32_t v) {
    PutBE16(p, v >> 16);
    PutBE16(p + 2, v);
}
uint16_t GetBE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The word transform of the checked blocks: word i is XORed with a key that then grows by
// n - i; the sum adds every word before and after (signed 16-bit values), from the key.
uint16_t Transform(uint8_t* block, uint16_t key, int n) {
    // With key 1 and two zero words, the words become 1 and 3, as the key grows by 2 after the
    // first, and the sum is 1 + 1 + 3 = 5.
    int32_t sum = static_cast<int16_t>(key);
    uint16_t k = key;
    for (int i = 0; i < n; ++i) {
        const int16_t w = static_cast<int16_t>(GetBE16(block + 2 * i));
        const int16_t t = static_cast<int16_t>(static_cast<uint16_t>(w) ^ k);
        PutBE16(block + 2 * i, static_cast<uint16_t>(t));
        // Clear and keyed word count alike, so a second run with the same key restores the block
        // and gives the same sum.
        sum += w + t;
        // The key wraps at 16 bits. n must be the block's full word count, since the steps run
        // from n down to 1.
        k = static_cast<uint16_t>(k + (n - i));
    }
    return static_cast<uint16_t>(sum);
}

// Header offsets that the prequel keeps two bytes earlier.
int At(const SavePlan& plan, int offset) {
    // The block keys at 312, for example, move to 310 in a prequel header.
    return plan.prequel ? offset - 2 : offset;
}

// Fills the second half in clear form, makes the first half agree with its sum, and transforms the
// second half last. The order matters because the sum is taken over the clear words.
std::vector<uint8_t> Header(const SavePlan& plan, const uint16_t sums[5]) {
    std::vector<uint8_t> h(512, 0);
    // Bytes of the second half that no field covers keep 0xBA and count in the sum like the
    // others.
    std::fill(h.begin() + 256, h.end(), 0xBA);
    h[At(plan, 300)] = plan.progressByte;
    h[At(plan, 301)] = plan.format;
    // This game's saves hold the game id and the progress words high byte first; the
    // prequel's hold them low byte first.
    auto word = [&](int offset, uint16_t v) {
        if (plan.prequel)
            WriteLE16(&h[At(plan, offset)], v);
        else
            PutBE16(&h[At(plan, offset)], v);
    };
    if (plan.prequel)
        WriteLE32(&h[At(plan, 308)], plan.gameIdentifier);
    else
        PutBE32(&h[At(plan, 308)], plan.gameIdentifier);
    for (int b = 0; b < 5; ++b) {
        // Keys and sums are big-endian in both kinds of save; just their place moves.
        PutBE16(&h[At(plan, 312) + 2 * b], plan.blockKeys[b]);
        PutBE16(&h[At(plan, 344) + 2 * b], sums[b]);
    }
    // Clears the 22 bytes between the fifth key and the first sum.
    std::fill(h.begin() + At(plan, 322), h.begin() + At(plan, 344), 0);
    word(376, plan.word376);
    word(378, plan.word378);
    uint16_t plainSum = 0;
    // Has to follow the last field write and precede Transform, which overwrites these words.
    for (int w = 128; w < 256; ++w) plainSum = static_cast<uint16_t>(plainSum + GetBE16(&h[2 * w]));
    // The key word; a keyed header fills the other words with values of its own, and the
    // other kind's key word then keys a transform that no longer matches the sum.
    const int keyWord = plan.prequel ? 10 : 29;
    if (plan.headerKey != 0) {
        // Filler runs 0x0007, 0x0108 and so on. Word 127 is left out because it is computed below.
        for (int w = 0; w < 127; ++w) PutBE16(&h[2 * w], static_cast<uint32_t>(w * 0x0101 + 7));
        // Written after the filler, which would otherwise overwrite the key.
        PutBE16(&h[2 * keyWord], plan.headerKey);
    }
    // Word 127 makes the fold of words 0-127 equal the plain sum.
    int32_t fold = 0;
    // These 31 groups cover words 0-123. The last group is handled apart because its fourth word
    // is the unknown.
    for (int g = 0; g < 31; ++g) {
        const int32_t a = static_cast<int16_t>(GetBE16(&h[8 * g]));
        const int32_t b = static_cast<int16_t>(GetBE16(&h[8 * g + 2]));
        const int32_t c = static_cast<int16_t>(GetBE16(&h[8 * g + 4]));
        const int32_t e = static_cast<int16_t>(GetBE16(&h[8 * g + 6]));
        fold = (((fold + a) ^ b) - c) ^ e;
    }
    const int32_t a = static_cast<int16_t>(GetBE16(&h[248]));
    const int32_t b = static_cast<int16_t>(GetBE16(&h[250]));
    const int32_t c = static_cast<int16_t>(GetBE16(&h[252]));
    const int32_t partial = ((fold + a) ^ b) - c;
    // The fold ends in an XOR, so it can be solved for word 127: if partial ends in 0x1234 and the
    // sum is 0x00FF, the word is 0x12CB, and folding it in gives 0x00FF.
    PutBE16(&h[254], static_cast<uint32_t>((partial ^ plainSum) & 0xFFFF));
    // The returned sum is dropped, as word 127 already carries the check of this half.
    Transform(&h[256], plan.headerKey, 128);
    return h;
}

}  // namespace

std::array<uint8_t, kChampionBytes> ChampionRecord(const ChampionPlan& c) {
    std::array<uint8_t, kChampionBytes> r{};
    // At most seven letters are copied, so byte 7 stays 0 and ends the name; the title leaves byte
    // 27 at 0 in the same way. Longer strings are cut silently.
    std::memcpy(&r[0], c.name.data(), std::min<size_t>(c.name.size(), 7));
    std::memcpy(&r[8], c.title.data(), std::min<size_t>(c.title.size(), 19));
    r[28] = c.facing;
    r[29] = c.cell;
    r[30] = 1;
    r[31] = 2;
    r[32] = 255;
    PutBE16(&r[44], 0xFFFF);
    PutBE16(&r[46], 0xFFFF);
    PutBE16(&r[48], c.flags);
    PutBE16(&r[50], c.wounds);
    PutBE16(&r[52], c.hp);
    PutBE16(&r[54], c.maxHP);
    PutBE16(&r[56], c.stamina);
    PutBE16(&r[58], c.maxStamina);
    PutBE16(&r[60], c.mana);
    PutBE16(&r[62], c.maxMana);
    // Negative values are stored in two's complement: -200 becomes 0xFF38.
    PutBE16(&r[66], static_cast<uint16_t>(c.food));
    PutBE16(&r[68], static_cast<uint16_t>(c.water));
    for (int a = 0; a < 7; ++a)
        for (int k = 0; k < 3; ++k) r[70 + 3 * a + k] = c.attributes[a][k];
    for (int s = 0; s < 20; ++s) {
        // Six bytes a skill: a word, then the four-byte experience. The twenty entries fill bytes
        // 92-211, and the slots follow at 212.
        PutBE16(&r[92 + 6 * s], c.skillWords[s]);
        PutBE32(&r[94 + 6 * s], c.experience[s]);
    }
    for (int s = 0; s < 30; ++s) PutBE16(&r[212 + 2 * s], c.slotsGiven ? c.slots[s] : 0xFFFF);
    PutBE16(&r[272], c.load);
    // The champion ID stays as memory holds it (little-endian).
    r[280] = static_cast<uint8_t>(c.championID);
    r[281] = static_cast<uint8_t>(c.championID >> 8);
    // 32x29 pixels, four planes, 16 bytes a row: all pixels in one colour.
    for (int row = 0; row < 29; ++row)
        for (int group = 0; group < 2; ++group)
            for (int plane = 0; plane < 4; ++plane) {
                // Each group is 16 pixels with one word a plane, lowest plane first. Colour 5 is
                // binary 0101, so planes 0 and 2 are all ones and planes 1 and 3 zero. The last
                // row ends at byte 799, the end of the record.
                const uint16_t bits = (c.portraitColour >> plane) & 1 ? 0xFFFF : 0;
                PutBE16(&r[336 + 16 * row + 8 * group + 2 * plane], bits);
            }
    return r;
}

std::vector<uint8_t> BuildSaveFile(const SavePlan& plan) {
    std::vector<uint8_t> dungeonFile = dungeon_writer::BuildDungeonFile(plan.dungeon);
    // The Extended Features block opens the dungeon file; the body follows it.
    std::vector<uint8_t> block;
    std::vector<uint8_t> body = dungeon_writer::BuildDungeonBody(plan.dungeon);
    if (plan.dungeon.extendedFeatures)
        block.assign(dungeonFile.begin(), dungeonFile.end() - static_cast<long>(body.size()));
    // Cuts the trailing sum only after the feature block was split off by the body's full length;
    // cutting earlier would make that block two bytes too long.
    if (!plan.bodySum && body.size() >= 2) body.resize(body.size() - 2);

    std::vector<uint8_t> globals(128, 0);
    PutBE32(&globals[0], plan.time);
    PutBE32(&globals[4], plan.randomNumber);
    PutBE16(&globals[8], 0xFFFF);
    // The count is stored as given, while the loop below copies at most four records, so plans
    // keep to four champions.
    PutBE16(&globals[10], static_cast<uint16_t>(plan.champions.size()));
    PutBE16(&globals[12], static_cast<uint16_t>(plan.partyX));
    PutBE16(&globals[14], static_cast<uint16_t>(plan.partyY));
    PutBE16(&globals[16], static_cast<uint16_t>(plan.partyFacing));
    PutBE16(&globals[18], static_cast<uint16_t>(plan.partyLevel));
    PutBE16(&globals[20], static_cast<uint16_t>(plan.leader));
    PutBE16(&globals[22], static_cast<uint16_t>(plan.caster));
    PutBE16(&globals[28], static_cast<uint16_t>(plan.timerCapacity));
    PutBE16(&globals[46], static_cast<uint16_t>(plan.activeGroupCapacity));

    // Each active group takes 16 bytes, starting with 0xFFFF. Capacities must not be negative, as
    // the cast to size_t would turn them into huge sizes.
    std::vector<uint8_t> groups(static_cast<size_t>(plan.activeGroupCapacity) * 16, 0);
    for (size_t g = 0; g < groups.size(); g += 16) PutBE16(&groups[g], 0xFFFF);
    // Four records take 3200 of the 3328 bytes; the rest, and the places of absent champions, stay
    // zero.
    std::vector<uint8_t> party(kPartyBytes, 0);
    for (size_t i = 0; i < plan.champions.size() && i < 4; ++i) {
        std::array<uint8_t, kChampionBytes> r = ChampionRecord(plan.champions[i]);
        std::copy(r.begin(), r.end(), party.begin() + static_cast<long>(i * kChampionBytes));
    }
    std::vector<uint8_t> timers(static_cast<size_t>(plan.timerCapacity) * 10, 0);
    std::vector<uint8_t> heap(static_cast<size_t>(plan.timerCapacity) * 2, 0);

    // This order decides which key and sum belong to which block, and also the order in the file.
    std::vector<uint8_t>* blocks[5] = {&globals, &groups, &party, &timers, &heap};
    uint16_t sums[5];
    for (int b = 0; b < 5; ++b)
        sums[b] = Transform(blocks[b]->data(), plan.blockKeys[b],
                            static_cast<int>(blocks[b]->size() / 2));
    // Changes the stored sum, not the block, and does so before Header runs. The header's own
    // check therefore still holds.
    if (plan.corruptBlockSum) sums[2] = static_cast<uint16_t>(sums[2] + 1);

    // With the default capacities, header to heap takes 512 + 128 + 960 + 3328 + 1000 + 200 = 6128
    // bytes.
    std::vector<uint8_t> file = block;
    std::vector<uint8_t> header = Header(plan, sums);
    file.insert(file.end(), header.begin(), header.end());
    for (std::vector<uint8_t>* b : blocks) file.insert(file.end(), b->begin(), b->end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

bool WriteSaveFile(const std::string& path, const SavePlan& plan) {
    std::vector<uint8_t> bytes = BuildSaveFile(plan);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes the file even after a short write. A failing close counts as failure too, since
    // buffered bytes may be written only then. A partial file is left in place.
    return std::fclose(f) == 0 && ok;
}

// Level, leader and caster keep the plan's defaults of 0, -1 and -1, which suits an empty party.
SavePlan SampleNewAdventurePlan() {
    SavePlan plan;
    plan.dungeon = SampleDungeonPlan();
    // Holds x in bits 0-4, y in bits 5-9 and the facing in bits 10-11: 0x0462 is x 2, y 3, facing
    // 1.
    const uint16_t start = plan.dungeon.partyStart;
    plan.partyX = static_cast<int16_t>(start & 31);
    plan.partyY = static_cast<int16_t>((start >> 5) & 31);
    plan.partyFacing = static_cast<int16_t>((start >> 10) & 3);
    plan.progressByte = 1;
    plan.format = 2;
    plan.word376 = 1;
    plan.word378 = 13;
    plan.gameIdentifier = 0;
    return plan;
}

SavePlan SampleFinishedSavePlan() {
    SavePlan plan = SampleNewAdventurePlan();
    plan.gameIdentifier = 0x00C0FFEE;
    plan.time = 123456;
    plan.leader = 0;
    const char* names[4] = {"ELJA", "TORHAM", "SYRA", "BOLDO"};
    const char* titles[4] = {"THE BRAVE", "OF THE NORTH", "WIND WALKER", "STONEFIST"};
    for (int i = 0; i < 4; ++i) {
        ChampionPlan c;
        c.name = names[i];
        c.title = titles[i];
        c.facing = static_cast<uint8_t>(plan.partyFacing);
        c.cell = static_cast<uint8_t>(i);
        // The | binds before ?:, so odd champions get 0x0410 and even ones 0x0200.
        c.flags = static_cast<uint16_t>(i % 2 ? 0x0010 | 0x0400 : 0x0200);
        c.maxHP = static_cast<uint16_t>(120 + 10 * i);
        c.hp = static_cast<uint16_t>(40 + i);
        c.maxStamina = static_cast<uint16_t>(1234 + 100 * i);
        c.stamina = 300;
        c.maxMana = static_cast<uint16_t>(20 * i);
        c.mana = 0;
        c.food = -200;
        c.water = 100;
        c.wounds = 0x21;
        for (int a = 0; a < 7; ++a) c.attributes[a] = {static_cast<uint8_t>(50 + a + i), 33, 40};
        // Gives 500, 4000, 32000 and 256000 to the four champions.
        c.experience[0] = 500u << (3 * i);
        // The index runs 1, 2, 3 and 1 again, so entry 0 set above is not overwritten.
        c.experience[1 + i % 3] = 1500;
        c.skillWords[0] = 7;
        c.slotsGiven = true;
        // Gives the same bytes as leaving slotsGiven false, but through the given slots.
        c.slots.fill(0xFFFF);
        c.load = 55;
        c.championID = static_cast<uint16_t>(i + 1);
        c.portraitColour = static_cast<uint8_t>(4 + i);
        plan.champions.push_back(c);
    }
    return plan;
}

}  // namespace save_writer
