// The pause screen. It comes up five frames after the pause began; its
// models are made on the first drawn frame and freed when the game goes on.
#include "game/frontend/pause_screen.h"

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/flow/tasklist.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/setup.h"
#include "game/frontend/sprite.h"
#include "game/levels/dynmodel.h"
#include "game/levels/player_stats.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Draws the paused game's overlay and builds, animates and frees the small 3-D models shown on it.
// While the game is paused, overlay_pauseScreen counts down a delay, raises the fade alpha in the
// match set-up block, then emits either the match table or the single-player banner, health,
// models and numbers. Models are made on demand with private copies of their display lists, so
// their render state can be changed without touching the originals. The projection and model alpha
// pass to the model drawer through globals, which must be set before it is called.
GAME_BSS2 ScreenModel* overlay_pauseModel;
GAME_BSS2 ScreenModel* overlay_pauseModel2;
GAME_BSS2 s8 overlay_pauseDelay;
GAME_BSS2 FixedMatrix overlay_pauseOrtho;
GAME_BSS2 s16 overlay_modelAlpha;
GAME_BSS2 u8 overlay_pauseHold;
GAME_DATA2 s16 cutscene_counterOverride = -1;

namespace {

// The system number sits above bit 12 of a message target with the task number below it, so task
// 130 is asked as 5 << 12 | 130 = 0x5082.
enum : s32 {
    SCREEN_MODEL_TAG = HEAP_TAG_LEVEL,
    SCREEN_MODEL_AGEING_TAG = 4,
    GAME_STATE_SYSTEM = 5,
    GAME_STATE_PROGRESS = 26,
    COUNTER_TASK_A = 130, COUNTER_TASK_B = 131,
    COUNTER_TASK_WORD = 25,
    ITEM_PROGRESS_BYTE = 25,
};

// MODEL_COMBINE is emitted ahead of a model's lists and takes the place of the combiners blanked
// in the copies.
enum : u32 {
    SCREEN_MODEL_OTHER_MODE_LOW = 0x005041C8,
    PAUSE_GEOMETRY = 0x00220404,
    MODEL_GEOMETRY = 0x00200404,
    MODEL_COMBINE = dl_word(DL_OP_COMBINE, 0x12FE25), MODEL_COMBINE_LOW = 0xFFFFFBFDu,
    OVERLAY_OTHER_MODE = dl_word(DL_OP_OTHER_MODE, 0x002C3F), OVERLAY_OTHER_MODE_LOW = 0x00504244u,
};

// The textures the pause screen keeps resident while it is up.
const s32 pause_residentTextures[] = {2003, 2004, 2044, 2045, 2033, 2034, 2095, 2096};
const s32 pause_matchTextures[] = {2062, 2063};

// The matrix is static because display lists store its address and read it after this call has
// returned.
const FixedMatrix* pause_identity() {
    static FixedMatrix identity;
    static bool made = false;
    if (!made) {
        mtx_identityFixed(&identity);
        made = true;
    }
    return &identity;
}

// The model-state list (texture on at half scale) and the model-end list.
const DisplayListCommand pause_modelState[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_TEXTURE, 2), 0x80008000u},
    {dl_word(DL_OP_ENDDL), 0},
};
const DisplayListCommand pause_modelEnd[] = {
    {dl_word(DL_OP_TEXTURE), 0},
    {dl_word(DL_OP_ENDDL), 0},
};

// Display-list words are 32 bits wide, so the object passed must lie in the low 4 GB; higher
// address bits are dropped.
inline u32 pause_address(const void* p) { return (u32)(uintptr_t)p; }

// White with the given alpha in the low byte: 224 gives 0xFFFFFFE0. The mask would turn 256 into
// 0, so callers must clamp a fade at 255.
DisplayListCommand* pause_envColour(DisplayListCommand* gfx, s32 alpha) {
    return dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFFFFFF00u | (u32)(alpha & 255));
}

// A copy of a display list up to and with its end command, for the screen:
// other modes take the pause screen's blend, combiners become no-ops.
u32* pause_copyList(const u32* list) {
    const DisplayListCommand* src = (const DisplayListCommand*)list;
    // Counting starts at one so that the end command is included. The list must contain an end
    // command, as nothing else stops the scan. Lists called from inside this one are not followed
    // and keep their own commands.
    s32 n = 1;
    while (src[n - 1].w0 >> 24 != DL_OP_ENDDL) n++;
    DisplayListCommand* copy =
        (DisplayListCommand*)port_heap_alloc((u32)n * sizeof(DisplayListCommand), SCREEN_MODEL_TAG, 2, HEAP_MODE_NULL);
    if (copy == nullptr) return nullptr;
    for (s32 i = 0; i < n; i++) {
        copy[i] = src[i];
        if (copy[i].w0 >> 24 == DL_OP_OTHER_MODE) {
            copy[i].w0 &= ~0x10000u;
            copy[i].w1 = SCREEN_MODEL_OTHER_MODE_LOW;
        } else if (copy[i].w0 >> 24 == DL_OP_COMBINE) {
            // With the list's own combiners blanked, the combine set by overlay_drawScreenModel
            // stays in force for the whole model.
            copy[i].w0 = 0;
            copy[i].w1 = 0;
        }
    }
    return (u32*)copy;
}

// The addresses are dropped here; the calls are made for their effect on the texture cache, and
// are repeated on each drawn frame.
void pause_fetchTextures() {
    for (s32 id : pause_residentTextures) texture_getAddress(id, nullptr, 0, 0);
    if (game_multiplayer)
        for (s32 id : pause_matchTextures) texture_getAddress(id, nullptr, 0, 0);
}

bool pause_itemFlag() {
    if (progress_block != nullptr && (progress_block[ITEM_PROGRESS_BYTE] & 4)) return true;
    // The set-up block's byte 60 is the high byte of its scroll value.
    u8 byte60;
    memcpy(&byte60, (const u8*)&frontend_matchSetup + 60, 1);
    // As a signed byte, a negative value means that bit 7 is set.
    return (s8)byte60 < 0;
}

}  // namespace

// Takes player 0's score, scales it by task progress, then applies the cutscene override. The
// order matters: a full score becomes 1000000 before it is scaled, so progress 2 gives 2000000 / 3
// = 666666.
s32 overlay_pauseCounter() {
    s32 c = player_getStat(0, STAT_GET_SCORE);
    if (c == PAUSE_COUNTER_FULL) c = 1000000;
    if (msg_ask(0, GAME_STATE_SYSTEM << 12 | COUNTER_TASK_A, GAME_STATE_PROGRESS) != 0 &&
        msg_ask(0, GAME_STATE_SYSTEM << 12 | COUNTER_TASK_B, GAME_STATE_PROGRESS) == 0) {
        const s32* data = (const s32*)task_getData(COUNTER_TASK_B);
        // Missing task data counts as progress 0 and hides the counter. Progress 1 or 2 shows that
        // many thirds, and other values leave the score whole.
        const s32 w = data != nullptr ? data[COUNTER_TASK_WORD] : 0;
        if (w == 0) c = 0;
        else if (w == 1 || w == 2) c = c * w / 3;
    }
    if (cutscene_running == 1 && cutscene_counterOverride != -1) {
        if (cutscene_counterOverride == 0) c = 0;
        else if (cutscene_counterOverride == PAUSE_COUNTER_FULL) c = 1000000;
        else c -= cutscene_counterOverride;
    }
    return c;
}

// Makes room to the left for longer numbers. For 250 the loop passes 10 and 100 and stops at 1000,
// giving -16 - 32 = -48.
s32 overlay_counterOffset(s32 c) {
    s32 d = -16;
    for (s32 value = 10; c > value; value *= 10) {
        d -= 16;
        if (value > 100000000) break;  // the next step would pass the 32-bit range
    }
    return d;
}

// Returns null if the block, the instance or a list copy cannot be had, after releasing what was
// already made. The caller owns the result and gives it back through overlay_freeScreenModel.
ScreenModel* overlay_createScreenModel(s32 slot, s32 animation, s32 reserved, float speed) {
    ScreenModel* m = (ScreenModel*)port_heap_alloc(sizeof(ScreenModel), SCREEN_MODEL_TAG, 2, HEAP_MODE_NULL);
    if (m == nullptr) return nullptr;
    memset(m, 0, sizeof *m);
    u32* lists = nullptr;
    s32 parts = 0;
    void* base = nullptr;
    u32 extra = 0;
    if (dynmodel_create(slot, &lists, &parts, &base, &extra, nullptr, nullptr, &m->instance) != 0) {
        heap_free(m);
        return nullptr;
    }
    m->segmentBase = base;
    m->extra = extra;
    mtx_identity(&m->matrices[0]);
    mtx_identity(&m->matrices[1]);
    // The instance keeps pointers into this block, one for each frame parity, so the block must
    // stay in place as long as the instance is in use.
    m->instance->rootMatrix[0] = &m->matrices[0].m[0][0];
    m->instance->rootMatrix[1] = &m->matrices[1].m[0][0];
    dynmodel_setAnimation(m->instance, animation, nullptr, 0, speed);
    // The record holds six lists; a model of more parts shows its first six.
    const u32* table = lists;
    const s32 count = parts < SCREEN_MODEL_LISTS ? parts : SCREEN_MODEL_LISTS;
    for (s32 p = 0; p < count && table != nullptr; p++) {
        if (table[p] == 0) continue;
        // Indexed by count and not by part, so empty parts leave no gaps: a table of A, 0, C gives
        // two lists. Count rises after a successful copy, which keeps a failed one out of the
        // clean-up loop.
        m->lists[m->count] = pause_copyList((const u32*)(uintptr_t)table[p]);
        if (m->lists[m->count] == nullptr) {
            overlay_freeScreenModel(m);
            return nullptr;
        }
        m->count++;
    }
    // The first draw takes this down to 0 and so picks a random wait. Starting from 0 would wrap
    // the byte to 255.
    m->blink = 1;
    return m;
}

// Accepts null. The blocks are retagged for ageing and not released on the spot; display lists
// already built hold the addresses of these lists and matrices.
void overlay_freeScreenModel(ScreenModel* model) {
    if (model == nullptr) return;
    dynmodel_free(model->instance);
    for (s32 i = 0; i < model->count; i++) heap_setTag(model->lists[i], SCREEN_MODEL_AGEING_TAG);
    heap_setTag(model, SCREEN_MODEL_AGEING_TAG);
}

// Expects overlay_pauseOrtho and overlay_modelAlpha to be set for this frame. It leaves its own
// projection, combiner and geometry mode behind, so 2-D drawing afterwards needs the set-up list
// again.
DisplayListCommand* overlay_drawScreenModel(DisplayListCommand* gfx, ScreenModel* model, float x, float y, float scale) {
    if (overlay_screenScaleX != 1.0f) {
        x *= overlay_screenScaleX;
        scale *= overlay_screenScaleX;
        y *= overlay_screenScaleY;
    }
    // Each parity has its own root and joint matrices, so this frame's pose does not overwrite the
    // one the previous frame's list points to.
    const u8 parity = game_frameParity & 1;
    FloatMatrix& root = model->matrices[parity];
    mtx_scaleAxesSetTranslation(&root, scale, scale, scale, x, y, -100.0f);
    dynmodel_animate(model->instance);
    // The blinking model: a blink every 15..142 frames, shut for six.
    s32 texture = 0;
    if (model == overlay_pauseModel) {
        // With a reload of 15, the eyes are open while the count runs from 14 to 7, shut from 6 to
        // 1, and open again at 0, where a new wait is drawn.
        if (--model->blink == 0) {
            model->blink = (u8)(15 + (port_traced_random_next() & 127));
            texture = PAUSE_BLINK_OPEN;
        } else {
            texture = model->blink > 6 ? PAUSE_BLINK_OPEN : PAUSE_BLINK_SHUT;
        }
    }
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, pause_address(pause_identity()));
    gfx = dl_emit(gfx, DL_MTX_LOAD_PROJECTION, pause_address(&overlay_pauseOrtho));
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), pause_address(pause_modelState));
    gfx = dl_emit(gfx, MODEL_COMBINE, MODEL_COMBINE_LOW);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE), 0);
    gfx = dl_emit(gfx, DL_GEOMETRY_SET, MODEL_GEOMETRY);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), 0xFFFFFFFFu);
    gfx = pause_envColour(gfx, overlay_modelAlpha);
    gfx = dl_emit(gfx, dl_word(DL_OP_FOG_COLOUR), 0x000000FFu);  // fog colour
    // The segment number times 4 is the byte offset in the segment table. The copied lists reach
    // the joint matrices through segment 3, the model's data through 1 and the eye textures
    // through 6 and 7.
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | 3 * 4),
                  pause_address(model->instance->jointMatrices[parity]));
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | 1 * 4), pause_address(model->segmentBase));
    if (texture != 0) {
        const u32 address = texture_getAddress(texture, nullptr, 0, 0);
        if (address == TEXTURE_NONE) return gfx;  // without its eyes the model is left out
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | 6 * 4), address);
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | 7 * 4), address);
    }
    for (s32 i = 0; i < model->count; i++) gfx = dl_emit(gfx, dl_word(DL_OP_DL), pause_address(model->lists[i]));
    return dl_emit(gfx, dl_word(DL_OP_DL), pause_address(pause_modelEnd));
}

// Runs each frame, paused or not, since the unpaused calls are what free the models and reset the
// fade. The multiplayer branch returns before any model is made.
DisplayListCommand* overlay_pauseScreen(DisplayListCommand* gfx) {
    MatchSetup& s = frontend_matchSetup;
    const bool items = pause_itemFlag();
    if (game_multiplayer && !game_paused && !game_pauseRequest) {
        if (!(frontend_getSetupFlag() && menu_currentEntry()->kind != 1)) gfx = overlay_drawMatchStatus(gfx, 0, 255);
    }
    if (!game_paused || overlay_pauseHold) {
        // The first pointer stands for both models. Once a page change has cleared it, the blocks
        // have gone with the level's, so the second pointer is stale and must not be freed.
        if (overlay_pauseModel != nullptr) {
            overlay_freeScreenModel(overlay_pauseModel);
            overlay_freeScreenModel(overlay_pauseModel2);
            overlay_pauseModel2 = nullptr;
        }
        overlay_pauseModel = nullptr;
        s.overlayAlpha = 0;
        overlay_pauseDelay = 0;
        return gfx;
    }
    // The count goes from 0 to 5 over five empty frames, and drawing starts on the sixth.
    if (overlay_pauseDelay < PAUSE_DELAY_FRAMES) {
        overlay_pauseDelay++;
        return gfx;
    }
    // The fade climbs 32, 64 and so on to 224, then stops at 255 on the eighth drawn frame.
    s.overlayAlpha = (s16)(s.overlayAlpha + PAUSE_ALPHA_STEP > 255 ? 255 : s.overlayAlpha + PAUSE_ALPHA_STEP);
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), pause_address(overlay_setupList));
    gfx = pause_envColour(gfx, s.overlayAlpha);
    pause_fetchTextures();
    // This image record is shared with other overlay code, so each borrowed texture number is put
    // back straight after the draw.
    OverlayImage& banner = overlay_sharedImage;
    if (game_multiplayer) {
        banner.texture = PAUSE_BANNER_TEXTURE;
        gfx = overlay_drawImage(gfx, &banner, 148, 18, 1.0f, 3, 1, 0);
        banner.texture = OVERLAY_SHARED_TEXTURE;
        return overlay_drawMatchTable(gfx, 133, s.overlayAlpha, 1);
    }
    const s32 c = overlay_pauseCounter();
    const bool counter = c > 0;
    banner.texture = PAUSE_BANNER_TEXTURE;
    gfx = overlay_drawImage(gfx, &banner, 148, 60, 1.0f, 3, 1, 0);
    banner.texture = OVERLAY_SHARED_TEXTURE;
    if (overlay_pauseModel == nullptr) {
        overlay_pauseModel = overlay_createScreenModel(PAUSE_FIRST_MODEL, PAUSE_FIRST_ANIMATION, 0, 1.0f);
        // A page change dropped the first pointer only; the second goes with it.
        overlay_pauseModel2 = overlay_createScreenModel(PAUSE_SECOND_MODEL, PAUSE_SECOND_ANIMATION, 0, 1.0f);
    }
    gfx = dl_emit(gfx, DL_GEOMETRY_SET, PAUSE_GEOMETRY);
    // Full alpha here keeps the health display from inheriting the fade set above.
    gfx = pause_envColour(gfx, 255);
    gfx = hud_drawHealth(gfx, 1);
    const View* v0 = view_get(0);
    // The origin is the middle of the view: a width of 320 runs from -160 to 160. Models are
    // placed at depth -100, inside the 1 to 20000 range.
    mtx_orthoFixed(&overlay_pauseOrtho, -v0->width / 2, v0->width / 2, -v0->height / 2, v0->height / 2, 1.0f,
                   20000.0f, 1.0f);
    overlay_modelAlpha = s.overlayAlpha;
    const s32 d = overlay_counterOffset(c);
    if (counter && overlay_pauseModel != nullptr)
        gfx = overlay_drawScreenModel(gfx, overlay_pauseModel, (float)(d - 10), -83.0f, 0.27f);
    if (items && overlay_pauseModel2 != nullptr) gfx = overlay_drawScreenModel(gfx, overlay_pauseModel2, 70, 80, 0.3f);
    // Restores the 2-D state that the model drawing changed, before the digits and the counter
    // picture.
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), pause_address(overlay_setupList));
    gfx = dl_emit(gfx, OVERLAY_OTHER_MODE, OVERLAY_OTHER_MODE_LOW);
    if (items) {
        gfx = pause_envColour(gfx, s.overlayAlpha);
        const s32 h = player_getStat(0, STAT_GET_LIVES);
        // Shows one less than the stat, held to 99: 0 and 1 both show 0, 5 shows 4, and 101 shows
        // 99.
        gfx = overlay_drawDigitNumber(gfx, 236, 30, h == 0 ? 0 : h - 1 > 99 ? 99 : h - 1);
    }
    if (counter) {
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = pause_envColour(gfx, s.overlayAlpha);
        banner.texture = PAUSE_COUNTER_TEXTURE;
        // The model, picture and digits all shift by the same offset, so they stay together as the
        // number grows. For 250, d is -48, which puts the picture at x 117 and the digits at 125.
        gfx = overlay_drawImage(gfx, &banner, d + 165, 170, 1.0f, 1, 1, 0);
        banner.texture = OVERLAY_SHARED_TEXTURE;
        gfx = overlay_drawDigitNumber(gfx, d + 173, 155, c);
    }
    return gfx;
}
