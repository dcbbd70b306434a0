// Sound: the game's nibble-coded sounds of "graphics.dat" and the designer's 8-bit sounds of
// "QVFgraphics.dat" made into RIFF/WAVE images in memory, scaled by the volume setting, and
// handed to the platform's player one at a time.
#pragma once

#include <cstdint>

// The sound-off switch: set by the playback line "#NoSound", cleared by "#Sound"; while it is
// set no sound is made. 0 at start.
extern uint8_t SoundSilenced;

// The graphics items of the title sequences' entrance and door sounds.
constexpr int kEntranceSoundItem = 534;
constexpr int kDoorSoundItem = 535;

// The sound table of the game tables (graphics item 562, in d.Item562): 22 records of 8
// bytes; word 0 the graphics item of sound k (record k - 1), byte 3 its playback parameter.
constexpr int32_t kSoundTableOffset = 58;
constexpr int32_t kSoundTableEntries = 22;
constexpr int32_t kSoundTableRecordBytes = 8;

constexpr int32_t kWaveHeaderBytes = 58;
constexpr int32_t kGameSoundRate = 6000;
constexpr int32_t kExtraSoundRate = 11025;
// The "Sound" sections of the extra graphics file: a 44-byte WAVE header (sample count at 40)
// and the samples, all stored as running differences.
constexpr int32_t kExtraSoundSectionType = 2;
constexpr int32_t kExtraSoundHeaderBytes = 44;
constexpr int32_t kExtraSoundCountOffset = 40;
// The volume setting that plays nothing, and the attenuation of a sound that is not loud.
constexpr int32_t kVolumeSettingOff = 4;
constexpr int32_t kFarSoundDivisorFactor = 18;
// Flags of PlaySoundImage: asynchronous, image in memory.
constexpr int kPlaySoundFlags = 6;

// The last extra sound loaded.
struct ExtraSoundRecord {
    int32_t unused;       // -1
    int32_t sampleCount;  // -1 until a sound is loaded
    uint8_t* samples;     // AllocOrDie; replaced by every load
};
extern ExtraSoundRecord ExtraSound;

// The image the platform's player now holds (it owns it until it is replaced or stopped).
struct SoundPlayer {
    uint8_t* image;
    uint32_t imageBytes;
    uint8_t* secondBuffer;  // freed by StopAndFreeSound, never filled here
    int32_t value;          // the volume pair's second value (plus an extra sound's adjustment)
};
extern SoundPlayer GameSoundPlayer;

// A graphics-file sound (u16 big-endian sample count, then the nibble stream). A null sound
// stops and frees the one playing. Nothing while the volume setting is Off or the sound-off
// switch is set; otherwise scaled by the setting's divisor, 18 times that when loud is 0.
// The bytes must be an item got with GetGraphic(item | 0x8000); others are not played.
void PlayGameSound(const uint8_t* sound, int32_t ignored, int32_t loud);
// A copy of a sound item that a caller keeps in its own block of game memory (the title's
// entrance and door sounds): PlayGameSound reads no more than its `bytes`. The last
// kSoundCopyLimit copies are kept; ForgetSoundCopies drops them all (their block is released).
constexpr int kSoundCopyLimit = 4;
void NoteSoundCopy(const uint8_t* copy, int32_t bytes);
void ForgetSoundCopies();
// The scripts' numbered sound: n >= 0 the extra graphics file's "Sound" section n (divisor
// adjust, 1 for 0); -22..-1 the graphics-file sound of sound-table record -n - 1. Answers the
// sound-off switch when it kept an extra sound silent, n for any other n, else 0.
int32_t PlayNumberedSound(int32_t n, int32_t adjust, int32_t ignored);

// Decodes `count` samples of a nibble stream of `streamBytes` bytes into samples (unsigned
// 8-bit, 128 silence); samples the stream does not reach are silence.
void DecodeGameSound(const uint8_t* stream, int32_t streamBytes, int32_t count, uint8_t* samples);
// A WAVE image (kWaveHeaderBytes + count bytes, AllocOrDie) of a decoded game sound or of the
// extra-sound record, each sample passed through the volume table of the divisor unless the
// DIRECTX option is set. The extra form gives null while the record holds no sound.
uint8_t* MakeGameSoundWave(const uint8_t* stream, int32_t streamBytes, int32_t count,
                           int32_t divisor);
uint8_t* MakeExtraSoundWave(const ExtraSoundRecord& record, int32_t divisor);
// The 256-entry volume table of a divisor (rebuilt only when the divisor changes): sample u
// maps to 128 + round((u - 128) / divisor), halves away from zero, kept within 0..255.
const uint8_t* SoundVolumeTable(int32_t divisor);

// Reads "Sound" section n into the extra-sound record; 1, or 0 with "Sound too short" (every
// time) or "Cannot find Sound" (once per run).
int32_t LoadExtraSound(int32_t n);
// The second half of LoadExtraSound: undoes the differences of an unpacked section of `size`
// bytes (which it frees) and keeps its samples; 1, or 0 with "Sound too short".
int32_t InstallExtraSound(uint8_t* section, int32_t size);
// Starts an image of imageBytes bytes; only while the VBL multiplier is 1 (fast or replayed
// play is silent), else the image is freed.
void StartSoundImage(uint8_t* image, uint32_t imageBytes, int32_t value);
void SetPlayingSound(uint8_t* image, uint32_t imageBytes, int32_t value);
void StopAndFreeSound();
// Whether a sound is still playing: always 0.
int32_t PollSound();

void InitSoundRecord();
void FreeSoundRecord();
// Everything back to the start of a run (tests): no image held, no extra sound, no volume
// table, the once-per-run message not shown, the sound-off switch clear.
void ResetSound();
