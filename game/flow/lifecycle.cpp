// The frame and level lifecycle: change requests, the level's run of frames,
// the frame step and the per-frame update of every system in its fixed order.
#include "game/flow/lifecycle.h"

#include "game/characters/character_actions.h"
#include "game/characters/character_services.h"
#include "game/characters/character_update.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_bounds.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/collision/cylinder.h"
#include "game/collision/trigger.h"
#include "game/core/heap.h"
#include "game/core/main_loop.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/flow/cutscene.h"
#include "game/flow/mode.h"
#include "game/flow/mode_object.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/message_handlers.h"
#include "game/flow/tasklist.h"
#include "port.h"
#include "game/frontend/font.h"
#include "gfx/gfx_dl.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/eeprom_write.h"
#include "game/frontend/setup.h"
#include "game/levels/deform.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "game/characters/character_status.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/glare.h"
#include "game/levels/pose_trail.h"
#include "game/levels/prop_passes.h"
#include "game/levels/start_points.h"
#include "game/frontend/fade.h"
#include "game/objects/swarm.h"
#include "game/particles/pad.h"
#include "game/particles/glow.h"
#include "game/particles/lighting.h"
#include "game/particles/charkind.h"
#include "game/particles/pad_state.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/player/player_setup.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/music.h"
#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/sound/audiomgr.h"
#include "port_os.h"
#include "port_ram.h"

// While this is GAME_LEVEL_RUNNING, retraces build frames. With another value no new frame is
// built, and game_runLevel ends once the tasks in flight are back.
GAME_BSS u8 game_levelState;
GAME_BSS u32 game_currentMap;
GAME_BSS u32 game_nextMap;
GAME_BSS u32 game_previousMap;
GAME_BSS u8 game_multiplayer;
GAME_BSS u8 game_entrance;
GAME_BSS u16 game_carriedValue;
GAME_BSS u16 game_playerMode;
GAME_BSS u16 game_presenceMask;
// 2 after level_start, 1 after a load without it, 0 once the first frame has been built.
GAME_BSS u8 game_levelEntryPhase;
GAME_BSS u8 game_whiteFlash;
GAME_BSS u8 game_paused;
GAME_BSS u8 game_blankScreen;
// The wish only; game_paused follows it at the end of a built frame.
GAME_BSS u8 game_pauseRequest;
GAME_BSS u8 game_pauseHold;
// Tasks handed to the scheduler and not yet reported done. The display lists may be freed only at
// 0.
GAME_BSS s16 game_framesInFlight;
GAME_BSS u16 game_frameCounter;
GAME_BSS u32 game_inputWord;
GAME_BSS DisplayListCommand* game_displayListCursor;

GAME_BSS u32 game_rawFrameTicks;
GAME_BSS u8 game_timeDivisor;
// Real ticks too few to make a slowed tick, carried into the next frame.
GAME_BSS u32 game_tickRemainder;
GAME_BSS u8 game_tickParity;
GAME_BSS u8 game_halfTicks;
GAME_BSS float game_frameTime;
GAME_BSS float game_frameTimeInverse;
GAME_BSS float game_frameTimeSmooth;
GAME_BSS float game_frameTimeSmoothInverse;
GAME_BSS s32 game_totalTicks;
GAME_BSS s32 game_totalTicksMod30;
GAME_BSS float game_frameTimeRing[GAME_FRAME_TIME_RING];
GAME_BSS u8 game_frameTimeRingIndex;
GAME_BSS u8 game_frameTimeRingCount;

// Only records what comes next. The running level notices the changed state and ends by itself, so
// callers may ask in the middle of a frame.
void game_requestLevelChange(s32 type, s32 map, s32 entrance, s32 word4, s32 word5) {
    pad_stopAllRumble();
    // Cleared for each request, even one whose type is unknown or is then ignored.
    game_carriedValue = 0;
    switch (type) {
    case GAME_CHANGE_RELOAD:
    case GAME_CHANGE_RELOAD_ENTRANCE:
        // The carried value comes from the first Character record once the
        // characters exist; until then there is nothing carried.
        game_nextMap = (u32)map;
        game_levelState = GAME_LEVEL_LOAD;
        // A plain reload keeps the entrance used before.
        if (type == GAME_CHANGE_RELOAD_ENTRANCE) game_entrance = (u8)entrance;
        break;
    case GAME_CHANGE_HALT:
        // A multiplayer game ignores the halt, though the rumble and the carried value are already
        // reset by then.
        if (game_multiplayer == 0) {
            game_levelState = GAME_LEVEL_HALT;
            startPoint_forget();
        }
        break;
    case GAME_CHANGE_NEW_GAME:
    case GAME_CHANGE_NEW_GAME_FRONTEND:
        // word4 and word5 matter only to these two types; both are cut to 16 bits.
        game_presenceMask = (u16)word5;
        game_playerMode = (u16)word4;
        game_nextMap = (u32)map;
        game_entrance = (u8)entrance;
        game_levelState = GAME_LEVEL_START;
        break;
    case GAME_CHANGE_FRONTEND:
        // The map and entrance arguments are ignored here, as the front end has a fixed map.
        game_nextMap = GAME_FRONTEND_MAP;
        game_levelState = GAME_LEVEL_TO_FRONTEND;
        break;
    default:
        break;
    }
}

// Runs the loaded level to its end: one message per step, until game_frameDone reports that the
// last task is back and the display lists are freed.
void game_runLevel() {
    heap_resetPageBitmap();
    view_writeFrameHeaders();
    frontend_forgetTextBank();
    // An odd start makes a first frame of one tick already count a half tick: (1 + 1) / 2 = 1.
    game_tickParity = 1;
    game_outOfPlayMasks[0] = 0;
    game_outOfPlayMasks[1] = 0;
    game_outOfPlayMasks[2] = 0;
    mode_objectFlag = 0;
    while (game_stepFrame() != 0) {
    }
    // No more frames are built at this point, so the input word is refreshed once for whatever
    // runs next.
    game_inputWord = pad_readAll();
    // Stays here until no write step is left, so the next level does not begin with EEPROM writes
    // unfinished.
    while (frontend_eepromWriteStep(1) != 0) {
    }
}

// A frame's graphics task is done: the frame is finished. Once a change is
// asked for and the last frame in flight is back, the level is over.
static s32 game_frameDone() {
    glow_testVisibility();
    if (objClass3_list != 0) objClass3_postFrame();
    game_framesInFlight--;
    // A change asked for with two tasks out ends the level on the second done message; the lists
    // must last until then, as the graphics task still reads them.
    if (game_levelState != GAME_LEVEL_RUNNING && game_framesInFlight == 0) {
        // Both lists go, and neither may be reached through its pointer again.
        if (game_frameDisplayLists[0] != nullptr) heap_free(game_frameDisplayLists[0]);
        // Both pointers may name the same block, which must be freed once only.
        if (game_frameDisplayLists[1] != nullptr && game_frameDisplayLists[1] != game_frameDisplayLists[0]) {
            heap_free(game_frameDisplayLists[1]);
        }
        game_frameDisplayLists[0] = nullptr;
        game_frameDisplayLists[1] = nullptr;
        return 0;
    }
    return 1;
}

static void game_applyPauseRequest() {
    // Full while paused, then one less per built frame. It looks at game_paused before the new
    // request is applied, so the frame that ends the pause still refills it.
    if (game_paused) {
        game_pauseHold = GAME_PAUSE_HOLD;
    } else if (game_pauseHold > 0) {
        game_pauseHold--;
    }
    // Music, sound and video are touched only when the state changes, not on each frame of a
    // pause.
    if (game_pauseRequest == game_paused) return;
    game_paused = game_pauseRequest;
    s32 on = game_paused ? 1 : 0;
    music_setPaused(on);
    sound_setMuted(on);
    // Without a film in progress there is nothing to pause or resume.
    if (mpeg_getState() != 0) {
        if (on) {
            mpeg_pause();
        } else {
            mpeg_resume();
        }
    }
}

static s32 game_buildFrameStep() {
    frontend_update();
    // A change asked for by the front end: no frame is built, and the frames
    // already handed over drain through their done messages.
    if (game_levelState != GAME_LEVEL_RUNNING) return 1;
    // Pending view changes are applied before the frame's first command is written, so one frame
    // does not mix old and new settings.
    if (view_frameHeadersPending) {
        view_writeFrameHeaders();
        view_frameHeadersPending = 0;
    }
    if (view_fovRequestPending) view_applyFovRequests();
    if (view_clipRequestPending) view_applyClipRequests();
    // Runs during a pause too: it sets the list cursor and reads the pads, without which the pause
    // could neither be drawn nor left.
    game_updateSystems();
    if (!game_paused) game_updateWorld();
    game_buildFrame();
    game_levelEntryPhase = 0;
    // Applied after the frame is built, so a pause asked for in this frame stops the world from
    // the next frame on.
    game_applyPauseRequest();
    return 1;
}

// Handles one message and returns 0 only when the level is over. The receive is the loop's one
// waiting point, so the scheduler's messages set the pace.
s32 game_stepFrame() {
    u32 message = 0;
    port_os_queue_receive(&game_frameQueue, &message, 1);
    // The queue carries 32-bit addresses, which must be turned into pointers before use.
    s16 type = ((SchedMessage*)port_ram_ptr(message))->type;
    if (type == SCHED_MESSAGE_GFX_DONE) return game_frameDone();
    // Retraces that arrive while the level is ending, and unknown messages, fall through to the 1
    // and are dropped.
    if (type == SCHED_MESSAGE_RETRACE && game_levelState == GAME_LEVEL_RUNNING) return game_buildFrameStep();
    return 1;
}

void game_updateSystems() {
    // The frame's commands follow the list's head (segment 0, the set-up
    // list, the depth image, the viewport), which stays in place.
    game_displayListCursor = game_frameListBody[game_frameParity];
    game_inputWord = pad_readAll();
    // Comes before the sound and world updates, which should see this frame's time and not the
    // last one's.
    game_updateFrameTime();
    // True only between the request and the end of that frame, so the objects hear of the pause
    // while the world still runs once more.
    if (game_pauseRequest && !game_paused) object_sendToAll(nullptr, GAME_PAUSE_OBJECT_MESSAGE);
    pad_updateRumbleMotors();
    pad_scheduleRead();
    character_beginDrawFrame();
    // The songs hear the first player's listener position.
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    // Before the player records exist the songs are heard from the origin.
    const float* listener = playerRecords != nullptr ? player_get(0)->eye : origin;
    music_update(listener[0], listener[1], listener[2]);
    sound_update();
    // The same seed each frame makes the random numbers repeat from frame to frame while this
    // screen is up.
    if (overlay_activeScreen == 2) math_randomSeed((s32)GAME_OVERLAY_SEED);
    sound_updateEffectMode();
}

// A stopped clock gives 0 in place of a division by zero.
static float game_inverse(float value) { return value != 0.0f ? 1.0f / value : 0.0f; }

// Turns the ticks since the last frame into the times the game moves by. One unit of frame time is
// two ticks, so 3 ticks give 1.5. Divisor 0 is normal speed, 1 stops time, and 2 or more slows it
// by that factor. The unscaled ticks stay in game_rawFrameTicks, since game_frameTicks itself may
// be rewritten.
void game_updateFrameTime() {
    game_rawFrameTicks = game_frameTicks;
    u32 divisor = game_timeDivisor;
    if (divisor == 0) {
        game_frameTime = (float)game_frameTicks / 2.0f;
        // The low bit carries an odd tick over. Two frames of 3 ticks from parity 0 give sums of 3
        // and 4, so 1 and then 2 half ticks, and none is lost.
        game_tickParity = (u8)((game_tickParity & 1) + game_frameTicks);
        game_halfTicks = game_tickParity / 2;
    } else if (divisor == 1) {
        game_frameTicks = 0;
        game_tickParity = 0;
        game_halfTicks = 0;
        game_frameTime = 0.0f;
        game_frameTimeInverse = 0.0f;
    } else {
        // Taken from the raw ticks, so slowed motion stays smooth even in frames whose whole tick
        // count is 0: 3 ticks at divisor 4 give 0.375.
        game_frameTime = (float)game_rawFrameTicks / (float)divisor * 0.5f;
        u32 sum = game_frameTicks + game_tickRemainder;
        // At divisor 4, a frame of 3 ticks yields 0 and keeps 3. The next 3 make 6, which yields 1
        // and keeps 2.
        if (sum < divisor) {
            game_frameTicks = 0;
            game_tickRemainder = sum;
            game_halfTicks = 0;
            // Drops the ticks already counted as half ticks and keeps the odd one.
            game_tickParity &= 1;
        } else {
            game_frameTicks = sum / divisor;
            game_tickRemainder = sum - game_frameTicks * divisor;
            game_tickParity = (u8)((game_tickParity & 1) + game_frameTicks);
            game_halfTicks = game_tickParity / 2;
        }
    }
    game_frameTimeInverse = game_inverse(game_frameTime);
    if (game_frameTimeInverse == 0.0f) game_frameTime = 0.0f;
    // Adds up scaled ticks, so the total stands still while time is stopped.
    game_totalTicks += (s32)game_frameTicks;
    game_totalTicksMod30 = game_totalTicks % 30;
    game_frameTimeRing[game_frameTimeRingIndex] = game_frameTime;
    game_frameTimeRingIndex++;
    if (game_frameTimeRingIndex >= GAME_FRAME_TIME_RING) game_frameTimeRingIndex = 0;
    // Until the ring has filled, the plain frame time is passed on; a mean over empty places would
    // come out too small.
    if (game_frameTimeRingCount < GAME_FRAME_TIME_RING) {
        game_frameTimeRingCount++;
        game_frameTimeSmooth = game_frameTime;
        game_frameTimeSmoothInverse = game_frameTimeInverse;
    } else {
        float sum = 0.0f;
        for (u32 i = 0; i < GAME_FRAME_TIME_RING; i++) sum += game_frameTimeRing[i];
        // The factor 0.1 gives a mean only for a ring of ten entries, so it must change together
        // with GAME_FRAME_TIME_RING.
        game_frameTimeSmooth = sum * 0.1f;
        game_frameTimeSmoothInverse = game_inverse(game_frameTimeSmooth);
    }
    levelSwitch_advanceAll(game_frameTicks);
}

// Moves the world by one frame in an order that counts: props and characters, cutscene, players,
// then views, then the preparation for drawing. The caller has already tested the pause, so the
// tests inside only catch a flag changed on the way.
s32 game_updateWorld() {
    texture_segmentSwapCount = 0;
    task_updateAll(0);
    task_levelStart(2);
    levelEnv_lightFogFrameByte = 0;
    heap_ageTimedBlocks();
    cutscene_advanceTime(0);
    character_clearSurfaceList();
    // Built here for the updates that follow, and again after the players have moved, so that
    // drawing does not use last frame's view.
    view_buildMatrices();
    collision_selectAreaTraced(0);
    prop_updateAll();
    if (!game_paused) {
        prop_updateContacts(1);
        if (!game_paused) prop_processContacts();
    }
    trigger_updateAll();
    game_updateLogic();
    // Events fire on both sides of the track update; the first argument tells the two passes
    // apart.
    cutscene_fireEvents(1, 0);
    cutscene_updateTracks(0);
    cutscene_fireEvents(0, 0);
    // Only state 1 places the actors here; the 2 of a continued cutscene does not.
    if (cutscene_running == 1) cutscene_applyActors(0);
    cutscene_checkEnd(0);
    if (mode_objectFlag) modeObject_updateAll();
    player_updateAll();
    character_afterPlayers();
    // The players may have moved since the first selection, so the area is chosen again before the
    // view nodes are updated.
    collision_selectAreaTraced(0);
    s32 views = playerCountMinusOne + 1;
    for (s32 v = 0; v < views; v++) collision_updateViewNode(v);
    view_buildMatrices();
    // Needs the matrices just rebuilt for each view.
    for (s32 v = 0; v < views; v++) sprite_updateViewMatrices(v);
    prop_updateForViews(0);
    levelfx_update((s32)game_currentMap, 0);
    poseTrail_tick(0);
    if (!game_paused) {
        object_runFrameHooks();
        object_updatePassB();
    }
    glow_frameHook();
    character_prepareDraw();
    if (!game_multiplayer) placement_updateMarkers();
    prop_prepareDraw();
    poseTrail_tick(1);
    propBehaviour_parityHook();
    levelEnv_update((s32)game_currentMap);
    character_cullForViews();
    prop_updateViewVisibility();
    // Every character has moved: the shots and hand attacks they raised act now.
    character_runPendingEvents();
    // The second pass over the characters: the extras of the player kinds.
    character_updateKindExtrasPass();
    // The steps above may have changed the flag, so it is read again, and once more before the
    // zoom.
    if (!game_paused) {
        swarm_updateSlots();
        object_updatePassA();
        deformWave_updateAll();
        if (!game_paused) viewzoom_update();
    }
    fade_tickTints();
    fade_tickPulse();
    character_updateSurfaceEntries();
    lighting_frameEndHook();
    heap_agePageRecords();
    return 1;
}

// The placements run first and get the scaled ticks, so they receive 0 while time is stopped.
void game_updateLogic() {
    placement_updateAll(game_frameTicks);
    character_updateVisibility();
    if (!game_paused) {
        // In state 1 the cutscene moves the characters in place of their own update; running both
        // would move them twice.
        if (cutscene_running == 1) {
            cutscene_updateActors();
        } else {
            character_updateAll();
        }
        player_copyCarriedValues(game_presenceMask);
        player_updateLevelLinks();
    }
    // These two stand outside the pause test, so bounds and deaths are still brought up to date if
    // the flag was set earlier in this update.
    character_refreshPlayerBounds();
    character_updatePlayerDeaths();
}

GAME_BSS2 u8 level_progressFlag;
GAME_BSS2 u8 game_continueMap;
GAME_BSS2 u8 game_continueEntry;
GAME_BSS2 u8 game_humansInPlay;
GAME_BSS2 u8 game_livesInPlay;
GAME_BSS2 u8 game_demoByte;  // nothing sets it yet
GAME_BSS2 u8 level_introFlag;
GAME_BSS2 u8 level_respawnView;
GAME_BSS2 float game_lookDistance;
