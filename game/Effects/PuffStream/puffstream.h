// Joint puff streams (particle-system class 4, handler set 3): a trail of
// soft puffs leaving a point on a character's body (a joint with an
// offset), such as breath, steam or exhaust. The stream's position follows
// the joint point; puffs are released along its path at a steady rate,
// rise, grow and fade, travel along with the character, and are drawn as a
// soft band. Five presets describe the streams in use. While the
// character's model is away (no joint matrices) a stream is stopped and a
// waiting task (task kind 2) restarts it once the model is back.
//
// The snort: a watcher task (kind 4) waits while its character plays
// animation 124; when the character leaves it after more than 200 ticks,
// two symmetric streams (presets 3 and 4) puff, and a stop task (kind 3)
// ends them 300 ticks later.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    PUFF_PRESETS = 5,
    PUFF_CLASS = 4,
    PUFF_HANDLER_SET = 3,
    PUFF_SIZE = 36,          // one ring element
    PUFF_DATA_SIZE = 96,     // the stream's extra data
    PUFF_MSG_STOP_PRESET = 6,
    PUFF_MSG_STOP_CHARACTER = 7,
    PUFF_MSG_SNORT_STOP = 9,
    PUFF_WAIT_TASK_KIND = 2,
    SNORT_STOP_TASK_KIND = 3,
    SNORT_WATCH_TASK_KIND = 4,
    PUFF_WAIT_UPDATE = 8,
    SNORT_WATCH_UPDATE = 9,
    SNORT_STOP_EXPIRY = 6,
    PUFF_LINK_STREAM = 16,   // character-effect link kind of a restarted stream
    PUFF_LINK_WAITING = 17,  // of the waiting task
};

// Template flags of a stream (beside the core's PSYS_TIMED).
enum : u16 {
    PUFF_EMITTING = 0x0002,
    PUFF_POINT_FOUND = 0x0004,
};

// Stream flags (PuffStreamData::streamFlags).
enum : u8 {
    PUFF_STOPPED = 0x01,
    PUFF_TAIL_RAMP = 0x02,
    PUFF_HEAD_RAMP = 0x04,
};

struct PuffPreset {
    float rise;           // 0
    float rate;           // 4: puffs per unit of frame time
    u8 grey;              // 8
    u8 pad9[3];
    u32 capacity;         // 12: puffs in the ring
    u8 joint;             // 16
    u8 pad17[3];
    Vec3f offset;         // 20: in the joint's frame
    s16 startLife;        // 32
    s16 fadeDelay;        // 34: ticks
    s16 fadeRate;         // 36: life lost per tick
    u8 pad38[2];
    float startSize;      // 40
    float growth;         // 44: size per unit of frame time
    float drag;           // 48: velocity factor per frame
    float follow;         // 52
    s16 frameStepBase;    // 56
    s16 frameStepRange;   // 58
    u8 tailRampCount, tailRampStep, headRampCount, headRampStep;  // 60
};
static_assert(offsetof(PuffPreset, capacity) == 12);
static_assert(offsetof(PuffPreset, offset) == 20);
static_assert(offsetof(PuffPreset, startSize) == 40);
static_assert(offsetof(PuffPreset, frameStepBase) == 56);
static_assert(sizeof(PuffPreset) == 64);

struct Puff {
    Vec3f position;   // 0
    Vec3f velocity;   // 12
    float size;       // 24
    s16 life;         // 28: also its brightness
    s16 fadeDelay;    // 30
    u8 alpha;         // 32
    u8 frame;         // 33: texture column
    u8 pad34[2];
};
static_assert(sizeof(Puff) == PUFF_SIZE);

struct PuffStreamData {
    Character* character;   // 0
    u8 characterId;         // 4
    u8 joint;               // 5
    u8 streamFlags;         // 6
    u8 frameCounter;        // 7
    Vec3f offset;           // 8
    Vec3f lastEmission;     // 20
    float ageCarry;         // 32
    float rise;             // 36
    float rate;             // 40
    float accumulator;      // 44
    float drag;             // 48
    float growth;           // 52
    float startSize;        // 56
    float follow;           // 60
    u8 grey;                // 64
    u8 pad65;
    s16 startLife;          // 66
    s16 fadeDelay;          // 68
    s16 fadeRate;           // 70
    s16 frameStepBase;      // 72
    s16 frameStepRange;     // 74
    u8 presetIndex;         // 76
    u8 pad77[3];
    Vec3f lastCharacterPosition;  // 80
    u8 tailRampCount, tailRampStep, headRampCount, headRampStep;  // 92
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(PuffStreamData, offset) == 8);
static_assert(offsetof(PuffStreamData, ageCarry) == 32);
static_assert(offsetof(PuffStreamData, grey) == 64);
static_assert(offsetof(PuffStreamData, presetIndex) == 76);
static_assert(offsetof(PuffStreamData, lastCharacterPosition) == 80);
static_assert(sizeof(PuffStreamData) == PUFF_DATA_SIZE);

extern const PuffPreset PuffPresetTable[PUFF_PRESETS];

// The data of the waiting task (kind 2) and of the snort watcher (kind 4).
struct PuffTaskData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    s32 value;             // 8: the preset (waiting task) or the ticks watched (watcher)
};
static_assert(sizeof(PuffTaskData) == 12);

struct TimedTask;

// A stream of `preset` on the character, living `life` frame ticks when
// `timed`; null without a character, for a preset outside the table or when
// the heap refuses.
ParticleSystem* psys_createSet3(Character* ch, s32 preset, s32 life, s32 timed, s32 ownerTag, s32 list);
// Stops every stream of the preset (message 6 to all particle systems).
void puffstream_stopPreset(s32 preset);

// Set 3's rows and class 4's handlers.
s32 puffstream_behave(ParticleSystem* s, s32 arg);
s32 puffstream_move(ParticleSystem* s, s32 arg);
DisplayListCommand* puffstream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void puffstream_onMessage(ParticleSystem* s, void* data, s32 code);
void puffstream_kill(ParticleSystem* s);
void puffstream_delete(ParticleSystem* s);
void puffstream_stop(ParticleSystem* s);

// The waiting task (kind 2, update 8).
void puffstream_waitUpdate(TimedTask* task);
void puffstream_waitOnMessage(TimedTask* task, void* data, s32 code);
void puffstream_waitKill(TimedTask* task);
void puffstream_waitDelete(TimedTask* task);

// The snort.
extern TimedTask* snort_watcher;
void snort_stop();
void snort_watch(Character* ch);
void snort_start(Character* ch, s32 duration, s32 ownerTag, s32 list);
void snort_watchUpdate(TimedTask* task);
void snort_watchOnMessage(TimedTask* task, void* data, s32 code);
void snort_watchKill(TimedTask* task);
void snort_watchDelete(TimedTask* task);
void snort_stopExpire(TimedTask* task);
void snort_stopOnMessage(TimedTask* task, void* data, s32 code);

static inline PuffStreamData* puffstream_data(ParticleSystem* s) { return (PuffStreamData*)s->extra; }
static inline Puff* puffstream_puff(ParticleSystem* s, s32 slot) { return (Puff*)psys_element(s, slot, PUFF_SIZE); }
