/*
 * Carries out one champion action, from a bare swing to spells, shields and door bashing, and lets
 * dungeon scripts step in along the way. ChampionAttack fills a shared parameter block p, runs the
 * script hook as phase 0, and hands the block to RunFamily, whose handlers run phase 1.
 * FinishAction then runs phase 2 and charges delay, stamina and experience. The script may rewrite
 * the block in each phase, so later steps read p again instead of trusting earlier values. The
 * fuse action spans two calls, with its state kept in Work.
 */
#include "game/combat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/action_families.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/end_game.h"
#include "game/message_area.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "game/skills.h"
#include "game/status_boxes.h"
#include "mechanics/creatures.h"
#include "mechanics/mechanics.h"
#include "mechanics/missiles.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/routine_codes.h"
#include "runtime/routines.h"
#include "script/dsa_engine.h"
#include "script/hooks.h"

namespace {

constexpr int kIconDiamondEdge = 39;
constexpr int kIconVorpalBlade = 40;
constexpr int kIconExecutioner = 43;
constexpr int kLordQarvenType = 23;

// Limits the script error box to one showing until ResetCombat clears it.
bool PartyAttackErrorShown = false;

// The routine's own state between its steps.
enum ChampionAttackState : int32_t {
    kChampionAttackStart = 0,
    // Set just before the fuse routine is called; the next entry of ChampionAttack then goes
    // straight to FinishAction.
    kChampionAttackAfterFuse = 8,
};
// Static rather than local because the fuse action returns to its caller midway and needs the
// hook, the block pointer and the result again on the next entry.
struct ChampionAttackWork {
    int32_t state = kChampionAttackStart;
    PartyAttackHookRecord hook{};
    int32_t* params = nullptr;
    int32_t result = 0;
};
ChampionAttackWork Work;

// Null when there is no trace prefix or tracing is off, so one test of the result guards each
// print.
FILE* AttackTraceFile(const char* trace) {
    return trace != nullptr && AttackTrace ? TraceFile() : nullptr;
}

// Needed because p[6] can be rewritten by a script and is then used to index the champion's
// skills.
bool ValidSkill(int32_t skill) {
    return skill >= 0 && skill < kSkillCount;
}

// The mastery of a script-written skill: 0 when it names no skill.
int32_t MasteryOf(int32_t champion, int32_t skill, const char* trace = nullptr) {
    return ValidSkill(skill) ? DetermineMastery(champion, skill, trace) : 0;
}

// Takes 32 bits because p[4] can come from a script. The range test precedes the narrowing, so
// 0x10005 is refused instead of being read as object 5. Objects that are not of type 4 give null
// as well.
uint8_t* GroupRecord(int32_t rn) {
    if (rn < 0 || rn > 0xFFFF) return nullptr;
    if (GetRecordType(static_cast<RN>(rn)) != 4) return nullptr;
    return RecordOfRN(static_cast<RN>(rn));
}

const uint8_t* DescriptorOfGroup(const uint8_t* group) {
    // Five bits allow types 0 to 31, which can exceed the descriptor table, hence the bound test.
    const int type = group[4] & 31;
    if (type >= kMonsterDescriptorCount) return nullptr;
    return DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type;
}

RN TargetGroup() {
    return static_cast<RN>(d.AttackTargetGroup);
}

// An empty hand gives -1, which equals none of the icon constants, so callers compare without a
// separate test.
int32_t ActionHandIcon(int32_t champion) {
    const RN hand = ChampionAt(champion)->slots[1];
    return hand == RNnul ? -1 : GetObjectIconNumber(hand);
}

}  // namespace

// The table is stored column by column, one byte per attack type, so type 5 of column 2 lies at 2
// * kAttackTypeCount + 5. The defense column is signed: byte 0xF0 reads as -16 there and as 240
// elsewhere. Indices out of range give 0.
int32_t AttackTableValue(int32_t column, int32_t type) {
    if (type < 0 || type >= kAttackTypeCount || column < 0 || column > kAttackProbability) return 0;
    const uint8_t v = d.Item560[kItem560AttackTable + column * kAttackTypeCount + type];
    return column == kAttackDefense ? static_cast<int8_t>(v) : v;
}

void ReportPartyAttackError(bool* shownFlag, const char* detail) {
    if (*shownFlag) return;
    *shownFlag = true;
    char text[160];
    std::snprintf(text, sizeof text, "Party attack Filter error\n%s", detail);
    ShowMessageBox(text, "Party Attack Error", 0);
}

// Clears the parameter block and prepares the message for the first hook actuator. The block is
// returned even when no actuator exists, because the attack code uses it as its working storage.
// Call this before filling in p, since the clearing would wipe the values.
int32_t* StartPartyAttackHook(PartyAttackHookRecord* hook) {
    DSAParameterBlock* block = CurrentDSAParameters;
    block->count = kPartyAttackBlockCount;
    std::memset(block->values, 0, sizeof(int32_t) * kPartyAttackParameters);
    Location where{};
    const RN actuator = FindFirstHookActuator(kPartyAttackHookKey, &where);
    // Level -1 means no hook; RunPartyAttackHook then returns at once and p keeps its values.
    hook->location.level = -1;
    if (actuator != RNeof) {
        hook->location = where;
        std::memset(hook->message, 0, sizeof hook->message);
        SetTimerTimeAndLevel(hook->message, 0, where.level);
        hook->message[6] = static_cast<uint8_t>(where.x);
        hook->message[7] = static_cast<uint8_t>(where.y);
        hook->actuator = actuator;
    }
    return block->values;
}

// Runs the script for one phase (0 before the action, 1 with its effect, 2 before the costs). The
// script answers by changing the current parameter block, which p points into.
void RunPartyAttackHook(PartyAttackHookRecord* hook, int32_t* p, int32_t phase) {
    if (hook->location.level < 0) return;
    const int previous = d.CurrentLevel;
    // The script runs with the actuator's level current; the caller's level is put back at the
    // end, because the attack code goes on reading squares of that level.
    if (previous != hook->location.level) SetCurrentLevel(hook->location.level);
    hook->message[9] = static_cast<uint8_t>(phase);
    DSALocals scratch{};
    RunFilterDSA(hook->actuator, hook->message, hook->location.level, hook->location.x,
                 hook->location.y, hook->location.position, nullptr, &scratch);
    // Callers pass p[0] to ChampionAt after this, so an index outside the party is replaced by 0.
    if (p[0] < 0 || p[0] >= d.ChampionCount) {
        ReportPartyAttackError(&PartyAttackErrorShown,
                               "Set illegal character indexWe will try to proceed quietly.");
        p[0] = 0;
    }
    RestoreCurrentLevel(previous);
}

// Phase 1 of a physical blow. The script sees damage p[25], stamina p[26], experience p[27] and
// target member p[28] before they take effect, and can change them. Stamina and experience are
// charged before the member is checked, so they apply even when the blow then deals nothing.
void ApplyPhysicalAttackResult(int32_t* p, PartyAttackHookRecord* hook, const char* trace) {
    p[24] = 2;
    RunPartyAttackHook(hook, p, 1);
    if (p[4] == 0) return;
    if (p[26] != 0) DecrementStamina(p[0], p[26]);
    if (p[27] != 0 && ValidSkill(p[6])) AdjustSkills(p[0], p[6], p[27], 1);
    uint8_t* group = GroupRecord(p[4]);
    // A member index outside 0..3, a block that names no group or a square off the map: the
    // blow deals nothing.
    if (group == nullptr || p[28] < 1 || p[28] > 4 || !IsOnMap(p[2], p[3])) return;
    // p[28] counts members from 1, leaving 0 for none, while DamageMonster takes them from 0.
    const int32_t died = DamageMonster(group, p[28] - 1, p[2], p[3], p[25], 1, 0, nullptr);
    if (FILE* f = AttackTraceFile(trace))
        std::fprintf(f, "%sw_2 = DamageMonster() --> %d\n", trace, p[25]);
    // Makes FinishAction call MonsterAI for the target square.
    if (died != 0) p[13] = 1;
}

// Answers the member number plus 1, or 0 when nobody can be hit. The four cells are tried in the
// order SelectPositionOrder gives for this attacker, and the first occupied one wins.
int32_t GetAttackedMember(int32_t x, int32_t y, int32_t partyX, int32_t partyY, int32_t cell) {
    if (!IsOnMap(x, y)) return 0;
    const RN rn = GetMonsterAt(x, y);
    uint8_t* group = rn == RNeof || rn == RNnul ? nullptr : RecordOfRN(rn);
    if (group == nullptr) return 0;
    uint8_t order[4];
    SelectPositionOrder(order, x, y, partyX, partyY, cell);
    for (int k = 0; k < 4; ++k) {
        const int32_t member = GetMonsterAtPosition(group, order[k] & 3);
        if (member != 0) return member;
    }
    return 0;
}

// Returns 1 when a blow was attempted, even if it missed, and 0 when it could not be struck, which
// makes Blow halve the costs. Each path runs ApplyPhysicalAttackResult once, here or inside
// DeterminePhysicalAttackDamage, so the script gets its phase 1 in failed attempts too.
int32_t AttackWithPhysicalForce(int32_t* p, PartyAttackHookRecord* hook, const char* trace) {
    FILE* f = AttackTraceFile(trace);
    if (f)
        std::fprintf(f, "%sEnter AttackWithPhysicalForce (attackType=%d, skillNumber=%d)\n", trace,
                     p[1], p[6]);
    RequestSound(16, d.PartyX, d.PartyY, 1);
    if (TargetGroup() == RNeof || GroupRecord(TargetGroup()) == nullptr) {
        if (f) std::fprintf(f, "%sNo monster in attacked square.  Return 0\n", trace);
        ApplyPhysicalAttackResult(p, hook, trace);
        return 0;
    }
    Champion* c = ChampionAt(p[0]);
    // The failure exits below hand these zeros to the hook, so nothing extra is charged unless the
    // script asks for it.
    p[25] = p[26] = p[27] = 0;
    p[28] = GetAttackedMember(p[2], p[3], d.PartyX, d.PartyY, c->cell);
    if (p[28] == 0) {
        if (f) std::fprintf(f, "%sNo monster can be attacked. Return 0.\n", trace);
        ApplyPhysicalAttackResult(p, hook, trace);
        return 0;
    }
    // The cell relative to the champion's facing; 2 and 3 are the back row. With facing 0, cell 2
    // has cell (2 + 3) & 3 = 1 in front of it and cell 3 has cell (3 + 1) & 3 = 0. A champion
    // standing there blocks the blow.
    const int32_t row = (c->cell - c->facing) & 3;
    if (row == 2 || row == 3) {
        const int32_t front = row == 2 ? (c->cell + 3) & 3 : (c->cell + 1) & 3;
        if (ChampionAtPosition(front) >= 0) {
            d.Word20264 = -1;
            if (f) std::fprintf(f, "%sAttempt to attack through party member.  Return 0\n", trace);
            ApplyPhysicalAttackResult(p, hook, trace);
            return 0;
        }
    }
    // Attack type 24 works on non-material creatures alone; the vorpalOrDisrupt flag below then
    // carries it past the non-material test of the damage routine.
    if (p[1] == 24 && !IsNonMaterialMonster(TargetGroup())) {
        if (f) std::fprintf(f, "%sDISRUPT but monsterDesc bit 6 word2 = 0. Return 0\n", trace);
        ApplyPhysicalAttackResult(p, hook, trace);
        return 0;
    }
    const int32_t strengthRequired = AttackTableValue(kAttackStrengthRequired, p[1]);
    const int32_t damageFactor = AttackTableValue(kAttackDamage, p[1]);
    const bool vorpalOrDisrupt = ActionHandIcon(p[0]) == kIconVorpalBlade || p[1] == 24;
    const char* deeper = trace != nullptr ? TraceIndentDeeper(trace) : nullptr;
    d.Word20264 = static_cast<int16_t>(DeterminePhysicalAttackDamage(
        p, hook, p[28] - 1, strengthRequired, damageFactor, vorpalOrDisrupt, deeper));
    if (f)
        std::fprintf(f, "%sWord20264 = Result of calling DeterminePhysicalAttackDamage = %d\n",
                     trace, d.Word20264);
    return 1;
}

// Decides hit or miss, rolls the damage into p[25] with its stamina and experience costs, and
// applies the outcome through the hook. The answer is p[25] as the script left it, not necessarily
// the rolled value.
int32_t DeterminePhysicalAttackDamage(int32_t* p, PartyAttackHookRecord* hook, int32_t,
                                      int32_t strengthRequired, int32_t damageFactor,
                                      bool vorpalOrDisrupt, const char* trace) {
    FILE* f = AttackTraceFile(trace);
    const int32_t i = p[0];
    if (i < 0 || i >= d.ChampionCount || ChampionAt(i)->hp == 0) {
        if (f) std::fprintf(f, "%sCharacter is dead.  Return 0\n", trace);
        ApplyPhysicalAttackResult(p, hook, trace);
        return 0;
    }
    Champion* c = ChampionAt(i);
    // The high four bits of the level descriptor's byte 13, so 0 to 15; it raises both the
    // quickness needed and the creature's defence.
    const int32_t levelDifficulty =
        d.CurrentLevelDescriptor != nullptr ? d.CurrentLevelDescriptor[13] >> 4 : 0;
    const uint8_t* group = GroupRecord(TargetGroup());
    const uint8_t* descriptor = group != nullptr ? DescriptorOfGroup(group) : nullptr;
    uint8_t none[kMonsterDescriptorSize] = {};
    // Without a valid descriptor the creature counts as material, with no armour and no quickness.
    if (descriptor == nullptr) descriptor = none;
    const bool nonMaterial = (ReadLE16(descriptor + 2) & 0x40) != 0;
    const int32_t armour = descriptor[8];
    const int32_t quicknessNeeded = descriptor[12];
    const int32_t experienceClass = (ReadLE16(descriptor + 16) >> 8) & 15;
    const int32_t icon = ActionHandIcon(i);
    auto finish = [&](int32_t answer) {
        ApplyPhysicalAttackResult(p, hook, trace);
        DrawChampionState(i);
        return answer;
    };
    // A miss costs 2 or 3 stamina. Damage and experience keep the zeros set by
    // AttackWithPhysicalForce.
    auto miss = [&]() {
        p[26] = static_cast<int32_t>(RandomBit()) + 2;
        if (f) std::fprintf(f, "%sMissed\n", trace);
        finish(0);
        return 0;
    };
    // An ordinary weapon cannot hurt a non-material creature, so the hit test is skipped and the
    // swing costs the stamina of a miss.
    if (nonMaterial && !vorpalOrDisrupt) {
        p[25] = 0;
        p[26] = static_cast<int32_t>(RandomBit()) + 2;
        finish(0);
        return p[25];
    }
    // The hit test.
    const int32_t quickness = DetermineQuickness(c, trace);
    // With quicknessNeeded 40 and difficulty 2 the requirement falls between 26 and 57.
    const int32_t required =
        quicknessNeeded + static_cast<int32_t>(RandomBelow(32)) + levelDifficulty - 16;
    if (f) std::fprintf(f, "%sQuickness=%d required=%d\n", trace, quickness, required);
    // A miss needs three failures in a row: not quick enough, a nonzero Random0To3 and no luck. A
    // slow champion thus still hits whenever Random0To3 gives 0. The order matters, because the
    // later draws are made only if the earlier tests fail.
    if (!(quickness > required) && Random0To3() != 0 &&
        !IsCharacterLucky(c, 75 - strengthRequired, trace))
        return miss();
    // The force of the blow (32-bit: the product of the damage factor and the throw can pass
    // the range of a 16-bit value).
    const int32_t t = ThrowingDistance(i, 1);
    if (f) std::fprintf(f, "%sD7W = Throwing distance=%d\n", trace, t);
    int32_t d6 = 0, d7 = 0;
    if (t != 0) {
        // Adds up to half of the throw again: 40 becomes 40 to 60.
        const int32_t l = t + static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(t / 2 + 1)));
        int32_t d4 = static_cast<int32_t>(RandomBelow(32)) + armour + levelDifficulty;
        // These two weapons ignore part of the defence: 40 drops to 30 with the first and to 35
        // with the second.
        if (icon == kIconDiamondEdge) d4 -= d4 / 4;
        if (icon == kIconExecutioner) d4 -= d4 / 8;
        // A damage factor of 32 leaves the throw as it is. With factor 48, throw 50, a roll of 10
        // and defence 30 the force is 75 + 10 - 30 = 55.
        d7 = damageFactor * l / 32 + static_cast<int32_t>(RandomBelow(32)) - d4;
        d6 = d7;
    }
    // The force did not get through the defence. A draw of 0 turns the blow into a miss; otherwise
    // d7 is replaced by a small value, 1 to 3 or 1 to 6, with an occasional bonus taken from d6.
    if (t == 0 || d6 < 2) {
        const int32_t l4 = static_cast<int32_t>(Random0To3());
        if (l4 == 0) return miss();
        d6 += static_cast<int32_t>(RandomBelow(16));
        if (d6 > 0 || RandomBit() != 0) {
            d7 = l4 + static_cast<int32_t>(Random0To3());
            if (Random0To3() == 0) d7 += std::max(0, d6 + static_cast<int32_t>(RandomBelow(16)));
        } else {
            d7 = l4;
        }
    }
    // Spreads the force and scales it down. A force of 55 becomes 27, then 27 to 56, then at most
    // 111, and ends as 7 to 31 after the division by 4. The tests for d7 > 0 keep RandomBelow from
    // being given 0.
    d7 /= 2;
    const int32_t d0 = d7 > 0 ? static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(d7))) : 0;
    d7 += d0 + static_cast<int32_t>(Random0To3());
    if (d7 > 0) d7 += static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(d7)));
    d7 = d7 / 4 + static_cast<int32_t>(Random0To3()) + 1;
    // The value is at least 1 here, so halving gives 0 just for 1, and that counts as a miss.
    if (icon == kIconVorpalBlade && !nonMaterial) {
        d7 /= 2;
        if (d7 == 0) return miss();
    }
    // Mastery is the chance out of 64 of 10 extra points: mastery 8 gives one blow in eight.
    if (static_cast<int32_t>(RandomBelow(64)) < MasteryOf(i, p[6], trace)) d7 += 10;
    p[25] = std::max(0, d7);
    // Damage 20 against experience class 8 earns 20 * 8 / 16 + 3 = 13. This comes on top of the
    // action's own p[8], which FinishAction awards.
    p[27] = p[25] * experienceClass / 16 + 3;
    p[26] = static_cast<int32_t>(Random0To3()) + 4;
    if (f) std::fprintf(f, "%sDamage=%d\n", trace, p[25]);
    finish(0);
    // Read again after finish, since phase 1 may have changed it.
    return p[25];
}

// Tests against the size of the current level, so the caller must have made the right level
// current.
bool IsOnMap(int32_t x, int32_t y) {
    return x >= 0 && x < d.CurrentLevelWidth && y >= 0 && y < d.CurrentLevelHeight;
}

// A square off the map answers false, so it does not count as a wall.
bool IsWallOrFalseWall(int32_t x, int32_t y) {
    if (!IsOnMap(x, y)) return false;
    const int type = SquareTypeOf(GetCellFlags(x, y));
    return type == 0 || type == 6;
}

bool IsFloorOrPit(int32_t x, int32_t y) {
    if (!IsOnMap(x, y)) return false;
    const int type = SquareTypeOf(GetCellFlags(x, y));
    return type == 1 || type == 2;
}

bool IsFluxcageOnSquare(int32_t x, int32_t y) {
    if (!IsOnMap(x, y)) return false;
    const int type = SquareTypeOf(GetCellFlags(x, y));
    if (type == 0 || type == 3) return false;
    RN rn = GetFirstObject(x, y);
    // Object numbers fit in 16 bits, so a chain longer than 65536 steps must be circular; the
    // limit ends such a walk.
    for (int32_t steps = 0; rn != RNeof && rn != RNnul && steps < 65536;
         ++steps, rn = GetNextObject(rn)) {
        if (GetRecordType(rn) != 15) continue;
        const uint8_t* cloud = RecordOfRN(rn);
        // A match is a type 15 record whose second word holds 50 in its low seven bits.
        if (cloud != nullptr && (RecordWord(cloud, 1) & 0x7F) == 50) return true;
    }
    return false;
}

// None is answered as 0, not as RNeof, so callers test for zero.
RN FindLordQarven(int32_t x, int32_t y) {
    if (!IsOnMap(x, y)) return 0;
    const RN rn = GetMonsterAt(x, y);
    const uint8_t* group = rn == RNeof || rn == RNnul ? nullptr : RecordOfRN(rn);
    if (group == nullptr || (group[4] & 31) != kLordQarvenType) return 0;
    return rn;
}

// The party occupies a square only while its own level is the current one; equal coordinates on
// another level do not count.
bool IsSquareOccupied(int32_t x, int32_t y) {
    if (IsOnMap(x, y) && GetMonsterAt(x, y) != RNeof) return true;
    return d.PartyLevel == d.CurrentLevel && d.PartyX == x && d.PartyY == y;
}

// Takes one charge from the object in the action hand. The counter's place depends on the record
// type: bits 10 to 13 for type 5, 9 to 12 for type 6, 14 and 15 for type 10. For type 5 the word
// 0x0C00 holds 3 charges and becomes 0x0800.
void UseActionHandCharge(Champion* c) {
    const RN hand = c->slots[1];
    uint8_t* record = hand == RNnul ? nullptr : RecordOfRN(hand);
    if (record != nullptr) {
        uint16_t w = RecordWord(record, 1);
        int shift = -1, bits = 0;
        switch (GetRecordType(hand)) {
            case 5:
                shift = 10, bits = 15;
                break;
            case 6:
                shift = 9, bits = 15;
                break;
            case 10:
                shift = 14, bits = 3;
                break;
            default:
                break;
        }
        if (shift >= 0) {
            const int count = (w >> shift) & bits;
            // An empty counter stays at 0; decrementing it would borrow from outside the field.
            if (count != 0) {
                w = static_cast<uint16_t>((w & ~(bits << shift)) | ((count - 1) << shift));
                SetRecordWord(record, 1, w);
            }
        }
    }
    UpdateSlotIcons();
}

void TurnChampionToPartyFacing(Champion* c) {
    // Flag 0x0400 is raised only when the facing really changes.
    if (c->facing != (d.PartyFacing & 3)) {
        c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
        c->flags |= 0x0400;
    }
}

namespace {

// The door-bashing attack types: a closed door in front takes a bash instead of a blow.
bool IsDoorBashType(int32_t type) {
    switch (type) {
        case 2:
        case 7:
        case 13:
        case 18:
        case 19:
        case 30:
            return true;
        default:
            return false;
    }
}

// Halves experience p[8] and delay p[9] when no blow could be struck, so 9 becomes 4. This follows
// phase 1 and so works on the values the script left. A plain miss pays in full.
int32_t Blow(int32_t* p, PartyAttackHookRecord* hook, const char* trace) {
    const int32_t result = AttackWithPhysicalForce(p, hook, trace);
    if (result == 0) {
        p[8] /= 2;
        p[9] /= 2;
    }
    return result;
}

// Aims at the square ahead of the party, replacing the one ChampionAttack derived from the
// champion's own facing.
void StepFromParty(int32_t* p) {
    const int facing = d.PartyFacing & 3;
    p[2] = d.PartyX + DatabaseGameTables.dx[facing];
    p[3] = d.PartyY + DatabaseGameTables.dy[facing];
}

// The action's family and its handler; answers false for the fuse, which goes on in its state.
bool RunFamily(int32_t* p, PartyAttackHookRecord* hook, uint8_t targetSquare, const char* trace) {
    // Champion and type are read from the block because phase 0 may have changed both.
    Champion* c = ChampionAt(p[0]);
    const int32_t type = p[1];
    switch (type) {
        case 5:
            // The text is chosen after the hook, so a script can decide the toss through p[25].
            p[25] = static_cast<int32_t>(RandomBit());
            RunPartyAttackHook(hook, p, 1);
            PrintExpandedText(p[25] != 0 ? "IT COMES UP HEADS" : "IT COMES UP TAILS", 4, 0);
            return true;
        case 10: {
            StepFromParty(p);
            // Climbing needs a square of type 2 with no creature group on it. ClimbingDown is
            // raised just for the duration of the move. If the climb is impossible, p[9] = 0
            // leaves the champion without a delay.
            if (IsOnMap(p[2], p[3]) && SquareTypeOf(GetCellFlags(p[2], p[3])) == 2 &&
                GetMonsterAt(p[2], p[3]) == RNeof) {
                d.ClimbingDown = 1;
                MoveObject(RNnul, d.PartyX, d.PartyY, p[2], p[3], 0, 0);
                d.ClimbingDown = 0;
            } else {
                p[9] = 0;
            }
            p[24] = 12;
            RunPartyAttackHook(hook, p, 1);
            return true;
        }
        case 43:
            TurnChampionToPartyFacing(c);
            StepFromParty(p);
            p[24] = 9;
            RunPartyAttackHook(hook, p, 1);
            // The fuse routine has yet to run; ChampionAttack starts it on the square p[2], p[3]
            // as the hook left it.
            return false;
        case 4:
        case 8:
        case 22:
        case 37:
        case 41:
            if (type == 22) UseActionHandCharge(c);
            Work.result = WarCryEtc(p, hook, p[2], p[3], trace);
            return true;
        case 11:
            Work.result = ActionEffectCountdown(p, hook);
            return true;
        case 20:
        case 21:
        case 23:
        case 27:
        case 40: {
            RN spell = RNnul;
            int32_t energy = 0;
            SpellShotOf(type, &spell, &energy);
            Work.result = ActionSpellShot(p, hook, energy, spell, p[10], p[8]);
            return true;
        }
        case 32:
            Work.result = ActionShoot(p, hook);
            return true;
        case 33:
        case 34:
            Work.result = ActionPartyShield(p, hook, type == 33);
            return true;
        case 35:
            Work.result = ActionFluxcage(p, hook);
            return true;
        case 36:
            Work.result = ActionHeal(p, hook);
            return true;
        case 38:
            Work.result = ActionLight(p, hook);
            return true;
        case 39:
            Work.result = ActionViewEffect(p, hook);
            return true;
        case 42:
            Work.result = ActionThrow(p, hook);
            return true;
        case 6:
        case 9:
        case 14:
        case 15:
        case 16:
        case 17:
        case 24:
        case 25:
        case 28:
        case 29:
        case 31:
            Work.result = Blow(p, hook, trace);
            return true;
        default:
            break;
    }
    if (IsDoorBashType(type)) {
        // A door square with 4 in its low three bits takes the bash. Its delay is fixed at 6 in
        // place of the table value, and its strength is the champion's throwing distance, which
        // the script can alter before BashDoor uses it.
        if (SquareTypeOf(targetSquare) == 4 && (targetSquare & 7) == 4) {
            RequestSound(16, d.PartyX, d.PartyY, 1);
            p[24] = 4;
            p[9] = 6;
            p[25] = ThrowingDistance(p[0], 1);
            RunPartyAttackHook(hook, p, 1);
            if (IsOnMap(p[2], p[3])) BashDoor(p[2], p[3], p[25], 0, 2);
            RequestSound(4, d.PartyX, d.PartyY, 2);
        } else {
            Work.result = Blow(p, hook, trace);
        }
        return true;
    }
    // Types 0, 1, 3, 12, 26 and any type outside the table: nothing but phase 1.
    p[24] = 16;
    RunPartyAttackHook(hook, p, 1);
    return true;
}

// Phase 2 and the costs of the action; the routine returns its result.
void FinishAction(int32_t* p, PartyAttackHookRecord* hook, const char* trace) {
    // The script's last chance to change the costs; a delay, stamina or experience left at 0 is
    // skipped. The champion index is read afterwards, so the costs fall on whoever p[0] names by
    // then.
    RunPartyAttackHook(hook, p, 2);
    const int32_t i = p[0];
    if (p[9] != 0) SetActionDelay(i, p[9]);
    if (p[7] != 0) DecrementStamina(i, p[7]);
    if (p[8] != 0 && ValidSkill(p[6])) {
        AdjustSkills(i, p[6], p[8], 3);
        if (FILE* f = AttackTraceFile(trace))
            std::fprintf(f, " Increase skill %02x by %02x to %02x\n", p[6], p[8],
                         ChampionAt(i)->skills[p[6]].experience);
    }
    DrawChampionState(i);
    if (p[13] != 0 && IsOnMap(p[2], p[3])) MonsterAI(p[2], p[3], -1, 0);
    // Back to the start state before answering, so the next call begins a new action.
    Work.state = kChampionAttackStart;
    ReturnInt(Work.result);
}

}  // namespace

// Answers 1 or the handler's result through ReturnInt, and 0 when the champion cannot act or the
// script cancels. For the fuse it is entered twice, and the second entry ignores its arguments and
// works from Work.
void ChampionAttack(int32_t champion, int32_t attackType) {
    if (Work.state == kChampionAttackAfterFuse) {
        Work.result = 1;
        FinishAction(Work.params, &Work.hook, TraceIndentStart(AttackTrace));
        return;
    }
    Work.state = kChampionAttackStart;
    // A cancelled or impossible action answers through the same slot as a done one.
    if (champion < 0 || champion >= d.ChampionCount || ChampionAt(champion)->hp == 0) {
        ReturnInt(0);
        return;
    }
    const char* trace = TraceIndentStart(AttackTrace);
    Champion* c = ChampionAt(champion);
    int32_t* p = StartPartyAttackHook(&Work.hook);
    Work.params = p;
    p[0] = champion;
    p[1] = attackType;
    const int facing = c->facing & 3;
    p[2] = d.PartyX + DatabaseGameTables.dx[facing];
    p[3] = d.PartyY + DatabaseGameTables.dy[facing];
    FILE* f = AttackTraceFile(trace);
    // Nine zeroed bytes for eight copied ones keep the name terminated.
    char name[9] = {};
    std::memcpy(name, c->name, 8);
    if (f) {
        std::fprintf(f, "%s attacks from %02x(%02x,%02x) to %02x(%02x,%02x)\n", name, d.PartyLevel,
                     d.PartyX, d.PartyY, d.PartyLevel, p[2], p[3]);
        std::fprintf(f, "Attack type = %d\n", attackType);
    }
    const RN group = IsOnMap(p[2], p[3]) ? GetMonsterAt(p[2], p[3]) : RNeof;
    d.AttackTargetGroup = static_cast<int16_t>(group);
    const uint8_t* record = group == RNeof ? nullptr : GroupRecord(group);
    // Without a group, p[4] is 0, which stops ApplyPhysicalAttackResult before any cost, and p[5]
    // is 99, beyond the 0 to 31 a real type can have.
    p[4] = record != nullptr ? group : 0;
    p[5] = record != nullptr ? record[4] & 31 : 99;
    // Mind the column names: kAttackProbability fills p[9], which is charged as the action delay,
    // and kAttackTime fills p[8], which is awarded as experience.
    p[9] = AttackTableValue(kAttackProbability, attackType);
    p[6] = AttackTableValue(kAttackSkill, attackType);
    if (f) std::fprintf(f, "Skill number required = %02d\n", p[6]);
    p[7] = AttackTableValue(kAttackEnergy, attackType) + static_cast<int32_t>(RandomBit());
    p[8] = AttackTableValue(kAttackTime, attackType);
    if (f) std::fprintf(f, "staminaCost = %d\nexperiencedGained = %d\n", p[7], p[8]);
    p[13] = 0;
    const uint8_t targetSquare = IsOnMap(p[2], p[3]) ? GetCellFlags(p[2], p[3]) : 0;
    Work.result = 1;
    if (p[6] == 3 || (p[6] >= 16 && p[6] <= 19)) {
        const int32_t mastery = DetermineMastery(champion, p[6]);
        // Mana needed for skills 3 and 16 to 19 falls with mastery: 2 gives 5, and 6 or more gives
        // 1, so it never reaches 0.
        p[10] = 7 - std::min(6, mastery);
        if (f)
            std::fprintf(f, "Skill %d is Wizard skill.  Mastery=%d\nneededMana = %d\n", p[6],
                         mastery, p[10]);
    } else {
        p[10] = 0;
    }
    // Runs once the block is complete, so the script sees the action as planned and can alter it.
    RunPartyAttackHook(&Work.hook, p, 0);
    // A negative type cancels the action; nothing has been charged yet.
    if (p[1] < 0) {
        ReturnInt(0);
        return;
    }
    if (!RunFamily(p, &Work.hook, targetSquare, trace)) {
        Work.result = 1;
        // With no fuse routine bound there is nothing to wait for, so the action finishes at once.
        if (LookupRoutine(kAttemptFuseRoutine) == nullptr) {
            FinishAction(p, &Work.hook, trace);
            return;
        }
        // Must be set before the call so that the next entry resumes here. No answer is given yet;
        // FinishAction gives it.
        Work.state = kChampionAttackAfterFuse;
        CallRoutine2(kAttemptFuseRoutine, p[2], p[3]);
        return;
    }
    FinishAction(p, &Work.hook, trace);
}

namespace {
// Unpacks the routine's frame words into the two arguments.
void ChampionAttackEntry(const FrameWord* args) {
    ChampionAttack(static_cast<int32_t>(args[0]), static_cast<int32_t>(args[1]));
}
}  // namespace

void BindCombatRoutines() {
    ResetCombat();
    BindRoutine(kChampionAttackRoutine, ChampionAttackEntry);
}

// Drops a fuse action still waiting to finish and lets the script error box appear again.
void ResetCombat() {
    Work = ChampionAttackWork{};
    PartyAttackErrorShown = false;
}
