// The sample data's config.txt: keys for the six movement arrows, with the file's format
// explained in its comments.
#pragma once

#include <string>

// The file's text, as written.
extern const char* const kSampleConfigText;

// Writes <folder>/config.txt; false when it cannot be written.
bool WriteSampleConfig(const std::string& folder);
