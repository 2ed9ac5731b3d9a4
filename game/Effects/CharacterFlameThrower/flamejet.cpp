// The flame jet: a long ballistic jet from a character's joint whose every
// number comes from the caller's parameter record. Each frame it emits along
// the nozzle, is measured from the nozzle and cut at its length or at the
// first wall, fades toward the tip, scrolls its texture, throws impact
// puffs near the tip and burns what lies along it.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/characters/hit.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_ray.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/objects/frame_blocks.h"
#include "game/particles/light_record.h"
#include "game/particles/pad.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"
#include "port_ram.h"

// These values go straight into templates and handler calls. JET_TIMER must fit in 16 bits,
// because the light's byte block below stores it as two bytes.
enum : s32 {
    JET_TIMER = 300,
    JET_TEMPLATE_FLAGS = 0x12,  // extra handler on, the ribbon at the nozzle
    JET_GEOMETRY_SET = 0x200005,
    JET_GEOMETRY_CLEAR = 0x1f0600,
    JET_COMBINE = 76,
    JET_OTHER_HIGH = 0x82ca0,
    JET_RENDER_MODE = 0x504350,
    JET_RAY_LIFT = 48,
    JET_TICKS_PER_USE = 60,
    JET_DELAYED_EXTRA = 8,
    JET_CULL_DISTANCE = 20000,
    JET_OWNER_NONE = 255,
};

// The scroll starts at the lower end of the range that jet_wrap keeps, so the first value is
// already a wrapped one.
#define JET_SCROLL_START -16384.0f
#define JET_PUFF_WIDTH 24.222889f
#define JET_PUFF_STRETCH 3.4404585f

// The stride must equal the element size given to psys_create. A different size here would read
// across neighbouring elements.
static FlameJetElement* jet_element(ParticleSystem* s, s32 slot) {
    return (FlameJetElement*)psys_element(s, slot, sizeof(FlameJetElement));
}
// headSlot is the slot the next element will be written to, so the newest live element sits one
// step behind it. With an empty ring the result is not a live element, so callers check count
// first or loop by it.
static s32 jet_newestSlot(const ParticleSystem* s) { return psys_ringPrevious(s, s->headSlot); }

static Vec3f vsub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vec3f vadd(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vec3f vscale(const Vec3f& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
static float vlen(const Vec3f& a) { return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z); }
static Vec3f vfrom(const float* p) { return {p[0], p[1], p[2]}; }

// ---- Hook tables.

typedef void (*JetHookFn)(ParticleSystem* s);
static s32 jet_startSound(ParticleSystem* s) { return flamethrower_startSound(s); }
// The parameter record picks a hook by its position in these tables. Reordering entries or
// inserting one in the middle changes what existing records select; new hooks belong at the end.
static const JetHookFn kJetCreate[] = {flamejet_openZone};
static const JetHookFn kJetDamage[] = {flamejet_burnClose, flamejet_burnMedium, flamejet_burnDense};
static const JetHookFn kJetKill[] = {flamejet_closeZone};
static s32 (*const kJetSoundStart[])(ParticleSystem*) = {jet_startSound};
static const JetHookFn kJetSoundUpdate[] = {flamejet_updateSound};
static const JetHookFn kJetSoundStop[] = {flamejet_stopSound};
static s32 (*const kJetKeepGoing[])(ParticleSystem*) = {flamejet_whileAnimating};

// An index outside the table gives a null hook, and that is how a record says "none": the delayed
// preset uses -1 for its create and kill hooks. Callers test the result before calling it.
template <typename Fn, s32 N>
static Fn jet_hook(const Fn (&table)[N], s32 index) {
    return (index >= 0 && index < N) ? table[index] : nullptr;
}

// ---- Creation and stopping.

ParticleSystem* flamethrower_createJet(s32 extraBytes, const FlameJetParams* p, s32 ownerTag, s32 list) {
    Character* ch = p->owner;
    if (ch == nullptr || ch->joints == nullptr) return nullptr;
    const void* m = (const FloatMatrix*)ch->joints + p->joint;
    Vec3f ls = vfrom(p->nozzleStart), le = vfrom(p->nozzleEnd), ws, we;
    mtx_localToWorld(&ls, &ws, m);
    mtx_localToWorld(&le, &we, m);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = ws;
    t.timer = JET_TIMER;
    t.flags = JET_TEMPLATE_FLAGS;
    t.psClass = FLAMEJET_CLASS;
    t.extraIndex = FLAMEJET_EXTRA;
    t.capacity = (u8)p->capacity;

    FlameJetState st;
    // Clearing first matters: the emission, smoke, spark and impact accumulators, the carried
    // time, the rumble timer and the light pointer get no value below and must start at zero.
    memset(&st, 0, sizeof st);
    // The head and the three blocks, field by field as the record has them.
    st.owner = ch;
    st.ownerId = p->ownerId;
    st.joint = p->joint;
    memcpy(st.nozzleStart, p->nozzleStart, sizeof st.nozzleStart);
    memcpy(st.nozzleEnd, p->nozzleEnd, sizeof st.nozzleEnd);
    st.gravity = p->gravity;
    st.emissionRate = p->emissionRate;
    st.maxLength = p->maxLength;
    st.baseSize = p->baseSize;
    st.sizeGrowth = p->sizeGrowth;
    st.hookCreate = p->hookCreate, st.hookDamage = p->hookDamage, st.hookKill = p->hookKill;
    st.hookSoundStart = p->hookSoundStart, st.hookSoundUpdate = p->hookSoundUpdate, st.hookSoundStop = p->hookSoundStop;
    st.maxAlpha = p->maxAlpha;
    st.fadeStart = p->fadeStart;
    st.scrollSpeed = p->scrollSpeed;
    st.scrollRepeat = p->scrollRepeat;
    st.hookKeepGoing = p->hookKeepGoing;
    st.impact = p->impact;
    st.smoke = p->smoke;
    st.spark = p->spark;
    // The previous nozzle is seeded with the present one, in world space. The first emission
    // interpolates from these points, so leaving them zero would streak the jet from the world
    // origin.
    st.prevStart = ws;
    st.prevEnd = we;
    st.scroll = JET_SCROLL_START;
    st.maxAlphaF = (float)p->maxAlpha;
    // Three bits keep their places from the record, while the hidden-owner bit is translated to a
    // different state bit. FLAMEJET_LIGHT is not kept, as it is read from the record just once,
    // further down.
    st.flags = (u8)((p->flags & (FLAMEJET_REPORT_EVENT | FLAMEJET_CUT | FLAMEJET_RUMBLES)) |
                    ((p->flags & FLAMEJET_HIDDEN_OWNER_UNDRAWN) ? FLAMEJET_UNDRAWN_WHEN_HIDDEN : 0));

    ParticleSystem* s = psys_create(&t, (s32)sizeof(FlameJetState) + extraBytes, sizeof(FlameJetElement),
                                    FLAMEJET_HANDLERS, FLAMEJET_HANDLERS, FLAMEJET_HANDLERS, 0, 0, nullptr, ownerTag,
                                    list);
    if (s == nullptr) return nullptr;
    // The state must be in place before any hook runs, because the hooks take owner, handle and
    // settings from s->extra and not from the record.
    memcpy(s->extra, &st, sizeof st);
    FlameJetState* ps = flamejet_state(s);
    auto start = jet_hook(kJetSoundStart, ps->hookSoundStart);
    ps->soundHandle = start != nullptr ? (u16)start(s) : 0;
    JetHookFn create = jet_hook(kJetCreate, ps->hookCreate);
    if (create != nullptr) create(s);
    if (p->flags & FLAMEJET_LIGHT) {
        // The timer is split low byte first: 300 is 0x012C, giving 44 and 1. The field is then
        // assigned directly as well, so its value does not depend on the byte order.
        const u8 params[6] = {2, 2, (u8)(JET_TIMER & 0xFF), (u8)(JET_TIMER >> 8), FLAMEJET_LIGHT_CLASS, 0};
        LightEffectParams lp;
        memcpy(&lp, params, sizeof lp);
        lp.timer = JET_TIMER;
        const s32 at[3] = {(s32)ws.x, (s32)ws.y, (s32)ws.z};
        // The light carries a pointer back to its jet behind eight floats. jet_forgetLight reads
        // the same layout from the light's data, so the two structs have to change together.
        struct {
            float values[8];
            ParticleSystem* jet;
        } data = {{35.0f, 5.0f, 110.0f, 1.0f, 0.0f, 7.0f, 0.2489f, 127.0f}, s};
        LightEffect* light = light_create((const u8*)&lp, at, p->light[0], p->light[1], p->light[2], p->light[3], 255,
                                          0, sizeof data, ownerTag, list);
        if (light != nullptr) memcpy(lightEffect_data(light), &data, sizeof data);
        // Jet and light now refer to each other, or the jet holds null if the light failed.
        // Whichever ends first must break the link: jet_end does it from the jet's side and
        // jet_forgetLight from the light's.
        ps->light = light;
    }
    return s;
}

// Sends a message that flamejet_onMessage decodes: the character pointer in the first bytes, the
// id at byte 4. A jet answers if either one matches, so both are filled in.
void flamethrower_stopJet(Character* ch) {
    if (ch == nullptr) return;
    u8 data[8] = {};
    memcpy(data, &ch, sizeof ch);
    data[4] = ch->id;
    psys_sendMessage(data, FLAMEJET_MSG_STOP);
}

// ---- Emission.

static bool jet_ownerHidden(const Character* ch) { return (ch->hiddenInViews & 0xF) == 0xF; }

enum : s32 {
    JET_SMOKE_TEMPLATE_FLAGS = 0x15,
    JET_SMOKE_LOOK = 2664,
    JET_SMOKE_MOTION = 1,  // the ribbon grows from the nozzle, then drifts
};
// The smoke's mode words 0, 0x200005, 0x1f0600, 3, 34, 128, 32, 0x700 (the
// last: primitive colour mode 0, environment colour mode 7).
static const RibbonRenderBlock jet_smokeRenderBlock = {0,   0x200005, 0x1f0600, 3, 34, {0, 0, 0},
                                                       128, 32,       0,        7, {0, 0}};

// Throws one smoke ribbon from the nozzle toward the smoke point. The direction is not normalised,
// so a smoke point farther from the nozzle gives faster smoke. The random sideways offset is added
// before the speed factor, so it scales along with the throw. If no perpendicular basis can be
// built for the direction, nothing is spawned.
static void jet_spawnSmoke(ParticleSystem* s, const Vec3f& nozzle, const Vec3f& point) {
    FlameJetState* st = flamejet_state(s);
    const FlameJetSmokeBlock& b = st->smoke;
    Vec3f d = vsub(point, nozzle), e1, e2;
    if (!vec_perpendicularBasis(&d, &e1, &e2)) return;
    float ox, oz;
    math_polarXZByte((s32)(port_traced_random_next() & 0xFF), &ox, &oz, math_randomUnit() * b.cone);
    Vec3f off = vadd(vscale(e1, ox), vscale(e2, oz));
    Vec3f v = vscale(vadd(d, off), b.speedBase + math_randomUnit() * b.speedRandom);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = nozzle;
    t.timer = (s16)(b.timerBase + math_randomUpTo(b.timerRange));
    t.flags = JET_SMOKE_TEMPLATE_FLAGS;
    t.extraIndex = -1;
    t.capacity = (u8)(b.capacityBase + math_randomUpTo((s32)b.capacityRange));
    // A parameter ribbon: p its half width, q its gravity; the half-word 2664
    // holds the flags 0x68 (fade by the timer, t downward) in its low byte and
    // texture 10 above; the block's colour word is the fade start (low half)
    // and fade rate (high half).
    RibbonParams params;
    memset(&params, 0, sizeof params);
    params.halfWidth = b.pBase + math_randomUnit() * b.pRandom;
    params.xSpeed = v.x, params.startSpeed = v.y, params.zSpeed = v.z;
    params.gravity = b.qBase + math_randomUnit() * b.qRandom;
    const float floor = -10000.0f;
    memcpy(params.unread20, &floor, sizeof floor);
    params.flags = JET_SMOKE_LOOK & 0xFF;
    params.texture = JET_SMOKE_LOOK >> 8;
    params.brightness = 255;
    params.alpha = (u8)(b.a + math_randomUnit() * b.b);
    // One word carries two settings: 0x000b0016, for example, splits into a fade start of 22 and a
    // fade rate of 11.
    params.fadeStart = (s16)(b.colour & 0xFFFF);
    params.fadeRate = (u16)(b.colour >> 16);
    psys_createWithParams(&t, &params, 0, JET_SMOKE_MOTION, 0, 0, 0, 0, 0, 0, 0, &jet_smokeRenderBlock, nullptr,
                          s->head.ownerTag, s->head.list);
}

// A spark: a sprite particle (type 1) thrown from the nozzle in the cone
// toward the spark point.
static void jet_spawnSpark(ParticleSystem* s, const Vec3f& nozzle, const Vec3f& point) {
    enum : s32 { SPARK_PARTICLE_TYPE = 1, SPARK_SPRITE = 40 };
    FlameJetState* st = flamejet_state(s);
    const FlameJetSparkBlock& b = st->spark;
    Vec3f d = vsub(point, nozzle), e1, e2;
    if (!vec_perpendicularBasis(&d, &e1, &e2)) return;
    float ox, oz;
    math_polarXZByte((s32)(port_traced_random_next() & 0xFF), &ox, &oz, math_randomUnit() * b.cone);
    Vec3f off = vadd(vscale(e1, ox), vscale(e2, oz));
    Vec3f v = vscale(vadd(d, off), b.speedBase + math_randomUnit() * b.speedRandom);
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0x1f0600;
    t.renderPreset = 0x2203;
    t.life = (s16)(b.lifeBase + math_randomUpTo(b.lifeRange));
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = (u8)(b.alphaBase + math_randomUpTo(b.alphaRange));
    t.brightness = 255;
    t.sprite = SPARK_SPRITE;
    t.fadeStart = (s16)b.fadeStart;
    t.fadeRate = (s16)b.fadeStep;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = b.sizeBase + math_randomUnit() * b.sizeRandom;
    t.position = nozzle;
    t.velocity = v;
    t.gravity = b.liftBase + math_randomUnit() * b.liftRandom;
    t.flags = 0xc207;
    t.primMode = 6;
    t.envMode = 8;
    t.behaviourHook = t.deathHook = -1;
    t.preDrawHook = -1;
    t.handlerClass = 0;
    // Seen in every view and at any distance, as the other sprite particles.
    t.viewMask = 0xFF;
    t.maxScreenSize = 10000.0f;
    particle_spawnFromTemplate(&t, SPARK_PARTICLE_TYPE, nullptr, 0, s->head.ownerTag, s->head.list);
}

// Turns rates per time unit into whole spawns. The rate is rolled anew on each call and the
// fraction left over stays in the accumulator, so a low rate still spawns now and then and a long
// frame can spawn several. The test is "greater than", so exactly 1.0 waits for the next call.
static void jet_sideSpawns(ParticleSystem* s, const Vec3f& nozzle, const Vec3f& smokePoint, const Vec3f& sparkPoint) {
    FlameJetState* st = flamejet_state(s);
    st->smokeAccumulator += (st->smoke.rateBase + math_randomUnit() * st->smoke.rateRandom) * game_frameTime;
    while (st->smokeAccumulator > 1.0f) {
        st->smokeAccumulator -= 1.0f;
        jet_spawnSmoke(s, nozzle, smokePoint);
    }
    st->sparkAccumulator += (st->spark.rateBase + math_randomUnit() * st->spark.rateRandom) * game_frameTime;
    while (st->sparkAccumulator > 1.0f) {
        st->sparkAccumulator -= 1.0f;
        jet_spawnSpark(s, nozzle, sparkPoint);
    }
}

// Adds the elements due this frame and refreshes the nozzle. Returns 0 when the owner is missing,
// has a zero classId, or carries another id. The id test catches a character record that has since
// been given to someone else while the pointer still looks valid.
s32 flamejet_emit(ParticleSystem* s, s32) {
    FlameJetState* st = flamejet_state(s);
    Character* ch = st->owner;
    if (ch == nullptr || ch->classId == 0 || ch->id != st->ownerId) return 0;
    // flamejet_move clears this bit, so it has to be worked out again here. It stops the side
    // spawns below and can stop the impact puffs in flamejet_measure.
    if (jet_ownerHidden(ch))
        st->flags |= FLAMEJET_OWNER_HIDDEN;
    else
        st->flags &= (u8)~FLAMEJET_OWNER_HIDDEN;
    Vec3f start, end, smokePoint, sparkPoint;
    const bool joints = ch->joints != nullptr;
    if (joints) {
        const void* m = (const FloatMatrix*)ch->joints + st->joint;
        Vec3f a = vfrom(st->nozzleStart), b = vfrom(st->nozzleEnd), c = vfrom(st->smoke.point),
              d = vfrom(st->spark.point);
        mtx_localToWorld(&a, &start, m);
        mtx_localToWorld(&b, &end, m);
        mtx_localToWorld(&c, &smokePoint, m);
        mtx_localToWorld(&d, &sparkPoint, m);
        st->flags &= (u8)~FLAMEJET_FALLBACK_NOZZLE;
    } else {
        // Without joint matrices the nozzle is placed 33 units above the owner's position and
        // pointed along the aim direction. The short end offset is not only a direction: the
        // start-to-end vector becomes the elements' velocity. The smoke and spark points are
        // filled in but go unused, since side spawns need joints.
        start = {ch->posX, ch->posY + 33.0f, ch->posZ};
        Vec3f aimPoint, dir;
        character_aimDirection(ch, &aimPoint, &dir);
        end = vadd(start, vscale(dir, 0.032f));
        smokePoint = sparkPoint = end;
        st->flags |= FLAMEJET_FALLBACK_NOZZLE;
    }
    s->t.origin = start;
    // Fractions of an element carry over between frames. At a rate of 0.697 and a frame time of 1
    // the sum goes 0.697, then 1.394, which emits one element and leaves 0.394.
    st->accumulator += game_frameTime * st->emissionRate;
    if (st->accumulator > 1.0f) {
        // Spreads the emissions evenly over the time and nozzle travel since the last one, so a
        // moving nozzle leaves no clumps. t is the age of the element being made, and the oldest
        // comes first. With an accumulator of 2.5 and a time of 1, two elements get ages 1.0 and
        // 0.6 at 0 and 0.4 of the nozzle's path. What remains is an age of 0.2 at 0.8 of the path,
        // and that is stored for next time.
        float t = game_frameTime + st->carriedTime;
        const float t0 = t, a0 = st->accumulator, inv = 1.0f / a0;
        Vec3f is = st->prevStart, ie = st->prevEnd;
        const Vec3f ds = vscale(vsub(start, is), inv), de = vscale(vsub(end, ie), inv);
        const float g = st->gravity;
        while (st->accumulator > 1.0f) {
            FlameJetElement* e = jet_element(s, s->headSlot);
            // The nozzle vector is the launch velocity per time unit, so a longer nozzle means a
            // faster jet. Position, fall, speed and size are all advanced by the age t, as if the
            // element had left the nozzle that long ago.
            Vec3f v = vsub(ie, is);
            e->position = vadd(is, vscale(v, t));
            e->position.y += 0.5f * g * t * t;
            e->velocity = v;
            e->velocity.y += g * t;
            e->size = st->baseSize + st->sizeGrowth * t;
            e->segment = 0.0f;
            e->alpha = st->maxAlpha;
            e->texCoord = st->scroll;
            // The push comes after the fields are filled, because it moves headSlot on and makes
            // the element part of the ring.
            psys_ringPush(s);
            t -= t0 / a0;
            st->accumulator -= 1.0f;
            is = vadd(is, ds);
            ie = vadd(ie, de);
        }
        // These are stored only when something was emitted. On other frames the old nozzle stays,
        // so the next emission covers the whole path since then.
        st->prevStart = is;
        st->prevEnd = ie;
        st->carriedTime = t;
    }
    if (joints && !(st->flags & FLAMEJET_OWNER_HIDDEN)) jet_sideSpawns(s, start, smokePoint, sparkPoint);
    st->ticks = (u8)(st->ticks + game_frameTicks);
    // Going past the limit resets to zero and drops the excess: 59 plus 3 ticks gives 0, not 2.
    if (st->ticks > JET_TICKS_PER_USE) st->ticks = 0;
    if ((st->flags & FLAMEJET_RUMBLES) && ch->player != nullptr) {
        // The timer starts at zero, so the first rumble comes as soon as a tick has passed. After
        // that the gap is 120 ticks plus a random part.
        st->rumbleTimer = (s16)(st->rumbleTimer - (s32)game_frameTicks);
        if (st->rumbleTimer < 0) {
            RumbleParams r = {};
            r.flags = 1;
            r.timer = (s16)(20 + math_randomUpTo(20));
            r.level = (u8)(2 + math_randomUpTo(6));
            // One bit per player, with the number held to 0..3: player number 2 gives mask 4.
            r.playerMask = (u8)(1u << (ch->playerNumber & 3));
            r.hook = -1;
            pad_startRumble(&r, 0, JET_OWNER_NONE, 0);
            st->rumbleTimer = (s16)(120 + math_randomUpTo(20));
        }
    }
    return 1;
}

// ---- Motion.

s32 flamejet_move(ParticleSystem* s, s32) {
    FlameJetState* st = flamejet_state(s);
    st->flags &= (u8)~FLAMEJET_OWNER_HIDDEN;
    auto keep = jet_hook(kJetKeepGoing, st->hookKeepGoing);
    if (keep != nullptr && keep(s) == 0) return 0;
    const float ft = game_frameTime, g = st->gravity;
    // The walk runs from newest to oldest and is bounded by count, not by the tail slot, so an
    // empty ring does nothing.
    s32 slot = jet_newestSlot(s);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        FlameJetElement* e = jet_element(s, slot);
        e->velocity.y += g * ft;
        e->position = vadd(e->position, vscale(e->velocity, ft));
        e->position.y += 0.5f * g * ft * ft;
        e->size += st->sizeGrowth * ft;
    }
    if (s->count > 0) {
        // The tail is the oldest element and so the far tip of the jet. The light was created at
        // the nozzle and follows the tip from here on, with its coordinates cut to 16-bit whole
        // numbers.
        const Vec3f& p = jet_element(s, s->tail)->position;
        if (st->light != nullptr && st->light->light != nullptr) {
            Light* l = st->light->light;
            l->x = (s16)math_truncToInt(p.x), l->y = (s16)math_truncToInt(p.y), l->z = (s16)math_truncToInt(p.z);
        }
        s->lightPosition = p;
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    JetHookFn update = jet_hook(kJetSoundUpdate, st->hookSoundUpdate);
    if (update != nullptr) update(s);
    st->flags &= (u8)~FLAMEJET_FALLBACK_NOZZLE;
    return 1;
}

// ---- Measure: cut, fade, scroll, puffs, damage.

static float jet_wrap(float v) {
    // Into -16384 .. 16383.
    float r = fmodf(v + 16384.0f, 32768.0f);
    if (r < 0.0f) r += 32768.0f;
    return r - 16384.0f;
}

// The jet's first point: the nozzle while the ribbon starts there, else the
// newest element.
static Vec3f jet_firstPoint(ParticleSystem* s) {
    if (s->t.flags & FLAME_AT_NOZZLE) return s->t.origin;
    // This path reads a live element, so the ring must not be empty.
    return jet_element(s, jet_newestSlot(s))->position;
}

// Spawns puffs at a set fraction of the jet's measured length. It relies on the segment lengths
// and the tail that flamejet_measure has just written, and it reads the second-oldest element too,
// so the caller must make sure there are enough elements.
static void jet_impactPuffs(ParticleSystem* s) {
    FlameJetState* st = flamejet_state(s);
    const FlameJetImpactBlock& b = st->impact;
    const FlameJetElement* oldest = jet_element(s, s->tail);
    const FlameJetElement* second = jet_element(s, math_ringNext(s->tail, s->t.capacity));
    // The rate is multiplied by the tip's size, so a wider jet throws more puffs.
    st->impactAccumulator += (b.rateBase + math_randomUnit() * b.rateRandom) * oldest->size * game_frameTime;
    while (st->impactAccumulator > 1.0f) {
        st->impactAccumulator -= 1.0f;
        // The point at the position fraction of the measured length.
        float want = b.position * st->length, walked = 0.0f;
        Vec3f newerPoint = jet_firstPoint(s);
        float newerSize = st->baseSize;
        // These stand if rounding keeps the walk from reaching the wanted distance: the puff then
        // starts at the tip with no direction.
        Vec3f P = oldest->position, seg = {0.0f, 0.0f, 0.0f};
        float size = oldest->size;
        s32 slot = jet_newestSlot(s);
        for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
            const FlameJetElement* e = jet_element(s, slot);
            // When the ribbon starts at the newest element, that element is the first point and
            // not the end of a segment. Its own size replaces the nozzle's base size.
            if ((s->t.flags & FLAME_AT_NOZZLE) == 0 && i == 0) {
                newerPoint = e->position, newerSize = e->size;
                continue;
            }
            float l = e->segment;
            // With three segments of 100 and a fraction of 0.75, the wanted distance is 225. Two
            // segments are walked, so f is 0.25 of the third. The test for a positive length
            // protects the divisions by l.
            if (walked + l >= want && l > 0.0f) {
                float f = (want - walked) / l;
                seg = vsub(e->position, newerPoint);
                P = vadd(newerPoint, vscale(seg, f));
                size = newerSize + (e->size - newerSize) * f;
                seg = vscale(seg, 1.0f / l);
                break;
            }
            walked += l;
            newerPoint = e->position, newerSize = e->size;
        }
        Vec3f off;
        s32 yaw = (s32)(port_traced_random_next() & 0xFF), pitch = -63 + math_randomUpTo(127);
        math_directionFromByteAngles(yaw, pitch, &off, size);
        FxSpriteTemplate t;
        memset(&t, 0, sizeof t);
        t.spriteId = (u8)(19 + (port_traced_random_next() & 1));
        t.life = (s16)(b.lifeBase + math_randomUpTo(b.lifeRange));
        t.halfWidth = (b.widthBase + math_randomUnit() * b.widthRandom) * JET_PUFF_WIDTH;
        t.halfHeight = (b.stretchBase + math_randomUnit() * b.stretchRandom) * JET_PUFF_STRETCH;
        t.alpha = (u8)(b.alphaBase + math_randomUpTo(b.alphaRange));
        t.position = vadd(P, off);
        // The rotation field holds the puff's second end point, not an angle. It starts one unit
        // from the position along the jet, and jetpuff_move then moves the two ends separately.
        t.rotation = vadd(t.position, seg);
        t.scale = {1.0f, 0.0f, 1.0f};
        t.flags = FXSPRITE_TIMED;
        float speed = b.speedScaleBase + math_randomUnit() * b.speedScaleRandom;
        // The head takes the velocity of the second-oldest element and the tail that of the
        // oldest, both scaled by one random factor. The ends can therefore drift apart as the puff
        // ages.
        JetPuffData d = {vscale(second->velocity, speed), vscale(oldest->velocity, speed),
                         b.liftBase + math_randomUnit() * b.liftRandom, b.headDamping, b.tailDamping, b.widthChange,
                         (s16)b.fadeStart, (s16)b.fadeStep};
        FxSprite* sp =
            fxsprite_create(&t, nullptr, JETPUFF_UPDATE, JETPUFF_SECOND, 0, JETPUFF_BUILDER,
                            (s32)(2 | (port_traced_random_next() & 1)), 0, 0, sizeof d, s->head.ownerTag, s->head.list);
        if (sp != nullptr) memcpy(sp->extra, &d, sizeof d);
    }
}

// Measures the jet from its first point, shortens it, and sets the alpha and texture coordinates
// that flamejet_draw uses. The order matters: cutting decides the length, the fade needs that
// length, and the puffs and damage walk the finished segments. With fewer than two elements the
// length stays 0.
s32 flamejet_measure(ParticleSystem* s, s32) {
    FlameJetState* st = flamejet_state(s);
    Character* ch = st->owner;
    float L = st->maxLength;
    bool full = false;
    st->length = 0.0f;
    if (s->count >= 2) {
        Vec3f first = jet_firstPoint(s);
        if ((st->flags & FLAMEJET_CUT) && ch != nullptr) {
            // The ray starts 48 above the owner's position, not at the nozzle, so a wall between
            // body and nozzle is found too. A hit closer than the maximum length becomes the new
            // limit for the walk below.
            Vec3f from = {ch->posX, ch->posY + JET_RAY_LIFT, ch->posZ};
            Vec3f d = vsub(first, from);
            float hx, hy, hz, dist = 0.0f;
            if (port_traced_cast_ray(from.x, from.y, from.z, d.x, d.y, d.z, nullptr, nullptr, &hx, &hy, &hz, &dist,
                                       nullptr, nullptr, L) &&
                dist < L)
                L = dist;
        }
        // Walk from the first point to the oldest, cutting at L.
        Vec3f newer = first;
        s32 slot = jet_newestSlot(s);
        s32 n = s->count;
        bool skipNewest = (s->t.flags & FLAME_AT_NOZZLE) == 0;
        for (s32 i = 0; i < n; i++, slot = psys_ringPrevious(s, slot)) {
            FlameJetElement* e = jet_element(s, slot);
            // Here the first point is this very element, so it has no segment leading to it.
            if (skipNewest && i == 0) {
                e->segment = 0.0f;
                continue;
            }
            Vec3f seg = vsub(e->position, newer);
            float l = vlen(seg);
            // With a limit of 703 and three segments of 300, the third would reach 900. It keeps
            // 103, its element is pulled back to 103/300 of the way, and the length becomes
            // exactly 703.
            if (st->length + l > L) {
                float keep = L - st->length;
                e->position = l > 0.0f ? vadd(newer, vscale(seg, keep / l)) : newer;
                e->segment = keep;
                st->length = L;
                // The cut element becomes the new tail and anything older leaves the ring for
                // good. If the wall goes away, the jet has to grow back through normal motion.
                s->tail = (s8)slot;
                s->count = (s8)(i + 1);
                // Set only when the jet reached its limit. A jet still growing toward it throws no
                // impact puffs.
                full = true;
                break;
            }
            e->segment = l;
            st->length += l;
            newer = e->position;
        }
        // Fade toward the tip, and the texture coordinates along the jet.
        st->scroll = jet_wrap(st->scroll + st->scrollSpeed * game_frameTime);
        // Alpha is constant up to fadeFrom, then falls in a straight line to 0 at the tip. With
        // alpha 200, a fade start of 0.56 and length 703, fading begins near 394 and is at about
        // 100 by 548. The second half of the test avoids dividing by zero when the fade start is 1
        // or more.
        float fadeFrom = st->fadeStart * st->length, dist = 0.0f;
        slot = jet_newestSlot(s);
        for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
            FlameJetElement* e = jet_element(s, slot);
            dist += e->segment;
            float a = st->maxAlphaF;
            if (dist > fadeFrom && st->length > fadeFrom)
                a = st->maxAlphaF * (st->length - dist) / (st->length - fadeFrom);
            // A float held to 0..255 (math_clampByte takes whole numbers).
            e->alpha = (u8)(a < 0.0f ? 0 : a > 255.0f ? 255 : (s32)a);
            e->texCoord = jet_wrap(st->scroll + dist * st->scrollRepeat);
        }
        if (s->count >= 3 &&
            (st->flags & (FLAMEJET_OWNER_HIDDEN | FLAMEJET_UNDRAWN_WHEN_HIDDEN)) !=
                (FLAMEJET_OWNER_HIDDEN | FLAMEJET_UNDRAWN_WHEN_HIDDEN) &&
            full)
            jet_impactPuffs(s);
    }
    JetHookFn damage = jet_hook(kJetDamage, st->hookDamage);
    // This runs for short jets as well, so a damage hook has to check the element count itself.
    if (damage != nullptr) damage(s);
    if ((st->flags & FLAMEJET_REPORT_EVENT) && s->count >= 2) {
        Vec3f a = jet_firstPoint(s), b = jet_element(s, s->tail)->position;
        // Reports the midpoint between the jet's two ends, along with half its measured length.
        mode_addEventPoint((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, st->length * 0.5f);
    }
    return 1;
}

// ---- Damage.

static void jet_burn(ParticleSystem* s, s32 hitKind, float spacing) {
    FlameJetState* st = flamejet_state(s);
    Character* ch = st->owner;
    if (ch == nullptr || s->count < 2) return;
    const float step = spacing * st->length;
    // A zero step would keep the inner loop from ever advancing. Written this way, the test also
    // rejects a value that is not a number.
    if (!(step > 0.0f)) return;
    Vec3f newer = jet_firstPoint(s);
    float walked = 0.0f, at = 0.0f;
    s32 slot = jet_newestSlot(s);
    const s32 attacker = character_slotOf(ch);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const FlameJetElement* e = jet_element(s, slot);
        float l = e->segment;
        // The distance carries over from one segment to the next, so a long segment can take
        // several attacks and a short one none. A zero-length segment uses its starting point
        // instead of dividing by zero.
        while (at <= walked + l && at <= st->length) {
            float f = l > 0.0f ? (at - walked) / l : 0.0f;
            Vec3f p = vadd(newer, vscale(vsub(e->position, newer), f));
            character_attackAt(hitKind, attacker, ch->heading, 0, (s32)p.x, (s32)p.y, (s32)p.z, nullptr);
            at += step;
        }
        walked += l;
        newer = e->position;
    }
}

void flamejet_burnClose(ParticleSystem* s) { jet_burn(s, 28, 0.25f); }
void flamejet_burnMedium(ParticleSystem* s) { jet_burn(s, 29, 0.5f); }
void flamejet_burnDense(ParticleSystem* s) { jet_burn(s, 29, 0.2f); }

// ---- Draw.

DisplayListCommand* flamejet_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    FlameJetState* st = flamejet_state(s);
    // The owner is tested directly here, not through the state bit, which flamejet_move clears. In
    // multiplayer the jet is drawn even if its owner is hidden.
    if ((st->flags & FLAMEJET_UNDRAWN_WHEN_HIDDEN) && !game_multiplayer && st->owner != nullptr &&
        jet_ownerHidden(st->owner))
        return gfx;
    const float* eye = player_getPosition(view);
    if (eye == nullptr) return gfx;
    // The culling test applies only to the fallback nozzle. It is centred between the two ends,
    // using their horizontal distance and their height difference plus twice the base size.
    if (st->flags & FLAMEJET_FALLBACK_NOZZLE) {
        Vec3f a = jet_firstPoint(s), b = jet_element(s, s->tail)->position;
        float h = sqrtf((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
        float v = 2.0f * st->baseSize + fabsf(a.y - b.y);
        if (!cull_sphereInView(view_get(view), &view_cameraMatrices[view], (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, h, v,
                               JET_CULL_DISTANCE))
            return gfx;
    }
    // The vertex block is sized by capacity, not by the current count, so its size stays the same
    // while the jet grows. A capacity of 15 gives 20 pairs.
    const s32 pairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, pairs * FLAME_VERTEX_BYTES, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    // As for the flame thrower, the texture row's images are not in the
    // game's data image: the ribbon keeps the texture loaded.
    gfx = dl_setGeometryMode(gfx, JET_GEOMETRY_SET, JET_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, JET_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, JET_OTHER_HIGH, JET_RENDER_MODE, &sync);
    // Room for a full ring of a byte-sized capacity plus the extra point at the nozzle.
    FlameRibbonPoint pts[256 + 1];
    s32 n = 0, slot = jet_newestSlot(s);
    const FlameJetElement* en = jet_element(s, slot);
    if (s->t.flags & FLAME_AT_NOZZLE) {
        // The nozzle point is not an element, so it borrows the newest element's texture
        // coordinate and alpha and takes the base size.
        pts[n++] = {s->t.origin, st->baseSize, (s16)en->texCoord, en->alpha};
    } else {
        const FlameJetElement* e2 = jet_element(s, psys_ringPrevious(s, slot));
        // The newest element is the ribbon's start here, drawn with the size and alpha of the next
        // older one. The slot then steps back once, which is why the loop below begins at 1.
        pts[n++] = {en->position, e2->size, (s16)en->texCoord, e2->alpha};
        slot = psys_ringPrevious(s, slot);
    }
    for (s32 i = (s->t.flags & FLAME_AT_NOZZLE) ? 0 : 1; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const FlameJetElement* e = jet_element(s, slot);
        pts[n++] = {e->position, e->size, (s16)e->texCoord, e->alpha};
    }
    FlameRibbon r = {block, pairs, 0};
    return flame_drawRibbon(gfx, &r, pts, n, eye, 0x8000, false);
}

// ---- Messages, kill and delete.

void flamejet_onMessage(ParticleSystem* s, void* data, s32 code) {
    FlameJetState* st = flamejet_state(s);
    const u8* d = (const u8*)data;
    if (code == 0 || code == 2 || code == FLAMEJET_MSG_STOP) {
        Character* ch;
        memcpy(&ch, d, sizeof ch);
        if (ch == st->owner || d[4] == st->ownerId) object_kill(&s->head);
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        void* owner = st->owner;
        object_swapReference(&owner, &st->ownerId, (const ObjectSwapData*)data);
        st->owner = (Character*)owner;
    }
}

// Shared ending for kill and delete, run before the default handler so that the state can still be
// read. The hooks come first, then the light.
static void jet_end(ParticleSystem* s) {
    FlameJetState* st = flamejet_state(s);
    JetHookFn stop = jet_hook(kJetSoundStop, st->hookSoundStop);
    if (stop != nullptr) stop(s);
    JetHookFn kill = jet_hook(kJetKill, st->hookKill);
    if (kill != nullptr) kill(s);
    if (st->light != nullptr) {
        LightEffect* light = st->light;
        // The reference is cleared before the kill. The light's own ending then finds nothing to
        // undo in the jet, and a second pass through here won't kill the light again.
        st->light = nullptr;
        object_kill(&light->head);
    }
}

void flamejet_kill(ParticleSystem* s) {
    jet_end(s);
    psys_killDefault(s);
}

void flamejet_delete(ParticleSystem* s) {
    jet_end(s);
    psys_deleteDefault(s);
}

// The light's own end clears the jet's reference to it.
static void jet_forgetLight(LightEffect* light) {
    struct {
        float values[8];
        ParticleSystem* jet;
    } data;
    memcpy(&data, lightEffect_data(light), sizeof data);
    if (data.jet != nullptr && flamejet_state(data.jet)->light == light) flamejet_state(data.jet)->light = nullptr;
}

void flamejet_lightKill(LightEffect* light) {
    jet_forgetLight(light);
    light_killDefault(light);
}

void flamejet_lightDelete(LightEffect* light) {
    jet_forgetLight(light);
    light_deleteDefault(light);
}

// ---- Hooks.

void flamejet_openZone(ParticleSystem* s) { flame_setZone(flamejet_state(s)->owner, 0); }
void flamejet_closeZone(ParticleSystem* s) { flame_setZone(flamejet_state(s)->owner, 1); }

void flamejet_updateSound(ParticleSystem* s) {
    FlameJetState* st = flamejet_state(s);
    // The tail is a live element only when the ring is not empty, and a zero handle is what
    // creation stores when there is no start hook.
    if (s->count == 0 || st->soundHandle == 0) return;
    const Vec3f& p = jet_element(s, s->tail)->position;
    sound_updatePosition(st->soundHandle, 0x7fff, 0, 0, 0, (s32)p.x, (s32)p.y, (s32)p.z, 500, 5000);
}

void flamejet_stopSound(ParticleSystem* s) { sound_stop(flamejet_state(s)->soundHandle); }

// The delayed jet keeps its two animation numbers in the caller's bytes.
s32 flamejet_whileAnimating(ParticleSystem* s) {
    FlameJetState* st = flamejet_state(s);
    if (st->owner == nullptr) return 0;
    s32 anims[2];
    memcpy(anims, s->extra + sizeof(FlameJetState), sizeof anims);
    return st->owner->animId == anims[0] || st->owner->animId == anims[1];
}

// ---- Impact puffs.

s32 jetpuff_move(FxSprite* sp) {
    JetPuffData* d = (JetPuffData*)sp->extra;
    const float ft = game_frameTime;
    Vec3f h0 = d->headVelocity, t0 = d->tailVelocity;
    d->headVelocity.y += d->lift * ft;
    d->tailVelocity.y += d->lift * ft;
    for (u32 i = 0; i < game_frameTicks; i++) {
        d->headVelocity = vscale(d->headVelocity, d->headDamping);
        d->tailVelocity = vscale(d->tailVelocity, d->tailDamping);
    }
    sp->t.position = vadd(sp->t.position, vscale(vadd(h0, d->headVelocity), 0.5f * ft));
    sp->t.rotation = vadd(sp->t.rotation, vscale(vadd(t0, d->tailVelocity), 0.5f * ft));
    return 1;
}

// Shrinks the puff by a fixed share per tick and fades it near its end. Width and height use the
// same factor, so the proportions hold.
s32 jetpuff_fade(FxSprite* sp) {
    const JetPuffData* d = (const JetPuffData*)sp->extra;
    for (u32 i = 0; i < game_frameTicks; i++) {
        sp->t.halfWidth *= 1.0f - d->widthChange;
        sp->t.halfHeight *= 1.0f - d->widthChange;
    }
    if (sp->t.life < d->fadeStart) {
        // The remaining life sets a ceiling: a fade step of 21 with 5 left allows 105. Alpha is
        // only ever lowered, so a puff that began fainter than the ceiling does not brighten.
        s32 a = d->fadeStep * sp->t.life;
        if (a < sp->t.alpha) sp->t.alpha = (u8)(a < 0 ? 0 : a);
    }
    return 1;
}

// ---- The delayed jet.

struct DelayedJetTaskData {
    Character* character;
    u8 id;
    u8 pad[3];
    s32 animations[2];
};
// Sixteen bytes holds only with four-byte pointers, the same size that puts the id at byte 4 in
// the stop message.
static_assert(sizeof(DelayedJetTaskData) == 16);

// Fills the whole record, clearing it first so that anything not set below is zero. A null owner
// gets id 0, and flamethrower_createJet then refuses the record.
void flamejet_fillDelayedPreset(FlameJetParams* p, Character* owner) {
    memset(p, 0, sizeof *p);
    p->capacity = 15;
    p->owner = owner;
    p->ownerId = owner != nullptr ? owner->id : 0;
    p->joint = 9;
    // The difference between the two points is also the launch velocity: (0, -81, 26) in the
    // joint's space, about 85 long before the joint's matrix is applied.
    const float ns[3] = {7, -147, 54}, ne[3] = {7, -228, 80};
    memcpy(p->nozzleStart, ns, sizeof ns);
    memcpy(p->nozzleEnd, ne, sizeof ne);
    p->gravity = 0.87f;
    p->emissionRate = 0.697f;
    p->maxLength = 703.0f;
    p->baseSize = 8.4f;
    p->sizeGrowth = 6.6f;
    // -1 selects no hook and 0 the first table entry, so this jet has no create or kill hook and
    // burns through flamejet_burnClose.
    p->hookCreate = -1, p->hookDamage = 0, p->hookKill = -1;
    p->hookSoundStart = 0, p->hookSoundUpdate = 0, p->hookSoundStop = 0;
    p->maxAlpha = 200;
    p->fadeStart = 0.56f;
    p->scrollSpeed = -234.0f;
    p->scrollRepeat = 9.58f;
    // Entry 0 is flamejet_whileAnimating, so whoever uses this preset must reserve and fill the
    // two animation ids.
    p->hookKeepGoing = 0;
    const u8 light[4] = {60, 255, 235, 82};
    memcpy(p->light, light, sizeof light);
    p->flags = 0x0f;
    p->impact = {0.00195f, 0.007f, 20, 13, 0.503f, 0.299f, 0.512f, 0.392f, 0.555f, 0.708f, 0.042f, 0.341f,
                 0.973477f, 0.975986f, 12, 21, 0.436f, 100, 80, {0, 0}, 0.006f};
    p->smoke = {{7, -218, 150}, 0.204f, 0.403f, 4, 3, 50, 21, 4, 6, 0.1f, 0.1f, 50, 0.311f, 0.308f, 80, 175,
                0x000b0016};
    p->spark = {{7, -218, 150}, 0.05f, 0.351f, 60, 20, 155, 100, 134, 120, 0.05f, 0.06f, 43, -0.25f, 0.178f, 23, 11};
}

// Runs after a delay, so the owner is checked again first; if the character is gone or its record
// reused, no jet is made. The animation ids are written after creation, which works because
// flamethrower_createJet does not call the keep-going hook.
void flamejet_startDelayed(TimedTask* task) {
    DelayedJetTaskData d;
    memcpy(&d, task->data, sizeof d);
    if (d.character == nullptr || d.character->classId == 0 || d.character->id != d.id) return;
    FlameJetParams p;
    flamejet_fillDelayedPreset(&p, d.character);
    ParticleSystem* s = flamethrower_createJet(JET_DELAYED_EXTRA, &p, JET_OWNER_NONE, 0);
    if (s != nullptr) memcpy(s->extra + sizeof(FlameJetState), d.animations, sizeof d.animations);
}

// Applies the same owner test while the delay is running. The task is not freed here: its timer is
// set below zero and the countdown flag is switched on.
void flamejet_checkOwner(TimedTask* task) {
    DelayedJetTaskData d;
    memcpy(&d, task->data, sizeof d);
    if (d.character == nullptr || d.character->classId == 0 || d.character->id != d.id) {
        task->timer = -1;
        task->flags |= TASK_FLAG_COUNTDOWN;
    }
}
