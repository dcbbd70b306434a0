// The "&" words of the DSA engine: the word format and dispatch, the words on the run's own
// data, the timed MESSAGE word, the deferred "%" words and their re-run.
#pragma once

#include <cstdint>

#include "script/dsa_engine.h"

// Runs the "&" word at the running action's word pointer (next state, subcode, the word).
void EX_AMPERSAND(RunningAction* action);
// Runs the word of a subcode as an "&" word of the current running action.
void RunAmpersandWord(int32_t subcode);
// The trace text of an "&" word ("" for subcodes that are no words).
const char* AmpersandTraceText(int32_t subcode);

// The words on objects and monsters, on champions, the party, texts, sound and the display, and
// on squares, clouds, missiles and movement, by subcode.
void ExecuteObjectWord(int32_t subcode);
void ExecuteChampionWord(int32_t subcode);
void ExecuteSquareWord(int32_t subcode);

// The deferred words: their table and the deferral and re-run.
struct DeferredWord {
    int32_t subcode;
    int32_t immediate;
    int32_t locals;
    int32_t stackValues;
    int32_t parameters;
    const char* trace;
};
// The entry of a deferred subcode, or null.
const DeferredWord* FindDeferredWord(int32_t subcode);
void DeferDSAWord(const DeferredWord& word);
void RerunDeferredWord();
void DSAMessageWord();
// Forgets the deferral location (program start).
void ResetDSADeferral();
