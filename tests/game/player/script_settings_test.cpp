// Setting opcodes as field differences: each case runs one opcode on a
// character and lists the fields that must change; nothing else may.
#include <cstring>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_event_fields.h"
#include "game/flow/frame_state.h"
#include "game/player/action.h"
#include "game/player/script.h"
#include "game/player/script_settings.h"

namespace {

// A case is a start state, one instruction and the expected end state. Both callbacks take a
// record: before edits the live one, changes edits a copy taken after before has run, so changes
// need only name what the opcode itself must alter.
struct Case {
    const char* what;
    // The opcode comes first, then operands a to d. Operands left out of a row are zero by
    // aggregate initialisation, so {52} runs with four zero operands.
    ScriptInstruction ins;
    // Values set here count as the start state and are not differences. It may also set globals
    // the handler reads, such as game_frameTicks; clearing the record between cases does not undo
    // those.
    std::function<void(Character*)> before;
    std::function<void(Character*)> changes;
};
// As before, it leaves the zeroed record with class 15. As changes, it demands that the opcode
// leave the whole record as it was.
const auto none = [](Character*) {};

// Runs each case's opcode on a fresh character in slot 5 and compares the
// whole record with the expected one.
void run_field_cases(const Case* cases, size_t n) {
    // Static storage starts zeroed, padding included, like the live record after its memset. That
    // matters because the comparison below covers padding bytes too.
    static Character expected;
    for (size_t i = 0; i < n; i++) {
        const Case& c = cases[i];
        // A failure below reports only a byte offset, so the trace is what tells which row it
        // belongs to.
        SCOPED_TRACE(c.what);
        Character* ch = &characters[5];
        // Clears what the previous case left in this slot. Only the record is reset; globals and
        // side tables keep their values from case to case.
        memset(ch, 0, sizeof *ch);
        // Class 0 stands for an empty slot, so the character needs some other value to count as
        // present. The row for opcode 88 overwrites this 15 with 4.
        ch->classId = 15;
        c.before(ch);
        // The copy must come after before and ahead of the handler call. Taken earlier, the start
        // values would show up as differences; taken later, it would already hold the opcode's own
        // writes and hide wrong ones.
        expected = *ch;
        c.changes(&expected);
        // Handlers take no arguments and find their character through these two globals, so the
        // pointer and the slot number must name the same character.
        character_current = ch;
        character_currentSlot = 5;
        // The four operands are written for each case, so an omitted one reads as zero and not as
        // a leftover from the row before.
        const u8 ops[4] = {c.ins.a, c.ins.b, c.ins.c, c.ins.d};
        memcpy(script_operands, ops, sizeof ops);
        // The handler is called straight from the table, without script_step, so the wait
        // count-down and the script position play no part in the result.
        ScriptOpcodeTable[c.ins.opcode]();
        // Comparing raw bytes catches writes to fields no row mentions. EXPECT lets the loop go
        // on, so one wrong 32-bit field can give up to four failures. Floats must match bit for
        // bit: -0.0f would fail against 0.0f.
        for (size_t at = 0; at < sizeof(Character); at++) {
            EXPECT_EQ(((const u8*)ch)[at], ((const u8*)&expected)[at]) << "byte " << at;
        }
    }
}

}  // namespace

// Pins down flag arithmetic and plain setters. Opcodes 82 and 83 join a to d into one word, high
// byte first: 0x80010010 or-ed into 0x3 gives 0x80010013, and clearing 0x80000401 from 0x80000407
// leaves 0x6. Opcode 101 masks with a, then ors b: 0x1285 & 0x0F is 0x05, and with 0x30 it becomes
// 0x35, so the bits above the low byte go too. For 127 with b 1, a is ignored and health 0 wraps
// to 255.
TEST(ScriptSettings, EachOpcodeWritesOnlyItsFields) {
    const Case cases[] = {
        {"82 sets wait flags", {82, 0x80, 0x01, 0x00, 0x10}, [](Character* c) { c->waitFlags = 0x3; },
         [](Character* c) { c->waitFlags = 0x80010013; }},
        {"83 clears wait flags", {83, 0x80, 0x00, 0x04, 0x01}, [](Character* c) { c->waitFlags = 0x80000407; },
         [](Character* c) { c->waitFlags = 0x6; }},
        {"101 keeps a, sets b", {101, 0x0F, 0x30}, [](Character* c) { c->moveFlags = 0x1285; },
         [](Character* c) { c->moveFlags = 0x35; }},
        {"127 b 0 sets health", {127, 40, 0}, [](Character* c) { c->health = 3; },
         [](Character* c) { c->health = 40; }},
        {"127 b 1 counts down", {127, 40, 1}, [](Character* c) { c->health = 3; },
         [](Character* c) { c->health = 2; }},
        {"127 b 1 wraps at 0", {127, 40, 1}, none, [](Character* c) { c->health = 255; }},
        {"127 other b", {127, 40, 2}, [](Character* c) { c->health = 3; }, none},
        {"143 sight range", {143, 21}, none, [](Character* c) { c->sightRange = 21; }},
        {"170 zone", {170, 6}, none, [](Character* c) { c->zoneIndex = 6; }},
        {"176 script id", {176, 12}, [](Character* c) { c->scriptId = 3; }, [](Character* c) { c->scriptId = 12; }},
    };
    run_field_cases(cases, std::size(cases));
}

// The reaction scripts, ranges, flag words, movement-animation rates, sizes
// and single values.
TEST(ScriptSettings, SettersWriteTheirFields) {
    // The two scales differ, so using the wrong axis changes the result. Opcode 20 reads 10 and 40
    // as 16-bit pairs: 10 x 2.0 is radius 20 and 40 x 0.5 is height 20; swapped, they would be 5
    // and 80. Opcode 31 reads 0xFFF6 as -10, which halves to -5. Both values of opcode 50 use
    // scaleX: 3 and 4 become 6 and 8.
    auto scaled = [](Character* c) {
        c->scaleX = 2.0f;
        c->scaleY = 0.5f;
    };
    // Multi-byte operands are high byte first: 1, 2 gives 0x102. Flag rows start with other bits
    // set to show that these survive: 0x903 with 0x801 cleared leaves 0x102. Two rows cover an
    // index out of range: form 4 of a list of 3 stores 255, while time-scale index 200 leaves the
    // old 1.0f in place.
    const Case cases[] = {
        {"2 sight script and flag", {2, 7, 0, 0, 1}, none, [](Character* c) { c->scriptOnSightPlayer = 7; c->moveFlags = 0x80; }},
        {"10 second sight script", {10, 8}, none, [](Character* c) { c->scriptOnSightAlert = 8; }},
        {"12 near script", {12, 4, 30, 64}, none,
         [](Character* c) { c->scriptOnAttack = 4; c->chaseRange = 30; c->viewCone = 64; }},
        {"44 near range", {44, 9}, none, [](Character* c) { c->chaseRange = 9; }},
        {"160 watch", {160, 3, 20, 41, 6}, none, [](Character* c) {
             // Four different operand values, so two fields filled in the wrong order cannot pass.
             c->scriptOnWatch = 3; c->watchRadius = 20; c->watchKind = 41; c->scriptForWatched = 6; }},
        {"67 run script", {67, 11}, none, [](Character* c) { c->scriptOnSharpTurn = 11; }},
        {"45 follow-up script", {45, 12}, none, [](Character* c) { c->followScriptId = 12; }},
        {"138 hit reaction rules", {138, 5}, none, [](Character* c) { c->reactionRuleSet = 5; }},
        {"194 hit response", {194, 6}, none, [](Character* c) { c->reactionOverride = 6; }},
        {"48 react delay", {48, 1, 2}, none, [](Character* c) { c->sightCooldown = 0x102; }},
        {"162 arrival range", {162, 7}, none, [](Character* c) { c->arriveRadius = 7; }},
        {"205 sight height", {205, 9}, none, [](Character* c) { c->sightVertical = 9; }},
        {"18 hit rule mask", {18, 1, 2, 3, 4}, none, [](Character* c) { c->hitRuleMask = 0x01020304; }},
        {"65 character flags on", {65, 0, 0, 1, 0x20}, [](Character* c) { c->flagsB = 3; },
         [](Character* c) { c->flagsB = 0x123; }},
        {"100 character flags off", {100, 0, 0, 0, 2}, [](Character* c) { c->flagsB = 3; },
         [](Character* c) { c->flagsB = 1; }},
        {"148 control flags on", {148, 8, 0}, none, [](Character* c) { c->flagsC = 0x800; }},
        {"122 control flags off", {122, 8, 1}, [](Character* c) { c->flagsC = 0x903; },
         [](Character* c) { c->flagsC = 0x102; }},
        {"112 blend and flags", {112, 3, 0x40}, [](Character* c) { c->moveFlags = 1; },
         [](Character* c) { c->moveAnimBlend = 3; c->moveFlags = 0x41; }},
        {"103 rates", {103, 20, 15, 25, 0}, [](Character* c) { c->moveAnimRateLow = 9; },
         [](Character* c) { c->moveAnimRate = 20; c->moveAnimRateLow = 0; c->walkSpeed = 15; c->runSpeed = 25; }},
        {"34 stride", {34, 6, 0, 0, 0}, none, [](Character* c) { c->moveAnimRate = 6; }},
        {"34 ramps a tenth a frame at 2 retraces", {34, 6, 0, 128, 1},
         [](Character* c) { game_frameTicks = 2; c->moveAnimRate = 0x83; },
         [](Character* c) { c->moveAnimRate = 0x84; }},
        {"20 body radius and height", {20, 0, 10, 0, 40}, scaled,
         [](Character* c) { c->bodyRadius = 20; c->bodyHeight = 20; }},
        {"31 body centre, signed", {31, 0xFF, 0xF6}, scaled, [](Character* c) { c->bodyCentreY = -5; }},
        {"50 body centre offset", {50, 0, 3, 0, 4}, scaled,
         [](Character* c) { c->bodyCentreOffset[0] = 6; c->bodyCentreOffset[1] = 8; }},
        {"66 collision depth", {66, 0, 40, 0, 2}, scaled, [](Character* c) { c->centreY = 20; }},
        {"124 corpse timer", {124, 9}, none, [](Character* c) { c->corpseTimer = 9; }},
        {"56 status timer", {56, 9}, none, [](Character* c) { c->statusTimer = 9; }},
        {"5 busy", {5, 9}, none, [](Character* c) { c->busyState = 9; }},
        {"41 idle style", {41, 9}, none, [](Character* c) { c->idleStyle = 9; }},
        {"125 alert", {125, 9}, none, [](Character* c) { c->alertValue = 9; }},
        {"77 kind state", {77, 4}, none, [](Character* c) { c->kindMode = 4; }},
        {"88 class", {88, 4}, none, [](Character* c) { c->classId = 4; }},
        {"189 form", {189, 2}, [](Character* c) { c->formListLength = 3; }, [](Character* c) { c->formIndex = 2; }},
        {"189 form past the list", {189, 4}, [](Character* c) { c->formListLength = 3; },
         [](Character* c) { c->formIndex = 255; }},
        {"72 attack", {72, 3, 40}, none, [](Character* c) { c->attack = 3; c->attackTimer = 40.0f; }},
        {"154 attack parameter", {154, 5}, none, [](Character* c) { c->attackParam = 5; }},
        {"40 ground parameters", {40, 5, 6}, none, [](Character* c) { c->groundParamA = 5; c->groundParamB = 6; }},
        {"190 height parameters", {190, 5, 6}, none, [](Character* c) { c->heightParamA = 5; c->heightParamB = 6; }},
        {"141 extra parameters", {141, 5, 6}, none, [](Character* c) { c->extraParamA = 5; c->extraParamB = 6; }},
        {"177 zone bits", {177, 2}, [](Character* c) { c->zoneBits = 0xFF; }, [](Character* c) { c->zoneBits = 0xFA; }},
        {"193 time scale", {193, 2}, [](Character* c) { character_timeScales[2] = 0.5f; },
         [](Character* c) { c->timeScale = 0.5f; }},
        {"193 index past the table", {193, 200}, [](Character* c) { c->timeScale = 1.0f; }, none},
    };
    run_field_cases(cases, std::size(cases));
    // The row for opcode 193 wrote this global table, which the per-case memset does not reach;
    // the entry goes back to zero for later tests.
    character_timeScales[2] = 0.0f;
}

// Opcode 192 on the script variables and the values it sets.
TEST(ScriptSettings, TheVariableOpcodeCountsAndSets) {
    // Operand c picks the destination. For 1 to 3 it is a script variable and d the operation: 0
    // stores a, 3 adds one, 5 and 6 subtract and add character_frameFactor100, and 7 does nothing.
    // Variables are 32 bits wide, so 0 less 1 is 0xFFFFFFFF. Higher c values reach other fields: 9
    // takes d as the high byte, giving 0x105; 10 adds a to the sight range, 10 + 3 = 13; 7 zeroes
    // lateralSpeed although a is 4.
    const Case cases[] = {
        {"A := a", {192, 9, 0, 1, 0}, none, [](Character* c) { c->scriptVar[0] = 9; }},
        {"B - 1", {192, 0, 1, 2, 1}, none, [](Character* c) { c->scriptVar[1] = 0xFFFFFFFF; }},
        {"B + frame ticks", {192, 0, 0, 2, 2}, [](Character* c) { game_frameTicks = 2; },
         [](Character* c) { c->scriptVar[1] = 2; }},
        {"C + 1", {192, 0, 0, 3, 3}, none, [](Character* c) { c->scriptVar[2] = 1; }},
        {"C + own ticks", {192, 0, 0, 3, 6}, [](Character* c) { character_frameFactor100 = 150; },
         [](Character* c) { c->scriptVar[2] = 150; }},
        {"C - own ticks", {192, 0, 0, 3, 5}, [](Character* c) { c->scriptVar[2] = 200; },
         [](Character* c) { c->scriptVar[2] = 50; }},
        {"other d", {192, 4, 0, 1, 7}, none, none},
        {"aux value", {192, 4, 0, 6}, none, [](Character* c) { c->auxValue = 4.0f; }},
        {"lateral speed", {192, 4, 0, 7}, [](Character* c) { c->lateralSpeed = 3.0f; },
         [](Character* c) { c->lateralSpeed = 0.0f; }},
        {"movement animation", {192, 5, 0, 9, 1}, none, [](Character* c) { c->moveAnim = 0x105; }},
        {"near range from the sight range", {192, 3, 0, 10}, [](Character* c) { c->sightRange = 10; },
         [](Character* c) { c->chaseRange = 13; }},
        {"react height", {192, 3, 0, 11}, none, [](Character* c) { c->chaseVertical = 3; }},
        {"id 0 does not exist", {192, 9, 2, 1, 0}, none, none},
    };
    // Rows run in table order, and one depends on it: the row subtracting own ticks uses the 150
    // that the row above put in character_frameFactor100, so 200 becomes 50. Keep those two
    // together.
    run_field_cases(cases, std::size(cases));
}

// Headings, turn rates, links and targets.
TEST(ScriptSettings, HeadingsTurnRatesAndLinks) {
    // Static, so the pointer stored in the character stays valid after the test ends, and the
    // fields not set here are zero.
    static CharacterSpawnRecord record;
    // Differs from the starting rate 9 and from the operand 128 in the row that uses it, so the
    // result shows where the rate came from.
    record.turnRate = 7;
    // Three distinct headings reveal which one a mode read. With operands 2, 0 as 0x0200, opcode
    // 27 gives 0x1000 + 0x0200 = 0x1200 in mode 0 and 0x0E00 in mode 1.
    auto headings = [](Character* c) {
        c->scriptHeading = 0x1000;
        c->headingTarget = 0x3000;
        c->heading = 0x2000;
    };
    // Filling the four bytes with 9 separates a byte left alone from one written as zero. In the
    // row where b is kept, bytes 1 and 3 must still be 9.
    auto rates = [](Character* c) { memset(c->turnRates, 9, 4); };
    // Opcode 43 spreads the remaining turn over a steps: from 0xFF00 to 0x0100 is 0x0200 across
    // the wrap, halved to 0x0100, with the high byte in turnRates[1] and the low byte in
    // turnRates[3]. Opcode 212 changes only bit 0 of childKeepsScale, so 4 and 5 swap. In opcode
    // 76, a rememberedTarget of 0x80 yields slot 0.
    const Case cases[] = {
        {"27 reference + v", {27, 2, 0, 0}, headings, [](Character* c) { c->headingTarget = 0x1200; }},
        {"27 reference - v", {27, 2, 0, 1}, headings, [](Character* c) { c->headingTarget = 0x0E00; }},
        {"27 v", {27, 2, 0, 2}, headings, [](Character* c) { c->headingTarget = 0x0200; }},
        {"27 turns at once", {27, 0, 0, 3}, headings, [](Character* c) { c->scriptHeading = c->heading = 0x3000; }},
        {"27 wanted := reference", {27, 0, 0, 6}, headings, [](Character* c) { c->headingTarget = 0x1000; }},
        {"27 reference := heading", {27, 0, 0, 8}, headings, [](Character* c) { c->scriptHeading = 0x2000; }},
        {"27 other mode", {27, 0, 0, 9}, headings, none},
        {"52", {52}, headings, [](Character* c) { c->scriptHeading = 0x2000; }},
        {"80", {80}, headings, [](Character* c) { c->scriptHeading = 0x3000; }},
        {"29 both rates, high bytes first", {29, 0x12, 0x34}, rates,
         [](Character* c) { c->turnRates[0] = c->turnRates[1] = 0x12; c->turnRates[2] = c->turnRates[3] = 0x34; }},
        {"43 the shorter way round", {43, 2},
         [](Character* c) { memset(c->turnRates, 9, 4); c->headingTarget = 0x0100; c->heading = (s16)0xFF00; },
         [](Character* c) { c->turnRates[1] = 1; c->turnRates[3] = 0; }},
        {"43 no steps keeps the rate", {43, 0}, [](Character* c) { c->headingTarget = 0x100; }, none},
        {"49 high byte, second from it", {49, 5, 0, 0, 0}, rates,
         [](Character* c) { c->turnRates[0] = c->turnRates[1] = 5; c->turnRates[2] = c->turnRates[3] = 0; }},
        {"49 from the spawn record, second off", {49, 128, 0, 0, 1},
         [](Character* c) { memset(c->turnRates, 9, 4); c->spawnRecord = &record; },
         [](Character* c) { c->turnRates[0] = 7; c->turnRates[1] = c->turnRates[2] = c->turnRates[3] = 0; }},
        {"49 second from b", {49, 5, 3, 0, 2}, rates,
         [](Character* c) { c->turnRates[0] = 5; c->turnRates[1] = 3; c->turnRates[2] = c->turnRates[3] = 0; }},
        {"49 b kept", {49, 5, 3, 0, 0}, rates, [](Character* c) { c->turnRates[0] = 5; c->turnRates[2] = 0; }},
        {"155 turn window", {155, 1, 2}, none, [](Character* c) { c->turnWindow = 0x102; }},
        {"156 turn preset", {156, 3, 9}, none, [](Character* c) { c->turnPreset = 3; c->turnAnimSpeed = 9; }},
        {"212 link on", {212, 1}, [](Character* c) { c->childKeepsScale = 4; },
         [](Character* c) { c->childKeepsScale = 5; }},
        {"212 link off", {212, 0}, [](Character* c) { c->childKeepsScale = 5; },
         [](Character* c) { c->childKeepsScale = 4; }},
        {"209 unlink", {209, 0}, [](Character* c) { c->ownerSlotPlus1 = 3; },
         [](Character* c) { c->ownerSlotPlus1 = 0; }},
        {"51 own guard timer", {51, 30, 0}, none, [](Character* c) { c->guardTimer = 30; }},
        {"133 restore target", {133}, [](Character* c) { c->rememberedTarget = 7; },
         [](Character* c) { c->targetSlot = 7; }},
        {"76 the sighted slot 0", {76}, [](Character* c) { c->rememberedTarget = 0x80; c->targetSlot = 4; },
         [](Character* c) { c->targetSlot = 0; }},
    };
    run_field_cases(cases, std::size(cases));
}

// Ops 73 and 195 write the side record kept beside the character, and
// nothing of the character record itself.
TEST(ScriptSettings, GroundWordAndClassParametersGoToTheSideRecord) {
    const Case cases[] = {
        {"73 ground word", {73, 0x12, 0x34, 0x56, 0x78}, none, none},
        {"195 class parameters", {195, 0xFF, 0x38, 9, 200}, none, none},
    };
    // This pass proves only that the character record stays untouched, which a handler doing
    // nothing would also satisfy; the reads below supply the other half. Both rows write the same
    // side record, and it is not cleared between them, so one look afterwards covers both.
    run_field_cases(cases, std::size(cases));
    const CharacterEventFields* f = character_events(&characters[5]);
    EXPECT_EQ(f->groundParamWord, 0x12345678u);
    // Operands 0xFF, 0x38 form 0xFF38, which is -200 as a signed 16-bit value.
    EXPECT_EQ(f->classParamWord, -200);
    EXPECT_EQ(f->classParamByte, 9);
    // The operand byte is 200 here too, but this field keeps it unsigned; sign extension would
    // give -56.
    EXPECT_EQ(f->leanParam, 200);
    // The side records live outside the character array, so clearing a character does not reset
    // them. The whole table is zeroed to keep these values from later tests.
    memset(character_eventFields, 0, sizeof(CharacterEventFields) * CHARACTER_SLOTS);
}
