// The light creators, their preset tables and class handlers, the ambient
// glow task and the level light switch.
#include "game/Effects/Light/light_creators.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/math_trig.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/Effects/fxsprite.h"
#include "game/levels/joint_beam.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_env.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/objects/laserfx.h"
#include "game/particles/light_record.h"
#include "game/particles/charkind.h"
#include "game/particles/lighting_state.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/particle_presets.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Builds light effects by filling a typed block on the stack, creating the effect around a new or
// an existing Light, and copying the block into the effect's data. Class numbers chosen at
// creation pick a row of LightClassTables, whose handlers later read that same block, so block
// layout, class and hook numbers must agree. Some handlers first deal with reference messages and
// then pass the rest to a small sub-handler table picked by the block's messageHook. The ambient
// glow runs apart from this as a timed task, and the level switch writes the shared ambient and
// level fill colours directly.
enum : s32 {
    LIGHT_TIMER = 300,
    LIGHT_MASK_ALL = 255,
    LIGHT_MSG_GONE = 0,
    LIGHT_MSG_SWAP = 45,
    LIGHT_MSG_RELEASE = 41,
    LIGHT_MSG_BEAM_ON = 64,
    LIGHT_MSG_BEAM_OFF = 65,
    LIGHT_MSG_CHARACTER_GONE = 67,
    LIGHT_MSG_GROUP_OFF = 39,
    LIGHT_MSG_GROUP_ON = 40,
    LIGHT_MSG_FLASH = 51,
    LIGHT_MSG_SPRITES_ON = 36,
    LIGHT_MSG_SPRITES_OFF = 37,
    LIGHT_LAMP_GROUP = 10,
};


// light_spawnPresetA copies the chosen entry into the first two fields of its block, so preset 6
// starts both at 140.
const float LightFlashLevels[LIGHT_FLASH_LEVELS] = {70, 38, 70, 55, 50, 80, 140, 70, 34};

// The row position is the preset number that callers of light_createPresetAt and
// light_spawnPresetB pass, so rows must keep their order. Row 11, for example, is {70, 10, 255}.
const LightFlickerLevels LightFlickerPresets[LIGHT_FLICKER_PRESETS] = {
    {0, 0, 0},     {12, 1, 20},  {10, 3, 18},  {30, 20, 65},   {25, 10, 48},   {18, 10, 30},
    {55, 35, 100}, {25, 2, 62},  {14, 0, 60},  {8, 1, 19},     {30, 5, 60},    {70, 10, 255},
    {10, 0, 50},   {15, 0, 40},  {80, 0, 255}, {18, 0, 44},    {8, 0, 15},     {110, 30, 210},
    {90, 30, 170}, {30, 10, 100}, {10, 3, 18}, {25, 0, 45},    {30, 0, 60},    {35, 0, 70},
};

// Rows 1 and 2 differ just in the last two columns, levelBase and levelRange: 155 with 100 against
// 255 with 0. Both pairs add up to 255.
const LightStormPreset LightStormPresets[LIGHT_STORM_PRESETS] = {
    {1.0f, 1.0f, 0.0f, 5, 0, 1.0f, 0.0f, 255.0f, 0.0f},
    {0.165333f, 102.0f, 105.0f, 1, 4, 6.0f, 9.0f, 155.0f, 100.0f},
    {0.165333f, 102.0f, 105.0f, 1, 4, 6.0f, 9.0f, 255.0f, 0.0f},
};

// Columns are base, amplitude and speed. No row has an amplitude above its base, so base minus
// amplitude does not fall below zero: row 0 gives 127 - 126 = 1 and row 2 gives 0. The phase is
// not stored here because light_spawnFlicker draws it.
const LightPulsePreset LightPulsePresets[LIGHT_PULSE_PRESETS] = {
    {127, 126, 0.1021f}, {25, 24, 0.1021f},  {40, 40, 0.1021f},  {80, 40, 0.1021f},        {85, 55, 0.1021f},
    {90, 60, 0.1021f},   {60, 30, 0.2021f},  {87, 43, 0.1021f},  {21, 20, 0.1021f},        {35, 35, 0.39999998f},
    {40, 30, 0.1021f},   {120, 50, 0.1021f}, {25, 15, 0.1021f},  {17.5f, 12.5f, 0.19999999f},
};

// Each row holds three base channels, three amplitudes and one speed. In row 1 the red base and
// amplitude add up to 187 + 68 = 255, while green and blue reach 59.5 + 59.5 = 119.
const LightColourPulsePreset LightColourPulsePresets[LIGHT_COLOUR_PULSE_PRESETS] = {
    {{128, 59.5f, 59.5f}, {128, 128, 128}, 0.0f},
    {{187, 59.5f, 59.5f}, {68, 59.5f, 59.5f}, 0.1273f},
    {{128, 17.5f, 0}, {127, 17.5f, 0}, 0.1273f},
};

// Columns are high, low, start, lowTime, rampTime and highTime. Rows 1 to 4 share a period of 12 +
// 25 + 0 + 25 = 62 and differ only in start: 0, 15.5, 31 and 46.5 are a quarter period apart, so
// four lights using them run evenly staggered.
const LightCyclePreset LightCyclePresets[LIGHT_CYCLE_PRESETS] = {
    {0, 0, 0, 10, 10, 10},      {50, 15, 0, 12, 25, 0},    {50, 15, 15.5f, 12, 25, 0},
    {50, 15, 31, 12, 25, 0},    {50, 15, 46.5f, 12, 25, 0},
};

const float LightJointOffset[3] = {0.0f, 35.0f, 73.0f};

// Written before the map is looked at, so it also records the request on maps that have no case in
// light_setLevelLights.
GAME_BSS2 u8 levelLightsOn;

// ---- Class rows ----

// The sub-handler of a follow light: message 67 about its character ends it.
static void light_onFollowCharacterGone(LightEffect* e, void* data, s32 type) {
    if (type != LIGHT_MSG_CHARACTER_GONE) return;
    const LightCharacterRef* ref = (const LightCharacterRef*)lightEffect_data(e);
    void* record;
    memcpy(&record, data, sizeof record);
    // A match on either the pointer or the id byte is enough to end the light.
    if (record == (void*)ref->character || ((const u8*)data)[4] == ref->characterId) object_kill(&e->head);
}

// Hook 0 is the "no sub-handler" entry in these tables; hook 1 selects the real one. For the joint
// lights that is the release message.
static const LightMessageFn light_jointSubHandlers[2] = {nullptr, light_onJointRelease};
static const LightMessageFn light_beamSubHandlers[2] = {nullptr, light_onBeamSwitch};
// Hook 2 is accepted but does nothing, the same as hook 0.
static const LightMessageFn light_followSubHandlers[3] = {nullptr, light_onFollowCharacterGone, nullptr};
// The single entry is null, so a tracking light ignores messages whatever hook it was given.
static const LightMessageFn light_trackSubHandlers[1] = {nullptr};

static void light_runSubHandler(const LightMessageFn* table, s32 size, u8 hook, LightEffect* e, void* data, s32 type) {
    // The hook is unsigned, so a creator argument of -1 arrives as 255, falls past the table and
    // means no sub-handler.
    if (hook < size && table[hook] != nullptr) table[hook](e, data, type);
}

// The reference messages: the character gone, or swapped with another.
static bool light_referenceMessage(LightEffect* e, Character** character, u8* characterId, void* data, s32 type) {
    // False tells the caller that the message is not about the reference and may still go to a
    // sub-handler.
    if (type != LIGHT_MSG_GONE && type != LIGHT_MSG_SWAP) return false;
    // The pointer and the id are passed by address, which lets the shared routine update the pair
    // stored in the effect's own block.
    object_handleRefMessage(data, type, (void**)character, characterId, &e->head);
    return true;
}

// A reference message stops here; other types reach the sub-handler that messageHook selects.
void light_onMessageJoint(LightEffect* e, void* data, s32 type) {
    LightAttachBlock* a = (LightAttachBlock*)lightEffect_data(e);
    if (light_referenceMessage(e, &a->character, &a->characterId, data, type)) return;
    light_runSubHandler(light_jointSubHandlers, 2, a->messageHook, e, data, type);
}

// The payload holds, at byte 4, a pointer to a second record. That record starts with the
// character reference and has an id at its byte 4, so two reads are needed before anything can be
// compared.
void light_onJointRelease(LightEffect* e, void* data, s32 type) {
    if (type != LIGHT_MSG_RELEASE) return;
    const LightAttachBlock* a = (const LightAttachBlock*)lightEffect_data(e);
    const u8* pair;
    memcpy(&pair, (const u8*)data + 4, sizeof pair);
    void* reference;
    memcpy(&reference, pair, sizeof reference);
    u8 tag = pair[4];
    // The stored id and the pointer are compared first; the character's present id is read only
    // when neither matches, and covers an id that has changed since the block was filled.
    if (tag == a->characterId || reference == (void*)a->character || a->character->id == tag) object_kill(&e->head);
}

void light_onMessageBeam(LightEffect* e, void* data, s32 type) {
    LightBeamBlock* b = (LightBeamBlock*)lightEffect_data(e);
    if (light_referenceMessage(e, &b->character, &b->characterId, data, type)) return;
    light_runSubHandler(light_beamSubHandlers, 2, b->messageHook, e, data, type);
}

// Only bit 0 changes, so the markHits bit that light_createBetween put in bit 1 survives
// switching: flags 3 become 2 on message 65 and 3 again on message 64.
void light_onBeamSwitch(LightEffect* e, void*, s32 type) {
    LightBeamBlock* b = (LightBeamBlock*)lightEffect_data(e);
    if (type == LIGHT_MSG_BEAM_ON) b->beamFlags |= 1;
    if (type == LIGHT_MSG_BEAM_OFF) b->beamFlags &= (u8)~1;
}

// Unlike the joint and beam handlers, this one ignores the result of light_referenceMessage, so
// types 0 and 45 also reach the sub-handler. That is harmless for light_onFollowCharacterGone,
// which drops everything but type 67.
void light_onMessageFollow(LightEffect* e, void* data, s32 type) {
    LightCharacterRef* ref = (LightCharacterRef*)lightEffect_data(e);
    light_referenceMessage(e, &ref->character, &ref->characterId, data, type);
    light_runSubHandler(light_followSubHandlers, 3, ref->messageHook, e, data, type);
}

// A tracking block holds coordinate pointers and no character, so there is no reference message to
// handle first.
void light_onMessageTracking(LightEffect* e, void* data, s32 type) {
    const LightTrackBlock* t = (const LightTrackBlock*)lightEffect_data(e);
    light_runSubHandler(light_trackSubHandlers, 1, t->messageHook, e, data, type);
}

// Switches the Light itself through its off field; the effect stays alive and can be switched
// back.
void light_onMessageGroupA(LightEffect* e, void*, s32 type) {
    if (type == LIGHT_MSG_GROUP_OFF) e->light->off = 1;
    if (type == LIGHT_MSG_GROUP_ON) e->light->off = 0;
}

// The mirror of light_onMessageGroupA: one broadcast of message 39 darkens group A and lights
// group B, and message 40 swaps them back.
void light_onMessageGroupB(LightEffect* e, void*, s32 type) {
    if (type == LIGHT_MSG_GROUP_OFF) e->light->off = 0;
    if (type == LIGHT_MSG_GROUP_ON) e->light->off = 1;
}

// Payload layout: the level as a float at byte 0, the group at byte 4, then red, green and blue at
// bytes 5 to 7. The message restarts the level and recolours the light in one go.
void light_onMessageFlash(LightEffect* e, void* data, s32 type) {
    if (type != LIGHT_MSG_FLASH) return;
    LightDecayBlock* d = (LightDecayBlock*)lightEffect_data(e);
    const u8* bytes = (const u8*)data;
    // Several groups can share this class, so a light reacts only to the group number given to
    // light_createFlashGroup.
    if (bytes[4] != d->group) return;
    memcpy(&d->level, bytes, sizeof d->level);
    e->light->red = bytes[5];
    e->light->green = bytes[6];
    e->light->blue = bytes[7];
}

static s32 light_cycleHookProp(LightEffect* e, bool on) {
    // The prop id is the byte directly behind the cycle block. A light using these hooks must
    // therefore be made by light_spawnCycle with at least one extra byte, and its creator has to
    // write the id there.
    u8 id = lightEffect_data(e)[sizeof(LightCycleBlock)];
    Prop* prop = prop_findById(id);
    // A missing prop skips only the flag change; the sprite broadcast below is still sent.
    if (prop != nullptr) {
        if (on)
            prop->byte115 |= 1;
        else
            prop->byte115 &= (u8)~1;
    }
    // The payload is one byte derived from the light class, so each class addresses its own
    // number: class 24 sends 3.
    u8 data = (u8)(e->params.lightClass - 21);
    fxsprite_broadcast(&data, on ? LIGHT_MSG_SPRITES_ON : LIGHT_MSG_SPRITES_OFF);
    return 1;
}

s32 light_cycleHookPropOn(LightEffect* e) { return light_cycleHookProp(e, true); }
s32 light_cycleHookPropOff(LightEffect* e) { return light_cycleHookProp(e, false); }

// The order matters to anything that selects by number: 0 sets the prop's flag and 1 clears it.
const LightBehaviourFn LightCycleHookTable[LIGHT_CYCLE_HOOKS] = {light_cycleHookPropOn, light_cycleHookPropOff};

// Reads the character from the very start of the effect's data, so a class using this handler
// needs a block that begins with its character pointer. The link is removed before the default
// kill, while that data is still there to read.
void light_killCharacterLink(LightEffect* e) {
    charfx_removeForEffect(e, *(Character**)lightEffect_data(e));
    light_killDefault(e);
}

// Same order as light_killCharacterLink, for the delete path: unlink first, then the default
// delete.
void light_deleteCharacterLink(LightEffect* e) {
    charfx_removeForEffect(e, *(Character**)lightEffect_data(e));
    light_deleteDefault(e);
}

// The plain row: no message handler, default kill and delete. Both macros exist only for the table
// below and are undefined after it.
#define LIGHT_ROW {nullptr, light_killDefault, light_deleteDefault}
#define LIGHT_ROWS_4 LIGHT_ROW, LIGHT_ROW, LIGHT_ROW, LIGHT_ROW
// Classes 7, 33, 34 and 37 clear their owners' references: their rows come
// with the files of those owners.
LightClassRow LightClassTables[LIGHT_CLASSES] = {
    LIGHT_ROWS_4, LIGHT_ROW, LIGHT_ROW, LIGHT_ROW,                            // 0-6
    {nullptr, laserfx_killLight, laserfx_deleteLight},                        // 7
    LIGHT_ROWS_4, LIGHT_ROWS_4,                                               // 8-15
    {light_onMessageJoint, light_killCharacterLink, light_deleteCharacterLink},  // 16
    {light_onMessageBeam, light_killCharacterLink, light_deleteCharacterLink},   // 17
    LIGHT_ROW, LIGHT_ROW, LIGHT_ROW,                                          // 18-20
    {light_onMessageFollow, light_killDefault, light_deleteDefault},          // 21
    LIGHT_ROWS_4, LIGHT_ROWS_4, LIGHT_ROW,                                    // 22-30
    {light_onMessageTracking, light_killDefault, light_deleteDefault},        // 31
    LIGHT_ROW,                                                                // 32
    {dbobj_onBeamLightMessage, dbobj_killBeamLight, dbobj_deleteBeamLight},   // 33
    {nullptr, flamejet_lightKill, flamejet_lightDelete},                      // 34
    {light_onMessageGroupA, light_killDefault, light_deleteDefault},          // 35
    {light_onMessageGroupB, light_killDefault, light_deleteDefault},          // 36
    {fx_lightOnMessage, fx_lightKill, charkind_lightDelete},                  // 37
    LIGHT_ROW,                                                                // 38
    {light_onMessageFlash, light_killDefault, light_deleteDefault},           // 39
    LIGHT_ROW, LIGHT_ROW,                                                     // 40-41
};
#undef LIGHT_ROWS_4
#undef LIGHT_ROW

// ---- Creators ----

static void light_params(u8* out, s32 flags, s32 behaviour, s32 timer, s32 lightClass) {
    // Parameter layout: flags in byte 0, behaviour in byte 1, the timer as 16 bits in bytes 2 and
    // 3, the class in byte 4 and zero in byte 5. The copy through memcpy avoids a 16-bit store
    // into a byte array of unknown alignment. The timer must fit a signed 16-bit number.
    s16 t = (s16)timer;
    out[0] = (u8)flags;
    out[1] = (u8)behaviour;
    memcpy(out + 2, &t, sizeof t);
    out[4] = (u8)lightClass;
    out[5] = 0;
}

// Passes a failed creation through as null, so creators can return its result directly. The effect
// must have been created with at least size bytes of data; bytes reserved beyond that are not
// written here and are left for the caller to fill.
static LightEffect* light_withBlock(LightEffect* e, const void* block, u32 size) {
    if (e != nullptr) memcpy(lightEffect_data(e), block, size);
    return e;
}

// Starting position for joint, beam and cutscene lights, whose creators are given no world
// position.
static const s32 light_origin[3] = {0, 0, 0};


// The attach block comes first in the effect's data, and extraBytes reserves room behind it for a
// second block that the caller fills in, as light_attachPulseToJoint does.
LightEffect* light_attachToCharacter(Character* character, s32 joint, const float* offset, s32 flags, s32 timer,
                                     s32 intensity, s32 red, s32 green, s32 blue, s32 followHook, s32 extraBytes,
                                     s32 messageHook, s32 ownerTag, s32 list) {
    if (character == nullptr) return nullptr;
    LightAttachBlock a = {};
    a.character = character;
    // The id is kept beside the pointer because messages may name the character by either one.
    a.characterId = character->id;
    a.joint = (u8)joint;
    // No offset (the swoosh passes none): the joint's own origin.
    if (offset != nullptr) memcpy(a.offset, offset, sizeof a.offset);
    // followHook keeps its sign, so -1 stays -1, while messageHook is unsigned and -1 becomes 255.
    a.followHook = (s8)followHook;
    a.messageHook = (u8)messageHook;
    u8 params[6];
    light_params(params, flags, 5, timer, LIGHT_CLASS_JOINT);
    return light_withBlock(light_create(params, light_origin, intensity, red, green, blue, LIGHT_MASK_ALL, 0,
                                        extraBytes + (s32)sizeof a, ownerTag, list),
                           &a, sizeof a);
}

// Both points are copied into the block, so the caller's arrays need not outlive the call. Neither
// may be null, unlike the offset of light_attachToCharacter.
LightEffect* light_createBetween(Character* character, s32 joint, const float* pointA, const float* pointB,
                                 float scale, s32 flags, s32 timer, s32 intensity, s32 red, s32 green, s32 blue,
                                 s32 beamOn, s32 messageHook, s32 markHits, s32 ownerTag, s32 list) {
    if (character == nullptr) return nullptr;
    LightBeamBlock b = {};
    b.character = character;
    b.characterId = character->id;
    b.joint = (u8)joint;
    memcpy(b.pointA, pointA, sizeof b.pointA);
    memcpy(b.pointB, pointB, sizeof b.pointB);
    b.scale = scale;
    // The shift binds tighter than the or: beamOn goes to bit 0 and markHits to bit 1, so both set
    // gives 3 and markHits alone gives 2. Comparing with zero first keeps other nonzero arguments
    // from spilling into further bits.
    b.beamFlags = (u8)((beamOn != 0) | (markHits != 0) << 1);
    b.messageHook = (u8)messageHook;
    u8 params[6];
    light_params(params, flags, 6, timer, LIGHT_CLASS_BEAM);
    return light_withBlock(light_create(params, light_origin, intensity, red, green, blue, LIGHT_MASK_ALL, 0,
                                        (s32)sizeof b, ownerTag, list),
                           &b, sizeof b);
}

// The character effects' beam: from above the character's first joint to
// far in front of it, white and untimed.
LightEffect* light_createBetweenDefault(Character* character) {
    static const float from[3] = {0.0f, 100.0f, 80.0f};
    static const float to[3] = {0.0f, -90.0f, 450.0f};
    // The message hook of -1 is stored as 255, past the two-entry beam table, so messages 64 and
    // 65 do not switch this beam; it starts on.
    return light_createBetween(character, 1, from, to, 0.017699f, LIGHT_FX_OWNS_LIGHT, LIGHT_TIMER, 255, 255, 255, 255,
                               1, -1, 0, OBJECT_NO_OWNER, 1);
}

LightEffect* light_followCharacter(Character* character, s32 messageHook, s32 flags, s32 timer, s32 intensity,
                                   s32 red, s32 green, s32 blue, s32 ownerTag, s32 list) {
    if (character == nullptr) return nullptr;
    LightCharacterRef r = {character, character->id, (u8)messageHook, {0, 0}};
    // The start position is cut to whole units toward zero, so -2.7 becomes -2.
    const s32 at[3] = {(s32)character->posX, (s32)character->posY, (s32)character->posZ};
    u8 params[6];
    light_params(params, flags, 10, timer, LIGHT_CLASS_FOLLOW);
    return light_withBlock(
        light_create(params, at, intensity, red, green, blue, LIGHT_MASK_ALL, 0, (s32)sizeof r, ownerTag, list), &r,
        sizeof r);
}

// Combines two blocks in one effect: the attach block, filled by light_attachToCharacter, and a
// pulse block right behind it. Message hook 1 makes the light end on the release message.
LightEffect* light_attachPulseToJoint(Character* character, s32 ownerTag, s32 list) {
    LightEffect* e = light_attachToCharacter(character, 1, LightJointOffset, LIGHT_FX_OWNS_LIGHT, LIGHT_TIMER, 100, 0,
                                             255, 0, 0, (s32)sizeof(LightPulseBlock), 1, ownerTag, list);
    if (e == nullptr) return nullptr;
    // The random phase keeps several of these lights from pulsing in step.
    LightPulseBlock p = {60.0f, 30.0f, math_randomUnit() * MATH_TWO_PI, 0.2021f};
    memcpy(lightEffect_data(e) + sizeof(LightAttachBlock), &p, sizeof p);
    return e;
}

// The block keeps the three coordinate pointers themselves, so the floats they point to must stay
// valid for as long as the effect lives. The values are also read once here for the starting
// position. Class, behaviour and flags come from the caller's params.
LightEffect* light_createTracking(const u8* params, float* x, float* y, float* z, s32 trackHook, s32 messageHook,
                                  s32 intensity, s32 red, s32 green, s32 blue, s32 mask, s32 off, s32 extraBytes,
                                  s32 ownerTag, s32 list) {
    const s32 at[3] = {(s32)*x, (s32)*y, (s32)*z};
    LightTrackBlock t = {x, y, z, (s8)trackHook, (u8)messageHook, {0, 0}};
    return light_withBlock(light_create(params, at, intensity, red, green, blue, mask, off,
                                        extraBytes + (s32)sizeof t, ownerTag, list),
                           &t, sizeof t);
}

// The whole block is the track index. The timed flag is set here, so the timer argument matters,
// unlike in the creators that pass the fixed LIGHT_TIMER without that flag.
LightEffect* light_createCutsceneLight(s32 trackIndex, s32 timer, s32 ownerTag, s32 list) {
    u8 params[6];
    light_params(params, LIGHT_FX_TIMED | LIGHT_FX_OWNS_LIGHT, 9, timer, LIGHT_CLASS_CUTSCENE);
    return light_withBlock(light_create(params, light_origin, 255, 255, 255, 255, LIGHT_MASK_ALL, 0,
                                        (s32)sizeof trackIndex, ownerTag, list),
                           &trackIndex, sizeof trackIndex);
}

LightEffect* light_createAtPropPulse(s32 propId, s32 ownerTag, s32 list) {
    Prop* prop = prop_findById(propId);
    if (prop == nullptr) return nullptr;
    // The pulse block comes first and the prop pointer follows it, both copied as one piece. The
    // pointer is kept, so the prop must outlast the effect.
    struct {
        LightPulseBlock pulse;
        Prop* prop;
    } block = {{60.0f, 30.0f, 0.0f, 0.2021f}, prop};
    const s32 at[3] = {prop->position[0], prop->position[1], prop->position[2]};
    u8 params[6];
    light_params(params, LIGHT_FX_OWNS_LIGHT, 17, LIGHT_TIMER, LIGHT_CLASS_PULSE);
    LightEffect* e = light_create(params, at, 60, 0, 255, 0, LIGHT_MASK_ALL, 0, (s32)sizeof block, ownerTag, list);
    if (e == nullptr) return nullptr;
    // Drawn only once the effect exists, so a failed creation does not use up a random number.
    block.pulse.phase = math_randomUnit() * MATH_TWO_PI;
    return light_withBlock(e, &block, sizeof block);
}

// The three levels vary by caller; the other five fields start the same for every flicker light,
// which keeps the table route and the direct route alike.
static LightFlickerBlock light_flickerBlock(float a, float b, float c) {
    return {a, b, c, 1.0f, 0.0f, 10.0f, 0.2489f, 127.0f};
}

// The Light is created with intensity 0, so the preset's levels reach it only through the flicker
// block.
LightEffect* light_createPresetAt(const u8* params, const s32* position, s32 red, s32 green, s32 blue, s32 mask,
                                  s32 off, s32 extraBytes, s32 preset, s32 ownerTag, s32 list) {
    // The preset is signed, so both ends are checked before the table is indexed.
    if (preset < 0 || preset >= LIGHT_FLICKER_PRESETS) return nullptr;
    const LightFlickerLevels& r = LightFlickerPresets[preset];
    LightFlickerBlock f = light_flickerBlock(r.levelA, r.levelB, r.levelC);
    return light_withBlock(
        light_create(params, position, 0, red, green, blue, mask, off, extraBytes + (s32)sizeof f, ownerTag, list),
        &f, sizeof f);
}

// Wraps an existing Light, so no position, colour or mask is passed; bytes is the full data size,
// including any extra room.
static LightEffect* light_around(Light* light, s32 flags, s32 behaviour, s32 timer, s32 lightClass, s32 bytes,
                                 s32 ownerTag, s32 list) {
    u8 params[6];
    light_params(params, flags, behaviour, timer, lightClass);
    return light_createEffect(params, light, bytes, ownerTag, list);
}

// No flags are passed, so the effect is not marked as owning the Light it was given. The sound
// number is cut to one byte.
LightEffect* light_spawnPresetA(Light* light, s32 sound, s32 preset, s32 lightClass, s32 ownerTag, s32 list) {
    if (preset < 0 || preset >= LIGHT_FLASH_LEVELS) return nullptr;
    LightFlashBlock f = {LightFlashLevels[preset], LightFlashLevels[preset], 0.0f, 0.0f, 0, (u8)sound, 0};
    return light_withBlock(light_around(light, 0, 4, LIGHT_TIMER, lightClass, (s32)sizeof f, ownerTag, list), &f,
                           sizeof f);
}

// Returns nothing, so a caller cannot tell a rejected preset or a failed creation from success.
void light_spawnPresetB(Light* light, s32 preset, s32 lightClass, s32 flags, s32 timer, s32 behaviour, s32 ownerTag,
                        s32 list) {
    if (preset < 0 || preset >= LIGHT_FLICKER_PRESETS) return;
    const LightFlickerLevels& r = LightFlickerPresets[preset];
    LightFlickerBlock f = light_flickerBlock(r.levelA, r.levelB, r.levelC);
    light_withBlock(light_around(light, flags, behaviour, timer, lightClass, (s32)sizeof f, ownerTag, list), &f,
                    sizeof f);
}

void light_spawnPresetC(Light* light, s32 preset, s32 lightClass, s32 flags, s32 timer, s32 behaviour, s32 ownerTag,
                        s32 list) {
    if (preset < 0 || preset >= LIGHT_STORM_PRESETS) return;
    const LightStormPreset& r = LightStormPresets[preset];
    // The initialiser is positional: the preset's columns are threaded between running fields that
    // start at zero (the first, third, sixth and ninth), so it must follow the field order of
    // LightStormBlock.
    LightStormBlock s = {0.0f, r.decay, 0.0f, r.waitBase, r.waitRange, 0, r.countBase, r.countRange,
                         0.0f, r.gapBase, r.gapRange, r.levelBase, r.levelRange};
    light_withBlock(light_around(light, flags, behaviour, timer, lightClass, (s32)sizeof s, ownerTag, list), &s,
                    sizeof s);
}

// The pulse block is taken by value, so setting the phase here does not touch the caller's copy.
// The phase is drawn after the null check for the same reason as in light_createAtPropPulse.
static LightEffect* light_pulseAround(Light* light, s32 flags, s32 timer, s32 lightClass, LightPulseBlock p,
                                      bool randomPhase, s32 ownerTag, s32 list) {
    LightEffect* e = light_around(light, flags, 1, timer, lightClass, (s32)sizeof p, ownerTag, list);
    if (e == nullptr) return nullptr;
    if (randomPhase) p.phase = math_randomUnit() * MATH_TWO_PI;
    return light_withBlock(e, &p, sizeof p);
}

// Reads the pulse table, not the flicker table, and runs the pulse behaviour. The timer comes
// before the flags here, while the neighbouring creators take flags first; all are s32, so a
// swapped pair compiles silently.
LightEffect* light_spawnFlicker(Light* light, s32 preset, s32 lightClass, s32 timer, s32 flags, s32 ownerTag,
                                s32 list) {
    if (preset < 0 || preset >= LIGHT_PULSE_PRESETS) return nullptr;
    const LightPulsePreset& r = LightPulsePresets[preset];
    return light_pulseAround(light, flags, timer, lightClass, {r.base, r.amplitude, 0.0f, r.speed}, true, ownerTag,
                             list);
}

// The phase starts at 0 and not at random, so lights made together with the same preset start in
// step. The argument order is flags, behaviour, timer.
LightEffect* light_spawnColourPulse(Light* light, s32 preset, s32 lightClass, s32 flags, s32 behaviour, s32 timer,
                                    s32 ownerTag, s32 list) {
    if (preset < 0 || preset >= LIGHT_COLOUR_PULSE_PRESETS) return nullptr;
    const LightColourPulsePreset& r = LightColourPulsePresets[preset];
    LightColourPulseBlock c = {{r.base[0], r.base[1], r.base[2]},
                               {r.amplitude[0], r.amplitude[1], r.amplitude[2]},
                               0.0f,
                               r.speed};
    return light_withBlock(light_around(light, flags, behaviour, timer, lightClass, (s32)sizeof c, ownerTag, list),
                           &c, sizeof c);
}

LightEffect* light_spawnCycle(Light* light, s32 preset, s32 lightClass, s32 flags, s32 timer, s32 behaviour,
                              s32 hook0, s32 hook1, s32 hook2, s32 hook3, s32 extraBytes, s32 ownerTag, s32 list) {
    if (preset < 0 || preset >= LIGHT_CYCLE_PRESETS) return nullptr;
    const LightCyclePreset& r = LightCyclePresets[preset];
    LightCycleBlock c = {};
    c.high = r.high;
    c.low = r.low;
    c.span = r.high - r.low;
    c.time = r.start;
    // The three durations become running boundaries in one period, with the ramp time used twice,
    // for rise and fall. Preset 2 gives riseStart 12, highStart 37, fallStart 37 and period 62.
    c.riseStart = r.lowTime;
    c.highStart = c.riseStart + r.rampTime;
    c.fallStart = c.highStart + r.highTime;
    c.period = c.fallStart + r.rampTime;
    // Every row needs a nonzero ramp time; 25 gives a rate of 0.04 per time unit.
    c.rampRate = 1.0f / r.rampTime;
    // Finds the phase that contains the start time: 0 low, 1 rising, 2 high, 3 falling, 4 at or
    // past the end. Preset 2 starts at 15.5, between 12 and 37, so phase 1; preset 4 starts at
    // 46.5, so phase 3. With a highTime of 0 phase 2 is empty and is never chosen.
    c.phase = r.start < c.riseStart ? 0 : r.start < c.highStart ? 1 : r.start < c.fallStart ? 2
              : r.start < c.period ? 3 : 4;
    // Stored signed, so a negative hook number stays negative.
    c.hooks[0] = (s8)hook0;
    c.hooks[1] = (s8)hook1;
    c.hooks[2] = (s8)hook2;
    c.hooks[3] = (s8)hook3;
    return light_withBlock(
        light_around(light, flags, behaviour, timer, lightClass, (s32)sizeof c + extraBytes, ownerTag, list), &c,
        sizeof c);
}

LightEffect* light_attachPulseA(Light* light, s32 ownerTag, s32 list) {
    return light_pulseAround(light, 0, LIGHT_TIMER, LIGHT_CLASS_PULSE, {50.0f, 40.2f, 0.0f, 0.1021f}, true, ownerTag,
                             list);
}

// The one fixed pulse of the three that keeps phase 0, so lights made together with it start in
// step.
LightEffect* light_attachPulseB(Light* light, s32 ownerTag, s32 list) {
    return light_pulseAround(light, 0, LIGHT_TIMER, LIGHT_CLASS_PULSE, {127.0f, 100.0f, 0.0f, 0.08f}, false,
                             ownerTag, list);
}

LightEffect* light_attachPulseC(Light* light, s32 ownerTag, s32 list) {
    return light_pulseAround(light, 0, LIGHT_TIMER, LIGHT_CLASS_PULSE, {28.0f, 27.1f, 0.0f, 0.0766f}, true, ownerTag,
                             list);
}

// Takes the levels directly, for fixed flickers that have no row in the preset table.
static LightEffect* light_flickerAround(Light* light, float a, float b, float c, s32 ownerTag, s32 list) {
    LightFlickerBlock f = light_flickerBlock(a, b, c);
    return light_withBlock(light_around(light, 0, 2, LIGHT_TIMER, LIGHT_CLASS_FLICKER, (s32)sizeof f, ownerTag, list),
                           &f, sizeof f);
}

LightEffect* light_attachFlickerA(Light* light, s32 ownerTag, s32 list) {
    return light_flickerAround(light, 20, 1, 50, ownerTag, list);
}

LightEffect* light_attachFlickerB(Light* light, s32 ownerTag, s32 list) {
    return light_flickerAround(light, 22, 15, 45, ownerTag, list);
}

// The hanging behaviour reads its prop every frame: without prop 249 no
// effect is made.
LightEffect* light_attachToHangingProp(Light* light, s32 ownerTag, s32 list) {
    Prop* prop = prop_findById(LIGHT_HANGING_PROP_ID);
    if (prop == nullptr) return nullptr;
    // The block is the pointer itself, not a copy of the prop, so the prop has to outlast the
    // effect.
    return light_withBlock(light_around(light, 0, 3, LIGHT_TIMER, LIGHT_CLASS_HANGING, (s32)sizeof prop, ownerTag,
                                        list),
                           &prop, sizeof prop);
}

// Behaviour -1 is stored as 255 and the effect gets no data bytes, so nothing may read a block
// from it.
LightEffect* light_createStatic(Light* light, s32 lightClass, s32 ownerTag, s32 list) {
    return light_around(light, 0, -1, LIGHT_TIMER, lightClass, 0, ownerTag, list);
}

// The level starts at 0 and is first raised by message 51 carrying the same group. The group is
// cut to one byte, so it must lie within 0 to 255 to match.
LightEffect* light_createFlashGroup(Light* light, s32 group, s32 ownerTag, s32 list) {
    LightDecayBlock d = {0.0f, (u8)group, {0, 0, 0}};
    return light_withBlock(light_around(light, 0, 20, LIGHT_TIMER, LIGHT_CLASS_FLASH, (s32)sizeof d, ownerTag, list),
                           &d, sizeof d);
}

void light_spawnPresetD(Light*, s32, s32) { port_left_out("light_spawnPresetD"); }
void light_spawnPresetE(Light*, s32, s32) { port_left_out("light_spawnPresetE"); }
void light_spawnPresetF(Light*, s32, s32) { port_left_out("light_spawnPresetF"); }
void light_spawnPresetG(Light*, s32, s32) { port_left_out("light_spawnPresetG"); }
void light_spawnPresetH(Light*, s32, s32) { port_left_out("light_spawnPresetH"); }
void light_spawnPresetI(Light*, s32, s32) { port_left_out("light_spawnPresetI"); }
void light_spawnPresetN(s32, s32) { port_left_out("light_spawnPresetN"); }
void fxobj_spawnOnLight(Light*) { port_left_out("fxobj_spawnOnLight"); }

// ---- Ambient glow ----

struct LightAmbientGlow {
    float base[3];
    float amplitude[3];
    // In radians; kept wrapped by the update.
    float phase;
    float speed;
};
// Eight floats of four bytes without padding; this size is what the task reserves for its data.
static_assert(sizeof(LightAmbientGlow) == 32);

TimedTask* light_startAmbientGlow() {
    // The handler is registered before the task is created, so the task's update number already
    // leads somewhere when it first runs.
    task_updateHandlers[LIGHT_AMBIENT_GLOW_UPDATE] = light_updateAmbientGlow;
    TimedTask* task = task_create(LIGHT_TIMER, -1, LIGHT_AMBIENT_GLOW_UPDATE, -1, 0, 0, sizeof(LightAmbientGlow), 255, 1);
    if (task == nullptr) return nullptr;
    // Red swings between 42.5 - 37.5 = 5 and 80, green between 0 and 30, and blue stays at 0. The
    // ranges stay within a byte, so the conversion loses no part of the swing.
    const LightAmbientGlow g = {{42.5f, 15.0f, 0.0f}, {37.5f, 15.0f, 0.0f}, 0.0f, 0.0761f};
    memcpy(task->data, &g, sizeof g);
    return task;
}

void light_updateAmbientGlow(TimedTask* task) {
    LightAmbientGlow* g = (LightAmbientGlow*)task->data;
    float s = math_sinf(g->phase);
    // The colour uses the phase from before this step, so the first update offers the base colour,
    // as the sine of 0 is 0.
    lighting_offerAmbient(light_toByte(g->base[0] + s * g->amplitude[0]), light_toByte(g->base[1] + s * g->amplitude[1]),
                          light_toByte(g->base[2] + s * g->amplitude[2]), 0);
    // Scaling by the frame time keeps the pulse at the same pace when frame length varies;
    // wrapping stops the phase from growing until float precision suffers.
    g->phase = math_wrapRadians(g->phase + g->speed * light_frameTime());
}

// ---- Level lights ----

static void light_levelColours(u8 r, u8 g, u8 b) {
    lighting_state.ambient[0] = r;
    lighting_state.ambient[1] = g;
    lighting_state.ambient[2] = b;
    // Without a level descriptor only the ambient colour changes. The fill is set to full white
    // whichever ambient colour is given, also when the lights go off.
    if (level_descriptor != nullptr) {
        level_descriptor->fillRed = 255;
        level_descriptor->fillGreen = 255;
        level_descriptor->fillBlue = 255;
    }
}

void light_setLevelLights(s32 on) {
    levelLightsOn = (u8)on;
    u32 map = game_currentMap;
    if (on != 0) {
        // Map 11 changes only the environment set, map 57 only the colours, and map 6 also its
        // lamp group. Other maps just have the state recorded.
        switch (map) {
        case 11: levelEnv_switchSet(4); return;
        case 6:
            lighting_setGroupState(LIGHT_LAMP_GROUP, 1);
            levelEnv_switchSet(4);
            return light_levelColours(255, 255, 255);
        case 57: return light_levelColours(255, 255, 255);
        default: return;
        }
    }
    // The off side covers more maps than the on side: 7, 12 and 41 react only here. Map 6 differs
    // from 7, 12 and 57 only by its lamp group; those four get the same dim, bluish ambient
    // colour.
    switch (map) {
    case 6:
        lighting_setGroupState(LIGHT_LAMP_GROUP, 0);
        levelEnv_switchSet(6);
        return light_levelColours(48, 56, 95);
    case 7:
    case 12:
    case 57:
        levelEnv_switchSet(6);
        return light_levelColours(48, 56, 95);
    case 11: levelEnv_switchSet(6); return;
    case 41: levelEnv_switchSet(1); return;
    default: return;
    }
}
