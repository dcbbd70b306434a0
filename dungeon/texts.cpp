/*
 * Turns packed dungeon texts into strings and keeps short texts under numbers in the keyed store.
 * DecodeText tests a record's visible bit and takes its text number, DecodeTextNumber finds the
 * word offset, DecodeWords unpacks the codes, and ExpandTextSubstitutions rewrites the result in
 * place with champion names and keyed texts. Mode 0 selects the wall form along the whole path,
 * any other mode the message form. The tables in `d` and TextOffsetCount must be filled first;
 * until then a text decodes as empty.
 */
#include "dungeon/texts.h"

#include <cstring>

#include "dungeon/keyed_store.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

int32_t TextOffsetCount = 0;
// While an entry is still zero, its escape expands to nothing.
uint8_t TextEscapeTables[kTextEscapeTablesSize] = {};
bool TextTooLongReported = false;

// The counts go to zero with the pointers, so that DecodeTextNumber's range test rejects every
// number afterwards and yields an empty text.
void FreeTextTables() {
    FreeAndClear(d.TextWords);
    FreeAndClear(d.TextOffsets);
    d.TextWordCount = 0;
    TextOffsetCount = 0;
}

// Shows the box once; later calls stay silent while the flag is set, so a text with many
// characters too many does not raise a box for each.
void ReportTextTooLong() {
    if (TextTooLongReported) return;
    TextTooLongReported = true;
    ShowMessageBox("Text Too Long", "Sorry", MB_FLAG_OK);
}

int32_t MeasurePackedText(const uint8_t* firstWord, int32_t limit) {
    for (int32_t i = 0; i < limit; ++i) {
        uint16_t w = ReadBE16(firstWord + 2 * i);
        // The three codes sit in bits 14-10, 9-5 and 4-0; bit 15 is not used. Word 0x0443 holds
        // the codes 1, 2 and 3, which a message shows as BCD.
        if (((w >> 10) & 31) == kTextCodeEnd || ((w >> 5) & 31) == kTextCodeEnd ||
            (w & 31) == kTextCodeEnd)
            return i + 1;
    }
    return limit < 0 ? 0 : limit;
}

// The words of d.TextWords as the bytes they were read as (each word big-endian).
static const uint8_t* TextWordBytes() {
    return reinterpret_cast<const uint8_t*>(d.TextWords);
}

// Entries are found by multiplying the code by the entry size: long escape 3 in a message starts
// at 256 + 8 * 3 = 280. The string may fill its entry without a zero, so callers must use `length`
// and not look for a terminator.
static const char* EscapeString(uint8_t escape, uint8_t code, bool wall, int* length) {
    const uint8_t* entry;
    int capacity;
    if (escape == kTextCodeShortEscape) {
        entry = TextEscapeTables + kShortEscapeTableOffset + 2 * code;
        capacity = 2;
    } else {
        entry = TextEscapeTables + (wall ? kWallEscapeTableOffset : kMessageEscapeTableOffset) +
                8 * code;
        capacity = 8;
    }
    int n = 0;
    while (n < capacity && entry[n] != 0) ++n;
    *length = n;
    return reinterpret_cast<const char*>(entry);
}

// Decodes the packed words from word `offset` on. `size` is at least 5.
static void DecodeWords(char* out, int32_t offset, uint16_t mode, int size) {
    const bool wall = mode == 0;
    const bool scroll = !wall && (mode & 0x7FFF) == kDecodeScrollMessage;
    const char separator = wall ? static_cast<char>(kWallLineBreak) : scroll ? ' ' : '\n';
    // Text stops at size - 4, which leaves room for the end mark written after the loop whatever
    // was dropped before it.
    const int limit = size - 4;
    int len = 0;
    if (scroll) out[len++] = '\n';
    uint8_t pending = 0;
    int separators = 0;
    bool done = false;
    for (int32_t wi = offset; !done && wi >= 0 && wi < d.TextWordCount; ++wi) {
        uint16_t word = ReadBE16(TextWordBytes() + 2 * wi);
        for (int f = 0; f < 3 && !done; ++f) {
            uint8_t code = (word >> (10 - 5 * f)) & 31;
            // The code after an escape is a table index whatever its value, so 31 here does not
            // end the text. `pending` outlives the word loop's turn, since an escape may be the
            // last code of one word and its index the first of the next.
            if (pending) {
                int n = 0;
                const char* s = EscapeString(pending, code, wall, &n);
                if (len + n >= limit) {
                    ReportTextTooLong();
                } else {
                    std::memcpy(out + len, s, n);
                    len += n;
                }
                pending = 0;
                separators = 0;
                continue;
            }
            if (code == kTextCodeSeparator) {
                ++separators;
                // In a scroll one separator is a blank and two in a row are a line break: the
                // second turns the blank just written into '\n' and adds nothing. A third in a row
                // writes a blank again.
                if (scroll && separators == 2) {
                    out[len - 1] = '\n';
                    continue;
                }
                if (len + 1 > limit) {
                    // A separator past the end cannot be cut like a character: the text
                    // would run on unseen. The program ends, as the box says.
                    ShowMessageBox("Text Too Long", "Sorry", MB_FLAG_OK);
                    PlatformPostQuit(0);
                    done = true;
                    continue;
                }
                out[len++] = separator;
                continue;
            }
            separators = 0;
            if (code <= kTextCodeFullStop) {
                char c;
                // The wall form keeps codes 0 to 27 as they are, because they are already glyph
                // numbers.
                if (wall)
                    c = static_cast<char>(code);
                else if (code == kTextCodeSpace)
                    c = ' ';
                else if (code == kTextCodeFullStop)
                    c = '.';
                else
                    c = static_cast<char>('A' + code);
                if (len + 1 > limit) {
                    ReportTextTooLong();
                } else {
                    out[len++] = c;
                }
            } else if (code == kTextCodeShortEscape || code == kTextCodeLongEscape) {
                pending = code;
            } else {
                done = true;  // end code
            }
        }
    }
    out[len] = wall ? static_cast<char>(kWallTextEnd) : 0;
}

// A buffer under 5 bytes has no room for text beside DecodeWords' margin, so it gets the end mark
// alone and 0 is returned; with no buffer at all the answer is -1. The wall form needs mode to be
// exactly 0: kDecodeEvenInvisible by itself already selects the message form.
int DecodeTextNumber(char* out, int32_t textNumber, uint16_t mode, int size) {
    const bool wall = mode == 0;
    if (size < 5) {
        if (size > 0) out[0] = wall ? static_cast<char>(kWallTextEnd) : 0;
        return size > 0 ? 0 : -1;
    }
    if (textNumber >= 0 && textNumber < TextOffsetCount && d.TextOffsets && d.TextWords) {
        DecodeWords(out, d.TextOffsets[textNumber], mode, size);
    } else {
        int len = 0;
        if (!wall && (mode & 0x7FFF) == kDecodeScrollMessage) out[len++] = '\n';
        out[len] = wall ? static_cast<char>(kWallTextEnd) : 0;
    }
    return ExpandTextSubstitutions(out, size, wall) ? 0 : -1;
}

// Bit 0 of the record's second word marks the text visible, and the bits from 3 up are the text
// number: 0x0029 is visible text 5. An invisible text gives an empty string and counts as success,
// unless the mode asks for it anyway.
int DecodeText(char* out, const uint8_t* record, uint16_t mode, int size) {
    const bool wall = mode == 0;
    uint16_t word1 = ReadLE16(record + 2);
    if (!(word1 & 1) && !(mode & kDecodeEvenInvisible)) {
        if (size <= 0) return -1;
        out[0] = wall ? static_cast<char>(kWallTextEnd) : 0;
        return ExpandTextSubstitutions(out, size, wall) ? 0 : -1;
    }
    return DecodeTextNumber(out, word1 >> 3, mode, size);
}

// The wall-font glyph of a character of a name or keyed text.
static char WallGlyphOf(char c) {
    if (c == ' ') return static_cast<char>(kTextCodeSpace);
    if (c == '.') return static_cast<char>(kTextCodeFullStop);
    return static_cast<char>(c - 'A');
}

// The name of champion `which` (0-3, or -1 for the party's leader), at most 8 characters.
static bool ChampionNameForText(int which, char name[9]) {
    // LeaderIndex may itself be negative, so the range test has to follow this replacement.
    if (which < 0) which = d.LeaderIndex;
    if (which < 0 || which >= d.ChampionCount || which > 3) return false;
    std::memcpy(name, ChampionAt(which)->name, 8);
    // A name of 8 characters fills its field without a zero, hence the ninth byte.
    name[8] = 0;
    return true;
}

// Length of a decoded text up to its end mark (at most size - 1 characters).
static int DecodedLength(const char* text, int size, bool wall) {
    const char end = wall ? static_cast<char>(kWallTextEnd) : 0;
    int n = 0;
    while (n < size - 1 && text[n] != end) ++n;
    return n;
}

// Handles two escapes between full stops: Q with one letter for a champion's name, R with four
// letters for a keyed text. The work is done in a scratch buffer because a replacement may be
// longer than its escape. Inserted text is not scanned again. When a name or keyed text is not
// found, the text is cut at that escape and false is returned.
bool ExpandTextSubstitutions(char* text, int size, bool wall) {
    if (size <= 0) return true;
    const int length = DecodedLength(text, size, wall);
    // The shortest escape, such as .Q.A, takes four characters.
    if (length < 4) return true;
    const char delimiter = wall ? static_cast<char>(kTextCodeFullStop) : '.';
    const char letterBase = wall ? 0 : 'A';
    // Brings both forms to the same scale, since wall glyphs already count from 0 and message
    // letters from 'A'.
    auto letter = [&](char c) { return static_cast<char>(c - letterBase); };  // 0 = 'A'
    auto isEscape = [&](int i, char kind) {
        return i + 2 < length && text[i] == delimiter && letter(text[i + 1]) == kind - 'A' &&
               text[i + 2] == delimiter;
    };
    bool any = false;
    for (int i = 0; i < length && !any; ++i) {
        if (wall)
            any = isEscape(i, 'Q') && i + 3 < length;
        else
            any = isEscape(i, 'Q') || isEscape(i, 'R');
    }
    if (!any) return true;

    char* scratch = static_cast<char*>(AllocOrDie(static_cast<size_t>(size) + 10, 8));
    int out = 0;
    bool ok = true;
    auto put = [&](char c) {
        // Characters past size - 1 are dropped without a report, so the end mark still fits when
        // the scratch is copied back.
        if (out < size - 1) scratch[out++] = c;
    };
    auto putText = [&](const char* s, int n) {
        for (int k = 0; k < n; ++k) put(wall ? WallGlyphOf(s[k]) : s[k]);
    };
    int i = 0;
    while (i < length && ok) {
        if (i + 3 < length && isEscape(i, 'Q')) {
            char l = letter(text[i + 3]);
            if (l >= 0 && l <= 'K' - 'A') {
                // A is the leader and B to E are champions 0 to 3. F to K are removed and leave
                // nothing; letters past K are no escape and are copied as they stand.
                if (l <= 'E' - 'A') {
                    char name[9] = {};
                    int which = l == 0 ? -1 : l - 1;
                    if (!ChampionNameForText(which, name)) {
                        ok = false;
                        break;
                    }
                    name[8] = 0;
                    putText(name, static_cast<int>(std::strlen(name)));
                }
                i += 4;
                continue;
            }
        }
        // The four letters A to P are hexadecimal digits 0 to 15, highest first: .R.AABC gives 0,
        // 0, 1, 2, which is keyed text 0x0012 = 18. With any other letter the escape is copied
        // unchanged.
        if (i + 6 < length && isEscape(i, 'R')) {
            uint32_t n = 0;
            bool digits = true;
            for (int k = 3; k < 7; ++k) {
                char l = letter(text[i + k]);
                if (l < 0 || l > 15) digits = false;
                n = n * 16 + static_cast<uint32_t>(l);
            }
            if (digits) {
                const char* characters = nullptr;
                int n2 = FindKeyedText(n, &characters);
                if (n2 < 0) {
                    ok = false;
                    break;
                }
                putText(characters, n2);
                i += 7;
                continue;
            }
        }
        put(text[i]);
        ++i;
    }
    scratch[out] = wall ? static_cast<char>(kWallTextEnd) : 0;
    std::memcpy(text, scratch, static_cast<size_t>(out) + 1);
    FreeMemory(scratch);
    return ok;
}

// Cuts the text at kKeyedTextMaxLength characters. Only the low 16 bits of n enter the key, so 5
// and 0x10005 name the same text.
void StoreKeyedText(const char* text, uint32_t n) {
    int k = 0;
    while (k < kKeyedTextMaxLength && text[k] != 0) ++k;
    uint8_t bytes[kKeyedTextMaxLength + 4] = {};
    std::memcpy(bytes, text, static_cast<size_t>(k));  // the rest stays zero
    // Rounds up so that at least one zero byte follows the text: 3 characters take 1 word, 4 take
    // 2, and 99 take 25, which just fills `words`.
    const int count = (k + 4) / 4;
    uint32_t words[(kKeyedTextMaxLength + 4) / 4];
    for (int i = 0; i < count; ++i) words[i] = ReadLE32(bytes + 4 * i);
    PutKeyedRecord(kKeyedTextFamily + (n & 0xFFFF), words, count);
}

// The pointer handed back leads into the record that FindKeyedRecord found; no copy is made here.
// The length ends at the first zero, the record's end or the maximum, whichever comes first.
int FindKeyedText(uint32_t n, const char** characters) {
    uint8_t* data = nullptr;
    int words = FindKeyedRecord(kKeyedTextFamily + (n & 0xFFFF), &data);
    if (words < 0 || !data) return -1;
    const char* bytes = reinterpret_cast<const char*>(data);
    int length = 0;
    while (length < 4 * words && length < kKeyedTextMaxLength && bytes[length] != 0) ++length;
    *characters = bytes;
    return length;
}
