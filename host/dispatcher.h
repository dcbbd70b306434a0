// The UI dispatcher: the one door through which window events reach the program.
#pragma once

#include <cstdint>

#include "runtime/options.h"

enum UIMessageKind : int32_t {
    UIM_CREATE = 4,
    UIM_COMMAND = 5,
    UIM_KEYDOWN = 6,
    UIM_CHAR = 7,
    UIM_LBUTTONDOWN = 8,
    UIM_LBUTTONUP = 9,
    UIM_RBUTTONDOWN = 10,
    UIM_RBUTTONUP = 11,
    UIM_TIMER = 13,
    UIM_PAINT = 14,
    UIM_ERASEBKGND = 15,
    UIM_GAMEVERSION = 16,
};

struct UIMessage {
    int32_t kind;
    int32_t a;
    int32_t b;
};

// Returns 1 normally and 2 when the program is to end.
int HandleUIMessage(const UIMessage& message);

int CloseUIGate();
void RestoreUIGate(int saved);

bool KeyPending();
int TakeKey();

// TapMode, the key-mapping context, is in runtime/options.h.

void DrawStatusLine();
bool IsStatusLineTap(int x, int y);

// Menu-command subcodes of UIM_COMMAND.
enum UICommandSubcode : int32_t {
    UIC_RECORD = 4,
    UIC_PLAYBACK = 5,
    UIC_QUICK_PLAY = 6,
    UIC_TIMER_TRACE = 7,
    UIC_ATTACK_TRACE = 8,
    UIC_GAME_SPEED = 9,
    UIC_ITEMS_REMAINING = 10,
    UIC_NON_QVF_ITEMS = 11,
    UIC_PLAYER_CLOCK = 12,
    UIC_EXTRA_TICKS = 13,
    UIC_KX_RULES = 14,
    UIC_AI_TRACE = 15,
    UIC_VOLUME = 16,
    UIC_DSA_TRACE = 19,
};

// The quick-play count the "&Quick Play" command sets.
constexpr uint32_t kQuickPlayCount = 2000000000u;

// Input state others read.
int32_t LastScanCode();
int32_t LastCharacter();
bool FocusHeld();
int32_t UIGateValue();

// Gate open, key ring empty, focus held, TapMode 1, last input values 0. For tests.
void ResetDispatcher();
