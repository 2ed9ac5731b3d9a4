// The wing flap of the flyer models: the listed wing vertices of a model are swung on an angle that rocks between
// two limits.

#include "game/Effects/SmallHooks/wing_flap.h"

#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"

namespace {

enum : u32 { WING_VERTEX_SIZE = 16 };

}  // namespace

void swarm_flapWings(float* angle, u32 vertices, float* speed, const u8* vertexList, s32 count, float amplitude,
                     float upper, float lower) {
    if (vertexList != nullptr && vertices != 0) {
        const float a = *angle * MATH_DEG_TO_RAD;
        const float x = amplitude * math_cosine(a);
        const float y = amplitude * math_sine(a);
        const s32 half = count / 2;
        for (s32 i = 0; i < count; i++) {
            s16* v = (s16*)port_ram_ptr(vertices + (u32)vertexList[i] * WING_VERTEX_SIZE);
            v[0] = (s16)(i < half ? -x : x);
            v[1] = (s16)y;
        }
    }
    *angle += (float)game_frameTicks * *speed;
    if (*angle >= upper) {
        *angle = upper;
        *speed = -*speed;
    } else if (*angle <= lower) {
        *angle = lower;
        *speed = -*speed;
    }
}
