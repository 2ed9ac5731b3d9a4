// Tremors and the dust and rocks they shake loose. The tremor task counts
// frame time down to the next tremor; a tremor (also fired at once by the
// effect broadcast) shakes the current player's view, rumbles player 0's
// pad, plays two low sounds and, where the level has tremor zones, starts a
// dust fall and a debris fall. A fall task picks zones by their area and
// starts a burst task at points near the current player; the bursts drop
// dust sprites or small rocks for a few ticks.
#include "game/objects/tremor.h"

#include <cstring>

#include "game/core/math_random.h"
#include "port_calltrace.h"

#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/flow/frame_draw.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement_spawn.h"
#include "game/objects/partmodel.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/player/player_state.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_effects.h"

namespace {

// A NAME and NAME_RANGE pair here is handed to math_randomRange as its base and its spread, so the
// two have to be tuned together.
enum : s32 {
    TREMOR_LIFE = 300,          // the task is not timed; the timer only has to stay positive
    TREMOR_OWNER = 255,
    TREMOR_LIST = 1,
    VIEW_SHAKE_PRESET = 0,
    RUMBLE_TICKS = 20, RUMBLE_TICKS_RANGE = 20,
    RUMBLE_LEVEL = 3, RUMBLE_LEVEL_RANGE = 5,
    RUMBLE_PLAYER_0 = 1,
    SOUND_RUMBLE_A = 1224, SOUND_RUMBLE_A_VOLUME = 32767,
    SOUND_RUMBLE_B = 1229, SOUND_RUMBLE_B_VOLUME = 24000,
    SOUND_PAN_CENTRE = 64,
    SOUND_PITCH_SHIFT = 512,    // cents, up or down at random
    DUST_FALL_TICKS = 30, DUST_FALL_TICKS_RANGE = 40,
    DEBRIS_FALL_TICKS = 5, DEBRIS_FALL_TICKS_RANGE = 25,
    BURST_TICKS = 5, BURST_TICKS_RANGE = 12,
    DUST_SPRITE = 22,
    DUST_LIFE = 40, DUST_LIFE_RANGE = 15,
    DUST_ALPHA = 100, DUST_ALPHA_RANGE = 118,
    DUST_DRAG_HOOK = 26,
    DEBRIS_MODEL = 7,
    DEBRIS_LIFE = 100,
    DEBRIS_MOTION = 8,
    DEBRIS_MATRIX = 2,
    DEBRIS_LIGHT_MODE = 2,
    DEBRIS_LIGHT_SETS = 3,
    DEBRIS_USER_VALUE = 255,
    DEBRIS_EXTRA = 28,          // the ground record's first bytes
};
// Gravity, move, spin, life, lighting, the later draw group.
constexpr u32 DEBRIS_FLAGS = 0x49E8;
constexpr float FIRST_TREMOR = 10.0f;
// In units of frame time. The gap is base plus a random share of the range, so 201 to 538.
constexpr float TREMOR_GAP = 201.0f, TREMOR_GAP_RANGE = 337.0f;
// Fall rates count picks per unit of frame time and per unit of zone area. With a total area of
// 1,000,000 the dust rate lies between 0.12 and 0.44 picks per unit of time.
constexpr float DUST_RATE = 1.2e-7f, DUST_RATE_RANGE = 3.2e-7f;
constexpr float DEBRIS_RATE = 2.0e-7f, DEBRIS_RATE_RANGE = 1.5e-7f;
// Burst rates carry no area: they are plain pieces per unit of frame time, 0.3171 to 1.3636 for
// dust.
constexpr float DUST_BURST_RATE = 0.3171f, DUST_BURST_RATE_RANGE = 1.0465f;
constexpr float DEBRIS_BURST_RATE = 0.1932f, DEBRIS_BURST_RATE_RANGE = 0.3140f;
constexpr float DUST_REACH = 1800.0f, DEBRIS_REACH = 1400.0f;
constexpr float DUST_DRAG = 0.9701f;
constexpr float GROUND_START = 99999.9f;

// An unchecked cast. T has to be the type whose size the task was created with.
template <typename T>
T* dataOf(TimedTask* task) {
    return (T*)task->data;
}

bool nearCurrentPlayer(const Vec3f& p, float reach) {
    // Without player records no point counts as near, so a running fall starts no bursts.
    if (playerRecords == nullptr) return false;
    const float* at = player_getPosition(game_currentView);
    const float dx = p.x - at[0], dy = p.y - at[1], dz = p.z - at[2];
    // Comparing squares spares the square root. A point exactly at the reach still counts as near.
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

// The length is drawn evenly from 0 to the maximum, which crowds the points towards the centre
// instead of filling the ball evenly. The draws are separate statements because the order of
// evaluation inside one argument list is not fixed, and the random sequence would depend on it.
Vec3f randomOffset(const Vec3f& p, float maxLength) {
    const float length = maxLength * math_randomUnit();
    const float yaw = MATH_TWO_PI * math_randomUnit();
    const float pitch = MATH_TWO_PI * math_randomUnit();
    Vec3f d;
    math_directionFromAngles(&d, yaw, pitch, length);
    return {p.x + d.x, p.y + d.y, p.z + d.z};
}

void startFall(s32 timer, s32 update, float rate, float range) {
    TimedTask* t = task_createSimple(timer, -1, update, TASK_FLAG_COUNTDOWN, TREMOR_TASK_KIND, sizeof(TremorFall),
                                     TREMOR_OWNER, TREMOR_LIST);
    if (t == nullptr) return;
    *dataOf<TremorFall>(t) = {rate, range, 0.0f};
}

// Makes either kind of burst. TremorDebrisBurst begins with a TremorBurst, so the shared fields
// are filled through one pointer and only the size and the ground record differ. Owner tag and
// list come from the fall.
void startBurst(TimedTask* fall, const Vec3f& point, s32 update, bool debris) {
    const u32 bytes = debris ? sizeof(TremorDebrisBurst) : sizeof(TremorBurst);
    TimedTask* t = task_createSimple(math_randomRange(BURST_TICKS, BURST_TICKS_RANGE), -1, update, TASK_FLAG_COUNTDOWN,
                                     TREMOR_TASK_KIND, bytes, fall->ownerTag, fall->list);
    if (t == nullptr) return;
    // Clears the accumulator and, for debris, the whole ground record, so it has to run before the
    // height is set below.
    memset(t->data, 0, bytes);
    TremorBurst* b = dataOf<TremorBurst>(t);
    b->point = point;
    b->rateBase = debris ? DEBRIS_BURST_RATE : DUST_BURST_RATE;
    b->rateRange = debris ? DEBRIS_BURST_RATE_RANGE : DUST_BURST_RATE_RANGE;
    if (debris) dataOf<TremorDebrisBurst>(t)->ground.height = GROUND_START;
}

// Both falls: zones picked by area, a burst wherever the point is near the
// current player; a far point still uses up its unit.
void fallUpdate(TimedTask* task, float reach, s32 burstUpdate, bool debris) {
    TremorFall* f = dataOf<TremorFall>(task);
    if (tremorZoneList == nullptr) return;
    // The accumulator carries fractions from frame to frame, so the rate holds at any frame
    // length. For example 0.7 left over plus 1.6 gives 2.3: two zones are picked and 0.3 is kept.
    f->accumulator += (f->rateBase + math_randomUnit() * f->rateRange) * game_frameTime * tremorZoneArea;
    while (f->accumulator > 1.0f) {
        // The random value spans the total area, so a zone's chance follows its size as long as
        // tremorZoneArea is the sum over the list. The result needs no null check, as an empty
        // list has already returned.
        TremorZone* zone = fxtask_pickTremorZone(tremorZoneList, math_randomUnit() * tremorZoneArea);
        Vec3f point;
        placement_randomPoint(zone->placement, &point);
        if (nearCurrentPlayer(point, reach)) startBurst(task, point, burstUpdate, debris);
        f->accumulator -= 1.0f;
    }
}

// The number of pieces a burst makes this frame.
s32 burstPieces(TremorBurst* b) {
    // The rate is drawn afresh at each call. With 0.4 left over and 1.2 added, one piece is due
    // and 0.6 stays for the next frame.
    b->accumulator += (b->rateBase + math_randomUnit() * b->rateRange) * game_frameTime;
    s32 n = 0;
    while (b->accumulator >= 1.0f) {
        b->accumulator -= 1.0f;
        n++;
    }
    return n;
}

void spawnDust(const TimedTask* task, const Vec3f& point) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.position = randomOffset(point, 20.0f);
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x0E03;
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.brightness = 255;
    t.sprite = DUST_SPRITE;
    t.life = (s16)math_randomRange(DUST_LIFE, DUST_LIFE_RANGE);
    t.alpha = (u8)math_randomRange(DUST_ALPHA, DUST_ALPHA_RANGE);
    // One draw sets both sides, so the sprite starts square, 80 to 139 units.
    t.sizeX = t.sizeY = 80.0f + 59.0f * math_randomUnit();
    t.growStart = 1;
    // A multiplier between 0.99979 and 1.03706: nearly all sprites swell, a few shrink very
    // slightly.
    t.growFactor = (99979.0f + 3727.0f * math_randomUnit()) * 0.00001f;
    // Falling at 7.71 to 12.42 units per unit of frame time.
    t.velocity = {0.0f, (471.0f * math_randomUnit() - 1242.0f) * 0.01f, 0.0f};
    t.flags = PARTICLE_AGES | PARTICLE_MOVES | PARTICLE_FADES | PARTICLE_GROWS | PARTICLE_GROW_MULTIPLY;
    // Two independent coin tosses give four orientations of the same sprite.
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.primMode = 3, t.envMode = 3;
    t.behaviourHook = DUST_DRAG_HOOK;
    t.deathHook = t.preDrawHook = -1;
    t.viewMask = 0xFF;
    // The extra data is sized for one float, the drag factor, which is copied in only if the spawn
    // succeeded.
    Particle* p = particle_spawn(&t, 0, sizeof DUST_DRAG, task->ownerTag, task->list);
    if (p != nullptr) memcpy(p->data, &DUST_DRAG, sizeof DUST_DRAG);
}

void spawnDebris(const TimedTask* task, const TremorDebrisBurst* d) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    const Vec3f at = randomOffset(d->burst.point, 50.0f);
    t.position[0] = at.x, t.position[1] = at.y, t.position[2] = at.z;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.flags = DEBRIS_FLAGS;
    t.life = DEBRIS_LIFE;
    t.alpha = 255;
    t.modelId = DEBRIS_MODEL;
    // Between 0.04 and 0.0751, the same for width and height.
    t.width = t.height = (400.0f + 351.0f * math_randomUnit()) * 0.0001f;
    for (s32 i = 0; i < 3; i++) t.rotation[i] = 360.0f * math_randomUnit();
    // Spin of -13.687 to 13.687 about the first and third axes; the middle one keeps the zero from
    // the memset.
    t.spin[0] = (27374.0f * math_randomUnit() - 13687.0f) * 0.001f;
    t.spin[2] = (27374.0f * math_randomUnit() - 13687.0f) * 0.001f;
    // Always negative, from -1.401 to -0.978, so rocks fall at slightly different rates.
    t.gravity = -(1.401f - 0.423f * math_randomUnit());
    t.motionHandler = DEBRIS_MOTION;
    t.matrixHandler = DEBRIS_MATRIX;
    t.drawHook = -1;
    t.lightMode = DEBRIS_LIGHT_MODE;
    t.fadeStart = 1;
    t.fadeRate = 255;
    ModelParticle* p = partmodel_spawn(&t, DEBRIS_LIGHT_SETS, DEBRIS_USER_VALUE, DEBRIS_EXTRA, task->ownerTag,
                                       task->list);
    // Copies the first 28 of the record's 36 bytes, so each rock starts with its own copy of the
    // burst's ground height.
    if (p != nullptr) memcpy(p->extra, &d->ground, DEBRIS_EXTRA);
}

void playRumbleSound(s32 id, s32 volume) {
    // Each call tosses its own coin, so the two sounds of one tremor may shift in opposite
    // directions.
    const s32 cents = (port_traced_random_next() & 1) ? SOUND_PITCH_SHIFT : -SOUND_PITCH_SHIFT;
    sound_play(id, volume, SOUND_PAN_CENTRE, cents, 0);
}

}  // namespace

void fxtask_startTremor() {
    TimedTask* t = task_createSimple(TREMOR_LIFE, -1, TREMOR_UPDATE, 0, TREMOR_TASK_KIND, sizeof(TremorTask),
                                     TREMOR_OWNER, TREMOR_LIST);
    if (t == nullptr) return;
    // Overrides the usual gap, so the first tremor comes soon after the task starts.
    dataOf<TremorTask>(t)->countdown = FIRST_TREMOR;
}

void fxtask_tremorUpdate(TimedTask* task) {
    TremorTask* d = dataOf<TremorTask>(task);
    d->countdown -= game_frameTime;
    // Fires only below zero. The new gap replaces the countdown instead of adding to it, so the
    // overshoot is dropped and one update starts at most one tremor.
    if (d->countdown >= 0.0f) return;
    d->countdown = TREMOR_GAP + TREMOR_GAP_RANGE * math_randomUnit();
    fxtask_tremorStep();
}

void fxtask_tremorStep() {
    // Reaches only model particles that already exist; this tremor's own rocks are spawned later
    // by the burst tasks.
    partmodel_broadcast(nullptr, TREMOR_MESSAGE);
    if (playerRecords != nullptr)
        player_startViewShake(VIEW_SHAKE_PRESET, game_currentView, nullptr, TREMOR_OWNER, TREMOR_LIST);
    RumbleParams r;
    memset(&r, 0, sizeof r);
    r.flags = 1;
    r.timer = (s16)math_randomRange(RUMBLE_TICKS, RUMBLE_TICKS_RANGE);
    r.level = (u8)math_randomRange(RUMBLE_LEVEL, RUMBLE_LEVEL_RANGE);
    r.playerMask = RUMBLE_PLAYER_0;
    r.hook = -1;
    pad_startRumble(&r, 0, TREMOR_OWNER, TREMOR_LIST);
    // Levels without zones still get the shake, rumble and sounds, just nothing falling.
    if (tremorZoneList != nullptr) fxtask_startDustFall();
    if (tremorZoneList != nullptr) fxtask_startDebrisFall();
    playRumbleSound(SOUND_RUMBLE_A, SOUND_RUMBLE_A_VOLUME);
    playRumbleSound(SOUND_RUMBLE_B, SOUND_RUMBLE_B_VOLUME);
}

void fxtask_startDustFall() {
    startFall(math_randomRange(DUST_FALL_TICKS, DUST_FALL_TICKS_RANGE), TREMOR_DUST_FALL_UPDATE, DUST_RATE,
              DUST_RATE_RANGE);
}

// Even a long debris fall lasts only about as long as the shortest dust fall.
void fxtask_startDebrisFall() {
    startFall(math_randomRange(DEBRIS_FALL_TICKS, DEBRIS_FALL_TICKS_RANGE), TREMOR_DEBRIS_FALL_UPDATE, DEBRIS_RATE,
              DEBRIS_RATE_RANGE);
}

TremorZone* fxtask_pickTremorZone(TremorZone* list, float fraction) {
    TremorZone* z = list;
    if (z == nullptr) return nullptr;
    // The value is in area units, not 0 to 1. With areas 10, 30 and 60, a value of 35 leaves 25
    // after the first zone and stops at the second. A value equal to an area moves on to the next
    // zone.
    while (fraction >= z->area && z->next != nullptr) {
        fraction -= z->area;
        z = z->next;
    }
    return z;
}

void fxtask_dustFallUpdate(TimedTask* task) { fallUpdate(task, DUST_REACH, TREMOR_DUST_BURST_UPDATE, false); }

void fxtask_debrisFallUpdate(TimedTask* task) {
    fallUpdate(task, DEBRIS_REACH, TREMOR_DEBRIS_BURST_UPDATE, true);
}

void fxtask_dustBurstUpdate(TimedTask* task) {
    TremorBurst* b = dataOf<TremorBurst>(task);
    // burstPieces changes the accumulator, so it sits in the loop's initialiser, where it runs
    // once per update.
    for (s32 n = burstPieces(b); n > 0; n--) spawnDust(task, b->point);
}

void fxtask_debrisBurstUpdate(TimedTask* task) {
    TremorDebrisBurst* d = dataOf<TremorDebrisBurst>(task);
    for (s32 n = burstPieces(&d->burst); n > 0; n--) spawnDebris(task, d);
}
