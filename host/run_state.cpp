#include "host/run_state.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "runtime/bytes.h"
#include "runtime/record_log.h"

namespace {

void Digest(EVP_MD_CTX* context, const void* bytes, size_t size) {
    if (bytes != nullptr && size != 0) EVP_DigestUpdate(context, bytes, size);
}

// MD5 of everything a game changes in the dungeon: every record database, the map bytes, the
// square-object list and the party block.
std::string DatabaseDigest() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (int type = 0; type < kDatabaseTypeCount; type++) {
        int count = RecordCountOfType(type);
        if (count > 0) {
            Digest(context, RecordAddress(type, 0),
                   static_cast<size_t>(count) * RecordSizeOfType[type]);
        }
    }
    Digest(context, d.MapBytes, MapBytesSize);
    if (d.DungeonHeader != nullptr && d.SquareObjectList != nullptr) {
        Digest(context, d.SquareObjectList, sizeof(RN) * ReadLE16(d.DungeonHeader + 10));
    }
    Digest(context, &d.Party, sizeof d.Party);
    unsigned char md5[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, md5, &length);
    EVP_MD_CTX_free(context);
    std::string text;
    char hex[3];
    for (unsigned int i = 0; i < length; i++) {
        std::snprintf(hex, sizeof hex, "%02x", md5[i]);
        text += hex;
    }
    return text;
}

// The creature groups on the party's level, as "x,y" of their squares, column by column: their
// number tells a group that came to the level (a generator's) or left it (killed) from a walk
// that did not change it, their squares where the groups went.
std::vector<std::string> GroupsOnPartyLevel() {
    std::vector<std::string> squares;
    if (d.MapBytes == nullptr || d.PartyLevel < 0) return squares;
    const int width = LevelWidth(d.PartyLevel), height = LevelHeight(d.PartyLevel);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            for (RN rn = FirstObjectOnSquare(d.PartyLevel, x, y); rn != RNeof && rn != RNnul;
                 rn = GetNextObject(rn))
                if (GetRecordType(rn) == DBMonsterGroup)
                    squares.push_back(std::to_string(x) + "," + std::to_string(y));
    return squares;
}

}  // namespace

std::string DescribeRunState() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Time %08x\nRandomNumber %08x\nGameRunning %d\nParty %d %d %d %d\n"
                  "RecordedCommandCount %d\nDatabase %s\n",
                  d.Time, d.RandomNumber, d.GameRunning, d.PartyLevel, d.PartyX, d.PartyY,
                  d.PartyFacing, RecordedCommandCount, DatabaseDigest().c_str());
    // The party's champions by name, in their order.
    std::string champions = "Champions";
    for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
        char name[9] = {};
        std::memcpy(name, ChampionAt(i)->name, 8);
        champions += std::string(" ") + name;
    }
    // Their health, in the same order.
    std::string health = "Health";
    for (int i = 0; i < d.ChampionCount && i < 4; ++i)
        health += " " + std::to_string(ChampionAt(i)->hp);
    // The groups on the party's level: how many, and where.
    const std::vector<std::string> groups = GroupsOnPartyLevel();
    std::string squares = "GroupSquares";
    for (const std::string& square : groups) squares += " " + square;
    return text + champions + "\n" + health + "\nGroups " + std::to_string(groups.size()) + "\n" +
           squares + "\n";
}

bool WriteRunState(const std::string& hostPath) {
    FILE* file = std::fopen(hostPath.c_str(), "w");
    if (file == nullptr) return false;
    std::string text = DescribeRunState();
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}
