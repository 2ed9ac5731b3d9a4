// The stand-ins of this program: the random wrappers draw from the scripted
// source; and the cartridge of its dynamic models.
#include "presets_fakes.h"

#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/levels/dynmodel.h"
#include "game/levels/projectile.h"
#include "game/levels/prop_find.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_family.h"
#include "game/objects/quad.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "support/cartridge.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

PresetFakes pfakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }


void presets_onCart(std::function<void()> body) {
    static u8* image = cart_assets_image("presets", {{2, 9, PRESETS_CART_MODEL, cart_empty_model()}});
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, body);
}
