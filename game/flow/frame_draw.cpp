// The frame's display list over the views. The passes in frame order:
// preparation and first pass of each view; the microcode switch; the lights
// and world of each view (left out when it would overrun the budget); the
// full-screen overlays; the screen objects (and in split screen the overlay)
// of each view; the text; in single view its overlay; the overlay page and
// the text queue; the closing commands; then the submission.
#include "game/flow/frame_draw.h"

#include "game/Effects/LevelEffects/levelfx.h"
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
#include "game/core/fbcopy.h"
#include "game/core/level_scene.h"
#include "game/core/object.h"
#include "game/core/pi.h"
#include "game/core/texture.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_submit.h"
#include "game/flow/lifecycle.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"
#include "game/levels/attachment.h"
#include "game/characters/character_death.h"
#include "game/levels/level_env.h"
#include "gfx/gfx_dl.h"
#include "game/levels/scenery.h"
#include "game/levels/morph.h"
#include "game/levels/pose_trail.h"
#include "game/levels/prop_passes.h"
#include "game/particles/glow.h"
#include "game/particles/lighting.h"
#include "game/player/player_camera.h"
#include "game/player/player_setup.h"
#include "port_ram.h"
#include "port_traps.h"
#include "game/core/dl_cache.h"

// The view loops of a frame read the first entries, one for each view, so these must hold each
// view number once; a repeated number would draw one view twice and leave another out.
GAME_DATA u8 game_viewOrder[4] = {0, 1, 2, 3};
GAME_BSS s32 game_currentView;
GAME_BSS u16 game_outOfPlayMasks[3];
GAME_BSS s8 game_pausePictureState;

// Entries match the fields of FrameDrawCalls by position alone. A new routine must go to the same
// place in both, since two swapped entries with the same signature would still compile.
const FrameDrawCalls frame_drawCallsDefault = {
    view_setColourImage,
    view_setScissor,
    view_emitSetup,
    view_prepareCulling,
    object_preDrawPass,
    object_drawGroup,
    object_runResetHooks,
    lighting_clearFrame,
    lighting_emitViewLights,
    lighting_updatePlayerLight,
    glow_draw,
    screentint_draw,
    level_drawScene,
    levelEnv_drawBackdrop,
    prop_drawView,
    scenery_emit,
    poseTrail_emitDisplayList,
    levelfx_drawHookA,
    levelfx_drawHookB,
    player_fadeWhenDown,
    heldItem_ageBuffers,
    poseTrail_endFrame,
    prop_ageBuffers,
    scenery_endFrame,
    shadow_drawAll,
    character_drawAll,
    character_drawSurfaceEntriesB,
    character_drawOutOfPlayPicture,
    character_updateExtras,
    character_endDrawFrame,
    character_releaseUnusedKinds,
    player_tickHoldCounters,
    player_drawOrderBit,
    player_clipSignNegative,
    fbcopy_draw,
    fbcopy_drawAsTexture,
    fbcopy_blurFrame,
    fade_tick,
    fade_isDone,
    fade_isOpaque,
    fade_drawPulse,
    fade_emitTint,
    fade_emit,
    viewzoom_drawMask,
    viewzoom_draw,
    hud_update,
    hud_draw,
    sprite_emitRenderState,
    overlay_drawPage,
    overlay_runPage,
    text_drawQueue,
    pi_waitAll,
    texture_update,
    frame_submitGraphicsTask,
};

// A writable copy: replacing an entry here redirects the passes and leaves the default table
// untouched.
FrameDrawCalls frame_drawCalls = frame_drawCallsDefault;

static inline u32 frame_address(const void* p) { return (u32)(uintptr_t)p; }


// A stored 0 means one view and a stored 3 means four, which is as many as game_viewOrder holds.
static inline s32 frame_viewCount() { return playerCountMinusOne + 1; }

// The shift binds tighter than the &, so bit v is tested: mask 4 with v = 2 gives 4 >> 2 = 1,
// true; with v = 1 it gives 2, whose lowest bit is 0, false.
static inline bool frame_viewMasked(s32 v, u32 mask) { return (mask >> v & 1) != 0; }

// The viewport command of view v for this parity.
static DisplayListCommand* frame_emitViewport(DisplayListCommand* gfx, s32 v) {
    return dl_emit(gfx, DL_MOVEMEM_VIEWPORT, frame_address(&view_get(v)->viewports[game_frameParity]));
}

// The full-screen viewport: the record behind the last view in split
// screen (which becomes the current view), else view 0's first viewport.
static DisplayListCommand* frame_emitFullScreenViewport(DisplayListCommand* gfx) {
    const View* view;
    // Views count from 0, so the record behind the last has the count as its index: record 2 with
    // two views. game_currentView keeps that value until the caller sets it again.
    if (frame_viewCount() > 1) {
        game_currentView = frame_viewCount();
        view = view_get(game_currentView);
    } else {
        view = view_get(0);
    }
    gfx = dl_emit(gfx, DL_MOVEMEM_VIEWPORT, frame_address(&view->viewports[0]));
    return frame_drawCalls.viewSetScissor(gfx, VIEW_WHOLE_SCREEN, 0, 0);
}

// Emits no commands. The cull limit is one global that each call overwrites, so game_buildFrame
// prepares a view right before that view's first pass instead of preparing all views up front.
void game_prepareView(s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    port_trap_status = FRAME_DRAW_STATUS;
    // An unfinished fade moves one step a frame here and stands still during a pause.
    if (!c.fadeIsDone(v) && !game_paused) c.fadeTick(v);
    c.lightingUpdatePlayerLight(v);
    // The near limit is stored as an unsigned enum value; the cast to s32 turns it back into
    // -1000.
    collision_cullLimit = c.playerClipSignNegative(v) ? (s32)FRAME_DRAW_CULL_NEAR : (s32)FRAME_DRAW_CULL_FAR;
    c.playerFadeWhenDown(v);
    port_trap_status = 0;
}

// A paused view gets only its viewport and scissor. The backdrop is still drawn behind an opaque
// fade or for a player out of play; the lights and the scene are not.
DisplayListCommand* game_drawViewport(DisplayListCommand* gfx, s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    c.viewPrepareCulling(v);
    gfx = frame_emitViewport(gfx, v);
    gfx = c.viewSetScissor(gfx, v, 0, 0);
    if (game_paused) return gfx;
    gfx = c.levelEnvDrawBackdrop(gfx, game_currentMap);
    if (c.fadeIsOpaque(v) || frame_viewMasked(v, game_outOfPlayMasks[0])) return gfx;
    gfx = c.lightingEmitViewLights(gfx, v);
    return c.levelDrawScene(gfx, v);
}

DisplayListCommand* game_drawWorld(DisplayListCommand* gfx, s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    if (game_paused || c.fadeIsOpaque(v) || frame_viewMasked(v, game_outOfPlayMasks[0])) return gfx;
    // With several views the first pass has ended on the last view's state, so each view sets up
    // its own again. A single view still has what game_drawViewport left.
    if (frame_viewCount() > 1) {
        gfx = c.viewEmitSetup(gfx, v);
        gfx = c.lightingEmitViewLights(gfx, v);
        c.viewPrepareCulling(v);
        gfx = frame_emitViewport(gfx, v);
        gfx = c.viewSetScissor(gfx, v, 0, 0);
    }
    gfx = c.propDrawView(gfx, 1, v);
    // Pass 2 copies here, between props and objects, for each view drawn; pass 1 waits for
    // game_drawViewportOverlays.
    if (fbcopy_pass == 2) gfx = c.fbcopyDraw(gfx);
    gfx = c.objectDrawGroup(gfx, 6, v, 0);
    gfx = c.objectDrawGroup(gfx, 6, v, 1);
    gfx = c.shadowDrawAll(gfx, v);
    gfx = c.viewSetScissor(gfx, v, 0, 0);
    gfx = c.characterDrawAll(gfx, 1, v);
    gfx = c.characterDrawSurfaceEntriesB(gfx, v);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, frame_address(&view_identityMatrix));
    // Both branches run the same three steps. The props with flag 0 stay in the middle and only
    // passes A and B change places.
    if (c.playerDrawOrderBit(v)) {
        gfx = game_drawWorldPassA(gfx, v);
        gfx = c.propDrawView(gfx, 0, v);
        gfx = game_drawWorldPassB(gfx, v);
    } else {
        gfx = game_drawWorldPassB(gfx, v);
        gfx = c.propDrawView(gfx, 0, v);
        gfx = game_drawWorldPassA(gfx, v);
    }
    gfx = c.poseTrailEmitDisplayList(gfx, 0, v);
    gfx = c.poseTrailEmitDisplayList(gfx, 1, v);
    gfx = c.characterDrawAll(gfx, 2, v);
    gfx = c.objectDrawGroup(gfx, 2, v, 0);
    return c.objectDrawGroup(gfx, 2, v, 1);
}

DisplayListCommand* game_drawWorldPassA(DisplayListCommand* gfx, s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    // Multiplayer leaves out scenery pass 1 only; pass 2 in game_drawWorldPassB is drawn in both
    // modes.
    if (!game_multiplayer) gfx = c.sceneryEmit(gfx, 1);
    gfx = c.objectDrawGroup(gfx, 0, v, 0);
    gfx = c.objectDrawGroup(gfx, 0, v, 1);
    return c.levelfxDrawHookA(gfx, game_currentMap, v);
}

// Runs in the reverse order of pass A: effects first, scenery last. With A drawn first the two
// effect hooks lie next to the props; with B first the two scenery passes do.
DisplayListCommand* game_drawWorldPassB(DisplayListCommand* gfx, s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    gfx = c.levelfxDrawHookB(gfx, game_currentMap, v);
    gfx = c.objectDrawGroup(gfx, 1, v, 0);
    gfx = c.objectDrawGroup(gfx, 1, v, 1);
    return c.sceneryEmit(gfx, 2);
}

// Called once a frame after the worlds of all views, so buffers and morph targets age by frames
// and not by views. They go on ageing during a pause; only the reset hooks stop.
void game_afterWorldDraw() {
    const FrameDrawCalls& c = frame_drawCalls;
    if (!game_paused) c.objectRunResetHooks();
    c.heldItemAgeBuffers();
    // Morph targets that no face asked for in the last frames are freed.
    morph_ageTargets();
    if (!game_multiplayer) c.hudUpdate();
}

// The paused frame's picture: the first paused frame copies the last
// picture (the other parity's frame buffer) into the depth-buffer image,
// the next ones blur it, and every paused frame draws it. The copy's scissor
// covers the whole image; its corners count in quarter pixels, as every
// scissor does.
static DisplayListCommand* frame_drawPausePicture(DisplayListCommand* gfx) {
    const FrameDrawCalls& c = frame_drawCalls;
    if (game_pausePictureState == 0) {
        // The command codes the width less one, so a width of 320 is written as 319. Drawing goes
        // to the depth-buffer image until viewSetColourImage below puts the normal target back;
        // without that the rest of the frame would land in it.
        gfx = dl_emit(gfx, DL_SET_COLOUR_IMAGE_16 | (u32)(video_screenWidth - 1),
                         frame_address(video_depthBuffer));
        // For 320 by 240 the corner is 1280 by 960 quarter pixels, which packs to 0x5003C0.
        gfx = dl_emit(gfx, dl_word(DL_OP_SCISSOR),
                         ((u32)video_screenWidth * 4 << 12 & 0xFFF000) | ((u32)video_screenHeight * 4 & 0xFFF));
        gfx = c.fbcopyDrawAsTexture(gfx, video_frameBuffers[game_frameParity ^ 1]);
        gfx = c.viewSetColourImage(gfx);
        game_pausePictureState = 1;
    } else if (game_pausePictureState <= (s8)FRAME_DRAW_PAUSE_BLURS) {
        // States 1 to 4 each blur once and state 5 no longer passes the test, which makes four
        // blurs. The first paused frame cannot blur, because its copy is then only a command in
        // the list and the picture is not in the image yet.
        game_pausePictureState++;
        c.fbcopyBlurFrame(video_depthBuffer);
    }
    return c.fbcopyDrawAsTexture(gfx, video_depthBuffer);
}

DisplayListCommand* game_drawViewportOverlays(DisplayListCommand* gfx) {
    const FrameDrawCalls& c = frame_drawCalls;
    if (fbcopy_pass == 1) gfx = c.fbcopyDraw(gfx);
    gfx = frame_emitFullScreenViewport(gfx);
    if (game_paused)
        gfx = frame_drawPausePicture(gfx);
    else
        game_pausePictureState = 0;
    // These overlays cover the whole screen, yet view 0's fade alone decides whether they are
    // drawn.
    if (!c.fadeIsOpaque(0)) {
        gfx = c.glowDraw(gfx, game_currentMap);
        gfx = c.screentintDraw(gfx);
        gfx = c.viewzoomDrawMask(gfx);
    }
    gfx = c.fadeDrawPulse(gfx);
    // The HUD is already left out while a pause is only requested, so a frame drawn then gives the
    // pause a picture without it.
    if (!game_paused && !game_pauseRequest) gfx = c.hudDraw(gfx);
    gfx = c.objectDrawGroup(gfx, 3, 0, 0);
    gfx = c.objectDrawGroup(gfx, 3, 0, 1);
    return c.spriteEmitRenderState(gfx);
}

DisplayListCommand* game_drawViewScreenObjects(DisplayListCommand* gfx, s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    const View* view = view_get(v);
    u32 projection = frame_address(&view->fixedProjection[game_frameParity]);
    gfx = frame_emitViewport(gfx, v);
    gfx = c.viewSetScissor(gfx, v, 0, 0);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, frame_address(&view_identityMatrix));
    gfx = dl_emit(gfx, DL_MTX_LOAD_PROJECTION, projection);
    if (game_currentMap == FRAME_DRAW_OVERLAY_MAP) gfx = c.characterDrawAll(gfx, 6, v);
    gfx = c.objectDrawGroup(gfx, 5, 0, 0);
    gfx = c.objectDrawGroup(gfx, 5, 0, 1);
    // The draws above may have replaced the projection. Loading it again gives the multiply below
    // a known base instead of stacking the screen matrix on whatever was left.
    gfx = dl_emit(gfx, DL_MTX_LOAD_PROJECTION, projection);
    return dl_emit(gfx, DL_MTX_MUL_PROJECTION, frame_address(&view_screenMatrices[game_frameParity][v]));
}

// The objects of group 4 come after the fade and the zoom, so they are drawn over them.
DisplayListCommand* game_drawViewOverlay(DisplayListCommand* gfx, s32 v) {
    const FrameDrawCalls& c = frame_drawCalls;
    gfx = frame_emitViewport(gfx, v);
    gfx = c.viewSetScissor(gfx, v, 0, 0);
    gfx = c.fadeEmitTint(gfx, v);
    gfx = c.fadeEmit(gfx, v);
    gfx = c.viewzoomDraw(gfx, v);
    // Either mask is enough for the picture, while only the first one hides the world. With masks
    // 1 and 2, views 0 and 1 both get the picture but only view 0 loses its world.
    if (frame_viewMasked(v, (u32)game_outOfPlayMasks[0] | game_outOfPlayMasks[1]))
        gfx = c.characterDrawOutOfPlayPicture(gfx, v);
    gfx = c.objectDrawGroup(gfx, 4, v, 0);
    return c.objectDrawGroup(gfx, 4, v, 1);
}

// In split screen this leaves game_currentView at the number of views for the rest of the frame.
DisplayListCommand* game_drawText(DisplayListCommand* gfx) {
    const FrameDrawCalls& c = frame_drawCalls;
    gfx = frame_emitFullScreenViewport(gfx);
    gfx = c.overlayRunPage(gfx);
    return c.textDrawQueue(gfx);
}

// The frame switches to the microcode of buffer A unless the scene pass has
// switched it already.
static DisplayListCommand* frame_emitMicrocodeSwitch(DisplayListCommand* gfx) {
    const PlayerLookAt* lookAt = &player_lookAt[game_frameParity];
    // This word carries the address of the microcode's data for the load command that follows, so
    // the two must stay together in this order. The later commands write geometry mode, modelview
    // matrix and look-at vectors afresh for the new microcode.
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), frame_address(frame_microcodeAData));
    gfx = dl_emit(gfx, FRAME_DL_LOAD_UCODE, frame_address(frame_microcodeA));
    gfx = dl_emit(gfx, FRAME_DL_GEOMETRY_CLEAR, 0);
    gfx = dl_emit(gfx, DL_GEOMETRY_SET, FRAME_DL_GEOMETRY_SET_BITS);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, frame_address(&view_identityMatrix));
    gfx = dl_emit(gfx, DL_MOVEMEM_LOOKAT_X, frame_address(lookAt->records[0]));
    return dl_emit(gfx, DL_MOVEMEM_LOOKAT_Y, frame_address(lookAt->records[1]));
}

// The cursor must already lie in this parity's buffer, because the budget test measures from that
// buffer's start. Each pass continues where the previous one stopped, so a dropped return value
// would let the next pass overwrite its commands.
void game_buildFrame() {
    const FrameDrawCalls& c = frame_drawCalls;
    s32 views = frame_viewCount();
    DisplayListCommand* gfx = game_displayListCursor;

    gfx = c.viewSetColourImage(gfx);
    c.lightingClearFrame();
    c.objectPreDrawPass();

    for (s32 i = 0; i < views; i++) {
        s32 v = game_currentView = game_viewOrder[i];
        game_prepareView(v);
        gfx = game_drawViewport(gfx, v);
    }

    if (frame_altMicrocode == 0) gfx = frame_emitMicrocodeSwitch(gfx);

    // A view whose world would overrun the budget is left out of this frame.
    const DisplayListCommand* start = game_frameDisplayLists[game_frameParity];
    for (s32 i = 0; i < views; i++) {
        s32 v = game_currentView = game_viewOrder[i];
        DisplayListCommand* before = gfx;
        gfx = c.lightingEmitViewLights(gfx, v);
        gfx = game_drawWorld(gfx, v);
        // The test comes after the writing, so a world may run past the budget before it is
        // dropped; the 400 commands held back give it some room. With a budget of 6000, a view
        // going from 5000 to 6100 is dropped and the next one writes from 5000 again; ending at
        // exactly 6000 is kept. Only the commands are undone, not other effects of the calls.
        if (gfx - start > game_displayListBudget) gfx = before;
    }

    game_currentView = 0;
    game_afterWorldDraw();
    gfx = game_drawViewportOverlays(gfx);

    for (s32 i = 0; i < views; i++) {
        s32 v = game_currentView = game_viewOrder[i];
        gfx = c.lightingEmitViewLights(gfx, v);
        gfx = game_drawViewScreenObjects(gfx, v);
        if (!game_paused && views > 1) gfx = game_drawViewOverlay(gfx, v);
    }

    gfx = game_drawText(gfx);
    // In single view the overlay follows the text, so a fade covers the text too. In split screen
    // each view's overlay was drawn before it.
    if (!game_paused && views == 1) gfx = game_drawViewOverlay(gfx, game_viewOrder[0]);

    gfx = c.overlayDrawPage(gfx);
    // The queue was drawn once in game_drawText; this second call brings text queued since then
    // into the same frame.
    gfx = c.textDrawQueue(gfx);

    c.characterUpdateExtras();
    c.characterEndDrawFrame();
    c.poseTrailEndFrame(0);
    c.characterReleaseUnusedKinds();
    c.playerTickHoldCounters();

    // The full sync makes the RDP signal that it has finished drawing, so it must stand before the
    // command that ends the list.
    gfx = dl_emit(gfx, dl_word(DL_OP_FULL_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_ENDDL), 0);
    // The submission gets no list pointer as an argument, so the end of the list has to be in the
    // shared cursor before that call.
    game_displayListCursor = gfx;

    // Waiting here lets outstanding transfers finish before the graphics task can read their data.
    c.piWaitAll();
    c.textureUpdate();
    c.propAgeBuffers();
    c.sceneryEndFrame();
    // Must stay last: the submission flips game_frameParity, and code after it would pick the
    // other frame's buffers.
    c.frameSubmitGraphicsTask(0, 1);
}
