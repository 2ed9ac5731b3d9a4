// Curve emitters (task kinds 26, 27 and 28): cutscene events make sparks and splinters stream off an outline.

#include "game/objects/curvefx.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_passes.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Runs tasks that turn elapsed frame time into a stream of particles. A start function allocates
// the task and fills its data; from then on the matching update adds its rate times the frame time
// to an accumulator and sends out one piece for each unit above 1. The two curve updates share
// spawnPiece, which picks a place on the outline in local space, takes it to world space through
// the function the update hands it, and calls this table by piece kind. The beam update builds its
// own particle and does not use the table.
const CurvePieceFn curvefx_pieceSpawners[CURVEFX_PIECE_KINDS] = {
    /* 0 */ curvefx_spawnSpark,
    /* 1 */ curvefx_spawnSplinter,
};

namespace {

enum : s32 {
    UNTIMED_TICKS = 300,
    // These two sizes must match CurveCharacterData and CurvePropData, because the start functions
    // clear a whole struct in a block of this size plus the caller's extra bytes.
    CHARACTER_DATA = 20,
    PROP_DATA = 16,
    LIGHTS_OWN = 1,      // the character's own lights
    LIGHTS_LEVEL = 2,
};

// The outline: 7 outer points (6 segments), one inner point per segment.
const Vec3f CHARACTER_OUTER[CURVEFX_SEGMENTS + 1] = {
    {10, -2, 73}, {10, 7, 211}, {10, 0, 231}, {10, -17, 238}, {10, -36, 231}, {10, -41, 209}, {10, -34, 78},
};
const Vec3f CHARACTER_INNER[CURVEFX_SEGMENTS] = {
    {10, 22, 211}, {10, 7, 236}, {10, -19, 248}, {10, -40, 243}, {10, -50, 213}, {10, -47, 79},
};
const Vec3f PROP_OUTER[CURVEFX_SEGMENTS + 1] = {
    {0, 6.765f, -3}, {0, 10.824f, 79.8f}, {0, 7.667f, 91.8f}, {0, 0, 96},
    {0, -8.569f, 91.8f}, {0, -10.824f, 78.6f}, {0, -7.667f, 0},
};
const Vec3f PROP_INNER[CURVEFX_SEGMENTS] = {
    {0, 17.589f, 79.8f}, {0, 10.824f, 94.8f}, {0, -0.902f, 102}, {0, -10.373f, 99}, {0, -14.883f, 81}, {0, -13.53f, 0.6f},
};
// Both curves are walked with the character curve's lengths.
const float SEGMENT_LENGTH[CURVEFX_SEGMENTS] = {138.29312f, 21.18962f, 18.384777f, 20.248457f, 22.561028f, 131.18689f};
// The sum of the six lengths above. It scales the number of pieces owed and also spans the random
// distance given to segmentAt, so it has to change together with them.
const float CURVE_LENGTH = 351.8639f;

// Kind 28: two emission points of joint 9 and their targets.
const Vec3f BEAM_POINTS[4] = {{-11, -24, 43}, {31, -24, 43}, {-51, -24, 43}, {81, -24, 43}};
// Per unit of frame time the beam owes between 0.204 and 1.026 particles, drawn anew on each
// update, or about 0.615 on average.
const float BEAM_BASE_RATE = 0.2040f;
const float BEAM_RANDOM_RATE = 0.8220f;
const float BEAM_DAMPING = 0.910801f;


// The flag is set along with the timer because a task started with a negative duration carries no
// countdown flag.
void endTask(TimedTask* task) {
    task->timer = -1;
    task->flags |= TASK_FLAG_COUNTDOWN;
}


// Keeps only the accumulator's fraction (an exact 1 stays).
void dropWhole(float* accumulator) {
    while (*accumulator > 1.0f) *accumulator -= 1.0f;
}

// The segment that a distance h along the curve falls in; rounding past
// the total stays on the last segment.
s32 segmentAt(float h) {
    // h shrinks to the distance left within the current segment. For h = 150 the first length
    // comes off, leaving about 11.7, which lies within the second length of 21.19, so the result
    // is 1. Long segments are hit more often: the first takes 138.29 of 351.86, about 39 percent
    // of the draws.
    s32 i = 0;
    while (i < CURVEFX_SEGMENTS - 1 && h > SEGMENT_LENGTH[i]) h -= SEGMENT_LENGTH[i++];
    return i;
}

Vec3f lerp(const Vec3f& a, const Vec3f& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// outer must hold CURVEFX_SEGMENTS + 1 points and inner CURVEFX_SEGMENTS, since segment i runs
// from outer[i] to outer[i + 1] and goes with inner[i].
struct CurvePlace {
    const Vec3f* outer;
    const Vec3f* inner;
};

// One piece: a random point on the curve, its segment and inner point and
// the outward direction, all taken to world space by `toWorld`.
template <typename ToWorld>
void spawnPiece(TimedTask* task, s32 pieceKind, const CurvePlace& c, ToWorld toWorld) {
    // This draw only picks the segment, weighted by length. The spot along the segment comes from
    // a fresh draw on the next line, not from the distance left over in segmentAt.
    const s32 i = segmentAt(math_randomUnit() * CURVE_LENGTH);
    const Vec3f local = lerp(c.outer[i], c.outer[i + 1], math_randomUnit());
    Vec3f point, start, end, inner;
    toWorld(&local, &point);
    toWorld(&c.outer[i], &start);
    toWorld(&c.outer[i + 1], &end);
    toWorld(&c.inner[i], &inner);
    // The direction runs from the segment's start to a random spot between its end and its inner
    // point: a draw near 0 sends the piece along the segment, a draw near 1 at the inner point. It
    // is built from world points, so the turn of the joint or prop is already in it.
    const Vec3f towards = lerp(end, inner, math_randomUnit());
    const Vec3f d = {towards.x - start.x, towards.y - start.y, towards.z - start.z};
    // Starts at zero, so the spawner gets defined values even if there is no length to normalize.
    Vec3f direction = {0.0f, 0.0f, 0.0f};
    vec_normalize(&d, &direction, nullptr, nullptr);
    curvefx_pieceSpawners[pieceKind](task, &point, &start, &end, &inner, &direction);
}

// Guards the index into the spawner table. With CURVEFX_NONE, or a number from 2 up, the task runs
// but makes no pieces.
bool pieceKindSet(s32 kind) { return kind >= 0 && kind < CURVEFX_PIECE_KINDS; }

// A duration of 0 still counts as timed; only a negative one gets the 300 ticks without the
// countdown flag. kind is passed twice because it is also the number of the update handler.
TimedTask* startTask(s32 duration, s32 kind, u32 bytes, s32 ownerTag, s32 list) {
    const bool timed = duration >= 0;
    return task_createSimple(timed ? duration : UNTIMED_TICKS, -1, kind, timed ? TASK_FLAG_COUNTDOWN : 0, kind, bytes,
                             ownerTag, list);
}

struct TaskLights {
    u8 mode;
    Character* owner;
    u8 ownerId;
};

// Any kind but 26 is read as CurvePropData, so a task that reaches this through
// curvefx_spawnSplinter has to be one of the two curve kinds.
TaskLights lightsOf(const TimedTask* task) {
    if (task->taskKind == CURVEFX_TASK_CHARACTER) {
        const CurveCharacterData* d = (const CurveCharacterData*)task->data;
        return {LIGHTS_OWN, d->character, d->characterId};
    }
    // A prop task passes its prop, which the level's lights do not read.
    const CurvePropData* d = (const CurvePropData*)task->data;
    return {LIGHTS_LEVEL, (Character*)d->prop, 0};
}

u32 mirrorBits() {
    u32 bits = (port_traced_random_next() & 1) ? PARTICLE_MIRROR_X : 0;
    if (port_traced_random_next() & 1) bits |= PARTICLE_MIRROR_Y;
    return bits;
}

// Adds a small burst at the spark's own point. The block is cleared first, so fields not named
// here are zero, and random values are given as a minimum with a range beside it. No direction is
// passed, so the burst does not follow the spark's flight.
void sparkCone(const TimedTask* task, const Vec3f* point) {
    BurstSet8Params b;
    memset(&b, 0, sizeof b);
    b.countMin = 1, b.countRange = 4;
    b.position = *point;
    b.floatAMin = 1.05f, b.floatARange = 1.89f;
    b.floatBMin = -0.815f, b.floatBRange = 0.577f;
    b.speedMin = 2.0f, b.speedRange = 6.0f;
    b.yawMin = 0, b.yawRange = 255;
    b.pitchMin = -64, b.pitchRange = 46;
    b.elementMin = 4, b.elementRange = 3;
    b.timerMin = 20, b.timerRange = 15;
    b.systemFlags = 1;
    b.blockHalf = 524;
    b.blockByte = 3;
    for (s32 i = 0; i < 4; i++) b.colourAMin[i] = b.colourBMin[i] = 255;
    b.extraMin = 255, b.extraRange = 0;
    b.blockBytes[0] = 3, b.blockBytes[1] = 36;
    b.blockWords[0] = 0x200005, b.blockWords[1] = 0x60600, b.blockWords[2] = 0x19000A;
    b.blockHalf2 = 1;
    b.blockByte2 = 0;
    b.blockWord4 = 0x3F800000;
    b.blockHalf3 = 255;
    burst_particleSystemsInCone(&b, task->ownerTag, task->list);
}

void beamParticle(const TimedTask* task, const Vec3f* world) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.renderPreset = 0xE03;
    t.colour1[0] = 221, t.colour1[1] = 211, t.colour1[2] = 205, t.colour1[3] = 255;
    t.colour2[0] = 87, t.colour2[1] = 85, t.colour2[2] = 90;
    t.alpha = 255;
    t.brightness = 255;
    t.sprite = 41;
    t.fadeStart = 25, t.fadeRate = 10, t.growStart = 25;
    t.growFactor = 1.04321f;
    t.flags = 0xCE05 | mirrorBits();
    // Picks one of two pairs: point 0 flies towards point 2, point 1 towards point 3. In joint
    // space that is x from -11 to -51 or from 31 to 81, so the two streams part.
    const s32 from = (port_traced_random_next() & 1) ? 1 : 0;
    t.position = world[from];
    const Vec3f& to = world[from + 2];
    // A share of the distance to the target, 0.096 to 0.299, not a speed in units. For the 40 unit
    // pair that gives 3.84 to 11.96 if the joint does not scale.
    const float speed = 0.096f + 0.203f * math_randomUnit();
    t.velocity = {(to.x - t.position.x) * speed, (to.y - t.position.y) * speed, (to.z - t.position.z) * speed};
    t.life = (s16)(20 + (port_traced_random_next() & 15));
    t.sizeX = t.sizeY = 60.0f + 60.0f * math_randomUnit();
    t.primMode = t.envMode = 3;
    t.behaviourHook = 16;
    t.deathHook = -1;
    t.preDrawHook = -1;
    particle_spawnWithDrag(&t, BEAM_DAMPING, task->ownerTag, task->list);
}

}  // namespace

// Only the struct itself is cleared and filled; the extraBytes lie behind it and are left to the
// caller. The accumulator starts at zero, so the first piece waits until more than one is owed.
TimedTask* curvefx_startOnCharacter(Character* ch, s32 duration, s32 endHook, s32 pieceKind, float rate,
                                    s32 extraBytes, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    TimedTask* task = startTask(duration, CURVEFX_TASK_CHARACTER, CHARACTER_DATA + extraBytes, ownerTag, list);
    if (task == nullptr) return nullptr;
    CurveCharacterData* d = (CurveCharacterData*)task->data;
    memset(d, 0, sizeof *d);
    d->character = ch;
    // Kept beside the pointer, since the updates test the pair with character_isGone before they
    // touch the character.
    d->characterId = ch->id;
    d->rate = rate;
    d->endHook = (s8)endHook;
    d->pieceKind = (s8)pieceKind;
    return task;
}

// Works like the character start, but keeps no id to test later. The update uses the pointer as it
// is, so the prop must last as long as the task.
TimedTask* curvefx_startOnProp(Prop* prop, s32 duration, s32 endHook, s32 pieceKind, float rate, s32 extraBytes,
                               s32 ownerTag, s32 list) {
    if (prop == nullptr) return nullptr;
    TimedTask* task = startTask(duration, CURVEFX_TASK_PROP, PROP_DATA + extraBytes, ownerTag, list);
    if (task == nullptr) return nullptr;
    CurvePropData* d = (CurvePropData*)task->data;
    memset(d, 0, sizeof *d);
    d->prop = prop;
    d->rate = rate;
    d->endHook = (s8)endHook;
    d->pieceKind = (s8)pieceKind;
    return task;
}

// Passes the duration on unchanged and sets the countdown flag in every case, unlike the two curve
// starts, which treat a negative duration as untimed.
TimedTask* curvefx_startBeam(Character* ch, s32 duration, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    TimedTask* task = task_createSimple(duration, -1, CURVEFX_TASK_BEAM, TASK_FLAG_COUNTDOWN, CURVEFX_TASK_BEAM,
                                        sizeof(CurveBeamData), ownerTag, list);
    if (task == nullptr) return nullptr;
    CurveBeamData* d = (CurveBeamData*)task->data;
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    d->baseRate = BEAM_BASE_RATE;
    d->randomRate = BEAM_RANDOM_RATE;
    return task;
}

void curvefx_updateCharacter(TimedTask* task) {
    CurveCharacterData* d = (CurveCharacterData*)task->data;
    if (character_isGone(d->character, d->characterId)) {
        endTask(task);
        return;
    }
    // With a rate of 0.01 and a frame time of 1 this adds about 3.52: from an empty accumulator
    // three pieces come out and 0.52 stays for the next update.
    d->accumulator += d->rate * CURVE_LENGTH * game_frameTime;
    Character* ch = d->character;
    if (pieceKindSet(d->pieceKind) && ch->joints != nullptr) {
        // Looked up again on each update, so the outline follows the joint's current matrix.
        const void* joint = (const FloatMatrix*)ch->joints + CURVEFX_JOINT;
        auto toWorld = [joint](const Vec3f* local, Vec3f* world) { mtx_localToWorld(local, world, joint); };
        while (d->accumulator > 1.0f) {
            spawnPiece(task, d->pieceKind, {CHARACTER_OUTER, CHARACTER_INNER}, toWorld);
            d->accumulator -= 1.0f;
        }
    }
    // If the loop was skipped for want of a piece kind or joints, the pieces owed are thrown away
    // here and do not come out all at once later. After a loop that ran, this changes nothing.
    dropWhole(&d->accumulator);
}

void curvefx_updateProp(TimedTask* task) {
    CurvePropData* d = (CurvePropData*)task->data;
    d->accumulator += d->rate * CURVE_LENGTH * game_frameTime;
    if (pieceKindSet(d->pieceKind)) {
        Prop* prop = d->prop;
        // Builds the matrix from the prop for each point, four times per piece, where the
        // character curve only reads a finished joint matrix.
        auto toWorld = [prop](const Vec3f* local, Vec3f* world) {
            FloatMatrix m;
            prop_buildMatrix(&m, prop);
            mtx_transformPoint(&m, &world->x, &world->y, &world->z, local->x, local->y, local->z);
        };
        while (d->accumulator > 1.0f) {
            spawnPiece(task, d->pieceKind, {PROP_OUTER, PROP_INNER}, toWorld);
            d->accumulator -= 1.0f;
        }
    }
    dropWhole(&d->accumulator);
}

void curvefx_updateBeam(TimedTask* task) {
    CurveBeamData* d = (CurveBeamData*)task->data;
    if (character_isGone(d->character, d->characterId)) {
        endTask(task);
        return;
    }
    const float rate = d->baseRate + math_randomUnit() * d->randomRate;
    d->accumulator += rate * game_frameTime;
    const Character* ch = d->character;
    // Without joints no particle is made and dropWhole discards the debt. At a frame time of 1 at
    // most 1.026 joins a remainder of at most 1, so an update makes no more than two particles.
    while (d->accumulator > 1.0f && ch->joints != nullptr) {
        const void* joint = (const FloatMatrix*)ch->joints + CURVEFX_JOINT;
        Vec3f world[4];
        for (s32 i = 0; i < 4; i++) mtx_localToWorld(&BEAM_POINTS[i], &world[i], joint);
        beamParticle(task, world);
        d->accumulator -= 1.0f;
    }
    dropWhole(&d->accumulator);
}

// Pointer and id are swapped together so that character_isGone still gets a matching pair.
// CurvePropData has its accumulator where the id is here, so this layout does not fit a prop task.
void curvefx_onMessage(TimedTask* task, void* data, s32 number) {
    if (number != OBJECT_MSG_SWAP_REFERENCES) return;
    // Kinds 26 and 28 both begin with the character and its id byte.
    CurveCharacterData* d = (CurveCharacterData*)task->data;
    object_swapReference((void**)&d->character, &d->characterId, (const ObjectSwapData*)data);
}

// The segment and inner points are in the signature only to fit the spawner table. The spark flies
// along direction at 0.525 to 1.376 and is joined by a burst at the same point.
void curvefx_spawnSpark(TimedTask* task, const Vec3f* point, const Vec3f*, const Vec3f*, const Vec3f*,
                        const Vec3f* direction) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0x20000;
    t.renderPreset = 0x4401;
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = 255;
    t.brightness = 255;
    t.sprite = 43;
    t.fadeStart = 5, t.fadeRate = 51, t.growStart = 1;
    t.growFactor = 1.0f;
    t.position = *point;
    const float speed = 0.525f + 0.851f * math_randomUnit();
    t.velocity = {direction->x * speed, direction->y * speed, direction->z * speed};
    t.life = (s16)(10 + (port_traced_random_next() & 15));
    t.sizeX = t.sizeY = 35.0f + 25.0f * math_randomUnit();
    t.flags = 0xC205;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.primMode = t.envMode = 6;
    t.behaviourHook = -1;
    t.deathHook = -1;
    t.preDrawHook = -1;
    t.handlerClass = 4;
    particle_spawn(&t, 1, 0, task->ownerTag, task->list);
    sparkCone(task, point);
}

void curvefx_spawnSplinter(TimedTask* task, const Vec3f* point, const Vec3f*, const Vec3f*, const Vec3f*,
                           const Vec3f* direction) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 1.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    memcpy(t.position, &point->x, sizeof t.position);
    const float speed = 1.581f + 4.611f * math_randomUnit();
    t.velocity[0] = direction->x * speed, t.velocity[1] = direction->y * speed, t.velocity[2] = direction->z * speed;
    // The products come to 0.0046 to 0.0081 for the size, the same for width and height, and
    // further down to -0.231 to -0.107 for gravity.
    t.width = t.height = (4599.0f + 3522.0f * math_randomUnit()) * 1e-6f;
    for (s32 i = 0; i < 3; i++) t.rotation[i] = 360.0f * math_randomUnit();
    // Axes 0 and 2 spin by up to 12.273 either way; axis 1 keeps the zero from the memset.
    t.spin[0] = -12.273f + 24.546f * math_randomUnit();
    t.spin[2] = -12.273f + 24.546f * math_randomUnit();
    t.gravity = (-231.0f + 124.0f * math_randomUnit()) * 0.001f;
    t.life = (s16)(20 + math_randomBelow(15));
    t.modelId = (port_traced_random_next() & 1) ? 35 : 36;
    t.flags = 0x29E8;
    t.alpha = 255;
    t.motionHandler = 8;
    t.matrixHandler = 2;
    t.drawHook = -1;
    // The lighting follows the task's kind: a splinter off a character takes that character's own
    // lights, one off a prop the level's.
    const TaskLights l = lightsOf(task);
    t.lightMode = l.mode;
    t.lightOwner = l.owner;
    t.lightOwnerId = l.ownerId;
    t.fadeStart = 10;
    t.fadeRate = 25;
    partmodel_spawn(&t, 3, 255, 0, task->ownerTag, task->list);
}
