// The particle update, its hook tables and the generic behaviour hooks.
#include "game/particles/particle.h"

#include <cstring>

#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/Effects/SharedHooks/shared_hooks.h"
#include "game/Effects/SmallHooks/small_hooks.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/SprayJet/sprayjet.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/collision/collision_ground.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/levels/effect_objects.h"
#include "game/objects/burst_ring.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/followfx.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/laserfx.h"
#include "game/particles/charkind.h"
#include "port_fpu.h"

#include "port_ram.h"
// Steps a particle once per frame and routes its events through one set of function tables. The
// update ages, moves, fades, grows and animates the particle, then calls the behaviour hook its
// template names by index. Expired life, an animation end flagged as final, or a hook returning 0
// leads to the optional death hook and then object_kill. Kill, delete and message calls go through
// the same tables by handler class. Counters and damping step by whole ticks, while motion uses
// the float frame time, so both must describe the same frame.
GAME_BSS s32 particle_settingWord;

const DisplayListCommand particle_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF},  // texture on, full scale
    {dl_word(DL_OP_OTHER_MODE_L, 0x001E01), 0},           // alpha compare off
    {dl_word(DL_OP_BLEND_COLOUR), 0x00000020},
    {dl_word(DL_OP_ENDDL), 0},
};

// The geometry-mode command ANDs the mode with its 24-bit operand, then ORs in the second word.
// 0xF0FFFF therefore only clears bits, and 0xFFFFFF keeps every bit while 0x00200005 is added.
const DisplayListCommand particle_trailList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_OTHER_MODE_L, 0x001E01), 0},
    {dl_word(DL_OP_TEXTURE), 0},           // texture off
    {dl_word(DL_OP_GEOMETRY_MODE, 0xF0FFFF), 0},           // clear 0x0F0000
    {dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x00200005},
    {dl_word(DL_OP_ENDDL), 0},
};

// Templates store plain indices into this table, so the order of entries is part of the data
// format. Death and pre-draw indices are offsets from 40 and 41 and their ranges overlap: death
// hook 1 and pre-draw hook 0 both reach entry 41.
ParticleHookTables particle_hookTables = {
    {
        /*  0 */ swoosh_sparkHook0,
        /*  1 */ swoosh_sparkHook1,
        /*  2 */ particle_behaviourDrag,
        /*  3 */ bubble_riseToSurface,
        /*  4 */ bubble_wobble,
        /*  5 */ particle_driftOffsets,
        /*  6, 7 */ particle_dampVelocityXZ, particle_dampVelocityXZ,  // the heavy footsteps' dust
        /*  8 */ particle_behaviourDrag,
        /*  9 */ particle_dampVelocityXZ,  // the ground slam's dust: the same horizontal damping
        /* 10 */ particle_dampVelocityXZ,
        /* 11 */ laserfx_muzzlePulse,
        /* 12 */ vent_swing,
        /* 13 */ phook_sineOut,
        /* 14 */ phook_splashBelow,
        /* 15 */ phook_sineOutSplash,
        /* 16 */ particle_dampVelocity,
        /* 17 */ ring_pieceBehaviour,
        /* 18 */ collision_particleHook,
        /* 19 */ fx_particleFollowOwner,
        /* 20 */ bubble_drift,
        /* 21 */ bubble_driftToSurface,
        /* 22 */ particle_wobbleDamped,
        /* 23 */ particle_behaviourBob,
        /* 24 */ charkind_particleFlicker,
        /* 25 */ phook_sine,
        /* 26 */ particle_dampVelocityY,
        /* 27 */ particle_bounceCheck,
        /* 28 */ particle_dampAndBounce,
        /* 29 */ particle_dampXZAndBounce,
        /* 30 */ phook_followCharacter,
        /* 31 */ phook_followGrowFade,
        /* 32 */ phook_sineDamped,
        /* 33 */ particle_wobbleAndLand,
        /* 34 */ particle_wobble,
        /* 35 */ particle_landCheck,
        /* 36 */ jet_splashDropHook,
        /* 37 */ dbobj_particleHook,
        /* 38 */ particle_wobbleSize,
        /* 39 */ particle_expandAndFade,
        /* 40 */ followfx_particleDied,
        /* 41 */ laserfx_muzzleDrawTest,
        /* 42 */ laserfx_targetDrawTest,
        /* 43 */ collision_particleEndHook,
        /* 44 */ particle_hookNever,
    },
    // Kill and delete: classes 1 and 5 are the laser's glows; class 11 has
    // handlers of its own module.
    {particle_killDefault, laserfx_killMuzzle, particle_killDefault, particle_killDefault, particle_killDefault,
     laserfx_killTarget, particle_killDefault, particle_killDefault, particle_killDefault, particle_killDefault, particle_killDefault,
     /* 11 */ streamer_particleKill},
    {particle_deleteDefault, laserfx_deleteMuzzle, particle_deleteDefault, particle_deleteDefault,
     particle_deleteDefault, laserfx_deleteTarget, particle_deleteDefault, particle_deleteDefault, particle_deleteDefault, particle_deleteDefault,
     particle_deleteDefault, /* 11 */ streamer_particleDelete},
    // Messages: classes 7, 8, 9 and 10 have handlers of their own modules.
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fx_particleOnOwnerMessage, pmsg_ownerRef, pmsg_ownerRefB},
    {particle_bounceOnGround},
};

// A cosine taken a quarter turn (64 of 256) earlier is a sine: angle 64 gives cos(0) = 1.
float particle_sine(s32 angle) { return math_cosByteWrapped(angle - 64); }

static s32 particle_ticks() { return (s32)game_frameTicks; }

static s32 particle_callHook(s32 index, Particle* p, const Vec3f* oldPosition, s32 view) {
    // The unsigned comparison also rejects negative indices, because -1 becomes 0xFFFFFFFF.
    if ((u32)index >= (u32)PARTICLE_HOOKS) port_fatal("particle hook %d outside the hook table", (int)index);
    return particle_hookTables.hooks[index](p, oldPosition, view);
}

// Gives the last valid 16.16 animation position: 4 frames give 262143, whose whole part is frame
// 3. A missing table or a frame count of 0 counts as one frame, which keeps the modulus in
// particle_stepAnimation above zero.
static s32 particle_spanOf(const Particle* p) {
    s32 frames = 1;
    if (spriteImageTable != nullptr && spriteImageTable[p->t.sprite].frameCount != 0)
        frames = spriteImageTable[p->t.sprite].frameCount;
    return frames * 65536 - 1;
}

// Steps the animation; 1 when it ran past an end whose flag ends the particle.
static s32 particle_stepAnimation(Particle* p, s32 t) {
    ParticleTemplate& q = p->t;
    if (q.animSpeed == 0) return 0;
    s32 span = particle_spanOf(p);
    q.animPos += t * q.animSpeed;
    if (q.animPos > span) {
        // Returns with animPos still past the end; the caller ends the particle, so the position
        // is not brought back into range.
        if (q.flags & PARTICLE_END_AT_LAST) return 1;
        if (q.flags & PARTICLE_PING_PONG) {
            q.animSpeed = -q.animSpeed;
            // Reflects the overshoot back from the end. With a span of 262143, position 270000 is
            // 7857 too far and becomes 254286, and the reversed speed carries it towards frame 0.
            q.animPos = span - q.animPos % span;
        } else {
            while (q.animPos > span) q.animPos -= span;
        }
    } else if (q.animPos < 0) {
        if (q.flags & PARTICLE_END_AT_FIRST) return 1;
        if (q.flags & PARTICLE_PING_PONG) {
            q.animSpeed = -q.animSpeed;
            // The same reflection at the start: -5000 becomes 5000, now moving forwards.
            q.animPos = (-q.animPos) % span;
        } else {
            while (q.animPos < 0) q.animPos += span;
        }
    }
    return 0;
}

// The death hook runs before object_kill, so it can still read the particle's final state. It gets
// a null old position, so a hook used here must not read that argument.
static void particle_die(Particle* p) {
    if (p->t.deathHook != -1) particle_callHook(PARTICLE_DEATH_BASE + p->t.deathHook, p, nullptr, 0);
    object_kill(&p->head);
}

void particle_update(ObjectHeader* inst, ObjectHeader*) {
    Particle* p = (Particle*)inst;
    ParticleTemplate& q = p->t;
    s32 t = particle_ticks();
    float f = game_frameTime;
    bool dead = false;
    if (q.flags & PARTICLE_AGES) {
        // Life ends below 0, not at 0. A dead particle still goes through the motion, fade and
        // growth steps below, so the death hook sees it where this frame took it.
        q.life = (s16)(q.life - t);
        dead = q.life < 0;
    }
    // Gravity changes the velocity before the move, so this frame's step already includes it.
    if (q.flags & PARTICLE_GRAVITY) q.velocity.y += q.gravity * f;
    // Taken before the move, because the ground check compares the two heights to tell whether the
    // particle fell.
    Vec3f old = q.position;
    if (q.flags & PARTICLE_MOVES) {
        q.position.x += q.velocity.x * f;
        q.position.y += q.velocity.y * f;
        q.position.z += q.velocity.z * f;
    }
    if ((q.flags & PARTICLE_FADES) && q.life < q.fadeStart) {
        // The alpha ceiling falls with the remaining life: with fadeRate 8, life 10 allows at most
        // 80. Alpha is only ever lowered here, so a particle that starts fainter than the ceiling
        // keeps its own alpha until the ceiling passes below it.
        s32 v = (s16)(q.fadeRate * q.life);
        if (v < 0) v = 0;  // a life run below 0 fades to nothing, never up
        if ((s32)q.alpha > v) q.alpha = (u8)v;
    }
    if ((q.flags & PARTICLE_GROWS) && q.life < q.growStart) {
        if (q.flags & PARTICLE_GROW_MULTIPLY) {
            // Multiplying once per tick keeps growth independent of frame rate: a factor of 1.1
            // over two ticks gives 1.21. If both axis flags are set, X wins here, whereas the
            // additive branch below changes neither size.
            for (s32 i = 0; i < t; i++) {
                if (q.flags & PARTICLE_GROW_X_ONLY) {
                    q.sizeX *= q.growFactor;
                } else if (q.flags & PARTICLE_GROW_Y_ONLY) {
                    q.sizeY *= q.growFactor;
                } else {
                    q.sizeX *= q.growFactor;
                    q.sizeY *= q.growFactor;
                }
            }
        } else {
            if (!(q.flags & PARTICLE_GROW_X_ONLY)) q.sizeY += (float)t * q.growFactor;
            if (!(q.flags & PARTICLE_GROW_Y_ONLY)) q.sizeX += (float)t * q.growFactor;
        }
    }
    if (!dead) dead = particle_stepAnimation(p, t) != 0;
    if (!dead) {
        // A particle without a hook lives on. The hook is reached only while the particle is
        // alive, and a nonzero result keeps it so.
        if (q.behaviourHook == -1) return;
        if (particle_callHook(q.behaviourHook, p, &old, 0) != 0) return;
    }
    particle_die(p);
}

// ---- Kill, delete and messages ----

void particle_killDefault(ObjectHeader* inst) { object_killDefault(inst); }
void particle_deleteDefault(ObjectHeader* inst) { object_free(inst); }

// Particles without the class flag use class 0, whose kill and delete entries are the defaults.
// The stored handlerClass is then ignored and not range-checked.
static s32 particle_classOf(const Particle* p) {
    if (!(p->t.flags & PARTICLE_CLASS_HANDLERS)) return 0;
    if (p->t.handlerClass >= PARTICLE_CLASSES)
        port_fatal("particle handler class %d outside the handler tables", (int)p->t.handlerClass);
    return p->t.handlerClass;
}

void particle_kill(ObjectHeader* inst) {
    particle_hookTables.kill[particle_classOf((Particle*)inst)](inst);
}

void particle_delete(ObjectHeader* inst) {
    particle_hookTables.destroy[particle_classOf((Particle*)inst)](inst);
}

void particle_onMessage(ObjectHeader* inst, void* data, s32 message) {
    Particle* p = (Particle*)inst;
    if (!(p->t.flags & PARTICLE_CLASS_HANDLERS)) return;
    ParticleMessageFn fn = particle_hookTables.message[particle_classOf(p)];
    // Classes that take no messages have a null entry, so the message is dropped.
    if (fn != nullptr) fn(inst, data, message);
}

void particle_sendMessage(void* data, s32 message) {
    static const u8 kinds[3] = {PARTICLE_KIND, PARTICLE_KIND_TYPE2, PARTICLE_KIND_TYPE1};
    object_sendToKinds(kinds, 3, data, message);
}

// ---- Shared routines ----

void particle_sineOffsets(Particle* p, const float* amplitudes, u8* angles, const s8* rates) {
    // Only x and z are written, from the angles as they stood before this frame's step;
    // particle_sineOffsetsOut steps its angles first.
    p->t.offset.x = amplitudes[0] * particle_sine(angles[0]);
    p->t.offset.z = amplitudes[1] * particle_sine(angles[1]);
    s32 t = particle_ticks();
    // The cast to a byte wraps at a full turn: 250 plus 2 ticks at rate 5 gives 260, stored as 4.
    // Signed rates let an angle run backwards.
    for (s32 i = 0; i < 2; i++) angles[i] = (u8)(angles[i] + t * rates[i]);
}

void particle_sineOffsetsOut(u8* angles, const s8* rates, const float* amplitudes, float* outX, float base,
                             float* outY) {
    s32 t = particle_ticks();
    for (s32 i = 0; i < 2; i++) angles[i] = (u8)(angles[i] + t * rates[i]);
    *outX = base + amplitudes[0] * particle_sine(angles[0]);
    *outY = base + amplitudes[1] * particle_sine(angles[1]);
}

// Applies the factor once per tick, so 0.9 over 3 ticks scales by 0.729 and a frame of 0 ticks
// changes nothing. The pointer must address three consecutive floats.
void particle_dampVector(float* v, float factor) {
    for (s32 i = particle_ticks(); i > 0; i--) {
        v[0] *= factor;
        v[1] *= factor;
        v[2] *= factor;
    }
}

void particle_dampVectorXZ(float* v, float factor) {
    for (s32 i = particle_ticks(); i > 0; i--) {
        v[0] *= factor;
        v[2] *= factor;
    }
}

// Returns 1 to keep the particle and 0 to end it, so hooks can pass the result straight on. An
// inactive block, a rising particle or no ground found all count as keep; leaving the world bounds
// ends it.
s32 particle_groundCheck(Particle* p, const Vec3f* old, ParticleGroundBlock* block) {
    if (!(block->bits & 1) || block->hook < 0 || block->hook >= PARTICLE_GROUND_HOOKS) return 1;
    ParticleGroundHook hook = particle_hookTables.ground[block->hook];
    if (hook == nullptr) return 1;
    if (!(p->t.position.y < old->y)) return 1;
    // Pairs the new x and z with the height before the move, so the search covers the distance
    // fallen this frame. Its lower limit lies 0.06 of sizeY under the new height, the same margin
    // particle_bounceOnGround rests at.
    Vec3f probe = {p->t.position.x, old->y, p->t.position.z};
    if (!math_insideWorldBounds(&probe)) return 0;
    if (!collision_findGround(&probe, 0, &p->ground, p->t.position.y - p->t.sizeY * 0.06f)) return 1;
    Vec3f ground = {p->t.position.x, p->ground.height, p->t.position.z};
    // Only the low byte of the ground hook's result counts, so it should return a plain 0 or 1.
    return (u8)hook(p, old, &ground, block);
}

s32 particle_bounceOnGround(Particle* p, const Vec3f*, const Vec3f* ground, ParticleGroundBlock* block) {
    ParticleTemplate& q = p->t;
    float r = block->restitution;
    q.position.y = ground->y + q.sizeY * 0.06f;
    q.velocity.x *= r;
    q.velocity.z *= r;
    // Reverses and scales the fall: -10 with restitution 0.5 rebounds at 5.
    q.velocity.y = -(r * q.velocity.y);
    // A rebound this slow ends the motion: -3 at restitution 0.5 gives 1.5 and stops. Clearing bit
    // 0 turns off later ground checks, and clearing the two flags stops the update from moving the
    // particle, while ageing and fading go on.
    if (port_fabsf(q.velocity.y) < 1.997f) {
        q.velocity = {0.0f, 0.0f, 0.0f};
        q.gravity = 0.0f;
        block->bits &= ~1;
        q.flags &= ~(PARTICLE_GRAVITY | PARTICLE_MOVES);
    }
    return 1;
}

// ---- This module's behaviour hooks ----

static inline float particle_dataFloat(const Particle* p, s32 offset) {
    float v;
    memcpy(&v, p->data + offset, 4);
    return v;
}

s32 particle_driftOffsets(Particle* p, const Vec3f*, s32) {
    ParticleDriftData* d = (ParticleDriftData*)p->data;
    s32 t = particle_ticks();
    if (d->mode & 2) particle_dampVectorXZ(&p->t.velocity.x, d->factor);
    if (d->mode & 1) {
        // Walks offset as three consecutive floats, x, y, z. The path in position is untouched,
        // and the drift shows only when PARTICLE_USE_OFFSET is set. Angle 60 at rate 2 over 2
        // ticks reaches 64, so amplitude 5 gives an offset of 5.
        float* off = &p->t.offset.x;
        for (s32 i = 0; i < 3; i++) {
            d->angle[i] = (u8)(d->angle[i] + d->rate[i] * t);
            off[i] = d->amplitude[i] * particle_sine(d->angle[i]);
        }
    }
    return 1;
}

s32 particle_dampVelocityXZ(Particle* p, const Vec3f*, s32) {
    particle_dampVectorXZ(&p->t.velocity.x, particle_dataFloat(p, 0));
    return 1;
}

s32 particle_dampVelocity(Particle* p, const Vec3f*, s32) {
    particle_dampVector(&p->t.velocity.x, particle_dataFloat(p, 0));
    return 1;
}

s32 particle_dampVelocityY(Particle* p, const Vec3f*, s32) {
    float factor = particle_dataFloat(p, 0);
    for (s32 i = particle_ticks(); i > 0; i--) p->t.velocity.y *= factor;
    return 1;
}

s32 particle_bounceCheck(Particle* p, const Vec3f* old, s32) {
    return particle_groundCheck(p, old, (ParticleGroundBlock*)p->data);
}

// The data holds the damping factor at byte 0 and the ground block at byte 8, unlike
// particle_bounceCheck, whose block starts at byte 0. Damping comes first, so a bounce scales the
// already damped velocity.
s32 particle_dampAndBounce(Particle* p, const Vec3f* old, s32) {
    particle_dampVector(&p->t.velocity.x, particle_dataFloat(p, 0));
    return particle_groundCheck(p, old, (ParticleGroundBlock*)(p->data + 8));
}

s32 particle_dampXZAndBounce(Particle* p, const Vec3f* old, s32) {
    particle_dampVectorXZ(&p->t.velocity.x, particle_dataFloat(p, 0));
    return particle_groundCheck(p, old, (ParticleGroundBlock*)(p->data + 8));
}

// Overwrites both sizes on each call, after the update's growth step, so growth flags have no
// visible effect with this hook. Base 10 with amplitude 3 swings between 7 and 13.
s32 particle_wobbleSize(Particle* p, const Vec3f*, s32) {
    ParticleWobbleData* d = (ParticleWobbleData*)p->data;
    particle_sineOffsetsOut(d->angle, d->rate, d->amplitude, &p->t.sizeX, d->base, &p->t.sizeY);
    return 1;
}

s32 particle_expandAndFade(Particle* p, const Vec3f*, s32) {
    ParticlePuffData* d = (ParticlePuffData*)p->data;
    // Size follows the square root of time, quick at first and then slowing: factor 4 at time 9
    // gives 12. Time must not be negative.
    p->t.sizeX = p->t.sizeY = d->sizeFactor * port_sqrtf(d->time);
    float a = d->alphaStart - d->alphaDecay * d->time * d->time;
    // A float held to 0..255 (math_clampByte takes whole numbers).
    p->t.alpha = (u8)(a <= 0.0f ? 0 : a >= 255.0f ? 255 : (s32)a);
    // Time advances after use, so the first call shows the starting time, and the particle ends
    // once time passes endTime.
    d->time += game_frameTime;
    return d->time > d->endTime ? 0 : 1;
}

// The result 0 means skip drawing for a pre-draw hook; entry 44 is pre-draw index 3.
s32 particle_hookNever(Particle*, const Vec3f*, s32) { return 0; }
