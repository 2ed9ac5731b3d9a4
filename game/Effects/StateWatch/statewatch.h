// The character state watch (object kind 46): a small object bound to one
// character that sorts the character every frame by five state values
// (liquid, depth, surface, movement, motion) and, when the combination
// changes in one of 28 listed ways, calls the effect hooks that the
// character's watch class names for that change: splashes, drips, ripples,
// bubbles and wet footprints.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;

enum : s32 {
    STATEWATCH_KIND = 46,
    STATEWATCH_TRANSITIONS = 28,
    STATEWATCH_CLASSES = 5,
    STATEWATCH_HOOKS = 23,
    STATEWATCH_LINK_KIND = 19,  // the character-effect kind of a watch's link
    STATEWATCH_MSG_RELEASE = 4,
};

// The state values.
enum : u8 {
    WATCH_IN_LIQUID = 0,
    WATCH_OUT_OF_LIQUID = 1,
    WATCH_SHALLOW = 0,
    WATCH_DEEP = 1,
    WATCH_NO_DEPTH = 2,
    WATCH_SUBMERGED = 0,
    WATCH_NEAR_SURFACE = 1,
    WATCH_STILL = 0,
    WATCH_STARTED_MOVING = 1,
    WATCH_MOVING = 2,
    WATCH_IN_AIR = 1,
    WATCH_SWIMMING = 2,
    WATCH_SPECIAL_ANIMATION = 3,
    WATCH_ON_GROUND = 4,
    WATCH_RUN_HOOKS = 0x1,  // options bit 0
};

// The bits of a state combination: liquid 0..2, depth 3..5, surface 6..8,
// movement 9..12, motion 13..17.
enum : u32 {
    WATCH_BIT_LIQUID = 0,
    WATCH_BIT_DEPTH = 3,
    WATCH_BIT_SURFACE = 6,
    WATCH_BIT_MOVEMENT = 9,
    WATCH_BIT_MOTION = 13,
    WATCH_ALL_BITS = 0x3ffff,
};

// The hooks' 36 bytes.
struct StateWatchHookData {
    float groundHeight;     // 0: the ground or surface height the last splash search found
    void* bubbleStream;     // 4: the joint-pair emitter of the bubble stream, null none
    void* ripple;           // 8: the ripple quad
    void* bubbleEmitter;    // 12: the kind-40 bubble emitter
    void* glow;             // 16: the ground-fire glow quad
    void* sparks;           // 20: the ground-fire spark emitter
    u32 spare24;            // 24
    u32 flags;              // 28: bit 0 the surface bubble puff of the dives
    u32 spare32;            // 32
};
static_assert(offsetof(StateWatchHookData, glow) == 16);
static_assert(offsetof(StateWatchHookData, flags) == 28);
static_assert(sizeof(StateWatchHookData) == 36);

enum : u32 { WATCH_HOOK_BUBBLE_PUFF = 0x1 };

struct StateWatch {
    ObjectHeader head;
    u32 firstWord;              // 16: 1 at creation
    u32 secondWord;             // 20: 0 at creation
    Character* character;       // 24
    u8 id;                      // 28: the character's id at creation
    u8 watchClass;              // 29: 0..4
    u8 pad30[2];
    Vec3f lastPosition;         // 32
    u8 liquid;                  // 44
    u8 depth;                   // 45
    u8 surface;                 // 46
    u8 movement;                // 47
    u8 motion;                  // 48
    u8 options;                 // 49: WATCH_RUN_HOOKS
    u8 pad50[2];
    StateWatchHookData hooks;   // 52
    u8 extra[4];                // 88: the creator's bytes begin here
};
static_assert(offsetof(StateWatch, character) == 24);
static_assert(offsetof(StateWatch, lastPosition) == 32);
static_assert(offsetof(StateWatch, liquid) == 44);
static_assert(offsetof(StateWatch, options) == 49);
static_assert(offsetof(StateWatch, hooks) == 52);
static_assert(offsetof(StateWatch, extra) == 88);
enum : u32 { STATEWATCH_SIZE = offsetof(StateWatch, extra) };

// A transition row matches when every bit of the previous combination lies
// in `from` and every bit of the new one in `to`.
struct StateWatchTransition {
    u32 from;
    u32 to;
};

typedef void (*StateWatchHook)(StateWatch* watch);

extern const StateWatchTransition StateWatchTransitions[STATEWATCH_TRANSITIONS];
extern const s8 StateWatchHookLists[STATEWATCH_CLASSES][STATEWATCH_TRANSITIONS];
extern const StateWatchHook StateWatchHookTable[STATEWATCH_HOOKS];

// The bit set of five state values.
u32 statewatch_stateBits(s32 liquid, s32 depth, s32 surface, s32 movement, s32 motion);

// A watch of the character (null for a null character, when the object
// cannot be made, or when no watch class fits); runHooks: the watch runs its
// transition hooks. The caller fills the extra bytes.
StateWatch* statewatch_create(Character* ch, s32 runHooks, s32 extraBytes);
// Each argument a state value or -1 for any; false when the character has no watch.
s32 statewatch_matches(Character* ch, s32 liquid, s32 depth, s32 surface, s32 movement, s32 motion);
// The hook data of the character's watch in *out; false (and *out untouched)
// when the character has none.
s32 statewatch_hookData(Character* ch, StateWatchHookData** out);

// Kind 46's slots.
void statewatch_update(ObjectHeader* inst, ObjectHeader* next);
void statewatch_onMessage(ObjectHeader* inst, void* data, s32 message);
void statewatch_kill(ObjectHeader* inst);

void statewatch_delete(ObjectHeader* inst);

// Watch hooks 17 and 18: the ground-dust particle system and the ground
// emitter under the watched character (their data is not held: none).
struct Emitter;
struct ParticleSystem;
ParticleSystem* fxhook_groundDust(StateWatch* watch);
Emitter* fxhook_groundEmitter(StateWatch* watch);
