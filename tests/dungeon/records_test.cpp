/*
 * Checks how records are allocated, freed, enlarged and reclaimed, and how their fields are read.
 * Allocation looks for a free record, then enlarges the database, and at the type's limit takes
 * back an object lying far from the party. The first word of a record carries its state, RNnul for
 * free and anything else for used, while the index entry that names it is managed separately. The
 * Reclaim tests fill a database to its limit so that only this last step can succeed, and they
 * depend on the shared party position, current level and remembered start level.
 */
#include "dungeon/records.h"

#include <gtest/gtest.h>

#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

using Records = DatabaseTest;

TEST_F(Records, EnlargingAMiscDatabaseOf100Records) {
    AllocateDatabase(DBMisc, 100);
    SetRecordCount(DBMisc, 100);
    // The result is the number of the first added record, which equals the old count. That record
    // is already claimed with RNeof for the caller; the other 99 are free.
    EXPECT_EQ(EnlargeDatabase(DBMisc), 100);
    EXPECT_EQ(RecordCountOfType(DBMisc), 200);
    EXPECT_EQ(DungeonHeaderWord(6 + DBMisc), 200);
    EXPECT_EQ(ReadRN(RecordAddress(DBMisc, 100)), RNeof);
    for (int r = 101; r < 200; ++r) ASSERT_EQ(ReadRN(RecordAddress(DBMisc, r)), RNnul) << r;
    EXPECT_EQ(ReadLE16(RecordAddress(DBMisc, 150) + 2), 0);
    EXPECT_EQ(AutoEnlarge, 1);
}

TEST_F(Records, GrowthStopsAtEachTypesLimit) {
    struct Case {
        int type;
        int limit;
    };
    for (Case c : {Case{DBCloud, 1000}, Case{DBActuator, 16000}, Case{DBMisc, 8000}}) {
        // Starting 100 below the limit makes one growth land exactly on it: clouds go from 900 to
        // 1000 and the call answers 900. The next call answers -1 and leaves the count alone.
        AllocateDatabase(c.type, c.limit - 100);
        EXPECT_EQ(EnlargeDatabase(c.type), c.limit - 100) << c.type;
        EXPECT_EQ(EnlargeDatabase(c.type), -1) << c.type;
        EXPECT_EQ(RecordCountOfType(c.type), c.limit);
    }
    EXPECT_EQ(EnlargeDatabase(DBKeyedPage), -1);  // pages grow through the keyed store only
}

TEST_F(Records, AllocationTakesTheLowestFreeRecordAndEntry) {
    RN a = NewTestObject(DBWeapon);
    RN b = NewTestObject(DBWeapon);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Record 0 is never taken by the record scan.
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[a], 1);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[b], 2);
    uint8_t* ra = GetWeaponRecord(a);
    EXPECT_EQ(ReadRN(ra), RNeof);
    // A recognisable value that shows below when the record's bytes are cleared.
    WriteLE16(ra + 2, 0x1234);
    SetObjectPosition(a, 2);

    // Freeing releases the entry; the next allocation takes that entry and the lowest record.
    FreeRecord(ra);
    EXPECT_EQ(ReadRN(ra), RNnul);
    // Freeing only rewrites the link; the old contents are wiped when the record is next
    // allocated.
    EXPECT_EQ(ReadLE16(ra + 2), 0x1234);  // the rest keeps its bytes
    EXPECT_EQ(ObjectIndirectIndex.entryType[a], kFreeEntryType);
    RN c = NewTestObject(DBMisc);
    EXPECT_EQ(c, a);
    EXPECT_EQ(ObjectIndirectIndex.entryType[c], DBMisc);
    // Record and entry are chosen separately: weapon record 1 is free again, but the misc item now
    // holds entry 1, so the weapon gets new entry 3.
    RN d = NewTestObject(DBWeapon);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[d], 1);
    EXPECT_EQ(ReadLE16(GetWeaponRecord(d) + 2), 0);  // emptied
}

TEST_F(Records, AFreeEntryIsNeverReadAsACloudOfRecord0xFFFF) {
    // A free entry's type byte 0xFF has the cloud type in its low bits.
    RN a = NewTestObject(DBWeapon);
    RN b = NewTestObject(DBCloud);
    FreeRecord(GetWeaponRecord(a));
    // Masking 0xFF yields the cloud type, so a scan has to rule out free entries before it
    // compares types; otherwise it would look up cloud record 0xFFFF.
    ASSERT_EQ(ObjectIndirectIndex.entryType[a] & kEntryTypeMask, DBCloud);
    RN c = NewTestObject(DBCloud);
    EXPECT_EQ(c, a);  // the free entry, with the lowest free record after b's
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[c], ObjectIndirectIndex.entryRecord[b] + 1);
    EXPECT_EQ(ReadRN(GetCloudRecord(c)), RNeof);
}

TEST_F(Records, AFreeRecordWithAUsedEntryKeepsItsEntryNumber) {
    RN a = NewTestObject(DBPotion);
    RN b = NewTestObject(DBPotion);
    // The link is written directly because FreeRecord would release the entry as well.
    WriteRN(GetPotionRecord(b), RNnul);  // the record is free, its entry still used
    RN again = NewTestObject(DBPotion);
    // The scan finds record 2 free and then finds that entry b still names it. Handing out another
    // entry would leave two names for one record.
    EXPECT_EQ(again, b);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[again], 2);
    EXPECT_NE(a, again);
}

TEST_F(Records, FreeingChangesNothingForSharedOrKeptRecords) {
    RN a = NewTestObject(DBChest);
    uint8_t* record = GetChestRecord(a);
    // Two entries name the record.
    RN twin = AppendIndirectEntry(DBChest, ObjectIndirectIndex.entryRecord[a]);
    // FreeRecord leaves a record alone while more than one entry names it, since the other name
    // would then lead to a free record.
    FreeRecord(record);
    EXPECT_EQ(ReadRN(record), RNeof);
    EXPECT_EQ(GetRecordType(a), DBChest);
    // With the twin gone the record has a single name again, so the kept flag alone must prevent
    // the next release.
    SetIndirectEntry(twin, kFreeEntryType, kFreeEntryRecord);
    // A kept entry.
    ObjectIndirectIndex.entryType[a] |= kEntryKeptFlag;
    FreeRecord(record);
    EXPECT_EQ(ReadRN(record), RNeof);
    // A record without an entry only gets its link cleared.
    uint8_t* loose = RecordAddress(DBChest, 5);
    WriteRN(loose, RNeof);
    FreeRecord(loose);
    EXPECT_EQ(ReadRN(loose), RNnul);
    uint8_t outside[4] = {1, 2, 3, 4};
    // The address belongs to no database, so nothing may be written through it.
    FreeRecord(outside);
    EXPECT_EQ(outside[0], 1);
}

TEST_F(Records, AFullDatabaseGrowsByOneHundredWhenAllocating) {
    // The fixture starts with 10 cloud records and record 0 is never taken, so nine allocations
    // use them all up. The tenth enlarges the database to 110 and receives record 10.
    for (int i = 1; i < 10; ++i) ASSERT_NE(NewTestObject(DBCloud), RNnul);
    RN next = RNnul;
    ASSERT_NE(AllocateCloud(&next), RNnul);
    EXPECT_EQ(RecordCountOfType(DBCloud), 110);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[next], 10);
    EXPECT_EQ(ReadRN(GetCloudRecord(next)), RNeof);
}

TEST_F(Records, EmptyStatesOfTheAllocators) {
    RN rn = RNnul;
    ASSERT_NE(AllocateGroup(&rn), RNnul);
    uint8_t* g = GetGroupRecord(rn);
    EXPECT_EQ(ReadRN(g), RNeof);
    // The word at offset 2 is an object name, the group's possessions or the missile's payload, so
    // its empty value is RNeof and not 0.
    EXPECT_EQ(ReadRN(g + 2), RNeof);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(g[i], 0);
    ASSERT_NE(AllocateMissile(&rn), RNnul);
    EXPECT_EQ(ReadRN(GetMissileRecord(rn) + 2), RNeof);
    ASSERT_NE(AllocateActuator(&rn), RNnul);
    for (int i = 2; i < 10; ++i) EXPECT_EQ(GetActuatorRecord(rn)[i], 0);
}

// Reclaiming: every database at its limit with no free record.
class Reclaim : public DatabaseTest {
  protected:
    // Leaves no free record and no room to grow, so an allocation can succeed only by reclaiming.
    // The records have no index entry and lie on no square; only those given to PlaceExisting can
    // be found.
    void FillToLimit(int type) {
        int limit = DatabaseGrowthLimit(type);
        AllocateDatabase(type, limit);
        SetRecordCount(type, limit);
        for (int r = 0; r < limit; ++r) WriteRN(RecordAddress(type, r), RNeof);
    }
    // Gives a used record a name and appends it to the objects of a square. It leaves the current
    // level at the given one, so a test that checks this level must set or know it afterwards.
    RN PlaceExisting(int type, int record, int level, int x, int y) {
        RN rn = AppendIndirectEntry(static_cast<uint8_t>(type), static_cast<uint16_t>(record));
        SetCurrentLevel(level);
        AddObjectToCell(rn, RNeof, x, y);
        return rn;
    }
};

TEST_F(Reclaim, CloudsAreNeverReclaimed) {
    FillToLimit(DBCloud);
    // The cloud lies on a square and is findable, so the refusal depends on its type.
    PlaceExisting(DBCloud, 3, 1, 1, 1);
    RN rn = RNnul;
    EXPECT_EQ(AllocateCloud(&rn), RNnul);
}

TEST_F(Reclaim, MiscItemFarFromThePartyStartingAtTheRememberedLevel) {
    FillToLimit(DBMisc);
    d.PartyLevel = 0;
    d.PartyX = 2;
    d.PartyY = 2;
    // Two squares from the party in each direction, which is too close to be taken.
    RN nearParty = PlaceExisting(DBMisc, 10, 0, 4, 4);
    RN onLevel1 = PlaceExisting(DBMisc, 11, 1, 3, 3);
    RN onLevel2 = PlaceExisting(DBMisc, 12, 2, 0, 0);
    // This value and the position set below would show up in the new object if reclaiming failed
    // to reset either of them.
    WriteLE16(GetMiscRecord(onLevel1) + 2, 0x0055);
    SetObjectPosition(onLevel2, 3);
    // The search begins at the level remembered for the type, so the item on level 2 goes before
    // the one on level 1, even though level 1 is current.
    ReclaimStartLevel[DBMisc] = 2;
    SetCurrentLevel(1);

    RN rn = RNnul;
    // The reclaimed object's own name is handed out again, now for the new object.
    EXPECT_EQ(AllocateMisc(&rn), onLevel2);
    EXPECT_EQ(ReclaimStartLevel[DBMisc], 2);
    EXPECT_EQ(d.CurrentLevel, 1);  // the caller's level again
    EXPECT_EQ(GetObjectPosition(rn), 0);
    EXPECT_EQ(FirstObjectOnSquare(2, 0, 0), RNeof);
    EXPECT_EQ(ReadRN(GetMiscRecord(rn)), RNeof);

    // Next: level 2 has nothing more, so level 1 (the party's level 0 comes last).
    EXPECT_EQ(AllocateMisc(&rn), onLevel1);
    EXPECT_EQ(ReadLE16(GetMiscRecord(rn) + 2), 0);  // reset to its empty state
    EXPECT_EQ(ReclaimStartLevel[DBMisc], 1);
    // Only the item within 5 squares of the party is left.
    EXPECT_EQ(AllocateMisc(&rn), RNnul);
    EXPECT_EQ(FirstObjectOnSquare(0, 4, 4), nearParty);
    EXPECT_EQ(ReclaimStartLevel[DBMisc], 0);  // the party's level was scanned last
    // The item at x = 4 is now 16 squares away, so it may be taken even on the party's own level.
    d.PartyX = 20;
    EXPECT_EQ(AllocateMisc(&rn), nearParty);
}

TEST_F(Reclaim, ImportantItemsAndObjectsBehindAWallActuatorStay) {
    FillToLimit(DBWeapon);
    d.PartyLevel = 2;
    RN important = PlaceExisting(DBWeapon, 5, 0, 1, 1);
    // Bit 0x0080 of a weapon's second word marks it as important and keeps it from being
    // reclaimed.
    WriteLE16(GetWeaponRecord(important) + 2, 0x0080);
    // The order of placing is the order in the square's chain: this weapon, the actuator, then the
    // weapon behind it. An enabled actuator ends the search of the chain, so only this first
    // weapon can be taken.
    RN first = PlaceExisting(DBWeapon, 6, 1, 1, 1);
    RN actuator = NewTestObject(DBActuator);
    WriteLE16(GetActuatorRecord(actuator) + 2, 2);  // actuator type 2
    SetCurrentLevel(1);
    AddObjectToCell(actuator, RNeof, 1, 1);
    RN behind = PlaceExisting(DBWeapon, 7, 1, 1, 1);

    RN rn = RNnul;
    EXPECT_EQ(AllocateWeapon(&rn), first);
    EXPECT_EQ(AllocateWeapon(&rn), RNnul);
    // Taking the first weapon relinks the square and leaves the rest of the chain intact.
    EXPECT_EQ(GetNextObject(actuator), behind);
    // A disabled actuator (type 0) is passed over.
    WriteLE16(GetActuatorRecord(actuator) + 2, 0);
    EXPECT_EQ(AllocateWeapon(&rn), behind);
}

TEST_F(Reclaim, ActuatorsAreScannedButNeverTaken) {
    FillToLimit(DBActuator);
    // Far from the party or not, a placed actuator must survive, so the allocation fails.
    PlaceExisting(DBActuator, 1, 1, 0, 0);
    RN rn = RNnul;
    EXPECT_EQ(AllocateActuator(&rn), RNnul);
}

// The group leaves through the creatures' own routines (the kill counted, what it carries
// scattered by DropMonsterPossessions, DeleteMonster); its record keeps its name.
TEST_F(Reclaim, AReclaimedGroupLeavesItsSquareAndKeepsItsName) {
    FillToLimit(DBMonsterGroup);
    d.PartyLevel = 0;
    RN group = PlaceExisting(DBMonsterGroup, 4, 1, 6, 2);
    uint16_t record = ObjectIndirectIndex.entryRecord[group];

    RN rn = RNnul;
    EXPECT_EQ(AllocateGroup(&rn), group);
    // Entry and record stay paired: the new group takes over both the name and the record of the
    // old one.
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[rn], record);
    EXPECT_EQ(GetRecordType(rn), DBMonsterGroup);
    // The new group carries nothing; its list is empty.
    EXPECT_EQ(ReadRN(GetGroupRecord(rn) + 2), RNeof);
    EXPECT_EQ(FirstObjectOnSquare(1, 6, 2), RNeof);
    // The level that PlaceExisting left current, not the party's level 0.
    EXPECT_EQ(d.CurrentLevel, 1);
}

TEST_F(Reclaim, AReclaimedMissileDropsItsObjectAtItsPosition) {
    FillToLimit(DBMissile);
    d.PartyLevel = 0;
    RN missile = PlaceExisting(DBMissile, 20, 2, 4, 4);
    // The position is set on the missile, not on what it carries, so the dropped weapon has to
    // take it over.
    SetObjectPosition(missile, 2);
    RN carried = NewTestObject(DBWeapon);
    WriteRN(GetMissileRecord(missile) + 2, carried);
    RN spell = PlaceExisting(DBMissile, 21, 2, 5, 5);
    // A spell value in the payload word, so there is no object to drop.
    WriteRN(GetMissileRecord(spell) + 2, 0xFF85);

    // Its move timer names it in bytes 6-7; the spell missile's timer index names another
    // object's timer, which stays.
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    entry[4] = 48;
    WriteLE16(entry + 6, missile);
    // The two refer to each other: the timer's bytes 6-7 name the missile, and the missile's bytes
    // 6-7 hold the timer's index.
    WriteLE16(GetMissileRecord(missile) + 6, AddTimer(entry));
    entry[4] = 20;
    WriteLE16(entry + 6, 0x0123);
    uint16_t other = AddTimer(entry);
    // Here the reference goes one way only, since that timer names 0x0123. Reclaiming must compare
    // the name before deleting a timer, or it would stop another object's.
    WriteLE16(GetMissileRecord(spell) + 6, other);

    RN rn = RNnul;
    EXPECT_EQ(AllocateMissile(&rn), missile);
    // Of the two timers only the missile's own was removed.
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(TimerEntryAddress(other)[4], 20);
    EXPECT_EQ(ObjectIndirectIndex.entryRecord[rn], 20);
    EXPECT_EQ(GetObjectPosition(rn), 0);
    EXPECT_EQ(ReadRN(GetMissileRecord(rn) + 2), RNeof);
    EXPECT_EQ(FirstObjectOnSquare(2, 4, 4), carried);
    EXPECT_EQ(GetObjectPosition(carried), 2);
    // A spell carries no object: nothing is dropped.
    EXPECT_EQ(AllocateMissile(&rn), spell);
    EXPECT_EQ(FirstObjectOnSquare(2, 5, 5), RNeof);
    EXPECT_EQ(d.timerCount, 1);
}

// What a reclaimed missile carries enters the map through the movement of objects: over an
// open pit it falls to the level below.
TEST_F(Reclaim, AReclaimedMissilesObjectFallsThroughAnOpenPit) {
    FillToLimit(DBMissile);
    d.PartyLevel = 2;
    // The square type sits in the top three bits of the byte; the 8 below it is the bit that makes
    // the pit open.
    SetTestSquare(0, 7, 4, static_cast<uint8_t>(SquarePit << 5 | 8));
    RN missile = PlaceExisting(DBMissile, 20, 0, 7, 4);
    SetObjectPosition(missile, 1);
    RN carried = NewTestObject(DBWeapon);
    WriteRN(GetMissileRecord(missile) + 2, carried);

    RN rn = RNnul;
    EXPECT_EQ(AllocateMissile(&rn), missile);
    EXPECT_EQ(FirstObjectOnSquare(0, 7, 4), RNeof);
    EXPECT_EQ(FirstObjectOnSquare(1, 7, 4), carried);
    // The position set on the missile survives both the drop and the fall.
    EXPECT_EQ(GetObjectPosition(carried), 1);
    // The fall reaches level 1, yet the caller's level is current again afterwards.
    EXPECT_EQ(d.CurrentLevel, 0);
}

TEST(RecordFields, WideningAScriptedActuator) {
    uint8_t a[10] = {};
    WriteLE16(a + 2, kActuatorTypeScripted);
    // The top two bits of each value word move to byte 8 and the low 14 stay: 0xC005 splits into 3
    // and 5, 0x8003 into 2 and 3.
    WriteLE16(a + 4, 0xC005);
    WriteLE16(a + 6, 0x8003);
    a[8] = 0x77;
    a[9] = 0x55;
    WidenActuatorRecord(a);
    // Byte 8 is 3 for value A plus 2 << 2 for value B, so 11. Value A then reads 3 * 65536 + 5 =
    // 196613. The old contents of bytes 8 and 9 are overwritten.
    EXPECT_EQ(a[8], 11);
    EXPECT_EQ(a[9], 0);
    EXPECT_EQ(ReadLE16(a + 4), 5);
    EXPECT_EQ(ReadLE16(a + 6), 3);
    EXPECT_EQ(ActuatorValueA(a), 196613);
    EXPECT_EQ(ActuatorValueB(a), 131075);

    uint8_t b[10] = {};
    // High bits 1 for value A, which setting value B must not disturb: 0x3FFFF has high bits 3,
    // giving (3 << 2) | 1 = 13.
    b[8] = 1;
    SetActuatorValueB(b, 0x3FFFF);
    EXPECT_EQ(b[8], 13);
    EXPECT_EQ(ReadLE16(b + 6), 65535);
    SetActuatorValueA(b, 0x20001);
    // Value A now has high bits 2 and value B keeps its 3: 12 + 2 = 14.
    EXPECT_EQ(b[8], 14);
    EXPECT_EQ(ActuatorValueA(b), 0x20001);

    uint8_t generator[10] = {};
    WriteLE16(generator + 2, kActuatorTypeGenerator);
    WriteLE16(generator + 4, 0xC005);
    generator[8] = 9;
    WidenActuatorRecord(generator);
    // Only the scripted type has its values split; a generator keeps its word at offset 4 whole,
    // while byte 8 is still cleared.
    EXPECT_EQ(ReadLE16(generator + 4), 0xC005);
    EXPECT_EQ(generator[8], 0);
}

TEST_F(Records, IconsAndObjectInformation) {
    // Information entries are 6 bytes long and begin with the icon number.
    auto setIcon = [](int index, int icon) {
        WriteLE16(DatabaseGameTables.objectInfo + 6 * index, static_cast<uint16_t>(icon));
    };
    RN compass = NewTestObject(DBMisc);
    WriteLE16(GetMiscRecord(compass) + 2, 5);  // misc kind 5
    // Misc kinds start at index 127 of the table, so kind 5 is entry 132. Its base icon 0 plus the
    // party's facing 3 gives icon 3.
    setIcon(127 + 5, 0);
    d.PartyFacing = 3;
    EXPECT_EQ(GetObjectInfoIndex(compass), 132);
    EXPECT_EQ(GetObjectIconNumber(compass), 3);

    RN torch = NewTestObject(DBWeapon);
    WriteLE16(GetWeaponRecord(torch) + 2, 2 | (3 << 10));  // kind 2, charges 3, unlit
    setIcon(23 + 2, 4);
    DatabaseGameTables.torchIcons[3] = 2;
    EXPECT_EQ(GetObjectIconNumber(torch), 4);
    // Bit 0x8000 lights the torch. Only then is the offset for its charges added: 4 +
    // torchIcons[3] = 4 + 2 = 6.
    WriteLE16(GetWeaponRecord(torch) + 2, 0x8000 | 2 | (3 << 10));
    EXPECT_EQ(GetObjectIconNumber(torch), 6);

    RN scroll = NewTestObject(DBScroll);
    setIcon(0, 30);
    // A new scroll has a zero word at offset 4, which adds one to the base icon; setting bit 0
    // there gives the base icon itself.
    EXPECT_EQ(GetObjectIconNumber(scroll), 31);
    WriteLE16(GetScrollRecord(scroll) + 4, 1);
    EXPECT_EQ(GetObjectIconNumber(scroll), 30);

    RN flask = NewTestObject(DBMisc);
    // The extra bit 0x4000 is not part of the kind, so the lookup still uses entry 127 + 7 = 134.
    WriteLE16(GetMiscRecord(flask) + 2, 7 | 0x4000);
    setIcon(127 + 7, 180);
    EXPECT_TRUE(IsMiscIcon176To191(flask));

    RN door = NewTestObject(DBDoor);
    RN actuator = NewTestObject(DBActuator);
    RN group = NewTestObject(DBMonsterGroup);
    // These types have no place in the information table: the index is -1 and the icon 255, the
    // same icon as for RNnul.
    for (RN rn : {door, actuator, group}) {
        EXPECT_EQ(GetObjectInfoIndex(rn), -1);
        EXPECT_EQ(GetObjectBaseIcon(rn), 255);
    }
    EXPECT_EQ(GetObjectBaseIcon(RNnul), 255);
    // A kind beyond the table (a damaged file) has no object information.
    WriteLE16(GetMiscRecord(flask) + 2, 127);
    // 127 + 127 = 254 would lie past the end of the table, so the index is checked before use.
    EXPECT_EQ(GetObjectInfoIndex(flask), -1);

    // Creature attributes.
    GetGroupRecord(group)[4] = 3;
    // Descriptors are 26 bytes each, with the attributes at offset 2: bit 6 marks a non-material
    // creature, and the vertical size starts at bit 7, here 2.
    WriteLE16(DatabaseGameTables.monsterDescriptors + 26 * 3 + 2, (1 << 6) | (2 << 7));
    EXPECT_TRUE(IsNonMaterialMonster(group));
    EXPECT_FALSE(IsLevitatingMonster(group));
    EXPECT_EQ(GetMonsterVerticalSize(group), 2);
    // An object that is no creature answers the size 1.
    EXPECT_EQ(GetMonsterVerticalSize(torch), 1);
    // Without a check of the type, descriptor 30 would be read from beyond the table; the answer
    // is false instead.
    GetGroupRecord(group)[4] = 30;  // no such creature type
    EXPECT_FALSE(IsNonMaterialMonster(group));
}

}  // namespace
