// The flat effect (object kind 4): one textured square that grows from a
// point and fades out, lying on the ground, standing upright facing a
// direction, or turned by two byte angles. All flat effects share one
// animated texture that the kind's draw-begin hook loads once per drawn view.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct SpriteInfo;

enum : s32 {
    FLATFX_KIND = 4,
    FLATFX_SIZE = 168,
    FLATFX_FLAT = -1,  // the angle of a square lying on the ground
};

enum : u8 {
    FLATFX_MODE_FLAT = 0,
    FLATFX_MODE_UPRIGHT = 1,
    FLATFX_MODE_TURNED = 2,
};

// A display vertex as the G_VTX command reads it.
struct FlatVertex {
    s16 x, y, z;
    s16 flag;
    s16 s, t;  // 1/32 texel
    u8 colour[4];
};
static_assert(sizeof(FlatVertex) == 16);

struct FlatEffect {
    ObjectHeader head;
    FlatVertex vertices[2][4];  // 16: one square per frame parity
    s8 normalZ;                // 144: upright mode, -cos(angle) x 127
    s8 normalX;                // 145: upright mode, sin(angle) x 127
    u8 life;                   // 146: frame ticks left
    u8 lifeStart;              // 147
    u8 extra;                  // 148: the creator's byte, not read here
    u8 mode;                   // 149: FLATFX_MODE_*
    s16 growth;                // 150: half-size added per frame tick
    s16 x, y, z;               // 152: centre
    s16 halfSize;              // 158
    u8 angleA, angleB;         // 160: byte angles of the turned mode
    u8 pad162[6];
};
static_assert(offsetof(FlatEffect, vertices) == 16);
static_assert(offsetof(FlatEffect, normalZ) == 144);
static_assert(offsetof(FlatEffect, life) == 146);
static_assert(offsetof(FlatEffect, growth) == 150);
static_assert(offsetof(FlatEffect, x) == 152);
static_assert(offsetof(FlatEffect, halfSize) == 158);
static_assert(offsetof(FlatEffect, angleA) == 160);
static_assert(sizeof(FlatEffect) == FLATFX_SIZE);

// The leading display list of kind 4.
extern const DisplayListCommand FlatEffectSetupList[];
// The shared texture offset (frames x 128), advanced by every draw-begin.
extern u16 flatfx_textureOffset;
// The shared flat-effect image of the game's data; the texture load is left
// out while it is not set.
extern const SpriteInfo* flatfx_image;

void flatfx_create(s32 angle, s32 x, s32 y, s32 z, s32 growth, s32 life, s32 extra, s32 ownerTag, s32 list);
void flatfx_createTurned(s32 angleA, s32 angleB, s32 x, s32 y, s32 z, s32 growth, s32 life, s32 extra, s32 ownerTag,
                         s32 list);
void flatfx_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* flatfx_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* flatfx_drawBegin(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);
