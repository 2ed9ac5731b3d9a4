// The stand-ins of this program: the random wrappers draw from the scripted
// source and the ground is flat; and the cartridges of the flyers' models.
#include "overlays_fakes.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/collision/collision_floor.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/frontend/sprite.h"
#include "game/objects/swarm.h"
#include "support/cartridge.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

OverlayFakes ofakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void overlays_onCart(bool smallWings, std::function<void()> body) {
    static u8* images[2] = {nullptr, nullptr};
    u8*& image = images[smallWings ? 1 : 0];
    if (image == nullptr) {
        std::vector<CartAssetAt> models;
        for (u32 n = 0; n < SWARM_SLOTS; n++) {
            if (smallWings && n == 6) continue;
            models.push_back({2, 9, SWARM_ASSET_BASE + n, cart_effect_model(smallWings && n == 7 ? 160 : 512)});
        }
        image = cart_assets_image(smallWings ? "overlays_small" : "overlays", models);
    }
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}

// Kept: no level collision map is loaded; the ground is flat at ofakes.ground.
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri* out) {
    if (out != nullptr) *out = CollisionTri{};
    return ofakes.ground;
}


// Kept: no level collision map is loaded; the floor is at ofakes.ground.
s32 collision_findFloorFullRange(CollisionTri*, s16*, float* heightOut, float*, u32*, s32*, s32, Character*, float,
                                 float, float, float) {
    if (heightOut != nullptr) *heightOut = (float)ofakes.ground;
    return 1;
}
