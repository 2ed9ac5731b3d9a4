// The fixture of the behaviour, bounds, fade and preset tests: characters, a
// kind with a behaviour block whose script list the tests read back, spawn
// routes in game RAM and one view for the sphere tests.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/characters/character.h"
#include "game/characters/animation.h"
#include "game/characters/character_kind.h"
#include "game/core/view.h"
#include "game/player/script.h"
#include "port.h"

namespace behaviour_test {

// The kind's script `id` (1 to 31) starts at &scriptBytes[id]; the tests read
// a switch back from Character::script.
extern u8 scriptBytes[256];
// View 0: at the origin, looking along -z (identity camera matrix), 90
// degrees wide and high, near distance 10.
extern View views[1];

// The heading along which a character steps toward (x, z) from where it
// stands (a step along heading h is (cos h, -sin h)).
u16 headingOf(float x, float z);

// Resets the characters and builds the fixture's kind (kind 50) and routes.
struct Fixture {
    static const s32 kKind = 50;
    CharacterKindData kind = {};
    struct Behaviour {
        CharacterBehaviourHeader header;
        AnimationEntry animTable[4];  // 0 to 2: the cartridge's animation, then the end
        ScriptListEntry scripts[32];  // ids 1 to 31, then the end
    } behaviour = {};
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
    // Runs `body` with the builder cartridge as the ROM (the game's heap made
    // fresh), so that animations load: animate() gives a character an
    // animation state and the builder character's animation for the kind's
    // animations 0 to 2.
    void onCart(std::function<void()> body);
    AnimationState* animate(Character* ch);
    AnimationState animStates[4] = {};
};

}  // namespace behaviour_test
