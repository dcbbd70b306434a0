#include "tools/sample_config.h"

#include <fstream>

// The arrows of the play screen, in game-screen points (320 x 200, hexadecimal): the upper row
// at y 87 turns left (x F8), moves forward (x 114) and turns right (x 131); the lower row at
// y 9D slides left, moves back and slides right at the same x.
const char* const kSampleConfigText =
    "; config.txt of the sample data: keys for the six movement arrows.\n"
    ";\n"
    "; One setting a line; a line that starts with ';' is a comment. Keywords may be written\n"
    "; in any case; numbers are hexadecimal.\n"
    ";   KEY context character gamekey    a typed character gives a game key\n"
    ";   SCAN context scancode gamekey    a key's PC scan code gives a game key\n"
    ";   MSCAN context key x y L          a key (its Windows virtual-key code) taps the game\n"
    ";                                    screen at x, y with the left button (R: the right)\n"
    ";   DIRECTORY folder\\                the data folder, ending with a backslash\n"
    "; The context is 1 in the game, 2 in the utility and in name entry. The game screen is\n"
    "; 320 x 200 points (140 x C8); the six arrows are at its lower right.\n"
    ";\n"
    "; Arrow keys: up moves forward, down moves back, left and right turn.\n"
    "MSCAN 1 26 114 87 L\n"
    "MSCAN 1 28 114 9D L\n"
    "MSCAN 1 25 F8 87 L\n"
    "MSCAN 1 27 131 87 L\n"
    "; W moves forward, S back, A and D slide left and right, Q and E turn left and right.\n"
    "MSCAN 1 57 114 87 L\n"
    "MSCAN 1 53 114 9D L\n"
    "MSCAN 1 41 F8 9D L\n"
    "MSCAN 1 44 131 9D L\n"
    "MSCAN 1 51 F8 87 L\n"
    "MSCAN 1 45 131 87 L\n";

bool WriteSampleConfig(const std::string& folder) {
    std::ofstream file(folder + "/config.txt", std::ios::binary);
    file << kSampleConfigText;
    return static_cast<bool>(file.flush());
}
