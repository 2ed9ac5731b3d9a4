// Shattering props, debris fans and small scripted effects: props that break into six tumbling model pieces, a fan
// of model debris thrown upwards, a ring and a rectangle of 2D sprites around a point or a prop, removing a
// character with or without a blast, and a per-kind puff of a character.

#include "game/Effects/Shatter/shatter.h"

#include <cmath>
#include <cstring>

#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_random.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/prop.h"
#include "game/flow/lifecycle.h"
#include "game/levels/dynmodel.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/sound/sound_character.h"
#include "port_calltrace.h"

// Builds effects by filling templates and handing them to the model and sprite spawners. The prop
// and fan functions loop over pieces: fx_pieceDefaults resets a template, the caller then sets
// position, velocity, spin and scale, and object_createDlModel takes the result. Randomness comes
// mostly from fx_r16 and fx_u16, whose raw 16-bit values are scaled at each use. The sprite
// functions lay out a ring or a rectangle instead, and the remaining ones choose an effect by map
// or character kind. The table here gives the six piece offsets from the prop's centre, which also
// set the direction each piece flies in.
const Vec3f ShatterOffsets[6] = {{37.2f, -15.0f, -46.8f}, {-19.6f, 49.8f, -47.1f}, {13.8f, 59.7f, 30.0f},
                                 {27.8f, -30.3f, 44.0f},  {-37.4f, -47.6f, -32.9f}, {-48.2f, -16.0f, 30.4f}};

// The three pieces above the centre are turned 0, 120 and 240 degrees, the three below 60, 180 and
// 300, so the six are spread evenly around the prop. Offsets and turns belong together: x 89, z
// -57 lies at about 120 degrees from +z.
const ShatterPieceB ShatterPiecesB[6] = {
    {338, {0, 0}, {-6, 84, 89}, -40, 0, 0},    {338, {0, 0}, {89, 75, -57}, -40, 120, 0},
    {338, {0, 0}, {-79, 59, -57}, -40, 240, 0}, {338, {0, 0}, {92, -60, -59}, 30, 60, 0},
    {338, {0, 0}, {19, -59, -89}, 37, 180, 0},  {338, {0, 0}, {-92, -66, 55}, 36, 300, 0},
};

// The models of the fixed piece list.
static const u8 fx_shatterFixedModels[6] = {7, 2, 3, 8, 9, 10};

// Signed high half and unsigned low half of one raw random value.
// The draw's halves as 16-bit numbers (signed high, unsigned low): shapes, not ranges.
static float fx_r16() { return (float)(s16)(port_traced_random_next() >> 16); }
// Dividing by 65536 gives a fraction from 0 to just under 1; the signed fx_r16 divided the same
// way gives -0.5 to just under 0.5.
static float fx_u16() { return (float)(u16)port_traced_random_next(); }

static Vec3f fx_propPosition(const Prop* prop) {
    return {(float)prop->position[0], (float)prop->position[1], (float)prop->position[2]};
}

// The fields every piece shares.
static void fx_pieceDefaults(DlModelTemplate* t, s32 modelNumber) {
    // Clears the whole template, so this function has to run before a caller sets its own fields.
    // Whatever nobody sets stays zero, such as the rotation in fx_shatterProp.
    memset(t, 0, sizeof *t);
    t->life = 60;
    t->model = dynmodel_load(modelNumber);
    t->valueA = 0.3f;
    t->valueB = -0.7f;
    t->valueC = -0.2f;
    t->half84 = 0xFF02;
    t->modelNumber = (u8)modelNumber;
}

void fx_shatterProp(Prop* prop, s32 modelBase, s32 byte, s32 flags, s32 ownerTag, s32 list) {
    const Vec3f at = fx_propPosition(prop);
    for (s32 i = 0; i < 6; i++) {
        // Flag 2 wins over flag 1. With flag 1 the pieces use consecutive models, so base 1 gives
        // 1 to 6; with neither flag all six share modelBase.
        s32 model = (flags & 2) ? fx_shatterFixedModels[i] : (flags & 1) ? modelBase + i : modelBase;
        const Vec3f& o = ShatterOffsets[i];
        DlModelTemplate t;
        fx_pieceDefaults(&t, model);
        t.position = {at.x + o.x, at.y + o.y, at.z + o.z};
        // The random part spans -2 to 2. Piece 0 has x offset 37.2, giving 2.976 and thus a
        // velocity from about 0.98 to 4.98.
        t.velocity.x = o.x * 0.08f + fx_r16() * (1.0f / 16384.0f);
        // The absolute value sends pieces below the centre upwards too: an offset of -15 gives 7 +
        // 1.2, plus or minus 2.
        t.velocity.y = 7.0f + std::fabs(o.y) * 0.08f + fx_r16() * (1.0f / 16384.0f);
        t.velocity.z = o.z * 0.08f + fx_r16() * (1.0f / 16384.0f);
        t.spin.x = fx_r16() * 5.0f / 65536.0f;
        t.spin.y = fx_r16() * 5.0f / 65536.0f;
        t.spin.z = fx_r16() * 5.0f / 65536.0f;
        t.scale = {1.0f, 1.0f, 1.0f};
        t.radius = 60;
        t.byte89 = (u8)byte;
        object_createDlModel(&t, ownerTag, list);
    }
    // The last argument times a 16-bit draw adds up to about 300, so the ten sprites are 500 to
    // 799 in size.
    fx_spawnSpriteRing(500, 0, 10, ownerTag, list, at.x, at.y - 80.0f, at.z, 70.0f, 0.0045776367f);
}

void fx_shatterPropByMap(Prop* prop, s32 ownerTag, s32 list) {
    // On any map other than 2 and 16 nothing is spawned.
    if (game_currentMap == 2) fx_shatterProp(prop, 1, 1, 1, ownerTag, list);
    else if (game_currentMap == 16) fx_shatterProp(prop, 169, 8, 0, ownerTag, list);
}

void fx_shatterPropB(Prop* prop, s32 ownerTag, s32 list) {
    const Vec3f at = fx_propPosition(prop);
    for (const ShatterPieceB& row : ShatterPiecesB) {
        const Vec3f& o = row.offset;
        DlModelTemplate t;
        fx_pieceDefaults(&t, row.model);
        t.position = {at.x + o.x, at.y + o.y, at.z + o.z};
        t.rotation = {row.rotationX, row.rotationY, 0.0f};
        // Unlike fx_shatterProp there is no random part here, so the pieces fly apart the same way
        // each time; only the y and z spin vary.
        t.velocity = {o.x * 0.09f, std::fabs(o.y) * 0.23f, o.z * 0.09f};
        t.spin.x = row.rotationX * 0.1f;
        t.spin.y = math_randomUnit() * 4.0f - 2.0f;
        t.spin.z = math_randomUnit() * 10.0f - 5.0f;
        t.scale = {2.0f, 2.0f, 2.0f};
        t.half84 = 0x102;
        t.byte89 = 6;
        object_createDlModel(&t, ownerTag, list);
    }
}

void fx_removeCharacter(Character* character) {
    // The blast takes the character as its argument, so it has to be spawned before
    // character_free.
    if (character->kind == 51) fx_spawnBlastEffect(character);
    character_free(character, 1);
}

void fx_spawnSparkFan(s32 count, s32 model, s32 byte, s32 life, float x, float y, float z, float speed,
                      float scaleMin, float scaleMax, float spread, float fall, s32 ownerTag, s32 list) {
    for (s32 i = 0; i < count; i++) {
        DlModelTemplate t;
        fx_pieceDefaults(&t, model);
        // spread is the full width, not a radius: 100 places pieces from -50 to just under 50
        // around the given point.
        t.position.x = x + fx_r16() * spread / 65536.0f;
        t.position.y = y + fx_r16() * spread / 65536.0f;
        t.position.z = z + fx_r16() * spread / 65536.0f;
        // The factor is 15 / 65536, so sideways velocity lies between -7.5 and 7.5; the spin
        // factor below is 10 / 65536, for -5 to 5.
        t.velocity.x = fx_r16() * 0.00022888184f;
        // Varies the speed by a fifth either way: 10 gives 8 to just under 12.
        t.velocity.y = speed * (0.8f + fx_u16() * 0.4f / 65536.0f);
        t.velocity.z = fx_r16() * 0.00022888184f;
        t.spin.x = fx_r16() * 0.00015258789f;
        t.spin.y = fx_r16() * 0.00015258789f;
        t.spin.z = fx_r16() * 0.00015258789f;
        t.scale.x = scaleMin + fx_u16() / 65536.0f * (scaleMax - scaleMin);
        t.scale.y = scaleMin + fx_u16() / 65536.0f * (scaleMax - scaleMin);
        t.scale.z = scaleMin + fx_u16() / 65536.0f * (scaleMax - scaleMin);
        // life, valueA, valueB and half84 replace what fx_pieceDefaults set; valueC keeps its
        // default.
        t.life = life;
        t.valueA = fall * -0.75f;
        t.valueB = fall;
        // Equals 20 plus 20 times the mean scale, so a mean of 1 gives 40. The result is kept in a
        // byte, and a mean scale of 12 would give 260 and wrap to 4.
        t.radius = (u8)(s32)(20.0f + (t.scale.x + t.scale.y + t.scale.z) * 6.6666667f);
        t.byte89 = (u8)byte;
        t.half84 = 0x101;
        object_createDlModel(&t, ownerTag, list);
    }
}

void fx_spritesAroundRect(Prop* prop, s32 a, s32 b, s32 count, float halfX, float halfZ, float offsetX,
                          float offsetY, float offsetZ, float scale, s32 spriteCount, s32 ownerTag, s32 list) {
    const Vec3f at = fx_propPosition(prop);
    const Vec3f c = {at.x + offsetX, at.y + offsetY, at.z + offsetZ};
    // The corners run around the rectangle, each sharing an edge with the next; swapping two would
    // make the outline cross itself.
    const Vec3f corners[4] = {{c.x + halfX, c.y, c.z + halfZ},
                              {c.x - halfX, c.y, c.z + halfZ},
                              {c.x - halfX, c.y, c.z - halfZ},
                              {c.x + halfX, c.y, c.z - halfZ}};
    // b is passed ahead of a, the reverse of this function's own parameter order.
    spritefx_alongOutline(corners, b, a, count, c.x, c.z, scale, spriteCount, ownerTag, list);
}

void fx_propOutlineSprites(Prop* prop, s32 ownerTag, s32 list) {
    static const struct {
        u8 id, a, b, count;
        float halfX, halfZ, x, y, z, scale;
        u8 sprites;
    } rows[] = {
        {235, 2, 5, 20, 400, 500, 0, -1270, 0, 1.0f, 20},
        {246, 2, 5, 4, 200, 400, -1800, -1000, -1200, 1.0f, 10},
        {248, 2, 5, 4, 100, 160, -2500, -650, 0, 0.5f, 4},
        {249, 1, 5, 4, 200, 100, 100, -300, 0, 1.0f, 4},
    };
    // The ids are distinct, so at most one row matches, and a prop with another id gets no
    // sprites.
    for (const auto& r : rows)
        if (r.id == prop->id)
            fx_spritesAroundRect(prop, r.a, r.b, r.count, r.halfX, r.halfZ, r.x, r.y, r.z, r.scale, r.sprites,
                                 ownerTag, list);
}

void fx_spawnSpriteRing(s32 size, s32 colourIndex, s32 count, s32 ownerTag, s32 list, float x, float y, float z,
                        float radius, float sizeSpread) {
    // The colour table has one entry; callers pass index 0, and any other
    // index takes it too rather than reading past the table.
    static const u8 colours[1][3] = {{69, 83, 104}};
    // Also keeps the division below from dividing by zero.
    if (count <= 0) return;
    const u8* rgb = colours[0];
    const s32 step = 65535 / count;
    for (s32 i = 0; i < count; i++) {
        // Spreads the sprites over a 256-step turn: with count 10 the step is 6553, so sprite 1
        // sits at angle 25 and sprite 9 at 230.
        s32 a = ((i * step) >> 8) & 0xFF;
        float sine = math_sinByte((u32)a), cosine = math_cosByteWrapped(a);
        // An outward vector of length 200, passed on as high and low bytes. The u16 cast keeps the
        // high byte of a negative value within 0 to 255: -200 becomes 255 and 56.
        s16 outX = (s16)(s32)(200.0f * sine), outZ = (s16)(s32)(200.0f * cosine);
        s16 value = (s16)(s32)((float)size + fx_u16() * sizeSpread);
        s32 life = 10 + (s32)math_randomBelow(16);
        spritefx_createSprite((s16)(s32)(x + radius * sine), (s16)(s32)y, (s16)(s32)(z + radius * cosine), 13, 0,
                              rgb[0], rgb[1], rgb[2], 0, 0, 0, 0, 2, (u16)outX >> 8, outX & 0xFF, (u16)outZ >> 8,
                              outZ & 0xFF, 0, 0, 5, 0, 0, 0, value, value, life, 100, 0, 0, ownerTag, list);
    }
}

void fx_characterPuffByKind(Character* character, s32 arg) {
    switch (character->kind) {
    case 19:
    case 35:
        psys_characterPuffs(character, arg);
        sound_playOnCharacter(105, character, 32000, 200, 2000);
        break;
    case 30:
        wobj_characterAction30(character, arg, 1);
        break;
    case 84:
        // This call only reaches the port_left_out report below, so kind 84 shows no puff.
        fxobj_characterAction84(character, arg, 1);
        break;
    default:
        break;
    }
}

// The kind-84 character routine of the puff by kind: game data the port does
// not hold.
void fxobj_characterAction84(Character* ch, s32 arg, s32 one) {
    (void)ch, (void)arg, (void)one;
    port_left_out("fxobj_characterAction84");
}
