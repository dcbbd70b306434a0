// The headless backend: no window, a picture in memory, a clock that is real or virtual, window
// events from a script, and boxes answered from the script or by their default answer.
#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/detail/backend.h"
#include "platform/platform.h"

using namespace platform_detail;

namespace {

// Runs a windowed program without a screen by feeding one event loop from queues, flags and a
// clock held in a single shared state object. HeadlessNextEvent picks the next event in a fixed
// order: quit, posted events, raise requests, the end time, due script entries, erase and paint,
// then timer ticks. Boxes and dialogs return at once with an answer from TakeAnswer or a default,
// and they log what they showed. The script must stay sorted by time, with one used flag for each
// entry, because both the loop and TakeAnswer walk it from the same index. HeadlessStart keeps a
// script, clock mode or queued answers set up earlier; HeadlessReset drops them.
struct HeadlessState {
    bool windowOpen = false;
    bool virtualClock = false;
    uint64_t virtualNow = 0;
    std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
    int timerMs = 0;
    // Deadline of the next tick in clock ms; only the real clock compares against it, while
    // virtual ticks come on demand.
    uint64_t nextTimer = 0;
    bool paintPending = false;
    bool erasePending = false;
    bool quitPosted = false;
    int quitCode = 0;
    bool cursorShown = true;
    std::deque<WindowEvent> posted;
    std::vector<HeadlessScriptEntry> script;
    std::vector<bool> used;  // answers taken out of order
    // Index of the first script entry the event loop has not passed; later entries may already be
    // flagged in used.
    size_t next = 0;
    std::deque<int> testAnswers;
    std::deque<std::string> dialogTexts;
    std::vector<HeadlessBoxRecord> boxes;
    std::vector<HeadlessSoundRecord> sounds;
};

HeadlessState& S() {
    static HeadlessState state;
    return state;
}

// The first answer of the script that is due and not yet used, or a test's queued answer.
bool TakeAnswer(int* answer) {
    HeadlessState& s = S();
    if (!s.testAnswers.empty()) {
        *answer = s.testAnswers.front();
        s.testAnswers.pop_front();
        return true;
    }
    if (TakeScriptAnswer(answer)) return true;
    uint64_t now = HeadlessNowMs();
    // A box can open while its answer still lies behind other due entries, so the scan looks past
    // them and flags the answer instead of moving next. The skipped events stay for the loop. The
    // time test may end the scan early because the script is sorted.
    for (size_t i = s.next; i < s.script.size() && s.script[i].timeMs <= now; ++i) {
        if (s.script[i].action == ScriptAction::Answer && !s.used[i]) {
            s.used[i] = true;
            *answer = s.script[i].answer;
            return true;
        }
    }
    return false;
}

void LogDialog(const char* what, const std::string& caption, const std::string& text,
               const std::string& answer, bool defaulted) {
    PlatformLogEvent(std::string(what) + " caption=" + PlatformQuoteText(caption) + " text=" +
                     PlatformQuoteText(text) + " answer=" + answer + (defaulted ? " default" : ""));
}

}  // namespace

namespace platform_detail {

// Restarts real time at 0 and clears an earlier quit, without which the loop would return Quit at
// once. A virtual clock keeps its reading.
bool HeadlessStart() {
    HeadlessState& s = S();
    s.windowOpen = false;
    s.quitPosted = false;
    s.realStart = std::chrono::steady_clock::now();
    s.nextTimer = 0;
    return true;
}

void HeadlessStop() {
    S().windowOpen = false;
    S().timerMs = 0;
}

bool HeadlessCreateWindow(const PlatformWindowSettings& plan) {
    ResizeSurface(plan.clientWidth, plan.clientHeight);
    S().windowOpen = true;
    return true;
}

void HeadlessDestroyWindow() {
    S().windowOpen = false;
    S().timerMs = 0;
}

void HeadlessSetTimer(int milliseconds) {
    HeadlessState& s = S();
    // Zero or a negative interval switches the timer off; any call restarts the period from the
    // present time.
    s.timerMs = std::max(milliseconds, 0);
    s.nextTimer = HeadlessNowMs() + s.timerMs;
}

uint64_t HeadlessNowMs() {
    HeadlessState& s = S();
    // Virtual time stands still between calls; it moves only in HeadlessNextEvent or through the
    // clock controls below.
    if (s.virtualClock) return s.virtualNow;
    auto elapsed = std::chrono::steady_clock::now() - s.realStart;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void HeadlessPostQuit(int exitCode) {
    HeadlessState& s = S();
    // The first exit code wins: after a script quit with 3, a later stop signal's 0 is ignored.
    if (s.quitPosted) return;
    s.quitPosted = true;
    s.quitCode = exitCode;
}

bool HeadlessNextEvent(WindowEvent* event) {
    HeadlessState& s = S();
    for (;;) {
        if (TakeStopSignal()) HeadlessPostQuit(0);
        // The flag stays set, so further calls keep returning Quit and false, even with posted
        // events waiting.
        if (s.quitPosted) {
            *event = WindowEvent{WindowEventKind::Quit, s.quitCode, 0, false};
            return false;
        }
        if (!s.posted.empty()) {
            *event = s.posted.front();
            s.posted.pop_front();
            return true;
        }
        if (TakeRaiseRequest()) {
            PlatformLogEvent("raise");
            *event = WindowEvent{WindowEventKind::RaiseRequest, 0, 0, false};
            return true;
        }
        uint64_t now = HeadlessNowMs();
        if (ExitAfterMs() != 0 && now >= ExitAfterMs()) {
            PlatformLogEvent("exit-time");
            HeadlessPostQuit(0);
            continue;
        }
        if (s.next < s.script.size() && s.script[s.next].timeMs <= now) {
            const HeadlessScriptEntry& entry = s.script[s.next];
            bool used = s.used[s.next];
            // The entry is passed before its event goes out, so a box opened by the event's
            // handler searches for answers from the following entry on.
            ++s.next;
            if (used) continue;
            switch (entry.action) {
                case ScriptAction::Answer:
                    // An answer reached before its box is kept: one due at 100 still serves a box
                    // opened at 500, because TakeAnswer asks this queue before scanning the
                    // script.
                    QueueScriptAnswer(entry.answer);
                    continue;
                case ScriptAction::Snapshot:
                    PlatformSnapshot(entry.name);
                    continue;
                case ScriptAction::Quit:
                    PlatformLogEvent("script-quit");
                    HeadlessPostQuit(entry.answer);
                    continue;
                case ScriptAction::Event:
                    break;
            }
            // When PlatformOpenPopupOfItem returns 0, the enabled test is skipped and the command
            // is delivered. A greyed item uses up its entry and leaves only a log line.
            if (entry.event.kind == WindowEventKind::MenuCommand) {
                // As on the screen: the popup opens first, and a greyed item cannot be chosen.
                if (PlatformOpenPopupOfItem(entry.event.a) != 0 &&
                    !PlatformMenuItemEnabled(entry.event.a)) {
                    PlatformLogEvent("menu id=" + std::to_string(entry.event.a) + " greyed");
                    continue;
                }
            }
            *event = entry.event;
            return true;
        }
        // Several invalidations merge into one paint. The erase goes first and leaves paintPending
        // set, so the next pass can deliver the paint. Each flag is cleared before its event is
        // returned, so an invalidation made while handling it counts as a new request.
        if (s.paintPending) {
            if (s.erasePending) {
                s.erasePending = false;
                *event = WindowEvent{WindowEventKind::EraseBackground, 0, 0, false};
                return true;
            }
            s.paintPending = false;
            *event = WindowEvent{WindowEventKind::Paint, 0, 0, false};
            return true;
        }
        uint64_t nextScript = s.next < s.script.size() ? s.script[s.next].timeMs : UINT64_MAX;
        if (s.virtualClock) {
            // Each call that gets this far is one tick and moves the clock a whole interval, so
            // script entries can run late: with a 50 ms timer, an entry at 120 is delivered after
            // the tick that brings the clock to 150.
            if (s.timerMs > 0) {
                s.virtualNow += s.timerMs;
                *event = WindowEvent{WindowEventKind::Timer, 0, 0, false};
                return true;
            }
            // Without a timer only the script and the end time move the clock on.
            uint64_t target = std::min(nextScript, ExitAfterMs() != 0 ? ExitAfterMs() : UINT64_MAX);
            // No timer, script entry or end time is left to move the clock, so waiting would loop
            // forever.
            if (target == UINT64_MAX) {
                PlatformLogEvent("idle");
                HeadlessPostQuit(0);
                continue;
            }
            // With the next entry at 700 and the end time at 500, the clock jumps to 500 and the
            // next pass ends the run.
            s.virtualNow = std::max(s.virtualNow, target);
            continue;
        }
        if (s.timerMs > 0 && now >= s.nextTimer) {
            // Adding to the old deadline keeps the beat. With 50 ms ticks and a deadline of 100, a
            // call at 130 sets 150; a call at 170 finds 150 already past and sets 220.
            s.nextTimer += s.timerMs;
            if (s.nextTimer <= now) s.nextTimer = now + s.timerMs;  // a stall drops ticks
            *event = WindowEvent{WindowEventKind::Timer, 0, 0, false};
            return true;
        }
        uint64_t wake = nextScript;
        if (s.timerMs > 0) wake = std::min(wake, s.nextTimer);
        if (ExitAfterMs() != 0) wake = std::min(wake, ExitAfterMs());
        // With an instance socket open, a raise request can still arrive, so the loop keeps
        // waiting instead of ending as idle.
        if (wake == UINT64_MAX && InstanceSocket() < 0) {
            PlatformLogEvent("idle");
            HeadlessPostQuit(0);
            continue;
        }
        // Wake at least every 50 ms for a request from a second start.
        uint64_t wait = wake > now ? std::min<uint64_t>(wake - now, 50) : 0;
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

void HeadlessInvalidate(bool erase) {
    S().paintPending = true;
    // An erase request persists: a later call with erase false does not cancel it.
    if (erase) S().erasePending = true;
}

void HeadlessShowCursor(bool show) {
    S().cursorShown = show;
}

void HeadlessPresent() {}

int HeadlessMessageBox(const std::string& text, const std::string& caption, int flags) {
    int answer = 0;
    bool defaulted = !TakeAnswer(&answer);
    // Bit value 2 in flags marks a Yes/No box, whose default is No (2); other boxes default to OK
    // (1).
    if (defaulted) answer = (flags & 2) ? 2 : 1;
    // An OK box has only OK; a Yes/No box reads anything but Yes (1) as No.
    int result = (flags & 2) ? (answer == 1 ? 1 : 2) : 1;
    S().boxes.push_back(HeadlessBoxRecord{text, caption, flags, result});
    LogDialog("box", caption, text, AnswerName(result, flags), defaulted);
    return result;
}

bool HeadlessPlayWave(const void* image, uint32_t size) {
    // Empty sounds are refused, so a record of size 0 in the log can only mean a stop.
    if (image == nullptr || size == 0) return false;
    S().sounds.push_back(HeadlessSoundRecord{size});
    return true;
}

void HeadlessStopSound() {
    S().sounds.push_back(HeadlessSoundRecord{0});
}

void HeadlessAboutBox(const std::string& title, const std::string& headline,
                      const std::string& text) {
    int answer = 0;
    // The answer's value is ignored, but it is still used up, so a script that queues answers must
    // count this box too.
    bool defaulted = !TakeAnswer(&answer);
    S().boxes.push_back(HeadlessBoxRecord{headline + "\n" + text, title, 1, 1});
    LogDialog("dialog", title, headline + "\n" + text, "OK", defaulted);
}

int HeadlessTextDialog(const std::string& title, const std::string& inText, std::string* outText) {
    HeadlessState& s = S();
    int answer = 0;
    // The text dialog's default is Cancel: nothing changes unless the script says OK.
    bool defaulted = !TakeAnswer(&answer);
    int result = (!defaulted && answer == 1) ? 1 : 2;
    // On Cancel outText is untouched and a queued text waits for the next dialog. On OK without a
    // queued text, the input comes back unchanged.
    if (result == 1 && outText != nullptr) {
        *outText = inText;
        if (!s.dialogTexts.empty()) {
            *outText = s.dialogTexts.front();
            s.dialogTexts.pop_front();
        }
    }
    S().boxes.push_back(HeadlessBoxRecord{inText, title, 0, result});
    LogDialog("dialog", title, inText, result == 1 ? "OK" : "CANCEL", defaulted);
    return result;
}

}  // namespace platform_detail

// ---------------------------------------------------------------------------------------------
// Controls for tests and scripted runs.

void HeadlessSetClock(uint64_t milliseconds) {
    S().virtualClock = true;
    S().virtualNow = milliseconds;
}

void HeadlessAdvanceClock(uint64_t milliseconds) {
    // Leaving the real clock here carries its reading over: at 1200 real ms, advancing by 300
    // gives 1500.
    if (!S().virtualClock) HeadlessSetClock(HeadlessNowMs());
    S().virtualNow += milliseconds;
}

void HeadlessUseVirtualClock(bool on) {
    HeadlessState& s = S();
    // Switching to virtual time starts at 0, but repeating the call while it is already on keeps
    // the current time.
    if (on && !s.virtualClock) s.virtualNow = 0;
    s.virtualClock = on;
    if (!on) s.realStart = std::chrono::steady_clock::now();
    // The deadline must be set after the mode change, since HeadlessNowMs then reads the new
    // clock; an old deadline would belong to another time line.
    s.nextTimer = HeadlessNowMs() + s.timerMs;
}

bool HeadlessVirtualClock() {
    return S().virtualClock;
}

void HeadlessQueueEvent(const WindowEvent& event) {
    S().posted.push_back(event);
}
void HeadlessQueueBoxAnswer(int answer) {
    S().testAnswers.push_back(answer);
}
void HeadlessQueueDialogText(const std::string& text) {
    S().dialogTexts.push_back(text);
}
bool HeadlessCursorVisible() {
    return S().cursorShown;
}
const std::vector<HeadlessBoxRecord>& HeadlessBoxLog() {
    // This is the live log: later boxes extend it and HeadlessReset empties it, so copy records
    // that must outlast either.
    return S().boxes;
}
const std::vector<HeadlessSoundRecord>& HeadlessSoundLog() {
    return S().sounds;
}

bool PlatformTakeScriptedDialogAnswer(int* button) {
    if (PlatformActiveBackend() != PlatformBackend::Headless) return false;
    return TakeAnswer(button);
}

bool HeadlessLoadScriptText(const std::string& text, std::string* error) {
    // Entries are gathered locally, so a bad line leaves the previously loaded script in force.
    std::vector<HeadlessScriptEntry> entries;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string message;
        size_t before = entries.size();
        if (!HeadlessParseScriptLine(line, &entries, &message)) {
            if (error != nullptr) *error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
        // One line may yield several entries or none; those it added get its number.
        for (size_t i = before; i < entries.size(); ++i) entries[i].line = number;
    }
    // Stable sorting keeps entries of equal time in file order, so an event and the answer written
    // after it stay in that order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HeadlessScriptEntry& a, const HeadlessScriptEntry& b) {
                         return a.timeMs < b.timeMs;
                     });
    HeadlessState& s = S();
    s.script = std::move(entries);
    s.used.assign(s.script.size(), false);
    s.next = 0;
    return true;
}

bool HeadlessLoadScript(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file puts text into a failed state, but its string is still empty and loads as an
    // empty script.
    text << file.rdbuf();
    return HeadlessLoadScriptText(text.str(), error);
}

void HeadlessReset() {
    HeadlessState& s = S();
    // Assigning a fresh state also returns to the real clock, starting now, and empties both logs.
    // The calls below reset what is held outside this object.
    s = HeadlessState{};
    ClearScriptAnswers();
    ClearStopSignal();
    ResetMenus();
    PlatformSetMenuPopupHook(nullptr);
    PlatformSetExitAfterMs(0);
    ResizeSurface(240, 294);
}
