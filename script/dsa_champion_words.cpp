#include "script/dsa_words.h"

// STUB: warns "Illegal subcode in EX_AMPERSAND"; the words on champions, the party, texts,
// sound and the display are not built, so the stack is left as it was
void ExecuteChampionWord(int32_t) {
    DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
}
