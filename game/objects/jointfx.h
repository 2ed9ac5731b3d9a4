// Joint effects (object kind 32): effect sprites that sit on points fixed to
// a character's joints for a short random hold, follow the joints as the
// character animates, then let go, fall under gravity, fade and leave a small
// splash where they land. New sprites keep appearing on the free points at a
// steady rate. Without the character's joint matrices the effect becomes a
// waiting task (task kind 8) that starts it again once the model is back.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/collision/collision_ground.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    JOINTFX_KIND = 32,
    JOINTFX_SLOTS = 60,
    JOINTFX_TYPES = 5,
    JOINTFX_STYLES = 2,
    JOINTFX_LEVEL_STYLES = 13,
    JOINTFX_SPRITE_EXTRA = 96,
    JOINTFX_HOLD_UPDATE = 12,   // effect-sprite update handler of an attached sprite
    JOINTFX_FALL_UPDATE = 13,   // ... of a released sprite
    JOINTFX_FADE_SECOND = 18,   // second handler of a released sprite
    JOINTFX_BUILDER = 13,       // vertex builder of both
    JOINTFX_WAIT_UPDATE = 13,   // task update handler of the waiting task
    JOINTFX_WAIT_TASK_KIND = 8,
    JOINTFX_UNTIMED_WAIT = 300,
    JOINTFX_MSG_END_SOON = 13,  // the effect ends in 100 ticks
    JOINTFX_END_SOON_TICKS = 100,
};

struct JointFxParams {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5;
    s16 timer;             // 6: ticks left while flags bit 0 is set
    u8 flags;              // 8: bit 0 timed
    u8 type;               // 9: row of the type table
    u8 pad10[2];
};
static_assert(offsetof(JointFxParams, timer) == 6);
static_assert(offsetof(JointFxParams, type) == 9);
static_assert(sizeof(JointFxParams) == 12);

struct JointFxSlot {
    FxSprite* sprite;       // none while the slot is free
    s32 hold;               // ticks before the sprite lets go
    JointFxSlot* nextFree;  // the free-slot walk of the update
};
static_assert(sizeof(JointFxSlot) == 12);

struct JointFx {
    ObjectHeader head;
    JointFxParams p;        // 16
    float spawnCredit;      // 28
    s32 liveCount;          // 32
    JointFxSlot* slots;     // 36
    u8* extra;              // 40: the caller's bytes behind the slots
    u8 levelStyle;          // 44
    u8 pad45[3];
    JointFxSlot slotArray[JOINTFX_SLOTS];  // 48
};
static_assert(offsetof(JointFx, p) == 16);
static_assert(offsetof(JointFx, spawnCredit) == 28);
static_assert(offsetof(JointFx, levelStyle) == 44);
static_assert(offsetof(JointFx, slotArray) == 48);
static_assert(sizeof(JointFx) == 768);

struct JointFxPoint {
    float x, y, z;  // in the joint's local space
    u8 joint;
    u8 pad[3];
};
static_assert(sizeof(JointFxPoint) == 16);

struct JointFxType {
    u8 style;
    s32 pointCount;
    const JointFxPoint* points;  // none: the type makes no sprites
    float rate;                  // new sprites per unit of frame time
    s32 maxLive;
    s16 holdMin;
    s16 holdRange;
};

struct JointSpriteStyle {
    u16 fallLifeMin;
    s16 fallLifeRange;
    float baseWidth, baseHeight, widthSwing, heightSwing;
};

// The 96 extra bytes of every joint sprite.
struct JointSpriteExtra {
    float vx, vy, vz;      // 0: fall velocity
    float gravity;         // 12
    float drag;            // 16
    s16 fadeStart;         // 20
    s16 fadeRate;          // 22
    float trail;           // 24
    float lean;            // 28
    u8 style;              // 32
    u8 phaseA, phaseB;     // 33
    u8 phaseSpeedA, phaseSpeedB;  // 35
    u8 pad37[3];
    float baseWidth, baseHeight, widthSwing, heightSwing;  // 40
    GroundHit ground;      // 56
    u8 levelStyle;         // 92
    u8 pad93[3];
};
static_assert(offsetof(JointSpriteExtra, style) == 32);
static_assert(offsetof(JointSpriteExtra, baseWidth) == 40);
static_assert(offsetof(JointSpriteExtra, ground) == 56);
static_assert(sizeof(JointSpriteExtra) == JOINTFX_SPRITE_EXTRA);

// The type rows. The joint point lists are game data that the port does not
// have yet; a row without its list makes no sprites.
extern JointFxType jointfx_types[JOINTFX_TYPES];
extern const JointSpriteStyle jointfx_styles[JOINTFX_STYLES];
extern const u8 jointfx_levelSprites[JOINTFX_LEVEL_STYLES];

JointFx* jointfx_create(const JointFxParams* params, s32 extraBytes, s32 ownerTag, s32 list);
void jointfx_broadcast(void* data, s32 message);
void jointfx_releaseAll(JointFx* fx);

// Kind row 32.
void jointfx_update(ObjectHeader* inst, ObjectHeader* next);
void jointfx_onMessage(ObjectHeader* inst, void* data, s32 message);
void jointfx_kill(ObjectHeader* inst);
void jointfx_delete(ObjectHeader* inst);

// Effect-sprite handlers.
s32 jointfx_spriteHold(FxSprite* s);
s32 jointfx_spriteFall(FxSprite* s);
s32 jointfx_spriteFade(FxSprite* s);
void* jointfx_buildSpriteVertices(FxSprite* s, s32 view);

// The waiting task.
void jointfx_waitTaskUpdate(TimedTask* task);
void jointfx_waitTaskMessage(TimedTask* task, void* data, s32 message);
