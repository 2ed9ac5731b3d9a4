// Secondary motion: the pose adjustments built before a character's bones,
// the hooks run on its finished joint matrices (the hanging chain, kind 4's
// aimed joints, kind 112's lowered jaw) and the collapse of hidden parts at
// the end of the frame.
#include "game/characters/character_chain.h"

#include <cmath>
#include <cstring>

#include "game/Effects/LevelHooks/charhooks.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "port_calltrace.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Moves selected joints on top of the played animation, in three stages.
// character_buildPoseAdjustments writes a terminated list of joint offsets before the bones are
// made, and steps the jaw and swing values for the following update. character_runJointHooks then
// rewrites finished matrices in ch->joints, mainly through character_updateChain, whose points
// persist in a ChainState hung on the brain. character_collapseJoints comes last, because a later
// matrix build would bring the hidden parts back. The list builder leaves the jaw angle in the
// global jawAngleNow for the kind 112 hook, so a character's list has to be built before its hooks
// run.
GAME_BSS2 float chainAnchor[3];
// Bit n stands for slot n, for slots below CHAIN_RESET_SLOTS. A set bit makes the next chain
// update put the points straight on their targets instead of easing, and is then cleared.
GAME_BSS2 u8 chainResetMask;
// A single value for the whole cast, so it belongs to the last character with a jaw joint whose
// list was built.
GAME_BSS2 s16 jawAngleNow;

// Row 1 serves kinds 128 and 176, row 0 the others; the character's scale is applied on top.
const float chainSegmentLengths[2][CHAIN_SEGMENTS] = {{52.26f, 55.3f, 50.0f, 26.0f}, {40.32f, 66.96f, 53.7f, 59.4f}};
// Share of the remaining distance covered per update, not per tick. It shrinks down the chain, so
// the tip trails the most: a gap of 10 closes by 3 on the first segment and by 0.5 on the last.
const float chainFollowXZ[CHAIN_SEGMENTS] = {0.3f, 0.2f, 0.1f, 0.05f};
const float chainFollowY[CHAIN_SEGMENTS] = {0.225f, 0.15f, 0.75f, 0.8f};
// Largest angle in degrees between a segment and its target direction before it is pulled back.
const float chainBendLimits[CHAIN_SEGMENTS] = {45.0f, 45.0f, 45.0f, 45.0f};

namespace {

// An eighth of 65535, in the 16-bit angle units of the adjustment list.
constexpr float FULL_JAW = 8191.875f;  // 45 degrees

enum : u8 { CLASS_PLAYER = 1, CLASS_DOUBLE_CHAIN = 34, KIND_MODE_OVERLAY = 7 };
enum : u8 { RENDER_CHAIN_EASE = 1, RENDER_CHAIN_SNAP = 2 };
enum : u16 { HOLD_NO_TILT = 0x80 };
enum : u32 { PLAYER_STATE_AIMING = 0x100 };

// Animations during which the chain blends over to the animated joints instead of swinging freely.
const s16 chainEaseAnims[] = {
    206, 233, 11,  48,  240, 241, 242, 88,  89,  19,  7,   40,  36,  44,  45,  246, 97,  112,
    162, 140, 163, 82,  174, 185, 208, 212, 194, 260, 263, 303, 394, 296, 414, 445, 438, 437,
    436, 435, 446, 447, 448, 449, 450, 451, 452, 453, 454, 455, 456, 457, 458, 441, 442, 443,
    444, 459, 460, 520, 510, 511, 529, 530, 536, 541, 543, 498, 489, 486, 513, 514, 485, 487,
    512, 517, 461, 462, 463, 464, 801, 802, 796, 797, 361, 765, 767, 766, 764, 768, 245, 39,
};
static_assert(sizeof chainEaseAnims / sizeof chainEaseAnims[0] == 90);

// Simulation steps stop in this state, but the chain matrices are still rebuilt from the stored
// points.
bool chain_pausedOrFrozen() { return game_paused != 0 || game_timeDivisor == 1; }

// Fills one entry and returns the next free one, so builders can be strung together. The list has
// no length check; the caller must leave room for the end mark too.
PoseAdjustment* chain_put(PoseAdjustment* at, s32 target, s32 value) {
    at->target = (u16)target;
    at->value = (s16)value;
    return at + 1;
}

bool chain_kind(s32 kind) { return kind <= 4 || kind == 128 || kind == 176; }

FloatMatrix* chain_joint(Character* ch, s32 j) { return (FloatMatrix*)ch->joints + j; }
void chain_position(Character* ch, s32 j, float out[3]) {
    const FloatMatrix* m = chain_joint(ch, j);
    out[0] = m->m[3][0];
    out[1] = m->m[3][1];
    out[2] = m->m[3][2];
}

// A zero vector is left as it is, which avoids a division by zero.
void chain_unit(float v[3]) {
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return;
    for (s32 k = 0; k < 3; k++) v[k] /= l;
}

float chain_sin(float deg) { return math_sinf(deg * MATH_DEG_TO_RAD); }
float chain_cos(float deg) { return math_cosf(deg * MATH_DEG_TO_RAD); }

bool chain_playerAims(const Character* ch) {
    if (ch->player == nullptr) return false;
    const Player* p = (const Player*)ch->player;
    return p->modeMask[0] == PLAYER_STATE_AIMING && p->viewPitch > -17.0f;
}

}  // namespace

// The jaw and the second swinging joint are entries 0 and 1 of the kind's
// special-joint list, the byte table of its model; 255 when it has none.
void character_specialJoints(s32 kind, s32* jaw, s32* swing) {
    *jaw = character_kindModelByte(kind, 0);
    *swing = character_kindModelByte(kind, 1);
}

// ---- Pose adjustments ----

PoseAdjustment* character_addNodAdjustment(PoseAdjustment* at, s32 slot) {
    // Read as a signed byte, so the product stays within 16 bits: a step of 5 gives 1000, and -128
    // gives -25600.
    s8 nod = (s8)characters[slot].pitchStep;
    if (nod != 0) at = chain_put(at, 6, nod * 200);
    return at;
}

PoseAdjustment* character_addTwistAdjustments(PoseAdjustment* at, s32 slot) {
    // The factor is a tenth of 65536 / 360, so the value counts tenths of a degree. 900 becomes
    // 16384, a quarter turn, split into 1024 for target 0 and 15360 for target 24. Taking the
    // second part as a remainder keeps the sum exact for negative values as well.
    s32 v = math_truncToInt((float)(s16)character_kindValue(&characters[slot]) * 18.204445f);
    at = chain_put(at, 0, v >> 4);
    return chain_put(at, 24, v - (v >> 4));
}

PoseAdjustment* character_addTurnAdjustments(PoseAdjustment* at, s32 slot) {
    s16 halves[2];
    // The 32-bit kind value holds two signed 16-bit turns, taken here in memory order. The factor
    // makes one unit a fiftieth of a degree, so 1000 gives 3640.
    memcpy(halves, &character_kindValue(&characters[slot]), sizeof halves);
    at = chain_put(at, 18, math_truncToInt((float)halves[1] * 3.6408889f));
    return chain_put(at, 14, math_truncToInt(-(float)halves[0] * 3.6408889f));
}

PoseAdjustment* character_addPlayerAdjustments(PoseAdjustment* at, s32 slot) {
    Character* ch = &characters[slot];
    if (ch->brain != nullptr && !(ch->holdFlags & HOLD_NO_TILT)) {
        s16 v = (s16)math_truncToInt(ch->bodyTiltDeg * MATH_DEG_TO_HEADING);
        // In these three animations the tilt is cancelled again by an equal and opposite entry on
        // target 4.
        if (ch->animId == 66 || ch->animId == 20 || ch->animId == 118) {
            at = chain_put(at, 10, v);
            at = chain_put(at, 4, -v);
        } else {
            at = chain_put(at, ch->brain->state == 10 ? 6 : 10, v);
        }
    }
    at = character_addNodAdjustment(at, slot);
    // The aim angle comes from the character being processed, not from the slot argument. The
    // unsigned cast sends a negative slot to the fallback as well.
    Character* current = (u32)character_currentSlot < CHARACTER_SLOTS ? &characters[character_currentSlot] : ch;
    if (current->brain != nullptr && current->brain->aimAngle != 0) at = chain_put(at, 8, -current->brain->aimAngle);
    return at;
}

// Writes the angles from the current jawOpen and swingAmount first and advances both afterwards,
// so a change of mode shows one update later. Modes: 0 returns to rest, 2 goes to the full angle
// and stays, 1 moves back and forth, 3 does the same until its timer runs out and then becomes 0.
// A joint number of 255 skips that half.
PoseAdjustment* character_buildJawAdjustments(PoseAdjustment* at, Character* ch, s32 jawJoint, s32 swingJoint) {
    s32 kind = ch->kind;
    s32 jawAxis = kind == 124 ? 4 : 0, sideAxis = kind == 124 ? 0 : 2;
    s32 range = (kind == 105 || kind == 124 || kind == 135) ? 0 : 10;
    s32 step = kind == 66 ? 120 : 60, low = kind == 66 ? 80 : 40;
    if (jawJoint != 255) {
        // An angle of 0 selects the 45 degree default. Half open at 128 then gives 128 * 8191.875
        // / 255 = 4112.
        float maximum = ch->jawAngle == 0 ? FULL_JAW : (float)ch->jawAngle * MATH_DEG_TO_HEADING;
        s16 angle = (s16)math_truncToInt((float)ch->jawOpen * maximum / 255.0f);
        jawAngleNow = angle;
        // Kind 112 gets no rotation; character_lowerJawJoints slides its joints down by
        // jawAngleNow instead.
        if (kind != 112) {
            // A target is six times the joint number plus an axis offset of 0, 2 or 4.
            at = chain_put(at, 6 * jawJoint + jawAxis, angle);
            // Scaled by the opening, so the sideways shift vanishes as the jaw closes. A factor of
            // 5 at full opening gives 5 * 257 = 1285, about 7 degrees.
            s32 side = ch->jawSideFactor * ch->jawOpen / 255;
            at = chain_put(at, 6 * jawJoint + sideAxis, side * 65535 / 255);
        }
        switch (ch->jawMode) {
        case 0:
            ch->jawRate = (s8)-step;
            ch->jawOpen = (u8)(ch->jawOpen > step ? ch->jawOpen - step : 0);
            break;
        case 2:
            ch->jawRate = (s8)step;
            ch->jawSideFactor = 0;
            ch->jawOpen = (u8)(ch->jawOpen + step < 255 ? ch->jawOpen + step : 255);
            break;
        case 1:
        case 3: {
            // A new speed is drawn at both ends of the travel, which makes the movement irregular.
            // At 255 it is negated so that the jaw turns back.
            if (ch->jawRate == 0 || ch->jawOpen == 0 || ch->jawOpen == 255) {
                s32 rate = low + (s32)math_randomBelow((u32)(step - low));
                if (ch->jawOpen == 255) rate = -rate;
                // Redrawn at 0 alone: there the sideways angle is zero, so a new factor causes no
                // jump.
                if (ch->jawOpen == 0 && range != 0) ch->jawSideFactor = (s8)((s32)math_randomBelow((u32)(2 * range)) - range);
                ch->jawRate = (s8)rate;
            }
            s32 open = ch->jawOpen + ch->jawRate;
            // The end tests above compare with exactly 0 and 255, so the opening has to be held to
            // those limits.
            ch->jawOpen = (u8)math_clampByte(open);
            if (ch->jawMode == 3) {
                // The comparison keeps the byte from wrapping below zero. With equal values the
                // timer reaches 0 first and the mode ends on a following update.
                if (game_frameTicks > ch->jawTimer) ch->jawTimer = ch->jawMode = 0;
                else ch->jawTimer = (u8)(ch->jawTimer - game_frameTicks);
            }
            break;
        }
        default: break;
        }
    }
    if (swingJoint != 255) {
        // The amount runs from 0 to 255 * s. Multiplying by s turns either direction into a
        // positive range, so one set of tests serves both.
        s32 s = ch->swingAngle < 0 ? -1 : 1;
        float maximum = ch->swingAngle == 0 ? FULL_JAW : fabsf((float)ch->swingAngle * MATH_DEG_TO_HEADING);
        at = chain_put(at, 6 * swingJoint + jawAxis, -math_truncToInt((float)ch->swingAmount * maximum / 255.0f));
        s32 amount = ch->swingAmount, end = 255 * s;
        switch (ch->swingMode) {
        case 0:
            ch->swingRate = (s8)(-60 * s);
            // Steps towards zero from either side without crossing it.
            if (amount > 0) amount = amount > 60 ? amount - 60 : 0;
            else if (amount < 0) amount = amount < -60 ? amount + 60 : 0;
            break;
        case 2:
            ch->swingRate = (s8)(60 * s);
            amount += 60 * s;
            if (amount * s > 255) amount = end;
            break;
        case 1:
        case 3: {
            s32 rate = ch->swingRate;
            auto fresh = [&]() { return 40 + (s32)math_randomBelow(20u); };
            // Starts the motion, or turns it round at the far end and at rest. The last case
            // handles an amount left on the wrong side, as after swingAngle changes sign; the
            // clamp below then brings it to 0.
            if (rate == 0) rate = fresh() * s;
            else if (amount == end) rate = -fresh() * s;
            else if (amount == 0 && rate * s < 0) rate = fresh() * s;
            else if (rate * s < 0 && amount * s < 0) rate = -rate;
            amount += rate;
            if (amount * s < 0) amount = 0;
            if (amount * s > 255) amount = end;
            ch->swingRate = (s8)rate;
            if (ch->swingMode == 3) {
                if (game_frameTicks > ch->swingTimer) ch->swingTimer = ch->swingMode = 0;
                else ch->swingTimer = (u8)(ch->swingTimer - game_frameTicks);
            }
            break;
        }
        default: break;
        }
        ch->swingAmount = (s16)amount;
    }
    return at;
}

// The list ends with POSE_ADJUST_END on both paths, so a character without joints yields an empty
// list, not stale entries. Each helper takes the next free entry and returns the one after its
// own.
void character_buildPoseAdjustments(PoseAdjustment* list, s32 slot) {
    Character* ch = &characters[slot];
    PoseAdjustment* at = list;
    if (ch->joints == nullptr) {
        at->target = POSE_ADJUST_END;
        at->value = 0;
        return;
    }
    if (ch->classId == CLASS_PLAYER) {
        at = character_addPlayerAdjustments(at, slot);
    } else {
        switch (ch->kind) {
        case 90:
        case 116:
        case 122:
        case 141:
        case 152: at = character_addNodAdjustment(at, slot); break;
        case 138: at = character_addTwistAdjustments(at, slot); break;
        case 40:
        case 119: at = character_addTurnAdjustments(at, slot); break;
        case 123: at = charfx_swingParams(at, slot); break;
        case 33: at = charfx_stateParams(at, slot); break;
        case 75: at = charfx_headingParam(at, slot); break;
        default: break;
        }
    }
    s32 jaw, swing;
    character_specialJoints(ch->kind, &jaw, &swing);
    at = character_buildJawAdjustments(at, ch, jaw, swing);
    at->target = POSE_ADJUST_END;
    at->value = 0;
}

// ---- Hooks on the finished matrices ----

void character_lowerJawJoints(Character* ch, s32 a, s32 b) {
    if (jawAngleNow == 0 || ch->joints == nullptr) return;
    // The factor turns the default full jaw angle of 8191 into a drop of about 6.25 units before
    // scaling.
    float d = (float)jawAngleNow * 0.00076296274f * ch->scaleX;
    chain_joint(ch, a)->m[3][1] -= d;
    // A second joint of -1 means there is just one to lower.
    if (b != -1) chain_joint(ch, b)->m[3][1] -= d;
}

// Looks from the joint at the point t - D, the mirror image of the player's target, which turns
// the joint's facing away from it. The joint keeps its position.
void character_aimJointAwayFromPlayer(s32 slot, s32 joint) {
    Character* ch = &characters[slot];
    if (ch->joints == nullptr || joint >= kindJointCounts[ch->kind]) return;
    FloatMatrix* m = chain_joint(ch, joint);
    float t[3] = {m->m[3][0], m->m[3][1], m->m[3][2]};
    const Player* p = player_get(0);
    float D[3] = {p->target[0] - t[0], p->target[1] - t[1], p->target[2] - t[2]};
    // The up vector is built perpendicular to D: its dot product with D cancels to zero.
    mtx_lookAt(m, t[0], t[1], t[2], t[0] - D[0], t[1] - D[1], t[2] - D[2], D[1] * D[0],
               -(D[0] * D[0] + D[2] * D[2]), D[1] * D[2]);
    // The look-at replaces the whole matrix, so the character's scale has to be put back.
    for (s32 r = 0; r < 3; r++) {
        m->m[r][0] *= ch->scaleX;
        m->m[r][1] *= ch->scaleY;
        m->m[r][2] *= ch->scaleX;
    }
}

void character_runJointHooks(s32 slot) {
    Character* ch = &characters[slot];
    if (ch->joints == nullptr) return;
    if (ch->classId == CLASS_PLAYER || ch->kindMode == KIND_MODE_OVERLAY) character_updateChain(slot);
    if (ch->classId == CLASS_DOUBLE_CHAIN) character_updateChain(slot);
    switch (ch->kind) {
    case 4:
        // The aim follows player 0 alone, so it is left out in multiplayer.
        if (game_multiplayer == 0) {
            character_aimJointAwayFromPlayer(slot, 9);
            character_aimJointAwayFromPlayer(slot, 4);
        }
        break;
    case 96: charfx_pinJoint1(ch); break;
    case 112: character_lowerJawJoints(ch, 10, 11); break;
    case 123: charfx_pulseJointScale(ch); break;
    default: break;
    }
}

// ---- The hanging chain ----

ChainState* character_allocChainState(Character* ch) {
    // The state lives in the brain, so a character without one gets no chain. Null is also
    // returned when the heap has no room, and the caller then leaves the animated joints alone.
    if (ch->brain == nullptr) return nullptr;
    ChainState* cs = (ChainState*)port_heap_alloc(sizeof(ChainState), HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (cs == nullptr) return nullptr;
    memset(cs, 0, sizeof *cs);
    cs->swaySpeed = 30.0f;
    // A random rest keeps chains created together from swaying in step.
    cs->swayTimer = (s16)math_randomBelow(30u);
    ch->brain->chainState = cs;
    return cs;
}

// Returns 0 to follow the animation and 1 to simulate. Snap is tested first and clears the count,
// so character_updateChain takes the animated pose at once; ease leaves the count running for a
// blend.
s32 character_chainModeFromFlags(s32 slot, ChainState* cs) {
    const Character* ch = &characters[slot];
    if (ch->renderFlags & RENDER_CHAIN_SNAP) {
        cs->easeCount = 0;
        return 0;
    }
    return (ch->renderFlags & RENDER_CHAIN_EASE) ? 0 : 1;
}

void character_setChainAnimFlags(Character* ch) {
    if (ch->classId != CLASS_PLAYER) return;
    s16 a = ch->animId;
    // Tested before the list because 233 is in both, and here snap wins. This function only adds
    // flags and does not clear old ones.
    if (a == 72 || a == 233 || a == 75) {
        ch->renderFlags |= RENDER_CHAIN_SNAP;
        return;
    }
    for (s16 e : chainEaseAnims)
        if (e == a) {
            ch->renderFlags |= RENDER_CHAIN_EASE;
            return;
        }
}

// Marks slots 0 to 3; other slots get their bit when they are updated without joints.
void character_resetChains() { chainResetMask = 15; }

void character_buildChainMatrices(s32 slot, s32 mode, ChainState* cs, float ease) {
    Character* ch = &characters[slot];
    FloatMatrix r;
    mtx_setRotationScaleDegrees(&r, ch->pitch, ch->headingDeg, ch->rollDeg, 1.0f, 1.0f, 1.0f);
    // The body's own up axis, so that the segments' roll follows the body when it pitches or
    // leans.
    float up[3] = {r.m[1][0], r.m[1][1], r.m[1][2]};
    chain_unit(up);
    for (s32 i = 0; i < CHAIN_SEGMENTS; i++) {
        float eye[3], target[3];
        memcpy(eye, cs->points[i], sizeof eye);
        memcpy(target, cs->points[i + 1], sizeof target);
        if (mode == 2) {
            float ae[3], at[3];
            chain_position(ch, CHAIN_FIRST_JOINT + i, ae);
            if (i < CHAIN_SEGMENTS - 1) {
                chain_position(ch, CHAIN_FIRST_JOINT + i + 1, at);
            } else {
                float a26[3];
                // The last segment has no joint after it, so its end is extrapolated by repeating
                // the step from joint 26 to joint 27. Heights of 50 and 24 give an end at -2.
                chain_position(ch, CHAIN_FIRST_JOINT + 3, at);
                chain_position(ch, CHAIN_FIRST_JOINT + 2, a26);
                for (s32 k = 0; k < 3; k++) at[k] += at[k] - a26[k];
            }
            for (s32 k = 0; k < 3; k++) {
                // Works on copies: the blend alters what is drawn, while the simulated points
                // carry on unchanged.
                eye[k] += (ae[k] - eye[k]) * ease;
                target[k] += (at[k] - target[k]) * ease;
            }
        }
        // A vertical segment would lie along the up axis of an upright body and leave the look-at
        // without a side direction.
        if (eye[0] == target[0] && eye[2] == target[2]) eye[0] += 1.0f;
        FloatMatrix* m = chain_joint(ch, CHAIN_FIRST_JOINT + i);
        mtx_lookAt(m, eye[0], eye[1], eye[2], target[0], target[1], target[2], up[0], up[1], up[2]);
        mtx_scaleAxesSetTranslation(m, ch->scaleX, ch->scaleY, ch->scaleX, eye[0], eye[1], eye[2]);
    }
}

// Each update picks a mode, gathers an offset F for the points, then solves the segments from the
// top down and writes joints 24 to 27. Mode 0 copies the animated points and leaves the matrices
// alone, 1 shows the simulation, and 2 blends from the simulation to the animation.
void character_updateChain(s32 slot) {
    Character* ch = &characters[slot];
    if (!chain_kind(ch->kind) || ch->brain == nullptr) return;
    ChainState* cs = (ChainState*)ch->brain->chainState;
    if (cs == nullptr) cs = character_allocChainState(ch);
    if (cs == nullptr) return;
    s32 mode = character_chainModeFromFlags(slot, cs);
    u8 bit = slot < CHAIN_RESET_SLOTS ? (u8)(1u << slot) : 0;
    if (ch->joints == nullptr) {
        // Without joints the stored points go stale, so the chain is marked to start anew.
        chainResetMask |= bit;
        return;
    }
    if (kindJointCounts[ch->kind] < CHAIN_FIRST_JOINT + CHAIN_SEGMENTS) return;
    bool fresh = (chainResetMask & bit) != 0;
    chainResetMask &= (u8)~bit;
    for (u8 h : holdCounters)
        if (h != 0) fresh = true;
    if (ch->renderMode != 0) fresh = true;
    if (fresh) {
        cs->walkPhase = 0.0f;
        cs->swayAngle = 0.0f;
        cs->swaySpeed = 30.0f;
        cs->swayAmplitude = 100.0f;
        cs->swayTimer = (s16)math_randomBelow(30u);
    }
    u32 ticks = game_frameTicks;
    bool still = chain_pausedOrFrozen();
    if (mode == 0) {
        // The blend is over or was never started. Storing the joint positions lets a later
        // simulation begin from the animated pose.
        if (cs->easeCount <= ticks) {
            cs->easeCount = 0;
            chain_position(ch, 0, chainAnchor);
            for (s32 i = 0; i < CHAIN_SEGMENTS; i++) chain_position(ch, CHAIN_FIRST_JOINT + i, cs->points[i]);
            return;
        }
        if (!game_paused) cs->easeCount = (u8)(cs->easeCount - ticks);
        mode = 2;
    }
    // The anchor acts as the point before point 0 and so sets the direction in which the first
    // segment wants to continue.
    chain_position(ch, 0, chainAnchor);
    chain_position(ch, CHAIN_FIRST_JOINT, cs->points[0]);
    float F[CHAIN_SEGMENTS + 1][3] = {};
    // Walk bob.
    float s = ch->speed < 0.0f ? 0.0f : ch->speed > 60.0f ? 60.0f : ch->speed;
    if (ch->heightAboveGround > 3.0f) s *= 0.5f;
    F[0][1] += chain_sin(cs->walkPhase) * s;
    if (!still) {
        // At most 60 is added, so one subtraction is enough to wrap.
        cs->walkPhase += s;
        if (cs->walkPhase >= 360.0f) cs->walkPhase -= 360.0f;
    }
    // Aim lean.
    bool leaning = false, aims = false;
    if (chain_playerAims(ch) && ch->brain != nullptr) {
        float dx = ch->brain->aimPoint[0] - ch->posX, dz = ch->brain->aimPoint[2] - ch->posZ;
        // 57.2957, not MATH_RAD_TO_DEG: the aim turns by this shorter factor.
        float a = math_atan2(dx, dz) * 57.2957f + 90.0f;
        if (a >= 360.0f) a -= 360.0f;
        float d = math_angleDiffDegrees(math_headingToDegrees((float)(u16)ch->headingTarget), a);
        aims = true;
        if (fabsf(d) < 90.0f) {
            float goal = d >= 0.5f ? 23.0f : -23.0f;
            // Closes 60% of the gap per update: from 0 towards 23 it goes 13.8, then 19.3. At 23
            // degrees and amplitude 200, the sway code below gives a steady sideways offset of
            // about 78.
            cs->swayAngle += (goal - cs->swayAngle) * 0.6f;
            cs->swayTimer = 60;
            cs->swayAmplitude = 200.0f;
            leaning = true;
        }
    }
    float h = ch->headingDeg;
    if (ch->animId == 290 || (ch->animId >= 296 && ch->animId <= 298)) h -= 45.0f;
    if (ch->animId == 34 || ch->animId == 36 || ch->animId == 209) {
        // The bob moves to point 1 and the anchor is levelled with point 0, so the first segment
        // loses its slope. With a positive pitch it is also made to point straight back, against
        // the heading.
        F[1][1] = F[0][1];
        F[0][1] = 0.0f;
        chainAnchor[1] = cs->points[0][1];
        if (ch->pitch > 0.0f) {
            chainAnchor[0] = cs->points[0][0] + chain_sin(h);
            chainAnchor[2] = cs->points[0][2] + chain_cos(h);
        }
    } else if (ch->heightAboveGround < 0.5f) {
        float c = ch->speed < 0.0f ? 0.0f : ch->speed > 30.0f ? 30.0f : ch->speed;
        // The lift is 60 at rest and fades to 0 at speed 30. Speed 10 gives 40, which on point 1
        // of a short chain becomes 224.
        float w = 60.0f - 2.0f * c;
        bool state59 = ch->brain != nullptr && ch->brain->state == 59 && aims;
        if (state59) w = 0.0f;
        static const float kLong[4] = {0.16f, 0.66f, -0.62f, -0.42f}, kShort[4] = {0.4f, 5.6f, -0.6f, -0.64f};
        bool longChain = ch->kind == 128 || ch->kind == 176;
        if (!longChain && (ch->animId == 27 || ch->animId == 395)) {
            // Replaces the offsets gathered so far, walk bob included, with a fixed pull down.
            F[0][1] = state59 ? 0.0f : -24.0f;
            F[1][1] = F[2][1] = F[3][1] = 0.0f;
        } else {
            for (s32 i = 0; i < 4; i++) F[i][1] += w * (longChain ? kLong : kShort)[i];
        }
        if (c != 0.0f) {
            // Moving keeps refilling the timer, so the idle sway waits 200 ticks after the
            // character stops.
            if (!still) cs->swayTimer = 200;
        } else if (cs->swayTimer != 0 && !leaning) {
            cs->swayTimer = (s16)(cs->swayTimer - (s32)ticks);
            if (cs->swayTimer <= 0) {
                cs->swayAngle = 0.0f;
                cs->swayAmplitude = (float)math_randomBelow(100u);
                cs->swaySpeed = (float)(10 + math_randomBelow(10u));
                if (math_randomBelow(2u) == 0) cs->swaySpeed = -cs->swaySpeed;
                cs->swayTimer = 0;
            }
        } else {
            float a = chain_sin(cs->swayAngle) * cs->swayAmplitude;
            // A sideways offset, at right angles to the heading.
            F[0][0] += chain_cos(h) * a;
            F[0][2] -= chain_sin(h) * a;
            if (!still && !leaning) {
                cs->swayAngle += cs->swaySpeed;
                if (cs->swayAngle < -360.0f || cs->swayAngle > 360.0f) {
                    // The sway dies away turn by turn. Speed 30 with amplitude 100 is followed by
                    // a turn at 15 and 50, after which a rest begins; the end of the rest sets new
                    // values.
                    if (fabsf(cs->swaySpeed) <= 15.0f) {
                        cs->swayTimer = (s16)math_randomBelow(200u);
                    } else {
                        cs->swaySpeed *= 0.5f;
                        cs->swayAmplitude *= 0.5f;
                        cs->swayAngle += cs->swayAngle > 0.0f ? -360.0f : 360.0f;
                    }
                }
            }
        }
    }
    // The count runs down from 30, so the animation's share grows: with 10 left it is 20 / 30.
    float ease = mode == 2 ? (float)(CHAIN_EASE_TICKS - cs->easeCount) / (float)CHAIN_EASE_TICKS : 0.0f;
    const float* lengths = chainSegmentLengths[(ch->kind == 128 || ch->kind == 176) ? 1 : 0];
    const float S[3] = {ch->scaleX, ch->scaleY, ch->scaleX};
    // The order matters, since the end point found here is the start of the next segment and helps
    // set its direction.
    for (s32 i = 0; i < CHAIN_SEGMENTS; i++) {
        float* p = cs->points[i];
        float* next = cs->points[i + 1];
        const float* prev = i == 0 ? chainAnchor : cs->points[i - 1];
        float d[3], T[3];
        // Continues the line from the previous point, bent by the offset.
        for (s32 k = 0; k < 3; k++) d[k] = p[k] + F[i][k] * S[k] - prev[k];
        chain_unit(d);
        for (s32 k = 0; k < 3; k++) T[k] = p[k] + d[k] * lengths[i] * S[k];
        if (!still) {
            if (fresh) {
                memcpy(next, T, sizeof T);
            } else {
                next[0] += (T[0] - next[0]) * chainFollowXZ[i];
                next[1] += (T[1] - next[1]) * chainFollowY[i];
                next[2] += (T[2] - next[2]) * chainFollowXZ[i];
            }
            float u[3] = {next[0] - p[0], next[1] - p[1], next[2] - p[2]};
            chain_unit(u);
            float dot = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
            // Rounding can push the product of two unit vectors just outside the range that acos
            // accepts.
            dot = dot > 1.0f ? 1.0f : dot < -1.0f ? -1.0f : dot;
            float angle = fabsf(math_acos(dot) * MATH_RAD_TO_DEG);
            if (angle > chainBendLimits[i]) {
                // At 90 degrees with a limit of 45 the point moves half of the way to its target.
                float t = fresh ? 1.0f : 1.0f - chainBendLimits[i] / angle;
                for (s32 k = 0; k < 3; k++) next[k] += (T[k] - next[k]) * t;
            }
        }
        float u[3] = {next[0] - p[0], next[1] - p[1], next[2] - p[2]};
        chain_unit(u);
        // Easing and the bend correction change the distance, so the segment is set back to its
        // exact length.
        for (s32 k = 0; k < 3; k++) next[k] = p[k] + u[k] * lengths[i] * S[k];
    }
    character_buildChainMatrices(slot, mode, cs, ease);
    // Leaves a full count behind, so the next switch to ease mode blends over 30 ticks.
    if (mode == 1) cs->easeCount = CHAIN_EASE_TICKS;
}

// ---- Hidden parts ----

namespace {

// Clears element (r, c) of a matrix in fixed point.
void chain_zeroFixed(FixedMatrix* m, s32 r, s32 c) {
    // Elements are packed two to a word, the even one in the upper half. Row 2, column 1 is
    // element 9, the lower half of word 4. The integer and fraction words must both be cleared.
    s32 j = 4 * r + c, k = j >> 1;
    u32 keep = (j & 1) ? 0xFFFF0000u : 0x0000FFFFu;
    m->integer[k] &= keep;
    m->fraction[k] &= keep;
}

}  // namespace

// Bit n of partBits hides joint n. Zeroing the 3 by 3 part draws the joint's vertices together
// into its origin, so nothing of it shows; the translation stays. The cap of 31 keeps the shift
// within the 32 bits.
void character_collapseJoints(Character* ch) {
    if (ch->joints == nullptr || ch->partBits == 0) return;
    s32 n = character_getBoneCount(ch->kind) - 1;
    if (n > 31) n = 31;
    for (; n >= 0; n--) {
        if (!(ch->partBits >> n & 1)) continue;
        for (s32 r = 0; r < 3; r++)
            for (s32 c = 0; c < 3; c++) {
                // The global tells which layout ch->joints has; clearing through the wrong one
                // would damage other elements.
                if (mtx_jointMatricesFixed) chain_zeroFixed((FixedMatrix*)ch->joints + n, r, c);
                else ((FloatMatrix*)ch->joints + n)->m[r][c] = 0.0f;
            }
    }
}

void character_collapsePartJoints(Character* ch) { character_collapseJoints(ch); }

void character_updateExtras() {
    if (game_paused) return;
    for (s32 s = 0; s < 25; s++) {
        Character* ch = &characters[s];
        if (ch->classId != 0 && ch->partBits != 0 && ch->joints != nullptr) character_collapseJoints(ch);
    }
}
