// Object transfer for the scripts' MOVE word: an object is taken from a square, the hand, a
// group's possessions, a champion's slot or a chest and put into one of them. Everything is
// checked before anything changes; a failed check answers its code and changes nothing.
#pragma once

#include <cstdint>

#include "dungeon/object_index.h"

// Source and destination types.
enum TransferPlace : int32_t {
    kTransferSquare = 1,
    kTransferHand = 2,
    kTransferGroup = 3,
    kTransferChampion = 4,
    kTransferChest = 5,
};
// Codes of the take check (positive) and of the put check (negative); 0 is success.
enum TransferCode : int32_t {
    kTakeBadType = 1,
    kTakeHandEmpty = 2,
    kTakeBadChampion = 3,
    kTakeBadSlot = 4,
    kTakeSlotEmpty = 5,
    kTakeBadLocation = 6,
    kTakeNothingOnSquare = 7,
    kTakeBadGroup = 8,
    kTakeNotGroup = 9,
    kTakeNothingInGroup = 10,
    kTakeBadChest = 11,
    kTakeNotChest = 12,
    kTakeNothingInChest = 13,
    kTakeChestCarried = 14,
    kTakeCloud = 15,
    kTakeCloudWithoutTimer = 16,
    kPutBadType = -1,
    kPutBadChampion = -2,
    kPutBadSlot = -3,
    kPutSlotOccupied = -4,
    kPutSlotRefuses = -5,
    kPutHandFull = -6,
    kPutBadLocation = -7,
    kPutBadExtra = -8,
    kPutBadChest = -9,
    kPutNotChest = -10,
    kPutChestCarried = -11,
    kPutChestFull = -12,
    kPutBadGroup = -13,
    kPutNotGroup = -14,
    kPutCloud = -15,
    // Only items go into the hand, a slot, a chest or a group's possessions.
    kPutNotItem = -16,
    // A chest cannot go into itself or into a chest it holds.
    kPutChestInItself = -17,
};
// Internal errors: the real pass failed after a good check.
constexpr int32_t kTransferTakeFailed = 25575;
constexpr int32_t kTransferPutFailed = 25576;
// Objects a chest may hold before it refuses another.
constexpr int32_t kChestCapacity = 8;

// The take's source: type and a, b, c, skip; the put's destination: type and a, b, c, d (see
// the MOVE word). Order: take check, put check, then the take and the put. When the hand takes
// part, its object event (kind 18 taken, 19 put) is raised before the real pass, which then
// checks again what the event's scripts may have changed: a failure then answers its code
// and changes nothing.
int32_t TransferObject(int32_t sourceType, int32_t sourceA, int32_t sourceB, int32_t sourceC,
                       int32_t skip, int32_t destinationType, int32_t destinationA,
                       int32_t destinationB, int32_t destinationC, int32_t destinationD);
// True when the chest is in a champion's slot, inside a chest there, or in the hand.
bool IsChestCarried(RN chest);
