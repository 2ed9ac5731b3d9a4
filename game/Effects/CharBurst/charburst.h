// The character aura: a large pulsing dark sprite that follows a Character's
// body with a hum, small flashes and rising sparks (task kind 64).
#pragma once

#include <cstddef>

#include "port.h"

struct Character;
struct Particle;
struct TimedTask;

enum : s32 {
    CHARBURST_TASK_UPDATE = 83,
    CHARBURST_TASK_KIND = 64,
    CHARBURST_MSG_SHOW = 85,
    CHARBURST_MSG_HIDE = 86,
};

enum : u8 {
    CHARBURST_FOLLOW_ATTACHMENT = 0x1,  // a kind-52 Character: the aura follows attachment 84
    CHARBURST_HIDDEN = 0x2,
};

struct AuraTaskData {
    Character* character;   // 0
    u8 characterId;         // 4
    u8 pad5[3];
    float flashAccumulator; // 8
    Particle* particle;     // 12: null until made
    float riseAccumulator;  // 16
    s16 attachment;         // 20: 84 for a kind-52 Character, else -1
    u8 mode;                // 22: CHARBURST_*
    u8 pad23;
    u16 sound;              // 24: the hum, 0 until it plays
    u16 particleAge;        // 26: ticks since the particle was made
};
static_assert(offsetof(AuraTaskData, particle) == 12);
static_assert(offsetof(AuraTaskData, attachment) == 20);
static_assert(sizeof(AuraTaskData) == 28);

// Cutscene event 101 (effect 15) and character effect 48 (duration -1: untimed).
void fx_spawnCharacterBurst(Character* ch, s32 duration, s32 ownerTag, s32 list);
void charburst_update(TimedTask* task);
void charburst_onMessage(TimedTask* task, void* data, s32 message);
void charburst_kill(TimedTask* task);
void charburst_delete(TimedTask* task);
