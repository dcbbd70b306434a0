// The sample dungeon of the sample data folder: two small levels joined by stairs, with walls,
// a door with a button, two mirrors with their champions, wall texts, a scroll and a few items.
#pragma once

#include <string>

#include "tools/dungeon_writer.h"

constexpr char kSampleDungeonFileName[] = "dungeon.dat";

// The description of the sample dungeon.
dungeon_writer::DungeonPlan SampleDungeonPlan();
// Writes it as `folder`/dungeon.dat; false when the file cannot be written.
bool WriteSampleDungeon(const std::string& folder);
