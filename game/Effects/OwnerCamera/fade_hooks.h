// Rows of other modules' handler tables that live with the owner camera
// rule: object-sprite hooks 10 and 11, the parameter ribbons' fade step 2
// and quad update handler 4. Each works in the 16-bit (or byte) widths of
// its owner's fields, so sums wrap as those fields do.
#pragma once

#include <cstddef>

#include "game/core/objsprite.h"
#include "port.h"

struct ParticleSystem;
struct Quad;

enum : s32 {
    OBJSPRITE_HOOK_FALL_STRETCH = 10,
    OBJSPRITE_HOOK_GROW_THEN_FADE = 11,
    PSYS_FADE_STEP_LIFE = 2,
    QUAD_UPDATE_LIFE_FADE = 4,
};

// A rotating sprite (kind 14) that falls and stretches. Its fields sit in
// the bytes of the sprite record that the sprite itself leaves free, at the
// places the rain's streaks keep their height, position and fall speed.
struct FallStretchSprite {
    ObjectHeader header;
    u8 vertices[8][16];  // 16
    s16 width;           // 144
    s16 halfHeight;      // 146
    u8 pad148[4];
    u16 frame;           // 152
    s16 speed;           // 154
    u8 pad156[4];
    s16 info;            // 160
    s16 position[3];     // 162
    u16 flags;           // 168
    s16 fallSpeed;       // 170: 1/256 units a frame
    u8 pad172[2];
    s16 fallAccel;       // 174: added to the fall speed per frame tick
    s16 animInfo;        // 176
    s8 update;           // 178
    u8 pad179[5];
};
static_assert(offsetof(FallStretchSprite, frame) == offsetof(ObjSpriteRotating, position));
static_assert(offsetof(FallStretchSprite, info) == offsetof(ObjSpriteRotating, info));
static_assert(offsetof(FallStretchSprite, flags) == offsetof(ObjSpriteRotating, flags));
static_assert(offsetof(FallStretchSprite, animInfo) == offsetof(ObjSpriteRotating, animInfo));
static_assert(offsetof(FallStretchSprite, update) == offsetof(ObjSpriteRotating, update));
static_assert(offsetof(FallStretchSprite, fallSpeed) == 170);
static_assert(offsetof(FallStretchSprite, fallAccel) == 174);
static_assert(sizeof(FallStretchSprite) == sizeof(ObjSpriteRotating));

// Hook 11 of an extended sprite (kinds 5 and 66): the parameter word after
// the texture word holds the growth rate in its low half and the scale
// limit in its high half; the sprite's two sizes are its scales.
enum : u32 { GROW_FADE_PARAM_OFFSET = 24 };
static_assert(GROW_FADE_PARAM_OFFSET == offsetof(ObjSpriteExtended, textureWord) + 4);

void objsprite_hookFallStretch(ObjectHeader* sprite);
void objsprite_hookGrowThenFade(ObjectHeader* sprite);
s32 psys_paramHookLifeFade(ParticleSystem* system);
s32 quad_hookLifeFade(Quad* quad);
