// The hint program's error handling: a stack of file-error handlers with a default handler and
// the last error code, and the program's two fatal stops.
#pragma once

#include <cstdint>

// A handler is called with (code, information, flag) and answers a code.
using HintErrorHandler = int32_t (*)(int32_t code, int32_t information, int32_t flag);

constexpr int kHintErrorHandlerSlots = 24;
constexpr int32_t kHintErrorPassOn = 0x102FFFD;   // go on with the handlers below
constexpr int32_t kHintErrorRetry = 0x102FFFE;    // the caller retries
constexpr int32_t kHintErrorDefault = 0x102FFFF;  // the default handler runs
constexpr int32_t kHintHandlerRefused = -9506;
constexpr int32_t kFileErrorLow = 0x1060001;
constexpr int32_t kFileErrorHigh = 0x10600FF;

// Empties the handler stack, installs the default handler and clears the last error.
void ResetIOErrorHandlers();
// push 0 is not supported; a full stack answers -9506; else 0.
int32_t PushErrorHandler(int32_t push, int32_t low, int32_t high, HintErrorHandler handler);
// flag 0 clears the last error; otherwise the handlers decide (see the source).
int32_t RaiseHintError(int32_t flag, int32_t code, int32_t information);
int32_t GetLastHintError();
int HintErrorHandlerCount();
int32_t FileErrorDefault(int32_t code, int32_t information, int32_t flag);
int32_t FileErrorHandler(int32_t code, int32_t information, int32_t flag);

// A message box about code that was never provided, then the program stops.
void ReportUnreachableHintCode(int32_t number);
// The fatal hint error: the caller's tag and the failure are not shown.
void TAG009410(int32_t tag, int32_t code);
// Counts one start of the hint program (TAG009410 reads the count); a count of 0 for tests.
void CountHintStart();
void ResetHintStartCount();
