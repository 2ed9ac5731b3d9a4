// Small effect hooks and the level effect tasks. See leveltasks.h.
#include "game/Effects/LevelTasks/leveltasks.h"

#include <cmath>
#include <cstring>

#include "game/Effects/PouringStream/pouringstream.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/core/prop.h"
#include "game/core/texture.h"
#include "game/core/timed_task.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/glare.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/quad.h"
#include "game/objects/weapons/explosion.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Holds small level effects that other code triggers through hooks, messages and timed tasks.
// Simple state, such as the one-shot flag, the sound timer and the segment counter, lives in
// globals shared between calls, while the drip and bubble tasks keep their state in their own data
// block. Those two tasks add a random fraction to an accumulator on each update and spend it in
// whole units, each unit being one try at a drop or one bubble. Drops then fall through their own
// sprite update, and the segment binder reads the counter that the step hook advances.
GAME_BSS2 u8 levelfx_oneShot;
GAME_BSS2 u8 levelfx_ambientTimer;
GAME_BSS2 u16 segtex_animCounter;

namespace {

enum : s32 {
    LEVEL_OWNER = 255,
    LEVEL_LIST = 1,
    // The ambient sound.
    AMBIENT_SURFACE_BITS = 0x1F,
    AMBIENT_SURFACE_A = 3, AMBIENT_SURFACE_B = 4,
    AMBIENT_SOUND = 15, AMBIENT_VOLUME = 18000,
    AMBIENT_DELAY = 192, AMBIENT_DELAY_RANGE = 63,
    AMBIENT_PAN = 32, AMBIENT_PAN_RANGE = 63,
    // The animated segments.
    COUNTER_PER_FRAME = 256,
    TEXTURE_PRIORITY = 0,
    // The legs.
    LEG_FIRST_JOINT = 41, LEG_JOINT_STRIDE = 4,
    // The landing burst.
    LANDING_PRESET = 5, LANDING_SOUND = 17, LANDING_VOLUME = 21000,
    // Signal lamps.
    SIGNAL_FIRST_ROW = 12, SIGNAL_ROWS = 3, SIGNAL_STATES = 4,
    SIGNAL_LIT = 0x2,
    // The drops.
    DROP_SPRITE = 106, DROP_RENDER = 3, DROP_COMBINE = 34, DROP_LIFE = 100,
    DROP_BUILDER = 34, DROP_ENV_MODE = 7,
    DROP_ALPHA = 155, DROP_ALPHA_RANGE = 100,
    // The ground points.
    GROUND_POINT_TIMER = 51, GROUND_POINT_TIMER_RANGE = 130,
    BUBBLE_SPRITE = 108, BUBBLE_HOOK = 22,
};

// In the leg joint's own space, so the contact point turns with the leg.
const Vec3f LEG_CONTACT_POINT = {0.0f, -45.0f, 0.0f};
const float LANDING_DEPTH = 300.0f;
const float CEILING_SEARCH_LIMIT = 10000.0f;  // no bound: any ceiling above
const u32 DROP_FLAGS = 0x01CC0061;
const u32 BUBBLE_GEOMETRY = 0x200005, BUBBLE_FLAGS = 0x80DE07, MIRROR_X = 0x80, MIRROR_Y = 0x40;
const u16 BUBBLE_PRESETS = 0x5103;
const float GROUND_POINT_CHANCE = 0.222f;
const float GROUND_POINT_SPREAD = 80.0f, GROUND_POINT_DISTANCE = 2000.0f;

// The colour word each signal state gives a lamp of rows 12, 13 and 14; 0: dark.
const u16 SignalColours[SIGNAL_ROWS][SIGNAL_STATES] = {
    {0, 0x00FF, 0x00FF, 0xFF00},
    {0, 0, 0x00FF, 0xFF00},
    {0, 0, 0, 0xFF00},
};

// The data block must have been created with at least the size of this struct; the cast checks
// nothing.
CeilingDripData* dripOf(TimedTask* t) { return (CeilingDripData*)t->data; }
GroundPointData* groundPointOf(TimedTask* t) { return (GroundPointData*)t->data; }

void startDrop(TimedTask* task, const Vec3f* at) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = DROP_SPRITE;
    t.renderPreset = DROP_RENDER;
    t.combinePreset = DROP_COMBINE;
    t.life = DROP_LIFE;
    memset(t.colour, 255, sizeof t.colour);
    t.halfWidth = 10.0f + 25.0f * math_randomUnit();
    t.halfHeight = 60.0f + 60.0f * math_randomUnit();
    t.position = *at;
    // The rotation carries the fall (gravity, speed) and the scale the growth.
    t.rotation = {(409.0f * math_randomUnit() - 1308.0f) / 1000.0f, 0.0f, 0.0f};
    // Here x is the growth per time unit and y the current size, which starts at 0. At these rates
    // a drop needs about 7 to 43 time units to reach full size in ceilingdrip_dropFall.
    t.scale = {(23.0f + 121.0f * math_randomUnit()) / 1000.0f, 0.0f, 1.0f};
    t.flags = DROP_FLAGS;
    t.alpha = (u8)math_randomRange(DROP_ALPHA, DROP_ALPHA_RANGE);
    t.primMode = 0;
    t.envMode = DROP_ENV_MODE;
    QuadColours white;
    for (QuadColour& c : white.corner) c = {255, 255, 255, 255, 0};
    // The drop takes over the owner tag and list of the drip task, so both belong to the same
    // owner.
    fxsprite_create(&t, &white, CEILING_DROP_UPDATE, 0, 0, DROP_BUILDER, 0, 0, 0, 0, task->ownerTag, task->list);
}

void spawnBubble(const TimedTask* task, const GroundPointData* d) {
    SineParticleData wobble;
    memset(&wobble, 0, sizeof wobble);
    // Gives 4 to 8, drawn separately for each axis so that bubbles do not all wobble alike.
    wobble.rate[0] = (s8)(4 + math_randomBelow(5));
    wobble.rate[1] = (s8)(4 + math_randomBelow(5));
    wobble.amplitude[0] = 11.0f * math_randomUnit();
    wobble.amplitude[1] = 11.0f * math_randomUnit();
    wobble.damping = 0.97047f;

    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = BUBBLE_GEOMETRY;
    t.renderPreset = BUBBLE_PRESETS;
    t.gravity = 0.098f + 0.172f * math_randomUnit();
    t.flags = BUBBLE_FLAGS;
    // Each mirror flag has its own random draw, so one sprite appears in four orientations.
    if (port_traced_random_next() & 1) t.flags |= MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= MIRROR_Y;
    t.alpha = (u8)(100 + math_randomBelow(101));
    t.life = (s16)(80 + math_randomBelow(51));
    // One draw serves both sides, which keeps the bubble square at 80 to 151 units.
    t.sizeX = t.sizeY = 80.0f + 71.0f * math_randomUnit();
    const u8 colour[4] = {199, 120, 8, 255}, second[3] = {48, 14, 0};
    memcpy(t.colour1, colour, sizeof colour);
    memcpy(t.colour2, second, sizeof second);
    t.brightness = 255;
    t.sprite = BUBBLE_SPRITE;
    t.fadeStart = 70, t.fadeRate = 3, t.growStart = 70;
    t.growFactor = 1.02103f;
    t.position = {d->x, d->y, d->z};
    t.primMode = 8, t.envMode = 6;
    t.behaviourHook = BUBBLE_HOOK;
    t.deathHook = t.preDrawHook = -1;
    // The size passed here reserves the particle's data block, so it must match the copy below.
    // The wobble can only be filled in once the particle exists, and is dropped when the spawn
    // fails.
    Particle* p = particle_spawnFromTemplate(&t, 0, nullptr, sizeof wobble, task->ownerTag, task->list);
    if (p != nullptr) memcpy(p->data, &wobble, sizeof wobble);
}

}  // namespace

// ---- The one-shot flag ----

s32 levelfx_setOneShot(s32 argument) {
    levelfx_oneShot = 1;
    return argument;
}

s32 swirl_takeOneShot(TimedTask*) {
    // Taking the flag clears it, so several sets before one take still count as a single shot.
    if (levelfx_oneShot == 0) return 0;
    levelfx_oneShot = 0;
    return 1;
}

// ---- A prop's delayed effect ----

TimedTask* fx_taskForPropState(Prop* prop) {
    // The task carries one data byte, the effect type, which fx_startDelayedEffect reads back at
    // expiry.
    TimedTask* t = task_createSimple(PROP_EFFECT_DELAY, PROP_EFFECT_EXPIRY, -1, TASK_FLAG_COUNTDOWN, 0, 1, 255, 0);
    if (t == nullptr) return nullptr;
    u8 type;
    switch (prop->id) {
    case 251: type = 1; break;
    case 252: type = 2; break;
    case 253: type = 4; break;
    case 254: type = 3; break;
    default: task_kill(t); return t;
    }
    t->data[0] = type;
    return t;
}

void fx_startDelayedEffect(TimedTask* task) { psys_createByType(task->data[0]); }

// ---- The ambient sound ----

void levelfx_ambientSound26(s32) {
    const Character* ch = character_findByPlayer(0);
    if (ch == nullptr) return;
    const u32 surface = ch->groundSurface & AMBIENT_SURFACE_BITS;
    // The timer is stepped only past this test, so it stands still while the player is on another
    // surface.
    if (surface != AMBIENT_SURFACE_A && surface != AMBIENT_SURFACE_B) return;
    // With 5 left and 2 ticks a frame the timer goes 5, 3, 1, and the next call plays the sound.
    // Comparing before subtracting keeps the unsigned value from wrapping.
    if (levelfx_ambientTimer > game_frameTicks) {
        // The countdown is held while cutscene_running is 1, but a timer that has already run down
        // still plays.
        if (cutscene_running != 1) levelfx_ambientTimer = (u8)(levelfx_ambientTimer - game_frameTicks);
        return;
    }
    // The base of 192 plus the range of 63 reaches at most 255, the largest wait the u8 timer can
    // hold.
    levelfx_ambientTimer = (u8)math_randomRange(AMBIENT_DELAY, AMBIENT_DELAY_RANGE);
    sound_play(AMBIENT_SOUND, AMBIENT_VOLUME, math_randomRange(AMBIENT_PAN, AMBIENT_PAN_RANGE), 0, 0);
}

// ---- The animated segments ----

void segtex_stepAnimatedSegments(s32 argument) {
    if (argument != 0) return;
    // At 64 per tick and 256 per frame, a texture frame lasts four ticks. The cast wraps the
    // counter at 16 bits.
    segtex_animCounter = (u16)(segtex_animCounter + game_frameTicks * ANIMSEG_COUNTER_PER_TICK);
}

// Segments 2..5 show the five frames of the first texture set and 6..7 those
// of the second, each segment 13 frames ahead of the one before.
DisplayListCommand* segtex_bindAnimatedSegments(DisplayListCommand* gfx) {
    const s32 frame = segtex_animCounter / COUNTER_PER_FRAME;
    for (s32 i = 0; i < ANIMSEG_SEGMENTS; i++) {
        // With frame 0 the six segments take frames 0, 3, 1, 4, 2 and 0: the stride of 13 acts as
        // 3 modulo 5, so the four segments of the first set always differ.
        const s32 f = (frame + ANIMSEG_FRAME_STRIDE * i) % ANIMSEG_FRAMES;
        const u16 id = SegmentTextureSets[i < ANIMSEG_LIST_A_SEGMENTS ? 0 : 1][f];
        const u32 address = texture_getAddress(id, nullptr, TEXTURE_PRIORITY, 0);
        // A segment's slot in the table is four bytes wide, hence the offset of segment times 4.
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | (u32)(ANIMSEG_FIRST_SEGMENT + i) * 4),
                      address);
    }
    return gfx;
}

// ---- Leg contacts ----

s32 contactfx_pickLegSpark(s32, Character*) { return LEG_CONTACT_EFFECT; }

s32 contactfx_legPoint(Character* ch, s32 leg, Vec3f* out) {
    // On a 0 return the output point is left unwritten, so callers must test the result before
    // using it.
    if (ch == nullptr || ch->joints == nullptr || leg < LEG_CONTACT_FIRST || leg > LEG_CONTACT_LAST) return 0;
    // Leg 3 maps to joint 41 and leg 8 to joint 61.
    const s32 joint = LEG_FIRST_JOINT + LEG_JOINT_STRIDE * (leg - LEG_CONTACT_FIRST);
    mtx_localToWorld(&LEG_CONTACT_POINT, out, (const u8*)ch->joints + (u32)joint * sizeof(FloatMatrix));
    return 1;
}

void contactfx_legSpark(Character* ch, s32 leg, s32) {
    Vec3f at;
    if (contactfx_legPoint(ch, leg, &at)) burst_presetSparkFlash(&at, LEVEL_OWNER, 0);
}

// ---- The landing burst ----

s32 statewatch_landingBurst(StateWatch* w) {
    Character* ch = w->character;
    if (ch == nullptr) return 0;
    // The search starts at the character's surface point and accepts ground no more than 300 units
    // below it; without such ground neither burst nor sound is made.
    const Vec3f from = surface_point(ch);
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    if (!collision_findPropGround(&from, 0, &ground, from.y - LANDING_DEPTH)) return 0;
    const Vec3f at = {from.x, ground.height, from.z};
    // The burst takes the watch's owner tag and list, not the character's.
    fx_spawnPresetBurst(&at, &ground, LANDING_PRESET, w->head.ownerTag, w->head.list);
    sound_playSizedOnCharacter(0, LANDING_SOUND, LANDING_VOLUME, 0, 0, ch);
    return 1;
}

// ---- Signal lamps ----

// The colour word is the first two colour bytes (red, green) and the second
// the last two.
void signallamp_onMessage(ObjectHeader* sprite, void* data, s32 message) {
    if (message != SIGNAL_LAMP_MESSAGE || data == nullptr) return;
    FxSprite* s = (FxSprite*)sprite;
    // Rows 12 to 14 become table rows 0 to 2. The sprite must carry glare data, since the row is
    // read from there.
    const s32 row = glare_data(s)->row - SIGNAL_FIRST_ROW;
    if (row < 0 || row >= SIGNAL_ROWS) return;
    const u8 state = *(const u8*)data;
    // States of 4 and up count as dark. In state 2, rows 12 and 13 get 0x00FF, which is green, and
    // row 14 stays dark; state 3 turns all three red.
    const u16 colour = state < SIGNAL_STATES ? SignalColours[row][state] : 0;
    if (colour == 0) {
        // Only the lit bit is cleared; the old colour stays until the next lit state overwrites
        // it.
        s->t.flags &= ~(u32)SIGNAL_LIT;
        return;
    }
    s->t.flags |= SIGNAL_LIT;
    s->t.colour[0] = (u8)(colour >> 8);
    s->t.colour[1] = (u8)colour;
    s->t.colour[2] = s->t.colour[3] = 0;
}

// ---- Ceiling drips ----

void ceilingdrip_update(TimedTask* task) {
    CeilingDripData* d = dripOf(task);
    // Scaling by area keeps the drip density alike for small and large placements. An area of
    // 1,000,000 adds about 0.56 to 0.96 drops per time unit.
    d->accumulator += (5624.0f + 3973.0f * math_randomUnit()) * 1e-10f * game_frameTime * d->area;
    if (d->accumulator <= 1.0f) return;
    // While the node is masked out, whole drops are discarded and only the fraction is kept: 3.4
    // becomes 0.4. Without this, the backlog would fall all at once when the node comes into view.
    if (d->node != nullptr && view_isMaskedOut(d->node)) {
        while (d->accumulator > 1.0f) d->accumulator -= 1.0f;
        return;
    }
    while (d->accumulator > 1.0f) {
        float top, bottom;
        Vec3f at;
        placement_randomPointXZ(d->placement, &at.x, &at.z, &top, &bottom);
        // The ceiling search goes upward, so it starts from the placement's bottom at the random
        // point.
        at.y = bottom;
        if (collision_findMapCeiling(&at, &d->ceiling, CEILING_SEARCH_LIMIT)) {
            at.y = d->ceiling.height;
            startDrop(task, &at);
        }
        // Spent even when no ceiling was found, otherwise the loop would never end over an open
        // spot.
        d->accumulator -= 1.0f;
    }
}

s32 ceilingdrip_dropFall(FxSprite* s) {
    const float dt = game_frameTime;
    const float gravity = s->t.rotation.x;
    float& speed = s->t.rotation.y;
    // The position must move before the speed is updated, as it needs the speed from the start of
    // the step. With gravity -1 and steps of 1 the drop moves -0.5, then -1.5, which adds up to
    // the exact -2 after two units.
    s->t.position.y += (speed + gravity * dt * 0.5f) * dt;
    speed += gravity * dt;
    const float grown = s->t.scale.y + s->t.scale.x * dt;
    s->t.scale.y = grown < 1.0f ? grown : 1.0f;
    return 1;
}

// ---- Ground points ----

TimedTask* bubbles_startGroundPoint(Character* ch, float startHeight, float limit) {
    // Numbers of 4 and up are turned away because the number is used below to look up a player's
    // heading and position.
    if (ch == nullptr || ch->playerNumber >= 4) return nullptr;
    if (!(math_randomUnit() < GROUND_POINT_CHANCE)) return nullptr;
    const s32 player = ch->playerNumber;
    // Spreads the direction evenly over 40 degrees to either side of the player's heading.
    const float a =
        (player_getHeadingDegrees(player) - GROUND_POINT_SPREAD / 2 + GROUND_POINT_SPREAD * math_randomUnit()) *
        MATH_DEG_TO_RAD;
    // Even in distance rather than in area, so points gather more densely near the player.
    const float distance = GROUND_POINT_DISTANCE * math_randomUnit();
    const float* p = player_getPosition(player);
    // Only x and z come from the player; the height is the caller's start height, from which the
    // ground is searched down to the limit.
    const Vec3f from = {p[0] - std::sin(a) * distance, startHeight, p[2] - std::cos(a) * distance};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    if (!collision_findGround(&from, 0, &ground, limit)) return nullptr;
    TimedTask* t =
        task_createSimple(math_randomRange(GROUND_POINT_TIMER, GROUND_POINT_TIMER_RANGE), -1, GROUND_POINT_UPDATE,
                          TASK_FLAG_COUNTDOWN, 0, sizeof(GroundPointData), LEVEL_OWNER, LEVEL_LIST);
    if (t == nullptr) return nullptr;
    // The point sits on the ground that was found, and the accumulator starts empty, so the first
    // bubble has to build up.
    const GroundPointData d = {from.x, ground.height, from.z, 0.0f};
    memcpy(t->data, &d, sizeof d);
    return t;
}

void bubbles_update(TimedTask* task) {
    GroundPointData* d = groundPointOf(task);
    // Adds about 0.135 to 0.305 per time unit, which is one bubble every 3 to 7 units or so.
    d->accumulator += (1352.0f + 1698.0f * math_randomUnit()) * 1e-4f * game_frameTime;
    // A long frame can release several bubbles at once; the remainder carries over, so the average
    // rate does not depend on the frame rate.
    while (d->accumulator > 1.0f) {
        spawnBubble(task, d);
        d->accumulator -= 1.0f;
    }
}
