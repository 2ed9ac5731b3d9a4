/*
 * Replaces functions that the world-effect code calls with versions that either answer from the
 * settings in dbobjfake or note that they were called. A test sets eye, nextHit, groundFound,
 * groundHeight and masked, runs the code, and then reads the counters, quads and the last piece
 * block. Recorded calls go into one list of texts in call order, so a test can check sequence as
 * well as content. All this state is global and outlives a test, so reset() has to run before each
 * one.
 */
#include "fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/Effects/Light/light.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/levels/placement.h"
#include "game/Effects/DropletStream/dropletstream.h"
#include "game/Effects/Blood/blood.h"
#include "game/objects/burst_model.h"
#include "game/objects/weapons/explosion.h"
#include "game/sound/sound_effects.h"

namespace dbobjfake {

float eye[3];
std::vector<std::string> calls;
RayHit nextHit;
s32 rayCasts;
bool groundFound;
float groundHeight;
bool masked;
s32 particleSystems;
s32 arcLights;
std::vector<DebrisCall> quads;
u8 lastPieces[88];
s32 lastPieceModel;
float lastPieceScale;

void reset() {
    quads.clear();
    memset(lastPieces, 0, sizeof lastPieces);
    lastPieceModel = 0;
    lastPieceScale = 0.0f;
    memset(eye, 0, sizeof eye);
    calls.clear();
    memset(&nextHit, 0, sizeof nextHit);
    rayCasts = 0;
    // Ground is found by default, at height 0, so a test has to switch it off to see the
    // groundless case.
    groundFound = true;
    groundHeight = 0.0f;
    masked = false;
    particleSystems = 0;
    arcLights = 0;
}

}  // namespace dbobjfake

using namespace dbobjfake;

float* player_getPosition(s32) { return eye; }

// Block v is the same static memory for every slot table, and only the caller's slot decides
// created: 1 on the first call, 0 on the next, 1 again after a release. The bytes are not cleared
// in between. A rejected request leaves created unwritten.
void* fxutil_getFrameBlock(void** slots, s32 v, s32 size, s32* created) {
    static u8 blocks[4][8192] __attribute__((aligned(8)));
    if (v < 0 || v > 3 || size > 8192) return nullptr;
    *created = slots[v] == nullptr;
    slots[v] = blocks[v];
    return blocks[v];
}
void fxutil_releaseFrameBlocks(void** slots) {
    for (s32 i = 0; i < 4; i++) slots[i] = nullptr;
}

s32 character_raycast(Character*, RayHit* hit, s32, s32, float ox, float oy, float oz, float dx, float dy, float dz,
                      float, s32, s32, s32, u32) {
    rayCasts++;
    *hit = nextHit;
    // The ray of this call replaces whatever origin and direction nextHit held; the rest of the
    // answer repeats for every cast until the test changes it.
    hit->origin = {ox, oy, oz};
    hit->direction = {dx, dy, dz};
    return nextHit.kind;
}

s32 collision_findGround(const Vec3f*, s32, GroundHit* hit, float) {
    if (!groundFound) return 0;
    hit->height = groundHeight;
    return 1;
}

s32 view_isMaskedOut(const void*) { return masked ? 1 : 0; }

ParticleSystem* psys_createSet8(ParticleSystemTemplate*, s32, const void*, const void*, s32, s32) {
    particleSystems++;
    return nullptr;
}

void sound_stopOwner(SoundRequestCallback, u32, u32) {
    calls.push_back("stop sounds");
}
s32 sound_queue(s32 id, s32, s32, s32, s32, s32, s32, SoundRequestCallback, u32, u32, u32, s32) {
    calls.push_back("sound " + std::to_string(id));
    return 1;
}
s32 sound_playAt(s32 id, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    calls.push_back("sound " + std::to_string(id));
    return 1;
}
void character_setTint(Character* ch, s32 r, s32 g, s32 b, s32 strength, s32, s32) {
    calls.push_back("tint " + std::to_string(character_slotOf(ch)) + " " + std::to_string(r) + "," +
                    std::to_string(g) + "," + std::to_string(b) + " " + std::to_string(strength));
}
s32 character_hit(Character* victim, s32 flags, s32, s32 source) {
    calls.push_back("hit " + std::to_string(character_slotOf(victim)) + " kind " + std::to_string(flags) + " by " +
                    std::to_string(source));
    return 1;
}
void charfx_removeForEffect(void*, Character*) { calls.push_back("unlink"); }
LightEffect* light_create(const u8*, const s32*, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    arcLights++;
    return nullptr;
}
// The casts cut toward zero, so x 12.9 is recorded as 12 and -12.9 as -12; the height is not
// recorded.
void mode_addEventPoint(float x, float, float z, float radius) {
    calls.push_back("event point " + std::to_string((s32)x) + "," + std::to_string((s32)z) + " r " +
                    std::to_string((s32)radius));
}
void fxk94_createSimple(const u8*) { calls.push_back("screen image"); }
CollisionNode* collision_findNode(s32, s32) { return nullptr; }
void collision_selectAreaTraced(s32) {}

Quad* blood_spawnQuad(s32 alpha, const s16* triangle, const Vec3f*, s32 life, float size, s32, s32, u32 surface,
                      s32, s32) {
    // Only the triangle's pointer is kept, so its vertices must still exist when a test reads
    // them.
    quads.push_back({alpha, life, size, triangle, surface});
    calls.push_back("quad");
    return nullptr;
}
void burst_presetSparkFlash(const Vec3f*, s32, s32) { calls.push_back("spark flash"); }
void burst_modelParticlesOnPolygon(const BurstPolygonModelParams* params, const s32* models, const float* scales,
                                   s32 count, s32, s32) {
    // The copy below takes its length from lastPieces, so a parameter block of another size would
    // be cut short or read past its end.
    static_assert(sizeof(BurstPolygonModelParams) == sizeof lastPieces);
    memcpy(lastPieces, params, sizeof lastPieces);
    // A count other than 1 is recorded as model -1, while the first scale is read whatever the
    // count.
    lastPieceModel = count == 1 ? models[0] : -1;
    lastPieceScale = scales[0];
    calls.push_back("pieces");
}
