// File slots and the folder search. Every file of the program is opened, read, written and
// closed through a slot number 1..6; -1 means no file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kFileSlotCount = 7;  // slots 0..6; 1..6 are handed out

struct FileSlot {
    FILE* file;
    int32_t scrambled;
    char* path;
};

int16_t OpenGameFile(const char* name, const char* mode);
int16_t CreateGameFile(const char* name, const char* mode, bool stopOnFailure);
int16_t CloseGameFile(int16_t slot);
void CloseAllFileSlots();
int32_t ReadGameFile(int16_t slot, int32_t length, void* buffer);
int32_t WriteGameFile(int16_t slot, int32_t length, void* buffer);
int32_t SeekGameFile(int32_t offset, int16_t slot, int origin);
char* GetsGameFile(char* buffer, int size, int16_t slot);
FILE* GetSlotFile(int16_t slot);
const char* GetSlotPath(int16_t slot);
FileSlot* GetFileSlot(int16_t slot);
void StartFileScrambling(int16_t slot, const uint8_t* key, int keyLength);
uint64_t GetSlotLastWriteTime(int16_t slot);
void DeleteGameFile(const char* name);
void DeleteFileInFirstFolder(const char* name);
void RenameGameFile(const char* oldName, const char* newName);
// Renames oldName over newName in the first search folder, replacing a file of that name in
// one step; false when nothing was renamed (both files are then as they were).
bool ReplaceGameFile(const char* oldName, const char* newName);
// Flushes the slot's stream and makes the file durable on the disk; false on failure.
bool SyncGameFile(int16_t slot);
// MD5 of the whole open file, in 1000-byte chunks; the first eight digest bytes as two 32-bit
// values (the first forced to 1 when 0); rewinds the file.
void ComputeFileDigest(int16_t slot, uint32_t* first, uint32_t* second);

// Search folders (program form, each ending where a name can be appended).
void SetDataFolder(const char* folder);  // also sets its copy; null clears both
void SetProgramFolder(const char* folder);
const char* DataFolder();
const char* ProgramFolder();

// The candidate paths of one file name, one per search folder in order (data folder, its
// copy, program folder); a folder that is not set, or an empty name, gives no candidate. A
// name that holds a '/' (a path of this machine: absolute, or relative to the current folder)
// is its own one candidate.
struct SearchPathSet {
    std::string candidate[3];
    bool present[3] = {false, false, false};
    std::string opened;  // the candidate that opened, when one did
    bool hasOpened = false;
};
void BuildSearchPaths(SearchPathSet* set, const char* name);
// The first candidate whose stream opens, or null; keeps the path that opened in the set.
FILE* OpenInSearchPaths(SearchPathSet* set, const char* name, const char* mode);

// Owners of long-lived slot numbers register a pointer to their slot variable, so that
// CloseAllFileSlots can set it back to -1 and nothing writes into a reused slot.
void RegisterSlotOwner(int16_t* slotVariable);
void RegisterSlotOwner32(int32_t* slotVariable);
