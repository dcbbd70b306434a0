/*
 * Carries a champion candidate at a mirror from the click to a final place in the party, and
 * handles clicks on the champion bar and an open chest along the way. The routines are resumable:
 * each stores a state, calls the next through the routine table, returns at once, and continues
 * from that state when it is entered again. Control runs from ClickPanel to ConcludeMirrorChoice
 * and, for a reincarnation, on to EnterChampionName, which waits a VBL at a time. The candidate is
 * already counted as the party's last member throughout, so a cancel has to take it out again.
 */
#include "game/mirrors.h"

#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/switches.h"
#include "game/champions.h"
#include "game/commands.h"
#include "game/inventory.h"
#include "game/message_area.h"
#include "game/possessions.h"
#include "game/spells.h"
#include "game/status_boxes.h"
#include "render/graphic_cache.h"
#include "render/palette.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/screen.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/options.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"

namespace {

// The three state enums name the points at which a routine resumes. A routine must put its state
// back to the start value before it returns for good, or the next call would resume in the middle.
enum ClickPanelState : int32_t {
    kClickPanelStart = 0,
    kClickPanelAfterChoice = 1,
};
enum MirrorChoiceState : int32_t {
    kMirrorChoiceStart = 0,
    kMirrorChoiceAfterNameEntry = 2,
};
enum NameEntryState : int32_t {
    kNameEntryStart = 0,
    kNameEntryAfterVBL = 1,
    kNameEntryWaiting = 2,
};

constexpr int kNameField = 1;
constexpr int kTitleField = 2;
constexpr int kNameLength = 7;
constexpr int kTitleLength = 19;
constexpr int kNameX = 177;
constexpr int kNameY = 91;
constexpr int kTitleX = 105;
constexpr int kTitleY = 109;
constexpr int kKeyboardGraphic = 27;
constexpr int kKeyEnter = 13;
constexpr int kKeyBackspace = 8;
constexpr int kTapRelease = 2781;
constexpr int kViewBytes = 112;
constexpr int kScreenBytes = 160;
constexpr int kViewGroups = 1904;
constexpr int kPanelWithChest = 4;
constexpr int kPanelWithMirror = 5;
constexpr int kCloseInventory = 4;
// The callers' marks in the pointer's hide log.
constexpr int kNameEntryHideCode = 59;
constexpr int kMirrorHideCode = 61;

int32_t PanelState = kClickPanelStart;
int32_t ChoiceState = kMirrorChoiceStart;
// The choice is kept here across the name entry and read back on resuming, in place of the
// argument.
int32_t ChoiceCommand = 0;

// The state of the one name entry in progress. length and the cursor belong to the field being
// typed, and full means that the title has all 19 characters and no cursor is drawn.
struct NameEntry {
    int32_t state = kNameEntryStart;
    int32_t field = kNameField;
    int32_t length = 0;
    int32_t cursorX = kNameX;
    int32_t cursorY = kNameY;
    bool full = false;
    char savedName[8] = {};
    int32_t savedLength = 0;
};
NameEntry Entry;

// Bounds the walks over a square's object list, so that a list linked back to itself still ends.
int32_t ListWalkLimit() {
    return ObjectIndirectIndex.entryCount + 1;
}
bool IsObject(RN rn) {
    return rn != RNeof && rn != RNnul;
}

void FillScreenRect(const Rect16& r) {
    if (GetScreenBitmap() == nullptr) return;
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(GetScreenBitmap(), &r, 0, kScreenBytes);
}

void PaintOnScreen(int32_t x, int32_t y, int32_t foreground, const char* text) {
    HideMouseCursor(kNameEntryHideCode);
    PaintStringOnScreen(x, y, foreground, 12, text, 0);
    ShowMouseCursor();
}

// The 8 table bytes need not end in a NUL, so they are copied and terminated. The buffer is
// static, and every call overwrites it.
const char* CursorText() {
    static char text[9];
    std::memcpy(text, d.Item562 + kItem562NameCursorText, 8);
    text[8] = 0;
    return text;
}

char* FieldText(Champion* ch) {
    return Entry.field == kNameField ? ch->name : ch->title;
}
int32_t FieldSize() {
    return Entry.field == kNameField ? 8 : 20;
}

void ToTitle() {
    Entry.field = kTitleField;
    Entry.length = 0;
    Entry.cursorX = kTitleX;
    Entry.cursorY = kTitleY;
}

// Must follow each key: it works out again whether the title is full, which KeyStep relies on, and
// draws the cursor in colour 9 at the new position. At 19 title characters there is no next
// position, so nothing is drawn.
void CursorStep() {
    Entry.full = Entry.field == kTitleField && Entry.length == kTitleLength;
    if (!Entry.full) {
        HideMouseCursor(kNameEntryHideCode);
        PaintStringOnScreen(Entry.cursorX, Entry.cursorY, 9, 12, CursorText(), 0);
        ShowMouseCursor();
    }
}

// Paints the same characters over the cursor in colour 13, the colour of the typed letters and the
// entry lines.
void EraseCursor() {
    PaintOnScreen(Entry.cursorX, Entry.cursorY, 13, CursorText());
}

void EndNameEntry() {
    TapMode = 1;
    Entry.state = kNameEntryStart;
    ReturnFromRoutine();
}

void RecordNameKey(int32_t key) {
    RecordEvent(&GlobalRecordLog,
                RecordedEvent{static_cast<uint16_t>(key), 0xFFFF, RC_NAME_CHARACTER});
}

// Applies one key to the current field. Outside playback a waiting host key replaces k, which is
// how the input step can pass 0. The key is recorded before it is changed to upper case, and again
// during playback, so the log gets the keys as they came in.
void KeyStep(Champion* ch, int32_t k) {
    if (!PlaybackFileIsOpen() && HostHook.keyPending()) {
        int key = HostHook.takeKey();
        if (key >= 0) k = key;
    }
    RecordNameKey(k);
    if (k >= 'a' && k <= 'z') k -= 32;
    bool character = (k >= 'A' && k <= 'Z') || k == '.' || k == ',' || k == ';' || k == ':' ||
                     (k == ' ' && Entry.length != 0);
    if (character) {
        // One byte stays free for the NUL: 7 characters in the 8-byte name, 19 in the 20-byte
        // title. The seventh name character moves the entry on to the title by itself.
        if (!Entry.full && Entry.length < FieldSize() - 1) {
            char glyph[2] = {static_cast<char>(k), 0};
            PaintOnScreen(Entry.cursorX, Entry.cursorY, 13, glyph);
            char* text = FieldText(ch);
            text[Entry.length] = static_cast<char>(k);
            text[Entry.length + 1] = 0;
            Entry.length += 1;
            Entry.cursorX += 6;
            if (Entry.field == kNameField && Entry.length == kNameLength) ToTitle();
        }
    } else if (k == kKeyEnter) {
        if (Entry.field == kNameField && Entry.length >= 1) {
            EraseCursor();
            ToTitle();
        }
    } else if (k == kKeyBackspace) {
        if (Entry.field == kNameField && Entry.length == 0) return;
        // When the title is full no cursor was drawn, so there is none to erase.
        if (!Entry.full) EraseCursor();
        if (Entry.length > 0) {
            Entry.cursorX -= 6;
            Entry.length -= 1;
            FieldText(ch)[Entry.length] = 0;
        } else {
            // Backspace in an empty title returns to the name and removes its last letter. For a
            // 7-letter name, length becomes 6 and cursorX 177 + 36 = 213; without the removal the
            // name would have no room for another letter.
            Entry.field = kNameField;
            int32_t n = static_cast<int32_t>(strnlen(ch->name, 8));
            Entry.length = n > 0 ? n - 1 : 0;
            Entry.cursorX = kNameX + 6 * Entry.length;
            Entry.cursorY = kNameY;
            ch->name[Entry.length] = 0;
        }
    }
}

// OK: false when the name is refused (another party member has it).
bool FinishNameEntry(Champion* ch) {
    // Trailing spaces are cut before the comparison, so "ANNA " is refused when the party has an
    // "ANNA". On refusal the untrimmed name comes back, so that the text still matches what is on
    // the screen and the typing can go on.
    std::memcpy(Entry.savedName, ch->name, 8);
    Entry.savedLength = Entry.length;
    int32_t n = static_cast<int32_t>(strnlen(ch->name, 8));
    while (n > 0 && ch->name[n - 1] == ' ') ch->name[--n] = 0;
    char name[9] = {};
    std::memcpy(name, ch->name, 8);
    for (int i = 0; i < d.ChampionCount - 1 && i < 4; ++i) {
        char other[9] = {};
        std::memcpy(other, ChampionAt(i)->name, 8);
        if (CompareStrings(name, other) == 0) {
            std::memcpy(ch->name, Entry.savedName, 8);
            Entry.length = Entry.savedLength;
            return false;
        }
    }
    return true;
}

// The state must be set before the call, and the caller must return right after it. Once the VBL
// has passed, EnterChampionName goes straight to its input step.
void WaitForInput() {
    Entry.state = kNameEntryAfterVBL;
    CallRoutine(kWaitOneVBLRoutine);
}

void ClickPanelEntry(const FrameWord* args) {
    ClickPanel(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]));
}
void ConcludeMirrorChoiceEntry(const FrameWord* args) {
    ConcludeMirrorChoice(static_cast<int32_t>(args[0]));
}
void EnterChampionNameEntry(const FrameWord* args) {
    EnterChampionName(reinterpret_cast<Champion*>(args[0]));
}

}  // namespace

void BindMirrorRoutines() {
    BindRoutine(kClickPanelRoutine, ClickPanelEntry);
    BindRoutine(kConcludeMirrorChoiceRoutine, ConcludeMirrorChoiceEntry);
    BindRoutine(kEnterChampionNameRoutine, EnterChampionNameEntry);
}

void ResetMirrors() {
    PanelState = kClickPanelStart;
    ChoiceState = kMirrorChoiceStart;
    ChoiceCommand = 0;
    Entry = {};
}

void ClickPanel(int32_t x, int32_t y) {
    // The choice has finished, so this pass only returns to the caller; looking up x and y again
    // would act on the same click twice.
    if (PanelState == kClickPanelAfterChoice) {
        PanelState = kClickPanelStart;
        ReturnFromRoutine();
        return;
    }
    if (d.PanelContent == kPanelWithChest && d.LeaderIndex != -1) {
        int k = ZoneLookup(d.Item561 + kItem561ChestPanelZones, x, y, 2);
        if (k != 0) ClickSlotBox(k - 20);
    } else if (d.PanelContent == kPanelWithMirror && d.EmptyHanded != 0) {
        int k = ZoneLookup(d.Item561 + kItem561MirrorPanelZones, x, y, 2);
        if (k != 0) {
            PanelState = kClickPanelAfterChoice;
            CallRoutine1(kConcludeMirrorChoiceRoutine, k);
            return;
        }
    }
    PanelState = kClickPanelStart;
    ReturnFromRoutine();
}

void ClickChampionBar(int32_t c, int32_t x, int32_t y) {
    // c counts from 0 but d.InventoryChampion from 1, so 0 there matches no champion.
    if (c + 1 == d.InventoryChampion) {
        SetLeader(c);
        return;
    }
    int k = ZoneLookup(d.Item561 + kItem561ChampionBarZones, x, y, 2);
    if (k >= 16 && k <= 19)
        SetLeader(k - 16);
    else if (k >= 20 && k <= 27)
        ClickSlotBox(k - 20);
}

// Bits 6 and 7 of word 2 hold the message number plus 1, with 0 for none: a control word of 0x0080
// gives 2 and sends message 1. Bit 9 suppresses the message.
void SendPortraitActuatorMessage(RN actuator, int32_t level, int32_t x, int32_t y) {
    const uint8_t* a = GetActuatorRecord(actuator);
    if (a == nullptr) return;
    uint16_t control = RecordWord(a, 2);
    int message = (control >> 6) & 3;
    if (((control >> 9) & 1) != 0 || message == 0) return;
    SendMessageToCell(0, message - 1, level, x, y, (RecordWord(a, 3) >> 12) & 3);
}

// Clears all skill experience, lowers the attributes and statistics unless KXRules is set, then
// hands out 12 single points at random in either case. One attribute can receive several of them.
void ReincarnateChampion(Champion* ch) {
    for (ChampionSkill& skill : ch->skills) {
        skill.temporary = 0;
        skill.experience = 0;
    }
    if (!KXRules) {
        int32_t f = ReincarnationFactors.attributeFactor;
        int32_t g = ReincarnationFactors.statisticsFactor;
        for (int a = 1; a <= 6; ++a) {
            int32_t current = GetAttributeCurrent(ch, a);
            // The cut is taken in sixteenths of the current value, and the result becomes both
            // current and maximum. A current value of 40 with a factor of 2 gives 40 - 80 / 16 =
            // 35, but never less than the attribute's minimum.
            int32_t v = current - (f * current) / 16;
            if (v < GetAttributeMinimum(ch, a)) v = GetAttributeMinimum(ch, a);
            SetAttributeCurrent(ch, a, v);
            SetAttributeMaximum(ch, a, v);
        }
        auto scale = [g](uint16_t value) {
            // Keeps (16 - g) sixteenths, rounded toward zero: 100 with g = 4 becomes 75. The cast
            // makes a value stored as negative scale as a negative number.
            return static_cast<uint16_t>(static_cast<int16_t>(value) * (16 - g) / 16);
        };
        ch->hp = scale(ch->hp);
        ch->maxHP = scale(ch->maxHP);
        ch->stamina = scale(ch->stamina);
        ch->maxStamina = scale(ch->maxStamina);
        ch->mana = scale(ch->mana);
        ch->maxMana = scale(ch->maxMana);
    }
    for (int i = 0; i < 12; ++i) {
        int k = static_cast<int>(RandomBelow(7));
        AddAttributeCurrent(ch, k, 1);
        AddAttributeMaximum(ch, k, 1);
    }
}

void ConcludeMirrorChoice(int32_t command) {
    int32_t i = d.ChampionCount - 1;
    if (i < 0 || i >= 4) {
        ChoiceState = kMirrorChoiceStart;
        ReturnFromRoutine();
        return;
    }
    Champion* ch = ChampionAt(i);
    // Second pass of a reincarnation: the mirror's square was dealt with before the name entry and
    // must not be handled again, so only the champion changes here before the common ending.
    if (ChoiceState == kMirrorChoiceAfterNameEntry) {
        command = ChoiceCommand;
        ReincarnateChampion(ch);
    } else if (command == kMirrorCancel) {
        ShowHideInventory(kCloseInventory);
        d.MirrorCandidate = 0;
        if (d.ChampionCount == 1) SetLeader(-1);
        d.ChampionCount = static_cast<int16_t>(d.ChampionCount - 1);
        HideMouseCursor(kMirrorHideCode);
        FillScreenRect(
            Rect16{static_cast<int16_t>(69 * i), static_cast<int16_t>(69 * i + 66), 0, 28});
        // Turns the absolute cell into one relative to the party's facing. The added 4 keeps it in
        // 0 to 3: cell 1 with facing 3 gives -2, then 2. ch still points to the candidate's record
        // although the count has already dropped.
        int cell = ((ch->cell - d.PartyFacing) % 4 + 4) % 4;
        Rect16 formation;
        std::memcpy(&formation, d.Item562 + kItem562FormationRectangles + 8 * cell, 8);
        FillScreenRect(formation);
        ShowMouseCursor();
        RedrawPanels();
        ChoiceState = kMirrorChoiceStart;
        ReturnFromRoutine();
        return;
    } else {
        d.MirrorCandidate = 0;
        int facing = d.PartyFacing & 3;
        int32_t fx = d.PartyX + DatabaseGameTables.dx[facing];
        int32_t fy = d.PartyY + DatabaseGameTables.dy[facing];
        // The candidate's belongings are taken off the mirror's square, so that an object is not
        // both in a slot and in the square's list.
        for (RN slot : ch->slots)
            if (IsObject(slot)) RemoveObjectFromCell(slot, fx, fy);
        // The mirror hangs on the side of its square that faces the party, opposite to the party's
        // own facing: 0 gives side 2.
        int side = (facing + 2) & 3;
        bool stop = false;
        RN o = GetFirstObject(fx, fy);
        // The first walk looks for one portrait actuator on that side with bit 9 clear, sends its
        // message and clears the low seven bits of its word 1. Its word 2 bit 8 decides whether
        // the second walk is left out.
        for (int32_t steps = 0; IsObject(o) && steps < ListWalkLimit(); ++steps) {
            uint8_t* a = GetRecordType(o) == DBActuator ? GetActuatorRecord(o) : nullptr;
            if (a != nullptr && GetObjectPosition(o) == side &&
                ActuatorType(a) == kActuatorTypePortrait && ((RecordWord(a, 2) >> 9) & 1) == 0) {
                SendPortraitActuatorMessage(o, d.CurrentLevel, fx, fy);
                SetRecordWord(a, 1, static_cast<uint16_t>(RecordWord(a, 1) & ~0x7F));
                stop = TestWord2Bit8(a);
                break;
            }
            o = GetNextObject(o);
        }
        o = GetFirstObject(fx, fy);
        // Starts again at the head and clears the same bits in the side's other actuators too,
        // whatever their type. A portrait with bit 8 set ends the walk, after its own bits are
        // cleared.
        for (int32_t steps = 0; !stop && IsObject(o) && steps < ListWalkLimit(); ++steps) {
            uint8_t* a = GetRecordType(o) == DBActuator ? GetActuatorRecord(o) : nullptr;
            if (a != nullptr && GetObjectPosition(o) == side) {
                if (ActuatorType(a) == kActuatorTypePortrait) {
                    SendPortraitActuatorMessage(o, d.CurrentLevel, fx, fy);
                    stop = TestWord2Bit8(a);
                }
                SetRecordWord(a, 1, static_cast<uint16_t>(RecordWord(a, 1) & ~0x7F));
            }
            o = GetNextObject(o);
        }
        if (command == kMirrorReincarnate) {
            ChoiceState = kMirrorChoiceAfterNameEntry;
            ChoiceCommand = command;
            CallRoutine1(kEnterChampionNameRoutine, reinterpret_cast<FrameWord>(ch));
            return;
        }
    }
    // Common ending for both choices. The first champion to join also becomes leader and spell
    // caster, since the party had nobody in either role.
    if (d.ChampionCount == 1) {
        d.LastPartyMoveTime = static_cast<int32_t>(d.Time);
        SetLeader(0);
        SelectSpellCaster(0);
    } else {
        DrawSpellCasterTabs(d.SpellCasterIndex);
    }
    int colour = d.Item562[kItem562ChampionColours + i];
    char name[9] = {};
    std::memcpy(name, ch->name, 8);
    QueueItem562Line();
    QueuePrintLine(colour, name);
    // The English texts begin with a space because they continue the row on which the name was
    // printed.
    QueuePrintLine(colour,
                   TranslateText(command == kMirrorReincarnate ? " REINCARNATED" : " RESURRECTED"));
    ShowHideInventory(kCloseInventory);
    RedrawPanels();
    SetArrowPointer(d.LeaderIndex != -1 ? 1 : 0);
    ChoiceState = kMirrorChoiceStart;
    ReturnFromRoutine();
}

// Maps a screen point to a key of a grid with 10-pixel steps, 11 keys to a row, and returns 0
// outside it or on a dividing line. Point (150, 130) is row 1, column 4, so o is 15 and the key is
// 80, 'P'.
int32_t NameKeyboardKey(int32_t x, int32_t y) {
    if (x < 107 || x > 215 || y < 116 || y > 144) return 0;
    if ((x + 4) % 10 == 0) return 0;
    // The line at y 135 counts as part of the key in the last column, because the positions above
    // and below it (21 and 32) form one Enter key.
    if ((y + 5) % 10 == 0 && !(x >= 207 && y == 135)) return 0;
    int32_t row = (y - 116) / 10, column = (x - 107) / 10;
    int32_t o = 11 * row + column;
    if (o == 21 || o == 32) return kKeyEnter;
    int32_t key = 65 + o;
    // Enter takes position 21, so the letters behind it are one place late: position 22 gives 87
    // and is corrected to 86, 'V'. Results above 90 are past 'Z' and index the character table
    // from 1.
    if (key >= 87) key -= 1;
    if (key > 90) key = d.Item562[kItem562KeyboardCharacters + (key - 90)];
    return key;
}

// Each pass ends by finishing the entry, waiting a VBL or storing the waiting state, so the set-up
// below runs once per entry. While waiting, a pass handles at most one tap and then any keys.
void EnterChampionName(Champion* ch) {
    if (ch == nullptr) {
        EndNameEntry();
        return;
    }
    if (Entry.state == kNameEntryStart) {
        TapMode = 2;
        d.ByteRectangleMode = 0;
        Rect16 band{3, 170, 3, 8};
        if (d.ViewportBuffer != nullptr)
            FillPlanarRectangle(d.ViewportBuffer, &band, 12, kViewBytes);
        const uint8_t* keyboard = GetGraphic(kKeyboardGraphic);
        if (keyboard != nullptr && d.ViewportBuffer != nullptr) {
            d.ByteRectangleMode = 0;
            BlitBitmap(keyboard, d.ViewportBuffer, d.Item562 + kItem562PanelRect5, 0, 0, 72,
                       kViewBytes, 4);
        }
        // The lines show 7 and 19 places, the limits of the two fields. The viewport's y is 33
        // less than the screen's: 58 here is kNameY 91, and 76 is kTitleY 109.
        PaintViewportText(177, 58, 13, "_______", 0);
        PaintViewportText(105, 76, 13, "___________________", 0);
        HideMouseCursor(kNameEntryHideCode);
        RequestPalette(0);
        SetArrowPointer(0);
        ShowMouseCursor();
        std::memset(ch->name, 0, sizeof ch->name);
        std::memset(ch->title, 0, sizeof ch->title);
        Entry = {};
        CursorStep();
    } else if (Entry.state == kNameEntryWaiting) {
        if (CommandQueueIsEmpty()) {
            WaitForInput();
            return;
        }
        CommandQueueEntry tap = CommandQueue[d.CommandReadIndex];
        d.CommandReadIndex = static_cast<int16_t>((d.CommandReadIndex + 1) % kCommandQueueSlots);
        if (tap.command != kTapRelease) {
            int32_t x = tap.x, y = tap.y;
            int32_t key = 0;
            if (x >= 197 && x <= 215 && y >= 147 && y <= 155) {
                // The name needs at least one letter, while the title may stay empty. A refused
                // name leaves key at 0, so the entry just goes on waiting.
                if (Entry.field == kTitleField || Entry.length >= 1) {
                    if (FinishNameEntry(ch)) {
                        // Key 0 marks the end of the entry in the record log; playback ends the
                        // entry when it reads it.
                        RecordNameKey(0);
                        EndNameEntry();
                        return;
                    }
                }
            } else if (x >= 107 && x <= 175 && y >= 147 && y <= 155) {
                key = kKeyBackspace;
            } else {
                key = NameKeyboardKey(x, y);
            }
            if (key == 0) {
                WaitForInput();
                return;
            }
            KeyStep(ch, key);
            CursorStep();
        }
    }
    // The input step: keys waiting or played back are handled at once.
    for (int32_t guard = 0; guard < 10000; ++guard) {
        if (!PlaybackFileIsOpen()) {
            if (!HostHook.keyPending()) {
                Entry.state = kNameEntryWaiting;
                return;
            }
            KeyStep(ch, 0);
            CursorStep();
            continue;
        }
        RecordedEvent e{};
        // If the recording ends or its next event is not a name key, the entry is closed with what
        // has been typed so far instead of waiting for live input.
        if (!NextPlaybackEvent(&GlobalPlayback, &e) || e.command != RC_NAME_CHARACTER) {
            EndNameEntry();
            return;
        }
        if (e.x == 0) {
            RecordEvent(&GlobalRecordLog, e);
            EndNameEntry();
            return;
        }
        KeyStep(ch, e.x);
        CursorStep();
    }
    WaitForInput();
}

// Changes the viewport buffer alone, so the text becomes visible when that buffer is next copied
// to the screen.
void DrawWakeUpView() {
    if (d.ViewportBuffer == nullptr) return;
    FillBitmap(d.ViewportBuffer, 0, kViewGroups);
    PaintString(d.ViewportBuffer, kViewBytes, 93, 65, 4, 0, "WAKE UP", 999, 0);
}
