// How solid and how big a character is: its master alpha and fades, its
// per-view alphas, the per-frame visibility decision, and the sizes that
// collision, hits and drawing derive from the kind's base sizes and the scale.
#pragma once

#include "port.h"

struct Character;

// The modes of character_setFade.
enum : s32 {
    CHARACTER_FADE_NONE = 0,
    CHARACTER_FADE_SET = 1,        // alpha and target = the value at once
    CHARACTER_FADE_TO = 2,         // fade to the value at the given speed per frame
    CHARACTER_FADE_IN = 4,         // from 0 to 255 at 32 per frame
    CHARACTER_FADE_OUT_RESPAWN = 5,  // to 0 at 32 per frame, then freed for a respawn
    CHARACTER_FADE_OUT_KILLED = 6,   // to 0 at 8 per frame, then freed as killed
    CHARACTER_FADE_MASTER_MODES = 8, // modes below act on the master alpha
    CHARACTER_FADE_HIDE_IN_VIEW = 8,
    CHARACTER_FADE_SHOW_IN_VIEW = 9,
    CHARACTER_FADE_VIEW_IMMEDIATE = 10,
};

enum : s32 {
    CHARACTER_FADE_VIEWS = 4,
    CHARACTER_FADE_VIEW_STEP = 50,      // per-view alpha change per frame
    CHARACTER_FADE_QUICK_STEP = 32,     // fade in and fade out for a respawn
    CHARACTER_FADE_SLOW_STEP = 8,       // fade out of a killed character
    CHARACTER_HEALTH_MAX = 6,
};

// The base sizes of the kind data (CharacterKindData::baseSizes), by index.
enum : s32 {
    KIND_SIZE_BODY_RADIUS = 0,
    KIND_SIZE_BODY_HEIGHT = 1,
    KIND_SIZE_BODY_CENTRE = 2,
    KIND_SIZE_RADIUS = 3,
    KIND_SIZE_HEIGHT = 4,
    KIND_SIZE_CENTRE = 5,
};

void character_setFade(Character* ch, s32 mode, s32 value, s32 speed, s32 view);
void character_updateFade(Character* ch);
// alpha x the view's alpha / 256; exactly 255 when both are 255.
s32 character_getChannelAlpha(const Character* ch, s32 view);
s32 character_isVisible(Character* ch);
void character_updateVisibility();
void character_updateRenderFlags(Character* ch);
void character_setScale(Character* ch, float scaleX, float scaleY);
void character_setCollisionRadius(Character* ch, float r);
void character_setCollisionHeight(Character* ch, float h);
void character_updateCollisionRatios(Character* ch);
void character_updateHitRatios(Character* ch);
// 1 when health was raised (never above 6), 0 when it was already full.
s32 character_addHealth(Character* ch, s32 n);
// The players that ch touched in this pass's push-apart, unless fading for
// their death, take ch's touch impact.
void character_touchPlayers(Character* ch);
