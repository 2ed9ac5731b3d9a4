// The level blast of a scripted level event: debris and fire puffs thrown up
// from two blast placements, with a view shake and a rumble.
#include "game/Effects/Crumble/crumble.h"

#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Throws up a one-off burst of model debris and fire sprites from two level placements, then
// shakes the views and rumbles the players. levelblast_start first checks that both placements
// exist, which lets the helpers index them unchecked, and then draws how many pieces of each sort
// to spawn. Every piece fills a zeroed template from fresh random draws, with its start from
// lb_point and its velocity from lb_velocity. No state is kept here between calls; the owner tag
// and list are handed on to each spawn.
enum : s32 {
    BLAST_DEBRIS_MODEL = 1,
    BLAST_FIRE_SPRITE = 108,
    BLAST_SHAKE_PRESET = 5,
};

// A velocity of the length at the byte-angle yaw and pitch (a negative pitch
// points upward).
static Vec3f lb_velocity(float length, s32 yaw, s32 pitch) {
    // Negative angles are wrapped by the mask into the 256 steps of a turn, so -45 becomes 211. At
    // pitch -64 the cosine is 0 and the sine -1, which puts the whole length into +y.
    const float cp = math_cosByte((u32)pitch & 0xFF);
    return {length * cp * math_sinByte((u32)yaw & 0xFF), -length * math_sinByte((u32)pitch & 0xFF),
            length * cp * math_cosByte((u32)yaw & 0xFF)};
}

// A random point of one of the two blast placements, chosen by a random bit.
static Vec3f lb_point() {
    Vec3f at;
    placement_randomPoint(&placement_records[LEVELBLAST_PLACEMENT_A + (port_traced_random_next() & 1)], &at);
    return at;
}

static void lb_debris(s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 1.0f;
    t.width = t.height = 0.203f + 0.247f * math_randomUnit();
    for (s32 i = 0; i < 3; i++) t.rotation[i] = math_randomUnit() * 360.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    const Vec3f at = lb_point();
    t.position[0] = at.x, t.position[1] = at.y, t.position[2] = at.z;
    const float length = 30.2f + 21.8f * math_randomUnit();
    // Pitch runs from -45 to -20 and so never reaches level: each chunk starts upward, within a
    // yaw sector of -84 to -54.
    const s32 yaw = math_randomRange(-84, 30), pitch = math_randomRange(-45, 25);
    const Vec3f v = lb_velocity(length, yaw, pitch);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    t.spin[0] = 45.466f * math_randomUnit() - 22.733f;
    t.spin[2] = 45.466f * math_randomUnit() - 22.733f;
    t.gravity = 1.129f * math_randomUnit() - 1.909f;
    t.flags = 0x12DE8;
    t.life = (s16)math_randomRange(40, 25);
    t.modelId = BLAST_DEBRIS_MODEL;
    t.alpha = 255;
    t.motionHandler = 8;
    t.matrixHandler = 2;
    t.drawHook = 2;
    t.fadeStart = 12;
    t.fadeRate = 21;
    partmodel_spawnFromTemplate(&t, 3, 255, nullptr, 0, ownerTag, list);
}

static void lb_firePuff(s32 ownerTag, s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x5103;
    const s32 life = math_randomRange(30, 30);
    t.life = (s16)life;
    t.colour1[0] = 0x15, t.colour1[1] = 0x04, t.colour1[2] = 0, t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = (u8)math_randomRange(155, 100);
    t.brightness = 0xFF;
    t.sprite = BLAST_FIRE_SPRITE;
    t.fadeStart = 35;
    t.fadeRate = 7;
    t.growStart = (s16)life;
    t.growFactor = 1.0125f;
    t.sizeX = t.sizeY = 1262.0f + 755.0f * math_randomUnit();
    t.position = lb_point();
    const float length = 18.8f + 45.6f * math_randomUnit();
    const s32 yaw = math_randomRange(-89, 40), pitch = math_randomRange(-64, 50);
    t.velocity = lb_velocity(length, yaw, pitch);
    t.gravity = 0.559f * math_randomUnit() - 0.777f;
    t.flags = 0x82CE07;
    // The base flags leave 0x40 and 0x80 clear, so the two separate draws can give any of the four
    // combinations.
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.primMode = 8;
    t.envMode = 6;
    t.behaviourHook = -1;
    t.deathHook = 0;
    t.preDrawHook = -1;
    t.viewMask = 0xFF;
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, 4, ownerTag, list);
    // The four bytes written below are the extra size asked for in the spawn; without a particle
    // there is nowhere to put them.
    if (p == nullptr) return;
    const float extra = 0.917f;
    memcpy(p->data, &extra, sizeof extra);
}

void levelblast_start(s32 ownerTag, s32 list) {
    // lb_point may pick either record, so a count of 1 is not enough and returns before anything
    // is drawn or spawned.
    if (placement_records == nullptr || placement_count <= LEVELBLAST_PLACEMENT_B) return;
    const s32 pieces = math_randomRange(13, 8);
    for (s32 n = 0; n < pieces; n++) lb_debris(ownerTag, list);
    const s32 puffs = math_randomRange(17, 8);
    for (s32 n = 0; n < puffs; n++) lb_firePuff(ownerTag, list);
    const Placement* first = &placement_records[LEVELBLAST_PLACEMENT_A];
    const Vec3f at = {(float)first->x, (float)first->y, (float)first->z};
    // Both effects are centred on placement A, although pieces rise from both. In each call the
    // last number is one over the number before it (1 / 1013 is about 0.000987), so the two change
    // together.
    fxutil_shakeAllViews(&at, BLAST_SHAKE_PRESET, ownerTag, list, 0.0f, 1000.0f, 0.001f);
    fxutil_rumbleAllPlayers(&at, 15, 20, ownerTag, list, 506.0f, 1013.0f, 0.000987f);
}
