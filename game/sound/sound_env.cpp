// The sound-environment modes.
#include "game/sound/sound_env.h"

#include <cmath>

#include "game/flow/lifecycle.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/level_state.h"
#include "game/sound/audio_setup.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

// Picks one effect mode per update and turns it into parameters for the two effect buses. The
// setters mostly just store requests in sound_environment; sound_updateEffectMode resolves them,
// computes new values and sends those that differ from the stored ones. The stored values are also
// where the glides start, so a transition continues from the last value set.
GAME_BSS SoundEnvironment sound_environment;

enum : s32 {
    ENV_PARAM_A = 9,  // the bus's effect parameters that A and B set
    ENV_PARAM_B = 8,
};

static const float ENV_DEFAULT_A = 11025.0f;
static const float ENV_PI = 3.14159265f;

void sound_setEffectMode(s32 mode) { sound_environment.baseMode = mode; }

void sound_setEffectModeOverride(s32 mode) {
    // Mode 3 puts the default group at 0 on each update, so leaving it through this setter has to
    // put back 1.
    if (sound_environment.overrideMode == 3 && mode != 3) sound_defaultGroup = 1;
    sound_environment.overrideMode = mode;
}

void sound_setEffectModeAlt(s32 mode) { sound_environment.secondMode = mode; }

void sound_clearEffectModes() {
    SoundEnvironment* e = &sound_environment;
    e->baseMode = e->overrideMode = e->secondMode = 0;
    e->mode4Phase = 0;
}

// The player's state that selects mode 1 (the level may turn that off).
static bool env_playerStateMode() {
    if (!music_playerFlag()) return false;
    return level_descriptor == nullptr || !(level_descriptor->musicFlag & 1);
}

// A mode of 0 means no request. With override 0, second 2 and base 5 the answer is 2, whatever the
// player's state.
static s32 env_activeMode(const SoundEnvironment* e) {
    s32 fallback = env_playerStateMode() ? 1 : e->baseMode;
    return e->overrideMode != 0 ? e->overrideMode : e->secondMode != 0 ? e->secondMode : fallback;
}

static float env_glide(float value, float target, float share) { return value + (target - value) * share; }

void sound_updateEffectMode() {
    SoundEnvironment* e = &sound_environment;
    float a[2] = {ENV_DEFAULT_A, ENV_DEFAULT_A}, b[2] = {0.0f, 0.0f}, c = 0.0f;
    float ph = e->phase;
    switch (env_activeMode(e)) {
    case 1:
        c = 13.0f;
        b[0] = 127.0f;
        // Swings between 319 and 719, one full sine per 120 units of phase.
        a[0] = 519.0f + 200.0f * sinf(ph * ENV_PI / 60.0f);
        break;
    case 2:
        c = 70.0f;
        b[0] = 127.0f;
        a[0] = 450.0f + 200.0f * sinf(ph * ENV_PI / 9.0f);
        break;
    case 3:
        b[0] = env_glide(e->b[0], 127.0f, 0.08f);
        c = env_glide(e->c, 52.0f, 0.08f);
        a[0] = env_glide(e->a[0], 436.0f + 282.0f * sinf(ph * 7.0f * ENV_PI / 180.0f), 0.08f);
        sound_defaultGroup = 0;
        break;
    case 4:
    case 5:
        b[1] = 127.0f;
        a[1] = env_activeMode(e) == 4 ? 400.0f : 520.0f;
        if (env_activeMode(e) == 4) e->mode4Phase = 1;
        sound_defaultGroup = 0;
        break;
    default:
        // After mode 4, a[1] closes 5% of its gap to 11000 per call: from 400 the first step gives
        // 930. After about 33 calls it passes 9000 and the group returns to 1; the next call
        // without a mode uses the default 11025.
        if (e->mode4Phase) {
            a[1] = env_glide(e->a[1], 11000.0f, 0.05f);
            if (a[1] >= 9000.0f) {
                e->mode4Phase = 0;
                sound_defaultGroup = 1;
            }
        }
        break;
    }
    e->phase = ph + game_frameTime;
    // The zeroed sent makes the first call send c even though it equals the stored 0.
    if (c != e->c || e->sent != 1.0f) {
        for (s32 i = 0; i < (s32)AUDIO_PLAYERS; i++) sequence_setEffectParam(i, c / 127.0f, 1.0f);
        e->c = c;
        e->sent = 1.0f;
    }
    // Player p's values set the parameters of effect bus p.
    for (s32 p = 0; p < 2; p++) {
        if (a[p] != e->a[p]) sequence_setEffectParams(p, p, ENV_PARAM_A, 0, (s32)a[p]);
        if (b[p] != e->b[p]) sequence_setEffectParams(p, p, ENV_PARAM_B, 0, (s32)b[p]);
        e->a[p] = a[p];
        e->b[p] = b[p];
    }
    e->baseMode = 0;
}

GAME_BSS s32 sound_cutsceneWord;
