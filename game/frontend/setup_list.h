// The settings list through which the menus edit the set-up values: the rows
// are the values named by a mask, laid out as a list or as a wheel, each with
// its label and its value's display; the cursor row is edited with the stick,
// a changed value cross-fades, and arrows slide to the cursor row.
#pragma once

#include "port.h"

enum : s32 {
    SETUP_LAYOUT_LIST = 0,
    SETUP_LAYOUT_WHEEL = 1,
    SETUP_SOUND_MOVE = 1279,
    SETUP_SOUND_VOLUME = 18000,
    SETUP_FADE_STEP = 92,       // the cross-fade counter's growth per call
    SETUP_ARROW_ICON = 26,
};

// The list's state: the cursor (a set-up value number), the cross-fade
// counter (negative while the previous value fades out) with that value, and
// the wheel's turn position and speed.
extern s8 frontend_setupCursor;
extern s16 frontend_setupFade;
extern s8 frontend_setupFadeValue;
extern float frontend_wheelPosition;
extern float frontend_wheelSpeed;

// The list over the set-up values whose bits are set in `mask`, in `layout`;
// with `guard` up and down wait for the arrows' slide and the arrows are
// drawn; `alpha` 0..255; with `fading` a changed value cross-fades.
void frontend_drawSetupList(u32 mask, s32 layout, s32 guard, s32 alpha, s32 fading);
// The list's state as the menus' reset leaves it.
void frontend_resetSetupList();
// The place of the row `i` rows after the cursor row (0 the cursor row) of a
// wheel of n rows, with the wheel turned `position` (0..1) towards the next
// place.
void frontend_wheelPlace(s32 n, s32 i, float position, s32* x, s32* y);
