/*
 * Carries out the script words for champions, the party, texts, sounds and overlays;
 * ExecuteChampionWord picks one by its subcode. A word pops its operands, last pushed first, and
 * asks DSARunEnded before it touches the game, so the operands of an ended run change nothing.
 * Results go to the stack, to a text register or through MarkLocal to the script's local
 * variables. ChampionValues fixes the layout that ChampionFetch hands to the script and
 * ChampionStore takes back, so these must change together.
 */
#include <cstring>

#include "dungeon/keyed_store.h"
#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/texts.h"
#include "game/champion_condition.h"
#include "game/champions.h"
#include "game/descriptions.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/skills.h"
#include "game/spells.h"
#include "game/status_boxes.h"
#include "render/portraits.h"
#include "render/sound.h"
#include "script/dsa_words.h"
#include "script/hooks.h"

namespace {

constexpr int kListSteps = 65536;
// 59 is 10 single values, 7 packed attributes, 20 skills of 2 values each and 2 closing values.
// kChampionWritableValues stops before those last two, championID and designerValue.
constexpr int kChampionValues = 59;
constexpr int kChampionWritableValues = 57;
constexpr int kPartyValues = 12;
constexpr int32_t kFoodWaterMinimum = -1023;
constexpr int32_t kFoodWaterMaximum = 2048;
constexpr int kTextBytes = 1000;
constexpr uint32_t kStoredChampionKey = 0x08000000u;
constexpr int kStoredChampionWords = 25;
constexpr uint16_t kChampionRedrawBit = 0x0100;
constexpr uint16_t kDecodeMessageForm = 0x8002;
constexpr int kDecodeLimit = 999;

// Screens an index before ChampionAt is used. Member passes LeaderIndex on unchecked, so the lower
// bound also turns away a negative leader.
bool IsPartyMember(int32_t c) {
    return c >= 0 && c < d.ChampionCount && c < 4;
}
// Champion 4 names the leader.
int32_t Member(int32_t c) {
    return c == 4 ? d.LeaderIndex : c;
}
int32_t Clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}
// The index is not checked here; callers keep it from 0 to kDSALocalCount - 1. The assigned mark
// lets ReadLocalValue accept the value later without a warning.
void MarkLocal(int32_t i, int32_t v) {
    DSALocals* l = CurrentDSAContext->locals;
    l->values[i] = v;
    l->assigned[i] = 1;
}
int32_t ReadLocalValue(int32_t i) {
    DSALocals* l = CurrentDSAContext->locals;
    if (l->assigned[i] != 1) {
        WarnUnassignedVariable(i);
        return 0;
    }
    return l->values[i];
}

// Pushes the object in a champion's slot, or -1 for RNnul. The leader replaces 4 before the sign
// test, so a negative LeaderIndex leads to the hand object just as a negative operand does. A
// champion above 4 is taken as 0.
void ChampionPossession() {
    const uint32_t slot = static_cast<uint32_t>(DSAPop());
    int32_t c = DSAPop();
    if (DSARunEnded()) return;
    if (c == 4) c = d.LeaderIndex;
    RN rn;
    if (c < 0) {
        rn = d.HandObject;
    } else {
        if (c > 4) c = 0;
        // The slot is unsigned, so a negative one is also above 29 and falls back to slot 0.
        rn = ChampionAt(c)->slots[slot > 29 ? 0 : slot];
    }
    DSAPush(rn == RNnul ? -1 : rn);
}

// Selects one champion (0 to 3), the leader (4) or the whole party (5). Any other value leaves the
// range empty, with last below first, and the search finds nothing.
void IsCarried() {
    const int32_t what = DSAPop();
    const int32_t who = DSAPop();
    if (DSARunEnded()) return;
    int32_t first = 0, last = -1;
    if (who >= 0 && who <= 3) {
        first = last = who;
    } else if (who == 4) {
        first = last = d.LeaderIndex;
    } else if (who == 5) {
        first = 0;
        last = d.ChampionCount - 1;
    }
    // This 0 holds the place of the result, which is taken from the top of the stack after a
    // search.
    DSAPush(0);
    for (int32_t c = first; c <= last; ++c) {
        if (!IsPartyMember(c)) continue;
        if (SearchCarriedObjects(~c, what, MatchCarriedObject) && what >= 0) {
            // For a what of 0 or more the first champion with a hit ends the search, and his index
            // goes in above the low 8 bits: 5 on the stack for champion 2 becomes 5 + 512 = 517.
            // For a negative what the loop visits the whole range and the top of the stack stays
            // as the searches leave it.
            DSAPush(DSAPop() + 256 * c);
            return;
        }
    }
    if (what >= 0) {
        // No hit: the placeholder is replaced by -1, since 0 could be a real result for champion
        // 0.
        DSAPop();
        DSAPush(-1);
    }
}

// Copies up to 12 party values into the locals from i on. The whole requested range must fit, even
// where count is above 12; otherwise no local is written. The sum is made in 64 bits so that two
// large operands cannot overflow.
void PartyFetch() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    if (DSARunEnded()) return;
    if (i < 0 || count < 0 || static_cast<int64_t>(i) + count > kDSALocalCount) return;
    const PartyTrailer& t = d.Party.Trailer;
    const int32_t v[kPartyValues] = {d.ChampionCount,
                                     d.PartyLevel,
                                     d.PartyX,
                                     d.PartyY,
                                     d.PartyFacing,
                                     d.PartySleeping,
                                     static_cast<int8_t>(d.SeeThroughWallCount),
                                     static_cast<int8_t>(t.FootprintsShownCount),
                                     d.LeaderIndex,
                                     static_cast<int8_t>(t.PartyInvisibility),
                                     t.FireShield,
                                     t.SpellShield};
    const int32_t n = count < kPartyValues ? count : kPartyValues;
    TraceDSAText("{");
    for (int32_t k = 0; k < n; ++k) {
        MarkLocal(i + k, v[k]);
        TraceDSAFormat("% d", v[k]);
    }
    TraceDSAText("}");
}

// Values from 241 to 255 read as 0, so a byte that has wrapped just below zero, such as 255 for
// -1, does not look like a high attribute.
int32_t AttributeByte(uint8_t b) {
    return b > 240 ? 0 : b;
}

// Fills all 59 entries of v; c must already be a valid party index. Hit points are given as they
// will be once pending damage is taken off, and not below 0. Attributes are packed three bytes to
// a value: 40 in [1], 50 in [0] and 3 in [2] give 40 + 12800 + 196608 = 209448.
void ChampionValues(int32_t c, int32_t* v) {
    std::memset(v, 0, sizeof(int32_t) * kChampionValues);
    const Champion* ch = ChampionAt(c);
    const int32_t pending = d.PendingDamage[c];
    v[0] = ch->facing;
    v[1] = ch->food;
    v[2] = ch->hp - pending > 0 ? ch->hp - pending : 0;
    v[3] = ch->load;
    v[4] = ch->mana;
    v[5] = ch->wounds;
    v[6] = ch->cell;
    v[7] = ch->shieldStrength;
    v[8] = ch->stamina;
    v[9] = ch->water;
    for (int a = 0; a < 7; ++a)
        v[10 + a] = AttributeByte(ch->attributes[a][1]) +
                    256 * AttributeByte(ch->attributes[a][0]) +
                    65536 * AttributeByte(ch->attributes[a][2]);
    for (int s = 0; s < 20; ++s) {
        v[17 + 2 * s] = ch->skills[s].temporary;
        v[18 + 2 * s] = static_cast<int32_t>(ch->skills[s].experience);
    }
    v[57] = ch->championID;
    v[58] = static_cast<int32_t>(ch->designerValue);
}

// Differs from PartyFetch when the request cannot be met: for an absent champion or a range that
// is too long it still writes zeros, up to the last local, so the script finds those locals
// assigned. Only a negative index or count writes nothing.
void ChampionFetch() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    const int32_t champion = Member(DSAPop());
    if (DSARunEnded()) return;
    if (i < 0 || count < 0) return;
    int32_t v[kChampionValues] = {};
    if (static_cast<uint32_t>(i) + static_cast<uint32_t>(count) <= kDSALocalCount &&
        IsPartyMember(champion))
        ChampionValues(champion, v);
    const int32_t n = count < kChampionValues ? count : kChampionValues;
    TraceDSAText("{");
    for (int32_t k = 0; k < n && i + k < kDSALocalCount; ++k) {
        MarkLocal(i + k, v[k]);
        TraceDSAFormat("% d", v[k]);
    }
    TraceDSAText("}");
}

void Redraw(int32_t c) {
    ChampionAt(c)->flags |= kChampionRedrawBit;
    DrawChampionState(c);
}

// Takes values in the layout of ChampionValues and stores food, hit points, mana, stamina, water
// and the seven attributes. A field changes only if count reaches its entry: a count of 3 can
// change food and hit points but not mana. An unassigned local is read as 0, and that 0 is stored
// like any other value.
void ChampionStore() {
    const int32_t count = DSAPop();
    const int32_t i = DSAPop();
    const int32_t c = Member(DSAPop());
    if (DSARunEnded()) return;
    WarnIfFilterModifies();
    if (i < 0 || count < 0 || static_cast<int64_t>(i) + count > kDSALocalCount) return;
    // MirrorCandidate counts from 1, hence c + 1; that champion is left unchanged.
    if (!IsPartyMember(c) || d.MirrorCandidate == c + 1) return;
    int32_t n = count < kChampionWritableValues ? count : kChampionWritableValues;
    if (n > kDSALocalCount - i) n = kDSALocalCount - i;
    int32_t v[kChampionWritableValues] = {};
    TraceDSAText("{");
    for (int32_t k = 0; k < n; ++k) {
        v[k] = ReadLocalValue(i + k);
        TraceDSAFormat("% d", v[k]);
    }
    TraceDSAText("}");
    Champion* ch = ChampionAt(c);
    DSALocals* l = CurrentDSAContext->locals;
    if (n > 1) ch->food = static_cast<int16_t>(Clamp(v[1], kFoodWaterMinimum, kFoodWaterMaximum));
    int32_t pending = d.PendingDamage[c];
    // Hit points are left alone once pending damage will use them all up, so this word cannot
    // rescue a dying champion or revive a dead one.
    if (ch->hp > pending) {
        if (n > 2) {
            int32_t hp = v[2];
            if (hp < 0) hp = 0;
            if (hp > ch->maxHP) hp = ch->maxHP;
            // The limited value goes back to the script's local, so the script sees what was
            // accepted.
            l->values[i + 2] = hp;
            // The script's value is the one after pending damage. With hp 100 and 30 pending it
            // saw 70: storing 50 raises the pending damage to 50 and keeps hp at 100, while
            // storing 90 sets hp to 120, which the 30 still pending brings to 90.
            if (hp < ch->hp - pending) {
                const int32_t increase = ch->hp - hp - pending;
                d.PendingDamage[c] = static_cast<int16_t>(ch->hp - hp);
                TraceDSAFormat("Damage character %d incremented by %d = %d\n", c, increase,
                               d.PendingDamage[c]);
            } else {
                ch->hp = static_cast<uint16_t>(hp + pending);
            }
        }
        Redraw(c);
    }
    if (n > 4) {
        ch->mana = static_cast<uint16_t>(Clamp(v[4], 0, ch->maxMana));
        Redraw(c);
    }
    if (n > 8) {
        ch->stamina = static_cast<uint16_t>(Clamp(v[8], 0, ch->maxStamina));
        Redraw(c);
    }
    if (n > 9) ch->water = static_cast<int16_t>(Clamp(v[9], kFoodWaterMinimum, kFoodWaterMaximum));
    for (int a = 0; a < 7 && 10 + a < n; ++a) {
        const uint32_t w = static_cast<uint32_t>(v[10 + a]);
        // Undoes the packing of ChampionValues: 209448 gives 3, 50 and 40 again. The top 8 bits
        // are dropped and no limits are applied.
        ch->attributes[a][2] = static_cast<uint8_t>(w >> 16);
        ch->attributes[a][0] = static_cast<uint8_t>(w >> 8);
        ch->attributes[a][1] = static_cast<uint8_t>(w);
    }
}

// Moves two script flags to the option bits above the skill number: skill 5 with flags 3 asks for
// 0xC005. The unsigned comparisons also catch negative operands, which push 0.
void Mastery() {
    const int32_t flags = DSAPop();
    const uint32_t skill = static_cast<uint32_t>(DSAPop());
    const int32_t c = Member(DSAPop());
    if (DSARunEnded()) return;
    if (static_cast<uint32_t>(c) >= static_cast<uint32_t>(d.ChampionCount) || c > 3 || skill > 19) {
        DSAPush(0);
        return;
    }
    int32_t option = static_cast<int32_t>(skill);
    if (flags & 1) option |= 0x4000;
    if (flags & 2) option |= 0x8000;
    DSAPush(DetermineMastery(c, option));
}

// Adds up, over the living champions picked by one mask, the wounds that the other mask selects. A
// wound mask of 6 against wounds of 3 shares only bit 1 and counts 1.
void WoundCount() {
    const uint32_t wounds = static_cast<uint32_t>(DSAPop());
    const uint32_t champions = static_cast<uint32_t>(DSAPop());
    if (DSARunEnded()) return;
    int32_t n = 0;
    for (int32_t c = 0; c < d.ChampionCount && c < 4; ++c) {
        if (((champions >> c) & 1) == 0 || ChampionAt(c)->hp == 0) continue;
        n += __builtin_popcount((wounds & ChampionAt(c)->wounds) & 0xFFFF);
    }
    DSAPush(n);
}

// Pushes the party index 0 to 3 for a member, 5 if a stored record of exactly 25 words exists for
// the id, and 4 otherwise. The party is searched first, so a member's stored record does not
// matter.
void WhereIsChampion() {
    const int32_t id = DSAPop();
    if (DSARunEnded()) return;
    for (int32_t c = 0; c < d.ChampionCount && c < 4; ++c)
        if (ChampionAt(c)->championID == id) {
            DSAPush(c);
            return;
        }
    uint8_t* data = nullptr;
    const uint32_t key = kStoredChampionKey | (static_cast<uint32_t>(id) & 0xFFFF);
    DSAPush(FindKeyedRecord(key, &data) == kStoredChampionWords ? 5 : 4);
}

// Looks for the id in the party and then among the stored values. An id found in neither place
// still sets the register, to an empty text.
void ChampionName() {
    const int32_t reg = DSAPop() & 0xFFFF;
    const int32_t id = DSAPop() & 0xFFFF;
    if (DSARunEnded() || reg > 9) return;
    const char* name = nullptr;
    for (int32_t c = 0; c < d.ChampionCount && c < 4 && name == nullptr; ++c)
        if (ChampionAt(c)->championID == id) name = ChampionAt(c)->name;
    if (name == nullptr) name = reinterpret_cast<const char*>(GetStoredValue(id));
    int32_t length = 0;
    if (name != nullptr)
        while (length < 8 && name[length] != 0) ++length;
    SetTextRegister(reg, name != nullptr ? name : "", length);
}

// The text of a text record in message form.
bool DecodeMessageText(const uint8_t* record, char* out) {
    // out must hold kTextBytes. The limit of 999 and the final 0 keep the text terminated inside
    // the buffer, which TextFetch needs for strlen.
    std::memset(out, 0, kTextBytes);
    DecodeText(out, record, kDecodeMessageForm, kDecodeLimit);
    out[kTextBytes - 1] = 0;
    return true;
}

// Prints only the first text on the square; other objects before it are passed over. The step
// limit ends the walk even if the object chain runs in a circle.
void Say() {
    const int32_t where = DSAPop();
    const int32_t colour = DSAPop();
    if (DSARunEnded() || where < 0) return;
    const Location l = UnpackLocation(static_cast<uint32_t>(where));
    if (!IsLocationValid(l)) return;
    RN o = FirstObjectOnSquare(l.level, l.x, l.y);
    for (int steps = 0; o != RNeof && o != RNnul && steps < kListSteps;
         ++steps, o = GetNextObject(o)) {
        if (GetRecordType(o) != DBText) continue;
        const uint8_t* record = GetTextRecord(o);
        if (record == nullptr) return;
        char text[kTextBytes];
        DecodeMessageText(record, text);
        PrintExpandedText(text, colour, 0);
        return;
    }
}

void Describe() {
    const int32_t colour = DSAPop();
    const int32_t line = DSAPop();
    int32_t where = DSAPop();
    if (DSARunEnded()) return;
    if (DSAOverrideFlag) {
        // The override serves one description only, and it is used up even when where is negative
        // and stays as it is. Otherwise it replaces bits 16 and 17: 0x12345 with position 3
        // becomes 0x32345.
        DSAOverrideFlag = 0;
        if (where >= 0)
            where = static_cast<int32_t>((static_cast<uint32_t>(where) & ~0x30000u) |
                                         ((static_cast<uint32_t>(DSAOverridePosition) & 3) << 16));
    }
    SetDescriptionLine(where, line, colour);
}

void TextFetch() {
    const uint32_t reg = static_cast<uint32_t>(DSAPop());
    const int32_t name = DSAPop();
    if (DSARunEnded() || reg > 9 || name < 0 || name > 0xFFFF) return;
    const RN rn = static_cast<RN>(name);
    // The index is checked before the record type is asked for. A reference that fails leaves the
    // register as it was.
    if (rn == RNeof || !CheckIndirectIndex(rn) || GetRecordType(rn) != DBText) return;
    const uint8_t* record = GetTextRecord(rn);
    if (record == nullptr) return;
    char text[kTextBytes];
    DecodeMessageText(record, text);
    SetTextRegister(static_cast<int32_t>(reg), text, static_cast<int32_t>(std::strlen(text)));
}

void TextStore() {
    const int32_t n = DSAPop();
    const uint32_t reg = static_cast<uint32_t>(DSAPop());
    if (DSARunEnded() || reg > 9 || n < 0 || n > 0xFFFF) return;
    // The store keeps every entry put under a key; the old text goes first.
    uint32_t old[(kKeyedTextMaxLength + 4) / 4];
    const uint32_t key = kKeyedTextFamily + static_cast<uint32_t>(n);
    while (TakeKeyedRecord(key, old, static_cast<int>(sizeof old / sizeof old[0])) >= 0) {
    }
    StoreKeyedText(GetTextRegister(static_cast<int32_t>(reg)), static_cast<uint32_t>(n));
}

}  // namespace

// Operands are popped into locals one statement at a time because C++ does not fix the order in
// which call arguments are evaluated; popping inside the call could swap them.
void ExecuteChampionWord(int32_t s) {
    switch (s) {
        case 35: {
            const int32_t id = DSAPop();
            const int32_t v4 = DSAPop();
            const int32_t v3 = DSAPop();
            const int32_t v2 = DSAPop();
            const int32_t v1 = DSAPop();
            if (!DSARunEnded()) SelectOverlay(id, v1, v2, v3, v4);
            return;
        }
        case 36: {
            const int32_t f = DSAPop();
            if (!DSARunEnded()) SavesDisabled = f != 0 ? 1 : 0;
            return;
        }
        case 43:
        case 119:
            if (DSARunEnded()) return;
            WarnIfFilterModifies();
            CastSpellForDSA(s == 119 ? 1 : 0);
            return;
        case 46:
            ChampionPossession();
            return;
        case 47:
            Say();
            return;
        case 49:
            Mastery();
            return;
        case 64:
            PartyFetch();
            return;
        case 65:
            ChampionFetch();
            return;
        case 66:
            ChampionStore();
            return;
        case 69: {
            // The top operand is not used, but it must be popped to reach the two below it.
            DSAPop();
            const int32_t b = DSAPop();
            const int32_t n = DSAPop();
            if (!DSARunEnded()) PlayNumberedSound(n, b, 0);
            return;
        }
        case 72:
            Describe();
            return;
        case 78: {
            const int32_t percent = DSAPop();
            const int32_t id = DSAPop();
            const int32_t b = DSAPop();
            const int32_t a = DSAPop();
            if (!DSARunEnded()) BlendOverlayPalette(id, a, b, percent);
            return;
        }
        case 103:
            TextFetch();
            return;
        case 104: {
            const int32_t colour = DSAPop();
            const uint32_t reg = static_cast<uint32_t>(DSAPop());
            if (!DSARunEnded() && reg <= 9)
                PrintExpandedText(GetTextRegister(static_cast<int32_t>(reg)), colour, 0);
            return;
        }
        case 106:
            WoundCount();
            return;
        case 110: {
            const int32_t c = DSAPop();
            const int32_t amount = DSAPop();
            if (DSARunEnded()) return;
            WarnIfFilterModifies();
            // The index does not go through Member here, so 4 does not stand for the leader and is
            // turned away.
            if (!IsPartyMember(c)) return;
            TraceDSAText("CausePoison ");
            PoisonChampion(c, amount);
            return;
        }
        case 113: {
            const int32_t amount = DSAPop();
            const int32_t skill = DSAPop();
            const int32_t c = DSAPop();
            if (DSARunEnded()) return;
            // A champion with no hit points left gains no experience, and 4 is not the leader here
            // either.
            if (IsPartyMember(c) && skill >= 0 && skill < 20 && ChampionAt(c)->hp > 0)
                AddToSkill(c, skill, amount);
            return;
        }
        case 114:
            IsCarried();
            return;
        case 115:
            if (!DSARunEnded()) ClearMessageArea();
            return;
        case 116:
            WhereIsChampion();
            return;
        case 117: {
            const uint32_t mask = static_cast<uint32_t>(DSAPop());
            if (DSARunEnded()) return;
            int32_t bits = 0;
            // A champion counts only if all bits of the mask are set in his designerValue. Matches
            // for champions 0 and 2 push 5; a mask of 0 matches the whole party.
            for (int32_t c = 0; c < d.ChampionCount && c < 4; ++c)
                if ((ChampionAt(c)->designerValue & mask) == mask) bits |= 1 << c;
            DSAPush(bits);
            return;
        }
        case 118: {
            const int32_t id = DSAPop();
            const int32_t index = DSAPop();
            if (!DSARunEnded()) DSAPush(ChangePartyMember(index, id));
            return;
        }
        case 121:
            TextStore();
            return;
        case 122:
            ChampionName();
            return;
        default:
            DSAWarning("Illegal subcode in EX_AMPERSAND", 0);
            return;
    }
}
