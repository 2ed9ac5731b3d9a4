// Effect-sprite motions 6 to 9: a streak whose tail trails its head, a rigid
// quad, a wobbling blob and a sprite whose alpha an outside float drives. The
// updates and second handlers return 1 to keep the sprite, 0 to end it.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/Effects/fxsprite.h"
#include "gfx/gfx_geometry.h"
#include "port.h"

// Motions 6 and 7 (7 has no tail lag).
struct StreakMotion {
    Vec3f velocity;    // 0
    float gravity;     // 12: added to the vertical velocity per frame-time unit
    float damping;     // 16: multiplies the horizontal velocity each frame
    float shrink;      // 20: the sizes lose this share each frame
    s16 fadeStart;     // 24: ticks of life from which the alpha fades
    s16 alphaStep;     // 26: alpha per tick of life left
    float lag;         // 28: how far the tail stays behind (6 only)
};
static_assert(offsetof(StreakMotion, fadeStart) == 24);
static_assert(sizeof(StreakMotion) == 32);

// Motion 8.
struct WobbleMotion {
    Vec3f velocity;    // 0
    float baseSize;    // 12
    float growth;      // 16
    float wobble[2];   // 20: scales of the width and the length, 0.8 to 1.2
    float speed[2];    // 28: their rates; the sign flips at the bounds
    float damping;     // 36
    u8 alphaStep;      // 40
    u8 pad41[3];
};
static_assert(offsetof(WobbleMotion, speed) == 28);
static_assert(sizeof(WobbleMotion) == 44);

// Motion 9.
struct PointerMotion {
    void* object;
    float* position[3];
    float* alpha;
    s32 value;
};
static_assert(sizeof(PointerMotion) == 24);

// The sprite's head and tail points (the template's position and its second point).
static inline Vec3f& fxsprite_head(FxSprite* s) { return s->t.position; }
static inline Vec3f& fxsprite_tail(FxSprite* s) { return s->t.rotation; }

s32 dbobj_updateStreakSprite(FxSprite* s);
s32 dbobj_updateRigidSprite(FxSprite* s);
s32 dbobj_updateWobbleSprite(FxSprite* s);
s32 dbobj_fadeStreakSprite(FxSprite* s);
s32 dbobj_fadeRigidSprite(FxSprite* s);
s32 dbobj_alphaFromPointer(FxSprite* s);
// Update 9: the head is put on the three position words.
s32 dbobj_positionFromPointers(FxSprite* s);
// The streak's quad from the head to head + (tail - head) x the length
// factor, its sides across the segment and the eye at the half width.
void dbobj_streakQuad(FxSprite* s, const Vec3f* eye, Vec3f out[4]);
// Vertex builder 6: the sprite's vertex block for the view, null without one.
void* dbobj_streakSpriteVertices(FxSprite* s, s32 view);
// Vertex builder 7: the quad around the head, half width along x and the
// length factor along y and z.
void* dbobj_rigidSpriteVertices(FxSprite* s, s32 view);

// The joint streamer: a rigid sprite sent off flat from a joint, along the
// horizontal line between two points in the joint's space.
struct JointStreamerPair {
    u8 joint;
    u8 sprite;          // the effect image
    u8 pad[2];
    Vec3f from;         // joint space: the sprite starts here
    Vec3f toward;       // joint space: the flight runs from `from` toward this
    float speed;        // units per frame-time unit
    float halfWidth;
    float length;       // the rigid quad's length factor
    float gravity;
    float damping;
    float shrink;
    s16 life;
    s16 fadeStart;
    s16 alphaStep;
    u8 pad2[2];
};
enum : s32 {
    JOINT_STREAMER_PAIRS = 1,
    SPRITE_MOTION_RIGID = 7,   // update, second handler and vertex builder
    SPRITE_MOTION_POINTER = 9,  // update
    // The pointer sprite's alpha handler: second row 9 holds the character
    // fire's flicker, so it takes the free row 8.
    SPRITE_SECOND_POINTER = 8,
};
extern const JointStreamerPair dbobj_jointStreamerPairs[JOINT_STREAMER_PAIRS];

struct Character;
// A white sprite kept on three outside floats with its alpha from a fourth,
// for `frames` ticks: null when a pointer is missing, frames is 0 or the heap
// refuses.
FxSprite* dbobj_pointerSprite(void* object, float* const position[3], float* alpha, s32 value, s32 frames,
                              s32 ownerTag, s32 list);

// Null without joint matrices, for a pair past the table, when the two
// points meet in the horizontal plane or when the heap refuses.
FxSprite* dbobj_jointStreamer(Character* ch, s32 pair, s32 ownerTag, s32 list);
