// The light behaviours: pulses, flickers, flashes and storms of the
// intensity, colour waves and cycles, and the rows that place a light at a
// character's joint, a beam's hit point, a hanging prop, a cutscene track, a
// pose or a swinging pivot.
#include "game/Effects/Light/light_behaviours.h"

#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/objects/screenimg.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/Lamp/lamp.h"
#include "game/Effects/Lamp/lamp_swing.h"
#include "game/Effects/Light/light_hooks.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/particles/light_record.h"
#include "port_calltrace.h"

// Computes the intensity, colour, position or off byte of a Light on each update, from a block of
// numbers stored with its effect. light_update picks the function from LightBehaviourTable, and a
// result of 0 makes it end the effect. Phases, timers and levels live in the block, so they carry
// over between updates, and combined behaviours keep a second block right behind the first. The
// joint, cycle and track behaviours can also run a hook from a small table after setting the
// light. The functions here that follow a character first check that its slot still holds the same
// id.
enum : s32 {
    LIGHT_SCALE_DEFAULT = 255,
    LIGHT_BEAM_KIND_MARKED = 158,
    LIGHT_HIDDEN_EVERY_VIEW = 0x0F,
    LIGHT_CYCLE_PHASE_PAST = 4,
};

// Compared with one random draw per update, without regard to frame time, so bursts start more
// often per second at a higher frame rate.
static const float LIGHT_FLASH_CHANCE = 0.0050000004f;
static const float LIGHT_DECAY_LOSS = 0.70000005f;

float light_frameTime() { return game_frameTime; }

u8 light_toByte(float value) {
    float r = value;
    // The instruction leaves an integer in a float register, which is why the result is read back
    // as raw bits and not as a float value. The u8 cast below keeps the low eight bits, so an
    // integer result of 300 would become 44; light_behaviourBeam and light_behaviourCutscene limit
    // their values first.
    asm("vcvt.u32.f32 %0, %0" : "+t"(r));
    return (u8)port_fpu_fix_u32_from_f32(math_floatBits(r), math_floatBits(value));
}

// The fraction is dropped and the result narrowed to 16 bits, so a coordinate must lie within
// -32768..32767 to survive.
static inline s16 light_toCoord(float value) { return (s16)math_truncToInt(value); }

static void light_setPosition(Light* l, float x, float y, float z) {
    l->x = light_toCoord(x);
    l->y = light_toCoord(y);
    l->z = light_toCoord(z);
}

// An unchecked cast: the extraBytes given at creation must cover T and whatever a behaviour reads
// behind it.
template <typename T> static inline T* light_block(LightEffect* e) { return (T*)lightEffect_data(e); }

// A character slot still holds the character the block was made for.
static bool light_characterHeld(const Character* ch, u8 id) { return ch->classId != 0 && ch->id == id; }

// As row 0, this replaces the intensity on every update, so the value given to light_create does
// not last under this behaviour.
s32 light_applyScale(LightEffect* e) {
    e->light->intensity = (u8)debug_tweakValue(0, "scale", 0, LIGHT_SCALE_DEFAULT, LIGHT_SCALE_DEFAULT);
    return 1;
}

s32 light_stepPulse(LightPulseBlock* p, LightEffect* e) {
    // The old phase is shown first and then advanced. Base 100 with amplitude 50 swings between 50
    // and 150; base and amplitude together should stay within 0..255, since nothing clamps the
    // sum.
    e->light->intensity = light_toByte(p->base + p->amplitude * math_sinf(p->phase));
    p->phase = math_wrapRadians(p->phase + p->speed * light_frameTime());
    return 1;
}

s32 light_behaviourPulse(LightEffect* e) { return light_stepPulse(light_block<LightPulseBlock>(e), e); }

s32 light_stepFlicker(LightEffect* e, LightFlickerBlock* f) {
    f->timer -= light_frameTime();
    if (f->timer < 0.0f) {
        f->timer = f->maxWait * math_randomUnit();
        // Three of the four low-bit patterns pick a target between levelB and levelA; the fourth
        // picks one between levelA and levelC, which makes that range the rarer one.
        if ((port_traced_random_next() & 3) != 0)
            f->target = f->levelB + (f->levelA - f->levelB) * math_randomUnit();
        else
            f->target = f->levelA + (f->levelC - f->levelA) * math_randomUnit();
    }
    // The step is taken once per update and is not scaled by frame time. With current 100, target
    // 200 and follow 0.25 the level goes to 125, then 143.75, so it nears the target without
    // jumping.
    f->current += (f->target - f->current) * f->follow;
    e->light->intensity = light_toByte(f->current);
    return 1;
}

s32 light_behaviourFlicker(LightEffect* e) { return light_stepFlicker(e, light_block<LightFlickerBlock>(e)); }

// The block starts with a Prop pointer that is read anew on each update, so the prop must outlive
// the effect. The light's point is turned by the prop's rotation and then moved by its position;
// with no rotation it sits 415 units from the prop along y.
s32 light_behaviourHangFromProp(LightEffect* e) {
    const Prop* prop = *light_block<Prop*>(e);
    FloatMatrix m;
    mtx_rotationDegrees(&m, prop->rotation[0], prop->rotation[1], prop->rotation[2]);
    m.m[3][0] = (float)prop->position[0];
    m.m[3][1] = (float)prop->position[1];
    m.m[3][2] = (float)prop->position[2];
    float x, y, z;
    mtx_transformPoint(&m, &x, &y, &z, 0.0f, (float)LIGHT_HANG_DROP, 0.0f);
    light_setPosition(e->light, x, y, z);
    return 1;
}

// Prepares one flash: dark, then a wait, then a rise. The caller sets flashesLeft, and the sound
// plays now, at the start of the wait and not at the peak.
void light_startFlash(LightEffect* e) {
    LightFlashBlock* f = light_block<LightFlashBlock>(e);
    f->level = 0.0f;
    // Dividing by a time of 8 to 20 makes the rise last that many units of frame time whatever
    // maxLevel is. A draw of 0.5 with maxLevel 210 gives 210 / 14 = 15 per unit.
    f->rate = f->maxLevel / (math_randomUnit() * 12.0f + 8.0f);
    f->wait = math_randomUnit() * 28.0f + 1.0f;
    if (f->sound != 0) {
        const float at[3] = {(float)e->light->x, (float)e->light->y, (float)e->light->z};
        light_playFlashSound(25000, at, 500, 1500);
    }
}

// Within a burst the level stays at 0 until the wait runs below zero, then climbs past maxLevel,
// which completes one flash. After the last flash the level is left at maxLevel, so the light
// stays fully lit between bursts.
s32 light_behaviourFlashes(LightEffect* e) {
    LightFlashBlock* f = light_block<LightFlashBlock>(e);
    float t = light_frameTime();
    float value = f->level;
    if (f->flashesLeft != 0) {
        if (f->wait >= 0.0f) {
            f->wait -= t;
            value = f->level;
        } else {
            f->level += t * f->rate;
            value = f->level;
            if (f->level > f->maxLevel) {
                f->level = f->maxLevel;
                f->flashesLeft = (s16)(f->flashesLeft - 1);
                if (f->flashesLeft == 0) {
                    value = f->maxLevel;
                } else {
                    // This resets the level to 0, so value must be read again afterwards or the
                    // old peak would be shown for one more update.
                    light_startFlash(e);
                    value = f->level;
                }
            }
        }
    } else {
        if (math_randomUnit() < LIGHT_FLASH_CHANCE) {
            f->flashesLeft = (s16)math_randomRange(1, 4);
            light_startFlash(e);
        }
        value = f->level;
    }
    e->light->intensity = light_toByte(value);
    return 1;
}

// The joints count as unusable only when all four low view bits are set: 0x0F fails, while 0x0E
// still passes.
static bool light_jointsUsable(const Character* ch) {
    return ch->joints != nullptr && (ch->hiddenInViews & LIGHT_HIDDEN_EVERY_VIEW) != LIGHT_HIDDEN_EVERY_VIEW;
}

// The joints are treated as one contiguous array of matrices, and the index is not checked against
// a joint count.
static const void* light_jointMatrix(const Character* ch, s32 joint) {
    return (const u8*)ch->joints + (u32)joint * sizeof(FloatMatrix);
}

s32 light_behaviourFollowJoint(LightEffect* e) {
    LightAttachBlock* a = light_block<LightAttachBlock>(e);
    Character* ch = a->character;
    // The slot may have been emptied or reused since the effect was made. Returning 0 ends the
    // effect so that it does not jump to another character.
    if (!light_characterHeld(ch, a->characterId)) return 0;
    if (light_jointsUsable(ch)) {
        const Vec3f offset = {a->offset[0], a->offset[1], a->offset[2]};
        Vec3f at;
        mtx_localToWorld(&offset, &at, light_jointMatrix(ch, a->joint));
        light_setPosition(e->light, at.x, at.y, at.z);
    } else {
        light_setPosition(e->light, ch->posX, ch->posY, ch->posZ);
    }
    if (a->followHook == -1) return 1;
    // An index past the table is treated like no hook, so the light still follows the joint.
    if (a->followHook < 0 || a->followHook >= LIGHT_FOLLOW_HOOKS) return 1;
    // The hook runs after the placement and decides whether the effect lives on. Only the low byte
    // of its result counts.
    return (u8)LightFollowHookTable[a->followHook](e);
}

// Keeps the effect alive with its light switched off at the character, so the beam can come back
// on a later update.
static s32 light_beamDark(LightEffect* e, const Character* ch) {
    light_setPosition(e->light, ch->posX, ch->posY, ch->posZ);
    e->light->intensity = 0;
    e->light->off = 1;
    return 1;
}

// Casts a ray from pointA through pointB, both given in the joint's space, and puts the light
// where it hits. Intensity grows with the distance: at scale 0.1 a hit 800 units away gives 80,
// and one at 3000 gives 300, held to 255.
s32 light_behaviourBeam(LightEffect* e) {
    LightBeamBlock* b = light_block<LightBeamBlock>(e);
    Character* ch = b->character;
    if (!light_characterHeld(ch, b->characterId)) return 0;
    if (!(b->beamFlags & 1) || !light_jointsUsable(ch)) return light_beamDark(e, ch);
    const Vec3f a = {b->pointA[0], b->pointA[1], b->pointA[2]};
    const Vec3f bb = {b->pointB[0], b->pointB[1], b->pointB[2]};
    Vec3f wa, wb;
    const Vec3f* in[2] = {&a, &bb};
    Vec3f* out[2] = {&wa, &wb};
    mtx_localToWorldMany(in, out, light_jointMatrix(ch, b->joint), 2);
    Vec3f d = {wb.x - wa.x, wb.y - wa.y, wb.z - wa.z};
    float length = 0.0f;
    vec_normalize(&d, &d, &length, nullptr);
    // Coinciding points give no direction to cast along, so the beam goes dark.
    if (length == 0.0f) return light_beamDark(e, ch);
    RayHit hit;
    if (!character_raycast(ch, &hit, 0, 0, wa.x, wa.y, wa.z, d.x, d.y, d.z, 0.0f, 0, RAY_NO_FILTER, 0, 0))
        return light_beamDark(e, ch);
    // Marking a kind-158 character as hit needs a field the character record
    // does not place; the light itself is set all the same.
    float level = hit.distance * b->scale;
    // A float held to 0..255 (math_clampByte takes whole numbers).
    e->light->intensity = level > 255.0f ? 255 : level < 0.0f ? 0 : light_toByte(level);
    light_setPosition(e->light, hit.point.x, hit.point.y, hit.point.z);
    // Undoes the off byte that light_beamDark may have set on an earlier update.
    e->light->off = 0;
    return 1;
}

// A float held to 0..255 in place (math_clampByte takes whole numbers and writes nothing back).
static float light_clampTrack(float& v) {
    if (v < 0.0f) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    return v;
}

s32 light_behaviourCutscene(LightEffect* e) {
    // Outside a running cutscene the light keeps its last values and the effect stays alive.
    if (cutscene_running != 1) return 1;
    s32 track = *light_block<s32>(e);
    if (track < 0 || track >= cutscene_slots[0].actorCount || cutscene_slots[0].states == nullptr) return 1;
    // The floats are used as position in 0..2, intensity in 6 and colour in 9..11. The clamping
    // below writes back into this shared state, so other readers of the track see the limited
    // values too.
    float* r = cutscene_slots[0].states[track].f;
    Light* l = e->light;
    light_setPosition(l, r[0], r[1], r[2]);
    l->red = light_toByte(light_clampTrack(r[9]));
    l->green = light_toByte(light_clampTrack(r[10]));
    l->blue = light_toByte(light_clampTrack(r[11]));
    l->intensity = light_toByte(light_clampTrack(r[6]));
    return 1;
}

s32 light_stepFollowCharacter(LightEffect* e, LightCharacterRef* ref) {
    Character* ch = ref->character;
    // Besides an emptied or reused slot, a kind of 255 also ends the effect, which
    // light_characterHeld does not test.
    if (ch->classId == 0 || ch->kind == 255 || ch->id != ref->characterId) return 0;
    light_setPosition(e->light, ch->posX, ch->posY, ch->posZ);
    return 1;
}

s32 light_behaviourFollowCharacter(LightEffect* e) {
    return light_stepFollowCharacter(e, light_block<LightCharacterRef>(e));
}

s32 light_behaviourColourPulse(LightEffect* e) {
    LightColourPulseBlock* c = light_block<LightColourPulseBlock>(e);
    // One sine drives all three channels, so they peak together; a negative amplitude makes its
    // channel fall while the others rise.
    float s = math_sinf(c->phase);
    e->light->red = light_toByte(c->base[0] + s * c->amplitude[0]);
    e->light->green = light_toByte(c->base[1] + s * c->amplitude[1]);
    e->light->blue = light_toByte(c->base[2] + s * c->amplitude[2]);
    c->phase = math_wrapRadians(c->phase + c->speed * light_frameTime());
    return 1;
}

// Picks the phase from the time, sets the level, runs the hook of a newly entered phase and then
// advances the time. With low 20, span 100, riseStart 10 and rampRate 0.1, time 15 gives 20 + 5 x
// 0.1 x 100 = 70.
s32 light_behaviourCycle(LightEffect* e) {
    LightCycleBlock* c = light_block<LightCycleBlock>(e);
    float t = c->time;
    u8 phase;
    float level;
    if (t < c->riseStart) {
        phase = 0;
        level = c->low;
    } else if (t < c->highStart) {
        phase = 1;
        level = c->low + (t - c->riseStart) * c->rampRate * c->span;
    } else if (t < c->fallStart) {
        phase = 2;
        level = c->high;
    } else {
        phase = 3;
        // The fall shares rampRate with the rise and has no lower limit, so a fall phase longer
        // than 1 / rampRate would carry the level below low.
        level = c->low + (1.0f - (t - c->fallStart) * c->rampRate) * c->span;
    }
    e->light->intensity = light_toByte(level);
    // A hook runs on entry only. A stored phase of 4 matches none of the four, so the first update
    // always counts as an entry; a time step longer than a phase can skip that phase and its hook.
    if (phase != c->phase) {
        c->phase = phase;
        s8 hook = c->hooks[phase];
        if (hook >= 0 && hook < LIGHT_CYCLE_HOOKS) LightCycleHookTable[hook](e);
    }
    t += light_frameTime();
    // A period of 0 or less would never leave the loop: the time stays.
    if (c->period > 0.0f)
        while (t > c->period) t -= c->period;
    c->time = t;
    return 1;
}

s32 light_behaviourStorm(LightEffect* e) {
    LightStormBlock* s = light_block<LightStormBlock>(e);
    // While the light is off everything stands still, timers and decay included, so the storm
    // resumes where it stopped.
    if (e->light->off == 1) return 1;
    // Shown before the decay, so a level drawn at the end of one update appears at full strength
    // in the next.
    e->light->intensity = light_toByte(s->level);
    // One loss per tick keeps the fade tied to game time and not to frame rate: with decay 0.1 and
    // 2 ticks, 200 becomes 180, then 162.
    for (u32 i = 0; i < game_frameTicks; i++) s->level -= s->decay * s->level;
    float t = light_frameTime();
    if (s->flashesLeft > 0) {
        s->flashTimer -= t;
        if (s->flashTimer < 0.0f) {
            s->level = s->levelBase + math_randomUnit() * s->levelRange;
            s->flashTimer = s->gapBase + math_randomUnit() * s->gapRange;
            (void)math_randomStep();
            s->flashesLeft--;
        }
    } else {
        s->waitTimer -= t;
        if (s->waitTimer < 0.0f) {
            s->flashesLeft = math_randomRange(s->countBase, s->countRange);
            // A zero timer makes the first flash of the burst fire on the next update that has any
            // frame time. waitTimer is set now but does not count down until the burst is used up.
            s->flashTimer = 0.0f;
            s->waitTimer = s->waitBase + math_randomUnit() * s->waitRange;
        }
    }
    return 1;
}

s32 light_behaviourTrackPointers(LightEffect* e) {
    LightTrackBlock* t = light_block<LightTrackBlock>(e);
    // The coordinates are read through borrowed pointers on each update, so their targets must
    // outlive the effect.
    light_setPosition(e->light, *t->x, *t->y, *t->z);
    if (t->trackHook == -1) return 1;
    if (t->trackHook < 0 || t->trackHook >= LIGHT_TRACK_HOOKS) return 1;
    return LightTrackHookTable[t->trackHook](e);
}

// The same wave as light_stepPulse, but the effect ends once the phase passes pi. Starting at
// phase 0 it gives a single swell from base up to base + amplitude and back.
s32 light_behaviourBump(LightEffect* e) {
    LightPulseBlock* p = light_block<LightPulseBlock>(e);
    e->light->intensity = light_toByte(p->base + p->amplitude * math_sinf(p->phase));
    p->phase = math_wrapRadians(p->phase + p->speed * light_frameTime());
    return p->phase <= MATH_PI;
}

s32 light_behaviourColourSlot(LightEffect* e) {
    LightSlotBlock* s = light_block<LightSlotBlock>(e);
    e->light->intensity = light_toByte(s->base + s->scale * colourslot_getLevel(s->slot));
    return 1;
}

s32 light_behaviourPropPulse(LightEffect* e) {
    LightPulseBlock* p = light_block<LightPulseBlock>(e);
    light_stepPulse(p, e);
    // The Prop pointer lies directly behind the pulse block, so the effect's data must be large
    // enough for both.
    Prop* prop = *(Prop**)(p + 1);
    // The effect ends when the prop's state reaches 1, after the pulse has been stepped one last
    // time.
    return prop_state(prop) != 1;
}

s32 light_behaviourFlickerFollow(LightEffect* e) {
    LightCharacterRef* ref = light_block<LightCharacterRef>(e);
    // The flicker block sits right behind the character reference, at byte 8.
    light_stepFlicker(e, (LightFlickerBlock*)(ref + 1));
    return light_stepFollowCharacter(e, ref);
}

s32 light_behaviourDecay(LightEffect* e) {
    LightDecayBlock* d = light_block<LightDecayBlock>(e);
    e->light->intensity = light_toByte(d->level);
    // About 70% is lost on each update regardless of frame time: 200 falls to roughly 60, then 18.
    // This never ends the effect, so a timer or a message has to.
    d->level -= d->level * LIGHT_DECAY_LOSS;
    return 1;
}

void light_placeByPose(LightEffect* e, LightPoseBlock* p) {
    const Vec3f point = {p->point[0], p->point[1], p->point[2]};
    Vec3f at;
    // The transform works on arrays of point pointers, hence the arrays of one.
    const Vec3f* in[1] = {&point};
    Vec3f* out[1] = {&at};
    mtx_transformPointsByPose(p->pose, in, out, 1);
    light_setPosition(e->light, at.x, at.y, at.z);
}

s32 light_behaviourPose(LightEffect* e) {
    light_placeByPose(e, light_block<LightPoseBlock>(e));
    return 1;
}

// Turns a point at (0, length, 0) about the pivot. The sign of length picks the side of the pivot
// along y.
void light_placeHanging(LightEffect* e, const float* pivot, float length, float angleX, float angleZ) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, angleX, 0.0f, angleZ);
    m.m[3][0] = pivot[0];
    m.m[3][1] = pivot[1];
    m.m[3][2] = pivot[2];
    float x, y, z;
    mtx_transformPoint(&m, &x, &y, &z, 0.0f, length, 0.0f);
    light_setPosition(e->light, x, y, z);
}

s32 light_behaviourSway(LightEffect* e) {
    LightSwayBlock* s = light_block<LightSwayBlock>(e);
    // The angles are read through a borrowed pointer on each update, so the light follows their
    // owner's motion. scale multiplies the angles, not the length, and can exaggerate or damp the
    // swing.
    light_placeHanging(e, s->pivot, s->length, s->scale * s->angles[0], s->scale * s->angles[2]);
    return 1;
}

// Follow hooks: a pulse behind the attach block, and the lights that a
// character's eyes or expression switch.
static s32 light_hookPulse(LightEffect* e) {
    LightAttachBlock* a = light_block<LightAttachBlock>(e);
    // The pulse block must follow the 24-byte attach block. The comma discards the step's result
    // and returns 1, so this hook never ends the effect.
    return light_stepPulse((LightPulseBlock*)(a + 1), e), 1;
}

static s32 light_hookEyes(LightEffect* e) {
    // The character needs no check here, because light_behaviourFollowJoint has confirmed the slot
    // before it runs a hook.
    const Character* ch = light_block<LightAttachBlock>(e)->character;
    Light* l = e->light;
    // Eye set 15 switches the light off, 16 gives intensity 20 and any other gives 40.
    if (ch->faceEyeSet == 15) {
        l->off = 1;
    } else {
        l->off = 0;
        l->intensity = ch->faceEyeSet == 16 ? 20 : 40;
    }
    return 1;
}

static s32 light_hookExpressionOn(LightEffect* e) {
    // Lit while the expression is non-zero; light_hookExpressionOff is the exact inverse.
    e->light->off = light_block<LightAttachBlock>(e)->character->expression == 0 ? 1 : 0;
    return 1;
}

static s32 light_hookExpressionOff(LightEffect* e) {
    e->light->off = light_block<LightAttachBlock>(e)->character->expression == 0 ? 0 : 1;
    return 1;
}

const LightBehaviourFn LightFollowHookTable[LIGHT_FOLLOW_HOOKS] = {light_hookPulse, light_hookEyes,
                                                                   light_hookExpressionOn, light_hookExpressionOff};

// The order is the numbering that the behaviour byte of an effect refers to, so rows must not be
// moved. Index 11 has to stay light_behaviourColourPulse, since LIGHT_MSG_PULSE selects it by
// number.
LightBehaviourFn LightBehaviourTable[LIGHT_BEHAVIOURS] = {
    light_applyScale,           light_behaviourPulse,         light_behaviourFlicker,
    light_behaviourHangFromProp, light_behaviourFlashes,      light_behaviourFollowJoint,
    light_behaviourBeam,         light_followLamp,            lamp_light,
    light_behaviourCutscene,     light_behaviourFollowCharacter, light_behaviourColourPulse,
    light_behaviourCycle,        light_behaviourStorm,        light_behaviourTrackPointers,
    light_behaviourBump,         light_behaviourColourSlot,   light_behaviourPropPulse,
    light_behaviourFlickerFollow, fx_lightGroundRunner,       light_behaviourDecay,
    light_behaviourPose,         lamp_particleLight,          light_behaviourSway,
};

const LightBehaviourFn LightTrackHookTable[LIGHT_TRACK_HOOKS] = {fx_lightTrackCharacter};
