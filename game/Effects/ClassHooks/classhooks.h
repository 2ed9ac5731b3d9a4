// Character handlers that live with the effects: the updates of class 26 (a
// watcher that turns toward an alarm) and class 32 (a flyer that a player
// lands on and rides), impact hook 25, the footstep surface hook and the
// digit script commands '0' to '3'.
#pragma once

#include "game/characters/character.h"
#include "port.h"

enum : s32 {
    WATCHER_ALERT_REACTS = 4,      // alert ticks counted above this start the turn
    WATCHER_ALERT_COUNT_MOST = 99,
    FLYER_CLIMB_MOST = 30,
    FLYER_CLIMB_RIDE_END = 10,     // above this the ride-end test runs every frame
};

// The class fields of the watcher and the flyer, kept where the record has
// room for them.
static inline u8& watcher_rangeByte(Character* ch) { return ch->swimTurn; }
static inline u8& watcher_alert(Character* ch) { return ch->alertValue; }
static inline u8& watcher_alertCount(Character* ch) { return ch->classCounter; }
static inline s16& flyer_rememberedRadius(Character* ch) { return ch->swingAmount; }
static inline u16& flyer_smoothedHeading(Character* ch) { return ch->slideHeading; }
static inline float& flyer_lean(Character* ch) { return ch->rollDeg; }
static inline float& flyer_leanRate(Character* ch) { return ch->rollRate; }
static inline float& flyer_leanTarget(Character* ch) { return ch->bodyTiltDeg; }
static inline float& flyer_leanOffset(Character* ch) { return ch->slowTurnValue; }
static inline float& flyer_tiltRate(Character* ch) { return ch->pitchRate; }
static inline float& flyer_riderOffset(Character* ch) { return ch->auxValue; }
static inline u8& flyer_climbCount(Character* ch) { return ch->classCounter; }

void character_updateClass26(Character* ch);
void character_updateClass32(Character* ch);
// Impact hook 25: a white flash at the victim.
void impact_flashAndStreams(Character* attacker, Character* victim, u8* hitKind);
// The surface kind under the character; on map 20 surface 5 runs the
// footstep effect of its group first.
s32 footstep_surfaceHook(Character* ch, s32 argument);
// 1 for the kinds whose footsteps have a surface effect (below 5, and 83
// with *isKind83 set), else 0.
s32 footstep_hasSurfaceEffect(const Character* ch, s32* isKind83);
void charscript_onDigitCommand(Character* ch, s32 command);
