#include "script/dsa_words.h"

// STUB: warns "Illegal subcode in EX_AMPERSAND"; the words on objects and monsters are not
// built, so the stack is left as it was
void ExecuteObjectWord(int32_t) {
    DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
}
