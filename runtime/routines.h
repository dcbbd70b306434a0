// The resumable-routine engine: the routine frame stack with its result frame, the
// work-item queue and the dispatcher that runs the routine on top of the stack.
//
// Every long operation is a routine with a fixed code (1 to 87, named in
// runtime/routine_codes.h). A step does its work and then makes exactly one CallRoutine call,
// or one return, or neither (to be run again).
//
// Binding routine codes. The table starts with only the engine's own routines bound
// (kWaitOneVBLRoutine). Every folder that owns routines offers one explicit binding function in
// its public header, named Bind<Folder>Routines() (for example BindGameRoutines() in
// game/), which calls BindRoutine once for each code the folder owns. The program's
// start-up calls every such function once, before the window is created and
// kRunMainMenuRoutine is started. Explicit calls are used rather than static registrar objects
// because the subsystems are static libraries: an object file that only registers itself from a
// static constructor would not be linked at all. Tests bind the codes they need with
// BindRoutine and put the table back with ResetRoutineBindings.
#pragma once

#include <cstdint>

#include "runtime/routine_codes.h"

constexpr int kRoutineFrameCount = 21;  // frame 0 is the result frame
constexpr int kWorkItemSlots = 20;

enum WorkItemKind : int32_t {
    WI_CALL = 1,
    WI_STOP = 2,
    WI_RETURN = 3,
    WI_LBUTTONDOWN = 8,
    WI_RBUTTONDOWN = 10,
    WI_VBL = 12,
};

// A frame word holds a 32-bit integer or a pointer, so it is as wide as a pointer.
using FrameWord = intptr_t;

struct RoutineFrame {
    FrameWord code;
    FrameWord args[9];
};

struct WorkItem {
    int32_t kind;
    int32_t values[6];
};

// A routine entry unpacks its arguments from the frame and runs one step.
using RoutineEntry = void (*)(const FrameWord* args);

int CallRoutine(int code);
int CallRoutine1(int code, FrameWord a1);
int CallRoutine2(int code, FrameWord a1, FrameWord a2);
int CallRoutine3(int code, FrameWord a1, FrameWord a2, FrameWord a3);
int CallRoutine4(int code, FrameWord a1, FrameWord a2, FrameWord a3, FrameWord a4);
int CallRoutine5(int code, FrameWord a1, FrameWord a2, FrameWord a3, FrameWord a4, FrameWord a5);
int CallRoutine9(int code, FrameWord a1, FrameWord a2, FrameWord a3, FrameWord a4, FrameWord a5,
                 FrameWord a6, FrameWord a7, FrameWord a8, FrameWord a9);
int StartRoutine(int code);

void ReturnFromRoutine();
void ReturnInt(int32_t value);
void ReturnShort(int16_t value);
void ReturnPointer(void* pointer);

// The result frame's three slots, as the caller reads them when it is resumed.
int32_t ResultInt();
int16_t ResultShort();
void* ResultPointer();

int QueueWorkItem(int32_t kind);
bool TakeWorkItem(WorkItem* item);  // newest first; false when the queue is empty
int PendingWorkItems();
void RunTopRoutine(const WorkItem& item);
void CountDispatch();
uint32_t DispatchCounter();

int RoutineStackDepth();  // the top index: number of frames pushed
int TopRoutineCode();     // 0 when nothing is under way
const RoutineFrame& RoutineFrameAt(int index);

// The routine-code table. Entries are bound in runtime/routine_table.cpp; a code bound to
// nothing runs nothing.
RoutineEntry LookupRoutine(int code);

// Calls a routine only when its code is bound. An unbound code (a routine that later work
// builds) counts as one that returned at once: the answer is false and the caller goes on in
// the same step.
bool CallRoutineIfBound(int code);
bool CallRoutine1IfBound(int code, FrameWord a1);
// Binds a routine code to its entry (null unbinds it). Codes that name no routine (0, 7, 67,
// 74) and codes outside 1..87 are never bound; binding them does nothing.
void BindRoutine(int code, RoutineEntry entry);
// The routine's name and the number of frame arguments it takes, as the code table gives
// them ("" and 0 for codes that name no routine).
const char* RoutineName(int code);
int RoutineArgumentCount(int code);
bool IsRoutineCodeInUse(int code);
// Puts the table back to its start: only the engine's own routines bound.
void ResetRoutineBindings();

// Set once SystemError or ReportUnreachableCode has stopped the program: no further work
// item runs after that.
bool ProgramStopping();
void SetProgramStopping();

// Returns the engine to its start state (empty stack and queue, counter 0). For tests and
// for a fresh start of the program object.
void ResetRoutineEngine();
