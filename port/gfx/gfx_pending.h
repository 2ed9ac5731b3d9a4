// The routines that the interpreter's modules call across each other, in one
// header: the triangle stage, the tiles, the texture import, RAM images and
// rectangles.
#pragma once

#include "port.h"

// The triangle stage, the tiles, the texture import, RAM images and rectangles.
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_rects.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
