// Rotating sprites (object kind 14) of the impacts and drops: the rising
// flash of a surface impact (sprite hook 13) and the drop that the drop
// emitters of the level set-up let fall (timed-task expiry 1, sprite hook 15).
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "port.h"

enum : s32 {
    IMPACT_FLASH_HOOK = 13,
    PUFF_RISE_HOOK = 15,
    ROTATING_PUFF_EXPIRY = 1,
    PUFF_FLAG_QUAD = 0x1,        // the drop leaves a coloured quad where it ends
    PUFF_END_MARKER = -10000,    // an end height that means 200 below the start
};

// The instance of a rotating sprite as the impacts and drops fill it (the
// fields of the sprite objects' drawer, as the mass streaks also use them).
struct RotatingSpriteRecord {
    ObjectHeader header;
    u8 vertices[8][16];   // 16: two quads, one per frame parity
    s16 width;            // 144: drawn half sizes
    s16 height;           // 146
    s16 angle;            // 148
    s16 tilt;             // 150
    u16 frame;            // 152
    s16 speed;            // 154: animation speed per frame tick
    s16 baseWidth;        // 156: the flash's size of its mode
    s16 baseHeight;       // 158
    s16 info;             // 160
    s16 position[3];      // 162
    u16 flags;            // 168
    s16 age;              // 170: frame ticks since creation
    u8 sprite;            // 172
    u8 alpha;             // 173
    s16 floor;            // 174: the drop ends below this height
    s16 animInfo;         // 176
    s8 update;            // 178
    u8 dropFlag;          // 179: PUFF_FLAG_*
    s16 fallSpeed;        // 180
    u8 pad182[2];
};
static_assert(offsetof(RotatingSpriteRecord, frame) == offsetof(ObjSpriteRotating, position));
static_assert(offsetof(RotatingSpriteRecord, info) == offsetof(ObjSpriteRotating, info));
static_assert(offsetof(RotatingSpriteRecord, flags) == offsetof(ObjSpriteRotating, flags));
static_assert(offsetof(RotatingSpriteRecord, update) == offsetof(ObjSpriteRotating, update));
static_assert(offsetof(RotatingSpriteRecord, position) == 162);
static_assert(sizeof(RotatingSpriteRecord) == sizeof(ObjSpriteRotating));

struct TimedTask;

// The rising flash of a surface impact in size mode 0..2 with its texture.
ObjectHeader* impact_spawnFlashSprite(s32 mode, s32 sprite, float x, float y, float z);
void impactflash_update(ObjectHeader* inst);
// The drop emitter's expiry: a drop at the task's point, then the task
// re-arms for 100..227 ticks. Its data: x, y, z, end height (s16) and a flag.
void fx_taskRotatingPuff(TimedTask* task);
void fx_puffRise(ObjectHeader* inst);
