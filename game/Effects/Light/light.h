// The light effect (object kind 53): an object that owns or steers one
// dynamic Light of the light list and rewrites it every frame through one of
// the numbered light behaviours. Never drawn. Its class is also its group:
// the generic messages address the effects of one class.
#pragma once

#include "game/Effects/light_effect.h"
#include "port.h"

enum : s32 {
    LIGHT_KIND = 53,
    LIGHT_BEHAVIOURS = 24,
    LIGHT_CLASSES = 42,
    LIGHT_PULSE_BLOCK = 32,  // the colour-pulse block that behaviour 11 reads
    LIGHT_BEHAVIOUR_PULSE = 11,
};

enum : u8 {
    LIGHT_FX_TIMED = 0x01,
    LIGHT_FX_OWNS_LIGHT = 0x02,
};

// The generic messages every light effect answers for its own group.
enum : s32 {
    LIGHT_MSG_ON = 23,
    LIGHT_MSG_OFF = 24,
    LIGHT_MSG_FLASH_SOUND = 28,
    LIGHT_MSG_PULSE = 31,
    LIGHT_MSG_KILL = 34,
};

typedef s32 (*LightBehaviourFn)(LightEffect* effect);  // 0 ends the effect
typedef void (*LightMessageFn)(LightEffect* effect, void* data, s32 type);
typedef void (*LightEndFn)(LightEffect* effect);

struct LightClassRow {
    LightMessageFn message;  // null: other messages are ignored
    LightEndFn kill;
    LightEndFn destroy;
};

// The behaviours come with the lights' own file; an index without a row
// does nothing.
extern LightBehaviourFn LightBehaviourTable[LIGHT_BEHAVIOURS];
extern LightClassRow LightClassTables[LIGHT_CLASSES];

// The data of the generic messages: the group byte, then a 32-bit value.
struct LightMessageData {
    u8 group;
    u8 spare[3];
    s32 value;
};
static_assert(sizeof(LightMessageData) == 8);

LightEffect* light_create(const u8* params, const s32* position, s32 intensity, s32 red, s32 green, s32 blue,
                          s32 mask, s32 off, s32 extraBytes, s32 ownerTag, s32 list);
LightEffect* light_createEffect(const u8* params, Light* light, s32 extraBytes, s32 ownerTag, s32 list);
LightEffect* light_createEffectFromArgs(Light* light, s32 flags, s32 behaviour, s32 timer, s32 lightClass,
                                        s32 extraBytes, s32 ownerTag, s32 list);
void light_sendMessage(s32 group, s32 type, s32 value);
void light_update(ObjectHeader* inst, ObjectHeader* next);
void light_onMessage(ObjectHeader* inst, void* data, s32 type);
void light_kill(ObjectHeader* inst);
void light_delete(ObjectHeader* inst);
void light_killDefault(LightEffect* effect);
void light_deleteDefault(LightEffect* effect);
void light_playFlashSound(s32 volume, const float* position, s32 nearLimit, s32 farLimit);
