// The two codings of compressed graphics items: 12-bit LZW in block mode (the coding of the
// Unix compress utility without its three-byte header), followed by a run-length stage in
// which 0x90 is the escape byte.
#pragma once

#include <cstdint>

constexpr int kLzwClearCode = 256;
constexpr int kLzwFirstFreeCode = 257;
constexpr int kLzwTableSize = 4096;
constexpr int kLzwMinWidth = 9;
constexpr int kLzwMaxWidth = 12;
constexpr uint8_t kRunLengthEscape = 0x90;

// The run-length stage. A fresh state is made for every item.
struct RunLengthState {
    uint8_t previous = 0;
    bool escape = false;
};

// Feeds n bytes through the run-length stage into out[*outPos .. outLimit). Output that does
// not fit is dropped; returns false once the output is full.
bool RunLengthDecode(RunLengthState* state, const uint8_t* in, int32_t n, uint8_t* out,
                     int32_t* outPos, int32_t outLimit);

// The LZW code bytes of one item.
struct LzwSource {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
};

// Expands LZW codes then the run-length stage into out (at most outLimit bytes). Answers the
// bytes written, or -1 when the codes are corrupt (a code beyond the next free code, a first
// code that is not a literal); the output written until then stays. Nothing is written at or
// past out + outLimit; bytes between the answer and the limit may be overwritten.
int32_t ExpandLzwRunLength(const LzwSource& source, uint8_t* out, int32_t outLimit);
inline int32_t ExpandLzwRunLength(const uint8_t* in, int32_t inLength, uint8_t* out,
                                  int32_t outLimit) {
    LzwSource source;
    source.bytes = in;
    source.length = inLength;
    return ExpandLzwRunLength(source, out, outLimit);
}
// The LZW stage alone (no run-length decoding), straight into out: for checks against other
// implementations and for the decoder benchmark.
int32_t ExpandLzwOnly(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outLimit);
