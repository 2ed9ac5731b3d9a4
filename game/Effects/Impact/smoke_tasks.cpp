// The smoke a blast leaves behind: a timed task that, when it expires, finds
// the ground near its point, starts a particle source there and scatters
// white sprite puffs around it.
#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/Impact/blast.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/levels/area_spawner.h"
#include "game/objects/gunfire.h"
#include "game/objects/splat_events.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    SMOKE_SOURCE_LIFE_MIN = 120,
    SMOKE_SOURCE_LIFE_RANGE = 61,
    SMOKE_PUFFS = 3,             // scatter points around the smoke
    SPRITE_BURST_SCATTER_HOOK = 1,
    PUFF_LIFE_MIN = 150,
    PUFF_LIFE_RANGE = 150,
    PUFF_BUILDER = 10,
    PUFF_END_SHRINK = 15,
};
constexpr float SMOKE_REACH = 500.0f;  // the ground is looked for this far above and below
constexpr float SMOKE_PUFF_RADIUS = 60.0f;
constexpr float PUFF_SPREAD = 30.0f;   // the later bursts' distance from the point

// One burst of white puffs; each of the five sizes gets its own factor
// base + random x range.
void st_puffBurst(const Vec3f* at, float base, float range) {
    FlickerSpriteParams p;
    fxutil_flickerCommon(&p);
    p.position = *at;
    fxutil_flickerSizes(&p, 1.0f, 1.0f);
    p.widthA *= base + math_randomUnit() * range;
    p.heightA *= base + math_randomUnit() * range;
    p.widthB *= base + math_randomUnit() * range;
    p.heightB *= base + math_randomUnit() * range;
    p.heightC *= base + math_randomUnit() * range;
    p.colour[0] = p.colour[1] = p.colour[2] = 255;
    p.life = (s16)math_randomRange(PUFF_LIFE_MIN, PUFF_LIFE_RANGE);
    p.alpha = 255;
    p.endHandler = PUFF_END_SHRINK;
    p.shrink = 0.045f;
    p.growRate = 0.7f;
    burst_fxSpritesRandom(&p, PUFF_BUILDER, 0, 0, 255, 1);
}

}  // namespace

void fx_taskGroundSmoke(TimedTask* task) {
    Vec3f point;
    memcpy(&point, task->data, sizeof point);
    const Vec3f probe = {point.x, point.y + SMOKE_REACH, point.z};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    if (!collision_findGround(&probe, -1, &ground, point.y - SMOKE_REACH)) return;
    const Vec3f at = {point.x, ground.height, point.z};
    const s32 life = math_randomRange(SMOKE_SOURCE_LIFE_MIN, SMOKE_SOURCE_LIFE_RANGE);
    fxtask_particleSourceAt(&at, life, task->ownerTag, task->list);
    dbobj_scatterOnGround(&at, &ground, SMOKE_PUFFS, SPRITE_BURST_SCATTER_HOOK, ground.height + SMOKE_REACH,
                          SMOKE_PUFF_RADIUS, 0, 0);
}

void fx_taskSpriteBurst(const Vec3f* point, GroundHit*, s32, s32) {
    st_puffBurst(point, 1.0f, 0.5f);
    const s32 more = 1 + (s32)math_randomBelow(3);
    for (s32 i = 0; i < more; i++) {
        const u32 a = port_traced_random_next() & 0xFF;
        const Vec3f at = {point->x + math_sinByte(a) * PUFF_SPREAD, point->y, point->z + math_cosByte(a) * PUFF_SPREAD};
        st_puffBurst(&at, 0.75f, 0.5f);
    }
}
