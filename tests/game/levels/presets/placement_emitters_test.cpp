// The emitter placements: how many objects a pass spawns for its volume and
// rate, and the spawn record each of the six emitters fills, against the
// values of its table row. The spawners, the node search and the random
// source are fakes of this program: every random draw returns one fixed
// value v, so each u is (v & 0xFFFF) / 65535 and each r is v.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/fxsprite.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/placement_geometry.h"
#include "game/levels/effect_presets.h"
#include "game/levels/placement.h"
#include "game/levels/placement_emitters.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"
#include "port_os.h"

namespace {

// One spawn as the fakes saw it, with the extra bytes the emitter wrote.
struct Spawn {
    char kind;  // 'm' model particle, 'p' sprite particle, 'f' effect sprite
    // The fake that made the spawn fills just the template matching kind; the other two keep the
    // zeros from push_back({}), so read kind before choosing one.
    ModelParticleTemplate model;
    ParticleTemplate particle;
    FxSpriteTemplate sprite;
    s32 update, extraBytes, owner, list;
    // Left zero by the fakes, because an emitter writes its extra bytes after the spawner has
    // returned; runOnce copies them in afterwards.
    u8 extra[28];
};
std::vector<Spawn> spawns;
// One buffer stands in for whatever object a spawner returns, so a second spawn overwrites the
// first one's bytes. It has to be large enough for each object's extra offset plus 28 bytes.
alignas(8) u8 objectBuffer[512];
// Since 0 selects the generator, a row cannot ask for a fixed draw of 0.
u32 fixedRandom = 0;  // 0: a small generator of the fakes' own
// SetUp does not rewind this, so the values a test draws depend on what ran before it; tests using
// the generator check counts and ranges, not exact positions.
u32 generator = 1;
// Only its address matters: it is handed out as a CollisionNode and compared, and this program
// does not read through it.
int nodeSentinel;

// Adds a blank spawn and clears the shared buffer, so bytes left by an earlier object cannot pass
// for ones the emitter wrote. The returned reference points into the vector and is good only until
// the next push_back or clear.
Spawn& record(char kind, s32 extraBytes, s32 owner, s32 list) {
    spawns.push_back({});
    Spawn& s = spawns.back();
    s.kind = kind, s.extraBytes = extraBytes, s.owner = owner, s.list = list;
    memset(objectBuffer, 0, sizeof objectBuffer);
    return s;
}

}  // namespace

u32 port_os_get_count() { return 1; }
u32 port_traced_random_next() {
    if (fixedRandom != 0) return fixedRandom;
    // A linear congruential step whose u32 arithmetic wraps modulo 2^32. The low bits of such a
    // generator repeat quickly, so the shift drops eight of them before the emitters take the low
    // 16 bits for u.
    generator = generator * 1103515245u + 12345u;
    return generator >> 8;
}
void collision_selectAreaTraced(s32) {}
// Gives the same node for any arguments, so a drift record can be checked by comparing its pointer
// with the sentinel's address.
CollisionNode* collision_findNode(s32, s32) { return (CollisionNode*)&nodeSentinel; }

ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32, u32, u32 extraBytes, s32 ownerTag, s32 list) {
    // The template is copied by value, as the record must outlive the emitter's own template. The
    // non-null return gives the emitter somewhere to write its extra bytes.
    record('m', (s32)extraBytes, ownerTag, list).model = *t;
    return (ModelParticle*)objectBuffer;
}
Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32, const GroundHit*, s32 extraBytes, s32 ownerTag,
                                     s32 list) {
    record('p', extraBytes, ownerTag, list).particle = *t;
    return (Particle*)objectBuffer;
}
FxSprite* fxsprite_create(const FxSpriteTemplate* t, const QuadColours*, s32 update, s32, s32, s32, s32, s32, u32,
                          s32 extraBytes, s32 ownerTag, s32 list) {
    // The update number is an argument of this spawner rather than part of the template, so it is
    // kept separately; for the other two kinds it stays 0.
    Spawn& s = record('f', extraBytes, ownerTag, list);
    s.sprite = *t;
    s.update = update;
    return (FxSprite*)objectBuffer;
}

namespace {

// Where the extra bytes start in each object type, in the order model particle, sprite particle,
// effect sprite; runOnce picks the index from kind.
const size_t EXTRA_AT[] = {offsetof(ModelParticle, extra), offsetof(Particle, data), offsetof(FxSprite, extra)};

struct Emitters : ::testing::Test {
    Placement box = {};
    void SetUp() override {
        spawns.clear();
        fixedRandom = 0;
        // A box of 100 x 100 x 100 at the origin: volume 1e6, top 100, base 0.
        box.kindShape = PLACEMENT_BOX;
        box.sizeA = box.sizeB = box.sizeC = 100;
    }
    void TearDown() override { fixedRandom = 0; }
    // Runs emitter A once with one fixed random value; the extra bytes the
    // emitter wrote are kept with the spawn.
    const Spawn& runOnce(s32 a, float rate, u32 v) {
        // v must not be 0, which would switch back to the generator. The value stays set after the
        // call, until the next runOnce or TearDown.
        fixedRandom = v;
        placementEmitterTable[a](&box, rate);
        // A function that returns a value cannot use ASSERT, so a wrong count is reported here and
        // the run goes on; the blank spawn below keeps back() valid when nothing was spawned.
        EXPECT_EQ(spawns.size(), 1u) << "emitter " << a;
        if (spawns.empty()) spawns.push_back({});
        Spawn& s = spawns.back();
        const size_t at = s.kind == 'm' ? EXTRA_AT[0] : s.kind == 'p' ? EXTRA_AT[1] : EXTRA_AT[2];
        // This has to follow the emitter's return, when the bytes are complete. With several
        // spawns the buffer would hold just the last one's, hence the expected count of one.
        memcpy(s.extra, objectBuffer + at, sizeof s.extra);
        return s;
    }
};

// none up to 1.0, one for each whole 1.0 above it: volume 1e6 x rate x
// 2e-6 (2e-7 for emitters 2 and 3).
TEST_F(Emitters, APassSpawnsTheWholeObjectsItsVolumeAndRateGive) {
    const struct {
        s32 a;
        float rate;
        size_t spawned;
        // Compared inside the loop over the spawns, so it has no effect in rows that expect none.
        char kind;
    } cases[] = {
        {0, 0.45f, 0, 'm'},  // 0.9
        {0, 0.75f, 1, 'm'},  // 1.5
        {0, 1.25f, 2, 'm'},  // 2.5
        {1, 1.25f, 2, 'p'},  {4, 1.25f, 2, 'm'}, {5, 1.25f, 2, 'p'},
        {2, 1.25f, 0, 'f'},  // 0.25
        {2, 12.5f, 2, 'f'},  {3, 12.5f, 2, 'm'},
    };
    for (const auto& c : cases) {
        spawns.clear();
        // Worked for emitter 0 at rate 1.25: 1e6 x 1.25 x 2e-6 = 2.5, which gives two objects.
        // Emitter 2 at the same rate reaches 0.25 and gives none; it needs 12.5 for the same 2.5.
        placementEmitterTable[c.a](&box, c.rate);
        EXPECT_EQ(spawns.size(), c.spawned) << c.a << " at " << c.rate;
        for (const Spawn& s : spawns) {
            EXPECT_EQ(s.kind, c.kind) << c.a;
            EXPECT_EQ(s.owner, 255);
            EXPECT_EQ(s.list, 1);
            EXPECT_EQ(s.extraBytes, 28);
        }
    }
    // The count is the amount rounded up, less one, so an exact whole number gives one fewer than
    // itself: 2.0 gives 1 while 2.5 gives 2. Negative amounts and NaN give 0, and a huge amount
    // stops at EMITTER_MAX_SPAWNS instead of overflowing the integer.
    const struct {
        float amount;
        u32 count;
    } counts[] = {{1.0f, 0}, {1.0001f, 1}, {2.0f, 1}, {2.5f, 2}, {-3.0f, 0}, {NAN, 0}, {65536.0f, 65535},
                  {1e30f, EMITTER_MAX_SPAWNS}};
    for (const auto& c : counts) EXPECT_EQ(emitter_spawnCount(c.amount), c.count) << c.amount;
}

// A gate spawns on its axis, in the middle half of y - B .. y + B.
TEST_F(Emitters, AGateSpawnsOnItsAxis) {
    Placement gate = {};
    gate.kindShape = PLACEMENT_POINT;
    gate.x = 30, gate.y = 200, gate.z = -40, gate.sizeB = 80;
    // 12.5e6 x 2e-7 = 2.5, so each pass spawns two and twenty passes make the 40 checked below.
    // fixedRandom is 0 here, so the heights vary between spawns.
    for (s32 i = 0; i < 20; i++) emitter_modelSingle(&gate, 12.5f * 1e6f);  // volume 1: amount 2.5
    // Stops the test on a wrong count; the range checks below would pass without testing anything
    // if the list were empty.
    ASSERT_EQ(spawns.size(), 40u);
    for (const Spawn& s : spawns) {
        EXPECT_EQ(s.model.position[0], 30.0f);
        EXPECT_EQ(s.model.position[2], -40.0f);
        // With y 200 and B 80 the gate spans 120 to 280, and its middle half is 160 to 240.
        EXPECT_GE(s.model.position[1], 160.0f);
        EXPECT_LE(s.model.position[1], 240.0f);
    }
}

// Each emitter's spawn record, every field against its row's value for the
// fixed draw v. The point: x = z = -100 + 200u, y = 25 + 50u; drift:
// amplitude (0.25 + 0.75u) x min(100 - y, y), phase 2 pi u, speed
// 0.005 + 0.013u.
TEST_F(Emitters, EachEmitterFillsItsSpawnRecordFromItsRow) {
    // Both sides are doubles, so floats, integers, flag words and the node check can share one
    // list and one comparison.
    struct Field {
        const char* what;
        double got, want;
    };
    auto F = [](const char* what, double got, double want) { return Field{what, got, want}; };
    struct Row {
        s32 a;
        float rate;
        u32 v;
        // Builds the wanted values from the same draw the emitter saw: u for scaled ranges, r for
        // remainders and bits.
        std::function<std::vector<Field>(const Spawn&, float u, u32 r)> fields;
    };
    const float TWO_PI = 6.2831855f;
    auto y = [](float u) { return 25.0f + 50.0f * u; };
    // Scaling by the nearer of top and base keeps the drift inside the box: u = 0 gives y 25 and
    // amplitude 6.25, u = 1 gives y 75 and amplitude 25, just touching the top.
    auto amplitude = [&](float u) { return (0.25f + 0.75f * u) * std::fmin(100.0f - y(u), y(u)); };
    // Reads the extra record shared by the model and effect sprite emitters: four floats from byte
    // 0 and the node pointer at byte 20. Emitter 2 also uses bytes 16 and 24, which its own row
    // checks.
    auto drift = [&](const Spawn& s, float u) {
        float f[4];
        memcpy(f, s.extra, sizeof f);
        void* node;
        memcpy(&node, s.extra + 20, 4);
        return std::vector<Field>{F("extra centre", f[0], y(u)),
                                  F("extra amplitude", f[1], amplitude(u)),
                                  F("extra phase", f[2], TWO_PI * u),
                                  F("extra speed", f[3], 0.005f + 0.013f * u),
                                  F("extra node", node == &nodeSentinel ? 1.0f : 0.0f, 1.0f)};
    };
    auto model = [&](const Spawn& s, float u, float id, float scale) {
        const ModelParticleTemplate& t = s.model;
        std::vector<Field> f = {F("model", t.modelId, id),
                                F("width", t.width, scale),
                                F("height", t.height, scale),
                                F("x", t.position[0], -100.0f + 200.0f * u),
                                F("y", t.position[1], y(u)),
                                F("z", t.position[2], -100.0f + 200.0f * u),
                                F("rotation x", t.rotation[0], 360.0f * u),
                                F("rotation y", t.rotation[1], 360.0f * u),
                                F("rotation z", t.rotation[2], 360.0f * u),
                                F("spin x", t.spin[0], 1.6f * u),
                                F("spin y", t.spin[1], 0.0f),
                                F("spin z", t.spin[2], 1.6f * u),
                                // motion 14: phase, centre, speed, amplitude
                                F("motion", t.motionHandler, 14),
                                F("velocity x", t.velocity[0], TWO_PI * u),
                                F("velocity y", t.velocity[1], y(u)),
                                F("velocity z", t.velocity[2], 0.005f + 0.013f * u),
                                F("gravity", t.gravity, amplitude(u)),
                                F("life", t.life, 300),
                                F("flags", (float)t.flags, (float)PARTMODEL_LIFE_TIMER),
                                F("alpha", t.alpha, 255)};
        // The drift values are stored twice, in the template's velocity and gravity and again in
        // the extra bytes. One fixed draw makes both copies equal, so both are checked against the
        // same formulas.
        for (const Field& d : drift(s, u)) f.push_back(d);
        return f;
    };
    // Here rate and amp are the values expected in the drop data, not the emitter's spawn rate.
    // The extra bytes hold a ParticleDropData instead of the drift record, and it must fit in the
    // 28 bytes kept.
    auto particle = [&](const Spawn& s, float u, float size, float sprite, float rate, float amp) {
        const ParticleTemplate& t = s.particle;
        ParticleDropData w;
        memcpy(&w, s.extra, sizeof w);
        return std::vector<Field>{F("sprite", t.sprite, sprite),
                                  F("size x", t.sizeX, size),
                                  F("size y", t.sizeY, size),
                                  F("base size", w.baseSize, size),
                                  F("rate 0", w.rate[0], rate),
                                  F("rate 1", w.rate[1], rate),
                                  F("amplitude 0", w.amplitude[0], amp),
                                  F("amplitude 1", w.amplitude[1], amp),
                                  F("y", t.position.y, y(u)),
                                  // hook 23: phase, centre, speed, amplitude
                                  F("hook", (float)t.behaviourHook, 23),
                                  F("velocity x", t.velocity.x, TWO_PI * u),
                                  F("velocity y", t.velocity.y, y(u)),
                                  F("velocity z", t.velocity.z, 0.005f + 0.013f * u),
                                  F("gravity", t.gravity, amplitude(u)),
                                  F("life", t.life, 300)};
    };
    // The rates are set so that each row spawns exactly one object, as runOnce expects: 0.75 x
    // 2e-6 x 1e6 and 7.5 x 2e-7 x 1e6 both come to 1.5.
    const Row rows[] = {
        // r mod 9 = 0: model 72, small: 0.5 + 0.25u
        {0, 0.75f, 9u * 0x1234567u,
         [&](const Spawn& s, float u, u32 r) {
             // The list skips 77, so the id must be looked up by remainder rather than computed as
             // 72 + r % 9.
             const float ids[9] = {72, 73, 74, 75, 76, 78, 79, 80, 81};
             const float id = ids[r % 9];
             const bool small = id == 72 || id == 75 || id >= 78;
             return model(s, u, id, (small ? 0.5f : 1.0f) + 0.25f * u);
         }},
        // r mod 9 = 2: model 74, 1.0 + 0.25u
        {0, 0.75f, 9u * 0x1234567u + 2, [&](const Spawn& s, float u, u32 r) {
             // Checks the row's own draw: if v is edited to another remainder, the fixed model 74
             // below no longer applies.
             EXPECT_EQ(r % 9, 2u);
             return model(s, u, 74, 1.0f + 0.25f * u);
         }},
        {3, 7.5f, 0x12345678u, [&](const Spawn& s, float u, u32) { return model(s, u, 83, 1.0f + 0.25f * u); }},
        // r mod 14 = 7: model 57 at 0.35 of 0.5 + 0.25u
        {4, 0.75f, 14u * 0x123456u + 7,
         [&](const Spawn& s, float u, u32 r) {
             EXPECT_EQ(r % 14, 7u);
             return model(s, u, 57, (0.5f + 0.25f * u) * 0.35f);
         }},
        // odd r: size 50 + 350u, flags 0x58 and the mirror bits of r
        {1, 0.75f, 0x12345679u,
         [&](const Spawn& s, float u, u32 r) {
             const float size = 50.0f + 350.0f * u;
             std::vector<Field> f = particle(s, u, size, (float)(50 + r % 101), (float)(2 + (r & 3)),
                                             (0.2f + 0.25f * u) * size);
             // For this draw r & 0xC0 is 0x40, a bit 0x58 already contains, so the mirror bits add
             // nothing visible here; the even row covers 0x80.
             f.push_back(F("flags", (float)s.particle.flags, (float)(PARTICLE_AGES | 0x58 | (r & 0xC0))));
             return f;
         }},
        // even r: size x 0.7, flags 0x40 and the mirror bits of r
        {1, 0.75f, 0x12345688u,
         [&](const Spawn& s, float u, u32 r) {
             // The 0.7 applies before the amplitude is taken, so the expected amplitude shrinks
             // with the size.
             const float size = (50.0f + 350.0f * u) * 0.7f;
             std::vector<Field> f = particle(s, u, size, (float)(50 + r % 101), (float)(2 + (r & 3)),
                                             (0.2f + 0.25f * u) * size);
             // The low byte 0x88 contributes 0x80, distinct from the fixed 0x40, so this row shows
             // that a bit of r reaches the flags.
             f.push_back(F("flags", (float)s.particle.flags, (float)(PARTICLE_AGES | 0x40 | (r & 0xC0))));
             return f;
         }},
        {5, 0.75f, 0x12345678u,
         [&](const Spawn& s, float u, u32 r) {
             const float size = 200.0f + 600.0f * u;
             std::vector<Field> f = particle(s, u, size, (float)(50 + r % 71), (float)(r % 3),
                                            (0.3f + 0.15f * u) * size);
             f.push_back(F("alpha", s.particle.alpha, (float)(80 + r % 56)));
             // The subtraction is signed and then wraps into a byte: r % 46 is 44 here, 44 - 76 =
             // -32, stored as 224. Over all remainders the byte runs from 180 to 225.
             f.push_back(F("brightness", s.particle.brightness, (float)(u8)((s32)(r % 46) - 76)));
             f.push_back(F("flags", (float)s.particle.flags, (float)(PARTICLE_AGES | (r & 0xC0))));
             return f;
         }},
        {2, 7.5f, 0x12345678u,
         [&](const Spawn& s, float u, u32 r) {
             const FxSpriteTemplate& t = s.sprite;
             float turn[2];
             // The two turn factors lie on either side of the node pointer at byte 20, so they are
             // read one at a time.
             memcpy(&turn[0], s.extra + 16, 4);
             memcpy(&turn[1], s.extra + 24, 4);
             std::vector<Field> f = {F("update", (float)s.update, 35),
                                     F("half width", t.halfWidth, 10.0f + 12.0f * u),
                                     F("half height", t.halfHeight, 10.0f + 12.0f * u),
                                     F("rotation x", t.rotation.x, 360.0f * u),
                                     F("rotation y", t.rotation.y, 360.0f * u),
                                     F("rotation z", t.rotation.z, 360.0f * u),
                                     F("factor 0 (turn x)", turn[0], u),
                                     F("factor 1 (turn z)", turn[1], u),
                                     F("alpha", t.alpha, (float)(100 + r % 156)),
                                     F("y", t.position.y, y(u)),
                                     F("life", t.life, 300)};
             for (const Field& d : drift(s, u)) f.push_back(d);
             return f;
         }},
    };
    for (const Row& row : rows) {
        spawns.clear();
        // The reference stays good through the checks below because building the fields spawns
        // nothing.
        const Spawn& s = runOnce(row.a, row.rate, row.v);
        const float u = (float)(row.v & 0xFFFF) / 65535.0f;
        // The tolerance grows with the wanted value, from 0.0001 at 0 to about 0.03 at 300, which
        // allows for float rounding in large sizes while small speeds are still held to 0.0001.
        for (const Field& f : row.fields(s, u, row.v))
            EXPECT_NEAR(f.got, f.want, 1e-4 * (1.0 + std::fabs(f.want)))
                << "emitter " << row.a << " v " << std::hex << row.v << ": " << f.what;
    }
}

}  // namespace
