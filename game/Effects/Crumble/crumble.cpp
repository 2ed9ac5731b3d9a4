// Crumbling characters.
#include "game/Effects/Crumble/crumble.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Breaks a character of kind CRUMBLE_KIND into flying model chunks, dust bursts and larger pieces.
// crumble_shedChunk and crumble_shedChunkMaybe throw off one chunk at most per call, while
// crumble_burst and crumble_shatter throw many at once. They draw random values, fill a template
// on the stack through cr_chunk or cr_largePiece and hand it to partmodel_spawn; chunks name
// chunk_contact's index as their ground handler. The draws come from shared generators, so adding,
// removing or reordering them changes the values that later draws receive.
enum : s32 {
    CRUMBLE_SOUND = 170,
    CRUMBLE_SOUND_VOLUME = 0x6590,
    CRUMBLE_SOUND_NEAR = 200,
    CRUMBLE_SOUND_FAR = 2000,
    LARGE_PIECE_MODEL = 0,
};

// Angles are in bytes, 256 to a turn. Callers pass values below 0 and above 255, so both helpers
// depend on the wrapping lookup.
static float cr_cos(s32 a) { return math_cosByteWrapped(a); }
static float cr_sin(s32 a) { return math_cosByteWrapped(a - 64); }

// The entry points test this before their first random draw, so a rejected call leaves the
// generators as they were.
static bool cr_isCrumbling(const Character* ch) {
    return ch != nullptr && ch->classId != 0 && ch->kind == CRUMBLE_KIND;
}
// Keeps the top byte of a 16-bit turn: heading 0x4000, a quarter turn, gives 64.
static s32 cr_headingByte(const Character* ch) { return (u16)ch->heading >> 8; }

// The chunk template: sizes, restitution, gravity, life and motion are the
// caller's; the three angles and the spins are drawn by the caller in its
// order and passed in.
static void cr_chunk(ModelParticleTemplate* t, float sx, float sy, const float* angles, const float* position,
                     const float* velocity, float spinX, float spinY, float restitution, float gravity, s32 life) {
    // Fields not set below stay zero, the light fields among them, so a caller that wants those
    // must set them after this call.
    memset(t, 0, sizeof *t);
    // The mean of the two sizes, so 0.03 by 0.05 gives 0.04; chunk_contact uses it as the resting
    // height above the ground.
    t->groundOffset = (sx + sy) / 2.0f;
    t->bounce = restitution;
    t->width = sx, t->height = sy;
    for (s32 i = 0; i < 3; i++) {
        t->rotation[i] = angles[i];
        t->scale[i] = 1.0f;
        t->position[i] = position[i];
        t->velocity[i] = velocity[i];
    }
    t->spin[0] = spinX, t->spin[1] = spinY;
    t->gravity = gravity;
    t->flags = 0x29E9;
    t->life = (s16)life;
    t->modelId = CRUMBLE_CHUNK_MODEL;
    t->alpha = 255;
    t->motionHandler = 1;
    t->groundHandler = CRUMBLE_CHUNK_CONTACT;
    t->matrixHandler = 2;
    t->drawHook = -1;
    t->fadeStart = 32;
    t->fadeRate = 7;
}

static void cr_angles(float* a) {
    for (s32 i = 0; i < 3; i++) a[i] = math_randomUnit() * 360.0f;
}

// Throws one chunk backwards from a random point within the character's radius and height, adding
// half of the character's own speed along its heading.
void crumble_shedChunk(Character* ch) {
    if (!cr_isCrumbling(ch)) return;
    const s32 o = (s32)(port_traced_random_next() & 0xFF);
    const float r = math_randomUnit() * (float)ch->radius;
    // The velocity below uses angle d - 96, which is 96 to 159 behind the heading. That centres on
    // 128, straight back, with about 45 degrees of spread to either side.
    const s32 d = cr_headingByte(ch) - (s32)(port_traced_random_next() & 63);
    const float speed = 3.0f + 5.0f * math_randomUnit();
    const float sx = 0.01f + 0.05f * math_randomUnit();
    const float sy = 0.01f + 0.05f * math_randomUnit();
    float angles[3];
    cr_angles(angles);
    const float yOffset = math_randomUnit() * (float)ch->height;
    const float up = 3.0f + 5.0f * math_randomUnit();
    const float spinX = 25.0f - 50.0f * math_randomUnit();
    const float spinY = 25.0f - 50.0f * math_randomUnit();
    // Lasts 60 to 91.
    const s32 life = 60 + (s32)(port_traced_random_next() & 31);
    const float restitution = 0.25f + 0.2f * math_randomUnit();
    const s32 h = cr_headingByte(ch);
    const float v = ch->speed;
    // The extra 4 starts the chunk above the character's base even when the random height is 0.
    const float position[3] = {ch->posX + cr_cos(o) * r, ch->posY + yOffset + 4.0f, ch->posZ - cr_sin(o) * r};
    const float velocity[3] = {cr_cos(d - 96) * speed + 0.5f * v * cr_cos(h), up,
                               cr_cos(d - 32) * speed + 0.5f * v * cr_cos(h + 64)};
    ModelParticleTemplate t;
    cr_chunk(&t, sx, sy, angles, position, velocity, spinX, spinY, restitution, -1.0f, life);
    // Set after cr_chunk, whose memset would otherwise clear them.
    t.lightOwner = ch;
    t.lightOwnerId = ch->id;
    t.lightMode = 1;
    partmodel_spawn(&t, 3, 255, 0, 255, 0);
}

// Throws a smaller chunk sideways on about half of the calls, without adding the character's
// motion.
void crumble_shedChunkMaybe(Character* ch) {
    if (!cr_isCrumbling(ch)) return;
    if ((port_traced_random_next() & 1) == 0) return;
    const s32 o = (s32)(port_traced_random_next() & 0xFF);
    const float r = math_randomUnit() * (float)ch->radius;
    const float sx = 0.01f + 0.03f * math_randomUnit();
    const float sy = 0.01f + 0.03f * math_randomUnit();
    const s32 h = cr_headingByte(ch);
    // Gives h - 7..h + 8 or h - 135..h - 120. Because the velocity uses sine for x and cosine for
    // z, these point to the two sides of the heading, within about 11 degrees. Both branches make
    // one further draw, so the draw count does not depend on the side.
    const s32 d = (port_traced_random_next() & 1) ? h + 8 - (s32)(port_traced_random_next() & 15)
                                                  : h - 120 - (s32)(port_traced_random_next() & 15);
    const float speed = 3.0f + 5.0f * math_randomUnit();
    float angles[3];
    cr_angles(angles);
    const float yOffset = math_randomUnit() * (float)ch->height;
    const float up = 3.0f + 5.0f * math_randomUnit();
    const float spinX = 25.0f - 50.0f * math_randomUnit();
    const float spinY = 25.0f - 50.0f * math_randomUnit();
    const float position[3] = {ch->posX + cr_cos(o) * r, ch->posY + yOffset + 4.0f, ch->posZ - cr_sin(o) * r};
    const float velocity[3] = {cr_sin(d) * speed, up, cr_cos(d) * speed};
    ModelParticleTemplate t;
    cr_chunk(&t, sx, sy, angles, position, velocity, spinX, spinY, 0.3f, -1.0f, 150);
    partmodel_spawn(&t, 3, 255, 0, 255, 0);
}

// Bounces a chunk on the ground until it lands slowly enough to rest. With restitution 0.4 a fall
// at -10 rebounds at 4, and a return at -4 rebounds at 1.6; a landing at -1.6 is then above the -2
// limit and ends the motion.
s32 chunk_contact(ModelParticle* chunk, const s16*, const float*, float groundHeight) {
    ModelParticleTemplate* t = &chunk->t;
    // Places the chunk a tenth of its offset above its resting height before either outcome, so it
    // does not stay sunk in the ground.
    t->position[1] = groundHeight + 1.1f * t->groundOffset;
    if (t->velocity[1] > -2.0f) {
        memset(t->velocity, 0, sizeof t->velocity);
        // Turns the chunk's starting flags 0x29E9 into 0x2980; the higher bits are kept.
        t->flags &= ~0x6Fu;
        return 1;
    }
    const float e = t->bounce;
    t->velocity[1] = -(t->velocity[1] * e);
    t->velocity[0] *= e;
    // Restitution also slows the sideways motion and the spin, so a chunk loses speed in every
    // direction at a bounce.
    t->velocity[2] *= e;
    for (s32 i = 0; i < 3; i++) t->spin[i] *= e;
    return 1;
}

// A large piece: velocity of `length` at byte yaw and pitch, plus `motion`.
static void cr_largePiece(Character* ch, float length, s32 yaw, s32 pitch, const float* motion) {
    // The x scale alone sizes the piece, in both width and height.
    const float k = ch->scaleX;
    ModelParticleTemplate t;
    // Leaves groundHandler at 0, unlike a chunk, which names CRUMBLE_CHUNK_CONTACT.
    memset(&t, 0, sizeof t);
    t.groundOffset = 20.0f * k;
    t.bounce = 0.6f;
    t.width = t.height = 2.0f * k;
    // Starts in the character's own position and orientation, so the piece appears to come away
    // from the body.
    t.rotation[0] = ch->pitch, t.rotation[1] = ch->headingDeg, t.rotation[2] = ch->rollDeg;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = ch->posX, t.position[1] = ch->posY, t.position[2] = ch->posZ;
    Vec3f v;
    math_directionFromByteAngles(yaw, pitch, &v, length);
    // The y part of motion is not used; vertical speed comes from the pitch and length alone.
    t.velocity[0] = v.x + motion[0], t.velocity[1] = v.y, t.velocity[2] = v.z + motion[2];
    t.spin[0] = 30.0f - 60.0f * math_randomUnit();
    t.spin[1] = 30.0f - 60.0f * math_randomUnit();
    t.gravity = -1.6f;
    t.flags = 0x39E8;
    // Lasts 16 to 31, much shorter than a chunk.
    t.life = (s16)(16 + (s32)(port_traced_random_next() & 15));
    t.modelId = LARGE_PIECE_MODEL;
    t.alpha = 255;
    t.motionHandler = 1;
    t.matrixHandler = 2;
    t.drawHook = -1;
    t.fadeStart = 16;
    t.fadeRate = 15;
    partmodel_spawn(&t, 3, 255, 0, 255, 0);
}

// Draws a timer of 25..32, an alpha of 128..255 and 2..5 elements, in that order and after the
// caller has drawn the size.
static void cr_systemBurst(const Vec3f* point, const Vec3f* velocity, float size) {
    const s32 timer = (s32)(port_traced_random_next() & 7) + 25;
    const s32 alpha = 128 + (s32)(port_traced_random_next() & 127);
    const s32 elements = (s32)(port_traced_random_next() & 3) + 2;
    particle_spawnSystemPreset(point, velocity, timer, alpha, 1.6f, size, 1.0f, 1.0f, elements, 0, 1, 1, nullptr, 16,
                               15, 0, 255, 0);
}

// Blows the character apart with 6 to 9 chunks, 10 to 13 dust bursts, two large pieces and a
// sound.
void crumble_burst(Character* ch) {
    if (!cr_isCrumbling(ch)) return;
    const s32 chunks = 6 + (s32)(port_traced_random_next() & 3);
    const s32 bursts = 10 + (s32)(port_traced_random_next() & 3);
    const float v = ch->speed;
    const s32 h = cr_headingByte(ch);
    // Half of the character's speed along its heading, shared by the chunks, dust and pieces so
    // that the debris carries on the way it was moving.
    const float motion[3] = {0.5f * v * cr_cos(h), 0.0f, 0.5f * v * cr_cos(h + 64)};
    const float radius = (float)ch->radius, height = (float)ch->height;
    // The dust cloud sprite waits for the rotating sprite's vertex set-up of a
    // world position; the chunks, bursts, pieces and sound follow.
    for (s32 i = 0; i < chunks; i++) {
        const s32 o = (s32)(port_traced_random_next() & 0xFF);
        const float r = math_randomUnit() * radius;
        // Drawn apart from the position angle o, so a chunk may fly inwards across the body as
        // well as outwards.
        const s32 d = (s32)(port_traced_random_next() & 0xFF);
        const float speed = 2.0f + 4.0f * math_randomUnit();
        const float sx = 0.03f + 0.03f * math_randomUnit();
        const float sy = 0.03f + 0.03f * math_randomUnit();
        float angles[3];
        cr_angles(angles);
        const float y = ch->posY + math_randomUnit() * height + 5.0f;
        const float up = 13.0f + 7.0f * math_randomUnit();
        const float spinX = 25.0f - 50.0f * math_randomUnit();
        const float spinY = 25.0f - 50.0f * math_randomUnit();
        const float position[3] = {ch->posX + cr_cos(o) * r, y, ch->posZ - cr_sin(o) * r};
        const float velocity[3] = {motion[0] + cr_sin(d) * speed, up, motion[2] + cr_cos(d) * speed};
        ModelParticleTemplate t;
        cr_chunk(&t, sx, sy, angles, position, velocity, spinX, spinY, 0.4f, -1.5f, 120);
        partmodel_spawn(&t, 3, 255, 0, 255, 0);
    }
    for (s32 i = 0; i < bursts; i++) {
        const float r = math_randomUnit() * radius;
        const float s = 7.0f + 7.0f * math_randomUnit();
        const s32 e = (s32)(port_traced_random_next() & 0xFF);
        const float y = ch->posY + math_randomUnit() * height + 5.0f;
        const Vec3f point = {ch->posX + r * cr_cos(e), y, ch->posZ - r * cr_sin(e)};
        const float up = 15.0f + 9.0f * math_randomUnit();
        // The same angle places and throws the dust, but with sine and cosine exchanged. The throw
        // is at right angles to the offset from the centre, so the dust swirls round the body
        // before the shared motion is added.
        const Vec3f velocity = {motion[0] + s * cr_sin(e), up, motion[2] + s * cr_cos(e)};
        // With radius 50 the size runs from 13 to 23.
        cr_systemBurst(&point, &velocity, 13.0f + 0.2f * math_randomUnit() * radius);
    }
    for (s32 i = 0; i < 2; i++) {
        // The y scale stretches the random part alone: at scale 2 the length runs from 10 to 70.
        const float length = 10.0f + 30.0f * math_randomUnit() * ch->scaleY;
        const s32 yaw = (s32)(port_traced_random_next() & 127);
        // From -63 to -32, an eighth of a turn to almost a quarter from level.
        const s32 pitch = -32 - (s32)(port_traced_random_next() & 31);
        cr_largePiece(ch, length, yaw, pitch, motion);
    }
    // Coordinates lose their fraction and must fit in 16 bits.
    sound_playAt(CRUMBLE_SOUND, CRUMBLE_SOUND_VOLUME, 0, 0, 0, (s16)(s32)ch->posX, (s16)(s32)ch->posY,
                 (s16)(s32)ch->posZ, CRUMBLE_SOUND_NEAR, CRUMBLE_SOUND_FAR);
}

// Scatters debris from the character's base, mostly sideways: 6 to 9 chunks, 2 to 5 dust bursts
// and up to two large pieces, with no sound.
void crumble_shatter(Character* ch) {
    if (!cr_isCrumbling(ch)) return;
    const float R = (float)ch->radius;
    const s32 n = 6 + (s32)(port_traced_random_next() & 3);
    for (s32 i = 0; i < n; i++) {
        const s32 o = (s32)(port_traced_random_next() & 0xFF);
        const float r = math_randomUnit() * R;
        const s32 d = (s32)(port_traced_random_next() & 0xFF);
        const float s = 4.0f + 4.0f * math_randomUnit();
        const float sx = 0.02f + 0.04f * math_randomUnit();
        const float sy = 0.02f + 0.04f * math_randomUnit();
        float angles[3];
        cr_angles(angles);
        const float spinX = 25.0f - 50.0f * math_randomUnit();
        const float spinY = 25.0f - 50.0f * math_randomUnit();
        const s32 life = 100 + (s32)(port_traced_random_next() & 63);
        const float position[3] = {ch->posX + cr_cos(o) * r, ch->posY, ch->posZ - cr_sin(o) * r};
        // Keeps a twentieth of the vertical speed, so a fall at -40 leaves the chunk at -2.
        const float velocity[3] = {cr_sin(d) * s, 0.05f * ch->velY, cr_cos(d) * s};
        ModelParticleTemplate t;
        cr_chunk(&t, sx, sy, angles, position, velocity, spinX, spinY, 0.4f, -1.5f, life);
        // A failed spawn ends the chunks early and skips their remaining draws; the dust and
        // pieces below are still tried.
        if (partmodel_spawn(&t, 3, 255, 0, 255, 0) == nullptr) break;
    }
    const s32 bursts = 2 + (s32)(port_traced_random_next() & 3);
    for (s32 i = 0; i < bursts; i++) {
        const float s = 7.0f + 7.0f * math_randomUnit();
        const s32 e = (s32)(port_traced_random_next() & 0xFF);
        const Vec3f point = {ch->posX, ch->posY + 5.0f * math_randomUnit(), ch->posZ};
        const Vec3f velocity = {cr_sin(e) * s, 0.0f, cr_cos(e) * s};
        const float size = 5.0f + 0.2f * math_randomUnit() * R;
        const s32 timer = 25 + (s32)(port_traced_random_next() & 7);
        const s32 alpha = 128 + (s32)(port_traced_random_next() & 127);
        // Gives 2 or 3 elements, where cr_systemBurst gives up to 5.
        const s32 elements = 2 + (s32)(port_traced_random_next() & 1);
        particle_spawnSystemPreset(&point, &velocity, timer, alpha, 1.6f, size, 1.0f, 1.0f, elements, 0, 1, 1,
                                   nullptr, 16, 15, 0, 255, 0);
    }
    // Adding two random bits gives 0, 1 or 2 pieces, with 1 twice as likely as either of the
    // others.
    const s32 pieces = (s32)(port_traced_random_next() & 1) + (s32)(port_traced_random_next() & 1);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    for (s32 i = 0; i < pieces; i++) {
        const float length = 8.0f + 5.0f * math_randomUnit();
        const s32 yaw = (s32)(port_traced_random_next() & 127);
        // From -31 to 32, so these pieces leave nearer to level than those of crumble_burst.
        const s32 pitch = 32 - (s32)(port_traced_random_next() & 63);
        cr_largePiece(ch, length, yaw, pitch, still);
    }
}
