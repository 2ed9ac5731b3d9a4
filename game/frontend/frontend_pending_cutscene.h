// The front-end, HUD and text services the cutscene player calls.
#pragma once

#include "port.h"

struct Character;
struct Player;
struct Prop;

// The view-zoom overlay: on, and the three floats that drive it.
struct ViewZoomOverlay {
    u8 on;
    float* source[3];
};

extern u8 frontend_allCutscenesViewable;
extern u8 game_language;
extern u8 game_subtitlesOn;
extern s32 fade_tintTime;
extern s32 fade_pulseTime;
extern float* viewzoom_maskSource;
extern ViewZoomOverlay viewzoom_overlay;
extern s32 hud_extraPanelTimer;
void hud_reset();
void fade_setTint(s32 r, s32 g, s32 b, s32 alpha, s32 duration, s32 view);
void fade_startPulse(s32 colourRow, s32 time, s32 phaseRate, s32 maxAlpha, s32 wave);
void frontend_restartPage();
void* bubble_create(s32 a, s32 b, s32 c, s32 d, void* style, s32 owner);
void bubble_kill(void* bubble);
void bubble_close(void* bubble, s32 atOnce);
void bubble_setStyleBits(void* bubble, s32 set, s32 clear);
void bubble_setColour(void* bubble, const u8* rgb);
