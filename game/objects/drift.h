// Drifting leaf pieces: small textured pieces that fall, drift and tumble
// (object kinds 8, 12 and 89, spawned by level objects) or pop up from the
// ground, tumble and settle (kind 9). All four kinds share one record, one
// draw and one static shape.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    DRIFT_KIND_FALLING = 8,
    DRIFT_KIND_RISING = 9,
    DRIFT_KIND_PLAIN = 12,
    DRIFT_KIND_PLAIN_B = 89,
    DRIFT_SIZE = 184,
    DRIFT_LAND_TIME = 60,
};

struct DriftPiece {
    ObjectHeader head;
    FixedMatrix matrices[2];   // 16: per frame parity
    s16 x, y, z;               // 144
    s16 rotation[3];           // 150: degrees
    s8 spin[3];                // 156
    u8 image;                  // 159
    s16 driftX;                // 160
    s16 fall;                  // 162
    s16 driftZ;                // 164
    u16 life;                  // 166
    float scale;               // 168
    u16 wobbleLimit;           // 172
    u16 wobbleRange;           // 174
    s16 restHeight;            // 176
    u8 viewBits;               // 178: low nibble drawn in view n, high nibble culled after
    u8 alpha;                  // 179
    u8 pad180[4];
};
static_assert(offsetof(DriftPiece, x) == 144);
static_assert(offsetof(DriftPiece, spin) == 156);
static_assert(offsetof(DriftPiece, life) == 166);
static_assert(offsetof(DriftPiece, scale) == 168);
static_assert(offsetof(DriftPiece, viewBits) == 178);
static_assert(sizeof(DriftPiece) == DRIFT_SIZE);

extern const DisplayListCommand drift_setupA[];
extern const DisplayListCommand drift_setupB[];
extern const DisplayListCommand drift_emptyList[];

void* drift_create(s32 image, s16 x, s16 y, s16 z, s8 fall, u16 life, u16 wobbleLimit, u8 driftRange, u8 spinRange,
                   u8 wobbleRange, s32 kind);
DriftPiece* drift_createKind9(s32 image, s16 x, s16 y, s16 z, float power);
void drift_spawnKind9Group(s32 x, s32 y, s32 z, s32 count, float power);
void drift_update(ObjectHeader* inst, ObjectHeader* next);
void drift_updateKind9(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* drift_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* drift_preDraw(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);
DisplayListCommand* drift_postDraw(DisplayListCommand* gfx, s32 kind, s32 view);
DisplayListCommand* drift_setImage(DisplayListCommand* gfx, s32 image);
