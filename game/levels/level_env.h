// The level's environment: its colour sets (colour, four values, near and far
// distances) and the blend between them, the background fill colour, and the
// sky data that the backdrop draws: a star field, a colour gradient or an
// environment texture set of the ROM. Also the backdrop drawing of each view.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    LEVEL_ENV_COLOUR_SETS = 7,       // set 0 from the descriptor, 1-6 the game's own
    LEVEL_ENV_SET_PLAYER_STATE = 6,  // the set while player 1 is in its special state
    LEVEL_ENV_TEXTURE_SETS = 7,      // rows of the sky-box texture table
    LEVEL_ENV_BLEND_ONE = 4096,      // a blend factor of 1
    LEVEL_ENV_STARS = 8000,
    LEVEL_ENV_STAR_RADIUS = 256,
    LEVEL_ENV_GRADIENT_ROWS = 256,
    LEVEL_ENV_GRADIENT_BYTES = 4096,  // 256 rows of four 32-bit texels
    LEVEL_ENV_SKY_FACES = 6,
    LEVEL_ENV_SET_TEXTURES = 360,    // five faces of 72 tiles
    LEVEL_ENV_FACE_TILES = 72,       // 6 columns by 12 rows
    LEVEL_ENV_VIEW_RECORD = 128,     // two fixed-point matrices per view
    LEVEL_ENV_SKY_VERTICES = 4864,   // bytes per view and parity: 76 tiles
    LEVEL_ENV_SKY_VERTICES_TWO = 7168,  // with exactly two views: 112 tiles
    LEVEL_ENV_QUAD_BYTES = 128,      // the gradient quad: two copies of four vertices
};

enum : u8 {
    LEVEL_SKY_PLAIN = 0,
    LEVEL_SKY_STARS = 1,
    LEVEL_SKY_GRADIENT_KIND = 2,
    LEVEL_SKY_CLEAR_FILL = 3,
    LEVEL_SKY_BOX = 4,
    LEVEL_SKY_KINDS = 5,
};

// One colour set. A distance of -1 takes the descriptor's.
struct EnvColourSet {
    u8 colour[4];  // red, green, blue, alpha
    u16 valueA;
    u16 valueB;
    u16 valueC;
    u16 valueD;
    s16 far;
    s16 near;
};
static_assert(sizeof(EnvColourSet) == 16);
static_assert(offsetof(EnvColourSet, far) == 12);

// The current environment as the blend leaves it (its near and far
// distances are levelEnv_distances).
struct LevelEnvCurrent {
    u8 colour[4];
    u16 valueA;
    u16 valueB;
    u16 valueC;
    u16 valueD;
    s32 blend;  // 1/4096
};
static_assert(sizeof(LevelEnvCurrent) == 16);

// A display-list vertex: position, flag, texture s and t (1/32 texel), colour.
struct SkyVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 colour[4];
};
static_assert(sizeof(SkyVertex) == 16);

struct LevelEnvState {
    u8* sky;                         // the texture set, the gradient table or the star field
    u8* viewVertices[5][2];          // per view and frame parity
    FixedMatrix* viewMatrices;       // per view: one matrix per frame parity
    u8 clearColour[3];               // the frame's background fill
    u8 map60;
    u8 progress;                     // bit 0 of progress byte 20
};

// A face of the sky box: size and two opposite corners in degrees of the
// box (its constant axis is the one where the corners agree).
struct SkyFace {
    s16 width, height;
    s16 start[3];
    s16 end[3];
};
static_assert(sizeof(SkyFace) == 16);

extern EnvColourSet levelEnv_colourSets[LEVEL_ENV_COLOUR_SETS];
extern LevelEnvCurrent levelEnv_current;
extern LevelEnvState levelEnv_state;
extern u8 levelEnv_fixedSet;          // 1 while the descriptor names a fixed colour set
extern u8 levelEnv_preloadTextures;   // make a texture set's tiles resident when it is loaded
extern const SkyFace levelEnv_skyFaces[LEVEL_ENV_SKY_FACES];
extern const u16 levelEnv_setTextures[LEVEL_ENV_TEXTURE_SETS][5];

// ---- Colour sets and sky data (level_env.cpp) ----
void levelEnv_clearSkyState();
// Forgets the last level's animated-texture records (they lay in its heap
// blocks), so that the new level's set-up can make its own.
void levelEnv_resetTextureAnimation();
void levelEnv_load(s32 map);
void levelEnv_init();
void levelEnv_blendSets(s32 from, s32 to, s32 t, s32 destination);
void levelEnv_update(s32 map);
s8 levelEnv_colourSetIndex();
void levelEnv_switchSet(s32 n);
void levelEnv_makeStarField();
// Row colours of the map's gradient, 0xRRGGBB00.
u32 levelEnv_gradientRow(s32 map, s32 row);
DisplayListCommand* levelEnv_emitFill(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 red, s32 green,
                                      s32 blue);
DisplayListCommand* levelEnv_emitClearFill(DisplayListCommand* gfx);
// The texture-set row of the descriptor, null (and one log line) when out of range.
const u16* levelEnv_textureSetRow(s32 set);

// ---- The backdrop (level_sky.cpp) ----
// Every sky kind takes the extent and the view's camera: position and angles
// in degrees (pitch and roll in [-180, 180), heading in [0, 360)).
typedef DisplayListCommand* (*SkyKindFunction)(DisplayListCommand* gfx, s32 extent, float x, float y, float z,
                                               float pitch, float heading, float roll);

DisplayListCommand* levelEnv_drawBackdrop(DisplayListCommand* gfx, u32 map);
s32 levelEnv_skyExtent(s32 map, float x, float y, float z, float pitch, float heading);
DisplayListCommand* levelEnv_clearDepth(DisplayListCommand* gfx);
DisplayListCommand* levelEnv_drawPlainSky(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                          float heading, float roll);
DisplayListCommand* levelEnv_drawGradientSky(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                             float heading, float roll);
DisplayListCommand* levelEnv_drawSkyBox(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                        float heading, float roll);
void levelEnv_rotationMatrix(FloatMatrix* m, float ax, float ay, float az);
void levelEnv_viewportMatrix(s32 v, FloatMatrix* m, float ax, float ay, float az);
// The sky box's tile culling (the view test of the tile's centre in the sky
// matrix); a test may put its own.
typedef s32 (*SkyTileCull)(const FloatMatrix* m, s32 unused, float x, float y, float z, float a, float b,
                           float depth);
extern SkyTileCull levelEnv_skyTileCull;
// Adds the kept tiles of one face to the view's box (the box's running state).
struct SkyBox;
void levelEnv_buildSkyFace(SkyBox* box, const SkyFace* face, s32 textureBase, s32 faceNumber);

// The byte of the light and fog state that each world update clears.
extern u8 levelEnv_lightFogFrameByte;
// Left out (their steps are not given): the backdrop prepared from the
// character draw records, the environment step of broadcast 17 and the map's
// own backdrop of the scene pass (maps 19, 20, 26, 51 and 53).
void levelEnv_prepareBackdrop(s32 drawRecords);
void levelEnv_step(s32 value, s32 flag);
DisplayListCommand* levelEnv_drawMapBackdrop(DisplayListCommand* gfx, s32 map, s32 v);
