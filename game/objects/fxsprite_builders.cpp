// The vertex builders of the effect sprites and their simple motions. A
// builder writes the four corners of the sprite for one view into this
// frame's half of the view's frame block and returns it; a new block first
// takes the sprite's template vertices (colours and image coordinates) in
// both halves, so the builders write positions only.
#include <cmath>
#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/player/player_camera.h"


// Turns the template fields of a sprite into quad corners and moves those same fields on over
// time. Each builder asks fxsprite_viewBlock for memory, passes a null result on to its caller,
// works out world points in floats and hands them to fxsprite_corner for storage. The motions
// write no vertices: they change position, rotation, scale or size in the template, and a builder
// that runs later picks the change up. What rotation and scale mean depends on the builder (angles
// and factors, a second beam point, a previous position, an anchor), so a motion has to suit the
// builder it is paired with.
EffectVertex* fxsprite_viewBlock(FxSprite* s, s32 view) {
    s32 created = 0;
    void* half = fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (half == nullptr) return nullptr;
    // The copies go to the start of the block, not to `half`, which may be the second half. Both
    // halves are filled now because `created` is set only for a new block, and a later frame will
    // use the other half without any copy.
    if (created) {
        u8* block = (u8*)s->frameBlocks[view];
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    return (EffectVertex*)half;
}

// Positions end up as 16-bit integers, so the fraction is lost and the coordinates have to stay
// within -32768..32767; nothing clamps them. Colour and image coordinates are left as the template
// copy set them.
void fxsprite_corner(EffectVertex* v, float x, float y, float z) {
    v->x = (s16)math_truncToInt(x);
    v->y = (s16)math_truncToInt(y);
    v->z = (s16)math_truncToInt(z);
    v->flag = 0;
}

// The local corners (hw, hh), (-hw, hh), (-hw, -hh), (hw, -hh).
static const float fxsprite_localSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

static void* fxsprite_buildTransformed(FxSprite* s, s32 view, bool scaled) {
    EffectVertex* out = fxsprite_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const FxSpriteTemplate& t = s->t;
    FloatMatrix m;
    mtx_rotationDegrees(&m, t.rotation.x, t.rotation.y, t.rotation.z);
    // Row r holds the image of local axis r, so multiplying whole rows stretches the quad along
    // its own axes before it is turned. With halfWidth 10 and scale.x 2 a corner lies 20 units out
    // along the rotated x axis. The z factor changes nothing here, since the corners have local z
    // 0.
    if (scaled) {
        const float k[3] = {t.scale.x, t.scale.y, t.scale.z};
        for (s32 r = 0; r < 3; r++)
            for (s32 c = 0; c < 4; c++) m.m[r][c] *= k[r];
    }
    // Row 3 is the translation. The scale loop stops at row 2, so the position is never multiplied
    // by the scale.
    m.m[3][0] = t.position.x;
    m.m[3][1] = t.position.y;
    m.m[3][2] = t.position.z;
    for (s32 i = 0; i < 4; i++) {
        float x, y, z;
        mtx_transformPoint(&m, &x, &y, &z, fxsprite_localSigns[i][0] * t.halfWidth,
                           fxsprite_localSigns[i][1] * t.halfHeight, 0.0f);
        fxsprite_corner(&out[i], x, y, z);
    }
    return out;
}

void* fxsprite_buildRotated(FxSprite* s, s32 view) { return fxsprite_buildTransformed(s, view, true); }
// This variant ignores t.scale entirely, so growth applied by fxsprite_motionFree does not show
// with it.
void* fxsprite_buildRotatedUnscaled(FxSprite* s, s32 view) { return fxsprite_buildTransformed(s, view, false); }

// `a` and `b` are the world directions of the width and the height. They are not normalised, so
// their length scales the sprite: halfWidth 10 with a = (0, 0, 2) moves the first corner 20 units
// in z. The template's rotation and scale are not read.
void* fxsprite_buildVertices(FxSprite* s, const Vec3f* a, const Vec3f* b, s32 view) {
    EffectVertex* out = fxsprite_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const FxSpriteTemplate& t = s->t;
    for (s32 i = 0; i < 4; i++) {
        float ka = fxsprite_localSigns[i][0] * t.halfWidth, kb = fxsprite_localSigns[i][1] * t.halfHeight;
        fxsprite_corner(&out[i], t.position.x + ka * a->x + kb * b->x, t.position.y + ka * a->y + kb * b->y,
                        t.position.z + ka * a->z + kb * b->z);
    }
    return out;
}

// Needs at least six floats in `extra`: the width axis, then the height axis. fxsprite_motionGrow
// reads the float right after them, so the two can share one block.
void* fxsprite_buildOnBasis(FxSprite* s, s32 view) {
    const float* basis = (const float*)s->extra;
    Vec3f a = {basis[0], basis[1], basis[2]};
    Vec3f b = {basis[3], basis[4], basis[5]};
    return fxsprite_buildVertices(s, &a, &b, view);
}

// An upright rectangle facing the view's player, leaning by `lean` radians
// in the plane that faces the view. halfHeight is the full height here and
// scale.y the vertical anchor (0: the bottom at the position, 1: the top).
static void* fxsprite_buildFacing(FxSprite* s, s32 view, s32 mode, float lean) {
    EffectVertex* out = fxsprite_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const FxSpriteTemplate& t = s->t;
    // The width runs along (cs, 0, -sn), a horizontal unit vector across the view, so the sprite
    // turns about the vertical axis only and stays upright when the camera looks up or down.
    float sn = object_viewSine[view], cs = object_viewCosine[view];
    // The distance from bottom to top is halfHeight whatever the anchor. With halfHeight 40 and
    // scale.y 0.25 the bottom is at -10 and the top at 30.
    float hw = t.halfWidth, bottom = -t.halfHeight * t.scale.y, top = t.halfHeight - t.halfHeight * t.scale.y;
    // Plane points (u, w) of the corners, in drawing order.
    float plane[4][2];
    // Both orders go round the rectangle in the same direction, but start at neighbouring corners.
    // The image coordinates belong to the vertex slots, so changing the mode turns the picture by
    // a quarter without moving the rectangle.
    if (mode == 0) {
        const float p[4][2] = {{hw, bottom}, {-hw, bottom}, {-hw, top}, {hw, top}};
        memcpy(plane, p, sizeof plane);
    } else {
        const float p[4][2] = {{-hw, bottom}, {-hw, top}, {hw, top}, {hw, bottom}};
        memcpy(plane, p, sizeof plane);
    }
    float cl = 1.0f, sl = 0.0f;
    // The turn is about the plane's origin, which is the sprite's position, so the anchor point
    // stays put while the rest swings round it.
    if (lean != 0.0f) {
        cl = math_cosine(lean);
        sl = math_sine(lean);
    }
    for (s32 i = 0; i < 4; i++) {
        float u = plane[i][0] * cl - plane[i][1] * sl, w = plane[i][0] * sl + plane[i][1] * cl;
        fxsprite_corner(&out[i], t.position.x + u * cs, t.position.y + w, t.position.z - u * sn);
    }
    return out;
}

void* fxsprite_buildUpright(FxSprite* s, s32 view, s32 mode) { return fxsprite_buildFacing(s, view, mode, 0.0f); }

// Builder 3 keeps the previous position in rotation x and z: the sideways
// speed across the view tilts the sprite, at most a quarter turn.
void* fxsprite_buildLeaning(FxSprite* s, s32 view) {
    const FxSpriteTemplate& t = s->t;
    float sn = object_viewSine[view], cs = object_viewCosine[view];
    // This is the previous position minus the current one, so v is negative when the sprite moves
    // towards +u.
    float v = ((t.rotation.x - t.position.x) * cs - (t.rotation.z - t.position.z) * sn) * game_frameTimeInverse;
    // The square root keeps fast sprites from tipping over too soon: at scale.x 0.1 a speed of 9
    // leans 0.3 radians and a speed of 36 only 0.6.
    float lean = sqrtf(fabsf(v)) * t.scale.x;
    if (lean > MATH_HALF_PI) lean = MATH_HALF_PI;
    // A positive lean moves the top towards -u, so with this sign the top trails behind the
    // movement. At rest the result is -0.0, which still compares equal to zero and leaves the
    // sprite upright.
    if (v >= 0.0f) lean = -lean;
    return fxsprite_buildFacing(s, view, 0, lean);
}

// The beam starts at the position and runs towards the point kept in rotation. halfHeight times
// scales[1] is the fraction of that distance covered: 1 ends exactly at the point, 0.5 halfway.
void* fxsprite_buildBeamScaled(FxSprite* s, s32 mode, const float* scales, s32 view) {
    const float* eye = player_getPosition(view);
    if (eye == nullptr) return nullptr;
    EffectVertex* out = fxsprite_viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const FxSpriteTemplate& t = s->t;
    const Vec3f& p = t.position;
    float k = t.halfHeight * scales[1];
    Vec3f l = {(t.rotation.x - p.x) * k, (t.rotation.y - p.y) * k, (t.rotation.z - p.z) * k};
    Vec3f e = {p.x + l.x, p.y + l.y, p.z + l.z};
    Vec3f toMid = {p.x + l.x * 0.5f - eye[0], p.y + l.y * 0.5f - eye[1], p.z + l.z * 0.5f - eye[2]};
    Vec3f w;
    // The cross product is perpendicular to both the beam and the line from the eye to its middle,
    // so the flat side of the strip turns towards the eye.
    vec_cross(&l, &toMid, &w);
    float len = sqrtf(w.x * w.x + w.y * w.y + w.z * w.z);
    // The length is zero when the beam has no extent or points straight at the eye. The width then
    // becomes zero instead of dividing by zero, and the quad collapses to a line.
    if (len != 0.0f) {
        float f = t.halfWidth * scales[0] / len;
        w = {w.x * f, w.y * f, w.z * f};
    } else {
        w = {0.0f, 0.0f, 0.0f};
    }
    const Vec3f* ends[4];
    float side[4];
    // As in fxsprite_buildFacing, the two modes start the same outline at neighbouring corners,
    // which decides whether the image runs along or across the beam.
    if (mode == 0) {
        const Vec3f* e4[4] = {&p, &e, &e, &p};
        const float s4[4] = {-1, -1, 1, 1};
        memcpy(ends, e4, sizeof ends), memcpy(side, s4, sizeof side);
    } else {
        const Vec3f* e4[4] = {&p, &p, &e, &e};
        const float s4[4] = {1, -1, -1, 1};
        memcpy(ends, e4, sizeof ends), memcpy(side, s4, sizeof side);
    }
    for (s32 i = 0; i < 4; i++)
        fxsprite_corner(&out[i], ends[i]->x + side[i] * w.x, ends[i]->y + side[i] * w.y, ends[i]->z + side[i] * w.z);
    return out;
}

// Mode and view are in the opposite order to fxsprite_buildBeamScaled. Both are s32, so the
// compiler will not notice a swap.
void* fxsprite_buildBeam(FxSprite* s, s32 view, s32 mode) {
    static const float ones[2] = {1.0f, 1.0f};
    return fxsprite_buildBeamScaled(s, mode, ones, view);
}

// ---- Motions ----

struct FxSpriteFreeMotion {
    u32 owner;          // 0: the owner-reference message handler's
    u8 ownerBytes[4];   // 4
    Vec3f velocity;     // 8
    Vec3f spin;         // 20: degrees per unit of frame time
    Vec3f growth;       // 32
    float acceleration; // 44: vertical
};
// The motion casts `extra` straight to this struct, so size and offsets must match whatever fills
// those bytes.
static_assert(sizeof(FxSpriteFreeMotion) == 48);

struct FxSpriteDampedMotion {
    Vec3f velocity;     // 0
    float gravity;      // 12
    float drag;         // 16: factor per tick
    Vec3f spin;         // 20
};
static_assert(sizeof(FxSpriteDampedMotion) == 32);

s32 fxsprite_motionFree(FxSprite* s) {
    FxSpriteFreeMotion* m = (FxSpriteFreeMotion*)s->extra;
    FxSpriteTemplate& t = s->t;
    float ft = game_frameTime;
    // The velocity changes before the move, so the new value already counts this frame: from rest,
    // with acceleration -2 and frame time 1, the sprite drops 2 units at once.
    if (t.flags & FXSPRITE_MOTION_ACCELERATE) m->velocity.y += m->acceleration * ft;
    if (t.flags & FXSPRITE_MOTION_MOVE) {
        t.position.x += m->velocity.x * ft;
        t.position.y += m->velocity.y * ft;
        t.position.z += m->velocity.z * ft;
    }
    if (t.flags & FXSPRITE_MOTION_SPIN) {
        t.rotation.x += m->spin.x * ft;
        t.rotation.y += m->spin.y * ft;
        t.rotation.z += m->spin.z * ft;
    }
    if (t.flags & FXSPRITE_MOTION_GROW) {
        t.scale.x += m->growth.x * ft;
        t.scale.y += m->growth.y * ft;
        t.scale.z += m->growth.z * ft;
    }
    t.brightness = 255;
    return 1;
}

// The same amount is added to both half sizes, so a sprite that is not square changes its
// proportions as it grows.
s32 fxsprite_motionGrow(FxSprite* s) {
    float rate = ((const float*)s->extra)[6];
    s->t.halfWidth += rate * game_frameTime;
    s->t.halfHeight += rate * game_frameTime;
    return 1;
}

s32 fxsprite_motionDamped(FxSprite* s) {
    FxSpriteDampedMotion* m = (FxSpriteDampedMotion*)s->extra;
    FxSpriteTemplate& t = s->t;
    float ft = game_frameTime, inv = game_frameTimeInverse;
    Vec3f old = m->velocity;
    // Drag is applied once per tick, not scaled by frame time: a drag of 0.9 over a frame of two
    // ticks leaves 0.81 of the velocity.
    for (u32 i = 0; i < game_frameTicks; i++) {
        m->velocity.x *= m->drag;
        m->velocity.y *= m->drag;
        m->velocity.z *= m->drag;
    }
    // Gravity is added after the loop, so this frame's share of it is not damped until the next
    // call.
    m->velocity.y += m->gravity * ft;
    // The velocity change times `inv` is an acceleration, and half of it times ft squared is added
    // to the old velocity's path. The sprite thus moves at the mean of old and new velocity: 10
    // falling to 6 over a frame time of 1 gives 8 units.
    t.position.x += (old.x + (m->velocity.x - old.x) * inv * 0.5f * ft) * ft;
    t.position.y += (old.y + (m->velocity.y - old.y) * inv * 0.5f * ft) * ft;
    t.position.z += (old.z + (m->velocity.z - old.z) * inv * 0.5f * ft) * ft;
    t.rotation.x += m->spin.x * ft;
    t.rotation.y += m->spin.y * ft;
    t.rotation.z += m->spin.z * ft;
    return 1;
}
