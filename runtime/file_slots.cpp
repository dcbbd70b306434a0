// The file slots and the folder search.
#include "runtime/file_slots.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "runtime/record_log.h"
#include "runtime/scrambler.h"

namespace {

// The search for a free slot starts here, so slot 0 stays empty and at most six files are open at
// once. OpenSlot accepts the number 0, but finds no file there.
constexpr int kFirstHandedOutSlot = 1;
constexpr int kTooManyFilesOpen = 141;

// The search folders: null (not set) or a folder text to which a name is appended directly.
struct SearchFolder {
    // Tells a folder that was never given from one given as an empty text. The first yields no
    // candidate path, the second yields the bare file name.
    bool set = false;
    std::string text;
};

constexpr int kMaxSlotOwners = 32;

// The owner arrays hold the addresses of variables that live elsewhere. Closing a slot writes
// through these pointers, so each registered variable must outlive its use here.
struct SlotTable {
    FileSlot slots[kFileSlotCount] = {};
    SearchFolder folders[3];  // data folder, its copy, program folder
    int16_t* owners16[kMaxSlotOwners] = {};
    int32_t* owners32[kMaxSlotOwners] = {};
    int owner16Count = 0;
    int owner32Count = 0;
};

// The table is made on first use and never destroyed, so that other global objects may
// close their files from their own exit clean-ups in any order; the exit object below
// closes what is still open. The record log and the playback reader keep their slot numbers
// from one game to the next, so they are owners from the start.
SlotTable& Table() {
    static SlotTable* table = [] {
        auto* t = new SlotTable;
        // The owners are filled in directly because RegisterSlotOwner would enter Table() again
        // while its static is still being initialised, which C++ leaves undefined.
        t->owners16[t->owner16Count++] = &GlobalRecordLog.slot;
        t->owners16[t->owner16Count++] = &GlobalPlayback.slot;
        return t;
    }();
    return *table;
}

// Needs an open slot, as fclose must not get null. The path may be null, as it is for created
// files. The owner variables are not touched, so a caller that closes a file during the game must
// reset them itself.
void ReleaseSlot(FileSlot* s) {
    std::fclose(s->file);
    s->file = nullptr;
    FreeAndClear(s->path);
    s->scrambled = 0;
}

// Closes streams and frees paths only. It does not write to the owner variables, which may belong
// to objects already destroyed at exit.
struct SlotTableExit {
    ~SlotTableExit() {
        for (int i = kFileSlotCount - 1; i >= 0; --i) {
            FileSlot* s = &Table().slots[i];
            if (s->file != nullptr) ReleaseSlot(s);
        }
    }
} slotTableExit;

// The common gate for slot numbers: -1, a number out of range and a slot without a file all give
// null, so callers need a single check.
FileSlot* OpenSlot(int16_t slot) {
    if (slot < 0 || slot >= kFileSlotCount) return nullptr;
    FileSlot* s = &Table().slots[slot];
    return s->file != nullptr ? s : nullptr;
}

// Only finds a slot and does not reserve it. The slot counts as taken once its file pointer is
// set, so a failed open has nothing to undo, but no other file may be opened in between.
int FirstFreeSlot() {
    for (int i = kFirstHandedOutSlot; i < kFileSlotCount; ++i) {
        if (Table().slots[i].file == nullptr) return i;
    }
    return -1;
}

// The copy includes the terminator and belongs to the slot; ReleaseSlot frees it.
char* CopyPath(const std::string& text) {
    char* copy = static_cast<char*>(AllocOrDie(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

FILE* OpenProgramPath(const std::string& programPath, const char* mode) {
    if (programPath.empty()) return nullptr;
    return PlatformOpenFile(programPath, mode);
}

// Owners that keep this slot number forget it, so that nothing is later written into a
// file that reuses the number.
void ForgetSlotInOwners(int16_t slot) {
    SlotTable& t = Table();
    for (int i = 0; i < t.owner16Count; ++i) {
        // The search goes on after a match, because several variables may hold the same number,
        // and all of them must be reset.
        if (*t.owners16[i] == slot) *t.owners16[i] = -1;
    }
    for (int i = 0; i < t.owner32Count; ++i) {
        if (*t.owners32[i] == slot) *t.owners32[i] = -1;
    }
}

// The pointer leads into the table's own string, so it holds only until that folder is set again.
const char* FolderText(int index) {
    const SearchFolder& f = Table().folders[index];
    return f.set ? f.text.c_str() : nullptr;
}

}  // namespace

// Entries 0 and 1 are written together and so hold the same text. Code that takes only the first
// candidate therefore works in the data folder whenever one is set.
void SetDataFolder(const char* folder) {
    SearchFolder* f = Table().folders;
    for (int i = 0; i < 2; ++i) {
        f[i].set = folder != nullptr;
        f[i].text = folder != nullptr ? folder : "";
    }
}

void SetProgramFolder(const char* folder) {
    SearchFolder& f = Table().folders[2];
    f.set = folder != nullptr;
    f.text = folder != nullptr ? folder : "";
}

const char* DataFolder() {
    return FolderText(0);
}
const char* ProgramFolder() {
    return FolderText(2);
}

// Rewrites all three candidates but leaves opened and hasOpened as they were; OpenInSearchPaths
// resets those itself.
void BuildSearchPaths(SearchPathSet* set, const char* name) {
    if (set == nullptr) return;
    const bool haveName = name != nullptr && name[0] != '\0';
    // A name written with '/' is a path of this machine (from the command line): absolute, or
    // relative to the current folder. It names its file itself and is not looked up in the
    // search folders.
    if (haveName && std::strchr(name, '/') != nullptr) {
        for (int i = 0; i < 3; ++i) {
            set->present[i] = i == 0;
            set->candidate[i] = i == 0 ? std::string(name) : std::string();
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const SearchFolder& f = Table().folders[i];
        // With the folders "data/", "data/" and "prog/", the name "a.txt" gives "data/a.txt",
        // "data/a.txt" and "prog/a.txt".
        set->present[i] = haveName && f.set;
        set->candidate[i] = set->present[i] ? f.text + name : std::string();
    }
}

FILE* OpenInSearchPaths(SearchPathSet* set, const char* name, const char* mode) {
    if (set == nullptr || mode == nullptr) return nullptr;
    BuildSearchPaths(set, name);
    // Cleared before the attempts, so that a set used a second time does not report the path of an
    // earlier success.
    set->hasOpened = false;
    set->opened.clear();
    for (int i = 0; i < 3; ++i) {
        if (!set->present[i]) continue;
        FILE* file = OpenProgramPath(set->candidate[i], mode);
        if (file != nullptr) {
            set->opened = set->candidate[i];
            set->hasOpened = true;
            return file;
        }
    }
    return nullptr;
}

// A full table is reported through SystemError before any file is touched, while a file that
// cannot be opened just gives -1. The path that opened is kept for GetSlotPath and
// GetSlotLastWriteTime.
int16_t OpenGameFile(const char* name, const char* mode) {
    int slot = FirstFreeSlot();
    if (slot < 0) {
        SystemError(kTooManyFilesOpen, nullptr);
        return -1;
    }
    SearchPathSet set;
    FILE* file = OpenInSearchPaths(&set, name, mode);
    if (file == nullptr) return -1;
    if (TimerTrace) {
        FILE* trace = TraceFile();
        if (trace != nullptr) std::fprintf(trace, "Opened %s\n", set.opened.c_str());
    }
    FileSlot* s = &Table().slots[slot];
    s->file = file;
    s->path = CopyPath(set.opened);
    s->scrambled = 0;
    return static_cast<int16_t>(slot);
}

// Unlike OpenGameFile, this does not go on to the next folder when the first one fails, so a new
// file cannot end up in a later folder unnoticed.
int16_t CreateGameFile(const char* name, const char* mode, bool stopOnFailure) {
    int slot = FirstFreeSlot();
    if (slot < 0) {
        SystemError(kTooManyFilesOpen, nullptr);
        return -1;
    }
    SearchPathSet set;
    BuildSearchPaths(&set, name);
    FILE* file = nullptr;
    if (mode != nullptr) {
        for (int i = 0; i < 3; ++i) {
            if (!set.present[i]) continue;
            file = OpenProgramPath(set.candidate[i], mode);
            break;  // only the first candidate that is set is tried
        }
    }
    if (file == nullptr) {
        if (stopOnFailure) {
            char text[600];
            // snprintf cuts the text to the buffer, so a long name is shortened rather than
            // overrunning it.
            std::snprintf(text, sizeof text, "Cannot create %s", name != nullptr ? name : "");
            SystemError(0, text);
        }
        return -1;
    }
    FileSlot* s = &Table().slots[slot];
    s->file = file;
    // No path is kept for a created file, so GetSlotPath answers null and GetSlotLastWriteTime
    // answers 0 for this slot.
    s->path = nullptr;
    s->scrambled = 0;
    return static_cast<int16_t>(slot);
}

int16_t CloseGameFile(int16_t slot) {
    FileSlot* s = OpenSlot(slot);
    if (s == nullptr) return -1;
    ReleaseSlot(s);
    // The slot number came by value, so it still holds here even if the caller's own variable is a
    // registered owner and is set to -1 by this call.
    ForgetSlotInOwners(slot);
    return 0;
}

void CloseAllFileSlots() {
    for (int i = 0; i < kFileSlotCount; ++i) {
        FileSlot* s = &Table().slots[i];
        if (s->file != nullptr) ReleaseSlot(s);
    }
    SlotTable& t = Table();
    // Every slot is closed by now, so the owners are reset without comparing their numbers.
    for (int i = 0; i < t.owner16Count; ++i) *t.owners16[i] = -1;
    for (int i = 0; i < t.owner32Count; ++i) *t.owners32[i] = -1;
}

// Answers -1 for a slot that is not open, 0 when nothing is asked for, and otherwise the bytes
// really read, which may be fewer than asked for at the end of the file.
int32_t ReadGameFile(int16_t slot, int32_t length, void* buffer) {
    FileSlot* s = OpenSlot(slot);
    if (s == nullptr) return -1;
    if (length <= 0 || buffer == nullptr) return 0;
    // Taken before the read, because the scrambling depends on where in the file the bytes start,
    // and fread moves that position.
    long position = std::ftell(s->file);
    size_t count = std::fread(buffer, 1, static_cast<size_t>(length), s->file);
    if (s->scrambled && position >= 0) {
        ScrambleBuffer(buffer, static_cast<int32_t>(count), position);
    }
    return static_cast<int32_t>(count);
}

// The buffer is not const because a scrambled slot changes it in place for the duration of the
// write.
int32_t WriteGameFile(int16_t slot, int32_t length, void* buffer) {
    FileSlot* s = OpenSlot(slot);
    if (s == nullptr) return -1;
    if (length <= 0 || buffer == nullptr) return 0;
    long position = std::ftell(s->file);
    const bool scramble = s->scrambled && position >= 0;
    if (scramble) ScrambleBuffer(buffer, length, position);
    size_t count = std::fwrite(buffer, 1, static_cast<size_t>(length), s->file);
    // The same call at the same position undoes the scrambling, so the caller gets its plain bytes
    // back. It covers the full length, even after a short write.
    if (scramble) ScrambleBuffer(buffer, length, position);
    return static_cast<int32_t>(count);
}

// Answers the new position from the start of the file, so an offset of 0 with origin 1 tells the
// current position and an offset of 0 with origin 2 the file's size.
int32_t SeekGameFile(int32_t offset, int16_t slot, int origin) {
    FileSlot* s = OpenSlot(slot);
    if (s == nullptr) return -1;
    int whence;
    switch (origin) {
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    if (std::fseek(s->file, offset, whence) != 0) return -1;
    long position = std::ftell(s->file);
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
}

// Reads the stream directly and does not undo scrambling as ReadGameFile does, so it is for plain
// text files.
char* GetsGameFile(char* buffer, int size, int16_t slot) {
    FileSlot* s = OpenSlot(slot);
    if (s == nullptr || buffer == nullptr || size < 1) return nullptr;
    if (std::fgets(buffer, size, s->file) == nullptr) return nullptr;
    // Lines written on the handheld end in "\r\n", which its text-mode reader turned into
    // "\n"; do the same so that every reader of text files sees one kind of line end.
    size_t n = std::strlen(buffer);
    // "ab\r\n" has length 4: index 2 becomes '\n' and index 3 the terminator, which leaves "ab\n".
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = '\0';
    }
    return buffer;
}

// The stream still belongs to the slot and must be closed through CloseGameFile. Reading it
// directly gives the bytes as stored, still scrambled if the slot is.
FILE* GetSlotFile(int16_t slot) {
    FileSlot* s = OpenSlot(slot);
    return s != nullptr ? s->file : nullptr;
}

const char* GetSlotPath(int16_t slot) {
    FileSlot* s = OpenSlot(slot);
    return s != nullptr ? s->path : nullptr;
}

FileSlot* GetFileSlot(int16_t slot) {
    return OpenSlot(slot);
}

// The table is built from the key even when the slot is not open. The slot itself keeps only a
// flag, not the key.
void StartFileScrambling(int16_t slot, const uint8_t* key, int keyLength) {
    BuildTwoStageScrambleTable(key, keyLength);
    FileSlot* s = OpenSlot(slot);
    if (s != nullptr) s->scrambled = 1;
}

uint64_t GetSlotLastWriteTime(int16_t slot) {
    FileSlot* s = OpenSlot(slot);
    if (s == nullptr || s->path == nullptr) return 0;
    return PlatformLastWriteTime(s->path);
}

// Acts on the first folder that is set and stops there, whether or not the file exists in it; a
// file of the same name in a later folder is left alone.
void DeleteGameFile(const char* name) {
    SearchPathSet set;
    BuildSearchPaths(&set, name);
    for (int i = 0; i < 3; ++i) {
        if (!set.present[i]) continue;
        PlatformDeleteFile(set.candidate[i]);
        return;
    }
}

void DeleteFileInFirstFolder(const char* name) {
    DeleteGameFile(name);
}

void RenameGameFile(const char* oldName, const char* newName) {
    SearchPathSet from;
    SearchPathSet to;
    BuildSearchPaths(&from, oldName);
    BuildSearchPaths(&to, newName);
    for (int i = 0; i < 3; ++i) {
        if (!from.present[i]) continue;
        // Both names must have a candidate at the same index. If only the program folder is set, a
        // plain old name is found at index 2, but a new name with '/' exists only at index 0, so
        // nothing is renamed.
        if (to.present[i]) PlatformRenameFile(from.candidate[i], to.candidate[i]);
        return;
    }
}

bool ReplaceGameFile(const char* oldName, const char* newName) {
    SearchPathSet from;
    SearchPathSet to;
    BuildSearchPaths(&from, oldName);
    BuildSearchPaths(&to, newName);
    for (int i = 0; i < 3; ++i) {
        if (!from.present[i]) continue;
        return to.present[i] && PlatformReplaceFile(from.candidate[i], to.candidate[i]);
    }
    return false;
}

bool SyncGameFile(int16_t slot) {
    FileSlot* s = OpenSlot(slot);
    return s != nullptr && PlatformSyncFile(s->file);
}

namespace {

template <typename T>
void AddOwner(T* variable, T** owners, int* count) {
    // Null and repeated registrations are ignored, so an owner may register each time it starts.
    if (variable == nullptr) return;
    for (int i = 0; i < *count; ++i) {
        if (owners[i] == variable) return;
    }
    // The 16-bit list starts with two owners from Table(), which leaves room for 30 more; the
    // 32-bit list starts empty.
    if (*count >= kMaxSlotOwners) {
        SystemError(0, "Too many file slot owners");
        return;
    }
    owners[(*count)++] = variable;
}

}  // namespace

// A registration cannot be taken back, so the variable must stay valid for the rest of the run.
void RegisterSlotOwner(int16_t* slotVariable) {
    AddOwner(slotVariable, Table().owners16, &Table().owner16Count);
}

void RegisterSlotOwner32(int32_t* slotVariable) {
    AddOwner(slotVariable, Table().owners32, &Table().owner32Count);
}
