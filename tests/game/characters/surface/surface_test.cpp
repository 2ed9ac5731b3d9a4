// The per-frame surface list: the liquid pass and the placement requests add
// reflections with mirrored joints taken from the frame's joint pool, faded
// by the first player's distance; refused or culled reflections leave the
// pool as it was; the draw pass emits its modes and one model per reflected
// character. The bounds and ambient shade are the real ones; the model
// emission and the view's sphere test are recorded.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_reflections.h"
#include "game/collision/collision_cull.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/player/player_record.h"

namespace {

constexpr u32 MODEL_MARK = 0x5EF1EC70u;

struct ModelCall {
    s32 slot, view;
    void* matrices;
    s32 alpha;
    s32 colour[4];
    s32 pass, bracket;
};
struct SphereCall {
    float x, y, z, radius, verticalRadius, far;
};

std::vector<ModelCall> modelCalls;
std::vector<SphereCall> sphereCalls;
s32 sphereAnswer = 1;  // 0: outside the view

}  // namespace

// Still recorders: the tests check the matrices, alpha and colour handed to
// the model emission and the mirrored sphere handed to the view test; the
// real ones would need a posed model and a view set up, not done here yet.
DisplayListCommand* character_emitModel(DisplayListCommand* gfx, s32 slot, s32 view, void* matrices, s32 alpha,
                                        const s32* colour, s32 pass, s32 bracket) {
    modelCalls.push_back({slot, view, matrices, alpha, {colour[0], colour[1], colour[2], colour[3]}, pass, bracket});
    *gfx = {MODEL_MARK, (u32)slot};
    return gfx + 1;
}
s32 cull_sphereInView(const View*, const FloatMatrix*, float x, float y, float z, float radius, float verticalRadius,
                      float far) {
    sphereCalls.push_back({x, y, z, radius, verticalRadius, far});
    return sphereAnswer;
}
namespace {

constexpr int KIND = 7, BONES = 4, POOL = 64;
constexpr float SURFACE = 20.0f, FLOOR = -200.0f;

struct Surface : ::testing::Test {
    FloatMatrix joints[25][BONES];
    FloatMatrix pool[POOL];
    Player players[4];
    View view;
    CharacterKindData data;

    void SetUp() override {
        memset(characters, 0, sizeof(Character) * 25);
        memset(players, 0, sizeof players);
        playerRecords = (u8*)players;
        memset(&view, 0, sizeof view);
        view_views = &view;
        view_recordCount = 1;
        memset(&data, 0, sizeof data);
        data.radius = 40;
        data.centreHeight = 30;
        kindData[KIND] = &data;
        kindJointCounts[KIND] = BONES;
        memset(pool, 0, sizeof pool);
        character_jointFrameStart = character_jointCursor = pool;
        character_jointsUsed = 0;
        character_jointPoolCapacity = POOL;
        reflectionCount = 0;
        cutscene_running = 0;
        modelCalls.clear();
        sphereCalls.clear();
        sphereAnswer = 1;
    }
    void TearDown() override {
        kindData[KIND] = nullptr;
        kindJointCounts[KIND] = 0;
        character_jointFrameStart = character_jointCursor = nullptr;
        character_jointPoolCapacity = 0;
        playerRecords = nullptr;
        view_views = nullptr;
        view_recordCount = 0;
    }
    // A character hovering `height` above the liquid surface at (x, z), the
    // floor far below; its joints turned and spread so that the mirror shows.
    Character* hover(int slot, float height, float x = 100.0f, float z = -50.0f) {
        Character* ch = &characters[slot];
        ch->classId = 3;
        ch->kind = KIND;
        ch->id = (u8)(40 + slot);
        ch->alpha = 255;
        ch->posX = x;
        ch->posY = SURFACE + height;
        ch->posZ = z;
        ch->scaleX = 1.5f;
        ch->scaleY = 0.5f;
        ch->height = 25;  // a kind of no bounds row: bounds height 2 x 25
        // Lit so that the ambient shade, 255 less the mean of the two
        // colours, is (10, 20, 30).
        const u8 light[3] = {245, 235, 225};
        for (int k = 0; k < 3; k++) ch->lightColourA[k] = ch->lightColourB[k] = light[k];
        ch->liquidSurfaceY = SURFACE;
        ch->floorY = FLOOR;
        ch->heightAboveGround = ch->posY - FLOOR;
        for (int b = 0; b < BONES; b++) {
            mtx_rotationDegrees(&joints[slot][b], 10.0f * b, 25.0f, 5.0f);
            joints[slot][b].m[3][0] = x + 7.0f * b;
            joints[slot][b].m[3][1] = ch->posY + 20.0f * b;
            joints[slot][b].m[3][2] = z - 3.0f * b;
        }
        ch->joints = joints[slot];
        return ch;
    }
    void playerAt(float x, float y, float z) {
        players[0].target[0] = x;
        players[0].target[1] = y;
        players[0].target[2] = z;
    }
};

// 60, 125 and 151 above the surface: alpha 127, 127 - 25 x 127 / 50 and 0;
// the entry's matrices are the pool's next ones, mirrored in the surface;
// the view test takes the mirrored centre and the scaled radius.
TEST_F(Surface, TheLiquidPassReflectsACharacterInThePoolWithItsAlphaByHeight) {
    const struct {
        float height;
        u8 alpha;
    } rows[] = {{60, 127}, {125, 63}, {151, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.height);
        SetUp();
        Character* ch = hover(3, r.height);
        character_updateSurfaceEntries();
        ASSERT_EQ(reflectionCount, 1);
        const ReflectionEntry& e = reflectionEntries[0];
        EXPECT_EQ(e.alpha, r.alpha);
        EXPECT_EQ(e.matrices, (void*)pool);
        EXPECT_EQ(character_jointCursor, pool + BONES);
        EXPECT_EQ(character_jointsUsed, BONES);
        EXPECT_EQ(e.slot, 3);
        EXPECT_EQ(e.ownerId, 43);
        EXPECT_EQ(e.isAttachment, 0);
        EXPECT_EQ(e.colourR + e.colourG + e.colourB, 3 * 255);
        for (int b = 0; b < BONES; b++)
            for (int row = 0; row < 3; row++) {
                EXPECT_FLOAT_EQ(pool[b].m[row][0], joints[3][b].m[row][0]);
                EXPECT_FLOAT_EQ(pool[b].m[row][1], -joints[3][b].m[row][1]);
                EXPECT_FLOAT_EQ(pool[b].m[row][2], joints[3][b].m[row][2]);
                EXPECT_FLOAT_EQ(pool[b].m[3][row], row == 1 ? 2 * SURFACE - joints[3][b].m[3][1]
                                                            : joints[3][b].m[3][row]);
            }
        ASSERT_EQ(sphereCalls.size(), 1u);
        const SphereCall& s = sphereCalls[0];
        EXPECT_FLOAT_EQ(s.x, pool[0].m[3][0]);
        EXPECT_FLOAT_EQ(s.y, 2 * SURFACE - (ch->posY + 30 * 0.5f));
        EXPECT_FLOAT_EQ(s.z, pool[0].m[3][2]);
        EXPECT_FLOAT_EQ(s.radius, 40 * 1.5f);
        EXPECT_FLOAT_EQ(s.verticalRadius, 40 * 0.5f);
        EXPECT_FLOAT_EQ(s.far, 20000.0f);
    }
    // Lit by the ambient shade: the reflection takes that colour.
    SetUp();
    hover(3, 60)->drawFlags = 4;
    character_updateSurfaceEntries();
    ASSERT_EQ(reflectionCount, 1);
    EXPECT_EQ(reflectionEntries[0].colourR, 10);
    EXPECT_EQ(reflectionEntries[0].colourG, 20);
    EXPECT_EQ(reflectionEntries[0].colourB, 30);
}

// What the liquid pass passes over: no class, a kind mode above 1, no
// surface, a surface above the character or below its floor, a character
// within 5 of the ground, liquid not deeper than its bounds height.
TEST_F(Surface, TheLiquidPassSkipsCharactersNotHoveringOverDeepLiquid) {
    const struct {
        const char* what;
        void (*change)(Character*);
        int count;
    } rows[] = {
        {"hovering over deep liquid", [](Character*) {}, 1},
        {"no class", [](Character* ch) { ch->classId = 0; }, 0},
        {"kind mode 1", [](Character* ch) { ch->kindMode = 1; }, 1},
        {"kind mode 2", [](Character* ch) { ch->kindMode = 2; }, 0},
        {"no surface", [](Character* ch) { ch->liquidSurfaceY = -10000.0f; }, 0},
        {"under the surface", [](Character* ch) { ch->posY = SURFACE - 1; }, 0},
        {"surface at the floor", [](Character* ch) { ch->floorY = SURFACE; }, 0},
        {"5 above the ground", [](Character* ch) { ch->heightAboveGround = 5.0f; }, 0},
        {"liquid as deep as the bounds", [](Character* ch) { ch->height = (s16)((SURFACE - FLOOR) / 2); }, 0},
        {"liquid 2 deeper than the bounds", [](Character* ch) { ch->height = (s16)((SURFACE - FLOOR) / 2 - 1); }, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        r.change(hover(24, 60));
        character_updateSurfaceEntries();
        EXPECT_EQ(reflectionCount, r.count);
        EXPECT_EQ(character_jointsUsed, r.count * BONES);
    }
}

// Requests that add nothing, and a reflection outside the view that gives
// its entry back: the list and the pool stay as they were.
TEST_F(Surface, RefusedAndCulledReflectionsLeaveTheListAndThePool) {
    const struct {
        const char* what;
        s32 mode;
        void (*change)(Character*);
        int count;
    } rows[] = {
        {"a placement mirror for class 1", 0, [](Character* ch) { ch->classId = 1; }, 1},
        {"a placement mirror for class 3", 0, [](Character*) {}, 0},
        {"no joints", 1, [](Character* ch) { ch->joints = nullptr; }, 0},
        {"hidden in three views", 1, [](Character* ch) { ch->hiddenInViews = 0x07; }, 1},
        {"hidden in all views", 1, [](Character* ch) { ch->hiddenInViews = 0x0F; }, 0},
        {"faded out", 1, [](Character* ch) { ch->alpha = 0; }, 0},
        {"the pool one short", 1, [](Character*) { character_jointsUsed = POOL - BONES + 1; }, 0},
        {"the pool just big enough", 1, [](Character*) { character_jointsUsed = POOL - BONES; }, 1},
        {"outside the view", 1, [](Character*) { sphereAnswer = 0; }, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        r.change(hover(5, 60));
        const u16 used = character_jointsUsed;
        FloatMatrix* const cursor = character_jointCursor;
        character_addSurfaceEntry(r.mode, 5, 0, SURFACE, 0, 0, 100, 150, 127);
        EXPECT_EQ(reflectionCount, r.count);
        EXPECT_EQ(character_jointsUsed, used + r.count * BONES);
        EXPECT_EQ(character_jointCursor, cursor + r.count * BONES);
    }
    // The 16th reflection of a frame is dropped.
    SetUp();
    hover(5, 60);
    for (int i = 0; i < 16; i++) character_addSurfaceEntry(1, 5, 0, SURFACE, 0, 0, 100, 150, 127);
    EXPECT_EQ(reflectionCount, REFLECTION_ENTRIES);
    EXPECT_EQ(character_jointsUsed, REFLECTION_ENTRIES * BONES);
    EXPECT_EQ(reflectionEntries[14].matrices, (void*)(pool + 14 * BONES));
}

// The fade by the first player's distance (full alpha 127 before it):
// within 1200 none, then down to 0 at 1400 (10000 while a cutscene runs);
// a character's own alpha scales it.
TEST_F(Surface, ReflectionsFadeWithTheFirstPlayersDistance) {
    const struct {
        float distance;
        u8 alpha;
        u8 running;
        int count;
        u8 ownAlpha;
    } rows[] = {
        {1200, 127, 0, 1, 255},
        {1300, 127 * 21 >> 8, 0, 1, 255},  // fade (1400 - 1300) x 256 / 1200 = 21
        {1400, 0, 0, 1, 255},
        {1401, 0, 0, 0, 255},
        {1300, 127, 1, 1, 255},            // a running cutscene sees to 10000
        {9800, 127, 1, 1, 255},
        {10001, 0, 1, 0, 255},
        {1300, 127 * 21 >> 8, 2, 1, 255},  // a cutscene about to follow is not running
        {1200, 127 * 128 >> 8, 0, 1, 128},
        {1300, 127 * (21 * 128 >> 8) >> 8, 0, 1, 128},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.distance);
        SCOPED_TRACE(r.running);
        SetUp();
        Character* ch = hover(2, 60);
        ch->alpha = r.ownAlpha;
        cutscene_running = r.running;
        playerAt(ch->posX - r.distance, ch->posY, ch->posZ);
        character_addSurfaceEntry(1, 2, ch->posX, SURFACE, ch->posZ, 0, 100, 150, 127);
        ASSERT_EQ(reflectionCount, r.count);
        if (r.count != 0) EXPECT_EQ(reflectionEntries[0].alpha, r.alpha);
    }
}

// A vertical mirror from a placement: the matrices mirrored about the plane
// through (planeX, planeZ), the view test at the unmirrored height.
TEST_F(Surface, AWallMirrorTestsTheViewAtTheCharactersOwnHeight) {
    Character* ch = hover(6, 60, 300.0f, 0.0f);
    character_addSurfaceEntry(REFLECTION_WALL, 6, 200.0f, 0.0f, 0.0f, 0.0f, 100, 150, 127);
    ASSERT_EQ(reflectionCount, 1);
    EXPECT_EQ(reflectionEntries[0].alpha, 127);  // 100 from the plane's point: the near distance
    for (int b = 0; b < BONES; b++) {
        EXPECT_NEAR(pool[b].m[3][0], 400.0f - joints[6][b].m[3][0], 1e-3);
        EXPECT_NEAR(pool[b].m[3][1], joints[6][b].m[3][1], 1e-3);
        EXPECT_NEAR(pool[b].m[3][2], joints[6][b].m[3][2], 1e-3);
    }
    ASSERT_EQ(sphereCalls.size(), 1u);
    EXPECT_FLOAT_EQ(sphereCalls[0].x, pool[0].m[3][0]);
    EXPECT_FLOAT_EQ(sphereCalls[0].y, ch->posY + 30 * 0.5f);
}

// The draw pass: nothing without reflections; else its geometry and other
// modes, then one model in the surface pass for each character entry, with
// its matrices, alpha and colour (attachment entries are the attachment
// drawing's).
TEST_F(Surface, TheDrawPassEmitsItsModesAndOneModelPerReflectedCharacter) {
    DisplayListCommand list[16];
    memset(list, 0xAA, sizeof list);
    EXPECT_EQ(character_drawSurfaceEntriesB(list, 0), list);
    EXPECT_EQ(list[0].w0, 0xAAAAAAAAu);

    hover(4, 60)->drawFlags = 4;
    hover(9, 125);
    character_updateSurfaceEntries();
    ASSERT_EQ(reflectionCount, 2);
    reflectionEntries[2] = reflectionEntries[0];
    reflectionEntries[2].isAttachment = 1;
    reflectionEntries[2].attachmentKind = 60;
    reflectionCount = 3;
    DisplayListCommand* end = character_drawSurfaceEntriesB(list, 2);
    const DisplayListCommand expect[] = {{0xD9FFFFFFu, 0x00200004u}, {0xD9EEFFFFu, 0},  {0xE2001E01u, 0},
                                         {MODEL_MARK, 4},            {MODEL_MARK, 9}};
    ASSERT_EQ(end - list, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(list[i].w0, expect[i].w0) << i;
        EXPECT_EQ(list[i].w1, expect[i].w1) << i;
    }
    ASSERT_EQ(modelCalls.size(), 2u);
    const ModelCall& a = modelCalls[0];
    EXPECT_EQ(a.view, 2);
    EXPECT_EQ(a.matrices, (void*)pool);
    EXPECT_EQ(a.alpha, 127);
    EXPECT_EQ(a.colour[0], 10);
    EXPECT_EQ(a.colour[1], 20);
    EXPECT_EQ(a.colour[2], 30);
    EXPECT_EQ(a.colour[3], 255);
    EXPECT_EQ(a.pass, DRAW_PASS_SURFACE);
    const ModelCall& b = modelCalls[1];
    EXPECT_EQ(b.matrices, (void*)(pool + BONES));
    EXPECT_EQ(b.alpha, 63);
    EXPECT_EQ(b.colour[0] + b.colour[1] + b.colour[2], 3 * 255);
    EXPECT_EQ(b.pass, DRAW_PASS_SURFACE);
}

}  // namespace
