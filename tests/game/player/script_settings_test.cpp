// Setting opcodes as field differences: each case runs one opcode on a
// character and lists the fields that must change; nothing else may.
#include <cstring>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/player/script.h"

TEST(ScriptSettings, EachOpcodeWritesOnlyItsFields) {
    struct Case {
        const char* what;
        ScriptInstruction ins;
        std::function<void(Character*)> before;
        std::function<void(Character*)> changes;
    };
    auto none = [](Character*) {};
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
    static Character expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* ch = &characters[5];
        memset(ch, 0, sizeof *ch);
        ch->classId = 15;
        c.before(ch);
        expected = *ch;
        c.changes(&expected);
        character_current = ch;
        character_currentSlot = 5;
        const u8 ops[4] = {c.ins.a, c.ins.b, c.ins.c, c.ins.d};
        memcpy(script_operands, ops, sizeof ops);
        ScriptOpcodeTable[c.ins.opcode]();
        for (size_t at = 0; at < sizeof(Character); at++) {
            EXPECT_EQ(((const u8*)ch)[at], ((const u8*)&expected)[at]) << "byte " << at;
        }
    }
}
