// The stand-ins of this program: the random wrappers draw from the scripted
// source. The level's collision map of the real ground searches is built
// from a few triangles.
#include "heavyfx_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/objects/burst_family.h"
#include "support/effect_harness.h"
#include "../../collision/collision_fixture.h"



// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void heavyfx_useWorld(bool surface, float surfaceHeight) {
    // A floor at y = 0, 16000 across round the origin, facing up; and a
    // plane above it at the surface's height.
    std::vector<SoupTri> soup = {{{{-8000, 0, -8000}, {-8000, 0, 8000}, {8000, 0, 8000}}},
                                 {{{-8000, 0, -8000}, {8000, 0, 8000}, {8000, 0, -8000}}}};
    if (surface) {
        const s16 y = (s16)surfaceHeight;
        soup.push_back({{{-8000, y, -8000}, {-8000, y, 8000}, {8000, y, 8000}}});
        soup.push_back({{{-8000, y, -8000}, {8000, y, 8000}, {8000, y, -8000}}});
    }
    collision_build_soup(soup);
}

