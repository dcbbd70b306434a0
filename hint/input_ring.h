// The small input module of the side programs: up to six active button lists describe
// clickable rectangles and accepted keys, and every tap or key that hits one becomes an input
// event in a 5-slot ring (it holds at most 4). Keys are translated first, so that the seven
// keypad keys arrive as one combined code.
//
// Each program owns its own ring and lists; the ring's settings carry the two points where
// the programs differ (which bits of a mouse entry's button mask are tested, and what a list
// with a handler does).
#pragma once

#include <cstdint>

#include "render/planar.h"

constexpr int kActiveListSlots = 6;
constexpr int kInputRingSlots = 5;

struct MouseEntry {
    uint8_t command;  // 0 ends the array
    uint8_t flags;    // bit 0: disabled
    Rect16 rect;      // both bounds inclusive
    uint16_t buttonMask;
};

struct KeyEntry {
    uint8_t command;  // 0 ends the array
    uint8_t flags;    // bit 0: disabled
    uint16_t key;     // 0xFFFF accepts any key
};
constexpr uint16_t kAnyKey = 0xFFFF;

struct ButtonList {
    uint8_t listId;  // returned with every event of this list
    uint8_t flags;   // bit 0: the list is disabled
    MouseEntry* mouseEntries;
    KeyEntry* keyEntries;
    void* handler;  // must be null; see InputRing::handlerFound
};

struct InputEvent {
    uint8_t command;
    uint8_t listIndex;  // the active-list slot (0-5) that produced it; the list id once read
    int16_t x;          // -1 for a key
    int16_t y;          // the key code for a key
};

struct ParkedTap {
    bool waiting;
    int32_t x, y, buttons;
};

struct InputRing {
    ButtonList* ownLists[kActiveListSlots];
    ButtonList** active;  // the array in force: ownLists, or one put in place by SetButtonLists
    InputEvent slots[kInputRingSlots];
    int16_t writeIndex;  // the slot last written
    int16_t readIndex;   // the next slot to take
    bool busy;
    ParkedTap parked;
    // Only the high byte of a mouse entry's button mask is tested (the utility's tables hold
    // 0x100 for the left button); otherwise the whole mask.
    bool highByteMask;
    // An event taken from a list that has a handler; answers whether the event is used.
    bool (*handlerFound)(const ButtonList* list);
};

// A ring with no lists and the given settings, reset (nothing waiting).
void PrepareInputRing(InputRing* ring, bool highByteMask, bool (*handlerFound)(const ButtonList*));

// Stores the list in the first free slot and answers the slot, or -1 when all six are taken;
// then resets the input.
int AddButtonList(InputRing* ring, ButtonList* list);
// Puts another array of six list pointers in force and answers the previous one; resets.
ButtonList** SetButtonLists(InputRing* ring, ButtonList** lists);
// Discards every pending game key; read 0, write 4; no parked tap; not busy.
void ResetInputRing(InputRing* ring);
// Whether any list is in force (a tap is ignored when none is).
bool InputRingHasLists(const InputRing* ring);

bool PointInRect16(const Rect16& rect, int32_t x, int32_t y);
bool RingFull(const InputRing* ring);
bool RingEmpty(const InputRing* ring);

// A tap at game point (x, y): the command of the first enabled mouse entry hit is queued.
void QueueRingClick(InputRing* ring, int32_t x, int32_t y, int32_t buttons);
// A 32-bit game key as TakeKey delivers it.
void QueueRingKey(InputRing* ring, int32_t key);
// The code a game key has for the key entries.
uint16_t TranslateGameKey(int32_t key);

// Takes the next event into *event (the empty event when none is waiting), replays a parked
// tap, and answers list id × 256 + command (0 when nothing was waiting). A nonzero command
// carries its list's id in place of the slot index.
int32_t TakeRingEvent(InputRing* ring, InputEvent* event);
