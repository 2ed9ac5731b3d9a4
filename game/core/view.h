// Views: the split-screen windows onto the world. Each view has its screen
// rectangle, fields of view, projection (as a float matrix and as the
// fixed-point matrix the display list loads, one copy per frame parity),
// viewports and culling planes. One to four player views, and in split
// screen one more that covers the whole screen for overlays.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    VIEW_MAX = 5,            // four player views and the full-screen one
    VIEW_WHOLE_SCREEN = 255, // the scissor's whole-screen view
    VIEW_LIGHT_SETS = 11,    // light sets in each view's light buffer
};

// The N64 viewport: scale x, y, z, 0 and translation x, y, z, 0 (x and y in
// quarter pixels).
struct ViewViewport {
    s16 scale[4];
    s16 translate[4];
};
static_assert(sizeof(ViewViewport) == 16);

struct View {
    u8 unused0;
    u8 onScreen;            // 1: the rectangle lies fully on the screen
    u16 unused2;
    float width, height;
    float halfWidth, halfHeight;
    float scaleX, scaleY;   // scale factors of the projection factors
    float projFactorX, projFactorY;  // pixels per unit of view-space x / z, y / z
    float top, bottom;
    float left, right;
    float centreX, centreY;
    u32 unused60;
    ViewViewport viewports[2];  // one per frame parity
    float aspect;               // width / height
    float cullBaseX, cullBaseY;
    float baseFovH, baseFovV;   // degrees
    float fovH, fovV;           // current, degrees
    float tanX, tanY;           // tan(base fov / 2) / half size
    float projScale;
    Vec3f cullPlanes[4];        // left, right, top, bottom normals
    u32 perspNorm;              // the projection's perspective normalisation
    FloatMatrix projection;
    u32 unused252;
    FixedMatrix fixedProjection[2];  // one per frame parity
};
static_assert(offsetof(View, onScreen) == 1);
static_assert(offsetof(View, width) == 4);
static_assert(offsetof(View, scaleX) == 20);
static_assert(offsetof(View, projFactorX) == 28);
static_assert(offsetof(View, top) == 36);
static_assert(offsetof(View, left) == 44);
static_assert(offsetof(View, centreX) == 52);
static_assert(offsetof(View, viewports) == 64);
static_assert(offsetof(View, aspect) == 96);
static_assert(offsetof(View, cullBaseX) == 100);
static_assert(offsetof(View, baseFovH) == 108);
static_assert(offsetof(View, fovH) == 116);
static_assert(offsetof(View, tanX) == 124);
static_assert(offsetof(View, projScale) == 132);
static_assert(offsetof(View, cullPlanes) == 136);
static_assert(offsetof(View, perspNorm) == 184);
static_assert(offsetof(View, projection) == 188);
static_assert(offsetof(View, fixedProjection) == 256);
static_assert(sizeof(View) == 384);

// A recorded field-of-view request (scale -1: none) and clip request (near -1: none).
struct ViewFovRequest {
    float scale, dh, dv;
};
struct ViewClipRequest {
    float near, far;
};

// The per-view colours and their pulse, per channel red, green, blue.
struct ViewColours {
    u8 prim[3];
    u8 env[3];
    u8 target[3];     // the view's own target, used while the override is set
    u8 override;
    s16 level[3];     // current level, moved towards the target
    s16 amplitude[3];
    u16 phase[3];     // 12 bits
    u16 phaseSpeed[3];
};

// Layout tables by view count minus 1, filled for the screen size.
extern s32 view_layoutWidth[4];
extern s32 view_layoutHeight[4];
extern s32 view_layoutCentres[4][4][2];

extern View* view_views;             // one per view, plus the full-screen one in split screen
extern void* view_viewportTable;     // 16 bytes per view
extern s32 playerCountMinusOne;      // the number of player views minus 1 (0..3)
extern u8 view_fullScreenClear;      // the backdrop first fills the whole screen black
extern s32 view_recordCount;         // View records allocated
extern float view_widthFactor;       // the 2-view layout's width factor
extern u8 view_layoutChanged;        // read and cleared by the frame submission
extern u8 view_frameHeadersPending;  // read and cleared by the frame step
extern u8 view_setupByte;            // cleared by each view set-up
extern float view_defaultNear;
extern float view_defaultFar;
extern s32 view_distanceWord;        // 100 - the default far distance
extern float view_globalFovOffset;   // overrides of the cutscene player (0: none)
extern float view_globalNear;
extern float view_globalFar;
extern ViewFovRequest view_fovRequests[VIEW_MAX];
extern ViewClipRequest view_clipRequests[VIEW_MAX];
extern u8 view_fovRequestPending;
extern u8 view_clipRequestPending;
extern ViewColours view_colours[VIEW_MAX];
extern u8 view_primAlpha;
extern u8 view_envAlpha;
extern u8 view_colourTarget[3];      // the targets of views without an override
extern void* view_lightBuffers[4];
extern float view_cullFactorX;       // the sphere-in-view test's factors
extern float view_cullFactorY;
// Per view, rebuilt once a frame: float copies of the fixed camera and
// projection matrices, and their product (projecting and culling).
extern FloatMatrix view_cameraMatrices[4];
extern FloatMatrix view_projectionMatrices[4];
extern FloatMatrix view_cameraProjection[4];
// The screen-space orthographic matrices: view 0's, and one per view and parity.
extern FixedMatrix view_orthoMatrix;
extern FixedMatrix view_screenMatrices[2][VIEW_MAX];
// The address of the game's static set-up display list that every frame
// header calls.
extern u32 view_setupList;
// The identity modelview matrix of the game's data.
extern const FixedMatrix view_identityMatrix;

// Set-up.
void view_initLayouts(s32 width, s32 height);
void view_allocate(s32 countMinusOne, s32 option);
void view_layout(s32 v, s32 layout, bool split);
void level_setupViewRange();
s32 view_setPlayerCount(s32 count);
View* view_get(s32 v);

// Fields of view, clipping and matrices.
void view_setFov(s32 v, float dh, float dv, float scale, float near);
void view_requestFov(s32 v, float dh, float dv, float scale);
void view_applyFovRequests();
void view_setClip(s32 v, float near, float far);
void view_applyClipRequests();
void view_buildProjection(s32 v, float near, float far);
void view_buildMatrices();
void view_prepareCulling(s32 v);
void view_buildOrtho();
void view_buildOrthoMatrices(s32 mode);
void view_projectPointDepth(s32 v, const Vec3f* point, float* x, float* y, float* depth);
void view_updateColours(s32 v);

// Display-list emitters.
void view_writeFrameHeaders();
DisplayListCommand* view_emitSetup(DisplayListCommand* gfx, s32 v);
DisplayListCommand* view_setScissor(DisplayListCommand* gfx, s32 v, s32 bottomLimit, s32 mode);
DisplayListCommand* view_setColourImage(DisplayListCommand* gfx);
DisplayListCommand* view_fillRect(DisplayListCommand* gfx, s32 left, s32 top, s32 right, s32 bottom);
DisplayListCommand* view_emitColours(DisplayListCommand* gfx, s32 primAlpha, s32 envAlpha, s32 v);
// The two entries of the animated-model effect's callback table.
DisplayListCommand* view_emitOrthoProjection(DisplayListCommand* gfx, void* effect, s32 v, u8* syncPending, u8* drew);
DisplayListCommand* view_emitCameraProjection(DisplayListCommand* gfx, void* effect, s32 v, u8* syncPending, u8* drew);

// Three bytes per player: the view-colour pass moves the player's colours
// toward them for one frame (first byte non-zero) and then clears them.
extern u8 player_tintTarget[4][3];
