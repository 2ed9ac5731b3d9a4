// Head turning: the joint hooks run by the skeleton builder right after the
// neck or head joint of a character is built. They turn that joint toward
// the look target with springy turning, within the kind's limits, hold the
// turn for a while after the target is lost and fade back to the animated
// pose.
#include "game/characters/character_head.h"

#include <cmath>
#include <cstring>

#include "game/characters/character_classes.h"
#include "game/characters/character_kinds.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Turns joints toward a look target in two steps: a hook puts a point in character_lookTarget,
// then character_turnNeck measures it in the axes of a frame joint and rewrites the turned joint's
// rotation. Angles, speeds and timers persist in the character's LookState, one slot per look-hook
// call of a posing. look_hookCounter picks that slot, so character_buildJointHooks has to zero it
// before a posing and the hooks have to count their calls even when they turn nothing. Later calls
// of a posing may reuse the target found by the first, so the order of the joints matters.
GAME_BSS2 float character_lookTarget[3];
// Written only when a turn has a target and no cutscene angles; otherwise it keeps the value of an
// earlier turn.
GAME_BSS2 float character_eyeLinePoint[3];
// Cleared by a turn that gets past its entry checks and set again only if cutscene angles were
// used, so it speaks for the latest turn alone.
GAME_BSS2 u8 character_cutsceneAnglesFlag;
GAME_BSS2 float character_cutsceneAngles[2];
GAME_BSS2 s16 character_globalLookPoint[3];
GAME_BSS2 u8 look_hookCounter;
// Indexed by joint number. 256 entries cover every value a u8 joint in a hook set can take, so the
// fill needs no check against the table size.
GAME_BSS2 static u8 look_hookCodes[256];

// The margins widen the range in which a target still counts: between limit and limit plus margin
// the angle is held at the limit, beyond that it is given up. Row 0 is not read by
// character_clampLookByKind, which hands it to character_clampLook; the fixed numbers there match
// it (70 + 30 = 100, 47 + 43 = 90). The 400 degree limits of row 3 never bind on angles within
// half a turn.
const float look_limits[LOOK_LIMIT_ROWS][6] = {
    {70, -70, 47, -47, 30, 43},       {68, -80, 47, -47, 30, 43},   {70, -70, 30, -10, 20, 60},
    {400, -400, 400, -400, 0, 0},     {120, -120, 90, -40, 50, 30}, {70, -70, 150, -40, 50, 30},
    {90, -90, 80, -80, 30, 30},       {60, -60, 90, -40, 80, 30},   {70, -70, 40, -40, 20, 30},
    {70, -70, 90, -90, 0, 0},         {90, -90, 90, -90, 0, 0},     {180, -180, 90, -90, 0, 0},
    {35, -35, 90, -90, 45, 45},
};

// The gain is the share of the remaining angle covered per call, the step is how much the speed
// may change per call. Row 8 (gain 1, step 360) reaches the wanted angle at once. Row 10 is all
// zero, so its angles stay put in ordinary turning.
const float look_rates[LOOK_RATE_ROWS][4] = {
    {0.1f, 0.1f, 0.6f, 0.6f},   {0.4f, 0.4f, 1.5f, 1.5f},     {0.35f, 0.35f, 0.5f, 0.5f},
    {0.35f, 0.35f, 0.5f, 0.5f}, {0.8f, 0.8f, 0.3f, 0.3f},     {0.7f, 0.7f, 2.0f, 2.0f},
    {0.008f, 0.008f, 0.6f, 0.6f}, {0.08f, 0.08f, 0.6f, 0.6f}, {1.0f, 1.0f, 360.0f, 360.0f},
    {0.08f, 0.08f, 0.6f, 0.6f}, {0, 0, 0, 0},
};

namespace {

// 256 / 360. A yaw of 70 degrees gives 49.8, which truncates to 49.
constexpr float DEG_TO_BYTE_ANGLE = 0.7111111f;  // degrees to 1/256 turns
constexpr float NO_SEARCH_BEST = 1.6e9f;

enum : u16 { HOLD_LOOK_AHEAD = 0x100 };
enum : u8 { RENDER_NO_HEAD_TURN = 4, CLASS_PLAYER = 1, KIND_ANY = 255 };
enum : u32 { PLAYER_STATE_AIMING = 0x100 };

// The joint-hook sets a kind's data can name (byte 41): (joint slot, hook
// code) pairs ended by slot 255. Set 1 is the humanoid neck and head: the
// head-turn hook after joint 7 (the neck) and after joint 12 (the head).
const u8 look_hookSet1[] = {7, 1, 12, 1, 255};
// Indexed by the kind's headLook value. Entry 0 is null because 0 means no hooks.
const u8* const look_hookSets[] = {nullptr, look_hookSet1};
constexpr s32 LOOK_HOOK_SETS = (s32)(sizeof look_hookSets / sizeof look_hookSets[0]);

// The kinds of hook 1 whose first call only counts.
const u8 look_lateOnlyKinds[] = {59, 117, 128, 136, 144, 150, 152, 156, 157, 159, 160, 176, 177, 178, 180};

bool look_gameRuns() { return !game_paused; }
bool look_cutsceneTrack0() { return cutscene_running != 0; }
bool look_cutsceneAny() { return cutscene_running != 0 || cutscene_runningOf(1) != 0; }

FloatMatrix* look_joint(Character* ch, s32 j) { return (FloatMatrix*)ch->joints + j; }

bool look_inList(const u8* list, size_t n, s32 kind) {
    for (size_t i = 0; i < n; i++)
        if (list[i] == kind) return true;
    return false;
}

// A world direction expressed against the rows of a joint's matrix.
void look_toFrame(const FloatMatrix* f, const float d[3], float out[3]) {
    // Three dot products, with no normalising. The callers pass the result straight to
    // character_lookAngles, where only ratios count, so a uniform scale in the matrix does no
    // harm.
    for (s32 r = 0; r < 3; r++) out[r] = d[0] * f->m[r][0] + d[1] * f->m[r][1] + d[2] * f->m[r][2];
}

// Must agree with character_lookAngles: the axis returned for a mode is the direction that has yaw
// 0 and pitch 0 there.
void look_axis(s32 mode, float a[3]) {
    a[0] = a[1] = a[2] = 0.0f;
    switch (mode) {
    case LOOK_AXIS_X: a[0] = 1.0f; break;
    case LOOK_AXIS_NEG_X: a[0] = -1.0f; break;
    case LOOK_AXIS_NEG_Y: a[1] = -1.0f; break;
    default: a[2] = 1.0f; break;
    }
}

// Puts the slot back to "not started", so the next turn begins from the animated angles and blends
// in over ten calls. The hold and blocked fields are left as they are; callers that need them
// changed do it themselves.
void look_resetSlot(LookState* ls, s32 k) {
    ls->yawSpeed[k] = ls->pitchSpeed[k] = 0.0f;
    ls->fade[k] = LOOK_FADE_FULL;
    ls->yaw[k] = ls->pitch[k] = LOOK_NONE;
    ls->yawOffset[k] = ls->pitchOffset[k] = 0;
}

bool look_playerAiming(const Character* ch) {
    if (ch->classId != CLASS_PLAYER || ch->player == nullptr) return false;
    // An exact comparison, not a bit test: the player does not count as aiming if any other bit is
    // set in the same word.
    return ((const Player*)ch->player)->modeMask[0] == PLAYER_STATE_AIMING;
}

// One angle's spring toward its wanted value: the speed takes the wanted
// change when it is within a step of the old speed's size, else moves by a
// step toward it.
float look_spring(float current, float wanted, float gain, float step, float* speed) {
    // With gain 0.1 and step 0.6, going from 0 to 50 from rest: the wanted change is 5, so the
    // speed becomes only 0.6, then 1.2 and so on. Once the shrinking change is within a step of
    // the speed it is taken directly, and the angle eases in without overshooting.
    float change = (wanted - current) * gain;
    if (fabsf(change) < fabsf(*speed) + step) *speed = change;
    else *speed += change > *speed ? step : -step;
    return current + *speed;
}

// Moves toward zero from either side and stops there, so it cannot swing past: 25 by 10 gives 15,
// 5, 0.
s16 look_decay(s16 v, s32 by) {
    if (v > 0) return (s16)(v > by ? v - by : 0);
    if (v < 0) return (s16)(-v > by ? v + by : 0);
    return 0;
}

// Row lengths of a matrix's upper three rows.
void look_rowLengths(const FloatMatrix* m, float len[3]) {
    for (s32 r = 0; r < 3; r++)
        len[r] = sqrtf(m->m[r][0] * m->m[r][0] + m->m[r][1] * m->m[r][1] + m->m[r][2] * m->m[r][2]);
}

// The rotation of `turned` blended toward that of `animated` by weight w,
// with the animated matrix's row lengths.
void look_blend(const FloatMatrix* animated, FloatMatrix* turned, float w) {
    // The lengths carry the joint's scale. Quaternions describe pure rotations, so the scale is
    // divided out first and multiplied back at the end.
    float len[3];
    look_rowLengths(animated, len);
    FloatMatrix a = *animated, b = *turned;
    for (s32 r = 0; r < 3; r++) {
        // A row squashed to zero length would divide by zero; a factor of 0 keeps it zero.
        float s = len[r] != 0.0f ? 1.0f / len[r] : 0.0f;
        for (s32 c = 0; c < 3; c++) {
            a.m[r][c] *= s;
            b.m[r][c] *= s;
        }
    }
    Quaternion qa, qb, q;
    quat_fromMatrix(&b, &qb);
    quat_fromMatrix(&a, &qa);
    // A quaternion and its negative are the same rotation. Matching the signs makes the
    // interpolation take the short way round.
    quat_alignSign(&qb, &qa);
    // Weight 0 keeps the turned rotation and 1 gives the animated one. Only the rotation part is
    // written back, so the position in `turned` is untouched.
    quat_slerp(&qb, &qa, &q, w);
    FloatMatrix out;
    quat_toMatrix(&q, &out);
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) turned->m[r][c] = out.m[r][c] * len[r];
}

}  // namespace

// ---- The look state and the hook sets ----

void character_allocLookState(Character* ch) {
    // A failed allocation is tolerated: lookState stays null, and the look hooks and
    // character_turnNeck then leave the joints animated.
    LookState* ls = (LookState*)port_heap_alloc(sizeof(LookState), HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    ch->lookState = ls;
    if (ls == nullptr) return;
    memset(ls, 0, sizeof *ls);
    // Zero is a valid angle, so clearing the memory is not enough to mark a slot as not started.
    for (s32 k = 0; k < LOOK_SLOTS; k++) ls->yaw[k] = ls->pitch[k] = LOOK_NONE;
}

const u8* character_buildJointHooks(s32 kind) {
    const CharacterKindData* data = character_kindDataOf(kind);
    // Returning null leaves the hook counter and the shared table as the previous posing left
    // them.
    if (data == nullptr || data->headLook == 0 || data->headLook >= LOOK_HOOK_SETS) return nullptr;
    const u8* set = look_hookSets[data->headLook];
    if (set == nullptr) return nullptr;
    memset(look_hookCodes, 0, sizeof look_hookCodes);
    s32 joints = kindJointCounts[kind];
    // Joints the kind does not have are skipped. With set 1 and a skeleton of 10 joints, joint 7
    // gets its hook and joint 12 gets none.
    for (const u8* p = set; p[0] != 255; p += 2)
        if (p[0] < joints) look_hookCodes[p[0]] = p[1];
    look_hookCounter = 0;
    // The table is shared: the next successful call overwrites it, so it is valid for one posing
    // at a time.
    return look_hookCodes;
}

void character_updateLookBlock(Character* ch) {
    LookState* ls = (LookState*)ch->lookState;
    if (ls == nullptr) return;
    // Refilling the hold keeps it from running out, and a fade of 0 means no blending. With
    // blocked already set, a turn that finds the head blocked resets at once instead of fading for
    // ten calls.
    if (level_introFlag != 0 || (ch->kind == 83 && ch->animId == 21)) {
        for (s32 k = 0; k < LOOK_SLOTS; k++) {
            ls->hold[k] = LOOK_HOLD_SEEN;
            ls->fade[k] = 0;
            ls->blocked[k] = RENDER_NO_HEAD_TURN;
        }
    }
    // The humanoid kinds share a look entry; the animations it lists (during
    // which the head keeps its animated pose) are game data this build does
    // not hold, so the list is empty. Other kinds have no entry.
    if (ch->kind > 4) return;
    // The dead keep their animated head. A player's head is also left alone when slow in liquid,
    // when aiming from the view, or when moving faster than 20.
    bool block = ch->health == 0;
    if (ch->classId == CLASS_PLAYER) {
        bool aims = ch->brain != nullptr && ch->brain->aimFromView != 0;
        block = block || (ch->liquidState != 0 && ch->speed < 5.0f) || aims || ch->speed > 20.0f;
    }
    // The bit is only ever set here, never cleared, so turning resumes only after the flag has
    // been cleared elsewhere.
    if (block) ch->renderFlags |= RENDER_NO_HEAD_TURN;
}

// ---- Angles and limits ----

void character_lookAngles(float* yaw, float* pitch, s32 mode, float x, float y, float z) {
    float a, b;
    // Yaw is measured around the forward axis of the mode and pitch against the plane of the other
    // yaw axis. In the default mode (1, 0, 1) gives yaw 45 and pitch 0.
    switch (mode) {
    case LOOK_AXIS_X:
        a = math_atan2(-z, x);
        b = math_atan2(y, sqrtf(x * x + z * z));
        break;
    case LOOK_AXIS_NEG_X:
        a = math_atan2(z, -x);
        b = math_atan2(y, sqrtf(x * x + z * z));
        break;
    case LOOK_AXIS_NEG_Y:
        a = math_atan2(z, -y);
        b = math_atan2(-x, sqrtf(y * y + z * z));
        break;
    default:
        a = math_atan2(x, z);
        b = math_atan2(y, sqrtf(x * x + z * z));
        break;
    }
    a *= MATH_RAD_TO_DEG;
    b *= MATH_RAD_TO_DEG;
    // Brings the angles to a signed form, 270 becoming -90, because the limit rows have separate
    // positive and negative bounds.
    if (a > 180.0f) a -= 360.0f;
    if (b > 180.0f) b -= 360.0f;
    *yaw = a;
    *pitch = b;
}

// No shared float clamp exists (math_clampInt holds whole numbers).
static float look_clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Handles a player who is not aiming differently from everyone else: a target too far round is
// given up for the animated pose, while other characters strain at the limit. The two "before"
// outputs receive the unclamped angles. The slot is not range-checked here.
void character_clampLook(float* yaw, float* pitch, float* yawBefore, float* pitchBefore, float animYaw,
                         float animPitch, s32 slot) {
    *yawBefore = *yaw;
    *pitchBefore = *pitch;
    const Character* ch = &characters[slot];
    if (ch->player != nullptr && ch->classId == CLASS_PLAYER && !look_playerAiming(ch)) {
        // A yaw of 85 is held at 70, but 101 drops both angles, so the head does not stay wrenched
        // sideways for something behind the player.
        if (*yaw < -100.0f || *yaw > 100.0f) {
            *yaw = animYaw;
            *pitch = animPitch;
            return;
        }
        *yaw = look_clamp(*yaw, -70.0f, 70.0f);
        if (*pitch < -90.0f || *pitch > 90.0f) *pitch = animPitch;
        else *pitch = look_clamp(*pitch, -47.0f, 47.0f);
        return;
    }
    *yaw = look_clamp(*yaw, -70.0f, 70.0f);
    *pitch = look_clamp(*pitch, -47.0f, 47.0f);
}

// Row 0 and rows outside the table fall back to the fixed limits of character_clampLook.
void character_clampLookByKind(s32 row, float* yaw, float* pitch, float* yawBefore, float* pitchBefore,
                               float animYaw, float animPitch, s32 slot) {
    if (row <= 0 || row >= LOOK_LIMIT_ROWS) {
        character_clampLook(yaw, pitch, yawBefore, pitchBefore, animYaw, animPitch, slot);
        return;
    }
    *yawBefore = *yaw;
    *pitchBefore = *pitch;
    const float* l = look_limits[row];
    // With row 2 a yaw of 80 becomes 70, while 95 is past 70 + 20 and gives up pitch as well. A
    // pitch past its own margin gives up only the pitch and keeps the clamped yaw.
    if (*yaw > l[0] + l[4] || *yaw < l[1] - l[4]) {
        *yaw = animYaw;
        *pitch = animPitch;
        return;
    }
    *yaw = look_clamp(*yaw, l[1], l[0]);
    if (*pitch > l[2] + l[5] || *pitch < l[3] - l[5]) *pitch = animPitch;
    else *pitch = look_clamp(*pitch, l[3], l[2]);
}

// ---- The neck turn ----

void character_turnNeck(s32 j, s32 f, const float* target, s32 slot, s32 limitRow, s32 rateRow, s32 k,
                        s32 axisFlags, s32 freeTurn, s32 relative, float bias, s32 mode) {
    // The slot must be valid, as it is used before any check. A look slot outside 0 to 2 returns
    // early, so a fourth look call in one posing leaves its joint animated.
    Character* ch = &characters[slot];
    LookState* ls = (LookState*)ch->lookState;
    if (ls == nullptr || ch->joints == nullptr || k < 0 || k >= LOOK_SLOTS) return;
    // Only the first look call of a posing drives the sight cone. Clearing it here means every
    // early return below leaves the cone straight ahead.
    if (look_hookCounter == 0) ch->sightConeOffset = 0;
    character_cutsceneAnglesFlag = 0;
    FloatMatrix* J = look_joint(ch, j);
    const FloatMatrix F = *look_joint(ch, f);
    // A copy, so whatever the cutscene call writes does not alter the shared target that later
    // hooks of this posing reuse.
    float tgt[3] = {target[0], target[1], target[2]};
    bool override = false;
    float ov[3] = {0.0f, 0.0f, 0.0f};  // yaw, pitch, roll
    if (look_cutsceneTrack0() && cutscene_actorTargets(&ov[0], &ov[1], &ov[2], tgt, slot, 0) != 0) override = true;
    // The x value alone carries the "no target" marker.
    bool hasTarget = tgt[0] != LOOK_NONE;
    // 2: nothing to look at: reset once the hold has run out.
    if (!hasTarget && !override && ls->hold[k] == 0) {
        look_resetSlot(ls, k);
        return;
    }
    // 3: head turning blocked: fade back, then reset.
    if (hasTarget && !override && (ch->renderFlags & RENDER_NO_HEAD_TURN)) {
        // A block that has just begun starts the fade at 10. Later calls let it count down, and
        // the slot is reset when it reaches 0.
        if (ls->blocked[k] == 0) {
            ls->fade[k] = LOOK_FADE_FULL;
        } else if (ls->fade[k] == 0) {
            look_resetSlot(ls, k);
            ls->blocked[k] = ch->renderFlags & RENDER_NO_HEAD_TURN;
            return;
        }
    }
    ls->blocked[k] = ch->renderFlags & RENDER_NO_HEAD_TURN;
    // 4: the hold.
    bool runs = look_gameRuns();
    // The hold does not run while the head is still blending in, nor while the game is paused.
    if (ls->fade[k] < 2 && runs && ls->hold[k] > 0) ls->hold[k]--;
    // The target came back while the head was returning to its pose. With 4 left of the hold the
    // animated weight was 0.6; a fade of 6 gives the same 0.6, so the blend reverses without a
    // jump.
    if (hasTarget && ls->hold[k] >= 1 && ls->hold[k] <= 9) {
        ls->fade[k] = (u8)(LOOK_FADE_FULL - ls->hold[k]);
        ls->hold[k] = 0;
    }
    // 5: the animated angles.
    float axis[3], world[3], local[3];
    look_axis(mode, axis);
    // The joint's forward axis in the world, then in the frame joint's axes, gives the angles the
    // animation alone would produce.
    for (s32 c = 0; c < 3; c++) world[c] = axis[0] * J->m[0][c] + axis[1] * J->m[1][c] + axis[2] * J->m[2][c];
    look_toFrame(&F, world, local);
    float animYaw, animPitch;
    character_lookAngles(&animYaw, &animPitch, mode, local[0], local[1], local[2]);
    if (override) {
        animYaw = ov[0];
        animPitch = ov[1];
    }
    // Starting from the animated angles keeps the first turned frame from snapping.
    if (ls->yaw[k] == LOOK_NONE) {
        ls->yaw[k] = animYaw;
        ls->pitch[k] = animPitch;
        ls->yawSpeed[k] = ls->pitchSpeed[k] = 0.0f;
    }
    // Uses the yaw kept from the previous turn, as this call's turn has not happened yet.
    if (look_hookCounter == 0) ch->sightConeOffset = (s8)math_truncToInt(ls->yaw[k] * DEG_TO_BYTE_ANGLE);
    // 6: the hold ran out, or the level's introduction runs.
    if ((!hasTarget && !override && ls->hold[k] == 0) || level_introFlag != 0) {
        float y = ls->yaw[k], p = ls->pitch[k], yb, pb;
        character_clampLookByKind(limitRow, &y, &p, &yb, &pb, animYaw, animPitch, slot);
        look_resetSlot(ls, k);
        return;
    }
    // 7: the wanted angles.
    float wantYaw = animYaw, wantPitch = animPitch;
    if (override) {
        wantYaw = ov[0];
        wantPitch = ov[1];
        character_cutsceneAngles[0] = ov[0];
        character_cutsceneAngles[1] = ov[1];
        character_cutsceneAnglesFlag = 1;
    } else if (hasTarget) {
        float d[3] = {tgt[0] - J->m[3][0], tgt[1] - J->m[3][1], tgt[2] - J->m[3][2]};
        look_toFrame(&F, d, local);
        character_lookAngles(&wantYaw, &wantPitch, mode, local[0], local[1], local[2]);
        // Brings the wanted yaw nearer to straight ahead by the bias. The hooks in this file all
        // pass 0.
        if (wantYaw > 0.0f) wantYaw -= bias;
        else if (wantYaw < 0.0f) wantYaw += bias;
        // An aiming player whose target is behind looks the opposite way, with the height raised
        // by 20, instead of straining toward it.
        if (look_playerAiming(ch) && (wantYaw < -100.0f || wantYaw > 100.0f)) {
            const float m[3] = {-d[0], 20.0f - d[1], -d[2]};
            look_toFrame(&F, m, local);
            character_lookAngles(&wantYaw, &wantPitch, mode, local[0], local[1], local[2]);
        }
        // A point on the line from the joint through the target, 100 times as far away: a target
        // 10 units off gives a point 1000 units off.
        for (s32 c = 0; c < 3; c++) character_eyeLinePoint[c] = J->m[3][c] + 100.0f * d[c];
    }
    // Without a target this still clamps the animated angles, which are then what the head returns
    // to. Free turning skips the limits and needs the wrap further down.
    if (!freeTurn) {
        float yb, pb;
        character_clampLookByKind(limitRow, &wantYaw, &wantPitch, &yb, &pb, animYaw, animPitch, slot);
    }
    // 8: turning.
    float y = ls->yaw[k], p = ls->pitch[k];
    float blend = -1.0f;  // weight of the animated pose, none when below 0
    // A rate row outside the table uses row 0.
    const float* rate = look_rates[rateRow >= 0 && rateRow < LOOK_RATE_ROWS ? rateRow : 0];
    float gy = rate[0], gp = rate[1], sy = rate[2], sp = rate[3];
    if (look_cutsceneTrack0()) {
        gy = gp = 1.0f;
        sy = sp = 5.0f;
    }
    if (freeTurn) {
        // Crosses the half-turn seam the short way. Held at 170 with -170 wanted, y becomes -190
        // and the joint turns 20 degrees instead of 340.
        if (y > 90.0f && wantYaw < -90.0f) y -= 360.0f;
        else if (y < -90.0f && wantYaw > 90.0f) y += 360.0f;
    }
    u8 hold = ls->hold[k], fade = ls->fade[k];
    // The last nine calls of a hold whose target stayed lost. The gain rises with t, so angle and
    // blend both close in on the animated pose and the reset that follows hardly shows. At hold 5
    // a gain of 0.1 becomes 0.55.
    if (fade == 0 && hold >= 1 && hold <= 9) {
        float t = (float)(LOOK_FADE_FULL - hold) / 10.0f;
        if (runs) {
            y += (wantYaw - y) * (gy + (1.0f - gy) * t);
            p += (wantPitch - p) * (gp + (1.0f - gp) * t);
        }
        blend = t;
    } else if (fade == 0) {
        if (runs) {
            y = look_spring(y, wantYaw, gy, sy, &ls->yawSpeed[k]);
            p = look_spring(p, wantPitch, gp, sp, &ls->pitchSpeed[k]);
        }
    } else {
        if (runs) {
            y += (wantYaw - y) * gy;
            p += (wantPitch - p) * gp;
        }
        // The fade counts down in both cases. Blocked, the animated weight grows from 0; otherwise
        // it shrinks from 1, so one timer serves for leaving the turn and for entering it.
        blend = ls->blocked[k] ? (float)(LOOK_FADE_FULL - fade) / 10.0f : (float)fade / 10.0f;
    }
    // 9, 10: the joint's new rotation.
    float Y = (axisFlags & LOOK_TURN_YAW) ? y : animYaw;
    float P = (axisFlags & LOOK_TURN_PITCH) ? p : animPitch;
    float roll = 0.0f;
    // Cutscene angles go in directly, past the spring and the limits.
    if (override) {
        Y = ov[0];
        P = ov[1];
        roll = ov[2];
    }
    // Added after clamping, so an offset may carry the joint past its limits.
    Y += ls->yawOffset[k];
    P += ls->pitchOffset[k];
    float c, a, b;
    // Spreads the angles over the x, y and z rotations so that roll always lies on the axis that
    // points forward in that mode.
    switch (mode) {
    case LOOK_AXIS_X: c = P, a = roll, b = Y; break;
    case LOOK_AXIS_NEG_X: c = -P, a = roll, b = Y; break;
    case LOOK_AXIS_NEG_Y: c = -P, a = -Y, b = roll; break;
    default: c = roll, a = -P, b = Y; break;
    }
    FloatMatrix rz, rab, r, turned;
    mtx_rotationDegrees(&rz, 0.0f, 0.0f, c);
    mtx_rotationDegrees(&rab, a, b, 0.0f);
    // Rotations do not commute, so the z turn must stay the first factor.
    mtx_multiply(&rz, &rab, &r);
    const FloatMatrix animated = *J;
    // Normally the angles are absolute in the frame joint's axes and replace the animated
    // rotation. A relative turn is laid on top of the animated pose, which is why it skips the
    // blend.
    mtx_multiply(&r, relative ? &animated : &F, &turned);
    // The joint keeps its animated position, so turning it does not detach it from the neck or
    // body.
    for (s32 col = 0; col < 4; col++) turned.m[3][col] = animated.m[3][col];
    if (blend >= 0.0f && !relative) look_blend(&animated, &turned, blend);
    *J = turned;
    // 11: keep the angles, run the timers.
    ls->yaw[k] = y;
    // The stored angles exclude the offsets and the blend. Storing them would feed both back into
    // the next turn.
    ls->pitch[k] = p;
    if (runs && ls->fade[k] != 0) ls->fade[k]--;
    if (hasTarget || override) ls->hold[k] = LOOK_HOLD_SEEN;
    // 10 degrees per tick: at 2 ticks an offset of 64 goes to 44, 24, 4 and 0.
    s32 decay = 10 * (s32)game_frameTicks;
    ls->yawOffset[k] = look_decay(ls->yawOffset[k], decay);
    ls->pitchOffset[k] = look_decay(ls->pitchOffset[k], decay);
}

// ---- The hooks ----

static void look_clearTarget() {
    for (float& v : character_lookTarget) v = LOOK_NONE;
}

// Searches a fresh target for this joint, measured in joint 0's axes, then counts the call so the
// next hook uses the next look slot.
static void look_searchAndTurn(s32 slot, s32 joint, s32 limitRow) {
    character_findLookTarget(character_lookTarget, joint, 0, slot, 90.0f, KIND_ANY, LOOK_AXIS_Z);
    character_turnNeck(joint, 0, character_lookTarget, slot, limitRow, 0, look_hookCounter,
                       LOOK_TURN_YAW | LOOK_TURN_PITCH, 0, 0, 0.0f, LOOK_AXIS_Z);
    look_hookCounter++;
}

// With hook set 1 the first call of a posing belongs to the neck (joint 7, look slot 0) and the
// second to the head (joint 12, look slot 1). The joint is chosen by the counter, not by the
// caller.
void jointHook_lookHumanoid(float*) {
    s32 slot = character_currentSlot;
    if ((u32)slot >= CHARACTER_SLOTS) return;
    Character* ch = &characters[slot];
    LookState* ls = (LookState*)ch->lookState;
    if (ls == nullptr) return;
    bool first = look_hookCounter == 0;
    if (look_inList(look_lateOnlyKinds, sizeof look_lateOnlyKinds, ch->kind) || look_cutsceneTrack0()) {
        // The neck stays animated, but the call must be counted, or the head's call would be taken
        // for the neck's.
        if (first) look_hookCounter = 1;
        else look_searchAndTurn(slot, 12, 0);
        return;
    }
    if (!first) {
        look_searchAndTurn(slot, 12, 0);
        return;
    }
    // The offsets are refilled on every call while the flag is set and decay once it clears. They
    // show only if the turn does not reset, since a reset zeroes them.
    if (ch->holdFlags & HOLD_LOOK_AHEAD) {
        ls->yawOffset[0] = 45;
        ls->pitchOffset[0] = 64;
        look_searchAndTurn(slot, 7, 1);
    } else if (ls->yaw[0] == LOOK_NONE) {
        // The neck slot is idle, so there is nothing to relax; only the count matters.
        look_hookCounter = 1;
    } else {
        // The head relaxes toward its animated pose.
        look_clearTarget();
        // With no target the hold runs out inside the turn, which then resets the slot. After that
        // the idle branch above is taken.
        character_turnNeck(7, 0, character_lookTarget, slot, 1, 0, look_hookCounter, LOOK_TURN_YAW | LOOK_TURN_PITCH,
                           0, 0, 0.0f, LOOK_AXIS_Z);
        look_hookCounter++;
    }
}

namespace {

enum : u8 {
    // Has to stay bit 0, because the search passes the masked value on as a plain 0 or 1.
    CALL_TAKE_AS_IS = 1 << 0,
    CALL_PLAYERS_ONLY = 1 << 1,
    CALL_FAR = 1 << 2,
    CALL_FREE = 1 << 3,
    CALL_RELATIVE = 1 << 4,
};

// One call of a creature's head turn; cone 0 = no search on this call.
struct CreatureCall {
    // `turned` is the joint to rotate and `frame` the joint whose axes the angles are measured in.
    // The rows index look_limits and look_rates.
    u8 turned, frame, axisFlags, limitRow, rateRow, flags;
    s16 cone;
    // Added to the height of a found target: -100 makes the head look 100 units below it.
    s16 heightOffset;
    u8 axisMode;
};

// A kind's calls: the first, the second and every later one (the last row
// given stands for all further calls).
struct CreatureLook {
    u8 kinds[16];
    // Unused entries of `kinds` are zero, so without the count kind 0 would match every short
    // list.
    u8 kindCount;
    u8 callCount;
    CreatureCall calls[3];
};

constexpr u8 YP = LOOK_TURN_YAW | LOOK_TURN_PITCH, YW = LOOK_TURN_YAW, PT = LOOK_TURN_PITCH;

// The first entry listing the kind wins. Kind 17, for example, searches with a cone of 98 on its
// first call and turns joint 4 in the axes of joint 3; its later calls turn joint 5 in the axes of
// joint 4 toward the same target.
const CreatureLook look_creatures[] = {
    {{12, 22, 34, 52, 88, 91, 94, 105, 118, 125, 135, 151, 162, 164, 179, 181}, 16, 1, {{4, 3, YP, 2, 1, 0, 98, 0, 0}}},
    {{17, 20, 134, 153}, 4, 2, {{4, 3, YP, 2, 10, 0, 98, 0, 0}, {5, 4, YP, 2, 1, 0, 0, 0, 0}}},
    {{32, 41, 140, 147}, 4, 1, {{2, 1, YP, 2, 1, 0, 98, 0, 0}}},
    {{71, 74}, 2, 1, {{1, 0, YW, 2, 1, CALL_TAKE_AS_IS | CALL_FREE, 98, 0, 0}}},
    {{130}, 1, 1, {{12, 1, YP, 2, 1, 0, 98, 0, 0}}},
    {{139}, 1, 1, {{33, 32, YP, 2, 1, 0, 98, 0, 0}}},
    {{40}, 1, 2,
     {{2, 0, YW, 2, 4, CALL_TAKE_AS_IS | CALL_FREE | CALL_RELATIVE, 98, 0, 0},
      {3, 2, PT, 2, 4, CALL_FREE | CALL_RELATIVE, 0, 0, 0}}},
    {{33}, 1, 1, {{25, 24, YP, 2, 1, 0, 98, 0, 0}}},
    {{18}, 1, 3,
     {{1, 0, PT, 8, 1, CALL_PLAYERS_ONLY | CALL_FAR, 140, 0, 0}, {3, 0, PT, 8, 1, 0, 0, 0, 0},
      {5, 0, PT, 8, 1, 0, 0, 0, 0}}},
    {{138}, 1, 1, {{4, 0, PT, 12, 1, 0, 180, -100, 0}}},
    {{83, 165}, 2, 1, {{5, 0, YP, 7, 1, 0, 120, 0, 0}}},
    {{54}, 1, 1, {{4, 3, YP, 4, 1, 0, 400, 0, 0}}},
    {{45}, 1, 1, {{5, 4, YP, 2, 1, CALL_PLAYERS_ONLY, 98, 0, 0}}},
    {{108}, 1, 1, {{17, 16, YP, 2, 1, 0, 98, 0, 0}}},
    {{84}, 1, 1, {{29, 28, YP, 2, 1, CALL_PLAYERS_ONLY, 98, 0, 0}}},
    {{90, 95, 116, 122, 141}, 5, 1, {{3, 2, YP, 2, 1, 0, 98, 0, 0}}},
    {{124}, 1, 1, {{1, 0, YP, 2, 1, CALL_PLAYERS_ONLY, 98, 0, LOOK_AXIS_NEG_Y}}},
    {{5, 173, 174, 175}, 4, 2, {{1, 0, YP, 2, 2, 0, 98, 0, 0}, {16, 1, YP, 2, 1, 0, 0, 0, 0}}},
    {{80, 154, 155}, 3, 1, {{13, 2, YP, 2, 1, 0, 98, 0, 0}}},
    {{75}, 1, 2, {{43, 4, YP, 2, 6, CALL_PLAYERS_ONLY | CALL_FAR, 98, 0, 0}, {44, 4, YP, 2, 1, 0, 0, 0, 0}}},
    {{68}, 1, 1, {{3, 3, YP, 2, 1, 0, 98, 0, 0}}},
    {{121}, 1, 1, {{27, 26, YP, 2, 1, 0, 98, 0, 0}}},
    {{43}, 1, 1, {{1, 0, YW, 3, 3, CALL_TAKE_AS_IS | CALL_PLAYERS_ONLY | CALL_FREE, 90, 0, 0}}},
    {{58, 61}, 2, 1, {{5, 4, YP, 5, 1, 0, 170, 0, 0}}},
    {{49}, 1, 1, {{5, 4, YP, 2, 1, 0, 98, 0, 0}}},
    {{123}, 1, 1, {{3, 2, YP, 2, 1, CALL_FAR, 98, 0, 0}}},
};

const CreatureLook* look_creatureOf(s32 kind) {
    for (const CreatureLook& c : look_creatures)
        if (look_inList(c.kinds, c.kindCount, kind)) return &c;
    return nullptr;
}

void look_creatureSearch(s32 slot, const CreatureCall& call, s32 wantedKind) {
    // The starting bound for the best squared distance, which corresponds to 40000 units.
    float best = NO_SEARCH_BEST;
    character_lookAround(character_lookTarget, call.turned, call.frame, slot, (float)call.cone, wantedKind, &best,
                         call.flags & CALL_TAKE_AS_IS, (call.flags & CALL_PLAYERS_ONLY) != 0,
                         (call.flags & CALL_FAR) != 0, call.axisMode);
    if (character_lookTarget[0] != LOOK_NONE) character_lookTarget[1] += (float)call.heightOffset;
}

void look_creatureTurn(s32 slot, const CreatureCall& call) {
    character_turnNeck(call.turned, call.frame, character_lookTarget, slot, call.limitRow, call.rateRow,
                       look_hookCounter, call.axisFlags, (call.flags & CALL_FREE) != 0,
                       (call.flags & CALL_RELATIVE) != 0, 0.0f, call.axisMode);
    look_hookCounter++;
}

// Kind 123 after its first call: the head by its animation.
void look_kind123Later(Character* ch, s32 slot) {
    // The second call turns joint 22 and any later one joint 26, whose forward axes point opposite
    // ways along x. Only the second searches; the later one turns toward the target it left
    // behind.
    bool second = look_hookCounter == 1;
    CreatureCall call = second ? CreatureCall{22, 22, YP, 10, 7, CALL_FAR, 70, 0, LOOK_AXIS_NEG_X}
                               : CreatureCall{26, 26, YP, 10, 7, 0, 0, 0, LOOK_AXIS_X};
    s32 wanted = KIND_ANY;
    if (ch->animId == 9 || ch->animId == 7) {
        call.heightOffset = -165;
        call.flags |= CALL_PLAYERS_ONLY;
    } else if (ch->animId == 20) {
        call.limitRow = 11;
        // Rows 7 and 9 hold the same rates, so what changes for this animation is the limits, the
        // cone and the wanted kind.
        call.rateRow = 9;
        call.cone = 90;
        wanted = 126;
    } else {
        // Other animations drop the target, so the held turn runs out and the head returns to its
        // pose.
        look_clearTarget();
        look_creatureTurn(slot, call);
        return;
    }
    if (second) look_creatureSearch(slot, call, wanted);
    look_creatureTurn(slot, call);
}

}  // namespace

void jointHook_lookCreature(float*) {
    s32 slot = character_currentSlot;
    if ((u32)slot >= CHARACTER_SLOTS) return;
    Character* ch = &characters[slot];
    const CreatureLook* look = look_creatureOf(ch->kind);
    if (look == nullptr) return;
    if (ch->kind == 138 && (game_multiplayer != 0 || character_kindValueB(ch) == 1)) return;
    if (ch->kind == 123 && look_hookCounter >= 1) {
        look_kind123Later(ch, slot);
        return;
    }
    // Calls beyond the listed ones repeat the last row: with two rows, a counter of 4 uses row 1.
    s32 row = look_hookCounter < look->callCount ? look_hookCounter : look->callCount - 1;
    const CreatureCall& call = look->calls[row];
    // One search serves the whole posing, so the joints of one creature agree on what they look
    // at.
    if (call.cone != 0 && look_hookCounter == 0) look_creatureSearch(slot, call, KIND_ANY);
    look_creatureTurn(slot, call);
}

void jointHook_pinJoint(float* matrices) {
    s32 slot = character_currentSlot;
    if ((u32)slot >= CHARACTER_SLOTS || matrices == nullptr) return;
    const Character* ch = &characters[slot];
    // Steps over one whole matrix to joint 1 of the array. Only its position is replaced; its
    // rotation stays as built.
    FloatMatrix* m = (FloatMatrix*)matrices + 1;
    m->m[3][0] = ch->momentumX;
    m->m[3][1] = ch->posY;
    m->m[3][2] = ch->momentumZ;
}

// Kind 34's widened joints come from a byte table of joints that no
// description gives; the hook is left out and the joints keep their size.
void jointHook_scaleJoint(float*) { port_left_out("jointHook_scaleJoint"); }

// The turn of one joint of a character's animation state: its steps and the
// meaning of its axis word are not given, so it is left out.
void character_setJointTurn(Character*, s32, s32, s32, s32, s32, s32) { port_left_out("character_setJointTurn"); }

void jointHook_lookAndScale(float* matrices) {
    u8 kept = look_hookCounter;
    // Makes the creature hook act as a first call, so it searches and uses look slot 0. The count
    // is put back afterwards so the slots of the other look hooks do not shift.
    look_hookCounter = 0;
    jointHook_lookCreature(matrices);
    look_hookCounter = kept;
    jointHook_scaleJoint(matrices);
}
