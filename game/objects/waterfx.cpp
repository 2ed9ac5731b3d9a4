// The player's water effects and the screen rain. See waterfx.h.
#include "game/objects/waterfx.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Bubbles/wobble.h"
#include "game/Effects/Splat/splat.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    RIPPLE_SPRITE = 47,
    RIPPLE_HOOK = 4,          // the bubbles' wobble
    RAIN_DROP_PICKER = 0,     // one of three drop sprites
    OWNER_NONE = 255,
};

constexpr float RIPPLE_SKY = 19500.0f;      // the first probe starts this high
constexpr float RIPPLE_DEPTH = 250.0f;      // the second looks this far below the player
constexpr float RIPPLE_RATE = 0.195f;

// Cosine taken a quarter turn back (64 of the 256 units in a turn) is the sine: a = 64 gives
// cos(0) = 1.
float sinByte(s32 a) { return math_cosByteWrapped(a - 64); }

// The data area is untyped, so this cast holds just for tasks created with sizeof(RippleTaskData)
// bytes, as water_maybeRipple does.
RippleTaskData* rippleOf(TimedTask* task) { return (RippleTaskData*)task->data; }
// Drops and streaks keep different records in the same extra bytes. Which cast is valid depends on
// the size and handler the splat was spawned with.
WaterDrop* dropOf(Splat* s) { return (WaterDrop*)s->extra; }
RainStreak* streakOf(Splat* s) { return (RainStreak*)s->extra; }

// The fields every rain splat shares; the caller sets its own.
SplatTemplate rainTemplate() {
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = SPLAT_TIMED | SPLAT_LATE_KIND;
    t.fadeStart = 1;
    t.fadeRate = 255;
    // Three bytes, not four: alpha stays 0 from the memset, so each caller has to set colour[3] or
    // the splat starts with zero alpha.
    memset(t.colour, 255, 3);
    memset(t.colour2, 255, 4);
    t.intensity = 255;
    t.geometryClear = 0x200004;
    t.geometrySet = 0x1f0601;
    t.renderPreset = 25;
    t.renderBits2 = 0x80;
    t.renderBits3 = 0x20;
    return t;
}

// Caps a splat's timer at the rain task's own, so that it is not set to outlast the rain: 60 drawn
// with 20 on the task gives 20.
s16 rainTimer(s32 drawn, const TimedTask* task) { return (s16)(drawn < task->timer ? drawn : task->timer); }

}  // namespace

// ---- The player controller's hooks ----

void water_stillAbove(s32) {}
// Each call is just a chance; the spacing of the ripples comes from the draw at the top of
// water_maybeRipple.
void water_stillUnder(s32 player) { water_maybeRipple(player); }
void water_stayQuiet(s32) {}
void water_leave(s32 player) { water_splashScreen(player); }
void water_enter(s32 player) { water_clearScreen(player); }

// ---- Drops on the screen ----

void water_clearScreen(s32 player) {
    // The payload must stay an s16, because water_dropOnMessage copies exactly that many bytes. It
    // is a local, so a receiver must not keep the pointer.
    s16 data = (s16)player;
    splat_broadcast(WATER_MSG_CLEAR, &data);
}

// Reads the extra bytes as a WaterDrop, so it belongs to splats of WATER_DROP_TYPE. The stored
// player index keeps one player's dive from wiping another player's drops.
void water_dropOnMessage(Splat* s, void* data, s32 message) {
    if (message != WATER_MSG_CLEAR || data == nullptr) return;
    s16 player;
    memcpy(&player, data, sizeof player);
    if (player == dropOf(s)->player) object_kill(&s->head);
}

// Ten drops; each draws: acceleration, speed, half size, stretch, x, y,
// image, timer, alpha, the two mirror bits.
void water_splashScreen(s32 player) {
    const s32 picker = particle_levelSetting();
    // The unsigned cast lets one comparison catch both ends: -1 becomes a huge value and fails
    // too.
    if ((u32)picker >= PARTICLE_PICKERS) port_fatal("water drops: level setting %d has no sprite picker", (int)picker);
    for (s32 i = 0; i < WATER_SPLASH_DROPS; i++) {
        WaterDrop d;
        memset(&d, 0, sizeof d);
        d.player = (s16)player;
        // One draw per statement keeps the sequence listed above. A unit draw of 0.5 gives 157.5 *
        // 0.001 = 0.1575.
        d.acceleration = (105.0f + 105.0f * math_randomUnit()) * 0.001f;
        d.speed = 3.008f * math_randomUnit();
        const float half = (489.0f + 1579.0f * math_randomUnit()) * 0.01f;
        d.baseHalfHeight = half;
        d.stretch = (94.0f + 301.0f * math_randomUnit()) * 0.01f;
        SplatTemplate t;
        memset(&t, 0, sizeof t);
        t.x = -100.0f + 200.0f * math_randomUnit();
        // Sliding adds to y, so starting no lower than 48 leaves the drops room to run down.
        t.y = -100.0f + 148.0f * math_randomUnit();
        t.halfWidth = t.halfHeight = half;
        t.image = (u8)SpritePickerTable[picker]();
        t.timer = (s16)(50 + math_randomBelow(51));
        // Drawn here and stored further down, because the alpha comes before the two mirror bits
        // in the draw order.
        const u8 alpha = (u8)(100 + math_randomBelow(101));
        t.flags = 0x19;
        if (port_traced_random_next() & 1) t.flags |= SPLAT_MIRROR_S;
        if (port_traced_random_next() & 1) t.flags |= SPLAT_MIRROR_T;
        t.fadeStart = 20;
        t.fadeRate = 12;
        t.type = WATER_DROP_TYPE;
        t.colour[0] = t.colour[1] = t.colour[2] = 255, t.colour[3] = alpha;
        memset(t.colour2, 255, 4);
        t.intensity = 255;
        t.renderPreset = 7;
        t.combinePreset = 60;
        t.renderBits2 = 0x80;
        t.renderBits3 = 0x20;
        t.primMode = 0;
        t.envMode = 9;
        t.view = (u8)player;
        Splat* s = splat_spawnUnlessNear(&t, WATER_DROP_HANDLER, nullptr, 0, sizeof d, OWNER_NONE, 1);
        // The spawn may yield no splat; that drop is skipped, but its draws are already spent, so
        // the random sequence does not depend on it.
        if (s != nullptr) *dropOf(s) = d;
    }
}

s32 water_dropSlide(Splat* s) {
    WaterDrop* d = dropOf(s);
    const float f = game_frameTime;
    // The speeds at the start and end of the frame are both kept, because the stretch below uses
    // their average.
    const float v = d->speed, next = v + f * d->acceleration;
    s->t.y += f * v + 0.5f * d->acceleration * f;
    // Computed from the base each time, so the stretch follows the speed and does not pile up:
    // base 10, speeds 2 and 2.1, stretch 2 give 10 + 4.1 = 14.1.
    s->t.halfHeight = d->baseHalfHeight + (v + next) * d->stretch * 0.5f;
    d->speed = next;
    return 1;
}

// ---- Ripples ----

void water_maybeRipple(s32 player) {
    // Passes when the low four bits are zero, one value in 16. A call that stops here has used a
    // single random number.
    if ((port_traced_random_next() & 15) != 0) return;
    const float* at = player_getPosition(player);
    const float px = at[0], py = at[1], pz = at[2];
    const s32 h = (s32)(player_getHeadingDegrees(player) * MATH_DEG_TO_BYTE_ANGLE);
    // Spreads the direction by -20 to 20 byte units, about 28 degrees to either side of the
    // heading.
    const s32 a = h + (s32)math_randomBelow(41) - 20;
    const float d = 107.0f + 1903.0f * math_randomUnit();
    // Heading 0 points along negative z, hence the subtraction. The distance runs from 107 to 2010
    // units.
    const float x = px - d * sinByte(a), z = pz - d * math_cosByteWrapped(a);
    GroundHit hit;
    memset(&hit, 0, sizeof hit);
    const Vec3f sky = {x, RIPPLE_SKY, z};
    // The first probe runs from the sky down to the player's height. Without a surface above the
    // player there is nothing to rise to, and no ripple starts.
    if (!collision_findGroundNoCache(&sky, 0, &hit, py)) return;
    // Saved now because the second probe writes into the same hit record.
    const float surface = hit.height;
    const Vec3f below = {x, py, z};
    // The ripples start on the floor below, or at the depth limit if none is found: with py =
    // 1000, a floor at 900 gives 900 and no floor gives 750.
    const float rippleHeight =
        collision_findGroundNoCache(&below, 0, &hit, py - RIPPLE_DEPTH) ? hit.height : py - RIPPLE_DEPTH;
    const s32 timer = 5 + (s32)math_randomBelow(61);
    TimedTask* task = task_createSimple(timer, -1, RIPPLE_TASK_UPDATE, TASK_FLAG_COUNTDOWN, RIPPLE_TASK_KIND,
                                        sizeof(RippleTaskData), OWNER_NONE, 0);
    if (task == nullptr) return;
    RippleTaskData* r = rippleOf(task);
    *r = {{x, rippleHeight, z}, RIPPLE_RATE, 0.0f, surface};
}

// Turns a rate into whole particles and carries the remainder over. At 0.195 and a frame time of
// 1, the sixth call reaches 1.17, spawns one and leaves 0.17.
void ripple_update(TimedTask* task) {
    RippleTaskData* r = rippleOf(task);
    r->accumulator += r->rate * game_frameTime;
    // A loop, because one long frame can owe several particles.
    while (r->accumulator > 1.0f) {
        ripple_spawn(task, r->point);
        r->accumulator -= 1.0f;
    }
}

// One rising ripple particle; draws: the two mirror bits, the rise, life,
// alpha, size, the wobble's values in their order, the gravity.
void ripple_spawn(TimedTask* task, const float* point) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.renderPreset = 0xc01;
    t.flags = 0x3207;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.velocity = {0.0f, 1.2f * math_randomUnit(), 0.0f};
    t.life = (s16)(150 + math_randomBelow(152));
    t.alpha = (u8)(55 + math_randomBelow(151));
    // The size also scales the wobble amplitudes below: 200 gives size amplitudes of 30 to 80 and
    // sway amplitudes of 12 to 26.
    const float s = 100.0f + 200.0f * math_randomUnit();
    t.sizeX = t.sizeY = s;
    t.brightness = 255;
    t.sprite = RIPPLE_SPRITE;
    t.fadeStart = 50, t.fadeRate = 5, t.growStart = 0;
    t.growFactor = 0.0f;
    t.position = {point[0], point[1], point[2]};
    t.primMode = 5, t.envMode = 5;
    t.behaviourHook = RIPPLE_HOOK;
    t.deathHook = -1;
    t.preDrawHook = -1;
    WobbleData w;
    memset(&w, 0, sizeof w);
    w.baseSize = s;
    for (u8& rate : w.sizeRate) rate = (u8)(4 + math_randomBelow(5));
    for (float& amp : w.sizeAmp) amp = (0.15f + 0.25f * math_randomUnit()) * s;
    w.swayLimit = 1.2f;
    // The reciprocal of swayLimit (1 / 1.2); change the two together.
    w.swayScale = 0.8333333f;
    for (u8& rate : w.swayRate) rate = (u8)(2 + (port_traced_random_next() & 3));
    for (float& amp : w.swayAmp) amp = (0.06f + 0.07f * math_randomUnit()) * s;
    // The height of the surface found by the first probe, carried here through the task's data.
    w.ceiling = rippleOf(task)->surfaceHeight;
    t.gravity = (600.0f + 1005.0f * math_randomUnit()) * 0.001f;
    Particle* p = particle_spawnUnowned(&t, 2, sizeof w);
    if (p != nullptr) memcpy(p->data, &w, sizeof w);
}

// ---- Screen rain ----

void screenrain_update(TimedTask* task) {
    ScreenRainData* d = (ScreenRainData*)task->data;
    const s32 ticks = (s32)game_frameTicks;
    d->streakCountdown = (s16)(d->streakCountdown - ticks);
    // Zero still waits, so a count of 45 at one tick per frame fires on the 46th. The count is set
    // afresh rather than added to, so a long frame yields at most one streak.
    if (d->streakCountdown < 0) {
        SplatTemplate t = rainTemplate();
        t.halfWidth = 1.0f;
        t.halfHeight = 115.0f;
        t.image = SPLAT_NO_IMAGE;
        t.timer = rainTimer(20 + (s32)math_randomBelow(71), task);
        t.colour[3] = (u8)(40 + math_randomBelow(71));
        t.combinePreset = 84;
        t.envMode = 10;
        RainStreak r;
        // The template's x stays 0 here; screenrain_sway derives it from baseX.
        r.baseX = 280.0f * math_randomUnit() - 140.0f;
        r.amplitude = 50.0f * math_randomUnit();
        r.phase = MATH_TWO_PI * math_randomUnit();
        r.rate = 0.268f * math_randomUnit();
        Splat* s = splat_spawnUnlessNear(&t, SCREENRAIN_SWAY_HANDLER, nullptr, 0, sizeof r, task->ownerTag,
                                         task->list);
        if (s != nullptr) *streakOf(s) = r;
        // Outside the null test, so a failed spawn also waits out a full interval before the next
        // try.
        d->streakCountdown = (s16)(45 + math_randomBelow(41));
    }
    d->dropCountdown = (s16)(d->dropCountdown - ticks);
    if (d->dropCountdown < 0) {
        SplatTemplate t = rainTemplate();
        t.x = 280.0f * math_randomUnit() - 140.0f;
        t.y = 200.0f * math_randomUnit() - 100.0f;
        t.halfWidth = t.halfHeight = 1.0f + 2.0f * math_randomUnit();
        t.image = (u8)SpritePickerTable[RAIN_DROP_PICKER]();
        t.timer = rainTimer(5 + (s32)math_randomBelow(7), task);
        if (port_traced_random_next() != 0) t.flags |= SPLAT_MIRROR_S;
        if (port_traced_random_next() != 0) t.flags |= SPLAT_MIRROR_T;
        t.colour[3] = (u8)(80 + math_randomBelow(121));
        t.combinePreset = 85;
        t.envMode = 7;
        // Plain drops take no extra bytes, so streakOf must not be used on them.
        splat_spawnUnlessNear(&t, 0, nullptr, 0, 0, task->ownerTag, task->list);
        d->dropCountdown = (s16)(3 + math_randomBelow(11));
    }
}

s32 screenrain_sway(Splat* s) {
    RainStreak* r = streakOf(s);
    // Wrapping keeps the phase small, so that adding the rate does not lose precision over time.
    r->phase = math_wrapRadians(r->phase + r->rate * game_frameTime);
    // Set from the fixed base, so the sway does not drift: base 20, amplitude 30 and a phase of a
    // quarter turn give x = 50.
    s->t.x = r->baseX + math_sinf(r->phase) * r->amplitude;
    return 1;
}
