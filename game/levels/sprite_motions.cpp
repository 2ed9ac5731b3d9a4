// Effect-sprite motions 6 to 9: a streak whose tail trails its head, a rigid quad, a wobbling blob and a sprite
// whose alpha an outside float drives.

#include "game/core/math_interp.h"
#include "game/levels/sprite_motions.h"

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/objects/frame_blocks.h"
#include "game/flow/lifecycle.h"
#include "game/levels/effect_objects.h"
#include "port_fpu.h"

namespace {

// Moves, fades and shapes effect sprites whose motion state sits in the sprite's extra block, read
// there as a StreakMotion, WobbleMotion or PointerMotion. The update functions change head, tail,
// size or alpha, the fade functions shrink the sprite and take its alpha from its remaining life,
// and the vertex functions supply the quad for one view. The two creating functions at the end
// fill that state, so the type they fill must fit the motion numbers they pass. Velocity, gravity
// and growth scale with game_frameTime, while damping, lag, shrink and the alpha steps act once a
// call.
constexpr float WOBBLE_MIN = 0.8f;
constexpr float WOBBLE_MAX = 1.2f;

// Nothing checks the cast: T must be the type whose size was asked for when the sprite was
// created.
template <typename T>
T* motionOf(FxSprite* s) {
    return (T*)s->extra;
}

// The velocity step that motions 6 and 7 share; answers the displacement.
Vec3f stepVelocity(StreakMotion* m, Vec3f* head) {
    float dt = game_frameTime;
    // Damping slows x and z only; y is driven by gravity alone. Each velocity is changed before it
    // is used, so the displacement answered is exactly what the head moved.
    m->velocity.x *= m->damping;
    head->x += m->velocity.x * dt;
    m->velocity.y += m->gravity * dt;
    head->y += m->velocity.y * dt;
    m->velocity.z *= m->damping;
    head->z += m->velocity.z * dt;
    return {m->velocity.x * dt, m->velocity.y * dt, m->velocity.z * dt};
}

// While life is below the fade start, alpha = life x step (kept in a byte).
void fadeAlpha(FxSprite* s, const StreakMotion* m) {
    if (s->t.life >= m->fadeStart) return;
    // The alpha is set afresh from the life, not lowered step by step. With fadeStart 16 and
    // alphaStep 16, life 16 leaves it alone, life 15 gives 240 and life 1 gives 16.
    s32 a = (s32)s->t.life * m->alphaStep;
    s->t.alpha = (u8)math_clampByte(a);
}

void wobbleStep(float* w, float* speed, float dt) {
    *w += dt * *speed;
    if (*w > WOBBLE_MAX) {
        *w = WOBBLE_MAX;
        *speed = -*speed;
    } else if (*w < WOBBLE_MIN) {
        *w = WOBBLE_MIN;
        *speed = -*speed;
    }
}

}  // namespace

s32 dbobj_updateStreakSprite(FxSprite* s) {
    StreakMotion* m = motionOf<StreakMotion>(s);
    Vec3f& head = fxsprite_head(s);
    Vec3f& tail = fxsprite_tail(s);
    Vec3f move = stepVelocity(m, &head);
    // The head has already moved, so the bracket is the old gap between tail and head, and lag is
    // the share of it kept. With head 10, tail 0, move 4 and lag 0.5, the head is at 14 and the
    // tail lands at 14 - 10 * 0.5 = 9.
    tail.x = head.x + (tail.x + move.x - head.x) * m->lag;
    tail.y = head.y + (tail.y + move.y - head.y) * m->lag;
    tail.z = head.z + (tail.z + move.z - head.z) * m->lag;
    return 1;
}

s32 dbobj_updateRigidSprite(FxSprite* s) {
    StreakMotion* m = motionOf<StreakMotion>(s);
    Vec3f& tail = fxsprite_tail(s);
    Vec3f move = stepVelocity(m, &fxsprite_head(s));
    // The tail takes the same displacement as the head, so the gap between them never changes
    // here.
    tail.x += move.x;
    tail.y += move.y;
    tail.z += move.z;
    return 1;
}

s32 dbobj_updateWobbleSprite(FxSprite* s) {
    WobbleMotion* m = motionOf<WobbleMotion>(s);
    float dt = game_frameTime;
    Vec3f& centre = fxsprite_head(s);
    m->velocity.x *= m->damping;
    m->velocity.y *= m->damping;
    m->velocity.z *= m->damping;
    centre.x += m->velocity.x * dt;
    centre.y += m->velocity.y * dt;
    centre.z += m->velocity.z * dt;
    wobbleStep(&m->wobble[0], &m->speed[0], dt);
    wobbleStep(&m->wobble[1], &m->speed[1], dt);
    m->baseSize += dt * m->growth;
    // The size is worked out anew from baseSize, so the wobble does not build up from call to
    // call.
    s->t.halfWidth = m->baseSize * m->wobble[0];
    s->t.halfHeight = m->baseSize * m->wobble[1];
    // Worked out signed so that passing below zero shows. From alpha 10 with step 4 the calls
    // leave 6, 2 and then 0, and only that last one answers 0; landing exactly on 0 still answers
    // 1.
    s32 alpha = (s32)s->t.alpha - (s32)m->alphaStep;
    s->t.alpha = (u8)(alpha < 0 ? 0 : alpha);
    return alpha < 0 ? 0 : 1;
}

s32 dbobj_fadeStreakSprite(FxSprite* s) {
    StreakMotion* m = motionOf<StreakMotion>(s);
    // For a streak, halfHeight is the share of the head-to-tail line that dbobj_streakQuad draws,
    // so this shortens the streak as well as thinning it.
    s->t.halfWidth *= 1.0f - m->shrink;
    s->t.halfHeight *= 1.0f - m->shrink;
    fadeAlpha(s, m);
    return 1;
}

s32 dbobj_fadeRigidSprite(FxSprite* s) {
    StreakMotion* m = motionOf<StreakMotion>(s);
    // Only halfHeight shrinks; the width stays as created.
    s->t.halfHeight *= 1.0f - m->shrink;
    fadeAlpha(s, m);
    return 1;
}

s32 dbobj_alphaFromPointer(FxSprite* s) {
    PointerMotion* m = motionOf<PointerMotion>(s);
    if (m->alpha == nullptr) return 1;
    float a = *m->alpha;
    // Clamped before the conversion, as a float outside the byte's range would not convert to a
    // usable alpha; the fraction is dropped.
    s->t.alpha = a > 255.0f ? 255 : a < 0.0f ? 0 : (u8)(s32)a;
    return 1;
}

s32 dbobj_positionFromPointers(FxSprite* s) {
    PointerMotion* m = motionOf<PointerMotion>(s);
    // All three coordinates are needed; with one missing the sprite stays where it is.
    if (m->position[0] == nullptr || m->position[1] == nullptr || m->position[2] == nullptr) return 1;
    fxsprite_head(s) = {*m->position[0], *m->position[1], *m->position[2]};
    return 1;
}

void dbobj_streakQuad(FxSprite* s, const Vec3f* eye, Vec3f out[4]) {
    const Vec3f& head = fxsprite_head(s);
    const Vec3f& tail = fxsprite_tail(s);
    float f = s->t.halfHeight;
    // halfHeight 1 reaches the tail, 0.5 stops halfway.
    Vec3f seg = {(tail.x - head.x) * f, (tail.y - head.y) * f, (tail.z - head.z) * f};
    Vec3f end = {head.x + seg.x, head.y + seg.y, head.z + seg.z};
    Vec3f away = {head.x - eye->x, head.y - eye->y, head.z - eye->z};
    Vec3f side;
    // The cross product is at right angles to both the streak and the line of sight, which turns
    // the quad's flat side to the eye.
    vec_cross(&seg, &away, &side);
    float len = port_sqrtf(side.x * side.x + side.y * side.y + side.z * side.z);
    // The length is 0 when head and tail coincide or the eye is in line with the streak; the quad
    // then has no width instead of dividing by zero.
    float k = len != 0.0f ? s->t.halfWidth / len : 0.0f;
    side = {side.x * k, side.y * k, side.z * k};
    // The corners run round the outline, two at the head and then two at the far end, in the order
    // the copied vertices must match.
    out[0] = {head.x + side.x, head.y + side.y, head.z + side.z};
    out[1] = {head.x - side.x, head.y - side.y, head.z - side.z};
    out[2] = {end.x - side.x, end.y - side.y, end.z - side.z};
    out[3] = {end.x + side.x, end.y + side.y, end.z + side.z};
}

void* dbobj_streakSpriteVertices(FxSprite* s, s32 view) {
    Vec3f eye;
    if (!dbobj_eye(view, &eye)) return nullptr;
    s32 created = 0;
    GfxInputVertex* v = (GfxInputVertex*)fxutil_getFrameBlock(s->frameBlocks, view, sizeof s->vertices, &created);
    if (v == nullptr) return nullptr;
    // A new block first takes the sprite's own vertices, because the loop below writes positions
    // only.
    if (created) memcpy(v, s->vertices, sizeof s->vertices);
    Vec3f q[4];
    dbobj_streakQuad(s, &eye, q);
    for (s32 i = 0; i < 4; i++) {
        v[i].x = (s16)(s32)q[i].x;
        v[i].y = (s16)(s32)q[i].y;
        v[i].z = (s16)(s32)q[i].z;
    }
    return v;
}

void* dbobj_rigidSpriteVertices(FxSprite* s, s32 view) {
    // Both directions are constants, so unlike the streak no eye position is looked up here.
    static const Vec3f across = {1.0f, 0.0f, 0.0f};
    static const Vec3f along = {0.0f, 1.0f, 1.0f};
    return fxsprite_buildVertices(s, &across, &along, view);
}

// ---- The joint streamer ----

// Pair 0, the cutscene's: a short white streak sent off flat from the tip of
// joint 5, looking like the tracers (their image and presets), fading over
// its last 16 ticks.
const JointStreamerPair dbobj_jointStreamerPairs[JOINT_STREAMER_PAIRS] = {
    {5, 65, {0, 0}, {0.0f, 0.0f, 14.0f}, {0.0f, 0.0f, 78.0f}, 6.0f, 4.0f, 20.0f, 0.0f, 0.98f, 0.02f, 40, 16, 16, {0, 0}},
};

namespace {

enum : s32 {
    STREAMER_RENDER_PRESET = 1,
    STREAMER_COMBINE_PRESET = 35,
};
constexpr float STREAMER_FLAT_MIN = 0.0001f;  // below this the points give no horizontal direction

// A timed, fully lit white sprite in the streamer's look (the tracers'
// presets) at a point.
void streamer_look(FxSpriteTemplate* t, u8 sprite, s16 life, float halfWidth, float halfHeight, Vec3f position) {
    // Clears every field not set below, so a caller must fill in others, such as rotation, after
    // this call.
    memset(t, 0, sizeof *t);
    t->spriteId = sprite;
    t->renderPreset = STREAMER_RENDER_PRESET;
    t->combinePreset = STREAMER_COMBINE_PRESET;
    t->life = life;
    t->colour[0] = t->colour[1] = t->colour[2] = t->colour[3] = 255;
    t->halfWidth = halfWidth;
    t->halfHeight = halfHeight;
    t->position = position;
    t->scale = {1.0f, 1.0f, 1.0f};
    t->flags = FXSPRITE_TIMED;
    t->alpha = 255;
    t->brightness = 255;
}

}  // namespace

// Answers null without creating anything when the character, its joints, the pair number or the
// direction is unusable, and also when no sprite can be had.
FxSprite* dbobj_jointStreamer(Character* ch, s32 pair, s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->joints == nullptr) return nullptr;
    if (pair < 0 || pair >= JOINT_STREAMER_PAIRS) {
        port_log("[dbobj] joint streamer pair %d past the %d of the table\n", (int)pair, (int)JOINT_STREAMER_PAIRS);
        return nullptr;
    }
    const JointStreamerPair& row = dbobj_jointStreamerPairs[pair];
    const FloatMatrix* joint = (const FloatMatrix*)ch->joints + row.joint;
    Vec3f a, b;
    mtx_localToWorld(&row.from, &a, joint);
    mtx_localToWorld(&row.toward, &b, joint);
    // Height is left out, so the streak flies level however the joint is tilted.
    float dx = b.x - a.x, dz = b.z - a.z;
    float flat = port_sqrtf(dx * dx + dz * dz);
    // Also keeps the division by flat further down away from zero.
    if (flat < STREAMER_FLAT_MIN) return nullptr;
    FxSpriteTemplate t;
    streamer_look(&t, row.sprite, row.life, row.halfWidth, row.length, a);
    t.rotation = a;
    FxSprite* s = fxsprite_createWhite(&t, SPRITE_MOTION_RIGID, SPRITE_MOTION_RIGID, 0, SPRITE_MOTION_RIGID, 0,
                                       (s32)sizeof(StreakMotion), ownerTag, list);
    if (s == nullptr) return nullptr;
    StreakMotion* m = motionOf<StreakMotion>(s);
    // Fields the table row does not supply start at 0, among them lag, which the rigid motion does
    // not read.
    memset(m, 0, sizeof *m);
    // Scales the horizontal direction to the row's speed: dx 3, dz 4 and speed 10 give flat 5, k 2
    // and a velocity of (6, 0, 8).
    float k = row.speed / flat;
    m->velocity = {dx * k, 0.0f, dz * k};
    m->gravity = row.gravity;
    m->damping = row.damping;
    m->shrink = row.shrink;
    m->fadeStart = row.fadeStart;
    m->alphaStep = row.alphaStep;
    return s;
}

// ---- The pointer sprite ----

namespace {
enum : s32 {
    POINTER_BUILDER = 0,  // the plain billboard
};
constexpr float POINTER_HALF_SIZE = 20.0f;
}  // namespace

// Keeps the pointers, not the values, so the three coordinates and the alpha must stay valid for
// as long as the sprite's motions read them.
FxSprite* dbobj_pointerSprite(void* object, float* const position[3], float* alpha, s32 value, s32 frames,
                              s32 ownerTag, s32 list) {
    if (object == nullptr || position == nullptr || position[0] == nullptr || position[1] == nullptr ||
        position[2] == nullptr || alpha == nullptr || frames == 0)
        return nullptr;
    // The joint streamer's white look (the tracers' image and presets).
    FxSpriteTemplate t;
    streamer_look(&t, dbobj_jointStreamerPairs[0].sprite, (s16)frames, POINTER_HALF_SIZE, POINTER_HALF_SIZE,
                  {*position[0], *position[1], *position[2]});
    FxSprite* s = fxsprite_createWhite(&t, SPRITE_MOTION_POINTER, SPRITE_SECOND_POINTER, 0, POINTER_BUILDER, 0,
                                       (s32)sizeof(PointerMotion), ownerTag, list);
    if (s == nullptr) return nullptr;
    PointerMotion* m = motionOf<PointerMotion>(s);
    m->object = object;
    for (s32 i = 0; i < 3; i++) m->position[i] = position[i];
    m->alpha = alpha;
    m->value = value;
    // The look set alpha to 255; reading the outside value now keeps the sprite from starting
    // fully opaque. It needs m->alpha to be set first.
    dbobj_alphaFromPointer(s);
    return s;
}
