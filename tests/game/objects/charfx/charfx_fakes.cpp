// The stand-ins of this program: the random wrappers draw from the scripted
// source and the world ray meets what the test sets; and the cartridge of
// its particle models.
#include "charfx_fakes.h"

#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/sound/sound_effects.h"
#include "port_heap_hooks.h"
#include "support/cartridge.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

CharFxFakes cfakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void charfx_onCart(std::function<void()> body) {
    static u8* image = cart_models_image("charfx", partmodel_assetIndex, PARTMODEL_MODELS);
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}

// Kept: these tests load no level collision map; the ray meets prop 3 when the test says so.
s32 port_traced_cast_ray(float, float, float, float, float, float, CollisionTri*, s16* vertices, float*, float*,
                         float*, float* distance, s32* prop, u32* surface, float) {
    if (!cfakes.rayHits) return 0;
    if (vertices != nullptr)
        for (s32 i = 0; i < 9; i++) vertices[i] = (s16)cfakes.triangle[i];
    if (distance != nullptr) *distance = 100.0f;
    if (prop != nullptr) *prop = 3;
    if (surface != nullptr) *surface = 0;
    return 1;
}
