/*
 * Replays a recorded play file by turning its text lines into timed events and handing them out
 * when the game clock reaches them. OpenPlayfile must come first: it opens the slot and empties
 * the three tables through which short lines refer back to earlier ones. Each NextPlaybackEvent
 * call then reads up to one pending event at a time, waits for its time, compares the random
 * generator with the recording, and either deals with the event here or returns it to the caller.
 * A negative slot means that no playback runs, and every way of ending leads to that state.
 */
#include "runtime/playback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/detail/replay_links.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routines.h"

PlaybackState GlobalPlayback;
// Rows of A are {row of B, random value}, rows of B {time delta, row of C}, rows of C {x, y,
// command}. A short line names a row and so repeats what an earlier line spelled out.
PlaybackTable PlaybackTableA;
PlaybackTable PlaybackTableB;
PlaybackTable PlaybackTableC;
// Set when an RC_EYE_CLICK event comes due; in this code only ResetPlaybackState clears it.
uint8_t ReplayedEyeClick = 0;
// While nonzero, a recorded game file digest is compared with the current one. SetPlayback(true)
// sets it, and a restart resync clears it.
uint8_t GameFileCheck = 0;
int32_t OlderPlayfileVersion = 0;

namespace {

// Warn-once flags of the identity checks: program, graphics, extra graphics, game file.
uint8_t WarnProgram = 1;
uint8_t WarnGraphics = 1;
uint8_t WarnExtraGraphics = 1;
uint8_t WarnGameFile = 1;

// Advances the game's generator as `draws` draws would, in time that grows with the count's
// bits, not with the count. The generator is an affine map x -> a x + c of 32-bit words;
// squaring the map doubles the draws it stands for.
void AdvanceGeneratorBy(uint32_t draws) {
    // The map at 0 gives c and at 1 gives a + c, so two calls reveal both constants; the unsigned
    // subtraction may wrap.
    uint32_t c = AdvanceGenerator(0);
    uint32_t a = AdvanceGenerator(1) - c;
    uint32_t& state = LinkRandomNumber();
    for (uint32_t n = draws; n != 0; n >>= 1) {
        // For 5 draws (binary 101) the one-draw map and the four-draw map are applied. Their order
        // does not matter, since both are powers of the same map.
        if (n & 1) state = a * state + c;
        // c is squared first because its formula needs the old a.
        c = a * c + c;
        a = a * a;
    }
    // The count moves as if each draw had been made singly, because the playback check compares
    // draw counts as well as generator states.
    RandomDrawCount += draws;
}

}  // namespace

PlaybackState::~PlaybackState() {
    if (slot >= 0) CloseGameFile(slot);
    slot = -1;
}

PlaybackTable::~PlaybackTable() {
    std::free(entries);
    entries = nullptr;
}

// Empties the table and gives it room for three rows of `width` values. The old block is freed, so
// pointers from PlaybackEntry end here, and row numbers start again at 0.
void ResetPlaybackTable(PlaybackTable* table, int32_t width) {
    table->width = width;
    table->count = 0;
    table->capacity = 3;
    std::free(table->entries);
    table->entries = static_cast<int32_t*>(AllocOrDie(sizeof(int32_t) * 3 * width));
}

// Copies one row of `width` values to the end and returns its row number. `values` must not point
// into the same table, since growing may move the block. A table without a block gets one first,
// using the width it already has.
int32_t AppendPlaybackEntry(PlaybackTable* table, const int32_t* values) {
    if (table->entries == nullptr) ResetPlaybackTable(table, table->width);
    if (table->count >= table->capacity) {
        // Grows by about a quarter; the + 1 is needed because 3 * 5 / 4 is still 3. The capacities
        // run 3, 4, 6, 8, 11.
        int32_t capacity = table->capacity * 5 / 4 + 1;
        table->entries = static_cast<int32_t*>(
            ReallocOrDie(table->entries, sizeof(int32_t) * capacity * table->width));
        table->capacity = capacity;
    }
    std::memcpy(table->entries + table->count * table->width, values,
                sizeof(int32_t) * table->width);
    return table->count++;
}

// Gives null for a row that does not exist, which is how bad row numbers in a file are caught; a
// number of 0x80000000 or more arrives here as negative. The pointer holds only until the next
// append or reset of the table.
const int32_t* PlaybackEntry(const PlaybackTable* table, int32_t index) {
    if (index < 0 || index >= table->count) return nullptr;
    return table->entries + index * table->width;
}

// Marks the slot as closed, so a second call does nothing. The pointer and the game speed are left
// alone; HandBackToThePlayer restores those.
void ClosePlayfile(PlaybackState* state) {
    if (state->slot >= 0) CloseGameFile(state->slot);
    state->slot = -1;
}

bool PlaybackFileIsOpen(const PlaybackState* state) {
    return state->slot >= 0;
}
bool PlaybackFileIsOpen() {
    return PlaybackFileIsOpen(&GlobalPlayback);
}
bool IsPlaybackOpen() {
    return PlaybackFileIsOpen(&GlobalPlayback);
}

// Only leaves a mark: the next NextPlaybackEvent call ends the playback, even if an event is still
// pending.
void RequestPlaybackEnd(PlaybackState* state) {
    state->stopRequested = 1;
}

// Moves the pending event's time to the present, so that it counts as due at the next
// NextPlaybackEvent call instead of waiting for its recorded time.
void SetPendingPlaybackTime(PlaybackState* state) {
    if (PlaybackFileIsOpen(state)) state->pendingTime = static_cast<int32_t>(LinkTime());
}

namespace {

// Reads one line of at most `limit` characters, without its line end (LF or CRLF). The rest
// of a longer line is read as the next line (a line of exactly `limit` characters keeps its
// line end, so no empty line follows it); with `skipRest` the rest is skipped instead. False
// at the end of the file.
bool ReadPlaybackLine(int16_t slot, char* out, int limit, bool skipRest = false) {
    // `out` needs limit + 1 bytes, for the closing zero. With a limit of 4, "abcdef" is read as
    // "abcd" and then "ef".
    FILE* file = GetSlotFile(slot);
    if (file == nullptr) return false;
    int n = 0;
    int c = 0;
    // Tells an empty line, which is a success with no characters, from the end of the file.
    bool any = false;
    // The length test comes first, so no character is taken from the file once the buffer is full.
    while (n < limit && (c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        out[n++] = static_cast<char>(c);
    }
    if (n == limit) {
        // At the limit: only the line's own end belongs to it; anything else is the next line
        // (or, with skipRest, skipped up to the line's end).
        const long here = std::ftell(file);
        c = std::fgetc(file);
        if (c == '\r') c = std::fgetc(file);
        if (c != '\n' && c != EOF) {
            if (skipRest) {
                while ((c = std::fgetc(file)) != EOF && c != '\n') {
                }
            } else if (here >= 0) {
                // The character just read belongs to the next line, so the position goes back to
                // where the limit was reached.
                std::fseek(file, here, SEEK_SET);
            }
        }
    }
    if (!any) return false;
    while (n > 0 && out[n - 1] == '\r') n--;
    out[n] = 0;
    return true;
}

// Game times are 32-bit values: a delta read from a file adds with wrap-around, never with
// signed overflow.
int32_t WrappingSum(int32_t time, uint32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(time) + delta);
}

// Skips blanks, reads hex digits and leaves `p` behind the last one taken; a maxDigits of 0 means
// no limit. Without a digit it returns false and leaves *value as it was. Beyond eight significant
// digits the upper ones are shifted out.
bool ParseHexField(const char*& p, int maxDigits, uint32_t* value) {
    while (*p == ' ' || *p == '\t') p++;
    uint32_t v = 0;
    int digits = 0;
    for (;;) {
        char c = *p;
        int h = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (h < 0 || (maxDigits > 0 && digits == maxDigits)) break;
        v = v * 16 + static_cast<uint32_t>(h);
        digits++;
        p++;
    }
    if (digits == 0) return false;
    *value = v;
    return true;
}

// Reads fields of the event-line format "%08x %04x %04x %04x %08x"; returns how many were read.
int ParseEventFields(const char* line, uint32_t fields[5]) {
    // A field ends at its width even without a blank: "123456789" gives 12345678 and 9. Reading
    // stops at the first field without digits, and the count returned selects the line form in
    // ReadPendingEvent.
    static const int widths[5] = {8, 4, 4, 4, 8};
    const char* p = line;
    int n = 0;
    while (n < 5 && ParseHexField(p, widths[n], &fields[n])) n++;
    return n;
}

int ParsePlusFields(const char* line, uint32_t fields[5]) {
    // Steps over the leading '+'.
    const char* p = line + 1;
    int n = 0;
    while (n < 5 && ParseHexField(p, 0, &fields[n])) n++;  // numbers of any width
    return n;
}

// The three traces share one file, so it is opened only if neither of the others is on. If opening
// fails the switch stays off, and a later option line can try again.
void StartTraceFor(uint8_t* traceSwitch, uint8_t other1, uint8_t other2) {
    if (*traceSwitch) return;
    if (!other1 && !other2 && !OpenTraceFile()) return;
    *traceSwitch = 1;
    LinkSetSmartDiscardTraceFile(TraceFile());
}

// The discard trace lets go of the file before it can be closed. The file itself closes only with
// the last of the three traces.
void StopTraceFor(uint8_t* traceSwitch, uint8_t other1, uint8_t other2) {
    LinkSetSmartDiscardTraceFile(nullptr);
    if (!*traceSwitch) return;
    *traceSwitch = 0;
    if (!other1 && !other2) CloseTraceFile();
}

// Applies an option line; lines that match none are comments.
void ApplyOptionLine(const char* line) {
    // The two KXRules lines are also copied to the record log; the other options only take effect
    // here.
    if (std::strcmp(line, "#KXRules") == 0) {
        LinkSetKXRules(true);
        RecordTextLine("#KXRules\n");
    } else if (std::strcmp(line, "#NoKXRules") == 0) {
        LinkSetKXRules(false);
        RecordTextLine("#NoKXRules\n");
    } else if (std::strcmp(line, "#ExtraTicks") == 0) {
        LinkSetExtraTicks(1);
    } else if (std::strcmp(line, "#NoExtraTicks") == 0) {
        LinkSetExtraTicks(0);
    } else if (std::strcmp(line, "#SpeedLimit") == 0) {
        LinkSetQuickPlayUntil(0);
        LinkSetVBLMultiplier(1);
    } else if (std::strcmp(line, "#NoSpeedLimit") == 0) {
        LinkSetQuickPlayUntil(0x20000000);
    } else if (std::strcmp(line, "#AutoEnlarge") == 0) {
        LinkSetAutoEnlarge(1);
    } else if (std::strcmp(line, "#NoSound") == 0) {
        LinkSetSoundOff(1);
    } else if (std::strcmp(line, "#Sound") == 0) {
        LinkSetSoundOff(0);
    } else if (std::strncmp(line, "#FastVBL", 8) == 0) {
        // Plain "#FastVBL" means 4 and "#FastVBL20" means 20. A missing number, or one outside
        // 1..99, leaves the 4 in place.
        LinkSetVBLMultiplier(4);
        const char* rest = line + 8;
        if (*rest != 0) {
            char* end = nullptr;
            long value = std::strtol(rest, &end, 10);
            if (end != rest && value >= 1 && value <= 99) {
                LinkSetVBLMultiplier(static_cast<int32_t>(value));
            }
        }
    } else if (std::strcmp(line, "#TimerTraceOn") == 0) {
        StartTraceFor(&TimerTrace, AttackTrace, AITrace);
    } else if (std::strcmp(line, "#TimerTraceOff") == 0) {
        StopTraceFor(&TimerTrace, AttackTrace, AITrace);
    } else if (std::strcmp(line, "#AITraceOn") == 0) {
        StartTraceFor(&AITrace, AttackTrace, TimerTrace);
    } else if (std::strcmp(line, "#AITraceOff") == 0) {
        StopTraceFor(&AITrace, AttackTrace, TimerTrace);
    } else if (std::strcmp(line, "#DSATraceOn") == 0) {
        DSATrace = 1;
    } else if (std::strcmp(line, "#DSATraceOff") == 0) {
        DSATrace = 0;
    }
}

// Stops the program on a malformed line; the caller returns false at once.
void FormatError(const char* text, const char* caption, int32_t code) {
    ShowMessageBox(text, caption, MB_FLAG_OK);
    SystemError(code, nullptr);
}

// Reads lines until an event is pending. False when the file ended (or a line stopped the
// program); *ended tells the two apart.
bool ReadPendingEvent(PlaybackState* state, bool* ended) {
    *ended = false;
    // A pendingTime of -1 means that no event is waiting. If one is still waiting for its time, no
    // line is read, so option lines further on cannot take effect early.
    while (state->pendingTime == -1) {
        char line[kPlaybackLineLength + 1];
        if (!ReadPlaybackLine(state->slot, line, kPlaybackLineLength)) {
            *ended = true;
            return false;
        }
        if (line[0] == '#') {
            // Options have no time of their own: they apply as soon as they are read, which is
            // after the previous event was consumed and before the next one is due.
            ApplyOptionLine(line);
            continue;
        }
        uint32_t f[5] = {};
        if (line[0] == '+') {
            if (ParsePlusFields(line, f) < 5) {
                FormatError("Playback Plus line did not have 5 fields", "Error", 26198);
                return false;
            }
            // A plus line holds a time delta, x, y, command and random value. With the last event
            // at 0x100, "+10 5 6 7 AB" is due at 0x110.
            state->pendingTime = WrappingSum(state->lastEventTime, f[0]);
            state->x = static_cast<int32_t>(f[1]);
            state->y = static_cast<int32_t>(f[2]);
            state->command = static_cast<int32_t>(f[3]);
            state->randomValue = static_cast<int32_t>(f[4]);
            const int32_t c[3] = {state->x, state->y, state->command};
            // The triple becomes a new row of C, which later three-field lines can name. The
            // append order must match the file, since rows are known only by number.
            AppendPlaybackEntry(&PlaybackTableC, c);
            continue;
        }
        int fields = ParseEventFields(line, f);
        int32_t delta = 0;
        int32_t cIndex = 0;
        // A full line carries an absolute time and adds no row to any table.
        if (fields == 5) {
            state->pendingTime = static_cast<int32_t>(f[0]);
            state->x = static_cast<int32_t>(f[1]);
            state->y = static_cast<int32_t>(f[2]);
            state->command = static_cast<int32_t>(f[3]);
            state->randomValue = static_cast<int32_t>(f[4]);
            continue;
        }
        // One field names a row of A, which leads through B to C. Say "+5 1 2 3 77" made row 0 of
        // C, "5 0 88" then row 0 of B and "0 99" row 0 of A; the line "0" now repeats delta 5, the
        // triple 1, 2, 3 and random value 0x99.
        if (fields == 1) {
            const int32_t* a = PlaybackEntry(&PlaybackTableA, static_cast<int32_t>(f[0]));
            const int32_t* b = a ? PlaybackEntry(&PlaybackTableB, a[0]) : nullptr;
            if (b == nullptr) {
                FormatError("Improper playfile format", "Error", 13122);
                return false;
            }
            state->randomValue = a[1];
            delta = b[0];
            cIndex = b[1];
        } else if (fields == 2) {
            const int32_t* b = PlaybackEntry(&PlaybackTableB, static_cast<int32_t>(f[0]));
            if (b == nullptr) {
                FormatError("Improper playfile format", "Error", 13122);
                return false;
            }
            // Two fields are a row of B and a new random value; the pair is kept as a row of A so
            // that a single number can repeat it.
            const int32_t appended[2] = {static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1])};
            AppendPlaybackEntry(&PlaybackTableA, appended);
            state->randomValue = static_cast<int32_t>(f[1]);
            delta = b[0];
            cIndex = b[1];
        } else if (fields == 3) {
            // Three fields are a time delta, a row of C and a random value. The row is checked
            // before the append, so B never holds a reference to a missing row of C.
            if (PlaybackEntry(&PlaybackTableC, static_cast<int32_t>(f[1])) == nullptr) {
                FormatError("Improper playfile format", "Error", 13122);
                return false;
            }
            const int32_t appended[2] = {static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1])};
            AppendPlaybackEntry(&PlaybackTableB, appended);
            state->randomValue = static_cast<int32_t>(f[2]);
            delta = static_cast<int32_t>(f[0]);
            cIndex = static_cast<int32_t>(f[1]);
        } else {
            FormatError("Improper playfile format", "Error", 13122);
            return false;
        }
        const int32_t* c = PlaybackEntry(&PlaybackTableC, cIndex);
        if (c == nullptr) {
            FormatError("Improper playfile format", "Error", 13122);
            return false;
        }
        state->x = c[0];
        state->y = c[1];
        state->command = c[2];
        // Short lines count from the last consumed event, so lastEventTime must be up to date
        // before the next line is read.
        state->pendingTime = WrappingSum(state->lastEventTime, static_cast<uint32_t>(delta));
    }
    return true;
}

// Commands whose random value is not held against the generator. For RC_ADVANCE_GENERATOR, for
// one, that value is the number of draws to make.
bool GeneratorCheckExempt(int32_t command) {
    switch (command) {
        case RC_ADVANCE_GENERATOR:
        case RC_END_OF_REPLAY:
        case RC_GENERATOR_AT_START:
        case RC_END_OF_PLAYBACK:
        case RC_GAME_SAVED:
        case RC_UNCHECKED:
            return true;
        default:
            return false;
    }
}

// Warns at most once until the flag is set again. The log gets the current digest, not the
// recorded one, and gets it even when the comparison is turned off.
void CheckIdentity(uint32_t recorded, uint32_t current, uint8_t* warn, const char* text,
                   uint16_t code, bool compare) {
    if (compare && recorded != current && *warn) {
        ShowMessageBox(text, "error", MB_FLAG_OK);
        *warn = 0;
    }
    RecordIdentityLine(&GlobalRecordLog, current, code);
}

// The game goes back to the player: the file is closed, the pointer that the playback hid
// shows again and the game returns to its normal speed.
void HandBackToThePlayer(PlaybackState* state) {
    ClosePlayfile(state);
    LinkSetQuickPlayUntil(0);
    LinkSetVBLMultiplier(1);
    LinkShowMouseCursor();
}

// Used at the end of the file and for a requested stop. A log made during this run receives the
// end event, and replaying that log applies the same XOR at RC_END_OF_PLAYBACK, so the generator
// changes alike in both.
void EndPlayback(PlaybackState* state) {
    LinkRandomNumber() ^= 0xAA00;
    RecordEvent(&GlobalRecordLog, RecordedEvent{0, 0, RC_END_OF_PLAYBACK});
    // Closed before the message box, so the playback already counts as over while the box shows;
    // the later close finds the slot at -1.
    ClosePlayfile(state);
    if (!LinkRepeatOption()) ShowMessageBox("End Of PlaybackFile", "Info", MB_FLAG_OK);
    HandBackToThePlayer(state);
}

}  // namespace

void OpenPlayfile(PlaybackState* state) {
    const char* name = LinkPlaybackFileName();
    if (state->slot >= 0) {
        // Opened again while playing: the old file goes, and with it its hiding of the pointer.
        ClosePlayfile(state);
        LinkShowMouseCursor();
    }
    // A fresh playback never delivers an event left over from an earlier one.
    state->pendingTime = -1;
    state->lastEventTime = 0;
    // Baseline for the first event's check, which counts the draws made since the opening.
    state->drawCountAtLastEvent = static_cast<int32_t>(RandomDrawCount);
    state->slot = OpenGameFile(name, "r");
    // On failure the slot stays negative, so the playback simply does not run; the pointer has not
    // been hidden yet.
    if (state->slot < 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Cannot open Playfile \"%s\"", name);
        ShowMessageBox(text, "", MB_FLAG_OK);
        return;
    }
    char first[kPlaybackFirstLineLength + 1];
    // The rest of an overlong first line is skipped, or it would be taken for an event line.
    if (!ReadPlaybackLine(state->slot, first, kPlaybackFirstLineLength, true)) first[0] = 0;
    // The version follows one leading character; an empty line gives an empty version.
    const char* version = first[0] ? first + 1 : first;
    if (std::strcmp(version, VersionText) != 0) {
        if (TimerTrace) {
            if (FILE* trace = TraceFile()) {
                std::fprintf(trace, "Wrong playback version\n");
                std::fprintf(trace, "Expected version %s\n", VersionText);
                std::fprintf(trace, "File version %s\n", version);
            }
        }
        // Only a warning: the playback goes on with the file as it is.
        ShowMessageBox("Playback file is not the correct version", "", MB_FLAG_OK);
    }
    // Undone by HandBackToThePlayer, or above when another file is opened during playback.
    LinkHideMouseCursor(35);
    state->atEndOfFile = 0;
    // A stop requested during an earlier playback must not end this one.
    state->stopRequested = 0;
    // Row numbers count from the start of each file, so rows of an earlier file would shift every
    // reference.
    ResetPlaybackTable(&PlaybackTableA, 2);
    ResetPlaybackTable(&PlaybackTableB, 2);
    ResetPlaybackTable(&PlaybackTableC, 3);
    LinkReleaseMouseButtons();
}

// Turning off without an open file does nothing. Unlike EndPlayback, stopping here records no end
// event and shows no message.
void SetPlayback(bool on) {
    if (on) {
        OpenPlayfile(&GlobalPlayback);
        GameFileCheck = 1;
    } else if (PlaybackFileIsOpen(&GlobalPlayback)) {
        // Stopped by the player: as at the end of the file.
        HandBackToThePlayer(&GlobalPlayback);
    }
}

// True means that *event is for the caller to perform; on false its contents must not be used,
// even if they were written. One call may consume several events, because those handled here loop
// on to the next until one is returned, is not yet due or ends the playback.
bool NextPlaybackEvent(PlaybackState* state, RecordedEvent* event) {
    for (;;) {
        if (state->slot < 0 || ProgramStopping()) return false;
        bool ended = false;
        if (state->stopRequested) {
            ended = true;
        } else if (!ReadPendingEvent(state, &ended) && !ended) {
            return false;  // a malformed line stopped the program
        }
        if (ended) {
            state->atEndOfFile = 1;
            // At the end of the file the playback lasts until the clock has passed the last
            // event's time. Until then each call returns false and meets the end of the file
            // again.
            if (!state->stopRequested && static_cast<int32_t>(LinkTime()) <= state->lastEventTime) {
                return false;
            }
            EndPlayback(state);
            return false;
        }
        // Not yet due: the event stays pending and the next call tests it again without reading a
        // line.
        if (state->pendingTime > static_cast<int32_t>(LinkTime())) return false;
        // Events at time 0 skip the generator check.
        if (state->pendingTime != 0) {
            // The unsigned difference stays right when the draw counter wraps.
            int32_t draws = static_cast<int32_t>(
                RandomDrawCount - static_cast<uint32_t>(state->drawCountAtLastEvent));
            // The recorded value may be the generator's state or the number of draws since the
            // last event. With the counter at 1000 then and 1007 now, a recorded 7 passes whatever
            // the state is.
            bool passes = static_cast<uint32_t>(state->randomValue) == LinkRandomNumber() ||
                          state->randomValue == draws || GeneratorCheckExempt(state->command);
            if (!passes) {
                if (ShowMessageBox("Sequence/timing error\nShould we quit?", "Playback error",
                                   MB_FLAG_YESNO) == 1) {
                    SystemError(32188, nullptr);
                }
                // If the player goes on, the generator takes the recorded value, so that the
                // following draws start from there.
                LinkRandomNumber() = static_cast<uint32_t>(state->randomValue);
                if (ProgramStopping()) return false;
            }
        }
        if (state->command == RC_EYE_CLICK) ReplayedEyeClick = 1;
        if (state->command == RC_END_OF_REPLAY) {
            // The replay stops here and the game goes on with the player's input: a file
            // left open with nothing ever due would keep every part of the program that asks
            // whether a playback runs (the dispatcher, the pointer, the pace check, the
            // player clock, the record log) in its playback ways.
            state->pendingTime = kNeverDueTime;
            HandBackToThePlayer(state);
            return false;
        }
        // Only the low 16 bits of x, y and command are delivered.
        RecordedEvent delivered{static_cast<uint16_t>(state->x), static_cast<uint16_t>(state->y),
                                static_cast<uint16_t>(state->command)};
        *event = delivered;
        // The time is saved before pendingTime is cleared, since the next delta counts from it.
        // Clearing it before the switch lets each `continue` read a new event.
        state->lastEventTime = state->pendingTime;
        state->drawCountAtLastEvent = static_cast<int32_t>(RandomDrawCount);
        state->pendingTime = -1;
        // Joins two words into one value: x 0x1234 and y 0x5678 give 0x12345678.
        uint32_t recordedValue = (static_cast<uint32_t>(delivered.x) << 16) | delivered.y;
        switch (delivered.command) {
            case RC_GENERATOR_AT_START:
                LinkRandomNumber() = recordedValue;
                RecordEvent(&GlobalRecordLog, delivered);
                // The event is used up, but the call ends here; later events wait for the next
                // call.
                return false;
            case RC_ADVANCE_GENERATOR: {
                // The count is in the random value, not in x and y; zero or less leaves the
                // generator alone.
                const int32_t draws = state->randomValue;
                if (draws > 0) AdvanceGeneratorBy(static_cast<uint32_t>(draws));
                return true;
            }
            case RC_SPEED:
                RecordSpeedLine(&GlobalRecordLog, delivered.y);
                continue;
            case RC_PROGRAM_IDENTITY:
                CheckIdentity(recordedValue, ProgramDigest, &WarnProgram,
                              "Recorded with\nDifferent\nQVFwin Version", delivered.command, true);
                continue;
            case RC_GRAPHICS_IDENTITY:
                CheckIdentity(recordedValue, LinkGraphicsDigest(), &WarnGraphics,
                              "Recorded with\nDifferent\nGraphics File", delivered.command, true);
                continue;
            case RC_EXTRA_GRAPHICS_IDENTITY:
                CheckIdentity(recordedValue, LinkExtraGraphicsDigest(), &WarnExtraGraphics,
                              "Recorded with\nDifferent\nQVFgraphics File", delivered.command,
                              true);
                continue;
            case RC_GAME_FILE_IDENTITY:
                CheckIdentity(recordedValue, GameFileDigest, &WarnGameFile,
                              "Recorded with\nDifferent\ndungeon File", delivered.command,
                              GameFileCheck != 0);
                continue;
            case RC_GAME_SAVED:
            case RC_GAME_LOADED:
                RecordEvent(&GlobalRecordLog, delivered);
                continue;
            case RC_END_OF_PLAYBACK:
                // Marks the end of a playback that ran while this file was recorded; it repeats
                // the change EndPlayback made then, and this playback goes on.
                LinkRandomNumber() ^= 0xAA00;
                RecordEvent(&GlobalRecordLog, delivered);
                continue;
            case RC_RESYNC:
            case RC_RESYNC_RESTART:
                RecordEvent(&GlobalRecordLog, delivered);
                if (delivered.command == RC_RESYNC_RESTART) {
                    RecordedCommandCount += 3;
                    // After a restart, game file digests are still logged but no longer compared.
                    GameFileCheck = 0;
                }
                LinkResynchronise(delivered.command == RC_RESYNC_RESTART);
                continue;
            default:
                return true;
        }
    }
}

// Returns the playback to its start values and arms all four identity warnings again. It does not
// show the pointer or restore the speed, as HandBackToThePlayer does.
void ResetPlaybackState() {
    ClosePlayfile(&GlobalPlayback);
    GlobalPlayback.pendingTime = -1;
    GlobalPlayback.x = GlobalPlayback.y = GlobalPlayback.command = 0;
    GlobalPlayback.lastEventTime = 0;
    GlobalPlayback.drawCountAtLastEvent = 0;
    GlobalPlayback.randomValue = 0;
    GlobalPlayback.atEndOfFile = 0;
    GlobalPlayback.stopRequested = 0;
    ResetPlaybackTable(&PlaybackTableA, 2);
    ResetPlaybackTable(&PlaybackTableB, 2);
    ResetPlaybackTable(&PlaybackTableC, 3);
    ReplayedEyeClick = 0;
    GameFileCheck = 0;
    WarnProgram = WarnGraphics = WarnExtraGraphics = WarnGameFile = 1;
}
