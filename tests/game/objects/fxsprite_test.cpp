// Effect sprites: handler conventions, the draw-order sort, per-view frame
// blocks, the vertex builders and the motions.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/core/heap.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/laserfx.h"
#include "game/objects/quad.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"

namespace {

const SpriteInfo g_images[1] = {{0x100, 4, 0, 32, 16, 0, 2}};
alignas(8) u8 g_players[2][PLAYER_RECORD_SIZE];

// Puts the globals that the sprite code reads into a known state for one test and restores three
// of them at the end. The member initialisers save the old values before the constructor body
// replaces them, so that order must stay. View 0 has sine 0 and cosine 1 and view 1 the reverse,
// which puts the width of an upright sprite along x in one and along z in the other.
struct SpriteWorld {
    const SpriteInfo* savedImages = spriteImageTable;
    u8* savedPlayers = playerRecords;
    s32 savedCount = playerCountMinusOne;
    SpriteWorld() {
        fx_resetWorld();
        spriteImageTable = g_images;
        playerRecords = &g_players[0][0];
        playerCountMinusOne = 1;
        game_frameParity = 0;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        object_viewSine[0] = 0.0f, object_viewCosine[0] = 1.0f;
        object_viewSine[1] = 1.0f, object_viewCosine[1] = 0.0f;
    }
    ~SpriteWorld() {
        spriteImageTable = savedImages;
        playerRecords = savedPlayers;
        playerCountMinusOne = savedCount;
    }
};

// Clears the whole template first, so life, variant, masks and rotation are 0 unless a test sets
// them. The position ends in .5 to show how corners become integers: 100.5 - 10 = 90.5 is stored
// as 90.
FxSpriteTemplate makeTemplate(u32 flags, u8 sprite = 255) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = sprite;
    t.flags = flags;
    t.halfWidth = 10;
    t.halfHeight = 5;
    t.position = {100.5f, 200.5f, 300.5f};
    t.scale = {1, 1, 1};
    t.alpha = 255;
    return t;
}

// The update, second and expiry numbers count from 1, with 0 for none: update 41 runs entry 40 of
// its table. Builder numbers are used as table indices directly. The extra size is in bytes, and
// the default of 48 just holds the largest motion data used here.
FxSprite* make(const FxSpriteTemplate& t, s32 update = 0, s32 second = 0, s32 expiry = 0, s32 builder = 0,
               s32 extra = 48) {
    return fxsprite_createSimple(&t, nullptr, update, second, expiry, builder, 0, extra, 255, 0);
}

// A killed sprite is only marked through its kind, so the tests can go on reading it through the
// same pointer.
bool killed(const FxSprite* s) { return s->head.kind == OBJECT_KIND_KILLED; }

std::string log;
s32 g_updateResult, g_secondResult, g_expiryResult;
// The comma operator appends the letter first and then returns the scripted answer. Zero asks for
// the sprite to end, non-zero lets it go on.
s32 testUpdate(FxSprite*) { return log += "u", g_updateResult; }
s32 testSecond(FxSprite*) { return log += "s", g_secondResult; }
s32 testExpiry(FxSprite*) { return log += "e", g_expiryResult; }

// Swaps three table entries for the logging handlers and puts the old ones back when the test
// ends, since the tables are shared by the whole program. Entries 40, 42 and 0 answer to the
// numbers 41, 43 and 1 given at creation.
struct TestHandlers {
    FxSpriteHandler u = fxsprite_updateHandlers[40], s = fxsprite_secondHandlers[42], e = fxsprite_expiryHandlers[0];
    TestHandlers() {
        fxsprite_updateHandlers[40] = testUpdate;
        fxsprite_secondHandlers[42] = testSecond;
        fxsprite_expiryHandlers[0] = testExpiry;
        log.clear();
        g_updateResult = g_secondResult = g_expiryResult = 1;
    }
    ~TestHandlers() {
        fxsprite_updateHandlers[40] = u;
        fxsprite_secondHandlers[42] = s;
        fxsprite_expiryHandlers[0] = e;
    }
};

TEST(FxSprite, ExpiredSpriteRunsItsHandlersOnceAndAnExpiryAnswerKeepsIt) {
    SpriteWorld w;
    TestHandlers h;
    FxSpriteTemplate t = makeTemplate(FXSPRITE_TIMED);
    t.life = 1;
    FxSprite* s = make(t, 41, 43, 1);
    EXPECT_EQ(s->head.kind, FXSPRITE_KIND);
    EXPECT_EQ(s->depth, -10000.0f);
    fxsprite_update(&s->head, nullptr);
    EXPECT_EQ(log, "use");  // life -1: both handlers, then the expiry
    EXPECT_FALSE(killed(s)); // non-zero: the sprite lives on
    // With the expiry now answering 0, the sprite, whose life is still below 0, is killed on its
    // next update.
    g_expiryResult = 0;
    fxsprite_update(&s->head, nullptr);
    EXPECT_TRUE(killed(s));

    // An update that ends the sprite without a second handler expires it at
    // once; with one, the second still runs first.
    log.clear();
    FxSprite* a = make(makeTemplate(0), 41, 0, 1);
    g_updateResult = 0;
    fxsprite_update(&a->head, nullptr);
    EXPECT_EQ(log, "ue");
    log.clear();
    // The update still answers 0 here while the second handler answers 1, so a non-zero second
    // answer does not rescue the sprite.
    FxSprite* b = make(makeTemplate(0), 41, 43, 0);
    fxsprite_update(&b->head, nullptr);
    EXPECT_EQ(log, "us");
    EXPECT_TRUE(killed(b));  // no expiry handler: killed
    // The sprite kinds by flag.
    EXPECT_EQ(make(makeTemplate(FXSPRITE_SORTED_KIND | FXSPRITE_LATE_KIND))->head.kind, FXSPRITE_KIND_SORTED);
    // The late flag counts only without the sorted flag: a sprite with both takes the sorted kind.
    EXPECT_EQ(make(makeTemplate(FXSPRITE_LATE_KIND))->head.kind, FXSPRITE_KIND_LATE);
}

// The key is the sprite number times 256 plus the frame, in ascending order: sprite 2 at frame 1
// gives 513, sprite 5 at frame 0 gives 1280. Sprites with equal keys must keep the order they had
// in the list.
TEST(FxSprite, SortByImageAndFrameIsStable) {
    SpriteWorld w;
    struct Made {
        u8 sprite;
        s32 frame;
    } made[4] = {{5, 0}, {2, 1}, {5, 0}, {2, 0}};
    FxSprite* s[4];
    for (s32 i = 0; i < 4; i++) {
        FxSpriteTemplate t = makeTemplate(0, made[i].sprite);
        // The frame position is fixed point with the whole frame in the upper 16 bits.
        t.framePos = made[i].frame << 16;
        s[i] = make(t);  // each goes to the head: the list is 3, 2, 1, 0
    }
    fxsprite_sortBySprite(nullptr, FXSPRITE_KIND, 0, 1);  // view 1: not sorted
    EXPECT_EQ(object_lists.heads[0][FXSPRITE_KIND], &s[3]->head);
    fxsprite_sortBySprite(nullptr, FXSPRITE_KIND, 0, 0);
    const FxSprite* expected[4] = {s[3], s[1], s[2], s[0]};  // keys 512, 513, 1280, 1280 (2 ahead of 0)
    ObjectHeader* o = object_lists.heads[0][FXSPRITE_KIND];
    ASSERT_EQ(o->prev, nullptr);
    for (const FxSprite* e : expected) {
        ASSERT_EQ(o, &e->head);
        // The sort relinks a doubly linked list, so the back links are checked along with the
        // forward order.
        if (o->next != nullptr) {
            EXPECT_EQ(o->next->prev, o);
        }
        o = o->next;
    }
    EXPECT_EQ(o, nullptr);
}

// Reads one coordinate of corner i, with axis 0, 1 and 2 for x, y and z.
s16 cornerOf(const void* block, s32 i, s32 axis) {
    const EffectVertex& v = ((const EffectVertex*)block)[i];
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

TEST(FxSprite, BuildersWriteTheCornersOfEachView) {
    SpriteWorld w;
    Player* eye = (Player*)g_players[0];
    // The eye sits level with the middle of the beam tested further down, which runs from x 0.5 to
    // 100.5. The line of sight is then along z, and the beam's width falls on y.
    eye->eye[0] = 50.5f, eye->eye[1] = 0.5f, eye->eye[2] = -99.5f;
    struct Case {
        const char* name;
        s32 builder, view;
        Vec3f rotation, scale;
        float halfHeight;
        s16 corners[4][3];
    } cases[] = {
        {"rotated", 0, 0, {0, 0, 180}, {2, 3, 1}, 5, {{80, 185, 300}, {120, 185, 300}, {120, 215, 300}, {80, 215, 300}}},
        {"unscaled", 23, 0, {0, 0, 180}, {2, 3, 1}, 5, {{90, 195, 300}, {110, 195, 300}, {110, 205, 300}, {90, 205, 300}}},
        {"upright", 34, 0, {}, {1, 0.5f, 1}, 40, {{110, 180, 300}, {90, 180, 300}, {90, 220, 300}, {110, 220, 300}}},
        {"upright, view 1", 34, 1, {}, {1, 0.5f, 1}, 40, {{100, 180, 290}, {100, 180, 310}, {100, 220, 310}, {100, 220, 290}}},
        {"upright standing", 34, 0, {}, {1, 0, 1}, 40, {{110, 200, 300}, {90, 200, 300}, {90, 240, 300}, {110, 240, 300}}},
        {"upright turned", 35, 0, {}, {1, 0.5f, 1}, 40, {{90, 180, 300}, {90, 220, 300}, {110, 220, 300}, {110, 180, 300}}},
        {"leaning, still", 3, 0, {100.5f, 0, 300.5f}, {1, 0.5f, 1}, 40, {{110, 180, 300}, {90, 180, 300}, {90, 220, 300}, {110, 220, 300}}},
        {"leaning, fast", 3, 0, {-899.5f, 0, 300.5f}, {1, 0.5f, 1}, 40, {{120, 210, 300}, {120, 190, 300}, {80, 190, 300}, {80, 210, 300}}},
    };
    // Builder 0 scales the half sizes to 20 and 15, and builder 23 ignores the scale and keeps 10
    // and 5. The upright ones use 40 x 0.5 = 20 as half height, but a y scale of 0 stands the
    // sprite on its position, from 200 to 240. Builder 3 reads a point from rotation: with the
    // same x and z it stays upright, and 1000 away in x it lies flat, with the 20 along x and the
    // 10 along y.
    for (const Case& c : cases) {
        FxSpriteTemplate t = makeTemplate(0);
        t.rotation = c.rotation;
        t.scale = c.scale;
        t.halfHeight = c.halfHeight;
        FxSprite* s = make(t, 0, 0, 0, c.builder);
        const void* block = fxsprite_builders[c.builder](s, c.view);
        ASSERT_NE(block, nullptr) << c.name;
        // At frame parity 0 the vertices go to the second half of the view's block, hence the
        // offset.
        EXPECT_EQ(block, (u8*)s->frameBlocks[c.view] + FXSPRITE_BLOCK) << c.name;
        for (s32 i = 0; i < 4; i++)
            for (s32 a = 0; a < 3; a++) EXPECT_EQ(cornerOf(block, i, a), c.corners[i][a]) << c.name << " corner " << i;
    }

    // Builder 12: P + hw A + hh B and so on, with A and B in the extra data.
    FxSprite* b = make(makeTemplate(0), 0, 0, 0, 12);
    // A is the x axis and B the z axis, so the half width 10 moves x to 110 or 90 and the half
    // height 5 moves z to 305 or 295, while y stays at 200.
    const float basis[6] = {1, 0, 0, 0, 0, 1};
    memcpy(b->extra, basis, sizeof basis);
    const s16 onBasis[4][3] = {{110, 200, 305}, {90, 200, 305}, {90, 200, 295}, {110, 200, 295}};
    const void* block = fxsprite_builders[12](b, 0);
    for (s32 i = 0; i < 4; i++)
        for (s32 a = 0; a < 3; a++) EXPECT_EQ(cornerOf(block, i, a), onBasis[i][a]) << "basis corner " << i;

    // Beams 27 and 28: from the position to the far point kept in rotation,
    // as wide as hw across the line of sight from the view's player.
    FxSpriteTemplate beam = makeTemplate(0);
    beam.position = {0.5f, 0.5f, 0.5f};
    beam.rotation = {100.5f, 0.5f, 0.5f};
    beam.halfWidth = 5;
    beam.halfHeight = 1;
    // The fraction is cut toward zero: 0.5 + 5 = 5.5 becomes 5, and 0.5 - 5 = -4.5 becomes -4.
    // Both modes give the same four corners, with mode 1 starting one corner earlier.
    const s16 beams[2][4][3] = {{{0, 5, 0}, {100, 5, 0}, {100, -4, 0}, {0, -4, 0}},
                                {{0, -4, 0}, {0, 5, 0}, {100, 5, 0}, {100, -4, 0}}};
    for (s32 mode = 0; mode < 2; mode++) {
        FxSprite* s = make(beam, 0, 0, 0, 27 + mode);
        const void* v = fxsprite_builders[27 + mode](s, 0);
        for (s32 i = 0; i < 4; i++)
            for (s32 a = 0; a < 3; a++) EXPECT_EQ(cornerOf(v, i, a), beams[mode][i][a]) << "beam " << mode << " " << i;
    }
    // Looked at along its axis the beam has no width.
    eye->eye[0] = 200.5f, eye->eye[2] = 0.5f;
    // The eye now lies on the beam's own line, so there is no direction across it. The corners
    // must collapse onto the axis, with y 0.5 stored as 0.
    FxSprite* s = make(beam, 0, 0, 0, 27);
    const void* v = fxsprite_builders[27](s, 0);
    const s16 axis[4] = {0, 100, 100, 0};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(cornerOf(v, i, 0), axis[i]);
        EXPECT_EQ(cornerOf(v, i, 1), 0);
    }
}

TEST(FxSprite, ANewFrameBlockTakesTheTemplateVerticesInBothHalves) {
    SpriteWorld w;
    // Sprite 0 picks the 32 by 16 entry of g_images, which gives the texture coordinates checked
    // below.
    FxSprite* s = make(makeTemplate(0, 0), 0, 0, 0, 34);
    ASSERT_NE(fxsprite_builders[34](s, 0), nullptr);
    const EffectVertex* block = (const EffectVertex*)s->frameBlocks[0];
    // One builder call at parity 0 places corners in one half only, yet the texture coordinates
    // and colours must be in both, as the next frame draws from the other half.
    for (s32 half = 0; half < 2; half++) {
        // Corner 2 is the far corner of the image: (32 - 1) x 64 = 1984 and (16 - 1) x 64 = 960.
        EXPECT_EQ(block[half * 4 + 2].s, 1984);
        EXPECT_EQ(block[half * 4 + 2].t, 960);
        EXPECT_EQ(block[half * 4 + 2].r, 255);
        EXPECT_EQ(block[half * 4 + 2].a, 255);
    }
}

TEST(FxSprite, ASkippedViewReleasesOnlyItsOwnBlock) {
    SpriteWorld w;
    FxSpriteTemplate t = makeTemplate(FXSPRITE_USE_VIEW_MASK);
    // One bit per view: 3 shows the sprite in views 0 and 1, and the later 1 leaves view 0 alone.
    t.viewMask[0] = 3;
    FxSprite* s = make(t, 0, 0, 0, 34);
    static DisplayListCommand list[64];
    dl_resetCache();
    DisplayListCommand* end = fxsprite_draw(list, &s->head, 0);
    end = fxsprite_draw(end, &s->head, 1);
    std::vector<std::string> got = dl_read_effect(list, end);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back(), "TRI2 0 1 2 / 0 2 3");
    void* block0 = s->frameBlocks[0];
    void* block1 = s->frameBlocks[1];
    ASSERT_NE(block0, nullptr);
    ASSERT_NE(block1, nullptr);
    s->t.viewMask[0] = 1;
    // A skipped view writes no commands, so the list pointer comes back unchanged.
    EXPECT_EQ(fxsprite_draw(end, &s->head, 1), end);
    EXPECT_EQ(s->frameBlocks[1], nullptr);
    // Tag 2 is a block that is ageing, not yet free, because a frame still being drawn may read
    // its vertices. The block of view 0 keeps the live tag 1.
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)block1 - HEAP_HEADER_SIZE), 2u);
    EXPECT_EQ(s->frameBlocks[0], block0);
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)block0 - HEAP_HEADER_SIZE), 1u);
}

TEST(FxSprite, DampedMotionDragsOncePerTick) {
    SpriteWorld w;
    // Mirrors the layout that update 25 expects in the extra data. The order of the fields
    // matters, as the test copies the struct straight over those bytes.
    struct Damped {
        Vec3f velocity;
        float gravity, drag;
        Vec3f spin;
    };
    FxSpriteTemplate t = makeTemplate(0);
    t.position = {0, 0, 0};
    // No ticks: no drag, and gravity and motion by a frame time of 0.
    game_frameTicks = 0;
    game_frameTime = 0;
    game_frameTimeInverse = 0;
    FxSprite* s = make(t, 25);
    *(Damped*)s->extra = {{4, 4, 4}, -1, 0.5f, {10, 0, 0}};
    fxsprite_update(&s->head, nullptr);
    const Damped* d = (const Damped*)s->extra;
    EXPECT_EQ(d->velocity.x, 4.0f);
    EXPECT_EQ(d->velocity.y, 4.0f);
    EXPECT_EQ(s->t.position.x, 0.0f);
    EXPECT_EQ(s->t.rotation.x, 0.0f);
    // Two ticks: drag 0.5 twice, gravity, and the average of the velocities.
    game_frameTicks = 2;
    game_frameTime = 1;
    game_frameTimeInverse = 1;
    fxsprite_update(&s->head, nullptr);
    // Drag takes 4 to 4 x 0.5 x 0.5 = 1, and gravity then brings y to 1 - 1 = 0. The moves are the
    // averages of old and new velocity: (4 + 1) / 2 = 2.5 in x and (4 + 0) / 2 = 2 in y.
    EXPECT_FLOAT_EQ(d->velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(d->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(s->t.position.x, 2.5f);
    EXPECT_FLOAT_EQ(s->t.position.y, 2.0f);
    EXPECT_FLOAT_EQ(s->t.rotation.x, 10.0f);
    EXPECT_FALSE(killed(s));
}

TEST(FxSprite, FreeMotionFollowsItsFlagsAndGrowthWidens) {
    SpriteWorld w;
    game_frameTime = 2;
    // The layout update 1 reads from the extra data, 48 bytes in all, which fills the default
    // extra size exactly.
    struct Free {
        u32 owner;
        u8 bytes[4];
        Vec3f velocity, spin, growth;
        float acceleration;
    };
    const Free data = {0, {}, {1, 2, 3}, {10, 20, 30}, {0.5f, 0.5f, 0.5f}, -1};
    FxSpriteTemplate t = makeTemplate(0);
    t.position = {0, 0, 0};
    t.brightness = 7;
    FxSprite* still = make(t, 1);
    *(Free*)still->extra = data;
    fxsprite_update(&still->head, nullptr);
    EXPECT_EQ(still->t.brightness, 255);  // no flags: only the brightness
    EXPECT_EQ(still->t.position.x, 0.0f);
    EXPECT_EQ(still->t.scale.x, 1.0f);
    t.flags = FXSPRITE_MOTION_ACCELERATE | FXSPRITE_MOTION_MOVE | FXSPRITE_MOTION_SPIN | FXSPRITE_MOTION_GROW;
    FxSprite* f = make(t, 1);
    *(Free*)f->extra = data;
    fxsprite_update(&f->head, nullptr);
    // The acceleration has to come before the move: moving first would leave y at 2 x 2 = 4. The
    // other values are plain rate times frame time, such as 20 x 2 = 40 for the spin and 1 + 0.5 x
    // 2 = 2 for the scale.
    EXPECT_FLOAT_EQ(f->t.position.y, 0.0f);  // velocity.y 2 - 1 x 2, then moved
    EXPECT_FLOAT_EQ(f->t.position.z, 6.0f);
    EXPECT_FLOAT_EQ(f->t.rotation.y, 40.0f);
    EXPECT_FLOAT_EQ(f->t.scale.x, 2.0f);
    // Update 24: both half sizes grow by the rate in the seventh extra word.
    FxSprite* g = make(t, 24);
    ((float*)g->extra)[6] = 3;
    fxsprite_update(&g->head, nullptr);
    // The rate 3 over a frame time of 2 adds 6 to each half size: 10 + 6 = 16 and 5 + 6 = 11.
    EXPECT_FLOAT_EQ(g->t.halfWidth, 16.0f);
    EXPECT_FLOAT_EQ(g->t.halfHeight, 11.0f);
}

TEST(FxSprite, OwnerGoneEndsOnlyVariantOneSprites) {
    SpriteWorld w;
    alignas(4) static u8 owner[64], other[64];
    owner[OBJECT_RECORD_ID_OFFSET] = 7;
    other[OBJECT_RECORD_ID_OFFSET] = 8;
    // Makes a variant 1 sprite tied to a record: the extra data starts with the record's pointer,
    // and its id byte follows at offset 4, so the layout counts on pointers of four bytes.
    auto owned = [](u8* record, u32 flags) {
        FxSpriteTemplate t = makeTemplate(flags);
        t.variant = 1;
        // Variant 1 is the laser beam's class: its sprites carry a beam record.
        FxSprite* s = make(t, 0, 0, 0, 0, sizeof(LaserBeam));
        memset(s->extra, 0, sizeof(LaserBeam));
        *(void**)s->extra = record;
        s->extra[4] = record[OBJECT_RECORD_ID_OFFSET];
        return s;
    };
    FxSprite* mine = owned(owner, FXSPRITE_FLAG_VARIANT);
    FxSprite* plain = owned(owner, 0);  // without the flag: variant 0, no handler
    FxSprite* theirs = owned(other, FXSPRITE_FLAG_VARIANT);
    // Only a sprite with the variant flag and a matching record ends: the plain one holds the same
    // owner but has no handler to hear the message, and the third belongs to id 8.
    fxsprite_broadcastOwnerGone((Character*)owner);
    EXPECT_TRUE(killed(mine));
    EXPECT_FALSE(killed(plain));
    EXPECT_FALSE(killed(theirs));
    // Message 45 moves the reference from one record to the other.
    ObjectSwapData swap = {other, owner, 8, 7};
    // Pointer and id must change together, since the sprite stores both: the surviving sprite goes
    // from the other record with id 8 to the owner with id 7.
    fxsprite_broadcast(&swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(*(void**)theirs->extra, owner);
    EXPECT_EQ(theirs->extra[4], 7);
}

}  // namespace
