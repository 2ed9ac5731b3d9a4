// Shattering props and debris: six pieces from the prop's position along the
// fixed offsets, the models by the flags and the map, the sprite ring around
// the prop, the spark fan's ranges, and nothing for a count of 0 (read from the
// model objects and sprites made).
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Shatter/shatter.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "game/core/prop.h"
#include "game/flow/lifecycle.h"
#include "game/objects/spritefx.h"
#include "model_fakes.h"
#include "support/game_run.h"

namespace {
std::vector<DlModelTemplate> pieces;
struct Sprite {
    s32 x, y, z, image, red, hook, width, height, life;
};
std::vector<Sprite> sprites;
}  // namespace

// The pieces made, oldest first (a new object goes to the head of its list).
void collectPieces() {
    pieces.clear();
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][OBJSPRITE_KIND_MODEL]; o != nullptr; o = o->next) {
            const DlModelTemplate* t = (const DlModelTemplate*)((const u8*)o + offsetof(ObjDlModel, translate));
            EXPECT_NE(t->model, nullptr);  // its model loaded from the cartridge
            pieces.insert(pieces.begin(), *t);
        }
}
// The pieces are dropped between the calls of a test.
void dropPieces() {
    object_resetLists(0);
    pieces.clear();
}

// The sprites made.
void collectSprites() {
    sprites.clear();
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {SPRITEFX_KIND, SPRITEFX_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const SpriteFx* f = (const SpriteFx*)o;
                sprites.push_back({f->x, f->y, f->z, f->image, f->red, f->stepHook, f->width, f->height, f->life});
            }
}

namespace {

class Shatter : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        // The cartridge holds every dynamic model the pieces name.
        pieces.clear();
        sprites.clear();
        memset(&prop, 0, sizeof prop);
        prop.position[0] = 100;
        prop.position[1] = 200;
        prop.position[2] = -300;
    }
    Prop prop;
    // Runs the test on the cartridge of this program (a fresh heap there).
    void run(std::function<void()> body) {
        models_onCart([&] {
            SetUp();
            body();
        });
    }
};

TEST_F(Shatter, SixPiecesFlyFromTheOffsetsWithTheirModels) {
  run([&] {
    const struct {
        u32 map;
        u8 models[6];
        u8 byte;
    } cases[] = {
        {2, {1, 2, 3, 4, 5, 6}, 1},
        {16, {169, 169, 169, 169, 169, 169}, 8},
    };
    for (const auto& c : cases) {
        dropPieces();
        sprites.clear();
        game_currentMap = c.map;
        fx_shatterPropByMap(&prop, 255, 1);
        collectPieces();
        collectSprites();
        ASSERT_EQ(pieces.size(), 6u);
        for (s32 i = 0; i < 6; i++) {
            const DlModelTemplate& t = pieces[i];
            const Vec3f& o = ShatterOffsets[i];
            EXPECT_EQ(t.modelNumber, c.models[i]) << c.map << " " << i;
            EXPECT_EQ(t.byte89, c.byte);
            EXPECT_FLOAT_EQ(t.position.x, 100 + o.x);
            EXPECT_FLOAT_EQ(t.position.y, 200 + o.y);
            // The random terms stay within about 2 either way.
            EXPECT_NEAR(t.velocity.x, o.x * 0.08f, 2.0f);
            EXPECT_NEAR(t.velocity.y, 7.0f + std::fabs(o.y) * 0.08f, 2.0f);
            EXPECT_LE(std::fabs(t.spin.z), 2.5f);
            EXPECT_EQ(t.life, 60);
            EXPECT_EQ(t.radius, 60);
            EXPECT_EQ(t.scale.y, 1.0f);
        }
        // The ring of ten sprites 70 units around the point 80 below the prop.
        ASSERT_EQ(sprites.size(), 10u);
        for (const Sprite& s : sprites) {
            float dx = (float)(s.x - 100), dz = (float)(s.z + 300);
            EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 70.0f, 1.5f);
            EXPECT_EQ(s.y, 120);
            EXPECT_EQ(s.image, 13);
            EXPECT_EQ(s.red, 69);
            EXPECT_EQ(s.hook, 2);
            EXPECT_GE(s.width, 500);
            EXPECT_LE(s.width, 500 + 300);
            EXPECT_EQ(s.width, s.height);
            EXPECT_GE(s.life, 10);
            EXPECT_LE(s.life, 25);
        }
    }
    // Other maps: nothing.
    dropPieces();
    game_currentMap = 3;
    fx_shatterPropByMap(&prop, 255, 1);
    collectPieces();
    EXPECT_TRUE(pieces.empty());
    // The fixed list.
    fx_shatterProp(&prop, 50, 0, 2, 255, 1);
    collectPieces();
    const u8 fixed[6] = {7, 2, 3, 8, 9, 10};
    for (s32 i = 0; i < 6; i++) EXPECT_EQ(pieces[i].modelNumber, fixed[i]);
  });
}

TEST_F(Shatter, TheSecondSetAndTheSparkFan) {
  run([&] {
    fx_shatterPropB(&prop, 255, 1);
    collectPieces();
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_FLOAT_EQ(pieces[1].position.x, 189.0f);
    EXPECT_FLOAT_EQ(pieces[1].velocity.y, 75 * 0.23f);
    EXPECT_FLOAT_EQ(pieces[3].velocity.y, 60 * 0.23f);
    EXPECT_FLOAT_EQ(pieces[5].rotation.y, 300.0f);
    EXPECT_FLOAT_EQ(pieces[4].spin.x, 3.7f);
    EXPECT_EQ(pieces[0].scale.z, 2.0f);
    EXPECT_EQ(pieces[0].modelNumber, 338 & 0xFF);

    dropPieces();
    fx_spawnSparkFan(0, 12, 3, 40, 0, 0, 0, 10, 1, 2, 50, 1, 255, 1);
    fx_spawnSparkFan(-3, 12, 3, 40, 0, 0, 0, 10, 1, 2, 50, 1, 255, 1);
    collectPieces();
    EXPECT_TRUE(pieces.empty());
    fx_spawnSparkFan(40, 12, 3, 45, 10, 20, 30, 10, 1, 2, 50, 2, 255, 1);
    collectPieces();
    ASSERT_EQ(pieces.size(), 40u);
    for (const DlModelTemplate& t : pieces) {
        EXPECT_LE(std::fabs(t.position.x - 10), 25.0f);
        EXPECT_GE(t.velocity.y, 8.0f);
        EXPECT_LT(t.velocity.y, 12.0f);
        EXPECT_LE(std::fabs(t.velocity.x), 7.5f);
        for (float s : {t.scale.x, t.scale.y, t.scale.z}) {
            EXPECT_GE(s, 1.0f);
            EXPECT_LT(s, 2.0f);
        }
        EXPECT_EQ(t.radius, (u8)(s32)(20 + (t.scale.x + t.scale.y + t.scale.z) * 6.6666667f));
        EXPECT_EQ(t.life, 45);
        EXPECT_FLOAT_EQ(t.valueA, -1.5f);
        EXPECT_EQ(t.modelNumber, 12);
    }
    // A ring of no sprites makes nothing.
    fx_spawnSpriteRing(500, 0, 0, 255, 1, 0, 0, 0, 70, 0);
    collectSprites();
    EXPECT_TRUE(sprites.empty());
  });
}

}  // namespace
