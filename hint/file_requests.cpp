/*
 * Runs file access for the hints through a table of fixed-size request records in the hint heap. A
 * caller takes a request, sets its fields, sends commands and reads the result or error back from
 * the record. The order matters: the table must be set up first, an open needs a name and a drive
 * or mode setting, and reading, seeking and closing need the slot that a successful open stored.
 * LocateHintFile builds on this to test whether a hint file can be opened, and keeps its progress
 * in static variables so that it can be entered again after a prompt.
 */
#include "hint/file_requests.h"

#include <cstdio>
#include <cstring>

#include "hint/hint_errors.h"
#include "hint/hint_input.h"
#include "hint/hint_memory.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"
#include "runtime/routine_codes.h"

namespace {

// The record's bytes; pointers are kept as handles of the runtime's pointer table.
constexpr int kIndexField = 0;
// Slot of the open file, or -1 when there is none.
constexpr int kSlotField = 2;
// 0 marks a free record. AllocRequest stores 1, and from then on it holds the last command sent.
constexpr int kStateField = 4;
constexpr int kFlagsField = 6;
constexpr int kDriveNumberField = 8;
constexpr int kPrefixField = 10;
constexpr int kResultField = 14;
constexpr int kErrorField = 18;
constexpr int kMessageField = 22;
// The text fills bytes 22 to 81 and ends right before the name field, so writes to it must stay
// within this size.
constexpr int kMessageBytes = 60;
constexpr int kNameField = 82;
constexpr int kSetting4Field = 86;
constexpr int kBufferField = 90;
constexpr int kCountField = 94;
constexpr int kIdentityField = 98;  // 6 bytes, 12 bytes and an i32
// The three parts add up to 6 + 12 + 4 = 22, which puts the mode field at 98 + 22 = 120.
constexpr int kIdentityBytes = 22;
constexpr int kModeField = 120;
constexpr int kDriveCodeField = 122;
constexpr int kRecordBytes = 124;

// Flag bits.
constexpr uint16_t kNameSet = 1 << 1;
constexpr uint16_t kBufferSet = 1 << 3;
constexpr uint16_t kCountSet = 1 << 4;
constexpr uint16_t kIdentityVolume = 1 << 5;
constexpr uint16_t kIdentitySearch = 1 << 6;
constexpr uint16_t kModeSet = 1 << 7;
constexpr uint16_t kDriveSet = 1 << 8;
constexpr uint16_t kIdentityValue = 1 << 9;
// Raised whenever the mode or the drive changes, and cleared by DriveCheck once the next open has
// accepted the drive.
constexpr uint16_t kDriveCheckPending = 1 << 15;
constexpr uint16_t kOpenable = 0x3E0;  // bits 5-9

// The drive map: one floppy drive, A.
constexpr uint32_t kDriveMap = 1;

Handle tableHandle = 0;
Handle bufferHandle = 0;
// Points into the locked table handle, so it is valid only between InitIORequests and
// FreeIORequests.
uint8_t* table = nullptr;
int16_t requestCount = 0;

// Does no range check; indexes from callers go through AnyRecord or TakenRecord first.
uint8_t* Record(int16_t index) {
    return table + static_cast<size_t>(index) * kRecordBytes;
}
int16_t I16(const uint8_t* r, int field) {
    return static_cast<int16_t>(ReadLE16(r + field));
}
void SetI16(uint8_t* r, int field, int32_t v) {
    WriteLE16(r + field, static_cast<uint16_t>(v));
}
int32_t I32(const uint8_t* r, int field) {
    return static_cast<int32_t>(ReadLE32(r + field));
}
void SetI32(uint8_t* r, int field, int32_t v) {
    WriteLE32(r + field, static_cast<uint32_t>(v));
}
uint16_t Flags(const uint8_t* r) {
    return ReadLE16(r + kFlagsField);
}
void SetFlags(uint8_t* r, uint16_t v) {
    WriteLE16(r + kFlagsField, v);
}
const char* Name(const uint8_t* r) {
    return static_cast<const char*>(LoadPointerFromWords(r + kNameField));
}

// The request with that index in any state; null when out of range.
uint8_t* AnyRecord(int16_t index) {
    if (table == nullptr || index < 0 || index >= requestCount) return nullptr;
    return Record(index);
}

// Used by the calls that need a request in use: a free or out-of-range index raises the bad-index
// error here, and the caller only has to test for null.
uint8_t* TakenRecord(int16_t index) {
    uint8_t* r = AnyRecord(index);
    if (r == nullptr || I16(r, kStateField) == 0) {
        RaiseHintError(1, kRequestBadIndex, index);
        return nullptr;
    }
    return r;
}

// Success does not wipe an earlier error. The stored code stays until another failure replaces it,
// SetRequest writes the error field, or the record is taken anew.
int32_t StoreFailure(uint8_t* r, int32_t code) {
    if (code != 0) SetI32(r, kErrorField, code);
    return code;
}

// The request error report of a mapped file error.
int32_t ReportRequestError(uint8_t* r, int32_t code) {
    struct Stop {
        int32_t code, number;
    };
    static constexpr Stop kStops[] = {{0x1060003, 1286}, {0x1060004, 1310}, {0x106000C, 1310},
                                      {0x1060006, 1328}, {0x1060008, 1402}, {0x1060009, 1418},
                                      {0x106000D, 1470}};
    // These codes are reported by number and leave the message field alone; other codes go on to
    // the message and the raised error.
    for (const Stop& s : kStops) {
        if (s.code == code) {
            ReportUnreachableHintCode(s.number);
            return StoreFailure(r, code);
        }
    }
    // The message is itself a format with one %s left for a later step. In the first format %%s
    // comes out as %s, and in the second the text passes as an argument, so its %s survives. A
    // long file name is cut off by the 60-byte limit.
    char* message = reinterpret_cast<char*>(r + kMessageField);
    if (code == kRequestShortRead) {
        if (I16(r, kSlotField) >= 0 && Name(r) != nullptr) {
            std::snprintf(message, kMessageBytes, "A read error occurred on file %s in %%s",
                          Name(r));
        } else {
            std::snprintf(message, kMessageBytes, "%s", "A read error occurred on %s");
        }
    } else if (code == kRequestIOError) {
        // One byte longer than the stored prefix, so the copy ends in a zero whatever the four
        // bytes are.
        char prefix[5] = {};
        std::memcpy(prefix, r + kPrefixField, 4);
        std::snprintf(message, kMessageBytes, "IO Error occured on %%s in %s", prefix);
    }
    RaiseHintError(0, code, 0);
    return StoreFailure(r, code);
}

int32_t NotReady(uint8_t* r, int16_t index) {
    RaiseHintError(1, kRequestNotReady, index);
    return StoreFailure(r, kRequestNotReady);
}

void DriveCheck(uint8_t* r) {
    uint16_t flags = Flags(r);
    if ((flags & kDriveCheckPending) == 0) return;
    // A mode alone raises the pending flag too, but the check needs a drive to have been chosen.
    if ((flags & kDriveSet) == 0) {
        ReportUnreachableHintCode(2542);
        return;
    }
    if ((flags & (kIdentityVolume | kIdentityValue)) != 0) {
        ReportUnreachableHintCode(1724);
        return;
    }
    // Floppies are numbers 1 and 2; higher numbers come from the hard disk codes.
    if (I16(r, kDriveNumberField) > 2) {
        ReportUnreachableHintCode(2178);
        return;
    }
    std::memset(r + kIdentityField, 0, kIdentityBytes);
    std::memcpy(r + kIdentityField, "abc", 3);
    // The identity flags go on and the pending flag goes off together, so another open with
    // unchanged settings passes straight through the check.
    flags |= kIdentityVolume | kIdentitySearch | kIdentityValue;
    flags &= static_cast<uint16_t>(~kDriveCheckPending);
    SetFlags(r, flags);
}

int32_t OpenFile(uint8_t* r, int16_t index, bool create) {
    const uint16_t flags = Flags(r);
    // Any single one of bits 5 to 9 is enough beside the name; setting a mode or a drive provides
    // one.
    if ((flags & kNameSet) == 0 || (flags & kOpenable) == 0) return NotReady(r, index);
    DriveCheck(r);
    // The name flag only says that a name was set, and the pointer that was set may have been
    // null.
    if (Name(r) == nullptr) return NotReady(r, index);
    const int16_t slot = create ? CreateGameFile(Name(r), "wb", true) : OpenGameFile(Name(r), "rb");
    // Stored even on failure, so the later commands see -1 and answer that there is no file.
    SetI16(r, kSlotField, slot < 0 ? -1 : slot);
    if (slot < 0) {
        // A failed open is a failure of the open itself, not only of the next read.
        return ReportRequestError(r, kRequestIOError);
    }
    return 0;
}

}  // namespace

void InitIORequests(int16_t count) {
    // Releases the files and handles of an earlier table first, so the function can be called
    // again.
    FreeIORequests();
    if (count < 0) count = 0;
    tableHandle = NewHandle(&HintHeap, count * kRecordBytes, kRequestTableAttribute);
    // The table is locked because its address is kept in a plain pointer for as long as it exists.
    table = tableHandle != 0 ? LockHandle(&HintHeap, tableHandle) : nullptr;
    if (table == nullptr) {
        SetFatalStopDetail("No mem for IORequests");
        RaiseHintError(1, kRequestNoMemory, 0);
        return;
    }
    bufferHandle = NewHandle(&HintHeap, kIOBufferBytes, kFileBufferAttribute);
    if (bufferHandle == 0) {
        SetFatalStopDetail("No mem for IO buffer");
        RaiseHintError(1, kRequestNoMemory, 0);
    }
    requestCount = count;
    // Zero in the state field makes every record free.
    std::memset(table, 0, static_cast<size_t>(count) * kRecordBytes);
    for (int16_t i = 0; i < count; ++i) {
        SetI16(Record(i), kIndexField, i);
        // Needs its own value, since the zero left by the clearing would not read as no file.
        SetI16(Record(i), kSlotField, -1);
    }
}

void FreeIORequests() {
    // The slots are read from the table, so files are closed before the handles are disposed of.
    // When the heap's arena is gone the table is not touched, and the variables are just reset
    // below.
    if (table != nullptr && HintHeap.arena != nullptr) {
        for (int16_t i = 0; i < requestCount; ++i) {
            uint8_t* r = Record(i);
            if (I16(r, kStateField) != 0 && I16(r, kSlotField) > 0) {
                CloseGameFile(I16(r, kSlotField));
            }
        }
    }
    if (HintHeap.arena != nullptr) {
        if (tableHandle != 0) DisposeHandle(&HintHeap, tableHandle);
        if (bufferHandle != 0) DisposeHandle(&HintHeap, bufferHandle);
    }
    tableHandle = 0;
    bufferHandle = 0;
    table = nullptr;
    requestCount = 0;
}

int16_t AllocRequest() {
    if (table == nullptr || requestCount <= 0) return -1;
    for (int16_t i = 0; i < requestCount; ++i) {
        uint8_t* r = Record(i);
        // The lowest free record is taken, which is why LocateHintFile can expect number 0 when no
        // other request is in use.
        if (I16(r, kStateField) != 0) continue;
        // Saved across the clearing, which wipes the flags, settings and error of the previous
        // user.
        const int16_t index = I16(r, kIndexField);
        std::memset(r, 0, kRecordBytes);
        SetI16(r, kIndexField, index);
        SetI16(r, kStateField, 1);
        SetI16(r, kSlotField, -1);
        return i;
    }
    return -1;
}

bool GetRequest(int16_t index, RequestView* view) {
    const uint8_t* r = TakenRecord(index);
    if (r == nullptr) return false;
    view->index = I16(r, kIndexField);
    view->slot = I16(r, kSlotField);
    view->state = I16(r, kStateField);
    view->flags = Flags(r);
    view->driveNumber = I16(r, kDriveNumberField);
    std::memcpy(view->drivePrefix, r + kPrefixField, 4);
    view->result = I32(r, kResultField);
    view->error = I32(r, kErrorField);
    // Points into the record itself, so the text changes with the next error and is lost when the
    // request is taken again or the table is freed.
    view->message = reinterpret_cast<const char*>(r + kMessageField);
    view->name = Name(r);
    view->buffer = LoadPointerFromWords(r + kBufferField);
    view->count = I32(r, kCountField);
    view->mode = I16(r, kModeField);
    view->driveCode = I16(r, kDriveCodeField);
    return true;
}

// Only marks the record free and closes no file, so an open file has to be closed beforehand. A
// bad index or a second free passes without an error.
void FreeRequest(int16_t index) {
    uint8_t* r = AnyRecord(index);
    if (r != nullptr) SetI16(r, kStateField, 0);
}

// Works for a free record as well and raises no error; -1 means either a bad index or no open
// file.
int16_t RequestSlot(int16_t index) {
    const uint8_t* r = AnyRecord(index);
    return r == nullptr ? -1 : I16(r, kSlotField);
}

int32_t SetRequest(int16_t index, int32_t what, intptr_t value) {
    uint8_t* r = TakenRecord(index);
    if (r == nullptr) return kRequestBadIndex;
    uint16_t flags = Flags(r);
    int32_t code = 0;
    switch (what) {
        case kSetRequestError:
            SetI32(r, kErrorField, static_cast<int32_t>(value));
            // Returns here because StoreFailure ignores 0, and this is the way to reset the error
            // to 0.
            return 0;
        case kSetRequestName:
            // Keeps a reference to the caller's string and not its characters, so the string must
            // stay in place until the last open or error message that uses it.
            StorePointerAsWords(r + kNameField, reinterpret_cast<const char*>(value));
            flags |= kNameSet;
            break;
        case kSetRequestSetting4:
            SetI32(r, kSetting4Field, static_cast<int32_t>(value));
            break;
        case kSetRequestBuffer:
            // The buffer likewise remains the caller's and must still exist when the read is sent.
            StorePointerAsWords(r + kBufferField, reinterpret_cast<void*>(value));
            flags |= kBufferSet;
            break;
        case kSetRequestCount:
            SetI32(r, kCountField, static_cast<int32_t>(value));
            flags |= kCountSet;
            break;
        case kSetRequestMode:
            if (value == kFloppyMode || value == kHardDiskMode) {
                SetI16(r, kModeField, static_cast<int32_t>(value));
                flags |= kModeSet | kDriveCheckPending;
            } else if (value == 0) {
                // Mode 0 withdraws the setting by its flag; the number in the field is left as it
                // was.
                flags &= static_cast<uint16_t>(~kModeSet);
                flags |= kDriveCheckPending;
            } else {
                code = kRequestBadSetting;
                flags |= kModeSet | kDriveCheckPending;
            }
            break;
        case kSetRequestDrive: {
            SetI16(r, kDriveCodeField, static_cast<int32_t>(value));
            if (value == 0) {
                flags &= static_cast<uint16_t>(~kDriveSet);
                flags |= kDriveCheckPending;
                break;
            }
            int16_t number = 0;
            int16_t mode = 0;
            if (value >= 32 && value <= 63) {
                // Code 32 gives number 1 and 33 gives 2; codes 34 to 63 lie in the floppy range
                // but are refused.
                number = static_cast<int16_t>(value - 31);
                mode = kFloppyMode;
                if (number != 1 && number != 2) code = kRequestBadSetting;
            } else if (value >= 64 && value <= 67) {
                // Codes 64 to 67 give numbers 3 to 6.
                number = static_cast<int16_t>(value - 61);
                mode = kHardDiskMode;
            } else {
                code = kRequestBadSetting;
            }
            if (code != 0) {
                // A refused code leaves the number, mode and prefix of the earlier drive in place.
                flags |= kDriveSet;
                break;
            }
            SetI16(r, kDriveNumberField, number);
            SetI16(r, kModeField, mode);
            char prefix[4] = {static_cast<char>('A' + number - 1), ':', '\\', 0};
            std::memcpy(r + kPrefixField, prefix, 4);
            // A drive implies its mode, so it replaces whatever SetRequestMode chose before.
            flags |= kModeSet | kDriveSet | kDriveCheckPending;
            break;
        }
        case 32:
            ReportUnreachableHintCode(5724);
            return kRequestBadSetting;
        case 64:
            ReportUnreachableHintCode(5772);
            return kRequestBadSetting;
        case 512:
            ReportUnreachableHintCode(6050);
            return kRequestBadSetting;
        case 1024:
            ReportUnreachableHintCode(6064);
            return kRequestBadSetting;
        default:
            ReportUnreachableHintCode(6080);
            return kRequestBadSetting;
    }
    // The flags are written for refused modes and drives too; the code is then stored and
    // returned.
    SetFlags(r, flags);
    return StoreFailure(r, code);
}

int32_t SetRequestName(int16_t index, const char* name) {
    return SetRequest(index, kSetRequestName, reinterpret_cast<intptr_t>(name));
}
int32_t SetRequestBuffer(int16_t index, void* buffer) {
    return SetRequest(index, kSetRequestBuffer, reinterpret_cast<intptr_t>(buffer));
}
int32_t SetRequestCount(int16_t index, int32_t count) {
    return SetRequest(index, kSetRequestCount, count);
}
int32_t SetRequestMode(int16_t index, int32_t mode) {
    return SetRequest(index, kSetRequestMode, mode);
}
int32_t SetRequestDrive(int16_t index, int32_t drive) {
    return SetRequest(index, kSetRequestDrive, drive);
}

int32_t GetRequestResult(int16_t index) {
    const uint8_t* r = TakenRecord(index);
    // An index that is not in use raises an error and answers 0, the same number as a real result
    // of 0.
    return r == nullptr ? 0 : I32(r, kResultField);
}

int32_t SendRequest(int16_t index, int32_t command) {
    uint8_t* r = TakenRecord(index);
    if (r == nullptr) return kRequestBadIndex;
    // Doubles as the in-use mark. It is stored before the command runs, so it names the last
    // command tried and not the last that succeeded.
    SetI16(r, kStateField, command);
    const uint16_t flags = Flags(r);
    const int16_t slot = I16(r, kSlotField);
    switch (command) {
        case kRequestOpen:
        case kRequestCreate:
            return OpenFile(r, index, command == kRequestCreate);
        case kRequestNothing:
            return 0;
        case kRequestRead: {
            // A read needs the name, the buffer and the count all set; one missing flag is enough
            // to refuse it.
            if ((flags & (kNameSet | kBufferSet | kCountSet)) !=
                (kNameSet | kBufferSet | kCountSet))
                return NotReady(r, index);
            // A missing file is only stored and returned, while NotReady also raises a hint error.
            if (slot < 0) return StoreFailure(r, kRequestNoFile);
            const int32_t count = I32(r, kCountField);
            void* buffer = LoadPointerFromWords(r + kBufferField);
            if (count < 0) return ReportRequestError(r, kRequestShortRead);
            // A count of 0 succeeds without touching the file.
            const int32_t got = count == 0 ? 0 : ReadGameFile(slot, count, buffer);
            if (got < 0) return ReportRequestError(r, kRequestIOError);
            // Fewer bytes than asked for is a failure: 60 of 100 gives the short-read code. The
            // bytes that did arrive are already in the buffer.
            if (got < count) return ReportRequestError(r, kRequestShortRead);
            return 0;
        }
        case kRequestSeek: {
            if ((flags & (kNameSet | kCountSet)) != (kNameSet | kCountSet))
                return NotReady(r, index);
            if (slot < 0) return StoreFailure(r, kRequestNoFile);
            // The count field serves as the position here, measured from the start of the file. A
            // read after a seek therefore needs its own count set again.
            const int32_t position = SeekGameFile(I32(r, kCountField), slot, 0);
            // Stored before the test, so a failed seek leaves its negative answer as the result.
            SetI32(r, kResultField, position);
            if (position < 0) return ReportRequestError(r, kRequestIOError);
            return 0;
        }
        case kRequestClose:
            if (slot < 0) return StoreFailure(r, kRequestNoFile);
            if (CloseGameFile(slot) < 0) return ReportRequestError(r, kRequestIOError);
            // Cleared only after a successful close; after a failed one the request still holds
            // the slot.
            SetI16(r, kSlotField, -1);
            return 0;
        case kRequestTell: {
            if (slot < 0) return StoreFailure(r, kRequestNoFile);
            // Moving by 0 from the current position leaves the file where it is and answers that
            // position.
            const int32_t position = SeekGameFile(0, slot, 1);
            SetI32(r, kResultField, position);
            if (position < 0) return ReportRequestError(r, kRequestIOError);
            return 0;
        }
        case kRequestDriveStatus: {
            if ((flags & kModeSet) == 0) return NotReady(r, index);
            const int16_t mode = I16(r, kModeField);
            int32_t drives = 0;
            // Bits 0 and 1 of the map are the floppies and bits 2 to 5 the hard disks. With the
            // map at 1 the floppy mode counts 1 drive and the hard disk mode 0.
            const uint32_t map = mode == kFloppyMode ? (kDriveMap & 3) : ((kDriveMap >> 2) & 15);
            for (uint32_t m = map; m != 0; m >>= 1) drives += static_cast<int32_t>(m & 1);
            SetI32(r, kResultField, drives);
            return 0;
        }
        default:
            break;
    }
    struct Stop {
        int32_t command, number;
    };
    static constexpr Stop kStops[] = {{5, 4466},  {6, 4480},  {8, 4742},  {12, 5074}, {20, 5088},
                                      {21, 5124}, {23, 5270}, {24, 5294}, {25, 5318}, {26, 5330}};
    // Stands for commands that are not in the list.
    int32_t number = 5330;
    for (const Stop& s : kStops) {
        if (s.command == command) number = s.number;
    }
    ReportUnreachableHintCode(number);
    return StoreFailure(r, kRequestBadSetting);
}

int32_t OpenRequest(int16_t index) {
    return SendRequest(index, kRequestOpen);
}
int32_t ReadRequest(int16_t index) {
    return SendRequest(index, kRequestRead);
}
int32_t SeekRequest(int16_t index) {
    return SendRequest(index, kRequestSeek);
}
int32_t CloseRequest(int16_t index) {
    return SendRequest(index, kRequestClose);
}
int32_t TellRequest(int16_t index) {
    return SendRequest(index, kRequestTell);
}
int32_t DriveStatus(int16_t index) {
    return SendRequest(index, kRequestDriveStatus);
}

int16_t CountFloppyDrives(int32_t tag) {
    // Borrows a request of its own for the query and returns it before leaving, so the caller's
    // numbering is undisturbed.
    const int16_t request = AllocRequest();
    if (request < 0) {
        TAG009410(tag, 91);
        return 1;
    }
    SetRequestMode(request, kFloppyMode);
    // One drive is the answer whenever the query cannot be made.
    int16_t count = 1;
    if (DriveStatus(request) != 0) {
        TAG009410(tag, 92);
    } else {
        const int32_t drives = GetRequestResult(request);
        // No more than two are reported, as only two floppy codes are accepted by SetRequest.
        count = static_cast<int16_t>(drives > 2 ? 2 : drives);
    }
    FreeRequest(request);
    return count;
}

void SetHintFileName(int32_t tag, int16_t request, const char* name, int32_t drive) {
    // The request then stays without a name, and a later open answers that it is not ready.
    if (name == nullptr || name[0] == '\0') return;
    if (drive == -1) {
        drive = kFloppyMode;
        // The name's first character picks the disk: 0 means the first drive, anything else the
        // second if there is one. The count takes another request while this one is in use; if
        // none is free it answers 1 and the first drive is used.
        if (name[0] != '0' && CountFloppyDrives(tag) > 1) drive = kFloppyMode + 1;
    }
    SetRequestDrive(request, drive);
    // The leading drive character is not part of the file name: 1ABC.DAT is opened as ABC.DAT.
    SetRequestName(request, name + 1);
}

namespace {

enum LocateHintFileState : int32_t {
    kLocateHintFileStart = 0,
    kLocateHintFileTrying = 1,
};
// Lasts across calls, since a search that prompts returns in between and is entered again from the
// top.
int32_t locateState = kLocateHintFileStart;
int16_t locateDrives = 1;

}  // namespace

void LocateHintFile(const FrameWord* args) {
    const int32_t tag = static_cast<int32_t>(args[0]);
    const char* name = reinterpret_cast<const char*>(args[1]);
    const FrameWord prompt = args[2];
    // Clearing the menu and counting the drives happen once per search; a retry after the prompt
    // skips them.
    if (locateState == kLocateHintFileStart) {
        ClearHintMenu();
        locateDrives = CountFloppyDrives(tag);
        locateState = kLocateHintFileTrying;
    }
    const int16_t request = AllocRequest();
    // The search insists on request 0, which it gets only when no other request is in use. Any
    // other number is given back and the search ends with answer 0.
    if (request != 0) {
        if (request > 0) FreeRequest(request);
        locateState = kLocateHintFileStart;
        TAG009410(tag, 90);
        ReturnInt(0);
        return;
    }
    // With a single drive the first floppy is used whatever the name's first character says;
    // otherwise -1 leaves the choice to that character.
    SetHintFileName(tag, request, name, locateDrives == 1 ? kFloppyMode : -1);
    const int32_t opened = OpenRequest(request);
    // The open only tests that the file is there, so it is closed again at once.
    if (opened == 0) CloseRequest(request);
    // Given back before any prompt, so the next try can take number 0 again.
    FreeRequest(request);
    if (opened == 0) {
        locateState = kLocateHintFileStart;
        ReturnInt(1);
        return;
    }
    if (prompt != 0) {
        // No answer is returned here and the state stays at trying, so the next entry goes
        // straight to another attempt at the open.
        CallRoutine2(kPromptHintDiskRoutine, tag, prompt);
        return;
    }
    locateState = kLocateHintFileStart;
    ReturnInt(0);
}

void ResetLocateHintFile() {
    // Needed when a search is abandoned during its prompt; otherwise the next one would start as a
    // retry, with the old drive count and without clearing the menu.
    locateState = kLocateHintFileStart;
}
