// Effects that ride on a character and follow its joints: the glow held at the character's first joint, the pair of
// sparkle emitters mirrored left and right of a joint, and the hum that follows the character.

#include "game/Effects/CharacterGlow/character_glow.h"

#include <cstdint>
#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/SharedHooks/shared_hooks.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/sound/sound_effects.h"

namespace {

// Attaches sparkles and a hum to a character and announces when its glow is to end. The sparkle
// pair is set up once and then runs through its hooks. The hum is a chain of sound requests:
// fx_characterHumUpdate fades the current one, and when the vertical speed calls for another sound
// it queues a successor and asks to be removed. The character's id travels with its pointer
// throughout, so that a receiver can tell whether the slot still holds the same character.
const Vec3f SPARKLE_POINT_A = {31.0f, -34.0f, -117.0f};
const Vec3f SPARKLE_POINT_B = {35.0f, -24.0f, -182.0f};

enum : s16 {
    SPARKLE_PERIOD = 50,
    SPARKLE_PAUSE = 300,
    SPARKLE_LIFETIME = 100,
};
const float SPARKLE_RATE = 0.3006f;

}  // namespace

void* fx_spawnPropBurst(Character*, s32, s32) {
    port_left_out("fx_spawnPropBurst");
    return nullptr;
}

// The record lives on this stack frame, so a receiver must copy what it wants to keep before the
// broadcast returns.
void fx_relayMessage(Character* ch) {
    ObjectAboutData about = {ch, ch->id};
    task_broadcast(&about, GLOW_MSG_CHARACTER_GONE);
}

void fx_jointEmitterPair(Character* ch) {
    for (s32 side = 0; side < 2; side++) {
        // Side 0 uses the points as written and side 1 negates x, so 31 becomes -31 while y and z
        // stay equal.
        float mirror = side == 0 ? 1.0f : -1.0f;
        JointPairParams p;
        memset(&p, 0, sizeof p);
        p.followedId = ch->id;
        p.character = ch;
        p.pointA = {SPARKLE_POINT_A.x * mirror, SPARKLE_POINT_A.y, SPARKLE_POINT_A.z};
        p.pointB = {SPARKLE_POINT_B.x * mirror, SPARKLE_POINT_B.y, SPARKLE_POINT_B.z};
        p.period = SPARKLE_PERIOD;
        p.pause = SPARKLE_PAUSE;
        p.lifetime = SPARKLE_LIFETIME;
        p.restartHook = SPARKLE_JOINT_RESTART;
        p.spawnHook = SPARKLE_JOINT_SPAWN;
        p.rateHook = SPARKLE_JOINT_RATE;
        p.rate = SPARKLE_RATE;
        p.behaviourHook = -1;
        JointPairEmitter* e = emitter_createJointPair(&p, sizeof(SparkleEmitterBytes));
        // A side that can't be made is skipped, and the other is still tried.
        if (e == nullptr) continue;
        SparkleEmitterBytes b = {};
        b.characterId = ch->id;
        memcpy(e->extra, &b, sizeof b);
    }
}

// Passes the character's pointer as the request's owner and its id as the key;
// fx_characterHumUpdate reads both back to find the character and check that it is still there.
static void hum_queue(s32 id, const Character* ch, s32 volume) {
    sound_queue(id, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, volume, HUM_SOUND_FAR, HUM_SOUND_NEAR,
                fx_characterHumUpdate, (u32)(uintptr_t)ch, ch->id, SOUND_REQ_KEEP, 0);
}

// Starts one step above silence, and the update callback raises it from there.
void fx_characterHumSound(Character* ch) { hum_queue(fx_humSoundFor(ch->velY), ch, HUM_VOLUME_STEP); }

// The fast limits are tested first, since a speed of 6 would also pass the test against 1. The
// limits themselves belong to the calmer sound: exactly 5 gives the plain rise and exactly 1 the
// idle hum.
s32 fx_humSoundFor(float v) {
    if (v > 5.0f) return HUM_SOUND_RISE_FAST;
    if (v > 1.0f) return HUM_SOUND_RISE;
    if (v < -5.0f) return HUM_SOUND_FALL_FAST;
    if (v < -1.0f) return HUM_SOUND_FALL;
    return HUM_SOUND_IDLE;
}

s32 fx_characterHumUpdate(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32*) {
    const Character* ch = (const Character*)(uintptr_t)r->owner;
    if (ch == nullptr) return 0;
    // A character that has gone takes its hum with it (a request left behind
    // would loop on for good).
    if (character_isGone(ch, (u8)r->key)) return 1;
    r->x = (s16)ch->posX;
    r->y = (s16)ch->posY;
    r->z = (s16)ch->posZ;
    s32 wanted = fx_humSoundFor(ch->velY);
    if (wanted == r->id) {
        // A step is 1024 and full is 32640. From the starting 1024, the 31st call would reach
        // 32768 and is held at 32640.
        r->volume = r->volume + HUM_VOLUME_STEP > HUM_VOLUME_FULL ? HUM_VOLUME_FULL : r->volume + HUM_VOLUME_STEP;
        return 0;
    }
    // Fades out before changing. From full volume the 32nd call reaches zero or below and queues
    // the new sound. If the speed returns to this sound's range before then, the branch above
    // raises the volume again from where it stands.
    r->volume -= HUM_VOLUME_STEP;
    if (r->volume > 0) return 0;
    hum_queue(wanted, ch, HUM_VOLUME_STEP);
    return 1;
}
