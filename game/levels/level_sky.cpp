// The backdrop of each view, written before its world: the depth clear and
// the split-screen bars (view 0), then by the descriptor's sky kind a plain
// fill, the gradient quad that slides with the camera's pitch, the star
// field, the clear-colour fill or the textured sky box around the camera.
// The per-map sky extent switches the backdrop off or shortens the box.
#include <cstring>

#include "game/core/math_trig.h"
#include "game/objects/viewfx_stars.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/collision/collision_cull.h"

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/texture.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_env.h"
#include "game/levels/level_state.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/player/view_shake.h"

// Writes the display-list commands for what lies behind a view's world. levelEnv_drawBackdrop
// leads: it gets the camera from sky_camera, asks levelEnv_skyExtent how much sky the map shows
// from there, and calls the sky kind's function through sky_kinds. The drawing functions take the
// list cursor and return it moved on; while a box is built, SkyBox holds it instead. Box tiles
// pass from levelEnv_buildSkyFace through sky_addTile to sky_emitBatch. Matrices and vertices live
// in levelEnv_state, one buffer per view and frame parity.
SkyTileCull levelEnv_skyTileCull = cull_sphereInViewMatrix;

// Width, height, start corner, end corner (degrees of the box).
const SkyFace levelEnv_skyFaces[LEVEL_ENV_SKY_FACES] = {
    {360, 360, {-180, 180, -180}, {180, -180, -180}},   // z = -180
    {360, 360, {-180, 180, -180}, {-180, -180, 180}},   // x = -180
    {360, 360, {-180, 180, 180}, {180, -180, 180}},     // z = 180
    {360, 360, {180, 180, -180}, {180, -180, 180}},     // x = 180
    {360, 360, {-180, 180, 180}, {180, 180, -180}},     // y = 180, the top
    {360, 360, {-180, -180, 180}, {180, -180, -180}},   // y = -180, the bottom
};

enum : u32 {
    SKY_GEOMETRY_CLEAR_CULL = dl_word(DL_OP_GEOMETRY_MODE, 0xFFF9FF),
    SKY_GEOMETRY_CULL_BACK = 0x400,
    SKY_TEXTURE_ON = dl_word(DL_OP_TEXTURE, 0x000002),
    SKY_FILL_BLACK = 0x00010001,
    SKY_DEPTH_FILL = 0xFFFCFFFC,
    SKY_PERSP_NORM = dl_word(DL_OP_MOVEWORD, 0x0E0000),
    SKY_VERTEX_QUAD = dl_word(DL_OP_VTX, 0x004008),
    SKY_QUAD_TRIANGLES = dl_word(DL_OP_TRI2, 0x000204),
};

enum : s32 {
    SKY_TEXEL_HALF = 16,           // half a texel in 1/32
    SKY_TILE_S_END = 1936,         // 60.5 texels
    SKY_TILE_T_END = 976,          // 30.5 texels
    // These sizes hang together: 360 degrees times 8 is 2880 units, which 12 rows of 240 or 6
    // columns of 480 fill exactly. Changing one alone leaves gaps or overlaps between the faces.
    SKY_UNITS = 8,                 // box units per degree of the face table
    SKY_ROW_STEP = 240,
    SKY_COLUMN_STEP = 480,
    SKY_ROWS = 12,
    SKY_COLUMNS = 6,
    SKY_EXTENT_FULL = 320,
    SKY_EXTENT_BOTTOM = 300,
    SKY_CULL_DEPTH = 20000,
    SKY_BATCH_TILES = 4,
    SKY_TILE_BYTES = 4 * (s32)sizeof(SkyVertex),
};

// ---- Camera ----

static float sky_wrap(float a, float low) {
    while (a < low) a += 360.0f;
    while (a >= low + 360.0f) a -= 360.0f;
    // The result lies from low up to, but not including, low + 360. With low = -180, an angle of
    // 190 becomes -170 and 180 becomes -180.
    return a;
}

struct SkyCamera {
    float x, y, z, pitch, heading, roll;
};

// The view's player camera (angles in degrees) with its shake.
static SkyCamera sky_camera(s32 v) {
    SkyCamera c = {};
    if (playerRecords == nullptr) return c;
    const Player* p = player_get(v);
    const float* shake = viewShakeOffsets[v & 3].rotation;
    c.x = p->eye[0], c.y = p->eye[1], c.z = p->eye[2];
    // Subtracting from 360 flips the sign: 30 degrees becomes 330 and wraps to -30. sky_faceFacing
    // depends on the ranges made here, pitch from -180 to 180 and heading from 0 to 360, because
    // it compares against fixed angles without wrapping them again.
    c.pitch = sky_wrap(360.0f - (p->viewAngles[1] * MATH_RAD_TO_DEG + shake[0]), -180.0f);
    c.heading = sky_wrap(360.0f - (p->viewAngles[2] * MATH_RAD_TO_DEG + shake[1]), 0.0f);
    c.roll = sky_wrap(p->viewAngles[0] * MATH_RAD_TO_DEG + shake[2], -180.0f);
    return c;
}

// ---- Extent ----

static bool sky_cutsceneOneOrTwo() {
    return cutscene_running != 0 && (cutscene_slotNumber == 1 || cutscene_slotNumber == 2);
}

// The extent grows with the camera's height and loses its fraction: base 200, slope 40 and y 900
// give 220.
static s32 sky_ramp(float base, float slope, float y) { return math_truncToInt(base + slope * y / 1800.0f); }

// At 0 levelEnv_drawBackdrop skips the sky kind altogether. For the sky box 320 keeps the whole
// sides, and a smaller value cuts rows off them from the bottom. The tests on pitch and position
// switch the sky off for some views of a map only.
s32 levelEnv_skyExtent(s32 map, float x, float y, float z, float pitch, float heading) {
    switch (map) {
    case 0: return y < 1600.0f && pitch > 26.0f ? 0 : sky_ramp(134.0f, 51.0f, y);
    case 6: case 59: return sky_ramp(200.0f, 40.0f, y);
    case 7:
        if (z < -1100.0f) return 320;
        return pitch > 20.0f ? 0 : sky_ramp(167.0f, 54.0f, y);
    case 11:
        // The sky goes off inside zone 24 when the camera is also inside zone 46 or its pitch is
        // above 0.
        if (zone_query(0, 24) == 0 && (zone_query(0, 46) == 0 || pitch > 0.0f)) return 0;  // 0 answers inside
        return y < 1218.0f ? 30 : y < 2000.0f ? 160 : 320;
    case 12: return sky_ramp(150.0f, 90.0f, y);
    case 14: return 165;
    case 19: return sky_cutsceneOneOrTwo() || y >= 1900.0f ? 320 : 270;
    case 20: return sky_ramp(113.0f, 22.0f, y);
    case 28: return sky_ramp(130.0f, 34.0f, y);
    case 45: case 48: return sky_ramp(139.0f, 53.0f, y);
    case 57: return 84;
    case 60: return z < -1650.0f || (x > 3495.0f && x < 4578.0f && z < 2960.0f) ? 320 : 0;
    case 65: return 137;
    default: return 320;
    }
}

// ---- Fills, bars and the depth clear ----

// The view's rectangle, x from left to right - 1.
static DisplayListCommand* sky_fillView(DisplayListCommand* gfx, s32 v, s32 red, s32 green, s32 blue) {
    const View* view = view_get(v);
    return levelEnv_emitFill(gfx, (s32)view->left, (s32)view->top, (s32)view->right - 1, (s32)view->bottom, red,
                             green, blue);
}

// The black bars between split-screen views.
static DisplayListCommand* sky_separators(DisplayListCommand* gfx) {
    // No cycle mode is set here, so the bars need the fill mode that the caller has already set.
    // On a screen 240 high the horizontal bar covers rows 114 to 126; the vertical one comes only
    // with three or four views. The scissor is left at the whole screen.
    s32 w = video_screenWidth, h = video_screenHeight;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = view_setScissor(gfx, VIEW_WHOLE_SCREEN, 0, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_FILL_COLOUR), SKY_FILL_BLACK);
    gfx = view_fillRect(gfx, 0, (h >> 1) - 6, w, (h >> 1) + 6);
    if (playerCountMinusOne >= 2) gfx = view_fillRect(gfx, (w >> 1) - 1, 0, (w >> 1) + 1, h);
    return gfx;
}

DisplayListCommand* levelEnv_clearDepth(DisplayListCommand* gfx) {
    s32 w = video_screenWidth, h = video_screenHeight;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x302C0F), 0x00000004);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFE793C);
    // The depth buffer is cleared by filling it as if it were the picture. Until
    // view_setColourImage below points back at the real picture, any rectangle lands in the depth
    // buffer, so the bars must come after that call.
    gfx = dl_emit(gfx, DL_SET_COLOUR_IMAGE_16 | (u32)(w - 1), (u32)(uintptr_t)video_depthBuffer);
    gfx = dl_emit(gfx, dl_word(DL_OP_FILL_COLOUR), SKY_DEPTH_FILL);
    gfx = view_setScissor(gfx, VIEW_WHOLE_SCREEN, 0, 0);
    gfx = view_fillRect(gfx, 2, 0, w - 2, h);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = view_setColourImage(gfx);
    if (playerCountMinusOne == 0) return gfx;
    gfx = sky_separators(gfx);
    // This uses the black fill colour and the whole-screen scissor that sky_separators left
    // behind. With a single view the function has already returned.
    if (game_blankScreen) gfx = view_fillRect(gfx, 0, 0, w, h);
    return gfx;
}

// ---- Matrices ----

void levelEnv_rotationMatrix(FloatMatrix* m, float ax, float ay, float az) {
    FloatMatrix ry, rx, rz, yx;
    mtx_rotationDegrees(&ry, 0.0f, ay, 0.0f);
    mtx_rotationDegrees(&rx, ax, 0.0f, 0.0f);
    mtx_rotationDegrees(&rz, 0.0f, 0.0f, az);
    // The left operand is applied first, so the sky is turned by heading, then pitch, then roll.
    // The order matters, since rotations about different axes do not commute.
    mtx_multiply(&ry, &rx, &yx);
    mtx_multiply(&yx, &rz, m);
}

void levelEnv_viewportMatrix(s32 v, FloatMatrix* m, float ax, float ay, float az) {
    // The matrix holds no translation, so the box stays centred on the camera wherever it moves
    // and its sides are never reached.
    FloatMatrix r;
    levelEnv_rotationMatrix(&r, ax, ay, az);
    mtx_multiply(&r, &view_get(v)->projection, m);
}

// The sky matrix of the view into its record for this parity, loaded as the
// projection with the identity model-view.
static DisplayListCommand* sky_emitMatrix(DisplayListCommand* gfx, s32 v, const FloatMatrix* m) {
    // View 3 at parity 1 uses record 7. With two records per view, the matrix written for this
    // frame does not overwrite the one the previous frame's list points to.
    FixedMatrix* slot = &levelEnv_state.viewMatrices[v * 2 + game_frameParity];
    mtx_toFixed(m, slot);
    gfx = dl_emit(gfx, DL_MTX_LOAD_PROJECTION, (u32)(uintptr_t)slot);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix);
    return dl_emit(gfx, SKY_PERSP_NORM, view_get(v)->perspNorm);
}

// ---- Kinds 0 and 3 ----

DisplayListCommand* levelEnv_drawPlainSky(DisplayListCommand* gfx, s32, float, float, float, float, float, float) {
    s32 v = game_currentView;
    const u8* c = levelEnv_state.clearColour;
    gfx = sky_fillView(gfx, v, c[0], c[1], c[2]);
    if (playerCountMinusOne > 0 && v == 0) gfx = sky_separators(gfx);
    return gfx;
}

static DisplayListCommand* sky_drawClearFill(DisplayListCommand* gfx, s32, float, float, float, float, float, float) {
    return levelEnv_emitClearFill(gfx);
}

// ---- Kind 2: the gradient ----

// The gradient table as a 4 x 256 32-bit RGBA texture on tile 0, clamped,
// its first texel at s and t 256 of the tile (the sprite loader's load of
// such an image).
static DisplayListCommand* sky_loadGradient(DisplayListCommand* gfx, const u8* table) {
    const u32 image = dl_word(DL_OP_SET_TEXTURE_IMAGE, 3u << 19);
    const u32 tile = dl_word(DL_OP_SET_TILE, 3u << 19);
    const u32 clamp = 2, maskS = 2, maskT = 8, origin = 256;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, image, (u32)(uintptr_t)table);
    gfx = dl_emit(gfx, tile, 0x07000000);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x07000000 | (4 * 256 - 1) << 12);
    // The row length is counted in 64-bit words. A 32-bit texel is split over the two halves of
    // texture memory and counts 2 bytes in each, so a row of four gives (8 + 7) >> 3 = 1 word.
    gfx = dl_emit(gfx, tile | ((4 * 2 + 7) >> 3) << 9, clamp << 18 | maskT << 14 | clamp << 8 | maskS << 4);
    return dl_emit(gfx, dl_word(DL_OP_TILE_SIZE) | (origin * 4) << 12 | origin * 4,
                   ((4 + origin - 1) * 4) << 12 | (256 + origin - 1) * 4);
}

DisplayListCommand* levelEnv_drawGradientSky(DisplayListCommand* gfx, s32, float, float, float, float pitch, float,
                                             float roll) {
    s32 v = game_currentView;
    // Only a level loaded with the gradient has its table and quads.
    if (levelEnv_state.sky == nullptr || levelEnv_state.viewVertices[v][game_frameParity] == nullptr) return gfx;
    gfx = dl_emit(gfx, SKY_TEXTURE_ON, 0xFFFFFFFF);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x082C0F), 0x0F0A4004);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFCF279);
    gfx = view_setScissor(gfx, v, 0, 0);
    gfx = view_setColourImage(gfx);
    gfx = sky_loadGradient(gfx, levelEnv_state.sky);
    FloatMatrix r, m;
    // Only roll turns the quad. Pitch is handled below by sliding the texture, and heading has no
    // effect because the gradient looks the same in every direction.
    levelEnv_rotationMatrix(&r, 0.0f, 0.0f, roll);
    mtx_multiply(&r, &view_get(v)->projection, &m);
    gfx = sky_emitMatrix(gfx, v, &m);
    s32 map = (s32)game_currentMap;
    bool low = map == 50 || map == 51 || map == 63;
    s16 t = (s16)math_truncToInt(81.0f * pitch);
    SkyVertex* quad = (SkyVertex*)levelEnv_state.viewVertices[v][game_frameParity];
    // t counts 1/32 texels and the table starts at texel 256. At pitch 0 the quad runs from 7584 /
    // 32 = 237 to 19584 / 32 = 612, and clamping repeats the table's first and last rows outside
    // 256 to 511. Each degree of pitch moves it by 81 / 32, about 2.5 texels.
    quad[0].t = quad[1].t = (s16)(t + (low ? 5056 : 7584));
    quad[2].t = quad[3].t = (s16)(t + (low ? 17600 : 19584));
    gfx = dl_emit(gfx, SKY_VERTEX_QUAD, (u32)(uintptr_t)quad);
    return dl_emit(gfx, SKY_QUAD_TRIANGLES, 0x00000406);
}

// ---- Kind 4: the sky box ----

// A tile waiting for its batch.
struct SkyTile {
    u32 texels;
    u8 format;  // 0: 8-bit colour-indexed, 1: 4-bit
};

// The running state of one view's box: the vertex buffer and its cursor,
// the tiles pending for the next batch, and the last format loaded.
struct SkyBox {
    DisplayListCommand* gfx;
    const FloatMatrix* matrix;
    s32 extent;
    SkyVertex* vertices;   // the view's buffer for this parity
    s32 capacity;          // tiles it holds
    s32 written;           // tiles whose vertices are in the buffer
    s32 batchStart;        // first tile of the pending batch
    SkyTile pending[SKY_BATCH_TILES];
    // batchStart + pendingCount always equals written: sky_addTile raises the last two together,
    // and sky_emitBatch moves the pending count over to batchStart. lastFormat may start at 0
    // because levelEnv_drawSkyBox has already selected tile 0.
    s32 pendingCount;
    u8 lastFormat;
    u8 full;
};

struct SkyFormat {
    u32 texelBytes;    // the palette follows the texels
    u32 loadTexels;
    u32 paletteLast;   // palette entries minus one
    u32 tileBits;
};
// An 8-bit image of 2048 bytes is loaded as 1024 units of 16 bits, so its last index is 1023, and
// its palette has 256 entries. The 4-bit image takes half the bytes and a palette of 16. tileBits
// picks the matching tile descriptor, 0 or 1.
static const SkyFormat sky_formats[2] = {{2048, 1023, 255, 0}, {1024, 512, 15, 1}};

static DisplayListCommand* sky_emitBatch(SkyBox* box) {
    if (box->pendingCount == 0) return box->gfx;
    DisplayListCommand* gfx = box->gfx;
    u32 n = (u32)box->pendingCount * 4;
    gfx = dl_emit(gfx, dl_word(DL_OP_VTX) | n << 12 | n * 2, (u32)(uintptr_t)&box->vertices[box->batchStart * 4]);
    for (s32 k = 0; k < box->pendingCount; k++) {
        const SkyTile* tile = &box->pending[k];
        const SkyFormat* f = &sky_formats[tile->format];
        // The tiles share one place in texture memory. Without this wait the loads below could
        // overwrite texels that the previous tile's triangles are still being drawn with.
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), tile->texels);
        u32 load = f->loadTexels > 2047 ? 0x077FF000 : 0x07000000 | f->loadTexels << 12;
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), load);
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), tile->texels + f->texelBytes);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_TLUT), 0x06000000 | f->paletteLast << 14);
        if (tile->format != box->lastFormat)
            gfx = dl_emit(gfx, SKY_TEXTURE_ON | f->tileBits << 8, 0xFFFFFFFF);
        box->lastFormat = tile->format;
        // Vertex numbers are doubled in the command, and each tile owns four vertices: for k = 1,
        // a is 8, which means vertex 4. The two triangles share the corners a and c.
        u32 a = (u32)(8 * k), b = a + 2, c = a + 4, d = a + 6;
        gfx = dl_emit(gfx, dl_word(DL_OP_TRI2) | a << 16 | b << 8 | c, a << 16 | c << 8 | d);
    }
    box->batchStart += box->pendingCount;
    box->pendingCount = 0;
    box->gfx = gfx;
    return gfx;
}

// Places a face coordinate pair on the face's plane.
static void sky_place(SkyVertex* out, s32 axis, s32 constant, s32 column, s32 row) {
    s16 p[3];
    p[axis] = (s16)constant;
    if (axis == 2) p[0] = (s16)column, p[1] = (s16)row;        // z: rows y, columns x
    else if (axis == 0) p[2] = (s16)column, p[1] = (s16)row;   // x: rows y, columns z
    else p[0] = (s16)column, p[2] = (s16)row;                  // y: rows z, columns x
    out->x = p[0], out->y = p[1], out->z = p[2];
    out->flag = 0;
}

static s32 sky_constantAxis(const SkyFace* f) {
    if (f->start[0] == f->end[0]) return 0;
    if (f->start[1] == f->end[1]) return 1;
    return 2;
}

static void sky_addTile(SkyBox* box, s32 axis, s32 constant, s32 c0, s32 c1, s32 r0, s32 r1, u32 texels, u8 format) {
    if (box->written == box->capacity) {
        // The buffer is full: what is pending goes out, the rest of the box is left out.
        sky_emitBatch(box);
        box->full = 1;
        return;
    }
    static const s16 st[4][2] = {{SKY_TEXEL_HALF, SKY_TEXEL_HALF},
                                 {SKY_TILE_S_END, SKY_TEXEL_HALF},
                                 {SKY_TILE_S_END, SKY_TILE_T_END},
                                 {SKY_TEXEL_HALF, SKY_TILE_T_END}};
    // r0 is the lower edge, as levelEnv_buildSkyFace passes lower before upper, so the first
    // texture row lies at the bottom of the tile. The order has to match the rows of st.
    const s32 corners[4][2] = {{c0, r0}, {c1, r0}, {c1, r1}, {c0, r1}};
    SkyVertex* v = &box->vertices[box->written * 4];
    for (s32 k = 0; k < 4; k++) {
        sky_place(&v[k], axis, constant, corners[k][0], corners[k][1]);
        v[k].s = st[k][0];
        v[k].t = st[k][1];
    }
    box->written++;
    box->pending[box->pendingCount++] = {texels, format};
    if (box->pendingCount == SKY_BATCH_TILES) sky_emitBatch(box);
}

// The texture of a tile: the set's own, or on set 1 while the progress flag
// is set the replacement tiles of face 2's middle.
static s32 sky_tileTexture(s32 base, s32 face, s32 c, s32 r) {
    if (level_descriptor->envTextureSet == 1 && levelEnv_state.progress && face == 2 && r >= 4 && r <= 6 && c >= 2 &&
        c <= 3)
        return 5747 + 3 * (c - 2) + (r - 4);
    // Textures are numbered down each column, 12 to a column: column 2, row 5 is base + 29. The
    // replacement tiles above also run by column, so column 3, row 5 is 5747 + 3 + 1 = 5751.
    return base + 12 * c + r;
}

void levelEnv_buildSkyFace(SkyBox* box, const SkyFace* f, s32 base, s32 face) {
    s32 axis = sky_constantAxis(f);
    s32 constant = f->start[axis] * SKY_UNITS;
    s32 rowAxis = axis == 1 ? 2 : 1, columnAxis = axis == 0 ? 2 : 0;
    s32 rowTop = f->start[rowAxis] * SKY_UNITS, columnLeft = f->start[columnAxis] * SKY_UNITS;
    s32 extent = box->extent < 0 ? 0 : box->extent;
    s32 rowsKept = SKY_ROWS;
    if (axis != 1) {
        s32 e = extent < SKY_EXTENT_FULL ? extent : SKY_EXTENT_FULL;
        // Rounds up, so a row that is partly inside the extent is kept whole: 165 gives (12 * 165
        // + 319) / 320 = 7 of 12 rows, counted from the top. The top and bottom faces keep all
        // their rows.
        rowsKept = (SKY_ROWS * e + SKY_EXTENT_FULL - 1) / SKY_EXTENT_FULL;
    }
    for (s32 r = 0; r < SKY_ROWS; r++) {
        s32 upper = rowTop - SKY_ROW_STEP * r, lower = upper - SKY_ROW_STEP;
        for (s32 c = 0; c < SKY_COLUMNS; c++) {
            if (box->full) return;
            s32 left = columnLeft + SKY_COLUMN_STEP * c, right = left + SKY_COLUMN_STEP;
            SkyVertex centre;
            sky_place(&centre, axis, constant, left + SKY_COLUMN_STEP / 2, lower + SKY_ROW_STEP / 2);
            if (!levelEnv_skyTileCull(box->matrix, 0, centre.x, centre.y, centre.z, SKY_COLUMN_STEP, SKY_ROW_STEP,
                                      SKY_CULL_DEPTH))
                continue;
            s32 texture = sky_tileTexture(base, face, c, r);
            if (r >= rowsKept) {
                if (levelEnv_state.map60) texture_getAddress(texture, nullptr, 3, 0);
                continue;
            }
            u32 texels = texture_getAddress(texture, nullptr, 3, 0);
            s32 l = left, rt = right, lo = lower, up = upper;
            // The outer columns of the top and bottom faces grow by 3 units on each side, from
            // -1440..-960 to -1443..-957 for the first, so they overlap the side faces instead of
            // just meeting them.
            if (axis == 1 && (c == 0 || c == SKY_COLUMNS - 1)) l -= 3, rt += 3, lo -= 3, up += 3;
            // Here levelEnv_state.sky is one byte per tile, where non-zero means 4-bit.
            // sky_loadGradient reads the same pointer as a colour table, so what it holds depends
            // on the level's sky kind.
            u8 format = levelEnv_state.sky[LEVEL_ENV_FACE_TILES * face + 12 * c + r] != 0 ? 1 : 0;
            sky_addTile(box, axis, constant, l, rt, lo, up, texels, format);
        }
    }
}

static bool sky_faceFacing(s32 face, float pitch, float heading, float half, s32 extent) {
    // Each face counts as facing within half degrees of its own direction, and neighbours overlap:
    // at half = 80, heading 50 takes both face 0 (up to 80) and face 3 (10 to 170). Face 0 needs
    // an or because its range crosses 0. The top face belongs to negative pitch, here -170 to -10.
    switch (face) {
    case 0: return heading <= half || heading >= 360.0f - half;
    case 1: return heading >= 270.0f - half && heading <= 270.0f + half;
    case 2: return heading >= 180.0f - half && heading <= 180.0f + half;
    case 3: return heading >= 90.0f - half && heading <= 90.0f + half;
    case 4: return pitch >= -90.0f - half && pitch <= half - 90.0f;
    default: return pitch >= 90.0f - half && pitch <= 90.0f + half && extent >= SKY_EXTENT_BOTTOM;
    }
}

DisplayListCommand* levelEnv_drawSkyBox(DisplayListCommand* gfx, s32 extent, float, float, float, float pitch,
                                        float heading, float roll) {
    s32 v = game_currentView;
    const u16* set = levelEnv_textureSetRow(level_descriptor->envTextureSet);
    if (set == nullptr || levelEnv_state.sky == nullptr || levelEnv_state.viewVertices[v][game_frameParity] == nullptr)
        return gfx;
    gfx = dl_emit(gfx, SKY_TEXTURE_ON, 0xFFFFFFFF);
    gfx = view_setScissor(gfx, v, 0, 0);
    gfx = view_setColourImage(gfx);
    bool twoViews = playerCountMinusOne == 1;
    float half = twoViews ? 95.0f : 80.0f;
    s32 map = (s32)game_currentMap;
    if (map == 65) {
        // The box is turned for this map. The heading is brought back to 0 or above for
        // sky_faceFacing, so 100 becomes -19 and then 341.
        heading -= 119.0f;
        if (heading < 0.0f) heading += 360.0f;
    }
    if (map == 60 || (map == 19 && sky_cutsceneOneOrTwo())) gfx = sky_fillView(gfx, v, 0, 0, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    const LevelDescriptor* d = level_descriptor;
    // A sum of 765 is possible only when all three are 255, plain white, where a tint would change
    // nothing; the textures then go out as they are. Any other colour is set as the environment
    // colour for the combiner.
    if (d->fillRed + d->fillGreen + d->fillBlue == 765) {
        gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFCF279);
    } else {
        gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR),
                      (u32)d->fillRed << 24 | (u32)d->fillGreen << 16 | (u32)d->fillBlue << 8 | 255);
        gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0x129A25), 0xFF37FFFF);
    }
    // This differs from the gradient's mode only by 0x8000, the palette lookup that colour-indexed
    // tiles need.
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x08AC0F), 0x0F0A4004);
    // Tile 7 loads the texels, tile 0 reads them as 8-bit and tile 1 as 4-bit, and tile 6 receives
    // the palettes. They are set once per view, since sky_emitBatch only replaces the memory
    // behind them.
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x500000), 0x07000000);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x481000), 0x00080200);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x000F407C);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x400800), 0x01080200);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), 0x010F407C);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x000100), 0x06000000);
    FloatMatrix m;
    levelEnv_viewportMatrix(v, &m, pitch, heading, roll);
    gfx = sky_emitMatrix(gfx, v, &m);

    SkyBox box = {};
    box.gfx = gfx;
    box.matrix = &m;
    box.extent = extent;
    box.vertices = (SkyVertex*)levelEnv_state.viewVertices[v][game_frameParity];
    box.capacity = (twoViews ? (s32)LEVEL_ENV_SKY_VERTICES_TWO : (s32)LEVEL_ENV_SKY_VERTICES) / SKY_TILE_BYTES;
    // Map 25 draws the top face alone, and map 12 is the only one to try the bottom. The bottom
    // also needs an extent of 300, which map 12 reaches at y 3000: 150 + 90 * 3000 / 1800 = 300.
    // It borrows the textures of face 0.
    s32 first = map == 25 ? 4 : 0, last = map == 12 ? 5 : 4;
    for (s32 face = first; face <= last; face++) {
        if (!sky_faceFacing(face, pitch, heading, half, extent)) continue;
        s32 textureFace = face == 5 ? 0 : face;
        levelEnv_buildSkyFace(&box, &levelEnv_skyFaces[face], set[textureFace], textureFace);
    }
    // Sends out the last one to three tiles, if there are such, and returns the box's cursor; the
    // local gfx has been out of date since it was copied into the box.
    return sky_emitBatch(&box);
}

// ---- The backdrop of a view ----

static const SkyKindFunction sky_kinds[LEVEL_SKY_KINDS] = {
    levelEnv_drawPlainSky,     // 0
    sky_drawStarField,         // 1
    levelEnv_drawGradientSky,  // 2
    sky_drawClearFill,         // 3
    levelEnv_drawSkyBox,       // 4
};

DisplayListCommand* levelEnv_drawBackdrop(DisplayListCommand* gfx, u32 map) {
    s32 v = game_currentView;
    memset(character_viewLightColours, 0, sizeof character_viewLightColours);
    gfx = dl_emit(gfx, SKY_GEOMETRY_CLEAR_CULL, 0);
    // The clear covers the depth of the whole screen, so view 0 must be drawn first; done again
    // for a later view, it would wipe the depth of views already drawn.
    if (v == 0) gfx = levelEnv_clearDepth(gfx);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    if (view_fullScreenClear) gfx = levelEnv_emitFill(gfx, 0, 0, video_screenWidth, video_screenHeight, 0, 0, 0);
    if (cutscene_running && cutscene_player.backdropA) return gfx;
    SkyCamera c = sky_camera(v);
    if (cutscene_player.backdropB) return sky_fillView(gfx, v, 22, 28, 27);
    s32 extent = levelEnv_skyExtent((s32)map, c.x, c.y, c.z, c.pitch, c.heading);
    u8 kind = level_descriptor->skyKind;
    if (extent != 0 && kind < LEVEL_SKY_KINDS) gfx = sky_kinds[kind](gfx, extent, c.x, c.y, c.z, c.pitch, c.heading, c.roll);
    // A sky function may leave the whole screen as the scissor, as sky_separators does, so the
    // view's own is set again before the world is drawn.
    gfx = view_setScissor(gfx, v, 0, 0);
    return dl_emit(gfx, DL_GEOMETRY_SET, SKY_GEOMETRY_CULL_BACK);
}

DisplayListCommand* levelEnv_drawMapBackdrop(DisplayListCommand* gfx, s32, s32) {
    port_left_out("levelEnv_drawMapBackdrop");
    return gfx;
}
