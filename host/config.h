// Configuration: the command line, config.txt, the key-mapping table and the option state.
// (Contract shared by the dispatcher, the shell and presentation; the config module owns it.)
#pragma once

#include <cstdint>

#include "runtime/options.h"

enum KeyMappingKind : int32_t { KM_KEY = 1, KM_SCAN = 2, KM_MSCAN_LEFT = 3, KM_MSCAN_RIGHT = 4 };

struct KeyMapping {
    int32_t code;
    int32_t result;
    int32_t context;
    int32_t kind;
};

// The program's own arguments: argv[0] is the program and is skipped; every further argument
// is one option, NAME=value or NAME (the name upper-cased; a value that starts with a double
// quote ends at the next one). Also sets the program folder of the folder search.
void ParseCommandLine(int argc, const char* const* argv);
// One whole command line as a single text, first token (the program) skipped; options are
// separated by spaces and a value with spaces in it is quoted.
void ParseCommandLineText(const char* commandLine);
bool ApplyCommandLineOption(const char* name, const char* value);

void ReadConfigFile();
// One line of config.txt (a piece of at most 499 characters); false for a bad line.
bool ParseConfigLine(const char* line);
// The built-in SmartDiscard lines, in the order they are fed.
constexpr int kBuiltInSmartDiscardLineCount = 14;
extern const char* const BuiltInSmartDiscardLines[kBuiltInSmartDiscardLineCount];

void AddKeyMapping(int32_t code, int32_t result, int32_t context, int32_t kind);
int32_t FindKeyMapping(int32_t code, int32_t context, int32_t kind);
void ClearKeyMappings();
int32_t KeyMappingCount();
const KeyMapping* KeyMappingAt(int32_t index);  // null outside the table

void SetRecordPlaybackAllowed(bool allowed);
int ParseSmartDiscardLine(const char* line);

// Token readers shared with the screen-region lines of config.txt.
const char* NextConfigToken(const char* line, int* position);
int32_t ReadHexToken(const char* line, int* position);
bool ReadNumberInRange(const char* line, int* position, int32_t* out, int32_t min, int32_t max);

// A new text (AllocOrDie; free with FreeMemory) of the characters first to last inclusive;
// null when first is not before last.
char* CopyTextRange(const char* first, const char* last);

// Every option back to its start value and the key-mapping table emptied (program start;
// used by tests).
void ResetConfiguration();

// The option state itself is in runtime/options.h.

// The timer message runs 10 x VBLMultiplier clock steps (runtime/vbl.h), so the VBLMULTIPLIER
// option refuses a value outside 1..kMaxVBLMultiplier.
constexpr int32_t kMaxVBLMultiplier = 1000;
