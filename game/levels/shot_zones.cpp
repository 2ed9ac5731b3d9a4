// The shot targets of level 10: cylinder placements that a projectile's step may enter.

#include "game/core/math_random.h"
#include "game/levels/shot_zones.h"

#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/math_vec.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/objects/burst_model.h"
#include "game/objects/gunfire.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "port_calltrace.h"
#include "port_ram.h"

// The targets in the order they are tested; a target's place in this list
// (from 1) is what the guard is told.
static const u8 shotZone_targets[SHOT_ZONE_TARGETS] = {1, 2, 4, 3};

enum : s32 {
    SHOT_ZONE_RECORDED = 1,       // the recorder's hit word once a shot passed
    ZONE_BURST_SMOKE = 300,       // + random mod 101 ticks
    ZONE_BURST_SMOKE_RANGE = 101,
    ZONE_BURST_RUMBLE = 15,       // + random mod 21 ticks
    ZONE_BURST_RUMBLE_RANGE = 21,
    ZONE_BURST_RUMBLE_PAD = 1,    // the first player's pad
    ZONE_BURST_SHAKE = 0,
    ZONE_BURST_ROUNDS = 2,
};

// The placement of a fixed number, null when the level has fewer.
static Placement* shotZone_at(s32 index) {
    if (placement_records == nullptr || index < 0 || index >= placement_count) return nullptr;
    return &placement_records[index];
}

static bool shotZone_enters(s32 index, const float* from, const float* to, float* out) {
    const Placement* p = shotZone_at(index);
    return p != nullptr && placement_segmentHitsCylinder(p, from, to, out) != 0;
}

s32 zone_checkShot(const float* from, const float* to, float* out) {
    float scratch[3];
    if (out == nullptr) out = scratch;
    Character* guard = character_findById(SHOT_ZONE_GUARD_ID);
    if (guard == nullptr) {
        // The placement's run-time word (value C) is its hit word; the shot
        // goes on.
        if (shotZone_enters(SHOT_ZONE_RECORDER, from, to, out)) shotZone_at(SHOT_ZONE_RECORDER)->valueC = SHOT_ZONE_RECORDED;
        return 0;
    }
    for (s32 i = 0; i < SHOT_ZONE_TARGETS; i++) {
        s32 index = shotZone_targets[i];
        if (!shotZone_enters(index, from, to, out)) continue;
        placement_setState(index, PLACEMENT_DISABLED);
        guard->leashRadius = i + 1;
        fx_zoneBurst(shotZone_at(index), SHOT_ZONE_OWNER, SHOT_ZONE_LIST);
        return 1;
    }
    for (s32 index = SHOT_ZONE_FIRST_ABSORBER; index <= SHOT_ZONE_LAST_ABSORBER; index++)
        if (shotZone_enters(index, from, to, out)) return 1;
    return 0;
}

s32 zone_checkShotAt(const float* start, const float* displacement, float* out) {
    const float end[3] = {start[0] + displacement[0], start[1] + displacement[1], start[2] + displacement[2]};
    return zone_checkShot(start, end, out);
}


void fx_zoneBurst(const Placement* p, s32 ownerTag, s32 list) {
    if (p == nullptr) return;
    Vec3f at = {(float)p->x, (float)p->y, (float)p->z};
    fxtask_particleSourceAt(&at, ZONE_BURST_SMOKE + (s32)math_randomBelow(ZONE_BURST_SMOKE_RANGE), ownerTag, list);
    RumbleParams rumble;
    memset(&rumble, 0, sizeof rumble);
    rumble.flags = 1;   // timed
    rumble.timer = (s16)(ZONE_BURST_RUMBLE + (s32)math_randomBelow(ZONE_BURST_RUMBLE_RANGE));
    rumble.level = 0;
    rumble.playerMask = ZONE_BURST_RUMBLE_PAD;
    rumble.hook = -1;
    pad_startRumble(&rumble, 0, (u8)ownerTag, (u8)list);
    player_startViewShake(ZONE_BURST_SHAKE, 0, nullptr, ownerTag, list);
    for (s32 round = 0; round < ZONE_BURST_ROUNDS; round++) {
        if (round > 0) at.y += 0.5f * (float)p->sizeB;
        fxutil_flashLightB(&at, ownerTag, list);
        fxutil_presetRingBurst(&at, ownerTag, list);
        float scale = 12.0f + 4.0f * port_traced_random_float();
        float size = (float)(200 + (s32)(port_traced_random_next() / 8 % 56));
        burst_modelParticlesScaled(&at, ownerTag, list, scale, 1.641f, size, 0.0f);
    }
}
