// SmartDiscard: keeps the number of loose objects in the dungeon in bounds.
#pragma once

// Returns 0 when the setting is taken, 1 when it is refused.
int AddSmartDiscardSetting(const char* name, int keep, float levelBonus, float base, float slope);
