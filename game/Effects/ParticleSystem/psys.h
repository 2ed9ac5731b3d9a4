// The particle-system effect (object kinds 34 and 77): one object holding a
// ring of fixed-size elements and its class's parameter block. What a system
// does lies in the class tables: five small indices kept in the object pick
// its motion, behaviour, extra and draw handlers, and its class picks the
// kill, delete and message handlers. The effect files fill their own rows;
// an empty row does nothing.
//
// The ring: "head" is the next slot to write and always free, so at most
// capacity - 1 elements are live, from "tail" (oldest) to head - 1 (newest).
#pragma once

#include <cstddef>

#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    PSYS_KIND = 34,
    PSYS_KIND_LATE = 77,       // the same handlers, drawn in the later draw group
    PSYS_FIXED_SIZE = 160,     // the record before the extra data
    PSYS_ANCHOR_SIZE = 36,
    PSYS_ANCHOR_CLEARED_BYTE = 28,  // the byte cleared when no anchor is given
    PSYS_MOTION_ROWS = 15,
    PSYS_BEHAVIOUR_ROWS = 18,
    PSYS_EXTRA_ROWS = 8,
    PSYS_DRAW_ROWS = 19,
    PSYS_CLASS_ROWS = 20,
    PSYS_VIEWS = 4,
    PSYS_LIGHT_SET_BYTES = 96,
    PSYS_HEAP_TAG_DEFERRED = 4,  // freed by the heap's ageing three frames later
};

// Template flags read by the core; the other bits belong to the classes.
enum : u16 {
    PSYS_TIMED = 0x0001,
    PSYS_RUN_EXTRA = 0x0010,
    PSYS_LIGHT_WORD_VALID = 0x0020,
    PSYS_LATE_GROUP = 0x0040,
};

struct ParticleSystemTemplate {
    Vec3f origin;       // 0
    s16 timer;          // 12: frame ticks (PSYS_TIMED)
    u16 flags;          // 14
    u32 psClass;        // 16: kill, delete and message row
    s8 extraIndex;      // 20: -1 none
    u8 capacity;        // 21: ring slots
    u8 classBytes[2];   // 22: the class's own
    u32 lightingWord;   // 24: handed to the light emitter with PSYS_LIGHT_WORD_VALID
};
static_assert(sizeof(ParticleSystemTemplate) == 28);

struct ParticleSystem {
    ObjectHeader head;
    ParticleSystemTemplate t;   // 16
    s8 count;                   // 44: live elements
    s8 tail;                    // 45: oldest slot
    s8 headSlot;                // 46: next slot to write
    u8 motion;                  // 47: 0 none
    u8 behaviour;               // 48: 0 none
    u8 draw;                    // 49: 0 none
    u8 pad50[2];
    ObjectLightBlock lights;    // 52
    Vec3f lightPosition;        // 84: where the class takes the system's light
    u8 anchor[PSYS_ANCHOR_SIZE];  // 96: the class's anchor block
    void* frameBlocks[PSYS_VIEWS];  // 132: per view, made on first use by the draw rows
    u8* elements;               // 148
    u8* extra;                  // 152
    u32 pad156;
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ParticleSystem, t) == 16);
static_assert(offsetof(ParticleSystem, count) == 44);
static_assert(offsetof(ParticleSystem, motion) == 47);
static_assert(offsetof(ParticleSystem, lights) == 52);
static_assert(offsetof(ParticleSystem, lightPosition) == 84);
static_assert(offsetof(ParticleSystem, anchor) == 96);
static_assert(offsetof(ParticleSystem, frameBlocks) == 132);
static_assert(offsetof(ParticleSystem, elements) == 148);
static_assert(offsetof(ParticleSystem, extra) == 152);
static_assert(sizeof(ParticleSystem) == PSYS_FIXED_SIZE);

typedef s32 (*PsysStepFn)(ParticleSystem* system, s32 arg);  // 0 ends the system
typedef DisplayListCommand* (*PsysDrawFn)(ParticleSystem* system, DisplayListCommand* gfx, s32 view);
typedef void (*PsysEndFn)(ParticleSystem* system);
typedef void (*PsysMessageFn)(ParticleSystem* system, void* data, s32 code);

struct ParticleSystemClassTables {
    PsysStepFn motion[PSYS_MOTION_ROWS];
    PsysStepFn behaviour[PSYS_BEHAVIOUR_ROWS];
    PsysStepFn extra[PSYS_EXTRA_ROWS];
    PsysDrawFn draw[PSYS_DRAW_ROWS];
    PsysEndFn kill[PSYS_CLASS_ROWS];
    PsysEndFn destroy[PSYS_CLASS_ROWS];
    PsysMessageFn message[PSYS_CLASS_ROWS];
};

// The effect files' rows; row 0 of motion, behaviour and draw is "none".
extern ParticleSystemClassTables psys_classTables;
extern const DisplayListCommand psys_leadList[];
extern const DisplayListCommand psys_trailList[];

ParticleSystem* psys_create(const ParticleSystemTemplate* t, s32 extraSize, s32 elementSize, s32 motionIndex,
                            s32 behaviourIndex, s32 drawIndex, s32 lightSetCount, u32 lightWord, const void* anchor,
                            s32 ownerTag, s32 list);
void psys_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* psys_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void psys_onMessage(ObjectHeader* inst, void* data, s32 code);
void psys_kill(ObjectHeader* inst);
void psys_delete(ObjectHeader* inst);
void psys_killDefault(ParticleSystem* system);
void psys_deleteDefault(ParticleSystem* system);
void psys_freeLightBuffers(ParticleSystem* system);
void psys_releaseHandles(ParticleSystem* system);
void psys_sendMessage(void* data, s32 code);

// The ring protocol of the classes: the slot to fill next (then
// psys_ringPush), and the walk from the newest element to the oldest.
static inline u8* psys_element(ParticleSystem* s, s32 slot, s32 elementSize) { return s->elements + slot * elementSize; }
// Takes the slot at head: head moves on; when it meets the tail the oldest
// element is dropped and the count stays.
void psys_ringPush(ParticleSystem* system);
// The slot before `slot` in the newest-first walk.
static inline s32 psys_ringPrevious(const ParticleSystem* s, s32 slot) {
    return slot == 0 ? s->t.capacity - 1 : slot - 1;
}
// Parameter-block particle systems around a character (their blocks are
// game data the port does not hold: none is made).
struct Character;
void psys_characterPuffs(Character* ch, s32 ownerTag);
