// Character trackers (object kind 50), hooked quads (kind 97), the control
// swap (kind 100) and the points on characters where effects go.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    TRACKER_KIND = 50,
    HOOKED_QUAD_KIND = 97,
    CONTROL_SWAP_KIND = 100,
    TRACKER_SIZE = 80,
    CONTROL_SWAP_SIZE = 32,
    HOOKED_QUAD_HOOKS = 4,
    ATTACHED_FX_LINK = 22,
};

enum : u8 {
    CHAR_TRACKER_TIMED = 0x01,
    HOOKED_QUAD_TIMED = 0x01,
    HOOKED_QUAD_TWO_CYCLE = 0x02,
};

struct CharacterTracker {
    ObjectHeader head;     // 0
    u8 flags;              // 16
    u8 pad17[3];
    Character* character;  // 20: the reference copied from the caller
    u8 characterId;        // 24
    u8 pad25[3];
    u16 timer;             // 28
    u16 pad30;
    Vec3f position;        // 32
    Vec3f previous;        // 44
    Vec3f velocity;        // 56
    s32 frameA;            // 68: 0 every frame
    s32 frameB;            // 72: -1 every frame
    u8 pad76[4];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(CharacterTracker, character) == 20);
static_assert(offsetof(CharacterTracker, position) == 32);
static_assert(offsetof(CharacterTracker, velocity) == 56);
static_assert(sizeof(CharacterTracker) == TRACKER_SIZE);

struct HookedQuad {
    ObjectHeader head;     // 0
    u8 image;              // 16: sprite table row
    u8 flags;              // 17
    u8 animFlags;          // 18
    u8 pad19;
    u16 timer;             // 20
    s16 animation;         // 22
    s32 loadParam;         // 24
    s32 framePosition;     // 28
    u8 colour2[4];         // 32
    u8 colour[4];          // 36
    u8 intensity;          // 40
    u8 primMode;           // 41
    u8 envMode;            // 42
    u8 renderPreset;       // 43
    u8 combinePreset;      // 44
    u8 pad45[3];
    u32 geometryClear;     // 48
    u32 geometrySet;       // 52
    s8 frameHook;          // 56: -1 none
    s8 endHook;            // 57: -1 none
    u8 pad58[2];
    u8 vertices[4][16];    // 60
};
static_assert(offsetof(HookedQuad, loadParam) == 24);
static_assert(offsetof(HookedQuad, geometryClear) == 48);
static_assert(offsetof(HookedQuad, vertices) == 60);
static_assert(sizeof(HookedQuad) == 124);

struct ControlSwap {
    ObjectHeader head;     // 0
    Character* from;       // 16
    Character* to;         // 20
    u16 timer;             // 24
    u8 phase;              // 26
    u8 dim;                // 27
    u8 mode;               // 28
    u8 pad29[3];
};
static_assert(sizeof(ControlSwap) == CONTROL_SWAP_SIZE);

typedef s32 (*HookedQuadHook)(HookedQuad* q);
extern const HookedQuadHook fxk97_hooks[HOOKED_QUAD_HOOKS];
s32 fxk97_unknownHook(HookedQuad* q);

// The reference is the character pointer and its id byte (8 bytes).
// The caller's 8-byte reference: the character, its id byte, whether the
// tracker is timed and for how many ticks.
struct TrackerReference {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 timed;              // 5: CHAR_TRACKER_TIMED or 0
    s16 time;              // 6
};
static_assert(sizeof(TrackerReference) == 8);

// Null for a null character or when the object system refuses.
CharacterTracker* fxk50_create(const void* reference, s32 extraBytes, s32 ownerTag, s32 list);
void fxk50_update(ObjectHeader* inst, ObjectHeader* next);
void fxk50_onMessage(ObjectHeader* inst, void* data, s32 message);
void fxk50_kill(ObjectHeader* inst);
void fxk50_delete(ObjectHeader* inst);
void fxk50_resetFrameWords();
void fxutil_frameHookNone();

void fxk97_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* fxk97_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
extern const DisplayListCommand fxk97_leadList[];
extern const DisplayListCommand fxk97_trailList[];

ControlSwap* fxk100_create(s32 mode, Character* from, Character* to);
void fxk100_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* fxk100_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);

// 1 and the address of the velocity kept by the tracker linked to the
// character under link kind 22 (what its callers drift, aim and throw by);
// 0 for no character or no such link.
s32 fxutil_attachedFxPosition(Character* ch, Vec3f** out);
// The character's effect centre and its two effect sizes (kinds above 186:
// the plain position and sizes 1).
void fxutil_characterFxBoxA(Character* ch, Vec3f* outPosition, float* outWidth, float* outHeight);
void fxutil_characterFxBoxB(Character* ch, Vec3f* outPosition, float* outWidth, float* outHeight);
