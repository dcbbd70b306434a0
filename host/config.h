// Configuration: the command line, config.txt, the key-mapping table and the option state.
// (Contract shared by the dispatcher, the shell and presentation; the config module owns it.)
#pragma once

#include <cstdint>

enum KeyMappingKind : int32_t { KM_KEY = 1, KM_SCAN = 2, KM_MSCAN_LEFT = 3, KM_MSCAN_RIGHT = 4 };

struct KeyMapping {
    int32_t code;
    int32_t result;
    int32_t context;
    int32_t kind;
};

void ParseCommandLine(int argc, const char* const* argv);
bool ApplyCommandLineOption(const char* name, const char* value);
void ReadConfigFile();
void AddKeyMapping(int32_t code, int32_t result, int32_t context, int32_t kind);
int32_t FindKeyMapping(int32_t code, int32_t context, int32_t kind);
void ClearKeyMappings();
void SetRecordPlaybackAllowed(bool allowed);

// Option state.
extern char DungeonFileName[80];   // "dungeon.dat"
extern char PlaybackFileName[80];  // "Playfile.log"
extern int32_t RepeatOption;
extern int32_t PlayOption;
extern int32_t RecordOption;
extern int32_t NoRecordOption;
extern int32_t DirectXOption;
extern int32_t ExtraTicks;       // 1 at start
extern int32_t DisplayScale;     // 1..4
extern int32_t RecordPlaybackAllowed;
