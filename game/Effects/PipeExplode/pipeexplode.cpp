// The pipe explosion. Every direction follows the pipe's heading; random
// numbers are drawn in the order the steps list them, the services drawing
// their own ranges from the records.
#include "game/Effects/PipeExplode/pipeexplode.h"

#include <cstring>

#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_random.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "port.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/player/camera_quake.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Bursts one of three pipes in a single call: pipeexplode_start picks a row of this table and runs
// the pipe_ helpers in turn, each filling parameters from the row and handing them to an effect
// service. pipeexplode_spawnPellet and pipeexplode_spawnDebris are scatter callbacks that turn one
// point of a fan into a model particle, and debris comes back through pipeexplode_debrisContact
// when it meets the ground. pipeexplode_jetSplash is a separate ribbon hook that leaves a puddle
// and a small spray. Angles are bytes, 256 to the full circle, so a heading of 63 faces almost
// straight along +x.
const PipeRow PipeTable[PIPE_COUNT + 1] = {
    {975.0f, 351.0f, 1723.0f, 148, {0, 0, 0}},
    {1005.0f, 351.0f, -1706.0f, 234, {0, 0, 0}},
    {-1980.0f, 351.0f, -17.0f, 63, {0, 0, 0}},
    {0.0f, 0.0f, 0.0f, 0, {0, 0, 0}},
};

namespace {

// The task messages that start each pipe's other effects.
const s32 pipeFirstCodes[PIPE_COUNT] = {0, 2, 4};
// Sent after the first code of the same pipe, so pipe 1 broadcasts 2 and then 3.
const s32 pipeSecondCodes[PIPE_COUNT] = {1, 3, 5};

enum : s32 {
    PIPE_QUAKE_PRESET = 7,
    PIPE_TASK_MESSAGE = 23,
    PIPE_SOUND_A = 231,
    PIPE_SOUND_B = 34,
    PIPE_SOUND_VOLUME = 32767,
    PIPE_SOUND_NEAR = 1000,
    PIPE_SOUND_FAR = 3000,
    PIPE_MODEL = 28,
    PIPE_LIGHT_SLOTS = 3,
    PIPE_PELLET_FLAGS = 0x9E8,    // gravity, move, spin, life, kill index, lights
    PIPE_DEBRIS_FLAGS = 0x29E9,   // the same with the ground probe and the fade
    // Taken out of PIPE_DEBRIS_FLAGS (0x29E9) these bits leave 0x2980, so a piece that has come to
    // rest still ages and fades.
    PIPE_DEBRIS_STILL = 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40,  // probes, gravity, motion, spin
    // Serves three times: as extra life for the debris, as the remaining life at which its fade
    // begins, and as the cap on its life once it lies still.
    PIPE_FADE_TICKS = 32,
};

const char PIPE_SOURCE[] = "Effects/PipeExplode/pipeexplode.c";

// The sine and cosine of a byte angle, as the burst takes them.
float pipe_sin(s32 a) { return math_cosByteWrapped(a - 64); }
float pipe_cos(s32 a) { return math_cosByteWrapped(a); }

// The tuning values of the debris; the game reads each on every piece.
struct DebrisTuning {
    // Gravities are in thousandths and scales in tenths, as pipeexplode_spawnDebris converts them:
    // minGrav -2000 means -2.0 and minScale 1000 means 100.0. The angles are byte angles.
    s32 life, minGrav, gravRange, minSpeed, speedRange, minScale, scaleRange, xzAngle, yzAngle;
};

DebrisTuning pipe_debrisTuning() {
    DebrisTuning t;
    t.life = debug_tweakValue(6, "life", 1, 500, 300);
    t.minGrav = debug_tweakValue(7, "min grav", -5000, 0, 0);
    t.gravRange = debug_tweakValue(8, "grav range", -5000, 0, 0);
    t.minSpeed = debug_tweakValue(9, "min speed", 0, 500, 0);
    t.speedRange = debug_tweakValue(10, "speeed range", 0, 500, 0);
    t.minScale = debug_tweakValue(11, "min scale", 0, 5000, 1000);
    t.scaleRange = debug_tweakValue(12, "scale  range", 0, 5000, 0);
    t.xzAngle = debug_tweakValue(13, "xz angle", -255, 255, 0);
    t.yzAngle = debug_tweakValue(14, "yz angle", -255, 255, 0);
    return t;
}

void pipe_velocity(float speed, s32 pitch, s32 yaw, float* v) {
    v[0] = speed * pipe_cos(pitch) * pipe_sin(yaw);
    v[1] = -speed * pipe_sin(pitch);
    v[2] = speed * pipe_cos(pitch) * pipe_cos(yaw);
}

// Clears the whole template, so it must run before a spawner sets its own fields. What neither
// sets stays 0, such as the second spin component.
void pipe_pieceDefaults(ModelParticleTemplate* t, const Vec3f* point) {
    memset(t, 0, sizeof *t);
    t->bounce = 0.2f;
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    t->position[0] = point->x, t->position[1] = point->y, t->position[2] = point->z;
    t->modelId = PIPE_MODEL;
    t->alpha = 255;
    t->motionHandler = 1;
    t->lightMode = 2;
}

void pipe_spurts(const PipeRow* p, s32 ownerTag) {
    BloodSpurtRecord r;
    memset(&r, 0, sizeof r);
    // Three or four spurts. This draw precedes those the service makes from the record, so moving
    // it would change the random sequence.
    r.count = (s16)(3 + (port_traced_random_next() & 1));
    r.position = {p->x, p->y, p->z};
    r.life = 300;
    r.radius = 170.0f;
    // Centred on the heading: starting 32 below it and spanning 64 covers an eighth of a circle to
    // each side.
    r.yawMin = (u16)(p->heading - 32), r.yawRange = 64;
    // The unsigned half-word keeps -40 as 65496. As 65536 is a multiple of 256, the low byte, 216,
    // is still the same byte angle.
    r.pitchMin = (u16)-40, r.pitchRange = 80;
    r.speedMin = 16.2f, r.speedRange = 17.6f;
    r.upwardMin = 19.3f, r.upwardRange = 21.3f;
    r.sizeMin = 0.467f, r.sizeRange = 0.514f;
    r.gravityMin = -1.0f, r.gravityRange = -2.6f;
    r.spinMin = -5.0f, r.spinRange = 10.0f;
    r.landingBurst = 1;
    r.landingFlag = 50;
    r.landingValue1 = 25;
    blood_spawnFromRecord(&r, 0, ownerTag, 1);
}

void pipe_pelletFan(const PipeRow* p, s32 ownerTag) {
    Vec3f centre = {p->x, p->y, p->z};
    // The radius lies between 31 and 104, and the factor 1/104 passed below scales the largest to
    // 1. In the pellet spawner r * k thus runs from about 0.3 to 1, so a larger fan also spreads
    // further sideways.
    float radius = 31.0f + 73.0f * math_randomUnit();
    s32 count = 4 + (s32)math_randomBelow(3);
    // The heading goes in a quarter turn ahead, and pipeexplode_spawnPellet takes the same 64 off
    // again. Change both together or the pellets no longer fly along the pipe.
    scatter_verticalFan(p->heading + 64, 0, 255, count, PIPE_SCATTER_PELLET, &centre, radius, 1.0f / 104.0f,
                        nullptr, 0, ownerTag);
}

void pipe_spray(const PipeRow* p, s32 ownerTag) {
    BurstStreakParams b;
    memset(&b, 0, sizeof b);
    b.countMin = 30, b.countRange = 15;
    b.start = {p->x, p->y, p->z};
    // Covers the half circle in front of the mouth, a quarter turn to each side of the heading.
    b.yawMin = (u16)(p->heading - 64), b.yawRange = 128;
    b.pitchMin = (u16)-45, b.pitchRange = 90;
    b.wideSpeedMin = 6.0f, b.wideSpeedRange = 2.55f;
    b.tipSpeedMin = 2.7f, b.tipSpeedRange = 3.42f;
    memset(b.wideColour, 0xFF, sizeof b.wideColour);
    memset(b.tipColour, 0xFF, sizeof b.tipColour);
    b.flags = 9;
    b.lifeMin = 16, b.lifeRange = 22;
    b.presets = 0x1601;
    b.halfWidthMin = 4.14f, b.halfWidthRange = 4.86f;
    b.alphaMin = 127, b.alphaRange = 127;
    b.fadeStart = 10, b.fadeRate = 25;
    b.typeByte = 0;
    burst_streaksFromRecord(&b, ownerTag);
}

// Makes two bursts from one record. The second keeps the position, speeds, angles and element
// counts of the first, so a change to those fields alters both.
void pipe_systemBursts(const PipeRow* p, s32 ownerTag) {
    BurstRibbonAtParams b;
    memset(&b, 0, sizeof b);
    b.position = {p->x, p->y, p->z};
    b.halfWidthMin = 10.0f, b.halfWidthRange = 30.0f;
    b.gravityMin = 1.5f, b.gravityRange = 1.0f;
    b.speedMin = 20.0f, b.speedRange = 40.0f;
    b.yawMin = (u16)(p->heading - 25), b.yawRange = 50;
    b.pitchMin = (u16)-50, b.pitchRange = 60;
    b.elementMin = 3, b.elementRange = 2;
    u32 words[6] = {1, 7, 0, 0, 0, 0};
    // Writes six words in one go from steps onwards, so steps and the fields behind it must stay
    // 24 contiguous bytes in this order.
    memcpy(&b.steps, words, sizeof words);
    b.brightness = 0xA0, b.alpha = 0xFF;
    b.countMin = 15, b.countRange = 8;
    b.timerMin = 60, b.timerRange = 20;
    b.texture = 6, b.ribbonFlags = 8;
    burst_particleSystemsAt(&b, ownerTag);
    b.countMin = 10, b.countRange = 6;
    // A range of 0 fixes the timer at 100, where the first burst varies it from 60 upwards.
    b.timerMin = 100, b.timerRange = 0;
    b.texture = 6, b.ribbonFlags = 9;
    // Only this word differs from the first burst; the array is a local copy, so the block has to
    // be copied into the record again.
    words[3] = 5;
    memcpy(&b.steps, words, sizeof words);
    burst_particleSystemsAt(&b, ownerTag);
}

void pipe_jet(const PipeRow* p, s32 ownerTag) {
    float s = pipe_sin(p->heading), c = pipe_cos(p->heading);
    FallingJetParams j;
    memset(&j, 0, sizeof j);
    // The push is 10 along the heading on the level and 3 upwards.
    j.velocity = {10.0f * s, 3.0f, 10.0f * c};
    j.gravity = -3.71f;
    j.byte16 = 4;
    j.spreadA = 3.3f, j.spreadB = 0.7f;
    j.byte28 = 6;
    j.value32 = 0.4f;
    j.byte36 = 128;
    j.half38 = 255;
    j.value40 = 1.84f, j.value44 = 47.0f;
    const u8 a[4] = {2, 5, 5, 51}, b[4] = {3, 85, 30, 0};
    memcpy(j.bytes48, a, 4);
    memcpy(j.bytes52, b, 4);
    j.byte56 = 0;
    j.value60 = 0.3f;
    j.elements = 20;
    // The start point lies 150 units behind the mouth, against the heading. For pipe 2, with
    // heading 63, x goes from -1980 to about -2130 and z hardly changes.
    Vec3f at = {p->x - 150.0f * s, p->y, p->z - 150.0f * c};
    fx_spawnFallingJet(&j, &at, ownerTag, 1);
}

}  // namespace

// Runs the steps in a fixed order because they draw from shared random numbers. An index outside 0
// to 2 does nothing, which also keeps the zero row of the table out of use.
void pipeexplode_start(s32 pipe, s32 ownerTag) {
    if (pipe < 0 || pipe >= PIPE_COUNT) return;
    const PipeRow* p = &PipeTable[pipe];
    player_startCameraQuake(playerCountMinusOne, PIPE_QUAKE_PRESET, 1);
    pipe_spurts(p, ownerTag);
    // Drawn before the first fan although it decides on the second. Half the time a second fan
    // follows, with a radius and count of its own.
    u32 twice = port_traced_random_next() & 1;
    pipe_pelletFan(p, ownerTag);
    if (twice) pipe_pelletFan(p, ownerTag);
    pipe_spray(p, ownerTag);
    pipe_systemBursts(p, ownerTag);
    // The message is four bytes with the code in the first and the rest zero.
    u8 first[4] = {(u8)pipeFirstCodes[pipe], 0, 0, 0};
    task_broadcast(first, PIPE_TASK_MESSAGE);
    u8 second[4] = {(u8)pipeSecondCodes[pipe], 0, 0, 0};
    task_broadcast(second, PIPE_TASK_MESSAGE);
    pipe_jet(p, ownerTag);
    // The coordinates are cut to whole units and narrowed to 16 bits; the table's largest, 1980 in
    // size, fits easily.
    s32 x = (s16)math_truncToInt(p->x), y = (s16)math_truncToInt(p->y), z = (s16)math_truncToInt(p->z);
    sound_playAt(PIPE_SOUND_A, PIPE_SOUND_VOLUME, 0, 0, 0, x, y, z, PIPE_SOUND_NEAR, PIPE_SOUND_FAR);
    sound_playAt(PIPE_SOUND_B, PIPE_SOUND_VOLUME, 0, 0, 0, x, y, z, PIPE_SOUND_NEAR, PIPE_SOUND_FAR);
}

// Makes one pellet for one point of the fan, thrown in a direction that depends on the byte angle
// u. Its cosine swings the yaw by up to 60 to either side, scaled by r * k, and its sine swings
// the pitch by up to 48. With r * k at 1, u = 0 gives the heading plus 60 at pitch -20. The result
// is 1 whatever partmodel_spawn returns.
s32 pipeexplode_spawnPellet(s32, s32, s32 u, const Vec3f* point, const Vec3f*, float r, float k, s32 h, void*, s32,
                            s32 ownerTag) {
    s32 yaw = h - 64 + math_truncToInt(pipe_cos(u) * 60.0f * r * k);
    // The -20 tilts the whole fan upwards: the pitch runs from -68, steeply up, to 28, downwards.
    s32 pitch = math_truncToInt(pipe_sin(u) * 48.0f) - 20;
    float speed = 18.0f + 31.0f * math_randomUnit();
    ModelParticleTemplate t;
    pipe_pieceDefaults(&t, point);
    t.groundOffset = 1.0f;
    pipe_velocity(speed, pitch, yaw, t.velocity);
    t.spin[0] = math_randomUnit() * 80.0f - 40.0f;
    t.spin[2] = math_randomUnit() * 80.0f - 40.0f;
    // Between -0.837 and -2.589, drawn for each pellet, so pellets thrown alike still come down
    // apart.
    t.gravity = -0.837f - 1.752f * math_randomUnit();
    // One draw sets both sizes, so width and height stay equal.
    t.width = t.height = 29.8f + 72.5f * math_randomUnit();
    t.flags = PIPE_PELLET_FLAGS;
    t.life = 100;
    t.fadeStart = 1;
    t.fadeRate = 255;
    partmodel_spawn(&t, PIPE_LIGHT_SLOTS, 255, 0, ownerTag, 0);
    return 1;
}

// Follows the pellet spawner's scheme, but speed, spread, gravity, size and life come from the
// tuning values, and its pieces also get a ground contact handler.
s32 pipeexplode_spawnDebris(s32, s32, s32 u, const Vec3f* point, const Vec3f*, float r, float k, s32 h, void*, s32,
                            s32 ownerTag) {
    DebrisTuning d = pipe_debrisTuning();
    float speed = (float)d.minSpeed + (float)d.speedRange * math_randomUnit();
    s32 yaw = math_truncToInt((float)d.xzAngle * pipe_cos(u) * r * k) + h - 64;
    s32 pitch = math_truncToInt((float)d.yzAngle * pipe_sin(u)) - 20;
    ModelParticleTemplate t;
    pipe_pieceDefaults(&t, point);
    pipe_velocity(speed, pitch, yaw, t.velocity);
    t.spin[0] = math_randomUnit() * 4.0f - 2.0f;
    t.spin[2] = math_randomUnit() * 4.0f - 2.0f;
    t.gravity = (float)d.minGrav * 0.001f + (float)d.gravRange * 0.001f * math_randomUnit();
    float scale = (float)d.minScale * 0.1f + (float)d.scaleRange * 0.1f * math_randomUnit();
    t.width = t.height = scale;
    // The clearance grows with the piece: a minScale of 1000 with no range gives size 100 and an
    // offset of 10 above the ground.
    t.groundOffset = scale * 0.1f;
    t.flags = PIPE_DEBRIS_FLAGS;
    // The fade time is added on top, so a life value of 300 gives 332 ticks, of which the last 32
    // are the fade.
    t.life = (s16)(d.life + PIPE_FADE_TICKS);
    t.groundHandler = PIPE_DEBRIS_CONTACT;
    t.fadeStart = PIPE_FADE_TICKS;
    t.fadeRate = 7;
    ModelParticle* piece = partmodel_spawn(&t, PIPE_LIGHT_SLOTS, 255, 4, ownerTag, 0);
    // The spawn can yield no piece, and then there is nowhere to keep the stop speed.
    if (piece != nullptr) {
        // The vertical speed that separates resting from bouncing. It travels in the piece's extra
        // bytes, and pipeexplode_debrisContact reads the same four bytes back.
        const float stopping = -18.0f;
        memcpy(piece->extra, &stopping, 4);
    }
    return 1;
}

// Decides between rest and bounce by the fall speed at contact. Against the stop speed of -18, a
// piece falling at -10 comes to rest, while one at -30 or at exactly -18 bounces.
s32 pipeexplode_debrisContact(ModelParticle* p, const s16*, const float*, float ground) {
    // Puts the piece back on the surface in both cases, so that it does not carry on from below
    // the ground.
    p->t.position[1] = ground + p->t.groundOffset;
    float stopping;
    memcpy(&stopping, p->extra, 4);
    if (stopping < p->t.velocity[1]) {
        // A slow landing: the piece lies still and fades.
        p->t.velocity[0] = p->t.velocity[1] = p->t.velocity[2] = 0.0f;
        p->t.flags &= ~(u32)PIPE_DEBRIS_STILL;
        // Cuts the life to the fade time so that the fade starts at once; a piece with less life
        // left keeps what it has.
        if (p->t.life > PIPE_FADE_TICKS) p->t.life = PIPE_FADE_TICKS;
        return 1;
    }
    // With a bounce of 0.2 a fall of -30 turns into a rise of 6, and sideways speed and spin drop
    // to a fifth as well, so each bounce is much weaker.
    float e = p->t.bounce;
    p->t.velocity[1] = -(p->t.velocity[1] * e);
    p->t.velocity[0] *= e;
    p->t.velocity[2] *= e;
    for (float& s : p->t.spin) s *= e;
    return 1;
}

void pipeExplode_reset() {}

// ---- The jet's splash ----

namespace {

enum : s32 {
    SPLASH_PUDDLE_FLAGS = 17,
    SPLASH_PUDDLE_LIFE = 150,
    SPLASH_PUDDLE_PRESETS = 0x00030002,  // combiner preset 3, render preset 2
    SPLASH_ELEMENTS = 7,
    SPLASH_TIMER = 60,
    SPLASH_FLAGS = 8,
    SPLASH_GROW_STEP = 1,
};

// Indexed by math_randomBelow(3) in splash_puddle; the count there must match this length.
const u8 splashPuddleSprites[3] = {15, 16, 17};

// The splash's spray draws like the cutscene sparks but with the primitive
// colour in mode 9.
const RibbonRenderBlock splashRender = {0, 0x1, 0x160600, 3, 0x10, {0, 0, 0}, 0x80, 0x20, 9, 0, {0, 0}};

// Lays a quad on the triangle that was hit. The random draws run sprite, size, angle, variant.
void splash_puddle(const ParticleSystem* s, const RibbonParams* p, const GroundHit* ground, const Vec3f& at) {
    QuadTemplate q;
    memset(&q, 0, sizeof q);
    q.flags = SPLASH_PUDDLE_FLAGS;
    q.life = SPLASH_PUDDLE_LIFE;
    q.spriteId = splashPuddleSprites[math_randomBelow(3)];
    // The ribbon's brightness-and-alpha half-word, its bytes swapped.
    q.alpha = p->alpha, q.brightness = p->brightness;
    q.blue = 0xFF;
    q.presets = SPLASH_PUDDLE_PRESETS;
    const float half = 50.0f + 50.0f * math_randomUnit();
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    // The sum of two random bits gives 0, 1 or 2, with 1 twice as likely as either other value.
    const s32 variant = (s32)(port_traced_random_next() & 1) + (s32)(port_traced_random_next() & 1);
    quad_spawnAttached(&q, 0, 0, ground->tri, at.x, at.y, at.z, half, half, angle, variant, 0, s->head.ownerTag,
                       s->head.list);
}

// Creates a short-lived ribbon of seven elements at the landing point. It takes colour, texture,
// gravity and sideways speed from the jet's ribbon, so the spray carries on in the jet's
// direction.
void splash_spray(const ParticleSystem* s, const RibbonParams* p, const Vec3f& at) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = at;
    t.timer = SPLASH_TIMER;
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    t.capacity = SPLASH_ELEMENTS;
    t.lightingWord = s->t.lightingWord;
    RibbonParams q;
    memset(&q, 0, sizeof q);
    q.halfWidth = 0.75f * p->halfWidth;
    q.xSpeed = p->xSpeed;
    // The launch speed is new, 15 to 30, and does not depend on how fast the jet fell.
    q.startSpeed = 15.0f + 15.0f * math_randomUnit();
    q.zSpeed = p->zSpeed;
    q.gravity = p->gravity;
    q.flags = SPLASH_FLAGS;
    q.texture = p->texture, q.brightness = p->brightness, q.alpha = p->alpha;
    psys_createWithParams(&t, &q, 0, SPLASH_GROW_STEP, 0, 0, 0, 0, 0, 0, 0, &splashRender, nullptr,
                          s->head.ownerTag, s->head.list);
}

}  // namespace

// Takes x and z from the ribbon's tail element and the height from the ground, and ignores the
// three coordinates passed in.
s32 pipeexplode_jetSplash(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    RibbonParams* p = ribbon_params(s);
    // Switches the ribbon to its shrinking step, so the jet ends as the splash begins.
    p->motionStep = PIPE_SPLASH_SHRINK_STEP;
    const RibbonElement* e = ribbon_element(s, s->tail);
    const Vec3f at = {e->x, height, e->z};
    splash_puddle(s, p, ground, at);
    splash_spray(s, p, at);
    return 1;
}

void fx_spawnFallingJet(const FallingJetParams*, const Vec3f*, s32, s32) { port_left_out("fx_spawnFallingJet"); }
