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
int ParseSmartDiscardLine(const char* line);

// Token readers shared with the screen-region lines of config.txt.
const char* NextConfigToken(const char* line, int* position);
int32_t ReadHexToken(const char* line, int* position);
bool ReadNumberInRange(const char* line, int* position, int32_t* out, int32_t min, int32_t max);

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
