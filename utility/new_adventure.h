// The rules by which a new adventure is made from a finished saved game (image 0) and the
// new-adventure file "mini.dat" (image 1): the tests that both must pass and the re-set of every
// champion.
#pragma once

#include <cstdint>

#include "utility/save_image.h"

// Header offsets (of a save of this game) that the rules read and carry.
constexpr int kCarriedHeaderStart = 256;  // 32 + 8 bytes copied as they are
constexpr int kCarriedHeaderBytes = 40;
constexpr int kNewAdventureDungeonIdentity = 13;

// CanMakeNewAdventure's progress test on the loaded game: not yet used to make a new adventure.
bool PassesProgressTest(const SaveImage& image);
// CheckNewAdventureImage's test: a save of this game, progress byte at least 2, word 378 13.
bool IsNewAdventureImage(const SaveImage& image);
// Every one of the first `count` champions has a non-empty name that no later one shares
// (names compared within their 8-byte fields).
bool ChampionNamesUnique(const SaveImage& image, int count);

// Makes image 1 of the state block the new adventure: header fields from image 0, image 0's
// champions re-set for a fresh start (rotated to image 1's party facing). Draws two random
// numbers per champion. Answers the number of champions handled.
int32_t MakeNewAdventure();
