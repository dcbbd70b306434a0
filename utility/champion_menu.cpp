/*
 * Runs the utility's champion screen: portraits, statistics, name editing, palette and menu
 * commands. The routines with a state enum work in steps: a call does one step, stores the next
 * state in Utility, calls another routine and returns, and is entered again when that routine has
 * ended, with its answer in ResultShort. LoadPartyPortraits has to come first, since it makes the
 * portrait copies that are drawn and clears the current champion. Names and statistics are read
 * straight from the records in image 0. BuildPortraitFrameImage must run before the frame is
 * drawn.
 */
#include "utility/champion_menu.h"

#include <algorithm>
#include <cstring>

#include "runtime/bytes.h"
#include "runtime/routine_codes.h"
#include "utility/new_adventure.h"
#include "utility/save_image.h"
#include "utility/utility.h"
#include "utility/utility_input.h"
#include "utility/utility_screen.h"
#include "utility/utility_state.h"

// Indexed by the 0-14 of ClassTitleIndex. Each title is padded to 11 characters so that the class
// names after it start in one column.
const char* const ClassTitles[15] = {"NEOPHYTE   ", "NOVICE     ", "APPRENTICE ", "JOURNEYMAN ",
                                     "CRAFTSMAN  ", "ARTISAN    ", "ADEPT      ", "EXPERT     ",
                                     "` MASTER   ", "a MASTER   ", "b MASTER   ", "c MASTER   ",
                                     "d MASTER   ", "e MASTER   ", "ARCHMASTER "};
// In the order of the first four skill entries of a champion record, which DrawClassLines walks
// with the same index.
const char* const ClassNames[4] = {"FIGHTER", "NINJA", "PRIEST", "WIZARD"};
// Maps a place in the palette column to a screen colour. Each of the 16 colours occurs exactly
// once.
const uint8_t SwatchColours[16] = {0, 12, 1, 2, 13, 15, 3, 5, 10, 8, 9, 11, 7, 6, 4, 14};
// Rectangles are x1, x2, y1, y2 with both ends included: 11-42 by 14-42 is 32 by 29 pixels, the
// size of a portrait.
const Rect16 PortraitSlotRects[4] = {
    {11, 42, 14, 42}, {78, 109, 14, 42}, {145, 176, 14, 42}, {211, 242, 14, 42}};
// 45 pixels wide: seven places of 6 pixels and 3 pixels of margin.
const Rect16 NameFieldRect = {15, 59, 87, 95};
const Rect16 TitleFieldRect = {15, 131, 100, 108};
uint8_t PortraitFrameImage[kPortraitFrameBytes];

namespace {

constexpr uint16_t kTap = 0x0100;
constexpr uint16_t kRightTap = 0x0200;
// 44 by 41 pixels, the size BuildPortraitFrameImage draws. The portrait rectangle below lies 6
// pixels further in on each side, where the frame image has colour 1.
constexpr Rect16 kFrameImageRect = {77, 120, 56, 96};
constexpr Rect16 kFramedPortraitRect = {83, 114, 62, 90};
// 96 by 87 pixels, three screen pixels for each portrait pixel in both directions.
constexpr Rect16 kEnlargedRect = {157, 252, 60, 146};
constexpr Rect16 kPaletteColumnRect = {284, 305, 41, 171};
constexpr Rect16 kTextAreaRect = {0, 152, 114, 175};
constexpr int kPortraitRowBytes = 16;
constexpr int kPortraitWidth = 32;
constexpr int kPortraitHeight = 29;
// Four class lines, 7 rows apart at 121, 128, 135 and 142, bring the next y to 149, which is
// kClassLinesEndY.
constexpr int kFirstClassLineY = 121;
constexpr int kClassLinesEndY = 149;
constexpr int kMaxNameLength = 7;
constexpr int kNoCommand = 0;

// Commands of the menu's list.
enum MenuCommand : int {
    kEnlargedPortraitCommand = 5,
    kPaletteCommand = 7,
    kRevertCommand = 8,
    kLoadChampionsCommand = 11,
    kSaveChampionsCommand = 12,
    kMakeNewAdventureCommand = 13,
    kNameFieldCommand = 14,
    kQuitCommand = 17,
};

// The first four entries must stay the champion slots in order, as DrawChampionSlot and
// DrawChampionNameLabel index the array by champion. Entries 5 and 6 share a rectangle and differ
// in the event. The rectangles of 100 and 102 end before they start, so they contain no point.
MouseEntry menuMouse[] = {
    {1, 0, {4, 48, 3, 42}, kTap},        {2, 0, {71, 115, 3, 42}, kTap},
    {3, 0, {138, 182, 3, 42}, kTap},     {4, 0, {205, 249, 3, 42}, kTap},
    {5, 0, {157, 252, 60, 146}, kTap},   {6, 0, {157, 252, 60, 146}, kRightTap},
    {7, 0, {286, 303, 43, 169}, kTap},   {8, 0, {156, 196, 159, 167}, kTap},
    {9, 0, {225, 253, 159, 167}, kTap},  {100, 0, {350, 349, 250, 249}, 0},
    {11, 0, {2, 92, 186, 194}, kTap},    {12, 0, {102, 192, 186, 194}, kTap},
    {13, 0, {202, 316, 186, 194}, kTap}, {14, 0, {15, 59, 87, 95}, kTap},
    {15, 0, {15, 131, 100, 108}, kTap},  {102, 0, {350, 349, 250, 249}, 0},
    {17, 0, {288, 316, 5, 13}, kTap},    {},
};
KeyEntry menuKeys[] = {{9, 0, 0x0061}, {1, 0, 0x003B}, {}};

// Falls back to the first entry for an unknown number, so the returned reference is valid in any
// case.
const MouseEntry& EntryOf(int command) {
    for (const MouseEntry& e : menuMouse)
        if (e.command == command) return e;
    return menuMouse[0];
}

// A value tells what has just finished; its case handles that result and picks the next step.
enum RunUtilityChampionMenuState : int32_t {
    kMenuStart = 0,
    kMenuPortraitsLoaded = 1,   // after routine 28
    kMenuShown = 2,             // after routine 26
    kMenuCommand = 3,           // after routine 15
    kMenuPageShown = 4,         // after routine 27
    kMenuEnded = 5,             // after the QUIT flash
    kMenuAdventureFlashed = 6,  // after the first flash of MAKE NEW ADVENTURE
    kMenuAdventureChecked = 7,  // after routine 22
    kMenuAdventureLoaded = 8,   // after routine 20 with image 1
    kMenuAdventureImage = 9,    // after routine 23
    kMenuAdventureSaved = 10,   // after routine 24
    kMenuAdventureDone = 11,    // after the second flash
};
enum ShowChampionMenuState : int32_t {
    kShowMenuStart = 0,
    kShowMenuPageShown = 1,  // after routine 27
};
// The last step goes back to kStatsStart, so the next call begins a new page.
enum ShowChampionStatsPageState : int32_t {
    kStatsStart = 0,
    kStatsSlotDrawn = 1,   // after the first VBL
    kStatsFrameDrawn = 2,  // after the second VBL
};

// Kept at file scope because the wait routine gets its address and outlasts WaitForCommand. The
// palette and name commands later read the click position from it.
InputEvent menuEvent;
// Kept here for the same reason: the flash routine works with its address after Flash has
// returned.
Rect16 flashedButton;
// Where the text cursor was last drawn, remembered so that SetTextCursor can erase it.
Rect16 cursorBar;

// Gives 0 while there are no images, so comparing an index with it also guards the access to
// images[0] in ChampionRecord.
int ChampionCount() {
    return Utility.images != nullptr ? Utility.championCount : 0;
}

// Points into the loaded image, so writing through it changes the party itself. The index is not
// checked here and must be below ChampionCount.
uint8_t* ChampionRecord(int i) {
    return ImageChampion(&Utility.images[0], i);
}

char* NameOf(int i) {
    return reinterpret_cast<char*>(ChampionRecord(i));
}

// Stops at the end of the field, so a name that fills all its bytes without a closing 0 is still
// measured.
int NameLength(const char* name) {
    int n = 0;
    while (n < kChampionNameBytes && name[n] != 0) ++n;
    return n;
}

// Commands that keep the menu open come back here, as this is what asks for the next one.
// menuRunning is set while the menu waits, which is when ChampionMenuTakesKeys lets typing
// through. The event is cleared so that no earlier click position remains.
void WaitForCommand() {
    Utility.menuState = kMenuCommand;
    Utility.menuRunning = true;
    menuEvent = InputEvent{};
    CallRoutine1(kWaitForButtonRoutine, reinterpret_cast<FrameWord>(&menuEvent));
}

// Flashes a copy of the rectangle and lets the menu go on at state next afterwards. Typing is off
// meanwhile.
void Flash(const Rect16& r, int32_t next) {
    flashedButton = r;
    Utility.menuState = next;
    Utility.menuRunning = false;
    CallRoutine1(kFlashRectangleRoutine, reinterpret_cast<FrameWord>(&flashedButton));
}

// Just starts the QUIT flash; the clean-up follows in the kMenuEnded case.
void EndMenu() {
    Flash(EntryOf(kQuitCommand).rect, kMenuEnded);
}

void DrawFramedPortrait() {
    if (Utility.currentChampion < 0) return;
    // The frame goes first, since its image also covers the area of the portrait.
    BlitToUtilityScreen(PortraitFrameImage, kFrameImageRect, kPortraitFrameRowBytes, -1);
    BlitToUtilityScreen(Utility.portraits[Utility.currentChampion], kFramedPortraitRect,
                        kPortraitRowBytes, 1);
}

// Step 3 of the new-adventure sequence on: image 1 is there when it loaded.
void CheckLoadedAdventure() {
    // Reached after the load routine, or directly when image 1 was already there. Without an image
    // the sequence ends in the second flash and the menu waits again.
    if (!Utility.images[1].loaded) {
        Flash(EntryOf(kMakeNewAdventureCommand).rect, kMenuAdventureDone);
        return;
    }
    Utility.menuState = kMenuAdventureImage;
    CallRoutine1(kCheckPrisonSaveRoutine, reinterpret_cast<FrameWord>(&Utility.images[1]));
}

void DrawClassLines(const uint8_t* champion) {
    int y = kFirstClassLineY;
    for (int k = 0; k < 4; ++k) {
        // The experience is the four bytes after each entry's word, so it is read at 94, 100, 106
        // and 112.
        const int title = ClassTitleIndex(ReadBE32(champion + 92 + 6 * k + 2));
        // A class without a title takes no line, and the next one moves up.
        if (title < 0) continue;
        char line[40];
        FormatString(line, sizeof line, "%s %s", reinterpret_cast<intptr_t>(ClassTitles[title]),
                     reinterpret_cast<intptr_t>(ClassNames[k]));
        DrawUtilityText(17, y, 13, 0, line);
        y += 7;
    }
    // Clears the places of lines not drawn: after two lines y is 135 and rows 129-149 are filled.
    // After four lines y is 149 and nothing is left to clear.
    if (y < kClassLinesEndY)
        FillUtilityRectangle({17, 131, static_cast<int16_t>(y - 6), kClassLinesEndY}, 0);
}

}  // namespace

ButtonList ChampionMenuList = {0, 0, menuMouse, menuKeys, nullptr};

void BuildPortraitFrameImage() {
    // A carved frame: a dark outer line, a brown band with a light inner edge, and colour 1
    // (where the portrait is drawn) inside.
    std::memset(PortraitFrameImage, 0, sizeof PortraitFrameImage);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 44; ++x) {
            // Distance to the nearest side. At x 3, y 20 it is 3, inside the brown band. From 6 on
            // it is the inner area, x 6-37 by y 6-34, which is 32 by 29 pixels like a portrait.
            const int edge = std::min(std::min(x, 43 - x), std::min(y, 40 - y));
            const int colour = edge == 0 ? 12 : edge < 5 ? 3 : edge == 5 ? 13 : 1;
            SetPlanarPixel(PortraitFrameImage, kPortraitFrameRowBytes, x, y, colour);
        }
}

// Below 500 there is no title, and from there each doubling gives the next one. 500-999 gives 0;
// 1500 is halved once to 750 and gives 1; 4000 is halved three times to 500 and gives 3. From
// 8192000 on the result stays at 14, the last title.
int ClassTitleIndex(uint32_t experience) {
    if (experience < 500) return -1;
    int n = 1;
    while (experience >= 1000) {
        experience /= 2;
        ++n;
    }
    return std::min(n - 1, 14);
}

// Typed keys end up changing a record, so the menu must be waiting, no dialog may be shown and the
// current champion must exist.
bool ChampionMenuTakesKeys() {
    return Utility.menuRunning && !UtilityDialogShown() && Utility.currentChampion >= 0 &&
           Utility.currentChampion < ChampionCount();
}

// Each case that calls a routine stores the next state first and returns straight after the call,
// because the end of that routine brings control back here. A new step needs its own state and has
// to keep this order.
void RunUtilityChampionMenu(const FrameWord*) {
    switch (Utility.menuState) {
        case kMenuStart:
            // Marks that no swatch is framed, so the first SelectPaletteEntry draws its entry and
            // has no old frame to remove.
            Utility.selectedSwatch = -1;
            Utility.menuState = kMenuPortraitsLoaded;
            CallRoutine1(kLoadPartyPortraitsRoutine, 0);
            return;
        case kMenuPortraitsLoaded:
            Utility.menuState = kMenuShown;
            CallRoutine(kShowChampionMenuRoutine);
            return;
        case kMenuShown:
            // Added once the screen is complete, and once a run, as no later state leads back
            // here.
            AddButtonList(&UtilityInputRing, &ChampionMenuList);
            WaitForCommand();
            return;
        case kMenuCommand: {
            // Stops typing while the command is handled; WaitForCommand allows it again.
            Utility.menuRunning = false;
            const int command = ResultShort() & 0xFF;
            switch (command) {
                case kNoCommand:
                    WaitForCommand();
                    return;
                case 1:
                case 2:
                case 3:
                case 4:
                    Utility.menuState = kMenuPageShown;
                    // Commands count the champions from 1, the page from 0.
                    CallRoutine2(kShowChampionStatsPageRoutine, command - 1, 1);
                    return;
                case kEnlargedPortraitCommand:
                    if (Utility.currentChampion >= 0) {
                        DrawChampionSlot(Utility.currentChampion, 15);
                        DrawFramedPortrait();
                        DrawEnlargedPortrait();
                    }
                    WaitForCommand();
                    return;
                case kPaletteCommand:
                    // Entry i covers rows 43 + 8i to 49 + 8i. Row 49 gives 7 / 8 = 0, and the gap
                    // row 50 already gives 1. The clickable rows 43-169 yield 0-15.
                    SelectPaletteEntry((menuEvent.y - 42) / 8);
                    WaitForCommand();
                    return;
                case kRevertCommand:
                    // After the refusal the menu ends instead of waiting for another command; the
                    // load and save commands do the same.
                    ShowRefusalBox(kRefusalRevertCode);
                    EndMenu();
                    return;
                case kLoadChampionsCommand:
                    ShowRefusalBox(kRefusalLoadChampionsCode);
                    EndMenu();
                    return;
                case kSaveChampionsCommand:
                    ShowRefusalBox(kRefusalSaveChampionsCode);
                    EndMenu();
                    return;
                case kMakeNewAdventureCommand:
                    Flash(EntryOf(kMakeNewAdventureCommand).rect, kMenuAdventureFlashed);
                    return;
                case kNameFieldCommand:
                    // Letters are 6 pixels wide and start at x 17. The cursor goes behind the
                    // clicked letter, so x 30 gives 13 / 6 + 1 = 3, but not beyond the end of the
                    // name.
                    if (Utility.currentChampion >= 0 && Utility.currentChampion < ChampionCount())
                        SetTextCursor(0, std::min((menuEvent.x - 17) / 6 + 1,
                                                  NameLength(NameOf(Utility.currentChampion))));
                    WaitForCommand();
                    return;
                case kQuitCommand:
                    EndMenu();
                    return;
                default:
                    WaitForCommand();
                    return;
            }
        }
        case kMenuPageShown:
            WaitForCommand();
            return;
        case kMenuAdventureFlashed:
            Utility.menuState = kMenuAdventureChecked;
            // Asked before anything is loaded or changed, so a refusal has nothing to undo.
            CallRoutine(kCanMakeNewAdventureRoutine);
            return;
        case kMenuAdventureChecked:
            if (ResultShort() == 0) {
                Flash(EntryOf(kMakeNewAdventureCommand).rect, kMenuAdventureDone);
                return;
            }
            // Image 1 may already be loaded; then the load step is left out.
            if (!Utility.images[1].loaded) {
                Utility.menuState = kMenuAdventureLoaded;
                CallRoutine1(kLoadSavedGameRoutine, 1);
                return;
            }
            CheckLoadedAdventure();
            return;
        case kMenuAdventureLoaded:
            CheckLoadedAdventure();
            return;
        case kMenuAdventureImage:
            // The last check before records change. A 0 gives up while the portraits are still
            // unswapped.
            if (ResultShort() == 0) {
                Flash(EntryOf(kMakeNewAdventureCommand).rect, kMenuAdventureDone);
                return;
            }
            // The new adventure takes the portraits as they are displayed.
            SwapPortraitBuffers();
            MakeNewAdventure();
            // Exchanging again undoes the first swap: the records get back the portraits they
            // held, and Utility.portraits again holds the displayed ones.
            SwapPortraitBuffers();
            Utility.menuState = kMenuAdventureSaved;
            CallRoutine1(kSAVEGAMERoutine, 1);
            return;
        case kMenuAdventureSaved:
            Flash(EntryOf(kMakeNewAdventureCommand).rect, kMenuAdventureDone);
            return;
        case kMenuAdventureDone:
            WaitForCommand();
            return;
        case kMenuEnded:
        // An unknown state ends the menu with the same clean-up.
        default:
            // The menu's list leaves force with the menu.
            ResetUtilityInput();
            Utility.menuRunning = false;
            // Without this the next run would land in the clean-up again instead of loading the
            // portraits.
            Utility.menuState = kMenuStart;
            ReturnFromRoutine();
            return;
    }
}

// The first step clears the screen, draws the buttons and frames and lets the statistics page draw
// champion 0. The second step adds the other slots and the palette.
void ShowChampionMenu(const FrameWord*) {
    if (Utility.championMenuState == kShowMenuStart) {
        FillUtilityRectangle({0, 319, 0, 199}, 0);
        const struct {
            int command;
            const char* label;
        } buttons[] = {{kLoadChampionsCommand, "LOAD CHAMPIONS"},
                       {kSaveChampionsCommand, "SAVE CHAMPIONS"},
                       {kMakeNewAdventureCommand, "MAKE NEW ADVENTURE"},
                       {kRevertCommand, "REVERT"},
                       {9, "UNDO"},
                       {kQuitCommand, "QUIT"}};
        for (const auto& b : buttons) DrawDialogButton(EntryOf(b.command), b.label, 2);
        DrawFramedRectangle(kEnlargedRect, 3, 3, 0);
        DrawFramedRectangle(kPaletteColumnRect, 2, 2, 0);
        Utility.championMenuState = kShowMenuPageShown;
        CallRoutine2(kShowChampionStatsPageRoutine, 0, 1);
        return;
    }
    // Slot 0 is left out because the statistics page has drawn it as the current one; drawing it
    // here would turn its frame from 15 back to 0.
    for (int i = 1; i < ChampionCount(); ++i) DrawChampionSlot(i, 0);
    // Needs selectedSwatch at -1, as the menu's first step sets it. With entry 0 already selected
    // this would return at once, and the loop below does not draw entry 0.
    SelectPaletteEntry(0);
    for (int i = 1; i < 16; ++i) FillUtilityRectangle(PaletteEntryRectangle(i), SwatchColours[i]);
    Utility.championMenuState = kShowMenuStart;
    ReturnFromRoutine();
}

// Spreads the drawing over three steps with one VBL wait between them: the slots, then the empty
// frame, then the portrait and the texts.
void ShowChampionStatsPage(const FrameWord* args) {
    switch (Utility.statsState) {
        case kStatsStart: {
            const int i = static_cast<int>(args[0]);
            // A champion already shown is not drawn again. With an empty party index 0 is out of
            // range too, so the menu opens without a page.
            if (i == Utility.currentChampion || i < 0 || i >= ChampionCount()) {
                ReturnFromRoutine();
                return;
            }
            const int previous = Utility.currentChampion;
            // Set before the slots are drawn, because DrawChampionNameLabel compares with it: the
            // old name goes back to colour 15 and the new one gets 9.
            Utility.currentChampion = static_cast<int16_t>(i);
            // There is no previous champion on the first page, as LoadPartyPortraits sets -1.
            if (previous >= 0) DrawChampionSlot(previous, 0);
            DrawChampionSlot(i, 15);
            Utility.statsState = kStatsSlotDrawn;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        }
        case kStatsSlotDrawn:
            // Covers the old portrait; the new one follows after the wait.
            BlitToUtilityScreen(PortraitFrameImage, kFrameImageRect, kPortraitFrameRowBytes, -1);
            Utility.statsState = kStatsFrameDrawn;
            CallRoutine(kWaitOneVBLRoutine);
            return;
        case kStatsFrameDrawn:
        default: {
            const int i = Utility.currentChampion;
            const uint8_t* champion = ChampionRecord(i);
            BlitToUtilityScreen(Utility.portraits[i], kFramedPortraitRect, kPortraitRowBytes, 1);
            FillUtilityRectangle(kTextAreaRect, 0);
            // Zeroed and one byte longer than the field, so the text is terminated even when the
            // record fills its field completely. The name buffer works the same way.
            char title[kChampionTitleBytes + 1] = {};
            std::memcpy(title, champion + kChampionTitleOffset, kChampionTitleBytes);
            char name[kChampionNameBytes + 1] = {};
            std::memcpy(name, champion, kChampionNameBytes);
            DrawTextField(name, NameFieldRect, kNameFieldPlaces);
            DrawTextField(title, TitleFieldRect, kTitleFieldPlaces);
            // Comes after both fields, since DrawTextField marks the cursor as not drawn. Typing
            // then continues behind the last letter.
            SetTextCursor(0, NameLength(name));
            DrawClassLines(champion);
            // Offsets 54, 58 and 62 hold the maximum values, not the current ones.
            DrawStatisticLine("HEALTH     ", ReadBE16(champion + 54), 154);
            // Shown divided by ten without the fraction: 1234 appears as 123.
            DrawStatisticLine("STAMINA    ", ReadBE16(champion + 58) / 10, 161);
            DrawStatisticLine("MANA       ", ReadBE16(champion + 62), 168);
            DrawEnlargedPortrait();
            Utility.statsState = kStatsStart;
            ReturnFromRoutine();
            return;
        }
    }
}

void LoadPartyPortraits(const FrameWord*) {
    // Otherwise the statistics page could take the champion for already shown and return without
    // drawing.
    Utility.currentChampion = -1;
    for (int n = 0; n < 4; ++n) {
        if (n < ChampionCount()) {
            // Remembers where the original lies, so that SwapPortraitBuffers can exchange it with
            // the copy. The pointer holds as long as image 0 stays in place.
            Utility.portraitPointers[n] = ChampionRecord(n) + kUtilityPortraitOffset;
            std::memcpy(Utility.portraits[n], Utility.portraitPointers[n], kUtilityPortraitBytes);
        } else {
            Utility.portraitPointers[n] = nullptr;
            std::memset(Utility.portraits[n], 0, kUtilityPortraitBytes);
        }
    }
    ReturnFromRoutine();
}

// Exchanges the copies with the portraits in the records, so a second call restores both sides.
// Nothing is redrawn; the menu calls it in pairs around MakeNewAdventure.
void SwapPortraitBuffers() {
    for (int n = 0; n < ChampionCount(); ++n) {
        uint8_t* kept = Utility.portraitPointers[n];
        if (kept == nullptr) continue;
        uint8_t shown[kUtilityPortraitBytes];
        std::memcpy(shown, Utility.portraits[n], sizeof shown);
        std::memcpy(Utility.portraits[n], kept, sizeof shown);
        std::memcpy(kept, shown, sizeof shown);
    }
}

// Changes the name in the record at once and then redraws the field and cursor from it. Key 8
// deletes the letter before the cursor; other keys are tried as a character to insert. Refused
// keys return with nothing changed or drawn.
void EditChampionName(int32_t key) {
    if (Utility.currentChampion < 0 || Utility.currentChampion >= ChampionCount()) return;
    char* name = NameOf(Utility.currentChampion);
    const int length = NameLength(name);
    // Keeps the stored position inside the name, so the byte counts of the moves below cannot
    // become negative.
    int position = std::clamp<int>(Utility.cursorPosition, 0, length);
    if (key == 8) {
        if (position == 0) return;
        // Moves the tail over the letter before the cursor: ELJA with the cursor at 2 becomes EJA
        // with the cursor at 1. The freed last byte is set to 0.
        std::memmove(name + position - 1, name + position,
                     static_cast<size_t>(kChampionNameBytes - position));
        name[kChampionNameBytes - 1] = 0;
        --position;
    } else {
        if (length >= kMaxNameLength) return;
        int c = key;
        // Clearing bit 5 turns small letters into capitals, 0x61 into 0x41. A space is exempt
        // because it would become 0. Digits and signs end up outside A-Z and are refused next.
        if (c != ' ') c &= ~0x20;
        if (c != ' ' && (c < 'A' || c > 'Z')) return;
        // Opens a gap at the cursor: R typed at 2 in ELJA gives ELRJA with the cursor at 3. The
        // count stops one byte short so that the move stays within the field.
        std::memmove(name + position + 1, name + position,
                     static_cast<size_t>(kChampionNameBytes - 1 - position));
        name[position] = static_cast<char>(c);
        name[kChampionNameBytes - 1] = 0;
        ++position;
    }
    char shown[kChampionNameBytes + 1] = {};
    std::memcpy(shown, name, kChampionNameBytes);
    DrawTextField(shown, NameFieldRect, kNameFieldPlaces);
    SetTextCursor(0, position);
}

void DrawChampionSlot(int i, int frameColour) {
    if (i < 0 || i > 3) return;
    const MouseEntry& entry = menuMouse[i];
    if (i < ChampionCount()) {
        // Fills the whole slot with its background, so it has to come before the frame and the
        // portrait.
        DrawChampionNameLabel(i);
        DrawFramedRectangle(PortraitSlotRects[i], 1, frameColour, 1);
        BlitToUtilityScreen(Utility.portraits[i], PortraitSlotRects[i], kPortraitRowBytes, -1);
        return;
    }
    FillUtilityRectangle(
        {entry.rect.x1, entry.rect.x2, entry.rect.y1, static_cast<int16_t>(entry.rect.y2 - 1)}, 0);
}

// Reads the record of champion i, so that champion must exist; DrawChampionSlot checks this before
// the call.
void DrawChampionNameLabel(int i) {
    FillUtilityRectangle(menuMouse[i].rect, 1);
    const char* name = NameOf(i);
    char label[kChampionNameBytes + 1];
    bool ended = false;
    // Bytes after the first 0 are not part of the name and become blanks, as do characters outside
    // A-Z.
    for (int k = 0; k < kChampionNameBytes; ++k) {
        if (name[k] == 0) ended = true;
        label[k] = !ended && name[k] >= 'A' && name[k] <= 'Z' ? name[k] : ' ';
    }
    label[kChampionNameBytes] = 0;
    DrawUtilityText(PortraitSlotRects[i].x1 + 2, 9, i == Utility.currentChampion ? 9 : 15, 1,
                    label);
}

void DrawTextField(const char* text, const Rect16& field, int places) {
    FillUtilityRectangle(field, 1);
    // The fill may have wiped the cursor bar. If it still counted as drawn, SetTextCursor would
    // erase it at its old place and cut into the new text.
    Utility.cursorDrawn = false;
    // Sized by the title field, so places must not exceed kTitleFieldPlaces by more than 1.
    char line[kTitleFieldPlaces + 2] = {};
    const int length = std::min<int>(static_cast<int>(std::strlen(text)), places);
    std::memcpy(line, text, static_cast<size_t>(length));
    // Free places show as underscores: ELJA in seven places becomes ELJA___.
    for (int k = length; k < places; ++k) line[k] = '_';
    line[places] = 0;
    DrawUtilityText(field.x1 + 2, field.y2 - 2, 9, 1, line);
}

void SetTextCursor(int field, int position) {
    // Colour 1 is the background DrawTextField gives the fields, so painting the old bar with it
    // makes it vanish.
    if (Utility.cursorDrawn) FillUtilityRectangle(cursorBar, 1);
    Utility.cursorField = static_cast<int16_t>(field);
    Utility.cursorPosition = static_cast<int16_t>(position);
    const Rect16& f = field == 0 ? NameFieldRect : TitleFieldRect;
    // The bar is one pixel wide, just left of where the next letter starts: position 4 in the name
    // field gives x 40, and a fifth letter would start at 41.
    const int16_t x = static_cast<int16_t>(f.x1 + 6 * position + 1);
    cursorBar = {x, x, f.y1, f.y2};
    FillUtilityRectangle(cursorBar, 15);
    Utility.cursorDrawn = true;
}

void DrawEnlargedPortrait() {
    if (Utility.currentChampion < 0) return;
    const uint8_t* portrait = Utility.portraits[Utility.currentChampion];
    for (int y = 0; y < kPortraitHeight; ++y)
        for (int x = 0; x < kPortraitWidth; ++x) {
            // Each pixel becomes a 3 by 3 square. The last one, 31 by 28, covers 250-252 by
            // 144-146, the lower right corner of kEnlargedRect.
            const int16_t px = static_cast<int16_t>(kEnlargedRect.x1 + 3 * x);
            const int16_t py = static_cast<int16_t>(kEnlargedRect.y1 + 3 * y);
            FillUtilityRectangle(
                {px, static_cast<int16_t>(px + 2), py, static_cast<int16_t>(py + 2)},
                GetPortraitPixel(portrait, x, y, kPortraitRowBytes));
        }
}

// Callers pad the labels to 11 characters, so the values line up below each other.
void DrawStatisticLine(const char* label, int32_t value, int y) {
    char line[40];
    FormatString(line, sizeof line, "%s %d", reinterpret_cast<intptr_t>(label), value);
    DrawUtilityText(17, y, 13, 0, line);
}

Rect16 PaletteEntryRectangle(int i) {
    // Seven rows of colour and one row of gap for each entry; entry 15 covers rows 163-169, which
    // ends with the clickable area.
    return Rect16{286, 303, static_cast<int16_t>(43 + 8 * i), static_cast<int16_t>(49 + 8 * i)};
}

void SelectPaletteEntry(int i) {
    if (i < 0 || i > 15 || i == Utility.selectedSwatch) return;
    // Repaints the old entry with a frame in colour 0. Neighbours are just one row apart, so the
    // new frame is drawn last.
    if (Utility.selectedSwatch >= 0)
        DrawFramedRectangle(PaletteEntryRectangle(Utility.selectedSwatch), 1, 0,
                            SwatchColours[Utility.selectedSwatch]);
    DrawFramedRectangle(PaletteEntryRectangle(i), 1, 15, SwatchColours[i]);
    Utility.selectedSwatch = static_cast<int16_t>(i);
}
