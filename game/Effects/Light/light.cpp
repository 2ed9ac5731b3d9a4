// The light effect core: creation with or without its own Light, the
// per-frame timer and behaviour step, the generic group messages, the class
// rows of the kill, delete and message handlers, and the flash sound.
#include "game/Effects/Light/light.h"

#include <cstring>

#include "game/core/math_random.h"
#include "game/particles/light_record.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/flow/frame_state.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Runs the life of a light effect from allocation to removal. The creation functions put a
// six-byte parameter record and a Light pointer into a new object, with extraBytes of room for
// behaviour data. Each update counts down the timer of a timed effect, then runs a row of
// LightBehaviourTable, and either step can end the effect. Five fixed message types are matched by
// class byte and handled here, while other types go to the effect's row in LightClassTables.
// LIGHT_FX_OWNS_LIGHT decides whether ending the effect also removes its Light.
enum : s32 {
    LIGHT_FLASH_SOUND_FIRST = 1099,
    LIGHT_FLASH_SOUNDS = 10,
    LIGHT_FLASH_VOLUME = 16000,
    LIGHT_FLASH_NEAR = 500,
    LIGHT_FLASH_FAR = 1000,
};

// Indexes past a table are reported once each.
GAME_BSS2 static u8 light_behaviourReported;
GAME_BSS2 static u8 light_classReported;

// Guards every index into LightClassTables. One flag serves all effects, so the first bad class is
// logged and later ones fail quietly.
static bool light_classValid(const LightEffect* e) {
    if (e->params.lightClass < LIGHT_CLASSES) return true;
    if (!light_classReported)
        port_log("light effect class %d is past the %d classes: its handlers are not run\n",
                 (int)e->params.lightClass, LIGHT_CLASSES);
    light_classReported = 1;
    return false;
}

// params holds flags, behaviour, a two-byte timer, class and a spare byte. Nothing here writes the
// extra block, and on a null result the light stays with the caller.
LightEffect* light_createEffect(const u8* params, Light* light, s32 extraBytes, s32 ownerTag, s32 list) {
    LightEffect* e =
        (LightEffect*)object_create(LIGHT_KIND, list, sizeof(LightEffect) + extraBytes, 1, ownerTag, 1);
    if (e == nullptr) return nullptr;
    e->params.flags = params[0];
    e->params.behaviour = (s8)params[1];
    // Copied bytewise because params is a plain byte pointer that need not be aligned for an s16.
    memcpy(&e->params.timer, params + 2, sizeof(e->params.timer));
    e->params.lightClass = params[4];
    e->params.spare = params[5];
    e->blockBytes = (u16)extraBytes;
    e->light = light;
    return e;
}

LightEffect* light_createEffectFromArgs(Light* light, s32 flags, s32 behaviour, s32 timer, s32 lightClass,
                                        s32 extraBytes, s32 ownerTag, s32 list) {
    u8 params[6] = {(u8)flags, (u8)behaviour, 0, 0, (u8)lightClass, 0};
    s16 t = (s16)timer;
    memcpy(params + 2, &t, sizeof(t));
    return light_createEffect(params, light, extraBytes, ownerTag, list);
}

LightEffect* light_create(const u8* params, const s32* position, s32 intensity, s32 red, s32 green, s32 blue,
                          s32 mask, s32 off, s32 extraBytes, s32 ownerTag, s32 list) {
    Light* light = lighting_addLight(position[0], position[1], position[2], intensity, red, green, blue, mask, off, 0);
    if (light == nullptr) return nullptr;
    LightEffect* e = light_createEffect(params, light, extraBytes, ownerTag, list);
    if (e == nullptr) {
        lighting_removeLight(light);  // no orphan light stays lit
        return nullptr;
    }
    // Set after creation, so the bit holds whatever flags the caller passed. An effect built
    // directly on an existing Light leaves it in place unless its own flags carry the bit.
    e->params.flags |= LIGHT_FX_OWNS_LIGHT;
    return e;
}

void light_sendMessage(s32 group, s32 type, s32 value) {
    // data lives on this stack frame, so a handler must not keep the pointer after the call.
    LightMessageData data = {(u8)group, {0, 0, 0}, value};
    object_sendToKind(LIGHT_KIND, &data, type);
}

void light_update(ObjectHeader* inst, ObjectHeader*) {
    LightEffect* e = (LightEffect*)inst;
    if (e->params.flags & LIGHT_FX_TIMED) {
        // The effect ends below zero, not at zero: a timer of 4 at 2 ticks per frame goes 2, 0, -2
        // and ends in the third update, before its behaviour runs.
        e->params.timer = (s16)(e->params.timer - (s32)game_frameTicks);
        if (e->params.timer < 0) return object_kill(inst);
    }
    s32 behaviour = e->params.behaviour;
    // With -1 the effect stays alive and its Light is left as it is, until the timer or a message
    // ends it.
    if (behaviour == -1) return;
    if (behaviour < 0 || behaviour >= LIGHT_BEHAVIOURS) {
        if (!light_behaviourReported)
            port_log("light effect behaviour %d is past the %d behaviours: the effect ends\n", (int)behaviour,
                     LIGHT_BEHAVIOURS);
        light_behaviourReported = 1;
        return object_kill(inst);
    }
    LightBehaviourFn row = LightBehaviourTable[behaviour];
    if (row != nullptr && row(e) == 0) object_kill(inst);
}

void light_playFlashSound(s32 volume, const float* position, s32 nearLimit, s32 farLimit) {
    // A random offset is added to the first id, so the flash sounds must have consecutive ids.
    s32 id = LIGHT_FLASH_SOUND_FIRST + (s32)math_randomBelow(LIGHT_FLASH_SOUNDS);
    sound_playAt(id, volume, 0, 0, 0, (s32)position[0], (s32)position[1], (s32)position[2], nearLimit, farLimit);
}

static void light_genericMessage(LightEffect* e, s32 type) {
    Light* l = e->light;
    switch (type) {
    case LIGHT_MSG_ON: l->off = 0; break;
    case LIGHT_MSG_OFF: l->off = 1; break;
    case LIGHT_MSG_FLASH_SOUND: {
        const float at[3] = {(float)l->x, (float)l->y, (float)l->z};
        light_playFlashSound(LIGHT_FLASH_VOLUME, at, LIGHT_FLASH_NEAR, LIGHT_FLASH_FAR);
        break;
    }
    case LIGHT_MSG_PULSE:
        // The colour pulse reads a 32-byte block: an effect made with a
        // smaller one keeps its behaviour.
        if (e->blockBytes < LIGHT_PULSE_BLOCK) break;
        // Only the behaviour number changes here. The block keeps its bytes, which the next update
        // reads as a LightColourPulseBlock, so they must already hold suitable values.
        e->params.behaviour = LIGHT_BEHAVIOUR_PULSE;
        l->off = 0;
        break;
    case LIGHT_MSG_KILL: object_kill(&e->head); break;
    default: break;
    }
}

void light_onMessage(ObjectHeader* inst, void* data, s32 type) {
    LightEffect* e = (LightEffect*)inst;
    switch (type) {
    case LIGHT_MSG_ON:
    case LIGHT_MSG_OFF:
    case LIGHT_MSG_FLASH_SOUND:
    case LIGHT_MSG_PULSE:
    case LIGHT_MSG_KILL:
        // The first data byte is the group. These types stop here even when the group differs, so
        // a class row never receives them.
        if (*(const u8*)data == e->params.lightClass) light_genericMessage(e, type);
        return;
    default: break;
    }
    if (!light_classValid(e)) return;
    LightMessageFn row = LightClassTables[e->params.lightClass].message;
    if (row != nullptr) row(e, data, type);
}

void light_kill(ObjectHeader* inst) {
    LightEffect* e = (LightEffect*)inst;
    if (e->params.flags & LIGHT_FX_OWNS_LIGHT) lighting_removeLight(e->light);
    if (!light_classValid(e)) return light_killDefault(e);
    // Unlike the message entry, kill and destroy are called without a null check, so every class
    // row must fill both.
    LightClassTables[e->params.lightClass].kill(e);
}

void light_delete(ObjectHeader* inst) {
    LightEffect* e = (LightEffect*)inst;
    if (e->params.flags & LIGHT_FX_OWNS_LIGHT) lighting_removeLight(e->light);
    if (!light_classValid(e)) return light_deleteDefault(e);
    LightClassTables[e->params.lightClass].destroy(e);
}

void light_killDefault(LightEffect* e) { object_killDefault(&e->head); }
void light_deleteDefault(LightEffect* e) { object_free(&e->head); }
