// The record and cell printers of the database dump and the shared text routines.
#include "dump/dump_printers.h"

#include <cstdarg>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/game_state.h"
#include "runtime/bytes.h"

// Turns dungeon records and squares into readable lines of the dump. PrintRecord picks a layout by
// record type and hands actuators to PrintActuatorRecord, which splits them into those that act on
// a target square and those that act locally, then describes both the trigger and its effect on
// the target. Output goes through DumpPrint to the shared DumpFile, so the file must be set before
// a printer runs or its text is dropped. While printing, items of type DBMisc also have their
// whereabouts stored in DumpMiscTable. Packed fields are unpacked here with shifts and masks on
// the record words.
FILE* DumpFile = nullptr;
// Receives item positions as PrintRecord meets them. While it is null, RecordMiscLocation returns
// early and the dump text is unaffected.
MiscLocationTable* DumpMiscTable = nullptr;

// With no file open this does nothing, so printers can be called without checking for one.
// Arguments must match the format exactly, as in printf, since nothing here verifies them.
void DumpPrint(const char* format, ...) {
    if (DumpFile == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(DumpFile, format, args);
    va_end(args);
}

// Upper bound on steps when following object links. A list that loops back on itself would
// otherwise never reach RNeof and the dump would hang; one more than the entry count leaves room
// for a list holding every entry.
int32_t DumpListLimit() {
    return ObjectIndirectIndex.entryCount + 1;
}

namespace {

// Pairs an ornament number, as read from the level's own ornament list, with its dump text.
struct WallGraphicName {
    int number;
    const char* text;
};
// Searched linearly by PrintWallGraphic, so the order is free and gaps are allowed. A number that
// is absent, such as 4 or 9, ends up in the "Unknown Wall Graphic" text.
const WallGraphicName kWallGraphicNames[] = {
    {1, "Graphic=Square Alcove."},
    {2, "Graphic=Rune Altar."},
    {3, "Graphic=Ornate Alcove."},
    {5, "Graphic=Plain Keyhole."},
    {6, "Graphic=Wall Ring."},
    {7, "Graphic=Small Switch."},
    {8, "Graphic=Dent."},
    {11, "Graphic-Wall Crack."},
    {12, "Graphic=Slime Outlet."},
    {14, "Graphic=Tiny Switch."},
    {15, "Graphic=Green Button(Out)."},
    {16, "Graphic=Blue Button(Out)."},
    {17, "Graphic=Coin Slot."},
    {18, "Graphic=Double Keyhole."},
    {19, "Graphic=Square Keyhole."},
    {20, "Graphic=Winged Keyhole."},
    {21, "Graphic=Block Keyhole."},
    {22, "Graphic=Stone Keyhole."},
    {23, "Graphic=Cross Keyhole."},
    {24, "Graphic=Gold/Turquoise Keyhole."},
    {25, "Graphic=Skeleton Keyhole."},
    {26, "Graphic=Gold Keyhole."},
    {27, "Graphic=Turquoise Keyhole."},
    {28, "Graphic=Emerald Keyhole."},
    {29, "Graphic=Ruby Keyhole."},
    {30, "Graphic=Sun Keyhole."},
    {31, "Graphic=Master Keyhole."},
    {32, "Graphic=Gem Hole."},
    {35, "Graphic=Water Fountain"},
    {36, "Graphic=Manacles."},
    {37, "Graphic=Demon Face."},
    {38, "Graphic=Empty Torch Holder."},
    {40, "Graphic=Poison Holes."},
    {41, "Graphic=Fireball Holes."},
    {42, "Graphic=Dagger Holes."},
    {43, "Graphic=Mirror."},
    {44, "Graphic=Lever(Up)."},
    {45, "Graphic=Lever(Down)."},
    {47, "Graphic=Red Button(Out)."},
    {48, "Graphic=Eye Switch."},
    {49, "Graphic=Big Switch(Out)."},
    {50, "Graphic=Crack Switch(Out)."},
    {54, "Graphic=Big Switch(In)."},
};

// Indexed by the two-bit action of an actuator, like the two tables below it, so each needs
// exactly four entries in this order: 0 opens, 1 closes, 2 toggles, 3 holds.
const char* const kOpenCloseWords[4] = {"Open", "Close", "Toggle", "Hold"};
const char* const kTeleporterWords[4] = {"Activate", "Deactivate", "Toggle", "Hold"};
const char* const kFalseWallWords[4] = {"Open", "Close", "Toggle", "Hold open"};
// Indexed by bits 13 and 14 of a teleporter's word 1.
const char* const kScopeTexts[4] = {"Objects Only", "Monsters Only", "Objects and Party",
                                    "Everything"};
// Indexed by the value of a launcher actuator. Each text carries its own newline, and the null
// slots 4 and 5 must be tested before printing, so that they take the fallback text instead.
const char* const kMissileWords[8] = {"Fireball missiles\n", "Poison Blobs\n", "Lightning Bolts\n",
                                      "Dispells\n",          nullptr,          nullptr,
                                      "Poison Bolts\n",      "Poison Clouds\n"};

// Gives the record's number within its own type, as shown in the dump. An invalid reference yields
// 0, which looks the same as a genuine record 0.
int RecordIndexOf(RN rn) {
    return IsValidIndirectIndex(rn) ? ObjectIndirectIndex.entryRecord[rn] : 0;
}

// Goes through the icon number, because the name table is indexed by icon and not by record.
const char* ObjectName(RN rn) {
    return DumpObjectTypeName(GetObjectIconNumber(rn));
}

// The bytes that follow a level's last square (creature types, then ornament lists).
const uint8_t* AfterLevelSquares(int level) {
    int w = LevelWidth(level);
    int h = LevelHeight(level);
    if (w <= 0 || h <= 0) return nullptr;
    uint8_t* last = GetSquareAddress(level, w - 1, h - 1);
    return last ? last + 1 : nullptr;
}

// Flags an unusual counter setup: normally closed combined with an action other than 3 (hold). Any
// other combination prints nothing.
void PrintVeryStrange(bool normallyClosed, int action) {
    if (normallyClosed && action != 3)
        DumpPrint("\nVery Strange...Normally closed and action = %d\n", action);
}

void PrintMissileKind(int value) {
    if (value >= 0 && value < 8 && kMissileWords[value] != nullptr)
        DumpPrint("%s", kMissileWords[value]);
    else
        DumpPrint("????? missiles\n");
}

// Word 1 of a scroll is a reference to a text record, not a text index. The type is checked before
// PrintTextRecord reads it, because another record type would have its word 1 misread as a text
// index.
void PrintScrollText(const uint8_t* scroll) {
    RN text = RecordWord(scroll, 1);
    DumpPrint("    Scroll - Text object = %04x\n", text);
    if (GetRecordType(text) == DBText) {
        const uint8_t* record = GetRecordAddress(text);
        if (record != nullptr) PrintTextRecord(record);
    }
}

// Describes what sets off an actuator lying on a square that is not a wall. The meaning of value
// depends on kind: a facing for 3, an object type for 4 and 8, a current count for 48.
void PrintFloorActuator(int kind, int value, bool normallyClosed, int action) {
    switch (kind) {
        case 0:
            DumpPrint("Actuator disabled\n");
            break;
        case 1:
            DumpPrint("Pressure pad operated by anything.\n");
            break;
        case 2:
            DumpPrint("Pressure pad operated by party or monsters.\n");
            break;
        case 3:
            DumpPrint("Pressure pad operated by party");
            // Value 0 means that facing does not matter, and then normallyClosed tells stepping
            // off from stepping on. Values 1 to 4 name a direction, so 2 prints "-facing East";
            // anything higher is printed as a number.
            if (value != 0) {
                DumpPrint("-facing ");
                static const char* const directions[5] = {nullptr, "North", "East", "South",
                                                          "West"};
                if (value >= 1 && value <= 4)
                    DumpPrint("%s", directions[value]);
                else
                    DumpPrint(" %d", value);
            } else {
                DumpPrint(" stepping ");
                DumpPrint("%s", normallyClosed ? "off" : "on");
                DumpPrint(" the pad");
            }
            DumpPrint("\n");
            break;
        case 4:
            DumpPrint("A pressure pad operated only by a ");
            DumpPrint("%s\n", DumpObjectTypeName(value));
            break;
        case 7:
            DumpPrint("A pressure pad operated by monsters.\n");
            break;
        case 8:
            DumpPrint("A pressure pad operated only if party %s a %s\n",
                      normallyClosed ? "does not have" : "has", DumpObjectTypeName(value));
            break;
        case 48:
            DumpPrint("A counter.  Current value is %d.  ", value);
            PrintVeryStrange(normallyClosed, action);
            DumpPrint("  Not affected by touching.\n");
            break;
        default:
            DumpPrint("Unknown Actuator type= %d.\n", kind);
            break;
    }
}

// Wall counterpart of PrintFloorActuator. The same kind number means something else here: 3 is a
// pad for the party on a floor but an object used and kept in hand on a wall. The record and its
// position are passed along because naming the graphic depends on the wall face.
void PrintWallActuator(const uint8_t* a, RN rn, int level, int x, int y) {
    uint16_t w1 = RecordWord(a, 1);
    uint16_t w2 = RecordWord(a, 2);
    // The low seven bits of word 1 hold the kind and the upper nine the value, so 0x0203 gives
    // kind 3 and value 4.
    int kind = w1 & 0x7F;
    int value = w1 >> 7;
    int action = (w2 >> 3) & 3;
    bool normallyClosed = (w2 & 0x20) != 0;
    // Wrapped in a lambda because each kind places the graphic at a different point of its line,
    // and some leave it out.
    auto graphic = [&] { PrintWallGraphic(a, rn, level, x, y); };
    switch (kind) {
        case 0:
            graphic();
            DumpPrint(" Actuator Disabled.\n");
            break;
        case 1:
            DumpPrint("Simple Pushbutton");
            if (action == 3) {
                DumpPrint("-ConstPressure so no action.  ");
            } else {
                DumpPrint("-Press with anything.  ");
                graphic();
                DumpPrint("\n");
            }
            break;
        case 2:
            graphic();
            DumpPrint("  Operated by %s hand.\n", normallyClosed ? "empty" : "full");
            break;
        case 3:
            graphic();
            DumpPrint(" Operated by %s", DumpObjectTypeName(value));
            DumpPrint(" and object remains in hand.\n");
            break;
        case 4:
            graphic();
            DumpPrint(" Operated by %s", DumpObjectTypeName(value));
            DumpPrint(" and object removed from hand.\n");
            break;
        case 5:
            DumpPrint("And/Nor Gate.  Current binary value = ");
            // The gate keeps its current inputs in the low four bits of value and the wanted
            // pattern in the next four. A value of 0x35 prints current 0101 and target 0011.
            PrintBits(value & 15, 4);
            DumpPrint(".  Target binary value = ");
            PrintBits((value >> 4) & 15, 4);
            DumpPrint("\n");
            break;
        case 6:
        case 48:
            DumpPrint("A counter.  Current value is %d.  ", value);
            PrintVeryStrange(normallyClosed, action);
            graphic();
            DumpPrint("  Not affected by touching.\n");
            break;
        case 13:
            graphic();
            DumpPrint(" It holds a %s\n", DumpObjectTypeName(value));
            break;
        case 14:
            graphic();
            DumpPrint("  Actuator not affected by touching.\n");
            break;
        case 18:
            graphic();
            DumpPrint("  End of game Sequence?\n");
            break;
        default:
            DumpPrint("Unknown actuator type=%d\n", kind);
            break;
    }
}

// Handles actuators whose local bit is set in word 2. Their word 3 is not read as a target square,
// so no target effect follows; instead the text states what the actuator does by itself.
void PrintLocalActuator(const uint8_t* a, RN rn, int level, int x, int y) {
    uint16_t w1 = RecordWord(a, 1);
    uint16_t w3 = RecordWord(a, 3);
    int kind = w1 & 0x7F;
    int value = w1 >> 7;
    auto graphic = [&] { PrintWallGraphic(a, rn, level, x, y); };
    switch (kind) {
        case 0:
            DumpPrint("      Actuator disabled.\n");
            break;
        case 1:
            DumpPrint("      Rotate Actuator List (In/Out, etc).\n");
            break;
        case 3:
            // Dividing by 16 drops the low four bits, so words 160 to 175 all match 10 here.
            // Everything else of kind 3 is reported as rotating the list.
            if (w3 / 16 == 10)
                DumpPrint("      Unknown increase in skill???\n");
            else
                DumpPrint("      Rotate Actuator List (In/Out, etc).\n");
            break;
        case 6:
            PrintMonsterGenerator(a);
            DumpPrint("\n");
            break;
        case 8:
            DumpPrint("      ");
            graphic();
            DumpPrint("  Not affected by touching.  Launches ");
            PrintMissileKind(value);
            break;
        case 10:
            DumpPrint("      ");
            graphic();
            DumpPrint("  Not affected by touching.  Launches two ");
            // Does not use PrintMissileKind, because an unnamed type is shown here as a
            // hexadecimal number. The sum wraps to 16 bits: value 5 has no word and prints 0xff85.
            if (value >= 0 && value < 8 && kMissileWords[value] != nullptr)
                DumpPrint("%s", kMissileWords[value]);
            else
                DumpPrint("missiles of type 0x%04x\n", (value + 0xFF80) & 0xFFFF);
            break;
        case 13:
        case 14:
            DumpPrint("      ");
            graphic();
            DumpPrint(
                "  Not affected by touching.  Launches one of whatever is in the proper "
                "position\n");
            break;
        case 15:
            DumpPrint("      ");
            graphic();
            DumpPrint(
                "  Not affected by touching.  Launches two of whatever is in the proper "
                "position\n");
            break;
        default:
            DumpPrint("      Function unknown\n");
            break;
    }
}

// The square of a target, written after its effect text.
void PrintTargetSquare(int level, int x, int y) {
    PrintLevelPosition(level, x, y);
    DumpPrint("\n");
}

}  // namespace

// Accepts any number, including raw actuator values up to 511, and falls back to "unknown" for
// those outside the table or without text. The result is never null, so callers can hand it
// directly to a %s.
const char* DumpObjectTypeName(int n) {
    if (n >= 0 && n < kInterfaceTextCount && d.InterfaceTexts[n] != nullptr)
        return d.InterfaceTexts[n];
    return "unknown";
}

// Unpacks text n into buffer, three five-bit codes per 16-bit word, and returns the length without
// the terminator. At most size - 1 characters are stored and longer text is cut off. A bad index
// or missing text data gives an empty string and 0; a null buffer or a size below 1 gives 0 with
// nothing written.
int DecodeDungeonText(char* buffer, int n, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    int len = 0;
    buffer[0] = 0;
    if (n < 0 || n >= TextOffsetCount || d.TextOffsets == nullptr || d.TextWords == nullptr)
        return 0;
    const uint8_t* words = reinterpret_cast<const uint8_t*>(d.TextWords);
    // Copies one escape table entry, stopping at a zero byte or at the entry's full width. An
    // entry that fills its width has no terminator, so the capacity check is what keeps the copy
    // from running into the next entry.
    auto append = [&](const uint8_t* text, int capacity) {
        for (int i = 0; i < capacity && text[i] != 0 && len < size - 1; ++i)
            buffer[len++] = static_cast<char>(text[i]);
    };
    // Lives outside the word loop because an escape may be the last code of one word and its
    // argument the first code of the next.
    int escape = 0;
    bool done = false;
    // Offsets count words, not bytes. The check against TextWordCount ends a text that lacks an
    // end code.
    for (int32_t wi = d.TextOffsets[n]; !done && wi >= 0 && wi < d.TextWordCount; ++wi) {
        uint16_t word = ReadBE16(words + 2 * wi);
        for (int f = 0; f < 3 && !done; ++f) {
            // Takes bits 10-14, then 5-9, then 0-4; the top bit is ignored. Word 0x0443 holds the
            // codes 1, 2 and 3 and decodes to "BCD".
            int code = (word >> (10 - 5 * f)) & 31;
            // A pending escape must be tested before the special codes, since the code after it is
            // a table index. Any of its 32 values is valid there, even the one that would
            // otherwise end the text.
            if (escape == kTextCodeShortEscape) {
                append(TextEscapeTables + kShortEscapeTableOffset + 2 * code, 2);
                escape = 0;
            } else if (escape == kTextCodeLongEscape) {
                append(TextEscapeTables + kMessageEscapeTableOffset + 8 * code, 8);
                escape = 0;
            } else if (code == kTextCodeEnd) {
                done = true;
            } else if (code == kTextCodeShortEscape || code == kTextCodeLongEscape) {
                escape = code;
            } else {
                char c = code <= 25                  ? static_cast<char>('A' + code)
                         : code == kTextCodeSpace    ? ' '
                         : code == kTextCodeFullStop ? '.'
                                                     : '/';
                if (len < size - 1) buffer[len++] = c;
            }
            // Checked after each code, so decoding stops as soon as the buffer is full and one
            // byte remains for the terminator.
            if (len >= size - 1) done = true;
        }
    }
    buffer[len] = 0;
    return len;
}

// Stores where an item was found, as four bytes at its record number. Callers pass whatever object
// they meet and other types are ignored. The place is 0 for an item on the square itself, 1 for
// one in a chest and 2 for one carried by monsters. A second call for the same item overwrites the
// first.
void RecordMiscLocation(MiscLocationTable* table, RN rn, int level, int x, int y, int place) {
    if (table == nullptr || table->entries == nullptr) return;
    if (GetRecordType(rn) != DBMisc) return;
    if (!CheckIndirectIndex(rn)) return;
    int index = ObjectIndirectIndex.entryRecord[rn];
    if (index < 0 || index >= table->count) return;
    uint8_t* e = table->entries + 4 * index;
    e[0] = static_cast<uint8_t>(level);
    e[1] = static_cast<uint8_t>(x);
    e[2] = static_cast<uint8_t>(y);
    e[3] = static_cast<uint8_t>(place);
}

// Explains the abbreviations in the actuator and link lines, so a new abbreviation there needs a
// line here too.
void PrintDumpLegend() {
    static const char* const lines[] = {
        "HINT DB3 = switch or actuator\n",
        "HINT CF  = Cell flags\n",
        "HINT L   = dungeon level\n",
        "HINT TX  = target X\n",
        "HINT TY  = target Y\n",
        "HINT TP  = target position\n",
        "HINT OO  = once only\n",
        "HINT au  = audible\n",
        "HINT NC  = normally closed\n",
        "HINT NO  = normally open\n",
        "HINT DL  = delay\n",
        "HINT act = action\n",
        "HINT LK  = link (pos,db,index)\n",
        "HINT obj = object (pos,db,index)\n",
        "HINT disable = #clock ticks monster generator is disabled\n",
        "HINT num = number of monsters to generate\n",
    };
    for (const char* line : lines) DumpPrint("%s", line);
    DumpPrint("\n\n");
}

// Adds the level's offsets, so the output is in coordinates common to the dungeon and not in the
// level's own. With an x offset of 10, a square at x 5 prints as 15. Callers must pass local
// coordinates, or the offset is counted twice.
void PrintLevelPosition(int level, int x, int y) {
    DumpPrint("%02d(%02d,%02d)", level, x + LevelXOffset(level), y + LevelYOffset(level));
}

// Prints the lowest n bits, highest first: value 5 with n 4 gives "0101".
void PrintBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) DumpPrint("%s", ((value >> i) & 1) ? "1" : "0");
}

// The type comes from SquareTypeOf, while the low four bits mean something different for each
// type, so they are decoded inside each case.
void PrintCellType(uint8_t cell) {
    switch (SquareTypeOf(cell)) {
        case SquareWall:
            DumpPrint(" STONE ");
            break;
        case SquareFloor:
            DumpPrint(" OPEN ");
            break;
        case SquarePit:
            DumpPrint(" PIT ");
            break;
        case SquareStairs:
            DumpPrint(" STAIRS ");
            break;
        case SquareDoor: {
            // Needs all eight entries, as the index is the full range of the low three bits.
            static const char* const states[8] = {"Open",
                                                  "passable",
                                                  "impassable",
                                                  "Impassable.  Perhaps passable to monsters.",
                                                  "Closed. Perhaps passable to monsters.",
                                                  "bashed open",
                                                  "impassable",
                                                  "impassable"};
            DumpPrint(" DOOR %s", states[cell & 7]);
            break;
        }
        case SquareTeleporter:
            DumpPrint(" TELEPORTER %s", (cell & 8) ? "Active " : "Inactive ");
            break;
        case SquareFalseWall:
            // Bit 2 makes the wall invisible, and the passable test covers bits 0 and 2. An
            // invisible wall therefore always prints as passable, while a visible one is passable
            // when bit 0 is set.
            DumpPrint(" FALSEWALL %s%s", (cell & 4) ? "Invisible " : "Visible ",
                      (cell & 5) ? "Passable " : "Impassable ");
            break;
        default:
            DumpPrint("Roomtype =???\n");
            break;
    }
}

// Shows a reference as position, record type and record number. The end marker is handled first
// because it refers to no record; its text is padded to keep columns roughly even.
void PrintLink(RN rn) {
    if (rn == RNeof) {
        DumpPrint("LK=eof       ");
        return;
    }
    DumpPrint("LK=%d,%02d,%04d ", GetObjectPosition(rn), GetRecordType(rn), RecordIndexOf(rn));
}

void PrintTextRecord(const uint8_t* textRecord) {
    // The text index sits above the low three bits of word 1, so 0x0019 selects text 3.
    int index = RecordWord(textRecord, 1) >> 3;
    char text[kDumpTextBufferSize];
    DecodeDungeonText(text, index, sizeof text);
    DumpPrint("    Text index %04x\n", index);
    DumpPrint("    %s\n", text);
}

// Prints one record, with the square it was found on. The cell byte matters for two types: doors
// take their orientation from it, and actuators use it to tell wall from floor. Objects inside
// chests and monster groups are listed here too, but the record's own link is printed and not
// followed, so walking the square's list is up to the caller.
void PrintRecord(RN rn, uint8_t cell, int level, int x, int y) {
    const uint8_t* r = GetRecordAddress(rn);
    int type = GetRecordType(rn);
    if (r == nullptr) {
        DumpPrint("    unimplemented \n");
        return;
    }
    int n = RecordIndexOf(rn);
    RN link = RecordLink(r);
    uint16_t w1 = RecordWord(r, 1);
    const int32_t limit = DumpListLimit();
    // A null link marks an unused record, whose other fields should not be interpreted. Types
    // without a text in this switch, such as DBText and DBScroll, continue to their normal
    // printing.
    if (link == RNnul) {
        const char* nullText = nullptr;
        switch (type) {
            case DBDoor:
                nullText = "DB0 NULL record\n";
                break;
            case DBTeleporter:
                nullText = "DB1 NULL record\n";
                break;
            case DBActuator:
                nullText = "    ACTUATOR NULL record\n";
                break;
            case DBMonsterGroup:
                nullText = "Monster NULL record\n";
                break;
            case DBWeapon:
                nullText = "    object NULL record\n";
                break;
            case DBClothing:
                nullText = "Clothing Item NULL record\n";
                break;
            case DBPotion:
                nullText = "Potion NULL record\n";
                break;
            case DBChest:
                nullText = "    NULL Chest record!\n";
                break;
            case DBMisc:
                nullText = "Miscellaneous Item NULL record\n";
                break;
            default:
                break;
        }
        if (nullText != nullptr) {
            DumpPrint("%s", nullText);
            return;
        }
    }
    switch (type) {
        case DBDoor:
            DumpPrint("    DOOR %04d ", n);
            PrintLink(link);
            DumpPrint("0x%04x ", w1);
            DumpPrint("%s", (cell & 8) ? "N/S " : "E/W ");
            // In a door's word 1, bit 0 is the type, bit 5 the opening direction, bit 6 the
            // switch, bit 7 fireball and bit 8 axe.
            if (w1 & 0x40) DumpPrint("w/Switch ");
            DumpPrint("%s", (w1 & 1) ? "Type 1   " : "Type 0 ");
            if (w1 & 0x80) DumpPrint("Open with Fireball ");
            if (w1 & 0x100) DumpPrint("Can open with Axe ");
            DumpPrint("opens=%s ", (w1 & 0x20) ? "up " : "sideways ");
            DumpPrint("\n");
            break;
        case DBTeleporter: {
            // The destination level is a byte of its own, and its offsets, not those of the
            // current level, must be applied to the target square.
            int destinationLevel = r[5];
            DumpPrint("    TELEPORTER %04d ", n);
            PrintLink(link);
            DumpPrint(" to ");
            // Word 1 packs x in bits 0-4, y in 5-9, the direction in 10-11, face or rotate in 12,
            // the scope in 13-14 and the sound in 15. For 0x0443 that is x 3, y 2 and "rotate 1",
            // with no sound and scope "Objects Only".
            PrintLevelPosition(destinationLevel, w1 & 31, (w1 >> 5) & 31);
            DumpPrint(" %s %d %s %s\n", (w1 & 0x1000) ? "face" : "rotate", (w1 >> 10) & 3,
                      (w1 & 0x8000) ? "Buzz" : "No Buzz", kScopeTexts[(w1 >> 13) & 3]);
            break;
        }
        case DBText:
            PrintTextRecord(r);
            break;
        case DBActuator:
            PrintActuatorRecord(rn, level, x, y, cell);
            break;
        case DBMonsterGroup: {
            int creature = r[4] & 31;
            // Two bits store the group size minus one, so 0x40 in this byte means three monsters.
            // The result of 1 to 4 also limits how many hit point words, starting at word 3, are
            // read below.
            int count = ((r[14] >> 5) & 3) + 1;
            DumpPrint("    MONSTER %04d ", n);
            PrintLink(link);
            DumpPrint(" monstertype = %02d ", creature);
            DumpPrint("%s ", GetMonsterTypeName(creature));
            DumpPrint(" number=%d ", count);
            DumpPrint("HP=");
            for (int m = 0; m < count; ++m)
                DumpPrint(m == 0 ? "%04d" : ",%04d", RecordWord(r, 3 + m));
            // For a monster group, word 1 is the head of its possessions list; RNeof means it
            // carries nothing.
            RN first = w1;
            if (first != RNeof) {
                DumpPrint("possessions=");
                int32_t steps = 0;
                for (RN p = first; p != RNeof && p != RNnul && steps < limit;
                     p = GetNextObject(p), ++steps) {
                    DumpPrint("<%s>", ObjectName(p));
                }
            }
            DumpPrint("\n     ");
            for (int i = 0; i < 16; ++i) DumpPrint("%02x ", r[i]);
            DumpPrint("\n");
            int32_t steps = 0;
            // Walks the same list again, now one object per line. Locations are recorded in this
            // pass alone, which keeps each possession to a single entry.
            for (RN p = first; p != RNeof && p != RNnul && steps < limit;
                 p = GetNextObject(p), ++steps) {
                DumpPrint("      0x%04x <%s>\n", p, ObjectName(p));
                RecordMiscLocation(DumpMiscTable, p, level, x, y, 2);
            }
            break;
        }
        case DBWeapon:
            DumpPrint("    object %04d ", n);
            PrintLink(link);
            DumpPrint("0x%04x ", w1);
            DumpPrint(" objecttype = %03d ", GetObjectIconNumber(rn));
            DumpPrint("%s ", ObjectName(rn));
            DumpPrint("\n");
            break;
        case DBClothing:
        case DBPotion:
            DumpPrint(type == DBClothing ? "    CLOTHING ITEM %04d " : "    POTION %04d ", n);
            PrintLink(link);
            DumpPrint("0x%04x ", w1);
            DumpPrint("(%03d=%s)", GetObjectIconNumber(rn), ObjectName(rn));
            DumpPrint("\n");
            break;
        case DBScroll:
            PrintScrollText(r);
            break;
        case DBChest: {
            DumpPrint("    Chest %04d ", n);
            PrintLink(link);
            DumpPrint("0x%04x 0x%04x 0x%02x 0x%02x", w1, RecordWord(r, 2), r[6], r[7]);
            int32_t steps = 0;
            // A chest's word 1 heads its contents. As with possessions, one walk builds the
            // summary line and a second prints details, with steps reset in between so that both
            // get the full limit.
            for (RN p = w1; p != RNeof && p != RNnul && steps < limit;
                 p = GetNextObject(p), ++steps)
                DumpPrint("<%s>", ObjectName(p));
            DumpPrint("\n");
            steps = 0;
            for (RN p = w1; p != RNeof && p != RNnul && steps < limit;
                 p = GetNextObject(p), ++steps) {
                DumpPrint("      0x%04x <%s>\n", p, ObjectName(p));
                // A scroll in a chest is not passed to PrintRecord, so its text has to be printed
                // here.
                if (GetRecordType(p) == DBScroll) {
                    const uint8_t* scroll = GetRecordAddress(p);
                    if (scroll != nullptr) PrintScrollText(scroll);
                }
                RecordMiscLocation(DumpMiscTable, p, level, x, y, 1);
            }
            break;
        }
        case DBMisc:
            DumpPrint("    MISCELLANEOUS ITEM %04d ", n);
            PrintLink(link);
            DumpPrint("0x%04x ", w1);
            DumpPrint("%s", ObjectName(rn));
            DumpPrint("\n");
            RecordMiscLocation(DumpMiscTable, rn, level, x, y, 0);
            break;
        default:
            DumpPrint("    unimplemented \n");
            break;
    }
}

// Prints the raw words, then the decoded fields. Bit 11 of word 2 decides the rest: clear means
// the actuator acts on a target square and gets a trigger and an effect description, set means a
// local action.
void PrintActuatorRecord(RN rn, int level, int x, int y, uint8_t cell) {
    const uint8_t* a = GetRecordAddress(rn);
    if (a == nullptr) return;
    uint16_t w1 = RecordWord(a, 1);
    uint16_t w2 = RecordWord(a, 2);
    uint16_t w3 = RecordWord(a, 3);
    int kind = w1 & 0x7F;
    int value = w1 >> 7;
    DumpPrint("    ACTUATOR");
    DumpPrint("[%04x %04x %04x %04x] ", RecordWord(a, 0), w1, w2, w3);
    if ((w2 & 0x800) == 0) {
        // Word 3 holds the target position in bits 4-5, x in 6-10 and y in 11-15. For example,
        // 0x1950 is position 1 at x 5, y 3. The target is on the actuator's own level, as no level
        // is stored with it.
        int targetX = (w3 >> 6) & 31;
        int targetY = (w3 >> 11) & 31;
        int targetPosition = (w3 >> 4) & 3;
        int action = (w2 >> 3) & 3;
        bool normallyClosed = (w2 & 0x20) != 0;
        DumpPrint("typ=%02d ", kind);
        DumpPrint("val=%03d ", value);
        DumpPrint("Target=");
        PrintLevelPosition(level, targetX, targetY);
        DumpPrint("%1d ", targetPosition);
        DumpPrint("OO=%d ", (w2 >> 2) & 1);
        DumpPrint("au=%d ", (w2 >> 6) & 1);
        DumpPrint("act=%d ", action);
        DumpPrint("%s", normallyClosed ? "NC " : "NO ");
        DumpPrint("DL=%02d \n", (w2 >> 7) & 15);
        DumpPrint("      ");
        // The square holding the actuator, not its target, decides how the kind is read.
        if (SquareTypeOf(cell) != SquareWall)
            PrintFloorActuator(kind, value, normallyClosed, action);
        else
            PrintWallActuator(a, rn, level, x, y);
        PrintTargetEffect(level, targetX, targetY, targetPosition, action);
    } else {
        DumpPrint("typ=%02d val=%03d\n", kind, value);
        PrintLocalActuator(a, rn, level, x, y);
    }
}

// Prints the creature, the number created and how long the generator then stays disabled. The line
// is left open, and the caller ends it.
void PrintMonsterGenerator(const uint8_t* actuator) {
    uint16_t w1 = RecordWord(actuator, 1);
    uint16_t w2 = RecordWord(actuator, 2);
    int creature = w1 >> 7;
    DumpPrint("     %03d %s ", creature, GetMonsterTypeName(creature));
    DumpPrint("Monster Generator num=");
    int count = (w2 >> 7) & 15;
    // Bit 3 of the count marks a range starting at 1, with the low three bits as its top: 11
    // prints "1->3", while 3 prints plain "3".
    if (count & 8)
        DumpPrint("1->%d ", count & 7);
    else
        DumpPrint("%d ", count);
    DumpPrint("OO=%d ", (w2 >> 2) & 1);
    int b = actuator[7];
    // One byte covers short and long delays. Below 128 it counts ticks directly; from there it
    // rises in steps of 64, so 128 still gives 128, 130 gives 256 and 255 gives 8256.
    DumpPrint("Disable=%04d ", b < 128 ? b : (b - 126) * 64);
}

// Names the ornament on the wall face the actuator belongs to, or says why there is none to name.
// No newline is printed, since callers continue the line.
void PrintWallGraphic(const uint8_t* actuator, RN rn, int level, int x, int y) {
    static const int dx[4] = {0, 1, 0, -1};
    static const int dy[4] = {-1, 0, 1, 0};
    // The position selects the side of the wall: 0 north, 1 east, 2 south, 3 west. The
    // neighbouring square on that side is where a viewer would have to stand.
    int position = GetObjectPosition(rn) & 3;
    int fx = x + dx[position];
    int fy = y + dy[position];
    // A face bordering the level's edge or another wall cannot be seen. The bounds test must come
    // first, because the square's address is dereferenced right after it.
    if (!IsSquareOnLevel(level, fx, fy) ||
        SquareTypeOf(*GetSquareAddress(level, fx, fy)) == SquareWall) {
        DumpPrint("Graphic unreachable.");
        return;
    }
    // The top four bits of word 2 are an ordinal counted from 1 into the level's ornament list,
    // with 0 meaning no graphic.
    int g = RecordWord(actuator, 2) >> 12;
    if (g == 0) {
        DumpPrint("No Wall Graphic.");
        return;
    }
    const uint8_t* ld = LevelDescriptorOf(level);
    const uint8_t* after = AfterLevelSquares(level);
    int ornament = -1;
    // The ornament list follows the creature types, whose count is the high half of ld[12], so
    // that many bytes are skipped. With four creature types, ordinal 2 reads after[5]. An ordinal
    // beyond the count in ld[10] leaves -1, which matches no name and is reported as unknown.
    if (ld != nullptr && after != nullptr && g - 1 < (ld[10] & 15))
        ornament = after[(ld[12] >> 4) + g - 1];
    for (const WallGraphicName& name : kWallGraphicNames) {
        if (name.number == ornament) {
            DumpPrint("%s", name.text);
            return;
        }
    }
    DumpPrint("Unknown Wall Graphic ordinal = %d num= %d.", g, ornament);
}

// Describes what happens on the target square. Pits, doors, teleporters and false walls change
// themselves, so one line suffices; on walls and floors the effect lies with the actuators found
// there, each of which may add a line.
void PrintTargetEffect(int level, int x, int y, int position, int action) {
    // Keeps the index within the four-entry word tables.
    action &= 3;
    int type =
        IsSquareOnLevel(level, x, y) ? SquareTypeOf(*GetSquareAddress(level, x, y)) : SquareWall;
    const int32_t limit = DumpListLimit();
    switch (type) {
        case SquareWall:
        case SquareFloor: {
            int32_t steps = 0;
            RN first = IsSquareOnLevel(level, x, y) ? FirstObjectOnSquare(level, x, y) : RNeof;
            for (RN o = first; o != RNeof && o != RNnul && steps < limit;
                 o = GetNextObject(o), ++steps) {
                if (GetRecordType(o) != DBActuator) continue;
                const uint8_t* a = GetRecordAddress(o);
                if (a == nullptr) continue;
                int kind = ActuatorType(a);
                int index = RecordIndexOf(o);
                // Tested ahead of the other kinds, so a disabled target is reported as such on
                // floors and walls alike.
                if (kind == 0) {
                    DumpPrint("      ");
                    DumpPrint("Actuator %04d at ", index);
                    PrintLevelPosition(level, x, y);
                    DumpPrint(" is disabled\n");
                    continue;
                }
                // Kind 48 is a counter on either square type, but kind 6 is one on walls alone; on
                // a floor it generates monsters. Action 0 counts up and any other action counts
                // down.
                if (kind == 48 || (type == SquareWall && kind == 6)) {
                    DumpPrint("      ");
                    DumpPrint("%s", action == 0 ? "Increment" : "Decrement");
                    DumpPrint(" Counter at ");
                    PrintTargetSquare(level, x, y);
                    continue;
                }
                if (type == SquareFloor) {
                    // These pads are set off by the party or monsters, and being targeted adds no
                    // line for them.
                    if (kind == 3 || kind == 7) continue;
                    if (kind == 6) {
                        DumpPrint("      Create monsters at ");
                        PrintTargetSquare(level, x, y);
                    } else {
                        DumpPrint("      Unknown timer 5 results\n");
                    }
                    continue;
                }
                switch (kind) {
                    case 1:
                    case 4:
                        break;
                    case 5: {
                        // For a gate, the target position chooses which of the four input bits
                        // changes, matching the current binary value shown by PrintWallActuator.
                        // Action 2 with position 3 prints "Toggle bit 3".
                        static const char* const words[4] = {"Set", "Clear", "Toggle",
                                                             "Hold bit set on"};
                        DumpPrint("      ");
                        DumpPrint("%s", words[action]);
                        DumpPrint(" bit %d in ACTUATOR %d at ", position, index);
                        PrintTargetSquare(level, x, y);
                        break;
                    }
                    case 8:
                    case 10:
                    case 14:
                        DumpPrint("      ");
                        DumpPrint("Launches missile at ");
                        PrintTargetSquare(level, x, y);
                        break;
                    case 15:
                        DumpPrint("      ");
                        DumpPrint("Launches missiles at ");
                        PrintTargetSquare(level, x, y);
                        break;
                    case 18:
                        DumpPrint("      End of Game???\n");
                        break;
                    default:
                        DumpPrint("      Unknown timer 6 results\n");
                        break;
                }
            }
            break;
        }
        case SquarePit:
            DumpPrint("      ");
            DumpPrint("%s Pit at ", kOpenCloseWords[action]);
            PrintTargetSquare(level, x, y);
            break;
        case SquareDoor:
            DumpPrint("      ");
            DumpPrint("%s Door at ", kOpenCloseWords[action]);
            PrintTargetSquare(level, x, y);
            break;
        case SquareTeleporter:
            DumpPrint("      ");
            DumpPrint("%s Teleporter at ", kTeleporterWords[action]);
            PrintTargetSquare(level, x, y);
            break;
        case SquareFalseWall:
            DumpPrint("      ");
            DumpPrint("%s FalseWall at ", kFalseWallWords[action]);
            PrintTargetSquare(level, x, y);
            break;
        // Reached by square types without a case above, stairs among them.
        default:
            DumpPrint("      Unknown Actuator results\n");
            break;
    }
}
