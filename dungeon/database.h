// The in-memory dungeon database as a whole: freeing it and checking what a file brought in.
#pragma once

// Frees the record databases, the object index, the maps, the square-object list, the keyed
// store's attachment, the cell-attribute cache and the timer queue; the current level becomes
// -1. Run when the game returns to the main menu and before another dungeon is read.
void FreeDungeonDatabase();

// After a dungeon body or saved game was read: checks the object index, the square-object lists
// with their chains, the keyed store's pages and the timer queue. False with a text naming the
// first fault; nothing of the database may be used then.
bool ValidateDungeonDatabase(const char** problem);
