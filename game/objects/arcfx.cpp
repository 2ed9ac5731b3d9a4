// Orbiting arcs: the generator task, the arc task, and the beam sprites'
// vertex builder and texture slide.
#include "game/objects/arcfx.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"


enum : s32 {
    ARC_TIMER_MIN = 100,
    ARC_TIMER_RANGE = 100,
    BEAM_SPRITE = 89,
    BEAM_RENDER_PRESET = 3,
    BEAM_COMBINE_PRESET = 90,
    BEAM_ENV_MODE = 6,
};

static const u32 BEAM_FLAGS = 0x26c0000;
static const float BEAM_ALPHA_RATE = 9.0f;

static const u8 arc_colours[3][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}};


void arc_start(const ArcAnchor* anchor, const FloatMatrix* path, s32 ownerTag, s32 list) {
    ArcData d;
    memset(&d, 0, sizeof d);
    d.anchor = anchor;
    d.angle = MATH_TWO_PI * math_randomUnit();
    d.rate = 0.3f + 0.4f * math_randomUnit();
    d.spacing = 1.0f / d.rate;
    d.angleStep = 0.3f + 0.13f * math_randomUnit();
    if (port_traced_random_next() & 1) d.angleStep = -d.angleStep;
    d.path = *path;
    memcpy(d.colour, arc_colours[math_randomBelow(3)], 3);
    const s32 timer = math_randomRange(ARC_TIMER_MIN, ARC_TIMER_RANGE);
    TimedTask* t = task_create(timer, -1, ARC_UPDATE, -1, TASK_FLAG_COUNTDOWN, 0, sizeof d, ownerTag, list);
    if (t != nullptr) memcpy(t->data, &d, sizeof d);
}

void arcgen_update(TimedTask* task) {
    ArcGenData* g = (ArcGenData*)task->data;
    if (g->flags != ARCGEN_ENABLED) return;
    g->countdown -= (s32)game_frameTicks;
    if (g->countdown >= 0) return;
    arc_start(g->anchor, &g->path, task->ownerTag, task->list);
    g->countdown = math_randomRange(g->baseDelay, g->delayRange);
}

// Fires an arc whether or not the generator is enabled.
void arcgen_onMessage(TimedTask* task, void* data, s32 number) {
    const ArcGenData* g = (const ArcGenData*)task->data;
    if (number != ARCGEN_MSG_FIRE || data == nullptr || *(const u8*)data != g->match) return;
    arc_start(g->anchor, &g->path, task->ownerTag, task->list);
}

// One beam from the anchor to the orbit point; `remaining` (above 0) is the
// time left in the arc's beam window, which sets the beam's alpha and life.
static void arc_layBeam(const TimedTask* task, const ArcData* d, float remaining) {
    const ArcAnchor* a = d->anchor;
    Vec3f far;
    mtx_transformPoint(&d->path, &far.x, &far.y, &far.z, math_sinf(d->angle) * (float)a->radius, (float)a->height,
                       math_cosf(d->angle) * (float)a->radius);

    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = BEAM_SPRITE;
    t.renderPreset = BEAM_RENDER_PRESET;
    t.combinePreset = BEAM_COMBINE_PRESET;
    t.life = ARC_BEAM_WINDOW;
    memcpy(t.colour, d->colour, 3);
    t.colour[3] = 255;
    t.halfWidth = 50.0f + 25.0f * math_randomUnit();
    t.halfHeight = 1.0f;
    t.position = {(float)a->x, (float)a->y, (float)a->z};
    t.rotation = far;  // the builder reads it as the beam's far end
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = BEAM_FLAGS;
    t.alpha = (u8)math_truncToInt(BEAM_ALPHA_RATE * remaining);
    t.brightness = 255;
    t.envMode = BEAM_ENV_MODE;
    t.viewMask[0] = 255;

    BeamExtra e;
    memset(&e, 0, sizeof e);
    e.sFar = e.baseFar = -512.0f + 1024.0f * math_randomUnit();
    e.sNear = e.baseNear = 3584.0f + 1024.0f * math_randomUnit();
    e.amplitudeFar = 768.0f + 768.0f * math_randomUnit();
    e.amplitudeNear = 768.0f + 768.0f * math_randomUnit();
    e.rateFar = (50.0f + 80.0f * math_randomUnit()) * 0.001f;
    e.rateNear = (50.0f + 80.0f * math_randomUnit()) * 0.001f;
    e.timer = remaining;
    e.alphaRate = BEAM_ALPHA_RATE;

    FxSprite* s = fxsprite_create(&t, nullptr, 0, ARC_BEAM_SECOND, 0, ARC_BEAM_BUILDER, 0, 0, 0, sizeof e,
                                  task->ownerTag, task->list);
    if (s != nullptr) memcpy(s->extra, &e, sizeof e);
}

// The beam clock is the arc's age; the beams due in one frame are spaced
// back from it by the beam spacing, so the window closes 22 units after the
// start whatever the rate.
void arc_update(TimedTask* task) {
    ArcData* d = (ArcData*)task->data;
    const float f = game_frameTime;
    d->accumulator += f * d->rate;
    d->clock += f;
    float beamClock = d->clock;
    while (d->accumulator > 1.0f) {
        const float remaining = (float)ARC_BEAM_WINDOW - beamClock;
        if (remaining > 0.0f) arc_layBeam(task, d, remaining);
        d->accumulator -= 1.0f;
        d->angle += d->angleStep;
        beamClock -= d->spacing;
    }
}

// A flat band from the anchor (P0) to the far end (P1), turned about its own
// line to face the view's player; seen exactly along its length it has no
// side and collapses to a line.
void* beam_buildVertices(FxSprite* s, s32 view) {
    EffectVertex* out = fxsprite_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const BeamExtra* e = (const BeamExtra*)s->extra;
    const Vec3f p0 = s->t.position, p1 = s->t.rotation;
    const float* eye = player_getPosition(view);
    Vec3f d, mid, side;
    vec_subtract(&p1, &p0, &d);
    mid = {p0.x + d.x * 0.5f - eye[0], p0.y + d.y * 0.5f - eye[1], p0.z + d.z * 0.5f - eye[2]};
    vec_cross(&d, &mid, &side);
    const float len = vec_length(&side);
    if (len == 0.0f)
        side = {0.0f, 0.0f, 0.0f};
    else
        vec_scale(&side, &side, s->t.halfWidth / len);
    const s16 sNear = (s16)math_truncToInt(e->sNear), sFar = (s16)math_truncToInt(e->sFar);
    fxsprite_corner(&out[0], p0.x - side.x, p0.y - side.y, p0.z - side.z);
    fxsprite_corner(&out[1], p1.x - side.x, p1.y - side.y, p1.z - side.z);
    fxsprite_corner(&out[2], p1.x + side.x, p1.y + side.y, p1.z + side.z);
    fxsprite_corner(&out[3], p0.x + side.x, p0.y + side.y, p0.z + side.z);
    out[0].s = out[3].s = sNear;
    out[1].s = out[2].s = sFar;
    return out;
}

s32 sinesprite_update(FxSprite* s) {
    BeamExtra* e = (BeamExtra*)s->extra;
    const float f = game_frameTime;
    e->phaseFar = math_wrapRadians(e->phaseFar + e->rateFar * f);
    e->phaseNear = math_wrapRadians(e->phaseNear + e->rateNear * f);
    e->sFar = e->baseFar + math_sinf(e->phaseFar) * e->amplitudeFar;
    e->sNear = e->baseNear + math_sinf(e->phaseNear) * e->amplitudeNear;
    e->timer -= f;
    // The last step's negative alpha is never drawn: the sprite ends with it.
    s->t.alpha = (u8)math_truncToInt(e->timer * e->alphaRate);
    return e->timer > 0.0f ? 1 : 0;
}
