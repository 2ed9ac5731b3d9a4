// Camera quakes: one per player, a short jolt of the view along x, y and z and about the view axis.

#include "game/player/camera_quake.h"

#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

GAME_BSS2 CameraQuake cameraQuakes[4];

const CameraQuakePreset cameraQuakePresets[QUAKE_PRESET_COUNT] = {
    {{5, 5, 5, 5}, 30, 20, 30, 30, 7, 3},
    {{3, 4, 0, 0}, 13, 5, 7, 14, 3, 5},
    {{9, 4, 7, 0}, 13, 5, 7, 14, 3, 5},
    {{9, 4, 7, 0}, 13, 5, 7, 14, 3, 5},
    {{0, 12, 13, 3}, 1, 1, 1, 1, 4, 1},
    {{3, 4, 0, 0}, 13, 5, 7, 14, 3, 5},
    {{9, 4, 7, 0}, 13, 5, 7, 14, 3, 5},
    {{9, 4, 7, 0}, 13, 5, 7, 14, 3, 5},
    {{0, 12, 13, 3}, 1, 1, 1, 1, 4, 1},
};


static void player_clearQuakeOutputs(CameraQuake* q) {
    q->offset[0] = q->offset[1] = q->offset[2] = 0.0f;
    q->roll = 0.0f;
    q->amplitude = 0.0f;
}

void player_resetQuake(s32 player) {
    CameraQuake* q = &cameraQuakes[player & 3];
    q->time = -1.0f;
    q->phase = QUAKE_PHASE_DONE;
    player_clearQuakeOutputs(q);
}

void player_startCameraQuake(s32 player, s32 preset, u32 reportPhases) {
    // A preset number past the table starts nothing.
    if (preset < 0 || preset >= (s32)QUAKE_PRESET_COUNT) return;
    const CharacterBrain* brain = (const CharacterBrain*)player_get(player)->behaviour;
    if (brain != nullptr && brain->deathState != 0) return;
    const CameraQuakePreset* p = &cameraQuakePresets[preset];
    CameraQuake* q = &cameraQuakes[player & 3];
    for (s32 i = 0; i < 4; i++) q->frequency[i] = (float)p->frequency[i];
    q->attack = (float)p->attack;
    q->decay = (float)p->decay;
    q->sustain = (float)p->sustain;
    q->release = (float)p->release;
    q->peak = (float)p->peak;
    q->sustainLevel = (float)p->sustainLevel;
    q->phaseEnd[0] = q->attack;
    q->phaseEnd[1] = q->phaseEnd[0] + q->decay;
    q->phaseEnd[2] = q->phaseEnd[1] + q->sustain;
    q->phaseEnd[3] = q->phaseEnd[2] + q->release;
    q->rate[0] = q->peak / q->attack;
    q->rate[1] = (q->peak - q->sustainLevel) / q->decay;
    q->rate[2] = 0.0f;
    q->rate[3] = q->sustainLevel / q->release;
    q->phase = QUAKE_PHASE_ATTACK;
    q->time = 0.0f;
    q->amplitude = 0.0f;
    q->reportPhases = reportPhases;
}

// The oscillation of frequency f (cycles per 30 ticks) at the quake's time.
static float player_quakeWave(const CameraQuake* q, float f) {
    return math_sinf(q->time / 30.0f * f * MATH_TWO_PI);
}

// Moves phase `from` to the next one when the quake reports its phases.
static void player_quakeAdvancePhase(CameraQuake* q, u32 from) {
    if (q->reportPhases != 0 && q->phase == from) q->phase = from + 1;
}

void player_updateQuake(s32 player) {
    CameraQuake* q = &cameraQuakes[player & 3];
    if (q->time == -1.0f || q->phase == QUAKE_PHASE_DONE) return;
    if ((player_get(player)->cameraFlags[0] & QUAKE_CAMERA_FLAG_HOLD) != 0) return;

    float sign = (port_traced_random_next() & 1) != 0 ? 1.0f : -1.0f;
    q->offset[0] = sign * q->amplitude * player_quakeWave(q, q->frequency[0]);
    q->offset[1] = q->amplitude * player_quakeWave(q, q->frequency[1]);
    q->offset[2] = -q->amplitude * player_quakeWave(q, q->frequency[2]);
    q->roll = -q->amplitude * player_quakeWave(q, q->frequency[3]);

    float r = game_frameTime;
    if (q->time < q->phaseEnd[0]) {
        q->amplitude += q->rate[0] * r;
        player_quakeAdvancePhase(q, QUAKE_PHASE_ATTACK);
    } else if (q->time < q->phaseEnd[1]) {
        q->amplitude -= q->rate[1] * r;
        player_quakeAdvancePhase(q, QUAKE_PHASE_DECAY);
    } else if (q->time < q->phaseEnd[2]) {
        player_quakeAdvancePhase(q, QUAKE_PHASE_SUSTAIN);
    } else if (q->time < q->phaseEnd[3]) {
        q->amplitude -= q->rate[3] * r;
        player_quakeAdvancePhase(q, QUAKE_PHASE_RELEASE);
    } else {
        // The end (also when a long frame jumped past it): nothing of the
        // quake stays in the view and the quake stops.
        player_clearQuakeOutputs(q);
        q->time = -1.0f;
        q->phase = QUAKE_PHASE_DONE;
        return;
    }
    q->time += (float)game_frameTicks;
}
