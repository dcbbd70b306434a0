// Fuzzing the DSA engine: random definitions run on a small generated dungeon. The input is a
// few control bytes (local-state mode, message, parameter block) and then 16-bit words; a word
// 0xFFFF ends an action, and the actions fill states 0-7 in turn. Whatever the words, a run must
// stay inside the stack, the locals, the action and the dungeon, and end in bounded time.
#include "script/dsa_engine.h"

#include <cstdint>
#include <cstring>

#include "dungeon/database.h"
#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/load_game.h"
#include "dungeon/maps.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "dungeon/timer_queue.h"
#include "game/game_state.h"
#include "mechanics/sensors.h"
#include "platform/platform.h"
#include "runtime/bytes.h"
#include "script/dsa_definitions.h"
#include "script/hooks.h"

namespace {

constexpr size_t kControlBytes = 8;
constexpr int kStates = 8;
constexpr int kMaxActions = 24;

uint32_t globals[16];

// Two levels of 8 x 8 floor squares with a wall row, two script actuators, a teleporter, a few
// items, the deferral hook and sixteen global variables.
RN BuildDungeon() {
    FreeDungeonDatabase();
    uint8_t header[44] = {};
    SetDungeonHeader(header);
    SetLevelCount(2);
    for (int l = 0; l < 2; ++l) {
        uint8_t* ld = LevelDescriptorOf(l);
        WriteLE16(ld, static_cast<uint16_t>(64 * l));
        WriteLE16(ld + 8, static_cast<uint16_t>(l | (7 << 6) | (7 << 11)));
    }
    uint8_t* bytes = AllocateMapBytes(128);
    std::memset(bytes, SquareFloor << 5, 128);
    for (int y = 0; y < 8; ++y) bytes[y] = 0;  // column 0 of level 0: walls
    BuildLevelTables(nullptr);
    AllocateColumnIndex();
    AllocateSquareObjectList(kSquareObjectListGrowth);
    ResetIndirectIndex();
    for (int t = 0; t < kDatabaseTypeCount; ++t) {
        if (!TypeHasLinkWord(t)) continue;
        AllocateDatabase(t, 16);
        SetRecordCount(t, 16);
    }
    AttachKeyedStore(&KeyedStore);
    d.timerCapacity = 200;
    AllocateTimerQueue(true);
    SetCurrentLevel(0);
    auto place = [](int type, int x, int y) {
        RN rn = RNnul;
        AllocateRecord(&rn, type, false);
        if (rn != RNnul) AddObjectToCell(rn, RNeof, x, y, nullptr);
        return rn;
    };
    RN actuator = place(DBActuator, 2, 3);
    RN second = place(DBActuator, 2, 3);
    for (RN rn : {actuator, second}) {
        if (uint8_t* a = RecordOfRN(rn)) {
            SetRecordWord(a, 1, static_cast<uint16_t>(kActuatorTypeScripted | (1 << 7)));
            SetActuatorValueA(a, PackLocation(Location{0, 4, 4, 1}));
            SetActuatorValueB(a, 3);
        }
    }
    place(DBTeleporter, 5, 5);
    place(DBTeleporter, 6, 6);
    place(DBWeapon, 2, 3);
    place(DBMisc, 4, 4);
    std::memset(d.Item562 + kItem562MessageTypeTable, 5, 8);
    uint32_t hook = static_cast<uint32_t>(PackLocation(Location{1, 3, 3, 0}));
    PutKeyedRecord(kDSADeferralHookKey, &hook, 1);
    std::memset(globals, 0, sizeof globals);
    DSAGlobalVariables = globals;
    DSAGlobalVariableCount = 16;
    ClearSlaveDSATable();
    SlaveDSATable[0][1] = 5;
    return actuator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = PlatformStart(PlatformBackend::Headless);
    (void)started;
    if (size < kControlBytes) return 0;
    HeadlessReset();
    RN actuator = BuildDungeon();
    ResetDSAEngine();
    // The player at the boxes: one No when the control bits ask for it, then Yes, so that a loop
    // reading an unassigned variable asks its question a few times, not a million.
    if (data[0] & 4) HeadlessQueueBoxAnswer(0);
    for (int k = 0; k < 8; ++k) HeadlessQueueBoxAnswer(1);
    d.Time = 1000;
    DSADefinition* definition = NewDSADefinition();
    definition->localStateMode = data[0] & 3;
    definition->storedState = data[1] & 7;
    SetDSA(5, definition);

    const uint8_t* words = data + kControlBytes;
    size_t count = (size - kControlBytes) / 2;
    uint16_t action[4096];
    int length = 0, actions = 0;
    for (size_t k = 0; k <= count && actions < kMaxActions; ++k) {
        uint16_t w = k < count ? ReadLE16(words + 2 * k) : 0xFFFF;
        if (w != 0xFFFF && length < 4096) {
            action[length++] = w;
            continue;
        }
        int state = actions % kStates;
        DSAState* s = GetDSAStateRecord(definition, state);
        if (s == nullptr) s = AddDSAState(definition, state);
        AddDSAAction(s, (actions / kStates) == 0 ? 0 : data[2] % 12, action, length);
        ++actions;
        length = 0;
    }

    // A parameter block from the control bytes, so that the re-run word and PARAM@ see forged
    // counts and values.
    DSAParameterBlock block{};
    block.count = static_cast<int8_t>(data[3]);
    for (int k = 0; k < kDSAParameterValues; ++k) block.values[k] = data[4 + (k % 4)] * (k + 1);
    block.values[0] = 90 - (data[4] & 15) + (data[4] >> 4);
    DSAParameterBlock* previous = CurrentDSAParameters;
    CurrentDSAParameters = &block;
    for (int round = 0; round < 2; ++round) {
        uint8_t entry[10] = {};
        entry[6] = 2;
        entry[7] = 3;
        entry[8] = static_cast<uint8_t>((data[2] / 3) & 3);
        entry[9] = static_cast<uint8_t>(round == 0 ? 0 : data[2] % 3);
        DSALocals locals{};
        RunDSA(actuator, entry, 0, 2, 3, 0, round, &locals);
        d.Time += 1;
    }
    CurrentDSAParameters = previous;
    DSAGlobalVariables = nullptr;
    DSAGlobalVariableCount = 0;
    EmptyDSATable();
    FreeDungeonDatabase();
    return 0;
}
