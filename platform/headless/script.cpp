// The headless backend's script of window events: one event a line, at a clock time.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace {

// Works on its own copy, so the caller's text keeps its case. The cast to unsigned char matters:
// std::toupper is undefined for negative values, which a plain char above 127 can be.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A decimal or 0x-hexadecimal number that fills the whole token.
bool ParseNumber(const std::string& token, int64_t min, int64_t max, int64_t* out) {
    // An empty token or one longer than 20 characters is refused before a digit is read.
    if (token.empty() || token.size() > 20) return false;
    const char* text = token.c_str();
    int base = 10;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    // The sign has been stepped over by now, so "-0x10" is taken as well and gives -16.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // Catches a token with no digits after its sign or prefix, such as "-" or "0x", which would
    // otherwise pass as 0.
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        int digit;
        unsigned char c = static_cast<unsigned char>(*text);
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            // Lower-casing first lets one subtraction serve both cases: 'F' becomes 'f', and 'f' -
            // 'a' + 10 is 15. So "0x1F" builds up as 1, then 1 * 16 + 15 = 31.
            digit = std::tolower(c) - 'a' + 10;
        } else {
            return false;
        }
        if (digit >= base) return false;
        value = value * base + digit;
        if (value > (1ULL << 62)) return false;
    }
    int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    // Both bounds are inclusive. *out is written only after this test, so a refused token leaves
    // the caller's value as it was.
    if (signedValue < min || signedValue > max) return false;
    *out = signedValue;
    return true;
}

}  // namespace

// Parses one line and appends what it describes to *out: one entry for most verbs, two for CLICK
// and RCLICK. A blank or comment-only line returns true and appends nothing. On failure nothing is
// appended, and *error gets the reason unless it is null.
bool HeadlessParseScriptLine(const std::string& line, std::vector<HeadlessScriptEntry>* out,
                             std::string* error) {
    // '#' starts a comment, except as the quoted character '#'.
    std::string text = line;
    for (size_t i = 0; i < text.size(); ++i) {
        // Jumping over the quoted character keeps its '#' from being seen: in "10 CHAR '#' # note"
        // the text is cut at the second '#', not the first.
        if (text[i] == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            i += 2;
        } else if (text[i] == '#') {
            text.erase(i);
            break;
        }
    }
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) tokens.push_back(token);
    if (tokens.empty()) return true;

    // Returns false so that a caller can report and leave in one statement, "return fail(...)".
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    int64_t time = 0;
    // The lower bound of 0 is what makes the later cast of the time to uint64_t harmless.
    if (!ParseNumber(tokens[0], 0, INT64_C(1) << 53, &time)) {
        return fail("the line does not start with a time in milliseconds");
    }
    if (tokens.size() < 2) return fail("no event after the time");
    // Only the verb is upper-cased here. Arguments keep their case, which CHAR and SNAPSHOT need,
    // and the verbs that take keywords fold them on their own.
    std::string verb = Upper(tokens[1]);
    std::vector<std::string> args(tokens.begin() + 2, tokens.end());

    // The branches below fill this one entry and append a copy of it. Those for window events set
    // entry.event and leave entry.action at its default; ANSWER, SNAPSHOT and QUIT set the action
    // instead.
    HeadlessScriptEntry entry;
    entry.timeMs = static_cast<uint64_t>(time);
    auto argCount = [&](size_t min, size_t max) {
        return args.size() >= min && args.size() <= max;
    };
    // Reads args[i] without checking that it exists, so argCount or an emptiness test has to come
    // first. The ranges passed below all fit in int32_t, so the narrowing loses nothing.
    auto number = [&](size_t i, int64_t min, int64_t max, int32_t* value) {
        int64_t v = 0;
        if (!ParseNumber(args[i], min, max, &v)) return false;
        *value = static_cast<int32_t>(v);
        return true;
    };

    // Shared by the mouse verbs: X goes to event.a and Y to event.b, and the entry is appended
    // only once both have parsed.
    auto point = [&](WindowEventKind kind) {
        if (!argCount(2, 2)) return fail(verb + " needs a window point X Y");
        entry.event.kind = kind;
        if (!number(0, 0, 65535, &entry.event.a) || !number(1, 0, 65535, &entry.event.b)) {
            return fail("window coordinates run from 0 to 65535");
        }
        out->push_back(entry);
        return true;
    };

    if (verb == "LDOWN") return point(WindowEventKind::LButtonDown);
    if (verb == "LUP") return point(WindowEventKind::LButtonUp);
    if (verb == "RDOWN") return point(WindowEventKind::RButtonDown);
    if (verb == "RUP") return point(WindowEventKind::RButtonUp);
    if (verb == "MOVE") return point(WindowEventKind::MouseMove);
    if (verb == "CLICK" || verb == "RCLICK") {
        bool right = verb == "RCLICK";
        // Remembers where the button-down entry will land, since *out may already hold entries
        // from earlier lines.
        size_t before = out->size();
        if (!point(right ? WindowEventKind::RButtonDown : WindowEventKind::LButtonDown)) {
            return false;
        }
        // Copying the finished down entry gives the release the same time and point: "500 CLICK 10
        // 20" becomes a press and a release at 10,20, both at 500 ms and in that order.
        HeadlessScriptEntry up = (*out)[before];
        up.event.kind = right ? WindowEventKind::RButtonUp : WindowEventKind::LButtonUp;
        out->push_back(up);
        return true;
    }
    // The virtual-key code goes to event.a and the scan code to event.b. Only a KeyDown is made;
    // no character or key release follows from it.
    if (verb == "KEY") {
        if (!argCount(2, 3)) return fail("key needs a virtual-key code and a scan code");
        entry.event.kind = WindowEventKind::KeyDown;
        if (!number(0, 0, 255, &entry.event.a) || !number(1, 0, 255, &entry.event.b)) {
            return fail("key codes run from 0 to 255");
        }
        if (args.size() == 3) {
            if (Upper(args[2]) != "CTRL") return fail("the only key modifier is CTRL");
            entry.event.ctrl = true;
        }
        out->push_back(entry);
        return true;
    }
    if (verb == "CHAR") {
        if (!argCount(1, 2)) return fail("char needs a character code or 'c'");
        entry.event.kind = WindowEventKind::Char;
        const std::string& c = args[0];
        // The quoted form is tested before the number, so '7' means the character with code 55
        // while a bare 7 means code 7. The cast keeps bytes above 127 from turning negative.
        if (c.size() == 3 && c[0] == '\'' && c[2] == '\'') {
            entry.event.a = static_cast<unsigned char>(c[1]);
        } else if (!number(0, 0, 65535, &entry.event.a)) {
            return fail("a character is a code from 0 to 65535 or a quoted character");
        }
        if (args.size() == 2) {
            if (Upper(args[1]) != "CTRL") return fail("the only character modifier is CTRL");
            entry.event.ctrl = true;
        }
        out->push_back(entry);
        return true;
    }
    if (verb == "MENU") {
        if (!argCount(1, 1)) return fail("menu needs a command identifier");
        entry.event.kind = WindowEventKind::MenuCommand;
        if (!number(0, 0, 65535, &entry.event.a)) return fail("a command runs from 0 to 65535");
        out->push_back(entry);
        return true;
    }
    if (verb == "FOCUS") {
        int32_t gained = 0;
        // The count is tested first, and the short circuit keeps number from reading a missing
        // argument.
        if (!argCount(1, 1) || !number(0, 0, 1, &gained)) return fail("focus needs 0 or 1");
        entry.event.kind = gained ? WindowEventKind::FocusGained : WindowEventKind::FocusLost;
        out->push_back(entry);
        return true;
    }
    if (verb == "CLOSE") {
        if (!args.empty()) return fail("close takes nothing");
        entry.event.kind = WindowEventKind::Close;
        out->push_back(entry);
        return true;
    }
    if (verb == "ANSWER") {
        if (!argCount(1, 1)) return fail("answer needs OK, YES, NO, CANCEL or a button number");
        std::string a = Upper(args[0]);
        entry.action = ScriptAction::Answer;
        // OK and YES are the same answer, 1, and NO and CANCEL are both 2, so the words are
        // shorthand for button numbers. Buttons 3 and 4 can be given only as numbers.
        if (a == "OK" || a == "YES") {
            entry.answer = 1;
        } else if (a == "NO" || a == "CANCEL") {
            entry.answer = 2;
        } else if (!number(0, 1, 4, &entry.answer)) {
            return fail("an answer is OK, YES, NO, CANCEL or a button number from 1 to 4");
        }
        out->push_back(entry);
        return true;
    }
    if (verb == "SNAPSHOT") {
        if (!argCount(0, 1)) return fail("snapshot takes at most a name");
        entry.action = ScriptAction::Snapshot;
        if (!args.empty()) {
            entry.name = args[0];
            for (char ch : entry.name) {
                // These are the characters PlatformSnapshot keeps, so a name accepted here reaches
                // the file name unchanged.
                if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') {
                    return fail("a snapshot name holds only letters, digits, '-' and '_'");
                }
            }
        }
        out->push_back(entry);
        return true;
    }
    if (verb == "QUIT") {
        if (!argCount(0, 1)) return fail("quit takes at most an exit code");
        entry.action = ScriptAction::Quit;
        // The exit code travels in entry.answer, the field that ANSWER uses for its button;
        // entry.action tells the two apart. Without an argument the field keeps its default.
        if (!args.empty() && !number(0, 0, 255, &entry.answer)) {
            return fail("an exit code runs from 0 to 255");
        }
        out->push_back(entry);
        return true;
    }
    // Quotes the verb as it was written in the script, not the upper-cased copy.
    return fail("unknown event \"" + tokens[1] + "\"");
}
