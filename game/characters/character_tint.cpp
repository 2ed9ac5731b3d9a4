// Character tints: the setters, the per-frame step and the colour read by
// the model emission. Levels are bytes; a step is the frame ticks times
// tintSpeed.
#include "game/characters/character_tint.h"

#include <cstdint>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"

enum : u32 {
    TINT_STRENGTH_MAX = 255,       // mode 1: larger words are addresses
    TINT_RAM_START = 0x80000000u,  // an address of mode 1 must lie in game RAM
    TINT_RAM_END = 0x80400000u,
    TINT_PERCENT_OVER = 650,       // mode 1: a percentage above 255
    TINT_STOP_STEP = 10,           // mode 5: timer lost per tick
};

static const float TINT_PULSE_SWING = 64.0f;  // modes 4 and 5 add up to this to the strength

static u32 tint_pack(s32 red, s32 green, s32 blue, s32 strength) {
    return (u32)strength << 24 | (u32)(red & 0xFF) << 16 | (u32)(green & 0xFF) << 8 | (u32)(blue & 0xFF);
}

void character_setTintFade(Character* ch, s32 red, s32 green, s32 blue, s32 strength, s32 speed) {
    ch->tintColour = tint_pack(red, green, blue, strength);
    ch->tintMode = TINT_PULSE;
    ch->tintLevel = 0;
    ch->tintSpeed = (u8)speed;
    ch->tintTimer = 255;
}

void character_stopTint(Character* ch) { ch->tintMode = TINT_PULSE_STOP; }

void character_setTintMode2(Character* ch, s32 speed) {
    ch->tintSpeed = (u8)speed;
    ch->tintMode = TINT_DARKEN;
    ch->tintLevel = 255;
}

void character_setTintMode3(Character* ch, s32 speed) {
    ch->tintSpeed = (u8)speed;
    ch->tintMode = TINT_DARKEN_INV;
    ch->tintLevel = 255;
}

void character_setTint(Character* ch, s32 red, s32 green, s32 blue, s32 strength, s32 fromFull, s32 speed) {
    if (ch->tintMode != TINT_FLASH && ch->tintMode != TINT_FLASH_DECAY) {
        ch->tintColour = tint_pack(red, green, blue, strength);
        ch->tintSpeed = (u8)speed;
        ch->tintLevel = fromFull != 0 ? 255 : 0;
    }
    ch->tintMode = TINT_FLASH;
}

// Lowers the level by the step while it stays above 0; false when it would
// not (the level is then 0).
static bool tint_lower(Character* ch, s32 step) {
    s32 level = (s32)ch->tintLevel - step;
    if (level > 0) {
        ch->tintLevel = (u8)level;
        return true;
    }
    ch->tintLevel = 0;
    return false;
}

void character_updateTint(Character* ch) {
    s32 ticks = (s32)game_frameTicks;
    s32 step = ticks * ch->tintSpeed;
    switch (ch->tintMode) {
    case TINT_DARKEN:
    case TINT_DARKEN_INV: tint_lower(ch, step); break;
    case TINT_PULSE: ch->tintLevel = (u8)(ch->tintLevel + step); break;
    case TINT_PULSE_STOP:
        if (ch->tintTimer > TINT_STOP_STEP * ticks) ch->tintTimer = (u8)(ch->tintTimer - TINT_STOP_STEP * ticks);
        else ch->tintMode = TINT_OFF;
        ch->tintLevel = (u8)(ch->tintLevel + step);
        break;
    case TINT_FLASH: {
        s32 level = ch->tintLevel + step;
        ch->tintLevel = (u8)(level < 255 ? level : 255);
        ch->tintMode = TINT_FLASH_DECAY;
        break;
    }
    case TINT_FLASH_DECAY:
        if (!tint_lower(ch, step)) ch->tintMode = TINT_OFF;
        break;
    default: break;
    }
}

// Mode 1's strength: the word itself up to 255, else a float percentage at
// that address. The word comes from scripts and level data, so an address
// is followed only when a whole, aligned float lies in game RAM there;
// anything else leaves the tint off.
static s32 tint_percentAlpha(u32 word) {
    if (word <= TINT_STRENGTH_MAX) return (s32)word;
    if (word < TINT_RAM_START || word > TINT_RAM_END - sizeof(float) || (word & 3) != 0) return 0;
    float f;
    memcpy(&f, (const void*)(uintptr_t)word, sizeof f);
    if (f < 0.0f) return 0;
    if (f > 255.0f) return TINT_PERCENT_OVER;
    if (!(f >= 0.0f)) return 0;  // not a number
    return (s32)(f * 2.55f);
}

static void tint_colourOf(const Character* ch, s32* red, s32* green, s32* blue) {
    *red = (s32)(ch->tintColour >> 16 & 0xFF);
    *green = (s32)(ch->tintColour >> 8 & 0xFF);
    *blue = (s32)(ch->tintColour & 0xFF);
}

void character_getTintColour(Character* ch, s32* red, s32* green, s32* blue, s32* alpha) {
    s32 strength = (s32)(ch->tintColour >> 24);
    switch (ch->tintMode) {
    case TINT_PERCENT:
        *red = ch->tintLevel;
        *green = ch->tintSpeed;
        *blue = ch->tintTimer;
        *alpha = tint_percentAlpha(ch->tintColour);
        break;
    case TINT_DARKEN:
    case TINT_DARKEN_INV:
        *red = *green = *blue = 0;
        *alpha = ch->tintMode == TINT_DARKEN ? ch->tintLevel : 255 - ch->tintLevel;
        break;
    case TINT_PULSE:
    case TINT_PULSE_STOP: {
        tint_colourOf(ch, red, green, blue);
        s32 a = strength + (s32)((math_cosf((float)ch->tintLevel * (MATH_TWO_PI / 256.0f)) + 1.0f) * 0.5f * TINT_PULSE_SWING);
        *alpha = a + (((255 - a) * (255 - ch->tintTimer)) >> 8);
        break;
    }
    case TINT_FLASH:
    case TINT_FLASH_DECAY:
        tint_colourOf(ch, red, green, blue);
        *alpha = 255 - ((strength * ch->tintLevel) >> 8);
        break;
    default: break;
    }
}

// The layout of the tint colours that the effect kinds ask for is not given;
// left out: no tint (0) and the colours untouched.
s32 character_getTintColours(Character*, u8*, u8*) { return port_left_out("character_getTintColours"); }
