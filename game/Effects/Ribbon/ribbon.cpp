// Parameter ribbons: creation, the motion handler with its growth, drift,
// landing and shrink steps, the fade steps, and the camera-facing band draw.
#include "game/Effects/Ribbon/ribbon.h"

#include <cstdint>
#include <cmath>
#include <cstring>

#include "game/Effects/Drip/drip.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/OwnerCamera/fade_hooks.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/particle_presets.h"
#include "game/player/player_camera.h"
#include "port_ram.h"

// Builds ribbon particle systems, moves their points and draws them as a camera-facing band. A
// creator stores speeds, colours, render state and small step numbers in the parameter block
// behind the system, and the move handler looks its work up from those numbers. Motion steps hand
// over by rewriting motionStep: growing leads to drifting, with or without a landing test, and a
// landing hook may switch to shrinking. Points live in a ring whose tail is the oldest and whose
// headSlot is the next free slot, so the newest sits just before headSlot. A step result of 0 ends
// the ribbon, after its end hook has run.
enum : u32 {
    RIBBON_OTHER_HIGH = 0x82C00,  // perspective correction, bilinear filter, filtered conversion
    RIBBON_S_PLUS = 0x43C0,
    RIBBON_S_MINUS = 0x4000,
    RIBBON_T_BIAS = 0x4000,
};

// Indexed by the texture byte of the parameter block. Row 10 is the one ribbon_spawnFromAngles
// pairs with a downward t.
const u16 ribbon_textureIds[RIBBON_TEXTURES] = {7170, 1955, 1025, 4189, 3648, 390,  7263, 3387,
                                                2826, 4056, 2983, 4142, 1194, 1027, 1340, 3636};

// Filled by position, so the values depend on the field order of RibbonRenderBlock: render preset
// 3, combine preset 16, primMode 0 and envMode 9.
const RibbonRenderBlock ribbon_sparkRenderBlock = {0, 0x1, 0x160600, 3, 16, {0, 0, 0}, 0x80, 0x20, 0, 9, {0, 0}};

// Entry e of the shared hook list: end hook e, ground hook e - 1, alternative
// ground hook e - 9. The splash hooks of the other effect files fill their
// own entries (6: the pipe explosion's jet).
GAME_DATA2 RibbonHookFn ribbon_hooks[RIBBON_HOOKS] = {
    /* 0, 1 */ nullptr, nullptr,
    /* 2 */ ribbon_startShrink,
    /* 3 */ drip_groundSplash,
    /* 4 */ drip_markA,
    /* 5 */ drip_markB,
    /* 6 */ pipeexplode_jetSplash,
    /* 7 */ fx_systemSpawnSprite,
    /* 8 */ particle_systemLandMark,
    /* 9 */ nullptr,
    /* 10 */ drip_propSplash,
    /* 11 */ nullptr,
    /* 12 */ ribbon_hookNothing,
    /* 13 */ particle_systemLandSplash,
};

// One flag for both kinds of step and for all ribbons: after the first report, later ones stay
// silent, which keeps a bad step from logging every frame.
GAME_BSS2 static u8 ribbon_stepReported;

static void ribbon_reportStep(const char* what, s32 index) {
    if (!ribbon_stepReported) port_log("ribbon %s %d has no routine: skipped\n", what, (int)index);
    ribbon_stepReported = 1;
}

ParticleSystem* psys_createWithParams(ParticleSystemTemplate* t, const void* params, s32 extraBytes, s32 motionStep,
                                      s32 fadeStep, s32 endHook, s32 groundHook, s32 altGroundHook, s32 spareByte,
                                      s32 lightSets, u32 lightWord, const RibbonRenderBlock* renderBlock,
                                      const void* placement, s32 ownerTag, s32 list) {
    // Written into the caller's template, so a template reused afterwards keeps class 1.
    t->psClass = RIBBON_CLASS;
    ParticleSystem* s = psys_create(t, RIBBON_PARAMS_SIZE + extraBytes, RIBBON_ELEMENT_SIZE, RIBBON_HANDLERS, 0,
                                    RIBBON_HANDLERS, lightSets, lightWord, placement, ownerTag, list);
    if (s == nullptr) return nullptr;
    RibbonParams* p = ribbon_params(s);
    // Copies only the 32 bytes before motionStep. The step and hook numbers and the render block
    // come from the arguments, so whatever params holds in those fields is ignored.
    memcpy(p, params, offsetof(RibbonParams, motionStep));
    p->motionStep = (u8)motionStep;
    p->fadeStep = (u8)fadeStep;
    p->endHook = (u8)endHook;
    p->groundHook = (u8)groundHook;
    p->altGroundHook = (u8)altGroundHook;
    p->spare = (u8)spareByte;
    p->pad38[0] = p->pad38[1] = 0;
    p->render = *renderBlock;
    return s;
}

ParticleSystem* ribbon_spawnFromAngles(s32 textureIndex, s32 lengthLess3, s32 yaw, s32 pitch, float x, float y,
                                       float z, float speed, float halfWidth, float gravity, s32 life, s32 ownerTag) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {x, y, z};
    t.timer = (s16)life;
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    // Growth stops at capacity - 1 points, so a lengthLess3 of 5 gives capacity 8 and a ribbon of
    // 7 points. The byte wraps for a lengthLess3 above 252.
    t.capacity = (u8)(lengthLess3 + 3);
    RibbonParams p;
    memset(&p, 0, sizeof p);
    // Byte angles, 256 to the turn. Yaw 0 points along +z, and a positive pitch points down
    // because startSpeed takes the negated sine: pitch 64 sends the points straight down at full
    // speed.
    float cp = math_cosByte((u32)pitch & 0xFF), sp = math_sinByte((u32)pitch & 0xFF);
    p.halfWidth = halfWidth;
    p.xSpeed = math_sinByte((u32)yaw & 0xFF) * cp * speed;
    p.zSpeed = math_cosByte((u32)yaw & 0xFF) * cp * speed;
    p.startSpeed = -sp * speed;
    p.gravity = gravity;
    // Neither value has a RIBBON_GROUND_TEST bit, so these ribbons go from growing to plain drift
    // and do not land. 0x28 adds RIBBON_T_DOWNWARD.
    p.flags = textureIndex == 10 ? 0x28 : 0x08;
    p.texture = (u8)textureIndex;
    p.brightness = 255;
    p.alpha = 255;
    // Starts in motion step 1 with no fade step and no hooks. Growing and drifting both return 1,
    // so the ending is left to the timer set above.
    return psys_createWithParams(&t, &p, 0, 1, 0, 0, 0, 0, 0, 0, 0, &ribbon_sparkRenderBlock, nullptr, ownerTag, 1);
}

static void ribbon_movePoint(RibbonElement* e, const RibbonParams* p, float dt) {
    // The speed changes before the height, so a new point already feels gravity in its first move.
    e->speed -= dt * p->gravity;
    e->x += dt * p->xSpeed;
    e->y += dt * e->speed;
    e->z += dt * p->zSpeed;
}

static void ribbon_moveAll(ParticleSystem* s, bool newestFirst) {
    const RibbonParams* p = ribbon_params(s);
    float dt = game_frameTime;
    // Each point moves on its own data alone, so the walking direction does not alter the result.
    s32 slot = newestFirst ? psys_ringPrevious(s, s->headSlot) : s->tail;
    for (s32 i = 0; i < s->count; i++) {
        ribbon_movePoint(ribbon_element(s, slot), p, dt);
        if (newestFirst)
            slot = psys_ringPrevious(s, slot);
        else
            slot = math_ringNext(slot, s->t.capacity);
    }
}

// t from the oldest point (0, step, 2 step, ...; downward from 0x1000 with
// the flag).
static void ribbon_setT(ParticleSystem* s, s32 step) {
    // With step 1024 and five points, t runs 0 to 4096 from the oldest, or 4096 down to 0 with the
    // flag.
    bool down = (ribbon_params(s)->flags & RIBBON_T_DOWNWARD) != 0;
    s32 slot = s->tail;
    for (s32 i = 0; i < s->count; i++) {
        ribbon_element(s, slot)->t = (s16)(down ? RIBBON_T_SPAN - i * step : i * step);
        slot = math_ringNext(slot, s->t.capacity);
    }
}

s32 ribbon_grow(ParticleSystem* s) {
    RibbonParams* p = ribbon_params(s);
    // Existing points move before the new one is placed, so the new point is still exactly at the
    // origin this frame and the strip stays joined to it.
    ribbon_moveAll(s, false);
    // One slot of the ring stays free. ribbon_draw counts on this limit, as its vertex block has
    // room for capacity - 1 pairs.
    if (s->count >= s->t.capacity - 1) {
        p->motionStep = (p->flags & RIBBON_GROUND_TEST) ? 3 : 2;
        return 1;
    }
    // Uses the count before the push, which is the number of gaps afterwards: with 4 points the
    // step is 1024, and the five points then span the full 0x1000. The first point has no gap,
    // hence the test for 0.
    s32 step = s->count == 0 ? 0 : RIBBON_T_SPAN / s->count;
    RibbonElement* e = ribbon_element(s, s->headSlot);
    e->x = s->t.origin.x, e->y = s->t.origin.y, e->z = s->t.origin.z;
    e->speed = p->startSpeed;
    e->t = 0;
    psys_ringPush(s);
    ribbon_setT(s, step);
    return 1;
}

s32 ribbon_drift(ParticleSystem* s) {
    ribbon_moveAll(s, true);
    return 1;
}

s32 ribbon_driftAndLand(ParticleSystem* s) {
    RibbonParams* p = ribbon_params(s);
    if (s->count == 0) return 1;
    // The pointer stays good across the move because points are updated in place. It then holds
    // the new position, while ox, oy and oz keep the old one for the hook.
    RibbonElement* oldest = ribbon_element(s, s->tail);
    float ox = oldest->x, oy = oldest->y, oz = oldest->z;
    ribbon_moveAll(s, true);
    // Only the oldest point is tested, and only while it falls; a rising or level point cannot
    // land.
    if (!(oldest->y < oy)) return 1;
    GroundHit* ground = (GroundHit*)s->anchor;
    // The search starts at the old height over the new x and z and is given the new height as its
    // limit, so ground crossed within this frame is found even on a fast fall.
    Vec3f from = {oldest->x, oy, oldest->z};
    if (!collision_findGround(&from, 0, ground, oldest->y)) return 1;
    // The two hook numbers have different bases in the shared list: groundHook 1 is entry 2,
    // ribbon_startShrink, and altGroundHook 1 is entry 10. A number of 0 leads to the empty
    // entries 1 or 9, so the ribbon falls on through the ground.
    s32 entry = ground->source == GROUND_SOURCE_PROPS_B ? p->altGroundHook + 9 : p->groundHook + 1;
    if (entry >= RIBBON_HOOKS || ribbon_hooks[entry] == nullptr) return 1;
    return ribbon_hooks[entry](s, ground, ox, oy, oz, ground->height) != 0 ? 1 : 0;
}

s32 ribbon_shrink(ParticleSystem* s) {
    // Two points are the least that make a band, so the ribbon ends here. The test also keeps the
    // count at 2 or more for the division below.
    if (s->count <= 2) return 0;
    s->count = (s8)(s->count - 1);
    // Stepping the head back drops the newest point. The others are not moved in this step, so the
    // band stands still and shortens towards its oldest point, the one that landed.
    s->headSlot = (s8)psys_ringPrevious(s, s->headSlot);
    ribbon_setT(s, RIBBON_T_SPAN / s->count);
    return 1;
}

s32 ribbon_startShrink(ParticleSystem* s, const GroundHit*, float, float, float, float) {
    // ribbon_move has already chosen this frame's step, so shrinking begins on the next frame.
    // Returning 1 keeps the ribbon alive until then.
    ribbon_params(s)->motionStep = 4;
    return 1;
}

// The table positions are fixed by code elsewhere: ribbon_grow writes 2 or 3 into motionStep and
// ribbon_startShrink writes 4.
typedef s32 (*RibbonStepFn)(ParticleSystem* s);
// Step 5 is the character-attached growth of the hanging-ribbon effects.
GAME_DATA2 static RibbonStepFn ribbon_motionSteps[RIBBON_MOTION_STEPS] = {
    nullptr, ribbon_grow, ribbon_drift, ribbon_driftAndLand, ribbon_shrink, drip_growAttached,
};

// Fade steps kept as routines (step 2 is the effect files' life fade, 8 the
// burst systems' fade, 10 the landing splash); their result ends the ribbon
// when 0.
GAME_DATA2 static RibbonStepFn ribbon_fadeRoutines[RIBBON_FADE_STEPS] = {
    nullptr, nullptr, /* 2 */ psys_paramHookLifeFade, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 8 */ fx_systemFadeAlpha, nullptr, /* 10 */ drip_splashBelow,
};

// Steps 1 and 3 to 6 ignore the alpha passed in and give 255 until the last ticks: step 1 gives
// 248 at timer 31. Steps 7 to 9, 11 and 12 take the smaller of ramp and current alpha, so a dim
// ribbon does not brighten: at timer 10 step 7 turns 255 into 160 but leaves 100 alone.
s32 ribbon_fadeAlpha(s32 step, s32 timer, s32 alpha) {
    switch (step) {
    case 1: case 4: case 5: case 6: return timer < 32 ? (timer * 8) & 0xFF : 255;
    case 3: return timer < 8 ? (timer * 32) & 0xFF : 255;
    case 7: case 9: case 12: return timer < 16 && timer * 16 < alpha ? timer * 16 : alpha;
    case 8: return timer < 32 && timer * 8 < alpha ? timer * 8 : alpha;
    case 11: return timer * 8 < alpha ? (timer * 8) & 0xFF : alpha;
    default: return alpha;  // 2 (psys_paramHookLifeFade) and 10 (the landing splash) set it themselves
    }
}

s32 ribbon_move(ParticleSystem* s, s32) {
    RibbonParams* p = ribbon_params(s);
    s32 result = 1;
    if (p->motionStep != 0) {
        RibbonStepFn step = p->motionStep < RIBBON_MOTION_STEPS ? ribbon_motionSteps[p->motionStep] : nullptr;
        if (step == nullptr)
            ribbon_reportStep("motion step", p->motionStep);
        else
            result = step(s);
    }
    // A ribbon ended by its motion step skips both fades. The routine runs after the alpha is
    // stored, so it can override that value, and its 0 also ends the ribbon.
    if (result != 0 && p->fadeStep != 0) {
        if (p->fadeStep >= RIBBON_FADE_STEPS) ribbon_reportStep("fade step", p->fadeStep);
        p->alpha = (u8)ribbon_fadeAlpha(p->fadeStep, s->t.timer, p->alpha);
        if (p->fadeStep < RIBBON_FADE_STEPS && ribbon_fadeRoutines[p->fadeStep] != nullptr)
            result = ribbon_fadeRoutines[p->fadeStep](s);
    }
    if (result != 0 && (p->flags & RIBBON_FADE_BY_TIMER) && s->t.timer < p->fadeStart) {
        // Can only lower the alpha left by the fade step. With fadeStart 16 and fadeRate 16, timer
        // 15 gives 240 and timer 10 gives 160.
        s32 a = s->t.timer * (s32)p->fadeRate;
        if (a < p->alpha) p->alpha = (u8)a;
    }
    // endHook is the list entry itself, without the offsets of the ground hooks. The hook gets a
    // null ground and zero positions, and its result is ignored.
    if (result == 0 && p->endHook != 0 && p->endHook < RIBBON_HOOKS && ribbon_hooks[p->endHook] != nullptr)
        ribbon_hooks[p->endHook](s, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
    if (s->count > 0) {
        const RibbonElement* o = ribbon_element(s, s->tail);
        s->lightPosition = {o->x, o->y, o->z};
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return result;
}

static Vec3f ribbon_side(const RibbonElement* from, const RibbonElement* to, const RibbonElement* at,
                         const float* camera, float halfWidth) {
    // The cross product of the strip's direction and the line from the camera is at right angles
    // to both, which turns the band's width to face the viewer.
    Vec3f d = {to->x - from->x, to->y - from->y, to->z - from->z};
    Vec3f c = {at->x - camera[0], at->y - camera[1], at->z - camera[2]};
    Vec3f n = {d.y * c.z - d.z * c.y, d.z * c.x - d.x * c.z, d.x * c.y - d.y * c.x};
    float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    // Happens when two points coincide or the strip runs straight along the line of sight. The
    // band then has no width at this point, and the division by zero is avoided.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    float k = halfWidth / len;
    return {n.x * k, n.y * k, n.z * k};
}

DisplayListCommand* ribbon_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const s32 capacity = s->t.capacity;
    // Sized for the fullest ribbon, not the current count: capacity 8 takes 7 pairs, 224 bytes.
    // Without a block nothing is drawn this frame.
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, (capacity - 1) * RIBBON_VERTEX_PAIR, nullptr);
    if (block == nullptr) return gfx;
    const RibbonParams* p = ribbon_params(s);
    const RibbonRenderBlock* r = &p->render;
    const float* camera = player_getPosition(view);
    u8 sync = 1;
    s16 cr, cg, cb, ca;
    gfx = dl_setGeometryMode(gfx, r->geometrySet, r->geometryClear);
    dl_envColourForMode(&cr, &cg, &cb, &ca, 0, 0, 0, 0, 0, 0, 0, p->alpha, p->brightness, r->envMode);
    gfx = dl_setEnvColour(gfx, cr, cg, cb, ca, &sync);
    dl_primColourForMode(&cr, &cg, &cb, &ca, 0, 0, 0, p->brightness, 0, 0, 0, p->alpha, p->alpha, r->primMode);
    gfx = dl_setPrimColour(gfx, 0, 0, cr, cg, cb, ca, &sync);
    gfx = dl_setCombinePreset(gfx, r->combinePreset, &sync);
    gfx = dl_setOtherMode(gfx, r->bitsA | r->bitsB | r->bitsC | RIBBON_OTHER_HIGH,
                          renderPreset_mode((s32)r->renderPreset), &sync);
    // Vertex pairs from the newest point to the oldest.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    const RibbonElement* newer = nullptr;
    s32 pairs = 0;
    for (s32 i = 0; i < s->count && pairs < capacity - 1; i++) {
        const RibbonElement* e = ribbon_element(s, slot);
        s32 olderSlot = psys_ringPrevious(s, slot);
        // The newest point has no newer neighbour, so it takes its direction from the next older
        // one. Both calls pass the older point first; swapping one would flip the side vector and
        // twist the band.
        Vec3f side = newer == nullptr ? ribbon_side(ribbon_element(s, olderSlot), e, e, camera, p->halfWidth)
                                      : ribbon_side(e, newer, e, camera, p->halfWidth);
        EffectVertex* v = (EffectVertex*)(block + pairs * RIBBON_VERTEX_PAIR);
        for (s32 k = 0; k < 2; k++) {
            float sign = k == 0 ? 1.0f : -1.0f;
            v[k].x = (s16)math_truncToInt(e->x + sign * side.x);
            v[k].y = (s16)math_truncToInt(e->y + sign * side.y);
            v[k].z = (s16)math_truncToInt(e->z + sign * side.z);
            v[k].flag = 0;
            v[k].s = (s16)(k == 0 ? RIBBON_S_PLUS : RIBBON_S_MINUS);
            v[k].t = (s16)(e->t + RIBBON_T_BIAS);
            // White and opaque vertices leave the colour and fade to the environment and primitive
            // colours set above.
            v[k].r = v[k].g = v[k].b = 255;
            v[k].a = 255;
        }
        // A quad joins this pair to the one before it in the block, so the first pair emits
        // nothing and 7 points give 6 quads.
        if (pairs > 0) {
            gfx = dl_emitStripQuad(gfx, block + (pairs - 1) * RIBBON_VERTEX_PAIR);
        }
        pairs++;
        newer = e;
        slot = olderSlot;
    }
    return gfx;
}
