/*
 * Turns DSA source text into DSAPlan entries, line by line and token by token. AssembleDSAs tracks
 * the current definition, state and action through three pointers and hands word tokens to Word,
 * which appends their 16-bit encoding to the current action. Word relies on WithOffset for offsets
 * that may spill into a following word, and on Load and Number for constants. The first error ends
 * the run with its line number, leaving what was read so far in the caller's vector.
 */
#include "tools/dsa_assembler.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "script/dsa_words.h"

namespace dsa_assembler {
namespace {

using dungeon_writer::DSAPlan;

// Succeeds only when strtoll consumes the whole string, so 12x fails. Base 0 takes the radix from
// the prefix: 0x1F is 31 and 010 is octal 8. The output may be overwritten even when the result is
// false.
bool ParseNumber(const std::string& s, int64_t* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

// An empty string gives no parts and a trailing separator adds none, so "A:" splits into just "A",
// while "A::B" keeps its empty middle part. Callers test the count before they index past the
// first part.
std::vector<std::string> Split(const std::string& s, char c) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, c)) parts.push_back(part);
    return parts;
}

// The index is three times the digit plus the place of the letter in S, C, T, so C2 is 2 * 3 + 1 =
// 7. Anything that is neither a name nor a number 0-11 gives -1.
int MessageNumber(const std::string& s) {
    static const char* names[12] = {"S0", "C0", "T0", "S1", "C1", "T1",
                                    "S2", "C2", "T2", "S3", "C3", "T3"};
    for (int k = 0; k < 12; ++k)
        if (s == names[k]) return k;
    int64_t v;
    if (ParseNumber(s, &v) && v >= 0 && v < 12) return static_cast<int>(v);
    return -1;
}

int AmpersandSubcode(const std::string& name) {
    int64_t v;
    if (ParseNumber(name, &v)) return v >= 0 && v < 128 ? static_cast<int>(v) : -1;
    // The search starts at 1, so subcode 0 can be given by number alone. The first match wins,
    // which settles a name shared by two subcodes in favour of the lower one.
    for (int s = 1; s < 128; ++s) {
        // Trailing blanks and opening braces are cut before comparing, because source tokens are
        // split at blanks and could not match them. A subcode whose text becomes empty is passed
        // over.
        std::string t = AmpersandTraceText(s);
        while (!t.empty() && (t.back() == ' ' || t.back() == '{')) t.pop_back();
        if (!t.empty() && t == name) return s;
    }
    return -1;
}

// The operation, 6, fills the low six bits and the source starts at bit 6. Word gives sources 0-25
// to the letters A-Z; constants use 26, 28 and 30.
void Load(std::vector<uint16_t>& w, int source) {
    w.push_back(static_cast<uint16_t>(6 | (source << 6)));
}

// Takes the two-word form when the value fits an unsigned word. -5 does not fit, so it becomes
// source 30 followed by 0xFFFB and 0xFFFF, low half first.
void Number(std::vector<uint16_t>& w, int64_t v) {
    if (v >= 0 && v <= 0xFFFF) {
        Load(w, 26);
        w.push_back(static_cast<uint16_t>(v));
        return;
    }
    uint32_t u = static_cast<uint32_t>(v);
    Load(w, 30);
    w.push_back(static_cast<uint16_t>(u & 0xFFFF));
    w.push_back(static_cast<uint16_t>(u >> 16));
}

// A word with a next-state field at `low` of `width` bits, whose escape (the field's lowest
// value) reads the offset from an unsigned word; false for an offset that neither form holds.
bool WithOffset(std::vector<uint16_t>& w, uint32_t word, int low, int width, bool escape,
                int64_t offset, std::vector<uint16_t>* after) {
    // A field of 10 bits spans -512 to 511, and one of 3 bits spans -4 to 3.
    int64_t lowest = -(int64_t{1} << (width - 1)), highest = (int64_t{1} << (width - 1)) - 1;
    const int64_t wanted = offset;
    bool extension = false;
    // The lowest value is the escape pattern, so it cannot stand for itself and is refused as a
    // negative offset. With 3 bits, offset 3 goes into the field, while 4 stores -4 there and puts
    // 4 in the extra word.
    if (escape && (offset <= lowest || offset > highest)) {
        if (offset < 0 || offset > 0xFFFF) return false;
        extension = true;
        offset = lowest;
    }
    if (!escape && (offset < lowest || offset > highest)) return false;
    word |= (static_cast<uint32_t>(offset) & ((1u << width) - 1)) << low;
    w.push_back(static_cast<uint16_t>(word));
    // The offset goes to the front of the trailing words, and callers append those before their
    // own operands.
    if (extension) after->insert(after->begin(), static_cast<uint16_t>(wanted));
    return true;
}

// Appends a complete encoding and returns true, or returns false with w unchanged, since each
// branch finishes its checks before its first push. The detail text is set for an unknown "&"
// name; other failures leave it empty and the caller's general message stands.
bool Word(const std::string& token, std::vector<uint16_t>& w, std::string* why) {
    std::string t = token;
    int64_t offset = 0;
    size_t gt = t.find('>');
    // A leading '>' is not taken as a suffix, so t stays nonempty and parts[0] exists further
    // down.
    if (gt != std::string::npos && gt > 0) {
        if (!ParseNumber(t.substr(gt + 1), &offset)) return false;
        t = t.substr(0, gt);
    }
    int64_t v;
    std::vector<uint16_t> extension;
    if (ParseNumber(t, &v)) {
        Number(w, v);
        return true;
    }
    if (t == "$") {
        Load(w, 28);
        return true;
    }
    // The letter's index starts at bit 6: @C is 6 | 2 << 6 = 134 and !C is 13 | 2 << 6 = 141.
    if (t.size() == 2 && (t[0] == '@' || t[0] == '!') && t[1] >= 'A' && t[1] <= 'Z') {
        w.push_back(static_cast<uint16_t>((t[0] == '@' ? 6 : 13) | ((t[1] - 'A') << 6)));
        return true;
    }
    for (auto [prefix, code] : {std::pair{"GV@", 19}, {"GV!", 20}, {"V@", 17}, {"V!", 18}}) {
        std::string p = prefix;
        if (t.rfind(p, 0) == 0 && ParseNumber(t.substr(p.size()), &v) && v >= 0 && v < 128) {
            // The variable number takes bits 6-12, leaving three bits and no escape for the
            // offset. V@5>-1 becomes 17 | 5 << 6 | 7 << 13 = 0xE151.
            if (offset < -4 || offset > 3) return false;
            w.push_back(static_cast<uint16_t>(code | (v << 6) | ((offset & 7) << 13)));
            return true;
        }
    }
    std::vector<std::string> parts = Split(t, ':');
    const std::string& head = parts[0];
    auto number = [&](size_t k, int64_t* out) {
        return k < parts.size() && ParseNumber(parts[k], out);
    };
    if (head == "NOOP" || head == "EQUAL" || head == "FETCH") {
        int code = head == "NOOP" ? 3 : head == "EQUAL" ? 8 : 7;
        // The offset has all ten bits above the operation. EQUAL>600 exceeds 511, so it becomes
        // 0x8008 followed by the word 600.
        if (!WithOffset(w, static_cast<uint32_t>(code), 6, 10, true, offset, &extension))
            return false;
        w.insert(w.end(), extension.begin(), extension.end());
        return true;
    }
    if (head == "JUMP" || head == "GOSUB") {
        int64_t state, message = 0;
        if (!number(1, &state) || state < 0 || state > 0xFFFF) return false;
        if (parts.size() > 2 && !number(2, &message)) return false;
        uint32_t word = head == "JUMP" ? 12 : 5;
        // The state field has six bits, and 63 there means that the state follows as a word of its
        // own. State 63 itself must therefore be written that way too.
        word |= static_cast<uint32_t>(state < 63 ? state : 63) << 6;
        if (message != 0) word |= 0x1000;
        // Operands follow in a fixed order: offset, state, message. JUMP:70:2>5 gives 0x9FCC, 5,
        // 70, 2, where the field values are 63 for the state and -4 for the offset.
        if (!WithOffset(w, word, 13, 3, true, offset, &extension)) return false;
        w.insert(w.end(), extension.begin(), extension.end());
        if (state >= 63) w.push_back(static_cast<uint16_t>(state));
        if (message != 0) w.push_back(static_cast<uint16_t>(message));
        return true;
    }
    if (head == "QUESTION") {
        // QUESTION:TRUE:FALSE, each branch J<state>[.<message>] (jump), G<state>[.<message>]
        // (call) or - (nothing).
        if (parts.size() != 3) return false;
        // Action 1 is a jump, 2 a call and 0 nothing. A "-" branch keeps the zeros, so it adds no
        // operand words later.
        int action[2] = {0, 0};
        int64_t state[2] = {0, 0}, message[2] = {0, 0};
        for (int b = 0; b < 2; ++b) {
            const std::string& branch = parts[1 + b];
            if (branch == "-") continue;
            if (branch.size() < 2 || (branch[0] != 'J' && branch[0] != 'G')) return false;
            action[b] = branch[0] == 'J' ? 1 : 2;
            std::vector<std::string> sm = Split(branch.substr(1), '.');
            if (sm.empty() || sm.size() > 2 || !ParseNumber(sm[0], &state[b]) || state[b] < 0 ||
                state[b] > 0xFFFF)
                return false;
            if (sm.size() == 2 &&
                (!ParseNumber(sm[1], &message[b]) || message[b] < 0 || message[b] > 0xFFFF))
                return false;
        }
        // The next-state field is four bits; the pattern 1110 (-2) reads the offset from an
        // unsigned word, so -2 and offsets below -8 cannot be written.
        if (offset == -2 || offset < -8 || offset > 0xFFFF) return false;
        const bool escaped = offset > 7;
        // The offset sits in bits 6-9, the two actions in bits 11-12 and 14-15, and bits 10 and 13
        // tell that a message word follows. QUESTION:J3:G4.2 gives 0xA809, then 3, 4, 2.
        uint32_t word = 9 | ((static_cast<uint32_t>(escaped ? -2 : offset) & 15) << 6) |
                        static_cast<uint32_t>(action[0]) << 11 |
                        static_cast<uint32_t>(action[1]) << 14;
        if (message[0] != 0) word |= 0x0400;
        if (message[1] != 0) word |= 0x2000;
        w.push_back(static_cast<uint16_t>(word));
        if (escaped) w.push_back(static_cast<uint16_t>(offset));
        // The true branch's operands come before the false branch's, state ahead of message. A
        // message of 0 is the same as none and writes no word.
        for (int b = 0; b < 2; ++b) {
            if (action[b] != 0) w.push_back(static_cast<uint16_t>(state[b]));
            if (message[b] != 0) w.push_back(static_cast<uint16_t>(message[b]));
        }
        return true;
    }
    if (head == "CASE") {
        // CASE:KEY=STATE[.MESSAGE]:... the entries, sorted here by key.
        struct Entry {
            int32_t key;
            int64_t state;
            int64_t message;
        };
        std::vector<Entry> entries;
        for (size_t k = 1; k < parts.size(); ++k) {
            size_t eq = parts[k].find('=');
            if (eq == std::string::npos) return false;
            int64_t key;
            Entry e{0, 0, 0};
            std::vector<std::string> sm = Split(parts[k].substr(eq + 1), '.');
            // Keys may be spelled signed or unsigned: -1 and 0xFFFFFFFF both pass and become the
            // same 32-bit key.
            if (!ParseNumber(parts[k].substr(0, eq), &key) || key < INT32_MIN || key > UINT32_MAX ||
                sm.empty() || sm.size() > 2 || !ParseNumber(sm[0], &e.state) || e.state < 0 ||
                e.state > 0xFFFF)
                return false;
            if (sm.size() == 2 &&
                (!ParseNumber(sm[1], &e.message) || e.message < 0 || e.message > 255))
                return false;
            e.key = static_cast<int32_t>(static_cast<uint32_t>(key));
            entries.push_back(e);
        }
        // The order is signed, so key 0xFFFFFFFF, which is -1, comes before 0. Equal keys are all
        // kept, in no particular order among themselves.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
        if (!WithOffset(w, 16, 6, 10, true, offset, &extension)) return false;
        w.insert(w.end(), extension.begin(), extension.end());
        w.push_back(static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries) {
            const uint32_t key = static_cast<uint32_t>(e.key);
            w.push_back(static_cast<uint16_t>(key & 0xFFFF));
            w.push_back(static_cast<uint16_t>(key >> 16));
            // The state straddles two words because its low byte shares one with the message,
            // which is why messages stop at 255. State 258 with message 5 gives 0x0205, 0x0001.
            w.push_back(static_cast<uint16_t>(e.message | ((e.state & 0xFF) << 8)));
            w.push_back(static_cast<uint16_t>(e.state >> 8));
        }
        return true;
    }
    if (head == "SET" || head == "CLEAR" || head == "TOGGLE") {
        int64_t delay, target;
        if (!number(1, &delay) || !number(2, &target) || delay < 0 || delay > 0xFFFF) return false;
        int action = head == "SET" ? 1 : head == "CLEAR" ? 2 : 3;
        // The action occupies bits 6-7 and the other fields are fixed, so SET gives 0x0B4F. The
        // delay and the 32-bit target, low half first, follow it.
        w.push_back(static_cast<uint16_t>(15 | (action << 6) | (3 << 8) | (2 << 10)));
        w.push_back(static_cast<uint16_t>(delay));
        uint32_t u = static_cast<uint32_t>(target);
        w.push_back(static_cast<uint16_t>(u & 0xFFFF));
        w.push_back(static_cast<uint16_t>(u >> 16));
        return true;
    }
    if (head == "LOC") {
        int64_t l, x, y, p;
        if (!number(1, &l) || !number(2, &x) || !number(3, &y) || !number(4, &p)) return false;
        // Coordinates are masked to their fields, not refused, so an X of 33 becomes 1.
        // LOC:2:3:4:1 packs to 0x10864, written as 0x0864, 0x0001; the two-word form is used even
        // when P is 0.
        uint32_t packed =
            static_cast<uint32_t>((p & 3) << 16 | (l & 63) << 10 | (x & 31) << 5 | (y & 31));
        Load(w, 30);
        w.push_back(static_cast<uint16_t>(packed & 0xFFFF));
        w.push_back(static_cast<uint16_t>(packed >> 16));
        return true;
    }
    if (head == "OVERRIDE") {
        int64_t p;
        if (!number(1, &p) || p < 0 || p > 3) return false;
        w.push_back(static_cast<uint16_t>(2 | (1 << 6) | (p << 9)));
        return true;
    }
    if (head == "RAW") {
        if (!number(1, &v) || v < 0 || v > 0xFFFF) return false;
        w.push_back(static_cast<uint16_t>(v));
        return true;
    }
    if (!t.empty() && t[0] == '&') {
        int s = AmpersandSubcode(t.substr(1));
        if (s < 0) {
            *why = "unknown \"&\" word";
            return false;
        }
        if (offset < -4 || offset > 3) return false;
        w.push_back(static_cast<uint16_t>(11 | (s << 6) | ((offset & 7) << 13)));
        return true;
    }
    return false;
}

}  // namespace

bool AssembleDSAs(const std::string& text, std::vector<DSAPlan>* plans, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    // These point into vectors that grow. A push may move the elements, so the pointer is taken
    // again after it and the pointers to inner levels are cleared until their own statement comes.
    DSAPlan* dsa = nullptr;
    dungeon_writer::DSAStatePlan* state = nullptr;
    dungeon_writer::DSAActionPlan* action = nullptr;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string t; words >> t;) tokens.push_back(t);
        if (tokens.empty()) continue;
        int64_t v = 0;
        if (tokens[0] == "dsa") {
            if (tokens.size() < 2 || !ParseNumber(tokens[1], &v) || v < 0 || v > 255)
                return fail("dsa needs a number 0-255");
            plans->emplace_back();
            dsa = &plans->back();
            state = nullptr;
            action = nullptr;
            dsa->number = static_cast<int32_t>(v);
            std::string name;
            size_t k = 2;
            for (; k < tokens.size() && tokens[k] != "mode" && tokens[k] != "stored"; ++k)
                name += (name.empty() ? "" : " ") + tokens[k];
            // BuildDSAList writes names into an 80-byte field, so 79 characters leave room for a
            // closing zero.
            if (!name.empty()) dsa->name = name.substr(0, 79);
            // Settings come in name and value pairs; a leftover name stops the loop early and is
            // caught by the count check after it.
            for (; k + 1 < tokens.size(); k += 2) {
                if (!ParseNumber(tokens[k + 1], &v) || v < 0 || v > 0xFFFF)
                    return fail("bad value of " + tokens[k]);
                if (tokens[k] == "mode")
                    dsa->localStateMode = static_cast<uint8_t>(v);
                else if (tokens[k] == "stored")
                    dsa->storedState = static_cast<uint16_t>(v);
                else
                    return fail("unknown setting " + tokens[k]);
            }
            if (k != tokens.size()) return fail("a setting without its value");
            continue;
        }
        if (tokens[0] == "state") {
            if (dsa == nullptr) return fail("state outside a dsa");
            if (tokens.size() != 2 || !ParseNumber(tokens[1], &v) || v < 0 || v >= 65535)
                return fail("state needs a number");
            dsa->states.push_back({static_cast<int32_t>(v), {}});
            state = &dsa->states.back();
            action = nullptr;
            // Keeps the count one above the highest state number seen, so states may come in any
            // order and with gaps: states 4 and 1 give a count of 5.
            if (dsa->stateCount <= v) dsa->stateCount = static_cast<int32_t>(v) + 1;
            continue;
        }
        size_t first = 0;
        if (tokens[0] == "on") {
            if (state == nullptr) return fail("on outside a state");
            int m = tokens.size() >= 2 ? MessageNumber(tokens[1]) : -1;
            if (m < 0) return fail("on needs a message S0..T3 or 0-11");
            state->actions.push_back({m, {}});
            action = &state->actions.back();
            first = 2;
        }
        // An action stays current until the next "on", "state" or "dsa", so its words may run over
        // several lines.
        for (size_t k = first; k < tokens.size(); ++k) {
            if (action == nullptr) return fail("words outside an action");
            std::string why = "cannot read \"" + tokens[k] + "\"";
            std::string detail;
            if (!Word(tokens[k], action->words, &detail))
                return fail(detail.empty() ? why : detail + " " + tokens[k]);
        }
    }
    return true;
}

}  // namespace dsa_assembler
