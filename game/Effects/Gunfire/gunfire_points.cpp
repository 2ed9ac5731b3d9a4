// The muzzles of the two-handed gunfire.
#include "game/Effects/Gunfire/gunfire.h"

// The hand joints and the muzzle points by shooter (kind 35 has its own set,
// and another while aiming; the others one set whose muzzle x is
// 13 - (1 + 6r), mirrored for hand 1) are tables of the game's that no
// description gives: no muzzle is found, so no shot is fired.
bool gunfire_muzzlePoints(Character* shooter, s32 hand, bool aiming, GunfireMuzzle* out) {
    (void)shooter, (void)hand, (void)aiming, (void)out;
    port_left_out("gunfire_muzzlePoints");
    return false;
}
