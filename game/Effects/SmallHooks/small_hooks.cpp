// Small rows of other kinds' handler tables: the sway of a model particle, the idle update of an effect sprite and
// the upright quad that an effect sprite draws on the model particle carrying it.

#include "game/Effects/SmallHooks/small_hooks.h"

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"

namespace {

const float SWAY_RATE_A = 0.065f, SWAY_RATE_B = 0.0484f;    // radians a frame
const float SWAY_SWING_X = 3.086f, SWAY_SWING_Z = 5.914f;   // degrees

}  // namespace

s32 partmodel_hookSineSway(ModelParticle* p) {
    float phase[2];
    memcpy(phase, p->extra + 8, sizeof phase);
    phase[0] = math_wrapRadians(phase[0] + SWAY_RATE_A * game_frameTime);
    phase[1] = math_wrapRadians(phase[1] + SWAY_RATE_B * game_frameTime);
    memcpy(p->extra + 8, phase, sizeof phase);
    p->t.rotation[0] = SWAY_SWING_X * math_sine(phase[0]);
    p->t.rotation[2] = SWAY_SWING_Z * math_sine(phase[1]);
    return 1;
}

s32 fxsprite_hookKeep(FxSprite*) { return 1; }

void* fxsprite_quadOnModelParticle(FxSprite* s, s32 view) {
    EffectVertex* out = fxsprite_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const ModelParticle* carrier;
    memcpy(&carrier, s->extra + SMALLHOOK_CARRIER_WORD * 4, sizeof carrier);
    if (carrier == nullptr) return nullptr;
    const ModelParticleTemplate& c = carrier->t;
    FloatMatrix m;
    mtx_fromRotScaleTrans(&m, c.width, c.height, c.rotation[0], c.rotation[1], c.rotation[2], c.position[0],
                          c.position[1], c.position[2]);
    Vec3f q;
    const Vec3f& offset = s->t.position;
    mtx_transformPoint(&m, &q.x, &q.y, &q.z, offset.x, offset.y, offset.z);
    const float w = s->t.halfWidth, h = s->t.halfHeight;
    const float sn = object_viewSine[view], k = object_viewCosine[view];
    fxsprite_corner(&out[0], q.x + w * k, q.y, q.z - w * sn);
    fxsprite_corner(&out[1], q.x - w * k, q.y, q.z + w * sn);
    fxsprite_corner(&out[2], q.x - w * k, q.y + h, q.z + w * sn);
    fxsprite_corner(&out[3], q.x + w * k, q.y + h, q.z - w * sn);
    return out;
}
