/*
 * Collects clicks and keys for the hint program's menus and hands them out as commands. Menu code
 * fills the mouse and key arrays that the one button list points at, so new entries need no new
 * registration. Input waits in the ring until WaitForHintCommand, re-entered after each one-VBL
 * wait, takes an event out.
 */
#include "hint/hint_input.h"

#include <cstring>

#include "hint/hint.h"
#include "hint/hint_errors.h"
#include "runtime/hooks.h"
#include "runtime/routine_codes.h"

InputRing HintInputRing;
ButtonList HintButtonList;

namespace {

// One element more than the limit leaves room for a zeroed entry behind the last real one.
MouseEntry mouseEntries[kHintMenuEntries + 1];
KeyEntry keyEntries[kHintMenuEntries + 1];
int mouseCount = 0;
int keyCount = 0;
bool ringPrepared = false;

constexpr int32_t kListHandlerNumber = 7840;
constexpr int32_t kNoListSlotFailure = 37;

enum WaitForHintCommandState : int32_t {
    kWaitForHintCommandStart = 0,
    kWaitForHintCommandWaited = 1,
};
// These two outlive a call because the routine returns to wait and is then entered again from the
// top.
int32_t waitState = kWaitForHintCommandStart;
InputEvent* waitEvent = nullptr;

bool StopAtListHandler(const ButtonList*) {
    ReportUnreachableHintCode(kListHandlerNumber);
    return false;
}

void PrepareRingOnce() {
    if (ringPrepared) return;
    PrepareInputRing(&HintInputRing, false, StopAtListHandler);
    ringPrepared = true;
}

}  // namespace

void ClearHintMenu() {
    std::memset(mouseEntries, 0, sizeof mouseEntries);
    std::memset(keyEntries, 0, sizeof keyEntries);
    mouseCount = 0;
    keyCount = 0;
}

void InitHintInput(int32_t tag) {
    PrepareRingOnce();
    ClearHintMenu();
    HintButtonList = {kHintListId, 0, mouseEntries, keyEntries, nullptr};
    // The list is registered once; a repeated set-up finds it in force already.
    for (int i = 0; i < kActiveListSlots; ++i) {
        if (HintInputRing.active[i] == &HintButtonList) {
            ResetInputRing(&HintInputRing);
            return;
        }
    }
    if (AddButtonList(&HintInputRing, &HintButtonList) < 0) TAG009410(tag, kNoListSlotFailure);
}

// A command of 0 is refused because the zeroed entry after the last one has that value. With 11
// entries stored, the new one goes to index 11 and the zeroed one to index 12, the array's last
// element.
bool AddHintMouseEntry(const MouseEntry& entry) {
    if (mouseCount >= kHintMenuEntries || entry.command == 0) return false;
    mouseEntries[mouseCount++] = entry;
    mouseEntries[mouseCount] = {};
    return true;
}

bool AddHintKeyEntry(const KeyEntry& entry) {
    if (keyCount >= kHintMenuEntries || entry.command == 0) return false;
    keyEntries[keyCount++] = entry;
    keyEntries[keyCount] = {};
    return true;
}

int HintMouseEntryCount() {
    return mouseCount;
}

const MouseEntry* HintMouseEntryAt(int index) {
    return index >= 0 && index < mouseCount ? &mouseEntries[index] : nullptr;
}

void ResetHintInput() {
    PrepareRingOnce();
    ResetInputRing(&HintInputRing);
}

// Clicks are dropped while no list is in force; keys are queued regardless.
void QueueHintClick(int32_t x, int32_t y, int32_t buttons) {
    if (!ringPrepared || !InputRingHasLists(&HintInputRing)) return;
    QueueRingClick(&HintInputRing, x, y, buttons);
}

void QueueHintKey(int32_t key) {
    PrepareRingOnce();
    QueueRingKey(&HintInputRing, key);
}

// The ring is prepared directly here, since PrepareRingOnce would skip a ring that is already
// prepared. InitHintInput has to register the list again before further use.
void EndHintInput() {
    ClearHintMenu();
    ringPrepared = false;
    PrepareInputRing(&HintInputRing, false, StopAtListHandler);
    ringPrepared = true;
}

void WaitForHintCommand(const FrameWord* args) {
    PrepareRingOnce();
    // The first pass only saves the event pointer and waits, so a request takes at least one VBL
    // even when an event is already queued.
    if (waitState == kWaitForHintCommandStart) {
        waitEvent = reinterpret_cast<InputEvent*>(args[0]);
        waitState = kWaitForHintCommandWaited;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    // One host key moves to the ring per pass, and the state stays as it is. Three pending keys
    // therefore cost three more waits before an event is taken.
    if (HostHook.keyPending != nullptr && HostHook.keyPending()) {
        QueueHintKey(HostHook.takeKey());
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    InputEvent event{};
    const int32_t answer = TakeRingEvent(&HintInputRing, &event);
    if (waitEvent != nullptr) *waitEvent = event;
    // The next request must begin with its own wait and its own event pointer.
    waitState = kWaitForHintCommandStart;
    waitEvent = nullptr;
    ReturnInt(answer);
}

void ResetWaitForHintCommand() {
    waitState = kWaitForHintCommandStart;
    waitEvent = nullptr;
    EndHintInput();
}
