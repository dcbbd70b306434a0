// Object movement: the one way anything changes square in the dungeon. The party (RNnul), a
// creature group, an item or a missile is carried from one square to another, follows
// teleporters, pits and (items) stairs from its destination until it comes to rest, lays the
// party's footprints, is unlinked from the square it leaves and linked into the one where it
// ends, and the floor sensors of both squares react.
#pragma once

#include <cstdint>

#include "dungeon/square_objects.h"
#include "mechanics/mechanics.h"

// What the last move left behind for its caller: x, y, level, position (0 for the party) and
// a missile's flight direction.
struct MoveDestinationRecord {
    int16_t x;
    int16_t y;
    int16_t level;
    int16_t position;
    int16_t direction;
};
extern MoveDestinationRecord LastMoveDestination;

// Passes of the destination loop before a chain of teleporters counts as endless.
constexpr int kMoveFollowLimit = 1000;
// Placements already waiting for one square beyond which a new arrival is discarded.
constexpr int kPlacementQueueLimit = 30;
constexpr int kPlacementDelay = 5;
constexpr int kTimerPlacement = 60;
constexpr int kTimerPlacementAudible = 61;
constexpr int kTimerMissileFirstMove = 48;

// Teleporter record fields (word 1 and the high byte of word 2).
int TeleporterTargetX(const uint8_t* teleporter);
int TeleporterTargetY(const uint8_t* teleporter);
int TeleporterRotation(const uint8_t* teleporter);
bool TeleporterAbsolute(const uint8_t* teleporter);
int TeleporterScope(const uint8_t* teleporter);  // 0 objects, 1 groups, 2 +party, 3 all
bool TeleporterAudible(const uint8_t* teleporter);
int TeleporterTargetLevel(const uint8_t* teleporter);

// The full move on the current level. fromX < 0: the mover enters the map; toX < 0: it only
// leaves its square. teleporter: a record to apply at the destination as though it were an
// active teleporter square, or null. context: the creature step's watch, or null. The current
// level on return is the one on entry. Answers 0 when the mover stayed, for the party and for
// leaving the map; 1 when a moving group was destroyed, deleted at its destination or
// scheduled for later entry; otherwise a group's activation result.
int16_t MoveObject(RN rn, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                   const uint8_t* teleporter, ObjectWatch* context);

bool IsFlyingObject(RN rn);
bool HasLevelBelow(int level, int x, int y);
int32_t RotateGroupAfterTeleport(const uint8_t* teleporter, RN group, int level, bool inactive);
void RotateMissileAfterTeleport(const uint8_t* teleporter, RN missile);
void SchedulePlacement(RN rn, int x, int y, int level, bool audible);
bool HitCrossedMissiles(int fromX, int fromY, int toX, int toY, RN mover, ObjectWatch* context);

// Whether the "Infinite teleportation" box was shown in this run; tests clear it.
extern bool InfiniteTeleportShown;
