// Configuration from the command line, the built-in SmartDiscard lines and config.txt, and
// the key-mapping table that the UI dispatcher looks up.
#include "host/config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/presentation.h"
#include "mechanics/smart_discard.h"
#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/vbl.h"

namespace {

constexpr const char* kDefaultDungeonFileName = "dungeon.dat";
constexpr const char* kDefaultPlaybackFileName = "Playfile.log";
constexpr int kCommandLineTokenLimit = 80;
constexpr int kConfigLineBufferSize = 500;
constexpr int kReportedLineLimit = 100;
constexpr int kTokenBufferSize = 200;
constexpr int kTokenCharacterLimit = 198;
constexpr int kSmartDiscardTokenSlots = 10;

// A growing array of mappings, searched from the front. The table owns its entries block and frees
// it at program exit.
struct KeyMappingTable {
    int32_t count = 0;
    KeyMapping* entries = nullptr;
    ~KeyMappingTable() { FreeAndClear(entries); }
};
KeyMappingTable keyMappings;

// A name longer than its buffer keeps its first characters; a person at a terminal is told,
// since a cut path names another file.
void CopyFileName(char* destination, const std::string& value, const char* option) {
    size_t n = value.size();
    if (n > kFileNameBufferSize - 1) {
        n = kFileNameBufferSize - 1;
        std::fprintf(
            stderr,
            "Qarvenfall: %s names a file of more than %d characters; only \"%.*s\" is used\n",
            option, kFileNameBufferSize - 1, static_cast<int>(n), value.c_str());
    }
    std::memcpy(destination, value.data(), n);
    destination[n] = '\0';
}

std::string UpperCased(const char* text) {
    std::string s = text != nullptr ? text : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads a decimal integer at the start of a text as the C library's "%d" conversion does
// (leading white space, a sign, digits); values beyond 32 bits saturate. False when no digit
// can be read.
bool ReadDecimal(const char* text, int64_t* out) {
    if (text == nullptr) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Digits past 2^40 are still consumed but no longer added, which keeps the sum far below
        // the 64-bit limit and still beyond 32 bits. Fourteen nines stop growing at 9999999999999
        // and then clamp to 2147483647.
        if (value < (int64_t{1} << 40)) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *out = value;
    return true;
}

// Reads a hexadecimal integer as "%x" does (white space, a sign, an optional 0x); the value
// wraps at 32 bits. False when no hexadecimal digit can be read.
bool ReadHexadecimal(const char* text, int32_t* out) {
    if (text == nullptr) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The prefix is skipped only when a hexadecimal digit follows it. Otherwise the '0' itself is
    // read, so a bare "0x" gives 0 and not a failure.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2]))) {
        p += 2;
    }
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    // The sum is unsigned so that overflow and negation wrap in a defined way: "100000001" gives
    // 1, and "-1" gives 0xFFFFFFFF, stored as -1.
    uint32_t value = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        int c = std::tolower(static_cast<unsigned char>(*p));
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (negative) value = 0u - value;
    *out = static_cast<int32_t>(value);
    return true;
}

bool ReadFloat(const char* text, float* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    float value = std::strtof(text, &end);
    if (end == text) return false;
    *out = value;
    return true;
}

bool ReadDecimalOption(const char* value, int32_t* setting) {
    int64_t v;
    if (!ReadDecimal(value, &v)) return false;
    *setting = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// Each line is a name followed by the four numbers ParseSmartDiscardLine reads: keep, level bonus,
// base and slope. A name may run over several words without quotes.
const char* const BuiltInSmartDiscardLines[kBuiltInSmartDiscardLineCount] = {
    "default 30 50 20.0 1.0",     "Wooden Shield 10 50 20.0 1.0", "Rock 10 50 20.0 1.0",
    "Sword 10 50 20.0 1.0",       "Dagger 10 50 20.0 1.0",        "Falchion 10 50 20.0 1.0",
    "Club 10 50 20.0 1.0",        "Stone Club 10 50 20.0 1.0",    "Armet 10 50 20.0 1.0",
    "Torso Plate 10 50 20.0 1.0", "Leg Plate 10 50 20.0 1.0",     "Foot Plate 10 50 20.0 1.0",
    "Boulder 20 50 70.0 1.0",     "Dragon Steak 150 0 20.0 0.0",
};

// ---------------------------------------------------------------------------------------
// Key mappings

void AddKeyMapping(int32_t code, int32_t result, int32_t context, int32_t kind) {
    // The array grows by one entry per call and may move, so a pointer from KeyMappingAt holds
    // only until the next add or clear. Duplicates are not checked.
    size_t size = sizeof(KeyMapping) * static_cast<size_t>(keyMappings.count + 1);
    keyMappings.entries = static_cast<KeyMapping*>(ReallocOrDie(keyMappings.entries, size));
    keyMappings.entries[keyMappings.count++] = KeyMapping{code, result, context, kind};
}

int32_t FindKeyMapping(int32_t code, int32_t context, int32_t kind) {
    // The first match wins, so a later mapping with the same code, context and kind has no effect.
    for (int32_t i = 0; i < keyMappings.count; ++i) {
        const KeyMapping& m = keyMappings.entries[i];
        if (m.code == code && m.context == context && m.kind == kind) return m.result;
    }
    // Zero stands for no mapping, which also makes a mapping whose result is 0 look absent to the
    // caller.
    return 0;
}

void ClearKeyMappings() {
    FreeAndClear(keyMappings.entries);
    keyMappings.count = 0;
}

int32_t KeyMappingCount() {
    return keyMappings.count;
}

const KeyMapping* KeyMappingAt(int32_t index) {
    if (index < 0 || index >= keyMappings.count) return nullptr;
    return &keyMappings.entries[index];
}

// ---------------------------------------------------------------------------------------
// Command line

bool ApplyCommandLineOption(const char* name, const char* value) {
    // The answer is no measure of success. RECORD, NORECORD and DIRECTX take effect and still give
    // false, like an unknown name or size, while a known numeric option with an unreadable value
    // gives true. Both command-line parsers below ignore it.
    const std::string option = UpperCased(name);
    const char* v = value != nullptr ? value : "";
    // A value-taking option given without its value (also when spaces stand around its
    // '=') sets nothing.
    const bool haveValue = v[0] != '\0';

    if (option == "DIRECTORY") {
        if (haveValue) {
            std::string folder = v;
            // back() needs a non-empty text, which haveValue ensures. A folder given as "games"
            // becomes "games\", and one that already ends in a backslash stays as it is.
            if (folder.back() != '\\') folder += '\\';
            SetDataFolder(folder.c_str());
        }
        return true;
    }
    if (option == "REPEAT") {
        RepeatOption = 1;
        return true;
    }
    // A decimal value that does not read leaves its setting unchanged.
    int32_t* decimalSetting = nullptr;
    if (option == "HEIGHT") decimalSetting = &WindowHeight;
    if (option == "WIDTH") decimalSetting = &WindowWidth;
    if (option == "X") decimalSetting = &WindowX;
    if (option == "Y") decimalSetting = &WindowY;
    if (decimalSetting != nullptr) {
        ReadDecimalOption(v, decimalSetting);
        return true;
    }
    if (option == "QUICK") {
        int32_t until;
        if (ReadDecimalOption(v, &until)) QuickPlayUntil = static_cast<uint32_t>(until);
        return true;
    }
    if (option == "VBLMULTIPLIER") {
        int32_t multiplier;
        if (ReadDecimalOption(v, &multiplier) && multiplier >= 1 &&
            multiplier <= kMaxVBLMultiplier) {
            VBLMultiplier = multiplier;
        }
        return true;
    }
    if (option == "DUNGEON") {
        if (haveValue) CopyFileName(DungeonFileName, v, "DUNGEON");
        return true;
    }
    if (option == "SIZE") {
        const std::string size = UpperCased(v);
        if (size == "SMALL")
            DisplayScale = 1;
        else if (size == "LARGE")
            DisplayScale = 2;
        else if (size == "VERYLARGE")
            DisplayScale = 3;
        else if (size == "EXTRALARGE")
            DisplayScale = 4;
        else
            return false;
        return true;
    }
    if (option == "PLAY") {
        if (haveValue) {
            CopyFileName(PlaybackFileName, v, "PLAY");
            // ResetConfiguration sets ExtraTicks to 1; naming a playback file turns it to 0.
            // PlayOption is only noted here, and SetRecordPlaybackAllowed acts on it once playback
            // is allowed.
            ExtraTicks = 0;
            PlayOption = 1;
        }
        return true;
    }
    if (option == "RECORD") {
        // RECORD and NORECORD each clear the other's flag, so the last one on the command line
        // decides.
        RecordOption = 1;
        NoRecordOption = 0;
        return false;
    }
    if (option == "NORECORD") {
        NoRecordOption = 1;
        RecordOption = 0;
        return false;
    }
    if (option == "DIRECTX") {
        DirectXOption = 1;
        return false;
    }
    return false;
}

void ParseCommandLineText(const char* commandLine) {
    if (commandLine == nullptr) return;
    const std::string line = commandLine;
    const size_t end = line.size();
    size_t pos = 0;
    // Every advance goes through here and stops at the end of the line, so the substr starts and
    // the final step cannot run past it, even when a closing quote is absent.
    auto step = [&](size_t n) { pos = pos + n < end ? pos + n : end; };

    // The first token, the program, is skipped whatever it is.
    if (end > 0 && line[0] == '"') {
        step(1);
        while (pos < end && line[pos] != '"') step(1);
        step(1);
    } else {
        while (pos < end && line[pos] != ' ') step(1);
    }

    while (pos < end) {
        while (pos < end && line[pos] == ' ') step(1);
        // A name ends at '=' or a space. "X = 5" therefore gives X without a value, then an empty
        // name, which is dropped, and then the unknown option 5.
        size_t start = pos;
        while (pos < end && line[pos] != '=' && line[pos] != ' ') step(1);
        std::string name = UpperCased(line.substr(start, pos - start).c_str());
        if (name.size() > kCommandLineTokenLimit) name.resize(kCommandLineTokenLimit);
        std::string value;
        if (pos < end && line[pos] == '=') {
            step(1);
            // A quoted value may hold spaces: DUNGEON="old halls.dat" arrives whole. Without the
            // quotes it would end at the first space.
            if (pos < end && line[pos] == '"') {
                step(1);
                start = pos;
                while (pos < end && line[pos] != '"') step(1);
            } else {
                start = pos;
                while (pos < end && line[pos] != ' ') step(1);
            }
            value = line.substr(start, pos - start);
            if (value.size() > kCommandLineTokenLimit) value.resize(kCommandLineTokenLimit);
        }
        step(1);
        if (!name.empty()) ApplyCommandLineOption(name.c_str(), value.c_str());
    }
}

void ParseCommandLine(int argc, const char* const* argv) {
    const std::string folder = PlatformProgramFolder();
    SetProgramFolder(folder.c_str());
    if (argv == nullptr) return;
    for (int i = 1; i < argc; ++i) {
        const char* token = argv[i];
        if (token == nullptr) continue;
        // The arguments are already split, so an unquoted value runs from the first '=' to the end
        // of its argument and may hold spaces and further '=' signs. A token without '=' is a bare
        // option name.
        const char* equals = std::strchr(token, '=');
        std::string name = equals != nullptr ? std::string(token, equals) : std::string(token);
        name = UpperCased(name.c_str());
        if (name.size() > kCommandLineTokenLimit) name.resize(kCommandLineTokenLimit);
        std::string value;
        if (equals != nullptr) {
            const char* v = equals + 1;
            if (*v == '"') {
                ++v;
                const char* close = std::strchr(v, '"');
                value = close != nullptr ? std::string(v, close) : std::string(v);
            } else {
                value = v;
            }
            if (value.size() > kCommandLineTokenLimit) {
                std::fprintf(stderr,
                             "Qarvenfall: the value of %s is longer than %d characters; only its "
                             "first %d are used\n",
                             name.c_str(), kCommandLineTokenLimit, kCommandLineTokenLimit);
                value.resize(kCommandLineTokenLimit);
            }
        }
        if (!name.empty()) ApplyCommandLineOption(name.c_str(), value.c_str());
    }
}

// ---------------------------------------------------------------------------------------
// Tokens of config.txt lines

const char* NextConfigToken(const char* line, int* position) {
    // The token lives in one static buffer that the next call overwrites. A caller has to convert
    // or copy it before asking for another, as ParseSmartDiscardLine does.
    static char token[kTokenBufferSize];
    token[0] = '\0';
    if (line == nullptr || position == nullptr) return token;
    const int length = static_cast<int>(std::strlen(line));
    int p = *position;
    // An out-of-range position is pulled back into the text; at the end of the line the answer is
    // an empty token.
    if (p < 0) p = 0;
    if (p > length) p = length;

    while (line[p] == ' ' || line[p] == '\t') ++p;
    int n = 0;
    // The count stops at 198, which leaves room for the terminator. A longer token keeps its first
    // 197 characters, and its last place is overwritten by each further character.
    auto store = [&](char c) {
        if (n < kTokenCharacterLimit)
            token[n++] = c;
        else
            token[kTokenCharacterLimit - 1] = c;
    };
    if (line[p] == '"') {
        ++p;
        while (line[p] != '\0' && line[p] != '"' && line[p] != '\n') store(line[p++]);
    } else {
        while (line[p] != '\0' && line[p] != ' ' && line[p] != '\t' && line[p] != '\n') {
            store(line[p++]);
        }
    }
    token[n] = '\0';
    *position = p;
    return token;
}

int32_t ReadHexToken(const char* line, int* position) {
    const char* token = NextConfigToken(line, position);
    int32_t value = 0;
    // A token that is not hexadecimal reads as 0, which maps nothing.
    if (!ReadHexadecimal(token, &value)) return 0;
    return value;
}

bool ReadNumberInRange(const char* line, int* position, int32_t* out, int32_t min, int32_t max) {
    const char* token = NextConfigToken(line, position);
    int64_t value;
    // Hexadecimal is tried only when no decimal digit comes first, so 10 means ten while FF means
    // 255. The position has moved past the token even when the answer is false.
    if (!ReadDecimal(token, &value)) {
        int32_t hex;
        if (!ReadHexadecimal(token, &hex)) return false;
        value = hex;
    }
    if (value < min || value > max) return false;
    if (out != nullptr) *out = static_cast<int32_t>(value);
    return true;
}

char* CopyTextRange(const char* first, const char* last) {
    if (first == nullptr || last == nullptr || !(first < last)) return nullptr;
    // Both ends are included: a first at offset 2 and a last at offset 5 give 4 characters. The
    // new block belongs to the caller.
    size_t n = static_cast<size_t>(last - first) + 1;
    char* text = static_cast<char*>(AllocOrDie(n + 1));
    std::memcpy(text, first, n);
    text[n] = '\0';
    return text;
}

// ---------------------------------------------------------------------------------------
// SmartDiscard lines

int ParseSmartDiscardLine(const char* line) {
    char tokens[kSmartDiscardTokenSlots][kTokenBufferSize];
    int count = 0;
    int position = 0;
    while (count < kSmartDiscardTokenSlots) {
        const char* token = NextConfigToken(line, &position);
        if (token[0] == '\0') break;
        std::snprintf(tokens[count++], kTokenBufferSize, "%s", token);
    }
    // Words after the first that start with a letter belong to the name.
    while (count > 5 && tokens[1][0] >= 'A' && tokens[1][0] <= 'Z') {
        // WOODEN SHIELD 10 50 20.0 1.0 has six tokens: SHIELD is joined to WOODEN and the rest
        // move down one, which leaves the five that are needed.
        size_t used = std::strlen(tokens[0]);
        std::snprintf(tokens[0] + used, kTokenBufferSize - used, " %s", tokens[1]);
        for (int i = 1; i + 1 < count; ++i) std::memcpy(tokens[i], tokens[i + 1], kTokenBufferSize);
        --count;
    }
    // Five tokens are the name and four numbers. An answer of 1 tells the caller that the line was
    // rejected; a line that reads passes on the answer of AddSmartDiscardSetting.
    if (count < 5) return 1;
    int64_t keep;
    float levelBonus, base, slope;
    if (!ReadDecimal(tokens[1], &keep) || !ReadFloat(tokens[2], &levelBonus) ||
        !ReadFloat(tokens[3], &base) || !ReadFloat(tokens[4], &slope)) {
        return 1;
    }
    return AddSmartDiscardSetting(tokens[0], static_cast<int>(keep), levelBonus, base, slope);
}

// ---------------------------------------------------------------------------------------
// config.txt

bool ParseConfigLine(const char* line) {
    // True means the line needs no complaint, also for comments and blank lines; false makes
    // ReadConfigFile treat it as a bad line.
    if (line == nullptr || line[0] == ';') return true;
    int position = 0;
    const std::string keyword = UpperCased(NextConfigToken(line, &position));
    if (keyword.empty() || keyword == ";") return true;

    if (keyword == "KEY" || keyword == "SCAN") {
        // The line gives context, code and result, all hexadecimal, while AddKeyMapping takes
        // code, result, context. In KEY 1 41 2, code 0x41 gives result 2 in context 1.
        int32_t context = ReadHexToken(line, &position);
        int32_t code = ReadHexToken(line, &position);
        int32_t result = ReadHexToken(line, &position);
        AddKeyMapping(code, result, context, keyword == "KEY" ? KM_KEY : KM_SCAN);
        return true;
    }
    if (keyword == "MSCAN") {
        int32_t context = ReadHexToken(line, &position);
        int32_t code = ReadHexToken(line, &position);
        uint32_t x = static_cast<uint32_t>(ReadHexToken(line, &position));
        uint32_t y = static_cast<uint32_t>(ReadHexToken(line, &position));
        const std::string button = UpperCased(NextConfigToken(line, &position));
        // x goes in the upper 16 bits and y in the lower: hexadecimal 10 and 20 give 0x00100020.
        // The sum is unsigned, so a large x wraps instead of overflowing a signed type.
        int32_t result = static_cast<int32_t>(x * 65536u + y);
        // A button other than L, or none at all, counts as the right one.
        AddKeyMapping(code, result, context, button == "L" ? KM_MSCAN_LEFT : KM_MSCAN_RIGHT);
        return true;
    }
    if (keyword == "DIRECTORY") {
        // The folder is used as written: it must end with '\'. A bare line sets the empty
        // folder, so files are looked for from the current folder first.
        SetDataFolder(NextConfigToken(line, &position));
        return true;
    }
    if (keyword == "CEDISPLAY") return ParseDisplayRegionLine(line, &position);
    if (keyword == "PLACE") return true;
    return false;
}

void ReadConfigFile() {
    for (const char* builtIn : BuiltInSmartDiscardLines) {
        // The name joining tests only for A to Z, so the lines are put in upper case first. They
        // are applied before the file is opened and so hold even when config.txt is missing.
        ParseSmartDiscardLine(UpperCased(builtIn).c_str());
    }

    int16_t slot = OpenGameFile("config.txt", "r");
    if (slot < 0) {
        ShowMessageBox("Cannot find config.txt", "Warning", MB_FLAG_OK);
        return;
    }
    char line[kConfigLineBufferSize];
    int lineNumber = 0;
    bool reported = false;
    while (GetsGameFile(line, kConfigLineBufferSize, slot) != nullptr) {
        ++lineNumber;
        // The parse has to stand before the test of reported: lines after a bad one are still
        // applied, and only the first bad line brings up a message.
        if (ParseConfigLine(line) || reported) continue;
        reported = true;
        size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
        // At most 100 characters of the line are shown. The 40 spare bytes of text hold the
        // prefix, the line number, the newline and the terminator.
        if (n > kReportedLineLimit) line[kReportedLineLimit] = '\0';
        char text[kReportedLineLimit + 40];
        std::snprintf(text, sizeof text, "Line number = %d\n%s", lineNumber, line);
        ShowMessageBox(text, "Bad Config Line", MB_FLAG_OK);
    }
    CloseGameFile(slot);
}

// ---------------------------------------------------------------------------------------
// Record and playback

void SetRecordPlaybackAllowed(bool allowed) {
    RecordPlaybackAllowed = allowed ? 1 : 0;
    // Forbidding only clears the flag; a recording or playback already running is not stopped
    // here.
    if (!allowed) return;
    // Recording starts if the option or a request asks for it. Otherwise the queued lines are
    // dropped, unless RecordOff is set.
    if (RecordOption != 0 || RecordRequested != 0) {
        SetRecording(true);
    } else if (RecordOff == 0) {
        DropQueuedRecordLines();
    }
    // Not tied to the recording branch, so one call can start both.
    if (PlayOption != 0) SetPlayback(true);
}

// Puts the option settings back to their defaults and empties the key mappings, so it has to run
// before the command line and config.txt are read, or it would undo them.
void ResetConfiguration() {
    ClearKeyMappings();
    CopyFileName(DungeonFileName, kDefaultDungeonFileName, "DUNGEON");
    CopyFileName(PlaybackFileName, kDefaultPlaybackFileName, "PLAY");
    RepeatOption = 0;
    PlayOption = 0;
    RecordOption = 0;
    NoRecordOption = 0;
    DirectXOption = 0;
    ExtraTicks = 1;
    DisplayScale = 1;
    RecordPlaybackAllowed = 0;
    WindowWidth = 652;
    WindowHeight = 460;
    WindowX = 0;
    WindowY = 0;
    VBLMultiplier = 1;
    QuickPlayUntil = 0;
    SetDataFolder(nullptr);
}
