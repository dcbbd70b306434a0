// The database dump's entry from the play-or-dump menu, its refusal box for scrambled
// dungeons and the level-position text.
#include "dump/dump.h"

#include <cstdio>

#include "dungeon/switches.h"
#include "runtime/diagnostics.h"

void RefuseEncryptedDungeon() {
    ShowMessageBox("This function is disabled\nfor encrypted dungeons.", "Sorry", MB_FLAG_OK);
}

void AsciiDump() {
    if (ScrambledGame) {
        RefuseEncryptedDungeon();
        return;
    }
    WriteAsciiDump();
}

void FormatLevelPosition(char* buffer, int level, int x, int y) {
    std::snprintf(buffer, 16, "%02d(%02d,%02d)", level & 0xFF, x & 0xFF, y & 0xFF);
}
