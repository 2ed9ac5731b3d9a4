// The shot targets of level 10: cylinder placements that a projectile's step
// may enter. While the guard (the character with id 9) is about, four
// targets blow up when shot and eight more only stop the shot; while it is
// not, one placement merely records that a shot passed through it.
#pragma once

#include "port.h"

struct Placement;

enum : s32 {
    SHOT_ZONE_GUARD_ID = 9,
    SHOT_ZONE_RECORDER = 76,     // records a hit while the guard is absent
    SHOT_ZONE_TARGETS = 4,       // placements 1, 2, 4 and 3, in that order
    SHOT_ZONE_FIRST_ABSORBER = 45,
    SHOT_ZONE_LAST_ABSORBER = 52,
    SHOT_ZONE_OWNER = 255,
    SHOT_ZONE_LIST = 1,
};

// 1 when a zone took the shot along the segment from..to (the point where it
// entered the zone in out[0..2]), else 0. A target that takes it is disabled,
// its place in the target list (1 to 4) goes to the guard's leashRadius word
// and it explodes. A placement index past the level's placements is no zone.
s32 zone_checkShot(const float* from, const float* to, float* out);
// The same for the segment from start to start + displacement: the level's
// projectile hook.
s32 zone_checkShotAt(const float* start, const float* displacement, float* out);

// The explosion of a shot target: smoke, a rumble on the first pad, a view
// shake, and two rounds of flash, ring and debris, the second half the
// placement's height higher.
void fx_zoneBurst(const Placement* p, s32 ownerTag, s32 list);
