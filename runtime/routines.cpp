// The routine frame stack, the result frame, the work-item queue and the dispatcher.
#include "runtime/routines.h"

#include "runtime/diagnostics.h"
#include "runtime/window.h"

namespace {

// Frame 0 is the result frame: its code word stays 0 and three of its words are the result
// slots. The slots are kept in their own fields so that a pointer result is as wide as a
// pointer on this host.
RoutineFrame Frames[kRoutineFrameCount];
// Index of the running routine's frame; 0 means that none is under way. Pushed frames use indexes
// 1 to 20.
int32_t TopIndex = 0;

void* ResultPointerSlot = nullptr;
int16_t ResultShortSlot = 0;
int32_t ResultIntSlot = 0;

// Filled and emptied at the same end, so it works as a stack: a call queued after a mouse click is
// taken before the click.
WorkItem Queue[kWorkItemSlots];
int32_t PendingCount = 0;

uint32_t DispatchCount = 0;
bool Stopping = false;

// Pushes a frame with `count` arguments; words beyond the count keep what they held.
int PushFrame(int code, int count, const FrameWord* args) {
    // Once the program is stopping, calls leave the stack and the queue as they are. The count
    // given back is then simply the unchanged number of pending items.
    if (Stopping) return PendingCount;
    // Twenty routines can be nested; a further call is refused before anything is written past the
    // last frame.
    if (TopIndex >= kRoutineFrameCount - 1) {
        SystemError(0, "Too many routines under way");
        return PendingCount;
    }
    RoutineFrame& frame = Frames[TopIndex + 1];
    frame.code = code;
    for (int i = 0; i < count; ++i) frame.args[i] = args[i];
    ++TopIndex;
    // The frame is complete before its work item is queued, because the item carries no code and
    // the dispatcher looks only at the top frame.
    return QueueWorkItem(WI_CALL);
}

// A return with an empty stack leaves the index at 0, so the result frame is never popped, but the
// work item is still queued.
void PopFrame() {
    if (TopIndex > 0) --TopIndex;
    QueueWorkItem(WI_RETURN);
}

}  // namespace

int CallRoutine(int code) {
    return PushFrame(code, 0, nullptr);
}
int CallRoutine1(int code, FrameWord a1) {
    const FrameWord a[] = {a1};
    return PushFrame(code, 1, a);
}
int CallRoutine2(int code, FrameWord a1, FrameWord a2) {
    const FrameWord a[] = {a1, a2};
    return PushFrame(code, 2, a);
}
int CallRoutine3(int code, FrameWord a1, FrameWord a2, FrameWord a3) {
    const FrameWord a[] = {a1, a2, a3};
    return PushFrame(code, 3, a);
}
int CallRoutine4(int code, FrameWord a1, FrameWord a2, FrameWord a3, FrameWord a4) {
    const FrameWord a[] = {a1, a2, a3, a4};
    return PushFrame(code, 4, a);
}
int CallRoutine5(int code, FrameWord a1, FrameWord a2, FrameWord a3, FrameWord a4, FrameWord a5) {
    const FrameWord a[] = {a1, a2, a3, a4, a5};
    return PushFrame(code, 5, a);
}
int CallRoutine9(int code, FrameWord a1, FrameWord a2, FrameWord a3, FrameWord a4, FrameWord a5,
                 FrameWord a6, FrameWord a7, FrameWord a8, FrameWord a9) {
    const FrameWord a[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
    return PushFrame(code, 9, a);
}
int StartRoutine(int code) {
    return CallRoutine(code);
}

void ReturnFromRoutine() {
    PopFrame();
}
// The three result slots are independent: ReturnShort leaves the last ReturnInt value in place.
// The caller must read the slot that matches the routine's kind of return, before another routine
// overwrites it.
void ReturnInt(int32_t value) {
    ResultIntSlot = value;
    PopFrame();
}
void ReturnShort(int16_t value) {
    ResultShortSlot = value;
    PopFrame();
}
void ReturnPointer(void* pointer) {
    ResultPointerSlot = pointer;
    PopFrame();
}

int32_t ResultInt() {
    return ResultIntSlot;
}
int16_t ResultShort() {
    return ResultShortSlot;
}
void* ResultPointer() {
    return ResultPointerSlot;
}

int QueueWorkItem(int32_t kind) {
    if (PendingCount >= kWorkItemSlots) {
        // Nothing may be written past the queue: stop the program instead.
        SystemError(0, "Too many work items pending");
        return PendingCount;
    }
    // With 19 items pending, the new one takes the last slot and the program is asked to quit. The
    // full-queue test above guards the array itself.
    if (PendingCount >= kWorkItemSlots - 1) QuitProgram();
    WorkItem& item = Queue[PendingCount];
    item.kind = kind;
    // Slots are reused, so values left by an earlier item are cleared.
    for (int32_t& v : item.values) v = 0;
    return ++PendingCount;
}

bool TakeWorkItem(WorkItem* item) {
    if (PendingCount <= 0) return false;
    *item = Queue[--PendingCount];
    return true;
}

int PendingWorkItems() {
    return PendingCount;
}

// The item is ignored: a call and a return both run whatever is now on top, which is how a caller
// resumes when its callee's frame is gone. With an empty stack the code is 0 and nothing runs.
void RunTopRoutine(const WorkItem&) {
    CountDispatch();
    if (Stopping) return;
    const RoutineFrame& frame = Frames[TopIndex];
    RoutineEntry entry = LookupRoutine(static_cast<int>(frame.code));
    // The arguments point into the live frame, not at a copy. They survive a call, which fills the
    // frame above, but not a return followed by a new call.
    if (entry != nullptr) entry(frame.args);
}

void CountDispatch() {
    ++DispatchCount;
}
uint32_t DispatchCounter() {
    return DispatchCount;
}

int RoutineStackDepth() {
    return TopIndex;
}
int TopRoutineCode() {
    return static_cast<int>(Frames[TopIndex].code);
}
// An index outside the array gives the result frame. One above the current top gives whatever an
// earlier call left there.
const RoutineFrame& RoutineFrameAt(int index) {
    if (index < 0 || index >= kRoutineFrameCount) return Frames[0];
    return Frames[index];
}

bool ProgramStopping() {
    return Stopping;
}
void SetProgramStopping() {
    Stopping = true;
}

// Routine bindings are not touched; ResetRoutineBindings restores those.
void ResetRoutineEngine() {
    for (RoutineFrame& f : Frames) f = RoutineFrame{};
    for (WorkItem& w : Queue) w = WorkItem{};
    TopIndex = 0;
    PendingCount = 0;
    ResultPointerSlot = nullptr;
    ResultShortSlot = 0;
    ResultIntSlot = 0;
    DispatchCount = 0;
    Stopping = false;
}

// True means the call was made, so the caller should end its step and wait to be resumed.
bool CallRoutineIfBound(int code) {
    if (LookupRoutine(code) == nullptr) return false;
    CallRoutine(code);
    return true;
}

bool CallRoutine1IfBound(int code, FrameWord a1) {
    if (LookupRoutine(code) == nullptr) return false;
    CallRoutine1(code, a1);
    return true;
}
