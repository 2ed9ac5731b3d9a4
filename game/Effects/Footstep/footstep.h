// Footstep effects: when a walking character puts a foot down, the kind of
// character and the material under it choose one footstep handler (a
// footprint, a puff, a splash of lines or pieces). Some handlers linger:
// after a step on mud, water or snow every footstep for a while runs the
// same handler again on any ground, fading as the time runs out, so wet or
// muddy prints trail behind the character. Nothing happens in multiplayer.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct GroundHit;
struct TimedTask;

enum : s32 {
    FOOTSTEP_CLASSES = 12,
    FOOTSTEP_HANDLERS = 19,
    FOOTSTEP_TASK_KIND = 50,
    FOOTSTEP_LINK_KIND = 26,  // the character-effect kind of a lingering task
    FOOTSTEP_NONE = -1,
};

// The lingering task's 12 bytes.
struct FootstepLingerData {
    s32 handler;           // 0: the handler row it repeats
    Character* character;  // 4
    u8 id;                 // 8: the character's id
    u8 pad9[3];
};
static_assert(offsetof(FootstepLingerData, character) == 4);
static_assert(sizeof(FootstepLingerData) == 12);

// A handler row: the routine (Character, foot, remaining ticks) and its
// linger time in frame ticks (0 or -1: it runs once on the spot).
typedef void (*FootstepHandler)(Character* ch, s32 foot, s32 remaining);
struct FootstepHandlerRow {
    FootstepHandler handler;
    s16 linger;
};

// A selector: (material, Character) -> handler row or -1.
typedef s32 (*FootstepSelector)(s32 material, Character* ch);

extern const FootstepSelector FootstepSelectorTable[FOOTSTEP_CLASSES];
extern const FootstepHandlerRow FootstepHandlerTable[FOOTSTEP_HANDLERS];

s32 footstep_characterClass(s32 kind);
// The material (0..9) from a surface kind on the current map.
s32 footstep_material(s32 surfaceKind);
s32 footstep_selectDefault(s32 material, Character* ch);

void footstep_onEvent(Character* ch, s32 foot);
void footstep_startLingering(Character* ch, s32 handler);
void footstep_startLingeringFor(Character* ch, s32 characterClass, s32 handler);

// The foot points: joint 19 (foot 1) or 23 (foot 2); with a ground record
// the ground within 50 below the point decides the result.
s32 footstep_footPoint(Vec3f* point, Character* ch, GroundHit* ground, s32 foot);
// Rows 17 and 18: feet 4, 5, 6 and any other value.
s32 footstep_footPointB(Vec3f* point, Character* ch, GroundHit* ground, s32 foot, s32 row);
// Row 13: joint 33 (foot 1) or 29 (foot 2).
s32 footstep_footPointC(Vec3f* point, Character* ch, GroundHit* ground, s32 foot);
void footstep_spawnMark(s32 sprite, const GroundHit* ground, s32 heading, const Vec3f* point, s32 foot, float factor);
void footstep_spawnPuff(s32 presetKind, const Vec3f* point, const GroundHit* ground, float a, float b);

// The lingering task's kind-50 handlers.
void footstep_lingerKill(TimedTask* task);
void footstep_lingerDelete(TimedTask* task);
void footstep_lingerOnMessage(TimedTask* task, void* data, s32 message);
