// The flash of a surface impact and the drops of the drop emitters: rotating
// sprites whose own hooks size, move and end them.
#include "game/Effects/Impact/rotating_sprites.h"

#include <cstring>

#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "port_calltrace.h"

enum : s32 {
    FLASH_FLAGS = 0x2A00,     // anchored at its base, primitive alpha, own render mode
    FLASH_GROW_TICKS = 8,
    FLASH_FADE_STEP = 17,
    FLASH_LAST_TICK = 608,
    FLASH_GREY = 180,
    PUFF_GREY = 255,
    PUFF_ALPHA = 128,
    PUFF_FULL_WIDTH = 32,     // the drop grows to this half width, then falls
    PUFF_MAX_SPEED = 20,
    PUFF_DROP_BELOW = 200,
    PUFF_REARM_MIN = 100,
    PUFF_REARM_MASK = 127,
    ROTATING_OWNER = 255,
};

static const s16 flashSizes[3][2] = {{128, 96}, {256, 256}, {384, 384}};

// The drop emitter's data, as the level set-up writes it.
struct DropEmitterData {
    s16 x, y, z, endY;
    u8 flag;
    u8 pad;
};
static_assert(sizeof(DropEmitterData) == 10);

static void rs_setAlpha(RotatingSpriteRecord* r, u8 alpha) {
    r->alpha = alpha;
    for (s32 v = 0; v < 8; v++) r->vertices[v][15] = alpha;
}

// The record's vertex colours (when the rotating sprites' texture records
// are loaded), then the sprite.
static ObjectHeader* rs_create(RotatingSpriteRecord* r, u8 grey, u8 alpha) {
    if (objsprite_rotatingInfos != nullptr) objsprite_setVertices(&r->header, grey, grey, grey, alpha);
    rs_setAlpha(r, alpha);
    return objsprite_createRotating((const u8*)r + sizeof(ObjectHeader), ROTATING_OWNER, 0);
}

ObjectHeader* impact_spawnFlashSprite(s32 mode, s32 sprite, float x, float y, float z) {
    if (mode < 0 || mode > 2) return nullptr;
    RotatingSpriteRecord r;
    memset(&r, 0, sizeof r);
    r.baseWidth = flashSizes[mode][0];
    r.baseHeight = flashSizes[mode][1];
    r.position[0] = (s16)(s32)x;
    r.position[1] = (s16)(s32)y;
    r.position[2] = (s16)(s32)z;
    r.width = r.height = 1;
    r.flags = FLASH_FLAGS;
    r.sprite = (u8)sprite;
    r.update = IMPACT_FLASH_HOOK;
    return rs_create(&r, FLASH_GREY, 255);
}

void impactflash_update(ObjectHeader* inst) {
    RotatingSpriteRecord* r = (RotatingSpriteRecord*)inst;
    const s32 t = r->age;
    r->width = (s16)((r->baseWidth * 14) / 256);
    if (t <= FLASH_GROW_TICKS) {
        r->height = (s16)((10 * t * r->baseHeight) / 256);
    } else {
        r->height = (s16)((90 - (90 * t - 810) / 600) * r->baseHeight / 256);
        const s32 alpha = (s32)r->alpha - FLASH_FADE_STEP * (s32)game_frameTicks;
        if (alpha <= 0 || t > FLASH_LAST_TICK) {
            r->frame = 0xFFFF;  // the sprite ends
            return;
        }
        rs_setAlpha(r, (u8)alpha);
    }
    r->age = (s16)(t + (s32)game_frameTicks);
}

void fx_taskRotatingPuff(TimedTask* task) {
    DropEmitterData* d = (DropEmitterData*)task->data;
    if (d->endY == PUFF_END_MARKER) d->endY = (s16)(d->y - PUFF_DROP_BELOW);
    RotatingSpriteRecord r;
    memset(&r, 0, sizeof r);
    r.position[0] = d->x;
    r.position[1] = d->y;
    r.position[2] = d->z;
    r.floor = d->endY;
    r.dropFlag = d->flag;
    r.update = PUFF_RISE_HOOK;
    rs_create(&r, PUFF_GREY, PUFF_ALPHA);
    task->timer = (s16)(PUFF_REARM_MIN + (s32)(port_traced_random_next() & PUFF_REARM_MASK));
}

// The drop grows with its age to its full size, then falls ever faster (by
// one a frame up to 20) and ends below its floor. The coloured quad that a
// flagged drop leaves has no template the port holds, so none is made.
void fx_puffRise(ObjectHeader* inst) {
    RotatingSpriteRecord* r = (RotatingSpriteRecord*)inst;
    r->age = (s16)(r->age + (s32)game_frameTicks);
    if (r->width < PUFF_FULL_WIDTH) {
        r->width = (s16)(8 * (r->age / 4));
        r->height = (s16)(2 * (r->age / 4));
        return;
    }
    if (r->fallSpeed < PUFF_MAX_SPEED) r->fallSpeed++;
    r->position[1] = (s16)(r->position[1] - r->fallSpeed * (s32)game_frameTicks / 2);
    if (r->position[1] < r->floor) r->frame = 0xFFFF;  // the sprite ends
}
