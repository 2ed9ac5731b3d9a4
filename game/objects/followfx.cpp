// The follow effect (object kind 37): a fixed pool of particle slots that walks with a character (or a point).

#include "game/objects/followfx.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_calltrace.h"

namespace {

// Trails sprite particles around a moving character, or around a point, and carries the living
// ones along. followfx_create chains the slots onto the free list; followfx_update moves the
// living particles, turns movement into spawn debt and pays it through spawnOwed. A particle holds
// its effect's address, so followfx_particleDied can hand the slot back, and kill and delete must
// empty the used list while the record still exists.
enum : s32 {
    WALK_ANIM_A = 29,
    WALK_ANIM_B = 30,
    PARTICLE_SPRITE = 108,
    PARTICLE_EXTRA = 4,         // the effect's address
};

const float SPAWN_MIN_SPEED = 3.0f;
const float FOLLOW_POINT_DROP = 65.0f;  // a followed point is carried this far down to the ground
const u32 PARTICLE_FLAGS = 0x80DE01;

// The id test catches a record that now holds another character, which the pointer alone would not
// show.
bool characterGone(const FollowFx* fx) {
    const Character* ch = fx->p.character;
    return ch == nullptr || ch->id != fx->p.characterId || ch->classId == 0;
}

Vec3f followedPosition(const FollowFx* fx) {
    if (fx->p.flags & FOLLOWFX_FOLLOW_POINT) {
        const float* q = fx->p.point;
        return {q[0], q[1] - FOLLOW_POINT_DROP, q[2]};
    }
    const Character* ch = fx->p.character;
    return {ch->posX, ch->floorY, ch->posZ};
}

// Needs a character even when a point is followed, since the speed is read from it. The position
// test ignores y, so moving straight up or down spawns nothing.
bool walking(const FollowFx* fx, const Vec3f& at) {
    const Character* ch = fx->p.character;
    if (ch == nullptr || ch->speed < SPAWN_MIN_SPEED) return false;
    if (at.x == fx->prevX && at.z == fx->prevZ) return false;
    if (!(fx->p.flags & FOLLOWFX_WHILE_WALKING)) return true;
    return ch->animId == WALK_ANIM_A || ch->animId == WALK_ANIM_B;
}

Particle* spawnParticle(const FollowFx* fx, const Vec3f& at) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0x1F0600;
    t.renderPreset = 0x5103;
    t.colour1[0] = 135, t.colour1[1] = 107, t.colour1[2] = 151, t.colour1[3] = 255;
    t.colour2[0] = 82, t.colour2[1] = 107, t.colour2[2] = 151;
    t.brightness = 255;
    t.sprite = PARTICLE_SPRITE;
    t.fadeStart = 30;
    t.fadeRate = 8;
    t.growFactor = 1.0352f;
    t.position = at;
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    const float d = 40.0f + 33.0f * math_randomUnit();
    // With 256 steps to a turn, the cosine of angle - 64 is the sine of angle, so the offset lies
    // on a flat ring 40 to 73 units out; angle 64 puts it wholly on x.
    t.offset = {math_cosByteWrapped(angle - 64) * d, 0.0f, math_cosByteWrapped(angle) * d};
    t.alpha = (u8)(80 + math_randomBelow(121));
    t.sizeX = t.sizeY = 67.0f + 17.0f * math_randomUnit();
    t.flags = PARTICLE_FLAGS & ~(PARTICLE_MIRROR_X | PARTICLE_MIRROR_Y);
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    const s16 life = (s16)(70 + math_randomBelow(22));
    t.life = life;
    t.growStart = life;
    t.primMode = 8;
    t.envMode = 6;
    // Zero is a real hook number, as the death hook shows, so the zeros from memset cannot stand
    // for no hook here.
    t.behaviourHook = -1;
    t.deathHook = FOLLOWFX_DEATH_HOOK;
    t.preDrawHook = -1;
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, PARTICLE_EXTRA, fx->head.ownerTag, fx->head.list);
    if (p != nullptr) {
        const FollowFx* self = fx;
        memcpy(p->data, &self, sizeof self);
    }
    return p;
}

// Spawns while the accumulator is above 1 and a slot is free; with the
// slots all in use the debt is dropped down to at most 1.
void spawnOwed(FollowFx* fx, const Vec3f& at) {
    while (fx->accumulator > 1.0f && fx->freeHead != FOLLOWFX_NONE) {
        Particle* p = spawnParticle(fx, at);
        if (p != nullptr) {
            const s16 i = fx->freeHead;
            FollowFxSlot& s = fx->slots[i];
            // The free list must move on before s.next is reused as the used list's link.
            fx->freeHead = s.next;
            s.particle = p;
            s.next = fx->usedHead;
            fx->usedHead = i;
        }
        // A refused spawn is paid for too, so the loop ends even when no particle can be made.
        fx->accumulator -= 1.0f;
    }
    while (fx->accumulator > 1.0f) fx->accumulator -= 1.0f;
}

// Empties the used list onto the free list first, then kills the particles
// it held: a death hook that runs inside a kill finds its slot already gone
// and leaves the lists alone, so no slot is skipped or visited twice.
void killParticles(FollowFx* fx) {
    s16 i = fx->usedHead;
    fx->usedHead = FOLLOWFX_NONE;
    while (i != FOLLOWFX_NONE) {
        FollowFxSlot& s = fx->slots[i];
        const s16 next = s.next;
        Particle* p = s.particle;
        s.particle = nullptr;
        s.next = fx->freeHead;
        fx->freeHead = i;
        if (p != nullptr) object_kill(&p->head);
        i = next;
    }
}

}  // namespace

FollowFx* followfx_create(const FollowFxParams* params, s32 ownerTag, s32 list) {
    const bool followPoint = (params->flags & FOLLOWFX_FOLLOW_POINT) != 0;
    if (!followPoint && (params->character == nullptr || params->character->classId == 0)) return nullptr;
    const s32 count = params->slotCount > 0 ? params->slotCount : 0;
    FollowFx* fx = (FollowFx*)object_create(FOLLOWFX_KIND, list, sizeof(FollowFx) + count * sizeof(FollowFxSlot), 0,
                                            ownerTag, HEAP_MODE_REFUSE);
    if (fx == nullptr) return nullptr;
    fx->state = 1;
    fx->cleared = 0;
    fx->p = *params;
    fx->accumulator = 0.0f;
    fx->slots = fx->slotArray;
    fx->usedHead = FOLLOWFX_NONE;
    fx->freeHead = count > 0 ? 0 : FOLLOWFX_NONE;
    for (s32 i = 0; i < count; i++) {
        fx->slots[i].particle = nullptr;
        fx->slots[i].next = (s16)(i + 1 < count ? i + 1 : FOLLOWFX_NONE);
    }
    // Starting from the present position keeps the first update from taking a jump from zero for
    // movement.
    const Vec3f at = followedPosition(fx);
    fx->prevX = at.x;
    fx->prevZ = at.z;
    return fx;
}

void followfx_update(ObjectHeader* inst, ObjectHeader*) {
    FollowFx* fx = (FollowFx*)inst;
    if (!(fx->p.flags & FOLLOWFX_FOLLOW_POINT) && characterGone(fx)) {
        object_kill(inst);
        return;
    }
    const Vec3f at = followedPosition(fx);
    // No null test is needed: a slot is linked here only with its particle set, and is cleared
    // when it is unlinked. Only the centre moves; each particle keeps its own ring offset.
    for (s16 i = fx->usedHead; i != FOLLOWFX_NONE; i = fx->slots[i].next) fx->slots[i].particle->t.position = at;
    if (walking(fx, at)) {
        fx->accumulator += fx->p.rate * game_frameTime;
        // The debt must pass 1, not just reach it: at 0.25 a frame the first particle comes on the
        // fifth frame and leaves 0.25 over.
        if (fx->accumulator > 1.0f) spawnOwed(fx, at);
    }
    fx->prevX = at.x;
    fx->prevZ = at.z;
    if (fx->p.flags & FOLLOWFX_TIMED) {
        // The effect ends below zero, not at zero: a timer of 2 at one tick a frame ends on the
        // third update.
        fx->p.timer = (s16)(fx->p.timer - (s32)game_frameTicks);
        if (fx->p.timer < 0) object_kill(inst);
    }
}

void followfx_onMessage(ObjectHeader* inst, void* data, s32 message) {
    FollowFx* fx = (FollowFx*)inst;
    object_handleRefMessage(data, message, (void**)&fx->p.character, &fx->p.characterId, inst);
}

void followfx_kill(ObjectHeader* inst) {
    // The particles go first, because their death hook writes into this record.
    killParticles((FollowFx*)inst);
    object_killDefault(inst);
}

void followfx_delete(ObjectHeader* inst) {
    // After a normal kill the used list is already empty and this does nothing; it matters when
    // the record is deleted without one.
    killParticles((FollowFx*)inst);
    object_free(inst);
}

s32 followfx_particleDied(Particle* p, const Vec3f*, s32) {
    FollowFx* fx;
    memcpy(&fx, p->data, sizeof fx);
    if (fx == nullptr) return 1;
    s16 previous = FOLLOWFX_NONE;
    for (s16 i = fx->usedHead; i != FOLLOWFX_NONE; previous = i, i = fx->slots[i].next) {
        FollowFxSlot& s = fx->slots[i];
        // The continue still runs the loop's step, which moves previous along with i.
        if (s.particle != p) continue;
        if (previous == FOLLOWFX_NONE) fx->usedHead = s.next;
        else fx->slots[previous].next = s.next;
        s.particle = nullptr;
        s.next = fx->freeHead;
        fx->freeHead = i;
        break;
    }
    return 1;
}
