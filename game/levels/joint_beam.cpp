// The joint beam: an effect sprite (class 7) that runs from one of a character's two eye joints to the character
// with id 18 and hurts what it crosses; two bolts ride along it while it is aimed.

#include "game/core/math_random.h"
#include "game/levels/joint_beam.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/timed_task.h"
#include "game/Effects/DropletStream/dropletstream.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/levels/glare.h"
#include "game/objects/burst_family.h"
#include "port_calltrace.h"
#include "game/characters/character_raycast.h"
#include "game/characters/character_tint.h"
#include "game/characters/hit.h"
#include "game/core/math_trig.h"
#include "game/Effects/light_effect.h"
#include "game/flow/lifecycle.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/impact_character.h"
#include "game/objects/tremor.h"
#include "game/objects/viewfx.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/objects/fxpresets.h"
#include "game/particles/light_record.h"
#include "port_fpu.h"

// Runs a beam from a character's eye to a target character and hits whoever it meets.
// dbobj_startJointBeam makes the beam sprite, then two bolts, a spark task, a glow and a light,
// each pointing back at it. dbobj_updateJointBeam aims the beam, moves the light and stores ends,
// direction, length and an aimed flag; the other parts read these in their own updates and show
// nothing new while the flag is clear. The beam keeps a slot for each part: a part that ends
// clears its slot, and a beam that ends takes its remaining parts along.
const u8 jointBeam_eyeJoint[JOINT_BEAM_SIDES] = {22, 26};
// While this bit is set in the owner's hiddenParts, the eye starts no zap and a running beam's
// update returns 0.
const u32 jointBeam_hiddenBit[JOINT_BEAM_SIDES] = {0x40, 0x20};
const Vec3f jointBeam_eyeOffset[JOINT_BEAM_SIDES] = {{-78.0f, 0.0f, 0.0f}, {78.0f, 0.0f, 0.0f}};
// Differs from the eye offset by 20 in y alone, which gives the bolts their second axis.
const Vec3f jointBeam_glowOffset[JOINT_BEAM_SIDES] = {{-78.0f, 20.0f, 0.0f}, {78.0f, 20.0f, 0.0f}};

namespace {

constexpr float PHASE_RATE = 0.16f;
enum : s32 {
    KIND_NONE = 255,
    TINT_ALPHA = 0x90,
};

// Keeps the phase from 0 up to, but not including, two pi. A full cycle takes about 39 units of
// frame time, 6.283 / 0.16.
float advance(float phase) {
    phase += game_frameTime * PHASE_RATE;
    while (phase >= MATH_TWO_PI) phase -= MATH_TWO_PI;
    return phase;
}

bool live(const CharacterRef* r) { return dbobj_refValid(r) && r->ch->kind != KIND_NONE; }

Light* lightOf(JointBeamData* b) { return b->light != nullptr ? ((LightEffect*)b->light)->light : nullptr; }

}  // namespace

// The caller has to make sure that the joints exist and that side is 0 or 1, as nothing is checked
// here.
void dbobj_eyePoint(const Character* ch, s32 side, const Vec3f* offset, Vec3f* out) {
    mtx_localToWorld(offset, out, (const FloatMatrix*)ch->joints + jointBeam_eyeJoint[side]);
}

s32 dbobj_updateJointBeam(FxSprite* s) {
    JointBeamData* b = jointBeam_of(s);
    s32 side = jointBeam_side(b);
    if (side >= JOINT_BEAM_SIDES || !live(&b->owner) || !live(&b->target)) return 0;
    Character* owner = b->owner.ch;
    if (owner->hiddenParts & jointBeam_hiddenBit[side]) return 0;
    // Cleared first and set again after a good aim, so missing joints or a zero length leave the
    // flag off for the parts that read it.
    b->flags &= (u8)~JOINT_BEAM_AIMED;
    Vec3f& start = s->t.position;
    Vec3f& end = s->t.rotation;
    if (owner->joints != nullptr) {
        dbobj_eyePoint(owner, side, &jointBeam_eyeOffset[side], &start);
        Character* target = b->target.ch;
        end = {target->posX, target->posY, target->posZ};
        Vec3f d = {end.x - start.x, end.y - start.y, end.z - start.z};
        float length = port_sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        b->length = length;
        if (length != 0.0f) {
            // A difference of (300, 0, 400) has length 500, inverse 0.002 and direction (0.6, 0,
            // 0.8).
            b->inverseLength = 1.0f / length;
            b->direction = {d.x * b->inverseLength, d.y * b->inverseLength, d.z * b->inverseLength};
            b->flags |= JOINT_BEAM_AIMED;
        }
    }
    b->phase[0] = advance(b->phase[0]);
    // The half width swings between 11 and 21, and the alpha below between 205 and 255, which just
    // fits in a byte.
    s->t.halfWidth = 5.0f * math_sinf(b->phase[0]) + 16.0f;
    b->phase[1] = advance(b->phase[1]);
    s->t.alpha = (u8)(s32)(25.0f * math_sinf(b->phase[1]) + 230.0f);
    Light* light = lightOf(b);
    // The light is switched off rather than ended, so it can come back when the beam is aimed
    // again.
    if (!(b->flags & JOINT_BEAM_AIMED)) {
        if (light != nullptr) light->off = 1;
        return 1;
    }
    if (light != nullptr) {
        light->off = 0;
        light->x = (s16)(s32)start.x;
        light->y = (s16)(s32)start.y;
        light->z = (s16)(s32)start.z;
    }
    RayHit hit;
    // The ray reaches no further than the target's position, and a character standing between can
    // be struck instead. There is no delay between hits: each update that finds a character tints
    // it red and hits it again, with the owner's slot passed along.
    s32 kind = character_raycast(owner, &hit, 0, 0, start.x, start.y, start.z, b->direction.x, b->direction.y,
                                 b->direction.z, b->length, 0, RAY_NO_FILTER, 0, 0);
    if (kind != RAYHIT_NONE && kind != RAYHIT_WORLD && hit.character != nullptr) {
        character_setTint(hit.character, 255, 0, 0, TINT_ALPHA, 0, 0);
        character_hit(hit.character, JOINT_BEAM_HIT_KIND, 0, character_slotOf(owner));
    }
    return 1;
}

// The bolts ride the beam while it is aimed; their second axis runs toward
// the side's glow point.
s32 dbobj_updateBeamBolt(Bolt* bolt) {
    JointBeamBoltData* d = (JointBeamBoltData*)bolt->data;
    FxSprite* s = d->beam;
    JointBeamData* b = s != nullptr ? jointBeam_of(s) : nullptr;
    Character* owner = d->owner.ch;
    // A bolt that has lost its beam or its owner's joints, or whose beam is not aimed, is hidden
    // but not ended here.
    if (b == nullptr || owner == nullptr || owner->joints == nullptr || !(b->flags & JOINT_BEAM_AIMED)) {
        bolt->p.flags &= (u8)~BOLT_VISIBLE;
        return 1;
    }
    s32 side = jointBeam_side(b) < JOINT_BEAM_SIDES ? jointBeam_side(b) : 0;
    bolt->p.start = s->t.position;
    bolt->p.end = s->t.rotation;
    Vec3f glow;
    dbobj_eyePoint(owner, side, &jointBeam_glowOffset[side], &glow);
    // If the joint has not moved since the beam's update, this is the joint's own y axis, 20 units
    // long before any joint scale.
    bolt->p.reference = {glow.x - bolt->p.start.x, glow.y - bolt->p.start.y, glow.z - bolt->p.start.z};
    bolt->p.length = b->length;
    bolt->p.inverseLength = b->inverseLength;
    bolt->p.flags |= BOLT_VISIBLE;
    return 1;
}

void dbobj_stopJointBeams(Character* ch, s32 side) {
    DbobjStopData data = {ch, ch != nullptr ? ch->id : (u8)0, (u8)side};
    fxsprite_broadcast(&data, DBOBJ_MSG_STOP);
}

void dbobj_onJointBeamMessage(FxSprite* s, void* data, s32 message) {
    JointBeamData* b = jointBeam_of(s);
    switch (message) {
    // This case looks at the owner alone; a lost target is noticed by the live test in
    // dbobj_updateJointBeam.
    case DBOBJ_MSG_GONE:
        if (dbobj_refMessage(&b->owner, data, message, DBOBJ_NO_SIDE)) object_kill(&s->head);
        break;
    case DBOBJ_MSG_SWAPPED: {
        // Put back after both references are updated, so a swap of characters cannot change which
        // eye the beam uses.
        u8 side = jointBeam_side(b);
        dbobj_refMessage(&b->owner, data, message, DBOBJ_NO_SIDE);
        dbobj_refMessage(&b->target, data, message, DBOBJ_NO_SIDE);
        jointBeam_side(b) = side;
        break;
    }
    case DBOBJ_MSG_STOP: {
        const DbobjStopData* d = (const DbobjStopData*)data;
        // Pointer or id is enough to match the owner, but the side has to agree too, so stopping
        // one eye leaves the other's beam running.
        bool owner = (void*)b->owner.ch == d->record || b->owner.id == d->id;
        if (owner && d->side == jointBeam_side(b)) object_kill(&s->head);
        break;
    }
    default: break;
    }
}

void dbobj_onJointBeamMessageSlot(ObjectHeader* beam, void* data, s32 message) {
    dbobj_onJointBeamMessage((FxSprite*)beam, data, message);
}

// ---- Start ----

namespace {

// The beam's look (the choices of this port): the laser beam's image and
// presets in the beam light's green, as a streak from the eye to the target.
enum : s32 {
    BEAM_SPRITE = 89,
    BEAM_RENDER_PRESET = 3,
    BEAM_COMBINE_PRESET = 49,
    BEAM_BUILDER = 6,           // the streak quad from the head toward the tail
    BEAM_COLOUR_MODE = 6,
    BEAM_RED = 0x46,
    BEAM_GREEN = 0xFF,
    BEAM_BLUE = 0x82,
    BEAM_OWNER_TAG = 255,
    BEAM_LIST = 0,
    // The glow: the swinging lamp's beam glare (image and presets), seen
    // along the beam, drawn only while the beam is aimed.
    GLOW_SPRITE = 0x34,
    GLOW_RENDER_PRESET = 3,
    GLOW_COMBINE_PRESET = 0x69,
    GLOW_ALWAYS_SHOWN = -1,
    // The light that rides on the eye, and the zap's short flash.
    LIGHT_INTENSITY = 120,
    LIGHT_RADIUS = 255,
    ZAP_LIGHT_CLASS = 0,
    ZAP_LIGHT_TICKS = 4,
    ZAP_LIGHT_SPREAD = 3,
    // The spark systems at the beam's end.
    SPARK_COUNT = 3,
    SPARK_COUNT_SPREAD = 3,
    SPARK_LIFE = 40,
    SPARK_LIFE_SPREAD = 16,
    SPARK_PITCH_SPREAD = 31,
    SPARK_PITCH_LOW = -55,
    SPARK_COLOUR_SPREAD = 101,
    SPARK_SYSTEM_FLAGS = 21,
    SPARK_SYSTEM_CLASS = 10,
};
constexpr u32 BEAM_FLAGS = FXSPRITE_FLAG_VARIANT | FXSPRITE_TEXTURE_WRAP | FXSPRITE_USE_PRIM_MODE |
                           FXSPRITE_USE_ENV_MODE;
constexpr u32 GLOW_FLAGS = 0x00CD2000u;  // sorted, prim and env colours, seen from behind, depth-sampled
// The two go on and off together: the first lets objClass3_buildGlare draw, the second tells it
// that the axis point is already at full length.
constexpr u32 GLOW_SHOWN = GLARE_FLAG_DRAWABLE | GLARE_FLAG_AXIS_NORMAL;
// Has to equal GLARE_AXIS_LENGTH, because the axis-normal flag makes the builder skip its own
// scaling while its facing formula still assumes 500.
constexpr float GLOW_REACH = 500.0f;
constexpr float BEAM_START_WIDTH = 16.0f;
constexpr float BEAM_START_ALPHA = 230.0f;


FxSprite* createBeamSprite(Character* ch, s32 side) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = BEAM_SPRITE;
    t.variant = JOINT_BEAM_CLASS;
    t.renderPreset = BEAM_RENDER_PRESET;
    t.combinePreset = BEAM_COMBINE_PRESET;
    t.life = JOINT_BEAM_LIFE;
    t.colour[0] = BEAM_RED, t.colour[1] = BEAM_GREEN, t.colour[2] = BEAM_BLUE, t.colour[3] = 255;
    t.halfWidth = BEAM_START_WIDTH;
    t.halfHeight = 1.0f;  // the streak quad's length factor: the whole way to the target
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = BEAM_FLAGS;
    t.alpha = (u8)BEAM_START_ALPHA;
    t.brightness = 255;
    t.envMode = BEAM_COLOUR_MODE;
    FxSprite* s = fxsprite_create(&t, nullptr, JOINT_BEAM_UPDATE, 0, 0, BEAM_BUILDER, 0, 0, 0, sizeof(JointBeamData),
                                  BEAM_OWNER_TAG, BEAM_LIST);
    if (s == nullptr) return nullptr;
    JointBeamData* b = jointBeam_of(s);
    // Empties the part slots and the aimed flag, so a part not yet made reads as null and the
    // bolts and glow stay hidden before the first aim.
    memset(b, 0, sizeof *b);
    dbobj_bind(&b->owner, ch);
    dbobj_bind(&b->target, character_findById(JOINT_BEAM_TARGET_ID));
    // Written even when the search finds nobody, so the reference names the wanted id either way.
    b->target.id = JOINT_BEAM_TARGET_ID;
    jointBeam_side(b) = (u8)side;
    b->phase[0] = math_randomUnit() * MATH_TWO_PI;
    b->phase[1] = math_randomUnit() * MATH_TWO_PI;
    return s;
}

Bolt* createBeamBolt(FxSprite* beam, Character* owner) {
    BoltParams p;
    memset(&p, 0, sizeof p);
    p.life = JOINT_BEAM_LIFE;
    p.count = JOINT_BEAM_BOLT_POINTS;
    p.regenBase = 2.0f;
    p.regenRandom = 3.0f;
    p.amplitude = 10.0f;
    p.colour[0] = BEAM_RED, p.colour[1] = BEAM_GREEN, p.colour[2] = BEAM_BLUE, p.colour[3] = 200;
    p.halfWidth = 3.0f;
    p.hookA = BOLT_HOOK_BEAM;
    p.hookB = -1;
    p.type = JOINT_BEAM_BOLT_TYPE;
    Bolt* bolt = dbobj_createBolt(&p, sizeof(JointBeamBoltData), beam->head.ownerTag, beam->head.list);
    if (bolt == nullptr) return nullptr;
    JointBeamBoltData* d = (JointBeamBoltData*)bolt->data;
    memset(d, 0, sizeof *d);
    dbobj_bind(&d->owner, owner);
    d->beam = beam;
    return bolt;
}

TimedTask* createSparkTask(FxSprite* beam) {
    TimedTask* t = task_create(JOINT_BEAM_LIFE, -1, JOINT_BEAM_SPARK_UPDATE, -1, 0, JOINT_BEAM_SPARK_TASK_KIND,
                               sizeof(BeamSparkTask), beam->head.ownerTag, beam->head.list);
    if (t == nullptr) return nullptr;
    BeamSparkTask* d = (BeamSparkTask*)t->data;
    d->beam = beam;
    d->accumulator = 0.0f;
    return t;
}

}  // namespace

// Has to run before a spark task exists, since the task is updated and ended through these
// entries. Each start writes the same pointers again, which changes nothing.
void dbobj_registerJointBeam() {
    task_updateHandlers[JOINT_BEAM_SPARK_UPDATE] = dbobj_updateBeamSparks;
    task_killHandlers[JOINT_BEAM_SPARK_TASK_KIND] = dbobj_killBeamSparks;
    task_deleteHandlers[JOINT_BEAM_SPARK_TASK_KIND] = dbobj_deleteBeamSparks;
}

FxSprite* dbobj_createBeamGlow(FxSprite* beam, Character* owner, s32 side) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = GLOW_SPRITE;
    t.renderPreset = GLOW_RENDER_PRESET;
    t.combinePreset = GLOW_COMBINE_PRESET;
    t.life = JOINT_BEAM_LIFE;
    t.colour[0] = BEAM_RED, t.colour[1] = BEAM_GREEN, t.colour[2] = BEAM_BLUE, t.colour[3] = 255;
    t.halfWidth = t.halfHeight = 100.0f;
    t.scale = {1.0f, 1.0f, 1.0f};
    // The drawable flag is left out, so the glow stays hidden until dbobj_updateBeamGlow finds an
    // aimed beam.
    t.flags = GLOW_FLAGS;
    t.alpha = 255;
    t.brightness = 255;
    t.primMode = t.envMode = 255;
    t.viewMask[0] = 255;
    GlareData g;
    memset(&g, 0, sizeof g);
    // Seen along the beam the glow is three times as large as from the side, 120 against 40, and
    // also more opaque, 0.8 against 0.3.
    g.heightFacing = g.widthFacing = 120.0f;
    g.heightEdge = g.widthEdge = 40.0f;
    g.offsetFacing = 0.2f, g.offsetEdge = 0.25f;
    g.alphaFacing = 0.8f, g.alphaEdge = 0.3f;
    // A rate this small hardly dims the glow: at 5000 units the fade is still 0.995.
    g.fadeRate = 0.000001f;
    // -1 counts as off screen in objClass3_sampleDepth, should that run before the first build.
    for (s32 v = 0; v < GLARE_VIEWS; v++) g.projX[v] = g.projY[v] = -1;
    g.scale = 1.0f;
    g.row = JOINT_BEAM_GLOW_ROW;
    BeamGlowData d = {owner, owner->id, (u8)side, {0, 0}, beam};
    // The link to owner and beam lies as raw bytes in the ten parameter floats, and its users cast
    // params back to BeamGlowData.
    memcpy(g.params, &d, sizeof d);
    return objClass3_create(&g, sizeof g, &t, JOINT_BEAM_GLOW_UPDATE, 0, 0, 0, beam->head.ownerTag, beam->head.list,
                            GLOW_ALWAYS_SHOWN);
}

LightEffect* dbobj_createBeamLight(FxSprite* beam) {
    const LightEffectParams lp = {LIGHT_FX_OWNS_LIGHT, -1, JOINT_BEAM_LIFE, JOINT_BEAM_LIGHT_CLASS, 0};
    // The place does not matter yet, since dbobj_updateJointBeam moves the light to the eye on
    // each aimed update.
    static const s32 origin[3] = {0, 0, 0};
    LightEffect* e = light_create((const u8*)&lp, origin, LIGHT_INTENSITY, BEAM_RED, BEAM_GREEN, BEAM_BLUE,
                                  LIGHT_RADIUS, 1, sizeof(FxSprite*), beam->head.ownerTag, beam->head.list);
    // The light's extra bytes hold this one pointer, which its message, kill and delete handlers
    // read back.
    if (e != nullptr) *(FxSprite**)lightEffect_data(e) = beam;
    return e;
}

FxSprite* dbobj_startJointBeam(Character* ch, s32 side) {
    if (ch == nullptr || side < 0 || side >= JOINT_BEAM_SIDES) return nullptr;
    dbobj_registerJointBeam();
    FxSprite* s = createBeamSprite(ch, side);
    if (s == nullptr) return nullptr;
    // The sprite has to exist before its parts because each keeps a pointer to it. A part that
    // cannot be made leaves null in its slot, and the beam runs without it.
    JointBeamData* b = jointBeam_of(s);
    b->bolts[0] = createBeamBolt(s, ch);
    b->bolts[1] = createBeamBolt(s, ch);
    b->sparkTask = createSparkTask(s);
    b->glow = dbobj_createBeamGlow(s, ch, side);
    b->light = dbobj_createBeamLight(s);
    return s;
}

// No beam slot holds this burst, so endParts does not end it with the beam.
void dbobj_eyeSparkBurst(const Vec3f* point) {
    // The white spark flash of the explosions, with the eye's larger count.
    BurstSet8Params c;
    memset(&c, 0, sizeof c);
    c.countMin = 9, c.countRange = 6;
    c.position = *point;
    c.floatAMin = 3.07f, c.floatARange = 6.2f;
    c.floatBMin = -0.969f, c.floatBRange = 0.718f;
    c.speedMin = 15.0f, c.speedRange = 30.0f;
    c.yawMin = 0, c.yawRange = 255, c.pitchMin = -64, c.pitchRange = 80;
    c.elementMin = 3, c.elementRange = 1;
    c.timerMin = 20, c.timerRange = 15;
    c.systemFlags = 1;
    c.blockHalf = 0x204;
    c.blockByte = 3;
    memset(c.colourAMin, 255, 4);
    memset(c.colourBMin, 255, 4);
    c.extraMin = 255, c.extraRange = 0;
    c.blockBytes[0] = 3, c.blockBytes[1] = 36;
    c.blockWords[0] = 0x200005, c.blockWords[1] = 0x60600, c.blockWords[2] = 0x1F0008;
    c.blockHalf2 = 1;
    const float one = 1.0f;
    memcpy(&c.blockWord4, &one, 4);
    c.blockHalf3 = 0xFF;
    burst_particleSystemsInCone(&c, BEAM_OWNER_TAG, BEAM_LIST);
}

void dbobj_zapFromEye(Character* ch, s32 side) {
    if (ch == nullptr || side < 0 || side >= JOINT_BEAM_SIDES) return;
    if (ch->hiddenParts & jointBeam_hiddenBit[side]) return;
    // The beam is started before the joint test because it can wait unaimed, while the flash and
    // sparks need the eye's position now.
    dbobj_startJointBeam(ch, side);
    if (ch->joints == nullptr) return;
    Vec3f eye;
    dbobj_eyePoint(ch, side, &jointBeam_eyeOffset[side], &eye);
    // The flash lasts 4 to 6 ticks: 4 plus a random 0, 1 or 2.
    const LightEffectParams lp = {LIGHT_FX_TIMED | LIGHT_FX_OWNS_LIGHT, -1,
                                  (s16)(ZAP_LIGHT_TICKS + (s32)math_randomBelow(ZAP_LIGHT_SPREAD)), ZAP_LIGHT_CLASS, 0};
    const s32 at[3] = {(s32)eye.x, (s32)eye.y, (s32)eye.z};
    light_create((const u8*)&lp, at, LIGHT_INTENSITY, BEAM_RED, BEAM_GREEN, BEAM_BLUE, LIGHT_RADIUS, 0, 0,
                 BEAM_OWNER_TAG, BEAM_LIST);
    dbobj_eyeSparkBurst(&eye);
}

// ---- The parts ----

namespace {

JointBeamData* beamOfGlow(FxSprite* glow) {
    BeamGlowData* d = (BeamGlowData*)glare_data(glow)->params;
    return d->beam != nullptr ? jointBeam_of(d->beam) : nullptr;
}

// Each part clears the beam's slot that still points at it.
void clearSlot(void** slot, const void* part) {
    // Compares before clearing, so a part that ends late cannot wipe a slot that another part has
    // taken.
    if (*slot == part) *slot = nullptr;
}

}  // namespace

s32 dbobj_updateBeamGlow(FxSprite* glow) {
    JointBeamData* b = beamOfGlow(glow);
    if (b == nullptr) return 0;
    if (!(b->flags & JOINT_BEAM_AIMED)) {
        glow->t.flags &= ~GLOW_SHOWN;
        return 1;
    }
    FxSprite* beam = ((BeamGlowData*)glare_data(glow)->params)->beam;
    const Vec3f& start = beam->t.position;
    glow->t.position = start;
    // Puts the axis point 500 units down the beam from the eye, so the glow is strongest for a
    // camera looking back along the beam.
    glow->t.rotation = {start.x + GLOW_REACH * b->direction.x, start.y + GLOW_REACH * b->direction.y,
                        start.z + GLOW_REACH * b->direction.z};
    glow->t.flags |= GLOW_SHOWN;
    return 1;
}

void dbobj_killBeamGlow(ObjectHeader* glow) {
    JointBeamData* b = beamOfGlow((FxSprite*)glow);
    // The slot is cleared before the sprite is ended, because afterwards the glow's data, with the
    // beam pointer in it, may be gone.
    if (b != nullptr) clearSlot(&b->glow, glow);
    fxsprite_kill(glow);
}

void dbobj_deleteBeamGlow(ObjectHeader* glow) {
    JointBeamData* b = beamOfGlow((FxSprite*)glow);
    if (b != nullptr) clearSlot(&b->glow, glow);
    fxsprite_delete(glow);
}

// The glow goes with its owner (0, and 67 of either side) and follows a swap.
void dbobj_onBeamGlowMessage(ObjectHeader* glow, void* data, s32 message) {
    BeamGlowData* d = (BeamGlowData*)glare_data((FxSprite*)glow)->params;
    // dbobj_refMessage works on a CharacterRef, which BeamGlowData does not contain, so a copy
    // goes in and the result is written back. That comes before object_kill, after which d may no
    // longer be valid.
    CharacterRef ref = {d->owner, d->ownerId, {0, 0, 0}};
    s32 gone = dbobj_refMessage(&ref, data, message, DBOBJ_NO_SIDE);
    d->owner = ref.ch;
    d->ownerId = ref.id;
    if (gone) object_kill(glow);
}

void dbobj_updateBeamSparks(TimedTask* task) {
    BeamSparkTask* d = (BeamSparkTask*)task->data;
    if (d->beam == nullptr) {
        task->timer = -1;
        return;
    }
    JointBeamData* b = jointBeam_of(d->beam);
    // Adds between 0.364 and 0.664 per update, whatever the frame time, which makes about one
    // spark system every two updates.
    d->accumulator += (300.0f * math_randomUnit() + 364.0f) / 1000.0f;
    // While the beam is unaimed, whole systems owed are dropped and the fraction kept, so aiming
    // again does not release a backlog at once.
    if (d->accumulator > 1.0f && !(b->flags & JOINT_BEAM_AIMED)) {
        while (d->accumulator > 1.0f) d->accumulator -= 1.0f;
        return;
    }
    const Vec3f& end = d->beam->t.rotation;
    // An accumulator of 0.9 plus 0.5 makes one system and carries 0.4 over to the next update.
    while (d->accumulator > 1.0f) {
        // The spark spray block of the button zones, at the beam's end.
        ParticleSystemTemplate head;
        memset(&head, 0, sizeof head);
        head.origin = end;
        head.capacity = (u8)(SPARK_COUNT + (s32)math_randomBelow(SPARK_COUNT_SPREAD));
        head.timer = (s16)(SPARK_LIFE + (s32)math_randomBelow(SPARK_LIFE_SPREAD));
        head.flags = SPARK_SYSTEM_FLAGS;
        head.psClass = SPARK_SYSTEM_CLASS;
        head.extraIndex = -1;
        // The block is filled by byte offset, with memcpy for the wider values so that alignment
        // and type rules do not matter.
        u8 params[60];
        memset(params, 0, sizeof params);
        float speed = 10.0f * math_randomUnit() + 22.0f;
        s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        // Runs from -55 to -25, and the mask below turns that into a byte angle of 201 to 231.
        s32 pitch = (s32)math_randomBelow(SPARK_PITCH_SPREAD) + SPARK_PITCH_LOW;
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch & 0xFF, &v, 15.0f * math_randomUnit() + 25.0f);
        float lift = (740.0f * math_randomUnit() - 1761.0f) / 1000.0f;
        memcpy(params + 0, &speed, 4);
        memcpy(params + 4, &v, 12);
        memcpy(params + 16, &lift, 4);
        params[20] = 4, params[21] = 2, params[22] = 3, params[23] = 97;
        const s16 h24 = -14;
        memcpy(params + 24, &h24, 2);
        // 0 to 100 minus 101 is -101 to -1, which as a byte becomes 155 to 255.
        params[26] = (u8)((s32)math_randomBelow(SPARK_COLOUR_SPREAD) - SPARK_COLOUR_SPREAD);
        params[27] = 255;
        const s32 minusOne = -1;
        memcpy(params + 28, &minusOne, 4);
        const s16 h32 = 0x2403;
        memcpy(params + 32, &h32, 2);
        const u32 words[3] = {0x00200005, 0x00060600, 0x000C0014};
        memcpy(params + 36, words, 12);
        const s16 h48 = 1;
        memcpy(params + 48, &h48, 2);
        const float one = 1.0f;
        memcpy(params + 52, &one, 4);
        const s16 h56 = 255;
        memcpy(params + 56, &h56, 2);
        psys_createSet8(&head, 0, params, nullptr, task->ownerTag, task->list);
        d->accumulator -= 1.0f;
    }
}

void dbobj_killBeamSparks(TimedTask* task) {
    BeamSparkTask* d = (BeamSparkTask*)task->data;
    // Cleared first, so the beam's own end does not later call into a task that is gone.
    if (d->beam != nullptr) clearSlot(&jointBeam_of(d->beam)->sparkTask, task);
    task_kill(task);
}

void dbobj_deleteBeamSparks(TimedTask* task) {
    BeamSparkTask* d = (BeamSparkTask*)task->data;
    if (d->beam != nullptr) clearSlot(&jointBeam_of(d->beam)->sparkTask, task);
    task_free(task);
}

namespace {
FxSprite* beamOfLight(LightEffect* e) { return *(FxSprite**)lightEffect_data(e); }
}  // namespace

// Only the stop request of the beam's owner and side ends the light.
void dbobj_onBeamLightMessage(LightEffect* e, void* data, s32 message) {
    FxSprite* beam = beamOfLight(e);
    if (message != DBOBJ_MSG_STOP || beam == nullptr) return;
    JointBeamData* b = jointBeam_of(beam);
    const DbobjStopData* d = (const DbobjStopData*)data;
    // Reads owner and side from the beam, as the light keeps no copy of its own, so a character
    // swap on the beam holds for the light too.
    bool owner = (void*)b->owner.ch == d->record || b->owner.id == d->id;
    if (owner && d->side == jointBeam_side(b)) object_kill(&e->head);
}

void dbobj_killBeamLight(LightEffect* e) {
    // The beam pointer sits in the light's own data, so it has to be read before
    // light_killDefault.
    if (beamOfLight(e) != nullptr) clearSlot(&jointBeam_of(beamOfLight(e))->light, e);
    light_killDefault(e);
}

void dbobj_deleteBeamLight(LightEffect* e) {
    if (beamOfLight(e) != nullptr) clearSlot(&jointBeam_of(beamOfLight(e))->light, e);
    light_deleteDefault(e);
}

void dbobj_releaseBeamBolt(Bolt* bolt) {
    JointBeamBoltData* d = (JointBeamBoltData*)bolt->data;
    if (d->beam == nullptr) return;
    JointBeamData* b = jointBeam_of(d->beam);
    // Both slots are compared, as the bolt does not record which of the two it fills.
    for (Bolt*& slot : b->bolts)
        if (slot == bolt) slot = nullptr;
}

// ---- Kill and delete ----

namespace {

// Each part's own handler clears its slot, so the slots are read afresh.
void endParts(JointBeamData* b, void (*end)(ObjectHeader*)) {
    // One function ends all kinds of part through their object header, which the casts below take
    // to be the first member.
    for (s32 i = 0; i < 2; i++)
        if (b->bolts[i] != nullptr) end(&b->bolts[i]->head);
    if (b->sparkTask != nullptr) end((ObjectHeader*)b->sparkTask);
    if (b->glow != nullptr) end((ObjectHeader*)b->glow);
    if (b->light != nullptr) end((ObjectHeader*)b->light);
    // A part whose handler could not reach its slot is forgotten all the same.
    b->bolts[0] = b->bolts[1] = nullptr;
    b->sparkTask = b->glow = b->light = nullptr;
}

}  // namespace

void dbobj_killJointBeam(ObjectHeader* beam) {
    // The parts end first, because their handlers reach through the beam pointer into this
    // sprite's data, which must still be there.
    endParts(jointBeam_of((FxSprite*)beam), object_kill);
    fxsprite_kill(beam);
}

void dbobj_deleteJointBeam(ObjectHeader* beam) {
    // Passes object_delete, so the parts are deleted along with the beam and not killed.
    endParts(jointBeam_of((FxSprite*)beam), object_delete);
    fxsprite_delete(beam);
}
