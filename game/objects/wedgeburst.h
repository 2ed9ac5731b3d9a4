// Wedge bursts (object kind 13): three textured wedges fanned out from a
// point at random headings; their texture slides along them for ten updates,
// at the fifth each throws an animated sprite from its far end, and then the
// burst is gone. Its point also becomes the level's scenery origin.
// The same effect file gives the pulsing model particle (motion 6).
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct ModelParticle;
struct SpriteInfo;

enum : s32 {
    CROSSQUAD_KIND = 13,
    CROSSQUAD_WEDGES = 3,
    CROSSQUAD_UPDATES = 10,   // the burst's whole life in updates
    CROSSQUAD_THROW_AT = 5,   // the update that throws the sprites
};

struct CrossQuad {
    ObjectHeader head;                      // 0
    s16 state;                              // 16
    s16 spare;                              // 18
    FixedMatrix matrices[CROSSQUAD_WEDGES]; // 20
    u8 counter;                             // 212: updates left
    u8 pad213;
    s16 x, y, z;                            // 214: the origin
    float scale;                            // 220
};
static_assert(offsetof(CrossQuad, matrices) == 20);
static_assert(offsetof(CrossQuad, counter) == 212);
static_assert(offsetof(CrossQuad, x) == 214);
static_assert(offsetof(CrossQuad, scale) == 220);
static_assert(sizeof(CrossQuad) == 224);

// The image of the wedges and of the sprites they throw (the shared effect
// image of the game's data); the texture load and the sprites are left out
// while it is not set.
extern const SpriteInfo* crossquad_image;
extern const DisplayListCommand crossquad_leadList[];

void crossquad_create(s16 x, s16 y, s16 z, float scale, s32 list);

// The kind row's slots.
void crossquad_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* crossquad_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* crossquad_preDraw(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);
DisplayListCommand* crossquad_postDraw(DisplayListCommand* gfx, s32 kind, s32 view);

// A model particle (model 3) that swells and shrinks gently while it flies.
// rotation, spin and velocity may be null; life -1 never expires.
ModelParticle* partmodel_spawnPulsing(const Vec3f* position, float phase, const Vec3f* rotation, const Vec3f* spin,
                                      float size, const Vec3f* velocity, s32 life, s32 alpha, s32 fadeTicks,
                                      s32 groundTest, s32 ownerTag, s32 list);
// Model-particle motion 6.
s32 partmodel_movePulsing(ModelParticle* p);
