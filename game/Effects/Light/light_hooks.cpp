// Small light hooks of the shared tables: the track hook that keeps a light while its character lives, and the lamp
// level's flickering lamps.

#include "game/Effects/Light/light_hooks.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/timed_task.h"
#include "game/Effects/Light/light_behaviours.h"
#include "game/collision/collision_nodes.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/texture.h"
#include "game/levels/effect_objects.h"
#include "game/particles/light_record.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Drives small moving and flickering lights and the textures that go with them. A task scatters
// runner lights over a ground box and fills their data blocks; the runner hook then moves such a
// light along the ground until its time is used up, and the track hook compares a stored character
// with a stored id. The lamp code shares two globals: the flicker hook advances the counter and
// flips the lit bytes, and the segment binder reads both to pick textures, so the picture follows
// whatever the flicker hook last left there.
enum : s32 {
    LAMP_FLIP_LIT = 70,    // in 1000 a frame
    LAMP_FLIP_DARK = 35,
    WATER_FRAMES = 3,
    WATER_COUNTER_PER_FRAME = 4,
    WATER_SEGMENT = 2,      // this frame; the next frame in the segment after
    LAMP_FIRST_SEGMENT = 4,
    LAMP_DARK_TEXTURE = 364,
    LAMP_LIT_TEXTURE = 3197,
    TEXTURE_PRIORITY = 0,
};

static const u16 fx_waterTextures[WATER_FRAMES] = {1547, 1548, 1549};

// Lamp i has one index throughout: byte i here, light group LAMP_LEVEL_FIRST_GROUP + i and texture
// segment LAMP_FIRST_SEGMENT + i.
GAME_BSS2 u8 fx_lampLit[LAMP_LEVEL_LAMPS];
GAME_BSS2 u8 fx_lampCounter;

// The character pointer and its id byte sit behind the track block.
s32 fx_lightTrackCharacter(LightEffect* e) {
    const LightTrackBlock* t = (const LightTrackBlock*)lightEffect_data(e);
    const Character* ch = *(Character* const*)(t + 1);
    u8 id = *((const u8*)(t + 1) + sizeof(Character*));
    // The id is compared as well as the pointer, so the hook also returns 0 when the same storage
    // now holds a character with another id.
    return ch != nullptr && ch->classId != 0 && ch->id == id;
}

// No ground under the point: the collision's answer.
static constexpr s32 NO_GROUND = -10000;

s32 fx_lightGroundRunner(LightEffect* e) {
    LightGroundRunBlock* r = (LightGroundRunBlock*)lightEffect_data(e);
    const float t = light_frameTime();
    r->x += t * r->velocityX;
    r->z += t * r->velocityZ;
    // The block keeps the position as floats and only the query and the light get whole units, so
    // slow movement still adds up from frame to frame. The probe starts from the fixed probe
    // height, not from the light's last height.
    const s32 ground = collision_groundHeightAt((s32)r->x, (s32)r->probeHeight, (s32)r->z, nullptr);
    const float y = ground == NO_GROUND ? r->fallbackHeight : (float)ground;
    if (e->light != nullptr) {
        e->light->x = (s16)(s32)r->x;
        e->light->y = (s16)(s32)y;
        e->light->z = (s16)(s32)r->z;
    }
    r->timer -= t;
    return r->timer > 0.0f ? 1 : 0;
}

enum : s32 {
    RUNNER_FLAGS = LIGHT_FX_OWNS_LIGHT,
    RUNNER_BEHAVIOUR = 19,
    RUNNER_TIMER = 300,
    RUNNER_COLOUR = 255,
    RUNNER_INTENSITY = 255,
    RUNNER_MASK = 255,
    RUNNER_DATA_BYTES = 64,
};

void fx_taskLightRunners(TimedTask* task) {
    LightRunnersData* d = (LightRunnersData*)task->data;
    const float t = light_frameTime();
    // The fraction left over carries to the next update: with a rate of 0.25, no random part and a
    // frame time of 1, one light is due on every fourth update.
    d->accumulator += (d->rate + math_randomUnit() * d->rateRange) * t;
    while (d->accumulator >= 1.0f) {
        // Taken off before the skips below, so a light that can't be made still uses up its unit
        // and the loop ends.
        d->accumulator -= 1.0f;
        float px[2], pz[2];
        for (s32 k = 0; k < 2; k++) {
            const float u = math_randomUnit(), v = math_randomUnit();
            px[k] = d->cornerX + u * d->edgeAX + v * d->edgeBX;
            pz[k] = d->cornerZ + u * d->edgeAZ + v * d->edgeBZ;
        }
        const float dx = px[1] - px[0], dz = pz[1] - pz[0];
        const float length = sqrtf(dx * dx + dz * dz);
        // Two equal points give no direction, and the velocity below divides by this length.
        if (length == 0.0f) continue;
        // Picks which of the two points is the start; the sign below turns the direction to match.
        // With x at 10 and 40 and a start at 40, dx is 30 and the sign -1, so the light runs back
        // toward 10.
        const s32 from = (s32)(port_traced_random_next() & 1);
        const float speed = d->speed + math_randomUnit() * d->speedRange;
        if (speed <= 0.0f) continue;
        u8 params[6] = {RUNNER_FLAGS, RUNNER_BEHAVIOUR, 0, 0, (u8)(d->valueA >> 8), 0};
        const s16 timer = RUNNER_TIMER;
        // The timer fills bytes 2 and 3 of the parameters, in the machine's own byte order.
        memcpy(params + 2, &timer, sizeof timer);
        const s32 at[3] = {(s32)px[from], (s32)d->fallbackHeight, (s32)pz[from]};
        LightEffect* e = light_create(params, at, RUNNER_INTENSITY, RUNNER_COLOUR, RUNNER_COLOUR, RUNNER_COLOUR,
                                      RUNNER_MASK, 0, RUNNER_DATA_BYTES, task->ownerTag, task->list);
        if (e == nullptr) continue;
        LightGroundRunBlock* r = (LightGroundRunBlock*)lightEffect_data(e);
        memset(r, 0, RUNNER_DATA_BYTES);
        const float sign = from == 0 ? 1.0f : -1.0f;
        r->light = e->light;
        r->x = px[from];
        r->z = pz[from];
        r->velocityX = sign * dx / length * speed;
        r->velocityZ = sign * dz / length * speed;
        r->fallbackHeight = d->fallbackHeight;
        r->probeHeight = d->probeHeight;
        // Exactly the time the run takes, so the light ends at the other point. For dx 180, dz 240
        // and speed 5 the length is 300, the velocity 3 and 4, and the timer 60.
        r->timer = length / speed;
    }
}

// Each lamp flips at most once a frame; one going dark gives a flash sound
// and switches its group's lights off, one lighting up switches them on.
void fx_levelFlickerLamps(s32 first) {
    if (first != 0) return;
    fx_lampCounter++;
    for (s32 i = 0; i < LAMP_LEVEL_LAMPS; i++) {
        s32 chance = fx_lampLit[i] ? LAMP_FLIP_LIT : LAMP_FLIP_DARK;
        // With an even draw a lit lamp stays lit for about 14 frames (1000 / 70) and a dark one
        // dark for about 29 (1000 / 35).
        if ((s32)math_randomBelow(1000) >= chance) continue;
        fx_lampLit[i] = fx_lampLit[i] ? 0 : 1;
        if (fx_lampLit[i] == 0) {
            light_sendMessage(LAMP_LEVEL_FIRST_GROUP + i, LIGHT_MSG_FLASH_SOUND, 0);
            light_sendMessage(LAMP_LEVEL_FIRST_GROUP + i, LIGHT_MSG_ON, 0);
        } else {
            light_sendMessage(LAMP_LEVEL_FIRST_GROUP + i, LIGHT_MSG_OFF, 0);
        }
    }
}

void fx_levelTickViewTimers(s32) { dbobj_tickViewTimers(); }

// Points one display-list segment at a texture's address; the segment table holds four-byte words,
// so segment 2 is written at offset 8.
static DisplayListCommand* fx_bindSegment(DisplayListCommand* gfx, s32 segment, s32 texture) {
    const u32 address = texture_getAddress(texture, nullptr, TEXTURE_PRIORITY, 0);
    return dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | (u32)segment * 4), address);
}

// The lamp level's segments: the water's frame and the one after it, then
// each lamp's dark or lit texture.
DisplayListCommand* segtex_bindWaterSegments(DisplayListCommand* gfx) {
    // A counter of 9 gives 9 / 4 = 2, so frame 2 is bound, and the ring step takes the following
    // segment back to frame 0.
    const s32 frame = fx_lampCounter / WATER_COUNTER_PER_FRAME % WATER_FRAMES;
    gfx = fx_bindSegment(gfx, WATER_SEGMENT, fx_waterTextures[frame]);
    gfx = fx_bindSegment(gfx, WATER_SEGMENT + 1, fx_waterTextures[math_ringNext(frame, WATER_FRAMES)]);
    for (s32 i = 0; i < LAMP_LEVEL_LAMPS; i++)
        gfx = fx_bindSegment(gfx, LAMP_FIRST_SEGMENT + i, fx_lampLit[i] ? LAMP_LIT_TEXTURE : LAMP_DARK_TEXTURE);
    return gfx;
}
