// The scene shake: three bursts at the level's scene points, three distant
// rumbling sounds, a view shake in every view and a rumble on every
// controller; the view shake's fade by the distance from the first scene
// point, and the level hook that counts the level objects' view timers.
#pragma once

#include "port.h"

struct ViewShake;

enum : s32 {
    SCENE_POINTS = 3,
};

// One scene point: x, y, z, a radius and a height.
struct ScenePoint {
    s16 x, y, z, radius, height;
};
static_assert(sizeof(ScenePoint) == 10);

// The scene points of the level, set by the level set-up of the levels that
// use the scene shake; null entries (and all of them on other levels) have
// no burst.
extern ScenePoint* fx_scenePoints[SCENE_POINTS];

void fx_startSceneShake();
void fx_sceneBurst(s32 n);
// 1 without scene points, else the fade by the player's distance from the
// first scene point.
float fx_sceneShakeStrength(ViewShake* shake);
// Level effect hook 16.
void fx_tickViewTimers(s32 arg);
