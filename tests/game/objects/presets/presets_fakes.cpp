// The stand-ins of this program: the random wrappers draw from the scripted
// source; the dynamic models (cartridge data) are not found; the spark fan logs its arguments.
#include "presets_fakes.h"

#include <cstring>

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
#include "support/effect_harness.h"

PresetFakes pfakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }


// Kept: a dynamic model's data loads from a mapped cartridge, which these
// tests do not have: the model is not found (a model effect lives without it).
s32 dynmodel_create(s32, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord, JointRecord**, s32*,
                    DynModelInstance** out) {
    *out = nullptr;
    if (displayLists != nullptr) *displayLists = nullptr;
    if (partCount != nullptr) *partCount = 0;
    if (modelData != nullptr) *modelData = nullptr;
    if (fifthWord != nullptr) *fifthWord = 0;
    return 1;
}
// Kept: each piece's model loads from a mapped cartridge (dynmodel_load),
// which these tests do not have.
void fx_spawnSparkFan(s32 count, s32 model, s32 byte, s32 life, float x, float y, float z, float speed,
                      float scaleMin, float scaleMax, float spread, float fall, s32 ownerTag, s32 list) {
    fx_log("sparkFan %d %d %d %d %g %g %g %g %g %g %g %g %d %d", (int)count, (int)model, (int)byte, (int)life, x, y,
           z, speed, scaleMin, scaleMax, spread, fall, (int)ownerTag, (int)list);
}
