// Screen splat events, flat bursts and small spawners of the impact effects.
#include "game/objects/splat_events.h"

#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Splat/splat.h"
#include "game/Effects/fxsprite.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_ring.h"
#include "game/objects/quad.h"
#include "game/particles/pad.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Fills template and parameter records with preset and random values and hands them to the splat,
// quad, burst and sprite spawners, adding sound, rumble and view shake to some events. Most
// functions do their work in one call and keep no state. The death sweep is the exception:
// fxutil_deathSplats lays out a curve of points in a task's data, and fxutil_deathSplatsUpdate
// places splats along it over the following frames. The flicker helpers work in a fixed order,
// with the common part first because it clears the record.
enum : s32 {
    SPLAT_FLAGS_TIMED_FADED = 9,
    SPLAT_MIRROR_X = 2,
    SPLAT_MIRROR_Y = 4,
    SPLAT_CENTRE_FLAG = 0x40,
    SPLAT_TYPE_CENTRE = 4,
    SPLAT_TYPE_EDGE = 5,
    SPLAT_VOLUME = 32767,
    FLAT_BURST_SPRITE = 79,
    FLAT_BURST_LIGHT_SETS = 3,
};

static void ev_rumble(s32 timer, s32 level) {
    RumbleParams r = {1, 0, (s16)timer, (u8)level, 1, -1, 0};
    pad_startRumble(&r, 0, 255, 1);
}

// ---- Splats ----

static void ev_splatTemplate(SplatTemplate* t, s32 timer, s32 flags, s32 alpha, float size, s32 intensity,
                             s32 fadeStart, s32 fadeRate) {
    // Clears the whole record, so it must run before the caller sets x, y, image and type, which
    // it leaves at zero.
    memset(t, 0, sizeof *t);
    t->halfWidth = t->halfHeight = size;
    t->timer = (s16)timer;
    t->flags = (u16)flags;
    t->fadeStart = (s16)fadeStart;
    t->fadeRate = (s16)fadeRate;
    t->colour[0] = 255, t->colour[1] = 230, t->colour[2] = 190, t->colour[3] = (u8)alpha;
    t->colour2[0] = t->colour2[1] = t->colour2[2] = t->colour2[3] = 255;
    t->intensity = (u8)intensity;
    t->renderBits = 1;
    t->renderPreset = 7;
    t->combinePreset = 60;
    t->renderBits2 = 0x80;
    t->renderBits3 = 0x20;
    t->primMode = 0;
    t->envMode = 10;
}

Splat* fxutil_splat(const float* offset, s32 timer, s32 flags, s32 alpha, float size, s32 intensity, s32 fadeStart,
                    s32 fadeRate, const u8* types, s32 typeCount, s32 ownerTag, s32 list) {
    SplatTemplate t;
    ev_splatTemplate(&t, timer, flags | SPLAT_CENTRE_FLAG, alpha, size, intensity, fadeStart, fadeRate);
    t.x = offset[0];
    t.y = offset[1];
    t.image = 68;
    t.type = SPLAT_TYPE_CENTRE;
    return splat_spawnUnlessNear(&t, 0, types, typeCount, 0, ownerTag, list);
}

// Puts a splat against one of four borders. The caller's mirror bits are dropped because the
// border decides them: the pictures are used as they are at negative x or y and flipped at
// positive.
Splat* fxutil_edgeSplat(s32 timer, s32 flags, s32 alpha, s32 intensity, float size, s32 fadeStart, s32 fadeRate,
                        const u8* types, s32 typeCount, s32 ownerTag, s32 list) {
    SplatTemplate t;
    flags &= ~(SPLAT_MIRROR_X | SPLAT_MIRROR_Y);
    s32 e = (s32)math_randomBelow(4);
    float x, y;
    s32 image;
    if (e < 2) {
        image = 72 + (s32)math_randomBelow(3);
        y = 160.0f * math_randomUnit() - 80.0f;
        if (e == 0) {
            // Pulls the centre in by the half size so that the outer edge lands on 145: size 20
            // gives x = 125. The other three borders work alike, with 110 for y.
            x = 145.0f - size;
            flags |= SPLAT_MIRROR_X;
        } else {
            x = size - 145.0f;
        }
    } else {
        image = 69 + (s32)math_randomBelow(3);
        x = 260.0f * math_randomUnit() - 130.0f;
        if (e == 2) {
            y = 110.0f - size;
            flags |= SPLAT_MIRROR_Y;
        } else {
            y = size - 110.0f;
        }
    }
    ev_splatTemplate(&t, timer, flags, alpha, size, intensity, fadeStart, fadeRate);
    t.x = x;
    t.y = y;
    t.image = (u8)image;
    t.type = SPLAT_TYPE_EDGE;
    return splat_spawnUnlessNear(&t, 0, types, typeCount, 0, ownerTag, list);
}

// Meant to be called often: a call passes the first test about once in 238. Three events in four
// then make a centre splat and the rest an edge splat. The spawner's result is not looked at, so
// the sound, shake and rumble follow either way.
void fxutil_screenSplatEvent(s32 view, s32 ownerTag, s32 list) {
    if (!(math_randomUnit() < 0.0042f)) return;
    static const u8 covering[2] = {SPLAT_TYPE_CENTRE, SPLAT_TYPE_EDGE};
    if ((port_traced_random_next() & 3) != 0) {
        float offset[2];
        offset[0] = 300.0f * math_randomUnit() - 150.0f;
        offset[1] = 200.0f * math_randomUnit() - 100.0f;
        s32 timer = math_randomRange(500, 200);
        s32 flags = SPLAT_FLAGS_TIMED_FADED;
        if (port_traced_random_next() & 1) flags |= SPLAT_MIRROR_X;
        if (port_traced_random_next() & 1) flags |= SPLAT_MIRROR_Y;
        s32 alpha = math_randomRange(100, 25);
        float size = (200.0f + 150.0f * math_randomUnit()) * 0.1f;
        fxutil_splat(offset, timer, flags, alpha, size, 255, 64, 3, covering, 2, ownerTag, list);
    } else {
        s32 timer = math_randomRange(500, 200);
        s32 alpha = math_randomRange(100, 25);
        float size = (150.0f + 100.0f * math_randomUnit()) * 0.1f;
        fxutil_edgeSplat(timer, SPLAT_FLAGS_TIMED_FADED, alpha, 255, size, 64, 3, covering, 2, ownerTag, list);
    }
    sound_play(SPLAT_SOUND, SPLAT_VOLUME, 64, 0, 0);
    player_startViewShake(1, view, nullptr, 255, 1);
    s32 timer = math_randomRange(25, 25);
    s32 level = math_randomRange(3, 5);
    ev_rumble(timer, level);
}

// ---- The death splat sweep ----

TimedTask* fxutil_deathSplats(s32 count, s32 ownerTag, s32 list, float rate) {
    // Two points are the least the curve can have, since the step below divides by count - 1.
    if (count < 2) return nullptr;
    Player* player = playerRecords != nullptr ? player_get(game_currentView) : nullptr;
    if (player != nullptr) player_startScreenFlash(player, 0, 0);
    // The flash and rumble come before the task is created, so they happen even when this function
    // returns null.
    ev_rumble(math_randomRange(30, 10), 8);
    // The data size allows 8 bytes for each point's two floats and 16 more for the fields ahead of
    // them.
    TimedTask* task = task_create(300, -1, DEATH_SPLATS_UPDATE, -1, TASK_FLAG_COUNTDOWN, DEATH_SPLATS_TASK_KIND,
                                  (u32)((count + 2) * 8), ownerTag, list);
    if (task == nullptr) return nullptr;
    DeathSplatsData* d = (DeathSplatsData*)task->data;
    d->rate = rate;
    d->accumulator = 0.0f;
    d->count = (s16)count;
    d->next = 0;
    static const float nodeX[4] = {-146.0f, -50.0f, 50.0f, 146.0f};
    float nodeY[4];
    for (s32 i = 0; i < 4; i++) nodeY[i] = 160.0f * math_randomUnit() - 80.0f;
    // Spreads u evenly from -1 to 2, the range spanned by the four nodes. With count 4 the step is
    // 1 and the points fall on the nodes; with count 7 it is 0.5.
    float step = 3.0f / (float)(count - 1);
    for (s32 i = 0; i < count; i++) {
        float u = -1.0f + step * (float)i;
        float w[4] = {math_lagrangeWeightM1(u), math_lagrangeWeight0(u), math_lagrangeWeight1(u),
                      math_lagrangeWeight2(u)};
        float x = 0.0f, y = 0.0f;
        // Sums a cubic through the four nodes, so the sweep runs from left to right at random
        // heights. Between nodes it can go past the nodes' own range of 80: heights -80, 80, 80,
        // -80 give 100 at u = 0.5.
        for (s32 k = 0; k < 4; k++) {
            x += w[k] * nodeX[k];
            y += w[k] * nodeY[k];
        }
        d->points[i][0] = x;
        d->points[i][1] = y;
    }
    return task;
}

void fxutil_deathSplatsUpdate(TimedTask* task) {
    DeathSplatsData* d = (DeathSplatsData*)task->data;
    d->accumulator += d->rate * game_frameTime;
    // The second test keeps next inside the points array when a long frame leaves more credit than
    // there are points. Credit under 1 carries over to the next update.
    while (d->accumulator > 1.0f && d->next < d->count) {
        const float* at = d->points[d->next];
        s32 flags = 0;
        if (port_traced_random_next() & 1) flags |= SPLAT_MIRROR_X;
        if (port_traced_random_next() & 1) flags |= SPLAT_MIRROR_Y;
        s32 alpha = 100 + math_truncToInt(25.0f * math_randomUnit());
        float size = 30.0f + 12.0f * math_randomUnit();
        fxutil_splat(at, 300, flags, alpha, size, 255, 1, 255, nullptr, 0, task->ownerTag, task->list);
        // Makes the sound follow the splat across the screen: x = 0 gives 64, the value the screen
        // event uses, -146 gives about 1 and 146 just under 127.
        sound_play(SPLAT_SOUND, SPLAT_VOLUME, math_truncToInt(at[0] * 0.4315f + 64.0f), 0, 0);
        d->next++;
        d->accumulator -= 1.0f;
    }
    // Cuts the task's 300-tick timer short once the last point has been used.
    if (d->next >= d->count) task->timer = -1;
}

// ---- Flat bursts ----

Quad* quad_spawnFlatBurst(s32 alpha, const s16* triangle, const Vec3f* position, s32 timer, float size, s32 lit,
                          s32 preset2, s32 red, s32 green, s32 blue, s32 ownerTag, s32 list) {
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    // A timer of -1 leaves bit 0 clear and takes a life of 300. Any other timer sets the bit and
    // gets 20 ticks on top, the same number as fadeStart: 40 gives a life of 60.
    t.flags = 0x49300 | (timer != -1 ? 1u : 0u) | (lit ? 0x400u : 0u);
    t.life = (s16)(timer == -1 ? 300 : timer + 20);
    t.spriteId = FLAT_BURST_SPRITE;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.red = (u8)red, t.green = (u8)green, t.blue = (u8)blue, t.colourAlpha = 255;
    t.primMode = 0;
    t.envMode = 6;
    t.presets = preset2 ? (0x48u << 16 | 2) : (0x48u << 16 | 1);
    t.fadeStart = 20;
    t.fadeRate = 12;
    // Angle and image flags are drawn in separate statements because C++ does not fix the order in
    // which call arguments are evaluated.
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 imageFlags = (s32)(port_traced_random_next() & 3);
    return quad_spawnAt(&t, 0, 0, triangle, position->x, position->y, position->z, size, size, angle, imageFlags,
                        lit ? FLAT_BURST_LIGHT_SETS : 0, lit ? 255u : 0u, 0, ownerTag, list);
}

void fxutil_presetPointBurst(s32 n, s32 ownerTag, s32 list) {
    static const Vec3f points[4] = {
        {-7.0f, -798.0f, 7530.0f}, {-2207.0f, -480.0f, 7286.0f}, {-1488.0f, -454.0f, 5528.0f}, {610.0f, -452.0f, 5605.0f}};
    // Only 4 to 7 name a point, mapped to entries 0 to 3; other numbers do nothing. The burst, its
    // light and its rings sit 200 above the table's position.
    if (n < 4 || n > 7) return;
    Vec3f at = points[n - 4];
    at.y += 200.0f;
    fxutil_flashLightB(&at, ownerTag, list);
    BurstRingParams r;
    memset(&r, 0, sizeof r);
    r.yawMin = 0, r.yawRange = 255, r.pitchMin = -64, r.pitchRange = 77;
    r.countMin = 10, r.countRange = 5;
    r.centre = at;
    r.ringAMin = 252.0f, r.ringARange = 117.0f;
    r.ringBMin = 308.0f, r.ringBRange = 256.0f;
    r.ringCMin = 699.0f, r.ringCRange = 511.0f;
    r.pieceMin = 4, r.pieceRange = 7;
    r.style = {27.0f, 0.782f, -0.93f, 0.73f, 25, 15, 100, 100, 12, 20, 0, {0, 0, 0}};
    burst_particleRingsRandom(&r, ownerTag, list);
    ev_rumble(math_randomRange(30, 10), 8);
}

// Needs ground between 200 above and 200 below the point, and spawns nothing without it. The
// effects are placed from the point itself, not from the ground height; the hit goes into the
// caller's record, whose triangle the last sprite uses.
void burst_groundParticleSystems(const float* point, GroundHit* ground, s32 ownerTag, s32 list) {
    const Vec3f at = {point[0], point[1], point[2]};
    Vec3f from = {at.x, at.y + 200.0f, at.z};
    if (!collision_findGround(&from, 0, ground, at.y - 200.0f)) return;
    BurstSet8Params c;
    memset(&c, 0, sizeof c);
    c.countMin = 10, c.countRange = 0;
    c.position = at;
    c.floatAMin = 9.9f, c.floatARange = 21.0f;
    c.floatBMin = -3.0f, c.floatBRange = 1.016f;
    c.speedMin = 30.0f, c.speedRange = 30.4f;
    c.yawMin = 0, c.yawRange = 255, c.pitchMin = -63, c.pitchRange = 43;
    c.elementMin = 4, c.elementRange = 5;
    c.timerMin = 30, c.timerRange = 30;
    c.systemFlags = 1;
    c.blockHalf = 0x20C;
    c.blockByte = 3;
    const u8 aMin[4] = {180, 0, 0, 155}, aRange[4] = {50, 100, 0, 100}, bMin[4] = {255, 255, 255, 255};
    memcpy(c.colourAMin, aMin, 4);
    memcpy(c.colourARange, aRange, 4);
    memcpy(c.colourBMin, bMin, 4);
    c.extraMin = 255, c.extraRange = 0;
    c.blockBytes[0] = 1, c.blockBytes[1] = 36;
    c.blockWords[0] = 0x200005, c.blockWords[1] = 0x60600, c.blockWords[2] = 0xC0014;
    c.blockHalf2 = 1;
    c.blockByte2 = 0;
    const float one = 1.0f;
    // Copies the float's bits into the word field; a plain assignment to an integer field would
    // store the number 1 instead.
    memcpy(&c.blockWord4, &one, 4);
    c.blockHalf3 = 255;
    burst_particleSystemsInCone(&c, ownerTag, list);

    BurstRibbonAtParams b;
    memset(&b, 0, sizeof b);
    b.position = at;
    b.halfWidthMin = 3.99f, b.halfWidthRange = 8.11f;
    b.gravityMin = 0.602f, b.gravityRange = 0.407f;
    b.speedMin = 10.14f, b.speedRange = 10.27f;
    b.countMin = 8, b.countRange = 8;
    b.yawMin = 0, b.yawRange = 255;
    b.pitchMin = (u16)-64, b.pitchRange = 44;
    b.elementMin = 5, b.elementRange = 4;
    b.timerMin = 66, b.timerRange = 30;
    b.texture = 10;
    b.ribbonFlags = 33;
    b.steps = {1, 12, 0, 0, 0, 0};
    b.brightness = 255;
    b.alpha = (u8)math_randomRange(155, 100);
    burst_particleSystemsAt(&b, 255);

    fxutil_groundSprites(&at, ownerTag, list);

    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 56;
    t.renderPreset = 1;
    t.combinePreset = 0;
    t.life = 50;
    t.frameSpeed = 0x6666;
    t.colour[0] = (u8)math_randomRange(180, 50);
    t.colour[1] = (u8)math_randomRange(0, 100);
    t.colour[2] = 0;
    t.colour[3] = 255;
    t.halfWidth = t.halfHeight = 1.016f;
    t.position = {at.x, at.y + 10.0f, at.z};
    t.scale = {0.2f, 1.016f, 1.016f};
    t.flags = 0x400C0001;
    t.alpha = (u8)math_randomRange(100, 100);
    t.brightness = 255;
    t.envMode = 6;
    // The sum is 0, 1 or 2, with 1 twice as likely as either of the others; 3 cannot come up.
    s32 imageFlags = (s32)(port_traced_random_next() & 1) + (s32)(port_traced_random_next() & 1);
    s32 turn = (s32)(port_traced_random_next() & 0xFF);
    fxsprite_spawnAttachedSimple(&t, nullptr, 18, 29, 100.0f, 100.0f, 0, imageFlags, turn, nullptr, ground->tri, 0, 0,
                                 ownerTag, list);
}

// ---- Flickering sprite presets ----

void fxutil_flickerSizes(FlickerSpriteParams* p, float sA, float sB) {
    // Widths follow sA and heights sB, so a sprite can be stretched without changing the
    // proportions within each group.
    p->widthA = 22.6f * sA;
    p->widthB = 13.786f * sA;
    p->heightA = 57.969f * sB;
    p->heightB = 42.714f * sB;
    p->heightC = 118.763f * sB;
}

// Has to run first, as it wipes the record. Fields a caller then leaves alone stay zero, such as
// rise in fxutil_spriteRing.
void fxutil_flickerCommon(FlickerSpriteParams* p) {
    memset(p, 0, sizeof *p);
    p->frameSpeedA = 25137;
    p->frameSpeedB = 6733;
    p->colour[3] = 255;
    p->spriteFlags = 1;
    p->brightness = 255;
}

// Scatters the sprites over a flat disc at height y, not just along its rim. The distance is drawn
// evenly from 0 to radius, so they lie denser near the centre. A count of 0 or less spawns none.
void fxutil_spriteRing(s32 count, s32 lifeBase, s32 lifeRange, s32 expiryHandler, float x, float y, float z,
                       float radius, float sizeABase, float sizeARange, float sizeBBase, float sizeBRange) {
    for (s32 i = 0; i < count; i++) {
        FlickerSpriteParams p;
        fxutil_flickerCommon(&p);
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        float d = radius * math_randomUnit();
        p.position = {x + math_sinByte((u32)a) * d, y, z + math_cosByte((u32)a) * d};
        float sA = sizeABase + math_randomUnit() * sizeARange;
        float sB = sizeBBase + math_randomUnit() * sizeBRange;
        fxutil_flickerSizes(&p, sA, sB);
        p.life = (s16)math_randomRange(lifeBase, lifeRange);
        p.alpha = 255;
        p.expiryHandler = (u8)expiryHandler;
        p.endHandler = 15;
        p.shrink = 0.045f;
        p.growRate = 0.7f;
        burst_fxSpritesRandom(&p, 10, 0, 0, 255, 1);
    }
}

void fxutil_spriteBurst(const Vec3f* position, s32 ownerTag, s32 list) {
    FlickerSpriteParams p;
    fxutil_flickerCommon(&p);
    p.position = *position;
    // Scales the draw to a width factor of about 1.0 to 1.5; the height factor below runs from
    // about 1.5 to 2.5, so these sprites are stretched upwards.
    float sA = (999.0f + 501.0f * math_randomUnit()) * 0.001f;
    float sB = (1505.0f + 1007.0f * math_randomUnit()) * 0.001f;
    fxutil_flickerSizes(&p, sA, sB);
    p.life = (s16)math_randomRange(16, 16);
    p.alpha = (u8)math_randomRange(100, 155);
    p.expiryHandler = 1;
    p.endHandler = 28;
    p.rise = (50.0f + 347.0f * math_randomUnit()) * 0.001f;
    p.maxHeight = 0.0f;
    p.shrink = 0.08f;
    p.growRate = 0.4f;
    burst_fxSpritesRandom(&p, 10, 0, 0, ownerTag, list);
}

// The credit formula gives 16 to 27 sprites a call.
void fxutil_groundSprites(const Vec3f* point, s32 ownerTag, s32 list) {
    // A draw of 0.5 gives 39 * 0.0001 * 5541.77, about 21.6, which makes 21 sprites. The leftover
    // 0.6 is dropped, since c is local and not kept between calls as a task's accumulator is.
    float c = (29.0f + 20.0f * math_randomUnit()) * 0.0001f * 5541.77f;
    while (c > 1.0f) {
        FlickerSpriteParams p;
        fxutil_flickerCommon(&p);
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        float d = 42.0f * math_randomUnit();
        p.position = {point->x + math_sinByte((u32)a) * d, point->y, point->z + math_cosByte((u32)a) * d};
        float sA = (304.0f + 1205.0f * math_randomUnit()) * 0.001f;
        float sB = (504.0f + 1006.0f * math_randomUnit()) * 0.001f;
        fxutil_flickerSizes(&p, sA, sB);
        p.life = (s16)math_randomRange(20, 30);
        p.alpha = (u8)math_randomRange(100, 155);
        p.expiryHandler = 1;
        p.endHandler = 28;
        p.rise = 497.0f * math_randomUnit() * 0.001f;
        p.maxHeight = 0.0f;
        p.shrink = (29.0f + 16.0f * math_randomUnit()) * 0.001f;
        p.growRate = (400.0f + 600.0f * math_randomUnit()) * 0.001f;
        burst_fxSpritesRandom(&p, 10, 0, 0, ownerTag, list);
        c -= 1.0f;
    }
}
