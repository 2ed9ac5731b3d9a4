// Homing swarms: a leader (object kind 58) that travels 16 units a frame toward a target (a fixed point or a point
// it follows through a pointer) with a looping positional sound, and a group of flapping sprites (object kind 59,
// extended sprites) that circle around it.

#include "game/objects/homingfx.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_cull.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

// Steers a swarm as two kinds of object that share one leader record. homingfx_create makes the
// leader and its members, and each member keeps a raw pointer to the leader in a small record
// behind its sprite data. homingfx_update moves the leader and refreshes its position, memberSpeed
// and viewMask; homingfx_steerMember reads the first two to fly a member, and homingfx_drawSprite
// reads the mask. Other code reaches a swarm through its id. Because of the raw pointers,
// homingfx_kill removes the members before it frees the leader.
enum : s32 {
    MEMBER_IMAGE_FAST = 6,
    MEMBER_IMAGE_MEDIUM = 7,
    MEMBER_IMAGE_FRONT = 8,
    MEMBER_IMAGE_BACK = 9,
    MEMBER_SIZE = 280,
    MEMBER_SIZE_SMALL = 140,
    MEMBER_SPREAD = 50,
    MEMBER_HEIGHT_BELOW = 78,
    MEMBER_HEIGHT_RANGE = 255,     // -78 .. +177
    MEMBER_AIM_BEYOND = 100,
    MEMBER_SLOW_PERIOD = 10,
    MEMBER_FAST_PERIOD = 2,
    MEMBER_TURN_RATE = 16,
    MEMBER_CLIMB_STEP = 128,
    MEMBER_CLIMB_LIMIT = 1024,
    NEAR_DISTANCE_SQUARED = 10000,
    SOUND_VOLUME = 10000,
    SOUND_NEAR = 100,
    SOUND_FAR = 800,
    VIEW_TEST_RADIUS = 100,
    VIEW_TEST_RANGE = 2500,
};

// Valid only for sprites of HOMING_MEMBER_KIND: they are created with sizeof(HomingMember) extra
// bytes, which lie directly behind the extended sprite record.
HomingLeader* leaderOf(ObjectHeader* sprite) {
    return ((HomingMember*)((u8*)sprite + sizeof(ObjSpriteExtended)))->leader;
}
HomingMember* memberOf(ObjectHeader* sprite) { return (HomingMember*)((u8*)sprite + sizeof(ObjSpriteExtended)); }

// Gives null while the image table is not loaded, so callers test the result; the index itself is
// not checked.
const SpriteInfo* imageOf(s32 n) { return spriteImageTable != nullptr ? &spriteImageTable[n] : nullptr; }

// The byte angle of a horizontal direction, motion along (sin, -cos).
u8 byteHeading(float dx, float dz) { return (u8)(s32)floorf(atan2f(dx, -dz) * MATH_RAD_TO_BYTE_ANGLE + 0.5f); }

// Members name their update callback by slot number, so the slot must be filled before the first
// one is updated. Filling it again for each new swarm stores the same pointer.
void registerHooks() {
    objsprite_updateCallbacks[HOMING_STEER_HOOK] = homingfx_steerMember;
}

void createMember(HomingLeader* leader, s32 x, s32 y, s32 z, s32 memberRange, s32 ownerTag, s32 small) {
    // Without the effect images loaded a member has no picture to show.
    if (imageOf(MEMBER_IMAGE_FAST) == nullptr) return;
    ObjSpriteExtended m;
    memset(&m, 0, sizeof m);
    m.anim = imageOf(MEMBER_IMAGE_FAST);
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 distance = (s32)math_randomBelow(MEMBER_SPREAD);
    s32 height = math_randomRange(-MEMBER_HEIGHT_BELOW, MEMBER_HEIGHT_RANGE);
    // A quarter turn is 64 of 256 steps, so the cosine of angle - 64 is the sine of angle. With
    // angle 64 and distance 30 the member starts at x + 30 and an unchanged z, which matches the
    // (sin, -cos) convention of byteHeading.
    m.pos[0] = (s16)(x + (s32)(math_cosByteWrapped(angle - 64) * (float)distance));
    m.pos[1] = (s16)(y + height);
    m.pos[2] = (s16)(z - (s32)(math_cosByteWrapped(angle) * (float)distance));
    m.speed = (s16)(7 + (port_traced_random_next() & 7));
    m.update = HOMING_STEER_HOOK;
    m.width = m.height = (s16)(small ? MEMBER_SIZE_SMALL : MEMBER_SIZE);
    m.life = (s16)memberRange;
    m.prim[0] = m.prim[1] = m.prim[2] = m.prim[3] = 255;
    // The record is passed from behind its ObjectHeader, since the new object has a header of its
    // own. The extra bytes are filled in afterwards through memberOf.
    ObjectHeader* s = objsprite_createExtended((u8*)&m + sizeof(ObjectHeader), 0, sizeof(HomingMember), -1, ownerTag, 0);
    if (s == nullptr) return;
    object_setKind(s, HOMING_MEMBER_KIND);
    HomingMember* h = memberOf(s);
    h->leader = leader;
    h->heading = (u8)angle;
    h->wanted = (u8)angle;
    // Zero makes the first steering call choose a wanted heading at once instead of flying on
    // along the random start angle.
    h->countdown = 0;
    h->turnRate = MEMBER_TURN_RATE;
    // Counted only after a successful creation; homingfx_create compares this count to notice a
    // failure.
    leader->memberCount++;
}

}  // namespace

void homingfx_targetOf(const HomingLeader* l, s32* x, s32* y, s32* z) {
    if ((l->targetZ >> 16) == 0x8000) {
        // The floats are read anew on each call, which is how a moving point is followed. They
        // must stay valid for as long as the leader aims at them.
        const float* p = (const float*)(uintptr_t)l->target;
        *x = (s32)p[0], *y = (s32)p[1], *z = (s32)p[2];
        return;
    }
    *x = (s16)(l->target >> 16);
    *y = (s16)(l->target & 0xFFFF);
    *z = (s16)(l->targetZ >> 16);
}

static void homingfx_setPoint(HomingLeader* l, s32 x, s32 y, s32 z) {
    // Each coordinate is cut to 16 bits so that a negative y can't spill into x. For x = -2 and y
    // = 5 the word is 0xFFFE0005, and the s16 casts in homingfx_targetOf bring back -2 and 5. A
    // fixed z of -32768 would read as the pointer mark.
    l->target = (u32)(x & 0xFFFF) << 16 | (u32)(y & 0xFFFF);
    l->targetZ = (u32)(z & 0xFFFF) << 16;
}

void homingfx_create(s32 count, const float* targetPointer, s32 id, s32 x, s32 y, s32 z, s32, s32 memberRange,
                     s32 ownerTag, s32 withSound, s32 small) {
    registerHooks();
    HomingLeader* l =
        (HomingLeader*)object_create(HOMING_LEADER_KIND, 0, HOMING_LEADER_SIZE, 0, ownerTag, HEAP_MODE_REFUSE);
    if (l == nullptr) return;
    // Clears all but the header that object_create has set up. It leaves viewMask at 0, so members
    // stay undrawn until the first homingfx_update.
    memset((u8*)l + sizeof(ObjectHeader), 0, HOMING_LEADER_SIZE - sizeof(ObjectHeader));
    if (targetPointer != nullptr) {
        l->target = (u32)(uintptr_t)targetPointer;
        l->targetZ = (u32)HOMING_POINTER_TARGET;
    } else {
        // Start and target are then the same point, and the leader rests there until it is given
        // another target.
        homingfx_setPoint(l, x, y, z);
    }
    l->x = x, l->y = y, l->z = z;
    l->previousX = (s16)x, l->previousY = (s16)y, l->previousZ = (s16)z;
    l->yOffset = 0;
    l->memberSpeed = HOMING_MEMBER_SPEED_MIN;
    l->id = (u8)id;
    l->withSound = (u8)withSound;
    // Without images the leader still exists, so it can move, sound and be found by id.
    if (imageOf(MEMBER_IMAGE_FAST) == nullptr) return;
    for (s32 i = 0; i < count; i++) {
        u8 before = l->memberCount;
        createMember(l, x, y, z, memberRange, ownerTag, small);
        // An unchanged count means the creation failed. The loop gives up, and the swarm keeps the
        // members it already has.
        if (l->memberCount == before) return;
    }
}

// Ids are compared as bytes, so 261 finds the swarm made with id 5. If two leaders share an id,
// only the first one met is returned.
HomingLeader* homingfx_findById(s32 id) {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][HOMING_LEADER_KIND]; o != nullptr; o = o->next)
            if (((HomingLeader*)o)->id == (u8)id) return (HomingLeader*)o;
    return nullptr;
}

void homingfx_retargetPointer(s32 id, const float* pointer, s32 yOffset) {
    HomingLeader* l = homingfx_findById(id);
    if (l == nullptr) return;
    l->target = (u32)(uintptr_t)pointer;
    l->targetZ = (u32)HOMING_POINTER_TARGET;
    l->yOffset = (s16)yOffset;
}

void homingfx_retargetPoint(s32 id, s32 x, s32 y, s32 z, s32 yOffset) {
    HomingLeader* l = homingfx_findById(id);
    if (l == nullptr) return;
    homingfx_setPoint(l, x, y, z);
    l->yOffset = (s16)yOffset;
}

s32 homingfx_distanceToCharacter(s32 id, s32 slot) {
    HomingLeader* l = homingfx_findById(id);
    // A missing swarm or a slot out of range yields 1, not an error value.
    if (l == nullptr || slot < 0 || slot >= CHARACTER_SLOTS) return 1;
    const Character* ch = &characters[slot];
    float dx = ch->posX - (float)l->x, dy = ch->posY - (float)l->y, dz = ch->posZ - (float)l->z;
    return (s32)sqrtf(dx * dx + dy * dy + dz * dz);
}

void homingfx_stopById(s32 id) {
    HomingLeader* l = homingfx_findById(id);
    if (l != nullptr) object_kill(&l->head);
}

void homingfx_update(ObjectHeader* inst, ObjectHeader*) {
    HomingLeader* l = (HomingLeader*)inst;
    l->previousX = (s16)l->x, l->previousY = (s16)l->y, l->previousZ = (s16)l->z;
    s32 tx, ty, tz;
    homingfx_targetOf(l, &tx, &ty, &tz);
    float dx = (float)(tx - l->x), dy = (float)(ty - l->y), dz = (float)(tz - l->z);
    float d = sqrtf(dx * dx + dy * dy + dz * dz);
    // Also keeps the division below away from zero. For an offset of (30, 0, 40) d is 50 and k is
    // 0.32, so the leader moves by (10, 0, 13) after rounding.
    if (d > 1.0f) {
        // A fixed step a frame: a leader nearer than a step overshoots and
        // comes back the next frame.
        float k = (float)HOMING_STEP / d;
        l->x += (s32)floorf(dx * k + 0.5f), l->y += (s32)floorf(dy * k + 0.5f), l->z += (s32)floorf(dz * k + 0.5f);
    }
    // Rebuilt from nothing on each update. Only the leader is tested, so the whole swarm appears
    // or vanishes in a view together with it.
    l->viewMask = 0;
    for (s32 v = 0; v <= playerCountMinusOne && v < 4; v++) {
        if (cull_sphereInView(view_get(v), &view_cameraMatrices[v], (float)l->x, (float)l->y, (float)l->z,
                              VIEW_TEST_RADIUS, VIEW_TEST_RADIUS, VIEW_TEST_RANGE) != 0)
            l->viewMask |= (u8)(1 << v);
    }
    if (l->withSound) {
        // The handle is kept so that later updates move the running sound. While it is 0, each
        // update tries to start the sound again.
        if (l->sound != 0)
            sound_updatePosition(l->sound, SOUND_VOLUME, 0, 0, 0, l->x, l->y, l->z, SOUND_NEAR, SOUND_FAR);
        else
            l->sound = (s16)sound_playAt(HOMING_SOUND, SOUND_VOLUME, 0, 0, 0, l->x, l->y, l->z, SOUND_NEAR, SOUND_FAR);
    }
    // Measured after the move. Within 100 units of the raised target the members slow down,
    // farther out they speed up; with 2 ticks the step is 42, so going from 800 to 1600 takes 20
    // updates.
    s32 nx = tx - l->x, ny = ty + l->yOffset - l->y, nz = tz - l->z;
    s32 step = (s32)game_frameTicks + 40;
    s32 speed = l->memberSpeed;
    if (nx * nx + ny * ny + nz * nz <= NEAR_DISTANCE_SQUARED) {
        speed -= step;
        // Stopping exactly at the minimum matters: homingfx_steerMember takes that value as the
        // sign to use its slow period.
        if (speed < HOMING_MEMBER_SPEED_MIN) speed = HOMING_MEMBER_SPEED_MIN;
    } else {
        speed += step;
        if (speed > HOMING_MEMBER_SPEED_MAX) speed = HOMING_MEMBER_SPEED_MAX;
    }
    l->memberSpeed = (s16)speed;
}

void homingfx_kill(ObjectHeader* inst) {
    HomingLeader* l = (HomingLeader*)inst;
    if (l->sound != 0) sound_stop(l->sound);
    l->sound = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        ObjectHeader* o = object_lists.heads[list][HOMING_MEMBER_KIND];
        while (o != nullptr) {
            // Read before the kill, because the object may be unlinked or freed by it.
            ObjectHeader* next = o->next;
            if (leaderOf(o) == l) object_kill(o);
            o = next;
        }
    }
    object_free(inst);
}

DisplayListCommand* homingfx_drawSprite(DisplayListCommand* gfx, ObjectHeader* sprite, s32 view) {
    HomingLeader* l = leaderOf(sprite);
    if (l == nullptr || !(l->viewMask >> view & 1)) return gfx;
    return objsprite_drawExtended(gfx, sprite, view);
}

void homingfx_steerMember(ObjectHeader* sprite) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)sprite;
    HomingMember* m = memberOf(sprite);
    HomingLeader* l = m->leader;
    if (l == nullptr) return;
    // The point 100 units beyond the leader, seen from the member.
    float ox = (float)(s->pos[0] - l->x), oz = (float)(s->pos[2] - l->z);
    float len = sqrtf(ox * ox + oz * oz);
    if (len > 0.0f) ox /= len, oz /= len;
    else ox = 0.0f, oz = 1.0f;
    // Aiming past the leader makes members fly through it and turn back rather than settle on it.
    // A member 50 units to the +x side gets ax = -150.
    float ax = (float)l->x - ox * MEMBER_AIM_BEYOND - (float)s->pos[0];
    float az = (float)l->z - oz * MEMBER_AIM_BEYOND - (float)s->pos[2];
    if (m->countdown == 0) {
        m->countdown = l->memberSpeed <= HOMING_MEMBER_SPEED_MIN ? MEMBER_SLOW_PERIOD : MEMBER_FAST_PERIOD;
        // Spreads the aim by -15 to +16 byte steps, so members at the same place drift apart.
        s32 jitter = (s32)math_randomBelow(32) - 15;
        m->wanted = (u8)(byteHeading(ax, az) + jitter);
    }
    m->countdown--;
    // The byte difference wraps, which gives the shorter way round. From heading 250 to wanted 10
    // it is 16, a forward turn across zero; from 10 to 250 it is 240, so the else branch turns
    // back by 16.
    s32 diff = (u8)(m->wanted - m->heading);
    if (diff < 128) m->heading = (u8)(m->heading + (diff < m->turnRate ? diff : m->turnRate));
    else m->heading = (u8)(m->heading - (256 - diff < m->turnRate ? 256 - diff : m->turnRate));
    float sn = math_cosByteWrapped((s32)m->heading - 64), cs = math_cosByteWrapped(m->heading);
    s->velX = (s16)(sn * (float)l->memberSpeed);
    s->velZ = (s16)(-cs * (float)l->memberSpeed);
    // Height is a bounded random walk and takes no notice of the leader's height.
    s32 climb = s->velY + (s32)math_randomBelow(2 * MEMBER_CLIMB_STEP + 1) - MEMBER_CLIMB_STEP;
    if (climb > MEMBER_CLIMB_LIMIT) climb = MEMBER_CLIMB_LIMIT;
    if (climb < -MEMBER_CLIMB_LIMIT) climb = -MEMBER_CLIMB_LIMIT;
    s->velY = (s16)climb;
    // The picture by the motion across the first player's view.
    float across = (float)s->velX * object_playerCosine - (float)s->velZ * object_playerSine;
    float toward = (float)s->velX * object_playerSine + (float)s->velZ * object_playerCosine;
    float speed = fabsf(across);
    s32 image = speed > 512.0f ? MEMBER_IMAGE_FAST
                : speed > 256.0f ? MEMBER_IMAGE_MEDIUM
                : toward >= 0.0f ? MEMBER_IMAGE_FRONT
                                 : MEMBER_IMAGE_BACK;
    if (imageOf(image) != nullptr) s->anim = imageOf(image);
    if (across < 0.0f) s->flags |= OBJSPRITE_EXT_MIRROR_X;
    else s->flags &= (u16)~OBJSPRITE_EXT_MIRROR_X;
    s->position ^= 0x100;
}
