// Ribbon trails hung on one of seven fixed points of a character's body: an
// effect source (timed task kind 54, update 66) follows the point every frame
// and keeps a ribbon (particle-system class 18) while the point is visible
// and moves smoothly; the ribbon's points drift upward, are cut at 80 units
// of length and are drawn as a camera-facing strip with a scrolling texture.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    FXSOURCE_TASK_KIND = 54,
    FXSOURCE_UPDATE = 66,
    FXSOURCE_STOP_MESSAGE = 61,
    FXSOURCE_ATTACH_POINTS = 7,
    CHARRIBBON_CLASS = 18,
    CHARRIBBON_MOTION = 13,
    CHARRIBBON_BEHAVIOUR = 16,
    CHARRIBBON_EXTRA = 4,
    CHARRIBBON_DRAW = 16,
    CHARRIBBON_CAPACITY = 25,
    CHARRIBBON_POINT_SIZE = 28,
    CHARRIBBON_EXTRA_SIZE = 32,
    CHARRIBBON_FADE_TICKS = 20,
    CHARRIBBON_SPRITE_ROW = 31,
};

enum : u16 {
    CHARRIBBON_HEAD_IS_SOURCE = 0x02,
    CHARRIBBON_FADING = 0x08,
    CHARRIBBON_START_FLAGS = 0x76,
};

constexpr float CHARRIBBON_MAX_LENGTH = 80.0f;
constexpr float FXSOURCE_MAX_STEP = 12.0f;

struct EffectSourceTask {
    TimedTask task;
    ParticleSystem* ribbon;   // 40
    u8 sourceKind;            // 44: 0 character point
    u8 flags;                 // 45: bit 0 active
    u8 pad46[2];
    float x, y, z;            // 48
    float maxStep;            // 60
    // Source kind 0's data.
    Character* character;     // 64
    u8 characterId;           // 68
    u8 attachPoint;           // 69
    s8 condition;             // 70: -1 none
    u8 pad71;
};
static_assert(offsetof(EffectSourceTask, ribbon) == 40);
static_assert(offsetof(EffectSourceTask, x) == 48);
static_assert(offsetof(EffectSourceTask, character) == 64);
static_assert(sizeof(EffectSourceTask) == 72);

struct CharRibbonPoint {
    float x, y, z;
    float speed;          // vertical
    float segment;        // length to the newer neighbour
    u8 alpha;
    u8 pad21[3];
    float phase;          // texture s
};
static_assert(sizeof(CharRibbonPoint) == CHARRIBBON_POINT_SIZE);

struct CharRibbonExtra {
    EffectSourceTask* source;
    float lastX, lastY, lastZ;
    float ageCarry;
    float accumulator;
    float phase;
    u32 pad28;
};
static_assert(sizeof(CharRibbonExtra) == CHARRIBBON_EXTRA_SIZE);

EffectSourceTask* fxtask_createForCharacter(Character* ch, s32 attachPoint, s32 condition, s32 ownerTag, s32 list);
void fxtask_stopForCharacter(Character* ch);
void fxsource_update(TimedTask* task);
void fxsource_kill(TimedTask* task);
void fxsource_delete(TimedTask* task);
void fxsource_onMessage(TimedTask* task, void* data, s32 number);
s32 charribbon_move(ParticleSystem* s, s32);
s32 charribbon_emit(ParticleSystem* s, s32);
s32 charribbon_limit(ParticleSystem* s, s32);
DisplayListCommand* charribbon_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void charribbon_kill(ParticleSystem* s);
void charribbon_delete(ParticleSystem* s);
