// Champions: the accessors of a champion's attributes and statistics, recruiting a champion
// from a mirror (the portrait text on the party's square, the portrait, the objects on the
// mirror's wall), resurrection, and the champion store: champions kept outside the party in
// the keyed record store, moved in and out of the party by the scripts.
#pragma once

#include <cstdint>

#include "game/game_state.h"

// Attribute indices (the bytes of an attribute: maximum, current, minimum).
enum ChampionAttribute : int {
    kAttributeLuck = 0,
    kAttributeStrength = 1,
    kAttributeDexterity = 2,
    kAttributeWisdom = 3,
    kAttributeVitality = 4,
    kAttributeAntiMagic = 5,
    kAttributeAntiFire = 6,
};
constexpr int kAttributeCount = 7;
constexpr int kSkillCount = 20;
constexpr int kPossessionSlotCount = 30;

// Interface-table (item 562) offsets read here.
constexpr int kItem562FormationRects = 376;  // 4 Rect16, by cell relative to the facing
constexpr int kItem562PortraitRect = 440;    // Rect8 of the 32 x 29 portrait
constexpr int kItem562SlotMasks = 788;       // 38 u16, by slot
constexpr int kObjectInfoEntryBytes = 6;

// Champion store keys: chunk k (0..7) of champion id under 0x08000000 | k << 16 | id.
constexpr uint32_t kKeyChampionStore = 0x08000000u;
constexpr int kStoreChunkCount = 8;
constexpr int kStoreChunkWords = 25;
constexpr int kStoreChunkBytes = 100;

// The factors of the last recruiting's portrait text, read when the candidate is reincarnated.
struct ReincarnationFactorsRecord {
    int32_t attributeFactor;   // 0..16, default 2
    int32_t statisticsFactor;  // 0..16, default 8
};
extern ReincarnationFactorsRecord ReincarnationFactors;

// The text of a champion recruited from a mirror without a valid portrait text.
extern const char kBogusPortraitText[];

// Attribute bytes (a byte above 240 reads as 0).
int32_t GetAttributeMaximum(const Champion* champion, int32_t attribute);
int32_t GetAttributeCurrent(const Champion* champion, int32_t attribute);
int32_t GetAttributeMinimum(const Champion* champion, int32_t attribute);
void SetAttributeMaximum(Champion* champion, int32_t attribute, int32_t value);
void SetAttributeCurrent(Champion* champion, int32_t attribute, int32_t value);
void SetAttributeMinimum(Champion* champion, int32_t attribute, int32_t value);
void AddAttributeMaximum(Champion* champion, int32_t attribute, int32_t value);  // modulo 256
void AddAttributeCurrent(Champion* champion, int32_t attribute, int32_t value);
void AddAttributeMinimum(Champion* champion, int32_t attribute, int32_t value);

// Statistics: the 16-bit fields written, or added to without bounds.
void SetCurrentHP(Champion* champion, int32_t value);
void SetMaximumHP(Champion* champion, int32_t value);
void SetCurrentStamina(Champion* champion, int32_t value);
void SetMaximumStamina(Champion* champion, int32_t value);
void SetCurrentMana(Champion* champion, int32_t value);
void SetMaximumMana(Champion* champion, int32_t value);
void AddCurrentHP(Champion* champion, int32_t value);
void AddMaximumHP(Champion* champion, int32_t value);
void AddMaximumStamina(Champion* champion, int32_t value);
void AddCurrentMana(Champion* champion, int32_t value);
void AddMaximumMana(Champion* champion, int32_t value);

// Every possession slot to RNnul.
void ClearPossessionSlots(Champion* champion);
// Bit 7 of a record's second word.
void SetImportantFlag(uint8_t* record, int32_t on);

// Reads a portrait text into the champion's name, title, sex, statistics, attributes, skills
// and designer value, and the two factors. False for a malformed text (the record is then
// unchanged); the factors are written only on success.
bool ParsePortraitText(Champion* champion, const char* text, ReincarnationFactorsRecord* factors);

// Recruits the champion of a mirror (portrait number) as the next party member, a candidate
// until the mirror's choice confirms it.
void RecruitChampion(int32_t portraitIndex);
// The slot recruiting gives an object of the mirror's wall (-1 none); the backpack counter
// (starting at 13) counts up as backpack slots are handed out.
int32_t RecruitSlotFor(const Champion* champion, RN object, int32_t* backpackCounter);
// Brings a dead party member back to life.
void ResurrectChampion(int32_t index);

// The champion store.
bool IsChampionIDInUse(int32_t id);
void SaveChampionToStore(const Champion* champion);
// keep nonzero leaves the stored chunks in place; zero takes them out of the store.
bool LoadChampionFromStore(Champion* destination, int32_t id, int32_t keep);
// The 25 words (little-endian, 100 bytes: name, title and the first fields) of chunk 0 of a
// stored champion; null when there is none.
uint8_t* GetStoredValue(int32_t id);
bool FindChampionByID(Champion* destination, int32_t id);
// The scripts' party change: partyIndex a member and storedID below 0 moves the member into the
// store; partyIndex none (outside the party) and storedID 0 or more adds the stored champion.
// 1 when done, 0 when it cannot be done (nothing changes then).
int32_t ChangePartyMember(int32_t partyIndex, int32_t storedID);
int32_t MoveChampionToStore(int32_t index);
int32_t AddChampionFromStore(int32_t id);
void DetachChampionFromScreen(int32_t index);
// Releases a held eye or mouth of the champion's open inventory and closes the inventory.
void ReleasePressAndCloseInventory(int32_t index);
// Fills formation rectangle r (0-3, by cell relative to the facing) with colour 0.
void FillFormationRectangle(int32_t r);
void MarkChampionsForFullRedraw();

// The same operations on champion records handled as 800 bytes.
void ClearPossessionSlots(uint8_t* champion);
bool LoadChampionFromStore(uint8_t* champion, int32_t id, int32_t flag);
void SaveChampionToStore(uint8_t* champion);
void SetCurrentHP(uint8_t* champion, int32_t hp);
