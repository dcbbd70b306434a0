// A small dungeon for the scripts' hooks, transfers and words: script actuators placed on
// squares with definitions written in the assembler's text form, four champions, an empty hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/extended_features.h"
#include "dungeon/keyed_store.h"
#include "dungeon/record_fields.h"
#include "dungeon/records.h"
#include "dungeon/square_objects.h"
#include "game/game_state.h"
#include "game/main_step.h"
#include "script/dsa_definitions.h"
#include "script/dsa_engine.h"
#include "script/dsa_words.h"
#include "script/hooks.h"
#include "tests/support/database_fixture.h"
#include "tools/dsa_assembler.h"

class ScriptTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        BuildTestDungeon(DefaultFixtureLevels(), 30);
        ResetDSAEngine();
        ClearSlaveDSATable();
        ScriptTimerSequence = 0;
        d.Time = 100;
        CurrentDSAParameters->count = 0;
        for (int i = 0; i < 4; ++i)
            for (RN& s : ChampionAt(i)->slots) s = RNnul;
        d.ChampionCount = 3;
        d.LeaderIndex = 0;
        d.HandObject = RNnul;
        d.PartyLevel = 0;
        d.PartyX = 0;
        d.PartyY = 0;
    }
    void TearDown() override {
        EmptyDSATable();
        ResetDSAEngine();
        DatabaseTest::TearDown();
    }
    // A script actuator on (x, y) of the level running definition `text` (one "dsa" block of
    // the assembler's form, whose number names its table slot); each script gets its own slave
    // slot of the level.
    RN Script(int level, int x, int y, const std::string& text) {
        std::vector<dungeon_writer::DSAPlan> plans;
        std::string error;
        EXPECT_TRUE(dsa_assembler::AssembleDSAs(text, &plans, &error)) << error;
        if (plans.size() != 1) return RNnul;
        const dungeon_writer::DSAPlan& plan = plans[0];
        DSADefinition* def = NewDSADefinition();
        for (const auto& s : plan.states) {
            DSAState* state = AddDSAState(def, s.number);
            for (const auto& a : s.actions)
                AddDSAAction(state, a.message, a.words.data(),
                             static_cast<int32_t>(a.words.size()));
        }
        def->localStateMode = plan.localStateMode;
        SetDSA(plan.number, def);
        const int slot = nextSlot[level]++;
        SlaveDSATable[level][slot] = static_cast<uint16_t>(plan.number);
        RN rn = PlaceTestObject(DBActuator, level, x, y);
        SetRecordWord(RecordOfRN(rn), 1,
                      static_cast<uint16_t>(kActuatorTypeScripted | (slot << 7)));
        return rn;
    }
    void Hook(uint32_t key, uint32_t word) { PutKeyedRecord(key, &word, 1); }
    void Hook(uint32_t key, const Location& where) {
        Hook(key, static_cast<uint32_t>(PackLocation(where)));
    }
    static int32_t ValueA(RN rn) { return ActuatorValueA(RecordOfRN(rn)); }
    static int32_t ValueB(RN rn) { return ActuatorValueB(RecordOfRN(rn)); }
    // An item of the type and kind (word 1), not placed.
    RN Item(int type, uint16_t word1) {
        RN rn = NewTestObject(type);
        SetRecordWord(GetRecordAddress(rn), 0, RNeof);
        SetRecordWord(GetRecordAddress(rn), 1, word1);
        return rn;
    }
    // Runs "&" words by subcode on a context of their own over the stack given; answers the
    // stack left.
    std::vector<int32_t> Eval(std::vector<int32_t> stack, std::vector<int> subcodes,
                              uint8_t filter = 0) {
        DSAContext c{};
        c.setNewState = -1;
        c.objectId = -1;
        c.delay = -1;
        c.locals = &locals;
        c.filter = filter;
        RunningAction a{};
        a.jumpState = -1;
        a.jumpMessage = -1;
        DSAContext* savedContext = CurrentDSAContext;
        RunningAction* savedAction = CurrentRunningAction;
        CurrentDSAContext = &c;
        CurrentRunningAction = &a;
        for (int32_t v : stack) DSAPush(v);
        for (int s : subcodes) RunAmpersandWord(s);
        std::vector<int32_t> out(c.stack, c.stack + c.depth);
        objectId = c.objectId;
        CurrentDSAContext = savedContext;
        CurrentRunningAction = savedAction;
        return out;
    }
    void SetLocals(int32_t i, std::vector<int32_t> values) {
        for (int32_t v : values) {
            locals.values[i] = v;
            locals.assigned[i++] = 1;
        }
    }
    int nextSlot[64] = {};
    DSALocals locals{};
    int32_t objectId = -1;
};
