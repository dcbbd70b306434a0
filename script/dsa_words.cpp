/*
 * Decodes and runs the script words that share one opcode and are told apart by a seven-bit
 * subcode. RunAmpersandWord handles stack, arithmetic, variable, parameter and control words
 * itself and passes the rest to the object, champion and square handlers, which pop their own
 * operands. Words listed in kDeferredWords are not run at once: DeferDSAWord packs their operands
 * into a keyed record tied to a timer. Subcode 90 reads such a record from the parameter block,
 * restores operands, variables and parameters, and runs the immediate counterpart. All of this
 * works on the shared current context, action and parameter block.
 */
#include "script/dsa_words.h"

#include <cstdio>
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "mechanics/sensors.h"
#include "runtime/helpers.h"
#include "script/hooks.h"

namespace {

// An entry's position is its subcode, so the empty texts are placeholders that must stay; removing
// one would shift all later names.
const char* const kTraceTexts[128] = {
    "",
    "+ ",
    "ROLL ",
    "PICK ",
    "NEG ",
    "= ",
    "POKE ",
    "DROP ",
    "TYPE ",
    "DEL ",
    "ADD ",
    "DUP ",
    "1- ",
    "SWAP ",
    "1+ ",
    "OVER ",
    "-ROLL ",
    "ROT ",
    "-ROT ",
    "AND ",
    "SHIFT ",
    "COMP ",
    "OR ",
    "",
    "/ ",
    "% ",
    "SETNEWSTATE ",
    "< ",
    "2DROP ",
    "!=",
    "2PICK ",
    "RSHIFT ",
    "NOT ",
    "FalsePit ",
    "GeneratorDelay! ",
    "Overlay ",
    "DisableSaves ",
    "* ",
    "Fetch ",
    "Store ",
    "PARAM@ {",
    "PARAM! ",
    "MESSAGE ",
    "CAST ",
    "ECF@ ",
    "ECF! ",
    "CHPOSS ",
    "SAY ",
    "LOC2ABSCOORD ",
    "MASTERY ",
    "U< ",
    "GetCurse ",
    "SetCurse ",
    "GetCharges ",
    "SetCharges ",
    "GetBroken ",
    "SetBroken ",
    "Cell@ ",
    "Cell! ",
    "Global@ ",
    "Monster@ ",
    "THROW ",
    "TeleportParty ",
    "Monster! {",
    "Party@ ",
    "Char@ ",
    "Char! ",
    "RANDOM ",
    "CREATECLOUD",
    "SOUND ",
    "XOR ",
    "MONBLK ",
    "DESCRIBE ",
    "MOVE ",
    "GetPoisoned ",
    "SetPoisoned ",
    "COPY ",
    "MONPOSS ",
    "Palette ",
    "%DEL ",
    "%ADD ",
    "%CREATECLOUD ",
    "%CAST ",
    "%TELEPORTPARTY ",
    "%MONSTER! ",
    "%CHAR! ",
    "%MOVE ",
    "%COPY ",
    "%CELL! ",
    "%THROW ",
    "",
    "%DELAY ",
    "SETADJUSTSKILLSPARAMETERS! ",
    "%DELMON ",
    "%INSMON ",
    "DELMON ",
    "INSMON ",
    "TIME@ ",
    "",
    "",
    "GeneratorDelay@ ",
    "MISSILEINFO@ ",
    "MISSILEINFO! ",
    "TEXT@ ",
    "TEXTSAY ",
    "MONL&D",
    "",
    "NEIGHBORS",
    "BITCOUNT",
    "THISCELL",
    "CausePoison ",
    "%CAUSEPOISON",
    "Multiplier@ ",
    "EXPERIENCE+ ",
    "ISCARRIED",
    "DISCARDTEXT",
    "WhereIsChar ",
    "WhoHasTalent ",
    "WhereIsChar ",
    "FILTEREDCAST ",
    "",
    "",
    "CharName@@ ",
    "OBJECTID ",
    "",
    "",
    "",
    "",
};

// Each row pairs a deferred subcode with its immediate word, then says whether variables go along,
// how many stack values and how many parameters. The stack count must equal what the immediate
// word pops: row 89 saves seven values, and word 61 pops seven.
const DeferredWord kDeferredWords[] = {
    {79, 9, 0, 2, 0, "%DEL "},
    {80, 10, 0, 3, 0, "%ADD "},
    {81, 68, 0, 3, 0, "%CREATECLOUD "},
    {82, 43, 0, 0, 13, "%CAST "},
    {83, 62, 0, 1, 0, "%TELEPORTPARTY "},
    {84, 63, 1, 3, 0, "%MONSTER! "},
    {85, 66, 1, 3, 0, "%CHAR! "},
    {86, 73, 0, 10, 0, "%MOVE "},
    {87, 76, 0, 2, 0, "%COPY "},
    {88, 58, 1, 3, 0, "%CELL! "},
    {89, 61, 0, 7, 0, "%THROW "},
    {93, 95, 0, 2, 0, "%DELMON "},
    {94, 96, 0, 2, 0, "%INSMON "},
    {111, 110, 0, 2, 0, "%CAUSEPOISON"},
    {120, 119, 0, 0, 0, ""},
};

// The deferral location: 0 not read yet, 1 known, 2 off (no hook 5).
int deferralMode = 0;
Location deferralLocation{};

DSAContext* Run() {
    return CurrentDSAContext;
}

void PushBool(bool f) {
    DSAPush(f ? 1 : 0);
}

// Arithmetic is done on unsigned values and converted back here, because signed overflow is
// undefined in C++ while unsigned overflow wraps.
int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}

// Shifting a 32-bit value by 32 or more is undefined in C++, so large amounts are answered
// directly.
int32_t ShiftLeft(int32_t v, uint32_t amount) {
    if (amount >= 32) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(v) << amount);
}
int32_t ShiftRight(int32_t v, uint32_t amount) {
    // Large amounts leave only copies of the sign: -5 shifted by 40 gives -1, and 5 gives 0.
    if (amount >= 32) return v < 0 ? -1 : 0;
    return v >> amount;
}
// Only the low 8 bits of a shift count take effect.
uint32_t ShiftAmount(int32_t n) {
    // Widened before negation, since the magnitude of INT32_MIN does not fit in 32 bits. A count
    // of 256 masks to 0 and leaves the value unchanged.
    int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
    return static_cast<uint32_t>(magnitude & 255);
}

bool LocalRangeOk(int32_t i, int32_t count) {
    // The sum is taken in 64 bits so that a huge index cannot wrap into range. A count of 0 is
    // accepted even at the very end of the variables.
    if (i < 0 || count < 0 || static_cast<int64_t>(i) + count > kDSALocalCount) {
        DSAWarning("DSA variable index out of range", 0);
        return false;
    }
    return true;
}

// The caller must have checked i. Mark 2, set by ParamFetch for parameters that were not supplied,
// also warns and reads as 0.
int32_t ReadLocal(int32_t i) {
    DSALocals* l = Run()->locals;
    if (l->assigned[i] != 1) {
        WarnUnassignedVariable(i);
        return 0;
    }
    return l->values[i];
}

// Copies the first count parameters into variables from i onward. Asking for 5 at index 10 when 3
// exist fills 10 to 12 and marks 13 and 14 as not supplied.
void ParamFetch() {
    int32_t i = DSAPop();
    int32_t count = DSAPop();
    if (DSARunEnded()) return;
    // The unsigned comparison rejects negative counts too, since -1 becomes a very large number.
    if (static_cast<uint32_t>(count) > 100) {
        DSAWarning("DSA &PARAM@ too many parameters", 0);
        return;
    }
    if (!LocalRangeOk(i, count)) return;
    DSALocals* l = Run()->locals;
    int32_t n = CurrentDSAParameters->count;
    // The block's own count is clamped before use, which keeps the copy inside its array.
    if (n < 0) n = 0;
    if (n > kDSAParameterValues) n = kDSAParameterValues;
    for (int32_t k = n; k < count; ++k) l->assigned[i + k] = 2;
    int32_t copied = count < n ? count : n;
    for (int32_t k = 0; k < copied; ++k) {
        l->values[i + k] = CurrentDSAParameters->values[k];
        l->assigned[i + k] = 1;
        TraceDSAFormat(" %d", l->values[i + k]);
    }
    TraceDSAText("}");
}

// Writes variables back to the parameter slots from slot 0, without changing the block's count. A
// negative or zero count only closes the trace.
void ParamStore() {
    int32_t i = DSAPop();
    int32_t count = DSAPop();
    if (DSARunEnded()) return;
    if (count > 100) {
        DSAWarning("DSA &PARAM! too many parameters", 0);
        return;
    }
    if (count > 0 && LocalRangeOk(i, count)) {
        DSALocals* l = Run()->locals;
        for (int32_t k = 0; k < count; ++k) {
            // A variable still marked as not supplied leaves its slot untouched, so a fetch
            // followed by a store does not overwrite missing parameters with zeros.
            if (l->assigned[i + k] == 2) continue;
            CurrentDSAParameters->values[k] = ReadLocal(i + k);
        }
        for (int32_t k = 0; k < count; ++k) TraceDSAFormat(" %d", CurrentDSAParameters->values[k]);
    }
    TraceDSAText("}");
}

void Divide(bool remainder) {
    int32_t b = DSAPop();
    int32_t a = DSAPop();
    if (DSARunEnded()) return;
    if (b == 0) {
        DSAWarning("DSA division by zero", 0);
        // A result is pushed even on failure to keep the stack depth the script expects.
        DSAPush(0);
        return;
    }
    // This quotient does not fit in 32 bits, and C++ leaves both / and % undefined for it. Other
    // divisions round toward zero: -7 and 2 give -3 with remainder -1.
    if (a == INT32_MIN && b == -1) {
        DSAPush(remainder ? 0 : INT32_MIN);
        return;
    }
    DSAPush(remainder ? a % b : a / b);
}

}  // namespace

const char* AmpersandTraceText(int32_t subcode) {
    if (subcode < 0 || subcode > 127) return "";
    return kTraceTexts[subcode];
}

const DeferredWord* FindDeferredWord(int32_t subcode) {
    for (const DeferredWord& w : kDeferredWords)
        if (w.subcode == subcode) return &w;
    return nullptr;
}

// Forgets the cached hook result, so the next deferred word looks up the target location again.
void ResetDSADeferral() {
    deferralMode = 0;
    deferralLocation = Location{};
}

void EX_AMPERSAND(RunningAction* action) {
    uint16_t w = NextDSAWord();
    SetDSANextState(w, 13, 3, 0);
    (void)action;
    // The subcode sits in bits 6 to 12: a word of 0x0E40 selects 57.
    int32_t subcode = (w >> 6) & 127;
    if (subcode == 90) {
        RerunDeferredWord();
        return;
    }
    RunAmpersandWord(subcode);
}

// Also the entry point for a rerun word. s must lie in 0 to 127, because it indexes the trace
// table without a check.
void RunAmpersandWord(int32_t s) {
    if (DSARunEnded()) return;
    DSAContext* c = Run();
    RunningAction* a = CurrentRunningAction;
    const DeferredWord* deferred = s != 120 ? FindDeferredWord(s) : nullptr;
    if (deferred != nullptr) {
        DeferDSAWord(*deferred);
        return;
    }
    // Words 40, 63, 91, 98 and 99 write their trace text further down, so printing it here would
    // double it.
    if (s != 106 && s != 121 && s != 40 && s != 63 && s != 98 && s != 99 && s != 91 && s != 110)
        TraceDSAText(kTraceTexts[s]);
    switch (s) {
        case 1: {
            // The top operand is popped in its own statement. C++ does not fix the order of two
            // calls within one expression, which matters for words such as 27 and 50.
            int32_t b = DSAPop();
            DSAPush(Wrap(static_cast<uint32_t>(DSAPop()) + static_cast<uint32_t>(b)));
            break;
        }
        case 2:
            DSARoll(DSAPop());
            break;
        case 3:
            DSAPick(DSAPop());
            break;
        case 4:
            DSAPush(Wrap(0u - static_cast<uint32_t>(DSAPop())));
            break;
        case 5:
            // Either pop may happen first, which makes no difference to a symmetric comparison.
            PushBool(DSAPop() == DSAPop());
            break;
        case 6:
            DSAPoke(DSAPop());
            break;
        case 7:
            DSAPop();
            break;
        case 11: {
            int32_t v = DSAPop();
            DSAPush(v);
            DSAPush(v);
            break;
        }
        case 12:
            DSAPush(Wrap(static_cast<uint32_t>(DSAPop()) - 1u));
            break;
        case 13:
            DSARoll(1);
            break;
        case 14:
            DSAPush(Wrap(static_cast<uint32_t>(DSAPop()) + 1u));
            break;
        case 15:
            DSAPick(1);
            break;
        case 16:
            DSAMinusRoll(DSAPop());
            break;
        case 17:
            DSARoll(2);
            break;
        case 18:
            DSAMinusRoll(2);
            break;
        case 19:
            DSAPush(DSAPop() & DSAPop());
            break;
        case 20:
        case 31: {
            int32_t n = DSAPop();
            int32_t v = DSAPop();
            // A negative count turns the direction round, so 20 and 31 mirror each other: word 20
            // with count -3 shifts 40 right and gives 5.
            bool left = (s == 20) == (n >= 0);
            uint32_t amount = ShiftAmount(n);
            DSAPush(left ? ShiftLeft(v, amount) : ShiftRight(v, amount));
            break;
        }
        case 21:
            DSAPush(~DSAPop());
            break;
        case 22:
            DSAPush(DSAPop() | DSAPop());
            break;
        case 24:
            Divide(false);
            break;
        case 25:
            Divide(true);
            break;
        case 26: {
            int32_t v = DSAPop();
            if (!DSARunEnded()) c->setNewState = v;
            break;
        }
        case 27: {
            int32_t b = DSAPop();
            PushBool(DSAPop() < b);
            break;
        }
        case 28:
            DSAPop();
            DSAPop();
            break;
        case 29:
            PushBool(DSAPop() != DSAPop());
            break;
        case 30:
            DSAPick(2);
            break;
        case 32:
            PushBool(DSAPop() == 0);
            break;
        case 37:
            DSAPush(Wrap(static_cast<uint32_t>(DSAPop()) * static_cast<uint32_t>(DSAPop())));
            break;
        case 38: {
            int32_t i = DSAPop();
            if (DSARunEnded()) break;
            // A bad index still yields one value, so later words do not read the wrong operand.
            if (!LocalRangeOk(i, 1)) {
                DSAPush(0);
                break;
            }
            DSAPush(ReadLocal(i));
            break;
        }
        case 39: {
            int32_t i = DSAPop();
            int32_t v = DSAPop();
            if (DSARunEnded() || !LocalRangeOk(i, 1)) break;
            c->locals->values[i] = v;
            c->locals->assigned[i] = 1;
            break;
        }
        case 40:
            TraceDSAText(kTraceTexts[s]);
            ParamFetch();
            break;
        case 41:
            ParamStore();
            break;
        case 42:
            DSAMessageWord();
            break;
        case 50: {
            uint32_t b = static_cast<uint32_t>(DSAPop());
            PushBool(static_cast<uint32_t>(DSAPop()) < b);
            break;
        }
        case 59: {
            int32_t n = DSAPop();
            // Only 1 selects something, the party's location; other numbers push 0.
            if (n == 1) {
                Location party{d.PartyLevel, d.PartyX, d.PartyY, d.PartyFacing};
                DSAPushLocation(party);
            } else {
                DSAPush(0);
            }
            break;
        }
        case 67: {
            uint32_t n = static_cast<uint32_t>(DSAPop());
            if (DSARunEnded()) break;
            uint32_t r = Random24();
            // The result lies in 0 to n - 1. A bound of 0 is treated as 1, which gives 0 and
            // avoids a division by zero.
            DSAPush(static_cast<int32_t>(r % (n == 0 ? 1u : n)));
            break;
        }
        case 70:
            DSAPush(DSAPop() ^ DSAPop());
            break;
        case 91: {
            int32_t n = DSAPop();
            // Kept in the context until the next word that DeferDSAWord queues, which uses it up.
            if (!DSARunEnded()) c->delay = n;
            TraceDSAText(kTraceTexts[s]);
            break;
        }
        case 92: {
            // ( e d c b a -- ): the deepest value becomes the first of the five words.
            int32_t v[5];
            for (int k = 4; k >= 0; --k) v[k] = DSAPop();
            if (DSARunEnded()) break;
            for (int k = 0; k < 5; ++k) AdjustSkillsParameters[k] = v[k];
            break;
        }
        case 97:
            DSAPush(static_cast<int32_t>(d.Time));
            break;
        case 98: {
            int32_t state = DSAPop();
            int32_t message = DSAPop();
            if (DSARunEnded()) break;
            TraceDSAFormat("J* %d%s", state, DSAMessageName(message));
            if (state < 0) {
                DSAWarning("Illegal DSA state", 0);
                break;
            }
            // The jump is only noted in the running action here, whereas word 99 runs the called
            // state immediately and then continues after it.
            a->jumpState = state;
            a->jumpMessage = message;
            break;
        }
        case 99: {
            int32_t state = DSAPop();
            int32_t message = DSAPop();
            if (DSARunEnded()) break;
            TraceDSAFormat("G* %d,%d\n", state, message);
            if (state < 0) {
                DSAWarning("Illegal DSA state", 0);
                break;
            }
            // The depth is tested before the call, which bounds recursion. Exceeding the limit
            // ends the run instead of skipping the call.
            if (a->depth + 1 > kDSAMaxNesting) {
                DSAWarning("DSA calls nested too deeply", 0);
                c->ended = true;
                break;
            }
            // The called state gets the same actuator, master, locations and filter as its caller,
            // one level deeper.
            ExecuteDSA(a->actuator, a->masterActuator, a->masterDefinition, a->masterDefinition,
                       state, message, a->masterLocation, a->dsaLocation, a->depth + 1, c->filter);
            break;
        }
        case 108: {
            static const uint8_t nibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
            uint32_t v = static_cast<uint32_t>(DSAPop());
            int32_t n = 0;
            // Adds up the set bits of eight four-bit groups: 0xF1 gives 4 + 1 = 5.
            for (int k = 0; k < 8; ++k) n += nibbleBits[(v >> (4 * k)) & 15];
            DSAPush(n);
            break;
        }
        case 123:
            DSAPush(c->objectId);
            break;
        case 8:
        case 9:
        case 10:
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        case 56:
        case 60:
        case 63:
        case 71:
        case 74:
        case 75:
        case 76:
        case 77:
        case 95:
        case 96:
        case 101:
        case 102:
        case 105:
            if (s == 63) TraceDSAText(kTraceTexts[s]);
            // The operands are still on the stack here; only the trace text of word 63 has been
            // dealt with.
            ExecuteObjectWord(s);
            break;
        case 35:
        case 36:
        case 43:
        case 46:
        case 47:
        case 49:
        case 64:
        case 65:
        case 66:
        case 69:
        case 72:
        case 78:
        case 103:
        case 104:
        case 106:
        case 110:
        case 113:
        case 114:
        case 115:
        case 116:
        case 117:
        case 118:
        case 119:
        case 121:
        case 122:
            ExecuteChampionWord(s);
            break;
        case 33:
        case 34:
        case 44:
        case 45:
        case 48:
        case 57:
        case 58:
        case 61:
        case 62:
        case 68:
        case 73:
        case 100:
        case 107:
        case 109:
        case 112:
            // A square word needs a case both in this list and in ExecuteSquareWord. One missing
            // here ends in the warning below and never gets there.
            ExecuteSquareWord(s);
            break;
        default:
            DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
            break;
    }
}

// Timed messages and deferred words.

namespace {
// Builds the ten-byte timer entry and returns its index, from which TimerKey derives the key of
// the attached words. Time is cut to 24 bits, and coordinates, position and action to one byte
// each.
uint16_t QueueDSATimer(uint32_t time, int level, int x, int y, int position, int action) {
    uint8_t e[10];
    InitTimerEntry(e);
    SetTimerTimeAndLevel(e, time & 0x00FFFFFF, level);
    e[4] = static_cast<uint8_t>(kDSATimerType);
    // Successive entries get rising sequence bytes, starting again at 0 after 255.
    e[5] = static_cast<uint8_t>(ScriptTimerSequence);
    ++ScriptTimerSequence;
    e[6] = static_cast<uint8_t>(x);
    e[7] = static_cast<uint8_t>(y);
    e[8] = static_cast<uint8_t>(position);
    e[9] = static_cast<uint8_t>(action);
    return AddTimer(e);
}
uint32_t TimerKey(uint16_t index) {
    return kDSATimerKeyBase + static_cast<uint16_t>(static_cast<int16_t>(index));
}
}  // namespace

// Queues a timer for another square and attaches the first count parameters of the current block
// to it.
void DSAMessageWord() {
    int32_t delay = DSAPop();
    int32_t count = DSAPop();
    int32_t action = DSAPop();
    Location l = UnpackLocation(static_cast<uint32_t>(DSAPop()));
    if (DSARunEnded()) return;
    // Compared as unsigned, so a negative count is refused as well and the copy below stays within
    // words.
    if (static_cast<uint32_t>(count) > kDSAMaxTimerWords) {
        TraceDSAText("Aborted - Exceeded 29 Parameters ");
        return;
    }
    // The override applies to a single message: its flag is cleared on use, even if the square
    // turns out to be invalid.
    if (DSAOverrideFlag) {
        l.position = DSAOverridePosition;
        DSAOverrideFlag = 0;
    }
    if (!IsSquareOnLevel(l.level, l.x, l.y)) {
        WarnIllegalActuatorTarget(-1, -1, l.x, l.y);
        return;
    }
    if (delay < 0) delay = 0;
    uint16_t index =
        QueueDSATimer(d.Time + static_cast<uint32_t>(delay), l.level, l.x, l.y, l.position, action);
    uint32_t words[kDSAMaxTimerWords];
    for (int32_t k = 0; k < count; ++k)
        words[k] = static_cast<uint32_t>(CurrentDSAParameters->values[k]);
    // The timer has to be queued first, because its index forms the key. A record is written even
    // when count is 0.
    PutKeyedRecord(TimerKey(index), words, count);
}

// Saves a word as a flat record: subcode, number of stack values, the values with the top one
// first, variable flag and variables, number of parameters, parameters. Word 89 takes 2 + 7 + 1 +
// 1 = 11 entries. RerunDeferredWord depends on exactly this order.
void DeferDSAWord(const DeferredWord& word) {
    DSAContext* c = Run();
    TraceDSAText(word.trace);
    // The hook record is looked up once and the outcome kept, including its absence, until
    // ResetDSADeferral.
    if (deferralMode == 0) {
        uint8_t* data = nullptr;
        if (FindKeyedRecord(kDSADeferralHookKey, &data) < 1 || data == nullptr) {
            deferralMode = 2;
        } else {
            deferralMode = 1;
            deferralLocation = UnpackLocation(KeyedDataWord(data, 0));
        }
    }
    if (deferralMode != 1) return;
    uint32_t record[kDSAParameterValues];
    int n = 0;
    record[n++] = static_cast<uint32_t>(word.subcode);
    record[n++] = static_cast<uint32_t>(word.stackValues);
    for (int k = 0; k < word.stackValues; ++k) record[n++] = static_cast<uint32_t>(DSAPop());
    if (DSARunEnded()) return;
    record[n++] = static_cast<uint32_t>(word.locals);
    if (word.locals) {
        // For words that carry variables, the two topmost stack values are the count and the first
        // index, as CellStore pops them.
        uint32_t count = record[2];
        int32_t first = static_cast<int32_t>(record[3]);
        // A negative count is huge as an unsigned number and fails here too. Twenty variables with
        // three stack values make a record of 27 entries.
        if (count > 20) return;
        if (!LocalRangeOk(first, static_cast<int32_t>(count))) return;
        for (uint32_t k = 0; k < count; ++k)
            record[n++] = static_cast<uint32_t>(ReadLocal(first + static_cast<int32_t>(k)));
    }
    record[n++] = static_cast<uint32_t>(word.parameters);
    for (int k = 0; k < word.parameters; ++k)
        record[n++] = static_cast<uint32_t>(CurrentDSAParameters->values[k]);
    if (n > kDSAMaxTimerWords) return;
    TraceDSAText("MESSAGE ");
    uint32_t time = d.Time;
    // A delay serves one deferred word; resetting it makes the following ones run without it.
    if (c->delay > 0) {
        time += static_cast<uint32_t>(c->delay);
        c->delay = -1;
    }
    uint16_t index =
        QueueDSATimer(time, deferralLocation.level, deferralLocation.x, deferralLocation.y, 0, 0);
    PutKeyedRecord(TimerKey(index), record, n);
}

// Unpacks what DeferDSAWord packed. Lengths are checked before the stack, variables or parameters
// are touched, so a damaged record changes none of them.
void RerunDeferredWord() {
    DSAParameterBlock* b = CurrentDSAParameters;
    int32_t have = b->count;
    if (have < 1 || have > kDSAParameterValues) return;
    // B word k is values[k - 1]; every index is checked against what the block holds.
    auto word = [&](int32_t k) { return b->values[k - 1]; };
    const DeferredWord* entry = FindDeferredWord(word(1));
    if (entry == nullptr) return;
    if (have < 2) return;
    int32_t m = word(2);
    // Entry m + 3 is the variable flag and must exist. The limit of 10 matches the largest stack
    // count in kDeferredWords.
    if (m < 0 || m > 10 || m + 3 > have) {
        DSAWarning("Damaged deferred DSA record", 0);
        return;
    }
    int32_t at = m + 3;
    int32_t flag = word(at++);
    int32_t c = 0, first = 0;
    if (flag != 0) {
        if (m < 2) {
            DSAWarning("Damaged deferred DSA record", 0);
            return;
        }
        c = word(3);
        first = word(4);
        // Beyond the c variables one more entry is needed for the parameter count, which is why at
        // + c itself must exist.
        if (c < 0 || c > 20 || at + c > have || !LocalRangeOk(first, c)) {
            DSAWarning("Damaged deferred DSA record", 0);
            return;
        }
    }
    int32_t localsAt = at;
    at += c;
    if (at > have) {
        DSAWarning("Damaged deferred DSA record", 0);
        return;
    }
    int32_t p = word(at++);
    // After the increment, at is the first parameter entry, so at - 1 + p is the last. For word 89
    // with 11 entries, at is 12 and p is 0, giving 11, which fits.
    if (p < 0 || at - 1 + p > have) {
        DSAWarning("Damaged deferred DSA record", 0);
        return;
    }
    // The record lists the top value first, so pushing goes backwards and leaves the original top
    // on top again.
    for (int32_t k = m + 2; k >= 3; --k) DSAPush(word(k));
    DSALocals* l = Run()->locals;
    for (int32_t k = 0; k < c; ++k) {
        l->values[first + k] = word(localsAt + k);
        l->assigned[first + k] = 1;
    }
    // Moves the parameters to the front, where the word expects them. This must come last, since
    // it overwrites the record being read; copying upward works because each source lies beyond
    // its target.
    for (int32_t k = 0; k < p; ++k) b->values[k] = b->values[at - 1 + k];
    // The immediate subcode is run, since the saved one would only be deferred again.
    RunAmpersandWord(entry->immediate);
}
