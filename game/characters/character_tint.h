// Character tints: a colour blended over a whole character for a while (a
// flash, a pulsing glow, a fade to dark). The state lives in the record
// (tintColour, tintMode, tintLevel, tintSpeed, tintTimer); the draw
// preparation steps it each frame while tintMode is non-zero, and the model
// emission reads the colour and strength from character_getTintColour.
#pragma once

#include "port.h"

struct Character;

enum : u8 {
    TINT_OFF = 0,
    TINT_PERCENT = 1,    // tintColour holds a strength or the address of a float percentage
    TINT_DARKEN = 2,     // fading dark: alpha = level
    TINT_DARKEN_INV = 3, // alpha = 255 - level
    TINT_PULSE = 4,
    TINT_PULSE_STOP = 5, // pulsing while the timer runs down
    TINT_FLASH = 6,      // flash start: rises once, then decays
    TINT_FLASH_DECAY = 7,
};

void character_setTintFade(Character* ch, s32 red, s32 green, s32 blue, s32 strength, s32 speed);
void character_stopTint(Character* ch);
void character_setTintMode2(Character* ch, s32 speed);
void character_setTintMode3(Character* ch, s32 speed);
void character_setTint(Character* ch, s32 red, s32 green, s32 blue, s32 strength, s32 fromFull, s32 speed);
void character_updateTint(Character* ch);
// The current tint; nothing is written for a mode without a colour. The
// emission uses the low byte of alpha.
void character_getTintColour(Character* ch, s32* red, s32* green, s32* blue, s32* alpha);
// The character's tint colours (environment and primitive, rgba each) and its
// tint flag for the effect kinds (left out: their layout is not known; 0).
s32 character_getTintColours(Character* ch, u8* colourA, u8* colourB);
