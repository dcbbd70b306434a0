/*
 * Reads an adventure written as text and fills an Adventure with its champions, scripts, levels,
 * squares and things, stopping at the first error with a message that names file and line. The
 * main text is read to its end before the first level file is opened, so a level may rely on
 * champions and scripts declared below its own statement. Each level is read in two steps: rows
 * and legend are collected first, then each square gets its content from its mark. References to
 * marks, levels and champions are only noted during reading and are resolved once the levels
 * exist. Size limits are checked last, because counting needs the resolved champions. The
 * functions at the end turn parsed texts and champions into the strings a dungeon stores.
 */
#include "tools/adventure.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "dump/dump_printers.h"
#include "tools/dsa_assembler.h"

namespace adventure {

namespace {

// ---------------------------------------------------------------------------------------------
// Words of a line: blank-separated, "quoted texts" as one word, '#' starts a comment.
struct Word {
    std::string text;
    // Kept apart from the text because the quotes themselves are dropped; statements that insist
    // on a quoted text test this flag.
    bool quoted = false;
};

// Appends to words, so the caller passes an empty list. Commas separate like blanks, so 1,2,3
// gives three words. A '#' between quotes is text, but one inside a bare word ends both the word
// and the line. Text already split stays in the list when false is returned.
bool SplitWords(const std::string& line, std::vector<Word>* words, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Word w;
        if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                *error = "a text has no closing quote";
                return false;
            }
            w.text = line.substr(i + 1, end - i - 1);
            w.quoted = true;
            // Continues right behind the closing quote, so no blank is needed before the next
            // word. An empty pair of quotes still yields a word, with empty text and the quoted
            // flag set.
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',' &&
                   line[end] != '#')
                ++end;
            w.text = line.substr(i, end - i);
            i = end;
        }
        words->push_back(w);
    }
    return true;
}

// Base 0 lets strtol accept decimal, 0x hexadecimal and leading-zero octal, so 0x10 is 16 and 010
// is 8. The whole word must be used up. A value too large for long comes back as the largest or
// smallest long, which the range test refuses, and the test also keeps the cast to int exact. On
// failure *out is untouched.
bool ToNumber(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (end == nullptr || *end != 0 || v < -100000 || v > 100000) return false;
    *out = static_cast<int>(v);
    return true;
}

// Numbers run clockwise from north as 0. ResolveTargets indexes its dx and dy tables with them and
// takes an even number as north-south, so the order of the names must not change.
int DirectionOf(const std::string& s) {
    static const char* const names[4] = {"north", "east", "south", "west"};
    for (int i = 0; i < 4; ++i)
        if (s == names[i]) return i;
    return -1;
}

// Corners run clockwise from the north-west as 0. ParseItem stores them in the same position field
// as wall sides, so the square's kind decides how the number is read.
int CornerOf(const std::string& s) {
    static const char* const names[4] = {"nw", "ne", "se", "sw"};
    for (int i = 0; i < 4; ++i)
        if (s == names[i]) return i;
    return -1;
}

// Open and close are other words for set and clear and give the same numbers. An empty word gives
// -1, which is how a missing action is noticed.
int ActionOf(const std::string& s) {
    if (s == "set" || s == "open") return 0;
    if (s == "clear" || s == "close") return 1;
    if (s == "toggle") return 2;
    if (s == "hold") return 3;
    return -1;
}

// Takes a number from 0 to 26 or a type name. Names match without regard to case, and an
// underscore in the type name must be written as '-', so a type called Big_Thing would be found by
// big-thing but not by big_thing. The limit of 27 must agree with the table of creature kinds in
// ParseMain.
int CreatureOf(const std::string& s) {
    int n = 0;
    if (ToNumber(s, &n)) return n >= 0 && n < 27 ? n : -1;
    for (int t = 0; t < 27; ++t) {
        std::string name = GetMonsterTypeName(t);
        if (name.size() != s.size()) continue;
        bool same = true;
        for (size_t i = 0; i < s.size() && same; ++i) {
            char a = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
            char b = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
            if (a == '_') a = '-';
            same = a == b;
        }
        if (same) return t;
    }
    return -1;
}

// Texts of the dungeon hold capitals, blanks, full stops and '/' line breaks.
bool IsDungeonText(const std::string& s) {
    // Small letters, digits and commas are refused. An empty text passes, so callers that need at
    // least one character test for that themselves.
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || c == ' ' || c == '.' || c == '/')) return false;
    return true;
}

// The wall ahead shows a text of at most four lines of at most 18 characters each; more is cut.
constexpr int kWallTextLines = 4, kWallTextLineLength = 18;
// Each '/' starts a new line and resets the length, so a text ending in '/' counts one more, empty
// line: A/B/C/D fits with four lines, A/B/C/D/ makes five and does not. The nineteenth character
// of a line fails at once.
bool FitsOnAWall(const std::string& s) {
    int lines = 1, length = 0;
    for (char c : s) {
        if (c == '/') {
            ++lines;
            length = 0;
        } else if (++length > kWallTextLineLength) {
            return false;
        }
    }
    return lines <= kWallTextLines;
}

// The reader of one file: words of the current line with a cursor.
struct Cursor {
    std::vector<Word> words;
    size_t at = 0;
    bool Done() const { return at >= words.size(); }
    // Past the last word this gives an empty string instead of failing. Parsers can therefore look
    // up a missing word like a wrong one and report it with the same message.
    const std::string& Peek() const {
        static const std::string none;
        return Done() ? none : words[at].text;
    }
    std::string Take() { return Done() ? std::string() : words[at++].text; }
    bool TakeIf(const std::string& w) {
        // The Done test matters for an empty w: at the end of the line Peek is empty too, and
        // without the test the cursor would move past the words.
        if (Peek() != w || Done()) return false;
        ++at;
        return true;
    }
};

// ParseMain compares its totals with these two limits after everything is resolved; a total equal
// to the limit still passes.
constexpr size_t kMostObjects = 60000;
constexpr size_t kMostTexts = 8000;

// One parser serves one adventure. file_ and line_ are the place that Fail reports, so each step
// sets them before it can fail, and steps that go back to earlier input restore the place they
// came from.
class Parser {
  public:
    // The reader and the adventure are held by reference and must outlive the parser. Results go
    // straight into the adventure, so a failed parse leaves it partly filled.
    Parser(const FileReader& reader, Adventure* out) : reader_(reader), a_(*out) {}

    bool ParseMain(const std::string& text);
    std::string error;

  private:
    bool Fail(const std::string& message) {
        std::ostringstream s;
        s << file_ << ":" << line_ << ": " << message;
        error = s.str();
        return false;
    }
    // Both bounds are allowed values. *out is written only on success, so a default set beforehand
    // survives until a valid number is read. A missing word is reported as found ''.
    bool Number(Cursor& c, int low, int high, int* out, const char* what) {
        std::string w = c.Take();
        int v = 0;
        if (!ToNumber(w, &v) || v < low || v > high)
            return Fail(std::string("expected ") + what + " (" + std::to_string(low) + " to " +
                        std::to_string(high) + "), found '" + w + "'");
        *out = v;
        return true;
    }
    bool ParseLevel(const std::string& name);
    bool ParseChampionLine(Champion& ch, Cursor& c);
    bool ParseSquareKind(Level& level, char mark, Cursor& c, Square* square);
    bool ParseThing(Level& level, Square& square, int x, int y, Cursor& c);
    bool ParseItem(Cursor& c, bool onWall, bool allowPosition, ItemSpec* item);
    bool ParseActuatorTail(Cursor& c, Thing* t);
    bool ResolveTargets();

    const FileReader& reader_;
    Adventure& a_;
    std::string file_;
    int line_ = 0;
    // A mirror needs the square it faces, which may not have been read yet, so its check waits for
    // ResolveTargets. Level and thing are kept as indexes because the vectors that hold them still
    // grow, which would leave pointers dangling. File and line are kept for the error message.
    struct PendingMirror {
        int level, x, y;
        size_t thing;
        std::string champion;
        int line;
        std::string file;
    };
    std::vector<PendingMirror> mirrors_;
    // Hooks stand in the main file, which is read before any level, so their marks can only be
    // looked up afterwards by ResolveHooks.
    struct PendingHook {
        int number = 0;
        std::string level;
        char mark = 0;
        int side = 0;
        int line = 0;
    };
    std::vector<PendingHook> hooks_;
    bool ResolveHooks();
};

// Handles one statement per line. Indented lines belong to the champion above them; any other line
// with words starts a new statement. After the lines come the levels, then the references, then
// the limits, and each of these stages uses what the one before it stored.
bool Parser::ParseMain(const std::string& text) {
    file_ = "adventure.txt";
    std::istringstream in(text);
    std::string raw;
    Champion* champion = nullptr;
    std::vector<std::string> levelFiles;
    while (std::getline(in, raw)) {
        ++line_;
        Cursor c;
        std::string why;
        if (!SplitWords(raw, &c.words, &why)) return Fail(why);
        if (c.Done()) continue;
        // A line without words was skipped above, so raw holds at least one character here.
        bool indented = raw[0] == ' ' || raw[0] == '\t';
        if (indented) {
            if (champion == nullptr) return Fail("an indented line outside a champion");
            if (!ParseChampionLine(*champion, c)) return false;
            continue;
        }
        // An unindented statement ends the champion block. This also drops the pointer before
        // another push_back on the champions could move them in memory.
        champion = nullptr;
        std::string key = c.Take();
        if (key == "information") {
            if (c.Done() || !c.words[c.at].quoted) return Fail("information needs a quoted text");
            a_.information = c.Take();
        } else if (key == "overlay") {
            if (!Number(c, 0, 65535, &a_.overlay, "an overlay number")) return false;
            if (c.Done() || c.Take() != "placement") return Fail("overlay needs its placement");
            for (int& v : a_.overlayPlacement)
                if (!Number(c, -32768, 32767, &v, "a placement value")) return false;
        } else if (key == "seed") {
            int v = 0;
            if (!Number(c, 0, 65535, &v, "a seed")) return false;
            a_.seed = static_cast<uint16_t>(v);
        } else if (key == "scripts") {
            if (c.Done()) return Fail("scripts needs a file name");
            const std::string name = c.Take();
            std::string source, problem;
            if (!reader_(name, &source)) return Fail("cannot read " + name);
            // Scripts are assembled at once, so their numbers are known when a level places a
            // script actuator. A problem inside the script file is reported under the line of this
            // statement, with the script file's name in the message.
            if (!dsa_assembler::AssembleDSAs(source, &a_.scripts, &problem))
                return Fail(name + ": " + problem);
        } else if (key == "hook") {
            PendingHook h;
            h.line = line_;
            if (!Number(c, 0, 10, &h.number, "a hook number")) return false;
            h.level = c.Take();
            const std::string mark = c.Take();
            // Take gives an empty word at the end of the line, so one test covers a missing level,
            // a missing mark and a mark of several characters. The side may be left out and is
            // then 0, north.
            if (h.level.empty() || mark.size() != 1)
                return Fail("hook N <level file> <mark> [<side>]");
            h.mark = mark[0];
            if (!c.Done()) {
                h.side = DirectionOf(c.Take());
                if (h.side < 0) return Fail("a hook's side is north, east, south or west");
            }
            hooks_.push_back(h);
        } else if (key == "level") {
            if (c.Done()) return Fail("level needs a file name");
            // Only the name is kept here; the file is read after the last line of the main text.
            // The order of these statements becomes the order of the levels and so their index.
            levelFiles.push_back(c.Take());
        } else if (key == "champion") {
            std::string name = c.Take();
            // IsDungeonText also lets blanks, full stops and '/' through, so these are excluded
            // separately to keep the name one word.
            if (name.empty() || name.size() > 7 || !IsDungeonText(name) ||
                name.find_first_of(" ./") != std::string::npos)
                return Fail("a champion's name is one word of one to seven capitals");
            for (const Champion& other : a_.champions)
                if (other.name == name) return Fail("a second champion named " + name);
            a_.champions.push_back(Champion{});
            champion = &a_.champions.back();
            champion->name = name;
            // The default portrait is the champion's position in the list, 0 for the first; a
            // portrait line below may replace it.
            champion->portrait = static_cast<int>(a_.champions.size()) - 1;
        } else {
            return Fail("unknown statement '" + key + "'");
        }
        if (!c.Done()) return Fail("more than expected: '" + c.Peek() + "'");
    }
    if (levelFiles.empty()) return Fail("no level");
    if (levelFiles.size() > 64) return Fail("a dungeon has at most 64 levels");
    for (const std::string& name : levelFiles)
        if (!ParseLevel(name)) return false;
    // A negative startX means that no start was placed. ParseThing uses the same sign to refuse a
    // second one.
    if (a_.startX < 0) {
        file_ = "adventure.txt";
        line_ = 0;
        return Fail("no level has the start (a square with 'start')");
    }
    // ResolveTargets must succeed before the counting below, because it fills in the champion of
    // each mirror, which is then used as an index.
    if (!ResolveTargets() || !ResolveHooks()) return false;
    // Objects are named by 16-bit numbers and texts by 13-bit ones: keep well inside both.
    size_t objects = 0, texts = 0;
    // A lambda cannot call itself by name, so it receives itself as the argument self and passes
    // it on for the contents of a chest.
    auto countItem = [&](const ItemSpec& item, auto& self) -> void {
        ++objects;
        // A scroll needs a second object for its text. A chest that holds a scroll and one plain
        // object therefore counts 1 + 2 + 1 = 4 objects and 1 text.
        if (item.kind->type == kSampleScroll) ++objects, ++texts;
        for (const ItemSpec& inner : item.contents) self(inner, self);
    };
    for (const Level& level : a_.levels) {
        // Groups and generators share this table, so a creature that is both placed and generated
        // on a level counts as one kind. Its size matches the numbers 0 to 26 that CreatureOf
        // returns.
        std::vector<bool> creatures(27);
        int kinds = 0;
        for (const Square& s : level.squares)
            for (const Thing& t : s.things)
                if ((t.kind == ThingKind::Group || t.actuatorType == kGenerator) &&
                    !creatures[static_cast<size_t>(t.creature)]) {
                    creatures[static_cast<size_t>(t.creature)] = true;
                    ++kinds;
                }
        if (kinds > 15) {
            file_ = level.file;
            line_ = 0;
            return Fail("a level holds at most 15 kinds of creatures");
        }
        for (const Square& s : level.squares) {
            // Doors and teleporters take an object for the square itself, in addition to the
            // things that lie on it.
            if (s.kind == kDoorSquare || s.kind == kTeleporterSquare) ++objects;
            for (const Thing& t : s.things) {
                ++objects;
                if (t.kind == ThingKind::WallText || t.kind == ThingKind::Message) ++texts;
                if (t.kind == ThingKind::Item) countItem(t.item, countItem);
                if (t.kind == ThingKind::Mirror) {
                    // Besides the object counted above for the thing, a mirror takes one more
                    // object and a text for its champion, plus what the champion carries. A
                    // champion shown in two mirrors is counted twice, and one without a mirror not
                    // at all.
                    ++objects, ++texts;
                    for (const ItemSpec& item :
                         a_.champions[static_cast<size_t>(t.champion)].carries)
                        countItem(item, countItem);
                }
            }
        }
    }
    if (objects > kMostObjects || texts > kMostTexts) {
        file_ = "adventure.txt";
        line_ = 0;
        return Fail("the adventure has more objects or texts than a dungeon holds");
    }
    return true;
}

// One line may hold several entries, such as health 50 stamina 60, because the loop goes on until
// the words run out. A key given twice overwrites the first value, while carries adds to the list.
bool Parser::ParseChampionLine(Champion& ch, Cursor& c) {
    while (!c.Done()) {
        std::string key = c.Take();
        if (key == "title") {
            if (c.Done() || !c.words[c.at].quoted) return Fail("title needs a quoted text");
            ch.title = c.Take();
            if (ch.title.size() > 19 || !IsDungeonText(ch.title) ||
                ch.title.find('/') != std::string::npos)
                return Fail("a title is up to 19 capitals, blanks and full stops");
        } else if (key == "sex") {
            std::string s = c.Take();
            if (s != "M" && s != "F") return Fail("sex is M or F");
            ch.sex = s[0];
        } else if (key == "health") {
            if (!Number(c, 1, 999, &ch.health, "health")) return false;
        } else if (key == "stamina") {
            if (!Number(c, 1, 9999, &ch.stamina, "stamina")) return false;
        } else if (key == "mana") {
            if (!Number(c, 0, 900, &ch.mana, "mana")) return false;
        } else if (key == "attributes") {
            // The size of the array fixes how many numbers must follow; leaving one out is an
            // error, not a default. The same holds for the skills below.
            for (int& v : ch.attributes)
                if (!Number(c, 0, 224, &v, "an attribute")) return false;
        } else if (key == "skills") {
            // The upper bound of 25 belongs to ChampionText, which writes a skill as one letter
            // from A to Z.
            for (int& v : ch.skills)
                if (!Number(c, 0, 25, &v, "a skill")) return false;
        } else if (key == "portrait") {
            if (!Number(c, 0, 511, &ch.portrait, "a portrait number")) return false;
        } else if (key == "carries") {
            // The list runs to the end of the line, so carries must be the last entry on it.
            while (!c.Done()) {
                ItemSpec item;
                if (!ParseItem(c, false, false, &item)) return false;
                ch.carries.push_back(item);
            }
        } else {
            return Fail("unknown champion line '" + key + "'");
        }
    }
    return true;
}

// Reads an object name and then its options in any order, up to the first word that is no option.
// That word stays in the cursor, which is how a list finds the start of its next object and how
// ParseThing notices surplus words.
bool Parser::ParseItem(Cursor& c, bool onWall, bool allowPosition, ItemSpec* item) {
    std::string name = c.Take();
    item->kind = FindSampleObjectKind(name);
    if (item->kind == nullptr) return Fail("unknown object '" + name + "'");
    if (item->kind->type == kSampleScroll) {
        if (c.Done() || !c.words[c.at].quoted) return Fail("a scroll needs its quoted text");
        item->text = c.Take();
        if (!IsDungeonText(item->text))
            return Fail("a text holds capitals, blanks, full stops and '/' line breaks");
    }
    for (;;) {
        const std::string& w = c.Peek();
        // For carried objects and the contents of a chest a position is not allowed. The word at
        // then ends the item and is looked up as the next object's name.
        if (w == "at" && allowPosition) {
            c.Take();
            std::string p = c.Take();
            // The number means a side on a wall square and a corner elsewhere: at east gives 1 on
            // a wall, and at ne gives 1 on a floor.
            int v = onWall ? DirectionOf(p) : CornerOf(p);
            if (v < 0)
                return Fail(onWall ? "a wall position is north, east, south or west"
                                   : "a floor position is nw, ne, se or sw");
            item->position = v;
        } else if (w == "cursed") {
            c.Take();
            item->cursed = true;
        } else if (w == "poisoned") {
            c.Take();
            item->poisoned = true;
        } else if (w == "broken") {
            c.Take();
            item->broken = true;
        } else if (w == "lit") {
            c.Take();
            item->lit = true;
        } else if (w == "charges") {
            c.Take();
            if (!Number(c, 0, 15, &item->charges, "charges")) return false;
        } else if (w == "power") {
            c.Take();
            if (!Number(c, 0, 255, &item->power, "a potion's power")) return false;
        } else if (w == "holds") {
            c.Take();
            if (item->kind->type != kSampleChest) return Fail("only a chest holds objects");
            // The contents take the rest of the line, so the chest's own options, such as its
            // position, must stand before holds. An option after it belongs to the object named
            // last.
            while (!c.Done()) {
                ItemSpec inner;
                if (!ParseItem(c, false, false, &inner)) return false;
                // The inner object has been read completely before this test. With it, no accepted
                // chest holds contents more than one level deep.
                if (inner.kind->type == kSampleChest) return Fail("a chest in a chest");
                item->contents.push_back(inner);
            }
            if (item->contents.size() > 8) return Fail("a chest holds at most 8 objects");
        } else {
            break;
        }
    }
    return true;
}

// Reads the optional target, arrow, mark, optional side and action, and then options to the end of
// the line, as in -> D north toggle delay 3 once. A missing target is not an error here; callers
// that need one test hasTarget afterwards.
bool Parser::ParseActuatorTail(Cursor& c, Thing* t) {
    if (c.TakeIf("->")) {
        std::string mark = c.Take();
        if (mark.size() != 1) return Fail("a target is one map mark");
        t->hasTarget = true;
        // Only the mark can be stored now, since its square may lie further down the map.
        // ResolveTargets turns it into coordinates.
        t->targetMark = mark[0];
        // Peek leaves the word in place, so when it is no direction it is still there to be read
        // as the action.
        int side = DirectionOf(c.Peek());
        if (side >= 0) {
            c.Take();
            t->targetSide = side;
        }
        std::string action = c.Take();
        t->action = ActionOf(action);
        if (t->action < 0) return Fail("an action is set, clear, toggle, hold, open or close");
    }
    while (!c.Done()) {
        std::string w = c.Take();
        if (w == "once") {
            t->once = true;
        } else if (w == "audible") {
            t->audible = true;
        } else if (w == "inverted") {
            t->normallyClosed = true;
        } else if (w == "delay") {
            if (!Number(c, 0, 15, &t->delay, "a delay")) return false;
        } else {
            return Fail("unknown option '" + w + "'");
        }
    }
    return true;
}

// Sets the square's kind and its cell byte. The upper three bits of the byte stand for the kind,
// in steps of 0x20 from 0x00 for a wall to 0xC0 for a false wall, and the lower five hold its
// state. The built-in marks in ParseLevel write the same bytes and must stay in step with this
// function.
bool Parser::ParseSquareKind(Level& level, char mark, Cursor& c, Square* s) {
    (void)level;
    s->mark = mark;
    std::string kind = c.Take();
    if (kind == "floor") {
        s->kind = kFloorSquare;
        s->cell = 0x20;
    } else if (kind == "wall") {
        s->kind = kWallSquare;
        s->cell = 0x00;
    } else if (kind == "pit") {
        s->kind = kPitSquare;
        // Bit 3 marks an open pit, so open is 0x48 and closed is 0x40.
        s->cell = 0x40 | 0x08;
        if (c.TakeIf("closed")) s->cell = 0x40;
    } else if (kind == "stairs") {
        s->kind = kStairsSquare;
        std::string way = c.Take();
        if (way != "up" && way != "down") return Fail("stairs lead up or down");
        // Bit 2 marks stairs that lead up. Bit 3 stays clear here, because it depends on the
        // neighbouring squares and is set by ResolveTargets.
        s->cell = static_cast<uint8_t>(0x60 | (way == "up" ? 0x04 : 0));
    } else if (kind == "falsewall") {
        s->kind = kFalseWallSquare;
        s->cell = 0xC0;
        // Bit 2 marks an open false wall. ResolveTargets reads it to decide whether stairs can be
        // entered from this square.
        if (c.TakeIf("open")) s->cell |= 0x04;
    } else if (kind == "door") {
        s->kind = kDoorSquare;
        std::string leaf = c.Take();
        if (leaf != "|" && leaf != "-") return Fail("a door's leaf is | (north-south) or -");
        // Bit 3 of a door square: the way through runs north-south (the leaf east-west), so the
        // door is seen face on from the north and the south.
        s->cell = static_cast<uint8_t>(0x80 | (leaf == "-" ? 0x08 : 0) | 4);
        s->doorWord = 0x0020;  // opens upward
        // Open and closed replace only the lowest three bits, so the leaf's direction in bit 3 is
        // kept and the last of the two words wins. A door with leaf '-' starts as 0x8C and becomes
        // 0x88 with open.
        while (!c.Done()) {
            std::string w = c.Take();
            if (w == "open")
                s->cell = static_cast<uint8_t>(s->cell & ~7);
            else if (w == "closed")
                s->cell = static_cast<uint8_t>((s->cell & ~7) | 4);
            else if (w == "button")
                s->doorWord |= 0x0040;
            else if (w == "sideways")
                s->doorWord &= static_cast<uint16_t>(~0x0020);
            else if (w == "style1")
                s->doorWord |= 0x0001;
            else if (w == "fireball")
                s->doorWord |= 0x0080;
            else if (w == "axe")
                s->doorWord |= 0x0100;
            else
                return Fail("unknown door option '" + w + "'");
        }
    } else if (kind == "teleporter") {
        s->kind = kTeleporterSquare;
        // Bit 3 marks an active teleporter; inactive leaves it clear.
        s->cell = 0xA0 | 0x08;
        if (c.TakeIf("inactive")) s->cell = 0xA0;
        if (!c.TakeIf("to")) return Fail("a teleporter says: to <level> <mark>");
        // The target level may come later in the list of levels, so its name and mark are only
        // stored here and looked up by ResolveTargets.
        s->targetLevelName = c.Take();
        std::string target = c.Take();
        if (target.size() != 1) return Fail("a teleporter's target is one map mark");
        s->targetMark = target[0];
        while (!c.Done()) {
            std::string w = c.Take();
            if (w == "facing") {
                int d = DirectionOf(c.Take());
                if (d < 0) return Fail("facing north, east, south or west");
                s->rotation = d;
                // This flag tells a fixed direction from a relative turn, since both are stored in
                // rotation.
                s->absoluteFacing = true;
            } else if (w == "turn") {
                if (!Number(c, 0, 3, &s->rotation, "quarter turns")) return false;
            } else if (w == "scope") {
                std::string sc = c.Take();
                const char* names[4] = {"objects", "creatures", "party", "all"};
                // Clearing the value first makes an unknown word visible; otherwise the earlier
                // scope would remain and the word would pass unnoticed.
                s->scope = -1;
                for (int i = 0; i < 4; ++i)
                    if (sc == names[i]) s->scope = i;
                if (s->scope < 0) return Fail("scope objects, creatures, party or all");
            } else if (w == "silent") {
                s->audible = false;
            } else {
                return Fail("unknown teleporter option '" + w + "'");
            }
        }
    } else {
        return Fail("unknown square kind '" + kind + "'");
    }
    if (!c.Done()) return Fail("more than expected: '" + c.Peek() + "'");
    return true;
}

// Adds one legend line's thing to one square. It runs again for each square that carries the mark,
// so a mark used three times places three separate things, and a start under a repeated mark fails
// as a second start. Start and graphic change the adventure or the square and return early; the
// others build t and append it at the end.
bool Parser::ParseThing(Level& level, Square& square, int x, int y, Cursor& c) {
    Thing t;
    t.line = line_;
    const bool wall = square.kind == kWallSquare;
    std::string key = c.Take();
    // Reads the wall side that comes first after most wall things. Like the two checks below, it
    // reports through Fail, so a caller need only return false.
    auto side = [&](Thing* thing) {
        int d = DirectionOf(c.Take());
        if (d < 0) return Fail("a wall side is north, east, south or west");
        thing->side = d;
        return true;
    };
    auto needWall = [&]() { return wall ? true : Fail(key + " belongs on a wall square"); };
    auto needFloor = [&]() {
        return square.kind != kWallSquare ? true : Fail(key + " belongs on an open square");
    };
    if (key == "start") {
        if (!needFloor()) return false;
        if (a_.startX >= 0) return Fail("a second start");
        // The reference points into a_.levels, so comparing addresses tells whether this is the
        // first level.
        if (&level != &a_.levels.front()) return Fail("the start lies on the first level");
        int d = DirectionOf(c.Take());
        if (d < 0) return Fail("start needs a facing");
        a_.startX = x;
        a_.startY = y;
        a_.startFacing = d;
        return c.Done() ? true : Fail("more than expected");
    }
    if (key == "graphic") {
        // 0 means that no set was given, which is why the accepted numbers begin at 1.
        if (square.graphicSet != 0) return Fail("a second graphic set");
        if (!Number(c, 1, 255, &square.graphicSet, "a graphic set")) return false;
        return c.Done() ? true : Fail("more than expected");
    }
    if (key == "text") {
        if (!needWall() || !side(&t)) return false;
        if (c.Done() || !c.words[c.at].quoted) return Fail("text needs a quoted text");
        t.kind = ThingKind::WallText;
        t.text = c.Take();
    } else if (key == "message") {
        if (!needFloor()) return false;
        if (c.Done() || !c.words[c.at].quoted) return Fail("message needs a quoted text");
        t.kind = ThingKind::Message;
        t.text = c.Take();
    } else if (key == "item") {
        if (square.kind == kDoorSquare || square.kind == kFalseWallSquare)
            return Fail("items lie on floors, in pits, on stairs or on wall sides");
        t.kind = ThingKind::Item;
        if (!ParseItem(c, wall, true, &t.item)) return false;
        // A negative position means that none was given. On a floor this is allowed, but an object
        // on a wall must belong to one of its four sides.
        if (wall && t.item.position < 0) return Fail("an item on a wall needs 'at <side>'");
    } else if (key == "ornament") {
        t.kind = ThingKind::Ornament;
        t.actuatorType = 0;
        if (wall) {
            if (!side(&t)) return false;
            t.ornament = FindSampleWallOrnament(c.Take());
            if (t.ornament < 0) return Fail("unknown wall ornament");
        } else {
            t.ornament = FindSampleFloorOrnament(c.Take());
            if (t.ornament < 0) return Fail("unknown floor ornament");
        }
    } else if (key == "alcove" || key == "altar" || key == "fountain") {
        if (!needWall() || !side(&t)) return false;
        t.kind = ThingKind::Ornament;
        t.ornament = FindSampleWallOrnament(key);
        // An alcove is a plain ornament until an arrow follows; then it becomes an actuator that
        // can work on a target. Altar and fountain stay ornaments.
        if (key == "alcove" && c.Peek() == "->") {
            t.kind = ThingKind::Actuator;
            t.actuatorType = kPadAny;
        }
        if (!ParseActuatorTail(c, &t)) return false;
    } else if (key == "switch" || key == "button") {
        if (!needWall() || !side(&t)) return false;
        t.kind = ThingKind::Actuator;
        t.actuatorType = kSwitchKind;
        t.ornament = FindSampleWallOrnament(key);
        if (!ParseActuatorTail(c, &t)) return false;
        if (!t.hasTarget) return Fail(key + " needs a target: -> <mark> <action>");
    } else if (key == "keyhole") {
        if (!needWall() || !side(&t)) return false;
        const SampleObjectKind* keyKind = FindSampleObjectKind(c.Take());
        if (keyKind == nullptr) return Fail("a key hole names the object that opens it");
        t.kind = ThingKind::Actuator;
        t.actuatorType = kKeyholeUsesUp;
        // The same actuator type serves two places: here on a wall for a key hole with keep, and
        // below on a floor for a pad that reacts to the party.
        if (c.TakeIf("keep")) t.actuatorType = kPadParty;
        t.value = keyKind->baseIcon;
        t.ornament = kWallOrnamentKeyhole;
        if (!ParseActuatorTail(c, &t)) return false;
        if (!t.hasTarget) return Fail("a key hole needs a target: -> <mark> <action>");
    } else if (key == "pad") {
        if (square.kind != kFloorSquare) return Fail("a pad lies on a floor square");
        std::string who = c.Take();
        t.kind = ThingKind::Actuator;
        if (who == "any")
            t.actuatorType = kPadAny;
        else if (who == "people")
            t.actuatorType = kPadPeople;
        else if (who == "party")
            t.actuatorType = kPadParty;
        else if (who == "creatures")
            t.actuatorType = kPadCreatures;
        else
            return Fail("a pad reacts to any, people, party or creatures");
        // Without this word the pad gets no ornament.
        if (c.TakeIf("visible")) t.ornament = kFloorOrnamentPad;
        if (!ParseActuatorTail(c, &t)) return false;
        if (!t.hasTarget) return Fail("a pad needs a target: -> <mark> <action>");
    } else if (key == "exit") {
        if (!needWall() || !side(&t)) return false;
        t.kind = ThingKind::Actuator;
        t.actuatorType = kEndGame;
        t.ornament = kWallOrnamentExit;
    } else if (key == "script") {
        if (square.kind == kDoorSquare) return Fail("a script lies on a wall or an open square");
        if (wall && !side(&t)) return false;
        t.kind = ThingKind::Script;
        if (!Number(c, 0, 255, &t.value, "a script number")) return false;
        // This search works because the main file, with its scripts statements, has been read to
        // the end before any level.
        bool known = false;
        for (const dungeon_writer::DSAPlan& plan : a_.scripts)
            known = known || plan.number == t.value;
        if (!known) return Fail("no script numbered " + std::to_string(t.value));
        // Starts at 1 for the script being added, which is not in square.things yet. With 31
        // already placed the total is 32 and passes; with 32 it is 33 and fails.
        int scripts = 1;
        for (const Square& other : level.squares)
            for (const Thing& thing : other.things) scripts += thing.kind == ThingKind::Script;
        if (scripts > 32) return Fail("a level holds at most 32 script actuators");
    } else if (key == "mirror") {
        if (!needWall() || !side(&t)) return false;
        t.kind = ThingKind::Mirror;
        t.ornament = kWallOrnamentMirror;
        // The level being read is the last in the list, and square.things.size() is the index this
        // mirror gets when it is appended at the end. Nothing may be added to the square's things
        // between here and there.
        mirrors_.push_back(PendingMirror{static_cast<int>(a_.levels.size()) - 1, x, y,
                                         square.things.size(), c.Take(), line_, file_});
    } else if (key == "launcher") {
        if (!needWall() || !side(&t)) return false;
        t.kind = ThingKind::Actuator;
        const std::string what = c.Take();
        if (what == "spell") {
            t.actuatorType = kSpellLauncher;
            if (!Number(c, 0, 125, &t.value, "a spell number")) return false;
        } else {
            // The shot codes of the objects a launcher makes.
            const struct {
                const char* name;
                int code;
            } shots[] = {{"dagger", 32}, {"arrow", 51}, {"rock", 54}};
            t.actuatorType = kShotLauncher;
            // The value -1 stands for no match; every listed shot code is positive, so the test
            // after the loop finds an unknown word.
            t.value = -1;
            for (const auto& shot : shots)
                if (what == shot.name) t.value = shot.code;
            if (t.value < 0) return Fail("a launcher shoots spell <n>, dagger, arrow or rock");
        }
        // Energy is 100 unless the line names another. A launcher reads its own options instead of
        // calling ParseActuatorTail, so it takes no target or delay.
        t.energy = 100;
        while (!c.Done()) {
            std::string w = c.Take();
            if (w == "energy") {
                if (!Number(c, 1, 255, &t.energy, "an energy")) return false;
            } else if (w == "once") {
                t.once = true;
            } else {
                return Fail("unknown option '" + w + "'");
            }
        }
    } else if (key == "group" || key == "generator") {
        if (square.kind == kWallSquare || square.kind == kDoorSquare ||
            square.kind == kFalseWallSquare)
            return Fail(key + " belongs on an open square");
        t.creature = CreatureOf(c.Take());
        // CreatureOf accepts each number from 0 to 26, even one without a name of its own, so the
        // placeholder name is refused here as well.
        if (t.creature < 0 || GetMonsterTypeName(t.creature) == std::string("Unrecognized_Type"))
            return Fail("unknown creature");
        // A generator is an actuator that carries a creature, while a group is a kind of its own.
        // The options differ as well: random and reenable are for generators only, health for
        // groups only.
        t.kind = key == "group" ? ThingKind::Group : ThingKind::Actuator;
        if (key == "generator") t.actuatorType = kGenerator;
        while (!c.Done()) {
            std::string w = c.Take();
            if (w == "count") {
                if (!Number(c, 1, 4, &t.count, "a count")) return false;
            } else if (w == "random" && key == "generator") {
                t.randomCount = true;
            } else if (w == "facing") {
                t.facing = DirectionOf(c.Take());
                if (t.facing < 0) return Fail("facing north, east, south or west");
            } else if (w == "health" && key == "group") {
                if (!Number(c, 1, 999, &t.health, "health")) return false;
            } else if (w == "reenable" && key == "generator") {
                if (!Number(c, 0, 255, &t.reenable, "a re-enable delay")) return false;
            } else {
                return Fail("unknown option '" + w + "'");
            }
        }
    } else {
        return Fail("unknown thing '" + key + "'");
    }
    if (!c.Done()) return Fail("more than expected: '" + c.Peek() + "'");
    // Wall texts and messages share the character rule, but only wall texts have the size limit
    // tested next.
    if ((t.kind == ThingKind::WallText || t.kind == ThingKind::Message) && !IsDungeonText(t.text))
        return Fail("a text holds capitals, blanks, full stops and '/' line breaks");
    if (t.kind == ThingKind::WallText && !FitsOnAWall(t.text))
        return Fail("a wall text holds at most 4 lines of at most 18 characters");
    // Appended only after all checks have passed, so the things of a square keep the order of the
    // legend lines.
    square.things.push_back(t);
    return true;
}

// Collects rows and legend first, because the legend stands below the map, and only then builds
// the squares from top left to bottom right. Errors in a legend entry therefore show up when the
// first square with its mark is built.
bool Parser::ParseLevel(const std::string& name) {
    std::string text;
    file_ = name;
    line_ = 0;
    if (!reader_(name, &text)) return Fail("cannot read the level file");
    // This can move the levels read earlier, so a reference to a level is good only until the next
    // ParseLevel; anything kept longer uses the index.
    a_.levels.push_back(Level{});
    Level& level = a_.levels.back();
    level.file = name;
    std::istringstream in(text);
    std::string raw;
    bool inMap = false, mapDone = false;
    // The legend: mark -> (kind line words, thing lines), in order.
    struct LegendEntry {
        Cursor kind;
        // Each thing keeps its own line number, so that an error found later while building
        // squares points to the right line of the legend.
        std::vector<std::pair<int, Cursor>> things;
        int line = 0;
        bool used = false;
    };
    // Entries of a std::map stay where they are when others are added, so the pointer current
    // remains valid.
    std::map<char, LegendEntry> legend;
    LegendEntry* current = nullptr;
    while (std::getline(in, raw)) {
        ++line_;
        // With CR LF line ends the CR would otherwise count as a map column and keep the row end
        // from being recognised.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (inMap) {
            // Map rows skip SplitWords, since '#' and blanks are squares there and neither
            // comments nor separators. A row that reads exactly end closes the map.
            if (raw == "end") {
                inMap = false;
                mapDone = true;
                continue;
            }
            // The width is taken from the first row alone, and every row is later read up to that
            // width, so a shorter one would be read past its end.
            if (!level.rows.empty() && raw.size() != level.rows.front().size())
                return Fail("every row of the map has the same width");
            level.rows.push_back(raw);
            continue;
        }
        Cursor c;
        std::string why;
        if (!SplitWords(raw, &c.words, &why)) return Fail(why);
        if (c.Done()) continue;
        bool indented = raw[0] == ' ' || raw[0] == '\t';
        if (indented) {
            if (current == nullptr) return Fail("an indented line outside a legend entry");
            current->things.emplace_back(line_, c);
            continue;
        }
        current = nullptr;
        std::string key = c.Peek();
        // A single character counts as a mark only once the map is closed; before that it is an
        // unknown statement. Since quotes are dropped, a blank or a comma can serve as a mark when
        // it is quoted.
        if (mapDone && key.size() == 1) {
            char mark = key[0];
            if (legend.count(mark)) return Fail(std::string("a second legend entry for ") + mark);
            c.Take();
            LegendEntry& e = legend[mark];
            // Copied after the mark was taken, so the stored cursor already stands on the square's
            // kind.
            e.kind = c;
            e.line = line_;
            current = &e;
            continue;
        }
        c.Take();
        if (key == "name") {
            if (c.Done() || !c.words[c.at].quoted) return Fail("name needs a quoted text");
            level.name = c.Take();
        } else if (key == "offset") {
            if (!Number(c, 0, 255, &level.xOffset, "an x offset") ||
                !Number(c, 0, 255, &level.yOffset, "a y offset"))
                return false;
        } else if (key == "depth") {
            if (!Number(c, 0, 63, &level.depth, "a depth")) return false;
        } else if (key == "walls") {
            if (!Number(c, 0, 15, &level.wallSet, "a wall set")) return false;
        } else if (key == "floors") {
            if (!Number(c, 0, 15, &level.floorSet, "a floor set")) return false;
        } else if (key == "doors") {
            if (!Number(c, 0, 15, &level.doorTypes[0], "a door type") ||
                !Number(c, 0, 15, &level.doorTypes[1], "a door type"))
                return false;
        } else if (key == "experience") {
            if (!Number(c, 0, 15, &level.experience, "an experience multiplier")) return false;
        } else if (key == "map") {
            if (mapDone) return Fail("a second map");
            inMap = true;
        } else {
            return Fail("unknown statement '" + key + "'");
        }
        if (!c.Done()) return Fail("more than expected: '" + c.Peek() + "'");
    }
    if (inMap) return Fail("the map has no 'end'");
    if (level.rows.empty()) return Fail("the level has no map");
    level.height = static_cast<int>(level.rows.size());
    level.width = static_cast<int>(level.rows.front().size());
    // The width is 0 when the first row is empty, so it needs a lower bound; the height is at
    // least 1 after the test for rows above.
    if (level.width < 1 || level.width > 32 || level.height > 32)
        return Fail("a level has 1 to 32 columns and at most 32 rows");
    level.squares.assign(static_cast<size_t>(level.width * level.height), Square{});
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            char mark = level.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            Square& s = level.At(x, y);
            s.mark = mark;
            // These marks need no legend entry. Each continue goes on with the next column, so a
            // legend entry for one of them is never marked as used and is reported at the end as
            // not on the map.
            switch (mark) {
                case '#':
                    s.kind = kWallSquare;
                    s.cell = 0x00;
                    continue;
                case '.':
                    s.kind = kFloorSquare;
                    s.cell = 0x20;
                    continue;
                case '|':
                case '-':
                    s.kind = kDoorSquare;
                    // Built-in doors start closed: '-' gives 0x8C and '|' gives 0x84, as the door
                    // kind in the legend does without options.
                    s.cell = static_cast<uint8_t>(0x80 | (mark == '-' ? 0x08 : 0) | 4);
                    s.doorWord = 0x0020;
                    continue;
                case 'O':
                    s.kind = kPitSquare;
                    s.cell = 0x48;
                    continue;
                case '>':
                case '<':
                    s.kind = kStairsSquare;
                    s.cell = static_cast<uint8_t>(0x60 | (mark == '<' ? 0x04 : 0));
                    continue;
                default:
                    break;
            }
            auto found = legend.find(mark);
            if (found == legend.end()) {
                line_ = 0;
                return Fail(std::string("the map mark '") + mark + "' has no legend entry");
            }
            LegendEntry& e = found->second;
            e.used = true;
            line_ = e.line;
            // Reading moves the cursor, and the same entry is read again for the next square with
            // this mark, so each square works on a copy. The things below are copied for the same
            // reason.
            Cursor kind = e.kind;
            if (!ParseSquareKind(level, mark, kind, &s)) return false;
            for (auto& [thingLine, words] : e.things) {
                line_ = thingLine;
                Cursor thing = words;
                if (!ParseThing(level, s, x, y, thing)) return false;
            }
        }
    }
    // An entry that no square uses is treated as a mistake. The map is sorted by mark, so the one
    // reported first need not be the first in the file.
    for (auto& [mark, e] : legend)
        if (!e.used) {
            line_ = e.line;
            return Fail(std::string("the legend entry '") + mark + "' is not on the map");
        }
    return true;
}

// Returns true only if the mark occurs exactly once. With several matches x and y hold the last
// one found, and with none they are unchanged, so callers use them only when the count is 1.
bool FindMark(const Level& level, char mark, int* x, int* y, int* count) {
    *count = 0;
    for (int xx = 0; xx < level.width; ++xx)
        for (int yy = 0; yy < level.height; ++yy)
            if (level.At(xx, yy).mark == mark) {
                ++*count;
                *x = xx;
                *y = yy;
            }
    return *count == 1;
}

// Turns marks and names into coordinates and indexes once all levels are read, and checks that
// stairs, pits and mirrors fit their surroundings. It runs over all squares first and then over
// the noted mirrors, moving file_ and line_ along so that errors name the right place.
bool Parser::ResolveTargets() {
    for (size_t l = 0; l < a_.levels.size(); ++l) {
        Level& level = a_.levels[l];
        file_ = level.file;
        for (int x = 0; x < level.width; ++x)
            for (int y = 0; y < level.height; ++y) {
                Square& s = level.At(x, y);
                if (s.kind == kTeleporterSquare) {
                    int target = -1;
                    // The level may be given by its file or by the text of its name statement.
                    for (size_t k = 0; k < a_.levels.size(); ++k)
                        if (a_.levels[k].file == s.targetLevelName ||
                            a_.levels[k].name == s.targetLevelName)
                            target = static_cast<int>(k);
                    int n = 0;
                    if (target >= 0) {
                        FindMark(a_.levels[static_cast<size_t>(target)], s.targetMark, &s.targetX,
                                 &s.targetY, &n);
                    }
                    // n stays 0 when no level matched, so a missing level, a missing mark and a
                    // mark found more than once end in the same message.
                    if (target < 0 || n != 1) {
                        line_ = 0;
                        return Fail(std::string("the teleporter '") + s.mark +
                                    "' names no single mark of a level");
                    }
                    s.targetLevel = target;
                }
                for (Thing& t : s.things) {
                    if (!t.hasTarget) continue;
                    int n = 0;
                    line_ = t.line;
                    if (!FindMark(level, t.targetMark, &t.targetX, &t.targetY, &n))
                        return Fail(std::string("the target '") + t.targetMark +
                                    "' is not one square of this level");
                    // A side has a meaning only on a wall; for a target on any other square it is
                    // reset to 0, whatever the line said.
                    if (level.At(t.targetX, t.targetY).kind != kWallSquare) t.targetSide = 0;
                }
                if (s.kind == kStairsSquare) {
                    // Bit 3 of a stairs square: the way onto them (the first square beside them,
                    // north, east, south, west, that is neither wall nor stairs) runs
                    // north-south (a closed false wall is no way), so that they are seen face on
                    // from that way.
                    const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
                    for (int d = 0; d < 4; ++d) {
                        const int nx = x + dx[d], ny = y + dy[d];
                        if (nx < 0 || ny < 0 || nx >= level.width || ny >= level.height) continue;
                        const Square& n = level.At(nx, ny);
                        if (n.kind == kWallSquare || n.kind == kStairsSquare) continue;
                        if (n.kind == kFalseWallSquare && (n.cell & 0x04) == 0) continue;
                        // Directions 0 and 2 are north and south. With a wall to the north and a
                        // floor to the east, the search stops at d = 1 and the bit stays clear,
                        // even if the south is open too, because the first way found decides.
                        if (d % 2 == 0) s.cell |= 0x08;
                        break;
                    }
                }
                if (s.kind != kStairsSquare && s.kind != kPitSquare) continue;
                // Stairs lead to stairs of the other way, and a pit onto an open square, at the
                // same place one level deeper (or higher).
                bool up = s.kind == kStairsSquare && (s.cell & 0x04) != 0;
                // Offsets place all levels on one common grid. Column 5 of a level with x offset 3
                // is column 8 of the grid, which is column 6 of a level with offset 2.
                int ax = x + level.xOffset, ay = y + level.yOffset;
                // Depth numbers grow downward, so stairs up look for a depth one smaller, and
                // stairs down and pits for one larger.
                int want = level.depth + (up ? -1 : 1);
                bool found = false;
                // Several levels may share a depth and lie side by side. Those that do not cover
                // the place are passed over, and the first that does decides the result, whether
                // it fits or not.
                for (const Level& other : a_.levels) {
                    if (other.depth != want) continue;
                    int ox = ax - other.xOffset, oy = ay - other.yOffset;
                    if (ox < 0 || oy < 0 || ox >= other.width || oy >= other.height) continue;
                    const Square& o = other.At(ox, oy);
                    if (s.kind == kStairsSquare)
                        found = o.kind == kStairsSquare && ((o.cell & 0x04) != 0) != up;
                    else
                        found = o.kind != kWallSquare;
                    break;
                }
                if (!found) {
                    line_ = 0;
                    return Fail(std::string(s.kind == kPitSquare ? "a pit" : "stairs") + " at " +
                                std::to_string(x) + "," + std::to_string(y) +
                                (s.kind == kPitSquare ? " has no open square below"
                                                      : " have no stairs at the other end"));
                }
            }
    }
    for (const PendingMirror& m : mirrors_) {
        file_ = m.file;
        line_ = m.line;
        Level& level = a_.levels[static_cast<size_t>(m.level)];
        // The index is valid because ParseThing appended the mirror right after noting it, and
        // things are never removed.
        Thing& t = level.At(m.x, m.y).things[m.thing];
        // Champion names are unique, as ParseMain refuses a second one, so at most one matches. A
        // champion still negative afterwards means that the name is unknown.
        for (size_t i = 0; i < a_.champions.size(); ++i)
            if (a_.champions[i].name == m.champion) t.champion = static_cast<int>(i);
        if (t.champion < 0) return Fail("no champion named " + m.champion);
        static const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
        // The side points from the wall to the square in front of it: a mirror at 4,7 on the east
        // side faces 5,7. A mirror that faces off the map is refused.
        int fx = m.x + dx[t.side], fy = m.y + dy[t.side];
        if (fx < 0 || fy < 0 || fx >= level.width || fy >= level.height ||
            level.At(fx, fy).kind != kFloorSquare)
            return Fail("a mirror faces a floor square");
    }
    return true;
}

}  // namespace

// Turns the '/' of the written text into real line breaks and leaves the rest as it is.
std::string MessageText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '/') c = '\n';
    return out;
}

// The text begins with a line break of its own, so HI/THERE becomes a break, HI, a break and
// THERE.
std::string FloorMessageText(const std::string& text) {
    return "\n" + MessageText(text);
}

// Writes a champion as lines of text: name, title, an empty line, sex, then health, stamina and
// mana in one row of letters, the attributes in the next and the skills in the last. There are no
// separators within a row, so the fixed widths are what keeps the values apart.
std::string ChampionText(const Champion& ch) {
    // Writes a number in base 16 with the letters A to P for 0 to 15, highest digit first and
    // padded with A. With four letters 100, which is 0x64, becomes AAGE. Higher digits that do not
    // fit the count are dropped.
    auto letters = [](int value, int count) {
        std::string s(static_cast<size_t>(count), 'A');
        for (int i = count - 1; i >= 0; --i, value >>= 4)
            s[static_cast<size_t>(i)] = static_cast<char>('A' + (value & 15));
        return s;
    };
    std::string t = ch.name + "\n" + ch.title + "\n\n" + ch.sex + "\n";
    t += letters(ch.health, 4) + letters(ch.stamina, 4) + letters(ch.mana, 4) + "\n";
    // Two letters hold up to 255, and ParseChampionLine allows at most 224, which is written as
    // OA.
    for (int v : ch.attributes) t += letters(v, 2);
    t += "\n";
    // One letter for the whole value, from A for 0 to Z for 25, and not base 16 as above.
    for (int v : ch.skills) t += static_cast<char>('A' + v);
    return t;
}

// Looks up the square of each hook in the levels. It sets file_ and line_ back to the main file,
// where the hook was written, before anything can fail.
bool Parser::ResolveHooks() {
    file_ = "adventure.txt";
    for (const PendingHook& h : hooks_) {
        line_ = h.line;
        int found = 0;
        Hook hook;
        hook.number = h.number;
        hook.position = h.side;
        for (size_t l = 0; l < a_.levels.size(); ++l) {
            const Level& level = a_.levels[l];
            if (level.file != h.level && level.name != h.level) continue;
            for (int x = 0; x < level.width; ++x)
                for (int y = 0; y < level.height; ++y)
                    if (level.At(x, y).mark == h.mark) {
                        ++found;
                        hook.level = static_cast<int>(l);
                        hook.x = x;
                        hook.y = y;
                    }
        }
        // The count runs over all levels that match the given file or name, so a mark found once
        // in each of two such levels is refused as well.
        if (found != 1) return Fail("a hook names one square: its level and a mark found once");
        a_.hooks.push_back(hook);
    }
    return true;
}

// Takes the text of the main file itself, not its name, and calls readFile for the levels and
// scripts. *out is reset first, so nothing from an earlier use remains, but after a failure it
// holds whatever was read up to the error. The error pointer may be null and is written only on
// failure.
bool ParseAdventure(const std::string& mainText, const FileReader& readFile, Adventure* out,
                    std::string* error) {
    *out = Adventure{};
    Parser p(readFile, out);
    if (p.ParseMain(mainText)) return true;
    if (error != nullptr) *error = p.error;
    return false;
}

}  // namespace adventure
