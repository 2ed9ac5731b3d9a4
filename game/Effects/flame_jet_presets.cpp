// The three flame-jet presets of the character actions. The head values
// shape each jet; the impact-puff, smoke and spark blocks keep the jets
// short and their side effects small: a few puffs near the tip, a thin
// smoke and a handful of sparks.
#include <cstring>

#include "game/Effects/flame_jet_params.h"
#include "game/characters/character.h"
#include "port_ram.h"

struct FlameJetHead {
    u8 joint;
    float nozzleStart[3], nozzleEnd[3];
    float gravity, emissionRate, maxLength, baseSize, sizeGrowth;
    s8 hookCreate, hookDamage, hookKill, hookSoundStart, hookSoundUpdate, hookSoundStop;
    u8 maxAlpha;
    float fadeStart, scrollSpeed, scrollRepeat;
    u8 flags;
};

static const FlameJetHead kHeads[FLAMEJET_PRESETS] = {
    {12, {0, 0, 80}, {0, 0, 102}, 0.1223f, 0.6f, 1200.0f, 26.0f, 4.8f, -1, 2, -1, 0, 0, 0, 200, 0.656f, -187.0f, 4.64f,
     FLAMEJET_LIGHT},
    {13, {22, 22, 165}, {22, 22, 193}, 1.138f, 0.795f, 370.0f, 17.8f, 4.9f, 0, -1, 0, 0, 0, 0, 159, 0.615f, -191.0f,
     7.85f, FLAMEJET_LIGHT},
    {9, {-4.734f, -111.9576f, 33.4734f}, {-8.838f, -159.0f, 33.4734f}, 0.278f, 0.828f, 312.0f, 7.1f, 5.0f, -1, 1, -1, -1,
     -1, -1, 180, 0.325f, -232.0f, 9.07f, FLAMEJET_LIGHT | FLAMEJET_HIDDEN_OWNER_UNDRAWN},
};

// The side blocks, one set for all three jets; the light bytes likewise.
static const FlameJetImpactBlock kImpact = {
    0.05f, 0.05f,          // rate
    8, 6,                  // life
    0.6f, 0.8f, 0.3f, 0.4f,  // width, stretch and their random parts
    0.2f, 0.2f,            // speed scale
    1.0f, 1.0f,            // lift
    0.9f, 0.8f,            // head and tail damping
    2, 24,                 // fade start and step
    0.9f,                  // near the tip
    160, 60, {0, 0},       // alpha
    0.05f,                 // width change
};
static const FlameJetSmokeBlock kSmoke = {
    {0, 0, 100}, 0.02f, 0.02f, 4, 2, 20, 10, 0.5f, 0.5f, 1.0f, 1.0f, 0.3f, 0.5f, 0.5f, 40, 20, 0x40404080,
};
static const FlameJetSparkBlock kSparks = {
    {0, 0, 100}, 0.05f, 0.05f, 6, 4, 180, 60, 1.0f, 1.0f, 4.0f, 4.0f, 0.5f, 1.0f, 1.0f, 2, 32,
};
static const u8 kLight[4] = {60, 255, 235, 82};

void flameJet_fillPreset(FlameJetParams* out, s32 preset, Character* owner) {
    memset(out, 0, sizeof *out);
    if (preset < 0 || preset >= FLAMEJET_PRESETS) preset = FLAMEJET_PRESET_A;
    const FlameJetHead& h = kHeads[preset];
    out->capacity = 15;
    out->owner = owner;
    out->ownerId = owner != nullptr ? owner->id : 0;
    out->joint = h.joint;
    memcpy(out->nozzleStart, h.nozzleStart, sizeof out->nozzleStart);
    memcpy(out->nozzleEnd, h.nozzleEnd, sizeof out->nozzleEnd);
    out->gravity = h.gravity;
    out->emissionRate = h.emissionRate;
    out->maxLength = h.maxLength;
    out->baseSize = h.baseSize;
    out->sizeGrowth = h.sizeGrowth;
    out->hookCreate = h.hookCreate;
    out->hookDamage = h.hookDamage;
    out->hookKill = h.hookKill;
    out->hookSoundStart = h.hookSoundStart;
    out->hookSoundUpdate = h.hookSoundUpdate;
    out->hookSoundStop = h.hookSoundStop;
    out->maxAlpha = h.maxAlpha;
    out->fadeStart = h.fadeStart;
    out->scrollSpeed = h.scrollSpeed;
    out->scrollRepeat = h.scrollRepeat;
    out->hookKeepGoing = -1;
    memcpy(out->light, kLight, sizeof out->light);
    out->flags = h.flags;
    out->impact = kImpact;
    out->smoke = kSmoke;
    out->spark = kSparks;
}
