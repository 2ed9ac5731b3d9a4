// A character's aiming beam: a flickering, scrolling textured beam (an effect sprite of variant 1) from a point on
// one of the character's joints to the first polygon its aim ray meets, with a glowing spot on the hit polygon
// (variant 2), a light at the far end, a pulsing glow at the muzzle and a glow at a target, and a sound while it
// runs.

#include "game/objects/laserfx.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/characters/character.h"
#include "game/collision/collision_ray.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/light_record.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port/port_calltrace.h"

namespace {

enum : s32 {
    // Life written into the templates when the duration is -1; the timed flag stays clear in that
    // case.
    UNTIMED_LIFE = 300,
    BEAM_SPRITE = 89,
    SPOT_SPRITE = 3,
    BEAM_RENDER_PRESET = 3,
    BEAM_COMBINE_PRESET = 49,
    SPOT_RENDER_PRESET = 1,
    SPOT_COMBINE_PRESET = 50,
    ENV_MODE = 6,
    MUZZLE_SPRITE = 43,
    TARGET_SPRITE = 21,
    FLAG_VISIBLE = 1,
    FLAG_AIM_BY_RECORD = 2,
    // Kept in the spot's own flags byte, so sharing the value 1 with FLAG_VISIBLE, which is in the
    // beam's byte, causes no clash.
    SPOT_HAS_POLYGON = 1,
    TARGET_NONE = 0,
    TARGET_SURFACE = 1,
    SOUND_VOLUME = 2000,
    SOUND_PAN = 64,
    STATE_RED_BEAM = 59,
    TEX_T_FAR = 1984,
};
constexpr u32 BEAM_FLAGS = 0x806c0000u;
constexpr u32 SPOT_FLAGS = 0x4c0000u;
constexpr float SPOT_BACK = 20.0f;
constexpr float SPOT_NEAR = 40.0f;

// Both points are in the joint's space, and the ray is aim minus start: row 0 gives (0, 0, 54),
// straight along the joint's z axis.
struct AttachPoint {
    Vec3f start, aim;
    u8 joint;
};
const AttachPoint kPoints[LASER_ATTACH_POINTS] = {
    {{0, 36, 76}, {0, 36, 130}, 12},   {{-6, -25, 119}, {-6, -25, 208}, 0}, {{0, 66, 74}, {0, 66, 274}, 12},
    {{-6, -25, 119}, {-6, -25, 208}, 9}, {{0, -79, 49}, {0, -114, 49}, 9},  {{7, -54, 57}, {7, -113, 57}, 9},
    {{9, -51, 65}, {9, -64, 72}, 9},
};

LaserSpot* spotOf(FxSprite* s) { return (LaserSpot*)s->extra; }
LaserMuzzle* muzzleOf(Particle* p) { return (LaserMuzzle*)p->data; }
LaserGlow* glowOf(Particle* p) { return (LaserGlow*)p->data; }

// The id is compared with the one saved at creation, so a character slot that has since been
// reused by another character counts as gone even though the pointer still leads to a live object.
bool ownerGone(const LaserBeam* b) { return b->owner == nullptr || b->owner->classId == 0 || b->owner->id != b->ownerId; }

// Needs the owner's joint matrices; the update tests them for null before its first call here.
Vec3f throughJoint(const LaserBeam* b, const Vec3f& offset) {
    Vec3f out;
    mtx_localToWorld(&offset, &out, (const FloatMatrix*)b->owner->joints + b->joint);
    return out;
}

void setLight(LaserBeam* b, bool on) {
    // The light stores an "off" word, so the sense is inverted. The effect and the light inside it
    // are tested separately, since either may be null.
    if (b->light != nullptr && b->light->light != nullptr) b->light->light->off = on ? 0 : 1;
}

// Hidden: no beam, no spot, light off, no glows; the effect lives on.
void hide(LaserBeam* b) {
    // Clearing this bit makes the beam builder return no vertices. The sound is not touched here,
    // and the next update that finds a hit turns the parts on again.
    b->flags &= (u8)~FLAG_VISIBLE;
    if (b->spot != nullptr) spotOf(b->spot)->flags &= (u8)~SPOT_HAS_POLYGON;
    setLight(b, false);
    if (b->muzzle != nullptr) muzzleOf(b->muzzle)->visible = 0;
    if (b->targetGlow != nullptr) glowOf(b->targetGlow)->visible = 0;
}


// Fills what the two glows share. Sprite, render preset, draw hook and handler class stay zero
// from the memset, so the caller must set them before spawning.
void glowTemplate(ParticleTemplate* t, s32 life, bool timed, s32 red, s32 green, s32 blue) {
    memset(t, 0, sizeof *t);
    t->geometrySet = 0x200005;
    t->geometryClear = 0;
    t->life = (s16)life;
    t->colour1[0] = t->colour1[1] = t->colour1[2] = t->colour1[3] = 255;
    t->colour2[0] = (u8)red, t->colour2[1] = (u8)green, t->colour2[2] = (u8)blue;
    t->alpha = 255;
    t->brightness = 255;
    t->fadeStart = 1, t->fadeRate = 255, t->growStart = 1;
    t->growFactor = 1.0f;
    // Bit 0 marks a timed glow. The two bits added below are each decided by a separate random
    // draw, so every call uses up two numbers of the traced random sequence.
    t->flags = 0xC000u | (timed ? 1u : 0u);
    if (port_traced_random_next() & 1) t->flags |= 0x40;
    if (port_traced_random_next() & 1) t->flags |= 0x80;
    t->primMode = ENV_MODE, t->envMode = ENV_MODE;
    t->behaviourHook = -1;
    t->deathHook = -1;
}

FxSpriteTemplate spriteTemplate(s32 sprite, s32 variant, s32 render, s32 combine, s32 life, u32 flags, s32 red,
                                s32 green, s32 blue, float half) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = (u8)sprite, t.variant = (u8)variant, t.renderPreset = (u8)render, t.combinePreset = (u8)combine;
    t.life = (s16)life;
    t.colour[0] = (u8)red, t.colour[1] = (u8)green, t.colour[2] = (u8)blue, t.colour[3] = 255;
    t.halfWidth = t.halfHeight = half;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = flags;
    t.alpha = 255, t.brightness = 255, t.primMode = 0, t.envMode = ENV_MODE;
    return t;
}

// Returns the sprite's vertex block for one view, or null when none is to be had. The builders
// overwrite only some vertex fields, so a new block must first be filled from the sprite's
// template vertices.
EffectVertex* viewBlock(FxSprite* s, s32 view) {
    s32 created = 0;
    EffectVertex* out = (EffectVertex*)fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (out != nullptr && created) {
        u8* block = (u8*)s->frameBlocks[view];
        // The view's memory holds two blocks end to end. Both are filled at creation, so whichever
        // one is handed out later already has its template fields.
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    return out;
}

// Vertex positions are 16-bit integers, so the fraction is dropped and the world position has to
// fit that range.
void corner(EffectVertex* v, float x, float y, float z) {
    v->x = (s16)math_truncToInt(x), v->y = (s16)math_truncToInt(y), v->z = (s16)math_truncToInt(z);
    v->flag = 0;
}

}  // namespace

// Pre-draw hooks of the two glows: drawn while their visible word is set.
s32 laserfx_muzzleDrawTest(Particle* p, const Vec3f*, s32) { return muzzleOf(p)->visible != 0; }
s32 laserfx_targetDrawTest(Particle* p, const Vec3f*, s32) { return glowOf(p)->visible != 0; }

// Swings each size about its base: 10.25 with amplitude 2.75 runs from 7.5 to 13. The two axes
// have their own phase and rate, so the glow changes shape as well as size. The update multiplies
// the result by the beam's flicker.
s32 laserfx_muzzlePulse(Particle* p, const Vec3f*, s32) {
    LaserMuzzle* m = muzzleOf(p);
    for (s32 i = 0; i < 2; i++) {
        m->size[i] = m->base[i] + math_sinf(m->phase[i]) * m->amplitude[i];
        m->phase[i] = math_wrapRadians(m->phase[i] + m->rate[i] * game_frameTime);
    }
    return 1;
}

// Unhooks the glow from its beam so that the beam's handlers see null instead of a dead particle.
// The comparison leaves the link alone if the beam already points to another glow.
static void clearMuzzleLink(ObjectHeader* inst) {
    FxSprite* beam = muzzleOf((Particle*)inst)->beam;
    if (beam != nullptr && laserfx_beamOf(beam)->muzzle == (Particle*)inst) laserfx_beamOf(beam)->muzzle = nullptr;
}
static void clearTargetLink(ObjectHeader* inst) {
    FxSprite* beam = glowOf((Particle*)inst)->beam;
    if (beam != nullptr && laserfx_beamOf(beam)->targetGlow == (Particle*)inst)
        laserfx_beamOf(beam)->targetGlow = nullptr;
}
void laserfx_killMuzzle(ObjectHeader* inst) { clearMuzzleLink(inst), particle_killDefault(inst); }
void laserfx_deleteMuzzle(ObjectHeader* inst) { clearMuzzleLink(inst), particle_deleteDefault(inst); }
void laserfx_killTarget(ObjectHeader* inst) { clearTargetLink(inst), particle_killDefault(inst); }
void laserfx_deleteTarget(ObjectHeader* inst) { clearTargetLink(inst), particle_deleteDefault(inst); }

// The owning beam's pointer is the first thing in the light effect's data, where laserfx_create
// put it.
static void clearLightLink(LightEffect* e) {
    FxSprite* beam = *(FxSprite**)lightEffect_data(e);
    if (beam != nullptr && laserfx_beamOf(beam)->light == e) laserfx_beamOf(beam)->light = nullptr;
}
void laserfx_killLight(LightEffect* e) { clearLightLink(e), light_killDefault(e); }
void laserfx_deleteLight(LightEffect* e) { clearLightLink(e), light_deleteDefault(e); }


FxSprite* weapon_effectAtCharacterPoint(Character* ch, s32 duration, s32 point, s32 aimByRecord, s32 ownerTag,
                                        s32 list) {
    if (ch == nullptr) return nullptr;
    // A point outside the table falls back to row 0 instead of failing.
    if (point < 0 || point >= LASER_ATTACH_POINTS) point = 0;
    s32 red, green;
    // The colour is chosen once, at creation. Kinds without a fixed colour are red only if their
    // brain is in state 59 at this moment; a later change of state does not recolour the beam.
    switch (ch->kind) {
    case 88: case 91: case 128: red = 50, green = 255; break;
    case 90: case 95: case 116: case 117: case 122: red = 255, green = 0; break;
    default:
        if (ch->brain != nullptr && ch->brain->state == STATE_RED_BEAM) red = 255, green = 0;
        else red = 50, green = 255;
    }
    const AttachPoint& p = kPoints[point];
    return laserfx_create(ch, &p.start, &p.aim, p.joint, 20.0f, 20.0f, 4.0f, 0.08f, duration, red, green, 0,
                          aimByRecord, ownerTag, list);
}

// Creates the beam first, then the spot, light and two glows that point back to it. Only a missing
// beam makes the call fail: the other handlers test each part for null, so the effect runs with
// whatever parts could be made.
FxSprite* laserfx_create(Character* ch, const Vec3f* startOffset, const Vec3f* aimOffset, s32 joint,
                         float flickerTarget, float texBase, float texAmp, float texPhaseRate, s32 duration, s32 red,
                         s32 green, s32 blue, s32 aimByRecord, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    bool timed = duration != -1;
    s32 life = timed ? duration : UNTIMED_LIFE;
    // The state is prepared on the stack because the sprite that will hold it does not exist yet.
    // The memset leaves flicker at 0, so the beam opens up from zero width.
    LaserBeam b;
    memset(&b, 0, sizeof b);
    b.owner = ch;
    b.ownerId = ch->id;
    b.startOffset = *startOffset;
    b.aimOffset = *aimOffset;
    b.joint = (u8)joint;
    // Pointer subtraction, so the character must be an element of the characters array.
    b.characterIndex = (u8)(ch - characters);
    b.flags = aimByRecord ? FLAG_AIM_BY_RECORD : 0;
    b.flickerTarget = flickerTarget;
    // Share of the remaining gap closed on each animate call. With a target of 20 the flicker goes
    // 0, 2.04, about 3.87 and so on.
    b.flickerEase = 0.102f;
    b.texBase = texBase, b.texAmp = texAmp, b.texPhaseRate = texPhaseRate;
    // The lowest 16-bit value, which is the bottom of the range that the scroll wraps in.
    b.scroll = -32768.0f;
    b.speedRange = 250.0f, b.speedPeriod = 25.0f, b.speedEase = 0.45f;
    b.alphaLevel = 255.0f, b.alphaBase = 128.0f, b.alphaRange = 127.0f, b.alphaPeriod = 20.0f, b.alphaEase = 0.4f;
    // Only a beam owned by a player has a sound and a view of its own; for other owners the handle
    // stays 0, which the kill and delete read as no sound.
    if (ch->player != nullptr) {
        b.ownerView = ch->playerNumber;
        b.sound = (u16)sound_play(LASER_SOUND, SOUND_VOLUME, SOUND_PAN, 0, 0);
    } else {
        b.ownerView = LASER_NO_VIEW;
    }
    u32 timedFlag = timed ? FXSPRITE_TIMED : 0u;
    FxSpriteTemplate bt = spriteTemplate(BEAM_SPRITE, LASER_BEAM_VARIANT, BEAM_RENDER_PRESET, BEAM_COMBINE_PRESET,
                                         life, BEAM_FLAGS | timedFlag, red, green, blue, 100.0f);
    FxSprite* beam = fxsprite_createSimple(&bt, nullptr, LASER_UPDATE, LASER_SECOND, 0, LASER_BEAM_BUILDER, 0,
                                           sizeof(LaserBeam), ownerTag, list);
    if (beam == nullptr) {
        // No beam: its sound would run with nothing to stop it.
        if (b.sound != 0) sound_stop(b.sound);
        return nullptr;
    }
    // From here on the live state is the copy in the sprite's extra bytes; changes to the local b
    // would be lost.
    memcpy(beam->extra, &b, sizeof b);
    LaserBeam* lb = laserfx_beamOf(beam);

    // The spot starts with zero size and has no handlers of its own: the beam's update places it,
    // and the beam's animate step sets its size and alpha.
    FxSpriteTemplate st = spriteTemplate(SPOT_SPRITE, LASER_SPOT_VARIANT, SPOT_RENDER_PRESET, SPOT_COMBINE_PRESET,
                                         life, SPOT_FLAGS | timedFlag, red, green, blue, 0.0f);
    lb->spot = fxsprite_createSimple(&st, nullptr, 0, 0, 0, LASER_SPOT_BUILDER, 0, sizeof(LaserSpot), ownerTag, list);
    if (lb->spot != nullptr) {
        LaserSpot* sp = spotOf(lb->spot);
        memset(sp, 0, sizeof *sp);
        sp->beam = beam;
    }

    // Byte 0 is 3 for a timed light and 2 for an untimed one. The 16-bit life goes into bytes 2
    // and 3 by memcpy, because a byte array need not be aligned for an s16.
    u8 lp[6] = {(u8)(timed ? 3 : 2), 255, 0, 0, LASER_LIGHT_CLASS, 0};
    s16 lifeWord = (s16)life;
    memcpy(lp + 2, &lifeWord, 2);
    static const s32 origin[3] = {0, 0, 0};
    lb->light = light_create(lp, origin, 5, red, green, blue, 255, 0, 4, ownerTag, list);
    if (lb->light != nullptr) *(FxSprite**)lightEffect_data(lb->light) = beam;

    // Start phases cover a full turn and rates run from -0.3 to 0.3 radians per unit of frame
    // time, so the two axes may swing in opposite directions. The numbers are drawn even if the
    // muzzle glow then fails to spawn.
    float phase0 = math_randomUnit() * MATH_TWO_PI;
    float phase1 = math_randomUnit() * MATH_TWO_PI;
    float rate0 = math_randomUnit() * 0.59999996f - 0.29999998f;
    float rate1 = math_randomUnit() * 0.59999996f - 0.29999998f;

    ParticleTemplate mt;
    glowTemplate(&mt, life, timed, red, green, blue);
    mt.renderPreset = 0x3303;
    mt.sprite = MUZZLE_SPRITE;
    mt.behaviourHook = LASER_MUZZLE_HOOK;
    mt.preDrawHook = LASER_MUZZLE_DRAW_HOOK;
    mt.handlerClass = LASER_MUZZLE_CLASS;
    lb->muzzle = particle_spawn(&mt, 1, sizeof(LaserMuzzle), ownerTag, list);
    if (lb->muzzle != nullptr) {
        // Both the size and the visible word start at 0, so the glow is not drawn until an update
        // has placed it at the muzzle.
        LaserMuzzle m = {{0, 0}, {10.25f, 10.25f}, {2.75f, 2.75f}, {phase0, phase1}, {rate0, rate1}, beam, 0};
        memcpy(muzzleOf(lb->muzzle), &m, sizeof m);
    }

    ParticleTemplate gt;
    glowTemplate(&gt, life, timed, red, green, blue);
    gt.renderPreset = 0x3203;
    gt.sprite = TARGET_SPRITE;
    // Only a starting size: each animate step replaces it with a random one from 120 to 130.
    gt.sizeX = gt.sizeY = 125.0f;
    gt.preDrawHook = LASER_TARGET_DRAW_HOOK;
    gt.handlerClass = LASER_TARGET_CLASS;
    lb->targetGlow = particle_spawn(&gt, 1, sizeof(LaserGlow), ownerTag, list);
    if (lb->targetGlow != nullptr) *glowOf(lb->targetGlow) = {beam, 0};
    return beam;
}

// Recomputes both ends of the beam from the owner's current pose and passes them to the attached
// parts. It returns 0 once the owner is gone and 1 otherwise, also while the beam is merely hidden
// for lack of joints or a hit.
s32 laserfx_update(FxSprite* s) {
    LaserBeam* b = laserfx_beamOf(s);
    if (ownerGone(b)) return 0;
    if (b->owner->joints == nullptr) {
        hide(b);
        return 1;
    }
    Vec3f start = throughJoint(b, b->startOffset);
    s->t.position = start;
    Vec3f far;
    // Three corners of three 16-bit coordinates each, filled by the ray cast and later used to lay
    // the spot flat on the surface.
    s16 polygon[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    s32 target;
    if (b->flags & FLAG_AIM_BY_RECORD) {
        // The aim, target point and polygon of the behaviour record are kept
        // in no field the port has: such a beam stays hidden.
        hide(b);
        return 1;
    }
    Vec3f aim = throughJoint(b, b->aimOffset);
    float hx, hy, hz;
    if (!port_traced_cast_ray(start.x, start.y, start.z, aim.x - start.x, aim.y - start.y, aim.z - start.z, nullptr,
                                polygon, &hx, &hy, &hz, nullptr, nullptr, nullptr, 0.0f)) {
        hide(b);
        return 1;
    }
    far = {hx, hy, hz};
    Vec3f d = {far.x - start.x, far.y - start.y, far.z - start.z};
    b->length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    target = TARGET_SURFACE;
    // The sprite's rotation field holds the beam's far end, not an angle; the beam builder reads
    // it back as a point.
    s->t.rotation = far;
    b->flags |= FLAG_VISIBLE;
    if (b->spot != nullptr) {
        LaserSpot* sp = spotOf(b->spot);
        if (target == TARGET_SURFACE) {
            // The spot is pulled 20 units back along the beam so that it does not lie exactly in
            // the polygon. With a length of 100, k is 0.2 and the spot sits 80 units from the
            // start. Up to 40 units it stays on the hit point, since at a length of 10 the same
            // step would put it behind the muzzle.
            if (b->length <= SPOT_NEAR || b->length == 0.0f) {
                b->spot->t.position = far;
            } else {
                float k = SPOT_BACK / b->length;
                b->spot->t.position = {far.x - d.x * k, far.y - d.y * k, far.z - d.z * k};
            }
            // The polygon is copied because the spot's vertices are built later, when this local
            // array no longer exists.
            memcpy(sp->polygon, polygon, sizeof polygon);
            sp->flags |= SPOT_HAS_POLYGON;
        } else {
            sp->flags &= (u8)~SPOT_HAS_POLYGON;
        }
    }
    if (b->targetGlow != nullptr) {
        if (target == 2 || target == 3) {
            b->targetGlow->t.position = far;
            glowOf(b->targetGlow)->visible = 1;
        } else {
            glowOf(b->targetGlow)->visible = 0;
        }
    }
    if (b->light != nullptr && b->light->light != nullptr) {
        Light* l = b->light->light;
        l->x = (s16)(s32)far.x, l->y = (s16)(s32)far.y, l->z = (s16)(s32)far.z;
        setLight(b, target != TARGET_NONE);
    }
    if (b->muzzle != nullptr) {
        LaserMuzzle* m = muzzleOf(b->muzzle);
        b->muzzle->t.position = start;
        // Scaling by flicker makes the glow grow together with the beam: at the usual 20 a pulse
        // size of 7.5 to 13 gives 150 to 260.
        b->muzzle->t.sizeX = m->size[0] * b->flicker;
        b->muzzle->t.sizeY = m->size[1] * b->flicker;
        m->visible = 1;
    }
    return 1;
}

// Advances the random motion: texture stretch, scroll speed, width and alpha. Timers, scroll and
// phase follow the frame time, but the easing steps move a fixed share per call, so their pace
// depends on how often this runs.
s32 laserfx_animate(FxSprite* s) {
    LaserBeam* b = laserfx_beamOf(s);
    float ft = game_frameTime;
    b->texPhase = math_wrapRadians(b->texPhase + b->texPhaseRate * ft);
    // The scroll is kept within 16-bit range by whole steps of 65536, so 33000 becomes -32536,
    // which is the same value once cut to 16 bits.
    b->scroll += b->scrollSpeed * ft;
    while (b->scroll > 32767.0f) b->scroll -= 65536.0f;
    while (b->scroll < -32768.0f) b->scroll += 65536.0f;
    b->speedTimer -= ft;
    if (b->speedTimer < 0.0f) {
        // Picks a new target speed from -250 to 250 and holds it for up to 25 units of frame time.
        // A draw of 0.75 gives 500 * 0.75 - 250 = 125; a negative target makes the texture run
        // backwards.
        b->speedTimer = b->speedPeriod * math_randomUnit();
        b->speedTarget = b->speedRange * 2.0f * math_randomUnit() - b->speedRange;
    }
    b->scrollSpeed += (b->speedTarget - b->scrollSpeed) * b->speedEase;
    b->flicker += (b->flickerTarget - b->flicker) * b->flickerEase;
    if (b->spot != nullptr) {
        // The half size is 0.4 to 0.6 of the flicker, so 8 to 12 at the full value of 20, drawn
        // anew on each call.
        float k = (0.4f + 0.2f * math_randomUnit()) * b->flicker;
        b->spot->t.halfWidth = b->spot->t.halfHeight = k;
    }
    b->alphaTimer -= ft;
    if (b->alphaTimer < 0.0f) {
        b->alphaTimer = b->alphaPeriod * math_randomUnit();
        // Targets lie between 128 and 255 and the level starts at 255. Easing never passes its
        // target, so the level stays within that range and fits the u8 below.
        b->alphaTarget = b->alphaBase + math_randomUnit() * b->alphaRange;
    }
    b->alphaLevel += (b->alphaTarget - b->alphaLevel) * b->alphaEase;
    u8 alpha = (u8)(s32)b->alphaLevel;
    s->t.alpha = alpha;
    if (b->spot != nullptr) b->spot->t.alpha = alpha;
    // The muzzle glow takes the beam's alpha through its first colour; the target glow's alpha is
    // not changed here.
    if (b->muzzle != nullptr) b->muzzle->t.colour1[3] = alpha;
    if (b->light != nullptr && b->light->light != nullptr)
        b->light->light->intensity = (u8)(2 + (s32)math_randomBelow(4));
    if (b->targetGlow != nullptr) {
        float size = 120.0f + 10.0f * math_randomUnit();
        b->targetGlow->t.sizeX = b->targetGlow->t.sizeY = size;
    }
    return 1;
}

// Builds a flat strip from muzzle to far end, turned about its own axis to face this view's eye.
// The corners therefore differ from view to view, and each view needs its own block.
void* laserfx_buildBeam(FxSprite* s, s32 view) {
    LaserBeam* b = laserfx_beamOf(s);
    if (view == b->ownerView && ownerGone(b)) return nullptr;
    if (!(b->flags & FLAG_VISIBLE)) return nullptr;
    const float* eyeP = player_getPosition(view);
    if (eyeP == nullptr) return nullptr;
    EffectVertex* out = viewBlock(s, view);
    if (out == nullptr) return nullptr;
    Vec3f p = s->t.position, e = s->t.rotation;
    float len = b->length;
    // Shortens only the drawn strip, by moving the local far end along the same line. The sprite's
    // stored end, the spot and the light stay at the real hit point. The length is cut too, so the
    // texture keeps its density.
    if (len > (float)LASER_MAX_LENGTH) {
        float k = (float)LASER_MAX_LENGTH / len;
        e = {p.x + (e.x - p.x) * k, p.y + (e.y - p.y) * k, p.z + (e.z - p.z) * k};
        len = (float)LASER_MAX_LENGTH;
    }
    Vec3f eye = {eyeP[0], eyeP[1], eyeP[2]};
    Vec3f delta = {e.x - p.x, e.y - p.y, e.z - p.z};
    Vec3f q;
    float t;
    math_closestPointOnSegment(&p, &delta, &eye, &q, &t);
    Vec3f toEye = {q.x - eye.x, q.y - eye.y, q.z - eye.z};
    Vec3f w;
    // The cross product is at right angles to both the beam and the line of sight, which is what
    // turns the strip's broad side to the viewer.
    vec_cross(&toEye, &delta, &w);
    float wl = sqrtf(w.x * w.x + w.y * w.y + w.z * w.z);
    // The length is zero when the eye lies on the beam's line. The side vector then stays zero and
    // the strip has no width, with no division by zero. Otherwise flicker is half the width, so 20
    // gives a strip 40 wide.
    if (wl != 0.0f) {
        float k = b->flicker / wl;
        w = {w.x * k, w.y * k, w.z * k};
    }
    s32 s0 = math_truncToInt(b->scroll);
    // Texture units per unit of length swing between 16 and 24 with the default base and
    // amplitude, so a beam of length 100 spans 1600 to 2400 units.
    s32 s1 = math_truncToInt(b->scroll + (b->texBase + b->texAmp * math_sinf(b->texPhase)) * len);
    if (s0 < -32768 || s1 >= 32768) {
        // Both move by the multiple of 8192 that brings s0 into -32768 .. -24576.
        s32 off = s0 + 32768;
        // For s0 = 10000, off is 42768, m is 5 and the shift is 40960, giving -30960. Taking the
        // same amount from s1 keeps the span, and so the stretch of the texture, unchanged.
        s32 m = off > 0 ? (off - 1) / 8192 : -((-off + 8191) / 8192);
        s32 shift = m * 8192;
        s0 -= shift, s1 -= shift;
    }
    // The corners go round the quad: two at the far end, then two at the muzzle. The texture
    // coordinates below rely on this order, with s running along the beam and t across it.
    corner(&out[0], e.x + w.x, e.y + w.y, e.z + w.z);
    corner(&out[1], e.x - w.x, e.y - w.y, e.z - w.z);
    corner(&out[2], p.x - w.x, p.y - w.y, p.z - w.z);
    corner(&out[3], p.x + w.x, p.y + w.y, p.z + w.z);
    const EffectVertex* tmpl = (const EffectVertex*)s->vertices;
    out[0].s = (s16)s1, out[0].t = tmpl[0].t;
    out[1].s = (s16)s1, out[1].t = TEX_T_FAR;
    out[2].s = (s16)s0, out[2].t = TEX_T_FAR;
    out[3].s = (s16)s0, out[3].t = tmpl[3].t;
    return out;
}

// Lays a quad along the axes of the polygon that was hit, so the spot lies flat on walls and
// slopes. It draws nothing without a polygon or when the triangle yields no usable axes.
void* laserfx_buildSpot(FxSprite* s, s32 view) {
    LaserSpot* sp = spotOf(s);
    if (!(sp->flags & SPOT_HAS_POLYGON)) return nullptr;
    Vec3f u, v, n;
    if (!math_triangleAxes(sp->polygon, &u, &v, &n)) return nullptr;
    // The axes are brought to unit length so that the half sizes are world units whatever the size
    // of the triangle; a zero length is refused before the division.
    float ul = sqrtf(u.x * u.x + u.y * u.y + u.z * u.z), vl = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    if (ul == 0.0f || vl == 0.0f) return nullptr;
    u = {u.x / ul, u.y / ul, u.z / ul};
    v = {v.x / vl, v.y / vl, v.z / vl};
    EffectVertex* out = viewBlock(s, view);
    if (out == nullptr) return nullptr;
    const Vec3f& p = s->t.position;
    float hw = s->t.halfWidth, hh = s->t.halfHeight;
    // Signs for the u and v axes, going round the quad: corner 0 is at -hw along u and +hh along
    // v. Only positions are written here; the texture coordinates stay as copied from the
    // template.
    const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (s32 i = 0; i < 4; i++) {
        float a = signs[i][0] * hw, c = signs[i][1] * hh;
        corner(&out[i], p.x + a * u.x + c * v.x, p.y + a * u.y + c * v.y, p.z + a * u.z + c * v.z);
    }
    return out;
}

void laserfx_killBeam(ObjectHeader* inst) {
    LaserBeam* b = laserfx_beamOf((FxSprite*)inst);
    if (b->sound != 0) sound_stop(b->sound);
    // A cleared handle keeps a later delete from stopping the sound a second time.
    b->sound = 0;
    // The attached parts go before the beam, because their own handlers reach into the beam's
    // extra bytes to clear their links. Killing the beam's sprite first would pull that memory
    // from under them.
    if (b->spot != nullptr) object_kill(&b->spot->head);
    if (b->light != nullptr) object_kill(&b->light->head);
    if (b->muzzle != nullptr) object_kill(&b->muzzle->head);
    if (b->worldObject != nullptr) object_kill(&b->worldObject->head);
    if (b->targetGlow != nullptr) object_kill(&b->targetGlow->head);
    fxsprite_kill(inst);
}

// The delete stops the sound as the kill does: a deleted beam would leave
// it playing with no handle kept anywhere.
void laserfx_deleteBeam(ObjectHeader* inst) {
    LaserBeam* b = laserfx_beamOf((FxSprite*)inst);
    if (b->sound != 0) sound_stop(b->sound);
    b->sound = 0;
    // Same order as in the kill, for the same reason: the beam's sprite must be deleted last.
    if (b->spot != nullptr) object_delete(&b->spot->head);
    if (b->light != nullptr) object_delete(&b->light->head);
    if (b->muzzle != nullptr) object_delete(&b->muzzle->head);
    if (b->worldObject != nullptr) object_delete(&b->worldObject->head);
    if (b->targetGlow != nullptr) object_delete(&b->targetGlow->head);
    fxsprite_delete(inst);
}

// Lets a spot that goes before its beam leave a null link, which the beam's update and animate
// steps test for. It reads the spot's extra bytes, so it has to run before the sprite itself is
// killed or deleted.
static void laserfx_clearSpotLink(ObjectHeader* inst) {
    FxSprite* beam = spotOf((FxSprite*)inst)->beam;
    if (beam != nullptr && laserfx_beamOf(beam)->spot == (FxSprite*)inst) laserfx_beamOf(beam)->spot = nullptr;
}

void laserfx_killSpot(ObjectHeader* inst) {
    laserfx_clearSpotLink(inst);
    fxsprite_kill(inst);
}

void laserfx_deleteSpot(ObjectHeader* inst) {
    laserfx_clearSpotLink(inst);
    fxsprite_delete(inst);
}
