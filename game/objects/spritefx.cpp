// World sprites (object kinds 18 and 103) and their emitters (kinds 17 and 102): small textured sprites drawn at
// the projected screen position of a world point (sparks, puffs, flame licks, glints, splashes).

#include "game/objects/spritefx.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/trigger.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/quad.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

namespace {

// Each W0/W1 pair forms one combine command. spritefx_drawSprite picks the pair by the image's
// format, and spritefx_leadList starts with the OTHER pair.
enum : u32 {
    COMBINE_OTHER_W0 = dl_word(DL_OP_COMBINE, 0x30B261),
    COMBINE_OTHER_W1 = 0x5566FF7F,
    COMBINE_FORMAT5_W0 = dl_word(DL_OP_COMBINE, 0x30B5FF),
    COMBINE_FORMAT5_W1 = 0x5FFEFE38,
    SPRITE_FORMAT_5 = 5,
    // Kept in the state cache's sprite combine slot while the kinds draw.
    COMBINE_SLOT_OTHER = 1,
    COMBINE_SLOT_FORMAT5 = 2,
};

// Angles are bytes, 256 to a full turn, so a shift of 64 is a quarter turn: byteSin(64) is the
// cosine of 0, which is 1.
float byteSin(s32 a) { return math_cosByteWrapped(a - 64); }
float byteCos(s32 a) { return math_cosByteWrapped(a); }
u32 ticks() { return game_frameTicks; }

// The joint offset table: start point, end point, random mask of the end z.
struct JointOffsetRow {
    // Both points are in the joint's own space. emitterAnchor places the sprite at start and takes
    // its speed from the way to end, so a row also sets direction and strength.
    s16 start[3], end[3];
    u16 mask;
};
// Row 5 has mask 127, so its end z varies from 390 to 517 per sprite. The rows with mask 0 draw no
// random number.
const JointOffsetRow jointOffsets[SPRITEFX_JOINT_ROWS] = {
    {{0, 0, 34}, {0, 0, 96}, 0},     {{0, 0, 190}, {0, 0, 0}, 0},    {{0, 10, 20}, {0, 10, 120}, 0},
    {{0, 0, -20}, {0, 0, -128}, 0},  {{0, 0, 0}, {0, 0, 0}, 0},      {{0, 50, -30}, {0, -260, 390}, 127},
};

// Colour ramps of hook 0: ramp 0 (flame) from entry 0, ramp 8 (smoke) from 8.
const u8 rampThreshold[12] = {255, 40, 35, 30, 25, 20, 15, 0, 255, 40, 0, 0};
// Parallel to rampThreshold. Thresholds fall along a ramp and reach 0, so in ramps 0 and 8 some
// entry matches whatever the key.
const u8 rampColour[12][3] = {{255, 255, 0}, {255, 255, 0}, {255, 128, 0}, {255, 128, 0}, {255, 0, 0}, {255, 0, 0},
                              {192, 0, 0},   {128, 0, 0},   {90, 90, 90},  {90, 90, 90},  {0, 0, 0},   {0, 0, 0}};

// The puffs of hook 2 by sub-type.
struct PuffRow {
    // damping is the speed factor in 256ths per update, growth the size gained per tick, peak the
    // alpha limit while alive, and fade the alpha lost per tick afterwards.
    u8 damping, growth, peak, fade;
};
// A fade of 255 removes the puff in the first tick after its life ends. The last row also serves
// sub-types above 10.
const PuffRow puffs[11] = {{250, 16, 255, 8}, {250, 7, 255, 2}, {235, 7, 255, 10},  {235, 7, 255, 1},
                           {250, 20, 190, 8}, {250, 8, 170, 10}, {220, 40, 120, 255}, {210, 40, 200, 10},
                           {210, 40, 60, 2},  {220, 20, 120, 255}, {210, 20, 200, 10}};

// Speeds are signed 8.8 fixed point, high byte first, in two param bytes. The s16 cast restores
// the sign: 0xFF, 0x80 reads as -128, half a unit per tick backwards.
s16 readSpeed(const u8* p) { return (s16)(p[0] << 8 | p[1]); }
void writeSpeed(u8* p, s32 v) {
    p[0] = (u8)((u32)v >> 8);
    p[1] = (u8)v;
}

// The rate is per tick, so the fade takes the same time at any frame rate.
void fadeIn(SpriteFx* s, s32 rate) {
    if (s->alpha == 255) return;
    s32 a = s->alpha + rate * (s32)ticks();
    // Only the top is held: math_clampByte would also raise a negative value.
    s->alpha = (u8)(a > 255 ? 255 : a);
}

void setSquare(SpriteFx* s, s32 size) { s->width = s->height = (s16)size; }

// Like the other hooks, returns 1 to end the sprite and 0 to keep it. The key that selects the
// colour is life + 8 while alive, then alpha / 32, at most 7, so the colour keeps sliding to the
// ramp's end during the fade.
s32 hookFlame(SpriteFx* s) {
    s32 key;
    if (s->life > 0) {
        fadeIn(s, 32);
        key = s->life + 8;
    } else {
        s32 a = s->alpha - 16 * (s32)ticks();
        if (a <= 0) return 1;
        s->alpha = (u8)a;
        key = s->alpha >> 5;
    }
    s->width = (s16)(s->width + 10 * (s32)ticks());
    s->height = s->width;
    // param[0] is the ramp's first entry. Starting at 8 leaves only four entries, hence the second
    // loop bound.
    s32 start = s->param[0];
    for (s32 i = 0; i < 8 && start + i < 12; i++) {
        s32 e = start + i;
        if (rampThreshold[e] > key) continue;
        // The first entry has no predecessor in its ramp to blend with, so its colour is used as
        // it is.
        if (i == 0) {
            s->red = rampColour[e][0], s->green = rampColour[e][1], s->blue = rampColour[e][2];
        } else {
            s32 lo = rampThreshold[e], hi = rampThreshold[e - 1];
            // Blends from this entry (f = 0) towards the one before it. With ramp 0 and life 29
            // the key is 37, between 35 and 40, so f is 0.4 and green becomes 128 + 127 * 0.4 =
            // 178.
            float f = hi != lo ? (float)(key - lo) / (float)(hi - lo) : 0.0f;
            u8* c[3] = {&s->red, &s->green, &s->blue};
            for (s32 k = 0; k < 3; k++)
                *c[k] = (u8)(s32)(rampColour[e][k] + (rampColour[e - 1][k] - rampColour[e][k]) * f);
        }
        break;
    }
    return 0;
}

// Size follows alpha both ways. param[6..7] hold a 16-bit base size that is reached at alpha 128
// and nearly doubled at 255: a base of 100 ends at 255 * 100 >> 7 = 199. param[0] is the alpha
// lost per tick after life runs out.
s32 hookPulse(SpriteFx* s) {
    s32 size = s->param[6] * 256 + s->param[7];
    if (s->life > 0) {
        if (s->alpha == 255) {
            setSquare(s, 255 * size >> 7);
            return 0;
        }
        // At 128 a tick, a sprite that starts at alpha 0 is full after two ticks.
        fadeIn(s, 128);
    } else {
        s32 a = s->alpha - s->param[0] * (s32)ticks();
        s->alpha = (u8)(a < 0 ? 0 : a);
        if (s->alpha == 0) return 1;
    }
    setSquare(s, s->alpha * size >> 7);
    return 0;
}

// param[6] selects the row in puffs; params 0 to 5 hold the horizontal speeds and their position
// fractions.
s32 hookPuff(SpriteFx* s) {
    const PuffRow& p = puffs[s->param[6] < 11 ? s->param[6] : 10];
    if (s->life > 0) {
        // An alpha that already starts at or above the peak is left alone rather than pulled down.
        if (s->alpha < p.peak) {
            s32 a = s->alpha + 16 * (s32)ticks();
            s->alpha = (u8)(a > p.peak ? p.peak : a);
        }
    } else {
        s32 a = s->alpha - p.fade * (s32)ticks();
        s->alpha = (u8)(a < 0 ? 0 : a);
        if (s->alpha == 0) return 1;
    }
    spritefx_moveHorizontal(s);
    s->width = (s16)(s->width + p.growth * (s32)ticks());
    s->height = s->width;
    // Sub-type 3 climbs at a constant 100/256 unit per tick, whatever rise speed it was created
    // with.
    if (s->param[6] == 3) s->riseSpeed = 100;
    // Damping comes after the move and applies once per update, not per tick.
    spritefx_scaleSpeedXZ(s, p.damping);
    return 0;
}

// The fade-out of hooks 3 and 5: alpha down by 8 a tick, size twice the alpha.
s32 fadeOutBySize(SpriteFx* s) {
    s32 a = s->alpha - 8 * (s32)ticks();
    s->alpha = (u8)(a < 0 ? 0 : a);
    // The size set at creation is lost here: with alpha 100, one tick gives alpha 92 and size 184.
    setSquare(s, 2 * s->alpha);
    return s->alpha == 0;
}

// Width and height stay as created during life. Once life is 0, fadeOutBySize takes over the size
// while the movement goes on.
s32 hookRise(SpriteFx* s) {
    if (s->life > 0)
        fadeIn(s, 16);
    else if (fadeOutBySize(s))
        return 1;
    spritefx_moveHorizontal(s);
    spritefx_scaleSpeedXZ(s, 240);
    // Integer division cuts towards zero, so a small rise speed dies out completely: 1 * 15 / 16
    // is 0.
    s->riseSpeed = (s16)(s->riseSpeed * 15 / 16);
    return 0;
}

// params 0 to 2 are the start colour, 3 to 5 the target, 6 the progress, 7 and 8 the signed size
// change per tick and 9 the fade shift. Because bytes 0 to 5 hold colours, this hook must not call
// spritefx_moveHorizontal, which would read them as speeds and overwrite two of them.
s32 hookColourFade(SpriteFx* s) {
    if (s->life > 0) {
        fadeIn(s, 16);
    } else {
        // param[9] is a power of two: 3 takes 8 alpha per tick. The mask keeps the shift count
        // valid for a 32-bit value.
        s32 a = s->alpha - (s32)(ticks() << (s->param[9] & 31));
        if (a <= 0) {
            s->alpha = 0;
            return 1;
        }
        s->alpha = (u8)a;
    }
    s->width = (s16)(s->width + (s32)ticks() * (s8)s->param[7]);
    s->height = (s16)(s->height + (s32)ticks() * (s8)s->param[8]);
    // A shrinking sprite ends as soon as its width is used up, even with life left. Height alone
    // does not end it.
    if (s->width <= 0) {
        s->width = s->height = 0;
        return 1;
    }
    s32 progress = s->param[6] + (s32)ticks();
    // Progress stops at 127 so that doubling it stays within 8 bits. The blend therefore ends just
    // short of the target: from 0 to 200 it reaches 254 * 200 >> 8 = 198.
    s->param[6] = (u8)(progress > 127 ? 127 : progress);
    u8* c[3] = {&s->red, &s->green, &s->blue};
    for (s32 k = 0; k < 3; k++) {
        s32 from = s->param[k], to = s->param[3 + k];
        *c[k] = (u8)(from + ((2 * s->param[6] * (to - from)) >> 8));
    }
    return 0;
}

// Horizontal movement and the change of rise speed wait until the fade-in is complete, though
// spritefx_updateSprite applies the existing rise speed from the start.
s32 hookFloat(SpriteFx* s) {
    if (s->life > 0) {
        fadeIn(s, 16);
        if (s->alpha != 255) return 0;
    } else if (fadeOutBySize(s)) {
        return 1;
    }
    spritefx_moveHorizontal(s);
    // param[6] is a signed change per update, so a byte of 0xFE pulls the rise speed down by 2 and
    // can turn it into a fall.
    s->riseSpeed = (s16)(s->riseSpeed + (s8)s->param[6]);
    return 0;
}

// From the small second generator (the shared draws use the traced one).
s32 randomJitter() { return (s32)(math_randomStep() % 63) - 31; }

s32 hookDrift(SpriteFx* s) {
    if (s->life > 0) {
        // Alpha 0 during life marks a sprite that has not begun to fade in. Its life is replaced
        // here, so the value given at creation does not count for a sprite created with alpha 0.
        if (s->alpha == 0) s->life = (u8)(200 + math_randomStep() % 25);
        if (s->alpha < 254) {
            s32 a = s->alpha + 64 * (s32)ticks();
            s->alpha = (u8)(a > 254 ? 254 : a);
        }
    } else {
        s32 a = s->alpha - 16 * (s32)ticks();
        if (a <= 0) return 1;
        s->alpha = (u8)a;
    }
    spritefx_moveHorizontal(s);
    s32 vx = readSpeed(&s->param[0]);
    // A non-zero param[9] damps at any speed. The jitter can lift the factor above 256, for
    // example 230 + 31 = 261, which speeds the sprite up slightly for that update.
    if (s->param[9] != 0) {
        spritefx_scaleSpeedX(s, 230 + randomJitter());
        spritefx_scaleSpeedZ(s, 230 + randomJitter());
    } else if (2 * vx * vx > 2000) {
        // The test passes from a speed of 32 up (2 * 32 * 32 = 2048), an eighth of a unit per
        // tick. Slower sprites drift on undamped. Only the x speed is tested, but both axes are
        // damped.
        spritefx_scaleSpeedX(s, 220 + randomJitter());
        spritefx_scaleSpeedZ(s, 220 + randomJitter());
    }
    // spritefx_updateSprite moves y after the hook, so clearing the speed here keeps the sprite at
    // its height.
    s->riseSpeed = 0;
    return 0;
}

}  // namespace

// Hook 8 (prop sparkles) belongs to the effect that uses it and is filled
// as that is built.
GAME_DATA2 SpriteFxHook spritefx_hooks[SPRITEFX_HOOKS] = {hookFlame, hookPulse,  hookPuff, hookRise, hookColourFade,
                                                         hookFloat, hookDrift, spritefx_stepLanding,  nullptr};

// Run ahead of the sprites of these kinds. Its combine words are the ones spritefx_drawSprite
// calls COMBINE_SLOT_OTHER, so the cached slot must agree with them or a needed change would be
// skipped.
const DisplayListCommand spritefx_leadList[] = {
    {DL_OP_DL << 24, (u32)(uintptr_t)sprite_renderStateList},
    {COMBINE_OTHER_W0, COMBINE_OTHER_W1},
    {dl_word(DL_OP_OTHER_MODE_L, 0x00001C), 0x005049D8},
    {dl_word(DL_OP_ENDDL), 0},
};
// The sync lets the commands that follow change pipeline state after the last sprite.
const DisplayListCommand spritefx_trailList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_ENDDL), 0},
};

// Position is handled as 24.8 fixed point, with the fraction kept in param[4] for x and param[5]
// for z so that slow speeds add up. With x 10, fraction 128 and speed 384, one tick gives 2560 +
// 128 + 384 = 3072: x 12, fraction 0. Only hooks that leave params 0 to 5 for this may call it.
void spritefx_moveHorizontal(SpriteFx* s) {
    s32 vx = s->x * 256 + s->param[4] + readSpeed(&s->param[0]) * (s32)ticks();
    // The mask and the shift round down together, so negative values work too: -64 becomes x -1
    // with fraction 192, which is -0.25.
    s->param[4] = (u8)(vx & 255);
    s->x = (s16)(vx >> 8);
    s32 vz = s->z * 256 + s->param[5] + readSpeed(&s->param[2]) * (s32)ticks();
    s->param[5] = (u8)(vz & 255);
    s->z = (s16)(vz >> 8);
}

// n is in 256ths: 128 halves the speed and 256 keeps it. The division cuts towards zero, so
// repeated damping does bring a speed to rest.
void spritefx_scaleSpeedX(SpriteFx* s, s32 n) { writeSpeed(&s->param[0], readSpeed(&s->param[0]) * n / 256); }
void spritefx_scaleSpeedZ(SpriteFx* s, s32 n) { writeSpeed(&s->param[2], readSpeed(&s->param[2]) * n / 256); }
void spritefx_scaleSpeedXZ(SpriteFx* s, s32 n) {
    spritefx_scaleSpeedX(s, n);
    spritefx_scaleSpeedZ(s, n);
}
void spritefx_scaleSpeedAll(SpriteFx* s, s32 n) {
    spritefx_scaleSpeedXZ(s, n);
    s->riseSpeed = (s16)(s->riseSpeed * n / 256);
}

// Gives a unit vector. Pitch is measured from the y axis, over half a turn or, with the flag, a
// quarter turn so that y does not go negative. Directions crowd around the y axis since the
// angles, not the sphere's surface, are drawn evenly.
void spritefx_randomDirection(s32 flags, float* x, float* y, float* z) {
    s32 pitch = (s32)(port_traced_random_next() & ((flags & SPRITEFX_UPPER_HALF) ? 63 : 127));
    s32 yaw = (s32)(port_traced_random_next() & 255);
    *x = byteSin(pitch) * byteSin(yaw);
    *y = byteCos(pitch);
    *z = byteSin(pitch) * byteCos(yaw);
}

// Stores the template from which emitterSpawnOne builds each sprite; nothing is emitted yet. The
// anchor arguments mean a point, the two halves of an address or a joint table row, depending on
// flags and character. Returns null if no object could be created.
SpriteFxEmitter* spritefx_createEmitter(s32 anchorX, s32 anchorY, s32 anchorZ, s32 image, s32 frame, s32 red,
                                       s32 green, s32 blue, s32 alpha, s32 envRed, s32 envGreen, s32 envBlue,
                                       s32 stepHook, s32 param0, s32 param1, s32 param2, s32 param3, s32 param4,
                                       s32 param5, s32 param6, s32 param7, s32 param8, s32 param9, s32 paramRange0,
                                       s32 paramRange1, s32 paramRange2, s32 paramRange3, s32 width, s32 height,
                                       s32 widthRange, s32 heightRange, s32 life, s32 scatterXZ, s32 scatterY,
                                       s32 character, s32 spriteLife, s32 riseSpeed, s32 riseRange, s32 flags,
                                       s32 interval, s32 chance, s32 perWave, s32 burstSpeed, s32 burstRadius,
                                       s32 laterGroup, s32 joint, s32 spriteTrigger, s32 ownerTag, s32 list) {
    s32 kind = laterGroup != 0 ? SPRITEFX_EMITTER_KIND_LATE : SPRITEFX_EMITTER_KIND;
    SpriteFxEmitter* e =
        (SpriteFxEmitter*)object_create(kind, list, sizeof(SpriteFxEmitter), 0, ownerTag, 1);
    if (e == nullptr) return nullptr;
    e->anchorX = (s16)anchorX, e->anchorY = (s16)anchorY, e->anchorZ = (s16)anchorZ;
    e->width = (s16)width, e->height = (s16)height;
    e->widthRange = (s16)widthRange, e->heightRange = (s16)heightRange;
    e->riseSpeed = (s16)riseSpeed, e->riseRange = (u16)riseRange;
    e->life = (u16)life, e->flags = (u16)flags;
    e->image = (u8)image, e->frame = (u8)frame;
    e->red = (u8)red, e->green = (u8)green, e->blue = (u8)blue, e->alpha = (u8)alpha;
    e->envRed = (u8)envRed, e->envGreen = (u8)envGreen, e->envBlue = (u8)envBlue;
    e->stepHook = (u8)stepHook;
    const s32 params[10] = {param0, param1, param2, param3, param4, param5, param6, param7, param8, param9};
    for (s32 i = 0; i < 10; i++) e->param[i] = (u8)params[i];
    e->paramRange[0] = (u8)paramRange0, e->paramRange[1] = (u8)paramRange1;
    e->paramRange[2] = (u8)paramRange2, e->paramRange[3] = (u8)paramRange3;
    e->initialLife = (u8)life;
    e->scatterXZ = (u8)scatterXZ, e->scatterY = (u8)scatterY;
    e->character = (u8)character;
    e->spriteLife = (u8)spriteLife;
    e->interval = (u8)interval;
    // The first update with at least one tick takes this below zero, so the first wave comes at
    // once instead of after a full interval.
    e->countdown = 0;
    e->chance = (u8)chance;
    // Emitters of the late kind are held to a smaller wave; the others keep the count as given.
    e->perWave = (u8)(kind == SPRITEFX_EMITTER_KIND_LATE && perWave > SPRITEFX_LATE_PER_WAVE ? SPRITEFX_LATE_PER_WAVE
                                                                                             : perWave);
    e->burstSpeed = (u8)burstSpeed, e->burstRadius = (u8)burstRadius;
    e->joint = (u8)joint;
    e->spriteTrigger = (u8)spriteTrigger;
    return e;
}

// Values are cut to their field widths without range checks, so callers must pass what fits.
// Returns null if no object could be created.
SpriteFx* spritefx_createSprite(s32 x, s32 y, s32 z, s32 image, s32 frame, s32 red, s32 green, s32 blue, s32 alpha,
                                s32 envRed, s32 envGreen, s32 envBlue, s32 stepHook, s32 param0, s32 param1,
                                s32 param2, s32 param3, s32 param4, s32 param5, s32 param6, s32 param7, s32 param8,
                                s32 param9, s32 width, s32 height, s32 life, s32 riseSpeed, s32 laterGroup,
                                s32 triggerAction, s32 ownerTag, s32 list) {
    s32 kind = laterGroup != 0 ? SPRITEFX_KIND_LATE : SPRITEFX_KIND;
    SpriteFx* s = (SpriteFx*)object_create(kind, list, sizeof(SpriteFx), 0, ownerTag, 1);
    if (s == nullptr) return nullptr;
    s->x = (s16)x, s->y = (s16)y, s->z = (s16)z;
    s->width = (s16)width, s->height = (s16)height;
    s->riseSpeed = (s16)riseSpeed;
    s->image = (u8)image, s->frame = (u8)frame;
    s->red = (u8)red, s->green = (u8)green, s->blue = (u8)blue, s->alpha = (u8)alpha;
    s->envRed = (u8)envRed, s->envGreen = (u8)envGreen, s->envBlue = (u8)envBlue;
    s->stepHook = (u8)stepHook;
    s->life = (u8)life;
    s->yFraction = 0;
    const s32 params[10] = {param0, param1, param2, param3, param4, param5, param6, param7, param8, param9};
    for (s32 i = 0; i < 10; i++) s->param[i] = (u8)params[i];
    // Must be null without a trigger, because spritefx_updateSprite tests it when the sprite ends.
    s->trigger = nullptr;
    // The trigger gets the addresses of the sprite's position and size, so it is tied to this
    // object's memory. spritefx_updateSprite sets its lifetime to 0 before it kills the sprite.
    if (triggerAction != 0)
        s->trigger = trigger_add(TRIGGER_LIFETIME_ENDLESS, 0, triggerAction, 20, 20, 20, 0, &s->x, &s->width);
    return s;
}

namespace {

// The anchor of one sprite and the speeds it computes (8.8 per tick); false
// when a character anchor has no joint matrices.
bool emitterAnchor(const SpriteFxEmitter* e, s32* pos, s32* speed) {
    // Fixed and pointer anchors leave the speeds at zero; only a character anchor fills them.
    speed[0] = speed[1] = speed[2] = 0;
    if (e->character != SPRITEFX_NO_CHARACTER) {
        const Character* ch = &characters[e->character];
        if (ch->joints == nullptr) return false;
        // With a character, anchorX is a table row. The unsigned compare sends negative values to
        // row 0 along with those that are too large.
        const JointOffsetRow& row = jointOffsets[(u32)e->anchorX < SPRITEFX_JOINT_ROWS ? e->anchorX : 0];
        float endZ = row.end[2];
        if (row.mask != 0) endZ += (float)(port_traced_random_next() & row.mask);
        const FloatMatrix* m = (const FloatMatrix*)ch->joints + e->joint;
        float sx, sy, sz, ex, ey, ez;
        mtx_transformPoint(m, &sx, &sy, &sz, row.start[0], row.start[1], row.start[2]);
        mtx_transformPoint(m, &ex, &ey, &ez, row.end[0], row.end[1], endZ);
        pos[0] = (s32)sx, pos[1] = (s32)sy, pos[2] = (s32)sz;
        s32 a = ch->headingTarget & 255;
        // An offset of 96 between the points gives 96 * 8 = 768, 3 units per tick in 8.8. The
        // character's own speed is taken off along its heading at a quarter unit per tick for each
        // unit of speed.
        speed[0] = (s32)((ex - sx) * 8.0f - ch->speed * byteSin(64 - a) * 64.0f);
        speed[1] = (s32)((ey - sy) * 8.0f);
        speed[2] = (s32)((ez - sz) * 8.0f - ch->speed * byteCos(64 - a) * 64.0f);
        return true;
    }
    if (e->flags & (SPRITEFX_ANCHOR_S16 | SPRITEFX_ANCHOR_F32)) {
        // Rebuilds a 32-bit address from anchorX (high half) and anchorY (low half). Without the
        // u16 casts, a low half of 0x8000 or more would extend its sign over the high half. The
        // position is read anew for each sprite, so it must outlive the emitter.
        uintptr_t p = (uintptr_t)((u32)(u16)e->anchorX << 16 | (u16)e->anchorY);
        if (e->flags & SPRITEFX_ANCHOR_S16) {
            const s16* v = (const s16*)p;
            // anchorZ holds no part of the address and serves as a height offset instead.
            pos[0] = v[0], pos[1] = v[1] + e->anchorZ, pos[2] = v[2];
        } else {
            const float* v = (const float*)p;
            pos[0] = (s32)v[0], pos[1] = (s32)v[1] + e->anchorZ, pos[2] = (s32)v[2];
        }
        return true;
    }
    pos[0] = e->anchorX, pos[1] = e->anchorY, pos[2] = e->anchorZ;
    return true;
}

// Makes at most one sprite: the chance and anchor tests can both end it early. The random draws
// come from a shared sequence, so changing their order or number changes the values that later
// draws get.
void emitterSpawnOne(SpriteFxEmitter* e) {
    // Chance 0 means no test at all, so the sprite always passes. Otherwise it is out of 256: 64
    // lets a quarter through.
    if (e->chance != 0) {
        u32 r = port_traced_random_next() & 255;
        u32 threshold = e->chance;
        // The chance shrinks with the remaining life: chance 128 with 30 of 60 ticks left gives a
        // threshold of 64. The zero test guards the division.
        if ((e->flags & SPRITEFX_CHANCE_BY_LIFE) && e->initialLife != 0)
            threshold = e->chance * (u32)e->life / e->initialLife;
        if (r >= threshold) return;
    }
    s32 pos[3], speed[3];
    if (!emitterAnchor(e, pos, speed)) return;
    // The burst replaces the anchor's speed but keeps its position, moved outwards by the radius.
    // burstSpeed counts sixteenths of a unit per tick: 16 * 16 = 256 is one unit.
    if (e->flags & SPRITEFX_BURST) {
        float d[3];
        spritefx_randomDirection(e->flags, &d[0], &d[1], &d[2]);
        for (s32 k = 0; k < 3; k++) {
            pos[k] += (s32)(d[k] * e->burstRadius);
            speed[k] = (s32)(d[k] * e->burstSpeed * 16.0f);
        }
    }
    if (e->scatterXZ != 0) {
        s32 angle = (s32)(port_traced_random_next() & 255);
        // The distance is drawn evenly from 0 to just under scatterXZ, so sprites lie denser near
        // the centre.
        float distance = (float)(port_traced_random_next() & 0xFFFF) * e->scatterXZ / 65536.0f;
        pos[0] += (s32)(byteSin(angle) * distance);
        pos[2] += (s32)(byteCos(angle) * distance);
    }
    if (e->scatterY != 0) {
        float sine = byteSin((s32)(port_traced_random_next() & 255));
        pos[1] += (s32)(sine * (float)(port_traced_random_next() & 0xFFFF) * e->scatterY / 65536.0f);
    }
    // One random part serves both sides of a square sprite, so the difference between the base
    // width and height is kept.
    s32 widthPart = e->widthRange != 0 ? (s32)math_randomBelow((u32)(u16)e->widthRange) : 0;
    s32 width = e->width + widthPart, height = e->height;
    if (e->flags & SPRITEFX_SQUARE)
        height += widthPart;
    else if (e->heightRange != 0)
        height += (s32)math_randomBelow((u32)(u16)e->heightRange);
    u8 param[10];
    // Works on a copy, since the emitter's own params must stay unchanged for the next sprite.
    memcpy(param, e->param, sizeof param);
    s32 rise;
    // Here the computed speeds replace params 0 to 3, and the emitter's rise speed and random
    // ranges are not used.
    if (e->flags & (SPRITEFX_BURST | SPRITEFX_ANCHOR_SPEED)) {
        writeSpeed(&param[0], speed[0]);
        writeSpeed(&param[2], speed[2]);
        rise = speed[1];
    } else {
        rise = e->riseSpeed + (e->riseRange != 0 ? (s32)math_randomBelow(e->riseRange) : 0);
        for (s32 k = 0; k < 4; k++) {
            s32 v = e->param[k] + (e->paramRange[k] != 0 ? (s32)math_randomBelow(e->paramRange[k]) : 0);
            // Only the top is held: math_clampByte would also raise a negative value.
            param[k] = (u8)(v > 255 ? 255 : v);
        }
    }
    // The sprite inherits the emitter's group, owner tag and list. The result is not checked: if
    // creation fails, this sprite is simply left out.
    spritefx_createSprite(pos[0], pos[1], pos[2], e->image, e->frame, e->red, e->green, e->blue, e->alpha, e->envRed,
                          e->envGreen, e->envBlue, e->stepHook, param[0], param[1], param[2], param[3], param[4],
                          param[5], param[6], param[7], param[8], param[9], width, height, e->spriteLife, rise,
                          e->head.kind != SPRITEFX_EMITTER_KIND, e->spriteTrigger, e->head.ownerTag, e->head.list);
}

void emitterWave(SpriteFxEmitter* e) {
    for (s32 i = 0; i < e->perWave; i++) emitterSpawnOne(e);
}

}  // namespace

// Emits before it counts down life, so the last frame of an emitter still produces its waves.
void spritefx_updateEmitter(ObjectHeader* inst, ObjectHeader*) {
    SpriteFxEmitter* e = (SpriteFxEmitter*)inst;
    s32 c = e->countdown - (s32)ticks();
    // Catches up on waves that fell due within a long frame: countdown 2, 5 ticks and interval 2
    // go from -3 to -1 to 1, two waves. Interval 0 would never raise c, so it gets one wave per
    // update and resets c.
    while (c < 0) {
        if (e->interval == 0) {
            emitterWave(e);
            c = 0;
        } else {
            c += e->interval;
            emitterWave(e);
        }
    }
    e->countdown = (u8)c;
    if (e->life != SPRITEFX_ENDLESS) {
        s32 life = e->life - (s32)ticks();
        e->life = (u16)(life < 0 ? 0 : life);
        if (life <= 0) object_kill(inst);
    }
}

// Life is counted down before the hook, so the hook already sees 0 in the frame life runs out and
// can start its fade. The hook decides the end and moves x and z; y is moved here.
void spritefx_updateSprite(ObjectHeader* inst, ObjectHeader*) {
    SpriteFx* s = (SpriteFx*)inst;
    s32 life = s->life - (s32)ticks();
    s->life = (u8)(life < 0 ? 0 : life);
    SpriteFxHook hook = s->stepHook < SPRITEFX_HOOKS ? spritefx_hooks[s->stepHook] : nullptr;
    // A hook that is not filled yet ends the sprite with its life.
    s32 end = hook != nullptr ? hook(s) : s->life == 0;
    if (end == 1) {
        // Must come before the kill, while the sprite that holds the trigger pointer is still
        // valid.
        if (s->trigger != nullptr) s->trigger->lifetime = 0;
        object_kill(inst);
        return;
    }
    // The same carried fraction as in spritefx_moveHorizontal, so slow rises are not lost to
    // rounding.
    s32 v = s->y * 256 + s->riseSpeed * (s32)ticks() + s->yFraction;
    s->yFraction = (u8)(v & 255);
    s->y = (s16)(v >> 8);
}

DisplayListCommand* spritefx_drawSprite(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    SpriteFx* s = (SpriteFx*)inst;
    const SpriteInfo* info = quad_spriteInfo(s->image);
    // Without sprite data nothing is drawn, and the list pointer goes back unchanged.
    if (info == nullptr) return gfx;
    // Non-zero while a pipe sync is still due. It is cleared once one is emitted here and then
    // handed to the helpers below, so a state change need not emit a second.
    u8 sync = 1;
    SpriteParams p;
    memset(&p, 0, sizeof p);
    p.x = s->x, p.y = s->y, p.z = s->z;
    p.scaleX = s->width, p.scaleY = s->height;
    p.alpha = s->alpha;
    gfx = sprite_draw(gfx, info, s->frame * 256, &p, 0, 0, 0, 0, 0);
    bool format5 = info->format == SPRITE_FORMAT_5;
    s16 slot = format5 ? COMBINE_SLOT_FORMAT5 : COMBINE_SLOT_OTHER;
    // Neighbouring sprites with the same combine share one command. The slot has to be updated
    // with each command emitted, or later sprites would draw with the wrong combine.
    if (dl_cache.spriteCombineSlot != slot) {
        if (sync) gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0), sync = 0;
        gfx = format5 ? dl_emit(gfx, COMBINE_FORMAT5_W0, COMBINE_FORMAT5_W1)
                      : dl_emit(gfx, COMBINE_OTHER_W0, COMBINE_OTHER_W1);
        dl_cache.spriteCombineSlot = slot;
    }
    gfx = dl_setOtherMode(gfx, (format5 ? 0x100000u : 0u) | sprite_paletteMode | 0x2C00, 0x504BDC, &sync);
    gfx = dl_setEnvColour(gfx, s->envRed, s->envGreen, s->envBlue, 0, &sync);
    // sprite_colour is shared state, so each sprite sets it again before sprite_drawAtWorld.
    sprite_colour[0] = s->red, sprite_colour[1] = s->green, sprite_colour[2] = s->blue;
    return sprite_drawAtWorld(gfx, &p);
}

// Advances each gate that is not off by the frame's half ticks. Holding at 255 keeps the byte from
// wrapping to a small value: 250 + 10 stays 255 instead of becoming 4.
void spritefx_resetFrame() {
    u32 half = game_halfTicks;
    // Only the top is held: math_clampByte would also raise a negative value.
    for (u8& g : spritefx_gates)
        if (g != SPRITE_GATE_OFF) g = (u8)(g + half > 255 ? 255 : g + half);
}
