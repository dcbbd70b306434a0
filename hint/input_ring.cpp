/*
 * Matches taps and keys against the active button lists, queues the hits as events, and hands them
 * out one at a time. QueueRingClick and QueueRingKey produce, TakeRingEvent consumes, and they
 * share the two indexes, the busy flag and a single parked tap. A tap that comes while busy is set
 * is parked, then replayed when the key or the taking is finished. PrepareInputRing has to run
 * first, and putting lists in force discards whatever is waiting.
 */
#include "hint/input_ring.h"

#include <cstring>

#include "runtime/hooks.h"

namespace {

// The keypad keys 7, 8, 4, 6, 2, 0 and ".": key number in the high byte, character in the low.
constexpr uint16_t kKeypadCodes[7] = {0x4737, 0x4838, 0x4B34, 0x4D36, 0x5032, 0x5230, 0x532E};

constexpr InputEvent kEmptyEvent = {0, 0, 0, 0};

bool ListUsable(const ButtonList* list) {
    return list != nullptr && (list->flags & 1) == 0;
}

bool ButtonsMatch(const InputRing* ring, uint16_t mask, int32_t buttons) {
    // With highByteMask, a mask of 0x100 shifts down to 1 and so meets button bit 1; without it,
    // the same mask needs bit 0x100 in buttons.
    if (ring->highByteMask) return ((mask >> 8) & buttons) != 0;
    return (mask & buttons) != 0;
}

// The caller has to check RingFull first: nothing here stops the write index from running into
// unread events.
void Append(InputRing* ring, uint8_t command, int slot, int32_t x, int32_t y) {
    const int16_t at = static_cast<int16_t>((ring->writeIndex + 1) % kInputRingSlots);
    ring->slots[at] = {command, static_cast<uint8_t>(slot), static_cast<int16_t>(x),
                       static_cast<int16_t>(y)};
    ring->writeIndex = at;
}

void ReplayParkedTap(InputRing* ring) {
    if (!ring->parked.waiting) return;
    // The tap is copied and its flag cleared before queuing, because QueueRingClick may use the
    // parked place again. busy has to be false by now, or the tap would only be parked once more.
    const ParkedTap tap = ring->parked;
    ring->parked.waiting = false;
    QueueRingClick(ring, tap.x, tap.y, tap.buttons);
}

}  // namespace

void PrepareInputRing(InputRing* ring, bool highByteMask, bool (*handlerFound)(const ButtonList*)) {
    std::memset(ring, 0, sizeof *ring);
    ring->active = ring->ownLists;
    ring->highByteMask = highByteMask;
    ring->handlerFound = handlerFound;
    ring->readIndex = 0;
    ring->writeIndex = kInputRingSlots - 1;
}

int AddButtonList(InputRing* ring, ButtonList* list) {
    int slot = -1;
    for (int i = 0; i < kActiveListSlots; ++i) {
        if (ring->active[i] == nullptr) {
            ring->active[i] = list;
            slot = i;
            break;
        }
    }
    // The reset runs even when no slot was free, so a failed call also loses waiting events and
    // keys.
    ResetInputRing(ring);
    return slot;
}

ButtonList** SetButtonLists(InputRing* ring, ButtonList** lists) {
    ButtonList** previous = ring->active;
    ring->active = lists != nullptr ? lists : ring->ownLists;
    ResetInputRing(ring);
    return previous;
}

void ResetInputRing(InputRing* ring) {
    if (HostHook.keyPending != nullptr && HostHook.takeKey != nullptr) {
        // The key ring holds a bounded number of keys; the bound only guards a faulty hook.
        for (int taken = 0; taken < 1000 && HostHook.keyPending(); ++taken) HostHook.takeKey();
    }
    ring->readIndex = 0;
    ring->writeIndex = kInputRingSlots - 1;
    ring->parked.waiting = false;
    ring->busy = false;
}

bool InputRingHasLists(const InputRing* ring) {
    if (ring->active == nullptr) return false;
    for (int i = 0; i < kActiveListSlots; ++i) {
        if (ring->active[i] != nullptr) return true;
    }
    return false;
}

bool PointInRect16(const Rect16& rect, int32_t x, int32_t y) {
    return x >= rect.x1 && x <= rect.x2 && y >= rect.y1 && y <= rect.y2;
}

bool RingFull(const InputRing* ring) {
    // One slot stays unused so that full and empty differ: after four events from the start state,
    // write is 3 and (3 + 2) % 5 = 0, the read index.
    return (ring->writeIndex + 2) % kInputRingSlots == ring->readIndex;
}

bool RingEmpty(const InputRing* ring) {
    return (ring->writeIndex + 1) % kInputRingSlots == ring->readIndex;
}

void QueueRingClick(InputRing* ring, int32_t x, int32_t y, int32_t buttons) {
    if (ring->active == nullptr) return;
    if (ring->busy) {
        // There is one parked place, so a later tap replaces an earlier one.
        ring->parked = {true, x, y, buttons};
        return;
    }
    ring->busy = true;
    if (!RingFull(ring)) {
        for (int slot = 0; slot < kActiveListSlots; ++slot) {
            const ButtonList* list = ring->active[slot];
            if (!ListUsable(list) || list->mouseEntries == nullptr) continue;
            const MouseEntry* hit = nullptr;
            for (const MouseEntry* e = list->mouseEntries; e->command != 0; ++e) {
                if ((e->flags & 1) == 0 && ButtonsMatch(ring, e->buttonMask, buttons) &&
                    PointInRect16(e->rect, x, y)) {
                    hit = e;
                    break;
                }
            }
            if (hit != nullptr) {
                Append(ring, hit->command, slot, x, y);
                break;
            }
        }
    }
    ring->busy = false;
}

uint16_t TranslateGameKey(int32_t key) {
    const uint32_t k = static_cast<uint32_t>(key);
    // With an empty low word, the third byte becomes the high byte of the code: 0x00480000 gives
    // 0x4800. With the character 0x38 below it, the same key gives 0x4838, which is in the keypad
    // table, while 0x001E0061 gives plain 0x0061.
    if ((k & 0xFFFF) == 0) return static_cast<uint16_t>(k >> 8);
    const uint16_t combined = static_cast<uint16_t>((((k >> 16) & 0xFF) << 8) | (k & 0xFF));
    for (uint16_t code : kKeypadCodes) {
        if (code == combined) return combined;
    }
    return static_cast<uint16_t>(k & 0xFFFF);
}

void QueueRingKey(InputRing* ring, int32_t key) {
    if (ring->active == nullptr) return;
    const uint16_t code = TranslateGameKey(key);
    ring->busy = true;
    if (!RingFull(ring)) {
        const KeyEntry* exact = nullptr;
        const KeyEntry* any = nullptr;
        int exactSlot = -1;
        int anySlot = -1;
        for (int slot = 0; slot < kActiveListSlots && exact == nullptr; ++slot) {
            const ButtonList* list = ring->active[slot];
            if (!ListUsable(list) || list->keyEntries == nullptr) continue;
            for (const KeyEntry* e = list->keyEntries; e->command != 0; ++e) {
                if ((e->flags & 1) != 0) continue;
                if (e->key == code) {
                    exact = e;
                    exactSlot = slot;
                    break;
                }
                // An any-key entry is only remembered, since an exact match in a later entry or
                // list beats it. Of several, the last one seen is kept.
                if (e->key == kAnyKey) {
                    any = e;
                    anySlot = slot;
                }
            }
        }
        if (exact != nullptr) {
            Append(ring, exact->command, exactSlot, -1, code);
        } else if (any != nullptr) {
            Append(ring, any->command, anySlot, -1, code);
        }
    }
    ring->busy = false;
    ReplayParkedTap(ring);
}

int32_t TakeRingEvent(InputRing* ring, InputEvent* event) {
    ring->busy = true;
    if (RingEmpty(ring)) {
        *event = kEmptyEvent;
    } else {
        *event = ring->slots[ring->readIndex];
        ring->readIndex = static_cast<int16_t>((ring->readIndex + 1) % kInputRingSlots);
    }
    ring->busy = false;
    // The replay comes after the read index has moved, so a parked tap can find room in a ring
    // that was full.
    ReplayParkedTap(ring);
    if (event->command == 0) {
        event->listIndex = 0;
        return 0;
    }
    const ButtonList* list = event->listIndex < kActiveListSlots && ring->active != nullptr
                                 ? ring->active[event->listIndex]
                                 : nullptr;
    if (list == nullptr) {
        // The list that produced the event is no longer in force.
        *event = kEmptyEvent;
        return 0;
    }
    if (list->handler != nullptr && (ring->handlerFound == nullptr || !ring->handlerFound(list))) {
        *event = kEmptyEvent;
        return 0;
    }
    event->listIndex = list->listId;
    return list->listId * 256 + event->command;
}
