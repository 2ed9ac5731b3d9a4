// Texture coordinates of a vertex list turned about the middle of the texture.
#pragma once

#include "port.h"

// For each of count 16-byte vertices: the matching (s, t) pair of sourceST
// (texels x 32) rotated by angleDegrees about the centre
// ((width / 2) x 32, (height / 2) x 32) goes into the vertex's s and t.
void vtx_rotateTexCoords(u8* vertices, const s16* sourceST, s32 count, s32 width, float angleDegrees, s32 height);
