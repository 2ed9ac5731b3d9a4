// Side wakes of a character (particle-system classes 6 and 7, handler set
// 5): a pair of wakes running out from the left and right of a character as
// it moves through liquid or over the ground. Points are dropped beside the
// character as it moves (a number per unit of distance), spread outward at
// right angles to the path, stay on the surface below, grow and fade; the
// band is tinted by the level's effect setting. An owning effect object
// starts and stops the pair and holds its four slots; when the character's
// model is away, a wake is stopped and a waiting task (task kind 6, update
// 11) restarts it once the model is back.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    WAKE_CLASS_LEFT = 6,
    WAKE_CLASS_RIGHT = 7,
    WAKE_HANDLERS = 5,
    WAKE_CAPACITY = 10,
    WAKE_TASK_KIND = 6,
    WAKE_TASK_UPDATE = 11,
    WAKE_MSG_STOP = 10,
    WAKE_LEVEL_SETTINGS = 11,
};

enum : u16 {
    WAKE_EMITTING = 0x0002,
    WAKE_POINT_FOUND = 0x0004,
};

// WakeData::flags.
enum : u8 {
    WAKE_STOPPED = 0x01,
    WAKE_TAIL_RAMP = 0x02,
    WAKE_HEAD_RAMP = 0x04,
};

// The owning object's part that the wakes use: the four slots in this
// order, then the character, its id byte, the ground record the wakes take
// as their placement, and the side distance.
struct WakeOwner {
    ParticleSystem* leftWake;   // 0: class 6
    TimedTask* leftTask;        // 4
    ParticleSystem* rightWake;  // 8: class 7
    TimedTask* rightTask;       // 12
    Character* character;       // 16
    u8 characterId;             // 20
    u8 pad21[3];
    GroundHit ground;           // 24
    float sideDistance;         // 60
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(WakeOwner, ground) == 24);
static_assert(sizeof(WakeOwner) == 64);

struct WakePoint {
    float x, z;        // 0
    float height;      // 8: the surface under the point
    float size;        // 12
    s16 alpha;         // 16
    s16 fadeDelay;     // 18
    u16 ramp;          // 20: 255, lowered by the draw's ramps
    s16 frame;         // 22
    s16 life;          // 24
    u8 pad26[2];
    float spreadX, spreadZ;  // 28: outward velocity
};
static_assert(offsetof(WakePoint, alpha) == 16);
static_assert(offsetof(WakePoint, spreadX) == 28);
static_assert(sizeof(WakePoint) == 36);

struct WakeData {
    WakeOwner* owner;          // 0: null once stopped
    u8 flags;                  // 4
    u8 pad5[3];
    float pointsPerUnit;       // 8
    float accumulator;         // 12
    Vec3f lastSide;            // 16
    float ageCarry;            // 28
    float characterX, characterZ;  // 32
    s16 frameCounter;          // 40
    u8 red, green, blue;       // 42
    u8 pad45;
    s16 pointLife;             // 46
    s16 startAlpha;            // 48
    s16 fadeDelay;             // 50
    s16 fadeRate;              // 52
    u8 pad54[2];
    float startSize;           // 56
    float growth;              // 60
    u8 tailRampCount, tailRampStep, headRampCount, headRampStep;  // 64
    u8 frameStepBase, frameStepRange;  // 68
    s16 scroll;                // 70
    s16 scrollSpeed;           // 72
    s16 span;                  // 74: texture span across the wake
    float spreadSpeed;         // 76
};
static_assert(offsetof(WakeData, ageCarry) == 28);
static_assert(offsetof(WakeData, frameCounter) == 40);
static_assert(offsetof(WakeData, pointLife) == 46);
static_assert(offsetof(WakeData, startSize) == 56);
static_assert(offsetof(WakeData, frameStepBase) == 68);
static_assert(offsetof(WakeData, spreadSpeed) == 76);
static_assert(sizeof(WakeData) == 80);

// The waiting task's data.
struct WakeTaskData {
    WakeOwner* owner;
    s32 side;  // 6 or 7
};
static_assert(sizeof(WakeTaskData) == 8);

// The tint of the wakes and the ground fire by the level's effect setting.
extern const u8 WakeLevelColours[WAKE_LEVEL_SETTINGS][3];
// The tint of the current level (white for a setting past the table).
const u8* wake_levelColour();

void wake_startPair(WakeOwner* owner);
void wake_stopPair(WakeOwner* owner);
// A wake of class `side` (6 or 7) into its slot; null when the heap refuses.
ParticleSystem* wake_create(WakeOwner* owner, s32 side);
void wake_stop(ParticleSystem* s);

s32 wake_lay(ParticleSystem* s, s32 arg);
s32 wake_move(ParticleSystem* s, s32 arg);
DisplayListCommand* wake_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void wake_onMessage(ParticleSystem* s, void* data, s32 code);
void wake_kill(ParticleSystem* s);
void wake_delete(ParticleSystem* s);

void wake_waitUpdate(TimedTask* task);
void wake_waitOnMessage(TimedTask* task, void* data, s32 code);
void wake_waitKill(TimedTask* task);
void wake_waitDelete(TimedTask* task);

static inline WakeData* wake_data(ParticleSystem* s) { return (WakeData*)s->extra; }
static inline WakePoint* wake_point(ParticleSystem* s, s32 slot) {
    return (WakePoint*)psys_element(s, slot, sizeof(WakePoint));
}
