// Flocks of small animated flyers (object kinds 10, 19 to 24, 68 and 69) and
// the eleven model slots that load their effect models from the ROM on
// demand. A flock takes one of four handles; its flyers wander inside a ring
// around their home, bank and climb, fade in, and fade out once the handle
// is released. A slot that no flyer marks for three frames is freed.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    SWARM_SLOTS = 11,
    SWARM_HANDLES = 4,
    SWARM_FLYER_SIZE = 248,
    SWARM_ASSET_BASE = 173,       // slot n loads asset (2, 9, 173 + n)
    SWARM_SLOT_RELEASE = -2,      // 254: the slot is freed by the next upkeep
    SWARM_FLIGHT_ROW = 56,
    SWARM_SETUPS = 12,
};

// Flyer flags.
enum : u16 {
    SWARM_RESTING = 0x01,
    SWARM_CULL_UNSEEN = 0x02,
    SWARM_ROAM = 0x04,
    SWARM_BOUND = 0x08,
    SWARM_KEEP_OUT = 0x10,
    SWARM_NO_BANK = 0x20,
    SWARM_CLIMB_CYCLE = 0x40,
    SWARM_FOLLOW_GROUND = 0x80,
    SWARM_EXITING = 0x200,
};

struct ModelSlot {
    u32* block;         // the loaded effect model; null: not loaded
    u32 modelWord;      // the block's first word: the model's segment base
    u32 vertices;       // the block's word 8: the second variant's vertices
    u32 drawList;       // the block's word 24: draws one flyer
    u16* textureList;   // texture ids of the set-up list
};
static_assert(offsetof(ModelSlot, vertices) == 8);
static_assert(offsetof(ModelSlot, textureList) == 16);
static_assert(sizeof(ModelSlot) == 20);

// One slot's flight values.
struct SwarmFlightRow {
    u8 speedMax, speedMin;
    u8 turnHold, homeHold;   // turn hold after reaching the target, when steering home
    float bankLimit;         // 4
    float climbLimit;        // 8
    float value12;           // 12
    float turnLimit;         // 16
    float value20;           // 20
    float anim[8];           // 24..52: the wing animation values
};
static_assert(offsetof(SwarmFlightRow, turnLimit) == 16);
static_assert(offsetof(SwarmFlightRow, anim) == 24);
static_assert(sizeof(SwarmFlightRow) == SWARM_FLIGHT_ROW);

struct Flyer {
    ObjectHeader head;
    FixedMatrix matrices[2];   // 16: per frame parity
    u8 handle;                 // 144
    u8 state;                  // 145: 0 resting, 2 cruising, 3 turning
    u16 flags;                 // 146
    u32 modelWord;             // 148
    float x, y, z;             // 152
    s16 speed;                 // 164
    s16 acceleration;          // 166
    float climb;               // 168
    float heading;             // 172: degrees, 0 <= heading < 360
    float bank;                // 176
    float climbDirection;      // 180
    float turnSpeed;           // 184
    float bankDirection;       // 188
    float scale;               // 192
    float groundY;             // 196
    s16 homeX, homeY, homeZ;   // 200
    s16 outerRadius, innerRadius, heightRange;  // 206
    s16 turnTimer;             // 212
    s16 climbTimer;            // 214
    float targetHeading;       // 216
    float targetClimb;         // 220
    u32 surface;               // 224
    u8 shade;                  // 228
    u8 slot;                   // 229
    s16 sound;                 // 230
    u8 alpha;                  // 232
    u8 leaving;                // 233
    u8 pad234[2];
    float exitAngle;           // 236: the scripted exit
    float exitRate;            // 240
    float exitRadius;          // 244
};
static_assert(offsetof(Flyer, handle) == 144);
static_assert(offsetof(Flyer, modelWord) == 148);
static_assert(offsetof(Flyer, speed) == 164);
static_assert(offsetof(Flyer, groundY) == 196);
static_assert(offsetof(Flyer, turnTimer) == 212);
static_assert(offsetof(Flyer, surface) == 224);
static_assert(offsetof(Flyer, alpha) == 232);
static_assert(sizeof(Flyer) == SWARM_FLYER_SIZE);

extern ModelSlot swarm_slots[SWARM_SLOTS];
extern u32 swarm_setupLists[SWARM_SLOTS];
extern s8 swarm_slotStates[SWARM_SLOTS];
extern u32 swarm_slotSizes[SWARM_SLOTS];   // bytes of each loaded block
// The four flock handle bytes (non-zero: in use) and their countdowns.
extern u8 swarm_handleSlots[SWARM_HANDLES];
extern u8 swarm_countdowns[SWARM_HANDLES];
extern const SwarmFlightRow swarm_flightRows[SWARM_SLOTS];
extern const u8 swarm_slotKinds[SWARM_SLOTS];

s32 swarm_start(s32 x, s32 y, s32 z, s32 count, s32 setUp, s32 spread, s32 player, s32 outer, s32 height, s32 inner,
                s32 extra);
void swarm_ensureSlot(s32 n);
// 1 when slot n holds a model afterwards.
s32 swarm_loadSlot(s32 n);
void swarm_loadSlotWithPart(s32 n);
void swarm_loadSlotAndNext(s32 n);
void swarm_loadSlotFrom(s32 source, s32 target);
void swarm_freeSlot(s32 n);
void swarm_resetAll();
void swarm_updateSlots();
void swarm_flapSlot7();
void swarm_flapSlotPair();

void swarm_createKind20(s32 count, s32 handle, s32 x, s32 y, float scaleBase, float scaleRange, s32 z, s32 outer,
                        s32 player, s32 height, s32 inner, s32 flags, s32 kindBase, s32 kindChoices, s32 slotBase,
                        s32 slotMask, s32 mode, s32 extra);
void swarm_createKind10(s32 count, s32 handle, s32 x, s32 y, s32 z, s32 player);
void swarm_createKind19(s32 count, s32 handle, s32 x, s32 y, s32 z, s32 outer, s32 height, s32 flying);

// Kind rows.
void swarm_update(ObjectHeader* inst, ObjectHeader* next);
void swarm_updateKind19(ObjectHeader* inst, ObjectHeader* next);
void swarm_updateKind21(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* swarm_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* swarm_drawKind19(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* swarm_drawModel(DisplayListCommand* gfx, Flyer* f);
DisplayListCommand* swarm_drawSlotList(DisplayListCommand* gfx, s32 kind, s32 list, s32 view);
