// The scene shake: a system-14 command that shakes the whole scene at once.
// The bursts stand at the level's scene points; the sounds, the view shakes
// and the rumble run whether the level has scene points or not.
#include "game/Effects/SceneShake/sceneshake.h"

#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/levels/effect_objects.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

GAME_BSS ScenePoint* fx_scenePoints[SCENE_POINTS];

enum : s32 {
    SCENE_VIEW_SHAKE_PRESET = 4,
    SCENE_RUMBLE_TICKS = 100,
    SCENE_ALL_PLAYERS = 255,
    SCENE_OWNER = 255,
    SCENE_LIST = 1,
    // The rumbling sounds are far-off; heard across the level.
    SCENE_SOUND_VOLUME = 32767,
    SCENE_SOUND_FAR = 12000,
    SCENE_SOUND_NEAR = 3000,
};

// Per scene point: the byte-angle base and range of the ring bursts, which
// turn them away from the walls behind each point.
struct SceneBurstAngle {
    s16 base, range;
};
static const SceneBurstAngle SceneBurstAngles[SCENE_POINTS] = {{-40, 80}, {-13, 63}, {-50, 63}};

struct SceneSound {
    s16 id, x, y, z;
};
static const SceneSound sceneSounds[3] = {
    {696, -2038, 1560, -2631},
    {695, -319, -273, -3419},
    {694, 1519, 947, -2633},
};

void fx_startSceneShake() {
    for (s32 n = 0; n < SCENE_POINTS; n++) fx_sceneBurst(n);
    for (const SceneSound& s : sceneSounds)
        sound_queue(s.id, s.x, s.y, s.z, SCENE_SOUND_VOLUME, SCENE_SOUND_FAR, SCENE_SOUND_NEAR, nullptr, 0, 0, 0, 0);
    for (s32 view = 0; view <= playerCountMinusOne; view++)
        player_startViewShake(SCENE_VIEW_SHAKE_PRESET, view, nullptr, SCENE_OWNER, SCENE_LIST);
    RumbleParams r = {};
    r.flags = 1;
    r.timer = SCENE_RUMBLE_TICKS;
    r.playerMask = SCENE_ALL_PLAYERS;
    r.hook = -1;
    pad_startRumble(&r, 0, SCENE_OWNER, SCENE_LIST);
}

// One ring burst at the edge of the scene point, along byte angle u.
static void scene_ringBurst(const ScenePoint* p, s32 u) {
    BurstRingParams b = {};
    b.yawMin = (s16)(u - 40), b.yawRange = 80;
    b.pitchMin = -32, b.pitchRange = 43;
    b.countMin = 1, b.countRange = 8;
    float dx, dz;
    float y = (float)p->y + (float)p->height * port_traced_random_float();
    math_polarXZByte(u, &dx, &dz, (float)p->radius);
    b.centre = {(float)p->x + dx, y, (float)p->z + dz};
    b.ringAMin = 249.0f, b.ringARange = 451.0f;
    b.ringBMin = 506.0f, b.ringBRange = 100.0f;
    b.ringCMin = 1505.0f, b.ringCRange = 1511.0f;
    b.pieceMin = 3, b.pieceRange = 2;
    b.style = {90.0f, 0.813f, -2.0f, 1.085f, 12, 50, 100, 100, 12, 12, -1, {0, 0, 0}};
    burst_particleRingsRandom(&b, SCENE_OWNER, SCENE_LIST);
}

void fx_sceneBurst(s32 n) {
    if (n < 0 || n >= SCENE_POINTS || fx_scenePoints[n] == nullptr) return;
    const ScenePoint* p = fx_scenePoints[n];
    Vec3f centre = {(float)p->x, (float)p->y + (float)p->height * 0.5f, (float)p->z};
    float scale = 12.0f + 4.0f * port_traced_random_float();
    float alpha = (float)(200 + port_traced_random_next() % 56);
    burst_modelParticlesScaled(&centre, SCENE_OWNER, SCENE_LIST, scale, 6.6943f, alpha, 2.609f);
    s32 k = 3 + (s32)(port_traced_random_next() & 1);
    const SceneBurstAngle& a = SceneBurstAngles[n];
    for (s32 i = 0; i < k; i++) {
        s32 u = (a.base + (s32)(port_traced_random_next() % (u32)(a.range + 1))) & 0xFF;
        scene_ringBurst(p, u);
    }
}

float fx_sceneShakeStrength(ViewShake* shake) {
    const ScenePoint* p = fx_scenePoints[0];
    if (p == nullptr) return 1.0f;
    float point[3] = {(float)p->x, (float)p->y, (float)p->z};
    return player_distanceFade(shake, point, 2007.0f, 9005.0f, 0.000111f);
}

void fx_tickViewTimers(s32) { dbobj_tickViewTimers(); }
