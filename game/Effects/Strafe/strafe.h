// Strafing fire (object kind 39): gunfire from a fixed gun whose aim point
// sweeps along a path, towards a fixed end point, after a Character or after
// a point a cutscene moves. Up to eight running effects are registered in a
// slot table so that the message system can stop them by number.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

struct Character;
struct FxSprite;
struct SoundRequest;

enum : s32 {
    STRAFE_KIND = 39,
    STRAFE_SLOTS = 8,
    STRAFE_NO_LIFE = -99,   // a life that never counts down
    STRAFE_OVERRUN_TICKS = 30,
};

struct StrafeFire {
    ObjectHeader head;
    float aim[3];          // 16: the current aim point
    float target[3];       // 28: the point the aim moves to
    float gun[3];          // 40: where the shots and drops start and the sounds play
    float speed;           // 52: aim movement per frame tick
    float startY;          // 56
    Character* character;  // 60: the Character the aim follows, null none
    s32 shotKind;          // 64
    s32 overrunTicks;      // 68: ticks left after passing a followed Character
    u8 slot;               // 72: 0..7 (0 also when no slot was free)
    u8 pad73;
    u16 sound;             // 74: the looping gun sound, 0 none
    float shotCarry;       // 76
    float dropCarry;       // 80
    float ground;          // 84: the last ground found under a shot's aim point
    u8 shotOptions[18];    // 88: the option part of every shot's description
    s16 shotOption18;      // 106
    u32 shotOption20;      // 108
    u32 shotOption24;      // 112
    const float* targetPoint;  // 116: the point the target copies, null none
    s16 life;              // 120: frame ticks left, STRAFE_NO_LIFE none
    u8 pad122[6];
};
static_assert(offsetof(StrafeFire, speed) == 52);
static_assert(offsetof(StrafeFire, slot) == 72);
static_assert(offsetof(StrafeFire, shotOptions) == 88);
static_assert(offsetof(StrafeFire, targetPoint) == 116);
static_assert(sizeof(StrafeFire) == 128);

extern StrafeFire* strafeSlots[STRAFE_SLOTS];

void strafe_resetSlots();
StrafeFire* fx_createKind39(s32 startX, s32 startY, s32 startZ, s32 targetX, float speed, s32 gunX, s32 gunY,
                            s32 gunZ, s32 targetY, s32 targetZ, s32 shotKind, Character* character,
                            const float* targetPoint, s32 life);
// Slot + 1, or 0 when the effect was not made.
s32 strafe_startBetween(s32 startX, s32 startY, s32 startZ, s32 endX, s32 endY, s32 endZ, s32 shotKind,
                        s32 durationTicks);
s32 strafe_startAtCharacter(s32 startX, s32 startY, s32 startZ, Character* character, float speed, s32 shotKind);
StrafeFire* strafe_startTracking(const float* gun, const s32* start, const float* targetPoint, s32 life);
s32 strafe_startWithSound(s32 gunX, s32 gunY, s32 gunZ, s32 startX, float speed, s32 startY, s32 startZ,
                          Character* character, s32 shotKind);
// The cutscene's strafing fire from the gun at `from` after the point `to`
// that the cutscene moves, for `life` ticks.
void fx_createKind39Between(const float* from, const float* to, s32 life);
// 0 stops every strafing fire; 1..8 those in slot n - 1.
void strafe_stopBySlot(s32 n);
void strafe_stopOne(StrafeFire* effect);
s32 strafe_soundCallback(SoundRequest* request, s32* distance, s32* word, s32* pan, s32* cents, s32* effect, s32* id);
// Kind 39's pass-A update.
void strafe_update(ObjectHeader* inst, ObjectHeader* next);
// Shot end handler 1: a shot whose record names a hit kind attacks at its end
// point, facing along its flight.
void strafe_shotHookAttack(FxSprite* tracer);
