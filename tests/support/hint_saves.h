// Saved games for the tests of the hint program: the Extended Features block, the save header
// and the checked blocks as the game writes them, with the party at a chosen square.
#pragma once

#include <cstdint>
#include <string>

// Writes the saved game through a file slot (the name is looked up like every game file);
// false when it could not be written. `hintKey`, when not null, is the 8-byte hint-index key
// of the Extended Features block; the block is otherwise a plain one, and the process keeps
// no Extended Features state afterwards.
bool WriteHintTestSave(const std::string& name, int level, int x, int y,
                       const uint8_t* hintKey = nullptr);
