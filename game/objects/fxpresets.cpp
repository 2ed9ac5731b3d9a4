// Canned effects for characters, cutscenes and levels, and the blast.
#include "game/objects/fxpresets.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/object_walk.h"
#include "game/core/video.h"
#include "game/flow/lifecycle.h"
#include "game/levels/projectile.h"
#include "game/levels/prop_find.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_family.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/quad.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/trackers.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Fills parameter blocks with fixed numbers and hands them to shared creation routines, so a
// caller gets a whole effect from little more than a character or a position. Effects tied to a
// joint first turn joint-local offsets into world points, which needs the character's matrices.
// The joint-pair emitter works in stages: a preset creates it, an init hook stores a factor in it,
// and a spawn hook reads that factor for each model effect. Other routines act on what already
// exists: sprite updates, prop pushes, the frame-buffer copy. The tile scroll carries one value
// from call to call, and the closing routines just log their names.
enum : s32 {
    BURST_JOINT = 10,
    EMITTER41_LIFETIME = 750,
    EMITTER41_CLASS = 4,
    LAUNCH_LIFE = 60,
    LAUNCH_IMAGE = 35,
};

static const float EMITTER41_SPREAD = 0.402f;
static const float EMITTER41_MIN_REACH = 8.1f;

// Steps through the joint matrices by byte offset, joint times the matrix size, and carries the
// local point into world space. Neither ch->joints nor the joint number is checked, so callers
// must reject a character without matrices first.
static Vec3f preset_jointPoint(const Character* ch, s32 joint, float x, float y, float z) {
    const Vec3f local = {x, y, z};
    Vec3f out;
    mtx_localToWorld(&local, &out, (const u8*)ch->joints + joint * (s32)sizeof(FloatMatrix));
    return out;
}

// ---- Model-effect burst ----

void burst_modelEffectsAtJoint(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->classId == 0 || ch->joints == nullptr) return;
    BurstModelFxParams b;
    // Clearing the whole block first means that a field not named below reaches the burst as zero
    // rather than as stack leftovers.
    memset(&b, 0, sizeof b);
    b.countMin = 8, b.countRange = 7;
    b.position = preset_jointPoint(ch, BURST_JOINT, 0.0f, 0.0f, 0.0f);
    b.yawMin = 0, b.yawRange = 255;
    // The cast turns -33 into 65503, the same 16-bit pattern, so the minimum depends on being read
    // back as signed or on the angle wrapping.
    b.pitchMin = (u16)-33, b.pitchRange = 24;
    b.lengthMin = 12.403f, b.lengthRange = 5.039f;
    b.dataWord = 0x3f68abc5;
    b.floatBMin = -0.707f, b.floatBRange = 0.261f;
    b.timerMin = 40, b.timerRange = 35;
    // 160 and 19 are also the model and variant that emitter41_spawnHook sets, and the 25 and 10
    // further down equal its fade start and rate. Compare both places when changing one.
    b.templateWordA = 160, b.templateWordB = 19;
    b.modelWord = 0;
    b.sizeMin = 0.0f, b.sizeRange = 1.96f;
    b.floatAMin = 0.307f, b.floatARange = 0.0f;
    // Minimum plus full range gives -12.86 to 12.52 on x and z, close to centred on zero, while y
    // stays at 0.
    b.scaleMin[0] = -12.86f, b.scaleMin[1] = 0.0f, b.scaleMin[2] = -12.86f;
    b.scaleRange[0] = 25.38f, b.scaleRange[1] = 0.0f, b.scaleRange[2] = 25.38f;
    b.templateWordC = b.templateWordD = 0xffffffff;
    b.effectFlags = 0x21;
    b.dataByte = 15;
    b.templateHalfA = 25, b.templateHalfB = 10;
    burst_modelEffectsInCone(&b, ownerTag, list);
}

// ---- Joint-pair emitter ----

void emitter41_presetForCharacter(Character* ch) {
    if (ch == nullptr || ch->classId == 0) return;
    JointPairParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.character = ch;
    p.joint = 0;
    // From A to B is (-30, -9, -32), about 44.8 units. The spawn hook uses the span between the
    // points it is given both to place an effect and to set its velocity, so moving one point
    // changes both.
    p.pointA = {-28.0f, 6.0f, 1.0f};
    p.pointB = {-58.0f, -3.0f, -31.0f};
    p.flags = JOINT_PAIR_TIMED;
    p.period = 30;
    p.pause = 25;
    p.lifetime = EMITTER41_LIFETIME;
    // One hook number serves both the restart and the spawn field, so the two handlers behind it
    // have to be kept as a pair.
    p.restartHook = EMITTER41_HOOK;
    p.spawnHook = EMITTER41_HOOK;
    p.rateHook = -1;
    p.rate = 0.31157f;
    p.jointPairClass = EMITTER41_CLASS;
    p.behaviourHook = -1;
    emitter_createJointPair(&p, 0);
}

// The spread factor that the spawn hook scales the pair's direction by.
s32 emitter41_initHook(JointPairEmitter* e) {
    // Kept in the emitter itself, not in a global, so each emitter has its own factor. It has to
    // be stored before emitter41_spawnHook runs, because that hook multiplies by it without a
    // fallback.
    e->hookValue = EMITTER41_SPREAD;
    return 1;
}

// One spinning, falling model effect between the pair's points, while the
// character's attached effect is away from its rest point and the character
// is out of liquid.
void emitter41_spawnHook(Vec3f* a, Vec3f* b, Vec3f*, Vec3f*, JointPairEmitter* e, float u) {
    Character* ch = e->p.character;
    Vec3f* reach = nullptr;
    // The pointer starts as null and is tested along with the result, since vec_length on the next
    // line reads through it.
    if (!fxutil_attachedFxPosition(ch, &reach) || reach == nullptr) return;
    // The limit applies to the length of the whole vector: (5, 5, 5) is about 8.66 long and
    // spawns, (5, 5, 3) is about 7.68 and does not.
    if (ch->liquidState != 0 || vec_length(reach) < EMITTER41_MIN_REACH) return;
    const Vec3f d = {b->x - a->x, b->y - a->y, b->z - a->z};

    ModelEffectMotionBlock m;
    memset(&m, 0, sizeof m);
    m.angles.x = 360.0f * math_randomUnit();
    m.angles.y = 360.0f * math_randomUnit();
    m.angles.z = 360.0f * math_randomUnit();
    m.scale = 0.34f;
    // Velocity follows the line from a to b and grows with its length: a span of 40 units at a
    // factor of 0.402 gives a speed of about 16.
    m.velocity = {d.x * e->hookValue, d.y * e->hookValue, d.z * e->hookValue};
    // Each draw lies between -5 and 5, so the model may turn either way. The y spin keeps the zero
    // from the memset.
    m.spin.x = 5.0f - 10.0f * math_randomUnit();
    m.spin.z = 5.0f - 10.0f * math_randomUnit();
    // Works out between -0.135 and -0.014, so the pull is negative whatever the draw.
    m.gravity = (-135.0f + 121.0f * math_randomUnit()) * 0.001f;
    const u32 drag = 0x3f7b9e38;
    // The raw 32-bit pattern is copied in. A plain assignment would convert the integer's value
    // instead of keeping its bits.
    memcpy(&m.drag, &drag, 4);
    m.motionFlags = MODELFX_MOVE | MODELFX_SPIN | MODELFX_GRAVITY | MODELFX_DRAG;

    ModelEffectParams t;
    memset(&t, 0, sizeof t);
    t.flags = 0x27;
    t.updateHook = 0;     // the motion block's move, spin, gravity and drag
    t.checkHook = 1;      // placed by its angles and scale
    t.preDrawHook = -1;
    t.postDrawHook = -1;
    t.timer = (s16)(90 + math_randomBelow(41));
    t.model = 160;
    t.modelVariant = 19;
    t.geometryClear = 0x220405;
    t.geometrySet = 0x40200;
    t.renderModeRow = 1;
    t.combinePreset = 56;
    t.renderModeB = 0x80;
    t.renderModeC = 0x20;
    t.envColourMode = 8;
    memset(t.colourA, 255, 4);
    memset(t.colourB, 255, 4);
    t.owner = ch;
    t.ownerTag = ch->id;
    t.lightMode = 1;
    // Linear blend along the pair: u = 0 gives a, u = 1 gives b, and u = 0.25 a quarter of the
    // way.
    t.position = {a->x + d.x * u, a->y + d.y * u, a->z + d.z * u};
    t.fadeStart = 25;
    t.fadeRate = 10;
    // Two owners are in play: the parameters carry the character and its id, while the effect is
    // created under the emitter's own owner tag and list.
    modelfx_createWithData(&t, &m, 0, 0, 0, 1.814f * math_randomUnit(), 0, e->head.ownerTag,
                           e->head.list);
}

// ---- Sprite emitter of the NPCs ----

void spritefx_npcPreset(s32 slot, s32 joint, s32 life, s32 scatter, s32 ownerTag, s32 list) {
    // Black sprites fading to white (step hook 4) whose width shrinks by 1 a
    // tick (param 7 is read signed), bound to the character in the slot.
    SpriteFxEmitterArgs e;
    e.anchor[0] = 1;
    e.image = 13;
    e.colour[0] = e.colour[1] = e.colour[2] = e.colour[3] = 0;
    e.hook = 4;
    e.param[3] = e.param[4] = e.param[5] = 255;  // the end colour
    e.param[7] = 255;
    e.param[9] = 1;  // the fade-out shift
    e.width = e.height = e.widthRange = e.heightRange = 170;
    e.life = life;
    e.scatterXZ = scatter;
    e.character = slot;
    e.spriteLife = 240;
    e.rise = 80, e.riseRange = 80;
    e.flags = SPRITEFX_SQUARE;
    e.interval = 4;
    e.perWave = 1;
    e.joint = joint;
    spritefx_createEmitterFrom(e, ownerTag, list);
}

// ---- Script commands ----

// The sprite emitters bound to the current character's slot go.
void projectile_killAllOfOwner() {
    // Cut to a byte because the callback compares it through a u8 pointer. The lambda captures
    // nothing and gets the slot's address as its context, so this local has to stay alive for the
    // whole walk.
    const u8 slot = (u8)character_slotOf(character_current);
    object_walkKind(PROJECTILE_EMITTER_KIND, [](ObjectHeader* inst, void* ctx) {
        if (((SpriteFxEmitter*)inst)->character == *(const u8*)ctx) object_kill(inst);
    }, (void*)&slot);
}

void projectile_launchPair(s32 side) {
    Character* ch = character_current;
    if (ch == nullptr || ch->joints == nullptr) return;
    // Side 0 picks joint 3; every other value picks joint 2.
    const s32 joint = side == 0 ? 3 : 2;
    // Both points lie on the joint's local z axis, at -20 and -150, so the shot follows the way
    // the joint points at this moment.
    const Vec3f start = preset_jointPoint(ch, joint, 0.0f, 0.0f, -20.0f);
    const Vec3f target = preset_jointPoint(ch, joint, 0.0f, 0.0f, -150.0f);
    dbobj_createProjectile(0, LAUNCH_LIFE, LAUNCH_IMAGE, 0, start.x, start.y, start.z, target.x, target.y, target.z,
                           40.0f, 0.0f, 2.0f, 120.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, nullptr, 0, 0, 0, 0,
                           0);
    // The second projectile gets the character, the joint and local offsets from -39 to -150,
    // where the first got finished world points. A change of aim has to be made in both forms.
    dbobj_launchProjectileA(ch, ch->id, joint, -1, 0.0f, 0.0f, -39.0f, 0.0f, 0.0f, -150.0f, 3, 255, 4, 0);
}

// ---- Character draw ----

GAME_BSS2 s32 charfx_tileScrollLast;

// Writes one tile-size command whose s offset comes from current / maximum and whose t offset
// comes from the s of the previous call. That previous value is a single global, so calls for
// different characters feed into each other, and the order of calls shows in the result.
DisplayListCommand* charfx_tileScrollByRatio(DisplayListCommand* gfx, s32 current, s32 maximum) {
    // A full ratio gives 2, half gives 252 and zero gives 502. The zero maximum is handled first
    // to avoid the division, and the float casts keep the ratio from being cut to 0 or 1.
    const s32 s = maximum == 0 ? 2 : math_truncToInt(2.0f + (1.0f - (float)current / (float)maximum) * 500.0f);
    // The slide is the non-negative remainder, 0..63, whatever the last s was.
    const s32 t = ((2 - charfx_tileScrollLast) % 64 + 64) % 64;
    // Stored only after t has been computed, so t lags one call behind. An s of 502 stores 167,
    // and the next call gets t = 27; a stored 0 gives t = 2.
    charfx_tileScrollLast = maximum == 0 ? 0 : s / 3;
    // The mask keeps s within its 12 bits, even when current exceeds maximum and s turns negative;
    // t is at most 63 and cannot spill into it. The second word holds the tile number and a fixed
    // far corner.
    return dl_emit(gfx, dl_word(DL_OP_TILE_SIZE, ((u32)s & 0xFFF) << 12 | (u32)t),
                   (u32)CHARFX_SCROLL_TILE << 24 | 0x1FEu << 12 | 0x03Eu);
}

// ---- The blast ----

void fx_spawnBlastEffect(Character* ch) {
    const float x = ch->posX, y = ch->posY, z = ch->posZ;
    // The position is cut to whole units and then to 16 bits, so a coordinate beyond 32767 wraps:
    // 40000.7 becomes -25536. The spark fan below takes the uncut floats.
    const s32 ix = (s16)math_truncToInt(x), iy = (s16)math_truncToInt(y), iz = (s16)math_truncToInt(z);
    spritespray_create(47, 1, ix, iy, iz, 1400, 1280, 800, 1200, 512, 512, 30, 1, 0, 255, 0);
    fx_spawnSparkFan(3, 203, 3, 60, x, y, z, 10.0f, 1.0f, 2.0f, 60.0f, -0.7f, 255, 0);
    spritefx_sprayAt(ix, (s16)(iy + 20), iz, 10, 2000, 255, 0);
    // Black sprites fading to red (step hook 4), growing by 20 a tick.
    SpriteFxEmitterArgs e;
    e.anchor[0] = ix, e.anchor[1] = iy, e.anchor[2] = iz;
    e.image = 13;
    e.colour[0] = e.colour[1] = e.colour[2] = e.colour[3] = 0;
    e.hook = 4;
    e.param[3] = 255;  // the end colour
    e.param[7] = e.param[8] = 20;
    e.param[9] = 2;  // the fade-out shift
    e.width = e.height = e.widthRange = e.heightRange = 81;
    e.life = 10;
    e.scatterXZ = 1;
    // Bound to no character, so the emitter relies on the anchor set above, unlike
    // spritefx_npcPreset, which names a slot.
    e.character = SPRITEFX_NO_CHARACTER;
    e.spriteLife = 10;
    e.rise = 1400, e.riseRange = 400;
    e.flags = SPRITEFX_SQUARE;
    e.interval = 1;
    e.perWave = 1;
    spritefx_createEmitterFrom(e, OBJECT_NO_OWNER, 0);
    const s32 intensity = 40 + (s32)math_randomBelow(52);
    const s16 life = (s16)(10 + math_randomBelow(11));
    u8 params[6] = {3, 255, 0, 0, 0, 0};  // timed, owns its light; the life at byte 2
    // The two-byte life goes into the byte array by memcpy, in the machine's own byte order, which
    // avoids writing an s16 through a u8 pointer.
    memcpy(params + 2, &life, 2);
    const s32 position[3] = {ix, iy, iz};
    light_create(params, position, intensity, 255, 255, 90, 255, 0, 0, 255, 0);
}

// ---- Thrown-object burst ----

void burst_class33Attack(const Vec3f* position, s32 ownerTag, s32 list) {
    // One model with one scale. The count of 1 passed to the burst call has to match the length of
    // both arrays, so extend all three together.
    static const s32 models[1] = {16};
    static const float scales[1] = {1.0f};
    BurstModelParams b;
    memset(&b, 0, sizeof b);
    b.countMin = 12, b.countRange = 5;
    b.origin[0] = position->x, b.origin[1] = position->y, b.origin[2] = position->z;
    b.yawMin = 0, b.yawRange = 255;
    b.pitchMin = -64, b.pitchRange = 49;
    b.speedMin = 3.0f, b.speedRange = 9.0f;
    // Even with the full range added this is -0.389, so no chip gets upward gravity.
    b.gravityMin = -0.693f, b.gravityRange = 0.304f;
    b.lifeMin = 25, b.lifeRange = 20;
    b.sizeMin = 0.2f, b.sizeRange = 0.2f;
    b.spin = 25.714f;
    burst_modelParticlesFromList(&b, models, scales, 1, 26.0f, 0, ownerTag, list);
}

// ---- Props that push the first character ----

static bool preset_propActive(s32 id) {
    // An id that finds no prop counts as inactive, so callers may ask for props that the level
    // lacks.
    const Prop* p = prop_findById(id);
    return p != nullptr && (p->byte115 & PROP_ACTIVE_BIT) != 0;
}

// Tests the first character only, and does nothing while its reaction timer is non-zero. idA has
// priority: with both props active only the A hit is given, so a call lands at most one hit and
// the argument order matters.
void prop_pushFromPair(s32 idA, s32 idB) {
    Character* ch = &characters[0];
    if (ch->reactionTimer != 0) return;
    if (preset_propActive(idA))
        character_hit(ch, PUSH_HIT_FLAGS, PUSH_ANGLE_A, -1);
    else if (preset_propActive(idB))
        character_hit(ch, PUSH_HIT_FLAGS, PUSH_ANGLE_B, -1);
}

// The mass effect is advanced on its own map only, before the push test. In both branches the
// higher prop id comes first and so wins when both props are active.
void levelhook_pushers(s32) {
    if (game_currentMap == PUSHER_MASS_MAP) {
        massfx_update(0);
        prop_pushFromPair(226, 225);
    } else {
        prop_pushFromPair(223, 222);
    }
}

// Returns 0 and leaves out untouched when the prop is not found. Otherwise out needs room for a
// whole PropFxAnchor. The block holds the prop's pointer and a copy of its position as floats, and
// that copy does not follow a prop that moves later.
s32 prop_fxAnchor(s32 propId, void* out) {
    Prop* p = prop_findById(propId);
    if (p == nullptr) return 0;
    const PropFxAnchor a = {-150.0f, 4.5f, p, {(float)p->position[0], (float)p->position[1], (float)p->position[2]}};
    memcpy(out, &a, sizeof a);
    return 1;
}

// ---- Sprite handlers ----

s32 fxsprite_growThenSink(FxSprite* s) {
    FxSpriteTemplate& t = s->t;
    // Life picks the phase: above 114 both half sizes grow by 1.35 a call, from 114 to 80 nothing
    // changes, and from 79 down the sprite sinks. Six growing calls make it about six times as
    // large.
    if (t.life > 114) {
        t.halfWidth *= 1.35f;
        t.halfHeight *= 1.35f;
    } else if (t.life <= 79) {
        // The sink speed is kept between calls in the first four extra bytes, and nothing here
        // sets its start value, so whoever creates the sprite has to. From 0 with a frame time of
        // 1 the speeds run 0.3, 0.6, 0.9, a drop of 1.8 after three calls.
        float* speed = (float*)s->extra;
        *speed += 0.3f * game_frameTime;
        t.position.y -= *speed;
        if (t.life <= 64) t.halfHeight += 1.2f;
    }
    return 1;
}

s32 fxsprite_fadeLast32(FxSprite* s) {
    // The limit of 32 keeps the product inside a byte: 31 gives 248, while 32 would give 256 and
    // wrap to 0. Alpha is replaced, not scaled, so a sprite dimmer than 248 would brighten when
    // the fade begins.
    if (s->t.life < 32) s->t.alpha = (u8)(s->t.life * 8);
    return 1;
}

// ---- Frame-buffer copy ----

// The frame image goes to the other of the two frame buffers. They need not
// lie one image apart, so the target is the other buffer by index, and the
// copy is made only when both lie wholly inside the game's RAM.
void colourfb_copyHook(ColourFrameBufferEffect*, u16* frameBuffer) {
    s32 index;
    if (frameBuffer == video_frameBuffers[0])
        index = 0;
    else if (frameBuffer == video_frameBuffers[1])
        index = 1;
    else
        return;
    // Flipping the low bit swaps index 0 and 1. A pointer that matches neither buffer has already
    // returned above.
    u16* target = video_frameBuffers[index ^ 1];
    auto inRam = [](const void* p) {
        const u32 a = (u32)(uintptr_t)p;
        // Comparing the offset with the RAM size less one image avoids adding to the address,
        // which could overflow 32 bits. The first test keeps the subtraction from wrapping below
        // the base. An image that ends exactly at the end of RAM still passes.
        return a >= PORT_RAM_BASE && a - PORT_RAM_BASE <= (u32)PORT_RAM_SIZE - (u32)FRAME_IMAGE_BYTES;
    };
    // Both table entries may hold the same address, in which case there is nothing to copy.
    if (target == frameBuffer || !inRam(frameBuffer) || !inRam(target)) return;
    // memmove rather than memcpy, because buffers less than one image apart overlap.
    memmove(target, frameBuffer, FRAME_IMAGE_BYTES);
}

// ---- Left-outs ----
// Its game data (template, table or record) is given by no description: it logs once and does nothing.

DisplayListCommand* character_kindEyeTiles(DisplayListCommand* gfx, Character* ch) {
    (void)gfx, (void)ch;
    port_left_out("character_kindEyeTiles");
    // Hands back the same write position, so the caller can go on appending to its display list as
    // if no command had been asked for.
    return gfx;
}

void fxutil_cutsceneLightHook(Player* player, s32 map, u32* state) {
    (void)player, (void)map, (void)state;
    // The caller's state word is neither read nor written, so it keeps the value it had before the
    // call.
    port_left_out("fxutil_cutsceneLightHook");
}

void fxutil_puffAt(const Vec3f* point, s32 ownerTag, s32 list) {
    (void)point, (void)ownerTag, (void)list;
    port_left_out("fxutil_puffAt");
}

void fx_spawnCharacterEffectA(Character* ch, s32 ownerTag, s32 list) {
    (void)ch, (void)ownerTag, (void)list;
    port_left_out("fx_spawnCharacterEffectA");
}

void fx_characterEffect46(Character* ch) {
    (void)ch;
    port_left_out("fx_characterEffect46");
}

void fxpreset_start(s32 preset) {
    (void)preset;
    // Every preset number ends up here alike; none is rejected or told apart.
    port_left_out("fxpreset_start");
}

void modelfx_presetPair(s32 duration, s32 ownerTag, s32 list) {
    (void)duration, (void)ownerTag, (void)list;
    port_left_out("modelfx_presetPair");
}

void partmodel_launchToward(const float* from, const float* to, s32 ownerTag, s32 list) {
    (void)from, (void)to, (void)ownerTag, (void)list;
    port_left_out("partmodel_launchToward");
}

void spritefx_presetEmitter(const float* position, s32 duration, s32 variant, s32 ownerTag, s32 list) {
    (void)position, (void)duration, (void)variant, (void)ownerTag, (void)list;
    port_left_out("spritefx_presetEmitter");
}

void spritefx_sparklePairWithSound(const float* position, s32 ownerTag) {
    (void)position, (void)ownerTag;
    port_left_out("spritefx_sparklePairWithSound");
}

void spritespray_createForCutscene(const float* position, s32 set, s32 duration, s32 ownerTag) {
    (void)position, (void)set, (void)duration, (void)ownerTag;
    port_left_out("spritespray_createForCutscene");
}

void spritefx_createEmitterForCutscene(const float* position, s32 colours, s32 value, s32 duration, s32 ownerTag) {
    (void)position, (void)colours, (void)value, (void)duration, (void)ownerTag;
    port_left_out("spritefx_createEmitterForCutscene");
}

void spritefx_sparklePairForCutscene(s32 characterSlot, s32 duration, s32 ownerTag) {
    (void)characterSlot, (void)duration, (void)ownerTag;
    port_left_out("spritefx_sparklePairForCutscene");
}

void burst_modelParticlesForCutscene(const float* position, s32 ownerTag) {
    (void)position, (void)ownerTag;
    port_left_out("burst_modelParticlesForCutscene");
}

void fx_plateDebris(Prop* prop, s32 ownerTag, s32 variant) {
    (void)prop, (void)ownerTag, (void)variant;
    port_left_out("fx_plateDebris");
}

void fx_pickupSparkle(Prop* prop) {
    (void)prop;
    port_left_out("fx_pickupSparkle");
}

void fx_collect(Character* ch, Prop* prop) {
    (void)ch, (void)prop;
    // Neither the character nor the prop is touched, so a null for either does no harm here.
    port_left_out("fx_collect");
}

void zoneHook_kind3Sub5(Character* ch, Placement* placement) {
    (void)ch, (void)placement;
    port_left_out("zoneHook_kind3Sub5");
}

void zoneHook_kind12Sub1(s32 player, s32 a, s32 b) {
    (void)player, (void)a, (void)b;
    port_left_out("zoneHook_kind12Sub1");
}

void zoneHook_kind12Sub3(Character* ch, s32 player, Placement* placement, s32 value) {
    (void)ch, (void)player, (void)placement, (void)value;
    port_left_out("zoneHook_kind12Sub3");
}

// ---- Character effect calls whose data is not known ----

// Which effect kind's pass it switches on and what the pass does are not
// known; no pass is switched on.
void fx_enableCharacterPass() { port_left_out("fx_enableCharacterPass"); }

// The flash's colour, sound and curve segments are not known: no flash.
void fx_startFlashCurve(s32, s32, s32, float) { port_left_out("fx_startFlashCurve"); }

// The effect's kind and values are not known: nothing is started.
void fx_startCharacterEffect(s32, s32, s32, s32, s32, s32) { port_left_out("fx_startCharacterEffect"); }

// The glide's effect (effect kind 3) is not known. The glide neither waits
// for it nor reads anything of it.
void fx_spawnOnCharacter(Character*, s32, s32) { port_left_out("fx_spawnOnCharacter"); }
