// The table sections of the database dump.
#include "dump/dump_tables.h"

#include <vector>

#include "dump/dump_printers.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "render/view_tables.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

namespace {

// Formats the dump's reference tables as text on the stream each function is given. The table
// functions loop over fixed-size entries of the game tables and pick fields out by byte offset,
// several handing each entry to a single-entry printer that can also be called alone. The sections
// do not depend on each other, so their order is the caller's choice. The timer queue is sorted
// for printing on a private copy, which leaves the game's own heap as it was.
struct ObjectCategory {
    int first;
    const char* format;
};
// Sorted by `first`, which PrintObjectTable relies on: a category ends where the next begins, so
// potions are 2-22 and weapons 23-68. Each format takes the same four arguments in the same order:
// index, number within the category, object type, name.
const ObjectCategory kObjectCategories[6] = {
    {0, "Object Index %3d = Scroll   Type %3d  Object Type = %3d = %s\n"},
    {1, "Object Index %3d = Chest    Type %3d  Object Type = %3d = %s\n"},
    {2, "Object Index %3d = Potion   Type %3d  Object Type = %3d = %s\n"},
    {23, "Object Index %3d = Weapon   Type %3d  Object Type = %3d = %s\n"},
    {69, "Object Index %3d = Clothing Type %3d  Object Type = %3d = %s\n"},
    {127, "Object Index %3d = Misc     Type %3d  Object Type = %3d = %s\n"},
};

// Printed verbatim, so the columns must stay in the order of the heading in
// PrintChampionStatTable: the first line reads as hp 125, sta 94, man 46. Each string brings its
// own newline.
const char* const kChampionStatLines[22] = {
    "TOADROT  125  94  46  48  58  32  31  54 54\n",
    "ALGOR    150 125  40  64  41  34  46  52 58\n",
    "DEMA     160 137  32  68  34  30  56  38 64\n",
    "VEN      103  85  75  46  30  62  59  39 61\n",
    "MANTIA   100 111  86  44  64  68  44  61 30\n",
    "GNATU    102 130  75  30  68  53  41  55 38\n",
    "SLOGAR   125 132  35  72  64  37  36  53 31\n",
    "STING    150 135  34  69  62  34  48  64 31\n",
    "PETAL    123 125  88  33  66  61  62  64 34\n",
    "BUZZZZZ  140  81  90  31  69  60  62  65 38\n",
    "TULA     120  72  68  39  62  56  49  56 55\n",
    "ITZA     150 122  81  58  51  54  54  48 46\n",
    "LANA     160 122  60  57  63  47  64  44 48\n",
    "TUNDA    175 152  52  64  58  43  64  47 51\n",
    "SKELAR   215 135  24  68  60  38  30  61 59\n",
    "DETH     192 122  38  56  65  33  31  58 56\n",
    "NECRO    188  82  64  38  52  62  32  64 60\n",
    "PLAGUE   205  75  80  32  33  66  34  64 64\n",
    "LETA     115 115  70  32  30  76  54  30 30\n",
    "AROC     135 100  75  54  39  44  34  44 35\n",
    "AIRWING  135 100  75  64  54  40  49  30 30\n",
    "TALON    120 101  42  35  58  36  30  37 30\n",
};

// Removes the root of a heap of timer indices ordered by TimerPrecedes.
void PopTimerHeap(std::vector<int16_t>& heap) {
    // The heap must not be empty. The last index takes the root's place and then sinks; with one
    // element it is copied onto itself and popped, and the loop ends at once.
    heap[0] = heap.back();
    heap.pop_back();
    size_t i = 0;
    const size_t n = heap.size();
    for (;;) {
        size_t l = 2 * i + 1, r = l + 1, best = i;
        // The size test comes first so that a missing child is not read. The right child is
        // compared with the winner so far, so `best` ends as the earliest of parent and children.
        if (l < n && TimerPrecedes(TimerEntryAddress(heap[l]), TimerEntryAddress(heap[best])))
            best = l;
        if (r < n && TimerPrecedes(TimerEntryAddress(heap[r]), TimerEntryAddress(heap[best])))
            best = r;
        if (best == i) break;
        std::swap(heap[i], heap[best]);
        i = best;
    }
}

}  // namespace

// `mask` is only text: the caller tests the bit itself, so the string and the tested constant must
// be changed together. Three blanks stand in for "Not" to keep the names aligned.
void PrintAttributeBit(FILE* file, const char* mask, const char* name, bool set) {
    std::fprintf(file, "           %s = %s %s\n", mask, set ? "   " : "Not", name);
}

// Reads bytes 0 to 25 of the descriptor, so `m` must point at no fewer than 26. `type` serves the
// heading only; byte 0 is printed from the data and is not compared with it.
void PrintMonsterDescriptor(FILE* file, int type, const uint8_t* m) {
    std::fprintf(file, "\nMonster %d  %s\n", type, GetMonsterTypeName(type));
    std::fprintf(file, "  byte 0 = 0x%02x Monster Type\n", m[0]);
    std::fprintf(file, "  byte 1 = 0x%02x Sound Ordinal\n", m[1]);
    uint16_t w = ReadLE16(m + 2);
    std::fprintf(file, "  word 2 = 0x%04x\n", w);
    std::fprintf(file, "           bits 0-1 = %d = Horizontal Size\n", w & 3);
    PrintAttributeBit(file, "0x0004", "Sees All Directions", w & 0x0004);
    PrintAttributeBit(file, "0x0008", "Blocked?", w & 0x0008);
    PrintAttributeBit(file, "0x0010", "????", w & 0x0010);
    PrintAttributeBit(file, "0x0020", "Levitating", w & 0x0020);
    PrintAttributeBit(file, "0x0040", "nonMaterial", w & 0x0040);
    // The two size fields share the word with the flags: 0x0181 gives horizontal size 1 (bits 0-1)
    // and vertical size 3 (bits 7-8).
    std::fprintf(file, "           bits 7-8 = %d = Vertical Size\n", (w >> 7) & 3);
    PrintAttributeBit(file, "0x0200", "Object Dropper", w & 0x0200);
    PrintAttributeBit(file, "0x0400", "AbsorbsDaggersEtc", w & 0x0400);
    PrintAttributeBit(file, "0x0800", "Sees invisible", w & 0x0800);
    PrintAttributeBit(file, "0x1000", "Sees in dark", w & 0x1000);
    PrintAttributeBit(file, "0x2000", "Invincible", w & 0x2000);
    std::fprintf(file, "  word 4 = 0x%04x\n", ReadLE16(m + 4));
    std::fprintf(file, "  bytes 6 and 7 = 0x%02x 0x%02x\n", m[6], m[7]);
    for (int i = 0; i < 6; ++i) std::fprintf(file, "   byte8[%d] = 0x%02x\n", i, m[8 + i]);
    uint16_t v = ReadLE16(m + 14);
    std::fprintf(file, "  word 14 = 0x%04x \n", v);
    // Two nibbles of the word are decoded: 0x0A05 gives a smelling distance of 10 and a sight
    // distance of 5. The other two show only in the hex value above.
    std::fprintf(file, "    smellingDistance=%02d \n", (v >> 8) & 15);
    std::fprintf(file, "    sightDistance=%02d \n", v & 15);
    uint16_t w16 = ReadLE16(m + 16);
    std::fprintf(file, "  word 16 = 0x%04x", w16);
    std::fprintf(file, " bravery = %d\n", (w16 >> 4) & 15);
    std::fprintf(file, "  word 18 = 0x%04x\n", ReadLE16(m + 18));
    std::fprintf(file, "  word 20 = 0x%04x\n", ReadLE16(m + 20));
    for (int i = 0; i < 4; ++i) std::fprintf(file, "   byte22[%d] = 0x%02x\n", i, m[22 + i]);
}

void PrintMonsterDescriptors(FILE* file) {
    for (int t = 0; t < kMonsterDescriptorCount; ++t)
        PrintMonsterDescriptor(file, t,
                               DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * t);
}

void PrintAttackTable(FILE* file) {
    // The table is stored by column, not by attack: the seven values of attack n lie 44 bytes
    // apart. Attack 5 has its time at t[5], its skill number at t[49] and its probability at
    // t[269].
    const uint8_t* t = d.Item560 + kItem560AttackTypeTable;
    std::fprintf(file, "\n\n");
    std::fprintf(file,
                 "Attack  Attack      Time   Skill  Defense    Energy  Strength  Damage Prob-\n");
    std::fprintf(file,
                 "Type    Name               Number                    Required         ability\n");
    for (int n = 0; n < kAttackTypeCount; ++n) {
        std::fprintf(
            file,
            " %02d     %-11s   %02d     %02d     0x%02x      0x%02x      %02d       0x%02x  "
            "0x%02x\n",
            n, GetListString(n), t[n], t[44 + n], t[88 + n], t[132 + n], t[176 + n], t[220 + n],
            t[264 + n]);
        // A blank line follows attacks 4, 9, 14 and so on, which makes groups of five.
        if (n % 5 == 4) std::fprintf(file, "\n");
    }
}

// `index` counts through the whole object table and finds the 6-byte entry, whose first word is
// the object type. `kind` is the number within the category, and `category` (0 to 5) selects the
// format.
void PrintObjectIndexLine(FILE* file, int index, int kind, int category) {
    int objectType = ReadLE16(DatabaseGameTables.objectInfo + 6 * index);
    std::fprintf(file, kObjectCategories[category].format, index, kind, objectType,
                 DumpObjectTypeName(objectType));
}

void PrintObjectTable(FILE* file) {
    std::fprintf(file, "\n\nObject table\n");
    // Carried from one index to the next: the indices only rise, so the category never has to step
    // back. It stops at 5, the last row, which has no successor to compare with.
    int category = 0;
    for (int index = 0; index < kObjectInfoEntries; ++index) {
        while (category < 5 && index >= kObjectCategories[category + 1].first) ++category;
        // Index 25 has reached category 3, which starts at 23, so it prints as weapon type 2.
        PrintObjectIndexLine(file, index, index - kObjectCategories[category].first, category);
    }
}

void PrintClothingTable(FILE* file) {
    std::fprintf(file, "\n\nClothing\n");
    std::fprintf(file, " type    weight   Byte1  Byte2\n");
    for (int i = 0; i < kClothingEntryCount; ++i) {
        // Entries are 4 bytes apart, but only the first three bytes are printed.
        const uint8_t* e = d.Item559 + kItem559ClothingTable + 4 * i;
        std::fprintf(file, "%3d      %3d      0x%02x   0x%02x\n", i, e[0], e[1], e[2]);
    }
}

void PrintWeaponTable(FILE* file) {
    std::fprintf(file, "\n\nWeapons\n");
    std::fprintf(file, " type, weight, Byte1 Byte2 Byte3 Word4\n");
    for (int i = 0; i < kWeaponEntryCount; ++i) {
        // A weapon entry is 6 bytes: four single bytes, then a little-endian word at offset 4.
        const uint8_t* e = d.Item559 + kItem559WeaponTable + 6 * i;
        std::fprintf(file, " %3d     %3d   0x%02x  0x%02x  0x%02x  0x%04x\n", i, e[0], e[1], e[2],
                     e[3], ReadLE16(e + 4));
    }
}

void PrintLevelInfo(FILE* file, int level, const uint8_t* descriptor) {
    // Without a descriptor the level keeps just the heading its caller has printed.
    if (descriptor == nullptr) return;
    uint16_t size = ReadLE16(descriptor + 8);
    // Both dimensions are stored less one in 5 bits, so they range from 1 to 32. A size word of
    // 0x7FC0 gives width 32 and height 16.
    int width = ((size >> 6) & 31) + 1;
    int height = ((size >> 11) & 31) + 1;
    std::fprintf(file, "  Width = %d, Height = %d\n", width, height);
    std::fprintf(file, "  Experience Multiplier = %d\n", descriptor[13] >> 4);
    std::fprintf(file, "  Monsters allowed = ");
    // The list of allowed creature types starts at the byte after the level's last square, hence
    // last[1 + i] below. Its length is the high nibble of descriptor byte 12, so at most 15.
    const uint8_t* last = GetSquareAddress(level, width - 1, height - 1);
    int count = descriptor[12] >> 4;
    if (last != nullptr)
        for (int i = 0; i < count; ++i) std::fprintf(file, "<%s>", GetMonsterTypeName(last[1 + i]));
    std::fprintf(file, "\n");
}

void PrintLevelInformation(FILE* file) {
    std::fprintf(file, "\n\nLevel information\n");
    int levels = NumberOfLevels();
    for (int level = 0; level < levels; ++level) {
        std::fprintf(file, "Level %d\n", level);
        PrintLevelInfo(file, level, LevelDescriptorOf(level));
    }
    std::fprintf(file, "\n\n");
}

void PrintChampionStatTable(FILE* file) {
    std::fprintf(file, " name    hp  sta  man str dex wis vit am af\n");
    for (const char* line : kChampionStatLines) std::fprintf(file, "%s", line);
}

// Prints level (byte 3), x and y (bytes 6 and 7), time and function (byte 4), matching the heading
// in PrintTimerQueue. `index` must already be a valid entry number, since it is not tested here.
void PrintTimerEntry(FILE* file, int index) {
    const uint8_t* e = TimerEntryAddress(index);
    std::fprintf(file, "%2d", e[3]);
    std::fprintf(file, " %6d %4d", e[6], e[7]);
    std::fprintf(file, " %7d", static_cast<int>(TimerTime(e)));
    std::fprintf(file, " %3d", e[4]);
    std::fprintf(file, "\n");
}

void PrintTimerQueue(FILE* file) {
    std::vector<int16_t> heap;
    // If either table is absent the copy stays empty, and the section prints its headings with a
    // count of 0.
    if (d.timerEntries != nullptr && d.timerHeap != nullptr) {
        for (int i = 0; i < d.timerCount; ++i)
            if (d.timerHeap[i] >= 0 && d.timerHeap[i] < d.timerCapacity)
                heap.push_back(d.timerHeap[i]);
    }
    // The count is that of the indices copied, which is lower than d.timerCount when some were out
    // of range.
    std::fprintf(file, "\n\nActive Timer Entries - Current time is %d - Number of entries = %d\n\n",
                 static_cast<int>(d.Time), static_cast<int>(heap.size()));
    std::fprintf(file, "level  x    y     time  function\n");
    // The root is the entry that TimerPrecedes puts first, so printing and popping it in turn
    // lists the timers in that order.
    while (!heap.empty()) {
        PrintTimerEntry(file, heap[0]);
        PopTimerHeap(heap);
    }
}

// `words` must hold 16 colours in native byte order, each with red, green and blue in the low
// three bits of successive nibbles: 0x0735 prints as 7 3 5. The special colours come from
// d.Item558, not from `words`, so they repeat unchanged under every palette.
void PrintPalette(FILE* file, const uint16_t* words, const char* name) {
    std::fprintf(file, "\nPalette name = '%s'\n", name);
    std::fprintf(file, "            R  G  B\n");
    for (int c = 0; c < 16; ++c) {
        uint16_t w = words[c];
        std::fprintf(file, "Color %2d  %3d%3d%3d\n", c, (w >> 8) & 7, (w >> 4) & 7, w & 7);
    }
    std::fprintf(file, "Special Colors (for monsters on different levels)\n");
    std::fprintf(file,
                 " Color   R  G  B     R  G  B     R  G  B     R  G  B     R  G  B     R  G  "
                 "B\n");
    for (int row = 0; row < kSpecialColourRows; ++row) {
        const uint8_t* r = d.Item558 + kViewSpecialColours + kViewSpecialColourBytes * row;
        std::fprintf(file, " %2d ", row);
        for (int k = 0; k < 6; ++k) {
            // These words are big-endian, unlike the viewport palettes. Six of them fill bytes 0
            // to 11 of the row, and bytes 12 and 13 are printed as plain numbers.
            uint16_t w = ReadBE16(r + 2 * k);
            std::fprintf(file, " / %3d", (w >> 8) & 7);
            std::fprintf(file, "%3d", (w >> 4) & 7);
            std::fprintf(file, "%3d", w & 7);
        }
        std::fprintf(file, "     %3d %3d", r[12], r[13]);
        std::fprintf(file, "\n");
    }
}

void PrintPalettes(FILE* file) {
    // The main palette is already an array of words and goes straight through. The viewport
    // palettes are bytes, 32 to a palette, and are decoded first: colour 3 of palette 2 is at 64 +
    // 6 = 70 bytes into the table.
    PrintPalette(file, d.MainPalette, "Palette11978");
    for (int p = 0; p < 6; ++p) {
        uint16_t words[16];
        for (int c = 0; c < 16; ++c)
            words[c] = ReadLE16(d.Item562 + kItem562ViewPalettes + 32 * p + 2 * c);
        char name[40];
        std::snprintf(name, sizeof name, "viewport palette number %d", p);
        PrintPalette(file, words, name);
    }
}
