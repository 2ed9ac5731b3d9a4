// The siege of a level's structures and the cutscene blasts.
//
// A siege controller (timed task kind 56) watches one of eight structures:
// while attackers (characters of kind 152 in their attack animation) work on
// it, it steps through eight stages of damage, each stage showing another of
// the structure's eight props, with fire, debris, sparks, smoke, rumbles,
// view shakes and crash sounds whose rate grows with the number of
// attackers. The level steps every controller with message 63 once a frame;
// the message system finishes two structures at once with message 66.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;
struct Placement;
struct Prop;
struct TimedTask;

enum : s32 {
    SIEGE_TASK_KIND = 56,
    SIEGE_STRUCTURES = 8,
    SIEGE_STAGES = 8,
    SIEGE_LAST_STAGE = SIEGE_STAGES - 1,
    SIEGE_DATA_BYTES = 76,
    SIEGE_MSG_STEP = 63,
    SIEGE_MSG_FINISH = 66,
    SIEGE_FINISH_OPERATIONS = 4,
    SIEGE_ATTACKER_KIND = 152,
    SIEGE_ATTACK_ANIMATION = 491,
};

// The siege task's data (kind 56, behind the TimedTask header).
struct SiegeTask {
    Placement* record;        // 0: the level record of the structure
    u8 structure;             // 4: 0..7
    u8 mirrored;              // 5: 1 for structures 4..7: the effect arc is mirrored
    s16 stageTimer;           // 6
    u8 stage;                 // 8: 0..7
    u8 spare9[3];
    Prop* stageProps[SIEGE_STAGES];  // 12
    float smoke, sparks, debris, fire;  // 44: effect accumulators
    s16 crashTimer;           // 60
    u8 spare62[2];
    float arcX, arcZ, arcRadius;  // 64
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SiegeTask, stage) == 8);
static_assert(offsetof(SiegeTask, stageProps) == 12);
static_assert(offsetof(SiegeTask, smoke) == 44);
static_assert(offsetof(SiegeTask, crashTimer) == 60);
static_assert(offsetof(SiegeTask, arcX) == 64);
static_assert(sizeof(SiegeTask) == SIEGE_DATA_BYTES);

// The data of messages 63 and 66.
struct SiegeMessage {
    Placement* record;  // 0: message 63
    u8 structure;       // 4: message 66
    u8 spare[3];
};
static_assert(offsetof(SiegeMessage, structure) == 4);

// The level set-up's start: a controller for the record's structure (its
// index, its eight stage props and the effect arc), owner 255, list 1. The
// task, or null when refused.
TimedTask* siege_start(Placement* record, u8 structure, Prop* const* stageProps, float arcX, float arcZ,
                       float arcRadius);
// The level record's per-frame hook: message 63 to every timed task.
void siege_step(Placement* record);
// Stop operations 0..3 of the effect broadcasts: operation n finishes the
// structures n and n + 4.
void siege_finish(s32 operation);
// The message handler of task kind 56.
void siege_onMessage(TimedTask* task, void* data, s32 message);
// The attackers of this frame: characters of kind 152 in animation 491 whose
// target slot is 0.
s32 siege_countAttackers();

// The character scripts' pair hook: a kind-83 character with a kind-22 one
// starts a blood emitter on the second.
void siege_characterPairHook(Character* first, Character* second);

// The cutscene effects.
void siege_cutsceneBlast(Character* ch, s32 flags);
void siege_cutsceneBloodSpurt(Character* ch, s32 ownerTag, s32 list);
void siege_cutsceneMuzzleFlash(Character* ch, s32 ownerTag, s32 list);
