#include "mechanics/missiles.h"

#include <gtest/gtest.h>

#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "tests/support/database_fixture.h"

namespace {

using Missiles = DatabaseTest;

// A missile carrying `payload`, not on any square, at position 3.
RN Missile(RN payload) {
    RN missile = NewTestObject(DBMissile);
    WriteRN(GetMissileRecord(missile) + 2, payload);
    SetObjectPosition(missile, 3);
    return missile;
}

// Ending a missile: its object goes to the square at the missile's position, or to the end of a
// given list; a spell goes nowhere; the record is freed either way.
TEST_F(Missiles, DeleteMissileHandsOnWhatItCarries) {
    RN dagger = NewTestObject(DBWeapon);
    RN missile = Missile(dagger);
    DeleteMissile(missile, nullptr, 2, 5);
    EXPECT_EQ(FirstObjectOnSquare(0, 2, 5), dagger);
    EXPECT_EQ(GetObjectPosition(dagger), 3);
    EXPECT_EQ(GetRecordType(missile), kNoDatabaseType);

    uint8_t head[2];
    WriteRN(head, RNeof);
    RN first = NewTestObject(DBWeapon);
    DeleteMissile(Missile(first), head, 0, 0);
    EXPECT_EQ(ReadRN(head), first);
    RN second = NewTestObject(DBMisc);
    DeleteMissile(Missile(second), head, 0, 0);
    EXPECT_EQ(GetNextObject(first), second);
    EXPECT_EQ(GetNextObject(second), RNeof);

    RN spell = Missile(0xFF82);
    DeleteMissile(spell, nullptr, 4, 4);
    EXPECT_EQ(FirstObjectOnSquare(0, 4, 4), RNeof);
}

// Only the missile's own timer is deleted: a record whose timer index names another entry
// leaves that entry queued.
TEST_F(Missiles, DeleteMissileTimerTakesOnlyTheMissilesOwnTimer) {
    RN missile = Missile(RNeof);
    uint8_t entry[kTimerEntrySize];
    InitTimerEntry(entry);
    entry[4] = 48;
    WriteLE16(entry + 6, missile);
    const int own = AddTimer(entry);
    WriteLE16(entry + 6, 0x0123);
    const int other = AddTimer(entry);
    WriteLE16(GetMissileRecord(missile) + 6, static_cast<uint16_t>(other));
    DeleteMissileTimer(missile);
    EXPECT_EQ(d.timerCount, 2);
    WriteLE16(GetMissileRecord(missile) + 6, static_cast<uint16_t>(own));
    DeleteMissileTimer(missile);
    EXPECT_EQ(d.timerCount, 1);
    EXPECT_EQ(ReadLE16(TimerEntryAddress(other) + 6), 0x0123);
}

}  // namespace
