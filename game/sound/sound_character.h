// Character sounds: every character's two sound channels (A and B), the
// one-shots that follow a character, the size-scaled character sound, and
// the request callbacks that make requests follow characters or animations,
// wait, fade, stop when silent or repeat at random.
//
// A player's character plays its voices directly and keeps their handles;
// any other character's voices are managed requests that follow it, owned by
// the character and keyed by its id byte + SOUND_KEY_CHANNEL_A or _B.
#pragma once

#include "game/sound/sound_effects.h"
#include "port.h"

struct Character;

enum : u32 {
    SOUND_KEY_CHANNEL_A = 0x10000,
    SOUND_KEY_CHANNEL_B = 0x20000,
};

s32 sound_playOnCharacter(s32 id, Character* ch, s32 volume, s32 near, s32 far);
s32 sound_playOnCharacter2(s32 id, Character* ch, s32 volume, s32 near, s32 far);
s32 sound_playOnCharacterDelayed(s32 id, Character* ch, s32 volume, s32 near, s32 far, s32 frames);
s32 sound_playAtCharacter(s32 id, Character* ch, s32 volume, s32 near, s32 far);
s32 sound_playAtCharacterDelayed(s32 id, Character* ch, s32 volume, s32 near, s32 far, s32 frames);
s32 sound_playSizedOnCharacter(s32 handle, s32 id, s32 volume, s32 cents, s32 effect, Character* ch);
s32 sound_isCharacterSoundPlaying(Character* ch);
s32 sound_isCharacterSound2Playing(Character* ch);
void sound_setCharacterSoundVolume(Character* ch, s32 volume);
void sound_stopCharacterSound(Character* ch);
void sound_stopCharacterSound2(Character* ch);
void sound_stopCharacterSounds(Character* ch);

// Request callbacks.
s32 sound_followCharacter(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
s32 sound_followWhileAnimating(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect,
                               s32* id);
s32 sound_startAfterDelay(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
s32 sound_startChannel2AfterDelay(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect,
                                  s32* id);
s32 sound_startAtCharacterAfterDelay(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect,
                                     s32* id);
s32 sound_fadeOutAfter(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
s32 sound_stopWhenSilent(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
s32 sound_repeatRandomly(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
