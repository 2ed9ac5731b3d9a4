// The chain's rest threshold: a point whose velocity after a step is below
// 1.0 in size stops; a velocity of exactly 1.0 either way keeps it moving.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/levels/deform.h"
#include "game/levels/prop_fields.h"
#include "port_ram.h"

namespace {

// A curve of a kind whose only force is its pull, undamped, on a flat chain:
// each step adds the pull to every inner point's velocity (while the
// neighbours stay level), so over the frame's three steps the middle point
// moves 1, 2 and 3 times the velocity of the first step.
TEST(DeformCurveRest, AVelocityOfExactlyOneKeepsMoving) {
    struct Case {
        float pull, offset;
    } cases[] = {
        {1.0f, 6.0f}, {-1.0f, -6.0f}, {0.999f, 0.0f}, {-0.999f, 0.0f}, {1.5f, 9.0f},
    };
    Prop prop = {};
    for (const Case& c : cases) {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        prop_array = &prop;
        prop_count = 1;
        game_frameTicks = 1;
        deformCurve_resetAll();
        const DeformCurveKind saved = DeformCurveKinds[0];
        DeformCurveKinds[0] = {c.pull, 1.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0};
        deformCurve_create(0);
        deformCurve_updateAll();
        const DeformCurvePoint& middle = deformCurve_list[0]->points[DEFORM_CURVE_POINTS / 2];
        EXPECT_EQ(middle.offset, c.offset) << c.pull;
        EXPECT_EQ(deformCurve_list[0]->points[0].offset, 0.0f);
        DeformCurveKinds[0] = saved;
    }
}

}  // namespace
