// The light creators: effects around a new or an existing Light, filled from
// their arguments or from the preset tables; the message handlers of the
// creators' classes, the ambient glow task and the level light switch. Every
// creator returns null and leaves nothing behind when creation fails or its
// preset number is past its table.
#pragma once

#include "game/Effects/Light/light_behaviours.h"
#include "port.h"

struct Character;
struct TimedTask;

enum : s32 {
    LIGHT_FLASH_LEVELS = 9,
    LIGHT_FLICKER_PRESETS = 24,
    LIGHT_STORM_PRESETS = 3,
    LIGHT_PULSE_PRESETS = 14,
    LIGHT_COLOUR_PULSE_PRESETS = 3,
    LIGHT_CYCLE_PRESETS = 5,
    LIGHT_AMBIENT_GLOW_UPDATE = 30,  // timed-task update handler
    LIGHT_HANGING_PROP_ID = 249,
};

// The light classes the creators use.
enum : s32 {
    LIGHT_CLASS_PULSE = 5,
    LIGHT_CLASS_FLICKER = 6,
    LIGHT_CLASS_HANGING = 8,
    LIGHT_CLASS_JOINT = 16,
    LIGHT_CLASS_BEAM = 17,
    LIGHT_CLASS_CUTSCENE = 20,
    LIGHT_CLASS_FOLLOW = 21,
    LIGHT_CLASS_TRACKING = 31,
    LIGHT_CLASS_GROUP_A = 35,
    LIGHT_CLASS_GROUP_B = 36,
    LIGHT_CLASS_FLASH = 39,
};

struct LightFlickerLevels {
    float levelA, levelB, levelC;
};
struct LightStormPreset {
    float decay, waitBase, waitRange;
    s32 countBase, countRange;
    float gapBase, gapRange, levelBase, levelRange;
};
struct LightPulsePreset {
    float base, amplitude, speed;
};
struct LightColourPulsePreset {
    float base[3];
    float amplitude[3];
    float speed;
};
struct LightCyclePreset {
    float high, low, start, lowTime, rampTime, highTime;
};

extern const float LightFlashLevels[LIGHT_FLASH_LEVELS];
extern const LightFlickerLevels LightFlickerPresets[LIGHT_FLICKER_PRESETS];
extern const LightStormPreset LightStormPresets[LIGHT_STORM_PRESETS];
extern const LightPulsePreset LightPulsePresets[LIGHT_PULSE_PRESETS];
extern const LightColourPulsePreset LightColourPulsePresets[LIGHT_COLOUR_PULSE_PRESETS];
extern const LightCyclePreset LightCyclePresets[LIGHT_CYCLE_PRESETS];
extern const float LightJointOffset[3];

// The last state given to light_setLevelLights.
extern u8 levelLightsOn;

// Character-bound creators (null at once without a character).
LightEffect* light_attachToCharacter(Character* character, s32 joint, const float* offset, s32 flags, s32 timer,
                                     s32 intensity, s32 red, s32 green, s32 blue, s32 followHook, s32 extraBytes,
                                     s32 messageHook, s32 ownerTag, s32 list);
LightEffect* light_createBetween(Character* character, s32 joint, const float* pointA, const float* pointB,
                                 float scale, s32 flags, s32 timer, s32 intensity, s32 red, s32 green, s32 blue,
                                 s32 beamOn, s32 messageHook, s32 markHits, s32 ownerTag, s32 list);
// The settings of light_createBetween, filled field by field.
struct LightBeamSettings {
    s32 joint;
    const float* pointA;  // joint-local
    const float* pointB;
    float scale;
    s32 flags, timer, intensity, red, green, blue;
    s32 beamOn, messageHook, markHits;
};
inline LightEffect* light_createBeam(Character* character, const LightBeamSettings& s, s32 ownerTag, s32 list) {
    return light_createBetween(character, s.joint, s.pointA, s.pointB, s.scale, s.flags, s.timer, s.intensity, s.red,
                               s.green, s.blue, s.beamOn, s.messageHook, s.markHits, ownerTag, list);
}
// The beam of the character effects on joint 1; null without a character.
LightEffect* light_createBetweenDefault(Character* character);
LightEffect* light_followCharacter(Character* character, s32 messageHook, s32 flags, s32 timer, s32 intensity,
                                   s32 red, s32 green, s32 blue, s32 ownerTag, s32 list);
LightEffect* light_attachPulseToJoint(Character* character, s32 ownerTag, s32 list);

// Creators with their own Light.
LightEffect* light_createTracking(const u8* params, float* x, float* y, float* z, s32 trackHook, s32 messageHook,
                                  s32 intensity, s32 red, s32 green, s32 blue, s32 mask, s32 off, s32 extraBytes,
                                  s32 ownerTag, s32 list);
LightEffect* light_createCutsceneLight(s32 trackIndex, s32 timer, s32 ownerTag, s32 list);
LightEffect* light_createAtPropPulse(s32 propId, s32 ownerTag, s32 list);
LightEffect* light_createPresetAt(const u8* params, const s32* position, s32 red, s32 green, s32 blue, s32 mask,
                                  s32 off, s32 extraBytes, s32 preset, s32 ownerTag, s32 list);

// Creators around an existing Light.
LightEffect* light_spawnPresetA(Light* light, s32 sound, s32 preset, s32 lightClass, s32 ownerTag, s32 list);
void light_spawnPresetB(Light* light, s32 preset, s32 lightClass, s32 flags, s32 timer, s32 behaviour, s32 ownerTag,
                        s32 list);
void light_spawnPresetC(Light* light, s32 preset, s32 lightClass, s32 flags, s32 timer, s32 behaviour, s32 ownerTag,
                        s32 list);
LightEffect* light_spawnFlicker(Light* light, s32 preset, s32 lightClass, s32 timer, s32 flags, s32 ownerTag,
                                s32 list);
LightEffect* light_spawnColourPulse(Light* light, s32 preset, s32 lightClass, s32 flags, s32 behaviour, s32 timer,
                                    s32 ownerTag, s32 list);
LightEffect* light_spawnCycle(Light* light, s32 preset, s32 lightClass, s32 flags, s32 timer, s32 behaviour,
                              s32 hook0, s32 hook1, s32 hook2, s32 hook3, s32 extraBytes, s32 ownerTag, s32 list);
LightEffect* light_attachPulseA(Light* light, s32 ownerTag, s32 list);
LightEffect* light_attachPulseB(Light* light, s32 ownerTag, s32 list);
LightEffect* light_attachPulseC(Light* light, s32 ownerTag, s32 list);
LightEffect* light_attachFlickerA(Light* light, s32 ownerTag, s32 list);
LightEffect* light_attachFlickerB(Light* light, s32 ownerTag, s32 list);
LightEffect* light_attachToHangingProp(Light* light, s32 ownerTag, s32 list);
LightEffect* light_createStatic(Light* light, s32 lightClass, s32 ownerTag, s32 list);
LightEffect* light_createFlashGroup(Light* light, s32 group, s32 ownerTag, s32 list);
// Light-effect variants of the level's effect presets whose rows are not
// known: they make nothing (left out).
void light_spawnPresetD(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetE(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetF(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetG(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetH(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetI(Light* light, s32 ownerTag, s32 list);
void light_spawnPresetN(s32 id, s32 argument);
void fxobj_spawnOnLight(Light* light);

// The ambient glow: a task that never expires and offers a slowly pulsing
// ambient colour every frame.
TimedTask* light_startAmbientGlow();
void light_updateAmbientGlow(TimedTask* task);

// Switches the level's lights on or off by map and keeps the state.
void light_setLevelLights(s32 on);

// Class handlers.
void light_onMessageJoint(LightEffect* effect, void* data, s32 type);
void light_onJointRelease(LightEffect* effect, void* data, s32 type);
void light_onMessageBeam(LightEffect* effect, void* data, s32 type);
void light_onBeamSwitch(LightEffect* effect, void* data, s32 type);
void light_onMessageFollow(LightEffect* effect, void* data, s32 type);
void light_onMessageTracking(LightEffect* effect, void* data, s32 type);
void light_onMessageGroupA(LightEffect* effect, void* data, s32 type);
void light_onMessageGroupB(LightEffect* effect, void* data, s32 type);
void light_onMessageFlash(LightEffect* effect, void* data, s32 type);
s32 light_cycleHookPropOn(LightEffect* effect);
s32 light_cycleHookPropOff(LightEffect* effect);
void light_killCharacterLink(LightEffect* effect);
void light_deleteCharacterLink(LightEffect* effect);
