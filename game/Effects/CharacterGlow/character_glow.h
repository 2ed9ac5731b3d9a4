// Effects that ride on a character and follow its joints: the glow held at
// the character's first joint, the pair of sparkle emitters mirrored left
// and right of a joint, and the hum that follows the character.
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    GLOW_MSG_CHARACTER_GONE = 59,  // {character, id byte} to every timed task
};

// The glow of two flickering sprites and two animated sprite objects: the
// four joint-local points that hold them and the sprite objects' parameter
// record are not held, so no glow is made (null).
void* fx_spawnPropBurst(Character* ch, s32 ownerTag, s32 list);
// Tells every timed task that the character's glow is to end.
void fx_relayMessage(Character* ch);

// Two joint-pair sparkle emitters on the character, the second the mirror
// image of the first in x; their rate grows through each spawning phase.
void fx_jointEmitterPair(Character* ch);

struct SoundRequest;

enum : s32 {
    HUM_SOUND_IDLE = 0x4A3,
    HUM_SOUND_RISE = 0x4A5,
    HUM_SOUND_FALL = 0x4A7,
    HUM_SOUND_RISE_FAST = 0x4A8,
    HUM_SOUND_FALL_FAST = 0x4A9,
    HUM_SOUND_FAR = 800,
    HUM_SOUND_NEAR = 200,
    HUM_VOLUME_STEP = 8 << 7,   // one step of the volume byte
    HUM_VOLUME_FULL = 255 << 7,
};

// The character-following hum: a managed sound request that keeps to the
// character and changes between an idle, a rising and a falling sound as the
// character climbs and drops, fading out before each change and in after it.
void fx_characterHumSound(Character* ch);
// The request's callback: 1 removes the request.
s32 fx_characterHumUpdate(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
// The hum for a vertical speed: limits 1 and 5 either way.
s32 fx_humSoundFor(float verticalSpeed);
