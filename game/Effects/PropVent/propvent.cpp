// Level rule 12 and the prop vent.
//
// The vent keeps its prop across frames, and the prop array can lose props
// (prop_remove drops removed props from its end), so the prop is checked by
// its slot, its removed state and its id before every use; a vent whose prop
// is gone ends.
#include "game/Effects/PropVent/propvent.h"

#include <cstring>

#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/levels/prop_find.h"
#include "game/levels/prop_passes.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

// Makes level props blow smoke and adjusts a player's camera by behaviour state, map and zone; the
// two parts share no state. For the smoke, propvent_start finds the prop and its collision node
// once and stores both in a timed task. propvent_update then checks the prop, gathers fractions of
// a puff in the task's accumulator and hands whole puffs to vent_puff as particles while the node
// is in view. For the camera, player_levelRule12 first pushes or pops a camera state and then sets
// flag bits by map.
const PropVentRow PropVentTable[PROPVENT_COUNT] = {
    {247, {-26.081209f, 28.213530f, 482.108185f}, {-25.568171f, 28.213461f, 536.260193f}},
    {246, {22.967859f, 28.159651f, 437.605743f}, {22.967859f, 80.0f, 480.605743f}},
};

namespace {

enum : s32 {
    RULE12_STATE = 9,
    RULE12_PLACEMENT = 0x4044,
    RULE12_SLOT = 0,
    ASK_INSIDE = 6,
    ABOUT_CHARACTER = 0x2000,
    ABOUT_PLAYER_0 = 0x9000,
    PROPVENT_DRAG_BEHAVIOUR = 16,
};

const float PROPVENT_DRAG = 0.962339f;

// Bits outside the given set keep their value in both cases.
void setFlag(u32* word, u32 bits, bool on) { *word = on ? (*word | bits) : (*word & ~bits); }
bool playerIn(const Player* p, s32 zone) {
    return msg_ask(1, zone, ASK_INSIDE, ABOUT_PLAYER_0 + p->playerNumber) != 0;
}
bool characterIn(s32 zone) { return msg_ask(1, zone, ASK_INSIDE, ABOUT_CHARACTER) != 0; }

PropVentTaskData* vent_data(TimedTask* task) { return (PropVentTaskData*)task->data; }

bool vent_propAlive(const PropVentTaskData* d) {
    // The range test comes first, so a pointer past the end of a shrunken array is not read. The
    // id test catches a slot that now holds another prop.
    const Prop* p = d->prop;
    if (p < prop_array || p >= prop_array + prop_count) return false;
    return !prop_isRemoved(p) && p->id == PropVentTable[d->vent].propId;
}

// The bits of the views that the game draws.
u16 vent_viewMask() { return (u16)((1u << (playerCountMinusOne + 1)) - 1); }

void vent_puff(TimedTask* task, const Vec3f* from, const Vec3f* direction) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = 0x1CE05;
    // Two separate draws, so the two bits vary independently from puff to puff.
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x4403;
    // The draw adds 0 to 16, so a puff lives 50 to 66, past both the fade start and the growth
    // start below.
    t.life = (s16)(50 + math_randomBelow(17));
    const u8 first[4] = {0xDD, 0xD3, 0xCD, 0xFF};
    memcpy(t.colour1, first, 4);
    t.colour2[0] = 0x57, t.colour2[1] = 0x55, t.colour2[2] = 0x5A;
    t.alpha = 255;
    t.brightness = 0xFF;
    t.sprite = 41;
    t.fadeStart = 33;
    t.fadeRate = 7;
    t.growStart = 39;
    t.growFactor = 1.011462f;
    t.sizeX = t.sizeY = 357.0f + 165.0f * math_randomUnit();
    t.position = *from;
    // One draw scales all three components, so puffs differ in speed but leave along the same
    // line. The direction is not normalised: the distance from emit to aim, about 54 for the first
    // vent, is part of the speed.
    float speed = 0.356f + 0.195f * math_randomUnit();
    t.velocity = {direction->x * speed, direction->y * speed, direction->z * speed};
    t.primMode = 6;
    t.envMode = 8;
    t.behaviourHook = PROPVENT_DRAG_BEHAVIOUR;
    t.deathHook = -1;
    t.preDrawHook = -1;
    particle_spawnWithDrag(&t, PROPVENT_DRAG, task->ownerTag, task->list);
}

}  // namespace

void player_levelRule12(Player* p, s32 map, u32*) {
    u32* flags = &p->cameraFlags[0];
    bool commandRuns = p->commandActive != 0;
    if (p->behaviourState == RULE12_STATE) {
        if (map == 30) msg_command(1, RULE12_PLACEMENT, 0, 1);
        // While aiming or under a command no state is pushed and just the pitch target changes.
        if (p->modeMask[0] == CAMERA_AIM || commandRuns) {
            p->aimPitchTarget = 0.0f;
        } else {
            // The flags and the profile change when the push succeeds; the height, distance and
            // pitch below are set whether it does or not.
            if (player_pushState(p, CAMERA_BEHIND, 0, 0, RULE12_SLOT)) {
                *flags = (*flags & ~0x4u) | 0x300000;
                p->profile[0] = 1;
                p->allowedProfiles[0] = 3;
                player_applyCameraProfile(p);
            }
            p->height = p->heightLimit = 125.0f;
            p->distance = 220.0f;
            p->aimPitchTarget = 30.0f;
        }
    } else {
        // The pop is tried last, so it does not happen in another camera mode or under a command.
        // The old height and distance come back when it succeeds.
        if (p->modeMask[0] == CAMERA_BEHIND && !commandRuns && player_popState(p, RULE12_SLOT)) {
            p->height = p->heightLimit = 110.0f;
            p->distance = 300.0f;
        }
        if (map == 30) msg_command(1, RULE12_PLACEMENT, 0, 0);
    }
    if (map == 47) {
        *flags &= ~0x80000000u;
    } else if (map == 30) {
        // Here the bit is set while the player is outside the zone; on map 27 the same bit is set
        // while inside.
        setFlag(flags, 0x80000000u, !playerIn(p, 0x4042));
        if (characterIn(0x4044))
            *flags = (*flags & ~0x8u) | 0x20001010u;
        else
            *flags = (*flags & ~0x20001010u) | 0x8u;
    } else if (map == 27) {
        setFlag(flags, 0x200, playerIn(p, 0x406E));
        setFlag(flags, 0x80000000u, playerIn(p, 0x406F));
    }
}

TimedTask* propvent_start(s32 vent, s32 ownerTag, s32 list) {
    if (vent < 0 || vent >= PROPVENT_COUNT) return nullptr;
    Prop* prop = prop_findById(PropVentTable[vent].propId);
    if (prop == nullptr) return nullptr;
    // The area is selected before the search, which goes by x and z. The node is not looked up
    // again, so it stays the same if the prop moves.
    collision_selectArea(0);
    CollisionNode* node = collision_findNode(prop->position[0], prop->position[2]);
    TimedTask* task = task_create(300, -1, PROPVENT_TASK_UPDATE, -1, 0, PROPVENT_TASK_KIND,
                                  sizeof(PropVentTaskData), ownerTag, list);
    if (task == nullptr) return nullptr;
    PropVentTaskData d = {(u8)vent, {0, 0, 0}, prop, node, 0.0f};
    memcpy(task->data, &d, sizeof d);
    return task;
}

void propvent_update(TimedTask* task) {
    PropVentTaskData* d = vent_data(task);
    if (d->node == nullptr) return;  // no node to tell whether it is seen
    if (!vent_propAlive(d)) {
        object_kill((ObjectHeader*)task);
        return;
    }
    // With a random unit of 0.5 and a frame time of 1 the step is 0.2835, so the fourth frame
    // reaches 1.134, makes one puff and keeps 0.134.
    d->accumulator += (0.204f + 0.159f * math_randomUnit()) * game_frameTime;
    if (d->accumulator <= 1.0f) return;
    // The mask picks one low bit of highY for each view, 3 for two players. An unseen vent drops
    // its whole puffs but keeps the fraction, so no burst follows when it comes into view.
    if (((u16)d->node->highY & vent_viewMask()) == 0) {
        while (d->accumulator > 1.0f) d->accumulator -= 1.0f;
        return;
    }
    const Prop* prop = d->prop;
    PoseRecord pose;
    // The pose is read anew here, so the stream follows a prop that turns or moves.
    memcpy(pose.angle, prop->rotation, sizeof pose.angle);
    memcpy(pose.position, prop->position, sizeof pose.position);
    Vec3f from, to;
    const Vec3f* in[2] = {&PropVentTable[d->vent].emit, &PropVentTable[d->vent].aim};
    Vec3f* out[2] = {&from, &to};
    mtx_transformPointsByPose(&pose, in, out, 2);
    Vec3f direction = {to.x - from.x, to.y - from.y, to.z - from.z};
    while (d->accumulator > 1.0f) {
        vent_puff(task, &from, &direction);
        d->accumulator -= 1.0f;
    }
}
