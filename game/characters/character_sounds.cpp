// Character sounds over the sound player's voices and managed requests.
#include "game/characters/character_sounds.h"

#include "game/core/math_convert.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port/port_calltrace.h"

// Chooses the voice, volume and hearing distances of character sounds and passes them to the sound
// player. For characters with a player record, most helpers go through
// character_playSoundPositional, which adds the floor's effect and can remember the voice in one
// of two handles on the character; other characters use the sound player's own character calls. A
// stored handle is what the next call on that channel checks or replaces. Impact sounds need no
// character and play at a point.
enum : s32 {
    CHARACTER_SOUND_VOLUME = 24000,
    CHARACTER_SOUND_LOUD = 28000,
    CHARACTER_SOUND_NEAR = 500,
    CHARACTER_SOUND_FAR = 2500,
    CHARACTER_SOUND_PER_SHIFT = 50,  // volume added per unit of floor shift
    CHARACTER_SOUND_GROUP = 1,
    CHARACTER_SOUND_RESTART = 0x8000,  // a new id in a busy voice starts anew
};

// Bits 7 and 8 of the surface select 0, 16, 32 or 48; a surface of 0x100 gives 32.
s32 character_floorShift(const Character* ch) { return 16 * (s32)(ch->groundSurface >> 7 & 3); }

// Returns the voice handle, either of the sound just started or of one already playing that was
// only updated.
s32 character_playSoundPositional(s32 id, Character* ch, s32 volume, s32 pitch, s32 nearDistance, s32 farDistance,
                                  s32 mode) {
    s32 shift = mode & CHARACTER_SOUND_NO_FLOOR_SHIFT ? 0 : character_floorShift(ch);
    // A floor shift of 32 adds 1600, so a volume of 24000 becomes 25600.
    s32 loud = volume + CHARACTER_SOUND_PER_SHIFT * shift;
    bool positional = (mode & CHARACTER_SOUND_POSITIONAL) != 0;
    s32 channel = mode & CHARACTER_SOUND_CHANNEL_MASK;
    u16* handle = channel == CHARACTER_SOUND_CHANNEL_B ? &ch->soundHandleB
                  : channel != CHARACTER_SOUND_NO_CHANNEL ? &ch->soundHandleA
                                                          : nullptr;
    s32 x = math_truncToInt(ch->posX), y = math_truncToInt(ch->posY), z = math_truncToInt(ch->posZ);
    // Repeated calls with the same id, as from a looping action, adjust the playing voice instead
    // of starting the sound over.
    if (channel == CHARACTER_SOUND_CHANNEL_A_ONCE) {
        s32 playing = sound_getId(*handle);
        if (playing == id) {
            if (positional) {
                sound_updatePosition(*handle, loud, pitch, shift, CHARACTER_SOUND_GROUP, x, y, z, nearDistance,
                                     farDistance);
            } else {
                sound_setParam(*handle, SOUND_PARAM_CENTS, pitch);
                sound_setParam(*handle, SOUND_PARAM_VOLUME, loud);
            }
            return *handle;
        }
        if (playing >= 0) id |= CHARACTER_SOUND_RESTART;  // -1: the voice is idle
    }
    // Without a channel there is no earlier voice to reuse and the result is not stored, so only
    // the caller can reach the sound afterwards.
    s32 current = handle != nullptr ? *handle : 0;
    s32 result = positional ? sound_startAt(current, id, loud, pitch, shift, CHARACTER_SOUND_GROUP, x, y, z,
                                            nearDistance, farDistance)
                            : sound_start(current, id, loud, SOUND_CENTRE, pitch, shift, CHARACTER_SOUND_GROUP);
    if (handle != nullptr) *handle = (u16)result;
    return result;
}

s32 character_playSound(s32 id, Character* ch) {
    if (ch->player != nullptr)
        return character_playSoundPositional(id, ch, CHARACTER_SOUND_VOLUME, 0, CHARACTER_SOUND_NEAR,
                                             CHARACTER_SOUND_FAR, CHARACTER_SOUND_CHANNEL_B);
    return sound_playOnCharacter2(id, ch, CHARACTER_SOUND_LOUD, CHARACTER_SOUND_NEAR, CHARACTER_SOUND_FAR);
}

// A player's sound takes no channel here, so it leaves both stored handles alone, unlike
// character_playSound, which writes handle B.
s32 character_playSoundAtVolume(s32 id, Character* ch, s32 volume) {
    if (ch->player != nullptr)
        return character_playSoundPositional(id, ch, volume, 0, CHARACTER_SOUND_NEAR, CHARACTER_SOUND_FAR,
                                             CHARACTER_SOUND_NO_CHANNEL);
    return sound_playAtCharacter(id, ch, volume, CHARACTER_SOUND_NEAR, CHARACTER_SOUND_FAR);
}

s32 character_playSoundOneShot(s32 id, Character* ch) {
    return character_playSoundAtVolume(id, ch, CHARACTER_SOUND_VOLUME);
}

s32 character_playSoundChannelA(s32 id, Character* ch) {
    return sound_playOnCharacter(id, ch, CHARACTER_SOUND_LOUD, CHARACTER_SOUND_NEAR, CHARACTER_SOUND_FAR);
}

static const s16 IMPACT_SOUNDS[] = {689, 693, 694, 695, 701, 702};
enum : s32 {
    IMPACT_SOUND_NEAR = 1549,  // variant 1
    IMPACT_VOLUME = 32700,
    IMPACT_PITCH_SPREAD = 500,
    IMPACT_FAR = 3000,
};

// Variant 1 has a fixed sound and a near distance of 100; any other value draws one from the table
// with 1000. The coordinates are cut to 16 bits when played.
void character_playImpactSound(s32 x, s32 y, s32 z, s32 variant) {
    s32 id, nearDistance;
    if (variant == 1) {
        id = IMPACT_SOUND_NEAR, nearDistance = 100;
    } else {
        id = IMPACT_SOUNDS[port_traced_random_next() % (sizeof IMPACT_SOUNDS / sizeof IMPACT_SOUNDS[0])];
        nearDistance = 1000;
    }
    // Raises the pitch by 0 to 499 cents so that repeated impacts differ. This is a second random
    // draw except for variant 1, where it is the only one.
    s32 cents = (s32)(port_traced_random_next() % IMPACT_PITCH_SPREAD);
    sound_playAt(id, IMPACT_VOLUME, cents, 0, 0, (s16)x, (s16)y, (s16)z, nearDistance, IMPACT_FAR);
}
