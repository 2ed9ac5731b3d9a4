// The stand-ins of the flame tests: the random wrappers draw from the
// scripted source; the swarm's slot is logged. The level's collision map
// for the real ground and ray searches is built from a few triangles.
#include "flame_fakes.h"

#include <cmath>
#include <cstring>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/characters/character.h"
#include "game/particles/light_record.h"
#include "support/effect_harness.h"
#include "../../collision/collision_fixture.h"
#include "game/particles/charfire.h"
#include "game/particles/particle.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/swarm.h"


// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: the real routine loads the swarm's model from a mapped cartridge.
void swarm_ensureSlot(s32 n) { fx_log("swarm slot %d", (int)n); }
void flame_useWorld(bool wall, float wallX) {
    // A floor at -20, 16000 across round the origin, facing up.
    std::vector<SoupTri> soup = {{{{-8000, -20, -8000}, {-8000, -20, 8000}, {8000, -20, 8000}}},
                                 {{{-8000, -20, -8000}, {8000, -20, 8000}, {8000, -20, -8000}}}};
    if (wall) {
        // The wall across +x, facing the origin, 2000 high.
        const s16 x = (s16)wallX;
        soup.push_back({{{x, -1000, -8000}, {x, 1000, -8000}, {x, 1000, 8000}}});
        soup.push_back({{{x, -1000, -8000}, {x, 1000, 8000}, {x, -1000, 8000}}});
    }
    collision_build_soup(soup);
}
