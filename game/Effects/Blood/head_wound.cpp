// Head wounds and gibs.
#include "game/Effects/Blood/head_wound.h"

#include <cstring>

#include "game/Effects/Impact/blast.h"
#include "game/Effects/joint_pair.h"
#include "game/characters/character.h"
#include "game/characters/character_status.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/levels/attachment.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/curve.h"
#include "port.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Breaks or throws a character's head as model particles, starts its blood streams, and handles
// pieces that reach the ground. hw_openWound leads both wound entry points: it finds the blood
// kind, starts a stream, and prepares the wound point, ground and mist. blood_sprayFromJoint then
// chooses a break by kind, in which one random mask splits a table's pieces into stuck and flying
// ones, while blood_woundAtHead throws a single piece with what it carried. The streams are
// joint-pair emitters that call the drop functions below. Thrown pieces hand their ground style to
// the landing code in scale[1].
enum : s32 {
    VIEW_NIBBLE = 0x0F,
    KIND_LAST_WITH_BLOOD = 180,
    STREAM_VOLUME = 24000,
    STREAM_FAR = 600,
    STREAM_NEAR = 300,
    STREAM_HOLD = 120,
    STREAM_LIFETIME = 600,
    STREAM_LIFETIME_SHORT = 120,
    STREAM_LIFETIME_MIDDLE = 240,
    STREAM_MESSAGE = 18,
    STUCK_LIFE = 100,
    STUCK_LIFE_DEFAULT = 400,
    MOTION_BOUNCING = 13,
    LANDING_SETTLE_SOUND = 11,
    MATRIX_DRAWN = 2,
    MATRIX_JOINT = 5,
    STUCK_HANDLER_SET = 5,
};

// base + 0..range

static bool hw_noJoints(const Character* ch) {
    // Joints are unusable when the array is missing or when all four view bits hide the character.
    return ch->joints == nullptr || (ch->hiddenInViews & VIEW_NIBBLE) == VIEW_NIBBLE;
}
// The array is not tested for null here, so callers check hw_noJoints first.
static const void* hw_joint(const Character* ch, s32 joint) { return (const FloatMatrix*)ch->joints + joint; }
// Averages the two scales, so a character scaled 1.2 by 0.8 gets pieces of size 1.
static float hw_meanScale(const Character* ch) { return 0.5f * (ch->scaleX + ch->scaleY); }

// ---- Head-break tables ----

static const u8 masksA[] = {8, 12, 10, 14, 13, 0};
// The stuck models, flying models and offsets are parallel lists: entry i in each describes the
// same piece. The offsets are local to the head joint.
static const u16 stuckA[] = {89, 90, 91, 92};
static const u16 flyingA[] = {78, 79, 80, 81};
static const Vec3f offsetsA[] = {
    {-7.247f, 40.451f, 6.713f}, {10.305f, 37.726f, 5.659f}, {-18.678f, 15.541f, 0.314f}, {4.647f, 13.705f, 17.114f}};
static const u8 masksB[] = {8, 12, 10, 0};
static const u16 stuckB[] = {97, 98, 99, 100};
static const u16 flyingB[] = {93, 94, 95, 96};
static const Vec3f offsetsB[] = {
    {-15.083f, 50.335f, 3.263f}, {14.255f, 52.125f, 4.406f}, {-14.682f, 17.848f, -1.333f}, {9.228f, 23.579f, 8.474f}};
static const u8 masksC[] = {4, 12, 6, 7, 13, 0};
static const u16 stuckC[] = {122, 123, 124, 125};
static const u16 flyingC[] = {118, 119, 120, 121};
static const Vec3f offsetsC[] = {
    {14.16f, 51.866f, 11.158f}, {-16.682f, 45.56f, 13.684f}, {-8.215f, 13.565f, 26.177f}, {16.772f, 15.549f, 19.336f}};
// The three D and E rows share these masks. With two pieces, 0 throws both and 1 or 2 keeps one,
// so both are never left on the head.
static const u8 masksD[] = {0, 1, 2};
static const u16 stuckD0[] = {179, 180};
static const u16 flyingD0[] = {181, 182};
static const Vec3f offsetsD0[] = {{12.426f, 18.934f, 17.148f}, {-17.118f, 32.896f, 4.285f}};
static const u16 stuckD1[] = {183, 184};
static const u16 flyingD1[] = {185, 186};
static const Vec3f offsetsD1[] = {{11.569f, 18.168f, 18.052f}, {-13.627f, 34.778f, 7.015f}};
static const u16 stuckE[] = {227, 229};
static const u16 flyingE[] = {228, 230};
static const Vec3f offsetsE[] = {{-15.37f, 15.095f, 13.318f}, {-0.083f, -19.55f, 23.541f}};
// Each mask is equally likely, so listing 0 twice makes all three pieces fly in two breaks out of
// three.
static const u8 masksDefault[] = {0, 4, 0};
static const u16 stuckDefault[] = {105, 106, 107};
static const u16 flyingDefault[] = {102, 103, 104};
static const Vec3f offsetsDefault[] = {{0.067f, 14.119f, 66.579f}, {4.37f, 22.844f, 17.32f}, {-2.769f, 8.011f, 10.786f}};

// The row order must follow the HEAD_BREAK constants that index it. The two numbers are the
// lengths of the mask list and the piece lists, so they must change together with the arrays.
const HeadBreakTable HeadBreakTables[HEAD_BREAK_TABLES] = {
    {masksA, 6, 4, {}, stuckA, flyingA, offsetsA},
    {masksB, 4, 4, {}, stuckB, flyingB, offsetsB},
    {masksC, 6, 4, {}, stuckC, flyingC, offsetsC},
    {masksD, 3, 2, {}, stuckD0, flyingD0, offsetsD0},
    {masksD, 3, 2, {}, stuckD1, flyingD1, offsetsD1},
    {masksD, 3, 2, {}, stuckE, flyingE, offsetsE},
    {masksDefault, 3, 3, {}, stuckDefault, flyingDefault, offsetsDefault},
};

// ---- Piece templates ----

static void hw_owner(ModelParticleTemplate* t, Character* ch) {
    // These fields must be set after the template has been cleared. The id is stored beside the
    // pointer, as the emitters also do for the characters they follow.
    t->lightOwner = ch;
    t->lightOwnerId = ch->id;
    t->lightMode = 1;
    t->fadeStart = 12;
    t->fadeRate = 21;
    t->drawHook = -1;
    t->alpha = 255;
}

// Position, velocity and spin stay zero because the piece is placed through the joint, not by its
// own motion. That is also why it needs no joint matrix at the moment it is made.
static void hw_stuckPiece(Character* ch, s32 model, s32 life, float sizeFactor, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 1.0f;
    t.width = t.height = hw_meanScale(ch) * sizeFactor;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.flags = 0x101900;
    t.life = (s16)life;
    t.modelId = (u16)model;
    t.handlerSet = STUCK_HANDLER_SET;
    t.matrixHandler = MATRIX_JOINT;
    hw_owner(&t, ch);
    ModelParticle* p = partmodel_spawn(&t, 3, 255, 1, ownerTag, list);
    // The spawn can return null, and the joint number goes into the piece itself, not into the
    // template.
    if (p != nullptr) p->extra[0] = HEAD_JOINT;
}

// The flying piece: from `offset` through joint 12, thrown in a random
// direction. The draws: yaw, pitch, speed, spin x, spin z, gravity, life.
static void hw_flyingTemplate(ModelParticleTemplate* t, Character* ch, const Vec3f* offset, float sizeFactor) {
    memset(t, 0, sizeof *t);
    float px, py, pz, sx, sy, sz;
    // Only the rotation is kept, so the piece starts in the head's present orientation. The
    // joint's own position and scale are discarded because the piece starts at its offset point.
    mtx_decomposeJoint(hw_joint(ch, HEAD_JOINT), &px, &py, &pz, &t->rotation[0], &t->rotation[1], &t->rotation[2],
                       &sx, &sy, &sz);
    t->groundOffset = 1.0f;
    t->bounce = 0.649f;
    t->width = t->height = hw_meanScale(ch) * sizeFactor;
    // scale[1] is not a size on these pieces. It holds the ground style that hw_lands reads, and
    // hw_flyingPiece overwrites this zero.
    t->scale[0] = 1.0f, t->scale[1] = 0.0f, t->scale[2] = 1.0f;
    Vec3f at;
    mtx_localToWorld(offset, &at, hw_joint(ch, HEAD_JOINT));
    t->position[0] = at.x, t->position[1] = at.y, t->position[2] = at.z;
    // Yaw and pitch are drawn in statements of their own because C++ leaves the evaluation order
    // of arguments open. Reordering any of these draws would change the results for the same
    // random sequence.
    const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    const s32 pitch = math_randomRange(-84, 34);
    Vec3f v;
    // The speed lies between 3 and 9.12. The pitch, a base plus a range, lies between -84 and -50.
    math_directionFromByteAngles(yaw, pitch, &v, 3.0f + math_randomUnit() * 6.12f);
    t->velocity[0] = v.x, t->velocity[1] = v.y, t->velocity[2] = v.z;
    t->spin[0] = math_randomUnit() * 30.746f - 15.373f;
    t->spin[2] = math_randomUnit() * 30.746f - 15.373f;
    t->gravity = math_randomUnit() * 0.208f - 0.708f;
    t->flags = 0x1039e9;
    // The second argument is a range added to the first, so the life is 60 to 160, not 60 to 100.
    t->life = (s16)math_randomRange(60, 100);
    t->motionHandler = MOTION_BOUNCING;
    t->groundHandler = PIECE_LANDS_B;
    t->matrixHandler = MATRIX_DRAWN;
    hw_owner(t, ch);
}

static void hw_flyingPiece(Character* ch, const Vec3f* offset, s32 model, float sizeFactor, float groundFactor,
                           const GroundHit* ground, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    hw_flyingTemplate(&t, ch, offset, sizeFactor);
    t.scale[1] = groundFactor;
    t.modelId = (u16)model;
    partmodel_spawnFromTemplate(&t, 3, 255, ground, 0, ownerTag, list);
}

// The shared head break of a table row; `sizeFactor` scales every piece,
// `groundFactor` is the flying pieces' ground style, `life` the stuck life.
// Returns the mask, or -1 when the character had no joints to throw from.
static s32 hw_breakStuck(Character* ch, const HeadBreakTable* row, float sizeFactor, s32 life, s32 ownerTag,
                         s32 list) {
    // A set bit keeps its piece on the head. In table A a mask of 12 is binary 1100, so pieces 2
    // and 3 stay and pieces 0 and 1 fly; a mask of 0 throws all four.
    const s32 mask = row->masks[math_randomBelow(row->maskCount)];
    for (s32 i = 0; i < row->pieceCount; i++)
        if (mask & (1 << i)) hw_stuckPiece(ch, row->stuckModels[i], life, sizeFactor, ownerTag, list);
    // The stuck pieces are made even when the head is hidden; only throwing needs the joint
    // matrix. Masks are never negative, so -1 cannot be mistaken for one.
    return hw_noJoints(ch) ? -1 : mask;
}

static void hw_breakFlying(Character* ch, const HeadBreakTable* row, s32 mask, float sizeFactor, float groundFactor,
                           const GroundHit* ground, s32 ownerTag, s32 list) {
    // Takes the complement of the mask that hw_breakStuck drew, so each piece appears once, either
    // stuck or flying. Drawing a second mask here could double some pieces and lose others.
    for (s32 i = 0; i < row->pieceCount; i++)
        if (!(mask & (1 << i)))
            hw_flyingPiece(ch, &row->offsets[i], row->flyingModels[i], sizeFactor, groundFactor, ground, ownerTag,
                           list);
}

void blood_breakPiecesA(Character* ch, const Vec3f* position, s32 flag, const GroundHit* ground, s32 ownerTag,
                        s32 list) {
    const HeadBreakTable* row = &HeadBreakTables[HEAD_BREAK_A];
    const s32 mask = hw_breakStuck(ch, row, 1.0f, STUCK_LIFE, ownerTag, list);
    // Leaving here skips the burst and the jaw too, because what follows reads the head joint.
    if (mask < 0) return;
    blood_chunkBurst(position, ownerTag, list);
    hw_breakFlying(ch, row, mask, 1.0f, 0.0f, ground, ownerTag, list);
    // The jaw is extra to the four pieces of the table, so the mask has no influence on it.
    if (!flag) return;
    // The jaw: thrown harder and settles with a sound.
    static const Vec3f jaw = {-0.253f, 47.664f, -2.545f};
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    float px, py, pz, sx, sy, sz;
    mtx_decomposeJoint(hw_joint(ch, HEAD_JOINT), &px, &py, &pz, &t.rotation[0], &t.rotation[1], &t.rotation[2], &sx,
                       &sy, &sz);
    t.groundOffset = 1.0f;
    t.bounce = 0.649f;
    // The base size is used without a factor, which matches the 1.0 given to the other pieces of
    // this break.
    t.width = t.height = hw_meanScale(ch);
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    Vec3f at;
    mtx_localToWorld(&jaw, &at, hw_joint(ch, HEAD_JOINT));
    t.position[0] = at.x, t.position[1] = at.y, t.position[2] = at.z;
    const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    const s32 pitch = math_randomRange(-60, 15);
    Vec3f v;
    // The speed lies between 10.89 and 18.04, against at most 9.12 for the table's pieces. The
    // stronger gravity drawn below, -1.421 to -1.098, brings it down sooner.
    math_directionFromByteAngles(yaw, pitch, &v, 10.89f + math_randomUnit() * 7.15f);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    t.spin[0] = math_randomUnit() * 48.158f - 24.079f;
    t.spin[2] = math_randomUnit() * 48.158f - 24.079f;
    t.gravity = math_randomUnit() * 0.323f - 1.421f;
    t.flags = 0x1039e9;
    t.life = (s16)math_randomRange(100, 60);
    t.modelId = 72;
    t.motionHandler = MOTION_BOUNCING;
    t.groundHandler = LANDING_SETTLE_SOUND;
    t.matrixHandler = MATRIX_DRAWN;
    hw_owner(&t, ch);
    partmodel_spawnFromTemplate(&t, 3, 255, ground, 0, ownerTag, list);
}

// Throws separate drops instead of a chunk burst. The factor scales the stuck and flying models,
// but the size of the drops does not depend on it.
void blood_breakPiecesB(Character* ch, const Vec3f* position, float factor, const GroundHit* ground, s32 ownerTag,
                        s32 list) {
    const HeadBreakTable* row = &HeadBreakTables[HEAD_BREAK_B];
    const s32 mask = hw_breakStuck(ch, row, factor, STUCK_LIFE, ownerTag, list);
    if (mask < 0) return;
    // Gives 5 to 8 drops, since the second argument is the range added to the base.
    const s32 drops = math_randomRange(5, 3);
    for (s32 i = 0; i < drops; i++) {
        const float gravity = math_randomUnit() * 0.117f - 0.197f;
        const float size = 50.0f + math_randomUnit() * 20.0f;
        const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        const s32 pitch = math_randomRange(-60, 70);
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch, &v, 6.0f + math_randomUnit() * 6.0f);
        // The base and range add up to 255 at most, which keeps the value within a byte.
        const s32 alpha = math_randomRange(190, 65);
        const s32 life = math_randomRange(44, 44);
        altblood_spawnDrop(gravity, 0.950865f, size, position, &v, alpha, life, 0, ground, ownerTag, list);
    }
    hw_breakFlying(ch, row, mask, factor, 0.0f, ground, ownerTag, list);
}

void blood_breakPiecesC(Character* ch, const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list) {
    const HeadBreakTable* row = &HeadBreakTables[HEAD_BREAK_C];
    const s32 mask = hw_breakStuck(ch, row, 1.0f, STUCK_LIFE, ownerTag, list);
    if (mask < 0) return;
    blood_chunkBurst(position, ownerTag, list);
    hw_breakFlying(ch, row, mask, 1.0f, 0.0f, ground, ownerTag, list);
}

void blood_breakPiecesD(Character* ch, const Vec3f* position, s32 variant, const GroundHit* ground, s32 ownerTag,
                        s32 list) {
    // The variant changes the models and offsets only; both rows use the same masks and the same
    // number of pieces.
    const HeadBreakTable* row = &HeadBreakTables[variant ? HEAD_BREAK_D1 : HEAD_BREAK_D0];
    const s32 mask = hw_breakStuck(ch, row, 1.0f, STUCK_LIFE, ownerTag, list);
    if (mask < 0) return;
    blood_chunkBurst(position, ownerTag, list);
    hw_breakFlying(ch, row, mask, 1.0f, 0.0f, ground, ownerTag, list);
}

void blood_breakPiecesE(Character* ch, const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list) {
    // The burst comes before the joint test, so here it is made even when the head is hidden and
    // no piece can fly.
    fx_chunkBurst(position, ownerTag, list);
    const HeadBreakTable* row = &HeadBreakTables[HEAD_BREAK_E];
    const s32 mask = hw_breakStuck(ch, row, 1.0f, STUCK_LIFE, ownerTag, list);
    if (mask < 0) return;
    // The ground style 2 makes hw_lands leave out the ground sprite, so these pieces bounce
    // without leaving marks.
    hw_breakFlying(ch, row, mask, 1.0f, 2.0f, ground, ownerTag, list);
}

void blood_breakPiecesDefault(Character* ch, const Vec3f* position, const GroundHit* ground, s32 ownerTag,
                              s32 list) {
    const HeadBreakTable* row = &HeadBreakTables[HEAD_BREAK_DEFAULT];
    // Stuck pieces of this break last 400 instead of the 100 used by the lettered ones.
    const s32 mask = hw_breakStuck(ch, row, 1.0f, STUCK_LIFE_DEFAULT, ownerTag, list);
    if (mask < 0) return;
    blood_chunkBurst(position, ownerTag, list);
    hw_breakFlying(ch, row, mask, 1.0f, 0.0f, ground, ownerTag, list);
}

// ---- The wound ----

void blood_woundMist(const Vec3f* position, s32 k, const GroundHit* ground, s32 ownerTag, s32 list) {
    // The kind is used as a table index without a test, so the caller must have ruled out
    // BLOOD_NONE.
    const u8 style = BloodKindInfoTable[k].groundStyle;
    if (style == BLOOD_STYLE_NO_MARKS) return;
    const BurstCone cone = {0, 255, -63, 78};
    BurstPresetParams p;
    // Clearing the whole record first matters because only some of its fields are set below.
    memset(&p, 0, sizeof p);
    p.position = *position;
    p.scaleBMin = 1.98f, p.scaleBRange = 2.01f;
    p.scaleAMin = 0.202f, p.scaleARange = 0.646f;
    p.speedMin = 4.0f, p.speedRange = 9.0f;
    p.countMin = 18, p.countRange = 7;
    p.valueEMin = 3, p.valueERange = 3;
    p.lifeMin = 20, p.lifeRange = 30;
    p.shadeMin = 155, p.shadeRange = 100;
    p.preset = style == BLOOD_STYLE_SECOND ? 1 : 0;
    p.chance = 0.3f;
    p.styleA = 16, p.styleB = 15;
    burst_systemPresetsInCone(&cone, &p, ground, ownerTag, list);
}

// Throws the kind's wound model from the wound point. It reads the head joint without a test, so
// the joints must be present, which hw_openWound ensures for blood_woundAtHead.
void blood_spawnWoundPiece(Character* ch, const Vec3f* position, s32 k, const GroundHit* ground, s32 ownerTag,
                           s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    float px, py, pz, sx, sy, sz;
    mtx_decomposeJoint(hw_joint(ch, HEAD_JOINT), &px, &py, &pz, &t.rotation[0], &t.rotation[1], &t.rotation[2], &sx,
                       &sy, &sz);
    t.groundOffset = 20.0f;
    t.bounce = 0.561f;
    // Kind 15 gets the same 0.6 here that it gets as the factor of its head break, so its pieces
    // match in either case.
    t.width = t.height = hw_meanScale(ch) * (k == 15 ? 0.6f : 1.0f);
    // The table's ground style travels to the landing code as a float: 0 selects one mark sprite,
    // 2 selects none, and other values select the second.
    t.scale[0] = 1.0f, t.scale[1] = (float)BloodKindInfoTable[k].groundStyle, t.scale[2] = 1.0f;
    t.position[0] = position->x, t.position[1] = position->y, t.position[2] = position->z;
    const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    const s32 pitch = math_randomRange(-83, 20);
    Vec3f v;
    math_directionFromByteAngles(yaw, pitch, &v, 9.0f + math_randomUnit() * 8.0f);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    // The draw is made in thousandths, so the spin lies between -12.248 and 12.248. The gravity
    // below works the same way, from -1.099 to -0.807.
    t.spin[0] = (math_randomUnit() * 24496.0f - 12248.0f) * 0.001f;
    t.spin[2] = (math_randomUnit() * 24496.0f - 12248.0f) * 0.001f;
    t.gravity = (math_randomUnit() * 292.0f - 1099.0f) * 0.001f;
    t.flags = 0x39e9;
    t.life = (s16)math_randomRange(250, 50);
    t.modelId = BloodKindInfoTable[k].woundModel;
    t.motionHandler = MOTION_BOUNCING;
    t.groundHandler = PIECE_LANDS_A;
    t.matrixHandler = MATRIX_DRAWN;
    hw_owner(&t, ch);
    partmodel_spawnFromTemplate(&t, 3, 255, ground, 0, ownerTag, list);
    // What the head carried goes with it.
    s32 extra[4];
    // Four entries are enough: kind 4 adds at most one model, kind 5 at most four and kind 6 at
    // most two.
    s32 n = 0;
    if (k == 4) {
        static const u16 carried[3] = {118, 119, 120};
        static const u16 models[3] = {132, 131, 130};
        for (s32 i = 0; i < 3; i++)
            if (attach_find(ch, carried[i], 0) != nullptr) {
                extra[n++] = models[i];
                // Stops at the first attachment found, so a head that carries several of them
                // drops one, in the order of the list.
                break;
            }
    } else if (k == 5) {
        // A clear bit means that the part is still shown and so has to fly off. The position in
        // the list gives the model: bit 16 is entry 2 and becomes model 137.
        static const u32 bits[4] = {2, 8, 16, 32};
        for (s32 i = 0; i < 4; i++)
            if (!(ch->hiddenParts & bits[i])) extra[n++] = 135 + i;
    } else if (k == 6) {
        if (!(ch->hiddenParts & 2)) extra[n++] = 141;
        if (!(ch->hiddenParts & 8)) extra[n++] = 139;
    }
    for (s32 i = 0; i < n; i++) {
        // Only the model number changes and no new random draws are made, so the carried parts
        // leave with the velocity, spin and life drawn for the main piece.
        t.modelId = (u16)extra[i];
        partmodel_spawn(&t, 3, 255, 0, ownerTag, list);
    }
}

void blood_startWoundStream(Character* ch, s32 k, s32 atHead) {
    const u8 style = BloodKindInfoTable[k].groundStyle;
    if (style == BLOOD_STYLE_NO_MARKS) return;
    // The inner cast drops the fraction and the outer one keeps 16 bits, so coordinates beyond the
    // signed 16-bit range do not survive.
    const s32 sound = sound_queue(HEAD_STREAM_SOUND, (s16)(s32)ch->posX, (s16)(s32)ch->posY, (s16)(s32)ch->posZ,
                                  STREAM_VOLUME, STREAM_FAR, STREAM_NEAR, sound_fadeOutAfter, STREAM_HOLD, 0, 0, 0);
    JointPairParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.character = ch;
    // Point A stays at the joint's origin from the clear, and B lies 20 units along the joint's y
    // axis. Their difference gives the direction in which the drops are thrown.
    p.joint = atHead ? HEAD_JOINT : HEAD_STREAM_JOINT_LOW;
    p.pointB = {0.0f, 20.0f, 0.0f};
    p.flags = JOINT_PAIR_TIMED;
    // Forty ticks of spawning and sixteen of rest make the blood come in spurts, about ten of them
    // within the full lifetime of 600.
    p.period = 40;
    p.pause = 16;
    p.lifetime = STREAM_LIFETIME;
    // Kinds 8 and 9 bleed for a shorter time, and for the shortest when any of the three part bits
    // in 0xE is set.
    if (k == 8 || k == 9) p.lifetime = (ch->hiddenParts & 0xE) ? STREAM_LIFETIME_SHORT : STREAM_LIFETIME_MIDDLE;
    // Handing the handle to the emitter ties the sound to it: the emitter's kill and delete hooks
    // stop the sound.
    p.sound = (u16)sound;
    p.restartHook = JOINT_PAIR_RESTART_RANDOM;
    p.spawnHook = style == BLOOD_STYLE_PLAIN ? JOINT_PAIR_SPAWN_DROP : 6;
    // The rate hook must stay off, because it would overwrite the hookValue that the restart hook
    // draws for each spurt.
    p.rateHook = -1;
    p.rate = 1.0f;
    // Class 0 does not react to the stream message, so blood_startJointStreams leaves this stream
    // running.
    p.jointPairClass = 0;
    p.behaviourHook = -1;
    emitter_createJointPair(&p, 0);
}

// Steps common to the spray and the single wound: the kind, the stream, and
// with joints the wound point, the ground and the mist. False when nothing
// more is to be made.
static bool hw_openWound(Character* ch, s32 ownerTag, s32 list, s32* kind, Vec3f* wound, GroundHit* ground) {
    // Kinds up to and including 180 can bleed. On any false return the output values may be unset
    // and must not be read.
    if (ch->kind > KIND_LAST_WITH_BLOOD) return false;
    const s32 k = blood_kindForCharacter(ch);
    if (k == BLOOD_NONE) return false;
    *kind = k;
    // A hidden character still gets its stream, because the emitter waits for visible joints by
    // itself. The rest needs the joint matrix now.
    if (hw_noJoints(ch)) {
        blood_startWoundStream(ch, k, 1);
        return false;
    }
    mtx_localToWorld(&BloodKindInfoTable[k].woundOffset, wound, hw_joint(ch, HEAD_JOINT));
    blood_startWoundStream(ch, k, 1);
    memset(ground, 0, sizeof *ground);
    // The ground is loaded once and then shared by the mist and the thrown pieces of this wound.
    collision_loadCharacterGround(ground, ch);
    blood_woundMist(wound, k, ground, ownerTag, list);
    return true;
}

void blood_sprayFromJoint(Character* ch, s32 ownerTag, s32 list) {
    s32 k;
    Vec3f w;
    GroundHit g;
    if (!hw_openWound(ch, ownerTag, list, &k, &w, &g)) return;
    switch (k) {
    // Case order has no effect, but the kinds listed without a break are deliberate exits from the
    // default: they get the stream and mist alone, while an unlisted kind gets the default pieces.
    case 0: case 7: blood_breakPiecesC(ch, &w, &g, ownerTag, list); break;
    case 2: blood_breakPiecesB(ch, &w, 1.0f, &g, ownerTag, list); break;
    case 15: blood_breakPiecesB(ch, &w, 0.6f, &g, ownerTag, list); break;
    case 3: blood_breakPiecesA(ch, &w, 1, &g, ownerTag, list); break;
    case 5: case 6: blood_breakPiecesA(ch, &w, 0, &g, ownerTag, list); break;
    case 4: blood_chunkBurst(&w, ownerTag, list); break;
    case 8: blood_breakPiecesD(ch, &w, 0, &g, ownerTag, list); break;
    case 9: blood_breakPiecesD(ch, &w, 1, &g, ownerTag, list); break;
    case 16: blood_breakPiecesE(ch, &w, &g, ownerTag, list); break;
    case 17: fx_chunkBurst(&w, ownerTag, list); break;
    case 10: case 11: case 14: case 18: case 19: break;
    default: blood_breakPiecesDefault(ch, &w, &g, ownerTag, list); break;
    }
}

void blood_woundAtHead(Character* ch, s32 ownerTag, s32 list) {
    s32 k;
    Vec3f w;
    GroundHit g;
    if (!hw_openWound(ch, ownerTag, list, &k, &w, &g)) return;
    blood_spawnWoundPiece(ch, &w, k, &g, ownerTag, list);
}

// ---- Landings ----

static s32 hw_lands(ModelParticle* piece, const s16* triangle, float groundHeight, float sizeBase, float sizeRange,
                    s32 lifeRange, bool clearsFactor) {
    ModelParticleTemplate* t = &piece->t;
    // With a bounce of 0.649, a piece that lands at a speed of 10 leaves at 6.49. If it returns at
    // the same speed it leaves at 4.21, and the next landing gives 2.73, which is slow enough to
    // rest.
    const float e = t->bounce;
    t->velocity[0] *= e;
    t->velocity[2] *= e;
    t->velocity[1] = -e * t->velocity[1];
    for (s32 i = 0; i < 3; i++) t->spin[i] *= e;
    // Lifts the piece to its ground offset so that the next contact starts from the surface and
    // not from below it.
    t->position[1] = groundHeight + t->groundOffset;
    // The test uses the speed after the bounce. Gravity has to go to zero together with the speed,
    // or the resting piece would start to fall again.
    if (t->velocity[1] < 4.0f && t->velocity[1] > -4.0f) {
        memset(t->velocity, 0, sizeof t->velocity);
        memset(t->spin, 0, sizeof t->spin);
        t->gravity = 0.0f;
        t->flags &= ~0x69u;
    }
    if (t->scale[1] != 2.0f) {
        const s32 alpha = math_randomRange(100, 100);
        // The mark lies at the ground height itself, not at the piece's position, which was just
        // raised by the offset.
        const Vec3f at = {t->position[0], groundHeight, t->position[2]};
        // The mark grows with the mean of the piece's width and height. A wound piece of size 1
        // leaves a mark of 39.8 to 65.2, a flying head piece one of 19.7 to 47.3.
        const float size = 0.5f * (t->width + t->height) * (sizeBase + math_randomUnit() * sizeRange);
        const s32 life = math_randomRange(80, lifeRange);
        particle_spawnQuadSprite(t->scale[1] != 0.0f ? 1 : 0, alpha, triangle, &at, size, life, 1, 1, 0,
                                 piece->head.ownerTag, piece->head.list);
        if (clearsFactor) t->scale[0] = 0.0f;
    }
    return 1;
}

s32 blood_pieceLandsA(ModelParticle* piece, const s16* triangle, const float*, float groundHeight) {
    return hw_lands(piece, triangle, groundHeight, 39.8f, 25.4f, 100, true);
}

s32 blood_pieceLandsB(ModelParticle* piece, const s16* triangle, const float*, float groundHeight) {
    return hw_lands(piece, triangle, groundHeight, 19.7f, 27.6f, 143, false);
}

// ---- Joint-pair rows ----

void blood_dropParameters(const Vec3f* a, const Vec3f* b, const Vec3f* velocityA, const Vec3f* velocityB, float t,
                          JointPairEmitter* e, Vec3f* pa, Vec3f* pb, Vec3f* velocity, float* gravity, s16* life,
                          u8* alpha, float* size) {
    *pa = {a->x + velocityA->x * t, a->y + velocityA->y * t, a->z + velocityA->z * t};
    *pb = {b->x + velocityB->x * t, b->y + velocityB->y * t, b->z + velocityB->z * t};
    // Both points have been moved along their velocities by the time offset, which spreads the
    // drops of one frame. The drop's speed is the distance from A to B times hookValue: 20 units
    // at 0.6 give 12.
    const float k = e->hookValue;
    *velocity = {(pb->x - pa->x) * k, (pb->y - pa->y) * k, (pb->z - pa->z) * k};
    *gravity = (math_randomUnit() * 217.0f - 456.0f) * 0.001f;
    *life = (s16)math_randomRange(30, 30);
    *alpha = (u8)math_randomRange(100, 155);
    *size = 40.0f + math_randomUnit() * 35.0f;
}

void blood_jointPairDrop(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* e, float t) {
    Vec3f pa, pb, v;
    float gravity, size;
    s16 life;
    u8 alpha;
    blood_dropParameters(a, b, velocityA, velocityB, t, e, &pa, &pb, &v, &gravity, &life, &alpha, &size);
    // The drop starts at the moved point A; the moved point B serves only to give its velocity.
    // The third argument is the one value in which this differs from the second style's drop.
    particle_spawnSprite(&pa, &v, 0, life, gravity, size, 1.0f, 1.0f, alpha, 0, 1, nullptr, 1, 0, e->head.ownerTag,
                         e->head.list);
}

// Row 6: the same drop in the second blood style's sprites.
void altblood_jointPairDrop(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* e, float t) {
    Vec3f pa, pb, v;
    float gravity, size;
    s16 life;
    u8 alpha;
    blood_dropParameters(a, b, velocityA, velocityB, t, e, &pa, &pb, &v, &gravity, &life, &alpha, &size);
    particle_spawnSprite(&pa, &v, 1, life, gravity, size, 1.0f, 1.0f, alpha, 0, 1, nullptr, 1, 0, e->head.ownerTag,
                         e->head.list);
}

void blood_streamParticle(Vec3f* a, Vec3f* b, Vec3f*, Vec3f*, JointPairEmitter* e, float) {
    // Works from the two points alone and ignores hookValue, so its emitters need no restart hook.
    // With points 17 units apart the speed is about 6.9.
    const Vec3f v = {(b->x - a->x) * 0.407f, (b->y - a->y) * 0.407f, (b->z - a->z) * 0.407f};
    const s32 life = math_randomRange(42, 30);
    const float size = 30.0f + math_randomUnit() * 70.0f;
    const float grow = 1.04f + math_randomUnit() * 0.02f;
    const float gravity = math_randomUnit() * 0.194f - 0.35f;
    const s32 alpha = math_randomRange(155, 100);
    // The integer division gives 6 for a life of 42 and 3 for a life of 72. The life is at least
    // 42, so the divisor is never zero.
    particle_spawnKind(0, a, &v, life, size, grow, 1.0f, gravity, alpha, life, 255 / life, 1, e->head.ownerTag,
                       e->head.list);
}

void blood_startJointStreams(Character* ch, s32 lifetime) {
    if (ch == nullptr) return;
    // Ends the streams that an earlier call started for this character. It has to come before the
    // loop, or the new emitters would receive the message as well and die at once.
    object_sendAboutToKind(EMITTER_KIND_JOINT_PAIR, ch, STREAM_MESSAGE);
    static const u8 joints[2] = {13, 12};
    // The two streams mirror each other: joint 13 throws along its negative x axis and joint 12
    // along its positive one.
    static const Vec3f pointsA[2] = {{2.0f, 0.0f, 34.0f}, {-2.0f, 0.0f, 34.0f}};
    static const Vec3f pointsB[2] = {{-15.0f, 0.0f, 34.0f}, {15.0f, 0.0f, 34.0f}};
    for (s32 i = 0; i < 2; i++) {
        JointPairParams p;
        memset(&p, 0, sizeof p);
        p.followedId = ch->id;
        p.character = ch;
        p.joint = joints[i];
        p.pointA = pointsA[i];
        p.pointB = pointsB[i];
        p.flags = lifetime != 0 ? JOINT_PAIR_TIMED : 0;
        // A lifetime of 0 leaves the timed flag clear, so the 300 is not counted down and the
        // stream runs until a message or the loss of the character ends it. Other values must fit
        // in 16 bits.
        p.lifetime = (s16)(lifetime != 0 ? lifetime : 300);
        // Each stream draws its own period, 35 to 100, and pause, 25 to 50, so the two sides do
        // not spurt in step.
        p.period = (s16)math_randomRange(35, 65);
        p.pause = (s16)math_randomRange(25, 25);
        p.restartHook = -1;
        p.spawnHook = JOINT_PAIR_SPAWN_STREAM;
        p.rateHook = -1;
        p.rate = 0.472f;
        // Class 2 is the one that answers the stream message, which is what lets the next call
        // replace these emitters.
        p.jointPairClass = 2;
        p.behaviourHook = -1;
        emitter_createJointPair(&p, 0);
    }
}
