/*
 * Manages the champion records of the party, from recruiting to leaving. RecruitChampion builds a
 * record in the first free place, fills it through ParsePortraitText from a text on the party's
 * square and equips it with the objects on the wall ahead. MoveChampionToStore and
 * AddChampionFromStore carry whole records between the party and the keyed store, cut into chunks
 * that share the champion's ID. Leader, spell caster, inventory and drag state in d refer to party
 * positions, so DetachChampionFromScreen has to run before the records close up.
 */
#include "game/champions.h"

#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/maps.h"
#include "dungeon/object_index.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/action_area.h"
#include "game/champion_condition.h"
#include "game/commands.h"
#include "game/inventory.h"
#include "game/party_movement.h"
#include "game/possessions.h"
#include "game/spells.h"
#include "game/status_boxes.h"
#include "render/graphic_cache.h"
#include "render/planar.h"
#include "render/pointer.h"
#include "render/portraits.h"
#include "runtime/bytes.h"
#include "runtime/helpers.h"

// Holds the factors of the last portrait text that was accepted; the next recruiting overwrites
// them.
ReincarnationFactorsRecord ReincarnationFactors = {0, 0};

// The fallback for a missing or rejected text has to pass ParsePortraitText itself. Its AABB gives
// 16 + 1 = 17 health, stamina and mana, its AB pairs give attributes of 1, and the missing factor
// letters fall back to 2 and 8.
const char kBogusPortraitText[] =
    "BOGUS\nILLEGAL HERO\n\nM\nAABBAABBAABB\nABABABABABABAB\nCCCCCCCCCCCCCCCC";

namespace {

constexpr int kPortraitTextBytes = 990;
constexpr uint16_t kDecodePortraitText = 0x8002;
constexpr int kPortraitSheetGraphic = 26;
constexpr int kPortraitSheetByteWidth = 128;
constexpr int kPortraitSheetHeight = 87;
constexpr int kPortraitByteWidth = 16;
constexpr int kPortraitWidth = 32;
constexpr int kPortraitHeight = 29;
constexpr int kScreenByteWidth = 160;
constexpr int kFirstBackpackSlot = 13;
constexpr int kStatusBoxPitch = 69;
constexpr int kDetachHideCode = 54;

// Bytes above 240 stand for values that went below zero and wrapped: 3 - 5 is stored as 254 and
// reads as 0.
int AttributeByte(const Champion* c, int attribute, int which) {
    int v = c->attributes[attribute][which];
    return v > 240 ? 0 : v;
}

// The text reader of portrait texts: never moves past the zero that ends the text.
struct TextReader {
    const char* p;
    int peek() const { return static_cast<unsigned char>(*p); }
    // At the end it returns 0 again on further calls, so the parsers can keep reading a text that
    // is too short.
    int next() {
        int c = peek();
        if (c != 0) ++p;
        return c;
    }
    void skip() { next(); }
};

// 'A' = 0 .. 'P' = 15, anything else -1 (not advancing past the end).
int32_t ParseLetterValue(TextReader* r, int letters) {
    int32_t v = 0;
    for (int i = 0; i < letters; ++i) {
        int c = r->next();
        if (c < 'A' || c > 'P') return -1;
        // Four letters give at most 65535, so the sum fits: ADOH is 3 x 256 + 14 x 16 + 7 = 999.
        v = v * 16 + (c - 'A');
    }
    return v;
}

// Unlike ParseLetterValue, a character that does not match stays unread. The answer 255 lies above
// the limit of 16, which makes ParsePortraitText use its defaults.
int ParseLetterIndex(TextReader* r) {
    int c = r->peek();
    if (c < 'A' || c > 'Z') return 255;
    r->next();
    return c - 'A';
}

// The designer value: 8 letters as a hexadecimal number whose low 16 bits are sign-extended; a
// text ending after k < 8 letters gives their value times 16; any other character -1.
uint32_t ParseDesignerValue(TextReader* r) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
        int c = r->next();
        if (c == 0) return v * 16;
        if (c < 'A' || c > 'P') return 0xFFFFFFFFu;
        v = v * 16 + static_cast<uint32_t>(c - 'A');
    }
    // AAAAIAAA reads as 0x00008000 and becomes 0xFFFF8000; the first four letters have no effect
    // on a complete value.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF)));
}

// An object without an entry in the info table gets an empty mask, so Fits refuses it for any
// slot.
uint16_t ObjectSlotMask(RN object) {
    int info = GetObjectInfoIndex(object);
    if (info < 0 || info >= kObjectInfoEntries) return 0;
    return ReadLE16(DatabaseGameTables.objectInfo + kObjectInfoEntryBytes * info + 4);
}

uint16_t SlotMask(int slot) {
    return ReadLE16(d.Item562 + kItem562SlotMasks + 2 * slot);
}

// One common bit is enough: the object's mask lists the kinds of slot it may go in, the slot's
// mask the kinds it belongs to.
bool Fits(RN object, int slot) {
    return (ObjectSlotMask(object) & SlotMask(slot)) != 0;
}

// The first living party member other than i, -1 when none.
int FirstLivingOtherThan(int i) {
    for (int k = 0; k < d.ChampionCount && k < 4; ++k)
        if (k != i && ChampionAt(k)->hp != 0) return k;
    return -1;
}

void FillScreenRectangle(int x1, int x2, int y1, int y2) {
    if (d.ScreenBuffer == nullptr) return;
    Rect16 r = {static_cast<int16_t>(x1), static_cast<int16_t>(x2), static_cast<int16_t>(y1),
                static_cast<int16_t>(y2)};
    // The mode is shared by the drawing routines and tells them how the rectangle is stored; 0
    // goes with the 16-bit form used here. It is put back so that the caller's own drawing is not
    // disturbed.
    const int16_t mode = d.ByteRectangleMode;
    d.ByteRectangleMode = 0;
    FillPlanarRectangle(d.ScreenBuffer, &r, 0, kScreenByteWidth);
    d.ByteRectangleMode = mode;
}

}  // namespace

// Formation rectangle r (0..3) of the interface table, filled only when it lies on the screen.
void FillFormationRectangle(int32_t r) {
    const uint8_t* p = d.Item562 + kItem562FormationRects + 8 * r;
    int x1 = static_cast<int16_t>(ReadLE16(p)), x2 = static_cast<int16_t>(ReadLE16(p + 2));
    int y1 = static_cast<int16_t>(ReadLE16(p + 4)), y2 = static_cast<int16_t>(ReadLE16(p + 6));
    // The bounds are inclusive on a 320 x 200 screen; a rectangle outside it would make the fill
    // write past the buffer.
    if (x1 < 0 || y1 < 0 || x2 > 319 || y2 > 199 || x2 < x1 || y2 < y1) return;
    // A death and a champion leaving clear the icon with the pointer shown: the fill hides it.
    HideMouseCursor(kDetachHideCode);
    FillScreenRectangle(x1, x2, y1, y2);
    ShowMouseCursor();
}

namespace {

// Copies the portrait into the record through the interface table's portrait rectangle (bytes
// form); a rectangle that does not fit the 32 x 29 portrait falls back to the whole portrait.
void CopyPortrait(Champion* c, int32_t portraitIndex) {
    const uint8_t* source = nullptr;
    int sx = 0, sy = 0, width = kPortraitByteWidth;
    // A negative index leaves the portrait bytes as they are, which are zeros when RecruitChampion
    // has just cleared the record.
    if (portraitIndex < 0) return;
    if (portraitIndex < 24) {
        // The sheet must hold all 24 portraits at 128 bytes a line, whoever decoded it first.
        const uint8_t* item = GetGraphic(0x8000 | kPortraitSheetGraphic);
        if (item == nullptr) return;
        // The width is rounded up to 16 pixels and takes half a byte per pixel: 250 pixels become
        // 256, or 128 bytes a line.
        const int byteWidth = ((ReadBE16(item) + 15) & ~15) / 2;
        if (byteWidth < kPortraitSheetByteWidth || ReadBE16(item + 2) < kPortraitSheetHeight)
            return;
        source = GetGraphic(kPortraitSheetGraphic, kPortraitSheetByteWidth, kPortraitSheetHeight);
        // The sheet has eight portraits to a row: number 13 lies in column 5 of row 1, at x = 160,
        // y = 29.
        sx = 32 * (portraitIndex % 8);
        sy = 29 * (portraitIndex / 8);
        width = kPortraitSheetByteWidth;
    } else {
        source = GetPortrait(portraitIndex);
    }
    if (source == nullptr) return;
    Rect8 r;
    std::memcpy(&r, d.Item562 + kItem562PortraitRect, sizeof r);
    if (r.x2 < r.x1 || r.y2 < r.y1 || r.x2 >= kPortraitWidth || r.y2 >= kPortraitHeight)
        r = {0, kPortraitWidth - 1, 0, kPortraitHeight - 1};
    const int16_t mode = d.ByteRectangleMode;
    // The rectangle is a Rect8, so the mode must be 1 while BlitBitmap reads it.
    d.ByteRectangleMode = 1;
    BlitBitmap(source, c->portrait, &r, sx, sy, width, kPortraitByteWidth, -1);
    d.ByteRectangleMode = mode;
}

// The ID fills the low 16 bits and the chunk number starts at bit 16. An ID outside the range
// checked by IsStoreID would run into the chunk number and reach another record.
uint32_t ChunkKey(int chunk, int32_t id) {
    return kKeyChampionStore | static_cast<uint32_t>(chunk) << 16 | static_cast<uint32_t>(id);
}

bool IsStoreID(int32_t id) {
    return id >= 0 && id <= 0xFFFF;
}

}  // namespace

// Accessors.

int32_t GetAttributeMaximum(const Champion* c, int32_t a) {
    // Index 0 of an attribute holds its maximum, 1 the current value and 2 the minimum; the
    // getters pass through AttributeByte, so they answer 0 to 240.
    return AttributeByte(c, a, 0);
}
int32_t GetAttributeCurrent(const Champion* c, int32_t a) {
    return AttributeByte(c, a, 1);
}
int32_t GetAttributeMinimum(const Champion* c, int32_t a) {
    return AttributeByte(c, a, 2);
}
// The setters keep the low byte without a limit, so 300 would be stored as 44; the caller has to
// bring the value into range first.
void SetAttributeMaximum(Champion* c, int32_t a, int32_t v) {
    c->attributes[a][0] = static_cast<uint8_t>(v);
}
void SetAttributeCurrent(Champion* c, int32_t a, int32_t v) {
    c->attributes[a][1] = static_cast<uint8_t>(v);
}
void SetAttributeMinimum(Champion* c, int32_t a, int32_t v) {
    c->attributes[a][2] = static_cast<uint8_t>(v);
}
void AddAttributeMaximum(Champion* c, int32_t a, int32_t v) {
    c->attributes[a][0] = static_cast<uint8_t>(c->attributes[a][0] + v);
}
// The sum is made on the stored byte, not on the value GetAttributeCurrent answers. A temporary
// change can therefore be undone exactly: 3 - 5 is stored as 254, and adding 5 brings back 3.
void AddAttributeCurrent(Champion* c, int32_t a, int32_t v) {
    c->attributes[a][1] = static_cast<uint8_t>(c->attributes[a][1] + v);
}
void AddAttributeMinimum(Champion* c, int32_t a, int32_t v) {
    c->attributes[a][2] = static_cast<uint8_t>(c->attributes[a][2] + v);
}

// The setters and adders for health, stamina and mana cut to 16 bits and apply no maximum; a sum
// below 0 wraps to a large number, so callers check the range.
void SetCurrentHP(Champion* c, int32_t v) {
    c->hp = static_cast<uint16_t>(v);
}
void SetMaximumHP(Champion* c, int32_t v) {
    c->maxHP = static_cast<uint16_t>(v);
}
void SetCurrentStamina(Champion* c, int32_t v) {
    c->stamina = static_cast<uint16_t>(v);
}
void SetMaximumStamina(Champion* c, int32_t v) {
    c->maxStamina = static_cast<uint16_t>(v);
}
void SetCurrentMana(Champion* c, int32_t v) {
    c->mana = static_cast<uint16_t>(v);
}
void SetMaximumMana(Champion* c, int32_t v) {
    c->maxMana = static_cast<uint16_t>(v);
}
void AddCurrentHP(Champion* c, int32_t v) {
    c->hp = static_cast<uint16_t>(c->hp + v);
}
void AddMaximumHP(Champion* c, int32_t v) {
    c->maxHP = static_cast<uint16_t>(c->maxHP + v);
}
void AddMaximumStamina(Champion* c, int32_t v) {
    c->maxStamina = static_cast<uint16_t>(c->maxStamina + v);
}
void AddCurrentMana(Champion* c, int32_t v) {
    c->mana = static_cast<uint16_t>(c->mana + v);
}
void AddMaximumMana(Champion* c, int32_t v) {
    c->maxMana = static_cast<uint16_t>(c->maxMana + v);
}

// An empty slot is marked by kRNnul, the value that RecruitSlotFor tests for, so a new record
// needs this after its bytes are cleared.
void ClearPossessionSlots(Champion* c) {
    for (int s = 0; s < kPossessionSlotCount; ++s) c->slots[s] = kRNnul;
}

void SetImportantFlag(uint8_t* record, int32_t on) {
    uint16_t w = ReadLE16(record + 2);
    w = static_cast<uint16_t>(on ? w | 0x0080 : w & ~0x0080);
    WriteLE16(record + 2, w);
}

// Portrait texts.

bool ParsePortraitText(Champion* champion, const char* text, ReincarnationFactorsRecord* factors) {
    // Works on a copy that is written back at the very end, so a rejected text leaves the champion
    // unchanged and the fallback text can be parsed into the same record.
    Champion c = *champion;
    std::memset(c.name, 0, sizeof c.name);
    std::memset(c.title, 0, sizeof c.title);
    TextReader r{text};
    // Name: up to the first newline; a zero ends it.
    int n = 0;
    for (;;) {
        int ch = r.next();
        if (ch == '\n' || ch == 0) break;
        // Seven characters are the limit, since the eighth place keeps the ending zero; a longer
        // name rejects the text.
        if (n == 7) return false;
        c.name[n++] = static_cast<char>(ch);
    }
    // Title: up to the second newline after the name, the newlines left out.
    n = 0;
    for (int newlines = 0; newlines < 2;) {
        int ch = r.next();
        if (ch == 0) break;
        if (ch == '\n') {
            // Newlines are dropped without a space in their place, so a title split over a line
            // break is joined directly.
            ++newlines;
            continue;
        }
        if (n == 19) return false;
        c.title[n++] = static_cast<char>(ch);
    }
    const int sex = r.next();
    // The bit is set for M and not cleared for F, so the flags must come in without it;
    // RecruitChampion assigns them just before.
    if (sex == 'M')
        c.flags = static_cast<uint16_t>(c.flags | 0x0010);
    else if (sex != 'F')
        return false;
    r.skip();
    const int32_t hp = ParseLetterValue(&r, 4);
    if (hp < 0 || hp > 999) return false;
    c.maxHP = c.hp = static_cast<uint16_t>(hp);
    const int32_t stamina = ParseLetterValue(&r, 4);
    if (stamina < 0 || stamina > 9999) return false;
    c.maxStamina = c.stamina = static_cast<uint16_t>(stamina);
    const int32_t mana = ParseLetterValue(&r, 4);
    if (mana < 0 || mana > 900) return false;
    c.maxMana = c.mana = static_cast<uint16_t>(mana);
    r.skip();
    for (int a = 0; a < kAttributeCount; ++a) {
        c.attributes[a][2] = 30;
        int32_t v = ParseLetterValue(&r, 2);
        if (v < 0) return false;
        // The cap keeps a parsed attribute under 240, above which AttributeByte would read it as
        // 0: PP is 255 and becomes 224.
        if (v > 224) v = 224;
        c.attributes[a][0] = c.attributes[a][1] = static_cast<uint8_t>(v);
    }
    c.attributes[kAttributeLuck][2] = 10;
    r.skip();
    for (int s = 4; s < kSkillCount; ++s) {
        int ch = r.next();
        uint32_t experience = 0;
        // A and characters that are not capitals give no experience; B gives 125 x 2 = 250 and E
        // gives 125 x 16 = 2000. Even Z, a shift by 25, fits in 32 bits.
        if (ch > 'A' && ch <= 'Z') {
            int shift = ch - 'A';
            experience = shift >= 32 ? 0 : 125u << shift;
        }
        c.skills[s].experience = experience;
    }
    int attributeFactor = ParseLetterIndex(&r);
    int statisticsFactor = ParseLetterIndex(&r);
    ParseLetterIndex(&r);  // a third value that nothing uses
    // A letter after Q, or none at all, selects the default; C, for example, gives the factor 2.
    if (attributeFactor > 16) attributeFactor = 2;
    if (statisticsFactor > 16) statisticsFactor = 8;
    c.designerValue = ParseDesignerValue(&r);
    for (int k = 0; k < 4; ++k) {
        uint32_t sum = 0;
        // The first four skills are the totals of four skills each: skill 1 sums up skills 8 to
        // 11.
        for (int s = 4 + 4 * k; s < 8 + 4 * k; ++s) sum += c.skills[s].experience;
        c.skills[k].experience = sum;
    }
    *champion = c;
    if (factors) *factors = {attributeFactor, statisticsFactor};
    return true;
}

// Recruiting.

int32_t RecruitSlotFor(const Champion* c, RN object, int32_t* backpackCounter) {
    const int type = GetRecordType(object);
    int slot = -1;
    if (type == DBWeapon) {
        if (c->slots[1] == kRNnul) slot = 1;
    } else if (type == DBClothing) {
        // Just the first of slots 2 to 5 that suits the object is considered; if it is taken, the
        // object goes on to slot 10 or the backpack.
        for (int s = 2; s <= 5; ++s) {
            if (!Fits(object, s)) continue;
            if (c->slots[s] == kRNnul) slot = s;
            break;
        }
    } else if (type == DBScroll || type == DBPotion) {
        if (c->slots[11] == kRNnul) slot = 11;
    }
    if (slot >= 0) return slot;
    if (Fits(object, 10) && c->slots[10] == kRNnul) return 10;
    // The counter hands out backpack slots in order without looking at them. That works because
    // RecruitChampion starts it at 13 on an empty record and the slots chosen above are all lower.
    // At the end of the slots the answer is -1 and the object stays where it is.
    if (*backpackCounter >= kPossessionSlotCount) return -1;
    return (*backpackCounter)++;
}

void RecruitChampion(int32_t portraitIndex) {
    if (d.EmptyHanded == 0 || d.ChampionCount >= 4 || d.ChampionCount < 0) return;
    const int n = d.ChampionCount;
    Champion* c = ChampionAt(n);
    std::memset(c, 0, sizeof *c);
    CopyPortrait(c, portraitIndex);
    c->designerValue = 0;
    // The starting ID packs the place of recruiting: level 2, x = 3, y = 7 gives 2048 + 96 + 7 =
    // 2151.
    uint16_t id =
        static_cast<uint16_t>((d.PartyY & 31) | (d.PartyX & 31) << 5 | d.PartyLevel << 10);
    // An ID already used in the party or the store is raised by one until a free one turns up,
    // wrapping at 16 bits, so 0x10000 tries cover the whole range.
    for (int tries = 0; tries < 0x10000 && IsChampionIDInUse(id); ++tries)
        id = static_cast<uint16_t>(id + 1);
    c->championID = id;
    c->action = 255;
    c->recruited30 = 1;
    c->recruited31 = 2;
    c->actionTimer = 0xFFFF;
    c->damageTimer = 0xFFFF;
    const int facing = d.PartyFacing & 3;
    c->facing = static_cast<uint8_t>(facing);
    c->cell = static_cast<uint8_t>(facing);
    // Prefers the cell with the number of the party's facing and otherwise takes the next free
    // one, counting up and wrapping after 3.
    for (int k = 0; k < 4; ++k) {
        if (ChampionAtPosition((facing + k) & 3) < 0) {
            c->cell = static_cast<uint8_t>((facing + k) & 3);
            break;
        }
    }
    c->flags = 0x0400;
    c->turnToDirection = static_cast<uint8_t>(facing);
    c->food = static_cast<int16_t>(1500 + (Random24() & 255));
    c->water = static_cast<int16_t>(1500 + (Random24() & 255));
    ClearPossessionSlots(c);

    static char text[kPortraitTextBytes];
    const char* source = kBogusPortraitText;
    int guard = 0;
    // The first text on the square decides and ends the search, even if its record cannot be
    // reached. The guard bounds the walk should the object list run in a circle.
    for (RN rn = GetFirstObject(d.PartyX, d.PartyY); rn != RNeof && rn != kRNnul && guard < 4096;
         rn = GetNextObject(rn), ++guard) {
        if (GetRecordType(rn) != DBText) continue;
        if (const uint8_t* record = GetRecordAddress(rn)) {
            std::memset(text, 0, sizeof text);
            DecodeText(text, record, kDecodePortraitText, kPortraitTextBytes);
            text[kPortraitTextBytes - 1] = 0;
            source = text;
        }
        break;
    }
    if (!ParsePortraitText(c, source, &ReincarnationFactors))
        ParsePortraitText(c, kBogusPortraitText, &ReincarnationFactors);
    // Up to here the count has not been raised, so a text with zero health leaves the party as it
    // was.
    if (c->hp == 0) return;

    // The candidate is stored counting from 1, so that 0 can mean none; UpdateChampionsPerTick
    // skips this champion while it is set.
    d.MirrorCandidate = static_cast<int16_t>(n + 1);
    d.ChampionCount = static_cast<int16_t>(n + 1);
    if (n == 0) {
        SetLeader(0);
        d.ActionAreaDirty = 1;
    } else {
        CloseActionMenu();
        DrawActionHandIcon(n);
    }

    const int wallX = d.PartyX + DatabaseGameTables.dx[facing];
    const int wallY = d.PartyY + DatabaseGameTables.dy[facing];
    if (wallX >= 0 && wallY >= 0 && wallX < d.CurrentLevelWidth && wallY < d.CurrentLevelHeight) {
        int32_t backpack = kFirstBackpackSlot;
        // Objects on the wall side that looks at the party lie opposite to its facing: facing 0
        // takes side 2.
        const int side = (facing + 2) & 3;
        guard = 0;
        for (RN rn = GetFirstObject(wallX, wallY); rn != RNeof && rn != kRNnul && guard < 4096;
             rn = GetNextObject(rn), ++guard) {
            const int type = GetRecordType(rn);
            // Only items are taken: creatures and the reserved types stay where they are.
            if (type < DBWeapon || type > DBMisc) continue;
            if (GetObjectPosition(rn) != side) continue;
            const int slot = RecruitSlotFor(c, rn, &backpack);
            // The loop asks for the object after rn once rn has been placed, so placing must leave
            // that link usable. The object is not removed from the wall here.
            if (slot >= 0) PlacePossession(n, rn, slot, 0);
        }
    }
    ShowHideInventory(n);
    TAG02076e();
}

void ResurrectChampion(int32_t index) {
    if (index < 0 || index >= d.ChampionCount || index > 3) return;
    Champion* c = ChampionAt(index);
    // Another champion may have moved into the cell in the meantime; then the lowest free cell is
    // taken.
    if (ChampionAtPosition(c->cell & 3) >= 0) {
        for (int cell = 0; cell < 4; ++cell) {
            if (ChampionAtPosition(cell) < 0) {
                c->cell = static_cast<uint8_t>(cell);
                break;
            }
        }
    }
    // Coming back costs 1/64 of the maximum plus 1: 128 becomes 125, with 62 current health. The
    // floor of 25 can also raise a very low maximum.
    int maxHP = c->maxHP - c->maxHP / 64 - 1;
    if (maxHP < 25) maxHP = 25;
    c->maxHP = static_cast<uint16_t>(maxHP);
    c->hp = static_cast<uint16_t>(maxHP / 2);
    DrawSpellCasterTabs(d.SpellCasterIndex);
    c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
    c->flags = static_cast<uint16_t>(c->flags | 0x9400);
    DrawChampionState(index);
}

// The champion store.

bool IsChampionIDInUse(int32_t id) {
    for (int i = 0; i < d.ChampionCount && i < 4; ++i)
        if (ChampionAt(i)->championID == id) return true;
    Champion temporary;
    // Loads with keep set, so that asking does not take the champion out of the store; the copy is
    // thrown away.
    return LoadChampionFromStore(&temporary, id, 1);
}

void SaveChampionToStore(const Champion* champion) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(champion);
    const int32_t id = champion->championID;
    for (int k = 0; k < kStoreChunkCount; ++k) {
        uint32_t words[kStoreChunkWords];
        for (int i = 0; i < kStoreChunkWords; ++i)
            words[i] = ReadLE32(bytes + kStoreChunkBytes * k + 4 * i);
        uint32_t old[kStoreChunkWords];
        // Takes out a chunk saved earlier under the same key before the new one goes in, so that
        // one record per key remains.
        TakeKeyedRecord(ChunkKey(k, id), old, kStoreChunkWords);
        PutKeyedRecord(ChunkKey(k, id), words, kStoreChunkWords);
    }
}

bool LoadChampionFromStore(Champion* destination, int32_t id, int32_t keep) {
    if (!IsStoreID(id) || !IsKeyedStoreAttached(&KeyedStore)) return false;
    // The chunks are gathered here first, so the destination is written only when they are
    // complete and the ID matches.
    uint8_t assembled[sizeof(Champion)];
    for (int k = 0; k < kStoreChunkCount; ++k) {
        uint8_t* chunk = assembled + kStoreChunkBytes * k;
        // With keep set the chunks are read in place and stay in the store; without it they are
        // taken out one by one.
        if (keep) {
            uint8_t* data = nullptr;
            if (FindKeyedRecord(ChunkKey(k, id), &data) != kStoreChunkWords) return false;
            for (int i = 0; i < kStoreChunkWords; ++i)
                WriteLE32(chunk + 4 * i, KeyedDataWord(data, i));
        } else {
            uint32_t words[kStoreChunkWords];
            if (TakeKeyedRecord(ChunkKey(k, id), words, kStoreChunkWords) != kStoreChunkWords)
                return false;
            for (int i = 0; i < kStoreChunkWords; ++i) WriteLE32(chunk + 4 * i, words[i]);
        }
    }
    if (ReadLE16(assembled + offsetof(Champion, championID)) != id) return false;
    std::memcpy(destination, assembled, sizeof assembled);
    return true;
}

// Answers a pointer to the stored words of chunk 0 instead of a copy, or null when the ID is out
// of range or the chunk is absent or has another length.
uint8_t* GetStoredValue(int32_t id) {
    if (!IsStoreID(id)) return nullptr;
    uint8_t* data = nullptr;
    if (FindKeyedRecord(ChunkKey(0, id), &data) != kStoreChunkWords) return nullptr;
    return data;
}

// Gives a copy in either case, so changes to it reach neither the party nor the store. The party
// comes first, as its record is the current one.
bool FindChampionByID(Champion* destination, int32_t id) {
    for (int i = 0; i < d.ChampionCount && i < 4; ++i) {
        if (ChampionAt(i)->championID == id) {
            *destination = *ChampionAt(i);
            return true;
        }
    }
    return LoadChampionFromStore(destination, id, 1);
}

// A valid party index with a negative ID sends that member to the store, unless it is the last
// one; an index outside the party with an ID from 0 up brings a champion in. Other combinations
// answer 0 and change nothing.
int32_t ChangePartyMember(int32_t partyIndex, int32_t storedID) {
    const bool member = partyIndex >= 0 && partyIndex < d.ChampionCount && partyIndex < 4;
    if (!member) {
        if (storedID < 0 || d.ChampionCount >= 4) return 0;
        Champion temporary;
        // A trial load that keeps the chunks makes sure the champion is complete before
        // AddChampionFromStore takes them out.
        if (!LoadChampionFromStore(&temporary, storedID, 1)) return 0;
        return AddChampionFromStore(storedID);
    }
    if (storedID >= 0 || d.ChampionCount < 2) return 0;
    return MoveChampionToStore(partyIndex);
}

int32_t MoveChampionToStore(int32_t i) {
    // Detaching comes first, while i still names this champion, and it cleans the record before it
    // is saved. A new leader chosen there has its old index, which the lines below correct.
    DetachChampionFromScreen(i);
    SaveChampionToStore(ChampionAt(i));
    for (int k = i + 1; k < d.ChampionCount && k < 4; ++k) *ChampionAt(k - 1) = *ChampionAt(k);
    if (d.LeaderIndex > i) --d.LeaderIndex;
    if (d.SpellCasterIndex > i) --d.SpellCasterIndex;
    // The inventory of the champion that left was closed on the way out.
    if (d.InventoryChampion == i + 1) d.InventoryChampion = 0;
    // The inventory number counts from 1: when champion index 1 leaves, number 3 becomes 2.
    if (d.InventoryChampion > i + 1) --d.InventoryChampion;
    --d.ChampionCount;
    HideMouseCursor(kDetachHideCode);
    // The lowered count is the position of the status box that became vacant: with 3 champions
    // left it starts at x = 207 and ends at 273.
    const int x = kStatusBoxPitch * d.ChampionCount;
    FillScreenRectangle(x, x + 66, 0, 28);
    ShowMouseCursor();
    MarkChampionsForFullRedraw();
    return 1;
}

int32_t AddChampionFromStore(int32_t id) {
    if (d.ChampionCount >= 4 || d.ChampionCount < 0) return 0;
    Champion* c = ChampionAt(d.ChampionCount);
    // Loading with keep 0 moves the record out of the store, so the champion does not exist in
    // both places.
    if (!LoadChampionFromStore(c, id, 0)) return 0;
    for (int cell = 0; cell < 4; ++cell) {
        bool held = false;
        // The cell from the stored record may be taken by now, so it is replaced by the lowest
        // free one. The count is still the old one, which keeps the new champion out of the
        // comparison.
        for (int k = 0; k < d.ChampionCount; ++k) held = held || (ChampionAt(k)->cell & 3) == cell;
        if (!held) {
            c->cell = static_cast<uint8_t>(cell);
            break;
        }
    }
    ++d.ChampionCount;
    MarkChampionsForFullRedraw();
    return 1;
}

void DetachChampionFromScreen(int32_t i) {
    Champion* c = ChampionAt(i);
    if (d.InventoryChampion == i + 1) ReleasePressAndCloseInventory(i);
    c->runeCount = 0;
    c->runes[0] = 0;
    c->turned = 0;
    c->facing = static_cast<uint8_t>(d.PartyFacing & 3);
    // Turns the cell into a position relative to the party's facing: cell 1 with facing 3 gives -2
    // & 3 = 2. The drag state holds this position plus 1.
    const int r = (c->cell - d.PartyFacing) & 3;
    if (d.FormationDragActive == r + 1) CancelChampionIconDrag();
    if (c->poisonCount != 0) CancelPoison(i);
    FillFormationRectangle(r);
    // Is -1 when nobody else is alive, and that value is passed on as the new leader or caster.
    const int other = FirstLivingOtherThan(i);
    if (i == d.LeaderIndex) SetLeader(other);
    if (i == d.SpellCasterIndex)
        SelectSpellCaster(other);
    else
        DrawSpellCasterTabs(d.SpellCasterIndex);
}

void ReleasePressAndCloseInventory(int32_t i) {
    if (d.InventoryChampion != i + 1) return;
    if (d.PressingEye) {
        d.PressingEye = 0;
        d.PressHeld = 0;
        if (d.EmptyHanded == 0) DrawHandObjectName(d.HandObject);
        // Sets the hide count to 1, whatever it was during the press, so that it matches the
        // single show call that follows.
        d.PointerHideCount = 1;
        ShowMouseCursor();
    } else if (d.PressingMouth) {
        d.PressingMouth = 0;
        d.PressHeld = 0;
        d.PointerHideCount = 1;
        ShowMouseCursor();
    }
    // 4 is no party index, as these run from 0 to 3; here it closes the open inventory.
    ShowHideInventory(4);
}

void MarkChampionsForFullRedraw() {
    // Sets the same flag on the members that RecruitChampion gives a new champion, then leaves the
    // redraw itself to the status box code.
    for (int i = 0; i < d.ChampionCount && i < 4; ++i)
        ChampionAt(i)->flags = static_cast<uint16_t>(ChampionAt(i)->flags | 0x0400);
    MarkAllChampionsForRedraw();
}

// The byte-record forms.

void ClearPossessionSlots(uint8_t* champion) {
    // The cast picks the Champion overload; without it the function would call itself. The bytes
    // must be a complete, suitably aligned Champion record, which holds for the other byte forms
    // as well.
    ClearPossessionSlots(reinterpret_cast<Champion*>(champion));
}
bool LoadChampionFromStore(uint8_t* champion, int32_t id, int32_t flag) {
    return LoadChampionFromStore(reinterpret_cast<Champion*>(champion), id, flag);
}
void SaveChampionToStore(uint8_t* champion) {
    SaveChampionToStore(reinterpret_cast<const Champion*>(champion));
}
void SetCurrentHP(uint8_t* champion, int32_t hp) {
    SetCurrentHP(reinterpret_cast<Champion*>(champion), hp);
}
