/*
 * Turns game events into the lines of a replayable text log. A line goes to the file while a log
 * is open; otherwise text and event lines wait in a short queue or are dropped. RecordLog's slot
 * and queued fields hold that state: slot >= 0 means writing, slot -1 with queued >= 0 means
 * waiting, and both at -1 means dropping. OpenRecordLog finds a free file name, writes the
 * heading, then empties and closes the queue. Speed and identity lines also advance the random
 * generator, so where they fall among the events is part of what a playback must repeat.
 */
#include "runtime/record_log.h"

#include <cstdio>
#include <cstring>

#include "runtime/detail/replay_links.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"

RecordLog GlobalRecordLog;
int32_t RecordedCommandCount = 0;
int32_t RecordRequested = 0;
int32_t RecordOff = 0;
uint32_t GameFileDigest = 0;
uint32_t ProgramDigest = 0;
const char* const VersionText = "QVFwin Version 9.6Plus10";

namespace {

const char* const kLogPrefix = "logs\\";

const char* const kHeaderLines[] = {
    "#                  0001 --> Turn Left\n",
    "#                  0002 --> Turn Right\n",
    "#                  0003 --> Move Forward\n",
    "#                  0004 --> Slide Right\n",
    "#                  0005 --> Move Backward\n",
    "#                  0006 --> Slide Left\n",
    "#                  000b --> Leave Inventory Screen\n",
    "#                  0046 --> Click mouth to feed\n",
    "#                  0047 --> Click eye to show skills\n",
    "#                  0050 --> Click in Viewport\n",
    "#                  0053 --> Select Inventory Screen\n",
    "#                  006f --> Select Attack Character/option\n",
    "#                  008c --> Select Disk option from inventory\n",
    "#                  0093 --> Freeze Game\n",
    "#                  0094 --> un-Freeze Game\n",
    "#                  00c9 --> Resume (at prison door)\n",
    "#                  00d2 --> First Menu option\n",
    "#                  00d3 --> Second Menu Option\n",
    "#                  00d4 --> Third Menu Option\n",
    "## Parameters you can change\n",
    "##   #[No]KXRules\n",
    "##   #[No]ExtraTicks\n",
    "##   #[No]SpeedLimit //Quick Play\n",
    "##   #[No]Sound\n",
    "##   #[No]Sleep\n",
    "##   #[No]Sleep //Skip over any delays for flashing buttons, etc\n",
    "##   #FastVBLnn // Set VBL multiplier (go fast); If not equal one then\n",
    "##              // Only display every third frame.  99 is a special case\n",
    "##              // that goes fast AND displays every frame\n",
    "##   #TimerTrace<On/Off>\n",
    "##   #AITrace<On/Off>\n",
    "##   #DSATrace<On/Off>\n",
};

// Flushes after each text, so that lines already logged have left the program's buffer if the game
// ends abruptly.
void WriteLogText(RecordLog* log, const char* text) {
    WriteGameFile(log->slot, static_cast<int32_t>(std::strlen(text)), const_cast<char*>(text));
    if (FILE* file = GetSlotFile(log->slot)) std::fflush(file);
}

// Time 0x12, x 5, y 3, command 0x50 and random 0xABCDEF give "00000012 0005 0003 0050 00abcdef"
// and a newline: 32 characters, which fits a queue line.
void FormatEventLine(char* out, size_t size, uint32_t time, uint16_t x, uint16_t y,
                     uint16_t command, uint32_t random) {
    std::snprintf(out, size, "%08x %04x %04x %04x %08x\n", time, x, y, command, random);
}

// Queues a line while no log is open; false when the queue is closed and the line dropped.
void QueueLine(RecordLog* log, const char* text) {
    if (log->queued < 0) return;
    // Ten lines may wait; an eleventh is reported as fatal and not stored.
    if (log->queued >= kRecordQueueLines) {
        ShowMessageBox("Record Line Queue Full", "Fatal", MB_FLAG_OK);
        SystemError(13192, nullptr);
        return;
    }
    // A queued text keeps at most 39 characters, newline included. The terminator is set
    // separately, so the line ends even when the text fills it.
    CopyStringN(log->lines[log->queued], text, kRecordQueueLineLength - 1);
    log->lines[log->queued][kRecordQueueLineLength - 1] = 0;
    log->queued++;
}

// A name counts as taken when it opens for reading. The slot is given back at once, so trying up
// to a hundred names holds none of them.
bool NameTaken(const char* name) {
    int16_t slot = OpenGameFile(name, "r");
    if (slot < 0) return false;
    CloseGameFile(slot);
    return true;
}

// Step 2 of opening: tries the free names under the prefix and then without it.
// Returns 1 when a log was created, 0 when every name is taken, -1 when creating failed.
int TryCreateLog(RecordLog* log, const char** prefix) {
    // With Record000.log and Record001.log present, the search creates Record002.log. Each pass of
    // the outer loop starts again at number 0, and a second pass happens only after the prefix has
    // been dropped.
    for (;;) {
        bool restart = false;
        for (int n = 0; n < kRecordLogNumbers; n++) {
            char name[64];
            std::snprintf(name, sizeof name, "%sRecord%03d.log", *prefix, n);
            if (NameTaken(name)) continue;
            int16_t slot = CreateGameFile(name, "w", false);
            if (slot >= 0) {
                log->slot = slot;
                return 1;
            }
            // Creation failing under the prefix, for instance because the folder does not exist,
            // leads to one more search without it. The change is made through the caller's
            // pointer, so OpenRecordLog later deletes under the same prefix that was searched.
            if (**prefix != 0) {
                *prefix = "";
                restart = true;
                break;
            }
            char text[128];
            std::snprintf(text, sizeof text, "Cannot open file %s for Recording", name);
            ShowMessageBox(text, "Error", MB_FLAG_OK);
            return -1;
        }
        // All hundred names under the current prefix exist. That alone does not cause a move to
        // the empty prefix.
        if (!restart) return 0;
    }
}

}  // namespace

RecordLog::~RecordLog() {
    if (slot >= 0) CloseGameFile(slot);
    slot = -1;
}

// Does nothing while a log is open. Failing to get a file closes the queue, so later lines are
// dropped instead of filling it up to the fatal limit.
void OpenRecordLog(RecordLog* log) {
    if (log->slot >= 0) return;
    const char* prefix = kLogPrefix;
    // The first pass may end by deleting the old logs; the second then searches again and can find
    // Record000.log free. If it too finds no name, opening is given up.
    for (int pass = 0; pass < 2; pass++) {
        int result = TryCreateLog(log, &prefix);
        if (result < 0) {
            log->queued = -1;  // no log will take the queued lines
            return;
        }
        if (result > 0) break;
        if (pass == 0 &&
            ShowMessageBox("Too many logs\nShould we delete the existing logs\nand start a new "
                           "set of logs",
                           "Log file problem", MB_FLAG_YESNO) == 1) {
            for (int n = 0; n < kRecordLogNumbers; n++) {
                char name[64];
                std::snprintf(name, sizeof name, "%sRecord%03d.log", prefix, n);
                DeleteFileInFirstFolder(name);
            }
        } else {
            ShowMessageBox("Too many Record files", "", MB_FLAG_OK);
        }
        if (pass == 1) {
            log->queued = -1;
            return;
        }
    }
    char first[128];
    std::snprintf(first, sizeof first, "#%s\n", VersionText);
    WriteLogText(log, first);
    for (const char* line : kHeaderLines) WriteLogText(log, line);
    // Queued lines follow the heading in the order they arrived. With the queue closed the count
    // is -1 and the loop writes nothing.
    for (int i = 0; i < log->queued; i++) WriteLogText(log, log->lines[i]);
    log->queued = -1;
}

// Closes the queue as well as the file, so lines arriving afterwards are dropped until
// DropQueuedRecordLines opens the queue again.
void CloseRecordLog(RecordLog* log) {
    if (log->slot >= 0) CloseGameFile(log->slot);
    log->slot = -1;
    log->queued = -1;
}

void SetRecording(bool on) {
    if (on)
        OpenRecordLog(&GlobalRecordLog);
    else
        CloseRecordLog(&GlobalRecordLog);
}

bool RecordingActive() {
    return GlobalRecordLog.slot >= 0;
}

// Setting the count to 0 both empties the queue and opens it. A new RecordLog starts at -1, so
// lines are held for a later log only after this call.
void DropQueuedRecordLines() {
    GlobalRecordLog.queued = 0;
}

void RecordTextLine(RecordLog* log, const char* text) {
    if (log->slot >= 0)
        WriteLogText(log, text);
    else
        QueueLine(log, text);
}

void RecordTextLine(const char* text) {
    RecordTextLine(&GlobalRecordLog, text);
}

// The speed index travels in the y field, and the line shows the generator state before the draws.
// Index 2 writes 0002 and then draws three numbers, since the loop includes both ends. The draws
// happen even when no log is open.
void RecordSpeedLine(RecordLog* log, int32_t speedIndex) {
    if (log->slot >= 0) {
        char line[64];
        std::snprintf(line, sizeof line, "%08x 0000 %04x 2221 %08x\n", LinkTime(),
                      static_cast<uint16_t>(speedIndex), LinkRandomNumber());
        WriteLogText(log, line);
    }
    for (int32_t i = 0; i <= speedIndex; i++) Random24();
}

// The 32-bit value is split over the two coordinate fields: 0x12345678 is written as x 1234 and y
// 5678. One number is drawn afterwards, with or without a log.
void RecordIdentityLine(RecordLog* log, uint32_t value, uint16_t code) {
    if (log->slot >= 0) {
        char line[64];
        FormatEventLine(line, sizeof line, LinkTime(), static_cast<uint16_t>(value >> 16),
                        static_cast<uint16_t>(value), code, LinkRandomNumber());
        WriteLogText(log, line);
    }
    Random24();
}

namespace {

// The identity lines that fall due before an event: at the first event after the file is
// known, and again whenever the generator state happens to match the line's mask.
void WriteDueExtraLines(RecordLog* log) {
    // The speed line is due when every bit of the mask is clear in the generator state. Writing it
    // draws numbers, so the identity tests below see the new state; changing the order of these
    // tests changes the log.
    if ((LinkRandomNumber() & 0x3651) == 0) RecordSpeedLine(log, LinkSpeedIndex());
    struct Identity {
        uint32_t mask;
        uint32_t value;
        uint8_t* written;
        uint16_t code;
    };
    const Identity identities[] = {
        {0x351A8, LinkGraphicsDigest(), &log->graphicsWritten, RC_GRAPHICS_IDENTITY},
        {0x351A4, LinkExtraGraphicsDigest(), &log->extraGraphicsWritten,
         RC_EXTRA_GRAPHICS_IDENTITY},
        {0x8A153, GameFileDigest, &log->gameFileWritten, RC_GAME_FILE_IDENTITY},
        {0x8A163, ProgramDigest, &log->programWritten, RC_PROGRAM_IDENTITY},
    };
    for (const Identity& identity : identities) {
        // The state is read afresh for each entry because the previous line may have advanced it.
        // A value of 0 does not cause the first-time line, but a mask match writes the line even
        // then.
        if ((LinkRandomNumber() & identity.mask) == 0 ||
            (*identity.written == 0 && identity.value != 0)) {
            RecordIdentityLine(log, identity.value, identity.code);
            *identity.written = 1;
        }
    }
}

}  // namespace

void RecordEvent(RecordLog* log, const RecordedEvent& event) {
    if (event.x == 276 && event.y == 47 && event.command == 100) return;
    // Counted before the log is looked at, so the count is the same with or without a recording.
    // Command 0x0050 counts; 0x5555 does not.
    if (event.command < kRecordCommandLimit) RecordedCommandCount++;
    char line[64];
    if (log->slot < 0) {
        if (log->queued < 0) return;  // no log and the queue closed: the line goes nowhere
        FormatEventLine(line, sizeof line, LinkTime(), event.x, event.y, event.command,
                        LinkRandomNumber());
        QueueLine(log, line);
        return;
    }
    // The generator line of a game's start names the state the game goes on from: no line
    // that draws may come between the two.
    if (!PlaybackFileIsOpen() && LinkGameRunning() && event.command != RC_GENERATOR_AT_START)
        WriteDueExtraLines(log);
    // The state is read only now, after any extra lines have drawn, so the event carries the state
    // it really starts from. Formatting the line earlier would record a stale value.
    FormatEventLine(line, sizeof line, LinkTime(), event.x, event.y, event.command,
                    LinkRandomNumber());
    WriteLogText(log, line);
}

// Each argument keeps its low 16 bits, so a command of -1 becomes 0xFFFF, which is RC_UNCHECKED.
void RecordEventWords(RecordLog* log, int32_t x, int32_t y, int32_t command) {
    RecordEvent(log, RecordedEvent{static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                   static_cast<uint16_t>(command)});
}

void RecordEventWords(int32_t x, int32_t y, int32_t command) {
    RecordEventWords(&GlobalRecordLog, x, y, command);
}

// The file is closed before the assignment, which would otherwise overwrite the slot number and
// leave the file open with no owner.
void ResetRecordLog() {
    CloseRecordLog(&GlobalRecordLog);
    GlobalRecordLog = RecordLog{};
    RecordedCommandCount = 0;
    RecordRequested = 0;
    RecordOff = 0;
    GameFileDigest = 0;
}
