// The "NXBCODE" program-image loader.
#include "dump/overlay_loader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/file_slots.h"
#include "runtime/helpers.h"

namespace {

// Reads a big-endian program image and builds it in one zeroed block: data area first, then jump
// table, then code. LoadOverlayImage checks the header and section table, finds the three sections
// it needs, and fills and relocates the block from them. File and memory access goes through the
// context's function pointers, so these and an open slot must be set before loading. Seek, read
// and allocation errors end in LoaderError, which also releases the block, while inconsistent
// contents are reported through CheckFailed.
struct Section {
    uint16_t kind;
    uint32_t offset;
    uint32_t size;
};

// Always answers false, so that a caller can report and fail in one return statement. It may be
// called before the block exists, since ReleaseOverlayImage tests for null.
bool LoaderError(OverlayLoaderContext* context, uint32_t code) {
    char text[40];
    std::snprintf(text, sizeof text, "Loader Error\n0x%08x", static_cast<unsigned>(code));
    ShowMessageBox(text, "Error", MB_FLAG_OK);
    SystemError(kOverlayLoaderErrorCode, nullptr);
    ReleaseOverlayImage(context);
    return false;
}

// Meant for destinations whose size is already known to suffice. A length of 0 only seeks.
bool ReadAt(OverlayLoaderContext* c, uint32_t offset, uint32_t length, void* buffer) {
    if (!c->seek(c->slot, static_cast<int32_t>(offset))) return LoaderError(c, kOverlaySeekError);
    if (length > 0 && !c->read(c->slot, static_cast<int32_t>(length), buffer))
        return LoaderError(c, kOverlayReadError);
    return true;
}

// Reads a section whose size comes from the file. The buffer grows as the bytes arrive, so a
// damaged size costs no more memory than the file really holds.
bool ReadSection(OverlayLoaderContext* c, uint32_t offset, uint32_t size,
                 std::vector<uint8_t>* out) {
    constexpr uint32_t kPiece = 1u << 16;
    out->clear();
    if (!c->seek(c->slot, static_cast<int32_t>(offset))) return LoaderError(c, kOverlaySeekError);
    // A section of 150000 bytes arrives as 65536, 65536 and 18928. The vector may move when it
    // grows, so the destination is worked out afresh for each piece.
    for (uint32_t done = 0; done < size;) {
        uint32_t piece = size - done < kPiece ? size - done : kPiece;
        out->resize(done + piece);
        if (!c->read(c->slot, static_cast<int32_t>(piece), out->data() + done))
            return LoaderError(c, kOverlayReadError);
        done += piece;
    }
    return true;
}

// Callers do not count on this ending the program: where going on would be impossible, they follow
// it with their own return, break or continue.
void CheckFailed() {
    ReportUnreachableCode(kOverlayCheckFailedCode);
}

// Rounds an odd size up, 5 to 6, and leaves an even one alone, so that each area of the block
// starts at an even offset.
uint32_t Even(uint32_t n) {
    return n + (n & 1);
}

void* ProgramAllocate(uint32_t size) {
    return AllocOrDie(size);
}
void ProgramRelease(void* block) {
    FreeMemory(block);
}
bool ProgramSeek(int16_t slot, int32_t offset) {
    return SeekGameFile(offset, slot, SEEK_SET) >= 0;
}
bool ProgramRead(int16_t slot, int32_t length, void* buffer) {
    // A short read counts as a failure.
    return ReadGameFile(slot, length, buffer) == length;
}

}  // namespace

void UseProgramOverlayOperations(OverlayLoaderContext* context) {
    context->allocate = ProgramAllocate;
    context->release = ProgramRelease;
    context->seek = ProgramSeek;
    context->read = ProgramRead;
}

// Can be called repeatedly, because the pointer is cleared after the first release. The context's
// other results are left as they are.
void ReleaseOverlayImage(OverlayLoaderContext* context) {
    if (context->block != nullptr && context->release != nullptr) context->release(context->block);
    context->block = nullptr;
    context->blockSize = 0;
}

bool LoadOverlayImage(OverlayLoaderContext* c) {
    // Header and section table.
    uint8_t header[kOverlayHeaderSize];
    if (!ReadAt(c, 0, sizeof header, header)) return false;
    static const uint8_t kFixed[4] = {0, 2, 1, 0};
    if (header[0] != 0x61 || header[1] != 0x60 || std::memcmp(header + 4, kFixed, 4) != 0)
        CheckFailed();
    int count = ReadBE16(header + 18);
    // Tested before the count is used to size the table.
    if (count > kOverlayMaxSections) {
        CheckFailed();
        return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(count) * kOverlaySectionEntrySize);
    // There is no seek here: the table directly follows the header, where the last read stopped.
    if (!table.empty() && !c->read(c->slot, static_cast<int32_t>(table.size()), table.data()))
        return LoaderError(c, kOverlayReadError);
    // Header bytes from 4 on are weighted by their offset, and table bytes by weights that run
    // from 1 to 256 and start over, so byte 256 again has weight 1. The low 16 bits must equal the
    // header word at offset 2, which is itself left out.
    uint32_t sum = 0;
    for (int i = 4; i < kOverlayHeaderSize; ++i) sum += header[i] * static_cast<uint32_t>(i);
    for (size_t j = 0; j < table.size(); ++j)
        sum += table[j] * static_cast<uint32_t>((j % 256) + 1);
    if ((sum & 0xFFFF) != ReadBE16(header + 2)) CheckFailed();

    const Section* jump = nullptr;
    const Section* data = nullptr;
    const Section* code = nullptr;
    // Sized in full beforehand, since the three pointers above refer to its elements and a later
    // reallocation would leave them dangling.
    std::vector<Section> sections(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + kOverlaySectionEntrySize * i;
        sections[i] = {ReadBE16(e), ReadBE32(e + 4), ReadBE32(e + 8)};
        if (ReadBE16(e + 2) != 1) CheckFailed();
        // Selects which of the three pointers this section fills. Other kinds are ignored, and a
        // second section of the same kind is reported.
        const Section** slot = sections[i].kind == kOverlayJumpTableKind ? &jump
                               : sections[i].kind == kOverlayDataKind    ? &data
                               : sections[i].kind == kOverlayCodeKind    ? &code
                                                                         : nullptr;
        if (slot == nullptr) continue;
        if (*slot != nullptr) CheckFailed();
        *slot = &sections[i];
    }
    if (jump == nullptr || data == nullptr || code == nullptr) {
        CheckFailed();
        return false;
    }

    // The descriptor and the block.
    if (jump->size < kOverlayDescriptorSize) {
        CheckFailed();
        return false;
    }
    std::vector<uint8_t> jumpSection;
    if (!ReadSection(c, jump->offset, jump->size, &jumpSection)) return false;
    const uint8_t* descriptor = jumpSection.data();
    uint32_t jumpArea = ReadBE32(descriptor);
    uint32_t dataArea = ReadBE32(descriptor + 4);
    uint32_t jumpOffset = ReadBE32(descriptor + 12);
    uint32_t entry = ReadBE32(descriptor + 16);
    uint32_t codeSize = ReadBE32(descriptor + 20);
    // Added in 64 bits so that large sizes cannot wrap past the limit test. The 12 spare bytes
    // cover the rounding of the two areas: with a data area of 101 and a jump area of 51, the jump
    // table starts at 102 and the code at 154.
    uint64_t total = static_cast<uint64_t>(jumpArea) + dataArea + codeSize + 12;
    if (total > 0x7FFFFFFF || code->size > codeSize) {
        CheckFailed();
        return false;
    }
    c->block = static_cast<uint8_t*>(c->allocate(static_cast<uint32_t>(total)));
    if (c->block == nullptr) return LoaderError(c, kOverlayAllocateError);
    c->blockSize = static_cast<uint32_t>(total);
    // The data decoder steps over runs of zeros without writing them, so the block must start out
    // cleared.
    std::memset(c->block, 0, c->blockSize);
    const uint32_t f = Even(dataArea);
    const uint32_t b = f + Even(jumpArea);

    // The jump table.
    uint16_t words = 0;
    // The word at offset 34 holds the expected sum and is left out of it.
    for (uint32_t i = 0; i + 1 < jump->size; i += 2)
        if (i != 34) words = static_cast<uint16_t>(words + ReadBE16(descriptor + i));
    if (words != ReadBE16(descriptor + 34)) CheckFailed();
    uint32_t jumps = (jump->size - kOverlayDescriptorSize) / 4;
    for (uint32_t k = 0; k < jumps; ++k) {
        // Computed in 64 bits, so a huge jumpOffset fails the bounds test instead of wrapping into
        // the block.
        uint64_t at = static_cast<uint64_t>(f) + jumpOffset + kOverlayJumpEntrySize * k;
        if (at + kOverlayJumpEntrySize > f + static_cast<uint64_t>(jumpArea)) {
            CheckFailed();
            break;
        }
        uint8_t* e = c->block + at;
        e[2] = 0x4E;
        e[3] = 0xF9;
        // The target is the start of the code plus the offset from the file, counted from the
        // start of the block and not as a machine address.
        WriteBE32(e + 4, b + ReadBE32(descriptor + kOverlayDescriptorSize + 4 * k));
    }

    // The data area and its relocations.
    if (data->size < 10) {
        CheckFailed();
        ReleaseOverlayImage(c);
        return false;
    }
    std::vector<uint8_t> dataSection;
    if (!ReadSection(c, data->offset, data->size, &dataSection)) return false;
    uint16_t byteSum = 0;
    for (uint8_t v : dataSection) byteSum = static_cast<uint16_t>(byteSum + v);
    if (byteSum != ReadBE16(descriptor + 38)) CheckFailed();
    // The section opens with 10 bytes that include the length of the coded data at offset 2 and of
    // the relocation list at offset 6. The two parts follow in that order.
    uint32_t coded = ReadBE32(dataSection.data() + 2);
    uint32_t relocations = ReadBE32(dataSection.data() + 6);
    if (10 + static_cast<uint64_t>(coded) + relocations > data->size) {
        CheckFailed();
        ReleaseOverlayImage(c);
        return false;
    }
    const uint8_t* in = dataSection.data() + 10;
    uint32_t out = 0;
    bool overflow = false;
    // Words are copied as they are, but a zero word is followed by a count of further zero bytes.
    // 0x1234, 0x0000, 0x0006, 0x5678 puts 0x1234 at 0, zeros from 2 to 9 and 0x5678 at 10.
    for (uint32_t i = 0; i + 1 < coded && !overflow; i += 2) {
        uint16_t w = ReadBE16(in + i);
        if (out + 2 > dataArea) {
            overflow = true;
            break;
        }
        WriteBE16(c->block + out, w);
        out += 2;
        // A zero word at the very end has no count after it and stands alone.
        if (w == 0 && i + 3 < coded) {
            i += 2;
            uint32_t zeros = ReadBE16(in + i);
            if (out + zeros > dataArea) {
                overflow = true;
                break;
            }
            out += zeros;  // the block is zeroed already
        }
    }
    if (overflow) CheckFailed();
    const uint8_t* list = in + coded;
    for (uint32_t r = 0; r + 1 < relocations; r += 2) {
        // The displacement is signed and counted from the end of the data area, so negative values
        // reach back into the data: with f = 102, -4 patches the four bytes at 98.
        int64_t at = static_cast<int64_t>(f) + static_cast<int16_t>(ReadBE16(list + r));
        if (at < 0 || at + 4 > c->blockSize) {
            CheckFailed();
            continue;
        }
        WriteBE32(c->block + at, f + ReadBE32(c->block + at));
    }

    // The code.
    if (!ReadAt(c, code->offset, code->size, c->block + b)) return false;
    // These are offsets into the block, set only once all three parts are in place.
    c->dataBase = f;
    c->jumpTableBase = f + jumpOffset + 2;
    c->entryValue = entry;
    return true;
}

void RunOverlayLoader() {
    OverlayLoaderContext context;
    UseProgramOverlayOperations(&context);
    context.slot = OpenGameFile(kOverlayFileName, "rb");
    if (context.slot < 0) {
        SystemError(0, "Cannot open file NXBCODE");
        return;
    }
    bool loaded = LoadOverlayImage(&context);
    CloseGameFile(context.slot);
    // No release is needed here, since a failed load leaves no block behind.
    if (!loaded) return;
    void* stack = AllocOrDie(static_cast<size_t>(context.entryValue) + 4);
    FreeMemory(stack);
    ReleaseOverlayImage(&context);
    ReportUnreachableCode(kOverlayCheckFailedCode);
}
