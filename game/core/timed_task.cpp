/*
 * Runs short-lived timed jobs as object instances whose behaviour comes from small numbers stored
 * in the task instead of function pointers. task_create fills in the header; after that
 * task_update moves the timer, calls the update handler, and on a negative timer calls the expiry
 * handler and kills the object. The expiry, update and draw indices are independent of each other
 * and may be -1, while the task kind alone selects the kill, delete and message rows. Handlers
 * share state with this code through the task itself, above all its timer, which they may change
 * to prolong or end the task.
 */
#include "game/core/timed_task.h"

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/Spray/spray.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/GroundTrack/groundtrack.h"
#include "game/Effects/Impact/blast.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/Pickup/pickup.h"
#include "game/Effects/LightStream/lightstream.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/Siege/siege.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/Wake/wake.h"
#include "game/Effects/Fountain/fountain_task.h"
#include "game/Effects/Gunfire/gunfire.h"
#include "game/core/heap.h"
#include "game/Effects/LightRig/lightrig.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_callbacks.h"
#include "game/objects/arcfx.h"
#include "game/objects/curvefx.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/gunfire.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/jointfx.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/rope.h"
#include "game/objects/sparkle_fountain.h"
#include "game/Effects/PropVent/propvent.h"
#include "game/Effects/CutsceneFlame/cutsceneflame.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/CharBurst/charburst.h"
#include "game/Effects/Impact/rotating_sprites.h"
#include "game/Effects/Light/light_hooks.h"
#include "game/objects/sparkpoint.h"
#include "game/objects/tremor.h"
#include "game/objects/stomp.h"
#include "game/objects/swirl.h"
#include "game/objects/waterfx.h"
#include "game/objects/splat_events.h"
#include "game/objects/viewfx.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/particle_marks.h"

// Every task kind has the default kill and delete until the module that
// owns it puts its own in its row.
TaskHandlerFn task_expiryHandlers[TASK_EXPIRY_HANDLERS] = {
    nullptr, /* 1 */ fx_taskRotatingPuff, /* 2 */ fx_startDelayedEffect, /* 3 */ fountain_startB, /* 4 */ fountain_startC, /* 5 */ flickerDisc_expire, /* 6 */ snort_stopExpire,
    /* 7 */ flamejet_startDelayed,
    /* 8 */ fx_taskGroundSmoke, lightGroups_switchOffFirstFour,
};
// Position is the index that creators pass, so a new handler must go into an empty slot or at the
// end; inserting one in the middle would shift every later entry. The nullptr entries hold their
// places for the same reason: slot 30 is empty so that propvent_update stays at 31. The index is
// stored in an s8, which limits this table to 128 entries.
TaskHandlerFn task_updateHandlers[TASK_UPDATE_HANDLERS] = {
    /* 0 */ cutsceneflame_update, /* 1 */ fxtask_scatterUpdate, fountain_updateA, fountain_updateB, fountain_updateC, /* 5 */ puffer_update, areafx_spawnerUpdate, /* 7 */ sparkpoint_taskUpdate, /* 8 */ puffstream_waitUpdate,
    /* 9 */ snort_watchUpdate, /* 10 */ swoosh_waitUpdate, /* 11 */ wake_waitUpdate, /* 12 */ ripple_update, /* 13 */ jointfx_waitTaskUpdate, /* 14 */ fx_sparkleSprayUpdate, /* 15 */ fxtask_gunfireUpdate, /* 16 */ fxutil_deathSplatsUpdate, /* 17 */ fountain_taskUpdate, /* 18 */ flickerRing_update, /* 19 */ bleed_update,
    /* 20 */ dusttrail_updateSurface, /* 21 */ fxtask_jointParticlesUpdate, /* 22 */ companionlink_update, /* 23 */ glowShower_update, /* 24 */ dusttrail_updateCutscene, /* 25 */ vent_puffUpdate, curvefx_updateCharacter, curvefx_updateProp, curvefx_updateBeam, fxtask_jointTrailUpdate,
    nullptr, /* 31 */ propvent_update, bubbles_update, ceilingdrip_update, nullptr,
    /* 35 */ flamejet_checkOwner,
    nullptr, nullptr, nullptr, /* 39 */ gunfire_updateTask,
    fxtask_particleSourceUpdate, /* 41 */ fxtask_sparkDebrisArea, /* 42 */ fxtask_areaSpawner, /* 43 */ sweep_updateTask, /* 44 */ fx_taskLightRunners, nullptr, /* 46 */ lightrig_update, /* 47 */ lightning_updateFlash,
    /* 48 */ lightning_updateSource, /* 49 */ arcgen_update,
    /* 50 */ arc_update, fxtask_dustFallUpdate, fxtask_dustBurstUpdate, fxtask_tremorUpdate, fxtask_debrisFallUpdate, fxtask_debrisBurstUpdate, fxtask_footfallUpdate, nullptr, /* 58 */ fx_dropsUpdate, nullptr,
    nullptr, nullptr, nullptr, /* 63 */ bubble_columnUpdate, nullptr, /* 65 */ fxtask_pointTrailUpdate, fxsource_update, nullptr, nullptr, /* 69 */ fxtask_characterSparks,
    /* 70 */ fxtask_placementDebris, nullptr, /* 72 */ fxtask_ambientFlicker, /* 73 */ fxtask_pointParticlesUpdate, particle_dripTaskUpdate, /* 75 */ screenrain_update, nullptr, nullptr, nullptr, nullptr,
    /* 80 */ fxtask_characterCrackle, nullptr, /* 82 */ fxtask_kind82Update, /* 83 */ charburst_update, nullptr, nullptr, /* 86 */ swirl_update, /* 87 */ fxtask_swirlBetween, /* 88 */ spray_update, /* 89 */ fxtask_zoneSmoke,
    /* 90 */ fxtask_zoneSmokePuff, /* 91 */ shower_update, /* 92 */ sparkTask_update, fxtask_tintUpdate, levelTask_spawnTravellers, /* 95 */ charspawn_updateTrack,
    /* 96 */ countdisplay_update, /* 97 */ jointband_update,
};
// Five of the six slots are written out; the language sets the last one to null. Index 5 therefore
// passes the range check in task_handler but has no handler, and task_drawSlot then returns its
// list pointer unchanged.
TaskDrawFn task_drawHandlers[TASK_DRAW_HANDLERS] = {
    /* 0 */ taskdraw_jointBeam,
    /* 1 */ nullptr,
    /* 2 */ lightning_drawFlash,
    /* 3 */ nullptr,
    /* 4 */ jointband_draw,
};
// Indexed by task kind, and each of the 74 rows must be filled because task_killSlot calls the
// entry without a null test. A row of its own replaces task_kill entirely, so such a handler has
// to see to the attached blocks and the object itself, or call task_kill for that.
TaskHandlerFn task_killHandlers[TASK_KINDS] = {
    task_kill, task_kill, /* 2 */ puffstream_waitKill, task_kill, /* 4 */ snort_watchKill, task_kill,
    /* 6 */ wake_waitKill, task_kill, task_kill,
    task_kill, /* 10 */ areafx_spawnerKill, task_kill, task_kill, task_kill, task_kill, /* 15 */ bleed_kill, task_kill, task_kill,
    /* 18 */ companionlink_kill, /* 19 */ jointbeam_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill,
    task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill,
    task_kill, /* 37 */ fxtask_killWithObject, /* 38 */ lightning_killFlash, task_kill, task_kill, lightrig_kill, task_kill, task_kill, task_kill,
    task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill,
    fxsource_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill,
    task_kill, /* 64 */ charburst_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill, task_kill,
    /* 72 */ charspawn_killTask, task73_kill,
};
// Runs parallel to the kill table: the kinds with their own kill handler, such as 2, 54 and 73,
// also have their own delete handler here. Null entries are not allowed in this table either.
TaskHandlerFn task_deleteHandlers[TASK_KINDS] = {
    task_free, task_free, /* 2 */ puffstream_waitDelete, task_free, /* 4 */ snort_watchDelete, task_free,
    /* 6 */ wake_waitDelete, task_free, task_free,
    task_free, /* 10 */ areafx_spawnerDelete, task_free, task_free, task_free, task_free, /* 15 */ bleed_delete, task_free, task_free,
    /* 18 */ companionlink_delete, /* 19 */ jointbeam_delete, task_free, task_free, task_free, task_free, task_free, task_free, task_free,
    task_free, task_free, task_free, task_free, task_free, task_free, task_free, task_free, task_free,
    task_free, /* 37 */ fxtask_deleteWithObject, /* 38 */ lightning_deleteFlash, task_free, task_free, lightrig_delete, task_free, task_free,
    task_free,
    task_free, task_free, task_free, task_free, task_free, task_free, task_free, task_free, task_free,
    fxsource_delete, task_free, task_free, task_free, task_free, task_free, task_free, task_free, task_free,
    task_free, /* 64 */ charburst_delete, task_free, task_free, task_free, task_free, task_free, task_free, task_free,
    /* 72 */ charspawn_deleteTask, task73_delete,
};
// Here null is a valid entry, meaning that the kind ignores messages; task_messageSlot tests for
// it. Several kinds may share one handler, as 26 and 28 do with curvefx_onMessage.
TaskMessageFn task_messageHandlers[TASK_KINDS] = {
    nullptr, /* 1 */ puffer_onMessage, /* 2 */ puffstream_waitOnMessage, /* 3 */ snort_stopOnMessage, /* 4 */ snort_watchOnMessage,
    /* 5 */ swoosh_waitMessage, /* 6 */ wake_waitOnMessage, nullptr, /* 8 */ jointfx_waitTaskMessage, /* 9 */ fx_sparkleSprayOnMessage, nullptr, nullptr,
    nullptr, nullptr, nullptr, /* 15 */ bleed_onMessage, /* 16 */ dusttrail_onMessage, /* 17 */ fxtask_characterRefMessage, /* 18 */ companionlink_onMessage, /* 19 */ jointbeam_onMessage, nullptr, nullptr, /* 22 */ dusttrail_onMessage, nullptr,
    nullptr, nullptr, curvefx_onMessage, nullptr, curvefx_onMessage, fxtask_characterRefMessage, lightstream_listenerOnMessage, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, /* 37 */ gunfire_onMessage, nullptr, nullptr, fxtask_footfallOnMessage, lightrig_onMessage, arcgen_onMessage, /* 43 */ fx_dropsOnMessage, lightning_onMessage, nullptr, nullptr, nullptr,
    nullptr, jointband_onMessage, nullptr, nullptr, nullptr, /* 53 */ fxtask_pointTrailOnMessage, fxsource_onMessage, nullptr, siege_onMessage, nullptr, nullptr, nullptr,
    nullptr, /* 61 */ fxtask_characterRefMessage, nullptr, /* 63 */ fxtask_characterRefMessage, /* 64 */ charburst_onMessage, /* 65 */ fxtask_onAmbientMessage, nullptr, /* 67 */ spray_onMessage, /* 68 */ task_refMessage68, /* 69 */ fxtask_characterRefMessage, /* 70 */ fxtask_onKillMessage, nullptr,
    /* 72 */ charspawn_onMessage, task73_onMessage,
};

// Returns null when the object can't be allocated, so callers must test the result before writing
// their data. The arguments are narrowed to the header's field sizes without a check: a timer of
// 40000 would be stored as -25536 and expire on the first update. The extra data bytes are not
// filled in here.
TimedTask* task_create(s32 timer, s32 expiryIndex, s32 updateIndex, s32 drawIndex, s32 flags, s32 taskKind,
                       u32 extraBytes, s32 ownerTag, s32 list) {
    // The draw group is settled here once; changing the flag on a living task does not move it to
    // the other kind.
    s32 kind = (flags & TASK_FLAG_LATE_GROUP) ? TASK_OBJECT_KIND_LATE : TASK_OBJECT_KIND;
    // The caller's data sits directly behind the 40-byte header, so a request for 24 extra bytes
    // asks for 64 in all.
    TimedTask* task =
        (TimedTask*)object_create(kind, list, extraBytes + TASK_HEADER_SIZE, 1, ownerTag, HEAP_MODE_REFUSE);
    if (task == nullptr) return nullptr;
    task->flags = (u8)flags;
    task->timer = (s16)timer;
    task->expiryIndex = (s8)expiryIndex;
    task->updateIndex = (s8)updateIndex;
    task->drawIndex = (s8)drawIndex;
    task->taskKind = (u8)taskKind;
    // The default kill and delete hand this array to the release routine whether or not anything
    // was attached, so it must not hold leftover values.
    for (s32 i = 0; i < 4; i++) task->attached[i] = nullptr;
    return task;
}

// Makes a task that never reaches a draw handler unless its drawIndex is changed later: the -1
// makes task_drawSlot return at once.
TimedTask* task_createSimple(s32 timer, s32 expiryIndex, s32 updateIndex, s32 flags, s32 taskKind, u32 extraBytes,
                             s32 ownerTag, s32 list) {
    return task_create(timer, expiryIndex, updateIndex, -1, flags, taskKind, extraBytes, ownerTag, list);
}

// Tasks are spread over two object kinds by their draw group, so both must be addressed; with only
// the first, tasks created with TASK_FLAG_LATE_GROUP would miss the message.
void task_broadcast(void* data, s32 number) {
    static const u8 kinds[2] = {TASK_OBJECT_KIND, TASK_OBJECT_KIND_LATE};
    object_sendToKinds(kinds, 2, data, number);
}

// For use inside message handlers that keep a reference to another object. The reference and its
// tag are passed by address, which lets object_handleRefMessage change both in place.
void task_handleRefMessage(void* data, s32 number, void** refField, u8* refTagField, TimedTask* task) {
    object_handleRefMessage(data, number, refField, refTagField, (ObjectHeader*)task);
}

void task_releaseAttached(TimedTask* task) { fxutil_releaseFrameBlocks(task->attached); }

// The default for the kill table. The attached pointers are stored inside the task, so they are
// released before the object is given up.
void task_kill(TimedTask* task) {
    task_releaseAttached(task);
    object_killDefault((ObjectHeader*)task);
}

// Same order as task_kill, and here it is essential: after object_free the attached array may no
// longer be read.
void task_free(TimedTask* task) {
    task_releaseAttached(task);
    object_free((ObjectHeader*)task);
}

// Keeps the kind tables within bounds, since taskKind is a u8 and can hold up to 255. A kind of
// 200 acts as kind 0, which has the default kill and delete and no message handler.
static inline s32 task_kindIndex(const TimedTask* task) { return task->taskKind < TASK_KINDS ? task->taskKind : 0; }

// A handler index names an entry of its table; an entry still empty is a
// handler that is not ported yet.
static void* task_handler(void* const* table, s32 size, s32 index, const char* what) {
    // Callers filter out -1 beforehand, so any negative index arriving here is an error, as is one
    // equal to the table size: 98 for an update handler is already too large.
    if (index < 0 || index >= size) port_fatal("timed task: %s index %d outside its table", what, (int)index);
    void* fn = table[index];
    // The null is also returned, so callers test the result before calling it.
    if (fn == nullptr) port_not_ported(what);
    return fn;
}

// The order matters: the update handler sees the timer already reduced for this frame, and the
// expiry test comes after it, so the handler can still extend the timer or end the task by making
// it negative. A task created with a negative timer therefore gets one update before it expires.
// Handlers must leave the task's memory valid, because its fields are read again after they
// return.
void task_update(ObjectHeader* inst, ObjectHeader* next) {
    TimedTask* task = (TimedTask*)inst;
    // Time is counted in ticks, not calls: a timer of 5 at 2 ticks a frame goes 3, 1, -1 and
    // expires on the third update. Without the flag the timer stands still, and the task lives
    // until something else makes it negative or kills it.
    if (task->flags & TASK_FLAG_COUNTDOWN) task->timer = (s16)(task->timer - (s32)game_frameTicks);
    if (task->updateIndex != -1) {
        TaskHandlerFn fn = (TaskHandlerFn)task_handler((void* const*)task_updateHandlers, TASK_UPDATE_HANDLERS,
                                                       task->updateIndex, "task update handler");
        if (fn != nullptr) fn(task);
    }
    // Zero still counts as running; only a negative timer expires.
    if (task->timer >= 0) return;
    if (task->expiryIndex != -1) {
        TaskHandlerFn fn = (TaskHandlerFn)task_handler((void* const*)task_expiryHandlers, TASK_EXPIRY_HANDLERS,
                                                       task->expiryIndex, "task expiry handler");
        if (fn != nullptr) fn(task);
        // Setting the timer to zero or more in the expiry handler makes a repeating task, whose
        // expiry handler runs again at the next run-out. If it stays negative, or there is no
        // handler, the task is killed below.
        if (task->timer >= 0) return;  // the handler restarted it
    }
    object_kill(inst);
}

// The result is the position where the caller goes on writing the display list, so it must be used
// in place of the gfx passed in. Without a handler it is the same pointer and nothing is added.
DisplayListCommand* task_drawSlot(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg) {
    TimedTask* task = (TimedTask*)inst;
    if (task->drawIndex == -1) return gfx;
    TaskDrawFn fn = (TaskDrawFn)task_handler((void* const*)task_drawHandlers, TASK_DRAW_HANDLERS, task->drawIndex,
                                             "task draw handler");
    return fn != nullptr ? fn(gfx, task, arg) : gfx;
}

// Looks up its table directly instead of through task_handler, because an empty row is normal here
// and must not be reported as unported.
void task_messageSlot(ObjectHeader* inst, void* data, s32 number) {
    TimedTask* task = (TimedTask*)inst;
    TaskMessageFn fn = task_messageHandlers[task_kindIndex(task)];
    if (fn != nullptr) fn(task, data, number);
}

// Passes the kill to the task's own kind, with task_kill as the usual entry.
void task_killSlot(ObjectHeader* inst) {
    TimedTask* task = (TimedTask*)inst;
    task_killHandlers[task_kindIndex(task)](task);
}

// Counterpart of task_killSlot for deletion; kinds of 74 and above end in task_free through row 0.
void task_deleteSlot(ObjectHeader* inst) {
    TimedTask* task = (TimedTask*)inst;
    task_deleteHandlers[task_kindIndex(task)](task);
}
