/*
 * Holds the DSA definitions in one global table, edits them, and moves them to and from the hashed
 * stream. Ownership runs downwards: the table owns definitions, a definition its states, a state
 * its actions and an action its words, and freeing follows the same path. ReadDSA needs a
 * definition without states, as NewDSADefinition makes it, and SetDSA then hands it to the table.
 * WriteDSA must keep the field order that ReadDSA expects. The table's bit set travels separately,
 * through the keyed store.
 */
#include "script/dsa_definitions.h"

#include <cstring>

#include "dungeon/hashed_stream.h"
#include "dungeon/keyed_store.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"

DSATable GlobalDSATable = {};

static void FreeAction(DSAAction* action) {
    if (!action) return;
    FreeMemory(action->words);
    FreeMemory(action);
}

// Also copes with a state that was only partly read: ReadState sets the action pointers to null
// first, and FreeAction skips null.
static void FreeState(DSAState* state) {
    if (!state) return;
    if (state->actions) {
        for (int32_t i = 0; i < state->actionCount; ++i) FreeAction(state->actions[i]);
        FreeMemory(state->actions);
    }
    FreeMemory(state);
}

// Leaves the definition itself alive with no states, the condition ReadDSA asks for, so it can be
// filled again.
void FreeDSAStates(DSADefinition* definition) {
    if (definition->states) {
        for (int32_t i = 0; i < definition->stateCount; ++i) FreeState(definition->states[i]);
        FreeMemory(definition->states);
        definition->states = nullptr;
    }
    definition->stateCount = 0;
}

void FreeDSADefinition(DSADefinition* definition) {
    if (!definition) return;
    FreeDSAStates(definition);
    FreeMemory(definition);
}

// Forgets the pointers without freeing them, unlike EmptyDSATable. Definitions still in the table
// stay allocated, so another owner must hold them.
void ClearDSATable() {
    for (auto& slot : GlobalDSATable.definitions) slot = nullptr;
    std::memset(GlobalDSATable.bitSet, 0, sizeof GlobalDSATable.bitSet);
}

void EmptyDSATable() {
    for (auto& slot : GlobalDSATable.definitions) {
        FreeDSADefinition(slot);
        slot = nullptr;
    }
    std::memset(GlobalDSATable.bitSet, 0, sizeof GlobalDSATable.bitSet);
}

void DestroyDSATable() {
    EmptyDSATable();
}

// Takes over the definition: the table frees it when the slot is replaced or emptied. A null
// definition just empties the slot. If the index is refused, the definition still belongs to the
// caller.
bool SetDSA(uint32_t i, DSADefinition* definition) {
    if (i >= kDSATableSize) {
        SystemError(0, "DSA index > 255");
        return false;
    }
    // Setting the same pointer again must not free it, or the slot would keep a dead definition.
    if (GlobalDSATable.definitions[i] != definition)
        FreeDSADefinition(GlobalDSATable.definitions[i]);
    GlobalDSATable.definitions[i] = definition;
    return true;
}

// The table keeps ownership; the pointer is good only until its slot is replaced or emptied.
DSADefinition* GetDSA(uint32_t i) {
    if (i >= kDSATableSize) {
        SystemError(0, "DSA index > 255");
        return nullptr;
    }
    return GlobalDSATable.definitions[i];
}

int32_t CountDSAs() {
    int32_t n = 0;
    for (auto* slot : GlobalDSATable.definitions) n += slot != nullptr;
    return n;
}

// Meant for fresh memory: existing states would be forgotten, not freed. The name is cleared to
// its full length first because WriteDSA writes the whole field, including the bytes after the
// terminator.
void InitDSA(DSADefinition* definition) {
    std::memset(definition->name, 0, sizeof definition->name);
    std::strcpy(definition->name, "New DSA");
    definition->storedState = 0;
    definition->localStateMode = 1;
    definition->reservedByte = 0;
    definition->stateCount = 0;
    definition->reservedWord = 0;
    definition->states = nullptr;
}

// The caller owns the result until SetDSA accepts it.
DSADefinition* NewDSADefinition() {
    auto* definition = static_cast<DSADefinition*>(AllocOrDie(sizeof(DSADefinition), 0));
    InitDSA(definition);
    return definition;
}

static bool Refuse(const char* text) {
    SystemError(0, text);
    return false;
}

// Reads the action count, then for each action its message, word count and words. On failure, what
// was read so far stays attached to the state, so freeing the definition releases it.
static bool ReadState(DSAState* state) {
    if (!ReadHashedI32(&state->actionCount)) return Refuse("DSA definition is cut short");
    if (state->actionCount > kMaxDSAActions) return Refuse("Number of DSA actions > 12");
    if (state->actionCount <= 0) {
        state->actionCount = 0;  // a negative count reads no actions
        return true;
    }
    if (state->actions) return Refuse("Action table npt NULL");
    state->actions = static_cast<DSAAction**>(
        AllocOrDie(sizeof(DSAAction*) * static_cast<size_t>(state->actionCount), 0));
    // All entries are cleared before the first read, so after a failure the unread ones are null
    // and not stray pointers.
    for (int32_t i = 0; i < state->actionCount; ++i) state->actions[i] = nullptr;
    for (int32_t i = 0; i < state->actionCount; ++i) {
        auto* action = static_cast<DSAAction*>(AllocOrDie(sizeof(DSAAction), 0));
        action->message = -1;
        action->wordCount = 0;
        action->words = nullptr;
        // Attached before its fields are read; a failure in the next lines would otherwise lose
        // the memory.
        state->actions[i] = action;
        if (!ReadHashedI32(&action->message) || !ReadHashedI32(&action->wordCount))
            return Refuse("DSA definition is cut short");
        if (action->wordCount < 0 || action->wordCount > kMaxDSAActionWords) {
            // words is still null here, so the refused count must not remain beside it.
            action->wordCount = 0;
            return Refuse("Number of DSA action words out of range");
        }
        // The 2 extra bytes keep the request above zero for an action without words; 3 words ask
        // for 8 bytes.
        action->words = static_cast<uint16_t*>(
            AllocOrDie(sizeof(uint16_t) * static_cast<size_t>(action->wordCount) + 2, 0));
        for (int32_t w = 0; w < action->wordCount; ++w) {
            if (!ReadHashedU16(&action->words[w])) {
                // Only the w words already read are counted, so the count never covers unread
                // memory.
                action->wordCount = w;
                return Refuse("DSA definition is cut short");
            }
        }
    }
    return true;
}

// Fills a definition that has no states yet. The stream gives the size of the state table and the
// number of defined states, then each defined state after its own number. With 5 states and 2
// defined, three entries stay null. After a false result the caller still owns the partly filled
// definition and must free it.
bool ReadDSA(DSADefinition* definition) {
    uint8_t name[kDSANameLength];
    int32_t definedStates = 0;
    bool ok = ReadHashedBytesChecked(name, kDSANameLength) &&
              ReadHashedU16(&definition->storedState) &&
              ReadHashedU8(&definition->localStateMode) && ReadHashedU8(&definition->reservedByte);
    int32_t stateCount = 0;
    ok = ok && ReadHashedI32(&stateCount) && ReadHashedI32(&definition->reservedWord) &&
         ReadHashedI32(&definedStates);
    std::memcpy(definition->name, name, kDSANameLength);
    definition->name[kDSANameLength - 1] = 0;
    if (!ok) return Refuse("DSA definition is cut short");
    if (definition->states) return Refuse("DSA state table not NULL");
    if (stateCount < 0 || stateCount > kMaxDSAStates) return Refuse("DSA state count out of range");
    if (definedStates < 0 || definedStates > stateCount)
        return Refuse("DSA defined state count out of range");
    definition->stateCount = stateCount;
    definition->states = static_cast<DSAState**>(
        AllocOrDie(sizeof(DSAState*) * static_cast<size_t>(stateCount) + sizeof(DSAState*), 0));
    for (int32_t i = 0; i < stateCount; ++i) definition->states[i] = nullptr;
    for (int32_t s = 0; s < definedStates; ++s) {
        int32_t n = 0;
        if (!ReadHashedI32(&n)) return Refuse("DSA definition is cut short");
        // Compared unsigned, so a negative state number is refused like one too large.
        if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(stateCount))
            return Refuse("DSA state number > #states");
        // Overwriting the entry would lose the only pointer to the first state.
        if (definition->states[n]) return Refuse("Duplicate DSA state");
        auto* state = static_cast<DSAState*>(AllocOrDie(sizeof(DSAState), 0));
        state->actionCount = 0;
        state->actions = nullptr;
        definition->states[n] = state;
        if (!ReadState(state)) return false;
    }
    return true;
}

// Null states are skipped, so each written state carries its number: if only state 3 of 10 exists,
// the defined count is 1 and the number 3 precedes its actions. Writing stops at the first failure
// and the result is false, with the earlier fields already written.
bool WriteDSA(const DSADefinition* definition) {
    char name[kDSANameLength];
    std::memcpy(name, definition->name, kDSANameLength);
    name[kDSANameLength - 1] = 0;
    int32_t defined = 0;
    for (int32_t i = 0; definition->states && i < definition->stateCount; ++i)
        defined += definition->states[i] != nullptr;
    bool ok = WriteHashedBytes(name, kDSANameLength) == kDSANameLength &&
              WriteHashedU16(definition->storedState) &&
              WriteHashedU8(definition->localStateMode) &&
              WriteHashedU8(definition->reservedByte) && WriteHashedI32(definition->stateCount) &&
              WriteHashedI32(definition->reservedWord) && WriteHashedI32(defined);
    for (int32_t i = 0; ok && definition->states && i < definition->stateCount; ++i) {
        const DSAState* state = definition->states[i];
        if (!state) continue;
        ok = WriteHashedI32(i) && WriteHashedI32(state->actionCount);
        for (int32_t a = 0; ok && a < state->actionCount; ++a) {
            const DSAAction* action = state->actions[a];
            ok = WriteHashedI32(action->message) && WriteHashedI32(action->wordCount);
            for (int32_t w = 0; ok && w < action->wordCount; ++w)
                ok = WriteHashedU16(action->words[w]);
        }
    }
    return ok;
}

// Null can mean a number out of range or a state in range that was never defined.
DSAState* GetDSAStateRecord(DSADefinition* definition, int32_t state) {
    if (!definition || !definition->states || state < 0 || state >= definition->stateCount)
        return nullptr;
    return definition->states[state];
}

// The first match wins. AddDSAAction does not look for an existing message, so a second action
// with the same message is not found here.
static DSAAction* FindAction(DSAState* state, int32_t message) {
    if (!state || !state->actions) return nullptr;
    for (int32_t i = 0; i < state->actionCount; ++i)
        if (state->actions[i] && state->actions[i]->message == message) return state->actions[i];
    return nullptr;
}

uint16_t* GetActionWords(DSAState* state, int32_t message) {
    DSAAction* action = FindAction(state, message);
    return action ? action->words : nullptr;
}

// 0 stands both for a missing action and for one without words.
int32_t GetActionWordCount(DSAState* state, int32_t message) {
    DSAAction* action = FindAction(state, message);
    return action ? action->wordCount : 0;
}

// Returns the existing state unchanged, or makes an empty one and lengthens the table if needed.
// With 3 states, number 7 makes the count 8, entries 3 to 6 stay null and 7 gets the new state.
// The table may move in memory, so pointers into it must not be kept, but the states themselves
// stay in place.
DSAState* AddDSAState(DSADefinition* definition, int32_t stateNumber) {
    if (stateNumber < 0 || stateNumber >= kMaxDSAStates) return nullptr;
    if (stateNumber >= definition->stateCount) {
        int32_t newCount = stateNumber + 1;
        definition->states = static_cast<DSAState**>(
            ReallocOrDie(definition->states, sizeof(DSAState*) * static_cast<size_t>(newCount), 0));
        for (int32_t i = definition->stateCount; i < newCount; ++i) definition->states[i] = nullptr;
        definition->stateCount = newCount;
    }
    if (!definition->states[stateNumber]) {
        auto* state = static_cast<DSAState*>(AllocOrDie(sizeof(DSAState), 0));
        state->actionCount = 0;
        state->actions = nullptr;
        definition->states[stateNumber] = state;
    }
    return definition->states[stateNumber];
}

// The words are copied, so the caller keeps its own array. The state owns the returned action.
DSAAction* AddDSAAction(DSAState* state, int32_t message, const uint16_t* words, int32_t count) {
    if (!state || count < 0) return nullptr;
    state->actions = static_cast<DSAAction**>(ReallocOrDie(
        state->actions, sizeof(DSAAction*) * static_cast<size_t>(state->actionCount + 1), 0));
    auto* action = static_cast<DSAAction*>(AllocOrDie(sizeof(DSAAction), 0));
    action->message = message;
    action->wordCount = count;
    action->words = static_cast<uint16_t*>(AllocOrDie(sizeof(uint16_t) * count + 2, 0));
    for (int32_t i = 0; i < count; ++i) action->words[i] = words[i];
    state->actions[state->actionCount++] = action;
    return action;
}

void LoadDSABitmap() {
    uint8_t* data = nullptr;
    // Only a record of exactly 8 words is accepted; otherwise the bit set stays as it was.
    if (FindKeyedRecord(kDSABitmapKey, &data) != 8 || !data) return;
    for (int i = 0; i < 8; ++i) GlobalDSATable.bitSet[i] = KeyedDataWord(data, i);
}

void SaveDSABitmap() {
    uint32_t old[8];
    // Old entries are taken out until none is left, because the store would keep them beside the
    // new one.
    while (TakeKeyedRecord(kDSABitmapKey, old, 8) >= 0) {
    }
    PutKeyedRecord(kDSABitmapKey, GlobalDSATable.bitSet, 8);
}
