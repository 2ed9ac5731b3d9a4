// Small effect hooks that other modules' tables call, and two level effect
// tasks: the one-shot flag of the swirling debris, a level's ambient sound,
// the animated segment textures, the sparks at the legs of a many-legged
// character, the landing burst of a character's liquid watch, signal lamps,
// ceiling drips over a placement and the bubbling ground points around a
// player.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct Placement;
struct CollisionNode;
struct FxSprite;
struct ObjectHeader;
struct StateWatch;
struct TimedTask;

enum : s32 {
    ANIMSEG_SEGMENTS = 6,
    ANIMSEG_LIST_A_SEGMENTS = 4,   // segments 2..5 from list A, 6 and 7 from list B
    ANIMSEG_FRAMES = 5,
    ANIMSEG_FIRST_SEGMENT = 2,
    ANIMSEG_FRAME_STRIDE = 13,     // each segment runs this many frames ahead of the last
    ANIMSEG_COUNTER_PER_TICK = 64,
    LEG_CONTACT_FIRST = 3,
    LEG_CONTACT_LAST = 8,
    LEG_CONTACT_EFFECT = 14,
    SIGNAL_LAMP_MESSAGE = 54,
    CEILING_DRIP_UPDATE = 33,
    CEILING_DROP_UPDATE = 28,
    GROUND_POINT_UPDATE = 32,
};

// The one-shot flag: a level-record hook sets it, the swirling debris's
// pre-hook takes it.
extern u8 levelfx_oneShot;
s32 levelfx_setOneShot(s32 argument);
s32 swirl_takeOneShot(TimedTask* task);

struct Prop;
enum : s32 {
    PROP_EFFECT_DELAY = 100,  // ticks before a prop's delayed effect starts
    PROP_EFFECT_EXPIRY = 2,   // the timed tasks' expiry row that starts it
};
// The delayed particle-system effect of the props with ids 251 to 254 (types
// 1, 2, 4 and 3): a task that starts it when its 100 ticks are over. Any
// other id kills the task at once; null when the heap refuses.
TimedTask* fx_taskForPropState(Prop* prop);
// Timed-task expiry 2: the effect of the task's type.
void fx_startDelayedEffect(TimedTask* task);

// Level effect hook 26: the ambient sound over floors of surface kinds 3 and 4.
extern u8 levelfx_ambientTimer;
void levelfx_ambientSound26(s32 argument);

// The animated segments: level effect hook 24 steps the counter (frame =
// counter / 256); the view set-up binds segments 2..7.
extern u16 segtex_animCounter;
extern const u16 AnimatedSegmentLists[2][ANIMSEG_FRAMES];
void segtex_stepAnimatedSegments(s32 argument);
DisplayListCommand* segtex_bindAnimatedSegments(DisplayListCommand* gfx);

// Contact picker 8 and contact effect 14: a spark flash at the contact point
// of leg 3..8; the point alone (1 for legs 3..8, else 0).
s32 contactfx_pickLegSpark(s32 material, Character* ch);
void contactfx_legSpark(Character* ch, s32 leg, s32 remaining);
s32 contactfx_legPoint(Character* ch, s32 leg, Vec3f* out);

// Hook 22 of the liquid watch: preset burst 5 and sound 17 where the
// character lands; 0 without ground.
s32 statewatch_landingBurst(StateWatch* watch);

// Message 54 of the signal lamps (class-3 world objects of rows 12, 13, 14):
// data byte 0 is the signal state.
void signallamp_onMessage(ObjectHeader* sprite, void* data, s32 message);

// Ceiling drips (task update 33) over a placement, their drops (effect-sprite
// update 28).
struct CeilingDripData {
    Placement* placement;  // 0
    float area;            // 4
    float accumulator;     // 8
    CollisionNode* node;   // 12: under the placement's position
    GroundHit ceiling;     // 16: the cached ceiling triangle
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(CeilingDripData, ceiling) == 16);
static_assert(sizeof(CeilingDripData) == 52);
void ceilingdrip_update(TimedTask* task);
s32 ceilingdrip_dropFall(FxSprite* drop);

// Bubbling ground points near a player's character: a task at a random point
// ahead of the player (start height, ground searched down to the limit).
struct GroundPointData {
    float x, y, z;
    float accumulator;
};
static_assert(sizeof(GroundPointData) == 16);
TimedTask* bubbles_startGroundPoint(Character* ch, float startHeight, float limit);
void bubbles_update(TimedTask* task);
