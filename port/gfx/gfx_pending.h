// Routines of the graphics front end that are still to be written, declared
// with their real names and signatures; each body stops with port_not_ported.
#pragma once

#include "port.h"

// The triangle stage, the tiles, the texture import, RAM images and rectangles.
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_rects.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"

// Two-texture planning: the pre-combined texture of two tiles (plan kind 1
// or 3), the blend of two textures, the detail texture (forced: the
// multiply mode); the texture id and its size, or 0 when declined.
u32 gfx_plan_tpe(int kind, u32* width, u32* height);
u32 gfx_plan_blend(u32* width, u32* height);
int gfx_plan_detail(int forced);
// The planners' caches emptied with the texture arena.
void gfx_plans_forget();

// Background commands.
void gfx_draw_bg(int copy, u32 address);
