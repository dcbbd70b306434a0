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
    int nextSlot[64] = {};
};
