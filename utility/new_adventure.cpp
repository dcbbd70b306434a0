/*
 * Tests whether a new adventure can be made from two save images held in memory, then builds it in
 * place in image 1. The three predicates only read an image. MakeNewAdventure calls none of them,
 * so its caller must have run them first. It copies image 0's party into image 1 and then resets
 * the copies, leaving image 0 unchanged. Nothing here allocates memory or touches a file.
 */
#include "utility/new_adventure.h"

#include <cstring>

#include "runtime/bytes.h"
#include "runtime/helpers.h"
#include "utility/utility_state.h"

namespace {

// Champion record fields (file form).
constexpr int kFacing = 28;
constexpr int kCell = 29;
constexpr int kAfterCell = 30;  // three bytes: 1, 2, 255
constexpr int kRuneCount = 33;
constexpr int kFirstRune = 34;
constexpr int kTurnToDirection = 40;
constexpr int kTurned = 41;
constexpr int kPoisonCount = 42;
constexpr int kActionTimer = 44;
constexpr int kDamageTimer = 46;
constexpr int kFlags = 48;
constexpr int kWounds = 50;
constexpr int kHP = 52;
constexpr int kMaxHP = 54;
constexpr int kStamina = 56;
constexpr int kMaxStamina = 58;
constexpr int kMana = 60;
constexpr int kMaxMana = 62;
constexpr int kWord64 = 64;
constexpr int kFood = 66;
constexpr int kWater = 68;
constexpr int kAttributes = 70;
// The record areas adjoin: 20 skill entries of 6 bytes run from 92 to 212, where 30 two-byte slots
// begin and run to 272, the load. A changed size here moves writes into the next field.
constexpr int kSkills = 92;
constexpr int kSkillBytes = 6;
constexpr int kSlots = 212;
constexpr int kLoad = 272;
constexpr int kShieldStrength = 274;
constexpr uint16_t kGenderBit = 0x0010;
constexpr int kMinimumAttribute = 30;
constexpr int kMinimumFirstAttribute = 10;
constexpr int kFoodBase = 1500;

// The loaded game's progress words and game id: this game's saves hold them high byte first,
// the prequel's low byte first, two bytes earlier.
uint16_t HeaderWord(const SaveImage& image, int offset) {
    const uint8_t* p = image.header + HeaderField(image.kind, offset);
    return image.kind == kPrequelSave ? ReadLE16(p) : ReadBE16(p);
}
uint32_t GameIdentifier(const SaveImage& image) {
    const uint8_t* p = image.header + HeaderField(image.kind, kUtilityGameIdentifier);
    return image.kind == kPrequelSave ? ReadLE32(p) : ReadBE32(p);
}

}  // namespace

bool PassesProgressTest(const SaveImage& image) {
    const uint8_t* h = image.header;
    // For the prequel a low progress byte is enough by itself, whatever the two words hold; the
    // byte is taken as signed, so 0x80 and above also pass. For this game's saves the limit on
    // word 378 applies in both cases.
    if (image.kind == kPrequelSave)
        return static_cast<int8_t>(h[HeaderField(kPrequelSave, kUtilityHeaderProgress)]) <= 1 ||
               (static_cast<int16_t>(HeaderWord(image, kUtilityHeaderWord376)) == 1 &&
                static_cast<int16_t>(HeaderWord(image, kUtilityHeaderWord378)) <= 12);
    return (h[kUtilityHeaderProgress] == 1 || HeaderWord(image, kUtilityHeaderWord376) == 1) &&
           HeaderWord(image, kUtilityHeaderWord378) <= kNewAdventureDungeonIdentity;
}

bool IsNewAdventureImage(const SaveImage& image) {
    // The kind is tested first, which is what allows the plain offsets and the high-byte-first
    // read that follow.
    return image.kind == kGameSave && image.header[kUtilityHeaderProgress] >= 2 &&
           ReadBE16(image.header + kUtilityHeaderWord378) == kNewAdventureDungeonIdentity;
}

bool ChampionNamesUnique(const SaveImage& image, int count) {
    for (int i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(ImageChampion(&image, i));
        // This runs for the last champion too, which has no later name to be compared with. A
        // count of 0 gives true.
        if (name[0] == 0) return false;
        for (int j = i + 1; j < count; ++j)
            if (std::strncmp(name, reinterpret_cast<const char*>(ImageChampion(&image, j)),
                             kChampionNameBytes) == 0)
                return false;
    }
    return true;
}

// Image 1 is written at this game's offsets, high byte first, so it must already hold a save of
// this game. The champion count comes from the state block and must match image 0's party.
int32_t MakeNewAdventure() {
    const SaveImage& source = Utility.images[0];
    SaveImage* target = &Utility.images[1];
    const int championCount = Utility.championCount;
    // The header: the carried bytes, the next game id, the progress word.
    std::memcpy(target->header + kCarriedHeaderStart, source.header + kCarriedHeaderStart,
                kCarriedHeaderBytes);
    WriteBE32(target->header + kUtilityGameIdentifier, GameIdentifier(source) + 1);
    // A progress byte of 1 takes precedence over word 376. A prequel save with byte 0 and word 376
    // equal to 5 therefore carries 5 over.
    const uint16_t progress = source.header[HeaderField(source.kind, kUtilityHeaderProgress)] == 1
                                  ? 1
                                  : HeaderWord(source, kUtilityHeaderWord376);
    WriteBE16(target->header + kUtilityHeaderWord376, progress);
    std::memset(target->fileName, 0, sizeof target->fileName);
    std::strcpy(target->fileName, "QVFGAME.DAT");

    // All four records are copied, but only the first championCount are reset below.
    std::memcpy(target->party, source.party, 4 * kChampionRecordBytes);
    WriteBE16(target->globals + kGlobalsChampionCount, static_cast<uint16_t>(championCount));
    // With image 1 facing 0 and image 0 facing 3 the difference is -3; C++ keeps the sign in -3 %
    // 4, so 4 is added and the turn becomes 1.
    const int rotation = static_cast<int16_t>(ReadBE16(target->globals + kGlobalsPartyFacing)) -
                         static_cast<int16_t>(ReadBE16(source.globals + kGlobalsPartyFacing));
    // A turn to the left is three turns to the right.
    const int turn = ((rotation % 4) + 4) % 4;
    for (int i = 0; i < championCount; ++i) {
        uint8_t* c = ImageChampion(target, i);
        if (turn != 0) {
            // Facing and cell turn by the same amount, so the champions keep their places relative
            // to each other. With a turn of 1, cell 3 becomes 0.
            c[kFacing] = static_cast<uint8_t>((c[kFacing] + turn) % 4);
            c[kCell] = static_cast<uint8_t>((c[kCell] + turn) % 4);
        }
        c[kAfterCell] = 1;
        c[kAfterCell + 1] = 2;
        c[kAfterCell + 2] = 255;
        c[kRuneCount] = 0;
        c[kFirstRune] = 0;
        c[kTurnToDirection] = 0;
        c[kTurned] = 0;
        c[kPoisonCount] = 0;
        WriteBE16(c + kActionTimer, 0xFFFF);
        WriteBE16(c + kDamageTimer, 0xFFFF);
        WriteBE16(c + kWounds, 0);
        WriteBE16(c + kWord64, 0);
        WriteBE16(c + kFlags, ReadBE16(c + kFlags) & kGenderBit);
        WriteBE16(c + kHP, ReadBE16(c + kMaxHP));
        WriteBE16(c + kStamina, ReadBE16(c + kMaxStamina));
        WriteBE16(c + kMana, ReadBE16(c + kMaxMana));
        // The mask leaves 0 to 255, so food, and water likewise, starts between 1500 and 1755.
        const uint32_t food = kFoodBase + (Random24() & 0xFF);
        WriteBE16(c + kFood, static_cast<uint16_t>(food));
        const uint32_t water = kFoodBase + (Random24() & 0xFF);
        WriteBE16(c + kWater, static_cast<uint16_t>(water));
        for (int a = 0; a < 7; ++a) {
            uint8_t* attribute = c + kAttributes + 3 * a;
            attribute[1] = attribute[0];
            attribute[2] = kMinimumAttribute;
        }
        // This must follow the loop, which has just set the same byte to 30.
        c[kAttributes + 2] = kMinimumFirstAttribute;
        // Only the first two bytes of each entry are cleared; the other four keep what the
        // champion has earned.
        for (int s = 0; s < 20; ++s) WriteBE16(c + kSkills + kSkillBytes * s, 0);
        for (int s = 0; s < 30; ++s) WriteBE16(c + kSlots + 2 * s, 0xFFFF);
        WriteBE16(c + kLoad, 0);
        WriteBE16(c + kShieldStrength, 0);
    }
    return championCount;
}
