// What the world-effect tests fake: the eye, the frame blocks, the ray casts,
// the ground below a point, the view test, and the calls into modules that
// are recorded instead of run.
#pragma once

#include <string>
#include <vector>

#include "game/characters/character_raycast.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"

namespace dbobjfake {

extern float eye[3];
extern std::vector<std::string> calls;
// The next ray casts answer this hit (kind RAYHIT_NONE: nothing).
extern RayHit nextHit;
extern s32 rayCasts;
// The ground under any point: height, or none when groundFound is false.
extern bool groundFound;
extern float groundHeight;
extern bool masked;  // view_isMaskedOut answers this
extern s32 particleSystems;
extern s32 arcLights;

// What the shot impact debris handed on: the quad's alpha, life and size,
// and the last model-particle block with its model and scale.
struct DebrisCall {
    s32 alpha, life;
    float size;
    const s16* triangle;
    u32 surface;
};
extern std::vector<DebrisCall> quads;
extern u8 lastPieces[88];
extern s32 lastPieceModel;
extern float lastPieceScale;

void reset();

}  // namespace dbobjfake
