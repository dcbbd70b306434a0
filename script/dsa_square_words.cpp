#include "script/dsa_words.h"

// STUB: warns "Illegal subcode in EX_AMPERSAND"; the words on squares, clouds, missiles and
// movement are not built, so the stack is left as it was
void ExecuteSquareWord(int32_t) {
    DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
}
