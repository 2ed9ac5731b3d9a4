// Surface impacts: what a hit on a piece of world shows, by the kind of the
// surface hit: flying debris curves, a burst of chips, now and then a
// bouncing chunk, and a spark flash by chance.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/objects/partmodel.h"
#include "port.h"

enum : s32 {
    SURFACE_IMPACT_ROWS = 20,
    SURFACE_IMPACT_NO_CHIPS = 0x8000,  // flag on the surface kind: everything but the chips
    IMPACT_CHUNK_CONTACT = 3,          // ground-contact row of chunk_bounce
};

struct Prop;
struct SpriteInfo;

struct SurfaceImpactRow {
    u16 flashSprite;  // 0: texture of the rising flash sprite, 0 none
    u16 curveKind;    // 2: image of the debris curves, 0 none
    u8 sparkChance;   // 4: percent
    u8 chipSet;       // 5: 0 none
    u8 countBase;     // 6
    u8 countRange;    // 7
};
static_assert(sizeof(SurfaceImpactRow) == 8);
extern const SurfaceImpactRow SurfaceImpactTable[SURFACE_IMPACT_ROWS];

// The four chip sprite tables (sets 17; 4, 9 and 10; 8; every other set):
// game data; a burst whose table is not loaded makes no chip sprites.
extern const SpriteInfo* impact_chipSprites[4];

// The world objects' impact record: byte 3 is set to 100 when a spark flash
// was made (else 0); a hit on a wall stores its direction at bytes 16..27.
struct ImpactRecord {
    u8 bytes[3];
    u8 sparked;          // 3
    u8 pad4[12];
    float direction[3];  // 16
};
static_assert(offsetof(ImpactRecord, sparked) == 3);
static_assert(offsetof(ImpactRecord, direction) == 16);
static_assert(sizeof(ImpactRecord) == 28);

// A target triangle: three pointers to vertices of three signed 16-bit
// coordinates each; null: no triangle.
typedef const s16* const* ImpactTarget;

// mode 0, 1, 2: small, normal, large. A surface kind without a row makes
// nothing. record: null for none.
void fx_spawnRotatingSprites(s32 mode, s32 surfaceKind, ImpactTarget target, ImpactRecord* record, float x, float y,
                             float z);
// The normal set at a random point on top of a level prop (five tries for
// ground under it); nothing for a prop outside the level's array.
void fx_propImpact(Prop* prop);
void fx_impactChips(s32 chipSet, s32 mode, ImpactTarget target, ImpactRecord* record, float x, float y, float z);
void fx_impactChunk(s32 chipSet, s32 mode, float x, float y, float z, float dx, float dy, float dz);
// Ground-contact row 3 of the model particles: the chunk bounces off the
// triangle's plane and comes to rest when it lands slowly.
s32 chunk_bounce(ModelParticle* p, const s16* triangle, const float* before, float groundHeight);
