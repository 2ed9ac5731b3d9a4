// The sound messages' plays and stops that come down to the sound effects
// and the character channels.
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "game/sound/sound_pending_msg.h"

// A random sound among ids id .. extra 2, without position.
s32 soundmsg_playRandom(s32 id, const s32* extras) {
    s32 last = extras[1];
    s32 pick = last > id ? sound_pickVariant(id, last - id + 1) : id;
    return sound_play(pick, SOUND_FULL, SOUND_CENTRE, 0, 0);
}

s32 soundmsg_playOnCharacter(Character* ch, s32 id, s32 volume, s32 near, s32 far) {
    return sound_playOnCharacter2(id, ch, volume, near, far);
}

s32 soundmsg_playAtCharacter(Character* ch, s32 id, s32 volume, s32 near, s32 far) {
    return sound_playAtCharacter(id, ch, volume, near, far);
}

void soundmsg_stopCharacterSounds(Character* ch, s32 channel) {
    if (channel == 0)
        sound_stopCharacterSound(ch);
    else
        sound_stopCharacterSound2(ch);
}
