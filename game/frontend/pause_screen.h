// The overlay of page 0 while the game is played: the pause screen (a
// banner, the health display's still picture, two small animated models,
// the lives and the collected-item counter) and, while a multiplayer match
// runs unpaused, the match status; the screen models it draws.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct DynModelInstance;

enum : s32 {
    SCREEN_MODEL_LISTS = 6,
    PAUSE_DELAY_FRAMES = 5,       // the models appear after these paused frames
    PAUSE_ALPHA_STEP = 32,
    PAUSE_FIRST_MODEL = 164, PAUSE_FIRST_ANIMATION = 23,
    PAUSE_SECOND_MODEL = 162, PAUSE_SECOND_ANIMATION = 8,
    PAUSE_BANNER_TEXTURE = 2193,
    PAUSE_COUNTER_TEXTURE = 2038,
    PAUSE_BLINK_OPEN = 1288, PAUSE_BLINK_SHUT = 1287,
    PAUSE_COUNTER_FULL = 32000,   // a score word of this means 1000000
};

// A small animated model drawn on the pause screen (a heap block, tag 1).
struct ScreenModel {
    u32* lists[SCREEN_MODEL_LISTS];  // 0: the copied display lists, one per part
    u8 count;                        // 24
    u8 blink;                        // 25: frames to the next blink (first model only)
    u8 pad[2];
    void* segmentBase;               // 28: the model's segment-1 base
    u32 extra;                       // 32
    DynModelInstance* instance;      // 36
    FloatMatrix matrices[2];         // 40: the root matrix of each frame parity
};
static_assert(offsetof(ScreenModel, count) == 24);
static_assert(offsetof(ScreenModel, instance) == 36);
static_assert(offsetof(ScreenModel, matrices) == 40);
static_assert(sizeof(ScreenModel) == 168);

// The two pause-screen models; the page change clears the first pointer
// (the model's blocks go with the level's).
extern ScreenModel* overlay_pauseModel;
extern ScreenModel* overlay_pauseModel2;
extern s8 overlay_pauseDelay;
extern FixedMatrix overlay_pauseOrtho;
extern s16 overlay_modelAlpha;
// Set by the game data: the pause screen stays down.
extern u8 overlay_pauseHold;
// The cutscene's counter override: -1 none, 0 hide, 32000 full, else subtracted.
extern s16 cutscene_counterOverride;

DisplayListCommand* overlay_pauseScreen(DisplayListCommand* gfx);
// The counter the single-player pause screen shows (0 or less: none).
s32 overlay_pauseCounter();
// The x offset D of the counter's digits: -16 less 16 per decimal place above one.
s32 overlay_counterOffset(s32 c);
ScreenModel* overlay_createScreenModel(s32 slot, s32 animation, s32 reserved, float speed);
DisplayListCommand* overlay_drawScreenModel(DisplayListCommand* gfx, ScreenModel* model, float x, float y, float scale);
void overlay_freeScreenModel(ScreenModel* model);
