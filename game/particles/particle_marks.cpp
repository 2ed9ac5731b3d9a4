// Material marks: quads and effect sprites left on the ground where drops
// land, drips that fall from marks on floors, coloured splashes and puddles
// that pulse and give off tinted particles.
#include "game/particles/particle_marks.h"

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "port/port_calltrace.h"

// Turns a material number into traces on the ground: quads and sprites laid on triangles, upright
// pulsing sprites, and puddles that send up tinted particles. The spawners zero a template on the
// stack, fill it from the material tables and random draws, and hand it to the quad, effect-sprite
// or timed-task creators. What a mark needs later goes into its owner's extra bytes, written right
// after creation and read back by the update hooks, so both sides have to agree on the record and
// its offset. Handlers are passed as table numbers rather than function pointers.
static void checkMaterial(s32 n, const char* what) {
    // The cast to unsigned lets one comparison reject both ends: -1 becomes 0xFFFFFFFF and fails
    // just as a number past the last material does. Callers index the tables straight after this
    // check, so they depend on port_fatal not coming back.
    if ((u32)n >= (u32)PARTICLE_MATERIALS) port_fatal("%s: material %d outside the material tables", what, (int)n);
}

// ---- Ground mark quads and drips ----

void* particle_spawnQuadSprite(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale, s32 life,
                               s32 additive, s32 lit, s32 leaveDrips, s32 ownerTag, s32 list) {
    checkMaterial(n, "particle_spawnQuadSprite");
    // The picker table holds two runs of PARTICLE_MATERIALS entries, drop sprites first and ground
    // marks second. The added offset selects the second run, so material 2 reaches markPick2 and
    // gets sprite 29 or 30.
    s32 sprite = SpritePickerTable[PARTICLE_MATERIALS + n]();
    bool timed = life != -1;
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    // A life of -1 asks for a mark without a time limit: QUAD_TIMED stays clear and the 300 below
    // just fills the life field.
    t.flags = 0xF700 | (timed ? QUAD_TIMED : 0) | (particle_materials[n].retain ? QUAD_LOAD_MODE_62 : 0);
    t.life = (s16)(timed ? life : 300);
    t.spriteId = (u8)sprite;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.red = t.green = t.blue = t.colourAlpha = 255;
    t.primMode = 3;
    t.envMode = 4;
    // Two half-words share this field: the upper one follows lit, the lower one additive. A lit
    // mark that is not additive gets 0x003B0003.
    t.presets = (u32)(lit ? 0x3B : 0x22) << 16 | (additive ? 2u : 3u);
    t.viewMask = 0xFF;
    t.fadeStart = PARTICLE_MARK_FADE_TICKS;
    // 255 / 51 is 5 with no remainder, so 51 steps of 5 cover the whole alpha range. Another tick
    // count should divide 255 evenly too, or the steps will fall short of it.
    t.fadeRate = 255 / PARTICLE_MARK_FADE_TICKS;
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 mirrors = (s32)(port_traced_random_next() & 3);
    Quad* q = quad_spawnAt(&t, 0, 0, triangle, position->x, position->y, position->z, scale, scale, angle, mirrors,
                           lit ? 3 : 0, lit ? 255 : 0, 0, ownerTag, list);
    // Drips need both a mark to fall from and a triangle to take a normal from; without either,
    // the quad, or null, is the whole result.
    if (q == nullptr || !leaveDrips || triangle == nullptr) return q;
    Vec3f a, b, normal, unit;
    math_triangleAxes(triangle, &a, &b, &normal);
    // The normal has to be of unit length for the fixed limit below to work as an angle. Going on
    // needs unit.y above 0.5, which is a normal less than 60 degrees from straight up; exactly 0.5
    // already returns without drips.
    vec_normalize(&normal, &unit, nullptr, nullptr);
    // Only a face that looks up drips: its normal against straight down.
    if (-unit.y >= -0.5f) return q;
    // The task gets the quad's life, owner tag and list, and counts down just when the mark is
    // timed, so the dripping lasts as long as the mark was given. If no task can be made, the quad
    // is still returned and simply does not drip.
    TimedTask* task = task_create(t.life, -1, PARTICLE_DRIP_TASK_UPDATE, -1, timed ? TASK_FLAG_COUNTDOWN : 0, 0,
                                  sizeof(ParticleDripData), ownerTag, list);
    if (task != nullptr) {
        ParticleDripData* d = (ParticleDripData*)task->data;
        // Zeroing also sets the countdown to 0, so the first update with at least one elapsed tick
        // takes it below zero and releases a drop at once.
        memset(d, 0, sizeof *d);
        d->size = 4.5f * scale;
        d->position = *position;
        d->alpha = (u8)alpha;
        d->lit = (u8)lit;
        d->material = (u8)n;
    }
    return q;
}

// A world object leaves a lit mark of its material on the triangle it stands
// on: the record holds the triangle after its first word.
void* particle_worldObjectMark(const Vec3f* position, const void* record, const u8* material, s32 ownerTag,
                               s32 list) {
    // The draw is 0 to 55, so alpha runs from 200 to 255 and still fits the byte it is cast to
    // later. By the same reckoning the scale lies between 10 and 35 and the life between 150 and
    // 300 ticks.
    s32 alpha = 200 + (s32)math_randomBelow(56);
    float scale = 10.0f + 25.0f * math_randomUnit();
    s32 life = 150 + (s32)math_randomBelow(151);
    const s16* triangle = (const s16*)((const u8*)record + 4);
    const Vec3f at = {position->x, position->y + 5.0f, position->z};
    return particle_spawnQuadSprite(*material, alpha, triangle, &at, scale, life, 0, 1, 0, ownerTag, list);
}

void particle_dripTaskUpdate(TimedTask* task) {
    ParticleDripData* d = (ParticleDripData*)task->data;
    // Counts in elapsed ticks, not calls, so the dripping rate does not depend on the frame rate.
    // One call releases at most one drop, however long the frame was.
    d->countdown = (s16)(d->countdown - (s32)game_frameTicks);
    if (d->countdown >= 0) return;
    static const Vec3f still = {0.0f, 0.0f, 0.0f};
    s32 life = 35 + (s32)math_randomBelow(41);
    float gravity = -(0.657f - 0.157f * math_randomUnit());
    // The drop starts at rest with wobble on and both landing and bounce off. It inherits the
    // task's owner tag and list, and the mark's size, alpha and material stored when the task was
    // made.
    particle_spawnSprite(&d->position, &still, d->material, life, gravity, d->size, 1.0f, 1.0f, d->alpha, 0, d->lit,
                         nullptr, 1, 0, task->ownerTag, task->list);
    // The next wait is 30 to 140 ticks. It replaces the countdown instead of being added to it, so
    // ticks overshot below zero are dropped.
    d->countdown = (s16)(30 + math_randomBelow(111));
}

// ---- Mark effect sprites ----

void* particle_spawnFxSprite(s32 n, s32 alpha, const Vec3f* position, s32 lit, float scale, s32 ownerTag, s32 list) {
    checkMaterial(n, "particle_spawnFxSprite");
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    // Without the PARTICLE_MATERIALS offset this takes the first run of the table, so the upright
    // mark shows one of the sprites the material's drops use.
    t.spriteId = (u8)SpritePickerTable[n]();
    t.combinePreset = lit ? 0x3B : 0x22;
    t.renderPreset = 3;
    t.life = 100;
    memset(t.colour, 255, 4);
    t.halfWidth = t.halfHeight = scale;
    t.position = *position;
    t.scale = {1.0f, 1.0f, 1.0f};
    // The two values differ in one bit, 0x40000000, which is set for materials marked retain.
    t.flags = particle_materials[n].retain ? 0x4CDC0009u : 0x0CDC0009u;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.primMode = 3;
    t.envMode = 4;
    memset(t.viewMask, 0xFF, 4);
    t.lightParam = 255;
    t.fadeStart = PARTICLE_MARK_FADE_TICKS;
    t.fadeRate = 255 / PARTICLE_MARK_FADE_TICKS;
    s32 mirrors = (s32)(port_traced_random_next() & 3);
    FxSprite* s = fxsprite_create(&t, nullptr, 0, PARTICLE_PULSE_SECOND, 0, PARTICLE_MARK_BUILDER, mirrors,
                                  lit ? 3 : 0, lit ? 255 : 0, sizeof(ParticlePulseData), ownerTag, list);
    if (s == nullptr) return nullptr;
    ParticlePulseData* d = (ParticlePulseData*)s->extra;
    memset(d, 0, sizeof *d);
    // Rates are 6 to 8 angle units per tick and a full turn is 256 units, so one pulse takes 32 to
    // about 43 ticks. The amplitudes are fractions from 0.1 to 0.3.
    d->rate = (u8)(6 + math_randomBelow(3));
    d->amplitude[0] = 0.1f + 0.2f * math_randomUnit();
    d->amplitude[1] = 0.1f + 0.2f * math_randomUnit();
    return s;
}

s32 particle_fxSpritePulse(FxSprite* s) {
    ParticlePulseData* d = (ParticlePulseData*)s->extra;
    // The cast to a byte wraps the angle at 256, a full turn, so it can run on without a range
    // check.
    d->angle = (u8)(d->angle + d->rate * (s32)game_frameTicks);
    float sine = particle_sine(d->angle);
    // The sine enters with opposite signs, so the sprite gets lower as it gets wider. With
    // amplitudes up to 0.3, the width factor stays within 0.7 to 1.3 and the height factor within
    // 1.0 to 1.6; particle_fxSpriteVertices multiplies them into the sizes.
    s->t.scale.x = 1.0f + d->amplitude[0] * sine;
    s->t.scale.y = 1.3f - d->amplitude[1] * sine;
    return 1;
}

void* particle_fxSpriteVertices(FxSprite* s, s32 view) {
    s32 created = 0;
    EffectVertex* out = (EffectVertex*)fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (out == nullptr) return nullptr;
    // A new block gets the stored vertices in both of its halves. The loop below writes just
    // positions and flags, so the remaining vertex fields come from this copy, and later calls
    // that find the block already made rely on it.
    if (created) {
        u8* block = (u8*)s->frameBlocks[view];
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    const FxSpriteTemplate& t = s->t;
    float w = t.halfWidth * t.scale.x, h = t.halfHeight * t.scale.y;
    float p = object_viewCosine[view], q = object_viewSine[view];
    float x = t.position.x, y = t.position.y, z = t.position.z;
    // The quad stands upright and is turned about the vertical axis by the view's angle. Its foot
    // stays at y and it grows upwards by the whole of h, while the width spreads by w to both
    // sides: a halfWidth of 10 at scale 1.2 gives a quad 24 wide.
    const float corners[4][3] = {
        {x + w * p, y, z - w * q}, {x - w * p, y, z + w * q}, {x - w * p, y + h, z + w * q}, {x + w * p, y + h, z - w * q}};
    for (s32 i = 0; i < 4; i++) {
        // Vertices hold whole units in 16 bits, so the fractions are cut off and the corners must
        // lie within -32768 to 32767.
        out[i].x = (s16)math_truncToInt(corners[i][0]);
        out[i].y = (s16)math_truncToInt(corners[i][1]);
        out[i].z = (s16)math_truncToInt(corners[i][2]);
        out[i].flag = 0;
    }
    return out;
}

// ---- Splashes and puddles ----

void* particle_spawnColouredQuad(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                 s32 ownerTag, s32 list) {
    checkMaterial(n, "particle_spawnColouredQuad");
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = 0x67B02;
    t.life = 300;
    // The sprite is the same for all materials; the colour taken from the material table is what
    // tells them apart.
    t.spriteId = 56;
    t.red = particle_materials[n].colour[0];
    t.green = particle_materials[n].colour[1];
    t.blue = particle_materials[n].colour[2];
    t.colourAlpha = 255;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.primMode = 3;
    t.envMode = 4;
    t.presets = 0x22u << 16 | 3;
    t.viewMask = 0xFF;
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 mirrors = (s32)(port_traced_random_next() & 3);
    if (triangle != nullptr)
        return quad_spawnAttached(&t, 0, 0, triangle, position->x, position->y, position->z, scale, scale, angle,
                                  mirrors, 0, ownerTag, list);
    return quad_spawnRotated(&t, nullptr, 0, 0, position->x, position->y, position->z, scale, scale, angle, mirrors, 0,
                             ownerTag, list);
}

void particle_spawnGroundSplash(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                s32 ownerTag, s32 list) {
    particle_spawnColouredQuad(n, alpha, triangle, position, scale * 0.5f, ownerTag, list);
    if (n == 5 || n == 2) return;
    // Puddle sizes use a much smaller unit than quads: a scale of 100 gives a quad of 50 but a
    // puddle of 0.03. At a growth of 1.01 per tick, the base size becomes about 2.7 times as large
    // over 100 ticks.
    particle_spawnPuddle(n, alpha, 100, triangle, scale * 0.0003f, 1.01f, position, ownerTag, list);
}

void* particle_spawnPuddle(s32 n, s32 alpha, s32 life, const s16* triangle, float scale, float growth,
                           const Vec3f* position, s32, s32) {
    checkMaterial(n, "particle_spawnPuddle");
    // Unlike in particle_spawnQuadSprite, -1 does not lift the time limit here: the timed flag is
    // set in either case, and the puddle gets 300 ticks.
    if (life == -1) life = 300;
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = (u8)SpritePickerTable[PARTICLE_MATERIALS + n]();
    t.combinePreset = 0x22;
    t.renderPreset = 3;
    t.life = (s16)life;
    memset(t.colour, 255, 4);
    t.halfWidth = t.halfHeight = scale;
    t.position = *position;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = FXSPRITE_TIMED | FXSPRITE_FADE_ALPHA | FXSPRITE_USE_PRIM_MODE | FXSPRITE_USE_ENV_MODE;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.primMode = 3;
    t.envMode = 4;
    t.fadeStart = (s16)life;
    // Spreads the fade over the whole life in whole steps: a life of 100 gives 2 per tick. The
    // test keeps a life of 0 from dividing by zero, and a life above 255 from rounding down to a
    // rate of 0.
    t.fadeRate = (s16)(life > 0 && life <= 255 ? 255 / life : 1);
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 mirrors = (s32)(port_traced_random_next() & 3);
    // The caller's owner tag and list are not used: the puddle is made with PARTICLE_NO_OWNER and
    // list 0.
    FxSprite* s = fxsprite_spawnAttachedSimple(&t, nullptr, PARTICLE_PUDDLE_UPDATE, PARTICLE_PUDDLE_SECOND, scale,
                                               scale, 0, mirrors, angle, nullptr, triangle, 0,
                                               sizeof(ParticlePuddleData), PARTICLE_NO_OWNER, 0);
    if (s == nullptr) return nullptr;
    // The puddle's own record starts behind the first FXSPRITE_BASIS_BYTES of the extra bytes.
    // particle_puddleUpdate and particle_puddleGrow use the same offset, so the three must change
    // together.
    ParticlePuddleData* d = (ParticlePuddleData*)(s->extra + FXSPRITE_BASIS_BYTES);
    memset(d, 0, sizeof *d);
    d->rate[0] = (s8)(2 + math_randomBelow(5));
    d->rate[1] = (s8)(2 + math_randomBelow(5));
    // The amplitudes are 10 to 30 percent of the starting size and stay fixed, so as baseSize
    // grows the pulse becomes weaker in proportion.
    d->amplitude[0] = (0.1f + 0.2f * math_randomUnit()) * scale;
    d->amplitude[1] = (0.1f + 0.2f * math_randomUnit()) * scale;
    d->baseSize = scale;
    d->growth = growth;
    d->material = (u8)n;
    return s;
}

void* particle_spawnTintedFxSprite(s32 n, s32 life, const Vec3f* position, const s16* triangle, float scale, float,
                                   s32, s32, s32 ownerTag, s32 list) {
    // A material outside the tables gives null here instead of stopping the program, so callers
    // have to expect null for that as well.
    if ((u32)n >= (u32)PARTICLE_MATERIALS) return nullptr;
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 56;
    t.combinePreset = 0x22;
    t.renderPreset = 3;
    t.life = (s16)life;
    t.colour[0] = particle_materials[n].colour[0];
    t.colour[1] = particle_materials[n].colour[1];
    t.colour[2] = particle_materials[n].colour[2];
    t.colour[3] = 255;
    t.halfWidth = t.halfHeight = scale;
    t.position = *position;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = FXSPRITE_TIMED | FXSPRITE_USE_PRIM_MODE | FXSPRITE_USE_ENV_MODE;
    t.alpha = 255;
    t.brightness = 255;
    t.primMode = 3;
    t.envMode = 4;
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 mirrors = (s32)(port_traced_random_next() & 3);
    return fxsprite_spawnAttachedSimple(&t, nullptr, 0, 0, scale, scale, 0, mirrors, angle, nullptr, triangle, 0, 0,
                                        ownerTag, list);
}

s32 particle_puddleUpdate(FxSprite* s) {
    ParticlePuddleData* d = (ParticlePuddleData*)(s->extra + FXSPRITE_BASIS_BYTES);
    s32 ticks = (s32)game_frameTicks;
    float* sizes[2] = {&s->t.halfWidth, &s->t.halfHeight};
    for (s32 i = 0; i < 2; i++) {
        // Width and height each have their own angle and rate, 2 to 6 units per tick, so they
        // drift out of step and the outline keeps changing.
        d->angle[i] = (u8)(d->angle[i] + d->rate[i] * ticks);
        *sizes[i] = d->baseSize + d->amplitude[i] * particle_sine(d->angle[i]);
    }
    // Adds 0.15 to 0.25 per unit of frame time, which makes one particle every 4 to 7 units or so.
    // The remainder stays in the accumulator, and the loop gives off several particles after a
    // long frame.
    d->accumulator += (0.15f + 0.1f * math_randomUnit()) * game_frameTime;
    while (d->accumulator > 1.0f) {
        d->accumulator -= 1.0f;
        float mean = (s->t.halfWidth + s->t.halfHeight) / 2.0f;
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        // The factor 500 turns the small puddle size into world units: a mean of 0.03 scatters
        // particles up to 15 units from the centre. The sine of a + 64, a quarter turn on, serves
        // as the cosine.
        float dist = math_randomUnit() * 500.0f * mean;
        Vec3f at = {s->t.position.x + dist * particle_sine(a), s->t.position.y - 3.5f,
                    s->t.position.z + dist * particle_sine(a + 64)};
        static const Vec3f still = {0.0f, 0.0f, 0.0f};
        s32 life = 150 + (s32)math_randomBelow(51);
        float growFactor = (10106.0f + 154.0f * math_randomUnit()) / 10000.0f;
        float gravity = (25.0f * math_randomUnit() - 50.0f) / 1000.0f;
        particle_spawnKind(d->material, &at, &still, life, 471.0f * mean, growFactor, 1.0f, gravity, 155, life, 1, 1,
                           s->head.ownerTag, s->head.list);
    }
    return 1;
}

s32 particle_puddleGrow(FxSprite* s) {
    // Puddles without a time limit keep their size; otherwise the repeated multiplication would
    // enlarge them without end.
    if (!(s->t.flags & FXSPRITE_TIMED)) return 1;
    ParticlePuddleData* d = (ParticlePuddleData*)(s->extra + FXSPRITE_BASIS_BYTES);
    // Multiplies once per elapsed tick, so a frame of two ticks at 1.01 gives 1.0201, the same as
    // two short frames. The visible size follows when particle_puddleUpdate next computes it from
    // baseSize.
    for (s32 i = (s32)game_frameTicks; i > 0; i--) d->baseSize *= d->growth;
    return 1;
}
