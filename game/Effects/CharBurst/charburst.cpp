// The character aura. The sprite particle lives 300 frames unless the task's
// end kills it first; the hum is not stopped when the aura ends.
//
// The aura moves along the Character's body (or the kind-52 attachment) by
// the Character's sweep values; this record keeps none, so it stands at the
// path's resting point: joint 1 of the attachment, or (0, 13, 0) on joint 3.
#include "game/Effects/CharBurst/charburst.h"

#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_random.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/objects/weapons/explosion.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/placement.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/sound/sound_character.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    AURA_ATTACHMENT = 84,
    AURA_KIND_ATTACHED = 52,
    AURA_UNTIMED_LIFE = 300,
    AURA_PARTICLE_LIFE = 300,
    AURA_SIZE = 700,
    AURA_HUM = 150,
    AURA_SINE_BEHAVIOUR = 38,
    AURA_SPARK_PICKER = 12,
    AURA_FLASH_MAP = 2,
    AURA_FLASH_ZONE = 0x4065,
    PARTICLE_HIDDEN = 3,
};

const Vec3f AURA_BODY_REST = {0.0f, 12.999999f, 0.0f};
const s32 AURA_BODY_REST_JOINT = 3;
const s32 AURA_ATTACHMENT_REST_JOINT = 1;

AuraTaskData* aura_data(TimedTask* t) { return (AuraTaskData*)t->data; }

// The particle's behaviour bytes: phases, rates, base size and amplitudes.
struct AuraSwing {
    // Filled as one block and copied whole into the particle's data, so the layout has to stay at
    // 16 bytes as the behaviour hook reads it.
    u8 phaseA, phaseB, rateA, rateB;
    float base, amplitudeA, amplitudeB;
};
static_assert(sizeof(AuraSwing) == 16);

Particle* aura_particle(s32 ownerTag, s32 list) {
    AuraSwing swing;
    swing.phaseA = (u8)port_traced_random_next();
    swing.phaseB = (u8)port_traced_random_next();
    swing.rateA = (u8)(5 + math_randomBelow(6));
    swing.rateB = (u8)(5 + math_randomBelow(6));
    swing.base = (float)AURA_SIZE;
    // Between 20 and 45 percent of the base of 700, so each amplitude lies from 140 to 315 and the
    // swing never takes the size to zero.
    swing.amplitudeA = (0.2f + 0.25f * math_randomUnit()) * swing.base;
    swing.amplitudeB = (0.2f + 0.25f * math_randomUnit()) * swing.base;
    static const u8 sprites[4] = {96, 97, 98, 99};
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x2203;
    t.life = AURA_PARTICLE_LIFE;
    t.colour1[3] = 0xFF;
    t.alpha = 0xFF;
    t.brightness = 0xFF;
    t.sprite = sprites[math_randomBelow(4)];
    t.fadeStart = 1;
    t.fadeRate = 255;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = (float)AURA_SIZE;
    t.flags = 0xC000;
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.primMode = 6, t.envMode = 8;
    t.behaviourHook = AURA_SINE_BEHAVIOUR;
    t.deathHook = -1;
    t.preDrawHook = -1;
    t.viewMask = 0xFF;
    t.maxScreenSize = 10000.0f;
    // The swing's size is passed so that the particle has room for it. A failed spawn returns
    // null, which the callers store and test for, so an aura can run without its sprite.
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof swing, ownerTag, list);
    if (p != nullptr) memcpy(p->data, &swing, sizeof swing);
    return p;
}

// Where the aura stands; false when a kind-52 Character has lost attachment 84.
bool aura_point(Character* ch, const AuraTaskData* d, Vec3f* out) {
    if (d->mode & CHARBURST_FOLLOW_ATTACHMENT) {
        Attachment* a = attach_find(ch, AURA_ATTACHMENT, 0);
        // A missing attachment is reported as failure, while an attachment whose joint position
        // can't be had still gives a point, 800 above the Character's position.
        if (a == nullptr) return false;
        const Vec3f zero = {0.0f, 0.0f, 0.0f};
        const Vec3f* in[1] = {&zero};
        Vec3f* outs[1] = {out};
        if (!character_jointWorldPositions(ch, a, AURA_ATTACHMENT_REST_JOINT, in, outs, 1))
            *out = {ch->posX, ch->posY + 800.0f, ch->posZ};
        return true;
    }
    // Reads the joint matrices without a test, so the caller must already have ruled out null
    // joints, as charburst_update does.
    mtx_localToWorld(&AURA_BODY_REST, out, (const FloatMatrix*)ch->joints + AURA_BODY_REST_JOINT);
    return true;
}

void aura_sparks(TimedTask* task, const Vec3f* at, const GroundHit* ground) {
    AuraTaskData* d = aura_data(task);
    // Adds 0.13 to 0.33 per unit of frame time, and a spark is due each time the sum passes 1. The
    // remainder carries over, so the average rate holds at any frame length: a sum of 1.2 emits
    // one spark and leaves 0.2.
    d->riseAccumulator += (0.13f + 0.2f * math_randomUnit()) * game_frameTime;
    if (d->riseAccumulator <= 1.0f) return;
    static const Vec3f still = {0.0f, 0.0f, 0.0f};
    // Starts as a zero vector so that the subtraction below needs no special case when the
    // Character has no carrier vector to offer.
    const Vec3f* carrier = &still;
    Vec3f* moving = nullptr;
    if (fxutil_attachedFxPosition(d->character, &moving) && moving != nullptr) carrier = moving;
    while (d->riseAccumulator > 1.0f) {
        s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        // Gives -64 to -40, a cone of directions within 24 steps of a quarter turn, while the yaw
        // covers the full circle.
        s32 pitch = (s32)math_randomBelow(25) - 64;
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch, &v, 4.87f + 2.597f * math_randomUnit());
        // Only x and z take off 60 percent of the carrier's vector; the vertical speed stays as
        // drawn.
        v.x -= 0.6f * carrier->x;
        v.z -= 0.6f * carrier->z;
        float gravity = 0.258f * math_randomUnit() - 0.608f;
        s32 life = 60 + (s32)math_randomBelow(41);
        // At most 255, so the alpha still fits a byte.
        s32 alpha = 200 + (s32)math_randomBelow(56);
        float size = 121.0f + 160.0f * math_randomUnit();
        s32 landing = math_randomUnit() < 0.7f ? 1 : 0;
        particle_spawnSprite(at, &v, AURA_SPARK_PICKER, life, gravity, size, 1.0f, 1.0f, alpha, landing, 0, ground, 1,
                             1, task->ownerTag, task->list);
        d->riseAccumulator -= 1.0f;
    }
}

// The particle ends by its own life while the aura may run on; the aura lets
// go of it a frame before that, so that it never writes to a freed particle.
void aura_ageParticle(AuraTaskData* d) {
    if (d->particle == nullptr) return;
    d->particleAge = (u16)(d->particleAge + game_frameTicks);
    // The margin of two frames' ticks covers the coming update: at one tick per frame the pointer
    // is dropped at age 298, at two ticks at 296. Once it is null the early return also stops the
    // counter, so it cannot wrap.
    if (d->particleAge + 2 * game_frameTicks >= AURA_PARTICLE_LIFE) d->particle = nullptr;
}

}  // namespace

void fx_spawnCharacterBurst(Character* ch, s32 duration, s32 ownerTag, s32 list) {
    AuraTaskData d;
    memset(&d, 0, sizeof d);
    d.character = ch;
    d.characterId = ch->id;
    // Stays -1 for a Character of another kind; only kind 52 gets the attachment number, together
    // with the mode bit that aura_point tests.
    d.attachment = -1;
    if (ch->kind == AURA_KIND_ATTACHED) {
        d.attachment = AURA_ATTACHMENT;
        d.mode = CHARBURST_FOLLOW_ATTACHMENT;
    }
    const bool timed = duration != -1;
    // A duration of -1 still hands over a timer of 300, but without the countdown flag.
    TimedTask* task = task_create(timed ? duration : AURA_UNTIMED_LIFE, -1, CHARBURST_TASK_UPDATE, -1,
                                  timed ? TASK_FLAG_COUNTDOWN : 0, CHARBURST_TASK_KIND, sizeof d, ownerTag, list);
    // The task comes before the particle, so a failed task leaves no sprite behind that nothing
    // would move or kill.
    if (task == nullptr) return;
    memcpy(task->data, &d, sizeof d);
    // Written through the task's own data, because the local d has already been copied and is no
    // longer looked at.
    aura_data(task)->particle = aura_particle(ownerTag, list);
}

void charburst_update(TimedTask* task) {
    AuraTaskData* d = aura_data(task);
    // Ageing comes before every early return below: the particle's life runs on while the aura is
    // hidden, and skipping a frame here would leave the pointer in use past the particle's end.
    aura_ageParticle(d);
    Character* ch = d->character;
    // The id is compared as well as the pointer, since a Character slot can be taken over by
    // another one while the address stays the same.
    if (ch == nullptr || ch->classId == 0 || ch->id != d->characterId) {
        task->timer = -1;
        return;
    }
    // While hidden, neither accumulator grows, so showing the aura again does not release a burst
    // of saved-up sparks and flashes.
    if (ch->joints == nullptr || (d->mode & CHARBURST_HIDDEN)) {
        if (d->particle != nullptr) d->particle->t.preDrawHook = PARTICLE_HIDDEN;
        return;
    }
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    // Zero means no hum has been started, so a start that returns 0 is tried again on the next
    // frame, and a nonzero handle prevents a second one.
    if (d->sound == 0) d->sound = (u16)sound_playOnCharacter(AURA_HUM, ch, 14000, 400, 17000);
    Vec3f at;
    // Without a point the task stays alive and tries again next frame; the sprite keeps its last
    // position and draw hook.
    if (!aura_point(ch, d, &at)) return;
    if (d->particle != nullptr) {
        // Undoes the hiding above, so the sprite shows again on the first frame that has a point.
        d->particle->t.preDrawHook = -1;
        d->particle->t.position = at;
    }
    // On map 2 the flashes need the zone query to succeed; on other maps they run without it. The
    // query takes an index, so ch must point into the characters array.
    if (!(game_currentMap == AURA_FLASH_MAP && !zone_query(ch - characters, AURA_FLASH_ZONE))) {
        d->flashAccumulator += (0.129f + 0.117f * math_randomUnit()) * game_frameTime;
        while (d->flashAccumulator > 1.0f) {
            burst_presetSparkFlashB(&at, task->ownerTag, task->list);
            d->flashAccumulator -= 1.0f;
        }
    }
    aura_sparks(task, &at, &ground);
}

void charburst_onMessage(TimedTask* task, void* data, s32 message) {
    AuraTaskData* d = aura_data(task);
    if (message == CHARBURST_MSG_SHOW)
        d->mode &= (u8)~CHARBURST_HIDDEN;
    else if (message == CHARBURST_MSG_HIDE)
        d->mode |= CHARBURST_HIDDEN;
    else
        task_handleRefMessage(data, message, (void**)&d->character, &d->characterId, task);
}

void charburst_kill(TimedTask* task) {
    // The pointer is null once the particle has aged out, so a sprite that ended by itself is not
    // killed again.
    if (aura_data(task)->particle != nullptr) object_kill((ObjectHeader*)aura_data(task)->particle);
    task_kill(task);
}

void charburst_delete(TimedTask* task) {
    // The same release as in charburst_kill is needed on this path too, and before task_free,
    // since the pointer lives in the task's data.
    if (aura_data(task)->particle != nullptr) object_kill((ObjectHeader*)aura_data(task)->particle);
    task_free(task);
}
