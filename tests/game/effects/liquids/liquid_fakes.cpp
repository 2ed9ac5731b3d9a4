#include "liquid_fakes.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Light/light.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/collision/collision_nodes.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/levels/attachment.h"
#include "game/particles/particle.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

LiquidFakes lqfakes;

void lqfakes_reset() {
    lqfakes = LiquidFakes();
    fx_playerRecords();  // the view's player at the origin
    // One controller, outside a match.
    frontend_setupValues[FRONTEND_SETUP_MATCH_COUNT] = 0;
    frontend_matchSetup.controllerCount = 1;
}

s32 lq_count(const std::string& prefix) {
    s32 n = 0;
    for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

s32 lq_particles() {
    s32 n = 0;
    for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2}) n += (s32)fx_objects(kind).size();
    return n;
}

s32 lq_countIn(const std::vector<std::string>& lines, const std::string& prefix) {
    s32 n = 0;
    for (const std::string& c : lines) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The scripted random source: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept, as the ray cast below: the real ones read the level's collision map,
// which these tests do not load.
CollisionNode* collision_findNode(s32, s32) { return nullptr; }
// Kept: a new song's sequence is loaded from the cartridge.
void music_play(s32 song, s32 old, s32 transition) { fx_log("music %d %d %d", (int)song, (int)old, (int)transition); }

// Kept: the drip's splash lies on the ground triangle of the collision
// search, all zeros without the level's collision map, on which no quad lies.
void* particle_spawnColouredQuad(s32 n, s32 alpha, const s16*, const Vec3f* position, float scale, s32 ownerTag,
                                 s32 list) {
    fx_log("coloured quad %d alpha %d at %g %g %g size %g owner %d list %d", (int)n, (int)alpha, position->x,
           position->y, position->z, scale, (int)ownerTag, (int)list);
    return nullptr;
}
void burst_particleSystemsInCone(const BurstSet8Params* params, s32, s32) {
    lqfakes.streamBursts.push_back(*params);
    fx_log("stream burst");
}
void burst_streaksFromRecord(const BurstStreakParams* p, s32 ownerTag) {
    fx_log("streaks at %g %g %g owner %d", p->start.x, p->start.y, p->start.z, (int)ownerTag);
}
s32 character_raycast(Character*, RayHit* hit, s32, s32, float, float, float, float, float, float, float, s32, s32,
                      s32, u32) {
    *hit = lqfakes.hit;
    return hit->kind;
}
