// Routines kept with the props that serve the effects and particular levels:
// the view test of a point, the per-frame level hooks and the scripted blast.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

struct ModelParticle;
struct ObjectHeader;

// 0 when the point lies inside the view of the matrix (column-major, the
// translation in the last column) between near and far and within the edge
// factors; 1 otherwise. On success *marginX and *marginY (when given) get
// 1 - x' fx / z' and 1 - y' fy / z'.
s32 prop_projectPoint(const float* viewMatrix, float* marginX, float* marginY, float x, float y, float z, float near,
                      float far, float fx, float fy);

// Level hook 8: crossfades the music when the player's view enters or leaves
// the high area, and lets particles drift down below it.
void levelhook_areaMusic(s32 player);
// Level hook 2: nothing.
void levelhook_none(s32 player);

extern u8 levelhook_inArea;   // the music of the area plays

// ---- Effects held back by cutscenes ----

enum : s32 {
    CUTSCENE_HIDE_FIRST = 11,   // the cutscenes that hide such effects
    CUTSCENE_HIDE_LAST = 13,
};

// Model-particle motion 24: the particle is hidden while one of those
// cutscenes runs and shown otherwise; it always lives on.
s32 fx_cutsceneFlagHook(ModelParticle* p);

// ---- The scripted blast ----

enum : s32 { LEVEL_FX_SLOTS = 4 };

// The effect objects two level set-ups start and the blast's stop ends
// (null: empty).
extern ObjectHeader* level_fxSlots[LEVEL_FX_SLOTS];

// The blast through the wall at the fixed points of its level: a view
// shake, smoke, a ring burst, a flash, debris and four thrown pieces.
void fx_scriptedBlast();
// Kills the objects of level_fxSlots and empties the slots.
void fx_killScriptedBlast();

struct Prop;
// Left out (their steps and data are not given): the two mirrored sprite
// emitters of the effect broadcast and the cutscenes, the behaviour stop of
// the message handlers, and the two prop routines that the prop load
// recognises by identity.
void prop_spawnMirroredPair(s32 duration);
void prop_stopBehaviour(s32 value);
void prop_startLinkedEffect(Prop* prop);
void prop_scrollTexture(Prop* prop);
// An empty hook of the scene pass: returns the position unchanged.
DisplayListCommand* level_emptyDrawHook(DisplayListCommand* gfx, s32 arg);
