/*
 * Turns nibble-coded and 8-bit sounds into WAVE images in memory and plays them one at a time.
 * Both kinds take a similar path: find or load the sound, write a header and the samples into a
 * new block, scale them through the volume table and hand the block to the player. Ownership goes
 * with the block, which is either kept in GameSoundPlayer until it is replaced or stopped, or
 * freed at once. The last extra sound stays unscaled in its own record, and the volume table is
 * kept for the divisor last used.
 */
#include "render/sound.h"

#include <cstring>

#include "game/game_state.h"
#include "render/extra_graphics.h"
#include "render/graphic_cache.h"
#include "render/graphics_file.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/options.h"
#include "runtime/vbl.h"

uint8_t SoundSilenced = 0;
ExtraSoundRecord ExtraSound = {-1, -1, nullptr};
SoundPlayer GameSoundPlayer = {nullptr, 0, nullptr, 0};

namespace {

uint8_t volumeTable[256];
bool volumeTableBuilt = false;
int32_t volumeTableDivisor = 0;
bool extraSoundMissingShown = false;

// The run-count nibbles after a 0 nibble never make a count beyond this (a sound has at most
// 65535 samples, so a larger run is cut anyway).
constexpr uint32_t kRunCountCap = 0x10000;

// Reads the nibbles of a stream, high nibble of each byte first; -1 past its end.
struct NibbleReader {
    const uint8_t* bytes;
    int32_t length;
    int32_t position = 0;  // in nibbles
    int Next() {
        if (position / 2 >= length) return -1;
        uint8_t byte = bytes[position / 2];
        int value = (position % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        ++position;
        return value;
    }
};

void WriteWaveHeader(uint8_t* image, int32_t count, int32_t rate) {
    const uint32_t n = static_cast<uint32_t>(count);
    std::memcpy(image + 0, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 58 + n - 8 = n + 50.
    WriteLE32(image + 4, n + 50);
    std::memcpy(image + 8, "WAVEfmt ", 8);
    WriteLE32(image + 16, 18);
    WriteLE16(image + 20, 1);  // PCM
    WriteLE16(image + 22, 1);  // mono
    WriteLE32(image + 24, static_cast<uint32_t>(rate));
    WriteLE32(image + 28, static_cast<uint32_t>(rate));  // bytes per second
    WriteLE16(image + 32, 1);                            // block align
    WriteLE16(image + 34, 8);                            // bits per sample
    WriteLE16(image + 36, 0);                            // no extension bytes
    std::memcpy(image + 38, "fact", 4);
    WriteLE32(image + 42, 4);
    WriteLE32(image + 46, n);
    std::memcpy(image + 50, "data", 4);
    WriteLE32(image + 54, n);
}

// Passes the samples of an image through the volume table, unless DIRECTX keeps them.
void ScaleSamples(uint8_t* samples, int32_t count, int32_t divisor) {
    if (DirectXOption != 0) return;
    const uint8_t* table = SoundVolumeTable(divisor);
    for (int32_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
}

// Copies of sound items kept by callers in game memory, newest last.
struct SoundCopy {
    const uint8_t* bytes;
    int32_t length;
};
SoundCopy soundCopies[kSoundCopyLimit];
int32_t soundCopyCount = 0;

// How many bytes of a sound may be read, found by its address: an item of the working set
// (its size), a noted copy (its size), or one of the items that hold sounds (the sound
// table's and the title's) read outside the working set (its size); -1 for bytes that are
// none of these.
int32_t SoundItemBytes(const uint8_t* sound) {
    if (graphicsIndex.itemData != nullptr && graphicsIndex.expandedSizes != nullptr) {
        for (int32_t i = 0; i < graphicsIndex.itemCount; ++i)
            if (graphicsIndex.itemData[i] == sound) return graphicsIndex.expandedSizes[i];
    }
    for (int32_t c = soundCopyCount - 1; c >= 0; --c)
        if (soundCopies[c].bytes == sound) return soundCopies[c].length;
    // Noted copies can be found without the index, but the search below reads both arrays.
    if (graphicsIndex.itemData == nullptr || graphicsIndex.expandedSizes == nullptr) return -1;
    int32_t candidates[kSoundTableEntries + 2];
    int32_t n = 0;
    for (int32_t k = 0; k < kSoundTableEntries; ++k)
        candidates[n++] = ReadLE16(d.Item562 + kSoundTableOffset + kSoundTableRecordBytes * k);
    candidates[n++] = kEntranceSoundItem;
    candidates[n++] = kDoorSoundItem;
    for (int32_t c = 0; c < n; ++c) {
        const int32_t item = candidates[c];
        if (item < 0 || item >= graphicsIndex.itemCount) continue;
        if (graphicsIndex.itemData[item] != nullptr) continue;  // compared above
        if (GetGraphic(item | 0x8000) == sound) return graphicsIndex.expandedSizes[item];
    }
    return -1;
}

// The volume setting in use, or -1 when it plays nothing.
int32_t AudibleVolumeSetting() {
    if (VolumeIndex < 0 || VolumeIndex >= kVolumeSettingOff) return -1;
    if (SoundSilenced != 0) return -1;
    return VolumeIndex;
}

}  // namespace

void NoteSoundCopy(const uint8_t* copy, int32_t bytes) {
    if (copy == nullptr) return;
    for (int32_t c = 0; c < soundCopyCount; ++c) {
        // A known address keeps its place and gets the new length. Negative lengths become 0,
        // which makes PlayGameSound refuse the copy.
        if (soundCopies[c].bytes != copy) continue;
        soundCopies[c].length = bytes < 0 ? 0 : bytes;
        return;
    }
    if (soundCopyCount == kSoundCopyLimit) {
        for (int32_t c = 1; c < kSoundCopyLimit; ++c) soundCopies[c - 1] = soundCopies[c];
        --soundCopyCount;
    }
    soundCopies[soundCopyCount++] = SoundCopy{copy, bytes < 0 ? 0 : bytes};
}

// Call this when the memory of the copies is released; otherwise another block at the same address
// could be measured by an old length.
void ForgetSoundCopies() {
    soundCopyCount = 0;
}

// The answer points to one shared table, which the next call with another divisor overwrites.
const uint8_t* SoundVolumeTable(int32_t divisor) {
    if (divisor == 0) divisor = 1;
    if (volumeTableBuilt && volumeTableDivisor == divisor) return volumeTable;
    const int64_t b = divisor < 0 ? -static_cast<int64_t>(divisor) : divisor;
    for (int u = 0; u < 256; ++u) {
        const int64_t n = u - 128;
        const int64_t a = n < 0 ? -n : n;
        // Working on magnitudes rounds both sides alike: with divisor 2, sample 131 gives (6 + 2)
        // / 4 = 2 and becomes 130, while 125 becomes 126.
        int64_t r = (2 * a + b) / (2 * b);  // |n / divisor|, halves away from zero
        // A negative divisor mirrors the wave about 128; with -1, sample 0 would become 256, which
        // the upper bound cuts to 255.
        if ((n < 0) != (divisor < 0)) r = -r;
        int64_t value = 128 + r;
        if (value < 0) value = 0;
        if (value > 255) value = 255;
        volumeTable[u] = static_cast<uint8_t>(value);
    }
    volumeTableBuilt = true;
    volumeTableDivisor = divisor;
    return volumeTable;
}

// A nibble of 1..15 is a sample of 16 times its value; a 0 nibble opens a run that repeats the
// last sample, with its length in the nibbles that follow. The bytes 0x50 0x92 give one sample of
// 80, then a count of 1 * 8 + 2 = 10, plus 3, so 13 more of 80.
void DecodeGameSound(const uint8_t* stream, int32_t streamBytes, int32_t count, uint8_t* samples) {
    NibbleReader reader{stream, streamBytes < 0 ? 0 : streamBytes};
    int32_t written = 0;
    uint8_t previous = 128;
    while (written < count) {
        int v = reader.Next();
        if (v < 0) break;
        if (v != 0) {
            previous = static_cast<uint8_t>(16 * v);
            samples[written++] = previous;
            continue;
        }
        uint32_t run = 0;
        int part;
        do {
            part = reader.Next();
            if (part < 0) break;
            // Each count nibble brings three bits, most significant first, and its top bit says
            // that another follows. Capping inside the loop keeps the shift from overflowing.
            run = (run << 3) | static_cast<uint32_t>(part & 7);
            if (run > kRunCountCap) run = kRunCountCap;
        } while ((part & 8) != 0);
        // A count cut off by the end of the stream is dropped whole, and the remaining samples
        // become silence.
        if (part < 0) break;
        for (uint32_t i = 0; i < run + 3 && written < count; ++i) samples[written++] = previous;
    }
    if (written < count) std::memset(samples + written, 128, static_cast<size_t>(count - written));
}

uint8_t* MakeGameSoundWave(const uint8_t* stream, int32_t streamBytes, int32_t count,
                           int32_t divisor) {
    if (count < 0) count = 0;
    uint8_t* image =
        static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(count) + kWaveHeaderBytes));
    WriteWaveHeader(image, count, kGameSoundRate);
    DecodeGameSound(stream, streamBytes, count, image + kWaveHeaderBytes);
    ScaleSamples(image + kWaveHeaderBytes, count, divisor);
    return image;
}

uint8_t* MakeExtraSoundWave(const ExtraSoundRecord& record, int32_t divisor) {
    if (record.samples == nullptr || record.sampleCount < 0) return nullptr;
    const int32_t count = record.sampleCount;
    uint8_t* image =
        static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(count) + kWaveHeaderBytes));
    WriteWaveHeader(image, count, kExtraSoundRate);
    // Scaling works on this copy, so the record keeps its original samples and can be played again
    // with another divisor.
    std::memcpy(image + kWaveHeaderBytes, record.samples, static_cast<size_t>(count));
    ScaleSamples(image + kWaveHeaderBytes, count, divisor);
    return image;
}

void PlayGameSound(const uint8_t* sound, int32_t, int32_t loud) {
    // Tested before the volume, so a null sound stops the player even when the setting is Off.
    if (sound == nullptr) {
        StopAndFreeSound();
        return;
    }
    const int32_t setting = AudibleVolumeSetting();
    if (setting < 0) return;
    const int32_t itemBytes = SoundItemBytes(sound);
    // The first two bytes hold the sample count; a shorter or unknown item is not read and leaves
    // the current sound playing.
    if (itemBytes < 2) return;
    const int32_t count = ReadBE16(sound);
    int32_t divisor = VolumeTable[setting].divisor;
    // With a base divisor of 1, a far sample of 240 becomes 128 + 112 / 18, rounded to 134.
    if (loud == 0) divisor *= kFarSoundDivisorFactor;
    uint8_t* image = MakeGameSoundWave(sound + 2, itemBytes - 2, count, divisor);
    StartSoundImage(image, static_cast<uint32_t>(count + kWaveHeaderBytes),
                    VolumeTable[setting].level);
}

int32_t PlayNumberedSound(int32_t n, int32_t adjust, int32_t) {
    if (n >= 0) {
        // Loading comes before the silence tests, so the record is replaced, or a missing section
        // reported, even when nothing will be heard.
        if (LoadExtraSound(n) == 0) return 0;
        if (SoundSilenced != 0) return SoundSilenced;
        if (VolumeIndex < 0 || VolumeIndex >= kVolumeSettingOff) return 0;
        uint8_t* image = MakeExtraSoundWave(ExtraSound, adjust == 0 ? 1 : adjust);
        if (image == nullptr) return 0;
        // adjust serves twice: as the sample divisor above and as an addition to the level here.
        StartSoundImage(image, static_cast<uint32_t>(ExtraSound.sampleCount + kWaveHeaderBytes),
                        VolumeTable[VolumeIndex].level + adjust);
        return 0;
    }
    if (n >= -kSoundTableEntries) {
        // Sounds count down from -1: n = -3 uses record 2, at offset 58 + 16 = 74. Here adjust is
        // passed on as loud, so 0 asks for the far version.
        const uint8_t* record = d.Item562 + kSoundTableOffset + kSoundTableRecordBytes * (-n - 1);
        const uint8_t* sound = GetGraphic(ReadLE16(record) | 0x8000);
        // An item the file lacks plays nothing (a null sound would stop the one playing).
        if (sound != nullptr) PlayGameSound(sound, record[3], adjust);
        return 0;
    }
    return n;
}

int32_t LoadExtraSound(int32_t n) {
    int32_t size = 0;
    uint8_t* section =
        ReadExtraGraphicsSection(kExtraSoundSectionType, n, kExtraSoundHeaderBytes, &size, 0);
    if (section == nullptr || size < kExtraSoundHeaderBytes) {
        FreeMemory(section);
        if (!extraSoundMissingShown) {
            extraSoundMissingShown = true;
            ShowMessageBox("Cannot find Sound", "error", 1);
        }
        return 0;
    }
    return InstallExtraSound(section, size);
}

int32_t InstallExtraSound(uint8_t* section, int32_t size) {
    if (section == nullptr || size < kExtraSoundHeaderBytes) {
        FreeMemory(section);
        ShowMessageBox("Sound too short", "error", 1);
        return 0;
    }
    // Each byte is stored as its difference from the one before, modulo 256: 10, 5, 250 become 10,
    // 15, 9. The header is coded too, so the sample count can be read only after this loop.
    for (int32_t i = 1; i < size; ++i)
        section[i] = static_cast<uint8_t>(section[i] + section[i - 1]);
    const int32_t count = static_cast<int32_t>(ReadLE32(section + kExtraSoundCountOffset));
    if (count < 0 || count > size - kExtraSoundHeaderBytes) {
        FreeMemory(section);
        ShowMessageBox("Sound too short", "error", 1);
        return 0;
    }
    // The former sound is given up only now, so a section refused above leaves the record as it
    // was.
    FreeMemory(ExtraSound.samples);
    ExtraSound.samples = static_cast<uint8_t*>(AllocOrDie(static_cast<size_t>(count) + 1));
    std::memcpy(ExtraSound.samples, section + kExtraSoundHeaderBytes, static_cast<size_t>(count));
    ExtraSound.sampleCount = count;
    FreeMemory(section);
    return 1;
}

// Takes ownership of image, so callers must not use or free it afterwards.
void StartSoundImage(uint8_t* image, uint32_t imageBytes, int32_t value) {
    if (VBLMultiplier != 1) {
        FreeMemory(image);
        return;
    }
    SetPlayingSound(image, imageBytes, value);
}

void SetPlayingSound(uint8_t* image, uint32_t imageBytes, int32_t value) {
    SoundPlayer& p = GameSoundPlayer;
    // With nothing held, the image is kept even if the player refuses it; the next replacement or
    // stop frees it.
    if (p.image == nullptr) {
        p.image = image;
        p.imageBytes = imageBytes;
        p.value = value;
        PlaySoundImage(image, imageBytes, kPlaySoundFlags);  // its answer is not used
        return;
    }
    // After a refusal the held sound is stopped and freed and the new one tried once more; if that
    // fails too, the new image is freed and not stored. When the first try succeeds, the held
    // image is freed only after the new one has started.
    if (!PlaySoundImage(image, imageBytes, kPlaySoundFlags)) {
        StopSound();
        FreeAndClear(p.image);
        p.imageBytes = 0;
        if (!PlaySoundImage(image, imageBytes, kPlaySoundFlags)) {
            FreeMemory(image);
            return;
        }
    } else {
        FreeAndClear(p.image);
    }
    p.image = image;
    p.imageBytes = imageBytes;
    p.value = value;
}

void StopAndFreeSound() {
    SoundPlayer& p = GameSoundPlayer;
    FreeAndClear(p.secondBuffer);
    if (p.image != nullptr) {
        StopSound();
        FreeAndClear(p.image);
        p.imageBytes = 0;
    }
}

int32_t PollSound() {
    return 0;
}

// Overwrites the pointer without freeing it, so samples still held must be released with
// FreeSoundRecord first.
void InitSoundRecord() {
    ExtraSound = ExtraSoundRecord{-1, -1, nullptr};
}

void FreeSoundRecord() {
    FreeAndClear(ExtraSound.samples);
    ExtraSound.sampleCount = -1;
}

// What the player and the record hold is freed before both are overwritten; the other way round
// the pointers would be lost.
void ResetSound() {
    StopAndFreeSound();
    FreeSoundRecord();
    InitSoundRecord();
    GameSoundPlayer = SoundPlayer{nullptr, 0, nullptr, 0};
    volumeTableBuilt = false;
    volumeTableDivisor = 0;
    extraSoundMissingShown = false;
    SoundSilenced = 0;
    ForgetSoundCopies();
}

namespace {

// The player and the extra-sound record live for the whole run. At exit the platform's player
// is already shut down, so what is held is only freed (the platform copies what it plays).
struct SoundLifetime {
    SoundLifetime() { InitSoundRecord(); }
    ~SoundLifetime() {
        FreeAndClear(GameSoundPlayer.secondBuffer);
        FreeAndClear(GameSoundPlayer.image);
        FreeSoundRecord();
    }
} soundLifetime;

}  // namespace
