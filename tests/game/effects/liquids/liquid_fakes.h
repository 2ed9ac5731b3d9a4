// The recorders of the liquid and jet tests: random draws come from the
// scripted source, the view's player stands at the origin; the splash quads
// (no collision map), the stream bursts, the streaks and the character ray casts
// are logged (the ray casts answer from `lqfakes.hit`).
#pragma once

#include <string>
#include <vector>

#include "game/characters/character_raycast.h"
#include "game/objects/burst_family.h"
#include "port.h"

struct LiquidFakes {
    RayHit hit = {};                       // what every character ray cast answers
    std::vector<BurstSet8Params> streamBursts;
};
extern LiquidFakes lqfakes;
void lqfakes_reset();
s32 lq_count(const std::string& prefix);
// The live particles of every particle kind.
s32 lq_particles();
// How many of `lines` begin with `prefix`.
s32 lq_countIn(const std::vector<std::string>& lines, const std::string& prefix);
