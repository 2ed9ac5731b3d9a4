// The follow camera's occlusion test.

#include "game/particles/pad_state.h"
#include "game/player/player_occlusion.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/depth_n64.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "gfx/gfx_task.h"
#include "port_ram.h"

GAME_BSS2 OcclusionLimit occlusionLimits[PLAYER_MAX][OCCLUSION_PROFILES];
GAME_BSS2 OcclusionScans occlusionScans[PLAYER_MAX];

namespace {

// Widths 35 and 45 pixels; the depth tolerance differs by profile.
const OcclusionLimit occlusion_defaultLimits[OCCLUSION_PROFILES] = {
    {35, 45, 400, 300}, {35, 45, 300, 300}, {35, 45, 250, 300}, {35, 45, 530, 300},
};

enum : u32 {
    OCCLUSION_MAP_NARROW_A = 27,  // maps whose scan widths are three quarters
    OCCLUSION_MAP_NARROW_B = 30,
    OCCLUSION_FLAG_SNAP = 0x8,
    OCCLUSION_FLAG_FROM_COMMAND = 0x200,
    OCCLUSION_FLAG_AT_CEILING = 0x10,  // keep the target's height under a ceiling
    OCCLUSION_FLAG_DOUBLE = 0x8000,    // double both tolerances
    OCCLUSION_STATE_HOLDS = 0xC0,      // stateFlags: held or moving kind 2
    // The copy's other modes: copy cycle; then the view's own modes back.
    OCCLUSION_MODE_COPY = dl_word(DL_OP_OTHER_MODE, 0x202CFF),
    OCCLUSION_MODE_VIEW_HI = dl_word(DL_OP_OTHER_MODE, 0x082C3F),
    OCCLUSION_MODE_VIEW_LO = 0x00552230,
    OCCLUSION_IMAGE_16 = 2u << 19,  // RGBA, 16 bits a texel
    OCCLUSION_STEP_COPY = 0x1000,   // 5.10: copy mode moves four texels a cycle
    OCCLUSION_STEP_ONE = 0x0400,
};

const float OCCLUSION_CEILING_MARGIN = 40.0f;
const float OCCLUSION_WIDTH_EASE = 0.05f;
const float OCCLUSION_MIN_TURN = 3.0f;
const float OCCLUSION_DECAY = 0.9f;
const float OCCLUSION_COLLISION_EASE = 0.005f;
const s16 OCCLUSION_PUSH_FRAMES = 30;
const float OCCLUSION_PUSH_DISTANCE = 150.0f;
const float OCCLUSION_PUSH_HEIGHT = 275.0f;

// The row buffer holds the depth image's big-endian words.
inline u16 occlusion_sample(const u16* row, s32 x) {
    u16 raw = row[x];
    return __builtin_bswap16(raw);
}

inline bool occlusion_covered(u8 state) { return state == OCCLUSION_HIDDEN_NEAR || state == OCCLUSION_HIDDEN_FAR; }

const OcclusionLimit& occlusion_limitOf(const Player* player) {
    s32 profile = player->profile[0];
    if (profile < 0 || profile >= OCCLUSION_PROFILES) profile = OCCLUSION_PROFILES - 1;
    return occlusionLimits[player->playerNumber & 3][profile];
}

// One side's walk: from the target's column outward over a quarter of the
// eased width, the first column nearer than the target by more than a
// tolerance marks the side covered.
void occlusion_walk(OcclusionSide* rec, const u16* row, s32 x, s32 step, s32 width, s32 left, s32 right,
                    s32 depth, s32 tolerance, s32 farTolerance) {
    s32 walk = width / 4;
    for (s32 k = 0; k <= walk; k++) {
        s32 c = x + step * k;
        if (c < left || c >= right) break;
        s32 difference = depth - (s32)(depth_decodeN64(occlusion_sample(row, c)) >> 3);
        u8 state = difference > tolerance      ? OCCLUSION_HIDDEN_NEAR
                   : difference > farTolerance ? OCCLUSION_HIDDEN_FAR
                                               : OCCLUSION_CLEAR;
        if (state == OCCLUSION_CLEAR) continue;
        rec->previousState = rec->state;
        rec->state = state;
        rec->column = (s16)k;
        rec->difference = difference;
        return;
    }
    rec->state = OCCLUSION_CLEAR;
    rec->difference = -4;
}

bool occlusion_characterStuck(const Player* player) {
    const Character* ch = player->character;
    const CharacterBrain* brain = (const CharacterBrain*)player->behaviour;
    return (ch != nullptr && ch->liquidState == 1) || (brain != nullptr && brain->deathState != 0);
}

// The turn from the two sides: toward the free side until the covering column
// leaves the scanned part; both covered for long brings the push-in.
float player_combineScans(Player* player, float widthLeft, float widthRight) {
    OcclusionScans* s = &occlusionScans[player->playerNumber & 3];
    OcclusionSide* l = &s->side[0];
    OcclusionSide* r = &s->side[1];
    bool hl = occlusion_covered(l->state), hr = occlusion_covered(r->state);
    // Turning away from a side by its width less the covering column's
    // distance takes that column out of the scanned part. Positive turns
    // away from the left.
    float awayFromLeft = widthLeft + 1.0f - (float)(l->column + 1);
    float awayFromRight = -(widthRight + 1.0f - (float)(r->column + 1));
    if (hl || hr) {
        if (hl && hr) {
            // Turn away from the solid cover: the side covered only within
            // the second tolerance is the thinner one; else the cover
            // nearer the target.
            bool h = l->state == OCCLUSION_HIDDEN_FAR, g = r->state == OCCLUSION_HIDDEN_FAR;
            if (h != g) s->direction = h ? OCCLUSION_BOTH_RIGHT : OCCLUSION_BOTH_LEFT;
            else s->direction = l->column <= r->column ? OCCLUSION_BOTH_LEFT : OCCLUSION_BOTH_RIGHT;
            s->amount = s->direction == OCCLUSION_BOTH_LEFT ? awayFromLeft : awayFromRight;
            if (!occlusion_characterStuck(player)) {
                s32 wait = player->occlusionWait - (s32)game_frameTicks;
                player->occlusionWait = (s16)(wait < 0 ? 0 : wait);
            }
            if (player->modeMask[0] != CAMERA_SWIM) player->pushInTimer = OCCLUSION_PUSH_FRAMES;
        } else {
            s->direction = hl ? OCCLUSION_LEFT_ONLY : OCCLUSION_RIGHT_ONLY;
            s->amount = hl ? awayFromLeft : awayFromRight;
            player->pushInTimer = 0;
            player->occlusionWait = OCCLUSION_WAIT_FRAMES;
        }
        player->collisionEase = OCCLUSION_COLLISION_EASE;
    } else {
        l->state = r->state = OCCLUSION_RESET;
        s->direction = OCCLUSION_NONE;
        s->amount *= OCCLUSION_DECAY;
        player->occlusionWait = OCCLUSION_WAIT_FRAMES;
    }

    // The push-in: the camera closes in over the Character while it runs and
    // takes its own distance and height back after.
    if (player->pushInTimer > 0) {
        player->pushInTimer = (s16)(player->pushInTimer - (s16)game_frameTicks);
        if (player->savedDistance < 0.0f) {
            player->savedDistance = player->distance;
            player->savedHeight = player->height;
            player->distance = OCCLUSION_PUSH_DISTANCE;
            player->height = OCCLUSION_PUSH_HEIGHT;
        }
    } else if (player->savedDistance >= 0.0f) {
        player->distance = player->savedDistance;
        player->height = player->savedHeight;
        player->savedDistance = player->savedHeight = -1.0f;
    }
    return s->amount;
}

void occlusion_fillFar(u16* row) {
    if (row == nullptr) return;
    for (s32 x = 0; x < video_screenWidth; x++) row[x] = __builtin_bswap16(OCCLUSION_COUNTDOWN_FILL);
}

bool occlusion_skipped(const Player* player) {
    u32 flags = player->cameraFlags[0];
    bool snapOwn = (flags & OCCLUSION_FLAG_SNAP) && !(flags & OCCLUSION_FLAG_FROM_COMMAND);
    return (player->modeMask[0] == CAMERA_FIXED_POINT && !snapOwn) || player->firstFrames != 0 ||
           (player->stateFlags & OCCLUSION_STATE_HOLDS) != 0;
}

}  // namespace

void player_initOcclusionLimits() {
    for (s32 n = 0; n < (s32)PLAYER_MAX; n++) {
        for (s32 p = 0; p < OCCLUSION_PROFILES; p++) {
            OcclusionLimit l = occlusion_defaultLimits[p];
            if (playerCountMinusOne > 0) {
                l.leftWidth = (s16)lroundf(l.leftWidth * 0.5f);
                l.rightWidth = (s16)lroundf(l.rightWidth * 0.5f);
            }
            if (game_currentMap == OCCLUSION_MAP_NARROW_A || game_currentMap == OCCLUSION_MAP_NARROW_B) {
                l.leftWidth = (s16)lroundf(l.leftWidth * 0.75f);
                l.rightWidth = (s16)lroundf(l.rightWidth * 0.75f);
            }
            occlusionLimits[n][p] = l;
        }
    }
    memset(occlusionScans, 0, sizeof occlusionScans);
}

float player_scanDepthRow(Player* player, const u16* row, s32 x, float depth, s32 left, s32 right) {
    const OcclusionLimit& limit = occlusion_limitOf(player);
    float* width = player->scanWidths;
    width[0] += ((float)limit.leftWidth - width[0]) * OCCLUSION_WIDTH_EASE;
    width[1] += ((float)limit.rightWidth - width[1]) * OCCLUSION_WIDTH_EASE;
    s32 scale = (player->cameraFlags[0] & OCCLUSION_FLAG_DOUBLE) ? 2 : 1;
    s32 tolerance = limit.tolerance * scale, farTolerance = limit.farTolerance * scale;
    OcclusionScans* s = &occlusionScans[player->playerNumber & 3];
    occlusion_walk(&s->side[0], row, x, -1, (s32)width[0], left, right, (s32)depth, tolerance, farTolerance);
    occlusion_walk(&s->side[1], row, x, 1, (s32)width[1], left, right, (s32)depth, tolerance, farTolerance);
    return player_combineScans(player, width[0], width[1]);
}

void player_updateOcclusion(Player* player) {
    u32 mask = player->modeMask[0];
    if (mask == 0 || mask == CAMERA_AIM || cutscene_running) return;
    if (occlusion_skipped(player)) {
        player->occlusionCountdown = 2;
        player->occlusionWait = OCCLUSION_WAIT_FRAMES;
        player->hidden = 1;
        return;
    }

    // The row was drawn by last frame's display list: wait for its copy.
    gfx_depth_row_sync((u32)(uintptr_t)player->rowBuffer);
    if (player->occlusionCountdown > 0) {
        occlusion_fillFar(player->rowBuffer);
        player->scanWidths[0] = player->scanWidths[1] = 0.0f;
        player->occlusionCountdown--;
        return;
    }

    Vec3f t = {player->target[0], player->target[1], player->target[2]};
    const Character* ch = player->character;
    if (ch != nullptr && !(player->cameraFlags[0] & OCCLUSION_FLAG_AT_CEILING) && ch->ceilingY > ch->floorY &&
        t.y > ch->ceilingY - OCCLUSION_CEILING_MARGIN)
        t.y = ch->ceilingY - OCCLUSION_CEILING_MARGIN;
    float x, y, depth;
    s32 v = player->playerNumber;
    view_projectPointDepth(v, &t, &x, &y, &depth);
    const View* view = view_get(v);
    if (!(x >= view->left && x < view->right && y >= view->top && y < view->bottom) || player->rowBuffer == nullptr) {
        player->hidden = 1;
        player->depthRowValid = 0;
        return;
    }
    player->depthRow = (u16)y;
    player->depthRowValid = 1;
    s32 left = (s32)view->left, right = (s32)view->right;
    if (left < 0) left = 0;
    if (right > video_screenWidth) right = video_screenWidth;
    float a = player_scanDepthRow(player, player->rowBuffer, (s32)x, depth, left, right);

    if (fabsf(a) <= OCCLUSION_MIN_TURN) {
        player->hidden = 1;
    } else {
        float turned[3];
        math_rotateAroundXZDegrees(player->eye, player->target, turned, a);
        bool fast = player->input != nullptr && (*player->input & (PAD_BUTTON_C_LEFT | PAD_BUTTON_C_RIGHT)) != 0;
        float stiffness = fast ? 7.2f : 6.0f, damping = fast ? 9.6f : 8.0f;
        for (s32 i = 0; i < 3; i++)
            math_springStep(&player->eye[i], &player->eyeSpeed[i], turned[i], stiffness, damping,
                            player->frameTime);
        player->hidden = 0;
    }
}

DisplayListCommand* player_buildDepthRowCopy(DisplayListCommand* gfx, Player* player) {
    s32 width = video_screenWidth;
    u32 line = (u32)(width * 2 + 7) / 8;  // the tile's line in 64-bit words
    const u16* source = video_depthBuffer + (u32)player->depthRow * (u32)width;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, OCCLUSION_MODE_COPY, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE) | OCCLUSION_IMAGE_16 | (u32)(width - 1), (u32)(uintptr_t)source);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE) | OCCLUSION_IMAGE_16 | line << 9, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), (u32)(width - 1) << 12);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), (u32)((width - 1) * 4) << 12);
    gfx = dl_emit(gfx, DL_SET_COLOUR_IMAGE_16 | (u32)(width - 1), (u32)(uintptr_t)player->rowBuffer);
    // One row in copy mode: the lower-right corner is inclusive.
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT) | (u32)((width - 1) * 4) << 12, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), OCCLUSION_STEP_COPY << 16 | OCCLUSION_STEP_ONE);
    gfx = view_setScissor(gfx, player->playerNumber, 0, 0);
    gfx = view_setColourImage(gfx);
    return dl_emit(gfx, OCCLUSION_MODE_VIEW_HI, OCCLUSION_MODE_VIEW_LO);
}
