/*
 * Feeds the utility's menus with taps and keys through one ring. WaitForButton is entered again
 * after each VBL it asks for: it lets one VBL pass, then moves pending host keys into the ring one
 * per VBL, and then takes an event and answers. Utility.waitState and waitEvent carry it from one
 * entry to the next.
 */
#include "utility/utility_input.h"

#include "runtime/hooks.h"
#include "runtime/routine_codes.h"
#include "utility/champion_menu.h"
#include "utility/utility.h"
#include "utility/utility_state.h"

InputRing UtilityInputRing;

namespace {

enum WaitForButtonState : int32_t {
    kWaitForButtonStart = 0,
    kWaitForButtonWaited = 1,  // after each VBL
};

InputEvent* waitEvent = nullptr;

bool RefuseListHandler(const ButtonList*) {
    ShowRefusalBox(kUtilityListHandlerNumber);
    return true;
}

}  // namespace

void ResetUtilityInput() {
    PrepareInputRing(&UtilityInputRing, true, RefuseListHandler);
    waitEvent = nullptr;
}

void QueueUtilityKey(int32_t key) {
    QueueRingKey(&UtilityInputRing, key);
}

void WaitForButton(const FrameWord* args) {
    if (Utility.waitState == kWaitForButtonStart) {
        waitEvent = reinterpret_cast<InputEvent*>(args[0]);
        Utility.waitState = kWaitForButtonWaited;
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    // A taken key costs another VBL with the state unchanged, so the ring is asked once no host
    // key is pending.
    if (HostHook.keyPending != nullptr && HostHook.takeKey != nullptr && HostHook.keyPending()) {
        const int32_t key = HostHook.takeKey();
        QueueUtilityKey(key);
        if (key != 0 && ChampionMenuTakesKeys()) EditChampionName(TranslateGameKey(key));
        CallRoutine(kWaitOneVBLRoutine);
        return;
    }
    InputEvent event{};
    const int32_t answer = TakeRingEvent(&UtilityInputRing, &event);
    if (waitEvent != nullptr) *waitEvent = event;
    waitEvent = nullptr;
    Utility.waitState = kWaitForButtonStart;
    ReturnShort(static_cast<int16_t>(answer));
}
