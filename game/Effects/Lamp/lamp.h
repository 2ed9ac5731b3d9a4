// Swinging lamps: display-list model objects (vertex-copy models, kinds 56
// and 84, class 1) hanging on a long rope that sway on two axes, the light
// that falls where the rope's line meets the floor, a generic sway for other
// models of the same kind, and the sway of a lamp made as a model particle
// with the light that follows it. Cutscenes move a lamp to a cutscene point
// for a while (message 29) and switch its lit state (message 30).
#pragma once

#include <cstddef>

#include "port.h"

struct Light;
struct LightEffect;
struct ModelParticle;
struct VModel;

enum : s32 {
    LAMP_CLASS = 1,
    LAMP_MSG_MOVE = 29,
    LAMP_MSG_SWITCH = 30,
    LAMP_NO_POINT = 999,
    LAMP_MODEL_VERTICES = 16,
    LAMP_LIGHT_BEHAVIOUR = 8,
    LAMP_PARTICLE_LIGHT_BEHAVIOUR = 22,
    LAMP_PARTICLE_MOTION = 16,
    // Vertex-model hooks.
    LAMP_UPDATE_SWAY = 0,
    LAMP_UPDATE_SWAY_LIT = 1,
    LAMP_UPDATE_GENERIC = 3,
    LAMP_MATRIX_SWAY = 1,
    LAMP_MATRIX_HIDDEN = 2,
    LAMP_MATRIX_GLASS = 4,
    LAMP_MATRIX_GENERIC = 6,
};

// The lamp's class data, behind its vertex copies.
struct LampData {
    float swayX, swayZ;    // 0: degrees
    float phaseX, phaseZ;  // 8: radians
    float height;          // 16
    s32 cutscenePoint;     // 20: LAMP_NO_POINT none
    u8 cutsceneByte;       // 24
    u8 spare25[3];
    s32 cutsceneTimer;     // 28
    u8 lit;                // 32: 1 lit
    u8 spare33[3];
};
static_assert(offsetof(LampData, height) == 16);
static_assert(offsetof(LampData, cutscenePoint) == 20);
static_assert(offsetof(LampData, cutsceneTimer) == 28);
static_assert(sizeof(LampData) == 36);

// The class data of update 3 and matrix 6.
struct GenericSwayData {
    float phaseX, phaseZ;
    float speedX, speedZ;
    float amplitudeX, amplitudeZ;
    float translation[3];
    float outputX, outputZ;  // degrees
};
static_assert(sizeof(GenericSwayData) == 44);

// The extra bytes of a lamp made as a model particle; its outputs are the
// particle's rotation x and z.
struct ParticleSwayData {
    float phaseX, phaseZ;
    float speedX, speedZ;
    float amplitudeX, amplitudeZ;
};
static_assert(sizeof(ParticleSwayData) == 24);

// The data of message 29.
struct LampMoveMessage {
    s32 point;
    s32 timer;
    u8 byte;
    u8 spare[3];
};

// The level set-up's pair: lamp one (asset 427, with the light of the given
// record) and lamp two (asset 428, glass mapped while lit). A lamp whose
// model cannot be loaded is not made, nor is its light.
void lamp_createPair(Light* light);

// Vertex-model update hooks 0, 1 and 3.
s32 lamp_sway(VModel* m);
s32 lamp_swayLit(VModel* m);
s32 lamp_genericSway(VModel* m);
// Vertex-model pre-draw (matrix) hooks 1, 4 and 6.
s32 lamp_matrix(VModel* m, s32 view);
s32 lamp_matrixGlass(VModel* m, s32 view);
s32 lamp_genericMatrix(VModel* m, s32 view);
// The class-1 message handler: messages 29 and 30.
void lamp_onMessage(VModel* m, void* data, s32 message);

// Light behaviours 8 and 22.
s32 lamp_light(LightEffect* effect);
s32 lamp_particleLight(LightEffect* effect);
// Model-particle motion 16.
s32 lamp_particleSway(ModelParticle* p);

// The cutscene's lamp commands: move (message 29 with the point, timer and
// byte) and switch (message 30), to every object of kinds 56 and 84.
void fxkinds_sendMessage29(s32 point, s32 timer, s32 byte);
void fxkinds_sendMessage30();
