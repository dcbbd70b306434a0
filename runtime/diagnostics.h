// Message boxes, fatal stops, the print-line queue and the trace file.
#pragma once

#include <cstdint>
#include <cstdio>

// Message-box flag bits.
constexpr int MB_FLAG_OK = 1;
constexpr int MB_FLAG_YESNO = 2;
constexpr int MB_FLAG_STOP = 4;
constexpr int MB_FLAG_EXCLAMATION = 8;

// 1 Yes, 2 No, 0 otherwise. A null caption becomes "Error".
int ShowMessageBox(const char* text, const char* caption, int flags);
void SystemError(int32_t code, const char* text);
// What is wrong with which file ("graphics.dat: item 558 has 100 bytes, at least 4726 needed"),
// said by the next fatal stop on stderr and in the events file beside its own text, which its
// box shows unchanged. The next SystemError takes it; null or "" clears it.
void SetFatalStopDetail(const char* detail);
void SystemErrorCode(int32_t code);
void HangIfZero(int32_t value);
void ReportUnreachableCode(int32_t code);
void ShowPrintLine(const char* text);
extern const char* const DirectorySearchHelp;

// Print-line queue.
struct PrintLineNode {
    PrintLineNode* next;
    int32_t colour;
    char text[1];  // NUL-terminated, allocated to its length
};
struct PrintLineQueue {
    PrintLineNode* head = nullptr;
    ~PrintLineQueue();
};
extern PrintLineQueue GlobalPrintLineQueue;
void AppendPrintLineNode(PrintLineQueue* queue, int32_t colour, const char* text);
PrintLineNode* TakePrintLineNode(PrintLineQueue* queue);  // free with FreeMemory

// Trace switches and the trace file.
extern uint8_t TimerTrace;
extern uint8_t AttackTrace;
extern uint8_t AITrace;
extern uint8_t DSATrace;
extern int16_t TraceFileSlot;
extern int32_t MessageTraceSlot;
bool OpenTraceFile();
void CloseTraceFile();
// Toggle rules shared by the three file-sharing switches.
void SetTraceSwitch(uint8_t* traceSwitch, bool on);
FILE* TraceFile();  // the open trace file, or null
// A printf-style line to the trace file while the timer trace is on.
void TimerTraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceWindowMessage(const char* text);
const char* TraceIndentStart(int on);
const char* TraceIndentDeeper(const char* indent);
// Writes the square-byte line for (x, y) with the square's byte on the current level.
void TraceCellByteChange(int x, int y, const char* text);
// The same line with the new square byte given by the caller.
void TraceCellByteChange(const char* text, int x, int y, int value);
void TraceTimerEntry(const uint8_t* entry, int index, const char* name);
const char* MessageActionName(int action);
void PrintLevelXY(FILE* file, int level, int x, int y);

// The last line of the unreachable-code box.
extern const char* const UnreachableContactLine;

// Trace switches off, the trace file closed, the print-line queue emptied. For tests and a
// fresh start of the program object.
void ResetDiagnostics();
