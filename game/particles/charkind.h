// Per-character-kind effects: some character kinds have an effect of their
// own (a cloud of small sprites that appear at random joint points, cling
// there for a while and drift off, with an optional light and a looping
// sound that follows the character), carried by a character holder. Also the
// vent emitter task, the particle flicker hook and the level-load reset of
// the model-particle counters.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct CharacterHolder;
struct JointFollower;
struct LightEffect;
struct Particle;
struct SoundRequest;
struct TimedTask;
struct ObjectHeader;

enum : s32 {
    CHARKIND_CODES = 19,
    CHARKIND_LIGHT_CODES = 24,
    CHARKIND_HOLDER_BYTES = 96,
    CHARKIND_SOUND = 77,
    CHARKIND_LIGHT_CLASS = 37,
    CHARKIND_MODEL_IDS = 233,
    CHARKIND_VENT_ON = 43,
    CHARKIND_VENT_OFF = 44,
};

struct CharkindEffectRow {
    float rateBase, rateRandom;                           // 0
    float burstBase, burstRandom;                         // 8
    float widthMin, heightMin, widthRange, heightRange;   // 16
    u8 frameBase, frameRange;                             // 32
    s16 clingMin;                                         // 34
    s16 clingRange;                                       // 36
    s16 spare38;
    s32 max;                                              // 40
    float speedFactor;                                    // 44
    float spinBase, spinRandom;                           // 48
    float driftValue;                                     // 56
    s16 spriteValues[2];                                  // 60
    s16 driftLifeMin, driftLifeRange;                     // 64
    u32 asset;                                            // 68
    u8 flags;                                             // 72: bit 0 second drift handler
    u8 spare73[3];
    float scale;                                          // 76
};
static_assert(offsetof(CharkindEffectRow, frameBase) == 32);
static_assert(offsetof(CharkindEffectRow, max) == 40);
static_assert(offsetof(CharkindEffectRow, asset) == 68);
static_assert(sizeof(CharkindEffectRow) == 80);

// The holder's own bytes (behind the character holder's fixed part).
struct CharkindHolderData {
    float accumulator;         // 0
    CharkindEffectRow row;     // 4
    s8 updateHook;             // 84: -1 none
    s8 secondHook;             // 85
    u8 thirdHook;              // 86
    u8 spare87;
    LightEffect* light;        // 88: null when none
    u8 spare92[4];
};
static_assert(offsetof(CharkindEffectRow, scale) == 76);
static_assert(offsetof(CharkindHolderData, light) == 88);
static_assert(sizeof(CharkindHolderData) == CHARKIND_HOLDER_BYTES);

// The vent record a vent task points to.
struct CharkindVent {
    s16 x, y, z;
    s16 radius;
    s16 heightRange;
};

extern const CharkindEffectRow CharkindEffectRows[CHARKIND_CODES];
extern u16 charkind_modelCounters[CHARKIND_MODEL_IDS];
extern u32 charkind_modelTotals[3];

s32 charkind_effectCode(Character* ch, s32* code, s32 variant);
const u8* charkind_paramAddress(Character* ch, s32* count);
CharacterHolder* charkind_spawnEffect(Character* ch, s32 variant, s32 duration, s32 updateHook, s32 secondHook,
                                      s32 lightCode, s32 thirdHook, s32 extraBytes, s32 ownerTag, s32 list);
CharacterHolder* charkind_createEffect(Character* ch, const CharkindEffectRow* row, s32 duration, s32 updateHook,
                                       s32 secondHook, s32 lightCode, s32 thirdHook, s32 extraBytes, s32 ownerTag,
                                       s32 list);
LightEffect* charkind_createLight(CharacterHolder* holder, Character* ch, s32 lightCode, s32 duration, s32 ownerTag,
                                 s32 list);
void charkind_removeEffects(Character* ch);
void charkind_resetModelCounters();
CharkindHolderData* charkind_holderData(CharacterHolder* holder);
void charkind_spawnPieces(CharacterHolder* holder);
s32 charkind_steadyUpdate(CharacterHolder* holder);
void charkind_burstUpdate(CharacterHolder* holder);
void charkind_secondHook(CharacterHolder* holder);
void charkind_holderDelete(CharacterHolder* holder);
void charkind_spriteDrift(JointFollower* follower, const Vec3f* point);
s32 charkind_repositionA(JointFollower* follower, const Vec3f* point);
s32 charkind_repositionB(JointFollower* follower, const Vec3f* point);
s32 charkind_soundFollow(SoundRequest* request, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect,
                         s32* id);
void charkind_lightDelete(LightEffect* effect);
void charkind_ventUpdate(TimedTask* task);
void charkind_ventMessage(TimedTask* task, void* data, s32 message);
s32 charkind_particleFlicker(Particle* particle, const Vec3f* oldPosition, s32 view);
