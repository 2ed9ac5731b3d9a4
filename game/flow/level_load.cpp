// Bringing a level in: level start, the level load in its fixed order, and
// the per-level set-up that follows once the level's data is in memory.
#include "game/flow/level_load.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_services.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_death.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_update.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/collision/cylinder.h"
#include "game/collision/trigger.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/rom_assets.h"
#include "game/core/save.h"
#include "game/core/task_menu.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/Effects/Strafe/strafe.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/flow/cutscene.h"
#include "game/flow/mode.h"
#include "game/flow/mode_object.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_submit.h"
#include "game/flow/level_links.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"
#include "game/frontend/ring_camera.h"
#include "game/frontend/font.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/levels/attachment.h"
#include "game/levels/anim_sequence.h"
#include "game/levels/dynmodel.h"
#include "game/levels/morph.h"
#include "game/levels/level_state.h"
#include "game/levels/cast.h"
#include "game/levels/deform.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "game/characters/character_status.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/glare.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/start_points.h"
#include "game/levels/vertex_colour.h"
#include "game/levels/pose_trail.h"
#include "game/levels/prop_passes.h"
#include "game/frontend/fade.h"
#include "game/objects/swarm.h"
#include "game/objects/partmodel.h"
#include "game/particles/pad_state.h"
#include "game/particles/pad.h"
#include "game/particles/glow.h"
#include "game/particles/lighting.h"
#include "game/particles/charkind.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/player/player_setup.h"
#include "game/sound/music.h"
#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/sound/audiomgr.h"

// Views in single player, by the player-mode word.
static const u8 level_singlePlayerViews[8] = {1, 2, 2, 3, 4, 2, 3, 4};

// Map numbers on which the level load leaves the save alone. The list is searched by value, so its
// order does not matter.
static const u8 level_noSaveMaps[] = {3,  5,  9,  13, 15, 17, 21, 22, 24, 26, 29, 31, 32,
                                      33, 34, 36, 37, 42, 43, 45, 48, 51, 52, 56, 62, 63};

static s32 level_mapInList(u32 map, const u8* list, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (list[i] == map) return 1;
    }
    return 0;
}

s32 level_mapAllowsSaving(u32 map) {
    // The entries are one byte each, so sizeof is also their count. A listed map answers 0
    // whatever the save lock says.
    if (level_mapInList(map, level_noSaveMaps, sizeof(level_noSaveMaps))) return 0;
    return task_saveLock == 0 ? 1 : 0;
}

// The maps with a size of their own ignore the descriptor's adjustment; the rest add it to the
// default.
s32 level_pagesForMap(u32 map, s32 descriptorAdjust) {
    switch (map) {
    case 36:
        return LEVEL_PAGES_MAP36;
    case 51:
    case 63:
        return LEVEL_PAGES_MAP51_63;
    case 52:
        return LEVEL_PAGES_MAP52;
    case 26:
    case 43:
    case 45:
    case 48:
        return LEVEL_PAGES_MULTIPLAYER;
    case 19:
        // With the bit set, map 19 gets exactly 235 pages; without it the adjustment counts as on
        // an ordinary map.
        if (progress_isSet(LEVEL_PROGRESS_MAP19_PAGES)) return LEVEL_PAGES_DEFAULT;
        break;
    default:
        break;
    }
    // The adjustment may be negative: -10 leaves 225 pages.
    return LEVEL_PAGES_DEFAULT + descriptorAdjust;
}

// Only prepares state; the level's data comes in with level_load, which reads the game_nextMap set
// here.
s32 level_start(u16 playerMode, u16 presenceMask, u16 map) {
    // level_load raises the phase only from 0 to 1, so this 2 outlasts the load and tells a fresh
    // start from a plain map change. The first frame built sets it back to 0.
    game_levelEntryPhase = 2;
    taskMenu_reset();
    game_nextMap = map;
    // level_load copies the current map to the previous one, so after a fresh start both name the
    // new map.
    game_currentMap = map;
    player_resetViewStates(game_entrance);
    // Drops a queued cutscene, which level_startQueuedCutscene would otherwise start in the new
    // game.
    cutscene_pendingStart = 0;
    cutscene_pendingByte = 0;
    characterStatus_clearListHead();
    player_resetStats(playerMode, presenceMask);
    // Checked before the table is indexed: modes 0 to 7 have an entry.
    if (playerMode >= sizeof(level_singlePlayerViews)) port_fatal("player mode %d outside the view table", (int)playerMode);
    // On the multiplayer maps the front end's player count takes over.
    view_setPlayerCount(level_singlePlayerViews[playerMode]);
    player_setStartValues();
    level_resetState();
    mode_clear();
    music_releaseStoppedSongs();
    character_playerDeathFlag = 0;
    // Without a flash pending, level_load clears the frame buffers to black.
    game_whiteFlash = 0;
    pad_rumbleEnabled = 1;
    return 1;
}

// The cutscene player's per-level reset.
static void level_resetCutscenes() {
    for (u8& b : cutscene_playerBytes) b = 0;
    cutscene_reset(0);
    cutscene_reset(1);
    for (u8& b : cutscene_levelBytes) b = 0;
    for (u32& w : cutscene_levelWords) w = 0;
}

// A cutscene asked for on another map starts once that map is in.
static void level_startQueuedCutscene() {
    // The word holds the cutscene number plus one, so that 0 can mean none: 1 stands for cutscene
    // 0.
    if (cutscene_pendingStart == 0) return;
    s32 number = cutscene_pendingStart - 1;
    // Emptied before the start, so the save at the end of level_load no longer finds a cutscene
    // queued unless a step in between queues another.
    cutscene_pendingStart = 0;
    // Set ahead of cutscene_start, so that call already finds the state of a continued cutscene.
    if (cutscene_pendingContinues) cutscene_running = 2;
    cutscene_start((s32)game_currentMap, number, 0, cutscene_hookIndex, cutscene_hookArgument);
}

// The view zoom at level start, after a match start or a fade from the front end.
static void level_startZoom() {
    // Without a match start, only fade mode 2 lets the zoom begin.
    if (!frontend_matchStart && fade_mode != 2) return;
    // A running cutscene holds the zoom back, as does a match start under fade mode 1. The
    // match-start flag is used up below in either case, so the zoom is not made up for later.
    bool hold = cutscene_running == 1 || (frontend_matchStart && fade_mode == 1);
    if (!hold) {
        s32 views = frontend_playerCount();
        for (s32 v = 0; v < views; v++) viewzoom_startOut(v);
    }
    frontend_matchStart = 0;
}

void game_saveProgressIfAllowed() {
    if (task_saveRequest == 0) return;
    // Returning here leaves the request set, so a later call can still carry it out.
    if (!level_mapAllowsSaving(game_currentMap)) return;
    // The map is recorded even with a cutscene queued; only the write of the slot is left out
    // then, and the request is cleared either way.
    save_mapByte = (s8)game_nextMap;
    if (cutscene_pendingStart == 0) save_requestWriteSlot(save_recordBuffer.slot);
    task_saveRequest = 0;
}

void level_load() {
    // Keeps the 2 that level_start may have set.
    if (game_levelEntryPhase == 0) game_levelEntryPhase = 1;
    heap_freeTagged();
    // The descriptor comes before the heap reset because its adjustment byte goes into the page
    // count the reset is given.
    level_loadDescriptor((s32)game_nextMap);
    // The byte is read as signed, so 0xF6 takes ten pages away. Without a descriptor the
    // adjustment is 0.
    s32 adjust = level_descriptor != nullptr ? (s8)level_descriptor->byte11 : 0;
    heap_resetForLevel(level_pagesForMap(game_nextMap, adjust));
    pad_rumbleRequest = 0;
    level_setEffectDensity();
    charkind_resetModelCounters();
    // The list heads are emptied before the new level links anything into them.
    objClass3_list = 0;
    effects_listWord = 0;
    colourfb_reset();
    audiomgr_bankLoad = 1;
    // A working copy: the entry cutscene check and the match start may change the entrance for
    // this load while game_entrance stays as it was.
    s32 entrance = game_entrance;
    // Runs while game_currentMap still names the map being left. The result is 0 for none,
    // otherwise a cutscene index plus one, used near the end of the load.
    s32 entryCutscenes = character_checkEntryCutscene(&entrance, 1, entrance);
    // The old map has to be kept before the next line overwrites it.
    game_previousMap = game_currentMap;
    game_currentMap = game_nextMap;
    u32 map = game_currentMap;
    // Comes after the cutscene check, so the match entrance wins over what that check chose.
    if (overlay_activeScreen == 2) entrance = frontend_matchEntrance;
    placement_resetLists();
    levelEnv_resetTextureAnimation();
    deformWave_reset();
    colourslot_reset();
    // The segment slots lie in the last level's heap blocks; the shared
    // animation frame starts again.
    segtex_slots = nullptr;
    animFrameIndex = 0;
    animFrameTicks = 0;
    memset(level_scrollSpeeds, 0, sizeof level_scrollSpeeds);
    // The ring starts empty, so frame times of the last level do not enter the new level's
    // smoothed value.
    game_frameTimeRingIndex = 0;
    game_frameTimeRingCount = 0;
    // Divisor 0 is normal speed, so a slowed or stopped clock does not carry over into this level.
    game_timeDivisor = 0;
    collision_cullLimit = 0;
    trigger_list = 0;
    glow_list = 0;
    hud_pointer = 0;
    poseTrail_lists[0] = 0;
    poseTrail_lists[1] = 0;
    prop_resetPasses();
    // The flash is used up here and colours the cleared buffers for one load only.
    if (game_whiteFlash == 0) {
        video_clearFrameBuffers(0, 0, 0);
    } else {
        video_clearFrameBuffers(255, 255, 255);
        game_whiteFlash = 0;
    }
    // Single player only, and repeated at each load until the progress bit is set.
    if (!game_multiplayer && !progress_isSet(LEVEL_PROGRESS_START_VALUES)) {
        player_levelStartValues[0] = LEVEL_START_VALUE;
        player_levelStartValues[1] = LEVEL_START_VALUE;
        player_setStat(0, LEVEL_STAT_START, LEVEL_START_VALUE);
    }
    character_setStepHeight((s32)map);
    pad_stopAllRumble();
    // game_frameDone freed the last level's lists and set their pointers to null, so the new ones
    // must be there before a frame is built.
    level_allocDisplayLists();
    character_clearAll();
    dynmodel_resetUseCounts();
    animSeq_resetAll();
    placement_load((s32)map);
    msgbox_reset();
    view_allocate(game_viewRequest, 1);
    levelEnv_clearSkyState();
    fade_resetAll();
    for (u32& w : level_perLevelWords) w = 0;
    sceneryItem_reset();
    character_clearAttachmentList();
    character_allocJointBuffers();
    task_levelLoad();
    levelEnv_init();
    rom_levelLoadHookA();
    level_loadSceneBlocks((s32)map);
    level_loadProps((s32)map, 1);
    level_selectSpecialProp();
    level_loadHookA();
    propBehaviour_resetWord();
    level_buildCollision();
    level_finishCollision();
    // The load adds level_spawnIndexBase to the link codes, so the base has to be final by now.
    levelLinks_load((s32)map);
    level_initProps();
    rom_levelLoadHookB();
    level_resetCutscenes();
    music_startLevel();
    sound_initLevel((s32)map);
    speech_stopForLevel((s32)map);
    sound_clearEffectModes();
    pad_scheduleRead();
    object_resetLists(1);
    partmodel_resetModels();
    object_runLevelLoadHook(1);
    startPoints_load((s32)map);
    startPoints_levelHook();
    level_loadCharacterSpawns((s32)map);
    player_initAll((s32)map, entrance);
    character_initPlayerBounds();
    level_setupViewRange();
    view_buildOrtho();
    for (s32 v = 0; v <= playerCountMinusOne; v++) player_setHoldCounter(v, 1);
    level_resetMap43State((s32)map);
    // The cylinder sets are loaded first, since their result is the argument of the spawn.
    placement_spawnAll(collision_loadCylinderSets((s32)map));
    levelEnv_load((s32)map);
    if (map == LEVEL_MAP_CLEAR_PLAYER_OBJECTS) frontend_clearPlayerObjects();
    // Runs after the placements have spawned and calls levelEnv_init a second time.
    level_init((s32)game_currentMap);
    morph_resetSets();
    character_resetChains();
    objClass3_resetLevel();
    waypoint_load((s32)map);
    heldItem_resetLists();
    lighting_updatePlayerLight(0);
    character_resetLipSync();
    // At normal speed two ticks make a frame time of 1.0 in game_updateFrameTime.
    game_frameTicks = 2;
    font_resetState();
    character_resetExtraByte();
    swarm_resetAll();
    character_clearStatusAll();
    character_allocPlayerExtras();
    level_startQueuedCutscene();
    if (!game_multiplayer) {
        // The saved statistic is two bytes, high byte first: 0x01 and 0x2C give 300.
        player_setStat(0, PLAYER_STAT_SAVED_WRITE,
                       (s32)(((u32)save_recordBuffer.statistic[0] << 8) | save_recordBuffer.statistic[1]));
    }
    // On a map that bars saving, the entrance recorded earlier stays in the save.
    if (level_mapAllowsSaving(map)) save_entranceByte = (u8)entrance;
    // Raised so that game_saveProgressIfAllowed below has a request to act on. On a map that bars
    // saving it stays set.
    task_saveRequest = 1;
    task_levelStart(4);
    task_levelStart(1);
    placement_runTypeHandlers();
    // Waits until players and characters are set up; taking one off turns the answer back into an
    // index.
    if (entryCutscenes > 0) character_startEntryCutscene(entrance, entryCutscenes - 1);
    frontend_clearRequest();
    level_startZoom();
    level_resetCounters();
    // Reads the microcode during the load, so the first submitted task finds its pair in place and
    // needs no ROM read.
    frame_loadMicrocode();
    // The first zone pass, now that the Character records exist.
    for (s32 slot = 0; slot < LEVEL_CHARACTER_RECORDS; slot++) {
        Character* ch = &characters[slot];
        // Class 0 marks a record that is not in use, and zone 255 one that has no zone to update.
        if (ch->classId != 0 && ch->zoneIndex != LEVEL_NO_ZONE) placement_updateForCharacter(ch);
    }
    // On map 34 the flag is left set, so the effect waits for a later load unless level_start
    // clears it.
    if (character_playerDeathFlag && map != LEVEL_MAP_NO_DEATH_EFFECT) {
        character_playerDeathFlag = 0;
        screenfx_playerDeathEffect(255, 1);
    }
    // Stores game_nextMap, so it runs before the next line sets that back to the current map, and
    // after the entrance and the request are in place.
    game_saveProgressIfAllowed();
    game_nextMap = game_currentMap;
    pad_stopAllRumbleRequests();
}

void level_init(s32 map) {
    object_resetWalkStack();
    // One mode value serves both the particle setting and the orthographic matrices.
    s32 mode = level_modeForMap();
    particle_settingWord = mode;
    view_buildOrthoMatrices(mode);
    levelEnv_init();
    // The draw records are loaded first, because the backdrop is prepared from the result of that
    // call.
    levelEnv_prepareBackdrop(character_loadDrawRecords(map));
    texscroll_reset();
    expiryqueue_createDefault();
    // The reset comes before the level's own set-up, so it cannot wipe what that set-up leaves
    // behind.
    level_resetSetupState();
    // Without a descriptor there is no set-up index, and this step is left out.
    if (level_descriptor != nullptr) level_runSetup(level_descriptor->initIndex);
    sceneryItem_loadLevelSet((s32)map);
    sceneryItem_placeLevel();
    sceneryItem_findSprites();
    shadow_reset(map);
    massfx_reset();
    strafe_resetSlots();
    pipeExplode_reset();
    fbcopy_reset();
    // The progress bit works in reverse: set, it passes 0.
    light_setLevelLights(progress_isSet(LEVEL_PROGRESS_LIGHTS_OFF) ? 0 : 1);
    // Comes last, so the saved colours include what the steps above did to them.
    vtxColour_saveInitial();
}
