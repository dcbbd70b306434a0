// The hint program's file requests: a table of request records (kept in a block of the hint
// program's heap) that are given a drive, a file name, a buffer and a byte count and are then
// sent commands. Each request rides on one file slot; failures are 32-bit error codes
// (0x1060001-0x10600FF) stored in the request and returned.
#pragma once

#include <cstdint>

#include "runtime/routines.h"

constexpr int kHintRequestCount = 10;
constexpr int32_t kIOBufferBytes = 1024;

// Error codes.
constexpr int32_t kRequestNotReady = 0x1060005;
constexpr int32_t kRequestShortRead = 0x1060007;
constexpr int32_t kRequestBadSetting = 0x106000B;
constexpr int32_t kRequestBadIndex = 0x106000E;
constexpr int32_t kRequestNoFile = 0x106000F;
constexpr int32_t kRequestNoMemory = 0x1060010;
constexpr int32_t kRequestIOError = 0x10600FF;

// Settings and commands.
enum RequestSetting : int32_t {
    kSetRequestError = 1,
    kSetRequestName = 2,
    kSetRequestSetting4 = 4,
    kSetRequestBuffer = 8,
    kSetRequestCount = 16,
    kSetRequestMode = 128,
    kSetRequestDrive = 256,
};
enum RequestCommand : int32_t {
    kRequestOpen = 2,
    kRequestCreate = 3,
    kRequestNothing = 4,
    kRequestRead = 7,
    kRequestSeek = 9,
    kRequestClose = 10,
    kRequestTell = 11,
    kRequestDriveStatus = 22,
};
constexpr int16_t kFloppyMode = 32;
constexpr int16_t kHardDiskMode = 64;

// What a request record holds, as the tests and the readers see it.
struct RequestView {
    int16_t index, slot, state;
    uint16_t flags;
    int16_t driveNumber;
    char drivePrefix[4];
    int32_t result, error;
    const char* message;  // the 60-byte message area
    const char* name;
    void* buffer;
    int32_t count;
    int16_t mode, driveCode;
};

void InitIORequests(int16_t count);
void FreeIORequests();
// The first free request, now taken; -1 when none.
int16_t AllocRequest();
// False (and the fatal error raised) for an index out of range or a free request.
bool GetRequest(int16_t index, RequestView* view);
void FreeRequest(int16_t index);
int32_t SetRequest(int16_t index, int32_t what, intptr_t value);
int32_t SetRequestName(int16_t index, const char* name);
int32_t SetRequestBuffer(int16_t index, void* buffer);
int32_t SetRequestCount(int16_t index, int32_t count);
int32_t SetRequestMode(int16_t index, int32_t mode);
int32_t SetRequestDrive(int16_t index, int32_t drive);
int32_t GetRequestResult(int16_t index);
int32_t SendRequest(int16_t index, int32_t command);
int32_t OpenRequest(int16_t index);
int32_t ReadRequest(int16_t index);
int32_t SeekRequest(int16_t index);
int32_t CloseRequest(int16_t index);
int32_t TellRequest(int16_t index);
int32_t DriveStatus(int16_t index);
// The file slot of an open request (-1 when none).
int16_t RequestSlot(int16_t index);

// File names with a drive digit ('0' drive A).
int16_t CountFloppyDrives(int32_t tag);
void SetHintFileName(int32_t tag, int16_t request, const char* name, int32_t drive);
// Routine 35 (tag, name, prompt text object or null): answers 1 when the file opens.
void LocateHintFile(const FrameWord* args);
void ResetLocateHintFile();
