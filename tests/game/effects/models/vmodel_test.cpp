// Vertex-copy models: the asset's vertex array is copied per view and frame
// parity and each view draws its own copy; an asset whose display-list
// address does not bound a whole vertex array inside it is refused, and a
// refusal (bad asset or heap) leaves the asset to the deferred release; the
// view mask and the never-drawn hook; the ring shapes face each viewer; the
// shine follows its character and maps the turned surface onto its texture.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <functional>

#include "game/Effects/VertexModel/vmodel.h"
#include "game/characters/character.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "model_fakes.h"
#include "game/player/player_state.h"
#include "support/game_run.h"

namespace {

class VertexModels : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        memset(players, 0, sizeof players);  // every view's eye at the origin
        playerRecords = &players[0][0];
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_frameParity = 0;
        playerCountMinusOne = 0;
        memset(&t, 0, sizeof t);
        t.updateHook = t.preDrawHook = -1;
        t.timer = 300;
        t.assetKind = 9;
        t.assetId = MODELS_THREE;
    }
    void TearDown() override { playerRecords = savedRecords; }
    // Runs the test on the cartridge of vertex models (a fresh heap there).
    void run(std::function<void()> body) {
        models_onCart([&] {
            SetUp();
            body();
        });
    }
    // The heap blocks left to the deferred release.
    static s32 released() {
        s32 n = 0;
        for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) n += heap_blockTag(b) == VMODEL_RELEASE_TAG;
        return n;
    }
    VModelTemplate t;
    alignas(8) u8 players[4][PLAYER_RECORD_SIZE];
    u8* savedRecords = playerRecords;
};

TEST_F(VertexModels, EachViewAndParityGetsItsOwnCopyOfTheVertices) {
  run([&] {
    playerCountMinusOne = 1;
    VModel* m = vmodel_create(&t, 1, 8, OBJECT_NO_OWNER, 0);
    ASSERT_NE(m, nullptr);
    u8* asset = (u8*)m->asset;
    EXPECT_EQ(m->head.kind, VMODEL_KIND_LATE);
    EXPECT_EQ(m->copyTotal, 3u * 16 * 2 * 2);
    EXPECT_EQ((u8*)m->displayList, asset + 88);
    // View 0 parity 0, view 0 parity 1, view 1 parity 0, view 1 parity 1.
    const void* order[4] = {m->copies[0][0], m->copies[1][0], m->copies[0][1], m->copies[1][1]};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(order[i], m->data + 48 * i) << i;
        EXPECT_EQ(memcmp(order[i], asset + 40, 48), 0) << i;
    }
    EXPECT_EQ(m->copies[0][2], nullptr);
    EXPECT_EQ((u8*)vmodel_extra(m), m->data + 192);

    game_frameParity = 1;
    DisplayListCommand buf[8];
    DisplayListCommand* end = vmodel_draw(buf, &m->head, 1);
    ASSERT_EQ(end - buf, 3);
    EXPECT_EQ(buf[0].w0, 0xDA380003u);
    EXPECT_EQ(buf[0].w1, (u32)(uintptr_t)&m->matrix[1]);
    EXPECT_EQ(buf[1].w0, 0xDB060004u);
    EXPECT_EQ(buf[1].w1, (u32)(uintptr_t)m->copies[1][1]);
    EXPECT_EQ(buf[2].w0, 0xDE000000u);
    EXPECT_EQ(buf[2].w1, (u32)(uintptr_t)(asset + 88));

    // The kill leaves the asset to the deferred release.
    object_kill(&m->head);
    EXPECT_EQ(model_fakes_tag(asset), (u32)VMODEL_RELEASE_TAG);
  });
}

TEST_F(VertexModels, AnAssetWhoseListDoesNotBoundItsVerticesIsRefused) {
  run([&] {
    const struct {
        s32 listOffset;
        const char* what;
    } cases[] = {
        {20, "inside the header"},
        {40 + 2 * 16 + 8, "not whole vertices"},
        {40 + 3 * 16 + 16 + 16, "past the asset"},
        {-64, "before the asset"},
    };
    for (u32 i = 0; i < MODELS_REFUSED; i++) {
        const auto& c = cases[i];
        t.assetKind = 10, t.assetId = i;  // the asset with this list offset
        const s32 before = released();
        EXPECT_EQ(vmodel_create(&t, 0, 0, OBJECT_NO_OWNER, 0), nullptr) << c.what << " at " << c.listOffset;
        EXPECT_EQ(released(), before + 1) << c.what;
    }
    // An empty vertex array is allowed.
    t.assetKind = 9, t.assetId = MODELS_NONE;
    EXPECT_NE(vmodel_create(&t, 0, 0, OBJECT_NO_OWNER, 0), nullptr);
    // A missing asset makes nothing.
    t.assetId = MODELS_MISSING;
    const s32 before = released();
    EXPECT_EQ(vmodel_create(&t, 0, 0, OBJECT_NO_OWNER, 0), nullptr);
    EXPECT_EQ(released(), before);
  });
}

TEST_F(VertexModels, AHeapRefusalLeavesNoAssetLoaded) {
  run([&] {
    // The asset loads; an object with 16 MB of extra bytes does not fit.
    EXPECT_EQ(vmodel_create(&t, 0, 0x1000000, OBJECT_NO_OWNER, 0), nullptr);
    EXPECT_EQ(released(), 1);  // the loaded asset
  });
}

TEST_F(VertexModels, TheViewMaskAndTheNeverDrawnHook) {
  run([&] {
    t.assetId = MODELS_ONE;
    DisplayListCommand buf[8];
    t.flags = VMODEL_USE_VIEW_MASK;
    t.viewMask = 0;
    VModel* m = vmodel_create(&t, 0, 0, OBJECT_NO_OWNER, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(vmodel_draw(buf, &m->head, 0), buf);
    m->t.flags = 0;  // the mask is ignored without its flag
    EXPECT_EQ(vmodel_draw(buf, &m->head, 0), buf + 3);
    m->t.preDrawHook = 2;
    m->t.flags = VMODEL_TIMED;
    vmodel_update(&m->head, nullptr);
    EXPECT_EQ(m->head.kind, VMODEL_KIND);
    EXPECT_EQ(vmodel_draw(buf, &m->head, 0), buf);
  });
}

// The ring shapes' first shape: reference point and its first vertex.
struct Vertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 c[4];
};

TEST_F(VertexModels, TheRingShapesFaceEachViewer) {
  run([&] {
    // The cartridge's vertex 0 (shape 0) and vertex 12 (shape 1) lie near
    // their references.
    VModel* m = vmodel_createRingShapes();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->head.kind, VMODEL_KIND);
    VModelRingData* d = (VModelRingData*)vmodel_extra(m);
    d->phaseA = 0.5f;
    d->phaseB = 1.0f;
    d->scrollS = 1500.0f;
    d->scrollT = 30.0f;
    // The viewer stands exactly on shape 0's reference in the ground plane:
    // across (1, 0); for shape 1 it looks along +z from 2000 units behind.
    float* eye = player_get(0)->eye;
    eye[0] = -2098.139f;
    eye[1] = 0.0f;
    eye[2] = -2924.709f;
    ASSERT_EQ(vmodel_faceViewer(m, 0), 1);
    const Vertex* out = (const Vertex*)m->copies[0][0];
    float ks = 2.854f + 1.21f * math_sinf(0.5f), kt = 8.328f + 1.994f * math_sinf(1.0f);
    float across = -2088.0f - -2098.139f;
    EXPECT_EQ(out[0].s, (s16)(s32)(ks * across - std::fmod(1500.0f, 1024.0f)));
    EXPECT_EQ(out[0].t, (s16)(s32)(kt * (1500.0f - 1487.806f) - 30.0f));

    eye[0] = -4264.652f;
    eye[2] = -3274.165f;  // dx = 0, dz = 2000: across (1, 0) again
    vmodel_faceViewer(m, 0);
    across = -4264.0f - -4264.652f;
    EXPECT_NEAR(out[12].s, ks * across - 476.0f, 1.0f);
    eye[0] = -2264.652f;  // dx = -2000, dz = 0: across (0, 1)
    eye[2] = -1274.165f;
    vmodel_faceViewer(m, 0);
    across = -1264.0f - -1274.165f;
    EXPECT_NEAR(out[12].s, ks * across - 476.0f, 1.0f);

    // With two views the decoration goes at once.
    playerCountMinusOne = 1;
    VModel* two = vmodel_createRingShapes();
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->head.kind, OBJECT_KIND_KILLED);
  });
}

TEST_F(VertexModels, TheWavesWrap) {
  run([&] {
    VModel* m = vmodel_createRingShapes();
    ASSERT_NE(m, nullptr);
    VModelRingData* d = (VModelRingData*)vmodel_extra(m);
    d->scrollS = 4095.0f;
    d->phase = 6.28f;
    game_frameTime = 2.0f;
    vmodel_scrollWaves(m);
    EXPECT_NEAR(d->scrollS, 4095.0f + 3.8f - 4096.0f, 1e-3f);
    EXPECT_NEAR(d->phase, 6.28f + 0.074f - 2.0f * (float)M_PI, 1e-4f);
    EXPECT_NEAR(d->scrollT, std::sin(d->phase) * 77.3f, 1e-3f);
    // A negative scroll comes back into [0, 4096).
    d->phase = 4.0f;
    vmodel_scrollWaves(m);
    EXPECT_NEAR(d->scrollT, std::sin(d->phase) * 77.3f + 4096.0f, 1e-2f);
  });
}

// ---- The character shine ----

class CharacterShine : public VertexModels {
protected:
    void SetUp() override {
        VertexModels::SetUp();
        mtx_jointMatricesFixed = 0;
        ch = &characters[3];
        memset(ch, 0, sizeof *ch);
        ch->classId = 1;
        ch->id = 7;
        memset(joints, 0, sizeof joints);
        mtx_identity(&joints[0]);
        mtx_identity(&joints[1]);
        ch->joints = joints;
        memset(&player, 0, sizeof player);
        memset(&brain, 0, sizeof brain);
        player.behaviour = &brain;
        for (FloatMatrix& c : view_cameraMatrices) mtx_identity(&c);
    }
    void TearDown() override { memset(ch, 0, sizeof *ch); }
    Character* ch;
    FloatMatrix joints[2];
    Player player;
    CharacterBrain brain;
};

TEST_F(CharacterShine, TheOverlayEndsWhenItsCharacterGoes) {
  run([&] {
    const struct {
        u32 classId;
        u8 id;
        bool killed;
    } cases[] = {{1, 7, false}, {0, 7, true}, {1, 8, true}};
    for (const auto& c : cases) {
        ch->classId = 1;
        ch->id = 7;
        VModel* m = vmodel_createCharacterShine(ch, OBJECT_NO_OWNER, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->t.flags, VMODEL_USE_VIEW_MASK);
        EXPECT_EQ(m->t.viewMask, 255);
        EXPECT_EQ(m->t.classId, 2);
        ch->classId = c.classId;
        ch->id = c.id;
        // The frame in which it ends still works out the shine.
        EXPECT_EQ(vmodel_shineOnCharacter(m, 0), 1) << c.classId << " " << (int)c.id;
        EXPECT_EQ(m->head.kind == OBJECT_KIND_KILLED, c.killed) << c.classId << " " << (int)c.id;
    }
  });
}

TEST_F(CharacterShine, NotDrawnWithoutJointsWhenHiddenOrSeenFromInside) {
  run([&] {
    playerCountMinusOne = 1;
    VModel* m = vmodel_createCharacterShine(ch, OBJECT_NO_OWNER, 0);
    ASSERT_NE(m, nullptr);
    DisplayListCommand buf[8];
    const struct {
        bool joints;
        u8 hidden;
        u8 playerNumber;
        u8 lookFlag;
        s32 view;
        bool drawn;
        const char* what;
    } cases[] = {
        {true, 0, 255, 0, 0, true, "plain"},
        {false, 0, 255, 0, 0, false, "no joints"},
        {true, 0x0F, 255, 0, 0, false, "hidden in all views"},
        {true, 0x07, 255, 0, 0, true, "hidden in some views"},
        {true, 0, 1, LOOK_ON, 1, false, "its player looks through its eyes"},
        {true, 0, 1, LOOK_ON, 0, true, "another player's view"},
        {true, 0, 1, 0, 1, true, "its player looks from behind"},
    };
    for (const auto& c : cases) {
        ch->joints = c.joints ? joints : nullptr;
        ch->hiddenInViews = c.hidden;
        ch->player = c.playerNumber == 255 ? nullptr : (u8*)&player;
        player.playerNumber = c.playerNumber;
        brain.lookFlag = c.lookFlag;
        EXPECT_EQ(vmodel_draw(buf, &m->head, c.view) == buf + 3, c.drawn) << c.what;
    }
    EXPECT_NE(m->head.kind, OBJECT_KIND_KILLED);
  });
}

TEST_F(CharacterShine, TextureCoordinatesFollowTheTurnedSurface) {
  run([&] {
    VModel* m = vmodel_createCharacterShine(ch, OBJECT_NO_OWNER, 0);
    ASSERT_NE(m, nullptr);
    // Joint 1 turns (x, y, z) to (z, y, -x) and stands somewhere; the camera
    // turns (x, y, z) to (-y, x, z) and stands elsewhere: together (-y, z, -x).
    FloatMatrix& j = joints[1];
    memset(&j, 0, sizeof j);
    j.m[0][2] = -1.0f;
    j.m[1][1] = 1.0f;
    j.m[2][0] = 1.0f;
    j.m[3][0] = 500.0f;
    j.m[3][1] = -20.0f;
    j.m[3][2] = 75.0f;
    j.m[3][3] = 1.0f;
    FloatMatrix& c = view_cameraMatrices[0];
    memset(&c, 0, sizeof c);
    c.m[0][1] = 1.0f;
    c.m[1][0] = -1.0f;
    c.m[2][2] = 1.0f;
    c.m[3][0] = -3000.0f;
    c.m[3][2] = 1200.0f;
    c.m[3][3] = 1.0f;
    game_frameParity = 1;
    VModelVertex* out = (VModelVertex*)m->copies[1][0];
    VModelVertex before[22];
    memcpy(before, out, sizeof before);
    ASSERT_EQ(vmodel_shineOnCharacter(m, 0), 1);

    for (s32 i = 0; i < 22; i++) {
        const VModelVertex& b = before[i];
        if (i >= VMODEL_SHINE_VERTICES) {
            EXPECT_EQ(memcmp(&out[i], &b, sizeof b), 0) << i;
            continue;
        }
        EXPECT_NEAR(out[i].s, (s16)(s32)(-2.002f * ((float)b.y - 66.0f)), 1) << i;
        EXPECT_NEAR(out[i].t, (s16)(s32)(2.002f * ((float)b.z - 159.0f)), 1) << i;
        EXPECT_EQ(out[i].x, b.x);
        EXPECT_EQ(out[i].r, b.r);
    }
    // The other parity's copy is left alone.
    EXPECT_EQ(memcmp(m->copies[0][0], (const u8*)m->asset + 40, 22 * 16), 0);

    // The parity's matrix is the joint's rotation without its translation.
    FloatMatrix placed;
    mtx_fixedToFloat(&placed, &m->matrix[1]);
    for (s32 r = 0; r < 4; r++)
        for (s32 k = 0; k < 4; k++) {
            float want = r < 3 ? j.m[r][k] : (k == 3 ? 1.0f : 0.0f);
            EXPECT_NEAR(placed.m[r][k], want, 1e-4f) << r << k;
        }
  });
}

}  // namespace
