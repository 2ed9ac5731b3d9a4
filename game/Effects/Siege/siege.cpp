// The siege controller and the cutscene blasts. See siege.h.
#include "game/Effects/Siege/siege.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/placement.h"
#include "game/levels/prop_fields.h"
#include "game/objects/burst_model.h"
#include "game/objects/gunfire.h"
#include "game/objects/partmodel.h"
#include "game/objects/splat_events.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/weapons/weapon_muzzle.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

// Turns broadcast messages into visible siege damage. siege_start builds a controller as a timed
// task, and siege_step and siege_finish broadcast to the tasks, where siege_onMessage acts only if
// the record or structure number in the message is its own. A step counts the attackers and feeds
// that count into two countdowns and four accumulators in SiegeTask, which choose the shown prop
// and spawn the effects. The controller must exist before a step or finish can reach it. The pair
// hook and the cutscene functions at the end keep no state here and work straight from the
// characters they are given.
enum : s32 {
    LEVEL_OWNER = 255,
    LEVEL_LIST = 1,
    TASK_LIFE = 300,
    // A name ending in _RANGE is the width drawn on top of its base, not an upper bound: 300 with
    // a range of 120 starts the first countdown between 300 and about 420.
    FIRST_DELAY = 300, FIRST_DELAY_RANGE = 120,
    STAGE_DELAY = 70, STAGE_DELAY_RANGE = 30,
    STAGE_SOUND = 691, STAGE_SOUND_RANGE = 2,
    CRASH_SOUND = 1750, CRASH_SOUND_RANGE = 3,
    CRASH_DELAY = 150, CRASH_DELAY_RANGE = 150,
    SOUND_VOLUME = 24000, SOUND_NEAR = 500, SOUND_FAR = 1000,
    STAGE_SHAKE_PRESET = 7,
    STAGE_RUMBLE_TICKS = 25, STAGE_RUMBLE_LEVEL = 8,
    CRASH_RUMBLE_TICKS = 10, CRASH_RUMBLE_RANGE = 20,
    CRASH_RUMBLE_LEVEL = 1, CRASH_RUMBLE_LEVEL_RANGE = 3,
    FIRST_PLAYER_MASK = 1,
    // The arc: byte angles -220 .. -95 from its centre (mirrored on the
    // other side), 30 .. 180 up.
    ARC_ANGLE = -220, ARC_ANGLE_RANGE = 125,
    DEBRIS_MODEL = 134, DEBRIS_MOTION = 8, DEBRIS_LIGHT_SETS = 3,
    SPARK_SPRITE = 134, SMOKE_KIND = 8,
    // The pair hook.
    PAIR_FIRST_KIND = 83, PAIR_SECOND_KIND = 22,
    PAIR_JOINT = 2, PAIR_SPAWN_KIND = 9, PAIR_LIFETIME = 300,
    // The cutscene effects.
    BLAST_SOUND_A = 699, BLAST_SOUND_B = 698,
    BLAST_VOLUME = 0x7FFF, BLAST_NEAR = 1000, BLAST_FAR = 2000,
    BLAST_ATTACK = 22, BLAST_ATTACK_EDGE = 21,
    SPURT_JOINT = 23,
};

const u32 DEBRIS_FLAGS = 0x39E8;  // gravity, move, spin, life, handler set, lit, geometry, fade
const u32 SPARK_GEOMETRY = 0x00200005, SPARK_MODE = 0x009F0600, SPARK_FLAGS = 0x1C207;
const u16 SPARK_PRESETS = 0x4404;
const u32 MIRROR_X = 0x80, MIRROR_Y = 0x40;
const float ARC_HEIGHT = 30.0f, ARC_HEIGHT_RANGE = 150.0f;
const float BLAST_SEARCH_UP = 120.0f, BLAST_SEARCH_DOWN = 180.0f, BLAST_HEIGHT = 20.0f;
const float BLAST_NEAR_DISTANCE = 506.0f, BLAST_WIDTH = 1013.0f, BLAST_FALLOFF = 0.000987f;
const Vec3f PAIR_OFFSET = {0.0f, -27.0f, 16.0f};
const Vec3f SPURT_FROM = {-124.0f, -8.0f, 28.0f}, SPURT_TO = {-170.0f, -8.0f, 28.0f};

// Each accumulator's rate per attacker and unit of frame time: base + span x rand.
struct SiegeRate {
    float base, span;
};
// Units spawned per attacker, not particles: one debris unit throws at least five pieces. With the
// random part at its middle, smoke gains 0.399 per attacker and frame unit against 0.0325 for
// fire, so smoke comes about twelve times as often.
const SiegeRate FIRE_RATE = {0.020f, 0.025f}, DEBRIS_RATE = {0.020f, 0.060f}, SPARK_RATE = {0.055f, 0.050f},
                SMOKE_RATE = {0.336f, 0.126f};

// A plain cast with no check of the task kind, so it may only be given tasks whose data block was
// laid out by siege_start.
SiegeTask* dataOf(TimedTask* t) { return (SiegeTask*)t->data; }

// Writes the removed flag of all the stage props, not just the old and new one, so a jump over
// several stages still leaves a single prop showing. Null entries are skipped, and a stage with a
// null prop simply shows nothing.
void showStage(SiegeTask* d, s32 stage) {
    for (s32 i = 0; i < SIEGE_STAGES; i++)
        if (Prop* p = d->stageProps[i]) prop_removed(p) = i == stage ? 0 : 1;
}

void rumble(s32 ticks, s32 level) {
    RumbleParams r;
    memset(&r, 0, sizeof r);
    r.flags = 1;
    r.timer = (s16)ticks;
    r.level = (u8)level;
    r.playerMask = FIRST_PLAYER_MASK;
    r.hook = -1;
    pad_startRumble(&r, 0, LEVEL_OWNER, LEVEL_LIST);
}

// Plays at the prop of the current stage, so it matters whether a caller changes d->stage before
// or after this call. A stage without a prop stays silent.
void soundAtStage(const SiegeTask* d, s32 id) {
    const Prop* p = d->stageProps[d->stage];
    if (p == nullptr) return;
    sound_playAt(id, SOUND_VOLUME, 0, 0, 0, p->position[0], p->position[1], p->position[2], SOUND_NEAR, SOUND_FAR);
}

// A random point of the effect arc: its byte angle and the point.
s32 arcPoint(const SiegeTask* d, Vec3f* at) {
    // Negating the angle moves the range to the other side of the arc: -220 becomes 220. The same
    // signed angle is returned, and the callers build their launch yaw around it, so mirrored
    // structures also throw their effects the mirrored way.
    s32 angle = math_randomRange(ARC_ANGLE, ARC_ANGLE_RANGE);
    if (d->mirrored) angle = -angle;
    float x, z;
    math_polarXZByte(angle, &x, &z, d->arcRadius);
    at->x = d->arcX + x;
    at->z = d->arcZ + z;
    at->y = ARC_HEIGHT + ARC_HEIGHT_RANGE * math_randomUnit();
    return angle;
}

void spawnFire(const SiegeTask* d) {
    Vec3f at;
    arcPoint(d, &at);
    burst_presetSparkFlash(&at, LEVEL_OWNER, LEVEL_LIST);
}

void spawnDebris(const SiegeTask* d) {
    Vec3f at;
    const s32 angle = arcPoint(d, &at);
    // Drawn once before the loop. All pieces of the burst share one starting point and differ in
    // life, size, turn, direction and speed.
    const s32 count = math_randomRange(5, 6);
    for (s32 n = 0; n < count; n++) {
        ModelParticleTemplate t;
        // Fields not set below rely on this clear; the spin about the second axis, for one, stays
        // 0.
        memset(&t, 0, sizeof t);
        t.life = (s16)math_randomRange(35, 15);
        t.groundOffset = 1.0f;
        t.bounce = 1.0f;
        t.width = t.height = 0.005f + 0.012f * math_randomUnit();
        for (float& r : t.rotation) r = 360.0f * math_randomUnit();
        t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
        t.position[0] = at.x, t.position[1] = at.y, t.position[2] = at.z;
        const s32 yaw = angle + math_randomRange(-7, 15);
        const s32 pitch = math_randomRange(-63, 36);
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch, &v, 10.0f + 8.0f * math_randomUnit());
        t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
        t.spin[0] = 32.41f * math_randomUnit() - 16.205f;
        t.spin[2] = 32.41f * math_randomUnit() - 16.205f;
        // Stays negative over the whole draw, from -1.177 to about -0.840, so no piece gets an
        // upward pull.
        t.gravity = 0.337f * math_randomUnit() - 1.177f;
        t.flags = DEBRIS_FLAGS;
        t.modelId = DEBRIS_MODEL;
        t.alpha = 255;
        t.motionHandler = DEBRIS_MOTION;
        t.lightMode = 2;
        t.fadeStart = 12;
        t.fadeRate = 21;
        partmodel_spawnFromTemplate(&t, DEBRIS_LIGHT_SETS, 1, nullptr, 0, LEVEL_OWNER, LEVEL_LIST);
    }
}

void spawnSparks(const SiegeTask* d) {
    Vec3f at;
    const s32 angle = arcPoint(d, &at);
    const s32 count = math_randomRange(7, 12);
    for (s32 n = 0; n < count; n++) {
        ParticleTemplate t;
        memset(&t, 0, sizeof t);
        t.geometrySet = SPARK_GEOMETRY;
        t.geometryClear = SPARK_MODE;
        t.renderPreset = SPARK_PRESETS;
        t.life = (s16)math_randomRange(30, 20);
        memset(t.colour1, 255, sizeof t.colour1);
        memset(t.colour2, 255, sizeof t.colour2);
        // Base plus range is 255, so the draw fits the byte it is cast to.
        t.alpha = (u8)math_randomRange(100, 155);
        t.sprite = SPARK_SPRITE;
        t.fadeStart = 8, t.fadeRate = 31, t.growStart = 1;
        t.growFactor = 1.0f;
        t.sizeX = t.sizeY = 70.0f + 110.0f * math_randomUnit();
        t.position = at;
        t.flags = SPARK_FLAGS;
        // Two separate random bits give four orientations of the one sprite. SPARK_FLAGS has
        // neither mirror bit set, so 0x1C207 becomes 0x1C287, 0x1C247, 0x1C2C7 or stays as it is.
        if (port_traced_random_next() & 1) t.flags |= MIRROR_X;
        if (port_traced_random_next() & 1) t.flags |= MIRROR_Y;
        const s32 yaw = angle + math_randomRange(-4, 8);
        const s32 pitch = math_randomRange(-16, 7);
        math_directionFromByteAngles(yaw, pitch, &t.velocity, 6.0f + 10.0f * math_randomUnit());
        t.gravity = 0.268f * math_randomUnit() - 0.387f;
        t.primMode = 6, t.envMode = 5;
        t.behaviourHook = t.deathHook = t.preDrawHook = -1;
        particle_spawnFromTemplate(&t, 1, nullptr, 0, LEVEL_OWNER, LEVEL_LIST);
    }
}

void spawnSmoke(const SiegeTask* d) {
    Vec3f at;
    const s32 angle = arcPoint(d, &at);
    const s32 yaw = angle + math_randomRange(-4, 8);
    const s32 pitch = math_randomRange(-16, 7);
    Vec3f v;
    math_directionFromByteAngles(yaw, pitch, &v, 4.0f + 6.0f * math_randomUnit());
    const s32 alpha = math_randomRange(35, 20);
    const s32 life = math_randomRange(100, 120);
    const float size = 200.0f * (1.0f + math_randomUnit());
    // Unlike the gravity of debris and sparks, this can take either sign: it runs from -0.169 to
    // about 0.038.
    const float drift = 0.207f * math_randomUnit() - 0.169f;
    // The remaining values are the smoke kind's own; passed on as they are.
    particle_spawnKind(SMOKE_KIND, &at, &v, life, size, 1.0254f, 0.9388f, drift, alpha, 50, 5, 0, LEVEL_OWNER,
                       LEVEL_LIST);
}

typedef void (*SiegeSpawnFn)(const SiegeTask* d);

// Grows an accumulator by its rate for n attackers and spends its whole units.
void spend(float* accumulator, const SiegeRate& rate, s32 attackers, const SiegeTask* d, SiegeSpawnFn spawn) {
    *accumulator += (rate.base + rate.span * math_randomUnit()) * (float)attackers * game_frameTime;
    // Keeps the fraction for later steps, so the average rate does not depend on the frame length.
    // With two fire attackers, a frame time of 1 and a draw of 0.6, a step adds (0.020 + 0.015) x
    // 2 = 0.07; the fifteenth reaches 1.05, spawns once and leaves 0.05. A long frame may spawn
    // several times.
    while (*accumulator > 1.0f) {
        spawn(d);
        *accumulator -= 1.0f;
    }
}

void advanceStage(SiegeTask* d, s32 attackers) {
    // The last stage has no successor in stageProps, so the countdown ends here for good.
    if (d->stage >= SIEGE_LAST_STAGE) return;
    // More attackers shorten the wait in proportion. Three attackers at 2 ticks a step take off 6,
    // so a timer of 300 reaches 0 after 50 steps and fires on the 51st, when it goes below 0.
    d->stageTimer = (s16)(d->stageTimer - attackers * (s32)game_frameTicks);
    if (d->stageTimer >= 0) return;
    // Must come before the increment: the sound is placed at the prop that is about to be hidden.
    soundAtStage(d, math_randomRange(STAGE_SOUND, STAGE_SOUND_RANGE));
    d->stage++;
    showStage(d, d->stage);
    player_startViewShake(STAGE_SHAKE_PRESET, 0, nullptr, LEVEL_OWNER, LEVEL_LIST);
    rumble(STAGE_RUMBLE_TICKS, STAGE_RUMBLE_LEVEL);
    // A fresh draw replaces the overshoot instead of adding to it, so one step advances by one
    // stage at most, however many attackers there are.
    d->stageTimer = (s16)math_randomRange(STAGE_DELAY, STAGE_DELAY_RANGE);
}

void crash(SiegeTask* d, s32 attackers) {
    // siege_start leaves this timer at 0, so the first attacked step with a nonzero tick count
    // already crashes. Crashes have no stage limit and go on at the last stage.
    d->crashTimer = (s16)(d->crashTimer - attackers * (s32)game_frameTicks);
    if (d->crashTimer >= 0) return;
    const s32 ticks = math_randomRange(CRASH_RUMBLE_TICKS, CRASH_RUMBLE_RANGE);
    rumble(ticks, math_randomRange(CRASH_RUMBLE_LEVEL, CRASH_RUMBLE_LEVEL_RANGE));
    soundAtStage(d, math_randomRange(CRASH_SOUND, CRASH_SOUND_RANGE));
    d->crashTimer = (s16)math_randomRange(CRASH_DELAY, CRASH_DELAY_RANGE);
}

void stepSiege(SiegeTask* d) {
    const s32 n = siege_countAttackers();
    // Without attackers everything is held, not reset: timers and accumulators resume where they
    // stopped.
    if (n == 0) return;
    // Runs before crash, so a crash in the same step sounds at the newly shown prop.
    advanceStage(d, n);
    crash(d, n);
    spend(&d->fire, FIRE_RATE, n, d, spawnFire);
    spend(&d->debris, DEBRIS_RATE, n, d, spawnDebris);
    spend(&d->sparks, SPARK_RATE, n, d, spawnSparks);
    spend(&d->smoke, SMOKE_RATE, n, d, spawnSmoke);
}

}  // namespace

s32 siege_countAttackers() {
    s32 n = 0;
    // Nothing here ties an attacker to one structure, so controllers stepped while the characters
    // are unchanged all work with the same number.
    for (const Character& c : characters)
        if (c.classId != 0 && c.kind == SIEGE_ATTACKER_KIND && c.animId == SIEGE_ATTACK_ANIMATION &&
            c.targetSlot == 0)
            n++;
    return n;
}

TimedTask* siege_start(Placement* record, u8 structure, Prop* const* stageProps, float arcX, float arcZ,
                       float arcRadius) {
    if (structure >= SIEGE_STRUCTURES) {
        port_log("siege: structure %u is not one of the %d\n", (unsigned)structure, (int)SIEGE_STRUCTURES);
        return nullptr;
    }
    TimedTask* t = task_createSimple(TASK_LIFE, -1, -1, 0, SIEGE_TASK_KIND, SIEGE_DATA_BYTES, LEVEL_OWNER, LEVEL_LIST);
    if (t == nullptr) return nullptr;
    SiegeTask* d = dataOf(t);
    // Gives the starting state: stage 0, empty accumulators and a crash timer of 0. It has to
    // precede the assignments below.
    memset(d, 0, sizeof *d);
    d->record = record;
    d->structure = structure;
    d->mirrored = structure >= SIEGE_STRUCTURES / 2 ? 1 : 0;
    d->stageTimer = (s16)math_randomRange(FIRST_DELAY, FIRST_DELAY_RANGE);
    // Copies the pointers, not the array, so the caller's array need only last for this call but
    // must hold SIEGE_STAGES entries. Single entries may be null.
    for (s32 i = 0; i < SIEGE_STAGES; i++) d->stageProps[i] = stageProps[i];
    d->arcX = arcX, d->arcZ = arcZ, d->arcRadius = arcRadius;
    showStage(d, 0);
    return t;
}

void siege_step(Placement* record) {
    SiegeMessage m;
    memset(&m, 0, sizeof m);
    m.record = record;
    task_broadcast(&m, SIEGE_MSG_STEP);
}

// Operation n finishes the structures n and n + 4.
void siege_finish(s32 operation) {
    // Keeps the structure number computed below within 0..7; operation 3, the highest accepted,
    // reaches structures 3 and 7.
    if (operation < 0 || operation >= SIEGE_FINISH_OPERATIONS) return;
    for (s32 side = 0; side < 2; side++) {
        SiegeMessage m;
        memset(&m, 0, sizeof m);
        m.structure = (u8)(operation + side * SIEGE_FINISH_OPERATIONS);
        task_broadcast(&m, SIEGE_MSG_FINISH);
    }
}

void siege_onMessage(TimedTask* task, void* data, s32 message) {
    SiegeTask* d = dataOf(task);
    const SiegeMessage* m = (const SiegeMessage*)data;
    // Each message fills only its own field and leaves the other zero, so the message number must
    // be tested with the field. Finishing jumps straight to the last prop without the sound, shake
    // or rumble of advanceStage; later steps still spawn effects while attackers are counted.
    if (message == SIEGE_MSG_FINISH && m->structure == d->structure) {
        d->stage = SIEGE_LAST_STAGE;
        showStage(d, SIEGE_LAST_STAGE);
    } else if (message == SIEGE_MSG_STEP && m->record == d->record) {
        stepSiege(d);
    }
}

void siege_characterPairHook(Character* first, Character* second) {
    if (first == nullptr || second == nullptr) return;
    // The order of the arguments counts: the same two characters passed the other way round start
    // nothing.
    if (first->kind != PAIR_FIRST_KIND || second->kind != PAIR_SECOND_KIND) return;
    EmitterParams p;
    memset(&p, 0, sizeof p);
    p.followedId = second->id;
    p.followed = second;
    p.joint = PAIR_JOINT;
    p.offset = PAIR_OFFSET;
    p.size = 9.8f;
    p.rate = 0.143f;
    p.lifetime = PAIR_LIFETIME;
    p.flags = EMITTER_AT_JOINT;
    p.spawnKind = PAIR_SPAWN_KIND;
    p.behaviour = -1;
    emitter_create(&p, 0, LEVEL_OWNER, LEVEL_LIST);
}

// ---- The cutscene effects ----

void siege_cutsceneBlast(Character* ch, s32) {
    if (ch == nullptr) return;
    if (cutscene_running != 1) {
        sound_playAtCharacter(BLAST_SOUND_A, ch, BLAST_VOLUME, BLAST_NEAR, BLAST_FAR);
        sound_playAtCharacter(BLAST_SOUND_B, ch, BLAST_VOLUME, BLAST_NEAR, BLAST_FAR);
    }
    // The search starts above the character and ends below it: at a height of 100 it runs from 220
    // down to -80.
    const Vec3f from = {ch->posX, ch->posY + BLAST_SEARCH_UP, ch->posZ};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    // The character's own height serves as the fallback when no ground is found.
    Vec3f smokeAt = {ch->posX, ch->posY, ch->posZ};
    if (collision_findGround(&from, 0, &ground, ch->posY - BLAST_SEARCH_DOWN)) {
        smokeAt.y = ground.height;
        // The flat burst is laid on the triangle that was hit, so it needs both a hit and bit 0 of
        // the ground flags.
        if (ground.flags & 1) {
            const Vec3f at = {ch->posX, ground.height, ch->posZ};
            const s32 alpha = math_randomRange(155, 100);
            const s32 life = math_randomRange(500, 301);
            const float size = 204.0f + 125.0f * math_randomUnit();
            quad_spawnFlatBurst(alpha, ground.tri, &at, life, size, 1, 1, 0, 0, 0, LEVEL_OWNER, LEVEL_LIST);
        }
    }
    const Vec3f at = {ch->posX, ch->posY + BLAST_HEIGHT, ch->posZ};
    // BLAST_FALLOFF is 1 / BLAST_WIDTH (1 / 1013 = 0.000987), so a change to one calls for a
    // matching change to the other.
    fxutil_rumbleAllPlayers(&at, 15, 20, LEVEL_OWNER, LEVEL_LIST, BLAST_NEAR_DISTANCE, BLAST_WIDTH, BLAST_FALLOFF);
    fxutil_shakeAllViews(&at, 5, LEVEL_OWNER, LEVEL_LIST, BLAST_NEAR_DISTANCE, BLAST_WIDTH, BLAST_FALLOFF);
    fxutil_presetRingBurst(&at, LEVEL_OWNER, LEVEL_LIST);
    fxutil_flashLightB(&at, LEVEL_OWNER, LEVEL_LIST);
    fxtask_particleSourceAt(&smokeAt, math_randomRange(120, 61), LEVEL_OWNER, LEVEL_LIST);
    const float duration = 12.0f + 4.0f * math_randomUnit();
    const float size = (float)math_randomRange(200, 55);
    burst_modelParticlesScaled(&at, LEVEL_OWNER, LEVEL_LIST, duration, 1.641f, size, 0.0f);
    blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, LEVEL_OWNER, LEVEL_LIST);
    fxutil_attackAtPoint(&at, nullptr, ch, nullptr, BLAST_ATTACK, BLAST_ATTACK_EDGE, 0);
}

void siege_cutsceneBloodSpurt(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->joints == nullptr) return;
    const s32 life = math_randomRange(4, 2);
    const float widthAndSpan[2] = {28.0f + 14.0f * math_randomUnit(), 2.0f + math_randomUnit()};
    const s32 alpha = math_randomRange(100, 155);
    const float dropSize = 400.0f + 300.0f * math_randomUnit();
    Vec3f at;
    // The two offsets differ only in x, from -124 to -170. The world point of the first is worked
    // out here because the spurt takes it along with both joint offsets.
    weapon_jointPoint(ch, SPURT_JOINT, &SPURT_FROM, &at);
    blood_spurtAtJoint(ch, SPURT_JOINT, &SPURT_FROM, &SPURT_TO, dropSize, widthAndSpan, life, alpha, &at, 255, 0, -1,
                       ownerTag, list);
}

void siege_cutsceneMuzzleFlash(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr || !weapon_hasModel(ch)) return;
    Attachment* a = weapon_findMuzzleAttachment(ch);
    if (a == nullptr) return;
    Vec3f flash[10], muzzle, casingOrigin, casingDirection, lightPoint;
    // A result of 0 means the points must not be used. They have no initial values, so everything
    // that reads them has to stay below this test.
    if (weapon_muzzlePoints(flash, &muzzle, &casingOrigin, &casingDirection, &lightPoint, ch, a) == 0) return;
    fxutil_flashLightA(&lightPoint, ownerTag, list);
    fxutil_ejectModelParticle(&casingOrigin, &casingDirection, weapon_jointMatrix(ch, a->joint), ch, 1.0f, ownerTag,
                              list);
    weapon_muzzleSprites(&muzzle, flash, ownerTag, list);
}
