// The UI dispatcher: acts on each UI message, maps keys and taps, applies menu commands and
// drains the work-item queue, running the VBL clock for timer messages.
#include "host/dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/switches.h"
#include "game/commands.h"
#include "game/end_game.h"
#include "game/game_state.h"
#include "game/mouse_switches.h"
#include "hint/hint.h"
#include "host/config.h"
#include "host/presentation.h"
#include "host/shell.h"
#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/routines.h"
#include "runtime/vbl.h"
#include "utility/utility.h"

namespace {

constexpr int kKeyRingSlots = 3;
constexpr int32_t kFreezeKey = 27;
constexpr int32_t kFocusLostKey = 29;
constexpr int32_t kFocusGainedKey = 28;
constexpr int32_t kControlC = 3;
constexpr int kStatusLineX = 0;
constexpr int kStatusLineY = 250;
constexpr int kStatusLineRight = 40;
constexpr int kStatusLineBottom = 262;
constexpr uint16_t kStatusLineColour = 0x7C00;      // pure red
constexpr uint16_t kStatusLineBackground = 0x7FFF;  // opaque white
constexpr int kGameSpeedCount = 7;
constexpr int kVolumeCount = 5;

int32_t UIGate = 1;
int32_t KeyRing[kKeyRingSlots];
int KeyRead = 0;
int KeyWrite = 0;
bool FocusHeldFlag = true;
int32_t LastScan = 0;
int32_t LastChar = 0;

void PutKey(int32_t key) {
    const int next = (KeyWrite + 1) % kKeyRingSlots;
    if (next == KeyRead) return;  // full: the new key is dropped
    KeyRing[KeyWrite] = key;
    KeyWrite = next;
}

void ToggleTrace(uint8_t* traceSwitch) {
    SetTraceSwitch(traceSwitch, *traceSwitch == 0);
}

void ApplyCommand(int32_t subcode, int32_t value) {
    switch (subcode) {
        case UIC_RECORD:
            if (value == 1) {
                RecordRequested = 1;
                RecordOff = 0;
            } else {
                SetRecording(false);
                RecordRequested = 0;
                RecordOff = 1;
            }
            break;
        case UIC_PLAYBACK:
            SetPlayback(value == 1);
            break;
        case UIC_QUICK_PLAY:
            if (value == 1) {
                QuickPlayUntil = kQuickPlayCount;
            } else {
                QuickPlayUntil = 0;
                VBLMultiplier = 1;
            }
            break;
        case UIC_TIMER_TRACE:
            ToggleTrace(&TimerTrace);
            break;
        case UIC_ATTACK_TRACE:
            ToggleTrace(&AttackTrace);
            break;
        case UIC_AI_TRACE:
            ToggleTrace(&AITrace);
            break;
        case UIC_DSA_TRACE:
            ToggleTrace(&DSATrace);
            break;
        case UIC_GAME_SPEED:
            if (value >= 0 && value < kGameSpeedCount) GameSpeedIndex = value;
            break;
        case UIC_ITEMS_REMAINING:
            HowToWin(0);
            break;
        case UIC_NON_QVF_ITEMS:
            HowToWin(1);
            break;
        case UIC_PLAYER_CLOCK:
            PlayerClock = PlayerClock == 0 ? 1 : 0;
            break;
        case UIC_EXTRA_TICKS:
            ExtraTicks = ExtraTicks == 0 ? 1 : 0;
            break;
        case UIC_KX_RULES:
            KXRules = !KXRules;
            RecordTextLine(KXRules ? "#KXRules\n" : "#NoKXRules\n");
            break;
        case UIC_VOLUME:
            if (value >= 0 && value < kVolumeCount) VolumeIndex = value;
            break;
        default:
            break;
    }
}

void HandleKeyDown(int32_t virtualKey, int32_t scanCode) {
    LastScan = scanCode;
    const int32_t key = FindKeyMapping(scanCode & 0xFF, TapMode, KM_SCAN);
    if (key != 0) {
        PutKey(key);
        return;
    }
    int32_t point = FindKeyMapping(virtualKey, TapMode, KM_MSCAN_LEFT);
    int switches = 2;
    if (point == 0) {
        point = FindKeyMapping(virtualKey, TapMode, KM_MSCAN_RIGHT);
        switches = 1;
    }
    if (point == 0) return;
    const int x = point >> 16;
    const int y = point & 0xFFFF;
    OnMouseSwitchAction(switches, x, y);
    OnMouseSwitchAction(0, -1, -1);
    // The utility takes a mapped key's tap as it takes a tap on the screen.
    QueueUtilityClick(x, y, 1);
}

// Ctrl+C twice in a row quits; otherwise the KEY mapping decides.
void HandleCharacter(int32_t character) {
    if (LastChar == kControlC && character == kControlC) {
        QuitProgram();
        return;
    }
    LastChar = character;
    const int32_t result = FindKeyMapping(character, TapMode, KM_KEY);
    if (result == 0) return;
    if (result == kFocusLostKey) {
        if (PlaybackFileIsOpen()) {
            ShowMessageBox("Playback Paused", "Pause", 1);
        } else if (GameFrozen == 0) {
            FocusHeldFlag = false;
            PutKey(kFreezeKey);
        }
        return;
    }
    if (result == kFocusGainedKey) {
        if (PlaybackFileIsOpen() || FocusHeldFlag) return;
        FocusHeldFlag = true;
        if (GameFrozen != 0) PutKey(kFreezeKey);
        return;
    }
    PutKey(result);
}

// The display scale the window was made with: 1 to 4, anything else counts as 1.
int DisplayScaleDivisor() {
    return DisplayScale >= 1 && DisplayScale <= 4 ? DisplayScale : 1;
}

// Returns 2 when the message itself ends the program, else 0; *steps gets the VBL steps.
int ActOnMessage(const UIMessage& message, int64_t* steps) {
    switch (message.kind) {
        case UIM_CREATE:
            ReadConfigFile();
            StartRoutine(kRunMainMenuRoutine);
            break;
        case UIM_COMMAND:
            ApplyCommand(message.a, message.b);
            break;
        case UIM_KEYDOWN:
            HandleKeyDown(message.a, message.b);
            break;
        case UIM_CHAR:
            HandleCharacter(message.a);
            break;
        case UIM_LBUTTONDOWN: {
            // The window reports pixels at the display scale; the status line and the
            // screen layout are placed in unscaled window units.
            const int scale = DisplayScaleDivisor();
            const int32_t windowX = message.a / scale;
            const int32_t windowY = message.b / scale;
            if (IsStatusLineTap(windowX, windowY)) {
                // The status line acts as the character 27; a stop taken by the nested
                // drain ends the program here too.
                if (HandleUIMessage(UIMessage{UIM_CHAR, 27, 0}) != 1) return 2;
                break;
            }
            int32_t x = 0;
            int32_t y = 0;
            MapWindowPointToGame(windowX, windowY, &x, &y);
            SetLastTap(x, y);
            OnMouseSwitchAction(IsPortraitHandPoint(x, y) ? 1 : 2, x, y);
            QueueUtilityClick(x, y, 1);
            QueueHintClick(x, y, 1);
            QueueWorkItem(WI_LBUTTONDOWN);
            break;
        }
        case UIM_LBUTTONUP:
            QueueButtonRelease();
            break;
        case UIM_RBUTTONDOWN: {
            OnMouseSwitchAction(1, -1, -1);
            const int scale = DisplayScaleDivisor();
            QueueUtilityClick(message.a / scale, message.b / scale, 1);
            QueueHintClick(message.a / scale, message.b / scale, 1);
            QueueWorkItem(WI_RBUTTONDOWN);
            break;
        }
        case UIM_RBUTTONUP:
            OnMouseSwitchAction(0, -1, -1);
            break;
        case UIM_TIMER:
            TraceWindowMessage("UIM_TIMER\n");
            DrawStatusLine();
            *steps = VBLMultiplier > 0 ? int64_t{kVBLStepsPerTimerMessage} * VBLMultiplier : 0;
            break;
        case UIM_PAINT:
            PaintGameScreen();
            break;
        case UIM_ERASEBKGND:
            RequestFullRepaint();
            InvalidateWindow(false);
            break;
        case UIM_GAMEVERSION:
            ShowGameInformation();
            break;
        default:
            break;
    }
    return 0;
}

// Takes every work item, newest first; runs one more VBL step whenever the queue is empty
// and steps remain. Returns 2 at a stop item or once the program is stopping, else 1.
int Drain(int64_t steps) {
    if (steps > 0) {
        TickVerticalBlank();
        --steps;
    }
    for (;;) {
        WorkItem item;
        while (TakeWorkItem(&item)) {
            if (ProgramStopping()) return 2;
            if (item.kind == WI_STOP) {
                SetProgramStopping();
                return 2;
            }
            RunTopRoutine(item);
            if (ProgramStopping()) return 2;
        }
        if (steps <= 0) return 1;
        TickVerticalBlank();
        --steps;
    }
}

void ShowFaultBox() {
    const uint32_t value = DispatchCounter() | 0x80000000u;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", "exception", static_cast<int>(value & 0x07FFFFFF));
    ShowMessageBox(text, "Debug Graphics", 1);
}

}  // namespace

int HandleUIMessage(const UIMessage& message) {
    if (UIGate == 0) return 1;
    if (ProgramStopping()) return 2;
    try {
        int64_t steps = 0;
        if (ActOnMessage(message, &steps) == 2) return 2;
        if (ProgramStopping()) return 2;
        return Drain(steps);
    } catch (...) {
        ShowFaultBox();
        SetProgramStopping();
        PlatformPostQuit(1);
        return 2;
    }
}

int CloseUIGate() {
    const int saved = UIGate;
    UIGate = 0;
    return saved;
}

void RestoreUIGate(int saved) {
    UIGate |= saved;
}

bool KeyPending() {
    return KeyRead != KeyWrite;
}

int TakeKey() {
    if (KeyRead == KeyWrite) return -1;
    const int key = KeyRing[KeyRead];
    KeyRead = (KeyRead + 1) % kKeyRingSlots;
    return key;
}

namespace {
// The status line as it was drawn last: its text and the pixels it left in the window's picture.
// A timer message whose line reads the same draws nothing while those pixels are still there.
constexpr int kStatusCellWidth = 6;  // the platform's text cell
constexpr int kStatusCellHeight = 8;
char drawnStatusText[48] = {};
std::vector<uint16_t> drawnStatusPixels;

// The status line's pixels of the window's picture (its cells, cut at the picture's edges).
void ReadStatusPixels(size_t length, std::vector<uint16_t>* pixels) {
    int width = 0, height = 0;
    const std::vector<uint16_t>& picture = PlatformFramePixels(&width, &height);
    pixels->clear();
    const int right =
        std::min<int>(width, kStatusLineX + kStatusCellWidth * static_cast<int>(length));
    const int bottom = std::min(height, kStatusLineY + kStatusCellHeight);
    for (int y = kStatusLineY; y < bottom; ++y) {
        const uint16_t* row = picture.data() + static_cast<size_t>(y) * width;
        pixels->insert(pixels->end(), row + kStatusLineX, row + std::max(right, kStatusLineX));
    }
}
}  // namespace

void DrawStatusLine() {
    char text[48];
    std::snprintf(text, sizeof text, " %d, %d", static_cast<int>(d.Time), LastScan);
    if (std::strcmp(text, drawnStatusText) == 0) {
        static std::vector<uint16_t> shown;
        ReadStatusPixels(std::strlen(text), &shown);
        if (shown == drawnStatusPixels) return;
    }
    PlatformDrawText(kStatusLineX, kStatusLineY, text, kStatusLineColour, kStatusLineBackground);
    std::memcpy(drawnStatusText, text, sizeof text);
    ReadStatusPixels(std::strlen(text), &drawnStatusPixels);
}

bool IsStatusLineTap(int x, int y) {
    return x <= kStatusLineRight && y >= kStatusLineY && y <= kStatusLineBottom;
}

int32_t LastScanCode() {
    return LastScan;
}
int32_t LastCharacter() {
    return LastChar;
}
bool FocusHeld() {
    return FocusHeldFlag;
}
int32_t UIGateValue() {
    return UIGate;
}

void ResetDispatcher() {
    UIGate = 1;
    KeyRead = KeyWrite = 0;
    FocusHeldFlag = true;
    LastScan = 0;
    LastChar = 0;
    TapMode = 1;
    drawnStatusText[0] = 0;
    drawnStatusPixels.clear();
}
