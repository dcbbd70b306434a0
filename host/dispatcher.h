// The UI dispatcher: the one door through which window events reach the program.
#pragma once

#include <cstdint>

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

// Key-mapping context: 1 while the game runs, 2 in the utility and in name entry.
extern int32_t TapMode;

void DrawStatusLine();
bool IsStatusLineTap(int x, int y);
