// Level and character effect tasks and the events that drive them: the
// area spawner of the sweep tasks, the sparks and the crackle that follow a
// character, the debris around a placement, the red flicker of the ambient
// light, the swirl between two placements; the light-group events of the
// cutscenes and broadcasts; and one-shot effects: a character's death blast,
// debris and burst, a spark flash at a joint, the hit flash, the cutscene's
// row of splats and its fountains, with the model-effect and splat hooks the
// splat row uses.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct ModelEffect;
struct Placement;
struct Splat;
struct TimedTask;

enum : s32 {
    // Task update rows.
    SWEEP_SPAWNER_UPDATE = 42,
    CHARACTER_SPARKS_UPDATE = 69,
    PLACEMENT_DEBRIS_UPDATE = 70,
    AMBIENT_FLICKER_UPDATE = 72,
    CHARACTER_CRACKLE_UPDATE = 80,
    SWIRL_BETWEEN_UPDATE = 87,
    // Task kinds whose message handlers live here.
    AMBIENT_MESSAGE_TASK_KIND = 65,
    KILL_MESSAGE_TASK_KIND = 70,
    // Messages.
    PLACEMENT_DEBRIS_MSG_STARTED = 74,
    AMBIENT_MSG_BLACK = 76,
    AMBIENT_MSG_RESUME = 77,
    AMBIENT_MSG_STOP = 78,
    AMBIENT_MSG_WHITE = 79,
    LIGHTS_PLACEMENT_MSG_ON = 48,
    LIGHTS_PLACEMENT_MSG_OFF = 49,
    AMBIENT_RESUME_UPDATE = 30,
    // The once-per-level bytes in the level's flag block.
    LEVELFX_FLAG_TASK_ONCE = 0,
    LEVELFX_FLAG_LIGHTS_ONCE = 1,
    // The cutscene's splat row.
    SPLAT_ROW_PIECES = 8,
    SPLAT_FADE_IN_HANDLER = 14,
    CUTSCENE_FOUNTAINS = 3,
};

// Update 42: data written by the placement pass.
struct SweepSpawnerTask {
    Placement* placement;    // 0
    s32 countdown;           // 4
    s32 intervalMin;         // 8
    s32 intervalRange;       // 12
    u16 childTimerMin;       // 16
    u8 childTimerRange;      // 18
    u8 pad19;
    float heightBase;        // 20
    float heightRange;       // 24
    u8 childAngles[8];       // 28: copied to the child
    float radius;            // 36
    float childValue;        // 40: copied to the child
    u8 childTail[12];        // 44: copied to the child
};
static_assert(offsetof(SweepSpawnerTask, childTimerMin) == 16);
static_assert(offsetof(SweepSpawnerTask, heightBase) == 20);
static_assert(offsetof(SweepSpawnerTask, radius) == 36);
static_assert(sizeof(SweepSpawnerTask) == 56);

// The 68-byte data of the sweep task the spawner starts: its aim, its
// muzzle, its shot values and the phases of its two sways.

// Update 69 holds a CharTaskHead (game/objects/chartasks.h); update 80 the
// same head and its three timers. Their task kind 61 takes the reference
// messages through fxtask_characterRefMessage.
struct CharacterCrackleTask {
    Character* character;  // 0
    u8 id;                 // 4
    u8 pad5;
    s16 lightTimer;        // 6
    s16 sparkTimer;        // 8
    s16 launchTimer;       // 10
};
static_assert(offsetof(CharacterCrackleTask, lightTimer) == 6);
static_assert(sizeof(CharacterCrackleTask) == 12);

struct PlacementDebrisTask {
    Placement* placement;  // 0
    float accumulator;     // 4
    u8 lastState;          // 8
    u8 pad[3];
};
static_assert(offsetof(PlacementDebrisTask, lastState) == 8);
static_assert(sizeof(PlacementDebrisTask) == 12);

struct SwirlBetweenTask {
    Placement* from;    // 0
    Placement* to;      // 4
    float accumulator;  // 8
};
static_assert(sizeof(SwirlBetweenTask) == 12);

struct AmbientFlickerTask {
    float level;
    float target;
    float timer;
};
static_assert(sizeof(AmbientFlickerTask) == 12);

// Task update handlers.
void fxtask_areaSpawner(TimedTask* task);
void fxtask_characterSparks(TimedTask* task);
void fxtask_placementDebris(TimedTask* task);
void fxtask_ambientFlicker(TimedTask* task);
void fxtask_characterCrackle(TimedTask* task);
void fxtask_swirlBetween(TimedTask* task);

// Task message handlers by task kind.
void fxtask_onAmbientMessage(TimedTask* task, void* data, s32 message);
void fxtask_onKillMessage(TimedTask* task, void* data, s32 message);

// Level events (cutscene events and effect broadcasts).
void levelfx_taskOnce(s32 ownerTag, s32 list);
void levelfx_lightsOffOnce();
void levelfx_lightsEvent();
void levelfx_lightsEventUndo();

// One-shot effects.
void charfx_deathBlast(Character* ch, s32 ownerTag, s32 list);
void charfx_deathBurst(Character* ch, s32 ownerTag, s32 list);
void charfx_deathDebris(Character* ch, s32 ownerTag, s32 list);
void charfx_sparkFlashAtJoint19(Character* ch, s32 ownerTag, s32 list);
void fx_hitFlash(s32 ownerTag, s32 list);
void cutscene_splatRow(s32 value, s32 ownerTag, s32 list);
void cutscene_fountain(s32 n);

// Hooks of the splat row: model-effect update row 3, check row 4, pre-draw
// row 2, and splat handler 14.
s32 modelfx_hookFadeIn(ModelEffect* e);
s32 modelfx_hookOffsets(ModelEffect* e);
DisplayListCommand* modelfx_hookMoneySegments(DisplayListCommand* gfx, ModelEffect* e, s32 view, u8* syncPending,
                                              s32* draw);
s32 splat_hookFadeIn(Splat* s);
// The alpha of a fade-in that started at `start` ticks and has `timer` left:
// rate x the ticks gone while inside the window, 255 afterwards.
s32 levelfx_fadeInAlpha(s32 start, s32 timer, s32 window, s32 rate);
