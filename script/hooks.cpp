/*
 * Finds the scripts placed on special hook squares and runs them when the engine raises an event,
 * passing words in through a parameter block and, for some events, reading them back. A key leads
 * to a packed square, the script actuators there are collected, and each run gets an event record
 * and local variables. Scripts see their words through CurrentDSAParameters, which some callers
 * point at a block of their own for the duration of the run and others share with whoever raised
 * the hook. Monster movement and attack option lookups are cached until ResetHookCaches, so that
 * must run whenever hook data or the actuators on those squares are replaced.
 */
#include "script/hooks.h"

#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "render/sound.h"
#include "runtime/bytes.h"
#include "runtime/options.h"
#include "script/dsa_words.h"

namespace {
// The block in use whenever no hook run has put its own block in place.
DSAParameterBlock DefaultDSAParameters;

// A hook square holds at most this many script actuators that run for one event.
constexpr int kHookScriptLimit = 64;
// The hook square and position of a packed hook word (bits 18 and up belong to the hook).
constexpr uint32_t kHookLocationBits = 0x3FFFF;

// The type test comes first because the actuator type can be read only from an actuator record; a
// record that can't be found counts as no script.
bool IsScriptActuator(RN rn) {
    if (GetRecordType(rn) != DBActuator) return false;
    const uint8_t* actuator = RecordOfRN(rn);
    return actuator != nullptr && ActuatorType(actuator) == kActuatorTypeScripted;
}

// The script actuators of a square in list order (at most `limit`).
int ScriptActuatorsOn(const Location& where, RN* out, int limit) {
    int n = 0;
    RN rn = FirstObjectOnSquare(where.level, where.x, where.y);
    // The walk ends at either end marker, at the limit, or after 65536 steps, so a list that loops
    // back on itself can't hang the game. With a limit of 1 this yields the first script on the
    // square.
    for (int32_t steps = 0; rn != RNeof && rn != RNnul && steps < 65536 && n < limit;
         ++steps, rn = GetNextObject(rn))
        if (IsScriptActuator(rn)) out[n++] = rn;
    return n;
}

// The level is tested before the square, so IsSquareOnLevel is never asked about a level outside
// the dungeon.
bool IsHookSquare(const Location& where) {
    return where.level >= 0 && where.level < NumberOfLevels() &&
           IsSquareOnLevel(where.level, where.x, where.y);
}

// The event record of a hook run: the hook level in the time word, the square in bytes 6-7,
// position 0 and the action in bytes 8-9.
void BuildHookEvent(uint8_t* event, const Location& where, int32_t action) {
    // Bytes not set below stay zero. The buffer must hold kTimerEntrySize bytes, and the
    // coordinates and action are cut to one byte each.
    std::memset(event, 0, kTimerEntrySize);
    SetTimerTimeAndLevel(event, 0, where.level);
    event[6] = static_cast<uint8_t>(where.x);
    event[7] = static_cast<uint8_t>(where.y);
    event[8] = 0;
    event[9] = static_cast<uint8_t>(action);
}

// Hook runs nest (a hook's script may raise another hook, or its own again); beyond this depth
// the scripts of a further hook do not run, so a script cannot recurse without end.
constexpr int kHookNestingLimit = 16;
// Counts the hook scripts now running, across all kinds of hook; RunHookScript raises and lowers
// it in pairs.
int hookNesting = 0;

// Runs one script of a hook with the hook level current.
void RunHookScript(RN rn, const Location& where, uint8_t* event, uint8_t* busy, DSALocals* locals) {
    if (hookNesting >= kHookNestingLimit) return;
    ++hookNesting;
    // The level is saved per run, so nested hooks on different levels unwind to the level each of
    // them started from.
    const int previous = d.CurrentLevel;
    SetCurrentLevel(where.level);
    RunFilterDSA(rn, event, where.level, where.x, where.y, where.position, busy, locals);
    RestoreCurrentLevel(previous);
    --hookNesting;
}

// The count must fit the block's value array, as nothing here checks it.
void FillWords(DSAParameterBlock* block, const int32_t* words, int32_t count) {
    block->count = count;
    std::memcpy(block->values, words, sizeof(int32_t) * static_cast<size_t>(count));
}
// Copies back the number of words the caller asks for and ignores block->count, so a script that
// changes the count doesn't alter how many words return.
void ReadWords(const DSAParameterBlock* block, int32_t* words, int32_t count) {
    std::memcpy(words, block->values, sizeof(int32_t) * static_cast<size_t>(count));
}

// A hook whose words live in a plain array and go into the current block.
struct WordsHook {
    int32_t* words;
    int32_t count;
};
// Looks up CurrentDSAParameters at the time of the call, so the words land in whichever block is
// current when the script is about to start.
void FillWordsHook(void* data) {
    auto* h = static_cast<WordsHook*>(data);
    FillWords(CurrentDSAParameters, h->words, h->count);
}
void ReadWordsHook(void* data) {
    auto* h = static_cast<WordsHook*>(data);
    ReadWords(CurrentDSAParameters, h->words, h->count);
}

// Raises a hook on an array of words in a block of its own, restoring the caller's block.
int32_t RaiseOwnBlock(uint32_t key, int32_t* words, int32_t count, uint8_t* busy) {
    // The words array is updated in place with what the scripts leave. The result is 0 when there
    // is no hook square or no script on it, and the words are then unchanged.
    Location where;
    if (!FindHookLocation(key, &where)) return 0;
    DSAParameterBlock own{};
    DSAParameterBlock* saved = CurrentDSAParameters;
    CurrentDSAParameters = &own;
    WordsHook h{words, count};
    const int32_t ran = RaiseHook(where, 0, false, FillWordsHook, ReadWordsHook, &h, nullptr, busy);
    // The block lives on this function's stack, so the pointer must go back before returning or
    // later scripts would write into dead memory.
    CurrentDSAParameters = saved;
    return ran;
}

// Set while sound hook scripts run; CallSoundHook answers 2 at once when it finds it set.
uint8_t SoundHookBusy = 0;

// One slot per level, plus a last slot for the general hook that serves levels without their own.
MonsterMoveHookEntry MonsterMoveHooks[kMonsterMoveHookLevels + 1];
bool MonsterMoveHooksReady = false;

// The known flag separates "not looked up yet" from "looked up and nothing found", so a missing
// hook is searched for just once.
struct AttackOptionHookCache {
    bool known = false;
    RN actuator = RNeof;
    Location location{};
} AttackOptionHook;

void LookUpMonsterMoveHook(MonsterMoveHookEntry* entry, uint32_t key) {
    entry->state = kMonsterHookNone;
    entry->actuator = RNeof;
    uint8_t* data = nullptr;
    if (FindKeyedRecord(key, &data) < 1 || data == nullptr) return;
    const uint32_t word = KeyedDataWord(data, 0);
    const Location where = UnpackLocation(word & kHookLocationBits);
    if (!IsHookSquare(where)) return;
    entry->location = where;
    // Bit 18 gives the state and bits 19 to 23 the radius. For example 0x2C0000 shifted right by
    // 18 is 11, so the state is 1, and shifted by 19 it is 5, the radius.
    entry->state = static_cast<uint16_t>((word >> 18) & 1);
    entry->radius = static_cast<uint16_t>((word >> 19) & 31);
    RN first = RNeof;
    // A valid square without a script keeps state 0 or 1 with no actuator. For a level's own hook
    // this means nothing runs, and the general hook isn't used in its place.
    if (ScriptActuatorsOn(where, &first, 1) == 1) entry->actuator = first;
}

// Clears just the assigned marks; the values themselves stay as they were.
void ClearAssigned(DSALocals* locals) {
    std::memset(locals->assigned, 0, sizeof locals->assigned);
}

// Returns 100 times the straight-line distance, using three Newton steps for the square root. For
// 3 and 4 it starts at 400 and goes through 512 to 500, which is 5.00 squares. Both inputs must be
// non-negative, and the squared distance must stay at or below 214748 for the scaled value to fit
// 32 bits.
int32_t IntegerDistance(int32_t dx, int32_t dy) {
    const int32_t d2 = dx * dx + dy * dy;
    int32_t d100 = 100 * (dx > dy ? dx : dy);
    // With both distances zero the start value is also zero, so this test keeps the loop from
    // dividing by it.
    if (d2 > 0) {
        const int32_t h = d2 * 10000;
        for (int k = 0; k < 3; ++k) d100 = (d100 + h / d100) / 2;
    }
    return d100;
}

}  // namespace

DSAParameterBlock* CurrentDSAParameters = &DefaultDSAParameters;
uint8_t MonsterHookActive = 0;
uint8_t MonsterMoveForbidden[4] = {0, 0, 0, 0};
int32_t AdjustSkillsParameters[5];

// A false result can still have changed *where, when a record exists but names a square outside
// the dungeon; use the location only on true.
bool FindHookLocation(uint32_t key, Location* where) {
    uint8_t* data = nullptr;
    if (FindKeyedRecord(&KeyedStore, key, &data) < 1 || data == nullptr) return false;
    *where = UnpackLocation(KeyedDataWord(data, 0) & kHookLocationBits);
    return IsHookSquare(*where);
}

// Fill runs before each script and read after it, so with the word array helpers a second script
// receives what the first one left. Without them the scripts work directly on the current block.
// Returns the number of scripts handled, 0 for an invalid square.
int32_t RaiseHook(const Location& where, int32_t action, bool firstOnly, HookStep fill,
                  HookStep read, void* data, DSALocals* locals, uint8_t* busy) {
    if (!IsHookSquare(where)) return 0;
    RN scripts[kHookScriptLimit];
    // The list is taken before anything runs, so scripts that arrive on the square during the
    // event don't join it.
    const int n = ScriptActuatorsOn(where, scripts, firstOnly ? 1 : kHookScriptLimit);
    int32_t ran = 0;
    for (int i = 0; i < n; ++i) {
        // An earlier script may have moved or deleted this one.
        if (!IsScriptActuator(scripts[i])) continue;
        // Made anew for every script so no variables carry over. Locals supplied by the caller are
        // used instead, shared by all the scripts and not cleared here.
        DSALocals fresh;
        ClearAssigned(&fresh);
        std::memset(fresh.values, 0, sizeof fresh.values);
        uint8_t event[kTimerEntrySize];
        BuildHookEvent(event, where, action);
        if (fill != nullptr) fill(data);
        RunHookScript(scripts[i], where, event, busy, locals != nullptr ? locals : &fresh);
        if (read != nullptr) read(data);
        ++ran;
    }
    return ran;
}

void InitObjectEvent(ObjectEventRecord* event) {
    std::memset(event, 0, sizeof *event);
    event->object = RNnul;
}

// Uses the current block rather than its own, so the raiser's parameters are overwritten. The
// scripts' changes to the six words go back into the event for the caller to act on.
void CallObjectEventHook(ObjectEventRecord* event) {
    Location where;
    if (!FindHookLocation(kObjectEventHookKey, &where)) return;
    int32_t words[kObjectEventHookWords] = {event->object, event->kind, event->level,
                                            event->x,      event->y,    event->position};
    WordsHook h{words, kObjectEventHookWords};
    RaiseHook(where, 0, false, FillWordsHook, ReadWordsHook, &h);
    event->object = words[0];
    event->kind = words[1];
    event->level = words[2];
    event->x = words[3];
    event->y = words[4];
    event->position = words[5];
}

// Returns 0 when scripts handled the sound, 1 when there was no hook or no script, and 2 when
// called from within a sound hook. The words aren't read back, so each script starts from the same
// values.
int32_t CallSoundHook(int32_t sound, int32_t loudness, const Location& location) {
    if (SoundHookBusy) return 2;
    Location where;
    if (!FindHookLocation(kSoundHookKey, &where)) return 1;
    DSAParameterBlock own{};
    DSAParameterBlock* saved = CurrentDSAParameters;
    CurrentDSAParameters = &own;
    const int32_t dx = d.PartyX > location.x ? d.PartyX - location.x : location.x - d.PartyX;
    const int32_t dy = d.PartyY > location.y ? d.PartyY - location.y : location.y - d.PartyY;
    // The sound number is passed one higher, so sound 0 arrives as 1. With the party at 5,5 and
    // the sound at 8,9 the squared distance is 25 and the last word is 500. Levels play no part in
    // the distance.
    int32_t words[kSoundHookWords] = {sound + 1,      loudness,      dx * dx + dy * dy,
                                      location.level, location.x,    location.y,
                                      VolumeIndex,    SoundSilenced, IntegerDistance(dx, dy)};
    WordsHook h{words, kSoundHookWords};
    // The busy flag stays set from the first script's start until the hook returns, so a sound
    // that a script requests plays as usual.
    RN scripts[kHookScriptLimit];
    const int n = ScriptActuatorsOn(where, scripts, kHookScriptLimit);
    int32_t ran = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsScriptActuator(scripts[i])) continue;
        DSALocals fresh{};
        uint8_t event[kTimerEntrySize];
        BuildHookEvent(event, where, 0);
        FillWordsHook(&h);
        SoundHookBusy = 1;
        RunHookScript(scripts[i], where, event, nullptr, &fresh);
        ++ran;
    }
    SoundHookBusy = 0;
    CurrentDSAParameters = saved;
    return ran > 0 ? 0 : 1;
}

void CallEatDrinkHook(int32_t* words) {
    Location where;
    if (!FindHookLocation(kEatDrinkHookKey, &where)) return;
    WordsHook h{words, kEatDrinkHookWords};
    RaiseHook(where, 0, false, FillWordsHook, ReadWordsHook, &h);
}

void CallDescribeHook(int32_t a, int32_t b, int32_t c) {
    int32_t words[kDescribeHookWords] = {a, b, c};
    // Filled before the lookup, so the raiser finds its own words in the block even when no hook
    // exists.
    FillWords(CurrentDSAParameters, words, kDescribeHookWords);
    Location where;
    if (!FindHookLocation(kDescribeHookKey, &where)) return;
    // The scripts work on the current block, where the raiser reads what they left.
    RaiseHook(where, 0, false, nullptr, nullptr, nullptr);
}

void CallMonsterAttackHook(int32_t* words) {
    RaiseOwnBlock(kMonsterAttackHookKey, words, kMonsterAttackHookWords, nullptr);
}

// The record is a row of little-endian 32-bit words, converted both ways so the result doesn't
// depend on the machine's byte order. It is left untouched if no script was there.
void CallMonsterKilledHook(uint8_t* record) {
    int32_t words[kMonsterKilledHookWords];
    for (int k = 0; k < kMonsterKilledHookWords; ++k)
        words[k] = static_cast<int32_t>(ReadLE32(record + 4 * k));
    if (RaiseOwnBlock(kMonsterKilledHookKey, words, kMonsterKilledHookWords, nullptr) == 0) return;
    for (int k = 0; k < kMonsterKilledHookWords; ++k)
        WriteLE32(record + 4 * k, static_cast<uint32_t>(words[k]));
}

bool CallAttackOptionNameHook(const int32_t* words) {
    if (!AttackOptionHook.known) {
        AttackOptionHook.known = true;
        AttackOptionHook.actuator = RNeof;
        if (FindHookLocation(kAttackOptionHookKey, &AttackOptionHook.location)) {
            RN first = RNeof;
            if (ScriptActuatorsOn(AttackOptionHook.location, &first, 1) == 1)
                AttackOptionHook.actuator = first;
        }
    }
    const RN rn = AttackOptionHook.actuator;
    // The actuator is remembered across calls and may since have been deleted or changed, so it is
    // tested again. A script added later is not noticed until the caches are reset.
    if (rn == RNeof || !IsScriptActuator(rn)) return false;
    // Goes into the current block and is not read back here; on true the caller finds the script's
    // results there.
    FillWords(CurrentDSAParameters, words, kAttackOptionHookWords);
    DSALocals fresh{};
    uint8_t event[kTimerEntrySize];
    BuildHookEvent(event, AttackOptionHook.location, 0);
    RunHookScript(rn, AttackOptionHook.location, event, nullptr, &fresh);
    return true;
}

// Gives the cached entry for a level, doing the lookup on first use. The very first call resets
// all the hook caches, which also forgets the deferral location.
MonsterMoveHookEntry* FindMonsterMoveHook(int32_t level) {
    if (!MonsterMoveHooksReady) ResetHookCaches();
    const bool general = level < 0 || level >= kMonsterMoveHookLevels;
    MonsterMoveHookEntry* entry = &MonsterMoveHooks[general ? kMonsterMoveHookLevels : level];
    if (entry->state != kMonsterHookNotLookedUp) return entry;
    if (!general)
        LookUpMonsterMoveHook(entry, kMonsterMoveHookKey | (static_cast<uint32_t>(level + 1) << 8));
    // The general entry is copied into the level's slot, so the next call for that level returns
    // at the first test, even when neither hook exists.
    if (general || entry->state == kMonsterHookNone) {
        MonsterMoveHookEntry* all = &MonsterMoveHooks[kMonsterMoveHookLevels];
        if (all->state == kMonsterHookNotLookedUp) LookUpMonsterMoveHook(all, kMonsterMoveHookKey);
        *entry = *all;
    }
    return entry;
}

// State 1 requires the party to be on the current level; state 0 doesn't, and then compares
// coordinates across levels. The radius is inclusive: radius 5 covers an offset of 3 and 4, since
// 25 equals 25, but not 4 and 4, which gives 32.
bool MonsterMoveHookApplies(const MonsterMoveHookEntry* entry, int32_t x, int32_t y) {
    if (entry == nullptr || entry->actuator == RNeof) return false;
    if (entry->state != 0 && entry->state != 1) return false;
    if (entry->state == 1 && d.PartyLevel != d.CurrentLevel) return false;
    const int64_t dx = x - d.PartyX;
    const int64_t dy = y - d.PartyY;
    return static_cast<int64_t>(entry->radius) * entry->radius >= dx * dx + dy * dy;
}

namespace {
// Runs the one cached script, after testing that it and its square still hold. The block is
// dropped afterwards, so whatever the script writes to its parameters doesn't reach the caller.
void RunMonsterMoveScript(const MonsterMoveHookEntry* entry, const int32_t* words, int32_t count,
                          uint8_t* event, DSALocals* locals) {
    if (!IsScriptActuator(entry->actuator) || !IsHookSquare(entry->location)) return;
    DSAParameterBlock own{};
    DSAParameterBlock* saved = CurrentDSAParameters;
    CurrentDSAParameters = &own;
    FillWords(&own, words, count);
    RunHookScript(entry->actuator, entry->location, event, &MonsterHookActive, locals);
    CurrentDSAParameters = saved;
}
}  // namespace

// Prepares the event and locals that CallMonsterMovedHook uses again, so the caller must keep both
// between the two calls.
void CallMonsterMoveHook(MonsterMoveHookEntry* entry, int32_t x, int32_t y, RN group,
                         uint8_t* event, DSALocals* locals) {
    if (entry == nullptr || entry->actuator == RNeof) return;
    ClearAssigned(locals);
    const int32_t words[kMonsterMoveHookStartWords] = {d.CurrentLevel, x,        y,       group,
                                                       d.PartyLevel,   d.PartyX, d.PartyY};
    // The group's square goes into the event record; the script runs at the hook square.
    BuildHookEvent(event, Location{entry->location.level, x, y, 0}, 0);
    RunMonsterMoveScript(entry, words, kMonsterMoveHookStartWords, event, locals);
}

// Runs the same script after the move, provided the caller reports that the first run took place.
// Locals are not cleared, so variables assigned in the first run are still there.
void CallMonsterMovedHook(const MonsterMoveHookEntry* entry, bool hookRan, const Location& before,
                          const Location& after, RN group, int32_t reportA, int32_t* reportB,
                          uint8_t* event, DSALocals* locals) {
    if (!hookRan || entry == nullptr || entry->actuator == RNeof) return;
    // The bit marks a change of level or square; a change of position within the square doesn't
    // count. It is set before the words are built, so the script sees it and so does the caller.
    if (before.level != after.level || before.x != after.x || before.y != after.y)
        *reportB |= 0x00080000;
    const int32_t words[kMonsterMoveHookEndWords] = {
        after.level, after.x, after.y, group, d.PartyLevel, d.PartyX, d.PartyY, reportA, *reportB};
    event[8] = 0;
    // Action 1 tells this run from the one before the move, which had action 0. The rest of the
    // event still holds the square the first call stored.
    event[9] = 1;
    RunMonsterMoveScript(entry, words, kMonsterMoveHookEndWords, event, locals);
}

// The ready flag is set first so that FindMonsterMoveHook doesn't reset again and lose what it has
// cached.
void ResetHookCaches() {
    MonsterMoveHooksReady = true;
    for (MonsterMoveHookEntry& e : MonsterMoveHooks) {
        e.location = Location{-1, 0, 0, 0};
        e.radius = 0;
        e.state = kMonsterHookNotLookedUp;
        e.actuator = RNeof;
    }
    AttackOptionHook = AttackOptionHookCache{};
    ResetDSADeferral();
}

// Level 3, x 7, y 12, position 2 gives 131072 + 3072 + 224 + 12 = 134380. Nothing is masked, so x
// and y must be 0 to 31, the level 0 to 63 and the position 0 to 3, or they spill into
// neighbouring fields.
int32_t PackLocation(const Location& l) {
    return static_cast<int32_t>((static_cast<uint32_t>(l.position) << 16) |
                                (static_cast<uint32_t>(l.level) << 10) |
                                (static_cast<uint32_t>(l.x) << 5) | static_cast<uint32_t>(l.y));
}

// Reverses PackLocation: 134380 gives y 12, x 7, level 3 and position 2. Bits 18 and up are
// ignored.
Location UnpackLocation(uint32_t packed) {
    Location l;
    l.y = static_cast<int32_t>(packed & 31);
    l.x = static_cast<int32_t>((packed >> 5) & 31);
    l.level = static_cast<int32_t>((packed >> 10) & 63);
    l.position = static_cast<int32_t>((packed >> 16) & 3);
    return l;
}

// Level -1 in *where means no valid hook square. A square without a script also returns RNeof, but
// with its location filled in, so the caller can tell the two apart.
RN FindFirstHookActuator(uint32_t key, Location* where) {
    where->level = -1;
    Location found;
    if (!FindHookLocation(key, &found)) return RNeof;
    *where = found;
    RN first = RNeof;
    return ScriptActuatorsOn(found, &first, 1) == 1 ? first : RNeof;
}
