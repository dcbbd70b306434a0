/*
 * Keeps the monster groups of a dungeon: creation, animation, damage, death drops, sight and
 * removal. A group is a record in the dungeon, and on the party's level it also has a slot in
 * d.ActiveGroups with positions, facings, fear and poses. ActivateGroup moves the position byte
 * into the slot and puts the slot's index in its place, and DeactivateGroup reverses this, so that
 * byte must be read according to the level. Damage goes through DamageMonster, which ends in
 * CloseMemberGap for one member or in DropMonsterPossessions and DeleteMonster for the last one.
 * Many functions take only x and y and work on d.CurrentLevel, so the caller must have set that
 * level first.
 */
#include "mechanics/creatures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/switches.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/missiles.h"
#include "mechanics/move_object.h"
#include "mechanics/timed_events.h"
#include "runtime/bytes.h"
#include "runtime/diagnostics.h"
#include "runtime/helpers.h"
#include "runtime/playback.h"
#include "script/hooks.h"

namespace {
// Record fields of a group.
constexpr int kGroupType = 4;
// Two bits per member, or 255 for a single member at the centre; while the group has a slot, this
// byte is the slot's index instead.
constexpr int kGroupPositions = 5;
// Bits 0-3 hold the fear state and bits 5-6 the index of the last member.
constexpr int kGroupState = 14;
// Bits 0-1 hold the facing, bit 3 invisibility, and bits 4 and 5 the options that count only with
// ExtendedMonsterOptions.
constexpr int kGroupFlags = 15;
// Slot fields.
constexpr int kSlotFacings = 2;
// The group's position byte, kept here while the record's own byte holds the slot index.
constexpr int kSlotPositions = 3;
// Low byte of the game time.
constexpr int kSlotLastMove = 4;
constexpr int kSlotFear = 5;
// Two bytes, x then y; the same holds for kSlotHome.
constexpr int kSlotPrevious = 8;
constexpr int kSlotHome = 10;
// Four bytes, one per member: bits 0-2 and 3-5 are small signed offsets, bit 6 is the mirror and
// bit 7 the attack.
constexpr int kSlotPoses = 12;
// Descriptor fields.
constexpr int kDescAttributes = 2;
// Bits 12-13 and 14-15 bound the two random pose offsets; 0x0004 allows mirroring at rest, 0x0200
// during an attack, and 0x0400 keeps the side while an attack goes on.
constexpr int kDescPoseBits = 4;
// Bits 4-7 are the bravery; 15 means the loss of a member does not frighten the group.
constexpr int kDescBravery = 16;
// Bits 8-11 are the resistance read by ScaleDamageByResistance; 15 blocks all of that damage.
constexpr int kDescResistances = 18;
// Animation delays: bits 4-7 at rest, bits 8-11 while attacking.
constexpr int kDescWord20 = 20;
constexpr uint16_t kAttrObjectDropper = 0x0200;
constexpr uint16_t kAttrInvincible = 0x2000;
constexpr int kFearFrightened = 5;
constexpr int kFearFighting = 6;
constexpr int kPoseMirrored = 0x40;
constexpr int kPoseAttacking = 0x80;

// The sub-square positions of members that died in deferred mode, their items still to come.
struct PendingDeathDropsRecord {
    // Entries in use, 0 to 4; a group has at most four members, so four places are enough.
    int16_t count;
    uint8_t positions[4];
};
// Filled by DamageMonster when it is called with processNow 0, emptied by DropQueuedDeathItems,
// and reset at the start of each DamageMonsterGroup. The queue does not record which group it
// belongs to, so it must be emptied before another group is damaged.
PendingDeathDropsRecord PendingDeathDrops;

// The death-item lists of graphics item 559 by creature type (offset, cursed).
struct DeathItemList {
    int type;
    // Byte offset in item 559 of a run of 16-bit item codes that ends at a zero word or at
    // kDeathItemListEnd.
    int offset;
};
constexpr DeathItemList kDeathItemLists[] = {{24, 0x24C}, {15, 0x262}, {6, 0x26A},
                                             {4, 0x270},  {7, 0x276},  {18, 0x280},
                                             {16, 0x28E}, {9, 0x292},  {12, 0x296}};
constexpr int kDeathItemListEnd = 0x29C;
constexpr int kCursedDeathItemsType = 18;
constexpr int kMirrorSoundType = 18;
constexpr int kMirrorSound = 16;

// Indexed by type; the null entries 5 and 25 make GetMonsterTypeName answer "Unrecognized_Type".
const char* const kMonsterTypeNames[27] = {
    "Scorpion",     "Ooze_Fiend",  "Cackler",         "Flying_Eye",  "Hellhound",  nullptr,
    "Wailer",       "Stone_Heap",  "Wraith",          "Stone_Golem", "Mummy",      "Dark_Flame",
    "Skeleton",     "Sky_Serpent", "Hexmage",         "Worm",        "Insect_Man", "Gnawer",
    "Dread_Knight", "Void_Imp",    "Water_Elemental", "Cave_Ape",    "Demon",      "Lord_Qarven",
    "Dragon",       nullptr,       "Pale_Lord",
};

// The low five bits are the type; the upper three hold the variant that CountMonsterKill reads.
int GroupType(const uint8_t* group) {
    return group[kGroupType] & 0x1F;
}
// The member count less one: a state byte of 0x46 gives 2, so the group has three members, 0 to 2.
int LastIndex(const uint8_t* group) {
    return (group[kGroupState] >> 5) & 3;
}
// Changes only bits 5-6, so the fear state in the same byte survives.
void SetLastIndex(uint8_t* group, int last) {
    group[kGroupState] = static_cast<uint8_t>((group[kGroupState] & ~0x60) | ((last & 3) << 5));
}
int FearState(const uint8_t* group) {
    return group[kGroupState] & 0x0F;
}
void SetFearState(uint8_t* group, int fear) {
    group[kGroupState] = static_cast<uint8_t>((group[kGroupState] & 0xF0) | (fear & 0x0F));
}
// Words 3 to 6 of the record hold the hit points of members 0 to 3; 0xFFFF stands for a member
// that does not exist.
uint16_t HitPoints(const uint8_t* group, int member) {
    return RecordWord(group, 3 + member);
}
void SetHitPoints(uint8_t* group, int member, uint16_t hp) {
    SetRecordWord(group, 3 + member, hp);
}
// Null for a missing table or an index outside it, which is why callers test the answer before
// they use it.
uint8_t* SlotAddress(int slot) {
    if (d.ActiveGroups == nullptr || slot < 0 || slot >= d.ActiveGroupCapacity) return nullptr;
    return d.ActiveGroups + kActiveGroupSlotBytes * slot;
}
// Bytes 0-1 hold the record's index, so a used slot must have an index below 0x8000; the top bit
// marks a free one.
bool SlotFree(const uint8_t* slot) {
    return (slot[1] & 0x80) != 0;
}
void MarkSlotFree(uint8_t* slot) {
    slot[0] = 0xFF;
    slot[1] = 0xFF;
}
// An unknown type reads as 0, that is, with no attribute set and size 0.
uint16_t Attributes(int type) {
    return MonsterDescriptorWord(type, kDescAttributes);
}
// Size 0 allows four members on a square, size 1 two and size 2 one.
int HorizontalSize(int type) {
    return Attributes(type) & 3;
}
// The "too many monsters" box is shown once a run.
bool TooManyMonstersShown = false;

// Grows the table by 50 slots (at most to the addressable slots); false when it cannot grow.
bool GrowTable() {
    int32_t capacity = d.ActiveGroupCapacity;
    if (capacity >= kMaxAddressableActiveGroups) return false;
    int32_t grown = capacity + kActiveGroupGrowth;
    if (grown > kMaxAddressableActiveGroups) grown = kMaxAddressableActiveGroups;
    // The table may move here, so a slot pointer taken before the call must not be used after it.
    d.ActiveGroups = static_cast<uint8_t*>(
        ReallocOrDie(d.ActiveGroups, static_cast<size_t>(grown) * kActiveGroupSlotBytes, 0));
    std::memset(d.ActiveGroups + capacity * kActiveGroupSlotBytes, 0,
                static_cast<size_t>(grown - capacity) * kActiveGroupSlotBytes);
    // Must come before the loop: SlotAddress answers null for an index at or above the capacity,
    // and MarkSlotFree would write through that null.
    d.ActiveGroupCapacity = static_cast<int16_t>(grown);
    for (int32_t i = capacity; i < grown; ++i) MarkSlotFree(SlotAddress(i));
    return true;
}

// A member leaves the group on (x, y) of the current level: in fear state 6 its own timer goes
// and those of higher members move down one type, with the bravery test of the group on the
// party's level; the members above it move down one place.
void CloseMemberGap(uint8_t* group, int member, int32_t x, int32_t y, int32_t useRecord,
                    uint8_t positions, uint8_t facings) {
    const int type = GroupType(group);
    const int last = LastIndex(group);
    uint8_t* slot = nullptr;
    // Only on the party's level is the position byte a slot index; elsewhere the slot stays null
    // and the slot's fear and poses are left alone.
    if (d.CurrentLevel == d.PartyLevel) slot = SlotAddress(group[kGroupPositions]);
    if (FearState(group) == kFearFighting) {
        for (int32_t i = 0; i < d.timerCapacity; ++i) {
            uint8_t* e = TimerEntryAddress(i);
            if (e == nullptr) continue;
            const int t = e[4];
            // Types 33-36 and those from 38 on belong to single members; the group's own timer
            // lies between them and is kept.
            if (t < 33 || t > kTimerMonsterLast || t == kTimerMonsterGroup) continue;
            if (e[3] != d.CurrentLevel || e[6] != x || e[7] != y) continue;
            // Both series map to members 0-3. If member 1 leaves, type 39 is deleted, while type
            // 40 of member 2 becomes 39, because that member is about to become number 1.
            const int owner = t <= 36 ? t - 33 : t - 38;
            if (owner == member) {
                DeleteTimer(i);
            } else if (owner > member) {
                e[4] = static_cast<uint8_t>(t - 1);
                // The type was changed in place, so the entry is sifted again to put the heap back
                // in order.
                const int at = FindTimerInHeap(i);
                if (at >= 0) SiftTimer(at);
            }
        }
        if (d.CurrentLevel == d.PartyLevel) {
            const int bravery = (MonsterDescriptorWord(type, kDescBravery) >> 4) & 15;
            if (bravery != 15) {
                // `last` is still the index from before the loss. With bravery 4 and three
                // members, b is 4 + 2 - 1 = 5, so draws of 6 to 15 frighten the group, ten chances
                // in sixteen.
                const int b = bravery + last - 1;
                if (b < static_cast<int>(RandomBelow(16)) && slot != nullptr) {
                    // For b = 5 the range is (25 - 5) * 4 = 80, which gives a value from 20 to 99;
                    // braver or larger groups get a shorter range.
                    slot[kSlotFear] =
                        static_cast<uint8_t>(RandomBelow(static_cast<uint32_t>((25 - b) * 4)) + 20);
                    SetFearState(group, kFearFrightened);
                }
            }
        }
    }
    // Each higher member's hit points, position, facing and pose move down together, so that one
    // index keeps describing one monster.
    for (int i = member; i < last; ++i) {
        SetHitPoints(group, i, HitPoints(group, i + 1));
        positions =
            static_cast<uint8_t>(SetTwoBitField(positions, i, GetTwoBitField(positions, i + 1)));
        facings = static_cast<uint8_t>(SetTwoBitField(facings, i, GetTwoBitField(facings, i + 1)));
        if (slot != nullptr) slot[kSlotPoses + i] = slot[kSlotPoses + i + 1];
    }
    // At most three members remain, so the field of member 3 is cleared. This also keeps the byte
    // from reading 255, which would mean a single centred member.
    positions &= 0x3F;
    SetMonsterGroupPositions(group, positions, d.CurrentLevel, useRecord);
    SetMonsterGroupFacing(group, facings, d.CurrentLevel, useRecord);
    SetLastIndex(group, last - 1);
}

// Words of a kill event: 0 group, 1 level, 2 x, 3 y, 4 kind, 5 a value that withholds death items
// at 2, 6 a value that withholds the death cloud at 2, 7 the member or -1.
uint32_t ReadEventWord(const uint8_t* record, int word) {
    return ReadLE32(record + 4 * word);
}
void WriteEventWord(uint8_t* record, int word, uint32_t value) {
    WriteLE32(record + 4 * word, value);
}
}  // namespace

// Points into the shared game tables, so the caller must not free it; a type outside the table
// gives null.
const uint8_t* MonsterDescriptor(int32_t type) {
    if (type < 0 || type >= kMonsterDescriptorCount) return nullptr;
    return DatabaseGameTables.monsterDescriptors + kMonsterDescriptorSize * type;
}
// Answers 0 for an unknown type, so callers that need to tell that apart from a real zero test
// MonsterDescriptor themselves.
uint16_t MonsterDescriptorWord(int32_t type, int32_t offset) {
    const uint8_t* descriptor = MonsterDescriptor(type);
    return descriptor != nullptr ? ReadLE16(descriptor + offset) : 0;
}

// Any nonzero start mode sets the new-game capacity; mode 0 keeps the capacity already in d. All
// earlier slots are dropped without being written back to their records, so DeactivateAllGroups
// has to run first if they matter.
int32_t AllocateActiveGroups() {
    if (d.StartMode != 0) d.ActiveGroupCapacity = kNewGameActiveGroups;
    int32_t capacity = d.ActiveGroupCapacity > 0 ? d.ActiveGroupCapacity : 0;
    FreeAndClear(d.ActiveGroups);
    // A capacity of 0 still allocates 16 bytes, so the pointer is not null and ActivateGroup can
    // go on to grow the table.
    size_t bytes = static_cast<size_t>(capacity) * kActiveGroupSlotBytes;
    d.ActiveGroups = static_cast<uint8_t*>(AllocOrDie(bytes > 0 ? bytes : 16, 0));
    std::memset(d.ActiveGroups, 0, bytes > 0 ? bytes : 16);
    // Zeroed memory is not enough: a slot counts as free only with the top bit of byte 1 set.
    for (int32_t i = 0; i < capacity; ++i) MarkSlotFree(SlotAddress(i));
    d.ActiveGroupCount = 0;
    return capacity;
}

// Stops as soon as the count reaches 0, since DeactivateGroup lowers it for each slot it frees.
void DeactivateAllGroups() {
    for (int32_t i = 0; i < d.ActiveGroupCapacity && d.ActiveGroupCount > 0; ++i) {
        uint8_t* slot = SlotAddress(i);
        if (slot != nullptr && !SlotFree(slot)) DeactivateGroup(i);
    }
}

// Gives a slot and a fresh timer to the first group on each square of the current level. Squares
// without flag 0x10 are passed over before their object list is read.
void ActivateLevelGroups() {
    for (int32_t x = 0; x < d.CurrentLevelWidth; ++x) {
        for (int32_t y = 0; y < d.CurrentLevelHeight; ++y) {
            if ((GetCellFlags(x, y) & 0x10) == 0) continue;
            RN group = RNeof;
            for (RN o = GetFirstObject(x, y); o != RNeof && o != RNnul; o = GetNextObject(o)) {
                if (GetRecordType(o) == 4) {
                    group = o;
                    break;
                }
            }
            if (group == RNeof) continue;
            // Must come before StartGroupTimer; afterwards it would delete the new timer along
            // with the old ones.
            DeleteMonsterTimers(x, y);
            ActivateGroup(group, x, y);
            StartGroupTimer(x, y);
        }
    }
}

// Takes the first free slot, growing the table if there is none, and answers the time of the
// group's next animation, or 0 on failure.
int32_t ActivateGroup(RN group, int32_t x, int32_t y) {
    uint8_t* record = GetGroupRecord(group);
    if (record == nullptr || d.ActiveGroups == nullptr) return 0;
    // The slot's index has to fit in the record's one position byte, so slots beyond the
    // addressable number are not searched.
    int32_t limit = d.ActiveGroupCapacity < kMaxAddressableActiveGroups
                        ? d.ActiveGroupCapacity
                        : kMaxAddressableActiveGroups;
    int32_t found = -1;
    for (int32_t i = 0; i < limit; ++i) {
        if (SlotFree(SlotAddress(i))) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // After the growth, the first new slot has the old capacity as its index.
        int32_t first = d.ActiveGroupCapacity;
        if (!GrowTable()) {
            ShowMessageBox("I give up", "Cannot reallocate monster data", 0);
            SystemError(0, nullptr);
            return 0;
        }
        found = first;
    }
    ++d.ActiveGroupCount;
    uint8_t* slot = SlotAddress(found);
    if (!CheckIndirectIndex(group)) return 0;
    // The record's index, not its address, is stored; DeactivateGroup and AnimateGroup find the
    // record through it.
    WriteLE16(slot, ObjectIndirectIndex.entryRecord[group]);
    // The positions must be saved before SetGroupIndex overwrites the same byte with the slot
    // index.
    slot[kSlotPositions] = record[kGroupPositions];
    SetGroupIndex(record, static_cast<uint8_t>(found));
    slot[kSlotPrevious] = slot[kSlotHome] = static_cast<uint8_t>(x);
    slot[kSlotPrevious + 1] = slot[kSlotHome + 1] = static_cast<uint8_t>(y);
    // Makes the last move look 127 ticks old. At a time whose low byte is 16, 16 - 127 is stored
    // as 145, and 16 - 145 in eight bits is again 127.
    slot[kSlotLastMove] = static_cast<uint8_t>((d.Time & 0xFF) - 127);
    // The record has a single facing, so every member starts with it.
    for (int m = LastIndex(record); m >= 0; --m) {
        slot[kSlotFacings] =
            static_cast<uint8_t>(SetTwoBitField(slot[kSlotFacings], m, record[kGroupFlags] & 3));
        slot[kSlotPoses + m] = 0;
    }
    return AnimateGroup(found, -1, false);
}

// Writes the slot's state back to the record and frees the slot. A record that cannot be found
// does not stop the slot from being freed.
void DeactivateGroup(int32_t index) {
    uint8_t* slot = SlotAddress(index);
    if (slot == nullptr || SlotFree(slot)) return;
    --d.ActiveGroupCount;
    uint8_t* record = GetGroupRecordByIndex(ReadLE16(slot));
    if (record != nullptr) {
        SetGroupIndex(record, slot[kSlotPositions]);
        // Only the facing of member 0 is kept, as the record has room for one.
        record[kGroupFlags] =
            static_cast<uint8_t>((record[kGroupFlags] & ~3) | (slot[kSlotFacings] & 3));
        // States above 3, such as fright and fighting, fall back to 0; lower ones are kept.
        if (FearState(record) > 3) SetFearState(record, 0);
    }
    MarkSlotFree(slot);
}

// Queues the group's timer one tick ahead on the current level and answers AddTimer's result, or
// -1 if no group stands there.
int32_t StartGroupTimer(int32_t x, int32_t y) {
    RN group = GetMonsterAt(x, y);
    uint8_t* record = GetGroupRecord(group);
    if (record == nullptr) return -1;
    if (FearState(record) > 3) SetFearState(record, 0);
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    SetTimerTimeAndLevel(entry, d.Time + 1, d.CurrentLevel);
    entry[4] = kTimerMonsterGroup;
    // The descriptor's byte 6 is stored inverted: 55 becomes 200.
    entry[5] = static_cast<uint8_t>(255 - MonsterDescriptor(GroupType(record))[6]);
    entry[6] = static_cast<uint8_t>(x);
    entry[7] = static_cast<uint8_t>(y);
    entry[8] = 0;
    return AddTimer(entry);
}

// Draws new poses for one member, or for all if `member` is negative or has bit 15 set, and
// answers the time at which the next pose is due. Without a usable slot it answers the current
// time.
int32_t AnimateGroup(int32_t index, int32_t member, bool attacking) {
    uint8_t* slot = SlotAddress(index);
    if (slot == nullptr || SlotFree(slot)) return static_cast<int32_t>(d.Time);
    uint8_t* record = GetGroupRecordByIndex(ReadLE16(slot));
    if (record == nullptr) return static_cast<int32_t>(d.Time);
    const int type = GroupType(record);
    const uint16_t w = MonsterDescriptorWord(type, kDescPoseBits);
    int first = member, last = member;
    if (member & 0x8000 || member < 0) {
        first = 0;
        last = LastIndex(record);
    }
    for (int m = first; m <= last && m < 4; ++m) {
        int pose = slot[kSlotPoses + m];
        const int n = (w >> 12) & 3;
        // With n = 3 the draw is 0 to 2 with a random sign, so the offset is -2 to 2. It is kept
        // in three bits: -2 is stored as 6. Bits 3-5 are cleared here and set again below only if
        // the second range is not 0.
        if (n != 0) {
            int l = static_cast<int>(RandomBelow(static_cast<uint32_t>(n)));
            if (RandomBit()) l = -l;
            pose = (pose & ~0x3F) | (l & 7);
        } else {
            pose &= ~0x3F;
        }
        const int mm = (w >> 14) & 3;
        if (mm != 0) {
            int l = static_cast<int>(RandomBelow(static_cast<uint32_t>(mm)));
            if (RandomBit()) l = -l;
            pose = (pose & ~0x38) | ((l & 7) << 3);
        }
        if (attacking) {
            // The cases are tested in this order: without 0x0200 the attack is not mirrored; type
            // 18 already attacking flips half the time, with a sound; another type already
            // attacking with 0x0400 keeps its side; the rest draw a side.
            if ((w & 0x0200) == 0) {
                pose &= ~kPoseMirrored;
            } else if ((pose & kPoseAttacking) && type == kMirrorSoundType) {
                if (RandomBit()) {
                    // The place of the sound comes from AIGroupX and AIGroupY, not from the slot,
                    // so they must already point to this group.
                    RequestSound(kMirrorSound, AIGroupX, AIGroupY, 1);
                    pose ^= kPoseMirrored;
                }
            } else if ((pose & kPoseAttacking) && (w & 0x0400)) {
            } else {
                pose = RandomBit() ? (pose | kPoseMirrored) : (pose & ~kPoseMirrored);
            }
            // Set only now, because the tests above need to know whether the member was already
            // attacking.
            pose |= kPoseAttacking;
        } else {
            if (w & 0x0004)
                pose = RandomBit() ? (pose | kPoseMirrored) : (pose & ~kPoseMirrored);
            else
                pose &= ~kPoseMirrored;
            pose &= ~kPoseAttacking;
        }
        slot[kSlotPoses + m] = static_cast<uint8_t>(pose);
    }
    const uint16_t w20 = MonsterDescriptorWord(type, kDescWord20);
    // One random tick is added to the delay below, so groups of the same type drift apart.
    const int delay = attacking ? (w20 >> 8) & 15 : (w20 >> 4) & 15;
    return static_cast<int32_t>(d.Time + static_cast<uint32_t>(delay) + RandomBit());
}

// Grows ahead of need, on the party's level only, once five or fewer slots are free: with capacity
// 50 that is from 45 active groups on. At kActiveGroupAdvanceLimit it stops growing.
void GrowActiveGroupTable() {
    if (d.ActiveGroupCount < d.ActiveGroupCapacity - 5) return;
    if (d.CurrentLevel != d.PartyLevel) return;
    if (d.ActiveGroupCapacity >= kActiveGroupAdvanceLimit) return;
    GrowTable();
}

// Takes the slot, not the group's record; x and y are the square whose timers go.
void ClearGroupAttackAndTimers(uint8_t* activeGroup, int32_t x, int32_t y) {
    for (int m = 0; m < 4; ++m) activeGroup[kSlotPoses + m] &= ~kPoseAttacking;
    DeleteMonsterTimers(x, y);
}

// Answers the member's index plus one, so that 0 can mean nobody is there. A single centred member
// is found at any position.
int32_t GetMonsterAtPosition(uint8_t* group, int32_t position) {
    const uint8_t positions = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
    if (positions == 255) return 1;
    int asked = position & 3;
    const bool half = HorizontalSize(GroupType(group)) == 1;
    // A size 1 member covers two sub-squares, and the facing decides which. With an even facing,
    // asking for 2 becomes 1, and members at 1 or 2 match; asking for 1 leaves 1 and finds the
    // same pair.
    if (half) {
        const uint8_t facings = GetMonsterGroupFacing(group, d.CurrentLevel, 0);
        if ((facings & 1) == (asked & 1)) asked = (asked + 3) & 3;
    }
    for (int m = LastIndex(group); m >= 0; --m) {
        const int q = GetTwoBitField(positions, m);
        if (q == asked || (half && q == ((asked + 1) & 3))) return m + 1;
    }
    return 0;
}

// A slot holds two bits per member. The record holds one facing, which the table in item 559
// expands to the same form.
uint8_t GetMonsterGroupFacing(uint8_t* group, int32_t level, int32_t useRecord) {
    if (useRecord || level != d.PartyLevel)
        return d.Item559[kItem559GroupFacingTable + (group[kGroupFlags] & 3)];
    const uint8_t* slot = SlotAddress(group[kGroupPositions]);
    return slot != nullptr ? slot[kSlotFacings] : 0;
}

// In the record only the lowest two bits survive, so the members' separate facings are lost there.
void SetMonsterGroupFacing(uint8_t* group, uint8_t facing, int32_t level, int32_t useRecord) {
    if (useRecord || level != d.PartyLevel) {
        group[kGroupFlags] = static_cast<uint8_t>((group[kGroupFlags] & ~3) | (facing & 3));
        return;
    }
    uint8_t* slot = SlotAddress(group[kGroupPositions]);
    if (slot != nullptr) slot[kSlotFacings] = facing;
}

// A nonzero useRecord reads the record's byte even on the party's level, which suits a group that
// has no slot yet.
uint8_t GetMonsterGroupPositions(uint8_t* group, int32_t level, int32_t useRecord) {
    if (useRecord || level != d.PartyLevel) return group[kGroupPositions];
    const uint8_t* slot = SlotAddress(group[kGroupPositions]);
    return slot != nullptr ? slot[kSlotPositions] : 0;
}

// SetGroupIndex serves for positions too, since both share one byte of the record.
void SetMonsterGroupPositions(uint8_t* group, uint8_t positions, int32_t level, int32_t useRecord) {
    if (useRecord || level != d.PartyLevel) {
        SetGroupIndex(group, positions);
        return;
    }
    uint8_t* slot = SlotAddress(group[kGroupPositions]);
    if (slot != nullptr) slot[kSlotPositions] = positions;
}

// Answers 0 if the member lives, 1 if it died and others remain, and 2 if it was the last. With
// processNow 0 the last member's death is only reported: the group, its possessions and the kill
// count are left to the caller.
int32_t DamageMonster(uint8_t* group, int32_t member, int32_t x, int32_t y, int32_t damage,
                      int32_t processNow, int32_t useRecord, ObjectWatch* context) {
    if (member < 0 || member > 3) return 0;
    const int type = GroupType(group);
    const uint8_t* descriptor = MonsterDescriptor(type);
    if (descriptor == nullptr) return 0;
    if (Attributes(type) & kAttrInvincible) return 0;
    const uint16_t hp = HitPoints(group, member);
    // 0xFFFF marks a place without a member, so there is nothing to hurt.
    if (hp == 0xFFFF) return 0;
    if (TimerTrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(), "Monster[%x] at %02x(%02x,%02x) {HP=%x} loses %02x hitpoints\n",
                     static_cast<unsigned>(member), static_cast<unsigned>(d.CurrentLevel),
                     static_cast<unsigned>(x), static_cast<unsigned>(y), hp,
                     static_cast<unsigned>(damage));
    // Damage equal to the hit points kills: 10 against 10 is a death. Zero or less changes nothing
    // for a member that has hit points.
    if (hp > damage) {
        if (damage > 0) SetHitPoints(group, member, static_cast<uint16_t>(hp - damage));
        return 0;
    }
    // Read before the gap closes, since afterwards this member's field describes the next one, and
    // both the drops and the cloud need the old place.
    const uint8_t positionsByte = GetMonsterGroupPositions(group, d.CurrentLevel, useRecord);
    const int position = positionsByte == 255 ? 255 : GetTwoBitField(positionsByte, member);
    bool cloud = true;
    int32_t answer;
    const int last = LastIndex(group);
    if (last == 0) {
        answer = 2;
        if (processNow) {
            uint8_t event[kMonsterEventBytes] = {};
            InitMonsterEventRecord(event, kMonsterEventKilled, -1);
            // Has to run while the group is still on its square, because it looks the group up
            // there; its hook may also set the words read below.
            CountMonsterKill(x, y, event, -1);
            if (ReadEventWord(event, 6) == 2) cloud = false;
            // Must come before DeleteMonster, which frees the record that the possessions hang
            // from.
            DropMonsterPossessions(x, y, GetMonsterAt(x, y), 2, d.CurrentLevel,
                                   ReadEventWord(event, 5) < 2);
            DeleteMonster(x, y, context);
        }
    } else {
        uint8_t event[kMonsterEventBytes] = {};
        InitMonsterEventRecord(event, kMonsterEventKilled, member);
        CountMonsterKill(x, y, event, -1);
        if (ReadEventWord(event, 6) == 2) cloud = false;
        uint8_t facings = GetMonsterGroupFacing(group, d.CurrentLevel, useRecord);
        uint8_t positions = positionsByte;
        // With option bit 4 the loss of a single member leaves no death items.
        if ((Attributes(type) & kAttrObjectDropper) && !IsGroupOptionBit4Set(group)) {
            if (processNow) {
                if (ReadEventWord(event, 5) != 2) DropDeathItems(type, x, y, position, 2);
            } else if (PendingDeathDrops.count < 4) {
                PendingDeathDrops.positions[PendingDeathDrops.count++] =
                    static_cast<uint8_t>(position);
            }
        }
        CloseMemberGap(group, member, x, y, useRecord, positions, facings);
        answer = 1;
    }
    if (cloud) {
        if (IsGroupOptionBit4Set(group)) {
            // With option bit 4 there is one full, centred cloud when the last member dies, and
            // none for the members before it.
            if (answer == 2) CreateExplosion(kDeathCloudRN, 255, x, y, 255, context);
        } else {
            // Otherwise each death makes its own cloud at the member's place, stronger for larger
            // monsters.
            const int size = HorizontalSize(type);
            const int strength = size == 0 ? 110 : size == 1 ? 190 : 255;
            CreateExplosion(kDeathCloudRN, strength, x, y, position, context);
        }
    }
    return answer;
}

// Hurts every member with its own draw. The answer counts deaths, not wounds: 0 for none, 1 for
// some and 2 if the whole group died.
int32_t DamageMonsterGroup(uint8_t* group, int32_t x, int32_t y, int32_t damage, int32_t mode,
                           int32_t inactive, ObjectWatch* context) {
    PendingDeathDrops.count = 0;
    if (damage <= 0) return 0;
    // Spreads the damage by about an eighth either way: 40 gives e = 5 and a draw of 0 to 11, so
    // each member loses 40 - 6 + draw, from 34 to 45.
    const int32_t e = damage / 8;
    int32_t hurt = 0;
    const int last = LastIndex(group);
    // Runs from the top down, because a death moves higher members down one place; counting upward
    // would pass over the one that moved in.
    for (int m = last; m >= 0; --m) {
        const int32_t r = static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(2 * (e + 1))));
        if (DamageMonster(group, m, x, y, damage - (e + 1) + r, mode, inactive, context) != 0)
            ++hurt;
    }
    if (hurt == 0) return 0;
    return hurt == last + 1 ? 2 : 1;
}

// Creates the items of a type's list on the square and requests one sound for all of them. A type
// without a list does nothing.
void DropDeathItems(int32_t type, int32_t x, int32_t y, int32_t position, int32_t soundMode) {
    int offset = -1;
    for (const DeathItemList& list : kDeathItemLists)
        if (list.type == type) offset = list.offset;
    if (offset < 0) return;
    const bool cursed = type == kCursedDeathItemsType;
    bool weapon = false;
    for (; offset + 1 < kDeathItemListEnd; offset += 2) {
        const uint16_t code = ReadLE16(d.Item559 + offset);
        if (code == 0) break;
        // Bit 15 makes an item optional, with an even chance of being left out.
        if ((code & 0x8000) && RandomBit()) continue;
        const int n = code & 0x7FFF;
        if (n < 23) continue;
        RN item = RNnul;
        int kind;
        // Codes 23-68 are weapons, 69-126 clothing, and those from 127 on miscellaneous. For
        // example, 0x8048 is an optional 72, which gives clothing of kind 3.
        if (n >= 127) {
            kind = n - 127;
            AllocateMisc(&item);
        } else if (n >= 69) {
            kind = n - 69;
            AllocateClothing(&item);
        } else {
            kind = n - 23;
            weapon = true;
            AllocateWeapon(&item);
        }
        if (item == RNnul) continue;
        uint8_t* record = RecordOfRN(item);
        if (record == nullptr) continue;
        uint16_t word = RecordWord(record, 1);
        // Replaces the kind in bits 0-6 and the cursed bit 8, and keeps the rest of the new item's
        // word.
        word = static_cast<uint16_t>((word & ~0x017F) | (kind & 0x7F) | (cursed ? 0x100 : 0));
        SetRecordWord(record, 1, word);
        int at;
        // Three times in four the item lies where the member stood; otherwise a new draw picks any
        // of the four places, that one included. Position 255 has no place of its own, so it draws
        // once.
        if (position != 255) {
            at = static_cast<int>(Random0To3());
            if (at != 0)
                at = position;
            else
                at = static_cast<int>(Random0To3());
        } else {
            at = static_cast<int>(Random0To3());
        }
        if (CheckIndirectIndex(item)) SetObjectPosition(item, at);
        MoveObject(item, -1, 0, x, y, nullptr, nullptr);
    }
    RequestSound(weapon ? 0 : 4, x, y, soundMode);
}

// Needs the group's record for the type, so it must run before the group is deleted; without a
// record the queue is simply emptied.
void DropQueuedDeathItems(RN group, int32_t x, int32_t y) {
    const uint8_t* record = GetGroupRecord(group);
    if (record != nullptr) {
        while (PendingDeathDrops.count > 0) {
            --PendingDeathDrops.count;
            DropDeathItems(GroupType(record), x, y,
                           PendingDeathDrops.positions[PendingDeathDrops.count], 2);
        }
    }
    PendingDeathDrops.count = 0;
}

// A resistance of 7 leaves the amount as it is, apart from the added draw of 0-3, and lower values
// raise it: 20 with a draw of 2 gives 22 * 8 / 4 = 44 at resistance 3 and 22 at resistance 7.
int32_t ScaleDamageByResistance(int32_t type, int32_t amount) {
    if (amount == 0) return 0;
    const int r = (MonsterDescriptorWord(type, kDescResistances) >> 8) & 15;
    if (r == 15) return 0;
    const int32_t draw = static_cast<int32_t>(Random0To3());
    return static_cast<int16_t>(((amount + draw) * 8) / (r + 1));
}

bool IsGroupOptionBit4Set(const uint8_t* group) {
    return ExtendedMonsterOptions && (group[kGroupFlags] & 0x10);
}

// `type` counts only if group is RNnul; otherwise the group's own type replaces it.
bool IsMonsterTypeAllowedOnLevel(RN group, int32_t level, int32_t type) {
    if (group != RNnul) {
        const uint8_t* record = GetGroupRecord(group);
        if (record == nullptr) return false;
        type = GroupType(record);
    }
    const uint8_t* descriptor = LevelDescriptorOf(level);
    if (descriptor == nullptr) return false;
    const int count = descriptor[12] >> 4;
    const int columns = LevelWidth(level);
    const int rows = LevelHeight(level);
    if (columns <= 0 || rows <= 0) return false;
    // The allowed types are stored in the bytes right after the level's last square, as many as
    // the high half of descriptor byte 12 says.
    const uint8_t* last = GetSquareAddress(level, columns - 1, rows - 1);
    if (last == nullptr) return false;
    for (int i = 0; i < count; ++i)
        if (last[1 + i] == type) return true;
    return false;
}

// Words 0-3 are left for CountMonsterKill to fill; a member of -1 means the group's last monster.
void InitMonsterEventRecord(uint8_t* record, int32_t kind, int32_t member) {
    WriteEventWord(record, 4, static_cast<uint32_t>(kind));
    WriteEventWord(record, 5, 0);
    WriteEventWord(record, 6, 0);
    WriteEventWord(record, 7, static_cast<uint32_t>(member));
}

// Adds the kill to a keyed counter and then calls the script hook. A negative level means the
// current one; if no group is there, neither happens.
void CountMonsterKill(int32_t x, int32_t y, uint8_t* record, int32_t level) {
    if (level < 0) level = d.CurrentLevel;
    const RN group = GetMonsterAtLocation(level, x, y);
    const uint8_t* g = GetGroupRecord(group);
    if (group == RNeof || g == nullptr) return;
    // One record per event kind and type: kind 1 and type 6 give the base plus 0x106.
    const uint32_t key =
        kKillCounterKeyBase + (ReadEventWord(record, 4) << 8) + static_cast<uint32_t>(GroupType(g));
    const int variant = (g[kGroupType] >> 5) & 7;
    // Four counters, one per variant 0-3; a record with bit 7 of its type byte set has none.
    if (variant < 4) {
        uint8_t* data = nullptr;
        // A record with at least four words is counted up in place; otherwise a new one is stored
        // with 1 for this variant and 0 for the others.
        if (FindKeyedRecord(key, &data) >= 4 && data != nullptr) {
            WriteLE32(data + 4 * variant, KeyedDataWord(data, variant) + 1);
        } else {
            uint32_t counters[4] = {0, 0, 0, 0};
            counters[variant] = 1;
            PutKeyedRecord(key, counters, 4);
        }
    }
    WriteEventWord(record, 0, group);
    WriteEventWord(record, 1, static_cast<uint32_t>(level));
    WriteEventWord(record, 2, static_cast<uint32_t>(x));
    WriteEventWord(record, 3, static_cast<uint32_t>(y));
    // Called last, so the hook sees the finished record; callers read words 5 and 6 after it
    // returns.
    CallMonsterKilledHook(record);
}

// Drops the death items of all members and then what the group carried. A negative soundMode
// leaves out the death items and the sound, but the possessions still fall.
void DropMonsterPossessions(int32_t x, int32_t y, RN group, int32_t soundMode, int32_t level,
                            int32_t itemsAllowed) {
    uint8_t* record = GetGroupRecord(group);
    if (record == nullptr) return;
    const int type = GroupType(record);
    if (soundMode >= 0 && itemsAllowed && (Attributes(type) & kAttrObjectDropper)) {
        int32_t from = level;
        // For an older playfile the current level replaces the one passed in. A level still below
        // 0 then reads the positions straight from the record.
        if (OlderPlayfileVersion) from = d.CurrentLevel;
        const uint8_t positions =
            from < 0 ? record[kGroupPositions] : GetMonsterGroupPositions(record, from, 0);
        for (int m = LastIndex(record); m >= 0; --m)
            DropDeathItems(type, x, y, positions == 255 ? 255 : GetTwoBitField(positions, m),
                           soundMode);
    }
    RN o = ReadRN(record + 2);
    if (o == RNeof || o == RNnul) return;
    // The group lets go of its list before the items move, so it does not keep pointing to objects
    // that now lie on the floor.
    WriteRN(record + 2, RNeof);
    bool weapon = false;
    for (int guard = 0; o != RNeof && o != RNnul && guard < 65536; ++guard) {
        // Read before MoveObject, which puts the item into another list and so changes its link.
        // The guard ends the walk even if the links form a ring.
        const RN next = GetNextObject(o);
        if (CheckIndirectIndex(o)) SetObjectPosition(o, static_cast<int>(Random0To3()));
        if (GetRecordType(o) == 5) weapon = true;
        MoveObject(o, -1, 0, x, y, nullptr, nullptr);
        o = next;
    }
    if (soundMode >= 0) RequestSound(weapon ? 0 : 4, x, y, soundMode);
}

// Removes the group from its square on the current level with its record, slot and timers. It
// drops nothing, so DropMonsterPossessions has to come first.
void DeleteMonster(int32_t x, int32_t y, ObjectWatch* context) {
    RN group = GetMonsterAt(x, y);
    if (group == RNeof || group == RNnul) return;
    uint8_t* record = GetGroupRecord(group);
    if (record == nullptr) return;
    if (TimerTrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(), "Deleting monster %04x %02x(%02x,%02x)\n", group,
                     static_cast<unsigned>(d.CurrentLevel), static_cast<unsigned>(x),
                     static_cast<unsigned>(y));
    for (int m = 0; m < 4; ++m) SetHitPoints(record, m, 0);
    MoveObject(group, x, y, -1, 0, nullptr, context);
    // Read before the record is freed. It is a slot index only on the party's level, hence the
    // test below.
    const int index = record[kGroupPositions];
    FreeRecord(record);
    if (d.CurrentLevel == d.PartyLevel) {
        uint8_t* slot = SlotAddress(index);
        if (slot != nullptr && !SlotFree(slot)) {
            MarkSlotFree(slot);
            --d.ActiveGroupCount;
        }
    }
    DeleteMonsterTimers(x, y);
}

// Covers the group's timer as well as those of its members, but only on the current level and
// exactly this square.
void DeleteMonsterTimers(int32_t x, int32_t y) {
    if (AITrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(), "      MAI Delete all Monster Timers at (%d,%d)\n",
                     static_cast<int>(x), static_cast<int>(y));
    for (int32_t i = 0; i < d.timerCapacity; ++i) {
        const uint8_t* e = TimerEntryAddress(i);
        if (e == nullptr) continue;
        if (e[3] != d.CurrentLevel || e[4] < kTimerMonsterFirst || e[4] > kTimerMonsterLast)
            continue;
        if (e[6] != x || e[7] != y) continue;
        DeleteTimer(i);
    }
}

bool IsGroupOptionBit5Set(const uint8_t* group) {
    return ExtendedMonsterOptions && (group[kGroupFlags] & 0x20);
}

int32_t MonsterEventSuppressWord(const uint8_t* record) {
    return static_cast<int32_t>(ReadEventWord(record, 5));
}

// Builds a group on the current level and places it on (x, y); RNnul means that it was refused or
// is not on the square afterwards. Bits 5-6 of `type` carry the variant.
RN CreateMonsterGroup(int32_t type, int32_t healthMultiplier, int32_t lastIndex, int32_t facing,
                      int32_t x, int32_t y, int32_t invisible, int32_t single) {
    const uint8_t* descriptor = MonsterDescriptor(type & 0x1F);
    if (descriptor == nullptr) return RNnul;
    if (!IsMonsterTypeAllowedOnLevel(RNnul, d.CurrentLevel, type & 0x1F)) return RNnul;
    GrowActiveGroupTable();
    // Five slots stay in reserve: if the table could not grow above, the group is refused rather
    // than taking one of them.
    if (d.CurrentLevel == d.PartyLevel && d.ActiveGroupCount >= d.ActiveGroupCapacity - 5)
        return RNnul;
    RN rn = RNnul;
    AllocateGroup(&rn);
    uint8_t* g = GetGroupRecord(rn);
    if (rn == RNnul || g == nullptr) return RNnul;
    // Bit 7 is cleared, which keeps the variant within 0-3, the range that has kill counters.
    g[kGroupType] = static_cast<uint8_t>(type & 0x7F);
    const int size = HorizontalSize(type & 0x1F);
    lastIndex &= 3;
    if (size == 2 && lastIndex > 0) {
        lastIndex = 0;
        if (!TooManyMonstersShown && !PlaybackFileIsOpen())
            ShowMessageBox("Too many monsters of size 4", "Fixing...", 0);
        TooManyMonstersShown = true;
    } else if (size == 1 && lastIndex > 1) {
        lastIndex = 1;
        if (!TooManyMonstersShown && !PlaybackFileIsOpen())
            ShowMessageBox("Too many monsters of size 2", "Fixing...", 0);
        TooManyMonstersShown = true;
    }
    WriteRN(g + 2, RNeof);
    g[kGroupState] = static_cast<uint8_t>(lastIndex << 5);
    g[kGroupFlags] =
        static_cast<uint8_t>((facing & 3) | (invisible ? 0x08 : 0) | (single ? 0x10 : 0));
    if (lastIndex == 0) {
        g[kGroupPositions] = 255;
    } else {
        // Members take neighbouring places from a random start: with three of size 0 and a start
        // of 3, member 2 gets 3, member 1 gets 0 and member 0 gets 1. Size 1 members are set two
        // places apart.
        int p = static_cast<int>(Random0To3());
        uint8_t positions = 0;
        for (int m = lastIndex; m >= 0; --m) {
            positions = static_cast<uint8_t>(SetTwoBitField(positions, m, p));
            p = (p + (size == 1 ? 2 : 1)) & 3;
        }
        g[kGroupPositions] = positions;
    }
    const uint32_t perUnit = descriptor[9];
    // All four places are first marked empty; the loop below then fills only those of real
    // members.
    for (int m = 0; m < 4; ++m) SetHitPoints(g, m, 0xFFFF);
    for (int m = lastIndex; m >= 0; --m) {
        // The descriptor's byte 9 times the multiplier, plus up to a quarter of that byte: 40 and
        // 3 give 120 to 130.
        const uint32_t hp =
            static_cast<uint32_t>(healthMultiplier) * perUnit + Random24() % (perUnit / 4 + 1);
        SetHitPoints(g, m, static_cast<uint16_t>(hp));
    }
    // A result of 1 is also what a plain entry onto the party's level answers: only a group
    // that is not on its square afterwards was destroyed or left waiting.
    if (MoveObject(rn, -1, 0, x, y, nullptr, nullptr) == 1 && GetMonsterAt(x, y) != rn)
        return RNnul;
    RequestSound(kSoundPlacement, x, y, 1);
    return rn;
}

// A false wall blocks sight only while bit 2 of its cell is clear.
bool SightBlocker(int32_t x, int32_t y) {
    const uint8_t cell = GetCellFlags(x, y);
    const int type = cell >> 5;
    return type == SquareWall || (type == SquareFalseWall && (cell & 0x04) == 0);
}

bool SmellBlocker(int32_t x, int32_t y) {
    return SightBlocker(x, y);
}

int32_t ManhattanDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return std::abs(x1 - x2) + std::abs(y1 - y2);
}

namespace {
// Slope in 64ths, so 1 over 2 is 32. A zero divisor gives 128, twice the steepest slope of a line
// measured along its longer side. The product is cut to 16 bits, so p must stay within about 511
// either way.
int16_t Slope(int32_t p, int32_t q) {
    if (q == 0) return 128;
    return static_cast<int16_t>(static_cast<int16_t>(p * 64) / static_cast<int16_t>(q));
}
}  // namespace

// Walks from (x2, y2) back towards (x1, y1) and answers the distance if nothing blocks, 0 if
// something does, and 1 for the same or a neighbouring square.
int32_t LineOfSight(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SquareBlocker blocker) {
    const int32_t total = ManhattanDistance(x1, y1, x2, y2);
    if (total <= 1) return 1;
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // The slope is taken along the longer side, which keeps it between -64 and 64.
    const bool steep = dx < dy;
    const int32_t sx = x2 > x1 ? -1 : 1;
    const int32_t sy = y2 > y1 ? -1 : 1;
    const int32_t line = steep ? Slope(x2 - x1, y2 - y1) : Slope(y2 - y1, x2 - x1);
    int32_t x = x2, y = y2;
    // Every step comes one square nearer, so the walk ends within the starting distance.
    for (int32_t guard = 0; guard <= total; ++guard) {
        // On an exact diagonal the walk is stopped if both squares beside the corner block, or if
        // the diagonal square itself does.
        if (dx == dy) {
            if (blocker(x + sx, y) && blocker(x, y + sy)) return 0;
            if (blocker(x + sx, y + sy)) return 0;
            x += sx;
            y += sy;
        } else {
            // Compares the slope after a step in x with that after a step in y and takes the
            // closer. From (4, 2) to (0, 0) the line is 32; the x step gives 42 and the y step 16,
            // so x moves first.
            const int32_t u = steep ? Slope(x + sx - x1, y - y1) : Slope(y - y1, x + sx - x1);
            const int32_t v = steep ? Slope(x - x1, y + sy - y1) : Slope(y + sy - y1, x - x1);
            const int32_t du = std::abs(u - line), dv = std::abs(v - line);
            if (du < dv) {
                if (blocker(x + sx, y)) return 0;
                x += sx;
            } else if (!blocker(x, y + sy)) {
                y += sy;
            } else {
                // The x step is tried in place of a blocked y step only if both were equally
                // close.
                if (du != dv) return 0;
                if (blocker(x + sx, y)) return 0;
                x += sx;
            }
        }
        if (ManhattanDistance(x, y, x1, y1) <= 1) return total;
    }
    return 0;
}

// Answers 0 if the party is not seen, otherwise the result of LineOfSight. Attribute 0x0800 sees
// through invisibility, 0x0004 sees in all directions, and 0x1000 is not hindered by darkness.
int32_t PartySightDistance(uint8_t* group, int32_t member, int32_t x, int32_t y) {
    const int type = GroupType(group);
    const uint16_t attributes = Attributes(type);
    if (MonsterDescriptor(type) == nullptr) return 0;
    if (d.Party.Trailer.PartyInvisibility != 0 && (attributes & 0x0800) == 0) return 0;
    if ((attributes & 0x0004) == 0) {
        const uint8_t facings = GetMonsterGroupFacing(group, d.CurrentLevel, 0);
        bool ahead = false;
        // A negative member asks for the whole group: one member facing the party is enough.
        if (member < 0) {
            for (int m = 0; m <= LastIndex(group) && !ahead; ++m)
                ahead = IsInDirectionCone(GetTwoBitField(facings, m), x, y, d.PartyX, d.PartyY);
        } else {
            ahead =
                IsInDirectionCone(GetTwoBitField(facings, member & 3), x, y, d.PartyX, d.PartyY);
        }
        if (!ahead) return 0;
    }
    // Half the darkness level comes off the range, so 6 with darkness 5 leaves 4. It does not fall
    // below 1, so a party on the next square stays in range.
    int32_t range = MonsterDescriptorWord(type, 14) & 15;
    if ((attributes & 0x1000) == 0) range -= d.DarknessLevel / 2;
    if (range < 1) range = 1;
    if (range < ManhattanDistance(x, y, d.PartyX, d.PartyY)) return 0;
    return LineOfSight(x, y, d.PartyX, d.PartyY, SightBlocker);
}

// Gathers the living first, so each has the same chance; -1 means that nobody is alive.
int32_t RandomLivingChampion() {
    int living[4];
    int n = 0;
    for (int c = 0; c < d.ChampionCount && c < 4; ++c)
        if (ChampionAt(c)->hp != 0) living[n++] = c;
    if (n == 0) return -1;
    return living[RandomBelow(static_cast<uint32_t>(n))];
}

// An unknown number is written to a static buffer that the next such call overwrites, so the text
// must be used or copied before then.
const char* NameOfMonsterTimer(int32_t function) {
    static char number[16];
    static const char* const kNames[] = {
        "TT_31",         "TT_MONSTER_Agrpup", "TT_MONSTER_A0",     "TT_MONSTER_A1",
        "TT_MONSTER_A2", "TT_MONSTER_A3",     "TT_MONSTER_Bgroup", "TT_MONSTER_B0",
        "TT_MONSTER_B1", "TT_MONSTER_B2",     "TT_MONSTER_B3"};
    if (function == -2) return "TT_M2";
    if (function == -1) return "TT_M1";
    if (function >= 31 && function <= 41) return kNames[function - 31];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(function));
    return number;
}

void SetGroupPossessions(uint8_t* group, RN rn) {
    WriteRN(group + 2, rn);
}

const char* GetMonsterTypeName(int type) {
    if (type >= 0 && type < 27 && kMonsterTypeNames[type] != nullptr)
        return kMonsterTypeNames[type];
    return "Unrecognized_Type";
}

// Takes one member out without a kill event, drops or a cloud. It answers the new last index, the
// old one if n is out of range or only one member is left, and -1 if there is no group.
int32_t DeleteMonsterFromGroup(const Location& location, int32_t n) {
    const RN rn = GetMonsterAtLocation(location.level, location.x, location.y);
    uint8_t* group = GetGroupRecord(rn);
    if (rn == RNeof || rn == RNnul || group == nullptr) return -1;
    const int last = LastIndex(group);
    if (last == 0 || n < 0 || n > last) return last;
    if (AITrace && TraceFile() != nullptr)
        std::fprintf(TraceFile(),
                     "      Delete Individual monster in group. Index=%d lodation=%d(%d,%d)\n",
                     static_cast<int>(n), static_cast<int>(location.level),
                     static_cast<int>(location.x), static_cast<int>(location.y));
    // CloseMemberGap chooses slot and timers by d.CurrentLevel, so the level is switched for the
    // call and put back afterwards.
    const int saved = d.CurrentLevel;
    SetCurrentLevel(location.level);
    const uint8_t positions = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
    const uint8_t facings = GetMonsterGroupFacing(group, d.CurrentLevel, 0);
    CloseMemberGap(group, n, location.x, location.y, 0, positions, facings);
    RestoreCurrentLevel(saved);
    return LastIndex(group);
}

// Adds one member at the lowest free place that positionMask allows, and does nothing if the group
// is full or no such place is free.
void AddMonsterToGroup(const Location& location, int32_t positionMask) {
    const RN rn = GetMonsterAtLocation(location.level, location.x, location.y);
    uint8_t* group = GetGroupRecord(rn);
    if (rn == RNeof || rn == RNnul || group == nullptr) return;
    const int type = GroupType(group);
    if (MonsterDescriptor(type) == nullptr) return;
    const int size = HorizontalSize(type);
    if (size == 2) return;
    const int count = LastIndex(group) + 1;
    if (count >= (size == 0 ? 4 : 2)) return;
    const int saved = d.CurrentLevel;
    SetCurrentLevel(location.level);
    // A single member at the centre reads as position 3 and keeps that place beside the new one.
    uint8_t positions = GetMonsterGroupPositions(group, d.CurrentLevel, 0);
    // Size 1 members may stand only at places 0 and 2. For size 0, a mask of 0xF with members at 0
    // and 1 leaves 0xC, so the new one goes to 2.
    int candidates = positionMask & (size == 1 ? 0x5 : 0xF);
    for (int m = 0; m < count; ++m) candidates &= ~(1 << GetTwoBitField(positions, m));
    int position = -1;
    for (int p = 0; p < 4 && position < 0; ++p)
        if (candidates & (1 << p)) position = p;
    if (position < 0) {
        RestoreCurrentLevel(saved);
        return;
    }
    positions = static_cast<uint8_t>(SetTwoBitField(positions, count, position));
    // The new member starts with the present hit points of member 0.
    SetHitPoints(group, count, HitPoints(group, 0));
    const int facing = group[kGroupFlags] & 3;
    uint8_t facings = static_cast<uint8_t>(SetTwoBitField(0, 0, facing));
    facings = static_cast<uint8_t>(SetTwoBitField(facings, count, facing));
    SetMonsterGroupPositions(group, positions, d.CurrentLevel, 0);
    SetMonsterGroupFacing(group, facings, d.CurrentLevel, 0);
    if (d.CurrentLevel == d.PartyLevel)
        if (uint8_t* slot = SlotAddress(group[kGroupPositions])) slot[kSlotPoses + count] = 0;
    for (int32_t i = 0; i < d.timerCapacity; ++i) {
        const uint8_t* e = TimerEntryAddress(i);
        if (e == nullptr || e[3] != d.CurrentLevel || e[6] != location.x || e[7] != location.y)
            continue;
        // Types 33 and 38 are the timers of member 0. The new member gets a copy with its own
        // number added, so as member 1 it gets 34 or 39; if there is no such timer, none is made.
        if (e[4] != 33 && e[4] != 38) continue;
        uint8_t copy[kTimerEntrySize];
        std::memcpy(copy, e, kTimerEntrySize);
        copy[4] = static_cast<uint8_t>(copy[4] + count);
        AddTimer(copy);
        // One copy is enough; the search ends here, since AddTimer has just changed the table
        // being walked.
        break;
    }
    // The index is raised only once the hit points, place and facing of the new member are set.
    SetLastIndex(group, count);
    RestoreCurrentLevel(saved);
}
