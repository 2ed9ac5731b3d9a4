// The character spray jet: start and speed, the drop emission, the drop
// motion, the impact walk with its splashes and reactions, the band draw and
// the splash hook of its soft splashes.
#include "game/Effects/SprayJet/sprayjet.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Fountain/liquid_band.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_queries.h"
#include "game/characters/character_raycast.h"
#include "game/characters/hit.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/burst_family.h"
#include "game/objects/frame_blocks.h"
#include "game/particles/particle.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/player/player_camera.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Runs a jet of liquid from a character as a particle system whose drops sit in a ring, newest
// next to the head slot. Emission adds drops along the path of the source, motion lets them fall,
// and the impact walk follows them from newest to oldest, casts rays between neighbours and cuts
// the ring at the first hit. The walk also writes the texture coordinates and alpha that the draw
// reads to build its band. JetData carries the source's last position and aim and the fractions
// left from frame to frame, and JET_SPRAYING tells walk and draw whether the source itself is the
// first point.
enum : s32 {
    JET_TIMER = 300,
    JET_FADE_TICKS = 40,
    JET_LIGHT_SETS = 3,
    JET_LIGHT_WORD = 255,
    JET_SPRAY_STATE = 3,
    JET_SOUND_A = 438,
    JET_SOUND_NEAR = 500,
    JET_SOUND_FAR = 5000,
    JET_SOUND_VOLUME = 0x7FFF,
    JET_MUSIC_MAP = 10,
    JET_SPEED_UP_FLAG = 0x2000,
    JET_USE_TICKS = 61,
    JET_SPRITE_ROW = 146,
    JET_COMBINE = 78,
    JET_RENDER = 3,
    JET_T_PLUS = 0x400,
    JET_S_WRAP = 0x8000,
    KIND_SCRIPTED_A = 58,
    KIND_SOFT = 51,
    KIND_PUSHED = 16,
    KIND_SCRIPT_3 = 145,
    KIND_SCRIPT_44 = 144,
    JET_HIT_FLAGS = 0xE0036,
};

enum : u32 {
    JET_GEOMETRY_SET = 0x220005,
    JET_GEOMETRY_CLEAR = 0x1D0600,
    JET_OTHER_HIGH = 0x82CA0,
};

constexpr float JET_RISE = 20.0f;
constexpr float JET_GRAVITY = 1.912f;
constexpr float JET_AIM_MULTI = 0.84f;
constexpr float JET_AIM_SINGLE = 1.152f;
constexpr float JET_SPEED_STEP = 0.001379f;
// Drops per unit of frame time, about one every 2.6 units.
constexpr float JET_EMIT_RATE = 0.38f;
constexpr float JET_HALF_WIDTH = 4.0f;
constexpr float JET_PHASE_START = -16384.0f;
// Negative, so the pattern runs away from the head: as the phase falls, a given texture coordinate
// is found further along the band.
constexpr float JET_PHASE_SPEED = -395.0f;
constexpr float JET_PHASE_PER_UNIT = 29.03f;
// Share of the jet's length drawn at full alpha; the rest fades out to its end.
constexpr float JET_FULL_ALPHA_SHARE = 0.802f;

// The stored id is compared as well, because the record behind the pointer may have come to hold
// another character.
static bool jet_characterValid(const JetData* d) {
    const Character* ch = d->character;
    return ch != nullptr && ch->classId != 0 && ch->id == d->characterId;
}

// The factor scales the aim vector itself, so it carries through to the drops' speed, which is
// this vector times d->speed.
static Vec3f jet_aim(const Character* ch) {
    Vec3f point, dir;
    character_aimDirection(ch, &point, &dir);
    const float k = playerCount > 1 ? JET_AIM_MULTI : JET_AIM_SINGLE;
    return {dir.x * k, dir.y * k, dir.z * k};
}

// A drop advanced by time a under the jet's gravity.
static void jet_advance(JetDrop* p, float a) {
    p->x += p->vx * a;
    p->y += p->vy * a - 0.5f * JET_GRAVITY * a * a;
    p->z += p->vz * a;
    // The fall speed changes last because the y step above needs the speed at the start of the
    // interval. That keeps the path independent of the frame length: with vy = 10, one step of 2
    // and two steps of 1 both rise 16.176.
    p->vy -= JET_GRAVITY * a;
}

// Returns null without a character or brain, or when the system cannot be made. The sound is
// started first so that its handle can be stored in the new system, which then has to stop it.
ParticleSystem* jet_start(Character* ch) {
    if (ch == nullptr || ch->brain == nullptr) return nullptr;
    if (game_currentMap == JET_MUSIC_MAP) music_play(10, 55, 0);
    const Vec3f aim = jet_aim(ch);
    const Vec3f start = {ch->posX, ch->posY + JET_RISE, ch->posZ};
    // Picks sound 438 or 439 by one random bit.
    const s32 id = JET_SOUND_A + (s32)(port_traced_random_bits() & 1);
    const s32 sound = sound_playAt(id, JET_SOUND_VOLUME, 0, 0, 0, (s32)start.x, (s32)start.y, (s32)start.z,
                                   JET_SOUND_NEAR, JET_SOUND_FAR);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = start;
    t.timer = JET_TIMER;
    t.flags = JET_START_FLAGS;
    t.psClass = JET_CLASS;
    t.extraIndex = JET_EXTRA;
    t.capacity = JET_CAPACITY;
    ParticleSystem* s = psys_create(&t, JET_DATA_SIZE, JET_DROP_SIZE, JET_MOTION, JET_BEHAVIOUR, JET_DRAW,
                                    JET_LIGHT_SETS, JET_LIGHT_WORD, nullptr, OBJECT_NO_OWNER, 1);
    if (s == nullptr) {
        // No jet to stop it later: the looping sound goes now.
        if (sound != 0) sound_stop(sound);
        return nullptr;
    }
    JetData* d = jet_data(s);
    // Zeroes the accumulators, the carried age and the use counter, all of which the handlers add
    // to without setting them first.
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    // The first emission interpolates from these values, so they must hold the current source and
    // aim; zeros would draw the first drops out from the world origin.
    d->start = d->lastPoint = start;
    d->lastAim = aim;
    d->sound = (u16)sound;
    d->phase = JET_PHASE_START;
    d->speed = JET_SPEED_MIN;
    // Bit 0 lets the emission ramp the speed up and down. Without it the speed stays at its start
    // value until a speed message changes it.
    d->flags = character_brainMore(ch->brain)->jetSpeedOff != 0 ? 0 : 1;
    return s;
}

// The message names the character by pointer and id, and jet_onMessage picks out its own jet by
// them. ch must not be null, since its id is read here.
void jet_setSpeed(Character* ch, float speed) {
    JetSpeedMessage m;
    memset(&m, 0, sizeof m);
    m.character = ch;
    m.characterId = ch->id;
    m.speed = speed;
    psys_sendMessage(&m, JET_SPEED_MESSAGE);
}

void jet_onMessage(ParticleSystem* s, void* data, s32 code) {
    JetData* d = jet_data(s);
    if (code == JET_SPEED_MESSAGE) {
        const JetSpeedMessage* m = (const JetSpeedMessage*)data;
        // Either match is enough. The speed is taken as given; the limits are applied only in
        // jet_emit, and only when bit 0 of the flags is set.
        if (m->character == d->character || m->characterId == d->characterId) d->speed = m->speed;
        return;
    }
    // Other messages get the addresses of the stored pointer and id, so the reference handler can
    // change both.
    object_handleRefMessage(data, code, (void**)&d->character, &d->characterId, &s->head);
}

// Clearing the handle makes a second call harmless, as when a kill is followed by a delete.
static void jet_stopSound(ParticleSystem* s) {
    JetData* d = jet_data(s);
    if (d->sound != 0) sound_stop(d->sound);
    d->sound = 0;
}

// The sound goes first because its handle lives in the system's own data, which must still be
// there to be read.
void jet_kill(ParticleSystem* s) {
    jet_stopSound(s);
    psys_killDefault(s);
}

void jet_delete(ParticleSystem* s) {
    jet_stopSound(s);
    psys_deleteDefault(s);
}

// ---- Behaviour 1: emission.

s32 jet_emit(ParticleSystem* s, s32) {
    JetData* d = jet_data(s);
    // The record is checked before anything of it is read.
    if (!jet_characterValid(d)) return 0;
    Character* ch = d->character;
    // Spraying ends when the character leaves the spray state or its health reaches 0. The system
    // isn't dropped at once: emission is switched off, a 40 tick timer set and the flags changed
    // to fading, so the drops already in the air fly on.
    if (ch->brain == nullptr || ch->brain->state != JET_SPRAY_STATE || ch->health == 0) {
        s->behaviour = 0;
        s->t.timer = JET_FADE_TICKS;
        s->t.flags = (u16)((s->t.flags & ~JET_SPRAYING) | JET_TIMED | JET_FADING);
        return 1;
    }
    const Vec3f aim = jet_aim(ch);
    s->t.origin = {ch->posX, ch->posY + JET_RISE, ch->posZ};
    const float dt = game_frameTime;
    // The speed climbs while the brain flag is set and falls back otherwise, at the same rate and
    // held at the limit on either side.
    if (d->flags & 1) {
        if (ch->brain->brainFlags & JET_SPEED_UP_FLAG) {
            d->speed += dt * JET_SPEED_STEP;
            if (d->speed > JET_SPEED_MAX) d->speed = JET_SPEED_MAX;
        } else {
            d->speed -= dt * JET_SPEED_STEP;
            if (d->speed < JET_SPEED_MIN) d->speed = JET_SPEED_MIN;
        }
    }
    // The fraction that makes no whole drop stays in the accumulator for the next frame.
    d->accumulator += dt * JET_EMIT_RATE;
    float age = dt + d->ageCarry;
    if (d->accumulator > 1.0f) {
        // n keeps its fraction, so the drops are spaced evenly in time and not squeezed up to the
        // present. With n = 2.5 and an age of 5, drops are laid with ages 5 and 3, at 0 and 0.4 of
        // the way from the last point. An accumulator of 0.5 and an age of 1 are carried over.
        const float n = d->accumulator;
        const float ageStep = age / n;
        const Vec3f& to = s->t.origin;
        const Vec3f step = {(to.x - d->lastPoint.x) / n, (to.y - d->lastPoint.y) / n, (to.z - d->lastPoint.z) / n};
        const Vec3f aimStep = {(aim.x - d->lastAim.x) / n, (aim.y - d->lastAim.y) / n, (aim.z - d->lastAim.z) / n};
        Vec3f at = d->lastPoint, a = d->lastAim;
        while (d->accumulator > 1.0f) {
            // The head slot is the free one: it is filled first and then pushed, so the newest
            // drop is the one before headSlot.
            JetDrop* p = jet_drop(s, s->headSlot);
            memset(p, 0, sizeof *p);
            p->x = at.x, p->y = at.y, p->z = at.z;
            p->vx = a.x * d->speed, p->vy = a.y * d->speed, p->vz = a.z * d->speed;
            p->alpha = 255;
            // Moves the drop on by the time since its moment of release, so drops laid in one
            // frame spread along the arc instead of starting together at the source.
            jet_advance(p, age);
            psys_ringPush(s);
            at = {at.x + step.x, at.y + step.y, at.z + step.z};
            a = {a.x + aimStep.x, a.y + aimStep.y, a.z + aimStep.z};
            age -= ageStep;
            d->accumulator -= 1.0f;
        }
    }
    d->lastPoint = s->t.origin;
    d->lastAim = aim;
    d->ageCarry = age;
    return 1;
}

// ---- Motion 14.

s32 jet_move(ParticleSystem* s, s32) {
    JetData* d = jet_data(s);
    // One drop alone gives no band, so a fading jet ends here. A jet that still sprays may have
    // few drops and goes on.
    if (s->count < 2 && (s->t.flags & JET_FADING)) return 0;
    const float dt = game_frameTime;
    // The walk starts one before the head slot, at the newest drop, and goes back through count
    // entries to the tail.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        jet_advance(jet_drop(s, slot), dt);
        slot = psys_ringPrevious(s, slot);
    }
    if (s->count > 0) {
        // The tail is the jet's far end; after a hit the impact walk has put it on the hit point.
        const JetDrop* o = jet_drop(s, s->tail);
        s->lightPosition = {o->x, o->y, o->z};
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    // Counts one use for each 61 ticks or more. The excess is dropped: 60 plus a frame of 2 ticks
    // gives one use and a counter of 0.
    d->useCounter = (s8)(d->useCounter + (s32)game_frameTicks);
    if (d->useCounter >= JET_USE_TICKS) {
        d->useCounter = 0;
        // A character that has gone or changed is not counted.
        if (jet_characterValid(d) && d->character->brain != nullptr)
            character_brainMore(d->character->brain)->sprayUses++;
    }
    return 1;
}

// ---- Extra 5: the impact walk.

static void jet_splash(ParticleSystem* s, JetData* d, const RayHit& hit, const Vec3f& dir) {
    const float dt = game_frameTime;
    const bool onCharacter = hit.kind > RAYHIT_WORLD;
    const s32 kind = onCharacter && hit.character != nullptr ? hit.character->kind : -1;
    // Kinds 58 and 51 get the soft splash particles below; the world and other characters get
    // bursts. A character hit without a record has kind -1 and so also takes the burst.
    if (!onCharacter || (kind != KIND_SCRIPTED_A && kind != KIND_SOFT)) {
        // Adds 0.06 to 0.12 per unit of frame time, a burst about every 11 units on average. The
        // sum lives in JetData, so the rate does not depend on the frame length.
        d->burst += dt * (0.06f + 0.06f * math_randomUnit());
        while (d->burst >= 1.0f) {
            d->burst -= 1.0f;
            BurstPresetParams b;
            memset(&b, 0, sizeof b);
            b.position = hit.point;
            b.scaleBMin = 3.48f, b.scaleBRange = 2.66f;
            b.scaleAMin = 1.331f, b.scaleARange = 1.16f;
            b.speedMin = 0.015f, b.speedRange = 0.007f;
            b.countMin = 1, b.countRange = 2;
            b.valueEMin = 3, b.valueERange = 1;
            b.lifeMin = 20, b.lifeRange = 10;
            b.shadeMin = 200, b.shadeRange = 55;
            b.preset = 3;
            b.chance = 0.2f;
            b.styleA = 16, b.styleB = 15, b.styleC = 0;
            // A world hit has a triangle to lay the burst on; a character hit uses a free disc
            // instead. Both face back against the jet.
            if (!onCharacter) {
                BurstPolygon poly;
                memset(&poly, 0, sizeof poly);
                poly.facing = {-dir.x, -dir.y, -dir.z};
                memcpy(poly.tri, hit.triangle, sizeof poly.tri);
                poly.radius = 300.0f;
                burst_systemPresetsOnPolygon(&poly, &b, nullptr, s->head.ownerTag, s->head.list);
            } else {
                BurstPlane plane;
                memset(&plane, 0, sizeof plane);
                plane.normal = {-dir.x, -dir.y, -dir.z};
                plane.radius = 300.0f;
                burst_systemPresetsOnDisc(&plane, &b, nullptr, s->head.ownerTag, s->head.list);
            }
        }
    } else {
        d->softSplash += dt * (0.199f + 0.154f * math_randomUnit());
        while (d->softSplash >= 1.0f) {
            d->softSplash -= 1.0f;
            // This layout must match jet_splashDropHook: two phase bytes, two step bytes, two
            // float amplitudes from offset 4 and the damping factor at offset 12.
            u8 wobble[16];
            wobble[0] = (u8)math_randomRange(0, 255);
            wobble[1] = (u8)math_randomRange(0, 255);
            wobble[2] = (u8)math_randomRange(4, 4);
            wobble[3] = (u8)math_randomRange(4, 4);
            float amp[3] = {10.0f * math_randomUnit(), 10.0f * math_randomUnit(), 0.99363f};
            memcpy(wobble + 4, amp, 12);
            ParticleTemplate t;
            memset(&t, 0, sizeof t);
            t.gravity = 0.101f + 0.091f * math_randomUnit();
            t.flags = 0x90DE07;
            if (port_traced_random_next() & 1) t.flags |= 0x80;
            if (port_traced_random_next() & 1) t.flags |= 0x40;
            t.alpha = (u8)math_randomRange(100, 100);
            t.life = (s16)math_randomRange(70, 10);
            t.sizeX = t.sizeY = 131.0f + 116.0f * math_randomUnit();
            t.geometrySet = 0x200005;
            t.renderPreset = 0x5103;
            static const u8 colour1[4] = {221, 211, 205, 255}, colour2[3] = {87, 85, 90};
            memcpy(t.colour1, colour1, 4);
            memcpy(t.colour2, colour2, 3);
            t.brightness = 255;
            t.sprite = 108;
            t.fadeStart = 46, t.fadeRate = 5, t.growStart = 46;
            t.growFactor = 1.0382f;
            t.position = hit.point;
            t.primMode = 8, t.envMode = 6;
            t.behaviourHook = JET_SPLASH_HOOK;
            t.deathHook = -1, t.preDrawHook = -1;
            // Asks for 16 bytes of particle data, the size of wobble. The copy follows only when a
            // particle was made.
            Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, 16, s->head.ownerTag, s->head.list);
            if (p != nullptr) memcpy(p->data, wobble, sizeof wobble);
        }
    }
    // World hits also leave flat sprites on the triangle that was struck, with an accumulator of
    // their own, so they come independently of the bursts.
    if (!onCharacter) {
        d->dropSplash += dt * (0.2f + 0.104f * math_randomUnit());
        while (d->dropSplash >= 1.0f) {
            d->dropSplash -= 1.0f;
            const float size = 15.0f + 30.0f * math_randomUnit();
            const s32 alpha = math_randomRange(100, 100);
            const s32 life = math_randomRange(60, 80);
            particle_spawnQuadSprite(3, alpha, hit.triangle, &hit.point, size, life, 1, 1, 1, s->head.ownerTag,
                                     s->head.list);
        }
    }
}

// What a hit character does: kinds with scripts change them, kind 16 is
// pushed, any other kind takes a hit.
// A step along heading h is (cos h, -sin h): the heading of a jet running
// along (dx, dz) is the angle of (dx, -dz), with bit 0 set.
s32 jet_hitHeading(float dx, float dz) { return (s32)(math_angleOfVector(dx, -dz) | 1); }

// Runs for each frame in which the walk meets a character, so the changes below repeat while the
// jet stays on it. length is the distance along the jet from its head to the hit. Where a script
// is chosen, the script pointer is cleared together with setting the new id.
static void jet_react(JetData* d, Character* victim, const Vec3f& hitPoint, const Vec3f& dir, float length) {
    Character* ch = d->character;
    switch (victim->kind) {
    case KIND_SCRIPTED_A:
        victim->script = nullptr;
        victim->scriptId = 10;
        break;
    case KIND_PUSHED:
        if (victim->zoneIndex == 1) {
            // The push weakens with distance: 0.656 at a length of 50, down to 0.201 at 1000.
            float speed = 0.201f + 0.455f * (1.0f - (length - 50.0f) / 950.0f);
            math_approachPoint2(&victim->pushX, &victim->pushZ, victim->posX - hitPoint.x, victim->posZ - hitPoint.z,
                                speed);
            if (victim->scriptId == 15) victim->script = nullptr;
        } else if (victim->scriptId == 16) {
            victim->speed *= 0.72f;
            float dx = victim->posX - ch->posX, dy = victim->posY - ch->posY, dz = victim->posZ - ch->posZ;
            float distance = sqrtf(dx * dx + dy * dy + dz * dz);
            // Two characters at one point have no push direction.
            if (distance > 0.0f) {
                // Dividing by the distance gives the pushed vector the same size near and far,
                // about 14.3 (1 / 0.07), with the sign turned round. A victim 100 away along x
                // alone gets k = -1/7 and a target of -14.3.
                float k = 1.0f / (distance * -0.07f);
                math_approachPoint2(&victim->pushX, &victim->pushZ, dx * k, dz * k, 0.7f);
            }
            // While the guard timer runs the victim is only slowed and pushed; script 15 waits
            // until it is 0.
            if (victim->guardTimer == 0) {
                victim->script = nullptr;
                victim->scriptId = 15;
            }
        }
        break;
    case KIND_SCRIPT_3:
        victim->script = nullptr;
        victim->scriptId = 3;
        break;
    case KIND_SCRIPT_44:
        victim->script = nullptr;
        victim->scriptId = 44;
        break;
    default: {
        character_hit(victim, JET_HIT_FLAGS, jet_hitHeading(dir.x, dir.z), character_slotOf(ch));
        break;
    }
    }
}

// Follows the jet from its head towards the oldest drop and measures each segment. It stops at the
// first hit or at the length limit, making that drop the new tail, then gives the remaining drops
// their texture coordinate and alpha.
s32 jet_impact(ParticleSystem* s, s32) {
    if (s->count < 2) return 1;
    JetData* d = jet_data(s);
    const bool spraying = (s->t.flags & JET_SPRAYING) != 0;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    s32 walked = 0;
    Vec3f head;
    // While spraying, the source is the head and the newest drop ends the first segment.
    // Afterwards the newest drop becomes the head, with a segment of 0, and counts as already
    // walked.
    if (spraying) {
        head = s->t.origin;
    } else {
        JetDrop* h = jet_drop(s, slot);
        head = {h->x, h->y, h->z};
        h->segment = 0.0f;
        slot = psys_ringPrevious(s, slot);
        walked = 1;
    }
    float total = 0.0f;
    // Rays and reactions use the character's record. When it has gone, the segments are still
    // measured, so the band can be drawn.
    const bool canCast = jet_characterValid(d);
    for (; walked < s->count; walked++) {
        JetDrop* p = jet_drop(s, slot);
        Vec3f dir = {p->x - head.x, p->y - head.y, p->z - head.z};
        float len = sqrtf(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        // The last segment is shortened to what is left of the limit: with 30 left and a segment
        // of 40, the drop moves to three quarters of the way.
        if (total + len > JET_MAX_LENGTH) {
            float keep = JET_MAX_LENGTH - total;
            float k = len > 0.0f ? keep / len : 0.0f;
            p->x = head.x + dir.x * k, p->y = head.y + dir.y * k, p->z = head.z + dir.z * k;
            p->segment = keep;
            total = JET_MAX_LENGTH;
            // Older drops leave the ring by this count; walked + 1 includes the drop just moved.
            s->tail = (s8)slot;
            s->count = (s8)(walked + 1);
            break;
        }
        // Two points in one place give no direction to cast along.
        if (len > 0.0f && canCast) {
            Vec3f unit = {dir.x / len, dir.y / len, dir.z / len};
            RayHit hit;
            memset(&hit, 0, sizeof hit);
            Character* ch = d->character;
            character_raycast(ch, &hit, 0, 0, head.x, head.y, head.z, unit.x, unit.y, unit.z, len, 0, RAY_NO_FILTER,
                              0, 1u << character_slotOf(ch));
            if (hit.kind != RAYHIT_NONE) {
                jet_splash(s, d, hit, unit);
                if (hit.kind > RAYHIT_WORLD && hit.character != nullptr)
                    jet_react(d, hit.character, hit.point, unit, total + hit.distance);
                // The drop is pulled back to the hit point, so the band ends on the surface
                // instead of passing through it.
                p->x = hit.point.x, p->y = hit.point.y, p->z = hit.point.z;
                p->segment = hit.distance;
                total += hit.distance;
                s->tail = (s8)slot;
                s->count = (s8)(walked + 1);
                if (d->sound != 0)
                    sound_updatePosition(d->sound, JET_SOUND_VOLUME, 0, 0, 0, (s32)hit.point.x, (s32)hit.point.y,
                                         (s32)hit.point.z, JET_SOUND_NEAR, JET_SOUND_FAR);
                break;
            }
        }
        // Nothing was hit: this drop becomes the start of the next ray, so the rays join up
        // without gaps.
        p->segment = len;
        total += len;
        head = {p->x, p->y, p->z};
        slot = psys_ringPrevious(s, slot);
    }
    // Texture and alpha along the length from the head.
    d->phase = math_wrapToRange(d->phase + game_frameTime * JET_PHASE_SPEED, 16383.0f, -16384.0f);
    // With a total of 500, the first 401 are at full alpha and the last 99 fade: at 450.5 alpha is
    // 155 x 49.5 / 99 = 77, and 0 at the end.
    const float full = JET_FULL_ALPHA_SHARE * total, rest = total - full;
    float run = 0.0f;
    slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        JetDrop* p = jet_drop(s, slot);
        run += p->segment;
        // Taken from the distance to the head, so the texture isn't stretched where drops lie far
        // apart. The wrap keeps the value within 16 bits and shows up in jet_draw as a coordinate
        // that falls.
        p->s = math_wrapToRange(d->phase + run * JET_PHASE_PER_UNIT, 16383.0f, -16384.0f);
        if (run <= full || rest <= 0.0f)
            p->alpha = 155;
        else
            p->alpha = (u8)math_truncToInt(155.0f * (total - run) / rest);
        slot = psys_ringPrevious(s, slot);
    }
    return 1;
}

// ---- Draw 17.

DisplayListCommand* jet_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // Leaves room beyond the drops for the source point and for the extra pair that each texture
    // wrap takes.
    const s32 maxPairs = s->t.capacity + 5;
    // The block is fetched per view because the band turns towards that view's camera. Without a
    // block the jet is left out for this view.
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * LIQUID_BAND_PAIR, nullptr);
    if (block == nullptr) return gfx;
    JetData* d = jet_data(s);
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(JET_SPRITE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, JET_SPRITE_ROW, 6, nullptr, &sync, 3);
    gfx = dl_setGeometryMode(gfx, JET_GEOMETRY_SET, JET_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, JET_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, (info != nullptr ? sprite_paletteMode : 0u) | JET_OTHER_HIGH, renderPreset_mode(JET_RENDER),
                          &sync);
    const float* camera = player_getPosition(view);
    const bool spraying = (s->t.flags & JET_SPRAYING) != 0;
    // The walk's points: the source while spraying, then the drops newest first.
    const s32 count = s->count + (spraying ? 1 : 0);
    s32 slots[JET_CAPACITY + 1];
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count && i < JET_CAPACITY; i++) {
        slots[i] = slot;
        slot = psys_ringPrevious(s, slot);
    }
    // While spraying, point 0 is the source and point i is drop i - 1; otherwise the indices
    // match. drop() uses the same shift, but gives the newest drop for the source.
    auto point = [&](s32 i) -> Vec3f {
        if (spraying && i == 0) return s->t.origin;
        const JetDrop* p = jet_drop(s, slots[spraying ? i - 1 : i]);
        return {p->x, p->y, p->z};
    };
    auto drop = [&](s32 i) -> const JetDrop* { return jet_drop(s, slots[spraying ? (i == 0 ? 0 : i - 1) : i]); };
    LiquidBand band = {block, 0, maxPairs, gfx};
    float previousS = 0.0f;
    Vec3f previous = point(0);
    for (s32 i = 0; i < count; i++) {
        const Vec3f at = point(i);
        const float sCoord = (spraying && i == 0) ? d->phase : drop(i)->s;
        // The first point takes the alpha of the next, since the source has none of its own.
        const s32 alpha = i == 0 ? drop(count > 1 ? 1 : 0)->alpha : drop(i)->alpha;
        // The first point has no predecessor, so its direction comes from the segment ahead; later
        // points use the one behind.
        Vec3f side = i == 0 ? liquid_bandSide(at, point(1), at, camera, JET_HALF_WIDTH)
                            : liquid_bandSide(previous, at, at, camera, JET_HALF_WIDTH);
        const s32 sWord = math_truncToInt(sCoord);
        // A falling coordinate means a wrap. The segment is closed with a pair in the old range,
        // then a second pair at the same place starts the next one in the new range. From 16000 to
        // -16000, the closing pair gets -16000 - 32768, which is 16768 in 16 bits, so the texture
        // runs on without jumping back.
        if (i > 0 && sCoord < previousS) {
            if (!band.put(at, side, (s16)(sWord - JET_S_WRAP), JET_T_PLUS, 0, alpha)) break;
            // Must come before the second put: it joins the last two pairs, which would otherwise
            // be the two at the same place.
            band.segment(band.pairs - 2);
            if (!band.put(at, side, sWord, JET_T_PLUS, 0, alpha)) break;
        } else {
            if (!band.put(at, side, sWord, JET_T_PLUS, 0, alpha)) break;
            if (i > 0) band.segment(band.pairs - 2);
        }
        previous = at;
        previousS = sCoord;
    }
    // The band has been adding its commands to its own copy of the pointer, so that copy is the
    // end of the list.
    return band.gfx;
}

// ---- Particle behaviour hook 36.

s32 jet_splashDropHook(Particle* p, const Vec3f*, s32) {
    // Reads the bytes jet_splash stored with the particle. The floats are copied out of the byte
    // array; the phase and step bytes are passed in place.
    u8* w = p->data;
    float amplitudes[2];
    memcpy(amplitudes, w + 4, 8);
    float damping;
    memcpy(&damping, w + 12, 4);
    particle_sineOffsets(p, amplitudes, w, (const s8*)(w + 2));
    particle_dampVector(&p->t.velocity.x, damping);
    return 1;
}
