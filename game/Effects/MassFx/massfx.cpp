// The mass effect. Phases: idle -> filling (a start request, or the idle
// timer reaching 600 ticks after a request) -> full (300 streaks) ->
// emptying (a stop request or 120 ticks full) -> idle (no streak left: sound
// stopped, table freed). Streaks leave only when they wrap, four marked a
// frame while emptying, so the shower thins from the edges of the cube.
//
// Every streak knows its table entry. A new streak takes a free entry, never
// a live one, since a resumed shower fills again while marked streaks are
// still on their way out; and a streak whose entry no longer names it (the
// table was freed or cleared) ends itself.
#include "game/Effects/MassFx/massfx.h"

#include <cstring>

#include "game/collision/collision_nodes.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_fpu.h"
#include "port_ram.h"

// Keeps a cube of falling rain sprites around the first player's view. massfx_update steps the
// phase machine once per call: it creates streaks, marks them for leaving, moves the cube's centre
// and scatters splashes. The sprites then run on their own hooks, and massfx_driftStreak does the
// removal, lowering the count and emptying the table entry when a marked streak wraps. Both sides
// meet in the global state, where the count has to match the filled table entries, since phase
// changes and sound volume are derived from it.
GAME_BSS MassEffectState massfx;

namespace {

enum : s32 {
    MASSFX_OWNER = 255,
    MASSFX_LIST = 0,
    MASSFX_HEAP_TAG = 0,
    MASSFX_SPAWN_PER_FRAME = 4,
    MASSFX_RETIRE_PER_FRAME = 4,
    MASSFX_FULL_TICKS = 119,      // a full shower lasts while the timer is at most this
    MASSFX_SOUND = 111,
    MASSFX_SOUND_VOLUME = 200,
    MASSFX_FILL_VOLUME = 16384,
    MASSFX_EMPTY_VOLUME = 8192,
    // A parameter of the looping sound that the filling shower holds at 0.
    MASSFX_SOUND_PARAM_HELD = 8192,
    MASSFX_SPLASH_SPACING = 30,   // one splash attempt a frame per 30 streaks
    MASSFX_NO_GROUND = -10000,
    MASSFX_MAX_TILT = 0x3200,
    MASSFX_STREAK_SPRITE = 17,
    MASSFX_SPLASH_SPRITE = 18,
    MASSFX_STREAK_FLAGS = 0x8C00,
    MASSFX_SPLASH_FLAGS = 0x9804,  // dies at the end of its animation
};

// A signed remainder 500 of the second generator: -499..499.
// The other traced draw (math_randomAlt) with a signed remainder: no shared helper gives that.
s32 massfx_offset() { return (s32)port_traced_random_bits() % MASSFX_HALF_CUBE; }

Player* massfx_player() { return player_get(0); }

// The horizontal distance from the sprite to the first player's camera target.
float massfx_distance(const MassStreak* s) {
    const Player* p = massfx_player();
    float dx = (float)s->position[0] - p->target[0];
    float dz = (float)s->position[2] - p->target[2];
    return port_sqrtf(dx * dx + dz * dz);
}

void massfx_setAlpha(MassStreak* s, u8 alpha) {
    for (s32 v = 0; v < 8; v++) s->vertices[v][15] = alpha;
}

// The colours and texture coordinates of the sprite's vertices, when the
// rotating sprites' texture records are loaded.
void massfx_setVertices(MassStreak* s, u8 alpha) {
    if (objsprite_rotatingInfos != nullptr) objsprite_setVertices(&s->header, 255, 255, 255, alpha);
    massfx_setAlpha(s, alpha);
}

ObjectHeader* massfx_createSprite(MassStreak* record) {
    // The record is a whole MassStreak so that its fields have names, but the sprite is created
    // from the bytes after the header; anything set in the local header is not passed on.
    return objsprite_createRotating((const u8*)record + sizeof(ObjectHeader), MASSFX_OWNER, MASSFX_LIST);
}

s32 massfx_freeSlot() {
    for (s32 n = 0; n < MASSFX_STREAKS; n++)
        if (massfx.table[n] == nullptr) return n;
    return -1;
}

// Adds one streak near the camera target. The table entry and the count change together, after the
// sprite exists, so a refused creation leaves the entry free for a later attempt.
void massfx_spawnStreak(s32 randomHeight, u16 flags) {
    s32 slot = massfx_freeSlot();
    if (slot < 0) return;
    const Player* p = massfx_player();
    MassStreak r;
    memset(&r, 0, sizeof r);
    r.massFlags = flags;
    r.slot = (u16)slot;
    r.speed = 51;
    s32 r1 = massfx_offset();
    s32 r2 = massfx_offset();
    // The draw is centred on the target while the cube's centre lies about 500 away from it, so a
    // new streak can start outside the cube and be wrapped in by its first drift step.
    r.position[0] = (s16)(math_truncToInt(p->target[0]) + r1);
    r.position[2] = (s16)(math_truncToInt(p->target[2]) + r2);
    s32 y = math_truncToInt(p->target[1]);
    r.position[1] = (s16)(randomHeight ? y + massfx_offset() : y + MASSFX_HALF_CUBE);
    // One draw sets both length and speed, so longer streaks fall faster: k = 7 gives height 42
    // and fall speed 17.
    s32 k = (s32)math_randomBelow(10);
    r.width = 4;
    r.height = (s16)(35 + k);
    r.fallSpeed = (s16)(10 + k);
    r.flags = MASSFX_STREAK_FLAGS;
    r.sprite = MASSFX_STREAK_SPRITE;
    r.update = MASSFX_HOOK_STREAK;
    massfx_setVertices(&r, 80);
    ObjectHeader* streak = massfx_createSprite(&r);
    if (streak == nullptr) return;
    massfx.table[slot] = streak;
    massfx.count++;
}

// Marks the last live streak not yet leaving.
void massfx_retireOne() {
    for (s32 n = MASSFX_STREAKS - 1; n >= 0; n--) {
        MassStreak* s = (MassStreak*)massfx.table[n];
        if (s != nullptr && !(s->massFlags & MASSFX_STREAK_LEAVES)) {
            s->massFlags |= MASSFX_STREAK_LEAVES;
            return;
        }
    }
}

void massfx_freeTable() {
    heap_free(massfx.table);
    massfx.table = nullptr;
}

// Puts the centre 500 units from the camera target along the view angles. With both angles 0 it is
// (px, py, pz - 500), which leaves the target on a face of the cube rather than in its middle.
void massfx_placeCentre() {
    const Player* p = massfx_player();
    s32 px = math_truncToInt(p->target[0]), py = math_truncToInt(p->target[1]), pz = math_truncToInt(p->target[2]);
    float a = p->viewAngles[1], b = p->viewAngles[2];
    massfx.centre[0] = (s16)math_truncToInt((float)px - 500.0f * math_cosine(a) * math_sine(b));
    massfx.centre[1] = (s16)math_truncToInt((float)py + 500.0f * math_sine(a));
    massfx.centre[2] = (s16)math_truncToInt((float)pz - 500.0f * math_cosine(a) * math_cosine(b));
}

// Tries n random columns of the cube and drops a splash on the ground found there; columns without
// ground are skipped. Splashes enter neither the table nor the count, so massfx_clear does not
// reach them.
void massfx_spawnSplashes(s32 n) {
    for (s32 i = 0; i < n; i++) {
        s32 x = massfx.centre[0] + massfx_offset();
        s32 z = massfx.centre[2] + massfx_offset();
        s32 y = collision_groundHeightAt(x, 10000, z, nullptr);
        if (y == MASSFX_NO_GROUND) continue;
        MassStreak r;
        memset(&r, 0, sizeof r);
        r.speed = 128;
        r.position[0] = (s16)x, r.position[1] = (s16)y, r.position[2] = (s16)z;
        r.width = 25, r.height = 25;
        r.flags = MASSFX_SPLASH_FLAGS;
        r.sprite = MASSFX_SPLASH_SPRITE;
        r.update = MASSFX_HOOK_SPLASH;
        massfx_setVertices(&r, 255);
        massfx_createSprite(&r);
    }
}

void massfx_stepGusts(s32 t) {
    // The difference is taken in signed 32 bits because the timer is a byte: timer 2 with 3 ticks
    // gives -1 and starts a new gust, where a byte would wrap to 255.
    if ((s32)massfx.gustTimer - t >= 1) {
        massfx.gustTimer = (u8)(massfx.gustTimer - t);
        return;
    }
    u32 g = port_traced_random_bits();
    u32 h = port_traced_random_bits();
    // 39 lies between the two strength ranges, so calm and strong spells alternate: a calm one
    // lasts 60 to 122 ticks, a strong one 20 to 50.
    if (massfx.gustStrength > 39) {
        massfx.gustStrength = (u8)((h & 15) + 20);
        massfx.gustTimer = (u8)(g % 63 + 60);
    } else {
        massfx.gustStrength = (u8)((h & 15) + 170);
        massfx.gustTimer = (u8)(g % 31 + 20);
    }
}

void massfx_stepIdle(s32 t, bool trackRunning) {
    if (massfx.request == MASSFX_REQ_NONE) return;
    // massfx_reset leaves the timer at the threshold, so the first request after it starts on the
    // next update instead of waiting 600 ticks.
    if (massfx.request == MASSFX_REQ_START_NOW || massfx.timer >= MASSFX_START_TICKS) {
        massfx.table = (ObjectHeader**)heap_alloc(MASSFX_STREAKS * sizeof(ObjectHeader*), MASSFX_HEAP_TAG, 0, 1,
                                                  HEAP_MODE_REFUSE);
        if (massfx.table == nullptr) return;  // tried again next frame
        // massfx_freeSlot takes a null entry as free, so the table has to be cleared before the
        // first spawn.
        memset(massfx.table, 0, MASSFX_STREAKS * sizeof(ObjectHeader*));
        massfx.timer = 0;
        massfx.phase = MASSFX_FILLING;
        massfx.soundHandle = (u16)sound_play(MASSFX_SOUND, MASSFX_SOUND_VOLUME, 64, 0, 128);
    } else if (!trackRunning) {
        massfx.timer = (s16)(massfx.timer + t);
    }
}

// Adds up to four streaks a step, so an empty shower needs at least 75 steps to fill. The request
// is not looked at here: a stop takes effect once the full phase is reached.
void massfx_stepFilling(s32 t) {
    if (massfx.count == MASSFX_STREAKS) {
        massfx.phase = MASSFX_FULL;
        massfx.timer = 0;
        return;
    }
    for (s32 i = 0; i < MASSFX_SPAWN_PER_FRAME && massfx.count < MASSFX_STREAKS; i++)
        massfx_spawnStreak(1, MASSFX_STREAK_HIDDEN);
    if (massfx.timer > 10 && massfx.count < MASSFX_STREAKS) {
        // The volume grows with the count: 150 streaks give 150 * 16384 / 300 = 8192.
        sound_setParam(massfx.soundHandle, SOUND_PARAM_VOLUME, massfx.count * MASSFX_FILL_VOLUME / MASSFX_STREAKS);
        sound_setParam(massfx.soundHandle, MASSFX_SOUND_PARAM_HELD, 0);
    }
    massfx.timer = (s16)(massfx.timer + t);
}

void massfx_stepFull(s32 t, bool trackRunning) {
    if (massfx.request == MASSFX_REQ_STOP) {
        massfx.phase = MASSFX_STOP_NOW;
        // From here the timer holds the count at the start of emptying, which massfx_stepEmptying
        // divides by.
        massfx.timer = massfx.count;
    } else if (massfx.request == MASSFX_REQ_NONE || massfx.timer > MASSFX_FULL_TICKS) {
        massfx.timer = massfx.count;
        massfx.phase = MASSFX_EMPTYING;
    } else if (massfx.request == MASSFX_REQ_RESUME && !trackRunning) {
        massfx.timer = (s16)(massfx.timer + t);
    }
}

void massfx_stepEmptying() {
    if (massfx.count == 0) {
        massfx.phase = MASSFX_IDLE;
        massfx.timer = 0;
        sound_stop(massfx.soundHandle);
        massfx_freeTable();
        return;
    }
    for (s32 i = 0; i < MASSFX_RETIRE_PER_FRAME; i++) massfx_retireOne();
    // The volume falls with the share of streaks left: started at 300 with 150 remaining it is
    // 4096. The test avoids a division by zero, since massfx_levelHook zeroes the timer after each
    // update.
    if (massfx.timer != 0)
        sound_setParam(massfx.soundHandle, SOUND_PARAM_VOLUME, massfx.count * MASSFX_EMPTY_VOLUME / massfx.timer);
}

}  // namespace

// Sets the starting state. The table pointer is dropped without being freed and the sound is left
// alone, unlike in massfx_clear(2).
void massfx_reset() {
    massfx.phase = MASSFX_IDLE;
    massfx.count = 0;
    massfx.request = MASSFX_REQ_NONE;
    massfx.table = nullptr;
    massfx.timer = MASSFX_START_TICKS;
    massfx.gustTimer = 240;
    massfx.gustStrength = 20;
}

void massfx_clear(s32 type) {
    if (type == 2) {
        massfx.request = MASSFX_REQ_NONE;
        massfx.phase = MASSFX_IDLE;
        if (massfx.table != nullptr) {
            for (s32 n = 0; n < MASSFX_STREAKS; n++) {
                ObjectHeader* s = massfx.table[n];
                // The entry is emptied before the kill, so a streak whose hook still runs no
                // longer finds itself in the table.
                massfx.table[n] = nullptr;
                if (s != nullptr) object_kill(s);
            }
            massfx_freeTable();
        }
        sound_stop(massfx.soundHandle);
        massfx.timer = 0;
        massfx.count = 0;
    } else if (type == 3) {
        // A resume skips the idle wait, or turns an emptying shower back to filling. Streaks
        // already marked still leave at their next wrap and are replaced by new ones.
        if (massfx.phase == MASSFX_IDLE)
            massfx.timer = MASSFX_START_TICKS;
        else if (massfx.phase == MASSFX_EMPTYING)
            massfx.phase = MASSFX_FILLING;
        massfx.request = MASSFX_REQ_RESUME;
    } else {
        massfx.request = (s8)type;
    }
}

void massfx_update(s32 track) {
    s32 t = (s32)game_frameTicks;
    bool trackRunning = cutscene_runningOf(track) != 0;
    massfx_stepGusts(t);
    switch (massfx.phase) {
    case MASSFX_IDLE: massfx_stepIdle(t, trackRunning); break;
    case MASSFX_FILLING: massfx_stepFilling(t); break;
    case MASSFX_FULL: massfx_stepFull(t, trackRunning); break;
    case MASSFX_EMPTYING: massfx_stepEmptying(); break;
    case MASSFX_STOP_NOW: {
        // Marks all streaks at once instead of four a frame. Clearing the request afterwards keeps
        // the idle phase from starting another shower.
        for (s32 n = massfx.count; n > 0; n--) massfx_retireOne();
        massfx.phase = MASSFX_EMPTYING;
        massfx.request = MASSFX_REQ_NONE;
        if (massfx.count == 0) return;
        break;
    }
    }
    if (massfx.count != 0) {
        massfx_placeCentre();
        // 300 streaks give ten attempts a frame, fewer than 30 give none.
        massfx_spawnSplashes(massfx.count / MASSFX_SPLASH_SPACING);
    }
}

void massfx_levelHook(s32) {
    massfx_update(0);
    // With the timer held at 0 the idle wait and the full phase's timeout do not run out. A resume
    // through massfx_clear still starts an idle shower, as it sets the timer to the threshold just
    // before the next update.
    massfx.timer = 0;
}

// Wraps v into centre +/- 500; true when it moved.
static bool massfx_wrap(s16* v, s32 centre) {
    // Moves by one cube width at most per call: with centre 200 the range is -300..700, and 710
    // becomes -290. A value exactly on the edge stays.
    if (*v < centre - MASSFX_HALF_CUBE) {
        *v = (s16)(*v + 2 * MASSFX_HALF_CUBE);
        return true;
    }
    if (*v > centre + MASSFX_HALF_CUBE) {
        *v = (s16)(*v - 2 * MASSFX_HALF_CUBE);
        return true;
    }
    return false;
}

void massfx_driftStreak(ObjectHeader* inst) {
    MassStreak* s = (MassStreak*)inst;
    if (massfx.table == nullptr || s->slot >= MASSFX_STREAKS || massfx.table[s->slot] != inst) {
        object_kill(inst);  // its shower is gone
        return;
    }
    s32 t = (s32)game_frameTicks;
    // 80 at the target, 40 at a distance of 500, 0 from 1000 on. The clamp matters because a
    // negative value cast to a byte would turn bright.
    s32 alpha = math_truncToInt(80.0f - massfx_distance(s) * 80.0f / 1000.0f);
    if (alpha < 0) alpha = 0;
    s32 gust = (s32)massfx.gustStrength * (s32)((port_traced_random_next() & 255) + 128) >> 5;
    // Adding the gust and keeping eight ninths makes the tilt follow the wind smoothly, settling
    // near eight times a steady gust: gust 80 leads to about 640, byte angle 2.
    s32 tilt = math_truncToInt((float)(s->tilt + gust) * 0.88889f);
    if (tilt > MASSFX_MAX_TILT) tilt = MASSFX_MAX_TILT;
    s->tilt = (s16)tilt;
    s32 step = s->fallSpeed * t;
    s->position[0] = (s16)math_truncToInt((float)s->position[0] + (float)step * math_sinByte((u32)(tilt >> 8)));
    s->position[1] = (s16)math_truncToInt((float)s->position[1] - (float)step * math_cosByte((u32)(tilt >> 8)));
    bool wrapped = false;
    // The |= has no short circuit, so all three axes are wrapped even after the first one moved. A
    // moving centre can cause a wrap too.
    for (s32 i = 0; i < 3; i++) wrapped |= massfx_wrap(&s->position[i], massfx.centre[i]);
    if ((s->massFlags & MASSFX_STREAK_LEAVES) && wrapped) {
        massfx.count--;
        massfx.table[s->slot] = nullptr;
        object_kill(inst);
        return;
    }
    // A new streak stays invisible until it crosses a face of the cube, so it does not pop up in
    // mid-air.
    if (s->massFlags & MASSFX_STREAK_HIDDEN) {
        if (wrapped)
            s->massFlags &= ~MASSFX_STREAK_HIDDEN;
        else
            alpha = 0;
    }
    massfx_setAlpha(s, (u8)alpha);
}

void massfx_fadeSplash(ObjectHeader* inst) {
    MassStreak* s = (MassStreak*)inst;
    // Fades more slowly than the streaks: 255 at the target, 175 at a distance of 500.
    massfx_setAlpha(s, (u8)math_truncToInt(255.0f - massfx_distance(s) * 160.0f / 1000.0f));
}
