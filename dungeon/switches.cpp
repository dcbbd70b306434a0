/*
 * Holds the program-wide switches, all off at start; ResetDungeonSwitches turns all ten off again,
 * so a switch added here needs a place there too or it outlives a reset.
 */
#include "dungeon/switches.h"

bool ScrambledGame = false;
bool ExtendedTexts = false;
bool DungeonRequestsRecording = false;
bool PortraitActuatorsConverted = false;
bool KXRulesAtStart = false;
bool TenByteActuators = false;
bool OverlayActive = false;
bool InvisibleMonsterOption = false;
bool ExtendedMonsterOptions = false;
bool KXRules = false;

void ResetDungeonSwitches() {
    ScrambledGame = ExtendedTexts = DungeonRequestsRecording = false;
    PortraitActuatorsConverted = KXRulesAtStart = TenByteActuators = false;
    OverlayActive = InvisibleMonsterOption = ExtendedMonsterOptions = KXRules = false;
}
