/*
 * Keeps a fixed stack of code ranges with handlers and turns a raised file error into the answer
 * its caller acts on. PushErrorHandler fills the stack, RaiseHintError searches it from the newest
 * entry down and ends at the default handler, and ResetIOErrorHandlers empties it. The fatal stops
 * build a message and hand it to SystemError; the start counter selects the text of one of them.
 */
#include "hint/hint_errors.h"

#include <cstdio>

#include "runtime/diagnostics.h"

namespace {

struct HandlerEntry {
    int32_t low, high;
    HintErrorHandler handler;
};

HandlerEntry handlers[kHintErrorHandlerSlots];
int16_t handlerCount = 0;
HintErrorHandler defaultHandler = FileErrorDefault;
int32_t lastError = 0;
int hintStarts = 0;

constexpr int32_t kPushNotSupportedNumber = 6582;
constexpr int32_t kDefaultHandlerNumber = 6208;
constexpr int32_t kFileHandlerNumber = 30984;

}  // namespace

void ResetIOErrorHandlers() {
    handlerCount = 0;
    defaultHandler = FileErrorDefault;
    lastError = 0;
}

int32_t PushErrorHandler(int32_t push, int32_t low, int32_t high, HintErrorHandler handler) {
    if (push == 0) {
        ReportUnreachableHintCode(kPushNotSupportedNumber);
        return kHintHandlerRefused;
    }
    if (handlerCount >= kHintErrorHandlerSlots) return kHintHandlerRefused;
    handlers[handlerCount++] = {low, high, handler};
    return 0;
}

int32_t RaiseHintError(int32_t flag, int32_t code, int32_t information) {
    if (flag == 0) {
        lastError = 0;
        return 0;
    }
    // Exclusive upper bound of the search. A handler that passes on lowers it to its own index, so
    // the loop must end, at the latest when no entry matches.
    int below = handlerCount;
    for (;;) {
        int32_t answer = code;
        int found = -1;
        for (int i = below - 1; i >= 0; --i) {
            if (handlers[i].low <= code && code <= handlers[i].high) {
                found = i;
                break;
            }
        }
        if (found >= 0 && handlers[found].handler != nullptr) {
            answer = handlers[found].handler(code, information, flag);
        }
        // Handled: the last error keeps its earlier value.
        if (answer == 0) return 0;
        if (answer == kHintErrorPassOn && found >= 0) {
            below = found;
            continue;
        }
        if (answer == kHintErrorPassOn) answer = code;  // no handler below: as without one
        if (answer == kHintErrorRetry) return answer;
        // The caller gets the marker, not the code, and the last error stays unchanged.
        if (answer == kHintErrorDefault) {
            defaultHandler(code, information, 1);
            return answer;
        }
        lastError = answer;
        defaultHandler(answer, information, 1);
        return answer;
    }
}

int32_t GetLastHintError() {
    return lastError;
}

int HintErrorHandlerCount() {
    return handlerCount;
}

int32_t FileErrorDefault(int32_t code, int32_t, int32_t) {
    ReportUnreachableHintCode(kDefaultHandlerNumber);
    return code;
}

int32_t FileErrorHandler(int32_t code, int32_t, int32_t) {
    ReportUnreachableHintCode(kFileHandlerNumber);
    return code;
}

void ReportUnreachableHintCode(int32_t number) {
    // The mask keeps the low 16 bits, so 6582 is printed as 0x19B6.
    char text[256];
    std::snprintf(text, sizeof text,
                  "The program reached a piece of code at address 0x%04X\nthat was never "
                  "provided because it seemed never to be needed.\nPlease report this.",
                  static_cast<unsigned>(number) & 0xFFFFu);
    ShowMessageBox(text, "Error", 0);
    SystemError(0, "");
}

void TAG009410(int32_t, int32_t) {
    // With a count of exactly one, the detailed text goes to SystemError first.
    if (hintStarts == 1) {
        char text[96];
        std::snprintf(text, sizeof text, "TAG009410 called.\nBytes14210 = 0x%02x,0x%02x", 0, 0);
        SystemError(0, text);
    }
    SystemError(0, "Sorry about that");
}

void CountHintStart() {
    ++hintStarts;
}

void ResetHintStartCount() {
    hintStarts = 0;
}
