// The spark-point task and its spark.
#include "game/objects/sparkpoint.h"

#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/core/math_random.h"
#include "game/flow/frame_state.h"
#include "game/objects/burst_family.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Counts down in a timed task and, once the count falls below zero, makes a flash particle, a
// burst of streaks and a light at one table entry. The update picks the entry and creates the
// light itself; sparkpoint_spawn fills the streak record and passes it to the function that spawns
// the flash and then the streaks. The countdown is then drawn afresh.
GAME_BSS2 float level_sparkPoints[SPARKPOINT_COUNT][3];

// The streak burst's record.
struct SparkRecord {
    BurstStreakParams streaks;
};

static void sparkpoint_spawnFromRecord(const SparkRecord* r, const Vec3f* point, s32 ownerTag) {
    // The flash first: life, one unused draw, size, then the two mirror bits.
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    // The order of the draws decides which random number each value gets, so the unused one has to
    // keep its place.
    t.life = (s16)math_randomRange(7, 2);
    (void)port_traced_random_next();
    t.sizeX = t.sizeY = 196.0f + 150.0f * math_randomUnit();
    t.flags = 0xE01;
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.geometrySet = 0x200005;
    t.renderPreset = 0x1A01;
    memset(t.colour1, 255, 4);
    memset(t.colour2, 255, 3);
    t.alpha = 255;
    t.brightness = 255;
    t.sprite = 43;
    t.fadeStart = 4, t.fadeRate = 63, t.growStart = 22;
    t.growFactor = 1.25219f;
    t.position = *point;
    t.primMode = 4, t.envMode = 4;
    t.behaviourHook = -1, t.deathHook = -1, t.preDrawHook = -1;
    particle_spawn(&t, 1, 0, ownerTag, 0);
    burst_streaksFromRecord(&r->streaks, ownerTag);
}

void sparkpoint_spawn(const Vec3f* point, s32 ownerTag) {
    SparkRecord r;
    memset(&r, 0, sizeof r);
    BurstStreakParams& b = r.streaks;
    b.countMin = 10, b.countRange = 30;
    b.start = *point;
    b.yawMin = 0, b.yawRange = 255;
    // The cast makes 65473, whose low byte 193 is the same byte angle as -63.
    b.pitchMin = (u16)-63, b.pitchRange = 128;
    b.wideSpeedMin = 6.97f, b.wideSpeedRange = 3.37f;
    b.tipSpeedMin = 1.69f, b.tipSpeedRange = 1.69f;
    memset(b.wideColour, 255, 4);
    memset(b.tipColour, 255, 4);
    b.flags = 9;  // timed life, fade
    b.lifeMin = 5, b.lifeRange = 10;
    b.presets = 22 << 8 | 1;
    b.halfWidthMin = 2.01f, b.halfWidthRange = 3.02f;
    b.alphaMin = 100, b.alphaRange = 155;
    b.fadeStart = 4, b.fadeRate = 63;
    b.typeByte = 44;
    sparkpoint_spawnFromRecord(&r, point, ownerTag);
}

void sparkpoint_taskUpdate(TimedTask* task) {
    SparkPointData* d = (SparkPointData*)task->data;
    d->countdown = (s16)(d->countdown - (s32)game_frameTicks);
    if (d->countdown >= 0) return;
    const u32 r = port_traced_random_next();
    // r % 3 picks a block of ten and r % 10 the entry in it. As 3 and 10 share no factor, all 30
    // entries can come up: r = 25 gives 10 + 5 = 15.
    const float* p = level_sparkPoints[(r % 3) * 10 + (r % 10)];
    if (p[0] != 0.0f && p[1] != 0.0f && p[2] != 0.0f) {
        const Vec3f at = {p[0], p[1], p[2]};
        sparkpoint_spawn(&at, task->ownerTag);
        const s32 intensity = math_randomRange(100, 155);
        const s16 life = (s16)math_randomRange(5, 10);
        u8 params[6] = {3, 255, 0, 0, 0, 0};
        memcpy(params + 2, &life, 2);
        const s32 position[3] = {(s32)at.x, (s32)at.y, (s32)at.z};
        light_create(params, position, intensity, 255, 255, 255, 255, 0, 0, task->ownerTag, task->list);
    }
    // Runs for an empty entry too, so the task waits out a new delay before it tries again.
    d->countdown = (s16)math_randomRange(d->baseDelay, d->delayRange);
}
