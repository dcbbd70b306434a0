// The state of a run in a few text lines, written when an unattended run ends, so that two runs
// (a recorded game and its playback) can be compared: the game clock, the generator, the party,
// a digest of the dungeon database, the champions with their health and the creature groups on
// the party's level (their number and their squares).
#pragma once

#include <string>

// The lines, each "name value" and a line feed.
std::string DescribeRunState();
// Writes DescribeRunState() to the file; false when it cannot be written.
bool WriteRunState(const std::string& hostPath);
