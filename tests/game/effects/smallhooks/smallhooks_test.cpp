// The small hooks and spawners of the later effect files: the tumbling
// shards of the line burst and their flight, the wing flap, the debris props
// that an explosion sets spinning and the areas it switches off, and the
// relay hooks seen through the calls they make (recorded by the fakes here).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/Effects/PropSpin/prop_spin.h"
#include "game/Effects/Shard/shard_tumble.h"
#include "game/Effects/SmallHooks/relay_hooks.h"
#include "game/Effects/SmallHooks/wing_flap.h"
#include "game/characters/character.h"
#include "game/core/placement_geometry.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/objects/effectarea.h"
#include "game/particles/charkind.h"
#include "support/effect_harness.h"

// ---- Recorders ----

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

s32 character_hit(Character* victim, s32 flags, s32 heading, s32 sourceSlot) {
    fx_log("hit slot %d flags %X heading %d attacker %d", (int)character_slotOf(victim), (unsigned)flags, (int)heading,
           (int)sourceSlot);
    return 1;
}
void character_setLookAngles(Character* ch, s32 a, s32 b) {
    fx_log("look slot %d %d %d", (int)character_slotOf(ch), (int)a, (int)b);
}
s32 dbobj_tickViewTimers() {
    fx_log("view timers");
    return 0;
}
static void logAbout(const char* to, void* data, s32 message) {
    const ObjectAboutData* a = (const ObjectAboutData*)data;
    fx_log("%s %d slot %d id %d", to, (int)message, (int)character_slotOf((const Character*)a->record),
           (int)(a->tag & 0xFF));
}
void attach_sendToHolders(void* data, s32 message) { logAbout("holders", data, message); }
void charfire_sendMessage(void* data, s32 message) { logAbout("fires", data, message); }
// A texture's address is its id times 0x10000, its size 0x1000.
u32 texture_getAddress(s32 id, u32* size, s32, s32) {
    if (size != nullptr) *size = 0x1000;
    return (u32)id << 16;
}
void texture_addSegmentSwap(u32, u32 a, u32 b, s32 sa, s32 sb) {
    fx_log("swap %d=%X %d=%X", (int)sa, (unsigned)a, (int)sb, (unsigned)b);
}

namespace {

class SmallHooks : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        memset(characters, 0, sizeof characters);
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
    }
};

// ---- Tumbling shards ----

BurstLineParams lineParams() {
    BurstLineParams p;
    memset(&p, 0, sizeof p);
    p.countMin = 2, p.countRange = 0;
    p.origin = {10.0f, 20.0f, 30.0f};
    p.scaleMin = 1.0f, p.scaleRange = 2.0f;
    p.yawMin = 64, p.yawRange = 0;   // along +x
    p.pitchMin = 0, p.pitchRange = 0;
    p.speedMin = 4.0f, p.speedRange = 8.0f;
    p.spin = 10.0f;
    p.gravityMin = -1.0f, p.gravityRange = 0.5f;
    p.drag = 0.9f;
    p.pieceFlags = SHARD_TIMED | SHARD_LIT;
    p.lifeMin = 40, p.lifeRange = 9;
    return p;
}

std::vector<Shard*> lateShards() {
    std::vector<Shard*> out;
    for (ObjectHeader* o = object_lists.heads[1][SHARD_KIND_LATE]; o != nullptr; o = o->next) out.push_back((Shard*)o);
    return out;
}

// Per piece, in draw order: the orientation (three floats), yaw and pitch,
// the speed, spin x and z, the scale, the gravity, the life, and the shape
// the spawn picks.
TEST_F(SmallHooks, TheLineBurstThrowsTumblingShardsInDrawOrder) {
    BurstLineParams p = lineParams();
    fx_random_ints({0, /* yaw, pitch */ 0, 0, /* life 40 + 7 */ 7, /* shape */ 1, 0, 0, 3, 0});
    // rotation 90, 180, 270; speed 4 + 8 x 0.5; spin 2 x 10 x 0.75 - 10 and 2 x 10 x 0.25 - 10;
    // scale 1 + 2 x 0.5; gravity -1 + 0.5 x 0.5.
    fx_random_floats({0.25f, 0.5f, 0.75f, 0.5f, 0.75f, 0.25f, 0.5f, 0.5f,  //
                      0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f});
    burst_linesInCone(&p, 1, 7, 1);
    EXPECT_EQ(fx_random_order(), "r" + std::string("fffrrfffffrr") + "fffrrfffffrr");
    const std::vector<Shard*> shards = lateShards();
    ASSERT_EQ(shards.size(), 2u);
    // The list holds the newest first.
    const Shard* s = shards[1];
    EXPECT_EQ(s->head.ownerTag, 7);
    EXPECT_EQ(s->t.flags, SHARD_TIMED | SHARD_LIT);
    EXPECT_EQ(s->t.byte1, 1);
    EXPECT_EQ(s->t.updateHook, 1);
    EXPECT_EQ(s->t.preDrawHook, 1);
    EXPECT_EQ(s->t.timer, 47);
    EXPECT_EQ(s->t.shape, 3) << "colourChoice picks from shapes 2 and 3";
    EXPECT_EQ(shards[0]->t.shape, 2);
    EXPECT_EQ(shards[0]->t.timer, 43);
    EXPECT_EQ(s->t.geometryClear, 0x220205u);
    EXPECT_EQ(s->t.geometrySet, 0x40600u);
    EXPECT_EQ(s->t.renderModeRow, 1u);
    EXPECT_EQ(s->t.combinePreset, 74u);
    EXPECT_EQ(s->t.otherModeB, 0x80u);
    EXPECT_EQ(s->t.otherModeC, 0x20u);
    EXPECT_EQ(s->t.primMode, 7);
    EXPECT_EQ(s->t.envMode, 0);
    EXPECT_EQ(s->t.colourA[3], 255);
    EXPECT_EQ(s->t.referenceTag, 2);
    EXPECT_EQ(s->lights.count, 3u);
    EXPECT_EQ(s->lights.lightWord, 255u);
    EXPECT_EQ(s->t.position.y, 20.0f);
    const ShardTumble* d = (const ShardTumble*)s->extra;
    EXPECT_EQ(d->fade.fadeStart, 12);
    EXPECT_EQ(d->fade.fadeRate, 21);
    EXPECT_FLOAT_EQ(d->flight.angles.x, 90.0f);
    EXPECT_FLOAT_EQ(d->flight.angles.z, 270.0f);
    EXPECT_NEAR(d->flight.velocity.x, 8.0f, 1e-4);
    EXPECT_NEAR(d->flight.velocity.y, 0.0f, 1e-4);
    EXPECT_NEAR(d->flight.velocity.z, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(d->flight.spin.x, 5.0f);
    EXPECT_FLOAT_EQ(d->flight.spin.y, 0.0f);
    EXPECT_FLOAT_EQ(d->flight.spin.z, -5.0f);
    EXPECT_FLOAT_EQ(d->flight.scale, 2.0f);
    EXPECT_FLOAT_EQ(d->flight.gravity, -0.75f);
    EXPECT_FLOAT_EQ(d->flight.drag, 0.9f);

    // A count of 0 draws its count and throws nothing.
    fx_resetWorld();
    p.countMin = 0;
    burst_linesInCone(&p, 0, 255, 1);
    EXPECT_EQ(fx_random_order(), "r");
    EXPECT_TRUE(lateShards().empty());
}

// One update: gravity first, then the drag once per tick on all three
// components; the shard moves by the mean of the old and new velocity.
TEST_F(SmallHooks, ATumblingShardFallsWithDragAndFadesAtItsEnd) {
    const struct {
        const char* what;
        float drag;
        u32 ticks;
        float dt;
        float vx, vy, x, y;
    } cases[] = {
        // vy = (0 - 2 x 1) x 1 = -2; x += (10 + 10) / 2; y += (0 - 2) / 2
        {"no drag", 1.0f, 1, 1.0f, 10.0f, -2.0f, 10.0f, -1.0f},
        // vy = (0 - 2 x 2) x 0.25 = -1; vx = 10 x 0.25; x += (10 + 2.5) / 2 x 2
        {"two ticks of drag", 0.5f, 2, 2.0f, 2.5f, -1.0f, 12.5f, -1.0f},
        {"no ticks", 0.5f, 0, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        fx_resetWorld();
        game_frameTicks = c.ticks;
        game_frameTime = c.dt;
        const Vec3f at = {0.0f, 0.0f, 0.0f}, rot = at, v = {10.0f, 0.0f, 0.0f}, spin = {1.0f, 2.0f, 3.0f};
        Shard* s = fx_spawnKind55FromPoints(&at, &rot, &v, &spin, 1.0f, -2.0f, c.drag, SHARD_TIMED, 100, 0, 0, 255, 1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(kind55_tumble(s), 1);
        const ShardFlight& f = ((const ShardTumble*)s->extra)->flight;
        EXPECT_FLOAT_EQ(f.velocity.x, c.vx) << c.what;
        EXPECT_FLOAT_EQ(f.velocity.y, c.vy) << c.what;
        EXPECT_FLOAT_EQ(s->t.position.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(s->t.position.y, c.y) << c.what;
        EXPECT_FLOAT_EQ(f.angles.z, 3.0f * c.dt) << c.what;
        EXPECT_EQ(s->t.colourA[3], 255) << c.what;
    }
    // Below the fade start (12) the alpha follows the timer x the rate (21).
    fx_resetWorld();
    const Vec3f zero = {0.0f, 0.0f, 0.0f};
    Shard* s = fx_spawnKind55FromPoints(&zero, &zero, &zero, &zero, 1.0f, 0.0f, 1.0f, SHARD_TIMED, 10, 0, 0, 255, 1);
    ASSERT_NE(s, nullptr);
    kind55_tumble(s);
    EXPECT_EQ(s->t.colourA[3], 210);
}

// ---- The wing flap ----

TEST_F(SmallHooks, WingsFlapAcrossTheListAndTurnAtTheirLimits) {
    alignas(8) s16 vertices[8][8];
    memset(vertices, 0x55, sizeof vertices);
    const u32 base = (u32)(uintptr_t)vertices;
    const u8 list[4] = {1, 3, 5, 6};
    float angle = 30.0f, speed = 10.0f;
    game_frameTicks = 2;
    swarm_flapWings(&angle, base, &speed, list, 4, 100.0f, 45.0f, -45.0f);
    // cos 30 x 100 = 86.6, sin 30 x 100 = 50: the first half gets -86, the second +86.
    EXPECT_EQ(vertices[1][0], -86);
    EXPECT_EQ(vertices[3][0], -86);
    EXPECT_EQ(vertices[5][0], 86);
    EXPECT_EQ(vertices[6][0], 86);
    EXPECT_EQ(vertices[6][1], 50);
    EXPECT_EQ(vertices[0][0], 0x5555) << "unlisted vertices stay";
    EXPECT_EQ(vertices[1][2], 0x5555) << "z stays";
    // 30 + 2 x 10 passes 45: clamped, and the flap turns back.
    EXPECT_FLOAT_EQ(angle, 45.0f);
    EXPECT_FLOAT_EQ(speed, -10.0f);
    angle = -40.0f;
    swarm_flapWings(&angle, base, &speed, list, 4, 100.0f, 45.0f, -45.0f);
    EXPECT_FLOAT_EQ(angle, -45.0f);
    EXPECT_FLOAT_EQ(speed, 10.0f);
    // Without a list only the angle steps.
    memset(vertices, 0x55, sizeof vertices);
    swarm_flapWings(&angle, base, &speed, nullptr, 10, 100.0f, 45.0f, -45.0f);
    EXPECT_FLOAT_EQ(angle, -25.0f);
    EXPECT_EQ(vertices[1][0], 0x5555);
}

// ---- Spinning debris and the explosion areas ----

Prop makeProp(u8 id, u8 state) {
    Prop p;
    memset(&p, 0, sizeof p);
    p.id = id;
    prop_state(&p) = state;
    return p;
}

TEST_F(SmallHooks, ASpinningPropTurnsFallsAndCountsItsLifeDown) {
    Prop p = makeProp(246, 3);
    game_frameTicks = 2;
    prop_rot(&p, 0) = 350.0f;
    prop_rot(&p, 1) = 10.0f;
    float* spin = prop_spin(&p);
    spin[0] = 10.0f, spin[1] = -10.0f, spin[2] = 1.0f;
    p.position[0] = 100, p.position[1] = 200;
    prop_setMotion(&p, 5, 20, -3);
    prop_param(&p) = 4;  // gravity in the low half
    prop_alpha(&p) = 3;
    prop_spinAndSwap(&p);
    EXPECT_FLOAT_EQ(prop_rot(&p, 0), 10.0f) << "brought back by one turn";
    EXPECT_FLOAT_EQ(prop_rot(&p, 1), 350.0f);
    EXPECT_FLOAT_EQ(prop_rot(&p, 2), 2.0f);
    EXPECT_EQ(prop_motion(&p)[1], 12);     // 20 - 4 x 2
    EXPECT_EQ(p.position[0], 110);
    EXPECT_EQ(p.position[1], 224);
    EXPECT_EQ(p.position[2], -6);
    EXPECT_EQ(prop_alpha(&p), 1);
    EXPECT_EQ(prop_removed(&p), 0);
    // The countdown would reach 0: it keeps its value, the prop is done and
    // goes on moving.
    prop_spinAndSwap(&p);
    EXPECT_EQ(prop_alpha(&p), 1);
    EXPECT_EQ(prop_removed(&p), 1);
    EXPECT_EQ(p.position[0], 120);
    // One bit alone does not start it.
    Prop still = makeProp(243, 1);
    prop_setMotion(&still, 5, 5, 5);
    prop_spinAndSwap(&still);
    EXPECT_EQ(still.position[0], 0);
    EXPECT_TRUE(fx_calls.empty()) << "not model 12: no textures";
}

TEST_F(SmallHooks, Model12ShowsTheTexturePairOfItsVariant) {
    Prop p = makeProp(1, 0);
    prop_setModel(&p, 12 | PROP_MODEL_OWN_SET);
    prop_param(&p) = 2u << 16;
    prop_spinAndSwap(&p);
    // Each texture: its address at the first segment, its last 512 bytes at the second.
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"swap 4=10630000 5=10630E00", "swap 6=10650000 7=10650E00"}));
    fx_calls.clear();
    prop_param(&p) = 4u << 16;
    prop_spinAndSwap(&p);
    EXPECT_TRUE(fx_calls.empty()) << "no pair for variant 4";
}

TEST_F(SmallHooks, AnImpactStartsTheDebrisOfItsAreaOrSwitchesTheAreaOff) {
    // Spheres of radius 100, placement n at x = 1000 n.
    static Placement areas[51];
    memset(areas, 0, sizeof areas);
    for (s32 n = 0; n < 51; n++) {
        areas[n].x = (s16)(1000 * (n % 30));
        areas[n].z = (s16)(n >= 30 ? 5000 : 0);
        areas[n].sizeA = 100;
        areas[n].kindShape = PLACEMENT_SPHERE;
    }
    placement_records = areas;
    placement_count = 51;
    static Prop props[3];
    props[0] = makeProp(246, 0);
    props[1] = makeProp(243, 0);
    props[2] = makeProp(13, 0);
    prop_array = props;
    prop_count = 3;

    placement_triggerList(25000, 10, 0);   // placement 25
    EXPECT_EQ(prop_state(&props[1]), 3);
    EXPECT_EQ(prop_state(&props[0]), 0);
    EXPECT_EQ(prop_state(&props[2]), 0);
    placement_triggerList(18000, 0, 5000);  // placement 48
    EXPECT_EQ(areas[48].state, PLACEMENT_DISABLED);
    // A switched-off area holds no point any more.
    props[1] = makeProp(243, 0);
    placement_triggerList(18000, 0, 5000);
    EXPECT_EQ(areas[48].state, PLACEMENT_DISABLED);
    placement_triggerList(27000, 0, 0);    // placement 27: prop 237 is missing
    placement_triggerList(500, 0, 0);      // in no area
    for (Prop& p : props) EXPECT_EQ(prop_state(&p), 0);
    placement_records = nullptr;
    placement_count = 0;
    prop_array = nullptr;
    prop_count = 0;
}

// ---- Relay hooks ----

TEST_F(SmallHooks, TheZoneHitTakesItsAttackerFromTheAreasLightning) {
    Character* victim = fx_fakeCharacter(4, 9, 0);
    victim->heading = 0x1234;
    Placement area, other;
    memset(&area, 0, sizeof area);
    memset(&other, 0, sizeof other);
    EXPECT_EQ(task_findKind44(&area), nullptr);
    hit_byTaskOwner(victim, &area);
    TimedTask* t = task_create(100, -1, -1, -1, 0, LIGHTNING_STRIKE_TASK_KIND, sizeof(LightningTask), 255, 1);
    ASSERT_NE(t, nullptr);
    LightningTask* d = (LightningTask*)t->data;
    memset(d, 0, sizeof *d);
    d->area = &area;
    hit_byTaskOwner(victim, &area);   // no character struck yet
    d->value = (s32)(uintptr_t)&characters[2];
    EXPECT_EQ(task_findKind44(&area), t);
    hit_byTaskOwner(victim, &area);
    hit_byTaskOwner(victim, &other);
    d->value = 12345;                 // not a character
    hit_byTaskOwner(victim, &area);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{
                            "hit slot 4 flags 60034 heading 4660 attacker -1",
                            "hit slot 4 flags 60034 heading 4660 attacker -1",
                            "hit slot 4 flags 60034 heading 4660 attacker 2",
                            "hit slot 4 flags 60034 heading 4660 attacker -1",
                            "hit slot 4 flags 60034 heading 4660 attacker -1",
                        }));
}

TEST_F(SmallHooks, TheStopRelayAndTheLookAroundHook) {
    Character* ch = fx_fakeCharacter(3, 77, 0);
    charfx_relayStop(ch);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"holders 42 slot 3 id 77", "fires 73 slot 3 id 77"}));

    fx_calls.clear();
    fx_fakeCharacter(1, 1, 0)->kind = 40;
    fx_fakeCharacter(2, 2, 0)->kind = 41;
    fx_fakeCharacter(24, 3, 0)->kind = 40;
    fx_fakeCharacter(25, 4, 0)->kind = 40;   // the overflow slot
    Character* gone = fx_fakeCharacter(5, 5, 0);
    gone->kind = 40;
    gone->classId = 0;
    levelhook_lookAroundMode = 0;
    levelhook_lookAround(0);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"view timers"});
    fx_calls.clear();
    levelhook_lookAroundMode = 1;
    levelhook_lookAround(0);
    levelhook_lookAroundMode = 0;
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"view timers", "look slot 1 20 20", "look slot 24 20 20"}));
}

// Through the holder's message handler: a character-kind effect whose
// message-hook byte is 2 swaps the reference its creator stored.
TEST_F(SmallHooks, AHolderWithSwapHookFollowsTheSwappedRecord) {
    Character* ch = fx_fakeCharacter(0, 1, 0);
    CharacterHolderParams hp = {};
    hp.character = ch;
    hp.followedId = 1;
    hp.behaviourHook = -1;
    hp.endHook = -1;
    hp.holderClass = HOLDER_CLASS_EFFECT;
    CharacterHolder* h = attach_createCharacterHolder(&hp, CHARKIND_HOLDER_BYTES + 4, 255, 0);
    ASSERT_NE(h, nullptr);
    memset(h->extra, 0, CHARKIND_HOLDER_BYTES + 4);
    charkind_holderData(h)->thirdHook = CHARKIND_SWAP_HOOK;
    u32 a = 1, b = 2, c = 3;
    void** ref = (void**)(h->extra + CHARKIND_HOLDER_BYTES);
    *ref = &a;
    ObjectSwapData swap = {&a, &b, 0, 0};
    attach_onMessageHolder((ObjectHeader*)h, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(*ref, &b);
    attach_onMessageHolder((ObjectHeader*)h, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(*ref, &a) << "and back";
    ObjectSwapData others = {&b, &c, 0, 0};
    attach_onMessageHolder((ObjectHeader*)h, &others, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(*ref, &a) << "a swap of other records";
    attach_onMessageHolder((ObjectHeader*)h, &swap, 7);
    EXPECT_EQ(*ref, &a) << "another message";
    EXPECT_EQ(h->p.character, ch) << "the holder's own character is not the stored reference";
}

}  // namespace
