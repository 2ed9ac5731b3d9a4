// Small routines of one effect file for many shared handler tables.
#include "game/objects/fxcallbacks.h"

#include <cmath>
#include <cstring>

#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/characters/character_death.h"
#include "game/characters/character_slots.h"
#include "game/collision/collision_ground.h"
#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/sound/sound_character.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_tint.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/frontend/sprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/dynmodel.h"
#include "game/levels/glare.h"
#include "game/objects/curve.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Holds handlers that other systems call by table number: particle motions, effect-sprite updates,
// landing hooks, a spark task, scatter rows and level hooks. Most advance one object by the frame
// time or the frame's ticks and keep their private state in the bytes behind its record, so the
// code that creates an object and the handlers that read it must agree on that layout. The spark
// task shows the pattern: sparkTask_update decides when a spark is due, spark_spawn fills a
// JointGrowSprite, and the sprite handlers read it back. Handlers tied to a character check that
// it still exists before using its joints.
enum : s32 {
    EYES_DIM = 16,
    EYES_HIDDEN = 15,
    SPRITE_VISIBLE = 0x2,
    SPRITE_FLAG_4 = 0x4,
    LANDING_MARK_IMAGE = 36,
    LANDING_MARK_HOOK = 3,
    DECAL_FRAME = 768,  // frame 3 of an 8.8 animation position
    DLMODEL_WOBBLE = 0x1,
    DLMODEL_FACE_MOTION = 0x2,
    ZONE_FLOOR_Y = -2100,
    ZONE_SPLIT_X = 840,
};

// One bit per player, changed only while that player is below the zone floor; above it the last
// side stays recorded.
GAME_BSS2 u16 levelfx_zoneWord;

static float cb_dt() { return game_frameTime; }


// Gives null while the character has no joint matrices, so callers must test the result. The index
// itself is not checked against a joint count.
static const FloatMatrix* cb_joint(const Character* ch, s32 joint) {
    return ch->joints != nullptr ? (const FloatMatrix*)ch->joints + joint : nullptr;
}

// A sine bob: base + sin(phase) x amplitude, then the phase advances by
// speed x frame time and wraps into [0, 2pi).
static float cb_bob(float base, float amplitude, float* phase, float speed) {
    // The value comes from the phase before it advances, so a phase of 0 starts exactly at the
    // base.
    float v = base + math_sinf(*phase) * amplitude;
    *phase = math_wrapRadians(*phase + speed * cb_dt());
    return v;
}

// A byte alpha stepped down in signed arithmetic: it ends at 0 rather than
// wrapping round to a high value.
static s32 cb_stepDown(s32 alpha, s32 step) {
    s32 a = alpha - step;
    return a < 0 ? 0 : a;
}

// ---- Model-particle motions ----

s32 partmodel_motionBallistic(ModelParticle* p) {
    ModelParticleTemplate& t = p->t;
    float dt = cb_dt();
    t.position[0] += dt * t.velocity[0];
    t.position[2] += dt * t.velocity[2];
    for (s32 i = 0; i < 3; i++) t.rotation[i] += dt * t.spin[i];
    // The height uses the old velocity plus half the gravity term, so the path does not depend on
    // the frame length. With velocity 10 and gravity -2, one step of 1 rises 9, and two steps of
    // 0.5 rise 4.75 and 4.25, also 9. The velocity must therefore change after the position.
    t.position[1] += dt * t.velocity[1] + 0.5f * t.gravity * dt * dt;
    t.velocity[1] += dt * t.gravity;
    return 1;
}

// The motion fields have other meanings here: velocity[1] is the middle height, gravity the
// amplitude, velocity[0] the running phase and velocity[2] its speed. A particle using this must
// not also be moved by its velocity.
s32 partmodel_motionBob(ModelParticle* p) {
    ModelParticleTemplate& t = p->t;
    t.position[1] = cb_bob(t.velocity[1], t.gravity, &t.velocity[0], t.velocity[2]);
    t.rotation[0] += cb_dt() * t.spin[0];
    t.rotation[2] += cb_dt() * t.spin[2];
    return 1;
}

// ---- Sprite-particle hooks ----

s32 particle_behaviourBob(Particle* p, const Vec3f*, s32) {
    ParticleTemplate& t = p->t;
    // Same reuse of fields as in partmodel_motionBob: y is the middle height, x the phase, z the
    // phase speed and gravity the amplitude.
    t.position.y = cb_bob(t.velocity.y, t.gravity, &t.velocity.x, t.velocity.z);
    const u8* own = p->data;  // the hook's bytes run on past the record
    // Bit 0 of byte 25 switches the wobble off.
    if (!(own[25] & 1)) particle_wobbleStep(p);
    return 1;
}

s32 particle_behaviourDrag(Particle* p, const Vec3f*, s32) {
    float factor;
    memcpy(&factor, p->data, 4);
    // The factor applies once per tick, so a frame of two ticks at 0.9 leaves 0.81 of the speed,
    // the same as two frames of one tick. The vertical speed is left alone.
    for (u32 i = 0; i < game_frameTicks; i++) {
        p->t.velocity.x *= factor;
        p->t.velocity.z *= factor;
    }
    return 1;
}

// ---- Effect sprites ----

JointPairSprite* jointpair_of(FxSprite* s) { return (JointPairSprite*)(s->extra + JOINTPAIR_DATA_AT); }

// Indexed by the sprite's showHook, so the order is part of the data's meaning; a negative
// showHook means no hook.
const JointPairShowHook jointpair_showHooks[JOINTPAIR_SHOW_HOOKS] = {jointpair_hookEyes, jointpair_hookFaceA,
                                                                     jointpair_hookExpression};

s32 fxsprite_updateJointPair(FxSprite* s) {
    JointPairSprite* j = jointpair_of(s);
    // The block may come with only an id; the pointer is looked up on the first update and kept
    // from then on.
    if (j->character == nullptr) {
        j->character = character_findById(j->characterId);
        if (j->character == nullptr) return 0;
    }
    if (character_isGone(j->character, j->characterId)) return 0;
    if (j->showHook >= 0) {
        if (j->showHook >= JOINTPAIR_SHOW_HOOKS)
            port_fatal("joint-pair show hook %d outside the show-hook table", (int)j->showHook);
        // A hook gives two answers: its return value of 0 passes straight out as this handler's 0,
        // while show of 0 leaves the sprite hidden for this frame and skips the placement.
        s32 show = 1;
        if (jointpair_showHooks[(s32)j->showHook](s, &show) == 0) return 0;
        if (show == 0) return 1;
    }
    const FloatMatrix* m = cb_joint(j->character, j->joint);
    // Missing joints only hide the sprite, so it comes back once they exist.
    if (m == nullptr) {
        s->t.flags &= ~(u32)SPRITE_VISIBLE;
        return 1;
    }
    Vec3f& p = s->t.position;
    // For this sprite the rotation field holds the second end point in world space, not angles.
    Vec3f& q = s->t.rotation;
    mtx_transformPoint(m, &p.x, &p.y, &p.z, j->pointA.x, j->pointA.y, j->pointA.z);
    mtx_transformPoint(m, &q.x, &q.y, &q.z, j->pointB.x, j->pointB.y, j->pointB.z);
    // Sets the visible bit again on each placed frame, which undoes an earlier hide.
    s->t.flags = (s->t.flags | SPRITE_VISIBLE) & ~(u32)SPRITE_FLAG_4;
    return 1;
}

// Returns 1 so that the sprite lives on and the hook can show it again later.
static s32 jointpair_hide(FxSprite* s, s32* show) {
    s->t.flags &= ~(u32)SPRITE_VISIBLE;
    *show = 0;
    return 1;
}

// The colour and the two widths of the class data (seen along the axis and
// from the side).
static void jointpair_setLook(FxSprite* s, u8 r, u8 g, u8 b, float width) {
    s->t.colour[0] = r;
    s->t.colour[1] = g;
    s->t.colour[2] = b;
    GlareData* d = glare_data(s);
    d->widthFacing = d->widthEdge = width;
}

s32 jointpair_hookEyes(FxSprite* s, s32* show) {
    // Read afresh on each update, so the glow follows a change of eye set. The character is known
    // to be there because fxsprite_updateJointPair checks it before calling a show hook.
    s32 eyes = jointpair_of(s)->character->faceEyeSet;
    if (eyes == EYES_HIDDEN) return jointpair_hide(s, show);
    if (eyes == EYES_DIM) jointpair_setLook(s, 128, 0, 0, 0.3f);
    else jointpair_setLook(s, 255, 0, 0, 0.6f);
    *show = 1;
    return 1;
}

s32 jointpair_hookFaceA(FxSprite* s, s32* show) {
    // Shown only while the first lid target is 0.
    if (jointpair_of(s)->character->lidTarget[0] != 0) return jointpair_hide(s, show);
    *show = 1;
    return 1;
}

s32 jointpair_hookExpression(FxSprite* s, s32* show) {
    // Shown only while an expression is set; 0 hides it.
    if (jointpair_of(s)->character->expression == 0) return jointpair_hide(s, show);
    *show = 1;
    return 1;
}

void jointpair_onMessage(ObjectHeader* inst, void* data, s32 message) {
    if (message != OBJECT_MSG_SWAP_REFERENCES) return;
    JointPairSprite* j = jointpair_of((FxSprite*)inst);
    const u8* d = (const u8*)data;
    void* w0;
    void* w1;
    memcpy(&w0, d, 4);
    memcpy(&w1, d + 4, 4);
    // The message carries two pointers, then the id of the first at byte 8 and of the second at
    // byte 9. The else matters: with two separate tests, a reference just changed from the first
    // to the second would be changed straight back.
    if (j->character == w0) {
        j->character = (Character*)w1;
        j->characterId = d[9];
    } else if (j->character == w1) {
        j->character = (Character*)w0;
        j->characterId = d[8];
    }
}

FxSprite* fxobj_createClass3Kind11(FxSpriteTemplate* t, void* data, const JointPairSprite* block, s32 updateHandler,
                                   s32 secondHandler, s32 expiryHandler, s32 imageFlags) {
    ((GlareData*)data)->row = JOINTPAIR_MESSAGE_ROW;
    FxSprite* s = objClass3_create(data, JOINTPAIR_DATA_BYTES, t, updateHandler, secondHandler, expiryHandler,
                                   imageFlags, 255, 1, -1);
    // The block goes in only after creation, so the joint-pair fields must not be relied on before
    // this copy.
    if (s != nullptr) memcpy(jointpair_of(s), block, sizeof *block);
    return s;
}

s32 fxsprite_updateBob(FxSprite* s) {
    // The floats are middle height, amplitude, phase and phase speed, then the spin about x at 4
    // and about z at 6. The phase is written back in place.
    float* x = (float*)s->extra;
    s->t.position.y = cb_bob(x[0], x[1], &x[2], x[3]);
    s->t.rotation.x += cb_dt() * x[4];
    s->t.rotation.z += cb_dt() * x[6];
    return 1;
}

s32 fxsprite_updateJointGrow(FxSprite* s) {
    JointGrowSprite* g = (JointGrowSprite*)s->extra;
    if (character_isGone(g->character, g->characterId)) return 0;
    const FloatMatrix* m = cb_joint(g->character, SPARK_JOINT);
    if (m == nullptr) return 0;
    // The same joint point as fixedA in spark_spawn; if the two differed, the spark would jump on
    // its first update.
    static const Vec3f a = {0.0f, 24.0f, 11.0f};
    Vec3f& p = s->t.position;
    mtx_transformPoint(m, &p.x, &p.y, &p.z, a.x, a.y, a.z);
    // The square root makes the spark open quickly and then slow down: with growth 58.14 the half
    // size is 116.28 at time 4 and only twice that at time 16.
    s->t.halfWidth = s->t.halfHeight = g->growth * sqrtf(g->elapsed);
    s->t.alpha = (u8)math_truncToInt(g->startAlpha - g->fadeFactor * g->elapsed * g->elapsed);
    // Time moves on after the size and alpha are set, so the first update draws time 0. The result
    // turns to 0 once the duration is passed, before the fade could go below zero.
    g->elapsed += cb_dt();
    return g->elapsed <= g->duration;
}

s32 fxsprite_fadeAndGrow(FxSprite* s) {
    if (!(s->t.flags & FXSPRITE_TIMED)) return 1;
    s32 life = s->t.life;
    // Over the last 31 ticks the life caps the alpha: 31 allows 248, 10 allows 80, and a negative
    // life gives 0. The cap only lowers, so a sprite that is already fainter keeps its alpha.
    if (life <= 31 && (s32)s->t.alpha > life * 8) s->t.alpha = (u8)(life < 0 ? 0 : life * 8);
    s16 until;
    float rate;
    memcpy(&until, s->extra + 24, 2);
    memcpy(&rate, s->extra + 28, 4);
    // The sprite grows only while its life is above the stored limit, then holds its size to the
    // end.
    if (life > until) {
        s->t.halfWidth += rate * cb_dt();
        s->t.halfHeight += rate * cb_dt();
    }
    return 1;
}

void* fxsprite_buildSpanned(FxSprite* s, s32 view) {
    JointGrowSprite* g = (JointGrowSprite*)s->extra;
    // The two spans are the perpendiculars that spark_spawn stored, so the sprite lies square to
    // the line between its two joint points.
    return fxsprite_buildVertices(s, &g->basisA, &g->basisB, view);
}

void fxsprite_refMessage10(ObjectHeader* inst, void* data, s32 message) {
    FxSprite* s = (FxSprite*)inst;
    // Expects the extra data to begin with the character pointer, followed by its id at byte 4.
    object_handleRefMessage(data, message, (void**)s->extra, s->extra + 4, inst);
}

void fxsprite_bendTailUp(FxSprite* s) {
    float t;
    memcpy(&t, s->extra + 76, 4);
    const Vec3f& p = s->t.position;
    Vec3f& q = s->t.rotation;
    // Position is the fixed end and rotation the tail. The tail moves by the fraction t toward the
    // point 100 above the fixed end and is then set back to a distance of 100. With the fixed end
    // at the origin, the tail at (100, 0, 0) and t 0.5, it goes to (50, 50, 0) and ends near
    // (70.7, 70.7, 0).
    Vec3f m = {q.x + (p.x - q.x) * t, q.y + (p.y + 100.0f - q.y) * t, q.z + (p.z - q.z) * t};
    Vec3f d = {m.x - p.x, m.y - p.y, m.z - p.z};
    float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // The blended point can fall on the fixed end itself; there is no direction to scale then, and
    // dividing would fail.
    if (len == 0.0f) {
        q = p;
        return;
    }
    float k = 100.0f / len;
    q = {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k};
}

// ---- Landing hooks ----

enum : u32 {
    KIND5_HOOK_WORD = 20,  // the last ground height, one 32-bit value
    KIND5_SIZE = 42,
    KIND5_PHASE = 59,
};

// Takes 2 percent off on each call. Truncation toward zero makes small speeds die out instead of
// lingering: 10 becomes 9, and 1 becomes 0.
static void landing_damp(ObjSpriteExtended* s) {
    s->velX = (s16)math_truncToInt((float)s->velX * 0.98f);
    s->velZ = (s16)math_truncToInt((float)s->velZ * 0.98f);
}

// The screen sprite of a landing mark: 24 bytes behind the header.
struct LandingMarkParams {
    const SpriteInfo* anim;  // 0
    s16 position;            // 4
    s16 speed;               // 6
    s16 x, y, z;             // 8
    s16 size[2];             // 14
    u8 loop;                 // 18
    u8 alpha;                // 19
    u8 hook;                 // 20
    u8 pad21[2];
    u8 last;                 // 23
};
static_assert(sizeof(LandingMarkParams) == 24);

void spritehook_landingMark(ObjectHeader* inst) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    u8* raw = (u8*)inst;
    s16 size;
    memcpy(&size, raw + KIND5_SIZE, 2);
    s32 kept;
    memcpy(&kept, raw + KIND5_HOOK_WORD, 4);
    s32 b = s->pos[1] + size;
    // The stored height saves a ground query for as long as the sprite stays above it. Once it is
    // reached, the real height is looked up and stored, and the sprite lands only if it is at or
    // below that too.
    if (b > kept) return landing_damp(s);
    collision_selectAreaTraced(0);
    s32 g = collision_groundHeightAt(s->pos[0], s->pos[1], s->pos[2], nullptr);
    memcpy(raw + KIND5_HOOK_WORD, &g, 4);
    if (b > g) return landing_damp(s);
    s->life = 0;
    s32 p = raw[KIND5_PHASE];
    LandingMarkParams m;
    memset(&m, 0, sizeof m);
    m.anim = spriteImageTable != nullptr ? &spriteImageTable[LANDING_MARK_IMAGE] : nullptr;
    m.position = 0;
    m.speed = 256;
    m.x = s->pos[0];
    m.y = (s16)(g + 10);
    m.z = s->pos[2];
    // Grows with the phase byte from 204 at 0 to 408 at 255.
    m.size[0] = m.size[1] = (s16)(204 + (p * 1024) / 1275);
    m.loop = 0;
    m.hook = LANDING_MARK_HOOK;
    // objsprite_hookDecal reads this byte back at 16 + 23, behind the object header.
    m.last = (u8)p;
    if (m.anim != nullptr) objsprite_create(&m, inst->ownerTag, inst->list);
}

void objsprite_hookDecal(ObjectHeader* inst) {
    ObjSpriteScreen* s = (ObjSpriteScreen*)inst;
    if (s->position < DECAL_FRAME) return;
    s32 p = ((const u8*)inst)[16 + 23];
    // The two draws stand in statements of their own because C++ does not fix the order in which
    // call arguments are evaluated, and the order decides which value gets which number.
    u32 r2 = port_traced_random_next();
    u32 r = port_traced_random_next();
    curve_spawnToPoint((float)s->place[0], (float)(s->place[1] - 10), (float)s->place[2], (s32)(r % 360), 100, 0,
                       32 + (s32)(r2 % 3), 0, 25 + (25 * p) / 255, 0, 256, 0, inst->ownerTag, inst->list);
}

// The falling display-list model: its fields behind the two matrices.
struct FallingModel {
    ObjectHeader head;
    FixedMatrix matrix[2];
    Vec3f position;      // 144
    Vec3f rotation;      // 156: degrees
    Vec3f velocity;      // 168
    Vec3f spin;          // 180
    Vec3f scale;         // 192
    s32 timer;           // 204
    u32 displayList;     // 208
    float baseScale;     // 212
    float friction;      // 216
    float bounce;        // 220: negative
    float spinDamping;   // 224
    u8 step;             // 228
    u8 alpha;            // 229
    u8 phase;            // 230: wobble
    u8 groundOffset;     // 231
    u8 modelSlot;        // 232
    u8 landing;          // 233
    u8 flags;            // 234
    u8 pad235;
    u8 mode;             // 236: render mode
    u8 pad237[3];
};
static_assert(offsetof(FallingModel, position) == 144);
static_assert(offsetof(FallingModel, scale) == 192);
static_assert(offsetof(FallingModel, displayList) == 208);
static_assert(offsetof(FallingModel, step) == 228);
static_assert(offsetof(FallingModel, mode) == 236);
static_assert(sizeof(FallingModel) == 240);

// The model slot is given back first, while the record that names it is still valid.
static void dlmodel_end(FallingModel* m) {
    dynmodel_release(m->modelSlot);
    object_kill(&m->head);
}

void dlmodel_hookFall(ObjectHeader* inst) {
    FallingModel* m = (FallingModel*)inst;
    s32 ticks = (s32)game_frameTicks;
    float t = (float)ticks;
    // The velocity changes before the position, and both count in ticks: a frame of two ticks
    // takes 1 off the vertical speed.
    m->velocity.y -= 0.5f * t;
    m->position.x += t * m->velocity.x;
    m->position.y += t * m->velocity.y;
    m->position.z += t * m->velocity.z;
    m->rotation.x += t * m->spin.x;
    m->rotation.y += t * m->spin.y;
    m->rotation.z += t * m->spin.z;
    if (m->flags & DLMODEL_WOBBLE) {
        m->phase = (u8)(m->phase + 8 * ticks);
        // The scale swings between 0.6 and 1.4 of the base. The phase byte gains 8 a tick and
        // wraps, so one swing takes 32 ticks.
        float k = m->baseScale * (1.0f + 0.4f * math_sinByte(m->phase));
        m->scale = {k, k, k};
    }
    // Replaces the x and y angles just spun, leaving only the z spin in effect. Moving along z at
    // 10 while falling at 10 gives yaw 0 and pitch 45.
    if (m->flags & DLMODEL_FACE_MOTION) {
        const Vec3f& v = m->velocity;
        m->rotation.y = math_atan2(v.x, v.z) * MATH_RAD_TO_DEG;
        m->rotation.x = math_atan2(-v.y, sqrtf(v.x * v.x + v.z * v.z)) * MATH_RAD_TO_DEG;
    }
    collision_selectAreaTraced(0);
    s32 off = m->groundOffset;
    float g = (float)(collision_groundHeightAt((s32)m->position.x, (s32)m->position.y, (s32)m->position.z, nullptr) +
                      off);
    // The test for downward motion keeps a model that has just bounced from landing again while it
    // is still rising.
    if (m->position.y < g && m->velocity.y < 0.0f) {
        m->position.y = g;
        float x = m->position.x, z = m->position.z, vy = m->velocity.y;
        s32 tag = inst->ownerTag, list = inst->list;
        // Kinds 1, 3, 4 and 8 end the model on contact, and kind 6 brings it to rest with a
        // countdown. The others bounce.
        switch (m->landing) {
        case 1:
            fx_spawnSparkFan(4, 11, 2, 255, x, g, z, vy * m->bounce, 0.5f, 1.0f, 60.0f, -0.4f, tag, list);
            fx_spawnSpriteRing(40, 0, 20, tag, list, x, g - off + 30.0f, z, 50.0f, 0.0030518f);
            fx_spawnSpriteRing(40, 0, 10, tag, list, x, g - off + 15.0f, z, 30.0f, 0.0030518f);
            return dlmodel_end(m);
        case 4:
            fx_spawnSparkFan(3, 11, 2, 60, x, g, z, vy * m->bounce, 0.5f, 0.7f, 40.0f, -0.5f, tag, list);
            return dlmodel_end(m);
        case 3:
            fx_spawnSparkFan(2, 203, 5, 60, x, g, z, 6.0f, 0.5f, 1.0f, 60.0f, -0.7f, tag, list);
            spritefx_sprayAt((s32)x, (s32)(m->position.y + 10.0f), (s32)z, 4, math_truncToInt(200.0f * vy), tag,
                             list);
            return dlmodel_end(m);
        case 6:
            m->velocity = {0.0f, 0.0f, 0.0f};
            m->spin = {0.0f, 0.0f, 0.0f};
            m->bounce = 0.0f;
            // Kind 0 with a bounce of 0 makes later contacts fall into the resting branch below,
            // so the countdown is not restarted.
            m->landing = 0;
            m->timer = 60;
            return;
        case 8: return dlmodel_end(m);
        default: {
            m->velocity.y *= m->bounce;
            m->velocity.x *= m->friction;
            m->velocity.z *= m->friction;
            // The bounce is negative, so the speed now points up. With a bounce of -0.5, falling
            // at 10 rebounds at 5 and goes on, while falling at 3 gives 1.5 and the model comes to
            // rest.
            if (m->velocity.y < 2.0f) {
                m->velocity = {0.0f, 0.0f, 0.0f};
                m->spin = {0.0f, 0.0f, 0.0f};
                break;
            }
            fx_spawnSpriteRing(50, 0, 4, tag, list, x, g - off + 15.0f, z, 20.0f, 0.000457764f);
            if (m->landing == 2) {
                u32 r = port_traced_random_next();
                // About half the bounces give a new tumble of 35 to 45 about x, which the damping
                // below then reduces.
                if (r & 0x8000) {
                    u32 r2 = port_traced_random_next();
                    m->spin.x = 40.0f + (float)(s16)(r2 >> 16) * 0.00015258789f;
                }
            } else if (m->landing == 5) {
                spritefx_sprayAt((s32)x, (s32)(m->position.y + 10.0f), (s32)z, 4,
                                 math_truncToInt(200.0f * m->velocity.y), tag, list);
            }
            m->spin.x *= m->spinDamping;
            m->spin.z *= m->spinDamping;
            break;
        }
        }
    }
    // A timer of 0 means no time limit, so such a model stays until a landing ends it.
    if (m->timer == 0) return;
    m->timer -= ticks;
    if (m->timer > 0) return;
    s32 a = cb_stepDown(m->alpha, 4 * ticks);
    m->alpha = (u8)a;
    m->mode = 2;
    if (a > 0) {
        // Rearming with 1 brings the next frame that has ticks back to the fade. The model is
        // released only when the alpha reaches 0.
        m->timer = 1;
        return;
    }
    dlmodel_end(m);
}

s32 spritefx_stepLanding(SpriteFx* s) {
    s32 ticks = (s32)game_frameTicks;
    // While life remains the alpha climbs by 16 a tick; afterwards it falls by 4 a tick, and the
    // return value is 1 once nothing is left to see.
    if (s->life != 0) {
        if (s->alpha != 255) {
            s32 a = s->alpha + 16 * ticks;
            // Only the top is held: math_clampByte would also raise a negative value.
            s->alpha = (u8)(a > 255 ? 255 : a);
        }
    } else {
        if (s->alpha == 0) return 1;
        s32 a = cb_stepDown(s->alpha, 4 * ticks);
        s->alpha = (u8)a;
        if (a == 0) return 1;
    }
    s->riseSpeed = (s16)(s->riseSpeed - 300);
    spritefx_moveHorizontal(s);
    collision_selectAreaTraced(0);
    s32 g = collision_groundHeightAt(s->x, s->y, s->z, nullptr) + 10;
    // The landing height is kept as two bytes, high byte first: 300 is stored as 1 and 44.
    s->param[6] = (u8)((u32)g >> 8);
    s->param[7] = (u8)g;
    if (s->y < g) {
        s->y = (s16)g;
        // Half the speed comes back with its sign turned: -600 becomes 300.
        s->riseSpeed = (s16)math_truncToInt(-0.5f * (float)s->riseSpeed);
        spritefx_scaleSpeedXZ(s, 230);
    }
    return 0;
}

// ---- The spark task ----

void task_refMessage68(TimedTask* task, void* data, s32 message) {
    SparkTaskData* d = (SparkTaskData*)task->data;
    // Passes the addresses of both the pointer and the id, since character_isGone needs the two to
    // match.
    object_handleRefMessage(data, message, (void**)&d->character, &d->characterId, (ObjectHeader*)task);
}

static void spark_spawn(TimedTask* task, SparkTaskData* d) {
    float duration = 13.0f + 6.0f * math_randomUnit();
    float startAlpha = 60.0f + 40.0f * math_randomUnit();
    static const Vec3f fixedA = {0.0f, 24.0f, 11.0f}, fixedB = {0.0f, 71.0f, 9.0f};
    Vec3f a, b;
    const Vec3f* in[2] = {&fixedA, &fixedB};
    Vec3f* out[2] = {&a, &b};
    mtx_localToWorldMany(in, out, cb_joint(d->character, SPARK_JOINT), 2);
    Vec3f dir = {b.x - a.x, b.y - a.y, b.z - a.z}, e1, e2;
    // Without a usable direction no spark can be laid out, so the burst is called off. The caller
    // still takes one from remaining, and its tests treat -1 as finished.
    if (!vec_perpendicularBasis(&dir, &e1, &e2)) {
        d->remaining = 0;
        return;
    }
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 121;
    t.variant = 12;
    t.renderPreset = 5;
    t.combinePreset = 68;
    t.life = 300;
    t.colour[0] = 213;
    t.colour[1] = 219;
    t.colour[2] = 255;
    t.colour[3] = 255;
    t.position = a;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = 0x4ec0000;
    t.alpha = (u8)math_truncToInt(startAlpha);
    t.brightness = 255;
    t.envMode = 6;
    t.viewMask[0] = 255;
    t.fadeStart = 1;
    t.fadeRate = 255;
    FxSprite* s = fxsprite_create(&t, nullptr, 38, 0, 0, 37, 0, 0, 0, sizeof(JointGrowSprite), task->ownerTag,
                                  task->list);
    if (s == nullptr) return;
    JointGrowSprite g;
    memset(&g, 0, sizeof g);
    g.character = d->character;
    g.characterId = d->characterId;
    g.duration = duration;
    g.growth = 58.14f;
    g.startAlpha = startAlpha;
    // Chosen so that the alpha reaches 0 exactly at the end. A start of 80 over 16 gives 0.3125:
    // at time 8 the alpha is 60, at 16 it is 0.
    g.fadeFactor = startAlpha / (duration * duration);
    g.basisA = e1;
    g.basisB = e2;
    memcpy(s->extra, &g, sizeof g);
}

void sparkTask_update(TimedTask* task) {
    SparkTaskData* d = (SparkTaskData*)task->data;
    if (character_isGone(d->character, d->characterId)) {
        task->timer = -1;
        return;
    }
    u8 target = d->character->targetSlot;
    // Only a change to another target starts a burst. Losing the target does not stop one under
    // way, but clears lastTarget, so finding the same target again starts afresh.
    if (target != 0 && target != d->lastTarget) {
        d->remaining = SPARK_SPRITES;
        d->credit = 0.0f;
    }
    d->lastTarget = target;
    if (target != 0) {
        // Renewed on each update while the target is held. The bound matters because the slot is a
        // plain byte used as an array index.
        if (target < CHARACTER_SLOTS) character_setTint(&characters[target], 255, 0, 0, 80, 0, 15);
    }
    if (d->character->joints == nullptr || d->remaining <= 0) return;
    // At a frame time of 1 the first spark comes on the seventh update, when the credit reaches
    // 1.036; what is left over counts toward the next.
    d->credit += 0.148f * cb_dt();
    while (d->credit > 1.0f && d->remaining > 0) {
        spark_spawn(task, d);
        d->credit -= 1.0f;
        d->remaining--;
    }
}

TimedTask* charfx_startSparkTask(Character* ch) {
    TimedTask* task = task_create(300, -1, SPARK_TASK_UPDATE, -1, 0, SPARK_TASK_KIND, sizeof(SparkTaskData), 255, 1);
    if (task == nullptr) return nullptr;
    SparkTaskData d;
    // With remaining and lastTarget at 0 the task stays idle until the character has a target, and
    // one it already has starts a burst on the first update.
    memset(&d, 0, sizeof d);
    d.character = ch;
    d.characterId = ch->id;
    memcpy(task->data, &d, sizeof d);
    return task;
}

// ---- Scatter rows ----

s32 scatter_rowSparkParticle(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                             s32 byte) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.renderPreset = 0xe03;
    t.life = (s16)(20 + (port_traced_random_next() & 15));
    t.colour1[0] = 64, t.colour1[1] = 11, t.colour1[2] = 106, t.colour1[3] = 255;
    t.colour2[0] = 176, t.colour2[1] = 160, t.colour2[2] = 42;
    t.alpha = (u8)(100 + math_randomBelow(156));
    t.brightness = 255;
    t.sprite = 41;
    t.fadeStart = 10;
    t.fadeRate = 25;
    t.growStart = 27;
    t.growFactor = 1.04f;
    t.sizeX = t.sizeY = 300.0f + 401.0f * math_randomUnit();
    t.position = *point;
    // Pitch runs from -25 to -5 byte-angle steps, and the speed below from 35 to 55.
    s32 pitch = -25 + (s32)math_randomBelow(21);
    float length = (350.0f + 200.0f * math_randomUnit()) * 0.1f;
    math_directionFromByteAngles(angle, pitch, &t.velocity, length);
    t.flags = 0xe05;
    // Two separate draws, so the four combinations of these flags are equally likely.
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.primMode = 3;
    t.envMode = 3;
    t.behaviourHook = 8;
    t.deathHook = -1;
    particle_spawnWithDrag(&t, 0.901f, byte, 1);
    return 1;
}

s32 scatter_rowModelChip(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                         s32 byte) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.2f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = point->x, t.position[1] = point->y, t.position[2] = point->z;
    // Steeper and more spread than the spark row: -63 to -20, with a speed of 30 to 50.
    s32 pitch = -63 + (s32)math_randomBelow(44);
    float length = (300.0f + 200.0f * math_randomUnit()) * 0.1f;
    Vec3f v;
    math_directionFromByteAngles(angle, pitch, &v, length);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    t.spin[0] = (260.0f * math_randomUnit() - 130.0f) * 0.1f;
    t.spin[2] = (260.0f * math_randomUnit() - 130.0f) * 0.1f;
    t.life = (s16)(50 + math_randomBelow(51));
    // Between -3.5 and -2; negative values pull down, as partmodel_motionBallistic adds gravity to
    // the vertical speed.
    t.gravity = (1500.0f * math_randomUnit() - 3500.0f) * 0.001f;
    t.width = t.height = (100.0f + 500.0f * math_randomUnit()) * 0.001f;
    t.alpha = (u8)(155 + math_randomBelow(101));
    t.flags = 0x29e8;
    t.modelId = 32;
    t.motionHandler = 3;
    t.lightMode = 2;
    t.fadeStart = 32;
    t.fadeRate = 7;
    partmodel_spawn(&t, 3, 255, 0, byte, 0);
    return 1;
}

// ---- The zone word ----

void levelfx_playerZoneBit(s32 player) {
    const float* p = player_getPosition(player);
    if (p == nullptr || !(p[1] < (float)ZONE_FLOOR_Y)) return;
    u16 bit = (u16)(1u << player);
    // Player 2 at x 900 sets bit value 4, and at exactly 840 clears it. The other players' bits
    // are untouched.
    if (p[0] > (float)ZONE_SPLIT_X) levelfx_zoneWord |= bit;
    else levelfx_zoneWord &= (u16)~bit;
}

// ---- Level effect hook 22 ----

enum : s32 {
    TRAP_PROP_A = 250,
    TRAP_PROP_B = 249,
    TRAP_SOUND = 1575,
    TRAP_DEATH_KIND = 6,
    TRAP_SCROLLS = 4,
    CARRY_SLOT_BASE = 100,  // a character's carrying byte: slot + 100
};

static bool trapSprung(s32 id) {
    Prop* p = prop_findById(id);
    // A prop that does not exist counts as not sprung.
    return p != nullptr && (prop_state(p) & 1) != 0;
}

void levelfx_hookTrapAndScroll(s32) {
    Character* player = &characters[0];
    // Also keeps the trap from killing the player again on later calls, as the props may stay
    // sprung.
    if (player->brain == nullptr || player->brain->deathState != 0) return;
    if (trapSprung(TRAP_PROP_A) || trapSprung(TRAP_PROP_B)) {
        const u32 carried = player->carrying;
        // A carrying byte of 103 means character slot 3. Values below 100 or past the last slot
        // name no character and must not be used as an index.
        if (carried >= (u32)CARRY_SLOT_BASE && carried - CARRY_SLOT_BASE < (u32)CHARACTER_SLOTS)
            character_free(&characters[carried - CARRY_SLOT_BASE], 0);
        player->health = 0;
        blood_sprayFromCharacter(player, 1, 1, 1, 1, 0, OBJECT_NO_OWNER, 1);
        sound_playAtCharacter(TRAP_SOUND, player, 28000, 500, 1000);
        character_makeCorpse(player);
        character_kill(player, TRAP_DEATH_KIND);
    }
    const s32 v = levelfx_trapScrollValue();
    static const s8 direction[TRAP_SCROLLS][2] = {{1, 0}, {0, -1}, {1, 0}, {-1, 0}};
    TextureScroll* scroll = texscroll_head;
    // Directions go by place in the scroll list, so its order matters; a list shorter than four
    // simply ends the loop early.
    for (s32 i = 0; i < TRAP_SCROLLS && scroll != nullptr; i++, scroll = scroll->next)
        texscroll_setRates(scroll, v * direction[i][0], v * direction[i][1]);
}

// Which 32-bit field of character 14's record drives the scrolls is not
// known: the scrolls stand still.
s32 levelfx_trapScrollValue() { return port_left_out("levelfx_trapScrollValue"); }

// ---- Ground burst under a character ----

enum : s32 {
    GROUND_BURST_SPARK_ROW = 17,
    GROUND_BURST_CHIP_ROW = 18,
    GROUND_BURST_SPARKS = 41,
};

void impact_characterGroundBurst(Character* ch, const GroundBurstRow* row, s32 ownerTag, s32 list) {
    if (ch == nullptr || row == nullptr || ch->joints == nullptr) return;
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    Vec3f point;
    mtx_localToWorld(&row->point, &point, cb_joint(ch, row->joint));
    // Searching from 200 above the joint still finds the surface when the joint has sunk a little
    // below it. If there is no ground down to 2000 below the joint, the whole burst is skipped.
    const Vec3f from = {point.x, point.y + 200.0f, point.z};
    if (!collision_findGround(&from, 0, &ground, point.y - 2000.0f)) return;
    float red, green, blue;
    fxutil_colourByDepth(&red, &green, &blue, ground.height);
    const u8 tint[4] = {(u8)math_truncToInt(red), (u8)math_truncToInt(green), (u8)math_truncToInt(blue), 255};
    const Vec3f at = {point.x, ground.height, point.z};
    impact_groundBurstSprite(ch, row, &ground, &at, tint, ownerTag, list);

    scatter_fan(0, 255, GROUND_BURST_SPARKS, GROUND_BURST_SPARK_ROW, &at, 80.0f + 50.0f * math_randomUnit(), 0.0f,
                nullptr, 0, ownerTag);
    RippleParams ring;
    memset(&ring, 0, sizeof ring);
    ring.centre = at;
    // The record's halfword at 12 is -255: flags 0xFF (timed) and end row 1
    // (the knock), in the game's byte order.
    ring.flags = 0xFF;
    ring.endHook = 1;
    ring.speed = 70.6f;
    ring.segments = 12;
    ring.timer = 40;
    ring.fadeInEnd = 30;
    ring.fadeInRate = 1.39f;
    ring.fadeOutStart = 25;
    ring.fadeOutRate = 0.556f;
    ring.density = 0.0f;
    ring.spawnHook = -1;
    ring.frameHook = -1;
    ripple_create(&ring, 0, OBJECT_NO_OWNER, 1);
    const s32 chips = 15 + (s32)math_randomBelow(14);
    // Packs red into the top byte and the fixed 255 into the lowest, so that the colour fits the
    // fan's single integer argument: 16, 32, 48 becomes 0x102030FF.
    const u32 tintWord = (u32)tint[0] << 24 | (u32)tint[1] << 16 | (u32)tint[2] << 8 | tint[3];
    scatter_fan(0, 255, chips, GROUND_BURST_CHIP_ROW, &at, 70.0f + 70.0f * math_randomUnit(), 0.0f, nullptr,
                (s32)tintWord, ownerTag);
    fxutil_rumbleAllPlayers(&at, 12, 15, OBJECT_NO_OWNER, 0, 500.0f, 5000.0f, 0.0002f);
}

// The sprite is known only in part (life 132 + random 0..50, a size, an
// alpha, a hold value and a scale in 8 extra bytes, laid at the row's angle
// plus the heading byte): its template's presets, flags and handlers are
// not given, so it is not made.
void impact_groundBurstSprite(Character* ch, const GroundBurstRow* row, const GroundHit* ground, const Vec3f* point,
                              const u8* tint, s32 ownerTag, s32 list) {
    (void)ch, (void)row, (void)ground, (void)point, (void)tint, (void)ownerTag, (void)list;
    port_left_out("impact_groundBurstSprite");
}
