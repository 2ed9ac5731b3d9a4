// Per-player screen effects: removal by broadcast, the bar flash message and
// the lens. The lens copies a 24 x 24 block about the view's centre out of
// each finished picture and writes it back magnified inside a disc of radius
// 12: about three times at the centre, unmagnified at the rim. Pixels are
// copied as they are, whatever their format.
#include "game/Effects/ScreenFx/screenfx.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "port_ram.h"

GAME_BSS2 u8 screenfxHudFlag;

enum : s32 {
    SCREENFX_SPLAT_KIND_A = 87,
    SCREENFX_SPLAT_KIND_B = 93,
    SCREENFX_VIEW_TINT_KIND = 90,
};

// The data word of the removal and the bar flash.
struct ScreenFxPlayerWord {
    Player* player;
};

void screenfx_removeForOwner(Player* player) {
    ScreenFxPlayerWord data = {player};
    colourfb_sendMessage(&data, SCREENFX_MSG_REMOVE);
    static const u8 splats[2] = {SCREENFX_SPLAT_KIND_A, SCREENFX_SPLAT_KIND_B};
    object_sendToKinds(splats, 2, &data, SCREENFX_MSG_REMOVE);
    object_sendToKind(SCREENFX_VIEW_TINT_KIND, &data, SCREENFX_MSG_REMOVE);
    task_broadcast(&data, SCREENFX_MSG_REMOVE);
    screenfxHudFlag = 0;
}

void screenfx_sendMessage70(Player* player) {
    ScreenFxPlayerWord data = {player};
    static const u8 splats[2] = {SCREENFX_SPLAT_KIND_A, SCREENFX_SPLAT_KIND_B};
    object_sendToKinds(splats, 2, &data, SCREENFX_MSG_BAR_FLASH);
}

// Message 0 names a record that goes away; only a Character record has a
// player pointer, so other records never match.
bool screenfx_messageEnds(const Player* player, const void* data, s32 code) {
    const void* word = *(void* const*)data;
    if (code == SCREENFX_MSG_REMOVE) return word == player;
    if (code != OBJECT_MSG_RECORD_GONE) return false;
    const Character* ch = (const Character*)word;
    if (ch < &characters[0] || ch >= &characters[CHARACTER_SLOTS]) return false;
    return ch->player == (const u8*)player;
}

float math_circleHeight(float x, float r, float scale) {
    float d = r * r - x * x;
    return d > 0.0f ? sqrtf(d) * scale : 0.0f;
}

// ---- The lens ----

ColourFrameBufferEffect* screenfx_createLens(Player* player) {
    ColourFbParams p = {};
    p.flags = COLOURFB_NOT_IN_CUTSCENE | COLOURFB_SKIP_ONCE | COLOURFB_NOT_ZOOMED;
    p.behaviour = COLOURFB_NONE;
    p.apply = COLOURFB_APPLY_LENS;
    p.timer = SCREENFX_LENS_TIMER;
    p.messageClass = COLOURFB_MESSAGES_LENS;
    ColourFrameBufferEffect* e = colourfb_create(&p, SCREENFX_LENS_EXTRA, OBJECT_NO_OWNER, 1);
    if (e == nullptr) return nullptr;
    ScreenFxLens* lens = (ScreenFxLens*)e->extra;
    const View* v = view_get(player->playerNumber);
    lens->player = player;
    lens->view = (View*)v;
    lens->block = lens->pixels;
    lens->column = (s32)(v->centreX - SCREENFX_LENS_RADIUS);
    lens->rowOffset = (s32)(v->centreY - SCREENFX_LENS_RADIUS) * video_screenWidth;
    return e;
}

void screenfx_lensMessage(ColourFrameBufferEffect* effect, void* data, s32 code) {
    const ScreenFxLens* lens = (const ScreenFxLens*)effect->extra;
    if (screenfx_messageEnds(lens->player, data, code)) object_kill(&effect->header);
}

// The frame buffer is video_screenWidth x VIDEO_HEIGHT; a view whose disc
// or block reaches past an edge reads and writes only the pixels inside.
static inline bool lens_inside(s32 row, s32 col) {
    return row >= 0 && row < VIDEO_HEIGHT && col >= 0 && col < video_screenWidth;
}

static inline void lens_put(u16* fb, s32 row, s32 col, const u16* block, s32 sRow, s32 sCol) {
    if (!lens_inside(row, col)) return;
    if (sRow < 0 || sRow >= SCREENFX_LENS_BLOCK || sCol < 0 || sCol >= SCREENFX_LENS_BLOCK) return;
    fb[(size_t)row * video_screenWidth + col] = block[sRow * SCREENFX_LENS_BLOCK + sCol];
}

void screenfx_lensApply(ColourFrameBufferEffect* effect, u16* fb) {
    if (game_paused || game_pauseRequest || game_pauseHold) return;
    ScreenFxLens* lens = (ScreenFxLens*)effect->extra;
    const s32 width = video_screenWidth;
    const s32 top = width > 0 ? lens->rowOffset / width : 0;
    for (s32 r = 0; r < SCREENFX_LENS_BLOCK; r++)
        for (s32 c = 0; c < SCREENFX_LENS_BLOCK; c++)
            if (lens_inside(top + r, lens->column + c))
                lens->block[r * SCREENFX_LENS_BLOCK + c] = fb[(size_t)(top + r) * width + lens->column + c];
    const float cx = lens->view->centreX, cy = lens->view->centreY;
    const float step = 1.0f / 12.0f;
    float u = -1.0f;
    for (s32 i = 0; i < 13; i++, u += 0.0833333f) {
        float h = math_circleHeight(fabsf(u), 1.0f, 1.0f);
        if (h == 0.0f) continue;
        s32 rowA = (s32)(cy + 12.0f * u), rowB = (s32)(cy - 12.0f * u);
        for (float v = -h; v < 0.0f; v += step) {
            float w = math_circleHeight(fabsf(v), h, 1.0f / h);
            float f = 1.0f - 0.6693122f * h * w;
            s32 colA = (s32)(cx + 12.0f * v), colB = (s32)(cx - 12.0f * v);
            s32 sA = (s32)(12.0f + 12.0f * f * u), sB = (s32)(12.0f - 12.0f * f * u);
            s32 cA = (s32)(12.0f + 12.0f * f * v), cB = (s32)(12.0f - 12.0f * f * v);
            lens_put(fb, rowA, colA, lens->block, sA, cA);
            lens_put(fb, rowA, colB, lens->block, sA, cB);
            lens_put(fb, rowB, colB, lens->block, sB, cB);
            lens_put(fb, rowB, colA, lens->block, sB, cA);
        }
    }
}

void screenfx_playerDeathEffect(s32, s32) { port_left_out("screenfx_playerDeathEffect"); }
