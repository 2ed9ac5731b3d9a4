// Ground tracks behind characters. See groundtrack.h.
#include "game/Effects/GroundTrack/groundtrack.h"

#include <cmath>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/TrailBand/trailband.h"
#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/core/dl_cache.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "port_ram.h"

namespace {

// Lays and draws the band a character leaves on the ground. A timed task made by charspawn_runHook
// samples a point on its character at each update, and the step from the last sample decides
// whether a track is started, kept or let go. The track is a particle system that reads the task's
// latest sample and motion, pushes them as a ring point, trims and shapes the ring, then draws it
// as pairs of vertices. Task and track point at each other, so whichever ends first must clear the
// other's pointer. The task has to be updated before the track adds its point, or the point
// carries the previous sample.
enum : s32 {
    TASK_TIMER = 300,
    TRACK_TIMER = 300,
    BIG_KIND = 37,
    TEXTURE_ROW = 188,
    LOAD_MODE = 3,
    COMBINE_PRESET = 76,
    RENDER_PRESET = 1,
    PHASE_WRAP_DROP = 0x2000,
    S_OUTER = 0x7FF,
};

constexpr u16 TRACK_FLAGS = 0x36;  // laying, placed, run the extra handler, draw word valid (0)
constexpr u32 GEOMETRY_SET = 0x220005;
constexpr u32 GEOMETRY_CLEAR = 0x1D0600;
constexpr u32 OTHER_HIGH = 0x82CA0;
constexpr float MAX_STEP = 300.0f;
// Added to the floor height in pointUnder, but a height in the joint's own frame for the two side
// points.
constexpr float POINT_LIFT = 8.0f;
constexpr float LAID_HALF_WIDTH = 100.0f;
// A step of MAX_STEP adds 300 * 21.85 = 6555, less than PHASE_RANGE, so one laid segment can wrap
// the phase once at most.
constexpr float PHASE_PER_UNIT = 21.85f;
// Must stay equal to PHASE_WRAP_DROP (0x2000 = 8192). The range also keeps every phase inside the
// s16 that groundtrack_draw casts it to.
constexpr float PHASE_RANGE = 8192.0f;
constexpr float SMOOTH_MIN = 0.0001f;

// The point routines: the ground under the character, or a point to either
// side in the frame of its first joint matrix.
s32 pointUnder(Character* ch, Vec3f* out) {
    *out = {ch->posX, ch->floorY + POINT_LIFT, ch->posZ};
    return 1;
}
s32 pointAtJoint(Character* ch, Vec3f* out, float x) {
    // Without joint matrices the output is left unwritten, so callers must test the result and
    // supply a point themselves.
    if (ch->joints == nullptr) return 0;
    Vec3f local = {x, POINT_LIFT, -20.0f};
    mtx_localToWorld(&local, out, ch->joints);
    return 1;
}
s32 pointLeft(Character* ch, Vec3f* out) { return pointAtJoint(ch, out, 100.0f); }
s32 pointRight(Character* ch, Vec3f* out) { return pointAtJoint(ch, out, -100.0f); }

typedef s32 (*TrackPointFn)(Character* ch, Vec3f* out);
// The row is the hook number stored in the task. A count raised without a new row here would leave
// a null entry that passes the bounds checks.
const TrackPointFn TrackPointTable[GROUNDTRACK_HOOKS] = {pointUnder, pointLeft, pointRight};

GroundTrackTaskData* taskData(TimedTask* task) { return (GroundTrackTaskData*)task->data; }

// The record can be reused while the task still points at it; comparing the id remembered at
// creation tells the new occupant from the old one.
bool characterGone(const Character* ch, u8 id) { return ch->classId == 0 || ch->id != id; }

// Surfaces that take no track.
bool trackless(const Character* ch) {
    switch (collision_surfaceKind(ch->groundSurface)) {
        case 5: case 6: case 9: case 13: case 14: return true;
        default: return false;
    }
}

// Detaches the track and leaves it to fade by itself. It does nothing without a track, so the
// update can call it on every frame in which the character stands still.
void stopTrack(GroundTrackTaskData* d) {
    ParticleSystem* s = d->track;
    if (s == nullptr) return;
    s->behaviour = 0;
    s->t.flags = (u16)((s->t.flags & ~GROUNDTRACK_LAYING) | GROUNDTRACK_FADING | GROUNDTRACK_FADING_TIMED);
    s->t.timer = GROUNDTRACK_FADE_TICKS;
    // Both links are cut here: the fading track no longer reads a task that may end before it, and
    // the task is free to create another track.
    groundtrack_data(s)->task = nullptr;
    d->track = nullptr;
}

void createTrack(TimedTask* task) {
    GroundTrackTaskData* d = taskData(task);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = d->current;
    t.timer = TRACK_TIMER;
    t.flags = TRACK_FLAGS;
    t.psClass = GROUNDTRACK_CLASS;
    t.extraIndex = GROUNDTRACK_EXTRA;
    t.capacity = GROUNDTRACK_CAPACITY;
    ParticleSystem* s = psys_create(&t, sizeof(GroundTrackData), sizeof(GroundTrackPoint), 0, GROUNDTRACK_BEHAVIOUR,
                                    GROUNDTRACK_DRAW, 0, 0, nullptr, task->ownerTag, task->list);
    // d->track stays null on failure, so the next update with valid movement simply tries again.
    if (s == nullptr) return;
    GroundTrackData* g = groundtrack_data(s);
    memset(g, 0, sizeof *g);
    g->task = task;
    g->phase = 0.0f;
    g->alpha = 255;
    const Character* ch = d->character;
    if (ch->kind == BIG_KIND) {
        g->maxLength = 800.0f, g->baseWidth = 36.0f, g->widthGrowth = 50.0f, g->alphaScale = 200.0f;
    } else {
        // Tracks are cut shorter when more than one player is in the game.
        g->maxLength = playerCountMinusOne >= 1 ? 260.0f : 500.0f;
        g->baseWidth = 40.0f, g->widthGrowth = 40.0f, g->alphaScale = 180.0f;
    }
    g->size = ch->scaleX;
    d->track = s;
}

GAME_BSS2 u8 hookReported;

}  // namespace

TimedTask* charspawn_runHook(Character* ch, s32 hookNumber, s32 ownerTag, s32 list) {
    // The unsigned cast also turns a negative hook number into a large one, so a single comparison
    // rejects both ends.
    if ((u32)hookNumber >= GROUNDTRACK_HOOKS) {
        if (!hookReported) port_log("ground track point routine %d is past the %d routines: no track\n",
                                    (int)hookNumber, GROUNDTRACK_HOOKS);
        hookReported = 1;
        return nullptr;
    }
    Vec3f at;
    // Falling back to the origin is harmless to the band: a first real point more than 300 units
    // away counts as a jump and lays nothing.
    if (!TrackPointTable[hookNumber](ch, &at)) at = {0.0f, 0.0f, 0.0f};
    TimedTask* task = task_create(TASK_TIMER, -1, GROUNDTRACK_TASK_UPDATE, -1, 0, GROUNDTRACK_TASK_KIND,
                                  sizeof(GroundTrackTaskData), ownerTag, list);
    if (task == nullptr) return nullptr;
    GroundTrackTaskData* d = taskData(task);
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    d->track = nullptr;
    d->previous = d->current = at;
    d->step = 0.0f;
    d->hook = (u8)hookNumber;
    return task;
}

void charspawn_updateTrack(TimedTask* task) {
    GroundTrackTaskData* d = taskData(task);
    Character* ch = d->character;
    if (ch == nullptr || characterGone(ch, d->characterId)) {
        task->timer = -1;
        return;
    }
    // The sample moves on even in frames that lay no track. After a jump the next step is
    // therefore measured from the landing point, and laying can resume one frame later.
    d->previous = d->current;
    s32 found = d->hook < GROUNDTRACK_HOOKS ? TrackPointTable[d->hook](ch, &d->current) : 0;
    // Repeating the old point gives a zero motion instead of a stale or half-written one.
    if (!found) d->current = d->previous;
    d->motion = {d->current.x - d->previous.x, d->current.y - d->previous.y, d->current.z - d->previous.z};
    d->step = sqrtf(d->motion.x * d->motion.x + d->motion.y * d->motion.y + d->motion.z * d->motion.z);
    // Writing the test as !(step > 0) stops the track for a NaN step as well as for a zero one.
    bool stop = d->step > MAX_STEP || !(d->step > 0.0f) || ch->heightAboveGround != 0.0f || !found ||
                ch->liquidState != 0 || trackless(ch);
    if (stop)
        stopTrack(d);
    else if (d->track == nullptr)
        createTrack(task);
}

void charspawn_killTask(TimedTask* task) {
    // The track must be detached before the task goes, because its data holds a pointer to this
    // task.
    stopTrack(taskData(task));
    task_kill(task);
}

void charspawn_deleteTask(TimedTask* task) {
    stopTrack(taskData(task));
    task_free(task);
}

void charspawn_onMessage(TimedTask* task, void* data, s32 message) {
    GroundTrackTaskData* d = taskData(task);
    // The handler wants a void pointer it can change, so the reference passes through a local and
    // is written back. A null result is accepted by charspawn_updateTrack, which then ends the
    // task.
    void* ref = d->character;
    task_handleRefMessage(data, message, &ref, &d->characterId, task);
    d->character = (Character*)ref;
}

s32 groundtrack_addPoint(ParticleSystem* s, s32) {
    // A frame without elapsed ticks adds no point, which would otherwise repeat the last sample
    // and use up a ring slot.
    if (game_frameTicks == 0) return 1;
    GroundTrackData* g = groundtrack_data(s);
    if (g->task == nullptr) return 1;
    const GroundTrackTaskData* d = taskData(g->task);
    s->t.origin = d->current;
    s->t.flags |= GROUNDTRACK_PLACED;
    // headSlot is the free slot to fill. psys_ringPush moves it on afterwards, which is why the
    // newest point is later found at psys_ringPrevious(headSlot).
    GroundTrackPoint* p = groundtrack_point(s, s->headSlot);
    memset(p, 0, sizeof *p);
    p->position = d->current;
    p->step = d->step;
    p->alpha = 255;
    p->halfWidth = LAID_HALF_WIDTH;
    p->phase = g->phase;
    // The side vector is the motion in x and z turned a quarter and scaled to length 1. Motion (3,
    // 0, 4) has flat length 5 and gives the side (-0.8, 0.6). A purely vertical step has no side,
    // so the band pinches to a line there.
    float flat = sqrtf(d->motion.x * d->motion.x + d->motion.z * d->motion.z);
    if (flat != 0.0f) {
        p->inverseFlatStep = 1.0f / flat;
        p->sideX = -d->motion.z * p->inverseFlatStep;
        p->sideZ = d->motion.x * p->inverseFlatStep;
    } else {
        p->inverseFlatStep = 1.0f;
        p->sideX = p->sideZ = 0.0f;
    }
    // The point keeps the phase from before its own step. From 8100, a step of 10 adds 218.5 and
    // the next point starts at 126.5 after the wrap.
    g->phase = math_wrapToRange(g->phase + d->step * PHASE_PER_UNIT, PHASE_RANGE, 0.0f);
    psys_ringPush(s);
    if (s->count >= 3) {
        // The point before the newest turns its side halfway between its
        // two segments, so that the band bends smoothly.
        s32 newestSlot = psys_ringPrevious(s, s->headSlot);
        s32 midSlot = psys_ringPrevious(s, newestSlot);
        GroundTrackPoint* n = groundtrack_point(s, newestSlot);
        GroundTrackPoint* m = groundtrack_point(s, midSlot);
        const GroundTrackPoint* o = groundtrack_point(s, psys_ringPrevious(s, midSlot));
        if (n->step != 0.0f && m->step != 0.0f) {
            // This adds the unit directions of the segments older to middle and middle to newest.
            // For (1, 0) followed by (0, 1) the sum is (1, 1), and the side becomes (-0.707,
            // 0.707).
            float ux = (n->position.x - m->position.x) * n->inverseFlatStep -
                       (o->position.x - m->position.x) * m->inverseFlatStep;
            float uz = (n->position.z - m->position.z) * n->inverseFlatStep -
                       (o->position.z - m->position.z) * m->inverseFlatStep;
            float l2 = ux * ux + uz * uz;
            // When the path doubles back the two directions cancel; the side is then zeroed rather
            // than divided by a length near zero.
            if (l2 > SMOOTH_MIN) {
                float k = 1.0f / sqrtf(l2);
                m->sideX = -uz * k, m->sideZ = ux * k;
            } else {
                m->sideX = m->sideZ = 0.0f;
            }
        }
    }
    return 1;
}

s32 groundtrack_shape(ParticleSystem* s, s32) {
    GroundTrackData* g = groundtrack_data(s);
    // The scale follows the character while the task is attached; a detached track keeps the last
    // size it had.
    if (g->task != nullptr) g->size = taskData(g->task)->character->scaleX;
    if (s->count >= 2) {
        // Each point's step is the segment to its older neighbour: the sum
        // over the points that have one is the track's length.
        float sum = 0.0f;
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i + 1 < s->count; i++) {
            GroundTrackPoint* p = groundtrack_point(s, slot);
            s32 olderSlot = psys_ringPrevious(s, slot);
            sum += p->step;
            if (sum > g->maxLength && p->step > 0.0f) {
                GroundTrackPoint* o = groundtrack_point(s, olderSlot);
                // The fraction of this segment that lies past the limit. With a limit of 500, a
                // sum of 520 and a step of 40 it is 0.5: the older point moves halfway in and the
                // step becomes 20, so the length is exactly 500.
                float f = (sum - g->maxLength) / p->step;
                o->position.x += (p->position.x - o->position.x) * f;
                o->position.y += (p->position.y - o->position.y) * f;
                o->position.z += (p->position.z - o->position.z) * f;
                p->step -= p->step * f;
                s->tail = (s8)olderSlot;
                // Points 0 to i are kept along with the older one just moved, which becomes the
                // new tail.
                s->count = (s8)(i + 2);
                break;
            }
            slot = olderSlot;
        }
    }
    if (s->count >= 2) {
        float total = 0.0f;
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i + 1 < s->count; i++, slot = psys_ringPrevious(s, slot)) total += groundtrack_point(s, slot)->step;
        // r is the length left behind the point, falling from total at the newest to about 0 at
        // the tail. At scale 1 with base 40, growth 40 and alpha scale 180, the half width runs
        // 80, 60, 40 and the alpha 180, 90, 0 at start, middle and end.
        float r = total;
        slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
            GroundTrackPoint* p = groundtrack_point(s, slot);
            if (total > 0.0f) {
                p->halfWidth = g->size * (g->baseWidth + g->widthGrowth * r / total);
                p->alpha = (u8)(u32)math_truncToInt(r * g->alphaScale / total);
            } else {
                p->halfWidth = g->size * g->baseWidth;
                p->alpha = 0;
            }
            r -= p->step;
        }
    }
    // The fade alpha is six times the remaining ticks, 240 at 40 ticks. A fade longer than 42
    // ticks would overflow the byte: 43 * 6 = 258 becomes 2.
    if ((s->t.flags & (GROUNDTRACK_FADING | GROUNDTRACK_FADING_TIMED)) == (GROUNDTRACK_FADING | GROUNDTRACK_FADING_TIMED))
        g->alpha = (u8)(s->t.timer * 6);
    return 1;
}

DisplayListCommand* groundtrack_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const s32 maxPairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * TRAILBAND_PAIR_BYTES, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(TEXTURE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, TEXTURE_ROW, 6, nullptr, &sync, LOAD_MODE);
    gfx = dl_setGeometryMode(gfx, GEOMETRY_SET, GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, COMBINE_PRESET, &sync);
    gfx = dl_setOtherMode(gfx, OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u), renderPreset_mode(RENDER_PRESET),
                          &sync);
    const GroundTrackData* g = groundtrack_data(s);
    // One pair for each ring slot; the array and the template's capacity share a constant because
    // the loop below writes s->count entries.
    TrailBandPair pairs[GROUNDTRACK_CAPACITY];
    s32 slot = psys_ringPrevious(s, s->headSlot);
    float newerPhase = 0.0f;
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const GroundTrackPoint* p = groundtrack_point(s, slot);
        TrailBandPair& q = pairs[i];
        memset(&q, 0, sizeof q);
        const float wx = p->sideX * p->halfWidth, wz = p->sideZ * p->halfWidth;
        const s32 t = (s16)math_truncToInt(p->phase);
        trailband_vertex(&q.v[0], p->position.x + wx, p->position.y, p->position.z + wz, S_OUTER, t);
        trailband_vertex(&q.v[1], p->position.x - wx, p->position.y, p->position.z - wz, 0, t);
        // Only alpha is given by the track; the other colour bytes stay 0.
        q.v[0].a = q.v[1].a = (u8)((u32)p->alpha * g->alpha / 256);
        // Going from newest to oldest the phase should fall. An older point with the larger phase,
        // such as 8100 behind 126.5, means the phase wrapped between the two.
        q.wraps = i > 0 && newerPhase < p->phase;
        newerPhase = p->phase;
    }
    return trailband_drawPairs(gfx, block, maxPairs, pairs, s->count, TRAILBAND_WRAP_T, PHASE_WRAP_DROP, true);
}

void groundtrack_kill(ParticleSystem* s) {
    GroundTrackData* g = groundtrack_data(s);
    // The system can end while its task lives on; clearing the pointer keeps the task from
    // stopping a dead track and lets it create a new one.
    if (g->task != nullptr) taskData(g->task)->track = nullptr;
    psys_killDefault(s);
}

void groundtrack_delete(ParticleSystem* s) {
    GroundTrackData* g = groundtrack_data(s);
    if (g->task != nullptr) taskData(g->task)->track = nullptr;
    psys_deleteDefault(s);
}
