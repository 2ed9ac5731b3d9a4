// The recorders of this program: the random wrappers draw from the scripted
// source, the floor is flat at y = 0 (a real triangle, so that sprites can
// be laid on it), the water surface of the ripple probes is at heavyfx.surface,
// and the pads, flashes, sounds, puffs and scatter fans are logged.
#include "heavyfx_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/objects/burst_family.h"
#include "support/effect_harness.h"

struct Player;

HeavyFxFakes heavyfx;

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

static s32 flatFloor(const Vec3f* point, GroundHit* hit, float limit) {
    if (!fx_floorSearch(0.0f, point, hit, limit)) return 0;
    static const s16 tri[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
    memcpy(hit->tri, tri, sizeof tri);
    hit->source = GROUND_SOURCE_MAP;
    return 1;
}

s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) { return flatFloor(point, hit, limit); }
void collision_loadCharacterGround(GroundHit* hit, const Character*) { memset(hit, 0, sizeof *hit); }

// A surface at heavyfx.surface seen from above, and the floor below it.
s32 collision_findGroundNoCache(const Vec3f* point, s32, GroundHit* hit, float limit) {
    memset(hit, 0, sizeof *hit);
    if (heavyfx.hasSurface && point->y >= heavyfx.surface && limit <= heavyfx.surface) {
        hit->height = heavyfx.surface;
        return 1;
    }
    return flatFloor(point, hit, limit);
}

float* player_getPosition(s32) { return heavyfx.player; }
float player_getHeadingDegrees(s32) { return heavyfx.heading; }
void fxutil_rumbleAllPlayers(const Vec3f* at, s32 minimum, s32 range, s32, s32, float nearDistance, float width,
                             float) {
    fx_log("rumble %d+%d at %g,%g,%g %g..%g", (int)minimum, (int)range, at->x, at->y, at->z, nearDistance, width);
}
s32 player_startScreenFlash(Player*, s32 preset, s32) {
    fx_log("flash %d", (int)preset);
    return 1;
}
s32 sound_playAt(s32 id, s32 volume, s32, s32, s32, s32 x, s32 y, s32 z, s32, s32) {
    fx_log("sound %d vol %d at %d,%d,%d", (int)id, (int)volume, (int)x, (int)y, (int)z);
    return 0x120;
}
s32 scatter_fan(s32, s32, s32 count, s32 row, const Vec3f* centre, float radius, float, void*, s32, s32 byte) {
    fx_log("fan row %d x%d at %g,%g,%g r %g owner %d", (int)row, (int)count, centre->x, centre->y, centre->z, radius,
           (int)byte);
    return 0;
}
void burst_particleSystemsBySine(const BurstRibbonParams* p, s32, s32) {
    fx_log("puff at %g,%g,%g", p->position.x, p->position.y, p->position.z);
}
void burst_particleSystemsOnPolygon(const BurstRibbonPolygonParams* p, s32, s32) {
    fx_log("polygon puff at %g,%g,%g", p->position.x, p->position.y, p->position.z);
}
