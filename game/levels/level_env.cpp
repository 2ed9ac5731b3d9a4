// The level's environment: colour set 0 built from the descriptor beside the
// game's fixed sets, the blend that writes the current environment, the
// per-frame rule of player 1's special state, and the sky data built at level
// load (gradient table, star field or the ROM's environment texture set).
#include "game/levels/level_env.h"

#include <cmath>
#include <cstring>

#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "port/port_calltrace.h"
#include "game/core/math_trig.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Set 0 is rebuilt from the descriptor at every level start. The fixed sets
// are neutral: white, the descriptor's distances, the default fourth value.
GAME_DATA EnvColourSet levelEnv_colourSets[LEVEL_ENV_COLOUR_SETS] = {
    {{0, 0, 0, 0}, 0, 0, 0, 0, -1, -1},
    {{255, 255, 255, 255}, 0, 0, 0, 100, -1, -1},
    {{255, 255, 255, 255}, 0, 0, 0, 100, -1, -1},
    {{255, 255, 255, 255}, 0, 0, 0, 100, -1, -1},
    {{255, 255, 255, 255}, 0, 0, 0, 100, -1, -1},
    {{255, 255, 255, 255}, 0, 0, 0, 100, -1, -1},
    {{255, 255, 255, 255}, 0, 0, 0, 100, -1, -1},
};
GAME_BSS LevelEnvCurrent levelEnv_current;
GAME_BSS LevelEnvState levelEnv_state;
GAME_BSS u8 levelEnv_fixedSet;
GAME_BSS u8 levelEnv_preloadTextures;
GAME_BSS static u32 levelEnv_skySize;  // bytes of the loaded texture set

enum : u32 {
    LEVEL_ENV_PROGRESS_BYTE = 20,
    LEVEL_ENV_D_DEFAULT = 100,
    LEVEL_ENV_STAR_BYTES = 8,
    LEVEL_ENV_MAP_SKY_BOX_CUE = 60,
    LEVEL_ENV_PLAYER_SPECIAL = 1,   // bit 0 of player 1's colour flags
    LEVEL_ENV_CLEAR_FILL_STATE = 3,  // player 1's movement state that asks for the fill on map 49
};

// The environment texture sets: the first texture of faces 0 to 4 (face 5
// takes face 0's); a face is 72 tiles numbered column by column.
const u16 levelEnv_setTextures[LEVEL_ENV_TEXTURE_SETS][5] = {
    {6113, 6185, 6041, 6257, 6329}, {5753, 5825, 5675, 5897, 5969}, {7371, 7443, 7299, 7515, 7587},
    {6473, 6545, 6401, 6617, 6689}, {5243, 5387, 4811, 5531, 5603}, {6833, 6905, 6761, 6977, 7049},
    {4955, 5027, 4883, 5099, 5171},
};

const u16* levelEnv_textureSetRow(s32 set) {
    if (set >= 0 && set < LEVEL_ENV_TEXTURE_SETS) return levelEnv_setTextures[set];
    // One flag covers all bad indexes: after the first report, a different bad set also returns
    // null but logs nothing.
    static u8 reported;
    if (!reported) port_log("[level] environment texture set %d is not one of the %d sets: no sky box\n", (int)set,
                            (int)LEVEL_ENV_TEXTURE_SETS);
    reported = 1;
    return nullptr;
}

// ---- Colour sets ----

static s32 levelEnv_lerp(s32 from, s32 to, s32 t) { return from + t * (to - from) / LEVEL_ENV_BLEND_ONE; }

// A set's distance, or the descriptor's for -1.
static s32 levelEnv_distance(s16 value, u16 fromDescriptor) { return value == -1 ? fromDescriptor : value; }

// Blends two colour sets with t in 1/4096 and writes the result to the current environment
// (negative destination) or over another set. All results are computed before anything is stored,
// so destination may equal from or to. The three indexes are not checked here; callers must keep
// them within the table.
void levelEnv_blendSets(s32 from, s32 to, s32 t, s32 destination) {
    const EnvColourSet* a = &levelEnv_colourSets[from];
    const EnvColourSet* b = &levelEnv_colourSets[to];
    const LevelDescriptor* d = level_descriptor;
    u8 colour[4];
    // The division truncates toward zero. From 100 to 200 with t 1024 gives 100 + 1024 * 100 /
    // 4096 = 125.
    for (s32 i = 0; i < 4; i++) colour[i] = (u8)levelEnv_lerp(a->colour[i], b->colour[i], t);
    u16 values[4] = {(u16)levelEnv_lerp(a->valueA, b->valueA, t), (u16)levelEnv_lerp(a->valueB, b->valueB, t),
                     (u16)levelEnv_lerp(a->valueC, b->valueC, t), (u16)levelEnv_lerp(a->valueD, b->valueD, t)};
    // The -1 marker is resolved before the blend, otherwise it would be mixed in as a number. A
    // set with -1 under a descriptor distance of 5000, blended halfway (t 2048) to 3000, gives
    // 4000.
    s32 far = levelEnv_lerp(levelEnv_distance(a->far, d->farDistance), levelEnv_distance(b->far, d->farDistance), t);
    s32 near =
        levelEnv_lerp(levelEnv_distance(a->near, d->nearDistance), levelEnv_distance(b->near, d->nearDistance), t);
    if (destination < 0) {
        LevelEnvCurrent* c = &levelEnv_current;
        memcpy(c->colour, colour, 4);
        c->valueA = values[0], c->valueB = values[1], c->valueC = values[2], c->valueD = values[3];
        c->blend = t;
        levelEnv_distances[0] = (u16)near;
        levelEnv_distances[1] = (u16)far;
        return;
    }
    EnvColourSet* out = &levelEnv_colourSets[destination];
    memcpy(out->colour, colour, 4);
    out->valueA = values[0], out->valueB = values[1], out->valueC = values[2], out->valueD = values[3];
    // A stored set receives the resolved distances, so a -1 in the sources becomes the
    // descriptor's number of this moment and no longer follows the descriptor.
    out->far = (s16)far;
    out->near = (s16)near;
}

s8 levelEnv_colourSetIndex() { return level_descriptor->envColourSet; }

// Rebuilds set 0 from the descriptor and makes the starting set current. The descriptor must
// already be loaded, because it is read without a null test here and in the blend.
void levelEnv_init() {
    LevelDescriptor* d = level_descriptor;
    EnvColourSet* s = &levelEnv_colourSets[0];
    memcpy(s->colour, d->envColour, 4);
    // The default goes into the descriptor itself, not just into set 0. It applies only when both
    // values are 0; a zero envValueD beside a nonzero envValueB is kept.
    if (d->envValueB == 0 && d->envValueD == 0) d->envValueD = LEVEL_ENV_D_DEFAULT;
    s->valueA = d->envValueA;
    s->valueB = d->envValueB;
    s->valueC = (u16)d->envValueC;
    s->valueD = d->envValueD;
    // A distance above 32767 turns negative in the signed field, but blending the set with itself
    // and casting to u16 brings it back: 40000 is held as -25536 and reaches levelEnv_distances as
    // 40000.
    s->far = (s16)d->farDistance;
    s->near = (s16)d->nearDistance;
    s8 n = d->envColourSet;
    // With -1 the level starts on set 0 and levelEnv_update chooses the set from then on. Any
    // other value pins the environment, since levelEnv_update returns early for it.
    if (n == -1) {
        levelEnv_fixedSet = 0;
        levelEnv_blendSets(0, 0, 0, -1);
        return;
    }
    levelEnv_fixedSet = 1;
    if (n < 0 || n >= LEVEL_ENV_COLOUR_SETS) {
        port_log("[level] colour set %d is not one of the %d sets: set 0 stays\n", (int)n, (int)LEVEL_ENV_COLOUR_SETS);
        // Only the local index falls back to 0. The descriptor keeps its bad value, so
        // levelEnv_fixedSet stays 1 and levelEnv_update still leaves the environment alone.
        n = 0;
    }
    levelEnv_blendSets(n, n, 0, -1);
}

// Both branches rewrite the environment and the clear colour in full, so set 0 and the
// descriptor's fill return by themselves on the first call after the flag clears. The map argument
// has no effect.
void levelEnv_update(s32 map) {
    if (level_descriptor == nullptr || level_descriptor->envColourSet != -1 || playerRecords == nullptr) return;
    u32 flags;
    // The flags are copied out bytewise because the record is addressed by byte offset; this
    // avoids an aliased or misaligned read.
    memcpy(&flags, player_record(0) + PLAYER_COLOUR_FLAGS, 4);
    if (flags & LEVEL_ENV_PLAYER_SPECIAL) {
        levelEnv_blendSets(LEVEL_ENV_SET_PLAYER_STATE, LEVEL_ENV_SET_PLAYER_STATE, 0, -1);
        memcpy(levelEnv_state.clearColour, levelEnv_colourSets[LEVEL_ENV_SET_PLAYER_STATE].colour, 3);
    } else {
        levelEnv_blendSets(0, 0, 0, -1);
        // Copies three bytes starting at fillRed, so the descriptor must keep its other two fill
        // components directly behind that field. levelEnv_load depends on the same layout.
        memcpy(levelEnv_state.clearColour, &level_descriptor->fillRed, 3);
    }
}

// ---- Sky data ----

struct GradientStop {
    u8 row;
    u8 rgb[3];
};
// The start colour belongs to row 0. Stop rows must be above 0 and strictly ascending, because
// levelEnv_gradientRow divides by the distance between neighbours.
struct GradientMap {
    u8 start[3];
    GradientStop stops[3];
};

// Each stop is reached at its row; the rows after the last keep its colour.
static const GradientMap levelEnv_gradients[4] = {
    {{0, 0, 191}, {{167, {208, 213, 255}}, {177, {18, 78, 25}}, {221, {0, 199, 0}}}},
    {{0, 0, 0}, {{123, {0, 0, 31}}, {162, {3, 28, 54}}, {183, {33, 36, 49}}}},
    {{0, 0, 0}, {{133, {0, 0, 93}}, {156, {28, 21, 147}}, {180, {10, 34, 255}}}},
    {{0, 103, 56}, {{35, {200, 213, 46}}, {99, {255, 62, 18}}, {200, {0, 0, 0}}}},
};

static const GradientMap* levelEnv_gradientFor(s32 map) {
    switch (map) {
    case 0: case 41: case 45: case 48: return &levelEnv_gradients[0];
    case 36: return &levelEnv_gradients[1];
    case 43: return &levelEnv_gradients[2];
    default: return &levelEnv_gradients[3];
    }
}

// Finds the first stop below the row and interpolates from the previous one. Map 0, row 172 lies 5
// of 10 rows between stops 167 and 177: red 208 - 95 = 113, green 213 - 67 = 146, blue 255 - 115 =
// 140, so the result is 0x71928C00. The low byte, alpha, is 0.
u32 levelEnv_gradientRow(s32 map, s32 row) {
    const GradientMap* g = levelEnv_gradientFor(map);
    const u8* from = g->start;
    s32 first = 0;
    u8 rgb[3];
    // Preset to the last stop's colour, which is what remains when the loop finds no stop beyond
    // the row.
    memcpy(rgb, g->stops[2].rgb, 3);
    for (const GradientStop& stop : g->stops) {
        if (row < stop.row) {
            s32 n = stop.row - first, i = row - first;
            for (s32 c = 0; c < 3; c++) rgb[c] = (u8)(from[c] + i * (stop.rgb[c] - from[c]) / n);
            break;
        }
        from = stop.rgb;
        first = stop.row;
    }
    return (u32)rgb[0] << 24 | (u32)rgb[1] << 16 | (u32)rgb[2] << 8;
}

// The texels are in the display list's 32-bit RGBA layout: red, green,
// blue and alpha from the lowest address up.
static void levelEnv_fillGradient(s32 map, u8* table) {
    for (s32 row = 0; row < LEVEL_ENV_GRADIENT_ROWS; row++) {
        u32 colour = levelEnv_gradientRow(map, row);
        // Splitting the colour by shifts fixes the byte order in memory whatever the host's
        // endianness. The texel is repeated four times, so each row takes 16 bytes and 256 rows
        // fill the 4096-byte table.
        const u8 texel[4] = {(u8)(colour >> 24), (u8)(colour >> 16), (u8)(colour >> 8), (u8)colour};
        for (s32 k = 0; k < 4; k++) memcpy(table + 16 * row + 4 * k, texel, 4);
    }
}

// A star: a point of the sphere of radius 256, its kind and brightness.
struct Star {
    s16 x, y, z;
    u8 kind;
    u8 brightness;
};
static_assert(sizeof(Star) == LEVEL_ENV_STAR_BYTES);

// Allocates and fills a new star block and overwrites the sky pointer without freeing the old one;
// levelEnv_switchSet frees it first. Each star takes four random draws in a fixed order, so
// reordering the statements changes the field that a given random sequence produces.
void levelEnv_makeStarField() {
    Star* stars = (Star*)port_heap_alloc(LEVEL_ENV_STARS * sizeof(Star), HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    levelEnv_state.sky = (u8*)stars;
    for (s32 i = 0; i < LEVEL_ENV_STARS; i++) {
        float longitude = (float)(port_traced_random_next() % 36000) * 0.01f;
        float u = (float)((s32)(port_traced_random_next() % 1584400) - 792100) * 0.01f;
        // u runs from -7921 to about 7923, and 89 squared is 7921, so latitudes span about -89 to
        // 89 degrees. The square root thins the stars toward the poles: u = 2500 gives 39 degrees,
        // u = -2500 gives -39.
        float latitude = u >= 0.0f ? 89.0f - sqrtf(u) : sqrtf(-u) - 89.0f;
        float y = math_sine(latitude * MATH_DEG_TO_RAD) * (float)LEVEL_ENV_STAR_RADIUS;
        // 65536 is the radius 256 squared, so h is the radius of the star's circle of latitude.
        // The clamp keeps a slightly negative rounding result out of sqrtf.
        float h = 65536.0f - y * y;
        h = h > 0.0f ? sqrtf(h) : 0.0f;
        Star* s = &stars[i];
        s->x = (s16)math_truncToInt(h * math_sine(longitude * MATH_DEG_TO_RAD));
        s->y = (s16)math_truncToInt(y);
        s->z = (s16)math_truncToInt(h * math_cosine(longitude * MATH_DEG_TO_RAD));
        // Brightness falls in 64 to 254, so no star is fully dark; kind falls in 0 to 4.
        s->brightness = (u8)(port_traced_random_next() % 191 + 64);
        s->kind = (u8)(port_traced_random_next() % 5);
    }
}

// The set's tiles made resident (or released) face by face.
static void levelEnv_touchSetTextures(s32 set, bool release) {
    // Preloading and releasing share this walk, so both cover the same 360 consecutive-by-face
    // tile ids. Five faces are enough because the sixth reuses face 0's tiles.
    const u16* row = levelEnv_textureSetRow(set);
    if (row == nullptr) return;
    for (s32 face = 0; face < 5; face++)
        for (s32 k = 0; k < LEVEL_ENV_FACE_TILES; k++) {
            if (release)
                texture_release(row[face] + k);
            else
                texture_getAddress(row[face] + k, nullptr, 3, 0);
        }
}

// Loads texture set n into the sky slot; a set without its 360 format bytes
// is no set.
static void levelEnv_loadTextureSet(s32 n) {
    void* block = nullptr;
    levelEnv_skySize = rom_loadAssetPtr(&block, 3, 2, 13, n);
    if (block != nullptr && levelEnv_skySize < LEVEL_ENV_SET_TEXTURES) {
        port_log("[level] environment texture set %d holds %u bytes, short of its %d formats: no sky box\n", (int)n,
                 levelEnv_skySize, (int)LEVEL_ENV_SET_TEXTURES);
        heap_free(block);
        block = nullptr;
    }
    // Stored on failure too: a null here replaces the pointer that levelEnv_switchSet has just
    // freed.
    levelEnv_state.sky = (u8*)block;
}

static void levelEnv_allocViewRecords(s32 views) {
    levelEnv_state.viewMatrices =
        (FixedMatrix*)port_heap_alloc(views * LEVEL_ENV_VIEW_RECORD, HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
}

static void levelEnv_refreshProgress() {
    // A snapshot taken at level load; later changes to the progress byte do not show here until
    // the next load.
    levelEnv_state.progress = progress_block != nullptr ? progress_block[LEVEL_ENV_PROGRESS_BYTE] & 1 : 0;
}

// The gradient quad's corners; both copies get them, flag 0 and s 8192.
static void levelEnv_writeQuad(u8* block) {
    static const s16 corners[4][2] = {{-1750, 1750}, {1750, 1750}, {1750, -1750}, {-1750, -1750}};
    for (s32 copy = 0; copy < 2; copy++)
        for (s32 k = 0; k < 4; k++) {
            // The copies lie 64 bytes apart, four vertices of 16 bytes each. The fields t and
            // colour are not written here.
            SkyVertex* v = (SkyVertex*)(block + 64 * copy) + k;
            v->x = corners[k][0];
            v->y = corners[k][1];
            v->z = -1000;
            v->flag = 0;
            v->s = 8192;
        }
}

void levelEnv_resetTextureAnimation() {
    // The records went with the last level's heap; the frame's stepping must
    // not reach them once the heap holds the new level.
    texture_animationCount = 0;
    memset(texture_animations, 0, sizeof texture_animations);
}

// Allocates the data of the descriptor's sky kind from the level's heap. The descriptor and the
// player count must be set before the call, since they decide the kind and the number of views.
void levelEnv_load(s32 map) {
    LevelDescriptor* d = level_descriptor;
    memcpy(levelEnv_state.clearColour, &d->fillRed, 3);
    s32 views = playerCountMinusOne + 1;
    // The change is written to the descriptor, so later readers such as levelEnv_switchSet also
    // see a gradient and ignore requests for texture sets.
    if (views > 1 && d->skyKind == LEVEL_SKY_BOX) d->skyKind = LEVEL_SKY_GRADIENT_KIND;
    switch (d->skyKind) {
    case LEVEL_SKY_BOX: {
        u32 bytes = views == 2 ? LEVEL_ENV_SKY_VERTICES_TWO : LEVEL_ENV_SKY_VERTICES;
        for (s32 v = 0; v < views; v++) {
            u8* block = (u8*)port_heap_alloc(2 * bytes, HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
            // One allocation serves both frame parities: the first half for parity 0, the second
            // for parity 1.
            levelEnv_state.viewVertices[v][0] = block;
            levelEnv_state.viewVertices[v][1] = block + bytes;
        }
        levelEnv_loadTextureSet(d->envTextureSet);
        if (levelEnv_preloadTextures) levelEnv_touchSetTextures(d->envTextureSet, false);
        levelEnv_allocViewRecords(views);
        levelEnv_state.map60 = map == LEVEL_ENV_MAP_SKY_BOX_CUE;
        break;
    }
    case LEVEL_SKY_GRADIENT_KIND:
        levelEnv_state.sky = (u8*)port_heap_alloc(LEVEL_ENV_GRADIENT_BYTES, HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
        levelEnv_fillGradient(map, levelEnv_state.sky);
        levelEnv_allocViewRecords(views);
        for (s32 v = 0; v < views; v++) {
            u8* block = (u8*)port_heap_alloc(LEVEL_ENV_QUAD_BYTES, HEAP_TAG_LEVEL, 2, HEAP_MODE_STOP);
            levelEnv_writeQuad(block);
            levelEnv_state.viewVertices[v][0] = block;
            levelEnv_state.viewVertices[v][1] = block + LEVEL_ENV_QUAD_BYTES / 2;
        }
        break;
    case LEVEL_SKY_STARS:
        levelEnv_makeStarField();
        break;
    // The remaining kinds allocate nothing, and the sky, vertex and matrix pointers keep whatever
    // they held before.
    default:
        break;
    }
    levelEnv_refreshProgress();
}

// Here 1 means the star field, not texture set 1, and it is accepted under any sky kind. Other
// numbers select a texture set.
void levelEnv_switchSet(s32 n) {
    LevelDescriptor* d = level_descriptor;
    if (n == 1) {
        d->skyKind = LEVEL_SKY_STARS;
        if (levelEnv_state.sky != nullptr) heap_free(levelEnv_state.sky);
        levelEnv_makeStarField();
        return;
    }
    // Texture sets are swapped only while the sky is a box. Once the star field has been chosen,
    // later calls with another number end here.
    if (n == d->envTextureSet || d->skyKind != LEVEL_SKY_BOX) return;
    // Must run before envTextureSet changes, because the old index tells which tiles to release.
    if (levelEnv_preloadTextures) levelEnv_touchSetTextures(d->envTextureSet, true);
    if (levelEnv_state.sky != nullptr) heap_free(levelEnv_state.sky);
    d->envTextureSet = (u8)n;
    levelEnv_loadTextureSet(n);
}

// Drops the pointers without freeing their blocks, so it belongs where the level's heap blocks are
// already gone or about to go. The colour sets and the preload flag are untouched.
void levelEnv_clearSkyState() {
    memset(&levelEnv_state, 0, sizeof levelEnv_state);
    memset(&levelEnv_current, 0, sizeof levelEnv_current);
    levelEnv_skySize = 0;
}

// ---- Fills ----

static u32 levelEnv_fillColour(s32 red, s32 green, s32 blue) {
    // Packs 5 bits per component plus a set lowest bit, then doubles the 16-bit pixel because the
    // fill colour register holds two. Red 255, green 128, blue 0 gives 0xFC01, hence 0xFC01FC01.
    u32 c = (u32)(red >> 3 & 31) << 11 | (u32)(green >> 3 & 31) << 6 | (u32)(blue >> 3 & 31) << 1 | 1;
    return c << 16 | c;
}

DisplayListCommand* levelEnv_emitFill(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 red, s32 green,
                                      s32 blue) {
    // The sync lets earlier primitives finish before the mode changes. Fill mode is still set on
    // return, so later drawing has to choose its own mode.
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, DL_OTHER_MODE_FILL, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_FILL_COLOUR), levelEnv_fillColour(red, green, blue));
    // Corners are in quarter pixels, 12 bits each, with the lower right in the first word and the
    // upper left in the second. An x1 of 318 becomes 1272; coordinates must stay within 0 to 1023
    // or they spill into neighbouring bits.
    return dl_emit(gfx, dl_word(DL_OP_FILL_RECT) | (u32)(x1 * 4) << 12 | (u32)(y1 * 4), (u32)(x0 * 4) << 12 | (u32)(y0 * 4));
}

DisplayListCommand* levelEnv_emitClearFill(DisplayListCommand* gfx) {
    s32 map = (s32)game_currentMap;
    bool fill = map == 27 || map == 30;
    // Map 49 gets the fill only while player 1 is in that movement state; the null test covers
    // calls made before the player records exist.
    if (map == 49 && playerRecords != nullptr && player_get(0)->modeNumber[0] == LEVEL_ENV_CLEAR_FILL_STATE) fill = true;
    if (!fill) return gfx;
    const u8* c = levelEnv_state.clearColour;
    // The fill leaves a two-pixel margin at the left and right: a width of 320 gives x from 2 to
    // 318.
    return levelEnv_emitFill(gfx, 2, 0, video_screenWidth - 2, video_screenHeight, c[0], c[1], c[2]);
}

GAME_BSS u8 levelEnv_lightFogFrameByte;

void levelEnv_prepareBackdrop(s32) { port_left_out("levelEnv_prepareBackdrop"); }
void levelEnv_step(s32, s32) { port_left_out("levelEnv_step"); }
