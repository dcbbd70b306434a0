// Message boxes, the fatal stops, the print-line queue and the shared trace file.
#include "runtime/diagnostics.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/bytes.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "runtime/routines.h"
#include "runtime/window.h"

// Shows boxes with the cursor and the UI gate set aside for their duration, stops the program on
// fatal errors, queues text lines and writes traces. TimerTrace, AttackTrace and AITrace share the
// one file in TraceFileSlot: SetTraceSwitch opens it for the first switch turned on and closes it
// with the last turned off. The shared file's writers look it up through TraceFile on each call,
// so a negative slot silently drops their output. DSATrace and MessageTraceSlot stand outside this
// sharing.
uint8_t TimerTrace = 0;
uint8_t AttackTrace = 0;
uint8_t AITrace = 0;
uint8_t DSATrace = 0;
int16_t TraceFileSlot = -1;
int32_t MessageTraceSlot = -1;

PrintLineQueue GlobalPrintLineQueue;

const char* const DirectorySearchHelp =
    "QVFWin looks in three places for files:\n"
    " 1) The default directory\n"
    " 2) The parent of the default directory\n"
    " 3) The directory of QVFWin.exe\n"
    "      Searched in order 1, 2, 3\n"
    "\n"
    ".The default directory can be spcified in two ways:\n"
    " 1) The command line   directory=\"c:\\My Games\\KX\\\"\n"
    " 2) The config.txt file   directory \"c:\\My Games\\KX\\\"\n"
    "\n"
    "      The quotes are necessary if the name contains spaces.\n"
    "      The config.txt file overrides the command line\n"
    "      except (of course) when searching for config.txt\n"
    "\n"
    "If no default directory is specified then the only\n"
    "directory searched will be the directory containing QVFWin.exe.\n"
    "\n"
    "Whenever a file is created it will be created in the first of\n"
    "the three directories that is specified.  So new files will go\n"
    "into the default directory unless none is specified, in which\n"
    "case they will go into the QVFWin.exe directory";

const char* const UnreachableContactLine = "Please report it on the Qarvenfall issue tracker.";

namespace {

constexpr size_t kSystemErrorTextSize = 300;
constexpr size_t kUnreachableTextSize = 1000;
constexpr size_t kPrintLineMargin = 4;
constexpr int kTraceFilesPerFolder = 100;
constexpr const char* kTraceFolderPrefix = "\\traces\\";

// 19 levels of two blanks each.
const char TraceIndent[] = "                                      ";
// 38 blanks and the terminating NUL. An indent is a pointer into this string, so a lower pointer
// gives a longer run of blanks.
static_assert(sizeof TraceIndent == 39);

void WriteTrace(const char* format, auto... values) {
    FILE* file = TraceFile();
    if (file != nullptr) std::fprintf(file, format, values...);
}

}  // namespace

// Message boxes and fatal stops.

int ShowMessageBox(const char* text, const char* caption, int flags) {
    // Remembered so that only a cursor turned on here is turned off again afterwards.
    const bool showedCursor = CursorShown == 0;
    if (showedCursor) SetCursorShown(true);
    const int savedGate = HostHook.closeUIGate();

    // A plain OK box has style 0, and exclamation wins over stop: flags 14 (2, 4 and 8) give style
    // 10.
    int style = flags & MB_FLAG_YESNO;
    if (flags & MB_FLAG_EXCLAMATION) {
        style |= MB_FLAG_EXCLAMATION;
    } else if (flags & MB_FLAG_STOP) {
        style |= MB_FLAG_STOP;
    }
    const int answer = PlatformMessageBox(text != nullptr ? text : "",
                                          caption != nullptr ? caption : "Error", style);

    HostHook.restoreUIGate(savedGate);
    if (showedCursor) SetCursorShown(false);
    // Without the yes/no flag the answer is dropped, so callers of plain boxes get 0 however the
    // box was closed.
    if (!(flags & MB_FLAG_YESNO)) return 0;
    if (answer == 1) return 1;
    if (answer == 2) return 2;
    return 0;
}

namespace {
std::string fatalStopDetail;
}  // namespace

void SetFatalStopDetail(const char* detail) {
    // Keeps a copy, so the caller's buffer need not last until the stop.
    fatalStopDetail = detail != nullptr ? detail : "";
}

void SystemError(int32_t code, const char* text) {
    // A default text is chosen only when the caller gave none, which is how SystemErrorCode gets
    // its wording.
    if (text == nullptr || text[0] == '\0') {
        if (code == 41) {
            text = "Cannot open GRAPHICS.DAT";
        } else if (code == 141) {
            text = "Too many files open";
        } else {
            text = "SystemError";
        }
    }
    char buffer[kSystemErrorTextSize];
    std::snprintf(buffer, sizeof buffer, "System Error  %d\n%s", code, text);
    // Taken and cleared before any box opens, so the detail goes with this stop alone.
    const std::string detail = fatalStopDetail;
    fatalStopDetail.clear();
    PlatformNoteFatalStop("SystemError", code, buffer, detail);
    ShowMessageBox(buffer, nullptr, MB_FLAG_OK);
    // Depends on the code only, so the help also follows a text supplied by the caller.
    if (code == 41) ShowMessageBox(DirectorySearchHelp, "Help", MB_FLAG_OK);
    SetProgramStopping();
    QuitProgram();
}

void SystemErrorCode(int32_t code) {
    // Keeps the low 16 bits as a signed number: 65577 (0x10029) is reported as 41, and 65535 as
    // -1.
    SystemError(static_cast<int16_t>(code), "");
}

void HangIfZero(int32_t value) {
    // Tests the low word only, so 0x10000 stops the program just as 0 does.
    if ((value & 0xFFFF) == 0) SystemError(0, "HangIfZero");
}

void ReportUnreachableCode(int32_t code) {
    char buffer[kUnreachableTextSize];
    std::snprintf(buffer, sizeof buffer,
                  "You have encountered code at\nrelative address 0x%06x that I\nthought was "
                  "unused.  I guess I\nwas wrong.  Please let me know\nabout it and the "
                  "circumstances in\nwhich it happened.\n%s",
                  static_cast<unsigned>(code), UnreachableContactLine);
    PlatformNoteFatalStop("ReportUnreachableCode", code, buffer);
    ShowMessageBox(buffer, nullptr, MB_FLAG_OK);
    SetProgramStopping();
    QuitProgram();
}

void ShowPrintLine(const char* text) {
    std::string box = "PRINTLINE\n";
    box += text != nullptr ? text : "";
    ShowMessageBox(box.c_str(), "Error", MB_FLAG_OK);
}

// The print-line queue.

PrintLineQueue::~PrintLineQueue() {
    while (PrintLineNode* node = TakePrintLineNode(this)) FreeMemory(node);
}

void AppendPrintLineNode(PrintLineQueue* queue, int32_t colour, const char* text) {
    // A null text is queued as an empty line, not skipped.
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    // The text is stored in the node itself, running past the declared one-char array. With 8-byte
    // pointers "abc" takes 12 + 3 + 1 + 4 = 20 bytes.
    auto* node = static_cast<PrintLineNode*>(
        AllocOrDie(offsetof(PrintLineNode, text) + length + 1 + kPrintLineMargin));
    node->next = nullptr;
    node->colour = colour;
    std::memcpy(node->text, text, length + 1);
    // Walking the links themselves makes an empty queue the same case as a filled one. The node
    // goes last, so lines come out in the order they were added.
    PrintLineNode** link = &queue->head;
    while (*link != nullptr) link = &(*link)->next;
    *link = node;
}

PrintLineNode* TakePrintLineNode(PrintLineQueue* queue) {
    PrintLineNode* node = queue->head;
    if (node != nullptr) {
        queue->head = node->next;
        // The caller owns the node from here on, and it no longer leads back into the queue.
        node->next = nullptr;
    }
    return node;
}

// The trace file and its switches.

bool OpenTraceFile() {
    char name[64];
    // The first pass tries the trace folder and fails silently; the second tries the bare name and
    // reports its failure in a box.
    for (int pass = 0; pass < 2; ++pass) {
        const char* prefix = pass == 0 ? kTraceFolderPrefix : "";
        bool passFailed = false;
        for (int n = 0; n < kTraceFilesPerFolder && !passFailed; ++n) {
            std::snprintf(name, sizeof name, "%sTRACE%03d.txt", prefix, n);
            // Opening for reading tests whether the name is taken, so earlier traces are kept:
            // with TRACE000 and TRACE001 present the new file is TRACE002.txt.
            const int16_t existing = OpenGameFile(name, "r");
            if (existing >= 0) {
                CloseGameFile(existing);
                continue;
            }
            const int16_t slot = CreateGameFile(name, "w", false);
            if (slot >= 0) {
                // The file may be opened many times in a run, but the slot variable is registered
                // just once.
                static bool registered = false;
                if (!registered) RegisterSlotOwner(&TraceFileSlot);
                registered = true;
                TraceFileSlot = slot;
                return true;
            }
            if (pass == 1) {
                char box[128];
                std::snprintf(box, sizeof box, "Cannot open file %s for Trace", name);
                ShowMessageBox(box, "", MB_FLAG_OK);
                return false;
            }
            // A failed creation gives up on this folder at once, without trying its remaining
            // numbers.
            passFailed = true;
        }
        if (!passFailed && pass == 1) {
            ShowMessageBox("Too many Trace files", "", MB_FLAG_OK);
            return false;
        }
    }
    return false;
}

void CloseTraceFile() {
    if (TraceFileSlot >= 0) CloseGameFile(TraceFileSlot);
    // Marks the file as closed, so a second call does nothing.
    TraceFileSlot = -1;
}

void SetTraceSwitch(uint8_t* traceSwitch, bool on) {
    // This switch is a bare flag and neither opens nor closes the shared file.
    if (traceSwitch == &DSATrace) {
        DSATrace = on ? 1 : 0;
        return;
    }
    uint8_t* const sharing[] = {&TimerTrace, &AttackTrace, &AITrace};
    bool othersOn = false;
    for (uint8_t* s : sharing) {
        if (s != traceSwitch && *s != 0) othersOn = true;
    }
    if (!on) {
        const bool wasOn = *traceSwitch != 0;
        *traceSwitch = 0;
        // With TimerTrace and AITrace on, turning AITrace off leaves the file open; turning
        // TimerTrace off then closes it.
        if (!othersOn && (wasOn || TraceFileSlot >= 0)) CloseTraceFile();
        return;
    }
    if (*traceSwitch != 0) return;
    // Joins the file already open; opening again would start another numbered file and lose the
    // current slot.
    if (othersOn || TraceFileSlot >= 0) {
        *traceSwitch = 1;
        return;
    }
    // The switch stays off when no file could be opened.
    if (OpenTraceFile()) *traceSwitch = 1;
}

FILE* TraceFile() {
    return TraceFileSlot >= 0 ? GetSlotFile(TraceFileSlot) : nullptr;
}

void TraceWindowMessage(const char* text) {
    if (MessageTraceSlot < 0) return;
    FILE* file = GetSlotFile(static_cast<int16_t>(MessageTraceSlot));
    if (file == nullptr) return;
    std::fputs(text, file);
    // Flushed after each message, so the text has left the C library's buffer if the program ends
    // abruptly.
    std::fflush(file);
}

const char* TraceIndentStart(int on) {
    if (on == 0) return nullptr;
    // Offset 39 - 1 - 2 = 36, which leaves two blanks before the NUL. Null stands for no tracing,
    // and TraceIndentDeeper passes it on.
    return TraceIndent + sizeof TraceIndent - 1 - 2;
}

const char* TraceIndentDeeper(const char* indent) {
    if (indent == nullptr) return nullptr;
    // Stops at the start of the string: 18 steps from offset 36 reach offset 0, and deeper levels
    // all keep the full 38 blanks.
    if (indent - 2 < TraceIndent) return TraceIndent;
    return indent - 2;
}

void TraceCellByteChange(int x, int y, const char* text) {
    if (!TimerTrace) return;
    // Reads the square's byte at this moment, so call it after the change for the line to show the
    // new value.
    TraceCellByteChange(text, x, y, GameHook.cellFlags(x, y));
}

void TraceCellByteChange(const char* text, int x, int y, int value) {
    if (!TimerTrace) return;
    WriteTrace("%s in %02x,%02x - new value = %02x\n", text != nullptr ? text : "", x, y, value);
}

const char* MessageActionName(int action) {
    switch (action) {
        case 0:
            // The names are all padded to six characters to keep the trace columns aligned.
            return "Set   ";
        case 1:
            return "Clear ";
        case 2:
            return "Toggle";
        default:
            return "??????";
    }
}

void PrintLevelXY(FILE* file, int level, int x, int y) {
    if (file != nullptr) std::fprintf(file, "%02x(%02x,%02x)", level, x, y);
}

void TraceTimerEntry(const uint8_t* entry, int index, const char* name) {
    if (!TimerTrace) return;
    FILE* file = TraceFile();
    if (file == nullptr || entry == nullptr) return;
    // The low 24 bits are the time and the top byte the level: bytes 10 02 00 03 (hex) give time
    // 0x210 on level 3. Bytes 0 to 9 of the entry are read in all.
    const uint32_t word = ReadLE32(entry);
    const uint32_t time = word & 0xFFFFFF;
    const unsigned level = word >> 24;
    const unsigned type = entry[4];
    const uint32_t now = *GameHook.time;
    // Unsigned, so an overdue entry wraps: time 0x100 at 0x102 prints as fffffffe.
    const uint32_t delay = time - now;
    std::fprintf(file, "%06x timer %-14.14s %03x %02x DLY=%04x %02x %02x %02x %02x %02x %02x %08x",
                 static_cast<unsigned>(now & 0xFFFFFF), name != nullptr ? name : "",
                 static_cast<unsigned>(index), level, static_cast<unsigned>(delay), type, entry[5],
                 entry[6], entry[7], entry[8], entry[9],
                 static_cast<unsigned>(*GameHook.randomNumber));
    if (type == 6) {
        // Byte 8 is a bit number, 5 giving 0x20. From 32 on the mask is printed as 0, because
        // shifting a 32-bit value that far is undefined.
        std::fprintf(file, " %s  0x%02x in DB at ", MessageActionName(entry[9]),
                     entry[8] < 32 ? 1u << entry[8] : 0u);
        PrintLevelXY(file, static_cast<int>(level), entry[6], entry[7]);
        std::fprintf(file, "%02x", entry[8]);
    } else if (type == 7 || type == 8) {
        std::fprintf(file, " %s CELLFLAG 0x%02x at %02x,%02x", MessageActionName(entry[9]),
                     type == 7 ? 0x04 : 0x08, entry[6], entry[7]);
    }
    std::fputc('\n', file);
}

void ResetDiagnostics() {
    // A detail left over from before must not be attached to a later stop.
    fatalStopDetail.clear();
    TimerTrace = AttackTrace = AITrace = DSATrace = 0;
    CloseTraceFile();
    while (PrintLineNode* node = TakePrintLineNode(&GlobalPrintLineQueue)) FreeMemory(node);
}

void TimerTraceLine(const char* format, ...) {
    FILE* file = TraceFile();
    // Needs both the switch and an open file, since the file may be open for another switch. No
    // line break is added; the format must bring its own.
    if (!TimerTrace || file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
