// The burst members read their records in field order and draw their random
// values in the order given (checked on the spawned objects and the
// recorded spawn arguments); the plane record's cases; the ring bursts; and
// the shared effect routines' heading packing, rumbles, shakes and the aim
// line's meeting with a plane.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/DropletStream/dropletstream.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/Streak/streak.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_ring.h"
#include "game/objects/quad.h"
#include "game/core/timed_task.h"
#include "game/particles/particle_marks.h"
#include "game/particles/particle_presets.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/player/view_shake.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/core/objsprite.h"
#include "game/particles/pad.h"
#include "game/particles/light_record.h"
#include "ribbon_fakes.h"
#include "support/effect_harness.h"

namespace {

// Checks that burst members turn a parameter record into spawned objects with the right values and
// use up their random numbers in a fixed order. A test fills a record, scripts the integer and
// float draws, calls the member, then compares a string of draw letters and the fields of the
// objects found in the global lists. The same fixture covers the plane and polygon helpers, ring
// pieces and the shared routines for attacks, rumbles, shakes, aiming, muzzles and flashes.
// Setting up resets the world and the fakes, and fixes one view and the frame timing, since the
// objects, calls and draws are global state.
class BurstMembers : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        rbfakes_reset();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 2;
    }
};

// The live objects of a kind in list order of creation (newest first in the list).
std::vector<ObjectHeader*> objectsOf(s32 kind, s32 list) {
    std::vector<ObjectHeader*> out;
    // The list runs from newest to oldest, so inserting at the front turns it round and index 0 is
    // the first object made.
    for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.insert(out.begin(), o);
    return out;
}

// The particles made, oldest first (every particle kind, list by list).
std::vector<Particle*> madeParticles() {
    std::vector<Particle*> out;
    // Age orders the particles within one kind of one list; across lists and kinds the order is
    // that of these loops.
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o : objectsOf(kind, list)) out.push_back((Particle*)o);
    return out;
}

// The kind-5 sprite records made, oldest first.
std::vector<SpriteRecord> kind5Sprites() {
    std::vector<SpriteRecord> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o : objectsOf(OBJSPRITE_KIND_EXTENDED, list)) {
            SpriteRecord r;
            // The sprite record lies straight after the object header. It is copied out, so later
            // changes to the object don't show in the result.
            memcpy(&r, (u8*)o + sizeof(ObjectHeader), sizeof r);
            out.push_back(r);
        }
    return out;
}

// Integer and float draws come from separate scripts, and the order string writes r for an integer
// and f for a float. A value is its minimum plus the draw, with float draws first multiplied by
// the range: speed is 2 + 0.5 * 4 = 4.
TEST_F(BurstMembers, SpriteParticlesInAConeReadTheirRecordInFieldOrder) {
    BurstCone cone = {0, 0, 0, 0};
    BurstSpriteParams p;
    memset(&p, 0, sizeof p);
    p.position = {1.0f, 2.0f, 3.0f};
    p.countMin = 1, p.countRange = 0;
    p.speedMin = 2.0f, p.speedRange = 4.0f;
    p.lifeMin = 30, p.lifeRange = 9;
    p.sizeAMin = -0.5f, p.sizeARange = 0.2f;
    p.shadeMin = 100, p.shadeRange = 50;
    p.sizeBMin = 3.0f, p.sizeBRange = 2.0f;
    p.picker = 6;
    p.chanceA = 0.5f;
    p.styleByte = 1;
    p.chanceB = 0.25f;
    // count; yaw, pitch; speed, size A, life, shade, size B, flag A, flag B
    fx_random_ints({0, 0, 0, 4, 13});
    // The last two draws sit on opposite sides of their chances: 0.4 is below chanceA at 0.5, and
    // 0.3 is above chanceB at 0.25.
    fx_random_floats({0.5f, 0.5f, 0.5f, 0.4f, 0.3f});
    GroundHit ground;
    burst_spriteParticlesInCone(&cone, &p, &ground, 8, 1);
    // The sprite drop then draws its sprite (102 or 103), its mirrors, two
    // wobble angles, two rates and two amplitudes.
    EXPECT_EQ(fx_random_order(), "rrrffrrfff" "rrrrrrrff");
    std::vector<Particle*> made = madeParticles();
    ASSERT_EQ(made.size(), 1u);
    const Particle* q = made[0];
    EXPECT_EQ(q->head.ownerTag, 8);
    EXPECT_EQ(objectsOf(q->head.kind, 1).size(), 1u);
    EXPECT_EQ(q->t.position.x, 1.0f);
    EXPECT_EQ(q->t.position.y, 2.0f);
    EXPECT_EQ(q->t.position.z, 3.0f);
    EXPECT_EQ(q->t.velocity.x, 0.0f);
    EXPECT_EQ(q->t.velocity.y, 0.0f);
    // A zero yaw and pitch send the piece along +z, so the whole speed of 4 shows up in this one
    // component.
    EXPECT_EQ(q->t.velocity.z, 4.0f);
    // The life drawn is 30 + 4 = 34; the spawned particle carries 18 ticks more.
    EXPECT_EQ(q->t.life, 34 + 18);
    // Size A of the record ends up as gravity: -0.5 + 0.5 * 0.2 = -0.4.
    EXPECT_FLOAT_EQ(q->t.gravity, -0.4f);
    EXPECT_EQ(q->t.sprite, 103);            // the even draw: sprite 103, drawn at 0.7 of size 4
    EXPECT_FLOAT_EQ(q->t.sizeX, 2.8f);
    EXPECT_EQ(q->t.alpha, 113);
    EXPECT_EQ(q->t.behaviourHook, 33);      // landing
    EXPECT_EQ(q->t.renderPreset, 0x4403);   // lit
    ParticleDropData d;
    // The extra data is a raw byte area, so it is copied into a typed record instead of being read
    // through a cast pointer.
    memcpy(&d, q->data, sizeof d);
    EXPECT_EQ(d.material, 6);
    EXPECT_FLOAT_EQ(d.markScale, 1.4f);
    EXPECT_FLOAT_EQ(d.splashScale, 1.4f);
    EXPECT_EQ(d.options, 0);                // wobbles, no bounce
}

// The cone's yaw of 64 is a quarter turn of 256, so the speed of 10 must appear along x and not
// along z.
TEST_F(BurstMembers, SystemPresetsMakeRibbonsOfTheMaterialFromTheirRecord) {
    BurstCone cone = {64, 0, 0, 0};
    BurstPresetParams p;
    memset(&p, 0, sizeof p);
    p.position = {5.0f, 6.0f, 7.0f};
    p.scaleBMin = 2.0f, p.scaleBRange = 1.0f;
    p.scaleAMin = 0.5f, p.scaleARange = 0.5f;
    p.speedMin = 10.0f, p.speedRange = 0.0f;
    p.countMin = 1, p.countRange = 0;
    p.valueEMin = 5, p.valueERange = 3;
    p.lifeMin = 40, p.lifeRange = 10;
    p.shadeMin = 155, p.shadeRange = 100;
    p.preset = 3;
    p.chance = 0.5f;
    p.styleA = 16, p.styleB = 15, p.styleC = 77;
    // count; yaw, pitch; speed, scale A, life, shade, scale B, value E, flag
    fx_random_ints({0, 0, 0, 4, 200, 2});
    // The floats serve speed, scale A, scale B and the flag: 0.5 + 0.5 * 0.5 = 0.75 and 2 + 0.5 *
    // 1 = 2.5. The last, 0.25, is below the chance of 0.5, so marks are asked for.
    fx_random_floats({0.0f, 0.5f, 0.5f, 0.25f});
    burst_systemPresetsInCone(&cone, &p, nullptr, 9, 1);
    EXPECT_EQ(fx_random_order(), "rrrffrrfrf");
    std::vector<ObjectHeader*> made = objectsOf(PSYS_KIND, 1);
    ASSERT_EQ(made.size(), 1u);
    ParticleSystem* s = (ParticleSystem*)made[0];
    const RibbonParams* r = ribbon_params(s);
    EXPECT_EQ(s->t.psClass, (u32)RIBBON_CLASS);
    EXPECT_EQ(s->t.timer, 44 + 16);
    EXPECT_EQ(s->t.flags, 0x35);
    EXPECT_EQ(s->t.capacity, 7);          // value E
    EXPECT_EQ(s->t.lightingWord, 77u);    // style C
    EXPECT_FLOAT_EQ(r->halfWidth, 2.5f);  // scale B
    EXPECT_FLOAT_EQ(r->gravity, 0.75f);   // scale A
    EXPECT_NEAR(r->xSpeed, 10.0f, 1e-4f);
    // An integer draw is reduced modulo the range plus one, so both ends can occur: 200 % 101 =
    // 99, which gives an alpha of 254.
    EXPECT_EQ(r->alpha, 155 + 200 % 101);
    EXPECT_EQ(r->fadeStart, 16);
    EXPECT_EQ(r->fadeRate, 15);
    EXPECT_EQ(r->flags & 0x03, 0x03);  // marks asked: the ground test
    EXPECT_EQ(r->groundHook, 7);
    EXPECT_EQ(r->altGroundHook, 4);
    EXPECT_EQ(r->render.combinePreset, 70);
    EXPECT_EQ(r->render.primMode, 0x0C);
    EXPECT_EQ(s->lights.count, 2u);
    // The preset's own data follows the ribbon parameters in the extra area, so their size is the
    // offset to it.
    const PresetSystemExtra* e = (const PresetSystemExtra*)(s->extra + RIBBON_PARAMS_SIZE);
    EXPECT_FLOAT_EQ(e->markScale, 1.7f);
    EXPECT_FLOAT_EQ(e->splashScale, 1.7f);
    EXPECT_EQ(e->material, 3);
    EXPECT_EQ(s->head.ownerTag, 9);
}

// The record holds packed halves and words that the creation block reads as smaller fields, so the
// packed values are chosen to make each part recognisable.
TEST_F(BurstMembers, ConeStreamsFillTheCreationBlockInItsFieldOrder) {
    BurstSet8Params p;
    memset(&p, 0, sizeof p);
    p.countMin = 1;
    p.position = {1.0f, 2.0f, 3.0f};
    p.floatAMin = 4.0f, p.floatARange = 2.0f;
    p.floatBMin = -1.0f;
    p.speedMin = 8.0f;
    p.elementMin = 3, p.elementRange = 2;
    p.timerMin = 17, p.timerRange = 18;
    p.systemFlags = 1;
    p.blockHalf = 0x204;
    p.blockByte = 3;
    const u8 a[4] = {255, 200, 200, 255}, ar[4] = {0, 55, 55, 0};
    memcpy(p.colourAMin, a, 4);
    memcpy(p.colourARange, ar, 4);
    memset(p.colourBMin, 9, 4);
    p.extraMin = 255;
    p.blockBytes[0] = 1, p.blockBytes[1] = 36;
    p.blockWords[0] = 0x200005, p.blockWords[1] = 0x60600, p.blockWords[2] = 0x240007;
    p.blockHalf2 = 1;
    p.blockWord4 = 0x3F800000;
    p.blockHalf3 = 255;
    // count; elements, timer; float A, float B; yaw, pitch; speed; nine bytes
    fx_random_ints({0, 1, 5, 0, 0, 0, 10, 20, 0, 0, 0, 0, 0, 0});
    fx_random_floats({0.5f, 0.0f, 0.0f});
    burst_particleSystemsInCone(&p, 4, 1);
    EXPECT_EQ(fx_random_order(), "rrrffrrfrrrrrrrrr");
    std::vector<ObjectHeader*> made = objectsOf(PSYS_KIND, 1);
    ASSERT_EQ(made.size(), 1u);
    ParticleSystem* s = (ParticleSystem*)made[0];
    const DropletStreamParams* d = dropstream_params(s);
    EXPECT_EQ(s->t.psClass, (u32)DROPSTREAM_CLASS);
    EXPECT_EQ(s->t.capacity, 4);
    EXPECT_EQ(s->t.timer, 22);
    EXPECT_EQ(s->t.flags, 1);
    EXPECT_FLOAT_EQ(d->width, 5.0f);
    EXPECT_FLOAT_EQ(d->gravity, -1.0f);
    EXPECT_NEAR(d->velocityZ, 8.0f, 1e-4f);
    // The low byte of 0x204 gives the flags 0x04 and the high byte gives the primitive mode 0x02,
    // so the byte order matters here.
    EXPECT_EQ(d->flags, 0x04);  // the half-word 0x204 as the game's memory holds it
    EXPECT_EQ(d->primMode, 0x02);
    EXPECT_EQ(d->envMode, 3);
    // Nine bytes are compared in one go: colour A with its draws 10 and 20 on the middle channels
    // (200 + 10, 200 + 20), colour B without change, then the extra byte.
    const u8 colours[9] = {255, 210, 220, 255, 9, 9, 9, 9, 255};
    EXPECT_EQ(memcmp(d->colour, colours, 9), 0);
    EXPECT_EQ(d->renderPreset, 1);
    EXPECT_EQ(d->geometrySet, 0x200005u);
    // 7 and 36 are the low and the high half of the word 0x240007.
    EXPECT_EQ(d->fadeStart, 7);
    EXPECT_EQ(d->fadeStep, 36);
    EXPECT_EQ(d->shrinkStart, 1);
    // The word 0x3F800000 is the bit pattern of the float 1.0; it is carried over as bits and not
    // converted as a number.
    EXPECT_FLOAT_EQ(d->shrinkFactor, 1.0f);
    // The low byte of 255 is 0xFF, which reads as -1 in a signed byte; the high byte is 0 and
    // gives the behaviour step.
    EXPECT_EQ(d->motionStep, -1);
    EXPECT_EQ(d->behaviourStep, 0);  // grow
}

// Runs three members one after the other in the same world. Their objects have different kinds, so
// each lookup finds its own, but the random script must be reset between them.
TEST_F(BurstMembers, RibbonMembersAndTemplateParticlesAndStreaksReadTheirRecords) {
    BurstRibbonParams r;
    memset(&r, 0, sizeof r);
    r.position = {1.0f, 1.0f, 1.0f};
    r.halfWidthMin = 2.0f, r.halfWidthRange = 2.0f;
    r.gravityMin = 0.3f, r.gravityRange = 0.2f;
    r.speedMin = 5.0f;
    r.countMin = 1;
    r.elementMin = 6, r.elementRange = 2;
    r.timerMin = 30, r.timerRange = 5;
    r.texture = 4, r.systemFlags = 1, r.ribbonFlags = 0x08;
    r.steps = {1, 7, 0, 0, 0, 0};
    r.brightness = 200, r.alphaMin = 100, r.alphaRange = 50;
    r.render = ribbon_sparkRenderBlock;
    // Fade start in the upper half, fade rate in the lower: 12 and 20 in the checks below.
    r.fadeWord = 12 << 16 | 20;
    r.drawWord = 5;
    // yaw, pitch (16-bit); speed; alpha; elements; timer; half width; gravity
    fx_random_ints({0, 0, 0, 7, 1, 3});
    fx_random_floats({0.0f, 0.5f, 0.5f});
    burst_particleSystemsBySine(&r, 3, 1);
    EXPECT_EQ(fx_random_order(), "rrrfrrrff");
    ParticleSystem* s = (ParticleSystem*)objectsOf(PSYS_KIND, 1).at(0);
    const RibbonParams* q = ribbon_params(s);
    EXPECT_EQ(s->t.capacity, 7);
    EXPECT_EQ(s->t.timer, 33);
    EXPECT_EQ(s->t.lightingWord, 5u);
    EXPECT_EQ(q->alpha, 107);
    EXPECT_FLOAT_EQ(q->halfWidth, 3.0f);
    EXPECT_FLOAT_EQ(q->gravity, 0.4f);
    EXPECT_NEAR(q->zSpeed, 5.0f, 1e-4f);
    EXPECT_EQ(q->fadeStart, 12);
    EXPECT_EQ(q->fadeRate, 20);
    EXPECT_EQ(q->texture, 4);
    EXPECT_EQ(q->brightness, 200);
    EXPECT_EQ(q->fadeStep, 7);

    BurstTemplateParams t;
    memset(&t, 0, sizeof t);
    t.countMin = 1;
    t.sprite = 12;
    t.renderPreset = 0x1203;
    t.lifeMin = 20, t.lifeRange = 4;
    t.animSpeedMin = 100, t.animSpeedRange = 9;
    t.alphaMin = 50, t.alphaRange = 10;
    t.sizeMin = 2.0f, t.sizeRange = 2.0f;
    t.position = {9.0f, 8.0f, 7.0f};
    t.speedMin = 3.0f;
    t.gravityMin = -1.0f, t.gravityRange = 1.0f;
    t.flags = 0x207;
    t.colourModes = 0x0702;
    t.typeByte = 2;
    t.tailWord = 0xABCD1234;
    // count; yaw, pitch; speed; life; animation speed; size; gravity; alpha
    fx_random_reset();
    fx_calls.clear();
    fx_random_ints({0, 0, 0, 3, 4, 5});
    fx_random_floats({0.0f, 0.25f, 0.5f});
    // The 2 is the view mask, 6 the owner and 1 the list, as the checks on the made particle show.
    burst_particlesFromTemplate(&t, 2, 6, 1);
    EXPECT_EQ(fx_random_order(), "rrrfrrffr");
    ASSERT_EQ(madeParticles().size(), 1u);
    Particle* made = madeParticles()[0];
    const ParticleTemplate& pt = made->t;
    EXPECT_EQ(pt.life, 23);
    EXPECT_EQ(pt.animSpeed, 104);
    // One size draw serves both axes: 2 + 0.25 * 2 = 2.5 for x and y.
    EXPECT_FLOAT_EQ(pt.sizeX, 2.5f);
    EXPECT_FLOAT_EQ(pt.sizeY, 2.5f);
    EXPECT_FLOAT_EQ(pt.gravity, -0.5f);
    EXPECT_EQ(pt.alpha, 55);
    EXPECT_EQ(pt.sprite, 12);
    EXPECT_EQ(pt.viewMask, 2);
    // The colour modes 0x0702 split into the primitive mode 7 in the high byte and the environment
    // mode 2 in the low byte.
    EXPECT_EQ(pt.primMode, 7);
    EXPECT_EQ(pt.envMode, 2);
    // A type-2 particle in list 1 with owner 6; the tail word in its extra bytes.
    EXPECT_EQ(made->head.kind, PARTICLE_KIND_TYPE2);
    EXPECT_EQ(made->head.list, 1);
    EXPECT_EQ(made->head.ownerTag, 6);
    u32 tail;
    memcpy(&tail, made->data, 4);
    EXPECT_EQ(tail, 0xABCD1234u);

    BurstStreakParams k;
    memset(&k, 0, sizeof k);
    k.countMin = 1;
    k.start = {0.0f, 50.0f, 0.0f};
    k.wideSpeedMin = 1.0f, k.tipSpeedMin = 2.0f, k.tipSpeedRange = 2.0f;
    k.flags = STREAK_TIMED;
    k.lifeMin = 10, k.lifeRange = 5;
    k.presets = 0x1003;
    k.halfWidthMin = 1.0f, k.halfWidthRange = 1.0f;
    k.alphaMin = 200, k.alphaRange = 20;
    k.typeByte = 1;
    // count; yaw, pitch; wide speed; tip speed; life; half width; alpha
    fx_random_reset();
    fx_random_ints({0, 0, 0, 2, 7});
    fx_random_floats({0.0f, 0.5f, 0.5f});
    burst_streaksFromRecord(&k, 5);
    EXPECT_EQ(fx_random_order(), "rrrffrfr");
    // This member takes no list argument and puts its streaks in list 0; the type byte 1 chooses
    // the kind.
    std::vector<ObjectHeader*> streaks = objectsOf(STREAK_KIND_TYPE1, 0);
    ASSERT_EQ(streaks.size(), 1u);
    Streak* st = (Streak*)streaks[0];
    EXPECT_NEAR(st->wideVelocity.z, 10.0f, 1e-4f);  // the direction has length 10
    // The tip speed is 2 + 0.5 * 2 = 3, times the direction's length of 10. The wide end has speed
    // 1 and so moves at 10.
    EXPECT_NEAR(st->tipVelocity.z, 30.0f, 1e-4f);
    EXPECT_EQ(st->life, 12);
    EXPECT_FLOAT_EQ(st->halfWidth, 1.5f);
    EXPECT_EQ(st->alpha, 207);
    EXPECT_EQ(st->presets, 0x1003);
    EXPECT_EQ(st->head.ownerTag, 5);
}

TEST_F(BurstMembers, KindFiveSpritesAndDiscEffectSpritesReadTheirRecords) {
    BurstKind5Params k;
    memset(&k, 0, sizeof k);
    k.position = {10.5f, -2.25f, 3.0f};
    // The record is still zero apart from its position, so the count comes out as 0 and no sprite
    // may appear.
    burst_kind5SpritesFromRecord(&k, 4, 1);  // a count of 0
    EXPECT_TRUE(kind5Sprites().empty());
    k.countMin = 1;
    k.yawMin = 64, k.pitchMin = 0;
    k.speedMin = 256.0f;
    k.lifeMin = 30, k.lifeRange = 9;
    k.gravityMin = 5, k.fadeMin = 0x1F4;
    k.hookByte = 3, k.spriteFlags = 0x81, k.frameSpeed = 0x80;
    k.scaleAMin = 100, k.scaleBMin = 200, k.scaleBRange = 10;
    // An arbitrary number in place of an image address; the test compares the pointer and does not
    // follow it.
    k.image = 0x1234;
    k.shade = 90, k.alpha = 200;
    // count; yaw, pitch; speed; life, gravity, fade, scale A, scale B
    fx_random_reset();
    fx_random_ints({0, 0, 0, 4, 0, 0, 0, 7});
    fx_random_floats({0.0f});
    burst_kind5SpritesFromRecord(&k, 4, 1);
    EXPECT_EQ(fx_random_order(), "rrrfrrrrr");
    ASSERT_EQ(kind5Sprites().size(), 1u);
    const SpriteRecord r = kind5Sprites()[0];
    EXPECT_EQ(r.image, (const void*)(uintptr_t)0x1234);
    EXPECT_EQ(r.pos[0], 10);
    // The fraction is kept in 256ths: 10.5 splits into 10 and 0.5 * 256 = 0x80.
    EXPECT_EQ(r.fracX, 0x80);
    EXPECT_EQ(r.pos[1], -2);
    // The whole part is cut toward zero to -2, while the fraction is the low byte of the scaled
    // value: -2.25 * 256 = -576, whose low byte is 0xC0.
    EXPECT_EQ(r.fracY, (u8)(s32)(-2.25f * 256.0f));
    EXPECT_EQ(r.frameHook, 3);
    EXPECT_EQ(r.flags, 0x81);
    EXPECT_EQ(r.animSpeed, 0x80);
    EXPECT_EQ(r.colour[0], 90);
    EXPECT_EQ(r.colour[3], 200);
    EXPECT_EQ(r.life, 34);
    EXPECT_EQ(r.gravity, 5);
    // 0x1F4 doesn't fit in the byte, so 0xF4 is left, which is -12 as a signed value.
    EXPECT_EQ(r.fade, (s8)0xF4);  // the low 8 bits
    EXPECT_EQ(r.scaleX, 100);
    EXPECT_EQ(r.scaleY, 207);
    EXPECT_EQ(r.speedX, 256);  // yaw 64: along x
    EXPECT_EQ(r.speedZ, 0);
    // Kind 5 (not 66) in list 1 with owner 4 and no end callback.
    ObjSpriteExtended* made = (ObjSpriteExtended*)objectsOf(OBJSPRITE_KIND_EXTENDED, 1)[0];
    EXPECT_EQ(made->header.ownerTag, 4);
    EXPECT_EQ(made->end, -1);

    BurstFxSpriteParams f;
    memset(&f, 0, sizeof f);
    f.countMin = 1;
    f.facing = {0.0f, 1.0f, 0.0f};
    const s16 tri[9] = {0, 0, 0, 10, 0, 0, 0, 0, 10};
    memcpy(f.tri, tri, sizeof tri);
    f.spriteWord[0] = 5, f.spriteWord[1] = 1, f.spriteWord[2] = 3, f.spriteWord[3] = 0x22;
    f.lifeMin = 50, f.lifeRange = 10;
    f.halfSizeMin = 2.0f;
    f.spriteFlags = 0x11;
    f.alphaMin = 100;
    f.speedMin = 0.002f;
    f.colourModes = 0x0702;
    f.fadeWord = 8 << 16 | 30;
    f.extraWord = 99;
    // count; angle; radius, speed, life, half size, three angles; alpha; value, spin x, spin z; two image bits
    fx_random_reset();
    fx_random_ints({0, 0, 0, 1, 1});
    // Radius and speed get 0. The third float is the life: 50 + 0.5 * 10 = 55, drawn here as a
    // float where the other records in these tests use an integer.
    fx_random_floats({0.0f, 0.0f, 0.5f});
    burst_fxSpritesOnPolygon(&f, 6, 1);
    EXPECT_EQ(fx_random_order(), "rrfffffffrfffrr");
    std::vector<ObjectHeader*> sprites = objectsOf(FXSPRITE_KIND, 1);
    ASSERT_EQ(sprites.size(), 1u);
    FxSprite* made5 = (FxSprite*)sprites[0];
    const FxSpriteTemplate& t = made5->t;
    EXPECT_EQ(t.spriteId, 5);
    EXPECT_EQ(t.combinePreset, 0x22);
    EXPECT_EQ(t.life, 55);
    // The record's 0x11 is kept and one further bit, 0x8000000, is added by the member.
    EXPECT_EQ(t.flags, 0x8000011u);
    EXPECT_EQ(t.primMode, 7);
    EXPECT_EQ(t.fadeStart, 8);
    EXPECT_EQ(t.fadeRate, 30);
    // Update handler 25, vertex builder 23, owner 6.
    EXPECT_EQ(made5->updateHandler, 25);
    EXPECT_EQ(made5->vertexBuilder, 23);
    EXPECT_EQ(made5->head.ownerTag, 6);
    BurstFxSpriteExtra e;
    memcpy(&e, made5->extra, sizeof e);
    EXPECT_NEAR(e.velocity.y, 2.0f, 1e-3f);  // the normal (length 1000) times the speed
    EXPECT_EQ(e.extraWord, 99);
}

// No draws are scripted before the first call and all its ranges are zero, so the fields equal
// their minimums while the order string still shows which draws were made.
TEST_F(BurstMembers, SparkRibbonsAndPolygonRibbonsAndTheCutsceneShower) {
    BurstRibbonAtParams a;
    memset(&a, 0, sizeof a);
    a.position = {0.0f, 10.0f, 0.0f};
    a.halfWidthMin = 1.0f, a.gravityMin = 0.2f, a.speedMin = 3.0f;
    a.countMin = 1, a.elementMin = 4, a.timerMin = 20;
    a.texture = 6, a.ribbonFlags = 0x08, a.brightness = 150, a.alpha = 90;
    a.steps = {1, 3, 0, 0, 0, 0};
    // count; yaw, pitch; speed; elements; timer; half width; gravity (no alpha draw)
    burst_particleSystemsAt(&a, 12);
    EXPECT_EQ(fx_random_order(), "rrrfrrff");
    // The member has no list argument; its ribbon is found in list 1.
    ParticleSystem* s = (ParticleSystem*)objectsOf(PSYS_KIND, 1).at(0);
    EXPECT_EQ(s->t.flags, PSYS_TIMED);
    EXPECT_EQ(s->t.capacity, 4);
    // The alpha is copied straight from the record, which is why the order string has one integer
    // fewer than the sine member's.
    EXPECT_EQ(ribbon_params(s)->alpha, 90);
    EXPECT_EQ(ribbon_params(s)->render.geometryClear, 0x160600u);
    EXPECT_EQ(ribbon_params(s)->fadeStep, 3);
    EXPECT_EQ(s->head.ownerTag, 12);

    BurstRibbonPolygonParams q;
    memset(&q, 0, sizeof q);
    q.facing = {0.0f, -1.0f, 0.0f};
    const s16 tri[9] = {0, 0, 0, 10, 0, 0, 0, 0, 10};
    memcpy(q.tri, tri, sizeof tri);
    q.speedMin = 0.01f;
    q.countMin = 1, q.elementMin = 5, q.timerMin = 9;
    // count; angle, radius; speed; alpha; elements; timer; half width; gravity
    fx_random_reset();
    burst_particleSystemsOnPolygon(&q, 255, 0);
    EXPECT_EQ(fx_random_order(), "rrffrrrff");
    ParticleSystem* p = (ParticleSystem*)objectsOf(PSYS_KIND, 0).at(0);
    // The speed of 0.01 is multiplied by the normal's length of 1000, and the sign follows the
    // facing vector, which points down.
    EXPECT_NEAR(ribbon_params(p)->startSpeed, -10.0f, 1e-3f);  // the normal turned to face down, length 1000

    const Vec3f at = {1.0f, 2.0f, 3.0f};
    particle_spawnCutsceneBurst(&at, 4, 2, 7, 1);
    s32 showers = 0;
    for (ObjectHeader* o : objectsOf(PSYS_KIND, 1)) {
        ParticleSystem* m = (ParticleSystem*)o;
        // The spark ribbon with owner 12 is in the same list, so the cutscene's ribbons are picked
        // out by their owner 7.
        if (m->head.ownerTag != 7) continue;
        showers++;
        EXPECT_EQ(((const PresetSystemExtra*)(m->extra + RIBBON_PARAMS_SIZE))->material, 2);
    }
    EXPECT_EQ(showers, 4);
}

// Follows the plane record through its cases: axes missing, no normal at all, axes supplied, a
// disc without radius, and planes built from triangles.
TEST_F(BurstMembers, PlaneCases) {
    BurstPlane plane;
    memset(&plane, 0, sizeof plane);
    plane.normal = {0.0f, 3.0f, 4.0f};
    EXPECT_EQ(burst_completePlane(&plane), 1);
    EXPECT_EQ(plane.flags, 7);
    // The normal (0, 3, 4) has length 5 and is stretched to 1000, giving (0, 600, 800); the two
    // axes are made unit length instead.
    EXPECT_NEAR(vec_length(&plane.normal), 1000.0f, 1e-2f);
    EXPECT_NEAR(vec_length(&plane.axisA), 1.0f, 1e-5f);
    EXPECT_NEAR(vec_length(&plane.axisB), 1.0f, 1e-5f);

    BurstPlane zero;
    memset(&zero, 0, sizeof zero);
    // A zero normal has no direction to scale, and the caller learns this from the result 0.
    EXPECT_EQ(burst_completePlane(&zero), 0);

    // Axes given but not unit: they are normalised.
    BurstPlane given;
    memset(&given, 0, sizeof given);
    // The flag says that the axes are supplied, so they keep their directions and have their
    // lengths corrected: 5 and 0.5 both become 1.
    given.flags = BURST_PLANE_AXES_SET;
    given.normal = {0.0f, 2.0f, 0.0f};
    given.axisA = {5.0f, 0.0f, 0.0f};
    given.axisB = {0.0f, 0.0f, 0.5f};
    EXPECT_EQ(burst_completePlane(&given), 1);
    EXPECT_EQ(given.flags, 7);
    EXPECT_FLOAT_EQ(given.axisA.x, 1.0f);
    EXPECT_FLOAT_EQ(given.axisB.z, 1.0f);

    // Radius 0: the normal times the scale.
    plane.radius = 0.0f;
    // Draws other than zero are scripted on purpose: with radius 0 they must not move the point
    // off the scaled normal, here (0, 300, 400).
    fx_random_ints({77});
    fx_random_floats({0.9f});
    Vec3f out;
    burst_randomPointOnDisc(&plane, &out, 0.5f);
    EXPECT_NEAR(out.x, plane.normal.x * 0.5f, 1e-3f);
    EXPECT_NEAR(out.y, plane.normal.y * 0.5f, 1e-3f);
    EXPECT_NEAR(out.z, plane.normal.z * 0.5f, 1e-3f);

    // A triangle's normal is turned toward the facing vector.
    for (float facing : {1.0f, -1.0f}) {
        BurstPolygon poly = {{0.0f, facing, 0.0f}, {0, 0, 0, 10, 0, 0, 0, 0, 10}, 0, 5.0f};
        BurstPlane fromPoly;
        burst_planeFromPolygon(&poly, &fromPoly);
        EXPECT_EQ(fromPoly.flags, BURST_PLANE_AXES_SET);
        EXPECT_EQ(fromPoly.radius, 5.0f);
        // The product is positive when the normal and the facing vector have the same sign, so one
        // check serves both directions.
        EXPECT_GT(fromPoly.normal.y * facing, 0.0f) << facing;
    }
    // A degenerate triangle spawns nothing.
    BurstPolygon flat = {{0.0f, 1.0f, 0.0f}, {1, 1, 1, 1, 1, 1, 2, 2, 2}, 0, 5.0f};
    BurstSpriteParams sp;
    memset(&sp, 0, sizeof sp);
    sp.countMin = 3;
    burst_spriteParticlesOnPolygon(&flat, &sp, nullptr, 255, 1);
    EXPECT_TRUE(madeParticles().empty());
}

// ---- Rings ----

TEST_F(BurstMembers, RingsScaleTheNormalInPlaceAndSpawnPiecesAlongTheJet) {
    BurstRingNormalRecord rec;
    memset(&rec, 0, sizeof rec);
    rec.normal = {0.0f, 1.0f, 0.0f};
    rec.disc.countMin = 0;
    burst_particleRingsOnNormal(&rec, 255, 1);
    // The record itself is changed, from length 1 to 1000, even though a count of 0 spawns no
    // pieces.
    EXPECT_FLOAT_EQ(rec.normal.y, 1000.0f);
    EXPECT_TRUE(madeParticles().empty());

    const Vec3f at = {1.0f, 2.0f, 3.0f}, jet = {0.0f, 0.0f, 6.0f};
    burst_particleRing(&at, &jet, 0, 0, 0.0f, 2.0f, 1.0f, 0.0f, 0.9f, -1.0f, 0.0f, 0, 10, 0, 200, 0, 0, 0, -1, 255, 1,
                       0);
    EXPECT_TRUE(madeParticles().empty());  // count 0
    fx_random_reset();
    // life, jitter yaw, pitch, length, colour, gravity, alpha, puff chance; the piece's two mirror bits
    fx_random_ints({3, 0, 0, 2, 0, 1, 0});
    fx_random_floats({0.0f, 0.5f, 0.05f});
    burst_particleRing(&at, &jet, 0, 0, 0.0f, 2.0f, 1.0f, 5.0f, 0.9f, -1.0f, 0.0f, 1, 10, 5, 200, 0, 0, 8, 1, 255, 1,
                       0);
    // Here the draws alternate between the two kinds after the angles, so a swapped pair of reads
    // in the ring code would show up in this string.
    EXPECT_EQ(fx_random_order(), "rrrfrfrfrr");
    ASSERT_EQ(madeParticles().size(), 1u);
    Particle* piece = madeParticles()[0];
    const ParticleTemplate& p = piece->t;
    EXPECT_EQ(p.life, 13);                // 10 + 3 + min(0, 8)
    EXPECT_FLOAT_EQ(p.velocity.z, 6.0f);  // the first piece at full speed
    EXPECT_EQ(p.colour1[0], 255);         // colour 2: white
    EXPECT_EQ(p.fadeStart, 1);            // fade ticks 0
    EXPECT_EQ(p.fadeRate, 255);
    EXPECT_EQ(p.sprite, RING_PIECE_SPRITE);
    EXPECT_EQ(p.behaviourHook, RING_PIECE_HOOK);
    EXPECT_EQ(p.flags, 0x80D207u | PARTICLE_MIRROR_X);
    RingPieceData d;
    memcpy(&d, piece->data, sizeof d);
    EXPECT_FLOAT_EQ(d.damping, 0.9f);
    EXPECT_EQ(d.dimTicks, 8);
    EXPECT_EQ(d.dimStep, 31);
    EXPECT_EQ(d.puffLife, RING_PUFF_LIFE);  // 0.05 is below the chance
    EXPECT_EQ(d.puffKind, 1);

    // A piece whose life is already at or below 25 fires its follow-up at once.
    piece->t.life = 20;
    ring_pieceBehaviour(piece, &at, 0);
    // The local record is an old copy, so it has to be read again to see what the behaviour wrote;
    // -1 shows that the follow-up has been used.
    memcpy(&d, piece->data, sizeof d);
    EXPECT_EQ(d.puffLife, -1);
    EXPECT_FALSE(objectsOf(PSYS_KIND, piece->head.list).empty());  // in the piece's list
}

// ---- Shared routines ----

TEST_F(BurstMembers, AttacksPackTheDirectionsHeading) {
    Character* ch = fx_fakeCharacter(4, 1, 1);
    // A full turn is 65536, and each expected heading is a multiple of a quarter turn plus 1: 0 +
    // 1 for +x, 16384 + 1 for -z, -16384 + 1 for +z.
    struct Case {
        Vec3f direction;
        s32 heading;
    } cases[] = {{{0, 0, 1}, -16383}, {{1, 0, 0}, 1}, {{0, 0, -1}, 16385}, {{-1, 0, 0}, -32767}};
    for (const Case& c : cases) EXPECT_EQ(fxutil_headingOf(&c.direction), c.heading) << c.direction.x;
    const Vec3f at = {100.0f, 0.0f, 0.0f}, dir = {1.0f, 0.0f, 0.0f};
    // Each attack is made by the stand-in character of the overflow slot,
    // which keeps the last one's record, heading, source and point.
    const Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    struct Attack {
        s32 record, heading, clear;
    };
    // The character keeps the attack record and the related slot one higher than the numbers
    // passed, so the checks add 1 to both.
    auto expectStand = [&](const Attack& a) {
        EXPECT_EQ(stand->attack, a.record + 1);
        EXPECT_EQ(stand->headingTarget, a.heading);
        EXPECT_EQ(stand->carriedBy, a.clear);
        EXPECT_EQ(stand->relatedSlot, 4 + 1);
        EXPECT_EQ(stand->posX, 100.0f);
        EXPECT_EQ(stand->posY, 0.0f);
        EXPECT_EQ(stand->posZ, 0.0f);
        EXPECT_EQ(stand->sightOrigin, nullptr);
    };
    // Clears the slot first, so what is read afterwards was written by the attacks below.
    memset(&characters[CHARACTER_OVERFLOW_SLOT], 0, sizeof(Character));
    fxutil_attackAtPoint(&at, &dir, ch, nullptr, 0x2B, 0x2A, 2);
    expectStand({42, 1, 2});  // 43 first, then 42
    fxutil_attackToward(&at, nullptr, ch, 0, 5);
    expectStand({5, 0, 0});
}

// One draw is shared by all: 15 + 7 = 22 ticks for both players, and the order string holds a
// single r. A draw per player would let their rumbles end at different times.
TEST_F(BurstMembers, EveryPlayerGetsTheSameRumbleTimerAndEveryViewAShake) {
    playerCountMinusOne = 1;
    fx_rumblePaks();
    const Vec3f at = {1.0f, 2.0f, 3.0f};
    fx_random_ints({7});
    fxutil_rumbleAllPlayers(&at, 15, 20, 255, 0, 506.0f, 1013.0f, 0.5f);
    EXPECT_EQ(fx_random_order(), "r");
    std::vector<ObjectHeader*> rumbles = objectsOf(PAD_RUMBLE_KIND, 0);
    ASSERT_EQ(rumbles.size(), 2u);
    for (s32 p = 0; p < 2; p++) {
        const RumbleRequest* r = (const RumbleRequest*)rumbles[p];
        EXPECT_EQ(r->params.timer, 22);
        // Each request addresses one player through a single bit: 1 for the first and 2 for the
        // second.
        EXPECT_EQ(r->params.playerMask, 1 << p);
        EXPECT_EQ(r->params.flags, 1);
        EXPECT_EQ(r->params.hook, 0);
        RumbleDistanceData d;
        memcpy(&d, r->extra, sizeof d);
        EXPECT_EQ(d.player, p);
        EXPECT_FLOAT_EQ(d.range, 1013.0f);
    }
    fxutil_shakeAllViews(&at, 5, 255, 0, 506.0f, 1013.0f, 0.5f);
    std::vector<ObjectHeader*> shakes = objectsOf(VIEW_SHAKE_KIND, 0);
    ASSERT_EQ(shakes.size(), 2u);
    for (s32 v = 0; v < 2; v++) {
        ViewShake* s = (ViewShake*)shakes[v];
        EXPECT_EQ(s->head.player, v);
        EXPECT_EQ(s->header.ownerTag, 255);
        const ViewShakePoint* point = player_viewShakePoint(s);
        EXPECT_EQ(point->point[0], 1.0f);
        EXPECT_EQ(point->point[1], 2.0f);
        EXPECT_EQ(point->point[2], 3.0f);
        EXPECT_EQ(point->nearDistance, 506.0f);
        EXPECT_EQ(point->width, 1013.0f);
        // The value is stored as passed; it isn't worked out from the width, which would give
        // about 0.001.
        EXPECT_EQ(point->inverseWidth, 0.5f);
    }
}

// The global record pointer is turned to a local array for the test and put back at the end. The
// character and the player record must share one brain, since the aim is looked up through both.
TEST_F(BurstMembers, TheAimLineMeetsThePlaneAndAParallelLineGivesItsOrigin) {
    static u8 records[PLAYER_RECORD_SIZE * 4];
    u8* saved = playerRecords;
    playerRecords = records;
    memset(records, 0, sizeof records);
    Character* ch = fx_fakeCharacter(0, 1, 1);
    CharacterBrain* brain = (CharacterBrain*)heap_alloc(sizeof(CharacterBrain), 1, 2, 0, 0);
    memset(brain, 0, sizeof *brain);
    ch->brain = brain;
    player_get(0)->behaviour = brain;
    PlayerLook* look = &playerLooks[0];
    brain->aimFromView = 1;
    look->aimStart[0] = 0.0f, look->aimStart[1] = 5.0f, look->aimStart[2] = 0.0f;
    // Normal (x x y) x y = -x: the plane x = 30.
    const Vec3f point = {30.0f, 0.0f, 0.0f}, a = {1, 0, 0}, b = {0, 1, 0}, c = {0, 1, 0};
    struct Case {
        Vec3f direction;
        Vec3f expected;
    } cases[] = {{{1, 0, 0}, {30, 5, 0}}, {{0.6f, 0, 0.8f}, {30, 5, 40}}, {{0, 0, 1}, {0, 5, 0}}};
    for (const Case& k : cases) {
        look->aimDirection[0] = k.direction.x, look->aimDirection[1] = k.direction.y;
        look->aimDirection[2] = k.direction.z;
        // The references begin as null so that the call can be seen to set them; further down they
        // begin set, to show that they are cleared.
        Vec3f out, dir, *outRef = nullptr, *dirRef = nullptr;
        fxutil_aimLinePoint(ch, &point, &a, &b, &c, &out, &dir, &outRef, &dirRef, nullptr);
        ASSERT_EQ(outRef, &out);
        EXPECT_EQ(dirRef, &dir);
        EXPECT_NEAR(out.x, k.expected.x, 1e-3f);
        EXPECT_NEAR(out.y, k.expected.y, 1e-3f);
        EXPECT_NEAR(out.z, k.expected.z, 1e-3f);
        // A parallel line has a zero divisor, so this guards against an infinite or undefined
        // coordinate.
        EXPECT_TRUE(std::isfinite(out.x));
    }
    brain->aimFromView = 0;
    Vec3f out, dir, *outRef = &out, *dirRef = &dir;
    fxutil_aimLinePoint(ch, &point, &a, &b, &c, &out, &dir, &outRef, &dirRef, nullptr);
    EXPECT_EQ(outRef, nullptr);
    EXPECT_EQ(dirRef, nullptr);
    playerRecords = saved;
}

// Each of the five attempts uses a ray, whether or not it lays a quad. Two of them succeed: the
// map at 50 and the marked object at 10.
TEST_F(BurstMembers, QuadSpritesCountEveryRayAndLandOnlyOnNearMarkedSurfaces) {
    Prop props[2];
    memset(props, 0, sizeof props);
    props[0].flags = 0x80;  // marked; props[1] is not
    Prop* savedProps = prop_array;
    prop_array = props;
    BurstQuadParams p;
    memset(&p, 0, sizeof p);
    p.countMin = 5, p.countRange = 0;
    p.origin = {1.0f, 2.0f, 3.0f};
    p.maxDistance = 60.0f;
    p.sizeMin = 10.0f, p.sizeRange = 4.0f;
    p.lifeMin = 80, p.lifeRange = 20;
    p.picker = 6;
    // The map near, a miss, an unmarked object, the map too far, a marked object.
    rbfakes.rays = {{1, {5, 6, 7}, 50.0f, -1}, {0, {}, 0.0f, -1}, {1, {}, 10.0f, 1}, {1, {}, 60.0f, -1},
                    {1, {8, 9, 10}, 10.0f, 0}};
    // count; per attempt yaw, pitch, and on a hit size, alpha, life and the
    // quad sprite's own sprite (of 150 151 152), angle and mirrors.
    fx_random_ints({0, 0, 0, 3, 4, 1, 64, 2, 0, 0, 0, 0, 0, 0, 0, 0, 155, 0, 2, 128, 1});
    fx_random_floats({0.5f, 0.25f});
    burst_quadSpritesOnSurfaces(&p, 8, 1);
    prop_array = savedProps;
    // Refused attempts draw just their two angles, which is the run of six in the middle. A size,
    // alpha or life drawn before the surface check would shift all later values.
    EXPECT_EQ(fx_random_order(), "rrrfrr" "rrr" "rrrrrr" "rrfrr" "rrr");
    EXPECT_EQ(rbfakes.raysCast, 5u);
    ASSERT_EQ(fx_calls.size(), 5u);  // the rays
    EXPECT_EQ(fx_calls[0], "ray from 1 2 3 along 0 0 100 max 0");
    // Two timed quads of the material's marks on the floor, each with a drip
    // task (the floor looks up).
    struct Want {
        s32 alpha, sprite, life, angle;
        float size;
        Vec3f at;
    } wants[] = {{103, 151, 84, 64, 12.0f, {5, 6, 7}}, {255, 152, 80, 128, 11.0f, {8, 9, 10}}};
    std::vector<ObjectHeader*> quads = fx_objects(QUAD_KIND);
    ASSERT_EQ(quads.size(), 2u);
    std::vector<ObjectHeader*> tasks = fx_objects(TASK_OBJECT_KIND);
    for (const Want& w : wants) {
        const Quad* found = nullptr;
        for (ObjectHeader* o : quads)
            if (((const Quad*)o)->t.alpha == w.alpha) found = (const Quad*)o;
        ASSERT_NE(found, nullptr) << w.alpha;
        EXPECT_EQ(found->t.spriteId, w.sprite);
        EXPECT_EQ(found->t.life, w.life);
        EXPECT_EQ(found->head.ownerTag, 8);
        s32 drips = 0;
        for (ObjectHeader* o : tasks) {
            const TimedTask* t = (const TimedTask*)o;
            if (t->updateIndex != PARTICLE_DRIP_TASK_UPDATE) continue;
            const ParticleDripData* d = (const ParticleDripData*)t->data;
            if (d->alpha != w.alpha) continue;
            drips++;
            // The drip is 4.5 times as large as its quad: 54 for the size 12 and 49.5 for 11.
            EXPECT_FLOAT_EQ(d->size, 4.5f * w.size);
            EXPECT_EQ(d->position.x, w.at.x);
            EXPECT_EQ(d->position.z, w.at.z);
            EXPECT_EQ(d->material, 6);
        }
        EXPECT_EQ(drips, 1) << w.alpha;
    }
    // No surface within reach: the attempts are spent, nothing is laid.
    fx_calls.clear();
    // With no rays left in the script all five casts miss, so no prop index comes back and the
    // restored prop array isn't needed.
    rbfakes.rays.clear();
    rbfakes.raysCast = 0;
    burst_quadSpritesOnSurfaces(&p, 8, 1);
    EXPECT_EQ(rbfakes.raysCast, 5u);
    EXPECT_EQ(fx_calls.size(), 5u);
    // The two quads of the first call are still in the list; the second call added none.
    EXPECT_EQ(fx_objects(QUAD_KIND).size(), 2u);
}

// Counting stops at an empty magazine but the shot total goes on: after two calls one shot left
// has become 0, not -1, and the total is 2.
TEST_F(BurstMembers, CountingAShotAndTheMuzzleWithAndWithoutJoints) {
    Character* ch = fx_fakeCharacter(2, 1, 10);
    CharacterBrain* brain = (CharacterBrain*)heap_alloc(sizeof(CharacterBrain), 1, 2, 0, 0);
    memset(brain, 0, sizeof *brain);
    ch->brain = brain;
    character_brainMore(brain)->shotsLeft = 1;
    fxutil_countShot(ch);
    fxutil_countShot(ch);
    EXPECT_EQ(character_brainMore(brain)->shotsLeft, 0);
    EXPECT_EQ(brain->shotCount, 2);

    ch->brain = nullptr;
    fx_setJointTranslation(ch, 9, 10.0f, 20.0f, 30.0f);
    const Vec3f offset = {1.0f, 2.0f, 3.0f};
    Vec3f out, aim;
    fxutil_muzzlePoint(ch, &out, &aim, 0, 0.811f, &offset, 9);
    // The joint's translation and the offset are added: 10 + 1, 20 + 2 and 30 + 3.
    EXPECT_NEAR(out.x, 11.0f, 1e-4f);
    EXPECT_NEAR(out.y, 22.0f, 1e-4f);
    EXPECT_NEAR(out.z, 33.0f, 1e-4f);
    EXPECT_NEAR(aim.x, 1000.0f, 1e-2f);  // heading 0 faces +x
    // Without joints the muzzle is estimated from the character's position and heading, and the
    // offset passed in has no part in the result.
    ch->joints = nullptr;
    ch->posX = 100.0f, ch->posY = 0.0f, ch->posZ = 200.0f;
    struct Case {
        s16 heading;
        Vec3f expected;
    } cases[] = {{0, {66, 49, 200}}, {16384, {100, 49, 166}}};
    for (const Case& c : cases) {
        ch->heading = c.heading;
        // The aim output is optional and is left out here with a null pointer.
        fxutil_muzzlePoint(ch, &out, nullptr, 0, 0.811f, &offset, 9);
        EXPECT_NEAR(out.x, c.expected.x, 0.05f) << c.heading;
        EXPECT_NEAR(out.y, c.expected.y, 1e-3f) << c.heading;
        EXPECT_NEAR(out.z, c.expected.z, 0.05f) << c.heading;
    }
}

// Two lines are involved: the far aim point lies on the look direction, while the ray that finds a
// character starts at the muzzle joint. Both start at (0, 5, 0) here, so the ray runs straight
// along x.
TEST_F(BurstMembers, AimingAtTheTargetSetsTheFarPointCastsFromTheMuzzleAndAlertsTheCharacterHit) {
    static u8 records[PLAYER_RECORD_SIZE * 4];
    u8* saved = playerRecords;
    playerRecords = records;
    memset(records, 0, sizeof records);
    Character* ch = fx_fakeCharacter(0, 1, 10);
    fx_setJointTranslation(ch, 9, 0.0f, 5.0f, 0.0f);
    CharacterBrain* brain = (CharacterBrain*)heap_alloc(sizeof(CharacterBrain), 1, 2, 0, 0);
    memset(brain, 0, sizeof *brain);
    ch->brain = brain;
    player_get(0)->behaviour = brain;
    PlayerLook* look = &playerLooks[0];
    look->aimStart[0] = 0.0f, look->aimStart[1] = 5.0f, look->aimStart[2] = 0.0f;
    look->aimDirection[0] = 1.0f, look->aimDirection[1] = 0.0f, look->aimDirection[2] = 0.0f;
    Character* target = fx_fakeCharacter(3, 7, 1);
    CharacterBrain* targetBrain = (CharacterBrain*)heap_alloc(sizeof(CharacterBrain), 1, 2, 0, 0);
    memset(targetBrain, 0, sizeof *targetBrain);
    target->brain = targetBrain;
    // The faked ray reports this character as hit, and its brain must exist because the alert is
    // written there.
    rbfakes.rayHitCharacter = target;
    const FxWeaponMuzzle weapon = {{0.0f, 0.0f, 0.0f}, 9};
    fxutil_aimAtTarget(ch, &weapon);
    // Put back before the first ASSERT, which would leave the test early and skip a later restore.
    playerRecords = saved;
    // The far point is the aim start plus 9999 times the direction: x is 9999 and y keeps the
    // start's 5.
    EXPECT_FLOAT_EQ(brain->aimPoint[0], 9999.0f);
    EXPECT_FLOAT_EQ(brain->aimPoint[1], 5.0f);
    EXPECT_EQ(brain->aimValid, 1);
    ASSERT_EQ(fx_calls.size(), 1u);
    EXPECT_EQ(fx_calls[0], "character ray slot 0 from 0 5 0 along 1 0 0 length 9999 flags 0 0 0 filter -1 0 skip 1");
    EXPECT_EQ(targetBrain->alertedTime, 30);
    EXPECT_EQ(targetBrain->alertedBy, 0);
}

TEST_F(BurstMembers, FlashLightsAndTheEjectedModelParticle) {
    const Vec3f at = {10.7f, 20.2f, -5.5f};
    fx_random_ints({12, 2, 0, 0});
    fxutil_flashLightA(&at, 3, 1);
    // Made second, so it is index 1 in the lookup below, which returns the oldest object first.
    fxutil_flashLightB(&at, 3, 1);
    std::vector<ObjectHeader*> lights = objectsOf(LIGHT_KIND, 1);
    ASSERT_EQ(lights.size(), 2u);
    struct Want {
        s16 timer;
        u8 radius, red, green, blue;
    } want[2] = {{6, 32, 255, 232, 171}, {20, 34, 255, 161, 162}};
    for (s32 i = 0; i < 2; i++) {
        const LightEffect* e = (const LightEffect*)lights[i];
        EXPECT_EQ(e->params.flags, 3) << i;
        EXPECT_EQ(e->params.behaviour, -1) << i;
        EXPECT_EQ(e->params.timer, want[i].timer) << i;
        EXPECT_EQ(e->params.lightClass, 0) << i;
        EXPECT_EQ(e->head.ownerTag, 3) << i;
        ASSERT_NE(e->light, nullptr);
        EXPECT_EQ(e->light->x, 10) << i;
        EXPECT_EQ(e->light->y, 20) << i;
        // The coordinates are cut toward zero to whole numbers: 10.7 gives 10 and -5.5 gives -5,
        // not -6.
        EXPECT_EQ(e->light->z, -5) << i;
        EXPECT_EQ(e->light->intensity, want[i].radius) << i;
        EXPECT_EQ(e->light->red, want[i].red) << i;
        EXPECT_EQ(e->light->green, want[i].green) << i;
        EXPECT_EQ(e->light->blue, want[i].blue) << i;
    }
    Character* ch = fx_fakeCharacter(2, 4, 1);
    const Vec3f dir = {0.0f, 0.0f, 10.0f};
    fx_random_floats({1.0f, 0.5f, 0.5f, 0.0f});
    fx_random_ints({3});
    fxutil_ejectModelParticle(&at, &dir, ch->joints, ch, 100.0f, 255, 1);
    std::vector<ObjectHeader*> models = objectsOf(PARTMODEL_KIND, 1);
    ASSERT_EQ(models.size(), 1u);
    const ModelParticle* made = (const ModelParticle*)models[0];
    const ModelParticleTemplate& m = made->t;
    EXPECT_EQ(m.modelId, 37);
    EXPECT_NEAR(m.width, 4.2f, 1e-4f);
    EXPECT_NEAR(m.velocity[2], 3.04f, 1e-4f);
    EXPECT_NEAR(m.gravity, -0.707f, 1e-5f);
    EXPECT_EQ(m.life, 31);
    EXPECT_EQ(m.flags, 0x29E8u);
    EXPECT_EQ(m.lightOwner, ch);
    // The id of the character that lights the model is stored beside its pointer: 4 is the second
    // argument given to the fake character. The particle's own owner tag stays 255.
    EXPECT_EQ(m.lightOwnerId, 4);
    EXPECT_EQ(made->head.ownerTag, 255);
}

}  // namespace
