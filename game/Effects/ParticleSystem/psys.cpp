// The particle-system core: creation with its size from the template, the
// pass-A update with its timed life and the handler dispatch, the per-view
// draw, messages, and the kill and delete paths that hand the light buffers
// and frame blocks back.
#include "game/Effects/ParticleSystem/psys.h"

#include <cstdint>
#include <cstring>

#include "game/Effects/AttachJet/attachjet.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/DropletStream/dropletstream.h"
#include "game/Effects/GroundTrack/groundtrack.h"
#include "game/Effects/LightStream/lightstream.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/PouringStream/pouringstream.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/SourceTrail/sourcetrail.h"
#include "game/Effects/SparkStreak/sparkstreak.h"
#include "game/Effects/SpeedStreak/speedstreak.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Wake/wake.h"
#include "game/Effects/SprayJet/sprayjet.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_interp.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/charfx.h"
#include "port_ram.h"

// Builds, steps, draws and ends particle systems whose behaviour is picked by small table indices
// kept in the object. psys_create puts the record, the class's extra data and the element ring in
// one block, and psys_ringPush moves the ring on as slots are filled. psys_update takes time off a
// timed system, then runs the motion, behaviour and extra rows in that order; a row that returns 0
// ends the system. psys_draw emits the lights ahead of the draw row, while messages, kill and
// delete are routed by class. The default endings hand back frame blocks and light buffers first,
// since the pointers to them lie in the record.
enum : s32 {
    PSYS_LIGHTS_AT_POSITION = 0,  // the light emitter's mode: computed at the light position
    PSYS_LIGHT_OPTION = 2,
};

static void psys_kills(ParticleSystem* s);

// Classes 0, 5, 8, 10, 12, 13 and 17 end through the defaults; the effect
// files put their own clean-up in the other rows, ending in the defaults.
// A deleted class-1 system is parked like a killed one, not freed at once.
GAME_DATA2 ParticleSystemClassTables psys_classTables = {
    // motion
    {
        /* 0 */ nullptr,
        /* 1 */ ribbon_move,
        /* 2 */ flamethrower_move,
        /* 3 */ puffstream_move,
        /* 4 */ stream_move,
        /* 5 */ wake_move,
        /* 6 */ swoosh_age,
        /* 7 */ fountain_move,
        /* 8 */ dropstream_move,
        /* 9 */ lightstream_fall,
        /* 10 */ sparkstreak_move,
        /* 11 */ streak_move,
        /* 12 */ flamejet_move,
        /* 13 */ charribbon_move,
        /* 14 */ jet_move,
    },
    // behaviour
    {
        /* 0 */ nullptr,
        /* 1 */ jet_emit,
        /* 2 */ flamethrower_emit,
        /* 3 */ puffstream_behave,
        /* 4 */ stream_emit,
        /* 5 */ wake_lay,
        /* 6 */ swoosh_emit,
        /* 7 */ fountain_emit,
        /* 8 */ dropstream_behave,
        /* 9 */ lightstream_emit,
        /* 10 */ sparkstreak_emit,
        /* 11 */ streak_lay,
        /* 12 */ flamejet_emit,
        /* 13 */ attachjet_behave,
        /* 14 */ sourcetrail_lay,
        /* 15 */ streamer_lay,
        /* 16 */ charribbon_emit,
        /* 17 */ groundtrack_addPoint,
    },
    // extra
    {
        /* 0 */ flamejet_measure,
        /* 1 */ attachjet_taper,
        /* 2 */ sourcetrail_cut,
        /* 3 */ streamer_wave,
        /* 4 */ charribbon_limit,
        /* 5 */ jet_impact,
        /* 6 */ groundtrack_shape,
        /* 7 */ lightstream_shade,
    },
    // draw
    {
        /* 0 */ nullptr,
        /* 1 */ ribbon_draw,
        /* 2 */ flamethrower_draw,
        /* 3 */ puffstream_draw,
        /* 4 */ stream_draw,
        /* 5 */ wake_draw,
        /* 6 */ swoosh_draw,
        /* 7 */ fountain_draw,
        /* 8 */ dropstream_draw,
        /* 9 */ lightstream_draw,
        /* 10 */ sparkstreak_draw,
        /* 11 */ streak_draw,
        /* 12 */ flamejet_draw,
        /* 13 */ attachjet_draw,
        /* 14 */ sourcetrail_draw,
        /* 15, 16 */ streamer_draw, charribbon_draw,
        /* 17 */ jet_draw,
        /* 18 */ groundtrack_draw,
    },
    // kill: the flame thrower (class 3) and the flame jet (class 14) end
    // their hooks, sound and light first
    {psys_killDefault, psys_killDefault, /* 2 */ jet_kill, flamethrower_kill, /* 4 */ puffstream_kill, psys_killDefault,
     /* 6, 7 */ wake_kill, wake_kill, psys_killDefault, /* 9 */ fountain_kill, psys_killDefault, /* 11 */ lightstream_kill,
     psys_killDefault, psys_killDefault, flamejet_kill, /* 15 */ attachjet_kill, /* 16 */ psys_killWithObject,
     psys_killDefault, /* 18 */ charribbon_kill, /* 19 */ groundtrack_kill},
    // delete
    {psys_deleteDefault, psys_killDefault, /* 2 */ jet_delete, flamethrower_delete, /* 4 */ puffstream_delete,
     psys_deleteDefault, /* 6, 7 */ wake_delete, wake_delete, psys_deleteDefault, /* 9 */ fountain_delete,
     psys_deleteDefault, /* 11 */ lightstream_delete, psys_deleteDefault, psys_deleteDefault, flamejet_delete,
     /* 15 */ attachjet_delete, /* 16 */ psys_deleteWithObject, psys_deleteDefault, /* 18 */ charribbon_delete,
     /* 19 */ groundtrack_delete},
    // message: classes without a row ignore messages
    {
        /* 0, 1 */ nullptr, nullptr,
        /* 2 */ jet_onMessage,
        /* 3 */ flamethrower_onMessage,
        /* 4 */ puffstream_onMessage,
        /* 5 */ nullptr,
        /* 6, 7 */ wake_onMessage, wake_onMessage,
        /* 8 */ swoosh_onMessage,
        /* 9 */ fountain_onMessage,
        /* 10, 11 */ nullptr, nullptr,
        /* 12 */ sparkstreak_onMessage,
        /* 13 */ streak_onMessage,
        /* 14 */ flamejet_onMessage,
        /* 15 */ attachjet_onMessage,
        /* 16 */ sourcetrail_onMessage,
        /* 17 */ streamer_onMessage,
    },
};

// The identity modelview keeps an earlier object's matrix from moving the vertices drawn after
// this list. The cast to u32 relies on four-byte pointers, which psys.h asserts.
const DisplayListCommand psys_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, tile 0, half scale
    {dl_word(DL_OP_ENDDL), 0},
};

// Undoes only the texture switch of psys_leadList; the identity matrix stays loaded.
const DisplayListCommand psys_trailList[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

// One flag for all classes together: after the first bad class is logged, later ones stay silent.
GAME_BSS2 static u8 psys_classReported;

// One view per player. Creation allocates light buffers by this count and psys_freeLightBuffers
// walks the same count.
static s32 psys_viewCount() { return playerCountMinusOne + 1; }

// Returns null when the object cannot be made, so callers must test the result. The three row
// indices are cut to a byte without a check here; -1 would become 255, past the tables, and
// psys_update or psys_draw then kills the system. The extra data and the elements are not filled
// here.
ParticleSystem* psys_create(const ParticleSystemTemplate* t, s32 extraSize, s32 elementSize, s32 motionIndex,
                            s32 behaviourIndex, s32 drawIndex, s32 lightSetCount, u32 lightWord, const void* anchor,
                            s32 ownerTag, s32 list) {
    s32 kind = (t->flags & PSYS_LATE_GROUP) ? PSYS_KIND_LATE : PSYS_KIND;
    // With 40 extra bytes and 10 elements of 24 bytes this gives 160 + 40 + 240 = 440; the extra
    // data then starts at byte 160 and the ring at byte 200.
    u32 size = PSYS_FIXED_SIZE + extraSize + elementSize * t->capacity;
    ParticleSystem* s = (ParticleSystem*)object_create(kind, list, size, 1, ownerTag, 1);
    if (s == nullptr) return nullptr;
    s->extra = (u8*)s + PSYS_FIXED_SIZE;
    s->elements = s->extra + extraSize;
    // The template is copied whole, so the caller's may be a local. Slots and count are kept in
    // s8, so a capacity must not exceed 128.
    s->t = *t;
    s->count = s->tail = s->headSlot = 0;
    s->motion = (u8)motionIndex;
    s->behaviour = (u8)behaviourIndex;
    s->draw = (u8)drawIndex;
    // Without an anchor only one byte is reset; the other 35 keep what object_create left there.
    if (anchor != nullptr)
        memcpy(s->anchor, anchor, PSYS_ANCHOR_SIZE);
    else
        s->anchor[PSYS_ANCHOR_CLEARED_BYTE] = 0;
    ObjectLightBlock* l = &s->lights;
    l->count = (u32)lightSetCount;
    l->option = 0;
    l->lightWord = lightWord;
    // All four pointers are nulled, not just those of the views in use, because null is how
    // psys_freeLightBuffers tells that there is nothing to hand back.
    for (s32 v = 0; v < PSYS_VIEWS; v++) l->viewBuffers[v] = nullptr;
    l->state = nullptr;
    if (lightSetCount != 0) {
        // A refused buffer or state only makes the light emitter skip the view.
        for (s32 v = 0; v < psys_viewCount(); v++) l->viewBuffers[v] = lighting_allocLightBuffer(lightSetCount);
        // A single state serves the whole system, unlike the buffers, which are one per view.
        l->state = lighting_allocLightState();
    }
    s->lightPosition = {0.0f, 0.0f, 0.0f};
    // Null marks a view whose block has not been made yet.
    for (s32 v = 0; v < PSYS_VIEWS; v++) s->frameBlocks[v] = nullptr;
    return s;
}

// Call it after the slot at headSlot has been filled. With capacity 4, three pushes from empty
// give head 3, tail 0, count 3; the fourth moves head to 0, meets the tail, and so moves tail to 1
// and leaves count at 3.
void psys_ringPush(ParticleSystem* s) {
    s32 capacity = s->t.capacity;
    // A system without a ring has no next slot, so its indices stay as they are.
    if (capacity == 0) return;
    s32 head = math_ringNext(s->headSlot, capacity);
    s->headSlot = (s8)head;
    if (head == s->tail) {
        s->tail = (s8)math_ringNext(head, capacity);
    } else {
        s->count = (s8)(s->count + 1);
    }
}

// Each kill returns at once, so that no later row runs on a system that has already been ended.
void psys_update(ObjectHeader* inst, ObjectHeader*) {
    ParticleSystem* s = (ParticleSystem*)inst;
    u16 flagsAtStart = s->t.flags;
    if (flagsAtStart & PSYS_TIMED) {
        s->t.timer = (s16)(s->t.timer - (s32)game_frameTicks);
        // A timer of exactly 0 still gets its step: with 2 ticks a frame, a timer of 2 runs at 0
        // and ends on the next frame at -2.
        if (s->t.timer < 0) return psys_kills(s);
    }
    bool ran = false;
    if (s->motion >= PSYS_MOTION_ROWS) return psys_kills(s);
    if (s->motion != 0) {
        ran = true;
        PsysStepFn row = psys_classTables.motion[s->motion];
        // An empty row counts as success; only a row that was called and returned 0 ends the
        // system.
        if (row != nullptr && row(s, 0) == 0) return psys_kills(s);
    }
    // The motion row may have changed the behaviour index.
    if (s->behaviour >= PSYS_BEHAVIOUR_ROWS) return psys_kills(s);
    if (s->behaviour != 0) {
        ran = true;
        PsysStepFn row = psys_classTables.behaviour[s->behaviour];
        if (row != nullptr && row(s, 0) == 0) return psys_kills(s);
    }
    // The rows may have changed the flags, so they are read again once a row index was set;
    // otherwise the value from the start still holds.
    u16 flags = ran ? s->t.flags : flagsAtStart;
    if (!(flags & PSYS_RUN_EXTRA)) return;
    // Read after both rows, so an index they have just changed takes effect in the same frame.
    s32 index = s->t.extraIndex;
    if (index == -1) return;
    // -1 is the quiet "none" handled above; other values outside 0 to 7, such as -2 or 8, end the
    // system.
    if (index < -1 || index >= PSYS_EXTRA_ROWS) return psys_kills(s);
    PsysStepFn row = psys_classTables.extra[index];
    if (row != nullptr && row(s, 0) == 0) psys_kills(s);
}

// Returns void so that psys_update can leave with a single return statement.
static void psys_kills(ParticleSystem* s) { object_kill(&s->head); }

// Returns the advanced list pointer, from which the caller must go on writing. The lights are
// already in the list on each way out, including those where no draw row runs.
DisplayListCommand* psys_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    ParticleSystem* s = (ParticleSystem*)inst;
    // The template's word counts only with its flag set; otherwise the emitter gets 0.
    u32 word = (s->t.flags & PSYS_LIGHT_WORD_VALID) ? s->t.lightingWord : 0;
    gfx = dl_emitObjectLights(gfx, &s->lights, PSYS_LIGHTS_AT_POSITION, nullptr, 0, (s16)view, &s->lightPosition,
                              PSYS_LIGHT_OPTION, word);
    // The draw index is checked here because psys_update looks only at the other three.
    if (s->draw >= PSYS_DRAW_ROWS) {
        object_kill(inst);
        return gfx;
    }
    PsysDrawFn row = psys_classTables.draw[s->draw];
    if (s->draw == 0 || row == nullptr) return gfx;
    return row(s, gfx, view);
}

// A class beyond the table is the caller's error; it is reported once and
// the message ignored.
void psys_onMessage(ObjectHeader* inst, void* data, s32 code) {
    ParticleSystem* s = (ParticleSystem*)inst;
    if (s->t.psClass >= PSYS_CLASS_ROWS) {
        if (!psys_classReported) port_log("particle system class %u is past the %d classes: message %d ignored\n",
                                (unsigned)s->t.psClass, PSYS_CLASS_ROWS, (int)code);
        psys_classReported = 1;
        return;
    }
    // The row is looked up by class, not by the behaviour index, so a system that switches
    // behaviour keeps its message handler.
    PsysMessageFn row = psys_classTables.message[s->t.psClass];
    if (row != nullptr) row(s, data, code);
}

// A class past the table falls back to row 0, so class 25 still gets the default clean-up and its
// buffers are handed back. psys_onMessage instead drops the message for such a class.
static u32 psys_classRow(const ParticleSystem* s) { return s->t.psClass < PSYS_CLASS_ROWS ? s->t.psClass : 0; }

void psys_kill(ObjectHeader* inst) {
    ParticleSystem* s = (ParticleSystem*)inst;
    psys_classTables.kill[psys_classRow(s)](s);
}

void psys_delete(ObjectHeader* inst) {
    ParticleSystem* s = (ParticleSystem*)inst;
    // Row 1 holds psys_killDefault, so deleting that class passes through object_killDefault
    // instead of object_free.
    psys_classTables.destroy[psys_classRow(s)](s);
}

// Class handlers that end here must do their own clean-up first and not use the system's blocks or
// buffers afterwards.
void psys_killDefault(ParticleSystem* s) {
    fxutil_releaseFrameBlocks(s->frameBlocks);
    psys_freeLightBuffers(s);
    object_killDefault(&s->head);
}

void psys_deleteDefault(ParticleSystem* s) {
    fxutil_releaseFrameBlocks(s->frameBlocks);
    psys_freeLightBuffers(s);
    // Must come last: the two calls above still read pointers out of the record.
    object_free(&s->head);
}

// The display lists of the frames in flight may still read the buffers:
// the heap's ageing frees them later.
void psys_freeLightBuffers(ParticleSystem* s) {
    for (s32 v = 0; v < psys_viewCount(); v++)
        if (s->lights.viewBuffers[v] != nullptr) heap_setTag(s->lights.viewBuffers[v], PSYS_HEAP_TAG_DEFERRED);
    // Null when the system was made without light sets or when the state was refused.
    if (s->lights.state != nullptr) heap_setTag(s->lights.state, PSYS_HEAP_TAG_DEFERRED);
}

// Gives back the frame blocks alone; the light buffers and the object stay.
void psys_releaseHandles(ParticleSystem* s) { fxutil_releaseFrameBlocks(s->frameBlocks); }

// Addresses both kinds because psys_create picks the kind from PSYS_LATE_GROUP, and the sender
// need not know in which draw group a system lies.
void psys_sendMessage(void* data, s32 code) {
    static const u8 kinds[] = {PSYS_KIND_LATE, PSYS_KIND};
    object_sendToKinds(kinds, 2, data, code);
}

// Parameter-block particle systems around a character: their parameter
// blocks are game data the port does not hold.
void psys_characterPuffs(Character* ch, s32 ownerTag) {
    (void)ch, (void)ownerTag;
    port_left_out("psys_characterPuffs");
}
