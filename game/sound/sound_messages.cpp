// The sound messages' plays and stops that come down to the sound effects
// and the character channels.
#include "game/sound/sound_messages.h"

#include "game/characters/character.h"
#include "game/core/prop.h"
#include "game/levels/placement.h"
#include "port/port_calltrace.h"

enum : s32 { SOUNDMSG_OFFSETS = 32 };  // the offset mask's bits

// The sound of a range id .. extras[1] (one id when the range is empty).
static s32 soundmsg_pick(s32 id, const s32* extras) {
    s32 last = extras[1];
    return last > id ? sound_pickVariant(id, last - id + 1) : id;
}

// A random sound among ids id .. extra 2, without position.
s32 soundmsg_playRandom(s32 id, const s32* extras) {
    return sound_play(soundmsg_pick(id, extras), SOUND_FULL, SOUND_CENTRE, 0, 0);
}

static s32 soundmsg_playAtPoint(s32 id, s32 x, s32 y, s32 z) {
    return sound_playAt(id, SOUND_FULL, 0, 0, 0, x, y, z, SOUNDMSG_NEAR, SOUNDMSG_FAR);
}

s32 soundmsg_playRandomOnProp(Prop* prop, s32 id, const s32* extras) {
    if (prop == nullptr) return 0;
    return soundmsg_playAtPoint(soundmsg_pick(id, extras), prop->position[0], prop->position[1], prop->position[2]);
}

s32 soundmsg_playRandomAtPlacement(Placement* placement, s32 id, const s32* extras) {
    if (placement == nullptr) return 0;
    return soundmsg_playAtPoint(soundmsg_pick(id, extras), placement->x, placement->y, placement->z);
}

s32 soundmsg_playRandomOnCharacter(Character* ch, s32 id, s32 mask, const s32* extras) {
    s32 count = extras[1] > id ? extras[1] - id + 1 : 1;
    if (count > SOUNDMSG_OFFSETS) count = SOUNDMSG_OFFSETS;
    u32 range = count == SOUNDMSG_OFFSETS ? 0xFFFFFFFFu : (1u << count) - 1;
    u32 allowed = (mask == 0 ? range : (u32)mask) & range;
    if (allowed == 0) return mask;  // every offset has been played
    // The n-th allowed offset, n drawn among them.
    s32 n = (s32)(port_traced_random_next() % (u32)__builtin_popcount(allowed));
    s32 offset = 0;
    for (u32 bits = allowed;; bits &= bits - 1) {
        offset = __builtin_ctz(bits);
        if (n-- == 0) break;
    }
    sound_playOnCharacter2(id + offset, ch, SOUND_FULL, SOUNDMSG_NEAR, SOUNDMSG_FAR);
    return (s32)(allowed & ~(1u << offset));
}

s32 soundmsg_playOnCharacter(Character* ch, s32 id, s32 volume, s32 near, s32 far) {
    return sound_playOnCharacter2(id, ch, volume, near, far);
}

s32 soundmsg_playAtCharacter(Character* ch, s32 id, s32 volume, s32 near, s32 far) {
    return sound_playAtCharacter(id, ch, volume, near, far);
}

// What a character's object sound plays is not known.
void soundmsg_playObjectSound(Character*, s32) { port_left_out("soundmsg_playObjectSound"); }

void soundmsg_stopCharacterSounds(Character* ch, s32 channel) {
    if (channel == 0)
        sound_stopCharacterSound(ch);
    else
        sound_stopCharacterSound2(ch);
}

void soundmsg_moveToCharacter(s32 handle, Character* ch, s32 near, s32 far) {
    if (ch == nullptr || handle == 0) return;
    sound_updatePosition(handle, SOUND_FULL, 0, 0, 0, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, near, far);
}
