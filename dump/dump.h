// The database dump of the play-or-dump menu and the text helpers other parts borrow.
#pragma once

#include <cstdint>

constexpr char kAsciiDumpFileName[] = "ASCIIDUMP.TXT";

// The "ASCII DUMP" choice: refuses for a scrambled dungeon, otherwise writes the database,
// the game's tables and the timer queue to ASCIIDUMP.TXT. Returns when done.
void AsciiDump();
// The box shown instead of a dump (or the list of important items) for a scrambled dungeon.
void RefuseEncryptedDungeon();
// Writes "%02d(%02d,%02d)" into buffer (at least 16 bytes).
void FormatLevelPosition(char* buffer, int level, int x, int y);

// The writer of the dump file itself (built with the dump's printers).
void WriteAsciiDump();
