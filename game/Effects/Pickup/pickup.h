// Ground pickups and the count display. A pickup is a model effect set on
// the ground a little in front of a point; the first player character that
// comes within reach collects it: the player's lives grow by its value, a
// sparkle bursts, its remains stay behind as a model particle, and the count
// display (a timed task of kind 73) slides in at the side of the screen with
// the new count. The level set-up, the placements and the cutscenes place
// pickups.
#pragma once

#include <cstddef>

#include "game/Effects/ModelEffect/modelfx.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct Splat;

enum : s32 {
    PICKUP_KINDS = 3,              // pickup kinds 0..2; others give none
    PICKUP_UPDATE_HOOK = 1,        // model-effect update hook: the collect test
    PICKUP_CHECK_HOOK = 2,         // model-effect check hook: the turned, shrunk matrix
    PICKUP_CHECK_HOOK_MAP7 = 6,
    COUNTDISPLAY_TASK_KIND = 73,
    COUNTDISPLAY_UPDATE = 96,
    COUNTDISPLAY_DIGIT_SPRITE = 196,  // sprites 196..205 show the digits 0..9
    COUNTDISPLAY_MAX_SHOWN = 99,
};

// The 24 bytes behind a pickup's model effect.
struct PickupBlock {
    float heading;  // 0: degrees
    Vec3f point;    // 4: where it lies and where it is reached
    u8 value;       // 16: added to the collector's lives
    u8 spare[7];
};
static_assert(offsetof(PickupBlock, point) == 4);
static_assert(offsetof(PickupBlock, value) == 16);
static_assert(sizeof(PickupBlock) == 24);

// The data of the count display task. The first three words are the objects
// it holds, which its kill and delete handlers kill.
struct CountDisplay {
    ModelEffect* icon;  // 0
    Splat* tens;        // 4
    Splat* units;       // 8
    float timeLeft;     // 12: 110 at the start
    float restingSlide; // 16: the slide value between the two moves
    u8 flags;           // 20: COUNTDISPLAY_STARTED
    u8 spare[3];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(CountDisplay, timeLeft) == 12);
static_assert(offsetof(CountDisplay, flags) == 20);
static_assert(sizeof(CountDisplay) == 24);

enum : u8 { COUNTDISPLAY_STARTED = 0x01 };

// Places a pickup of the kind worth valueByte lives in front of the point,
// along the heading (degrees). Kinds 3 and above give none; without the
// progress bit that enables pickups (and for kinds other than 2) only its
// model is left on the ground. The effect, or null.
ModelEffect* modelfx_spawnOnGround(const float* point, s32 valueByte, s32 quick, s32 kind, float heading);

// Model-effect hooks: the collect test (update hook 1) and the turned,
// shrunk matrix (check hook 2).
s32 pickup_collectCheck(ModelEffect* e);
s32 pickup_placeMatrix(ModelEffect* e);

bool character_isPlayerCharacter(const Character* ch);
// The number the count display shows for a lives count: 0 for 0, else the
// count less one, at most 99.
s32 countdisplay_shownNumber(s32 count);
// Ends any count display and starts a new one for player 0's lives.
TimedTask* countdisplay_start(s32 ownerTag, s32 list);
void countdisplay_update(TimedTask* task);
