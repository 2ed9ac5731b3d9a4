// Two-texture draw planning. A combiner that mixes the texels of two tiles is
// drawn either through a pre-combined texture baked once by the rasteriser
// and cached (the tpe and blend plans), or through a second-texture binding
// of the rasteriser with its offsets and weights (the detail plan). A planner
// answers 0 when it cannot plan the draw; the caller then draws as usual.
#pragma once

#include <cstddef>

#include "port.h"

enum : u32 {
    GFX_PLAN_SLOTS = 32,                 // pre-combined textures kept
    GFX_PLAN_MAX_TEXELS = 65536,         // largest pre-combined texture
    GFX_PLAN_FILTER_TEXELS = 4096,       // a tpe plan filters texel 1 only up to this size
    GFX_PLAN_TAG_TPE = 0x54504531,       // "TPE1"
    GFX_PLAN_TAG_BLEND = 0x424C4E44,     // "BLND"
};

// What a pre-combined texture was built from; compared byte for byte, so
// every byte is written (unused ones 0).
struct GfxPlanKey {
    u16 entry[2];        // texture-cache entries of texture 0 and 1 (index in the pool)
    u32 texture_id[2];   // their renderer ids
    u32 texels[2];       // their texels' RAM addresses
    u32 size;            // width | height << 16
    u32 origin[2];       // tile 0 and tile 1: uls / 4 | ult / 4 << 16
    u32 mode;            // the plan's mode word (shift codes in bits 0-15)
    u32 mode2;           // tpe: the filter flag; blend: filter flag, origin fractions << 8
    u8 constant[4];      // blend: colour K red, green, blue and alpha K
    u8 cycle[8];         // first cycle: colour a, b, c, d, alpha a, b, c, d
    u8 prim[4];
    u8 env[4];
    u32 tag;             // GFX_PLAN_TAG_TPE or GFX_PLAN_TAG_BLEND
};
static_assert(sizeof(GfxPlanKey) == 64);
static_assert(offsetof(GfxPlanKey, size) == 20);
static_assert(offsetof(GfxPlanKey, cycle) == 44);
static_assert(offsetof(GfxPlanKey, tag) == 60);

struct GfxPlanSlot {
    GfxPlanKey key;
    u32 texture_id;      // 0 until the slot first gets a texture
    u32 last_used;       // interpreter frame
    u8 valid;
};

// The detail binding last sent to the rasteriser.
struct GfxDetailBinding {
    u32 id;
    s32 exponent[2];     // s, t: tile 1's exponent minus tile 0's
    s32 offset[2];       // 16.16 texels
    u16 weight[4];       // red, green, blue, alpha (0-256)
    s32 forced;
    s32 mirror[2];
    s32 extent[2];       // tile 1's size in texels
};

struct GfxPlans {
    GfxPlanSlot slot[GFX_PLAN_SLOTS];
    GfxDetailBinding detail;
    u8 detail_sent;      // `detail` is what the rasteriser holds
    float detail_period[2];  // the coordinate rebase's s and t periods under the detail plan
};
extern GfxPlans gfx_plans;

// Pre-combined texture of the first cycle over both tiles (plan kind 1 keeps
// texture 0's alpha, kind 3 combines alpha too): its renderer id and size, or
// 0 when declined.
u32 gfx_plan_tpe(int kind, u32* width, u32* height);
// Pre-combined choice or lerp between the two textures, or 0.
u32 gfx_plan_blend(u32* width, u32* height);
// Second-texture binding for a detail texture (forced: the multiply form);
// 1 when bound for the draw.
int gfx_plan_detail(int forced);
// Forgets every plan (the arena and its ids were reset).
void gfx_plans_forget();

// Tile 1's shift code relative to tile 0's in direction 0 (s) or 1 (t).
s32 gfx_tile_shift_delta(int direction);
// The exponent of a tile shift code: 0 for 0, -s for 1-10, 16 - s for 11-15.
s32 gfx_shift_exponent(u32 code);
// The factor by which the coordinate rebase's period grows so that a whole
// period of texture 0 (size `base` texels) is also one of the detail texture
// (`extent` texels, coordinates scaled by 2^exponent).
float gfx_detail_rebase(s32 exponent, s32 extent, s32 base);
// Imports tile 1's texture on unit 1: with a load of its own, tile 1's
// descriptor stands in for the render tile's for the duration.
void gfx_import_second_texture();
