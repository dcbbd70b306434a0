// Missiles, explosions, clouds and doors; the direction helpers they and the creatures use.
#pragma once

#include <cstdint>

#include "dungeon/square_objects.h"

// What the last impact or direction choice left for its caller: the attack type and poison of
// the last missile damage, the last creature damage result (0 alive, 1 some died, 2 the group
// died) and the alternative direction of DirectionToSquare.
extern int16_t MissileAttackType;
extern int16_t MissilePoison;
extern int16_t MissileDamageResult;
extern int16_t SecondChoiceDirection;
// Cloud kinds (spell numbers) the clouds' timer knows.
constexpr int kCloudFireball = 0;
constexpr int kCloudPoisonBlob = 1;
constexpr int kCloudLightning = 2;
constexpr int kCloudDispell = 3;
constexpr int kCloudPoison = 7;
constexpr int kCloudDeath = 40;
constexpr int kCloudFluxcage = 50;
constexpr int kCloudResurrection = 100;

// Ends a missile on (x, y) of the current level, already off its square: the object it carries
// (not a spell, not a cloud) goes at the missile's position into the list whose 2-byte head word
// listHead points at, or with none enters the map at (x, y) through MoveObject (so floor sensors
// react); the missile record is freed.
void DeleteMissile(RN missile, uint8_t* listHead, int32_t x, int32_t y);
// Deletes the missile's move timer: the queued entry whose index the record keeps in word 3,
// when that entry names the missile (a damaged index that names another entry is left alone).
void DeleteMissileTimer(RN missile);
// Timer types 48 and 49: moves a missile one square.
void ProcessMissileTimer(uint8_t* entry);
// Timer type 25: an explosion or cloud ages.
void ProcessExplosionTimer(uint8_t* entry);
// Creates an explosion cloud of kind `spell` with `strength` at square (x, y) of the current
// level (position 255: the centre); context: the creature step's watch, or null.
void CreateExplosion(RN spell, int32_t strength, int32_t x, int32_t y, int32_t position,
                     ObjectWatch* context);
// A missile meeting the party (target -2), the group on the square (-1), a door (4) or the
// wall, false wall or stairs of that square type it flew into. x and y may carry a second
// square in their high bytes: then the low bytes are the square of the party or group and
// (x / 256 - 1, y / 256) the missile's. Answers 0 when the missile flies on, 1 when it was used
// up (its record freed), 2 when it was used up and the group it hit died with it.
int32_t MissileImpact(int32_t target, int32_t x, int32_t y, int32_t position, RN missile,
                      ObjectWatch* context);
// The damage of a missile's impact with what it carries; sets MissileAttackType and
// MissilePoison.
int32_t ComputeMissileDamage(RN missile, RN thing);
// Whether square (tx, ty) lies ahead of (x, y) facing `direction` (within the cone that widens
// by one square a row).
bool IsInDirectionCone(int32_t direction, int32_t x, int32_t y, int32_t tx, int32_t ty);
// The main direction from square a to square b.
int32_t DirectionToSquare(int32_t ax, int32_t ay, int32_t bx, int32_t by);
// The four positions of square a ordered by nearness as seen from square b (side: the cell or
// direction that picks between the two nearest first), from the position-order table of
// graphics item 559: 8 rows of 4 positions, two rows per direction from a to b.
constexpr int kItem559PositionOrderTable = 3168;
constexpr int kPositionOrderRows = 8;
void SelectPositionOrder(uint8_t* order, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t side);
// Places a fluxcage (a kind-50 cloud that a type-24 timer removes 100 ticks later) on (x, y) of
// the current level; answers the cloud, RNnul when no record was free.
RN PlaceTimedCloud(int32_t x, int32_t y);
// A blow or fire against the closed door on (x, y); true when the door breaks (delay nonzero:
// it breaks after that many ticks).
bool BashDoor(int32_t x, int32_t y, int32_t force, int32_t byFire, int32_t delay);
