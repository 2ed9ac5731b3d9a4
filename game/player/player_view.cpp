// The camera's output: sequence tracks, the look-at view matrix and the wobble.
//
// A sequence track is a short recorded camera motion: one 24-byte record a
// retrace, played into six accumulators while the player's timed pending
// event runs. Every read of a record is bounded by its track's count, so an
// event naming a bad or missing track, or one that outlives its track, adds
// nothing.
#include "game/player/player_view.h"

#include "game/characters/character.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/rom_assets.h"
#include "game/flow/frame_state.h"
#include "port_convert.h"
#include "port_ram.h"

GAME_BSS2 SequenceTrack sequenceTracks[SEQUENCE_TRACK_COUNT];

enum : u32 {
    PLAYER_STATE_MOVED_BY_EVENT = 0x4,  // stateFlags: the camera was moved by an event this frame
    PLAYER_STATE_WOBBLE = 0x8,          // stateFlags: wobble as under water
};

static const float NO_WATER = -10000.0f;
static const float TRACK_DECAY = 0.92f;       // the accumulators lose 8 % a frame
static const float WOBBLE_MOVING = 0.04f;
static const float WOBBLE_STILL = 0.03f;
static const float WOBBLE_MENU = 0.003f;
static const float WOBBLE_STEP = 2.5f * MATH_PI / 180.0f;  // phase per retrace

void player_adoptSequenceTrack(s32 n, void* block, u32 size) {
    SequenceTrack* track = &sequenceTracks[n];
    track->records = nullptr;
    track->count = 0;
    if (block == nullptr) return;
    // A cut-off record would be converted and read past the asset's end.
    if (size % sizeof(SequenceRecord) != 0) {
        port_log("sequence track %d refused: %u bytes is not a whole number of %u-byte records\n", n, size,
                 (u32)sizeof(SequenceRecord));
        return;
    }
    port_convert_words24(block, size);
    track->records = (SequenceRecord*)block;
    track->count = (s32)(size / sizeof(SequenceRecord));
}

void player_loadSequenceTracks() {
    for (s32 n = 0; n < SEQUENCE_TRACK_COUNT; n++) {
        u32 size = 0;
        void* block = rom_loadAsset(&size, 3, 2, 27, n);
        player_adoptSequenceTrack(n, block, size);
    }
}

const SequenceRecord* player_sequenceRecord(s32 track, u32 tick) {
    if (track < 0 || track >= SEQUENCE_TRACK_COUNT) return nullptr;
    const SequenceTrack* t = &sequenceTracks[track];
    if (t->records == nullptr || tick >= (u32)t->count) return nullptr;
    return &t->records[tick];
}

u32 player_sequenceLength(s32 track) {
    if (track < 0 || track >= SEQUENCE_TRACK_COUNT || sequenceTracks[track].records == nullptr) return 0;
    return (u32)sequenceTracks[track].count;
}

void player_addSequenceTrack(Player* player, bool lookFlag) {
    bool running = player->pendingEventState != 0;
    float* acc = player->trackAccumulators;
    if (!lookFlag || !running) {
        for (s32 i = 0; i < 6; i++) acc[i] *= TRACK_DECAY;
    }
    if (!running) return;
    // An event that has just started has played nothing yet, whatever ticks
    // its last run left behind.
    u32 tick = player->pendingEventState == 1 ? 0 : player->pendingEventTicks;
    const SequenceRecord* record = player_sequenceRecord((s32)player->pendingEventValue, tick);
    if (record == nullptr) return;
    for (s32 i = 0; i < 3; i++) {
        acc[i] += record->rotation[i];
        acc[3 + i] += record->translation[i];
    }
}

// A unit vector, or false (and the vector unchanged) when it has no length.
static bool view_unit(double v[3]) {
    double len = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(len > 0.0)) return false;
    len = 1.0 / __builtin_sqrt(len);
    for (s32 i = 0; i < 3; i++) v[i] *= len;
    return true;
}

void mtx_lookAtIntoFixed(const Vec3f* eye, const Vec3f* target, const Vec3f* up, FixedMatrix* dst) {
    // The camera's axes: back (from the target to the eye), right = up x back,
    // true up = back x right. An eye on the target looks down -z, and a view
    // straight along `up` takes x as its right, rather than dividing by zero.
    double back[3] = {(double)eye->x - target->x, (double)eye->y - target->y, (double)eye->z - target->z};
    if (!view_unit(back)) back[0] = 0.0, back[1] = 0.0, back[2] = 1.0;
    double right[3] = {up->y * back[2] - up->z * back[1], up->z * back[0] - up->x * back[2],
                       up->x * back[1] - up->y * back[0]};
    if (!view_unit(right)) right[0] = 1.0, right[1] = 0.0, right[2] = 0.0;
    double top[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                     back[0] * right[1] - back[1] * right[0]};
    view_unit(top);
    const double* axes[3] = {right, top, back};
    double p[3] = {eye->x, eye->y, eye->z};
    FloatMatrix m;
    for (s32 c = 0; c < 3; c++) {
        for (s32 r = 0; r < 3; r++) m.m[r][c] = (float)axes[c][r];
        m.m[3][c] = (float)-(p[0] * axes[c][0] + p[1] * axes[c][1] + p[2] * axes[c][2]);
    }
    m.m[0][3] = 0.0f, m.m[1][3] = 0.0f, m.m[2][3] = 0.0f, m.m[3][3] = 1.0f;
    mtx_toFixed(&m, dst);
}

FixedMatrix* player_viewMatrix(const Player* player) {
    FixedMatrix* block = game_frameParity ? playerMatrixB : playerMatrixA;
    return &block[player->playerNumber];
}

static float player_wantedWobble(const Player* player) {
    u32 mask = player->modeMask[0];
    bool underWater = player->waterLevel != NO_WATER && player->eye[1] < player->waterLevel;
    bool wobbleFlag = (player->stateFlags & PLAYER_STATE_WOBBLE) && !(mask & CAMERA_HELD);
    if (underWater || wobbleFlag) {
        bool moves = player->character != nullptr && player->character->speed != 0.0f;
        return moves ? WOBBLE_MOVING : WOBBLE_STILL;
    }
    if (mask & CAMERA_MENU) return WOBBLE_MENU;
    return 0.0f;
}

void player_updateWobble(Player* player) {
    float wanted = player_wantedWobble(player);
    if (wanted != 0.0f) {
        player->wobblePhase += (float)game_frameTicks * WOBBLE_STEP;
        while (player->wobblePhase > MATH_PI) player->wobblePhase -= 2.0f * MATH_PI;
    }
    if (player->firstFrames || (player->stateFlags & PLAYER_STATE_MOVED_BY_EVENT)) {
        player->wobbleAmplitude = wanted;
        player->wobbleSpeed = 0.0f;
    } else {
        math_springStep(&player->wobbleAmplitude, &player->wobbleSpeed, wanted, 0.2f, 0.4f, player->frameTime);
    }
    float a = player->wobbleAmplitude;
    float phase = player->wobblePhase;
    FixedMatrix scale;
    mtx_scaleFixed(&scale, 1.0f + 2.0f * a + 2.0f * a * math_sinf(phase), 1.0f + a + a * math_cosf(phase), 1.0f);
    FixedMatrix* view = player_viewMatrix(player);
    // The scale acts in view space, after the view's own transform.
    mtx_multiplyFixed(view, &scale, view);
}
