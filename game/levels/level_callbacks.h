// Level callbacks reached through the game's shared tables (level rules,
// level effect hooks, timed-task handlers, small effect presets) and the
// small level routines that level set-up and character code call.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct JointPairEmitter;
struct FxSprite;
struct Player;
struct Placement;
struct TimedTask;

enum : s32 {
    LEVEL_LIGHT_GROUPS = 8,
    LEVEL_MSG_LIGHT_OFF = 34,
    LEVEL_TASK73_KILL = 87,
    LEVEL_DISTANT_ZONES = 6,
    LEVEL_SHOCK_SOUND = 1575,
    LEVEL_PROP_SHOCK_PLATE = 251,
};

// The panel lights' channels A, B, C and their spring velocities.
extern float level_panelLights[3];
extern float level_panelVelocities[3];
// Read by the level's texture scrolling.
extern s32 level_scrollCounters[4];
extern u8 level_distantCountdown;

s32 level_modeForMap();
void level_rulePanelLights(Player* player);
void level_sendPanelAlphas();
void levelfx_distantSounds();
void levelfx_scrollAndHazards();
void lightGroup_switchOff(s32 group);
void lightGroups_switchOffFirstFour(TimedTask* task);
void task73_kill(TimedTask* task);
void task73_delete(TimedTask* task);
void task73_onMessage(TimedTask* task, void* data, s32 message);
void smallPreset_task71();
void smallPreset_task30();
void smallPreset_task72();
s32 level_isAboveHeightLimit();
// A travelling sprite (class data: velocity, then the travel time left):
// moves by velocity x frame time; non-zero while the travel time is not
// negative.
s32 fxsprite_travel(FxSprite* s);
// Effect-sprite vertex builder 38: shown in a view only while the view's
// player looks up (camera pitch 5 degrees or more); then the sprite's own
// rotation and scale lay it out.
void* fxsprite_buildWhenLookingUp(FxSprite* s, s32 view);
// Character-effect handler 53: a timed joint effect (type 2) on the
// character, except on map 24.
void charfx53_startJointEffect(Character* ch);

// The data of a traveller task (update handler 94): sprites cross from a
// random point of one placement to one of the other, one every 200 to 400
// ticks.
struct TravellerTask {
    Placement* from;  // 0
    Placement* to;    // 4
    s16 countdown;    // 8: ticks to the next sprite
    u16 pad10;
};
static_assert(sizeof(void*) == 4);
static_assert(sizeof(TravellerTask) == 12);

enum : s32 {
    TRAVELLER_SPRITE = 190,
    TRAVELLER_SPRITE_SLOW = 191,  // moves at 0.18 of the speed
    TRAVELLER_UPDATE = 39,        // fxsprite_travel
    TRAVELLER_BUILDER = 38,       // shown while the view's player looks up
    TRAVELLER_DATA_BYTES = 40,
};

void levelTask_spawnTravellers(TimedTask* task);

// The shock death's joint-pair emitter on a character: sparks from its root
// joint up to 30 units above it (below when the flag is set).
void charShock_startEmitter(Character* ch, s32 flag);
// Restart hook of the shock emitter: each spawning phase draws the sparks'
// speed factor, 0.35 to 0.5. Keeps the emitter.
s32 charShock_initSpawn(JointPairEmitter* e);
// Spawn hook of the shock emitter: one spark particle at the point `s` along
// the first line, flying toward the same point of the second.
void charShock_spawnArc(Vec3f* a, Vec3f* b, Vec3f* directionA, Vec3f* directionB, JointPairEmitter* e, float s);

// Left out (not given): the stop of level effect 10 and level rule 16.
void levelfx_stopEffect10();
void levelRule16(Player* player, s32 map, u32* state);
// The part model of an effect preset of the placement emitters: given as
// three template words and three bytes whose places in the model particle's
// template are not given (left out: null).
void* preset_spawnPartModel(u32 word);
