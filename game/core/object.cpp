/*
 * Keeps game object and effect instances in doubly linked lists, chosen by list number and kind,
 * and drives them through a table of callbacks with one row per kind. Creating, killing and
 * changing kind move instances between the lists; the update, draw and message passes walk them
 * and call the row's handlers. Handlers may remove instances in mid-walk, because each walk keeps
 * its next pointer on a shared stack that object_fixIterators corrects before a removal. By
 * default a killed instance passes through kinds 1 and 0 before its memory is freed. Drawing
 * appends commands and can take back those that exceed the frame's budget.
 */
#include "game/core/dl_words.h"
#include "game/core/object.h"

#include "game/flow/cutscene.h"
#include "game/core/object_walk.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/CharacterMarker/charmark.h"
#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Needle/needle.h"
#include "game/Effects/Shard/shard.h"
#include "game/Effects/Splat/splat.h"
#include "game/Effects/Strand/strand.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/bubble.h"
#include "game/frontend/ring_camera.h"
#include "game/levels/arc.h"
#include "game/levels/bolt.h"
#include "game/levels/tether.h"
#include "game/levels/projectile.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/Strafe/strafe.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/particles/charfire.h"
#include "game/objects/curve.h"
#include "game/objects/blobshadow.h"
#include "game/objects/drift.h"
#include "game/objects/followfx.h"
#include "game/objects/wedgeburst.h"
#include "game/objects/screenimg.h"
#include "game/objects/swarm.h"
#include "game/objects/viewfx.h"
#include "game/objects/homingfx.h"
#include "game/objects/jointfx.h"
#include "game/objects/rope.h"
#include "game/objects/partmodel.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/quad.h"
#include "game/particles/pad.h"
#include "game/Effects/Streak/streak.h"
#include "game/Effects/Drip/drip.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"
#include "game/player/player_state.h"
#include "game/player/view_shake.h"
#include "port_ram.h"
#include "port_traps.h"

// heads[list][kind] is the first instance of each list, null when empty; walkNext holds the
// successor saved by each walk in progress.
GAME_BSS ObjectLists object_lists;
// Index of the innermost walk's entry in object_lists.walkNext; -1 means that no walk is running.
GAME_DATA s8 object_walkDepth = -1;
// Sine and cosine of each player's view angle, one entry per player, refreshed by
// object_preDrawPass before the preDraw handlers run.
GAME_BSS float object_viewSine[4];
GAME_BSS float object_viewCosine[4];
GAME_BSS float object_playerSine;
GAME_BSS float object_playerCosine;

enum : u32 {
    // The low 24 bits are the modes to keep: 0xFDFFFF lacks bit 0x020000 only, and the second
    // word, sent as 0, sets no mode.
    OBJECT_OP_CLEAR_LIGHTING = dl_word(DL_OP_GEOMETRY_MODE, 0xFDFFFF),  // geometry mode: clear G_LIGHTING
    OBJECT_GEOMETRY_ZBUFFER = 0x00000001u,
};

// Kind 0: the first update pass frees the instance.
static void object_updateFree(ObjectHeader* inst, ObjectHeader* next) { object_free(inst); }
// Kind 1: the first update pass moves the instance to kind 0.
static void object_updateKilled(ObjectHeader* inst, ObjectHeader* next) { object_setKind(inst, OBJECT_KIND_FREE); }

// The slots in order are updateA, updateB, draw, preDraw, dlBefore, drawBegin, frameReset,
// message, drawEnd, dlAfter, kill, destroy and budgetMode. A callback slot of 0 is skipped by the
// passes; an empty kill or destroy falls back to the default. This row fills budgetMode alone.
#define OBJECT_ROW(budget) {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, budget}
#define OBJECT_EXTENDED_SPRITE_ROW \
    {objsprite_updateExtended, 0, objsprite_drawExtended, 0, 0, objsprite_beginExtended, 0, 0, 0, 0, 0, 0, 1}
// Serves kinds 34 and 77: equal behaviour, but draw groups 0 and 1. Other macros shared by several
// kinds work the same way, the kind number deciding with which group an instance is drawn.
#define OBJECT_PSYS_ROW \
    {psys_update, 0, psys_draw, 0, psys_leadList, 0, 0, psys_onMessage, 0, psys_trailList, psys_kill, psys_delete, 1}
#define OBJECT_QUAD_ROW \
    {quad_update, 0, quad_draw, 0, quad_leadList, 0, 0, quad_onMessage, 0, quad_trailList, quad_kill, quad_delete, 1}
// sort fills the drawBegin slot, which runs once before the kind's instances are drawn: kinds 28
// and 86 pass fxsprite_sortBySprite, kind 73 passes 0 and has no such step.
#define OBJECT_FXSPRITE_ROW(sort)                                                                                    \
    {fxsprite_update, 0, fxsprite_draw, 0, quad_leadList, sort, 0, fxsprite_onMessage, 0, quad_trailList,            \
     fxsprite_killDispatch, fxsprite_deleteDispatch, 1}
#define OBJECT_PARTMODEL_ROW                                                                                          \
    {partmodel_update, 0, partmodel_draw, partmodel_preDraw, 0, 0, 0, partmodel_onMessage, 0, 0, partmodel_kill,     \
     partmodel_delete, 1}
#define OBJECT_PARTICLE_ROW                                                                                     \
    {particle_update, 0, particle_draw, 0, particle_leadList, 0, 0, particle_onMessage, 0, particle_trailList,         \
     particle_kill, particle_delete, 1}
#define OBJECT_TASK_ROW \
    {task_update, 0, task_drawSlot, 0, 0, 0, 0, task_messageSlot, 0, 0, task_killSlot, task_deleteSlot, 1}
#define OBJECT_MODELFX_ROW                                                                                     \
    {modelfx_update, 0, modelfx_draw, 0, ModelEffectLeadDL, 0, 0, modelfx_onMessage, 0, ModelEffectTrailDL,          \
     modelfx_kill, modelfx_delete, 1}
#define OBJECT_VMODEL_ROW                                                                                      \
    {vmodel_update, 0, vmodel_draw, 0, vmodel_leadList, 0, 0, vmodel_onMessage, 0, vmodel_trailList, vmodel_kill, \
     vmodel_delete, 1}
#define OBJECT_SHARD_ROW                                                                                        \
    {shard_update, 0, shard_draw, 0, shard_leadList, 0, 0, shard_onMessage, 0, shard_trailList, shard_kill,        \
     shard_delete, 1}
#define OBJECT_STRAND_ROW                                                                                        \
    {strand_update, 0, strand_draw, 0, strand_leadList, 0, 0, strand_onMessage, 0, strand_trailList, strand_kill,  \
     strand_delete, 1}

// The kind table. The rows of kinds whose modules are not built yet are
// empty; each module fills its own rows.
ObjectKind object_kinds[OBJECT_KIND_COUNT] = {
    /*   0 free */ {object_updateFree, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*   1 killed */ {object_updateKilled, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*   2 empty */ OBJECT_ROW(-1),
    /*   3 animated screen sprite */ {objsprite_updateScreen, 0, objsprite_drawScreen, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    /*   4 flat effect */ {flatfx_update, 0, flatfx_draw, 0, FlatEffectSetupList, flatfx_drawBegin, 0, 0, 0, 0, 0, 0, 1},
    /*   5 extended sprite */ OBJECT_EXTENDED_SPRITE_ROW,
    /*   6 needle burst */ {needle_update, 0, needle_draw, 0, needle_leadList, 0, 0, 0, 0, needle_trailList, 0, 0, 1},
    /*   7 sprite spray */ {spritespray_update, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*   8 drifting sprite */ {drift_update, 0, drift_draw, 0, drift_setupA, drift_preDraw, 0, 0, 0, 0, 0, 0, 1},
    /*   9 drifting sprite */ {drift_updateKind9, 0, drift_draw, 0, drift_setupA, drift_preDraw, 0, 0, 0, 0, 0, 0, 1},
    /*  10 swarm */ {swarm_update, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  11 projectile */ {dbobj_updateProjectile, 0, dbobj_drawProjectile, 0, projectile_leadList, 0, 0,
                          dbobj_onProjectileMessage, dbobj_projectileDrawEnd, 0, 0, 0, 1},
    /*  12 drifting sprite */ {drift_update, 0, drift_draw, 0, drift_setupB, drift_preDraw, 0, 0, drift_postDraw,
                              drift_emptyList, 0, 0, 1},
    /*  13 crossed quads */ {crossquad_update, 0, crossquad_draw, 0, crossquad_leadList, crossquad_preDraw, 0, 0, crossquad_postDraw, 0, 0, 0, 1},
    /*  14 rotating sprite */ {objsprite_updateRotating, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    /*  15 curve */ {curve_update, 0, curve_draw, 0, 0, curve_drawBegin, 0, 0, 0, 0, 0, 0, 0},
    /*  16 display-list model */ {objsprite_updateModel, 0, objsprite_drawModel, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  17 sprite-effect emitter */ {spritefx_updateEmitter, 0, 0, 0, 0, 0, spritefx_resetFrame, 0, 0, 0, 0, 0, 0},
    /*  18 sprite-effect sprite */ {spritefx_updateSprite, 0, spritefx_drawSprite, 0, spritefx_leadList, 0, 0, 0, 0,
                                   spritefx_trailList, 0, 0, 1},
    /*  19 swarm */ {swarm_updateKind19, 0, swarm_drawKind19, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  20 swarm */ {swarm_update, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  21 swarm */ {swarm_updateKind21, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  22 swarm */ {swarm_updateKind21, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  23 swarm */ {swarm_updateKind21, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 0},
    /*  24 swarm */ {swarm_updateKind21, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  25 model particle */ OBJECT_PARTMODEL_ROW,
    /*  26 drip area */ {driparea_update, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*  27 quad */ OBJECT_QUAD_ROW,
    /*  28 effect sprite */ OBJECT_FXSPRITE_ROW(fxsprite_sortBySprite),
    /*  29 expiry queue */ {expiryqueue_update, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*  30 expiry entry */ OBJECT_ROW(-1),
    /*  31 drip source */ {drip_update, 0, 0, 0, 0, 0, 0, drip_onMessage, 0, 0, drip_kill, drip_delete, -1},
    /*  32 joint effect */ {jointfx_update, 0, 0, 0, 0, 0, 0, jointfx_onMessage, 0, 0, jointfx_kill, jointfx_delete, -1},
    /*  33 character fire */ {charfire_update, 0, 0, 0, 0, 0, 0, charfire_onMessage, 0, 0, charfire_kill,
                              charfire_delete, 0},
    /*  34 particle system */ OBJECT_PSYS_ROW,
    /*  35 timed task */ OBJECT_TASK_ROW,
    /*  36 empty */ OBJECT_ROW(-1),
    /*  37 follow effect */ {followfx_update, 0, 0, 0, 0, 0, 0, followfx_onMessage, 0, 0, followfx_kill, followfx_delete, -1},
    /*  38 cutscene effect timer */ {cutscene_effectTimerUpdate, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*  39 strafing fire */ {strafe_update, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*  40 emitter */ {emitter_update, 0, emitter_draw, 0, 0, 0, 0, emitter_onMessage, 0, 0, emitter_kill,
                      emitter_delete, 0},
    /*  41 joint-pair emitter */ {emitter_updateJointPair, 0, 0, 0, 0, 0, 0, emitter_onMessageJointPair, 0, 0,
                                  emitter_killJointPair, emitter_deleteJointPair, -1},
    /*  42 tracking emitter */ {emitter_updateTracker, 0, 0, 0, 0, 0, 0, emitter_onMessageTracker, 0, 0, 0, 0, -1},
    /*  43 particle */ OBJECT_PARTICLE_ROW,
    /*  44 streak */ {fxk44_update, 0, fxk44_draw, 0, streak_leadList, 0, 0, 0, 0, 0, fxk44_kill, fxk44_delete, 1},
    /*  45 lightning bolt */ {dbobj_updateBolt, 0, dbobj_drawBolt, 0, dbobj_ribbonLeadList, 0, 0, dbobj_onBoltMessage,
                              0, dbobj_ribbonTrailList, dbobj_killBolt,
                              dbobj_deleteBolt, 1},
    /*  46 state watch */ {statewatch_update, 0, 0, 0, 0, 0, 0, statewatch_onMessage, 0, 0, statewatch_kill,
                          statewatch_delete, -1},
    /*  47 rope */ {0, rope_update, rope_draw, 0, 0, 0, 0, rope_onMessage, 0, 0, 0, 0, 1},
    /*  48 rope holder */ {0, fxk48_update, 0, 0, 0, 0, 0, fxk48_onMessage, 0, 0, 0, 0, -1},
    /*  49 ground ripple */ {ripple_update, 0, ripple_draw, 0, RippleLeadList, 0, 0, 0, 0, RippleTrailList, 0, 0, 1},
    /*  50 effect kind */ {fxk50_update, 0, 0, 0, 0, 0, 0, fxk50_onMessage, 0, 0, fxk50_kill, fxk50_delete, -1},
    /*  51 strand */ OBJECT_STRAND_ROW,
    /*  52 colour frame-buffer effect */ {colourfb_update, 0, 0, 0, 0, 0, 0, colourfb_onMessage, 0, 0, 0, 0, -1},
    /*  53 light effect */ {light_update, 0, 0, 0, 0, 0, 0, light_onMessage, 0, 0, light_kill, light_delete, -1},
    /*  54 animated-model effect */ OBJECT_MODELFX_ROW,
    /*  55 shard */ OBJECT_SHARD_ROW,
    /*  56 vertex-copy model */ OBJECT_VMODEL_ROW,
    /*  57 view shake */ {player_updateViewShake, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*  58 homing effect */ {homingfx_update, 0, 0, 0, 0, 0, 0, 0, 0, 0, homingfx_kill, homingfx_kill, 0},
    /*  59 homing effect */ {objsprite_updateExtended, 0, homingfx_drawSprite, 0, 0, objsprite_beginExtended, 0, 0, 0, 0,
                             0, 0, 1},
    /*  60 view flash */ {viewflash_update, 0, viewflash_draw, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  61 joint follower */ {attach_updateFollower, 0, 0, 0, 0, 0, 0, attach_onMessageFollower, 0, 0,
                             attach_killFollower, attach_deleteFollower, -1},
    /*  62 character holder */ {attach_updateHolder, 0, 0, 0, 0, 0, 0, attach_onMessageHolder, 0, 0,
                               attach_killHolder, attach_deleteHolder, -1},
    /*  63 rumble request */ {pad_updateRumbleRequest, 0, 0, 0, 0, 0, 0, pad_onRumbleMessage, 0, 0,
                              pad_killRumbleRequest, pad_deleteRumbleRequest, -1},
    /*  64 electric arc */ {dbobj_updateArc, 0, dbobj_drawArc, 0, dbobj_ribbonLeadList, 0, 0, dbobj_onArcMessage, 0,
                            dbobj_ribbonTrailList, dbobj_killArc, dbobj_deleteArc, 1},
    /*  65 empty */ OBJECT_ROW(1),
    /*  66 extended sprite */ OBJECT_EXTENDED_SPRITE_ROW,
    /*  67 curve */ {curve_update, 0, curve_draw, 0, 0, curve_drawBegin, 0, 0, 0, 0, 0, 0, 0},
    /*  68 swarm */ {swarm_update, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  69 swarm */ {swarm_update, 0, swarm_draw, 0, 0, swarm_drawSlotList, 0, 0, 0, 0, 0, 0, 1},
    /*  70 tether */ {dbobj_updateTether, 0, dbobj_drawTether, 0, dbobj_tetherLeadList, 0, 0, dbobj_onTetherMessage,
                      0, dbobj_tetherTrailList, dbobj_killTether,
                      dbobj_deleteTether, 1},
    /*  71 particle */ OBJECT_PARTICLE_ROW,
    /*  72 model particle */ OBJECT_PARTMODEL_ROW,
    /*  73 effect sprite */ OBJECT_FXSPRITE_ROW(0),
    /*  74 quad */ OBJECT_QUAD_ROW,
    /*  75 blob shadow */ {fxk75_update, 0, fxk75_draw, 0, blobshadow_leadList, 0, 0, 0, fxk75_drawEnd, 0, 0, 0, 1},
    /*  76 animated-model effect */ OBJECT_MODELFX_ROW,
    /*  77 particle system */ OBJECT_PSYS_ROW,
    /*  78 rope */ {0, rope_update, rope_draw, 0, 0, 0, 0, rope_onMessage, 0, 0, 0, 0, 1},
    /*  79 empty */ OBJECT_ROW(-1),
    /*  80 character mark */ {charmark_update, 0, charmark_draw, 0, 0, 0, 0, charmark_onMessage, 0, charmark_trailList,
                              charmark_kill, charmark_kill, 0},
    /*  81 speech bubble */ {bubble_update, 0, bubble_draw, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
    /*  82 particle */ OBJECT_PARTICLE_ROW,
    /*  83 streak */ {fxk44_update, 0, fxk44_draw, 0, streak_leadList, 0, 0, 0, 0, 0, fxk44_kill, fxk44_delete, 1},
    /*  84 vertex-copy model */ OBJECT_VMODEL_ROW,
    /*  85 shard */ OBJECT_SHARD_ROW,
    /*  86 effect sprite */ OBJECT_FXSPRITE_ROW(fxsprite_sortBySprite),
    /*  87 splat */ {splat_update, 0, splat_draw, 0, splat_leadList, 0, 0, splat_onMessage, 0, splat_trailList, 0, 0, 1},
    /*  88 empty */ OBJECT_ROW(-1),
    /*  89 drifting sprite */ {drift_update, 0, drift_draw, 0, drift_setupB, drift_preDraw, 0, 0, drift_postDraw, 0,
                              0, 0, 1},
    /*  90 view effect */ {viewfx_update, 0, viewfx_draw, 0, spritefx_leadList, 0, 0, viewfx_onMessage, 0,
                           spritefx_trailList, 0, 0, 1},
    /*  91 animated-model effect */ OBJECT_MODELFX_ROW,
    /*  92 empty */ OBJECT_ROW(-1),
    /*  93 splat */ {splat_update, 0, splat_draw, 0, splat_leadList, 0, 0, splat_onMessage, 0, splat_trailList, 0, 0, 1},
    /*  94 screen image */ {fxk94_update, 0, fxk94_draw, 0, spritefx_leadList, objsprite_beginExtended, 0, 0,
                            0, spritefx_trailList, 0, 0, 1},
    /*  95 timed task (later group) */ OBJECT_TASK_ROW,
    /*  96 empty */ OBJECT_ROW(-1),
    /*  97 effect kind */ {fxk97_update, 0, fxk97_draw, 0, fxk97_leadList, 0, 0, 0, 0, fxk97_trailList, 0, 0, 1},
    /*  98 empty */ OBJECT_ROW(1),
    /*  99 empty */ OBJECT_ROW(-1),
    /* 100 effect kind */ {0, fxk100_update, fxk100_draw, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    /* 101 empty */ OBJECT_ROW(-1),
    /* 102 sprite-effect emitter */ {spritefx_updateEmitter, 0, 0, 0, 0, 0, spritefx_resetFrame, 0, 0, 0, 0, 0, 0},
    /* 103 sprite-effect sprite */ {spritefx_updateSprite, 0, spritefx_drawSprite, 0, spritefx_leadList, 0, 0, 0, 0,
                                   spritefx_trailList, 0, 0, 1},
};

// Filled by the player camera and the effect kinds as they are built.
ObjectHookFn object_frameHooks[3] = {player_clearViewShakeOffsets, fxk50_resetFrameWords, fxutil_frameHookNone};
ObjectHookFn object_levelLoadHooks[2] = {spritefx_resetGates, spritefx_resetGates};

// Writes one two-word command at gfx and returns the next free place; dropping the return value
// would let the next command overwrite this one.
static inline DisplayListCommand* object_emit(DisplayListCommand* gfx, u32 w0, u32 w1) {
    gfx->w0 = w0;
    gfx->w1 = w1;
    return gfx + 1;
}

// A command word has 32 bits, so a wider pointer is cut to its low 32.
static inline u32 object_address(const void* p) { return (u32)(uintptr_t)p; }

static void object_checkKind(s32 kind, const char* what) {
    if ((u32)kind >= (u32)OBJECT_KIND_COUNT) port_fatal("%s: object kind %d outside the kind table", what, (int)kind);
}

// ---- Walks ----

// Enters a walk and returns its stack entry. The stack holds six saved
// "next" pointers; a seventh nested walk would write past it.
static inline s32 object_walkBegin() {
    // Tested before the step: the depth starts from -1 and the sixth walk gets entry 5.
    if (object_walkDepth >= OBJECT_WALK_DEPTH - 1)
        port_fatal("object walks nested deeper than %d (the effects stack)", (int)OBJECT_WALK_DEPTH);
    return ++object_walkDepth;
}

// Must pair with each object_walkBegin, innermost first; the entry keeps its old value, which
// object_fixIterators no longer looks at.
static inline void object_walkEnd() { object_walkDepth--; }

// Walks one list with an update-style handler.
static void object_walkUpdate(ObjectHeader* head, ObjectUpdateFn fn) {
    if (head == nullptr) return;
    s32 depth = object_walkBegin();
    ObjectHeader** saved = &object_lists.walkNext[depth];
    // The successor is read back from the stack and not from inst, which fn may have freed. In a
    // list A, B, C, when A's handler deletes B, object_fixIterators changes the saved B to C and
    // the walk goes on there.
    for (ObjectHeader* inst = head; inst != nullptr; inst = *saved) {
        *saved = inst->next;
        fn(inst, inst->next);
    }
    object_walkEnd();
}

// Calls fn for the instances of one kind in both lists. An instance that fn creates in the list
// being walked goes in at its head, behind the walk, and is not visited; one created in list 1
// while list 0 is walked is.
void object_walkKind(s32 kind, ObjectVisitFn fn, void* context) {
    object_checkKind(kind, "object_walkKind");
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        ObjectHeader* head = object_lists.heads[list][kind];
        if (head == nullptr) continue;
        s32 depth = object_walkBegin();
        ObjectHeader** saved = &object_lists.walkNext[depth];
        for (ObjectHeader* inst = head; inst != nullptr; inst = *saved) {
            *saved = inst->next;
            fn(inst, context);
        }
        object_walkEnd();
    }
}

// ---- Instances ----

ObjectHeader* object_create(s32 kind, s32 list, u32 size, s32 alignClass, s32 ownerTag, s32 mode) {
    object_checkKind(kind, "object_create");
    if ((u32)list >= (u32)OBJECT_LIST_COUNT) port_fatal("object_create: object list %d outside 0 and 1", (int)list);
    // size must cover the header and the kind's own data; only the header is filled in here, so
    // the caller sets the rest. On failure nothing has been linked yet.
    ObjectHeader* inst = (ObjectHeader*)heap_alloc(size, HEAP_TAG_LEVEL, alignClass, 0, mode);
    if (inst == nullptr) return nullptr;
    inst->kind = (u8)kind;
    inst->list = (u8)list;
    inst->ownerTag = (u8)ownerTag;
    inst->prev = nullptr;
    // Goes in at the head, so walks meet the newest instance first; next must take the old head
    // before it is overwritten.
    ObjectHeader** head = &object_lists.heads[list][kind];
    inst->next = *head;
    if (*head != nullptr) (*head)->prev = inst;
    *head = inst;
    return inst;
}

// An instance without a predecessor is the head, found through its list and kind, so this must run
// before either field changes. It does not touch the walk stack, and the instance keeps its own
// stale links.
void object_unlink(ObjectHeader* inst) {
    if (inst->prev != nullptr)
        inst->prev->next = inst->next;
    else
        object_lists.heads[inst->list][inst->kind] = inst->next;
    if (inst->next != nullptr) inst->next->prev = inst->prev;
}

// Every walk that would go on with inst goes on with its successor instead.
void object_fixIterators(ObjectHeader* inst) {
    // Covers each nested walk, and does nothing at depth -1. It reads inst->next, so it must come
    // before the instance is unlinked, relinked or freed.
    for (s32 d = 0; d <= object_walkDepth; d++)
        if (object_lists.walkNext[d] == inst) object_lists.walkNext[d] = inst->next;
}

// A walk that has saved inst as its successor would carry on in the new kind's list, so a caller
// moving an instance other than the current one corrects the walks first, as object_kill does.
void object_setKind(ObjectHeader* inst, s32 kind) {
    object_checkKind(kind, "object_setKind");
    // Unlinked while inst->kind still names the old list; otherwise the removal of a head would
    // change the wrong list.
    object_unlink(inst);
    inst->kind = (u8)kind;
    ObjectHeader** head = &object_lists.heads[inst->list][kind];
    inst->prev = nullptr;
    inst->next = *head;
    if (*head != nullptr) (*head)->prev = inst;
    *head = inst;
}

// The memory stays valid after this: object_updatePassA frees it later, by way of kind 0.
void object_killDefault(ObjectHeader* inst) { object_setKind(inst, OBJECT_KIND_KILLED); }

void object_kill(ObjectHeader* inst) {
    object_fixIterators(inst);
    // Kinds 0 and 1 are already on their way out; killing again would send a kind 0 instance back
    // to kind 1 and delay its release.
    if (inst->kind <= OBJECT_KIND_KILLED) return;
    ObjectKillFn kill = object_kinds[inst->kind].kill;
    if (kill != nullptr)
        kill(inst);
    else
        object_killDefault(inst);
}

// Unlike object_kill, this has no stay in kinds 1 and 0: with an empty destroy slot the block is
// freed at once, and the caller must not use inst afterwards.
void object_delete(ObjectHeader* inst) {
    object_fixIterators(inst);
    ObjectKillFn destroy = object_kinds[inst->kind].destroy;
    if (destroy != nullptr)
        destroy(inst);
    else
        object_free(inst);
}

// Unlinks first, because the links lie in the block being released. Walks are not corrected here:
// object_updateFree is run on the current instance, whose successor has been saved already, and
// object_delete corrects them itself.
void object_free(ObjectHeader* inst) {
    object_unlink(inst);
    heap_free(inst);
}

// The blocks stay allocated: the level load frees the heap's level blocks.
void object_resetLists(s32 mode) {
    // Mode 1 clears kinds 0 to OBJECT_LAST_UPDATED, mode 2 the kinds above it, and other values
    // all kinds.
    s32 first = 0, end = OBJECT_KIND_COUNT;
    if (mode == 1) end = OBJECT_LAST_UPDATED + 1;
    if (mode == 2) first = OBJECT_LAST_UPDATED + 1;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind = first; kind < end; kind++) object_lists.heads[list][kind] = nullptr;
}

// Must not be called inside a walk: its object_walkEnd would then take the depth to -2.
void object_resetWalkStack() {
    object_walkDepth = -1;
    for (s32 d = 0; d < OBJECT_WALK_DEPTH; d++) object_lists.walkNext[d] = nullptr;
}

// ---- Passes ----

void object_runResetHooks() {
    for (s32 kind = 0; kind <= OBJECT_LAST_UPDATED; kind++)
        if (object_kinds[kind].frameReset != nullptr) object_kinds[kind].frameReset();
}

// Kind 0 comes before kind 1, so a killed instance is moved to kind 0 by
// the next pass A and freed by the one after it.
void object_updatePassA() {
    // Each head is read when its turn comes. An instance of list 1 killed from list 0 therefore
    // reaches kind 0 in this same pass, after that list's kind 0 was walked, and is freed by the
    // next.
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind = 0; kind <= OBJECT_LAST_UPDATED; kind++)
            if (object_kinds[kind].updateA != nullptr)
                object_walkUpdate(object_lists.heads[list][kind], object_kinds[kind].updateA);
}

// The table fills this slot for kinds 47, 48, 78 and 100, whose first slot is empty.
void object_updatePassB() {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind = 0; kind <= OBJECT_LAST_UPDATED; kind++)
            if (object_kinds[kind].updateB != nullptr)
                object_walkUpdate(object_lists.heads[list][kind], object_kinds[kind].updateB);
}

void object_runFrameHooks() {
    for (s32 i = 0; i < 3; i++)
        if (object_frameHooks[i] != nullptr) object_frameHooks[i]();
}

static float object_playerAngle(s32 n) {
    float angle;
    // Copied by bytes, which needs neither alignment nor a float object at that offset; the value
    // is used as radians.
    memcpy(&angle, player_record(n) + PLAYER_VIEW_ANGLE, 4);
    return angle;
}

void object_preDrawPass() {
    // The bound is inclusive: with four players playerCountMinusOne is 3, the last index of the
    // arrays.
    for (s32 v = 0; v <= playerCountMinusOne; v++) {
        float angle = object_playerAngle(v);
        object_viewSine[v] = math_sine(angle);
        object_viewCosine[v] = math_cosine(angle);
    }
    float angle = object_playerAngle(0);
    object_playerSine = math_sine(angle);
    object_playerCosine = math_cosine(angle);
    // Covers the whole table and does not stop at OBJECT_LAST_UPDATED as the update passes do; it
    // goes kind by kind with both lists inside. The sines and cosines are ready before the first
    // handler.
    for (s32 kind = 0; kind < OBJECT_KIND_COUNT; kind++)
        if (object_kinds[kind].preDraw != nullptr)
            for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
                object_walkUpdate(object_lists.heads[list][kind], object_kinds[kind].preDraw);
}

// The kinds of each draw group; any other group number draws 93 to 95.
static void object_groupRange(s32 group, s32* first, s32* last) {
    // First and last kind, both included. Kinds 65, 79, 88, 92, 96 and 99 lie between the groups
    // and have empty rows.
    static const u8 ranges[7][2] = {{1, 64}, {66, 78}, {80, 87}, {89, 91}, {93, 95}, {97, 98}, {100, 100}};
    s32 g = (u32)group < 7u ? group : 4;
    *first = ranges[g][0];
    *last = ranges[g][1];
}

// The frame display list's length in commands, from the start of this
// parity's list.
static inline s32 object_frameListLength(DisplayListCommand* gfx) {
    // Pointer subtraction counts whole commands, not bytes, so gfx must lie in the current
    // parity's list.
    return (s32)(gfx - game_frameDisplayLists[game_frameParity]);
}

// Draws the kinds of one group from one list and returns the new end of the display list, which
// the caller must continue from. For each kind the order is lead list, drawBegin, lighting off,
// instances, trailing list, drawEnd; an early return means the budget was exceeded.
DisplayListCommand* object_drawGroup(DisplayListCommand* gfx, s32 group, s32 arg, s32 list) {
    gfx = object_emit(gfx, DL_MTX_LOAD_MODELVIEW, object_address(&view_identityMatrix));
    s32 first, last;
    object_groupRange(group, &first, &last);
    for (s32 kind = first; kind <= last; kind++) {
        const ObjectKind* row = &object_kinds[kind];
        ObjectHeader* head = object_lists.heads[list][kind];
        if (row->draw == nullptr || head == nullptr) continue;
        DisplayListCommand* start = gfx;
        port_trap_status = OBJECT_DRAW_STATUS | (u32)kind;
        dl_resetCache();
        if (row->dlBefore != nullptr) gfx = object_emit(gfx, dl_word(DL_OP_DL), object_address(row->dlBefore));
        if (row->drawBegin != nullptr) gfx = row->drawBegin(gfx, kind, list, arg);
        // Comes after the lead list and drawBegin, so that neither can leave lighting on for the
        // first instance.
        gfx = object_emit(gfx, OBJECT_OP_CLEAR_LIGHTING, 0);

        bool overflowed = false;
        s32 depth = object_walkBegin();
        ObjectHeader** saved = &object_lists.walkNext[depth];
        for (ObjectHeader* inst = head; inst != nullptr; inst = *saved) {
            *saved = inst->next;
            DisplayListCommand* before = gfx;
            gfx = row->draw(gfx, inst, arg);
            // The handler has run by now, so only its commands are undone, not its other effects.
            // With a budget of 1000, a list of 990 commands and an instance adding 20 give 1010
            // and go back to 990; the next, adding 8, stays at 998.
            if (row->budgetMode == OBJECT_BUDGET_INSTANCE && object_frameListLength(gfx) > game_displayListBudget) {
                gfx = before;  // this instance's commands are dropped
                overflowed = true;
            }
        }
        object_walkEnd();

        if (row->dlAfter != nullptr) gfx = object_emit(gfx, dl_word(DL_OP_DL), object_address(row->dlAfter));
        if (row->drawEnd != nullptr) gfx = row->drawEnd(gfx, kind, arg);
        port_trap_status = 0;
        // Checked after the trailing list and drawEnd, which can add commands too. In instance
        // mode this is done only if an instance was dropped, in kind mode each time, in other
        // modes not at all.
        bool check = row->budgetMode == OBJECT_BUDGET_KIND || (row->budgetMode == OBJECT_BUDGET_INSTANCE && overflowed);
        // Drops the whole kind, lead list included, and leaves out the rest of the group.
        if (check && object_frameListLength(gfx) > game_displayListBudget) return start;
    }
    return object_emit(gfx, DL_GEOMETRY_SET, OBJECT_GEOMETRY_ZBUFFER);
}

// Called by the level load with type 1 or 2; the word reset afterwards is
// the texture slot of the display-list state cache, whose images the load
// has just replaced.
void object_runLevelLoadHook(s32 type) {
    if (type == 1 || type == 2) {
        ObjectHookFn hook = object_levelLoadHooks[type - 1];
        if (hook != nullptr) hook();
    }
    // All ones is no image's address, so a new image loaded where an old one lay is not taken for
    // the cached one.
    dl_cache.textureImage = (const void*)~(uintptr_t)0;
}

// ---- Messages ----

static inline u8 object_firstByte(const void* data) { return *(const u8*)data; }

// One kind, both lists: messages 15 and 16 first kill the instances of the
// owner named by data's first byte, then the kind's message slot runs (also
// on an instance just killed).
static void object_sendToOneKind(s32 kind, void* data, s32 number) {
    ObjectMessageFn message = object_kinds[kind].message;
    // An owner kill reaches kinds without a message handler too, so an empty slot alone does not
    // end the call.
    bool ownerKill = number == OBJECT_MSG_OWNER_KILL_A || number == OBJECT_MSG_OWNER_KILL_B;
    if (message == nullptr && !ownerKill) return;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        ObjectHeader* head = object_lists.heads[list][kind];
        if (head == nullptr) continue;
        s32 depth = object_walkBegin();
        ObjectHeader** saved = &object_lists.walkNext[depth];
        for (ObjectHeader* inst = head; inst != nullptr; inst = *saved) {
            *saved = inst->next;
            // data is read here only for the owner messages, as its form varies with the number.
            // The handler was fetched before, so an instance that object_kill has moved to kind 1
            // still gets its former kind's handler.
            if (ownerKill && inst->ownerTag == object_firstByte(data)) object_kill(inst);
            if (message != nullptr) message(inst, data, number);
        }
        object_walkEnd();
    }
}

// Kinds first to end - 1; kinds 0 and 1 never get messages.
void object_sendToKindRange(s32 first, s32 end, void* data, s32 number) {
    // Reversed bounds are exchanged: 50 and 10 become kinds 10 to 49.
    if (end < first) {
        s32 t = first;
        first = end;
        end = t;
    }
    if (first < 2) first = 2;
    if (end > OBJECT_KIND_COUNT) end = OBJECT_KIND_COUNT;
    for (s32 kind = first; kind < end; kind++) object_sendToOneKind(kind, data, number);
}

void object_sendToAll(void* data, s32 number) { object_sendToKindRange(0, OBJECT_KIND_COUNT, data, number); }

// Each listed kind goes through object_sendToKind, so that a number beyond
// the table is clamped to the last kind as there.
void object_sendToKinds(const u8* kindList, s32 count, void* data, s32 number) {
    for (s32 i = 0; i < count; i++) object_sendToKind(kindList[i], data, number);
}

void object_sendToKind(u32 kind, void* data, s32 number) {
    // A negative number passed in arrives as a large unsigned one and is clamped to the last kind
    // too. Kinds 0 and 1 are not filtered here, but their rows have no message handler and
    // object_kill leaves them in their lists.
    if (kind > OBJECT_KIND_COUNT - 1) kind = OBJECT_KIND_COUNT - 1;
    object_sendToOneKind((s32)kind, data, number);
}

void object_sendAboutToAll(void* record, s32 number) {
    // Lives on this stack frame and is gone on return, so handlers must not keep the pointer.
    // record must reach at least to OBJECT_RECORD_ID_OFFSET, where its id byte is read.
    ObjectAboutData data = {record, ((u8*)record)[OBJECT_RECORD_ID_OFFSET]};
    object_sendToAll(&data, number);
}

void object_sendAboutToKind(u32 kind, void* record, s32 number) {
    ObjectAboutData data = {record, ((u8*)record)[OBJECT_RECORD_ID_OFFSET]};
    object_sendToKind(kind, &data, number);
}

void object_sendToModelEffects(void* data, s32 number) {
    // These are the kinds with OBJECT_MODELFX_ROW; another kind given that row needs an entry here
    // and a new count below.
    static const u8 kinds[3] = {54, 76, 91};
    object_sendToKinds(kinds, 3, data, number);
}

// A message slot for kinds that only die with their owner.
void object_messageOwnerKill(ObjectHeader* inst, void* data, s32 number) {
    // object_sendToOneKind has already killed a matching instance before it calls a message slot;
    // the second object_kill then returns at kind 1 when the default kill was used.
    if ((number == OBJECT_MSG_OWNER_KILL_A || number == OBJECT_MSG_OWNER_KILL_B) &&
        inst->ownerTag == object_firstByte(data))
        object_kill(inst);
}

void object_killIfOwnedBy(ObjectHeader* inst, void* data) {
    if (inst->ownerTag == object_firstByte(data)) object_kill(inst);
}

// For an instance that refers to a record by pointer and by tag: it is killed when the record goes
// and redirected when two records change places. Other numbers are ignored.
void object_handleRefMessage(void* data, s32 number, void** refField, u8* refTagField, ObjectHeader* inst) {
    if (number == OBJECT_MSG_RECORD_GONE) {
        ObjectAboutData* about = (ObjectAboutData*)data;
        // Either match is enough, so an instance whose pointer differs but whose tag agrees is
        // killed too.
        if (about->record == *refField || object_firstByte(&about->tag) == *refTagField) object_kill(inst);
    } else if (number == OBJECT_MSG_SWAP_REFERENCES) {
        object_swapReference(refField, refTagField, (const ObjectSwapData*)data);
    }
}

void object_swapReference(void** ref, u8* id, const ObjectSwapData* swap) {
    // The second test must be an else: with A stored, two separate tests would change it to B and
    // straight back to A. A reference to neither record stays as it is. The tag changes with the
    // pointer, so the two keep naming one record.
    if (*ref == swap->recordA) {
        *ref = swap->recordB;
        *id = object_firstByte(&swap->tagB);
    } else if (*ref == swap->recordB) {
        *ref = swap->recordA;
        *id = object_firstByte(&swap->tagA);
    }
}

// Compares addresses and never reads through inst, so a pointer to a freed instance may be asked
// about. A new instance of that kind in the same block gives true as well. A kind outside the
// table gives false, not a fatal error.
bool object_isListed(const ObjectHeader* inst, s32 kind) {
    if (inst == nullptr || kind < 0 || kind >= OBJECT_KIND_COUNT) return false;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (const ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
            if (o == inst) return true;
    return false;
}
