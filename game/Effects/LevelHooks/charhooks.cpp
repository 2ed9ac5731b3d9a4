// Character hooks of one effect file. See charhooks.h.
#include "game/Effects/LevelHooks/charhooks.h"

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_classes.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"

// Adjusts a character's finished joint matrices, chooses its face sets and appends pose entries to
// a list. The matrix hooks reach a joint through one helper, while the pose hooks append through
// put and return the new end, so calls can be chained. The pulse phase and the swing value are
// single globals rather than per-character state, so two stepping calls in one frame move them
// twice as far.
GAME_BSS2 s16 charfx_pulsePhase;
GAME_BSS2 s16 charfx_swingValue;

namespace {

enum : s32 {
    PIN_JOINT = 1,
    PULSE_JOINT = 62,
    PULSE_STEP = 720,
    PULSE_STEP_BITS01 = 2000,
    PULSE_STEP_BITS23 = 3000,
    SWING_ANIMATION = 33,
    SWING_STEP = 546,
    SWING_LOW = -6553,
    SWING_HIGH = 5461,
    SWING_FIRST_TARGET = 178,  // joints 29 to 34, x
    SWING_TARGET_STRIDE = 6,
    STATE_TARGET_B = 104,      // joint 17, x
    STATE_TARGET = 14,         // joint 2, z
    HEADING_TARGET = 26,       // joint 4, y
    FACE_ANIMATION = 20,
    EYES_DURING_ANIMATION = 27,
    EYES = 12,
    MOUTH = 19,
    MOUTH_BITS01 = 20,
    MOUTH_BITS23 = 23,
    CUTSCENE_TRACK0 = 1,
};

enum : u32 {
    STATE_BITS01 = 0x3,
    STATE_BITS23 = 0xC,
};

constexpr float PIN_HEIGHT = 2706.0f;
constexpr float PULSE_BASE = 0.9f;
constexpr float PULSE_RANGE = 0.35f;

FloatMatrix* joint(Character* ch, s32 j) { return (FloatMatrix*)ch->joints + j; }

PoseAdjustment* put(PoseAdjustment* at, s32 target, s32 value) {
    at->target = (u16)target;
    at->value = (s16)value;
    return at + 1;
}

// The whole mask must be present: for 0x3, a state of 1 or 2 fails while 3 or 7 passes.
bool bothSet(u32 word, u32 bits) { return (word & bits) == bits; }

}  // namespace

void charfx_pinJoint1(Character* ch) {
    if (ch->joints == nullptr) return;
    FloatMatrix* m = joint(ch, PIN_JOINT);
    m->m[3][0] = ch->posX;
    m->m[3][1] = PIN_HEIGHT;
    m->m[3][2] = ch->posZ;
}

void charfx_pulseJointScale(Character* ch) {
    u32 state = (u32)character_kindValue(ch);
    // Bits 2 and 3 win over bits 0 and 1, so a state of 0xF steps by 3000. charfx_setFace keeps
    // the same priority by testing them last.
    s32 step = bothSet(state, STATE_BITS23) ? PULSE_STEP_BITS23
               : bothSet(state, STATE_BITS01) ? PULSE_STEP_BITS01
                                              : PULSE_STEP;
    // The phase advances before the joints test, so the pulse keeps time even while the character
    // has no matrices.
    charfx_pulsePhase = (s16)(charfx_pulsePhase + step * (s32)game_frameTicks);
    if (ch->joints == nullptr) return;
    // The cosine is mapped to 0..1, so the scale runs from 0.9 to 1.25; phase 0 gives the largest
    // size.
    float e = (1.0f + math_cosf((float)charfx_pulsePhase * MATH_HEADING_TO_RAD)) * 0.5f;
    float scale = PULSE_BASE + PULSE_RANGE * e;
    FloatMatrix* m = joint(ch, PULSE_JOINT);
    // Row 3, the translation, is left out so that the joint grows in place. The multiply is
    // cumulative: a second call on the same matrices would scale them again.
    for (s32 row = 0; row < 3; row++)
        for (s32 col = 0; col < 3; col++) m->m[row][col] *= scale;
}

void charfx_setFace(Character* ch) {
    ch->faceEyeSet = ch->animId == FACE_ANIMATION ? EYES_DURING_ANIMATION : EYES;
    u32 state = (u32)character_kindValue(ch);
    u8 mouth = MOUTH;
    if (bothSet(state, STATE_BITS01)) mouth = MOUTH_BITS01;
    if (bothSet(state, STATE_BITS23)) mouth = MOUTH_BITS23;
    ch->faceMouthSet = mouth;
}

PoseAdjustment* charfx_swingParams(PoseAdjustment* list, s32 slot) {
    s32 move = SWING_STEP * (s32)game_frameTicks;
    s32 v = charfx_swingValue;
    // The sum is clamped in 32 bits before it is narrowed. At one tick per call the full swing of
    // 12014 takes 23 calls, the last one cut short by the limit.
    if (characters[slot].animId == SWING_ANIMATION) v = v - move < SWING_LOW ? SWING_LOW : v - move;
    else v = v + move > SWING_HIGH ? SWING_HIGH : v + move;
    charfx_swingValue = (s16)v;
    // Writes targets 178, 184 and so on to 208 with one value; the list needs room for all six
    // pairs.
    for (s32 i = 0; i < CHARFX_SWING_PAIRS; i++) list = put(list, SWING_FIRST_TARGET + SWING_TARGET_STRIDE * i, v);
    return list;
}

PoseAdjustment* charfx_stateParams(PoseAdjustment* list, s32 slot) {
    Character* ch = &characters[slot];
    list = put(list, STATE_TARGET_B, (s16)character_kindValueB(ch));
    return put(list, STATE_TARGET, (s16)character_kindValue(ch));
}

PoseAdjustment* charfx_headingParam(PoseAdjustment* list, s32 slot) {
    // The list comes back unchanged here, so no heading pair is added.
    if (cutscene_running == CUTSCENE_TRACK0) return list;
    return put(list, HEADING_TARGET, characters[slot].heading);
}

s32 charfx_noop(s32 x) { return x; }
