// Script conditions on the map, controllers, coordinates, the spawn path and
// distances: each case sets the characters up, runs one step and tells
// whether the condition jumped.
#include <cstring>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/flow/lifecycle.h"
#include "game/levels/cast.h"
#include "game/particles/pad_state.h"
#include "game/player/script.h"
#include "support/behaviour_asm.h"
#include "support/game_run.h"

namespace {

// Builds a tiny behaviour script around one condition, runs it for a prepared character and reads
// the outcome from that character's speed. Each test lists its cases in a table, and run_cases
// turns every row into the same four-instruction script, resets the shared globals, applies the
// row's own setup and then calls script_step. The character table, the controllers, the
// multiplayer flag and the current map are globals, so a row changes them directly and the reset
// before the next row wipes those changes. The spawn path globals are swapped for the synthetic
// route during the run and put back afterwards.
enum : u8 { OP_WAIT = 1, OP_FORWARD_SPEED = 85 };

// Spawn record 0's route: the anchor (tag 9), points 0..2 (tags 4, 7, 5) and,
// past its end, a guard entry that an unchecked read would find.
alignas(4) s16 route[5][4] = {
    {0, 0, 0, 9},
    {10, 0, 0, 4},
    {30, 0, 40, 7},
    {-5, 0, 0, 5},
    {0, 0, 0, 4},
};

using Set = std::function<void(Character* c, Character* t)>;

// One table row. The setup and the instruction belong together: the operands are chosen so that
// the wrong field, sign or unit would give the opposite result.
struct Case {
    const char* what;
    // Opcode, then operands a to d, whose meaning depends on the opcode. The rows that jump use a
    // distance of 1, held in a for most opcodes, in d for op 4 and in b for op 130.
    ScriptInstruction ins;
    // Receives the current character first and its target second; it may also change globals such
    // as characters[0], which is player 1.
    Set set;
    bool jumps;
};

// Runs the cases: the current character in slot 5 at the origin, its target
// in slot 3, on spawn record 0 walking forwards. A jump skips the forward
// speed of 5.
void run_cases(const Case* cases, size_t n, const Set& check = nullptr) {
    game_test_fresh_heap();
    u8** savedPaths = cast_spawnPaths;
    u8* savedCounts = cast_spawnPathCounts;
    u8 savedRecords = character_spawnRecordCount;
    // These arrays live on the stack, so the globals that point at them must be restored before
    // the function returns.
    u8* paths[1] = {(u8*)route};
    // Counts the anchor and three points, which leaves the fifth route entry outside the path.
    u8 counts[1] = {4};
    cast_spawnPaths = paths;
    cast_spawnPathCounts = counts;
    // Only record 0 exists, so a case that sets spawnIndex to 1 has no path.
    character_spawnRecordCount = 1;
    for (size_t i = 0; i < n; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        BehaviourAsm s;
        // The condition comes first. Without a jump the step stops at the wait that follows; a
        // jump of 1 passes over that wait, sets the speed and stops at the second wait.
        s.ins(c.ins.opcode, c.ins.a, c.ins.b, c.ins.c, c.ins.d);
        s.ins(OP_WAIT, 1);
        s.ins(OP_FORWARD_SPEED, 5);
        s.ins(OP_WAIT, 1);
        // Clearing the whole table leaves classId 0 in the slots not filled below, which marks
        // them as free, and puts both characters at the origin on spawn record 0.
        memset(characters, 0, sizeof characters);
        memset(pad_players, 0, sizeof pad_players);
        game_multiplayer = 0;
        game_currentMap = 0;
        Character* t = &characters[3];
        t->classId = 15;
        Character* ch = &characters[5];
        ch->classId = 15;
        ch->targetSlot = 3;
        ch->pathDir = 1;
        ch->script = (u8*)s.bytes().data();
        character_current = ch;
        character_currentSlot = 5;
        character_frameFactor100 = 100;
        // Runs after the defaults so that a case can override them, for example by pointing
        // targetSlot at the character itself, and before the step that reads them.
        c.set(ch, t);
        script_step(ch);
        // Speed is 5 only if the script got past the first wait. Cases that set a speed of their
        // own use 12.7, so they cannot be mistaken for a jump.
        EXPECT_EQ(ch->speed == 5.0f, c.jumps);
        // Both ways end on a wait of 1, stored as 100, so this also shows that the step reached a
        // wait when the condition failed.
        EXPECT_EQ(ch->scriptWait, 100);
        if (check) check(ch, t);
    }
    // A failed EXPECT does not leave the function, so these lines are reached even when cases
    // fail.
    cast_spawnPaths = savedPaths;
    cast_spawnPathCounts = savedCounts;
    character_spawnRecordCount = savedRecords;
}

// The current character stays at the origin, so the coordinates are also the offset from it: (30,
// y, 40) is 50 away horizontally.
void at(Character* c, float x, float y, float z) {
    c->posX = x;
    c->posY = y;
    c->posZ = z;
}

}  // namespace

TEST(ScriptConditions, MapControllersAndCoordinates) {
    auto none = [](Character*, Character*) {};
    // The two bytes differ so that the order shows: b is the high byte and c the low one, and 2, 1
    // must not match.
    auto map = [](Character*, Character*) { game_currentMap = 0x0102; };
    // Op 4 takes the controller index in a and the button mask in b and c, high byte first. A mask
    // of 0x4010 is fully held, while 0x4030 also asks for 0x20 and fails because one held bit is
    // not enough.
    auto pad = [](Character*, Character*) { pad_players[2].buttons = 0x4010; };
    const Case cases[] = {
        {"3 map matches", {3, 1, 1, 2}, map, true},
        {"3 map bytes swapped", {3, 1, 2, 1}, map, false},
        {"4 every bit held", {4, 2, 0x40, 0x10, 1}, pad, true},
        {"4 one bit not held", {4, 2, 0x40, 0x30, 1}, pad, false},
        {"4 another controller", {4, 1, 0x40, 0x10, 1}, pad, false},
        // Past the four the buttons read as none (the program is built with
        // its indexes checked, so a read of pad_players[4] would stop it).
        {"4 the last controller", {4, 3, 0x40, 0x10, 1}, [](Character*, Character*) { pad_players[3].buttons = 0x4010; },
         true},
        {"4 controller just past the four", {4, 4, 0x40, 0x10, 1}, pad, false},
        {"4 controller past the four", {4, 200, 0x40, 0x10, 1}, pad, false},
        {"26 multiplayer", {26, 1}, [](Character*, Character*) { game_multiplayer = 1; }, true},
        {"26 player 1 owned", {26, 1}, [](Character*, Character*) { characters[0].ownerSlotPlus1 = 2; }, true},
        {"26 neither", {26, 1}, none, false},
        {"33 no cooldown", {33, 1, 0}, none, true},
        {"33 cooldown", {33, 1, 0}, [](Character* c, Character*) { c->hitCooldown = 3; }, false},
        // threshold 0xFF9C = -100
        {"55 own y below", {55, 1, 0xFF, 0x9C, 1}, [](Character* c, Character*) { c->posY = -150.0f; }, true},
        {"55 own y above", {55, 1, 0xFF, 0x9C, 1}, [](Character* c, Character*) { c->posY = -50.0f; }, false},
        {"55 own x truncates to -100", {55, 1, 0xFF, 0x9C, 3}, [](Character* c, Character*) { c->posX = -100.7f; },
         false},
        {"55 player 1's y", {55, 1, 0, 20, 0}, [](Character*, Character*) { characters[0].posY = 10.0f; }, true},
        {"55 player 1's y, own below", {55, 1, 0, 20, 0},
         [](Character* c, Character*) {
             // Player 1 at 30 is not below the limit of 20 but the character's own 10 is, so a
             // jump here would mean that the wrong character was read.
             characters[0].posY = 30.0f;
             c->posY = 10.0f;
         },
         false},
    };
    run_cases(cases, std::size(cases));
}

// Op 33 with b set clears the cooldown whether or not it jumped.
TEST(ScriptConditions, NoHitCooldownClearsWhenAsked) {
    const Case cases[] = {
        {"b 1", {33, 1, 1}, [](Character* c, Character*) { c->hitCooldown = 3; }, false},
    };
    // The cooldown of 3 still prevents the jump although it is 0 afterwards, so the condition is
    // judged before the clearing.
    run_cases(cases, std::size(cases), [](Character* c, Character*) { EXPECT_EQ(c->hitCooldown, 0); });
    const Case keep[] = {
        {"b 0", {33, 1, 0}, [](Character* c, Character*) { c->hitCooldown = 3; }, false},
    };
    run_cases(keep, std::size(keep), [](Character* c, Character*) { EXPECT_EQ(c->hitCooldown, 3); });
}

// Op 68 uses pathPoint plus d directly as an entry index, anchor included: point 1 with d 0 reads
// entry 1, tag 4, and a c of 1 reverses the test. Op 144 compares b with the point behind the
// walker, wrapping at both ends: walking backwards from point 2, the point behind is 0. Ops 161
// and 182 measure distance in units of 8, so a d of 7 means 56 and 6 means 48, on either side of
// the 50 to point 1.
TEST(ScriptConditions, SpawnPathTagsAndPoints) {
    // Captures by value because the returned setup runs after this call has ended. A direction of
    // 1 is forwards and 0xFF is backwards.
    auto point = [](u8 p, u8 dir) {
        return [p, dir](Character* c, Character*) {
            c->pathPoint = p;
            c->pathDir = dir;
        };
    };
    const Case cases[] = {
        {"68 tag equal", {68, 1, 4, 0, 0}, point(1, 1), true},
        {"68 tag equal, c 1", {68, 1, 4, 1, 0}, point(1, 1), false},
        {"68 entry offset, differs", {68, 1, 4, 0, 1}, point(1, 1), false},
        {"68 entry offset, differs, c 1", {68, 1, 4, 1, 1}, point(1, 1), true},
        {"68 entry 0 is the anchor", {68, 1, 9, 0, 0}, point(0, 1), true},
        {"68 entry past the path", {68, 1, 4, 0, 1}, point(3, 1), false},
        {"68 the owner's point", {68, 1, 7, 0, 0},
         [](Character* c, Character* t) {
             // Slot plus one, so 4 names slot 3, the target. Its point 2 reads tag 7, whereas the
             // character's own point 1 would read tag 4 and not match.
             c->ownerSlotPlus1 = 4;
             c->pathPoint = 1;
             t->pathPoint = 2;
         },
         true},
        {"144 forwards from 0 is the last", {144, 1, 255, 0}, point(0, 1), true},
        {"144 backwards from 2 wraps to 0", {144, 1, 0, 0}, point(2, 0xFF), true},
        {"144 backwards from 2, c 1", {144, 1, 0, 1}, point(2, 0xFF), false},
        {"144 1 > 0", {144, 1, 0, 2}, point(2, 1), true},
        {"144 1 < 0", {144, 1, 0, 3}, point(2, 1), false},
        {"144 1 < 2, other c", {144, 1, 2, 7}, point(2, 1), true},
        {"144 no path", {144, 1, 255, 0}, [](Character* c, Character*) { c->spawnIndex = 1; }, false},
        // point 1 lies 50 away
        {"161 nearer than 56", {161, 1, 1, 0, 7}, point(0, 1), true},
        {"161 not nearer than 48", {161, 1, 1, 0, 6}, point(0, 1), false},
        {"161 farther than 48", {161, 1, 1, 1, 6}, point(0, 1), true},
        {"161 point past the path", {161, 1, 3, 0, 255}, point(0, 1), false},
        {"182 the current point", {182, 1, 0, 0, 7}, point(1, 1), true},
        {"182 the current point, farther", {182, 1, 0, 1, 7}, point(1, 1), false},
    };
    run_cases(cases, std::size(cases));
}

// Ranges are again d times 8. Op 158 ignores height, since a target 500 up still counts, and
// leaves out the character itself, which would otherwise be at distance 0. In op 166, b picks
// nearer or farther and c picks horizontal, three-dimensional or height: 111.8 falls between 13 *
// 8 = 104 and 14 * 8 = 112, and a height of 100 between 96 and 104.
TEST(ScriptConditions, DistancesToOtherCharacters) {
    auto target = [](float x, float y, float z) { return [=](Character*, Character* t) { at(t, x, y, z); }; };
    const Case cases[] = {
        // the target 50 away horizontally, 100 above: 111.8 in three dimensions
        {"158 someone within 56", {158, 1, 0, 0, 7}, target(30, 500, 40), true},
        {"158 no one within 48", {158, 1, 0, 0, 6}, target(30, 0, 40), false},
        {"158 a free slot does not count", {158, 1, 0, 0, 7},
         [](Character*, Character* t) {
             at(t, 30, 0, 40);
             // The position is well within range, so only the free slot can stop the jump.
             t->classId = 0;
         },
         false},
        {"166 horizontal nearer", {166, 1, 0, 0, 7}, target(30, 100, 40), true},
        {"166 three-dimensional not nearer", {166, 1, 0, 1, 13}, target(30, 100, 40), false},
        {"166 three-dimensional nearer", {166, 1, 0, 1, 14}, target(30, 100, 40), true},
        {"166 height farther", {166, 1, 1, 2, 12}, target(30, 100, 40), true},
        {"166 height not farther", {166, 1, 1, 2, 13}, target(30, 100, 40), false},
        {"166 sight range 7", {166, 1, 0, 0, 255},
         [](Character* c, Character* t) {
             at(t, 30, 100, 40);
             // A d of 255 takes the range from sightRange, in the same units: 7 gives 56, which
             // covers the 50, and 6 gives 48, which does not. Read as a plain distance, 255 would
             // be 2040 and both cases would jump.
             c->sightRange = 7;
         },
         true},
        {"166 sight range 6", {166, 1, 0, 0, 255},
         [](Character* c, Character* t) {
             at(t, 30, 100, 40);
             c->sightRange = 6;
         },
         false},
        {"166 other sense", {166, 1, 2, 0, 7}, target(30, 100, 40), false},
        {"106 target near", {106, 1, 0, 1, 7}, target(30, 0, 40), true},
        {"106 target not near", {106, 1, 0, 1, 6}, target(30, 0, 40), false},
        {"106 player 1 near", {106, 1, 0, 0, 2}, [](Character*, Character*) { at(&characters[0], 0, 0, 10); },
         true},
        {"106 player 1 owned, class 1", {106, 1, 0, 0, 2},
         [](Character*, Character*) {
             // Player 1 is still at the origin, at distance 0, so it is the class and owner that
             // prevent the jump.
             characters[0].classId = 1;
             characters[0].ownerSlotPlus1 = 2;
         },
         false},
        {"106 the target is itself", {106, 1, 0, 1, 7}, [](Character* c, Character*) { c->targetSlot = 5; }, false},
    };
    run_cases(cases, std::size(cases));
}

// Op 130 finds a character by id: c = 0 jumps to b while it reacts, else
// sets its guard timer to b.
TEST(ScriptConditions, CharacterReactingById) {
    auto reacting = [](u8 timer) {
        return [timer](Character*, Character* t) {
            // Only the target gets id 40; the other slots keep 0, so searching for 41 finds
            // nobody.
            t->id = 40;
            t->reactionTimer = timer;
        };
    };
    const Case cases[] = {
        {"reacting", {130, 40, 1, 0}, reacting(2), true},
        {"not reacting", {130, 40, 1, 0}, reacting(0), false},
        {"no such id", {130, 41, 1, 0}, reacting(2), false},
    };
    run_cases(cases, std::size(cases));
    // Here b is the timer value and not a jump distance, and the script runs on to the first wait
    // even though the character is reacting.
    const Case guard[] = {{"guard timer set", {130, 40, 9, 1}, reacting(2), false}};
    run_cases(guard, std::size(guard), [](Character*, Character* t) { EXPECT_EQ(t->guardTimer, 9); });
}

// Multiplayer sides, the behaviour record's mark, the target's animation
// frame, the route, and the query opcodes.
TEST(ScriptConditions, BrainAnimationRouteAndQueries) {
    // Static storage lets the lambdas below use these records without capturing them. The reset in
    // run_cases does not touch them, so each case that reads a brain field sets it first.
    static CharacterBrain brain;
    static AnimationState state;
    memset(&brain, 0, sizeof brain);
    // The op 169 cases compare this frame with b: 5 is below 6 and above 4.
    state.frame[0] = 5.0f;
    // In op 185, b picks the comparison, c the value and d the number on the left side. A speed of
    // 12.7 is cut to 12, so it equals a d of 12 and 13 is greater. The two op 174 heading cases
    // expect the same 64 for opposite headings, so the side the player faces makes no difference.
    const Case cases[] = {
        {"97 forced in multiplayer", {97, 1, 1}, [](Character*, Character*) { game_multiplayer = 1; }, true},
        {"97 forced outside multiplayer", {97, 1, 1}, [](Character*, Character*) {}, false},
        {"97 a side", {97, 1, 0}, [](Character* c, Character*) { game_multiplayer = 1; c->brain = &brain; brain.sideNumber = 2; }, true},
        {"97 no side", {97, 1, 0}, [](Character* c, Character*) { game_multiplayer = 1; c->brain = &brain; brain.sideNumber = 0; }, false},
        {"114 equal", {114, 1, 3, 0}, [](Character* c, Character*) { c->brain = &brain; brain.markByte = 3; }, true},
        {"114 equal, sense 1", {114, 1, 3, 1}, [](Character* c, Character*) { c->brain = &brain; brain.markByte = 3; }, false},
        {"114 different, sense 1", {114, 1, 4, 1}, [](Character* c, Character*) { c->brain = &brain; brain.markByte = 3; }, true},
        {"169 frame below b", {169, 1, 6, 0}, [](Character*, Character* t) { t->anim = &state; }, true},
        {"169 frame not above b", {169, 1, 6, 1}, [](Character*, Character* t) { t->anim = &state; }, false},
        {"169 frame above b", {169, 1, 4, 1}, [](Character*, Character* t) { t->anim = &state; }, true},
        {"169 no animation", {169, 1, 6, 0}, [](Character*, Character*) {}, false},
        {"211 no route", {211, 1}, [](Character* c, Character*) { c->routeTarget = 255; }, true},
        {"211 at the destination", {211, 1}, [](Character* c, Character*) { c->routeTarget = 4; c->routeStart = 4; }, true},
        {"211 on the way", {211, 1}, [](Character* c, Character*) { c->routeTarget = 4; c->routeStart = 2; }, false},
        {"185 speed = d", {185, 1, 0, 0, 12}, [](Character* c, Character*) { c->speed = 12.7f; }, true},
        {"185 d > speed", {185, 1, 2, 0, 13}, [](Character* c, Character*) { c->speed = 12.7f; }, true},
        {"185 d < speed", {185, 1, 3, 0, 13}, [](Character* c, Character*) { c->speed = 12.7f; }, false},
        {"185 d >= variable B", {185, 1, 4, 2, 5}, [](Character* c, Character*) { c->scriptVar[1] = 5; }, true},
        {"185 d <= variable C", {185, 1, 5, 3, 5}, [](Character* c, Character*) { c->scriptVar[2] = 6; }, true},
        {"185 d != health", {185, 1, 1, 16, 5}, [](Character* c, Character*) { c->health = 5; }, false},
        {"185 the target's kind", {185, 1, 0, 15, 41}, [](Character*, Character* t) { t->kind = 41; }, true},
        {"185 the target's script", {185, 1, 0, 17, 9}, [](Character*, Character* t) { t->scriptId = 9; }, true},
        {"185 busy", {185, 1, 0, 18, 2}, [](Character* c, Character*) { c->busyState = 2; }, true},
        {"185 an unused value", {185, 1, 1, 19, 2}, [](Character*, Character*) {}, false},
        {"185 an unused comparison", {185, 1, 6, 0, 0}, [](Character*, Character*) {}, false},
        {"174 player 1 faces left of the line", {174, 1, 0, 6, 64},
         [](Character*, Character*) { characters[0].posZ = 100.0f; characters[0].heading = 0; }, true},
        {"174 player 1 faces right of the line", {174, 1, 0, 6, 64},
         [](Character*, Character*) { characters[0].posZ = 100.0f; characters[0].heading = (s16)0x8000; }, true},
        {"174 player 1's height", {174, 1, 0, 4, 30}, [](Character*, Character*) { characters[0].posY = 30.5f; }, true},
    };
    run_cases(cases, std::size(cases));
    // run_cases puts back only the spawn path globals, so the flag is returned to single player
    // here for later tests.
    game_multiplayer = 0;
}
