// The frame's display list: a fixed sequence of passes over the split-screen
// views, each calling the drawing routines of the other modules in a fixed
// order and threading the display-list cursor through them. Every drawing
// routine takes the cursor and returns it advanced by 8 bytes a command.
//
// Every call this module makes into another one goes through the table
// frame_drawCalls, so that a test can put recording routines in its place.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/core/dl_words.h"

enum : u32 {
    FRAME_DRAW_STATUS = 0x0A000000,        // trap status word during a view's preparation
    FRAME_DRAW_LIST_RESERVE = 400,         // commands kept behind the world passes
    FRAME_DRAW_PAUSE_BLURS = 4,            // blur passes over the held pause picture
    FRAME_DRAW_OVERLAY_MAP = 29,           // the map whose characters have a screen pass
    FRAME_DRAW_CULL_NEAR = (u32)-1000,     // culling limit of a player with a negative clip sign
    FRAME_DRAW_CULL_FAR = 5000,
};

// The commands that the passes write themselves.
enum : u32 {
    FRAME_DL_LOAD_UCODE = dl_word(DL_OP_LOAD_UCODE, 0x0007FF),
    FRAME_DL_GEOMETRY_CLEAR = dl_word(DL_OP_GEOMETRY_MODE, 0xC2F9FA),
    FRAME_DL_GEOMETRY_SET_BITS = 0x00220005u,
};

// The order in which the views are drawn: position i draws view order[i].
extern u8 game_viewOrder[4];
// The view being drawn (the number of views during the full-screen passes).
extern s32 game_currentView;
// One bit per view. A set bit in the first mask suppresses the view's world
// (its player is out of the game); the first and the second together call
// for the out-of-play picture. Cleared when a level begins to run.
extern u16 game_outOfPlayMasks[3];
// 0 until the first paused frame has copied the last picture, then 1 to 5 as
// the held picture is blurred; back to 0 once the game runs again.
extern s8 game_pausePictureState;

// The routines of other modules that the passes call.
struct FrameDrawCalls {
    // Views.
    DisplayListCommand* (*viewSetColourImage)(DisplayListCommand* gfx);
    DisplayListCommand* (*viewSetScissor)(DisplayListCommand* gfx, s32 v, s32 bottomLimit, s32 mode);
    DisplayListCommand* (*viewEmitSetup)(DisplayListCommand* gfx, s32 v);
    void (*viewPrepareCulling)(s32 v);
    // Objects.
    void (*objectPreDrawPass)();
    DisplayListCommand* (*objectDrawGroup)(DisplayListCommand* gfx, s32 group, s32 arg, s32 list);
    void (*objectRunResetHooks)();
    // Lights, glows and screen tints.
    void (*lightingClearFrame)();
    DisplayListCommand* (*lightingEmitViewLights)(DisplayListCommand* gfx, s32 v);
    void (*lightingUpdatePlayerLight)(s32 player);
    DisplayListCommand* (*glowDraw)(DisplayListCommand* gfx, u32 map);
    DisplayListCommand* (*screentintDraw)(DisplayListCommand* gfx);
    // Level geometry, props, scenery and pose trails.
    DisplayListCommand* (*levelDrawScene)(DisplayListCommand* gfx, s32 v);
    DisplayListCommand* (*levelEnvDrawBackdrop)(DisplayListCommand* gfx, u32 map);
    DisplayListCommand* (*propDrawView)(DisplayListCommand* gfx, s32 flag, s32 v);
    DisplayListCommand* (*sceneryEmit)(DisplayListCommand* gfx, s32 pass);
    DisplayListCommand* (*poseTrailEmitDisplayList)(DisplayListCommand* gfx, s32 list, s32 v);
    DisplayListCommand* (*levelfxDrawHookA)(DisplayListCommand* gfx, u32 map, s32 v);
    DisplayListCommand* (*levelfxDrawHookB)(DisplayListCommand* gfx, u32 map, s32 v);
    void (*playerFadeWhenDown)(s32 player);
    void (*heldItemAgeBuffers)();
    void (*poseTrailEndFrame)(s32 list);
    void (*propAgeBuffers)();
    void (*sceneryEndFrame)();
    // Characters and players.
    DisplayListCommand* (*shadowDrawAll)(DisplayListCommand* gfx, s32 v);
    DisplayListCommand* (*characterDrawAll)(DisplayListCommand* gfx, s32 pass, s32 v);
    DisplayListCommand* (*characterDrawSurfaceEntriesB)(DisplayListCommand* gfx, s32 v);
    DisplayListCommand* (*characterDrawOutOfPlayPicture)(DisplayListCommand* gfx, s32 v);
    void (*characterUpdateExtras)();
    void (*characterEndDrawFrame)();
    void (*characterReleaseUnusedKinds)();
    void (*playerTickHoldCounters)();
    s32 (*playerDrawOrderBit)(s32 player);
    s32 (*playerClipSignNegative)(s32 player);
    // Frame copies of the picture.
    DisplayListCommand* (*fbcopyDraw)(DisplayListCommand* gfx);
    DisplayListCommand* (*fbcopyDrawAsTexture)(DisplayListCommand* gfx, void* image);
    void (*fbcopyBlurFrame)(void* image);
    // Fades, zooms, HUD, overlay pages, sprites and text.
    void (*fadeTick)(s32 v);
    s32 (*fadeIsDone)(s32 v);
    s32 (*fadeIsOpaque)(s32 v);
    DisplayListCommand* (*fadeDrawPulse)(DisplayListCommand* gfx);
    DisplayListCommand* (*fadeEmitTint)(DisplayListCommand* gfx, s32 v);
    DisplayListCommand* (*fadeEmit)(DisplayListCommand* gfx, s32 v);
    DisplayListCommand* (*viewzoomDrawMask)(DisplayListCommand* gfx);
    DisplayListCommand* (*viewzoomDraw)(DisplayListCommand* gfx, s32 v);
    void (*hudUpdate)();
    DisplayListCommand* (*hudDraw)(DisplayListCommand* gfx);
    DisplayListCommand* (*spriteEmitRenderState)(DisplayListCommand* gfx);
    DisplayListCommand* (*overlayDrawPage)(DisplayListCommand* gfx);
    DisplayListCommand* (*overlayRunPage)(DisplayListCommand* gfx);
    DisplayListCommand* (*textDrawQueue)(DisplayListCommand* gfx);
    // The frame's end.
    void (*piWaitAll)();
    void (*textureUpdate)();
    void (*frameSubmitGraphicsTask)(s32 ignored, s32 lastOfFrame);
};

extern FrameDrawCalls frame_drawCalls;
// The table as the game starts with it (tests put it back from here).
extern const FrameDrawCalls frame_drawCallsDefault;

// Builds the frame's display list at the cursor over every view, closes it
// and hands it to the scheduler.
void game_buildFrame();

// The passes. All but the preparation and the after-world step take the
// cursor and return the new one.
void game_prepareView(s32 v);
DisplayListCommand* game_drawViewport(DisplayListCommand* gfx, s32 v);
DisplayListCommand* game_drawWorld(DisplayListCommand* gfx, s32 v);
DisplayListCommand* game_drawWorldPassA(DisplayListCommand* gfx, s32 v);
DisplayListCommand* game_drawWorldPassB(DisplayListCommand* gfx, s32 v);
void game_afterWorldDraw();
DisplayListCommand* game_drawViewportOverlays(DisplayListCommand* gfx);
DisplayListCommand* game_drawViewScreenObjects(DisplayListCommand* gfx, s32 v);
DisplayListCommand* game_drawViewOverlay(DisplayListCommand* gfx, s32 v);
DisplayListCommand* game_drawText(DisplayListCommand* gfx);
