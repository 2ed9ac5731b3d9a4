// The joint puff streams and the snort. See puffstream.h.
#include "game/Effects/PuffStream/puffstream.h"

#include <cmath>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/TrailBand/trailband.h"
#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/charfx.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/charfx.h"
#include "game/particles/charfire.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "game/particles/lighting.h"
#include "port.h"
#include "port_calltrace.h"
#include "port_ram.h"

// rise, rate, grey, capacity, joint, offset, life, fade delay, fade rate,
// start size, growth, drag, follow, frame step base and range, the ramps.
const PuffPreset PuffPresetTable[PUFF_PRESETS] = {
    {0.6f, 0.37f, 255, {}, 11, 22, {}, {0, 45, 0}, 255, 6, 18, {}, 4.0f, 0.4f, 0.3f, 1.0f, 0, 7, 2, 127, 2, 127},
    {0.6f, 0.37f, 255, {}, 11, 6, {}, {35, 27, 59}, 100, 6, 4, {}, 7.0f, 0.6f, 0.3f, 0.4f, 0, 32, 2, 127, 2, 127},
    {0.15f, 0.38f, 255, {}, 10, 15, {}, {-21, -12, 32}, 150, 16, 6, {}, 2.8f, 0.1f, 0.3f, 1.0f, 0, 5, 2, 127, 2, 127},
    {0.15f, 0.38f, 127, {}, 15, 4, {}, {-5.3f, -93, 39}, 150, 45, 7, {}, 6.2f, 0.17f, 0.3f, 0.5f, 0, 7, 2, 127, 2, 127},
    {0.15f, 0.38f, 127, {}, 15, 9, {}, {5.3f, -93, 39}, 150, 45, 7, {}, 6.2f, 0.17f, 0.3f, 0.5f, 0, 7, 2, 127, 2, 127},
};

// Set after the first bad preset, so that repeated calls log one line.
GAME_BSS2 static u8 puff_presetReported;

// Unpacks a preset row into local data, creates the system and copies the data into its extra
// block last. Returns null for a null character, a bad preset or a failed creation. It makes no
// effect link; a caller that needs one attaches it, as puffstream_waitUpdate does.
ParticleSystem* psys_createSet3(Character* ch, s32 preset, s32 life, s32 timed, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    // The cast turns a negative preset into a huge number, so one compare guards both ends of the
    // table.
    if ((u32)preset >= PUFF_PRESETS) {
        if (!puff_presetReported) port_log("puff stream preset %d is past the %d presets: no stream\n", (int)preset, PUFF_PRESETS);
        puff_presetReported = 1;
        return nullptr;
    }
    const PuffPreset* p = &PuffPresetTable[preset];
    PuffStreamData d;
    memset(&d, 0, sizeof d);
    d.character = ch;
    d.characterId = ch->id;
    d.joint = p->joint;
    d.streamFlags = PUFF_TAIL_RAMP;
    d.offset = p->offset;
    d.rise = p->rise;
    d.rate = p->rate;
    d.drag = p->drag;
    d.growth = p->growth;
    d.startSize = p->startSize;
    d.follow = p->follow;
    d.grey = p->grey;
    d.startLife = p->startLife;
    d.fadeDelay = p->fadeDelay;
    d.fadeRate = p->fadeRate;
    d.frameStepBase = p->frameStepBase;
    d.frameStepRange = p->frameStepRange;
    d.presetIndex = (u8)preset;
    // Starting from the present position keeps the first puffstream_behave from taking the whole
    // distance from zero as a move.
    d.lastCharacterPosition = {ch->posX, ch->posY, ch->posZ};
    d.tailRampCount = p->tailRampCount, d.tailRampStep = p->tailRampStep;
    d.headRampCount = p->headRampCount, d.headRampStep = p->headRampStep;

    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.timer = (s16)life;
    t.flags = (u16)(PUFF_EMITTING | (timed ? PSYS_TIMED : 0));
    t.psClass = PUFF_CLASS;
    t.extraIndex = -1;
    t.capacity = (u8)p->capacity;
    // Without joint matrices PUFF_POINT_FOUND stays clear, and puffstream_behave finds the point
    // once they exist.
    if (ch->joints != nullptr) {
        mtx_localToWorld(&p->offset, &t.origin, (const FloatMatrix*)ch->joints + p->joint);
        d.lastEmission = t.origin;
        t.flags |= PUFF_POINT_FOUND;
    }
    ParticleSystem* s = psys_create(&t, PUFF_DATA_SIZE, PUFF_SIZE, PUFF_HANDLER_SET, PUFF_HANDLER_SET, PUFF_HANDLER_SET,
                                    0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    memcpy(s->extra, &d, sizeof d);
    return s;
}

// ---- The stream's rows ----

namespace {

// Whether the character's effect links refer to the effect.
bool puff_linkedTo(const Character* ch, void* effect) {
    CharacterEffectLink** links = charfx_listOf(ch);
    CharacterEffectLink* link = nullptr;
    return links != nullptr && charfx_findEffect(*links, effect, &link) != 0;
}

enum : s32 {
    TEXTURE_ROW = 31,
    LOAD_MODE = 3,
    COMBINE_PRESET = 6,
    T_OUTER = 0x7C0,
    // One full round of the frame byte in texture units: 256 frames at 64 each are 0x4000.
    FRAME_WRAP_DROP = 0x4000,
    SNORT_ANIMATION = 124,
    SNORT_WAIT_TICKS = 200,
    SNORT_LIFE = 300,
    SNORT_DURATION = 300,
    SNORT_PRESET_A = 3,
    SNORT_PRESET_B = 4,
    TASK_TIMER = 300,
    PAIRS_MAX = 64,  // the band's pairs at most (the block holds capacity + 5)
};

constexpr u32 GEOMETRY_SET = 0x1;
constexpr u32 GEOMETRY_CLEAR = 0x160600;
constexpr u32 OTHER_HIGH = 0x82CA0;
constexpr u32 OTHER_LOW = 0x5049D8;


// The data of a message about a record holds the pointer in its first four bytes and the id in the
// byte after them.
u8 aboutId(const void* data) {
    u8 id;
    memcpy(&id, (const u8*)data + 4, 1);
    return id;
}

// The joint point blended into `from` by `factor`; false without joint
// matrices.
bool jointPoint(const PuffStreamData* d, const Vec3f& from, float factor, Vec3f* out) {
    // A factor of 0.25 takes a point at 0 with the joint at 8 to 2; a factor of 1 lands on the
    // joint.
    const Character* ch = d->character;
    if (ch->joints == nullptr) return false;
    Vec3f j;
    mtx_localToWorld(&d->offset, &j, (const FloatMatrix*)ch->joints + d->joint);
    *out = {from.x + (j.x - from.x) * factor, from.y + (j.y - from.y) * factor, from.z + (j.z - from.z) * factor};
    return true;
}

// Unlike math_randomRange, a negative range still draws but gives 0.
u32 randomUpTo(s32 range) {
    // The upper end is included: a range of 7 gives 0 to 7, and a range of 0 gives 0.
    u32 r = port_traced_random_next();
    return range >= 0 ? r % (u32)(range + 1) : 0;
}

// Takes over when the joint matrices vanish in mid-stream. The old stream stops and its puffs fade
// out, while a task keeps the remaining timer, the timed flag, the preset and the character, from
// which puffstream_waitUpdate makes a new stream. If the task cannot be created, no new stream
// follows.
void puffWait(ParticleSystem* s) {
    PuffStreamData* d = puffstream_data(s);
    puffstream_stop(s);
    TimedTask* task = task_createSimple(s->t.timer, -1, PUFF_WAIT_UPDATE, s->t.flags & PSYS_TIMED, PUFF_WAIT_TASK_KIND,
                                        sizeof(PuffTaskData), OBJECT_NO_OWNER, 0);
    if (task == nullptr) return;
    PuffTaskData* w = (PuffTaskData*)task->data;
    w->character = d->character;
    w->characterId = d->characterId;
    w->value = d->presetIndex;
    // The link is passed on to the task only if the stream had one, and later from the task to the
    // new stream in the same way.
    if (puff_linkedTo(d->character, s)) charfx_attach(task, d->character, PUFF_LINK_WAITING);
}

// Leaves the ending to the task system instead of freeing the task here, since callers are still
// inside its update or message handler. The countdown flag is set too, because a task may have
// been made without it.
void taskEnd(TimedTask* task) {
    task->timer = -1;
    task->flags |= TASK_FLAG_COUNTDOWN;
}

}  // namespace

// Ends emission but keeps the puffs: puffstream_move goes on fading them and reports the end when
// one is left. The head ramp softens the end that is no longer joined to the joint. Stopping twice
// changes nothing more.
void puffstream_stop(ParticleSystem* s) {
    s->behaviour = 0;
    s->t.flags &= (u16)~PUFF_EMITTING;
    puffstream_data(s)->streamFlags |= PUFF_STOPPED | PUFF_HEAD_RAMP;
}

void puffstream_stopPreset(s32 preset) {
    // The preset sits in the first byte, where puffstream_onMessage reads it; the rest is zero.
    u32 data[2] = {0, 0};
    u8 b = (u8)preset;
    memcpy(data, &b, 1);
    psys_sendMessage(data, PUFF_MSG_STOP_PRESET);
}

// Moves the origin after the joint, emits the puffs that are due and then shifts the live puffs
// with the character. Returns 0 once the character is gone, otherwise 1.
s32 puffstream_behave(ParticleSystem* s, s32) {
    PuffStreamData* d = puffstream_data(s);
    Character* ch = d->character;
    if (character_isGone(ch, d->characterId)) return 0;
    const Vec3f before = s->t.origin;
    if (!(s->t.flags & PUFF_POINT_FOUND)) {
        Vec3f p;
        // The first point is taken in full, not blended, and also becomes the last emission, so no
        // puffs are strewn between the unset origin and the joint.
        if (!jointPoint(d, s->t.origin, 1.0f, &p)) return 1;
        s->t.origin = p;
        d->lastEmission = p;
        s->t.flags |= PUFF_POINT_FOUND;
    } else {
        Vec3f p;
        if (!jointPoint(d, s->t.origin, d->follow, &p)) {
            puffWait(s);
            return 1;
        }
        s->t.origin = p;
    }
    const float dt = game_frameTime;
    d->accumulator += dt * d->rate;
    if (d->accumulator > 1.0f) {
        // Puffs due in one frame are spread over the path and the time since the last emission.
        // With 2.5 due and an age of 5, the age step is 2: puffs are made at ages 5 and 3, and 0.5
        // of a puff and an age of 1 carry over. The last emission then stands at 80 percent of the
        // path.
        const float n = d->accumulator;
        const Vec3f& at = s->t.origin;
        float age = dt + d->ageCarry;
        const float ageStep = age / n;
        const Vec3f step = {(at.x - d->lastEmission.x) / n, (at.y - d->lastEmission.y) / n,
                            (at.z - d->lastEmission.z) / n};
        // A frame time of zero would divide by zero, so the speed is then taken as none.
        const float vx = dt != 0.0f ? (at.x - before.x) / dt : 0.0f;
        const float vz = dt != 0.0f ? (at.z - before.z) / dt : 0.0f;
        Vec3f e = d->lastEmission;
        while (d->accumulator > 1.0f) {
            Puff* p = puffstream_puff(s, s->headSlot);
            memset(p, 0, sizeof *p);
            p->position = e;
            p->velocity = {vx, 0.0f, vz};
            // A puff is made as if it had already lived for its age: it has grown, gained upward
            // speed and moved on, so puffs of one frame do not sit in a clump.
            p->size = d->startSize + age * d->growth;
            p->frame = d->frameCounter;
            // The counter is a byte and wraps past 255; puffstream_draw detects this by comparing
            // neighbours.
            d->frameCounter = (u8)(d->frameCounter + d->frameStepBase + (s32)randomUpTo(d->frameStepRange));
            p->life = d->startLife;
            p->fadeDelay = d->fadeDelay;
            p->alpha = 255;
            p->velocity.y = age * d->rise;
            p->position.x += p->velocity.x * age;
            p->position.y += p->velocity.y * age;
            p->position.z += p->velocity.z * age;
            // The puff is filled in at the head slot first; the push then makes it part of the
            // ring.
            psys_ringPush(s);
            d->accumulator -= 1.0f;
            age -= ageStep;
            e = {e.x + step.x, e.y + step.y, e.z + step.z};
        }
        d->lastEmission = e;
        d->ageCarry = age;
    }
    const Vec3f moved = {ch->posX - d->lastCharacterPosition.x, ch->posY - d->lastCharacterPosition.y,
                         ch->posZ - d->lastCharacterPosition.z};
    // Walks from the newest puff to the oldest. The new puffs are shifted as well, so the whole
    // band keeps its place relative to the character.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        Puff* p = puffstream_puff(s, slot);
        p->position.x += moved.x, p->position.y += moved.y, p->position.z += moved.z;
    }
    d->lastCharacterPosition = {ch->posX, ch->posY, ch->posZ};
    return 1;
}

s32 puffstream_move(ParticleSystem* s, s32) {
    PuffStreamData* d = puffstream_data(s);
    // A band needs two puffs, so a stopped stream with one left has nothing more to show and ends.
    if (s->count <= 1 && (d->streamFlags & PUFF_STOPPED)) return 0;
    const float dt = game_frameTime;
    const s32 ticks = (s32)game_frameTicks;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        Puff* p = puffstream_puff(s, slot);
        // puffstream_draw writes its ramps into alpha, so the full value is restored here before
        // the next drawing.
        p->alpha = 255;
        p->velocity.x *= d->drag;
        p->velocity.z *= d->drag;
        p->velocity.y += dt * d->rise;
        p->position.x += p->velocity.x * dt;
        p->position.y += p->velocity.y * dt;
        p->position.z += p->velocity.z * dt;
        // Life starts to fall after the delay has run out. From 255 at a rate of 18, with one tick
        // a frame, it goes negative on the 15th tick.
        if (p->fadeDelay > 0)
            p->fadeDelay = (s16)(p->fadeDelay - ticks);
        else
            p->life = (s16)(p->life - d->fadeRate * ticks);
        p->size += dt * d->growth;
        // The first spent puff met becomes the tail and the older ones are dropped. It stays with
        // life 0, so the band ends in a transparent edge, and the tail ramp is no longer needed.
        if (p->life < 0) {
            d->streamFlags &= (u8)~PUFF_TAIL_RAMP;
            p->life = 0;
            s->tail = (s8)slot;
            s->count = (s8)(i + 1);
            break;
        }
    }
    s->lightPosition = s->count > 0 ? puffstream_puff(s, s->tail)->position : Vec3f{0.0f, 0.0f, 0.0f};
    return 1;
}

DisplayListCommand* puffstream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const s32 maxPairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * TRAILBAND_PAIR_BYTES, nullptr);
    if (block == nullptr) return gfx;
    PuffStreamData* d = puffstream_data(s);
    // The ramps lower the first puffs from the tail and from the head.
    if (d->streamFlags & PUFF_TAIL_RAMP) {
        // A count of 2 with a step of 127 gives the last two puffs 0 and 127. This must come
        // before the pairs are built, as they copy alpha.
        s32 slot = s->tail;
        for (s32 k = 0; k < d->tailRampCount && k < s->count; k++, slot = math_ringNext(slot, s->t.capacity))
            puffstream_puff(s, slot)->alpha = (u8)(k * d->tailRampStep);
    }
    if (d->streamFlags & PUFF_HEAD_RAMP) {
        // Multiplies where the tail ramp assigns, so a puff of a short band that lies in both
        // ramps is lowered by both.
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 k = 0; k < d->headRampCount && k < s->count; k++, slot = psys_ringPrevious(s, slot)) {
            Puff* p = puffstream_puff(s, slot);
            p->alpha = (u8)(p->alpha * (k * d->headRampStep) / 256);
        }
    }
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(TEXTURE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, TEXTURE_ROW, 6, nullptr, &sync, LOAD_MODE);
    gfx = dl_setEnvColour(gfx, d->grey, d->grey, d->grey, 255, &sync);
    gfx = dl_setCombinePreset(gfx, COMBINE_PRESET, &sync);
    gfx = dl_setGeometryMode(gfx, GEOMETRY_SET, GEOMETRY_CLEAR);
    // The palette mode is added only when the sprite was found, in step with the texture load
    // above.
    gfx = dl_setOtherMode(gfx, OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u), OTHER_LOW, &sync);
    const float c = object_viewCosine[view], sn = object_viewSine[view];
    TrailBandPair pairs[PAIRS_MAX];
    s32 n = 0;
    // Turns a point into the two edges of the band. The offset lies in the horizontal plane and
    // follows the view's angle, so it is built anew for each view; the puff's frame gives the
    // position along the texture.
    auto add = [&](const Vec3f& at, const Puff* p, bool wraps) {
        TrailBandPair& q = pairs[n++];
        memset(&q, 0, sizeof q);
        const float wx = p->size * c, wz = -p->size * sn;
        trailband_vertex(&q.v[0], at.x + wx, at.y, at.z + wz, p->frame * 64, T_OUTER);
        trailband_vertex(&q.v[1], at.x - wx, at.y, at.z - wz, p->frame * 64, 0);
        for (s32 k = 0; k < 2; k++) {
            q.v[k].r = q.v[k].g = q.v[k].b = 255;
            // Ramp and life are combined here: a full 255 by 255 gives 254, and a spent puff gives
            // 0.
            q.v[k].a = (u8)(p->alpha * p->life / 256);
        }
        q.wraps = wraps;
    };
    s32 slot = psys_ringPrevious(s, s->headSlot);
    const Puff* newer = nullptr;
    // While emitting, an extra pair at the origin joins the band to the joint. It borrows size,
    // frame and life from the newest puff.
    if (s->t.flags & PUFF_EMITTING) {
        newer = puffstream_puff(s, slot);
        add(s->t.origin, newer, false);
    }
    // The count is held to both the frame block and the local array, whichever is smaller.
    for (s32 i = 0; i < s->count && n < maxPairs && n < PAIRS_MAX; i++, slot = psys_ringPrevious(s, slot)) {
        const Puff* p = puffstream_puff(s, slot);
        // Frames rise from older to newer, so a smaller newer frame, such as 3 after 250, means
        // the byte wrapped between the two.
        add(p->position, p, newer != nullptr && newer->frame < p->frame);
        newer = p;
    }
    return trailband_drawPairs(gfx, block, maxPairs, pairs, n, TRAILBAND_WRAP_S, FRAME_WRAP_DROP, false);
}

void puffstream_onMessage(ParticleSystem* s, void* data, s32 code) {
    PuffStreamData* d = puffstream_data(s);
    switch (code) {
        case OBJECT_MSG_RECORD_GONE:
        case PUFF_MSG_STOP_CHARACTER: {
            void* record;
            memcpy(&record, data, sizeof record);
            // Either the pointer or the id is enough for a match. The stream is stopped, not
            // killed, and can fade out because puffstream_move and puffstream_draw do not read the
            // character.
            if (record == d->character || aboutId(data) == d->characterId) puffstream_stop(s);
            break;
        }
        case PUFF_MSG_STOP_PRESET:
            if (*(const u8*)data == d->presetIndex) puffstream_stop(s);
            break;
        case OBJECT_MSG_SWAP_REFERENCES: {
            // The swap works on a void pointer, so the typed field goes through a local and is
            // written back.
            void* ref = d->character;
            object_swapReference(&ref, &d->characterId, (const ObjectSwapData*)data);
            d->character = (Character*)ref;
            break;
        }
        default: break;
    }
}

void puffstream_kill(ParticleSystem* s) {
    // The links go first, while the stream's data with the character pointer can still be read.
    charfx_removeForEffect(s, puffstream_data(s)->character);
    psys_killDefault(s);
}

void puffstream_delete(ParticleSystem* s) {
    charfx_removeForEffect(s, puffstream_data(s)->character);
    psys_deleteDefault(s);
}

// ---- The waiting task ----

void puffstream_waitUpdate(TimedTask* task) {
    PuffTaskData* w = (PuffTaskData*)task->data;
    Character* ch = w->character;
    if (!character_isGone(ch, w->characterId)) {
        // No joint matrices yet: the task stays and tries again at its next update.
        if (ch->joints == nullptr) return;
        // The remaining timer and the countdown flag pass to the new stream. They must be read
        // before taskEnd overwrites both.
        ParticleSystem* s = psys_createSet3(ch, w->value, task->timer, task->flags & TASK_FLAG_COUNTDOWN,
                                            task->ownerTag, task->list);
        if (s != nullptr && puff_linkedTo(ch, task)) charfx_attach(s, ch, PUFF_LINK_STREAM);
    }
    taskEnd(task);
}

// Shared by the waiting task and the snort watcher, which keep the same data. The callback differs
// because the watcher must also clear snort_watcher when its character goes.
static void puffTaskAbout(TimedTask* task, void* data, s32 code, void (*onGone)(TimedTask*)) {
    PuffTaskData* w = (PuffTaskData*)task->data;
    if (code == OBJECT_MSG_RECORD_GONE) {
        void* record;
        memcpy(&record, data, sizeof record);
        if (record == w->character || aboutId(data) == w->characterId) onGone(task);
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        void* ref = w->character;
        object_swapReference(&ref, &w->characterId, (const ObjectSwapData*)data);
        w->character = (Character*)ref;
    }
}

void puffstream_waitOnMessage(TimedTask* task, void* data, s32 code) { puffTaskAbout(task, data, code, taskEnd); }

void puffstream_waitKill(TimedTask* task) {
    // The task may hold a link taken over from the stream, so it is removed before the task is
    // given up.
    charfx_removeForEffect(task, ((PuffTaskData*)task->data)->character);
    task_kill(task);
}

void puffstream_waitDelete(TimedTask* task) {
    charfx_removeForEffect(task, ((PuffTaskData*)task->data)->character);
    task_free(task);
}

// ---- The snort ----

GAME_BSS2 TimedTask* snort_watcher;

// Stops the streams of both snort presets, whichever character they belong to, then sends the code
// on which snort_stopOnMessage ends its task.
void snort_stop() {
    puffstream_stopPreset(SNORT_PRESET_A);
    puffstream_stopPreset(SNORT_PRESET_B);
    u32 none[2] = {0, 0};
    psys_sendMessage(none, PUFF_MSG_SNORT_STOP);
}

void snort_watch(Character* ch) {
    snort_stop();
    // One watcher runs at a time. A second call still stops the present snort, but the running
    // watcher keeps its character and its tick count.
    if (snort_watcher != nullptr) return;
    TimedTask* task = task_createSimple(TASK_TIMER, -1, SNORT_WATCH_UPDATE, 0, SNORT_WATCH_TASK_KIND,
                                        sizeof(PuffTaskData), OBJECT_NO_OWNER, 0);
    if (task == nullptr) return;
    PuffTaskData* w = (PuffTaskData*)task->data;
    w->character = ch;
    w->characterId = ch->id;
    w->value = 0;
    snort_watcher = task;
}

void snort_start(Character* ch, s32 duration, s32 ownerTag, s32 list) {
    // Must come before the new streams are made, since it stops by preset and would stop them too.
    snort_stop();
    psys_createSet3(ch, SNORT_PRESET_A, SNORT_LIFE, 0, ownerTag, list);
    psys_createSet3(ch, SNORT_PRESET_B, SNORT_LIFE, 0, ownerTag, list);
    // The two streams are made untimed, so this countdown is what limits them: on expiry
    // snort_stopExpire stops both presets.
    task_createSimple(duration, SNORT_STOP_EXPIRY, -1, TASK_FLAG_COUNTDOWN, SNORT_STOP_TASK_KIND, 0, ownerTag, list);
}

static void snort_endWatch(TimedTask* task) {
    taskEnd(task);
    // The global must not outlive the task, or snort_watch would refuse to start another. The kill
    // and delete handlers clear it for the same reason.
    if (snort_watcher == task) snort_watcher = nullptr;
}

void snort_watchUpdate(TimedTask* task) {
    PuffTaskData* w = (PuffTaskData*)task->data;
    Character* ch = w->character;
    if (!character_isGone(ch, w->characterId)) {
        // Ticks are counted while the animation plays. When it is over, the snort starts if more
        // than 200 have passed: 201 starts it, 200 does not. The watch ends in both cases, and
        // also when the character is gone.
        w->value += (s32)game_frameTicks;
        if (ch->animId == SNORT_ANIMATION) return;
        if (w->value > SNORT_WAIT_TICKS) snort_start(ch, SNORT_DURATION, task->ownerTag, task->list);
    }
    snort_endWatch(task);
}

void snort_watchOnMessage(TimedTask* task, void* data, s32 code) { puffTaskAbout(task, data, code, snort_endWatch); }

void snort_watchKill(TimedTask* task) {
    if (snort_watcher == task) snort_watcher = nullptr;
    task_kill(task);
}

void snort_watchDelete(TimedTask* task) {
    if (snort_watcher == task) snort_watcher = nullptr;
    task_free(task);
}

void snort_stopExpire(TimedTask*) {
    puffstream_stopPreset(SNORT_PRESET_A);
    puffstream_stopPreset(SNORT_PRESET_B);
}

void snort_stopOnMessage(TimedTask* task, void*, s32 code) {
    // The task is created without data and holds no character to compare, so the code alone
    // decides.
    if (code == OBJECT_MSG_RECORD_GONE || code == PUFF_MSG_SNORT_STOP) taskEnd(task);
}
