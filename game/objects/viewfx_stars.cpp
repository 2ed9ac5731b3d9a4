// The star backdrop that the level environment draws behind a view (sky kind 1): the view's rectangle in black and
// the level's star field as anti-aliased points.

#include "game/objects/viewfx_stars.h"

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/dots.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/levels/level_env.h"
#include "port_ram.h"

enum : u32 {
    STARS_OTHER_MODE_HI = dl_word(DL_OP_OTHER_MODE, 0x002C0F),
    STARS_OTHER_MODE_LO = 0x0F0A4004u,
    STARS_COMBINE_HI = dl_word(DL_OP_COMBINE, 0x357E6A),
    STARS_COMBINE_LO = 0xFFFFFFFFu,
};

// A star of the level's field: a point of the sphere of radius 256 in whole
// units, its colour kind and brightness.
struct StarPoint {
    s16 x, y, z;
    u8 kind;
    u8 brightness;
};
static_assert(sizeof(StarPoint) == 8);

// The point drawer reads each coordinate as the upper half of a float; the
// field holds whole numbers, so the points are handed over converted.
GAME_BSS static DotPoint stars_points[DOTS_COUNT];

static s16 stars_floatHalf(s16 v) {
    float f = (float)v;
    u32 bits;
    memcpy(&bits, &f, sizeof bits);
    return (s16)(bits >> 16);
}

DisplayListCommand* sky_drawStarField(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                      float heading, float roll) {
    (void)extent, (void)x, (void)y, (void)z;
    s32 v = game_currentView;
    FloatMatrix m;
    levelEnv_viewportMatrix(v, &m, pitch, heading, roll);
    const View* view = view_get(v);
    gfx = levelEnv_emitFill(gfx, (s32)view->left, (s32)view->top, (s32)view->right, (s32)view->bottom - 1, 0, 0, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, STARS_OTHER_MODE_HI, STARS_OTHER_MODE_LO);
    gfx = dl_emit(gfx, STARS_COMBINE_HI, STARS_COMBINE_LO);
    const StarPoint* stars = (const StarPoint*)levelEnv_state.sky;
    if (stars == nullptr) return gfx;
    for (s32 i = 0; i < DOTS_COUNT; i++) {
        DotPoint* p = &stars_points[i];
        p->x = stars_floatHalf(stars[i].x);
        p->y = stars_floatHalf(stars[i].y);
        p->z = stars_floatHalf(stars[i].z);
        p->colourType = stars[i].kind;
        p->brightness = stars[i].brightness;
    }
    dots_points = stars_points;
    return dots_drawPointField(gfx, (const float*)&m);
}
