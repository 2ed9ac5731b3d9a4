// View shakes: objects of kind 57 that shake one player's view with six sine oscillators, three that move the view
// along x, y and z and three that turn it (degrees), each with its own amplitude and speed.

#include "game/player/view_shake.h"

#include <cmath>
#include <cstring>

#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "port_ram.h"

// Builds shakes from presets and, at each update, adds their sine waves into the offsets of the
// shaken player. Creation runs from a preset row through player_viewShakeFromPreset to
// player_createViewShake, which allocates one object holding the head, the envelope and, for some
// rows, a point. Each update lets the envelope or a timer decide whether the shake is ending, then
// advances the six phases. Shakes of one player add up here, so the offsets have to be cleared
// before a new round of updates or the old sums carry over.
GAME_BSS2 ViewShakeOffsets viewShakeOffsets[4];


struct ViewShakePresetRow {
    ViewShakePreset values;
    s8 fade;       // the fade callback, -1 none
    u8 hasPoint;   // the caller's point record follows the envelope
};

static const ViewShakePresetRow viewShakePresets[VIEW_SHAKE_PRESET_COUNT] = {
    {{{10, 4, 7, 0x1.8FAACCp-1f /* 0.7806, bits 0x3F47D566 */, 0.2869f, 0.8888f}, {0.666f, 1.194f, 1.01f, 0.4353f, 0.5867f, 0.7097f}, 6, 17, 48},
     VIEW_SHAKE_NO_CALLBACK, 0},
    {{{20, 19, 53, 0, 0, 1.4778f}, {0.602f, 1.021f, 1.191f, 0, 0, 2.905f}, 3, 5, 30}, VIEW_SHAKE_NO_CALLBACK, 0},
    {{{10, 7, 6, 1.0029f, 0.4977f, 1.4306f}, {0.654f, 1.062f, 0.321f, 0.5169f, 0.7728f, 0.1756f}, 2, 27, 15},
     VIEW_SHAKE_NO_CALLBACK, 0},
    {{{7, 11, 5, 0.4321f, 0.6329f, 0.8082f}, {0.276f, 0.539f, 0.439f, 1.6727f, 0.4947f, 0.9894f}, 5, 15, 12},
     VIEW_SHAKE_NO_CALLBACK, 0},
    {{{8, 17, 4, 0.7614f, 1.5707f, 1.2668f}, {0.587f, 0.906f, 0.403f, 1.1592f, 0.6973f, 1.3464f}, 5, 3, 45},
     VIEW_SHAKE_FADE_SCENE, 0},
    {{{15, 10, 19, 0.5397f, 0.7679f, 0.9881f}, {1.045f, 0.636f, 1.404f, 0.4526f, 0.485f, 0.6843f}, 5, 5, 25},
     VIEW_SHAKE_FADE_POINT, 1},
    {{{15, 10, 19, 0.5397f, 0.7679f, 0.9881f}, {1.045f, 0.636f, 1.404f, 0.4526f, 0.485f, 0.6843f}, 5, 5, 25},
     VIEW_SHAKE_FADE_POINT, 1},
    {{{8, 12, 9, 0.5f, 0.2f, 0.3f}, {1.156f, 0.964f, 0.458f, 2.2786f, 1.9194f, 1.525f}, 4, 10, 16},
     VIEW_SHAKE_NO_CALLBACK, 0},
};

// Returns 0 once the envelope is over, which makes the update start finishing the shake; any other
// result keeps it going.
typedef s32 (*ViewShakeEnvelopeFn)(ViewShake* shake);
typedef float (*ViewShakeFadeFn)(ViewShake* shake);

static const ViewShakeEnvelopeFn viewShakeEnvelopes[] = {player_shakeEnvelope};
// Indexed by the fade number of a preset row, so the order here has to match the VIEW_SHAKE_FADE
// constants.
static const ViewShakeFadeFn viewShakeFades[] = {fx_sceneShakeStrength, player_shakePointFade};

// The twelve values of a shake are its six amplitudes, then its six speeds.
static void shake_setValues(ViewShake* s, const float* v) {
    for (s32 i = 0; i < 6; i++) {
        s->head.amplitude[i] = v[i];
        s->head.speed[i] = v[6 + i];
    }
}

static const CharacterBrain* shake_brain(s32 player) {
    // The mask wraps the player number into the four slots, so 5 reads slot 1.
    return (const CharacterBrain*)player_get(player & 3)->behaviour;
}

// Returns null for a preset out of range, a missing point or a refused creation, so callers can't
// count on getting a shake.
ViewShake* player_startViewShake(s32 preset, s32 player, const ViewShakePoint* point, s32 owner, s32 list) {
    if (preset < 0 || preset >= VIEW_SHAKE_PRESET_COUNT) return nullptr;
    const ViewShakePresetRow* row = &viewShakePresets[preset];
    // A shake that fades from a point needs the point.
    if (row->hasPoint != 0 && point == nullptr) return nullptr;
    u32 extra = row->hasPoint != 0 ? (u32)sizeof(ViewShakePoint) : 0u;
    ViewShake* s = player_viewShakeFromPreset(&row->values, player, row->fade, extra, owner, list);
    // The point is copied into the object, so the caller's record need not outlive this call.
    if (s != nullptr && row->hasPoint != 0) memcpy(player_viewShakePoint(s), point, sizeof(ViewShakePoint));
    return s;
}

ViewShake* player_viewShakeFromPreset(const ViewShakePreset* preset, s32 player, s32 fade, u32 extraSize, s32 owner,
                                      s32 list) {
    // Both lengths are divisors for the rates below; a sustain of 0 is fine and just skips the
    // plateau.
    if (preset->attack == 0.0f || preset->release == 0.0f) return nullptr;
    ViewShakeEnvelope env;
    ViewShakeHead head;
    memset(&head, 0, sizeof head);
    for (s32 i = 0; i < 6; i++) {
        env.value[i] = preset->amplitude[i];
        env.value[6 + i] = preset->speed[i];
    }
    for (s32 i = 0; i < 12; i++) {
        // Rates are per unit of frame time: an amplitude of 10 with an attack of 5 rises by 2 per
        // unit.
        env.attackRate[i] = env.value[i] / preset->attack;
        env.releaseRate[i] = env.value[i] / preset->release;
    }
    env.attack = preset->attack;
    env.sustain = preset->sustain;
    env.release = preset->release;
    env.elapsed = 0.0f;
    // Set even when the row has no fade, because the update also checks the index and keeps full
    // strength for -1.
    head.flags = VIEW_SHAKE_USE_FADE;
    head.envelope = VIEW_SHAKE_ENVELOPE_DEFAULT;
    head.fade = (s8)fade;
    head.timer = VIEW_SHAKE_TIMER_START;
    head.player = (u8)player;
    memcpy(head.amplitude, preset->amplitude, sizeof head.amplitude);
    memcpy(head.speed, preset->speed, sizeof head.speed);
    // The extra bytes for a point are added to the envelope's own size, so both fit in the same
    // allocation.
    ViewShake* s = player_createViewShake(&head, extraSize + VIEW_SHAKE_ENVELOPE_SIZE, owner, list);
    if (s != nullptr) memcpy(player_viewShakeEnvelope(s), &env, sizeof env);
    return s;
}

ViewShake* player_createViewShake(const ViewShakeHead* head, u32 extraSize, s32 owner, s32 list) {
    const CharacterBrain* brain = shake_brain(head->player);
    // No shake is created while the player's brain has aimFromView set; a player without a brain
    // is still allowed one.
    if (brain != nullptr && brain->aimFromView != 0) return nullptr;
    ViewShake* s = (ViewShake*)object_create(VIEW_SHAKE_KIND, list, VIEW_SHAKE_SIZE + extraSize, 1, owner,
                                             HEAP_MODE_REFUSE);
    if (s == nullptr) return nullptr;
    memcpy(&s->head, head, sizeof s->head);
    for (s32 i = 0; i < 6; i++) {
        // Matches phase 0, which lies in the first half of the sine; the update compares against
        // it to notice a half-cycle change.
        s->firstHalf[i] = 1;
        s->phase[i] = 0.0f;
    }
    return s;
}

void player_clearViewShakeOffsets() { memset(viewShakeOffsets, 0, sizeof viewShakeOffsets); }

// Scales amplitudes and speeds together, so the shake also quickens during the attack and slows
// during the release. With a value of 10 and an attack of 5, elapsed 3 gives 6.
s32 player_shakeEnvelope(ViewShake* s) {
    ViewShakeEnvelope* env = player_viewShakeEnvelope(s);
    env->elapsed += game_frameTime;
    float t = env->elapsed;
    float v[12];
    if (t < env->attack) {
        for (s32 i = 0; i < 12; i++) v[i] = env->attackRate[i] * t;
    } else if (t < env->attack + env->sustain) {
        for (s32 i = 0; i < 12; i++) v[i] = env->value[i];
    } else if (t < env->attack + env->sustain + env->release) {
        float into = t - env->attack - env->sustain;
        for (s32 i = 0; i < 12; i++) v[i] = env->value[i] - into * env->releaseRate[i];
    } else {
        // Leaves the head's values alone, so the last amplitudes and speeds carry the finishing
        // swing and speeds already zeroed by the update stay zero.
        return 0;
    }
    shake_setValues(s, v);
    return 1;
}

float player_shakePointFade(ViewShake* s) {
    const ViewShakePoint* p = player_viewShakePoint(s);
    return player_distanceFade(s, p->point, p->nearDistance, p->width, p->inverseWidth);
}

// Full strength inside nearDistance, then a linear drop to 0 across width. This needs inverseWidth
// to be 1 / width: with near 100, width 200 and inverse 0.005, a distance of 150 gives 0.75.
float player_distanceFade(ViewShake* s, const float* point, float nearDistance, float width, float inverseWidth) {
    const float* eye = player_getPosition(s->head.player);
    float dx = point[0] - eye[0], dy = point[1] - eye[1], dz = point[2] - eye[2];
    float d = sqrtf(dx * dx + dy * dy + dz * dz);
    if (d < nearDistance) return 1.0f;
    if (d > nearDistance + width) return 0.0f;
    return 1.0f - (d - nearDistance) * inverseWidth;
}

void player_updateViewShake(ObjectHeader* inst, ObjectHeader* next) {
    ViewShake* s = (ViewShake*)inst;
    ViewShakeHead* h = &s->head;
    // A timed shake never calls its envelope, so its amplitudes and speeds stay as created until
    // the timer drops below 0.
    if ((h->flags & VIEW_SHAKE_TIMED) != 0) {
        h->timer = (s16)(h->timer - (s32)game_frameTicks);
        if (h->timer < 0) h->flags |= VIEW_SHAKE_FINISHING;
    } else if (h->envelope >= 0 && h->envelope < (s32)(sizeof viewShakeEnvelopes / sizeof viewShakeEnvelopes[0])) {
        if (viewShakeEnvelopes[h->envelope](s) == 0) h->flags |= VIEW_SHAKE_FINISHING;
    }

    float fade = 1.0f;
    if ((h->flags & VIEW_SHAKE_USE_FADE) != 0 && h->fade >= 0 &&
        h->fade < (s32)(sizeof viewShakeFades / sizeof viewShakeFades[0])) {
        fade = viewShakeFades[h->fade](s);
    }

    ViewShakeOffsets* out = &viewShakeOffsets[h->player & 3];
    bool moving = false;
    for (s32 i = 0; i < 6; i++) {
        // A speed of 0 marks an oscillator that is unused or has already stopped.
        if (h->speed[i] == 0.0f) continue;
        float phase = s->phase[i] + h->speed[i] * game_frameTime;
        while (phase >= MATH_TWO_PI) phase -= MATH_TWO_PI;
        while (phase < 0.0f) phase += MATH_TWO_PI;
        u8 firstHalf = phase < MATH_PI ? 1 : 0;
        // A finishing oscillator runs on until its sine crosses zero, at pi or at the wrap, so the
        // view settles without a jump. For example, a step from phase 3.0 to 3.3 passes pi and
        // stops it.
        if ((h->flags & VIEW_SHAKE_FINISHING) != 0 && firstHalf != s->firstHalf[i]) {
            h->speed[i] = 0.0f;
            phase = 0.0f;
        } else {
            moving = true;
        }
        s->phase[i] = phase;
        s->firstHalf[i] = firstHalf;
        // The fade scales only the output; phases keep advancing at fade 0, so the shake is felt
        // again if the strength returns.
        float value = math_sinf(phase) * h->amplitude[i] * fade;
        if (i < 3) out->translation[i] += value;
        else out->rotation[i - 3] += value;
    }
    // Reached once no oscillator is running any more, so the object outlives its envelope until
    // the last one has crossed zero.
    if (!moving) object_kill(inst);
}
