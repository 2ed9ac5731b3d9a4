// The effect object that hangs on a distance-faded prop.
#pragma once

#include "game/Effects/ColourSlot/colourslot.h"
#include "port.h"

struct ObjectHeader;
struct Prop;

// The blob shadow attached to a prop (object_createKind75) is in
// game/objects/blobshadow.h.
#include "game/objects/blobshadow.h"

// A light burst at a prop (a lamp's start effect).
void lightpreset_start(Prop* prop, s32 owner, s32 list);
// Starts light effect number `effect` with that intensity.
void lightfx_start(s32 effect, s32 intensity);
// Falling debris (prop kind 60).
#include "game/Effects/Bubbles/bubbles.h"
// The spinning debris of prop kind 24 (prop_spinAndSwap) is in
// game/Effects/PropSpin/prop_spin.h.
#include "game/Effects/PropSpin/prop_spin.h"
// The delayed effect of a prop (fx_taskForPropState) is in
// game/Effects/LevelTasks/leveltasks.h.
#include "game/Effects/LevelTasks/leveltasks.h"
