// Fuzzes the readers of untrusted configuration text: config.txt lines (read in the pieces
// the 500-byte line buffer gives), SmartDiscard lines and the command line.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/config.h"
#include "host/presentation.h"
#include "mechanics/smart_discard.h"
#include "platform/platform.h"
#include "runtime/file_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        PlatformStart(PlatformBackend::Headless);
        return true;
    }();
    (void)started;

    const std::string input(reinterpret_cast<const char*>(data), size);

    // config.txt: pieces of at most 499 characters, each ending after a line feed.
    constexpr size_t kPiece = 499;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = at;
        while (end < input.size() && end - at < kPiece) {
            if (input[end++] == '\n') break;
        }
        std::string piece = input.substr(at, end - at);
        at = end;
        ParseConfigLine(piece.c_str());
        for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ParseSmartDiscardLine(piece.c_str());
        int position = 0;
        int32_t value = 0;
        ReadNumberInRange(piece.c_str(), &position, &value, -5, 5);
        ReadHexToken(piece.c_str(), &position);
    }

    // The command line, as one text.
    ParseCommandLineText(input.c_str());

    ResetConfiguration();
    ResetPresentation();
    FreeSmartDiscardSettings();
    HeadlessReset();
    return 0;
}
