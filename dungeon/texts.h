// Dungeon texts: packed 5-bit codes, three to a big-endian 16-bit word, reached through text
// records (type 2). Decoding gives the wall form (wall-font glyph numbers, 0x80 line break,
// 0x81 end) or the message form (characters, '\n', zero end), with escapes that pull strings
// from tables and substitutions of champion names and keyed texts.
#pragma once

#include <cstdint>

// Codes of the packed form.
constexpr uint8_t kTextCodeSpace = 26;
constexpr uint8_t kTextCodeFullStop = 27;
constexpr uint8_t kTextCodeSeparator = 28;
constexpr uint8_t kTextCodeShortEscape = 29;
constexpr uint8_t kTextCodeLongEscape = 30;
constexpr uint8_t kTextCodeEnd = 31;
constexpr uint8_t kWallLineBreak = 0x80;
constexpr uint8_t kWallTextEnd = 0x81;
constexpr uint16_t kDecodeEvenInvisible = 0x8000;  // mode bit 15
constexpr uint16_t kDecodeScrollMessage = 1;       // (mode & 0x7FFF) = 1

// The text tables are fields of `d`, built by the dungeon reader: d.TextWords (the words of all
// texts, each big-endian), d.TextOffsets (one word offset per text) and d.TextWordCount.
// TextOffsetCount is the number of offsets the table holds, so that a text number read from a
// record is checked before it is used.
extern int32_t TextOffsetCount;
void FreeTextTables();

// The escape tables, copied from graphics item 559 by LoadGameTables: 32 x 8 bytes for wall
// texts, 32 x 8 bytes for messages, 32 x 2 bytes shared. Each entry is a zero-terminated string
// (one that fills its entry ends there).
constexpr int kTextEscapeTablesSize = 32 * 8 * 2 + 32 * 2;
constexpr int kWallEscapeTableOffset = 0;
constexpr int kMessageEscapeTableOffset = 32 * 8;
constexpr int kShortEscapeTableOffset = 32 * 8 * 2;
extern uint8_t TextEscapeTables[kTextEscapeTablesSize];

// Decodes `record` (a 4-byte text record) into `out` of `size` bytes; 0 on success, -1 when a
// substitution failed. Texts that lie outside the tables decode as empty texts.
int DecodeText(char* out, const uint8_t* record, uint16_t mode, int size);
// Decodes the packed words of text number n (no record involved), for tests and tools.
int DecodeTextNumber(char* out, int32_t textNumber, uint16_t mode, int size);
bool ExpandTextSubstitutions(char* text, int size, bool wall);
// Number of words up to and including the first that holds the end code, counting at most
// `limit` words (the whole limit when none holds it).
int32_t MeasurePackedText(const uint8_t* firstWord, int32_t limit);
void ReportTextTooLong();
extern bool TextTooLongReported;

constexpr uint32_t kKeyedTextFamily = 0x0A000000;
constexpr int kKeyedTextMaxLength = 99;
void StoreKeyedText(const char* text, uint32_t n);
// The keyed text n: its characters (not terminated) and their number, or -1 when absent.
int FindKeyedText(uint32_t n, const char** characters);
