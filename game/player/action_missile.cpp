// Missiles, thrown objects and the actions that fire them or place a
// character of the level's spawn records at the current one.
#include "game/player/action_missile.h"

#include <cmath>
#include <cstring>

#include "game/Effects/StateWatch/statewatch.h"
#include "game/characters/character.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_event_fields.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/hit.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/objects/burst_family.h"
#include "game/objects/spritefx.h"
#include "game/flow/lifecycle.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/player/action.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/characters/character_head.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/levels/scenery.h"
#include "game/levels/projectile.h"
#include "game/levels/eye_effects.h"
#include "game/sound/sound_character.h"
#include "port/port_calltrace.h"
#include "port/port_heap_hooks.h"
#include "port_ram.h"

// Makes new characters at the current one and sends them off: missiles, thrown objects and
// characters of the level's spawn records. The actions take their input from character_current and
// action_argument, work out kind, joint, heading and speeds, and hand these to
// character_spawnMissile, character_spawnThrown or character_spawn, then adjust the character that
// comes back. Missiles share a limit on their number and a running serial that tells which is
// oldest when a slot must be reused. action_launchSpawned differs in that it sends off a character
// its record has already made, and does nothing when there is none.
enum : s32 {
    CLASS_MISSILE = 4,
    CLASS_THROWN = 33,
    MISSILE_MARK = 11,
    MISSILE_KIND_STATE = 5,
    BALL_KIND_STATE = 2,       // kinds 0 and 1
    MISSILE_TIMER = 110,
    MISSILE_TIMER_SHORT = 60,  // kinds 2 and 18
    MISSILE_ATTACK_MODE = 38,
    MISSILE_HIT_FLAGS2 = 17,
    MISSILE_FLAGS = 0x100E,
    MISSILE_FLAGS_BRAIN = 0x900E,
    THROWN_FLAGS_PLAIN = 2,
    THROWN_KIND_PLAIN = 66,
    THROWN_KIND_SLOW = 31,
    VIEWS = 4,
    SPREAD = 4608,
    NO_TARGET = 255,
    TARGET_WINDOW = 20,
    STATE_WATCH_LINK = 19,
    SPAWN_STATE_DUE = 0,
    RESPAWN_KEEP = 1 << 23,
    RESPAWN_NO_LINK = 1 << 15,
    LINK_FREE = 0x4,
    KIND_TARGETS_SPAWNED = 83,
    MAP_MARKS_KIND22 = 63,
    KIND_MARKED_ON_MAP = 22,
    PART_MARK = 0x2,
    HEAP_TAG_BRAIN = 1,
};
static const float MISSILE_START_RAISE = 50.0f;

// Indexed by missile kind: the joint a missile starts from and its offset in that joint's space.
// While this is null, missiles without a given start fall back to a point above the shooter.
GAME_BSS2 const MissileJointOffset* missile_jointOffsets;
// Indexed by missile kind. While it is null, index 0 is used, so m->attack becomes 1.
GAME_BSS2 const u8* missile_attackIndex;

// Counts afresh by scanning the slots at each missile spawn, so a missile freed elsewhere needs no
// counter to be kept in step.
static s32 missile_countAlive() {
    s32 n = 0;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++)
        if (characters[slot].classId == CLASS_MISSILE) n++;
    return n;
}

// Wraps from 65535 to 0. Ages must therefore be compared by signed 16-bit difference, as
// missile_recycle does, and not by plain less-than.
GAME_BSS2 static u16 missile_serial;

// The oldest missile gives up its slot. (Taking the first in slot order
// would take the newest again and again once a recycled slot lies lowest.)
static Character* missile_recycle() {
    Character* old = nullptr;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* c = &characters[slot];
        if (c->classId != CLASS_MISSILE) continue;
        // The signed difference keeps the order across the wrap: serial 2 against 65530 gives 8,
        // so 2 counts as the newer although its number is smaller. This holds while live serials
        // lie less than 32768 apart.
        if (old == nullptr || (s16)(character_events(c)->missileSerial - character_events(old)->missileSerial) < 0)
            old = c;
    }
    if (old == nullptr) return character_alloc();
    // The slot goes straight back to the caller without passing through character_alloc, so the
    // old missile is freed first and the slot then reset for its new use.
    character_free(old, CHARACTER_FREE_PLAIN);
    character_reset(old);
    return old;
}

static void missile_lights(Character* m) {
    for (s32 v = 0; v < VIEWS; v++) m->viewBuffers[v] = lighting_allocLightBuffer(1);
    // The set count is raised only if the last of the four views got its buffer; otherwise it
    // stays as it was.
    if (m->viewBuffers[VIEWS - 1] != nullptr) m->lightSetCount = 1;
    m->lightState = lighting_allocLightState();
}

static void missile_watch(Character* m) {
    void* watch = statewatch_create(m, 1, 0);
    if (watch != nullptr) charfx_attach(watch, m, STATE_WATCH_LINK);
}

// The attachment set a missile of kind k carries.
static s32 missile_set(Character* m, s32 k) {
    // More than a lookup: kinds 2 and 18 also have groundMode and lateralSpeed written here, so
    // the call must not be dropped or repeated as if it had no effect. Kinds 0 and 1 do not reach
    // it, as character_spawnMissile gives them no set.
    switch (k) {
    case 2:
    case 18:
        character_events(m)->groundMode = 1;
        m->lateralSpeed = 260.0f;
        return k == 2 ? 42 : 34;
    case 3:
    case 17: return 57;
    case 6: return 81;
    case 11: return 109;
    case 12: return 107;
    case 15: return 147;
    default: return 80;
    }
}

static float missile_horizontalDistance(const Character* m, float x, float z) {
    float dx = x - m->posX, dz = z - m->posZ;
    return sqrtf(dx * dx + dz * dz);
}

// The z difference is taken the other way round from x, because headings here run with z reversed;
// math_angleOfVector must get it in this form.
static u16 missile_bearing(const Character* m, float x, float z) {
    return math_angleOfVector(x - m->posX, m->posZ - z);
}

// Goes through s32 because a negative float cannot be converted to u16 directly in defined C++. A
// quarter turn down, -pi/2, becomes about -16384 and then wraps to about 49152.
static u16 math_angleFromRadians(float r) { return (u16)(s32)(r * 65536.0f / MATH_TWO_PI); }

// Builds a missile in steps that rely on their order: slot, start position, aim, motion, then kind
// extras. The aim rules run in sequence and a later one overwrites an earlier one, so the player
// aim replaces the multiplayer target, and the lead aim replaces heading, speed and vertical speed
// together, including a spread just added. Returns null for a kind outside the table. A nonzero
// extra gives the missile a brain and leaves m->attack unset here.
Character* character_spawnMissile(s32 tag, s32 k, const float* start, s32 aimFlags, float headingDeg, float speed,
                                  float verticalSpeed, float gravity, s32 minHeight, float scale, s32 extra) {
    // A kind past the table makes nothing.
    if (k < 0 || k >= MISSILE_KINDS) return nullptr;
    Character* cur = character_current;
    s32 alive = missile_countAlive();
    Character* m;
    if (alive >= MISSILES_MOST) {
        m = missile_recycle();
    } else {
        m = character_alloc();
        // The scans in this code stop at CHARACTER_SEARCH_SLOTS, so a missile beyond them would be
        // neither counted nor recycled. An existing missile's slot is taken instead; with none
        // alive the high slot is kept.
        if (character_slotOf(m) >= CHARACTER_SEARCH_SLOTS && alive > 0) m = missile_recycle();
    }
    CharacterEventFields* f = character_events(m);
    // Stamped after recycling, so a reused slot counts as the newest missile and not again as the
    // oldest.
    f->missileSerial = missile_serial++;
    m->classId = CLASS_MISSILE;
    f->missileMark = MISSILE_MARK;
    m->health = 1;
    m->heading = cur->heading;

    // Three sources for the start, in order of preference: the caller's point, the kind's joint
    // offset on the shooter, and a point 50 above the shooter's position.
    if (start != nullptr) {
        m->posX = start[0], m->posY = start[1], m->posZ = start[2];
    } else if (cur->joints != nullptr && missile_jointOffsets != nullptr) {
        const MissileJointOffset* o = &missile_jointOffsets[k];
        Vec3f local = {(float)o->offset[0], (float)o->offset[1], (float)o->offset[2]};
        Vec3f world;
        mtx_localToWorld(&local, &world, (const u8*)cur->joints + o->joint * sizeof(FloatMatrix));
        m->posX = world.x, m->posY = world.y, m->posZ = world.z;
    } else {
        m->posX = cur->posX, m->posY = cur->posY + MISSILE_START_RAISE, m->posZ = cur->posZ;
    }
    // A floor relative to the shooter, not to the ground: with 60, a missile starting 35 above the
    // shooter is lifted to 60 above. Zero turns the floor off. It must precede the aiming, which
    // measures from the final start position.
    if (minHeight != 0 && m->posY < cur->posY + (float)minHeight) m->posY = cur->posY + (float)minHeight;

    f->variantTimer = MISSILE_TIMER;
    s32 slot = character_slotOf(m);
    // Ids count down from 255 by slot, so slot 3 gives 252. Two missiles alive at once in
    // different slots cannot share one.
    m->id = (u8)(255 - slot);
    // Kinds 0 and 1 get neither lights nor an attachment set; what they show comes from the effect
    // preset and state watch near the end.
    if (k <= 1) {
        m->kindMode = BALL_KIND_STATE;
        f->groundMode = 1;
    } else {
        m->kindMode = MISSILE_KIND_STATE;
        missile_lights(m);
        character_attachSet(m, missile_set(m, k), 0, 1.0f);
    }

    // Degrees run a quarter turn ahead of headings: 90 degrees becomes heading 0, give or take
    // rounding. Callers add 0x4000 before converting to degrees, and headingDeg below adds it
    // again.
    u16 a = (u16)((s32)(headingDeg * MATH_DEG_TO_HEADING) - 0x4000);
    // Multiplayer aims at the nearest target in view.
    if (game_multiplayer != 0 && !(aimFlags & MISSILE_AIM_NO_AUTO) && k != 9 && k != 10 && k != 4 && k != 5) {
        // angle serves both ways: it goes in holding the pitch of the shot and, when a target is
        // found, is read back as the heading toward it. With no target, a and verticalSpeed stay
        // as the caller asked.
        s16 angle = (s16)math_angleFromRadians(math_atan2(verticalSpeed, speed));
        s32 t = character_findTargetInView(m, &angle, (u16)angle >> 8, NO_TARGET, TARGET_WINDOW);
        if (t >= 0 && t < CHARACTER_SEARCH_SLOTS) {
            const Character* target = &characters[t];
            a = (u16)angle;
            // Clearing bit 4 turns 18 into 2, so this one test covers kinds 2 and 18. Both aim 30
            // below the usual point.
            float dy = target->posY - m->posY - ((k & ~0x10) == 2 ? 30.0f : 0.0f);
            float d = missile_horizontalDistance(m, target->posX, target->posZ);
            // d / speed is the flight time, and the height to cover is spread over it: 300 away at
            // speed 150 takes 2 steps, so a rise of 40 needs 20 per step. Gravity is not part of
            // the sum. The guards prevent a division by zero.
            if (d > 0.0f && speed != 0.0f) verticalSpeed = dy / (d / speed);
        }
    }
    const Character* p1 = &characters[0];
    if (aimFlags & MISSILE_AIM_AT_PLAYER) a = missile_bearing(m, p1->posX, p1->posZ);
    if (aimFlags & MISSILE_AIM_PITCH_AT_PLAYER) {
        float d = missile_horizontalDistance(m, p1->posX, p1->posZ);
        if (d > 0.0f && speed != 0.0f) verticalSpeed = (p1->posY + 60.0f - m->posY) / (d / speed);
    }
    // Adds -2304 to 2303 heading units, roughly 12.7 degrees to either side. The remainder is made
    // signed first so that the subtraction can go below zero.
    if (aimFlags & MISSILE_AIM_SPREAD) a = (u16)(a + (s32)(port_traced_random_next() % SPREAD) - SPREAD / 2);
    // Aims where the target will be after 4 steps at its present motion, 30 above its position.
    // The range test also drops the value 255, which stands for no target.
    if ((aimFlags & MISSILE_AIM_LEAD) && cur->targetSlot < CHARACTER_SEARCH_SLOTS) {
        const Character* t = &characters[cur->targetSlot];
        float lead[3];
        math_polarOffset(lead, t->scriptHeading, 0.0f, 4.0f * t->speed);
        float px = t->posX + lead[0], pz = t->posZ + lead[2];
        float py = t->posY + 30.0f + 4.0f * t->velY;
        a = missile_bearing(m, px, pz);
        float d = missile_horizontalDistance(m, px, pz);
        // Splits the one speed along the pitch to the led point. From here on speed means the
        // horizontal part alone, so nothing later may treat it as the total.
        float split[3];
        math_polarOffset(split, math_angleFromRadians(math_atan2(py - m->posY, d)), 0.0f, speed);
        speed = split[0];
        verticalSpeed = -split[2];
    }

    m->actionState = (u8)tag;
    f->homingSlot = NO_TARGET;
    f->missileFlags = 0;
    m->heading = m->scriptHeading = (s16)a;
    m->headingDeg = math_headingToDegrees((float)(s16)(a + 0x4000));
    m->speed = speed;
    m->gravity = gravity;
    m->velY = verticalSpeed;
    if (aimFlags & MISSILE_AIM_HOMING) f->homingSlot = m->homingTarget = cur->targetSlot;
    m->attackTimer = 255.0f;
    f->attackMode = MISSILE_ATTACK_MODE;
    m->heightAboveGround = 100.0f;
    f->hitFlags2 = MISSILE_HIT_FLAGS2;
    m->guardTimer = 255;
    if (extra == 0) m->attack = (u8)((missile_attackIndex != nullptr ? missile_attackIndex[k] : 0) + 1);
    // Stored as slot plus one, so slot 0 is written as 1 and stays distinct from zero.
    m->relatedSlot = (u8)(character_currentSlot + 1);
    m->radius = 0;
    m->height = 5;
    m->radiusPerHeight = m->heightPerRadius = m->bodySquash = m->bodyStretch = 1.0f;
    m->scriptId = 0;

    if (extra == 0) {
        m->flagsB = MISSILE_FLAGS;
    } else {
        m->flagsB = MISSILE_FLAGS_BRAIN;
        // The brain is cleared here, so its fields start at zero. A failed allocation leaves
        // m->brain null and the missile is still returned.
        m->brain = (CharacterBrain*)port_heap_alloc(CHARACTER_BRAIN_SIZE, HEAP_TAG_BRAIN, 0, 0);
        if (m->brain != nullptr) memset(m->brain, 0, CHARACTER_BRAIN_SIZE);
        f->groundMode = 1;
    }

    m->scaleX = m->scaleY = scale;
    m->drawFlags = cur->drawFlags & 0xC;
    f->variantKind = (u16)k;
    f->variantData[0] = (u8)extra;
    // Replaces the 110 set earlier for every kind, so it has to come after that line.
    if ((k & ~0x10) == 2) f->variantTimer = MISSILE_TIMER_SHORT;

    switch (k) {
    case 0:
        character_spawnEffectPreset(m, 8, nullptr);
        missile_watch(m);
        break;
    case 1:
        character_spawnEffectPreset(m, 1, nullptr);
        missile_watch(m);
        break;
    case 5:
    case 9:
    case 10: character_spawnEffectPreset(m, 12, nullptr); break;
    case 13:
        sound_playOnCharacter(567, m, 30000, 500, 2000);
        character_spawnEffectPreset(m, 12, nullptr);
        break;
    case 15: character_spawnEffectPreset(m, 13, nullptr); break;
    default: break;
    }
    return m;
}

// Unlike a missile, a thrown object is not held to a limit, and its turn is relative to the
// source's heading. The point px, py, pz is in the joint's space and is ignored when joint is -1
// or the source has no joints; the object then starts at the source's own position. The kind k
// doubles as the number of the attachment set.
Character* character_spawnThrown(Character* source, s32 joint, s32 k, s32 tag, float px, float py, float pz,
                                 float turnDeg, float forward, float up, float gravity) {
    Character* c = character_alloc();
    c->gravity = gravity;
    c->velY = up;
    c->speed = forward;
    c->actionState = (u8)tag;
    if (source->joints != nullptr && joint != -1) {
        Vec3f local = {px, py, pz};
        Vec3f world;
        mtx_localToWorld(&local, &world, (const u8*)source->joints + joint * sizeof(FloatMatrix));
        c->posX = world.x, c->posY = world.y, c->posZ = world.z;
    } else {
        c->posX = source->posX, c->posY = source->posY, c->posZ = source->posZ;
    }
    c->classId = CLASS_THROWN;
    c->flagsB = THROWN_FLAGS_PLAIN;
    c->guardTimer = 255;
    c->heading = c->scriptHeading = (s16)(source->heading + (s32)(turnDeg * MATH_DEG_TO_HEADING));
    // Replaces the plain flags set just above, so kind 66 alone keeps them.
    if (k != THROWN_KIND_PLAIN) c->flagsB = MISSILE_FLAGS;
    if (k == THROWN_KIND_SLOW) c->auxValue = 10.0f;
    c->radiusPerHeight = c->heightPerRadius = c->bodySquash = c->bodyStretch = 1.0f;
    c->drawFlags = source->drawFlags & 0xC;
    c->radius = 0;
    c->height = 10;
    c->scaleX = c->scaleY = 0.5f;
    character_events(c)->variantKind = (u16)k;
    c->id = (u8)(255 - character_slotOf(c));
    c->kindMode = MISSILE_KIND_STATE;
    character_attachSet(c, k, 0, 1.0f);
    missile_lights(c);
    missile_watch(c);
    return c;
}

// ---- The firing actions

static float math_foldDegrees(float d) {
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    // Both ends are kept as they are: 180 stays 180 and -180 stays -180, while 270 comes out as
    // -90.
    return d;
}

// Missile kind action_argument from the current character: by kind its
// speed, gravity, scale and extra byte, aimed along the heading and pitch.
void action_fireMissile() {
    Character* cur = character_current;
    s32 k = (s32)action_argument;
    float heading = math_headingToDegrees((float)(s16)(cur->heading + 0x4000));
    float pitch = 45.0f;
    bool big = k == 5 || k == 9 || k == 10;
    // Kinds 5, 9 and 10 fly along the third axis of joint 3 instead of the character's heading.
    // Without joints they keep that heading and a pitch of 45 degrees.
    if (big) {
        if (cur->joints != nullptr) {
            const FloatMatrix* j = (const FloatMatrix*)cur->joints + 3;
            float dx = j->m[2][0], dy = j->m[2][1], dz = j->m[2][2];
            heading = math_foldDegrees(math_atan2(dx, dz) * MATH_RAD_TO_DEG_ROUNDED);
            pitch = math_foldDegrees(math_atan2(dy, sqrtf(dx * dx + dz * dz)) * MATH_RAD_TO_DEG_ROUNDED);
        }
    } else {
        pitch = -(float)cur->aimPitchByte;
    }
    float speed = 323.0f, gravity = 0.0f, scale = 0.5f;
    s32 extra = 0;
    s32 aim = 0;
    const float* start = nullptr;
    // Declared outside the switch because start points into it until character_spawnMissile has
    // read it; inside the case block it would be gone by then.
    float aimStart[3];
    switch (k) {
    case 1: gravity = 2.4f; break;
    case 2:
    case 11:
    case 12:
    case 18: extra = 1; break;
    case 3: {
        speed = 500.0f;
        extra = 1;
        // The line of fire comes from player 1's brain, whichever character fires. Without that
        // brain the missile uses the heading, pitch and joint start worked out above.
        const CharacterBrain* b = characters[0].brain;
        if (b != nullptr) {
            Vec3f v = {b->shotEnd[0] - b->shotStart[0], b->shotEnd[1] - b->shotStart[1], b->shotEnd[2] - b->shotStart[2]};
            vec_toYawPitchDegrees(&v, &heading, &pitch);
            pitch = -pitch;
            memcpy(aimStart, b->shotStart, sizeof aimStart);
            start = aimStart;
        }
        break;
    }
    case 4: speed = 250.0f; break;
    case 5:
    case 9:
    case 10:
        speed = 593.0f, gravity = 5.0f, scale = 1.5f;
        extra = 1;
        break;
    case 6:
        speed = 500.0f, pitch = 0.0f;
        extra = 1;
        break;
    case 15:
        gravity = 3.3f;
        // Stretches the aim upward: a pitch of 10 becomes 29, and a level aim still leaves at 7
        // degrees.
        pitch = 7.0f + 2.2f * pitch;
        break;
    case 17:
        speed = 150.0f, pitch = 0.0f;
        // With a valid target the lead aim in character_spawnMissile works out heading and both
        // speeds again, so the values passed from here count only when there is no such target.
        aim = MISSILE_AIM_LEAD | MISSILE_AIM_HOMING;
        break;
    default: break;
    }
    float split[3];
    // Turns pitch and total speed into the two speeds character_spawnMissile expects: split[0]
    // forward and the negated split[2] upward.
    math_polarOffset(split, (s32)(pitch * MATH_DEG_TO_HEADING), 0.0f, speed);
    character_spawnMissile(100, k, start, aim, heading, split[0], -split[2], gravity, 0, scale, extra);
}

// Fires level at 150, from at least 60 above the shooter. As no aim flag is passed, the
// multiplayer target search may still change the heading and give it a vertical speed.
void action_fireMissileAhead() {
    character_spawnMissile(100, action_argument != 0 ? 18 : 2, nullptr, 0, character_current->headingDeg, 150.0f, 0.0f,
                           0.0f, 60, 0.5f, 1);
}

// Extra 1 gives this missile a brain, and the floor of 40 keeps its start off the shooter's feet.
// The heading passed is a default that the aim flags may replace.
void action_fireMissile11() {
    character_spawnMissile(100, 11, nullptr, 0x0E, character_current->headingDeg, 80.0f, 0.0f, 0.0f, 40, 0.5f, 1);
}

// Set up as kind 11 is, but slower, at 60 instead of 80.
void action_fireMissile12() {
    character_spawnMissile(100, 12, nullptr, 0x0E, character_current->headingDeg, 60.0f, 0.0f, 0.0f, 40, 0.5f, 1);
}

// The character of the spawn record with id w & 255 is made again here,
// hanging from joint (w >> 8) & 127 of the current character (bit 15: not
// linked) and running script (w >> 16) & 127; bit 23 keeps the one the
// record made before.
void action_respawnHere() {
    Character* cur = character_current;
    // For example 0x00050307 remakes record id 7 on joint 3 with script 5, linked, after freeing
    // the old character. 0x00858307 asks for the same but unlinked and with the old one kept, as
    // bits 15 and 23 are set.
    u32 w = action_argument;
    s32 n = character_findSpawnRecord((s32)(w & 255));
    if (n < 0) return;
    if (character_spawnStates != nullptr) character_spawnStates[n] = SPAWN_STATE_DUE;
    if (!(w & RESPAWN_KEEP)) {
        // Only a character that the record made is freed.
        Character* old = character_findBySpawnIndex(n);
        if (old != nullptr) {
            character_free(old, CHARACTER_FREE_PLAIN);
            character_reset(old);
        }
    }
    CharacterSpawnRecord* rec = &character_spawnRecords[n];
    // Cleared before character_spawn so that the record goes in marked as not used, even though it
    // has made a character before.
    rec->used = 0;
    s32 slotPlus1 = character_spawn(rec, n, 0, 0, 0);
    // The result is a slot plus one. Zero or less means nothing was made, and the upper test keeps
    // the index inside characters.
    if (slotPlus1 <= 0 || slotPlus1 > CHARACTER_SLOTS) return;
    Character* c = &characters[slotPlus1 - 1];
    c->carryPose = (w >> 8) & 127;
    c->scriptId = (u8)((w >> 16) & 127);
    c->ownerSlotPlus1 = (u8)(character_slotOf(cur) + 1);
    c->relatedSlot = (u8)(character_currentSlot + 1);
    c->childKeepsScale = (w & RESPAWN_NO_LINK) ? 0 : LINK_FREE;
    c->posX = cur->posX, c->posY = cur->posY, c->posZ = cur->posZ;
    // targetSlot holds a plain slot number, unlike ownerSlotPlus1 and relatedSlot above, hence the
    // minus one.
    if (game_multiplayer != 0 && cur->kind == KIND_TARGETS_SPAWNED) cur->targetSlot = (u8)(slotPlus1 - 1);
    if (game_currentMap == MAP_MARKS_KIND22 && c->kind == KIND_MARKED_ON_MAP) c->hiddenParts |= PART_MARK;
}

// ---- Spawned characters

namespace {
enum : s32 {
    LAUNCH_SCRIPT_HIGH = 4,      // entry 290 with a height byte
    LAUNCH_SCRIPT_THROWN = 2,
    SPAWNED_ID_BASE = 150,       // entry 326: the child's id = the current slot + 150
    HEALTH_SPAWNED = 0x80,
    KIND_SPAWNS_AT_JOINT_19 = 90,
    KIND_SPAWNS_AT_JOINT_4_A = 117,
    KIND_SPAWNS_AT_JOINT_4_B = 128,
    KIND_DROPS_BELOW_PLAYER = 74,
    KIND_SPLITS = 123,
    KIND_SHEDS = 154,
    SPLIT_AT_JOINT = 16,         // entry 326 on kind 123: the low 16 bits of the word
    SPLIT_LEVEL = 10,
};
const float LAUNCH_DISTANCE = 5000.0f;
const float LAUNCH_HEIGHT_BELOW_EYE = 15.0f;
const float LAUNCH_RISE = 70.0f;
const float SPAWN_RISE = 100.0f;
const float SPAWN_SPEED = 40.0f;

// The character made from spawn record (w AND 255), or null.
Character* spawned_ofRecord(u32 w) {
    // Two lookups that can each miss: id to record index, then record to the character it made.
    // Either miss gives null.
    s32 n = character_findSpawnRecord((s32)(w & 255));
    return n < 0 ? nullptr : character_findBySpawnIndex(n);
}

// Path point 0 of a spawned character's path (null when it has none).
SpawnPathPoint* spawned_pathPoint0(const Character* c) {
    s32 count = 0;
    SpawnPathPoint* path = (SpawnPathPoint*)character_spawnPath(c->spawnIndex, &count);
    return path != nullptr && count > 0 ? path : nullptr;
}

void spawned_setPathPoint0(const Character* c, float x, float y, float z) {
    SpawnPathPoint* p = spawned_pathPoint0(c);
    if (p == nullptr) return;
    // Path points are 16-bit, so coordinates must stay within -32768 to 32767 to survive.
    // Launching 5000 ahead from x = 1200 along x stores 6200.
    p->x = (s16)(s32)x, p->y = (s16)(s32)y, p->z = (s16)(s32)z;
}

void spawned_setScale(Character* c, float scale) { c->scaleX = c->scaleY = scale; }
}  // namespace

// Entry 290: the character of a spawn record is launched from the current
// one along its heading, toward a point 5000 ahead (raised by the eye's
// height when the word's byte 1 is set).
void action_launchSpawned() {
    // The character must already exist, as nothing is spawned here. Its first path point is moved
    // far along the current heading and a script number chosen; a character without a path keeps
    // its motion settings but gets no such point.
    Character* cur = character_current;
    u32 w = action_argument;
    Character* c = spawned_ofRecord(w);
    if (c == nullptr) return;
    psys_spawnSet6Group(c, 255);
    c->headingTarget = c->heading = c->scriptHeading = cur->heading;
    bool high = ((w >> 8) & 255) != 0;
    float h = 0.0f;
    // A player height of 160 gives an aim 145 above the current position; with no player record
    // the height counts as 0 and the aim lies 15 below.
    if (high) h = (cur->player != nullptr ? ((const Player*)cur->player)->height : 0.0f) - LAUNCH_HEIGHT_BELOW_EYE;
    float off[3];
    math_polarOffset(off, cur->heading, h, LAUNCH_DISTANCE);
    spawned_setPathPoint0(c, cur->posX + off[0], cur->posY + off[1], cur->posZ + off[2]);
    // Owners are stored as slot plus one, so zero releases the character from whatever it hung on
    // before it flies off.
    c->ownerSlotPlus1 = 0;
    // The old script pointer is dropped together with the change of scriptId, so it does not stay
    // beside a number it does not belong to.
    c->script = nullptr;
    if (high) {
        c->scriptId = LAUNCH_SCRIPT_HIGH;
        spawned_setScale(c, 0.25f);
        c->posY = cur->posY + LAUNCH_RISE;
    } else {
        c->velY = 34.0f;
        c->gravity = 1.1f;
        c->speed = -15.0f;
        spawned_setScale(c, 0.5f);
        c->scriptId = LAUNCH_SCRIPT_THROWN;
    }
}

// ---- Thrown objects

namespace {
enum : s32 {
    THROW_JOINT = 23,
    THROW_TAG = 100,
    THROW_AIM_CONE = 30,
    THROW_AIM_CHANCE = 200,       // in 1000
    THROW_KIND_AIMED = 31,
    THROW_KIND_SPRAY = 66,
    THROW_KIND_SPRAY_B = 136,
    THROW_KIND_LOB = 53,
    THROW_SPRAY_JOINT = 14,
    THROW_LOB_JOINT = 9,
};
enum : u32 { THROWN_SCRIPTED = 0x1000000 };  // flagsB of the thrown character

// The behaviour record whose aim point an aimed throw goes to: the current
// character's player's, else player 1's.
const CharacterBrain* throw_aimBrain(const Character* cur) {
    const Player* p = (const Player*)cur->player;
    // Falls back to player 1 only when the player records exist; otherwise the result is null, and
    // the throw in action_throwObject is simply not aimed.
    if (p == nullptr && playerRecords != nullptr) p = player_get(0);
    return p != nullptr ? (const CharacterBrain*)p->behaviour : nullptr;
}

// One of the three spray throws: each speed and the turn get a random spread
// of +-20 scaled by f.
void throw_spray(Character* cur, s32 kind, float f) {
    // Each draw gives -20 to 19. With f = 0.5 the turn lies between -10 and 9.5 degrees, while f =
    // 10 lets the forward speed run from -157.2 to 232.8, so such an object can also fly backward.
    float r1 = (float)((s32)(port_traced_random_next() % 40) - 20);
    float r2 = (float)((s32)(port_traced_random_next() % 40) - 20);
    float r3 = (float)((s32)(port_traced_random_next() % 40) - 20);
    character_spawnThrown(cur, THROW_SPRAY_JOINT, kind, THROW_TAG, 0.0f, 0.0f, 16.0f, r3 * f, 42.8f + r2 * f,
                          58.4f + r1 * f, 2.9f);
}
}  // namespace

// Entry 301: the current character throws by the action argument: 0 the
// object of kind 31 from joint 23 (one throw in five aimed at the player's
// aim point when that lies ahead of the joint), 1 and 3 a spray of kind 66
// or 136, 2 a lob of kind 53.
void action_throwObject() {
    Character* cur = character_current;
    switch (action_argument) {
    case 0: {
        const CharacterBrain* brain = throw_aimBrain(cur);
        float found[3];
        // The order of the tests matters: brain is checked before its aim point is read, and a
        // random number is drawn only once the point has passed the cone test.
        bool aimed = brain != nullptr &&
                     character_testPointAtJoint(character_currentSlot, THROW_JOINT, THROW_JOINT, found,
                                                brain->aimPoint[0], brain->aimPoint[1], brain->aimPoint[2], 0,
                                                (float)THROW_AIM_CONE, 0) != 0 &&
                     port_traced_random_next() % 1000 < THROW_AIM_CHANCE;
        Character* c = character_spawnThrown(cur, THROW_JOINT, THROW_KIND_AIMED, THROW_TAG, 0.0f, 0.0f, 16.0f, 0.0f,
                                             42.8f, 49.9f, 2.9f);
        c->flagsB |= THROWN_SCRIPTED;
        c->scriptVar[0] = 0;
        if (!aimed) break;
        // Aiming is done after the spawn because the offset must be measured from where the object
        // really starts, at the joint.
        float dx = brain->aimPoint[0] - c->posX, dy = brain->aimPoint[1] - c->posY, dz = brain->aimPoint[2] - c->posZ;
        float degrees = math_foldDegrees(math_atan2(dx, dz) * MATH_RAD_TO_DEG_ROUNDED);
        c->heading = c->scriptHeading = (s16)((s32)(degrees * MATH_DEG_TO_HEADING) - 0x4000);
        float horizontal = sqrtf(dx * dx + dz * dz);
        // A point straight above or below the hand keeps the thrown speed.
        if (horizontal > 0.0f) c->velY = dy * c->speed / horizontal;
        // Tells the object's script that this throw was aimed. With gravity off below, the path is
        // straight: at speed 42.8 a point 214 away and 50 up is reached in 5 steps with velY 10.
        c->scriptVar[0] = 1;
        c->gravity = 0.0f;
        break;
    }
    // The character's own scriptVar[0] sets the spread in hundredths: 50 gives a factor of 0.5.
    case 1: throw_spray(cur, THROW_KIND_SPRAY, (float)cur->scriptVar[0] * 0.01f); break;
    case 2: {
        Character* c = character_spawnThrown(cur, THROW_LOB_JOINT, THROW_KIND_LOB, THROW_TAG, 0.0f, 27.3f, 0.0f, 180.0f,
                                             23.4f, 45.2f, 3.5f);
        c->flagsB |= THROWN_SCRIPTED;
        c->lateralSpeed = 180.0f;
        break;
    }
    case 3: throw_spray(cur, THROW_KIND_SPRAY_B, 10.0f); break;
    default: break;
    }
}

// The multiplayer throw value of the behaviour record: its place is not known.
static s32 action_spawnThrowValue(const Character*) { return port_left_out("action_spawnThrowValue"); }
// Which sound handle of the held attachment follows the thrown character is
// not known.
static void action_spawnRekeyHeldSounds(Character*, Character*) { port_left_out("action_spawnRekeyHeldSounds"); }

// Entry 326: a character spawned from a record as the current one's child,
// at a joint of some kinds, sent off along the current heading.
void action_spawnFromRecord() {
    // Works in layers, each overriding the one before: general values, then the multiplayer ones,
    // then those of the current character's kind. The script number is gathered in a local and
    // written at the end, so the last layer to set it wins.
    Character* cur = character_current;
    u32 w = action_argument;
    s32 n = character_findSpawnRecord((s32)(w & 255));
    if (n < 0) return;
    if (character_spawnStates != nullptr) character_spawnStates[n] = SPAWN_STATE_DUE;
    // Unlike action_respawnHere, this neither clears the record's used field nor frees a character
    // made from it earlier.
    s32 slotPlus1 = character_spawn(&character_spawnRecords[n], n, 0, 0, 0);
    if (slotPlus1 <= 0 || slotPlus1 > CHARACTER_SLOTS) return;
    Character* c = &characters[slotPlus1 - 1];
    s32 slot = character_currentSlot;
    c->relatedSlot = (u8)(slot + 1);
    c->id = (u8)(slot + SPAWNED_ID_BASE);
    // Kind 123 reads this as a mode. The word 0x00050010 means record id 16, the joint mode, and
    // joint 5 from bits 16 to 23.
    s32 low = (s32)(w & 0xFFFF);
    s32 joint = -1;
    if (cur->joints != nullptr) {
        if (cur->kind == KIND_SPAWNS_AT_JOINT_19) joint = 19;
        else if (cur->kind == KIND_SPAWNS_AT_JOINT_4_A || cur->kind == KIND_SPAWNS_AT_JOINT_4_B) joint = 4;
        else if (cur->kind == KIND_SPLITS && low == SPLIT_AT_JOINT) joint = (s32)((w >> 16) & 255);
    }
    if (joint >= 0) {
        // Elements 12 to 14 of the 4 by 4 matrix hold the joint's position.
        const float* m = (const float*)((const u8*)cur->joints + joint * sizeof(FloatMatrix));
        c->posX = m[12], c->posY = m[13], c->posZ = m[14];
    } else {
        c->posX = cur->posX, c->posY = cur->posY + SPAWN_RISE, c->posZ = cur->posZ;
    }
    float speed = SPAWN_SPEED;
    s32 script = 1;
    CharacterBrain* brain = cur->brain;
    if (game_multiplayer) {
        s32 throwValue = action_spawnThrowValue(cur);
        c->scriptVar[0] = (u32)throwValue;
        if (brain != nullptr) brain->aimStance = 0, brain->state = 0;
        c->gravity = 4.0f;
        speed = (w & 0x10000) == 0 ? 40.0f + (float)(240 - throwValue) * 60.0f / 240.0f : 0.0f;
        c->velY = 50.0f;
        if (brain != nullptr && brain->aimValid) {
            float off[3];
            math_polarOffset(off, (s32)((45.0f - (float)brain->aimAngle) * MATH_DEG_TO_HEADING), 0.0f, 4.0f * speed);
            c->velY = -off[1];
        }
        action_spawnRekeyHeldSounds(cur, c);
        script = 5;
    }
    c->speed = speed;
    s16 offset = brain != nullptr ? brain->moveHeadingOffset : 0;
    c->heading = c->scriptHeading = (s16)(cur->heading - offset);
    c->lastGroundY = c->posY;
    switch (cur->kind) {
    case KIND_DROPS_BELOW_PLAYER:
        c->speed = 0.0f;
        psys_spawnSet6Group(c, 255);
        // Moves the path point over player 1 in x and z while keeping its own height. The 0 is a
        // mere placeholder, since without a path point nothing is written.
        spawned_setPathPoint0(c, characters[0].posX, spawned_pathPoint0(c) ? spawned_pathPoint0(c)->y : 0.0f,
                              characters[0].posZ);
        script = 5;
        break;
    case KIND_SPLITS:
        if (low == SPLIT_AT_JOINT) {
            spawned_setPathPoint0(c, characters[0].posX, 980.0f, characters[0].posZ);
            c->id = (u8)(255 - (slotPlus1 - 1));
            character_spawnEffectPreset(c, 12, nullptr);
            // Drawn into variables first, because C++ does not fix the order in which call
            // arguments are evaluated and the two draws would otherwise be free to swap.
            u32 r = port_traced_random_next(), r2 = port_traced_random_next();
            dbobj_flashAtJoint(cur, (s32)(r & 1), (s32)(r2 & 3), 255, 1);
            script = 7;
        } else if (low == SPLIT_LEVEL) {
            // Takes back the rise of 100 given above, as this mode never uses a joint.
            c->posY = cur->posY;
            script = 14;
        } else {
            c->id = 18;
            c->posY = 1040.0f;
            c->speed = 0.0f;
            script = 4;
        }
        break;
    case KIND_SHEDS: {
        u32 r = port_traced_random_next(), r2 = port_traced_random_next();
        float back[3];
        // Picks a point 22.01 to 30 away, within about 11 degrees of the direction of travel.
        // Subtracting it places the new character behind the current one.
        math_polarOffset(back, (s32)(cur->scriptHeading + (s32)(r & 0xFFF) - 0x800), 0.0f,
                         30.0f - (float)(r2 % 800) * 0.01f);
        c->posX -= back[0], c->posZ -= back[2];
        // Faster than its source, so it catches up from behind: a source at speed 20 sheds one at
        // 33.
        c->speed = 6.0f + 1.35f * cur->speed;
        c->guardTimer = 255;
        c->velY = cur->velY;
        c->posY = cur->posY - 40.0f;
        c->targetSlot = cur->targetSlot;
        script = 7;
        break;
    }
    default: break;
    }
    c->scriptId = (u8)script;
    // Sets one bit and keeps the health the spawn gave.
    c->health |= HEALTH_SPAWNED;
}
