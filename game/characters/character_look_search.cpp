// What characters look at: the searches that choose the look target of a
// head turn (the aim point, the look mode's target, the nearest character,
// the level's look-at points) and the eye update that moves the pupils
// toward it once the joint matrices exist.
#include <cmath>

#include "game/characters/character_head.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_look.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/player/player_record.h"

namespace {

// Picks the point a character looks at and steps the offsets of its two eyes toward it. The
// searches write an accepted point to out, where LOOK_NONE stands for no target, and most
// candidates must pass a cone test in a joint's own axes. character_findLookTarget tries the aim
// point, the look mode, other characters and the level's points in that order, carrying the best
// squared distance from one search to the next. character_updateHeadTracking calls it for kinds
// that search, then turns the angles into eye offsets.
enum : s32 { SEARCH_SLOTS = 25, LOOKAT_RAISE = 50 };
enum : u8 {
    CLASS_PLAYER = 1,
    KIND_UNUSED = 255,
    RENDER_NO_HEAD_TURN = 4,
    LOOK_MODE_FIRST_PLAYER = 1,
    LOOK_MODE_GLOBAL_POINT = 2,
    LOOK_MODE_NOTHING = 3,
    LOOK_MODE_PLAYERS = 4,
    LOOK_MODE_NON_PLAYERS = 5,
    KIND_MODE_FAR_POINT = 4,
};
enum : u32 { PLAYER_STATE_AIMING = 0x100 };
// Squared distances, compared without a square root: 40000 units here (40000 x 40000 = 1.6e9) and
// 250 units in the next constant.
constexpr float FAR_RANGE_SQ = 1.6e9f;
constexpr float GLOBAL_POINT_RANGE_SQ = 62500.0f;

bool search_cutsceneRuns() { return cutscene_running != 0 || cutscene_runningOf(1) != 0; }
// The low three bits of holdFlags are the look mode. Values that have no case in
// character_lookModeTarget leave the choice to the searches.
s32 search_lookMode(const Character* ch) { return ch->holdFlags & 7; }
void search_clear(float* v) { v[0] = v[1] = v[2] = LOOK_NONE; }
void search_set(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
float search_distanceSq(float ax, float ay, float az, float bx, float by, float bz) {
    float dx = ax - bx, dy = ay - by, dz = az - bz;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Accepts the point when its yaw, seen from originJoint in the axes of frameJoint, lies strictly
// between -cone and cone. Pitch is computed but does not decide. out is written on success only,
// and without joint matrices the result is 0.
s32 character_targetInCone(s32 slot, s32 originJoint, s32 frameJoint, float* out, float x, float y, float z,
                           float cone, s32 axisMode) {
    Character* ch = &characters[slot];
    if (ch->joints == nullptr) return 0;
    FloatMatrix* o = (FloatMatrix*)ch->joints + originJoint;
    FloatMatrix* f = (FloatMatrix*)ch->joints + frameJoint;
    // The fourth column is overwritten in the character's own matrices, and stays that way even
    // when the point is refused.
    o->m[0][3] = o->m[1][3] = o->m[2][3] = 0.0f;
    o->m[3][3] = 1.0f;
    f->m[0][3] = f->m[1][3] = f->m[2][3] = 0.0f;
    f->m[3][3] = 1.0f;
    float d[3] = {x - o->m[3][0], y - o->m[3][1], z - o->m[3][2]}, l[3];
    // Dotting the difference with the three axis rows undoes the joint's rotation; for an
    // unrotated joint (10, 0, 5) stays (10, 0, 5).
    for (s32 r = 0; r < 3; r++) l[r] = d[0] * f->m[r][0] + d[1] * f->m[r][1] + d[2] * f->m[r][2];
    float yaw, pitch;
    character_lookAngles(&yaw, &pitch, axisMode, l[0], l[1], l[2]);
    // Written as a negated range so that a yaw that is not a number is refused too.
    if (!(yaw > -cone && yaw < cone)) return 0;
    search_set(out, x, y, z);
    return 1;
}

// With takeAsIs the point is copied without reading a joint, so it is accepted even for a
// character that has no joint matrices.
s32 character_testPointAtJoint(s32 slot, s32 originJoint, s32 frameJoint, float* out, float x, float y, float z,
                               s32 takeAsIs, float cone, s32 axisMode) {
    if (takeAsIs) {
        search_set(out, x, y, z);
        return 1;
    }
    return character_targetInCone(slot, originJoint, frameJoint, out, x, y, z, cone, axisMode);
}

// Returns 1 when the look mode settles the matter, even if the answer is to look at nothing and
// out holds LOOK_NONE. A result of 0 leaves out untouched and lets the searches go on.
s32 character_lookModeTarget(s32 slot, float* out) {
    const Character* ch = &characters[slot];
    switch (search_lookMode(ch)) {
    case LOOK_MODE_FIRST_PLAYER: {
        const Player* p = player_get(0);
        search_set(out, p->target[0], p->target[1], p->target[2]);
        return 1;
    }
    case LOOK_MODE_GLOBAL_POINT: {
        float x = character_globalLookPoint[0], z = character_globalLookPoint[2];
        float dx = ch->posX - x, dz = ch->posZ - z;
        // Height is left out of this distance. A point 200 away in both x and z gives 80000, more
        // than 62500, so the character looks at nothing.
        if (ch->kindMode == KIND_MODE_FAR_POINT && dx * dx + dz * dz > GLOBAL_POINT_RANGE_SQ) {
            search_clear(out);
            return 1;
        }
        search_set(out, x, character_globalLookPoint[1], z);
        return 1;
    }
    case LOOK_MODE_NOTHING: search_clear(out); return 1;
    default: return 0;
    }
}

// Walks the slots once and keeps the nearest character that passes. The caller must fill *bestSq
// with a starting limit and gets the chosen distance back in it. A character of the wanted kind
// ignores both distance limits and ends the search, but the point test still applies to it.
s32 character_findLookCharacter(float* out, s32 originJoint, s32 frameJoint, s32 slot, float cone, s32 wantedKind,
                                float* bestSq, s32 takeAsIs, s32 playersOnly, s32 far, s32 axisMode) {
    search_clear(out);
    if (search_cutsceneRuns()) return 0;
    const Character* me = &characters[slot];
    s32 mode = search_lookMode(me);
    if (playersOnly && mode == LOOK_MODE_NON_PLAYERS) return 0;
    // sightRange counts in units of 8: a value of 100 gives 800 squared, 640000.
    float range = far ? FAR_RANGE_SQ : 8.0f * me->sightRange * 8.0f * me->sightRange;
    s32 found = 0;
    for (s32 s = 0; s < SEARCH_SLOTS; s++) {
        const Character* c = &characters[s];
        if (c->classId == 0 || c->kind == KIND_UNUSED || s == slot) continue;
        // Neither the character's owner nor a character it owns can be the target.
        if (me->ownerSlotPlus1 == s + 1 || c->ownerSlotPlus1 == slot + 1) continue;
        s32 k = me->kind;
        if ((k == 5 || k == 173 || k == 174 || k == 175) && c->kind == k) continue;
        if (k == 45 && c->kind == 44) continue;
        bool player = c->playerNumber != 255;
        if (playersOnly && !player) continue;
        if (!playersOnly && ((mode == LOOK_MODE_PLAYERS && !player) || (mode == LOOK_MODE_NON_PLAYERS && player)))
            continue;
        float d = search_distanceSq(me->posX, me->posY, me->posZ, c->posX, c->posY, c->posZ);
        // At distance 0 the target slot, once accepted, cannot be beaten by a nearer character; a
        // wanted kind can still replace it.
        if (s == me->targetSlot && (me->moveMode == 1 || me->moveMode == 12)) d = 0.0f;
        bool wanted = c->kind == wantedKind;
        // A wanted character may be farther away than *bestSq, so storing its distance can raise
        // the limit that the caller gets back.
        if (!wanted && !(d < range && d < *bestSq)) continue;
        float point[3];
        if (!character_testPointAtJoint(slot, originJoint, frameJoint, point, c->headPoint[0], c->headTopY,
                                        c->headPoint[2], takeAsIs, cone, axisMode))
            continue;
        *bestSq = d;
        search_set(out, point[0], point[1], point[2]);
        // Adding 1 to the draw byte keeps 0 free to mean that nothing was found.
        found = c->kindDrawByte + 1;
        if (wanted) break;
    }
    return found;
}

void character_lookAround(float* out, s32 originJoint, s32 frameJoint, s32 slot, float cone, s32 wantedKind,
                          float* bestSq, s32 takeAsIs, s32 playersOnly, s32 far, s32 axisMode) {
    search_clear(out);
    search_clear(character_eyeLinePoint);
    if (character_lookModeTarget(slot, out)) return;
    character_findLookCharacter(out, originJoint, frameJoint, slot, cone, wantedKind, bestSq, takeAsIs, playersOnly,
                                far, axisMode);
}

// The aim point and the look mode end the search at once. Characters and look-at points compete
// instead: best keeps the squared distance of the chosen character, and a look-at point takes over
// when it is nearer. out is cleared first, so during a cutscene there is no target.
void character_findLookTarget(float* out, s32 originJoint, s32 frameJoint, s32 slot, float cone, s32 wantedKind,
                              s32 axisMode) {
    search_clear(out);
    search_clear(character_eyeLinePoint);
    if (search_cutsceneRuns()) return;
    Character* ch = &characters[slot];
    // 2: an aiming player looks at its aim point.
    if (ch->classId == CLASS_PLAYER && ch->player != nullptr &&
        ((const Player*)ch->player)->modeMask[0] == PLAYER_STATE_AIMING && ch->brain != nullptr &&
        ch->brain->aimValid != 0) {
        search_set(out, ch->brain->aimPoint[0], ch->brain->aimPoint[1], ch->brain->aimPoint[2]);
        return;
    }
    // 3: the look mode.
    if (character_lookModeTarget(slot, out)) return;
    // 5: the nearest character.
    float best = FAR_RANGE_SQ;
    float found[3];
    if (character_findLookCharacter(found, originJoint, frameJoint, slot, cone, wantedKind, &best, 0, 0, 0,
                                    axisMode) != 0)
        search_set(out, found[0], found[1], found[2]);
    // 6: the level's look-at points, once round from where the last search stopped.
    if (lookAt_count > 0) {
        if (lookAt_scanStart >= lookAt_count) lookAt_scanStart = 0;
        s32 chosen = -1;
        s32 x = math_truncToInt(ch->posX);
        for (s32 n = 0; n < lookAt_count; n++) {
            // With 5 points and a start of 3 the order is 3, 4, 0, 1, 2. The order matters for
            // points at equal distance, where the strict comparison below keeps the first.
            s32 i = (lookAt_scanStart + n) % lookAt_count;
            const LookAtPoint* p = &lookAt_points[i];
            // The band in x is a cheap test before the squared distance; a point exactly on its
            // edge is refused.
            if (p->state != LOOKAT_ACTIVE || !(p->xMin < x && x < p->xMax)) continue;
            float d = search_distanceSq((float)x, ch->posY, ch->posZ, p->x, p->y, p->z);
            if (!(d < p->radiusSq && d < best)) continue;
            float point[3];
            // The distance was measured to the point itself, but the cone test and the look target
            // use a spot 50 units above it.
            if (!character_targetInCone(slot, originJoint, frameJoint, point, p->x, (float)(p->y + LOOKAT_RAISE), p->z,
                                        cone, axisMode))
                continue;
            best = d;
            search_set(out, point[0], point[1], point[2]);
            chosen = i;
        }
        if (chosen >= 0) lookAt_scanStart = chosen;
    }
}

// ---- The eyes ----

namespace {

enum : s32 {
    EYE_ROLL = 0,
    EYE_GLANCE = 1,
    EYE_ATTACHMENT = 2,
    EYE_OWN_JOINT = 3,
    EYE_SPIN = 4,
    EYE_FIXED = 5,
    EYE_SPECIAL = 6,
    EYE_STEP = 8,
    EYE_STEP_NO_TARGET = 4,
    EYE_ROLL_RADIUS = 11,
    EYE_ROLL_FADE = 30,
    EYE_SPIN_ANIM = 38,
};
// A timer with this value is not counted down, so its mode goes on until something else changes
// the timer.
enum : u16 { EYE_ENDLESS = 65535 };

struct HeadJoint {
    u8 kind;
    u8 joint;
    u8 search;  // 0: no target search; else the wanted kind + 1 (1: none wanted)
};

// Kinds missing from this table get no eye update. Kind 30 stores 35, so its wanted kind is 34.
const HeadJoint eye_heads[] = {
    {21, 3, 1},  {69, 3, 1},  {146, 3, 1}, {24, 2, 1},  {30, 2, 35}, {82, 0, 1},  {84, 29, 1}, {154, 13, 1},
    {0, 12, 0},  {1, 12, 0},  {2, 12, 0},  {3, 12, 0},  {4, 12, 0},  {130, 12, 0}, {150, 12, 0},
};

const HeadJoint* eye_headOf(s32 kind) {
    for (const HeadJoint& h : eye_heads)
        if (h.kind == kind) return &h;
    return nullptr;
}

// Moves v by at most step and lands exactly on want: from 0 toward 20 in steps of 8 it goes 8, 16,
// 20.
s16 eye_stepToward(s16 v, s32 want, s32 step) {
    if (v < want) return (s16)(want - v > step ? v + step : want);
    if (v > want) return (s16)(v - want > step ? v - step : want);
    return v;
}

// The offset an angle asks for within the kind's two extents of that axis.
s32 eye_offset(float angle, float limit, s32 positiveExtent, s32 negativeExtent) {
    // Each side has its own extent, and mirroring the negative side treats both alike. An angle of
    // -22.5 with a limit of 45 and a negative extent of 10 gives -5.
    if (angle >= 0.0f) return math_truncToInt(angle / limit * (float)positiveExtent);
    return -math_truncToInt(-angle / limit * (float)negativeExtent);
}

void eye_centre(Character* ch) {
    ch->eyeS[0] = ch->eyeS[1] = 0;
    ch->eyeT[0] = ch->eyeT[1] = 0;
}

}  // namespace

// Takes the angles from a target, a cutscene or the running eye mode, clamps and scales them, then
// steps both eyes or applies the mode's own goals. A character without joints, kind data or a
// table entry is left as it is.
void character_updateHeadTracking(Character* ch) {
    if (ch->joints == nullptr) return;
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    const HeadJoint* head = eye_headOf(ch->kind);
    if (data == nullptr || head == nullptr) return;
    s32 slot = character_slotOf(ch);
    // Copied before the search, because character_findLookTarget clears the shared point. Kinds
    // whose search byte is 0 look at this copy.
    float target[3] = {character_eyeLinePoint[0], character_eyeLinePoint[1], character_eyeLinePoint[2]};
    if (head->search != 0)
        character_findLookTarget(target, head->joint, head->joint, slot, 90.0f, head->search - 1, 0);
    FloatMatrix* j = (FloatMatrix*)ch->joints + head->joint;
    j->m[0][3] = j->m[1][3] = j->m[2][3] = 0.0f;
    j->m[3][3] = 1.0f;
    bool hasTarget = target[0] != LOOK_NONE;
    float yaw = 0.0f, pitch = 0.0f;
    s8* goal = ch->eyeGoal;
    // The roll needs the goals of the last pass to take its old offset out again.
    s8 lastGoal[4] = {goal[0], goal[1], goal[2], goal[3]};
    s32 mode = -1;  // tracking
    if (ch->eyeTrackTimer == 0) {
        ch->eyeJoint = 0;
        goal[0] = goal[1] = goal[2] = goal[3] = 0;
        if (hasTarget) {
            // The flag is used up by the first tracking character with a target, so the stored
            // angles serve a single eye update.
            if (character_cutsceneAnglesFlag) {
                yaw = character_cutsceneAngles[0];
                pitch = character_cutsceneAngles[1];
                character_cutsceneAnglesFlag = 0;
            } else {
                float d[3] = {target[0] - j->m[3][0], target[1] - j->m[3][1], target[2] - j->m[3][2]}, l[3];
                for (s32 r = 0; r < 3; r++) l[r] = d[0] * j->m[r][0] + d[1] * j->m[r][1] + d[2] * j->m[r][2];
                character_lookAngles(&yaw, &pitch, 0, l[0], l[1], l[2]);
            }
        }
        float cutYaw[2], cutPitch[2];
        // An actor's cutscene values replace what the target gave, and they work without a target
        // too.
        if (cutscene_running != 0 && cutscene_actorLookValues(cutYaw, cutPitch, slot, 0) != 0) {
            yaw = cutYaw[0];
            pitch = cutPitch[0];
        }
    } else {
        if (ch->eyeTrackTimer != EYE_ENDLESS) {
            // Stops at 0 instead of wrapping: 1 tick left minus 2 would give 65535, the endless
            // value.
            ch->eyeTrackTimer = ch->eyeTrackTimer > game_frameTicks ? (u16)(ch->eyeTrackTimer - game_frameTicks) : 0;
        }
        mode = ch->eyeTrackMode;
        switch (mode) {
        case EYE_ROLL: {
            // During the roll eyeJoint is not a joint but two byte angles, one for each eye,
            // turning opposite ways. 256 steps are a full turn, so byte overflow does the
            // wrapping.
            u8 a = (u8)(ch->eyeJoint & 0xFF), b = (u8)(ch->eyeJoint >> 8);
            a = (u8)(a + 3 * game_frameTicks);
            b = (u8)(b - 4 * game_frameTicks);
            ch->eyeJoint = (u16)(a | b << 8);
            float r = EYE_ROLL_RADIUS;
            // The circle shrinks over the last 30 ticks: with 15 left the radius is 5.5 instead of
            // 11.
            if (ch->eyeTrackTimer < EYE_ROLL_FADE) r *= (float)ch->eyeTrackTimer / (float)EYE_ROLL_FADE;
            float pa = (float)a * (MATH_TWO_PI / 256.0f), pb = (float)b * (MATH_TWO_PI / 256.0f);
            goal[0] = (s8)math_truncToInt(cosf(pa) * r);
            goal[1] = (s8)math_truncToInt(sinf(pa) * r);
            goal[2] = (s8)math_truncToInt(cosf(pb) * r);
            goal[3] = (s8)math_truncToInt(sinf(pb) * r);
            break;
        }
        case EYE_SPIN:
            // The spin belongs to one animation. When another plays, the cleared timer makes the
            // next pass track normally.
            if (ch->animId != EYE_SPIN_ANIM) {
                ch->eyeTrackTimer = 0;
                break;
            }
            {
                s32 g = goal[0];
                // Bit 0 of eyeJoint is the direction. The goal climbs 3 per tick, falls 1 per tick
                // and turns round at 20 and -20.
                s32 dir = (ch->eyeJoint & 1) ? 1 : -1;
                g += dir > 0 ? 3 * (s32)game_frameTicks : -(s32)game_frameTicks;
                if (g >= 20) g = 20, ch->eyeJoint &= ~1u;
                if (g <= -20) g = -20, ch->eyeJoint |= 1u;
                goal[0] = goal[2] = (s8)g;
            }
            break;
        case EYE_OWN_JOINT:
            // In this mode eyeJoint is a joint number, and the check keeps the read within the
            // kind's joints.
            if (ch->eyeJoint < kindJointCounts[ch->kind]) {
                const FloatMatrix* o = (const FloatMatrix*)ch->joints + ch->eyeJoint;
                float d[3] = {o->m[3][0] - j->m[3][0], o->m[3][1] - j->m[3][1], o->m[3][2] - j->m[3][2]}, l[3];
                for (s32 r = 0; r < 3; r++) l[r] = d[0] * j->m[r][0] + d[1] * j->m[r][1] + d[2] * j->m[r][2];
                character_lookAngles(&yaw, &pitch, 0, l[0], l[1], l[2]);
                hasTarget = true;
            }
            break;
        case EYE_FIXED:
            // A goal byte of 127 becomes 45 degrees of yaw or 30 of pitch, the upper limits of the
            // clamp below.
            yaw = goal[0] * 0.35433072f;
            pitch = goal[1] * 0.23622048f;
            hasTarget = true;
            break;
        default: break;  // the glance, the attachment's view point and the special eyes follow their own goals
        }
    }
    if (yaw < -45.0f) yaw = -45.0f;
    if (yaw > 45.0f) yaw = 45.0f;
    if (pitch < -15.0f) pitch = -15.0f;
    if (pitch > 30.0f) pitch = 30.0f;
    // The wanted offsets within the kind's eye extents, stepped toward.
    const u8* e = data->drawBytes44;
    s32 wantS = eye_offset(yaw, 45.0f, e[0], e[1]);
    // The pitch limits differ, so the divisor follows the sign and either limit reaches the full
    // extent on its side.
    s32 wantT = eye_offset(pitch, pitch >= 0.0f ? 30.0f : 15.0f, e[2], e[3]);
    s32 step = hasTarget ? EYE_STEP : EYE_STEP_NO_TARGET;
    // Takes last pass's circle out so that the stepping works on the position beneath it. Without
    // this the circles would add up from pass to pass.
    if (mode == EYE_ROLL)
        for (s32 i = 0; i < 2; i++) {
            ch->eyeS[i] = (s16)(ch->eyeS[i] - lastGoal[2 * i]);
            ch->eyeT[i] = (s16)(ch->eyeT[i] - lastGoal[2 * i + 1]);
        }
    for (s32 i = 0; i < 2; i++) {
        ch->eyeS[i] = eye_stepToward(ch->eyeS[i], wantS, step);
        ch->eyeT[i] = eye_stepToward(ch->eyeT[i], wantT, step);
    }
    // These modes do not step: their goals overwrite the result of the stepping above.
    if (mode == EYE_GLANCE || mode == EYE_SPIN) {
        for (s32 i = 0; i < 2; i++) {
            ch->eyeS[i] = goal[2 * i];
            ch->eyeT[i] = goal[2 * i + 1];
        }
    } else if (mode == EYE_ROLL) {
        for (s32 i = 0; i < 2; i++) {
            ch->eyeS[i] = (s16)(ch->eyeS[i] + goal[2 * i]);
            ch->eyeT[i] = (s16)(ch->eyeT[i] + goal[2 * i + 1]);
        }
    }
    // Comes last, so that the eyes are centred whatever the mode has written.
    if (ch->renderFlags & RENDER_NO_HEAD_TURN) eye_centre(ch);
}
