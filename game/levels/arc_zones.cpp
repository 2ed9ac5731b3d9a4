// Button-energised arc zones (map 52): a pressed button starts a discharge of 300 ticks in marked places of the
// level.

#include "game/core/math_random.h"
#include "game/levels/arc_zones.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/core/math_vec.h"
#include "game/Effects/DropletStream/dropletstream.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/levels/arc.h"
#include "game/levels/arc_chain.h"
#include "game/levels/placement.h"
#include "game/levels/prop_passes.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

// Turns a button press into a timed discharge spread over independent tasks. The button code
// broadcasts a message; each volume and box task that accepts it loads its countdown with 300
// ticks, and burst areas spray at once and raise a flag. From then on the per-frame updates do the
// work: volumes and boxes add a random rate to an accumulator and strike once for each whole unit,
// so the pace follows frame time, not frame count. When a box runs out it broadcasts the messages
// that switch the areas off and end the owned chains. Tasks whose node no view sees keep counting
// down but draw nothing.
enum : s32 {
    VOLUME_ARC_BEND = 180,
    VOLUME_SOUND_VOLUME = 16384,
    VOLUME_SOUND_FAR = 1500,
    VOLUME_SOUND_NEAR = 1000,
    VOLUME_SOUND_FLAGS = 8,
    BOX_CHAIN_K = 3,
    AREA_EVENT_RADIUS = 500,
    CHARACTER_SCAN = 25,
};
// Each midpoint lands between 0.5 - 0.325 = 0.175 and 0.825 of the way along its span, so
// neighbouring points never meet.
constexpr float BOX_CHAIN_SPREAD = 0.325f;

// The chains of a box discharge.
const ArcChainParams boxChain = {10.0f, 15.0f, 20.0f, 44.0f, 37.0f, 100, 0, 10, 1, 10, {}, 4, 2,
                                 {126, 249, 255}, 55, 200, {}};

// The markers each button lights (through message 53): the level's marker
// tasks start those whose id is in the list.
const u8 markerIds[3][ZONE_MARKER_IDS] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9},
    {10, 11, 12, 13, 14, 15, 16, 17, 18},
    {19, 20, 21, 22, 23, 24, 25, 26, 27},
};


ArcVolumeTask* volumeOf(TimedTask* t) { return (ArcVolumeTask*)t->data; }
ArcBoxTask* boxOf(TimedTask* t) { return (ArcBoxTask*)t->data; }
BurstAreaTask* areaOf(TimedTask* t) { return (BurstAreaTask*)t->data; }

// A node that no active view sees (a task without a node is always seen).
bool unseen(void* node) { return node != nullptr && view_isMaskedOut(node); }

// Counts the countdown down; true when it ran out this frame.
bool countDown(s16* countdown) {
    *countdown = (s16)(*countdown - (s32)game_frameTicks);
    // Zero still counts as running: at 2 ticks a frame, 300 reaches 0 after 150 frames and the
    // 151st returns true. The callers return early on a negative countdown, so they see true once
    // per discharge.
    return *countdown < 0;
}

// The placement's address serves as the sound's owner id, so it must match the one given to
// sound_queue when the discharge starts.
void stopSounds(Placement* p) { sound_stopOwner(sound_stopWhenSilent, (u32)(uintptr_t)p, 0); }

void strikeVolumeArc(TimedTask* task, ArcVolumeTask* v) {
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    // Keeps the strike in the outer half of the volume, between 0.5 and 1 times the radius from
    // its axis.
    float dist = v->radius * (0.5f + 0.5f * port_traced_random_float());
    float dx, dz;
    math_polarXZByte(angle, &dx, &dz, dist);
    Vec3f top = {v->position.x, v->position.y + v->height, v->position.z};
    Vec3f point = {v->position.x + dx, top.y, v->position.z + dz};
    // Without ground under the chosen point there is no arc, yet the caller still takes one unit
    // off its accumulator, so a miss is not tried again.
    if (!collision_findGround(&point, 0, &v->ground, v->position.y)) return;
    ArcParams a;
    memset(&a, 0, sizeof a);
    a.life = (s16)(8 + (s32)math_randomBelow(13));
    a.flags = ARC_TIMED;
    a.control[0] = top;
    float ax, az, bx, bz;
    math_polarXZByte((s32)(port_traced_random_next() & 0xFF), &ax, &az, 220.0f * port_traced_random_float());
    // The inner points lie 180 below the top and 180 above the ground hit, each pushed up to 220
    // sideways, so the arc leaves and lands steeply but bows in between.
    a.control[1] = {top.x + ax, top.y - VOLUME_ARC_BEND, top.z + az};
    math_polarXZByte((s32)(port_traced_random_next() & 0xFF), &bx, &bz, 220.0f * port_traced_random_float());
    a.control[3] = {point.x, v->ground.height, point.z};
    a.control[2] = {a.control[3].x + bx, a.control[3].y + VOLUME_ARC_BEND, a.control[3].z + bz};
    a.hook = ARC_HOOK_NONE;
    a.count = 5 + (s32)math_randomBelow(3);
    a.jitter = 25.0f;
    a.width = 45.0f;
    a.regenMin = 3;
    a.regenRange = 4;
    a.colour[0] = 97;
    a.colour[1] = 242;
    a.colour[2] = 255;
    a.colour[3] = (u8)(100 + (s32)math_randomBelow(156));
    a.type = 0;
    // The result is not kept: the arc is timed at 8 to 20 ticks and goes by itself.
    dbobj_createArc(&a, 0, task->ownerTag, task->list);
}

// Fills two raw byte blocks, the system's head and its parameters, and hands them to the particle
// creator. Fields are copied in with memcpy at fixed offsets, which avoids misaligned or wrongly
// typed writes into the byte arrays; moving an offset changes which field is set.
void sprayOne(TimedTask* task, BurstAreaTask* b) {
    const Placement* p = b->placement;
    float x = 0.0f, z = 0.0f, top = 0.0f, bottom = 0.0f;
    placement_randomPointXZ(p, &x, &z, &top, &bottom);
    u8 head[sizeof(ParticleSystemTemplate)];
    memset(head, 0, sizeof head);
    // Only x and z come from the random point. The height is the placement's own y, and top and
    // bottom are not used.
    const float at[3] = {x, (float)p->y, z};
    memcpy(head, at, 12);
    s16 life = (s16)(30 + (s32)math_randomBelow(31)), count = 21;
    s32 word = 10;
    memcpy(head + 12, &life, 2);
    memcpy(head + 14, &count, 2);
    memcpy(head + 16, &word, 4);
    head[20] = 255;
    head[21] = (u8)(3 + (s32)math_randomBelow(4));

    u8 params[60];
    memset(params, 0, sizeof params);
    float f0 = 7.4f + 10.13f * port_traced_random_float();
    float length = 30.0f + 20.0f * port_traced_random_float();
    s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    // Gives -54 to -33; the mask in the direction call turns that into the byte angles 202 to 223.
    s32 pitch = (s32)math_randomBelow(22) - 54;
    Vec3f d;
    math_directionFromByteAngles(yaw, pitch & 0xFF, &d, length);
    float f2 = 1.486f * port_traced_random_float() - 3.048f;
    memcpy(params + 0, &f0, 4);
    memcpy(params + 4, &d, 12);
    memcpy(params + 16, &f2, 4);
    params[20] = 4, params[21] = 2, params[22] = 3, params[23] = 97;
    s16 h24 = -14;
    memcpy(params + 24, &h24, 2);
    params[26] = (u8)((s32)math_randomBelow(101) + 155);
    params[27] = 255;
    const s32 minusOne = -1;
    memcpy(params + 28, &minusOne, 4);
    s16 h32 = 0x2403;
    memcpy(params + 32, &h32, 2);
    const u32 words[3] = {0x00200005, 0x00060600, 0x000C0014};
    memcpy(params + 36, words, 12);
    s16 h48 = 1;
    memcpy(params + 48, &h48, 2);
    float one = 1.0f;
    memcpy(params + 52, &one, 4);
    s16 h56 = 255;
    memcpy(params + 56, &h56, 2);
    psys_createSet8((ParticleSystemTemplate*)head, 0, params, nullptr, task->ownerTag, task->list);
}

}  // namespace

void dbobj_registerArcZones() {
    task_updateHandlers[ARC_VOLUME_UPDATE] = dbobj_updateArcVolume;
    task_updateHandlers[ARC_BOX_UPDATE] = dbobj_updateArcBox;
    task_updateHandlers[BURST_AREA_UPDATE] = dbobj_updateBurstArea;
    task_messageHandlers[ARC_VOLUME_TASK_KIND] = dbobj_onArcVolumeMessage;
    task_messageHandlers[ARC_BOX_TASK_KIND] = dbobj_onArcBoxMessage;
    task_messageHandlers[BURST_AREA_TASK_KIND] = dbobj_onBurstAreaMessage;
}

void dbobj_onButtonPressed(Prop* prop) {
    Character* presser = nullptr;
    // The lowest slot that is in use and touching the button wins; presser stays null when no
    // character touches it.
    for (s32 i = 0; i < CHARACTER_SCAN; i++)
        if (characters[i].classId != 0 && prop_isTouchedBy(prop, i)) {
            presser = &characters[i];
            break;
        }
    s32 id = prop->id & 0xFF;
    if (id == ZONE_BUTTON_DISCHARGE) {
        Character* data = presser;
        // Sends the address of a local pointer, so a receiver must copy the character out during
        // the broadcast, as the box handler does, and not keep the address.
        task_broadcast(&data, ZONE_MSG_DISCHARGE);
    } else if (id >= ZONE_BUTTON_MARKERS_FIRST && id <= ZONE_BUTTON_MARKERS_LAST) {
        // The button id picks the row: 248 - 247 = 1, so ids 10 to 18.
        ZoneMarkerMessage m = {ZONE_MARKER_IDS, markerIds[id - ZONE_BUTTON_MARKERS_FIRST], presser};
        task_broadcast(&m, ZONE_MSG_MARKERS);
    }
}

void dbobj_updateArcVolume(TimedTask* task) {
    ArcVolumeTask* v = volumeOf(task);
    if (v->countdown < 0) return;
    if (countDown(&v->countdown)) stopSounds(v->placement);
    // Placed after the countdown, so a volume out of view still ends on time and stops its sound.
    // Its accumulator stands still, so no arcs pile up for when it is seen again.
    if (unseen(v->node)) return;
    // Adds 0.197 to 0.497 per unit of frame time, about one arc every three units. What is left
    // below 1 carries over, even into the next discharge.
    v->accumulator += (0.197f + 0.3f * port_traced_random_float()) * game_frameTime;
    while (v->accumulator > 1.0f) {
        strikeVolumeArc(task, v);
        v->accumulator -= 1.0f;
    }
}

void dbobj_onArcVolumeMessage(TimedTask* task, void*, s32 message) {
    ArcVolumeTask* v = volumeOf(task);
    if (message != ZONE_MSG_DISCHARGE || v->placement->state != PLACEMENT_DISABLED) return;
    v->countdown = ZONE_DISCHARGE_TICKS;
    // Stops a sound still running for this placement first, so a restarted discharge does not play
    // it twice.
    stopSounds(v->placement);
    sound_queue(ZONE_DISCHARGE_SOUND, (s32)v->position.x, (s32)v->position.y, (s32)v->position.z,
                VOLUME_SOUND_VOLUME, VOLUME_SOUND_FAR, VOLUME_SOUND_NEAR, sound_stopWhenSilent,
                (u32)(uintptr_t)v->placement, 0, VOLUME_SOUND_FLAGS, 0);
}

void dbobj_updateArcBox(TimedTask* task) {
    ArcBoxTask* b = boxOf(task);
    if (b->countdown < 0) {
        // The placement's state follows the countdown: disabled while idle, 0 while running. The
        // message handler accepts only a disabled placement, so a press during a running discharge
        // does not restart it.
        b->placement->state = PLACEMENT_DISABLED;
        return;
    }
    b->placement->state = 0;
    if (countDown(&b->countdown)) {
        // Both messages go out without data, which their handlers here and in the chain code do
        // not read. The chain handler checks only type and message, so owned chains started by
        // another box end too.
        task_broadcast(nullptr, ZONE_MSG_AREAS_OFF);
        task_broadcast(nullptr, ARC_CHAIN_MSG_END);
    }
    if (unseen(b->node)) return;
    b->accumulator += (0.04f + 0.07f * port_traced_random_float()) * game_frameTime;
    while (b->accumulator > 1.0f) {
        s32 i = (s32)(3.0f * port_traced_random_float());
        // Picks a different edge from i, one or two further on. With random values below 1, i = 0
        // gives 1 or 2, i = 1 gives 2 or 3, and i = 2 gives 3 or 4, which wraps to 0.
        s32 j = (s32)((float)i + 1.0f + 2.0f * port_traced_random_float());
        if (j > 3) j -= 4;
        float r = port_traced_random_float();
        float r2 = port_traced_random_float();
        const Vec3f &ci = b->corners[i], &ei = b->edges[i], &cj = b->corners[j], &ej = b->edges[j];
        // An edge is the full vector from its corner to the next, so a fraction from 0 to 1 lands
        // somewhere along it.
        Vec3f start = {ci.x + r * ei.x, ci.y + r * ei.y, ci.z + r * ei.z};
        Vec3f end = {cj.x + r2 * ej.x, cj.y + r2 * ej.y, cj.z + r2 * ej.z};
        dbobj_createArcChain(&start, &end, BOX_CHAIN_K, &boxChain, ARC_CHAIN_TYPE_OWNED, task->ownerTag, task->list,
                             BOX_CHAIN_SPREAD);
        b->accumulator -= 1.0f;
    }
}

void dbobj_onArcBoxMessage(TimedTask* task, void* data, s32 message) {
    ArcBoxTask* b = boxOf(task);
    if (message != ZONE_MSG_DISCHARGE || b->placement->state != PLACEMENT_DISABLED) return;
    b->countdown = ZONE_DISCHARGE_TICKS;
    b->presser = data != nullptr ? *(Character**)data : nullptr;
}

void dbobj_onBurstAreaMessage(TimedTask* task, void*, s32 message) {
    BurstAreaTask* b = areaOf(task);
    if (message == ZONE_MSG_DISCHARGE) {
        // The spray happens once, here on the message. The flag set after it only makes the update
        // report an event point each frame until the areas are switched off.
        dbobj_burstAreaSpray(task);
        b->flags |= BURST_AREA_ACTIVE;
    } else if (message == ZONE_MSG_AREAS_OFF) {
        b->flags &= ~BURST_AREA_ACTIVE;
    }
}

void dbobj_burstAreaSpray(TimedTask* task) {
    BurstAreaTask* b = areaOf(task);
    if (unseen(b->node)) return;
    // The count grows with the area: 1000 gives 1.9 to 3.2, so one to three sprays. The loop stops
    // at 1 or below and the remainder is dropped, not carried over.
    float count = (0.0019f + 0.0013f * port_traced_random_float()) * b->area;
    while (count > 1.0f) {
        sprayOne(task, b);
        count -= 1.0f;
    }
}

void dbobj_updateBurstArea(TimedTask* task) {
    BurstAreaTask* b = areaOf(task);
    if (!(b->flags & BURST_AREA_ACTIVE)) return;
    const Placement* p = b->placement;
    mode_addEventPoint((float)p->x, (float)p->y, (float)p->z, AREA_EVENT_RADIUS);
}

ArcBoxTask* dbobj_findArcBoxTask(const Placement* placement) {
    static const s32 kinds[2] = {TASK_OBJECT_KIND, TASK_OBJECT_KIND_LATE};
    for (s32 kind : kinds)
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                TimedTask* t = (TimedTask*)o;
                // The task kind is tested first, because the data may be read as an ArcBoxTask
                // only for that kind.
                if (t->taskKind == ARC_BOX_TASK_KIND && boxOf(t)->placement == placement) return boxOf(t);
            }
    return nullptr;
}
