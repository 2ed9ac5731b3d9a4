// The stand-ins of this program: the random wrappers draw from the scripted
// source; the level's floor and the cartridge of its particle models.
#include "tasks_fakes.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Ambient/ambient.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/objects/spritespray.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/sound/sound_effects.h"
#include "port_heap_hooks.h"
#include "support/cartridge.h"
#include "support/effect_harness.h"
#include "support/game_run.h"
#include "../../collision/collision_fixture.h"


// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void tasks_useGround(bool floor) {
    // Two triangles 16000 across round the origin at y = 0, facing up; or none.
    std::vector<SoupTri> soup;
    if (floor)
        soup = {{{{-8000, 0, -8000}, {-8000, 0, 8000}, {8000, 0, 8000}}},
                {{{-8000, 0, -8000}, {8000, 0, 8000}, {8000, 0, -8000}}}};
    collision_build_soup(soup);
}
void tasks_onCart(std::function<void()> body) {
    static u8* image = cart_models_image("tasks", partmodel_assetIndex, PARTMODEL_MODELS);
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}
