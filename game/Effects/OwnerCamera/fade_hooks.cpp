// Object-sprite hooks 10 and 11, the parameter ribbons' fade step 2 and quad
// update handler 4: small rows that their owners call once a frame with
// their own records. All sums are taken in the widths of the fields.
#include "game/Effects/OwnerCamera/fade_hooks.h"

#include <cstring>

#include "game/Effects/Ribbon/ribbon.h"
#include "game/flow/frame_state.h"
#include "game/objects/quad.h"

namespace {

enum : s32 {
    FALL_SPEED_MAX = 5120,     // 20 units a frame in 1/256 units
    FALL_STEP_AT_MAX = 20,
    HALF_HEIGHT_MAX = 25,
    GROWN_FADE_STEP = 70,      // taken from the alpha each frame once grown
    LIFE_FADE_TICKS = 32,      // the last ticks over which the alpha falls to 0
    LIFE_FADE_SCALE = 8,       // alpha per tick of life left
};

}  // namespace

void objsprite_hookFallStretch(ObjectHeader* inst) {
    FallStretchSprite* s = (FallStretchSprite*)inst;
    const s16 t = (s16)game_frameTicks;
    const s16 speed = (s16)(s->fallSpeed + (s16)(s->fallAccel * t));
    if (speed <= FALL_SPEED_MAX) {
        s->fallSpeed = speed;
        s->position[1] = (s16)(s->position[1] - (speed >> 8));
    } else {
        s->fallSpeed = FALL_SPEED_MAX;
        s->position[1] = (s16)(s->position[1] - FALL_STEP_AT_MAX);
    }
    const s16 stretched = (s16)(s->halfHeight + t);
    s->halfHeight = stretched < HALF_HEIGHT_MAX ? stretched : (s16)HALF_HEIGHT_MAX;
}

void objsprite_hookGrowThenFade(ObjectHeader* inst) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    u32 param;
    memcpy(&param, (const u8*)inst + GROW_FADE_PARAM_OFFSET, sizeof param);
    const s16 rate = (s16)(param & 0xFFFF), limit = (s16)(param >> 16);
    s16 scale = (s16)(s->width + (s16)(rate * (s16)game_frameTicks));
    // Grown: held at the limit, and the sprite's update fades it out.
    if (scale > limit) {
        scale = limit;
        s->fade = GROWN_FADE_STEP;
    }
    s->width = s->height = scale;
}

s32 psys_paramHookLifeFade(ParticleSystem* system) {
    const s32 alpha = LIFE_FADE_SCALE * system->t.timer;
    ribbon_params(system)->alpha = (u8)(alpha < 255 ? alpha : 255);
    return 1;
}

s32 quad_hookLifeFade(Quad* q) {
    if (q->t.life < LIFE_FADE_TICKS) q->t.alpha = (u8)(LIFE_FADE_SCALE * q->t.life);
    return 1;
}
