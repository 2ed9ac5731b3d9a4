// The stand-ins of the gunfire tests: random draws come from the scripted
// source of the effect harness, and the muzzle points are the test's.
#include <cstring>

#include "game/Effects/Gunfire/gunfire.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: the real routine is left out (the hands' muzzle tables are not given),
// so without this no shot would be fired; hand n's muzzle is at 10n, 50, 0.
bool gunfire_muzzlePoints(Character*, s32 hand, bool aiming, GunfireMuzzle* out) {
    fx_log("muzzle hand %d%s", (int)hand, aiming ? " aiming" : "");
    out->joint = 3;
    out->local = {0.0f, 0.0f, 0.0f};
    out->world = {10.0f * (float)hand, 50.0f, 0.0f};
    out->direction = {0.0f, 0.0f, 1.0f};
    return true;
}



