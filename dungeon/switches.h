// Program-wide switches that the Extended Features block of a dungeon file or saved game sets
// when it is read, and that the rest of the program consults.
#pragma once

#include <cstdint>

// From the block's flags byte.
extern bool ScrambledGame;
extern bool ExtendedTexts;
extern bool DungeonRequestsRecording;
extern bool PortraitActuatorsConverted;
extern bool KXRulesAtStart;
extern bool TenByteActuators;

// From the block's options word.
extern bool OverlayActive;
extern bool InvisibleMonsterOption;
extern bool ExtendedMonsterOptions;
extern bool KXRules;

// Sets every switch above back to off.
void ResetDungeonSwitches();
