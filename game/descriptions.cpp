/*
 * Fills the lower inventory panel with the description of one object. DescribeObject resets the
 * shared State, then treats the object as a scroll, a chest or an ordinary record. For a record it
 * gathers state bits and the weight, runs the describe hook while SetDescriptionLine can still
 * change them, and only then prints. PrintDescriptionText moves the text position in State down
 * after each line, so the order of calls is the order on screen. Line texts may point into heap
 * copies that State owns, so replacing or freeing a copy means resetting those pointers.
 */
#include "game/descriptions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/inventory.h"
#include "game/possessions.h"
#include "game/status_boxes.h"
#include "render/planar.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "script/hooks.h"

namespace {

constexpr int kDefaultLineColour = 13;
constexpr int kDescriptionX = 108;
constexpr int kDescriptionY = 59;
constexpr int kLineStep = 7;
constexpr int kWrapWidth = 18;
constexpr int kTextLimit = 127;
constexpr int kOwnedStringTag = 91;
constexpr int kWeightText = 8;
constexpr int kWeightLine = 6;
constexpr int kRemainsIcon = 147;
constexpr int kChestPanelGraphic = 20;
constexpr int kParchmentGraphic = 23;
constexpr int kIconFrameGraphic = 29;
constexpr int kViewBytes = 112;

struct DescriptionState {
    int32_t colours[2 + kDescriptionLines] = {};
    const char* texts[kDescriptionLines] = {};
    uint32_t flags = 0;
    const char* prefix = "(";
    const char* suffix = ")";
    char* owned[kDescriptionOwnedTexts] = {};
    int32_t x = kDescriptionX;
    int32_t y = kDescriptionY;
};
DescriptionState State;
std::vector<std::string> Printed;

void NotePrinted(int32_t y, const char* text) {
    Printed.push_back(std::to_string(y) + ":" + text);
}

const char* const kLineNames[4] = {"CONSUMABLE", "POISONED", "BROKEN", "CURSED"};

int32_t* LineColours() {
    return State.colours + 2;
}

void ResetLines() {
    for (int32_t& c : State.colours) c = kDefaultLineColour;
    for (int i = 0; i < kDescriptionLines; ++i) State.texts[i] = i < 4 ? kLineNames[i] : "";
    State.flags = 0;
    State.prefix = "(";
    State.suffix = ")";
}

void Copy(char* out, const char* text) {
    std::snprintf(out, kDescriptionWorkBytes, "%s", text);
}

uint16_t SlotMask(int info) {
    if (info < 0 || info >= kObjectInfoEntries) return 0;
    return ReadLE16(DatabaseGameTables.objectInfo + kObjectInfoEntryBytes * info + 4);
}

const char* InterfaceText(int n) {
    if (n < 0 || n >= kInterfaceTextCount || d.InterfaceTexts[n] == nullptr) return "";
    return d.InterfaceTexts[n];
}

void DrawDescriptionMark(int32_t byEye) {
    DrawPanelGraphic(byEye != 0 ? 19 : 18, 4, 16, 8);
}

// Hands the describe hook its words in the block and runs it.
void OfferDescribeHook(int32_t a, int32_t b, int32_t c) {
    CurrentDSAParameters->count = 3;
    CurrentDSAParameters->values[0] = a;
    CurrentDSAParameters->values[1] = b;
    CurrentDSAParameters->values[2] = c;
    CallDescribeHook(a, b, c);
}

}  // namespace

int32_t DescriptionTextX() {
    return State.x;
}
int32_t DescriptionTextY() {
    return State.y;
}
uint32_t DescriptionLineFlags() {
    return State.flags;
}
const std::vector<std::string>& DescriptionPrintedLines() {
    return Printed;
}

bool IsObjectCursed(const uint8_t* record) {
    return record != nullptr && ((RecordWord(record, 1) >> 8) & 1) != 0;
}

// The old copy is freed before the new one is made, so text must not point into the same slot. A
// State.texts entry that used the old copy has to be set again by the caller. A slot out of range
// is ignored.
void SetOwnedString(int32_t slot, const char* text) {
    if (slot < 0 || slot >= kDescriptionOwnedTexts) return;
    FreeMemory(State.owned[slot]);
    State.owned[slot] = nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocOrDie(n, kOwnedStringTag));
    std::memcpy(copy, text, n);
    State.owned[slot] = copy;
}

void FreeDescriptionStrings() {
    for (char*& text : State.owned) {
        FreeMemory(text);
        text = nullptr;
    }
    // Some of these point into the copies just freed. The fixed names are dropped too, so
    // ResetLines has to run before they can be shown again.
    for (const char*& text : State.texts) text = nullptr;
}

void PrintDescriptionText(const char* text, int32_t colour) {
    if (text == nullptr) return;
    // Code 12 is removed here, so a text of this character alone moves the position and prints
    // nothing.
    if (text[0] == 12) {
        State.x = kDescriptionX;
        State.y = kDescriptionY;
        ++text;
    }
    char work[kTextLimit + 1];
    std::snprintf(work, sizeof work, "%s", text);
    const char* p = work;
    while (*p != 0) {
        char line[kWrapWidth + 1];
        int32_t rest = static_cast<int32_t>(std::strlen(p));
        int32_t take = rest, skip = rest;
        if (rest > kWrapWidth) {
            int32_t cut = -1;
            // Looks back from index 17 for a space, but not below index 3, which keeps lines from
            // becoming very short. The space itself is not printed: THIS SWORD IS VERY OLD, 22
            // characters, breaks at index 13 into THIS SWORD IS and VERY OLD.
            for (int32_t i = kWrapWidth - 1; i >= 3; --i) {
                if (p[i] == ' ') {
                    cut = i;
                    break;
                }
            }
            if (cut >= 0) {
                take = cut;
                skip = cut + 1;
            } else {
                take = kWrapWidth - 1;
                skip = kWrapWidth;
            }
        }
        std::memcpy(line, p, static_cast<size_t>(take));
        line[take] = 0;
        NotePrinted(State.y, line);
        PaintViewportText(State.x, State.y, colour, line, 0);
        State.y += kLineStep;
        p += skip;
    }
}

int32_t BuildFlagList(uint32_t mask, uint32_t flags, const char* const* names,
                      const int32_t* values, char* out, const char* prefix, const char* suffix) {
    uint32_t set = mask & flags & 0xFFFF;
    int count = 0;
    // The count comes first because the separator after a name depends on how many are still to
    // come. Bits 1, 2 and 3 with the usual names give (POISONED, BROKEN AND CURSED) and the colour
    // of bit 3. Both arrays must reach the highest bit that can be set.
    for (int b = 0; b < 16; ++b) count += (set >> b) & 1;
    out[0] = 0;
    if (count == 0) return -1;
    std::string text = prefix;
    int last = 0, listed = 0;
    for (int b = 0; b < 16; ++b) {
        if (((set >> b) & 1) == 0) continue;
        text += names[b] != nullptr ? names[b] : "";
        ++listed;
        int remaining = count - listed;
        if (remaining >= 2)
            text += ", ";
        else if (remaining == 1)
            text += " AND ";
        last = b;
    }
    text += suffix;
    Copy(out, text.c_str());
    return values[last];
}

void PrintScrollLine(int32_t y, const char* text) {
    char line[17];
    int32_t k = static_cast<int32_t>(std::strlen(text));
    if (k > 16) k = 16;
    for (int32_t i = 0; i < k; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 1);
        else if (c >= 123)
            c = static_cast<unsigned char>(c - 96);
        line[i] = static_cast<char>(c);
    }
    line[k] = 0;
    // Logged before the buffer test and with the original characters, so the line is recorded even
    // when there is nothing to draw on.
    NotePrinted(y, std::string(text, static_cast<size_t>(k)).c_str());
    if (d.ViewportBuffer == nullptr) return;
    // Centres on x 162 at 6 pixels a character: 16 characters start at 162 - 48 = 114.
    PaintString(d.ViewportBuffer, kViewBytes, 162 - (6 * k) / 2, y, 0, 15, line, 999, 0);
}

void DrawScroll(const uint8_t* scroll) {
    char text[kScrollTextBytes];
    std::memset(text, 0, sizeof text);
    const uint8_t* record = scroll != nullptr ? GetTextRecord(RecordWord(scroll, 1)) : nullptr;
    if (record != nullptr) DecodeText(text, record, kDecodeEvenInvisible | 2, 991);
    // Limits the text to 1006 characters so that the second NUL below still falls inside the
    // buffer.
    text[sizeof text - 2] = 0;
    size_t end = std::strlen(text);
    text[end + 1] = 0;  // a second NUL after the text
    const char* firstBreak = std::strchr(text, '\n');
    DrawPanelGraphic(kParchmentGraphic, 5, 144, 8);
    // Counts the lines so that the block can be centred. Two lines count as 2 with or without a
    // closing line break, and a second closing break adds nothing.
    int32_t n = 1;
    if (firstBreak != nullptr) {
        const char* rest = firstBreak + 1;
        size_t restLength = std::strlen(rest);
        for (const char* c = rest; *c != 0; ++c) n += *c == '\n';
        bool endsWithBreak = restLength > 0 && rest[restLength - 1] == '\n';
        if (!endsWithBreak) n += 1;
        if (restLength >= 2 && rest[restLength - 1] == '\n' && rest[restLength - 2] == '\n') n -= 1;
    } else {
        n += 1;  // the empty rest does not end with a line break
    }
    if (n > kScrollMaxLines) n = kScrollMaxLines;
    // Centres the block on y 92: two lines start at 85, nine at 92 - 31 = 61.
    int32_t y = 92 - (kLineStep * n) / 2;
    const char* p = text;
    for (int32_t printed = 0; printed < n && *p != 0; ++printed) {
        const char* stop = std::strchr(p, '\n');
        size_t length = stop != nullptr ? static_cast<size_t>(stop - p) : std::strlen(p);
        char line[kScrollTextBytes];
        std::memcpy(line, p, length);
        line[length] = 0;
        PrintScrollLine(y, line);
        y += kLineStep;
        if (stop == nullptr) break;
        p = stop + 1;
    }
}

void SetDescriptionLine(int32_t source, int32_t line, int32_t colour) {
    if (line < 0 || line >= kDescriptionLines) return;
    LineColours()[line] = colour;
    if (source == -1) {
        State.flags |= 1u << line;
        return;
    }
    if (source == -2) {
        State.flags &= ~(1u << line);
        return;
    }
    Location l = UnpackLocation(static_cast<uint32_t>(source));
    if (!IsSquareOnLevel(l.level, l.x, l.y)) return;
    RN o = FirstObjectAtLocation(l);
    // Walks the objects of the square; the step limit ends the walk should the chain loop. It does
    // not stop at the first match, so with several texts at the position the last one stays.
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps <= ObjectIndirectIndex.entryCount;
         ++steps) {
        if (GetRecordType(o) == DBText && GetObjectPosition(o) == l.position) {
            const uint8_t* text = GetTextRecord(o);
            if (text != nullptr) {
                char decoded[kScrollTextBytes];
                decoded[0] = 0;
                DecodeTextNumber(decoded, RecordWord(text, 1) >> 3, kDecodeEvenInvisible | 2,
                                 sizeof decoded);
                SetOwnedString(line, decoded);
                State.texts[line] = State.owned[line];
                State.flags |= 1u << line;
            }
        }
        o = GetNextObject(o);
    }
}

void DescribeObject(RN object, int32_t byEye) {
    DSAParameterBlock own{};
    DSAParameterBlock* saved = CurrentDSAParameters;
    // Scripts run from here get a block of their own. It lives on the stack, so the saved pointer
    // has to be put back before returning; a new early return must do so too.
    CurrentDSAParameters = &own;
    ResetLines();
    Printed.clear();
    // The chest is repacked once while the eye or the mouth is held: repacking does not
    // release them, so waiting for that would never end.
    if (d.PressingEye != 0 || d.PressingMouth != 0) {
        if (TimerTrace && TraceFile() != nullptr)
            std::fprintf(TraceFile(),
                         "%06x DescribeObject calling RepackChest. d.PressingEye=%x. "
                         "d.PressingMouth=%x\n",
                         d.Time, d.PressingEye, d.PressingMouth);
        RepackChest();
    }
    PrintDescriptionText("\x0c", kDefaultLineColour);
    int32_t champion = d.InventoryChampion - 1;
    int type = GetRecordType(object);
    uint8_t* record = GetRecordAddress(object);
    if (type == DBScroll) {
        RN shown = object;
        // A script may put another object number into the second value to have that scroll shown
        // instead. A number that is out of range or not a scroll is ignored.
        OfferDescribeHook(0, object, champion);
        int32_t asked = CurrentDSAParameters->values[1];
        if (asked > 0 && asked < ObjectIndirectIndex.entryCount &&
            GetRecordType(static_cast<RN>(asked)) == DBScroll)
            shown = static_cast<RN>(asked);
        DrawScroll(GetRecordAddress(shown));
    } else if (type == DBChest) {
        OpenChest(object, record, byEye);
    } else if (record != nullptr) {
        int icon = GetObjectIconNumber(object);
        DrawPanelGraphic(kChestPanelGraphic, 5, 144, 8);
        DrawPanelGraphic(kIconFrameGraphic, 3, 32, 12);
        uint16_t w1 = RecordWord(record, 1);
        char work[kDescriptionWorkBytes];
        if (icon == kRemainsIcon) {
            char name[9] = {};
            std::memcpy(name, ChampionAt((w1 >> 14) & 3)->name, 8);
            std::snprintf(work, sizeof work, "%s %s", name, InterfaceText(kRemainsIcon));
        } else if (type == DBPotion && icon != 163 && icon != 195 && champion >= 0 &&
                   DetermineMastery(champion, 2) >= 2) {
            // A champion whose mastery of skill 2 is at least 2 sees a character for the record's
            // low byte ahead of the name: 200 gives code 95 + 5 = 100.
            std::snprintf(work, sizeof work, "%c %s", static_cast<char>(95 + (w1 & 0xFF) / 40),
                          InterfaceText(icon));
        } else {
            Copy(work, InterfaceText(icon));
        }
        PaintViewportText(134, 68, 13, work, 0);
        DrawIconInViewport(icon, 111, 59);
        State.y = 87;
        uint32_t flags = 0, mask = 0xFF0;
        int info = GetObjectInfoIndex(object);
        if (type == DBWeapon) {
            // Moves record bits 9, 14 and 8 to flag bits 1, 2 and 3, the order of kLineNames.
            // Clothing below has its broken bit at 13 instead of 14.
            flags = ((w1 >> 9) & 1) << 1 | ((w1 >> 14) & 1) << 2 | ((w1 >> 8) & 1) << 3;
            mask = 14;
            if (icon >= 4 && icon <= 7 && ((w1 >> 10) & 15) == 0)
                PrintDescriptionText("(BURNT OUT)", kDefaultLineColour);
        } else if (type == DBClothing) {
            flags = ((w1 >> 13) & 1) << 2 | ((w1 >> 8) & 1) << 3;
            mask = 12;
        } else if (type == DBPotion) {
            flags = SlotMask(info);
            mask = 1;
        } else if (type == DBMisc && (icon == 8 || icon == 9)) {
            static const char* const kFill[4] = {"(EMPTY)", "(ALMOST EMPTY)", "(ALMOST FULL)",
                                                 "(FULL)"};
            mask = 0;
            PrintDescriptionText(kFill[(w1 >> 14) & 3], kDefaultLineColour);
        } else if (type == DBMisc && icon >= 0 && icon <= 3) {
            mask = 0;
            std::snprintf(work, sizeof work, "PARTY FACING%s", d.DirectionNames[icon & 3]);
            PrintDescriptionText(work, kDefaultLineColour);
        } else if (type == DBMisc) {
            flags = SlotMask(info) | (IsObjectCursed(record) ? 8u : 0u);
            mask = 9;
        }
        // Bit 6 is set for every type, so the weight is shown unless a script hides it. A poisoned
        // and cursed weapon has flags 10, which gives 0x4A.
        State.flags = ((flags & 15) | 0x40) & (mask | 0x40);
        uint16_t weight = GetObjectWeight(object);
        std::snprintf(work, sizeof work, "WEIGHS %d.%d KG.", weight / 10, weight % 10);
        SetOwnedString(kWeightText, work);
        State.texts[kWeightLine] = State.owned[kWeightText];
        // State is read again after this call, so lines that the script shows, hides or recolours
        // take effect.
        OfferDescribeHook(static_cast<int32_t>(State.flags), object, champion);
        if (State.flags != 0) {
            // With only bit 6 or 7 set the list is empty and its colour is -1, but printing an
            // empty text draws nothing.
            int32_t colour = BuildFlagList(State.flags & 0x3F, 0xFFFF, State.texts, LineColours(),
                                           work, State.prefix, State.suffix);
            PrintDescriptionText(work, colour);
        }
        if (State.flags & 0x40) PrintDescriptionText(State.texts[6], LineColours()[6]);
        if (State.flags & 0x80) PrintDescriptionText(State.texts[7], LineColours()[7]);
    }
    DrawDescriptionMark(byEye);
    CurrentDSAParameters = saved;
}
