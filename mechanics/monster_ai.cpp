/*
 * Runs one step of behaviour for the creature group on a square when one of its timers fires or
 * when something disturbs it. MonsterAI passes the step through the first-stage checks, and a step
 * that survives them is dispatched by timer function and by the group's fear value. The branches
 * share an AIStep, whose timer entry is built up along the way and queued at the end with the
 * earlier of the next pose and the next action. Direction searches also talk through globals, such
 * as SecondChoiceDirection and DirectionTried, so their call order matters. The remaining routines
 * resolve attacks, thefts and missile hits.
 */
#include "mechanics/monster_ai.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/champion_condition.h"
#include "game/commands.h"
#include "game/game_state.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "game/skills.h"
#include "game/status_boxes.h"
#include "mechanics/creatures.h"
#include "mechanics/missiles.h"
#include "mechanics/move_object.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "script/hooks.h"

// An entry of 13 is a marker: StealFromChampion replaces it with 13 plus a draw below 17, so six
// of the eight entries lead to a random slot from 13 to 29.
const uint8_t kTheftSlots[kTheftSlotCount] = {0, 1, 13, 13, 13, 13, 13, 13};
// Overwritten by every PossibleMove call, so a caller has to read it before testing another
// direction. RandomMove reads partyThere this way.
PossibleMoveResultRecord PossibleMoveResult = {false, false, RNeof, false};
// Cleared once per step in MonsterAI and set by PossibleMove whatever its answer.
// FindPossibleDirection skips marked directions, so within one step it only looks at those not yet
// tested.
bool DirectionTried[4];
// Set by PossibleMove for invincible creatures alone and cleared in the first stage for them
// alone. TwoStepPossible refuses a direction marked here.
bool FluxcageBlocked[4];
// Counts fluxcage refusals in this step. ProcessInvincible opens up more escape directions as it
// grows.
int16_t FluxcageCount;
// Lets PossibleMove, which receives only a descriptor and a square, ask whether this group may
// enter a teleporter's target level. The first stage sets it before any move is tested.
RN AICurrentGroup = RNeof;
int32_t AIGroupX = 0;
int32_t AIGroupY = 0;
int32_t AIPartyDirection = 0;
// SecondChoiceDirection as it stood just after the direction to the party was found. Later
// searches overwrite the global, and GetPreferredDirection restores it from here.
int16_t AISecondChoiceCopy = 0;

namespace {

// The slot and the tick of the last pair that TurnMember turned.
int32_t PairTurnSlot = -1;
// Both values are needed: the slot alone would block the pair's turns in later ticks, and the tick
// alone would block other groups acting in the same tick.
uint32_t PairTurnTime = 0;

// Group record bytes.
constexpr int kGroupType = 4;
// SlotIndex reads this byte as the index of the group's active slot, which holds only while the
// group is on the party's level.
constexpr int kGroupPositions = 5;
// The low four bits hold the fear value, and bits 5 and 6 hold the index of the last member. For
// example, 0x65 gives fear 5 and last index 3, which means four members.
constexpr int kGroupState = 14;
// Active-group slot bytes.
constexpr int kSlotFacings = 2;
// Holds only the low byte of the tick, so the age of a move is worked out modulo 256.
constexpr int kSlotLastMove = 4;
// The number of steps a frightened group keeps fleeing once it has lost sight of the party.
// FleeStep counts it down and StealFromChampion sets it.
constexpr int kSlotFear = 5;
// Two bytes, x then y: the square where the party was last noted. Following and fleeing steer by
// it when the party is out of sight.
constexpr int kSlotParty = 6;
constexpr int kSlotPrevious = 8;
constexpr int kSlotHome = 10;
// One byte per member, whose top bit tells that the member is in its attack pose.
constexpr int kSlotPoses = 12;
constexpr int kPoseAttacking = 0x80;
// A positions byte with this value is taken as a whole, not as four two-bit positions.
constexpr int kAllCentred = 255;
// Descriptor bytes and words.
constexpr int kDescSound = 1;
constexpr int kDescAttributes = 2;
constexpr int kDescTimePerMove = 6;
constexpr int kDescAttackRest = 7;
constexpr int kDescAttack = 10;
constexpr int kDescPoison = 11;
constexpr int kDescDexterity = 12;
// Bits 8 to 11 hold the smell distance and bits 12 to 15 the attack range. For example, 0x3A00
// gives a smell distance of 10 and a range of 3.
constexpr int kDescSenses = 14;
constexpr int kDescWord16 = 16;
// The low four bits are ticks added after an attack, and the next four are the pose delay used
// when the party is far away.
constexpr int kDescWord20 = 20;
// Two bytes that are joined with the first as the high one, unlike the little-endian words read by
// DescWord.
constexpr int kDescWounds = 22;
constexpr int kDescAttackType = 24;
constexpr uint16_t kAttrSeesAll = 0x0004;
constexpr uint16_t kAttrBlocked = 0x0008;
constexpr uint16_t kAttrRandomTarget = 0x0010;
constexpr uint16_t kAttrLevitating = 0x0020;
constexpr uint16_t kAttrNonMaterial = 0x0040;
constexpr uint16_t kAttrInvincible = 0x2000;
constexpr int kThiefType = 2;
constexpr int kNeverMoves = 255;
// Stands in for the time per move of a creature that never moves, so that its waiting times stay
// moderate. PossibleMove still refuses it every step by testing the descriptor byte itself.
constexpr int kNeverMovesDelay = 100;
constexpr int kFootprintTrailTimeLimit = 15;
constexpr int kSoundJump = 17;
constexpr int kSoundChampionHurt = 9;  // + the champion's index
constexpr int kAttackSkill = 7;
constexpr int kAttackExperienceSource = 6;
constexpr int kPoisonAttribute = 4;
// Bounds the passes over a square's object list in HitMissilesAtPosition, since every hit starts
// the walk again.
constexpr int kRestartLimit = 1000;

// Report bits of word A.
constexpr uint32_t kATurnedToParty = 0x00000001;
constexpr uint32_t kAIdleTurn = 0x00000004;
constexpr uint32_t kAInvincibleNoWay = 0x00000008;
constexpr uint32_t kAJumpFailed = 0x00000010;
constexpr uint32_t kAJumped = 0x00000020;
constexpr uint32_t kAWaits = 0x00000040;
constexpr uint32_t kAWaitsDisturbed = 0x00000080;
constexpr uint32_t kADisturbedMoved = 0x00000100;
constexpr uint32_t kAExplosionNoMove = 0x00000200;
constexpr uint32_t kAFinishTurned = 0x00000400;
constexpr uint32_t kAFinishRequeue = 0x00000800;
constexpr uint32_t kARandomJump = 0x00002000;
constexpr uint32_t kAToStandardFinish = 0x00004000;
constexpr uint32_t kARandomFound = 0x00008000;
constexpr uint32_t kARandomFailed = 0x00010000;
constexpr uint32_t kARandomMoved = 0x00020000;
constexpr uint32_t kARandomDone = 0x00040000;
constexpr uint32_t kARandomFights = 0x00080000;
constexpr uint32_t kARandomNone = 0x00100000;
constexpr uint32_t kADeadMember = 0x00200000;
constexpr uint32_t kADeadMemberDied = 0x00400000;
constexpr uint32_t kAOffLevelFailed = 0x02000000;
constexpr uint32_t kAOffLevelMoved = 0x04000000;
constexpr uint32_t kAFirstStageEnded = 0x08000000;
constexpr uint32_t kAFirstStagePassed = 0x10000000;
constexpr uint32_t kAFunction31 = 0x20000000;
constexpr uint32_t kAFunction31Fights = 0x40000000;
// The top bit of the word, so the signed value handed to the moved hook is negative whenever this
// bit is set.
constexpr uint32_t kAFunction30 = 0x80000000;
// Report bits of word B.
constexpr uint32_t kB30Frightened = 0x00000001;
constexpr uint32_t kB30Turned = 0x00000002;
constexpr uint32_t kB30RandomMove = 0x00000010;
constexpr uint32_t kB29 = 0x00000020;
constexpr uint32_t kBATimer = 0x00000040;
constexpr uint32_t kBASeen = 0x00000080;
constexpr uint32_t kBACalm = 0x00000100;
constexpr uint32_t kBAFights = 0x00000200;
constexpr uint32_t kBAHunts = 0x00000400;
constexpr uint32_t kBAFighting = 0x00000800;
constexpr uint32_t kBAFar = 0x00001000;
constexpr uint32_t kBMember = 0x00002000;
constexpr uint32_t kBMemberFrightened = 0x00004000;
constexpr uint32_t kBMemberPoseEnds = 0x00008000;
constexpr uint32_t kBMemberNotAttacking = 0x00010000;
constexpr uint32_t kBOffLevelMemberDropped = 0x00020000;

const char* const kDirectionTraceNames[4] = {"North", "East", "South", "West"};

// The format attribute has the compiler check the arguments against the format string, as it does
// for printf.
void AITraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AITraceLine(const char* format, ...) {
    if (!AITrace || TraceFile() == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(TraceFile(), format, args);
    va_end(args);
}

int GroupType(const uint8_t* group) {
    return group[kGroupType] & 0x1F;
}
int LastIndex(const uint8_t* group) {
    return (group[kGroupState] >> 5) & 3;
}
int FearOf(const uint8_t* group) {
    return group[kGroupState] & 0x0F;
}
// Keeps the upper four bits, because the index of the last member is stored there.
void SetFear(uint8_t* group, int fear) {
    group[kGroupState] = static_cast<uint8_t>((group[kGroupState] & 0xF0) | (fear & 0x0F));
}
uint16_t DescWord(const uint8_t* descriptor, int offset) {
    return ReadLE16(descriptor + offset);
}
int SmellDistance(const uint8_t* descriptor) {
    return (DescWord(descriptor, kDescSenses) >> 8) & 15;
}
int AttackRange(const uint8_t* descriptor) {
    return DescWord(descriptor, kDescSenses) >> 12;
}
// Returns null when there are no active groups or the index is out of range. SlotIndex gives -1
// for a missing group, so that case also ends up as null here.
uint8_t* SlotAt(int index) {
    if (d.ActiveGroups == nullptr || index < 0 || index >= d.ActiveGroupCapacity) return nullptr;
    return d.ActiveGroups + kActiveGroupSlotBytes * index;
}
bool PartyStandsOn(int32_t x, int32_t y) {
    return d.CurrentLevel == d.PartyLevel && d.PartyX == x && d.PartyY == y;
}
// Time and level share one 32-bit word with the level in the top byte, so adding to the word
// leaves the level alone as long as the time stays within its 24 bits.
void AddToEntryTime(uint8_t* entry, int32_t amount) {
    WriteLE32(entry, TimerTimeAndLevel(entry) + static_cast<uint32_t>(amount));
}
// Guards the launch in TAG00c9c0: a hook may put another value in the missile word, and the attack
// is then made at close quarters instead.
bool IsCreatureMissile(RN rn) {
    return (rn >= 0xFF80 && rn <= 0xFF84) || rn == 0xFF86 || rn == 0xFF87;
}
// The step limit ends the walk even if the chain of objects loops back on itself.
bool HasFluxcage(int32_t x, int32_t y) {
    RN o = GetFirstObject(x, y);
    for (int32_t steps = 0; o != RNeof && o != RNnul && steps < 65536; ++steps) {
        if (GetRecordType(o) == DBCloud) {
            const uint8_t* cloud = RecordOfRN(o);
            if (cloud != nullptr && (RecordWord(cloud, 1) & 0x7F) == kCloudFluxcage) return true;
        }
        o = GetNextObject(o);
    }
    return false;
}

// The state of one step of the handler.
struct AIStep {
    // The record is looked up from this number whenever it is needed, because a move or a hit
    // during the step can remove the group.
    RN groupRN;
    int32_t x, y;  // the square on which the step began
    // A private copy made by the first stage. Steps that end in that stage may leave it zeroed.
    uint8_t descriptor[kMonsterDescriptorSize];
    MonsterAIStepRecord* record;
    // The timer entry under construction. Bytes 6 and 7 follow the group when it moves, while x
    // and y above keep the starting square.
    uint8_t entry[kTimerEntrySize];
    int32_t direction;
    int fear;
    int size;
    bool invincible;
    int32_t ticksSinceMove;  // -1: a move was found not yet due
    int32_t timePerMove;
    // Starts at 24, which is more than any smell distance since that is at most 15. Once measured,
    // 0 means that the party is not seen.
    int32_t attackDistance;
    int32_t budget;
    int32_t u;  // the call's timeUntilAlternateUpdate
    // Dispatch changes 29, 30 and 31 back to the negative value of the disturbance that caused
    // them, and later code tests for that value.
    int32_t function;
    // The tick of the next pose change. 0 means that no pose has been worked out in this step yet.
    int32_t nextPose;  // i_60
    int32_t distance;  // Manhattan distance to the party
    bool moved;
    // Read only when a disturbance step has moved the group: it decides whether the group is put
    // back to hunting.
    bool hunting;
    bool aTimer;
    // Set once the step needs no further work, whether a timer was queued or not. Callers must
    // return without queueing another.
    bool ended;
};

// Callers must expect null after anything that can damage or move the group.
uint8_t* Group(const AIStep& s) {
    return GetGroupRecord(s.groupRN);
}
int SlotIndex(const AIStep& s) {
    const uint8_t* g = Group(s);
    return g != nullptr ? g[kGroupPositions] : -1;
}
uint8_t* Slot(const AIStep& s) {
    return SlotAt(SlotIndex(s));
}
int Last(const AIStep& s) {
    const uint8_t* g = Group(s);
    return g != nullptr ? LastIndex(g) : 0;
}
// Writes the step's copy and the record together. Branches test the copy, while the next step
// reads the record.
void SetStepFear(AIStep& s, int fear) {
    s.fear = fear;
    if (uint8_t* g = Group(s)) SetFear(g, fear);
}
void NotePartySquare(const AIStep& s) {
    if (uint8_t* slot = Slot(s)) {
        slot[kSlotParty] = static_cast<uint8_t>(d.PartyX);
        slot[kSlotParty + 1] = static_cast<uint8_t>(d.PartyY);
    }
}
void EndStep(AIStep& s) {
    s.ended = true;
}

// Whether the move is due by the time budget b; when it is not, the rest of b is the budget of
// the step and the step is marked as waiting.
bool MoveIsDue(AIStep& s, int32_t b) {
    // A budget of 10 makes a move due 5 ticks after the last one. After 3 ticks the rest is 2,
    // which becomes the wait, and -1 then keeps any later move in the same step from being due.
    const int32_t rest = b / 2 - s.ticksSinceMove;
    if (s.ticksSinceMove >= 0 && rest <= 0) return true;
    s.budget = rest;
    s.ticksSinceMove = -1;
    return false;
}

// The group moves from the step's square to (tx, ty); false when the move ended the step.
bool MoveGroupTo(AIStep& s, int32_t tx, int32_t ty) {
    const int32_t fromX = s.entry[6], fromY = s.entry[7];
    // A nonzero result ends the step at once, with no slot update and no timer queued from here.
    if (MoveObject(s.groupRN, fromX, fromY, tx, ty, nullptr, &s.record->watch) != 0) {
        EndStep(s);
        return false;
    }
    // The group can come to rest somewhere other than the square asked for, so the timer takes the
    // destination the move reported. A timer naming the wrong square would not find the group.
    s.entry[6] = static_cast<uint8_t>(LastMoveDestination.x);
    s.entry[7] = static_cast<uint8_t>(LastMoveDestination.y);
    if (uint8_t* slot = Slot(s)) {
        // RandomMove reads this square to make turning straight back unlikely.
        slot[kSlotPrevious] = static_cast<uint8_t>(fromX);
        slot[kSlotPrevious + 1] = static_cast<uint8_t>(fromY);
        slot[kSlotLastMove] = static_cast<uint8_t>(d.Time);
    }
    s.moved = true;
    return true;
}

// Masking the direction lets callers pass sums such as direction + 2 without wrapping them first.
void StepFrom(int32_t x, int32_t y, int32_t direction, int32_t steps, int32_t* tx, int32_t* ty) {
    *tx = x + steps * DatabaseGameTables.dx[direction & 3];
    *ty = y + steps * DatabaseGameTables.dy[direction & 3];
}

// Adds n - 1 to n + 2 ticks but never less than 1, so the entry always moves past its present
// time. With n = 0 and a draw of 0 the sum is -1, which is raised to 1.
void AddRandomDelay(AIStep& s, int32_t n) {
    int32_t amount = static_cast<int32_t>(Random0To3()) + n - 1;
    if (amount < 1) amount = 1;
    AddToEntryTime(s.entry, amount);
}

// Skips the animation when a pose time is already known, so that one step does not advance the
// pose twice.
void AnimateOnce(AIStep& s) {
    if (s.nextPose == 0) s.nextPose = AnimateGroup(SlotIndex(s), -1, false);
}

// Ends the step with one timer for the whole group, whatever kind of timer started it.
void RequeueGroupTimer(AIStep& s) {
    s.entry[4] = kTimerMonsterGroup;
    AnimateOnce(s);
    Set_Monster_Timer(s.entry, &s.nextPose, s.u, s.aTimer);
    EndStep(s);
}

// The flag only governs the fear value. The members' attacks and timers are cleared in both cases,
// so that the group timer queued next is not joined by older ones.
void MarkHunting(AIStep& s, bool flag) {
    if (flag) SetStepFear(s, kFearHunting);
    if (uint8_t* slot = Slot(s)) ClearGroupAttackAndTimers(slot, s.x, s.y);
}

// Records the direction even when the move is refused. Callers that settle on another direction
// set it again.
bool TryMove(AIStep& s, int32_t direction, bool pit) {
    s.direction = direction & 3;
    return PossibleMove(s.descriptor, s.x, s.y, direction & 3, pit);
}

// Picks a random direction only for a group that neither moved nor found a move to wait for.
// Otherwise the members turn the way they went or are about to go.
void TurnGroupIdle(AIStep& s) {
    if (!s.moved && s.ticksSinceMove >= 0) s.direction = static_cast<int32_t>(Random0To3());
    s.record->reportA |= kAIdleTurn;
    TurnGroupToward(SlotIndex(s), s.direction, Last(s), s.size);
}

// Decides how a step ends once moving is settled: wait as it is, turn and wait, or, for a
// disturbance that changed nothing, stop without a new timer.
void StandardFinish(AIStep& s) {
    AITraceLine("      MAI Entering Standard_Finish\n");
    if (!s.moved) {
        // A group that stayed put waits unturned three times in four when the party's distance
        // exceeds its smell. An unmeasured distance of 24 always passes this test, and a distance
        // of 0 never does.
        if (Random0To3() != 0 && s.attackDistance > SmellDistance(s.descriptor)) {
            s.record->reportA |= kAWaits;
            // Values below -1 mark disturbance steps, which run beside the group's regular timers.
            // Those timers are still queued, so adding one here would make the group act twice as
            // often.
            if (s.function < -1) {
                s.record->reportA |= kAWaitsDisturbed;
                EndStep(s);
                return;
            }
            AddRandomDelay(s, s.budget);
            RequeueGroupTimer(s);
            return;
        }
        if (s.function == kMonsterDisturbedByExplosion) {
            s.record->reportA |= kAExplosionNoMove;
            EndStep(s);
            return;
        }
    }
    s.record->reportA |= kAFinishTurned;
    TurnGroupIdle(s);
    if (s.function < -1) {
        if (!s.moved) {
            EndStep(s);
            return;
        }
        s.record->reportA |= kADisturbedMoved;
        // The move has made the older timers useless, so they are cleared before the single group
        // timer is queued. In the other order the new timer would be at risk too.
        MarkHunting(s, s.hunting);
    }
    s.record->reportA |= kAFinishRequeue;
    AddRandomDelay(s, s.budget);
    RequeueGroupTimer(s);
}

// Tries to jump two squares at once. It ends the step when no jump is found or the move fails.
// Otherwise it leaves the group moved or marked as waiting, and the caller must still finish the
// step.
void ProcessInvincible(AIStep& s, int32_t direction) {
    AITraceLine("      MAI Entering Process_Invincible\n");
    // Called for its side effects: testing the directions not yet tried fills FluxcageBlocked and
    // FluxcageCount, which the choices below depend on.
    FindPossibleDirection(s.descriptor, s.x, s.y, false);
    // Wanted direction first, then the second choice. The reverse of the second choice needs at
    // least one fluxcage refusal and the way back needs two. For direction 0 and second choice 1
    // the order is 0, 1, 3, 2.
    int32_t chosen = -1;
    const int32_t second = SecondChoiceDirection & 3;
    if (TwoStepPossible(s.descriptor, s.x, s.y, direction & 3))
        chosen = direction & 3;
    else if (TwoStepPossible(s.descriptor, s.x, s.y, second))
        chosen = second;
    else if (FluxcageCount >= 1 && TwoStepPossible(s.descriptor, s.x, s.y, (second + 2) & 3))
        chosen = (second + 2) & 3;
    else if (FluxcageCount >= 2 && TwoStepPossible(s.descriptor, s.x, s.y, (direction + 2) & 3))
        chosen = (direction + 2) & 3;
    // With nowhere to go, the group faces the wanted direction and tries again after the current
    // budget.
    if (chosen < 0) {
        s.record->reportA |= kAInvincibleNoWay;
        TurnGroupToward(SlotIndex(s), direction & 3, Last(s), s.size);
        AddRandomDelay(s, s.budget);
        RequeueGroupTimer(s);
        return;
    }
    s.direction = chosen;
    int32_t tx, ty;
    StepFrom(s.x, s.y, chosen, 2, &tx, &ty);
    RequestSound(kSoundJump, tx, ty, 1);
    if (!MoveIsDue(s, s.budget)) return;
    if (!MoveGroupTo(s, tx, ty)) {
        s.record->reportA |= kAJumpFailed;
        return;
    }
    s.record->reportA |= kAJumped;
}

void ProcessInvincibleAndFinish(AIStep& s) {
    AITraceLine("      MAI Entering Process_Invincible_And_Finish\n");
    if (s.moved)
        AITraceLine("      MAI bool_36 true..skiping 'while'\n");
    else if (s.ticksSinceMove < 0)
        AITraceLine("      MAI w_54 = -1...skipping 'while'\n");
    else if (!s.invincible)
        AITraceLine("      MAI Not invincible...skipping 'while'\n");
    if (!s.moved && s.ticksSinceMove >= 0 && s.invincible) {
        // An explosion always leads to a jump attempt, other steps one time in four. The body runs
        // at most once in practice, because ProcessInvincible either ends the step, moves the
        // group or sets ticksSinceMove to -1.
        while (s.function == kMonsterDisturbedByExplosion || Random0To3() == 0) {
            const int32_t direction = static_cast<int32_t>(Random0To3());
            s.direction = direction;
            // No target square supplied a second choice here, so the direction to the right of the
            // random one serves.
            SecondChoiceDirection = static_cast<int16_t>((direction + 1) & 3);
            s.record->reportA |= kARandomJump;
            ProcessInvincible(s, direction);
            if (s.ended) return;
            if (s.moved || s.ticksSinceMove < 0) break;
        }
    }
    s.record->reportA |= kAToStandardFinish;
    StandardFinish(s);
}

// Tries the wanted direction, then the two sides, and the way back only one time in four. With
// direction 1 and second choice 2 the order is 1, 2, 0, 3. SecondChoiceDirection must be set for
// the same target before the call.
void MoveInDirection(AIStep& s, int32_t direction, int32_t budget, bool pit) {
    direction &= 3;
    s.budget = budget;
    int32_t chosen = -1;
    if (TryMove(s, direction, pit)) {
        chosen = direction;
    } else {
        const int32_t second = SecondChoiceDirection & 3;
        // Leave to pass pits carries over to the second choice only half the time, and the last
        // two tries never get it.
        const bool secondPit = pit && RandomBit() != 0;
        if (TryMove(s, second, secondPit))
            chosen = second;
        else if (TryMove(s, (second + 2) & 3, false))
            chosen = (second + 2) & 3;
        else if (Random0To3() == 0 && TryMove(s, (direction + 2) & 3, false))
            chosen = (direction + 2) & 3;
    }
    if (chosen < 0) {
        // An invincible creature with no single step open may still leap over what blocks it. That
        // attempt may end the step, so the finish runs only if it did not.
        if (s.invincible) {
            ProcessInvincible(s, direction);
            if (!s.ended) ProcessInvincibleAndFinish(s);
            return;
        }
        TurnGroupToward(SlotIndex(s), direction, Last(s), s.size);
        AddRandomDelay(s, s.budget);
        RequeueGroupTimer(s);
        return;
    }
    s.direction = chosen;
    // When the move is not yet due, the group keeps its square, and the finish below turns it to
    // the chosen direction or makes it wait out the remaining budget.
    if (MoveIsDue(s, s.budget)) {
        int32_t tx, ty;
        StepFrom(s.x, s.y, chosen, 1, &tx, &ty);
        if (!MoveGroupTo(s, tx, ty)) return;
    }
    ProcessInvincibleAndFinish(s);
}

// Declared ahead because RandomMove, defined first, can turn into a fight.
void SetMonsterFearTimers(AIStep& s, bool delay);

// Tries the four directions clockwise from start and takes the first open one. Running into the
// party can start a fight instead, except in an explosion step.
void RandomMove(AIStep& s, int32_t start) {
    s.budget = s.timePerMove;
    for (int i = 0; i < 4; ++i) {
        const int32_t direction = (start + i) & 3;
        s.direction = direction;
        int32_t tx, ty;
        StepFrom(s.x, s.y, direction, 1, &tx, &ty);
        // The square the group came from is passed over three times in four, which keeps it from
        // pacing to and fro, yet a dead end can still be left.
        bool skipped = false;
        if (const uint8_t* slot = Slot(s))
            if (tx == slot[kSlotPrevious] && ty == slot[kSlotPrevious + 1])
                skipped = Random0To3() != 0;
        if (skipped) continue;
        if (PossibleMove(s.descriptor, s.x, s.y, direction, false)) {
            s.record->reportA |= kARandomFound;
            if (MoveIsDue(s, s.budget)) {
                if (!MoveGroupTo(s, tx, ty)) {
                    s.record->reportA |= kARandomFailed;
                    return;
                }
                s.record->reportA |= kARandomMoved;
            }
            s.record->reportA |= kARandomDone;
            ProcessInvincibleAndFinish(s);
            return;
        }
        // Refers to the PossibleMove call just above. It has to be read before
        // FindPossibleDirection below overwrites it.
        if (PossibleMoveResult.partyThere) {
            if (s.function != kMonsterDisturbedByExplosion) {
                // A frightened group that still has another way out fights only half the time. A
                // cornered one always fights, since every direction tested so far was refused and
                // the search finds no other.
                bool fight = true;
                if (s.fear == kFearFrightenedState &&
                    FindPossibleDirection(s.descriptor, s.x, s.y, false) != 0)
                    fight = RandomBit() != 0;
                if (fight) {
                    s.record->reportA |= kARandomFights;
                    SetMonsterFearTimers(s, s.aTimer);
                    return;
                }
            }
            NotePartySquare(s);
        }
    }
    s.record->reportA |= kARandomNone;
    ProcessInvincibleAndFinish(s);
}

void ChaseParty(AIStep& s) {
    NotePartySquare(s);
    // Finding the direction also sets the second choice that MoveInDirection reads. Half the move
    // time, rounded up, is the budget: a time per move of 9 gives 5, and MoveIsDue halves that
    // again to 2 ticks.
    MoveInDirection(s, DirectionToSquare(s.x, s.y, d.PartyX, d.PartyY), (s.timePerMove + 1) / 2,
                    true);
}

// Walks to the square where the party was last noted. If it is already there, the trail is lost
// and the group goes back to wandering.
void FollowLostParty(AIStep& s) {
    const uint8_t* slot = Slot(s);
    if (slot == nullptr) {
        EndStep(s);
        return;
    }
    const int32_t px = slot[kSlotParty], py = slot[kSlotParty + 1];
    // Without this test a group already on that square would ask for a direction from the square
    // to itself.
    if (s.x == px && s.y == py) {
        SetStepFear(s, kFearWandering);
        TurnGroupIdle(s);
        if (s.function < -1) {
            EndStep(s);
            return;
        }
        AddRandomDelay(s, s.timePerMove);
        RequeueGroupTimer(s);
        return;
    }
    MoveInDirection(s, DirectionToSquare(s.x, s.y, px, py), s.timePerMove, true);
}

// Ends a fright: the group wanders again and turns at random. A disturbance step stops there,
// while a timer step queues the next group timer.
void CalmDown(AIStep& s) {
    SetStepFear(s, kFearWandering);
    TurnGroupIdle(s);
    if (s.function < -1) {
        EndStep(s);
        return;
    }
    AddRandomDelay(s, s.timePerMove);
    RequeueGroupTimer(s);
}

// Flees from the party if it is seen, otherwise counts the fright down and heads either home or
// away from the last noted square.
void FleeStep(AIStep& s) {
    const uint8_t* group = Group(s);
    uint8_t* slot = Slot(s);
    if (group == nullptr || slot == nullptr) {
        EndStep(s);
        return;
    }
    // Fleeing takes about three quarters of the normal time. A time per move of 10 gives 10 - 2 =
    // 8, as the quarter is rounded down.
    const int32_t fleeBudget = s.timePerMove - s.timePerMove / 4;
    if (PartySightDistance(Group(s), -1, s.x, s.y) != 0) {
        NotePartySquare(s);
        const int32_t m = DirectionToSquare(s.x, s.y, d.PartyX, d.PartyY);
        // Both choices were found towards the party, so both are turned half round. Leaving this
        // one as it was would send a blocked group back at the party.
        SecondChoiceDirection = static_cast<int16_t>((SecondChoiceDirection + 2) & 3);
        MoveInDirection(s, (m + 2) & 3, fleeBudget, true);
        return;
    }
    // Falls only in steps where the party is out of sight, so a group being chased does not calm
    // down through this count.
    slot[kSlotFear] = static_cast<uint8_t>(slot[kSlotFear] - 1);
    if (slot[kSlotFear] == 0) {
        CalmDown(s);
        return;
    }
    if (RandomBit() != 0) {
        // No direction has been tested before this point in the step, so a result of 0 means that
        // all four are closed. With the party next to it, the group gives up fleeing.
        if (FindPossibleDirection(s.descriptor, s.x, s.y, false) == 0 && s.distance <= 1) {
            CalmDown(s);
            return;
        }
        MoveInDirection(s, DirectionToSquare(s.x, s.y, slot[kSlotHome], slot[kSlotHome + 1]),
                        s.timePerMove, true);
        return;
    }
    // Away from where the party was last noted, since its real position is not in sight.
    const int32_t m = DirectionToSquare(s.x, s.y, slot[kSlotParty], slot[kSlotParty + 1]);
    SecondChoiceDirection = static_cast<int16_t>((SecondChoiceDirection + 2) & 3);
    MoveInDirection(s, (m + 2) & 3, fleeBudget, true);
}

// Switches the group from one shared timer to a timer per member and sets its fear to fighting.
// With delay set, the members start later, as they do when the fight begins from a pose update or
// an attack.
void SetMonsterFearTimers(AIStep& s, bool delay) {
    // In a missile step the group's own timers are still queued, and the members would otherwise
    // act on both the old and the new ones.
    if (s.function == kMonsterDisturbedByMissile) DeleteMonsterTimers(s.x, s.y);
    NotePartySquare(s);
    SetStepFear(s, kFearFightingState);
    AITraceLine("      MAI Set Fear Factor to 6.  Turn Individuals\n");
    AITraceLine("      MAI Set TT_B<n> timer for each Group Member\n");
    const int last = Last(s);
    // Two creatures of this size turn together, so TurnMember is told to turn the partner as well.
    const bool pairs = last > 0 && s.size == 1;
    for (int n = last; n >= 0; --n) {
        const uint8_t* slot = Slot(s);
        const int facing = slot != nullptr ? GetTwoBitField(slot[kSlotFacings], n) : 0;
        uint32_t time;
        // A member already facing the party acts on the next tick. Members other than 0 may skip
        // the turn half the time, while member 0 always turns if it has to. Turning costs 2 to 5
        // ticks instead of 1.
        if (facing == AIPartyDirection || (n != 0 && RandomBit() != 0)) {
            time = d.Time + 1;
        } else {
            s.record->reportA |= kATurnedToParty;
            TurnMember(SlotIndex(s), AIPartyDirection, n, pairs);
            time = d.Time + Random0To3() + 2;
        }
        if (delay) {
            int32_t extra = static_cast<int32_t>(Random0To3()) + s.descriptor[kDescAttackRest] / 2;
            // The extra delay never goes beyond the time that was left until the group's pending
            // update.
            if (extra > s.u) extra = s.u;
            time += static_cast<uint32_t>(extra);
        }
        // Set anew in each pass together with the time, because QueueMonsterTimer may change both
        // the function and the time of the entry it is given.
        s.entry[4] = static_cast<uint8_t>(kTimerMonsterMemberB + n);
        SetTimerTimeAndLevel(s.entry, time, s.entry[3]);
        QueueMonsterTimer(s.entry, AnimateGroup(SlotIndex(s), n, false));
    }
    EndStep(s);
}

// The first stage: true when it ended the step.
bool ProcessMonsterTimerChecks(AIStep& s) {
    MonsterAIStepRecord* record = s.record;
    const bool onPartyLevel = d.CurrentLevel == d.PartyLevel;
    const int32_t f = s.function;
    // Away from the party only a group timer or the timer of member 0 goes on. The timers of
    // members 1 to 3 run out here, so a group left behind while fighting shrinks back to one
    // timer.
    if (!onPartyLevel && f != kTimerMonsterGroupA && f != kTimerMonsterMemberA &&
        f != kTimerMonsterGroup && f != kTimerMonsterMemberB) {
        record->reportB |= kBOffLevelMemberDropped;
        AITraceLine("Skip monster AI because not party level  and timer is not for group leader\n");
        return true;
    }
    uint8_t* group = Group(s);
    if (s.groupRN == RNeof || s.groupRN == RNnul || group == nullptr) return true;
    // Has to be set before the first PossibleMove, which uses it for the teleporter check.
    AICurrentGroup = s.groupRN;
    const uint8_t* descriptor = MonsterDescriptor(GroupType(group));
    if (descriptor == nullptr) return true;  // creature types 27-31 have no descriptor
    // Disturbances skip this check. They are only turned into timers below, and the members are
    // checked when such a timer fires.
    if (f >= 0) {
        for (int m = 0; m <= LastIndex(group); ++m) {
            // The words from index 3 on hold the members' hit points. A member at 0 is given a hit
            // of 0 damage so that DamageMonster carries out its death.
            if (RecordWord(group, 3 + m) != 0) continue;
            record->reportA |= kADeadMember;
            if (DamageMonster(group, m, s.x, s.y, 0, 1, onPartyLevel ? 0 : 1, &record->watch) !=
                0) {
                // A nonzero result abandons this step and queues the same function for the same
                // square and tick, so that a fresh step looks up afresh what stands there.
                record->reportA |= kADeadMemberDied;
                uint8_t again[kTimerEntrySize];
                InitTimerEntry(again);
                SetTimerTimeAndLevel(again, d.Time, d.CurrentLevel);
                again[4] = static_cast<uint8_t>(f);
                again[5] = 0;
                again[6] = static_cast<uint8_t>(s.x);
                again[7] = static_cast<uint8_t>(s.y);
                again[8] = static_cast<uint8_t>(s.u);
                AddTimer(again);
                return true;
            }
            // The death of a member may have changed or removed the record, so the loop goes on
            // with a new pointer.
            group = Group(s);
            if (group == nullptr) return true;
        }
    }
    AITraceLine("      MAI All memebers of the group are alive\n");
    std::memcpy(s.descriptor, descriptor, kMonsterDescriptorSize);
    s.attackDistance = 24;
    const int tpm = s.descriptor[kDescTimePerMove];
    InitTimerEntry(s.entry);
    SetTimerTimeAndLevel(s.entry, d.Time, d.CurrentLevel);
    // A timer function is stored in one byte, so a negative disturbance is written as 0 until it
    // is converted further down.
    s.entry[4] = static_cast<uint8_t>(f >= 0 ? f : 0);
    // Quicker creatures get the larger value: a time per move of 10 gives 245 and one of 50 gives
    // 205.
    s.entry[5] = static_cast<uint8_t>(255 - tpm);
    s.entry[6] = static_cast<uint8_t>(s.x);
    s.entry[7] = static_cast<uint8_t>(s.y);
    s.entry[8] = 0;
    // A group away from the party gets a reduced step: one random move if it is open, then a long
    // wait. It has no active slot there, so poses, facings and sight are left out.
    if (!onPartyLevel) {
        const int32_t direction = static_cast<int32_t>(Random0To3());
        const bool allowed = PossibleMove(s.descriptor, s.x, s.y, direction, false);
        AITraceLine("      MAI Not on party level. PossibleMove(Random()=%s) returned %s.\n",
                    kDirectionTraceNames[direction], allowed ? "true" : "false");
        if (allowed) {
            int32_t tx, ty;
            StepFrom(s.x, s.y, direction, 1, &tx, &ty);
            const int16_t result = MoveObject(s.groupRN, s.x, s.y, tx, ty, nullptr, &record->watch);
            AITraceLine("      MAI MoveObject to (%02d,%02d) returned %d\n", tx, ty, result);
            if (result != 0) {
                record->reportA |= kAOffLevelFailed;
                AITraceLine("      MAI Skip monster AI because MoveObject non-zero\n");
                return true;
            }
            // The move can carry the group to another level, so the level is taken over along with
            // the square.
            s.entry[3] = static_cast<uint8_t>(LastMoveDestination.level);
            s.entry[6] = static_cast<uint8_t>(LastMoveDestination.x);
            s.entry[7] = static_cast<uint8_t>(LastMoveDestination.y);
            record->reportA |= kAOffLevelMoved;
        } else {
            AITraceLine("      MAI  No attempt to move monster. Que 37 timer\n");
        }
        // The wait is the larger of 16 ticks per level of distance and two moves. Two levels away
        // with a time per move of 20 compares 32 with 40 and waits 40.
        const int32_t levels = 16 * std::abs(d.CurrentLevel - d.PartyLevel);
        const int32_t moves = 2 * tpm;
        const int32_t wait = levels > moves ? levels : moves;
        AITraceLine("      MAI Setting timer 37.  Time equals:\n");
        AITraceLine("      MAI   16 * difference in levels = %d\n", levels);
        AITraceLine("      MAI   2*MonsterType->timePerMove = %d\n", moves);
        AITraceLine("      MAI   The larger number.....equals %d\n", wait);
        s.entry[4] = kTimerMonsterGroup;
        SetTimerTimeAndLevel(s.entry, d.Time + static_cast<uint32_t>(wait), s.entry[3]);
        AddTimer(s.entry);
        record->reportA |= kAFirstStageEnded;
        return true;
    }
    const bool invincible = (DescWord(s.descriptor, kDescAttributes) & kAttrInvincible) != 0;
    if (invincible) {
        // Returns without queueing a timer, so the creature takes no more steps from this one
        // while the game ends.
        if (d.GameEnding) {
            record->reportA |= kAFirstStageEnded;
            return true;
        }
        FluxcageCount = 0;
        for (bool& b : FluxcageBlocked) b = false;
    }
    const uint8_t* slot = Slot(s);
    if (slot == nullptr) return true;
    // The subtraction is cut to one byte so that it survives the wrap. A present low byte of 3 and
    // a last move at 250 give -247, which becomes 9 ticks.
    s.ticksSinceMove = static_cast<uint8_t>((d.Time & 0xFF) - slot[kSlotLastMove]);
    s.timePerMove = tpm == kNeverMoves ? kNeverMovesDelay : tpm;
    // While creatures are frozen, a timer step is put off by 4 ticks with its function and
    // remaining time kept. A disturbance is dropped, and invincible creatures are not held at all.
    if (d.CreatureFreezeCountdown != 0 && !invincible) {
        record->reportA |= kAFirstStageEnded;
        if (f < 0) return true;
        SetTimerTimeAndLevel(s.entry, d.Time + 4, d.CurrentLevel);
        s.entry[8] = static_cast<uint8_t>(s.u);
        AddTimer(s.entry);
        return true;
    }
    if (f >= 0) {
        record->reportA |= kAFirstStagePassed;
        // Only steps with a real timer function reach Dispatch. Disturbances always end in this
        // stage.
        return false;
    }
    // A disturbance is not handled on the spot but queued as timer 29, 30 or 31. This keeps the
    // reaction out of the code that caused it, which may still be using the group.
    const int32_t converted = f == kMonsterDisturbedByExplosion ? kTimerMonster29
                              : f == kMonsterDisturbedByMissile ? kTimerMonster30
                                                                : kTimerMonster31;
    // An attack by the party is answered on the next tick. Other disturbances wait for a quarter
    // of the move time less the ticks since the last move: 18 gives (18 + 2) / 4 = 5, and 2 ticks
    // after a move 3 remain.
    int32_t delay = 1;
    if (f != kMonsterAttackedByParty) {
        delay = (s.timePerMove + 2) / 4 - s.ticksSinceMove;
        if (delay < 1) delay = 1;
    }
    s.entry[4] = static_cast<uint8_t>(converted);
    SetTimerTimeAndLevel(s.entry, d.Time + static_cast<uint32_t>(delay), d.CurrentLevel);
    AITraceLine("      MAI Change negative timer function to type %d\n", converted);
    AddTimer(s.entry);
    record->reportA |= kAFirstStageEnded;
    return true;
}

// Stores the two flags before moving, because RandomMove and StandardFinish read them from the
// step rather than as arguments.
void RandomMoveFrom(AIStep& s, bool hunting, bool aTimer) {
    s.hunting = hunting;
    s.aTimer = aTimer;
    const int32_t direction = static_cast<int32_t>(Random0To3());
    s.direction = direction;
    RandomMove(s, direction);
}

void MemberTimer(AIStep& s) {
    // In the range 0 to 3, since Dispatch lets no function above kTimerMonsterLast through.
    const int m = s.function - kTimerMonsterMemberB;
    s.record->reportB |= kBMember;
    // A frightened group flees as one, so the timers of the other members are cleared before the
    // flight queues a group timer.
    if (s.fear == kFearFrightenedState) {
        s.record->reportB |= kBMemberFrightened;
        if (Last(s) > 0)
            if (uint8_t* slot = Slot(s)) ClearGroupAttackAndTimers(slot, s.x, s.y);
        FleeStep(s);
        return;
    }
    uint8_t* slot = Slot(s);
    if (slot == nullptr) {
        EndStep(s);
        return;
    }
    // The timer fired at the end of an attack pose. This step only puts the member back to its
    // normal pose and lets it rest, and the next one decides what it does.
    if (slot[kSlotPoses + m] & kPoseAttacking) {
        s.record->reportB |= kBMemberPoseEnds;
        s.nextPose = AnimateGroup(SlotIndex(s), m, false);
        // An attack duration of 0 with a draw of 0 would wrap to 65535 ticks: the rest is
        // never below 0.
        int32_t rest = static_cast<int32_t>(Random0To3()) + s.descriptor[kDescAttackRest] - 1;
        // Creatures with a long rest get a wider spread, from -2 to +5 ticks more.
        if (s.descriptor[kDescAttackRest] > 15) rest += static_cast<int32_t>(Random24() & 7) - 2;
        if (rest < 0) rest = 0;
        AddToEntryTime(s.entry, rest);
        Set_Monster_Timer(s.entry, &s.nextPose, s.u, false);
        EndStep(s);
        return;
    }
    s.record->reportB |= kBMemberNotAttacking;
    // A member that is gone keeps no timer.
    if (m > Last(s)) {
        EndStep(s);
        return;
    }
    uint8_t* group = Group(s);
    // Measured for this member alone. The check further down with -1 asks for the group as a
    // whole.
    s.attackDistance = PartySightDistance(group, m, s.x, s.y);
    if (s.attackDistance != 0) NotePartySquare(s);
    const uint16_t attributes = DescWord(s.descriptor, kDescAttributes);
    if (Last(s) == 0 && s.size < 2) {
        const uint32_t r = Random24();
        // One draw serves several independent tests: these two bits let the shuffle happen one
        // time in four, the next three choose between centring and stepping, and the lowest pick
        // the position.
        if ((r & 0xC0) == 0) {
            const uint8_t positions = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
            int candidate = -1;
            if (positions != kAllCentred) {
                // A creature off centre usually goes back to the centre. One time in eight it
                // moves to a neighbouring position instead, so position 0 leads to 1 or 3.
                if (r & 0x38)
                    SetMonsterGroupPositions(group, kAllCentred, d.CurrentLevel, 0);
                else
                    candidate = (r & 1) ? (positions + 1) & 3 : (positions + 3) & 3;
            } else {
                candidate = static_cast<int>(r & 3);
            }
            if ((r & 0x38) == 0 && s.attackDistance != 1 && s.size == 0 && candidate >= 0) {
                // Missiles at the old position strike before the creature leaves it. A result of 2
                // ends the step with no further use of the group and no new timer.
                const int32_t struck =
                    HitMissilesAtPosition(-1, s.x, s.y, positions, &s.record->watch);
                if (struck != 0 && MissileDamageResult == 2) {
                    EndStep(s);
                    return;
                }
                group = Group(s);
                if (group == nullptr) {
                    EndStep(s);
                    return;
                }
                SetMonsterGroupPositions(group, static_cast<uint8_t>(candidate), d.CurrentLevel, 0);
            }
        }
    }
    // Looked up again because the missile hits above may have changed or removed the group.
    group = Group(s);
    slot = Slot(s);
    if (group == nullptr || slot == nullptr) {
        EndStep(s);
        return;
    }
    // A creature with this attribute attacks without having to turn first.
    const bool faces = GetTwoBitField(slot[kSlotFacings], m) == AIPartyDirection ||
                       (attributes & kAttrSeesAll) != 0;
    if (s.attackDistance != 0 && faces) {
        const int range = AttackRange(s.descriptor);
        // Attacks need range and a shared row or column. Long-range creatures also hold back now
        // and then: with range 5 the draw fails for 0 to 3, which is 4 times in 16, while with
        // range 1 it never does.
        const bool refrains = s.attackDistance > range || (s.x != d.PartyX && s.y != d.PartyY) ||
                              static_cast<int>(RandomBelow(16)) + 1 < range;
        if (refrains) {
            // The group gives up fighting as single members and goes after the party as one, so
            // the separate timers are cleared before the chase queues its own.
            SetStepFear(s, kFearHunting);
            if (Last(s) > 0) ClearGroupAttackAndTimers(slot, s.x, s.y);
            ChaseParty(s);
            return;
        }
        const uint8_t positions = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
        const int position = GetTwoBitField(positions, m);
        // With range 1 a member of a spread-out group must stand in the half of the square nearest
        // the party. For party direction 0 these are positions 0 and 1. Large or centred creatures
        // and longer ranges are free of this.
        const bool attacks = range != 1 ||
                             ((attributes & kAttrBlocked) && Random0To3() != 0 &&
                              (attributes & kAttrRandomTarget)) ||
                             s.size != 0 || positions == kAllCentred ||
                             position == AIPartyDirection ||
                             position == ((AIPartyDirection + 1) & 3);
        if (attacks) {
            const bool made = TAG00c9c0(s.groupRN, group, s.x, s.y, m) != 0;
            // The pose becomes an attack pose only if the attack was really made. The next firing
            // then takes the branch above that ends it.
            s.nextPose = AnimateGroup(SlotIndex(s), m, made);
            AddToEntryTime(s.entry, static_cast<int32_t>(RandomBit()) +
                                        (DescWord(s.descriptor, kDescWord20) & 15));
        } else {
            // A member at the back tries to step forward instead of attacking. A lone creature
            // does so only half the time.
            if (!(Last(s) == 0 && RandomBit() != 0)) {
                // Picks the front position on the member's own side. With party direction 0,
                // position 2 leads to 1 and position 3 leads to 0.
                int target = ((position & 1) != (AIPartyDirection & 1)) ? (position + 1) & 3
                                                                        : (position + 3) & 3;
                bool free = GetMonsterAtPosition(group, target) == 0;
                // If the front is taken, half the time it tries the other back position: from
                // position 2, with 1 occupied, that is 3.
                if (!free && RandomBit() != 0 &&
                    GetMonsterAtPosition(group, (target + 2) & 3) == 0) {
                    target = (target + 2) & 3;
                    free = true;
                }
                if (free) {
                    const int32_t struck =
                        HitMissilesAtPosition(-1, s.x, s.y, positions, &s.record->watch);
                    if (struck != 0 && MissileDamageResult == 2) {
                        EndStep(s);
                        return;
                    }
                    group = Group(s);
                    if (group == nullptr) {
                        EndStep(s);
                        return;
                    }
                    // Positions are read again before the change, because a hit can alter the
                    // group. After a result of 1 the member keeps its place.
                    if (MissileDamageResult != 1) {
                        const uint8_t now = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
                        SetMonsterGroupPositions(
                            group, static_cast<uint8_t>(SetTwoBitField(now, m, target)),
                            d.CurrentLevel, 0);
                    }
                }
            }
            int32_t wait = static_cast<int32_t>(RandomBit()) + s.timePerMove / 2;
            if (wait < 1) wait = 1;
            AddToEntryTime(s.entry, wait);
            AnimateOnce(s);
        }
        Set_Monster_Timer(s.entry, &s.nextPose, s.u, false);
        EndStep(s);
        return;
    }
    // Nobody in the group sees the party any more, so it stops fighting and heads for the last
    // noted square.
    if (PartySightDistance(group, -1, s.x, s.y) == 0) {
        SetStepFear(s, kFearHunting);
        if (Last(s) > 0) ClearGroupAttackAndTimers(slot, s.x, s.y);
        FollowLostParty(s);
        return;
    }
    NotePartySquare(s);
    // The party is in sight but not in front of this member, so the step is spent on turning and
    // the member acts again 2 ticks later.
    TurnMember(SlotIndex(s), AIPartyDirection, m, Last(s) > 0 && s.size == 1);
    AddToEntryTime(s.entry, 2);
    // The pose time is set equal to the action time, so QueueMonsterTimer does not find an earlier
    // pose and keeps the member's action timer.
    s.nextPose = static_cast<int32_t>(TimerTime(s.entry));
    Set_Monster_Timer(s.entry, &s.nextPose, s.u, false);
    EndStep(s);
}

// Acts for the whole group by its fear value: calm groups look out for the party or wander,
// hunting ones chase or follow, and frightened ones flee.
void GroupTimer(AIStep& s) {
    AITraceLine("      MAI timeFunc=37.\n");
    const int range = AttackRange(s.descriptor);
    const bool inLine = s.x == d.PartyX || s.y == d.PartyY;
    if (s.fear == kFearWandering || s.fear == kFearIdleWaiting || s.fear == kFearIdle) {
        s.attackDistance = PartySightDistance(Group(s), -1, s.x, s.y);
        AITraceLine("      MAI fearFactor is 0, 2, or 3.  attackDistance=%d\n", s.attackDistance);
        if (s.attackDistance != 0) {
            // In range and in the same row or column, so the group can attack and switches to one
            // timer per member.
            if (s.attackDistance <= range && inLine) {
                SetMonsterFearTimers(s, false);
            } else if (s.fear == kFearIdleWaiting) {
                // This kind of group holds its place: it fights when the party is within reach but
                // does not go after it.
                AddRandomDelay(s, s.timePerMove);
                RequeueGroupTimer(s);
            } else {
                // Hunting starts on the next tick, where the branch for that fear value takes
                // over.
                SetStepFear(s, kFearHunting);
                NotePartySquare(s);
                AddToEntryTime(s.entry, 1);
                RequeueGroupTimer(s);
            }
            return;
        }
        if (s.fear != kFearWandering) {
            AddRandomDelay(s, s.timePerMove);
            RequeueGroupTimer(s);
            return;
        }
        const int32_t preferred = GetPreferredDirection(s.descriptor, s.x, s.y);
        AITraceLine("      MAI fearFactor is 0. Preferred Direction=%d\n", preferred);
        // The result is a direction plus 1, with 0 for no preference, so 1 is taken off again
        // before use.
        if (preferred != 0) {
            MoveInDirection(s, preferred - 1, s.timePerMove, false);
        } else if (RandomBit() == 0) {
            AITraceLine("      MAI No Preferrred Direction.  RandomBool()=0.\n");
            ProcessInvincibleAndFinish(s);
        } else {
            AITraceLine("      MAI No Preferrred Direction.  RandomBool()=1.\n");
            RandomMoveFrom(s, false, false);
        }
        return;
    }
    AITraceLine("      MAI fearFactor not 0, 2, or 3\n");
    if (s.fear == kFearHunting) {
        s.attackDistance = PartySightDistance(Group(s), -1, s.x, s.y);
        if (s.attackDistance == 0)
            FollowLostParty(s);
        else if (s.attackDistance <= range && inLine)
            SetMonsterFearTimers(s, false);
        else
            ChaseParty(s);
        return;
    }
    if (s.fear == kFearFrightenedState) {
        FleeStep(s);
        return;
    }
    // Reached for fear values handled by none of the branches, such as fighting. The timer is
    // queued again so that the group does not fall silent.
    AddRandomDelay(s, s.timePerMove);
    RequeueGroupTimer(s);
}

// Handles a firing that came early for a pose change. The function goes up by 5 to the action
// timer it stands for, undoing what QueueMonsterTimer took off, and the pending action is queued
// again unless the party brings a reaction.
void ATimer(AIStep& s) {
    s.record->reportB |= kBATimer;
    s.entry[4] = static_cast<uint8_t>(s.function + 5);
    AITraceLine("      MAI timeFunc<37. Set New timerFunction to %s\n",
                NameOfMonsterTimer(s.function + 5));
    const int32_t seen = PartySightDistance(Group(s), -1, s.x, s.y);
    AITraceLine("      MAI timeFunc<37.  Blocked=%d\n", seen);
    s.aTimer = true;
    if (seen != 0) {
        s.record->reportB |= kBASeen;
        if (s.fear != kFearFrightenedState && s.fear != kFearFightingState) {
            s.record->reportB |= kBACalm;
            // The party is at most one square away, so the group skips hunting and fights at once.
            if (s.distance <= 1) {
                s.record->reportB |= kBAFights;
                SetMonsterFearTimers(s, true);
                return;
            }
            if (s.fear == kFearWandering || s.fear == kFearIdle) {
                s.record->reportB |= kBAHunts;
                SetStepFear(s, kFearHunting);
                NotePartySquare(s);
                AddToEntryTime(s.entry, 1);
                RequeueGroupTimer(s);
                return;
            }
        }
        NotePartySquare(s);
    }
    if (s.fear == kFearFightingState) {
        s.record->reportB |= kBAFighting;
        AITraceLine("      MAI fearFactor==6\n");
        // Gives -1 for the group's own timer, which animates the whole group, and the member's
        // index otherwise.
        const int m = s.function - kTimerMonsterMemberA;
        if (m < 0) {
            s.nextPose = AnimateGroup(SlotIndex(s), -1, false);
        } else {
            const uint8_t* slot = Slot(s);
            // The member's attack state is passed back in, so a pose update does not cut an attack
            // short.
            const bool attacking = slot != nullptr && (slot[kSlotPoses + m] & kPoseAttacking);
            s.nextPose = AnimateGroup(SlotIndex(s), m, attacking);
        }
    } else if (std::abs(s.x - d.PartyX) <= 3 && std::abs(s.y - d.PartyY) <= 3) {
        AnimateOnce(s);
    } else {
        s.record->reportB |= kBAFar;
        // More than 3 squares away no pose is worked out. Only the time of the next look is set,
        // which spares work for creatures at a distance.
        const int32_t delay = (DescWord(s.descriptor, kDescWord20) >> 4) & 15;
        AITraceLine("      MAI fearFactor != 6.  Distance to party > 3.  mt->word20 = %d\n", delay);
        s.nextPose = static_cast<int32_t>(d.Time) + delay;
    }
    // The entry still holds the present tick, and adding the remaining time gives back the moment
    // when the action was due.
    Set_Monster_Timer(s.entry, &s.nextPose, s.u, true);
    EndStep(s);
}

void Dispatch(AIStep& s) {
    switch (s.function) {
        case kTimerMonster29:
            s.record->reportB |= kB29;
            AITraceLine("      MAI timeFunc 29.\n");
            // The negative value tells the code called from here that this is a disturbance step:
            // no fight starts from it, and no new timer is queued unless the group moves or jumps.
            s.function = kMonsterDisturbedByExplosion;
            RandomMoveFrom(s, s.fear == kFearFightingState, true);
            return;
        case kTimerMonster30: {
            s.record->reportA |= kAFunction30;
            s.function = kMonsterDisturbedByMissile;
            // A group that is already fighting or fleeing ignores the missile, and its queued
            // timers carry on.
            if (s.fear == kFearFrightenedState || s.fear == kFearFightingState) {
                s.record->reportB |= kB30Frightened;
                AITraceLine("      MAI timeFunc 30.  FearFactor is 5 or 6.\n");
                return;
            }
            const bool idle = s.fear == kFearIdleWaiting || s.fear == kFearIdle;
            // Idle groups never dodge. Others do so one time in four unseen or not, and if the
            // party is in sight they draw once more, which makes 7 in 16 overall.
            bool randomMove = !idle && Random0To3() == 0;
            if (!randomMove) {
                const int32_t seen = PartySightDistance(Group(s), -1, s.x, s.y);
                AITraceLine("      MAI timeFunc 31. FearFactor 2 or 3 or random. Block=%d\n", seen);
                if (seen == 0) {
                    TurnGroupIdle(s);
                    s.record->reportB |= kB30Turned;
                    return;
                }
                if (idle) return;
                randomMove = Random0To3() == 0;
            }
            if (randomMove) {
                s.hunting = false;
                s.aTimer = true;
                const int32_t direction = static_cast<int32_t>(Random0To3());
                s.direction = direction;
                s.record->reportB |= kB30RandomMove;
                RandomMove(s, direction);
            }
            return;
        }
        case kTimerMonster31:
            s.record->reportA |= kAFunction31;
            s.function = kMonsterAttackedByParty;
            if (s.fear != kFearFrightenedState && s.fear != kFearFightingState) {
                s.record->reportA |= kAFunction31Fights;
                AITraceLine(
                    "      MAI timeFunc 31.  FearFactor not 5 or 6. So Delete all timers and set "
                    "fear to 6.\n");
                // The old timers go first, because the call below queues one for each member.
                DeleteMonsterTimers(s.x, s.y);
                SetMonsterFearTimers(s, true);
            } else {
                // Already fighting or fleeing: only the party's square is brought up to date, and
                // the timers in the queue stay.
                NotePartySquare(s);
                AITraceLine("      MAI timeFunc 31.  FearFactor is 5 or 6.\n");
            }
            return;
        default:
            break;
    }
    if (s.function >= kTimerMonsterGroupA && s.function < kTimerMonsterGroup) {
        ATimer(s);
        return;
    }
    if (s.function < kTimerMonsterGroup || s.function > kTimerMonsterLast) return;
    AITraceLine("      MAI timeFunc>=37.\n");
    // A pose change is still pending u ticks from now. Setting the pose time to the present keeps
    // AnimateOnce from working out a new one, and Set_Monster_Timer adds u to reach the pending
    // tick.
    if (s.u != 0) s.nextPose = static_cast<int32_t>(d.Time);
    if (s.function == kTimerMonsterGroup)
        GroupTimer(s);
    else
        MemberTimer(s);
}

}  // namespace

// A watched value of 0xFFFF means that no group is followed. MonsterAI fills in a real one only
// when the move hook applies.
void InitAIStepRecord(MonsterAIStepRecord* record) {
    record->reportA = 0;
    record->reportB = 0;
    record->hookRan = 0;
    record->before = Location{-1, -1, -1, -1};
    record->watch.watched = 0xFFFF;
    record->watch.location = Location{-1, -1, -1, -1};
    InitTimerEntry(record->event);
    std::memset(&record->locals, 0, sizeof record->locals);
}

// Level -1 tells the moved hook that the group no longer exists. Without a context or a watched
// group nothing is written.
void MarkGroupGone(ObjectWatch* context) {
    if (context == nullptr || context->watched == 0xFFFF) return;
    context->location = Location{-1, 0, 0, 0};
}

// Entry point for timers and disturbances: a positive function comes from the queue, and a
// negative one names a disturbance. The square is on the current level, and an empty one is sorted
// out by the first stage.
void MonsterAI(int32_t x, int32_t y, int32_t function, int32_t timeUntilAlternateUpdate) {
    MonsterAIStepRecord record;
    InitAIStepRecord(&record);
    AIStep s{};
    s.record = &record;
    s.x = x;
    s.y = y;
    s.function = function;
    s.u = timeUntilAlternateUpdate;
    s.groupRN = GetMonsterAt(x, y);
    AITraceLine(
        "MonsterAI [0x%04x] %02d(%02d,%02d)@%d Perform Initial Checks-timeFunc=%s, "
        "timeUntilAlternateUpdate=%d\n",
        s.groupRN, d.CurrentLevel, x, y, static_cast<int>(d.Time), NameOfMonsterTimer(function),
        timeUntilAlternateUpdate);
    // Cleared before the hook runs, so that a ban on a direction holds for this step only.
    for (uint8_t& b : MonsterMoveForbidden) b = 0;
    MonsterMoveHookEntry* hook = FindMonsterMoveHook(d.CurrentLevel);
    // Disturbances do not call the hook. The step they turn into carries a positive function and
    // does.
    if (function > 0 && MonsterMoveHookApplies(hook, x, y)) {
        record.before = Location{d.CurrentLevel, x, y, 0};
        record.watch.location = record.before;
        record.watch.watched = s.groupRN;
        record.hookRan = 1;
        CallMonsterMoveHook(hook, x, y, s.groupRN, record.event, &record.locals);
    }
    if (!ProcessMonsterTimerChecks(s)) {
        // Not null here, because the first stage ends the step when the group cannot be found.
        const uint8_t* group = Group(s);
        s.invincible = (DescWord(s.descriptor, kDescAttributes) & kAttrInvincible) != 0;
        s.fear = FearOf(group);
        s.size = DescWord(s.descriptor, kDescAttributes) & 3;
        AIGroupX = x;
        AIGroupY = y;
        // Reset before the dispatch, or directions tested in an earlier step would be skipped by
        // FindPossibleDirection.
        for (bool& b : DirectionTried) b = false;
        s.distance = ManhattanDistance(x, y, d.PartyX, d.PartyY);
        AIPartyDirection = DirectionToSquare(x, y, d.PartyX, d.PartyY);
        // Must stay directly after the direction to the party is found, as any later search
        // replaces the global.
        AISecondChoiceCopy = SecondChoiceDirection;
        s.direction = AIPartyDirection;
        s.nextPose = 0;
        s.attackDistance = 24;
        s.budget = s.timePerMove;
        AITraceLine(
            "      MAI Passed. Invincible=%d fearFactor=%d w_54=%d indexOfLastMonster=%d "
            "horizSize=%d\n",
            s.invincible ? 1 : 0, s.fear, s.ticksSinceMove, LastIndex(group), s.size);
        Dispatch(s);
    }
    // The moved hook runs for steps that ended in the first stage as well. It receives report word
    // B by address, so a changed value is stored back afterwards.
    int32_t reportB = static_cast<int32_t>(record.reportB);
    CallMonsterMovedHook(hook, record.hookRan != 0, record.before, record.watch.location,
                         record.watch.watched, static_cast<int32_t>(record.reportA), &reportB,
                         record.event, &record.locals);
    record.reportB = static_cast<uint32_t>(reportB);
}

// Merges two events into one timer: the entry's action time and the next pose time. The earlier
// one fires first, and byte 8 keeps the ticks from it to the other, which come back as
// timeUntilAlternateUpdate.
int32_t QueueMonsterTimer(uint8_t* entry, int32_t newTime) {
    const uint32_t t = TimerTime(entry);
    // Compared in 64 bits, so a negative pose time counts as early instead of as a huge unsigned
    // number.
    if (static_cast<int64_t>(newTime) < static_cast<int64_t>(t)) {
        if (entry[4] >= kTimerMonsterGroup && entry[4] <= kTimerMonsterLast)
            entry[4] = static_cast<uint8_t>(entry[4] - 5);
        // With an action at 120 and a pose at 110, function 37 becomes 32, the timer fires at 110
        // and byte 8 holds 10. With the pose at 130 it fires at 120 as 37, again with 10 in byte
        // 8.
        entry[8] = static_cast<uint8_t>(t - static_cast<uint32_t>(newTime));
        SetTimerTime(entry, static_cast<uint32_t>(newTime));
    } else {
        entry[8] = static_cast<uint8_t>(static_cast<uint32_t>(newTime) - t);
    }
    return AddTimer(entry);
}

int32_t Set_Monster_Timer(uint8_t* entry, int32_t* nextPose, int32_t u, bool processingATimer) {
    AITraceLine(
        "      MAI Set_Monster_Timer(i_60=%d,timeUntilAlternateUpdate=%d,processingATimer=%d, "
        "function=%s)\n",
        *nextPose, u, processingATimer ? 1 : 0, NameOfMonsterTimer(entry[4]));
    // The remaining time belongs to whichever event did not fire: the action when a pose timer is
    // being handled, the pose otherwise.
    if (processingATimer)
        AddToEntryTime(entry, u);
    else
        *nextPose += u;
    return QueueMonsterTimer(entry, *nextPose);
}

// Tells whether one step in the direction is open, and leaves the reason for a refusal in
// PossibleMoveResult. A true answer moves nothing, and it holds only until the squares change.
bool PossibleMove(const uint8_t* descriptor, int32_t x, int32_t y, int32_t direction,
                  bool pitFlag) {
    direction &= 3;
    DirectionTried[direction] = true;
    PossibleMoveResult = PossibleMoveResultRecord{false, false, RNeof, false};
    if (descriptor[kDescTimePerMove] == kNeverMoves) return false;
    int32_t tx, ty;
    StepFrom(x, y, direction, 1, &tx, &ty);
    // Set in advance so that the early returns below report a wall, and cleared once the square
    // itself can be entered.
    PossibleMoveResult.wallOrOutside = true;
    if (tx < 0 || ty < 0 || tx >= d.CurrentLevelWidth || ty >= d.CurrentLevelHeight) return false;
    if (MonsterMoveForbidden[direction] != 0) return false;
    const uint8_t cell = GetCellFlags(tx, ty);
    const int type = SquareTypeOf(cell);
    const uint16_t attributes = DescWord(descriptor, kDescAttributes);
    // Only squares with the low bit set can be passed this way, and only if the caller allows it.
    // It opens both pits and closed false walls.
    const bool pitPass = (cell & 0x01) && pitFlag;
    if (type == SquareWall || type == SquareStairs) return false;
    if (type == SquarePit && (cell & 0x08) && !(attributes & kAttrLevitating) && !pitPass)
        return false;
    if (type == SquareFalseWall && (cell & 0x04) == 0 && !pitPass) return false;
    PossibleMoveResult.wallOrOutside = false;
    // A fluxcage holds back invincible creatures only. The refusal is noted by direction and
    // counted for the jump logic.
    if ((attributes & kAttrInvincible) && HasFluxcage(tx, ty)) {
        FluxcageBlocked[direction] = true;
        ++FluxcageCount;
        return false;
    }
    // Some creatures are kept out of a teleporter that would take them to a level where their type
    // is not allowed. It is then reported like a wall.
    if (type == SquareTeleporter && (cell & 0x08) &&
        (DescWord(descriptor, kDescWord16) >> 12) >= 10) {
        const uint8_t* teleporter = GetTeleporterRecordAt(tx, ty);
        if (teleporter != nullptr && (TeleporterScope(teleporter) & 1) &&
            !IsMonsterTypeAllowedOnLevel(AICurrentGroup, TeleporterTargetLevel(teleporter), 99)) {
            PossibleMoveResult.wallOrOutside = true;
            return false;
        }
    }
    if (PartyStandsOn(tx, ty)) {
        PossibleMoveResult.partyThere = true;
        return false;
    }
    if (type == SquareDoor) {
        // States 2 to 4 stop creatures with a solid body. The other states let them through, and
        // non-material creatures pass in any state.
        const int state = cell & 7;
        if (state >= 2 && state <= 4 && !(attributes & kAttrNonMaterial)) {
            PossibleMoveResult.doorRefused = true;
            return false;
        }
    }
    // The occupying group is noted as well, so a caller can tell this refusal from the others.
    PossibleMoveResult.groupThere = GetMonsterAt(tx, ty);
    return PossibleMoveResult.groupThere == RNeof || PossibleMoveResult.groupThere == RNnul;
}

// Returns a direction plus 1, or 0 if none is open. Directions tested earlier in the step are
// skipped even if they were open, so 0 only means that no untested one is.
int32_t FindPossibleDirection(const uint8_t* descriptor, int32_t x, int32_t y, bool pitFlag) {
    for (int32_t direction = 0; direction < 4; ++direction)
        if (!DirectionTried[direction] && PossibleMove(descriptor, x, y, direction, pitFlag))
            return direction + 1;
    return 0;
}

// Looks at the far square only. What lies on the near one does not matter, except for a fluxcage
// noted there before.
bool TwoStepPossible(const uint8_t* descriptor, int32_t x, int32_t y, int32_t direction) {
    direction &= 3;
    if (FluxcageBlocked[direction]) return false;
    int32_t tx, ty;
    StepFrom(x, y, direction, 1, &tx, &ty);
    return PossibleMove(descriptor, tx, ty, direction, false);
}

// Returns the direction a wandering group would take by scent plus 1, or 0 for none. The party
// itself comes first, then its footprints.
int32_t GetPreferredDirection(const uint8_t* descriptor, int32_t x, int32_t y) {
    const int smell = SmellDistance(descriptor);
    if (smell == 0) return 0;
    // The party is smelled directly within half the smell distance, rounded up, if nothing blocks
    // the way. A smell distance of 5 reaches 3 squares.
    if (d.CurrentLevel == d.PartyLevel &&
        (smell + 1) / 2 >= ManhattanDistance(x, y, d.PartyX, d.PartyY) &&
        LineOfSight(x, y, d.PartyX, d.PartyY, SmellBlocker) != 0) {
        // The wanted direction comes from the start of the step, so the second choice that belongs
        // to it has to be put back too.
        SecondChoiceDirection = AISecondChoiceCopy;
        return AIPartyDirection + 1;
    }
    // The trail: the footprint the party left after the one on (x, y) shows where it went.
    const int32_t found = FindFootprint(x, y);
    if (found == 0) return 0;
    const int32_t r = static_cast<int32_t>(Random0To3());
    const PartyTrailer& trail = d.Party.Trailer;
    // The search result counts from 1, so used as an index it already names the following
    // footprint. If the party has left none after this one, there is nothing to follow.
    if (found >= trail.FootprintCount || found >= kMaxFootprints) return 0;
    const uint16_t next = trail.Footprints[found];
    if (((next >> 10) & 63) != d.CurrentLevel) return 0;
    // The keener the nose, the weaker the trail may be. A smell distance of 5 needs strength plus
    // draw above (15 - 5) * 2 = 20, and one of 10 needs more than 10.
    if ((kFootprintTrailTimeLimit - smell) * 2 >= trail.FootprintStrengths[found] + r) return 0;
    // A footprint packs x in bits 0 to 4, y in bits 5 to 9 and the level above them. For example,
    // 0x0843 is x 3, y 2 on level 2.
    return DirectionToSquare(x, y, next & 31, (next >> 5) & 31) + 1;
}

// Clears the memory of the last pair turned, so that a slot and tick that happen to come up again
// do not suppress a turn.
void ResetTurnMemory() {
    PairTurnSlot = -1;
    PairTurnTime = 0;
}

void TurnMember(int32_t slotIndex, int32_t direction, int32_t member, bool pair) {
    uint8_t* slot = SlotAt(slotIndex);
    if (slot == nullptr || member < 0 || member > 3) return;
    // The partner was already turned along with the first member in this tick, and a second call
    // could turn both once more.
    if (pair && PairTurnSlot == slotIndex && PairTurnTime == d.Time) return;
    direction &= 3;
    const int facing = GetTwoBitField(slot[kSlotFacings], member);
    // Nobody turns right round in one go: facing 0 and wanting 2 ends at 1 or 3, chosen at random,
    // and a later turn completes it.
    if (((facing + 2) & 3) == direction)
        direction = (Random24() & 2) ? (direction + 1) & 3 : (direction + 3) & 3;
    slot[kSlotFacings] =
        static_cast<uint8_t>(SetTwoBitField(slot[kSlotFacings], member, direction));
    if (pair) {
        // Flipping the lowest bit gives the partner, so 0 pairs with 1 and 2 with 3.
        slot[kSlotFacings] =
            static_cast<uint8_t>(SetTwoBitField(slot[kSlotFacings], member ^ 1, direction));
        PairTurnSlot = slotIndex;
        PairTurnTime = d.Time;
    }
}

// Member 0 always turns, the others half the time, which keeps a group from moving like one block.
void TurnGroupToward(int32_t slotIndex, int32_t direction, int32_t lastIndex, int32_t size) {
    bool pairs = false;
    // Large creatures turn in pairs, so the last index is already covered by its partner. With two
    // members the loop runs for member 0 alone and turns both.
    if (lastIndex > 0 && size != 0) {
        pairs = true;
        --lastIndex;
    }
    for (int32_t m = lastIndex; m >= 0; --m)
        if (m == 0 || RandomBit() != 0) TurnMember(slotIndex, direction, m, pairs);
}

// Makes one attack by one member and returns 1, or returns 0 if no target can be found. The whole
// attack is laid out in an array first so that a hook can change it.
int32_t TAG00c9c0(RN groupRN, uint8_t* group, int32_t x, int32_t y, int32_t member) {
    d.LastMonsterAttackTime = static_cast<int32_t>(d.Time);
    const int type = GroupType(group);
    const uint8_t* descriptor = MonsterDescriptor(type);
    if (descriptor == nullptr || member < 0 || member > 3) return 0;
    if (AttackTrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(), "Monster AI Entering TAG00c9c0 %d(%02d,%02d) %s \n", d.PartyLevel,
                     x, y, GetMonsterTypeName(type));
    int32_t w[19];
    const int32_t direction = AIPartyDirection & 3;
    const uint8_t positions = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
    w[0] = groupRN;
    w[1] = type;
    w[2] = member;
    w[3] = d.CurrentLevel;
    w[4] = x;
    w[5] = y;
    w[6] = positions == kAllCentred ? 3 : GetTwoBitField(positions, member);
    const int32_t k = positions == kAllCentred ? static_cast<int32_t>(RandomBit())
                                               : ((w[6] - direction + 1) >> 1) & 1;
    // The side of the square facing the party from which the member strikes. For direction 0,
    // positions 0 and 3 give side 0 and positions 1 and 2 give side 1. A centred creature picks a
    // side at random.
    w[7] = (direction + k) & 3;
    const int dexterity = descriptor[kDescDexterity];
    // A dexterity of 40 starts at 11, the first draw raises this to at most 21 and the second to
    // at most 41. The added 1 keeps the range of the draws above zero.
    int32_t strength = (dexterity >> 2) + 1;
    strength += static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(strength)));
    strength += static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(strength)));
    w[8] = strength;
    w[9] = dexterity;
    w[10] = 8;
    w[11] = direction;
    w[12] = ManhattanDistance(x, y, d.PartyX, d.PartyY);
    RN missile = RNnul;
    switch (type) {
        case 1:
            missile = 0xFF81;
            break;
        case 3:
            missile = RandomBelow(8) == 0 ? 0xFF84 : 0xFF82;
            break;
        case 14:
        case 23:
            if (RandomBit() != 0) {
                missile = 0xFF80;
            } else {
                static const RN kChoices[4] = {0xFF83, 0xFF82, 0xFF87, 0xFF84};
                missile = kChoices[Random0To3()];
            }
            break;
        case 19:
            missile = RandomBit() != 0 ? 0xFF87 : 0xFF80;
            break;
        case 22:
        case 24:
            missile = 0xFF80;
            break;
        default:
            break;
    }
    w[13] = missile;
    // Missiles need a range of at least 2. Right next to the party such a creature still launches
    // one half the time.
    w[14] = AttackRange(descriptor) >= 2 && (w[12] >= 2 || RandomBit() != 0) ? 1 : 0;
    w[15] = type == kThiefType ? 1 : 0;
    if (DescWord(descriptor, kDescAttributes) & kAttrRandomTarget) {
        // Starts at a random champion and takes the first living one from there. If none is alive,
        // the attack is not made.
        const int start = static_cast<int>(Random0To3());
        int target = -1;
        for (int i = 0; i < 4 && target < 0; ++i) {
            const int c = (start + i) & 3;
            if (c < d.ChampionCount && ChampionAt(c)->hp != 0) target = c;
        }
        if (target < 0) return 0;
        w[16] = target;
    } else {
        w[16] = ChampionNearestSquare(x, y, w[7]);
    }
    w[17] = descriptor[kDescSound];
    w[18] = -1;
    CallMonsterAttackHook(w);
    // From here on the values come from the array, since the hook may have changed them. That is
    // why they are range-checked before use.
    const int32_t side = w[7] & 3;
    if (w[14] != 0 && w[13] >= 0 && w[13] <= 0xFFFF && IsCreatureMissile(static_cast<RN>(w[13]))) {
        int32_t power = w[8];
        if (power < 20) power = 20;
        if (power > 255) power = 255;
        const int32_t attack = w[9] < 0 ? 0 : w[9] > 255 ? 255 : w[9];
        const int32_t loss = w[10] < 0 ? 0 : w[10] > 15 ? 15 : w[10];
        LaunchProjectile(static_cast<RN>(w[13]), x, y, side, w[11] & 3, power, attack, loss, 0);
    } else {
        int32_t target = w[16];
        if (target < 0 || target > 6) return 0;
        // Values 0 to 3 name a champion directly. 4 stands for the leader, 5 for a random living
        // champion and 6 for the one nearest the attacked side.
        if (target == 4) target = d.LeaderIndex;
        if (target == 5) target = RandomLivingChampion();
        if (target == 6) target = ChampionNearestSquare(x, y, side);
        if (target < 0 || target >= d.ChampionCount || target > 3) return 0;
        if (w[15] != 0) {
            StealFromChampion(group, target);
        } else {
            const int32_t damage = MonsterAttackChampion(group, target);
            Champion* champion = ChampionAt(target);
            // Only a harder blow than the one already noted turns the champion again. The value is
            // capped at 255 to fit its byte, and the new direction looks back along the attack: 1
            // gives 3.
            if (damage + 1 > champion->turned) {
                champion->turned = static_cast<uint8_t>(damage + 1 > 255 ? 255 : damage + 1);
                champion->turnToDirection = static_cast<uint8_t>((w[11] + 2) & 3);
            }
        }
    }
    // Attack sound ordinals 1-8 name the eight sound bytes of the creature table.
    if (w[17] >= 1 && w[17] <= 8) RequestSound(d.Item559[kItem559AttackSounds + w[17]], x, y, 1);
    return 1;
}

// Resolves a blow in close combat and returns the damage that got through, or 0 if the champion
// avoided it or is already dead.
int32_t MonsterAttackChampion(uint8_t* group, int32_t c) {
    if (c < 0 || c > 3 || c >= d.ChampionCount) return 0;
    Champion* champion = ChampionAt(c);
    if (champion->hp == 0) return 0;
    const uint8_t* descriptor = MonsterDescriptor(GroupType(group));
    if (descriptor == nullptr) return 0;
    if (d.PartySleeping) ResumeDungeonView();
    const int32_t difficulty =
        d.CurrentLevelDescriptor != nullptr ? d.CurrentLevelDescriptor[13] >> 4 : 0;
    // Given before the hit is decided, so a champion learns from a blow that misses as well.
    AdjustSkills(c, kAttackSkill, (DescWord(descriptor, kDescWord16) >> 8) & 15,
                 kAttackExperienceSource);
    const int32_t quickness = DetermineQuickness(champion, nullptr);
    // The quickness needed to avoid the blow. Difficulty 2, a draw of 10 and a dexterity of 50
    // give 4 + 10 + 50 - 16 = 48. Quickness of at least that avoids it three times in four, and
    // luck can save the champion in any case.
    const int32_t need =
        difficulty * 2 + static_cast<int32_t>(RandomBelow(32)) + descriptor[kDescDexterity] - 16;
    if ((quickness >= need && Random0To3() != 0) || IsCharacterLucky(champion, 60, nullptr))
        return 0;
    const uint32_t r = Random24();
    int32_t wound;
    // Seven times in eight the wound comes from the creature's own thresholds. Otherwise it is
    // simply 0 or 1.
    if (r & 0x70) {
        // The lowest four bits are the first threshold. With 0xFC84 and a draw of 6 the walk
        // passes 4, stops at 8 and ends with index 1.
        const uint16_t nibbles =
            static_cast<uint16_t>(descriptor[kDescWounds] << 8 | descriptor[kDescWounds + 1]);
        // The walk stops at the table's last entry whatever the creature data holds.
        int i = 0;
        while (i < 3 && ((nibbles >> (4 * i)) & 15) < static_cast<int>(r & 15)) ++i;
        wound = d.Item562[kItem562WoundTable + i];
    } else {
        wound = static_cast<int32_t>(r & 1);
    }
    int32_t f = static_cast<int32_t>(RandomBelow(16)) + descriptor[kDescAttack] + difficulty * 2;
    f -= 2 * DetermineMastery(c, kAttackSkill);
    // A blow this weak misses half the time. Otherwise it is raised to between 2 and 5, which also
    // keeps f / 2 at 1 or more for the draws below.
    if (f <= 1) {
        if (RandomBit() != 0) return 0;
        f = static_cast<int32_t>(Random0To3()) + 2;
    }
    // For f = 40, g is 0 to 19 and h is 20 to 42. Adding l and dividing by 4 gives damage from 6
    // to 24 once the last draw is included.
    const int32_t g = static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(f / 2)));
    const int32_t h = f / 2 + static_cast<int32_t>(Random0To3()) + g;
    const int32_t l = static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(h)));
    int32_t damage = (h + l) / 4 + static_cast<int32_t>(Random0To3()) + 1;
    // Half the time the damage is spread further: 10 becomes a value from 6 to 11.
    if (RandomBit() != 0)
        damage =
            damage - static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(damage / 2 + 1))) + 1;
    const int32_t dealt = DamageCharacter(c, damage, wound, descriptor[kDescAttackType]);
    // Only a blow that does damage is heard or can poison, and poison follows half the time.
    if (dealt > 0) {
        RequestSound(kSoundChampionHurt + c, d.PartyX, d.PartyY, 2);
        const int poison = descriptor[kDescPoison];
        if (poison != 0 && RandomBit() != 0)
            PoisonChampion(c, Tag016426(champion, kPoisonAttribute, poison));
    }
    return dealt;
}

// Takes possessions until the champion is lucky or the tries run out, then decides whether the
// thief runs away.
void StealFromChampion(uint8_t* group, int32_t c) {
    if (c < 0 || c > 3 || c >= d.ChampionCount) return;
    Champion* champion = ChampionAt(c);
    // The chance the champion has to beat drops by 20 with each try. A quickness of 30 allows at
    // most four tries, at 70, 50, 30 and 10, and a quickness of 100 or more allows none.
    int32_t need = 100 - DetermineQuickness(champion, nullptr);
    int i = static_cast<int>(RandomBelow(8));
    bool stolen = false;
    while (need > 0 && !IsCharacterLucky(champion, need, nullptr)) {
        int slot = kTheftSlots[i];
        if (slot == 13) slot = 13 + static_cast<int>(RandomBelow(17));
        // An empty slot still uses up a try.
        if (champion->slots[slot] != RNnul && champion->slots[slot] != RNeof) {
            const RN taken = RemovePossession(c, slot);
            uint8_t* record = RecordOfRN(taken);
            if (taken != RNnul && taken != RNeof && record != nullptr) {
                // Word 1 of the group record is the head of its possessions. For the first item
                // the old link is cut before it becomes the head, so that it does not drag a
                // former chain along. Later items join the existing list.
                const RN head = ReadRN(group + 2);
                if (head == RNeof || head == RNnul) {
                    WriteRN(record, RNeof);
                    SetGroupPossessions(group, taken);
                } else {
                    AddObjectToCell(taken, head, -1, 0);
                }
                stolen = true;
            }
            DrawChampionState(c);
        }
        need -= 20;
        i = (i + 1) & 7;
    }
    // The result is not used, but the draw still moves the random sequence on.
    RandomBelow(8);
    // A thief with empty hands stays seven times in eight. One that stole something stays only 7
    // times in 16, as it must also pass the coin toss.
    const bool stays = RandomBelow(8) != 0 && (!stolen || RandomBit() == 0);
    if (stays) return;
    // The group's byte is a slot index only on the party's level, so elsewhere just the fear value
    // is set.
    uint8_t* slot = d.CurrentLevel == d.PartyLevel ? SlotAt(group[kGroupPositions]) : nullptr;
    if (slot != nullptr) slot[kSlotFear] = static_cast<uint8_t>(RandomBelow(64) + 20);
    SetFear(group, kFearFrightenedState);
}

// Lets the missiles at one position of a square strike and returns how many hit.
// MissileDamageResult keeps the result of the last impact for the callers.
int32_t HitMissilesAtPosition(int32_t who, int32_t x, int32_t y, int32_t position,
                              ObjectWatch* context) {
    MissileDamageResult = 0;
    int32_t count = 0;
    // An impact can change the square's object list, so the walk starts over from the first object
    // after each hit and ends when a pass finds none.
    for (int restarts = 0; restarts < kRestartLimit; ++restarts) {
        bool struck = false;
        RN o = GetFirstObject(x, y);
        for (int32_t steps = 0; o != RNeof && o != RNnul && steps < 65536; ++steps) {
            const RN next = GetNextObject(o);
            if (GetRecordType(o) == DBMissile && GetObjectPosition(o) == position) {
                const uint8_t* record = RecordOfRN(o);
                // Read before the impact, after which the record may belong to no missile any
                // more.
                const int timer = record != nullptr ? ReadLE16(record + 6) : -1;
                if (MissileImpact(who, x, y, position, o, context) != 0) {
                    // The impact may have freed the missile: its timer is found by the index
                    // noted before, when the entry still names it.
                    const uint8_t* e = timer >= 0 ? TimerEntryAddress(timer) : nullptr;
                    // The entry is deleted only if it still names this missile, because the impact
                    // may already have removed the timer and its place may be in use again.
                    if (e != nullptr && timer < d.timerCapacity && ReadLE16(e + 6) == o)
                        DeleteTimer(timer);
                    ++count;
                    struck = true;
                    break;
                }
            }
            o = next;
        }
        if (!struck) break;
        // With who at -1 a result of 2 ends the search, and the remaining missiles at this
        // position stay where they are.
        if (who == -1 && MissileDamageResult == 2) break;
    }
    return count;
}
