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
