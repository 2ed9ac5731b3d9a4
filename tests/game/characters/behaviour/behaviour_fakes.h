// The routines that the behaviour, bounds, fade and preset tests put in place
// of the game's (the motion helpers are built elsewhere; the script step and
// the animation start are observed), and a small fixture of characters, a kind
// and spawn routes in game RAM.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "port.h"

namespace behaviour_test {

// Calls the fakes record, as text.
extern std::vector<std::string> calls;
// script_find answers &scriptBytes[id]; the tests read a switch back from
// Character::script.
extern u8 scriptBytes[256];
// What the view test answers.
extern s32 sphereInView;

// The heading along which a character steps toward (x, z) from where it
// stands (a step along heading h is (cos h, -sin h)).
u16 headingOf(float x, float z);

// Resets the characters and builds the fixture's kind (kind 50) and routes.
struct Fixture {
    static const s32 kKind = 50;
    CharacterKindData kind = {};
    CharacterSpawnRecord records[4] = {};
    u8* routes[4] = {};
    u8 routeCounts[4] = {};
    s16 routeData[4][4 * 16] = {};

    void setUp();
    void tearDown();
    // Route `index` from its territory (x, z, radius in units of 8) and its
    // points (x, y, z each).
    void setRoute(s32 index, s16 x, s16 z, u16 radius, const std::vector<std::array<s16, 3>>& points);
    // A scripted character of the fixture's kind in `slot`, on route `route`.
    Character* walker(s32 slot, s32 route);
};

}  // namespace behaviour_test
