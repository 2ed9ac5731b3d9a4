// Character services that the pose trails call: the joint count of a kind
// and one character drawn with the pose override that the caller sets first.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

// The pose override read by character_drawOne's mode 4: joint matrices and an
// alpha factor (the character's alpha x factor / 256).
extern void* character_poseJoints;
extern u8 character_poseAlpha;

s32 character_getBoneCount(s32 kind);
DisplayListCommand* character_drawOne(DisplayListCommand* gfx, s32 index, s32 v, s32 mode, s32 flag);
