// Hanging lamps that swing on their cords: for a placement light of a lamp
// type, a model particle (model 34) hung from a fixed pivot that swings
// about its z axis, a light effect (behaviour 7) that keeps the Light at
// the bottom of the lamp, and the lamp's beam, a class-3 world object whose
// two end points the light effect moves along the lamp's axis. A tremor
// (message 27 to the model particles) pushes a lamp: it swings wider and
// faster for a while and settles back.
//
// The three objects share their owner tag and list and live until the
// level's objects are cleared. Should the lamp or the beam end first, the
// light effect drops its pointer to it on the next frame and never touches
// it again; without its lamp the Light stays where it last was.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct FxSprite;
struct Light;
struct LightEffect;
struct ModelParticle;

enum : s32 {
    LAMP_PRESETS = 6,
    LAMP_SWING_MODEL = 34,
    LAMP_SWING_MOTION = 9,        // model-particle motion row (1-based)
    LAMP_SWING_MATRIX = 4,        // model-particle matrix row
    LAMP_FOLLOW_BEHAVIOUR = 7,    // light behaviour
    LAMP_TREMOR_MESSAGE = 27,
};

// The pivots and sizes of the six lamps.
struct LampPresetTable {
    float pivot[LAMP_PRESETS][3];
    float size[LAMP_PRESETS];
};
extern const LampPresetTable LampPresets;

// The lamp particle's extra bytes.
struct LampSwingBlock {
    float swing;          // 0: degrees about z
    float amplitude;      // 4: degrees
    float phase;          // 8: radians, within one turn
    float speed;          // 12: phase per unit of frame time
    float restAmplitude;  // 16
    float restSpeed;      // 20
    float pushTime;       // 24: frame time left of the push
    float amplitudeRate;  // 28: per unit of frame time while pushed
    float speedRate;      // 32
};
static_assert(offsetof(LampSwingBlock, pushTime) == 24);
static_assert(sizeof(LampSwingBlock) == 36);

// The light effect's extra bytes.
struct LampLightData {
    ModelParticle* lamp;  // 0: null once the lamp has ended
    FxSprite* beam;       // 4: null when not made or ended
    float inverseSize;    // 8
};
static_assert(sizeof(void*) == 4);
static_assert(sizeof(LampLightData) == 12);

// One lamp for a placement's Light (the placement keeps owning the Light):
// the beam, or null when the lamp, its light effect or the beam was refused.
// A preset outside 0..5 makes nothing.
FxSprite* fx_spawnPresetGroup(Light* light, s32 preset, s32 ownerTag, s32 list);

// Model-particle motion 9: the swing, every frame. Returns 1.
s32 lamp_updateSwing(ModelParticle* lamp);
// Model-particle matrix 4: the lamp's drawing matrix. Returns 1.
s32 lamp_buildMatrix(FixedMatrix* matrix, ModelParticle* lamp);
// Light behaviour 7: the Light at the bottom of the lamp, the beam along
// its axis. Returns 1.
s32 light_followLamp(LightEffect* effect);
// A tremor's push: the message handler of the model particles calls it for
// a lamp (model 34) on message 27. A push during a push starts it again.
void lamp_kickSwing(ModelParticle* lamp);
