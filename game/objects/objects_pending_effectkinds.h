// Effect-kind services of the burst and scatter spawners, the quads and the
// effect utilities that the preset bursts call.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "port.h"

struct Character;

// A textured ground quad from its template words on the found triangle; null
// when refused.
void* quad_spawnAttached(const GroundHit* ground, const Vec3f* point, float size, s32 rotation, s32 flip,
                         u32 textureWord, u32 lifeWord, s32 value, u32 colourA, u32 colourB, u32 optionWord, s32 ownerTag);

#include "game/objects/burst_family.h"
